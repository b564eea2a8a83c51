#pragma once
// Price texts and price-axis lines: one rule for the program's windows and the display plug-ins
// (header only, so a plug-in links nothing of the program). A price is written from its value and
// its price type: rounded to the nearest unit of the type (never truncated, so 70.10 held as
// 70.0999999 reads 70.10), signed, and in the type's own form by the feed's PriceToBuff, the
// writer handed in. Axis lines lie on whole numbers of units, so no step is finer than one tick.

#include "tq_plugin_feed.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace tqsdk {

// The feed's writer of integer prices of a price type (CDataFeed::PriceToBuff,
// IPluginFeed::PriceToBuff): always terminates the buffer.
using PriceToBuffFn = void (*)(void* feed, std::uint32_t price, std::uint8_t priceType, char* buffer, int length);

// The value one unit of a price type stands for (1/8, 0.01, 0.0001); codes past 30 count 1/256.
inline double PriceTypeUnit(int priceType)
{
    if (priceType < 0 || priceType > 30)
        return 1.0 / 256;
    return 1.0 / double(PriceTypeDenominator(std::uint8_t(priceType)));
}

// Whether a price type counts in tenths (codes 11 to 30): its axis steps are then 1, 2, 2.5 and
// 5 times a power of ten; the binary codes step in halves.
inline bool HasDecimalSteps(int priceType) { return priceType >= 11 && priceType <= 30; }

// The decimals a price on a grid of `unit` needs to be read exactly (0.0001: 4; 1/8: 3; 5: 0;
// 1e-10: 10; 1/30, which no decimals hold: 12). The unit scaled by the decimals must be a whole
// number of at least 1 (a tiny unit is no whole number of anything coarser), within the rounding
// noise of the scaling (a whole number of a unit's size is small: no relative tolerance, which
// would let the thirds of 1/30 pass at ten digits).
inline int DecimalsOfUnit(double unit)
{
    if (!(unit > 0))
        return 0;
    for (int decimals = 0; decimals <= 12; ++decimals) {
        const double scaled = unit * std::pow(10.0, decimals);
        const double whole = std::round(scaled);
        if (whole >= 1 && std::fabs(scaled - whole) <= 1e-6)
            return decimals;
    }
    return 12;
}

// The decimals of a price type: 2 for cents, 4 for a penny stock, 5 for a forex pair.
inline int PriceTypeDecimals(int priceType) { return DecimalsOfUnit(PriceTypeUnit(priceType)); }

// Whether `price` has reached a price level: at or below `level` going down (direction < 0), at
// or above it going up. The one "same level or the next" rule wherever a price is compared with
// one a step away (Level II levels and meter). The level comes from binary
// arithmetic on decimal prices (70.32 - 0.01 is 70.30999999999999), so a price within a
// ten-thousandth of a unit of the level is at it. A price is a whole number of units, and a step
// that is not (an eighth on a cent grid is 12.5 units) leaves the level half a unit from the
// nearest price: the tolerance must stay far below that, or 20.38 would count as an eighth
// below 20.50.
inline bool PriceReachesLevel(double price, double level, int direction, double unit)
{
    const double tolerance = 1e-4 * (unit > 0 ? unit : 1.0);
    return direction < 0 ? price <= level + tolerance : price >= level - tolerance;
}

// The price of a whole number of units: dividing by the whole number of units to a price rounds
// once; multiplying by an inexact 0.0001 would round twice.
inline double PriceOfUnits(long long units, double unit)
{
    const double perPrice = 1.0 / unit;
    if (unit < 1 && std::fabs(perPrice - std::round(perPrice)) < 1e-9 * perPrice)
        return double(units) / std::round(perPrice);
    return double(units) * unit;
}

// A whole number of units as the feed writes prices of the type; signed (the feed takes
// unsigned prices only); in the unit's decimals where the feed cannot write it (no writer, or
// beyond 32 bits).
inline std::string PriceUnitsText(long long units, double unit, std::uint8_t priceType, PriceToBuffFn write,
                                  void* feed)
{
    if (!(unit > 0))
        unit = 1;
    const unsigned long long magnitude = units < 0 ? 0ull - (unsigned long long)units : (unsigned long long)units;
    const std::string sign = units < 0 ? "-" : "";
    char buf[64] = {};
    if (write && magnitude <= 0xFFFFFFFFull) {
        write(feed, std::uint32_t(magnitude), priceType, buf, int(sizeof buf - 1));
        return sign + buf;
    }
    std::snprintf(buf, sizeof buf, "%.*f", DecimalsOfUnit(unit), PriceOfUnits((long long)magnitude, unit));
    return sign + buf;
}

// The one price text: the value rounded to the nearest unit of its price type, then as above.
// A value of more units than a double counts exactly (beyond 9e15) is written as it is, in the
// unit's decimals, so it still reads back as the value; one that is not finite as 0.
inline std::string PriceText(double value, std::uint8_t priceType, PriceToBuffFn write, void* feed,
                             double unit = 0)
{
    if (!(unit > 0))
        unit = PriceTypeUnit(priceType);
    const double units = std::round(value / unit);
    if (!std::isfinite(units) || std::fabs(units) > 9e15) {
        char buf[400];
        if (std::isfinite(value))
            std::snprintf(buf, sizeof buf, "%.*f", DecimalsOfUnit(unit), value);
        else
            std::snprintf(buf, sizeof buf, "0");
        return buf;
    }
    return PriceUnitsText((long long)units, unit, priceType, write, feed);
}

