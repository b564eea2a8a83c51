#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QListWidget>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/workspace_file.h"
#include "sheets/scanner.h"
#include "test_support.h"
#include <QFile>
#include <QImage>
#include <QRegion>
#include <QScopeGuard>
#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "formula_ui/criteria_dlgs.h"
#include "formula_ui/easy_alerts_dlg.h"
#include "sheets/my_lists.h"
#include "sheets/scanner_doc.h"
#include "sheets/sheet_view.h"
#include "sheets/sheets_install.h"
#include "tests/sheets/sim_grid_market.h"
#include "tests/support/sim_market_options.h"
#include "sheet_file_helpers.h"

namespace {

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

QStringList ToList(const std::vector<std::string>& symbols)
{
    QStringList out;
    for (const std::string& s : symbols)
        out << QString::fromStdString(s);
    return out;
}

// Answers the next modal dialog once it shows: act gets it and decides.
void OnNextModal(std::function<void(QDialog&)> act)
{
    QTimer::singleShot(0, [act = std::move(act)] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            act(*dialog);
    });
}

class ScannerDoc : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_AppPreferences.UserDir = user.path();
        WriteKnownMyLists({});
        CSgDoc::ResetTitleCounters();
        InstallSheetDocuments();
        InstallScannerSheets();
    }
    // A simulated market for the tests that scan; it outlives the windows below.
    // warm: the market has traded, so data is there as soon as a formula asks.
    tq::test::SimGridMarket& Market(int stocks, bool warm = true)
    {
        market.emplace(tq::test::ManualMarket(stocks));
        if (warm)
            market->client.Step(20000);
        return *market;
    }
    std::optional<tq::test::SimGridMarket> market;
    QTemporaryDir user;
    MessageBoxRecorder boxes;
    QMdiArea area;
    CDocManager manager{&area};
};

} // namespace

TEST_F(ScannerDoc, FileRoundTripKeepsCriteriaListsAndRescan)
{
    ASSERT_EQ(SaveMyList("Tech", {"IBM", "=MSFT", "ibm", "AAPL"}), MyListSave::Saved);
    ASSERT_EQ(SaveMyList("Banks", {"JPM", "MSFT"}), MyListSave::Saved);
    CScannerDoc doc;
    CScannerSettings s;
    s.filter = "Last > Yest";
    s.listFiles = {"Tech", "Banks"};
    s.autoScan = true;
    s.refreshMinutes = 5;
    doc.ApplySettings(s);
    EXPECT_TRUE(doc.IsScanRequested());
    const std::vector<std::string> symbols{"IBM", "MSFT", "AAPL", "JPM"};
    EXPECT_EQ(doc.ScanSymbols(), symbols);

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    doc.Serialize(out, true);
    EXPECT_TRUE(out.data().startsWith("[Scanner]\n"));

    CScannerDoc back;
    QBuffer in;
    in.setData(out.data());
    in.open(QIODevice::ReadOnly);
    back.Serialize(in, false);
    EXPECT_EQ(back.Settings().filter, s.filter);
    EXPECT_EQ(back.Settings().listFiles, s.listFiles);
    EXPECT_TRUE(back.Settings().autoScan);
    EXPECT_EQ(back.Settings().refreshMinutes, 5);
    EXPECT_EQ(back.ScanSymbols(), symbols);   // rebuilt after reading
    QBuffer again;
    again.open(QIODevice::WriteOnly);
    back.Serialize(again, true);
    EXPECT_EQ(again.data(), out.data());
}

