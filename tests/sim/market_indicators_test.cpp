// Indicator series against values worked out by hand for a five-bar fixture.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/market/history.h"
#include "sim/market/indicators.h"
#include "sim/market/universe.h"

using namespace tq::sim;

namespace {

// Closes 10 11 12 11 13; highs one above, lows one below; volumes 100..500.
std::vector<Bar> Fixture()
{
    const double closes[] = {10, 11, 12, 11, 13};
    std::vector<Bar> bars;
    for (int i = 0; i < 5; ++i) {
        Bar b;
        b.time = static_cast<FeedTime>(i + 1);
        b.close = closes[i];
        b.open = i ? closes[i - 1] : closes[0];
        b.high = closes[i] + 1;
        b.low = closes[i] - 1;
        b.volume = 100.0 * (i + 1);
        bars.push_back(b);
    }
    return bars;
}

struct Case {
    const char* group;
    std::vector<std::string> args;
    const char* field;
    int bar;
    double expected;   // NaN: no value yet
};

const double kNone = std::nan("");

// Each row names a group, its arguments, a field, a zero-based bar and the value worked out by
// hand. For example, the three-bar "ma" at bar 2 is (10 + 11 + 12) / 3 = 11 and at bar 3 is (11 +
// 12 + 11) / 3 = 34/3. Bar 1 has only two closes, so it has no value yet.
const Case kCases[] = {
    {"ma", {"Close", "3", "0"}, "Close", 1, kNone},
    {"ma", {"Close", "3", "0"}, "Close", 2, 11.0},
    {"ma", {"Close", "3", "0"}, "Close", 3, 34.0 / 3},
    {"ema", {"Close", "3", "0"}, "Close", 2, 11.0},
    {"ema", {"Close", "3", "0"}, "Close", 4, 12.0},
    {"mom", {"Close", "2", "0"}, "Momentum", 2, 2.0},
    {"mom", {"Close", "2", "1"}, "Momentum", 4, 100.0 / 12},
    {"rsi", {"2"}, "RSI", 2, 100.0},
    {"rsi", {"2"}, "RSI", 3, 50.0},
    {"rsi", {"2"}, "RSI", 4, 100.0 - 100.0 / 6},
    {"rsi", {"2"}, "HAVG", 4, 1.25},
    {"rsi", {"2"}, "LAVG", 4, 0.25},
    {"obv", {}, "OBV", 3, 100.0},
    {"obv", {}, "OBV", 4, 600.0},
    {"atr", {"3", "0"}, "ATR", 2, 2.0},
    {"atr", {"3", "0"}, "ATR", 4, 7.0 / 3},
    {"prc", {"3", "0"}, "Upper", 2, 13.0},
    {"prc", {"3", "0"}, "Lower", 4, 10.0},
    {"prc", {"3", "0"}, "Mid", 4, 12.0},
    {"bb", {"Close", "3", "2"}, "Upper", 2, 11.0 + 2 * std::sqrt(2.0 / 3)},
    {"bb", {"Close", "3", "2"}, "Lower", 2, 11.0 - 2 * std::sqrt(2.0 / 3)},
    {"bb", {"Close", "3", "2"}, "Basis", 2, 11.0},
    {"cci", {"Close", "3"}, "CCI", 2, 100.0},
    {"cci", {"Close", "3"}, "CCI", 3, -50.0},
    {"stoc", {"3", "2", "1"}, "Raw", 2, 75.0},
    {"stoc", {"3", "2", "1"}, "StocK", 3, 100.0 / 3},
    {"stoc", {"3", "2", "1"}, "StocD", 4, (100.0 / 3 + 75.0) / 2},
    {"macd", {"Close", "2", "3", "2"}, "MA1", 4, 12.0 + 7.0 / 18},
    {"macd", {"Close", "2", "3", "2"}, "MACD", 2, 0.5},
    {"macd", {"Close", "2", "3", "2"}, "Signal", 3, 1.0 / 3},
    {"macd", {"Close", "2", "3", "2"}, "Signal", 4, 10.0 / 27},
    {"macd", {"Close", "2", "3", "2"}, "Diff", 4, 7.0 / 18 - 10.0 / 27},
    // With the last argument 1 the lines and the signal are simple averages.
    {"macd", {"Close", "2", "3", "2", "1"}, "MA1", 4, 12.0},
    {"macd", {"Close", "2", "3", "2", "1"}, "MACD", 3, 1.0 / 6},
    {"macd", {"Close", "2", "3", "2", "1"}, "Signal", 4, 1.0 / 12},
    {"macd", {"Close", "2", "3", "2", "1"}, "Diff", 4, -1.0 / 12},
    {"adx", {"2", "2"}, "+DI", 2, 50.0},
    {"adx", {"2", "2"}, "-DI", 3, 25.0},
    {"adx", {"2", "2"}, "ADX", 3, 50.0},
    {"adx", {"2", "2"}, "ADX", 4, (50.0 + 200.0 / 3) / 2},
    {"chop", {"2"}, "Chop", 2, 100.0 * std::log10(4.0 / 3) / std::log10(2.0)},
    {"chop", {"2"}, "Chop", 4, 100.0 * std::log10(1.25) / std::log10(2.0)},
    {"chop", {"2"}, "TR", 4, 4.0},
    {"chop", {"2"}, "TrueHigh", 4, 14.0},
    // One bar: its ranges are defined, its choppiness (log10 of 1 divides) is not.
    {"chop", {"1"}, "TR", 1, 2.0},
    {"chop", {"1"}, "TrueLow", 4, 11.0},
    {"chop", {"1"}, "TrueHigh", 3, 12.0},
    {"chop", {"1"}, "Chop", 3, kNone},
};

} // namespace

