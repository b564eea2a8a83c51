// The price study over the simulated market: record sets asked of the feed and released when the
// symbol or interval changes, notices marshalled to the GUI thread and dropped once stale, and
// bars, candlesticks and lines drawn offscreen.

#include "studies/price_study.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "sim_market_options.h"
#include "test_support.h"

#include <set>
#include <thread>

#include "marketdata/dravix_feed.h"
#include "marketdata/dravix_sets.h"
#include "platform/dravix/dravix_client.h"
#include "study_test_util.h"

using studytest::RecordingView;
using studytest::Settings;

namespace {

class PriceStudyTest : public ::testing::Test {
protected:
    PriceStudyTest() : client(tq::test::ManualMarket(50)), feed(&client)
    {
        client.SimLogon("tester");
        g_pDataFeed = &feed;
    }
    ~PriceStudyTest() override { g_pDataFeed = nullptr; }

    // A study laid out in a 400 x 300 pane at (10, 10): 98 visible bars at spacing 4.
    std::unique_ptr<CPriceStudy> MakeStudy(int overlay = 0)
    {
        auto s = std::make_unique<CPriceStudy>(overlay, &doc);
        s->SetRects(pane, WinRect{}, WinRect{410, 0, 470, 0}, doc.spacing, 1);
        s->SetView(&view);
        return s;
    }
    // The view's auto scale: the drawing range is the data range.
    static void AutoScale(CChartStudy& s)
    {
        s.UpdateMinMax();
        double lo = 0, hi = 0;
        s.GetDataRange(&lo, &hi);
        s.SetDrawRange(lo, hi);
    }
    QImage DrawToImage(CPriceStudy& s, int leftLimit = 10)
    {
        QImage image(480, 330, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        s.Draw(painter, &doc, &leftLimit);
        return image;
    }
    static void ProcessNotices() { QCoreApplication::processEvents(); }

    DravixClient client;
    CDravixFeed feed;
    Settings doc;
    RecordingView view;
    const WinRect pane{10, 10, 410, 310};
};

std::set<QRgb> ColoursIn(const QImage& image, const QRect& area)
{
    std::set<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFF);
    return colours;
}

TEST_F(PriceStudyTest, RecordSetReleasedWhenSymbolOrIntervalChanges)
{
    auto s = MakeStudy();
    s->SetSymbolInterval("IBM", "", 0);   // no interval: no request at all
    EXPECT_EQ(s->GetRecordSet(), nullptr);
    EXPECT_EQ(client.LiveSetCount(), 0);

    const struct { const char* symbol; const char* interval; int allSessions; const char* expression; } steps[] = {
        {"IBM", "D", 0, "IBM,D"},
        {"MSFT", "D", 0, "MSFT,D"},
        {"MSFT", "5", 0, "MSFT,5"},
        {"MSFT", "5", 1, "MSFT,5:255"},
    };
    const std::uint32_t deletedBefore = g_feedSetCounters.recordSetsDeleted;
    int n = 0;
    for (const auto& step : steps) {
        s->SetSymbolInterval(step.symbol, step.interval, step.allSessions);
        EXPECT_EQ(s->GetFormulaText(), step.expression);
        ASSERT_NE(s->GetRecordSet(), nullptr) << step.expression;
        EXPECT_EQ(client.LiveSetCount(), 1) << "the old set went back to the feed";
        EXPECT_EQ(g_feedSetCounters.recordSetsDeleted, deletedBefore + std::uint32_t(n));
        ++n;
    }
    // Data are there at once in this market: the range is computed and the caption built from
    // the set's title and interval.
    double lo = 0, hi = 0;
    s->GetDataRange(&lo, &hi);
    EXPECT_GT(hi, lo);
    EXPECT_GT(lo, 0.0);
    EXPECT_FALSE(s->GetCaption().empty());

    // An empty symbol or interval changes nothing.
    CFeedTRecordSet* held = s->GetRecordSet();
    s->SetSymbolInterval("", "D", 0);
    s->SetSymbolInterval("IBM", "", 0);
    EXPECT_EQ(s->GetRecordSet(), held);

    // A refusing feed: the study keeps no set and draws none; the next request restores it.
    client.RefuseNextCreates(3);
    s->SetSymbolInterval("IBM", "D", 0);
    EXPECT_EQ(s->GetRecordSet(), nullptr);
    EXPECT_EQ(client.LiveSetCount(), 0);
    s->Refresh();
    EXPECT_NE(s->GetRecordSet(), nullptr);

    s.reset();
    EXPECT_EQ(client.LiveSetCount(), 0);
}

TEST_F(PriceStudyTest, TickIntervalAndWindowSize)
{
    auto s = MakeStudy();
    s->SetSymbolInterval("MSFT", "t", 0);
    EXPECT_TRUE(s->IsTick());
    EXPECT_GE(s->CloseField(), 0);
    EXPECT_EQ(s->OpenField(), -1);
    s->SetSymbolInterval("MSFT", "1", 0);
    EXPECT_FALSE(s->IsTick());
    long first = 0, last = 0;
    EXPECT_EQ(s->GetRecordSet()->GetRecRange(&first, &last), s->GetVisibleBars());

    // One more bar fits: the set is resized and the range computed again.
    s->SetRects(WinRect{10, 10, 414, 310}, WinRect{}, WinRect{}, doc.spacing, 1);
    EXPECT_EQ(s->GetVisibleBars(), 99);
    EXPECT_EQ(s->GetRecordSet()->GetRecRange(&first, &last), 99);
}

TEST_F(PriceStudyTest, NoticesReachTheViewOnTheGuiThreadAndStaleOnesAreDropped)
{
    auto s = MakeStudy();
    s->SetSymbolInterval("IBM", "D", 0);
    client.Pump();                         // the completion notice of the IBM set is queued
    s->SetSymbolInterval("MSFT", "D", 0);  // ... and stale once the set changed
    ProcessNotices();
    for (const auto& call : view.calls) {
        EXPECT_EQ(call.study, s.get());
    }
    const size_t afterChange = view.calls.size();
    EXPECT_LE(afterChange, 0u) << "no notice of the released IBM set reaches the view";

    // A notice from another thread arrives on the GUI thread.
    CFeedTRecordSet* set = s->GetRecordSet();
    std::thread([set] { set->GetSink()->OnUpdate(set, 3, 7, 0, 0); }).join();
    EXPECT_TRUE(view.calls.empty()) << "nothing runs on the feed's thread";
    ProcessNotices();
    ASSERT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(view.calls[0].thread, QThread::currentThread());
    EXPECT_EQ(view.calls[0].code, 3);
    EXPECT_EQ(view.calls[0].a, 7);

    // Notices queued before the study is deleted are dropped.
    std::thread([set] {
        for (int i = 0; i < 20; ++i)
            set->GetSink()->OnUpdate(set, 4, i, 0, 0);
    }).join();
    client.InjectTrade("MSFT", 31.5, 100);
    s.reset();
    ProcessNotices();
    EXPECT_EQ(view.calls.size(), 1u);
}

TEST_F(PriceStudyTest, LiveTradeReachesTheView)
{
    auto s = MakeStudy();
    s->SetSymbolInterval("MSFT", "1", 0);
    client.Pump();
    ProcessNotices();
    view.calls.clear();
    client.InjectTrade("MSFT", 30.25, 100);
    client.Pump();
    ProcessNotices();
    ASSERT_FALSE(view.calls.empty());
    EXPECT_TRUE(view.calls.back().code == 3 || view.calls.back().code == 4);
    CFeedTRecordSet* set = s->GetRecordSet();
    long first = 0, last = 0;
    set->GetRecRange(&first, &last);
    double close = 0;
    ASSERT_TRUE(set->GetRecDouble(last, s->CloseField(), &close));
    EXPECT_DOUBLE_EQ(close, 30.25);
}

TEST_F(PriceStudyTest, BarsDrawnOffscreen)
{
    auto s = MakeStudy();
    s->SetSymbolInterval("IBM", "D", 0);
    AutoScale(*s);
    const QImage image = DrawToImage(*s);
    const auto colours = ColoursIn(image, QRect(10, 10, 400, 300));
    EXPECT_TRUE(colours.count(0x008000)) << "up bars in dark green";
    EXPECT_TRUE(colours.count(0xFF0000)) << "down bars in red";
    // The newest bar at pane right - 11; nothing right of its ticks.
    EXPECT_GT(ColoursIn(image, QRect(399, 10, 1, 300)).size(), 1u);
    EXPECT_EQ(ColoursIn(image, QRect(405, 10, 5, 300)).size(), 1u);

    // One value label: the newest close, at the row the scale gives it.
    ASSERT_EQ(s->ValueLabels().size(), 1u);
    CFeedTRecordSet* set = s->GetRecordSet();
    long first = 0, last = 0;
    set->GetRecRange(&first, &last);
    double close = 0;
    set->GetRecDouble(last, s->CloseField(), &close);
    EXPECT_DOUBLE_EQ(s->ValueLabels()[0].value, close);
    EXPECT_EQ(s->ValueLabels()[0].y, s->ValueToY(close));
    char text[64];
    set->GetRecString(last, s->CloseField(), text, sizeof text);
    EXPECT_EQ(s->ValueLabels()[0].text, text) << "the feed's own price text";

    // Cursor values of the bar under the cursor: date, time, open, high, low, close.
    s->BuildCursorValues(-1, &doc);
    const char* labels[] = {"Date", "Time", "Open", "High", "Low", "Close"};
    ASSERT_EQ(s->CursorValues().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s->CursorValues()[size_t(i)].label, labels[i]);
        EXPECT_FALSE(s->CursorValues()[size_t(i)].text.empty()) << labels[i];
    }
    set->GetRecString(last - 1, s->CloseField(), text, sizeof text);
    EXPECT_EQ(s->CursorValues()[5].text, text);
    EXPECT_EQ(s->CursorValues()[0].text.size(), 8u);   // mm/dd/yy
    // Beyond the data: empty texts, one line per value.
    s->BuildCursorValues(-100000, &doc);
    ASSERT_EQ(s->CursorValues().size(), 6u);
    EXPECT_TRUE(s->CursorValues()[5].text.empty());

