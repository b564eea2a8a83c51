// Loading a year of one-minute bars (252 days of 390 bars) into a price study: the record set is
// asked for, filled, its fields bound and the data range computed, as when a chart opens. The
// floor, measured in the same run, is a hand-written copy of the same bars followed by a loop
// over their highs and lows; "x_floor" is the study's time as a multiple of it.
// A second case loads the five days of one-minute bars the simulated market holds through the
// real feed adapter and library stand-in.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "studies/price_study.h"

namespace {

constexpr int kYearOfMinutes = 252 * 390;
constexpr int kFields = 5;   // Open, High, Low, Close, Volume

// The bars as a feed's cache holds them: one record of five doubles per minute.
const std::vector<double>& YearOfMinutes()
{
    static const std::vector<double> bars = [] {
        std::vector<double> v(size_t(kYearOfMinutes) * kFields);
        double price = 50.0;
        unsigned seed = 12345;
        for (int i = 0; i < kYearOfMinutes; ++i) {
            seed = seed * 1103515245u + 12345u;
            const double step = (double((seed >> 8) & 0xFFFF) / 65535.0 - 0.5) * 0.002;
            double* r = &v[size_t(i) * kFields];
            r[0] = price;
            price = std::max(1.0, price * (1.0 + step));
            r[3] = price;
            r[1] = std::max(r[0], r[3]) * 1.0005;
            r[2] = std::min(r[0], r[3]) * 0.9995;
            r[4] = 100.0 + (seed & 0x3FF);
        }
        return v;
    }();
    return bars;
}

// A record set that copies the newest `count` records out of the cache when it is started.
class CachedMinutes final : public CFeedTRecordSet {
public:
    void EnterRead() override { m_lock.lock(); }
    void LeaveRead() override { m_lock.unlock(); }
    void SetSink(CFeedSetSink* s) override { m_sink = s; }
    CFeedSetSink* GetSink() override { return m_sink; }
    int Init(int count, DWORD) override
    {
        const std::vector<double>& cache = YearOfMinutes();
        const int n = std::min(count, kYearOfMinutes);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_values.assign(cache.end() - ptrdiff_t(n) * kFields, cache.end());
        return 2;
    }
    short GetFieldIx(const char* name) override
    {
        static const char* const names[kFields] = {"Open", "High", "Low", "Close", "Volume"};
        for (short i = 0; i < kFields; ++i)
            if (std::string(name) == names[i]) return i;
        return -1;
    }
    void Scroll(long, bool) override {}
    int SetNRecs(long count, bool) override { return Init(int(count), 0); }
    int GetNRecs() override { return int(m_values.size() / kFields); }
    int GetRecRange(long* first, long* last) override
    {
        const long n = long(m_values.size() / kFields);
        *first = 0;
        *last = n - 1;
        return int(n);
    }
    DWORD GetIntervalDWord() override { return 30; }
    bool GetIntervalString(char* b, int n, bool) override { snprintf(b, size_t(n), "1 Min"); return true; }
    long GetIndex(FeedTime, bool*) override { return 0; }
    bool GetETime(long r, int, DWORD* out) override { *out = DWORD(r) * 30; return true; }
    double GetMaxDoubleInField(short f) override { return Fold(f, true); }
    double GetMinDoubleInField(short f) override { return Fold(f, false); }
    BYTE GetPriceType(short) override { return 12; }
    bool GetRecDWord(long, short, DWORD*) override { return false; }
    bool GetRecDouble(long r, short f, double* out) override
    {
        if (f < 0 || f >= kFields || r < 0 || size_t(r) * kFields >= m_values.size()) return false;
        *out = m_values[size_t(r) * kFields + size_t(f)];
        return true;
    }
    bool GetRecString(long, short, char* b, int) override { b[0] = '\0'; return false; }
    bool IsRequestPending() override { return false; }
    bool GetTitle(char* b, int n) override { snprintf(b, size_t(n), "BENCH"); return true; }
    bool GetExpr(char* b, int n, bool, DWORD*) override { snprintf(b, size_t(n), "BENCH,1"); return true; }

private:
    double Fold(short f, bool max)
    {
        double best = max ? -1e300 : 1e300;
        for (size_t i = size_t(f); i < m_values.size(); i += kFields)
            best = max ? std::max(best, m_values[i]) : std::min(best, m_values[i]);
        return best;
    }
    std::recursive_mutex m_lock;
    CFeedSetSink* m_sink = nullptr;
    std::vector<double> m_values;
};

class CacheFeed final : public CBaseDataFeed {
public:
    bool Connect(QObject*) override { return true; }
    CFeedTRecordSet* CreateTRecordSet(const char*) override { return new CachedMinutes; }
    void DeleteTRecordSet(CFeedTRecordSet* set) override { delete set; }
    const char* GetServerName() override { return "cache"; }
};

class BenchSettings final : public CChartDocSettings {
public:
    int GetBarSpacing() const override { return 1; }
    const ChartSeriesSettings& GetSeries(int) const override { return m_series; }
    uint32_t GetChartBackground() const override { return 16777215; }
    uint32_t GetNeutralColor() const override { return 16777215; }
    uint32_t GetFilterColor() const override { return 65535; }
    bool ColorByPreviousBar() const override { return false; }
    bool SymbolCaption() const override { return false; }
    bool KeepSymbolPrefix() const override { return false; }
    bool OverlayCaptions() const override { return false; }
    bool NumberOverlayCaptions() const override { return false; }
    std::string GetSecondarySymbol() const override { return {}; }
    std::string GetTertiarySymbol() const override { return {}; }

private:
    ChartSeriesSettings m_series;
};

// A study whose pane holds `bars` bars at one pixel each.
void LayOut(CPriceStudy& study, int bars)
{
    study.SetRects(WinRect{0, 0, bars + 8, 400}, WinRect{}, WinRect{}, 1, 1);
}

// The floor: copy the same records and find the range by hand.
double FloorSeconds()
{
    static const double floor = [] {
        double best = 1e9;
        std::vector<double> copy;
        for (int rep = 0; rep < 7; ++rep) {
            const auto t0 = std::chrono::steady_clock::now();
            const std::vector<double>& cache = YearOfMinutes();
            copy.assign(cache.begin(), cache.end());
            double hi = -1e300, lo = 1e300;
            for (size_t i = 0; i < copy.size(); i += kFields) {
                hi = std::max(hi, copy[i + 1]);
                lo = std::min(lo, copy[i + 2]);
            }
            benchmark::DoNotOptimize(hi);
            benchmark::DoNotOptimize(lo);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    }();
    return floor;
}

void BM_FloorCopyAndRange(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FloorSeconds());
    state.counters["floor_ms"] = FloorSeconds() * 1000.0;
}
BENCHMARK(BM_FloorCopyAndRange)->Iterations(1);

void BM_LoadYearOfMinutesIntoStudy(benchmark::State& state)
{
    CacheFeed feed;
    g_pDataFeed = &feed;
    BenchSettings doc;
    CPriceStudy study(0, &doc);
    LayOut(study, kYearOfMinutes);
    const double floor = FloorSeconds();
    double seconds = 0;
    int flip = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // A new symbol each time: the old set goes back, the new one is filled and ranged.
        study.SetSymbolInterval(flip++ % 2 ? "AAA" : "BBB", "1", 0);
        double lo = 0, hi = 0;
        study.GetDataRange(&lo, &hi);
        benchmark::DoNotOptimize(hi);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    g_pDataFeed = nullptr;
    state.SetItemsProcessed(int64_t(state.iterations()) * kYearOfMinutes);
    state.counters["x_floor"] = seconds / double(state.iterations()) / floor;
}
BENCHMARK(BM_LoadYearOfMinutesIntoStudy)->Unit(benchmark::kMillisecond);

void BM_LoadSimulatedMinutesThroughTheFeed(benchmark::State& state)
{
    dravix::SimOptions options;
    options.mode = dravix::DeliveryMode::Manual;
    options.stockCount = 50;
    DravixClient client(options);
    client.SimLogon("bench");
    CDravixFeed feed(&client);
    g_pDataFeed = &feed;
    BenchSettings doc;
    CPriceStudy study(0, &doc);
    const int bars = 5 * 390;   // every minute the simulated market keeps
    LayOut(study, bars);
    int flip = 0;
    for (auto _ : state) {
        study.SetSymbolInterval(flip++ % 2 ? "IBM" : "MSFT", "1", 0);
        double lo = 0, hi = 0;
        study.GetDataRange(&lo, &hi);
        benchmark::DoNotOptimize(hi);
    }
    g_pDataFeed = nullptr;
    state.SetItemsProcessed(int64_t(state.iterations()) * bars);
}
BENCHMARK(BM_LoadSimulatedMinutesThroughTheFeed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
