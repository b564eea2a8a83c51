#pragma once
// Reading a Level II book side by side of the set: the price levels its rows fall into and the
// per-level size totals of the meter. Both the panes and the meter walk the rows through the same
// level rule, so a row and its meter segment always agree on their level.
//
// Callers hold the set's read lock (CFeedReadLock) around every call that takes the set.

#include <cstdint>
#include <string>
#include <vector>

class CFeedLevelIISet;

inline constexpr int kBidSide = 0;
inline constexpr int kAskSide = 1;

// Level modes of the document: penny, eighths, a fixed increment, a percent of the price.
inline constexpr int kLevelModePenny = 0;
inline constexpr int kLevelModeEighths = 1;
inline constexpr int kLevelModeValue = 2;
inline constexpr int kLevelModePercent = 3;

// Row reads of one side (0 bids, 1 asks); false when the row or field cannot be read.
bool ReadBookDWord(CFeedLevelIISet* set, int side, long row, short field, std::uint32_t* out);
bool ReadBookText(CFeedLevelIISet* set, int side, long row, short field, std::string& out, int limit = 100);
int BookRowCount(CFeedLevelIISet* set, int side);
// The divisor of the side's prices: the price type of its first record, 12 when it has none.
double BookPriceDivisor(CFeedLevelIISet* set, int side);

// The level step of a mode: 0.01, 0.125, the increment, or percent x 0.01 (a fraction of the
// price); any other mode steps by 0.01.
double LevelStepOf(int mode, double increment, double percent);

// Walks the prices of one side in the set's order and counts price levels: the first price opens
// level 0 and a threshold one step away from it (below for bids, above for asks); a price at or
// beyond the threshold opens the next level and moves the threshold one step from itself.
// "At or beyond" is decided on the grid of the side's price type (divisor: BookPriceDivisor), so
// a price exactly one step away opens the next level whatever the binary rounding of the step.
class CBookLevelWalker {
public:
    CBookLevelWalker(int side, int mode, double increment, double percent, double divisor);
    // True when this price opened a new level.
    bool Advance(double price);
    int Level() const { return m_level; }

private:
    double NextThreshold(double price) const;

    int m_side;
    bool m_percent;
    double m_step;
    double m_unit;
    double m_threshold = 0.0;
    int m_level = 0;
};

// The meter's totals of one side: the size quoted at each closed level (at most `levels` of
// them), and the running total (which also holds the rows after the last closed level).
struct BookMeterSide {
    std::vector<std::uint32_t> totals;
    std::uint64_t running = 0;
};

struct BookMeter {
    BookMeterSide bid, ask;
    std::uint64_t largest = 0;
};

// Totals of both sides; hidden market makers count here too.
BookMeter ComputeBookMeter(CFeedLevelIISet* set, int mode, double increment, double percent, size_t levelColours);

// One bar of the meter: pixels from the middle (start, length along the meter's long axis) and
// its level colour index.
struct BookMeterSegment {
    int side = kBidSide;
    int start = 0;
    int length = 0;
    size_t colour = 0;
};

// The segments of a meter whose inner half-extent is halfExtent pixels; none when the largest
// total is 0, and none beyond the number of level colours.
std::vector<BookMeterSegment> BookMeterSegments(const BookMeter& meter, int halfExtent, size_t levelColours);
