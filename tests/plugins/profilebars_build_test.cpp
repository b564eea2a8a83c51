#include "profilebars_build.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

std::uint32_t FeedTime(int y, int m, int d, int hh = 0, int mm = 0)
{
    using namespace std::chrono;
    const sys_days base{year{1801} / January / 1};
    const sys_days day{year{y} / month{unsigned(m)} / std::chrono::day{unsigned(d)}};
    return std::uint32_t((day - base).count()) * 43200u + std::uint32_t(hh * 1800 + mm * 30);
}

ProfileInput Bar(std::uint32_t time, double low, double high, double open = 0, double close = 0)
{
    return {true, time, open, high, low, close};
}

TEST(ProfileBuild, WeekdayCountsFromSunday)
{
    EXPECT_EQ(ProfileWeekday(2020, 1, 12), 1);   // Sunday
    EXPECT_EQ(ProfileWeekday(2020, 1, 13), 2);   // Monday
    EXPECT_EQ(ProfileWeekday(2020, 1, 18), 7);   // Saturday
    EXPECT_EQ(ProfileWeekday(1801, 1, 1), 5);    // Thursday
}

TEST(ProfileBuild, PeriodBoundariesByInterval)
{
    struct Day { int y, m, d, hh, mm; };
    const struct {
        const char* interval;
        std::vector<Day> bars;                 // oldest first
        std::vector<size_t> sizes;             // bars per period, newest period first
        std::vector<int> dates;                // yyyymmdd of each period's newest bar
    } cases[] = {
        {"M", {{2019, 12, 31, 0, 0}, {2020, 1, 2, 0, 0}, {2020, 6, 1, 0, 0}}, {2, 1}, {20200601, 20191231}},
        {"W", {{2020, 1, 27, 0, 0}, {2020, 2, 3, 0, 0}, {2020, 2, 10, 0, 0}}, {2, 1}, {20200210, 20200127}},
        // Thu, Fri | Mon, Tue: going back from Monday (2) to Friday (6) the weekday number rises.
        {"D", {{2020, 1, 9, 0, 0}, {2020, 1, 10, 0, 0}, {2020, 1, 13, 0, 0}, {2020, 1, 14, 0, 0}}, {2, 2},
         {20200114, 20200110}},
        // Monday to the Monday before: the number does not rise, so the period runs on.
        {"D", {{2020, 1, 6, 0, 0}, {2020, 1, 13, 0, 0}}, {2}, {20200113}},
        {"60", {{2020, 1, 13, 10, 0}, {2020, 1, 13, 11, 0}, {2020, 1, 14, 10, 0}}, {1, 2}, {20200114, 20200113}},
        {"30", {{2020, 1, 31, 15, 30}, {2020, 2, 3, 9, 30}, {2020, 2, 3, 10, 0}}, {2, 1}, {20200203, 20200131}},
        // A month interval ignores the day and the month within a year.
        {"M", {{2020, 1, 2, 0, 0}, {2020, 12, 1, 0, 0}}, {2}, {20201201}},
    };
    for (const auto& c : cases) {
        std::vector<ProfileInput> records;
        for (const Day& d : c.bars)
            records.push_back(Bar(FeedTime(d.y, d.m, d.d, d.hh, d.mm), 1, 2));
        const auto periods = GroupProfilePeriods(records, c.interval);
        ASSERT_EQ(periods.size(), c.sizes.size()) << c.interval;
        for (size_t i = 0; i < periods.size(); ++i) {
            EXPECT_EQ(periods[i].bars.size(), c.sizes[i]) << c.interval << " period " << i;
            EXPECT_EQ(periods[i].year * 10000 + periods[i].month * 100 + periods[i].day, c.dates[i])
                << c.interval << " period " << i;
        }
    }
}

TEST(ProfileBuild, PeriodOpenCloseAndSkippedRecords)
{
    std::vector<ProfileInput> records = {
        Bar(FeedTime(2020, 1, 13, 9, 30), 10, 11, 10.5, 10.75),
        {false, FeedTime(2020, 1, 13, 10, 0), 99, 0, 0, 99},   // no High/Low: left out
        Bar(FeedTime(2020, 1, 13, 10, 30), 10, 12, 11.25, 11.5),
        {false, FeedTime(2020, 1, 14, 9, 30), 5, 0, 0, 5},     // starts no period of its own
    };
    const auto periods = GroupProfilePeriods(records, "30");
    ASSERT_EQ(periods.size(), 1u);
    EXPECT_EQ(periods[0].bars.size(), 2u);
    EXPECT_EQ(periods[0].day, 13);
    EXPECT_DOUBLE_EQ(periods[0].open, 10.5);
    EXPECT_DOUBLE_EQ(periods[0].close, 11.5);
    EXPECT_DOUBLE_EQ(periods[0].bars.front().high, 12);   // newest first
}

