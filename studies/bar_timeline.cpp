#include "studies/bar_timeline.h"

#include <algorithm>
#include <cmath>

#include "sim/market/bar_rule.h"

namespace {

using Time = CBarTimeline::Time;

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

} // namespace

bool CBarTimeline::HasSessionCalendar() const { return tq::sim::BarRule::OfWord(interval).HasSlots(); }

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
    const tq::sim::BarRule slots = tq::sim::BarRule::OfWord(interval);
    if (time > bars.back()) {
        if (!slots.HasSlots())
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
        if (!slots.HasSlots())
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

namespace {

// The held bars at `time`, oldest first: where the first lies and how many there are, and where
// the n-th lies. Ticks a feed completes late may stand out of time order: then every held bar
// counts, in record order.
struct SameTime {
    long count = 0;
    long first = -1;
    long nth = -1;
};

SameTime FindSameTime(const std::vector<Time>& bars, Time time, long n)
{
    SameTime found;
    if (std::is_sorted(bars.begin(), bars.end())) {
        const auto first = std::lower_bound(bars.begin(), bars.end(), time);
        const auto end = std::upper_bound(first, bars.end(), time);
        found.count = long(end - first);
        found.first = long(first - bars.begin());
        if (found.count > 0)
            found.nth = found.first + std::clamp(n, 0L, found.count - 1);
        return found;
    }
    for (size_t k = 0; k < bars.size(); ++k)
        if (bars[k] == time) {
            if (found.count == 0)
                found.first = long(k);
            if (found.count <= n || found.nth < 0)
                found.nth = long(k);
            ++found.count;
        }
    return found;
}

} // namespace

double CBarTimeline::Position(Time time, int within) const
{
    const SameTime same = FindSameTime(bars, time, within);
    if (same.count == 0 || (same.count == 1 && std::is_sorted(bars.begin(), bars.end())))
        return Position(time);
    return double(same.nth);
}

int CBarTimeline::WithinAt(double position) const
{
    const double whole = std::round(position);
    if (bars.empty() || std::abs(position - whole) > 1e-9 || whole < 0.0 || whole > double(bars.size() - 1))
        return 0;
    const size_t at = size_t(whole);
    return int(std::count(bars.begin(), bars.begin() + long(at), bars[at]));
}

CBarTimeline::Time CBarTimeline::TimeAt(double position) const
{
    if (bars.empty())
        return ClampedTime(position * Step());
    const double last = double(bars.size() - 1);
    const tq::sim::BarRule slots = tq::sim::BarRule::OfWord(interval);
    if (position > last) {
        if (!slots.HasSlots())
            return ClampedTime(double(bars.back()) + (position - last) * Step());
        const double beyond = position - last;
        const double whole = std::ceil(beyond - 1e-9);
        const double fraction = beyond - (whole - 1.0);
        const long long slot = slots.SlotOf(bars.back()) + (long long)whole;
        const double lower = double(slots.EndOf(slot - 1));
        return ClampedTime(lower + fraction * (double(slots.EndOf(slot)) - lower));
    }
    if (position < 0.0) {
        if (!slots.HasSlots())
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
