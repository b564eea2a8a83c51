// The chart window in the application: made by the chart template (File, New, Chart), following
// the symbol and interval links, and opened from a chart file.

#include "chart/chart_template.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "exchange_test_clock.h"
#include "sim_market_options.h"

#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "chart/chart_doc.h"
#include "chart/chart_view.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "formula/overlay_symbol_table.h"
#include "studies/chart_study.h"
#include "util/draw_helpers.h"
#include "test_support.h"

namespace {

class ChartTemplateTest : public ::testing::Test {
protected:
    ChartTemplateTest() : client(tq::test::ManualMarket(50)), feed(&client), manager(&area)
    {
        client.SimLogon("tester");
        g_pDataFeed = &feed;
        SetSymbolLinkHub(&hub);
        InstallChartWindow();
        hub.SetSymbol("IBM", 0, 0);
        hub.SetInterval("D", 0, 0);
        area.resize(900, 700);
        area.show();
    }
    ~ChartTemplateTest() override
    {
        for (CBaseDoc* doc : manager.AllDocuments())
            delete doc;
        // The views give their bar sets back to the feed, so they go while it is still there.
        qDeleteAll(area.subWindowList());
        SetSymbolLinkHub(nullptr);
        g_pDataFeed = nullptr;
    }
    CChartDoc* NewChart()
    {
        auto* doc = qobject_cast<CChartDoc*>(manager.Template(DocKind::Chart)->OpenDocumentFile(QString()));
        client.Pump();
        QCoreApplication::processEvents();
        return doc;
    }
    static CChartView* ViewOf(CBaseDoc* doc)
    {
        const auto frames = doc->Frames();
        return frames.isEmpty() ? nullptr : qobject_cast<CChartView*>(frames[0]->widget());
    }

    DravixClient client;
    CDravixFeed feed;
    QMdiArea area;
    CDocManager manager;
    CSymbolLinkHub hub;
};

TEST_F(ChartTemplateTest, NewChartTakesTheLinkedSymbolAndShowsItsBars)
{
    CChartDoc* doc = NewChart();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetSymbol(), "IBM");
    EXPECT_EQ(doc->GetInterval(), "D");
    CChartView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    view->RenderChart();
    EXPECT_GT(view->VisibleBars().size(), 20u);
    EXPECT_TRUE(doc->GetTitle().contains("IBM"));
}

TEST_F(ChartTemplateTest, ChartsFollowTheirLinkGroups)
{
    CChartDoc* white = NewChart();
    CChartDoc* red = NewChart();
    red->SetSymbolGroup(1);
    red->SetIntervalGroup(1);
    hub.SetSymbol("MSFT", 0, 1);
    EXPECT_EQ(white->GetSymbol(), "MSFT");
    EXPECT_EQ(white->GetStudy(0)->GetSymbol(), "MSFT");   // the price study asked for the new bars
    EXPECT_EQ(red->GetSymbol(), "IBM");                   // a coloured chart takes its own group only
    hub.SetSymbol("AAPL", 2, 1);
    EXPECT_EQ(white->GetSymbol(), "AAPL");                // a White chart takes every group
    EXPECT_EQ(red->GetSymbol(), "IBM");
    hub.SetSymbol("T", 1, 1);
    EXPECT_EQ(red->GetSymbol(), "T");
    hub.SetInterval("W", 1, 1);
    EXPECT_EQ(red->GetInterval(), "W");
    EXPECT_EQ(white->GetInterval(), "W");
    EXPECT_EQ(red->GetSymbol(), "T");   // an interval change keeps the symbol
    hub.SetInterval("15", 2, 1);
    EXPECT_EQ(white->GetInterval(), "15");
    EXPECT_EQ(red->GetInterval(), "W");
}

// The first click into a chart that is not the active window only makes it active: a drag that
// begins with it moves nothing; the next one scrolls.
TEST_F(ChartTemplateTest, TheFirstClickIntoAnInactiveChartOnlyActivatesIt)
{
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    CChartDoc* first = NewChart();
    CChartDoc* second = NewChart();
    ASSERT_TRUE(first && second);
    CChartView* view = ViewOf(first);
    ASSERT_NE(view, nullptr);
    auto* frame = first->Frames()[0];
    area.setActiveSubWindow(second->Frames()[0]);
    ASSERT_TRUE(tq::test::waitFor([&] { return area.activeSubWindow() == second->Frames()[0]; }));
    view->RenderChart();
    ASSERT_GT(view->VisibleBars().size(), 20u);

    const QPoint from = view->PlotRect().toQRect().center();
    const QPoint to = from + QPoint(60, 0);
    auto drag = [&] {
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view, from + QPoint(30, 0));
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
        view->RenderChart();
    };
    const FeedTime before = view->VisibleBars().back();
    drag();
    EXPECT_EQ(area.activeSubWindow(), frame);
    EXPECT_EQ(view->VisibleBars().back(), before) << "the activating click scrolled the chart";
    drag();
    EXPECT_NE(view->VisibleBars().back(), before) << "a click into the active chart drags it";
}

