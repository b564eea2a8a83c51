#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>
#include <QHelpEvent>
#include <QtEndian>

#include "fake_market_data.h"
#include "sheets/grid/cell_editors.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/grid/grid_drag_data.h"
#include "sheets/grid/grid_drop_target.h"
#include "sheets/grid/title_tip.h"

using tq::test::ScopedFakeMarketData;

namespace {

struct Ended {
    QString text;
    int key = -1;
    int count = 0;
};

class Host : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(300, 100);
        parent.show();
        parent.activateWindow();
        QApplication::processEvents();
    }
    template <class Editor>
    void Watch(Editor* editor)
    {
        QObject::connect(editor, &Editor::editEnded, &parent, [this](int, int, const QString& text, int key) {
            ended.text = text, ended.key = key, ++ended.count;
        });
    }
    QWidget parent;
    Ended ended;
};

} // namespace

TEST_F(Host, EditBoxKeysEndOrStayAsStarted)
{
    const struct {
        const char* name;
        int first;                  // how the edit began
        std::vector<int> keys;      // pressed after it began
        int typed;                  // a character typed before the keys (0 none)
        bool ends;
        const char* text;           // reported
        int lastKey;
    } cases[] = {
        {"typed letter replaces the text", 'Q', {Qt::Key_Return}, 0, true, "Q", Qt::Key_Return},
        {"mouse start keeps the text", kEditStartedByMouse, {Qt::Key_Tab}, 0, true, "ABC", Qt::Key_Tab},
        {"mouse start: page keys stay inside", kEditStartedByMouse, {Qt::Key_PageUp, Qt::Key_PageDown}, 0, false, "", 0},
        {"mouse start: Down still ends", kEditStartedByMouse, {Qt::Key_PageUp, Qt::Key_Down}, 0, true, "ABC", Qt::Key_Down},
        {"typed start: Page Down ends", 'x', {Qt::Key_PageDown}, 0, true, "x", Qt::Key_PageDown},
        {"Escape reports the initial text", kEditStartedByMouse, {Qt::Key_Escape}, 'z', true, "ABC", Qt::Key_Escape},
        {"navigation start types nothing", 38, {Qt::Key_Up}, 0, true, "ABC", Qt::Key_Up},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ended = {};
        auto* edit = new CCellEdit(&parent, QRect(10, 10, 80, 20), 3, 4, QStringLiteral("ABC"), c.first);
        Watch(edit);
        QPointer<CCellEdit> alive(edit);
        if (c.typed) {
            edit->end(false);
            QTest::keyClick(edit, char(c.typed));
        }
        for (int key : c.keys)
            QTest::keyClick(edit, Qt::Key(key));
        EXPECT_EQ(ended.count, c.ends ? 1 : 0);
        if (c.ends) {
            EXPECT_EQ(ended.text, QString::fromLatin1(c.text));
            EXPECT_EQ(ended.key, c.lastKey);
        }
        delete alive.data();
    }
}

TEST_F(Host, EditBoxEndsOnceWhenTheFocusLeavesAndGrowsToTheParentEdge)
{
    QLineEdit other(&parent);
    other.show();
    auto* edit = new CCellEdit(&parent, QRect(50, 10, 40, 20), 0, 0, QString(), 'a');
    Watch(edit);
    // Typing a long text widens the edit, but never past the parent's right edge.
    const int before = edit->width();
    QTest::keyClicks(edit, QStringLiteral("bc"));
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    QTest::keyClicks(edit, QString(60, QLatin1Char('W')));
    EXPECT_GT(edit->width(), before);
    EXPECT_EQ(edit->geometry().right(), parent.contentsRect().right());
    other.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(ended.key, 0);
    EXPECT_TRUE(ended.text.startsWith(QStringLiteral("abcWWW")));
}

