// Symbols copied from one sheet into another through the real main frame: a plain click on a
// row, the frame's Ctrl+C and Ctrl+V shortcuts and its Edit menu items.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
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
