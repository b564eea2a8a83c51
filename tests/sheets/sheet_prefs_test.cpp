#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <QStyleOptionViewItem>
#include <memory>

#include "util/color_button.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/recent_list.h"
#include "chart/chart_doc.h"
#include "chart/chart_tab_bar.h"
#include "chart/snapshot_prefs_dlg.h"
#include "chart/snapshot_widget.h"
#include "chart/snapshot_wnd.h"
#include "dialog_controls.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_prefs_dlg.h"
#include "sheets/column_property_sheet.h"
#include "sheets/grid/grid_model.h"
#include "util/profile_widgets.h"
#include "sim_grid_market.h"
#include "sim_market_options.h"

namespace {

// Picks a row of the colour list and chooses a colour for it with the "color" button.
void ChooseRowColour(QWidget& dlg, int row, std::uint32_t colour)
{
    auto* list = Control<QTreeWidget>(dlg, 1093);
    list->setCurrentItem(list->topLevelItem(row));
    Control<CColorButton>(dlg, 1109)->SetColor(colour);
    emit Control<CColorButton>(dlg, 1109)->colorChanged(colour);
}

std::uint32_t RowColour(QWidget& dlg, int row)
{
    return Control<QTreeWidget>(dlg, 1093)->topLevelItem(row)->data(0, Qt::UserRole).toUInt();
}

class QuoteSheetPrefsTest : public ::testing::Test {
protected:
    void TearDown() override { SetGridServices({}); }
    CSgDoc doc;
    CGridCtrl& grid = *doc.MainGrid();
};

} // namespace

TEST_F(QuoteSheetPrefsTest, TypedWaveGoesOnTopAndEveryFieldIsStored)
{
    CRecentList(QStringLiteral("WaveTrue"), 16).Add(QStringLiteral("/s/old.wav"));
    CQuoteSheetPrefsDlg dlg(nullptr, doc, grid);
    EXPECT_EQ(ChosenSoundPath(Control<QComboBox>(dlg, 1261)).toStdString(), grid.m_settings.defaultTrueAlertWave);
    EXPECT_EQ(Control<QLabel>(dlg, 1048)->text(), "Sample Text");
    EXPECT_EQ(Control<QTreeWidget>(dlg, 1093)->topLevelItemCount(), 17);
    Control<QComboBox>(dlg, 1261)->setEditText(QStringLiteral("/s/typed.wav"));
    Control<QLineEdit>(dlg, 1274)->setText(QStringLiteral("Movers"));
    Control<QLineEdit>(dlg, 1039)->setText(QStringLiteral("  Up  "));
    Control<QCheckBox>(dlg, 1264)->setChecked(true);
    Control<QLineEdit>(dlg, 1255)->setText(QStringLiteral("1500"));
    Control<QLineEdit>(dlg, 1131)->setText(QStringLiteral("2"));
    ChooseRowColour(dlg, 8, 0x123456);   // "Grid"
    dlg.accept();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    const QStringList waves = CRecentList(QStringLiteral("WaveTrue"), 16).Entries();
    ASSERT_GE(waves.size(), 2);
    EXPECT_EQ(waves[0], "/s/typed.wav");
    EXPECT_EQ(grid.m_settings.defaultTrueAlertWave, "/s/typed.wav");
    EXPECT_EQ(doc.GetTitle(), "Movers");
    EXPECT_EQ(grid.m_settings.alertTrueText, "Up");
    EXPECT_EQ(grid.m_settings.notifyFalse, 1);
    EXPECT_EQ(grid.m_settings.hiliteTime, 1500);
    EXPECT_EQ(grid.m_settings.rowAltRate, 2);
    EXPECT_EQ(grid.m_settings.gridColour, 0x123456u);
}

