// A chart-study plug-in in a chart window, through the program's own path: pricereach found by the
// plug-in registry, added from the chart menu, drawn over the simulated market, saved in the chart
// file and reopened; damaged plug-in blocks stay inside their study.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

#include "app/app_commands.h"
#include "framework/doc_template.h"
#include "util/brand.h"
#include "util/draw_helpers.h"
#include "pictures/button_pictures.h"
#include "chart/chart_doc.h"
#include "chart/chart_template.h"
#include "chart/chart_view.h"
#include "framework/base_frame.h"
#include "framework/shell_hooks.h"
#include "framework/workspace_file.h"
#include "host/plugin_host.h"
#include "host/plugin_install.h"
#include "host/plugin_registry.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "sim_market_options.h"
#include "studies/indicator_studies.h"
#include "studies/plugin_study.h"

namespace {

// The plug-in's GUID, compared with the bound study's GUID, passed to the registry to disable it,
// and cut down to its data1 field for OnPluginsChanged below.
const QUuid kPriceReach = QUuid::fromString(QStringLiteral("{64D6B862-6F41-11D4-97F2-0060977EE84E}"));

// A file that can't be opened gives an empty array, which the callers' contains and indexOf checks
// then fail on.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Truncate replaces the whole file, so a damaged copy that is shorter than the file it overwrites
// leaves none of the old tail behind.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// findChildren searches recursively, so items inside the "Plugins" pop-up are found from the top
// menu. The text must match exactly, ampersand mnemonics included (hence "&RSI"). Returns the
// first match, or null when nothing matches.
QAction* FindAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->findChildren<QAction*>())
        if (a->text() == text)
            return a;
    return nullptr;
}

