#include "boxvolume_build.h"

#include <gtest/gtest.h>

namespace {

TEST(EquiVolume, HalfWidthFollowsVolume)
{
    const struct {
        const char* name;
        int barWidth;
        std::optional<std::uint32_t> volume;
        double vmin, vmax;
        int want;
    } cases[] = {
        {"all volumes equal: the base width", 3, 500, 500, 500, 3},
        {"the lowest volume: the base width", 1, 100, 100, 900, 1},
        {"the highest volume: 16 more", 1, 900, 100, 900, 17},
        {"half way: 8 more", 2, 500, 100, 900, 10},
        {"truncated, not rounded", 1, 149, 100, 900, 1},
        {"no volume read: the base width", 4, std::nullopt, 100, 900, 4},
        {"a volume past the range stays within 16", 1, 5000, 100, 900, 17},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvHalfWidth(c.barWidth, c.volume, c.vmin, c.vmax), c.want) << c.name;
}

TEST(EquiVolume, CentresFromTheRightEdge)
{
    // reference 189: 189 - 2 = 187; next reference 187 - 2 - 4 = 181; 181 - 5 = 176; ...
    EXPECT_EQ(EvCentres({2, 5, 1}, 200, 0, 4), (std::vector<int>{187, 176, 166}));
    // A box whose centre would lie left of the chart ends the walk.
    EXPECT_EQ(EvCentres({2, 5, 1}, 200, 170, 4), (std::vector<int>{187, 176}));
    EXPECT_TRUE(EvCentres({20}, 20, 0, 4).empty());
}

TEST(EquiVolume, BodyRectangles)
{
    const struct {
        const char* name;
        int yOpen, yClose, w;
        EvBody want;
        bool empty;
    } cases[] = {
        {"open above close", 10, 20, 2, {11, 19, 97, 103}, false},
        {"close above open, odd width one wider", 20, 10, 3, {11, 19, 96, 105}, false},
        {"same row: no body", 15, 15, 1, {16, 14, 98, 103}, true},
        {"two apart: one row", 15, 17, 2, {15, 16, 97, 103}, false},
    };
    for (const auto& c : cases) {
        const EvBody b = EvBodyRect(c.yOpen, c.yClose, 100, c.w);
        EXPECT_EQ(b.top, c.want.top) << c.name;
        EXPECT_EQ(b.bottom, c.want.bottom) << c.name;
        EXPECT_EQ(b.left, c.want.left) << c.name;
        EXPECT_EQ(b.right, c.want.right) << c.name;
        EXPECT_EQ(b.Empty(), c.empty) << c.name;
    }
}

TEST(EquiVolume, SplitLabelsAndTickIntervals)
{
    EXPECT_EQ(EvSplitLabel(0x0201), "2 for 1");
    EXPECT_EQ(EvSplitLabel(0x0302), "3 for 2");
    EXPECT_EQ(EvSplitLabel(0), "");   // a bar without an action is not labelled "0 for 0"
    EXPECT_TRUE(EvIsTickInterval("tick"));
    EXPECT_TRUE(EvIsTickInterval("Tick"));
    EXPECT_FALSE(EvIsTickInterval("5"));
}

// The times under the chart: a day's, week's or month's bar is named by its date (its time of
// day is the close of every bar); intraday and tick bars by their time.
TEST(EquiVolume, TimeLabelsNameDatesOfDailyAndLongerBars)
{
    // 2026-12-11 16:00:00: days from 1801-01-01, two-second units.
    const std::uint32_t t = std::uint32_t(82524) * 43200u + 28800u;
    const struct { const char* interval; const char* want; } cases[] = {
        {"D", "12/11/26"}, {"w", "12/11/26"}, {"M", "12/11/26"}, {"2W", "12/11/26"}, {"Q", "12/11/26"},
        {"Y", "12/11/26"}, {"5", "16:00:00"}, {"60", "16:00:00"}, {"Tick", "16:00:00"}, {"", "16:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvTimeLabel(t, c.interval), c.want) << c.interval;
}

} // namespace