TEST_F(Host, InPlaceListEndsOnKeyReleaseAndMovementByHowItBegan)
{
    const QStringList items = {QStringLiteral("Buy"), QStringLiteral("Sell"), QStringLiteral("Hold")};
    // Escape comes back on the key's release with the initial choice.
    auto* list = new CCellCombo(&parent, QRect(10, 10, 80, 20), 1, 1, QStringLiteral("Sell"), items, false, 'x');
    Watch(list);
    list->setCurrentIndex(2);
    QTest::keyPress(list, Qt::Key_Escape);
    EXPECT_EQ(ended.count, 0);
    QTest::keyRelease(list, Qt::Key_Escape);
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(ended.text, QStringLiteral("Sell"));
    EXPECT_EQ(ended.key, Qt::Key_Escape);

    // Begun by the mouse, arrows move inside the list; with Ctrl (also from the edit child) they end it.
    ended = {};
    list = new CCellCombo(&parent, QRect(10, 10, 80, 20), 1, 1, QStringLiteral("Buy"), items, true, kEditStartedByMouse);
    Watch(list);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(ended.count, 0);
    QTest::keyClick(list->lineEdit(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(ended.key, Qt::Key_Up);
    EXPECT_EQ(ended.text, QStringLiteral("Sell"));

    // A drop-down list without edit field ends when the focus goes elsewhere.
    ended = {};
    QLineEdit other(&parent);
    other.show();
    list = new CCellCombo(&parent, QRect(10, 10, 80, 20), 1, 1, QStringLiteral("Hold"), items, false, kEditStartedByMouse);
    Watch(list);
    other.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(ended.text, QStringLiteral("Hold"));
}

namespace {
class Grid : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.resize(400, 200);
        grid.SetRowCount(1);
        grid.SetFixedRowCount(1);
        grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
        note = grid.InsertUserColumn(-1, "Note");
        grid.SetColumnWidth(note, 40);
        for (const char* s : {"IBM", "MSFT", "INTC"})
            grid.InsertRow(s);
        grid.SetItemText(1, note, "a long remark that cannot fit");
        grid.SetItemText(2, note, "ok");
        grid.m_settings.allowDragAndDrop = grid.m_settings.allowDrop = 1;
        grid.show();
        grid.activateWindow();
        grid.setFocus();
        QApplication::processEvents();
    }
    QPoint Center(int r, int c)
    {
        QRect rect;
        EXPECT_TRUE(grid.CellRect(r, c, &rect));
        return rect.center();
    }
    ScopedFakeMarketData fake;
    CGridCtrl grid;
    int note = -1;
};

void Drag(QWidget* target, QEvent::Type type, const QPoint& p, const QMimeData& data, Qt::KeyboardModifiers keys,
          bool* accepted = nullptr, Qt::DropAction* action = nullptr)
{
    if (type == QEvent::Drop) {
        QDropEvent e(p, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(target, &e);
        if (accepted)
            *accepted = e.isAccepted();
        if (action)
            *action = e.dropAction();
        return;
    }
    QDragMoveEvent e(p, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys,
                     type == QEvent::DragEnter ? QEvent::DragEnter : QEvent::DragMove);
    QApplication::sendEvent(target, &e);
    if (accepted)
        *accepted = e.isAccepted();
    if (action)
        *action = e.dropAction();
}
} // namespace

TEST_F(Grid, TitleTipShowsCutTextOnlyWhileTheMouseIsOverIt)
{
    ASSERT_TRUE(QApplication::focusWidget() || QApplication::activeWindow());
    CCellTextTip* tip = grid.TitleTip();
    QTest::mouseMove(grid.viewport(), Center(1, note));
    ASSERT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->Text(), QStringLiteral(" a long remark that cannot fit "));
    QRect cell;
    grid.CellRect(1, note, &cell);
    EXPECT_EQ(tip->geometry().topLeft(), grid.viewport()->mapToGlobal(cell.topLeft() + QPoint(grid.m_margin, 0)));
    EXPECT_EQ(tip->height(), cell.height());
    EXPECT_GT(tip->width(), cell.width());

    // Out of the cell it goes at once; a text that fits shows none.
    QTest::mouseMove(grid.viewport(), Center(2, note));
    EXPECT_FALSE(tip->isVisible());
    // ...unless asked to show always.
    QRect fits;
    grid.CellRect(2, note, &fits);
    EXPECT_TRUE(tip->Show(true, fits, QStringLiteral("ok"), grid.m_margin));
    tip->Hide();
    // A key hides it and still reaches the grid.
    QTest::mouseMove(grid.viewport(), Center(1, note));
    ASSERT_TRUE(tip->isVisible());
    grid.MoveFocusTo(1, note);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(grid.GetFocusCell().row, 2);
}

