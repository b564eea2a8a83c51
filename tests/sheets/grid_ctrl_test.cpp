#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include "fake_market_data.h"
#include "no_printer.h"
#include "print_to_pdf.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/grid/grid_definition.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "sheets/grid/grid_print.h"
#include "text_reader.h"
#include "util/cell_text.h"
#include "util/profile_widgets.h"

using tq::test::ScopedFakeMarketData;

namespace {

// A shown grid of a symbol column, a user column and formula columns over the fake market.
class ShownGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.resize(600, 300);
        grid.SetRowCount(1);
        grid.SetFixedRowCount(1);
        sym = grid.InsertUserColumn(-1, "Symbol");
        grid.GetCell(0, sym)->m_exStates = kExSymbolCell;
        note = grid.InsertUserColumn(-1, "Note");
        last = grid.InsertFormulaColumn(-1, "Last", "Last + 0", 1, 1, 2);
        for (int i = 0; i < 200; ++i) {
            const std::string s = "S" + std::to_string(i);
            fake.md.SetQuote(s, 3, 10 + i);
            grid.InsertRow(s);
        }
        grid.show();
        QApplication::processEvents();
    }
    QColor PixelIn(int r, int c)
    {
        QRect rect;
        EXPECT_TRUE(grid.CellRect(r, c, &rect));
        const QImage image = grid.viewport()->grab().toImage();
        return image.pixelColor(rect.left() + 2, rect.top() + 2);
    }

    ScopedFakeMarketData fake;
    CGridCtrl grid;
    int sym = 0, note = 0, last = 0;
};

} // namespace

// The font a definition names is the font the grid draws and measures with, in both forms.
TEST(GridFontOfADefinition, IsTheFontTheGridDrawsWith)
{
    std::string positional = "GridVersion=1.00\n";
    for (int i = 0; i < 21; ++i)
        positional += "C=0\n";
    positional += "T=\nF=\nW=\nW=\nN=No\nN=No\nGridFont=-31,700,0,1,0,0,Serif\n";
    const std::string keyed = "GridVersion=3.10\n<GridBasics>\nGridFont=-31,700,0,1,0,0,Serif\n"
                              "</GridBasics>\nNumAlertLinks=0\n[Symbols]\nIBM\n[/Symbols]\n";
    for (const std::string& text : {keyed, positional}) {
        CGridCtrl grid;
        QByteArray bytes = QByteArray::fromStdString(text);
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        ReadGridDefinition(grid, in, false, true);
        EXPECT_EQ(grid.m_settings.font.lfHeight, -31);
        const QFontMetrics fm(FontFromLogFont(grid.m_settings.font));
        EXPECT_EQ(static_cast<const CGridModel&>(grid).MeasureText("Wide", false), std::make_pair(fm.horizontalAdvance("Wide") + 2 * grid.m_margin, fm.height()))
            << text.substr(0, 16);
        EXPECT_EQ(grid.m_margin, fm.horizontalAdvance(' '));
    }
}

// Heights a sheet file stores are the heights its rows get back, whatever height a new row would
// take: rows at the taller default height of sheets written earlier, and a row the user dragged.
// Written again, the definition is the same bytes.
TEST(GridRowHeights, StoredHeightsWinOverANewRowsHeight)
{
    const auto save = [](CGridCtrl& g) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        SaveGridDefinition(g, out, 0);
        return out.data();
    };
    CGridCtrl written;
    written.SetRowCount(1);
    written.SetFixedRowCount(1);
    written.GetCell(0, written.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
    for (const char* symbol : {"IBM", "MSFT", "KO", ""})
        written.InsertRow(symbol);
    written.MoveFocusTo(1, 0);   // where reading puts the focus
    const int stored = written.m_defaultRowHeight;
    ASSERT_NE(stored, QFontMetrics(FontFromLogFont(written.m_settings.font)).height());
    for (int r = 0; r < written.GetRowCount(); ++r)
        written.SetRowHeight(r, stored);
    written.SetRowHeight(2, stored + 9);
    const QByteArray bytes = save(written);
    const QByteArray heights = QStringLiteral("[RowHeight]\n0,%1\n2,%2\n3,%1\n[/RowHeight]\n")
                                   .arg(stored).arg(stored + 9).toLatin1();
    ASSERT_TRUE(bytes.contains(heights)) << bytes.constData();

    CGridCtrl read;
    QByteArray text = bytes;
    QBuffer in(&text);
    in.open(QIODevice::ReadOnly);
    ReadGridDefinition(read, in, false, true);
    ASSERT_EQ(read.GetRowCount(), written.GetRowCount());
    for (int r = 0; r < read.GetRowCount(); ++r)
        EXPECT_EQ(read.GetRowHeight(r), written.GetRowHeight(r)) << r;
    EXPECT_EQ(save(read).toStdString(), bytes.toStdString());
}

TEST(GridPages, RowsFallIntoPages)
{
    const struct {
        std::vector<int> heights;
        int data;
        std::vector<int> starts;
    } cases[] = {
        {{10, 10, 10}, 30, {0}},
        {{10, 10, 11}, 30, {0, 2}},
        {{50, 10}, 30, {0, 1}},
        {{10, 50, 10}, 30, {0, 1, 2}},
        {{}, 30, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GridPageStarts(c.heights, c.data), c.starts);
}

TEST_F(ShownGrid, ChangedVisibleCellsFlashWithOneCoalescedUpdate)
{
    grid.m_settings.changeBG = 0x00FFFF;   // yellow
    grid.OnRefreshTimer();                 // takes the first values
    QApplication::processEvents();
    grid.viewport()->repaint();
    for (int i = 0; i < 200; ++i)
        fake.md.SetQuote("S" + std::to_string(i), 3, 500 + i);
    grid.OnRefreshTimer();
    // Only the cells in view asked for a repaint, all joined into one update.
    const GridRange vis = grid.VisibleScrollRange();
    EXPECT_GT(grid.PendingRepaintCount(), 0);
    EXPECT_LE(grid.PendingRepaintCount(), vis.maxRow - vis.minRow + 1);
    EXPECT_NE(grid.GetCell(1, last)->m_flashStart, 0);
    EXPECT_EQ(grid.GetCell(150, last)->m_flashStart, 0);   // out of view: no flash
    EXPECT_EQ(PixelIn(1, last), QColor(255, 255, 0));
    EXPECT_EQ(grid.GetCellLook(1, last).text, "500.00");
}

TEST_F(ShownGrid, KeyboardMovesFocusAndEditsInPlace)
{
    grid.setFocus();
    grid.MoveFocusTo(1, note);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.GetFocusCell(), (GridCellId{2, note}));
    QTest::keyClick(&grid, Qt::Key_X);
    ASSERT_TRUE(grid.IsEditing());
    QTest::keyClicks(grid.InPlaceEdit(), "yz");
    QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Return);
    EXPECT_EQ(grid.GetItemText(2, note), "xyz");
    EXPECT_EQ(grid.GetFocusCell(), (GridCellId{3, note}));   // Enter moves down
    ASSERT_TRUE(grid.IsEditing());                           // and edits on there
    QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Escape);
    EXPECT_FALSE(grid.IsEditing());

    // F2 then Escape leaves the text; a formula typed in binds.
    QTest::keyClick(&grid, Qt::Key_F2);
    ASSERT_TRUE(grid.IsEditing());
    QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Escape);
    EXPECT_EQ(grid.GetItemText(3, note), "");
    QTest::keyClick(&grid, Qt::Key_F2);
    QTest::keyClicks(grid.InPlaceEdit(), "=Last * 2");
    QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Return);
    EXPECT_EQ(grid.GetCellLook(3, note).text, "24.00");
    QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Escape);   // the edit that Enter opened below

    // Tab skips a zero-width column; Delete removes the focus row.
    grid.SetColumnWidth(last, 0);
    grid.MoveFocusTo(4, note);
    QTest::keyClick(&grid, Qt::Key_Tab);
    EXPECT_EQ(grid.GetFocusCell(), (GridCellId{5, sym}));
    const std::string next = grid.GetRowSymbol(6);
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(grid.GetRowSymbol(5), next);
}

// Only the left button edits a cell: a middle click on the focus cell, or a middle double-click,
// opens no editor where the same left click and double-click do.
TEST_F(ShownGrid, OnlyTheLeftButtonOpensACellsEditor)
{
    QRect cell;
    ASSERT_TRUE(grid.CellRect(3, note, &cell));
    const struct {
        Qt::MouseButton button;
        bool doubleClick;
        bool edits;
    } cases[] = {
        {Qt::MiddleButton, false, false},
        {Qt::MiddleButton, true, false},
        {Qt::LeftButton, false, true},
        {Qt::LeftButton, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << int(c.button) << (c.doubleClick ? " twice" : " once"));
        grid.setFocus();
        grid.MoveFocusTo(3, note);
        // A double-click as the window system sends it: a click, then the second press and its
        // release.
        QTest::mouseClick(grid.viewport(), c.button, Qt::NoModifier, cell.center());
        if (c.doubleClick) {
            QTest::mouseDClick(grid.viewport(), c.button, Qt::NoModifier, cell.center());
            QTest::mouseRelease(grid.viewport(), c.button, Qt::NoModifier, cell.center());
        }
        QApplication::processEvents();
        EXPECT_EQ(grid.IsEditing(), c.edits);
        if (grid.IsEditing())
            QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Escape);
        ASSERT_FALSE(grid.IsEditing());
    }
}

// Insert ends whatever the mouse was doing: a key that acts only while no mouse action is under
// way (Space steps the symbol) works after it, the button still held.
TEST_F(ShownGrid, InsertEndsTheMouseActionUnderWay)
{
    grid.setFocus();
    QRect cell;
    ASSERT_TRUE(grid.CellRect(3, note, &cell));
    QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_NE(grid.m_mouseMode, 0);
    QTest::keyClick(&grid, Qt::Key_Insert);
    EXPECT_EQ(grid.m_mouseMode, 0);
    std::vector<int> codes;
    QObject::connect(&grid, &CGridCtrl::gridNotify, [&codes](int, int, int code) { codes.push_back(code); });
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_EQ(codes, std::vector<int>{-100});
}

TEST_F(ShownGrid, HeadingClicksSortAndDividerDragResizes)
{
    QRect head;
    ASSERT_TRUE(grid.CellRect(0, last, &head));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, head.center());
    EXPECT_EQ(grid.GetRowSymbol(1), "S0");
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, head.center());
    EXPECT_EQ(grid.GetRowSymbol(1), "S199");
    const int before = grid.GetColumnWidth(sym);
    QRect symHead;
    grid.CellRect(0, sym, &symHead);
    const QPoint edge(symHead.right() + 1, symHead.center().y());
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, edge);
    QMouseEvent move(QEvent::MouseMove, QPointF(edge + QPoint(40, 0)), QPointF(), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(grid.viewport(), &move);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, edge + QPoint(40, 0));
    EXPECT_EQ(grid.GetColumnWidth(sym), before + 40);

    // Rows resize from a fixed column when allowed.
    grid.m_settings.allowRowResize = 1;
    grid.SetFixedColumnCount(1);
    QRect cell;
    ASSERT_TRUE(grid.CellRect(2, 0, &cell));
    const QPoint bottom(cell.center().x(), cell.bottom() + 1);
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, bottom);
    QMouseEvent down(QEvent::MouseMove, QPointF(bottom + QPoint(0, 15)), QPointF(), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(grid.viewport(), &down);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, bottom + QPoint(0, 15));
    EXPECT_EQ(grid.GetRowHeight(2), cell.height() + 15);
}

