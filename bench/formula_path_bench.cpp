// Study formulas over 1,000,000 bars through the program's own bar path: the data-set manager,
// the formula binder (CFormulaMarketData) and the bar-series bindings, reading a record set that
// stores and locks its bars as the data library's sets do (rows of fields, one read lock per
// read, missing values as NaN). Each formula runs three ways in the same run:
//   - EvaluateRange over all bars (what studies use), the figure "ratio_to_hand_loop";
//   - Evaluate one bar at a time ("ratio_bar_by_bar");
//   - the floor: a hand-written loop computing the same values from plain arrays of each field
//     ("ratio_to_hand_loop"), and from the record set's own rows ("ratio_to_hand_loop_on_rows",
//     the same memory the formula reads).
// Formulas: a 10-bar average, an RSI-like ratio of gains to losses over four bars, and a nested
// comparison. Each figure is the median of five timed runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "formula/parser.h"
#include "synthetic_bars.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/formula_market_data.h"

namespace {

using benchbars::kBars;
constexpr int kRuns = 5;
volatile double g_sink = 0.0;

using benchbars::Bars;
using benchbars::Series;

// The bars as the library keeps them: one row of fields per record.
class BarRecordSet final : public CFeedTRecordSet {
public:
    static constexpr const char* kFields[] = {"Open", "High", "Low", "Close", "Volume"};
    static constexpr size_t kFieldCount = 5;