class ChartPluginStudiesTest : public ::testing::Test {
protected:
    // client is declared before feed, so it is already built when feed takes its address.
    ChartPluginStudiesTest() : client(tq::test::ManualMarket(20)), feed(&client)
    {
        client.SimLogon("tester");
        g_pDataFeed = &feed;
        SetPluginHostFeed(&feed);
        // The user plug-in folder and the registry are emptied first, so nothing left by an
        // earlier test or run is found. The cache written below then names exactly one plug-in.
        QDir(CPluginRegistry::UserPluginFolder()).removeRecursively();
        registry.Clear();
        commands = std::make_unique<CAppCommands>();
        InstallPluginRegistry();
        // The folder is made again after its removal because QFile::copy neither creates missing
        // folders nor overwrites an existing file.
        QDir().mkpath(CPluginRegistry::UserPluginFolder());
        pluginPath = CPluginRegistry::UserPluginFolder() + "/pricereach.so";
        QFile::copy(QStringLiteral(TQ_PROGRAM_PLUGIN_DIR "/pricereach.so"), pluginPath);
        QFile cache(CPluginRegistry::CachePath());
        cache.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The cache names the copied plug-in, and LoadCache reads it, so the registry learns about
        // pricereach through its cache file.
        cache.write("[Plugins]\nVersion=1.00\n1," + pluginPath.toUtf8() + "\n");
        cache.close();
        registry.LoadCache();
    }
    ~ChartPluginStudiesTest() override
    {
        // Views are cleared before their documents, and both before the registry is cleared and
        // the feed unhooked. Views and studies are therefore torn down while what they were built
        // with is still in place.
        views.clear();
        docs.clear();
        registry.Clear();
        SetPluginHostFeed(nullptr);
        g_pDataFeed = nullptr;
    }
    CChartDoc* NewChart()
    {
        // The fixture owns each document, so the returned pointer stays valid until the test ends.
        docs.push_back(std::make_unique<CChartDoc>());
        CChartDoc* doc = docs.back().get();
        doc->OnNewDocument();
        doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
        return doc;
    }
    CChartDoc* OpenChart(const QString& path)
    {
        docs.push_back(std::make_unique<CChartDoc>());
        // EXPECT rather than ASSERT, because gtest's ASSERT needs a void function. A failed open
        // still returns the document, and the caller's later checks then fail on it.
        EXPECT_TRUE(docs.back()->OnOpenDocument(path));
        return docs.back().get();
    }
    CChartView* MakeView(CChartDoc* doc)
    {
        views.push_back(std::make_unique<CChartView>(doc));
        CChartView* view = views.back().get();
        // Every view has the same size, so pixel counts and rendered images compare between views.
        view->resize(640, 480);
        view->show();
        Settle(view);
        return view;
    }
    // The view's own timer (a relayout of its labels, the connection look) runs in every pass
    // rather than when 500 ms of wall time happen to pass, so two views of the same chart draw
    // alike however slowly the test runs (a sanitized build).
    QImage Settle(CChartView* view)
    {
        // Each pass pumps the simulated market so pending data reaches the feed, handles queued
        // events, runs the view's timer by hand and redraws. The render after the loop is the
        // image callers compare.
        for (int i = 0; i < 3; ++i) {
            client.Pump();
            QCoreApplication::processEvents();
            view->OnTimer(CChartView::kTimerId);
            view->RenderChart();
        }
        return view->RenderChart();
    }
    // The chart menu's "Plugins" pop-up, as the user reaches it.
    void AddFromMenu(CChartView* view, const QString& text)
    {
        // The unique_ptr deletes the menu, so the found action is only valid inside this call. It
        // is triggered at once, as a click would do.
        std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
        QAction* item = FindAction(menu.get(), text);
        // ASSERT returns early from this void helper and puts the missing item's text in the
        // message.
        ASSERT_NE(item, nullptr) << text.toStdString();
        item->trigger();
    }
    // Counts the pixels in r whose RGB equals the colour, ignoring the alpha byte. right and
    // bottom are exclusive.
    static int CountIn(const QImage& image, const WinRect& r, QRgb colour)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    }

    DravixClient client;
    CDravixFeed feed;
    // The registry is a process-wide singleton shared by every test, which is why the constructor
    // and destructor clear it.
    CPluginRegistry& registry = CPluginRegistry::Instance();
    std::unique_ptr<CAppCommands> commands;
    QString pluginPath;
    // The temporary folder and the charts saved in it are removed with the fixture.
    QTemporaryDir dir;
    std::vector<std::unique_ptr<CChartDoc>> docs;
    std::vector<std::unique_ptr<CChartView>> views;
};

// The chart's own menu shows its plug-in study with the plug-in picture, as the frame's Chart
// menu does; its other items show none.
TEST_F(ChartPluginStudiesTest, TheChartMenusPluginItemShowsThePluginPicture)
{
    CChartView* view = MakeView(NewChart());
    std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
    // The item's text is the plug-in's name as the registry lists it.
    const QAction* item = FindAction(menu.get(), QStringLiteral("Tolvane Chart Study PriceProjections"));
    ASSERT_NE(item, nullptr);
    // The icons are compared as rendered 16×16 images, since QIcon has no equality of its own.
    EXPECT_EQ(item->icon().pixmap(16, 16).toImage(), ButtonPictureIcon(kBitmapPluginItem).pixmap(16, 16).toImage());
    const QAction* reset = FindAction(menu.get(), QStringLiteral("Reset"));
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(reset->icon().isNull());
}

