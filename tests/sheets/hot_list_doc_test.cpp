#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QMdiSubWindow>
#include <QMimeData>
#include <algorithm>
#include <QListWidget>
#include <QMdiArea>
#include <QTest>

#include "framework/base_frame.h"
#include "framework/command_target.h"
#include "framework/doc_template.h"
#include "framework/frame_timers.h"
#include "fake_market_data.h"
#include "fed_lists.h"
#include "formula_ui/criteria_dlgs.h"
#include "sheets/hot_list_doc.h"
#include "sheets/column_providers.h"
#include "marketdata/column_provider.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/formula_market_data.h"
#include "sheets/sheet_import_dialogs.h"
#include "sheets/sheet_list_requests.h"
#include "sheets/sheet_view.h"
#include "sheets/sheets_install.h"
#include "sim_grid_market.h"
#include "sim_market_options.h"
#include "tests/formula_ui/dialog_driver.h"
#include "sheet_file_helpers.h"
#include "test_support.h"
#include "print_to_pdf.h"
#include <QTemporaryDir>

using tq::test::FedListFeed;
using tq::test::TopListRecords;

namespace {

// Symbol, basis and rank of every symbol row.
struct Shown {
    std::string symbol, basis;
    int rank;
    bool operator==(const Shown&) const = default;
};
std::vector<Shown> RowsOf(const CGridModel& g)
{
    std::vector<Shown> out;
    for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
        if (!g.GetRowSymbol(r).empty())
            out.push_back({g.GetRowSymbol(r), g.GetRowRecord(r)->m_hotListBasis, g.GetRowRecord(r)->m_hotListRank});
    return out;
}

std::vector<std::string> SymbolsOf(const CGridModel& g)
{
    std::vector<std::string> out;
    for (const Shown& s : RowsOf(g))
        out.push_back(s.symbol);
    return out;
}

CHotListSettings Chosen(std::vector<std::string> names, std::string filter = {})
{
    CHotListSettings s;
    s.names = std::move(names);
    s.filter = std::move(filter);
    return s;
}

class HotListDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSgDoc::ResetTitleCounters();
        CHotListDoc::SetFeedSource([this] { return &feed; });
        CFrameTimers::SetTickSource([this] { return now; });
    }
    void TearDown() override
    {
        CFrameTimers::SetTickSource({});
        CHotListDoc::SetFeedSource({});
    }
    // One view tick, ms after the last.
    void Tick(CHotListDoc& doc, std::uint32_t ms)
    {
        now += ms;
        doc.OnViewTimer(*doc.MainGrid());
    }
    void Answer(const std::string& list, TopListRecords records) { feed.sets.at(list)->Answer(std::move(records)); }

    FedListFeed feed;
    std::uint32_t now = 5000;
    MessageBoxRecorder boxes;
};

} // namespace

TEST_F(HotListDocTest, FileRoundTripKeepsItsKeys)
{
    CHotListDoc doc;
    CHotListSettings s = Chosen({"NetGainers", "MostActive", "GapUp"}, "Last > 2");
    s.refreshRateSeconds = 5;
    s.maxItems = 10;
    s.anyList = false;
    doc.SetSettings(s);
    doc.SetTitle("Movers");
    const QByteArray text = Store(doc);
    EXPECT_TRUE(text.startsWith("[HotList]\n"));
    EXPECT_TRUE(text.contains("HotlistRefreshRate=5\nHotlistItems=10\nHotListAnyList=No\nHotListName=NetGainers\n"
                              "HotListName=MostActive\nHotListName=GapUp\nHotListFilter\n"));

    CHotListDoc back;
    back.SetSettings(Chosen({"Stale"}));   // the read replaces the names, never appends
    Load(back, text);
    EXPECT_EQ(back.GetTitle(), "Movers");
    EXPECT_EQ(back.Settings().names, s.names);
    EXPECT_FALSE(back.Settings().anyList);
    EXPECT_EQ(back.Settings().filter, "Last > 2");
    EXPECT_EQ(back.Settings().refreshRateSeconds, 5);
    EXPECT_EQ(back.Settings().maxItems, 10);
    // Reading starts the requests of the chosen lists.
    EXPECT_EQ(feed.sets.size(), 3u);
    EXPECT_EQ(Store(back), text);
}