TEST(ProfileBuild, SegmentsFromBars)
{
    struct Range { double low, high; };
    const struct {
        const char* name;
        std::vector<Range> bars;   // oldest first
        std::vector<ProfileSegment> segments;
        int columns;
    } cases[] = {
        {"first bar is one segment", {{10, 12}}, {{10, 12, 0, 0}}, 1},
        {"a flat first bar still makes a segment", {{11, 11}}, {{11, 11, 0, 0}}, 1},
        {"the same range again opens column 1", {{10, 12}, {10, 12}}, {{10, 12, 0, 0}, {10, 12, 1, 1}}, 2},
        {"a gap above fills from the column's high", {{10, 12}, {14, 15}}, {{10, 12, 0, 0}, {12, 15, 0, 1}}, 1},
        {"a gap below fills up to the column's low", {{10, 12}, {7, 8}}, {{10, 12, 0, 0}, {7, 10, 0, 1}}, 1},
        {"wider on both sides adds below, above and its middle in a new column", {{10, 12}, {9, 13}},
         {{10, 12, 0, 0}, {9, 10, 0, 1}, {12, 13, 0, 1}, {10, 12, 1, 1}}, 2},
        {"a flat later bar adds nothing", {{10, 12}, {11, 11}}, {{10, 12, 0, 0}}, 1},
        {"the overlap goes on to a new column", {{10, 12}, {11, 14}}, {{10, 12, 0, 0}, {12, 14, 0, 1}, {11, 12, 1, 1}}, 2},
        {"the walk passes every column before a new one", {{10, 12}, {10, 12}, {9, 12.5}},
         {{10, 12, 0, 0}, {10, 12, 1, 1}, {9, 10, 0, 2}, {12, 12.5, 0, 2}, {10, 12, 2, 2}}, 3},
    };
    for (const auto& c : cases) {
        ProfilePeriod p;
        for (auto it = c.bars.rbegin(); it != c.bars.rend(); ++it)
            p.bars.push_back({0, it->high, it->low, 0});
        BuildProfileSegments(p);
        EXPECT_EQ(p.columns, c.columns) << c.name;
        ASSERT_EQ(p.segments.size(), c.segments.size()) << c.name;
        for (size_t i = 0; i < c.segments.size(); ++i) {
            EXPECT_DOUBLE_EQ(p.segments[i].low, c.segments[i].low) << c.name << " segment " << i;
            EXPECT_DOUBLE_EQ(p.segments[i].high, c.segments[i].high) << c.name << " segment " << i;
            EXPECT_EQ(p.segments[i].column, c.segments[i].column) << c.name << " segment " << i;
            EXPECT_EQ(p.segments[i].bar, c.segments[i].bar) << c.name << " segment " << i;
        }
    }
}

TEST(ProfileBuild, SegmentTableAndLetters)
{
    const SegmentTable table = DefaultSegmentTable();
    const struct { int index; char letter; std::uint32_t text, background; } rows[] = {
        {0, 'A', 0xFFFFFF, 0x7070B8}, {6, 'G', 0xFFFFFF, 0x808080}, {7, 'H', 0x000000, 0xDDDDDD},
        {12, 'M', 0x000000, 0xFFB0FF}};
    for (const auto& r : rows) {
        EXPECT_EQ(table[size_t(r.index)].letter, r.letter);
        EXPECT_EQ(table[size_t(r.index)].text, r.text) << r.index;
        EXPECT_EQ(table[size_t(r.index)].background, r.background) << r.index;
    }
    const struct { int bar; char letter; std::uint32_t text, background; } looks[] = {
        {0, 'A', 0xFFFFFF, 0x7070B8},
        {1, 'B', 0xFFFFFF, 0x009B00},
        {12, 'M', 0x000000, 0xFFB0FF},
        {13, 'A', 0x7070B8, 0xFFFFFF},   // the 14th bar: colours exchanged
        {25, 'M', 0xFFB0FF, 0x000000},
        {26, 'A', 0xFFFFFF, 0x7070B8},   // past the exchanged round: the table again
        {40, 'B', 0x009B00, 0xFFFFFF},
    };
    for (const auto& l : looks) {
        const SegmentLook got = SegmentLookOf(table, l.bar);
        EXPECT_EQ(got.letter, l.letter) << l.bar;
        EXPECT_EQ(got.text, l.text) << l.bar;
        EXPECT_EQ(got.background, l.background) << l.bar;
    }
    const SegmentTable reset = ResetSegmentTable();
    EXPECT_EQ(reset[0].background, 0x000080u);
    EXPECT_EQ(reset[12].background, 0xFF00FFu);
    EXPECT_EQ(reset[12].letter, 'M');
    EXPECT_EQ(reset[7].text, 0u);
}

