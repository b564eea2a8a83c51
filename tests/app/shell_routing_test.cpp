// Command routing: the frame's menu commands, their item states and menu openings reach the
// active window's view, document and frame before the main frame and the application.
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app/app_commands.h"
#include "app/app_shell.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "app/feed_frame.h"
#include "app/market_clock.h"
#include "app/main_frame.h"
#include "stand_in_doc.h"
#include "framework/symbol_link_hub.h"
#include "util/app_preferences.h"
#include "util/command_ids.h"
#include "util/profile.h"
#include "main_frame_test.h"
#include "test_support.h"

// The shell runs here without the subsystems: every document type opens a stand-in.
static ::testing::Environment* const g_standIns = ::testing::AddGlobalTestEnvironment(new StandInDocuments);

namespace {

constexpr int kCursorTracking = 33034;   // a Chart-menu command the test chart document handles
constexpr int kPointer = 32855;          // handled by the test chart's view and its document
constexpr int kRetracement = 32860;      // handled by nobody
constexpr int kChartBarToggle = 32777;
constexpr int kWorkspaceBarToggle = 33338;

// A chart document that understands two Chart-menu commands and watches menu openings.
class RoutedChartDoc : public CStandInDoc {
public:
    using CStandInDoc::CStandInDoc;
    bool OnCmdMsg(int id, CCmdUI* ui) override
    {
        if (id == kCursorTracking) {
            if (ui)
                ui->SetCheck(tracking);
            else
                tracking = !tracking;
            return true;
        }
        if (id == kPointer) {
            if (!ui)
                ++docPointerRuns;
            return true;
        }
        return false;
    }
    bool OnInitMenuPopup(QMenu* menu) override
    {
        openedMenus << menu->title();
        return false;
    }
    bool tracking = false;
    int docPointerRuns = 0;
    QStringList openedMenus;
};

class RoutedChartView : public QWidget, public CCmdTarget {
public:
    bool OnCmdMsg(int id, CCmdUI* ui) override
    {
        if (id != kPointer)
            return false;
        if (!ui)
            ++pointerRuns;
        return true;
    }
    int pointerRuns = 0;
};

QMenu* TopMenu(CMainFrame& frame, const QString& title)
{
    for (QAction* top : frame.menuBar()->actions())
        if (top->menu() && top->menu()->title() == title)
            return top->menu();
    return nullptr;
}

class RoutingTest : public MainFrameTest {
protected:
    void BeforeFrame() override
    {
        RegisterDocTypeFactories(
            DocKind::Chart,
            [](CDocTemplate* t) -> CBaseDoc* { return new RoutedChartDoc(t->Info()); },
            [](CBaseDoc*) -> QWidget* { return new RoutedChartView; });
    }
    void TearDown() override
    {
        MainFrameTest::TearDown();
        RegisterDocTypeFactories(
            DocKind::Chart,
            [](CDocTemplate* t) -> CBaseDoc* { return new CStandInDoc(t->Info()); },
            [](CBaseDoc* doc) -> QWidget* { return new CStandInView(doc); });
    }
    CBaseDoc* Open(DocKind kind)
    {
        CBaseDoc* doc = GetDocManager()->Template(kind)->OpenDocumentFile(QString());
        if (doc && !doc->Frames().isEmpty())
            frame->MdiArea()->setActiveSubWindow(doc->Frames().first());
        return doc;
    }
    QAction* Item(int id) { return frame->Command(id); }
};

TEST_F(RoutingTest, FrameMenuCommandReachesTheActiveChart)
{
    auto* chart = dynamic_cast<RoutedChartDoc*>(Open(DocKind::Chart));
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(frame->MdiArea()->activeSubWindow(), chart->Frames().first());
    auto* view = dynamic_cast<RoutedChartView*>(chart->Frames().first()->widget());
    ASSERT_NE(view, nullptr);
    QSignalSpy unhandled(frame.get(), &CMainFrame::commandTriggered);

    Item(kCursorTracking)->trigger();
    EXPECT_TRUE(chart->tracking);
    // The view comes before its document: the first that handles a command wins.
    Item(kPointer)->trigger();
    EXPECT_EQ(view->pointerRuns, 1);
    EXPECT_EQ(chart->docPointerRuns, 0);
    EXPECT_EQ(unhandled.count(), 0);

    // Opening the Chart menu reaches the chart first, then its items show the chart's state.
    QMenu* chartMenu = TopMenu(*frame, QStringLiteral("&Chart"));
    ASSERT_NE(chartMenu, nullptr);
    emit chartMenu->aboutToShow();
    EXPECT_TRUE(chart->openedMenus.contains(QStringLiteral("&Chart")));
    EXPECT_TRUE(Item(kCursorTracking)->isEnabled());
    EXPECT_TRUE(Item(kCursorTracking)->isChecked());
    EXPECT_TRUE(Item(kPointer)->isEnabled());
    EXPECT_FALSE(Item(kRetracement)->isEnabled());   // nobody handles it
}

TEST_F(RoutingTest, WindowThatDoesNotHandleTheCommandLeavesItGreyed)
{
    auto* chart = dynamic_cast<RoutedChartDoc*>(Open(DocKind::Chart));
    ASSERT_NE(chart, nullptr);
    Item(kCursorTracking)->trigger();
    ASSERT_TRUE(chart->tracking);

    CBaseDoc* notepad = Open(DocKind::Notepad);
    ASSERT_NE(notepad, nullptr);
    ASSERT_EQ(frame->MdiArea()->activeSubWindow(), notepad->Frames().first());
    // The active window changed: the items follow it at once.
    EXPECT_FALSE(Item(kCursorTracking)->isEnabled());
    EXPECT_FALSE(Item(kCursorTracking)->isChecked());

    QSignalSpy unhandled(frame.get(), &CMainFrame::commandTriggered);
    EXPECT_FALSE(frame->RouteCommand(kCursorTracking));
    EXPECT_TRUE(chart->tracking);   // the inactive chart never saw it
    EXPECT_EQ(unhandled.count(), 1);

    // The application still gets its own commands whatever window is active.
    const int notepads = int(GetDocManager()->Template(DocKind::Notepad)->Documents().size());
    EXPECT_TRUE(frame->RouteCommand(CAppCommands::ID_NEW_NOTEPAD));
    EXPECT_EQ(GetDocManager()->Template(DocKind::Notepad)->Documents().size(), notepads + 1);
}

TEST_F(RoutingTest, ViewMenuBarTogglesShowTheirBars)
{
    QMenu* viewMenu = TopMenu(*frame, QStringLiteral("&View"));
    ASSERT_NE(viewMenu, nullptr);
    // The workspace bar is not shown at start; View > Workspace Bar shows it.
    EXPECT_TRUE(frame->WorkspaceBar()->isHidden());
    emit viewMenu->aboutToShow();
    EXPECT_TRUE(Item(kChartBarToggle)->isChecked());
    EXPECT_TRUE(Item(59393)->isChecked());   // status bar
    EXPECT_FALSE(Item(kWorkspaceBarToggle)->isChecked());

    Item(kChartBarToggle)->trigger();
    Item(kWorkspaceBarToggle)->trigger();
    EXPECT_TRUE(frame->Bar(CMainFrame::ID_CHARTBAR)->isHidden());
    EXPECT_FALSE(frame->WorkspaceBar()->isHidden());
    emit viewMenu->aboutToShow();
    EXPECT_FALSE(Item(kChartBarToggle)->isChecked());
    EXPECT_TRUE(Item(kWorkspaceBarToggle)->isChecked());
}

TEST_F(RoutingTest, MarketClockToggleShowsTheSameWindowAgain)
{
    constexpr int kMarketClock = 32771;
    WriteProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMarketClock"), 1);
    CMarketClockDlg* clock = FeedFrameMarketClock(frame.get());
    ASSERT_NE(clock, nullptr);
    frame->UpdateAllCommandUI();
    EXPECT_TRUE(Item(kMarketClock)->isChecked());

    Item(kMarketClock)->trigger();
    EXPECT_TRUE(clock->isHidden());
    EXPECT_EQ(GetProfileYesNo(QStringLiteral("MainFrame"), QStringLiteral("ViewMarketClock"), 1), 0);
    frame->UpdateAllCommandUI();
    EXPECT_FALSE(Item(kMarketClock)->isChecked());

    Item(kMarketClock)->trigger();
    EXPECT_EQ(FeedFrameMarketClock(frame.get()), clock);   // made once
    EXPECT_TRUE(clock->isVisible());
    EXPECT_TRUE(Item(kMarketClock)->isEnabled());
}

} // namespace

