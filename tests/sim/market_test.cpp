// The simulated market: universe, history consistency, CSV history, live trades.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "sim/market/bar_rule.h"
#include "sim/market/exchange_clock.h"
#include "sim/market/sim_market.h"
#include "test_support.h"

#include <QDateTime>
#include <QTimeZone>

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

// A data file's prices keep their decimals: the symbol's price type follows them, and its quote,
// the day's minutes and ticks lie on that tick, not on cents.
TEST(MarketHistory, CsvSymbolsTradeInTheDecimalsOfTheirFiles)
{
    const struct {
        const char* ticker;
        int decimals;
        std::uint8_t priceType;
    } cases[] = {{"PENY", 4, 14}, {"EURUSD", 5, 15}, {"XYZQ", 2, 12}};
    MarketConfig c = Config();
    c.dataFolder = tq::test::dataPath("sim/decimals").toStdString();
    SimMarket market(c);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.ticker);
        std::vector<Bar> bars;
        int decimals = 0;
        const std::string folder = row.decimals == 2 ? "sim/" : "sim/decimals/";
        ASSERT_TRUE(ReadCsvDailyBars(tq::test::dataPath((folder + row.ticker + ".csv").c_str()).toStdString(), &bars,
                                     nullptr, &decimals));
        EXPECT_EQ(decimals, row.decimals);
        if (row.decimals == 2)
            continue;
        const int id = market.GetUniverse().Find(row.ticker);
        ASSERT_GE(id, 0);
        EXPECT_EQ(PriceTypeOf(market.GetUniverse().At(id)), row.priceType);
        const double tick = std::pow(10.0, -row.decimals);
        const auto onGrid = [&](double p) { return std::fabs(p / tick - std::round(p / tick)) < 1e-6; };

        market.SetNow(MakeFeedTime(2026, 3, 2, 11, 0, 0));
        const Quote& q = market.QuoteOf(id);
        const double yest = bars.back().close;
        EXPECT_TRUE(onGrid(q.v[6]) && onGrid(q.v[7])) << q.v[6] << " " << q.v[7];
        EXPECT_GT(q.v[7], q.v[6]);
        EXPECT_LT(q.v[7] - q.v[6], 0.01) << "a spread finer than a cent";
        EXPECT_NEAR(q.v[6], yest, yest * 0.2);
        Interval minute;
        minute.unit = IntervalUnit::Minute;
        int offCents = 0;
        for (const Bar& b : market.Series(id, minute))
            for (double p : {b.open, b.high, b.low, b.close}) {
                EXPECT_TRUE(onGrid(p)) << p;
                offCents += std::fabs(p * 100 - std::round(p * 100)) > 1e-6;
            }
        EXPECT_GT(offCents, 0) << "the minutes move by less than a cent";
        for (const TickRecord& t : market.Ticks(id, 0))
            EXPECT_TRUE(onGrid(t.price)) << t.price;
    }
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
    while (a.MaterialiseSome(100) && b.MaterialiseSome(100)) {}
    a.SetNow(a.Now() + kUnitsPerMinute);
    b.SetNow(b.Now() + kUnitsPerMinute);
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
    market.SetNow(market.Now() + kUnitsPerMinute);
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

// An hour (or `minutes`) of live trading from the market's start, with `id` trading about once a
// second, as a popular stock does in the running program; returns the shares of its trades.
double TradeLive(SimMarket& market, int id, int minutes = 60)
{
    double shares = 0;
    const FeedTime start = market.Now();
    for (FeedTime t = start; t < start + static_cast<FeedTime>(minutes) * kUnitsPerMinute; ++t) {
        market.SetNow(AdvanceSessionTime(start, 2LL * (t - start)));
        MarketEvent ev;
        while (market.NextEvent(&ev))
            if (ev.instrument == id && ev.trade) shares += market.QuoteOf(id).v[12];
    }
    return shares;
}

} // namespace

