// Position figures of a sheet row over the simulated market: they follow the price, not only the
// position.
#include <gtest/gtest.h>

#include <memory>

#include "util/text_format.h"
#include "util/text_record.h"
#include "marketdata/column_provider.h"
#include "sheets/column_providers.h"
#include "sheets/grid/grid_model.h"
#include "sim_grid_market.h"
#include "sim_market_options.h"

namespace {

// The simulated market with the Position/Target provider's fields registered for the grid's
// formulas, for the test's life.
class RowPricesOverSimulatedMarket : public ::testing::Test {
protected:
    RowPricesOverSimulatedMarket() : provider(CreatePositionColumnProvider())
    {
        RegisterProviderFields(provider.get());
        market.binder.RegisterServerDataProvider(provider.get(), provider.get());
    }
    ~RowPricesOverSimulatedMarket() override
    {
        market.binder.RegisterServerDataProvider(provider.get(), nullptr);
    }

    tq::test::SimGridMarket market{tq::test::ManualMarket(50)};
    std::unique_ptr<CColumnProvider> provider;
};

} // namespace

TEST_F(RowPricesOverSimulatedMarket, ProfitCellFollowsThePriceTicks)
{
    {
        CGridModel grid(1, 0, 1, 0);
        grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
        const int last = grid.InsertFormulaColumn(-1, "Last", "Last", 1, 1, 2);
        const int pl = grid.InsertFormulaColumn(-1, "P/L", "posPL");
        const std::vector<std::string> tickers = market.Tickers(1);
        ASSERT_EQ(tickers.size(), 1u);
        const int r = grid.InsertRow(tickers[0]);
        CGridRow& row = *grid.GetRowRecord(r);
        row.m_shares = 100;
        row.m_basis = 10.0;
        row.m_position = 0;   // valued at the last price
        const GridRange all{1, 1, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
        std::int64_t now = 1000;
        auto number = [&](int c) { return RecordAtof(RemoveCommas(grid.GetCellLook(r, c).text)); };
        auto expected = [&] { return (number(last) - 10.0) * 100.0; };

        market.Settle();   // the cells attach; the row's price expression is made on first read
        grid.RefreshPass(now, all);
        market.Settle();
        int moves = 0;
        double previous = number(pl);
        for (int step = 0; step < 40 && moves < 3; ++step) {
            market.client.Step(2000);
            grid.RefreshPass(now += 1000, all);
            ASSERT_GT(number(last), 0.0);
            ASSERT_NEAR(number(pl), expected(), 0.01) << "step " << step;
            if (number(pl) != previous) {
                ++moves;
                previous = number(pl);
            }
        }
        EXPECT_EQ(moves, 3);   // the position never changed; every move came from a tick
    }
}

TEST_F(RowPricesOverSimulatedMarket, UnpricedRowsStayStillAndCellReferencesFollow)
{
    {
        CGridModel grid(1, 0, 1, 0);
        grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
        const int last = grid.InsertFormulaColumn(-1, "Last", "Last", 1, 1, 2);
        const int shares = grid.InsertFormulaColumn(-1, "# Shares", "posShares");
        const int pl = grid.InsertFormulaColumn(-1, "P/L", "posPL");
        const int ref = grid.InsertFormulaColumn(-1, "Copy", "Col(\"B\")", 1, 1, 2);
        const std::vector<std::string> tickers = market.Tickers(2);
        ASSERT_EQ(tickers.size(), 2u);
        const int still = grid.InsertRow(tickers[0]);   // no shares: nothing priced
        const GridRange all{1, 1, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
        std::int64_t now = 1000;
        auto text = [&](int r, int c) { return grid.GetCellLook(r, c).text; };

        market.Settle();
        grid.RefreshPass(now, all);
        market.Settle();
        grid.RefreshPass(now += 1000, all);
        grid.GetCell(still, shares)->m_flashStart = 0;
        grid.GetCell(still, pl)->m_flashStart = 0;
        int followed = 0;
        for (int step = 0; step < 10; ++step) {
            market.client.Step(2000);
            grid.RefreshPass(now += 1000, all);
            EXPECT_EQ(grid.GetCell(still, shares)->m_flashStart, 0) << step;
            EXPECT_EQ(grid.GetCell(still, pl)->m_flashStart, 0) << step;
            EXPECT_EQ(text(still, pl), "");
            ASSERT_FALSE(text(still, last).empty());
            followed += text(still, ref) == text(still, last);
        }
        EXPECT_GE(followed, 9);   // a pass may see the reference one tick behind
    }
}

TEST_F(RowPricesOverSimulatedMarket, ATypedUserCellReachesTheCellsThatReadIt)
{
    CGridModel grid(1, 0, 1, 0);
    grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
    grid.InsertFormulaColumn(-1, "Last", "Last", 1, 1, 2);
    const int pl = grid.InsertFormulaColumn(-1, "P/L", "posPL");
    const int note = grid.InsertUserColumn(-1, "Note");   // D
    const int ref = grid.InsertFormulaColumn(-1, "Copy", "Col(\"D\")", 1, 1, 2);
    ASSERT_EQ(note, 3);
    const std::vector<std::string> tickers = market.Tickers(1);
    const int r = grid.InsertRow(tickers[0]);
    grid.GetRowRecord(r)->m_shares = 100;
    const GridRange all{1, 1, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
    std::int64_t now = 1000;
    market.Settle();
    grid.RefreshPass(now, all);
    market.Settle();
    grid.RefreshPass(now += 1000, all);
    ASSERT_FALSE(grid.GetCellLook(r, pl).text.empty());   // the row's prices are read
    // The market stands still: only the typed text can tell the reference to change.
    grid.ApplyEditedText(r, note, "42");
    market.Settle();
    grid.RefreshPass(now += 1000, all);
    EXPECT_EQ(grid.GetCellLook(r, ref).text, "42.00");
}
