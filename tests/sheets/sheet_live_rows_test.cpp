// A quote sheet as the user has it on screen: typing into it while the market moves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "fake_market_data.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"

using tq::test::ScopedFakeMarketData;

namespace {

constexpr int kLastField = 3;   // the fake feed's number of the "Last" field

// Waits, with a bound no busy machine reaches, for a condition that the event loop brings about.
bool WaitFor(const std::function<bool()>& condition, int boundMs = 30000)
{
    const QDeadlineTimer deadline(boundMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

class LiveSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSgDoc::ResetTitleCounters();
        savedUserDir = g_AppPreferences.UserDir;
        g_AppPreferences.UserDir = userDir.path();
    }
    void TearDown() override { g_AppPreferences.UserDir = savedUserDir; }

    // The sheet on screen and active, as a user has it when typing into it.
    static bool ShowSheet(CSgView& view)
    {
        view.resize(900, 300);
        view.show();
        view.activateWindow();
        return QTest::qWaitForWindowExposed(&view);
    }

    // What the screen holds of a cell: the window's pixels as last painted, not a fresh paint.
    static QImage OnScreen(CGridCtrl& g, int r, int c)
    {
        QRect cell;
        if (!g.CellRect(r, c, &cell))
            return {};
        QWidget* window = g.window();
        const QPoint at = g.viewport()->mapTo(window, cell.topLeft());
        return window->screen()
            ->grabWindow(window->winId(), at.x(), at.y(), cell.width(), cell.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The cell as the grid paints it now, from what its model holds.
    static QImage PaintedNow(CGridCtrl& g, int r, int c)
    {
        QRect cell;
        if (!g.CellRect(r, c, &cell))
            return {};
        return g.viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir userDir;
    QString savedUserDir;
    ScopedFakeMarketData fake;
    MessageBoxRecorder boxes;
};

} // namespace

// A symbol typed into the empty row and Enter open the editor on the next empty row; while it is
// open the figures of every other row go on following the market, and what is being typed stays.
TEST_F(LiveSheet, FiguresFollowTheMarketWhileTheNextSymbolIsTyped)
{
    fake.md.SetQuote("IBM", kLastField, 72.33, "72.33");
    CSgDoc doc{SheetKind::Quote};
    CSgView view{&doc};
    ASSERT_TRUE(ShowSheet(view));
    CGridCtrl& g = *view.Grid();
    const int sym = g.FindSymbolColumn();
    const int last = g.FindColumnByHeading("Last");
    ASSERT_GE(sym, 0);
    ASSERT_GT(last, sym);
    const int typed = g.TypingRow();
    ASSERT_GE(typed, 1);
    g.setFocus();
    g.MoveFocusTo(typed, sym);

    QTest::keyClick(&g, 'I');
    ASSERT_TRUE(g.IsEditing());
    QTest::keyClicks(g.InPlaceEdit(), QStringLiteral("BM"));
    QTest::keyClick(g.InPlaceEdit(), Qt::Key_Return);
    ASSERT_EQ(g.GetRowSymbol(typed), "IBM");
    ASSERT_TRUE(g.IsEditing()) << "the edit goes on in the next empty row";
    ASSERT_EQ(g.m_editCell.row, typed + 1);
    QTest::keyClicks(g.InPlaceEdit(), QStringLiteral("MS"));

    ASSERT_TRUE(WaitFor([&] { return g.GetCellLook(typed, last).text == "72.33"; }));
    // The figure as the screen shows it once its first highlight is over.
    ASSERT_TRUE(WaitFor([&] { return g.GetCell(typed, last)->m_flashStart == 0; }));
    ASSERT_TRUE(WaitFor([&] { return OnScreen(g, typed, last) == PaintedNow(g, typed, last); }));
    const QImage before = OnScreen(g, typed, last);
    ASSERT_FALSE(before.isNull());

    fake.md.SetQuote("IBM", kLastField, 72.35, "72.35");   // a trade
    EXPECT_TRUE(WaitFor([&] { return OnScreen(g, typed, last) != before; }))
        << "the new figure never reached the screen while the next symbol was typed";
    EXPECT_NE(g.GetCell(typed, last)->m_flashStart, 0) << "a changed figure is highlighted";
    EXPECT_EQ(g.GetCellLook(typed, last).text, "72.35");
    ASSERT_TRUE(g.IsEditing());
    EXPECT_EQ(g.m_editCell.row, typed + 1);
    EXPECT_EQ(g.InPlaceEdit()->text(), QStringLiteral("MS")) << "the text being typed is the user's";

    QTest::keyClick(g.InPlaceEdit(), Qt::Key_Escape);
    EXPECT_FALSE(g.IsEditing());
    EXPECT_EQ(g.GetRowSymbol(typed + 1), "");
}

namespace {

// The grid passes held while `held` is set, for the test's life.
class HeldPasses {
public:
    HeldPasses() : m_saved(GetGridServices())
    {
        GridServices s = m_saved;
        s.refreshHeld = [this] { return held; };
        SetGridServices(s);
    }
    ~HeldPasses() { SetGridServices(m_saved); }
    HeldPasses(const HeldPasses&) = delete;
    HeldPasses& operator=(const HeldPasses&) = delete;

    bool held = true;

private:
    GridServices m_saved;
};

} // namespace

// A column before the cell being edited widens to show the symbol the feed names: the edit box
// moves along with its cell.
TEST_F(LiveSheet, AnOpenEditStaysOverItsCellWhenAColumnBeforeItWidens)
{
    HeldPasses passes;
    fake.md.SetQuote("IBM", kLastField, 72.33, "72.33");
    CSgDoc doc{SheetKind::Quote};
    CSgView view{&doc};
    ASSERT_TRUE(ShowSheet(view));
    CGridCtrl& g = *view.Grid();
    const int sym = g.FindSymbolColumn();
    const int note = g.InsertUserColumn(sym + 1, "Note");
    const int row = g.TypingRow();
    g.setFocus();
    g.MoveFocusTo(row, sym);
    QTest::keyClick(&g, 'I');
    QTest::keyClicks(g.InPlaceEdit(), QStringLiteral("BM"));
    QTest::keyClick(g.InPlaceEdit(), Qt::Key_Return);
    QTest::keyClick(g.InPlaceEdit(), Qt::Key_Escape);
    ASSERT_EQ(g.GetRowSymbol(row), "IBM");
    g.SetColumnWidth(sym, 10);

    g.MoveFocusTo(row, note);
    QTest::keyClick(&g, 'x');
    ASSERT_TRUE(g.IsEditing());
    ASSERT_EQ(g.m_editCell.col, note);
    passes.held = false;
    ASSERT_TRUE(WaitFor([&] { return g.GetColumnWidth(sym) > 10; })) << "the symbol column never widened";
    QRect cell;
    ASSERT_TRUE(g.CellRect(row, note, &cell));
    EXPECT_TRUE(WaitFor([&] { return g.InPlaceEdit() && g.InPlaceEdit()->pos() == cell.topLeft(); }))
        << "the edit box does not stand at its cell's left, " << cell.left();
    ASSERT_TRUE(g.IsEditing());
    EXPECT_EQ(g.InPlaceEdit()->text(), QStringLiteral("x"));
    QTest::keyClick(g.InPlaceEdit(), Qt::Key_Return);
    EXPECT_EQ(g.GetItemText(row, note), "x");
}

namespace {

// The centre of a cell, in the grid's viewport.
QPoint CellCentre(CGridCtrl& g, int r, int c)
{
    QRect cell;
    g.CellRect(r, c, &cell);
    return cell.center();
}

// Types a symbol into the typing row and leaves the edit; answers the row.
int TypeSymbolRow(CGridCtrl& g, int sym, const QString& symbol)
{
    const int row = g.TypingRow();
    g.setFocus();
    g.MoveFocusTo(row, sym);
    QTest::keyClicks(&g, symbol.left(1));
    QTest::keyClicks(g.InPlaceEdit(), symbol.mid(1));
    QTest::keyClick(g.InPlaceEdit(), Qt::Key_Return);
    QTest::keyClick(g.InPlaceEdit(), Qt::Key_Escape);
    return row;
}

} // namespace

// A row whose symbol the user clears shows no symbol and no figures of the symbol it had, however
// the market moves; its own formula reads nothing; a symbol typed again binds the row anew.
TEST_F(LiveSheet, ARowWhoseSymbolIsClearedLetsGoOfTheOldSymbol)
{
    fake.md.SetQuote("IBM", kLastField, 72.33, "72.33");
    fake.md.SetQuote("MSFT", kLastField, 30.10, "30.10");
    CSgDoc doc{SheetKind::Quote};
    CSgView view{&doc};
    ASSERT_TRUE(ShowSheet(view));
    CGridCtrl& g = *view.Grid();
    const int sym = g.FindSymbolColumn();
    const int last = g.FindColumnByHeading("Last");
    ASSERT_GE(sym, 0);
    ASSERT_GT(last, sym);
    const int twice = g.InsertUserColumn(-1, "Twice");
    ASSERT_GT(twice, last);
    const int ibm = TypeSymbolRow(g, sym, QStringLiteral("IBM"));
    const int msft = TypeSymbolRow(g, sym, QStringLiteral("MSFT"));
    ASSERT_EQ(g.GetRowSymbol(ibm), "IBM");
    ASSERT_EQ(g.GetRowSymbol(msft), "MSFT");
    g.MoveFocusTo(ibm, twice);
    QTest::keyClick(&g, '=');
    QTest::keyClicks(g.InPlaceEdit(), QStringLiteral("Last*2"));
    QTest::keyClick(g.InPlaceEdit(), Qt::Key_Return);
    if (g.IsEditing())
        QTest::keyClick(g.InPlaceEdit(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return g.GetCellLook(ibm, last).text == "72.33"; }));
    ASSERT_TRUE(WaitFor([&] { return g.GetCellLook(ibm, twice).text.find("144.66") == 0; }))
        << g.GetCellLook(ibm, twice).text;
    const std::string symbolShown = g.GetCellLook(ibm, sym).text;
    ASSERT_NE(symbolShown.find("IBM"), std::string::npos) << symbolShown;

    // The symbol cell is opened, emptied and left with Enter.
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, CellCentre(g, ibm, sym));
    ASSERT_TRUE(g.IsEditing());
    ASSERT_EQ(g.m_editCell.row, ibm);
    QTest::keyClick(g.InPlaceEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(g.InPlaceEdit(), Qt::Key_Backspace);
    ASSERT_TRUE(g.InPlaceEdit()->text().isEmpty());
    QTest::keyClick(g.InPlaceEdit(), Qt::Key_Return);
    if (g.IsEditing())
        QTest::keyClick(g.InPlaceEdit(), Qt::Key_Escape);
    ASSERT_EQ(g.GetRowSymbol(ibm), "");

    // Both symbols trade; once the other row shows its trade, the cleared row has seen the pass.
    fake.md.SetQuote("IBM", kLastField, 72.50, "72.50");
    fake.md.SetQuote("MSFT", kLastField, 30.20, "30.20");
    ASSERT_TRUE(WaitFor([&] { return g.GetCellLook(msft, last).text == "30.20"; }));
    fake.md.SetQuote("MSFT", kLastField, 30.30, "30.30");
    ASSERT_TRUE(WaitFor([&] { return g.GetCellLook(msft, last).text == "30.30"; }));
    for (const int c : {sym, last, twice}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(g.GetCellLook(ibm, c).text, "");
    }
    for (const int c : {sym, last}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(g.GetCell(ibm, c)->m_formula, nullptr) << "a column formula of the row stays bound";
    }

    // A symbol given again binds the row's cells anew.
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, CellCentre(g, ibm, sym));
    ASSERT_TRUE(g.IsEditing());
    QTest::keyClick(g.InPlaceEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(g.InPlaceEdit(), QStringLiteral("IBM"));
    QTest::keyClick(g.InPlaceEdit(), Qt::Key_Return);
    if (g.IsEditing())
        QTest::keyClick(g.InPlaceEdit(), Qt::Key_Escape);
    ASSERT_EQ(g.GetRowSymbol(ibm), "IBM");
    EXPECT_TRUE(WaitFor([&] { return g.GetCellLook(ibm, last).text == "72.50"; }))
        << g.GetCellLook(ibm, last).text;
    EXPECT_TRUE(WaitFor([&] { return g.GetCellLook(ibm, twice).text.find("145") == 0; }))
        << g.GetCellLook(ibm, twice).text;
}
