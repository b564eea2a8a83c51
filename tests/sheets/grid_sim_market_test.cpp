#include "util/text_format.h"
#include "util/text_record.h"
// A grid of symbols and formula columns over the simulated market, as a sheet shows it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "sheets/grid/grid_model.h"
#include "sim_grid_market.h"
#include "sim_market_options.h"
#include "test_support.h"
#include "marketdata/formula_market_data.h"

namespace {

// A manual simulated market whose history files come from a test data folder, wired as the
// program wires its sheets (the application's data-set manager and formula binder), for the
// test's life.
struct FileMarket {
    explicit FileMarket(const char* folder) : client(Options(folder)), feed(&client)
    {
        client.SimLogon("grid");
        TheDataSetManager().SetFeed(&feed);
        SetFormulaMarketData(&TheFormulaMarketData());
    }
    ~FileMarket()
    {
        SetFormulaMarketData(nullptr);
        TheDataSetManager().SetFeed(nullptr);
    }
    static dravix::SimOptions Options(const char* folder)
    {
        dravix::SimOptions options = tq::test::ManualMarket(300);
        options.dataFolder = tq::test::dataPath(folder).toStdString();
        return options;
    }
    DravixClient client;
    CDravixFeed feed;
};

} // namespace

TEST(GridOverSimulatedMarket, CellsFollowTheMarketAndAlertsFireOncePerSymbol)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(300));
    std::map<std::string, int> alerts;
    GridServices s;
    s.broadcastAlert = [&](const std::string& symbol, const std::string&, GridColor, GridColor) { ++alerts[symbol]; };
    SetGridServices(s);
    {
        CGridModel grid(1, 0, 1, 0);
        grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
        const int last = grid.InsertFormulaColumn(-1, "Last", "Last", 1, 1, 2);
        grid.InsertFormulaColumn(-1, "Spread", "Ask - Bid", 1, 1, 2);
        grid.InsertFormulaColumn(-1, "Priced", "Last > 0");
        const std::vector<std::string> tickers = market.Tickers(40);
        ASSERT_EQ(tickers.size(), 40u);
        for (const std::string& t : tickers)
            grid.InsertRow(t);
        market.Settle();
        market.client.Step(20000);
        const GridRange all{1, 1, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
        std::int64_t now = 1000;
        grid.RefreshPass(now, all);
        int priced = 0;
        for (int r = 1; r < grid.GetRowCount(); ++r)
            priced += RecordAtof(RemoveCommas(grid.GetCellLook(r, last).text)) > 0.0;
        EXPECT_GT(priced, 20);
        EXPECT_EQ(int(alerts.size()), priced);   // one rising edge for each priced symbol

        for (int r = 1; r < grid.GetRowCount(); ++r)
            grid.GetCell(r, last)->m_flashStart = 0;
        market.client.Step(20000);
        grid.RefreshPass(now += 1000, all);
        int flashing = 0;
        for (int r = 1; r < grid.GetRowCount(); ++r)
            flashing += grid.GetCell(r, last)->m_flashStart != 0;
        EXPECT_GT(flashing, 0);
        for (const auto& [symbol, count] : alerts)
            EXPECT_EQ(count, 1) << symbol;   // a formula that stays true never fires again
        grid.RefreshPass(now += 3001, all);
        for (int r = 1; r < grid.GetRowCount(); ++r)
            EXPECT_EQ(grid.GetCell(r, last)->m_flashStart, 0);
    }
    SetGridServices({});
}

