#pragma once
// CGridCtrl: the quote-sheet grid as a window. It paints only the cells in view, straight from
// its model (no item objects), coalesces the repaints that the one-second pass asks for into
// one update, steps its scrolling by whole rows and columns, and handles the keyboard, the
// mouse, in-place editing and drag-and-drop of rows and columns. Its model (CGridModel) carries
// the rest.

#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <utility>

#include "sheets/grid/grid_model.h"
#include "sheets/progress_painter.h"

#include "sheets/grid/cell_editors.h"
class QPainter;
class QPrinter;
class QMimeData;
class CCellEdit;
class CCellTextTip;
class CGridDropTarget;

class CGridCtrl : public QAbstractScrollArea, public CGridModel {
    Q_OBJECT
public:
    explicit CGridCtrl(int rows = 0, int columns = 0, int fixedRows = 0, int fixedColumns = 0,
                       QWidget* parent = nullptr);
    ~CGridCtrl() override;

    // The grid font (the alternate-weight font follows it) and the metrics taken from it.
    void SetGridFont(const LogFont& font) override;
    void SetGridLineColour(GridColor colour) { m_settings.gridColour = colour; viewport()->update(); }
    void SetAutoSortRate(int ms);
    void SetAutoSort(bool on);
    // The auto-sort timer's period; 0 while it does not run.
    int AutoSortInterval() const { return m_sortTimer.isActive() ? m_sortTimer.interval() : 0; }
    bool RefreshTimerRunning() const { return m_refreshTimer.isActive(); }
    void StopGridTimers() override;
    void RestartGridTimers() override;

    // Geometry (viewport coordinates).
    GridRange VisibleScrollRange() const;
    GridCellId TopLeftScrollCell() const;
    GridCellId HitTestCell(const QPoint& p, bool allowFixed = true) const;
    bool CellRect(int r, int c, QRect* rect) const;
    // Where the cell may paint: the whole view for the fixed corner, below the fixed rows for a
    // scrolled row, right of the fixed columns for a scrolled column. A row or column scrolled
    // part way slides under the headings, never over them, whichever way it was scrolled.
    QRect CellPaintArea(int r, int c) const;
    bool IsCellVisible(int r, int c) const;
    // Whether the cell shows whole in the scrolled part of the view (a fixed row or column is
    // always in view along its own axis). A line longer than that part counts as whole while its
    // start shows there, as EnsureVisible leaves it.
    bool IsCellWholeInView(int r, int c) const;
    bool IsLineWholeInView(Qt::Orientation o, int i) const;
    // Scrolls the cell into view a whole row and column at a time; the cell ends whole in the
    // scrolled part of the view (right of the fixed columns, below the fixed rows) where it fits
    // there, its left (top) edge in view where it does not.
    void EnsureVisible(int r, int c);
    void ComputeScrollBars();
    // Scrolls by whole lines: positive down (or right), negative up (or left). A line is one row
    // or column, the first in view going on, the one before it going back; the scroll bars'
    // arrows, the wheel, the keys and EnsureVisible all step by it.
    void ScrollLines(Qt::Orientation o, int lines);

    // Deletes the focus row (the Delete key's work): the focus stays where it was, on the row
    // that moved up (the new last row when the last went), with that cell selected; a grid left
    // without a row below its headings gets an empty one. False when there is nothing to delete.
    bool DeleteFocusRow();

    // Editing. first: the character typed to begin the edit; none when begun by the mouse or F2.
    bool EditCell(int r, int c, QChar first = QChar(), bool force = false);
    void EndEditCell(int r, int c, const std::string& text, bool apply = true);
    bool IsEditing() const { return m_edit != nullptr; }
    QLineEdit* InPlaceEdit() const { return m_edit; }

