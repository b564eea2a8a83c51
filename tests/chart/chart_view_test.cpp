// The chart view over the simulated market: layout, coordinate mapping, painting, the timer,
// the cursor-time broadcast, keys and the wheel, and the file round trip with the same look.

#include "chart/chart_view.h"
#include "chart/cursor_window.h"
#include "chart/chart_tab_bar.h"
#include "chart/snapshot_widget.h"
#include "chart/snapshot_wnd.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "sim_market_options.h"

#include "app/symbol_bar.h"
#include "framework/symbol_link_hub.h"
#include "util/draw_helpers.h"
#include "util/profile_widgets.h"
#include "chart/chart_doc.h"
#include "chart/open_chart_views.h"
#include "marketdata/data_feed.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "sim/market/bar_rule.h"
#include "studies/chart_study.h"
#include "studies/price_study.h"
#include "test_support.h"
#include "app/app_commands.h"
#include "util/message_boxes.h"
#include "studies/plugin_study.h"
#include "price_text_reading.h"
#include "tests/studies/fake_bars.h"

namespace {

// A study whose readiness the test sets.
class ProbeStudy : public CChartStudy {
public:
    int dirty = 0, pending = 0;
    int NeedsRecalc() override { return dirty; }
    int IsDataPending() override { return pending; }
    void BuildCursorValues(int, const CChartDocSettings*) override {}
    std::string GetTitle() const override { return "Probe"; }
    std::string GetFormulaText() const override { return {}; }
    void BindFields() override {}
    void Draw(QPainter&, const CChartDocSettings*, const int*) override {}
    int CalcMinMax() override { return 0; }
    void SetSymbolInterval(const std::string&, const std::string&, int) override {}
    int WriteBlock(QIODevice&) override { return 1; }
    int ReadBlock(QIODevice&, double) override { return 1; }
};

// A study that draws its title and then covers its whole pane, as a tall histogram can.
class CoveringStudy final : public ProbeStudy {
public:
    void Draw(QPainter& painter, const CChartDocSettings*, const int*) override
    {
        ClearLists();
        painter.setPen(Qt::black);
        DrawLabelText(painter, "Covering title", false);
        painter.fillRect(PaneRect().toQRect(), Qt::yellow);
    }
};

class ChartViewTest : public ::testing::Test {
protected:
    ChartViewTest() : client(tq::test::ManualMarket(50)), feed(&client)
    {
        client.SimLogon("tester");
        g_pDataFeed = &feed;
    }
    ~ChartViewTest() override
    {
        views.clear();
        docs.clear();
        g_pDataFeed = nullptr;
    }

    // A new chart of the symbol and interval in a view of the given size.
    CChartView* MakeChart(const char* symbol, const char* interval, int w = 600, int h = 400)
    {
        docs.push_back(std::make_unique<CChartDoc>());
        CChartDoc* doc = docs.back().get();
        doc->OnNewDocument();
        doc->OnLinkChange(symbol, interval, 0, 0, 0, 1);
        return MakeView(doc, w, h);
    }
    CChartView* MakeView(CChartDoc* doc, int w, int h)
    {
        views.push_back(std::make_unique<CChartView>(doc));
        CChartView* view = views.back().get();
        view->resize(w, h);
        view->show();
        client.Pump();
        QCoreApplication::processEvents();
        view->RenderChart();   // first paint: the visible-bar table and the ranges
        return view;
    }

    DravixClient client;
    CDravixFeed feed;
    std::vector<std::unique_ptr<CChartDoc>> docs;
    std::vector<std::unique_ptr<CChartView>> views;
};

TEST(ChartViewHelpers, LabelStepsCountsAndDragSteps)
{
    struct { double range; int count; double step; } steps[] = {
        {1.0, 5, 0.5}, {0.0001, 5, 0.00005}, {10.0, 5, 5.0}, {7.0, 7, 1.0}, {100.0, 3, 50.0},
    };
    for (const auto& c : steps) {
        EXPECT_DOUBLE_EQ(PriceLabelStepFor(c.range, c.count), c.step) << c.range << "/" << c.count;
    }
    // A short pane whose range holds fewer than two multiples of the sequence's step still gets
    // a scale (a weekly volume pane of 0 to 47.9 million had only 0, at its bottom edge).
    struct { double low, high; int count; double step; } within[] = {
        {0.0, 1.0, 5, 0.5}, {10e6, 40e6, 2, 10e6}, {12e6, 14e6, 2, 1e6}, {101.2, 101.4, 2, 0.1},
        {0.0, 50e6, 2, 50e6}, {0.0, 47.9e6, 3, 10e6}, {0.0, 32000.0, 3, 10000.0},
    };
    for (const auto& c : within) {
        EXPECT_DOUBLE_EQ(LabelStepWithin(c.low, c.high, c.count), c.step) << c.low << ".." << c.high;
    }
    struct { int extent, size, divisor, count; } counts[] = {
        {300, 15, 5, 5}, {0, 15, 5, 1}, {100, 0, 5, 0}, {400, 50, 2, 5},
    };
    for (const auto& c : counts) {
        EXPECT_EQ(LabelCount(c.extent, c.size, c.divisor), c.count) << c.extent;
    }
    struct { int a, b, unit, steps; } drags[] = {
        {103, 100, 4, 0}, {100, 103, 4, 0}, {95, 100, 4, 1}, {120, 100, 4, -5}, {10, 10, 1, 0}, {12, 10, 1, -2},
    };
    for (const auto& c : drags) {
        EXPECT_EQ(StepsBetween(c.a, c.b, c.unit), c.steps) << c.a << "," << c.b;
    }
}

TEST_F(ChartViewTest, ChildWindowsAreNamedByTheirControlIds)
{
    CChartView* view = MakeChart("IBM", "D");
    struct { const char* id; const char* className; } children[] = {
        {"101", "CSymbolIntervalBar"}, {"102", "CSymbolIntervalBar"},
        {"1001", "CCursorWindow"}, {"1002", "CSnapshotWidget"},
    };
    for (const auto& c : children) {
        const QList<QWidget*> found = view->findChildren<QWidget*>(QString::fromLatin1(c.id));
        ASSERT_EQ(found.size(), 1) << c.id;
        EXPECT_STREQ(found.front()->metaObject()->className(), c.className) << c.id;
    }
    // The chart's snapshot command finds its strip by that id: it shows and hides it.
    auto* strip = view->findChild<CSnapshotWidget*>(QStringLiteral("1002"));
    ASSERT_TRUE(strip && strip->Model());
    const bool shown = strip->Model()->m_visible;
    CCmdUI ui(kSnapshotCommandId);
    ASSERT_TRUE(view->OnViewCommand(kSnapshotCommandId, &ui));
    EXPECT_EQ(ui.IsChecked(), shown);
    ASSERT_TRUE(view->OnViewCommand(kSnapshotCommandId, nullptr));
    EXPECT_NE(strip->Model()->m_visible, shown);
}

TEST_F(ChartViewTest, LayoutPutsThePriceAxisRightAndTheTimeAxisBelow)
{
    CChartView* view = MakeChart("IBM", "D");
    const WinRect plot = view->PlotRect();
    EXPECT_TRUE(view->LeftAxisRect().isEmpty());   // no study uses the left axis
    EXPECT_EQ(plot.left, 0);
    EXPECT_EQ(view->RightAxisRect().left, 600 - view->RightAxisWidth() - 4);
    EXPECT_EQ(plot.right, view->RightAxisRect().left - 1);
    EXPECT_EQ(view->TimeAxisRect().top, plot.bottom);
    EXPECT_EQ(view->TimeAxisRect().bottom, 400);
    // Two panes, 80 and 20 percent of the plot, the last one reaching the plot's bottom.
    const WinRect price = view->GetPaneRect(0), volume = view->GetPaneRect(1);
    EXPECT_EQ(price.top, 0);
    EXPECT_EQ(volume.bottom, plot.bottom);
    EXPECT_NEAR(double(price.height()) / (price.height() + volume.height()), 0.8, 0.02);

    CChartDoc* doc = view->GetDocument();
    doc->OnCommand(CChartDoc::ID_X_LABELS);   // the time axis off: the plot reaches the bottom
    EXPECT_EQ(view->PlotRect().bottom, 400);
    EXPECT_TRUE(view->TimeAxisRect().isEmpty());
    const int width = view->RightAxisWidth();
    doc->Settings().ChartFont.lfHeight = -8;    // a smaller font never narrows the axis
    view->RecalcLayout(true);
    EXPECT_EQ(view->RightAxisWidth(), width);
}

TEST_F(ChartViewTest, CoordinateMappingFollowsTheVisibleBars)
{
    CChartView* view = MakeChart("IBM", "D");
    const std::vector<FeedTime>& bars = view->VisibleBars();
    ASSERT_GT(bars.size(), 10u);
    const int n = int(bars.size());
    const int R = view->PlotRect().right;
    const int S = view->GetDocument()->Settings().BarSpacing;
    CFeedTRecordSet* set = view->GetDocument()->GetStudy(0)->GetRecordSet();
    ASSERT_NE(set, nullptr);
    long first = 0, last = 0;
    {
        CFeedReadLock lock(set);
        set->GetRecRange(&first, &last);
    }
    const tq::sim::BarRule rule = tq::sim::BarRule::OfWord(set->GetIntervalDWord());
    auto afterBars = [&](long k) { return FeedTime(rule.EndOf(rule.SlotOf(bars.back()) + k)); };
    auto beforeBars = [&](long k) { return FeedTime(rule.EndOf(rule.SlotOf(bars.front()) - k)); };
    ASSERT_EQ(afterBars(1) - bars.back(), (tq::sim::IsWeekday(int(bars.back() / 43200) + 1) ? 1u : 3u) * 43200u);

    struct Case { const char* what; long long got, expected; } cases[] = {
        {"IndexToX(last)", view->IndexToX(double(last)), R - 11},
        {"IndexToX(last-1)", view->IndexToX(double(last - 1)), R - 11 - S},
        {"IndexToX(last-0.5)", view->IndexToX(double(last) - 0.5), R - 11 - S / 2},
        {"TimeToX(after newest)", view->TimeToX(bars.back() + 100), R - 11},
        {"TimeToX(newest)", view->TimeToX(bars.back()), R - 11},
        {"TimeToX(first)", view->TimeToX(bars.front()), R - 11 - (n - 1) * S},
        {"TimeToX(before first)", view->TimeToX(bars.front() - 1), R - 11 - n * S},
        {"TimeToX(between 1st and 2nd)", view->TimeToX(bars[0] + 1), R - 11 - n * S},
        {"TimeToX(between)", view->TimeToX(bars[size_t(n - 3)] + 1), R - 11 - 2 * S},
        {"XToTime(newest column)", view->XToTime(R - 11), bars.back()},
        {"XToTime(one left)", view->XToTime(R - 11 - S), bars[size_t(n - 2)]},
        {"XToTime(right of newest)", view->XToTime(R - 2), bars.back()},
        {"XToTime(left of plot)", view->XToTime(-20), kNoCursorTime},
        {"IndexToTime(last)", view->IndexToTime(last), bars.back()},
        // Past the bars, the bars the market makes: daily closes on weekdays.
        {"IndexToTime(just after)", view->IndexToTime(last + 1), afterBars(1)},
        {"IndexToTime(far after)", view->IndexToTime(last + 10 * n), afterBars(10 * n)},
        {"IndexToTime(far before)", view->IndexToTime(first - 10 * n), beforeBars(10 * n)},
        {"TimeToIndex(newest)", view->TimeToIndex(bars.back()), last},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.what;
    }

    // The price under a row is the price drawn at that row.
    CChartStudy* price = view->GetDocument()->GetStudy(0);
    const WinRect pane = view->GetPaneRect(0);
    for (int y = pane.top + 10; y < pane.bottom - 10; y += 37) {
        EXPECT_EQ(price->ValueToY(price->YToValue(y)), y) << y;
    }
    EXPECT_EQ(view->PriceToY(price->YToValue(pane.top + 50)), pane.top + 50);
}

TEST_F(ChartViewTest, ChartWithoutStudiesMapsNothing)
{
    docs.push_back(std::make_unique<CChartDoc>());
    CChartView* view = MakeView(docs.back().get(), 300, 200);
    EXPECT_EQ(view->IndexToX(5), -1);
    EXPECT_EQ(view->TimeToX(1000), -1);
    EXPECT_EQ(view->IndexToTime(5), 0u);
    EXPECT_EQ(view->PriceToY(10.0), 0);
    EXPECT_EQ(view->XToTime(100), kNoCursorTime);
    const QImage image = view->RenderChart();
    EXPECT_EQ(LastChartPaintState().firstVisible, 0u);
    EXPECT_EQ(LastChartPaintState().drawMax, 0.0);
    EXPECT_FALSE(image.isNull());
}

// Distinct colours in the image and how many pixels have the given colour.
int CountColor(const QImage& image, QRgb color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
    return count;
}

TEST_F(ChartViewTest, ScreenshotShowsCandlesAxesAndLabels)
{
    CChartView* view = MakeChart("IBM", "5", 640, 420);
    CChartDoc* doc = view->GetDocument();
    doc->OnCommand(CChartDoc::ID_CANDLE_CHART);
    doc->Settings().BarSpacing = 6;
    doc->Settings().series[0].barWidth = 3;
    doc->Settings().series[0].candlePosColor = 0x00C000;   // green (colour reference)
    doc->Settings().series[0].candleNegColor = 0x0000FF;   // red
    view->RecalcPanes();
    view->RenderChart();
    const QImage image = view->RenderChart();
    ASSERT_EQ(image.size(), QSize(640, 420));
    if (const QByteArray dir = qgetenv("TQ_SCREENSHOT_DIR"); !dir.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(dir)).filePath("chart_candles.png"));

    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 4);
    EXPECT_GT(CountColor(image, ColorFromRef(0x00C000).rgb()), 50);   // up candles
    EXPECT_GT(CountColor(image, ColorFromRef(0x0000FF).rgb()), 50);   // down candles
    // The price axis holds dark label pixels; the time axis too.
    const WinRect axis = view->RightAxisRect();
    int dark = 0;
    for (int y = axis.top; y < axis.bottom; ++y)
        for (int x = axis.left + 2; x < axis.right; ++x)
            dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 30);
    dark = 0;
    const WinRect time = view->TimeAxisRect();
    for (int y = time.top + 1; y < time.bottom; ++y)
        for (int x = time.left; x < time.right; ++x)
            dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 30);
    EXPECT_GT(view->PriceLabelStep(), 0.0);

    // The window's own paint goes through the off-screen surface and shows the same chart.
    // The snapshot strip is a child window over the chart; the comparison is of the chart alone.
    if (auto* strip = view->findChild<QWidget*>(QString::number(CSnapshotWidget::kControlId)))
        strip->hide();
    const int before = view->PaintCount();
    view->repaint();
    EXPECT_GT(view->PaintCount(), before);
    const QImage grabbed = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(grabbed, image);
}

