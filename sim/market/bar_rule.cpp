/*
 * Places and numbers the bars of an interval on a Monday-to-Friday session calendar. The
 * constructor picks a kind and precomputes its data. For minute bars that is the bar length, the
 * first bar end and the bars per session. For daily and longer bars it is a count of periods with
 * a session over a cycle of seven periods. SlotOf maps a time to the index of its bar, counting
 * only bars that are made, and EndOf maps an index back to that bar's end. The local date helpers
 * work on long long days from 1801-01-01 with floor division, so they hold for negative days and
 * days beyond the 32-bit feed range.
 */
#include "sim/market/bar_rule.h"

#include <algorithm>

namespace tq::sim {

namespace {

constexpr long long kDayUnits = kUnitsPerDay;

long long FloorDiv(long long a, long long b)
{
    const long long q = a / b;
    // C++ division truncates toward zero; FloorDiv(-1, 7) is -1 rather than 0, so days before the
    // origin land in the right week.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Day 0 of feed time (1801-01-01) was a Thursday; a week from it runs Thu Fri Sat Sun Mon Tue Wed.
bool IsTradingDay(long long day)
{
    const long long r = day - 7 * FloorDiv(day, 7);
    return r != 2 && r != 3;
}

long long TradingDaysBefore(long long day)
{
    // The entry at each position of the Thursday-based week counts the trading days before it in
    // that week. For example, day 9 (a Saturday) has 5 + 2 = 7 trading days before it.
    static constexpr int kBefore[7] = {0, 1, 2, 2, 2, 3, 4};
    const long long q = FloorDiv(day, 7);
    return 5 * q + kBefore[day - 7 * q];
}

long long NthTradingDay(long long n)
{
    // This is the inverse of TradingDaysBefore: trading days sit at offsets 0, 1, 4, 5, 6 of each
    // week. For example, n = 7 gives 7 + 4 = day 11, a Monday.
    static constexpr int kOffset[5] = {0, 1, 4, 5, 6};
    const long long q = FloorDiv(n, 5);
    return 7 * q + kOffset[n - 5 * q];
}

// Proleptic Gregorian day counts, days since 1801-01-01, over any range of days.
constexpr long long kDaysTo1970 = 61726;

long long DayOfCivilDate(long long y, long long m, long long d)
{
    y -= m <= 2;
    const long long era = FloorDiv(y, 400);
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + kDaysTo1970;
}

// The month of a day, counted as year * 12 + month - 1.
long long MonthOf(long long day)
{
    // This runs the civil-date algorithm in reverse. Day 0 (1801-01-01) gives 1801 * 12 + 0.
    const long long z = day - kDaysTo1970 + 719468;
    const long long era = FloorDiv(z, 146097);
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    return (yoe + era * 400 + (m <= 2)) * 12 + m - 1;
}

// Half the close second is the close in two-second units: 28800 units, 16:00.
long long CloseOf(long long day) { return day * kDayUnits + kSessionCloseSecond / 2; }

} // namespace

BarRule::BarRule(const Interval& interval)
{
    // A count below 1 is treated as 1.
    const long long n = std::max(1, interval.count);
    m_count = n;
    switch (interval.unit) {
    case IntervalUnit::Tick:
        return;
    case IntervalUnit::Minute: {
        m_kind = Kind::Minute;
        m_length = 60 * n;
        // This counts steps of one bar length from midnight. With 7-minute bars (420 s), the first
        // end is step 82 (09:34), and the last end is step 138 (16:06), 57 bars in a session.
        m_firstEnd = kSessionOpenSecond / m_length + 1;
        // The last trade of a session, just before the close, belongs to the bar that ends next.
        const long long lastEnd = (kSessionCloseSecond - 1) / m_length + 1;
        m_perDay = std::max(1LL, lastEnd - m_firstEnd + 1);
        return;
    }
    case IntervalUnit::Day:
        m_kind = Kind::Day;
        break;
    case IntervalUnit::Week:
        m_kind = Kind::Week;
        break;
    case IntervalUnit::Month:
        m_kind = Kind::Month;
        break;
    case IntervalUnit::Quarter:
        m_kind = Kind::Month;
        // Quarters and years are month periods of 3n and 12n months.
        m_count = 3 * n;
        break;
    case IntervalUnit::Year:
        m_kind = Kind::Month;
        m_count = 12 * n;
        break;
    }
    // Seven periods of whole days or weeks span whole weeks: their pattern of sessions repeats.
    m_before[0] = 0;
    // A day period has a session if any of its days trades, while weeks and months always do. For
    // example, with 2-day bars, period 1 (Saturday and Sunday) has none, giving m_before =
    // 0,1,1,2,3,4,5,6 and six bars per 14 days.
    for (int k = 0; k < 7; ++k) {
        bool session = true;
        if (m_kind == Kind::Day) {
            session = false;
            for (long long d = k * m_count; d < (k + 1) * m_count && !session; ++d)
                session = IsTradingDay(d);
        }
        m_before[k + 1] = m_before[k] + (session ? 1 : 0);
    }
    m_perCycle = m_before[7];
}

BarRule BarRule::OfWord(std::uint32_t word)
{
    // Ticks (word 0) and words that are not whole minutes get the rule without slots.
    if (word == 0 || word % kUnitsPerMinute != 0)
        return BarRule();
    return BarRule(IntervalFromWord(word));
}

FeedTime BarRule::BarEndFor(FeedTime t) const
{
    switch (m_kind) {
    case Kind::None:
        return t;
    case Kind::Minute: {
        // The bar end is the next multiple of the length strictly after t, so with 60-minute bars
        // a trade at exactly 10:00 joins the 11:00 bar.
        const long long end = (SecondOfDay(t) / m_length + 1) * m_length;
        return static_cast<FeedTime>(DayOf(t)) * kUnitsPerDay + static_cast<FeedTime>(end / 2);
    }
    default:
        // Longer bars end at 16:00 of t's own day; grouping into periods is left to PeriodOf.
        return AtSecondOfDay(DayOf(t), kSessionCloseSecond);
    }
}

long long BarRule::PeriodOfDay(long long day) const
{
    switch (m_kind) {
    case Kind::Day:
        return FloorDiv(day, m_count);
    case Kind::Week:
        return FloorDiv(FloorDiv(day + 3, 7), m_count);   // weeks from Monday (day 4 was one)
    case Kind::Month:
        return FloorDiv(MonthOf(day), m_count);
    default:
        return day;
    }
}

long long BarRule::PeriodOf(FeedTime t) const
{
    if (m_kind == Kind::Minute || m_kind == Kind::None)
        return BarEndFor(t);
    return PeriodOfDay(DayOf(t));
}

long long BarRule::LastTradingDayOf(long long period) const
{
    long long day = 0;
    switch (m_kind) {
    case Kind::Day:
        day = period * m_count + m_count - 1;
        break;
    case Kind::Week:
        day = 7 * (period * m_count + m_count - 1) + 1;   // its last week's Friday
        break;
    case Kind::Month: {
        const long long next = period * m_count + m_count;
        // This takes the first day of the month after the period and steps back one day, splitting
        // the month index into a year and a 1-based month.
        day = DayOfCivilDate(FloorDiv(next, 12), next - 12 * FloorDiv(next, 12) + 1, 1) - 1;
        break;
    }
    default:
        return period;
    }
    // A period ending on a weekend moves back to its Friday.
    while (!IsTradingDay(day))
        --day;
    return day;
}

long long BarRule::SlotOf(long long t) const
{
    const long long day = FloorDiv(t, kDayUnits);
    if (m_kind == Kind::None)
        return t;
    if (m_kind == Kind::Minute) {
        // This counts the bars of all earlier sessions. A non-trading day maps to the first bar of
        // the next session.
        const long long first = TradingDaysBefore(day) * m_perDay;
        if (!IsTradingDay(day))
            return first;
        const long long second = (t - day * kDayUnits) * 2;
        // This rounds up to the first bar end at or after t. Times before the first end clamp to
        // the session's first bar, and times after the last end roll over to the next session's
        // first bar.
        const long long step = (second + m_length - 1) / m_length - m_firstEnd;
        return step >= m_perDay ? first + m_perDay : first + std::max(0LL, step);
    }
    long long period = PeriodOfDay(day);
    const long long r = period - 7 * FloorDiv(period, 7);
    const bool session = m_before[r + 1] > m_before[r];
    // A time after the period's last close belongs to the next period's bar.
    if (session && t > CloseOf(LastTradingDayOf(period)))
        ++period;
    // A period without a session numbers as the next one that has one.
    const long long q = FloorDiv(period, 7);
    // The index is the whole cycles times the bars per cycle, plus the sessions before this
    // position. A period without a session therefore shares the index of the next one that has
    // one.
    return q * m_perCycle + m_before[period - 7 * q];
}

long long BarRule::EndOf(long long slot) const
{
    if (m_kind == Kind::None)
        return slot;
    if (m_kind == Kind::Minute) {
        // The slot splits into the trading day's index and the bar within that session.
        const long long w = FloorDiv(slot, m_perDay);
        const long long step = slot - w * m_perDay;
        return NthTradingDay(w) * kDayUnits + (m_firstEnd + step) * m_length / 2;
    }
    const long long q = FloorDiv(slot, m_perCycle);
    const long long j = slot - q * m_perCycle;
    int r = 0;
    // This finds the position in the cycle that holds the j-th session.
    while (r < 6 && !(m_before[r] == j && m_before[r + 1] > j))
        ++r;
    return CloseOf(LastTradingDayOf(7 * q + r));
}

} // namespace tq::sim