// A column of one-digit figures dragged narrower than a digit: each cell shows its digit whole or
// the cut mark (whole or in part, a piece of it is dots), never a piece of the digit, which reads
// as another figure (the right half of an 8 reads as 3, of a 0 as ")"). Left, right and centred.
TEST_F(ShownGrid, AOneDigitCellNarrowerThanItsDigitShowsNoPieceOfIt)
{
    for (const int align : {0, 1, 2})
        for (const char* digit : {"8", "0"}) {
            // Beside the Last column, whose first pixels the divider lies on.
            const int c = grid.InsertFormulaColumn(last, "Digit", std::string("Last * 0 + ") + digit, align, 1, 0);
            ASSERT_EQ(grid.GetCellLook(1, c).text, digit);
            grid.SetColumnWidth(c, 40);
            QRect head;
            ASSERT_TRUE(grid.CellRect(0, c, &head));
            for (int width = 39; width >= 1; --width) {
                SCOPED_TRACE(testing::Message() << digit << ", alignment " << align << ", column " << width << " px");
                // The user drags the column's divider one pixel to the left.
                const QPoint from(head.left() + width + 1, head.center().y()), to = from - QPoint(1, 0);
                QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, from);
                QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(), Qt::NoButton, Qt::LeftButton, {});
                QApplication::sendEvent(grid.viewport(), &move);
                QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, to);
                ASSERT_EQ(grid.GetColumnWidth(c), width);
                TextReader reader(grid.viewport()->size());
                {
                    QPainter p(&reader);
                    grid.DrawGrid(p, grid.viewport()->rect());
                }
                QRect cell;
                ASSERT_TRUE(grid.CellRect(1, c, &cell));
                QString seen = reader.Read(cell);
                seen.remove(QLatin1Char('?'));
                const QString cut = reader.CutCharacters();
                EXPECT_TRUE(std::all_of(cut.begin(), cut.end(), [](QChar ch) { return IsCutTextMark(ch) || !ch.isDigit(); }))
                    << "a piece of \"" << cut.toStdString() << "\" shows";
                EXPECT_TRUE(seen == QString::fromLatin1(digit) || seen.isEmpty() || seen == QString(kCutTextMark))
                    << "reads \"" << seen.toStdString() << "\"";
                // Nothing of it strays into the cells beside it.
                for (const int beside : {c - 1, c + 1}) {
                    QRect other;
                    ASSERT_TRUE(grid.CellRect(1, beside, &other));
                    EXPECT_EQ(reader.Read(other).toStdString(), grid.GetCellLook(1, beside).text) << "column " << beside;
                }
            }
            grid.DeleteColumn(c, true);
        }
}

TEST_F(ShownGrid, ColumnDragsToAnotherGridAndRowsDropAsSymbols)
{
    CGridCtrl other;
    other.resize(600, 300);
    other.SetRowCount(1);
    other.SetFixedRowCount(1);
    other.GetCell(0, other.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
    other.InsertRow("S5");
    other.show();
    grid.m_settings.allowDragAndDrop = other.m_settings.allowDragAndDrop = 1;
    grid.m_settings.allowDrop = other.m_settings.allowDrop = 1;

    QRect head;
    grid.CellRect(0, last, &head);
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, head.center());
    std::unique_ptr<QMimeData> data(grid.BuildDragData(14));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, head.center());
    ASSERT_NE(data, nullptr);
    QRect target;
    other.CellRect(0, 0, &target);
    QRect body;
    other.CellRect(1, 0, &body);
    EXPECT_EQ(other.DropEffect(data.get(), body.center(), false), Qt::IgnoreAction);   // body refused
    EXPECT_EQ(other.DropEffect(data.get(), target.center(), true), Qt::CopyAction);
    EXPECT_TRUE(other.DropData(data.get(), target.center(), false));
    EXPECT_EQ(other.GetItemText(0, 0), "Last");
    EXPECT_EQ(other.GetColumnRecord(0)->m_expression, "Last + 0");
    EXPECT_EQ(other.GetCellLook(1, 0).text, "15.00");

    // The symbol column offers no data.
    grid.CellRect(0, sym, &head);
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, head.center());
    EXPECT_EQ(grid.BuildDragData(14), nullptr);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, head.center());

    // A dropped list of symbols adds a row for the first one.
    QMimeData text;
    text.setText("MSFT,IBM");
    EXPECT_EQ(other.DropEffect(&text, target.center(), false), Qt::IgnoreAction);   // heading row
    EXPECT_TRUE(other.DropData(&text, body.center(), false));
    EXPECT_EQ(other.FindRowBySymbol("MSFT"), 1);
    EXPECT_EQ(other.FindRowBySymbol("IBM"), -1);
}

// A sheet's Print that prints nothing says so, and why: no printer installed (the print dialog
// once closed without a word), or no rows to print.
TEST_F(ShownGrid, PrintThatPrintsNothingSaysWhy)
{
    {
        NoPrinterInstalled noPrinter;
        EXPECT_FALSE(grid.Print());
        EXPECT_EQ(noPrinter.dialogs, 1);
        EXPECT_EQ(noPrinter.Told(), NoPrinterInstalled::NoPrinterText());
    }
    {
        // A PDF file that cannot be written is named (it once read "the printer did not start
        // the job").
        NoPrinterInstalled noPrinter;
        QTemporaryDir dir;
        const QString path = dir.filePath("missing folder/sheet.pdf");
        const PrintDialogHandler shown = SetPrintDialogHandler([&](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        });
        EXPECT_FALSE(grid.Print());
        SetPrintDialogHandler(shown);
        EXPECT_EQ(noPrinter.Told().toStdString(),
                  QStringLiteral("Nothing was printed: the file \"%1\" could not be written.").arg(path).toStdString());
    }
    NoPrinterInstalled noPrinter;
    CGridCtrl empty;
    empty.SetFixedRowCount(1);
    empty.SetRowCount(1);
    EXPECT_FALSE(empty.Print());
    EXPECT_EQ(noPrinter.Told(), QStringLiteral("Nothing was printed: the sheet has no rows."));
}

TEST_F(ShownGrid, PrintsToPdfWithHeadingsOnEveryPage)
{
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = dir.filePath("grid.pdf");
    printer.setOutputFileName(path);
    grid.MoveFocusTo(1, note);
    EXPECT_TRUE(grid.PrintTo(printer));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    const int pages = int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page>>") +
                          pdf.count("/Type /Page "));
    EXPECT_GT(pages, 1);
}

// With no printer installed, Print offers printing to a PDF file: the file chosen in the print
// dialog is a PDF of the whole sheet, every page with its number of the count.
TEST_F(ShownGrid, PrintsToAPdfFileChosenInThePrintDialog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sheet.pdf");
    PrintToPdfFile pdf(path);
    const std::time_t before = std::time(nullptr);
    EXPECT_TRUE(grid.Print());
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(pdf.dialogs, 1);
    EXPECT_EQ(pdf.printers.join('|'), PrintToPdfFile::PdfChoice());
    const int pages = PrintToPdfFile::Pages(path);
    EXPECT_GT(pages, 1);
    const QString text = PrintToPdfFile::Text(path);
    for (const QString& shown : {QStringLiteral("Symbol"), QStringLiteral("S0"), QStringLiteral("S199"),
                                 QStringLiteral("Page 1 of %1").arg(pages), QStringLiteral("Page %1 of %1").arg(pages)})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString();
    EXPECT_TRUE(PrintToPdfFile::ShowsPrintDate(text, before, after)) << text.toStdString();
    // The page number opens the footer at the left margin, where the first column starts.
    const double page = PrintToPdfFile::WordLeft(path, QStringLiteral("Page"));
    ASSERT_GE(page, 0);
    EXPECT_LE(page, PrintToPdfFile::WordLeft(path, QStringLiteral("Symbol")));
}

// The cancel bar and the corner button are marks of the window: a sheet printed while they show
// prints every heading, and neither the bar nor its button.
TEST_F(ShownGrid, APrintWhileTheCancelBarShowsHasEveryHeading)
{
    grid.SetProgress(0, 10, 5, QStringLiteral("5 of 10"));
    grid.ShowCancelBar(true);
    grid.ShowCornerButton(true);
    QTemporaryDir dir;
    const QString path = dir.filePath("sheet.pdf");
    PrintToPdfFile pdf(path);
    ASSERT_TRUE(grid.Print());
    const QString text = PrintToPdfFile::Text(path);
    for (const char* heading : {"Symbol", "Note", "Last"})
        EXPECT_TRUE(text.contains(QLatin1String(heading))) << heading;
    for (const char* mark : {"Cancel", "Complete", "5 of 10"})
        EXPECT_FALSE(text.contains(QLatin1String(mark))) << mark;
}

TEST_F(ShownGrid, AlertLinkBoxesCycleThroughTheirStates)
{
    CGridAlertLink* link = grid.AddAlertLink("L", "", false);   // its own fixed row 1
    ASSERT_EQ(grid.GetFixedRowCount(), 2);
    grid.ComputeScrollBars();
    QRect box;
    ASSERT_TRUE(grid.CellRect(1, last, &box));
    std::vector<int> states;
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, box.center());
        ASSERT_EQ(link->m_conditions.size(), 1u);
        states.push_back(link->m_conditions[0].state);
    }
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_TRUE(grid.IsModified());
}

TEST(GridTips, ASymbolTheFeedDoesNotKnowExplainsItself)
{
    ScopedFakeMarketData fake;
    fake.md.unknownSymbols = {"ZZZQQ"};
    fake.md.SetQuote("IBM", 3, 100.0);
    CGridCtrl grid(1, 0, 1, 0);
    grid.resize(400, 200);
    const int symbol = grid.InsertFormulaColumn(-1, "Symbol", "Symbol", 0, 0);
    grid.GetCell(0, symbol)->m_exStates = kExSymbolCell;
    grid.InsertFormulaColumn(-1, "Last", "Last", 1, 1, 2);
    const int unknown = grid.InsertRow("ZZZQQ");
    const int known = grid.InsertRow("IBM");
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.OnRefreshTimer();
    auto tipOver = [&](int r) {
        QRect rect;
        EXPECT_TRUE(grid.CellRect(r, symbol, &rect));
        QHelpEvent help(QEvent::ToolTip, rect.center(), grid.viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(grid.viewport(), &help);
        // A tip being hidden goes after a short delay.
        (void)QTest::qWaitFor([] { return !QToolTip::isVisible() || !QToolTip::text().isEmpty(); }, 2000);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    EXPECT_NE(tipOver(unknown).find("does not know the symbol"), std::string::npos);
    EXPECT_NE(tipOver(unknown).find("ZZZQQ"), std::string::npos);
    tipOver(known);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) << "no tip over a symbol with data";
    const GridCellLook look = grid.GetCellLook(unknown, symbol);
    EXPECT_TRUE(look.notFound);
    EXPECT_NE(look.fg, grid.GetCellLook(known, symbol).fg) << "drawn apart from a symbol with data";
}

TEST_F(ShownGrid, ADoubleClickOnAHeadingSortsUpThenDown)
{
    QRect head;
    ASSERT_TRUE(grid.CellRect(0, last, &head));
    const QPointF at(head.center());
    // What the window system sends for a double-click: press, release, double-click, release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QApplication::sendEvent(grid.viewport(), &e);
        if (type == QEvent::MouseButtonPress) {
            ASSERT_EQ(grid.m_sortKeys.size(), 1u);
            EXPECT_EQ(grid.m_sortKeys[0].ascending, 1);
        }
    }
    ASSERT_EQ(grid.m_sortKeys.size(), 1u);
    EXPECT_EQ(grid.m_sortKeys[0].column, last);
    EXPECT_EQ(grid.m_sortKeys[0].ascending, 0);
    EXPECT_EQ(grid.GetRowSymbol(1), "S199");
}

// A sort key's 8-by-8 arrow stands 2 pixels right of the heading's text area (its margin and the
// 12 pixels kept for the arrow taken off) and 2 pixels down inside the heading's frame.
TEST_F(ShownGrid, TheSortArrowStandsTwoPixelsRightOfTheTextAndTwoDown)
{
    QRect head;
    ASSERT_TRUE(grid.CellRect(0, last, &head));
    for (const int ascending : {1, 0}) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, head.center());
        ASSERT_EQ(grid.m_sortKeys.size(), 1u);
        ASSERT_EQ(grid.m_sortKeys[0].ascending, ascending);
        QApplication::processEvents();
        const QImage image = grid.viewport()->grab().toImage();
        const int textRight = head.right() - grid.m_margin - 12;   // the last pixel of the text area
        QRect ink;
        for (int y = head.top() + 1; y < head.bottom(); ++y)
            for (int x = textRight + 1; x < head.right(); ++x)
                if (qGray(image.pixel(x, y)) < 64)
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty()) << ascending;
        EXPECT_GE(ink.left(), textRight + 3) << ascending;
        EXPECT_LE(ink.right(), textRight + 10) << ascending;
        EXPECT_GE(ink.top(), head.top() + 3) << ascending;
        EXPECT_LE(ink.bottom(), head.top() + 10) << ascending;
    }
}

