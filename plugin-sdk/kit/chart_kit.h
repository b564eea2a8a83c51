#pragma once
// The chart kit shared by the chart display plug-ins: price texts, the price multiplier, the
// mapping between prices and pixel rows, read-out items, the cursor tracker and cursor window,
// and two drawing helpers.

#include "tq_plugin_price.h"
#include "tq_plugin_sdk.h"

namespace tqsdk {
class IPluginFeed;
}

#include <QColor>
#include <QRect>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QPainter;
class QFont;

namespace tqkit {

// "3 1/2", "-1/4", "2 ", "0"; a value that is no exact fraction gives "%.3f" unless forced.
std::string FormatFraction(double x, int denominator, bool fractionsAlways);
// "%.4f" without trailing zeros ("2." for 2).
std::string FormatTrimmed4(double x);

// The shortest fixed-point text, with at least minDecimals decimals, that reads back to exactly
// x ("12.34", "0.0005", "1.00" for 1 with two); "%.17g" where fixed point would run too long.
std::string ExactDecimalText(double x, int minDecimals = 0);

// A price in a cursor read-out: an exact sixteenth as its fraction, else at least three decimals
// and as many more as the price has, without the noise digits a computed level carries.
std::string PriceReadoutText(double price);

// The factor that turns a price into the feed's integer price of a price type.
double PriceMultiplier(int priceType);

// The step between price-axis labels when about labelCount labels cover range: the first of
// 0.25, 0.5, 1, 2, 5, 10 times a power of ten whose labelCount steps reach the range, halved
// while half as many steps still would, down to 1/64; below that the smallest of 5, 2.5, 2 and 1
// times a power of ten whose labelCount steps reach the range (so any range gets several labels).
double PriceAxisStep(int labelCount, double range);

// The value one step of a price type stands for: 1 / PriceMultiplier.
double PriceUnit(int priceType);

// The axis lines and price texts are the program's own rule (tq_plugin_price.h), shared with the
// host's chart.
using tqsdk::DecimalsOfUnit;
using tqsdk::HasDecimalSteps;
using tqsdk::PriceAxisLines;
using tqsdk::PriceAxisLinesEvery;
using tqsdk::PriceAxisLinesOver;
using tqsdk::PriceAxisStepOf;

// A price as the feed writes prices of its type (tqsdk::PriceText through the feed's
// PriceToBuff): rounded to the nearest unit, signed, and in the unit's decimals where the feed
// cannot write it (none, or beyond 32 bits).
std::string FeedUnitsText(tqsdk::IPluginFeed* feed, long long units, double unit, std::uint8_t priceType);
std::string FeedPriceText(tqsdk::IPluginFeed* feed, double price, double unit, std::uint8_t priceType);

// The top of a volume scale over the volumes shown: their largest, but no more than a quarter
// above the 95th percentile of those above 0, so an outlier or two (a start-up spike) cannot
// flatten the rest; a volume above the top is drawn at full size. 0 when none is above 0.
double VolumeScaleTop(std::vector<double> volumes);

// A colour reference (red in the low byte) as a QColor and back.
QColor ToQColor(std::uint32_t colorRef);
std::uint32_t ContrastColor(std::uint32_t colorRef);

struct PriceScale {
    QRect chart;          // left, top, right, bottom
    double high = 0, low = 0;
    bool logarithmic = false;
    int PriceToY(double p) const;
    double YToPrice(int y) const;
};

struct ReadoutItem {
    std::uint32_t color = 0;
    std::string value, label;
};
using ReadoutList = std::vector<ReadoutItem>;
void AppendItem(ReadoutList& list, std::uint32_t color, std::string value, std::string label);
// "Date" (mm/dd/yy) and "Time" (hh:mm:ss) of a feed time word; both empty for 0.
void AppendDateTimeItems(ReadoutList& list, std::uint32_t time, std::uint32_t color);
void AppendPriceItem(ReadoutList& list, double price, std::uint32_t color, const std::string& label);

// direction 0: pointing left from (x, y); 2: pointing right; anything else draws nothing.
void DrawArrowMark(QPainter& p, std::uint32_t color, int x, int y, int direction);

// A crosshair that snaps to the columns and the price grid.
class CursorTracker {
public:
    struct Column {
        int x;
        std::uint32_t time;
    };
    PriceScale scale;
    std::vector<Column> columns;   // oldest first
    bool tracking = false;
    int lineX = -1, lineY = -1;
    double trackedPrice = 0;
    double multiplier = 1;
    int passed = 0;                // entries passed from the newest (0 or negative)

    void Clear() { lineX = lineY = -1; passed = 0; }
    // Another series: nothing the tracker read from the old one (its lines, column and price)
    // stays to be shown over the new one.
    void Forget()
    {
        Clear();
        trackedPrice = 0;
    }
    // Whether the column fromNewest columns back from the newest (0, -1, ...) is the one the
    // cursor window reads: the column the cursor last passed to, the newest until it moves.
    bool ReadsColumn(int fromNewest) const { return fromNewest == passed; }
    // Follows the mouse; true when a line moved. time receives the column's time (0 when none).
    bool MouseMove(int x, int y, std::uint32_t* time);
    // Another display's cursor time; true when the vertical line moved.
    bool SyncTime(std::uint32_t time);
    // The lines invert what they cross: drawn in the grid colour combined with the background
    // (exclusive or), they are the grid colour over the background and show over any body.
    void Draw(QPainter& p, std::uint32_t gridColor, std::uint32_t backgroundColor) const;
};

// A movable read-out box of labelled values.
class CursorWindow {
public:
    bool visible = false;
    QRect rect;
    std::uint32_t background = 0;
    ReadoutList items;
    // The label and value columns only widen while the box lives, so its values keep their
    // place as the items under the cursor change; an empty rectangle starts them again.
    int labelWidth = 0, valueWidth = 0;
    void Draw(QPainter& p, const QFont& font, double price, bool fractional);
    // The first line's price as the display writes its prices.
    void Draw(QPainter& p, const QFont& font, const std::string& header);
    // The first line's price.
    static std::string HeaderText(double price, bool fractional);
};

} // namespace tqkit
