#pragma once

#include <cstdint>
#include <string>

#include "sim/market/feed_clock.h"

namespace tq::sim {

// One bar. time is the bar's end: intraday bars the end of their period, daily and longer bars
// 16:00 of their last day.
struct Bar {
    FeedTime time = 0;
    double open = 0, high = 0, low = 0, close = 0;
    double volume = 0;       // shares (never divided here)
    double openInt = 0;
};

enum class IntervalUnit { Tick, Minute, Day, Week, Month, Quarter, Year };

struct Interval {
    IntervalUnit unit = IntervalUnit::Day;
    int count = 1;

    std::uint32_t Word() const;          // feed-time units of one bar (ticks 0)
    std::string Text() const;            // "Daily", "5 Min", "Tick", "2 Weekly" ...
    bool IsIntraday() const { return unit == IntervalUnit::Tick || unit == IntervalUnit::Minute; }
};

// "5", "15", "60" minutes; "T", "0" or "Tick" ticks; "D", "W", "M", "Q", "Y" with an optional
// count in front ("2D"); an optional ":255" suffix and "&..." clauses are ignored. False for
// anything else.
bool ParseInterval(const std::string& text, Interval* out);
Interval IntervalFromWord(std::uint32_t word);

} // namespace tq::sim
