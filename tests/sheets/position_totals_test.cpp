// Total rows and position cells of a real quote sheet: the sheet opened as the program opens it,
// the Position columns chosen from its heading menu and computed by the real Position provider,
// the total rows inserted by the sheet's own command, and the sheet file written and read back.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <memory>

#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/shell_hooks.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"
#include "marketdata/column_provider.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/formula_market_data.h"
#include "sheets/column_providers.h"
#include "sheets/position_dlg.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "sheets/field_catalogue.h"
#include "sheets/grid/grid_definition.h"
#include "sheets/sheets_install.h"
#include "text_reader.h"

namespace {

void Flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A position valued at its exit price, so that its figures do not wait for the market.
struct Held {
    int shares = 0;
    double basis = 0.0;
    double exit = 0.0;
    double stop = 0.0;
    int isLong = 1;
};

// A quote sheet from the File menu's template, with the Position provider installed as the
// program installs it at start-up.
class PositionTotals : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSgDoc::ResetTitleCounters();
        area.resize(1000, 600);
        area.show();
        InstallSheetDocuments();
        SetFormulaMarketData(&TheFormulaMarketData());
        provider.reset(CreatePositionColumnProvider());
        ProviderArray().push_back(provider.get());
        RegisterProviderFields(provider.get());
        doc = qobject_cast<CSgDoc*>(manager.Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
        ASSERT_NE(doc, nullptr);
        view = qobject_cast<CSgView*>(doc->Frames().value(0)->widget());
        ASSERT_NE(view, nullptr);
        Flush();
    }
    void TearDown() override
    {
        for (CBaseDoc* d : GetDocManager()->AllDocuments())
            d->OnCloseDocument();
        Flush();
        std::erase(ProviderArray(), provider.get());
        provider.reset();
        SetFormulaMarketData(nullptr);
    }
    CGridCtrl& G() { return *view->Grid(); }

    // Columns chosen from the heading menu, as the user adds them; each goes in before the
    // column whose heading was clicked, so the columns are found afterwards by their headings.
    bool AddColumns(std::initializer_list<const char*> titles)
    {
        for (const char* title : titles) {
            QRect head;
            if (!G().CellRect(0, 1, &head))
                return false;
            std::unique_ptr<QMenu> menu(view->BuildContextMenu(head.center()));
            int id = 0;
            for (QAction* a : menu->findChildren<QAction*>())
                if (a->text() == title && a->data().isValid())
                    id = a->data().toInt();
            if (id == 0 || view->InsertFieldColumn(id) < 0)
                return false;
        }
        return true;
    }
    // A symbol row above the sheet's empty last row; a heading row when heading is set.
    int Row(const std::string& text, bool heading = false)
    {
        return G().InsertRow(text, G().GetRowCount() - 1, !heading);
    }
    // Writes a position as the Positions window's Apply does.
    void Hold(int r, const Held& h)
    {
        TheDataSetManager().ProcessPendingRequests();   // the row's cells attach
        CGridRow& row = *G().GetRowRecord(r);
        row.m_shares = h.shares;
        row.m_basis = h.basis;
        row.m_exitPrice = h.exit;
        row.m_stop = h.stop;
        row.m_long = h.isLong;
        view->UpdatePositionRow(row);
    }
    // The sheet's Insert Sub-Total / Insert Grand Total Row command on the row r.
    int Total(int r, int command)
    {
        G().MoveFocusTo(r, G().FirstDataColumn());
        view->OnCmdMsg(command, nullptr);
        return r;
    }
    std::string Shown(int r, int c) { return G().GetCellLook(r, c).text; }
    // What the cell shows, drawn by the grid's painting as a repaint of the window draws it.
    QString Read(int r, int c)
    {
        TextReader reader(G().viewport()->size());
        QRect cell;
        if (!G().CellRect(r, c, &cell))
            return QStringLiteral("<no cell>");
        {
            QPainter p(&reader);
            G().DrawGrid(p, QRect(QPoint(0, 0), G().viewport()->size()));
        }
        return reader.Read(cell);
    }
    // The sheet written as a workspace writes it and read back as a new window, its rows' cells
    // attached; null when it could not be read.
    CSgDoc* Reopened()
    {
        QBuffer workspace;
        workspace.open(QIODevice::ReadWrite);
        doc->Serialize(workspace, true);
        workspace.seek(0);
        SetWorkspaceOpenFile(&workspace);
        auto* back = qobject_cast<CSgDoc*>(manager.Template(DocKind::QuoteSheet)->OpenDocumentFile("xx"));
        SetWorkspaceOpenFile(nullptr);
        TheDataSetManager().ProcessPendingRequests();
        return back;
    }