// A press and release on a cell is a click for the owner (a sheet sends the row's symbol on)
// only when the button comes up within two double-click times of going down; a button held longer
// is no click. The times are the events' own, so the verdict does not hang on the machine.
TEST_F(ShownGrid, AClickIsAReleaseWithinTwoDoubleClickTimes)
{
    grid.m_settings.allowDragAndDrop = 1;
    const ulong limit = 2 * ulong(QApplication::doubleClickInterval());
    const struct {
        int row;   // a cell not yet selected, then the current cell (selected by the first click)
        ulong held;
        bool click;
    } cases[] = {
        {3, 0, true},          {3, limit, true},          {3, limit + 1, false},
        {5, limit / 2, true},  {5, 10 * limit, false},
    };
    ulong now = 100000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << ", held " << c.held);
        int clicks = 0;
        const auto connection = QObject::connect(&grid, &CGridCtrl::gridNotify, [&](int r, int, int code) {
            if (code == -101 && r == c.row)
                ++clicks;
        });
        QRect rect;
        ASSERT_TRUE(grid.CellRect(c.row, note, &rect));
        const QPointF at(rect.center());
        QMouseEvent press(QEvent::MouseButtonPress, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, {});
        press.setTimestamp(now);
        QApplication::sendEvent(grid.viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, {});
        release.setTimestamp(now + c.held);
        QApplication::sendEvent(grid.viewport(), &release);
        QObject::disconnect(connection);
        EXPECT_EQ(clicks, c.click ? 1 : 0);
        now += 100000;
        if (QWidget* edit = QApplication::focusWidget(); edit && edit != &grid && grid.isAncestorOf(edit))
            QTest::keyClick(edit, Qt::Key_Escape);   // a click on the current cell may start an edit
    }
}

// A double-click on a row's edge in the fixed column fits the row to its tallest cell text, from
// either side of the edge, where rows may be resized at all; the pointer shows it may.
TEST_F(ShownGrid, ADoubleClickOnARowEdgeFitsTheRowToItsText)
{
    grid.SetFixedColumnCount(1);
    // The fixed column's cells are drawn, and measured, a step heavier than the grid font.
    const QFont font = FontFromLogFont(grid.m_settings.font);
    QFont heavier = font;
    heavier.setWeight(QFont::DemiBold);
    const int fitted = std::max(QFontMetrics(font).height(), QFontMetrics(heavier).height());
    const struct {
        int dy;              // from the top edge of row 3, the bottom edge of row 2
        bool allowed;
        int expected;
    } cases[] = {
        {0, true, fitted},
        {-2, true, fitted},
        {2, true, fitted},
        {0, false, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dy << (c.allowed ? " allowed" : " locked"));
        grid.m_settings.allowRowResize = c.allowed;
        ASSERT_TRUE(grid.SetRowHeight(2, 40));
        grid.SetModified(false);
        const int untouched = grid.GetRowHeight(3);
        QRect below;
        ASSERT_TRUE(grid.CellRect(3, 0, &below));
        const QPointF at(below.center().x(), below.top() + c.dy);
        // The pointer over the edge shows the row-sizing cursor wherever the edge is taken.
        QMouseEvent over(QEvent::MouseMove, at, grid.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(grid.viewport(), &over);
        EXPECT_EQ(grid.viewport()->cursor().shape(), c.allowed ? Qt::SizeVerCursor : Qt::ArrowCursor);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
            QApplication::sendEvent(grid.viewport(), &e);
        }
        EXPECT_EQ(grid.GetRowHeight(2), c.expected);
        EXPECT_EQ(grid.GetRowHeight(3), untouched);
        EXPECT_EQ(grid.IsModified(), c.allowed);
    }
}

// A row made for its text shows the text whole, descenders and all, above the row's grid line:
// the text leaves as much ink in its cell as it does in a row far taller than it needs. Words
// and figures (which are drawn on one line) alike, in the grid's font and in a bigger one.
TEST(GridRowText, ANewRowShowsItsTextWhole)
{
    LogFont bigger;
    GetDefaultLogFont(bigger);
    bigger.lfHeight = -31;
    for (const bool ownFont : {false, true})
        for (const char* text : {"gjpqy", "(1,250.75)"}) {
            SCOPED_TRACE(testing::Message() << text << (ownFont ? " in a bigger font" : " in the grid's font"));
            CGridCtrl grid;
            grid.resize(600, 300);
            if (ownFont)
                grid.SetGridFont(bigger);
            grid.SetRowCount(1);
            grid.SetFixedRowCount(1);
            grid.InsertUserColumn(-1, "Note");
            grid.m_settings.textColour = 0;
            grid.m_settings.textBkColour = grid.m_settings.emptyColour = 0xFFFFFF;
            for (int i = 0; i < 3; ++i)
                grid.SetItemText(grid.InsertRow(std::string(), -1, false), 0, text);
            grid.SetRowHeight(2, grid.GetRowHeight(1) + 20);   // the middle row: room to spare
            grid.MoveFocusTo(-1, -1);
            grid.show();
            QApplication::processEvents();
            const QImage image = grid.viewport()->grab().toImage();
            const auto ink = [&](int r) {
                QRect rect;
                EXPECT_TRUE(grid.CellRect(r, 0, &rect));
                int dark = 0;
                for (int y = rect.top(); y <= rect.bottom(); ++y)
                    for (int x = rect.left(); x <= rect.right(); ++x)
                        dark += qGray(image.pixel(x, y)) < 128;
                return dark;
            };
            const int whole = ink(2);
            ASSERT_GT(whole, 0);
            EXPECT_EQ(ink(1), whole);
            EXPECT_EQ(ink(3), whole);
        }
}

// A right-click where no data cell lies (a heading, the fixed column, their corner) opens a menu
// for that place; the cells the user had selected stay selected and the focus stays put.
TEST_F(ShownGrid, ARightClickOnAHeadingThatSortsLeavesTheSelection)
{
    grid.SetFixedColumnCount(1);
    grid.MoveFocusTo(5, last);
    grid.SelectRange({5, last, 6, last});
    const auto selected = grid.SelectedCells();
    const GridCellId focus = grid.GetFocusCell();
    ASSERT_EQ(selected.size(), 2u);
    const struct { const char* place; int row; int col; } places[] = {
        {"heading of a data column", 0, last},
        {"heading of the fixed column", 0, 0},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.place);
        QRect rect;
        ASSERT_TRUE(grid.CellRect(place.row, place.col, &rect));
        QTest::mousePress(grid.viewport(), Qt::RightButton, {}, rect.center());
        EXPECT_EQ(grid.SelectedCells(), selected);
        EXPECT_EQ(grid.GetFocusCell(), focus);
        QTest::mouseRelease(grid.viewport(), Qt::RightButton, {}, rect.center());
        EXPECT_EQ(grid.SelectedCells(), selected);
        EXPECT_EQ(grid.GetFocusCell(), focus);
        EXPECT_TRUE(grid.m_sortKeys.empty());
    }
}

namespace {
// Every data cell of the rows from first to last.
std::set<std::pair<int, int>> WholeRows(const CGridCtrl& grid, int first, int last)
{
    std::set<std::pair<int, int>> cells;
    for (int r = first; r <= last; ++r)
        for (int c = grid.FirstDataColumn(); c < grid.GetColumnCount(); ++c)
            cells.insert({r, c});
    return cells;
}
} // namespace

// A right click chooses what the menu after it acts on as a left click would, without sorting:
// a row's number its row (and the focus goes there, so Delete Row takes that row), with Shift
// the rows from the focus row; where headings do not sort (Sort Lock), a heading its column.
TEST_F(ShownGrid, ARightClickOnARowNumberOrALockedHeadingSelectsAsALeftClick)
{
    grid.SetShowColHeader(true);
    const int symCol = sym + 1, lastCol = last + 1;
    const auto click = [this](Qt::MouseButton button, int r, int c, Qt::KeyboardModifiers keys = {}) {
        QRect rect;
        ASSERT_TRUE(grid.CellRect(r, c, &rect));
        QTest::mouseClick(grid.viewport(), button, keys, rect.center());
    };
    click(Qt::LeftButton, 1, symCol);
    click(Qt::RightButton, 5, 0);
    EXPECT_EQ(grid.SelectedCells(), WholeRows(grid, 5, 5));
    EXPECT_EQ(grid.GetFocusCell().row, 5);
    click(Qt::RightButton, 8, 0, Qt::ShiftModifier);
    EXPECT_EQ(grid.SelectedCells(), WholeRows(grid, 5, 8));
    ASSERT_TRUE(grid.DeleteFocusRow());
    EXPECT_EQ(grid.GetRowSymbol(1), "S0");
    EXPECT_EQ(grid.GetRowSymbol(8), "S8") << "the row right-clicked last went";

    grid.m_settings.sortOnClick = 0;
    click(Qt::RightButton, 0, lastCol);
    std::set<std::pair<int, int>> column;
    for (int r = 1; r < grid.GetRowCount(); ++r)
        column.insert({r, lastCol});
    EXPECT_EQ(grid.SelectedCells(), column);
    EXPECT_TRUE(grid.m_sortKeys.empty());
}

// Pressing a row's number and dragging selects whole rows, down the number column or into the
// rows' cells alike; the focus follows only into the cells.
TEST_F(ShownGrid, DraggingFromARowNumberSelectsWholeRows)
{
    grid.SetShowColHeader(true);
    const int symCol = sym + 1;
    const struct { const char* way; int toCol; int focusCol; } ways[] = {
        {"down the number column", 0, grid.FirstDataColumn()},
        {"into the Symbol cell of the last row", symCol, symCol},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        grid.ClearSelection();
        QRect from, to;
        ASSERT_TRUE(grid.CellRect(2, 0, &from));
        ASSERT_TRUE(grid.CellRect(5, way.toCol, &to));
        QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, from.center());
        for (const QPoint p : {QPoint(from.center().x(), from.center().y() + from.height()), to.center()}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(p), grid.viewport()->mapToGlobal(QPointF(p)), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(grid.viewport(), &move);
        }
        EXPECT_EQ(grid.SelectedCells(), WholeRows(grid, 2, 5));
        EXPECT_EQ(grid.GetFocusCell(), (GridCellId{way.toCol == 0 ? 2 : 5, way.focusCol}));
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, to.center());
        EXPECT_EQ(grid.SelectedCells(), WholeRows(grid, 2, 5));
    }
}