TEST(MarketIndicators, MatchHandComputedValues)
{
    const std::vector<Bar> bars = Fixture();
    for (const Case& c : kCases) {
        // Names the case in every failure message, because all cases run inside one test.
        SCOPED_TRACE(std::string(c.group) + " " + c.field + " bar " + std::to_string(c.bar));
        IndicatorRequest request{c.group, c.args};
        std::vector<double> values;
        int fields = 0;
        std::string error;
        // The values come back flat: `fields` numbers per bar, bar after bar.
        ASSERT_TRUE(IndicatorSeries::Compute(request, bars, &values, &fields, &error)) << error;
        const auto* names = IndicatorFields(c.group);
        ASSERT_NE(names, nullptr);
        int f = -1;
        // Finds the field's column by name. If a name were repeated, the last match would win.
        for (int i = 0; i < static_cast<int>(names->size()); ++i)
            if (std::string((*names)[static_cast<size_t>(i)]) == c.field) f = i;
        ASSERT_GE(f, 0);
        // Row-major index. For example, bar 4 of a group with 3 fields, column 1, is value 4 * 3 +
        // 1 = 13.
        const double v = values[static_cast<size_t>(c.bar * fields + f)];
        // A missing value is NaN, and NaN never compares equal, so it needs its own check.
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(v)) << v;
        else EXPECT_NEAR(v, c.expected, 1e-9);
    }
}

// Worked sums. Bar 0 closes at its high (+100). Bar 1 closes at its low (-50), giving 50. Bar 2
// has no range and adds nothing, so the sum stays 50. Bar 3 closes at 11 in the range 8..12,
// giving ((11-8) - (12-11)) / 4 = 0.5 of 40 = +20, so 70.
TEST(MarketIndicators, AccumulationDistributionWeighsTheCloseInTheRange)
{
    // Close at the high adds the volume, at the low takes it, a bar without range adds nothing.
    std::vector<Bar> bars(4);
    bars[0].high = 10; bars[0].low = 8; bars[0].close = 10; bars[0].volume = 100;
    bars[1].high = 10; bars[1].low = 8; bars[1].close = 8; bars[1].volume = 50;
    bars[2].high = 9; bars[2].low = 9; bars[2].close = 9; bars[2].volume = 70;
    bars[3].high = 12; bars[3].low = 8; bars[3].close = 11; bars[3].volume = 40;
    std::vector<double> values;
    int fields = 0;
    // The error pointer is null here, so Compute must accept a null error output.
    ASSERT_TRUE(IndicatorSeries::Compute({"ADI", {}}, bars, &values, &fields, nullptr));
    EXPECT_DOUBLE_EQ(values[0], 100);
    EXPECT_DOUBLE_EQ(values[1], 50);
    EXPECT_DOUBLE_EQ(values[2], 50);
    EXPECT_DOUBLE_EQ(values[3], 70);
}

TEST(MarketIndicators, RejectsMalformedRequests)
{
    // Each request breaks one rule. In order: an unknown group, too few arguments, an unknown
    // source, a zero length, a fractional length, a non-numeric length, a non-numeric multiplier,
    // and an argument for a group that takes none.
    const struct { const char* group; std::vector<std::string> args; } bad[] = {
        {"nosuch", {}}, {"ma", {"Close"}}, {"ma", {"Volume2", "10", "0"}}, {"ma", {"Close", "0", "0"}},
        {"ma", {"Close", "2.5", "0"}}, {"rsi", {"x"}}, {"bb", {"Close", "20", "two"}}, {"obv", {"1"}},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.group);
        EXPECT_FALSE(IndicatorSeries::Validate({b.group, b.args}, nullptr));
    }
}