TEST(ProfileBuild, IntervalCheck)
{
    const struct { const char* interval; bool valid; } cases[] = {
        {"M", true}, {"W", true}, {"D", true}, {"60", true}, {"30", true}, {"MONTHLY", true},
        {"15", false}, {"Y", false}, {"", false}, {"300", false}, {"6", false}, {"T", false}, {"m", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsProfileInterval(c.interval), c.valid) << c.interval;
    EXPECT_STREQ(kProfileIntervalMessage, "Valid Intervals are (Y,M,W,D,60,30)");
}

TEST(ProfileBuild, PriceUnitOfType)
{
    const struct { int type; double unit; } cases[] = {
        {0, 1}, {1, 0.5}, {8, 1.0 / 256}, {10, 1.0 / 1024}, {11, 0.1}, {12, 0.01}, {20, 1e-10},
        {21, 0.1}, {25, 1.0 / 50}, {30, 0.01},   // the feed's own divisors
        {31, 1},                                 // never a unit of 0
        {32, 1.0 / 256}, {42, 1}, {100, 1.0 / 256}, {255, 1}, {-1, 1.0 / 256},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ProfilePriceUnit(c.type), c.unit) << c.type;
}

TEST(ProfileBuild, PeriodLabels)
{
    ProfilePeriod p;
    p.year = 2020;
    p.month = 1;
    p.day = 13;
    const struct { const char* interval; std::vector<std::string> lines; } cases[] = {
        {"M", {"2020"}}, {"60", {"Mon", "1/13"}}, {"30", {"Mon", "1/13"}}, {"W", {}}, {"D", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProfilePeriodLabel(c.interval, p), c.lines) << c.interval;
}

TEST(ProfileBuild, PlacementStopsAtTheLeftEdge)
{
    std::vector<ProfilePeriod> periods(3);
    periods[0].columns = 3;
    periods[1].columns = 2;
    periods[2].columns = 5;
    // w 7, s 1: widths 14 + 8 x columns.
    const ProfilePlacement wide = PlaceProfiles(periods, 0, 200, 7, 1);
    EXPECT_EQ(wide.rightEdges, (std::vector<int>{189, 151, 121}));
    EXPECT_FALSE(wide.reachedLeft);
    // The third period crosses x = 100 and is the last one placed.
    const ProfilePlacement narrow = PlaceProfiles(periods, 100, 200, 7, 1);
    EXPECT_EQ(narrow.rightEdges, (std::vector<int>{189, 151, 121}));
    EXPECT_TRUE(narrow.reachedLeft);
    const ProfilePlacement tiny = PlaceProfiles(periods, 160, 200, 7, 1);
    EXPECT_EQ(tiny.rightEdges, (std::vector<int>{189}));
    EXPECT_TRUE(tiny.reachedLeft);
}

} // namespace

// Each segment shows its letter from its own top, a letter every cell height while one starts
// inside its span, so a letter stands at its own bar's prices (a grid of rows gave the row to the
// first letter and dropped or moved the others). Every letter is whole, also where its segment
// ends inside it (cut there, an "I" read as a "T"); only the chart's bottom cuts one. A letter that
// would cover another segment of its column is left out.
TEST(ProfileBuild, EachSegmentLettersItsOwnSpanInWholeLetters)
{
    const std::vector<ProfileSegment> segments = {
        {20, 21, 0, 0}, {19, 20, 0, 1}, {20.5, 21, 1, 1}, {18, 19, 0, 2}, {19, 19, 1, 2}, {17, 18, 2, 2}};
    // Pixel spans (top, bottom), letters 10 pixels high: the first two thinner than a letter and
    // above another segment of their column, the third thinner than a letter with nothing below,
    // the fourth two letters and a bit, the fifth empty, the sixth ending below the chart's bottom
    // at 145.
    const std::vector<std::pair<int, int>> spans = {{100, 104}, {104, 108}, {100, 103}, {108, 129}, {112, 112}, {130, 145}};
    EXPECT_EQ(ProfileLetters(segments, spans, 10, 145),
              (std::vector<ProfileLetter>{
                  {1, 100, 110, 1}, {0, 108, 118, 2}, {0, 118, 128, 2}, {0, 128, 138, 2}, {2, 130, 140, 2},
                  {2, 140, 145, 2}}));
    EXPECT_TRUE(ProfileLetters(segments, spans, 0, 145).empty());
}
