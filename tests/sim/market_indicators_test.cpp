// Indicator series against values worked out by hand for a five-bar fixture.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/market/indicators.h"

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
    {"macd", {"Close", "2", "3", "2", "1"}, "MACD", 2, 100.0 * 0.5 / 11},
    {"adx", {"2", "2"}, "+DI", 2, 50.0},
    {"adx", {"2", "2"}, "-DI", 3, 25.0},
    {"adx", {"2", "2"}, "ADX", 3, 50.0},
    {"adx", {"2", "2"}, "ADX", 4, (50.0 + 200.0 / 3) / 2},
    {"chop", {"2"}, "Chop", 2, 100.0 * std::log10(4.0 / 3) / std::log10(2.0)},
    {"chop", {"2"}, "Chop", 4, 100.0 * std::log10(1.25) / std::log10(2.0)},
    {"chop", {"2"}, "TR", 4, 4.0},
    {"chop", {"2"}, "TrueHigh", 4, 14.0},
};

} // namespace

TEST(MarketIndicators, MatchHandComputedValues)
{
    const std::vector<Bar> bars = Fixture();
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.group) + " " + c.field + " bar " + std::to_string(c.bar));
        IndicatorRequest request{c.group, c.args};
        std::vector<double> values;
        int fields = 0;
        std::string error;
        ASSERT_TRUE(IndicatorSeries::Compute(request, bars, &values, &fields, &error)) << error;
        const auto* names = IndicatorFields(c.group);
        ASSERT_NE(names, nullptr);
        int f = -1;
        for (int i = 0; i < static_cast<int>(names->size()); ++i)
            if (std::string((*names)[static_cast<size_t>(i)]) == c.field) f = i;
        ASSERT_GE(f, 0);
        const double v = values[static_cast<size_t>(c.bar * fields + f)];
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(v)) << v;
        else EXPECT_NEAR(v, c.expected, 1e-9);
    }
}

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
    ASSERT_TRUE(IndicatorSeries::Compute({"ADI", {}}, bars, &values, &fields, nullptr));
    EXPECT_DOUBLE_EQ(values[0], 100);
    EXPECT_DOUBLE_EQ(values[1], 50);
    EXPECT_DOUBLE_EQ(values[2], 50);
    EXPECT_DOUBLE_EQ(values[3], 70);
}

TEST(MarketIndicators, RejectsMalformedRequests)
{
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
    ASSERT_TRUE(SplitIndicatorExpression("MA(IBM,Close,10,0)", &group, &symbol, &args));
    EXPECT_EQ(group, "ma");
    EXPECT_EQ(symbol, "IBM");
    EXPECT_EQ(args, (std::vector<std::string>{"Close", "10", "0"}));
    ASSERT_TRUE(SplitIndicatorExpression("obv(NYSE:BA)", &group, &symbol, &args));
    EXPECT_TRUE(args.empty());
    EXPECT_FALSE(SplitIndicatorExpression("IBM", &group, &symbol, &args));
    EXPECT_FALSE(SplitIndicatorExpression("ma(IBM,(x))", &group, &symbol, &args));
}
