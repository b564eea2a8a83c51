#include "profilebars_build.h"

#include "tq_plugin_feed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

int ProfileWeekday(int year, int month, int day)
{
    using namespace std::chrono;
    const sys_days d{std::chrono::year{year} / std::chrono::month{unsigned(month)} / std::chrono::day{unsigned(day)}};
    return int(weekday{d}.c_encoding()) + 1;
}

std::vector<ProfilePeriod> GroupProfilePeriods(const std::vector<ProfileInput>& records, const std::string& interval)
{
    std::vector<ProfilePeriod> periods;
    const char kind = interval.empty() ? '\0' : interval.front();
    const bool byDay = interval == "60" || interval == "30";
    int prevYear = 0, prevMonth = 0, prevDay = 0, prevWeekday = 0;
    bool first = true;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const ProfileInput& r = *it;
        if (!r.hasRange)
            continue;
        int year = 0, month = 0, day = 0;
        tqsdk::EncodedTimeToYMD(r.time, &year, &month, &day);
        const int weekday = ProfileWeekday(year, month, day);
        bool starts = first;
        if (kind == 'M')
            starts = starts || year != prevYear;
        else if (kind == 'W')
            starts = starts || month != prevMonth;
        else if (kind == 'D')
            starts = starts || prevWeekday < weekday;
        else if (byDay)
            starts = starts || day != prevDay;
        first = false;
        prevYear = year;
        prevMonth = month;
        prevDay = day;
        prevWeekday = weekday;
        if (starts) {
            ProfilePeriod p;
            p.year = year;
            p.month = month;
            p.day = day;
            p.close = r.close;
            periods.push_back(std::move(p));
        }
        ProfilePeriod& p = periods.back();
        p.open = r.open;
        p.bars.push_back({r.open, r.high, r.low, r.close});
    }
    return periods;
}

void BuildProfileSegments(ProfilePeriod& period)
{
    period.segments.clear();
    period.columns = 0;
    int n = 0;
    for (auto bar = period.bars.rbegin(); bar != period.bars.rend(); ++bar, ++n) {
        double lo = bar->low, hi = bar->high;
        if (n == 0) {
            period.segments.push_back({lo, hi, 0, 0});
            period.columns = 1;
            continue;
        }
        for (int c = 0; c < period.columns; ++c) {
            bool any = false;
            double columnLow = 0, columnHigh = 0;
            for (const ProfileSegment& s : period.segments) {
                if (s.column != c)
                    continue;
                columnLow = any ? std::min(columnLow, s.low) : s.low;
                columnHigh = any ? std::max(columnHigh, s.high) : s.high;
                any = true;
            }
            if (!any)
                continue;
            // A segment reaches the column's edge even past the bar itself: a gap between bars
            // is filled.
            if (lo < columnLow && hi - lo > 0) {
                period.segments.push_back({lo, columnLow, c, n});
                lo = columnLow;
            }
            if (hi > columnHigh && hi - lo > 0) {
                period.segments.push_back({columnHigh, hi, c, n});
                hi = columnHigh;
            }
            if (hi - lo <= 0)
                break;
        }
        if (hi - lo > 0)
            period.segments.push_back({lo, hi, period.columns++, n});
    }
}

std::vector<ProfilePeriod> BuildMarketProfiles(const std::vector<ProfileInput>& records, const std::string& interval)
{
    std::vector<ProfilePeriod> periods = GroupProfilePeriods(records, interval);
    for (ProfilePeriod& p : periods)
        BuildProfileSegments(p);
    return periods;
}

bool IsProfileInterval(const std::string& upper)
{
    return (!upper.empty() && (upper.front() == 'M' || upper.front() == 'W' || upper.front() == 'D')) ||
           upper == "60" || upper == "30";
}