    // The plot ends at the left limit: nothing is drawn far left of it.
    const QImage limited = DrawToImage(*s, 300);
    EXPECT_EQ(ColoursIn(limited, QRect(10, 10, 280, 300)).size(), 1u);
}

TEST_F(PriceStudyTest, CandlesAndLineDrawnOffscreen)
{
    doc.series[0].candlePosColor = 0x00FF0000;   // blue up bodies, red down bodies
    doc.series[0].chartType = 1;
    doc.series[0].barWidth = 2;
    doc.spacing = 8;
    auto s = MakeStudy();
    s->SetSymbolInterval("IBM", "D", 0);
    AutoScale(*s);
    auto colours = ColoursIn(DrawToImage(*s), QRect(10, 10, 400, 300));
    EXPECT_TRUE(colours.count(0x0000FF)) << "up bodies";
    EXPECT_TRUE(colours.count(0xFF0000)) << "down bodies";
    EXPECT_TRUE(colours.count(0x000000)) << "outlines and wicks in the series colour";
    EXPECT_FALSE(colours.count(0x008000));

    doc.series[0].chartType = 2;
    doc.series[0].lineColor = 0x00FF00FF;
    colours = ColoursIn(DrawToImage(*s), QRect(10, 10, 400, 300));
    EXPECT_TRUE(colours.count(0xFF00FF));
    EXPECT_FALSE(colours.count(0xFF0000));
    EXPECT_EQ(s->ValueLabels().size(), 1u);

    // No drawing range: nothing but the caption.
    s->SetDrawRange(5, 5);
    s->SetCaptionFlag(0);
    colours = ColoursIn(DrawToImage(*s), QRect(10, 10, 400, 300));
    EXPECT_EQ(colours.size(), 1u);
}