    BarRecordSet() : m_rows(AllRows()) {}
    // The rows of every set (all hold the same bars).
    static const std::vector<double>& AllRows()
    {
        static const std::vector<double> rows = [] {
            const Series& s = Bars();
            std::vector<double> rows(size_t(kBars) * kFieldCount);
            for (long r = 0; r < kBars; ++r) {
                double* row = &rows[size_t(r) * kFieldCount];
                row[0] = s.open[size_t(r)];
                row[1] = s.high[size_t(r)];
                row[2] = s.low[size_t(r)];
                row[3] = s.close[size_t(r)];
                row[4] = s.volume[size_t(r)];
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
            if (std::strcmp(name, kFields[i]) == 0)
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
    bool GetETime(long r, int, DWORD* out) override { *out = DWORD(1000 + r); return true; }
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
    void GetRecDoubles(long first, long count, short f, double* out, BYTE* ok) override
    {
        std::lock_guard lock(m_lock);
        for (long k = 0; k < count; ++k) {
            const long r = first + k;
            ok[k] = 0;
            if (f < 0 || size_t(f) >= kFieldCount || r < 0 || r >= kBars)
                continue;
            const double v = m_rows[size_t(r) * kFieldCount + size_t(f)];
            if (std::isnan(v))
                continue;
            out[k] = v;
            ok[k] = 1;
        }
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

template <typename F>
double MedianSeconds(F run)
{
    std::vector<double> t;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        t.push_back(Seconds(t0));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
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
    const double* rows;   // five fields a record
    double open(long i) const { return rows[size_t(i) * 5]; }
    double high(long i) const { return rows[size_t(i) * 5 + 1]; }
    double low(long i) const { return rows[size_t(i) * 5 + 2]; }
    double close(long i) const { return rows[size_t(i) * 5 + 3]; }
    double volume(long i) const { return rows[size_t(i) * 5 + 4]; }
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
    const bool z = b.close(i) > b.close(i - 1) * double(1.01f);   // single-precision literal
    return (x && (y || z)) ? 1.0 : 0.0;
}

struct Case {
    const char* formula;
    double (*hand)(const Columns&, long);
    double (*handOnRows)(const Rows&, long);
    long lookBack;   // records before a bar that the formula reads
};

const Case kCases[] = {
    {"(Close(D) + Close(D,-1) + Close(D,-2) + Close(D,-3) + Close(D,-4) + Close(D,-5) + "
     "Close(D,-6) + Close(D,-7) + Close(D,-8) + Close(D,-9)) / 10",
     &TenBarAverage<Columns>, &TenBarAverage<Rows>, 9},
    {"100 - 100 / (1 + (((Close(D) - Close(D,-1)) max 0) + ((Close(D,-1) - Close(D,-2)) max 0) + "
     "((Close(D,-2) - Close(D,-3)) max 0) + ((Close(D,-3) - Close(D,-4)) max 0)) / "
     "(((Close(D,-1) - Close(D)) max 0) + ((Close(D,-2) - Close(D,-1)) max 0) + "
     "((Close(D,-3) - Close(D,-2)) max 0) + ((Close(D,-4) - Close(D,-3)) max 0)))",
     &RsiLike<Columns>, &RsiLike<Rows>, 4},
    {"(Close(D) - Open(D)) / (High(D) - Low(D)) * 100 > 50 and Volume(D) > 2000 "
     "or Close(D) > Close(D,-1) * 1.01",
     &NestedComparison<Columns>, &NestedComparison<Rows>, 1},
};

void FormulaThroughBarPath(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    const Series& s = Bars();
    Rig rig;
    TParser parser("IBM", "D", c.formula, 0);
    parser.Parse(1, 1, 1, 0);
    while (rig.manager.ProcessPendingRequests()) {
    }
    double probe = 0.0;
    if (parser.GetErrorCount() != 0 || parser.Evaluate(0, &probe) != 1) {
        state.SkipWithError(parser.GetErrorCount() ? parser.GetErrorString(0).c_str()
                                                   : "no data through the bar path");
        return;
    }
    // Bars -(kBars - 1 - lookBack) .. 0: every bar whose look-back records exist.
    const long bars = kBars - c.lookBack;
    const int from = -int(bars - 1);
    std::vector<double> values(static_cast<size_t>(bars)), hand(static_cast<size_t>(bars));
    std::vector<std::uint8_t> ok(static_cast<size_t>(bars));

    const Columns columns{s};
    const double handSeconds = MedianSeconds([&] {
        for (long k = 0; k < bars; ++k)
            hand[size_t(k)] = c.hand(columns, c.lookBack + k);
        g_sink = hand[size_t(bars / 2)];
    });
    const Rows rows{BarRecordSet::AllRows().data()};
    std::vector<double> handOnRows(hand.size());
    const double rowsSeconds = MedianSeconds([&] {
        for (long k = 0; k < bars; ++k)
            handOnRows[size_t(k)] = c.handOnRows(rows, c.lookBack + k);
        g_sink = handOnRows[size_t(bars / 2)];
    });
    double rangeSeconds = 0.0;
    for (auto _ : state) {
        rangeSeconds = MedianSeconds([&] { parser.EvaluateRange(from, 0, values.data(), ok.data()); });
        state.SetIterationTime(rangeSeconds);
    }
    long mismatches = 0;
    for (long k = 0; k < bars; ++k)
        mismatches += (!ok[size_t(k)] || values[size_t(k)] != hand[size_t(k)] ||
                       handOnRows[size_t(k)] != hand[size_t(k)]);
    const double barSeconds = MedianSeconds([&] {
        double v = 0.0, sum = 0.0;
        for (int bar = from; bar <= 0; ++bar) {
            parser.Evaluate(bar, &v);
            sum += v;
        }
        g_sink = sum;
    });
    if (mismatches != 0) {
        const std::string msg = std::to_string(mismatches) + " bars differ from the hand loop";
        state.SkipWithError(msg.c_str());
    }
    state.counters["bars_per_second"] = double(bars) / rangeSeconds;
    state.counters["ratio_to_hand_loop"] = rangeSeconds / handSeconds;
    state.counters["ratio_bar_by_bar"] = barSeconds / handSeconds;
    state.counters["ratio_to_hand_loop_on_rows"] = rangeSeconds / rowsSeconds;
}
BENCHMARK(FormulaThroughBarPath)
    ->ArgName("formula")   // 0 ten-bar average, 1 RSI-like, 2 nested comparison
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