TEST(MarketIndicators, SplitsSeriesExpressions)
{
    std::string group, symbol;
    std::vector<std::string> args;
    // The group comes back in lower case. The first argument is the symbol, and the remaining
    // arguments are returned in order.
    ASSERT_TRUE(SplitIndicatorExpression("MA(IBM,Close,10,0)", &group, &symbol, &args));
    EXPECT_EQ(group, "ma");
    EXPECT_EQ(symbol, "IBM");
    EXPECT_EQ(args, (std::vector<std::string>{"Close", "10", "0"}));
    // Only the argument list is checked here. A group with just a symbol yields no arguments.
    ASSERT_TRUE(SplitIndicatorExpression("obv(NYSE:BA)", &group, &symbol, &args));
    EXPECT_TRUE(args.empty());
    // Text without parentheses and text with nested parentheses are both rejected.
    EXPECT_FALSE(SplitIndicatorExpression("IBM", &group, &symbol, &args));
    EXPECT_FALSE(SplitIndicatorExpression("ma(IBM,(x))", &group, &symbol, &args));
}

namespace {

// The straightforward forms: every window summed afresh in long double.
long double WindowMean(const std::vector<double>& x, size_t t, size_t n)
{
    // Sums the n values ending at t, so t + 1 must be at least n. For example, t = 2 and n = 3 sum
    // indices 0..2.
    long double sum = 0;
    for (size_t i = t + 1 - n; i <= t; ++i) sum += x[i];
    return sum / static_cast<long double>(n);
}

// The usual definition: (x[t] - mean) / (0.015 * mean absolute deviation). On the fixture at bar 2
// with n = 3, the mean is 11 and the deviation is 2/3, so (12 - 11) / 0.01 = 100, matching the
// table.
double TextbookCci(const std::vector<double>& x, size_t t, size_t n)
{
    const long double mean = WindowMean(x, t, n);
    long double md = 0;
    for (size_t i = t + 1 - n; i <= t; ++i) md += std::fabs(static_cast<long double>(x[i]) - mean);
    md /= static_cast<long double>(n);
    // A window with no deviation gives 0 rather than a division by zero.
    return md == 0 ? 0.0 : static_cast<double>((x[t] - mean) / (0.015L * md));
}

// Returns one named field for every bar, taken from Compute's flat output.
std::vector<double> Field(const char* group, std::vector<std::string> args, const std::vector<Bar>& bars,
                          const char* field)
{
    std::vector<double> values;
    int fields = 0;
    std::string error;
    EXPECT_TRUE(IndicatorSeries::Compute({group, std::move(args)}, bars, &values, &fields, &error)) << error;
    const auto* names = IndicatorFields(group);
    size_t f = 0;
    while (std::string((*names)[f]) != field) ++f;
    std::vector<double> out;
    // Steps through the flat output with a stride of `fields`.
    for (size_t t = 0; t < bars.size(); ++t) out.push_back(values[t * static_cast<size_t>(fields) + f]);
    return out;
}

// Every bar is flat at its close, so any price source reads the same value. Time and volume keep
// their defaults.
std::vector<Bar> FromCloses(const std::vector<double>& closes)
{
    std::vector<Bar> bars;
    for (double c : closes) {
        Bar b;
        b.open = b.high = b.low = b.close = c;
        bars.push_back(b);
    }
    return bars;
}

// A seeded daily history, and a synthetic one: varied closes, then flat stretches of prices
// that binary fractions cannot hold.
std::vector<Bar> SeededHistory()
{
    // A fixed day, seed and universe size, reading 600 daily bars of one symbol.
    const int day = DayNumber(2026, 3, 2);
    Universe universe(11, 50, day);
    HistoryGenerator history(11, day);
    return history.DailyBars(universe.At(universe.Find("IBM")), 600);
}

std::vector<Bar> FlatStretches()
{
    std::vector<double> closes;
    // Forty closes wander within 0.37 of 10. Three runs of 30 equal prices follow, starting at
    // indices 40, 70 and 100, for 130 bars in all.
    for (int i = 0; i < 40; ++i) closes.push_back(10.0 + 0.37 * std::sin(i));
    for (double level : {0.1, 12.7, 0.3}) closes.insert(closes.end(), 30, level);
    return FromCloses(closes);
}

} // namespace

TEST(MarketIndicators, CciFollowsItsDefinitionOverSeededAndFlatHistories)
{
    for (const auto& [name, bars] : {std::pair{"seeded", SeededHistory()}, std::pair{"flat", FlatStretches()}}) {
        std::vector<double> closes;
        for (const Bar& b : bars) closes.push_back(b.close);
        // Length 1 always has zero deviation, so both sides must give 0 on every bar.
        for (size_t n : {1u, 3u, 14u}) {
            SCOPED_TRACE(std::string(name) + " length " + std::to_string(n));
            const std::vector<double> cci = Field("cci", {"Close", std::to_string(n)}, bars, "CCI");
            int mismatches = 0;
            // Starts at the first bar with a full window.
            for (size_t t = n - 1; t < bars.size(); ++t)
                if (std::fabs(cci[t] - TextbookCci(closes, t, n)) > 1e-6) ++mismatches;
            EXPECT_EQ(mismatches, 0);
        }
    }
}