// A stored rescan period the Scanner dialog could not have given (0, negative, not a number, past
// 300 minutes) opens as the dialog's fallback of 30 minutes: taken as it stood, auto-scan would
// start a pass as soon as the last one ended and the sheet would empty again and again. A sound
// period opens, rescans and is written back as it was stored.
TEST_F(ScannerDoc, AStoredRescanPeriodOutsideTheDialogsRangeOpensAsThirtyMinutes)
{
    const CAppPreferences saved = g_AppPreferences;
    g_AppPreferences.ConfirmWorkspaceClosing = 0;
    g_AppPreferences.ConfirmWindowClosing = 0;
    const auto restore = qScopeGuard([&] {
        CloseAllWindows();
        SetCurrentWorkspacePath(QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_AppPreferences = saved;
    });
    const struct { const char* stored; int minutes; } cases[] = {
        {"0", 30}, {"-3", 30}, {"abc", 30}, {"301", 30}, {"5", 5}, {"1", 1}, {"300", 300},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("scan.wkf");
    const QString again = dir.filePath("again.wkf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(tq::test::writeFileBytes(
            path, QByteArray("[Workspace]\nFileVersion=1.00\n[Scanner]\nFileVersion=1.01\nTitle=Scan\nScanRefreshRate=") + c.stored
                      + "\nScanAutoScan=Yes\n[/Scanner]\n"));
        ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, path, true));
        const QList<CBaseDoc*> docs = manager.Template(DocKind::Scanner)->Documents();
        ASSERT_EQ(docs.size(), 1);
        auto* doc = qobject_cast<CScannerDoc*>(docs.value(0));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->Settings().refreshMinutes, c.minutes);
        // The next pass is due at the period after the last start, not before.
        const std::int64_t start = 1000000, period = std::int64_t(c.minutes) * 60000;
        EXPECT_FALSE(ScanIsDue(doc->Settings(), false, false, start, start + period - 1));
        EXPECT_TRUE(ScanIsDue(doc->Settings(), false, false, start, start + period));
        ASSERT_TRUE(SaveWorkspaceTo(again));
        const QByteArray written = tq::test::fileBytes(again);
        EXPECT_TRUE(written.contains("\nScanRefreshRate=" + QByteArray::number(c.minutes) + "\n"))
            << written.toStdString();
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ScannerDoc, EasyAlertsOpensANewScannerFromThePendingFormula)
{
    ASSERT_EQ(SaveMyList("Tech", {"IBM", "MSFT"}), MyListSave::Saved);
    CDocTemplate* scanners = manager.Template(DocKind::Scanner);
    ASSERT_TRUE(GetEasyAlertSheetTargets().openScanner);

    // Cancel: no window, and the pending formula does not wait for the next scanner.
    OnNextModal([](QDialog& d) { d.reject(); });
    GetEasyAlertSheetTargets().openScanner("Last > 10", "Above ten");
    EXPECT_TRUE(scanners->Documents().isEmpty());
    EXPECT_TRUE(PendingScanner().formula.isEmpty());

    QString shownFormula;
    OnNextModal([&](QDialog& d) {
        shownFormula = d.findChild<QPlainTextEdit*>("1049")->toPlainText();
        auto* lists = d.findChild<QListWidget*>("1493");
        lists->findItems("Tech", Qt::MatchExactly).value(0)->setSelected(true);
        d.accept();
    });
    GetEasyAlertSheetTargets().openScanner("Last > 10", "Above ten");
    EXPECT_EQ(shownFormula, "Last > 10");
    ASSERT_EQ(scanners->Documents().size(), 1);
    auto* doc = qobject_cast<CScannerDoc*>(scanners->Documents().first());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "Scanner2");   // the cancelled one used up 1
    EXPECT_EQ(doc->Settings().filter, "Last > 10");
    EXPECT_EQ(doc->Settings().listFiles, QStringList{"Tech"});
    EXPECT_EQ(doc->ScanSymbols(), (std::vector<std::string>{"IBM", "MSFT"}));
    EXPECT_TRUE(doc->IsScanRequested());
    EXPECT_TRUE(PendingScanner().formula.isEmpty() && PendingScanner().name.isEmpty());
    // The view under it shows the document's grid, which carries the scan's progress.
    auto* view = qobject_cast<CSgView*>(doc->Frames().value(0)->widget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Grid(), doc->MainGrid());
}

// A new scanner window is numbered before its criteria are asked for, as every new sheet
// window is: a cancelled one has used its number.
TEST_F(ScannerDoc, ACancelledNewScannerUsesUpItsTitleNumber)
{
    ASSERT_EQ(SaveMyList("Tech", {"IBM", "MSFT"}), MyListSave::Saved);
    CDocTemplate* scanners = manager.Template(DocKind::Scanner);
    QStringList titles;
    for (const bool accept : {true, false, true}) {
        OnNextModal([accept](QDialog& d) {
            if (!accept)
                return d.reject();
            d.findChild<QPlainTextEdit*>("1049")->setPlainText("Last > 10");
            d.findChild<QListWidget*>("1493")->findItems("Tech", Qt::MatchExactly).value(0)->setSelected(true);
            d.accept();
        });
        CBaseDoc* doc = scanners->OpenDocumentFile(QString());
        EXPECT_EQ(doc != nullptr, accept);
        titles << (doc ? doc->GetTitle() : QStringLiteral("-"));
    }
    EXPECT_EQ(titles.join(",").toStdString(), "Scanner1,-,Scanner3");
    EXPECT_EQ(scanners->Documents().size(), 2);
}

