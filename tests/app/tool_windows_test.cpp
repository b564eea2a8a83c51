// The tool windows (Market Clock, Memory Stats) through the real main frame on a 1600 x 1000
// screen: where they open on a first start, that the document windows keep out of their column,
// and that each comes back where it stood after the program is closed and started again.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QDialog>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/feed_frame.h"
#include "app/main_frame.h"
#include "app/market_clock.h"
#include "app/monitor_windows.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/workspace_file.h"
#include "formula_ui/criteria_dlgs.h"
#include "sheets/hot_list_doc.h"
#include "sheets/sheets_install.h"
#include "tests/sheets/fed_lists.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "main_frame_test.h"
#include "offscreen_screen.h"
#include "stand_in_doc.h"
#include "test_support.h"

static ::testing::Environment* const g_standIns = ::testing::AddGlobalTestEnvironment(new StandInDocuments);

namespace {

const bool g_screenSet = UseOffscreenScreen(1600, 1000);

const QRect kScreen(0, 0, 1600, 1000);

class ToolWindowsTest : public MainFrameTest {
protected:
    void BeforeFrame() override
    {
        WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMarketClock"), 1);
        WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMemoryStats"), 1);
    }
    static void ForgetPlaces()
    {
        for (const char* section : {"MarketClock", "MemoryStats", "MainFrame"})
            RemoveProfileEntry(QString::fromLatin1(section), QStringLiteral("WindowPos"));
    }
    // The frame filling the screen, shown, with both tool windows up.
    void Start()
    {
        frame->setGeometry(kScreen.adjusted(2, 2, -2, -2));   // its frame on the screen's edges
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        ASSERT_TRUE(tq::test::waitFor([&] { return Clock() && Clock()->isVisible() && Stats() && Stats()->isVisible(); }));
        // The column follows the windows once their moves have been seen.
        QCoreApplication::processEvents();
    }
    // Closes the frame (saving every place) and makes and shows a new one, as a restart does;
    // a first start knows no place.
    void Restart(bool firstStart = false)
    {
        TearDown();
        if (firstStart)
            ForgetPlaces();
        ShellRegisterDocumentTemplates(&owner);
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        Start();
    }
    QWidget* Clock() const { return FeedFrameMarketClock(frame.get()); }
    QWidget* Stats() const { return FeedFrameMemoryStats(frame.get()); }
    QRect OnScreen(const QWidget* w) const { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }
    // The document windows that a tool window covers: "title under tool", empty when none.
    std::string Covered() const
    {
        QStringList covered;
        for (QMdiSubWindow* w : frame->MdiArea()->subWindowList())
            for (const QWidget* tool : {Clock(), Stats()})
                if (w->isVisible() && tool->isVisible() && OnScreen(w).intersects(tool->frameGeometry()))
                    covered << w->windowTitle() + QStringLiteral(" under ") + tool->objectName();
        return covered.join(QStringLiteral(", ")).toStdString();
    }
    static std::string Text(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    }
    // Where things stand, for a failure's message.
    std::string Places() const
    {
        const QWidget* viewport = frame->MdiArea()->viewport();
        return "area " + Text(OnScreen(frame->MdiArea())) + ", viewport " + Text(OnScreen(viewport)) + ", clock "
            + Text(Clock()->frameGeometry()) + ", stats " + Text(Stats()->frameGeometry());
    }
    CBaseDoc* Open(DocKind kind) { return GetDocManager()->Template(kind)->OpenDocumentFile(QString()); }
};

// A first start: the tool windows open inside the screen down the document area's right-hand
// side; Tile and new windows stay out of their column; the clock is not kept on top.
TEST_F(ToolWindowsTest, FirstStartKeepsTheDocumentWindowsOutOfTheToolColumn)
{
    ASSERT_TRUE(g_screenSet);
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), kScreen);
    Restart(true);
    for (const QWidget* tool : {Clock(), Stats()}) {
        EXPECT_TRUE(kScreen.contains(SavedWindowRect(tool))) << tool->objectName().toStdString();
        EXPECT_FALSE(tool->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << tool->objectName().toStdString();
    }
    for (DocKind kind : {DocKind::QuoteSheet, DocKind::LevelII, DocKind::Chart})
        ASSERT_NE(Open(kind), nullptr);
    EXPECT_EQ(Covered(), "") << "new windows; " << Places();
    frame->RouteCommand(CMainFrame::ID_WINDOW_TILE);
    EXPECT_EQ(Covered(), "") << "after Tile; " << Places();
    frame->MdiArea()->cascadeSubWindows();
    EXPECT_EQ(Covered(), "") << "after Cascade; " << Places();
    frame->MdiArea()->subWindowList().first()->showMaximized();
    EXPECT_EQ(Covered(), "") << "maximised; " << Places();
}