// One line of scrolling is one whole row, whatever the rows' heights: the wheel (a notch turns
// the system's three lines; finer turns add up to a line), the scroll bar's arrow, the keys
// and a cell brought into view all leave a whole row at the top, never part of one.
TEST_F(ShownGrid, ScrollingStepsByWholeRowsOfMixedHeights)
{
    const int h = grid.GetRowHeight(1);
    for (int r = 1; r < grid.GetRowCount(); ++r)
        grid.SetRowHeight(r, r % 3 == 0 ? h + 11 : h);
    grid.ComputeScrollBars();
    QApplication::setWheelScrollLines(3);
    QScrollBar* v = grid.verticalScrollBar();
    const auto wheel = [this](QWidget* over, int delta) {
        const QPoint at = over->rect().center();
        QWheelEvent e(at, over->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &e);
    };
    const auto arrowDown = [v] {
        QStyleOptionSlider opt;
        opt.initFrom(v);
        opt.orientation = Qt::Vertical;
        opt.minimum = v->minimum();
        opt.maximum = v->maximum();
        opt.sliderPosition = opt.sliderValue = v->value();
        opt.singleStep = v->singleStep();
        opt.pageStep = v->pageStep();
        const QRect arrow = v->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarAddLine, v);
        QTest::mouseClick(v, Qt::LeftButton, {}, arrow.center());
    };
    const struct {
        const char* way;
        std::function<void()> scroll;
        int top;   // the first row in view afterwards
    } ways[] = {
        {"a notch down", [&] { wheel(grid.viewport(), -120); }, 4},
        {"two notches down", [&] { wheel(grid.viewport(), -120); wheel(grid.viewport(), -120); }, 7},
        {"two notches down, one up", [&] { wheel(grid.viewport(), -240); wheel(grid.viewport(), 120); }, 4},
        {"three turns of a sixth of a notch", [&] { for (int i = 0; i < 3; ++i) wheel(grid.viewport(), -20); }, 2},
        {"a notch over the scroll bar", [&] { wheel(v, -120); }, 4},
        {"the scroll bar's down arrow twice", [&] { arrowDown(); arrowDown(); }, 3},
        {"Down past the last row in view", [&] {
             grid.MoveFocusTo(1, note);
             while (grid.GetFocusCell().row < 20)
                 QTest::keyClick(&grid, Qt::Key_Down);
         }, -1},
        {"a cell brought into view", [&] { grid.EnsureVisible(150, last); }, -1},
        {"a cell brought into view, then one above the view", [&] {
             grid.EnsureVisible(150, last);
             grid.EnsureVisible(100, last);
         }, 100},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        v->setValue(0);
        grid.setFocus();
        way.scroll();
        QApplication::processEvents();
        ASSERT_GT(v->value(), 0) << "nothing scrolled";
        const int top = grid.TopLeftScrollCell().row;
        QRect rect;
        ASSERT_TRUE(grid.CellRect(top, note, &rect));
        EXPECT_EQ(rect.top(), grid.GetFixedRowHeight()) << "part of row " << top << " is cut off at the top";
        if (way.top > 0) {
            EXPECT_EQ(top, way.top);
        }
    }
    // Brought into view, the cell is whole in the view.
    grid.EnsureVisible(150, last);
    QRect rect;
    ASSERT_TRUE(grid.CellRect(150, last, &rect));
    EXPECT_LE(rect.bottom(), grid.viewport()->height() - 1);
    EXPECT_GE(rect.top(), grid.GetFixedRowHeight());
}

// Dragging a column's edge (in the headings) or a row's edge (in the number column) shows a
// two-pixel bar that inverts what lies under it and follows the pointer; the size changes only
// at the release, to the pointer less the left (top) edge. A release where the press was leaves
// the size as it was.
TEST_F(ShownGrid, ADraggedEdgeShowsABarAndTakesItsSizeAtTheRelease)
{
    grid.m_settings.allowRowResize = 1;
    grid.SetShowColHeader(true);
    const int symCol = sym + 1;
    QRect head, number;
    ASSERT_TRUE(grid.CellRect(0, symCol, &head));
    ASSERT_TRUE(grid.CellRect(3, 0, &number));
    const int width = grid.GetColumnWidth(symCol), height = grid.GetRowHeight(3);
    const struct {
        const char* edge;
        QPoint press;
        QPoint step;   // the pointer's move
        std::function<int()> size;
        int before;
    } edges[] = {
        {"column", QPoint(head.right() + 1, head.center().y()), QPoint(40, 0), [&] { return grid.GetColumnWidth(symCol); }, width},
        {"row", QPoint(number.center().x(), number.bottom() + 1), QPoint(0, 15), [&] { return grid.GetRowHeight(3); }, height},
    };
    for (const auto& e : edges) {
        SCOPED_TRACE(e.edge);
        grid.setFocus();
        QApplication::processEvents();
        const QImage before = grid.viewport()->grab().toImage();
        QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, e.press);
        const QPoint to = e.press + e.step;
        QMouseEvent move(QEvent::MouseMove, QPointF(to), grid.viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(grid.viewport(), &move);
        EXPECT_EQ(e.size(), e.before) << "the size waits for the release";
        const QImage during = grid.viewport()->grab().toImage();
        // Across the bar (two pixels at the pointer) every pixel is inverted; beside it, as before.
        const bool column = e.step.x() != 0;
        for (int k = 0; k < 2; ++k) {
            const QPoint at = column ? QPoint(to.x() + k, grid.viewport()->height() / 2) : QPoint(grid.viewport()->width() / 2, to.y() + k);
            const QRgb was = before.pixel(at), now = during.pixel(at);
            EXPECT_EQ(qRgb(255 - qRed(was), 255 - qGreen(was), 255 - qBlue(was)), qRgb(qRed(now), qGreen(now), qBlue(now)))
                << "at " << at.x() << "," << at.y();
        }
        const QPoint beside = column ? QPoint(to.x() + 3, grid.viewport()->height() / 2) : QPoint(grid.viewport()->width() / 2, to.y() + 3);
        EXPECT_EQ(during.pixel(beside), before.pixel(beside));
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, to);
        EXPECT_EQ(e.size(), e.before + (column ? e.step.x() : e.step.y()));
        // Pressed and released in place: the size stays.
        const int now = e.size();
        const QPoint edge = e.press + e.step;
        QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, edge);
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, edge);
        EXPECT_EQ(e.size(), now);
    }
}

// Where a heading click does not sort (Sort Lock), it selects the column's data rows; Shift
// selects the columns from the focus column; a fixed column's heading selects nothing. The same
// in a grid that drags columns and rows and in one that does not.
TEST_F(ShownGrid, AHeadingThatDoesNotSortSelectsItsColumn)
{
    grid.m_settings.sortOnClick = 0;
    grid.SetFixedColumnCount(1);
    const int rows = grid.GetRowCount() - 1;
    const struct { const char* name; int drags; int col; bool shift; int firstCol, lastCol; } cases[] = {
        {"plain click", 0, last, false, last, last},
        {"plain click, dragging grid", 1, note, false, note, note},
        {"shift from the focus column", 0, last, true, note, last},
        {"shift from the focus column, dragging grid", 1, last, true, note, last},
        {"fixed column's heading", 0, sym, false, -1, -1},
        {"fixed column's heading, dragging grid", 1, sym, false, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid.m_settings.allowDragAndDrop = grid.m_settings.allowDrop = c.drags;
        grid.ClearSelection();
        grid.MoveFocusTo(3, note);
        QRect head;
        ASSERT_TRUE(grid.CellRect(0, c.col, &head));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, c.shift ? Qt::ShiftModifier : Qt::KeyboardModifiers(),
                          head.center());
        std::set<std::pair<int, int>> expected;
        for (int col = c.firstCol; col >= 0 && col <= c.lastCol; ++col)
            for (int r = 1; r <= rows; ++r)
                expected.insert({r, col});
        EXPECT_EQ(grid.SelectedCells(), expected);
        EXPECT_EQ(grid.GetRowSymbol(1), "S0");   // nothing sorted
        EXPECT_TRUE(grid.m_sortKeys.empty());
    }
}

TEST_F(ShownGrid, ShiftWithAClickOrAnArrowSelectsTheRowsBetween)
{
    grid.m_settings.allowDragAndDrop = 1;   // as every sheet: a press on a cell may start a row drag
    const auto click = [this](int r, int c, Qt::KeyboardModifiers keys) {
        QRect rect;
        ASSERT_TRUE(grid.CellRect(r, c, &rect));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, keys, rect.center());
    };
    const struct {
        const char* gesture;
        std::function<void()> act;
        std::vector<int> rows;
    } cases[] = {
        {"click, Shift+click below", [&] { click(3, note, {}); click(6, last, Qt::ShiftModifier); }, {3, 4, 5, 6}},
        {"click, Shift+click above", [&] { click(6, note, {}); click(4, note, Qt::ShiftModifier); }, {4, 5, 6}},
        {"click, Shift+Down twice", [&] {
             click(3, note, {});
             QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
             QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
         }, {3, 4, 5}},
        {"Shift+click, then a plain click starts anew", [&] {
             click(3, note, {});
             click(5, note, Qt::ShiftModifier);
             click(8, note, {});
         }, {8}},
        {"a moved focus anchors the next Shift+Down", [&] {
             click(3, note, {});
             grid.MoveFocusTo(10, note);
             QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
         }, {10, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gesture);
        grid.ClearSelection();
        grid.setFocus();
        c.act();
        EXPECT_EQ(grid.SelectedDataRows(), c.rows);
    }
}

// A row or column scrolled part way out of view slides under the fixed headings: whichever way
// the grid was scrolled, the heading row shows the headings and the anchored column its cells.
TEST_F(ShownGrid, ScrolledCellsNeverPaintOverTheHeadings)
{
    grid.SetFixedColumnCount(1);   // the symbol column stays as the rest scrolls by
    grid.SetColumnWidth(note, 700);
    grid.m_settings.textBkColour = 0x00FFFF;   // scrolled cells stand apart from the headings
    for (int r = 1; r < grid.GetRowCount(); ++r)
        grid.SetItemText(r, note, "a note wider than the symbol column beside it");
    QScrollBar* v = grid.verticalScrollBar();
    QScrollBar* h = grid.horizontalScrollBar();
    const int rowH = grid.GetRowHeight(1);
    const auto wheel = [this](int notches) {
        const QPoint at = grid.viewport()->rect().center();
        QWheelEvent e(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid.viewport(), &e);
    };
    const struct {
        const char* way;
        std::function<void()> scroll;
    } ways[] = {
        {"Ctrl+End", [&] { QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier); }},
        {"End", [&] { QTest::keyClick(&grid, Qt::Key_End); }},
        {"Page Down", [&] { QTest::keyClick(&grid, Qt::Key_PageDown); }},
        {"Down past the last row in view", [&] {
             for (int i = 0; i <= grid.viewport()->height() / rowH; ++i)
                 QTest::keyClick(&grid, Qt::Key_Down);
         }},
        {"scroll bar dragged part way", [&] { v->setValue(5 * rowH + rowH / 2); }},
        {"wheel up from the bottom", [&] { v->setValue(v->maximum()); wheel(1); }},
        {"a cell brought into view", [&] { grid.EnsureVisible(150, last); }},
        {"scroll bar dragged part way right", [&] { h->setValue(h->maximum() / 2 + 3); }},
        {"scrolled right to the end", [&] { h->setValue(h->maximum()); }},
    };
    // Heights that leave the bottom row in view at every offset of a row.
    for (const int height : {300, 300 + rowH / 3, 300 + rowH / 2, 300 + 2 * rowH / 3}) {
        grid.resize(600, height);
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(way.way) + " at height " + std::to_string(height));
            v->setValue(0);
            h->setValue(0);
            QRect cell;
            ASSERT_TRUE(grid.CellRect(2, last, &cell));
            grid.setFocus();
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
            QApplication::processEvents();
            const QImage before = grid.viewport()->grab().toImage();
            way.scroll();
            QApplication::processEvents();
            ASSERT_TRUE(v->value() > 0 || h->value() > 0) << "nothing scrolled";
            const QImage after = grid.viewport()->grab().toImage();
            const int fixedH = grid.GetFixedRowHeight(), fixedW = grid.GetFixedColumnWidth();
            // The headings of the columns in view: those that did not move sideways.
            const int headingsW = h->value() == 0 ? after.width() : fixedW;
            EXPECT_EQ(after.copy(0, 0, headingsW, fixedH), before.copy(0, 0, headingsW, fixedH));
            // The anchored column of the rows in view: those that did not move up.
            if (v->value() == 0) {
                EXPECT_EQ(after.copy(0, 0, fixedW, after.height()), before.copy(0, 0, fixedW, before.height()));
            }
        }
    }
}

