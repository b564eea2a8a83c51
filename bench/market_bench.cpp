// Indicator series computation over 1,000,000 bars, beside a hand-written moving-average loop
// (the floor): bars per second, and the cost per bar as a multiple of the floor's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "sim/market/indicators.h"
#include "sim/market/sim_random.h"

using namespace tq::sim;

namespace {

constexpr size_t kBars = 1000000;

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
            price = std::max(1.0, price * std::exp(0.01 * rng.Normal()));
            b.close = price;
            b.high = std::max(b.open, b.close) * (1 + 0.005 * rng.Uniform());
            b.low = std::min(b.open, b.close) * (1 - 0.005 * rng.Uniform());
            b.volume = 1000 + rng.Below(100000);
        }
        return v;
    }();
    return bars;
}

// The floor: a 20-bar simple moving average of the closes, written by hand.
void HandSma(const std::vector<Bar>& bars, std::vector<double>& out)
{
    const int n = 20;
    double sum = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
        sum += bars[i].close;
        if (i >= static_cast<size_t>(n)) sum -= bars[i - n].close;
        out[i] = i + 1 >= static_cast<size_t>(n) ? sum / n : NAN;
    }
}

double FloorSecondsPerBar()
{
    static const double floor = [] {
        std::vector<double> out(kBars);
        double best = 1e9;
        for (int rep = 0; rep < 5; ++rep) {
            const auto t0 = std::chrono::steady_clock::now();
            HandSma(Bars(), out);
            benchmark::DoNotOptimize(out.data());
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best / kBars;
    }();
    return floor;
}

void BM_HandWrittenMovingAverage(benchmark::State& state)
{
    std::vector<double> out(kBars);
    for (auto _ : state) {
        HandSma(Bars(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBars));
}
BENCHMARK(BM_HandWrittenMovingAverage)->Unit(benchmark::kMillisecond);

void RunIndicator(benchmark::State& state, IndicatorRequest request)
{
    const std::vector<Bar>& bars = Bars();
    const double floor = FloorSecondsPerBar();
    std::vector<double> values;
    int fields = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        IndicatorSeries::Compute(request, bars, &values, &fields, nullptr);
        benchmark::DoNotOptimize(values.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBars));
    state.counters["x_hand_ma"] = seconds / static_cast<double>(state.iterations() * kBars) / floor;
}

} // namespace

BENCHMARK_CAPTURE(RunIndicator, ma, IndicatorRequest{"ma", {"Close", "20", "0"}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunIndicator, ema, IndicatorRequest{"ema", {"Close", "20", "0"}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunIndicator, mom, IndicatorRequest{"mom", {"Close", "10", "0"}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunIndicator, rsi, IndicatorRequest{"rsi", {"14"}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunIndicator, obv, IndicatorRequest{"obv", {}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunIndicator, macd, IndicatorRequest{"macd", {"Close", "12", "26", "9"}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunIndicator, adx, IndicatorRequest{"adx", {"14", "14"}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunIndicator, chop, IndicatorRequest{"chop", {"14"}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunIndicator, stoc, IndicatorRequest{"stoc", {"14", "3", "3"}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunIndicator, bb, IndicatorRequest{"bb", {"Close", "20", "2"}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunIndicator, prc, IndicatorRequest{"prc", {"20", "0"}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunIndicator, atr, IndicatorRequest{"atr", {"14", "0"}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunIndicator, adi, IndicatorRequest{"ADI", {}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunIndicator, cci, IndicatorRequest{"cci", {"AvgHLC", "20"}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