TEST_F(ChartTemplateTest, ChartFileOpensAsANewWindow)
{
    CChartDoc* doc = NewChart();
    doc->OnCommand(CChartDoc::ID_LINE_CHART);
    QTemporaryDir dir;
    const QString path = dir.filePath("ibm.chart");
    ASSERT_TRUE(doc->SaveChartStyle(path));
    hub.SetSymbol("MSFT", 0, 1);
    auto* opened = qobject_cast<CChartDoc*>(OpenChartFile(path));
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, doc);
    EXPECT_EQ(opened->GetSymbol(), "IBM");
    EXPECT_EQ(opened->Settings().series[0].chartType, 2);
    EXPECT_NE(ViewOf(opened), nullptr);
    EXPECT_EQ(manager.Template(DocKind::Chart)->Documents().size(), 2);
}

// A chart cut short in a workspace is told, and the file it came from is not written over by the
// next auto-save or Save.
TEST_F(ChartTemplateTest, AChartCutShortInAWorkspaceIsToldAndItsFileKept)
{
    CChartDoc* doc = NewChart();
    doc->OnCommand(CChartDoc::ID_LINE_CHART);
    QTemporaryDir dir;
    const QString whole = dir.filePath("whole.wkf");
    ASSERT_TRUE(WriteWorkspace(whole, false));
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    bytes.truncate(bytes.indexOf("[/Chart]") - 40);   // cut inside the chart's section
    const QString cut = dir.filePath("cut.wkf");
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    delete doc;

    QStringList told;
    GetWorkspaceHooks() = WorkspaceHooks();
    GetWorkspaceHooks().reportProblems = [&](const QString&, const QStringList& lines) { told += lines; };
    GetWorkspaceHooks().askDamagedSave = [](const QString&) { return DamagedSaveAnswer::Cancel; };
    ASSERT_TRUE(OpenWorkspaceFile(cut));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("[Chart]")) << told[0].toStdString();
    EXPECT_EQ(manager.Template(DocKind::Chart)->Documents().size(), 1);
    EXPECT_TRUE(IsCurrentWorkspaceDamaged());
    EXPECT_FALSE(AutoSaveWorkspace());
    EXPECT_FALSE(SaveWorkspace());
    QFile after(cut);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    GetWorkspaceHooks() = WorkspaceHooks();
    SetCurrentWorkspacePath(QString());
}

// The window's rectangle saved with the chart comes back with it.
TEST_F(ChartTemplateTest, ChartFileReopensAtItsSavedWindowRectangle)
{
    CChartDoc* doc = NewChart();
    QWidget* frame = doc->Frames()[0];
    const QRect saved(40, 30, 520, 340);
    frame->setGeometry(saved);
    QCoreApplication::processEvents();
    QTemporaryDir dir;
    const QString path = dir.filePath("ibm.chart");
    ASSERT_TRUE(doc->SaveChartStyle(path));
    auto* opened = qobject_cast<CChartDoc*>(OpenChartFile(path));
    ASSERT_NE(opened, nullptr);
    CChartView* view = ViewOf(opened);
    ASSERT_NE(view, nullptr);
    QWidget* reopened = opened->Frames()[0];
    EXPECT_TRUE(tq::test::waitFor([&] { return reopened->geometry() == saved && view->PaintCount() > 0; }))
        << reopened->geometry().x() << "," << reopened->geometry().y() << " "
        << reopened->width() << "x" << reopened->height();
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened->IsModified());
}

