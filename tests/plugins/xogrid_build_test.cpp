#include "xogrid_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Rec {
    double low, high;
    int direction, boxes;
};

void ExpectRecords(const std::vector<PnfRecord>& got, const std::vector<Rec>& want, const char* name)
{
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].low, want[i].low, 1e-9) << name << " record " << i;
        EXPECT_NEAR(got[i].high, want[i].high, 1e-9) << name << " record " << i;
        EXPECT_EQ(got[i].direction, want[i].direction) << name << " record " << i;
        EXPECT_EQ(got[i].boxes, want[i].boxes) << name << " record " << i;
    }
}

TEST(PnfBuild, ColumnStepFromPricesNewestFirst)
{
    const struct {
        const char* name;
        double box, reversal;
        std::vector<double> prices;
        std::vector<Rec> records;
        double lowTrigger, highTrigger;
    } cases[] = {
        {"first price sets the triggers one reversal away", 1, 2, {10}, {}, 8, 12},
        {"no record while the range stays; the empty array moves lowTrigger", 1, 2, {10, 9.5}, {}, 10, 12},
        {"walking back lower makes an X record", 1, 2, {10, 9.5, 7.9}, {{9, 11, +1, 2}}, 7, 10},
        {"less than a reversal back up makes nothing", 1, 2, {10, 9.5, 7.9, 9.6}, {{9, 11, +1, 2}}, 7, 10},
        {"a price exactly on highTrigger is tested", 1, 2, {10, 12}, {{10, 12, -1, 2}}, 10, 13},
        {"a price exactly on lowTrigger is tested", 1, 2, {10, 8}, {{9, 11, +1, 2}}, 7, 10},
        {"after the first record one box is enough", 1, 2, {10, 12, 13},
         {{10, 12, -1, 2}, {12, 13, -1, 1}}, 11, 14},
        {"reversal 0 acts as one box", 1, 0, {10, 9}, {{10, 11, +1, 1}}, 8, 10},
        {"reversal below a box acts as one box", 1, 0.5, {10, 9}, {{10, 11, +1, 1}}, 8, 10},
        {"half boxes", 0.5, 1, {10, 9}, {{9.5, 10.5, +1, 2}}, 8.5, 10},
        {"prices on decimal box edges land on them", 0.1, 0.2, {1.0, 0.8}, {{0.9, 1.1, +1, 2}}, 0.7, 1.0},
        // Closes 14.75, 14, 13.5, 13.75 oldest first: 14 reaches the low trigger (moved up to
        // ceilBox(13.5)) from above the box it would fall from. No move, not a record of -1 box.
        {"a one-box reversal reaching the low trigger from above makes nothing", 1, 1,
         {13.75, 13.5, 14, 14.75}, {}, 14, 14},
        {"likewise below a one-box reversal", 1, 0.5, {13.75, 13.5, 14}, {}, 14, 14},
        {"and the next real move still counts", 1, 1, {13.75, 13.5, 14, 12}, {{13, 15, +1, 2}}, 11, 13},
    };
    for (const auto& c : cases) {
        PnfBuilder b(c.box, c.reversal);
        for (double p : c.prices)
            b.Feed(p, 0, 0, 0);
        ExpectRecords(b.Records(), c.records, c.name);
        EXPECT_NEAR(b.LowTrigger(), c.lowTrigger, 1e-9) << c.name;
        EXPECT_NEAR(b.HighTrigger(), c.highTrigger, 1e-9) << c.name;
    }
}

// A box near the smallest double, as a damaged block can hold, is used as the smallest sane box:
// the records stay finite and every one is at least one box of its direction.
TEST(PnfBuild, TinyBoxesAreTakenAsTheSmallestSaneBox)
{
    EXPECT_EQ(PnfSaneBoxSize(5e-324), kPnfMinBoxSize);
    EXPECT_EQ(PnfSaneBoxSize(0.25), 0.25);
    EXPECT_FALSE(PnfSettingsProblem(1e-12, 1).empty());
    EXPECT_TRUE(PnfSettingsProblem(0.0005, 0).empty());
}

