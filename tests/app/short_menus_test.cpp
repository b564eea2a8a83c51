// The menu bar's short (recently used) menus in the real main frame: what a short menu lists, its
// expand arrow, a hidden command becoming used through its menu item (and staying so after a
// restart), "Full Menus" and the first start.
#include <QMenu>
#include <algorithm>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app/main_frame.h"
#include "app/short_menus.h"
#include "framework/app_command_ids.h"
#include "util/app_preferences.h"
#include "util/command_ids.h"
#include "util/profile.h"
#include "main_frame_test.h"
#include "test_support.h"

using tq::test::waitFor;

namespace {

const QString kSection = QStringLiteral("MainFrame");

// A frame of a user who has started the program before and turned short menus on.
class ShortMenusTest : public MainFrameTest {
protected:
    void BeforeFrame() override
    {
        g_AppPreferences.SetFullMenu = 1;
        WriteProfileYesNo(kSection, QLatin1String(CShortMenus::kStateEntry), 1);
        RemoveProfileEntry(kSection, QLatin1String(CShortMenus::kUsedEntry));
    }

    QMenu* BarMenu(const QString& title) const
    {
        for (QAction* a : frame->menuBar()->actions())
            if (a->menu() && a->text().remove(QLatin1Char('&')) == title)
                return a->menu();
        return nullptr;
    }
    // Opens a menu of the menu bar as a click on its title does.
    QMenu* Open(const QString& title)
    {
        if (!frame->isVisible()) {
            frame->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        }
        QMenu* menu = BarMenu(title);
        if (!menu)
            return nullptr;
        frame->menuBar()->setActiveAction(menu->menuAction());
        EXPECT_TRUE(waitFor([menu] { return menu->isVisible(); }));
        return menu;
    }
    static void Close(QMenu* menu)
    {
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(waitFor([menu] { return !menu->isVisible(); }));
    }
    static void Click(QMenu* menu, QAction* item)
    {
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    }
    static QList<int> Ids(const QMenu* menu)
    {
        QList<int> ids;
        for (const QAction* a : menu->actions())
            if (const int id = CommandIdOf(a))
                ids << id;
        return ids;
    }
};

// A command of the View menu no short menu lists (neither basic nor used yet).
constexpr int kAlwaysOnTop = AppCommandIds::ID_ALWAYS_ON_TOP;
constexpr int kMemoryStats = AppCommandIds::ID_VIEW_MEMORY_STATS;

} // namespace

