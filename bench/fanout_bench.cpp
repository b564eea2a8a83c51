// Market-data fan-out: quote updates through the data-set manager's subscriber lists to formula
// tokens and their formulas, and an owner that shows what changed.
//
// N symbols x 4 quote fields (Last, Bid, Ask, TradeSize), one formula per field. The market's
// events are generated before the timed region (symbol, field, new value; every event changes
// its field, also across rounds). Each event writes the field into its snapshot set as the
// library does and notifies the set's sink, the data-set manager's subscriber list. After every
// 1,000 events the owner takes the list of changed formulas and formats each one's value as the
// text of its cell (BM_FanOut, a column with a number format), shows each one's own text as a
// column of the field's text does (BM_FanOutShowingText: GetValueText, the feed's text of the
// value), or walks every formula asking IsChanged() (BM_FanOutPollingAll, the owner as it was).
//
// The owners of the program's formulas and of the sink floor format a value as a sheet formats
// every change it shows (FormatDecimalsInto: to_chars, no locale or format string to read).
//
// The floor, in the same run over the same events: a hand-written fan-out with a lock per event,
// a list of changed cells and the same owner work, but formatting its text with snprintf, as a
// user would first write it (kept for reference: snprintf alone costs more than the program's
// whole path); a second hand floor, "ratio_to_to_chars_floor", formats it as the program does,
// like the program's owner. The sink floor,
// also in the same run: the same fan-out written by hand behind the same library sets (a sink per
// set reading the named fields' numbers under the set's read lock, as a quote token keeps them),
// so that the library's own work per event is on both sides; its owner takes a text from the
// library where the program's does (FillBuff under the set's read lock, once per shown change).
// Reported: updates per second (median of the rounds), "ratio_to_floor" and
// "ratio_to_sink_floor" (time over each floor's), the values each owner read per round (equal
// when every side saw the same changes), the seconds to subscribe and to drop every formula and
// the memory each formula took (heap and blocks, the library's sets included; the blocks alone
// are the program's own objects), and the subscription's floor: the same library sets made and
// each attached to a hand-written sink, what any subscriber of every symbol pays
// ("subscribe_floor_seconds"; it runs after the program's, so it pays no first use of the code).
// BM_FanOutAdapter sends the events through the real feed adapter
// over the data library's simulated market instead (trades and quotes injected into the
// library).
// BM_SubscribeAdapter times the first subscription of a whole market through the real feed
// adapter (every symbol's four formulas, until each set has its values and its sink has been
// told) beside its floor, the same library sets attached to hand-written sinks; each side runs
// in a process of its own forked for it, so each pays its first use of the code and its pages.
// "page_faults" counts every thread of the process; "thread_page_faults" and
// "thread_cpu_seconds" the subscribing thread's own (what it waited for itself: memory another
// thread backed ahead of need is not).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "allocated_bytes.h"
#include "formula/formula_blocks.h"
#include "formula/parser.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/formula_market_data.h"

#include "platform/dravix/dravix_client.h"
#include "platform/dravix/set_arena.h"
#include "platform/dravix/set_text.h"

#include "sim/market/universe.h"
#include "util/text_format.h"

namespace {

const char* const kFields[] = {"Last", "Bid", "Ask", "TradeSize"};
constexpr int kFieldCount = 4;
constexpr long kEventsPerRound = 200000;
constexpr long kEventsPerOwnerPass = 1000;
constexpr int kRounds = 5;

// A snapshot set that holds its fields as the library's does: the lock and the sink, then the
// numbers of the fields quote events write (the library's list) in the next line, every other
// field in a block of its own made when one is first written; formatted on demand as the library
// formats a price, read under the set's lock.
class alignas(128) QuoteSet final : public CFeedSnapshotSet {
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
    double RetDouble(short f) override
    {
        if (f < 0 || f >= 256)
            return 0.0;
        const int hot = HotSlot(f);
        if (hot >= 0)
            return m_hot[size_t(hot)];
        return m_cold ? (*m_cold)[size_t(f)] : 0.0;
    }
    bool FillBuff(short f, char* b, int n) override
    {
        return dravix::detail::FormatNumberInto(
            RetDouble(f), dravix::detail::PriceDecimals(GetPriceType(f)), b, n);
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
            const int hot = HotSlot(field);
            if (hot >= 0) {
                m_hot[size_t(hot)] = value;
            } else {
                if (!m_cold)
                    m_cold = std::make_unique<std::array<double, 256>>();
                (*m_cold)[field] = value;
            }
        }
        m_sink->OnSnapshotFields(this, 1, &field);
    }

private:
    static int HotSlot(short f) { return dravix::detail::SnapshotHotSlot(f); }
    std::recursive_mutex m_lock;
    CFeedSetSink* m_sink = nullptr;
    std::unique_ptr<std::array<double, 256>> m_cold;
    std::array<double, dravix::detail::kSnapshotHotFieldCount> m_hot{};
};
static_assert(sizeof(QuoteSet) == 128);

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
    int symbol;
    int field;   // 0..3, kFields
    double value;
};

