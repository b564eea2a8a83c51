// The bar timeline: positions of times inside and outside a chart's held bars, counted by the
// market's bar rule past either end.

#include "studies/bar_timeline.h"

#include <gtest/gtest.h>

namespace {

using Time = CBarTimeline::Time;

constexpr Time kDay = 43200;
constexpr int kMon = 82240;   // Monday 2026-03-02

Time At(int day, int hour, int minute) { return Time(day) * kDay + Time(hour * 1800 + minute * 30); }

CBarTimeline Timeline(std::uint32_t word, std::vector<Time> bars)
{
    CBarTimeline t;
    t.interval = word;
    t.bars = std::move(bars);
    return t;
}

TEST(BarTimeline, TimesOutsideTheHeldBarsAreCountedBySessions)
{
    // Daily Mon..Thu held; weekly two Fridays held; 5-minute the last three bars of Monday;
    // monthly March and April; weekly with a week still forming (Wednesday).
    const CBarTimeline daily = Timeline(43200, {At(kMon, 16, 0), At(kMon + 1, 16, 0), At(kMon + 2, 16, 0), At(kMon + 3, 16, 0)});
    const CBarTimeline weekly = Timeline(216000, {At(kMon + 4, 16, 0), At(kMon + 11, 16, 0)});
    const CBarTimeline forming = Timeline(216000, {At(kMon + 4, 16, 0), At(kMon + 9, 16, 0)});
    const CBarTimeline fiveMin = Timeline(150, {At(kMon, 15, 50), At(kMon, 15, 55), At(kMon, 16, 0)});
    const CBarTimeline monthly = Timeline(1296000, {At(82269, 16, 0), At(82299, 16, 0)});
    // 7-minute bars are aligned to midnight: 57 a session, the last ending 16:06.
    const CBarTimeline sevenMin = Timeline(210, {At(kMon, 15, 52), At(kMon, 15, 59), At(kMon, 16, 6)});
    // 2-day bars pair calendar days: Monday-Tuesday, Wednesday-Thursday, Friday alone (with its
    // Saturday), Monday alone (with its Sunday), ..., and a Saturday-Sunday pair makes no bar.
    const CBarTimeline twoDay = Timeline(86400, {At(kMon + 1, 16, 0), At(kMon + 3, 16, 0)});
    const struct {
        const char* what;
        const CBarTimeline& line;
        Time time;
        double position;
    } cases[] = {
        {"daily: a held bar", daily, At(kMon + 2, 16, 0), 2},
        {"daily: Friday after the newest", daily, At(kMon + 4, 16, 0), 4},
        {"daily: the Monday after the weekend", daily, At(kMon + 7, 16, 0), 5},
        {"daily: four weeks on", daily, At(kMon + 7 * 4 + 3, 16, 0), 3 + 20},
        {"daily: the Friday before the oldest", daily, At(kMon - 3, 16, 0), -1},
        {"daily: two weeks before", daily, At(kMon - 14, 16, 0), -10},
        {"weekly: the next Friday, seven days on", weekly, At(kMon + 18, 16, 0), 2},
        {"weekly: ten weeks on", weekly, At(kMon + 11 + 70, 16, 0), 11},
        {"weekly: the Friday before", weekly, At(kMon - 3, 16, 0), -1},
        {"weekly, forming: this Friday is the forming bar's", forming, At(kMon + 11, 16, 0), 1},
        {"weekly, forming: the Friday after", forming, At(kMon + 18, 16, 0), 2},
        {"5 minute: the next morning's first bar", fiveMin, At(kMon + 1, 9, 35), 3},
        {"5 minute: a whole session later", fiveMin, At(kMon + 1, 16, 0), 2 + 78},
        {"5 minute: over the weekend", fiveMin, At(kMon + 7, 9, 35), 2 + 4 * 78 + 1},
        {"5 minute: the bar before the oldest", fiveMin, At(kMon, 15, 45), -1},
        {"5 minute: the previous Friday's close", fiveMin, At(kMon - 3, 16, 0), -76},
        {"7 minute: the next morning's first bar", sevenMin, At(kMon + 1, 9, 34), 3},
        {"7 minute: a whole session later", sevenMin, At(kMon + 1, 16, 6), 2 + 57},
        {"7 minute: the bar before the oldest", sevenMin, At(kMon, 15, 45), -1},
        {"2 day: Friday, paired with its Saturday", twoDay, At(kMon + 4, 16, 0), 2},
        {"2 day: Monday, paired with its Sunday", twoDay, At(kMon + 7, 16, 0), 3},
        {"2 day: past a weekend pair", twoDay, At(kMon + 15, 16, 0), 6},
        {"2 day: the pair before the oldest", twoDay, At(kMon - 3, 16, 0), -1},
        {"monthly: the end of May", monthly, At(82328, 16, 0), 2},
        {"monthly: the end of June", monthly, At(82360, 16, 0), 3},
        {"monthly: the end of February", monthly, At(kMon - 3, 16, 0), -1},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.line.Position(c.time), c.position, 1e-9) << c.what;
        // A whole position names the bar's own time, in both directions.
        EXPECT_EQ(c.line.TimeAt(c.position), c.what == std::string("weekly, forming: this Friday is the forming bar's")
                                                 ? forming.bars.back()
                                                 : c.time)
            << c.what;
    }
}

TEST(BarTimeline, PositionsBetweenBarsAreFractionalAndMonotone)
{
    const CBarTimeline daily = Timeline(43200, {At(kMon, 16, 0), At(kMon + 1, 16, 0)});
    EXPECT_NEAR(daily.Position(At(kMon + 1, 4, 0)), 0.5, 1e-9);
    // Past the newest bar the night and the weekend both lie before the next close.
    double previous = daily.Position(At(kMon + 1, 16, 0));
    for (Time t = At(kMon + 1, 16, 0) + 1800; t < At(kMon + 9, 16, 0); t += 1800) {
        const double p = daily.Position(t);
        EXPECT_GT(p, previous) << t;
        previous = p;
    }
    EXPECT_EQ(daily.ShiftTime(At(kMon + 1, 16, 0), 4), At(kMon + 7, 16, 0));
    EXPECT_EQ(daily.ShiftTime(At(kMon + 7, 16, 0), -5), At(kMon, 16, 0));
}

TEST(BarTimeline, WithoutACalendarTheStepIsTheInterval)
{
    // Ticks (word 0) step by the held bars' mean; a word of no whole minute steps by itself.
    const CBarTimeline ticks = Timeline(0, {1000, 1010, 1030});
    EXPECT_NEAR(ticks.Position(1045), 2 + 15.0 / 15.0, 1e-9);
    const CBarTimeline odd = Timeline(10, {1000, 1010});
    EXPECT_NEAR(odd.Position(1050), 5, 1e-9);
    EXPECT_FALSE(ticks.HasSessionCalendar());
    EXPECT_TRUE(Timeline(150, {}).HasSessionCalendar());
}

} // namespace