namespace {
// The pixels of the grid's viewport, as the window shows them, that have the colour given.
QRegion PixelsOfColour(CGridCtrl& grid, const QColor& colour)
{
    const QImage shown = grid.viewport()->grab().toImage();
    QRegion where;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixelColor(x, y).rgb() == colour.rgb())
                where += QRect(x, y, 1, 1);
    return where;
}
} // namespace

TEST_F(ScannerDoc, PassFillsRowsWithProgressAndOffersTheSymbolsWithoutData)
{
    // A market that has not traded yet: the data comes while the pass runs.
    tq::test::SimGridMarket& market = Market(300, false);
    const std::vector<std::string> tickers = market.Tickers(150);
    std::vector<std::string> listed = tickers;
    listed.push_back("NOSUCHSYMBOL");
    ASSERT_EQ(SaveMyList("Stocks", ToList(listed)), MyListSave::Saved);

    CScannerDoc doc;
    CSgView view(&doc);
    view.resize(400, 300);
    view.show();
    CGridCtrl& grid = *view.Grid();
    CScannerSettings s;
    s.filter = "Last > 0";
    s.listFiles = {"Stocks"};
    doc.ApplySettings(s);
    const QColor barFill = grid.Progress().m_light3;
    ASSERT_TRUE(PixelsOfColour(grid, barFill).isEmpty());

    std::int64_t now = 100000;
    doc.ScanTick(grid, now);
    ASSERT_TRUE(doc.IsScanning());
    EXPECT_TRUE(grid.IsCancelBarShown());
    EXPECT_FALSE(grid.IsCornerButtonShown());
    EXPECT_EQ(grid.Progress().m_max, 2 * int(listed.size()));
    EXPECT_TRUE(Symbols(grid).empty());
    // The formulas built so far advanced the bar, which is drawn in row 0 from its left end,
    // and nowhere below it.
    ASSERT_GT(grid.Progress().m_pos, 0);
    const QRegion barShown = PixelsOfColour(grid, barFill);
    ASSERT_FALSE(barShown.isEmpty());
    EXPECT_LT(barShown.boundingRect().left(), 4);
    EXPECT_LT(barShown.boundingRect().bottom(), grid.GetRowHeight(0));
    market.client.Step(20000);
    int lastPosition = grid.Progress().m_pos;
    bool advanced = false;
    for (int tick = 0; tick < 60 && doc.IsScanning(); ++tick) {
        market.Settle();
        doc.ScanTick(grid, now += 1000);
        advanced |= grid.Progress().m_pos > lastPosition;
        lastPosition = grid.Progress().m_pos;
        EXPECT_LE(doc.Pass().LiveFormulas(), CScanPass::kMaxLiveFormulas);
    }
    ASSERT_FALSE(doc.IsScanning());
    EXPECT_TRUE(advanced);
    EXPECT_EQ(Sorted(Symbols(grid)), Sorted(tickers));
    // One empty row, the last.
    EXPECT_EQ(grid.GetRowCount(), grid.GetFixedRowCount() + int(tickers.size()) + 1);
    EXPECT_EQ(grid.GetRowSymbol(grid.GetRowCount() - 1), "");
    EXPECT_EQ(doc.NotPassed(), std::vector<std::string>{"NOSUCHSYMBOL"});
    EXPECT_FALSE(grid.IsCancelBarShown());
    EXPECT_TRUE(PixelsOfColour(grid, barFill).isEmpty());
    ASSERT_TRUE(grid.IsCornerButtonShown());   // the did-not-pass mark

    // A press on the corner button offers the symbols to a new quote sheet.
    boxes.answers = {QMessageBox::Yes};
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CornerButtonRect().center());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith("Some symbols were not able to pass the scanning criteria.\n"));
    const auto sheets = manager.Template(DocKind::QuoteSheet)->Documents();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(Symbols(*qobject_cast<CSgDoc*>(sheets.first())->MainGrid()), std::vector<std::string>{"NOSUCHSYMBOL"});
    EXPECT_FALSE(grid.IsCornerButtonShown());
    EXPECT_TRUE(PendingSheetContent().symbols.empty());
}