TEST_F(ChartViewTest, TimerRepaintsOnceEveryStudyHasItsData)
{
    CChartView* view = MakeChart("IBM", "D");
    CChartDoc* doc = view->GetDocument();
    auto probeA = std::make_unique<ProbeStudy>(), probeB = std::make_unique<ProbeStudy>();
    ProbeStudy* a = probeA.get();
    ProbeStudy* b = probeB.get();
    a->SetPaneId(0);
    b->SetPaneId(0);
    doc->AppendStudy(std::move(probeA));
    doc->AppendStudy(std::move(probeB));
    QCoreApplication::processEvents();

    struct Case { int id, aDirty, aPending, bDirty, bPending; bool repaint; } cases[] = {
        {1, 1, 0, 0, 1, false},   // one dirty, one pending: wait
        {1, 1, 0, 0, 0, true},
        {1, 0, 0, 0, 0, false},
        {2, 1, 0, 1, 0, false},   // another timer id changes nothing
        {1, 0, 0, 1, 0, true},
    };
    for (const Case& c : cases) {
        a->dirty = c.aDirty;
        a->pending = c.aPending;
        b->dirty = c.bDirty;
        b->pending = c.bPending;
        const int before = view->PaintCount();
        view->OnTimer(c.id);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->PaintCount() > before, c.repaint) << c.id << c.aDirty << c.aPending << c.bDirty << c.bPending;
    }
}

TEST_F(ChartViewTest, NewTradesRepaintTheChart)
{
    CChartView* view = MakeChart("IBM", "1");
    QCoreApplication::processEvents();
    const int before = view->PaintCount();
    ASSERT_TRUE(client.InjectTrade("IBM", 1000.0, 100));   // a new high: the whole view
    client.Pump();
    EXPECT_TRUE(tq::test::waitFor([&] { return view->PaintCount() > before; }, std::chrono::seconds(5)));
    double minimum = 0, maximum = 0;
    view->GetDocument()->GetStudy(0)->GetDataRange(&minimum, &maximum);
    EXPECT_GE(maximum, 1000.0);
}

TEST_F(ChartViewTest, CursorTimeReachesTheOtherChartsOnly)
{
    CChartView* first = MakeChart("IBM", "D");
    CChartView* second = MakeChart("MSFT", "D");
    second->GetDocument()->Settings().CursorTracking = 1;
    first->GetDocument()->Settings().CursorTracking = 1;
    const auto& bars = second->VisibleBars();
    ASSERT_GT(bars.size(), 5u);
    const int R = second->PlotRect().right;
    const int S = second->GetDocument()->Settings().BarSpacing;

    BroadcastToChartViews(first, bars[bars.size() - 3]);
    EXPECT_EQ(second->CrosshairX(), R - 11 - 2 * S);
    EXPECT_EQ(first->CrosshairX(), -1);   // the sender never hears its own time
    EXPECT_EQ(second->CursorBarOffset(), -2);
    BroadcastToChartViews(first, bars[bars.size() - 3] + 1);   // between bars: the older bar
    EXPECT_EQ(second->CrosshairX(), R - 11 - 2 * S);
    BroadcastToChartViews(first, kNoCursorTime);
    EXPECT_EQ(second->CrosshairX(), -1);

    // The receiving chart's cursor window shows the values of the bar it was pointed at.
    ASSERT_TRUE(second->OnCmdMsg(CChartView::ID_CURSOR_WINDOW, nullptr));
    CCursorWindow* window = second->CursorWindow();
    ASSERT_TRUE(window && window->isVisible());
    BroadcastToChartViews(first, bars.back());
    const auto newest = window->LastRows();
    BroadcastToChartViews(first, bars[bars.size() - 4]);
    EXPECT_NE(window->LastRows(), newest);
    BroadcastToChartViews(first, bars.back());
    EXPECT_EQ(window->LastRows(), newest);
    BroadcastToChartViews(first, kNoCursorTime);
    second->GetDocument()->Settings().CursorTracking = 0;
    BroadcastToChartViews(first, bars.back());
    EXPECT_EQ(second->CrosshairX(), -1);

    // Registration: twice listed, once removed.
    const int listed = int(OpenChartViews().size());
    RegisterChartView(second, true);
    EXPECT_EQ(int(OpenChartViews().size()), listed + 1);
    RegisterChartView(second, false);
    EXPECT_EQ(int(OpenChartViews().size()), listed);
    EXPECT_TRUE(OpenChartViews().contains(second));
}

