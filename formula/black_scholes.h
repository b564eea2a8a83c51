#pragma once
// TBlackScholes: option pricing for the formula language's Greeks (GBlackScholes, GDelta,
// GGamma, GTheta, GVega, ImpV): the generalized Black-Scholes model with cost of carry b, and
// the implied volatility found from an option's market price by Newton's method.
//
// Inputs: S the underlying's price, K the strike, T the time to expiration in years of 360 days
// (days to expiration / 360.0), r the risk-free rate, b the cost of carry (the margin-rate
// preference), sigma the volatility.
//
// Where the model is undefined (T <= 0, sigma <= 0, S <= 0 or K <= 0) every function returns 0:
// the Greeks never yield NaN or infinity.
//
// The rates and the price source are application preferences that start-up copies in with
// SetPreferences() before any formula is bound; until then both rates are 0.054 and the price
// is the mid-point of bid and ask. The preferences are read from the feed's threads, so they sit
// behind a small lock.

#include <string_view>

namespace tq_bs_detail { struct PrefsHolder; }

class TBlackScholes {
public:
    enum class Greek { Price, Delta, Gamma, Theta, Vega, ImpliedVolatility };

    struct Preferences {
        double riskFreeRate = 0.054;
        double marginRate = 0.054;   // used as the cost of carry b
        int priceSource = 0;         // 0 mid-point of bid and ask, non-zero last trade
    };
    static void SetPreferences(const Preferences& prefs);
    static Preferences GetPreferences();

    // The standard normal density and distribution function.
    static double NormalPdf(double x);
    static double NormalCdf(double x);

    static double Price(bool call, double S, double K, double T, double r, double b, double sigma);
    static double Delta(bool call, double S, double K, double T, double r, double b, double sigma);
    static double Gamma(double S, double K, double T, double r, double b, double sigma);
    // Per year (GTheta divides it by 360).
    static double Theta(bool call, double S, double K, double T, double r, double b, double sigma);
    // Per unit of volatility (GVega divides it by 100).
    static double Vega(double S, double K, double T, double r, double b, double sigma);

    // The volatility at which the plain model (b = r) prices the option at price; 0 when the
    // price is below the intrinsic value, the vega vanishes or Newton's method does not
    // converge within 64 steps to 1e-11.
    static double ImpliedVolatility(bool call, double S, double K, double T, double r,
                                    double price);

    // One Greek as the formula language reports it: the implied volatility is found from the
    // option price first, then the model is evaluated at it. Theta per day (annual / 360), Vega
    // per percentage point (/ 100), ImpliedVolatility the volatility itself.
    static double GreekValue(bool call, double S, double K, double T, double r, double b,
                             double optionPrice, Greek which);
    // The Greek of a function code (175 GBlackScholes .. 180 ImpV).
    static Greek GreekOfCode(int code);
    // Whether an option's OptionType text names a call; any other text prices a put.
    static bool IsCall(std::string_view optionType);
};
