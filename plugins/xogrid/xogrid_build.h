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
    // The unit of the prices' price type (0.01 for cents, 0.0001 for a pip): a price reaches a
    // box edge or a trigger on that grid. The window sets its series' unit.
    double priceUnit = 0.01;
};

// The smallest box used: a smaller one (a damaged block can hold one near the smallest double)
// is taken as this, so the box arithmetic over any feed price stays finite.
constexpr double kPnfMinBoxSize = 1e-9;
double PnfSaneBoxSize(double boxSize);

// The box of a new window, until the user chooses one.
inline constexpr double kPnfDefaultBoxSize = 1.0;

// The box a chart draws with at a price on a grid of `unit`. A box the user chose is drawn as it
// is. The default box is drawn while it is at most a tenth of the price; a larger one would leave
// a forex pair or a penny stock without a single column, so it then becomes the largest of 1, 2,
// 2.5 and 5 times a power of ten (a whole number of units, at least one) not above half a
// percent of the price: ten pips on a forex pair, a unit on a penny stock. The reversal keeps its
// ratio to the box.
struct PnfBox {
    double boxSize = 1.0, reversal = 2.0;
    bool fitted = false;   // not the box of the settings
};
PnfBox PnfBoxAtPrice(double boxSize, double reversal, double price, double unit, bool boxChosen);

// Why a box size and reversal amount cannot be used (empty when they can): the box must be
// above 0, the reversal 0 or more.
std::string PnfSettingsProblem(double boxSize, double reversal);

// The column step: one price at a time, records newest first.
class PnfBuilder {
public:
    // unit: the grid of the prices fed (their price type's unit).
    PnfBuilder(double boxSize, double reversal, double unit);
    void Feed(double p, int today, int gap, std::uint32_t time);
    const std::vector<PnfRecord>& Records() const { return m_records; }
    double lowTrigger = 0, highTrigger = 0;

    // A move is never more boxes than this: an absurdly small box over a large price range
    // would otherwise overflow the box count.
    static constexpr double kMaxBoxes = 1e6;

private:
    double FloorBox(double x) const;
    double CeilBox(double x) const;
    double m_box, m_reversal, m_unit;
    bool m_started = false;
    double m_last = 0, m_lo = 0, m_hi = 0, m_step = 0;
    std::vector<PnfRecord> m_records;
};

// Truncation toward zero that takes a quotient within rounding noise of a whole number as that
// number, so prices on a box boundary land on it (0.3 / 0.1 is 2.9999999999999996).
double PnfTrunc(double x);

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
