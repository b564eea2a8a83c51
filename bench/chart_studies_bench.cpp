// A daily chart with the five studies a trader adds first (moving average, RSI, MACD, Bollinger
// band, volume), written as formulas over bar fields, through the program's own path: the real
// feed adapter over the data library stand-in in manual mode, the data-set manager, the formula
// binder and the bar bindings. Two bindings of the same formulas, measured in turns in one run:
//   - "own": as a chart binds its studies, every bar token a record set of its own;
//   - "shared" (the floor): the tokens of one series sharing one record set.
// Each side, for N = 1,000 and 2,500 visible bars, medians of seven samples:
//   - bind_load: the studies' formulas parsed and bound, their bars loaded, and the values of
//     every visible bar computed once (a chart's first paint);
//   - repaint: the values of every visible bar of the five studies (what a repaint reads);
//   - recompute: a trade reaches the series, the notifications are delivered to the tokens, and
//     the values are computed again.
// "x_shared" ratios are own / shared. "heap_kb_*" is the memory the bound studies hold over what
// was held before they were bound, in every allocator the program uses (the general heap, the
// data library's set arena, the formula blocks): a load-free figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "allocated_bytes.h"
#include "five_studies.h"
#include "formula/parser.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/formula_market_data.h"
#include "platform/dravix/dravix_client.h"

namespace {

constexpr int kRuns = 7;
constexpr int kRepeats = 20;   // repaints and recomputes in one sample

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long HeapBytes() { return long(benchmemory::AllocatedBytes()); }

struct Rig {
    Rig() : client(Options()), feed(&client), binder(manager)
    {
        client.SimLogon("bench");
        manager.SetFeed(&feed);
        SetFormulaMarketData(&binder);
    }
    ~Rig()
    {
        SetFormulaMarketData(nullptr);
        manager.SetFeed(nullptr);
    }
    static dravix::SimOptions Options()
    {
        dravix::SimOptions o;
        o.mode = dravix::DeliveryMode::Manual;
        o.stockCount = 50;
        return o;
    }
    DravixClient client;
    CDravixFeed feed;
    CDataSetManager manager;
    CFormulaMarketData binder;
};

// The five studies' formulas on one chart, bound with the attach option given.
class Chart {
public:
    Chart(Rig& rig, int bars, int attach) : m_rig(rig), m_bars(bars)
    {
        for (const std::string& text : benchstudies::FiveStudyFormulas()) {
            // As a formula study makes its evaluator.
            auto p = std::make_unique<TParser>("IBM", "D", text, bars);
            p->SetStudyInterval(0, "D", 0);
            p->Parse(1, 1, 1, attach);
            m_parsers.push_back(std::move(p));
        }
        while (rig.manager.ProcessPendingRequests()) {
        }
        rig.client.Pump();
        m_values.resize(size_t(bars));
        m_ok.resize(size_t(bars));
        m_times.resize(size_t(bars));
    }
    bool Bound() const
    {
        for (const auto& p : m_parsers)
            if (p->GetErrorCount() != 0)
                return false;
        return true;
    }
    // The values of every visible bar of every study; the number of values.
    long Paint()
    {
        long n = 0;
        for (const auto& p : m_parsers)
            n += p->EvaluateRange(-(m_bars - 1), 0, m_values.data(), m_ok.data(), m_times.data());
        return n;
    }

private:
    Rig& m_rig;
    int m_bars;
    std::vector<std::unique_ptr<TParser>> m_parsers;
    std::vector<double> m_values;
    std::vector<std::uint8_t> m_ok;
    std::vector<std::uint32_t> m_times;
};

volatile long g_sink = 0;

void FiveStudyChart(benchmark::State& state)
{
    const int bars = int(state.range(0));
    Rig rig;
    double price = 100.0;
    // Times of bind_load, repaint, recompute for own (0) and shared (1).
    std::array<std::array<std::vector<double>, 3>, 2> t;
    std::array<long, 2> heap{};
    std::array<long, 2> values{};
    std::array<long, 2> sets{};
    for (auto _ : state) {
        for (int round = 0; round < kRuns; ++round) {
            for (int side = 0; side < 2; ++side) {
                const long heapBefore = HeapBytes();
                auto t0 = std::chrono::steady_clock::now();
                auto chart = std::make_unique<Chart>(rig, bars, side == 0 ? 1 : 0);
                values[size_t(side)] = chart->Paint();
                t[size_t(side)][0].push_back(Seconds(t0));
                heap[size_t(side)] = HeapBytes() - heapBefore;
                if (!chart->Bound() || values[size_t(side)] == 0) {
                    state.SkipWithError("the studies did not bind or have no values");
                    return;
                }
                sets[size_t(side)] = rig.manager.GetLiveRecordSetCount();
                t0 = std::chrono::steady_clock::now();
                long n = 0;
                for (int k = 0; k < kRepeats; ++k)
                    n += chart->Paint();
                t[size_t(side)][1].push_back(Seconds(t0) / kRepeats);
                t0 = std::chrono::steady_clock::now();
                for (int k = 0; k < kRepeats; ++k) {
                    price += (k % 2 ? -0.05 : 0.05);
                    rig.client.InjectTrade("IBM", price, 100);
                    rig.client.Pump();
                    n += chart->Paint();
                }
                t[size_t(side)][2].push_back(Seconds(t0) / kRepeats);
                g_sink = n;
                chart.reset();
                rig.client.Pump();
            }
        }
        state.SetIterationTime(1.0);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const char* const names[] = {"bind_load", "repaint", "recompute"};
    for (int k = 0; k < 3; ++k) {
        const double own = median(t[0][size_t(k)]), shared = median(t[1][size_t(k)]);
        state.counters[std::string(names[k]) + "_ms_own"] = own * 1e3;
        state.counters[std::string(names[k]) + "_ms_shared"] = shared * 1e3;
        state.counters[std::string(names[k]) + "_x_shared"] = own / shared;
    }
    state.counters["heap_kb_own"] = double(heap[0]) / 1024.0;
    state.counters["heap_kb_shared"] = double(heap[1]) / 1024.0;
    state.counters["record_sets_own"] = double(sets[0]);
    state.counters["record_sets_shared"] = double(sets[1]);
    if (values[0] != values[1])
        state.SkipWithError("the two bindings give different numbers of values");
}
BENCHMARK(FiveStudyChart)->ArgName("bars")->Arg(1000)->Arg(2500)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