TEST_F(QuoteSheetPrefsTest, AutoSortRateIsSecondsAndZeroSwitchesItOff)
{
    const struct { const char* typed; int ms; } cases[] = {{"3", 3000}, {"0", 0}};
    for (const auto& c : cases) {
        CQuoteSheetPrefsDlg dlg(nullptr, doc, grid);
        Control<QLineEdit>(dlg, 1280)->setText(QString::fromLatin1(c.typed));
        dlg.accept();
        EXPECT_EQ(grid.m_settings.autoSortRate, c.ms) << c.typed;
    }
}

TEST_F(QuoteSheetPrefsTest, NegativeAlternateRowsKeepsTheDialogOpenAndStoresNothing)
{
    MessageBoxRecorder boxes;
    const GridSettings before = grid.m_settings;
    CQuoteSheetPrefsDlg dlg(nullptr, doc, grid);
    dlg.show();
    Control<QLineEdit>(dlg, 1131)->setText(QStringLiteral("-1"));
    Control<QLineEdit>(dlg, 1039)->setText(QStringLiteral("changed"));
    ChooseRowColour(dlg, 0, 0x010203);
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "The alternating row rate mus be 0 or greater.");
    EXPECT_EQ(grid.m_settings.rowAltRate, before.rowAltRate);
    EXPECT_EQ(grid.m_settings.alertTrueText, before.alertTrueText);
    EXPECT_EQ(grid.m_settings.altTextBkColour, before.altTextBkColour);
}

TEST_F(QuoteSheetPrefsTest, ReopeningShowsTheStoredColoursAndFont)
{
    {
        CQuoteSheetPrefsDlg dlg(nullptr, doc, grid);
        for (int row = 0; row < 17; ++row)
            ChooseRowColour(dlg, row, 0x100 + std::uint32_t(row));
        Control<CColorButton>(dlg, 1040)->SetColor(0xABCDEF);
        LogFont font = grid.m_settings.font;
        font.lfHeight = -19;
        font.setFaceName("DejaVu Sans");
        dlg.SetChosenFont(font);
        dlg.accept();
    }
    EXPECT_EQ(grid.m_settings.altTextBkColour, 0x100u);
    EXPECT_EQ(grid.m_settings.subTotalFG, 0x110u);
    EXPECT_EQ(grid.m_settings.font.lfHeight, -19);
    CQuoteSheetPrefsDlg again(nullptr, doc, grid);
    for (int row = 0; row < 17; ++row)
        EXPECT_EQ(RowColour(again, row), 0x100 + std::uint32_t(row)) << row;
    EXPECT_EQ(Control<CColorButton>(again, 1040)->Color(), 0xABCDEFu);
    EXPECT_EQ(again.ChosenFont().lfHeight, -19);
}

// A font chosen for the sheet fits every row to its text in that font, as a row made in it is:
// the heading row in the heavier heading weight.
TEST_F(QuoteSheetPrefsTest, ANewFontFitsEveryRowToItsText)
{
    grid.InsertRow("IBM");
    grid.InsertRow("MSFT");
    {
        CQuoteSheetPrefsDlg dlg(nullptr, doc, grid);
        LogFont font = grid.m_settings.font;
        font.lfHeight = -19;
        dlg.SetChosenFont(font);
        dlg.accept();
    }
    ASSERT_EQ(grid.m_settings.font.lfHeight, -19);
    QFont heading = FontFromLogFont(grid.m_settings.font);
    heading.setWeight(QFont::DemiBold);
    EXPECT_EQ(grid.GetRowHeight(0), QFontMetrics(heading).height());
    const int made = grid.InsertRow("KO");
    EXPECT_EQ(grid.GetRowHeight(made), QFontMetrics(FontFromLogFont(grid.m_settings.font)).height());
    for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r)
        EXPECT_EQ(grid.GetRowHeight(r), grid.GetRowHeight(made)) << r;
}