    // Drag-and-drop data and its drop.
    QMimeData* BuildDragData(int mode) const;
    static bool HasDropData(const QMimeData* data);
    // The drop effect for data at a point (Qt::IgnoreAction when refused).
    Qt::DropAction DropEffect(const QMimeData* data, const QPoint& p, bool ctrl);
    bool DropData(const QMimeData* data, const QPoint& p, bool ctrl);
    // What the grid's drop target forwards (viewport points).
    Qt::DropAction OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, const QPoint& p);
    Qt::DropAction OnDragOver(const QMimeData* data, Qt::KeyboardModifiers keys, const QPoint& p);
    void OnDragLeave();
    bool OnDrop(const QMimeData* data, Qt::DropAction effect, const QPoint& p);
    CGridDropTarget* DropTarget() const { return m_dropTarget; }
    // The tip that shows a cut cell text whole; none while title tips are off.
    CCellTextTip* TitleTip() const { return m_titleTip; }
    // Title tips are on unless turned off; off, the grid has no tip window at all.
    void EnableTitleTips(bool on);
    bool TitleTipsEnabled() const { return m_titleTipsEnabled; }

    // The control id the grid's commands carry (the sheet's grid is 1001).
    void SetControlId(int id) { m_controlId = id; }
    int ControlId() const { return m_controlId; }

    // The cancel bar of a long operation of the owner (a scan): while it shows, row 0 is the
    // progress painter's bar with a Cancel button at its right end, and of the fixed cells only
    // those of column 0 are drawn. A left press on the button sets the cancel mark, which the
    // owner reads on its own time and clears when it starts anew.
    void ShowCancelBar(bool show);
    bool IsCancelBarShown() const { return m_cancelBar; }
    void SetProgress(int minimum, int maximum, int position, const QString& caption);
    const CProgressPainter& Progress() const { return m_progress; }
    bool IsCancelRequested() const { return m_cancelRequested; }
    void SetCancelRequested(bool on);
    // The corner button at the left of the heading of column 0, shown while the cancel bar is
    // not; a left press on it notifies -110 for the cell (-1, -1). tip: what the pointer resting
    // on it shows.
    void ShowCornerButton(bool show, const QString& tip = QString());
    bool IsCornerButtonShown() const { return m_cornerButton; }
    QString CornerButtonTip() const { return m_cornerTip; }
    // Where the two buttons stand in the viewport; empty while not shown.
    QRect CancelButtonRect() const;
    QRect CornerButtonRect() const;

    // Printing: the whole grid over pages, headings on every page.
    bool Print();
    bool PrintTo(QPrinter& printer);

    // The passes of the two timers, also called by the benchmarks and tests.
    void OnRefreshTimer();
    void OnAutoSortTimer();
    // Paints the cells in view with painter (the paint event's work).
    void DrawGrid(QPainter& painter, const QRect& clip);
    // The number of cell repaints asked for since the last paint (coalesced into one update).
    int PendingRepaintCount() const { return m_pendingRepaints; }
    QRect PendingRepaintRect() const { return m_dirty; }

    int m_mouseMode = 0;
    // Whether a press of a mouse button has begun something not yet ended (a selection drawn,
    // an edge dragged, a drag); the keys that act on the focus cell leave it alone meanwhile.
    bool MouseActionUnderWay() const { return m_mouseMode != 0; }

