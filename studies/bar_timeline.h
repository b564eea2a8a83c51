#pragma once
// Where a time lies among a chart's bars, and the time at a bar position.
//
// A chart holds a run of bars; its drawing tools, line alerts, regression fits and mouse all ask
// the same question of times before the first or after the newest of them: how many bars lie
// between. Inside the held bars the answer is the record count. Outside, the market's own bar rule
// (tq::sim::BarRule, the one its bar maker groups by) counts the bars that the market will (or did)
// make. Ticks (word 0) and an interval word of no whole minutes have no rule: their steps are the
// interval itself, or the mean step of the held bars.
//
// Positions count bars from the oldest held bar (0) and are fractional between two bars.

#include <cstdint>
#include <vector>

class CBarTimeline {
public:
    using Time = std::uint32_t;

    // The held bars' times, oldest first, and the feed interval word of their chart.
    std::vector<Time> bars;
    std::uint32_t interval = 0;

    bool HasBars() const { return !bars.empty(); }
    // Whether the bars are ticks, several of which may share one time.
    bool IsTickChart() const { return interval == 0; }
    // Whether times outside the held bars are counted by a session calendar (not by a step).
    bool HasSessionCalendar() const;
    double Position(Time time) const;
    // The position of the `within`-th (0 the first) of the held bars that share `time` (ticks of
    // one two-second unit); a time no two held bars share places as Position(time).
    double Position(Time time, int within) const;
    // Whether the held bars reach back to the first bar of `time`: not for a time before them,
    // nor for ticks of the oldest held time, more of which may lie before the first held bar.
    bool HoldsFrom(Time time) const
    {
        return !bars.empty() && (time > bars.front() || (time == bars.front() && interval != 0));
    }
    // Where a whole position lies among the held bars that share its time (0 elsewhere).
    int WithinAt(double position) const;
    // The time at a bar position: a held bar's own time at its whole position, a calendar bar's
    // end at a whole position outside, in between interpolated (kept within 1 .. 0xFFFFFFFE).
    Time TimeAt(double position) const;
    // A time moved by whole bars.
    Time ShiftTime(Time time, long by) const;
    // Bars from `from` to `to`: positive when `to` is later.
    double BarsBetween(Time from, Time to) const { return Position(to) - Position(from); }

private:
    double Step() const;
};
