// Price levels of a Level II side and the meter's per-level totals and segments.

#include "host/level_ii_book.h"

#include <gtest/gtest.h>

#include "fake_book.h"
#include "marketdata/data_feed.h"

namespace {

// One walk: the side and level mode with their increment, percent and price divisor, the prices in
// book order, and the level expected after each price.
struct WalkCase {
    const char* name;
    int side;
    int mode;
    double increment, percent;
    double divisor;
    std::vector<double> prices;
    std::vector<int> levels;
};

class LevelWalk : public ::testing::TestWithParam<WalkCase> {};

// Feeds the prices to one walker in turn and reads Level after each Advance, so a case checks both
// where a level opens and that it holds for the rows in between.
TEST_P(LevelWalk, RowsFallIntoTheirLevels)
{
    const WalkCase& c = GetParam();
    CBookLevelWalker walker(c.side, c.mode, c.increment, c.percent, c.divisor);
    std::vector<int> levels;
    for (double p : c.prices) {
        walker.Advance(p);
        levels.push_back(walker.Level());
    }
    EXPECT_EQ(levels, c.levels);
}

// In EighthsBids the divisor 16 puts an eighth at 0.125. 20.4375 is a sixteenth below 20.5 and
// stays on level 0, 20.375 opens level 1, and 20.0 opens only level 2 although it is three eighths
// further down. DimeBids shows the same from 1.0 to 0.3: a level advances by one however far the
// price jumps. In the percent case, five percent of 20.0 is 1.0, so 19.01 stays on level 0 and
// 19.0 opens level 1.
INSTANTIATE_TEST_SUITE_P(Book, LevelWalk, ::testing::Values(
    WalkCase{"EighthsBids", kBidSide, kLevelModeEighths, 0.05, 0.05, 16, {20.5, 20.5, 20.4375, 20.375, 20.0}, {0, 0, 0, 1, 2}},
    WalkCase{"PercentOpensAtFivePercentBelow", kBidSide, kLevelModePercent, 0.05, 5, 100, {20.0, 19.01, 19.0, 18.9}, {0, 0, 1, 1}},
    WalkCase{"AsksClimb", kAskSide, kLevelModeValue, 0.5, 0.05, 100, {10.0, 10.25, 10.5, 11.0, 11.1}, {0, 0, 1, 2, 2}},
    WalkCase{"OnePriceNeverCloses", kBidSide, kLevelModePenny, 0.05, 0.05, 100, {5.0, 5.0, 5.0}, {0, 0, 0}},
    // Prices a step apart whose binary difference falls short of the step (70.32 - 0.01 is
    // 70.30999999999999): each still opens the next level.
    WalkCase{"PennyBids703x", kBidSide, kLevelModePenny, 0.05, 0.05, 100, {70.33, 70.32, 70.31}, {0, 1, 2}},
    WalkCase{"PennyBids7041", kBidSide, kLevelModePenny, 0.05, 0.05, 100, {70.41, 70.40}, {0, 1}},
    WalkCase{"PennyAsks7043", kAskSide, kLevelModePenny, 0.05, 0.05, 100, {70.43, 70.44}, {0, 1}},
    WalkCase{"TwoCentAsks4177", kAskSide, kLevelModeValue, 0.02, 0.05, 100, {41.77, 41.78, 41.79}, {0, 0, 1}},
    WalkCase{"PennyBidsUnderADime", kBidSide, kLevelModePenny, 0.05, 0.05, 100, {0.07, 0.06, 0.03, 0.02}, {0, 1, 2, 3}},
    WalkCase{"DimeBids", kBidSide, kLevelModeValue, 0.1, 0.05, 100, {1.2, 1.1, 1.0, 0.3, 0.2}, {0, 1, 2, 3, 4}},
    WalkCase{"DimeAsks", kAskSide, kLevelModeValue, 0.1, 0.05, 100, {0.2, 0.3, 1.0, 1.1}, {0, 1, 2, 3}},
    // An eighth on a cent grid is 12.5 cents: 12 cents stay on the level, 13 open the next.
    WalkCase{"EighthsOnCentBids", kBidSide, kLevelModeEighths, 0.05, 0.05, 100, {20.50, 20.38, 20.37, 20.25, 20.24}, {0, 0, 1, 1, 2}},
    WalkCase{"EighthsOnCentAsks", kAskSide, kLevelModeEighths, 0.05, 0.05, 100, {20.50, 20.62, 20.63, 20.75, 20.76}, {0, 0, 1, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// Ladders of prices one step apart, from every start price of a range, on both sides: with a row
// short of a step between, the rows fall into levels 0, 0, 1, 2, 3, in the walker that colours
// the panes and in the meter's totals alike.
struct LadderCase {
    const char* name;
    int mode;
    double increment;
    unsigned priceType;
    long stepUnits;   // the mode's step on the grid of the price type
    long firstStart, lastStart;
};

class LevelLadder : public ::testing::TestWithParam<LadderCase> {};

TEST_P(LevelLadder, EveryStepOpensOneLevelOnBothSides)
{
    const LadderCase& c = GetParam();
    const double divisor = double(PriceTypeDenominator(PriceTypeCode(c.priceType)));
    std::vector<std::string> wrong;
    for (int side : {kBidSide, kAskSide}) {
        // Bids ladder downward and asks upward, one step of the mode at a time.
        const long toward = side == kBidSide ? -1 : +1;
        for (long start = c.firstStart; start <= c.lastStart; ++start) {
            std::vector<long> units{start};
            std::vector<int> expected{0};
            // When a step spans more than one unit, a rung one unit short of a step is added, and
            // it must stay on level 0.
            if (c.stepUnits > 1) {
                units.push_back(start + toward * (c.stepUnits - 1));
                expected.push_back(0);
            }
            for (int k = 1; k <= 3; ++k) {
                units.push_back(start + toward * k * c.stepUnits);
                expected.push_back(k);
            }
            CBookLevelWalker walker(side, c.mode, c.increment, 0.05, divisor);
            FakeLevelIISet set;
            set.priceType = c.priceType;
            auto& rows = side == kBidSide ? set.bids : set.asks;
            std::vector<int> levels;
            std::vector<std::uint32_t> totals(3, 0);
            for (size_t i = 0; i < units.size(); ++i) {
                // Prices are built from whole grid units over the divisor, the same values the
                // fake set turns back into units with llround.
                const double price = double(units[i]) / divisor;
                walker.Advance(price);
                levels.push_back(walker.Level());
                // Sizes are distinct powers of two, so a total shows exactly which rows it summed:
                // rows 0 and 1 of a two-unit ladder give 3 on level 0.
                const unsigned size = 1u << i;
                rows.push_back({price, size, "M" + std::to_string(i)});
                // Only levels 0 to 2 get a total. The row on level 3 opens a level that no later
                // row closes, and the meter is expected to leave such a level out.
                if (expected[i] < 3)
                    totals[size_t(expected[i])] += size;
            }
            const BookMeter m = ComputeBookMeter(&set, c.mode, c.increment, 0.05, 8);
            const auto& meterTotals = side == kBidSide ? m.bid.totals : m.ask.totals;
            // Failures are collected rather than asserted per ladder, so one run reports how many
            // starts went wrong.
            if (levels != expected || meterTotals != totals)
                wrong.push_back((side == kBidSide ? "bids from " : "asks from ") + std::to_string(start));
        }
    }
    // The message is built only when the expectation fails, so front() is read only when wrong has
    // an entry.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " ladders wrong, the first: " << wrong.front();
}

// Each first start is three steps plus one unit or more, which keeps the lowest bid rung above
// zero. For example, nickels from 16 go 16, 12, 11, 6, 1.
INSTANTIATE_TEST_SUITE_P(Book, LevelLadder, ::testing::Values(
    LadderCase{"PennyOnCents", kLevelModePenny, 0.05, 12, 1, 5, 15000},
    LadderCase{"TwoCentsOnCents", kLevelModeValue, 0.02, 12, 2, 7, 15000},
    LadderCase{"NickelsOnCents", kLevelModeValue, 0.05, 12, 5, 16, 15000},
    LadderCase{"DimesOnMils", kLevelModeValue, 0.1, 13, 100, 400, 20000},
    LadderCase{"EighthsOnEighths", kLevelModeEighths, 0.05, 3, 1, 4, 2000},
    LadderCase{"EighthsOnSixteenths", kLevelModeEighths, 0.05, 4, 2, 7, 4000},
    LadderCase{"PennyOnPennyStockTicks", kLevelModePenny, 0.05, 14, 100, 400, 20000}),
    [](const auto& info) { return std::string(info.param.name); });

// Penny mode puts each of the six bids, a dollar apart, on its own level. With four colours, only
// the first four of the five closed levels are totalled, and each side yields four segments laid
// end to end, with the colour matching the level.
TEST(BookMeter, FourColoursCutSixLevelsToFourSegmentsPerSide)
{
    FakeLevelIISet set;
    for (int i = 0; i < 6; ++i) {
        set.bids.push_back({20.0 - i, 100u * (i + 1), "B" + std::to_string(i)});
        set.asks.push_back({21.0 + i, 100, "A" + std::to_string(i)});
    }
    const BookMeter m = ComputeBookMeter(&set, kLevelModePenny, 0.05, 0.05, 4);
    EXPECT_EQ(m.bid.totals, (std::vector<std::uint32_t>{100, 200, 300, 400}));
    EXPECT_EQ(m.bid.running, 1000u);   // the row that opened the fifth level is not counted
    EXPECT_EQ(m.ask.totals.size(), 4u);
    EXPECT_EQ(m.largest, 1000u);
    const auto segments = BookMeterSegments(m, 100, 4);
    ASSERT_EQ(segments.size(), 8u);
    EXPECT_EQ(segments[0].length, 10);   // 100 / 1000 of the half width
    EXPECT_EQ(segments[1].start, 10);
    EXPECT_EQ(segments[3].colour, 3u);
}

TEST(BookMeter, BidsAtOnePriceDrawNoBidSegmentButStillScaleTheAsks)
{
    FakeLevelIISet set;
    // Both bids share one price, so their level never closes and gives no total. Their 1000 still
    // sets largest, which keeps the lone ask segment of 100 at length 10.
    set.bids = {{20.0, 500, "X"}, {20.0, 500, "Y"}};
    set.asks = {{21.0, 100, "A"}, {22.0, 100, "B"}};
    const BookMeter m = ComputeBookMeter(&set, kLevelModePenny, 0.05, 0.05, 4);
    EXPECT_TRUE(m.bid.totals.empty());
    EXPECT_EQ(m.largest, 1000u);
    const auto segments = BookMeterSegments(m, 100, 4);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].side, kAskSide);
    EXPECT_EQ(segments[0].length, 10);
}

TEST(BookMeter, NoSegmentsWithoutColoursOrWithoutSize)
{
    FakeLevelIISet set;
    set.bids = {{20.0, 100, "X"}, {19.0, 100, "Y"}};
    set.asks = {{21.0, 0, "A"}, {22.0, 0, "B"}};
    // Zero colours yield no segments even though the bids have size.
    const BookMeter noColours = ComputeBookMeter(&set, kLevelModePenny, 0.05, 0.05, 0);
    EXPECT_TRUE(BookMeterSegments(noColours, 100, 0).empty());
    // With every size zero on both sides, largest is 0 and nothing is drawn.
    set.bids = {{20.0, 0, "X"}, {19.0, 0, "Y"}};
    const BookMeter empty = ComputeBookMeter(&set, kLevelModePenny, 0.05, 0.05, 4);
    EXPECT_EQ(empty.largest, 0u);
    EXPECT_TRUE(BookMeterSegments(empty, 100, 4).empty());
}

TEST(BookMeter, EmptySideTakesTheDefaultDivisor)
{
    FakeLevelIISet set;
    // A side with no rows falls back to a divisor of 100. Once a row exists, the set's price type
    // decides it, here type 2 giving 4.
    EXPECT_DOUBLE_EQ(BookPriceDivisor(&set, kBidSide), 100.0);
    set.bids = {{1.0, 1, "X"}};
    set.priceType = 2;
    EXPECT_DOUBLE_EQ(BookPriceDivisor(&set, kBidSide), 4.0);
}

} // namespace