TEST_F(ShortMenusTest, AShortMenuListsItsBasicCommandsAndTheArrowShowsTheRest)
{
    const struct {
        const char* menu;
        QList<int> shown;
        QList<int> hidden;
    } cases[] = {
        {"View",
         {AppCommandIds::ID_VIEW_TOOLBAR, AppCommandIds::ID_VIEW_STATUS_BAR, AppCommandIds::ID_TITLE_BAR,
          AppCommandIds::ID_CUSTOMIZE, AppCommandIds::ID_FULL_MENUS, AppCommandIds::ID_APP_PREFERENCES},
         {kAlwaysOnTop, kMemoryStats, AppCommandIds::ID_SERVER_STATS, AppCommandIds::ID_VIEW_MISC_BAR}},
        {"File",
         {AppCommandIds::ID_NEW_WORKSPACE, AppCommandIds::ID_OPEN_WORKSPACE, AppCommandIds::ID_SAVE_WORKSPACE,
          AppCommandIds::ID_FILE_PRINT, AppCommandIds::ID_APP_EXIT},
         {AppCommandIds::ID_PRINT_WORKSPACE, AppCommandIds::ID_EXPORT_WORKSPACE_IMAGE}},
        {"Tools", {AppCommandIds::ID_AUTO_CYCLER, AppCommandIds::ID_ADD_ROOM, AppCommandIds::ID_FEEDBACK},
         {AppCommandIds::ID_PAUSE_AUTO_CYCLER, AppCommandIds::ID_NEXT_SERVER, AppCommandIds::ID_CACHING}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        QMenu* menu = Open(QString::fromLatin1(c.menu));
        ASSERT_TRUE(menu);
        const QList<int> ids = Ids(menu);
        for (int id : c.shown)
            EXPECT_TRUE(ids.contains(id)) << id << " shown";
        for (int id : c.hidden)
            EXPECT_FALSE(ids.contains(id)) << id << " hidden";
        QAction* arrow = frame->ShortMenus()->ExpandItem(menu);
        ASSERT_TRUE(arrow);
        EXPECT_EQ(menu->actions().last(), arrow);

        Click(menu, arrow);
        EXPECT_TRUE(menu->isVisible()) << "the arrow opens the menu further, it does not close it";
        const QList<int> whole = Ids(menu);
        for (int id : c.hidden + c.shown)
            EXPECT_TRUE(whole.contains(id)) << id << " in the whole menu";
        EXPECT_FALSE(menu->actions().contains(arrow));
        Close(menu);
    }
    // Closed, every menu holds every item again, in its place: Always on Top after Title Bar.
    QMenu* view = BarMenu(QStringLiteral("View"));
    EXPECT_EQ(FindCommandIndex(view, kAlwaysOnTop), FindCommandIndex(view, AppCommandIds::ID_TITLE_BAR) + 1);
    // A pop-up holding nothing a short menu lists (the Studies of no chart) is left out; one
    // holding a basic command (File > New) stays.
    QMenu* chart = Open(QStringLiteral("Chart"));
    ASSERT_TRUE(chart);
    for (QAction* a : chart->actions())
        EXPECT_FALSE(a->menu() && a->menu()->objectName() == QLatin1String(IMainFrame::kStudiesMenuName));
    Close(chart);
    QMenu* file = Open(QStringLiteral("File"));
    ASSERT_TRUE(file);
    const QList<QAction*> fileItems = file->actions();
    EXPECT_TRUE(std::any_of(fileItems.begin(), fileItems.end(),
                            [](QAction* a) { return a->menu() && FindCommand(a->menu(), AppCommandIds::ID_NEW_CHART); }));
    Close(file);
}

TEST_F(ShortMenusTest, AHiddenCommandChosenAfterExpandingShowsFromThenOnAndAfterARestart)
{
    g_AppPreferences.AlwaysOnTop = 0;
    QMenu* view = Open(QStringLiteral("View"));
    ASSERT_TRUE(view);
    ASSERT_FALSE(FindCommand(view, kAlwaysOnTop));
    Click(view, frame->ShortMenus()->ExpandItem(view));
    QAction* onTop = FindCommand(view, kAlwaysOnTop);
    ASSERT_TRUE(onTop);
    Click(view, onTop);   // chosen: the frame's own command runs
    EXPECT_TRUE(waitFor([view] { return !view->isVisible(); }));
    EXPECT_EQ(g_AppPreferences.AlwaysOnTop, 1);

    view = Open(QStringLiteral("View"));
    EXPECT_TRUE(FindCommand(view, kAlwaysOnTop)) << "a used command shows in the short menu";
    EXPECT_FALSE(FindCommand(view, kMemoryStats)) << "an unused one still does not";
    Close(view);

    frame.reset();
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame());
    view = Open(QStringLiteral("View"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(frame->ShortMenus()->ExpandItem(view)) << "short menus stay on after a restart";
    EXPECT_TRUE(FindCommand(view, kAlwaysOnTop)) << "and the used command stays used";
    EXPECT_FALSE(FindCommand(view, kMemoryStats));
    Close(view);
    g_AppPreferences.AlwaysOnTop = 0;
}

TEST_F(ShortMenusTest, FullMenusFlipsTheMenusAndIsTickedWhileTheyShowWhole)
{
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "to full menus" : "back to short menus");
        EXPECT_EQ(CommandItemState(*frame, AppCommandIds::ID_FULL_MENUS), whole ? "E-" : "E+");
        QMenu* view = Open(QStringLiteral("View"));
        ASSERT_TRUE(view);
        EXPECT_EQ(frame->ShortMenus()->ExpandItem(view) != nullptr, whole);
        QAction* fullMenus = FindCommand(view, AppCommandIds::ID_FULL_MENUS);
        ASSERT_TRUE(fullMenus);
        EXPECT_EQ(fullMenus->isChecked(), !whole);
        Click(view, fullMenus);
        EXPECT_TRUE(waitFor([view] { return !view->isVisible(); }));
        EXPECT_EQ(CommandItemState(*frame, AppCommandIds::ID_FULL_MENUS), whole ? "E+" : "E-");
        EXPECT_EQ(GetProfileYesNo(kSection, QLatin1String(CShortMenus::kStateEntry), -1), whole ? 0 : 1);
        view = Open(QStringLiteral("View"));
        EXPECT_EQ(FindCommand(view, kMemoryStats) != nullptr, whole);
        EXPECT_EQ(view->actions().size() == FindCommandIndex(view, AppCommandIds::ID_APP_PREFERENCES) + 1, whole);
        Close(view);
    }
}

// Resting on the expand arrow a moment shows the whole menu; a menu merely left open stays as it
// opened, so no item moves under a pointer on its way to another.
TEST_F(ShortMenusTest, RestingOnTheExpandArrowAMomentShowsTheWholeMenu)
{
    frame->ShortMenus()->SetExpandDelay(50);
    QMenu* view = Open(QStringLiteral("View"));
    ASSERT_TRUE(view);
    EXPECT_FALSE(FindCommand(view, kMemoryStats)) << "opened short";
    QTest::qWait(300);
    EXPECT_FALSE(FindCommand(view, kMemoryStats)) << "left open, not rested on the arrow";
    QAction* expand = frame->ShortMenus()->ExpandItem(view);
    ASSERT_NE(expand, nullptr);
    QTest::mouseMove(view, view->actionGeometry(expand).center());
    EXPECT_TRUE(waitFor([&] { return FindCommand(view, kMemoryStats) != nullptr; }));
    EXPECT_EQ(frame->ShortMenus()->ExpandItem(view), nullptr);
    Close(view);
}

namespace {

// The first start: the preferences have never set the menus, whatever the profile says of them.
class ShortMenusFirstStart : public ShortMenusTest {
protected:
    void BeforeFrame() override
    {
        ShortMenusTest::BeforeFrame();
        g_AppPreferences.SetFullMenu = 0;
    }
};

} // namespace

TEST_F(ShortMenusFirstStart, TheFirstStartTurnsShortMenusOffAndRemembersIt)
{
    EXPECT_EQ(g_AppPreferences.SetFullMenu, 1);
    EXPECT_EQ(GetProfileString(QStringLiteral("AppPreferences"), QStringLiteral("SetFullMenu")), QStringLiteral("Yes"));
    EXPECT_FALSE(frame->ShortMenus()->IsOn());
    EXPECT_EQ(CommandItemState(*frame, AppCommandIds::ID_FULL_MENUS), "E+");
    QMenu* view = Open(QStringLiteral("View"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(FindCommand(view, kMemoryStats));
    EXPECT_EQ(frame->ShortMenus()->ExpandItem(view), nullptr);
    Close(view);
}