// The symbol column is fitted to the symbol as the cell shows it once the feed has named it
// ("NASDAQ:MSFT"), not to the "MSFT" that was typed.
TEST_F(QuoteSheetPrefsTest, ANewFontFitsTheSymbolColumnToTheShownSymbol)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(50));
    const int r = grid.InsertRow("MSFT");
    const int symbol = grid.FindColumnByHeading("Symbol");
    ASSERT_GE(symbol, 0);
    market.Settle();
    market.client.Step(2000);
    grid.RefreshPass(1000, {1, 1, grid.GetRowCount() - 1, grid.GetColumnCount() - 1});
    const std::string shown = grid.GetCellLook(r, symbol).text;
    ASSERT_EQ(shown, "NASDAQ:MSFT");
    {
        CQuoteSheetPrefsDlg dlg(nullptr, doc, grid);
        LogFont font = grid.m_settings.font;
        font.lfHeight = -24;
        dlg.SetChosenFont(font);
        dlg.accept();
    }
    const QFontMetrics metrics(FontFromLogFont(grid.m_settings.font));
    EXPECT_GE(grid.GetColumnWidth(symbol), metrics.horizontalAdvance(QString::fromStdString(shown)) + 2 * grid.m_margin);
    grid.DeleteRow(r);   // its quote bindings go before the market they subscribe to
}

TEST_F(QuoteSheetPrefsTest, NotConnectedShowsTheOverrideButKeepsTheGridsColours)
{
    GridServices s;
    s.badConnection = [] { return true; };
    s.badConnectionColor = [] { return GridColor(0x0000C0); };
    SetGridServices(s);
    grid.m_settings.altTextBkColour = 0xEEEEEE;
    grid.m_settings.alertTrueBG = 0x00FF00;
    CQuoteSheetPrefsDlg dlg(nullptr, doc, grid);
    EXPECT_EQ(RowColour(dlg, 0), 0x0000C0u);
    EXPECT_EQ(Control<CColorButton>(dlg, 1037)->Color(), 0x0000C0u);
    EXPECT_EQ(Control<CColorButton>(dlg, 1040)->Color(), 0x0000C0u);
    Control<CColorButton>(dlg, 1040)->SetColor(0x333333);   // chosen by the user: stored
    dlg.accept();
    EXPECT_EQ(grid.m_settings.altTextBkColour, 0xEEEEEEu);
    EXPECT_EQ(grid.m_settings.alertTrueBG, 0x00FF00u);
    EXPECT_EQ(grid.m_settings.alertFalseBG, 0x333333u);
}

namespace {

// Replaces a box's text with the given keys, as a user selects it and types.
void TypeInto(QWidget& dlg, int id, const char* keys)
{
    auto* edit = Control<QLineEdit>(dlg, id);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(keys));
}

} // namespace

// The arrows step within their ranges, but a figure typed or stored beyond them is the figure kept:
// a sheet that flashes 8 seconds keeps 8 seconds through an OK that changed nothing.
TEST_F(QuoteSheetPrefsTest, FiguresBeyondTheArrowsRangeAreKeptAsTypedOrStored)
{
    grid.m_settings.hiliteTime = 8000;
    grid.SetAutoSortRate(60000);
    {
        CQuoteSheetPrefsDlg dlg(nullptr, doc, grid);
        dlg.accept();
    }
    EXPECT_EQ(grid.m_settings.hiliteTime, 8000);
    EXPECT_EQ(grid.m_settings.autoSortRate, 60000);

    const struct { int id; const char* keys; int hilite; int autoSortMs; } typed[] = {
        {1255, "9000", 9000, 60000}, {1280, "45", 9000, 45000}, {1255, "250", 250, 45000}, {1280, "2", 250, 2000}};
    for (const auto& t : typed) {
        CQuoteSheetPrefsDlg dlg(nullptr, doc, grid);
        dlg.show();
        TypeInto(dlg, t.id, t.keys);
        dlg.accept();
        EXPECT_EQ(grid.m_settings.hiliteTime, t.hilite) << t.keys;
        EXPECT_EQ(grid.m_settings.autoSortRate, t.autoSortMs) << t.keys;
    }

    CSnapshotWnd wnd;
    wnd.HiliteTime = 7000;
    {
        CSnapshotPrefsDlg dlg(nullptr, wnd);
        dlg.accept();
    }
    EXPECT_EQ(wnd.HiliteTime, 7000u);
    CSnapshotPrefsDlg dlg(nullptr, wnd);
    dlg.show();
    TypeInto(dlg, 1255, "6000");
    dlg.accept();
    EXPECT_EQ(wnd.HiliteTime, 6000u);
}

