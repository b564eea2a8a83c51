#pragma once
// Point-and-figure construction: prices, fed from the newest bar back to the oldest, become
// records of X and O boxes. A record made while walking back to lower prices is an X column
// (prices rose toward the present), one made walking back to higher prices an O column.

#include <cstdint>
#include <string>
#include <vector>

enum PnfMethod { kPnfOpen = 0, kPnfHigh = 1, kPnfLow = 2, kPnfClose = 3, kPnfHighLow = 4 };

struct PnfBar {
    bool complete = false;    // open, high, low and close were all read
    double open = 0, high = 0, low = 0, close = 0;
    std::uint32_t time = 0;   // feed time word
    int day = 0;              // calendar day key (yyyymmdd)
    bool today = false;       // dated the feed's server date
};

struct PnfRecord {
    double low = 0, high = 0;
    int today = 0;
    int direction = 0;        // +1 X column, -1 O column
    int boxes = 0;
    int gap = 0;
    std::uint32_t barTime = 0;
    double Lower() const { return low < high ? low : high; }
    double Upper() const { return low < high ? high : low; }
    bool operator==(const PnfRecord&) const = default;
};

struct PnfSettings {
    double boxSize = 1.0;     // above 0
    double reversal = 2.0;    // 0 or more; below one box it acts as one box
    int method = kPnfClose;
    bool showAfterCompletion = false;
    bool alertDoubleBottom = true;
    bool alertTripleBottom = true;
};

// The smallest box used: a smaller one (a damaged block can hold one near the smallest double)
// is taken as this, so the box arithmetic over any feed price stays finite.
constexpr double kPnfMinBoxSize = 1e-9;
double PnfSaneBoxSize(double boxSize);

// The box of a new window, until the user chooses one. A window draws with the box its settings
// hold, the one its properties show and its block stores, whatever the price.
inline constexpr double kPnfDefaultBoxSize = 1.0;

// Why a box size and reversal amount cannot be used (empty when they can): the box must be
// above 0, the reversal 0 or more.
std::string PnfSettingsProblem(double boxSize, double reversal);

// Prices counted in boxes: the one rule by which the construction, the gap mark, the High/Low
// feed and the pattern test turn prices into boxes. A price of p is p / box boxes from zero. A
// price, and so a count of boxes worked out from prices, is off its decimal value by the rounding
// of a double of its size, so a count within that noise of a whole number is that number: the
// noise grows with the prices (at 131316.77 in boxes of 0.01, 1e7 boxes from zero, it is a few
// billionths of a box), never with the count itself, and stays far below the smallest step
// between two prices on any feed grid.
double PnfSnapBoxes(double boxes, double magnitude);   // magnitude: boxes from zero of the prices
double PnfBoxesOf(double price, double boxSize);       // price / box, snapped
// The price of a count of boxes. A count of decimal boxes is divided by the number of boxes in one
// unit of price (a single rounding), so 13131677 boxes of 0.01 is 131316.77 as the feed writes it.
double PnfPriceOfBoxes(double boxes, double boxSize);

// The column step: one price at a time, records newest first. The construction state is held in
// boxes from zero (box edges are whole numbers), so every decision compares counts of boxes.
class PnfBuilder {
public:
    PnfBuilder(double boxSize, double reversal);
    void Feed(double p, int today, int gap, std::uint32_t time);
    const std::vector<PnfRecord>& Records() const { return m_records; }
    // The levels a price must reach for a move down or up, as prices.
    double LowTrigger() const { return PnfPriceOfBoxes(m_lowTrigger, m_box); }
    double HighTrigger() const { return PnfPriceOfBoxes(m_highTrigger, m_box); }

    // A move is never more boxes than this: an absurdly small box over a large price range
    // would otherwise overflow the box count.
    static constexpr double kMaxBoxes = 1e6;

private:
    double m_box;
    double m_reach;   // max(box, reversal), in boxes
    bool m_started = false;
    // In boxes from zero.
    double m_lowTrigger = 0, m_highTrigger = 0, m_last = 0, m_lo = 0, m_hi = 0, m_step = 0;
    std::vector<PnfRecord> m_records;
};

struct PnfResult {
    std::vector<PnfRecord> records;   // newest first
    double lastPrice = 0;             // first non-zero close from the newest bar
};

// bars oldest first; scrolledBack: the chart shows older bars, so the bar still forming counts.
PnfResult BuildPointAndFigure(const std::vector<PnfBar>& bars, const PnfSettings& settings, bool scrolledBack);

struct PnfPattern {
    double breakout = 0, reversal = 0;   // levels of the newest column (0 without records)
    bool found = false;
    double level = 0;
    std::uint32_t time = 0;
    std::string name;                    // empty when the pattern's alert is off
};

// Tests the newest columns; only the newest `columns` columns (those drawn) are looked at.
PnfPattern FindPnfPattern(const std::vector<PnfRecord>& records, const PnfSettings& settings, int columns);

// Number of on-screen columns (runs of one direction) among the records.
int PnfColumnCount(const std::vector<PnfRecord>& records);