// A condition the formula engine cannot read ("Last > 10 < 20" compared the truth of the first
// comparison with nothing and held on every row) is refused: its cells hold no formula, and no
// alert fires on it.
TEST(GridOverSimulatedMarket, AConditionThatDoesNotReadBindsNoFormulaAndFiresNoAlert)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(300));
    std::map<std::string, int> alerts;
    GridServices s;
    s.broadcastAlert = [&](const std::string& symbol, const std::string&, GridColor, GridColor) { ++alerts[symbol]; };
    SetGridServices(s);
    {
        CGridModel grid(1, 0, 1, 0);
        grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
        const int band = grid.InsertFormulaColumn(-1, "Band", "Last > 10 < 20");
        const int last = grid.InsertFormulaColumn(-1, "Last", "Last", 1, 1, 2);
        const std::vector<std::string> tickers = market.Tickers(10);
        for (const std::string& t : tickers)
            grid.InsertRow(t);
        market.Settle();
        market.client.Step(20000);
        grid.RefreshPass(1000, GridRange{1, 1, grid.GetRowCount() - 1, grid.GetColumnCount() - 1});
        int priced = 0;
        for (int r = 1; r < grid.GetRowCount(); ++r) {
            priced += !grid.GetCellLook(r, last).text.empty();
            EXPECT_FALSE(grid.GetCell(r, band)->m_formula) << tickers[size_t(r - 1)];
        }
        EXPECT_GT(priced, 5);
        EXPECT_TRUE(alerts.empty());
    }
    SetGridServices({});
}

TEST(GridOverSimulatedMarket, TextColumnsGrowToShowSymbolsAndTitlesWhole)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(300));
    const std::vector<std::string> tickers = market.Tickers(3);
    struct Case {
        int width;      // the text columns' width before the values arrive
        bool grows;
    };
    for (const Case& k : {Case{20, true}, Case{500, false}, Case{0, false}}) {
        CGridModel grid(1, 0, 1, 0);
        const int symbol = grid.InsertFormulaColumn(-1, "Symbol", "Symbol", 0, 0);   // as a sheet's
        grid.GetCell(0, symbol)->m_exStates = kExSymbolCell;
        const int title = grid.InsertFormulaColumn(-1, "Title", "Title", 0, 0);
        const int last = grid.InsertFormulaColumn(-1, "Last", "Last", 1, 1, 2);
        const int ask = grid.InsertFormulaColumn(-1, "Ask", "Ask");   // as the feed writes it
        for (const std::string& t : tickers)
            grid.InsertRow(t);
        for (int c : {symbol, title, last, ask})
            grid.SetColumnWidth(c, k.width);
        market.Settle();
        market.client.Step(20000);
        grid.RefreshPass(1000, GridRange{1, 0, grid.GetRowCount() - 1, grid.GetColumnCount() - 1});
        for (int c : {symbol, title}) {
            int widest = 0;
            for (int r = 1; r < grid.GetRowCount(); ++r) {
                const std::string text = grid.GetCellLook(r, c).text;
                if (c == symbol)
                    EXPECT_NE(text.find(':'), std::string::npos) << "qualified: " << text;
                else
                    EXPECT_FALSE(text.empty());
                widest = std::max(widest, grid.MeasureText(text, false).first);
            }
            if (k.grows)
                EXPECT_GE(grid.GetColumnWidth(c), widest) << "column " << c;
            else
                EXPECT_EQ(grid.GetColumnWidth(c), k.width) << "a wider or hidden column is left as it is";
        }
        for (int c : {last, ask})
            EXPECT_EQ(grid.GetColumnWidth(c), k.width) << "numbers are not measured, column " << c;
    }
}

