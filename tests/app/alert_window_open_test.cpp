// The alert window of a workspace, through the real open of each place a workspace is opened from,
// in the real main frame: it opens hidden (its alerts watch unseen), Save writes its block as it was
// read, and View Alerts shows it where its block says, the active window.
#include <QAction>
#include <QFile>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

#include "sim_market_options.h"
#include "test_support.h"

#include "app/app_commands.h"
#include "app/main_frame.h"
#include "chart/chart_template.h"
#include "formula_ui/formula_ui_install.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/workspace_file.h"
#include "host/host_install.h"
#include "util/command_ids.h"
#include "util/message_boxes.h"
#include "main_frame_test.h"
#include "manual_market_program.h"

namespace {

class AlertWindowOpenTest : public ManualMarketProgram {
protected:
    void SetUp() override
    {
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow, InstallFormulaDialogs};
        parts.activeFrame = parts.linkIbmDaily = parts.fileNamesFromTest = true;
        ASSERT_NO_FATAL_FAILURE(Start(parts));
    }
    void TearDown() override
    {
        EndAllWindows();
        SetCurrentWorkspacePath(QString());
        ManualMarketProgram::TearDown();
    }
    static QByteArray AlertBlock(const QByteArray& file)
    {
        const qsizetype from = file.indexOf("[SimpleAlert]\n");
        const qsizetype to = file.indexOf("[/SimpleAlert]\n");
        return from < 0 || to < from ? QByteArray() : file.mid(from, to - from);
    }
    CBaseFrame* AlertFrame() const
    {
        const QList<CBaseDoc*> alerts = GetDocManager()->Template(DocKind::SimpleAlert)->Documents();
        return alerts.size() == 1 && alerts[0]->Frames().size() == 1 ? alerts[0]->Frames()[0] : nullptr;
    }

    MessageBoxRecorder boxes;
};

TEST_F(AlertWindowOpenTest, TheAlertWindowOpensHiddenFromEveryPlaceAndViewAlertsShowsIt)
{
    CBaseDoc* chart = NewWindow(CMainFrame::ID_NEW_CHART);
    ASSERT_NE(chart, nullptr);
    chart->Frames()[0]->setGeometry(10, 10, 500, 350);
    // The menu item "View Alerts", as the user picks it.
    QAction* viewAlerts = nullptr;
    for (QAction* a : frame->findChildren<QAction*>())
        if (CommandIdOf(a) == CAppCommands::ID_VIEW_ALERTS && !a->menu())
            viewAlerts = a;
    ASSERT_NE(viewAlerts, nullptr);
    viewAlerts->trigger();
    Settle();
    ASSERT_NE(AlertFrame(), nullptr);
    const QRect placed(60, 80, 320, 220);
    AlertFrame()->setGeometry(placed);
    Settle();
    const QString path = Path("Alerts.wkf");
    SaveAndClose(path);
    const QByteArray block = AlertBlock(tq::test::fileBytes(path));
    ASSERT_TRUE(block.contains("Hidden=No\n")) << block.toStdString();

    for (const Entry& entry : Entries()) {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(entry.open(path));
        Settle();
        CBaseFrame* alerts = AlertFrame();
        ASSERT_NE(alerts, nullptr);
        EXPECT_TRUE(alerts->isHidden());
        // The chart is the window in front.
        const QList<CBaseDoc*> charts = GetDocManager()->Template(DocKind::Chart)->Documents();
        ASSERT_EQ(charts.size(), 1);
        EXPECT_EQ(Area()->activeSubWindow(), charts[0]->Frames().value(0));

        // Saved while hidden, the block is written as it was read.
        const QString saved = Path("Saved.wkf");
        QFile::remove(saved);
        nextFileName = saved;
        ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_SAVE_WORKSPACE_AS));
        EXPECT_EQ(AlertBlock(tq::test::fileBytes(saved)), block);

        viewAlerts->trigger();
        Settle();
        EXPECT_TRUE(alerts->isVisible());
        EXPECT_EQ(Area()->activeSubWindow(), alerts);
        EXPECT_EQ(alerts->geometry(), placed);
        CloseAll();
    }
}

} // namespace