// The tip shows only for a text that does not fit: cell left + offset + text + offset past the
// cell's right edge (the first column after the cell) less the offset. A text ending exactly there
// fits.
TEST_F(Grid, TitleTipEdgeIsTheCellsRightEdge)
{
    ASSERT_TRUE(QApplication::focusWidget() || QApplication::activeWindow());
    CCellTextTip* tip = grid.TitleTip();
    const QFont font = grid.font();
    const QString text = QStringLiteral("edge case");
    const int textWidth = QFontMetrics(font).horizontalAdvance(QLatin1Char(' ') + text + QLatin1Char(' '));
    const int offset = grid.m_margin;
    const struct { int cellWidth; bool tip; } cases[] = {
        {textWidth + 3 * offset, false},       // ends exactly at the edge
        {textWidth + 3 * offset - 1, true},    // one pixel past it
        {textWidth + 3 * offset + 1, false},
    };
    for (const auto& c : cases) {
        tip->Hide();
        EXPECT_EQ(tip->Show(false, QRect(10, 5, c.cellWidth, 20), text, offset, QRect(), &font), c.tip) << c.cellWidth;
        EXPECT_EQ(tip->isVisible(), c.tip) << c.cellWidth;
    }
    tip->Hide();
}

// Which cells show a tip under the mouse: a cut text does, a symbol cell never, and a user
// cell holding a formula shows that formula even where its result fits.
TEST_F(Grid, TitleTipFollowsTheCellKind)
{
    const int symbol = 0;
    grid.SetColumnWidth(symbol, 20);   // "MSFT" is cut
    const int wide = grid.InsertUserColumn(-1, "Calc");
    grid.SetColumnWidth(wide, 300);
    fake.md.SetQuote("IBM", 3, 100.0);
    grid.ApplyEditedText(1, wide, "=Last");
    ASSERT_NE(grid.GetCell(1, wide)->m_formula, nullptr);
    const struct {
        int row, column;
        const char* tip;   // nullptr: no tip
    } cases[] = {{1, note, " a long remark that cannot fit "}, {2, symbol, nullptr}, {1, wide, " =Last "}};
    for (const auto& c : cases) {
        QTest::mouseMove(grid.viewport(), Center(3, note));   // a cell that fits: any tip goes
        grid.TitleTip()->Hide();
        QTest::mouseMove(grid.viewport(), Center(c.row, c.column));
        EXPECT_EQ(grid.TitleTip()->isVisible(), c.tip != nullptr) << c.row << "," << c.column;
        if (c.tip && grid.TitleTip()->isVisible()) {
            EXPECT_EQ(grid.TitleTip()->Text(), QString::fromLatin1(c.tip));
        }
    }
}

// With title tips off the grid has no tip window: a cut text under the pointer shows none. On
// again, the tip is back.
TEST_F(Grid, TitleTipsOffShowNone)
{
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    ASSERT_TRUE(grid.TitleTipsEnabled());
    grid.EnableTitleTips(false);
    EXPECT_EQ(grid.TitleTip(), nullptr);
    QTest::mouseMove(grid.viewport(), Center(2, note));
    QTest::mouseMove(grid.viewport(), Center(1, note));
    EXPECT_TRUE(grid.findChildren<CCellTextTip*>().isEmpty());
    grid.EnableTitleTips(true);
    QTest::mouseMove(grid.viewport(), Center(2, note));
    QTest::mouseMove(grid.viewport(), Center(1, note));
    ASSERT_NE(grid.TitleTip(), nullptr);
    EXPECT_TRUE(grid.TitleTip()->isVisible());
}