TEST(SnapshotPrefsTest, StoresFontColoursAndAlertDefaults)
{
    CSnapshotWnd wnd;
    LogFont font;
    font.lfHeight = -12;
    font.setFaceName("DejaVu Sans");
    wnd.SetFont(font);
    CSnapshotPrefsDlg dlg(nullptr, wnd);
    auto* list = Control<QTreeWidget>(dlg, 1093);
    ASSERT_EQ(list->topLevelItemCount(), 7);
    EXPECT_EQ(list->topLevelItem(2)->text(0), "Cell FG");
    EXPECT_EQ(dlg.findChild<QWidget*>(QStringLiteral("1274")), nullptr);   // no title
    EXPECT_EQ(dlg.findChild<QWidget*>(QStringLiteral("1131")), nullptr);   // no alternate rows
    ChooseRowColour(dlg, 0, 0x202020);   // Empty Cell
    ChooseRowColour(dlg, 6, 0x0A0B0C);   // Update FG
    Control<QLineEdit>(dlg, 1042)->setText(QStringLiteral(" Down "));
    Control<QLineEdit>(dlg, 1255)->setText(QStringLiteral("250"));
    font.lfHeight = -20;
    dlg.SetChosenFont(font);
    dlg.accept();
    EXPECT_EQ(wnd.EmptyBG, 0x202020u);
    EXPECT_EQ(wnd.ChangeFG, 0x0A0B0Cu);
    EXPECT_EQ(wnd.AlertFalseText, "Down");
    EXPECT_EQ(wnd.HiliteTime, 250u);
    EXPECT_EQ(wnd.GetLogFont().lfHeight, -20);
    CSnapshotPrefsDlg again(nullptr, wnd);
    EXPECT_EQ(RowColour(again, 0), 0x202020u);
}

// Both colour lists show every row's name whole, and the "color" button starts with no colour
// until a row is picked.
TEST(DisplayPrefsColourListTest, NamesShowWholeAndTheColourButtonStartsWithNone)
{
    for (const char* section : {"DlgSgProperties", "DlgSsProperties"})
        for (const char* entry : {"LcColCount", "LcOrderProfile", "LcWidthProfile"})
            RemoveProfileEntry(QString::fromLatin1(section), QString::fromLatin1(entry));
    CSgDoc doc;
    CSnapshotWnd wnd;
    auto sheet = std::make_unique<CQuoteSheetPrefsDlg>(nullptr, doc, *doc.MainGrid());
    auto snapshot = std::make_unique<CSnapshotPrefsDlg>(nullptr, wnd);
    for (QDialog* dlg : {static_cast<QDialog*>(sheet.get()), static_cast<QDialog*>(snapshot.get())}) {
        SCOPED_TRACE(dlg->windowTitle().toStdString());
        dlg->show();
        auto* list = Control<QTreeWidget>(*dlg, 1093);
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            QStyleOptionViewItem option;
            option.initFrom(list->viewport());
            option.widget = list;
            option.font = list->font();
            const int needed = list->itemDelegateForIndex(index)->sizeHint(option, index).width();
            EXPECT_GE(list->columnWidth(0), needed) << index.data().toString().toStdString();
        }
        auto* colour = Control<CColorButton>(*dlg, 1109);
        EXPECT_FALSE(colour->HasColor());
        list->setCurrentItem(list->topLevelItem(1));
        EXPECT_TRUE(colour->HasColor());
        EXPECT_EQ(colour->Color(), list->topLevelItem(1)->data(0, Qt::UserRole).toUInt());
    }
}