TEST(GridOverSimulatedMarket, SymbolsTheFeedDoesNotKnowAreMarkedUntilTheRowHasData)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(300));
    CGridModel grid(1, 0, 1, 0);
    const int symbol = grid.InsertFormulaColumn(-1, "Symbol", "Symbol", 0, 0);   // as a sheet's
    grid.GetCell(0, symbol)->m_exStates = kExSymbolCell;
    const int last = grid.InsertFormulaColumn(-1, "Last", "Last", 1, 1, 2);
    struct Case {
        const char* typed;
        bool known;
    };
    const Case cases[] = {{"IBM", true}, {"ZZZQQ", false}, {"%&!", false}};
    for (const Case& k : cases)
        grid.InsertRow(k.typed);
    market.Settle();
    market.client.Step(2000);
    const GridRange all{1, 0, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
    std::int64_t now = 1000;
    grid.RefreshPass(now, all);
    for (int r = 1; r < grid.GetRowCount(); ++r) {
        const Case& k = cases[r - 1];
        const GridCellLook look = grid.GetCellLook(r, symbol);
        EXPECT_EQ(look.notFound, !k.known) << k.typed;
        EXPECT_EQ(look.tip.find(k.typed) != std::string::npos, !k.known) << look.tip;
        EXPECT_EQ(grid.GetCellLook(r, last).text.empty(), !k.known) << k.typed;
        if (!k.known)
            EXPECT_EQ(look.text, k.typed) << "the symbol as typed, never a price";
        else
            EXPECT_NE(look.text.find("IBM"), std::string::npos);
    }
    // Typed again as a symbol the feed knows, the row gets data and loses the mark.
    const std::string ticker = market.Tickers(1).front();
    grid.SetRowSymbol(2, ticker);
    market.Settle();
    market.client.Step(2000);
    grid.RefreshPass(now += 1000, all);
    const GridCellLook fixed = grid.GetCellLook(2, symbol);
    EXPECT_FALSE(fixed.notFound);
    EXPECT_TRUE(fixed.tip.empty());
    EXPECT_FALSE(grid.GetCellLook(2, last).text.empty());
    EXPECT_TRUE(grid.GetCellLook(3, symbol).notFound) << "the other unknown row keeps its mark";
}