// Starts a scan of one list with a filter and gives it a few seconds of ticks, well inside the
// wait a symbol is given for its data.
static void ScanAFewSeconds(CScannerDoc& doc, CSgView& view, tq::test::SimGridMarket& market, const std::string& filter,
                            const QString& list)
{
    view.resize(400, 300);
    view.show();
    CScannerSettings s;
    s.filter = filter;
    s.listFiles = {list};
    doc.ApplySettings(s);
    std::int64_t now = 100000;
    doc.ScanTick(*view.Grid(), now);
    for (int tick = 0; tick < 5 && doc.IsScanning(); ++tick) {
        market.Settle();
        doc.ScanTick(*view.Grid(), now += 1000);
    }
}

TEST_F(ScannerDoc, UnknownSymbolsFailAtOnceAndOnlyTheyAreOffered)
{
    tq::test::SimGridMarket& market = Market(50);
    std::vector<std::string> listed = market.Tickers(4);
    listed.push_back("ZZZQQ");
    ASSERT_EQ(SaveMyList("Mixed", ToList(listed)), MyListSave::Saved);
    CScannerDoc doc;
    CSgView view(&doc);
    ScanAFewSeconds(doc, view, market, "Last < 0", QStringLiteral("Mixed"));   // no stock passes
    EXPECT_FALSE(doc.IsScanning());
    // The stocks answered and simply failed; only the symbol without data is offered.
    EXPECT_EQ(doc.NotPassed(), std::vector<std::string>{"ZZZQQ"});
    EXPECT_EQ(doc.Pass().Done(), int(listed.size()));
    EXPECT_TRUE(Symbols(*view.Grid()).empty());
    EXPECT_TRUE(view.Grid()->IsCornerButtonShown());
    EXPECT_EQ(view.Grid()->CornerButtonTip(), "1 symbol did not pass the scan (click to import it)");
}

TEST_F(ScannerDoc, AFormulaThatIsAlwaysTruePassesEveryListedSymbolAtOnce)
{
    // A formula of constants reads nothing of the symbol, so no data change ever brings its
    // value: it must have it as soon as it is built, and a listed symbol in lower case is
    // scanned as written.
    tq::test::SimGridMarket& market = Market(50);
    const std::vector<std::string> tickers = market.Tickers(2);
    const std::vector<std::string> listed = {tickers[0], QString::fromStdString(tickers[1]).toLower().toStdString(),
                                             "ZZZQQ"};
    ASSERT_EQ(SaveMyList("L2", ToList(listed)), MyListSave::Saved);
    for (const char* formula : {"1 = 1", "2 > 1 and 3 >= 3"}) {
        SCOPED_TRACE(formula);
        CScannerDoc doc;
        CSgView view(&doc);
        ScanAFewSeconds(doc, view, market, formula, QStringLiteral("L2"));
        EXPECT_FALSE(doc.IsScanning());
        EXPECT_EQ(doc.Pass().Done(), int(listed.size()));
        EXPECT_TRUE(doc.NotPassed().empty());
        EXPECT_EQ(Symbols(*view.Grid()), listed);
        EXPECT_FALSE(view.Grid()->IsCornerButtonShown());
        EXPECT_FALSE(view.Grid()->IsCancelBarShown());
    }
    // A formula true of every symbol with data passes them in whatever case the list has them;
    // only the symbol the market does not know is offered.
    CScannerDoc doc;
    CSgView view(&doc);
    ScanAFewSeconds(doc, view, market, "Last > 0 or 1 = 1", QStringLiteral("L2"));
    EXPECT_FALSE(doc.IsScanning());
    EXPECT_EQ(doc.NotPassed(), std::vector<std::string>{"ZZZQQ"});
    EXPECT_EQ(Symbols(*view.Grid()), std::vector<std::string>(listed.begin(), listed.begin() + 2));
}

