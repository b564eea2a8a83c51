// Level II window under load: a book of 2 x 200 rows changed 2,000 times a second from a feed
// thread, shown in a real Level II window (document, sink, coalesced repaint, both panes and the
// meter).
//
// LIIPanePaint: one pane's paint into its memory bitmap, p50/p99, beside the floor: the same
//   rows' fills and texts drawn straight onto the same bitmap with the texts ready-made.
// LIILiveFeed: frames per second of the two panes, and sink-to-paint latency: from the sink
//   call of an update to the end of the first paint of the bid pane that shows it; beside the
//   floor, run after it in the same run with the same feed: a second book whose sink coalesces
//   updates into one queued repaint of two plain widgets the panes' size, which paint the same
//   rows' fills and texts, formatted from the book under its lock at each paint.
//
// Run: build/bench/bin/host_bench (QT_QPA_PLATFORM=offscreen is set when no platform is chosen).

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMdiArea>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "util/draw_helpers.h"
#include "bench/bench_main.h"
#include "host/lii_doc.h"
#include "host/lii_frame.h"
#include "host/lii_template.h"
#include "host/lii_view.h"
#include "marketdata/data_feed.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 200;
constexpr int kUpdatesPerSecond = 2000;

struct Row {
    DWORD price;   // hundredths
    DWORD size;
    char mmid[8];
};

// A 2 x 200 row book behind the feed's Level II interface, locked as the library's sets are.
class BenchBook final : public CFeedLevelIISet {
public:
    BenchBook()
    {
        for (int i = 0; i < kRows; ++i) {
            Row b{DWORD(10000 - i * 2), DWORD(100 * (1 + i % 9)), {}};
            Row a{DWORD(10002 + i * 2), DWORD(100 * (1 + i % 7)), {}};
            std::snprintf(b.mmid, sizeof b.mmid, "B%03d", i);
            std::snprintf(a.mmid, sizeof a.mmid, "A%03d", i);
            bids.push_back(b);
            asks.push_back(a);
        }
    }
    void EnterRead() override { lock.lock(); }
    void LeaveRead() override { lock.unlock(); }
    void SetSink(CFeedSetSink* s) override { sink.store(s); }
    CFeedSetSink* GetSink() override { return sink.load(); }
    bool Init() override { return true; }
    bool GetBidRecDWord(long r, short f, DWORD* o) override { return Word(bids, r, f, o); }
    bool GetAskRecDWord(long r, short f, DWORD* o) override { return Word(asks, r, f, o); }
    bool GetBidRecString(long r, short f, char* b, int n) override { return Text(bids, r, f, b, n); }
    bool GetAskRecString(long r, short f, char* b, int n) override { return Text(asks, r, f, b, n); }
    int GetNBids() override { return kRows; }
    int GetNAsks() override { return kRows; }
    int GetNFields() override { return 8; }
    bool GetTitle(char* b, int n) override { return Copy("BENCH Book", b, n); }
    bool GetExpr(char* b, int n, bool, DWORD*) override { return Copy("BENCH", b, n); }

    // One feed update: a size change of one row, then the sink (outside the lock, as the
    // library calls it).
    void Update(int n)
    {
        const bool bid = n % 2 == 0;
        const long row = (n / 2 * 37) % kRows;
        {
            std::lock_guard<std::recursive_mutex> g(lock);
            (bid ? bids : asks)[size_t(row)].size = DWORD(100 * (1 + n % 50));
        }
        if (CFeedSetSink* s = sink.load())
            s->OnUpdate(this, 2, bid ? 1 : 0, row, 0);
    }