TEST_F(HotListDocTest, RowsFollowTheListsAtTheirRateAndAnEmptyAnswerKeepsThem)
{
    CHotListDoc doc;
    CHotListSettings s = Chosen({"A"});
    s.refreshRateSeconds = 30;
    doc.SetSettings(s);
    ASSERT_TRUE(doc.StartRequests());
    const CGridCtrl& g = *doc.MainGrid();

    Answer("A", {{"X", "1.5"}, {"Y", "2.5"}, {"Z", "3"}});
    Tick(doc, 1000);
    EXPECT_EQ(RowsOf(g), (std::vector<Shown>{{"X", "1.5", 0}, {"Y", "2.5", 1}, {"Z", "3", 2}}));
    // The sheet keeps its empty row for typing last.
    EXPECT_TRUE(g.GetRowSymbol(g.GetRowCount() - 1).empty());

    // A new answer waits for the refresh interval.
    Answer("A", {{"Z", "4"}, {"W", "1"}});
    Tick(doc, 29000);
    EXPECT_EQ(SymbolsOf(g), (std::vector<std::string>{"X", "Y", "Z"}));
    Tick(doc, 1000);
    EXPECT_EQ(RowsOf(g), (std::vector<Shown>{{"Z", "4", 0}, {"W", "1", 1}}));

    // An empty answer removes nothing, and the next answer shows at the next tick.
    Answer("A", {});
    Tick(doc, 30000);
    EXPECT_EQ(RowsOf(g), (std::vector<Shown>{{"Z", "4", 0}, {"W", "1", 1}}));
    Answer("A", {{"V", "9"}});
    Tick(doc, 1000);
    EXPECT_EQ(SymbolsOf(g), std::vector<std::string>{"V"});
}

TEST_F(HotListDocTest, FilterKeepsOnlyRowsWhoseValueIsExactlyOne)
{
    tq::test::ScopedFakeMarketData fake;
    const struct {
        const char* symbol;
        double last;   // < 0: no quote yet
        bool shown;
    } cases[] = {{"ONE", 1.0, true}, {"NEAR", 0.999, false}, {"TWO", 2.0, false}, {"ZERO", 0.0, false},
                 {"LATE", -1, false}};
    for (const auto& c : cases)
        if (c.last >= 0)
            fake.md.SetQuote(c.symbol, 3, c.last);
    CHotListDoc doc;
    CHotListSettings s = Chosen({"A"}, "Last");
    s.refreshRateSeconds = 0;
    doc.SetSettings(s);
    ASSERT_TRUE(doc.StartRequests());
    TopListRecords records;
    for (const auto& c : cases)
        records.push_back({c.symbol, "1"});
    Answer("A", records);
    Tick(doc, 1000);
    std::vector<std::string> expected;
    for (const auto& c : cases)
        if (c.shown)
            expected.push_back(c.symbol);
    EXPECT_EQ(SymbolsOf(*doc.MainGrid()), expected);
    // The symbol without a value waits for one.
    EXPECT_EQ(doc.PendingCount(), 1u);

    // A shown row whose filter no longer holds goes at the next refresh.
    fake.md.SetQuote("ONE", 3, 0.5);
    fake.md.SetQuote("TWO", 3, 1.0);
    Answer("A", records);
    Tick(doc, 1000);
    EXPECT_EQ(SymbolsOf(*doc.MainGrid()), std::vector<std::string>{"TWO"});
}