TEST(MarketLive, LiveBarsContinueTheHistoryInTimeAndScale)
{
    const struct { const char* name; int day, second; } starts[] = {
        {"Monday 10:00", DayNumber(2026, 3, 2), 10 * 3600},
        {"Tuesday at the open", DayNumber(2026, 3, 3), kSessionOpenSecond},
        {"Friday 15:30, rolling to Monday", DayNumber(2026, 3, 6), 15 * 3600 + 30 * 60},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.name);
        MarketConfig c = Config(40);
        c.marketDay = s.day;
        c.startSecond = s.second;
        SimMarket market(c);
        const int id = market.GetUniverse().Find("IBM");
        const FeedTime start = market.Now();
        market.QuoteOf(id);
        TradeLive(market, id);
        Interval five;
        five.unit = IntervalUnit::Minute;
        five.count = 5;
        const std::vector<Bar> bars = market.Series(id, five);
        size_t firstLive = 0;
        while (firstLive < bars.size() && bars[firstLive].time <= start) ++firstLive;
        ASSERT_GT(firstLive, 5u);
        ASSERT_GT(bars.size(), firstLive + 10);
        // No gap beyond one interval within a session, and every bar inside one.
        for (size_t i = 1; i < bars.size(); ++i) {
            const int second = SecondOfDay(bars[i].time);
            EXPECT_TRUE(IsWeekday(DayOf(bars[i].time)) && second > kSessionOpenSecond && second <= kSessionCloseSecond) << "bar " << i;
            if (DayOf(bars[i].time) == DayOf(bars[i - 1].time)) {
                EXPECT_LE(bars[i].time - bars[i - 1].time, 5 * kUnitsPerMinute) << "bar " << i;
            }
        }
        // Live one-minute bars as tall as the history's before them.
        Interval one;
        one.unit = IntervalUnit::Minute;
        const std::vector<Bar> minutes = market.Series(id, one);
        const double history = MeanRange(minutes, start - 2 * kUnitsPerDay, start);
        const double live = MeanRange(minutes, start, market.Now());
        ASSERT_GT(history, 0);
        EXPECT_GT(live / history, 0.5) << live << " " << history;
        EXPECT_LT(live / history, 2.0) << live << " " << history;
    }
}