// Every event changes its field: a walk per cell, continued across rounds.
std::vector<Event> MakeEvents(int symbols, long count)
{
    std::mt19937 rng(7);
    std::vector<double> price(size_t(symbols) * kFieldCount, 100.0);
    std::vector<Event> events;
    events.reserve(size_t(count));
    for (long i = 0; i < count; ++i) {
        const int s = int(rng() % unsigned(symbols));
        const int f = int(rng() % kFieldCount);
        double& p = price[size_t(s) * kFieldCount + size_t(f)];
        p += double(1 + int(rng() % 10)) * ((rng() & 1) ? 0.01 : -0.01);
        events.push_back({s, f, p});
    }
    return events;
}

volatile double g_sink = 0.0;
volatile std::size_t g_textSink = 0;

// How an owner formats a value as its cell's text: as a user would first write it, or as the
// program's sheet formats a number column's change (to_chars, no locale or format string).
enum class Formatter { Printf, Program };

// The owner's work for one changed cell: its value as the cell's text.
inline void ShowCell(double value, double* sum, Formatter formatter)
{
    char text[32];
    std::size_t n = 0;
    if (formatter == Formatter::Program)
        n = FormatDecimalsInto(value, 2, false, text, sizeof text);
    else
        n = std::size_t(std::snprintf(text, sizeof text, "%.2f", value));
    g_textSink = g_textSink + n;
    *sum += value;
}

// The owner's work for a cell whose text it was given.
inline void ShowText(std::size_t length, double value, double* sum)
{
    g_textSink = g_textSink + length;
    *sum += value;
}

// What the owner shows of a changed cell: a text it formats from the value, or the field's own
// text as the feed writes it.
enum class Shown { Value, FieldText };

// The floors' list of changed cells (symbol * kFieldCount + field) under a lock of its own, and
// the owner's pass over it: `show` shows a listed cell and takes it off the list, under the lock
// that guards the cell.
class ChangedCells {
public:
    void Note(int cell)
    {
        std::lock_guard listLock(m_lock);
        m_changed.push_back(cell);
    }
    template <typename Show>
    long OwnerPass(Show show)
    {
        {
            std::lock_guard listLock(m_lock);
            m_taken.swap(m_changed);
        }
        for (const int cell : m_taken)
            show(cell / kFieldCount, cell % kFieldCount);
        const long n = long(m_taken.size());
        m_taken.clear();
        return n;
    }
    // Hands every listed cell to `unlist` and empties the list.
    template <typename Unlist>
    void Clear(Unlist unlist)
    {
        std::lock_guard listLock(m_lock);
        for (const int cell : m_changed)
            unlist(cell / kFieldCount, cell % kFieldCount);
        m_changed.clear();
    }

private:
    std::mutex m_lock;
    std::vector<int> m_changed, m_taken;
};

// The floor: each symbol's cells under a lock of their own, a list of changed cells under
// another, and the owner taking the list.
class HandFanOut {
public:
    explicit HandFanOut(int symbols) : m_symbols(size_t(symbols)) {}