TEST_F(PriceStudyTest, CaptionAlertsOverlaysAndAxes)
{
    auto s = MakeStudy();
    s->SetSymbolInterval("IBM", "D", 0);
    AutoScale(*s);
    s->SetCaptionFlag(1);
    doc.series[0].textColor = 0x000000FF;   // the caption's tag in red
    const QImage image = DrawToImage(*s);
    EXPECT_EQ(image.pixel(11, 11) & 0xFFFFFF, 0xFF0000u);

    std::vector<std::string> alerts;
    s->GetAlertFormulas(alerts, 1234.5);
    EXPECT_EQ(alerts, (std::vector<std::string>{"Last > 1234.5", "Last < 1234.5"}));

    doc.secondary = "MSFT";
    auto overlay = MakeStudy(1);
    overlay->SetSymbolInterval("IBM", "D", 0);
    EXPECT_EQ(overlay->GetFormulaText(), "MSFT,D");
    EXPECT_EQ(overlay->GetSymbol(), "MSFT") << "the overlay's own symbol, not the chart's";
    EXPECT_EQ(overlay->GetCaption().find(','), std::string::npos);
    alerts.clear();
    overlay->GetAlertFormulas(alerts, 10);
    EXPECT_TRUE(alerts.empty());
    overlay->BuildCursorValues(0, &doc);
    ASSERT_EQ(overlay->CursorValues().size(), 4u);
    EXPECT_EQ(overlay->CursorValues()[0].label, "#2 Open");
    // Overlays sit on the side their series names: 1 left, 0 right.
    EXPECT_EQ(overlay->UsesLeftAxis(), 1);
    EXPECT_EQ(overlay->UsesRightAxis(), 0);
    doc.series[1].axisScaleType = 0;
    EXPECT_EQ(overlay->UsesLeftAxis(), 0);
    EXPECT_EQ(overlay->UsesRightAxis(), 1);
    EXPECT_EQ(s->UsesRightAxis(), 1);
    EXPECT_EQ(s->UsesLeftAxis(), 0);
}