namespace {

// Escape is a tool window's close command: the window hides, the frame remembers it hidden and
// unticks its item, so that the item's next choice shows it again. Every tool window of the
// View menu.
TEST_F(RoutingTest, EscapeClosesEveryToolWindowAsItsCloseBoxDoes)
{
    const QString section = QStringLiteral("MainFrame");
    for (const CMainFrame::ToolWindowEntry& tool : frame->ToolWindows()) {
        SCOPED_TRACE(tool.setting.toStdString());
        if (!GetProfileYesNo(section, tool.setting, 1))
            Item(tool.command)->trigger();
        QWidget* window = nullptr;
        for (const CMainFrame::ToolWindowEntry& made : frame->ToolWindows())
            if (made.command == tool.command)
                window = made.window;
        ASSERT_NE(window, nullptr);
        window->show();
        ASSERT_TRUE(tq::test::waitFor([&] { return window->isVisible(); }));

        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(window->isHidden());
        EXPECT_EQ(GetProfileYesNo(section, tool.setting, 1), 0);
        frame->UpdateAllCommandUI();
        EXPECT_FALSE(Item(tool.command)->isChecked());

        Item(tool.command)->trigger();   // once is enough to have it back
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(GetProfileYesNo(section, tool.setting, 1), 1);
    }
}

} // namespace
