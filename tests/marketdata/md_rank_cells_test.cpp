// The data service's cell operations: requests built for attached cells (and refused for texts
// that are not symbols), cached replies read as range, value, time and text, history requests
// reaching back by the series' period, and a formula over a data-service series recomputing when
// the simulated data service's reply arrives.

#include "marketdata/data_set_manager.h"
#include "marketdata/ds_catalogue.h"
#include "marketdata/formula_market_data.h"
#include "marketdata/rank_cell_provider.h"
#include "marketdata/rank_data_service.h"
#include "marketdata/series_cache.h"
#include "marketdata/tolvane_ip_port.h"
#include "marketdata/server_data_subscription.h"
#include "tests/marketdata/ds_sim_login.h"
#include "tests/marketdata/ds_sim_process.h"

#include "formula/function_catalog.h"
#include "formula/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>

namespace {

using tq::test::waitFor;

FeedTime Day(int y, int m, int d) { return SeriesDateToFeedTime(y, m, d); }

class RankCellsTest : public ::testing::Test {
protected:
    RankCellsTest()
        : service([](const std::string&, const std::string&) { return std::string(); }),
          provider(service, manager, [this] { return loggedIn; }, [] { return QDate(2024, 1, 20); })
    {
        provider.InstallCellHooks();
    }

    std::unique_ptr<CServerDataSubscription> Cell(const char* column, const char* key = "NYSE:IBM")
    {
        return std::make_unique<CServerDataSubscription>(
            &manager, key, 0, &provider,
            CRankCellProvider::FieldOf(service.Catalogue().FindColumn(column)));
    }
    CProviderColumn* Field(const char* column)
    {
        return CRankCellProvider::FieldOf(service.Catalogue().FindColumn(column));
    }
    // Puts a reply into the cache as the reply parser would.
    CRankSeriesCacheEntry& Cache(const char* key, const char* column,
                                 std::initializer_list<std::pair<FeedTime, double>> records)
    {
        std::lock_guard lock(service.Cache().Lock());
        CRankSeriesCacheEntry* e = service.Cache().FindSeriesCacheEntry(nullptr, key, column, true);
        for (const auto& [t, v] : records)
            CRankSeriesCache::InsertSeriesValue(*e, t, v);
        return *e;
    }
    std::vector<std::string> RequestTexts()
    {
        std::lock_guard lock(service.Requests().Lock());
        std::vector<std::string> texts;
        for (const auto& r : service.Requests().Requests())
            texts.push_back(r->text);
        return texts;
    }

