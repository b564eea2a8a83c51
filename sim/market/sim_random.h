#pragma once

// Deterministic randomness of the simulated market: a small sequential generator for the live
// event stream and counter-based draws (hash of a key) for history, so that any day of any
// symbol can be generated alone and always gives the same numbers.

#include <cmath>
#include <cstdint>

namespace tq::sim {

inline std::uint64_t Mix64(std::uint64_t x)
{
    // SplitMix64 finaliser.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

inline std::uint64_t HashKey(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0,
                             std::uint64_t d = 0)
{
    return Mix64(Mix64(Mix64(Mix64(a) ^ b) ^ c) ^ d);
}

// Uniform in (0, 1) from 64 random bits.
inline double ToUnit(std::uint64_t bits)
{
    return (static_cast<double>(bits >> 11) + 0.5) * (1.0 / 9007199254740992.0);
}

// Standard normal from two independent 64-bit words (Box-Muller).
inline double ToNormal(std::uint64_t a, std::uint64_t b)
{
    const double u1 = ToUnit(a), u2 = ToUnit(b);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// A cheap near-normal draw from one 64-bit word: the sum of four 16-bit uniforms, centred and
// scaled to unit variance (Irwin-Hall). Bounded at about +-3.5; used for minute paths, where
// millions of draws are needed and the tails do not matter.
inline double ToFastNormal(std::uint64_t bits)
{
    const double sum = static_cast<double>((bits & 0xFFFF) + ((bits >> 16) & 0xFFFF) +
                                           ((bits >> 32) & 0xFFFF) + (bits >> 48));
    return (sum - 2.0 * 65535.0) / (65535.0 * 0.5773502691896258);
}

class SimRandom {
public:
    explicit SimRandom(std::uint64_t seed = 1) : m_state(seed) {}
    std::uint64_t Next() { m_state += 0x9E3779B97F4A7C15ull; return Mix64(m_state); }
    double Uniform() { return ToUnit(Next()); }
    double Normal() { return ToNormal(Next(), Next()); }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t m_state;
};

} // namespace tq::sim