// Heading texts are measured, and drawn in the focus row and column, in a weight-600 copy of the
// grid font whatever the grid font's own weight: a bold grid font's headings do not turn thin.
TEST(GridFonts, BoldMeasuringCopyIsWeight600ForEveryGridFont)
{
    for (const int weight : {400, 700}) {
        CGridCtrl grid;
        LogFont font;
        font.lfHeight = -13;
        font.lfWeight = weight;
        font.setFaceName("DejaVu Sans");
        grid.SetGridFont(font);
        QFont expected = FontFromLogFont(font);
        expected.setWeight(QFont::DemiBold);
        grid.SetRowCount(1);
        grid.SetFixedRowCount(1);
        const int c = grid.InsertUserColumn(-1, "");
        grid.AutoSizeColumn(c);   // an empty column measures its empty heading as the sample
        EXPECT_EQ(grid.GetColumnWidth(c),
                  QFontMetrics(expected).horizontalAdvance(QStringLiteral("111 11/11")) + 4 * grid.m_margin)
            << weight;
    }
}

// A default-format column writes its whole numbers with two decimals once it shows decimals. A
// whole number already on screen when the first decimals arrive is drawn again: what the screen
// shows is what the grid draws now (an option sheet's puts showed "0" above "-78.43").
TEST(DefaultFormatColumn, WholeNumbersOnScreenLineUpWhenTheFirstDecimalsArrive)
{
    ScopedFakeMarketData fake;
    CGridCtrl grid;
    grid.resize(400, 200);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    const int sym = grid.InsertUserColumn(-1, "Symbol");
    grid.GetCell(0, sym)->m_exStates = kExSymbolCell;
    const int pct = grid.InsertFormulaColumn(-1, "NetPct", "Last");   // DontCare
    std::vector<int> at;
    for (const char* symbol : {"AAA", "BBB"}) {
        fake.md.SetQuote(symbol, 3, 0.0, "0");
        at.push_back(grid.InsertRow(symbol));
    }
    grid.MoveFocusTo(at[1], sym);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    std::int64_t now = 100000;
    auto settle = [&] {
        grid.RefreshPass(now += 1000, {1, 0, grid.GetRowCount() - 1, grid.GetColumnCount() - 1});
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
    };
    auto onScreen = [&](int r) {
        QRect rect;
        EXPECT_TRUE(grid.CellRect(r, pct, &rect));
        const QPoint at = grid.viewport()->mapTo(&grid, rect.topLeft());
        return grid.screen()->grabWindow(grid.winId(), at.x(), at.y(), rect.width(), rect.height()).toImage();
    };
    auto drawnNow = [&](int r) {
        QRect rect;
        EXPECT_TRUE(grid.CellRect(r, pct, &rect));
        return grid.viewport()->grab(rect).toImage();
    };
    settle();
    ASSERT_EQ(grid.GetCellLook(at[0], pct).text, "0");
    ASSERT_TRUE(onScreen(at[0]) == drawnNow(at[0])) << "the screen shows what the grid draws";
    fake.md.SetQuote("BBB", 3, -78.43, "-78.43");
    settle();
    EXPECT_EQ(grid.GetCellLook(at[0], pct).text, "0.00");
    EXPECT_TRUE(onScreen(at[0]) == drawnNow(at[0])) << "the 0 drawn before is drawn again as 0.00";
}

namespace {

// Counts the paints of a widget, so a test can look at the screen right after the first paint
// that follows an input, before anything else repaints.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

// The headings of the focus row and column are drawn pressed. Whatever moves the focus (a key, a
// click, the program), the first paint after the move shows the headings it reached pressed and
// those it left raised again.
TEST_F(ShownGrid, TheFirstPaintAfterAFocusMoveShowsWhichHeadingsHoldTheFocus)
{
    grid.StopGridTimers();
    grid.SetShowColHeader(true);   // row numbers in column 0
    const int noteCol = grid.FindColumnByHeading("Note"), lastCol = grid.FindColumnByHeading("Last");
    const int symCol = grid.FindColumnByHeading("Symbol");
    ASSERT_TRUE(grid.ShowsRowNumbers());
    grid.setFocus();
    QApplication::processEvents();
    PaintCounter paints(grid.viewport());
    const auto screenOf = [this](int r, int c) {
        QRect rect;
        EXPECT_TRUE(grid.CellRect(r, c, &rect));
        const QPoint at = grid.viewport()->mapTo(&grid, rect.topLeft());
        return grid.screen()->grabWindow(grid.winId(), at.x(), at.y(), rect.width(), rect.height()).toImage();
    };
    const auto drawnNow = [this](int r, int c) {
        QRect rect;
        EXPECT_TRUE(grid.CellRect(r, c, &rect));
        return grid.viewport()->grab(rect).toImage();
    };
    const auto click = [this](int r, int c) {
        QRect rect;
        ASSERT_TRUE(grid.CellRect(r, c, &rect));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, rect.center());
    };
    const struct {
        const char* move;
        std::function<void()> act;
        GridCellId to;
    } moves[] = {
        {"a click", [&] { click(3, noteCol); }, {3, noteCol}},
        {"Right", [&] { QTest::keyClick(&grid, Qt::Key_Right); }, {3, lastCol}},
        {"Down", [&] { QTest::keyClick(&grid, Qt::Key_Down); }, {4, lastCol}},
        {"Left", [&] { QTest::keyClick(&grid, Qt::Key_Left); }, {4, noteCol}},
        {"Up", [&] { QTest::keyClick(&grid, Qt::Key_Up); }, {3, noteCol}},
        {"Right again", [&] { QTest::keyClick(&grid, Qt::Key_Right); }, {3, lastCol}},
        {"Tab past the last column", [&] { QTest::keyClick(&grid, Qt::Key_Tab); }, {4, symCol}},
        {"the program", [&] { grid.MoveFocusTo(6, lastCol); }, {6, lastCol}},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.move);
        // Settle first, so the screen shows the focus where it stands.
        grid.viewport()->repaint();
        QApplication::processEvents();
        const GridCellId from = grid.GetFocusCell();
        const int before = paints.count;
        m.act();
        ASSERT_EQ(grid.GetFocusCell(), m.to);
        ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > before; }, 10000));
        struct Heading {
            const char* which;
            int r, c;
            bool pressed;
        };
        std::vector<Heading> headings = {{"new column's heading", 0, m.to.col, true},
                                         {"new row's number", m.to.row, 0, true}};
        if (from.IsValid() && from.col != m.to.col)
            headings.push_back({"old column's heading", 0, from.col, false});
        if (from.IsValid() && from.row != m.to.row)
            headings.push_back({"old row's number", from.row, 0, false});
        for (const Heading& h : headings) {
            SCOPED_TRACE(h.which);
            EXPECT_EQ(grid.GetFixedCellLook(h.r, h.c).bold, h.pressed);
            EXPECT_TRUE(screenOf(h.r, h.c) == drawnNow(h.r, h.c)) << "the screen shows an older focus";
        }
    }
}

// The key that ends an in-place edit goes on as a key of the grid (Enter as Down): the focus and
// the selection move as that key moves them, and the edit opens again on the cell the focus
// reached, as long as that cell can be edited. Escape goes nowhere.
TEST_F(ShownGrid, TheKeyThatEndsAnEditMovesOnAndEditsTheNextCell)
{
    grid.StopGridTimers();
    const int memo = grid.InsertUserColumn(note + 1, "Memo");
    const int lastCol = grid.FindColumnByHeading("Last");
    const int lastRow = grid.GetRowCount() - 1;
    // The edit box keeps Left, Right, Home and End for its own caret; an in-place list ends its
    // edit with them, so they reach the grid as the key that ended the edit.
    const auto endedBy = [this](int key) {
        auto* edit = qobject_cast<CCellEdit*>(grid.InPlaceEdit());
        ASSERT_NE(edit, nullptr);
        emit edit->editEnded(edit->Row(), edit->Column(), edit->text(), key);
    };
    const struct {
        const char* key;
        std::function<void()> end;
        GridCellId focus;
        bool editing;
    } cases[] = {
        {"Enter", [&] { QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Return); }, {5, note}, true},   // from row 4
        {"Down", [&] { QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Down); }, {6, note}, true},
        {"Up", [&] { QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Up); }, {4, note}, true},
        {"Tab", [&] { QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Tab); }, {5, memo}, true},
        {"Shift+Tab", [&] { QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Backtab, Qt::ShiftModifier); }, {5, sym}, true},
        {"Escape", [&] { QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Escape); }, {5, note}, false},
        {"Right", [&] { endedBy(Qt::Key_Right); }, {5, memo}, true},
        {"Left", [&] { endedBy(Qt::Key_Left); }, {5, sym}, true},
        {"Home", [&] { endedBy(Qt::Key_Home); }, {1, note}, true},
        {"End", [&] { endedBy(Qt::Key_End); }, {lastRow, note}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        if (grid.IsEditing())
            QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Escape);
        grid.verticalScrollBar()->setValue(0);
        const int start = c.key == std::string("Enter") ? 4 : 5;
        grid.SetItemText(start, note, "");
        QRect rect;
        ASSERT_TRUE(grid.CellRect(start, note, &rect));
        grid.setFocus();
        grid.MoveFocusTo(-1, -1);   // a click on the focus cell would begin an edit of its own
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_EQ(grid.GetFocusCell(), (GridCellId{start, note}));
        QTest::keyClicks(&grid, "x");
        ASSERT_TRUE(grid.IsEditing());
        QTest::keyClicks(grid.InPlaceEdit(), "yz");
        c.end();
        EXPECT_EQ(grid.GetItemText(start, note), c.editing ? "xyz" : "");
        EXPECT_EQ(grid.GetFocusCell(), c.focus);
        EXPECT_EQ(grid.SelectedCells(), (std::set<std::pair<int, int>>{{c.focus.row, c.focus.col}}))
            << "the selection follows the focus";
        EXPECT_EQ(grid.IsEditing(), c.editing);
        if (c.editing && grid.IsEditing()) {
            EXPECT_EQ(grid.m_editCell, c.focus);
            // Begun by a key: the cell's text stands selected, to be typed over.
            EXPECT_EQ(grid.InPlaceEdit()->selectedText(), grid.InPlaceEdit()->text());
        }
    }
    if (grid.IsEditing())
        QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Escape);

    // Tab onto a cell that cannot be edited (a formula's): the focus moves there, no edit opens.
    grid.SetItemText(5, memo, "");
    grid.MoveFocusTo(5, memo);
    QTest::keyClicks(&grid, "m");
    ASSERT_TRUE(grid.IsEditing());
    QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Tab);
    EXPECT_EQ(grid.GetItemText(5, memo), "m");
    EXPECT_EQ(grid.GetFocusCell(), (GridCellId{5, lastCol}));
    EXPECT_FALSE(grid.IsEditing());

    // Enter on the last row goes on as Down there: a new row, and the edit opens on it.
    grid.MoveFocusTo(lastRow, note);
    grid.EnsureVisible(lastRow, note);
    QTest::keyClicks(&grid, "w");
    ASSERT_TRUE(grid.IsEditing());
    QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Return);
    EXPECT_EQ(grid.GetItemText(lastRow, note), "w");
    EXPECT_EQ(grid.GetRowCount(), lastRow + 2);
    EXPECT_EQ(grid.GetFocusCell(), (GridCellId{lastRow + 1, note}));
    ASSERT_TRUE(grid.IsEditing());
    EXPECT_EQ(grid.m_editCell, (GridCellId{lastRow + 1, note}));
    EXPECT_TRUE(grid.viewport()->rect().contains(grid.InPlaceEdit()->geometry().center())) << "the edit is in view";
}

// Resizing the grid ends an open edit as losing the focus does: what was typed is kept.
TEST_F(ShownGrid, AResizeEndsAnEditKeepingItsText)
{
    grid.setFocus();
    grid.MoveFocusTo(3, note);
    QTest::keyClicks(&grid, "a");
    ASSERT_TRUE(grid.IsEditing());
    QTest::keyClicks(grid.InPlaceEdit(), "bc");
    grid.resize(500, 250);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !grid.IsEditing(); }, 10000));
    EXPECT_EQ(grid.GetItemText(3, note), "abc");
    EXPECT_EQ(grid.GetFocusCell(), (GridCellId{3, note}));
}