    std::recursive_mutex lock;
    std::atomic<CFeedSetSink*> sink{nullptr};
    std::vector<Row> bids, asks;

private:
    static bool Copy(const char* t, char* b, int n)
    {
        if (!b || n <= 0)
            return false;
        std::strncpy(b, t, size_t(n - 1));
        b[n - 1] = '\0';
        return true;
    }
    bool Word(const std::vector<Row>& rows, long r, short f, DWORD* o)
    {
        std::lock_guard<std::recursive_mutex> g(lock);
        if (r < 0 || r >= long(rows.size()))
            return false;
        switch (f) {
        case 1: *o = rows[size_t(r)].price; return true;
        case 2: *o = rows[size_t(r)].size; return true;
        case 4: *o = 12; return true;
        case 6: case 7: *o = 0; return true;
        default: return false;
        }
    }
    bool Text(const std::vector<Row>& rows, long r, short f, char* b, int n)
    {
        std::lock_guard<std::recursive_mutex> g(lock);
        if (r < 0 || r >= long(rows.size()))
            return false;
        const Row& row = rows[size_t(r)];
        char text[32];
        switch (f) {
        case 0: return Copy("10:30:00", b, n);
        case 1: std::snprintf(text, sizeof text, "%u.%02u", row.price / 100, row.price % 100); return Copy(text, b, n);
        case 2: std::snprintf(text, sizeof text, "%u", row.size); return Copy(text, b, n);
        case 3: case 5: return Copy(row.mmid, b, n);
        default: return false;
        }
    }
};

class BenchFeed final : public CDataFeed {
public:
    explicit BenchFeed(BenchBook* book) : CDataFeed(kFeedKindDravix), m_book(book) {}
    bool Connect(QObject*) override { return true; }
    void SendLogon(const char*, const char*) override {}
    CFeedTRecordSet* CreateTRecordSet(const char*) override { return nullptr; }
    void DeleteTRecordSet(CFeedTRecordSet*) override {}
    CFeedSnapshotSet* CreateSnapshotSet(const char*) override { return nullptr; }
    void DeleteSnapshotSet(CFeedSnapshotSet*) override {}
    void GetServerTime(FeedSystemTime* out) override { *out = {}; }
    const char* GetServerName() override { return "bench"; }
    CFeedLevelIISet* CreateLevelIISet(const char*) override { return m_book; }
    void DeleteLevelIISet(CFeedLevelIISet*) override {}

private:
    BenchBook* m_book;
};

// A Level II window over the bench book, tall enough to show all 200 rows of each side.
struct BenchWindow {
    BenchBook book;
    BenchFeed feed{&book};
    QMdiArea area;
    CDocManager manager{&area};
    CLIIDoc* doc = nullptr;
    CLIIClient* client = nullptr;

