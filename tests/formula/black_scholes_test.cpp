// Option pricing checked against QuantLib's Black calculator and implied-volatility solver over
// a grid of strikes, rates, carries, volatilities and expiries.
#include <gtest/gtest.h>

#include <cmath>

#include <ql/pricingengines/blackcalculator.hpp>
#include <ql/pricingengines/blackformula.hpp>

#include "formula/black_scholes.h"

namespace {

using QuantLib::BlackCalculator;
using QuantLib::Option;

// |a - b| within 1e-6 of the reference's size (values that cross zero are compared against a
// floor of 1e-6 so that a tiny theta or delta does not turn rounding into a "relative" error).
void ExpectClose(double ours, double reference, const std::string& what)
{
    const double scale = std::max(std::fabs(reference), 1e-6);
    EXPECT_LE(std::fabs(ours - reference), 1e-6 * scale)
        << what << ": ours " << ours << " reference " << reference;
}

TEST(BlackScholes, ModelAgreesWithQuantLibOverAGrid)
{
    const double S = 100.0;
    int compared = 0;
    for (double K : {70.0, 90.0, 100.0, 110.0, 135.0})
        for (double r : {0.0, 0.02, 0.054, 0.09})
            for (double b : {-0.01, 0.0, 0.03, 0.054})
                for (double sigma : {0.08, 0.2, 0.45, 0.9})
                    for (double days : {7.0, 45.0, 180.0, 720.0})
                        for (bool call : {true, false}) {
                            const double T = days / 360.0;
                            const auto type = call ? Option::Call : Option::Put;
                            BlackCalculator ql(type, K, S * std::exp(b * T), sigma * std::sqrt(T),
                                               std::exp(-r * T));
                            const std::string what =
                                std::string(call ? "call" : "put") + " K=" + std::to_string(K) +
                                " r=" + std::to_string(r) + " b=" + std::to_string(b) +
                                " sigma=" + std::to_string(sigma) + " days=" +
                                std::to_string(days);
                            ExpectClose(TBlackScholes::Price(call, S, K, T, r, b, sigma),
                                        ql.value(), "price " + what);
                            ExpectClose(TBlackScholes::Delta(call, S, K, T, r, b, sigma),
                                        ql.delta(S), "delta " + what);
                            ExpectClose(TBlackScholes::Gamma(S, K, T, r, b, sigma),
                                        ql.gamma(S), "gamma " + what);
                            ExpectClose(TBlackScholes::Theta(call, S, K, T, r, b, sigma),
                                        ql.theta(S, T), "theta " + what);
                            ExpectClose(TBlackScholes::Vega(S, K, T, r, b, sigma), ql.vega(T),
                                        "vega " + what);
                            ++compared;
                        }
    EXPECT_EQ(compared, 5 * 4 * 4 * 4 * 4 * 2);
}

TEST(BlackScholes, ImpliedVolatilityAgreesWithQuantLib)
{
    const double S = 100.0;
    for (double K : {85.0, 100.0, 115.0})
        for (double r : {0.01, 0.054})
            for (double sigma : {0.15, 0.3, 0.6})
                for (double days : {30.0, 90.0, 365.0})
                    for (bool call : {true, false}) {
                        const double T = days / 360.0;
                        const double price = TBlackScholes::Price(call, S, K, T, r, r, sigma);
                        const double discount = std::exp(-r * T);
                        const double reference =
                            QuantLib::blackFormulaImpliedStdDev(
                                call ? Option::Call : Option::Put, K, S / discount, price,
                                discount, 0.0, QuantLib::Null<QuantLib::Real>(), 1e-14, 200) /
                            std::sqrt(T);
                        ExpectClose(TBlackScholes::ImpliedVolatility(call, S, K, T, r, price),
                                    reference, "ImpV K=" + std::to_string(K));
                        ExpectClose(reference, sigma, "QuantLib round trip");
                    }
}

TEST(BlackScholes, AtTheMoneyCallRecoversItsVolatility)
{
    const double price = TBlackScholes::Price(true, 100, 100, 90 / 360.0, 0.05, 0.05, 0.2);
    EXPECT_NEAR(TBlackScholes::ImpliedVolatility(true, 100, 100, 90 / 360.0, 0.05, price), 0.2,
                1e-9);
    // No drift at the money: the usual start would be 0; the volatility is still found.
    const double flat = TBlackScholes::Price(true, 100, 100, 0.5, 0.0, 0.0, 0.3);
    EXPECT_NEAR(TBlackScholes::ImpliedVolatility(true, 100, 100, 0.5, 0.0, flat), 0.3, 1e-9);
}

TEST(BlackScholes, GreeksAsTheFormulaLanguageReportsThem)
{
    const double T = 60 / 360.0, r = 0.05, b = 0.03;
    const double price = TBlackScholes::Price(true, 100, 95, T, r, b, 0.25);
    const double sigma = TBlackScholes::ImpliedVolatility(true, 100, 95, T, r, price);
    using G = TBlackScholes::Greek;
    EXPECT_DOUBLE_EQ(TBlackScholes::GreekValue(true, 100, 95, T, r, b, price, G::Vega),
                     TBlackScholes::Vega(100, 95, T, r, b, sigma) / 100.0);
    EXPECT_DOUBLE_EQ(TBlackScholes::GreekValue(true, 100, 95, T, r, b, price, G::Theta),
                     TBlackScholes::Theta(true, 100, 95, T, r, b, sigma) / 360.0);
    EXPECT_DOUBLE_EQ(TBlackScholes::GreekValue(true, 100, 95, T, r, b, price,
                                               G::ImpliedVolatility), sigma);
    // Put-call delta parity.
    EXPECT_NEAR(TBlackScholes::Delta(true, 100, 95, T, r, b, 0.25) -
                    TBlackScholes::Delta(false, 100, 95, T, r, b, 0.25),
                std::exp((b - r) * T), 1e-12);
    EXPECT_EQ(TBlackScholes::GreekOfCode(175), G::Price);
    EXPECT_EQ(TBlackScholes::GreekOfCode(180), G::ImpliedVolatility);
}

TEST(BlackScholes, UndefinedInputsGiveZeroNeverNaN)
{
    struct Case { double S, K, T, sigma; };
    const Case cases[] = {{100, 100, 0, 0.2}, {100, 100, -1, 0.2}, {100, 100, 0.5, 0},
                          {0, 100, 0.5, 0.2}, {100, 0, 0.5, 0.2}, {-5, 100, 0.5, 0.2},
                          {100, 100, 0.5, -0.1}};
    for (const Case& c : cases) {
        for (bool call : {true, false}) {
            EXPECT_EQ(TBlackScholes::Price(call, c.S, c.K, c.T, 0.05, 0.05, c.sigma), 0.0);
            EXPECT_EQ(TBlackScholes::Delta(call, c.S, c.K, c.T, 0.05, 0.05, c.sigma), 0.0);
            EXPECT_EQ(TBlackScholes::Theta(call, c.S, c.K, c.T, 0.05, 0.05, c.sigma), 0.0);
        }
        EXPECT_EQ(TBlackScholes::Gamma(c.S, c.K, c.T, 0.05, 0.05, c.sigma), 0.0);
        EXPECT_EQ(TBlackScholes::Vega(c.S, c.K, c.T, 0.05, 0.05, c.sigma), 0.0);
    }
    // A price below the intrinsic value: no volatility, and every Greek is 0.
    EXPECT_EQ(TBlackScholes::ImpliedVolatility(true, 120, 100, 0.25, 0.05, 10.0), 0.0);
    for (int code = 175; code <= 180; ++code) {
        EXPECT_EQ(TBlackScholes::GreekValue(true, 120, 100, 0.25, 0.05, 0.05, 10.0,
                                            TBlackScholes::GreekOfCode(code)), 0.0);
    }
    EXPECT_EQ(TBlackScholes::ImpliedVolatility(true, 100, 100, 0.0, 0.05, 3.0), 0.0);
}

TEST(BlackScholes, PreferencesDefaultAndChange)
{
    const auto defaults = TBlackScholes::GetPreferences();
    EXPECT_EQ(defaults.riskFreeRate, 0.054);
    EXPECT_EQ(defaults.marginRate, 0.054);
    EXPECT_EQ(defaults.priceSource, 0);
    TBlackScholes::SetPreferences({0.03, 0.02, 1});
    EXPECT_EQ(TBlackScholes::GetPreferences().priceSource, 1);
    TBlackScholes::SetPreferences(defaults);
}

// A feed may spell the option type in any case; anything but "call" prices a put.
TEST(BlackScholes, OptionTypeTextNamesACallIgnoringCase)
{
    const struct {
        const char* text;
        bool call;
    } cases[] = {
        {"Call", true}, {"CALL", true}, {"call", true}, {"cALL", true},
        {"Put", false}, {"PUT", false}, {"", false}, {"Cal", false}, {"Calls", false},
        {" Call", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TBlackScholes::IsCall(c.text), c.call) << '"' << c.text << '"';
}

} // namespace
