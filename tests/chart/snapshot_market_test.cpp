// The snapshot strip of a chart over the simulated market: its default cells show the symbol's
// values, a boolean cell alerts once on its rising edge, and the window draws the strip.

#include <QImage>
#include <vector>

#include <gtest/gtest.h>

#include "../sheets/sim_grid_market.h"
#include "util/draw_helpers.h"
#include "util/text_format.h"
#include "util/text_record.h"
#include "chart/chart_doc.h"
#include "chart/snapshot_widget.h"
#include "chart/snapshot_wnd.h"
#include "sheets/grid/grid_cell.h"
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

// The newest bar of the symbol at the interval, read through the feed as the chart reads it.
std::vector<double> NewestBar(CDataFeed& feed, const std::string& symbol, const std::string& interval)
{
    CFeedTRecordSet* set = feed.CreateTRecordSet((symbol + "," + interval).c_str());
    EXPECT_NE(set, nullptr);
    if (!set)
        return {};
    set->Init(20, 0);
    std::vector<double> out;
    set->EnterRead();
    long first = -1, last = -1;
    set->GetRecRange(&first, &last);
    for (const char* field : {"Open", "High", "Low", "Close"}) {
        double v = 0;
        set->GetRecDouble(last, set->GetFieldIx(field), &v);
        out.push_back(v);
    }
    set->LeaveRead();
    feed.DeleteTRecordSet(set);
    return out;
}

// The strip's Open, High, Low and Close cells show the day's quote (DailyOpen, DailyHigh,
// DailyLow, Last) over a chart of any interval, and still do after the chart changes interval: a
// Wednesday's minute, quarter-hour and week bars are not the day. The stored formulas stay as they
// are.
TEST(SnapshotOverMarket, DefaultCellsShowTheDaysQuoteAtEveryInterval)
{
    const struct { const char* opened; const char* switchedTo; } cases[] = {
        {"1", nullptr}, {"15", nullptr}, {"W", nullptr}, {"D", "1"}, {"W", "15"},
    };
    dravix::SimOptions options = tq::test::ManualMarket(20);
    options.startDay = 4;
    tq::test::SimGridMarket market(options);
    const std::string ticker = market.Tickers(1).at(0);
    market.client.Step(2000);
    for (const auto& c : cases) {
        const std::string shown = c.switchedTo ? c.switchedTo : c.opened;
        SCOPED_TRACE(std::string(c.opened) + (c.switchedTo ? std::string(" then ") + shown : ""));
        CChartDoc doc;
        doc.OnNewDocument();
        doc.OnLinkChange(ticker.c_str(), c.opened, 0, 0, 0, 1);
        QWidget chart;
        auto* strip = new CSnapshotWidget(&doc, &chart);
        CSnapshotWnd* wnd = strip->Model();
        market.Settle();
        if (c.switchedTo) {
            doc.OnLinkChange(ticker.c_str(), c.switchedTo, 0, 0, 0, 1);
            market.Settle();
        }
        const std::vector<double> bar = NewestBar(market.feed, doc.GetSymbol(), shown);
        const std::vector<double> day = NewestBar(market.feed, doc.GetSymbol(), "D");
        if (bar.size() != 4 || day.size() != 4) {
            ADD_FAILURE() << "no bars";
            continue;
        }
        EXPECT_NE(bar[0], day[0]) << "the chart's newest bar opens where the day does";
        const char* const formulas[] = {"DailyOpen", "DailyHigh", "DailyLow", "Last"};
        for (size_t i = 0; i < 4; ++i) {
            const CSsCell& cell = *wnd->m_cells[i];
            EXPECT_EQ(cell.m_expression, formulas[i]);
            const std::string text = cell.Look(false, false).value;
            EXPECT_NEAR(RecordAtof(RemoveCommas(text)), day[i], 0.005)
                << "cell " << cell.ShortDesc << " shows " << text;
        }
    }
}

// A cell of a text field (the symbol's title) shows its text whatever number format its cell
// holds: the format is for numbers, as the Close cell beside it shows.
TEST(SnapshotOverMarket, NumberFormatsLeaveTextCellsAsTheyAre)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(20));
    const std::string ticker = market.Tickers(1).at(0);
    CChartDoc doc;
    doc.OnNewDocument();
    doc.OnLinkChange(ticker.c_str(), "D", 0, 0, 0, 1);
    QWidget chart;
    auto* strip = new CSnapshotWidget(&doc, &chart);
    CSnapshotWnd* wnd = strip->Model();
    wnd->InsertCell(-1);
    CSsCell* title = wnd->m_cells.back().get();
    title->SetFormula("Title", "T", "Title", kSsString, 0, 32);
    market.Settle();
    market.client.Step(20000);
    wnd->OnTimer();
    const std::string text = title->Look(false, false).value;
    ASSERT_FALSE(text.empty());
    CSsCell* close = wnd->m_cells[3].get();
    for (int format : {1, 2, 3, 4, 5, 6, 8}) {
        title->SetFormula("Title", "T", "Title", format, 0, 32);
        market.Settle();
        wnd->OnTimer();
        EXPECT_EQ(title->Look(false, false).value, text) << "format " << format;
        close->ColFormat = format;
        ASSERT_NE(close->Parser(), nullptr);
        EXPECT_EQ(close->Look(false, false).value, FormatGridNumber(close->Parser()->GetValue(), format, close->Decimals))
            << "format " << format;
    }
}

} // namespace