TEST_F(ChartViewTest, KeysAndWheelScrollByTheDesignedSteps)
{
    CChartView* view = MakeChart("IBM", "D", 400 + 60, 300);
    CChartDoc* doc = view->GetDocument();
    doc->Settings().BarSpacing = 5;
    const int plotWidth = view->PlotRect().width();
    struct Case { int key; Qt::KeyboardModifiers mods; int scrolled; } cases[] = {
        {Qt::Key_Left, Qt::NoModifier, -1},
        {Qt::Key_Right, Qt::NoModifier, 1},
        {Qt::Key_Right, Qt::ControlModifier, int(double(plotWidth) / 5 * 0.8)},
        {Qt::Key_Left, Qt::ControlModifier, -int(double(plotWidth) / 5 * 0.8)},
    };
    for (const Case& c : cases) {
        const int before = doc->Settings().ChartOffset;
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
        QApplication::sendEvent(view, &press);
        EXPECT_EQ(doc->Settings().ChartOffset - before, c.scrolled) << c.key;
    }
    struct { int delta, scrolled; } wheels[] = {{120, 1}, {60, 0}, {-240, -2}};
    for (const auto& w : wheels) {
        const int before = doc->Settings().ChartOffset;
        QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, w.delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        EXPECT_EQ(doc->Settings().ChartOffset - before, w.scrolled) << w.delta;
    }
}

TEST_F(ChartViewTest, SavedChartReopensWithTheSameLook)
{
    CChartView* view = MakeChart("IBM", "D", 520, 360);
    CChartDoc* doc = view->GetDocument();
    doc->OnCommand(CChartDoc::ID_CANDLE_CHART);
    doc->OnCommand(CChartDoc::ID_INCREASE_SPACING);
    doc->Settings().ChartBG = 0x00F0F0F0;
    // A dragged splitter, to heights that whole percentages of the pane area give back exactly
    // (the file keeps shares in whole percent).
    const int available = view->PlotRect().height() - doc->GetPaneGap();
    int share = 70;
    while (share > 51 && (share * available) % 100 != 0)
        --share;
    doc->Panes()[0].height = share * available / 100;
    doc->Panes()[1].height = available - doc->Panes()[0].height;
    const bool exact = (share * available) % 100 == 0;
    view->RecalcPanes();
    const QImage original = view->RenderChart();

    QTemporaryDir dir;
    const QString path = dir.filePath("ibm.chart");
    ASSERT_TRUE(doc->SaveChartStyle(path));

    docs.push_back(std::make_unique<CChartDoc>());
    CChartDoc* reopened = docs.back().get();
    ASSERT_TRUE(reopened->OnOpenDocument(path));
    EXPECT_EQ(reopened->GetSymbol(), "IBM");
    EXPECT_EQ(reopened->GetInterval(), "D");
    CChartView* second = MakeView(reopened, 520, 360);
    EXPECT_NEAR(second->GetPaneRect(0).bottom, view->GetPaneRect(0).bottom, exact ? 0 : 1);
    const QImage copy = second->RenderChart();
    if (const QByteArray out = qgetenv("TQ_SCREENSHOT_DIR"); !out.isEmpty()) {
        original.save(QDir(QString::fromLocal8Bit(out)).filePath("chart_saved.png"));
        copy.save(QDir(QString::fromLocal8Bit(out)).filePath("chart_reopened.png"));
    }
    if (exact) {
        EXPECT_EQ(copy, original);
    }
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

TEST_F(ChartViewTest, TimeAxisDragChangesSpacingOneStepPerMove)
{
    CChartView* view = MakeChart("IBM", "D");
    CChartDoc* doc = view->GetDocument();
    const int y = view->TimeAxisRect().top + 3;
    struct Case { int startSpacing, move, spacing; } cases[] = {
        {4, -3, 4},    // three pixels: nothing
        {4, -5, 5},    // left: wider bars, one step however far
        {4, -60, 5},
        {4, 60, 3},
        {24, -60, 24}, // never above 24
    };
    for (const Case& c : cases) {
        doc->Settings().BarSpacing = c.startSpacing;
        Mouse(view, QEvent::MouseButtonPress, {300, y});
        Mouse(view, QEvent::MouseMove, {300 + c.move, y});
        Mouse(view, QEvent::MouseButtonRelease, {300 + c.move, y});
        EXPECT_EQ(doc->Settings().BarSpacing, c.spacing) << c.startSpacing << " " << c.move;
    }
}

TEST_F(ChartViewTest, PlotDragScrollsWholeBarsAndSplitterDragResizesPanes)
{
    CChartView* view = MakeChart("IBM", "D");
    CChartDoc* doc = view->GetDocument();
    doc->Settings().BarSpacing = 5;
    const int offset = doc->Settings().ChartOffset;
    Mouse(view, QEvent::MouseButtonPress, {200, 100});
    Mouse(view, QEvent::MouseMove, {197, 100});   // less than one bar: no scroll
    EXPECT_EQ(doc->Settings().ChartOffset, offset);
    Mouse(view, QEvent::MouseMove, {170, 100});
    Mouse(view, QEvent::MouseButtonRelease, {170, 100});
    EXPECT_EQ(doc->Settings().ChartOffset, offset + 6);
    EXPECT_FALSE(doc->IsLinkHeld());

    const WinRect top = view->GetPaneRect(0);
    const int h0 = doc->Panes()[0].height, h1 = doc->Panes()[1].height;
    const QPoint gap(100, top.bottom + 1);
    Mouse(view, QEvent::MouseButtonPress, gap);
    Mouse(view, QEvent::MouseMove, gap + QPoint(0, -30));
    Mouse(view, QEvent::MouseButtonRelease, gap + QPoint(0, -30));
    EXPECT_EQ(doc->Panes()[0].height, h0 - 30);
    EXPECT_EQ(doc->Panes()[1].height, h1 + 30);
    EXPECT_EQ(view->GetPaneRect(1).top, top.bottom - 30 + doc->GetPaneGap());
}

TEST_F(ChartViewTest, APaneGapIsARaisedEdge)
{
    CChartView* view = MakeChart("IBM", "D");
    ASSERT_TRUE(view->AddStudyByCommand(32845));   // RSI, in a pane of its own
    if (auto* strip = view->findChild<QWidget*>(QString::number(CSnapshotWidget::kControlId)))
        strip->hide();
    view->repaint();
    const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPalette& pal = view->palette();
    const WinRect above = view->GetPaneRect(0), plot = view->GetPlotRect();
    const int gap = view->GetDocument()->GetPaneGap();
    ASSERT_GE(gap, 3);
    const int top = above.bottom, bottom = above.bottom + gap - 1, x = (plot.left + plot.right) / 2;
    const auto at = [&](int px, int py) { return image.pixel(px, py); };
    const auto colour = [&](QPalette::ColorRole role) { return pal.color(role).rgb(); };
    EXPECT_EQ(at(x, top), colour(QPalette::Button));
    EXPECT_EQ(at(x, top + 1), gap > 3 ? colour(QPalette::Light) : colour(QPalette::Dark));
    EXPECT_EQ(at(x, bottom - 1), colour(QPalette::Dark));
    EXPECT_EQ(at(x, bottom), colour(QPalette::Shadow));
    EXPECT_EQ(at(plot.left, top + 1), colour(QPalette::Button));
    EXPECT_EQ(at(plot.right - 1, top + 1), colour(QPalette::Shadow));
}

TEST_F(ChartViewTest, ChangedLastBarInsideTheRangeRepaintsOnlyItsColumn)
{
    CChartView* view = MakeChart("IBM", "1");
    view->repaint();
    QCoreApplication::processEvents();
    double minimum = 0, maximum = 0;
    view->GetDocument()->GetStudy(0)->GetDataRange(&minimum, &maximum);
    ASSERT_LT(minimum, maximum);
    // The first trade may open a new minute (a new record: the whole view); the next one, half a
    // second later, changes that record in place.
    ASSERT_TRUE(client.InjectTrade("IBM", (minimum + maximum) / 2, 100));
    client.Pump();
    QCoreApplication::processEvents();
    view->repaint();
    const int before = view->PaintCount();
    ASSERT_TRUE(client.InjectTrade("IBM", (minimum + maximum) / 2 + 0.01, 100));
    client.Pump();
    ASSERT_TRUE(tq::test::waitFor([&] { return view->PaintCount() > before; }, std::chrono::seconds(5)));
    EXPECT_LT(view->LastPaintRect().width(), view->width() / 2);
    EXPECT_GT(view->LastPaintRect().right(), view->PlotRect().right - 11);
}

TEST_F(ChartViewTest, TimeLabelsNeverOverlapAndTheAxisHeightFollowsTheSecondRow)
{
    CChartView* view = MakeChart("IBM", "5");
    QImage image(view->size(), QImage::Format_RGB32);
    QPainter p(&image);
    p.setFont(FontFromLogFont(view->GetDocument()->Settings().ChartFont));
    const QFontMetrics fm(p.font());
    const int w = fm.horizontalAdvance("10:00");
    const int space = fm.horizontalAdvance(" ");
    // Labels go right to left; the limit is the left edge of the last label placed.
    struct Case { int x; bool tick; int limit; int result; } cases[] = {
        {300, true, 500, 300 - w / 2},
        {300, true, 300 + w / 2 + space, 300 + w / 2 + space},       // would touch: skipped
        {300, true, 300 + w / 2 + space + 1, 300 - w / 2},
        {300, false, 300 + space + w, 300 + space + w},              // without a tick: its left is x
        {300, false, 300 + space + w + 1, 300},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view->DrawTimeLabel(p, c.x, 10, "10:00", c.limit, c.tick), c.result) << c.x << " " << c.limit;
    }
    p.end();

    CChartDoc* doc = view->GetDocument();
    const QFontMetrics chartFm(FontFromLogFont(doc->Settings().ChartFont));
    const int h = std::max(chartFm.height(), chartFm.boundingRect("ABCDabcdZQqz1234").height());
    EXPECT_EQ(view->TimeAxisRect().height(), 2 * h);
    doc->OnCommand(CChartDoc::ID_X_MAJOR_LABELS);
    EXPECT_EQ(view->TimeAxisRect().height(), std::max(chartFm.height(), chartFm.boundingRect("ABCDabcdZQqz1234").height()) + 2);
}