TEST(GridOverSimulatedMarket, FormulaCellsShowTheFeedsOwnTextOfEachField)
{
    // A column of the field's own text shows what the library writes for the field, numbers
    // and texts alike, after the values moved on as well.
    tq::test::SimGridMarket market(tq::test::ManualMarket(300));
    CGridModel grid(1, 0, 1, 0);
    struct Field { const char* name; short index; };
    const Field fields[] = {{"Last", 3}, {"Bid", 6}, {"TradeSize", 12}, {"NetPct", 36},
                            {"TradeTime", 27}, {"Title", 32}, {"TradeExg", 17}};
    std::vector<int> columns;
    for (const Field& f : fields)
        columns.push_back(grid.InsertFormulaColumn(-1, f.name, f.name, 1, 0));
    const std::vector<std::string> tickers = market.Tickers(10);
    std::vector<CFeedSnapshotSet*> sets;   // the same symbols read straight from the library
    for (const std::string& t : tickers) {
        grid.InsertRow(t);
        sets.push_back(market.feed.CreateSnapshotSet(t.c_str()));
        ASSERT_NE(sets.back(), nullptr);
        sets.back()->Init();
    }
    market.Settle();
    const GridRange all{1, 0, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
    std::int64_t now = 1000;
    int shown = 0;
    for (int pass = 0; pass < 3; ++pass) {
        market.client.Step(5000);
        grid.RefreshPass(now += 1000, all);
        for (int r = 1; r < grid.GetRowCount(); ++r) {
            CFeedSnapshotSet* set = sets[size_t(r - 1)];
            for (size_t k = 0; k < columns.size(); ++k) {
                char text[256] = {};
                {
                    CFeedReadLock lock(set);
                    set->FillBuff(fields[k].index, text, sizeof text);
                }
                const std::string cell = grid.GetCellLook(r, columns[k]).text;
                EXPECT_EQ(cell, std::string(text).substr(0, 63)) << tickers[size_t(r - 1)] << " " << fields[k].name;
                shown += !cell.empty();
            }
        }
    }
    EXPECT_GT(shown, 100);
    for (CFeedSnapshotSet* set : sets)
        market.feed.DeleteSnapshotSet(set);
}

// A cents stock, a five-decimal forex pair and a four-decimal penny stock (the last two from
// data files) side by side in one sheet, wired as the program wires its sheets: a column of the
// default format shows each row's prices in that row's instrument's decimals, the field's own
// text and a computed price alike ("0.01" and "1.07" were the old fault); a column whose
// decimals the user picked keeps them on every row.
TEST(GridOverSimulatedMarket, DefaultFormatShowsEachRowInItsInstrumentsDecimals)
{
    FileMarket market("sim/decimals");
    DravixClient& client = market.client;
    {
        CGridModel grid(1, 0, 1, 0);
        const int last = grid.InsertFormulaColumn(-1, "Last", "Last");
        const int mid = grid.InsertFormulaColumn(-1, "Mid", "(Bid + Ask) / 2");
        const int picked = grid.InsertFormulaColumn(-1, "Last 3", "Last", 1, 1, 3);
        const int percent = grid.InsertFormulaColumn(-1, "NetPct", "NetPct");   // no price
        const struct { const char* symbol; int decimals; } rows[] = {{"IBM", 2}, {"EURUSD", 5}, {"PENY", 4}};
        for (const auto& row : rows)
            grid.InsertRow(row.symbol);
        while (TheDataSetManager().ProcessPendingRequests()) {
        }
        client.Pump();
        client.Step(5000);
        grid.RefreshPass(1000, GridRange{1, 0, grid.GetRowCount() - 1, grid.GetColumnCount() - 1});
        const auto decimalsOf = [](const std::string& text) {
            const size_t point = text.find('.');
            return point == std::string::npos ? 0 : int(text.size() - point - 1);
        };
        for (int r = 1; r < grid.GetRowCount(); ++r) {
            const auto& row = rows[r - 1];
            SCOPED_TRACE(row.symbol);
            for (int c : {last, mid}) {
                const std::string text = grid.GetCellLook(r, c).text;
                ASSERT_FALSE(text.empty()) << "column " << c;
                EXPECT_EQ(decimalsOf(text), row.decimals) << text;
                EXPECT_GT(RecordAtof(RemoveCommas(text)), 0.0) << text;
            }
            EXPECT_EQ(decimalsOf(grid.GetCellLook(r, picked).text), 3) << grid.GetCellLook(r, picked).text;
            const std::string change = grid.GetCellLook(r, percent).text;
            EXPECT_LE(decimalsOf(change), 2) << "a percentage is no price: " << change;
        }
    }
}

// A sheet's bar columns read different numbers of records from one series: the column that opens
// the series asks for two, the extremes for five. The market's feed answers on its own thread,
// after the cells have bound and read once: every cell fills once its records are there, whether
// the extremes join a series still empty (a row typed with the columns in place) or one already
// holding the opener's records (columns inserted over a filled row).
TEST(GridOverSimulatedMarket, BarExtremesFillWhenTheirRecordsCome)
{
    tq::test::SimGridMarket market(tq::test::ThreadedMarket(300, 200));
    CGridModel grid(1, 0, 1, 0);
    grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
    const std::vector<std::string> tickers = market.Tickers(6);
    const GridRange all{1, 0, 10, 10};
    std::int64_t now = 1000;
    std::vector<int> columns;
    const auto number = [&](int r, int c) { return RecordAtof(RemoveCommas(grid.GetCellLook(r, c).text)); };
    // Drains the requests and refreshes until every column of row r shows a value; only a row
    // that never fills waits the whole limit.
    const auto waitFilled = [&](int r) {
        const auto filled = [&] {
            for (int c : columns)
                if (grid.GetCellLook(r, c).text.empty())
                    return false;
            return true;
        };
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            while (market.manager.ProcessPendingRequests()) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            grid.RefreshPass(now += 100, all);
        } while (!filled() && std::chrono::steady_clock::now() < limit);
    };
    const auto insert = [&](const char* formula) {
        columns.push_back(grid.InsertFormulaColumn(-1, formula, formula, 1, 1, 2));
    };
    // Columns over a row that already shows the one-back close.
    insert("Close(1,-1)");
    const int first = grid.InsertRow(tickers[1]);
    waitFilled(first);
    ASSERT_FALSE(grid.GetCellLook(first, columns[0]).text.empty());
    for (const char* f : {"LL(1,-4)", "HH(1,-4)", "HC(1,-4)", "LC(1,-4)", "MA(Close,5,0,1)"})
        insert(f);
    // Rows typed with the columns in place.
    const int typed[] = {grid.InsertRow(tickers[2]), grid.InsertRow(tickers[5])};
    for (const int r : {first, typed[0], typed[1]}) {
        waitFilled(r);
        const std::string symbol = grid.GetCellLook(r, 0).text;
        for (const int c : columns)
            EXPECT_FALSE(grid.GetCellLook(r, c).text.empty()) << symbol << " column " << c;
        const double prior = number(r, columns[0]);
        EXPECT_LE(number(r, columns[1]), prior) << symbol;   // LL
        EXPECT_GE(number(r, columns[2]), prior) << symbol;   // HH
        EXPECT_GE(number(r, columns[3]), prior) << symbol;   // HC
        EXPECT_LE(number(r, columns[4]), prior) << symbol;   // LC
    }
}