TEST_F(ChartPluginStudiesTest, PriceReachFromTheChartMenuDrawsItsLevels)
{
    CChartDoc* doc = NewChart();
    CChartView* view = MakeView(doc);
    // The picture before the study is added, so the colour counts below only measure what the
    // study adds.
    const QImage before = Settle(view);
    AddFromMenu(view, QStringLiteral("Tolvane Chart Study PriceProjections"));
    // The new chart already has two studies, so the added plug-in study is index 2.
    ASSERT_EQ(doc->StudyCount(), 3);
    auto* study = dynamic_cast<CPluginStudy*>(doc->GetStudy(2));
    ASSERT_NE(study, nullptr);
    EXPECT_TRUE(study->IsBound());
    EXPECT_EQ(study->GetPluginGuid(), kPriceReach);
    EXPECT_EQ(study->GetPaneId(), 0) << "drawn over the price";
    // The title carries the interval "D" and the plug-in's own settings text.
    EXPECT_EQ(study->GetTitle(), "PriceProjections Study(D,PC:)");
    const QImage after = Settle(view);
    // Set TQ_SCREENSHOT_DIR to keep the drawn chart for inspection.
    if (const QByteArray out = qgetenv("TQ_SCREENSHOT_DIR"); !out.isEmpty())
        after.save(QString::fromLocal8Bit(out) + "/chart_pricereach.png");
    // The T1 line (green) and the T2 line (blue) cross the price pane.
    const WinRect pane = view->GetPaneRect(0);
    // Each line colour must gain more than half the pane's width in pixels. For a pane 600 pixels
    // wide that is over 300 new pixels, about one line across most of the pane.
    for (uint32_t colour : {0x0000FF00u, 0x00FF0000u})
        EXPECT_GT(CountIn(after, pane, ColorFromRef(colour).rgb()) - CountIn(before, pane, ColorFromRef(colour).rgb()),
                  pane.width() / 2)
            << std::hex << colour;
    // Every value label's y must lie within the price pane, both ends included.
    ASSERT_FALSE(study->ValueLabels().empty());
    bool t1 = false;
    for (const StudyValueLabel& label : study->ValueLabels()) {
        EXPECT_GE(label.y, pane.top);
        EXPECT_LE(label.y, pane.bottom);
        t1 = t1 || label.text == "PC:, T1:0.38";
    }
    EXPECT_TRUE(t1);
    // Higher levels lie higher on the screen.
    double lastValue = -1;
    // The start values hold if no T1 label is found. Otherwise the loop keeps the last positive T1
    // label's value and y.
    int lastY = 1 << 30;
    for (const StudyValueLabel& label : study->ValueLabels())
        if (label.value > 0 && label.text.find("T1:0.38") != std::string::npos) {
            lastValue = label.value;
            lastY = label.y;
        }
    for (const StudyValueLabel& label : study->ValueLabels())
        if (label.text.find("T2:0.62") != std::string::npos) {
            EXPECT_GT(label.value, lastValue);
            EXPECT_LT(label.y, lastY);
        }
}

TEST_F(ChartPluginStudiesTest, ChartWithAPluginStudySavesAndReopensTheSame)
{
    CChartDoc* doc = NewChart();
    CChartView* view = MakeView(doc);
    AddFromMenu(view, QStringLiteral("Tolvane Chart Study PriceProjections"));
    Settle(view);
    const QString path = dir.filePath("ibm.chart");
    // The chart is saved in its own file format, and the study's lines are checked as plain text.
    ASSERT_TRUE(doc->SaveChartStyle(path));
    QByteArray saved = ReadAll(path);
    // The study is written as type Plugin with its GUID and an empty parameter line, then a block
    // of its own headed by the GUID in brackets, which starts with FileVersion. The match is
    // exact, so the block header's letter case matters.
    ASSERT_TRUE(saved.contains("StudyType=Plugin\n"));
    ASSERT_TRUE(saved.contains("PluginGUID=64D6B862-6F41-11D4-97F2-0060977EE84E\nPluginParms=\n"
                               "[64D6B862-6F41-11d4-97F2-0060977EE84E]\nFileVersion=1.00\n"));
    // Settings of its own, as its dialog would leave them.
    saved.replace("BarSource=4", "BarSource=8").replace("Align=-1", "Align=1");
    // The first retracement item gets other values and a name holding a comma and a space. The
    // byte-for-byte resave below shows the name is not split at its comma.
    saved.replace("RetracementItem=65280,2,0.380000,T1", "RetracementItem=255,3,5.500000,Big, wide");
    WriteAll(path, saved);

    CChartDoc* reopened = OpenChart(path);
    ASSERT_EQ(reopened->StudyCount(), 3);
    auto* study = dynamic_cast<CPluginStudy*>(reopened->GetStudy(2));
    ASSERT_NE(study, nullptr);
    ASSERT_TRUE(study->IsBound());
    CChartView* second = MakeView(reopened);
    // The title differs from the one before saving (CC: against PC:), so the edited settings were
    // read rather than defaulted.
    EXPECT_EQ(study->GetTitle(), "PriceProjections Study(D,CC:)");
    const QString again = dir.filePath("again.chart");
    ASSERT_TRUE(reopened->SaveChartStyle(again));
    // Saving the reopened chart gives exactly the edited file, unknown keys and the comma name
    // included.
    EXPECT_EQ(ReadAll(again).toStdString(), saved.toStdString());

    // The same chart opened twice draws the same picture.
    CChartDoc* third = OpenChart(again);
    CChartView* thirdView = MakeView(third);
    EXPECT_EQ(Settle(thirdView), Settle(second));
}