// A change of the system colours: the grid's colours still taken from the old system colours
// follow the new ones; colours the sheet chose stay.
TEST(GridSystemColours, ColoursTakenFromTheSystemFollowItsChange)
{
    CGridCtrl grid;
    GridSettings& s = grid.m_settings;
    s.textColour = s.windowText;
    s.fixedTextColour = s.windowText;
    s.fixedBkColour = s.face3D;
    s.bkColour = s.shadow;
    s.textBkColour = 0x00FFFF;   // the sheet's own
    QPalette p = grid.palette();
    p.setColor(QPalette::WindowText, QColor(0x11, 0x22, 0x33));
    p.setColor(QPalette::Base, QColor(0x44, 0x55, 0x66));
    p.setColor(QPalette::Button, QColor(0x77, 0x88, 0x99));
    p.setColor(QPalette::Dark, QColor(0xAA, 0xBB, 0xCC));
    grid.setPalette(p);   // sends the palette change
    EXPECT_EQ(s.windowText, 0x332211u);
    EXPECT_EQ(s.window, 0x665544u);
    EXPECT_EQ(s.face3D, 0x998877u);
    EXPECT_EQ(s.shadow, 0xCCBBAAu);
    EXPECT_EQ(s.textColour, 0x332211u);
    EXPECT_EQ(s.fixedTextColour, 0x332211u);
    EXPECT_EQ(s.fixedBkColour, 0x998877u);
    EXPECT_EQ(s.bkColour, 0xCCBBAAu);
    EXPECT_EQ(s.textBkColour, 0x00FFFFu);
    // A second change follows on from the colours now cached.
    p.setColor(QPalette::Base, QColor(0x01, 0x02, 0x03));
    s.textBkColour = s.window;
    grid.setPalette(p);
    EXPECT_EQ(s.textBkColour, 0x030201u);
    EXPECT_EQ(s.fixedBkColour, 0x998877u);
}

namespace {

// An application palette no style gives, in force while the object lives.
class DistinctPalette {
public:
    DistinctPalette()
    {
        QPalette p = m_saved;
        p.setColor(QPalette::WindowText, QColor(0x11, 0x22, 0x33));
        p.setColor(QPalette::Base, QColor(0x44, 0x55, 0x66));
        p.setColor(QPalette::Button, QColor(0x77, 0x88, 0x99));
        p.setColor(QPalette::Dark, QColor(0xAA, 0xBB, 0xCC));
        p.setColor(QPalette::HighlightedText, QColor(0xDD, 0xEE, 0x01));
        p.setColor(QPalette::Highlight, QColor(0x02, 0x13, 0x24));
        QApplication::setPalette(p);
    }
    ~DistinctPalette() { QApplication::setPalette(m_saved); }
    // The palette's colours as the grid stores them.
    static constexpr GridColor windowText = 0x332211, window = 0x665544, face = 0x998877, shadow = 0xCCBBAA,
                               highlightText = 0x01EEDD, highlight = 0x241302;

private:
    const QPalette m_saved = QApplication::palette();
};

// The pixel drawn at a point of the grid's window.
QColor DrawnAt(CGridCtrl& grid, QPoint at) { return grid.viewport()->grab().toImage().pixelColor(at); }

QColor Qcolour(GridColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// The value a definition's basics line gives a key, or "" when it has none.
std::string BasicsValue(const QByteArray& definition, const std::string& key)
{
    for (const QByteArray& line : definition.split('\n'))
        if (line.startsWith(QByteArray::fromStdString(key + "=")))
            return line.mid(int(key.size()) + 1).toStdString();
    return {};
}

} // namespace

// A grid made under some system colours starts in them: the four it keeps, the selection pair,
// and the colours taken from them, as it draws them.
TEST(GridSystemColours, AGridStartsInTheSystemColoursOfItsMaking)
{
    ScopedFakeMarketData fake;
    const DistinctPalette palette;
    CGridCtrl grid(3, 2, 1, 0);
    const GridSettings& s = grid.m_settings;
    const struct {
        const char* slot;
        GridColor now, wanted;
    } colours[] = {
        {"window text", s.windowText, DistinctPalette::windowText},
        {"window", s.window, DistinctPalette::window},
        {"3D face", s.face3D, DistinctPalette::face},
        {"3D shadow", s.shadow, DistinctPalette::shadow},
        {"selection text", s.selText, DistinctPalette::highlightText},
        {"selection background", s.selTextBk, DistinctPalette::highlight},
        {"cell text", s.textColour, DistinctPalette::windowText},
        {"cell background", s.textBkColour, DistinctPalette::window},
        {"outside the cells", s.bkColour, DistinctPalette::shadow},
        {"fixed text", s.fixedTextColour, DistinctPalette::windowText},
        {"fixed background", s.fixedBkColour, DistinctPalette::face},
    };
    for (const auto& slot : colours)
        EXPECT_EQ(slot.now, slot.wanted) << slot.slot;

    // Drawn: a heading in the face colour, a cell in the window colour, the rest in the shadow.
    grid.resize(400, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.GetCell(2, 1)->m_text = "A";   // an empty cell is drawn in the white slot
    QRect heading, cell;
    ASSERT_TRUE(grid.CellRect(0, 1, &heading));
    ASSERT_TRUE(grid.CellRect(2, 1, &cell));
    EXPECT_EQ(DrawnAt(grid, heading.center()), Qcolour(DistinctPalette::face));
    EXPECT_EQ(DrawnAt(grid, QPoint(cell.right() - 3, cell.center().y())), Qcolour(DistinctPalette::window));
    EXPECT_EQ(DrawnAt(grid, QPoint(cell.right() + 20, cell.bottom() + 20)), Qcolour(DistinctPalette::shadow));
}

// The colours a grid takes when it is made follow a later change of the system colours; a
// selection colour the sheet chose stays.
TEST(GridSystemColours, ColoursTakenWhenMadeFollowALaterChange)
{
    std::unique_ptr<CGridCtrl> grid;
    {
        const DistinctPalette palette;
        grid = std::make_unique<CGridCtrl>();
        grid->m_settings.selTextBk = 0x00FFFF;   // the sheet's own
    }
    const QPalette now = QApplication::palette();
    grid->setPalette(now);   // sends the palette change
    const auto ref = [&now](QPalette::ColorRole role) {
        const QColor q = now.color(QPalette::Active, role);
        return GridColor(q.red() | q.green() << 8 | q.blue() << 16);
    };
    const GridSettings& s = grid->m_settings;
    ASSERT_NE(ref(QPalette::Button), DistinctPalette::face);
    EXPECT_EQ(s.face3D, ref(QPalette::Button));
    EXPECT_EQ(s.fixedBkColour, ref(QPalette::Button));
    EXPECT_EQ(s.textColour, ref(QPalette::WindowText));
    EXPECT_EQ(s.fixedTextColour, ref(QPalette::WindowText));
    EXPECT_EQ(s.textBkColour, ref(QPalette::Base));
    EXPECT_EQ(s.bkColour, ref(QPalette::Dark));
    EXPECT_EQ(s.selTextBk, 0x00FFFFu);
}

// A sheet read into a grid made under some system colours keeps the colours its file stores.
TEST(GridSystemColours, ASheetReadAfterwardsKeepsItsOwnColours)
{
    CGridModel stored;
    stored.SetRowCount(1);
    stored.SetFixedRowCount(1);
    stored.InsertUserColumn(-1, "Symbol");
    stored.m_settings.fixedBkColour = 0x123456;
    stored.m_settings.bkColour = 0x654321;
    stored.m_settings.selTextBk = 0x0A0B0C;
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    SaveGridDefinition(stored, file, 0);
    file.close();

    const DistinctPalette palette;
    CGridCtrl grid;
    ASSERT_EQ(grid.m_settings.fixedBkColour, DistinctPalette::face);
    file.open(QIODevice::ReadOnly);
    ReadGridDefinition(grid, file, false, true);
    const GridSettings& s = grid.m_settings;
    EXPECT_EQ(s.fixedBkColour, 0x123456u);
    EXPECT_EQ(s.bkColour, 0x654321u);
    EXPECT_EQ(s.selTextBk, 0x0A0B0Cu);
    // The system colours the file was saved under come with it.
    EXPECT_EQ(s.face3D, stored.m_settings.face3D);
    EXPECT_EQ(s.shadow, stored.m_settings.shadow);
}

// A new sheet of every kind sets its own colours over the grid's: made under some system
// colours, it saves the same colours as under any other, with the system colours they match.
TEST(GridSystemColours, ANewSheetKeepsItsOwnColours)
{
    ScopedFakeMarketData fake;
    for (const SheetKind kind : {SheetKind::Quote, SheetKind::Option, SheetKind::Alert, SheetKind::HotList,
                                 SheetKind::Scanner}) {
        SCOPED_TRACE(int(kind));
        const DistinctPalette palette;
        CGridCtrl grid;
        SetUpSheetGrid(grid, kind);
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        SaveGridDefinition(grid, file, 0);
        const std::pair<const char*, GridColor> saved[] = {
            {"WindowText", 0},          {"WindowColour", 0xFFFFFF}, {"3DFace", 0xC0C0C0},
            {"Shadow", 0x808080},       {"SelTextColour", 0xFFFFFF}, {"SelTextBkColour", 0xFF0000},
            {"TextColour", 0},          {"TextBkColour", 0xFFFFFF}, {"BkColour", 0x808080},
            {"FixedTextColour", 0},     {"FixedBkColour", 0xC0C0C0}};
        for (const auto& [key, value] : saved)
            EXPECT_EQ(BasicsValue(file.data(), key), std::to_string(value)) << key;
    }
}

namespace {
// The cells of the block between two corners.
std::set<std::pair<int, int>> Block(int r0, int c0, int r1, int c1)
{
    std::set<std::pair<int, int>> cells;
    for (int r = std::min(r0, r1); r <= std::max(r0, r1); ++r)
        for (int c = std::min(c0, c1); c <= std::max(c0, c1); ++c)
            cells.insert({r, c});
    return cells;
}
std::set<std::pair<int, int>> Joined(std::set<std::pair<int, int>> a, const std::set<std::pair<int, int>>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}
} // namespace

// Ctrl with a click keeps what was selected and adds the clicked cell (with Shift, the block from
// the last clicked cell); a click without Ctrl, or a key that moves the focus, starts anew from
// the last clicked cell. A right click chooses as a left click does for the menu after it:
// without a key the one cell, with Shift or Ctrl the block from the last clicked cell, keeping
// what Ctrl kept.
TEST_F(ShownGrid, CtrlClicksAddToTheSelectionAndRightClicksExtendWithShiftOrCtrl)
{
    const Qt::KeyboardModifiers none, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    const auto click = [this](Qt::MouseButton button, int r, int c, Qt::KeyboardModifiers keys) {
        QRect rect;
        ASSERT_TRUE(grid.CellRect(r, c, &rect));
        QTest::mouseClick(grid.viewport(), button, keys, rect.center());
    };
    const auto left = [&](int r, int c, Qt::KeyboardModifiers keys = {}) { click(Qt::LeftButton, r, c, keys); };
    const auto right = [&](int r, int c, Qt::KeyboardModifiers keys = {}) { click(Qt::RightButton, r, c, keys); };
    const struct {
        const char* gesture;
        std::function<void()> act;
        std::set<std::pair<int, int>> selected;
        GridCellId focus;
    } cases[] = {
        {"Ctrl+clicks add cells", [&] { left(3, note); left(6, note, ctrl); left(8, last, ctrl); },
         {{3, note}, {6, note}, {8, last}}, {8, last}},
        {"Ctrl+Shift+click adds the block from the Ctrl-clicked cell",
         [&] { left(3, note); left(6, note, ctrl); left(8, last, ctrl | shift); },
         Joined({{3, note}}, Block(6, note, 8, last)), {8, last}},
        {"Shift+click after a Ctrl+click extends from the Ctrl-clicked cell alone",
         [&] { left(3, note); left(6, note, ctrl); left(8, note, shift); }, Block(6, note, 8, note), {8, note}},
        {"a plain click after Ctrl+clicks starts anew", [&] { left(3, note); left(6, note, ctrl); left(9, last); },
         {{9, last}}, {9, last}},
        {"a key after Ctrl+clicks starts anew", [&] {
             left(3, note);
             left(6, note, ctrl);
             QTest::keyClick(&grid, Qt::Key_Down);
         }, {{7, note}}, {7, note}},
        {"Shift+Down after a Ctrl+click extends from it alone", [&] {
             left(3, note);
             left(6, note, ctrl);
             QTest::keyClick(&grid, Qt::Key_Down, shift);
         }, Block(6, note, 7, note), {7, note}},
        {"a plain right click takes the one cell", [&] { left(3, note); left(6, note, ctrl); right(8, last); },
         {{8, last}}, {8, last}},
        {"Shift+right click takes the block from the clicked cell", [&] { left(3, note); right(6, last, shift); },
         Block(3, note, 6, last), {6, last}},
        {"Ctrl+right click keeps what Ctrl kept", [&] { left(3, note); left(6, note, ctrl); right(8, note, ctrl); },
         Joined({{3, note}}, Block(6, note, 8, note)), {8, note}},
        {"Shift+right click after a Ctrl+click", [&] { left(3, note); left(6, note, ctrl); right(8, note, shift); },
         Joined({{3, note}}, Block(6, note, 8, note)), {8, note}},
    };
    for (const int drags : {0, 1}) {
        grid.m_settings.allowDragAndDrop = drags;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.gesture) + (drags ? ", dragging grid" : ""));
            grid.ClearSelection();
            grid.MoveFocusTo(1, note);
            grid.setFocus();
            c.act();
            EXPECT_EQ(grid.SelectedCells(), c.selected);
            EXPECT_EQ(grid.GetFocusCell(), c.focus);
            for (const auto& [r, col] : c.selected)
                EXPECT_TRUE(grid.GetItemState(r, col) & kCellSelected) << r << "," << col;
        }
    }
    // A selection cleared (a sort, a row deleted) lets go of what Ctrl kept.
    left(3, note);
    left(6, note, ctrl);
    grid.ClearSelection();
    left(8, note, shift);
    EXPECT_EQ(grid.SelectedCells(), Block(6, note, 8, note));
    EXPECT_FALSE(grid.GetItemState(3, note) & kCellSelected);
}