QAction* FindAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = FindAction(a->menu(), text))
                return inner;
    }
    return nullptr;
}

TEST_F(ChartViewTest, ChartMenuShowsAndRunsTheDocumentCommands)
{
    CChartView* view = MakeChart("IBM", "D");
    CChartDoc* doc = view->GetDocument();
    doc->OnCommand(CChartDoc::ID_CANDLE_CHART);
    std::unique_ptr<QMenu> menu(view->BuildChartMenu(view));
    QAction* candle = FindAction(menu.get(), "Candlestick Chart");
    ASSERT_NE(candle, nullptr);
    EXPECT_TRUE(candle->isChecked());
    EXPECT_FALSE(FindAction(menu.get(), "OHLC Chart")->isChecked());
    EXPECT_FALSE(FindAction(menu.get(), "Increase Spacing")->isCheckable());
    FindAction(menu.get(), "Line Chart")->trigger();
    EXPECT_EQ(doc->Settings().series[0].chartType, 2);

    // The volume pane's study can be removed; its emptied pane goes to the price pane.
    QAction* remove = FindAction(menu.get(), "Remove: Volume");
    ASSERT_NE(remove, nullptr);
    const int price = doc->Panes()[0].height, volume = doc->Panes()[1].height;
    remove->trigger();
    EXPECT_EQ(doc->StudyCount(), 1);
    ASSERT_EQ(doc->Panes().size(), 1u);
    EXPECT_EQ(doc->Panes()[0].height, view->PlotRect().height());
    EXPECT_GE(doc->Panes()[0].height, price + volume);
}

TEST_F(ChartViewTest, ScaleMenuTogglesAStudysValueTag)
{
    CChartView* view = MakeChart("IBM", "D");
    CChartDoc* doc = view->GetDocument();
    const WinRect axis = view->RightAxisRect();
    ASSERT_FALSE(axis.isEmpty());
    struct { QPoint at; bool onAxis; } points[] = {
        {{axis.left + 2, 20}, true},
        {{axis.left + 2, view->GetPaneRect(1).top + 5}, true},      // an indicator pane's axis too
        {{view->PlotRect().left + 20, 20}, false},
        {{axis.left + 2, view->TimeAxisRect().top + 2}, false},   // the time axis is not a price axis
    };
    for (const auto& c : points) {
        EXPECT_EQ(view->IsOnPriceAxis(c.at), c.onAxis) << c.at.x() << "," << c.at.y();
    }

    std::unique_ptr<QMenu> menu(view->BuildScaleMenu(view));
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2 + doc->StudyCount());
    EXPECT_EQ(actions[0]->text(), "Set Scale...");
    QAction* price = FindAction(menu.get(), "Price");
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->data().toInt(), 7901);
    EXPECT_EQ(FindAction(menu.get(), "Volume")->data().toInt(), 7902);
    EXPECT_TRUE(price->isChecked());

    // The close tag widens the price axis; switching it off lets the axis shrink back and marks
    // the chart modified.
    view->RenderChart();
    const int tagged = view->RightAxisWidth();
    doc->SetModifiedFlag(false);
    price->trigger();
    EXPECT_EQ(doc->GetStudy(0)->ShowsStudyLabel(), 0);
    EXPECT_TRUE(doc->IsModified());
    const QImage untagged = view->RenderChart();
    EXPECT_LE(view->RightAxisWidth(), tagged);
    std::unique_ptr<QMenu> again(view->BuildScaleMenu(view));
    QAction* priceAgain = FindAction(again.get(), "Price");
    EXPECT_FALSE(priceAgain->isChecked());
    priceAgain->trigger();
    EXPECT_EQ(doc->GetStudy(0)->ShowsStudyLabel(), 1);
    EXPECT_NE(view->RenderChart(), untagged);   // the tag is drawn again
}

} // namespace

TEST_F(ChartViewTest, LabelsStayInsideTheirPanesAndClearOfEachOtherAndOfTheBars)
{
    const struct { const char* interval; int w, h, spacing; } cases[] = {
        {"5", 640, 420, 6}, {"5", 900, 300, 4}, {"5", 500, 600, 9}, {"1", 640, 420, 5},
        {"15", 700, 380, 7}, {"D", 640, 420, 6}, {"D", 420, 330, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.interval) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                     " spacing " + std::to_string(c.spacing));
        CChartView* view = MakeChart("IBM", c.interval, c.w, c.h);
        view->GetDocument()->Settings().BarSpacing = c.spacing;
        view->RecalcPanes();
        view->RenderChart();
        view->RenderChart();
        ASSERT_FALSE(view->LastPriceLabels().empty());
        // Price labels sit on the axis beside their pane, all of their height within it.
        for (const auto& label : view->LastPriceLabels()) {
            EXPECT_GE(label.rect.top(), label.pane.top()) << label.text.toStdString();
            EXPECT_LE(label.rect.bottom(), label.pane.bottom()) << label.text.toStdString();
        }

        const QFontMetrics fm(FontFromLogFont(view->GetDocument()->Settings().ChartFont));
        const bool intraday = QByteArray(c.interval) != "D";
        const int gap = intraday ? fm.horizontalAdvance("12:35") / 2 : fm.horizontalAdvance(" ");
        std::vector<CChartView::PlacedLabel> times = view->LastTimeLabels();
        ASSERT_GE(times.size(), 2u);
        std::sort(times.begin(), times.end(), [](const auto& a, const auto& b) { return a.rect.left() < b.rect.left(); });
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i].rect.left() - times[i - 1].rect.right() - 1, gap)
                << times[i - 1].text.toStdString() << " | " << times[i].text.toStdString();

        // The copyright notice lies off the bars and clear of the time labels.
        const QRect notice = view->LastCopyrightRect();
        ASSERT_FALSE(notice.isEmpty());
        EXPECT_FALSE(notice.intersects(view->PlotRect().toQRect()));
        for (const auto& t : times)
            EXPECT_FALSE(t.rect.intersects(notice)) << t.text.toStdString();
    }
}

TEST_F(ChartViewTest, AChartWithoutBarsSaysWhy)
{
    const struct { const char* symbol; const char* says; } cases[] = {
        {"ZZZZ9", "No data for ZZZZ9"},
        {"", "No symbol"},
        {"IBM", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        CChartView* view = MakeChart(c.symbol, "5");
        for (int i = 0; i < 5; ++i) {
            client.Pump();
            QCoreApplication::processEvents();
        }
        view->RenderChart();
        if (*c.says)
            EXPECT_TRUE(view->LastDataNotice().startsWith(QString::fromLatin1(c.says))) << view->LastDataNotice().toStdString();
        else
            EXPECT_TRUE(view->LastDataNotice().isEmpty()) << view->LastDataNotice().toStdString();
    }
}

TEST_F(ChartViewTest, EveryIntervalOfTheSymbolBarOpensAChartWithBars)
{
    CSymbolLinkHub hub;
    CSymbolBar bar;
    SetSymbolLinkHub(&hub);
    bar.Initialise();
    hub.AddSymbolBar(&bar);
    client.Step(400);   // some trades of the day, for the tick chart
    for (const QString& interval : CSymbolBar::DefaultIntervals()) {
        SCOPED_TRACE(interval.toStdString());
        bar.ShowSymbolAndInterval(QStringLiteral("IBM"), interval);
        docs.push_back(std::make_unique<CChartDoc>());
        CChartDoc* doc = docs.back().get();
        doc->OnNewDocument();   // takes the bar's symbol and interval, as File > New > Chart does
        CChartView* view = MakeView(doc, 600, 400);
        for (int i = 0; i < 5; ++i) {
            client.Pump();
            QCoreApplication::processEvents();
        }
        view->RenderChart();
        EXPECT_TRUE(view->LastDataNotice().isEmpty()) << view->LastDataNotice().toStdString();
        EXPECT_FALSE(view->VisibleBars().empty());
    }
    SetSymbolLinkHub(nullptr);
}

// A tick chart names a time once where several ticks share it, at any spacing; the crosshair
// stands on the column the tools place a point on, at every pixel across the plot.
TEST_F(ChartViewTest, TickAxisNamesATimeOnceAndTheCrosshairTakesTheToolsColumn)
{
    client.Step(3000);
    // A burst of trades within one two-second time: many ticks share it.
    for (int i = 0; i < 120; ++i)
        client.InjectTrade("IBM", 100 + 0.01 * (i % 7), 100);
    client.Pump();
    CChartView* view = MakeChart("IBM", "T");
    for (int i = 0; i < 3; ++i) {
        client.Pump();
        QCoreApplication::processEvents();
    }
    CChartDoc* doc = view->GetDocument();
    for (int spacing : {2, 3, 5, 8, 13}) {
        SCOPED_TRACE(spacing);
        doc->Settings().BarSpacing = spacing;
        view->RenderChart();
        std::vector<std::string> texts;
        for (const auto& label : view->LastTimeLabels())
            texts.push_back(label.text.toStdString());
        ASSERT_FALSE(texts.empty());
        std::vector<std::string> once = texts;
        std::sort(once.begin(), once.end());
        EXPECT_EQ(std::unique(once.begin(), once.end()), once.end()) << "a time named twice";

        doc->Settings().CursorTracking = 1;
        const WinRect plot = view->PlotRect();
        const int y = (plot.top + plot.bottom) / 2;
        int columns = 0;
        for (int x = plot.left; x <= plot.right; ++x) {
            view->TrackCursor(x, y + 4);
            if (view->IsPastNewestColumn(x)) {
                EXPECT_EQ(view->CrosshairX(), -1) << "x " << x;
                continue;
            }
            const CChartPoint at = view->PointAt(QPoint(x, y), 0);
            if (!at.IsPlaced())
                continue;
            EXPECT_EQ(view->CrosshairX(), view->ToolView().PointToX(at)) << "x " << x;
            ++columns;
        }
        EXPECT_GT(columns, 40);
    }
}

TEST(ChartViewHelpers, PriceTypeDenominatorsOfTheAxisAndTheCursor)
{
    struct { int code; uint64_t chart, cursor; } cases[] = {
        {0, 1, 1},       {3, 8, 8},         {8, 32, 256},   {10, 1024, 1024}, {11, 10, 10},
        {12, 100, 100},  {20, 10000000000ull, 10000000000ull}, {21, 10, 10}, {30, 100, 100},
        {31, 256, 256},  {255, 256, 256},   {-1, 256, 256},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChartPriceTypeDenominator(c.code), c.chart) << c.code;
        EXPECT_EQ(CursorPriceDenominator(c.code), c.cursor) << c.code;
    }
}