TEST_F(ChartPluginStudiesTest, DamagedPluginBlocksStayInsideTheirStudy)
{
    CChartDoc* doc = NewChart();
    CChartView* view = MakeView(doc);
    AddFromMenu(view, QStringLiteral("Tolvane Chart Study PriceProjections"));
    // RSI is added after the plug-in study, so its block follows the plug-in's in the file. The
    // two position checks below confirm that order.
    AddFromMenu(view, QStringLiteral("&RSI"));
    Settle(view);
    const QString path = dir.filePath("damaged.chart");
    ASSERT_TRUE(doc->SaveChartStyle(path));
    const QByteArray good = ReadAll(path);
    const qsizetype pluginAt = good.indexOf("StudyType=Plugin\n");
    const qsizetype rsiAt = good.indexOf("<Study>\nStudyType=RSI");
    ASSERT_GT(pluginAt, 0);
    ASSERT_GT(rsiAt, pluginAt);
    // The RSI study and everything after it, as the undamaged file reads and writes them back.
    auto reread = [&](const QByteArray& text) {
        WriteAll(dir.filePath("in.chart"), text);
        CChartDoc* read = OpenChart(dir.filePath("in.chart"));
        EXPECT_TRUE(read->SaveChartStyle(dir.filePath("out.chart")));
        const QByteArray written = ReadAll(dir.filePath("out.chart"));
        return std::make_pair(read, written.mid(written.indexOf("<Study>\nStudyType=RSI")));
    };
    // The undamaged file's reread tail is the reference that every damaged row must reproduce.
    const QByteArray tail = reread(good).second;
    ASSERT_FALSE(tail.isEmpty());

    // Each row swaps the first occurrence of from, inside the plug-in study, for to. studies is 4
    // when the plug-in study is kept (two base studies, the plug-in, RSI). It is 3 when the
    // changed GUID names no installed plug-in and the study is dropped.
    const struct {
        const char* name;
        const char* from;
        const char* to;
        int studies;   // after reading
    } rows[] = {
        {"closing line lost", "[/64D6B862-6F41-11d4-97F2-0060977EE84E]\n", "", 4},
        {"chart keys inside the block", "Align=-1\n", "Align=-1\nBarSpacing=40\nSymbol=EVIL\nInterval=1\n", 4},
        {"parameter line lost", "PluginParms=\n", "", 4},
        {"foreign block", "[64D6B862-6F41-11d4-97F2-0060977EE84E]\n", "[11111111-2222-3333-4444-555555555555]\n", 4},
        {"plug-in not installed", "PluginGUID=64D6B862", "PluginGUID=00D6B862", 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QByteArray damaged = good;
        // The search starts at the plug-in study, and the check below keeps the change ahead of
        // the RSI block. The damage therefore lands inside the plug-in's part only.
        const qsizetype at = damaged.indexOf(r.from, pluginAt);
        ASSERT_GT(at, 0);
        ASSERT_LT(at, rsiAt);
        damaged.replace(at, qsizetype(std::strlen(r.from)), r.to);
        const auto [read, written] = reread(damaged);
        ASSERT_EQ(read->StudyCount(), r.studies);
        // Whatever happened to the plug-in study, RSI is still read as the last study.
        EXPECT_NE(dynamic_cast<CRSIStudy*>(read->GetStudy(r.studies - 1)), nullptr);
        // The symbol, interval and bar spacing must not change, even when chart keys are written
        // inside the plug-in block.
        EXPECT_EQ(read->GetSymbol(), "IBM");
        EXPECT_EQ(read->GetInterval(), "D");
        EXPECT_EQ(read->GetBarSpacing(), doc->GetBarSpacing());
        // RSI and everything after it write back exactly as they did from the undamaged file.
        EXPECT_EQ(written.toStdString(), tail.toStdString());
    }
}

TEST_F(ChartPluginStudiesTest, StudiesLeaveWithTheirPlugin)
{
    CChartDoc* doc = NewChart();
    CChartView* view = MakeView(doc);
    AddFromMenu(view, QStringLiteral("Tolvane Chart Study PriceProjections"));
    ASSERT_EQ(doc->StudyCount(), 3);
    // No help address is configured here, so the chart offers no plug-in help.
    EXPECT_EQ(doc->HasPluginHelp(), 0) << "pricereach names no help address";
    // Still enabled: nothing happens.
    registry.NotifyPluginChange(kPriceReach);
    EXPECT_EQ(doc->StudyCount(), 3);
    // A GUID no study uses removes nothing.
    doc->RemovePluginStudies(QUuid::createUuid());
    EXPECT_EQ(doc->StudyCount(), 3);
    ASSERT_TRUE(registry.SetEnabled(kPriceReach, false));
    // Once the plug-in is disabled, the change notice carries the GUID's data1 field. The chart
    // drops the plug-in study and is marked modified.
    doc->OnPluginsChanged(int(kPriceReach.data1));
    EXPECT_EQ(doc->StudyCount(), 2);
    EXPECT_TRUE(doc->IsModified());
    // The view must still draw after the study it showed is gone.
    Settle(view);
}

} // namespace

