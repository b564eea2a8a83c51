// Market data through the data-set manager to formula tokens.
//
// BM_MarketUpdatesToTokens: 5,000 symbols x 4 quote fields (one formula per field, so 20,000
// tokens sharing 5,000 snapshot sets), the simulated market stepped event by event; every event
// goes through the feed adapter's sink forwarder, the subscriber list and the tokens of the
// changed fields, which recompute their formulas. Reported: token updates per second, and
// "x_bare_call", the cost of one token update as a multiple of one bare indirect function call
// (BM_BareFunctionCalls, measured in the same run: the floor).
//
// BM_MemoryPerSubscription: heap bytes per formula subscription (formula, token, binding and the
// token's share of its shared snapshot set, wrapper and library set), from the allocator's own
// count, with the simulated market's own data for the stocks already built.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "marketdata/data_set_manager.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/formula_market_data.h"

#include "formula/parser.h"

#include "platform/dravix/dravix_client.h"

#include "sim/market/universe.h"

namespace {

constexpr int kSymbols = 5000;
const char* const kFields[] = {"Last", "Bid", "Ask", "TradeSize"};
constexpr int kFieldCount = 4;
constexpr int kEventsPerSweep = 100;

dravix::SimOptions MarketOptions()
{
    dravix::SimOptions o;
    o.mode = dravix::DeliveryMode::Manual;
    o.stockCount = kSymbols;
    o.homeFolder = "/nonexistent";   // no server list, no CSV history: the simulated market only
    return o;
}

std::vector<std::string> StockSymbols(const dravix::SimOptions& options, int count)
{
    tq::sim::Universe universe(options.seed, options.stockCount, 0);
    std::vector<std::string> symbols;
    for (const tq::sim::Instrument& i : universe.Instruments()) {
        if (i.kind == tq::sim::InstrumentKind::Stock)
            symbols.push_back(i.symbol);
        if (int(symbols.size()) == count)
            break;
    }
    return symbols;
}

// The market, the adapter, a manager and the formula binder, torn down in the right order.
struct MarketRig {
    MarketRig() : client(MarketOptions()), feed(&client), binder(manager)
    {
        client.SimLogon("bench");
        manager.SetFeed(&feed);
        SetFormulaMarketData(&binder);
    }
    ~MarketRig()
    {
        formulas.clear();
        SetFormulaMarketData(nullptr);
        manager.SetFeed(nullptr);
        client.Shutdown();
    }
    void Subscribe(const std::vector<std::string>& symbols, int firstField = 0,
                   int endField = kFieldCount)
    {
        for (const std::string& symbol : symbols) {
            for (int f = firstField; f < endField; ++f) {
                const char* field = kFields[f];
                formulas.push_back(std::make_unique<TParser>(symbol, "D", field, 0));
                formulas.back()->Parse(1, 0, 1, 0);
            }
        }
        while (manager.ProcessPendingRequests()) {
        }
        client.Pump();
    }
    // Formulas whose tokens were updated since the last sweep (the owner windows' poll).
    long long Sweep()
    {
        long long n = 0;
        for (const auto& f : formulas) {
            if (f->IsChanged()) {
                ++n;
                f->ClearChanged();
            }
        }
        return n;
    }

    DravixClient client;
    CDravixFeed feed;
    CDataSetManager manager;
    CFormulaMarketData binder;
    std::vector<std::unique_ptr<TParser>> formulas;
};

// The floor: a call through a pointer the compiler cannot see through, doing a trivial add.
__attribute__((noinline)) void BareUpdate(double* sum, double value) { *sum += value; }
void (*volatile g_bareUpdate)(double*, double) = &BareUpdate;

double BareSecondsPerCall()
{
    static const double perCall = [] {
        constexpr int kCalls = 10'000'000;
        double best = 1e9;
        for (int rep = 0; rep < 5; ++rep) {
            double sum = 0;
            auto fn = g_bareUpdate;
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kCalls; ++i)
                fn(&sum, double(i));
            benchmark::DoNotOptimize(sum);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best / kCalls;
    }();
    return perCall;
}

void BM_BareFunctionCalls(benchmark::State& state)
{
    double sum = 0;
    auto fn = g_bareUpdate;
    for (auto _ : state)
        fn(&sum, 1.0);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareFunctionCalls);

// Built once: subscribing 20,000 formulas and bringing every stock's history in takes seconds,
// and the benchmark runner calls the function more than once.
MarketRig& SubscribedMarket()
{
    static MarketRig* rig = [] {
        auto* r = new MarketRig;   // left to the process's end, like the library's own client
        r->Subscribe(StockSymbols(r->client.Options(), kSymbols));
        // Every stock's first event brings its history in; step until that is behind us.
        r->client.Step(20 * kSymbols);
        r->Sweep();
        return r;
    }();
    return *rig;
}

void BM_MarketUpdatesToTokens(benchmark::State& state)
{
    MarketRig& rig = SubscribedMarket();
    if (rig.manager.GetLiveSnapshotSetCount() != kSymbols) {
        state.SkipWithError("not every symbol got its snapshot set");
        return;
    }
    const double floor = BareSecondsPerCall();
    long long updates = 0, events = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        events += rig.client.Step(kEventsPerSweep);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        seconds += s;
        state.SetIterationTime(s);
        // Counted outside the timed part: within a sweep two updates of one formula count once,
        // which with 20,000 formulas and 100 events per sweep undercounts by well under 1%.
        updates += rig.Sweep();
    }
    state.counters["token_updates_per_s"] = double(updates) / seconds;
    state.counters["events_per_s"] = double(events) / seconds;
    state.counters["updates_per_event"] = events ? double(updates) / double(events) : 0.0;
    state.counters["x_bare_call"] = updates ? seconds / double(updates) / floor : 0.0;
    state.SetItemsProcessed(updates);
}
BENCHMARK(BM_MarketUpdatesToTokens)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_MemoryPerSubscription(benchmark::State& state)
{
    const std::vector<std::string> symbols = StockSymbols(MarketOptions(), kSymbols);
    double perSubscription = 0, perFirst = 0, perShared = 0;
    for (auto _ : state) {
        MarketRig rig;
        // The simulated market builds a stock's quote and history on its first set; that is the
        // market's memory, not the subscription's: bring every stock in before the count starts.
        for (const std::string& symbol : symbols) {
            CFeedSnapshotSet* warm = rig.feed.CreateSnapshotSet(symbol.c_str());
            warm->Init();
            rig.client.Pump();
            rig.feed.DeleteSnapshotSet(warm);
        }
        rig.client.Pump();
        rig.formulas.reserve(symbols.size() * kFieldCount);
        // First one field per symbol (each creates its symbol's set), then the three others
        // (each joins the set already there).
        const size_t before = HeapInUse();
        rig.Subscribe(symbols, 0, 1);
        const size_t withSets = HeapInUse();
        rig.Subscribe(symbols, 1, kFieldCount);
        const size_t after = HeapInUse();
        perSubscription = double(after - before) / double(rig.formulas.size());
        perFirst = double(withSets - before) / double(symbols.size());
        perShared = double(after - withSets) / double(symbols.size() * (kFieldCount - 1));
    }
    state.counters["bytes_per_subscription"] = perSubscription;
    state.counters["bytes_first_of_symbol"] = perFirst;
    state.counters["bytes_sharing_a_set"] = perShared;
}
BENCHMARK(BM_MemoryPerSubscription)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