    QMdiArea area;
    CDocManager manager{&area};
    std::unique_ptr<CColumnProvider> provider;
    CSgDoc* doc = nullptr;
    CSgView* view = nullptr;
    MessageBoxRecorder boxes;
};

// P/L 100 at a return of 1 %, and P/L 50 at a return of 6 %.
constexpr Held kHundredAtOne{100, 100.0, 101.0};
constexpr Held kFiftyAtSix{1, 2500.0 / 3.0, 2500.0 / 3.0 + 50.0};

} // namespace

TEST_F(PositionTotals, GrandTotalSumsProfitAndAveragesReturnOverTheSymbolRows)
{
    ASSERT_TRUE(AddColumns({"Position: P/L", "Position: Return", "Position: # Shares"}));
    const int pl = G().FindColumnByHeading("P/L");
    const int ret = G().FindColumnByHeading("Return");
    const int shares = G().FindColumnByHeading("# Shares");
    const int a = Row("MSFT");
    Row("Tech stocks", true);   // a heading is no symbol: it is not counted
    const int b = Row("KO");
    Hold(a, kHundredAtOne);
    Hold(b, kFiftyAtSix);
    EXPECT_EQ(Shown(a, pl), "100.00");
    EXPECT_EQ(Shown(b, ret), "6.00%");
    const int total = Total(G().GetRowCount() - 1, CSgView::ID_INSERT_GRAND_TOTAL);
    EXPECT_EQ(Shown(total, pl), "150.00");
    EXPECT_EQ(Shown(total, ret), "3.50%");
    EXPECT_EQ(Shown(total, shares), "") << "a count of shares is no figure to add";
}

TEST_F(PositionTotals, ReturnAndRiskPercentAreAveragedOverTheCountedRows)
{
    ASSERT_TRUE(AddColumns({"Position: Return", "Position: Risk (%)"}));
    const int ret = G().FindColumnByHeading("Return");
    const int risk = G().FindColumnByHeading("Risk (%)");
    const int none = Total(G().GetRowCount() - 1, CSgView::ID_INSERT_GRAND_TOTAL);
    EXPECT_EQ(Shown(none, ret), "0.00%") << "no symbol rows above it";
    EXPECT_EQ(Shown(none, risk), "0.00%");
    G().DeleteRow(none);
    // Returns of 1, 2 and 6 %, and the stops that put 1, 2 and 6 % at risk.
    int r = 0;
    for (int k : {1, 2, 6})
        Hold(r = Row("R" + std::to_string(k)), {100, 100.0, 100.0 + k, 0.0, 1});
    for (int k : {1, 2, 6}) {
        CGridRow& row = *G().GetRowRecord(G().FindRowBySymbol("R" + std::to_string(k)));
        row.m_stop = row.m_exitPrice * (1.0 - k / 100.0);
        view->UpdatePositionRow(row);
    }
    EXPECT_EQ(Shown(r, ret), "6.00%");
    EXPECT_EQ(Shown(r, risk), "6.00%");
    const int total = Total(G().GetRowCount() - 1, CSgView::ID_INSERT_GRAND_TOTAL);
    EXPECT_EQ(Shown(total, ret), "3.00%");
    EXPECT_EQ(Shown(total, risk), "3.00%");
}

