// The main frame's own commands: each greyed and ticked by its own rule, with no window open
// and with one, and each bar and tool-window toggle bound to its own bar.
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QWindow>
#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>

#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "app/feed_frame.h"
#include "app/main_frame.h"
#include "app/toolbar_customize.h"
#include "app/market_clock.h"
#include "app/monitor_windows.h"
#include "framework/app_command_ids.h"
#include "util/command_ids.h"
#include "util/app_preferences.h"
#include "util/content_menu.h"
#include "util/profile.h"
#include "main_frame_test.h"

namespace {

struct FrameCommandCase {
    int id;
    const char* name;
    // No document window, the auto-cycler running, always-on-top off and alerts silenced; then
    // one window open, the auto-cycler paused, always on top and audible alerts.
    const char* empty;
    const char* withWindow;
};

const FrameCommandCase kCases[] = {
    {CMainFrame::ID_APP_ABOUT, "About", "E", "E"},
    {CMainFrame::ID_APP_PREFERENCES, "App Preferences", "E", "E"},
    {CMainFrame::ID_AUTO_CYCLER, "Auto Cycler", "E", "E"},
    {CMainFrame::ID_BLACK_SCHOLES, "Black Scholes Preferences", "E", "E"},
    {CMainFrame::ID_CACHING, "Caching", "E", "E"},
    {33494, "Add Alert", "E", "E"},
    {CMainFrame::ID_FILE_PRINT, "Print", "E", "E"},
    {CMainFrame::ID_PRINT_WORKSPACE, "Print Workspace", "E", "E"},
    {CMainFrame::ID_EXPORT_WORKSPACE_IMAGE, "Export Workspace as Image", "E", "E"},
    {CMainFrame::ID_PUBLISH_WORKSPACE_IMAGE, "Publish Workspace as Image", "E", "E"},
    {CMainFrame::ID_SERVER_STATS, "Server Stats", "E", "E"},
    {CMainFrame::ID_CUSTOMIZE, "Customize", "E", "E"},
    {CMainFrame::ID_APP_EXIT, "Exit", "E", "E"},
    {CMainFrame::ID_FEEDBACK, "Feedback (the brand gives no address)", "G", "G"},
    {CMainFrame::ID_CLOSE_WINDOW, "Close Window", "G", "E"},
    {CMainFrame::ID_WINDOW_TILE, "Tile", "G", "E"},
    // The panes of the active Level II or option sheet: the frame leaves them to those windows.
    {CMainFrame::ID_SIDE_BY_SIDE, "Side by Side", "unanswered", "unanswered"},
    {CMainFrame::ID_STACKED, "Stacked", "unanswered", "unanswered"},
    {CMainFrame::ID_WINDOW_LIST, "Windows...", "G", "E"},
    {CMainFrame::ID_WINDOW_LIST_ITEM_FIRST, "first listed window", "G-", "E+"},
    {CMainFrame::ID_WINDOW_LIST_ITEM_FIRST + 1, "second listed window", "G-", "G-"},
    {CMainFrame::ID_WINDOW_LIST_ITEM_FIRST + CMainFrame::kWindowListCount - 1, "last listed window", "G-", "G-"},
    {CMainFrame::ID_WINDOW_LIST_ITEM_FIRST + CMainFrame::kWindowListCount, "past the window list", "unanswered",
     "unanswered"},
    {CMainFrame::ID_TITLE_BAR, "Title Bar", "E+", "E+"},
    {CMainFrame::ID_FULL_MENUS, "Full Menus", "E+", "E+"},
    {CMainFrame::ID_PAUSE_AUTO_CYCLER, "Pause Auto Cycler", "G-", "E+"},
    {CMainFrame::ID_ALWAYS_ON_TOP, "Always on Top", "E-", "E+"},
    {CMainFrame::ID_AUDIBLE_ALERTS, "Toggle Audible Alerts", "E-", "E+"},
    {CMainFrame::ID_STATUSBAR_PROPERTIES, "Status Bar Properties", "E", "E"},
    {CMainFrame::ID_NEXT_SERVER, "Next Server", "G", "G"},
    {CMainFrame::ID_ADD_CURRENT_WORKSPACE, "Add Current Workspace", "G", "G"},
    {CMainFrame::ID_POSITIONS, "Positions", "G-", "G-"},
    // Answered only where the plug-in host or another subsystem provides them.
    {CMainFrame::ID_ALERT_LIST, "Alert List", "unanswered", "unanswered"},
    {CMainFrame::ID_PUBLISHING_PREFS, "Publishing Preferences", "unanswered", "unanswered"},
    {CMainFrame::ID_EASY_ALERTS, "Easy Alerts", "unanswered", "unanswered"},
    {CMainFrame::ID_NEW_WEBLINKS, "New WebLinks", "unanswered", "unanswered"},
    // The brand's content items: the status line opens nothing.
    {CContentMenu::kStatusCommand, "content status line", "G", "G"},
    {CContentMenu::kStatusCommand + 1, "first content item", "E", "E"},
    {9799, "last content item", "E", "E"},
    {9800, "past the content items", "unanswered", "unanswered"},
    // The user's toolbars: greyed while their slot is free.
    {CMainFrame::ID_USER_TOOLBAR_FIRST, "first user toolbar (none made)", "G-", "G-"},
    {CMainFrame::ID_USER_TOOLBAR_LAST, "last user toolbar (none made)", "G-", "G-"},
    {CMainFrame::ID_USER_TOOLBAR_LAST + 1, "past the user toolbars", "unanswered", "unanswered"},
};

class MainFrameCommands : public MainFrameTest {};

} // namespace