    void Apply(const Event& e)
    {
        Symbol& s = m_symbols[size_t(e.symbol)];
        std::lock_guard lock(s.lock);
        double& held = s.values[size_t(e.field)];
        if (held == e.value)
            return;
        held = e.value;
        if (!s.listed[size_t(e.field)]) {
            s.listed[size_t(e.field)] = true;
            m_list.Note(e.symbol * kFieldCount + e.field);
        }
    }
    long OwnerPass(double* sum, Formatter formatter)
    {
        return m_list.OwnerPass([this, sum, formatter](int symbol, int field) {
            Symbol& s = m_symbols[size_t(symbol)];
            double value;
            {
                std::lock_guard lock(s.lock);
                s.listed[size_t(field)] = false;
                value = s.values[size_t(field)];
            }
            ShowCell(value, sum, formatter);
        });
    }

private:
    struct Symbol {
        std::mutex lock;
        std::array<double, kFieldCount> values{};
        std::array<bool, kFieldCount> listed{};
    };
    std::vector<Symbol> m_symbols;
    ChangedCells m_list;
};

// The second floor: the same fan-out written by hand behind the same library sets. Each set's
// sink reads the numbers of the fields the notification names under the set's read lock, as a
// quote token keeps them, notes each changed cell on a list, and the owner takes the list and
// does the same work. Beside it, the program's share of the figure is its own.
class HandSinks {
public:
    HandSinks(int symbols, const std::array<BYTE, kFieldCount>& fieldIndex)
        : m_fieldIndex(fieldIndex)
    {
        m_sinks.reserve(size_t(symbols));
        for (int s = 0; s < symbols; ++s)
            m_sinks.push_back(std::make_unique<Sink>(this, s));
    }
    // Attaches symbol s's sink to its set and reads the set once.
    void Attach(int symbol, CFeedSnapshotSet* set)
    {
        Sink& sink = *m_sinks[size_t(symbol)];
        sink.set = set;
        set->SetSink(&sink);
        set->Init();
    }
    // Forgets the first readings, as the formulas' owner does after subscribing.
    void Settle()
    {
        m_list.Clear([this](int symbol, int field) {
            m_sinks[size_t(symbol)]->cells[size_t(field)].listed = false;
        });
    }
    long OwnerPass(Shown shown, double* sum)
    {
        return m_list.OwnerPass([this, shown, sum](int symbol, int field) {
            Sink& sink = *m_sinks[size_t(symbol)];
            Cell& cell = sink.cells[size_t(field)];
            if (shown == Shown::Value) {
                double value;
                {
                    CFeedReadLock lock(sink.set);
                    cell.listed = false;
                    value = cell.value;
                }
                ShowCell(value, sum, Formatter::Program);
                return;
            }
            char text[64];
            double value;
            {
                CFeedReadLock lock(sink.set);
                cell.listed = false;
                value = cell.value;
                sink.set->FillBuff(m_fieldIndex[size_t(field)], text, sizeof text);
            }
            ShowText(std::strlen(text), value, sum);
        });
    }

private:
    struct Cell {
        double value = 0.0;
        bool listed = false;
    };
    struct Sink final : CFeedSetSink {
        Sink(HandSinks* o, int s) : owner(o), symbol(s) {}
        long OnUpdate(CFeedSet*, long, long, long, long) override { return 0; }
        long OnSnapshotFields(CFeedSnapshotSet* from, int count, const BYTE* fields) override
        {
            CFeedReadLock lock(from);
            for (int f = 0; f < kFieldCount; ++f) {
                const BYTE index = owner->m_fieldIndex[size_t(f)];
                bool named = fields == nullptr;
                for (int i = 0; !named && i < (count & 0xFF); ++i)
                    named = fields[i] == index;
                if (named)
                    Read(from, f, index);
            }
            return 0;
        }
        void Read(CFeedSnapshotSet* from, int f, BYTE index)
        {
            Cell& cell = cells[size_t(f)];
            const double value = from->RetDouble(index);
            if (value == cell.value)
                return;
            cell.value = value;
            if (!cell.listed) {
                cell.listed = true;
                owner->m_list.Note(symbol * kFieldCount + f);
            }
        }
        HandSinks* owner;
        int symbol;
        CFeedSnapshotSet* set = nullptr;
        std::array<Cell, kFieldCount> cells{};
    };

    const std::array<BYTE, kFieldCount> m_fieldIndex;
    std::vector<std::unique_ptr<Sink>> m_sinks;
    ChangedCells m_list;
};

