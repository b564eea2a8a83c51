// Price texts and price axes over every price-type code and every size of price: a text reads
// back as its value to within half a unit of the type, and no axis computation overflows.

#include "tq_plugin_price.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "price_text_reading.h"

namespace {

// How far a text may read from its value: half a unit, and where a double cannot tell the value's
// units apart (beyond 9e15 of them) the double's own precision.
double ReadBackTolerance(double value, double unit)
{
    return unit / 2 + 4 * std::numeric_limits<double>::epsilon() * std::fabs(value);
}

} // namespace

TEST(PriceText, DecimalsOfEveryPriceType)
{
    const int decimals[31] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,     // 1/2 ... 1/1024
                              1, 2, 3, 4, 5, 6, 7, 8, 9, 10,        // 0.1 ... 1e-10
                              1, 2, 12, 3, 2, 12, 12, 4, 12, 2};    // 1/10, 1/20, 1/30 ... 1/100
    for (int type = 0; type <= 30; ++type)
        EXPECT_EQ(tqsdk::PriceTypeDecimals(type), decimals[type]) << "type " << type;
    EXPECT_EQ(tqsdk::DecimalsOfUnit(5), 0);
    EXPECT_EQ(tqsdk::DecimalsOfUnit(0.125), 3);
}

// Without the feed's writer (a plug-in without a feed, a price beyond its 32 bits) the text is
// written in the type's decimals: 12.0793 of a nine-decimal type is no "12".
TEST(PriceText, EveryTypeAndSizeReadsBackWithinHalfAUnit)
{
    EXPECT_EQ(tqsdk::PriceText(12.0793, 19, nullptr, nullptr), "12.079300000");
    EXPECT_EQ(tqsdk::PriceText(-12.0793, 20, nullptr, nullptr), "-12.0793000000");
    for (int type = 0; type <= 30; ++type) {
        const double unit = tqsdk::PriceTypeUnit(type);
        for (double value : tq::test::PricesOfEverySize()) {
            const std::string text = tqsdk::PriceText(value, std::uint8_t(type), nullptr, nullptr);
            EXPECT_LE(std::fabs(tq::test::ReadPriceText(text) - value), ReadBackTolerance(value, unit))
                << "type " << type << ": " << value << " written " << text;
        }
    }
}

// The axis of a chart over a narrow range at every size: its lines lie on the type's grid around
// the range, or where their units would not fit 64 bits (1e15 at four decimals) there are none.
TEST(PriceAxis, EveryTypeAndSizeGivesLinesAroundTheRangeOrNone)
{
    for (int type = 0; type <= 30; ++type) {
        const double unit = tqsdk::PriceTypeUnit(type);
        for (double value : tq::test::PricesOfEverySize()) {
            for (double width : {std::fabs(value) * 0.01, unit * 7}) {
                const double low = value, high = value + width;
                const double step = tqsdk::PriceAxisStepOf(5, high - low, unit, tqsdk::HasDecimalSteps(type));
                const tqsdk::PriceAxisLines lines = tqsdk::PriceAxisLinesEvery(low, high, step, unit);
                const std::string at = "type " + std::to_string(type) + " over " + std::to_string(low) + " .. "
                    + std::to_string(high);
                ASSERT_GE(lines.count, 0) << at;
                ASSERT_LE(lines.count, 1000) << at;
                if (lines.count == 0) {
                    // None only where the units of a line would not be counted exactly.
                    EXPECT_GT(std::max(std::fabs(low), std::fabs(high)) / unit, 9e15) << at;
                    continue;
                }
                // The lines start at or below the low and end at or above the high, within two steps
                // (the axis rounds toward zero, and a bound within 0.00001 of a step of a line counts
                // as on it).
                const double lineStep = lines.Step();
                const double slack = 2e-5 * lineStep + 4 * std::numeric_limits<double>::epsilon() * std::fabs(high);
                EXPECT_LE(lines.First(), low + slack) << at;
                EXPECT_GE(lines.First(), low - 2 * lineStep - slack) << at;
                if (lines.count < 1000) {
                    EXPECT_GE(lines.Last(), high - slack) << at;
                    EXPECT_LE(lines.Last(), high + 2 * lineStep + slack) << at;
                }
                for (int k = 0; k < lines.count; k += std::max(1, lines.count / 7))
                    EXPECT_NEAR(lines.Price(k), lines.First() + k * lineStep, 1e-6 * std::max(1.0, std::fabs(lines.Price(k))))
                        << at << " line " << k;
            }
        }
    }
}