// Opening lays the window out and paints it; that is no change of the user's. A later size
// change is one (the window's rectangle is part of the chart).
TEST_F(ChartTemplateTest, JustOpenedChartIsNotModifiedUntilItsWindowIsResized)
{
    CChartDoc* doc = NewChart();
    QTemporaryDir dir;
    const QString path = dir.filePath("ibm.chart");
    ASSERT_TRUE(doc->SaveChartStyle(path));
    auto* opened = qobject_cast<CChartDoc*>(OpenChartFile(path));
    ASSERT_NE(opened, nullptr);
    CChartView* view = ViewOf(opened);
    ASSERT_NE(view, nullptr);
    client.Pump();
    ASSERT_TRUE(tq::test::waitFor([&] { return view->PaintCount() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened->IsModified());

    QWidget* frame = opened->Frames()[0];
    frame->resize(frame->width() + 40, frame->height() + 30);
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened->IsModified());
}

// A chart style keeps the share of the plot each pane had, into whatever chart it is read: a new
// one (whose window first takes the style's rectangle), the same one, or a new window opened
// from the file.
TEST_F(ChartTemplateTest, AChartStyleKeepsItsPaneShares)
{
    CChartDoc* doc = NewChart();
    CChartView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    doc->Frames()[0]->setGeometry(30, 20, 560, 420);
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->AddStudyByCommand(32845));   // RSI, in a pane of its own under the price
    ASSERT_EQ(doc->Panes().size(), 3u);
    const int shares[] = {70, 10, 20};
    auto paneArea = [](CChartDoc* d) {
        return ViewOf(d)->GetPlotRect().height() - (int(d->Panes().size()) - 1) * d->GetPaneGap();
    };
    for (size_t i = 0; i < 3; ++i)
        doc->Panes()[i].height = paneArea(doc) * shares[i] / 100;
    view->RecalcPanes();
    QTemporaryDir dir;
    const QString path = dir.filePath("three panes.chart");
    ASSERT_TRUE(doc->SaveChartStyle(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    ASSERT_TRUE(saved.readAll().contains("Pane(1)=70,0\nPane(2)=10,0\nPane(3)=20,0\n"));

    auto sharesOf = [&](CChartDoc* d) {
        std::string text;
        const int area = paneArea(d);
        for (const CChartPane& p : d->Panes())
            text += std::to_string(area > 0 ? p.height * 100.0 / area : 0.0).substr(0, 4) + " ";
        return text;
    };
    const struct {
        const char* into;
        std::function<CChartDoc*()> load;
    } cases[] = {
        {"a new chart", [&] {
             CChartDoc* fresh = NewChart();
             EXPECT_TRUE(fresh && fresh->LoadChartStyle(path));
             return fresh;
         }},
        {"the same chart", [&] {
             EXPECT_TRUE(doc->LoadChartStyle(path));
             return doc;
         }},
        {"a window opened from the file", [&] { return qobject_cast<CChartDoc*>(OpenChartFile(path)); }},
    };
    for (const auto& c : cases) {
        CChartDoc* loaded = c.load();
        ASSERT_NE(loaded, nullptr) << c.into;
        QWidget* frame = loaded->Frames()[0];
        ASSERT_TRUE(tq::test::waitFor([&] { return frame->geometry() == QRect(30, 20, 560, 420); })) << c.into;
        QCoreApplication::processEvents();
        ASSERT_EQ(loaded->Panes().size(), 3u) << c.into;
        const int area = paneArea(loaded);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(loaded->Panes()[i].height, area * shares[i] / 100.0, 2.0)
                << c.into << ", pane " << i << " of " << area << ": " << sharesOf(loaded);
    }
}

// The caption rows a chart paints at the top-left of its price pane, read down the tags' left
// margin: one colour per row, each series' caption colour.
std::vector<uint32_t> CaptionRows(CChartView* view, CChartDoc* doc)
{
    const QImage image = view->RenderChart();
    const WinRect& pane = doc->GetStudy(0)->PaneRect();
    std::vector<uint32_t> wanted;
    for (int n = 0; n < 3; ++n)
        wanted.push_back(ColorFromRef(doc->Settings().series[n].textColor).rgb() & 0xFFFFFF);
    std::vector<uint32_t> rows;
    for (int y = pane.top; y < std::min(pane.bottom, image.height()); ++y) {
        const uint32_t c = image.pixel(pane.left + 1, y) & 0xFFFFFF;
        if (std::find(wanted.begin(), wanted.end(), c) != wanted.end() && (rows.empty() || rows.back() != c))
            rows.push_back(c);
    }
    return rows;
}

QAction* FindAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->findChildren<QAction*>())
        if (a->text() == text)
            return a;
    return nullptr;
}