// The formulas of every symbol's four fields, subscribed through the manager.
struct Formulas {
    void Subscribe(CDataSetManager& manager, const std::vector<std::string>& symbols)
    {
        const auto t0 = std::chrono::steady_clock::now();
        const std::size_t m0 = benchmemory::AllocatedBytes();
        const std::size_t b0 = TFormulaBlocks::BytesInUse();
        for (const std::string& symbol : symbols) {
            for (const char* field : kFields) {
                list.push_back(std::make_unique<TParser>(symbol, "D", field, 0));
                list.back()->SetChangedList(&changed);
                list.back()->Parse(1, 0, 1, 0);
            }
        }
        while (manager.ProcessPendingRequests()) {
        }
        subscribeSeconds = Seconds(t0);
        // Heap taken per formula: on first use every page of it is a fault, which is most of
        // what a first subscription costs beyond a repeated one. The formulas' own objects
        // live in blocks beside the heap; they count too.
        const std::size_t blockBytes = TFormulaBlocks::BytesInUse() - b0;
        bytesPerFormula = double(benchmemory::AllocatedBytes() - m0) / double(list.size());
        // The program's own objects alone: the heap's share is mostly the library's sets.
        blockBytesPerFormula = double(blockBytes) / double(list.size());

        std::vector<TParser*> drained;
        changed.Take(drained);
        for (auto& p : list)
            p->ClearChanged();
    }
    void Drop()
    {
        const auto t0 = std::chrono::steady_clock::now();
        list.clear();
        dropSeconds = Seconds(t0);
    }
    static double Seconds(std::chrono::steady_clock::time_point t0)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    long OwnerPass(bool pollAll, Shown shown, double* sum)
    {
        long read = 0;
        if (pollAll) {
            for (const auto& p : list) {
                double v = 0.0;
                int valid = 0;
                if (p->TakeChanged(&v, &valid)) {
                    ShowCell(v, sum, Formatter::Program);
                    ++read;
                }
            }
            return read;
        }
        changed.Take(taken);
        for (TParser* p : taken) {
            double v = 0.0;
            int valid = 0;
            p->TakeChanged(&v, &valid);
            if (shown == Shown::Value)
                ShowCell(v, sum, Formatter::Program);
            else
                ShowText(p->GetValueText().size(), v, sum);
        }
        return long(taken.size());
    }

    TChangedFormulas changed;
    std::vector<std::unique_ptr<TParser>> list;
    std::vector<TParser*> taken;
    double subscribeSeconds = 0.0, dropSeconds = 0.0, bytesPerFormula = 0.0,
           blockBytesPerFormula = 0.0;
};

struct Rig {
    explicit Rig(int symbols) : binder(manager)
    {
        manager.SetFeed(&feed);
        SetFormulaMarketData(&binder);
        std::vector<std::string> names;
        for (int s = 0; s < symbols; ++s)
            names.push_back("S" + std::to_string(s));
        formulas.Subscribe(manager, names);
        // The field index each formula's token reads, per field name.
        for (int f = 0; f < kFieldCount; ++f)
            fieldIndex[size_t(f)] = BYTE(formulas.list[size_t(f)]->GetToken(0)->m_fieldNumber);
    }
    ~Rig()
    {
        formulas.Drop();
        SetFormulaMarketData(nullptr);
        manager.SetFeed(nullptr);
    }

    QuoteFeed feed;
    CDataSetManager manager;
    CFormulaMarketData binder;
    Formulas formulas;
    std::array<BYTE, kFieldCount> fieldIndex{};
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A fan-out under test: what an event does, and the owner's pass over what changed.
template <typename Apply, typename Owner>
struct Path {
    Apply apply;
    Owner owner;
};
template <typename Apply, typename Owner>
Path(Apply, Owner) -> Path<Apply, Owner>;

// Rounds of events through a path and the owner's passes; seconds per round to *seconds, the
// values the owner read to *read. Not inlined, so that a profile (callgrind's inclusive counts)
// shows each path's instructions and misses apart; one call a round costs nothing measurable.
template <typename P>
[[gnu::noinline]] double RunRound(P& path, const Event* first, long long* read, double* sum)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < kEventsPerRound; i += kEventsPerOwnerPass) {
        const long end = std::min(kEventsPerRound, i + kEventsPerOwnerPass);
        for (long e = i; e < end; ++e)
            path.apply(first[e]);
        *read += path.owner(sum);
    }
    return Formulas::Seconds(t0);
}