    bool loggedIn = true;
    CDataSetManager manager;
    CRankDataService service;
    CRankCellProvider provider;
};

TEST(RankCellSymbols, OnlySymbolCharactersGoIntoARequest)
{
    const struct {
        const char* symbol;
        bool ok;
    } cases[] = {
        {"IBM", true},        {"BRK.B", true},     {"12", true},          {"^DJI", true},
        {"", false},          {"IBM,1,X", false},  {"IBM\r\nLOU", false}, {"IB M", false},
        {"IBM;", false},      {"\xc3\xa9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CRankCellProvider::IsRequestSymbol(c.symbol), c.ok) << c.symbol;
    }
    EXPECT_FALSE(CRankCellProvider::IsRequestSymbol(std::string("IB\0M", 4)));
    EXPECT_FALSE(CRankCellProvider::IsRequestSymbol(std::string(65, 'A')));
    EXPECT_EQ(CRankCellProvider::SymbolOfKey("NYSE:IBM"), "IBM");
    EXPECT_EQ(CRankCellProvider::SymbolOfKey("IBM"), "IBM");
}

TEST_F(RankCellsTest, AttachingAnUncachedCellQueuesItsRequest)
{
    auto rank = Cell("t7vIssuesTechRank");
    auto group = Cell("t7vGSGroupName");
    auto ford = Cell("t7vFordPVR");
    rank->AttachToProvider(450);
    group->AttachToProvider(450);
    ford->AttachToProvider(450);
    const std::vector<std::string> texts = RequestTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "1,IR,IBM,1,T7VISSUESTECHRANK,450,,01/20/2024");
    EXPECT_EQ(texts[1], "2,GS,IBM,1,T7VGSGROUPNAME,1,,01/20/2024");    // one record only
    EXPECT_EQ(texts[2], "3,FO,IBM,1,T7VFORDPVR,1,,01/20/2024");
    EXPECT_TRUE(rank->m_requested);
    EXPECT_TRUE(provider.IsRequestPending(rank.get()));
    EXPECT_GT(group->m_attachNumber, rank->m_attachNumber);

    // A second attach of a requested cell asks nothing more.
    rank->AttachToProvider(450);
    EXPECT_EQ(RequestTexts().size(), 3u);

    // A detached cell's request forgets it and stays queued.
    rank->DetachFromProvider();
    std::lock_guard lock(service.Requests().Lock());
    EXPECT_EQ(service.Requests().Requests()[0]->cell, nullptr);
    EXPECT_EQ(service.Requests().Requests()[1]->cell, group.get());
}

// The count a cell asks for is what goes into the request, nothing made up for it; only the
// single-record series always ask for one.
TEST_F(RankCellsTest, TheRequestCarriesTheRecordCountAsAsked)
{
    const struct {
        const char* column;
        int records;
        const char* count;
    } cases[] = {
        {"t7vIssuesTechRank", 0, "0"},   {"t7vIssuesTechRank", 1, "1"},
        {"t7vIssuesTechRank", 75, "75"}, {"t7vGSGroupName", 0, "1"},
        {"t7vFordPVR", 0, "1"},          {"t7vFordPVR", 300, "1"},
    };
    std::vector<std::unique_ptr<CServerDataSubscription>> cells;
    for (const auto& c : cases) {
        cells.push_back(Cell(c.column));
        provider.AttachCell(cells.back().get(), Field(c.column), "NYSE:IBM", c.records);
    }
    const std::vector<std::string> texts = RequestTexts();
    ASSERT_EQ(texts.size(), std::size(cases));
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::vector<std::string> fields = [&] {
            std::vector<std::string> out(1);
            for (char ch : texts[i])
                if (ch == ',')
                    out.emplace_back();
                else
                    out.back().push_back(ch);
            return out;
        }();
        ASSERT_EQ(fields.size(), 8u) << texts[i];
        EXPECT_EQ(fields[5], cases[i].count) << cases[i].column << " " << cases[i].records;
    }
}

