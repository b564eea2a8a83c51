// Indicator series computation over 1,000,000 bars, each beside a hand-written loop of its own
// definition (the floor) filling the same layout, timed with one clock, alternating round by
// round: medians of both and their ratio "x_hand".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "sim/market/indicators.h"
#include "sim/market/sim_random.h"

using namespace tq::sim;

namespace {

// Every series is computed over this many bars, and the items-processed count is the number of
// iterations times this.
constexpr size_t kBars = 1000000;

// The bars are built on the first call, inside a function-local static, so building them is never
// timed and every benchmark reads the same bars.
const std::vector<Bar>& Bars()
{
    static const std::vector<Bar> bars = [] {
        std::vector<Bar> v(kBars);
        SimRandom rng(42);
        double price = 50.0;
        for (size_t i = 0; i < kBars; ++i) {
            Bar& b = v[i];
            b.time = static_cast<FeedTime>(i);
            b.open = price;
            // Each close is the previous one times exp of a draw scaled by 0.01, floored at 1.0 so
            // the price never reaches zero. For example, price 50 and a draw of 1 give about
            // 50.50.
            price = std::max(1.0, price * std::exp(0.01 * rng.Normal()));
            b.close = price;
            // High and low stretch the open-close span outward by at most 0.5% each, so every bar
            // keeps high >= max(open, close) and low <= min(open, close).
            b.high = std::max(b.open, b.close) * (1 + 0.005 * rng.Uniform());
            b.low = std::min(b.open, b.close) * (1 - 0.005 * rng.Uniform());
            b.volume = 1000 + rng.Below(100000);
        }
        return v;
    }();
    return bars;
}

// The floors: each indicator written by hand from its own definition, straight into the same
// interleaved layout (one row of fields per bar, NaN where undefined).
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Out = std::vector<double>;

// Bar 0 has no previous close, so its true range is its own high minus low. Later bars stretch the
// span to the prior close: high 51, low 50 and prior close 49 give 51 - 49 = 2.
double TrueRangeAt(const std::vector<Bar>& b, size_t t)
{
    return t == 0 ? b[0].high - b[0].low
                  : std::max(b[t].high, b[t - 1].close) - std::min(b[t].low, b[t - 1].close);
}

void HandMa(const std::vector<Bar>& b, Out& o)   // 20-bar simple average of the closes
{
    const size_t n = 20;
    o.assign(b.size(), kNaN);
    double sum = 0;
    for (size_t t = 0; t < b.size(); ++t) {
        sum += b[t].close;
        // The running sum drops the close that leaves the 20-bar window, so each bar costs one add
        // and one subtract. The first value lands at t = 19, and earlier entries stay NaN.
        if (t >= n) sum -= b[t - n].close;
        if (t + 1 >= n) o[t] = sum / n;
    }
}

void HandEma(const std::vector<Bar>& b, Out& o)   // 20-bar exponential average, seeded by the mean
{
    const size_t n = 20;
    o.assign(b.size(), kNaN);
    double e = 0;
    for (size_t t = 0; t < n; ++t) e += b[t].close;
    e /= n;
    // The seed is the plain mean of the first 20 closes, stored at index 19. Smoothing starts at
    // index 20 with weight 2/21, about 0.095.
    o[n - 1] = e;
    const double a = 2.0 / (n + 1.0);
    for (size_t t = n; t < b.size(); ++t) o[t] = e = a * b[t].close + (1 - a) * e;
}

void HandMom(const std::vector<Bar>& b, Out& o)   // close minus the close 10 bars back
{
    o.assign(b.size(), kNaN);
    for (size_t t = 10; t < b.size(); ++t) o[t] = b[t].close - b[t - 10].close;
}

void HandRsi(const std::vector<Bar>& b, Out& o)   // 14-bar Wilder averages of gains and losses
{
    const size_t n = 14;
    // There are three fields per bar: RSI at t*3, average gain at +1 and average loss at +2.
    o.assign(b.size() * 3, kNaN);
    double h = 0, l = 0;
    for (size_t t = 1; t < b.size(); ++t) {
        const double d = b[t].close - b[t - 1].close, g = d > 0 ? d : 0, q = d < 0 ? -d : 0;
        if (t <= n) {
            h += g;
            l += q;
            // Gains and losses over bars 1 to 14 are summed and divided once at t = 14, the first
            // bar written. After that each average keeps 13/14 of itself.
            if (t < n) continue;
            h /= n;
            l /= n;
        } else {
            h = (h * (n - 1) + g) / n;
            l = (l * (n - 1) + q) / n;
        }
        // With no average loss the RSI is 100, or 50 when there is no average gain either, so the
        // ratio is never divided by zero.
        o[t * 3] = l == 0 ? (h == 0 ? 50 : 100) : 100 - 100 / (1 + h / l);
        o[t * 3 + 1] = h;
        o[t * 3 + 2] = l;
    }
}

void HandObv(const std::vector<Bar>& b, Out& o)
{
    o.assign(b.size(), kNaN);
    double v = 0;
    // Bar 0 starts the total at 0. Unchanged closes carry the total over.
    o[0] = 0;
    for (size_t t = 1; t < b.size(); ++t) {
        if (b[t].close > b[t - 1].close) v += b[t].volume;
        else if (b[t].close < b[t - 1].close) v -= b[t].volume;
        o[t] = v;
    }
}

void HandMacd(const std::vector<Bar>& b, Out& o)   // EMA12 - EMA26, signal EMA9 of that
{
    const size_t f = 12, s = 26, g = 9, N = b.size();
    // There are five fields per bar: the MACD line at t*5, EMA12 at +1, EMA26 at +2, the histogram
    // at +3 and the signal at +4.
    o.assign(N * 5, kNaN);
    double e1 = 0, e2 = 0, sig = 0;
    const double a1 = 2.0 / (f + 1.0), a2 = 2.0 / (s + 1.0), a3 = 2.0 / (g + 1.0);
    for (size_t t = 0; t < N; ++t) {
        const double c = b[t].close;
        if (t < f) e1 += c;
        if (t < s) e2 += c;
        // Each average is seeded by the mean of its first closes: EMA12 at index 11 and EMA26 at
        // index 25, where the MACD line begins.
        if (t + 1 == f) e1 /= f;
        else if (t >= f) e1 = a1 * c + (1 - a1) * e1;
        if (t + 1 >= f) o[t * 5 + 1] = e1;
        if (t + 1 < s) continue;
        if (t + 1 == s) e2 /= s;
        else e2 = a2 * c + (1 - a2) * e2;
        const double m = e1 - e2;
        o[t * 5] = m;
        o[t * 5 + 2] = e2;
        // The signal sums the MACD values at indices 25 to 32, adds the one at 33 (s + g - 2) and
        // takes the mean of those 9. After that it smooths with weight 0.2.
        if (t + 1 < s + g - 1) {
            sig += m;
            continue;
        }
        if (t + 1 == s + g - 1) sig = (sig + m) / g;
        else sig = a3 * m + (1 - a3) * sig;
        o[t * 5 + 4] = sig;
        o[t * 5 + 3] = m - sig;
    }
}

void HandAdx(const std::vector<Bar>& b, Out& o)   // +DI, -DI over 14 bars, ADX their 14-bar Wilder
{
    const size_t n = 14, m = 14, N = b.size();
    // There are three fields per bar: ADX at t*3, +DI at +1 and -DI at +2.
    o.assign(N * 3, kNaN);
    double tr14 = 0, p14 = 0, m14 = 0, adx = 0;
    for (size_t t = 1; t < N; ++t) {
        const double up = b[t].high - b[t - 1].high, down = b[t - 1].low - b[t].low;
        // A move counts only for the side that moved farther, and only if it is positive. Equal up
        // and down moves give zero to both sides.
        const double plus = up > down && up > 0 ? up : 0, minus = down > up && down > 0 ? down : 0;
        const double tr = TrueRangeAt(b, t);
        if (t <= n) {
            tr14 += tr;
            p14 += plus;
            m14 += minus;
            if (t < n) continue;
        } else {
            // After the first 14 raw sums, each sum keeps 13/14 of itself plus the new value. The
            // DIs are ratios of these sums, so no division by n is needed.
            tr14 += tr - tr14 / n;
            p14 += plus - p14 / n;
            m14 += minus - m14 / n;
        }
        const double pdi = tr14 > 0 ? 100 * p14 / tr14 : 0, mdi = tr14 > 0 ? 100 * m14 / tr14 : 0;
        o[t * 3 + 1] = pdi;
        o[t * 3 + 2] = mdi;
        const double dx = pdi + mdi > 0 ? 100 * std::fabs(pdi - mdi) / (pdi + mdi) : 0;
        // DX values from t = 14 to 26 are summed. At t = 27 (n + m - 1) ADX becomes the mean of
        // those 14 values, and after that it is Wilder smoothed.
        if (t < n + m - 1) {
            adx += dx;
            continue;
        }
        adx = t == n + m - 1 ? (adx + dx) / m : (adx * (m - 1) + dx) / m;
        o[t * 3] = adx;
    }
}

void HandChop(const std::vector<Bar>& b, Out& o)   // 100 log10(sum TR / (max TH - min TL)) / log10 n
{
    const size_t n = 14, N = b.size();
    // There are four fields per bar: the index, the window's range, its lowest and its highest.
    o.assign(N * 4, kNaN);
    const double logN = std::log10(double(n));
    for (size_t t = n; t < N; ++t) {
        double hi = -1e300, lo = 1e300, sum = 0;
        // The window covers bars t-13 to t, and each bar's extremes include the prior close, as in
        // TrueRangeAt. Since t starts at 14, i - 1 is never below 0.
        for (size_t i = t + 1 - n; i <= t; ++i) {
            hi = std::max(hi, std::max(b[i].high, b[i - 1].close));
            lo = std::min(lo, std::min(b[i].low, b[i - 1].close));
            sum += TrueRangeAt(b, i);
        }
        const double range = hi - lo;
        // A flat window or a zero true-range sum gives NaN instead of the log of zero or of
        // infinity.
        o[t * 4] = range > 0 && sum > 0 ? 100 * std::log10(sum / range) / logN : kNaN;
        o[t * 4 + 1] = range;
        o[t * 4 + 2] = lo;
        o[t * 4 + 3] = hi;
    }
}

void HandStoc(const std::vector<Bar>& b, Out& o)   // raw %K over 14, smoothed by 3, %D its 3-bar mean
{
    const size_t k = 14, s = 3, d = 3, N = b.size();
    // Fields are smoothed %K at t*3, %D at +1 and raw %K at +2. The smoothing loops read raw and
    // smoothed values already written in earlier rows.
    o.assign(N * 3, kNaN);
    for (size_t t = k - 1; t < N; ++t) {
        double hh = -1e300, ll = 1e300;
        for (size_t i = t + 1 - k; i <= t; ++i) {
            hh = std::max(hh, b[i].high);
            ll = std::min(ll, b[i].low);
        }
        // Raw %K is 50 when the window's high equals its low. Raw %K starts at t = 13, smoothed %K
        // at t = 15 and %D at t = 17.
        o[t * 3 + 2] = hh > ll ? 100 * (b[t].close - ll) / (hh - ll) : 50;
        if (t + 1 >= k + s - 1) {
            double sum = 0;
            for (size_t i = t + 1 - s; i <= t; ++i) sum += o[i * 3 + 2];
            o[t * 3] = sum / s;
        }
        if (t + 1 >= k + s + d - 2) {
            double sum = 0;
            for (size_t i = t + 1 - d; i <= t; ++i) sum += o[i * 3];
            o[t * 3 + 1] = sum / d;
        }
    }
}

void HandBb(const std::vector<Bar>& b, Out& o)   // 20-bar mean of the closes +- 2 deviations
{
    const size_t n = 20, N = b.size();
    o.assign(N * 3, kNaN);
    double sum = 0;
    for (size_t t = 0; t < N; ++t) {
        sum += b[t].close;
        if (t >= n) sum -= b[t - n].close;
        if (t + 1 < n) continue;
        const double mean = sum / n;
        double var = 0;
        for (size_t i = t + 1 - n; i <= t; ++i) var += (b[i].close - mean) * (b[i].close - mean);
        // This is the population deviation, divided by n rather than n - 1, and it is recomputed
        // over the full window at each bar.
        const double sd = std::sqrt(var / n);
        o[t * 3] = mean + 2 * sd;
        o[t * 3 + 1] = mean - 2 * sd;
        o[t * 3 + 2] = mean;
    }
}

void HandPrc(const std::vector<Bar>& b, Out& o)   // 20-bar highest high, lowest low, their middle
{
    const size_t n = 20, N = b.size();
    o.assign(N * 3, kNaN);
    // The highest high, lowest low and midpoint start at t = 19 and are rescanned over 20 bars
    // each step.
    for (size_t t = n - 1; t < N; ++t) {
        double hh = -1e300, ll = 1e300;
        for (size_t i = t + 1 - n; i <= t; ++i) {
            hh = std::max(hh, b[i].high);
            ll = std::min(ll, b[i].low);
        }
        o[t * 3] = hh;
        o[t * 3 + 1] = ll;
        o[t * 3 + 2] = (hh + ll) / 2;
    }
}

void HandAtr(const std::vector<Bar>& b, Out& o)   // 14-bar Wilder average of the true range
{
    const size_t n = 14;
    o.assign(b.size(), kNaN);
    double a = 0;
    for (size_t t = 0; t < b.size(); ++t) {
        const double tr = TrueRangeAt(b, t);
        if (t < n) {
            a += tr;
            // The first 14 true ranges are averaged into index 13. Each later value keeps 13/14 of
            // the average plus 1/14 of the new true range.
            if (t + 1 == n) o[t] = a /= n;
            continue;
        }
        o[t] = a = (a * (n - 1) + tr) / n;
    }
}

void HandAdi(const std::vector<Bar>& b, Out& o)   // accumulation/distribution
{
    o.assign(b.size(), kNaN);
    double a = 0;
    for (size_t t = 0; t < b.size(); ++t) {
        // Bars whose high equals their low add nothing, so the running total carries over
        // unchanged.
        if (b[t].high > b[t].low)
            a += ((b[t].close - b[t].low) - (b[t].high - b[t].close)) / (b[t].high - b[t].low) * b[t].volume;
        o[t] = a;
    }
}

void HandCci(const std::vector<Bar>& b, Out& o)   // (typical - its 20-bar mean) / (0.015 mean deviation)
{
    const size_t n = 20, N = b.size();
    o.assign(N, kNaN);
    // The typical-price buffer is thread_local and resized in place, so rounds after the first
    // reuse its storage.
    thread_local std::vector<double> tp;
    tp.resize(N);
    double sum = 0;
    for (size_t t = 0; t < N; ++t) {
        tp[t] = (b[t].high + b[t].low + b[t].close) / 3;
        sum += tp[t];
        if (t >= n) sum -= tp[t - n];
        if (t + 1 < n) continue;
        const double mean = sum / n;
        double md = 0;
        for (size_t i = t + 1 - n; i <= t; ++i) md += std::fabs(tp[i] - mean);
        md /= n;
        // A zero mean deviation gives 0 rather than dividing by zero.
        o[t] = md > 0 ? (tp[t] - mean) / (0.015 * md) : 0;
    }
}

// Both the library call and the hand loop are timed by this same steady clock, in seconds.
double SecondsOf(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Sorting a copy leaves the caller's samples in order. For an even count this takes the upper
    // of the two middle values.
    return v[v.size() / 2];
}

// The stand-in's indicator and its hand loop, alternating round by round on the same clock.
// "x_hand" is the ratio of the medians; "max_rel_diff" shows the floor computes the same values.
void RunIndicator(benchmark::State& state, IndicatorRequest request, void (*hand)(const std::vector<Bar>&, Out&))
{
    const std::vector<Bar>& bars = Bars();
    std::vector<double> values, floorValues;
    int fields = 0;
    std::vector<double> mine, floor;
    for (auto _ : state) {
        // Only the library's seconds become the iteration time. The hand loop runs right after in
        // the same round, so each round alternates the two, but it feeds only the floor medians.
        const double s = SecondsOf([&] { IndicatorSeries::Compute(request, bars, &values, &fields, nullptr); });
        benchmark::DoNotOptimize(values.data());
        floor.push_back(SecondsOf([&] { hand(bars, floorValues); }));
        benchmark::DoNotOptimize(floorValues.data());
        mine.push_back(s);
        state.SetIterationTime(s);
    }
    // Any size mismatch, or a NaN on one side only, sets diff to 1e300 and ends the scan.
    // Otherwise diff is the largest difference divided by max(1, |value|), so values below 1 in
    // magnitude are compared absolutely.
    double diff = values.size() == floorValues.size() ? 0 : 1e300;
    for (size_t i = 0; diff < 1e300 && i < values.size(); ++i) {
        if (std::isnan(values[i]) != std::isnan(floorValues[i])) diff = 1e300;
        else if (!std::isnan(values[i]))
            diff = std::max(diff, std::fabs(values[i] - floorValues[i]) / std::max(1.0, std::fabs(values[i])));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBars));
    state.counters["x_hand"] = Median(mine) / Median(floor);
    state.counters["hand_ms"] = Median(floor) * 1e3;
    state.counters["max_rel_diff"] = diff;
}

} // namespace

