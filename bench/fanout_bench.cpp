// Market-data fan-out: quote updates through the data-set manager's subscriber lists to formula
// tokens and their formulas, and an owner that reads what changed.
//
// N symbols x 4 quote fields (Last, Bid, Ask, TradeSize), one formula per field. The market's
// events are generated before the timed region (symbol, field, new value) and replayed: each one
// writes the field into its snapshot set as the library does and notifies the set's sink, which
// is the data-set manager's subscriber list. After every 1,000 events the owner takes the list
// of changed formulas and reads each value (BM_FanOut), or, for comparison, walks every formula
// asking IsChanged() (BM_FanOutPollingAll, the owner as it was). Reported: updates per second
// (median of the timed rounds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "formula/parser.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/formula_market_data.h"

namespace {

const char* const kFields[] = {"Last", "Bid", "Ask", "TradeSize"};
constexpr int kFieldCount = 4;
constexpr long kEventsPerRound = 200000;
constexpr long kEventsPerOwnerPass = 1000;
constexpr int kRounds = 5;

// A snapshot set that holds its fields as the library's does: numbers by field index, formatted
// on demand, read under the set's lock.
class QuoteSet final : public CFeedSnapshotSet {
public:
    void EnterRead() override { m_lock.lock(); }
    void LeaveRead() override { m_lock.unlock(); }
    void SetSink(CFeedSetSink* s) override { m_sink = s; }
    CFeedSetSink* GetSink() override { return m_sink; }
    bool Init() override
    {
        if (m_sink)
            m_sink->OnSnapshotFields(this, 0, nullptr);
        return true;
    }
    bool GetDWord(short f, DWORD* out) override { *out = DWORD(RetDouble(f)); return true; }
    bool GetDouble(short f, double* out) override { *out = RetDouble(f); return true; }
    DWORD RetDWord(short f) override { return DWORD(RetDouble(f)); }
    double RetDouble(short f) override { return f >= 0 && f < 256 ? m_values[size_t(f)] : 0.0; }
    bool FillBuff(short f, char* b, int n) override
    {
        std::snprintf(b, size_t(n), "%.2f", RetDouble(f));
        return true;
    }
    bool GetTitle(char* b, int n) override { std::snprintf(b, size_t(n), "bench"); return true; }
    bool GetExpr(char* b, int n, bool, DWORD*) override { std::snprintf(b, size_t(n), "bench"); return true; }
    short GetSymbolStatus() override { return 0; }
    bool IsRequestPending() override { return false; }
    BYTE GetPriceType(short) override { return 12; }