// Every column-provider operation of the service while it serves no session: each answers 0 or
// false, writes nothing into its out arguments, sends nothing and opens no chooser, even with
// the series in the cache. With a session the same calls would answer (the checks at the end).
TEST(RankCellsService, EveryColumnOperationDoesNothingWithoutASession)
{
    CRankDataService service([](const std::string&, const std::string&) { return std::string(); });
    CDataSetManager manager;
    CRankCellProvider cells(service, manager, {}, [] { return QDate(2024, 1, 20); });
    cells.InstallCellHooks();
    service.SetCellProvider(&cells);
    int chooserRuns = 0;
    service.SetChooser([&chooserRuns](QWidget*, const CRankCatalogue&, std::string& number,
                                      std::string& caption, std::string& series) {
        ++chooserRuns;
        number = "7";
        caption = "Chosen";
        series = "Series";
        return true;
    });
    ASSERT_FALSE(service.HasSession());
    {
        std::lock_guard lock(service.Cache().Lock());
        CRankSeriesCacheEntry* e =
            service.Cache().FindSeriesCacheEntry(nullptr, "IBM", "t7vIssuesTechRank", true);
        CRankSeriesCache::InsertSeriesValue(*e, Day(2024, 1, 19), 12.5);
    }
    CProviderColumn* field = CRankCellProvider::FieldOf(service.Catalogue().FindColumn("t7vIssuesTechRank"));
    CServerDataSubscription cell(&manager, "NYSE:IBM", 0, &service, field);
    cell.m_requestPending.store(true);

    CColumnProvider& p = service;
    long first = 99, last = 99;
    double value = 99;
    char text[16] = "untouched";
    FeedTime time = 99;
    std::string number = "in", caption = "in", series = "in";
    const struct {
        const char* operation;
        std::function<long()> call;
    } operations[] = {
        {"ChooseSectorIndustry", [&] { return long(p.ChooseSectorIndustry(nullptr, number, caption, series)); }},
        {"ChooseItem", [&] { return long(service.ChooseItem(nullptr, number, caption, series)); }},
        {"Subscribe", [&] { p.Subscribe(&cell, field, "NYSE:IBM", 10); return long(cell.m_requested); }},
        {"GetRange", [&] { return long(p.GetRange(&cell, field, &first, &last)); }},
        {"GetValue", [&] { return long(p.GetValue(&cell, field, {}, 0, &value)); }},
        {"GetText", [&] { return long(p.GetText(&cell, field, 0, text, sizeof text)); }},
        {"GetTime", [&] { return long(p.GetTime(&cell, field, 0, &time)); }},
        {"RequestRange", [&] { return long(p.RequestRange(&cell, field, -200, 0)); }},
        {"IsRequestPending", [&] { return long(p.IsRequestPending(&cell)); }},
        {"RequestHistory", [&] { cells.RequestHistory(&cell, Day(2024, 1, 1)); return 0L; }},
        {"Unsubscribe", [&] { p.Unsubscribe(&cell); return 0L; }},
    };
    for (const auto& op : operations)
        EXPECT_EQ(op.call(), 0) << op.operation;
    EXPECT_EQ(chooserRuns, 0);
    EXPECT_EQ(number + caption + series, "ininin");
    EXPECT_EQ(first, 99);
    EXPECT_EQ(last, 99);
    EXPECT_EQ(value, 99);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(time, FeedTime(99));
    std::lock_guard lock(service.Requests().Lock());
    EXPECT_TRUE(service.Requests().Requests().empty());
}

// A missing cell or out argument is refused the same way while the service serves.
TEST_F(RankCellsTest, NullCellsAndOutArgumentsAreRefused)
{
    Cache("IBM", "t7vIssuesTechRank", {{Day(2024, 1, 19), 12.5}});
    auto cell = Cell("t7vIssuesTechRank");
    const auto field = Field("t7vIssuesTechRank");
    long n = 0;
    double v = 0;
    char text[8] = "x";
    FeedTime t = 0;
    EXPECT_FALSE(provider.GetRange(nullptr, field, &n, &n));
    EXPECT_FALSE(provider.GetRange(cell.get(), field, nullptr, &n));
    EXPECT_FALSE(provider.GetRange(cell.get(), field, &n, nullptr));
    EXPECT_FALSE(provider.GetValue(nullptr, field, {}, 0, &v));
    EXPECT_FALSE(provider.GetValue(cell.get(), field, {}, 0, nullptr));
    EXPECT_FALSE(provider.GetText(nullptr, field, 0, text, sizeof text));
    EXPECT_FALSE(provider.GetText(cell.get(), field, 0, nullptr, 8));
    EXPECT_FALSE(provider.GetTime(nullptr, field, 0, &t));
    EXPECT_FALSE(provider.GetTime(cell.get(), field, 0, nullptr));
    EXPECT_EQ(provider.RequestRange(nullptr, field, -200, 0), 0);
    EXPECT_FALSE(provider.IsRequestPending(nullptr));
    provider.AttachCell(nullptr, field, "NYSE:IBM", 10);
    provider.RequestHistory(nullptr, Day(2024, 1, 1));
    EXPECT_TRUE(RequestTexts().empty());
    // and the same calls with their arguments answer
    EXPECT_TRUE(provider.GetValue(cell.get(), field, {}, 0, &v));
    EXPECT_EQ(v, 12.5);
}