PnfBar Bar(double open, double high, double low, double close, int day = 20261210, bool today = false)
{
    PnfBar b;
    b.complete = true;
    b.open = open;
    b.high = high;
    b.low = low;
    b.close = close;
    b.day = day;
    b.today = today;
    return b;
}

TEST(PnfBuild, BarsFeedByMethodNewestFirst)
{
    PnfSettings s;
    const struct {
        const char* name;
        int method;
        bool afterCompletion;
        std::vector<PnfBar> bars;   // oldest first
        std::vector<Rec> records;
    } cases[] = {
        {"closes", kPnfClose, false, {Bar(0, 0, 0, 7.9), Bar(0, 0, 0, 9.5), Bar(0, 0, 0, 10)}, {{9, 11, +1, 2}}},
        {"HighLow: open between high and low feeds the high first", kPnfHighLow, false,
         {Bar(10, 12, 8, 10)}, {{9, 13, +1, 4}}},
        {"HighLow: open at the high feeds the low first", kPnfHighLow, false,
         {Bar(12, 12, 8, 10)}, {{8, 12, -1, 4}}},
        {"an unknown method feeds nothing", 7, false, {Bar(0, 0, 0, 7.9), Bar(0, 0, 0, 10)}, {}},
        {"after completion the forming bar is left out", kPnfClose, true,
         {Bar(0, 0, 0, 7.9), Bar(0, 0, 0, 10), Bar(0, 0, 0, 5)}, {{9, 11, +1, 2}}},
    };
    for (const auto& c : cases) {
        s.method = c.method;
        s.showAfterCompletion = c.afterCompletion;
        ExpectRecords(BuildPointAndFigure(c.bars, s, false).records, c.records, c.name);
    }
    // Scrolled back, the newest bar shown is complete and is fed.
    s.method = kPnfClose;
    const auto scrolled = BuildPointAndFigure({Bar(0, 0, 0, 7.9), Bar(0, 0, 0, 10), Bar(0, 0, 0, 5)}, s, true);
    EXPECT_EQ(scrolled.records.front().direction, -1);
}

TEST(PnfBuild, MarksLastPriceAndSkippedBars)
{
    PnfSettings s;
    PnfBar unread = Bar(0, 0, 0, 50);
    unread.complete = false;
    // Oldest on the day before with a close far from the newer bar's open: the gap mark.
    const std::vector<PnfBar> bars = {Bar(0, 0, 0, 7.9, 20261209), Bar(10, 10, 10, 10, 20261210, true), unread};
    const PnfResult r = BuildPointAndFigure(bars, s, false);
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].gap, 1);
    EXPECT_EQ(r.records[0].today, 0);
    EXPECT_EQ(r.lastPrice, 10);
}

// Decimal boxes on the grids of their prices: a price exactly a reversal from the first makes a
// record of that many boxes, from every start price of a range, down and up, whatever the binary
// rounding of the trigger (70.32 - 0.01 is 70.30999999999999).
TEST(PnfBuild, AMoveOfExactlyAReversalMakesARecordFromEveryStart)
{
    const struct {
        const char* name;
        double box, unit;
        long boxUnits, firstStart, lastStart;
    } grids[] = {
        {"pennies", 0.01, 0.01, 1, 10, 20000},
        {"two cents", 0.02, 0.01, 2, 20, 20000},
        {"nickels", 0.05, 0.01, 5, 50, 20000},
        {"dimes", 0.1, 0.01, 10, 100, 20000},
        {"eighths", 0.125, 0.125, 1, 10, 2000},
        {"ten pips", 0.001, 0.00001, 100, 100000, 140000},
    };
    for (const auto& g : grids) {
        int wrong = 0;
        long first = -1;
        for (long start = g.firstStart; start <= g.lastStart; start += g.boxUnits)
            for (int reversalBoxes : {1, 3})
                for (int direction : {-1, +1}) {
                    const double perUnit = std::round(1 / g.unit);
                    PnfBuilder b(g.box, reversalBoxes * g.box);
                    b.Feed(double(start) / perUnit, 0, 0, 0);
                    b.Feed(double(start + direction * reversalBoxes * g.boxUnits) / perUnit, 0, 0, 0);
                    if (b.Records().size() != 1 || b.Records()[0].boxes != reversalBoxes) {
                        ++wrong;
                        if (first < 0)
                            first = start;
                    }
                }
        EXPECT_EQ(wrong, 0) << g.name << ", the first from " << first << " units";
    }
}