TEST(MarketClock, OneMarketTimeForEveryWallTime)
{
    // March 2026: Monday the 2nd; daylight-saving time starts on Sunday the 8th, so the span of
    // Monday the 9th (from Friday's close) is 71 hours long.
    const auto at = [](int d, int h, int m, int sec = 0) { return MakeFeedTime(2026, 3, d, h, m, sec); };
    const auto newYorkIn = [](int month, int d, int h, int m, int sec = 0) {
        return QDateTime(QDate(2026, month, d), QTime(h, m, sec), QTimeZone("America/New_York")).toMSecsSinceEpoch();
    };
    const auto newYork = [&](int d, int h, int m, int sec = 0) { return newYorkIn(3, d, h, m, sec); };
    const struct { const char* name; std::int64_t wall; FeedTime market; } cases[] = {
        {"at Monday's close: Tuesday's open", newYork(2, 16, 0), at(3, 9, 30)},
        {"a quarter into Tuesday's span", newYork(2, 22, 0), at(3, 11, 7, 30)},
        {"Tuesday in session hours", newYork(3, 10, 0), at(3, 14, 22, 30)},
        {"just before Tuesday's close", newYork(3, 15, 59, 36), at(3, 15, 59, 53)},
        {"at Tuesday's close: Wednesday's open", newYork(3, 16, 0), at(4, 9, 30)},
        {"Saturday: Monday's session", newYork(7, 16, 0), at(9, 11, 41, 49)},
        {"Sunday after the change to summer time", newYork(8, 12, 0), at(9, 13, 26, 11)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(MarketTimeAt(tc.wall), tc.market);
    }
    // A later wall time never shows an earlier market time, and the market time always lies in
    // a weekday session: over the weeks of both changes of daylight-saving time.
    constexpr std::int64_t kTwoWeeksMs = 14LL * 24 * 3600 * 1000;
    for (const std::int64_t from : {newYorkIn(3, 1, 0, 0), newYorkIn(10, 25, 0, 0)}) {
        FeedTime last = 0;
        for (std::int64_t wall = from; wall < from + kTwoWeeksMs; wall += 7 * 60 * 1000 + 13) {
            const FeedTime t = MarketTimeAt(wall);
            ASSERT_GE(t, last) << wall;
            ASSERT_TRUE(IsWeekday(DayOf(t))) << wall;
            ASSERT_GE(SecondOfDay(t), kSessionOpenSecond) << wall;
            ASSERT_LT(SecondOfDay(t), kSessionCloseSecond) << wall;
            last = t;
        }
    }
    // Running on: past the close to the next weekday's open, over weekends, whole weeks at once.
    EXPECT_EQ(AdvanceSessionTime(at(3, 15, 59), 30), at(3, 15, 59) + 15);
    EXPECT_EQ(AdvanceSessionTime(at(3, 15, 59), 60), at(4, 9, 30));
    EXPECT_EQ(AdvanceSessionTime(at(6, 15, 59), 90), at(9, 9, 30) + 15);
    EXPECT_EQ(AdvanceSessionTime(at(2, 10, 0), 5LL * 390 * 60), at(9, 10, 0));
    EXPECT_EQ(AdvanceSessionTime(at(2, 10, 0), 11LL * 390 * 60 + 60), at(17, 10, 1));
}

TEST(MarketHistory, TwoMarketsStartedAtDifferentTimesDrawTheSameBars)
{
    // One started on Monday morning and traded live for an hour; one started on Wednesday
    // afternoon. Every minute and day both have is the same bar, live or history.
    MarketConfig early = Config(40), late = Config(40);
    early.marketDay = DayNumber(2026, 3, 2);
    early.startSecond = 10 * 3600;
    late.marketDay = DayNumber(2026, 3, 4);
    late.startSecond = 14 * 3600 + 17 * 60;
    SimMarket a(early), b(late);
    for (const char* symbol : {"IBM", "MSFT", "INDEX:SPX"}) {
        SCOPED_TRACE(symbol);
        const int id = a.GetUniverse().Find(symbol);
        ASSERT_EQ(id, b.GetUniverse().Find(symbol));
        TradeLive(a, id, 30);
        for (const Interval& interval : {Interval{IntervalUnit::Minute, 1}, Interval{IntervalUnit::Day, 1}}) {
            const std::vector<Bar> sa = a.Series(id, interval), sb = b.Series(id, interval);
            // The bars both have: before the live bar in progress of either.
            const FeedTime until = std::min(sa.back().time, sb.back().time);
            size_t common = 0;
            for (const Bar& x : sa) {
                if (x.time >= until) break;
                const auto y = std::find_if(sb.begin(), sb.end(), [&](const Bar& z) { return z.time == x.time; });
                if (y == sb.end()) continue;
                ++common;
                ASSERT_EQ(x.open, y->open) << x.time;
                ASSERT_EQ(x.high, y->high) << x.time;
                ASSERT_EQ(x.low, y->low) << x.time;
                ASSERT_EQ(x.close, y->close) << x.time;
                ASSERT_EQ(x.volume, y->volume) << x.time;
            }
            EXPECT_GT(common, interval.unit == IntervalUnit::Minute ? 390u * 3 : 2000u);
        }
    }
}

TEST(MarketHistory, NoDailySeriesHasAWeekendBar)
{
    SimMarket market(Config(40));
    for (const char* symbol : {"IBM", "INDEX:COMPX", "AAPL"}) {
        const int id = market.GetUniverse().Find(symbol);
        const std::vector<Bar> daily = market.Series(id, Interval{});
        ASSERT_GT(daily.size(), 2000u);
        for (const Bar& d : daily) ASSERT_TRUE(IsWeekday(DayOf(d.time))) << symbol << " " << d.time;
        for (size_t i = 1; i < daily.size(); ++i)
            ASSERT_EQ(DayOf(daily[i].time), NextWeekday(DayOf(daily[i - 1].time))) << symbol;
    }
}

TEST(MarketLive, LiveVolumeIsOnTheHistorysScale)
{
    MarketConfig c = Config(40);
    c.startSecond = 11 * 3600;
    for (const char* symbol : {"IBM", "MSFT"}) {
        SCOPED_TRACE(symbol);
        SimMarket m(c);
        const int id = m.GetUniverse().Find(symbol);
        const FeedTime start = m.Now();
        const Quote before = m.QuoteOf(id);
        const double live = TradeLive(m, id);
        // The market's own bars for the same minutes, as the next day's history draws them.
        SimMarket nextDay([&] { MarketConfig n = c; n.marketDay = NextWeekday(c.marketDay); return n; }());
        double history = 0;
        for (const Bar& b : nextDay.History().MinuteBars(nextDay.GetUniverse().At(id), c.marketDay))
            if (b.time > start && b.time <= m.Now()) history += b.volume;
        ASSERT_GT(history, 0);
        EXPECT_GT(live / history, 0.5) << live << " " << history;
        EXPECT_LT(live / history, 2.0) << live << " " << history;
        // No start-up spike: the day's volume before the start is the path's, and the first
        // minute traded live is no bigger than twice the largest minute of the hour.
        EXPECT_EQ(before.v[10], [&] { double v = 0; for (const Bar& b : nextDay.History().MinuteBars(nextDay.GetUniverse().At(id), c.marketDay)) if (b.time <= start) v += b.volume; return v; }());
    }
}

// A stock the market picks only now and then: no trade carries the volume of the whole pause
// before it. Trades stay around the path's average size, and the day's volume still follows
// the path.
TEST(MarketLive, TradesAfterAPauseAreOfTheUsualSize)
{
    MarketConfig c = Config(40);
    c.startSecond = 11 * 3600;
    SimMarket m(c);
    const int id = m.GetUniverse().Find("IBM");
    const double average = AverageTradeSize(m.GetUniverse().At(id));
    const FeedTime start = m.Now();
    double largest = 0, traded = 0;
    int trades = 0;
    for (int step = 1; step <= 90; ++step) {   // one event of its own every 40 seconds
        m.SetNow(AdvanceSessionTime(start, 40LL * step));
        for (int k = 0; k < 5000; ++k) {
            MarketEvent ev;
            m.NextEvent(&ev);
            if (ev.instrument != id) continue;
            if (ev.trade) {
                largest = std::max(largest, m.QuoteOf(id).v[12]);
                traded += m.QuoteOf(id).v[12];
                ++trades;
            }
            break;
        }
    }
    ASSERT_GT(trades, 20);
    EXPECT_LE(largest, 2 * average);
    EXPECT_GE(traded / trades, average / 4);
    // The minutes closed meanwhile carry the path's volume.
    SimMarket nextDay([&] { MarketConfig n = c; n.marketDay = NextWeekday(c.marketDay); return n; }());
    double path = 0;
    for (const Bar& b : nextDay.History().MinuteBars(nextDay.GetUniverse().At(id), c.marketDay))
        if (b.time <= m.Now()) path += b.volume;
    const double day = m.QuoteOf(id).v[10];
    EXPECT_GT(day / path, 0.5) << day << " " << path;
    EXPECT_LT(day / path, 2.0) << day << " " << path;
}

// A symbol served from a file trades live on the file's own scale of volume.
TEST(MarketLive, CsvSymbolsTradeOnTheirFilesVolume)
{
    MarketConfig c = Config();
    c.dataFolder = tq::test::dataPath("sim").toStdString();
    SimMarket market(c);
    const int id = market.GetUniverse().Find("XYZQ");
    ASSERT_GE(id, 0);
    double fileVolume = 0;
    const std::vector<Bar> rows = market.Series(id, Interval{});
    for (const Bar& b : rows) fileVolume += b.volume;
    fileVolume /= static_cast<double>(rows.size());
    const Bar today = market.History().DailyBar(market.GetUniverse().At(id), c.marketDay);
    EXPECT_GT(today.volume, fileVolume / 3) << today.volume << " " << fileVolume;
    EXPECT_LT(today.volume, fileVolume * 3) << today.volume << " " << fileVolume;
}

TEST(MarketLive, TheNextSessionStartsANewDay)
{
    MarketConfig c = Config(40);
    c.startSecond = 15 * 3600 + 50 * 60;   // Monday 15:50
    SimMarket market(c);
    const int id = market.GetUniverse().Find("IBM");
    TradeLive(market, id, 20);   // through the close into Tuesday's session
    EXPECT_EQ(DayOf(market.Now()), c.marketDay + 1);
    const Quote& q = market.QuoteOf(id);
    const Bar monday = market.History().DailyBars(market.GetUniverse().At(id), 1).back();
    EXPECT_EQ(DayOf(monday.time), c.marketDay);
    EXPECT_EQ(q.v[4], monday.close);   // yesterday's close is the last close
    EXPECT_LT(q.v[10], monday.volume / 10);   // the day's volume started again
    const std::vector<Bar> daily = market.Series(id, Interval{});
    EXPECT_EQ(DayOf(daily.back().time), c.marketDay + 1);
    EXPECT_EQ(daily[daily.size() - 2].close, monday.close);
}

TEST(MarketLive, TheTradesShownLiveMakeTheBarsARestartDraws)
{
    // The trades a chart receives live, folded into one-minute bars, are the bars a market
    // started later draws for those minutes.
    MarketConfig c = Config(40);
    c.startSecond = 12 * 3600 + 7 * 60 + 20;
    SimMarket market(c);
    const int id = market.GetUniverse().Find("MSFT");
    std::map<FeedTime, Bar> shown;
    const FeedTime start = market.Now();
    for (FeedTime t = start; t < start + 30 * kUnitsPerMinute; ++t) {
        market.SetNow(t);
        for (MarketEvent ev; market.NextEvent(&ev);) {
            if (ev.instrument != id) continue;
            const auto& ticks = market.QuoteOf(id).recentTicks;
            for (size_t i = ticks.size() - static_cast<size_t>(ev.newTicks); i < ticks.size(); ++i) {
                const TickRecord& r = ticks[i];
                if (r.bas != 0) continue;
                const FeedTime end = r.time / kUnitsPerMinute * kUnitsPerMinute + kUnitsPerMinute;
                auto [it, fresh] = shown.try_emplace(end, Bar{end, r.price, r.price, r.price, r.price, 0, 0});
                it->second.high = std::max(it->second.high, r.price);
                it->second.low = std::min(it->second.low, r.price);
                it->second.close = r.price;
            }
        }
    }
    MarketConfig later = c;
    later.marketDay = NextWeekday(c.marketDay);
    SimMarket restarted(later);
    const std::vector<Bar> drawn = restarted.History().MinuteBars(restarted.GetUniverse().At(id), c.marketDay);
    int compared = 0;
    for (const Bar& b : drawn) {
        const auto it = shown.find(b.time);
        // The minute the market started in was only partly seen; the one in progress is not over.
        if (it == shown.end() || b.time <= start + kUnitsPerMinute || b.time >= market.Now()) continue;
        ++compared;
        EXPECT_EQ(it->second.open, b.open) << b.time;
        EXPECT_EQ(it->second.high, b.high) << b.time;
        EXPECT_EQ(it->second.low, b.low) << b.time;
        EXPECT_EQ(it->second.close, b.close) << b.time;
    }
    EXPECT_GT(compared, 20);
}

// The bar rule names every bar the market makes, in order and without gaps, on every interval:
// a chart counting bars past its data by the rule lands on the bars the feed then makes.
TEST(MarketHistory, TheBarRuleNamesEveryBarTheMarketMakes)
{
    MarketConfig c = Config(40);
    c.startSecond = 15 * 3600;   // the day's session well under way
    SimMarket market(c);
    const int id = market.GetUniverse().Find("IBM");
    market.QuoteOf(id);
    const struct {
        const char* text;
        long perSession;   // intraday bars of one full session
    } cases[] = {{"1", 390}, {"5", 78}, {"7", 57}, {"60", 7}, {"D", 0}, {"2D", 0}, {"3D", 0},
                 {"W", 0},   {"2W", 0}, {"M", 0},  {"Q", 0},  {"Y", 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        Interval iv;
        ASSERT_TRUE(ParseInterval(k.text, &iv));
        const BarRule rule(iv);
        const std::vector<Bar> bars = market.Series(id, iv);
        ASSERT_GT(bars.size(), 3u);
        // The newest bar may still be forming: its end is its period's, not yet its time.
        for (size_t i = 0; i + 1 < bars.size(); ++i) {
            const long long slot = rule.SlotOf(bars[i].time);
            ASSERT_EQ(rule.EndOf(slot), bars[i].time) << i;
            ASSERT_EQ(rule.SlotOf(bars[i + 1].time), slot + 1) << i;
        }
        if (k.perSession > 0) {
            const FeedTime monday = AtSecondOfDay(c.marketDay, kSessionCloseSecond);
            EXPECT_EQ(rule.SlotOf(monday) - rule.SlotOf(monday - kUnitsPerDay * 3), k.perSession)
                << "Friday's close to Monday's";
        }
    }
    // 2-day bars pair calendar days: 2026-02-26/27 (Thursday, Friday), then the weekend, which
    // makes no bar, then Monday and Tuesday.
    const BarRule twoDay(Interval{IntervalUnit::Day, 2});
    const int friday = DayNumber(2026, 2, 27);
    const FeedTime fridayClose = AtSecondOfDay(friday, kSessionCloseSecond);
    EXPECT_EQ(twoDay.EndOf(twoDay.SlotOf(fridayClose)), fridayClose);
    EXPECT_EQ(twoDay.EndOf(twoDay.SlotOf(fridayClose) + 1), fridayClose + 4 * kUnitsPerDay);
}

// A symbol served from a data file trades on from its history: its live day opens at the last
// close of the file (a forex pair opened 3.5% away), early in the session and late.
TEST(MarketHistory, CsvSymbolsOpenTheirLiveDayAtTheLastClose)
{
    for (const char* ticker : {"EURUSD", "PENY"}) {
        for (const FeedTime now : {MakeFeedTime(2026, 3, 2, 9, 31, 0), MakeFeedTime(2026, 3, 2, 15, 0, 0)}) {
            MarketConfig c = Config();
            c.dataFolder = tq::test::dataPath("sim/decimals").toStdString();
            SimMarket market(c);
            SCOPED_TRACE(std::string(ticker) + " " + std::to_string(now));
            const int id = market.GetUniverse().Find(ticker);
            ASSERT_GE(id, 0);
            std::vector<Bar> bars;
            ASSERT_TRUE(ReadCsvDailyBars(tq::test::dataPath((std::string("sim/decimals/") + ticker + ".csv").c_str())
                                             .toStdString(),
                                         &bars, nullptr));
            market.SetNow(now);
            const Quote& q = market.QuoteOf(id);
            EXPECT_DOUBLE_EQ(q.v[4], bars.back().close);   // Yest
            EXPECT_DOUBLE_EQ(q.v[0], bars.back().close);   // DailyOpen
            Interval daily;
            const std::vector<Bar> days = market.Series(id, daily);
            ASSERT_FALSE(days.empty());
            EXPECT_DOUBLE_EQ(days.back().open, bars.back().close);
            // The day moves on the scale of the file's own days, not a stock's: the pair's
            // days moved a fifth of a percent, its live day went 3.6% before.
            if (std::string(ticker) == "EURUSD") {
                EXPECT_LT(days.back().high / bars.back().close - 1, 0.01);
                EXPECT_LT(1 - days.back().low / bars.back().close, 0.01);
            }
        }
    }
}

namespace {

// Runs the market's clock on to `until` in steps of `stepMs`, handing out every event, and keeps
// the tick records the instrument's events added live.
std::vector<TickRecord> DeliverUntil(SimMarket& market, int id, StreamKey until, StreamKey stepMs = 700)
{
    std::vector<TickRecord> live;
    for (StreamKey k = market.Delivered() + stepMs; ; k += stepMs) {
        market.SetNowKey(std::min(k, until));
        MarketEvent ev;
        while (market.NextEvent(&ev)) {
            if (ev.instrument != id) continue;
            const auto& recent = market.QuoteOf(id).recentTicks;
            live.insert(live.end(), recent.end() - ev.newTicks, recent.end());
        }
        if (k >= until) break;
    }
    return live;
}

std::vector<TickRecord> Within(const std::vector<TickRecord>& ticks, FeedTime from, FeedTime to)
{
    std::vector<TickRecord> out;
    for (const TickRecord& t : ticks)
        if (t.time >= from && t.time < to) out.push_back(t);
    return out;
}

bool SameTicks(const std::vector<TickRecord>& a, const std::vector<TickRecord>& b, std::string* why)
{
    if (a.size() != b.size()) { *why = "counts " + std::to_string(a.size()) + " and " + std::to_string(b.size()); return false; }
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].time != b[i].time || a[i].bas != b[i].bas || a[i].price != b[i].price || a[i].size != b[i].size ||
            a[i].exchange != b[i].exchange || a[i].flags != b[i].flags) {
            *why = "record " + std::to_string(i) + " at time " + std::to_string(a[i].time) + " and " + std::to_string(b[i].time);
            return false;
        }
    return true;
}

} // namespace