// A fixed row below the heading (an alert link's row) takes clicks as the heading row takes them
// where a click does not sort: a click selects its column's data rows (Shift: from the focus
// column; a drag along it the columns passed), and a left click also turns the link's box; a
// right click turns nothing, sorts nothing and leaves the selection to the rows menu after it. Its edges in the number column size it as a data
// row's edges size theirs: the edge above it sizes the heading row, the edge below it itself.
// A left click there, as on the heading, puts the focus in the first data row of its column.
TEST_F(ShownGrid, AFixedRowBelowTheHeadingSelectsItsColumnsAndSizesByItsEdges)
{
    grid.SetShowColHeader(true);
    grid.m_settings.allowRowResize = 1;
    const int noteCol = note + 1, lastCol = last + 1;
    CGridAlertLink* link = grid.AddAlertLink("L", "", false);
    ASSERT_EQ(grid.GetFixedRowCount(), 2);
    grid.ComputeScrollBars();
    const auto columns = [this](int first, int lastColumn) {
        std::set<std::pair<int, int>> cells;
        for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r)
            for (int c = first; c <= lastColumn; ++c)
                cells.insert({r, c});
        return cells;
    };
    const auto at = [this](int r, int c) {
        QRect rect;
        EXPECT_TRUE(grid.CellRect(r, c, &rect));
        return rect.center();
    };
    const auto boxState = [&](int c) {
        for (const auto& cond : link->m_conditions)
            if (cond.key == grid.GetCell(0, c))
                return cond.state;
        return 2;
    };
    const struct {
        const char* gesture;
        std::function<void()> act;
        std::set<std::pair<int, int>> selected;
        int noteBox, lastBox;
        int focusCol;   // the focus then lies in the first data row of this column; -1: where it was
    } cases[] = {
        {"left click", [&] { QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at(1, lastCol)); },
         columns(lastCol, lastCol), 2, 0, lastCol},
        {"Shift+left click", [&] { QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, at(1, lastCol)); },
         columns(noteCol, lastCol), 2, 0, lastCol},
        {"right click", [&] { QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, at(1, noteCol)); },
         {}, 2, 2, -1},
        {"drag along the row", [&] {
             QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, at(1, noteCol));
             const QPoint to = at(1, lastCol);
             QMouseEvent move(QEvent::MouseMove, QPointF(to), grid.viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                              Qt::LeftButton, {});
             QApplication::sendEvent(grid.viewport(), &move);
             QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, to);
         }, columns(noteCol, lastCol), 0, 2, noteCol},
    };
    for (const int drags : {0, 1}) {
        grid.m_settings.allowDragAndDrop = drags;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.gesture) + (drags ? ", dragging grid" : ""));
            link->m_conditions.clear();
            grid.ClearSelection();
            grid.MoveFocusTo(3, noteCol);
            grid.setFocus();
            c.act();
            EXPECT_EQ(grid.SelectedCells(), c.selected);
            EXPECT_EQ(boxState(noteCol), c.noteBox);
            EXPECT_EQ(boxState(lastCol), c.lastBox);
            EXPECT_EQ(grid.GetFocusCell(), (c.focusCol < 0 ? GridCellId{3, noteCol} : GridCellId{2, c.focusCol}));
            EXPECT_TRUE(grid.m_sortKeys.empty());
            EXPECT_EQ(grid.GetRowSymbol(2), "S0");
        }
    }

    // The edges: dragged down 7 pixels, the row above the edge grows by 7.
    for (const int row : {0, 1}) {
        SCOPED_TRACE(row);
        QRect number;
        ASSERT_TRUE(grid.CellRect(row, 0, &number));
        const int before = grid.GetRowHeight(row), dataBefore = grid.GetRowHeight(2);
        const QPoint edge(number.center().x(), number.bottom() + 1);
        QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, edge);
        const QPoint to = edge + QPoint(0, 7);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), grid.viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(grid.viewport(), &move);
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, to);
        EXPECT_EQ(grid.GetRowHeight(row), before + 7);
        EXPECT_EQ(grid.GetRowHeight(2), dataBefore);
    }
}

// Scrolled, the first row in view meets the heading row: the edge between them sizes the heading
// row, never the row scrolled out of view above.
TEST_F(ShownGrid, TheEdgeUnderTheHeadingsOfAScrolledGridSizesTheHeadingRow)
{
    grid.SetShowColHeader(true);
    grid.m_settings.allowRowResize = 1;
    grid.ComputeScrollBars();
    grid.ScrollLines(Qt::Vertical, 3);
    const int first = grid.TopLeftScrollCell().row;
    ASSERT_GT(first, 1);
    QRect number;
    ASSERT_TRUE(grid.CellRect(first, 0, &number));
    const int heading = grid.GetRowHeight(0), above = grid.GetRowHeight(first - 1), own = grid.GetRowHeight(first);
    const QPoint edge(number.center().x(), number.top());
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, edge);
    const QPoint to = edge + QPoint(0, 6);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), grid.viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(grid.viewport(), &move);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(grid.GetRowHeight(0), heading + 6);
    EXPECT_EQ(grid.GetRowHeight(first - 1), above);
    EXPECT_EQ(grid.GetRowHeight(first), own);
}

namespace {

// A printer whose every new page fails, as when the printer stops taking the job part-way.
class PrinterRefusingNewPages : public QPrinter {
public:
    bool newPage() override { return false; }
};

// Page 1 of a PDF as a black-and-white picture at 144 dots per inch (two dots a point), drawn
// without smoothing so that a line reads as dark dots.
QImage FirstPageOf(const QString& pdf, const QString& folder)
{
    QProcess tool;
    const QString stem = folder + QStringLiteral("/page");
    tool.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-f"),
                                             QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                             QStringLiteral("-aa"), QStringLiteral("no"), QStringLiteral("-aaVector"),
                                             QStringLiteral("no"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                             pdf, stem});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return {};
    return QImage(stem + QStringLiteral(".png"));
}

// A word's box on page 1, in the picture's dots.
QRect WordBox(const QString& pdf, const QString& word)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                              QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    if (!tool.waitForFinished(60000))
        return {};
    const QString boxes = QString::fromUtf8(tool.readAllStandardOutput());
    const QRegularExpression box(QStringLiteral(
        "<word xMin=\"([^\"]*)\" yMin=\"([^\"]*)\" xMax=\"([^\"]*)\" yMax=\"([^\"]*)\">([^<]*)</word>"));
    for (auto it = box.globalMatch(boxes); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(5) == word)
            return QRect(QPoint(int(m.captured(1).toDouble() * 2), int(m.captured(2).toDouble() * 2)),
                         QPoint(int(m.captured(3).toDouble() * 2), int(m.captured(4).toDouble() * 2)));
    }
    return {};
}

bool IsDark(const QImage& image, int x, int y) { return image.valid(x, y) && qGray(image.pixel(x, y)) < 96; }

// The dark runs met going from one point to another along a row or a column of dots.
int DarkRunsBetween(const QImage& image, QPoint from, QPoint to)
{
    int runs = 0;
    bool inRun = false;
    const QPoint step(to.x() > from.x() ? 1 : to.x() < from.x() ? -1 : 0,
                      to.y() > from.y() ? 1 : to.y() < from.y() ? -1 : 0);
    for (QPoint at = from;; at += step) {
        const bool dark = IsDark(image, at.x(), at.y());
        runs += dark && !inRun;
        inRun = dark;
        if (at == to)
            break;
    }
    return runs;
}

} // namespace

// The sheet's empty row for typing the next symbol holds no data: it is not printed, and a
// sheet with nothing else prints nothing and says so.
TEST_F(ShownGrid, TheTypingRowIsNotPrinted)
{
    QTemporaryDir dir;
    {
        MessageBoxRecorder boxes;
        CGridCtrl empty;
        empty.SetRowCount(1);
        empty.SetFixedRowCount(1);
        empty.InsertUserColumn(-1, "Symbol");
        empty.KeepTypingRow();
        ASSERT_EQ(empty.GetRowCount(), 2);
        const QString path = dir.filePath("empty.pdf");
        PrintToPdfFile pdf(path);
        EXPECT_FALSE(empty.Print());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(boxes.boxes.size(), 1u);
        if (!boxes.boxes.empty())
            EXPECT_EQ(boxes.boxes.front().text, QStringLiteral("Nothing was printed: the sheet has no rows."));
    }
    const QString without = dir.filePath("without.pdf");
    {
        PrintToPdfFile pdf(without);
        ASSERT_TRUE(grid.Print());
    }
    // A typing row a page tall would take a page of its own.
    grid.KeepTypingRow();
    ASSERT_EQ(grid.TypingRow(), grid.GetRowCount() - 1);
    grid.SetRowHeight(grid.TypingRow(), 20000);
    const QString with = dir.filePath("with.pdf");
    {
        PrintToPdfFile pdf(with);
        ASSERT_TRUE(grid.Print());
    }
    ASSERT_GT(PrintToPdfFile::Pages(without), 0);
    EXPECT_EQ(PrintToPdfFile::Pages(with), PrintToPdfFile::Pages(without));
}

// A page the printer does not take ends the job as aborted: the user is told, and no file that
// looks whole is left behind.
TEST_F(ShownGrid, APageThePrinterDoesNotTakeAbortsThePrintout)
{
    QTemporaryDir dir;
    MessageBoxRecorder boxes;
    PrinterRefusingNewPages printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = dir.filePath("cut.pdf");
    printer.setOutputFileName(path);
    EXPECT_FALSE(grid.PrintTo(printer));
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes.front().text,
              QStringLiteral("The printout stopped early: the printer did not take a new page."));
}

