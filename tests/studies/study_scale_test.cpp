// Study scale: value <-> pixel row with one offset both ways, logarithmic and inverted scales,
// drawing ranges, pane rectangles and the recent-bars column.

#include <gtest/gtest.h>

#include <cmath>

#include "study_test_util.h"

using studytest::ScaleStudy;

namespace {

WinRect Pane(int top, int bottom) { return WinRect{100, top, 500, bottom}; }

TEST(StudyScaleTest, ValueToPixelTable)
{
    // Pane rows 10..110: values map between row 14 (top) and row 106 (bottom).
    const struct {
        double bottom, top;
        int log;
        double value;
        int y;
    } rows[] = {
        {100, 200, 0, 200, 14},
        {100, 200, 0, 100, 106},
        {100, 200, 0, 150, 60},
        {100, 200, 0, 250, -32},     // above the pane: not clamped here
        {100, 200, 0, 0, 198},
        {-50, 50, 0, 0, 60},
        {10, 1000, 1, 100, 60},      // log: 100 is halfway between 10 and 1000
        {10, 1000, 1, 1000, 14},
        {10, 1000, 1, 10, 106},
        {1, 1, 0, 1, 0},             // empty range: row 0
    };
    for (const auto& r : rows) {
        ScaleStudy s;
        s.SetPane(Pane(10, 110));
        s.SetLogScale(r.log);
        s.SetDrawRange(r.bottom, r.top);
        EXPECT_EQ(s.ValueToY(r.value), r.y) << r.bottom << ".." << r.top << " log " << r.log << " v " << r.value;
    }
}

TEST(StudyScaleTest, PixelToValueUsesTheSameOffset)
{
    const struct { double bottom, top; int log; int y; double value; } rows[] = {
        {100, 200, 0, 14, 200},
        {100, 200, 0, 106, 100},
        {100, 200, 0, 60, 150},
        {10, 1000, 1, 60, 100},
        {10, 1000, 1, 14, 1000},
    };
    for (const auto& r : rows) {
        ScaleStudy s;
        s.SetPane(Pane(10, 110));
        s.SetLogScale(r.log);
        s.SetDrawRange(r.bottom, r.top);
        EXPECT_NEAR(s.YToValue(r.y), r.value, 1e-9 * std::fabs(r.value)) << r.y;
    }
    // Every row of the pane, on odd ranges and both scales, maps back to itself: the price the
    // cursor shows is the price drawn under it.
    const struct { double bottom, top; int log; } ranges[] = {
        {100, 200, 0}, {13.37, 14.11, 0}, {-3.3, 7.7, 0}, {0.5, 3117.25, 1}, {101.1, 102.3, 1},
    };
    for (const auto& range : ranges) {
        for (int inverted = 0; inverted < 2; ++inverted) {
            ScaleStudy s;
            s.SetPane(Pane(7, 330));
            s.SetLogScale(range.log);
            s.SetDrawRange(range.bottom, range.top);
            if (inverted)
                s.SetInvertScale(1);
            for (int y = 7 + 4; y <= 330 - 4; ++y) {
                ASSERT_EQ(s.ValueToY(s.YToValue(y)), y) << range.bottom << ".." << range.top << " inv " << inverted;
            }
        }
    }
}

TEST(StudyScaleTest, LogScaleDrawRangeAndFloor)
{
    ScaleStudy s;
    s.SetPane(Pane(0, 108));
    s.SetLogScale(1);
    s.SetDataRange(20, 80);
    s.SetDrawRange(0, 100);
    double bottom = 0, top = 0;
    s.GetDrawRange(&bottom, &top);
    EXPECT_DOUBLE_EQ(bottom, 10.0);   // half the data minimum
    EXPECT_DOUBLE_EQ(top, 100.0);

    s.SetDataRange(0, 80);            // no positive minimum: the smallest positive double
    s.SetDrawRange(-5, 100);
    s.GetDrawRange(&bottom, &top);
    EXPECT_DOUBLE_EQ(bottom, kSmallestPositive);

    // Values at or below 0 sit at the floor's row, far below the pane.
    s.SetDrawRange(10, 100);
    EXPECT_GT(s.ValueToY(0.0), 10000);
    EXPECT_EQ(s.ValueToY(0.0), s.ValueToY(-7.0));

    // A linear scale keeps non-positive bounds.
    ScaleStudy linear;
    linear.SetDataRange(20, 80);
    linear.SetDrawRange(-10, 0);
    linear.GetDrawRange(&bottom, &top);
    EXPECT_DOUBLE_EQ(bottom, -10.0);
    EXPECT_DOUBLE_EQ(top, 0.0);
}

TEST(StudyScaleTest, InvertedScaleSwapsOnEveryCall)
{
    ScaleStudy s;
    s.SetPane(Pane(10, 110));
    s.SetDrawRange(100, 200);
    s.SetInvertScale(1);
    double bottom = 0, top = 0;
    s.GetDrawRange(&bottom, &top);
    EXPECT_EQ(bottom, 200);
    EXPECT_EQ(top, 100);
    EXPECT_EQ(s.ValueToY(100), 14);   // the low value now at the top
    s.SetInvertScale(1);              // the same flag again swaps back
    s.GetDrawRange(&bottom, &top);
    EXPECT_EQ(bottom, 100);
    EXPECT_EQ(top, 200);

    // SetDrawRange on an inverted scale stores the range upside down.
    ScaleStudy inv;
    inv.SetInvertScale(1);
    inv.SetDrawRange(1, 2);
    inv.GetDrawRange(&bottom, &top);
    EXPECT_EQ(bottom, 2);
    EXPECT_EQ(top, 1);
}

TEST(StudyScaleTest, RectsVisibleBarsAndRecentColumn)
{
    ScaleStudy s;
    // Axis rectangles take the pane's top and bottom; visible bars (width - 8) / spacing.
    s.SetRects(WinRect{50, 20, 458, 220}, WinRect{0, 0, 50, 500}, WinRect{458, 5, 520, 9}, 4, 1);
    EXPECT_EQ(s.GetVisibleBars(), 100);
    EXPECT_EQ(s.LeftAxisRect(), (WinRect{0, 20, 50, 220}));
    EXPECT_EQ(s.RightAxisRect(), (WinRect{458, 20, 520, 220}));
    s.SetRects(WinRect{50, 20, 458, 220}, WinRect{}, WinRect{}, 4, 1);
    EXPECT_TRUE(s.LeftAxisRect().isEmpty());

    // The column from the n-th newest bar to the right axis' right edge.
    s.SetRects(WinRect{50, 20, 458, 220}, WinRect{}, WinRect{458, 0, 520, 1}, 4, 1);
    const WinRect r = s.GetRecentBarsRect(2, 4);
    EXPECT_EQ(r, (WinRect{458 - 11 - 12, 20, 520, 220}));

    // Axis parameters: right on, left off for a new study.
    EXPECT_EQ(s.UsesRightAxis(), 1);
    EXPECT_EQ(s.UsesLeftAxis(), 0);
    ASSERT_GE(s.Params().size(), 2u);
    EXPECT_EQ(s.Params()[0]->Name(), "AxisLeft");
    EXPECT_EQ(s.Params()[0]->Id(), 1206);
    EXPECT_EQ(s.Params()[1]->Name(), "AxisRight");
    EXPECT_EQ(s.Params()[1]->Id(), 1207);
}

TEST(StudyScaleTest, AxisLabelsOnlyInsideThePane)
{
    ScaleStudy s;
    s.SetPane(Pane(10, 110));
    s.AddAxisLabelValue(1234.5, 255, 9, "");
    s.AddAxisLabelValue(1234.5, 255, 111, "");
    EXPECT_TRUE(s.ValueLabels().empty());
    s.AddAxisLabelValue(1234567.125, 255, 10, "");
    s.AddAxisLabelValue(2.5, 255, 110, "Hi");
    ASSERT_EQ(s.ValueLabels().size(), 2u);
    EXPECT_EQ(s.ValueLabels()[0].text, "1,234,567.125");
    EXPECT_EQ(s.ValueLabels()[1].text, "Hi 2.5");

    // Field cursor values without a record set: an empty line with the label, unless the study
    // stays out of the cursor window.
    s.AddFieldCursorValue(3, 1, "Close");
    ASSERT_EQ(s.CursorValues().size(), 1u);
    EXPECT_EQ(s.CursorValues()[0].label, "Close");
    EXPECT_EQ(s.CursorValues()[0].text, "");
    s.SetShowInCursorWindow(0);
    s.AddFieldCursorValue(3, 1, "Close");
    s.AddDateTimeCursorValues(1);
    EXPECT_EQ(s.CursorValues().size(), 1u);
    s.AddCursorText("x", 1, "Always");   // the plain adders always add
    EXPECT_EQ(s.CursorValues().size(), 2u);
}

} // namespace
