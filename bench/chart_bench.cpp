// Chart repaint speed.
//  - ChartRepaint/N: a full repaint of a bar chart showing N daily bars (background, price and
//    time axes with their grid, the bars, value tags), drawn off-screen into the view's image as
//    its paint does. The bars come from a record set held in memory (the simulated market keeps
//    about ten years of daily history, fewer than the 20,000 bars measured here).
//  - the floor, measured in the same run for the same N: the fills, line segments and polylines
//    that same paint draws (recorded once through a paint device that keeps them), painted with
//    their own pens and brushes into the same image ("floor_ms"); only text is left out. Both are timed with one clock,
//    alternating round by round; medians of the rounds on both sides.
//  "ratio_to_floor" (chart median / floor median) is the figure to watch.

#include "bench/bench_main.h"
#include <QApplication>
#include <QImage>
#include <QPaintEngine>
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

// A paint device that keeps every line, rectangle and polyline painted on it, in device
// coordinates, with the pen and brush it was painted with, and draws nothing. Text is not kept.
class SegmentRecorder final : public QPaintDevice {
public:
    struct Run {
        QPen pen;
        QBrush brush;
        QVector<QLine> lines;       // integer shapes stay integer: the raster engine has
        QVector<QRect> rects;       // faster paths for them, which the chart uses
        QVector<QLineF> linesF;
        QVector<QRectF> rectsF;
        QVector<QPolygonF> polylines;
    };
    explicit SegmentRecorder(QSize size) : m_size(size), m_engine(this) {}
    QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&m_engine); }
    const std::vector<Run>& Runs() const { return m_runs; }
    size_t ShapeCount() const
    {
        size_t n = 0;
        for (const Run& r : m_runs)
            n += size_t(r.lines.size() + r.rects.size() + r.linesF.size() + r.rectsF.size() + r.polylines.size());
        return n;
    }
    // Paints what was kept, in the order it was kept.
    void Replay(QPainter& p) const
    {
        for (const Run& run : m_runs) {
            p.setPen(run.pen);
            p.setBrush(run.brush);
            if (!run.rects.isEmpty())
                p.drawRects(run.rects);
            if (!run.rectsF.isEmpty())
                p.drawRects(run.rectsF);
            if (!run.lines.isEmpty())
                p.drawLines(run.lines);
            if (!run.linesF.isEmpty())
                p.drawLines(run.linesF);
            for (const QPolygonF& line : run.polylines)
                p.drawPolyline(line);
        }
    }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        case PdmNumColors: return 0;
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        default: return 0;
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        explicit Engine(SegmentRecorder* owner) : QPaintEngine(AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyPen)
                m_pen = state.pen();
            if (state.state() & DirtyBrush)
                m_brush = state.brush();
            if (state.state() & DirtyTransform)
                m_transform = state.transform();
        }
        void drawLines(const QLineF* lines, int count) override
        {
            Run& run = Current();
            for (int i = 0; i < count; ++i)
                run.linesF.append(m_transform.map(lines[i]));
        }
        void drawLines(const QLine* lines, int count) override
        {
            Run& run = Current();
            for (int i = 0; i < count; ++i)
                run.lines.append(m_transform.map(lines[i]));
        }
        void drawRects(const QRectF* rects, int count) override
        {
            Run& run = Current();
            for (int i = 0; i < count; ++i)
                run.rectsF.append(m_transform.mapRect(rects[i]));
        }
        void drawRects(const QRect* rects, int count) override
        {
            Run& run = Current();
            for (int i = 0; i < count; ++i)
                run.rects.append(m_transform.mapRect(rects[i]));
        }
        void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
        {
            if (mode == PolylineMode)
                Current().polylines.append(m_transform.map(QPolygonF(QList<QPointF>(points, points + count))));
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF&, const QTextItem&) override {}

    private:
        Run& Current()
        {
            auto& runs = m_owner->m_runs;
            if (runs.empty() || runs.back().pen != m_pen || runs.back().brush != m_brush)
                runs.push_back({m_pen, m_brush, {}, {}, {}, {}, {}});
            return runs.back();
        }
        SegmentRecorder* m_owner;
        QPen m_pen;
        QBrush m_brush;
        QTransform m_transform;
    };
    QSize m_size;
    Engine m_engine;
    std::vector<Run> m_runs;
};

template <typename F>
double MedianSeconds(int rounds, F f)
{
    std::vector<double> t;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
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

        // The floor: the fills, lines and polylines this very paint draws (its background, grid and
        // bars), painted with their own pens and brushes on the same image, without anything that
        // decides where they go.
        SegmentRecorder recorder(image.size());
        {
            QPainter p(&recorder);
            view.DrawChart(p, view.ChartRect(), image.rect());
        }
        auto floor = [&] {
            QPainter p(&image);
            recorder.Replay(p);
        };
        floor();

        // Both sides timed with the same clock, alternating, so load changes hit both alike.
        std::vector<double> chartTimes, floorTimes;
        for (auto _ : state) {
            const double c = MedianSeconds(1, paint);
            floorTimes.push_back(MedianSeconds(1, floor));
            chartTimes.push_back(c);
            state.SetIterationTime(c);
            benchmark::DoNotOptimize(image.constBits());
        }
        std::sort(chartTimes.begin(), chartTimes.end());
        std::sort(floorTimes.begin(), floorTimes.end());
        const double chart = chartTimes[chartTimes.size() / 2], bare = floorTimes[floorTimes.size() / 2];
        state.counters["bars_shown"] = double(view.VisibleBars().size());
        state.counters["shapes"] = double(recorder.ShapeCount());
        state.counters["chart_ms"] = chart * 1000.0;
        state.counters["floor_ms"] = bare * 1000.0;
        state.counters["ratio_to_floor"] = chart / bare;
    }
    g_pDataFeed = nullptr;
}
BENCHMARK(ChartRepaint)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return tq::bench::RunSelectedBenchmarks(argc, argv);
}