// A chart with both overlays and their numbered captions, saved and opened again (a workspace,
// a chart file opened as a window, a style read into a new chart), paints the caption rows it
// painted before: with the title bar off the price caption and then "#2: ..." and "#3: ..."
// below it; with the title bar on the overlay captions alone.
TEST_F(ChartTemplateTest, OverlayCaptionsComeBackWithTheChart)
{
    COverlaySymbolTable& table = COverlaySymbolTable::Instance();
    const auto keptEntries = table.m_entries;
    table.m_entries.emplace_back("IBM", "MSFT", "AAPL");
    QTemporaryDir dir;
    const QString workspace = dir.filePath("overlays.wkf");
    const QString chart = dir.filePath("overlays.chart");
    const struct {
        const char* route;
        std::function<bool(CChartDoc*)> save;
        std::function<CChartDoc*()> open;
    } routes[] = {
        {"workspace", [&](CChartDoc*) { return WriteWorkspace(workspace, false); },
         [&]() -> CChartDoc* {
             if (!OpenWorkspaceFile(workspace) || manager.Template(DocKind::Chart)->Documents().size() != 1)
                 return nullptr;
             return qobject_cast<CChartDoc*>(manager.Template(DocKind::Chart)->Documents()[0]);
         }},
        {"chart file", [&](CChartDoc* doc) { return doc->SaveChartStyle(chart); },
         [&] { return qobject_cast<CChartDoc*>(OpenChartFile(chart)); }},
        {"style into a new chart", [&](CChartDoc* doc) { return doc->SaveChartStyle(chart); },
         [&]() -> CChartDoc* {
             CChartDoc* fresh = NewChart();
             return fresh && fresh->LoadChartStyle(chart) ? fresh : nullptr;
         }},
    };
    for (const auto& route : routes)
        for (const bool hidden : {false, true}) {
            const std::string name = std::string(route.route) + ", title bar hidden " + (hidden ? "1" : "0");
            CChartDoc* doc = NewChart();
            ChartSettings& s = doc->Settings();
            s.ShowTitles = 1;
            s.NumberTitles = 1;
            s.series[0].textColor = 0x00102030;
            s.series[1].textColor = 0x00405060;
            s.series[2].textColor = 0x00708090;
            CChartView* view = ViewOf(doc);
            ASSERT_NE(view, nullptr);
            {
                std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
                FindAction(menu.get(), QStringLiteral("Toggle Secondary Chart"))->trigger();
                FindAction(menu.get(), QStringLiteral("Toggle Tertiary Chart"))->trigger();
                if (hidden)
                    FindAction(menu.get(), QStringLiteral("Title Bar"))->trigger();
            }
            client.Pump();
            QCoreApplication::processEvents();
            ASSERT_EQ(doc->IsTitleHidden(), hidden);
            ASSERT_NE(doc->FindOverlayStudy(2), nullptr);
            const std::vector<uint32_t> before = CaptionRows(view, doc);
            ASSERT_EQ(before.size(), hidden ? 3u : 2u) << name;

            ASSERT_TRUE(route.save(doc)) << name;
            delete doc;
            QCoreApplication::processEvents();
            CChartDoc* back = route.open();
            ASSERT_NE(back, nullptr) << name;
            CChartView* reopened = ViewOf(back);
            ASSERT_NE(reopened, nullptr);
            client.Pump();
            ASSERT_TRUE(tq::test::waitFor([&] { return reopened->PaintCount() > 0 && back->FindOverlayStudy(2); }))
                << name;
            ASSERT_EQ(back->IsTitleHidden(), hidden) << name;
            for (int i = 0; i < back->StudyCount(); ++i)
                EXPECT_EQ(back->GetStudy(i)->GetCaptionFlag(), hidden ? 1 : 0) << name << ", study " << i;
            EXPECT_EQ(CaptionRows(reopened, back), before) << name;
            delete back;
            QCoreApplication::processEvents();
            SetCurrentWorkspacePath(QString());
        }
    table.m_entries = keptEntries;
}

// The market on its own thread, logged on and set as the program's feed while the test runs.
// Charts must close before it goes, so they return their sets to a live feed.
struct LiveFeed {
    explicit LiveFeed(double speed) : client(tq::test::ThreadedMarket(20, speed))
    {
        client.SimLogon("tester");
        feed.emplace(&client);
        g_pDataFeed = &*feed;
    }
    ~LiveFeed() { g_pDataFeed = nullptr; }
    DravixClient client;
    std::optional<CDravixFeed> feed;
};

