// The simulated market: universe, history consistency, CSV history, live trades.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/market/sim_market.h"
#include "test_support.h"

using namespace tq::sim;

namespace {

MarketConfig Config(int stocks = 400)
{
    MarketConfig c;
    c.seed = 7;
    c.stockCount = stocks;
    c.marketDay = DayNumber(2026, 3, 2);   // a Monday
    return c;
}

} // namespace

TEST(MarketClock, FeedTimeWords)
{
    EXPECT_EQ(MakeFeedTime(1801, 1, 1, 0, 0, 0), 0u);
    EXPECT_EQ(MakeFeedTime(1801, 1, 2, 0, 0, 0), 43200u);
    EXPECT_EQ(MakeFeedTime(1801, 1, 1, 0, 1, 2), 31u);
    // Dates after 1937 need the full unsigned range.
    const FeedTime t = MakeFeedTime(2026, 3, 2, 9, 30, 0);
    EXPECT_GT(t, 2147483648u);
    int y, m, d, h, mi, s;
    SplitFeedTime(t, &y, &m, &d, &h, &mi, &s);
    EXPECT_EQ(std::vector<int>({y, m, d, h, mi, s}), std::vector<int>({2026, 3, 2, 9, 30, 0}));
    EXPECT_EQ(WeekDay(DayNumber(2026, 3, 2)), 1);
}

