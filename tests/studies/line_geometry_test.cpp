// The tools' time axis without a chart: bars at 1000, 1010, ... 1040 and then a gap to 1100,
// interval 10; the newest bar's column at x 500, 10 pixels per bar.
#include <gtest/gtest.h>

#include "studies/line_geometry.h"

namespace {

LineDrawContext Axis()
{
    LineDrawContext c;
    c.bars = {1000, 1010, 1020, 1030, 1040, 1100};
    c.interval = 10;
    c.newestX = 500;
    c.barSpacing = 10;
    c.drawMin = 0;
    c.drawMax = 100;
    return c;
}

CChartPoint At(FeedTime time, double price = 0)
{
    CChartPoint p;
    p.time = time;
    p.price = price;
    return p;
}

} // namespace

TEST(LineGeometry, TimesMapToBarPositionsAndBack)
{
    const LineDrawContext c = Axis();
    const struct {
        FeedTime time;
        double position;
    } cases[] = {
        {1000, 0}, {1030, 3}, {1100, 5},   // bars: their places
        {1070, 4.5},                       // inside a gap: between its two bars
        {990, -1}, {900, -10},             // before the data: by the interval
        {1110, 6}, {1400, 35},             // after it
    };
    for (const auto& c2 : cases) {
        EXPECT_DOUBLE_EQ(c.Position(c2.time), c2.position) << c2.time;
        EXPECT_EQ(c.TimeAt(c2.position), c2.time) << c2.position;
    }
    EXPECT_EQ(c.PointToX(At(1100)), 500);
    EXPECT_EQ(c.PointToX(At(1110)), 510);
    EXPECT_EQ(c.PointToX(At(990)), 440);
    // Far past either end a time stays a real one: never 0 (unset) nor all bits (not placed).
    EXPECT_EQ(c.TimeAt(-1e9), 1u);
    EXPECT_EQ(c.TimeAt(1e9), kLtUnplaced - 1);
}

TEST(LineGeometry, ShiftsMoveByWholeBars)
{
    const LineDrawContext c = Axis();
    const struct {
        FeedTime from;
        long bars;
        FeedTime to;
    } cases[] = {
        {1030, 2, 1100},   // across the gap: one bar is one bar
        {1100, 1, 1110},   // past the newest bar: by the interval, not 0
        {1100, -5, 1000},
        {400, 1, 410},     // an end far off-window moves by one bar, no more
        {995, 2, 1015},    // from before the data into it, half a bar off as before
        {1040, 0, 1040},
    };
    for (const auto& s : cases)
        EXPECT_EQ(c.ShiftTime(s.from, s.bars), s.to) << s.from << " + " << s.bars;
}

TEST(LineGeometry, TheBoxFollowsThePlotEdges)
{
    LineDrawContext c = Axis();
    EXPECT_TRUE(c.IsInBox(At(1000, 50)));
    EXPECT_FALSE(c.IsInBox(At(1110, 50)));   // without pixel edges: the first to the last bar
    EXPECT_FALSE(c.IsInBox(At(1050, 101)));
    c.plotLeft = 400;
    c.plotRight = 520;
    EXPECT_DOUBLE_EQ(c.BoxLeft(), -5);
    EXPECT_DOUBLE_EQ(c.BoxRight(), 7);
    EXPECT_TRUE(c.IsInBox(At(1110, 50)));    // in the margin right of the newest bar
    EXPECT_FALSE(c.IsInBox(At(940, 50)));
}

// Ticks of one time stand in their own columns: the box's edge can fall between them.
TEST(LineGeometry, ATickIsInTheBoxByItsOwnColumn)
{
    LineDrawContext c;
    c.bars = {1000, 1000, 1000, 1010};
    c.newestX = 500;
    c.barSpacing = 10;
    c.drawMin = 0;
    c.drawMax = 100;
    c.plotLeft = 475;   // between the first and the second tick of 1000
    c.plotRight = 520;
    CChartPoint first = At(1000, 50), third = At(1000, 50);
    third.extra1 = 2;
    EXPECT_FALSE(c.IsInBox(first));
    EXPECT_TRUE(c.IsInBox(third));
    EXPECT_EQ(c.PointToX(first), 470);
    EXPECT_EQ(c.PointToX(third), 490);
}