TEST_F(HotListDocTest, NewWindowPreferencesAndWorkspaceReopen)
{
    QMdiArea area;
    CDocManager manager(&area);
    InstallSheetDocuments();
    GetCriteriaDialogServices().hotListNames = [] { return QStringList{"A", "B"}; };
    CDocTemplate& hotLists = *manager.Template(DocKind::HotList);

    // Cancel opens no window.
    AnswerNextDialog([](QDialog* d) { d->reject(); });
    EXPECT_EQ(hotLists.OpenDocumentFile(QString()), nullptr);
    EXPECT_TRUE(feed.sets.empty());

    AnswerNextDialog([](QDialog* d) {
        Ctl<QListWidget>(d, 1050)->item(0)->setSelected(true);
        d->accept();
    });
    auto* doc = qobject_cast<CHotListDoc*>(hotLists.OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "A");
    EXPECT_EQ(doc->Settings().names, std::vector<std::string>{"A"});
    auto* view = qobject_cast<CSgView*>(doc->Frames().value(0)->widget());
    ASSERT_NE(view, nullptr);
    Answer("A", {{"X", "1"}, {"Y", "2"}});
    Tick(*doc, 1000);
    EXPECT_EQ(SymbolsOf(*view->Grid()), (std::vector<std::string>{"X", "Y"}));

    // Preferences: both lists; the rows go at once and come back from the new requests.
    CCmdUI ui(CSgView::ID_HOTLIST_PREFERENCES);
    view->OnCmdMsg(ui.Id(), &ui);
    EXPECT_TRUE(ui.IsEnabled());
    AnswerNextDialog([](QDialog* d) {
        Ctl<QListWidget>(d, 1050)->item(1)->setSelected(true);
        d->accept();
    });
    view->OnCmdMsg(CSgView::ID_HOTLIST_PREFERENCES, nullptr);
    EXPECT_EQ(doc->GetTitle(), "Multiple");
    EXPECT_EQ(doc->Settings().names, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(SymbolsOf(*view->Grid()).empty());
    Answer("A", {{"X", "1"}});
    Answer("B", {{"Q", "7"}});
    Tick(*doc, 1000);
    EXPECT_EQ(RowsOf(*view->Grid()), (std::vector<Shown>{{"X", "", -1}, {"Q", "", -1}}));

    QBuffer workspace;
    workspace.open(QIODevice::ReadWrite);
    doc->Serialize(workspace, true);
    workspace.seek(0);
    doc->OnCloseDocument();   // the fed lists hold one set per name
    SetWorkspaceOpenFile(&workspace);
    auto* back = qobject_cast<CHotListDoc*>(hotLists.OpenDocumentFile("xx"));
    SetWorkspaceOpenFile(nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTitle(), "Multiple");
    EXPECT_EQ(back->Settings().names, (std::vector<std::string>{"A", "B"}));
    Answer("B", {{"R", "3"}});
    Tick(*back, 1000);
    EXPECT_EQ(SymbolsOf(*back->MainGrid()), std::vector<std::string>{"R"});
    // Closed documents go while their template still exists.
    back->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    GetCriteriaDialogServices() = {};
}

TEST_F(HotListDocTest, ServerListRequestsFillASheet)
{
    const struct {
        SheetListKind kind;
        const char* name;
        const char* expression;   // of the symbol set asked for
    } cases[] = {{SheetListKind::SymbolSet, "Banks", "IndustryGroups,Banks"},
                 {SheetListKind::OptionChain, "IBM,,,,", "StockOptions,IBM,,,,"}};
    for (const auto& c : cases) {
        auto request = MakeSheetListRequest(&feed, c.kind, c.name);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(feed.lastExpression, c.expression);
        EXPECT_FALSE(request->Finished());
        feed.symbolSet->Answer({{"S1", "G1"}, {"S2", "G2"}}, 3);
        ASSERT_TRUE(request->Finished());
        // Chains are read from field 0, industry groups from field 1.
        const std::vector<std::string> expected = c.kind == SheetListKind::OptionChain
                                                      ? std::vector<std::string>{"S1", "S2"}
                                                      : std::vector<std::string>{"G1", "G2"};
        EXPECT_EQ(request->Symbols(), expected);
    }
    EXPECT_EQ(MakeSheetListRequest(&feed, SheetListKind::HotList, "Missing"), nullptr);

    // Import Hot List in a quote sheet: the catalogue's names in the dialog, the chosen list's
    // symbols inserted once they arrive.
    InstallSheetListRequests([this] { return &feed; });
    CSgDoc sheet;
    CCmdUI ui(CSgDoc::ID_IMPORT_HOT_LIST);
    sheet.OnCmdMsg(ui.Id(), &ui);
    EXPECT_FALSE(ui.IsEnabled());   // no catalogue yet
    ASSERT_TRUE(HotListCatalogue().Request(&feed));
    Answer("", {{"A", "List A"}, {"B", "List B"}});
    sheet.OnCmdMsg(ui.Id(), &ui);
    EXPECT_TRUE(ui.IsEnabled());
    AnswerNextDialog([](QDialog* d) {
        auto* lists = Ctl<QListWidget>(d, CImportHotlistDlg::IDC_LIST);
        lists->setCurrentRow(1);
        Click(d, CImportHotlistDlg::IDC_INSERT);
        d->accept();
    });
    sheet.OnCmdMsg(CSgDoc::ID_IMPORT_HOT_LIST, nullptr);
    ASSERT_TRUE(sheet.IsWaitingForList());
    Answer("B", {{"X", "x"}, {"Y", "y"}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.IsWaitingForList(); }, 2000));
    EXPECT_EQ(SymbolsOf(*sheet.MainGrid()), (std::vector<std::string>{"X", "Y"}));
    HotListCatalogue().Release();
    SetSheetListRequestFactory({});
    SetSheetListDialog({});
}