// The lines of a price axis: every line is a whole number of price units, so line k is
// first + k x step exactly, whatever the binary rounding of a running sum would make of it.
struct PriceAxisLines {
    double unit = 1;
    long long firstUnits = 0, stepUnits = 0;
    int count = 0;
    double PriceOfUnits(long long units) const { return tqsdk::PriceOfUnits(units, unit); }
    long long Units(int k) const { return firstUnits + k * stepUnits; }
    double Price(int k) const { return PriceOfUnits(Units(k)); }
    double Step() const { return PriceOfUnits(stepUnits); }
    double First() const { return Price(0); }
    double Last() const { return Price(count > 0 ? count - 1 : 0); }
};

namespace detail {

// A quotient within rounding noise of a whole number is that number.
inline bool IsWholeMultiple(double value, double unit, long long* units)
{
    const double q = value / unit;
    const double r = std::round(q);
    if (!(r >= 1) || r > 9e15 || std::fabs(q - r) > 1e-6 * std::max(1.0, r))
        return false;
    *units = (long long)r;
    return true;
}

} // namespace detail

// The step between axis lines when about labelCount lines cover range on the grid of `unit`:
// the smallest step whose labelCount steps reach the range, from 1, 2, 2.5 and 5 times a power of
// ten for decimal price types, from 1/64, 1/32 ... 1/2, then 1, 2 and 5 times a power of ten for
// binary ones; never below the unit and always a whole number of units.
inline double PriceAxisStepOf(int labelCount, double range, double unit, bool decimalSteps)
{
    if (!(unit > 0))
        unit = 1;
    const int n = std::max(1, labelCount);
    std::vector<double> candidates;   // ascending
    if (decimalSteps) {
        for (int e = -12; e <= 15; ++e)
            for (double v : {1.0, 2.0, 2.5, 5.0})
                candidates.push_back(v * std::pow(10.0, e));
    } else {
        for (int k = 6; k >= 1; --k)
            candidates.push_back(std::ldexp(1.0, -k));
        for (int e = 0; e <= 15; ++e)
            for (double v : {1.0, 2.0, 5.0})
                candidates.push_back(v * std::pow(10.0, e));
    }
    double largest = unit;
    for (double c : candidates) {
        long long units = 0;
        if (!detail::IsWholeMultiple(c, unit, &units))
            continue;
        largest = c;
        if (n * c >= range)
            return c;
    }
    return largest;
}

// Lines every `step` (at least one unit) around [low, high], whatever its sign and size: from
// one step below the line at or under low (but not below zero for a low that is not negative) to
// the line at or above high, so there are always two lines at least; at most `most` of them. No
// lines where the units of a line would not be counted exactly (beyond 9e15 of them).
inline PriceAxisLines PriceAxisLinesEvery(double low, double high, double step, double unit, int most = 1000)
{
    PriceAxisLines lines;
    lines.unit = unit > 0 ? unit : 1;
    if (!std::isfinite(low) || !std::isfinite(high) || high < low)
        return lines;
    // Every line's count of units must fit a 64-bit integer (and a double exactly): too fine a
    // grid for the prices (1e15 at four decimals), like too many steps, gives no lines.
    const double stepUnits = step / lines.unit;
    const double lowUnits = low / lines.unit, highUnits = high / lines.unit;
    if (!(std::fabs(stepUnits) <= 9e15) || !(std::fabs(lowUnits) <= 9e15) || !(std::fabs(highUnits) <= 9e15))
        return lines;
    lines.stepUnits = std::max<long long>(1, std::llround(stepUnits));
    const double lowSteps = lowUnits / double(lines.stepUnits);
    const double highSteps = highUnits / double(lines.stepUnits);
    // A bound off a line by no more than the rounding of the two divisions above (70.10 / 0.01
    // gives 7009.999999999999) is on it; anything further off, however little, is not, so the
    // lines still enclose it.
    const auto onLine = [](double steps) {
        const double r = std::round(steps);
        return std::fabs(steps - r) <= 2 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(r)) ? r : steps;
    };
    const double lowOnGrid = onLine(lowSteps);
    // The extra step below never takes an axis of prices that are not negative below zero.
    const long long first = std::max<long long>(lowOnGrid >= 0 ? 0 : LLONG_MIN, (long long)std::floor(lowOnGrid) - 1);
    const long long last = std::max(first + 1, (long long)std::ceil(onLine(highSteps)));
    lines.firstUnits = first * lines.stepUnits;
    lines.count = int(std::min<long long>(last - first + 1, std::max(1, most)));
    return lines;
}

// The axis of a chart over [low, high] with about labelCount labels.
inline PriceAxisLines PriceAxisLinesOver(int labelCount, double low, double high, double unit, bool decimalSteps)
{
    if (!(high > low))
        return PriceAxisLines{unit > 0 ? unit : 1};
    return PriceAxisLinesEvery(low, high, PriceAxisStepOf(labelCount, high - low, unit, decimalSteps), unit);
}

} // namespace tqsdk
