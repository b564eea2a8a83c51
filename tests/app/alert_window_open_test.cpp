// The alert window of a workspace, through the real open of each place a workspace is opened from,
// in the real main frame: it opens hidden (its alerts watch unseen), Save writes its block as it was
// read, and View Alerts shows it where its block says, the active window.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QFile>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>
#include <functional>

#include "sim_market_options.h"
#include "test_support.h"

#include "app/app_commands.h"
#include "app/main_frame.h"
#include "chart/chart_doc.h"
#include "chart/chart_template.h"
#include "chart/chart_view.h"
#include "studies/line_tool.h"
#include "formula_ui/formula_ui_install.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/shell_hooks.h"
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

// The alert dialogs a chart asks for (Add Alert on Line on its line, Add/Edit Alert from its alert
// formulas) open centred over the program's window, at the size they show with: Add Alert on Line
// takes its size from the line's description as it opens.
TEST_F(AlertWindowOpenTest, AlertDialogsFromAChartOpenCentredOverTheirWindow)
{
    auto* chart = qobject_cast<CChartDoc*>(NewWindow(CMainFrame::ID_NEW_CHART));
    ASSERT_NE(chart, nullptr);
    chart->Frames()[0]->setGeometry(10, 10, 700, 450);
    Settle();
    auto* view = frame->findChild<CChartView*>();
    ASSERT_NE(view, nullptr);
    view->RenderChart();
    const auto& bars = view->VisibleBars();
    ASSERT_GT(bars.size(), 30u);
    CChartPoint a, b;
    a.time = bars[bars.size() - 30];
    b.time = bars[bars.size() - 10];
    a.price = 95.0;
    b.price = 105.0;
    auto line = std::make_unique<CLtLine>(LtLine, "IBM", a, b);
    line->SetSelected(true);
    chart->AddLineTool(std::move(line));

    const struct {
        const char* name;
        std::function<void()> ask;
    } cases[] = {
        {"Add Alert on Line", [&] { ASSERT_TRUE(view->OnCmdMsg(CChartView::ID_ADD_LINE_ALERT, nullptr)); }},
        {"Add/Edit Alert", [] { AddCustomAlert(QStringLiteral("IBM"), QStringLiteral("Last > 5"), QString()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QRect shown, over;
        bool answered = false;
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (answered || !dialog || !dialog->isVisible())
                return;
            answered = true;
            shown = dialog->frameGeometry();
            over = dialog->parentWidget()->window()->frameGeometry();
            dialog->reject();
        });
        driver.start();
        c.ask();
        driver.stop();
        ASSERT_TRUE(answered);
        const QPoint off = shown.center() - over.center();
        // Within the window frame's few pixels, which are not known before it shows.
        EXPECT_LE(std::max(std::abs(off.x()), std::abs(off.y())), 3)
            << "dialog " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height()
            << " over " << over.x() << "," << over.y() << " " << over.width() << "x" << over.height();
    }
}

} // namespace