TEST_F(RankCellsTest, NoRequestForANonSymbolOrWhileLoggedOut)
{
    auto bad = Cell("t7vIssuesTechRank", "NYSE:IBM,1,X,1,,01/01/2024\r\nLOU");
    bad->AttachToProvider(10);
    EXPECT_FALSE(bad->m_requested);
    loggedIn = false;
    auto cell = Cell("t7vIssuesTechRank");
    cell->AttachToProvider(10);
    EXPECT_FALSE(cell->m_requested);
    EXPECT_TRUE(RequestTexts().empty());

    // Once logged in, the cells that waited ask; one detached meanwhile does not.
    auto gone = Cell("t7vIssuesTechRank", "NYSE:MSFT");
    gone->AttachToProvider(10);
    gone->DetachFromProvider();
    loggedIn = true;
    provider.AttachWaitingCells();
    EXPECT_TRUE(cell->m_requested);
    EXPECT_EQ(RequestTexts(), std::vector<std::string>{"1,IR,IBM,1,T7VISSUESTECHRANK,10,,01/20/2024"});
}

// A request given up unanswered lets its cell ask again on its next attach.
TEST_F(RankCellsTest, AnExpiredRequestLetsTheCellAskAgain)
{
    service.Settings().requestTimeoutMs = 0;
    auto cell = Cell("t7vIssuesTechRank");
    cell->AttachToProvider(10);
    {
        std::lock_guard lock(service.Requests().Lock());
        service.Requests().Requests()[0]->sent = 1;
    }
    service.ExpireRequests();
    EXPECT_TRUE(RequestTexts().empty());
    EXPECT_FALSE(cell->m_requested);
    cell->AttachToProvider(10);
    EXPECT_EQ(RequestTexts().size(), 1u);
}

TEST_F(RankCellsTest, ACachedReplyServesTheCellWithoutARequest)
{
    CRankSeriesCacheEntry& e = Cache("IBM", "t7vIssuesTechRank",
                                     {{Day(2024, 1, 17), 1234.5},
                                      {Day(2024, 1, 18), CRankCellProvider::kNoValue},
                                      {Day(2024, 1, 19), -0.25}});
    auto cell = Cell("t7vIssuesTechRank");
    cell->AttachToProvider(10);
    EXPECT_TRUE(RequestTexts().empty());
    const auto field = Field("t7vIssuesTechRank");

    long first = 9, last = 9;
    ASSERT_TRUE(provider.GetRange(cell.get(), field, &first, &last));
    EXPECT_EQ(first, -2);
    EXPECT_EQ(last, 0);

    const struct {
        long record;
        bool ok;
        double value;
        const char* text;
        FeedTime time;
    } rows[] = {
        {0, true, -0.25, "-0.25", Day(2024, 1, 19)},
        {-1, false, 0, "", Day(2024, 1, 18)},          // a record without a value
        {-2, true, 1234.5, "1,234.5", Day(2024, 1, 17)},
        {-3, false, 0, "", 0},                          // before the first record
        {1, false, 0, "", 0},
    };
    for (const auto& r : rows) {
        double v = 0;
        EXPECT_EQ(provider.GetValue(cell.get(), field, {}, r.record, &v), r.ok) << r.record;
        if (r.ok) {
            EXPECT_EQ(v, r.value);
        }
        char text[32] = "x";
        EXPECT_TRUE(provider.GetText(cell.get(), field, r.record, text, sizeof text));
        EXPECT_STREQ(text, r.text) << r.record;
        FeedTime t = 0;
        EXPECT_EQ(provider.GetTime(cell.get(), field, r.record, &t), r.time != 0) << r.record;
        EXPECT_EQ(t, r.time);
    }
    char small[4];
    EXPECT_TRUE(provider.GetText(cell.get(), field, -2, small, sizeof small));
    EXPECT_STREQ(small, "1,2");
    EXPECT_EQ(e.RecordCount(), 3);
}

TEST_F(RankCellsTest, GroupSectorCellsShowTheirTexts)
{
    CRankSeriesCacheEntry& e = Cache("IBM", "t7vGSSectorName", {});
    e.groupSector[0] = "Computer Hardware";
    e.groupSector[1] = "17";
    e.groupSector[2] = "Technology";
    e.groupSector[3] = "12";
    auto cell = Cell("t7vGSSectorName");
    cell->AttachToProvider(1);
    char text[64] = {};
    ASSERT_TRUE(provider.GetText(cell.get(), Field("t7vGSSectorName"), 0, text, sizeof text));
    EXPECT_STREQ(text, "Technology");
    // Group/sector series have no history to ask for.
    provider.RequestHistory(cell.get(), Day(2024, 1, 1));
    EXPECT_TRUE(RequestTexts().empty());
}