// Rounds of events through the program's path, each beside the floor and the sink floor over
// the same events; sets the counters.
template <typename Real, typename SinkFloor>
void TimeAgainstFloor(benchmark::State& state, int symbols, const std::vector<Event>& events,
                      Real real, SinkFloor sinkFloor)
{
    HandFanOut hand(symbols), handToChars(symbols);
    Path floor{[&](const Event& e) { hand.Apply(e); },
               [&](double* sum) { return hand.OwnerPass(sum, Formatter::Printf); }};
    Path toCharsFloor{[&](const Event& e) { handToChars.Apply(e); },
                      [&](double* sum) { return handToChars.OwnerPass(sum, Formatter::Program); }};
    std::vector<double> seconds, floorSeconds, sinkSeconds, toCharsSeconds;
    long long read = 0, floorRead = 0, sinkRead = 0, toCharsRead = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const Event* first = events.data() + size_t(round) * kEventsPerRound;
            double sum = 0.0;
            floorSeconds.push_back(RunRound(floor, first, &floorRead, &sum));
            sinkSeconds.push_back(RunRound(sinkFloor, first, &sinkRead, &sum));
            toCharsSeconds.push_back(RunRound(toCharsFloor, first, &toCharsRead, &sum));
            seconds.push_back(RunRound(real, first, &read, &sum));
            g_sink = sum;
        }
        state.SetIterationTime(Median(seconds));
    }
    const double rounds = double(seconds.size());
    state.counters["updates_per_s"] = double(kEventsPerRound) / Median(seconds);
    state.counters["floor_updates_per_s"] = double(kEventsPerRound) / Median(floorSeconds);
    state.counters["ratio_to_floor"] = Median(seconds) / Median(floorSeconds);
    state.counters["sink_floor_updates_per_s"] = double(kEventsPerRound) / Median(sinkSeconds);
    state.counters["ratio_to_sink_floor"] = Median(seconds) / Median(sinkSeconds);
    state.counters["to_chars_floor_updates_per_s"] = double(kEventsPerRound) / Median(toCharsSeconds);
    state.counters["ratio_to_to_chars_floor"] = Median(seconds) / Median(toCharsSeconds);
    state.counters["values_read_per_round"] = double(read) / rounds;
    state.counters["floor_values_read_per_round"] = double(floorRead) / rounds;
    state.counters["sink_floor_values_read_per_round"] = double(sinkRead) / rounds;
}

void RunFanOut(benchmark::State& state, bool pollAll, Shown shown)
{
    const int symbols = int(state.range(0));
    Rig rig(symbols);
    if (int(rig.feed.sets.size()) != symbols) {
        state.SkipWithError("not every symbol got its snapshot set");
        return;
    }
    // The sets in symbol order (created in subscription order, one per symbol).
    const std::vector<QuoteSet*> sets = rig.feed.sets;
    QuoteFeed floorFeed;
    const auto floorSubscribe = std::chrono::steady_clock::now();
    HandSinks sinks(symbols, rig.fieldIndex);
    for (int s = 0; s < symbols; ++s)
        sinks.Attach(s, floorFeed.CreateSnapshotSet(""));
    const double subscribeFloorSeconds = Formulas::Seconds(floorSubscribe);
    sinks.Settle();
    const std::vector<Event> events = MakeEvents(symbols, kEventsPerRound * kRounds);
    TimeAgainstFloor(
        state, symbols, events,
        Path{[&](const Event& e) { sets[size_t(e.symbol)]->Apply(rig.fieldIndex[size_t(e.field)], e.value); },
             [&](double* sum) { return rig.formulas.OwnerPass(pollAll, shown, sum); }},
        Path{[&](const Event& e) {
                 floorFeed.sets[size_t(e.symbol)]->Apply(rig.fieldIndex[size_t(e.field)], e.value);
             },
             [&](double* sum) { return sinks.OwnerPass(shown, sum); }});
    while (!floorFeed.sets.empty())
        floorFeed.DeleteSnapshotSet(floorFeed.sets.back());
    state.counters["formulas"] = double(rig.formulas.list.size());
    state.counters["subscribe_seconds"] = rig.formulas.subscribeSeconds;
    state.counters["subscribe_floor_seconds"] = subscribeFloorSeconds;
    state.counters["heap_bytes_per_formula"] = rig.formulas.bytesPerFormula;
    state.counters["block_bytes_per_formula"] = rig.formulas.blockBytesPerFormula;
    rig.formulas.Drop();
    state.counters["drop_seconds"] = rig.formulas.dropSeconds;
}

