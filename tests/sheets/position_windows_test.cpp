// The Position and Targets windows over real sheets: which sheet reaches the Position window,
// what Apply, Close, Cancel and the title-bar close store, and the position columns afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cmath>

#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "util/message_boxes.h"
#include "dialog_controls.h"
#include "text_reader.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/formula_market_data.h"
#include "sheets/column_providers.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/position_dlg.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "sheets/sheets_install.h"
#include "sheets/targets_dlg.h"

namespace {

void Flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Type(QWidget& dialog, int id, const QString& text) { Control<QLineEdit>(dialog, id)->setText(text); }
QString Shown(QWidget& dialog, int id) { return Control<QLineEdit>(dialog, id)->text(); }
void Click(QWidget& dialog, int id) { Control<QPushButton>(dialog, id)->click(); }

// Two quote sheets in an MDI area as the program opens them, each with two symbol rows, and the
// Position and Targets windows torn down after each test.
class PositionWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSgDoc::ResetTitleCounters();
        area.resize(800, 600);
        area.show();
        InstallSheetDocuments();
        for (auto symbols : {std::pair{"IBM", "MSFT"}, std::pair{"AAPL", "CSCO"}}) {
            auto* doc = qobject_cast<CSgDoc*>(manager.Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
            ASSERT_NE(doc, nullptr);
            QMdiSubWindow* sub = doc->Frames().value(0);
            auto* view = qobject_cast<CSgView*>(sub->widget());
            ASSERT_NE(view, nullptr);
            CGridCtrl& g = *view->Grid();
            const int sym = g.FindSymbolColumn();
            g.ApplyEditedText(1, sym, symbols.first);
            g.InsertRow(symbols.second);
            g.InsertRow(std::string());
            subs.push_back(sub);
            views.push_back(view);
        }
        Flush();   // the views start following the area's activation
    }
    void TearDown() override { CloseAll(); }
    void CloseAll()
    {
        if (CPositionDlg* w = PositionWindow()) {
            w->reject();
            Flush();
        }
        for (CBaseDoc* doc : GetDocManager()->AllDocuments())
            doc->OnCloseDocument();
        Flush();
    }
    void Activate(int i)
    {
        area.setActiveSubWindow(subs[i]);
        Flush();
    }
    void Focus(int i, int row) { views[i]->Grid()->MoveFocusTo(row, 1); }
    CGridRow& Row(int i, int row) { return *views[i]->Grid()->GetRowRecord(row); }

    QMdiArea area;
    CDocManager manager{&area};
    std::vector<QMdiSubWindow*> subs;
    std::vector<CSgView*> views;
    MessageBoxRecorder boxes;
};

} // namespace