// A tip shows the whole text of the cell under the pointer as it is now, and only while the
// pointer is over that cell in a window the user works in: moving to another cut cell shows
// that cell's text; a changed text is shown (or the tip goes when the text now fits); leaving
// the cell for a scroll bar or another window, a scroll and another window taking the
// activation each take it away.
TEST_F(Grid, TitleTipNeverShowsWhatIsNoLongerUnderThePointer)
{
    grid.SetItemText(3, note, "a third remark, also long");
    for (int i = 0; i < 30; ++i)
        grid.InsertRow("R" + std::to_string(i));
    grid.ComputeScrollBars();
    QApplication::processEvents();
    ASSERT_GT(grid.verticalScrollBar()->maximum(), 0);
    CCellTextTip* tip = grid.TitleTip();
    QWidget other;
    other.resize(100, 100);
    const auto showTip = [&] {
        grid.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
        QTest::mouseMove(grid.viewport(), Center(2, note));
        QTest::mouseMove(grid.viewport(), Center(1, note));
        ASSERT_TRUE(tip->isVisible());
        ASSERT_EQ(tip->Text(), QStringLiteral(" a long remark that cannot fit "));
    };
    const struct {
        const char* what;
        std::function<void()> act;
        const char* shown;   // the tip's text after, nullptr: no tip
    } cases[] = {
        {"the pointer moves to another cut cell", [&] { QTest::mouseMove(grid.viewport(), Center(3, note)); },
         " a third remark, also long "},
        {"the cell's text changes", [&] { grid.SetItemText(1, note, "another remark, longer than the cell"); },
         " another remark, longer than the cell "},
        {"the cell's text now fits", [&] { grid.SetItemText(1, note, "ok"); }, nullptr},
        {"the grid scrolls", [&] { grid.verticalScrollBar()->setValue(grid.GetRowHeight(1)); }, nullptr},
        {"the pointer goes onto a scroll bar", [&] {
             QScrollBar* bar = grid.horizontalScrollBar();
             bar->show();
             QTest::mouseMove(bar, bar->rect().center());
         }, nullptr},
        {"the pointer goes onto another window", [&] {
             other.show();
             QTest::mouseMove(&other, other.rect().center());
         }, nullptr},
        {"another window takes the activation", [&] {
             other.show();
             other.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
         }, nullptr},
        {"the grid goes out of sight", [&] { grid.hide(); }, nullptr},   // last: it leaves the grid hidden
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        grid.verticalScrollBar()->setValue(0);
        grid.SetItemText(1, note, "a long remark that cannot fit");
        QApplication::processEvents();
        showTip();
        c.act();
        QApplication::processEvents();
        EXPECT_EQ(tip->isVisible(), c.shown != nullptr);
        if (c.shown && tip->isVisible()) {
            EXPECT_EQ(tip->Text(), QString::fromLatin1(c.shown));
        }
        other.hide();
    }
}

TEST_F(Grid, DoubleClickOverTheTipEditsTheCell)
{
    QTest::mouseMove(grid.viewport(), Center(2, note));
    QTest::mouseMove(grid.viewport(), Center(1, note));
    ASSERT_TRUE(grid.TitleTip()->isVisible());
    // The tip lets the mouse through to the grid under it.
    EXPECT_TRUE(grid.TitleTip()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, Center(1, note));
    EXPECT_FALSE(grid.TitleTip()->isVisible());
    ASSERT_TRUE(grid.IsEditing());
    EXPECT_EQ(grid.InPlaceEdit()->text(), QStringLiteral("a long remark that cannot fit"));
    QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Escape);
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(grid.GetItemText(1, note), "a long remark that cannot fit");
}


