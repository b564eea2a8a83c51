#include "util/profile.h"
#include "util/profile_widgets.h"
#include "util/image_export.h"

#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(Profile, YesNoValues)
{
    const struct { const char* stored; int defaultFlag; int expected; } cases[] = {
        {"YES", 0, 1}, {"yes", 0, 1}, {"true", 1, 0}, {"No", 1, 0},
        {"xxx", 1, 1}, {"XXX", 0, 0}, {nullptr, 1, 1}, {nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        RemoveProfileEntry("Test", "Flag");
        if (c.stored)
            WriteProfileString("Test", "Flag", c.stored);
        EXPECT_EQ(GetProfileYesNo("Test", "Flag", c.defaultFlag), c.expected)
            << (c.stored ? c.stored : "(missing)") << " default " << c.defaultFlag;
    }
}

TEST(Profile, NumbersRectanglesAndFileLocation)
{
    EXPECT_EQ(GetProfileInt("Test", "Missing", 17), 17);
    WriteProfileInt("Test", "Int", -5);
    EXPECT_EQ(GetProfileInt("Test", "Int", 0), -5);
    WriteProfileString("Test", "NotANumber", "abc");
    EXPECT_EQ(GetProfileInt("Test", "NotANumber", 9), 0);

    EXPECT_DOUBLE_EQ(GetProfileDouble("Test", "D", 0.05), 0.05);
    WriteProfileDouble("Test", "D", 0.0123456789);
    EXPECT_DOUBLE_EQ(GetProfileDouble("Test", "D", 0), 0.0123456789);

    EXPECT_EQ(GetProfileRect("Test", "Rect"), WinRect{});
    const WinRect r{20, 10, 220, 110};
    WriteProfileRect("Test", "Rect", r);
    EXPECT_EQ(GetProfileRect("Test", "Rect"), r);

    FlushProfile();
    EXPECT_TRUE(QFile::exists(ProfilePath()));
    EXPECT_TRUE(ProfilePath().endsWith("/Quindle/TolvaneQuote.ini"));
}

TEST(Profile, Fonts)
{
    LogFont f;
    EXPECT_EQ(LoadProfileFont("NoFont", f), 0);
    EXPECT_EQ(f.faceName(), "Arial");
    EXPECT_EQ(f.lfHeight, -11);

    LogFont zero;
    zero.setFaceName("Courier");
    SaveProfileFont("ZeroFont", zero);
    EXPECT_TRUE(HasProfileEntry("ZeroFont", "FontHeight"));
    EXPECT_FALSE(HasProfileEntry("ZeroFont", "FontFaceName"));
    EXPECT_EQ(LoadProfileFont("ZeroFont", f), 0);
    EXPECT_EQ(f.faceName(), "Arial");

    LogFont g;
    g.lfHeight = -14; g.lfWeight = 700; g.lfItalic = 1; g.lfPitchAndFamily = 49;
    g.setFaceName("DejaVu Sans Mono");
    SaveProfileFont("Font", g);
    EXPECT_EQ(LoadProfileFont("Font", f), 1);
    EXPECT_EQ(f, g);

    LogFont bold;
    GetDefaultBoldLogFont(bold);
    EXPECT_EQ(bold.lfWeight, 700);
}

TEST(Profile, Palette)
{
    std::vector<uint32_t> palette;
    LoadPaletteList(palette);
    ASSERT_EQ(palette.size(), 16u);
    EXPECT_EQ(palette[1], 128u);              // (128,0,0): red in the low byte
    EXPECT_EQ(palette[4], 128u << 16);        // (0,0,128)
    EXPECT_EQ(palette[15], 0xFFFFFFu);

    SavePaletteList({1, 2, 3});
    LoadPaletteList(palette);
    EXPECT_EQ(palette, (std::vector<uint32_t>{1, 2, 3}));

    // A damaged count reads the entries the section holds, and does not hold up the start.
    WriteProfileString(QStringLiteral("PaletteList"), QStringLiteral("Count"), QStringLiteral("2147483647"));
    LoadPaletteList(palette);
    EXPECT_EQ(palette, (std::vector<uint32_t>{1, 2, 3}));
}

TEST(ProfileWidgets, ColumnProfileNeedsTheSameCount)
{
    QStandardItemModel model5(1, 5), model6(1, 6);
    QTableView view5, view6;
    view5.setModel(&model5);
    view6.setModel(&model6);
    QHeaderView* h5 = view5.horizontalHeader();
    h5->resizeSection(0, 40);
    h5->resizeSection(3, 90);
    h5->moveSection(h5->visualIndex(4), 0);   // column 4 shown first
    SaveListColumnProfile("Cols", h5, 5);
    EXPECT_EQ(GetProfileString("Cols", "LcOrderProfile"), "4,0,1,2,3");

    const int before = view6.horizontalHeader()->sectionSize(0);
    LoadListColumnProfile("Cols", view6.horizontalHeader(), 6);
    EXPECT_EQ(view6.horizontalHeader()->sectionSize(0), before);
    EXPECT_EQ(view6.horizontalHeader()->logicalIndex(0), 0);

    QTableView again;
    QStandardItemModel modelAgain(1, 5);
    again.setModel(&modelAgain);
    LoadListColumnProfile("Cols", again.horizontalHeader(), 5);
    EXPECT_EQ(again.horizontalHeader()->sectionSize(3), 90);
    EXPECT_EQ(again.horizontalHeader()->logicalIndex(0), 4);
}

TEST(ProfileWidgets, WindowPositions)
{
    QWidget w;
    EXPECT_EQ(RestoreWindowPos(&w, "Win", true, false), 0);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // Normal rectangle reaching past the right edge: at the top-left corner, size kept.
    WriteProfileString("Win", "WindowPos",
                       QString("0,1,-1,-1,-1,-1,%1,50,%2,250").arg(screen.width() - 100).arg(screen.width() + 200));
    EXPECT_EQ(RestoreWindowPos(&w, "Win", true, false), 1);
    // The rectangle is the window as it stands on screen, its frame included.
    EXPECT_EQ(w.frameGeometry(), QRect(0, 0, 300, 200));
    EXPECT_TRUE(w.isVisible());

    w.move(30, 40);
    w.resize(200, 100);
    SaveWindowPos(&w, "", false);
    EXPECT_EQ(GetProfileString("Settings", "WindowPos"),
              QString("0,1,-1,-1,-1,-1,30,40,%1,%2").arg(30 + w.frameGeometry().width()).arg(40 + w.frameGeometry().height()));
    QWidget other;
    EXPECT_EQ(RestoreWindowPos(&other, "Settings", false, true), 1);
    EXPECT_EQ(other.pos(), QPoint(30, 40));
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(SavedWindowRect(&other), w.frameGeometry());   // saved again unseen, unchanged
    other.show();
    EXPECT_EQ(other.frameGeometry(), w.frameGeometry());
    EXPECT_EQ(other.size(), w.size());

    WriteProfileString("Win", "WindowPos", "0,1,2,3");
    EXPECT_EQ(RestoreWindowPos(&other, "Win", false, false), 0);
}

// A window shown keeps its place whatever became of its native window since: a tool window
// closed by the window manager loses it before it is deleted and saves its place, which the
// window system, not the program, gave it. One never shown nor put anywhere saves nothing.
TEST(ProfileWidgets, AWindowShownKeepsItsPlaceAfterItsNativeWindowIsGone)
{
    struct Tool : QWidget {
        using QWidget::destroy;
    };
    RemoveProfileEntry("Tool", "WindowPos");
    {
        Tool never;
        EXPECT_EQ(RestoreWindowPos(&never, "Tool", true, false), 0);
        EXPECT_FALSE(HasPlaceWorthSaving(&never));
        SaveWindowPos(&never, "Tool", true);
        EXPECT_TRUE(GetProfileString("Tool", "WindowPos").isEmpty());
    }
    Tool shown;
    EXPECT_EQ(RestoreWindowPos(&shown, "Tool", true, false), 0);   // nothing stored: placed by the window system
    shown.resize(260, 200);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    ASSERT_FALSE(shown.testAttribute(Qt::WA_Moved));
    const QRect stood = SavedWindowRect(&shown);
    shown.hide();
    shown.destroy();
    ASSERT_FALSE(shown.testAttribute(Qt::WA_WState_Created));
    EXPECT_TRUE(HasPlaceWorthSaving(&shown));
    SaveWindowPos(&shown, "Tool", true);
    WindowPlacement p;
    ASSERT_TRUE(ParsePlacementText(GetProfileString("Tool", "WindowPos").toStdString(), p));
    EXPECT_EQ(p.normal.toQRect(), stood);
}

// The one restore rule: a saved rectangle inside the desktop comes back as stored; one reaching
// past an edge comes back at the desktop's top-left corner, its size kept, where it is sure to be
// seen whole.
TEST(ProfileWidgets, ARectangleOffTheDesktopComesBackAtTheTopLeftCorner)
{
    const QRect desktop(0, 0, 1600, 1000);
    const struct {
        const char* where;
        QRect saved;
        QRect restored;
    } cases[] = {
        {"inside", QRect(100, 50, 300, 200), QRect(100, 50, 300, 200)},
        {"on every edge", desktop, desktop},
        {"in the lower right corner", QRect(1300, 800, 300, 200), QRect(1300, 800, 300, 200)},
        {"past the right edge", QRect(1301, 50, 300, 200), QRect(0, 0, 300, 200)},
        {"the clock widened to its title", QRect(QPoint(1362, 80), QPoint(1602, 193)), QRect(0, 0, 241, 114)},
        {"past the bottom edge", QRect(100, 801, 300, 200), QRect(0, 0, 300, 200)},
        {"wholly beyond (a larger screen)", QRect(1900, 1100, 300, 200), QRect(0, 0, 300, 200)},
        {"wider than the desktop", QRect(-40, 100, 1700, 200), QRect(0, 0, 1700, 200)},
        // Left of or above the desktop a window would be as far out of reach.
        {"above the top edge", QRect(100, -30, 300, 200), QRect(0, 0, 300, 200)},
        {"past the left edge", QRect(-5, 50, 300, 200), QRect(0, 0, 300, 200)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RestoredWindowRect(c.saved, desktop), c.restored) << c.where;
    // The corner is the desktop's own, wherever its screens put it.
    EXPECT_EQ(RestoredWindowRect(QRect(2000, 50, 300, 200), QRect(-1280, 0, 2880, 1000)), QRect(-1280, 0, 300, 200));
    // With no screen known yet there is no edge to come back inside.
    EXPECT_EQ(RestoredWindowRect(QRect(1295, 202, 300, 126), QRect()), QRect(1295, 202, 300, 126));
}

// A window restored maximised is stored again as it was: its normal rectangle does not creep by
// its frame at each start.
TEST(ProfileWidgets, AMaximisedWindowKeepsItsNormalRectangle)
{
    const QString stored = "2,3,-1,-1,-1,-1,10,20,310,220";
    WriteProfileString("Max", "WindowPos", stored);
    for (int start = 1; start <= 2; ++start) {
        QWidget w;
        ASSERT_EQ(RestoreWindowPos(&w, "Max", false, false), 1);
        EXPECT_TRUE(w.isMaximized());
        SaveWindowPos(&w, "Max", false);
        EXPECT_EQ(GetProfileString("Max", "WindowPos"), stored) << "start " << start;
    }
}

// Every kind of place the program stores is a fixed point: stored, restored in a new run and
// stored again it reads the same, through three runs, whatever state the window was left in
// during a run (normal, maximised, maximised and back) and at the exit. Each run makes its
// windows anew, as a new start of the program does. (Top-level frames under a real window
// manager: tests/app/window_places_test; the explorer's splitter: tests/host/explorer_test.)
TEST(ProfileWidgets, EveryStoredPlaceReadsBackTheSameOverThreeRuns)
{
    enum class During { Nothing, Maximise, MaximiseAndBack, Restore };
    struct Case {
        const char* name;
        const char* stored;   // as the profile or a workspace section holds it
        During during;
    };
    // A top-level window's "WindowPos" entry (main frame, tool windows, dialogs that keep a place).
    const Case topLevel[] = {
        {"normal", "0,1,-1,-1,-1,-1,40,50,440,350", During::Nothing},
        {"maximised", "2,3,-1,-1,-1,-1,40,50,440,350", During::Nothing},
        {"normal, maximised in the run", "0,1,-1,-1,-1,-1,40,50,440,350", During::MaximiseAndBack},
        {"maximised, restored in the run and maximised again", "2,3,-1,-1,-1,-1,40,50,440,350",
         During::MaximiseAndBack},
    };
    for (const Case& c : topLevel) {
        SCOPED_TRACE(c.name);
        WriteProfileString("FixedPoint", "WindowPos", c.stored);
        for (int run = 1; run <= 3; ++run) {
            QWidget w;
            ASSERT_EQ(RestoreWindowPos(&w, "FixedPoint", true, false), 1);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            if (c.during == During::MaximiseAndBack) {
                const bool wasMaximized = w.isMaximized();
                if (wasMaximized)
                    w.showNormal();
                else
                    w.showMaximized();
                QCoreApplication::processEvents();
                if (wasMaximized)
                    w.showMaximized();
                else
                    w.showNormal();
                QCoreApplication::processEvents();
            }
            SaveWindowPos(&w, "FixedPoint", false);
            EXPECT_EQ(GetProfileString("FixedPoint", "WindowPos").toStdString(), c.stored) << "run " << run;
        }
    }

    // A document window's rectangle and placement text, as every document kind's section
    // stores them (chart, sheet, notepad, Level II, link tiles, simple alert, display plug-ins,
    // explorer): the rectangle is the normal one, whatever the window's state.
    const struct {
        const char* name;
        QRect rect;
        const char* placement;
        During during;
    } child[] = {
        {"normal", QRect(10, 20, 300, 200), "0,1,-1,-1,-1,-1,10,20,310,220", During::Nothing},
        {"maximised", QRect(10, 20, 300, 200), "2,3,-1,-1,-1,-1,10,20,310,220", During::Nothing},
        {"normal, maximised in the run", QRect(10, 20, 300, 200), "0,1,-1,-1,-1,-1,10,20,310,220",
         During::MaximiseAndBack},
        {"maximised, restored in the run and maximised again", QRect(10, 20, 300, 200),
         "2,3,-1,-1,-1,-1,10,20,310,220", During::MaximiseAndBack},
    };
    for (const auto& c : child) {
        SCOPED_TRACE(c.name);
        WinRect rect = WinRect::fromQRect(c.rect);
        std::string placement = c.placement;
        for (int run = 1; run <= 3; ++run) {
            QMdiArea area;
            area.resize(800, 600);
            area.show();
            QMdiSubWindow* sub = area.addSubWindow(new QWidget);
            KeepChildNormalRect(sub);
            sub->show();
            ApplyStoredPlacement(sub, rect, placement);
            QCoreApplication::processEvents();
            if (c.during == During::MaximiseAndBack) {
                const bool wasMaximized = sub->isMaximized();
                wasMaximized ? sub->showNormal() : sub->showMaximized();
                QCoreApplication::processEvents();
                wasMaximized ? sub->showMaximized() : sub->showNormal();
                QCoreApplication::processEvents();
            }
            rect = StoredWindowRect(sub);
            placement = GetPlacementText(sub);
            EXPECT_EQ(rect.toQRect(), c.rect) << "run " << run;
            EXPECT_EQ(placement, c.placement) << "run " << run;
        }
    }

    // A list's or sheet dialog's columns (widths and order, "LcWidthProfile"/"LcOrderProfile") and
    // a kind's default rectangle ("Rect", "LinkRect", "WndRect", ...).
    {
        QStandardItemModel model(1, 4);
        for (int run = 1; run <= 3; ++run) {
            QTableView view;
            view.setModel(&model);
            QHeaderView* header = view.horizontalHeader();
            if (run == 1) {
                header->resizeSection(0, 33);
                header->resizeSection(2, 121);
                header->moveSection(header->visualIndex(3), 0);
            } else {
                LoadListColumnProfile("FixedPointCols", header, 4);
            }
            view.resize(600, 200);
            view.show();
            QCoreApplication::processEvents();
            SaveListColumnProfile("FixedPointCols", header, 4);
            EXPECT_EQ(GetProfileString("FixedPointCols", "LcOrderProfile").toStdString(), "3,0,1,2") << "run " << run;
            EXPECT_EQ(GetProfileString("FixedPointCols", "LcWidthProfile").section(',', 0, 0).toStdString(), "33")
                << "run " << run;
            EXPECT_EQ(GetProfileString("FixedPointCols", "LcWidthProfile").section(',', 2, 2).toStdString(), "121")
                << "run " << run;

            const QRect stored(7, 9, 333, 222);
            if (run == 1)
                WriteProfileRect("FixedPointRect", "Rect", WinRect::fromQRect(stored));
            WriteProfileRect("FixedPointRect", "Rect", GetProfileRect("FixedPointRect", "Rect"));
            EXPECT_EQ(GetProfileRect("FixedPointRect", "Rect").toQRect(), stored) << "run " << run;
        }
    }
}

// A window made wider where it stands is moved back inside its screen, as far as its size lets it.
TEST(ProfileWidgets, AWindowGrownPastTheScreensEdgeComesBackInside)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct { const char* name; QRect frame; QPoint expected; } cases[] = {
        {"inside", QRect(100, 100, 200, 100), QPoint(100, 100)},
        {"past the right", QRect(screen.right() - 150, 100, 200, 100), QPoint(screen.right() + 1 - 200, 100)},
        {"past the bottom", QRect(100, screen.bottom() - 10, 200, 100), QPoint(100, screen.bottom() + 1 - 100)},
    };
    for (const auto& c : cases) {
        QWidget w;
        w.move(c.frame.topLeft());
        KeepFrameOnScreen(&w, c.frame);
        EXPECT_EQ(w.pos(), c.expected) << c.name;
    }
}

TEST(ProfileWidgets, PlacementText)
{
    QWidget w;
    w.resize(300, 200);
    w.move(10, 20);
    w.show();
    const std::string text = GetPlacementText(&w);
    const QRect frame = w.frameGeometry();
    EXPECT_EQ(text, QString("0,1,-1,-1,-1,-1,10,20,%1,%2").arg(10 + frame.width()).arg(20 + frame.height()).toStdString());
    QWidget v;
    ApplyPlacementText(&v, "0,1,-1,-1");   // incomplete: left alone
    EXPECT_FALSE(v.isVisible());
    ApplyPlacementText(&v, text);
    EXPECT_EQ(v.frameGeometry(), frame);
    EXPECT_EQ(v.size(), QSize(300, 200));
    EXPECT_TRUE(v.isVisible());
}

// Every save dialog names its file through one rule: a typed extension that a named type lists
// ("All Files" names none) stays and decides what is written; a name without one
// gets the selected type's; a foreign one gets it added, or is marked for the dialog that refuses it.
TEST(ProfileWidgets, SaveDialogsKeepTheTypedExtensionOfAnOfferedType)
{
    const char* const images = kImageExportFilter;
    const char* const workspaces = "Workspace Files (*.wkf *.lo);;All Files (*)";
    const struct { const char* typed; const char* filter; const char* selected; const char* saved; bool foreign; } cases[] = {
        {"/h/shot.png", images, "JPEG File Interchange Format (.jpg)(*.jpg)", "/h/shot.png", false},
        {"/h/shot.Tif", images, "JPEG File Interchange Format (.jpg)(*.jpg)", "/h/shot.Tif", false},
        {"/h/shot", images, "JPEG File Interchange Format (.jpg)(*.jpg)", "/h/shot.jpg", false},
        {"/h/shot", images, "Portable Network Graphics (*.png)(*.png)", "/h/shot.png", false},
        {"/h/shot.abc", images, "JPEG File Interchange Format (.jpg)(*.jpg)", "/h/shot.abc.jpg", true},
        {"/h/myalerts", "Alert Files (*.sa);;All Files (*)", "", "/h/myalerts.sa", false},
        {"/h/myalerts.SA", "Alert Files (*.sa);;All Files (*)", "", "/h/myalerts.SA", false},
        // "All Files" names no type: a name with dots of its own is a workspace file.
        {"/h/2026.12.13", workspaces, "Workspace Files (*.wkf *.lo)", "/h/2026.12.13.wkf", true},
        {"/h/my.day", workspaces, "Workspace Files (*.wkf *.lo)", "/h/my.day.wkf", true},
        {"/h/my.day", workspaces, "All Files (*)", "/h/my.day.wkf", true},
        {"/h/my.day.wkf", workspaces, "Workspace Files (*.wkf *.lo)", "/h/my.day.wkf", false},
        {"/h/x.png", workspaces, "Workspace Files (*.wkf *.lo)", "/h/x.png.wkf", true},
        {"/h/x.lo", workspaces, "Workspace Files (*.wkf *.lo)", "/h/x.lo", false},
        {"/h/x.abc", workspaces, "Workspace Files (*.wkf *.lo)", "/h/x.abc.wkf", true},
        {"/h/style.txt", "Level2 Files (*.L2);;All Files (*.*)", "", "/h/style.txt.L2", true},
        {"/h/style", "Level2 Files (*.L2);;All Files (*.*)", "All Files (*.*)", "/h/style.L2", false},
        {"/h/old.lo", workspaces, "All Files (*)", "/h/old.lo", false},
        {"/h/plain", workspaces, "All Files (*)", "/h/plain.wkf", false},   // the first type's, as the default
        {"/h/a.b/style", "Level2 Files (*.L2);;All Files (*.*)", "", "/h/a.b/style.L2", false},   // dots in the folder
        {"/h/book.", "Chart Files (*.chart)", "", "/h/book.chart", false},
        {"/h/book.abc", "Chart Files (*.chart)", "Chart Files (*.chart)", "/h/book.abc.chart", true},
        {"/h/list", "All Files (*)", "All Files (*)", "/h/list", false},   // no type to name it by
        {"", "Alert Files (*.sa)", "", "", false},   // cancelled
        // Names that name no file are refused: nothing is written under them.
        {".", workspaces, "", "", false},
        {"..", workspaces, "", "", false},
        {"/h/.", workspaces, "", "", false},
        {"/h/..", workspaces, "", "", false},
        {"/h/...", workspaces, "", "", false},
        {"/h/ . ", workspaces, "", "", false},
        {"/h/", workspaces, "", "", false},
        {"/h/.wkf", workspaces, "", "", false},
        {"/h/. .LO", workspaces, "", "", false},
        {"/h/.", "All Files (*)", "", "", false},
        {"/h/.", "Level2 Files (*.L2);;All Files (*.*)", "", "", false},
        {"/h/.hidden", workspaces, "", "/h/.hidden.wkf", true},
        {"/h/a.", workspaces, "", "/h/a.wkf", false},
    };
    for (const auto& c : cases) {
        const SaveFileName name = NameSaveFile(QString::fromLatin1(c.typed), QString::fromLatin1(c.filter),
                                               QString::fromLatin1(c.selected));
        EXPECT_EQ(name.path.toStdString(), c.saved) << c.typed << " / " << c.selected;
        EXPECT_EQ(name.foreign, c.foreign) << c.typed << " / " << c.selected;
        EXPECT_EQ(name.unnamed, *c.typed && !*c.saved) << c.typed << " / " << c.selected;
    }
}

} // namespace