TEST_F(ChartViewTest, ThreeStudyPanesLeaveAPricePaneThatShowsItsBars)
{
    // As a new user does it: studies added to a chart of 560x380, or to a maximised chart that
    // is then restored to that size.
    for (const bool addedLarge : {false, true}) {
        SCOPED_TRACE(addedLarge ? "added maximised, then restored" : "added at 560x380");
        CChartView* view = addedLarge ? MakeChart("IBM", "D", 1400, 1000) : MakeChart("IBM", "D", 560, 380);
        for (int id : {32845, 32844, 32837})   // RSI, MACD, Stochastic
            ASSERT_TRUE(view->AddStudyByCommand(id));
        view->resize(560, 380);
        for (int i = 0; i < 3; ++i) {
            client.Pump();
            QCoreApplication::processEvents();
        }
        const QImage image = view->RenderChart();
        const int plot = view->PlotRect().height();
        const WinRect price = view->GetPaneRect(0);
        EXPECT_GE(price.height(), plot / 4) << "price pane " << price.height() << " of " << plot;
        int total = price.height();
        for (int i = 1; i < int(view->GetDocument()->Panes().size()); ++i) {
            EXPECT_GE(view->GetPaneRect(i).height(), 16) << "pane " << i;
            total += view->GetPaneRect(i).height() + view->GetDocument()->GetPaneGap();
        }
        EXPECT_EQ(total, plot);
        // Bars in the price pane: candle colours in the plot's right half.
        const QColor background = ColorFromRef(view->GetDocument()->Settings().ChartBG);
        int marked = 0;
        for (int y = price.top + 2; y < price.bottom - 2; ++y)
            for (int x = view->PlotRect().right - 200; x < view->PlotRect().right - 12; ++x)
                marked += image.pixelColor(x, y) != background;
        EXPECT_GT(marked, 500) << "the price pane shows its bars";
    }
}

// A tag is as wide as its text, one pixel off its axis' inner edge; a text with nothing left after
// its leading zeroes (Momentum's zero line) paints no tag at all.
TEST_F(ChartViewTest, ValueTagsAreTheirTextsWidthAndAnEmptyTextPaintsNothing)
{
    CChartView* view = MakeChart("IBM", "D", 640, 420);
    ASSERT_TRUE(view->AddStudyByCommand(32846));   // Momentum, with its zero line
    CChartDoc* doc = view->GetDocument();
    const CChartStudy* momentum = doc->Studies().back().get();
    ASSERT_EQ(momentum->GetStudyType(), kStudyMOM);
    const QFontMetrics fm(FontFromLogFont(doc->Settings().ChartFont));
    for (const int zeroes : {1, 0}) {
        SCOPED_TRACE(zeroes ? "leading zeroes shown" : "leading zeroes dropped");
        doc->Settings().DisplayLeadingZeroes = zeroes;
        for (int i = 0; i < 3; ++i) {
            client.Pump();
            QCoreApplication::processEvents();
            view->RenderChart();
        }
        const QImage image = view->RenderChart();
        const QRect pane = momentum->PaneRect().toQRect();
        const WinRect left = view->LeftAxisRect(), right = view->RightAxisRect();
        int zeroTags = 0;
        for (const auto& tag : view->LastValueTags()) {
            SCOPED_TRACE(tag.text.toStdString());
            EXPECT_FALSE(tag.text.isEmpty());
            EXPECT_EQ(tag.rect.width(), fm.horizontalAdvance(tag.text));
            if (tag.rect.left() < view->PlotRect().left)
                EXPECT_EQ(tag.rect.left(), left.right - fm.horizontalAdvance(tag.text) - 1);
            else
                EXPECT_EQ(tag.rect.left(), right.left + 1);
            zeroTags += tag.pane == pane && tag.text == QStringLiteral("0");
        }
        EXPECT_EQ(zeroTags, zeroes ? 1 : 0);
        // Nothing in the zero line's colour stands on the right axis beside the zero line.
        for (const StudyValueLabel& label : momentum->ValueLabels()) {
            if (label.text != "0")
                continue;
            const QColor colour = ColorFromRef(label.color);
            int painted = 0;
            for (int y = label.y - fm.height() / 2; y < label.y + fm.height() / 2; ++y)
                for (int x = right.left + 1; x < right.left + 3; ++x)
                    painted += image.pixelColor(x, y) == colour;
            EXPECT_EQ(painted > 0, zeroes == 1);
        }
    }
}

TEST_F(ChartViewTest, ValueTagsOfAPaneDoNotCoverEachOtherAndTitlesStayOnTop)
{
    CChartView* view = MakeChart("IBM", "D", 560, 380);
    for (int id : {32845, 32844})   // RSI (its value and the 70 and 30 levels), MACD (three tags)
        ASSERT_TRUE(view->AddStudyByCommand(id));
    for (int i = 0; i < 3; ++i) {
        client.Pump();
        QCoreApplication::processEvents();
    }
    view->RenderChart();
    const auto& tags = view->LastValueTags();
    ASSERT_GE(tags.size(), 6u);
    for (size_t a = 0; a < tags.size(); ++a)
        for (size_t b = a + 1; b < tags.size(); ++b)
            EXPECT_FALSE(tags[a].rect.intersects(tags[b].rect))
                << tags[a].text.toStdString() << " and " << tags[b].text.toStdString();
    // A title stays readable over what its own study drew after it.
    view->AddStudy(std::make_unique<CoveringStudy>());
    const QImage covered = view->RenderChart();
    const CChartStudy* covering = view->GetDocument()->Studies().back().get();
    const CChartStudy::PlacedTitle& title = covering->LastTitle();
    ASSERT_EQ(title.text, QStringLiteral("Covering title"));
    const QFontMetrics fm(FontFromLogFont(view->GetDocument()->Settings().ChartFont));
    int dark = 0;
    for (int y = title.baseline.y() - fm.ascent(); y < title.baseline.y() + fm.descent(); ++y)
        for (int x = title.baseline.x(); x < title.baseline.x() + fm.horizontalAdvance(title.text); ++x)
            dark += covered.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(dark, 20);
}

TEST(ChartViewHelpers, ThePricePaneKeepsItsFloor)
{
    struct {
        std::vector<int> heights;
        int available;
        std::vector<int> expected;
    } cases[] = {
        {{20, 110, 110, 110}, 350, {70, 94, 94, 92}},   // raised to a fifth, from the study panes alike
        {{150, 100, 100}, 350, {150, 100, 100}},        // above the floor: as the user left it
        {{10, 30, 17}, 57, {11, 30, 16}},               // study panes keep 16 pixels each
        {{40, 600}, 640, {100, 540}},                   // a tall chart: 100 pixels are enough
        {{5}, 100, {5}},                                // no study pane to take from
    };
    for (const auto& c : cases) {
        std::vector<CChartPane> panes;
        for (int h : c.heights)
            panes.push_back(CChartPane{h});
        KeepPricePaneFloor(panes, c.available);
        std::vector<int> got;
        for (const CChartPane& p : panes)
            got.push_back(p.height);
        EXPECT_EQ(got, c.expected) << c.heights[0];
    }
}

TEST_F(ChartViewTest, PaneSharesSurviveAnySequenceOfResizesAndNoPaneIsNegative)
{
    CChartView* view = MakeChart("IBM", "D", 600, 400);
    for (int id : {32845, 32844, 32837})   // RSI, MACD, Stochastic: a pane each
        ASSERT_TRUE(view->AddStudyByCommand(id));
    view->RecalcPanes();
    auto heights = [&] {
        std::vector<int> out;
        for (int i = 0; i < int(view->GetDocument()->Panes().size()); ++i)
            out.push_back(view->GetPaneRect(i).height());
        return out;
    };
    const std::vector<int> start = heights();
    ASSERT_GE(start.size(), 2u);
    const QSize sizes[] = {{600, 300}, {600, 180}, {200, 60}, {600, 230}, {300, 90}, {600, 400}};
    for (const QSize& size : sizes) {
        view->resize(size);
        QCoreApplication::processEvents();
        view->RecalcPanes();
        for (int h : heights())
            EXPECT_GE(h, 0) << size.width() << "x" << size.height();
    }
    EXPECT_EQ(heights(), start) << "back at the first size";
}