TEST(SnapshotPrefsTest, StripMenuOffersTheSnapshotPreferences)
{
    CChartDoc doc;
    QWidget chart;
    auto* strip = new CSnapshotWidget(&doc, &chart);
    QMenu* menu = strip->BuildMenu(QPoint(2, 2));   // off every cell: still offered
    bool found = false;
    for (QAction* a : menu->actions())
        if (a->data().toInt() == CSnapshotWidget::kSnapshotProperties)
            found = a->isEnabled() && a->text() == "&Snapshot Properties...";
    EXPECT_TRUE(found);
    delete menu;
}

TEST(ColumnPropertiesAlertsTest, SoundsUseTheRecentListsAndOverrideGatesTheAlertControls)
{
    CGridModel grid;
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    const int c = grid.InsertFormulaColumn(-1, "Up", "Net > 0");
    grid.GetColumnRecord(c)->m_falseWave = "/s/column.wav";
    CSgPropertySheet sheet(nullptr, grid, c, {});
    // The column's wave joined the recent list and is selected.
    EXPECT_EQ(CRecentList(QStringLiteral("WaveFalse"), 16).Entry(0), "/s/column.wav");
    EXPECT_EQ(Control<QComboBox>(sheet, 1265)->currentText(), "column");   // shown by its name
    EXPECT_EQ(ChosenSoundPath(Control<QComboBox>(sheet, 1265)), "/s/column.wav");
    EXPECT_GT(Control<QComboBox>(sheet, 1002)->count(), 0);   // operators of the formula page
    auto* overrideBox = Control<QCheckBox>(sheet, 1267);
    for (bool on : {true, false}) {
        overrideBox->setChecked(on);
        for (int id : {1037, 1041, 1042, 1261, 1262, 1264})
            EXPECT_EQ(Control<QWidget>(sheet, id)->isEnabled(), on) << id;
        EXPECT_TRUE(Control<QWidget>(sheet, 1284)->isEnabled());
    }
    Control<QComboBox>(sheet, 1265)->setEditText(QStringLiteral("/s/typed.wav"));
    sheet.accept();
    EXPECT_EQ(grid.GetColumnRecord(c)->m_falseWave, "/s/typed.wav");
    EXPECT_EQ(CRecentList(QStringLiteral("WaveFalse"), 16).Entry(0), "/s/typed.wav");
}

TEST(TabBarPropsTest, ModesFlagsAndTheLineToolsRule)
{
    const struct { int mode; int checkedId; } opening[] = {{0, 1468}, {7, 1468}, {-1, 1468}, {1, 1466}, {3, 1579}};
    for (const auto& c : opening) {
        TabBarProps props;
        props.autoCycle = c.mode;
        std::unique_ptr<QDialog> dlg(CreateTabBarPropsDlg(nullptr, &props));
        EXPECT_TRUE(Control<QRadioButton>(*dlg, c.checkedId)->isChecked()) << c.mode;
    }
    TabBarProps props;
    props.autoCycle = 2;
    props.rememberLineTools = 1;
    std::unique_ptr<QDialog> dlg(CreateTabBarPropsDlg(nullptr, &props));
    EXPECT_TRUE(Control<QRadioButton>(*dlg, 1561)->isChecked());   // neither flag
    auto* lineTools = Control<QCheckBox>(*dlg, 1563);
    EXPECT_FALSE(lineTools->isEnabled());
    Control<QRadioButton>(*dlg, 1560)->click();
    EXPECT_TRUE(lineTools->isEnabled());
    Control<QRadioButton>(*dlg, 1561)->click();
    EXPECT_FALSE(lineTools->isEnabled());
    Control<QRadioButton>(*dlg, 1559)->click();
    Control<QRadioButton>(*dlg, 1580)->click();
    Control<QPushButton>(*dlg, 1)->click();
    EXPECT_EQ(props.autoCycle, 4);
    EXPECT_EQ(props.rememberInterval, 1);
    EXPECT_EQ(props.rememberSymbol, 0);
    EXPECT_EQ(props.rememberLineTools, 1);
}