signals:
    void gridNotify(int row, int column, int code);
    // Posted after every left-button release whose press was on a cell: the command of the
    // grid's control id, as a control tells its owner it was used.
    void gridCommand(int controlId);
    // The user changed the grid's content or layout with the keys or the mouse (a row inserted
    // or deleted, a column or row edge dragged, a drop); what the program changes by itself
    // (the refresh, a hot list's rows) is never told.
    void changedByUser();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    // A change of the system colours (the palette).
    void changeEvent(QEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void leaveEvent(QEvent*) override;
    bool viewportEvent(QEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool focusNextPrevChild(bool) override { return false; }   // Tab stays in the grid

    void CellNeedsPaint(int r, int c) override;
    void LayoutChanged() override;
    void NotifyParent(int r, int c, int code) override;
    std::pair<int, int> MeasureText(const std::string& text, bool bold) const override;

private:
    // Stands while the grid handles one input of the user: whatever that input changed (the
    // grid's modified flag) is told to the owner once, as the user's change.
    class UserInput;
    // The row, or column, whose divider lies within the capture margin of a viewport point:
    // a row's bottom edge (fixed rows' too) in a fixed column, a column's right edge in a fixed
    // row, from either side of the edge; -1 elsewhere and where that resizing is not allowed.
    int RowDividerAt(const QPoint& p) const;
    // What sizing a column (row) at its edge may change; a sheet is changed only when this is.
    using EdgeSize = std::pair<int, bool>;
    EdgeSize SizeAtEdge(bool column, int index) const;
    int ColumnDividerAt(const QPoint& p) const;
    void DrawCell(QPainter& p, int r, int c, const QRect& rect, bool printing);
    // printing: the cancel bar and the corner button are marks of the screen, never printed.
    void DrawFixedCell(QPainter& p, int r, int c, const QRect& rect, bool printing = false);
    int ColumnLeft(int c) const;   // viewport x of the column's left edge
    int RowTop(int r) const;
    void FlushRepaints();
    // The row-0 band the progress bar takes while the cancel bar shows (the Cancel button at its
    // right not included).
    QRect ProgressBarRect() const;
    int CancelButtonWidth() const;
    void DrawCancelBar(QPainter& p, const QRect& clip);
    void HideTitleTip();
    // The title tip of the cell under the pointer: shows the whole text of a data cell cut by
    // its width (a user cell's formula whatever its width); a symbol cell has none. Returns
    // whether a tip shows for the cell.
    bool ShowTitleTip(const GridCellId& id);
    // What the tip of a cell would show: the cell's rectangle, the text and whether it shows
    // even where the text fits; false when the cell has no tip.
    bool TitleTipOf(const GridCellId& id, QRect* rect, QString* text, bool* always) const;
    // A shown tip keeps to what its cell shows now: a changed text or place shows anew, or the
    // tip goes where the cell no longer needs one.
    void RefreshTitleTip();
    void SetDropCell(GridCellId cell);
    void BeginDrag(const QPoint& p);
    void ToggleAlertLinkBox(int r, int c);
    // Selects the cells a click or a key move asks for: the one cell, or with extend (Shift)
    // the block from the anchor to it. Call before the focus moves to the cell.
    void SelectTo(const GridCellId& cell, bool extend);
    // A left click in fixed row `row` of column col: on the heading row, sorts where heading
    // clicks sort; elsewhere (and on every fixed row below the heading) it selects the data rows
    // of the columns from the anchor's column (Shift: the focus column) to col. Returns the
    // mouse mode the press enters: 4 after a sort, 2 selecting columns, 1 on a fixed column.
    // A right click (sort false) never sorts: where heading clicks sort it leaves the selection
    // as it was (the menu acts on it), elsewhere it selects as a left click does.
    int OnFixedRowClick(int row, int col, bool ctrl, bool shift, bool sort = true);
    void SelectColumnsTo(int anchorCol, int col);
    // A click of either button on a row's number (the heading column): the focus goes to the
    // row and the rows from the anchor's row (Shift: the focus row) to it are selected. Returns
    // the mouse mode the press enters (3, selecting rows).
    int OnFixedColumnClick(int row, bool shift);
    void SelectRowsTo(int anchorRow, int row);
    // A move with the button held in a selecting mode (2 columns, 3 rows, 4 cells) widens the
    // selection to the cell under the pointer, fixed cells included.
    void ExtendSelection(const GridCellId& cell);
    // Where one line takes the scroll bar of orientation o (dir 1 on, -1 back).
    int LinePosition(Qt::Orientation o, int dir) const;
    // The way a key moved the focus: a line on in rows and columns (-1, 0, 1), and for a Tab
    // that wrapped to another row, the end of the row it shows.
    struct KeyLead {
        enum Wrap { NoWrap, ToRowStart, ToRowEnd };
        int rows = 0;
        int cols = 0;
        Wrap wrap = NoWrap;
    };
    // Brings a cell a key moved the focus to into view. A cell that was out of view comes in
    // with one line more the way the key went, so that the line the next press reaches shows
    // already; that line is never had at the cost of the cell itself.
    void ShowKeyTarget(const GridCellId& target, const KeyLead& lead);
    void WheelLines(Qt::Orientation o, int delta);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The bar that follows the pointer while a column (mode 9) or row (mode 7) edge is dragged;
    // empty when none. The new size is taken at the release.
    QRect ResizeBarRect(int mode) const;
    void MoveResizeBar(const QPoint& p);

    QFont m_font, m_boldFont;
    QTimer m_refreshTimer, m_sortTimer;
    QRect m_dirty;
    int m_pendingRepaints = 0;
    bool m_flushQueued = false;
    bool m_layoutQueued = false;
    void OnEditEnded(int r, int c, const QString& text, int lastKey);
    // startCode: how the edit box begins (kEditStartedByMouse, kEditStartedByKey); first: a
    // character typed into it.
    bool BeginEdit(int r, int c, int startCode, QChar first, bool force);
    // Ends an open in-place edit as losing the focus ends it: the text typed is kept.
    void EndEditKeepingText();
    // The system colours in force when the grid is made, and the grid's colours taken from them.
    void TakeSystemColours();
    // The grid's colours still taken from the old system colours follow the new ones; then the
    // cached system colours are the new ones.
    void FollowSystemColours();

    QPointer<CCellEdit> m_edit;
    CGridDropTarget* m_dropTarget = nullptr;
    CCellTextTip* m_titleTip = nullptr;
    bool m_titleTipsEnabled = true;
    int m_controlId = 0;
    CProgressPainter m_progress;
    bool m_cancelBar = false;
    bool m_cancelRequested = false;
    bool m_cornerButton = false;
    QString m_cornerTip;
    GridCellId m_tipCell;   // the cell the title tip was shown for
    GridCellId m_downCell;
    // Where a Shift selection starts: the cell of the last plain click or key move, while the
    // focus is still where that selection left it (else the focus cell).
    GridCellId m_anchor, m_selectedTo;
    int m_anchorColumn = -1;   // where a column selection from a heading started
    int m_anchorRow = -1;      // where a row selection from a row number started
    int m_resizeBar = -1;      // the bar's x (column edge) or y (row edge) in the viewport; -1 none
    int m_resizeOrigin = -1;   // the left edge (top) of the column (row) being resized
    int m_wheelRest[2] = {0, 0};   // wheel turns short of a whole line, times the wheel lines
    QPoint m_downPoint;
    quint64 m_downTime = 0;   // the press event's time, for telling a click from a held button
    // The focus came with a click not yet handled: the press finds the grid holding the focus,
    // which it did not hold before the button went down.
    bool m_focusTakenByClick = false;
    int m_resizeIndex = -1;
    GridCellId m_dragSource;
    std::vector<int> m_dragRows;   // the rows a row drag carries
    int m_dragMode = 0;
};
