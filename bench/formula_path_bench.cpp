// Study formulas through the program's own bar path: the data-set manager, the formula binder
// (CFormulaMarketData) and the bar-series bindings, reading a record set that stores and locks
// its bars as the data library's sets do (its row of twelve bar fields per record, in its order,
// and the records' end times beside them; one read lock per read, missing values as NaN, block
// reads through the library's own block read). Each formula runs over the newest 1,000, 10,000
// and 1,000,000 bars, three ways in the same run, timed in turns, each the median of seven
// samples, each giving what a chart draws: the values and the bars' times.
//   - EvaluateRange over the bars (what studies use): "ratio_to_best_loop" is its time over the
//     floor's;
//   - Evaluate one bar at a time, the series changing before every walk (each walk reads its
//     bars afresh): "ratio_bar_by_bar";
//   - the floor: the best loop a user would write for the same result over plain arrays of each
//     field and of the times: a running sum for the average, a branchless loop for the
//     comparison, the direct loop for the RSI-like ratio. "ratio_to_rows_loop" sets the range
//     beside the direct loop over the record set's own rows (the memory the formula reads).
// Formulas: a 10-bar average, an RSI-like ratio of gains to losses over four bars, and a nested
// comparison, bound as studies bind them (every token its own record set, the sets of one series
// sharing one copy of its bars, as the library's sets share them: "sets:1") and with the tokens of
// a series sharing one set ("sets:0"). The values and times must equal those of the direct loop bar for bar.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <strings.h>

#include "formula/parser.h"
#include "formula/vector_clones.h"
#include "synthetic_bars.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/formula_market_data.h"
#include "platform/dravix/field_block.h"

namespace {

using benchbars::kBars;
constexpr int kRuns = 7;
volatile double g_sink = 0.0;

using benchbars::Bars;
using benchbars::Series;

// The bars as the library keeps them: one row of all its bar fields per record, in its order
// (a chart's read walks these rows, not just the five fields a formula names).
class BarRecordSet final : public CFeedTRecordSet {
public:
    static constexpr const char* kFields[] = {"Open",   "High",    "Low",     "Close",
                                              "Volume", "OpenInt", "AvgHL",   "AvgHLC",
                                              "AvgOHLC", "FilterHigh", "FilterLow", "CorpActs"};
    static constexpr size_t kFieldCount = std::size(kFields);

