#pragma once
// The bid/ask tick chart's construction, free of any window: the walk that turns ticks into
// one-pixel columns, the price grid step and displayed range, the volume split and the time
// axis slots. The window reads the ticks from its record set and draws what these return.

#include <cstdint>
#include <vector>

namespace spreadbars {

// One tick as the window read it (oldest first in a TickList). kind: 0 trade, 1/2 bid,
// 3/4 ask (best bid and best ask are drawn as bid and ask), 255 a kind without a price.
struct Tick {
    int kind = 255;
    double price = 0;
    std::uint32_t second = 0;   // feed time word of the tick's second
    std::uint32_t flags = 0;    // 0x1000 at the bid side, 0x2000 at the ask side
    std::uint32_t size = 0;
    long record = 0;            // record number in the set
};
using TickList = std::vector<Tick>;

enum TickKind { kTrade = 0, kBid = 2, kAsk = 4, kNone = 255 };
// The feed's BASCodes as the chart groups them.
int KindOf(int basCode);

struct Column {
    double bid = 0, ask = 0, trade = 0, outside = 0;   // 0 = none
    std::uint32_t time = 0;
    std::uint32_t volume = 0, bidVolume = 0, askVolume = 0;
    bool HasTick() const { return time != 0; }
};

struct WalkOptions {
    int barSpacing = 1;
    bool progressChart = false;
    bool showTrd = false, showOutside = false;
    bool volumeUseTrades = true, volumeUseBidAsk = false, separate = false;
};

struct Walk {
    std::vector<Column> columns;     // chart width entries, index = x - chart left
    double low = 0, high = 0;        // data range (0, 0 when no price was seen)
    std::uint32_t maxVolume = 0, maxBidVolume = 0, maxAskVolume = 0;
    bool ranOut = false;             // the ticks ended before the left edge
    long oldestIndex = -1;           // index in the TickList of the oldest tick handled
    long newestBid = -1, newestAsk = -1, newestTrade = -1;   // TickList indexes, -1 none
};

// Walks the ticks from the newest backwards, x starting at chartRight - 11 and moving left by
// the bar spacing on each new column, until x passes chartLeft or the ticks run out.
Walk WalkTicks(const TickList& ticks, int chartLeft, int chartRight, const WalkOptions& o);

// 0.00001, 0.00005, 0.0001, 0.0005, ...: the first not below range / labels.
double GridStep(double range, int labels);

// trunc(a / c / b + 0.9) + 1.
int AxisLabelCount(double a, double b, double c);

struct Range {
    double low = 0, high = 0, step = 0;
};
// The displayed range with auto-scale: the data range widened by half a step on each side,
// centred on the middle of bid and ask when asked (mid > 0), then rounded outwards to the step.
Range AutoRange(double dataLow, double dataHigh, int labels, double centreMid);
// A fixed range keeps its bounds; only the step follows them.
Range FixedRange(double low, double high, int labels);

// The row of the split between ask (above) and bid (below) volume in a volume area of the
// given top and height: top + height * maxAsk / (maxBid + maxAsk); the middle when both are 0.
int VolumeSplitRow(int top, int height, std::uint32_t maxBid, std::uint32_t maxAsk);

// The time axis: indexes of the columns labelled between the newest and the oldest one, one
// per inner slot of `slots`, each the nearest column at or older than (left of) its slot that
// holds a tick; slots without one are left out.
std::vector<int> TimeLabelColumns(const std::vector<Column>& columns, int slots);

} // namespace spreadbars