TEST_F(RankCellsTest, HistoryReachesBackByTheSeriesPeriod)
{
    Cache("IBM", "t7vIssuesTechRank", {{Day(2024, 1, 10), 1}, {Day(2024, 1, 11), 2}});
    Cache("IBM", "t7vFordPVR", {{Day(2024, 3, 1), 1}});
    auto daily = Cell("t7vIssuesTechRank");
    auto ford = Cell("t7vFordPVR");                      // period flag 2: 60 days
    auto shortInterest = Cell("t7vShortRatio");       // period flag 4: 730 days
    ASSERT_NE(service.Catalogue().FindColumn("t7vShortRatio"), nullptr);

    long first = 0, last = 0;
    ASSERT_TRUE(provider.GetRange(daily.get(), Field("t7vIssuesTechRank"), &first, &last));
    EXPECT_EQ(provider.RequestRange(daily.get(), Field("t7vIssuesTechRank"), first - 200, first), 1);
    provider.RequestHistory(daily.get(), Day(2024, 1, 15));   // the cache holds older: one day more
    provider.RequestHistory(ford.get(), Day(2024, 3, 1));
    provider.RequestHistory(shortInterest.get(), Day(2024, 3, 1));
    const std::vector<std::string> texts = RequestTexts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "1,IR,IBM,1,T7VISSUESTECHRANK,200,,01/03/2024");
    EXPECT_EQ(texts[1], "2,IR,IBM,1,T7VISSUESTECHRANK,200,,01/02/2024");
    EXPECT_EQ(texts[2], "3,FO,IBM,1,T7VFORDPVR,200,,01/01/2024");
    EXPECT_EQ(texts[3], "4,SI,IBM,1,T7VSHORTRATIO,200,,03/02/2022");
}

// A cell may wait on several requests at once (its attach request and every history request);
// once detached, none of them may keep it: the cell is destroyed next, and a reply or a
// give-up reaching a request would write into it.
TEST_F(RankCellsTest, ADetachedCellIsForgottenByEveryRequestItWaitsOn)
{
    Cache("IBM", "t7vIssuesTechRank", {{Day(2024, 1, 10), 1}, {Day(2024, 1, 11), 2}});
    auto other = Cell("t7vIssuesPowerRank");
    auto daily = Cell("t7vIssuesTechRank");
    auto uncached = Cell("t7vIssuesShortRank");
    other->AttachToProvider(10);
    daily->AttachToProvider(10);      // served from the cache: no request
    uncached->AttachToProvider(10);   // its attach request, then two for history
    provider.RequestHistory(uncached.get(), Day(2024, 1, 5));
    EXPECT_EQ(provider.RequestRange(daily.get(), Field("t7vIssuesTechRank"), -201, -1), 1);
    provider.RequestHistory(daily.get(), Day(2024, 1, 15));
    provider.RequestHistory(uncached.get(), Day(2024, 1, 1));
    ASSERT_EQ(RequestTexts().size(), 6u);

    daily->DetachFromProvider();
    uncached->DetachFromProvider();
    std::lock_guard lock(service.Requests().Lock());
    std::vector<CServerDataSubscription*> cells;
    for (const auto& r : service.Requests().Requests())
        cells.push_back(r->cell);
    EXPECT_EQ(cells, (std::vector<CServerDataSubscription*>{other.get(), nullptr, nullptr, nullptr,
                                                             nullptr, nullptr}));
}

