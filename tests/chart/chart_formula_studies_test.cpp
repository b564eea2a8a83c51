// Formula-driven studies in a chart window over the simulated market: made from the chart menu's
// commands and the formula dialogs' request, drawn, kept in the chart file; the study list, the
// title bar and grid toggles, and a symbol dropped with Ctrl as the secondary price.

#include <functional>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "framework/command_target.h"
#include "util/draw_helpers.h"
#include "chart/chart_doc.h"
#include "chart/chart_list_studies_dialog.h"
#include "chart/chart_template.h"
#include "chart/chart_view.h"
#include "formula/overlay_symbol_table.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/formula_market_data.h"
#include "platform/dravix/dravix_client.h"
#include "sim_market_options.h"
#include "studies/formula_studies.h"
#include "studies/formula_study_dialogs.h"
#include "studies/price_study.h"

namespace {

// Fixture shared by every test. It wires a simulated market client, a feed over it, a data set
// manager and a formula data binder, then hands out charts and views that it owns until the test
// ends.
class ChartFormulaStudiesTest : public ::testing::Test {
protected:
    // The member order matters here. client is declared before feed, so it is built first and feed
    // can take its address. The test's ManualMarket(20) is passed through unchanged.
    ChartFormulaStudiesTest() : client(tq::test::ManualMarket(20)), feed(&client)
    {
        // Logs on before any chart asks for data, so the first requests in NewChart have a session
        // to go to.
        client.SimLogon("tester");
        // Charts find the feed through this global, and formula studies get their market data
        // through the binder installed below.
        g_pDataFeed = &feed;
        manager.SetFeed(&feed);
        SetFormulaMarketData(&binder);
        // Keeps the dialog hooks as they were, because tests replace runStudyFormula and
        // runColorStudy with stubs.
        saved = GetFormulaStudyDialogs();
    }
    // Undoes the constructor's wiring: the dialog hooks come back first, then views go before the
    // documents they were built over, and only then are the globals cleared.
    ~ChartFormulaStudiesTest() override
    {
        GetFormulaStudyDialogs() = saved;
        views.clear();
        docs.clear();
        SetFormulaMarketData(nullptr);
        manager.SetFeed(nullptr);
        g_pDataFeed = nullptr;
    }
    // Builds a new document owned by docs and links it to IBM daily. A new chart starts with two
    // studies, the price and Volume, as the counts in the tests show. The returned pointer stays
    // valid while docs grows, because only the unique_ptr moves.
    CChartDoc* NewChart()
    {
        docs.push_back(std::make_unique<CChartDoc>());
        CChartDoc* doc = docs.back().get();
        doc->OnNewDocument();
        doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
        return doc;
    }
    // Gives the view a fixed 640x480 size and shows it. It delivers the market data the link asked
    // for, then renders once so pane rectangles exist before a test queries GetPaneRect.
    CChartView* MakeView(CChartDoc* doc)
    {
        views.push_back(std::make_unique<CChartView>(doc));
        CChartView* view = views.back().get();
        view->resize(640, 480);
        view->show();
        Deliver();
        view->RenderChart();
        return view;
    }
    // Each round answers pending requests, pumps the simulated client and runs Qt events. Three
    // rounds let a reply that causes a further request be answered too.
    void Deliver()
    {
        for (int i = 0; i < 3; ++i) {
            manager.ProcessPendingRequests();
            client.Pump();
            QCoreApplication::processEvents();
        }
    }
    // Renders until the formula studies have drawn with their data (a render may only compute
    // a new range and ask for the next one).
    QImage Render(CChartView* view)
    {
        // Both renders run after delivery; the image from the first render is discarded and the
        // second one is returned.
        Deliver();
        view->RenderChart();
        return view->RenderChart();
    }
    // Counts pixels of rect r that match colorRef. The rows top..bottom-1 and columns
    // left..right-1 are counted. For example, a 10x10 rect filled with that colour gives 100.
    static int CountIn(const QImage& image, const WinRect& r, uint32_t colorRef)
    {
        // Only the low 24 bits are compared below, so the alpha byte that QRgb carries never
        // spoils a match.
        const QRgb colour = ColorFromRef(colorRef).rgb();
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    }
    // findChildren searches recursively, so actions in submenus are found too. The text must match
    // exactly, including any trailing "...", and the first match wins. It returns nullptr when
    // nothing matches.
    static QAction* FindAction(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->findChildren<QAction*>())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    // Simulated market that the feed reads from; Deliver pumps it.
    DravixClient client;
    CDravixFeed feed;
    // Queues the charts' data requests until Deliver processes them.
    CDataSetManager manager;
    // Declared after manager so it is built over an already constructed manager. The constructor
    // installs it as the formula studies' market data source.
    CFormulaMarketData binder{manager};
    FormulaStudyDialogs saved;
    // Owners of every chart and view a test makes, including reopened ones. Pointers handed out
    // stay valid until teardown.
    std::vector<std::unique_ptr<CChartDoc>> docs;
    std::vector<std::unique_ptr<CChartView>> views;
};

TEST_F(ChartFormulaStudiesTest, MenuCommandsMakeFormulaAndColorStudies)
{
    CChartDoc* doc = NewChart();
    CChartView* view = MakeView(doc);
    int runs = 0;
    bool confirm = false;
    // The stub fills the dialog's values as a user would. Its return value decides the outcome: 1
    // makes the study, while 2 adds nothing, as the counts below show.
    GetFormulaStudyDialogs().runStudyFormula = [&](QWidget*, StudyFormulaValues& v, bool isNew) {
        ++runs;
        EXPECT_TRUE(isNew);
        v.name = "Spread";
        v.formula = "High(D) - Low(D)";
        v.pricePane = false;
        v.lineColor = 0xFF0000;
        v.plotType = kPlotHistogram;
        return confirm ? 1 : 2;
    };
    std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
    QAction* formula = FindAction(menu.get(), QStringLiteral("Formula Study..."));
    ASSERT_NE(formula, nullptr);
    formula->trigger();
    EXPECT_EQ(runs, 1);
    // Still only the two studies a new chart starts with.
    EXPECT_EQ(doc->StudyCount(), 2) << "cancelled: nothing added";
    confirm = true;
    formula->trigger();
    ASSERT_EQ(doc->StudyCount(), 3);
    // The new study is appended after the price and Volume, so it sits at index 2.
    auto* spread = dynamic_cast<CFormulaStudy*>(doc->GetStudy(2));
    ASSERT_NE(spread, nullptr);
    EXPECT_EQ(spread->GetTitle(), "Spread");
    // Setting pricePane to false in the stub is what moves the study out of pane 0.
    EXPECT_EQ(spread->GetPaneId(), 1) << "a pane of its own below the price";
    ASSERT_NE(spread->Evaluator(), nullptr);

    // One formula with one colour. The command takes the hook's 1 as accepted.
    GetFormulaStudyDialogs().runColorStudy = [](QWidget*, ColorStudyValues& v) {
        v.name = "Up";
        v.formulas = {"Close(D) > Open(D)"};
        v.colors = {0x00FFFF};   // yellow
        return 1;
    };
    FindAction(menu.get(), QStringLiteral("Color Study"))->trigger();
    ASSERT_EQ(doc->StudyCount(), 4);
    EXPECT_EQ(doc->GetStudy(3)->GetTitle(), "Up");

    // The second render in Render is the one that has the formula data. Setting TQ_SCREENSHOT_DIR
    // also saves the image for inspection.
    const QImage image = Render(view);
    if (const QByteArray out = qgetenv("TQ_SCREENSHOT_DIR"); !out.isEmpty())
        image.save(QString::fromLocal8Bit(out) + "/chart_formula_studies.png");
    // The thresholds only require that each study drew a visible amount of its colour in its own
    // pane.
    EXPECT_GT(CountIn(image, view->GetPaneRect(1), 0xFF0000), 100) << "the histogram of High - Low";
    EXPECT_GT(CountIn(image, view->GetPaneRect(0), 0x00FFFF), 500) << "up days coloured";
    // Adding studies through menu commands marks the document modified.
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(ChartFormulaStudiesTest, FormulaDialogsAddAColorStudyToTheChart)
{
    // Fills in the chart's study requests; the assert below checks that addColorStudy was set.
    InstallChartWindow();
    CChartDoc* doc = NewChart();
    CChartView* view = MakeView(doc);
    ASSERT_TRUE(GetChartStudyRequests().addColorStudy);
    // The request names the target view, the formula and the title. The study gets the defaults
    // checked below.
    GetChartStudyRequests().addColorStudy(view, "Close(D) > Open(D)", "From alerts");
    ASSERT_EQ(doc->StudyCount(), 3);
    auto* c = dynamic_cast<CColorStudy*>(doc->GetStudy(2));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetTitle(), "From alerts");
    // The request gives no interval, colour or pane, so the study takes "Default", a single
    // 0x00FF00 colour and the price pane.
    EXPECT_EQ(c->UserInterval(), "Default");
    EXPECT_EQ(c->Colors(), std::vector<uint32_t>{0x00FF00});
    EXPECT_EQ(c->GetPaneId(), 0) << "the price pane's background";
    // Asked of a widget that is no chart: nothing happens.
    QWidget other;
    // The widget is no chart view, so the study count must not change.
    GetChartStudyRequests().addColorStudy(&other, "1", "x");
    EXPECT_EQ(doc->StudyCount(), 3);
}

TEST_F(ChartFormulaStudiesTest, ChartWithFormulaStudiesReopensDrawingTheSame)
{
    CChartDoc* doc = NewChart();
    CChartView* view = MakeView(doc);
    // Studies land at indices 2 (Mid), 3 (the MSFT expression) and 4 (Down), after the price and
    // Volume.
    auto formula = std::make_unique<CFormulaStudy>("Mid", "(High(D) + Low(D)) / 2");
    formula->SetLineStyle(0x0000FF, 2);
    view->AddStudy(std::move(formula));
    view->AddExpressionStudy("MSFT", "MSFT range", "High(D) - Low(D)");
    view->AddColorStudy("Close(D) < Open(D)", "Down");
    ASSERT_EQ(doc->StudyCount(), 5);
    // The expression study keeps its own symbol rather than the chart's IBM.
    EXPECT_EQ(doc->GetStudy(3)->GetSymbol(), "MSFT");
    Render(view);
    view->RecalcPanes();   // laid out again with its value tags, as the reopened one will be
    const QImage original = Render(view);
    // 0x0000FF is Mid's line colour set above.
    EXPECT_GT(CountIn(original, view->GetPaneRect(0), 0x0000FF), 100) << "the formula over the price";

    QTemporaryDir dir;
    const QString path = dir.filePath("formulas.chart");
    // Writes the chart, studies included, to a text file that OnOpenDocument reads back into a
    // fresh document.
    ASSERT_TRUE(doc->SaveChartStyle(path));
    docs.push_back(std::make_unique<CChartDoc>());
    CChartDoc* reopened = docs.back().get();
    ASSERT_TRUE(reopened->OnOpenDocument(path));
    // Type name, title and pane are compared for every study. Drawing is compared as a whole
    // further down.
    ASSERT_EQ(reopened->StudyCount(), doc->StudyCount());
    for (int i = 0; i < doc->StudyCount(); ++i) {
        EXPECT_EQ(reopened->GetStudy(i)->GetStudyTypeName(), doc->GetStudy(i)->GetStudyTypeName());
        EXPECT_EQ(reopened->GetStudy(i)->GetTitle(), doc->GetStudy(i)->GetTitle());
        EXPECT_EQ(reopened->GetStudy(i)->GetPaneId(), doc->GetStudy(i)->GetPaneId());
    }
    CChartView* second = MakeView(reopened);
    // The file keeps each pane's share in whole percent, so a pane may come back a pixel or
    // two off; past that the reopened chart must draw exactly what was saved.
    ASSERT_EQ(reopened->Panes().size(), doc->Panes().size());
    // The bottom of the last pane is the height all panes share. The tolerance is one percent of
    // it plus one pixel; for a bottom of 450 that is 5 pixels.
    const int area = view->GetPaneRect(int(doc->Panes().size()) - 1).bottom;
    for (size_t i = 0; i < doc->Panes().size(); ++i) {
        EXPECT_NEAR(reopened->Panes()[i].height, doc->Panes()[i].height, area / 100 + 1) << "pane " << i;
        // Copying the original heights removes the rounding, so the exact image comparison tests
        // only what the file kept.
        reopened->Panes()[i].height = doc->Panes()[i].height;
    }
    second->RecalcPanes();
    // QImage equality needs every pixel the same.
    EXPECT_EQ(Render(second), original);
}

// A chart file whose study block lost its opening line reopens with that study at its defaults,
// and every study after it comes back as it was saved.
TEST_F(ChartFormulaStudiesTest, AStudyBlockWithoutItsOpeningLineReopensAtItsDefaults)
{
    CChartDoc* doc = NewChart();
    CChartView* view = MakeView(doc);
    // Order sets the indices the damage cases use: expression at 2, formula at 3, colour study at
    // 4.
    view->AddExpressionStudy("MSFT", "MSFT range", "High(D) - Low(D)");
    auto formula = std::make_unique<CFormulaStudy>("Mid", "(High(D) + Low(D)) / 2");
    formula->SetLineStyle(0x0000FF, 2);
    formula->SetDotStyle(0x00FF00, 5);
    formula->SetPlotType(kPlotZigZagDot);
    view->AddStudy(std::move(formula));
    view->AddColorStudy("Close(D) < Open(D)", "Down");
    ASSERT_EQ(doc->StudyCount(), 5);
    auto* expression = dynamic_cast<CExpressionStudy*>(doc->GetStudy(2));
    ASSERT_TRUE(expression);
    // Non-default styles and axes, so a block read at its defaults is told apart from one read as
    // saved.
    expression->SetLineStyle(0xFF0000, 4);
    expression->SetDotStyle(0x00FF00, 6);
    expression->SetPlotType(kPlotHistogram);
    expression->SetAxes(1, 0);
    QTemporaryDir dir;
    const QString path = dir.filePath("damaged.chart");
    ASSERT_TRUE(doc->SaveChartStyle(path));
    // The clean file is read once; each case damages its own copy.
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    saved.close();

    const struct {
        const char* tag;
        int index;   // the study whose block is damaged
    } cases[] = {{"<BarExpression>", 2}, {"<BarFormula>", 3}, {"<ColorStudyDetail>", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        QByteArray damaged = text;
        const QByteArray tag = QByteArray(c.tag) + '\n';
        // The tag with its line feed must occur exactly once, so the replace below damages only
        // that block.
        ASSERT_EQ(damaged.count(tag), 1);
        // Inserts X before the closing '>'. qstrlen minus one is the index of '>', so
        // "<BarFormula>" becomes "<BarFormulaX>".
        damaged.replace(tag, QByteArray(c.tag).insert(int(qstrlen(c.tag)) - 1, 'X') + '\n');
        // Each case writes its own file, named after the damaged study's index.
        const QString damagedPath = dir.filePath(QStringLiteral("damaged%1.chart").arg(c.index));
        QFile out(damagedPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(damaged);
        out.close();

        docs.push_back(std::make_unique<CChartDoc>());
        CChartDoc* reopened = docs.back().get();
        ASSERT_TRUE(reopened->OnOpenDocument(damagedPath));
        // The damaged block still yields a study, so the count and the indices of the following
        // studies stay the same.
        ASSERT_EQ(reopened->StudyCount(), doc->StudyCount());
        for (int i = 0; i < doc->StudyCount(); ++i) {
            const CChartStudy* back = reopened->GetStudy(i);
            const CChartStudy* original = doc->GetStudy(i);
            EXPECT_EQ(back->GetStudyTypeName(), original->GetStudyTypeName()) << i;
            EXPECT_EQ(back->GetPaneId(), original->GetPaneId()) << i;
            // Undamaged studies keep their saved title and left-axis flag.
            if (i != c.index) {
                EXPECT_EQ(back->GetTitle(), original->GetTitle()) << i;
                EXPECT_EQ(back->UsesLeftAxis(), original->UsesLeftAxis()) << i;
                continue;
            }
            // The damaged study keeps its type and pane but nothing else it saved: title empty,
            // width 1, dot width 3, square plot, right axis only.
            EXPECT_TRUE(back->GetTitle().empty());
            if (const auto* plot = dynamic_cast<const CFormulaPlotStudy*>(back)) {
                EXPECT_TRUE(plot->Text().empty());
                EXPECT_EQ(plot->LineThickness(), 1);
                EXPECT_EQ(plot->DotThickness(), 3);
                EXPECT_EQ(plot->PlotTypeValue(), kPlotSquare);
                EXPECT_EQ(plot->UsesLeftAxis(), 0);
                EXPECT_EQ(plot->UsesRightAxis(), 1);
            } else {
                // Only the colour study remains besides the plot studies, so the cast must
                // succeed. It must come back with no formulas.
                const auto* color = dynamic_cast<const CColorStudy*>(back);
                ASSERT_TRUE(color);
                EXPECT_TRUE(color->Formulas().empty());
            }
        }
        // What follows the chart's studies in its file is read as well.
        EXPECT_EQ(reopened->GetGuid(), doc->GetGuid());
    }
}

// Line widths and colours of every study kind that stores them, read from a damaged chart file:
// a width is one the width lists offer (a huge one would paint the whole pane), a colour takes
// the whole unsigned range as the file writes it, and sound values come back byte for byte.
TEST_F(ChartFormulaStudiesTest, StudyWidthsAndColoursReadAsOffered)
{
    CChartDoc* doc = NewChart();
    CChartView* view = MakeView(doc);
    view->AddExpressionStudy("IBM", "Range", "High(D) - Low(D)");
    auto formula = std::make_unique<CFormulaStudy>("Mid", "(High(D) + Low(D)) / 2");
    formula->SetLineStyle(0x0000FF, 3);
    formula->SetDotStyle(0x00FF00, 5);
    view->AddStudy(std::move(formula));
    view->AddColorStudy("Close(D) < Open(D)", "Down");
    // The call reports whether the command added a study.
    ASSERT_TRUE(view->AddStudyByCommand(32849));   // On Balance Volume: a colour and a width
    // The studies are price, Volume, expression (2), formula (3), colour study (4) and the
    // indicator (5).
    ASSERT_EQ(doc->StudyCount(), 6);
    auto* expression = dynamic_cast<CExpressionStudy*>(doc->GetStudy(2));
    ASSERT_TRUE(expression);
    // The file writes these as decimals: 0xFF0000 is 16711680 and 0x00FFFF is 65535, the values
    // the cases search for.
    expression->SetLineStyle(0xFF0000, 4);
    expression->SetDotStyle(0x00FFFF, 6);
    QTemporaryDir dir;
    const QString path = dir.filePath("widths.chart");
    ASSERT_TRUE(doc->SaveChartStyle(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    saved.close();

    const struct {
        const char* from;      // a line of the saved file, with its line feeds
        const char* to;        // what the damaged file holds in its place
        const char* written;   // what the reopened chart writes for it
    } cases[] = {
        // expression study
        {"\nThickness=4\n", "\nThickness=2000000000\n", "\nThickness=8\n"},
        {"\nThickness=4\n", "\nThickness=-7\n", "\nThickness=1\n"},
        {"\nThickness=4\n", "\nThickness=0\n", "\nThickness=1\n"},
        {"\nThickness=4\n", "\nThickness=4\n", "\nThickness=4\n"},
        {"\nDotThickness=6\n", "\nDotThickness=2000000000\n", "\nDotThickness=8\n"},
        {"\nDotThickness=6\n", "\nDotThickness=-3\n", "\nDotThickness=1\n"},
        {"\nDotThickness=6\n", "\nDotThickness=0\n", "\nDotThickness=4\n"},   // absent: the line's
        {"\nColor=16711680\n", "\nColor=4294967295\n", "\nColor=4294967295\n"},
        {"\nColor=16711680\n", "\nColor=4278190080\n", "\nColor=4278190080\n"},
        {"\nDotColor=65535\n", "\nDotColor=4294967295\n", "\nDotColor=16711680\n"},   // absent mark
        {"\nDotColor=65535\n", "\nDotColor=2147483648\n", "\nDotColor=2147483648\n"},
        // formula study
        {"\nThickness=3\n", "\nThickness=99999999999\n", "\nThickness=8\n"},
        {"\nThickness=3\n", "\nThickness=-1\n", "\nThickness=1\n"},
        {"\nDotThickness=5\n", "\nDotThickness=9\n", "\nDotThickness=8\n"},
        {"\nColor=255\n", "\nColor=4294967295\n", "\nColor=4294967295\n"},
        // colour study
        {"\nColor=65280\n", "\nColor=4294967295\n", "\nColor=4294967295\n"},
        {"\nColor=65280\n", "\nColor=3000000000\n", "\nColor=3000000000\n"},
        // indicator parameters (signed decimals)
        {"\n    Thickness=1\n", "\n    Thickness=2000000000\n", "\n    Thickness=8\n"},
        {"\n    Thickness=1\n", "\n    Thickness=-2\n", "\n    Thickness=1\n"},
        {"\n    Thickness=1\n", "\n    Thickness=0\n", "\n    Thickness=1\n"},
        {"\n    Color=16711680\n", "\n    Color=4294967295\n", "\n    Color=-1\n"},
        {"\n    Color=16711680\n", "\n    Color=-16777216\n", "\n    Color=-16777216\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.to).substr(1));
        QByteArray damaged = text;
        // from must be unique in the file, or the replace would damage more than the one study. A
        // case whose to equals from checks that a sound value survives.
        ASSERT_EQ(damaged.count(c.from), 1);
        damaged.replace(c.from, c.to);
        // Every case gets its own damaged and re-saved file, numbered by n.
        const QString damagedPath = dir.filePath(QStringLiteral("damaged%1.chart").arg(++n));
        QFile out(damagedPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(damaged);
        out.close();

        docs.push_back(std::make_unique<CChartDoc>());
        CChartDoc* reopened = docs.back().get();
        ASSERT_TRUE(reopened->OnOpenDocument(damagedPath));
        ASSERT_EQ(reopened->StudyCount(), doc->StudyCount());
        const QString again = dir.filePath(QStringLiteral("again%1.chart").arg(n));
        ASSERT_TRUE(reopened->SaveChartStyle(again));
        QFile back(again);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        const QByteArray written = back.readAll();
        // The re-saved file must hold the corrected line exactly once.
        EXPECT_EQ(written.count(c.written), 1);
        // Everything else comes back as it was saved.
        QByteArray expected = damaged;
        expected.replace(c.to, c.written);
        EXPECT_EQ(written.toStdString(), expected.toStdString());
        // However wide the file said, the expression's line leaves much of its pane bare (a width
        // of two thousand million painted all of it).
        CChartView* shown = MakeView(reopened);
        const QImage image = Render(shown);
        // The pane of the expression study, whose line is drawn in 0xFF0000 unless a case changed
        // its colour.
        const WinRect pane = shown->GetPaneRect(reopened->GetStudy(2)->GetPaneId());
        const int area = (pane.right - pane.left) * (pane.bottom - pane.top);
        ASSERT_GT(area, 0);
        // Fewer than half the pane's pixels may be red.
        EXPECT_LT(CountIn(image, pane, 0xFF0000), area / 2);
    }
}

TEST_F(ChartFormulaStudiesTest, StudyListEditsAndDeletes)
{
    CChartDoc* doc = NewChart();
    CChartView* view = MakeView(doc);
    view->AddStudy(std::make_unique<CFormulaStudy>("A", "Close(D)"));
    ASSERT_EQ(doc->StudyCount(), 3);
    // The dialog lists studies but not the price, so three studies give two rows. Row i shows
    // study i+1.
    CListStudiesDlg dialog(view, doc);
    QListWidget* list = dialog.List();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Volume");
    EXPECT_EQ(list->item(1)->text(), "A");

    // Row 1 is the formula study "A".
    list->setCurrentRow(1);
    GetFormulaStudyDialogs().runStudyFormula = [](QWidget*, StudyFormulaValues& v, bool) {
        v.name = "B";
        return 2;
    };
    // The flag is cleared so a cancelled edit can be shown to leave it unset.
    doc->SetModifiedFlag(false);
    // The stub returns 2, so its change of name to "B" must not reach the study.
    dialog.OnEdit();
    EXPECT_FALSE(doc->IsModified()) << "cancelled";
    EXPECT_EQ(list->item(1)->text(), "A");
    GetFormulaStudyDialogs().runStudyFormula = [](QWidget*, StudyFormulaValues& v, bool) {
        v.name = "B";
        return 1;
    };
    // The stub now returns 1, so the rename is applied and the list refreshed.
    dialog.OnEdit();
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "B");
    EXPECT_EQ(list->currentRow(), 1) << "the edited study stays selected";

    // Row 0 is Volume. Deleting it leaves the price and B, so B moves to index 1.
    list->setCurrentRow(0);
    dialog.OnDelete();
    ASSERT_EQ(doc->StudyCount(), 2);
    EXPECT_EQ(doc->GetStudy(1)->GetTitle(), "B");
    ASSERT_EQ(list->count(), 1);
    // With no row selected, Delete must not fall back to any study.
    list->clearSelection();
    dialog.OnDelete();
    EXPECT_EQ(doc->StudyCount(), 2) << "nothing selected: nothing deleted";

    // The command is enabled only with a study besides the price; a price-only chart lists none.
    CCmdUI ui(CChartView::ID_EDIT_STUDIES);
    // Passing a CCmdUI asks for the command's state instead of running it. The call reports the
    // message as handled.
    EXPECT_TRUE(view->OnCmdMsg(CChartView::ID_EDIT_STUDIES, &ui));
    EXPECT_TRUE(ui.IsEnabled());
    // Removing B leaves the price alone, and the command must then be disabled.
    view->RemoveStudy(doc->GetStudy(1));
    CCmdUI none(CChartView::ID_EDIT_STUDIES);
    view->OnCmdMsg(CChartView::ID_EDIT_STUDIES, &none);
    EXPECT_FALSE(none.IsEnabled());
    // A dialog over a price-only chart lists nothing, and Edit and Delete on it change nothing.
    CListStudiesDlg empty(view, doc);
    EXPECT_EQ(empty.List()->count(), 0);
    empty.OnEdit();
    empty.OnDelete();
    EXPECT_EQ(doc->StudyCount(), 1);
}

TEST_F(ChartFormulaStudiesTest, DeleteTakesOnlyTheChosenStudyAndLeavesNothingChosen)
{
    // A second press of Delete (or Edit) must not act on a study the user never chose.
    CChartDoc* doc = NewChart();
    CChartView* view = MakeView(doc);
    view->AddStudy(std::make_unique<CFormulaStudy>("A", "Close(D)"));
    view->AddStudy(std::make_unique<CFormulaStudy>("B", "Open(D)"));
    ASSERT_EQ(doc->StudyCount(), 4);
    CListStudiesDlg dialog(view, doc);
    // The buttons are found by their object names.
    auto* remove = dialog.findChild<QPushButton*>(QStringLiteral("1026"));
    auto* edit = dialog.findChild<QPushButton*>(QStringLiteral("1025"));
    ASSERT_TRUE(remove && edit);
    const struct {
        int row;
        const char* gone;
    } cases[] = {{1, "A"}, {0, "Volume"}};
    for (const auto& c : cases) {
        const int before = doc->StudyCount();
        dialog.List()->setCurrentRow(c.row);
        remove->click();
        ASSERT_EQ(doc->StudyCount(), before - 1) << c.gone;
        for (int i = 0; i < doc->StudyCount(); ++i)
            EXPECT_NE(doc->GetStudy(i)->GetTitle(), c.gone);
        // Deleting clears the selection, so the next click has nothing chosen.
        EXPECT_TRUE(dialog.List()->selectedItems().isEmpty()) << c.gone;
        remove->click();
        EXPECT_EQ(doc->StudyCount(), before - 1) << "a second Delete after " << c.gone;
        bool edited = false;
        // The stub only records whether Edit opened the formula dialog at all.
        GetFormulaStudyDialogs().runStudyFormula = [&](QWidget*, StudyFormulaValues&, bool) {
            edited = true;
            return 2;
        };
        edit->click();
        EXPECT_FALSE(edited) << "Edit after deleting " << c.gone;
    }
    // Both deletions spared B, which now follows the price.
    EXPECT_EQ(doc->GetStudy(1)->GetTitle(), "B");
}

TEST_F(ChartFormulaStudiesTest, TitleBarAndGridToggles)
{
    CChartDoc* doc = NewChart();
    CChartView* view = MakeView(doc);
    const struct {
        int id;
        // Pointer to the ChartSettings field that each grid command toggles.
        int ChartSettings::*flag;
    } grids[] = {{CChartView::ID_GRID_MAJOR_X, &ChartSettings::Grid0}, {CChartView::ID_GRID_MINOR, &ChartSettings::Grid1},
                 {CChartView::ID_GRID_MAJOR_Y, &ChartSettings::Grid2},
                 {CChartView::ID_GRID_SESSION, &ChartSettings::GridSession}};
    for (const auto& g : grids) {
        // Read through the pointer to member, so one loop covers every grid flag.
        const int before = doc->Settings().*g.flag;
        doc->SetModifiedFlag(false);
        // A null CCmdUI runs the command, which flips the flag and marks the document modified.
        ASSERT_TRUE(view->OnCmdMsg(g.id, nullptr));
        EXPECT_EQ(doc->Settings().*g.flag, before ? 0 : 1) << g.id;
        EXPECT_TRUE(doc->IsModified());
        CCmdUI ui(g.id);
        // A CCmdUI queries the state; the check mark must follow the new flag value.
        view->OnCmdMsg(g.id, &ui);
        EXPECT_EQ(ui.IsChecked(), !before) << g.id;
    }
    const bool hidden = doc->IsTitleHidden();
    std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
    QAction* title = FindAction(menu.get(), QStringLiteral("Title Bar"));
    ASSERT_NE(title, nullptr);
    // The action is checked while the title bar is shown.
    EXPECT_EQ(title->isChecked(), !hidden);
    // Two triggers flip the title state and then restore it.
    title->trigger();
    EXPECT_EQ(doc->IsTitleHidden(), !hidden);
    title->trigger();
    EXPECT_EQ(doc->IsTitleHidden(), hidden);
}

TEST_F(ChartFormulaStudiesTest, CtrlDropLaysTheSymbolOverThePrice)
{
    CChartDoc* doc = NewChart();
    CChartView* view = MakeView(doc);
    const int studies = doc->StudyCount();
    // Text after a comma is ignored, so "MSFT,Microsoft" sets MSFT. The second drop replaces the
    // first symbol.
    for (const char* text : {"MSFT,Microsoft", "AAPL"}) {
        QMimeData data;
        data.setText(QString::fromLatin1(text));
        // The drop follows a drag-enter, as in a real drag, both with Ctrl held.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(view, &enter);
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(view, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(doc->GetSymbol(), "IBM") << "the chart keeps its symbol";
        EXPECT_EQ(doc->GetSecondarySymbol(), QString::fromLatin1(text).section(',', 0, 0).toStdString());
        EXPECT_EQ(doc->Settings().ShowSecondary, 1);
        // The second drop re-points the existing secondary study instead of adding another.
        EXPECT_EQ(doc->StudyCount(), studies + 1) << "one secondary price study, re-pointed by the second drop";
        // The study found here must sit in the price pane and carry the secondary symbol.
        CChartStudy* overlay = doc->FindOverlayStudy(1);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->GetPaneId(), 0);
        EXPECT_EQ(overlay->GetSymbol(), doc->GetSecondarySymbol());
    }
    // Nothing comes before the comma, so there is no symbol. The drop is refused and the secondary
    // stays AAPL.
    EXPECT_FALSE(view->DropSymbol(",x", true));
    EXPECT_EQ(doc->GetSecondarySymbol(), "AAPL");
}

// With the title bar hidden the price caption sits in the plot and the overlay captions in the rows
// below it; a study that joins the chart afterwards, by any route, must draw its caption the same
// way, or an overlay's caption lands under the price caption.
TEST_F(ChartFormulaStudiesTest, AStudyJoiningAChartWithoutTitleBarTakesItsCaptionRow)
{
    // The table is shared by the whole process, so its entries are copied here and restored at the
    // end of the test.
    COverlaySymbolTable& table = COverlaySymbolTable::Instance();
    const auto keptEntries = table.m_entries;
    // An entry naming IBM and MSFT is added for the routes below.
    table.m_entries.emplace_back("IBM", "", "MSFT");
    struct Route {
        const char* name;
        std::function<void(CChartView*)> add;
    };
    // Each route must add exactly one study to a chart whose title bar is hidden.
    const Route routes[] = {
        {"Ctrl-drop",
         [](CChartView* view) {
             QMimeData data;
             data.setText(QStringLiteral("AAPL"));
             QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::ControlModifier);
             QApplication::sendEvent(view, &enter);
             QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::ControlModifier);
             QApplication::sendEvent(view, &drop);
         }},
        {"Toggle Tertiary Chart",
         [](CChartView* view) {
             std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
             FindAction(menu.get(), QStringLiteral("Toggle Tertiary Chart"))->trigger();
         }},
        {"RSI", [](CChartView* view) { view->AddStudyByCommand(32845); }},
        {"link change to a symbol with a tertiary chart",
         [](CChartView* view) {
             CChartDoc* doc = view->GetDocument();
             // The tertiary flag is set, then the link goes away to AAPL and back to IBM, so the
             // tertiary study is made by the link change itself.
             doc->Settings().ShowTertiary = 1;
             doc->OnLinkChange("AAPL", "D", 0, 0, 0, 1);
             doc->OnLinkChange("IBM", "D", 0, 0, 0, 1);
         }},
    };
    for (const Route& route : routes) {
        // Each route gets a fresh chart, so one route's study cannot mask another's.
        CChartDoc* doc = NewChart();
        CChartView* view = MakeView(doc);
        std::unique_ptr<QMenu> menu(view->BuildChartMenu(nullptr));
        // Hiding the title bar sets the price study's caption flag to 1, as the next asserts check
        // before the route runs.
        FindAction(menu.get(), QStringLiteral("Title Bar"))->trigger();
        ASSERT_TRUE(doc->IsTitleHidden());
        ASSERT_EQ(doc->GetStudy(0)->GetCaptionFlag(), 1);
        const int before = doc->StudyCount();
        route.add(view);
        ASSERT_EQ(doc->StudyCount(), before + 1) << route.name;
        for (int i = 0; i < doc->StudyCount(); ++i)
            EXPECT_EQ(doc->GetStudy(i)->GetCaptionFlag(), 1) << route.name << ", study " << i;
    }
    table.m_entries = keptEntries;
}

// A symbol text is taken as a copy whatever keys the drag runs with; a drag that cannot copy
// (its source allows only a move) is refused, and the chart keeps its symbol.
TEST_F(ChartFormulaStudiesTest, ASymbolIsDroppedOnlyAsACopy)
{
    CChartDoc* doc = NewChart();
    CChartView* view = MakeView(doc);
    QMimeData data;
    data.setText(QStringLiteral("MSFT"));
    // The source allows copy or move and Shift is held. The view still accepts the drag and sets
    // its action to copy.
    QDragEnterEvent shifted(QPoint(100, 100), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                            Qt::ShiftModifier);
    QApplication::sendEvent(view, &shifted);
    EXPECT_TRUE(shifted.isAccepted());
    EXPECT_EQ(shifted.dropAction(), Qt::CopyAction);
    // Move events during the drag get the same treatment as the enter event.
    QDragMoveEvent moved(QPoint(110, 100), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(view, &moved);
    EXPECT_TRUE(moved.isAccepted());
    EXPECT_EQ(moved.dropAction(), Qt::CopyAction);

    // A source that allows only a move cannot give a copy, so both enter and drop are refused.
    QDragEnterEvent moveOnly(QPoint(100, 100), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &moveOnly);
    EXPECT_FALSE(moveOnly.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    EXPECT_FALSE(drop.isAccepted());
    // The refused drop leaves the chart on IBM.
    EXPECT_EQ(doc->GetSymbol(), "IBM");
}

} // namespace