// Whatever character begins an edit is its first character: those whose codes are also the codes
// of navigation keys ("(" is Down's, "$" Home's) included.
TEST_F(Grid, TheCharacterThatBeginsAnEditIsTyped)
{
    for (const QChar typed : QStringLiteral("($#!&'\"%Q")) {
        SCOPED_TRACE(QString(typed).toStdString());
        grid.setFocus();
        grid.MoveFocusTo(2, note);
        QTest::keyClick(&grid, typed.toLatin1());
        ASSERT_TRUE(grid.IsEditing());
        EXPECT_EQ(grid.InPlaceEdit()->text(), QString(typed));
        // Begun from the keyboard, Page Down ends the edit; the grid edits on where it moved.
        QTest::keyClick(grid.InPlaceEdit(), Qt::Key_PageDown);
        EXPECT_EQ(grid.GetItemText(2, note), QString(typed).toStdString());
        ASSERT_TRUE(grid.IsEditing());
        EXPECT_EQ(grid.m_editCell, grid.GetFocusCell());
        QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Escape);
        EXPECT_FALSE(grid.IsEditing());
    }
}
// Begun with the mouse, an edit keeps Page Up and Page Down to itself: the grid behind it does
// not move, so Escape leaves the focus on the cell that was edited.
TEST_F(Grid, PageKeysInAMouseStartedEditLeaveTheGridWhereItWas)
{
    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
        SCOPED_TRACE(key);
        grid.setFocus();
        grid.MoveFocusTo(2, note);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, Center(2, note));
        ASSERT_TRUE(grid.IsEditing());
        QTest::keyClick(grid.InPlaceEdit(), key);
        EXPECT_TRUE(grid.IsEditing());
        EXPECT_EQ(grid.GetFocusCell().row, 2);
        QTest::keyClick(grid.InPlaceEdit(), Qt::Key_Escape);
        EXPECT_FALSE(grid.IsEditing());
        EXPECT_EQ(grid.GetFocusCell().row, 2);
        EXPECT_EQ(grid.GetItemText(2, note), "ok");
    }
}