TEST(PositionPrices, FractionsGroupsAndPlainNumbersAreRead)
{
    struct Case { const char* text; double value; };
    for (const Case& c : {Case{"12 3/8", 12.375}, Case{"3/8", 0.375}, Case{" 101.25 ", 101.25},
                          Case{"1,250.5", 1250.5}, Case{"-2.5", -2.5}, Case{"", 0.0}})
        EXPECT_DOUBLE_EQ(ParseEnteredPrice(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST_F(PositionWindows, TargetsTakeFractionsOnApplyAndCloseStoresNothing)
{
    Activate(0);
    Focus(0, 2);
    CSgView& view = *views[0];
    ASSERT_TRUE(view.OnCmdMsg(CSgView::ID_TARGETS, nullptr));
    CTargetsDlg* targets = view.TargetsWindow();
    ASSERT_NE(targets, nullptr);
    EXPECT_EQ(targets->windowTitle(), "Targets - MSFT");
    CCmdUI ui(CSgView::ID_TARGETS);
    view.OnCmdMsg(ui.Id(), &ui);
    EXPECT_FALSE(ui.IsEnabled());   // one Targets window per sheet

    view.Document()->SetModifiedFlag(false);
    Type(*targets, 1049, "12 3/8");
    Type(*targets, 1050, "3/8");
    Type(*targets, 1051, "101.25");
    Click(*targets, 1);
    CGridRow& row = Row(0, 2);
    EXPECT_DOUBLE_EQ(row.m_buyOver, 12.375);
    EXPECT_DOUBLE_EQ(row.m_buyUnder, 0.375);
    EXPECT_DOUBLE_EQ(row.m_sellOver, 101.25);
    EXPECT_DOUBLE_EQ(row.m_sellUnder, 0.0);
    EXPECT_TRUE(view.Document()->IsModified());

    // The window follows the current row and shows what was stored.
    Focus(0, 1);
    EXPECT_EQ(targets->windowTitle(), "Targets - IBM");
    Focus(0, 2);
    EXPECT_EQ(Shown(*targets, 1049), "12.375");

    Type(*targets, 1052, "99");
    Click(*targets, 2);
    Flush();
    EXPECT_DOUBLE_EQ(row.m_sellUnder, 0.0);
    EXPECT_EQ(view.TargetsWindow(), nullptr);
    view.OnCmdMsg(ui.Id(), &ui);
    EXPECT_TRUE(ui.IsEnabled());
}

TEST_F(PositionWindows, TargetsOfADeletedRowAreNotWritten)
{
    Activate(0);
    Focus(0, 2);
    views[0]->OnCmdMsg(CSgView::ID_TARGETS, nullptr);
    CTargetsDlg* targets = views[0]->TargetsWindow();
    ASSERT_NE(targets, nullptr);
    views[0]->Grid()->DeleteRow(2);
    Type(*targets, 1049, "5");
    EXPECT_FALSE(targets->Apply());
}

TEST_F(PositionWindows, OnlyTheOwningSheetReachesTheWindow)
{
    Activate(0);
    Focus(0, 1);
    CPositionDlg* window = OpenPositionWindow(nullptr);
    EXPECT_EQ(window->windowTitle(), "Position - IBM");
    EXPECT_EQ(PositionWindowOwner(), views[0]);

    // A row change in the other sheet does not reach the window.
    Focus(1, 2);
    EXPECT_EQ(window->windowTitle(), "Position - IBM");

    // Activating the other sheet makes it the owner and shows its current row.
    Activate(1);
    EXPECT_EQ(PositionWindowOwner(), views[1]);
    EXPECT_EQ(window->windowTitle(), "Position - CSCO");
    Focus(0, 2);
    EXPECT_EQ(window->windowTitle(), "Position - CSCO");
    Focus(1, 1);
    EXPECT_EQ(window->windowTitle(), "Position - AAPL");
    EXPECT_TRUE(Control<QLineEdit>(*window, 1330)->isEnabled());

    // Another kind of window becomes active: the owner lets go and the controls grey out.
    QMdiSubWindow* other = area.addSubWindow(new QWidget);
    other->show();
    Activate(0);
    area.setActiveSubWindow(other);
    Flush();
    EXPECT_EQ(PositionWindowOwner(), nullptr);
    EXPECT_FALSE(Control<QLineEdit>(*window, 1330)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(*window, 1)->isEnabled());

    // An empty row shows no symbol and cannot be edited.
    Activate(1);
    Focus(1, 3);
    EXPECT_EQ(window->windowTitle(), "Position - (No Symbol)");
    EXPECT_FALSE(Control<QLineEdit>(*window, 1330)->isEnabled());
}

TEST_F(PositionWindows, CancelKeepsTheRecordCloseAndTitleBarCloseStore)
{
    enum class Exit { Cancel, Close, TitleBar };
    struct Case { Exit exit; const char* typed; int stored; };
    Activate(0);
    Focus(0, 1);
    for (const Case& c : {Case{Exit::Cancel, "999", 0}, Case{Exit::Close, "250", 250}, Case{Exit::TitleBar, "300", 300}}) {
        CPositionDlg* window = OpenPositionWindow(nullptr);
        Type(*window, 1330, QString::fromLatin1(c.typed));
        if (c.exit == Exit::Cancel)
            Click(*window, 2);
        else if (c.exit == Exit::Close)
            Click(*window, 1358);
        else
            window->close();
        Flush();
        EXPECT_EQ(PositionWindow(), nullptr) << c.typed;
        EXPECT_EQ(Row(0, 1).m_shares, c.stored) << c.typed;
    }
}

TEST_F(PositionWindows, ApplyWritesEveryFieldAndRefusesABadCount)
{
    Activate(0);
    Focus(0, 2);
    CPositionDlg* window = OpenPositionWindow(nullptr);
    CGridRow& row = Row(0, 2);
    views[0]->Document()->SetModifiedFlag(false);
    Type(*window, 1330, "-40");
    Type(*window, 1331, "100");
    Type(*window, 1332, "12 1/4");
    Type(*window, 1333, "15.5");
    Type(*window, 1336, "1,250.75");
    Type(*window, 1337, "11");
    Control<QRadioButton>(*window, 1328)->setChecked(true);
    Control<QDateTimeEdit>(*window, 1335)->setDate(QDate(2024, 3, 15));
    Click(*window, 1);
    EXPECT_EQ(row.m_shares, -40);
    EXPECT_EQ(row.m_multiplier, 100);
    EXPECT_DOUBLE_EQ(row.m_basis, 12.25);
    EXPECT_DOUBLE_EQ(row.m_exitPrice, 15.5);
    EXPECT_DOUBLE_EQ(row.m_commission, 1250.75);
    EXPECT_DOUBLE_EQ(row.m_stop, 11.0);
    EXPECT_EQ(row.m_long, 0);
    EXPECT_EQ(std::floor(row.m_entryDate), 45366.0);   // 15 March 2024
    EXPECT_TRUE(views[0]->Document()->IsModified());
    // The commission comes back grouped and is read back whole.
    Focus(0, 1);
    Focus(0, 2);
    EXPECT_EQ(Shown(*window, 1336), "1,250.75");

    // A count that is not a whole number stops Apply and the title-bar close alike.
    Type(*window, 1330, "12x");
    Type(*window, 1332, "99");
    Click(*window, 1);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    window->close();
    Flush();
    EXPECT_EQ(PositionWindow(), window);
    EXPECT_EQ(row.m_shares, -40);
    EXPECT_DOUBLE_EQ(row.m_basis, 12.25);
}

TEST_F(PositionWindows, ADeletedRowIsNotWritten)
{
    Activate(1);
    Focus(1, 2);
    CPositionDlg* window = OpenPositionWindow(nullptr);
    views[1]->Grid()->DeleteRow(2);
    Type(*window, 1330, "10");
    EXPECT_TRUE(window->Apply());   // nothing left to write; the window may close
    EXPECT_EQ(Row(1, 1).m_shares, 0);
}

TEST_F(PositionWindows, PositionColumnsShowTheNewFiguresAfterApply)
{
    SetFormulaMarketData(&TheFormulaMarketData());
    CColumnProvider* provider = CreatePositionColumnProvider();
    RegisterProviderFields(provider);
    {
        CGridCtrl& g = *views[0]->Grid();
        const int shares = g.InsertFormulaColumn(-1, "# Shares", "posShares");
        const int buyOver = g.InsertFormulaColumn(-1, "Buy Over", "targBuyOver");
        TheDataSetManager().ProcessPendingRequests();   // the cells attach to their rows
        Activate(0);
        Focus(0, 1);
        CPositionDlg* window = OpenPositionWindow(nullptr);
        Type(*window, 1330, "1500");
        Click(*window, 1);
        EXPECT_EQ(g.GetCellLook(1, shares).text, "1,500");
        views[0]->OnCmdMsg(CSgView::ID_TARGETS, nullptr);
        Type(*views[0]->TargetsWindow(), 1049, "20 1/2");
        Click(*views[0]->TargetsWindow(), 1);
        EXPECT_EQ(g.GetCellLook(1, buyOver).text, "20.50");
        EXPECT_EQ(g.GetCellLook(2, shares).text, "0");   // the other row keeps its figures
    }
    CloseAll();
    delete provider;
    SetFormulaMarketData(nullptr);
}

// A field narrower than its figure shows the figure's start, sign first, as the field shows a
// figure being typed: shown scrolled to its end, it read as a smaller, positive number.
TEST_F(PositionWindows, AFieldNarrowerThanItsFigureShowsItsSignAndLeadingDigits)
{
    Activate(0);
    CGridRow& row = Row(0, 2);
    row.m_shares = -123456789;
    row.m_basis = 1234567.125;
    row.m_commission = -1234567.25;
    CPositionDlg* window = OpenPositionWindow(nullptr);
    window->show();
    for (int id : {1330, 1332, 1336}) {
        auto* e = Control<QLineEdit>(*window, id);
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-1,234")) + 8);
    }
    Focus(0, 2);   // the row becomes current: the window shows its record
    Flush();
    const struct {
        int id;
        const char* whole;
    } fields[] = {{1330, "-123456789"}, {1332, "1234567.125"}, {1336, "-1,234,567.25"}};
    for (const auto& f : fields) {
        auto* e = Control<QLineEdit>(*window, f.id);
        ASSERT_EQ(e->text(), f.whole);
        TextReader reader(e->size());
        e->render(&reader);
        QString read = reader.Read(e->rect());
        while (read.endsWith(QLatin1Char('?')))
            read.chop(1);   // the glyph the field's edge cuts
        EXPECT_TRUE(read.size() >= 3 && QString::fromLatin1(f.whole).startsWith(read))
            << f.whole << " reads \"" << read.toStdString() << "\"";
    }
}

// A price typed with more than four decimals comes back in the window as typed, and applying the
// window unchanged keeps it: a five-decimal pair's target and basis are not cut to 1.086.
TEST_F(PositionWindows, PricesOfManyDecimalsSurviveTheWindowsUnchanged)
{
    Activate(0);
    Focus(0, 2);
    CSgView& view = *views[0];
    ASSERT_TRUE(view.OnCmdMsg(CSgView::ID_TARGETS, nullptr));
    CTargetsDlg* targets = view.TargetsWindow();
    ASSERT_NE(targets, nullptr);
    CPositionDlg* window = OpenPositionWindow(nullptr);
    ASSERT_NE(window, nullptr);
    CGridRow& row = Row(0, 2);
    const struct {
        const char* typed;
        double value;
    } cases[] = {{"1.08595", 1.08595}, {"0.123456", 0.123456}, {"37.65", 37.65}, {"-2.000001", -2.000001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(*targets, 1049, c.typed);
        Click(*targets, 1);
        Type(*window, 1330, "100");
        Type(*window, 1332, c.typed);
        Click(*window, 1);
        Focus(0, 1);
        Focus(0, 2);
        EXPECT_EQ(Shown(*targets, 1049).toStdString(), c.typed);
        EXPECT_EQ(Shown(*window, 1332).toStdString(), c.typed);
        Click(*targets, 1);
        Click(*window, 1);
        EXPECT_EQ(row.m_buyOver, c.value);
        EXPECT_EQ(row.m_basis, c.value);
    }
}

// A cell reference inserted through "Insert Formula Column..." shows the number of the cell it
// reads in the column's default format: the reference has no text of its own to show.
TEST_F(PositionWindows, ACellReferenceColumnShowsTheNumberItReads)
{
    SetFormulaMarketData(&TheFormulaMarketData());
    CColumnProvider* provider = CreatePositionColumnProvider();
    RegisterProviderFields(provider);
    {
        CSgView& view = *views[0];
        CGridCtrl& g = *view.Grid();
        g.InsertFormulaColumn(-1, "# Shares", "posShares");
        const auto insert = [&](const char* name, const char* formula) {
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                dialog->findChild<QComboBox*>(QStringLiteral("1005"))->setEditText(QString::fromLatin1(name));
                dialog->findChild<QPlainTextEdit*>(QStringLiteral("1004"))->setPlainText(QString::fromLatin1(formula));
                dialog->findChild<QAbstractButton*>(QStringLiteral("1"))->click();
            });
            view.SetContextCell(0, g.FindColumnByHeading("# Shares"));
            EXPECT_TRUE(view.OnCmdMsg(CSgView::ID_INSERT_FORMULA_COLUMN, nullptr));
            return g.FindColumnByHeading(name);
        };
        const int named0 = insert("cn", "ColNamed(\"# Shares\")");
        ASSERT_GE(named0, 0);
        EXPECT_EQ(g.GetColumnRecord(named0)->m_numberFormat, 7);
        // The same cell by its letter, written without quotes; the new column goes in before it.
        const char letter = char('A' + g.FindColumnByHeading("# Shares") + 1 - g.FirstDataColumn());
        const std::string byLetter = std::string("Col(") + letter + ")";
        const int lettered = insert("cl", byLetter.c_str());
        ASSERT_GE(lettered, 0);
        const int shares = g.FindColumnByHeading("# Shares");
        ASSERT_EQ(letter, char('A' + shares - g.FirstDataColumn()));
        const int named = g.FindColumnByHeading("cn");
        TheDataSetManager().ProcessPendingRequests();   // the cells attach to their rows
        Activate(0);
        Focus(0, 1);
        CPositionDlg* window = OpenPositionWindow(nullptr);
        Type(*window, 1330, "1500");
        Click(*window, 1);
        EXPECT_EQ(g.GetCellLook(1, shares).text, "1,500");
        EXPECT_EQ(g.GetCellLook(1, named).text, "1,500.00");
        EXPECT_EQ(g.GetCellLook(2, named).text, "0.00");   // the other row holds 0 shares
        EXPECT_EQ(g.GetCellLook(1, lettered).text, "1,500.00") << byLetter;

        // The grid's passes: a reference whose cell stays is not drawn as changed once its first
        // highlight is over, in any row; one whose cell moved is.
        const GridRange all{1, 1, g.GetRowCount() - 1, g.GetColumnCount() - 1};
        std::int64_t now = 1000;
        const auto changed = [&](int r, int c) { return g.GetCellLook(r, c).bg == g.m_settings.changeBG; };
        const int passes = g.m_settings.hiliteTime / 1000 + 2;
        for (int pass = 0; pass < passes; ++pass)
            g.RefreshPass(now += 1000, all);
        for (int pass = 0; pass < 5; ++pass) {
            g.RefreshPass(now += 1000, all);
            for (int r : {1, 2})
                for (int c : {named, lettered, shares})
                    EXPECT_FALSE(changed(r, c)) << "row " << r << " column " << c << " pass " << pass;
        }
        Type(*window, 1330, "2000");
        Click(*window, 1);
        g.RefreshPass(now += 1000, all);
        EXPECT_EQ(g.GetCellLook(1, named).text, "2,000.00");
        EXPECT_TRUE(changed(1, named));
        EXPECT_TRUE(changed(1, shares));
        EXPECT_FALSE(changed(2, named)) << "the other row kept its figures";
    }
    CloseAll();
    delete provider;
    SetFormulaMarketData(nullptr);
}