TEST(RankCellsProgram, TheProgramsCellsOfferTheCatalogueToFormulas)
{
    CRankDataService service([](const std::string&, const std::string&) { return std::string(); });
    int ownerTag = 0;
    auto* owner = reinterpret_cast<CColumnProvider*>(&ownerTag);
    CRankCellProvider* cells = CreateProgramDataServiceCells(service, owner);
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(CreateProgramDataServiceCells(service, owner), cells);
    EXPECT_EQ(TheFormulaMarketData().FindServerDataProvider(owner), cells);
    const int code = CFunctionCatalog::Instance().FindCodeByName("t7vIssuesTechRank");
    const CFunctionCatalogEntry* entry = CFunctionCatalog::Instance().FindByCode(code);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_source, 3);
    EXPECT_EQ(CRankCellProvider::ColumnOf(entry->m_providerField),
              service.Catalogue().FindColumn("t7vIssuesTechRank"));
    const CFunctionCatalogEntry* sector = CFunctionCatalog::Instance().FindByCode(
        CFunctionCatalog::Instance().FindCodeByName("t7vGSSectorName"));
    ASSERT_NE(sector, nullptr);
    EXPECT_EQ(sector->m_valueType, 4);   // a text field
    FreeProgramDataServiceCells();
    EXPECT_EQ(TheFormulaMarketData().FindServerDataProvider(owner), nullptr);
    EXPECT_EQ(CFunctionCatalog::Instance().FindCodeByName("t7vIssuesTechRank"), 1);
}

using dstest::UseSim;

// A formula over a data-service series, end to end: bound through the data-set manager, asked of
// the simulated data service by the request thread, and recomputed when the reply is stored.
TEST(RankCellsService, FormulaRecomputesWhenTheReplyArrives)
{
    dstest::Sim sim;
    ASSERT_TRUE(sim.ok()) << sim.output().constData();
    CRankDataService service([](const std::string&, const std::string&) { return std::string(); });
    UseSim(service, sim);

    CDataSetManager manager;
    CFormulaMarketData binder(manager);
    SetFormulaMarketData(&binder);
    {
        CRankCellProvider provider(service, manager);
        provider.InstallCellHooks();
        int ownerTag = 0;   // stands for the data service's column provider
        provider.RegisterFormulaFields(reinterpret_cast<CColumnProvider*>(&ownerTag), binder);

        ASSERT_EQ(service.Start(), 1);
        ASSERT_TRUE(waitFor([&] { return service.DataPort().GetConnected() != 0; }));

        TParser rank("NYSE:IBM", "D", "t7vIssuesTechRank", 0);
        rank.Parse(1, 0, 1, 0);
        ASSERT_EQ(rank.GetErrorCount(), 0);
        TParser sector("NYSE:IBM", "D", "t7vGSSectorName", 0);
        sector.Parse(1, 0, 1, 0);
        ASSERT_EQ(sector.GetErrorCount(), 0);
        ASSERT_TRUE(waitFor([&] { return rank.IsComputed() && !sector.GetValueText().empty(); }));

        double newest = 0;
        {
            std::lock_guard lock(service.Cache().Lock());
            CRankSeriesCacheEntry* e =
                service.Cache().FindSeriesCacheEntry(nullptr, "IBM", "t7vIssuesTechRank", false);
            ASSERT_NE(e, nullptr);
            newest = e->records.back().value;
        }
        EXPECT_DOUBLE_EQ(rank.GetValue(), newest);
        EXPECT_EQ(manager.GetSharedSetCount(), 2);
        service.Stop();
    }
    SetFormulaMarketData(nullptr);
}