// Two markets from one seed, started at different moments (two runs of the program), deliver
// the same trades at the same times for a span both ran through, and each one's tick history of
// that span is those trades.
TEST(MarketStream, TwoRunsFromOneSeedShowTheSameTicks)
{
    // An option: the second run asks for another option first, so the two give it other ids.
    for (const char* symbol : {"IBM", "MSFT", "COMPX", "OPRA:IBMCA"}) {
        SCOPED_TRACE(symbol);
        MarketConfig early = Config(40), late = Config(40);
        early.startSecond = 10 * 3600;
        late.startSecond = 10 * 3600 + 20 * 60 + 13;
        SimMarket a(early), b(late);
        b.GetUniverse().Find("OPRA:IBMOT");
        const int idA = a.GetUniverse().Find(symbol), idB = b.GetUniverse().Find(symbol);
        ASSERT_GE(idA, 0);
        a.QuoteOf(idA);
        b.QuoteOf(idB);
        const FeedTime from = AtSecondOfDay(early.marketDay, late.startSecond + 1);
        const FeedTime to = AtSecondOfDay(early.marketDay, 10 * 3600 + 30 * 60);
        const std::vector<TickRecord> liveA = Within(DeliverUntil(a, idA, KeyOf(to)), from, to);
        const std::vector<TickRecord> liveB = Within(DeliverUntil(b, idB, KeyOf(to), 1300), from, to);
        ASSERT_GT(liveA.size(), 20u);
        std::string why;
        EXPECT_TRUE(SameTicks(liveA, liveB, &why)) << why;
        EXPECT_TRUE(SameTicks(Within(a.Ticks(idA, 0), from, to), liveA, &why)) << why;
        EXPECT_TRUE(SameTicks(Within(b.Ticks(idB, 0), from, to), liveA, &why)) << why;
        // A third run started after the span draws it the same from the seed alone.
        MarketConfig after = Config(40);
        after.startSecond = 11 * 3600;
        SimMarket c(after);
        const int idC = c.GetUniverse().Find(symbol);
        EXPECT_TRUE(SameTicks(Within(c.Ticks(idC, 0), from, to), liveA, &why)) << why;
        // ... and its quote of the day where the first stood at the span's end.
        const Quote& qa = a.QuoteOf(idA);
        SimMarket d([&] { MarketConfig m = Config(40); m.StartAt(a.Now()); return m; }());
        const Quote& qd = d.QuoteOf(d.GetUniverse().Find(symbol));
        for (int f : {0, 1, 2, 3, 4, 10})   // open, high, low, last, yesterday's close, volume
            EXPECT_EQ(qd.v[static_cast<size_t>(f)], qa.v[static_cast<size_t>(f)]) << "field " << f;
    }
}