TEST_F(PositionTotals, SubTotalsAddOnlyTheRowsBetweenAndTheGrandTotalSkipsThem)
{
    ASSERT_TRUE(AddColumns({"Position: P/L"}));
    const int pl = G().FindColumnByHeading("P/L");
    Hold(Row("MSFT"), kHundredAtOne);
    const int first = Total(G().GetRowCount() - 1, CSgView::ID_INSERT_SUBTOTAL);
    Hold(Row("KO"), kFiftyAtSix);
    Hold(Row("IBM"), {7, 11.0, 10.0, 0.0, 0});   // short: 7 gained as the price fell by 1
    const int second = Total(G().GetRowCount() - 1, CSgView::ID_INSERT_SUBTOTAL);
    const int grand = Total(G().GetRowCount() - 1, CSgView::ID_INSERT_GRAND_TOTAL);
    EXPECT_EQ(Shown(first, pl), "100.00");
    EXPECT_EQ(Shown(second, pl), "57.00");
    EXPECT_EQ(Shown(grand, pl), "157.00");
}

// A total changes when a row above it changes, by itself (the price of an open position moves):
// the sheet's pass draws it again and highlights it as it does a changed cell.
TEST_F(PositionTotals, ATotalThatChangesIsHighlightedByTheSheetsPass)
{
    ASSERT_TRUE(AddColumns({"Position: P/L"}));
    const int pl = G().FindColumnByHeading("P/L");
    const int a = Row("MSFT");
    Hold(a, kHundredAtOne);
    const int total = Total(G().GetRowCount() - 1, CSgView::ID_INSERT_GRAND_TOTAL);
    const GridRange all{1, 0, G().GetRowCount() - 1, G().GetColumnCount() - 1};
    std::int64_t now = 1000;
    G().RefreshPass(now, all);
    G().RefreshPass(now += 100000, all);   // the first highlight is over
    ASSERT_NE(G().GetCellLook(total, pl).bg, G().m_settings.changeBG);
    CGridRow& row = *G().GetRowRecord(a);
    row.m_exitPrice = 102.0;
    NotifyRowSubscriptions(row);   // the row's cells hear of it, as of a new price
    G().RefreshPass(now += 10, all);
    EXPECT_EQ(Shown(total, pl), "200.00");
    EXPECT_EQ(G().GetCellLook(total, pl).bg, G().m_settings.changeBG);
}

// Every figure of a row without a position is an empty cell, whatever the rows above showed,
// also once the sheet is written and opened again; its basis and targets still show.
TEST_F(PositionTotals, RowsWithoutAPositionShowEmptyFiguresAlsoAfterReopening)
{
    ASSERT_TRUE(AddColumns({"Position: P/L", "Position: P/L Today", "Position: Value", "Position: Cost",
                            "Position: Return", "Position: Risk ($)", "Position: Risk (Pts)",
                            "Position: Risk (%)", "Position: Basis"}));
    const char* const figures[] = {"P/L", "P/L Today", "Value", "Cost", "Return", "Risk ($)", "Risk (Pts)",
                                   "Risk (%)"};
    const int held = Row("MSFT");
    const int none = Row("KO");
    const int noShares = Row("IBM");
    Hold(held, {100, 30.0, 31.44, 29.0});
    Hold(noShares, {0, 30.0, 31.44, 29.0});
    const auto check = [&](const CGridModel& g, const char* when) {
        EXPECT_EQ(g.GetCellLook(held, g.FindColumnByHeading("P/L")).text, "144.00") << when;
        for (const char* title : figures) {
            const int c = g.FindColumnByHeading(title);
            ASSERT_GE(c, 0) << title;
            EXPECT_FALSE(g.GetCellLook(held, c).text.empty()) << title << " " << when;
            EXPECT_EQ(g.GetCellLook(none, c).text, "") << title << " " << when;
            EXPECT_EQ(g.GetCellLook(noShares, c).text, "") << title << " " << when;
        }
        EXPECT_EQ(g.GetCellLook(noShares, g.FindColumnByHeading("Basis")).text, "30.00") << when;
    };
    check(G(), "before saving");

    CSgDoc* back = Reopened();
    ASSERT_NE(back, nullptr);
    check(*back->MainGrid(), "after reopening");
}

