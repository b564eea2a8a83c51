// The snapshot strip of a chart over the simulated market: its default cells show the symbol's
// values, a boolean cell alerts once on its rising edge, and the window draws the strip.

#include <QImage>

#include <gtest/gtest.h>

#include "../sheets/sim_grid_market.h"
#include "app/util/draw_helpers.h"
#include "app/util/text_format.h"
#include "app/util/text_record.h"
#include "chart/chart_doc.h"
#include "chart/snapshot_widget.h"
#include "chart/snapshot_wnd.h"
#include "sim_market_options.h"

namespace {

TEST(SnapshotOverMarket, CellsShowLiveValuesAndABooleanCellAlertsOnce)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(50));
    int alerts = 0;
    std::string alertSymbol;
    GetSnapshotServices().broadcastAlert = [&](const std::string& symbol, const std::string&, uint32_t, uint32_t) {
        ++alerts;
        alertSymbol = symbol;
    };
    GetSnapshotServices().playWave = [](const std::string&) {};
    int64_t now = 1000;
    GetSnapshotServices().ticks = [&] { return now; };
    {
        const std::string ticker = market.Tickers(1).at(0);
        CChartDoc doc;
        doc.OnNewDocument();
        doc.OnLinkChange(ticker.c_str(), "D", 0, 0, 0, 1);
        QWidget chart;
        chart.resize(500, 200);
        auto* strip = new CSnapshotWidget(&doc, &chart);
        chart.show();
        CSnapshotWnd* wnd = strip->Model();
        EXPECT_EQ(wnd->GetSymbol(), doc.GetSymbol());
        wnd->InsertCell(-1);
        CSsCell* priced = wnd->m_cells.back().get();
        priced->SetFormula("Last > 0", "P", "Priced", kSsDontCare, 1, -1);
        for (const auto& cell : wnd->m_cells)
            EXPECT_TRUE(cell->IsFormulaCell()) << cell->m_expression;

        market.Settle();
        market.client.Step(20000);
        EXPECT_TRUE(wnd->OnTimer());
        const double close = RecordAtof(RemoveCommas(wnd->m_cells[3]->Look(false, false).value));
        EXPECT_GT(close, 0.0);
        EXPECT_EQ(wnd->m_cells[3]->Look(false, false).bg, wnd->ChangeBG);   // just changed
        EXPECT_EQ(priced->Look(false, false).value, "True");
        EXPECT_EQ(alerts, 1);
        EXPECT_EQ(alertSymbol, doc.GetSymbol());

        market.client.Step(20000);
        wnd->OnTimer();
        EXPECT_EQ(alerts, 1);   // stays true: no second alert

        // The window shows the strip: grip, labels and values over the empty background.
        strip->ApplyLayout();
        const QImage image = strip->grab().toImage();
        EXPECT_EQ(image.size(), wnd->WindowSize());
        EXPECT_EQ(image.pixelColor(3, 3), ColorFromRef(CSnapshotWnd::kGripColor));
        const QRect label = wnd->m_cells[0]->m_rect;
        EXPECT_EQ(image.pixelColor(label.left() + 1, label.bottom()), ColorFromRef(wnd->LabelBG));
        if (qEnvironmentVariableIsSet("TQ_SNAPSHOT_PNG"))
            image.save(qEnvironmentVariable("TQ_SNAPSHOT_PNG"));
    }
    GetSnapshotServices() = {};
}

} // namespace