// The history a chart reads and the live ticks after it join without a repeat and without a
// step back in time, wherever within a time word the read falls.
TEST(MarketStream, HistoryAndLiveTicksJoin)
{
    MarketConfig c = Config(40);
    c.startSecond = 11 * 3600 + 7;
    SimMarket market(c);
    const int id = market.GetUniverse().Find("IBM");
    DeliverUntil(market, id, market.Delivered() + 3333);   // the read falls inside a time word
    const std::vector<TickRecord> history = market.Ticks(id, 0);
    ASSERT_FALSE(history.empty());
    const std::vector<TickRecord> live = DeliverUntil(market, id, market.Delivered() + 5 * 60000, 450);
    ASSERT_FALSE(live.empty());
    std::vector<TickRecord> joined = history;
    joined.insert(joined.end(), live.begin(), live.end());
    std::string why;
    EXPECT_TRUE(SameTicks(joined, market.Ticks(id, 0), &why)) << why;
    for (size_t i = 1; i < joined.size(); ++i)
        ASSERT_LE(joined[i - 1].time, joined[i].time) << "record " << i;
    // The last of `max` records are the newest.
    const std::vector<TickRecord> last = market.Ticks(id, 100);
    EXPECT_TRUE(SameTicks(last, std::vector<TickRecord>(joined.end() - 100, joined.end()), &why)) << why;
}