void BM_FanOut(benchmark::State& state) { RunFanOut(state, false, Shown::Value); }
void BM_FanOutShowingText(benchmark::State& state) { RunFanOut(state, false, Shown::FieldText); }
void BM_FanOutPollingAll(benchmark::State& state) { RunFanOut(state, true, Shown::Value); }

BENCHMARK(BM_FanOut)->ArgName("symbols")->Arg(500)->Arg(5000)->Arg(50000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FanOutShowingText)->ArgName("symbols")->Arg(5000)->Arg(50000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FanOutPollingAll)->ArgName("symbols")->Arg(500)->Arg(5000)->Arg(50000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same through the real feed adapter (CDravixFeed over the data library's simulated market,
// manual delivery): a Last or TradeSize event is a trade injected into the library, a Bid or
// Ask event a quote. The library's own work per event is part of the figure, and of the sink
// floor's, which runs over a second library of the same market and seed.
struct AdapterMarket {
    explicit AdapterMarket(int symbols)
    {
        options.mode = dravix::DeliveryMode::Manual;
        options.stockCount = symbols;
        options.homeFolder = "/nonexistent";   // the simulated market only
        client = std::make_unique<DravixClient>(options);
        client->SimLogon("bench");
        feed = std::make_unique<CDravixFeed>(client.get());
    }
    std::vector<std::string> StockNames(int symbols) const
    {
        std::vector<std::string> names;
        tq::sim::Universe universe(options.seed, options.stockCount, 0);
        for (const tq::sim::Instrument& i : universe.Instruments())
            if (i.kind == tq::sim::InstrumentKind::Stock && int(names.size()) < symbols)
                names.push_back(i.symbol);
        return names;
    }
    // The simulated market makes a symbol's day on its first use, which a real feed's server
    // has done long before a terminal subscribes (the threaded library does it in the
    // background): one quote per symbol makes them all, so a subscription timed after it is
    // the terminal's own work.
    void MakeEveryDay(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            client->InjectQuote(name.c_str(), 100.0, 100.5, 100, 100);
    }
    // Quotes keep ask above bid: each event moves one side of a pair the library accepts.
    void Inject(const std::vector<std::string>& names, const Event& e)
    {
        const char* symbol = names[size_t(e.symbol)].c_str();
        if (e.field == 0 || e.field == 3) {
            client->InjectTrade(symbol, e.value, std::uint32_t(100 + e.symbol % 900));
            return;
        }
        if (quote.empty())
            quote.assign(names.size(), {100.0, 100.5});
        std::array<double, 2>& q = quote[size_t(e.symbol)];
        q[size_t(e.field - 1)] = e.value;
        if (q[1] < q[0])
            q[e.field == 1 ? 1 : 0] = q[size_t(e.field - 1)];
        client->InjectQuote(symbol, q[0], q[1], 100, 100);
    }

    dravix::SimOptions options;
    std::unique_ptr<DravixClient> client;
    std::unique_ptr<CDravixFeed> feed;
    std::vector<std::array<double, 2>> quote;
};

// The program over the adapter: the data-set manager on the adapter's feed, bound for formulas.
struct AdapterProgram {
    explicit AdapterProgram(AdapterMarket& market) : binder(manager)
    {
        manager.SetFeed(market.feed.get());
        SetFormulaMarketData(&binder);
    }
    ~AdapterProgram() { Detach(); }
    // Unbinds the formulas and the feed (before the market's client shuts down).
    void Detach()
    {
        if (!attached)
            return;
        attached = false;
        SetFormulaMarketData(nullptr);
        manager.SetFeed(nullptr);
    }
    CDataSetManager manager;
    CFormulaMarketData binder;
    bool attached = true;
};

void BM_FanOutAdapter(benchmark::State& state)
{
    const int symbols = int(state.range(0));
    AdapterMarket market(symbols);
    AdapterProgram program(market);
    CDataSetManager& manager = program.manager;
    const std::vector<std::string> names = market.StockNames(symbols);
    Formulas formulas;
    market.MakeEveryDay(names);
    formulas.Subscribe(manager, names);
    market.client->Pump();

    AdapterMarket floorMarket(symbols);
    floorMarket.MakeEveryDay(names);
    std::array<BYTE, kFieldCount> fieldIndex{};
    for (int f = 0; f < kFieldCount; ++f)
        fieldIndex[size_t(f)] = BYTE(formulas.list[size_t(f)]->GetToken(0)->m_fieldNumber);
    const auto floorSubscribe = std::chrono::steady_clock::now();
    HandSinks sinks(int(names.size()), fieldIndex);
    std::vector<CFeedSnapshotSet*> floorSets;
    for (size_t s = 0; s < names.size(); ++s) {
        floorSets.push_back(floorMarket.feed->CreateSnapshotSet(names[s].c_str()));
        if (floorSets.back())
            sinks.Attach(int(s), floorSets.back());
    }
    const double subscribeFloorSeconds = Formulas::Seconds(floorSubscribe);
    floorMarket.client->Pump();
    sinks.Settle();

    if (manager.GetLiveSnapshotSetCount() != int(names.size())
        || std::count(floorSets.begin(), floorSets.end(), nullptr) != 0) {
        state.SkipWithError("not every symbol got its snapshot set");
    } else {
        std::vector<Event> events = MakeEvents(int(names.size()), kEventsPerRound * kRounds);
        for (Event& e : events)
            e.value = std::max(1.0, e.value);
        TimeAgainstFloor(
            state, int(names.size()), events,
            Path{[&](const Event& e) { market.Inject(names, e); },
                 [&](double* sum) { return formulas.OwnerPass(false, Shown::Value, sum); }},
            Path{[&](const Event& e) { floorMarket.Inject(names, e); },
                 [&](double* sum) { return sinks.OwnerPass(Shown::Value, sum); }});
    }
    for (CFeedSnapshotSet* set : floorSets)
        if (set)
            floorMarket.feed->DeleteSnapshotSet(set);
    state.counters["formulas"] = double(formulas.list.size());
    state.counters["subscribe_seconds"] = formulas.subscribeSeconds;
    state.counters["subscribe_floor_seconds"] = subscribeFloorSeconds;
    state.counters["heap_bytes_per_formula"] = formulas.bytesPerFormula;
    state.counters["block_bytes_per_formula"] = formulas.blockBytesPerFormula;
    formulas.Drop();
    program.Detach();
    market.client->Shutdown();
    floorMarket.client->Shutdown();
}
BENCHMARK(BM_FanOutAdapter)->ArgName("symbols")->Arg(5000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a first subscription in a process cost: seconds, page faults and heap bytes per symbol
// taken from the start of the subscription until every set was answered and its sink told.
struct FirstSubscription {
    double seconds = 0.0;
    double pageFaults = 0.0;
    // The faults and the processor time of the subscribing thread alone: memory another thread
    // backs ahead of need is not waited for.
    double threadPageFaults = 0.0;
    double threadCpuSeconds = 0.0;
    double heapBytesPerSymbol = 0.0;
    bool complete = false;
};

long MinorFaults(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_minflt;
}

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The write end of the pipe a forked child reports through.
int g_reportFd = -1;

// Sends the child's figures to the parent and ends the child without tearing its objects down
// (dropping a market's sets is not what is timed here, and takes long).
[[noreturn]] void ReportAndExit(const FirstSubscription& measured)
{
    const ssize_t written = write(g_reportFd, &measured, sizeof measured);
    _exit(written == ssize_t(sizeof measured) ? 0 : 1);
}

// Runs `subscribe` in a forked process of its own, which ends in ReportAndExit, and hands back
// what it measured. The parent has made no library object, so the child's first use is a first
// use.
template <typename Subscribe>
FirstSubscription InFreshProcess(Subscribe subscribe)
{
    int fds[2];
    FirstSubscription result;
    if (pipe(fds) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        g_reportFd = fds[1];
        subscribe();
        _exit(1);
    }
    close(fds[1]);
    if (child > 0) {
        if (read(fds[0], &result, sizeof result) != ssize_t(sizeof result))
            result = FirstSubscription{};
        int status = 0;
        waitpid(child, &status, 0);
    }
    close(fds[0]);
    return result;
}

// Measures `work` (which subscribes `symbols` symbols and says whether every one was answered).
template <typename Work>
FirstSubscription MeasureSubscription(int symbols, Work work)
{
    FirstSubscription r;
    const long faults = MinorFaults();
    const long threadFaults = MinorFaults(RUSAGE_THREAD);
    const double threadCpu = CpuSeconds(RUSAGE_THREAD);
    const auto heapBytes = [] { return double(benchmemory::AllocatedBytes()); };
    const double heap = heapBytes();
    const auto t0 = std::chrono::steady_clock::now();
    r.complete = work();
    r.seconds = Formulas::Seconds(t0);
    r.pageFaults = double(MinorFaults() - faults);
    r.threadPageFaults = double(MinorFaults(RUSAGE_THREAD) - threadFaults);
    r.threadCpuSeconds = CpuSeconds(RUSAGE_THREAD) - threadCpu;
    r.heapBytesPerSymbol = (heapBytes() - heap) / double(symbols);
    return r;
}

void BM_SubscribeAdapter(benchmark::State& state)
{
    const int symbols = int(state.range(0));
    FirstSubscription program, floor;
    for (auto _ : state) {
        program = InFreshProcess([symbols] {
            AdapterMarket market(symbols);
            AdapterProgram adapterProgram(market);
            const std::vector<std::string> names = market.StockNames(symbols);
            market.MakeEveryDay(names);
            Formulas formulas;
            ReportAndExit(MeasureSubscription(int(names.size()), [&] {
                formulas.Subscribe(adapterProgram.manager, names);
                market.client->Pump();
                return adapterProgram.manager.GetLiveSnapshotSetCount() == int(names.size());
            }));
        });
        floor = InFreshProcess([symbols] {
            AdapterMarket market(symbols);
            const std::vector<std::string> names = market.StockNames(symbols);
            market.MakeEveryDay(names);
            std::array<BYTE, kFieldCount> fieldIndex{};
            for (int f = 0; f < kFieldCount; ++f)
                fieldIndex[size_t(f)] = BYTE(dravix::SnapshotFieldIndex(kFields[f]));
            std::unique_ptr<HandSinks> sinks;
            std::vector<CFeedSnapshotSet*> sets;
            ReportAndExit(MeasureSubscription(int(names.size()), [&] {
                sinks = std::make_unique<HandSinks>(int(names.size()), fieldIndex);
                for (size_t s = 0; s < names.size(); ++s) {
                    sets.push_back(market.feed->CreateSnapshotSet(names[s].c_str()));
                    if (!sets.back())
                        return false;
                    sinks->Attach(int(s), sets.back());
                }
                market.client->Pump();
                return std::all_of(sets.begin(), sets.end(), [](CFeedSnapshotSet* set) {
                    return set->GetSymbolStatus() == dravix::SYMBOL_OK;
                });
            }));
        });
        state.SetIterationTime(program.seconds);
    }
    if (!program.complete || !floor.complete) {
        state.SkipWithError("a subscription did not finish: not every symbol got its set");
        return;
    }
    state.counters["formulas"] = double(symbols) * kFieldCount;
    state.counters["subscribe_seconds"] = program.seconds;
    state.counters["subscribe_floor_seconds"] = floor.seconds;
    state.counters["ratio_to_floor"] = program.seconds / floor.seconds;
    state.counters["page_faults"] = program.pageFaults;
    state.counters["floor_page_faults"] = floor.pageFaults;
    state.counters["thread_page_faults"] = program.threadPageFaults;
    state.counters["floor_thread_page_faults"] = floor.threadPageFaults;
    state.counters["thread_cpu_seconds"] = program.threadCpuSeconds;
    state.counters["floor_thread_cpu_seconds"] = floor.threadCpuSeconds;
    state.counters["heap_bytes_per_symbol"] = program.heapBytesPerSymbol;
    state.counters["floor_heap_bytes_per_symbol"] = floor.heapBytesPerSymbol;
    state.counters["snapshot_set_object_bytes"] = double(sizeof(SnapshotSet));
}
BENCHMARK(BM_SubscribeAdapter)->ArgName("symbols")->Arg(50000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