// A row typed under its bar columns binds its cells one after another while the feed has not
// yet answered the first cell's request: the extremes open the series asking for their seven
// records, the one-back close that binds next asks for four. The series keeps what its widest
// reader needs: the extremes fill when the feed answers, as the close does.
TEST(GridOverSimulatedMarket, ExtremesBoundBeforeANarrowerCloseFillWhileTheFeedIsBusy)
{
    tq::test::SimGridMarket market(tq::test::ThreadedMarket(300, 200));
    const std::vector<std::string> tickers = market.Tickers(4);
    // A series the feed has answered; while its read lock is held, the feed's one thread waits
    // on it to answer a further request, and answers nothing else.
    TRecordSet* busy = market.client.CreateTRecordSet((tickers[3] + ",D").c_str());
    ASSERT_NE(busy, nullptr);
    busy->Init(5, 0);
    const auto until = [](const auto& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    ASSERT_TRUE(until([&] { return !busy->IsRequestPending(); }));

    CGridModel grid(1, 0, 1, 0);
    grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
    std::vector<int> columns;
    for (const char* f : {"HH(1,-4)", "LL(1,-4)", "HC(1,-4)", "Close(1,-1)", "MA(Close,5,0,1)"})
        columns.push_back(grid.InsertFormulaColumn(-1, f, f, 1, 1, 2));
    busy->EnterRead();
    busy->SetNRecs(6, true);
    const int rows[] = {grid.InsertRow(tickers[1]), grid.InsertRow(tickers[2])};
    while (market.manager.ProcessPendingRequests()) {
    }
    busy->LeaveRead();

    const GridRange all{1, 0, 10, 10};
    std::int64_t now = 1000;
    const auto filled = [&] {
        for (const int r : rows)
            for (const int c : columns)
                if (grid.GetCellLook(r, c).text.empty())
                    return false;
        return true;
    };
    until([&] {
        grid.RefreshPass(now += 100, all);
        return filled();
    });
    for (const int r : rows) {
        const std::string symbol = grid.GetCellLook(r, 0).text;
        for (const int c : columns)
            EXPECT_FALSE(grid.GetCellLook(r, c).text.empty()) << symbol << " " << grid.GetItemText(0, c);
        const auto number = [&](int c) { return RecordAtof(RemoveCommas(grid.GetCellLook(r, c).text)); };
        EXPECT_GE(number(columns[0]), number(columns[3])) << symbol;   // HH over the one-back close
        EXPECT_LE(number(columns[1]), number(columns[3])) << symbol;   // LL
        EXPECT_GE(number(columns[2]), number(columns[3])) << symbol;   // HC
    }
    market.client.DeleteTRecordSet(busy);
}

// A history file finer than its instrument: IBM, a stock in cents, and TPDQ, new to the market,
// from files whose last close is 4294.967295. IBM's prices stay on its cents, TPDQ's on the
// decimals its file can keep in the feed's 32-bit price: either way the figure a user reads is
// the figure a formula compares, in the quote (Yest) and in the history (Close of the day
// before), and an alert at or above the figure shown fires.
TEST(GridOverSimulatedMarket, AHistoryFinerThanItsInstrumentComparesAsItIsShown)
{
    FileMarket market("sim/finer");
    DravixClient& client = market.client;
    {
        CGridModel grid(1, 0, 1, 0);
        const int yest = grid.InsertFormulaColumn(-1, "Yest", "Yest");
        const int before = grid.InsertFormulaColumn(-1, "Before", "Close(D,-1)");
        const int ibm = grid.InsertRow("IBM");
        const int tpdq = grid.InsertRow("TPDQ");
        const GridRange all{1, 0, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
        std::int64_t now = 1000;
        const auto settle = [&](const std::function<bool()>& done) {
            for (int pass = 0; pass < 200 && !done(); ++pass) {
                while (TheDataSetManager().ProcessPendingRequests()) {
                }
                client.Pump();
                grid.RefreshPass(now += 1000, all);
            }
        };
        const auto text = [&](int r, int c) { return grid.GetCellLook(r, c).text; };
        settle([&] {
            for (int r : {ibm, tpdq})
                for (int c : {yest, before})
                    if (text(r, c).empty())
                        return false;
            return true;
        });
        ASSERT_EQ(text(ibm, yest), "4294.97");
        ASSERT_EQ(text(ibm, before), "4294.97");
        const std::string tpdqShown = text(tpdq, yest);
        ASSERT_EQ(tpdqShown.substr(0, 8), "4294.967") << tpdqShown;
        ASSERT_EQ(text(tpdq, before), tpdqShown);

        const struct { int row; std::string formula; } cases[] = {
            {ibm, "Yest = 4294.97"}, {ibm, "Yest >= 4294.97"}, {ibm, "Close(D,-1) = 4294.97"},
            {ibm, "Close(D,-1) >= 4294.97"}, {ibm, "Yest = Close(D,-1)"},
            {tpdq, "Yest = " + tpdqShown}, {tpdq, "Yest >= " + tpdqShown},
            {tpdq, "Close(D,-1) = " + tpdqShown},
        };
        std::vector<int> columns;
        for (const auto& k : cases)
            columns.push_back(grid.InsertFormulaColumn(-1, k.formula, k.formula));
        const GridRange wide{1, 0, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
        for (int pass = 0; pass < 200; ++pass) {
            bool all = true;
            for (size_t k = 0; k < columns.size(); ++k)
                all = all && grid.GetCell(cases[k].row, columns[k])->m_formula->HasValue();
            if (all)
                break;
            while (TheDataSetManager().ProcessPendingRequests()) {
            }
            client.Pump();
            grid.RefreshPass(now += 1000, wide);
        }
        for (size_t k = 0; k < columns.size(); ++k) {
            double v = -1;
            EXPECT_TRUE(grid.GetCell(cases[k].row, columns[k])->m_formula->ReadValue(&v)) << cases[k].formula;
            EXPECT_EQ(v, 1.0) << cases[k].formula;
        }
    }
}

// A number format formats numbers: a text field (the symbol, the title) shows its text under
// every format a user may give its column, in a formula column and in a typed column's formula
// cell alike, on screen and in print; such a column grows to show it whole as a text column
// does. A number field takes the format.
TEST(GridOverSimulatedMarket, NumberFormatsLeaveTextResultsAsTheyAre)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(20));
    const std::vector<std::string> tickers = market.Tickers(3);
    // What each text shows in a column of the String format, the reference.
    std::map<std::pair<int, std::string>, std::string> shownAsText;
    for (int format : {0, 1, 2, 3, 4, 5, 6, 8}) {
        CGridModel grid(1, 0, 1, 0);
        const int symbol = grid.InsertFormulaColumn(-1, "Symbol", "Symbol", 0, format);
        grid.GetCell(0, symbol)->m_exStates = kExSymbolCell;
        const int title = grid.InsertFormulaColumn(-1, "Title", "Title", 0, format);
        const int typed = grid.InsertUserColumn(-1, "Notes");
        grid.GetColumnRecord(typed)->m_numberFormat = format;
        const int last = grid.InsertFormulaColumn(-1, "Last", "Last", 1, format, 2);
        for (const std::string& t : tickers) {
            const int r = grid.InsertRow(t);
            grid.SetCellFormula(grid.GetCell(r, typed), "=Title", false);
        }
        for (int c : {symbol, title, typed})
            grid.SetColumnWidth(c, 20);
        market.Settle();
        market.client.Step(20000);
        grid.RefreshPass(1000, GridRange{1, 0, grid.GetRowCount() - 1, grid.GetColumnCount() - 1});
        for (int r = 1; r < grid.GetRowCount(); ++r) {
            for (int c : {symbol, title, typed}) {
                const std::string text = grid.GetCellLook(r, c).text;
                EXPECT_EQ(grid.GetCellLook(r, c, true).text, text) << "printed";
                EXPECT_FALSE(text.empty()) << grid.GetItemText(0, c) << " format " << format;
                EXPECT_EQ(text.find_first_not_of("0123456789.,/ -"), 0u)
                    << grid.GetItemText(0, c) << " format " << format << ": " << text;
                const auto key = std::make_pair(c == typed ? title : c, tickers[size_t(r - 1)]);
                if (format == 0)
                    shownAsText[key] = text;
                else
                    EXPECT_EQ(text, shownAsText[key]) << grid.GetItemText(0, c) << " format " << format;
                EXPECT_GE(grid.GetColumnWidth(c), grid.MeasureText(text, false).first)
                    << grid.GetItemText(0, c) << " format " << format;
            }
            double v = 0.0;
            ASSERT_TRUE(grid.GetCell(r, last)->m_formula->ReadValue(&v));
            if (format != 0) {
                EXPECT_EQ(grid.GetCellLook(r, last).text, FormatRowNumber(v, format, 2, tickers[size_t(r - 1)]))
                    << "format " << format;
            }
        }
    }
}

// A column of a quoted text shows the text on every row.
TEST(GridOverSimulatedMarket, AQuotedTextColumnShowsItsTextOnEveryRow)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(300));
    CGridModel grid(1, 0, 1, 0);
    grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
    const int text = grid.InsertFormulaColumn(-1, "Note", "'abc'", 0, 0);
    const std::vector<std::string> tickers = market.Tickers(5);
    for (const std::string& t : tickers)
        grid.InsertRow(t);
    market.Settle();
    grid.RefreshPass(1000, GridRange{1, 0, grid.GetRowCount() - 1, grid.GetColumnCount() - 1});
    for (int r = 1; r < grid.GetRowCount(); ++r)
        EXPECT_EQ(grid.GetCellLook(r, text).text, "abc") << tickers[size_t(r - 1)];
}