// The price axis of the three kinds of instrument side by side (a cents stock, a five-decimal
// forex pair and a four-decimal penny stock from data files) at several heights and zooms: each
// label is its grid line's price written in the instrument's decimals (rounded, never a tick
// low: "70.59" for 70.60 was the old fault), no two labels read the same, and the lines are
// whole ticks apart (never finer than one tick: "0.0051" nine times was).
TEST(ChartPriceAxis, LabelsAreTheirLinesPricesInTheInstrumentsDecimals)
{
    dravix::SimOptions options = tq::test::ManualMarket(50);
    options.dataFolder = tq::test::dataPath("sim/decimals").toStdString();
    DravixClient client(options);
    CDravixFeed feed(&client);
    client.SimLogon("tester");
    g_pDataFeed = &feed;
    const struct { const char* symbol; int decimals; } kinds[] = {{"IBM", 2}, {"EURUSD", 5}, {"PENY", 4}};
    const struct { const char* interval; int w, h, spacing; } shapes[] = {
        {"D", 600, 400, 6}, {"D", 500, 760, 14}, {"D", 700, 260, 3}, {"D", 820, 900, 30},
        {"5", 640, 300, 3}, {"5", 820, 900, 9}, {"1", 600, 520, 5},
    };
    for (const auto& kind : kinds) {
        for (const auto& shape : shapes) {
            // A data file holds daily bars only.
            if (kind.decimals != 2 && std::string(shape.interval) != "D")
                continue;
            SCOPED_TRACE(std::string(kind.symbol) + " " + shape.interval + " " + std::to_string(shape.w) + "x" +
                         std::to_string(shape.h) + " spacing " + std::to_string(shape.spacing));
            CChartDoc doc;
            doc.OnNewDocument();
            doc.OnLinkChange(kind.symbol, shape.interval, 0, 0, 0, 1);
            CChartView view(&doc);
            view.resize(shape.w, shape.h);
            view.show();
            client.Pump();
            QCoreApplication::processEvents();
            doc.Settings().BarSpacing = shape.spacing;
            // The close tag off: a label under it yields to it, and here every line's label counts.
            ASSERT_NE(doc.GetStudy(0), nullptr);
            doc.GetStudy(0)->SetShowStudyLabel(0);
            view.RecalcPanes();
            view.RenderChart();
            view.RenderChart();
            const CChartStudy* price = doc.GetStudy(0);
            const QRect pane = view.GetPaneRect(0).toQRect();
            std::vector<std::pair<int, QString>> labels;   // line row, text; right axis only
            for (const auto& label : view.LastPriceLabels())
                if (label.pane.top() == pane.top() && label.pane.bottom() == pane.bottom() &&
                    label.rect.left() >= view.PlotRect().right)
                    labels.push_back({label.rect.top() + label.rect.height() / 2, label.text});
            ASSERT_GE(labels.size(), 2u);
            std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            const double tick = std::pow(10.0, -kind.decimals);
            std::vector<long long> ticks;
            QSet<QString> seen;
            for (const auto& [row, text] : labels) {
                EXPECT_FALSE(seen.contains(text)) << "twice: " << text.toStdString();
                seen.insert(text);
                const qsizetype point = text.indexOf(QLatin1Char('.'));
                EXPECT_EQ(point < 0 ? 0 : text.size() - point - 1, kind.decimals) << text.toStdString();
                bool ok = false;
                const double value = text.toDouble(&ok);
                ASSERT_TRUE(ok) << text.toStdString();
                // The label sits on the row of the price it names.
                EXPECT_NEAR(price->ValueToY(value), row, 1) << text.toStdString();
                ticks.push_back(std::llround(value / tick));
            }
            // Bottom to top: one step, whole ticks and at least one, between every two labels,
            // and every label a multiple of that step.
            const long long step = ticks[1] - ticks[0];
            EXPECT_GE(step, 1);
            for (size_t k = 1; k < ticks.size(); ++k)
                EXPECT_EQ(ticks[k] - ticks[k - 1], step) << labels[k].second.toStdString();
            EXPECT_EQ(ticks[0] % step, 0) << labels[0].second.toStdString();
        }
    }
    g_pDataFeed = nullptr;
}

// A feed whose daily bars carry the price type a test gives, written as the market-data library
// writes prices ("100 1/32" for a binary type).
class PriceTypeBarsFeed final : public CBaseDataFeed {
public:
    explicit PriceTypeBarsFeed(DravixClient* writer) : m_writer(writer) {}
    bool Connect(QObject*) override { return true; }
    int GetConnectionStatus() override { return kFeedStatusLoggedOn; }
    CFeedTRecordSet* CreateTRecordSet(const char*) override { return new studytest::FakeBars(next); }
    void DeleteTRecordSet(CFeedTRecordSet* set) override { delete set; }
    void PriceToBuff(DWORD price, BYTE priceType, char* buffer, int length) override
    {
        m_writer->PriceToBuff(price, priceType, buffer, length);
    }
    const char* GetServerName() override { return "bars"; }
    studytest::BarData next;

private:
    DravixClient* m_writer;
};

// A chart's price axis steps in whole units of the chart's own denominator of its price type,
// which for code 8 is 32 where the feed counts 256ths: bars two units tall, so the finest step
// the type allows is taken, get labels exactly one unit apart, each a whole number of units and
// each on its own line. The other codes' axes keep their feed's unit.
TEST(ChartPriceAxis, StepsInTheChartsUnitOfThePriceType)
{
    DravixClient client(tq::test::ManualMarket(50));
    PriceTypeBarsFeed feed(&client);
    g_pDataFeed = &feed;
    const struct { int code; long long perUnit; } cases[] = {
        {8, 32},    // the chart's 32nds, not the feed's 256ths
        {3, 8}, {4, 16}, {12, 100}, {14, 10000}, {25, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("price type " + std::to_string(c.code));
        const double unit = 1.0 / double(c.perUnit);
        feed.next = {};
        feed.next.fields = {"Open", "High", "Low", "Close"};
        feed.next.priceType = BYTE(c.code);
        // Forty bars between 100 and 100 + 2 units, on the unit's grid.
        for (int r = 0; r < 40; ++r) {
            const double low = 100.0 + unit * (r % 2), high = low + unit;
            feed.next.records.push_back({low, high, low, high});
        }
        CChartDoc doc;
        doc.OnNewDocument();
        doc.OnLinkChange("TEST", "D", 0, 0, 0, 1);
        CChartView view(&doc);
        view.resize(600, 700);
        view.show();
        QCoreApplication::processEvents();
        ASSERT_NE(doc.GetStudy(0), nullptr);
        doc.GetStudy(0)->SetShowStudyLabel(0);
        view.RecalcPanes();
        view.RenderChart();
        view.RenderChart();
        const CChartStudy* price = doc.GetStudy(0);
        const QRect pane = view.GetPaneRect(0).toQRect();
        std::vector<std::pair<int, long long>> labels;   // line row, price in units
        for (const auto& label : view.LastPriceLabels()) {
            if (label.pane != pane || label.rect.left() < view.PlotRect().right)
                continue;
            const std::string text = label.text.toStdString();
            const double value = tq::test::ReadPriceText(text);
            const double units = value / unit;
            EXPECT_NEAR(units, std::round(units), 1e-6) << text << " is no whole number of units";
            EXPECT_NEAR(price->ValueToY(value), label.rect.center().y(), 1) << text;
            labels.push_back({label.rect.center().y(), std::llround(units)});
        }
        ASSERT_GE(labels.size(), 2u);
        std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t k = 1; k < labels.size(); ++k)
            EXPECT_EQ(labels[k].second - labels[k - 1].second, 1) << "between labels " << k - 1 << " and " << k;
        EXPECT_DOUBLE_EQ(view.PriceLabelStep(), unit);
    }
    g_pDataFeed = nullptr;
}