// A day's minute path reaches its high and its low as a market does, in a minute or a few, not
// along a lid; and its daily bar, its minute bars and its trades are one series.
TEST(MarketHistory, MinutePathsReachTheDaysExtremesWithoutALid)
{
    MarketConfig c = Config(200);
    c.startSecond = kSessionCloseSecond - 2;   // the day's session all but over
    SimMarket market(c);
    int longest = 0, days = 0;
    for (int id = 0; id < market.GetUniverse().Count(); id += 3) {
        const Instrument inst = market.GetUniverse().At(id);
        if (inst.kind == InstrumentKind::Option) break;
        for (int day : market.History().IntradayDays(inst)) {
            const Bar daily = market.History().DailyBar(inst, day);
            // A day a few ticks wide touches its extremes often, as any market does.
            if (daily.high - daily.low < 40 * TickOf(inst)) continue;
            // Minutes without a trade stay at the last price: no lid, a pause.
            int run = 0;
            for (const Bar& m : market.History().MinuteBars(inst, day)) {
                if (m.volume == 0 && inst.kind != InstrumentKind::Index) continue;
                run = m.high == daily.high || m.low == daily.low ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            ++days;
        }
    }
    EXPECT_GT(days, 100);
    EXPECT_LE(longest, 12);

    // The market day: the trades of each minute make its bar, the bars make the day.
    // An option's minutes the same, from its underlying's.
    for (const char* symbol : {"IBM", "MSFT", "SPX", "OPRA:IBMCA"}) {
        SCOPED_TRACE(symbol);
        const int id = market.GetUniverse().Find(symbol);
        const Instrument inst = market.GetUniverse().At(id);
        const bool option = inst.kind == InstrumentKind::Option;
        Interval oneMinute;
        oneMinute.unit = IntervalUnit::Minute;
        oneMinute.count = 1;
        const std::vector<Bar> path = option ? market.Series(id, oneMinute) : market.History().TodayMinutes(inst, kSessionMinutes);
        ASSERT_EQ(path.size(), static_cast<size_t>(kSessionMinutes));
        std::map<FeedTime, Bar> fromTrades;
        std::set<FeedTime> quoted;
        for (const TickRecord& t : market.Ticks(id, 0)) {
            if (t.bas != 0) {
                quoted.insert(t.time / kUnitsPerMinute * kUnitsPerMinute + kUnitsPerMinute);
                continue;
            }
            const FeedTime end = t.time / kUnitsPerMinute * kUnitsPerMinute + kUnitsPerMinute;
            auto [it, fresh] = fromTrades.try_emplace(end, Bar{end, t.price, t.price, t.price, t.price, 0, 0});
            it->second.high = std::max(it->second.high, t.price);
            it->second.low = std::min(it->second.low, t.price);
            it->second.close = t.price;
            it->second.volume += t.size;
        }
        int compared = 0;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const Bar& b = path[i];
            const auto it = fromTrades.find(b.time);
            if (b.volume == 0 && inst.kind != InstrumentKind::Index) { EXPECT_EQ(it, fromTrades.end()); continue; }
            ASSERT_NE(it, fromTrades.end()) << i;
            ++compared;
            EXPECT_EQ(it->second.open, b.open) << i;
            EXPECT_EQ(it->second.high, b.high) << i;
            EXPECT_EQ(it->second.low, b.low) << i;
            EXPECT_EQ(it->second.close, b.close) << i;
            EXPECT_EQ(it->second.volume, b.volume) << i;
        }
        EXPECT_GT(compared, option ? 100 : 300);
        if (option) {
            // An option not traded in a minute is quoted all the same, as its underlying moves.
            int quotedOnly = 0;
            for (FeedTime t : quoted) quotedOnly += fromTrades.count(t) == 0;
            EXPECT_GT(quotedOnly, 50);
            continue;
        }
        const Bar daily = market.History().DailyBar(inst, c.marketDay);
        double hi = 0, lo = 1e18, vol = 0;
        for (const Bar& b : path) { hi = std::max(hi, b.high); lo = std::min(lo, b.low); vol += b.volume; }
        EXPECT_EQ(path.front().open, daily.open);
        EXPECT_EQ(path.back().close, daily.close);
        EXPECT_EQ(hi, daily.high);
        EXPECT_EQ(lo, daily.low);
        EXPECT_EQ(vol, daily.volume);
    }
}

