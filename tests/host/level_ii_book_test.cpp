// Price levels of a Level II side and the meter's per-level totals and segments.

#include "host/level_ii_book.h"

#include <gtest/gtest.h>

#include "fake_book.h"

namespace {

struct WalkCase {
    const char* name;
    int side;
    int mode;
    double increment, percent;
    std::vector<double> prices;
    std::vector<int> levels;
};

class LevelWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(LevelWalk, RowsFallIntoTheirLevels)
{
    const WalkCase& c = GetParam();
    CBookLevelWalker walker(c.side, c.mode, c.increment, c.percent);
    std::vector<int> levels;
    for (double p : c.prices) {
        walker.Advance(p);
        levels.push_back(walker.Level());
    }
    EXPECT_EQ(levels, c.levels);
}

INSTANTIATE_TEST_SUITE_P(Book, LevelWalk, ::testing::Values(
    WalkCase{"EighthsBids", kBidSide, kLevelModeEighths, 0.05, 0.05, {20.5, 20.5, 20.4375, 20.375, 20.0}, {0, 0, 0, 1, 2}},
    WalkCase{"PercentOpensAtFivePercentBelow", kBidSide, kLevelModePercent, 0.05, 5, {20.0, 19.01, 19.0, 18.9}, {0, 0, 1, 1}},
    WalkCase{"AsksClimb", kAskSide, kLevelModeValue, 0.5, 0.05, {10.0, 10.25, 10.5, 11.0, 11.1}, {0, 0, 1, 2, 2}},
    WalkCase{"OnePriceNeverCloses", kBidSide, kLevelModePenny, 0.05, 0.05, {5.0, 5.0, 5.0}, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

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
    const BookMeter noColours = ComputeBookMeter(&set, kLevelModePenny, 0.05, 0.05, 0);
    EXPECT_TRUE(BookMeterSegments(noColours, 100, 0).empty());
    set.bids = {{20.0, 0, "X"}, {19.0, 0, "Y"}};
    const BookMeter empty = ComputeBookMeter(&set, kLevelModePenny, 0.05, 0.05, 4);
    EXPECT_EQ(empty.largest, 0u);
    EXPECT_TRUE(BookMeterSegments(empty, 100, 4).empty());
}

TEST(BookMeter, EmptySideTakesTheDefaultDivisor)
{
    FakeLevelIISet set;
    EXPECT_DOUBLE_EQ(BookPriceDivisor(&set, kBidSide), 100.0);
    set.bids = {{1.0, 1, "X"}};
    set.priceType = 2;
    EXPECT_DOUBLE_EQ(BookPriceDivisor(&set, kBidSide), 4.0);
}

} // namespace