namespace {

// The same, with the program's window templates, for charts read from workspaces.
class ChartPluginStudiesInWorkspaceTest : public ChartPluginStudiesTest {
protected:
    ChartPluginStudiesInWorkspaceTest()
    {
        // Charts now open through the program's templates in MDI frames, so workspaces can read
        // them.
        InstallChartWindow();
        GetWorkspaceHooks() = WorkspaceHooks();
        // Hooks start from their defaults, and every problem report's lines are collected in told,
        // so tests count what the reader reports.
        GetWorkspaceHooks().reportProblems = [this](const QString&, const QStringList& lines) { told << lines; };
        area.resize(900, 700);
        area.show();
    }
    ~ChartPluginStudiesInWorkspaceTest() override
    {
        // Closed windows are deleted later, so posted deletions are flushed before area and
        // manager go. The hooks and workspace path go back to their defaults for the next test.
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GetWorkspaceHooks() = WorkspaceHooks();
        SetCurrentWorkspacePath(QString());
    }
    CChartDoc* OnlyChart() const
    {
        // Null unless exactly one chart document is open, so a chart read twice fails the test.
        const QList<CBaseDoc*> charts = manager.Template(DocKind::Chart)->Documents();
        return charts.size() == 1 ? qobject_cast<CChartDoc*>(charts[0]) : nullptr;
    }
    // A chart's studies as the user sees them listed.
    static std::vector<std::string> Studies(CChartDoc* chart)
    {
        std::vector<std::string> out;
        for (int i = 0; i < chart->StudyCount(); ++i)
            out.push_back(chart->GetStudy(i)->GetTitle());
        return out;
    }