// Symbols typed into a sheet over a market that answers on its own thread: their first quote
// reading comes before the feed has looked them up and holds no fields. A Prev column shows as
// soon as its field does (before the field's first change its value is the field's own), and a
// condition comparing the two does not hold at once.
TEST(GridOverSimulatedMarket, PrevColumnsShowOnceTheirFieldDoesOnSymbolsTypedIntoASheet)
{
    // A quiet market: an ask seldom changes while the test looks.
    tq::test::SimGridMarket market(tq::test::ThreadedMarket(300, 1.0));
    CGridModel grid(1, 0, 1, 0);
    grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
    const int ask = grid.InsertFormulaColumn(-1, "Ask", "Ask");
    const int prevAsk = grid.InsertFormulaColumn(-1, "PrevAsk", "PrevAsk");
    const int rose = grid.InsertFormulaColumn(-1, "Rose", "Ask > PrevAsk");
    const std::vector<std::string> tickers = market.Tickers(8);
    for (const std::string& t : tickers)
        grid.InsertRow(t);
    while (market.manager.ProcessPendingRequests()) {
    }
    std::int64_t now = 1000;
    const GridRange all{1, 0, grid.GetRowCount() - 1, grid.GetColumnCount() - 1};
    const bool shown = tq::test::waitFor([&] {
        grid.RefreshPass(now += 1000, all);
        for (int r = 1; r < grid.GetRowCount(); ++r)
            for (int c : {ask, prevAsk, rose})
                if (grid.GetCellLook(r, c).text.empty())
                    return false;
        return true;
    });
    for (int r = 1; r < grid.GetRowCount(); ++r) {
        const std::string& t = tickers[size_t(r - 1)];
        EXPECT_FALSE(grid.GetCellLook(r, ask).text.empty()) << t;
        EXPECT_FALSE(grid.GetCellLook(r, prevAsk).text.empty()) << t;
        if (grid.GetCellLook(r, prevAsk).text == grid.GetCellLook(r, ask).text)
            EXPECT_EQ(grid.GetCellLook(r, rose).text, "False") << t;
    }
    EXPECT_TRUE(shown);
}
