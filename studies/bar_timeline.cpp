#include "studies/bar_timeline.h"

#include <algorithm>
#include <cmath>

namespace {

using Time = CBarTimeline::Time;

constexpr long long kUnitsPerDay = 43200;      // feed time counts two-second units
constexpr long long kMinuteUnits = 30;
constexpr long long kOpenSecond = 9 * 3600 + 30 * 60;
constexpr long long kCloseSecond = 16 * 3600;

constexpr Time kLastRealTime = 0xFFFFFFFEu;   // all bits set is a point not placed

Time ClampedTime(double t)
{
    // 0 is a point never set and all bits set a point not placed: neither is a real time.
    if (!(t >= 1.0))
        return 1;
    if (t > double(kLastRealTime))
        return kLastRealTime;
    return Time(std::llround(t));
}

long long FloorDiv(long long a, long long b)
{
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Day 0 of feed time (1801-01-01) was a Thursday; a week from it runs Thu Fri Sat Sun Mon Tue Wed.
bool IsWeekday(long long day)
{
    const long long r = day - 7 * FloorDiv(day, 7);
    return r != 2 && r != 3;
}

long long WeekdaysBefore(long long day)
{
    static constexpr int kBefore[7] = {0, 1, 2, 2, 2, 3, 4};
    const long long q = FloorDiv(day, 7);
    return 5 * q + kBefore[day - 7 * q];
}

long long NthWeekday(long long n)
{
    static constexpr int kOffset[5] = {0, 1, 4, 5, 6};
    const long long q = FloorDiv(n, 5);
    return 7 * q + kOffset[n - 5 * q];
}

// Proleptic Gregorian day counts, days since 1801-01-01.
constexpr long long kDaysTo1970 = 61726;

long long DaysFromCivil(long long y, long long m, long long d)
{
    y -= m <= 2;
    const long long era = FloorDiv(y, 400);
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + kDaysTo1970;
}

void CivilFromDays(long long day, long long* year, long long* month)
{
    const long long z = day - kDaysTo1970 + 719468;
    const long long era = FloorDiv(z, 146097);
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    *year = yoe + era * 400 + (m <= 2);
    *month = m;
}

long long CloseOf(long long day) { return day * kUnitsPerDay + kCloseSecond / 2; }

// The slots of a session calendar: slot k is the span that ends with the k-th bar end. SlotOf
// gives the slot holding a time (the first end at or after it), EndOf a slot's bar end.
class SessionSlots {
public:
    enum class Unit { None, Minute, Day, Week, Month };

    explicit SessionSlots(std::uint32_t word)
    {
        if (word == 0 || word % kMinuteUnits != 0)
            return;
        struct Kind {
            Unit unit;
            std::uint32_t word;
            long long span;   // days, weeks or months of one count
        };
        static constexpr Kind kKinds[] = {
            {Unit::Month, 15552000, 12}, {Unit::Month, 3888000, 3}, {Unit::Month, 1296000, 1},
            {Unit::Week, 216000, 1},     {Unit::Day, 43200, 1},
        };
        for (const Kind& k : kKinds)
            if (word % k.word == 0) {
                m_unit = k.unit;
                m_group = k.span * (word / k.word);
                return;
            }
        m_unit = Unit::Minute;
        m_length = (word / kMinuteUnits) * 60;
        m_firstStep = kOpenSecond / m_length;
        m_perDay = std::max(1LL, kCloseSecond / m_length - m_firstStep);
    }

    bool Exists() const { return m_unit != Unit::None; }

    long long SlotOf(long long t) const
    {
        const long long day = FloorDiv(t, kUnitsPerDay);
        const long long second = (t - day * kUnitsPerDay) * 2;
        switch (m_unit) {
        case Unit::Minute: {
            const long long w = WeekdaysBefore(day);
            if (!IsWeekday(day))
                return w * m_perDay;
            const long long step = (second + m_length - 1) / m_length - m_firstStep - 1;
            return step >= m_perDay ? (w + 1) * m_perDay : w * m_perDay + std::max(0LL, step);
        }
        case Unit::Day: {
            const long long w = WeekdaysBefore(day) + (IsWeekday(day) && t > CloseOf(day) ? 1 : 0);
            return FloorDiv(w, m_group);
        }
        case Unit::Week: {
            const long long week = FloorDiv(day + 3, 7);   // weeks from Monday
            return FloorDiv(t > CloseOf(7 * week + 1) ? week + 1 : week, m_group);
        }
        case Unit::Month: {
            long long y = 0, m = 0;
            CivilFromDays(day, &y, &m);
            const long long month = y * 12 + m - 1;
            return FloorDiv(t > MonthEnd(month) ? month + 1 : month, m_group);
        }
        case Unit::None:
            break;
        }
        return 0;
    }

    long long EndOf(long long slot) const
    {
        switch (m_unit) {
        case Unit::Minute: {
            const long long w = FloorDiv(slot, m_perDay);
            const long long step = slot - w * m_perDay;
            return NthWeekday(w) * kUnitsPerDay + (m_firstStep + step + 1) * m_length / 2;
        }
        case Unit::Day:
            return CloseOf(NthWeekday(slot * m_group + m_group - 1));
        case Unit::Week:
            return CloseOf(7 * (slot * m_group + m_group - 1) + 1);
        case Unit::Month:
            return MonthEnd(slot * m_group + m_group - 1);
        case Unit::None:
            break;
        }
        return 0;
    }

private:
    // The close of a month's last weekday (month = year * 12 + month - 1).
    static long long MonthEnd(long long month)
    {
        const long long next = month + 1;
        long long day = DaysFromCivil(FloorDiv(next, 12), next - 12 * FloorDiv(next, 12) + 1, 1) - 1;
        while (!IsWeekday(day))
            --day;
        return CloseOf(day);
    }

    Unit m_unit = Unit::None;
    long long m_group = 1;
    long long m_length = 60;
    long long m_firstStep = 0;
    long long m_perDay = 1;
};

} // namespace

bool CBarTimeline::HasSessionCalendar() const { return SessionSlots(interval).Exists(); }

double CBarTimeline::Step() const
{
    if (interval > 0)
        return double(interval);
    if (bars.size() > 1 && bars.back() > bars.front())
        return double(bars.back() - bars.front()) / double(bars.size() - 1);
    return 1.0;
}

double CBarTimeline::Position(Time time) const
{
    if (bars.empty())
        return 0.0;
    const double last = double(bars.size() - 1);
    const SessionSlots slots(interval);
    if (time > bars.back()) {
        if (!slots.Exists())
            return last + (double(time) - double(bars.back())) / Step();
        // The newest bar may still be forming before its slot's end: the rest of its slot is its own.
        const long long newest = slots.SlotOf(bars.back());
        const long long slot = slots.SlotOf(time);
        if (slot <= newest)
            return last;
        const double lower = double(slots.EndOf(slot - 1));
        const double fraction = (double(time) - lower) / (double(slots.EndOf(slot)) - lower);
        return last + double(slot - newest - 1) + fraction;
    }
    if (time < bars.front()) {
        if (!slots.Exists())
            return -(double(bars.front()) - double(time)) / Step();
        const long long oldest = slots.SlotOf(bars.front());
        const long long slot = slots.SlotOf(time);
        const double lower = double(slots.EndOf(slot - 1));
        const double upper = slot == oldest ? double(bars.front()) : double(slots.EndOf(slot));
        const double fraction = upper > lower ? (double(time) - lower) / (upper - lower) : 1.0;
        return double(slot - oldest - 1) + fraction;
    }
    const auto after = std::upper_bound(bars.begin(), bars.end(), time);
    const size_t k = size_t(after - bars.begin()) - 1;
    if (k + 1 >= bars.size())
        return last;
    const double span = double(bars[k + 1]) - double(bars[k]);
    return double(k) + (span > 0 ? (double(time) - double(bars[k])) / span : 0.0);
}

CBarTimeline::Time CBarTimeline::TimeAt(double position) const
{
    if (bars.empty())
        return ClampedTime(position * Step());
    const double last = double(bars.size() - 1);
    const SessionSlots slots(interval);
    if (position > last) {
        if (!slots.Exists())
            return ClampedTime(double(bars.back()) + (position - last) * Step());
        const double beyond = position - last;
        const double whole = std::ceil(beyond - 1e-9);
        const double fraction = beyond - (whole - 1.0);
        const long long slot = slots.SlotOf(bars.back()) + (long long)whole;
        const double lower = double(slots.EndOf(slot - 1));
        return ClampedTime(lower + fraction * (double(slots.EndOf(slot)) - lower));
    }
    if (position < 0.0) {
        if (!slots.Exists())
            return ClampedTime(double(bars.front()) + position * Step());
        const double whole = std::ceil(position - 1e-9);
        const double fraction = position - (whole - 1.0);
        const long long oldest = slots.SlotOf(bars.front());
        const long long slot = oldest + (long long)whole;
        const double lower = double(slots.EndOf(slot - 1));
        const double upper = slot == oldest ? double(bars.front()) : double(slots.EndOf(slot));
        return ClampedTime(lower + fraction * (upper - lower));
    }
    const double whole = std::floor(position);
    const size_t k = size_t(whole);
    const double fraction = position - whole;
    if (fraction < 1e-9 || k + 1 >= bars.size())
        return bars[k];
    if (fraction > 1.0 - 1e-9)
        return bars[k + 1];
    return ClampedTime(double(bars[k]) + fraction * (double(bars[k + 1]) - double(bars[k])));
}

CBarTimeline::Time CBarTimeline::ShiftTime(Time time, long by) const
{
    if (by == 0)
        return time;
    const double from = Position(time);
    const double to = from + double(by);
    const double last = bars.empty() ? 0.0 : double(bars.size() - 1);
    // Without a calendar, past one end of the data both before and after: whole steps, no
    // rounding drift.
    if (!HasSessionCalendar() && (bars.empty() || (from <= 0.0 && to <= 0.0) || (from >= last && to >= last)))
        return ClampedTime(double(time) + double(by) * Step());
    return TimeAt(to);
}
