// An option sheet over the simulated market: the underlying's chain arrives with calls and puts
// in their own grids, and Greek columns show the model's values.
#include <gtest/gtest.h>

#include <QTest>

#include "util/text_format.h"
#include "util/text_record.h"
#include "marketdata/data_set_manager.h"
#include "sheets/option_chain.h"
#include "sheets/option_doc.h"
#include "sim_grid_market.h"
#include "sim_market_options.h"
#include "test_support.h"

TEST(OptionSheetOverSimulatedMarket, ChainArrivesSplitAndShowsDeltas)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(300));
    TheDataSetManager().SetFeed(&market.feed);
    market.client.Step(20000);
    const std::string underlying = market.Tickers(1)[0];
    {
        COptionDoc doc;
        doc.InsertServerList(SheetListKind::OptionChain, OptionChainTextForLink(underlying), 4);
        ASSERT_TRUE(tq::test::waitFor([&] {
            market.Settle();
            return !doc.IsWaitingForList();
        }, std::chrono::seconds(60)));
        int delta[2] = {-1, -1};
        for (int g = 0; g < 2; ++g) {
            CGridCtrl& grid = *doc.Grids()[g];
            ASSERT_GT(grid.GetRowCount(), 2) << g;
            for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r) {
                if (!grid.GetRowSymbol(r).empty()) {
                    EXPECT_EQ(IsPutOptionSymbol(grid.GetRowSymbol(r)), g == 1) << grid.GetRowSymbol(r);
                }
            }
            delta[g] = grid.InsertFormulaColumn(-1, "Delta", "GDelta", 1, 1, 4);
        }
        std::int64_t now = 1000;
        int called = 0, put = 0;
        for (int i = 0; i < 20 && (called == 0 || put == 0); ++i) {
            market.Settle();
            market.client.Step(5000);
            market.Settle();
            for (int g = 0; g < 2; ++g) {
                CGridCtrl& grid = *doc.Grids()[g];
                grid.RefreshPass(now += 1000, GridRange{1, 1, grid.GetRowCount() - 1, grid.GetColumnCount() - 1});
                for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r) {
                    const std::string text = grid.GetCellLook(r, delta[g]).text;
                    if (grid.GetRowSymbol(r).empty() || text.empty())
                        continue;
                    const double d = RecordAtof(text);
                    if (g == 0) {
                        EXPECT_GE(d, 0.0) << text;
                        EXPECT_LE(d, 1.0) << text;
                        called += d > 0.0;
                    } else {
                        EXPECT_LE(d, 0.0) << text;
                        EXPECT_GE(d, -1.0) << text;
                        put += d < 0.0;
                    }
                }
            }
        }
        EXPECT_GT(called, 0);
        EXPECT_GT(put, 0);
    }
    TheDataSetManager().SetFeed(nullptr);
}

// The program drains the data-set manager's queue only while it reports pending work; the
// underlying's price a Greek subscribes to from inside a market update must count as such.
TEST(OptionSheetOverSimulatedMarket, GreeksOfALiveMarketReachTheCells)
{
    tq::test::SimGridMarket market(tq::test::ThreadedMarket(300, 2000));
    TheDataSetManager().SetFeed(&market.feed);
    auto idle = [&] {
        while (market.manager.GetPendingCount() > 0 && market.manager.ProcessPendingRequests()) {
        }
    };
    {
        COptionDoc doc;
        doc.InsertServerList(SheetListKind::OptionChain, OptionChainTextForLink(market.Tickers(1)[0]), 4);
        ASSERT_TRUE(tq::test::waitFor([&] {
            idle();
            return !doc.IsWaitingForList();
        }));
        CGridCtrl& grid = *doc.CallsGrid();
        const int delta = grid.InsertFormulaColumn(-1, "Delta", "GDelta", 1, 1, 4);
        std::int64_t now = 1000;
        const GridRange all{1, 1, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
        EXPECT_TRUE(tq::test::waitFor([&] {
            idle();
            grid.RefreshPass(now += 1000, all);
            for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r)
                if (RecordAtof(grid.GetCellLook(r, delta).text) > 0.0)
                    return true;
            return false;
        }));
    }
    TheDataSetManager().SetFeed(nullptr);
}