// A number format the user chose for a figure column (Decimal with 2 places from the heading's
// Format submenu; Percent as a sheet file may give it) writes the figures a row has and invents
// none: rows without a position, and rows of 0 shares, stay empty; a row that gives up its
// position empties too. Return and Risk (%) keep their "%" in any format, as their totals do.
TEST_F(PositionTotals, AChosenFormatLeavesRowsWithoutAPositionEmptyAndKeepsThePercentSign)
{
    ASSERT_TRUE(AddColumns({"Position: P/L", "Position: Return", "Position: Risk (%)", "Position: Value"}));
    const int pl = G().FindColumnByHeading("P/L");
    const int ret = G().FindColumnByHeading("Return");
    const int risk = G().FindColumnByHeading("Risk (%)");
    const int value = G().FindColumnByHeading("Value");
    // Decimal, 2 places, from the heading's menu, as the user picks it.
    QRect head;
    ASSERT_TRUE(G().CellRect(0, pl, &head));
    std::unique_ptr<QMenu>(view->BuildContextMenu(head.center()));
    ASSERT_TRUE(view->OnCmdMsg(CSgView::ID_DECIMALS_0 + 2, nullptr));
    ASSERT_EQ(G().GetColumnRecord(pl)->m_numberFormat, 1);
    G().GetColumnRecord(ret)->m_numberFormat = 8;   // Percent
    G().GetColumnRecord(risk)->m_numberFormat = 1, G().GetColumnRecord(risk)->m_decimals = 1;
    G().GetColumnRecord(value)->m_numberFormat = 6;   // eighths

    const int held = Row("MSFT");
    const int none = Row("KO");
    const int noShares = Row("IBM");
    const int givenUp = Row("T");
    Hold(held, {100, 30.0, 31.44, 29.0});
    Hold(noShares, {0, 30.0, 31.44, 29.0});
    Hold(givenUp, kHundredAtOne);
    ASSERT_EQ(G().GetCellLook(givenUp, pl).text, "100.00");
    Hold(givenUp, {0, 100.0, 101.0});
    const int total = Total(G().GetRowCount() - 1, CSgView::ID_INSERT_GRAND_TOTAL);

    const auto check = [&](const CGridModel& g, const char* when) {
        const auto shown = [&](int r, int c) { return g.GetCellLook(r, c).text; };
        EXPECT_EQ(shown(held, pl), "144.00") << when;
        EXPECT_EQ(shown(held, ret), "4.80%") << when;
        EXPECT_EQ(shown(held, risk), "7.8%") << when;
        EXPECT_EQ(shown(held, value), "3144") << when;
        for (int c : {pl, ret, risk, value})
            for (int r : {none, noShares, givenUp})
                EXPECT_EQ(shown(r, c), "") << "row " << r << " column " << c << " " << when;
        // Totals as before: the sum of P/L, the average return over the four symbol rows.
        EXPECT_EQ(shown(total, pl), "144.00") << when;
        EXPECT_EQ(shown(total, ret), "1.20%") << when;
    };
    check(G(), "before saving");

    CSgDoc* back = Reopened();
    ASSERT_NE(back, nullptr);
    check(*back->MainGrid(), "after reopening");
}

