#pragma once
// CSnapshotWidget: the small floating window over a chart that shows the document's snapshot
// strip. It is dragged by its grip, its cells are resized at their right edges and re-ordered by
// dragging, and its right-click menu edits the cells.

#include <QPoint>
#include <QWidget>

class CChartDoc;
class CSnapshotWnd;
class CSsCell;
class QMenu;

class CSnapshotWidget final : public QWidget {
    Q_OBJECT
public:
    // The chart view's child "Snapshot" goes by this id.
    static constexpr int kControlId = 1002;
    // Menu command ids, as the chart's menus number them.
    enum Command {
        kClear = 33526, kDelete = 33527, kInsert = 33528, kAbbreviations = 33529,
        kHorizontal = 33535, kCellProperties = 33555, kFormula = 33536,
        kSnapshotProperties = 33530
    };

    CSnapshotWidget(CChartDoc* doc, QWidget* chartView);
    ~CSnapshotWidget() override;

    CSnapshotWnd* Model() const { return m_wnd; }
    // The menu for the cell under a point (commands are greyed when no cell is there).
    QMenu* BuildMenu(const QPoint& pos);
    void RunCommand(int id);
    // The window's place and size follow the strip's layout and its stored rectangle.
    void ApplyLayout();
    void ToggleShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnDocUpdate();
    // The "Fields" and "Plugins" submenus; a chosen item sets the current cell.
    void AddFieldMenus(QMenu* menu, bool hit);
    void SetCellFromMenu(CSsCell& cell, int id);
    void Relayout();
    // After a block was read: where and as large as its rectangle says (placed), else as laid
    // out where the strip stands.
    void TakeStoredPlace(bool placed);
    void RememberPlace();

    CChartDoc* m_doc;
    CSnapshotWnd* m_wnd;
    int m_timerId = 0;
    int m_currentCell = -1;
    int m_sizing = -1;     // cell index, -2 the stacked width, -1 none
    int m_dragCell = -1;
    bool m_movingGrip = false;
    QPoint m_lastPoint;
};

class CCmdUI;
// The chart view's "Snapshot" command (id 33557) on the strip of that view: shows it when
// hidden, hides it when shown; with ui, only the check mark. False when the view has no strip.
bool RunSnapshotCommand(QWidget* chartView, CCmdUI* ui);
inline constexpr int kSnapshotCommandId = 33557;
