// The bid/ask chart's column walk, grid step and ranges.
#include <gtest/gtest.h>

#include "spreadbars_build.h"

using namespace spreadbars;

namespace {

constexpr std::uint32_t kT0 = 4000000000u;

Tick T(int kind, double price, std::uint32_t second, std::uint32_t size = 100, std::uint32_t flags = 0)
{
    Tick t;
    t.kind = kind;
    t.price = price;
    t.second = kT0 + second;
    t.size = size;
    t.flags = flags;
    return t;
}

// Column indexes (from the right) that hold anything, newest first.
std::vector<int> UsedColumns(const Walk& w)
{
    std::vector<int> used;
    for (int i = int(w.columns.size()) - 1; i >= 0; --i)
        if (w.columns[size_t(i)].HasTick())
            used.push_back(int(w.columns.size()) - 1 - i);
    return used;
}

} // namespace

TEST(SpreadBarsWalk, ColumnsAdvanceByKindSecondAndPrice)
{
    WalkOptions off, progress;
    progress.progressChart = true;
    WalkOptions spaced;
    spaced.barSpacing = 3;
    const struct {
        const char* name;
        TickList ticks;   // oldest first
        WalkOptions options;
        std::vector<int> used;   // columns from the right edge (the first at 10)
    } cases[] = {
        {"bid and ask in one second share a column", {T(kBid, 10, 0), T(kAsk, 10.1, 0)}, off, {10}},
        {"two equal bids, progress off: one column", {T(kBid, 10, 0), T(kBid, 10, 5)}, off, {10}},
        {"two equal bids, progress on: two columns", {T(kBid, 10, 0), T(kBid, 10, 5)}, progress, {10, 11}},
        {"a new bid price advances", {T(kBid, 10, 0), T(kBid, 10.01, 5)}, off, {10, 11}},
        {"another kind in another second advances", {T(kBid, 10, 0), T(kAsk, 10.1, 5)}, off, {10, 11}},
        {"spacing moves by its pixels", {T(kBid, 10, 0), T(kBid, 10.01, 5), T(kBid, 10.02, 9)}, spaced, {10, 13, 16}},
        {"hidden trades take no column", {T(kBid, 10, 0), T(kAsk, 10.2, 0), T(kTrade, 10.1, 3)}, off, {10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Walk w = WalkTicks(c.ticks, 0, 100, c.options);
        EXPECT_EQ(UsedColumns(w), c.used);
        EXPECT_TRUE(w.ranOut);
    }
}

TEST(SpreadBarsWalk, TradesAreBetweenOrOutsideTheQuotesInForce)
{
    WalkOptions o;
    o.showTrd = o.showOutside = true;
    const TickList ticks = {T(kBid, 10, 0), T(kAsk, 10.2, 0), T(kTrade, 10.2, 2), T(kTrade, 10.3, 4),
                            T(kBid, 10.4, 6), T(kTrade, 10.3, 8)};
    const Walk w = WalkTicks(ticks, 0, 100, o);
    // Newest first: 10.3 below the new bid 10.4 is outside; 10.3 above the ask 10.2 is outside;
    // 10.2 at the ask is between.
    std::vector<std::pair<double, double>> trades;
    for (int i = 99; i >= 0; --i)
        if (w.columns[size_t(i)].trade > 0 || w.columns[size_t(i)].outside > 0)
            trades.emplace_back(w.columns[size_t(i)].trade, w.columns[size_t(i)].outside);
    const std::vector<std::pair<double, double>> expected = {{0, 10.3}, {0, 10.3}, {10.2, 0}};
    EXPECT_EQ(trades, expected);
    EXPECT_DOUBLE_EQ(w.low, 10);
    EXPECT_DOUBLE_EQ(w.high, 10.4);
    EXPECT_EQ(w.newestTrade, 5);
    EXPECT_EQ(w.newestBid, 4);
    EXPECT_EQ(w.newestAsk, 1);
}

TEST(SpreadBarsWalk, VolumeFollowsItsSources)
{
    const TickList ticks = {T(kBid, 10, 0, 300), T(kAsk, 10.2, 0, 400), T(kTrade, 10.1, 2, 500, 0x1000),
                            T(kTrade, 10.2, 4, 700, 0x2000)};
    const struct { bool trades, quotes, separate; std::uint32_t total, bid, ask; } cases[] = {
        {false, false, false, 0, 0, 0},
        {true, false, false, 700, 0, 0},
        {false, true, false, 700, 0, 0},   // bid 300 + ask 400 in one column
        {true, false, true, 0, 500, 700},
        {false, true, true, 0, 300, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trades << c.quotes << c.separate);
        WalkOptions o;
        o.showTrd = true;
        o.volumeUseTrades = c.trades;
        o.volumeUseBidAsk = c.quotes;
        o.separate = c.separate;
        const Walk w = WalkTicks(ticks, 0, 100, o);
        EXPECT_EQ(w.maxVolume, c.total);
        EXPECT_EQ(w.maxBidVolume, c.bid);
        EXPECT_EQ(w.maxAskVolume, c.ask);
    }
}

TEST(SpreadBarsWalk, StopsAtTheLeftEdgeAndSurvivesNarrowCharts)
{
    TickList many;
    for (int i = 0; i < 100; ++i)
        many.push_back(T(kBid, 10 + i * 0.01, std::uint32_t(i * 2)));
    const Walk full = WalkTicks(many, 0, 40, WalkOptions{});
    EXPECT_FALSE(full.ranOut);
    EXPECT_EQ(UsedColumns(full).size(), 30u);   // columns 29 down to 0
    EXPECT_EQ(full.oldestIndex, 70);
    // The walk starts 11 pixels left of the right edge: narrower charts show nothing.
    for (auto [width, used] : {std::pair{0, 0}, {1, 0}, {5, 0}, {10, 0}, {11, 1}}) {
        SCOPED_TRACE(width);
        const Walk narrow = WalkTicks(many, 0, width, WalkOptions{});
        EXPECT_EQ(narrow.columns.size(), size_t(width));
        EXPECT_EQ(UsedColumns(narrow).size(), size_t(used));
    }
}

TEST(SpreadBarsScale, GridStepAndRanges)
{
    const struct { double range; int labels; double step; } steps[] = {
        {0.00001, 1, 0.00001}, {0.00002, 1, 0.00005}, {0.0003, 1, 0.0005}, {0.3, 10, 0.05},
        {0.31, 3, 0.5}, {7, 2, 5}, {0, 5, 0.00001},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.range);
        EXPECT_NEAR(GridStep(s.range, s.labels), s.step, s.step * 1e-9);
    }
    // Half a step added on each side, then trunc(low / step - 0.99999) and
    // trunc(high / step + 0.99999) steps.
    const Range plain = AutoRange(10.02, 10.28, 6, 0);   // step 0.05
    EXPECT_NEAR(plain.step, 0.05, 1e-12);
    EXPECT_NEAR(plain.low, 9.90, 1e-9);
    EXPECT_NEAR(plain.high, 10.35, 1e-9);
    const Range centred = AutoRange(10.0, 10.2, 4, 10.3);
    EXPECT_NEAR((centred.low + centred.high) / 2, 10.3, centred.step);
    EXPECT_EQ(AutoRange(0, 0, 4, 0).step, 0);
    EXPECT_EQ(AxisLabelCount(400, 16, 4), 8);
    EXPECT_EQ(VolumeSplitRow(100, 40, 300, 100), 110);
    EXPECT_EQ(VolumeSplitRow(100, 40, 0, 0), 120);
}

TEST(SpreadBarsScale, TimeLabelsTakeTheNearestOlderColumnWithATick)
{
    std::vector<Column> columns(100);
    for (int i : {99, 70, 45, 10})
        columns[size_t(i)].time = kT0 + std::uint32_t(i);
    // Slots at columns 66 and 33: the nearest older columns with a tick are 45 and 10.
    EXPECT_EQ(TimeLabelColumns(columns, 3), (std::vector<int>{45, 10}));
    EXPECT_TRUE(TimeLabelColumns(columns, 1).empty());
}