// Two days whose prices step by exactly one box mark a gap.
TEST(PnfBuild, ADayStepOfExactlyOneBoxIsAGap)
{
    PnfSettings s;
    s.boxSize = s.reversal = 0.01;
    const std::vector<PnfBar> bars = {Bar(0, 0, 0, 70.01, 20261209), Bar(70.02, 70.05, 70.02, 70.05, 20261210)};
    const PnfResult r = BuildPointAndFigure(bars, s, false);
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].boxes, 4);
    EXPECT_EQ(r.records[0].gap, 1);
}

// High/Low bars whose open lies exactly midway between high and low feed the high first at any
// price, so the same shape always makes the same column (the binary differences of 26.26 - 26.24
// and 26.28 - 26.26 made it an O column): two boxes each way in boxes of 0.01, a reversal of
// three boxes, an X column of four.
TEST(PnfBuild, AnOpenMidwayFeedsTheHighFirstAtAnyPrice)
{
    PnfSettings s;
    s.method = kPnfHighLow;
    s.boxSize = 0.01;
    s.reversal = 0.03;
    const struct { double open, high, low; } bars[] = {
        {26.26, 26.28, 26.24}, {0.07, 0.09, 0.05}, {1.05, 1.07, 1.03}, {70.31, 70.33, 70.29},
        {99.99, 100.01, 99.97}, {131316.76, 131316.78, 131316.74},
    };
    for (const auto& b : bars)
        ExpectRecords(BuildPointAndFigure({Bar(b.open, b.high, b.low, b.open)}, s, false).records,
                      {{b.low + 0.01, b.high + 0.01, +1, 4}}, std::to_string(b.open).c_str());
}

// A close one box from the one before makes a record of one box at any price: past about 1e7
// boxes from zero the binary difference of the two prices is no longer within a billionth of a
// box of one box, and the move was lost.
TEST(PnfBuild, AOneBoxMoveCountsAtAnyPrice)
{
    const struct { double box, older, newer; } moves[] = {
        {0.01, 20.00, 20.01},
        {0.01, 99999.99, 100000.00},
        {0.01, 131316.76, 131316.77},
        {0.01, 999999.99, 1000000.00},
        {0.01, 21474836.46, 21474836.47},   // the largest price in cents a feed word holds
        {0.05, 500000.00, 500000.05},
        {0.125, 1250000.00, 1250000.125},
        {0.0001, 1234.5678, 1234.5679},
        {1, 12345678, 12345679},
    };
    for (const auto& m : moves)
        for (int direction : {+1, -1}) {
            PnfSettings s;
            s.boxSize = s.reversal = m.box;
            const double older = direction > 0 ? m.older : m.newer, newer = direction > 0 ? m.newer : m.older;
            const auto records = BuildPointAndFigure({Bar(0, 0, 0, older), Bar(0, 0, 0, newer)}, s, false).records;
            const std::string name = std::to_string(older) + " to " + std::to_string(newer);
            ASSERT_EQ(records.size(), 1u) << name;
            EXPECT_EQ(records[0].boxes, 1) << name;
            EXPECT_EQ(records[0].direction, direction) << name;   // rising to the present: X
        }
}