TEST(MarketClock, ParsesIntervals)
{
    const struct { const char* text; bool ok; IntervalUnit unit; int count; std::uint32_t word; } cases[] = {
        {"5", true, IntervalUnit::Minute, 5, 150}, {"D", true, IntervalUnit::Day, 1, 43200},
        {"d:255", true, IntervalUnit::Day, 1, 43200}, {"W", true, IntervalUnit::Week, 1, 216000},
        {"2M", true, IntervalUnit::Month, 2, 2592000}, {"Q", true, IntervalUnit::Quarter, 1, 3888000},
        {"Y", true, IntervalUnit::Year, 1, 15552000}, {"T", true, IntervalUnit::Tick, 1, 0},
        {"0", true, IntervalUnit::Tick, 1, 0}, {"X", false, {}, 0, 0}, {"", false, {}, 0, 0},
        {"5DD", false, {}, 0, 0}, {"Tick", true, IntervalUnit::Tick, 1, 0},
        {"tick:255&FilterBid=0", true, IntervalUnit::Tick, 1, 0}, {"Ticks", false, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Interval iv;
        ASSERT_EQ(ParseInterval(c.text, &iv), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(iv.unit, c.unit);
        EXPECT_EQ(iv.count, c.count);
        EXPECT_EQ(iv.Word(), c.word);
    }
}

TEST(MarketUniverse, SameSeedSameUniverseWithTheNamedSymbols)
{
    Universe a(7, 400, DayNumber(2026, 3, 2)), b(7, 400, DayNumber(2026, 3, 2));
    ASSERT_EQ(a.Count(), b.Count());
    for (int i = 0; i < a.Count(); ++i) EXPECT_EQ(a.At(i).symbol, b.At(i).symbol);
    for (const char* s : {"INDEX:COMPX", "INDEX:DOT.X", "INDEX:INDU", "NYSE:IBM", "ibm", "ISLD:MSFT"}) {
        EXPECT_GE(a.Find(s), 0) << s;
    }
    EXPECT_EQ(a.At(a.Find("ibm")).symbol, "NYSE:IBM");
    EXPECT_EQ(a.Find("INDEX:IBM"), -1);
    EXPECT_EQ(a.Find("NOSUCHSYMBOL"), -1);
    EXPECT_GT(a.Industries().size(), 50u);
}

TEST(MarketUniverse, OptionSymbolsCarryMonthTypeAndStrike)
{
    Universe u(7, 400, DayNumber(2026, 3, 2));
    // IBM (about 100): C = March call, T = strike 100; O = March put.
    const int call = u.Find("OPRA:IBMCT");
    ASSERT_GE(call, 0);
    EXPECT_TRUE(u.At(call).isCall);
    EXPECT_DOUBLE_EQ(u.At(call).strike, 100.0);
    EXPECT_EQ(u.At(call).title, "IBM MAR26 100.00 CALL");
    const int put = u.Find("opra:ibmot");
    ASSERT_GE(put, 0);
    EXPECT_FALSE(u.At(put).isCall);
    const std::vector<int> chain = u.OptionChain(u.Find("IBM"), {});
    ASSERT_FALSE(chain.empty());
    for (int id : chain) EXPECT_EQ(u.Find(u.At(id).symbol), id);
    OptionChainFilter calls;
    calls.type = 1;
    calls.month = 4;
    for (int id : u.OptionChain(u.Find("IBM"), calls)) {
        EXPECT_TRUE(u.At(id).isCall);
        EXPECT_EQ(u.At(id).ticker[3], 'D');
    }
}

TEST(MarketHistory, DailyBarsAgreeWithTheirMinuteBars)
{
    SimMarket market(Config());
    const Instrument inst = market.GetUniverse().At(market.GetUniverse().Find("IBM"));
    const std::vector<Bar> daily = market.History().DailyBars(inst, 20);
    ASSERT_EQ(daily.size(), 20u);
    int checked = 0;
    for (const Bar& d : daily) {
        EXPECT_GE(d.high, std::max(d.open, d.close));
        EXPECT_LE(d.low, std::min(d.open, d.close));
        const std::vector<Bar> minutes = market.History().MinuteBars(inst, DayOf(d.time));
        if (minutes.empty()) continue;
        ++checked;
        double hi = 0, lo = 1e9, vol = 0;
        for (const Bar& m : minutes) { hi = std::max(hi, m.high); lo = std::min(lo, m.low); vol += m.volume; }
        EXPECT_DOUBLE_EQ(minutes.front().open, d.open);
        EXPECT_DOUBLE_EQ(minutes.back().close, d.close);
        EXPECT_DOUBLE_EQ(hi, d.high);
        EXPECT_DOUBLE_EQ(lo, d.low);
        EXPECT_DOUBLE_EQ(vol, d.volume);
    }
    EXPECT_EQ(checked, kIntradayDays);
    // The last close before the market day is the reference price: the first quote's Yest.
    EXPECT_DOUBLE_EQ(daily.back().close, market.QuoteOf(inst.id).v[4]);
}

TEST(MarketHistory, WeeklyBarsSumTheirDays)
{
    SimMarket market(Config());
    const int id = market.GetUniverse().Find("MSFT");
    Interval weekly;
    weekly.unit = IntervalUnit::Week;
    const std::vector<Bar> daily = market.History().DailyBars(market.GetUniverse().At(id), 30);
    const std::vector<Bar> weeks = AggregateDaily(daily, weekly);
    double sum = 0;
    for (const Bar& w : weeks) sum += w.volume;
    double expected = 0;
    for (const Bar& d : daily) expected += d.volume;
    EXPECT_DOUBLE_EQ(sum, expected);
    for (const Bar& w : weeks) EXPECT_EQ(WeekDay(DayOf(w.time)), 5) << "weeks end on Friday";
}

TEST(MarketHistory, CsvFilesServeTheirSymbols)
{
    std::vector<Bar> bars;
    std::string error;
    ASSERT_TRUE(ReadCsvDailyBars(tq::test::dataPath("sim/XYZQ.csv").toStdString(), &bars, &error)) << error;
    // Sorted by date; the repeated date keeps its last row; the bad row is skipped.
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_DOUBLE_EQ(bars[0].close, 11.0);
    EXPECT_DOUBLE_EQ(bars[2].close, 12.5);
    EXPECT_DOUBLE_EQ(bars[2].volume, 2500);

    MarketConfig c = Config();
    c.dataFolder = tq::test::dataPath("sim").toStdString();
    SimMarket market(c);
    const int id = market.GetUniverse().Find("XYZQ");
    ASSERT_GE(id, 0);
    Interval daily;
    const std::vector<Bar> series = market.Series(id, daily);
    ASSERT_EQ(series.size(), 3u);
    EXPECT_DOUBLE_EQ(market.QuoteOf(id).v[4], 12.5);   // Yest = the last CSV close

    EXPECT_FALSE(ReadCsvDailyBars("/nonexistent/x.csv", &bars, &error));
}

TEST(MarketLive, TradesBuildTodaysBarsAndQuote)
{
    SimMarket market(Config());
    const int id = market.GetUniverse().Find("IBM");
    MarketEvent ev;
    ASSERT_TRUE(market.ApplyTrade(id, 101.25, 500, &ev));
    market.SetNow(market.Now() + 45);   // 90 seconds later: the next minute
    ASSERT_TRUE(market.ApplyTrade(id, 99.5, 300, &ev));
    const Quote& q = market.QuoteOf(id);
    EXPECT_DOUBLE_EQ(q.v[0], 101.25);  // DailyOpen
    EXPECT_DOUBLE_EQ(q.v[1], 101.25);
    EXPECT_DOUBLE_EQ(q.v[2], 99.5);
    EXPECT_DOUBLE_EQ(q.v[3], 99.5);
    EXPECT_DOUBLE_EQ(q.v[10], 800);
    EXPECT_DOUBLE_EQ(q.v[34], -1);      // down tick
    Interval daily, minute;
    minute.unit = IntervalUnit::Minute;
    const std::vector<Bar> days = market.Series(id, daily);
    EXPECT_DOUBLE_EQ(days.back().close, 99.5);
    EXPECT_DOUBLE_EQ(days.back().volume, 800);
    const std::vector<Bar> minutes = market.Series(id, minute);
    EXPECT_DOUBLE_EQ(minutes.back().close, 99.5);
    EXPECT_DOUBLE_EQ(minutes[minutes.size() - 2].close, 101.25);
    EXPECT_FALSE(market.ApplyTrade(id, -1, 100, &ev));
}

TEST(MarketLive, SameSeedSameEventStream)
{
    SimMarket a(Config()), b(Config());
    for (int i = 0; i < 500; ++i) {
        MarketEvent ea, eb;
        ASSERT_TRUE(a.NextEvent(&ea));
        ASSERT_TRUE(b.NextEvent(&eb));
        ASSERT_EQ(ea.instrument, eb.instrument);
        ASSERT_EQ(ea.changed, eb.changed);
    }
    EXPECT_EQ(a.QuoteOf(a.GetUniverse().Find("IBM")).v[3], b.QuoteOf(b.GetUniverse().Find("IBM")).v[3]);
}

TEST(MarketLists, TopListsAndSymbolLists)
{
    SimMarket market(Config());
    for (int i = 0; i < 2000; ++i) { MarketEvent ev; market.NextEvent(&ev); }
    const auto gainers = market.TopList(SimMarket::TopListId("pctgainers"), 10);
    ASSERT_EQ(gainers.size(), 10u);
    const int first = market.GetUniverse().Find(gainers[0][0]), second = market.GetUniverse().Find(gainers[1][0]);
    EXPECT_GE(market.QuoteOf(first).v[36], market.QuoteOf(second).v[36]);
    EXPECT_EQ(SimMarket::TopListId("nosuch"), -1);

    std::vector<std::vector<std::string>> rows;
    int fields = 0;
    ASSERT_TRUE(market.SymbolList("IndustryGroups", &rows, &fields));
    ASSERT_FALSE(rows.empty());
    const std::string group = rows[0][1];
    ASSERT_TRUE(market.SymbolList("IndustryGroups," + group, &rows, &fields));
    for (const auto& r : rows) EXPECT_EQ(market.QuoteText(market.GetUniverse().Find(r[1]), 82), group);
    ASSERT_TRUE(market.SymbolList("StockOptions,IBM,,,,", &rows, &fields));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][0].rfind("OPRA:IBM", 0), 0u);
    ASSERT_TRUE(market.SymbolList("StockOptions,IBM,Apr,90,110,Puts", &rows, &fields));
    for (const auto& r : rows) {
        EXPECT_EQ(r[4], "Put");
        EXPECT_GE(std::atof(r[2].c_str()), 90.0);
        EXPECT_LE(std::atof(r[2].c_str()), 110.0);
    }
    EXPECT_FALSE(market.SymbolList("Nonsense", &rows, &fields));
}

