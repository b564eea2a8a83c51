#pragma once
// Three-point-break construction: the closes of a bar series become columns ("lines"). A new
// line is drawn only when a close passes the trigger of its side; the opposite trigger follows
// the line PtBreak places back once a run is that long.

#include <cstdint>
#include <vector>

struct TpbBar {
    bool hasClose = false;
    double close = 0;
    bool hasOpen = false;
    double open = 0;
    std::uint32_t time = 0;   // feed time word
};

struct TpbColumn {
    std::uint32_t time = 0;
    int today = 0;
    double top = 0, bottom = 0;
    int direction = 0;        // +1 up, -1 down
    bool operator==(const TpbColumn&) const = default;
};

enum TpbMethod { kTpbContinuous = 1, kTpbCarryOver = 2, kTpbFreshStart = 4 };

struct TpbSettings {
    int ptBreak = 3;          // below 1: a break after every line, as 1
    int method = kTpbContinuous;
    bool showAfterCompletion = false;
};

struct TpbResult {
    std::vector<TpbColumn> columns;   // oldest first
    double upTrigger = 0, downTrigger = 0;
    std::uint32_t lastReversalTime = 0;
    double lastClose = 0;
    int firstUsedIndex = -1;          // index of the first bar with a close
};

// interval: the series' interval value (below 43200 intraday); scrolledBack: the chart shows
// older bars, so the bar still forming counts.
TpbResult BuildThreePointBreak(const std::vector<TpbBar>& bars, const TpbSettings& settings,
                               std::uint32_t interval, bool scrolledBack);