// Lines go around every non-empty range, whatever its sign and size: from one step below the line
// at or under the low (not below zero for a low that is not negative) to the line at or above the
// high, two lines at least; a bound off a line by the rounding of a division is on it, one off by
// anything more is not.
TEST(PriceAxis, LinesGoAroundEveryRange)
{
    const double eps = std::numeric_limits<double>::epsilon();
    const struct {
        const char* name;
        double low, high, step, unit;
        long long firstUnits;
        int count;
    } cases[] = {
        {"narrower than one unit", 0, 2e-6, 1, 1, 0, 2},
        {"near zero: no step below it", 0.5, 3, 1, 1, 0, 4},
        {"one price", 5, 5, 1, 1, 4, 2},
        {"bounds on steps", 5, 7, 1, 1, 4, 4},
        {"bounds between steps", 5.5, 6.5, 1, 1, 4, 4},
        {"high 5e-6 past a step", 5, 7 + 5e-6, 1, 1, 4, 5},
        {"low 5e-6 short of a step", 5 - 5e-6, 7, 1, 1, 3, 5},
        {"high a rounding past a step", 5, std::nextafter(7.0, 8.0), 1, 1, 4, 4},
        {"low a rounding short of a step", std::nextafter(5.0, 4.0), 7, 1, 1, 4, 4},
        {"cents that divide inexactly", 70.10, 70.20, 0.05, 0.01, 7005, 4},
        {"negative", -2, -0.5, 1, 1, -3, 4},
        {"negative between steps", -2.5, -1.5, 1, 1, -4, 4},
        {"negative, narrower than one unit", -2e-6, 0, 1, 1, -2, 3},
        {"straddling zero", -0.3, 0.4, 0.1, 0.1, -4, 9},
        {"tiny", 1e-10, 3e-10, 1e-10, 1e-10, 0, 4},
        {"huge", 1e12, 1e12 + 3, 1, 0.01, (1000000000000LL - 1) * 100, 5},
        {"huge and negative", -1e12 - 3, -1e12, 1, 0.01, (-1000000000000LL - 4) * 100, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tqsdk::PriceAxisLines lines = tqsdk::PriceAxisLinesEvery(c.low, c.high, c.step, c.unit);
        EXPECT_EQ(lines.firstUnits, c.firstUnits);
        EXPECT_EQ(lines.count, c.count);
        ASSERT_GE(lines.count, 2);
        const double noise = 2 * eps * std::max({1.0, std::fabs(c.low), std::fabs(c.high)});
        EXPECT_LE(lines.First(), c.low + noise);
        EXPECT_GE(lines.Last(), c.high - noise);
        EXPECT_LT(lines.Last(), c.high + lines.Step());
    }
    // Too fine a grid for the prices: no lines.
    EXPECT_EQ(tqsdk::PriceAxisLinesEvery(1e15, 1e15 + 1, 0.01, 0.01).count, 0);
    EXPECT_EQ(tqsdk::PriceAxisLinesEvery(1, 0, 1, 1).count, 0);
}

// Same level or the next: a price on a level made by binary arithmetic reaches it; a price a
// unit short of it, or half a unit where the step is not a whole number of units, does not.
TEST(PriceLevel, APriceOnTheLevelReachesItAndOneShortDoesNot)
{
    const struct {
        double price, level;
        int direction;
        double unit;
        bool reaches;
    } cases[] = {
        {70.31, 70.32 - 0.01, -1, 0.01, true},   // 70.30999999999999
        {70.32, 70.31 + 0.01, +1, 0.01, true},
        {41.79, 41.77 + 0.02, +1, 0.01, true},
        {0.2, 0.3 - 0.1, -1, 0.01, true},
        {70.32, 70.32 - 0.01, -1, 0.01, false},
        {70.30, 70.32 - 0.01, -1, 0.01, true},
        {20.38, 20.50 - 0.125, -1, 0.01, false},   // an eighth on cents: 12 cents are no step
        {20.37, 20.50 - 0.125, -1, 0.01, true},
        {20.62, 20.50 + 0.125, +1, 0.01, false},
        {1.08601, 1.08591 + 0.0001, +1, 0.00001, true},
        {1.08600, 1.08591 + 0.0001, +1, 0.00001, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tqsdk::PriceReachesLevel(c.price, c.level, c.direction, c.unit), c.reaches)
            << c.price << " against " << c.level;
}
