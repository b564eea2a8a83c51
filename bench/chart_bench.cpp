// Chart repaint speed.
//  - ChartRepaint/N: a full repaint of a bar chart showing N daily bars (background, price and
//    time axes with their grid, the bars, value tags), drawn off-screen into the view's image as
//    its paint does. The bars come from a record set held in memory (the simulated market keeps
//    about ten years of daily history, fewer than the 20,000 bars measured here).
//  - the floor, measured in the same run for the same N: one QPainter drawLines call with the
//    3 * N line segments that N OHLC bars need (high-low, open tick, close tick), into an image
//    of the same size after a fill of its background ("bare_lines_ms").
//  "ratio_to_bare_lines" (chart time / floor time) is the figure to watch.

#include "bench/bench_main.h"
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "chart/chart_doc.h"
#include "chart/chart_view.h"
#include "marketdata/data_feed.h"

namespace {

constexpr int kHeight = 500;
constexpr int kAxisRoom = 120;   // right axis and margins beside the bars
constexpr int kHistory = 22000;

int WidthFor(int bars) { return bars + kAxisRoom; }

// Daily bars of a random walk, all present at once.
class MemoryBarSet final : public CFeedTRecordSet {
public:
    MemoryBarSet()
    {
        FeedTime t = CDataFeed::EncodeFeedTime(1940, 1, 2);
        double price = 50.0;
        unsigned seed = 7;
        for (int i = 0; i < kHistory; ++i, t += 43200) {
            seed = seed * 1103515245u + 12345u;
            const double open = price;
            price = std::max(1.0, price + (double((seed >> 16) % 2001) - 1000.0) / 1000.0);
            m_time.push_back(t);
            m_values.push_back({open, std::max(open, price) + 0.5, std::max(0.5, std::min(open, price) - 0.4),
                                price, double(100000 + seed % 50000)});
        }
    }
    void EnterRead() override {}
    void LeaveRead() override {}
    void SetSink(CFeedSetSink* sink) override { m_sink = sink; }
    CFeedSetSink* GetSink() override { return m_sink; }
    int Init(int count, DWORD) override { m_wanted = count; return 2; }
    short GetFieldIx(const char* name) override
    {
        static const char* const names[] = {"Open", "High", "Low", "Close", "Volume"};
        for (short i = 0; i < 5; ++i)
            if (std::strcmp(name, names[i]) == 0)
                return i;
        return kNoField;
    }
    void Scroll(long, bool) override {}
    int SetNRecs(long count, bool) override { m_wanted = int(count); return 2; }
    int GetNRecs() override { return m_wanted; }
    int GetRecRange(long* first, long* last) override
    {
        const int count = std::min<int>(m_wanted, kHistory);
        *first = kHistory - count;
        *last = kHistory - 1;
        return count;
    }
    DWORD GetIntervalDWord() override { return 43200; }
    bool GetIntervalString(char* buffer, int length, bool) override
    {
        std::snprintf(buffer, size_t(length), "D");
        return true;
    }
    long GetIndex(FeedTime time, bool* exact) override
    {
        const auto it = std::lower_bound(m_time.begin(), m_time.end(), time);
        *exact = it != m_time.end() && *it == time;
        return long(it - m_time.begin());
    }
    bool GetETime(long record, int, DWORD* out) override
    {
        if (record < 0 || record >= kHistory)
            return false;
        *out = m_time[size_t(record)];
        return true;
    }
    double GetMaxDoubleInField(short field) override { return Extreme(field, true); }
    double GetMinDoubleInField(short field) override { return Extreme(field, false); }
    BYTE GetPriceType(short) override { return 12; }
    bool GetRecDWord(long, short, DWORD*) override { return false; }
    bool GetRecDouble(long record, short field, double* out) override
    {
        if (record < 0 || record >= kHistory || field < 0 || field > 4)
            return false;
        *out = m_values[size_t(record)][size_t(field)];
        return true;
    }
    bool GetRecString(long, short, char*, int) override { return false; }
    bool IsRequestPending() override { return false; }
    bool GetTitle(char*, int) override { return false; }
    bool GetExpr(char*, int, bool, DWORD*) override { return false; }

private:
    double Extreme(short field, bool highest)
    {
        long first = 0, last = 0;
        GetRecRange(&first, &last);
        double v = highest ? -1e300 : 1e300;
        for (long r = first; r <= last; ++r)
            v = highest ? std::max(v, m_values[size_t(r)][size_t(field)]) : std::min(v, m_values[size_t(r)][size_t(field)]);
        return v;
    }
    std::vector<FeedTime> m_time;
    std::vector<std::array<double, 5>> m_values;
    int m_wanted = 1;
    CFeedSetSink* m_sink = nullptr;
};

class MemoryFeed final : public CBaseDataFeed {
public:
    bool Connect(QObject*) override { return true; }
    CFeedTRecordSet* CreateTRecordSet(const char*) override { return new MemoryBarSet; }
    void DeleteTRecordSet(CFeedTRecordSet* set) override { delete set; }
    const char* GetServerName() override { return "memory"; }
};

double BareLinesSeconds(int bars, int repeats)
{
    QImage image(WidthFor(bars), kHeight, QImage::Format_RGB32);
    QVector<QLine> lines;
    lines.reserve(3 * bars);
    for (int i = 0; i < bars; ++i) {
        const int x = i, top = 50 + (i * 37) % 300, bottom = top + 20 + (i * 13) % 80;
        lines.append(QLine(x, top, x, bottom));
        lines.append(QLine(x - 1, top + 5, x, top + 5));
        lines.append(QLine(x, bottom - 5, x + 1, bottom - 5));
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        p.setPen(QPen(Qt::darkGreen, 1));
        p.drawLines(lines);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / repeats;
}

void ChartRepaint(benchmark::State& state)
{
    const int bars = int(state.range(0));
    MemoryFeed feed;
    g_pDataFeed = &feed;
    {
        CChartDoc doc;
        doc.OnNewDocument();
        doc.Settings().BarSpacing = 1;
        doc.Settings().series[0].barWidth = 1;
        doc.Settings().DisplayCopyright = 0;
        doc.OnLinkChange("LONGBARS", "D", 0, 0, 0, 1);
        CChartView view(&doc);
        view.resize(WidthFor(bars), kHeight);
        view.show();   // a hidden widget gets its size (and lays out its panes) only when shown
        QCoreApplication::processEvents();
        QImage image(view.size(), QImage::Format_RGB32);
        auto paint = [&] {
            QPainter p(&image);
            view.DrawChart(p, view.ChartRect(), image.rect());
        };
        paint();
        for (auto _ : state) {
            paint();
            benchmark::DoNotOptimize(image.constBits());
        }
        const double bare = BareLinesSeconds(bars, 20);
        state.counters["bars_shown"] = double(view.VisibleBars().size());
        state.counters["bare_lines_ms"] = bare * 1000.0;
        state.counters["ratio_to_bare_lines"] = benchmark::Counter(
            double(state.iterations()) * bare, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    g_pDataFeed = nullptr;
}
BENCHMARK(ChartRepaint)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return tq::bench::RunSelectedBenchmarks(argc, argv);
}
