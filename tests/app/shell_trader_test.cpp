// The shell as a trader meets it, through the real frame, its menus and its keys: Ctrl+F4, the
// Window menu's list, the Chart menu's Studies, a window icon per kind, titles that never repeat,
// closing an untouched window, and the tool windows kept clear of the document windows.
#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/app_commands.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "app/feed_frame.h"
#include "app/main_frame.h"
#include "app/market_clock.h"
#include "app/monitor_windows.h"
#include "util/app_preferences.h"
#include "util/command_ids.h"
#include "util/profile.h"
#include "main_frame_test.h"
#include "stand_in_doc.h"
#include "test_support.h"

// The shell runs here without the subsystems: every document type opens a stand-in.
static ::testing::Environment* const g_standIns = ::testing::AddGlobalTestEnvironment(new StandInDocuments);

namespace {

class TraderShellTest : public MainFrameTest {
protected:
    void BeforeFrame() override
    {
        WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMarketClock"), 1);
        WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMemoryStats"), 1);
        for (const char* section : {"MarketClock", "MemoryStats"})
            RemoveProfileEntry(QString::fromLatin1(section), QStringLiteral("WindowPos"));
    }
    void TearDown() override
    {
        CBaseFrame::SetClosePromptHandler({});
        CAppCommands::Services().chartStudyPlugins = nullptr;
        MainFrameTest::TearDown();
    }
    void ShowActive()
    {
        frame->resize(1000, 700);
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }
    CBaseDoc* Open(DocKind kind) { return GetDocManager()->Template(kind)->OpenDocumentFile(QString()); }
    QMenu* TopMenu(const QString& title)
    {
        for (QAction* a : frame->menuBar()->actions())
            if (a->menu() && a->text().remove(QLatin1Char('&')) == title)
                return a->menu();
        return nullptr;
    }
    static QStringList Texts(const QMenu* menu)
    {
        QStringList texts;
        for (const QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : QString(a->text()).remove(QLatin1Char('&')));
        return texts;
    }
};

TEST_F(TraderShellTest, CtrlF4ClosesTheActiveWindow)
{
    g_AppPreferences.ConfirmWindowClosing = 0;
    ShowActive();
    CBaseDoc* first = Open(DocKind::QuoteSheet);
    CBaseDoc* second = Open(DocKind::Chart);
    ASSERT_TRUE(first && second);
    QPointer<QMdiSubWindow> active = second->Frames().first();
    frame->MdiArea()->setActiveSubWindow(active);
    QTest::keyClick(frame->MdiArea()->currentSubWindow()->widget(), Qt::Key_F4, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(active.isNull());
    const QList<CBaseDoc*> left = GetDocManager()->AllDocuments();
    EXPECT_EQ(left, QList<CBaseDoc*>{first});
}

TEST_F(TraderShellTest, WindowMenuListsTheOpenWindowsAndActivatesOne)
{
    ShowActive();
    CBaseDoc* sheet = Open(DocKind::QuoteSheet);
    CBaseDoc* chart = Open(DocKind::Chart);
    ASSERT_TRUE(sheet && chart);
    frame->MdiArea()->setActiveSubWindow(chart->Frames().first());
    QMenu* window = TopMenu(QStringLiteral("Window"));
    ASSERT_NE(window, nullptr);
    for (int opening = 0; opening < 2; ++opening) {   // rebuilt, never doubled
        emit window->aboutToShow();
        const QStringList texts = Texts(window);
        ASSERT_GE(texts.size(), 3);
        EXPECT_EQ(texts.mid(texts.size() - 3),
                  (QStringList{QStringLiteral("-"), QStringLiteral("1 ") + sheet->GetTitle(),
                               QStringLiteral("2 ") + chart->GetTitle()}));
    }
    QList<QAction*> actions = window->actions();
    EXPECT_TRUE(actions.last()->isChecked());   // the active one
    actions[actions.size() - 2]->trigger();
    EXPECT_EQ(frame->MdiArea()->activeSubWindow(), sheet->Frames().first());
    chart->OnCloseDocument();
    sheet->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    emit window->aboutToShow();
    EXPECT_EQ(Texts(window).last(), QStringLiteral("Windows..."));   // none listed, no stray separator
}

TEST_F(TraderShellTest, ChartMenuHasStudiesWithPluginsAfterIt)
{
    CAppCommands::Services().chartStudyPlugins = [] {
        return QList<AppCommandServices::DisplayPlugin>{{"/p/a.so", 9001, "Study A"}};
    };
    QMenu* chart = TopMenu(QStringLiteral("Chart"));
    ASSERT_NE(chart, nullptr);
    emit chart->aboutToShow();
    const QStringList texts = Texts(chart);
    const int studies = int(texts.indexOf(QStringLiteral("Studies")));
    ASSERT_GE(studies, 0);
    EXPECT_EQ(texts.value(studies + 1), QStringLiteral("Plugins"));
    // Without a chart open there is nothing to add a study to.
    EXPECT_FALSE(chart->actions()[studies]->isEnabled());
}

TEST_F(TraderShellTest, EveryWindowKindHasAnIconOfItsOwn)
{
    QList<QImage> seen;
    const QImage generic = frame->windowIcon().pixmap(16, 16).toImage();
    for (int k = 0; k < kDocKindCount; ++k) {
        CBaseDoc* doc = Open(DocKind(k));
        ASSERT_NE(doc, nullptr) << k;
        const QIcon icon = doc->Frames().first()->windowIcon();
        ASSERT_FALSE(icon.isNull()) << k;
        const QImage image = icon.pixmap(16, 16).toImage();
        EXPECT_NE(image, generic) << k;
        EXPECT_FALSE(seen.contains(image)) << "kind " << k << " shares another kind's icon";
        seen << image;
    }
}

// New windows number past every title already open: a workspace's windows keep their saved
// titles, and a new one never repeats them.
TEST_F(TraderShellTest, NewWindowsNumberPastTheTitlesAlreadyOpen)
{
    const struct {
        DocKind kind;
        std::vector<const char*> open;   // titles read from a workspace
        const char* stem;
        int past;                        // the highest number among them
    } cases[] = {
        {DocKind::QuoteSheet, {"Quote Sheet1"}, "Quote Sheet", 1},
        {DocKind::QuoteSheet, {"Quote Sheet1", "Quote Sheet7"}, "Quote Sheet", 7},
        {DocKind::Chart, {"Chart3", "Chart12a", "IBM Daily"}, "Chart", 3},
        {DocKind::Notepad, {}, "Notepad", 0},
    };
    for (const auto& c : cases) {
        for (const char* title : c.open) {
            CBaseDoc* read = Open(c.kind);
            ASSERT_NE(read, nullptr);
            read->SetTitle(QString::fromLatin1(title));
        }
        CBaseDoc* fresh = Open(c.kind);
        ASSERT_NE(fresh, nullptr);
        QStringList titles;
        for (CBaseDoc* doc : GetDocManager()->AllDocuments())
            titles << doc->GetTitle();
        EXPECT_EQ(titles.count(fresh->GetTitle()), 1) << titles.join(QLatin1Char(',')).toStdString();
        const QString stem = QString::fromLatin1(c.stem);
        ASSERT_TRUE(fresh->GetTitle().startsWith(stem)) << fresh->GetTitle().toStdString();
        EXPECT_GT(fresh->GetTitle().mid(stem.size()).toInt(), c.past) << fresh->GetTitle().toStdString();
        for (CBaseDoc* doc : GetDocManager()->AllDocuments())
            doc->OnCloseDocument();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// While "Ask Before Closing Windows" is on, closing any window asks, a new one nobody changed
// included.
TEST_F(TraderShellTest, ClosingAWindowAsksWhileTheSettingIsOn)
{
    g_AppPreferences.ConfirmWindowClosing = 1;
    int asked = 0;
    CBaseFrame::SetClosePromptHandler([&](QWidget*, const QString&) {
        ++asked;
        return ClosePromptAnswer{ClosePromptAnswer::Yes, false};
    });
    ShowActive();
    const struct { bool touched; int asks; } cases[] = {{false, 1}, {true, 1}};
    for (const auto& c : cases) {
        asked = 0;
        CBaseDoc* doc = Open(DocKind::QuoteSheet);
        ASSERT_NE(doc, nullptr);
        if (c.touched)
            doc->SetModifiedFlag();
        QPointer<QMdiSubWindow> window = doc->Frames().first();
        frame->MdiArea()->setActiveSubWindow(window);
        QTest::keyClick(window->widget(), Qt::Key_F4, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(asked, c.asks) << c.touched;
        EXPECT_TRUE(window.isNull()) << c.touched;
    }
}

// The tool windows without a place of their own open down the document area's right-hand side,
// and windows the program fits to the area leave that column free.
TEST_F(TraderShellTest, ToolWindowsCoverNoDocumentWindow)
{
    CBaseDoc* sheet = Open(DocKind::QuoteSheet);
    ASSERT_NE(sheet, nullptr);
    ShowActive();
    CMarketClockDlg* clock = FeedFrameMarketClock(frame.get());
    CMemoryStatsDlg* stats = FeedFrameMemoryStats(frame.get());
    ASSERT_TRUE(clock && stats);
    ASSERT_TRUE(tq::test::waitFor([&] { return clock->isVisible() && stats->isVisible(); }));
    const int column = FeedFrameToolWindowColumn(frame.get());
    EXPECT_GE(column, std::max(clock->width(), stats->width()));
    QMdiSubWindow* window = sheet->Frames().first();
    window->setGeometry(QRect(QPoint(0, 0), frame->MdiArea()->viewport()->size()));   // as a workspace saved it
    FitWindowsBesideToolWindows(frame.get());
    const QRect windowOnScreen(window->mapToGlobal(QPoint(0, 0)), window->size());
    for (QWidget* tool : {static_cast<QWidget*>(clock), static_cast<QWidget*>(stats)})
        EXPECT_FALSE(windowOnScreen.intersects(tool->geometry())) << tool->objectName().toStdString();
}

// The frame's window made anew (as the first web page makes it) takes the ticked tool windows
// with it: they stay shown, tied to the new window.
TEST_F(TraderShellTest, TickedToolWindowsFollowTheFramesNewWindow)
{
    ShowActive();
    CMarketClockDlg* clock = FeedFrameMarketClock(frame.get());
    ASSERT_NE(clock, nullptr);
    ASSERT_TRUE(tq::test::waitFor([&] { return clock->isVisible(); }));
    ASSERT_TRUE(frame->OnCmdMsg(CMainFrame::ID_TITLE_BAR, nullptr));   // the frame's window made anew
    EXPECT_TRUE(tq::test::waitFor([&] {
        return clock->isVisible() && clock->windowHandle()
            && clock->windowHandle()->transientParent() == frame->windowHandle();
    }));
    ASSERT_TRUE(frame->OnCmdMsg(CMainFrame::ID_TITLE_BAR, nullptr));
}

} // namespace
