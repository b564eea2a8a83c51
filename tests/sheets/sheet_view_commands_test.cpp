// Every command of the sheet view, greyed or not and ticked or not, in three sheets that set
// each rule a different way: a wrong id, a swapped rule or a lost command shows as a cell of
// the table below.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <string>

#include "formula_ui/easy_alert_list.h"
#include "formula_ui/formula_ui_install.h"
#include "framework/base_frame.h"
#include "framework/command_target.h"
#include "main_frame_test.h"
#include "sheets/field_catalogue.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "sheets/sheets_install.h"
#include "fake_market_data.h"
#include "test_support.h"

namespace {

struct CommandCase {
    int id;
    const char* name;
    // A quote sheet on its Ask column (two decimals, right, auto-reset alerts), on its Bid
    // column's alert-link row (fraction 32, centred, override formatting), and a hot list
    // with no context cell.
    const char* onAsk;
    const char* onBidLink;
    const char* hotList;
};

const CommandCase kCases[] = {
    {CSgView::ID_DECIMALS_0, "0 decimals", "E-", "E-", "G-"},
    {CSgView::ID_DECIMALS_0 + 1, "1 decimal", "E-", "E-", "G-"},
    {CSgView::ID_DECIMALS_0 + 2, "2 decimals", "E+", "E-", "G-"},
    {CSgView::ID_DECIMALS_0 + 3, "3 decimals", "E-", "E-", "G-"},
    {CSgView::ID_DECIMALS_4, "4 decimals", "E-", "E-", "G-"},
    {CSgView::ID_FRACTION_256, "256ths", "E-", "E-", "G-"},
    {CSgView::ID_FRACTION_256 + 1, "64ths", "E-", "E-", "G-"},
    {CSgView::ID_FRACTION_256 + 2, "32nds", "E-", "E+", "G-"},
    {CSgView::ID_FRACTION_256 + 3, "16ths", "E-", "E-", "G-"},
    {CSgView::ID_FRACTION_8, "8ths", "E-", "E-", "G-"},
    {CSgView::ID_FORMAT_DEFAULT, "Default format", "E-", "E-", "G-"},
    {CSgView::ID_ALIGN_LEFT, "Left", "E-", "E-", "G-"},
    {CSgView::ID_ALIGN_RIGHT, "Right", "E+", "E-", "G-"},
    {CSgView::ID_ALIGN_CENTER, "Center", "E-", "E+", "G-"},
    {CSgView::ID_AUTO_RESET_ALERTS, "Auto Reset Alerts", "E+", "E-", "G-"},
    {CSgView::ID_OVERRIDE_ALERT_FORMATTING, "Override Alert Formatting", "E-", "E+", "G-"},
    {CSgView::ID_DELETE_COLUMN, "Delete Column", "E", "E", "G"},
    {CSgView::ID_INSERT_EMPTY_COLUMN, "Insert Empty Column", "E", "E", "E"},
    {CSgView::ID_INSERT_FORMULA_COLUMN, "Insert Formula Column", "E", "E", "E"},
    {CSgView::ID_COLUMN_PROPERTIES, "Column Properties", "E", "E", "E"},
    {CSgView::ID_PROPERTIES, "Properties", "E", "E", "E"},
    {CSgView::ID_QS_PREFERENCES, "Quote Sheet Preferences", "E", "E", "E"},
    {CSgView::ID_HOTLIST_PREFERENCES, "Hot List Preferences", "G", "G", "E"},
    {CSgView::ID_SCANNER_PREFERENCES, "Scanner Preferences", "G", "G", "G"},
    {CSgView::ID_HORIZONTAL_GRID, "Horizontal Grid", "E+", "E+", "E+"},
    {CSgView::ID_VERTICAL_GRID, "Vertical Grid", "E-", "E-", "E+"},
    {CSgView::ID_AUTO_SORT, "Auto Sort", "E-", "E-", "E+"},
    {CSgView::ID_SORT_LOCK, "Sort Lock", "E-", "E-", "E-"},
    {CSgView::ID_LOCK_ROW_HEIGHT, "Lock Row Height", "E+", "E+", "E-"},
    {CSgView::ID_COLUMN_HEADERS, "Column Headers", "E+", "E+", "E-"},
    {CSgView::ID_ROW_NUMBERS, "Row Numbers", "E-", "E-", "E-"},
    {CSgView::ID_TITLE_BAR, "Title Bar", "E+", "E+", "E-"},
    {CSgView::ID_INSERT_ROW, "Insert Empty Row", "E", "E", "E"},
    {CSgView::ID_DELETE_ROW, "Delete Row", "E", "E", "G"},
    {CSgView::ID_CLEAR_ROW, "Clear Row", "E", "E", "G"},
    {CSgView::ID_DELETE_ALL_ROWS, "Delete All Rows", "E", "E", "G"},
    {CSgView::ID_INSERT_SUBTOTAL, "Insert SubTotal Row", "E", "E", "G"},
    {CSgView::ID_INSERT_GRAND_TOTAL, "Insert Grand Total Row", "E", "E", "G"},
    {CSgView::ID_HIDE_COLUMNS, "Hide Columns", "E", "E", "E"},
    {CSgView::ID_UNHIDE_COLUMNS, "Unhide Columns", "E", "E", "E"},
    {CSgView::ID_HIDE_ROWS, "Hide Rows", "E", "E", "G"},
    {CSgView::ID_UNHIDE_ROWS, "Unhide Rows", "E", "E", "G"},
    {CSgView::ID_RESET_ALERTS_ALL, "Reset All Alerts", "E", "E", "E"},
    {CSgView::ID_RESET_ALERT, "Reset Alert", "E", "E", "E"},
    {CSgView::ID_RESET_COLUMN_ALERTS, "Reset Column Alerts", "E", "E", "G"},
    {CSgView::ID_CUSTOM_ALERT, "Custom Alert", "E", "E", "G"},
    {CSgView::ID_ANCHOR, "Anchor", "E-", "E-", "G-"},
    {CSgView::ID_LINK_ADD, "Alert Link Add", "E", "E", "E"},
    {CSgView::ID_LINK_EDIT, "Alert Link Edit", "G", "E", "G"},
    {CSgView::ID_LINK_DELETE, "Alert Link Delete", "G", "E", "G"},
    {CSgView::ID_LINK_HIDE, "Alert Link Hide", "G", "E", "G"},
    {CSgView::ID_LINK_RESET, "Alert Link Reset", "G", "E", "G"},
    {CSgView::ID_LINK_HIDE_ALL, "Alert Links Hide All", "E", "E", "G"},
    {CSgView::ID_LINK_SHOW_ALL, "Alert Links Show All", "G", "G", "G"},
    {CSgView::ID_POSITIONS, "Positions", "E-", "E-", "G-"},
    {CSgView::ID_TARGETS, "Targets", "E", "E", "G"},
    {CSgView::ID_PRINT, "Print", "E", "E", "E"},
    {CSgView::ID_EDIT_COPY, "Copy", "E", "E", "G"},
    {CSgView::ID_EDIT_PASTE, "Paste", "E", "E", "G"},
    {CSgView::ID_COLOR_STUDY, "Color Study", "G", "G", "G"},
    {CSgView::ID_INSERT_HISTO_COLUMN, "Insert HistoColumn", "G", "G", "G"},
    {CSgView::ID_EASY_ALERTS, "Easy Alerts", "G", "G", "G"},
    {kFirstFieldCommand, "first field", "E", "E", "E"},
    {kLastFieldCommand, "last field", "E", "E", "E"},
};

class SheetViewCommands : public MainFrameTest {
protected:
    void BeforeFrame() override
    {
        InstallSheetDocuments();
        // The program's own dialogs stand in: the rules ask only whether one is installed.
        saved = GetSheetDialogHooks();
        GetSheetDialogHooks().quoteSheetPreferences = [](QWidget*, CSgDoc&, CGridCtrl&) { return false; };
        GetSheetDialogHooks().columnProperties = [](QWidget*, CSgDoc&, CGridCtrl&, int) { return false; };
    }
    void TearDown() override
    {
        MainFrameTest::TearDown();
        GetSheetDialogHooks() = saved;
    }
    SheetDialogHooks saved;
    tq::test::ScopedFakeMarketData fake;
};

} // namespace