// A window of every kind the templates make, opened into an area its tiled windows fill, opens
// inside what the area shows, not past its edge or below it, out of sight.
TEST_F(ToolWindowsTest, ANewWindowOpensInsideTheFullArea)
{
    Restart(true);
    for (int i = 0; i < 3; ++i)
        for (DocKind kind : {DocKind::QuoteSheet, DocKind::LevelII, DocKind::Chart})
            ASSERT_NE(Open(kind), nullptr);
    frame->RouteCommand(CMainFrame::ID_WINDOW_TILE);
    const QRect shown = frame->MdiArea()->viewport()->rect();
    for (int k = 0; k < kDocKindCount; ++k) {
        const DocKind kind = DocKind(k);
        CBaseDoc* doc = Open(kind);
        ASSERT_TRUE(doc && !doc->Frames().isEmpty()) << DocTemplateInfoOf(kind).docName;
        EXPECT_TRUE(doc->IsNewDocument()) << DocTemplateInfoOf(kind).docName;
        const QRect opened = doc->Frames().first()->geometry();
        EXPECT_TRUE(shown.contains(opened)) << DocTemplateInfoOf(kind).docName << ": " << Text(opened) << " in "
                                            << Text(shown);
    }
}

// A new hot list (its criteria asked first, its rows from the server) opens inside what the
// area shows when the first start's windows, fitted beside the tool windows, fill it.
TEST_F(ToolWindowsTest, ANewHotListOpensInsideTheFullArea)
{
    Restart(true);
    InstallSheetDocuments();
    tq::test::FedListFeed feed;
    CHotListDoc::SetFeedSource([&feed] { return &feed; });
    GetCriteriaDialogServices().hotListNames = [] { return QStringList{"A"}; };
    const auto cleanUp = qScopeGuard([] {
        for (CBaseDoc* doc : GetDocManager()->AllDocuments())
            doc->OnCloseDocument();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CHotListDoc::SetFeedSource({});
        GetCriteriaDialogServices() = {};
        InstallStandInDocuments();
    });
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(Open(DocKind::QuoteSheet), nullptr);
    frame->RouteCommand(CMainFrame::ID_WINDOW_TILE);
    FitWindowsBesideToolWindows(frame.get());
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->findChild<QListWidget*>(QStringLiteral("1050"))->item(0)->setSelected(true);
        d->accept();
    });
    CBaseDoc* hot = Open(DocKind::HotList);
    ASSERT_TRUE(hot && !hot->Frames().isEmpty());
    feed.sets.at("A")->Answer({{"X", "1"}, {"Y", "2"}});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QRect shown = frame->MdiArea()->viewport()->rect();
    const QRect opened = hot->Frames().first()->geometry();
    EXPECT_TRUE(shown.contains(opened)) << Text(opened) << " in " << Text(shown) << "; " << Places();
    EXPECT_EQ(Covered(), "") << Places();
}