    BenchWindow()
    {
        g_pDataFeed = &feed;
        InstallLevelIIWindow();
        area.resize(1000, 3300);
        area.show();
        doc = qobject_cast<CLIIDoc*>(manager.Template(DocKind::LevelII)->OpenDocumentFile(QString()));
        doc->OnLinkChange(QStringLiteral("BENCH"), QString(), 0, 0, 0, 1);
        auto* frame = qobject_cast<CLIIFrame*>(doc->Frames().value(0));
        frame->setGeometry(0, 0, 980, 3250);
        client = frame->Client();
        QCoreApplication::processEvents();
    }
    ~BenchWindow()
    {
        for (CBaseDoc* d : manager.AllDocuments())
            delete d;
        g_pDataFeed = nullptr;
    }
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Where and how a pane draws its rows, taken from the real pane.
struct PaneLayout {
    QFont font;
    int top = 0, rowHeight = 0, rows = 0;
    std::array<QRect, 5> columns;   // x and width of each column, height of one row
    std::array<QColor, 5> back;
};

PaneLayout LayoutOf(BenchWindow& w, CLIIView* pane)
{
    PaneLayout l;
    const LIISettings& s = w.doc->Settings();
    QHeaderView* h = pane->Header();
    l.font = w.doc->BaseFontObject();
    l.top = h->height();
    l.rowHeight = QFontMetrics(l.font).boundingRect(QStringLiteral("ABCabc1234")).height();
    l.rows = int(pane->DrawnRows().size());
    for (int c = 0; c < 5; ++c) {
        l.columns[size_t(c)] = QRect(h->sectionViewportPosition(c), 0, h->sectionSize(c), l.rowHeight);
        l.back[size_t(c)] = ColorFromRef(c == 2 ? s.LevelColor[0] : s.BackColor);
    }
    return l;
}

struct Cell { QRect rect; QColor back; QString text; bool right; };

// The cells of the rows the pane shows, their texts formatted from the book's numbers.
std::vector<Cell> RowCells(const PaneLayout& l, const std::vector<Row>& rows)
{
    std::vector<Cell> cells;
    cells.reserve(size_t(l.rows) * 5);
    for (int r = 0; r < l.rows; ++r) {
        const Row& row = rows[size_t(r)];
        const QString texts[5] = {QString::fromLatin1(row.mmid), QString::fromLatin1(row.mmid),
            QStringLiteral("%1.%2").arg(row.price / 100).arg(row.price % 100, 2, 10, QLatin1Char('0')),
            QString::number(row.size), QStringLiteral("10:30:00")};
        for (int c = 0; c < 5; ++c)
            cells.push_back({l.columns[size_t(c)].translated(0, l.top + r * l.rowHeight),
                             l.back[size_t(c)], texts[c], c == 3});
    }
    return cells;
}

void DrawCells(QPaintDevice* target, const QFont& font, const std::vector<Cell>& cells)
{
    QPainter p(target);
    p.setFont(font);
    p.fillRect(QRect(0, 0, target->width(), target->height()), Qt::gray);
    for (const Cell& c : cells) {
        p.fillRect(c.rect, c.back);
        p.setPen(Qt::black);
        p.drawText(c.right ? c.rect : c.rect.adjusted(4, 0, 0, 0),
                   (c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextSingleLine, c.text);
    }
}

void LIIPanePaint(benchmark::State& state)
{
    BenchWindow w;
    CLIIView* pane = w.client->BidPane();
    pane->RenderToBuffer();
    const PaneLayout layout = LayoutOf(w, pane);
    // The floor's texts are made once: it draws only.
    const std::vector<Cell> cells = RowCells(layout, w.book.bids);
    std::vector<double> paint, floor;
    QPixmap& target = const_cast<QPixmap&>(pane->Buffer());
    for (auto _ : state) {
        auto t0 = Clock::now();
        pane->RenderToBuffer();
        auto t1 = Clock::now();
        DrawCells(&target, layout.font, cells);
        auto t2 = Clock::now();
        paint.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        floor.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    state.counters["rows"] = double(layout.rows);
    state.counters["paint_p50_ms"] = Percentile(paint, 0.5);
    state.counters["paint_p99_ms"] = Percentile(paint, 0.99);
    state.counters["direct_p50_ms"] = Percentile(floor, 0.5);
    state.counters["direct_p99_ms"] = Percentile(floor, 0.99);
    state.counters["ratio_p50"] = Percentile(paint, 0.5) / std::max(1e-9, Percentile(floor, 0.5));
}
BENCHMARK(LIIPanePaint)->Iterations(300)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The live floor's pane: one side of its book, formatted and drawn at each paint.
class HandPane final : public QWidget {
public:
    HandPane(BenchBook& book, bool bid, const PaneLayout& layout, QSize size)
        : m_book(book), m_bid(bid), m_layout(layout)
    {
        resize(size);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        std::vector<Cell> cells;
        {
            std::lock_guard<std::recursive_mutex> g(m_book.lock);
            cells = RowCells(m_layout, m_bid ? m_book.bids : m_book.asks);
        }
        DrawCells(this, m_layout.font, cells);
    }

private:
    BenchBook& m_book;
    bool m_bid;
    const PaneLayout& m_layout;
};

// The live floor's sink: however many rows change between two frames, both panes repaint once.
class HandSink final : public CFeedSetSink {
public:
    HandSink(QWidget* bid, QWidget* ask) : m_bid(bid), m_ask(ask) {}
    long OnUpdate(CFeedSet*, long, long, long, long) override
    {
        if (!m_queued.exchange(true))
            QMetaObject::invokeMethod(m_bid, [this] {
                m_queued = false;
                m_bid->update();
                m_ask->update();
            }, Qt::QueuedConnection);
        return 0;
    }

private:
    QWidget* m_bid;
    QWidget* m_ask;
    std::atomic<bool> m_queued{false};
};

// Times the end of each paint of a pane.
class PaintClock : public QObject {
public:
    std::vector<Clock::time_point> ends;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Paint)
            return false;
        static_cast<QObject*>(o)->event(e);
        ends.push_back(Clock::now());
        return true;
    }
};

struct LiveFigures {
    double updatesPerSecond = 0, fpsBid = 0, fpsAsk = 0, latencyP50 = 0, latencyP99 = 0;
};

// `seconds` of feed updates into book at kUpdatesPerSecond from a feeder thread, the event loop
// running; the paints of the two panes are timed.
LiveFigures RunLiveFeed(BenchBook& book, QWidget* bidPane, QWidget* askPane, int seconds)
{
    PaintClock bidPaints, askPaints;
    bidPane->installEventFilter(&bidPaints);
    askPane->installEventFilter(&askPaints);
    std::vector<Clock::time_point> sent;
    sent.reserve(size_t(kUpdatesPerSecond * seconds + 16));
    std::atomic<bool> stop{false};
    std::mutex sentLock;
    const auto start = Clock::now();
    std::thread feeder([&] {
        const auto period = std::chrono::microseconds(1000000 / kUpdatesPerSecond);
        auto next = start;
        for (int n = 0; !stop; ++n) {
            std::this_thread::sleep_until(next);
            next += period;
            {
                std::lock_guard<std::mutex> g(sentLock);
                sent.push_back(Clock::now());
            }
            book.Update(n);
        }
    });
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    stop = true;
    feeder.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    bidPane->removeEventFilter(&bidPaints);
    askPane->removeEventFilter(&askPaints);
    QCoreApplication::processEvents();

    // Each update is shown by the first bid-pane paint that ends after it was sent.
    std::vector<double> latency;
    for (const auto& t : sent) {
        const auto it = std::upper_bound(bidPaints.ends.begin(), bidPaints.ends.end(), t);
        if (it != bidPaints.ends.end())
            latency.push_back(std::chrono::duration<double, std::milli>(*it - t).count());
    }
    return {double(sent.size()) / elapsed, double(bidPaints.ends.size()) / elapsed,
            double(askPaints.ends.size()) / elapsed, Percentile(latency, 0.5), Percentile(latency, 0.99)};
}

void LIILiveFeed(benchmark::State& state)
{
    BenchWindow w;
    const int seconds = int(state.range(0));
    const PaneLayout layout = LayoutOf(w, w.client->BidPane());
    BenchBook handBook;
    HandPane handBid(handBook, true, layout, w.client->BidPane()->size());
    HandPane handAsk(handBook, false, layout, w.client->AskPane()->size());
    HandSink handSink(&handBid, &handAsk);
    handBook.SetSink(&handSink);
    for (auto _ : state) {
        const LiveFigures real = RunLiveFeed(w.book, w.client->BidPane(), w.client->AskPane(), seconds);
        const LiveFigures floor = RunLiveFeed(handBook, &handBid, &handAsk, seconds);
        state.counters["updates_per_s"] = real.updatesPerSecond;
        state.counters["fps_bid"] = real.fpsBid;
        state.counters["fps_ask"] = real.fpsAsk;
        state.counters["latency_p50_ms"] = real.latencyP50;
        state.counters["latency_p99_ms"] = real.latencyP99;
        state.counters["floor_fps_bid"] = floor.fpsBid;
        state.counters["floor_latency_p50_ms"] = floor.latencyP50;
        state.counters["fps_ratio_to_floor"] = real.fpsBid / std::max(1e-9, floor.fpsBid);
        state.counters["latency_ratio_to_floor"] = real.latencyP50 / std::max(1e-9, floor.latencyP50);
    }
}
BENCHMARK(LIILiveFeed)->Arg(3)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return tq::bench::RunSelectedBenchmarks(argc, argv);
}