namespace {

double MeanRange(const std::vector<Bar>& bars, FeedTime from, FeedTime to)
{
    double sum = 0;
    int n = 0;
    for (const Bar& b : bars)
        if (b.time > from && b.time <= to) { sum += (b.high - b.low) / b.close; ++n; }
    return n ? sum / n : 0.0;
}

} // namespace

TEST(MarketLive, LiveBarsContinueTheHistoryInTimeAndScale)
{
    // Started on the wall clock at any hour: a Saturday evening, just after midnight, and in a
    // regular session on a Monday morning.
    const struct { const char* name; int day, second; bool allHours; } starts[] = {
        {"Saturday 21:30", DayNumber(2026, 3, 7), 21 * 3600 + 30 * 60, true},
        {"Tuesday 00:10", DayNumber(2026, 3, 3), 10 * 60, true},
        {"Monday 10:00 in session", DayNumber(2026, 3, 2), 10 * 3600, false},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.name);
        MarketConfig c = Config(40);
        c.marketDay = s.day;
        c.startSecond = s.second;
        c.allHours = s.allHours;
        SimMarket market(c);
        const int id = market.GetUniverse().Find("IBM");
        const FeedTime start = market.Now();
        market.QuoteOf(id);
        // An hour of live trading with the symbol trading about once a second, as a popular
        // stock does in the running program.
        for (FeedTime t = start; t < start + 60 * kUnitsPerMinute; ++t) {
            market.SetNow(t);
            for (int own = 0, k = 0; own < 2 && k < 2000; ++k) {
                MarketEvent ev;
                market.NextEvent(&ev);
                own += ev.instrument == id;
            }
        }
        Interval five;
        five.unit = IntervalUnit::Minute;
        five.count = 5;
        const std::vector<Bar> bars = market.Series(id, five);
        size_t firstLive = 0;
        while (firstLive < bars.size() && bars[firstLive].time <= start) ++firstLive;
        ASSERT_GT(firstLive, 5u);
        ASSERT_GT(bars.size(), firstLive + 10);
        // No gap beyond one interval from the hour before the start (or the session's open) on.
        for (size_t i = 1; i < bars.size(); ++i)
            if (bars[i - 1].time + 60 * kUnitsPerMinute >= start) {
                EXPECT_LE(bars[i].time - bars[i - 1].time, 5 * kUnitsPerMinute) << "bar " << i;
            }
        // Live one-minute bars as tall as the history's before them.
        Interval one;
        one.unit = IntervalUnit::Minute;
        const std::vector<Bar> minutes = market.Series(id, one);
        const double history = MeanRange(minutes, start - 120 * kUnitsPerMinute, start);
        const double live = MeanRange(minutes, start, market.Now());
        ASSERT_GT(history, 0);
        EXPECT_GT(live / history, 0.5) << live << " " << history;
        EXPECT_LT(live / history, 2.0) << live << " " << history;
    }
}