PnfRecord R(double low, double high, int direction, std::uint32_t time = 0)
{
    return PnfRecord{low, high, 0, direction, 1, 0, time};
}

TEST(PnfPattern, DoubleAndTripleBottoms)
{
    PnfSettings s;   // box 1, reversal 2
    const struct {
        const char* name;
        std::vector<PnfRecord> records;   // newest first
        int columns;
        bool found;
        const char* pattern;
    } cases[] = {
        {"O column below the previous bottom", {R(5, 8, -1), R(6, 9, +1), R(7, 10, -1, 42)}, 99, true, "Double Bottom"},
        {"only the newest record of an older column counts",
         {R(5, 8, -1), R(6, 9, +1), R(3, 6, +1), R(7, 10, -1, 42), R(2, 7, -1)}, 99, true, "Double Bottom"},
        {"equal bottoms are no breakdown", {R(7, 8, -1), R(7.5, 9, +1), R(7, 10, -1)}, 99, false, ""},
        {"the column between went lower", {R(5, 8, -1), R(4, 9, +1), R(7, 10, -1)}, 99, false, ""},
        {"an X column whose column before went lower", {R(9, 12, +1), R(8, 11, -1), R(10, 13, +1)}, 99, false, ""},
        {"an X column is tested by the same steps", {R(4, 6, +1), R(8, 11, -1), R(7, 10, +1, 42)}, 99, true,
         "Double Bottom"},
        {"columns left of the window are not looked at", {R(5, 8, -1), R(6, 9, +1), R(7, 10, -1)}, 2, false, ""},
        {"a third equal bottom", {R(5, 8, -1), R(6, 9, +1), R(7, 10, -1, 42), R(8, 11, +1), R(7, 9, -1)},
         99, true, "Triple Bottom"},
        {"the column before went lower: stays a double", {R(5, 8, -1), R(6, 9, +1), R(7, 10, -1, 42),
         R(4, 11, +1), R(7, 9, -1)}, 99, true, "Double Bottom"},
    };
    for (const auto& c : cases) {
        const PnfPattern p = FindPnfPattern(c.records, s, c.columns);
        EXPECT_EQ(p.found, c.found) << c.name;
        EXPECT_EQ(p.name, c.pattern) << c.name;
        if (c.found) {
            EXPECT_EQ(p.level, 7) << c.name;
            EXPECT_EQ(p.time, 42u) << c.name;
        }
    }
    s.alertDoubleBottom = false;
    const PnfPattern quiet = FindPnfPattern(cases[0].records, s, 99);
    EXPECT_TRUE(quiet.found);
    EXPECT_EQ(quiet.name, "");
}

TEST(PnfPattern, BreakoutAndReversalLevels)
{
    PnfSettings s;
    s.boxSize = 1;
    s.reversal = 3;
    const PnfPattern o = FindPnfPattern({R(5, 8, -1)}, s, 99);
    EXPECT_EQ(o.breakout, 4);
    EXPECT_EQ(o.reversal, 8);
    const PnfPattern x = FindPnfPattern({R(5, 8, +1)}, s, 99);
    EXPECT_EQ(x.breakout, 8);
    EXPECT_EQ(x.reversal, 4);
    EXPECT_EQ(FindPnfPattern({}, s, 99).breakout, 0);
}

TEST(PnfBuild, BoxSizeAndReversalChecks)
{
    const struct {
        double box, reversal;
        const char* problem;
    } cases[] = {
        {0.5, 0, ""},
        {1, 2, ""},
        {0, 2, "The box size must be greater than 0"},
        {-1, 2, "The box size must be greater than 0"},
        {std::nan(""), 2, "The box size must be greater than 0"},
        {1, -0.01, "The reversal amount must be 0 or more"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PnfSettingsProblem(c.box, c.reversal), c.problem) << c.box << " " << c.reversal;
}

} // namespace
