// Speed of the hot-list and scanner engines. Each benchmark times the engine and its floor with
// the same clock in the same run and reports both and their ratio; run with
// --benchmark_repetitions and read the medians.
//  - ScannerPass: one scan pass of "Last > Yest" over 5,000 symbols of the simulated market,
//    driven tick by tick as the sheet view drives it. "scan_ms" is the time spent in the pass's
//    ticks, "max_tick_ms" the longest single tick (how long the window's event loop waits at
//    worst), "peak_live" the most formulas alive at once. The market's delivery of the data the
//    formulas asked for is timed apart ("market_ms") and is the same on both sides.
//    Floor: the same 5,000 formulas built, bound and read in batches of 100, with no pass around
//    them ("floor_ms").
//  - HotListMerge: four top lists of 500 records answer with new rankings and are merged into the
//    window's rows, which the view then copies. Floor: the same records read from the same sets
//    and merged with one hash map into the same rows, copied once.

#include "bench/bench_main.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>
#include <random>
#include <unordered_map>

#include "formula/parser.h"
#include "marketdata/data_feed.h"
#include "marketdata/feed_sets.h"
#include "sheets/hot_lists.h"
#include "sheets/scanner.h"
#include "tests/sheets/fed_lists.h"
#include "tests/sheets/sim_grid_market.h"
#include "tests/support/sim_market_options.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const char* const kCriteria = "Last > Yest";

void ScannerPass(benchmark::State& state)
{
    const int count = int(state.range(0));
    tq::test::SimGridMarket market(tq::test::ManualMarket(count + 100));
    market.client.Step(50000);
    const std::vector<std::string> symbols = market.Tickers(size_t(count));
    double scanMs = 0, floorMs = 0, marketMs = 0, maxTickMs = 0;
    int peak = 0;
    size_t passed = 0;
    for (auto _ : state) {
        const double scanBefore = scanMs;
        CScanPass pass;
        pass.Start(symbols, kCriteria);
        std::int64_t now = 0;
        for (bool more = true; more; now += 1000) {
            const auto t0 = Clock::now();
            more = pass.Step(now, 2000);
            const auto t1 = Clock::now();
            market.Settle();
            const auto t2 = Clock::now();
            scanMs += Ms(t1 - t0);
            maxTickMs = std::max(maxTickMs, Ms(t1 - t0));
            marketMs += Ms(t2 - t1);
        }
        peak = std::max(peak, pass.PeakLiveFormulas());
        passed = pass.TakePassed().size();

        // Floor: the same formulas, a hundred at a time, read as soon as their data is there.
        size_t floorPassed = 0;
        for (size_t first = 0; first < symbols.size(); first += CScanPass::kMaxLiveFormulas) {
            const size_t last = std::min(symbols.size(), first + CScanPass::kMaxLiveFormulas);
            std::vector<std::unique_ptr<TParser>> batch;
            auto t0 = Clock::now();
            for (size_t i = first; i < last; ++i) {
                batch.push_back(std::make_unique<TParser>(symbols[i], std::string(), kCriteria, 0));
                batch.back()->Parse(1, 0, 0, 0);
            }
            floorMs += Ms(Clock::now() - t0);
            size_t open = batch.size();
            for (int round = 0; open > 0 && round < 100; ++round) {
                market.Settle();
                t0 = Clock::now();
                for (auto& f : batch) {
                    if (f && !f->IsWaiting() && f->HasValue()) {
                        floorPassed += f->GetValue() == 1.0;
                        f.reset();
                        --open;
                    }
                }
                floorMs += Ms(Clock::now() - t0);
            }
            t0 = Clock::now();
            batch.clear();
            floorMs += Ms(Clock::now() - t0);
        }
        benchmark::DoNotOptimize(floorPassed);
        state.SetIterationTime((scanMs - scanBefore) / 1000.0);
    }
    const double n = double(state.iterations());
    state.counters["scan_ms"] = scanMs / n;
    state.counters["floor_ms"] = floorMs / n;
    state.counters["ratio_to_floor"] = floorMs > 0 ? scanMs / floorMs : 0;
    state.counters["market_ms"] = marketMs / n;
    state.counters["max_tick_ms"] = maxTickMs;
    state.counters["peak_live"] = peak;
    state.counters["passed"] = double(passed);
}
BENCHMARK(ScannerPass)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// --- hot lists ---------------------------------------------------------------------------------

void HotListMerge(benchmark::State& state)
{
    const int lists = 4, items = int(state.range(0));
    // Rankings drawn from 1,200 symbols, so lists overlap and each answer moves symbols in and out.
    std::mt19937 random(7);
    std::vector<std::vector<tq::test::TopListRecords>> answers(8);
    for (auto& answer : answers) {
        answer.resize(lists);
        for (auto& list : answer) {
            std::vector<int> ids(1200);
            std::iota(ids.begin(), ids.end(), 0);
            std::shuffle(ids.begin(), ids.end(), random);
            for (int i = 0; i < items; ++i)
                list.emplace_back("SYM" + std::to_string(ids[size_t(i)]), "Symbol " + std::to_string(ids[size_t(i)]));
        }
    }
    tq::test::FedListFeed feed;
    CHotListSettings settings;
    settings.maxItems = items;
    for (int i = 0; i < lists; ++i)
        settings.names.push_back("L" + std::to_string(i));
    CHotListEngine engine(&feed, settings);
    engine.Start();
    double mergeMs = 0, floorMs = 0;
    size_t round = 0;
    std::vector<CHotListRow> copy;
    for (auto _ : state) {
        const auto& answer = answers[round++ % answers.size()];
        for (int i = 0; i < lists; ++i)
            feed.sets["L" + std::to_string(i)]->Answer(answer[size_t(i)]);
        const auto t0 = Clock::now();
        engine.ProcessChangedLists();
        engine.TakeRowsIfChanged(&copy);
        const auto t1 = Clock::now();

        // Floor: the union of the same records into rows by one hash map, then one copy.
        std::vector<CHotListRow> rows;
        std::unordered_map<std::string, size_t> rowOf;
        for (int i = 0; i < lists; ++i) {
            tq::test::FedTopList& set = *feed.sets["L" + std::to_string(i)];
            const std::string& name = settings.names[size_t(i)];
            for (int r = 0; r < set.GetNRecs(); ++r) {
                std::string symbol = set.GetString(r, 0);
                auto [it, added] = rowOf.emplace(symbol, rows.size());
                if (added) {
                    rows.push_back({std::move(symbol), {name}, std::string(), -1, std::string()});
                } else {
                    rows[it->second].lists.push_back(name);
                }
            }
        }
        std::vector<CHotListRow> floorCopy = rows;
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(floorCopy.data());
        mergeMs += Ms(t1 - t0);
        floorMs += Ms(t2 - t1);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["merge_ms"] = mergeMs / double(state.iterations());
    state.counters["floor_ms"] = floorMs / double(state.iterations());
    state.counters["ratio_to_floor"] = floorMs > 0 ? mergeMs / floorMs : 0;
    state.counters["rows"] = double(copy.size());
}
BENCHMARK(HotListMerge)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    setenv("TOLVANEQUOTE_HOME", home.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    return tq::bench::RunSelectedBenchmarks(argc, argv);
}