// The printed grid lines close the grid on the outside: the top edge of the headings and of the
// page's first row, the left edge of the first column, in the headings as in the rows.
TEST_F(ShownGrid, PrintedGridLinesCloseTheTopAndLeftEdges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lines.pdf");
    grid.m_settings.gridLines = 3;
    {
        PrintToPdfFile pdf(path);
        ASSERT_TRUE(grid.Print());
    }
    const QImage page = FirstPageOf(path, dir.path());
    ASSERT_FALSE(page.isNull());
    const QRect heading = WordBox(path, QStringLiteral("Symbol"));
    const QRect first = WordBox(path, QStringLiteral("S0"));
    const QRect second = WordBox(path, QStringLiteral("S1"));
    ASSERT_TRUE(heading.isValid() && first.isValid() && second.isValid());
    const int rowHeight = second.center().y() - first.center().y();
    ASSERT_GT(rowHeight, 0);
    // Left of the words of column 0, within a row's height: the left edge, in the heading and in
    // the rows.
    for (const QRect& word : {heading, first})
        EXPECT_EQ(DarkRunsBetween(page, QPoint(word.left() - 1, word.center().y()),
                                  QPoint(word.left() - rowHeight, word.center().y())),
                  1)
            << word.left() << "," << word.center().y();
    // Above the heading's word, within a row's height: the heading's top edge. Between the
    // heading and the first row: the heading's bottom edge and the first row's top edge.
    const int x = first.center().x();
    EXPECT_GE(DarkRunsBetween(page, QPoint(x, heading.top() - 1), QPoint(x, heading.top() - rowHeight)), 1);
    EXPECT_GE(DarkRunsBetween(page, QPoint(x, heading.bottom() + 1), QPoint(x, first.top() - 1)), 1);
    EXPECT_EQ(DarkRunsBetween(page, QPoint(x, first.bottom() + 1), QPoint(x, second.top() - 1)), 1);

    // Without grid lines none of them is drawn.
    grid.m_settings.gridLines = 0;
    const QString bare = dir.filePath("bare.pdf");
    {
        PrintToPdfFile pdf(bare);
        ASSERT_TRUE(grid.Print());
    }
    const QImage plain = FirstPageOf(bare, dir.path());
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(DarkRunsBetween(plain, QPoint(first.left() - 1, first.center().y()),
                              QPoint(first.left() - rowHeight, first.center().y())),
              0);
    EXPECT_EQ(DarkRunsBetween(plain, QPoint(x, first.bottom() + 1), QPoint(x, second.top() - 1)), 0);
}

namespace {

// A shown grid of even rows and columns, more of both than its view holds, with no fixed
// column: a key can carry the focus past every edge of the view.
class KeyScrollGrid : public ::testing::Test {
protected:
    static constexpr int kRows = 40, kColumns = 12, kRowHeight = 20, kColumnWidth = 80;
    void SetUp() override
    {
        grid.SetRowCount(kRows);
        grid.SetFixedRowCount(1);
        for (int c = 0; c < kColumns; ++c)
            grid.InsertUserColumn(-1, "C" + std::to_string(c));
        for (int r = 0; r < kRows; ++r)
            grid.SetRowHeight(r, kRowHeight);
        for (int c = 0; c < kColumns; ++c)
            grid.SetColumnWidth(c, kColumnWidth);
        grid.show();
        Size(300, 150);
    }
    void Size(int w, int h)
    {
        grid.resize(w, h);
        QApplication::processEvents();
        grid.ComputeScrollBars();
    }
    // Whether the row (column) shows whole in the view, below the headings.
    bool RowWhole(int r)
    {
        QRect rect;
        return grid.CellRect(r, grid.TopLeftScrollCell().col, &rect) && rect.top() >= grid.GetFixedRowHeight() &&
               rect.bottom() < grid.viewport()->height();
    }
    bool ColumnWhole(int c)
    {
        QRect rect;
        return grid.CellRect(0, c, &rect) && rect.left() >= 0 && rect.right() < grid.viewport()->width();
    }
    int FirstWholeRow()
    {
        int r = 1;
        while (r + 1 < kRows && !RowWhole(r))
            ++r;
        return r;
    }
    int LastWholeRow()
    {
        int r = FirstWholeRow();
        while (r + 1 < kRows && RowWhole(r + 1))
            ++r;
        return r;
    }
    int FirstWholeColumn()
    {
        int c = 0;
        while (c + 1 < kColumns && !ColumnWhole(c))
            ++c;
        return c;
    }
    int LastWholeColumn()
    {
        int c = FirstWholeColumn();
        while (c + 1 < kColumns && ColumnWhole(c + 1))
            ++c;
        return c;
    }
    GridCellId FocusAt(int r, int c)
    {
        grid.MoveFocusTo(r, c);
        return grid.GetFocusCell();
    }

    CGridCtrl grid;
};

} // namespace

// A key that carries the focus out of the view brings its cell in and one line more the way the
// key went, so that the line the next press reaches already shows; a Tab that wrapped to the
// next (previous) row shows that row from its start (its end). The line more never takes the
// focus cell itself out of view, and a key whose cell is in view scrolls nothing.
TEST_F(KeyScrollGrid, AKeyPastTheViewScrollsOneLineBeyondItsCell)
{
    QScrollBar* v = grid.verticalScrollBar();
    QScrollBar* h = grid.horizontalScrollBar();
    const int lastCol = kColumns - 1;
    enum HorizontalAfter { Any, AtStart, AtEnd };
    const struct {
        const char* name;
        std::function<GridCellId()> setUp;   // scrolls and places the focus; answers the target
        std::function<void()> press;
        int rowsBeyond, colsBeyond;   // the neighbour of the target that must show whole too
        HorizontalAfter horizontal;
        bool scrolls;
    } cases[] = {
        {"Down past the bottom", [&] { const GridCellId f = FocusAt(LastWholeRow(), 2); return GridCellId{f.row + 1, 2}; },
         [&] { QTest::keyClick(&grid, Qt::Key_Down); }, 1, 0, Any, true},
        {"Up past the top", [&] { v->setValue(10 * kRowHeight); const GridCellId f = FocusAt(FirstWholeRow(), 2); return GridCellId{f.row - 1, 2}; },
         [&] { QTest::keyClick(&grid, Qt::Key_Up); }, -1, 0, Any, true},
        {"Right past the right edge", [&] { const GridCellId f = FocusAt(3, LastWholeColumn()); return GridCellId{3, f.col + 1}; },
         [&] { QTest::keyClick(&grid, Qt::Key_Right); }, 0, 1, Any, true},
        {"Left past the left edge", [&] { h->setValue(5 * kColumnWidth); const GridCellId f = FocusAt(3, FirstWholeColumn()); return GridCellId{3, f.col - 1}; },
         [&] { QTest::keyClick(&grid, Qt::Key_Left); }, 0, -1, Any, true},
        {"Tab past the right edge", [&] { const GridCellId f = FocusAt(3, LastWholeColumn()); return GridCellId{3, f.col + 1}; },
         [&] { QTest::keyClick(&grid, Qt::Key_Tab); }, 0, 1, Any, true},
        {"Shift+Tab past the left edge", [&] { h->setValue(5 * kColumnWidth); const GridCellId f = FocusAt(3, FirstWholeColumn()); return GridCellId{3, f.col - 1}; },
         [&] { QTest::keyClick(&grid, Qt::Key_Backtab, Qt::ShiftModifier); }, 0, -1, Any, true},
        {"Tab wrapping below the bottom", [&] { h->setValue(h->maximum()); const GridCellId f = FocusAt(LastWholeRow(), lastCol); return GridCellId{f.row + 1, 0}; },
         [&] { QTest::keyClick(&grid, Qt::Key_Tab); }, 1, 0, AtStart, true},
        {"Shift+Tab wrapping above the top", [&] { v->setValue(10 * kRowHeight); const GridCellId f = FocusAt(FirstWholeRow(), 0); return GridCellId{f.row - 1, lastCol}; },
         [&] { QTest::keyClick(&grid, Qt::Key_Backtab, Qt::ShiftModifier); }, -1, 0, AtEnd, true},
        {"Enter ending an edit on the bottom row", [&] { const GridCellId f = FocusAt(LastWholeRow(), 2); return GridCellId{f.row + 1, 2}; },
         [&] {
             QTest::keyClick(&grid, Qt::Key_F2);
             ASSERT_NE(grid.InPlaceEdit(), nullptr);
             QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Return);
         }, 1, 0, Any, true},
        {"Left wrapping to the last column", [&] { FocusAt(3, 0); return GridCellId{3, lastCol}; },
         [&] { QTest::keyClick(&grid, Qt::Key_Left); }, 0, 0, AtEnd, true},
        {"Right wrapping to the first column", [&] { h->setValue(h->maximum()); FocusAt(3, lastCol); return GridCellId{3, 0}; },
         [&] { QTest::keyClick(&grid, Qt::Key_Right); }, 0, 0, AtStart, true},
        {"Down in a view one row high", [&] { Size(300, 2 * kRowHeight + 5 + (grid.height() - grid.viewport()->height())); const GridCellId f = FocusAt(LastWholeRow(), 2); return GridCellId{f.row + 1, 2}; },
         [&] { QTest::keyClick(&grid, Qt::Key_Down); }, 0, 0, Any, true},
        {"Down within the view", [&] { FocusAt(2, 1); return GridCellId{3, 1}; },
         [&] { QTest::keyClick(&grid, Qt::Key_Down); }, 1, 0, Any, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (grid.IsEditing())
            QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Escape);
        Size(300, 150);
        v->setValue(0);
        h->setValue(0);
        grid.setFocus();
        const GridCellId target = c.setUp();
        ASSERT_FALSE(c.scrolls && RowWhole(target.row) && ColumnWhole(target.col)) << "the target shows already";
        const int vBefore = v->value(), hBefore = h->value();
        c.press();
        QApplication::processEvents();
        EXPECT_EQ(grid.GetFocusCell(), target);
        EXPECT_TRUE(RowWhole(target.row) && ColumnWhole(target.col)) << "the focus cell is cut off or out of view";
        EXPECT_TRUE(RowWhole(target.row + c.rowsBeyond)) << "row " << target.row + c.rowsBeyond << " does not show";
        EXPECT_TRUE(ColumnWhole(target.col + c.colsBeyond)) << "column " << target.col + c.colsBeyond << " does not show";
        if (c.horizontal == AtStart) {
            EXPECT_EQ(h->value(), 0);
        }
        if (c.horizontal == AtEnd) {
            EXPECT_EQ(h->value(), h->maximum());
        }
        if (!c.scrolls) {
            EXPECT_EQ(v->value(), vBefore);
            EXPECT_EQ(h->value(), hBefore);
        }
    }
}

// Enter tells the owner (-101) of the focus cell while no mouse action is under way, and with
// Ctrl held whatever the mouse is doing; a press of Enter while a selection is being drawn
// with the button held tells nothing.
TEST_F(ShownGrid, EnterTellsTheOwnerUnlessAMouseActionIsUnderWayWithoutCtrl)
{
    const struct {
        const char* name;
        bool buttonHeld;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool told;
    } cases[] = {
        {"Enter", false, Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter", false, Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Ctrl+Enter", false, Qt::Key_Return, Qt::ControlModifier, true},
        {"Enter with the button held", true, Qt::Key_Return, Qt::NoModifier, false},
        {"keypad Enter with the button held", true, Qt::Key_Enter, Qt::KeypadModifier, false},
        {"Ctrl+Enter with the button held", true, Qt::Key_Return, Qt::ControlModifier, true},
    };
    QRect pressed;
    ASSERT_TRUE(grid.CellRect(4, note, &pressed));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid.setFocus();
        grid.MoveFocusTo(2, note);
        if (c.buttonHeld) {
            QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::NoModifier, pressed.center());
            ASSERT_NE(grid.m_mouseMode, 0);
        }
        std::vector<std::pair<int, int>> told;
        const auto connection = QObject::connect(&grid, &CGridCtrl::gridNotify, [&told](int r, int col, int code) {
            if (code == -101)
                told.emplace_back(r, col);
        });
        QTest::keyClick(&grid, c.key, c.modifiers);
        QObject::disconnect(connection);
        if (c.buttonHeld)
            QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::NoModifier, pressed.center());
        using Cells = std::vector<std::pair<int, int>>;
        const GridCellId focus = grid.GetFocusCell();
        const Cells expected = c.told ? Cells{{focus.row, focus.col}} : Cells{};
        EXPECT_EQ(told, expected);
        EXPECT_FALSE(grid.IsEditing());
    }
}