TEST_F(Grid, DropTargetServesOnlyItsGrid)
{
    CGridDropTarget target;
    QWidget plain;
    EXPECT_FALSE(target.Register(nullptr));
    EXPECT_FALSE(target.Register(&plain));
    EXPECT_TRUE(grid.DropTarget()->IsRegistered());
    EXPECT_FALSE(grid.DropTarget()->Register(&grid));   // once only

    // Asked about another window, it answers "no drop" and leaves the grid alone.
    QMimeData text;
    text.setText(QStringLiteral("AAPL"));
    plain.installEventFilter(grid.DropTarget());
    bool accepted = true;
    Drag(&plain, QEvent::DragEnter, QPoint(5, 5), text, {}, &accepted);
    EXPECT_FALSE(accepted);
    Drag(&plain, QEvent::Drop, QPoint(5, 5), text, {}, &accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(grid.GetRowCount(), 4);

    const struct {
        Qt::KeyboardModifiers keys;
        Qt::DropAction effect;
    } scroll[] = {{Qt::ControlModifier, Qt::CopyAction}, {Qt::NoModifier, Qt::MoveAction},
                  {Qt::ShiftModifier, Qt::MoveAction}};
    for (const auto& s : scroll)
        EXPECT_EQ(CGridDropTarget::DragScrollEffect(s.keys), s.effect);
}

TEST_F(Grid, DroppedSymbolTextBecomesARowWhereItFalls)
{
    const struct {
        const char* text;
        int row;
        Qt::KeyboardModifiers keys;
        bool accepted;
        const char* symbol;        // of the row at `row` afterwards
        Qt::DropAction action;
    } cases[] = {
        {"AAPL", 2, Qt::NoModifier, true, "AAPL", Qt::CopyAction},
        {"ORCL,100,buy", 3, Qt::ControlModifier, true, "ORCL", Qt::CopyAction},
        {"CSCO", 0, Qt::NoModifier, false, "Symbol", Qt::IgnoreAction},   // not onto the headings
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QMimeData data;
        data.setText(QString::fromLatin1(c.text));
        const QPoint p = Center(c.row, note);
        const int rows = grid.GetRowCount();
        bool accepted = false;
        Qt::DropAction action = Qt::IgnoreAction;
        Drag(grid.viewport(), QEvent::DragEnter, p, data, c.keys, &accepted);
        EXPECT_TRUE(accepted);   // the drag stays alive over the grid
        Drag(grid.viewport(), QEvent::DragMove, p, data, c.keys, &accepted, &action);
        EXPECT_EQ(accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(action, c.action);
        }
        if (!c.accepted)
            continue;
        Drag(grid.viewport(), QEvent::Drop, p, data, c.keys, &accepted, &action);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(grid.GetRowCount(), rows + 1);
        EXPECT_EQ(grid.GetRowSymbol(c.row), c.symbol);
    }
    EXPECT_EQ(grid.GetItemText(0, 0), "Symbol");
}

namespace {
// A text window as the user drags from it: the data its selection gives a drag.
class TextSource : public QTextEdit {
public:
    QMimeData* SelectionData() const { return createMimeDataFromSelection(); }
};
} // namespace

// Text dragged in from another window adds its first symbol and stays where it came from: every
// answer to its source is a copy, whatever keys the drag runs with (Shift is how a source that
// would move its text asks for that).
TEST_F(Grid, ADropAnswersItsSourceAsACopy)
{
    TextSource notepad;
    notepad.setPlainText(QStringLiteral("NYSE:KO,NYSE:XOM"));
    notepad.selectAll();
    const std::unique_ptr<QMimeData> data(notepad.SelectionData());
    ASSERT_EQ(data->text(), QStringLiteral("NYSE:KO,NYSE:XOM"));
    grid.InsertRow("");
    const int empty = grid.GetRowCount() - 1;
    for (const Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                             Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        SCOPED_TRACE(int(keys));
        const int rows = grid.GetRowCount();
        const QPoint p = Center(empty, 0);
        for (const QEvent::Type type : {QEvent::DragEnter, QEvent::DragMove, QEvent::Drop}) {
            bool accepted = false;
            Qt::DropAction action = Qt::IgnoreAction;
            Drag(grid.viewport(), type, p, *data, keys, &accepted, &action);
            EXPECT_TRUE(accepted) << type;
            EXPECT_EQ(action, Qt::CopyAction) << type;
        }
        EXPECT_EQ(grid.GetRowCount(), rows + 1);
        EXPECT_EQ(grid.GetRowSymbol(empty), "NYSE:KO");
    }

    // A source that can only give its text away is refused, and nothing is added.
    const int rows = grid.GetRowCount();
    QDropEvent moveOnly(QPointF(Center(empty, 0)), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &moveOnly);
    EXPECT_FALSE(moveOnly.isAccepted());
    EXPECT_EQ(grid.GetRowCount(), rows);
}

namespace {

// A column record as another program might send it: a user column headed `heading` that carries
// the given cells (row index and text), built byte by byte.
QByteArray UserColumnRecord(const std::string& heading, const std::vector<std::pair<int, std::string>>& cells)
{
    QByteArray out;
    const auto number = [&](std::int32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const auto text = [&](const std::string& t) {
        number(std::int32_t(t.size()));
        out.append(t.data(), qsizetype(t.size()));
    };
    for (const std::int32_t v : {3, 0, 7, 4, 0, 0, 0, 0, 0, 0})   // kind ... AutoReset
        number(v);
    for (const std::string& t : {heading, std::string(), std::string(), std::string(), std::string(), std::string()})
        text(t);   // heading, expression, alert texts, plug-in, its settings
    number(0);     // no colour rules
    number(std::int32_t(cells.size()));
    for (const auto& [row, t] : cells) {
        number(row);
        text(t);
    }
    return out;
}

} // namespace

// A dropped column record carries the texts of the sending grid's rows below its headings, and
// only those are taken: a carried cell that names a heading row (the column heading, an alert
// link's row) is left out, so a record cannot rename a heading or bind a formula to it.
TEST_F(Grid, ADroppedColumnTakesCarriedCellsOfItsDataRowsOnly)
{
    grid.AddAlertLink("Watch", "", false);   // a second fixed row, for an alert link
    ASSERT_EQ(grid.GetFixedRowCount(), 2);
    const int firstData = grid.GetFixedRowCount();
    const struct {
        int row;
        const char* carried;
        bool taken;
    } cells[] = {
        {0, "HEADOVER", false},
        {0, "=Last", false},
        {1, "=Last", false},
        {1, "LINKROW", false},
        {-1, "before", false},
        {firstData, "=Last", true},
        {firstData + 1, "kept", true},
        {firstData + 9, "beyond", false},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(testing::Message() << cell.row << " " << cell.carried);
        QMimeData data;
        data.setData(kGridColumnMimeType, UserColumnRecord("Dropped", {{cell.row, cell.carried}}));
        const int columns = grid.GetColumnCount();
        const QPoint p = Center(0, note);
        for (const QEvent::Type type : {QEvent::DragEnter, QEvent::DragMove, QEvent::Drop}) {
            bool accepted = false;
            Drag(grid.viewport(), type, p, data, Qt::NoModifier, &accepted);
            EXPECT_TRUE(accepted) << type;
        }
        ASSERT_EQ(grid.GetColumnCount(), columns + 1);
        const int c = note;   // the new column stands where it was dropped
        EXPECT_EQ(grid.GetItemText(0, c), "Dropped");
        for (int r = 0; r < grid.GetFixedRowCount(); ++r) {
            EXPECT_EQ(grid.GetCell(r, c)->m_formula, nullptr) << "heading row " << r;
            if (r > 0)
                EXPECT_EQ(grid.GetItemText(r, c), "") << "heading row " << r;
        }
        for (int r = firstData; r < grid.GetRowCount(); ++r) {
            const bool here = cell.taken && r == cell.row;
            EXPECT_EQ(grid.GetCell(r, c)->m_text, here ? cell.carried : "") << "row " << r;
        }
        grid.DeleteColumn(c);
    }
}

// A press on a column heading and a move start the column's drag in every grid whose rows and
// columns may be dragged out, also in one that takes no drops (a hot list, a scanner): the column
// goes to another sheet. A grid without drag-and-drop starts none.
TEST_F(Grid, AHeadingPressedAndMovedDragsItsColumnWhereDraggingIsOn)
{
    const struct {
        int dragAndDrop, drop;
        bool drags;
    } cases[] = {{1, 1, true}, {1, 0, true}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "drag " << c.dragAndDrop << ", drop " << c.drop);
        grid.m_settings.allowDragAndDrop = c.dragAndDrop;
        grid.m_settings.allowDrop = c.drop;
        std::vector<int> codes;
        const QMetaObject::Connection watch =
            QObject::connect(&grid, &CGridCtrl::gridNotify, [&](int, int, int code) { codes.push_back(code); });
        const QPointF at = Center(0, note);
        const QPointF moved = at + QPointF(6, 0);
        QMouseEvent press(QEvent::MouseButtonPress, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(grid.viewport(), &press);
        QMouseEvent move(QEvent::MouseMove, moved, grid.viewport()->mapToGlobal(moved), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(grid.viewport(), &move);
        QObject::disconnect(watch);
        const auto* drag = grid.findChild<QDrag*>();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), -109), c.drags ? 1 : 0);
        EXPECT_EQ(drag != nullptr, c.drags);
        if (drag) {
            // The press sorted the rows by the column; the record carries them as they now stand.
            EXPECT_EQ(drag->mimeData()->data(kGridColumnMimeType), BuildColumnRecord(grid, note));
            delete drag;
        }
        QMouseEvent release(QEvent::MouseButtonRelease, moved, grid.viewport()->mapToGlobal(moved), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(grid.viewport(), &release);
    }
}

// A left release whose press was on a cell, heading or data, posts the grid's command with its
// control id to whoever owns the grid once the input has been handled; a release whose press
// missed the cells, or of another button, posts none.
TEST_F(Grid, ReleaseOnACellPostsTheCommandToTheOwner)
{
    grid.SetControlId(1001);
    QSignalSpy commands(&grid, &CGridCtrl::gridCommand);
    const int outsideX = grid.viewport()->width() - 2;
    QRect last;
    ASSERT_TRUE(grid.CellRect(1, note, &last));
    ASSERT_LT(last.right(), outsideX);
    const struct {
        const char* name;
        QPoint at;
        Qt::MouseButton button;
        int posted;
    } cases[] = {
        {"data cell", Center(2, note), Qt::LeftButton, 1},
        {"symbol cell", Center(3, 0), Qt::LeftButton, 1},
        {"heading", Center(0, note), Qt::LeftButton, 1},
        {"right of the last column", QPoint(outsideX, Center(1, note).y()), Qt::LeftButton, 0},
        {"below the last row", QPoint(Center(1, note).x(), grid.viewport()->height() - 2), Qt::LeftButton, 0},
        {"right button on a cell", Center(1, 0), Qt::RightButton, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        commands.clear();
        QTest::mouseClick(grid.viewport(), c.button, {}, c.at);
        if (grid.IsEditing())
            grid.EndEditCell(grid.m_editCell.row, grid.m_editCell.col, grid.InPlaceEdit()->text().toStdString(), false);
        EXPECT_EQ(commands.count(), 0);   // posted, not sent
        QApplication::processEvents();
        ASSERT_EQ(commands.count(), c.posted);
        if (c.posted)
            EXPECT_EQ(commands.first().value(0).toInt(), 1001);
    }
}

// The cancel bar takes row 0 with a Cancel button at the client area's right end; a left press
// on the button sets the cancel mark and does nothing else. The corner button sits at the left
// of the heading of column 0 while no cancel bar shows; a left press on it notifies -110 for the
// cell (-1, -1) instead of sorting or selecting.
TEST_F(Grid, CancelButtonAndCornerButtonAnswerALeftPress)
{
    QSignalSpy notes(&grid, &CGridCtrl::gridNotify);
    QSignalSpy commands(&grid, &CGridCtrl::gridCommand);
    EXPECT_TRUE(grid.CancelButtonRect().isEmpty());
    EXPECT_TRUE(grid.CornerButtonRect().isEmpty());

    grid.ShowCancelBar(true);
    const QRect cancel = grid.CancelButtonRect();
    EXPECT_EQ(cancel.top(), 0);
    EXPECT_EQ(cancel.height(), grid.GetRowHeight(0));
    EXPECT_EQ(cancel.right(), grid.viewport()->width() - 1);
    EXPECT_GT(cancel.width(), QFontMetrics(grid.font()).horizontalAdvance(QStringLiteral("Cancel")));
    ASSERT_FALSE(grid.IsCancelRequested());
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, cancel.center());
    EXPECT_FALSE(grid.IsCancelRequested());
    notes.clear();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cancel.center());
    EXPECT_TRUE(grid.IsCancelRequested());
    // While the bar shows, the corner button does not.
    grid.ShowCornerButton(true, QStringLiteral("2 symbols did not pass"));
    EXPECT_TRUE(grid.CornerButtonRect().isEmpty());
    grid.ShowCancelBar(false);
    EXPECT_TRUE(grid.CancelButtonRect().isEmpty());

    const QRect corner = grid.CornerButtonRect();
    QRect heading;
    ASSERT_TRUE(grid.CellRect(0, 0, &heading));
    EXPECT_EQ(corner, QRect(heading.left(), heading.top(), 16, heading.height()));
    EXPECT_EQ(grid.CornerButtonTip(), QStringLiteral("2 symbols did not pass"));
    // The pointer resting on it shows what it stands for.
    QHelpEvent help(QEvent::ToolTip, corner.center(), grid.viewport()->mapToGlobal(corner.center()));
    QApplication::sendEvent(grid.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("2 symbols did not pass"));
    QToolTip::hideText();
    notes.clear();
    QApplication::processEvents();
    commands.clear();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, corner.center());
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.first(), (QList<QVariant>{-1, -1, -110}));
    EXPECT_TRUE(grid.m_sortKeys.empty());
    QApplication::processEvents();
    EXPECT_EQ(commands.count(), 0);
    // Gone, the heading answers as a heading again.
    grid.ShowCornerButton(false);
    EXPECT_TRUE(grid.CornerButtonRect().isEmpty());
    notes.clear();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, corner.center());
    for (const QList<QVariant>& n : notes)
        EXPECT_NE(n.value(2).toInt(), -110);
}
