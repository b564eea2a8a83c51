// Position figures of a sheet row over the simulated market: they follow the price, not only the
// position.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "util/text_format.h"
#include "util/text_record.h"
#include "marketdata/column_provider.h"
#include "sheets/column_providers.h"
#include "sheets/grid/grid_model.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "sim_grid_market.h"
#include "sim_market_options.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"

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

// A position whose price is missing (an index has a last price but no bid; the feed does not
// know the symbol) shows no figure that stands on the price, alone or in a formula, as a row
// without a position shows none, and the totals leave it out; its cost still shows. The rows are
// those of a trader's sheet: INDEX:SPX long 10 from 1200 valued at the bid with a stop at 1100,
// NYSE:ZZZQ long 100 from 50 with a stop at 45, and a closed position (long 100 from 10, out at
// 12, stop 9) whose figures stand on its exit price.
TEST_F(RowPricesOverSimulatedMarket, PositionsWithoutAPriceShowNoFiguresAndStayOutOfTotals)
{
    CGridModel grid(1, 0, 1, 0);
    grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
    grid.m_columnTotal = [&grid](int r, int c, double* total, bool* percent) {
        return ComputeColumnTotal(grid, r, c, total, percent);
    };
    const int last = grid.InsertFormulaColumn(-1, "Last", "Last");
    const char* const figures[] = {"posPL", "posPLToday", "posReturn", "posValue", "posRiskDollar",
                                   "posRiskPts", "posRiskPct", "posPL * 2", "posValue + 1",
                                   "posPL > 0", "-posRiskPts"};
    std::vector<int> columns;
    for (const char* f : figures)
        columns.push_back(grid.InsertFormulaColumn(-1, f, f));
    const int cost = grid.InsertFormulaColumn(-1, "posCost", "posCost");
    struct Held { const char* symbol; int shares; double basis, exit, stop; };
    const Held held[] = {{"INDEX:SPX", 10, 1200.0, 0.0, 1100.0},
                         {"NYSE:ZZZQ", 100, 50.0, 0.0, 45.0},
                         {"CLOSED", 100, 10.0, 12.0, 9.0}};
    std::vector<int> rows;
    for (const Held& h : held) {
        const int r = grid.InsertRow(h.symbol);
        CGridRow& row = *grid.GetRowRecord(r);
        row.m_shares = h.shares, row.m_basis = h.basis, row.m_exitPrice = h.exit, row.m_stop = h.stop;
        row.m_position = 1;   // "Use Bid/Ask"
        row.m_entryDate = OleDateNow() - 10;
        rows.push_back(r);
    }
    const int spx = rows[0], zzzq = rows[1], closed = rows[2];
    grid.GetRowRecord(closed)->m_entryDate = OleDateNow();   // its P/L today is its P/L
    const int total = grid.InsertRow(std::string(), -1, false, kRowSubTotal);
    const GridRange all{1, 1, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
    std::int64_t now = 1000;
    // The market trades a little; the rows' cells and prices attach and read what came.
    const auto settle = [&] {
        for (int pass = 0; pass < 3; ++pass) {
            market.Settle();
            market.client.Step(2000);
            grid.RefreshPass(now += 1000, all);
        }
    };
    settle();
    auto text = [&](int r, int c) { return grid.GetCellLook(r, c).text; };
    ASSERT_FALSE(text(spx, last).empty()) << "the index has a last price";
    for (size_t k = 0; k < columns.size(); ++k) {
        EXPECT_EQ(text(spx, columns[k]), "") << figures[k] << " of the index at its missing bid";
        EXPECT_EQ(text(zzzq, columns[k]), "") << figures[k] << " of a symbol the feed does not know";
        EXPECT_NE(text(closed, columns[k]), "") << figures[k] << " at the exit price";
    }
    EXPECT_EQ(text(spx, cost), "12,000.00");
    EXPECT_EQ(text(zzzq, cost), "5,000.00");
    EXPECT_EQ(text(total, columns[0]), "200.00") << "the closed position's P/L alone";
    EXPECT_EQ(text(total, columns[3]), "1,200.00") << "its value alone";
    EXPECT_EQ(text(total, columns[5]), "3.00") << "its risk in points alone";

    // The figures' totals are those of a sheet where the two rows hold no position.
    std::vector<std::string> totals;
    for (int c : columns)
        totals.push_back(text(total, c));
    for (int r : {spx, zzzq}) {
        grid.GetRowRecord(r)->m_shares = 0;
        NotifyRowSubscriptions(*grid.GetRowRecord(r));
    }
    settle();
    for (size_t k = 0; k < columns.size(); ++k)
        EXPECT_EQ(text(total, columns[k]), totals[k]) << figures[k];

    // Valued at its last price, the index has its figures again: the bid alone was missing.
    CGridRow& index = *grid.GetRowRecord(spx);
    index.m_shares = 10;
    index.m_position = 0;
    NotifyRowSubscriptions(index);
    settle();
    const double lastPrice = RecordAtof(RemoveCommas(text(spx, last)));
    EXPECT_NEAR(RecordAtof(RemoveCommas(text(spx, columns[0]))), (lastPrice - 1200.0) * 10.0, 0.01);
}

// A held position over a trading market: the cells whose figures stay (shares, basis, a reference
// to a typed constant) are not drawn in the change colour pass after pass; the figures that move
// with the price (P/L, a reference to the last price) are, when they move, and only then.
TEST_F(RowPricesOverSimulatedMarket, OnlyCellsWhoseFigureMovedShowTheChangeColour)
{
    CGridModel grid(1, 0, 1, 0);
    grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
    const int last = grid.InsertFormulaColumn(-1, "Last", "Last");
    const int note = grid.InsertUserColumn(-1, "Note");
    const struct { const char* title; const char* formula; int format; bool moves; } figures[] = {
        {"# Shares", "posShares", 7, false}, {"Basis", "posBasis", 7, false},
        {"Entry Date", "posEntryDate", 7, false}, {"Note copy", "ColNamed(\"Note\")", 1, false},
        {"P/L", "posPL", 7, true}, {"Last copy", "ColNamed(\"Last\")", 1, true}};
    std::vector<int> columns;
    for (const auto& f : figures)
        columns.push_back(grid.InsertFormulaColumn(-1, f.title, f.formula, 1, f.format, 2));
    const std::vector<std::string> tickers = market.Tickers(1);
    ASSERT_EQ(tickers.size(), 1u);
    const int r = grid.InsertRow(tickers[0]);
    CGridRow& row = *grid.GetRowRecord(r);
    row.m_shares = 100;
    row.m_basis = 70.0;
    row.m_position = 0;
    row.m_entryDate = OleDateNow() - 10;
    grid.ApplyEditedText(r, note, "0");
    const GridRange all{1, 1, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
    std::int64_t now = 1000;
    auto pass = [&] {
        market.client.Step(2000);
        grid.RefreshPass(now += 1000, all);
    };
    auto flashed = [&](int c) { return grid.GetCellLook(r, c).bg == grid.m_settings.changeBG; };
    market.Settle();
    grid.RefreshPass(now, all);
    market.Settle();
    NotifyRowSubscriptions(row);
    // The first figures flash once and fade after the highlight time.
    const int fade = grid.m_settings.hiliteTime / 1000 + 2;
    for (int step = 0; step < fade; ++step)
        pass();
    std::vector<int> flashes(columns.size(), 0), moves(columns.size(), 0);
    std::vector<std::string> before;
    for (int c : columns)
        before.push_back(grid.GetCellLook(r, c).text);
    for (int step = 0; step < 30; ++step) {
        pass();
        for (size_t k = 0; k < columns.size(); ++k) {
            const std::string now = grid.GetCellLook(r, columns[k]).text;
            moves[k] += now != before[k];
            before[k] = now;
            flashes[k] += flashed(columns[k]);
            if (!figures[k].moves) {
                EXPECT_FALSE(flashed(columns[k])) << figures[k].title << " at step " << step;
            }
        }
    }
    ASSERT_FALSE(grid.GetCellLook(r, last).text.empty());
    for (size_t k = 0; k < columns.size(); ++k) {
        EXPECT_NE(before[k], "") << figures[k].title;
        if (figures[k].moves) {
            EXPECT_GT(moves[k], 0) << figures[k].title;
            EXPECT_GT(flashes[k], 0) << figures[k].title;
        }
    }
}

// Every figure of a held position as the sheet shows it in the default format, with the row's
// instrument known to the feed (its prices written in its own form elsewhere): counts grouped
// without decimals, dates as month/day/year, every sum of money, price and computed figure with
// two decimals and thousands separators, the two percentages followed by "%".
TEST(PositionFigureTexts, EveryFigureOfAHeldPositionInTheDefaultFormat)
{
    const dravix::SimOptions options = tq::test::ManualMarket(50);
    DravixClient client(options);
    client.SimLogon("grid");
    CDravixFeed feed(&client);
    TheDataSetManager().SetFeed(&feed);
    SetFormulaMarketData(&TheFormulaMarketData());
    std::unique_ptr<CColumnProvider> provider(CreatePositionColumnProvider());
    RegisterProviderFields(provider.get());
    TheFormulaMarketData().RegisterServerDataProvider(provider.get(), provider.get());
    {
        const tq::sim::Universe universe(options.seed, options.stockCount, 0);
        std::string ticker;
        for (const auto& inst : universe.Instruments())
            if (inst.kind == tq::sim::InstrumentKind::Stock && ticker.empty())
                ticker = inst.ticker;
        CGridModel grid(1, 0, 1, 0);
        grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
        const int last = grid.InsertFormulaColumn(-1, "Last", "Last");
        const struct { const char* key; const char* text; } figures[] = {
            {"posShares", "1,000"},         {"posBasis", "1,234.50"},
            {"posEntryDate", nullptr},      {"posExitPrice", "1,300.25"},
            {"posExitDate", "01/01/2000"},  {"posPL", "65,740.00"},
            {"posPLToday", "65,740.00"},    {"posReturn", "5.33%"},
            {"posCommision", "10.00"},      {"posMultiplier", "1"},
            {"posValue", "1,300,250.00"},   {"posCost", "1,234,510.00"},
            {"posStop", "1,200.00"},        {"posRiskDollar", "100,260.00"},
            {"posRiskPts", "100.25"},       {"posRiskPct", "7.71%"},
            {"targBuyOver", "1,250.50"},    {"targBuyUnder", "1,100.75"},
            {"targSellOver", "1,400.00"},   {"targSellUnder", "1,150.25"}};
        std::vector<int> columns;
        for (const auto& f : figures)
            columns.push_back(grid.InsertFormulaColumn(-1, f.key, f.key));
        const int r = grid.InsertRow(ticker);
        CGridRow& row = *grid.GetRowRecord(r);
        row.m_shares = 1000, row.m_multiplier = 1, row.m_basis = 1234.5, row.m_commission = 10;
        row.m_exitPrice = 1300.25, row.m_exitDate = 36526.5, row.m_stop = 1200;
        row.m_buyOver = 1250.5, row.m_buyUnder = 1100.75, row.m_sellOver = 1400, row.m_sellUnder = 1150.25;
        row.m_entryDate = OleDateNow();   // its P/L today is its P/L
        const GridRange all{1, 1, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
        std::int64_t now = 1000;
        for (int pass = 0; pass < 3; ++pass) {
            while (TheDataSetManager().ProcessPendingRequests()) {
            }
            client.Pump();
            client.Step(2000);
            grid.RefreshPass(now += 1000, all);
        }
        NotifyRowSubscriptions(row);
        grid.RefreshPass(now += 1000, all);
        ASSERT_NE(TheDataSetManager().QuotePriceType(ticker), 0) << "the feed knows the instrument";
        ASSERT_FALSE(grid.GetCellLook(r, last).text.empty());
        for (size_t k = 0; k < columns.size(); ++k) {
            const std::string text = grid.GetCellLook(r, columns[k]).text;
            if (figures[k].text)
                EXPECT_EQ(text, figures[k].text) << figures[k].key;
            else
                EXPECT_EQ(text.size(), 10u) << figures[k].key << " " << text;
        }
    }
    TheFormulaMarketData().RegisterServerDataProvider(provider.get(), nullptr);
    SetFormulaMarketData(nullptr);
    TheDataSetManager().SetFeed(nullptr);
}

// An alert on a position figure fires when the figure's truth turns, each way, and not while the
// market moves under a position that stays.
TEST_F(RowPricesOverSimulatedMarket, AlertsOnAFigureFireOnItsTurnsOnly)
{
    std::vector<std::string> fired;
    GridServices services;
    services.broadcastAlert = [&](const std::string&, const std::string& title, GridColor, GridColor) {
        fired.push_back(title);
    };
    SetGridServices(services);
    {
        CGridModel grid(1, 0, 1, 0);
        grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
        grid.InsertFormulaColumn(-1, "Last", "Last");
        const int big = grid.InsertFormulaColumn(-1, "Big", "posShares > 50");
        CGridColumn& col = *grid.GetColumnRecord(big);
        col.m_customAlerts = 1;
        col.m_notifyTrue = col.m_notifyFalse = 1;
        col.m_autoReset = 1;
        const int r = grid.InsertRow(market.Tickers(1)[0]);
        CGridRow& row = *grid.GetRowRecord(r);
        row.m_shares = 100;
        row.m_position = 0;
        const GridRange all{1, 1, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
        std::int64_t now = 1000;
        const auto passes = [&](int n) {
            for (int step = 0; step < n; ++step) {
                market.Settle();
                market.client.Step(2000);
                grid.RefreshPass(now += 1000, all);
            }
        };
        passes(10);
        EXPECT_EQ(fired, std::vector<std::string>{"Big"}) << "true once, however the market moved";
        const auto hold = [&](int shares) {
            row.m_shares = shares;
            NotifyRowSubscriptions(row);
            passes(5);
        };
        hold(10);
        EXPECT_EQ(fired.size(), 2u) << "false once";
        hold(20);
        EXPECT_EQ(fired.size(), 2u) << "still false";
        hold(200);
        EXPECT_EQ(fired.size(), 3u) << "true again";
    }
    SetGridServices({});
}

// A row that reads no price yet has every one of its provider cells read again each pass, not
// only its cell references: a figure of the row that changed without a word from whoever changed
// it (a position field, a hot-list rank) shows at the next pass, and a figure that kept its value
// does not flash.
TEST_F(RowPricesOverSimulatedMarket, UnpricedRowsReadEveryProviderCellEachPass)
{
    std::unique_ptr<CColumnProvider> hotList(CreateHotListColumnProvider());
    RegisterProviderFields(hotList.get());
    market.binder.RegisterServerDataProvider(hotList.get(), hotList.get());
    const struct {
        const char* formula;
        std::function<void(CGridRow&)> change;
        const char* shown;
    } cases[] = {
        {"posShares", [](CGridRow& row) { row.m_shares = 300; }, "300.00"},
        {"posStop", [](CGridRow& row) { row.m_stop = 12.5; }, "12.50"},
        {"posMultiplier", [](CGridRow& row) { row.m_multiplier = 7; }, "7.00"},
        {"hlIndex", [](CGridRow& row) { row.m_hotListRank = 4; }, "5.00"},
        {"hlBasis", [](CGridRow& row) { row.m_hotListBasis = "2500"; }, "2,500.00"},
    };
    {
        CGridModel grid(1, 0, 1, 0);
        grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
        std::vector<int> columns;
        for (const auto& c : cases)
            columns.push_back(grid.InsertFormulaColumn(-1, c.formula, c.formula, 1, 1, 2));
        const std::vector<std::string> tickers = market.Tickers(1);
        ASSERT_EQ(tickers.size(), 1u);
        const int r = grid.InsertRow(tickers[0]);
        CGridRow& row = *grid.GetRowRecord(r);
        const GridRange all{1, 1, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
        std::int64_t now = 1000;
        market.Settle();
        grid.RefreshPass(now, all);
        grid.RefreshPass(now += 1000, all);
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].formula);
            const int c = columns[i];
            ASSERT_NE(grid.GetCell(r, c)->m_formula, nullptr);
            cases[i].change(row);
            grid.RefreshPass(now += 1000, all);
            ASSERT_FALSE(row.m_formulas[0] || row.m_formulas[1] || row.m_formulas[2] || row.m_formulas[3]);
            EXPECT_EQ(grid.GetCellLook(r, c).text, cases[i].shown);
            // Read again with nothing changed: the cell keeps its figure and does not flash anew.
            grid.GetCell(r, c)->m_flashStart = 0;
            grid.RefreshPass(now += 1000, all);
            EXPECT_EQ(grid.GetCell(r, c)->m_flashStart, 0);
            EXPECT_EQ(grid.GetCellLook(r, c).text, cases[i].shown);
        }
    }
    market.binder.RegisterServerDataProvider(hotList.get(), nullptr);
}