namespace {

// Where a day's events break the stream's order or quote without a spread: "" when nowhere. The
// events of one instrument come each at a key of its own, after the one before.
std::string StreamFault(const std::vector<StreamEvent>& events, StreamKey* last, int* quotes)
{
    for (const StreamEvent& e : events) {
        if (e.key <= *last)
            return (e.trade ? "a trade at key " : "a quote at key ") + std::to_string(e.key) + " after key " + std::to_string(*last);
        *last = e.key;
        if (e.trade) continue;
        ++*quotes;
        if (!(e.price < e.ask))
            return "a quote at key " + std::to_string(e.key) + " bid " + std::to_string(e.price) + " ask " + std::to_string(e.ask);
    }
    return {};
}

} // namespace

// A day of events in key order with a spread in every quote: a stock trading ten times its volume
// (trades a moment apart), an index, and an option (quoted in the minutes it does not trade too).
TEST(MarketStream, EveryEventOfADayComesInKeyOrderAndEveryQuoteHasASpread)
{
    MarketConfig c = Config(40);
    c.startSecond = kSessionCloseSecond - 2;
    SimMarket market(c);
    Interval oneMinute;
    oneMinute.unit = IntervalUnit::Minute;
    oneMinute.count = 1;
    const struct { const char* symbol; double volumes; } cases[] = {{"QQQ", 10}, {"SPX", 1}, {"OPRA:IBMCA", 1}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.symbol);
        const int id = market.GetUniverse().Find(row.symbol);
        ASSERT_GE(id, 0);
        const Instrument inst = market.GetUniverse().At(id);
        const bool option = inst.kind == InstrumentKind::Option;
        std::vector<Bar> path = option ? market.Series(id, oneMinute) : market.History().TodayMinutes(inst, kSessionMinutes);
        ASSERT_EQ(path.size(), static_cast<size_t>(kSessionMinutes));
        for (Bar& b : path) b.volume *= row.volumes;
        const std::vector<Bar> underlying =
            option ? market.History().TodayMinutes(market.GetUniverse().At(inst.underlying), kSessionMinutes) : std::vector<Bar>{};
        StreamKey last = 0;
        int quotes = 0;
        size_t events = 0;
        for (int m = 0; m < kSessionMinutes; ++m) {
            const std::vector<StreamEvent> minute = market.StreamMinute(inst, path, m, underlying);
            events += minute.size();
            const std::string fault = StreamFault(minute, &last, &quotes);
            ASSERT_EQ(fault, "") << "minute " << m;
        }
        EXPECT_GT(events, option ? 300u : 5000u);
        EXPECT_EQ(quotes > 0, inst.kind != InstrumentKind::Index);
    }
}