    // The sets of one series share its rows and times, as the library's sets do; each set
    // keeps its own lock.
    BarRecordSet() : m_rows(AllRows()), m_times(AllTimes()) {}
    // The rows of every set (all hold the same bars).
    static const std::vector<double>& AllRows()
    {
        static const std::vector<double> rows = [] {
            const Series& s = Bars();
            std::vector<double> rows(size_t(kBars) * kFieldCount);
            for (long r = 0; r < kBars; ++r) {
                const size_t i = size_t(r);
                const double o = s.open[i], h = s.high[i], l = s.low[i], c = s.close[i];
                const double row[kFieldCount] = {o, h, l, c, s.volume[i], 0.0, (h + l) / 2.0,
                                                 (h + l + c) / 3.0, (o + h + l + c) / 4.0, h, l,
                                                 0.0};
                std::copy(std::begin(row), std::end(row), &rows[i * kFieldCount]);
            }
            return rows;
        }();
        return rows;
    }
    void EnterRead() override { m_lock.lock(); }
    void LeaveRead() override { m_lock.unlock(); }
    void SetSink(CFeedSetSink* s) override { m_sink = s; }
    CFeedSetSink* GetSink() override { return m_sink; }
    int Init(int, DWORD) override { return 2; }
    short GetFieldIx(const char* name) override
    {
        for (short i = 0; i < short(kFieldCount); ++i)
            if (strcasecmp(name, kFields[i]) == 0)
                return i;
        return kNoField;
    }
    void Scroll(long, bool) override {}
    int SetNRecs(long, bool) override { return 2; }
    int GetNRecs() override { return int(kBars); }
    int GetRecRange(long* f, long* l) override
    {
        std::lock_guard lock(m_lock);
        *f = 0;
        *l = kBars - 1;
        return int(kBars);
    }
    DWORD GetIntervalDWord() override { return 43200; }
    bool GetIntervalString(char*, int, bool) override { return false; }
    long GetIndex(FeedTime, bool*) override { return 0; }
    // End times as the library keeps them: one per record beside the rows, read under the lock.
    static const std::vector<DWORD>& AllTimes()
    {
        static const std::vector<DWORD> times = [] {
            std::vector<DWORD> t(static_cast<size_t>(kBars));
            for (long r = 0; r < kBars; ++r)
                t[size_t(r)] = DWORD(1000 + r);
            return t;
        }();
        return times;
    }
    bool GetETime(long r, int, DWORD* out) override
    {
        std::lock_guard lock(m_lock);
        if (r < 0 || r >= kBars)
            return false;
        *out = m_times[size_t(r)];
        return true;
    }
    void GetETimes(long first, long count, DWORD* out) override
    {
        std::lock_guard lock(m_lock);
        const long lo = std::clamp(-first, 0L, count), hi = std::clamp(kBars - first, lo, count);
        std::fill(out, out + lo, DWORD(0));
        std::copy(m_times.begin() + (first + lo), m_times.begin() + (first + hi), out + lo);
        std::fill(out + hi, out + count, DWORD(0));
    }
    double GetMaxDoubleInField(short) override { return 0; }
    double GetMinDoubleInField(short) override { return 0; }
    BYTE GetPriceType(short) override { return 12; }
    bool GetRecDWord(long, short, DWORD*) override { return false; }
    bool GetRecDouble(long r, short f, double* out) override
    {
        std::lock_guard lock(m_lock);
        if (f < 0 || size_t(f) >= kFieldCount || r < 0 || r >= kBars)
            return false;
        const double v = m_rows[size_t(r) * kFieldCount + size_t(f)];
        if (std::isnan(v))
            return false;
        *out = v;
        return true;
    }
    // As the data library reads: through its own block read of the rows held.
    void GetRecDoubles(long first, long count, short f, double* out, BYTE* ok) override
    {
        GetRecDoublesOfFields(first, count, &f, 1, &out, &ok);
    }
    void GetRecDoublesOfFields(long first, long count, const short* fields, int fieldCount,
                               double* const* out, BYTE* const* ok) override
    {
        std::lock_guard lock(m_lock);
        dravix::detail::ReadFieldsBlock({m_rows.data(), kFieldCount, 0, kBars}, first, count,
                                        fields, fieldCount, out, ok);
    }
    bool GetRecString(long r, short f, char* b, int n) override
    {
        double v;
        if (!GetRecDouble(r, f, &v))
            return false;
        std::snprintf(b, size_t(n), "%.2f", v);
        return true;
    }
    bool IsRequestPending() override { return false; }
    bool GetTitle(char* b, int n) override { std::snprintf(b, size_t(n), "IBM"); return true; }
    bool GetExpr(char* b, int n, bool, DWORD*) override { std::snprintf(b, size_t(n), "IBM,D"); return true; }

private:
    std::recursive_mutex m_lock;
    CFeedSetSink* m_sink = nullptr;
    const std::vector<double>& m_rows;
    const std::vector<DWORD>& m_times;
};

class BarFeed final : public CBaseDataFeed {
public:
    CFeedTRecordSet* CreateTRecordSet(const char*) override { return new BarRecordSet; }
    void DeleteTRecordSet(CFeedTRecordSet* s) override { delete s; }
};

struct Rig {
    Rig() : binder(manager)
    {
        manager.SetFeed(&feed);
        SetFormulaMarketData(&binder);
    }
    ~Rig()
    {
        SetFormulaMarketData(nullptr);
        manager.SetFeed(nullptr);
    }
    BarFeed feed;
    CDataSetManager manager;
    CFormulaMarketData binder;
};

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The median time of each run, the runs timed in turns (one sample of each per round), so that
// a change in the machine's load falls on all of them alike.
template <size_t N>
std::array<double, N> MedianSecondsInTurns(const std::array<std::function<void()>, N>& runs)
{
    std::array<std::vector<double>, N> t;
    for (int round = 0; round < kRuns; ++round) {
        for (size_t k = 0; k < N; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            runs[k]();
            t[k].push_back(Seconds(t0));
        }
    }
    std::array<double, N> medians{};
    for (size_t k = 0; k < N; ++k) {
        std::sort(t[k].begin(), t[k].end());
        medians[k] = t[k][t[k].size() / 2];
    }
    return medians;
}

// Where a hand loop reads the bars: plain arrays per field, or the record set's own rows.
struct Columns {
    const Series& s;
    double open(long i) const { return s.open[size_t(i)]; }
    double high(long i) const { return s.high[size_t(i)]; }
    double low(long i) const { return s.low[size_t(i)]; }
    double close(long i) const { return s.close[size_t(i)]; }
    double volume(long i) const { return s.volume[size_t(i)]; }
};
struct Rows {
    const double* rows;   // the record set's rows
    static constexpr size_t kStride = BarRecordSet::kFieldCount;
    double open(long i) const { return rows[size_t(i) * kStride]; }
    double high(long i) const { return rows[size_t(i) * kStride + 1]; }
    double low(long i) const { return rows[size_t(i) * kStride + 2]; }
    double close(long i) const { return rows[size_t(i) * kStride + 3]; }
    double volume(long i) const { return rows[size_t(i) * kStride + 4]; }
};

// Hand loops: value of bar record i (i >= the records the formula looks back).
template <typename B>
double TenBarAverage(const B& b, long i)
{
    return (b.close(i) + b.close(i - 1) + b.close(i - 2) + b.close(i - 3) + b.close(i - 4) +
            b.close(i - 5) + b.close(i - 6) + b.close(i - 7) + b.close(i - 8) + b.close(i - 9)) / 10;
}

template <typename B>
double RsiLike(const B& b, long i)
{
    const auto up = [](double d) { return d > 0.0 ? d : 0.0; };
    const double g = up(b.close(i) - b.close(i - 1)) + up(b.close(i - 1) - b.close(i - 2)) +
                     up(b.close(i - 2) - b.close(i - 3)) + up(b.close(i - 3) - b.close(i - 4));
    const double l = up(b.close(i - 1) - b.close(i)) + up(b.close(i - 2) - b.close(i - 1)) +
                     up(b.close(i - 3) - b.close(i - 2)) + up(b.close(i - 4) - b.close(i - 3));
    return l == 0.0 ? 0.0 : 100 - 100 / (1 + g / l);
}

template <typename B>
double NestedComparison(const B& b, long i)
{
    const double range = b.high(i) - b.low(i);
    if (range == 0.0)
        return 0.0;   // the division fails: the formula gives 0
    const bool x = (b.close(i) - b.open(i)) / range * 100 > 50;
    const bool y = b.volume(i) > 2000;
    const bool z = b.close(i) > b.close(i - 1) * 1.01;   // the double nearest the literal
    return (x && (y || z)) ? 1.0 : 0.0;
}

// The best loops a user would write, over records first..first+n-1 into out. Built with the
// instruction sets the engine's column runs are built with.
TQ_VECTOR_CLONES
void RunningAverage(const Series& s, long first, long n, double* out)
{
    const double* c = s.close.data();
    double sum = 0.0;
    for (long r = first - 9; r < first; ++r)
        sum += c[r];
    for (long k = 0; k < n; ++k) {
        const long r = first + k;
        sum += c[r];
        out[k] = sum / 10;
        sum -= c[r - 9];
    }
}

TQ_VECTOR_CLONES
void RsiLoop(const Series& s, long first, long n, double* out)
{
    const Columns b{s};
    for (long k = 0; k < n; ++k)
        out[k] = RsiLike(b, first + k);
}

TQ_VECTOR_CLONES
void BranchlessComparison(const Series& s, long first, long n, double* out)
{
    const double *o = s.open.data(), *h = s.high.data(), *l = s.low.data(), *c = s.close.data(),
                 *v = s.volume.data();
    const double factor = 1.01;
    for (long k = 0; k < n; ++k) {
        const long r = first + k;
        const double range = h[r] - l[r];
        const bool x = (c[r] - o[r]) / range * 100 > 50;
        const bool y = v[r] > 2000;
        const bool z = c[r] > c[r - 1] * factor;
        out[k] = double((range != 0.0) & x & (y | z));
    }
}

// The direct loops over the record set's rows.
TQ_VECTOR_CLONES
void AverageOnRows(const Rows& rows, long first, long n, double* out)
{
    for (long k = 0; k < n; ++k)
        out[k] = TenBarAverage(rows, first + k);
}

TQ_VECTOR_CLONES
void RsiOnRows(const Rows& rows, long first, long n, double* out)
{
    for (long k = 0; k < n; ++k)
        out[k] = RsiLike(rows, first + k);
}

TQ_VECTOR_CLONES
void ComparisonOnRows(const Rows& rows, long first, long n, double* out)
{
    for (long k = 0; k < n; ++k)
        out[k] = NestedComparison(rows, first + k);
}

struct Case {
    const char* formula;
    double (*exact)(const Columns&, long);       // bar for bar what the formula gives
    void (*onRows)(const Rows&, long, long, double*);
    void (*best)(const Series&, long, long, double*);
    long lookBack;   // records before a bar that the formula reads
};

const Case kCases[] = {
    {"(Close(D) + Close(D,-1) + Close(D,-2) + Close(D,-3) + Close(D,-4) + Close(D,-5) + "
     "Close(D,-6) + Close(D,-7) + Close(D,-8) + Close(D,-9)) / 10",
     &TenBarAverage<Columns>, &AverageOnRows, &RunningAverage, 9},
    {"100 - 100 / (1 + (((Close(D) - Close(D,-1)) max 0) + ((Close(D,-1) - Close(D,-2)) max 0) + "
     "((Close(D,-2) - Close(D,-3)) max 0) + ((Close(D,-3) - Close(D,-4)) max 0)) / "
     "(((Close(D,-1) - Close(D)) max 0) + ((Close(D,-2) - Close(D,-1)) max 0) + "
     "((Close(D,-3) - Close(D,-2)) max 0) + ((Close(D,-4) - Close(D,-3)) max 0)))",
     &RsiLike<Columns>, &RsiOnRows, &RsiLoop, 4},
    {"(Close(D) - Open(D)) / (High(D) - Low(D)) * 100 > 50 and Volume(D) > 2000 "
     "or Close(D) > Close(D,-1) * 1.01",
     &NestedComparison<Columns>, &ComparisonOnRows, &BranchlessComparison, 1},
};

void FormulaThroughBarPath(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    const long bars = std::min(long(state.range(1)), kBars - c.lookBack);   // look-backs exist
    const Series& s = Bars();
    Rig rig;
    TParser parser("IBM", "D", c.formula, 0);
    // sets 1: as formula and colour studies bind, each token its own record set (the attach
    // option); sets 0: tokens of one series share a set, as other formulas' tokens do.
    parser.Parse(1, 1, 1, int(state.range(2)));
    while (rig.manager.ProcessPendingRequests()) {
    }
    double probe = 0.0;
    if (parser.GetErrorCount() != 0 || parser.Evaluate(0, &probe) != 1) {
        state.SkipWithError(parser.GetErrorCount() ? parser.GetErrorString(0).c_str()
                                                   : "no data through the bar path");
        return;
    }
    // The newest `bars` bars: records kBars - bars .. kBars - 1, bar indices -(bars - 1) .. 0.
    const long first = kBars - bars;
    const int from = -int(bars - 1);
    // Each sample covers about a million bars, so that small ranges time many calls.
    const long repeats = std::max(1L, 1000000 / bars);
    std::vector<double> values(size_t(bars), 0.0), floor(size_t(bars), 0.0);
    std::vector<std::uint8_t> ok(size_t(bars), 0);
    // Each way gives a chart what it draws: the values and the bars' times.
    const std::vector<DWORD>& allTimes = BarRecordSet::AllTimes();
    std::vector<std::uint32_t> times(size_t(bars), 0), floorTimes(size_t(bars), 0),
        rowsTimes(size_t(bars), 0);
    const Rows rows{BarRecordSet::AllRows().data()};
    std::vector<double> onRows(static_cast<size_t>(bars));
    const std::function<void()> floorRun = [&] {
        for (long r = 0; r < repeats; ++r) {
            c.best(s, first, bars, floor.data());
            std::copy_n(allTimes.begin() + first, bars, floorTimes.begin());
        }
        g_sink = floor[size_t(bars / 2)] + floorTimes[size_t(bars / 2)];
    };
    const std::function<void()> rowsRun = [&] {
        for (long r = 0; r < repeats; ++r) {
            c.onRows(rows, first, bars, onRows.data());
            std::copy_n(allTimes.begin() + first, bars, rowsTimes.begin());
        }
        g_sink = onRows[size_t(bars / 2)] + rowsTimes[size_t(bars / 2)];
    };
    const std::function<void()> rangeRun = [&] {
        for (long r = 0; r < repeats; ++r)
            parser.EvaluateRange(from, 0, values.data(), ok.data(), times.data());
    };
    const std::function<void()> barRun = [&] {
        double v = 0.0, sum = 0.0;
        std::uint32_t t = 0;
        for (long r = 0; r < repeats; ++r) {
            parser.NoteDataChanged();   // as a new tick does: every walk reads afresh
            for (int bar = from; bar <= 0; ++bar) {
                parser.Evaluate(bar, &v, &t);
                sum += v + t;
            }
        }
        g_sink = sum;
    };
    double floorSeconds = 0.0, rowsSeconds = 0.0, rangeSeconds = 0.0, barSeconds = 0.0;
    for (auto _ : state) {
        const auto medians = MedianSecondsInTurns<4>({floorRun, rowsRun, rangeRun, barRun});
        floorSeconds = medians[0];
        rowsSeconds = medians[1];
        rangeSeconds = medians[2];
        barSeconds = medians[3];
        state.SetIterationTime(rangeSeconds);
    }
    const Columns columns{s};
    long mismatches = 0;
    for (long k = 0; k < bars; ++k) {
        double single = 0.0;
        const double exact = c.exact(columns, first + k);
        mismatches += !ok[size_t(k)] || values[size_t(k)] != exact ||
                      times[size_t(k)] != allTimes[size_t(first + k)] ||
                      onRows[size_t(k)] != exact || parser.Evaluate(from + int(k), &single) != 1 ||
                      single != exact;
    }
    if (mismatches != 0) {
        const std::string msg = std::to_string(mismatches) + " bars differ from the hand loop";
        state.SkipWithError(msg.c_str());
    }
    state.counters["bars_per_second"] = double(bars * repeats) / rangeSeconds;
    state.counters["ratio_to_best_loop"] = rangeSeconds / floorSeconds;
    state.counters["ratio_bar_by_bar"] = barSeconds / floorSeconds;
    state.counters["ratio_to_rows_loop"] = rangeSeconds / rowsSeconds;
}
BENCHMARK(FormulaThroughBarPath)
    ->ArgNames({"formula", "bars", "sets"})   // formula: 0 ten-bar average, 1 RSI-like, 2 comparison
    ->ArgsProduct({{0, 1, 2}, {1000, 10000, 1000000}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
