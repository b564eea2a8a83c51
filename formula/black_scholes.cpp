#include "formula/black_scholes.h"

#include <cctype>
#include <cmath>
#include <mutex>

namespace {

std::mutex g_prefsLock;
TBlackScholes::Preferences g_prefs;

bool Defined(double S, double K, double T, double sigma)
{
    return S > 0.0 && K > 0.0 && T > 0.0 && sigma > 0.0 && std::isfinite(S) &&
           std::isfinite(K) && std::isfinite(T) && std::isfinite(sigma);
}

// Zero instead of anything that is not a finite number.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

struct D12 {
    double d1, d2, sqrtT, carry;   // carry = e^((b-r)T)
};

D12 Terms(double S, double K, double T, double r, double b, double sigma)
{
    D12 t;
    t.sqrtT = std::sqrt(T);
    t.d1 = (std::log(S / K) + (b + sigma * sigma / 2.0) * T) / (sigma * t.sqrtT);
    t.d2 = t.d1 - sigma * t.sqrtT;
    t.carry = std::exp((b - r) * T);
    return t;
}

} // namespace

void TBlackScholes::SetPreferences(const Preferences& prefs)
{
    std::lock_guard lock(g_prefsLock);
    g_prefs = prefs;
}

TBlackScholes::Preferences TBlackScholes::GetPreferences()
{
    std::lock_guard lock(g_prefsLock);
    return g_prefs;
}

double TBlackScholes::NormalPdf(double x)
{
    return std::exp(-x * x / 2.0) / std::sqrt(6.28318530717958);
}

double TBlackScholes::NormalCdf(double x)
{
    // Exact to double precision (the Greeks agree with independent pricing libraries).
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

double TBlackScholes::Price(bool call, double S, double K, double T, double r, double b,
                            double sigma)
{
    if (!Defined(S, K, T, sigma))
        return 0.0;
    const D12 t = Terms(S, K, T, r, b, sigma);
    const double discount = std::exp(-r * T);
    const double v = call ? S * t.carry * NormalCdf(t.d1) - K * discount * NormalCdf(t.d2)
                          : K * discount * NormalCdf(-t.d2) - S * t.carry * NormalCdf(-t.d1);
    return Finite(v);
}

double TBlackScholes::Delta(bool call, double S, double K, double T, double r, double b,
                            double sigma)
{
    if (!Defined(S, K, T, sigma))
        return 0.0;
    const D12 t = Terms(S, K, T, r, b, sigma);
    return Finite(call ? t.carry * NormalCdf(t.d1) : t.carry * (NormalCdf(t.d1) - 1.0));
}

double TBlackScholes::Gamma(double S, double K, double T, double r, double b, double sigma)
{
    if (!Defined(S, K, T, sigma))
        return 0.0;
    const D12 t = Terms(S, K, T, r, b, sigma);
    return Finite(t.carry * NormalPdf(t.d1) / (S * sigma * t.sqrtT));
}

double TBlackScholes::Theta(bool call, double S, double K, double T, double r, double b,
                            double sigma)
{
    if (!Defined(S, K, T, sigma))
        return 0.0;
    const D12 t = Terms(S, K, T, r, b, sigma);
    const double decay = -S * t.carry * NormalPdf(t.d1) * sigma / (2.0 * t.sqrtT);
    const double discount = std::exp(-r * T);
    const double v = call ? decay - (b - r) * S * t.carry * NormalCdf(t.d1) -
                                r * K * discount * NormalCdf(t.d2)
                          : decay + (b - r) * S * t.carry * NormalCdf(-t.d1) +
                                r * K * discount * NormalCdf(-t.d2);
    return Finite(v);
}

double TBlackScholes::Vega(double S, double K, double T, double r, double b, double sigma)
{
    if (!Defined(S, K, T, sigma))
        return 0.0;
    const D12 t = Terms(S, K, T, r, b, sigma);
    return Finite(S * t.carry * NormalPdf(t.d1) * t.sqrtT);
}

double TBlackScholes::ImpliedVolatility(bool call, double S, double K, double T, double r,
                                        double price)
{
    if (!(S > 0.0 && K > 0.0 && T > 0.0 && std::isfinite(price)))
        return 0.0;
    // Below the option's lower bound no volatility prices it. The bound discounts the strike:
    // an in-the-money European put is rightly worth less than K - S when rates are positive.
    const double discountedStrike = K * std::exp(-r * T);
    if (call ? (S - discountedStrike > price) : (discountedStrike - S > price))
        return 0.0;

    double sigma = std::sqrt(2.0 * std::fabs(std::log(S / K) + r * T) / T);
    if (!(sigma > 0.0)) {
        // At the money with no drift the usual start is 0, where vega vanishes; start from the
        // at-the-money approximation instead.
        sigma = std::sqrt(2.0 * M_PI / T) * price / S;
        if (!(sigma > 0.0))
            return 0.0;
    }
    double p = Price(call, S, K, T, r, r, sigma);
    double v = Vega(S, K, T, r, r, sigma);
    for (int step = 0; step <= 64; ++step) {
        if (std::fabs(price - p) <= 1e-11)
            return sigma;
        if (step == 64 || v == 0.0)
            return 0.0;
        sigma = sigma - (p - price) / v;
        if (!(sigma > 0.0) || !std::isfinite(sigma))
            return 0.0;
        p = Price(call, S, K, T, r, r, sigma);
        v = Vega(S, K, T, r, r, sigma);
    }
    return 0.0;
}

double TBlackScholes::GreekValue(bool call, double S, double K, double T, double r, double b,
                                 double optionPrice, Greek which)
{
    const double sigma = ImpliedVolatility(call, S, K, T, r, optionPrice);
    switch (which) {
    case Greek::Price: return Price(call, S, K, T, r, b, sigma);
    case Greek::Delta: return Delta(call, S, K, T, r, b, sigma);
    case Greek::Gamma: return Gamma(S, K, T, r, b, sigma);
    case Greek::Theta: return Theta(call, S, K, T, r, b, sigma) / 360.0;
    case Greek::Vega: return Vega(S, K, T, r, b, sigma) / 100.0;
    case Greek::ImpliedVolatility: return sigma;
    }
    return 0.0;
}

TBlackScholes::Greek TBlackScholes::GreekOfCode(int code)
{
    switch (code) {
    case 176: return Greek::Delta;
    case 177: return Greek::Gamma;
    case 178: return Greek::Theta;
    case 179: return Greek::Vega;
    case 180: return Greek::ImpliedVolatility;
    default: return Greek::Price;
    }
}

bool TBlackScholes::IsCall(std::string_view optionType)
{
    constexpr std::string_view kCall = "call";
    if (optionType.size() != kCall.size())
        return false;
    for (std::size_t i = 0; i < kCall.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(optionType[i])) != kCall[i])
            return false;
    return true;
}