    QMdiArea area;
    // manager is declared after area, so the area exists when manager is built on it.
    CDocManager manager{&area};
    QStringList told;
};

// A chart whose closing line is lost ends where the next window opens: its plug-in study's own
// block (named by the plug-in's GUID) is read inside it, so the chart opens with every study, the
// cut is told once, Save As writes the chart whole, and that file reads back with nothing told.
TEST_F(ChartPluginStudiesInWorkspaceTest, AChartWithoutItsClosingLineKeepsItsPluginStudyAndTheStudiesAfterIt)
{
    // An empty path opens a new untitled chart window through the chart template.
    auto* chart = qobject_cast<CChartDoc*>(manager.Template(DocKind::Chart)->OpenDocumentFile(QString()));
    ASSERT_NE(chart, nullptr);
    chart->OnLinkChange("IBM", "D", 0, 0, 0, 1);
    // The chart's first frame holds its view as the frame widget.
    auto* view = qobject_cast<CChartView*>(chart->Frames().first()->widget());
    ASSERT_NE(view, nullptr);
    Settle(view);
    AddFromMenu(view, QStringLiteral("Tolvane Chart Study PriceProjections"));
    AddFromMenu(view, QStringLiteral("&RSI"));
    Settle(view);
    const std::vector<std::string> studies = Studies(chart);
    ASSERT_EQ(studies.size(), 4u);
    const QString path = dir.filePath("chart.wkf");
    ASSERT_TRUE(WriteWorkspace(path, false));
    const QByteArray written = ReadAll(path);
    const qsizetype from = written.indexOf("[Chart]\n"), to = written.indexOf("[/Chart]\n");
    ASSERT_TRUE(from > 0 && to > from);
    // The 9 is the length of "[/Chart]\n", so the section runs from "[Chart]" through its closing
    // line.
    const QByteArray section = written.mid(from, to + 9 - from);
    // In the file the plug-in block closes, the study ends with <end>, and the RSI study follows.
    ASSERT_TRUE(section.contains("\n[/64D6B862-6F41-11d4-97F2-0060977EE84E]\n<end>\n<Study>\nStudyType=RSI"));
    // Only the chart's closing line is cut out; everything else stays.
    WriteAll(path, written.left(to) + written.mid(to + 9));
    // All windows are closed and deleted, so the read below starts with no chart open.
    CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    told.clear();
    WorkspaceReadReport report;
    ASSERT_TRUE(ReadWorkspace(path, false, QString(), &report));
    ASSERT_NE(OnlyChart(), nullptr);
    EXPECT_EQ(Studies(OnlyChart()), studies);
    // Exactly one report, naming the missing closing line.
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].contains("closing line is missing")) << told[0].toStdString();
    const QString saved = dir.filePath("saved.wkf");
    ASSERT_TRUE(WriteWorkspace(saved, false));
    // Save As writes the chart section whole again, closing line included.
    EXPECT_TRUE(ReadAll(saved).contains(section)) << ReadAll(saved).toStdString();
    CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    told.clear();
    ASSERT_TRUE(ReadWorkspace(saved, false, QString(), &report));
    // The saved file reads with nothing reported, and the report counts it as read whole.
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    EXPECT_TRUE(report.ReadWhole());
    ASSERT_NE(OnlyChart(), nullptr);
    EXPECT_EQ(Studies(OnlyChart()), studies);
}