// A figure in a cell narrower than itself shows whole, or visibly cut at its end; never split over
// lines, so that a hidden line takes its sign or fraction and the rest reads as another number.
// MSFT short 200 from 32, out at 31.6025: worth -6,320.50, a return of 1.2421875 %; IBM long 50
// from 140, out at 145.12: worth 7,256.00.
TEST_F(PositionTotals, ANarrowCellShowsItsFigureWholeOrVisiblyCutInEveryFormat)
{
    ASSERT_TRUE(AddColumns({"Position: Value", "Position: Return"}));
    const int value = G().FindColumnByHeading("Value");
    const int ret = G().FindColumnByHeading("Return");
    const int msft = Row("MSFT");
    const int ibm = Row("IBM");
    Hold(msft, {200, 32.0, 31.6025, 0.0, 0});
    Hold(ibm, {50, 140.0, 145.12});
    constexpr int kPercent = 0;   // no menu item: as a sheet file gives it
    const struct {
        const char* what;
        int column, row, format;
        const char* whole;
    } cases[] = {
        {"negative value, 2 decimals", value, msft, CSgView::ID_DECIMALS_0 + 2, "-6,320.50"},
        {"negative value, 4 decimals", value, msft, CSgView::ID_DECIMALS_4, "-6,320.5000"},
        {"negative value, 1/256", value, msft, CSgView::ID_FRACTION_256, "-6320 1/2"},
        {"negative value, percent", value, msft, kPercent, "-6320.50"},
        {"wide value, 4 decimals", value, ibm, CSgView::ID_DECIMALS_4, "7,256.0000"},
        {"return, 2 decimals", ret, msft, CSgView::ID_DECIMALS_0 + 2, "1.24%"},
        {"return, 4 decimals", ret, msft, CSgView::ID_DECIMALS_4, "1.2422%"},
        {"return, 1/256", ret, msft, CSgView::ID_FRACTION_256, "1 31/128%"},
    };
    const QFontMetrics fm(FontFromLogFont(G().m_settings.font));
    const int margin = fm.horizontalAdvance(QLatin1Char(' '));
    const int markWidth = fm.horizontalAdvance(QChar(u'\u2026'));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.format == kPercent) {
            G().GetColumnRecord(k.column)->m_numberFormat = 8;
        } else {
            QRect head;
            ASSERT_TRUE(G().CellRect(0, k.column, &head));
            std::unique_ptr<QMenu>(view->BuildContextMenu(head.center()));
            ASSERT_TRUE(view->OnCmdMsg(k.format, nullptr));
        }
        ASSERT_EQ(Shown(k.row, k.column), k.whole);
        const int textWidth = fm.horizontalAdvance(QString::fromLatin1(k.whole));
        // Room to spare: the figure reads whole, as it did before.
        G().SetColumnWidth(k.column, textWidth + 2 * margin + 12);
        EXPECT_EQ(Read(k.row, k.column), QString::fromLatin1(k.whole));
        // The user narrows the column, down to a cell that holds the cut mark alone: the width
        // stays the user's and the figure is cut visibly.
        for (int width : {textWidth * 3 / 4, textWidth / 2, std::max(markWidth, textWidth / 4)}) {
            G().SetColumnWidth(k.column, width + 2 * margin);
            const QString read = Read(k.row, k.column);
            EXPECT_TRUE(ReadsWholeOrVisiblyCut(read, QString::fromLatin1(k.whole)))
                << "width " << width << " reads \"" << read.toStdString() << "\"";
            EXPECT_EQ(G().GetColumnWidth(k.column), width + 2 * margin);
        }
    }
}

// A text cell keeps breaking between its words: a heading row's text too long for its cell shows
// its first words whole on the cell's one line.
TEST_F(PositionTotals, ATextCellStillBreaksBetweenItsWords)
{
    const int r = Row("Tech stocks of the year", true);
    const int c = G().FirstDataColumn();
    const QFontMetrics fm(FontFromLogFont(G().m_settings.font));
    G().SetColumnWidth(c, fm.horizontalAdvance(QStringLiteral("Tech stocks of")) + 2 * fm.horizontalAdvance(QLatin1Char(' ')) - 2);
    EXPECT_EQ(Read(r, c), QStringLiteral("Tech stocks"));
}

// A formula over a position figure has no value where the figure has none, alone or in any
// expression, and so does a cell reading such a cell: rows without a position, and a row that
// gave its position up, show empty formula cells as they show an empty P/L.
TEST_F(PositionTotals, FormulasOverAMissingFigureAreEmptyAsTheFigureIs)
{
    ASSERT_TRUE(AddColumns({"Position: P/L"}));
    const char* const formulas[] = {
        "posPL * 2", "-posPL", "posPL + 1", "posPL / 0", "posPL % 3", "posPL ^ 2", "posPL > 0",
        "posPL = 144", "posPL > 0 and 1", "1 or posPL", "posPL max 1", "1 min posPL", "(not posPL)",
        "posPL = 'a'", "ColNamed(\"P/L\") * 2",
    };
    std::vector<int> columns;
    for (const char* f : formulas)
        columns.push_back(view->AddFormulaColumn(f, f));
    const int held = Row("MSFT");
    const int none = Row("KO");
    const int givenUp = Row("T");
    Hold(held, {100, 30.0, 31.44, 29.0});
    Hold(givenUp, kHundredAtOne);
    ASSERT_EQ(Shown(givenUp, G().FindColumnByHeading("P/L")), "100.00");
    ASSERT_FALSE(Shown(givenUp, columns[0]).empty());
    Hold(givenUp, {0, 100.0, 101.0});
    TheDataSetManager().ProcessPendingRequests();
    for (size_t k = 0; k < columns.size(); ++k) {
        ASSERT_GE(columns[k], 0) << formulas[k];
        EXPECT_NE(Shown(held, columns[k]), "") << formulas[k] << " held";
        EXPECT_EQ(Shown(none, columns[k]), "") << formulas[k] << " without a position";
        EXPECT_EQ(Shown(givenUp, columns[k]), "") << formulas[k] << " after giving it up";
    }
    EXPECT_EQ(Shown(held, columns[0]), "288.00");
}