// Shows the chart and waits until it holds more than 50 bars; returns them.
std::vector<FeedTime> ShowUntilFilled(CChartView& view)
{
    view.resize(600, 400);
    view.show();
    std::vector<FeedTime> shown;
    EXPECT_TRUE(tq::test::waitFor([&] { view.RenderChart(); return view.VisibleBars().size() > 50; }));
    shown = view.VisibleBars();
    return shown;
}

// Waits until the chart's newest shown bar is `t`.
bool ShowsNewestBar(CChartView& view, FeedTime t)
{
    return tq::test::waitFor([&] {
        view.RenderChart();
        return !view.VisibleBars().empty() && view.VisibleBars().back() == t;
    });
}

FeedTime NewestShown(const CChartView& view) { return view.VisibleBars().empty() ? 0u : view.VisibleBars().back(); }

// The market on its own thread: notices reach the chart on the GUI thread and repaint it.
TEST(ChartLiveTest, ThreadedMarketRepaintsTheChart)
{
    const tq::test::FastMarketClock fast;   // trades come as the market clock reaches them
    LiveFeed live(4000.0);
    {
        CChartDoc doc;
        doc.OnNewDocument();
        doc.OnLinkChange("INDEX:SPX", "1", 0, 0, 0, 1);
        CChartView view(&doc);
        view.resize(500, 300);
        view.show();
        ASSERT_TRUE(tq::test::waitFor([&] { return view.PaintCount() > 0; }));
        const int first = view.PaintCount();
        EXPECT_TRUE(tq::test::waitFor([&] { return view.PaintCount() > first + 2; }, std::chrono::seconds(20)));
        EXPECT_GT(view.VisibleBars().size(), 10u);
    }
}

// A chart saved scrolled back reopens on the same bars, though its data arrive after its view is
// made.
TEST(ChartLiveTest, AChartSavedScrolledBackReopensOnTheSameBars)
{
    LiveFeed live(50.0);
    QTemporaryDir dir;
    const QString path = dir.filePath("ibm.chart");
    std::vector<FeedTime> full;
    {
        CChartDoc doc;
        doc.OnNewDocument();
        doc.OnLinkChange("IBM", "D", 0, 0, 0, 1);
        CChartView view(&doc);
        full = ShowUntilFilled(view);
        ASSERT_GT(full.size(), 50u);
        for (int i = 0; i < 7; ++i) {
            QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
            QApplication::sendEvent(&view, &left);
        }
        ASSERT_TRUE(ShowsNewestBar(view, full[full.size() - 8]));
        ASSERT_TRUE(doc.SaveChartStyle(path));
    }
    {
        CChartDoc reopened;
        ASSERT_TRUE(reopened.OnOpenDocument(path));
        EXPECT_EQ(reopened.Settings().ChartOffset, -7);
        CChartView view(&reopened);
        view.resize(600, 400);
        view.show();
        EXPECT_TRUE(ShowsNewestBar(view, full[full.size() - 8])) << "newest bar shown: " << NewestShown(view);
    }   // the chart returns its sets to the feed before the feed goes
}

// Zooming a chart scrolled back keeps the bar at its right edge: the offset it saves still names
// the bars it shows.
TEST(ChartLiveTest, ZoomingAScrolledBackChartKeepsItsNewestShownBar)
{
    LiveFeed live(50.0);
    {
        CChartDoc doc;
        doc.OnNewDocument();
        doc.OnLinkChange("IBM", "D", 0, 0, 0, 1);
        CChartView view(&doc);
        const std::vector<FeedTime> full = ShowUntilFilled(view);
        ASSERT_GT(full.size(), 50u);
        const auto press = [&](Qt::Key key, const QString& text) {
            QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(&view, &e);
        };
        for (int i = 0; i < 7; ++i)
            press(Qt::Key_Left, {});
        ASSERT_TRUE(ShowsNewestBar(view, full[full.size() - 8]));
        for (const char* zoom : {"+", "+", "-", "-", "-"}) {
            SCOPED_TRACE(zoom);
            press(zoom[0] == '+' ? Qt::Key_Plus : Qt::Key_Minus, QString::fromLatin1(zoom));
            EXPECT_TRUE(ShowsNewestBar(view, full[full.size() - 8])) << "newest bar shown: " << NewestShown(view);
        }
        EXPECT_EQ(doc.Settings().ChartOffset, -7);
    }   // the chart returns its sets to the feed before the feed goes
}

} // namespace
