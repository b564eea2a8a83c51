#pragma once

// Where the market's bars of an interval fall: which trades (or shorter bars) make one bar, and
// the end time of every bar the market will make, or did make, on its session calendar.
//
// The simulated market's bar maker groups by it, and a chart asks it where bars lie outside the
// data it holds, so a line drawn into the future lands on the bars that the feed then makes.
//
// n-minute bars are aligned to midnight: a trade at t belongs to the bar ending at the next
// multiple of n minutes after t, so a session's last bar may end after the close (7-minute bars
// make 57 a session, the last ending 16:06). Daily and longer bars end at 16:00 of the last
// trading day of their period: days are grouped by calendar day numbers (2-day bars pair calendar
// days; a Saturday and Sunday pair makes no bar), weeks from Monday, months, quarters and years
// by the calendar; a count of periods groups from the calendar's origin. Ticks have no rule.

#include <cstdint>

#include "sim/market/bar.h"

namespace tq::sim {

class BarRule {
public:
    explicit BarRule(const Interval& interval);
    // The rule of a feed interval word (two-second units of one bar); none for ticks and for a
    // word of no whole minutes.
    static BarRule OfWord(std::uint32_t word);

    // Whether the interval has bar ends (ticks have none).
    bool HasSlots() const { return m_kind != Kind::None; }

    // The end time of the bar that a trade at t belongs to.
    FeedTime BarEndFor(FeedTime t) const;
    // The period a daily (or longer) bar's time falls into: bars of one period make one bar.
    long long PeriodOf(FeedTime t) const;

    // The bars the market makes, numbered in time order (periods without a session have no
    // number). SlotOf gives the bar whose span holds t (the first bar end at or after t); EndOf a
    // bar's end. Times and ends are in feed units, and may lie outside the 32-bit range.
    long long SlotOf(long long t) const;
    long long EndOf(long long slot) const;

private:
    enum class Kind { None, Minute, Day, Week, Month };
    BarRule() = default;

    long long PeriodOfDay(long long day) const;
    long long LastTradingDayOf(long long period) const;

    Kind m_kind = Kind::None;
    long long m_count = 1;       // days, weeks or months of one period
    long long m_length = 60;     // seconds of one minute bar
    long long m_firstEnd = 0;    // minute bars: the first bar end of a session, in steps from midnight
    long long m_perDay = 1;      // minute bars of one session
    // Periods (days and weeks) repeat their pattern of sessions every seven periods.
    int m_perCycle = 7;
    int m_before[8] = {};        // periods with a session before each of the seven
};

} // namespace tq::sim