// A price typed into a sheet cell equals the same decimal typed into a formula that reads the
// cell, and a target typed in the Targets window equals it typed into a formula too.
TEST_F(PositionTotals, TypedCellsAndTargetsEqualTheSameDecimalTypedInAFormula)
{
    const char* const prices[] = {"37.65", "38.35", "36.45", "1.08595", "0.1", "100.07", "-37.65",
                                  "1234567.891234"};
    const int typed = G().InsertUserColumn(-1, "Typed");
    ASSERT_GE(typed, 0);
    for (const char* price : prices) {
        SCOPED_TRACE(price);
        const std::string p = price;
        const int r = Row("MSFT");
        G().ApplyEditedText(r, typed, p);
        CGridRow& row = *G().GetRowRecord(r);
        row.m_buyOver = ParseEnteredPrice(QString::fromStdString(p));
        view->UpdatePositionRow(row);
        const int cell = view->AddFormulaColumn("cell " + p, "ColNamed(\"Typed\") = " + p);
        const int target = view->AddFormulaColumn("target " + p, "targBuyOver = " + p);
        TheDataSetManager().ProcessPendingRequests();
        EXPECT_EQ(Shown(r, cell), "True");
        EXPECT_EQ(Shown(r, target), "True");
    }
}

// A field chosen from the heading menu goes in under the wait cursor: the new column's cells ask
// for their data while it shows, and it is gone once the column is in. A command that names no
// field shows none and leaves none behind.
TEST_F(PositionTotals, AFieldColumnGoesInUnderTheWaitCursor)
{
    Row("MSFT");
    Row("KO");
    std::vector<int> shapes;
    TheDataSetManager().SetPendingWorkNotifier([&shapes] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        shapes.push_back(cursor ? int(cursor->shape()) : -1);
    });
    const auto unhook = qScopeGuard([] { TheDataSetManager().SetPendingWorkNotifier({}); });
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(AddColumns({"Position: P/L"}));
    ASSERT_FALSE(shapes.empty()) << "the new column's cells asked for nothing";
    for (int shape : shapes)
        EXPECT_EQ(shape, int(Qt::WaitCursor));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    const int columns = G().GetColumnCount();
    EXPECT_EQ(view->InsertFieldColumn(kLastFieldCommand), -1);   // no item holds this id now
    EXPECT_EQ(G().GetColumnCount(), columns);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A sheet read while its rows' cells attach (the data-set manager drains its queue whenever the
// reader pumps) shows each row's position as its record gives it, without a new price.
TEST_F(PositionTotals, CellsAttachedDuringTheReadShowTheRowsRecord)
{
    ASSERT_TRUE(AddColumns({"Position: P/L", "Position: # Shares"}));
    const int held = Row("MSFT");
    Hold(held, {100, 30.0, 31.44});
    ASSERT_EQ(Shown(held, G().FindColumnByHeading("P/L")), "144.00");
    SetGridLoadProgress(nullptr, [] { TheDataSetManager().ProcessPendingRequests(); });
    const auto unhook = qScopeGuard([] { SetGridLoadProgress(nullptr, nullptr); });
    CSgDoc* back = Reopened();
    ASSERT_NE(back, nullptr);
    const CGridModel& g = *back->MainGrid();
    const int row = g.FindRowBySymbol("MSFT");
    ASSERT_GE(row, 0);
    EXPECT_EQ(g.GetCellLook(row, g.FindColumnByHeading("# Shares")).text, "100");
    EXPECT_EQ(g.GetCellLook(row, g.FindColumnByHeading("P/L")).text, "144.00");
}