TEST(MarketIndicators, CciOfAWindowFlatInDecimalIsZero)
{
    // (0.27 + 0.03 + 0.15) / 3 and (0.15 + 0.15 + 0.15) / 3 are both 0.15 in decimal but a unit
    // apart in the last place, and so are the two- and four-price averages. In either order the
    // mean rounds onto one of them, and the flat-window rule gives 0.
    Bar uneven, flat;
    uneven.open = 0.15, uneven.high = 0.27, uneven.low = 0.03, uneven.close = 0.15;
    flat.open = flat.high = flat.low = flat.close = 0.15;
    for (const bool unevenFirst : {true, false}) {
        const std::vector<Bar> bars = unevenFirst ? std::vector<Bar>{uneven, flat} : std::vector<Bar>{flat, uneven};
        for (const char* source : {"AvgHLC", "AvgHL", "AvgOHLC"}) {
            SCOPED_TRACE(std::string(source) + (unevenFirst ? " uneven first" : " flat first"));
            std::vector<double> values;
            // The two bars' source values differ in the last place, yet the rule must still treat
            // the window as flat.
            ASSERT_TRUE(SourceValues(source, bars, &values));
            EXPECT_NE(values[0], values[1]);
            EXPECT_LT(std::fabs(values[0] - values[1]), 1e-15);
            const std::vector<double> cci = Field("cci", {source, "2"}, bars, "CCI");
            EXPECT_EQ(cci[1], 0.0);
        }
    }
}

TEST(MarketIndicators, SimpleAverageOfAnEvenWindowIsItsValue)
{
    // After varied values, a run of one price averages to that price exactly, at any length.
    const std::vector<Bar> bars = FlatStretches();
    for (int n : {1, 2, 5, 20}) {
        SCOPED_TRACE(n);
        const std::vector<double> ma = Field("ma", {"Close", std::to_string(n), "0"}, bars, "Close");
        for (size_t t = 60; t < bars.size(); ++t) {
            // A window of n ending at t lies inside a run starting at 40 + 30k only when t % 30 >=
            // n + 9. For example, with n = 5, t = 70 is skipped and t = 74 checks the window
            // 70..74. With n = 20, only t % 30 = 29 is checked.
            if (t % 30 < static_cast<size_t>(n) + 9) continue;   // the window straddles a step
            EXPECT_EQ(ma[t], bars[t].close) << t;
        }
        // The last 20 bars are all 0.3 and have no spread, so the upper band must equal the close
        // exactly.
        const std::vector<double> bb = Field("bb", {"Close", std::to_string(n), "2"}, bars, "Upper");
        EXPECT_EQ(bb.back(), bars.back().close);
    }
}

TEST(MarketIndicators, SlidingAveragesMatchAFreshSumOverALongHistory)
{
    const std::vector<Bar> bars = SeededHistory();
    std::vector<double> closes;
    for (const Bar& b : bars) closes.push_back(b.close);
    const std::vector<double> ma = Field("ma", {"Close", "10", "0"}, bars, "Close");
    // The trailing 1 makes both lines and the signal simple averages of 5, 12 and 4 values.
    const std::vector<double> macd = Field("macd", {"Close", "5", "12", "4", "1"}, bars, "MACD");
    const std::vector<double> signal = Field("macd", {"Close", "5", "12", "4", "1"}, bars, "Signal");
    // Bar 9 is the first with ten closes. DOUBLE_EQ allows only a few units in the last place.
    for (size_t t = 9; t < bars.size(); ++t) EXPECT_DOUBLE_EQ(ma[t], static_cast<double>(WindowMean(closes, t, 10)));
    // Left at zero before bar 11, where the 12-bar line first has a value.
    std::vector<double> expectedMacd(bars.size(), 0.0);
    for (size_t t = 11; t < bars.size(); ++t) {
        expectedMacd[t] = static_cast<double>(WindowMean(closes, t, 5) - WindowMean(closes, t, 12));
        EXPECT_NEAR(macd[t], expectedMacd[t], 1e-9);
    }
    // 11 + 4 - 1: the first bar whose 4-value signal window covers only defined MACD values.
    for (size_t t = 14; t < bars.size(); ++t)
        EXPECT_NEAR(signal[t], static_cast<double>(WindowMean(expectedMacd, t, 4)), 1e-9);
}