TEST_F(MainFrameCommands, EveryCommandIsGreyedAndTickedByItsOwnRule)
{
    g_AppPreferences.AlwaysOnTop = 0;
    g_AppPreferences.Silence = 1;
    ASSERT_FALSE(frame->IsAutoCyclerPaused());
    ASSERT_TRUE(frame->MdiArea()->subWindowList().isEmpty());
    for (const FrameCommandCase& c : kCases)
        EXPECT_EQ(CommandItemState(*frame, c.id), c.empty) << c.name << " with no window";

    // An open chart gives the auto-cycler something to cycle.
    CBaseDoc* doc = GetDocManager()->Template(DocKind::Chart)->OpenDocumentFile(QString());
    ASSERT_TRUE(doc && !doc->Frames().isEmpty());
    frame->MdiArea()->setActiveSubWindow(doc->Frames().first());
    frame->OnCmdMsg(CMainFrame::ID_PAUSE_AUTO_CYCLER, nullptr);
    g_AppPreferences.AlwaysOnTop = 1;
    g_AppPreferences.Silence = 0;
    for (const FrameCommandCase& c : kCases)
        EXPECT_EQ(CommandItemState(*frame, c.id), c.withWindow) << c.name << " with a window";
    frame->OnCmdMsg(CMainFrame::ID_PAUSE_AUTO_CYCLER, nullptr);
}