TEST_F(HotListDocTest, SimulatedMarketListShowsItsRankingValue)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(300));
    market.client.Step(20000);
    CHotListDoc::SetFeedSource([&] { return static_cast<CDataFeed*>(&market.feed); });
    CHotListDoc doc;
    CHotListSettings s = Chosen({"NetGainers"});
    s.maxItems = 15;
    doc.SetSettings(s);
    ASSERT_TRUE(doc.StartRequests());
    for (int i = 0; i < 50 && RowsOf(*doc.MainGrid()).empty(); ++i) {
        market.Settle();
        Tick(doc, 1000);
    }
    const auto rows = RowsOf(*doc.MainGrid());
    ASSERT_EQ(rows.size(), 15u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].rank, int(i));
        // The net change the list is ranked by, not the company's name.
        bool number = false;
        QString::fromStdString(rows[i].basis).toDouble(&number);
        EXPECT_TRUE(number) << rows[i].basis;
    }
}

TEST_F(HotListDocTest, HotListRowsCopiedThroughTheCommandRoutePasteIntoAQuoteSheet)
{
    QMdiArea area;
    area.resize(900, 600);
    area.show();
    CDocManager manager(&area);
    InstallSheetDocuments();
    GetCriteriaDialogServices().hotListNames = [] { return QStringList{"A"}; };
    AnswerNextDialog([](QDialog* d) {
        Ctl<QListWidget>(d, 1050)->item(0)->setSelected(true);
        d->accept();
    });
    auto* hot = qobject_cast<CHotListDoc*>(manager.Template(DocKind::HotList)->OpenDocumentFile(QString()));
    ASSERT_NE(hot, nullptr);
    Answer("A", {{"X", "1"}, {"Y", "2"}, {"Z", "3"}});
    Tick(*hot, 1000);
    auto* quote = qobject_cast<CSgDoc*>(manager.Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
    ASSERT_NE(quote, nullptr);
    QMdiSubWindow* hotWindow = hot->Frames().value(0);
    QMdiSubWindow* quoteWindow = quote->Frames().value(0);
    CGridCtrl& hotGrid = *qobject_cast<CSgView*>(hotWindow->widget())->Grid();
    CGridCtrl& quoteGrid = *qobject_cast<CSgView*>(quoteWindow->widget())->Grid();

    const auto enabled = [&](int id) {
        CCmdUI ui(id);
        return RouteCmdMsg(ActiveWindowRoute(&area), id, &ui) && ui.IsEnabled();
    };
    // The hot list: two rows selected, Copy gives their symbols; the hot list takes no paste.
    area.setActiveSubWindow(hotWindow);
    QApplication::clipboard()->setText("Q");
    EXPECT_FALSE(enabled(CSgView::ID_EDIT_PASTE));
    const int x = hotGrid.FindRowBySymbol("X"), y = hotGrid.FindRowBySymbol("Y");
    hotGrid.SelectRange({std::min(x, y), 0, std::max(x, y), hotGrid.GetColumnCount() - 1});
    ASSERT_TRUE(enabled(CSgView::ID_EDIT_COPY));
    ASSERT_TRUE(RouteCmdMsg(ActiveWindowRoute(&area), CSgView::ID_EDIT_COPY, nullptr));
    EXPECT_EQ(QApplication::clipboard()->text(), x < y ? "X\nY" : "Y\nX");

    // The quote sheet: Paste inserts them above the focus row.
    area.setActiveSubWindow(quoteWindow);
    ASSERT_TRUE(enabled(CSgView::ID_EDIT_PASTE));
    ASSERT_TRUE(RouteCmdMsg(ActiveWindowRoute(&area), CSgView::ID_EDIT_PASTE, nullptr));
    std::vector<std::string> pasted = SymbolsOf(quoteGrid);
    std::sort(pasted.begin(), pasted.end());
    EXPECT_EQ(pasted, (std::vector<std::string>{"X", "Y"}));
    EXPECT_TRUE(quote->IsModified());

    // Dragging a hot-list row drops its symbol into the quote sheet; the hot list refuses drops.
    hotGrid.SelectRange({hotGrid.FindRowBySymbol("Z"), 0, hotGrid.FindRowBySymbol("Z"), 0});
    std::unique_ptr<QMimeData> row(hotGrid.BuildDragData(11));
    ASSERT_NE(row, nullptr);
    QRect cell;
    ASSERT_TRUE(quoteGrid.CellRect(quoteGrid.GetRowCount() - 1, 0, &cell));
    EXPECT_EQ(hotGrid.DropEffect(row.get(), cell.center(), false), Qt::IgnoreAction);
    EXPECT_NE(quoteGrid.DropEffect(row.get(), cell.center(), false), Qt::IgnoreAction);
    EXPECT_TRUE(quoteGrid.DropData(row.get(), cell.center(), false));
    EXPECT_GE(quoteGrid.FindRowBySymbol("Z"), 1);
    for (CBaseDoc* doc : GetDocManager()->AllDocuments())
        doc->OnCloseDocument();
}

// A new hot list opens inside the window area when the windows there fill it (the area's own
// placement would put it beside them, past the area's edge), and after the tick that shows its
// rows, as every new window does; a hot list read from a workspace keeps its rectangle.
TEST_F(HotListDocTest, ANewHotListOpensInsideAFullArea)
{
    QMdiArea area;
    area.resize(900, 600);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    CDocManager manager(&area);
    InstallSheetDocuments();
    GetCriteriaDialogServices().hotListNames = [] { return QStringList{"A"}; };
    for (int i = 0; i < 4; ++i) {
        auto* sheet = qobject_cast<CSgDoc*>(manager.Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
        ASSERT_NE(sheet, nullptr);
    }
    area.tileSubWindows();
    const QRect shown = area.viewport()->rect();
    const auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    AnswerNextDialog([](QDialog* d) {
        Ctl<QListWidget>(d, 1050)->item(0)->setSelected(true);
        d->accept();
    });
    auto* hot = qobject_cast<CHotListDoc*>(manager.Template(DocKind::HotList)->OpenDocumentFile(QString()));
    ASSERT_NE(hot, nullptr);
    EXPECT_TRUE(hot->IsNewDocument());
    QMdiSubWindow* window = hot->Frames().value(0);
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();   // the placement a view applies once it is in its frame
    Answer("A", {{"X", "1"}, {"Y", "2"}});
    Tick(*hot, 1000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.contains(window->geometry())) << text(window->geometry()) << " in " << text(shown);

    // Read from a workspace, it comes back where it was saved, past the edge as it was left.
    const QRect saved(shown.right() - 60, 40, 300, 200);
    window->setGeometry(saved);
    QBuffer workspace;
    workspace.open(QIODevice::ReadWrite);
    hot->Serialize(workspace, true);
    workspace.seek(0);
    hot->OnCloseDocument();
    SetWorkspaceOpenFile(&workspace);
    auto* back = qobject_cast<CHotListDoc*>(manager.Template(DocKind::HotList)->OpenDocumentFile("xx"));
    SetWorkspaceOpenFile(nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->IsNewDocument());
    ASSERT_TRUE(tq::test::waitFor([&] { return back->Frames().value(0)->geometry() == saved; }))
        << text(back->Frames().value(0)->geometry());
    for (CBaseDoc* doc : manager.AllDocuments())
        doc->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    GetCriteriaDialogServices() = {};
}

// A list answered again as it was shows its basis and index cells as they were, not as changed;
// a rank that moved shows as changed.
TEST_F(HotListDocTest, BasisAndIndexShowAsChangedOnlyWhenTheyMoved)
{
    SetFormulaMarketData(&TheFormulaMarketData());
    std::unique_ptr<CColumnProvider> provider(CreateHotListColumnProvider());
    RegisterProviderFields(provider.get());
    TheFormulaMarketData().RegisterServerDataProvider(provider.get(), provider.get());
    {
        CHotListDoc doc;
        CHotListSettings s = Chosen({"A"});
        s.refreshRateSeconds = 1;
        doc.SetSettings(s);
        ASSERT_TRUE(doc.StartRequests());
        CGridCtrl& g = *doc.MainGrid();
        const int basis = g.InsertFormulaColumn(-1, "Basis", "hlBasis");
        const int index = g.InsertFormulaColumn(-1, "Index", "hlIndex");
        std::int64_t passTime = 1000;
        const auto pass = [&] {
            TheDataSetManager().ProcessPendingRequests();
            const GridRange all{1, 1, g.GetRowCount() - 1, g.GetColumnCount() - 1};
            g.RefreshPass(passTime += 1000, all);
        };
        const auto changed = [&](int r, int c) { return g.GetCellLook(r, c).bg == g.m_settings.changeBG; };
        Answer("A", {{"X", "1.5"}, {"Y", "2.5"}});
        Tick(doc, 1000);
        for (int i = 0; i < g.m_settings.hiliteTime / 1000 + 2; ++i)
            pass();
        ASSERT_EQ(g.GetCellLook(1, index).text, "1");
        ASSERT_EQ(g.GetCellLook(2, basis).text, "2.5");
        ASSERT_FALSE(changed(1, index));

        Answer("A", {{"X", "1.5"}, {"Y", "2.5"}});
        Tick(doc, 1000);
        pass();
        ASSERT_EQ(SymbolsOf(g), (std::vector<std::string>{"X", "Y"}));
        for (int r : {1, 2})
            for (int c : {basis, index})
                EXPECT_FALSE(changed(r, c)) << "row " << r << " column " << c;

        Answer("A", {{"Y", "2.5"}, {"X", "3"}});
        Tick(doc, 1000);
        pass();
        const int x = g.FindRowBySymbol("X");
        ASSERT_GE(x, 0);
        EXPECT_EQ(g.GetCellLook(x, index).text, "2");
        EXPECT_TRUE(changed(x, index));
        EXPECT_TRUE(changed(x, basis));

        // A row the list holds no rank for shows no index: its empty text is what there is to
        // show, not a number to be written in its place.
        CGridRow* record = g.GetRowRecord(x);
        ASSERT_NE(record, nullptr);
        record->m_hotListRank = -1;
        NotifyRowSubscriptions(*record);
        pass();
        EXPECT_EQ(g.GetCellLook(x, index).text, "");
    }
    TheFormulaMarketData().RegisterServerDataProvider(provider.get(), nullptr);
    SetFormulaMarketData(nullptr);
}

// A stored name that is empty names no list: asked for, it would bring the server's catalogue
// of lists, shown as rows of symbols that do not exist. The keys after it are still read.
TEST_F(HotListDocTest, AnEmptyStoredListNameRequestsNothingAndTheSectionReadsOn)
{
    QMdiArea area;
    CDocManager manager(&area);
    InstallSheetDocuments();
    CDocTemplate& hotLists = *manager.Template(DocKind::HotList);
    CHotListDoc source;
    CHotListSettings s = Chosen({"A"});
    s.maxItems = 7;
    s.anyList = false;
    source.SetSettings(s);
    source.SetTitle("Movers");
    QByteArray text = Store(source);
    text.replace("HotListName=A\n", "HotListName=\nHotListName=A\n");
    ASSERT_TRUE(text.contains("HotListName=\nHotListName=A\n"));

    QBuffer workspace(&text);
    workspace.open(QIODevice::ReadOnly);
    SetWorkspaceOpenFile(&workspace);
    auto* back = qobject_cast<CHotListDoc*>(hotLists.OpenDocumentFile("xx"));
    SetWorkspaceOpenFile(nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Settings().names, std::vector<std::string>{"A"});
    EXPECT_FALSE(back->Settings().anyList);
    EXPECT_EQ(back->Settings().maxItems, 7);
    EXPECT_EQ(feed.sets.count(""), 0u);
    EXPECT_EQ(feed.sets.count("A"), 1u);
    Answer("A", {{"X", "1"}});
    Tick(*back, 1000);
    EXPECT_EQ(SymbolsOf(*back->MainGrid()), std::vector<std::string>{"X"});
    EXPECT_FALSE(Store(*back).contains("HotListName=\n"));
    back->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Settings given in code go through the same rule.
    CHotListDoc doc;
    doc.SetSettings(Chosen({"", "B"}));
    ASSERT_TRUE(doc.StartRequests());
    EXPECT_EQ(feed.sets.count(""), 0u);
    EXPECT_EQ(feed.sets.count("B"), 1u);
    // And so does Import Hot List.
    EXPECT_EQ(MakeSheetListRequest(&feed, SheetListKind::HotList, ""), nullptr);
    EXPECT_EQ(feed.sets.count(""), 0u);
}

// The stored refresh rate is read as the criteria dialog allows it, 0 to 300 seconds, anything
// else the default of 30: a rate whose milliseconds overflow once refreshed at every tick.
TEST_F(HotListDocTest, AStoredRefreshRateOutsideTheDialogsRangeReadsAsTheDefault)
{
    const struct {
        const char* stored;
        int read;
    } cases[] = {{"0", 0}, {"300", 300}, {"301", 30}, {"-1", 30}, {"4294968", 30}, {"abc", 0}};
    for (const auto& c : cases) {
        CHotListDoc source;
        source.SetSettings(Chosen({"A"}));
        QByteArray text = Store(source);
        text.replace("HotlistRefreshRate=30\n", QByteArray("HotlistRefreshRate=") + c.stored + "\n");
        CHotListDoc back;
        Load(back, text);
        EXPECT_EQ(back.Settings().refreshRateSeconds, c.read) << c.stored;
    }

    // A rate set in code that the reader never saw waits the default between refreshes too.
    CHotListDoc doc;
    CHotListSettings s = Chosen({"A"});
    s.refreshRateSeconds = 4294968;
    doc.SetSettings(s);
    ASSERT_TRUE(doc.StartRequests());
    Answer("A", {{"X", "1"}});
    Tick(doc, 1000);
    ASSERT_EQ(SymbolsOf(*doc.MainGrid()), std::vector<std::string>{"X"});
    Answer("A", {{"Y", "1"}});
    Tick(doc, 1000);
    Tick(doc, 1000);
    EXPECT_EQ(SymbolsOf(*doc.MainGrid()), std::vector<std::string>{"X"});
    Tick(doc, 28000);
    EXPECT_EQ(SymbolsOf(*doc.MainGrid()), std::vector<std::string>{"Y"});
}

// A hot list that keeps no items holds only its typing row: Print says that nothing was printed
// and writes no file.
TEST_F(HotListDocTest, PrintOfAHotListWithoutRowsPrintsNothing)
{
    QMdiArea area;
    CDocManager manager(&area);
    InstallSheetDocuments();
    CDocTemplate& hotLists = *manager.Template(DocKind::HotList);
    CHotListDoc source;
    CHotListSettings s = Chosen({"A"});
    s.maxItems = -3;
    source.SetSettings(s);
    QByteArray text = Store(source);
    QBuffer workspace(&text);
    workspace.open(QIODevice::ReadOnly);
    SetWorkspaceOpenFile(&workspace);
    auto* doc = qobject_cast<CHotListDoc*>(hotLists.OpenDocumentFile("xx"));
    SetWorkspaceOpenFile(nullptr);
    ASSERT_NE(doc, nullptr);
    auto* view = qobject_cast<CSgView*>(doc->Frames().value(0)->widget());
    ASSERT_NE(view, nullptr);
    Answer("A", {{"X", "1"}, {"Y", "2"}});
    Tick(*doc, 1000);
    ASSERT_TRUE(SymbolsOf(*view->Grid()).empty());

    QTemporaryDir dir;
    const QString path = dir.filePath("hot.pdf");
    {
        PrintToPdfFile pdf(path);
        view->OnCmdMsg(CSgView::ID_PRINT, nullptr);
        EXPECT_EQ(pdf.dialogs, 1);
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    if (!boxes.boxes.empty())
        EXPECT_EQ(boxes.boxes.front().text, QStringLiteral("Nothing was printed: the sheet has no rows."));
    doc->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
