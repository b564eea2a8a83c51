// Adding and drawing ten indicator studies on a chart of 20,000 bars, side by side with the price
// study alone. Each iteration gives every study its symbol (the record set is asked for, the
// series computed by the market stand-in's indicator code, fields bound, range found) and draws
// it into an off-screen pane. "x_price" is the ten studies' time as a multiple of the price
// study's, both taken in the same run with the same clock (medians of the repetitions).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "marketdata/data_feed.h"
#include "sim/market/indicators.h"
#include "studies/price_study.h"
#include "studies/study_factory.h"

namespace {

// At the settings' bar spacing of one pixel, the kBars + 8 pixel panes that AddAndDraw lays out
// leave one pixel per bar.
constexpr int kBars = 20000;

// The bars are built once, on the first call, in a function-local static, so every ComputedSet and
// every iteration reads the same prices.
const std::vector<tq::sim::Bar>& History()
{
    static const std::vector<tq::sim::Bar> bars = [] {
        std::vector<tq::sim::Bar> v(kBars);
        double price = 50.0;
        unsigned seed = 777;
        for (int i = 0; i < kBars; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Bits 8 to 23 of the seed are scaled to 0..1, centred and multiplied by 0.02, so each
            // bar moves the price by between -1% and +1%: 0xFFFF gives +0.01 and 0 gives -0.01.
            const double step = (double((seed >> 8) & 0xFFFF) / 65535.0 - 0.5) * 0.02;
            tq::sim::Bar& b = v[size_t(i)];
            // Bars are 43,200 apart, the same step that GetIntervalDWord reports and GetETime
            // multiplies by.
            b.time = FeedTime(i) * 43200u;
            b.open = price;
            price = std::max(1.0, price * (1.0 + step));
            b.close = price;
            // High and low sit 0.4% outside the open and close, so low <= open, close <= high
            // holds for every bar.
            b.high = std::max(b.open, b.close) * 1.004;
            b.low = std::min(b.open, b.close) * 0.996;
            // Volume takes the seed's low 16 bits, so it lies between 1,000 and 66,535.
            b.volume = 1000.0 + (seed & 0xFFFF);
        }
        return v;
    }();
    return bars;
}

// A record set over the whole history: the plain bars, or an indicator group computed from them.
class ComputedSet final : public CFeedTRecordSet {
public:
    explicit ComputedSet(const std::string& expr)
    {
        // The text after the last comma is dropped, so "X,D" gives "X"; with no comma, rfind
        // returns npos and substr keeps the whole string.
        const std::string body = expr.substr(0, expr.rfind(','));
        std::string group, symbol;
        std::vector<std::string> args;
        const auto& bars = History();
        if (tq::sim::SplitIndicatorExpression(body, &group, &symbol, &args)) {
            tq::sim::IndicatorRequest request{group, args};
            // The group is lowercased before it is used both for the field-name lookup and for the
            // computation.
            for (char& c : request.group)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            std::string error;
            // If no field list is found, m_names stays empty and GetFieldIx returns -1 for every
            // name.
            if (const auto* names = tq::sim::IndicatorFields(request.group))
                for (const char* n : *names)
                    m_names.push_back(n);
            tq::sim::IndicatorSeries::Compute(request, bars, &m_all, &m_fields, &error);
        } else {
            // With the plain layout, field f of bar r sits at r * 5 + f in m_all.
            m_names = {"Open", "High", "Low", "Close", "Volume"};
            m_fields = 5;
            m_all.reserve(bars.size() * 5);
            for (const auto& b : bars)
                m_all.insert(m_all.end(), {b.open, b.high, b.low, b.close, b.volume});
        }
    }
    void EnterRead() override { m_lock.lock(); }
    void LeaveRead() override { m_lock.unlock(); }
    void SetSink(CFeedSetSink* s) override { m_sink = s; }
    CFeedSetSink* GetSink() override { return m_sink; }
    int Init(int count, DWORD) override
    {
        // When m_fields is zero, for example because nothing was computed, total is 0 and the
        // division is skipped.
        const long total = m_fields ? long(m_all.size()) / m_fields : 0;
        // Only the newest records are kept. From 20,000 records, a count of 500 gives m_first
        // 19,500, and a count of 30,000 is cut to 20,000 with m_first 0.
        m_count = std::min<long>(count, total);
        m_first = total - m_count;
        return 2;
    }
    short GetFieldIx(const char* name) override
    {
        for (size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i] == name) return short(i);
        return -1;
    }
    void Scroll(long, bool) override {}
    int SetNRecs(long count, bool) override { return Init(int(count), 0); }
    int GetNRecs() override { return int(m_count); }
    // Records are numbered from m_first, so the range is 0..m_count-1; an empty set gives last =
    // -1.
    int GetRecRange(long* first, long* last) override
    {
        *first = 0;
        *last = m_count - 1;
        return int(m_count);
    }
    DWORD GetIntervalDWord() override { return 43200; }
    bool GetIntervalString(char* b, int n, bool) override { snprintf(b, size_t(n), "Daily"); return true; }
    long GetIndex(FeedTime, bool*) override { return 0; }
    // r is mapped back to its absolute bar, so the time matches History's b.time for that bar.
    bool GetETime(long r, int, DWORD* out) override { *out = DWORD(m_first + r) * 43200u; return true; }
    double GetMaxDoubleInField(short f) override { return Fold(f, true); }
    double GetMinDoubleInField(short f) override { return Fold(f, false); }
    BYTE GetPriceType(short) override { return 12; }
    bool GetRecDWord(long, short, DWORD*) override { return false; }
    bool GetRecDouble(long r, short f, double* out) override
    {
        if (f < 0 || f >= m_fields || r < 0 || r >= m_count) return false;
        const double v = m_all[size_t(m_first + r) * size_t(m_fields) + size_t(f)];
        // A NaN slot in the computed series is reported as having no value instead of being
        // returned.
        if (std::isnan(v)) return false;
        *out = v;
        return true;
    }
    bool GetRecString(long, short, char* b, int) override { b[0] = '\0'; return false; }
    bool IsRequestPending() override { return false; }
    bool GetTitle(char* b, int n) override { snprintf(b, size_t(n), "BENCH"); return true; }
    bool GetExpr(char* b, int n, bool, DWORD*) override { snprintf(b, size_t(n), "BENCH,D"); return true; }

private:
    // Records without a value are skipped. If there are none, the starting ±1e300 is returned.
    double Fold(short f, bool max)
    {
        double best = max ? -1e300 : 1e300;
        for (long r = 0; r < m_count; ++r) {
            double v;
            if (GetRecDouble(r, f, &v)) best = max ? std::max(best, v) : std::min(best, v);
        }
        return best;
    }
    std::recursive_mutex m_lock;
    CFeedSetSink* m_sink = nullptr;
    std::vector<std::string> m_names;
    std::vector<double> m_all;
    int m_fields = 0;
    long m_first = 0, m_count = 0;
};

