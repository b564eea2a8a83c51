// The Chart menu's "Export Chart..." and "Publish Chart...": greyed unless a chart is the active
// window, so they never export another kind of window under a chart's title.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include "sim_market_options.h"

#include "chart/chart_doc.h"
#include "chart/chart_template.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/main_frame_interface.h"
#include "framework/shell_hooks.h"
#include "framework/symbol_link_hub.h"
#include "host/kestrun_install.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "test_support.h"

namespace {

// The frame as the window kinds see it: its menu bar and document area.
class FrameStandIn final : public QMainWindow, public IMainFrame {
public:
    FrameStandIn()
    {
        for (const char* title : {"&File", "&Chart"})
            menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Placeholder"));
        setCentralWidget(area = new QMdiArea);
    }
    QWidget* FrameWidget() override { return this; }
    QMdiArea* MdiArea() const override { return area; }
    void SetRoutineStatusText(const QString&) override {}
    void ShowNotice(const QString&, QObject*) override {}
    void ShowAlertNotice(const QString&, const QString&) override {}
    void ClearAlertNotice() override {}
    void UpdateAllCommandUI() override {}
    bool IsAutoCyclerPaused() const override { return false; }
    QWidget* GetPositionsWindow() override { return nullptr; }
    QMenu* Menu(const QString& title) const
    {
        for (QAction* a : menuBar()->actions())
            if (a->menu() && a->text().remove(QLatin1Char('&')) == title)
                return a->menu();
        return nullptr;
    }
    QMdiArea* area = nullptr;
};

class ChartPictureCommands : public ::testing::Test {
protected:
    ChartPictureCommands() : client(tq::test::ManualMarket(20)), feed(&client), manager(frame.area)
    {
        client.SimLogon("tester");
        g_pDataFeed = &feed;
        SetSymbolLinkHub(&hub);
        InstallChartWindow();
        hub.SetSymbol("IBM", 0, 0);
        hub.SetInterval("D", 0, 0);
        GetShellRequests().mainFrame = [this] { return static_cast<IMainFrame*>(&frame); };
        frame.resize(900, 700);
        frame.show();
        AttachChartPictureCommands();
    }
    ~ChartPictureCommands() override
    {
        GetShellRequests().mainFrame = nullptr;
        for (CBaseDoc* doc : manager.AllDocuments())
            delete doc;
        SetSymbolLinkHub(nullptr);
        g_pDataFeed = nullptr;
    }
    // "E" or "G" for each item, as the menu shows them when it opens.
    std::string States()
    {
        QMenu* chart = frame.Menu(QStringLiteral("Chart"));
        emit chart->aboutToShow();
        std::string states;
        for (const char* text : {"Export Chart...", "Publish Chart..."})
            for (QAction* a : chart->actions())
                if (a->text() == QLatin1String(text))
                    states += a->isEnabled() ? "E" : "G";
        return states;
    }

    DravixClient client;
    CDravixFeed feed;
    FrameStandIn frame;
    CDocManager manager;
    CSymbolLinkHub hub;
};

TEST_F(ChartPictureCommands, GreyedUnlessAChartIsActive)
{
    EXPECT_EQ(States(), "GG") << "no window";
    CBaseDoc* chart = manager.Template(DocKind::Chart)->OpenDocumentFile(QString());
    ASSERT_NE(chart, nullptr);
    client.Pump();
    QCoreApplication::processEvents();
    frame.area->setActiveSubWindow(chart->Frames().first());
    EXPECT_EQ(States(), "EE") << "a chart active";
    QMdiSubWindow* other = frame.area->addSubWindow(new QWidget);
    other->show();
    frame.area->setActiveSubWindow(other);
    EXPECT_EQ(States(), "GG") << "another window active";
    // The workspace's picture is the frame's own "Export Workspace as Image.."; no second item.
    for (QAction* a : frame.Menu(QStringLiteral("File"))->actions())
        EXPECT_NE(a->text().toStdString(), "Export Workspace...") << "File menu";
}

} // namespace