// Each use registers one benchmark that runs the named request's series beside its hand loop. With
// manual time, the reported time is the library's own seconds.
#define TQ_INDICATOR(name, hand, ...) \
    BENCHMARK_CAPTURE(RunIndicator, name, IndicatorRequest{__VA_ARGS__}, hand)->UseManualTime()->Unit(benchmark::kMillisecond)

TQ_INDICATOR(ma, HandMa, "ma", {"Close", "20", "0"});
TQ_INDICATOR(ema, HandEma, "ema", {"Close", "20", "0"});
TQ_INDICATOR(mom, HandMom, "mom", {"Close", "10", "0"});
TQ_INDICATOR(rsi, HandRsi, "rsi", {"14"});
TQ_INDICATOR(obv, HandObv, "obv", {});
TQ_INDICATOR(macd, HandMacd, "macd", {"Close", "12", "26", "9"});
TQ_INDICATOR(adx, HandAdx, "adx", {"14", "14"});
TQ_INDICATOR(chop, HandChop, "chop", {"14"});
TQ_INDICATOR(stoc, HandStoc, "stoc", {"14", "3", "3"});
TQ_INDICATOR(bb, HandBb, "bb", {"Close", "20", "2"});
TQ_INDICATOR(prc, HandPrc, "prc", {"20", "0"});
TQ_INDICATOR(atr, HandAtr, "atr", {"14", "0"});
TQ_INDICATOR(adi, HandAdi, "ADI", {});
TQ_INDICATOR(cci, HandCci, "cci", {"AvgHLC", "20"});

BENCHMARK_MAIN();