class ComputingFeed final : public CBaseDataFeed {
public:
    bool Connect(QObject*) override { return true; }
    CFeedTRecordSet* CreateTRecordSet(const char* expr) override { return new ComputedSet(expr); }
    void DeleteTRecordSet(CFeedTRecordSet* set) override { delete set; }
    const char* GetServerName() override { return "bench"; }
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

// All ten types are added and drawn together in one timed pass.
constexpr int kTenKinds[10] = {kStudyMov, kStudyVolume, kStudyBBand, kStudyRSI, kStudyMACD,
                               kStudyStoch, kStudyADX, kStudyDonchian, kStudyOBV, kStudyCCI};

// Adds (symbol given, set computed, range found) and draws the studies of the given types; the
// seconds it took.
double AddAndDraw(const std::vector<int>& types, QImage& image, const BenchSettings& doc)
{
    // The timing includes opening and ending the painter as well as each study's creation.
    const auto t0 = std::chrono::steady_clock::now();
    QPainter painter(&image);
    for (int type : types) {
        // Each study is created fresh on every pass, so every pass pays for its record set,
        // computation and range again.
        auto s = CreateStudyOfType(type, &doc);
        s->SetRects(WinRect{0, 0, kBars + 8, 300}, WinRect{}, WinRect{kBars + 8, 0, kBars + 60, 300}, 1, 1);
        s->SetSymbolInterval("BENCH", "D", 0);
        s->UpdateMinMax();
        double lo = 0, hi = 0;
        s->GetDataRange(&lo, &hi);
        // The draw range is the study's own data range, so each study is scaled to its values.
        s->SetDrawRange(lo, hi);
        int left = 0;
        s->Draw(painter, &doc, &left);
    }
    // The painter is ended before the clock stops, so finishing the painting is counted.
    painter.end();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// v is taken by value and sorted in place. With the nine samples from nine iterations, index 4 is
// the true median, and with an even count the upper middle is taken.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_AddAndDrawTenStudies(benchmark::State& state)
{
    ComputingFeed feed;
    // The global feed must be set before any study is created and is cleared before `feed` goes
    // out of scope.
    g_pDataFeed = &feed;
    BenchSettings doc;
    QImage image(kBars + 60, 300, QImage::Format_RGB32);
    const std::vector<int> ten(std::begin(kTenKinds), std::end(kTenKinds));
    const std::vector<int> priceOnly{kStudyPrice};
    std::vector<double> tens, prices;
    // The price-only pass and the ten-study pass alternate within each iteration, on a freshly
    // whitened image, so changes in the machine's load meet both alike.
    for (auto _ : state) {
        image.fill(Qt::white);
        prices.push_back(AddAndDraw(priceOnly, image, doc));
        image.fill(Qt::white);
        tens.push_back(AddAndDraw(ten, image, doc));
    }
    g_pDataFeed = nullptr;
    state.counters["price_ms"] = Median(prices) * 1000.0;
    state.counters["ten_ms"] = Median(tens) * 1000.0;
    // x_price is a ratio of the two medians, not a median of per-iteration ratios.
    state.counters["x_price"] = Median(tens) / Median(prices);
}
// Nine iterations give each Median its nine samples.
BENCHMARK(BM_AddAndDrawTenStudies)->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt is pointed at the offscreen platform only when QT_QPA_PLATFORM is unset, so a value given
    // by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application is constructed before any benchmark runs, so the QImage and QPainter the
    // benchmarks make have one.
    QGuiApplication app(argc, argv);
    return tq::bench::RunSelectedBenchmarks(argc, argv);
}