TEST_F(SheetViewCommands, EveryCommandIsGreyedAndTickedByItsOwnRule)
{
    auto* doc = qobject_cast<CSgDoc*>(GetDocManager()->Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    auto* view = doc->Frames().value(0)->findChild<CSgView*>();
    ASSERT_NE(view, nullptr);
    CGridCtrl& g = *view->Grid();
    g.InsertRow("IBM", g.GetRowCount() - 1);
    g.InsertRow("MSFT", g.GetRowCount() - 1);
    g.SetShowRowHeader(true);    // the lettered row, "Column Headers"
    g.SetShowColHeader(false);   // no numbered column, "Row Numbers"
    g.AddAlertLink("Watch", std::string(), false);
    g.m_settings.gridLines = 1;
    g.m_settings.sortOnClick = 1;
    g.m_settings.allowRowResize = 0;   // locked, where a new sheet is not
    const int ask = g.FindColumnByHeading("Ask"), bid = g.FindColumnByHeading("Bid");
    ASSERT_TRUE(g.IsDataColumn(ask) && g.IsDataColumn(bid));
    CGridColumn& askColumn = *g.GetColumnRecord(ask);
    askColumn.m_numberFormat = 1, askColumn.m_decimals = 2, askColumn.m_align = 1, askColumn.m_autoReset = 1;
    CGridColumn& bidColumn = *g.GetColumnRecord(bid);
    bidColumn.m_numberFormat = 4, bidColumn.m_align = 2, bidColumn.m_overrideAlertFormatting = 1;
    const int ibm = g.FindRowBySymbol("IBM");
    g.MoveFocusTo(ibm, ask);
    QApplication::clipboard()->setText(QStringLiteral("XOM"));

    CSgDoc hotDoc(SheetKind::HotList);
    CSgView hotView(&hotDoc);
    hotDoc.SetTitleHidden(true);
    hotView.SetContextCell(-1, -1);

    for (const CommandCase& c : kCases) {
        view->SetContextCell(ibm, ask);
        EXPECT_EQ(CommandItemState(*view, c.id), c.onAsk) << c.name << " on Ask";
        view->SetContextCell(1, bid);   // the alert link's row
        EXPECT_EQ(CommandItemState(*view, c.id), c.onBidLink) << c.name << " on Bid, link row";
        EXPECT_EQ(CommandItemState(hotView, c.id), c.hotList) << c.name << " in a hot list";
    }
}

namespace {

// Easy Alerts from a quote sheet has no interval of its own to give: the formula takes daily bars.
TEST_F(SheetViewCommands, EasyAlertsFromASheetFillTheFormulaWithDailyBars)
{
    ASSERT_TRUE(tq::test::writeFileBytes(CEasyAlertList::DownloadedPath(),
                                         "[EasyAlerts]\n<FormulaDefinition>\nCategory=Price\nName=New High\n<FORMULA>\n"
                                         "High([Interval]) >= HH(20,-1,[Interval])\n</FORMULA>\n</FormulaDefinition>\n"
                                         "[/EasyAlerts]\n"));
    InstallFormulaDialogs();
    auto* doc = qobject_cast<CSgDoc*>(GetDocManager()->Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    auto* view = doc->Frames().value(0)->findChild<CSgView*>();
    ASSERT_NE(view, nullptr);
    QString shown, formula;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = dialog->findChild<QLineEdit*>(QStringLiteral("1052"))->text();
        auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("1213"));
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        formula = dialog->findChild<QPlainTextEdit*>(QStringLiteral("1539"))->toPlainText();
        dialog->reject();
    });
    EXPECT_TRUE(view->OnCmdMsg(CSgView::ID_EASY_ALERTS, nullptr));
    EXPECT_EQ(shown.toStdString(), "D");
    EXPECT_EQ(formula.toStdString(), "High(D) >= HH(20,-1,D)");
    QFile::remove(CEasyAlertList::DownloadedPath());
}

} // namespace