    // One market event: the library changes the field outside any reader, then notifies.
    void Apply(BYTE field, double value)
    {
        {
            std::lock_guard lock(m_lock);
            m_values[field] = value;
        }
        m_sink->OnSnapshotFields(this, 1, &field);
    }

private:
    std::recursive_mutex m_lock;
    CFeedSetSink* m_sink = nullptr;
    std::array<double, 256> m_values{};
};

class QuoteFeed final : public CBaseDataFeed {
public:
    CFeedSnapshotSet* CreateSnapshotSet(const char*) override
    {
        sets.push_back(new QuoteSet);
        return sets.back();
    }
    void DeleteSnapshotSet(CFeedSnapshotSet* s) override
    {
        sets.erase(std::find(sets.begin(), sets.end(), s));
        delete s;
    }
    std::vector<QuoteSet*> sets;
};

struct Event {
    QuoteSet* set;
    double value;
    BYTE field;
};

struct Rig {
    explicit Rig(int symbols) : binder(manager)
    {
        manager.SetFeed(&feed);
        SetFormulaMarketData(&binder);
        for (int s = 0; s < symbols; ++s) {
            const std::string symbol = "S" + std::to_string(s);
            for (const char* field : kFields) {
                formulas.push_back(std::make_unique<TParser>(symbol, "D", field, 0));
                formulas.back()->SetChangedList(&changed);
                formulas.back()->Parse(1, 0, 1, 0);
            }
        }
        while (manager.ProcessPendingRequests()) {
        }
        // The field index each formula's token reads, per field name.
        for (int f = 0; f < kFieldCount; ++f)
            fieldIndex[size_t(f)] = BYTE(formulas[size_t(f)]->GetToken(0)->m_fieldNumber);
        std::vector<TParser*> drained;
        changed.Take(drained);
        for (auto& p : formulas)
            p->ClearChanged();
    }
    ~Rig()
    {
        formulas.clear();
        SetFormulaMarketData(nullptr);
        manager.SetFeed(nullptr);
    }
    std::vector<Event> MakeEvents(long count) const
    {
        std::mt19937 rng(7);
        std::vector<double> price(feed.sets.size() * kFieldCount, 100.0);
        std::vector<Event> events;
        events.reserve(size_t(count));
        for (long i = 0; i < count; ++i) {
            const size_t s = rng() % feed.sets.size();
            const int f = int(rng() % kFieldCount);
            double& p = price[s * kFieldCount + size_t(f)];
            p += double(1 + int(rng() % 10)) * ((rng() & 1) ? 0.01 : -0.01);   // always a change
            events.push_back({feed.sets[s], p, fieldIndex[size_t(f)]});
        }
        return events;
    }

    QuoteFeed feed;
    CDataSetManager manager;
    CFormulaMarketData binder;
    TChangedFormulas changed;
    std::vector<std::unique_ptr<TParser>> formulas;
    std::array<BYTE, kFieldCount> fieldIndex{};
};

volatile double g_sink = 0.0;

void RunFanOut(benchmark::State& state, bool pollAll)
{
    const int symbols = int(state.range(0));
    Rig rig(symbols);
    if (int(rig.feed.sets.size()) != symbols) {
        state.SkipWithError("not every symbol got its snapshot set");
        return;
    }
    const std::vector<Event> events = rig.MakeEvents(kEventsPerRound);
    std::vector<TParser*> taken;
    taken.reserve(size_t(kEventsPerOwnerPass));
    long long read = 0;
    std::vector<double> seconds;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            double sum = 0.0;
            const auto t0 = std::chrono::steady_clock::now();
            for (long i = 0; i < kEventsPerRound; i += kEventsPerOwnerPass) {
                const long end = std::min(kEventsPerRound, i + kEventsPerOwnerPass);
                for (long e = i; e < end; ++e)
                    events[size_t(e)].set->Apply(events[size_t(e)].field, events[size_t(e)].value);
                // The owner's pass: read every formula that changed.
                if (pollAll) {
                    for (const auto& p : rig.formulas) {
                        if (p->IsChanged()) {
                            p->ClearChanged();
                            sum += p->GetValue();
                            ++read;
                        }
                    }
                } else {
                    rig.changed.Take(taken);
                    for (TParser* p : taken) {
                        p->ClearChanged();
                        sum += p->GetValue();
                    }
                    read += static_cast<long long>(taken.size());
                }
            }
            seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            g_sink = sum;
        }
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        state.SetIterationTime(sorted[sorted.size() / 2]);
    }
    std::sort(seconds.begin(), seconds.end());
    state.counters["updates_per_s"] = double(kEventsPerRound) / seconds[seconds.size() / 2];
    state.counters["values_read_per_round"] = double(read) / double(seconds.size());
    state.counters["formulas"] = double(rig.formulas.size());
}

void BM_FanOut(benchmark::State& state) { RunFanOut(state, false); }
void BM_FanOutPollingAll(benchmark::State& state) { RunFanOut(state, true); }

BENCHMARK(BM_FanOut)->ArgName("symbols")->Arg(500)->Arg(5000)->Arg(50000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FanOutPollingAll)->ArgName("symbols")->Arg(500)->Arg(5000)->Arg(50000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
