/*
 * Tests the sheet document and its view: title numbering, reading and writing a sheet's section,
 * style loads, server lists, header-menu field columns, alert links, hiding and unhiding, row
 * heights, workspace placement, load progress and columns read from a data service. Many tests
 * build a CSgDoc directly and pass its text through Store and Load. Others go through the document
 * templates under a QMdiArea, as the File menu and a workspace open do. The SheetDoc fixture
 * points the user folder at a temporary directory, resets title numbering, and holds fake market
 * data and a message box recorder for one test; SheetLists adds a clock the test moves and a
 * server list factory the test answers. Many hooks and preferences are process-wide, so tests put
 * them back in TearDown or in scope guards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QMdiArea>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "app/app_commands.h"
#include "util/app_preferences.h"
#include "util/record_section.h"
#include "framework/frame_timers.h"
#include "util/message_boxes.h"
#include "fake_market_data.h"
#include "test_support.h"
#include "formula/color_rules_mgr.h"
#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "sheets/field_catalogue.h"
#include "sheets/column_providers.h"
#include "app/app_services.h"
#include "marketdata/column_provider.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/formula_market_data.h"
#include <QScopeGuard>
#include "sheets/sheets_install.h"
#include "framework/workspace_file.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "sheets/grid/grid_definition.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "sheet_file_helpers.h"
#include "stored_sizes.h"
#include "formula_ui/criteria_dlgs.h"
#include "sheets/scanner_doc.h"
#include "sheets/hot_list_doc.h"
#include "fed_lists.h"
#include <QListWidget>
#include "heading_walk.h"
#include "linked_window_doc.h"
#include "sheets/sheet_view_extras.h"
#include "tests/formula_ui/dialog_driver.h"
#include <QLineEdit>
#include <QCheckBox>
#include "sheets/sheet_prefs_dlg.h"
#include "marketdata/rank_cell_provider.h"
#include "marketdata/rank_data_service.h"
#include "tests/marketdata/ds_sim_login.h"
#include "tests/marketdata/ds_sim_process.h"

using tq::test::ScopedFakeMarketData;

namespace {

// Gives the heading row's texts, one per column in column order, fixed columns included. Tests
// compare whole vectors, so a column lost, added or moved on a read shows up as a mismatch.
std::vector<std::string> Headings(const CGridModel& g)
{
    std::vector<std::string> out;
    for (int c = 0; c < g.GetColumnCount(); ++c)
        out.push_back(g.GetItemText(0, c));
    return out;
}

// The command id the field menu gave a title.
int FieldCommand(QMenu& menu, const QString& title)
{
    // findChildren searches recursively, so actions held by submenus parented under the menu are
    // found as well as top-level ones. An action whose data is not set is passed over even when
    // its title matches.
    for (QAction* a : menu.findChildren<QAction*>())
        if (a->text() == title && a->data().isValid())
            return a->data().toInt();
    // 0 means no such field; callers assert the id is non-zero before using it.
    return 0;
}

// Each test gets a fresh fixture, so the temporary folder, the fake market data and the recorded
// message boxes last exactly one test. The members are built before SetUp runs and destroyed after
// TearDown.
class SheetDoc : public ::testing::Test {
protected:
    // Default styles are written into a folder of the test's own, not where the tests run.
    void SetUp() override
    {
        // Title numbers carry over from document to document; without this reset, the first quote
        // sheet of a test would be numbered after those of earlier tests.
        CSgDoc::ResetTitleCounters();
        // g_AppPreferences is global. The old folder is kept so TearDown can put it back, and
        // later tests write where they expect.
        savedUserDir = g_AppPreferences.UserDir;
        g_AppPreferences.UserDir = userDir.path();
    }
    void TearDown() override { g_AppPreferences.UserDir = savedUserDir; }
    // Removed with its contents when the fixture is destroyed, after TearDown has already pointed
    // the preferences away from it.
    QTemporaryDir userDir;
    QString savedUserDir;
    ScopedFakeMarketData fake;
    // Records the message boxes raised during the test. Tests read boxes.boxes, and set
    // defaultAnswer to answer a question without showing a dialog.
    MessageBoxRecorder boxes;
};

} // namespace

// A sheet read from a workspace keeps its saved title; a new sheet numbers past it ("Quote
// Sheet1" was given twice after a workspace was opened).
TEST_F(SheetDoc, NewSheetsNumberPastTheTitlesOfOpenSheets)
{
    // Registers the sheet document templates that manager.Template looks up by DocKind.
    InstallSheetDocuments();
    QMdiArea area;
    CDocManager manager{&area};
    // Each case opens one sheet as a workspace read would and gives it a title, then opens a new
    // sheet. The new sheet must number one past the open title: with "Quote Sheet4" open, the new
    // sheet is "Quote Sheet5".
    const struct { const char* read; const char* fresh; } cases[] = {
        {"Quote Sheet1", "Quote Sheet2"},
        {"Quote Sheet4", "Quote Sheet5"},
    };
    for (const auto& c : cases) {
        CSgDoc::ResetTitleCounters();   // a new run: nothing numbered yet
        CBaseDoc* read = manager.Template(DocKind::QuoteSheet)->OpenDocumentFile(QString());
        ASSERT_NE(read, nullptr);
        read->SetTitle(QString::fromLatin1(c.read));   // the title the workspace held
        // Reset again after the title is set, so the counter holds nothing from the first open.
        // Only the open sheet's title can lead the new sheet to number past it.
        CSgDoc::ResetTitleCounters();
        CBaseDoc* fresh = manager.Template(DocKind::QuoteSheet)->OpenDocumentFile(QString());
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->GetTitle(), QString::fromLatin1(c.fresh));
        // Closes every document and runs deferred deletions, so the next case starts with no open
        // sheet whose title could affect the numbering.
        for (CBaseDoc* doc : manager.AllDocuments())
            doc->OnCloseDocument();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SheetDoc, NewSheetsAreNumberedPerKind)
{
    std::vector<std::unique_ptr<CSgDoc>> docs;
    std::vector<QString> titles;
    // Three quote sheets followed by a hot list. The hot list counts from 1 on its own, not from
    // 4.
    for (SheetKind kind : {SheetKind::Quote, SheetKind::Quote, SheetKind::Quote, SheetKind::HotList}) {
        docs.push_back(std::make_unique<CSgDoc>(kind));
        ASSERT_TRUE(docs.back()->OnNewDocument());
        titles.push_back(docs.back()->GetTitle());
    }
    EXPECT_EQ(titles, (std::vector<QString>{"Quote Sheet1", "Quote Sheet2", "Quote Sheet3", "Hot List1"}));
}

TEST_F(SheetDoc, EveryKindRoundTripsItsFile)
{
    // Each kind, with the section line its file starts with and the headings a new sheet of that
    // kind has. The alert sheet writes the quote sheet's section line.
    const struct {
        SheetKind kind;
        const char* section;
        std::vector<std::string> headings;
    } cases[] = {
        {SheetKind::Quote, "[QuoteSheet]", {"Symbol", "Ask", "Bid", "Last", "Net", "NetPct"}},
        {SheetKind::Option, "[OptionSheet]",
         {"Symbol", "Title", "Ask", "Bid", "Last", "Net", "NetPct", "Strike", "DEXP"}},
        {SheetKind::Alert, "[QuoteSheet]", {"Symbol", "Time", "Desc"}},
        {SheetKind::HotList, "[HotList]", {"Symbol", "Basis", "Index"}},
        {SheetKind::Scanner, "[Scanner]", {"Symbol"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        CSgDoc doc(c.kind);
        ASSERT_TRUE(doc.OnNewDocument());
        // The headings are checked before anything is added, so they are the kind's defaults.
        CGridCtrl& g = *doc.MainGrid();
        EXPECT_EQ(Headings(g), c.headings);
        // Every kind's new sheet: both grid lines, one fixed row, row heights not locked.
        EXPECT_EQ(g.m_settings.gridLines, 3);
        EXPECT_EQ(g.GetFixedRowCount(), 1);
        EXPECT_EQ(g.m_settings.allowRowResize, 1);
        doc.SetTitle("My sheet");
        // A hot list's rows come from the server, so no symbols are added to it and none are
        // expected after the read.
        const bool ownRows = c.kind != SheetKind::HotList;
        if (ownRows) {
            EXPECT_EQ(doc.AppendSymbols({"MSFT", "IBM"}, false), 2);
        }
        // The last argument is read back below as the column's decimals, 2.
        g.InsertFormulaColumn(-1, "Spread", "Ask - Bid", 1, 1, 2);

        // Store writes the sheet's whole section. Its first line must name the kind's section;
        // part of the text is printed on failure.
        const QByteArray text = Store(doc);
        EXPECT_TRUE(text.startsWith(QByteArray(c.section) + "\n")) << text.left(40).constData();

        // A fresh document of the same kind, so everything checked below comes from the text
        // alone.
        CSgDoc back(c.kind);
        Load(back, text);
        EXPECT_EQ(back.GetTitle(), "My sheet");
        // Tells a title taken from the file apart from one the sheet gave itself. Title numbering
        // depends on this difference.
        EXPECT_TRUE(back.TitleWasRead());
        EXPECT_EQ(back.Kind(), c.kind);
        EXPECT_EQ(Headings(*back.MainGrid()), Headings(g));
        EXPECT_EQ(back.MainGrid()->m_settings.allowRowResize, 1);
        const std::vector<std::string> rows = ownRows ? std::vector<std::string>{"MSFT", "IBM"}
                                                      : std::vector<std::string>{};
        EXPECT_EQ(Symbols(*back.MainGrid()), rows);
        const int spread = back.MainGrid()->FindColumnByHeading("Spread");
        ASSERT_GE(spread, 0);
        EXPECT_EQ(back.MainGrid()->GetColumnRecord(spread)->m_expression, "Ask - Bid");
        EXPECT_EQ(back.MainGrid()->GetColumnRecord(spread)->m_decimals, 2);
        // Written again, the file is the same.
        EXPECT_EQ(Store(back), text);

        // A file written before the lock had its line reads locked, as it always has.
        const qsizetype lock = text.indexOf("AllowRowResize=Yes");
        // A new sheet allows row resizing, as checked above, so its text must carry the key. The
        // assert guards the removal below.
        ASSERT_GE(lock, 0);
        QByteArray older = text;
        // Removes the key's whole line, newline included. The count is the next newline's position
        // plus one, minus the key's start: a key at 200 whose newline is at 218 removes 19 bytes.
        older.remove(lock, text.indexOf('\n', lock) + 1 - lock);
        CSgDoc old(c.kind);
        Load(old, older);
        // Without the key, the read leaves row heights locked (0), unlike the 1 read from a file
        // that has the key.
        EXPECT_EQ(old.MainGrid()->m_settings.allowRowResize, 0);
    }
}

TEST_F(SheetDoc, ReadingTheSection)
{
    // Each case reads a section into a sheet titled "Start". It gives the title expected
    // afterwards, whether the sheet becomes the cycled one, and whether "Not a supported file" is
    // shown.
    const struct {
        const char* name;
        const char* text;
        const char* title;          // expected title afterwards
        bool cycled;
        bool notSupported;
    } cases[] = {
        {"older section name", "[VqQuoteSheet]\nTitle=Old\n[/VqQuoteSheet]\n", "Old", false, false},
        {"auto-cycler value is not read", "[QuoteSheet]\nAutoCycler=No\nTitle=C\n[/QuoteSheet]\n", "C", true, false},
        {"blank line ends the section", "[QuoteSheet]\n\nTitle=Late\n[/QuoteSheet]\n", "Start", false, false},
        {"foreign file", "[Chart]\nTitle=X\n[/Chart]\n", "Start", false, true},
    };
    // In the blank-line case, reading stops before Title, so "Start" stays. In the foreign case,
    // the chart section is refused whole. The auto-cycler case expects the sheet to become cycled
    // even though the value is No.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cycled sheet is static; clearing it keeps a previous case's destroyed sheet from
        // counting here.
        CSgDoc::SetCycledSheet(nullptr);
        // Only this case's boxes are kept, so the front box is the one this read raised.
        boxes.boxes.clear();
        CSgDoc doc;
        doc.SetTitle("Start");
        const auto before = Headings(*doc.MainGrid());
        Load(doc, c.text);
        EXPECT_EQ(doc.GetTitle(), c.title);
        EXPECT_EQ(CSgDoc::CycledSheet() == &doc, c.cycled);
        EXPECT_EQ(!boxes.boxes.empty() && boxes.boxes.front().text == "Not a supported file", c.notSupported);
        // None of the texts holds a grid block, so in every case the headings must be those the
        // sheet had before the read.
        EXPECT_EQ(Headings(*doc.MainGrid()), before);
    }
    // A section the file cuts short is read as far as it goes and reported as cut.
    CSgDoc cut;
    // The lambda reads one section into the sheet. ReadSectionWhole answers whether the section
    // ended with its closing line.
    auto read = [&](QIODevice& section) { cut.Serialize(section, false); };
    // The text has no closing line, yet its Title is still read, as the next check shows.
    EXPECT_FALSE(ReadSectionWhole("[QuoteSheet]\nTitle=Cut\n", read));
    EXPECT_EQ(cut.GetTitle(), "Cut");
    EXPECT_TRUE(ReadSectionWhole("[QuoteSheet]\nTitle=Whole\n[/QuoteSheet]\n", read));
}

TEST_F(SheetDoc, GridBlockOfAGridTheSheetLacksIsSkippedWhole)
{
    // The source carries an extra column, a row and a hidden title. A read that took in the grid
    // block, or that stopped at it, would show in one of these.
    CSgDoc source;
    source.MainGrid()->InsertFormulaColumn(-1, "Extra", "Volume");
    source.AppendSymbols({"IBM"}, false);
    source.SetTitleHidden(true);
    QByteArray text = Store(source);
    ASSERT_TRUE(text.contains("GridId=0\n"));
    // Gives the block a GridId the quote sheet does not have, so the block belongs to no grid of
    // the reading sheet.
    text.replace("GridId=0\n", "GridId=3\n");

    CSgDoc doc;
    const auto before = Headings(*doc.MainGrid());
    Load(doc, text);
    // Neither the extra column nor the row reaches the main grid, so the block was skipped rather
    // than read into grid 0.
    EXPECT_EQ(Headings(*doc.MainGrid()), before);
    EXPECT_TRUE(Symbols(*doc.MainGrid()).empty());
    // The keys after the block are still the sheet's.
    EXPECT_TRUE(doc.IsTitleHidden());
    // The guid comes after the block in the text, so the read went on past the block to the
    // section's end.
    EXPECT_EQ(doc.GetGuid(), source.GetGuid());
}

TEST_F(SheetDoc, EveryKindMayBeSentToARoom)
{
    // The services are global. The targets hook answers one target, so a sheet has somewhere to be
    // sent.
    BroadcastServices& services = GetBroadcastServices();
    int room = 0;
    services.targets = [&] { return QList<BroadcastServices::Target>{{&room, "Room"}}; };
    // All five kinds, including the hot list and the scanner.
    for (SheetKind kind : {SheetKind::Quote, SheetKind::Option, SheetKind::Alert, SheetKind::HotList, SheetKind::Scanner}) {
        CSgDoc doc(kind);
        EXPECT_TRUE(doc.CanBroadcast()) << int(kind);
    }
    // Cleared so later tests see no targets; the lambda captures room, which goes out of scope at
    // the end of this test.
    services.targets = nullptr;
}

TEST_F(SheetDoc, StyleLoadKeepsTheTitle)
{
    // The style is one sheet's stored text, with its own title and an extra "Vol" column.
    CSgDoc styled;
    styled.SetTitle("Styled");
    styled.MainGrid()->InsertFormulaColumn(-1, "Vol", "Volume");
    const QByteArray style = Store(styled);

    CSgDoc doc;
    doc.SetTitle("Mine");
    QTemporaryDir dir;
    // Written to a file because LoadSheetStyle takes a path.
    const QString path = dir.filePath("x.QS");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(style);
    f.close();
    ASSERT_TRUE(doc.LoadSheetStyle(path));
    // The style's "Styled" title is not taken: the sheet keeps its own title while the column is
    // loaded.
    EXPECT_EQ(doc.GetTitle(), "Mine");
    EXPECT_GE(doc.MainGrid()->FindColumnByHeading("Vol"), 0);
}

// Load Style, Load Default Style and a recent style keep the sheet's rows, each of its kind: a
// total row stays a total row (it once came back as a symbol row named after its label).
TEST_F(SheetDoc, EveryStyleLoadKeepsEachRowsKind)
{
    // One style file is shared by all three load paths; each case saves it again from its own
    // sheet before loading.
    QTemporaryDir dir;
    const QString style = dir.filePath("rows.QS");
    const struct {
        const char* name;
        std::function<void(CSgDoc&)> load;
    } loads[] = {
        {"Load Style", [&](CSgDoc& doc) { EXPECT_TRUE(doc.LoadSheetStyle(style)); }},
        {"Load Default Style",
         [&](CSgDoc& doc) {
             // Saves the sheet as the default style first, into the temporary user folder the
             // fixture set, so the command has a file to load.
             ASSERT_TRUE(doc.SaveStyle(doc.DefaultStylePath()));
             doc.OnCmdMsg(CSgDoc::ID_LOAD_DEFAULT_STYLE, nullptr);
         }},
        {"a recent style",
         [&](CSgDoc& doc) {
             // The style is loaded once by path before the first recent-style command runs. Both
             // loads must leave the rows as they were.
             doc.LoadSheetStyle(style);
             doc.OnCmdMsg(CSgDoc::ID_RECENT_STYLE_FIRST, nullptr);
         }},
    };
    // Each load path gets a fresh sheet with two symbol rows, a subtotal and a grand total.
    for (const auto& l : loads) {
        SCOPED_TRACE(l.name);
        CSgDoc doc;
        doc.AppendSymbols({"IBM", "MSFT"}, true);
        CGridModel& g = *doc.MainGrid();
        // Inserted at the second symbol's row, so the subtotal sits between the two symbols, as
        // the listing checked below shows.
        g.InsertRow(std::string(), g.FindRowBySymbol("MSFT"), true, kRowSubTotal);
        g.InsertRow(std::string(), -1, true, kRowGrandTotal);
        ASSERT_TRUE(doc.SaveStyle(style));
        // Cuts the text from "[Symbols]\n" up to, but not including, "[/Symbols]\n". The listing
        // names each row in order, with total rows written as their markers.
        const auto symbolList = [](const QByteArray& section) {
            const qsizetype from = section.indexOf("[Symbols]\n");
            return section.mid(from, section.indexOf("[/Symbols]\n") - from);
        };
        // Taken from the stored text before the load, so the comparison is of what the workspace
        // would write.
        const QByteArray before = symbolList(Store(doc));
        ASSERT_TRUE(before.startsWith("[Symbols]\nIBM\n<SubTotal>\nMSFT\n")) << before.toStdString();
        ASSERT_TRUE(before.endsWith("<GrandTotal>\n")) << before.toStdString();
        l.load(doc);
        // The listing after the load must be the same: every row kept its place and its kind.
        EXPECT_EQ(symbolList(Store(doc)), before);
        // No total row, whatever its symbol text, may bind to the feed, so no quote is asked for a
        // total.
        for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
            if (g.GetRowRecord(r)->m_flags & (kRowSubTotal | kRowGrandTotal)) {
                EXPECT_FALSE(RowBinding(g.GetRowRecord(r)->m_flags, g.GetRowSymbol(r)).bindsFeed);
            }
    }
}

// Load Style, chosen in its file dialog, keeps what each row holds: its position and targets
// and the texts typed into its cells show the same figures after the load as before it (they
// once came back as 0 shares, a basis and stop of 0.00 and empty cells).
TEST_F(SheetDoc, LoadStyleKeepsEachRowsPositionAndTypedCells)
{
    // The provider is appended to the global provider list and its fields are registered, so the
    // pos* formulas resolve. The guard removes the provider before the unique_ptr frees it, even
    // when an assertion returns early.
    std::unique_ptr<CColumnProvider> provider(CreatePositionColumnProvider());
    ProviderArray().push_back(provider.get());
    RegisterProviderFields(provider.get());
    SetFormulaMarketData(&TheFormulaMarketData());
    const auto unregister = qScopeGuard([&] {
        std::erase(ProviderArray(), provider.get());
        SetFormulaMarketData(nullptr);
    });
    QTemporaryDir dir;
    const QString style = dir.filePath("position.QS");
    // Both kinds keep their rows through a style and show the position columns.
    for (SheetKind kind : {SheetKind::Quote, SheetKind::Alert}) {
        SCOPED_TRACE(int(kind));
        CSgDoc doc(kind);
        CGridModel& g = *doc.MainGrid();
        const int shares = g.InsertFormulaColumn(-1, "# Shares", "posShares");
        g.InsertFormulaColumn(-1, "Basis", "posBasis");
        g.InsertFormulaColumn(-1, "Stop", "posStop");
        g.InsertFormulaColumn(-1, "P/L", "posPL");
        g.InsertFormulaColumn(-1, "Risk", "posRiskDollar");
        const int note = g.InsertUserColumn(-1, "Note");
        doc.AppendSymbols({"IBM", "MSFT"}, true);
        const int msft = g.FindRowBySymbol("MSFT");
        ASSERT_GE(msft, 0);
        CGridRow& row = *g.GetRowRecord(msft);
        // With m_long at 0 and 100 shares, the shares cell shows "-100" (checked below), so the
        // compared figures are not all empty or zero.
        row.m_long = 0;
        row.m_shares = 100;
        row.m_basis = 30;
        row.m_stop = 32;
        row.m_commission = 10;
        row.m_buyOver = 35;
        CGridCell* typed = g.GetCell(msft, note);
        ASSERT_NE(typed, nullptr);
        // Text typed into the user column is made the cell's formula as the editor would make it.
        // It must survive the load as typed.
        typed->m_text = "watch";
        g.SetCellFormula(typed, typed->m_text, false);
        // The style is the same sheet with one heading renamed.
        g.GetCell(0, shares)->m_text = "Shares held";
        ASSERT_TRUE(doc.SaveStyle(style));
        g.GetCell(0, shares)->m_text = "# Shares";

        // Processes pending data requests, refreshes every cell at the fixed time 1000, then
        // collects the shown text of every data cell, row by row. Calling it before and after the
        // load compares what the user sees.
        const auto figures = [&] {
            TheDataSetManager().ProcessPendingRequests();   // the cells attach to their rows
            g.RefreshPass(1000, GridRange{0, 0, g.GetRowCount() - 1, g.GetColumnCount() - 1});
            std::vector<std::vector<std::string>> rows;
            for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r) {
                std::vector<std::string>& cells = rows.emplace_back();
                for (int c = g.FirstDataColumn(); c < g.GetColumnCount(); ++c)
                    cells.push_back(g.GetCellLook(r, c).text);
            }
            return rows;
        };
        const auto before = figures();
        // The figures start at the first data row and the first data column, so both indexes are
        // offset: a row at 2 under one fixed row is figures row 1.
        ASSERT_EQ(before[msft - g.GetFixedRowCount()][shares - g.FirstDataColumn()], "-100");

        // The style the user picks in Load Style's file dialog.
        ASSERT_TRUE(doc.LoadSheetStyle(style));

        // The renamed heading can only come from the style file, which proves the load ran before
        // the figures are compared.
        EXPECT_EQ(g.GetItemText(0, shares), "Shares held");   // the style did load
        EXPECT_EQ(figures(), before);
        // The row is found again by its symbol rather than by the old row number. Its commission,
        // buy-over value and typed text are then checked on the record itself.
        const int kept = g.FindRowBySymbol("MSFT");
        ASSERT_GE(kept, 0);
        EXPECT_EQ(g.GetRowRecord(kept)->m_commission, 10.0);
        EXPECT_EQ(g.GetRowRecord(kept)->m_buyOver, 35.0);
        EXPECT_EQ(g.GetCell(kept, note)->m_text, "watch");
    }
}

// A style saved from a sheet and loaded back into it gives the sheet back as it stood, byte for
// byte as the workspace stores it, in every sheet kind that keeps its rows through a style (a hot
// list's rows are the server's, asked for again): its heading row, its rows with symbols and its
// empty rows keep their records (the dates too), however much later the style is loaded.
TEST_F(SheetDoc, ItsOwnStyleLoadedBackLeavesTheStoredSheetAsItWas)
{
    // One style file is reused for every kind and case; each case saves its own over it.
    QTemporaryDir dir;
    const QString style = dir.filePath("own.QS");
    // The hot list is left out, because its rows are asked of the server again rather than kept.
    for (SheetKind kind : {SheetKind::Quote, SheetKind::Option, SheetKind::Alert, SheetKind::Scanner})
    for (const bool symbols : {true, false}) {
        SCOPED_TRACE(std::to_string(int(kind)) + (symbols ? " with symbols" : " a new sheet's empty row only"));
        CSgDoc doc(kind);
        CGridModel& g = *doc.MainGrid();
        if (symbols)
            doc.AppendSymbols({"IBM", "MSFT"}, true);
        // Adds an empty row below any symbols, so the records of empty rows are compared too.
        g.InsertRow("", -1);   // an empty row below them
        ASSERT_TRUE(doc.SaveStyle(style));
        // The bytes a workspace would store for this sheet before the style load.
        const QByteArray before = doc.StoredSection();
        // Some time passes before the user loads it: a row made now would carry another date.
        const double made = OleDateNow();
        ASSERT_TRUE(tq::test::waitFor([&] { return OleDateNow() != made; }));
        ASSERT_TRUE(doc.LoadSheetStyle(style));
        const QByteArray after = doc.StoredSection();
        EXPECT_EQ(after, before);
        // On a mismatch, each differing line among those both texts share is reported as the hex
        // of its first 40 bytes. Hex shows differences that are invisible as text, such as
        // whitespace.
        if (after != before) {
            const QList<QByteArray> was = before.split('\n'), now = after.split('\n');
            for (int i = 0; i < std::min(was.size(), now.size()); ++i)
                if (was[i] != now[i])
                    ADD_FAILURE() << "line " << i << ": " << was[i].left(40).toHex().toStdString() << " became "
                                  << now[i].left(40).toHex().toStdString();
        }
    }
}

TEST_F(SheetDoc, AutoCyclerCommandMovesAndClears)
{
    // The cycled sheet is one static pointer shared by every sheet.
    CSgDoc a, b;
    CSgDoc::SetCycledSheet(nullptr);
    a.OnCmdMsg(CSgDoc::ID_AUTO_CYCLER, nullptr);
    EXPECT_EQ(CSgDoc::CycledSheet(), &a);
    // The command on another sheet moves the cycling to that sheet; run again on the cycled sheet,
    // it clears it.
    b.OnCmdMsg(CSgDoc::ID_AUTO_CYCLER, nullptr);
    EXPECT_EQ(CSgDoc::CycledSheet(), &b);
    b.OnCmdMsg(CSgDoc::ID_AUTO_CYCLER, nullptr);
    EXPECT_EQ(CSgDoc::CycledSheet(), nullptr);
    {
        // Destroying the cycled sheet must clear the static pointer, or the pointer would dangle.
        CSgDoc gone;
        CSgDoc::SetCycledSheet(&gone);
    }
    EXPECT_EQ(CSgDoc::CycledSheet(), nullptr);
}

TEST(SheetOptionSymbols, PutsAreMonthsMToX)
{
    // Each case is a symbol and whether it is a put. In the put cases, the letter before the last
    // is M or X; in the others it is A or L. A lower-case prefix, a missing prefix, a bare prefix
    // or a too-short symbol is never a put.
    const std::pair<const char*, bool> cases[] = {
        {"OPRA:IBMMF", true}, {"OPRA:IBMXA", true}, {"OPRA:IBMAF", false}, {"OPRA:IBMLA", false},
        {"OPRA:M", false},    {"IBMMF", false},     {"OPRA:", false},      {"opra:IBMMF", false},
    };
    for (const auto& [symbol, put] : cases)
        EXPECT_EQ(IsPutOptionSymbol(symbol), put) << symbol;
}

// --- server lists ------------------------------------------------------------------------------

namespace {
// A server list request whose answer the test sets. It is finished once answer holds a list.
// Symbols dereferences answer, so call it only after Finished is true.
struct FakeList : ISheetListRequest {
    std::shared_ptr<std::vector<std::string>> answer;   // null until it arrives
    bool Finished() const override { return answer != nullptr; }
    std::vector<std::string> Symbols() const override { return *answer; }
};

// Adds a clock the test advances, and a factory of server list requests that the test answers
// either at once or later through Arrive.
class SheetLists : public SheetDoc {
protected:
    void SetUp() override
    {
        SheetDoc::SetUp();
        // Sheet timers read this tick instead of the real clock, so list timeouts depend on Tick
        // alone.
        CFrameTimers::SetTickSource([this] { return now; });
        SetSheetListRequestFactory([this](SheetListKind, const std::string& name) {
            // Each request made through the factory is counted, and its list name is kept.
            ++requests;
            auto r = std::make_unique<FakeList>();
            // When arrived is set, the request is finished at creation, so InsertServerList can
            // complete within its call.
            if (arrived)
                r->answer = std::make_shared<std::vector<std::string>>(answer);
            // A plain pointer to the request the sheet now owns. It is valid only while the sheet
            // keeps that request.
            live = r.get();
            lastName = name;
            return r;
        });
    }
    // Both process-wide hooks are cleared, so later tests do not call lambdas bound to this
    // destroyed fixture.
    void TearDown() override
    {
        SetSheetListRequestFactory({});
        CFrameTimers::SetTickSource({});
    }
    // Gives the newest request its answer, as if the server replied now.
    void Arrive() { live->answer = std::make_shared<std::vector<std::string>>(answer); }
    // Moves the sheet's clock by ms, then waits twice the poll period in real time so the sheet's
    // poll runs and sees the new tick.
    void Tick(std::uint32_t ms)
    {
        now += ms;
        QTest::qWait(CSgDoc::kListPollMs * 2);
    }

    std::uint32_t now = 1000;
    bool arrived = false;
    std::vector<std::string> answer;
    FakeList* live = nullptr;
    int requests = 0;
    std::string lastName;
};
} // namespace

TEST_F(SheetLists, ArrivingListAppendsOrReplacesWithoutBlocking)
{
    CSgDoc doc;
    doc.AppendSymbols({"OLD"}, false);
    answer = {"AAA", "BBB"};
    // -2 is neither a count nor the -1 of a timeout, so any change shows the callback ran.
    int inserted = -2;
    doc.InsertServerList(SheetListKind::SymbolSet, "Banks", 3, [&](int n) { inserted = n; });
    // Returned at once: the answer has not come yet.
    EXPECT_TRUE(doc.IsWaitingForList());
    EXPECT_EQ(inserted, -2);
    Arrive();
    ASSERT_TRUE(tq::test::waitFor([&] { return inserted != -2; }));
    // Both answered symbols were added after the existing row in mode 3.
    EXPECT_EQ(inserted, 2);
    EXPECT_EQ(Symbols(*doc.MainGrid()), (std::vector<std::string>{"OLD", "AAA", "BBB"}));

    // This time the answer is ready when requested, so the replacement in mode 4 is visible right
    // after the call.
    arrived = true;
    answer = {"CCC"};
    doc.InsertServerList(SheetListKind::HotList, "Gainers", 4);
    EXPECT_EQ(Symbols(*doc.MainGrid()), (std::vector<std::string>{"CCC"}));
    // The empty row for typing stays last.
    EXPECT_TRUE(doc.MainGrid()->GetRowSymbol(doc.MainGrid()->GetRowCount() - 1).empty());
}

TEST_F(SheetLists, AnEmptyAnswerToReplaceKeepsTheRows)
{
    // Replacing a user's rows with nothing would lose them for a list the server could not fill;
    // an answer with symbols still replaces them.
    CSgDoc doc;
    doc.AppendSymbols({"IBM", "MSFT"}, false);
    arrived = true;
    for (SheetListKind kind : {SheetListKind::HotList, SheetListKind::SymbolSet, SheetListKind::OptionChain}) {
        // An empty answer for each list kind. The callback still runs, with 0, and the two rows
        // stay.
        answer = {};
        int inserted = -2;
        doc.InsertServerList(kind, "Empty", 4, [&](int n) { inserted = n; });
        EXPECT_EQ(inserted, 0);
        EXPECT_EQ(Symbols(*doc.MainGrid()), (std::vector<std::string>{"IBM", "MSFT"}));
    }
    // An answer with a symbol in it then replaces both rows.
    answer = {"KO"};
    doc.InsertServerList(SheetListKind::HotList, "Gainers", 4);
    EXPECT_EQ(Symbols(*doc.MainGrid()), (std::vector<std::string>{"KO"}));
}

TEST_F(SheetLists, NoAnswerInTimeLeavesTheRows)
{
    CSgDoc doc;
    doc.AppendSymbols({"OLD"}, false);
    answer = {"NEW"};
    int inserted = -2;
    doc.InsertServerList(SheetListKind::HotList, "Gainers", 4, [&](int n) { inserted = n; });
    // The clock starts at 1000. One millisecond short of the wait limit, the sheet still waits;
    // the next millisecond reaches the limit.
    Tick(CSgDoc::kListWaitMs - 1);
    EXPECT_TRUE(doc.IsWaitingForList());
    Tick(1);
    ASSERT_TRUE(tq::test::waitFor([&] { return inserted != -2; }));
    // -1 reports that no answer came in time. The sheet stops waiting and keeps its row.
    EXPECT_EQ(inserted, -1);
    EXPECT_FALSE(doc.IsWaitingForList());
    EXPECT_EQ(Symbols(*doc.MainGrid()), (std::vector<std::string>{"OLD"}));
}

TEST_F(SheetLists, SheetClosedWhileWaitingDropsTheRequest)
{
    answer = {"AAA"};
    bool called = false;
    // Created on the heap so it can be deleted while its request is pending.
    auto* doc = new CSgDoc;
    doc->InsertServerList(SheetListKind::OptionChain, "IBM", 3, [&](int) { called = true; });
    // Kept only to check that a request was made; it is never dereferenced after the sheet is
    // gone.
    FakeList* pending = live;
    delete doc;
    ASSERT_NE(pending, nullptr);
    // Three poll periods pass, and the callback must not run for a sheet that no longer exists.
    QTest::qWait(CSgDoc::kListPollMs * 3);
    EXPECT_FALSE(called);
}

TEST_F(SheetLists, ImportCommandsAskTheDialogAndInsert)
{
    // Answers are ready at once and hold two symbols, so an enabled import adds two rows within
    // the command.
    arrived = true;
    answer = {"XLF", "JPM"};
    bool catalogue = false;
    // The hot-list catalogue check answers whatever each case sets, which decides whether a hot
    // list can be imported.
    SetHotListCatalogueCheck([&] { return catalogue; });
    // Answers the list dialog without showing it: list "Banks", mode 3, accepted.
    SetSheetListDialog([](QWidget*, SheetListKind, const std::string&, std::string& name, int& mode) {
        name = "Banks";
        mode = 3;
        return true;
    });
    const struct {
        SheetKind kind;
        int command;
        bool catalogueHasNames;
        bool enabled;
    } cases[] = {
        {SheetKind::Quote, CSgDoc::ID_IMPORT_SYMBOL_SET, false, true},
        {SheetKind::Alert, CSgDoc::ID_IMPORT_OPTION_CHAIN, false, true},
        {SheetKind::Quote, CSgDoc::ID_IMPORT_HOT_LIST, false, false},
        {SheetKind::Option, CSgDoc::ID_IMPORT_HOT_LIST, true, true},
        {SheetKind::HotList, CSgDoc::ID_IMPORT_SYMBOL_SET, false, false},
        {SheetKind::Scanner, CSgDoc::ID_IMPORT_OPTION_CHAIN, false, false},
    };
    // Each case asks for the command's enabled state through a CCmdUI, then runs the command
    // without one. A disabled command must add no rows when run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        catalogue = c.catalogueHasNames;
        CSgDoc doc(c.kind);
        CCmdUI ui(c.command);
        ASSERT_TRUE(doc.OnCmdMsg(c.command, &ui));
        EXPECT_EQ(ui.IsEnabled(), c.enabled);
        doc.OnCmdMsg(c.command, nullptr);
        EXPECT_EQ(Symbols(*doc.MainGrid()).size(), c.enabled ? 2u : 0u);
    }
    // Both hooks are global, so they are cleared for later tests.
    SetSheetListDialog({});
    SetHotListCatalogueCheck({});
}

TEST_F(SheetLists, EmptyOptionChainIsReported)
{
    // No answer is set, so the option chain arrives empty at once and the sheet reports this in a
    // message box.
    arrived = true;
    CSgDoc doc;
    doc.InsertServerList(SheetListKind::OptionChain, "IBM", 3);
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().text, "Option chain was empty.");
}

// --- view --------------------------------------------------------------------------------------

TEST_F(SheetDoc, FieldColumnsFromTheHeaderMenu)
{
    const struct {
        SheetKind kind;
        const char* field;
        const char* expression;
        bool coloured;
        int columnKind;
        bool neverFlashes;   // a hot list's own columns change with every re-rank
    } cases[] = {
        {SheetKind::Quote, "Net%", "NetPct", true, kColFormula, false},
        {SheetKind::Quote, "Net", "Net", true, kColFormula, false},
        {SheetKind::Quote, "Last", "Trade", false, kColFormula, false},
        {SheetKind::Quote, "Symbol", "Symbol", false, kColFormula, false},
        {SheetKind::HotList, "Symbol", "Symbol", false, kColFormula, true},
        {SheetKind::HotList, "Last", "Trade", false, kColFormula, false},
    };
    // Each case opens the header menu over column 1, takes the named field and inserts it there.
    // It then checks the column's heading, expression, kind, flash flag and colour rules.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + (c.kind == SheetKind::HotList ? " in a hot list" : ""));
        CSgDoc doc(c.kind);
        CSgView view(&doc);
        view.resize(800, 300);
        CGridCtrl& g = *view.Grid();
        QRect head;
        // The heading cell of column 1. Building the menu at its centre makes column 1 the context
        // column.
        ASSERT_TRUE(g.CellRect(0, 1, &head));
        std::unique_ptr<QMenu> menu(view.BuildContextMenu(head.center()));
        ASSERT_EQ(view.ContextColumn(), 1);
        const int id = FieldCommand(*menu, c.field);
        ASSERT_NE(id, 0);
        // The field column is inserted at the context column, so it lands at 1.
        const int col = view.InsertFieldColumn(id);
        ASSERT_EQ(col, 1);
        const CGridColumn* rec = g.GetColumnRecord(col);
        EXPECT_EQ(g.GetItemText(0, col), c.field);
        EXPECT_EQ(rec->m_expression, c.expression);
        EXPECT_EQ(rec->m_kind, c.columnKind);
        // The never-flash flag must be set on every cell of the column, heading included, and only
        // for the hot list's own Symbol column.
        for (int r = 0; r < g.GetRowCount(); ++r)
            EXPECT_EQ((g.GetCell(r, col)->m_exStates & kExNeverFlash) != 0, c.neverFlashes) << "row " << r;
        // Only Net and Net% get colour rules of their own rather than the default ones.
        ASSERT_EQ(rec->m_colorRules != nullptr && !rec->m_colorRules->m_useDefault, c.coloured);
        if (c.coloured) {
            const CColorRuleSet& rules = *rec->m_colorRules;
            // 0 and -0.01 match rules with different text colours, so the colour changes between
            // them.
            EXPECT_EQ(rules.FirstMatch(0.0)->m_textColor, 0x00FF00u);
            EXPECT_EQ(rules.FirstMatch(-0.01)->m_textColor, 0x0000FFu);
        }
        // Inserting a column marks the sheet modified.
        EXPECT_TRUE(doc.IsModified());
    }
}

TEST_F(SheetDoc, HotListFieldColumnsSurviveWriteReadWrite)
{
    // Registers the hot-list provider so the "HotList: Basis" and "HotList: Index" fields are
    // offered. The guard unregisters it before the provider is freed.
    std::unique_ptr<CColumnProvider> provider(CreateHotListColumnProvider());
    ProviderArray().push_back(provider.get());
    RegisterProviderFields(provider.get());
    const auto unregister = qScopeGuard([&] { std::erase(ProviderArray(), provider.get()); });
    CSgDoc doc(SheetKind::HotList);
    ASSERT_TRUE(doc.OnNewDocument());
    CSgView view(&doc);
    view.resize(800, 300);
    CGridCtrl& g = *view.Grid();
    // Symbol from the Info menu, Basis and Index from the hot-list provider, then a Spread.
    for (const char* field : {"Symbol", "HotList: Basis", "HotList: Index"}) {
        QRect head;
        ASSERT_TRUE(g.CellRect(0, 1, &head));
        std::unique_ptr<QMenu> menu(view.BuildContextMenu(head.center()));
        const int id = FieldCommand(*menu, field);
        ASSERT_NE(id, 0) << field;
        ASSERT_EQ(view.InsertFieldColumn(id), 1) << field;
    }
    g.InsertFormulaColumn(-1, "Spread", "Ask - Bid");
    const std::vector<std::string> headings = Headings(g);
    // Provider fields are headed with their short titles, not their formula names.
    EXPECT_EQ(headings, (std::vector<std::string>{"Symbol", "Index", "Basis", "Symbol", "Basis", "Index", "Spread"}));
    const QByteArray text = Store(doc);
    CSgDoc back(SheetKind::HotList);
    Load(back, text);
    EXPECT_EQ(Headings(*back.MainGrid()), headings);
    // The hot list's own columns, those it starts with and those inserted, never flash; a
    // column of the user's own formula does, in the sheet and in its file read back.
    const auto neverFlashing = [](const CGridModel& grid) {
        std::vector<bool> out;
        for (int c = 0; c < grid.GetColumnCount(); ++c)
            out.push_back((grid.GetCell(grid.GetRowCount() - 1, c)->m_exStates & kExNeverFlash) != 0);
        return out;
    };
    // The three starting columns and the three inserted ones are flagged; the Spread formula
    // column is not.
    const std::vector<bool> hotListOwn{true, true, true, true, true, true, false};
    EXPECT_EQ(neverFlashing(g), hotListOwn);
    EXPECT_EQ(neverFlashing(*back.MainGrid()), hotListOwn);
    // The grid's block is the same (the placement lines belong to the window, which back has not).
    const auto grid = [](const QByteArray& t) { return t.mid(t.indexOf("[Grid]")).toStdString(); };
    EXPECT_EQ(grid(Store(back)), grid(text));
}

TEST(SheetFieldMenus, ReducedFeedShowsTwelveBidAskFields)
{
    // Two feed kinds. One shows 20 bid/ask fields and the three other named submenus; the other
    // shows 12 bid/ask fields and none of the three.
    const struct {
        int feedKind;
        int bidAsk;
        bool guide;
    } cases[] = {{1, 20, true}, {64, 12, false}};
    for (const auto& c : cases) {
        QMenu menu;
        // BuildFieldMenu numbers its items from here and leaves next one past the last id it gave.
        int next = kFirstFieldCommand;
        BuildFieldMenu(&menu, next, c.feedKind, true);
        QStringList names;
        int bidAsk = -1;
        // Only top-level items that carry submenus are looked at. Their titles are collected, and
        // the items of the Bid/Ask submenu are counted.
        for (QAction* a : menu.actions())
            if (QMenu* sub = a->menu()) {
                names << sub->title();
                if (sub->title() == "Bid/Ask")
                    bidAsk = int(sub->actions().size());
            }
        EXPECT_EQ(bidAsk, c.bidAsk);
        EXPECT_EQ(names.contains("Market Guide"), c.guide);
        EXPECT_EQ(names.contains("Trades"), c.guide);
        EXPECT_EQ(names.contains("Options"), c.guide);
        FieldLookup f;
        // The first id given is the Symbol field; next, one past the last id, finds no field.
        ASSERT_TRUE(LookupFieldCommand(kFirstFieldCommand, f));
        EXPECT_EQ(f.title, "Symbol");
        EXPECT_FALSE(LookupFieldCommand(next, f));
    }
}

TEST_F(SheetDoc, TypedSymbolsAndTotalRows)
{
    CSgDoc doc;
    CSgView view(&doc);
    CGridCtrl& g = *view.Grid();
    // The symbol column of a new quote sheet is column 0.
    const int sym = g.FindSymbolColumn();
    ASSERT_EQ(sym, 0);
    // Typing into the symbol column names the row.
    g.ApplyEditedText(1, sym, "msft");
    EXPECT_FALSE(g.GetRowSymbol(1).empty());

    const int pos = g.InsertFormulaColumn(-1, "Ret", "posReturn");
    const int last = g.InsertFormulaColumn(-1, "Last", "Last");
    g.InsertRow("IBM");
    // Adds a grand-total row at the end, labelled "Total".
    const int total = g.InsertRow("Total", -1, false, kRowGrandTotal);
    double value = -1;
    bool percent = false;
    // The return column can be totalled: it is a percentage, and with no positions it totals 0.
    ASSERT_TRUE(ComputeColumnTotal(g, total, pos, &value, &percent));
    EXPECT_TRUE(percent);
    EXPECT_EQ(value, 0.0);
    // The Last column has no total, and a symbol row cannot hold one.
    EXPECT_FALSE(ComputeColumnTotal(g, total, last, &value, &percent));
    EXPECT_FALSE(ComputeColumnTotal(g, 1, pos, &value, &percent));
}

// --- through the templates, as the File menu and the workspace open sheets ---------------------

TEST_F(SheetDoc, QuoteSheetFromTheTemplateSavesAndReopens)
{
    QMdiArea area;
    CDocManager manager(&area);
    InstallSheetDocuments();
    auto* sheet = qobject_cast<CSgDoc*>(manager.Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
    ASSERT_NE(sheet, nullptr);
    // The view is the widget of the sheet's first frame.
    auto* view = qobject_cast<CSgView*>(sheet->Frames().value(0)->widget());
    ASSERT_NE(view, nullptr);
    CGridCtrl& g = *view->Grid();
    EXPECT_EQ(sheet->GetTitle(), "Quote Sheet1");

    // Typing a symbol into the empty last row, then a field column.
    const int sym = g.FindSymbolColumn();
    // Editing starts with the first character typed and ends with the whole text, as typing does.
    ASSERT_TRUE(g.EditCell(1, sym, QChar('I')));
    g.EndEditCell(1, sym, "IBM");
    EXPECT_EQ(Symbols(g), std::vector<std::string>{"IBM"});
    // The next symbol goes into the empty row the first one left below it.
    ASSERT_EQ(g.GetRowCount(), 3);
    ASSERT_TRUE(g.EditCell(2, sym, QChar('M')));
    g.EndEditCell(2, sym, "MSFT");
    EXPECT_EQ(Symbols(g), (std::vector<std::string>{"IBM", "MSFT"}));
    EXPECT_EQ(g.GetRowCount(), 4);
    QRect head;
    // The heading cell of column 2, where the field menu is opened.
    ASSERT_TRUE(g.CellRect(0, 2, &head));
    std::unique_ptr<QMenu> menu(view->BuildContextMenu(head.center()));
    ASSERT_GE(view->InsertFieldColumn(FieldCommand(*menu, "Volume")), 0);

    // A ReadWrite buffer, so it can be written, rewound and then read as the workspace file.
    QBuffer workspace;
    workspace.open(QIODevice::ReadWrite);
    sheet->Serialize(workspace, true);
    workspace.seek(0);
    // While this is set, the template reads the sheet from the buffer instead of opening the path
    // "xx". It is cleared right after, so later opens read real files.
    SetWorkspaceOpenFile(&workspace);
    auto* back = qobject_cast<CSgDoc*>(manager.Template(DocKind::QuoteSheet)->OpenDocumentFile("xx"));
    SetWorkspaceOpenFile(nullptr);
    ASSERT_NE(back, nullptr);
    // The read title is kept even though a sheet with the same title is already open.
    EXPECT_EQ(back->GetTitle(), "Quote Sheet1");
    // A sheet that was just read has no unsaved changes.
    EXPECT_FALSE(back->IsModified());
    EXPECT_EQ(Headings(*back->MainGrid()), Headings(g));
    EXPECT_EQ(Symbols(*back->MainGrid()), (std::vector<std::string>{"IBM", "MSFT"}));
    // The reopened grid has a parent widget, so the sheet was shown in a window.
    EXPECT_EQ(back->MainGrid()->parentWidget() != nullptr, true);
}

// A .sym list's headings, imported through the sheet's command, stay headings through every way
// the sheet is written and read again: Save Workspace and its open, auto-save and the open of what
// it wrote, a workspace opened over other windows, a style load (which keeps the rows) and the
// whole-sheet import (which takes the file's). A linked window hears of no heading, the feed is
// asked for none, and the sheet walks and copies as it did before it was written.
TEST_F(SheetDoc, ImportedHeadingsStayHeadingsThroughEverySaveAndOpen)
{
    // The preferences are copied whole and put back by the guard. Both confirmations are off, so
    // closing windows and workspaces asks nothing.
    const CAppPreferences savedPreferences = g_AppPreferences;
    g_AppPreferences.ConfirmWorkspaceClosing = 0;
    g_AppPreferences.ConfirmWindowClosing = 0;
    QMdiArea area;
    area.resize(900, 600);
    area.show();
    CDocManager manager(&area);
    InstallSheetDocuments();
    // A linked window on the hub records what the sheet tells it; told joins those messages and
    // clears them.
    InstalledHub links;
    LinkedWindowDoc linked;
    links.hub.AddDocument(&linked);
    const auto told = [&] {
        std::string out;
        for (const std::string& s : linked.heard)
            out += (out.empty() ? "" : " ") + s;
        linked.heard.clear();
        return out;
    };
    QTemporaryDir dir;
    const QString list = dir.filePath("list.sym");
    // In the list, lines starting with '=' become symbol rows and the others heading rows, as the
    // expected kinds below show.
    ASSERT_TRUE(tq::test::writeFileBytes(list, "Tech stocks\n=IBM\n=MSFT\nBanks\n=JPM\n"));
    const QString workspace = dir.filePath("w.wkf");
    const QString style = dir.filePath("s.QS");
    // Every file dialog the sheet opens answers with the list's path.
    GetSheetIoHooks().chooseFile = [&](QWidget*, const SheetFileRequest&) { return list; };
    SetImportReplaces(false);
    // Undoes every hook, window, workspace path and preference in one place, however the test
    // ends.
    const auto restore = qScopeGuard([&] {
        GetSheetIoHooks() = {};
        CloseAllWindows();
        SetCurrentWorkspacePath(QString());
        links.hub.RemoveDocument(&linked);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_AppPreferences = savedPreferences;
    });
    const auto newSheet = [&] {
        return qobject_cast<CSgDoc*>(manager.Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
    };
    // The template's first open document: the sheet each workspace path reads back.
    const auto lastSheet = [&] {
        return qobject_cast<CSgDoc*>(manager.Template(DocKind::QuoteSheet)->Documents().value(0));
    };
    // A new sheet with the list imported, as the user does it: Import > VEderoz SYM file.
    const auto importList = [&] {
        CSgDoc* sheet = newSheet();
        auto* view = qobject_cast<CSgView*>(sheet->Frames().value(0)->widget());
        EXPECT_TRUE(view && view->OnCmdMsg(32995, nullptr));
        return sheet;
    };
    // The expected row kinds: a heading, its two symbols, another heading, its symbol, and a last
    // heading-kind entry with no text.
    const std::vector<std::string> kinds{"H:Tech stocks", "S:IBM", "S:MSFT", "H:Banks", "S:JPM", "H:"};
    std::vector<std::string> walk;
    {
        CSgDoc* sheet = importList();
        ASSERT_EQ(RowKinds(*sheet->MainGrid()), kinds);
        walk = WalkTheSheet(*sheet, told);
        // Heading rows get "Return on" with no symbol. Space, cycling and copying pass over the
        // headings and touch symbol rows only.
        ASSERT_EQ(walk, (std::vector<std::string>{
                            "Return on Tech stocks: ", "Return on IBM: IBM", "Return on MSFT: MSFT",
                            "Return on Banks: ", "Return on JPM: JPM", "Return on : ", "Space: IBM",
                            "Space: MSFT", "Space: JPM", "cycle: IBM", "cycle: MSFT", "cycle: JPM",
                            "copied: IBM\nMSFT\nJPM"}));
        // Closed so that every path starts with no window open.
        CloseAllWindows();
    }
    const struct {
        const char* name;
        std::function<CSgDoc*()> writeAndRead;
    } paths[] = {
        {"Save Workspace, then its open",
         [&] {
             importList();
             EXPECT_TRUE(SaveWorkspaceTo(workspace));
             // Opened as from the recent list, from the file just saved.
             EXPECT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, workspace));
             return lastSheet();
         }},
        {"auto-save, then the open of what it wrote",
         [&] {
             // Auto-save writes to the current workspace path, so the path is set first and
             // cleared again before the open.
             SetCurrentWorkspacePath(workspace);
             importList();
             EXPECT_TRUE(AutoSaveWorkspace());
             CloseAllWindows();
             SetCurrentWorkspacePath(QString());
             EXPECT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, workspace));
             return lastSheet();
         }},
        {"a workspace opened over another sheet",
         [&] {
             importList();
             EXPECT_TRUE(SaveWorkspaceTo(workspace));
             CloseAllWindows();
             // A sheet with other symbols is open when the workspace opens. Afterwards, only the
             // workspace's quote sheet remains.
             newSheet()->AppendSymbols({"KO", "PEP"}, true);
             EXPECT_TRUE(OpenWorkspaceAnswered(workspace, false));
             EXPECT_EQ(manager.Template(DocKind::QuoteSheet)->Documents().size(), 1);
             return lastSheet();
         }},
        {"a style load, which keeps the rows",
         [&] {
             CSgDoc* sheet = importList();
             EXPECT_TRUE(sheet->SaveStyle(style));
             EXPECT_TRUE(sheet->LoadSheetStyle(style));
             return sheet;
         }},
        {"the whole-sheet import, which takes the file's rows",
         [&] {
             // The style file holds the whole sheet, rows included, and the whole-sheet import
             // takes all of it into a new sheet.
             EXPECT_TRUE(importList()->SaveStyle(style));
             CloseAllWindows();
             CSgDoc* sheet = newSheet();
             EXPECT_TRUE(sheet->LoadWholeSheet(style));
             return sheet;
         }},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.name);
        // Removes any workspace left by an earlier path, so each path reads only what it wrote.
        QFile::remove(workspace);
        // Cleared so the check below sees only quotes requested during this path.
        fake.md.quoteTokens.clear();
        CSgDoc* sheet = p.writeAndRead();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(RowKinds(*sheet->MainGrid()), kinds);
        // No quote may be requested under a heading's text.
        for (const TFormulaToken* t : fake.md.quoteTokens)
            EXPECT_TRUE(fake.md.KeyOf(*t) != "Tech stocks" && fake.md.KeyOf(*t) != "Banks") << fake.md.KeyOf(*t);
        // The walk, and what the linked window hears, are the same as before any write.
        EXPECT_EQ(WalkTheSheet(*sheet, told), walk);
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A sheet's column widths and row heights are a fixed point of the workspace: stored, opened and
// stored again they are the same over three runs, for the quote sheet, the hot list and the
// scanner, with the window normal or maximised at the save, for a column the user dragged wider
// and the columns left at their first width (the option sheet's grids: option_sheet_test.cpp).
TEST_F(SheetDoc, ColumnWidthsAndRowHeightsReadBackTheSameOverThreeRuns)
{
    const CAppPreferences savedPreferences = g_AppPreferences;
    g_AppPreferences.ConfirmWorkspaceClosing = 0;
    g_AppPreferences.ConfirmWindowClosing = 0;
    QMdiArea area;
    area.resize(900, 600);
    area.show();
    CDocManager manager(&area);
    InstallSheetDocuments();
    QTemporaryDir dir;
    const QString workspace = dir.filePath("w.wkf");
    // Answers the hot list's requests for lists, as the feed source of every hot list this test
    // opens.
    tq::test::FedListFeed lists;   // the server a hot list asks for its lists
    CHotListDoc::SetFeedSource([&] { return &lists; });
    const auto restore = qScopeGuard([&] {
        CHotListDoc::SetFeedSource({});
        CloseAllWindows();
        SetCurrentWorkspacePath(QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_AppPreferences = savedPreferences;
    });
    // A hot list's rows are the server's answer, asked again at the open: it stores no rows and
    // so no row heights.
    const struct {
        DocKind kind;
        bool storesRows;
    } kinds[] = {{DocKind::QuoteSheet, true}, {DocKind::HotList, false}, {DocKind::Scanner, true}};
    // Each sheet kind is saved once with its window normal and once maximised.
    for (const auto [kind, storesRows] : kinds)
        for (bool maximised : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(kind) << (maximised ? " maximised" : " normal"));
            // A new hot list or scanner asks its criteria first: one list chosen, a formula kept.
            GetCriteriaDialogServices().hotListNames = [] { return QStringList{"Gainers"}; };
            if (kind == DocKind::Scanner)
                PendingScanner().formula = "Last > 0";
            // The hot list's criteria dialog is answered by selecting the first item of each
            // non-empty list and accepting.
            if (kind == DocKind::HotList)
                AnswerNextDialog([](QDialog* d) {
                for (auto* list : d->findChildren<QListWidget*>())
                    if (list->count() > 0)
                        list->item(0)->setSelected(true);
                d->accept();
            });
            auto* sheet = qobject_cast<CSgDoc*>(manager.Template(kind)->OpenDocumentFile(QString()));
            // Cleared right after the open, so each iteration sets it afresh.
            GetCriteriaDialogServices() = {};
            ASSERT_NE(sheet, nullptr);
            if (storesRows)
                sheet->AppendSymbols({"IBM", "MSFT", "KO"}, true);
            CGridCtrl& g = *sheet->MainGrid();
            // The first data column is the one dragged wider; the added column keeps its first
            // width.
            const int resized = g.FirstDataColumn();
            // One column more, at the width the sheet gives a new column.
            auto* view = qobject_cast<CSgView*>(sheet->Frames().value(0)->widget());
            ASSERT_NE(view, nullptr);
            ASSERT_GE(view->AddFormulaColumn("Change", "Net"), 0);
            // Lets the view lay out the new column before any width is read.
            QApplication::processEvents();
            const int before = g.GetColumnWidth(resized);
            // Drags the edge 37 pixels; the width must grow by exactly that much.
            DragColumnEdge(g, resized, 37);
            ASSERT_EQ(g.GetColumnWidth(resized), before + 37);
            if (storesRows) {
                // The row above the empty last row is made 9 pixels taller than row 1. In a quote
                // sheet with a heading, three symbols and an empty row, that is row 3 of 5.
                ASSERT_TRUE(g.SetRowHeight(g.GetRowCount() - 2, g.GetRowHeight(1) + 9));
            }
            if (maximised)
                sheet->Frames().value(0)->showMaximized();
            QApplication::processEvents();
            ASSERT_EQ(sheet->Frames().value(0)->isMaximized(), maximised);
            // The helper does the stores, opens and comparisons of the three runs.
            CycleSheetSizesThroughWorkspace(manager, kind, workspace);
            // Closes the reopened windows and runs deferred deletions, so the next iteration
            // starts with none open.
            CloseAllWindows();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
}

TEST_F(SheetDoc, FileNewAlertSheetOpensAnAlertSheet)
{
    // A feed that offers quotes, which File > New asks of a sheet.
    class QuoteFeed final : public CBaseDataFeed {
    public:
        // Answers 1 for one parameter id and 0 for every other.
        DWORD GetParam(int id) override { return id == 20006 ? 1 : 0; }
        const char* GetServerName() override { return "test"; }
    } feed;
    // The global feed pointer is swapped for this feed, and the guard restores it even on an early
    // return.
    CDataFeed* const saved = g_pDataFeed;
    g_pDataFeed = &feed;
    const auto restore = qScopeGuard([saved] { g_pDataFeed = saved; });
    QMdiArea area;
    CDocManager manager(&area);
    InstallSheetDocuments();
    CAppCommands commands;
    ASSERT_TRUE(CAppCommands::HandlesCommand(CAppCommands::ID_NEW_ALERTSHEET));
    ASSERT_TRUE(commands.OnCommand(CAppCommands::ID_NEW_ALERTSHEET));
    std::vector<CSgDoc*> sheets;
    // Alert sheets are kept by the quote sheet template, so that template's documents are
    // searched.
    for (CBaseDoc* doc : manager.Template(DocKind::QuoteSheet)->Documents())
        if (auto* sheet = qobject_cast<CSgDoc*>(doc))
            sheets.push_back(sheet);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_TRUE(sheets[0]->IsAlertSheet());
    EXPECT_EQ(sheets[0]->GetTitle(), "Alert Sheet1");
    // The next File > New > Quote Sheet is a quote sheet again.
    ASSERT_TRUE(commands.OnCommand(CAppCommands::ID_NEW_QUOTESHEET));
    // Counts the quote sheets that are not alert sheets. Exactly one means the alert choice did
    // not carry over to the next new sheet.
    int quote = 0;
    for (CBaseDoc* doc : manager.Template(DocKind::QuoteSheet)->Documents())
        if (auto* sheet = qobject_cast<CSgDoc*>(doc); sheet && !sheet->IsAlertSheet())
            ++quote;
    EXPECT_EQ(quote, 1);
}

TEST_F(SheetDoc, AlertLinkRowsFollowTheirLinks)
{
    CSgDoc doc;
    CGridCtrl& g = *doc.MainGrid();
    doc.AppendSymbols({"IBM"}, false);
    // A and B are added shown and C is added with true, which leaves it unshown. The three fixed
    // rows are the heading and two link rows.
    g.AddAlertLink("A", "", false);
    g.AddAlertLink("B", "", false);
    g.AddAlertLink("C", "", true);
    ASSERT_EQ(g.GetFixedRowCount(), 3);
    // The names of the shown links in order; visible numbers count from 1 until none is found.
    auto shown = [&] {
        std::string names;
        for (int n = 1; g.GetVisibleAlertLink(n); ++n)
            names += g.GetVisibleAlertLink(n)->m_name;
        return names;
    };
    // Hiding shown link 1, A, leaves B and one link row.
    HideAlertLink(g, 1);
    EXPECT_EQ(shown(), "B");
    EXPECT_EQ(g.GetFixedRowCount(), 2);
    // Showing all brings back C as well: three link rows plus the heading.
    ShowAllAlertLinks(g);
    EXPECT_EQ(shown(), "ABC");
    EXPECT_EQ(g.GetFixedRowCount(), 4);
    // Shown link 2 is B, so A and C remain.
    DeleteAlertLink(g, 2);
    EXPECT_EQ(shown(), "AC");
    HideAllAlertLinks(g);
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(g.GetFixedRowCount(), 1);
    // The symbol rows were never touched.
    EXPECT_EQ(Symbols(g), std::vector<std::string>{"IBM"});
    // Hidden links are still kept: A and C remain stored after all of them were hidden.
    EXPECT_EQ(g.m_alertLinks.size(), 2u);
}

TEST_F(SheetDoc, HideAndUnhideTheSelection)
{
    const struct {
        SheetKind kind;
        int hide, unhide;
        bool rows;
        bool allowed;
    } cases[] = {
        {SheetKind::Quote, CSgView::ID_HIDE_COLUMNS, CSgView::ID_UNHIDE_COLUMNS, false, true},
        {SheetKind::Quote, CSgView::ID_HIDE_ROWS, CSgView::ID_UNHIDE_ROWS, true, true},
        {SheetKind::HotList, CSgView::ID_HIDE_ROWS, CSgView::ID_UNHIDE_ROWS, true, false},
    };
    // Inserts two data rows and selects rows and columns 1 to 2. The hide command must zero the
    // selected sizes only where hiding is allowed, and unhide must bring them back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hide);
        CSgDoc doc(c.kind);
        CSgView view(&doc);
        CGridCtrl& g = *view.Grid();
        g.InsertRow("IBM", 1);
        g.InsertRow("MSFT", 2);
        g.SelectRange({1, 1, 2, 2});
        // Row heights in the row cases, column widths in the column cases.
        auto size = [&](int i) { return c.rows ? g.GetRowHeight(i) : g.GetColumnWidth(i); };
        const int before = size(2);
        ASSERT_GT(before, 0);
        const int firstBefore = size(1);
        CCmdUI ui(c.hide);
        view.OnCmdMsg(c.hide, &ui);
        // A hot list does not allow hiding rows, so the command is disabled and running it leaves
        // the sizes as they were.
        EXPECT_EQ(ui.IsEnabled(), c.allowed);
        view.OnCmdMsg(c.hide, nullptr);
        EXPECT_EQ(size(1) == 0 && size(2) == 0, c.allowed);
        EXPECT_GT(size(3), 0);   // outside the selection
        view.OnCmdMsg(c.unhide, nullptr);
        EXPECT_GT(size(1), 0);
        EXPECT_GT(size(2), 0);
        // A row comes back as high as its text, the height it was made with.
        if (c.rows) {
            EXPECT_EQ(size(1), firstBefore);
            EXPECT_EQ(size(2), before);
        }
    }
}

// A new row is as high as its text in the grid font, whichever way it arrives: the Insert Row
// command, a paste, a drop of symbols, a list the sheet receives, or the sheet file's reader.
// Rows used to take the default row height, which adds two cell margins to the text.
TEST_F(SheetDoc, ANewRowIsAsHighAsItsTextWhicheverWayItArrives)
{
    using Insert = std::function<int(CSgDoc&, CSgView&, CGridCtrl&)>;
    const auto symbolRow = [](CGridCtrl& g) { return g.FindRowBySymbol("IBM"); };
    const struct {
        const char* path;
        Insert insert;   // answers the new row
    } paths[] = {
        {"Insert Row",
         [](CSgDoc&, CSgView& view, CGridCtrl& g) {
             // Focus on row 1, so Insert Row adds its row there; the new row holds the focus
             // afterwards.
             g.MoveFocusTo(1, g.FirstDataColumn());
             view.OnCmdMsg(CSgView::ID_INSERT_ROW, nullptr);
             return g.GetFocusCell().row;
         }},
        {"Paste",
         [&](CSgDoc&, CSgView& view, CGridCtrl& g) {
             // The clipboard holds one symbol, which is pasted at row 1.
             QApplication::clipboard()->setText("IBM");
             g.MoveFocusTo(1, g.FirstDataColumn());
             view.OnCmdMsg(CSgView::ID_EDIT_PASTE, nullptr);
             return symbolRow(g);
         }},
        {"Drop",
         [&](CSgDoc&, CSgView&, CGridCtrl& g) {
             QRect body;
             // -1 fails the check below when the cell has no rectangle.
             if (!g.CellRect(1, g.FirstDataColumn(), &body))
                 return -1;
             QMimeData text;
             text.setText("IBM");
             // Dropped as text at the centre of the body cell.
             g.DropData(&text, body.center(), false);
             return symbolRow(g);
         }},
        {"List received",
         [&](CSgDoc& doc, CSgView&, CGridCtrl& g) {
             // The first symbol takes the empty row the sheet keeps for typing; the next one a
             // new row.
             doc.AppendSymbols({"MSFT", "IBM"}, false);
             return symbolRow(g);
         }},
        {"Sheet file without heights",
         [&](CSgDoc&, CSgView&, CGridCtrl& g) {
             // The row is written with its height, then the height listing is emptied, so the
             // reader must size the row itself.
             g.InsertRow("IBM", 1);
             QBuffer out;
             out.open(QIODevice::WriteOnly);
             SaveGridDefinition(g, out, 0);
             QByteArray text = out.data();
             // 12 is the length of "[RowHeight]\n", so the removal keeps both tags and empties
             // what lies between them.
             const int from = text.indexOf("[RowHeight]\n") + 12;
             text.remove(from, text.indexOf("[/RowHeight]") - from);
             QBuffer in(&text);
             in.open(QIODevice::ReadOnly);
             ReadGridDefinition(g, in, false, true);
             return symbolRow(g);
         }},
    };
    // The default font with a larger height, set on the grid in the second pass.
    LogFont bigger;
    GetDefaultLogFont(bigger);
    bigger.lfHeight = -31;   // a font the user chose in the sheet's preferences
    for (const bool ownFont : {false, true})
        for (const auto& p : paths) {
            SCOPED_TRACE(testing::Message() << p.path << (ownFont ? ", a bigger font" : ", the sheet's font"));
            CSgDoc doc;
            CSgView view(&doc);
            view.resize(600, 400);
            CGridCtrl& g = *view.Grid();
            if (ownFont)
                g.SetGridFont(bigger);
            const int r = p.insert(doc, view, g);
            ASSERT_GE(r, g.GetFixedRowCount());
            // The expected height comes from the grid's own font, so each pass is checked against
            // the text height of its font.
            EXPECT_EQ(g.GetRowHeight(r), QFontMetrics(FontFromLogFont(g.m_settings.font)).height());
        }
}

TEST_F(SheetDoc, WorkspacePlacementReachesTheFrameOpenedAfterTheRead)
{
    QMdiArea area;
    area.resize(1000, 800);
    CDocManager manager(&area);
    InstallSheetDocuments();
    // The GridRect line gives the frame's placement, yet the frame opens only after the read.
    const QByteArray text = "[QuoteSheet]\nGridRect=40,30,240,430\nTitle=Placed\n[/QuoteSheet]\n";
    QBuffer workspace;
    workspace.setData(text);
    workspace.open(QIODevice::ReadOnly);
    // The sheet is read from the buffer rather than from the path.
    SetWorkspaceOpenFile(&workspace);
    CBaseDoc* doc = manager.Template(DocKind::QuoteSheet)->OpenDocumentFile("xx");
    SetWorkspaceOpenFile(nullptr);
    ASSERT_NE(doc, nullptr);
    // Lets the frame take its placement.
    QApplication::processEvents();
    // The four GridRect numbers reach WinRect with the first two swapped and the last two swapped:
    // 40,30,240,430 becomes 30,40,430,240.
    EXPECT_EQ(doc->Frames().value(0)->geometry(), (WinRect{30, 40, 430, 240}.toQRect()));
}

TEST_F(SheetDoc, ALargeSheetShowsItsLoadingAndStopsAtCancel)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.QS");
    {
        CSgDoc doc(SheetKind::Quote);
        ASSERT_TRUE(doc.OnNewDocument());
        std::vector<std::string> symbols;
        // 200 symbol rows, so the load pumps its progress many times.
        for (int i = 0; i < 200; ++i)
            symbols.push_back("S" + std::to_string(i));
        doc.AppendSymbols(symbols, false);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        doc.Serialize(file, true);
    }
    InstallGridLoadProgress();
    WorkspaceHooks& hooks = GetWorkspaceHooks();
    // The hooks are global; this copy restores them right after the open.
    const WorkspaceHooks saved = hooks;
    QStringList shown;
    int pumps = 0, ended = 0;
    hooks.loadingBegin = [&](const QString& title) { shown << "begin " + title; };
    hooks.loadingItem = [&](const QString& text) { shown << text; };
    QStringList details;
    hooks.loadingDetail = [&](const QString& text) { details << text; };
    hooks.loadingEnd = [&] { ++ended; };
    // Cancel answers true from the 61st pump on, so the read stops partway through the rows.
    hooks.loadingPumpAndCancelled = [&] { return ++pumps > 60; };   // Cancel pressed mid-way
    CSgDoc doc(SheetKind::Quote);
    doc.OnOpenDocument(path);
    hooks = saved;
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown[0], "begin " + path);
    EXPECT_TRUE(shown.contains("Loading Quote Sheet"));
    EXPECT_EQ(ended, 1);
    const size_t rows = Symbols(*doc.MainGrid()).size();
    EXPECT_GT(rows, 0u);
    // Fewer than 200 rows means nothing was read after the Cancel.
    EXPECT_LT(rows, 200u);   // nothing after the Cancel
    // Each symbol is shown as its row is added, and none after the Cancel.
    ASSERT_EQ(size_t(details.size()), rows);
    EXPECT_EQ(details.first(), "S0");
    EXPECT_EQ(details.last(), QString::fromStdString(Symbols(*doc.MainGrid()).back()));
    // The window keeps the rows read so far, and it runs as any other: its cells follow the market.
    EXPECT_TRUE(doc.MainGrid()->RefreshTimerRunning());
}

// Every kind of window whose section holds grids (each sheet kind the workspace reads, the alert
// sheet made by the quote sheet's maker among them), however its read ends (to the end, cancelled
// in the loading window, or cut short in a grid's rows): each grid it read runs again, refresh and
// auto-sort at the file's rate, in both forms of the grid text.
TEST_F(SheetDoc, EveryGridOfAReadRunsAgainHoweverTheReadEnds)
{
    QMdiArea area;
    CDocManager manager(&area);
    InstallSheetDocuments();
    InstallGridLoadProgress();
    WorkspaceHooks& hooks = GetWorkspaceHooks();
    const WorkspaceHooks saved = hooks;
    // Restores the hooks and the open file, clears the alert hand-over and closes every document,
    // whichever case fails.
    const auto restore = qScopeGuard([&] {
        hooks = saved;
        SetWorkspaceOpenFile(nullptr);
        GetNewDocumentHandOver().alertSheet = false;
        for (CBaseDoc* doc : manager.AllDocuments())
            doc->OnCloseDocument();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    QByteArray keyed;
    {
        // A grid with a symbol column, a Last column, two rows and an auto-sort rate of 1500,
        // written in the keyed form by SaveGridDefinition.
        CGridModel g(1, 0, 1, 0);
        g.GetCell(0, g.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
        g.InsertFormulaColumn(-1, "Last", "Last", 1, 1, 2);
        g.InsertRow("IBM");
        g.InsertRow("MSFT");
        g.m_settings.autoSortRate = 1500;
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        SaveGridDefinition(g, b, 0);
        keyed = b.data();
    }
    // The positional form, written by hand: a version line, 21 numbered C lines, fixed keys, two
    // symbols and AutoSortRate=1500, as in the keyed form.
    std::string positional = "GridVersion=1.02\n";
    for (int i = 0; i < 21; ++i)
        positional += "C" + std::to_string(i) + "=0\n";
    positional += "T=\nF=\nW1=\nW2=\nN1=No\nN2=No\nGridFont=-12,400,0,0,0,0,Arial\nRowAltRate=0\nGridLines=1\n"
                  "SortOnClick=Yes\nShowUpdates=Yes\nSortState=0\nSortColumn=-1\nRows=3\nFixedRows=1\nCols=1\n"
                  "FixedCols=0\nCurCell=1,0\nAutoSortRate=1500\nAutoSort=No\n"
                  "Column=0\n[User]\nColumnTitle=Symbol\nExStates=2\nColAlign=Left\n"
                  "[NoCustomAlerts]\nA=0\nB=0\nC=0\nD=0\nT=\nF=\nTW=\nFW=\nN=No\nN=No\n"
                  "NumAlertLinks=0\n[Symbols]\nIBM\nMSFT\n[/Symbols]\n[CustomCells]\n[/CustomCells]\n"
                  "[RowHeight]\n[/RowHeight]\nColWidths=80\n";
    const struct {
        const char* form;
        QByteArray grid;
    } forms[] = {{"keyed", keyed}, {"positional", QByteArray::fromStdString(positional)}};
    // How the read ends: at the end of the file, cancelled at the first pump, or with the file
    // ending inside the first grid's rows.
    const struct {
        const char* end;
        bool cancel;
        bool cut;
    } ends[] = {{"read to the end", false, false}, {"cancelled", true, false}, {"cut short", false, true}};
    int kinds = 0;
    // Only templates whose section holds [Grid] blocks are tested. The quote sheet template runs
    // twice, once as itself and once as an alert sheet.
    for (const auto& t : manager.Templates()) {
        if (!t || !IsOwnBlockOfKind(t->Kind(), "[Grid]", std::string()))
            continue;
        for (const bool alertSheet : {false, true}) {
            if (alertSheet && t->Kind() != DocKind::QuoteSheet)
                continue;
            ++kinds;
            for (const auto& form : forms)
                for (const auto& end : ends) {
                    SCOPED_TRACE(testing::Message() << t->Info().sectionName << (alertSheet ? " (alert sheet) " : " ")
                                                    << form.form << ", " << end.end);
                    // A section of this kind with a title and two grid blocks, GridId 0 and 1, or
                    // with only the first grid's text cut short.
                    QByteArray section = QByteArray("[") + t->Info().sectionName + "]\nFileVersion=1.01\n"
                                       "Title=Read\n[Grid]\nGridId=0\n";
                    // Cut short: the file ends in the first grid's rows.
                    const QByteArray firstRow = "[Symbols]\nIBM\n";
                    // Keeps the grid text up to and including the first symbol line, so the file
                    // ends inside the first grid's rows.
                    if (end.cut)
                        section += form.grid.left(form.grid.indexOf(firstRow) + firstRow.size());
                    else
                        section += form.grid + "[Grid]\nGridId=1\n" + form.grid + "[/" + t->Info().sectionName + "]\n";
                    QBuffer workspace;
                    workspace.setData(section);
                    workspace.open(QIODevice::ReadOnly);
                    if (end.cancel)
                        hooks.loadingPumpAndCancelled = [] { return true; };   // Cancel pressed at once
                    // Set only for this open, so the quote sheet template makes an alert sheet;
                    // cleared right after.
                    GetNewDocumentHandOver().alertSheet = alertSheet;
                    SetWorkspaceOpenFile(&workspace);
                    CBaseDoc* doc = t->OpenDocumentFile("xx");
                    SetWorkspaceOpenFile(nullptr);
                    GetNewDocumentHandOver().alertSheet = false;
                    hooks.loadingPumpAndCancelled = nullptr;
                    auto* sheet = qobject_cast<CSgDoc*>(doc);
                    ASSERT_NE(sheet, nullptr);
                    EXPECT_EQ(sheet->IsAlertSheet(), alertSheet);
                    ASSERT_FALSE(sheet->Grids().isEmpty());
                    // Every grid the sheet has must be running its refresh timer after the read.
                    for (int i = 0; i < sheet->Grids().size(); ++i) {
                        const QPointer<CGridCtrl>& grid = sheet->Grids()[i];
                        ASSERT_TRUE(grid);
                        EXPECT_TRUE(grid->RefreshTimerRunning()) << i;
                        // A cut read never reaches the second grid, so in that case only the first
                        // grid's auto-sort rate is checked.
                        if (i == 0 || !end.cut) {
                            EXPECT_EQ(grid->AutoSortInterval(), 1500) << i;
                        }
                    }
                    doc->OnCloseDocument();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                }
        }
    }
    // Counts each template once, plus the quote sheet template a second time as an alert sheet.
    EXPECT_EQ(kinds, 5);   // quote, alert, option, hot list, scanner
}

TEST_F(SheetDoc, HeadingCommandsTickWhatTheSheetShows)
{
    CSgDoc doc(SheetKind::Quote);
    ASSERT_TRUE(doc.OnNewDocument());
    doc.AppendSymbols({"IBM", "MSFT"}, false);
    CSgView view(&doc);
    CGridCtrl& g = *view.Grid();
    // Answers whether a command is ticked, asked through a CCmdUI.
    const auto ticked = [&](int id) {
        CCmdUI ui(id);
        view.OnCmdMsg(id, &ui);
        return ui.IsChecked();
    };
    EXPECT_FALSE(ticked(CSgView::ID_COLUMN_HEADERS));
    EXPECT_FALSE(ticked(CSgView::ID_ROW_NUMBERS));
    // Without a CCmdUI, the command toggles what the sheet shows.
    view.OnCmdMsg(CSgView::ID_COLUMN_HEADERS, nullptr);
    EXPECT_TRUE(ticked(CSgView::ID_COLUMN_HEADERS));
    // The lettered row is the last fixed row, just above the first symbol row.
    const int letters = g.GetFixedRowCount() - 1;
    EXPECT_EQ(g.GetFixedCellLook(letters, 0).text, "A");   // the lettered row shows
    EXPECT_EQ(g.GetCellLook(letters + 1, 0).text, "IBM");   // over the symbols, which stay
    view.OnCmdMsg(CSgView::ID_ROW_NUMBERS, nullptr);
    EXPECT_TRUE(ticked(CSgView::ID_ROW_NUMBERS));
    // With row numbers on, the first column holds the numbers, so the letters start one column
    // further on.
    EXPECT_EQ(g.GetFixedCellLook(letters + 1, 0).text, "1");
    EXPECT_EQ(g.GetFixedCellLook(letters, 1).text, "A");
    EXPECT_EQ(Symbols(g), (std::vector<std::string>{"IBM", "MSFT"}));
}

TEST_F(SheetDoc, ColumnAndLinkCommandsOfTheSheetMenus)
{
    CSgDoc doc(SheetKind::Quote);
    ASSERT_TRUE(doc.OnNewDocument());
    doc.AppendSymbols({"IBM"}, false);
    CSgView view(&doc);
    view.resize(800, 300);
    CGridCtrl& g = *view.Grid();
    const auto state = [&](int id) {
        CCmdUI ui(id);
        view.OnCmdMsg(id, &ui);
        return std::pair{ui.IsEnabled(), ui.IsChecked()};
    };
    // Delete Column takes every selected column (Ask and Bid), never the symbol column.
    const int ask = g.FindColumnByHeading("Ask"), bid = g.FindColumnByHeading("Bid");
    // Row 1 is selected across columns 0 to Bid, symbol column included.
    g.SelectRange({1, 0, 1, bid});
    view.SetContextCell(0, ask);
    // The deletion asks for confirmation, and the recorder answers Yes.
    boxes.defaultAnswer = QMessageBox::Yes;   // "Are you sure you want to delete a column?"
    view.OnCmdMsg(CSgView::ID_DELETE_COLUMN, nullptr);
    EXPECT_EQ(Headings(g), (std::vector<std::string>{"Symbol", "Last", "Net", "NetPct"}));

    // Column flags toggle with their ticks; Anchor freezes the context column.
    const int net = g.FindColumnByHeading("Net");
    // Each command is first enabled and unticked for Net, then ticked after it runs.
    for (const int id : {int(CSgView::ID_AUTO_RESET_ALERTS), int(CSgView::ID_OVERRIDE_ALERT_FORMATTING),
                         int(CSgView::ID_ANCHOR)}) {
        SCOPED_TRACE(id);
        view.SetContextCell(0, net);
        EXPECT_EQ(state(id), std::pair(true, false));
        view.OnCmdMsg(id, nullptr);
        // Net is found again after each command, because Anchor can move it.
        const int now = g.FindColumnByHeading("Net");
        view.SetContextCell(0, now);
        EXPECT_EQ(state(id), std::pair(true, true));
        if (id == CSgView::ID_ANCHOR) {
            // Anchor makes one fixed column.
            EXPECT_EQ(g.GetFixedColumnCount(), 1);
        }
    }
    // Column 0 now holds the anchored Net, with both flags set.
    EXPECT_EQ(g.GetColumnRecord(0)->m_autoReset, 1);
    EXPECT_EQ(g.GetColumnRecord(0)->m_overrideAlertFormatting, 1);

    // Alert links: Add... makes one with its row, Edit renames the link under the context row.
    EXPECT_FALSE(state(CSgView::ID_LINK_EDIT).first);
    // The link dialog is answered by setting its name field and accepting.
    AnswerNextDialog([](QDialog* d) {
        Ctl<QLineEdit>(d, 1049)->setText("Breakout");
        d->accept();
    });
    view.OnCmdMsg(CSgView::ID_LINK_ADD, nullptr);
    ASSERT_EQ(g.m_alertLinks.size(), 1u);
    EXPECT_EQ(g.GetFixedRowCount(), 2);
    // Row 1 is now the link's row, below the heading.
    view.SetContextCell(1, 2);
    EXPECT_TRUE(state(CSgView::ID_LINK_EDIT).first);
    AnswerNextDialog([](QDialog* d) {
        // Edit opens with the link's current name, which is checked before the link is renamed.
        EXPECT_EQ(Ctl<QLineEdit>(d, 1049)->text(), "Breakout");
        Ctl<QLineEdit>(d, 1049)->setText("Gap");
        d->accept();
    });
    view.OnCmdMsg(CSgView::ID_LINK_EDIT, nullptr);
    EXPECT_EQ(g.m_alertLinks[0]->m_name, "Gap");
    EXPECT_TRUE(doc.IsModified());
}

// A column's "Auto Reset" tick, given by the sheet menu or by the Alerts page of its properties,
// is still there when the workspace is saved and opened again, for every column kind whose
// alerts the tick re-arms: a formula column and a user column.
TEST_F(SheetDoc, AutoResetTickSurvivesSaveWorkspaceAndItsOpen)
{
    const CAppPreferences savedPreferences = g_AppPreferences;
    g_AppPreferences.ConfirmWorkspaceClosing = 0;
    g_AppPreferences.ConfirmWindowClosing = 0;
    QMdiArea area;
    area.resize(900, 600);
    area.show();
    CDocManager manager(&area);
    InstallSheetDocuments();
    // Installs the column property sheet that the Alerts page cases open.
    InstallSheetPrefsDialogs();   // the column's property sheet
    QTemporaryDir dir;
    const QString workspace = dir.filePath("w.wkf");
    const auto restore = qScopeGuard([&] {
        GetSheetDialogHooks().columnProperties = nullptr;
        CloseAllWindows();
        SetCurrentWorkspacePath(QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_AppPreferences = savedPreferences;
    });
    const struct {
        const char* name;
        const char* column;   // the heading of the column ticked
        bool userColumn;
        bool byPropertyPage;  // else by the sheet menu's "Auto Reset Alerts"
    } cases[] = {
        {"formula column, sheet menu", "Net", false, false},
        {"user column, sheet menu", "Note", true, false},
        {"user column, Alerts page", "Note", true, true},
        {"formula column, Alerts page", "Net", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* sheet = qobject_cast<CSgDoc*>(manager.Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
        ASSERT_NE(sheet, nullptr);
        sheet->AppendSymbols({"IBM"}, false);
        auto* view = qobject_cast<CSgView*>(sheet->Frames().value(0)->widget());
        ASSERT_NE(view, nullptr);
        CGridCtrl& g = *view->Grid();
        // The user column cases add a "Note" column first.
        if (c.userColumn)
            g.InsertUserColumn(-1, "Note");
        const int column = g.FindColumnByHeading(c.column);
        ASSERT_GE(column, 0);
        view->SetContextCell(0, column);
        if (c.byPropertyPage) {
            // The property sheet is answered by ticking its checkbox and accepting.
            AnswerNextDialog([](QDialog* d) {
                Ctl<QCheckBox>(d, 1474)->setChecked(true);
                d->accept();
            });
            view->OnCmdMsg(CSgView::ID_COLUMN_PROPERTIES, nullptr);
        } else {
            view->OnCmdMsg(CSgView::ID_AUTO_RESET_ALERTS, nullptr);
        }
        // The tick must be set before the save, whichever way it was given.
        ASSERT_EQ(g.GetColumnRecord(g.FindColumnByHeading(c.column))->m_autoReset, 1);
        ASSERT_TRUE(SaveWorkspaceTo(workspace));
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Reopened as from the recent list.
        ASSERT_TRUE(OpenWorkspaceFrom(WorkspaceEntry::RecentList, workspace));
        auto* reopened = qobject_cast<CSgDoc*>(manager.Template(DocKind::QuoteSheet)->Documents().value(0));
        ASSERT_NE(reopened, nullptr);
        auto* reopenedView = qobject_cast<CSgView*>(reopened->Frames().value(0)->widget());
        ASSERT_NE(reopenedView, nullptr);
        const int again = reopenedView->Grid()->FindColumnByHeading(c.column);
        ASSERT_GE(again, 0);
        reopenedView->SetContextCell(0, again);
        CCmdUI ui(CSgView::ID_AUTO_RESET_ALERTS);
        // The tick is read back as the menu shows it, on the reopened column.
        reopenedView->OnCmdMsg(CSgView::ID_AUTO_RESET_ALERTS, &ui);
        EXPECT_TRUE(ui.IsChecked());
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Removed so the next case writes a fresh workspace.
        QFile::remove(workspace);
    }
}

// A sheet read from its file with a data-service column asks the service for the column's series
// of every row and shows the values, with no symbol typed again.
TEST_F(SheetDoc, AReadSheetShowsItsDataServiceColumns)
{
    dstest::Sim sim;
    // The simulated service process must start; its output is printed when it does not.
    ASSERT_TRUE(sim.ok()) << sim.output().constData();
    CRankDataService service([](const std::string&, const std::string&) { return std::string(); });
    dstest::UseSim(service, sim);
    SetFormulaMarketData(&TheFormulaMarketData());
    CreateProgramDataServiceCells(service, &service);
    // Undoes the service, its cells and the market data in one place. Locals are destroyed in
    // reverse order, so the cache lock taken below is released before this runs.
    const auto cleanUp = qScopeGuard([&] {
        service.Stop();
        FreeProgramDataServiceCells();
        SetFormulaMarketData(nullptr);
    });
    // The service must start before the sheet is made.
    ASSERT_EQ(service.Start(), 1);

    CSgDoc doc(SheetKind::Quote);
    ASSERT_TRUE(doc.OnNewDocument());
    CGridModel& g = *doc.MainGrid();
    g.InsertFormulaColumn(-1, "TechRank", "t7vIssuesTechRank");
    for (const char* symbol : {"IBM", "MSFT"})
        g.InsertRow(symbol, g.GetRowCount() - 1);
    const QByteArray text = Store(doc);
    // The stored text must name the data-service formula.
    ASSERT_TRUE(text.contains("t7vIssuesTechRank"));

    CSgDoc back(SheetKind::Quote);
    Load(back, text);
    const CGridModel& b = *back.MainGrid();
    const int column = b.FindColumnByHeading("TechRank");
    ASSERT_GE(column, 0);
    std::vector<int> rows;
    for (const char* symbol : {"IBM", "MSFT"})
        rows.push_back(b.FindRowBySymbol(symbol));
    // Both symbols were read back as rows.
    ASSERT_EQ(std::count(rows.begin(), rows.end(), -1), 0);
    // Processes pending requests on each poll, then answers whether every row's cell shows text.
    const auto shown = [&] {
        TheDataSetManager().ProcessPendingRequests();
        return std::all_of(rows.begin(), rows.end(),
                           [&](int r) { return !b.GetCellLook(r, column).text.empty(); });
    };
    EXPECT_TRUE(tq::test::waitFor(shown)) << b.GetCellLook(rows[0], column).text;
    // The cache lock is held while the entries are looked up.
    std::lock_guard lock(service.Cache().Lock());
    // The service's cache must hold a series entry for each symbol under the column's formula
    // name.
    for (const char* symbol : {"IBM", "MSFT"})
        EXPECT_NE(service.Cache().FindSeriesCacheEntry(nullptr, symbol, "t7vIssuesTechRank", false), nullptr) << symbol;
}