// A trade at a price of one tick meets a quote with its ask above its bid, at every price
// precision: no bid fits below such a trade, so it is at the bid, never at the ask.
TEST(MarketStream, ATradeAtOneTickIsQuotedWithASpread)
{
    for (const int decimals : {0, 2, 4, kMaxPriceDecimals}) {
        SCOPED_TRACE(decimals);
        Instrument inst;
        inst.ticker = "TICK";
        inst.exchange = "NYSE";
        inst.priceDecimals = decimals;
        inst.avgVolume = 390 * 1000;
        MinuteContext m;
        m.seed = 7;
        m.dayNumber = DayNumber(2026, 3, 2);
        m.openSecond = kSessionOpenSecond;
        const double tick = TickOf(inst);
        StreamKey last = 0;
        int quotes = 0, atAsk = 0;
        for (m.minute = 0; m.minute < 30; ++m.minute) {
            m.bar = Bar{AtSecondOfDay(m.dayNumber, m.openSecond + 60 * (m.minute + 1)), tick, tick, tick, tick, 3000, 0};
            const std::vector<StreamEvent> events = MinuteEvents(inst, m);
            ASSERT_EQ(StreamFault(events, &last, &quotes), "") << "minute " << m.minute;
            for (const StreamEvent& e : events) atAsk += e.trade && (e.flags & kTradeFlagAtAsk) != 0;
        }
        EXPECT_GT(quotes, 30);
        EXPECT_EQ(atAsk, 0);
    }
}
