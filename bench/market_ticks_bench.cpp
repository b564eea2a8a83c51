// A tick chart's history request at the end of a session: the simulated market draws every
// trade and quote of the day again from its stream (SimMarket::Ticks), beside the floor of
// copying the same records out of memory, as a market that kept every delivered tick would;
// both timed with one clock, round by round: medians and their ratio "x_kept".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "sim/market/sim_market.h"

using namespace tq::sim;

namespace {

template <typename Fn>
double SecondsOf(Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void DayOfTicks(benchmark::State& state, const char* symbol)
{
    MarketConfig c;
    c.stockCount = 60;
    c.marketDay = DayNumber(2026, 3, 2);
    c.startSecond = kSessionCloseSecond - 2;
    SimMarket market(c);
    const int id = market.GetUniverse().Find(symbol);
    const std::vector<TickRecord> kept = market.Ticks(id, 0);
    std::vector<TickRecord> drawn, copied;
    std::vector<double> mine, floor;
    for (auto _ : state) {
        const double s = SecondsOf([&] { drawn = market.Ticks(id, 0); });
        benchmark::DoNotOptimize(drawn.data());
        floor.push_back(SecondsOf([&] { copied.assign(kept.begin(), kept.end()); }));
        benchmark::DoNotOptimize(copied.data());
        mine.push_back(s);
        state.SetIterationTime(s);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * drawn.size()));
    state.counters["ticks"] = static_cast<double>(drawn.size());
    state.counters["x_kept"] = Median(mine) / std::max(1e-12, Median(floor));
    state.counters["kept_us"] = Median(floor) * 1e6;
}

} // namespace

BENCHMARK_CAPTURE(DayOfTicks, IBM, "IBM")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DayOfTicks, SPX, "SPX")->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