double ProfilePriceUnit(int t)
{
    if (t == 0 || t == 42 || t == 255)
        return 1;
    if (t >= 1 && t <= 10)
        return std::ldexp(1.0, -t);
    if (t >= 11 && t <= 20)
        return std::pow(10.0, -(t - 10));
    // The feed writes these types divided by its own denominator, so the unit is its inverse
    // (a unit of 10, 100, ... would print prices 100 to 10^13 times too small).
    if (t >= 21 && t <= 30)
        return 1.0 / double(tqsdk::PriceTypeDenominator(std::uint8_t(t)));
    // A unit of 0 would divide by zero in every label.
    if (t == 31)
        return 1;
    return 1.0 / 256;
}

namespace {

// Letters "A" to "M" over the given backgrounds; entries below whiteText write in white, the
// others in black.
SegmentTable LetteredTable(const std::uint32_t (&backgrounds)[kSegmentEntries], int whiteText)
{
    SegmentTable t;
    for (int i = 0; i < kSegmentEntries; ++i)
        t[size_t(i)] = {char('A' + i), i < whiteText ? 0xFFFFFFu : 0x000000u, backgrounds[i]};
    return t;
}

} // namespace

SegmentTable DefaultSegmentTable()
{
    static constexpr std::uint32_t backgrounds[kSegmentEntries] = {
        0x7070B8, 0x009B00, 0x009191, 0xC40000, 0x6200C4, 0x95954A, 0x808080,
        0xDDDDDD, 0xAAAAFF, 0x5BFFAD, 0x00FFFF, 0xFFCECE, 0xFFB0FF};
    return LetteredTable(backgrounds, 7);
}

SegmentTable ResetSegmentTable()
{
    static constexpr std::uint32_t backgrounds[kSegmentEntries] = {
        0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
        0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF};
    return LetteredTable(backgrounds, 0);
}

SegmentLook SegmentLookOf(const SegmentTable& table, int barNumber)
{
    const int round = ((barNumber % (2 * kSegmentEntries)) + 2 * kSegmentEntries) % (2 * kSegmentEntries);
    const SegmentAttribute& a = table[size_t(round % kSegmentEntries)];
    if (round < kSegmentEntries)
        return {a.letter, a.text, a.background};
    return {a.letter, a.background, a.text};
}

std::vector<std::string> ProfilePeriodLabel(const std::string& interval, const ProfilePeriod& period)
{
    char buf[32];
    if (!interval.empty() && interval.front() == 'M') {
        std::snprintf(buf, sizeof buf, "%d", period.year);
        return {buf};
    }
    if (interval == "60" || interval == "30") {
        static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        std::snprintf(buf, sizeof buf, "%d/%d", period.month, period.day);
        return {names[ProfileWeekday(period.year, period.month, period.day) - 1], buf};
    }
    return {};
}

ProfilePlacement PlaceProfiles(const std::vector<ProfilePeriod>& periods, int chartLeft, int chartRight, int w, int s)
{
    ProfilePlacement placed;
    int x = chartRight - 11;
    for (const ProfilePeriod& p : periods) {
        placed.rightEdges.push_back(x);
        x -= 2 * w + (w + s) * p.columns;
        if (x < chartLeft) {
            placed.reachedLeft = true;
            break;
        }
    }
    return placed;
}

std::vector<ProfileLetter> ProfileLetters(const std::vector<ProfileSegment>& segments,
                                          const std::vector<std::pair<int, int>>& spans, int cellHeight,
                                          int chartBottom)
{
    std::vector<ProfileLetter> letters;
    if (cellHeight <= 0)
        return letters;
    const size_t count = std::min(segments.size(), spans.size());
    // Whether rows [top, bottom) of a column hold another segment's prices.
    const auto coversAnother = [&](size_t own, int top, int bottom) {
        for (size_t j = 0; j < count; ++j)
            if (j != own && segments[j].column == segments[own].column && spans[j].first < spans[j].second &&
                spans[j].first < bottom && spans[j].second > top)
                return true;
        return false;
    };
    for (size_t i = 0; i < count; ++i) {
        const auto [top, bottom] = spans[i];
        for (int y = top; y < bottom; y += cellHeight) {
            const int end = std::min(y + cellHeight, chartBottom);
            if (end > y && !coversAnother(i, y, end))
                letters.push_back({segments[i].column, y, end, segments[i].bar});
        }
    }
    return letters;
}
