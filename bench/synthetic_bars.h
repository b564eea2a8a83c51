#pragma once
// A seeded random walk of a million daily-like bars, shared by the formula benchmarks so both
// measure over the same prices.

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace benchbars {

inline constexpr long kBars = 1000000;

struct Series {
    std::vector<double> open, high, low, close, volume;
};

inline const Series& Bars()
{
    static const Series s = [] {
        Series s;
        std::mt19937 rng(42);
        std::normal_distribution<double> step(0.0, 0.8);
        double price = 100.0;
        for (long i = 0; i < kBars; ++i) {
            const double o = price;
            price = std::max(1.0, price + step(rng));
            const double c = price;
            s.open.push_back(o);
            s.close.push_back(c);
            s.high.push_back(std::max(o, c) + std::fabs(step(rng)) * 0.3);
            s.low.push_back(std::min(o, c) - std::fabs(step(rng)) * 0.3);
            s.volume.push_back(1000.0 + double(rng() % 5000));
        }
        return s;
    }();
    return s;
}

} // namespace benchbars