// The library's own feed thread: every notice reaches the view on the GUI thread, and none after
// the study is gone.
TEST(PriceStudyThreadedTest, LiveMarketNoticesOnTheGuiThread)
{
    DravixClient client(tq::test::ThreadedMarket(20, 4000));
    client.SimLogon("tester");
    CDravixFeed feed(&client);
    g_pDataFeed = &feed;
    Settings doc;
    RecordingView view;
    auto s = std::make_unique<CPriceStudy>(0, &doc);
    s->SetRects(WinRect{0, 0, 408, 300}, WinRect{}, WinRect{}, 4, 1);
    s->SetView(&view);
    s->SetSymbolInterval("MSFT", "1", 0);
    int trades = 0;
    ASSERT_TRUE(tq::test::waitFor([&] {
        client.InjectTrade("MSFT", 30.0 + 0.01 * (trades++ % 500), 100);
        return view.calls.size() >= 3;
    }, std::chrono::seconds(60)));
    for (const auto& call : view.calls) {
        EXPECT_EQ(call.thread, QThread::currentThread());
        EXPECT_EQ(call.study, s.get());
    }
    // Trades keep coming while the study goes; nothing reaches the view afterwards.
    for (int i = 0; i < 20; ++i)
        client.InjectTrade("MSFT", 31.0, 100);
    s.reset();
    const size_t before = view.calls.size();
    for (int i = 0; i < 20; ++i) {
        client.InjectTrade("MSFT", 31.0, 100);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(view.calls.size(), before);
    g_pDataFeed = nullptr;
    client.Shutdown();
}

} // namespace