// A plug-in study that names a help address gives its chart a help button: in the frame's caption
// and, with the title bar hidden, in the caption strip the chart draws itself, drawn there as
// every caption draws it. A click on the strip's button, left or right, opens the plug-in help.
TEST_F(ChartPluginStudiesInWorkspaceTest, TheCaptionStripsHelpButtonOpensThePluginHelp)
{
    const QString ini = dir.filePath("Brand.ini");
    // The brand file maps the plug-in's GUID to a help address.
    WriteAll(ini, "[Brand]\n[pluginhelp]\n{64D6B862-6F41-11D4-97F2-0060977EE84E}=https://help.example.org/reach\n");
    // Restore keeps the current link handler from construction. Its destructor resets the brand
    // and puts the handler back, even when an ASSERT leaves the test early.
    struct Restore {
        std::function<void(const QString&)> open = GetShellRequests().openWebLink;
        ~Restore()
        {
            g_Brand = CBrand();
            GetShellRequests().openWebLink = open;
        }
    } restore;
    g_Brand.Load(ini);
    registry.Clear();
    registry.LoadCache();   // the entries learn their help addresses
    QStringList opened;
    // Links are recorded instead of opened.
    GetShellRequests().openWebLink = [&opened](const QString& link) { opened << link; };

    area.activateWindow();
    // The click and its pop-up below need a window the platform treats as active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    auto* chart = qobject_cast<CChartDoc*>(manager.Template(DocKind::Chart)->OpenDocumentFile(QString()));
    ASSERT_NE(chart, nullptr);
    chart->OnLinkChange("IBM", "D", 0, 0, 0, 1);
    CBaseFrame* frame = chart->Frames().first();
    auto* view = qobject_cast<CChartView*>(frame->widget());
    ASSERT_NE(view, nullptr);
    Settle(view);
    AddFromMenu(view, QStringLiteral("Tolvane Chart Study PriceProjections"));
    // With a help address configured, the chart now offers plug-in help.
    ASSERT_EQ(chart->HasPluginHelp(), 1);
    // Caption buttons are laid out before their rectangle is read.
    frame->LayoutCaptionButtons();
    EXPECT_FALSE(frame->HelpButtonRect().isEmpty()) << "the frame's caption carries it";

    // With the title bar hidden, the view draws its own caption strip.
    chart->SetTitleHidden(true);
    const QImage shown = Settle(view);
    // Button 2 is the help button here. Its left edge sits 21 pixels left of button 1: its own
    // 16-pixel width plus a 5-pixel gap.
    const QRect help = view->CaptionButtonRect(2);
    ASSERT_EQ(help.size(), QSize(16, 15));
    EXPECT_EQ(view->CaptionButtonRect(1).left() - help.left(), 21) << "left of the symbol button";
    // The help button is drawn again over a copy. If the strip drew it the same way, nothing
    // changes, one pixel around the button included.
    QImage expected = shown.copy();
    {
        QPainter painter(&expected);
        DrawCaptionHelpButton(painter, help.topLeft());
    }
    const QRect edged = help.adjusted(-1, -1, 1, 1);
    EXPECT_TRUE(shown.copy(edged) == expected.copy(edged));

    area.setActiveSubWindow(frame);
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(int(button));
        QStringList popups;   // each popup's items; its first item is chosen
        QTimer chooser;
        // The zero-interval timer fires while the click is processed. It records the open pop-up's
        // items joined by '|', picks the first item and presses Return on it.
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                QStringList items;
                for (QAction* a : popup->actions())
                    items << a->text();
                popups << items.join(QLatin1Char('|'));
                popup->setActiveAction(popup->actions().value(0));
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(popup, &enter);
            }
        });
        chooser.start(0);
        opened.clear();
        // The click is sent to the area's window at the button's centre, mapped from view to area
        // coordinates.
        QTest::mouseClick(area.windowHandle(), button, {}, view->mapTo(&area, help.center()));
        QCoreApplication::processEvents();
        chooser.stop();
        // One pop-up with a single item (no '|'), and that one choice opened the plug-in's help
        // address.
        ASSERT_EQ(popups.size(), 1) << popups.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(popups[0].count(QLatin1Char('|')), 0) << "one plug-in offers help";
        EXPECT_EQ(opened, QStringList{QStringLiteral("https://help.example.org/reach")});
    }
}

} // namespace
