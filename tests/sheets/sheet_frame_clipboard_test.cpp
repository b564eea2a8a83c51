// Symbols copied from one sheet into another through the real main frame: a plain click on a
// row, the frame's Ctrl+C and Ctrl+V shortcuts and its Edit menu items.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include "framework/base_frame.h"
#include "main_frame_test.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheets_install.h"
#include "fake_market_data.h"
#include "test_support.h"

namespace {

class SheetClipboardThroughTheFrame : public MainFrameTest {
protected:
    void BeforeFrame() override { InstallSheetDocuments(); }
    CSgDoc* OpenSheet(const std::vector<std::string>& symbols)
    {
        auto* doc = qobject_cast<CSgDoc*>(GetDocManager()->Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
        if (!doc)
            return nullptr;
        CGridCtrl& g = *doc->MainGrid();
        for (const std::string& s : symbols)
            g.InsertRow(s, g.GetRowCount() - 1);
        return doc;
    }
    void Activate(CSgDoc* doc)
    {
        auto* sub = qobject_cast<QMdiSubWindow*>(doc->Frames().value(0));
        ASSERT_NE(sub, nullptr);
        sub->mdiArea()->setActiveSubWindow(sub);
        QApplication::processEvents();
    }
    // A plain left click on the middle of a cell.
    void Click(CSgDoc* doc, int r, int c)
    {
        CGridCtrl& g = *doc->MainGrid();
        QRect rect;
        ASSERT_TRUE(g.CellRect(r, c, &rect));
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, rect.center());
    }
    QAction* EditItem(const QString& text)
    {
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu() && top->text() == QStringLiteral("&Edit"))
                for (QAction* a : top->menu()->actions())
                    if (a->text() == text)
                        return a;
        return nullptr;
    }
    tq::test::ScopedFakeMarketData fake;
};

} // namespace

TEST_F(SheetClipboardThroughTheFrame, AClickedRowCopiesAndPastesWithTheFrameKeys)
{
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    CSgDoc* from = OpenSheet({"IBM", "MSFT", "KO"});
    CSgDoc* to = OpenSheet({"XOM"});
    ASSERT_TRUE(from && to);
    QApplication::clipboard()->clear();

    Activate(from);
    Click(from, from->MainGrid()->FindRowBySymbol("MSFT"), 2);   // a plain cell, no whole row
    QAction* copy = EditItem(QStringLiteral("&Copy\tCtrl+C"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isEnabled());
    QTest::keyClick(from->MainGrid()->viewport(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "MSFT");

    Activate(to);
    CGridCtrl& target = *to->MainGrid();
    const int empty = target.GetRowCount() - 1;
    ASSERT_TRUE(target.GetRowSymbol(empty).empty());
    Click(to, empty, 1);   // a cell of the empty row (a click on the current cell edits it)
    QAction* paste = EditItem(QStringLiteral("&Paste\tCtrl+V"));
    ASSERT_NE(paste, nullptr);
    EXPECT_TRUE(paste->isEnabled());
    QTest::keyClick(target.viewport(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_GE(target.FindRowBySymbol("MSFT"), target.GetFixedRowCount());

    // The Edit menu's item does the same for the next row.
    Activate(from);
    Click(from, from->MainGrid()->FindRowBySymbol("KO"), 1);
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "KO");
}

// Clearing the selection sets the focus cell again: the sheet hears the focus cell let go of the
// focus and take it again, so what follows the focus (the row's position, the frame's commands)
// is brought up to date after whatever cleared the selection.
TEST_F(SheetClipboardThroughTheFrame, ClearingTheSelectionTellsTheSheetItsFocusCellAgain)
{
    frame->show();
    CSgDoc* doc = OpenSheet({"IBM", "MSFT", "KO"});
    ASSERT_NE(doc, nullptr);
    Activate(doc);
    CGridCtrl& g = *doc->MainGrid();
    const int msft = g.FindRowBySymbol("MSFT");
    Click(doc, msft, 2);
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_Down, Qt::ShiftModifier);   // two rows selected
    ASSERT_EQ(g.SelectedDataRows().size(), 2u);
    const GridCellId focus = g.GetFocusCell();
    QSignalSpy told(&g, &CGridCtrl::gridNotify);
    const int columns = g.GetColumnCount();
    QTest::keyClick(&g, Qt::Key_Insert, Qt::ShiftModifier);   // an empty column at the focus
    ASSERT_EQ(g.GetColumnCount(), columns + 1);
    EXPECT_TRUE(g.SelectedCells().empty());
    std::vector<std::vector<int>> heard;
    for (const QList<QVariant>& n : told)
        heard.push_back({n[0].toInt(), n[1].toInt(), n[2].toInt()});
    const std::vector<std::vector<int>> again = {{focus.row, focus.col, -103}, {focus.row, focus.col, -102}};
    EXPECT_NE(std::search(heard.begin(), heard.end(), again.begin(), again.end()), heard.end());
}

// Space steps to the next symbol row and Shift+Space to the one before; the row stepped to is
// the selected one, so the frame's Copy takes its symbol and not the row clicked before.
TEST_F(SheetClipboardThroughTheFrame, SpaceSelectsTheRowItStepsTo)
{
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    CSgDoc* doc = OpenSheet({"IBM", "MSFT", "KO", "INTC"});
    ASSERT_NE(doc, nullptr);
    Activate(doc);
    CGridCtrl& g = *doc->MainGrid();
    const int ask = g.FindColumnByHeading("Ask");
    ASSERT_GE(ask, 0);
    Click(doc, g.FindRowBySymbol("MSFT"), ask);
    const struct {
        Qt::KeyboardModifiers modifiers;
        const char* lands;
    } steps[] = {
        {Qt::NoModifier, "KO"},
        {Qt::NoModifier, "INTC"},
        {Qt::NoModifier, "IBM"},   // round from the last symbol row to the first
        {Qt::ShiftModifier, "INTC"},   // and back round the other way
        {Qt::ShiftModifier, "KO"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.lands);
        QApplication::clipboard()->clear();
        QTest::keyClick(&g, Qt::Key_Space, s.modifiers);
        EXPECT_EQ(g.GetFocusCell().row, g.FindRowBySymbol(s.lands));
        EXPECT_EQ(g.SelectedDataRows(), std::vector<int>{g.FindRowBySymbol(s.lands)});
        QTest::keyClick(g.viewport(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), s.lands);
    }
    // The Edit menu's item copies the same row.
    QAction* copy = EditItem(QStringLiteral("&Copy\tCtrl+C"));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isEnabled());
    QApplication::clipboard()->clear();
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "KO");
    // The auto-cycler's step moves only the focus: what the user selected stays selected.
    doc->UpdateAllViews(nullptr, SgHint::RefreshRows);
    EXPECT_EQ(g.GetFocusCell().row, g.FindRowBySymbol("INTC"));
    EXPECT_EQ(g.SelectedDataRows(), std::vector<int>{g.FindRowBySymbol("KO")});
}