TEST_F(ScannerDoc, CancelEndsThePassWithinATick)
{
    tq::test::SimGridMarket& market = Market(400, false);
    ASSERT_EQ(SaveMyList("Stocks", ToList(market.Tickers(250))), MyListSave::Saved);
    CScannerDoc doc;
    CSgView view(&doc);
    view.resize(400, 300);
    view.show();
    CScannerSettings s;
    s.filter = "Last > 0";
    s.listFiles = {"Stocks"};
    doc.ApplySettings(s);
    doc.ScanTick(*view.Grid(), 1000);   // a hundred formulas waiting for their data
    ASSERT_TRUE(doc.IsScanning());

    CGridCtrl& grid = *view.Grid();
    ASSERT_TRUE(grid.IsCancelBarShown());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CancelButtonRect().center());
    EXPECT_TRUE(grid.IsCancelRequested());
    EXPECT_EQ(grid.Progress().Text(grid.IsCancelRequested()), "Cancelled");
    doc.ScanTick(grid, 2000);
    EXPECT_FALSE(doc.IsScanning());
    EXPECT_EQ(doc.Pass().LiveFormulas(), 0);
    // The hundred built ones never had data and are offered; the rest never started.
    EXPECT_EQ(doc.NotPassed().size(), size_t(CScanPass::kMaxLiveFormulas));
    EXPECT_TRUE(Symbols(grid).empty());
    EXPECT_FALSE(grid.IsCancelBarShown());
    EXPECT_TRUE(grid.IsCornerButtonShown());

    // A new request starts over with cleared marks.
    doc.ApplySettings(s);
    doc.ScanTick(grid, 3000);
    EXPECT_TRUE(grid.IsCancelBarShown() && !grid.IsCancelRequested());
    EXPECT_FALSE(grid.IsCornerButtonShown());
    EXPECT_TRUE(doc.NotPassed().empty());
}

TEST_F(ScannerDoc, EasyAlertsAddsAColumnToAnOpenSheet)
{
    auto* sheet = qobject_cast<CSgDoc*>(manager.Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
    ASSERT_NE(sheet, nullptr);
    CEasyAlertsDlg dialog(nullptr, CEasyAlertsDlg::kOriginApp, nullptr, "IBM", "D");
    dialog.InitDialog();
    int sheetCommand = 0;
    bool scannerOffered = false;
    for (const auto& t : dialog.Targets()) {
        if (t.kind == CEasyAlertsDlg::kSheetColumn && t.text == "Add to: Quote Sheet1")
            sheetCommand = t.commandId;
        scannerOffered |= t.kind == CEasyAlertsDlg::kScanner && t.text == "Add to: Scanner";
    }
    ASSERT_NE(sheetCommand, 0);
    EXPECT_TRUE(scannerOffered);
    dialog.findChild<QPlainTextEdit*>("1539")->setPlainText("Last > Yest");
    dialog.findChild<QLineEdit*>("1335")->setText("Up today");
    dialog.OnAddCommand(sheetCommand);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    CGridCtrl& grid = *sheet->MainGrid();
    const int c = grid.FindColumnByHeading("Up today");
    ASSERT_GE(c, 0);
    EXPECT_EQ(grid.GetColumnRecord(c)->m_expression, "Last > Yest");
    EXPECT_EQ(c, grid.GetColumnCount() - 1);
    EXPECT_TRUE(sheet->IsModified());
}

// A default style saved from a window the user had dragged far off (or on a larger screen) must
// not carry the next window of its kind out of sight: the quote sheet that takes a scan's
// symbols that did not pass opens inside the area, shown.
TEST_F(ScannerDoc, TheSheetOfAScansResultsOpensInsideTheArea)
{
    area.resize(640, 480);
    area.show();
    const QRect inside = area.viewport()->rect();
    CDocTemplate* sheets = manager.Template(DocKind::QuoteSheet);
    auto* styled = qobject_cast<CSgDoc*>(sheets->OpenDocumentFile(QString()));
    ASSERT_NE(styled, nullptr);
    QCoreApplication::processEvents();
    styled->Frames().value(0)->move(3000, 2500);
    ASSERT_TRUE(styled->SaveStyle(styled->DefaultStylePath()));
    styled->OnCloseDocument();
    QCoreApplication::processEvents();

    // What the did-not-pass offer does once the user says Yes.
    PendingSheetContent().symbols = {"ZZZQQ"};
    sheets->OpenDocumentFile(QString());
    PendingSheetContent().symbols.clear();
    const auto opened = sheets->Documents();
    ASSERT_EQ(opened.size(), 1);
    QCoreApplication::processEvents();
    QWidget* frame = opened.first()->Frames().value(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(inside.contains(frame->geometry())) << frame->geometry().x() << "," << frame->geometry().y();
}