TEST_F(MainFrameCommands, EachToggleShowsAndHidesItsOwnBar)
{
    WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMarketClock"), 1);
    WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMemoryStats"), 1);
    CMainFrame& f = *frame;
    // Ticked tool windows show beside the frame once it shows.
    QWidget* clock = FeedFrameMarketClock(&f);
    QWidget* memory = FeedFrameMemoryStats(&f);
    ASSERT_TRUE(clock && memory);
    clock->show();
    memory->show();
    const struct {
        int id;
        const char* name;
        QWidget* bar;
    } toggles[] = {
        {59392, "Toolbar", f.Bar(CMainFrame::ID_TOOLBAR)},
        {32777, "Chart Bar", f.Bar(CMainFrame::ID_CHARTBAR)},
        {33554, "Quote Sheet Bar", f.Bar(CMainFrame::ID_QUOTEBAR)},
        {32961, "Expression Bar", f.SymbolBarHolder()},
        {32783, "Line Bar", f.Bar(CMainFrame::ID_LINEBAR)},
        {33354, "Misc. Bar", f.Bar(CMainFrame::ID_MISCBAR)},
        {33407, "Publishing Bar", f.Bar(CMainFrame::ID_PUBBAR)},
        {33338, "Workspace Bar", f.WorkspaceBar()},
        {59393, "Status Bar", f.statusBar()},
        {32771, "Market Clock", clock},
        {33447, "Memory Stats", memory},
    };
    QList<QWidget*> all;
    for (const auto& t : toggles) {
        ASSERT_NE(t.bar, nullptr) << t.name;
        all << t.bar;
    }
    auto shown = [&] {
        QList<bool> out;
        for (QWidget* w : all)
            out << !w->isHidden();
        return out;
    };
    for (int i = 0; i < int(std::size(toggles)); ++i) {
        const auto& t = toggles[i];
        const QList<bool> before = shown();
        EXPECT_EQ(CommandItemState(f, t.id), before[i] ? "E+" : "E-") << t.name;
        f.OnCmdMsg(t.id, nullptr);
        QList<bool> expected = before;
        expected[i] = !before[i];
        EXPECT_EQ(shown(), expected) << t.name << " toggled another bar";
        EXPECT_EQ(CommandItemState(f, t.id), before[i] ? "E-" : "E+") << t.name;
        f.OnCmdMsg(t.id, nullptr);
        EXPECT_EQ(shown(), before) << t.name;
    }
}

// Title Bar and Always on Top, chosen from the View menu on a shown frame, change it where it
// stands: the frame is never hidden and mapped again (a window manager forgets the tool windows
// tied to a re-mapped window and may report it at a stale place), and the tool windows stay
// shown, tied to it. Always on Top is saved as chosen.
TEST_F(MainFrameCommands, CaptionAndStackingChangeTheShownFrameInPlace)
{
    WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMarketClock"), 1);
    WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMemoryStats"), 1);
    g_AppPreferences.AlwaysOnTop = 0;
    CMainFrame& f = *frame;
    f.setGeometry(40, 50, 900, 700);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const QList<QWidget*> tools = {FeedFrameMarketClock(&f), FeedFrameMemoryStats(&f)};
    for (QWidget* tool : tools) {
        ASSERT_NE(tool, nullptr);
        tool->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tool));
    }
    struct HideCounter : QObject {
        int hides = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            hides += e->type() == QEvent::Hide;
            return false;
        }
    } counter;
    for (QWidget* w : QList<QWidget*>{&f} + tools)
        w->installEventFilter(&counter);
    QWindow* frameWindow = f.windowHandle();
    const struct {
        int id;
        Qt::WindowType flag;
        bool on;
    } steps[] = {{CMainFrame::ID_TITLE_BAR, Qt::FramelessWindowHint, true},
                 {CMainFrame::ID_ALWAYS_ON_TOP, Qt::WindowStaysOnTopHint, true},
                 {CMainFrame::ID_TITLE_BAR, Qt::FramelessWindowHint, false},
                 {CMainFrame::ID_ALWAYS_ON_TOP, Qt::WindowStaysOnTopHint, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id);
        QAction* item = f.menuBar()->findChild<QAction*>(QString::number(step.id));
        ASSERT_NE(item, nullptr);
        const QRect place = f.geometry();
        item->trigger();
        EXPECT_EQ(bool(f.windowFlags() & step.flag), step.on);
        EXPECT_EQ(bool(frameWindow->flags() & step.flag), step.on);   // the window system was told
        if (step.id == CMainFrame::ID_ALWAYS_ON_TOP) {
            EXPECT_EQ(GetProfileYesNo(QStringLiteral("AppPreferences"), QStringLiteral("AlwaysOnTop"), -1), step.on ? 1 : 0);
        }
        EXPECT_EQ(f.windowHandle(), frameWindow);
        EXPECT_TRUE(frameWindow->isVisible());
        EXPECT_EQ(f.geometry(), place);
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.hides, 0);
        for (QWidget* tool : tools) {
            EXPECT_TRUE(tool->isVisible());
            EXPECT_EQ(tool->windowHandle()->transientParent(), frameWindow);
        }
    }
    EXPECT_EQ(CommandItemState(f, CMainFrame::ID_TITLE_BAR), "E+");
}