// A data-service price series, end to end: each stock's newest price, typed back into a formula
// as its own text, equals the series' value.
TEST(RankCellsService, SeriesPricesEqualTheirTextTyped)
{
    dstest::Sim sim;
    ASSERT_TRUE(sim.ok()) << sim.output().constData();
    CRankDataService service([](const std::string&, const std::string&) { return std::string(); });
    UseSim(service, sim);

    CDataSetManager manager;
    CFormulaMarketData binder(manager);
    SetFormulaMarketData(&binder);
    {
        CRankCellProvider provider(service, manager);
        provider.InstallCellHooks();
        int ownerTag = 0;
        provider.RegisterFormulaFields(reinterpret_cast<CColumnProvider*>(&ownerTag), binder);
        ASSERT_EQ(service.Start(), 1);

        const char* const symbols[] = {"NYSE:IBM", "NYSE:MSFT", "NYSE:GE", "NYSE:KO", "NYSE:T", "NYSE:XOM"};
        std::vector<std::unique_ptr<TParser>> prices, typed;
        for (const char* symbol : symbols) {
            prices.push_back(std::make_unique<TParser>(symbol, "D", "t7vStockPrice", 0));
            prices.back()->Parse(1, 0, 1, 0);
            ASSERT_EQ(prices.back()->GetErrorCount(), 0);
        }
        ASSERT_TRUE(waitFor([&] {
            return std::all_of(prices.begin(), prices.end(), [](const auto& f) { return f->HasValue(); });
        }, std::chrono::seconds(20)));
        for (size_t i = 0; i < prices.size(); ++i) {
            std::string text = prices[i]->GetValueText();
            std::erase(text, ',');   // a thousands separator
            ASSERT_FALSE(text.empty()) << symbols[i];
            typed.push_back(std::make_unique<TParser>(symbols[i], "D", "t7vStockPrice = " + text, 0));
            typed.back()->Parse(1, 0, 1, 0);
            ASSERT_EQ(typed.back()->GetErrorCount(), 0) << text;
        }
        ASSERT_TRUE(waitFor([&] {
            return std::all_of(typed.begin(), typed.end(), [](const auto& f) { return f->HasValue(); });
        }, std::chrono::seconds(20)));
        for (size_t i = 0; i < typed.size(); ++i)
            EXPECT_EQ(typed[i]->GetValue(), 1.0) << symbols[i] << " " << prices[i]->GetValueText();
        service.Stop();
    }
    SetFormulaMarketData(nullptr);
}

// A service that loses every session: the cells' requests are given up together after
// kSessionsLostBeforeGivingUp sessions lost in a row (the first request sent, the one the
// service seems unable to bear, after its two sends), so the log-ins stay bounded and no
// request is left waiting. The cells ask again by themselves (those given up together at the
// service's next session, the one it seemed unable to bear once it has answered another), so
// once the service behaves every formula computes.
TEST(RankCellsService, CellsGivenUpWithALostServiceAskAgainOnceItIsBack)
{
    dstest::Sim sim;
    ASSERT_TRUE(sim.ok()) << sim.output().constData();
    CRankDataService service([](const std::string&, const std::string&) { return std::string(); });
    UseSim(service, sim);
    service.Settings().reloginRetryMs = 400;

    CDataSetManager manager;
    CFormulaMarketData binder(manager);
    SetFormulaMarketData(&binder);
    {
        CRankCellProvider provider(service, manager);
        provider.InstallCellHooks();
        int ownerTag = 0;
        provider.RegisterFormulaFields(reinterpret_cast<CColumnProvider*>(&ownerTag), binder);
        ASSERT_EQ(service.Start(), 1);
        sim.command("drop-on-dbr on");

        std::vector<std::unique_ptr<TParser>> formulas;
        for (const char* symbol : {"NYSE:IBM", "NYSE:MSFT", "NYSE:GE", "NYSE:KO"}) {
            formulas.push_back(std::make_unique<TParser>(symbol, "D", "t7vIssuesTechRank", 0));
            formulas.back()->Parse(1, 0, 1, 0);
            ASSERT_EQ(formulas.back()->GetErrorCount(), 0);
        }
        ASSERT_TRUE(waitFor([&] { return sim.stat("dbr") >= 3 && service.Requests().Size() == 0; },
                            std::chrono::seconds(20)));
        EXPECT_LE(sim.stat("logins"), 1 + kSessionsLostBeforeGivingUp);
        EXPECT_FALSE(formulas[1]->IsComputed());

        sim.command("drop-on-dbr off");
        ASSERT_TRUE(waitFor([&] {
            return std::all_of(formulas.begin(), formulas.end(), [](const auto& f) { return f->IsComputed(); });
        }, std::chrono::seconds(20)));
        EXPECT_TRUE(service.IsLoggedIn());
        service.Stop();
    }
    SetFormulaMarketData(nullptr);
}

} // namespace