// Moved to each edge of the screen, a tool window is saved as it stands, its frame included, and
// comes back there after two restarts; a column is kept for it only on the area's right-hand side.
TEST_F(ToolWindowsTest, EachToolWindowComesBackWhereItStood)
{
    Restart(true);
    const QSize clockSize = Clock()->frameGeometry().size();
    const QSize statsSize = Stats()->frameGeometry().size();
    const struct {
        const char* edge;
        QPoint clock;   // the clock's frame's top-left corner
        QPoint stats;
    } cases[] = {
        {"lower right", QPoint(1600 - clockSize.width(), 1000 - clockSize.height()),
         QPoint(1600 - statsSize.width(), 1000 - clockSize.height() - statsSize.height())},
        {"left edge, top and bottom", QPoint(0, 0), QPoint(0, 1000 - statsSize.height())},
        {"right, mid-height", QPoint(1600 - clockSize.width(), 400), QPoint(1600 - statsSize.width(), 100)},
    };
    for (const auto& c : cases) {
        Clock()->move(c.clock);
        Stats()->move(c.stats);
        QCoreApplication::processEvents();
        const QRect clock = Clock()->frameGeometry();
        const QRect stats = Stats()->frameGeometry();
        ASSERT_TRUE(kScreen.contains(clock) && kScreen.contains(stats)) << c.edge;
        EXPECT_EQ(SavedWindowRect(Clock()), clock) << c.edge;
        const bool rightSide = clock.center().x() > kScreen.center().x();
        for (int restart = 1; restart <= 2; ++restart) {
            Restart();
            // What the profile holds is the window as it stood, its frame included.
            for (auto [section, stood] : {std::pair{"MarketClock", clock}, {"MemoryStats", stats}}) {
                WindowPlacement stored;
                ASSERT_TRUE(ParsePlacementText(
                    GetProfileString(QLatin1String(section), QStringLiteral("WindowPos")).toStdString(), stored));
                EXPECT_EQ(Text(stored.normal.toQRect()), Text(stood)) << section << ", " << c.edge;
            }
            EXPECT_EQ(Clock()->frameGeometry(), clock) << c.edge << ", restart " << restart;
            EXPECT_EQ(Stats()->frameGeometry(), stats) << c.edge << ", restart " << restart;
            EXPECT_EQ(FeedFrameToolWindowColumn(frame.get()) > 0, rightSide) << c.edge;
        }
        if (rightSide) {   // elsewhere the user chose to put them over the area
            Open(DocKind::QuoteSheet);
            frame->RouteCommand(CMainFrame::ID_WINDOW_TILE);
            EXPECT_EQ(Covered(), "") << c.edge << "; " << Places();
        }
    }
}

// A tool window saved reaching past the screen's edge (stored on a larger screen, or as a window
// manager's frame left it at the right-hand edge) comes back at the screen's top-left corner, its
// size kept, where the whole of it can be seen.
TEST_F(ToolWindowsTest, AToolWindowSavedPastTheScreensEdgeComesBackAtTheTopLeft)
{
    const struct {
        const char* section;
        QRect saved;
        QRect opened;
    } cases[] = {
        {"MarketClock", QRect(QPoint(1362, 80), QPoint(1602, 193)), QRect(0, 0, 241, 114)},
        {"MemoryStats", QRect(QPoint(1300, 900), QPoint(1619, 1079)), QRect(0, 0, 320, 180)},
    };
    TearDown();
    for (const auto& c : cases) {
        WindowPlacement placement;
        placement.normal = WinRect::fromQRect(c.saved);
        WriteProfileString(QLatin1String(c.section), QStringLiteral("WindowPos"),
                           QString::fromStdString(FormatPlacementText(placement)));
    }
    ShellRegisterDocumentTemplates(&owner);
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame());
    Start();
    EXPECT_EQ(Text(Clock()->frameGeometry()), Text(cases[0].opened)) << Places();
    EXPECT_EQ(Text(Stats()->frameGeometry()), Text(cases[1].opened)) << Places();
}

