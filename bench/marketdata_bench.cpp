// Market data through the data-set manager to formula tokens.
//
// BM_MarketUpdatesToTokens: 5,000 symbols x 4 quote fields (one formula per field, so 20,000
// tokens sharing 5,000 snapshot sets), the simulated market stepped event by event; every event
// goes through the feed adapter's sink forwarder, the subscriber list and the tokens of the
// changed fields, which recompute their formulas. Reported: token updates per second, and
// "ratio_to_floor", its time over the floor's for the same number of events in the same run.
// The floor is the same delivery by hand: a second simulated market with the same options and
// seed (so the same events) through the same adapter's snapshot sets, each set's sink a
// hand-written one that reads the fields the event names under the set's lock and keeps the
// four values, noting which changed; no manager, tokens or formulas.
//
// BM_MemoryPerSubscription: heap bytes per formula subscription (formula, token, binding and the
// token's share of its shared snapshot set, wrapper and library set), from the allocator's own
// count, with the simulated market's own data for the stocks already built.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "allocated_bytes.h"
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

// The floor's sink for one symbol.
class HandSink final : public CFeedSetSink {
public:
    explicit HandSink(const std::array<short, kFieldCount>& fields) : m_fields(fields) {}
    long OnSnapshotFields(CFeedSnapshotSet* set, int count, const BYTE* fields) override
    {
        const int n = count & 0xFF;
        CFeedReadLock lock(set);
        for (int c = 0; c < kFieldCount; ++c) {
            bool concerned = fields == nullptr;
            for (int i = 0; !concerned && i < n; ++i)
                concerned = short(fields[i]) == m_fields[size_t(c)];
            const double v = concerned ? set->RetDouble(m_fields[size_t(c)]) : m_values[size_t(c)];
            if (v != m_values[size_t(c)]) {
                m_values[size_t(c)] = v;
                m_changed[size_t(c)] = true;
            }
        }
        return 0;
    }
    long Sweep()
    {
        long n = 0;
        for (bool& changed : m_changed) {
            n += changed;
            changed = false;
        }
        return n;
    }

private:
    std::array<short, kFieldCount> m_fields;
    std::array<double, kFieldCount> m_values{};
    std::array<bool, kFieldCount> m_changed{};
};

struct HandMarket {
    HandMarket(const std::vector<std::string>& symbols, const std::array<short, kFieldCount>& fields)
        : client(MarketOptions()), feed(&client)
    {
        client.SimLogon("bench");
        for (const std::string& symbol : symbols) {
            sinks.push_back(std::make_unique<HandSink>(fields));
            sets.push_back(feed.CreateSnapshotSet(symbol.c_str()));
            sets.back()->SetSink(sinks.back().get());
            sets.back()->Init();
        }
        client.Pump();
    }
    ~HandMarket()
    {
        for (CFeedSnapshotSet* set : sets)
            feed.DeleteSnapshotSet(set);
        client.Shutdown();
    }
    long long Sweep()
    {
        long long n = 0;
        for (const auto& sink : sinks)
            n += sink->Sweep();
        return n;
    }

    DravixClient client;
    CDravixFeed feed;
    std::vector<std::unique_ptr<HandSink>> sinks;
    std::vector<CFeedSnapshotSet*> sets;
};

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

double SecondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_MarketUpdatesToTokens(benchmark::State& state)
{
    MarketRig& rig = SubscribedMarket();
    if (rig.manager.GetLiveSnapshotSetCount() != kSymbols) {
        state.SkipWithError("not every symbol got its snapshot set");
        return;
    }
    std::array<short, kFieldCount> fields{};
    for (int f = 0; f < kFieldCount; ++f)
        fields[size_t(f)] = short(rig.formulas[size_t(f)]->GetToken(0)->m_fieldNumber);
    HandMarket hand(StockSymbols(rig.client.Options(), kSymbols), fields);
    hand.client.Step(20 * kSymbols);   // as far into the market as the subscribed one
    hand.Sweep();
    long long updates = 0, events = 0, floorUpdates = 0, floorEvents = 0;
    double seconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        floorEvents += hand.client.Step(kEventsPerSweep);
        floorSeconds += SecondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        events += rig.client.Step(kEventsPerSweep);
        const double s = SecondsSince(t0);
        seconds += s;
        state.SetIterationTime(s);
        // Counted outside the timed part: within a sweep two updates of one formula count once,
        // which with 20,000 formulas and 100 events per sweep undercounts by well under 1%.
        updates += rig.Sweep();
        floorUpdates += hand.Sweep();
    }
    state.counters["token_updates_per_s"] = double(updates) / seconds;
    state.counters["floor_updates_per_s"] = double(floorUpdates) / floorSeconds;
    state.counters["events_per_s"] = double(events) / seconds;
    state.counters["updates_per_event"] = events ? double(updates) / double(events) : 0.0;
    state.counters["floor_updates_per_event"] = floorEvents ? double(floorUpdates) / double(floorEvents) : 0.0;
    state.counters["ratio_to_floor"] = (seconds / double(events)) / (floorSeconds / double(floorEvents));
    state.SetItemsProcessed(updates);
}
BENCHMARK(BM_MarketUpdatesToTokens)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

size_t HeapInUse() { return benchmemory::AllocatedBytes(); }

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