// Every item the frame's menus and bars carry takes its id from the one table, so the table's
// walk for clashes sees it; the Alerts menu lists the alert window's own commands. The menus are
// opened first, with more content items than their range holds, so the ids that code hands out
// at run time are walked too: each lies in the table and means one thing.
TEST_F(MainFrameCommands, EveryMenuAndBarItemHasAnIdOfTheTable)
{
    QTemporaryDir dir;
    QFile index(dir.filePath(QStringLiteral("SqContent.ini")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Content]\nCount=2\nContent1=Lessons,Lessons\nContent2=Home,http://127.0.0.1:9/\n"
                "[Lessons]\nCount=310\n");
    for (int i = 1; i <= 310; ++i)
        index.write("Content" + QByteArray::number(i) + "=Lesson " + QByteArray::number(i) + ",http://127.0.0.1:9/" +
                    QByteArray::number(i) + "\n");
    index.close();
    g_ContentMenu = CContentMenu();
    g_ContentMenu.SetContentFile(index.fileName());
    g_ContentMenu.LoadIndex();

    auto inTable = [](int id) {
        for (const AppCommandIdEntry& e : kAppCommandIdTable)
            if (id >= e.first && id <= e.last)
                return true;
        return false;
    };
    auto menusOf = [this] {
        QList<QMenu*> menus;
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu() && top->text() != QLatin1String("&Alerts"))
                menus += QList<QMenu*>{top->menu()} + top->menu()->findChildren<QMenu*>();
        return menus;
    };
    for (QMenu* menu : menusOf())
        emit menu->aboutToShow();
    QList<QAction*> items;
    for (QMenu* menu : menusOf())
        items += menu->actions();
    // The bars' menu, with a user toolbar in it.
    ASSERT_NE(frame->Toolbars()->CreateUserToolbar(QStringLiteral("Census")), nullptr);
    std::unique_ptr<QMenu> barsMenu(frame->createPopupMenu());
    items += barsMenu->actions();
    EXPECT_EQ(CommandItemState(*frame, CMainFrame::ID_USER_TOOLBAR_FIRST), "E+");
    for (QToolBar* bar : frame->findChildren<QToolBar*>())
        items += bar->actions();
    int checked = 0, content = 0;
    std::map<int, QString> meaning;   // an id's item text, without its accelerator and dots
    for (QAction* a : items) {
        const int id = CommandIdOf(a);
        if (id == 0)
            continue;
        ++checked;
        content += id > CContentMenu::kStatusCommand && id <= CContentMenu::kLastCommand;
        EXPECT_TRUE(inTable(id)) << a->text().toStdString() << " (" << id << ") is not in the table";
        const QString text = a->text().remove(QLatin1Char('&')).remove(QStringLiteral("...")).trimmed();
        const auto [it, first] = meaning.emplace(id, text);
        if (!first && a->menu() == nullptr && !text.isEmpty() && !it->second.isEmpty()) {
            EXPECT_EQ(text, it->second) << "two items share the id " << id;
        }
    }
    EXPECT_GT(checked, 60);
    EXPECT_EQ(content, CContentMenu::kLastCommand - CContentMenu::kStatusCommand);
    g_ContentMenu = CContentMenu();
}