// A main frame saved above or beyond the screen (moved off it, or saved on a larger one) opens
// at the screen's top-left corner, where its title bar and menus can be reached, as the tool
// windows do; one saved on the screen opens where it stood.
TEST_F(ToolWindowsTest, AMainFrameSavedOffTheScreenOpensOnIt)
{
    const struct {
        const char* where;
        QRect saved;
        QRect opened;
    } cases[] = {
        {"on the screen", QRect(200, 100, 1200, 800), QRect(200, 100, 1200, 800)},
        {"above it", QRect(200, -300, 1200, 800), QRect(0, 0, 1200, 800)},
        {"beyond its right edge", QRect(900, 100, 1200, 800), QRect(0, 0, 1200, 800)},
        {"below it", QRect(200, 1100, 1200, 800), QRect(0, 0, 1200, 800)},
        {"larger than the screen", QRect(-50, 300, 1700, 800), QRect(0, 0, 1700, 800)},
    };
    for (const auto& c : cases) {
        TearDown();
        WindowPlacement placement;
        placement.normal = WinRect::fromQRect(c.saved);
        WriteProfileString(QStringLiteral("MainFrame"), QStringLiteral("WindowPos"),
                           QString::fromStdString(FormatPlacementText(placement)));
        ShellRegisterDocumentTemplates(&owner);
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        frame->ShowAtStartup();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get())) << c.where;
        EXPECT_EQ(Text(frame->frameGeometry()), Text(c.opened)) << c.where;
    }
}

// A tool window put right of the middle but away from the right-hand edge stands where the user
// put it, over the document area: Tile and a maximised window use the area's whole width, and a
// workspace opens with its windows where its file holds them, so a save after writes the same.
TEST_F(ToolWindowsTest, AToolWindowAwayFromTheRightEdgeTakesNothingFromTheArea)
{
    Restart(true);
    Clock()->move(700, 300);
    Stats()->move(720, 500);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_GT(Clock()->frameGeometry().center().x(), kScreen.center().x());
    ASSERT_LT(Stats()->frameGeometry().right(), kScreen.right() - 100);
    const int width = frame->MdiArea()->contentsRect().width();
    for (DocKind kind : {DocKind::QuoteSheet, DocKind::LevelII, DocKind::Chart})
        ASSERT_NE(Open(kind), nullptr);
    frame->RouteCommand(CMainFrame::ID_WINDOW_TILE);
    QRect tiled;
    for (QMdiSubWindow* w : frame->MdiArea()->subWindowList())
        tiled |= w->geometry();
    EXPECT_EQ(tiled.width(), width) << "after Tile; " << Places();
    QMdiSubWindow* first = frame->MdiArea()->subWindowList().first();
    first->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_EQ(first->width(), width) << "maximised; " << Places();
    first->showNormal();
    for (CBaseDoc* doc : GetDocManager()->AllDocuments())
        doc->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Quote sheets, which are kept inside the area they open in.
    InstallSheetDocuments();
    const QRect places[] = {QRect(0, 0, 1000, 300), QRect(900, 320, 650, 400), QRect(1200, 100, 380, 180)};
    for (const QRect& place : places) {
        CBaseDoc* doc = Open(DocKind::QuoteSheet);
        ASSERT_TRUE(doc && !doc->Frames().isEmpty());
        doc->Frames().first()->setGeometry(place);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.wkf"));
    ASSERT_TRUE(SaveWorkspaceTo(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::OpenDialog, path, true));
    QList<QRect> opened;
    ASSERT_TRUE(tq::test::waitFor([&] {
        opened.clear();
        for (QMdiSubWindow* w : frame->MdiArea()->subWindowList())
            opened << w->geometry();
        std::sort(opened.begin(), opened.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
        return opened.size() == 3 && opened[0] == places[0] && opened[1] == places[1] && opened[2] == places[2];
    })) << (opened.size() == 3 ? Text(opened[1]) + " " + Text(opened[2]) : std::string("windows missing")) << "; " << Places();
    ASSERT_TRUE(SaveWorkspace());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), written.toStdString());
    for (CBaseDoc* doc : GetDocManager()->AllDocuments())
        doc->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    InstallStandInDocuments();
}

} // namespace