// Candles three pixels wide at a spacing of four overlap their neighbours. Each candle is drawn
// whole, wick, body and outline, the newest first: where two meet, the older candle's body covers
// the newer's body and its outline, whichever way either moved.
TEST(ChartCandles, EachCandleIsDrawnWholeNewestFirst)
{
    DravixClient client(tq::test::ManualMarket(50));
    PriceTypeBarsFeed feed(&client);
    g_pDataFeed = &feed;
    constexpr uint32_t kUp = 0x00C000, kDown = 0x0000FF, kOutline = 0x000000;
    const struct { const char* name; bool olderUp; } cases[] = {
        {"older up, newer down", true},
        {"older down, newer up", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> upBar = {100, 111, 99, 110}, downBar = {110, 111, 99, 100};
        feed.next = {};
        feed.next.fields = {"Open", "High", "Low", "Close"};
        feed.next.records = {c.olderUp ? upBar : downBar, c.olderUp ? downBar : upBar};
        CChartDoc doc;
        doc.OnNewDocument();
        doc.OnLinkChange("TEST", "D", 0, 0, 0, 1);
        doc.OnCommand(CChartDoc::ID_CANDLE_CHART);
        doc.Settings().BarSpacing = 4;
        auto& series = doc.Settings().series[0];
        series.barWidth = 3;
        series.candlePosColor = kUp;
        series.candleNegColor = kDown;
        series.lineColor = kOutline;
        CChartView view(&doc);
        view.resize(500, 400);
        view.show();
        QCoreApplication::processEvents();
        view.RecalcPanes();
        view.RenderChart();
        const QImage image = view.RenderChart();
        const CChartStudy* price = doc.GetStudy(0);
        ASSERT_NE(price, nullptr);
        const int x = view.NewestBarX();
        const int y = price->ValueToY(105);
        ASSERT_LT(price->ValueToY(110), y - 2);
        ASSERT_GT(price->ValueToY(100), y + 2);
        const QColor older = ColorFromRef(c.olderUp ? kUp : kDown), newer = ColorFromRef(c.olderUp ? kDown : kUp);
        // The newer body alone, then the columns both bodies cover, the newer's left outline
        // among them.
        EXPECT_EQ(image.pixelColor(x + 2, y), newer);
        for (int col = x - 4; col <= x - 1; ++col)
            EXPECT_EQ(image.pixelColor(col, y), older) << "column " << col - x << " from the newest bar";
        EXPECT_EQ(image.pixelColor(x, y), ColorFromRef(kOutline));   // the older's right outline
    }
    g_pDataFeed = nullptr;
}

// The volume pane of a simulated symbol and of one from a data file, intraday and daily, at
// several sizes: its axis shows labels (a data file's intraday volumes of 0 to about 5,100 had
// only 0 and 5.00K, both at an edge where they do not fit, so none), and no value tag covers an
// axis label ("195800" was drawn over "200.00K").
TEST(ChartVolumeAxis, LabelsShowAndNoTagCoversOne)
{
    dravix::SimOptions options = tq::test::ManualMarket(50);
    options.dataFolder = tq::test::dataPath("sim/volume").toStdString();
    options.manualMsPerEvent = 20000;   // a file's symbol has intraday bars only of the day's trading
    DravixClient client(options);
    CDravixFeed feed(&client);
    client.SimLogon("tester");
    client.Step(1000);
    g_pDataFeed = &feed;
    const struct { const char* symbol; const char* interval; int w, h; } cases[] = {
        {"ACME", "1", 560, 380}, {"ACME", "1", 640, 480}, {"ACME", "5", 700, 520}, {"ACME", "1", 1100, 800},
        {"ACME", "D", 640, 420}, {"IBM", "1", 560, 380}, {"IBM", "1", 900, 640}, {"IBM", "D", 700, 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " " + c.interval + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        CChartDoc doc;
        doc.OnNewDocument();
        doc.OnLinkChange(c.symbol, c.interval, 0, 0, 0, 1);
        CChartView view(&doc);
        view.resize(c.w, c.h);
        view.show();
        client.Pump();
        QCoreApplication::processEvents();
        view.RenderChart();
        view.RenderChart();
        const CChartStudy* volume = nullptr;
        for (const auto& st : doc.Studies())
            if (st->GetStudyType() == kStudyVolume)
                volume = st.get();
        ASSERT_NE(volume, nullptr);
        const QRect pane = volume->PaneRect().toQRect();
        int labels = 0;
        for (const auto& label : view.LastPriceLabels())
            labels += label.pane == pane;
        // Two labels fit in every one of these panes, and a value tag hides at most one.
        EXPECT_GE(labels, 1) << "pane height " << pane.height();
        EXPECT_FALSE(view.LastValueTags().empty());
        for (const auto& tag : view.LastValueTags())
            for (const auto& label : view.LastPriceLabels())
                EXPECT_FALSE(tag.rect.intersects(label.rect))
                    << "tag " << tag.text.toStdString() << " over label " << label.text.toStdString();
    }
    g_pDataFeed = nullptr;
}

// Failures show the texts, not their bytes.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
static void PrintTo(const QPoint& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }

namespace {

// A chart-study plug-in standing in for a library: study N's title is its own, and the registry
// holds a help address for the library of study 1 only.
const char* const kPluginStudyTitles[] = {"Plain Study", "Helped Study"};

template <int N>
class HelpProbeLibrary final : public CStudyPluginLibrary {
public:
    explicit HelpProbeLibrary(QString path, QString help) : m_path(std::move(path)), m_help(std::move(help))
    {
        static int instance = 0;
        CSPCreate = [](CPluginHost*, void*) -> void* { return &instance; };
        CSPDestroy = [](void*) {};
        CSPGetDesc = [](char* b, int32_t n) { std::strncpy(b, kPluginStudyTitles[N], size_t(n)); };
        CSPGetTitle = [](void*, char* b, int32_t n) { std::strncpy(b, kPluginStudyTitles[N], size_t(n)); };
        CSPProperties = [] { return int32_t(0); };
        CSPStudyProperties = [](void*, void*) { return int32_t(0); };
        CSPRefresh = [](void*) { return int32_t(0); };
        CSPDraw = [](void*, void*, int32_t, const TqValueList**, const TqValueList**, int32_t) {};
        CSPSetRect = [](void*, const TqRect*, const TqRect*, const TqRect*, int32_t, int32_t) { return int32_t(0); };
        CSPRequestSymbol = [](void*, const char*, const char*, int32_t) {};
        CSPIsPriceStudy = [] { return int32_t(1); };
        CSPSetMinMax = [](void*, double, double) {};
        CSPSave = [](void*, char* b, int32_t n) { std::strncpy(b, "", size_t(n)); };
        CSPLoad = [](void*, const char*) {};
        CSPScrollX = [](void*, int32_t) {};
        CSPCalcMinMax = [](void*, double*, double*) {};
        CSPSetXAxisRange = [](void*, int32_t, int32_t) { return int32_t(0); };
        CSPGetVerInfo = [](TqGuid* g, int32_t* v) {
            *g = TqGuid{0x5A5A0000u + N, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
            *v = 1;
        };
        CSPSetProperty = [](void*, int32_t, intptr_t) { return int32_t(0); };
        CSPGetProperty = [](void*, int32_t) { return int32_t(0); };
        CSPUpdateCursor = [](void*, const TqValueList**, int32_t) {};
    }
    const QString& LibraryPath() const override { return m_path; }
    QString RegistryHelpUrl() const override { return m_help; }

private:
    QString m_path, m_help;
};

// Sends one mouse event of the left button at a point of the widget.
void LeftMouse(QWidget* w, QEvent::Type type, QPoint at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

// The chart's plug-in help lists every plug-in study of the chart in study order, with a help
// address or without, as commands 8601 upwards. The chosen entry's address goes to the program's
// one opener: a web address opens; a study without one opens nothing and tells nothing.
TEST_F(ChartViewTest, PluginHelpListsEveryPluginStudyAndOpensOnlyAnAddress)
{
    const QString helpAddress = QStringLiteral("https://help.example.org/helped");
    GetPluginStudyServices().openLibrary = [&](const QString& path) -> std::unique_ptr<CStudyPluginLibrary> {
        if (path.endsWith(QLatin1String("helped.so")))
            return std::make_unique<HelpProbeLibrary<1>>(path, helpAddress);
        return std::make_unique<HelpProbeLibrary<0>>(path, QString());
    };
    struct Restore {
        ~Restore() { GetPluginStudyServices() = {}; }
    } restore;
    CAppCommands commands;   // the program's opener of web addresses
    MessageBoxRecorder boxes;

    CChartView* view = MakeChart("IBM", "D");
    CChartDoc* doc = view->GetDocument();
    view->AddStudy(std::make_unique<CPluginStudy>(QStringLiteral("/plugins/plain.so")));
    view->AddStudy(std::make_unique<CPluginStudy>(QStringLiteral("/plugins/helped.so")));
    ASSERT_EQ(doc->StudyCount(), 4);
    ASSERT_EQ(doc->HasPluginHelp(), 1) << "one of them offers help: the button shows";
    doc->SetTitleHidden(true);
    view->RenderChart();
    const QRect help = view->CaptionButtonRect(2);
    ASSERT_FALSE(help.isEmpty());

    struct Case {
        int chosen;
        QString opened;
    } const cases[] = {{0, QString()}, {1, helpAddress}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        CAppCommands::ClearPendingWebAddress();
        QStringList items;
        QList<int> ids;
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup)
                return;
            items.clear();
            ids.clear();
            for (QAction* a : popup->actions()) {
                items << a->text();
                ids << a->data().toInt();
            }
            QAction* chosen = popup->actions().value(c.chosen);
            if (!chosen) {   // no such entry: the menu goes without a choice
                popup->close();
                return;
            }
            popup->setActiveAction(chosen);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(popup, &enter);
        });
        chooser.start(0);
        LeftMouse(view, QEvent::MouseButtonPress, help.center());
        chooser.stop();
        LeftMouse(view, QEvent::MouseButtonRelease, help.center());
        EXPECT_EQ(items, (QStringList{"Plain Study", "Helped Study"}));
        EXPECT_EQ(ids, (QList<int>{8601, 8602}));
        EXPECT_EQ(CAppCommands::PendingWebAddress(), c.opened);
        EXPECT_TRUE(boxes.boxes.empty());
    }
}

// The cursor window follows the pointer that drags it by any point, and the pointer is held inside
// the view: the window may reach past the view's edges, but the point it was grabbed by stays in
// the view, where it can be grabbed again. The chart file keeps the place: the reopened chart
// shows the window where the user left it.
TEST_F(ChartViewTest, TheCursorWindowFollowsItsDragAndTheChartKeepsItsPlace)
{
    CChartView* view = MakeChart("IBM", "D", 600, 400);
    CChartDoc* doc = view->GetDocument();
    ASSERT_TRUE(view->OnCmdMsg(CChartView::ID_CURSOR_WINDOW, nullptr));
    CCursorWindow* window = view->CursorWindow();
    ASSERT_TRUE(window && window->isVisible());
    window->repaint();   // sized to its rows
    const QPoint grab(6, 5);
    ASSERT_TRUE(window->rect().contains(grab));
    const QRect area = view->rect();

    struct Case {
        const char* what;
        QPoint pointer;   // where the mouse goes, in the view
        QPoint held;      // where the pointer is held, in the view
    } const cases[] = {
        {"inside", {200, 150}, {200, 150}},
        {"past the right edge", {900, 150}, {area.right(), 150}},
        {"past the left edge", {-300, 150}, {0, 150}},
        {"past the top", {200, -50}, {200, 0}},
        {"past the bottom right corner", {2000, 2000}, {area.right(), area.bottom()}},
        {"partly out at the left", {3, 120}, {3, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc->SetModifiedFlag(false);
        LeftMouse(window, QEvent::MouseButtonPress, grab);
        LeftMouse(window, QEvent::MouseMove, c.pointer - window->pos());
        LeftMouse(window, QEvent::MouseButtonRelease, c.pointer - window->pos());
        EXPECT_EQ(window->pos(), c.held - grab);
        EXPECT_TRUE(area.contains(window->geometry().topLeft() + grab)) << "it can be grabbed again";
        EXPECT_EQ(doc->Settings().CursorWndRect.left, window->x());
        EXPECT_EQ(doc->Settings().CursorWndRect.top, window->y());
        EXPECT_TRUE(doc->IsModified());
    }
    const QPoint left = window->pos();
    ASSERT_LT(left.x(), 0) << "the last drag left it partly outside the view";

    QTemporaryDir dir;
    const QString path = dir.filePath("ibm.chart");
    ASSERT_TRUE(doc->SaveChartStyle(path));
    docs.push_back(std::make_unique<CChartDoc>());
    CChartDoc* reopened = docs.back().get();
    ASSERT_TRUE(reopened->OnOpenDocument(path));
    CChartView* second = MakeView(reopened, 600, 400);
    ASSERT_NE(second->CursorWindow(), nullptr);
    EXPECT_TRUE(second->CursorWindow()->isVisible());
    second->CursorWindow()->repaint();
    EXPECT_EQ(second->CursorWindow()->pos(), left);
}

// The line along the top of the time axis is drawn whether or not the axis shows; without the
// axis it lies on the chart's bottom edge, which an image one row taller than the chart shows.
TEST_F(ChartViewTest, TheTimeAxisLineIsDrawnWithOrWithoutTheAxis)
{
    CChartView* view = MakeChart("IBM", "D", 500, 300);
    CChartDoc* doc = view->GetDocument();
    const QColor text = ColorFromRef(doc->Settings().series[0].textColor);
    for (const int shown : {1, 0}) {
        SCOPED_TRACE(shown ? "time axis shown" : "time axis hidden");
        doc->Settings().ShowXAxis = shown;
        view->RecalcLayout(true);
        view->RecalcPanes();
        const WinRect axis = view->TimeAxisRect();
        QImage image(view->width(), view->ChartRect().bottom + 2, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        {
            QPainter p(&image);
            p.setFont(FontFromLogFont(doc->Settings().ChartFont));
            view->DrawChart(p, view->ChartRect(), image.rect());
        }
        ASSERT_LT(axis.top, image.height());
        int onLine = 0;
        for (int x = axis.left; x <= axis.right; ++x)
            onLine += image.pixelColor(x, axis.top) == text;
        // The time labels' ticks reach up into the line in the grid colour.
        EXPECT_GT(onLine, 8 * (axis.right - axis.left + 1) / 10);
    }
}

// A crosshair with one coordinate set draws that band only: the unset coordinate is -1, and a
// band centred there would stripe the plot's top or left edge.
TEST_F(ChartViewTest, ACrosshairWithOneCoordinateDrawsOnlyItsBand)
{
    CChartView* sender = MakeChart("MSFT", "D");
    CChartView* view = MakeChart("IBM", "D", 600, 400);
    CChartDoc* doc = view->GetDocument();
    doc->Settings().CursorTracking = 1;
    doc->Settings().BarSpacing = 8;
    doc->Settings().CursorThickness = 5;
    doc->Settings().CursorColor = 0x00FF00FF;   // magenta, used by nothing else
    const QColor cursor = ColorFromRef(doc->Settings().CursorColor);
    view->RenderChart();
    const auto& bars = view->VisibleBars();
    ASSERT_GT(bars.size(), 5u);
    const WinRect plot = view->PlotRect();
    const struct { const char* what; std::function<void()> point; bool x, y; } cases[] = {
        {"a time sent from another chart", [&] { BroadcastToChartViews(sender, bars[bars.size() - 3]); }, true, false},
        {"the pointer past the newest bar", [&] { view->TrackCursor(plot.right - 2, (plot.top + plot.bottom) / 2); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->ResetCursor();
        c.point();
        ASSERT_EQ(view->CrosshairX() >= 0, c.x);
        ASSERT_EQ(view->CrosshairY() >= 0, c.y);
        const QImage image = view->RenderChart();
        int topRows = 0, leftColumns = 0, band = 0;
        for (int x = plot.left; x < plot.right; ++x)
            for (int y = plot.top; y < plot.top + 3; ++y)
                topRows += image.pixelColor(x, y) == cursor && (!c.x || std::abs(x - view->CrosshairX()) > 2);
        for (int y = plot.top; y < plot.bottom; ++y)
            for (int x = plot.left; x < plot.left + 3; ++x)
                leftColumns += image.pixelColor(x, y) == cursor && (!c.y || std::abs(y - view->CrosshairY()) > 2);
        for (int y = plot.top; y < plot.bottom; ++y)
            for (int x = plot.left; x < plot.right; ++x)
                band += image.pixelColor(x, y) == cursor;
        EXPECT_EQ(topRows, 0);
        EXPECT_EQ(leftColumns, 0);
        EXPECT_GT(band, 0);
    }
}

// A link group changed on a chart reaches the symbol bars whether or not the chart's view holds
// the keyboard focus (the active chart's focus may be on its tab strips or a note).
TEST_F(ChartViewTest, ALinkGroupChangeReachesTheSymbolBarWithoutTheFocus)
{
    CSymbolLinkHub hub;
    CSymbolBar bar;
    SetSymbolLinkHub(&hub);
    const std::unique_ptr<CSymbolLinkHub, void (*)(CSymbolLinkHub*)> unset(&hub, [](CSymbolLinkHub*) {
        SetSymbolLinkHub(nullptr);
    });
    bar.Initialise();
    hub.AddSymbolBar(&bar);
    CChartView* view = MakeChart("IBM", "D");
    CChartDoc* doc = view->GetDocument();
    QLineEdit note(view);   // a note being edited on the chart holds the focus
    note.show();
    note.setFocus();
    QCoreApplication::processEvents();
    ASSERT_FALSE(view->hasFocus());
    const struct { int symbolGroup, intervalGroup; } cases[] = {{3, 5}, {kLinkWhite, 2}, {6, kLinkWhite}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.symbolGroup) + "/" + std::to_string(c.intervalGroup));
        doc->SetSymbolGroup(c.symbolGroup);
        EXPECT_EQ(bar.SymbolGroup(), c.symbolGroup);
        doc->SetIntervalGroup(c.intervalGroup);
        EXPECT_EQ(bar.IntervalGroup(), c.intervalGroup);
    }
}

// Price labels on the left axis end on its edge, beside the axis line; on the right axis they
// begin two pixels past its edge.
TEST_F(ChartViewTest, PriceLabelsStandAgainstTheirAxisEdges)
{
    CChartView* view = MakeChart("IBM", "D", 600, 400);
    CChartDoc* doc = view->GetDocument();
    CStudyParam* left = doc->GetStudy(0)->FindParam(kParamIdAxisLeft);
    ASSERT_NE(left, nullptr);
    left->SetIntValue(1);
    doc->Settings().ShowLeftAxis = doc->Settings().ShowRightAxis = 1;
    view->RecalcLayout(true);
    view->RecalcPanes();
    view->RenderChart();
    view->RenderChart();
    ASSERT_FALSE(view->LeftAxisRect().isEmpty());
    int onLeft = 0, onRight = 0;
    for (const auto& label : view->LastPriceLabels()) {
        SCOPED_TRACE(label.text.toStdString());
        if (label.rect.left() < view->PlotRect().left) {
            ++onLeft;
            EXPECT_EQ(label.rect.right() + 1, view->LeftAxisRect().right);
        } else {
            ++onRight;
            EXPECT_EQ(label.rect.left(), view->RightAxisRect().left + 2);
        }
    }
    EXPECT_GT(onLeft, 0);
    EXPECT_GT(onRight, 0);
}

// The bands of the time axis' second row (days of an intraday chart, months or years of longer
// ones) begin on the column of their first bar, where its label and day-start line stand.
TEST_F(ChartViewTest, SecondRowBandsBeginOnABarColumn)
{
    const struct { const char* interval; int w, spacing; } cases[] = {
        {"15", 800, 12}, {"5", 900, 6}, {"D", 640, 12}, {"D", 640, 4}, {"W", 700, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.interval) + " spacing " + std::to_string(c.spacing));
        CChartView* view = MakeChart("IBM", c.interval, c.w, 400);
        CChartDoc* doc = view->GetDocument();
        doc->Settings().BarSpacing = c.spacing;
        doc->Settings().ShowXAxisMajorLabels = 1;
        view->RecalcLayout(true);
        view->RecalcPanes();
        view->RenderChart();
        const QImage image = view->RenderChart();
        const QFontMetrics fm(FontFromLogFont(doc->Settings().ChartFont));
        const WinRect axis = view->TimeAxisRect();
        const int row = axis.top + fm.height() + 1;   // the band row's top, above any band text
        ASSERT_LT(row, axis.bottom);
        const int newest = view->NewestBarX();
        int starts = 0;
        for (int x = view->PlotRect().left + 1; x <= newest; ++x) {
            if (image.pixelColor(x - 1, row) == image.pixelColor(x, row))
                continue;
            ++starts;
            EXPECT_EQ((newest - x) % c.spacing, 0) << "a band starts at " << x << ", newest bar at " << newest;
        }
        EXPECT_GT(starts, 0);
    }
}
