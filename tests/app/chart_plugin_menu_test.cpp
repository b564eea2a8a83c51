// The main frame's Chart menu lists the chart-study plug-ins; choosing one reaches the active
// chart's view, which adds the study.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include "app/app_commands.h"
#include "framework/base_frame.h"
#include "framework/command_target.h"
#include "stand_in_doc.h"
#include "main_frame_test.h"

// The shell runs here without the subsystems: every document type opens a stand-in.
static ::testing::Environment* const g_standIns = ::testing::AddGlobalTestEnvironment(new StandInDocuments);

namespace {

// A view that answers only the id the stubbed plug-in list gives "Study A" (9001); every other id
// returns false and falls through to the rest of the route.
class StudyCommandView : public QWidget, public CCmdTarget {
public:
    bool OnCmdMsg(int id, CCmdUI* ui) override
    {
        if (id != 9001)
            return false;
        // A null ui means the command is being run rather than its item updated, so enabling
        // checks on the item never raise runs.
        if (!ui)
            ++runs;
        return true;
    }
    int runs = 0;
};

class ChartPluginMenuTest : public MainFrameTest {
protected:
    void BeforeFrame() override
    {
        RegisterDocTypeFactories(
            DocKind::Chart, [](CDocTemplate* t) -> CBaseDoc* { return new CStandInDoc(t->Info()); },
            [](CBaseDoc*) -> QWidget* { return new StudyCommandView; });
        CAppCommands::Services().chartStudyPlugins = [] {
            return QList<AppCommandServices::DisplayPlugin>{{"/p/a.so", 9001, "Study A"}};
        };
    }
    void TearDown() override
    {
        MainFrameTest::TearDown();
        CAppCommands::Services().chartStudyPlugins = nullptr;
        RegisterDocTypeFactories(
            DocKind::Chart, [](CDocTemplate* t) -> CBaseDoc* { return new CStandInDoc(t->Info()); },
            [](CBaseDoc* doc) -> QWidget* { return new CStandInView(doc); });
    }
};

TEST_F(ChartPluginMenuTest, PluginItemReachesTheActiveChart)
{
    CBaseDoc* chart = GetDocManager()->Template(DocKind::Chart)->OpenDocumentFile(QString());
    ASSERT_NE(chart, nullptr);
    // The chart must be the active sub-window for the plug-in item's command to be routed to its
    // view.
    frame->MdiArea()->setActiveSubWindow(chart->Frames().first());
    auto* view = dynamic_cast<StudyCommandView*>(chart->Frames().first()->widget());
    ASSERT_NE(view, nullptr);
    QMenu* chartMenu = nullptr;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu() && top->menu()->title() == QStringLiteral("&Chart"))
            chartMenu = top->menu();
    ASSERT_NE(chartMenu, nullptr);
    // The menu is never really opened, so its show signal is emitted by hand, and the Plugins
    // sub-menu is looked for only after it.
    emit chartMenu->aboutToShow();
    QMenu* plugins = nullptr;
    for (QAction* a : chartMenu->actions())
        if (a->menu() && a->text() == QStringLiteral("Plugins"))
            plugins = a->menu();
    ASSERT_NE(plugins, nullptr);
    ASSERT_EQ(plugins->actions().size(), 1);
    EXPECT_EQ(plugins->actions()[0]->text(), QStringLiteral("Study A"));
    plugins->actions()[0]->trigger();
    // Exactly one run: triggering the item reached the view once.
    EXPECT_EQ(view->runs, 1);
}

} // namespace
