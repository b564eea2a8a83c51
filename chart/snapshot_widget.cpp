/*
 * Shows a chart document's snapshot strip model in a floating child of the chart view and turns
 * mouse, timer and menu input into changes to that model. The constructor ties the widget to the
 * document: symbol changes arrive through viewsUpdated, a strip block read from the file calls
 * back through onBlockRead, and the document's destruction clears m_wnd and deletes the widget, so
 * most handlers first check m_wnd. A one-second timer lets the model blink and age its highlights.
 * Each change of layout resizes the widget and writes its geometry back into the model through
 * RememberPlace, so the saved rectangle matches what is shown.
 */
#include "chart/snapshot_widget.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "framework/base_doc.h"
#include "framework/command_target.h"
#include "util/draw_helpers.h"
#include "util/profile_widgets.h"
#include "chart/chart_doc.h"
#include "chart/snapshot_prefs_dlg.h"
#include "chart/snapshot_wnd.h"
#include "chart/ss_property_sheet.h"
#include "sheets/field_catalogue.h"

CSnapshotWidget::CSnapshotWidget(CChartDoc* doc, QWidget* chartView)
    : QWidget(chartView), m_doc(doc), m_wnd(doc->Snapshot())
{
    // RunSnapshotCommand finds the strip by this object name through findChild.
    setObjectName(QString::number(kControlId));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_wnd->SetFont(m_wnd->GetLogFont());
    m_wnd->SetSymbol(doc->GetSymbol());
    // The view opens after its chart was read: the strip keeps the widths its file gave.
    m_wnd->MeasureUnsizedCells();
    m_wnd->onBlockRead = [this](bool placed) { TakeStoredPlace(placed); };
    connect(doc, &CBaseDoc::viewsUpdated, this, &CSnapshotWidget::OnDocUpdate);
    // A chart document that goes before its view takes the strip with it.
    connect(doc, &QObject::destroyed, this, [this] {
        m_wnd = nullptr;
        hide();
        deleteLater();
    });
    // The id is kept so that timerEvent passes other timers on to QWidget.
    m_timerId = startTimer(1000);
    // An empty stored rectangle counts as no place: the widget only takes the layout's size.
    TakeStoredPlace(!m_wnd->m_windowLoc.isEmpty());
}

CSnapshotWidget::~CSnapshotWidget()
{
    // The callback is removed so that a later block read does not call into a deleted widget;
    // after the document is gone there is nothing to clear.
    if (m_wnd)
        m_wnd->onBlockRead = nullptr;
}

void CSnapshotWidget::OnDocUpdate()
{
    // Only a new symbol is passed on, because SetSymbol rebuilds every cell's formula or plug-in.
    if (m_wnd && m_wnd->GetSymbol() != m_doc->GetSymbol()) {
        m_wnd->SetSymbol(m_doc->GetSymbol());
        update();
    }
}

void CSnapshotWidget::ApplyLayout()
{
    m_wnd->RecalcLayout();
    // A stored place keeps its top-left corner but takes the layout's size, unlike
    // TakeStoredPlace, which also takes the rectangle's size.
    if (!m_wnd->m_windowLoc.isEmpty()) {
        const QRect r = m_wnd->m_windowLoc.toQRect();
        setGeometry(QRect(r.topLeft(), m_wnd->WindowSize()));
    } else {
        resize(m_wnd->WindowSize());
    }
    setVisible(m_wnd->m_visible);
    RememberPlace();
    update();
}

void CSnapshotWidget::TakeStoredPlace(bool placed)
{
    // A read block's rectangle gives the place and the size; without one the strip stays where
    // it stands. The next change of the cells lays it out again. Cells the block gave no sound
    // width are measured first.
    m_wnd->MeasureUnsizedCells();
    m_wnd->RecalcLayout();
    if (placed)
        setGeometry(m_wnd->m_windowLoc.toQRect());
    else
        resize(m_wnd->WindowSize());
    setVisible(m_wnd->m_visible);
    RememberPlace();
    update();
}

void CSnapshotWidget::Relayout()
{
    m_wnd->RecalcLayout();
    // Only the size follows the layout; the window stays where it is.
    resize(m_wnd->WindowSize());
    RememberPlace();
    update();
}

void CSnapshotWidget::RememberPlace()
{
    m_wnd->m_windowLoc = WinRect::fromQRect(geometry());
}

void CSnapshotWidget::ToggleShown()
{
    // The change is marked modified so that the visibility is written with the strip.
    m_wnd->m_visible = !m_wnd->m_visible;
    setVisible(m_wnd->m_visible);
    m_wnd->SetModified();
}

void CSnapshotWidget::paintEvent(QPaintEvent*)
{
    if (!m_wnd)
        return;
    // Drawn off-screen first so a repaint every second does not flicker.
    QPixmap buffer(size());
    {
        QPainter p(&buffer);
        p.setFont(FontFromLogFont(m_wnd->GetLogFont()));
        p.fillRect(rect(), ColorFromRef(m_wnd->EmptyBG));
        // The grip is painted over the empty background before the cells.
        p.fillRect(m_wnd->GripRect(), ColorFromRef(CSnapshotWnd::kGripColor));
        p.setPen(Qt::black);
        for (const auto& cell : m_wnd->m_cells) {
            cell->Draw(p, m_wnd->Abbreviate, m_wnd->m_blink);
            const QRect& r = cell->m_rect;
            p.setPen(Qt::black);
            // Each divider is drawn in the one-pixel gap that RecalcLayout leaves after a cell. A
            // horizontal cell at x 10 with cx 50 covers 10 to 59, the line falls at 60, and the
            // next cell starts at 61.
            if (m_wnd->Horizontal)
                p.drawLine(r.right() + 1, r.top(), r.right() + 1, r.bottom());
            else
                p.drawLine(r.left(), r.bottom() + 1, r.right(), r.bottom() + 1);
        }
        p.setPen(Qt::black);
        // The outer border is drawn last, over the cells' edges.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

void CSnapshotWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId)
        return QWidget::timerEvent(event);
    // A repaint happens only when OnTimer reports that a cell's value or highlight changed.
    if (m_wnd && m_wnd->OnTimer())
        update();
}

void CSnapshotWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    // Global coordinates are used because the widget moves under the pointer while its grip is
    // dragged, so local points would shift with it.
    m_lastPoint = event->globalPosition().toPoint();
    if (event->button() != Qt::LeftButton || !m_wnd)
        return;
    // The grip is tested before the dividers, and the dividers before the cells, so a point within
    // 2 pixels of a cell's edge resizes rather than drags.
    if (m_wnd->GripRect().contains(pt)) {
        m_movingGrip = true;
        return;
    }
    const int divider = m_wnd->DividerAt(pt);
    if (divider != -1)
        m_sizing = divider;
    else
        m_dragCell = m_wnd->CellAt(pt);
}

void CSnapshotWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();
    // Only the horizontal change resizes, both for a cell and for the stacked width.
    const int dx = global.x() - m_lastPoint.x();
    const QPoint delta = global - m_lastPoint;
    m_lastPoint = global;
    if (!m_wnd)
        return;
    if (m_movingGrip) {
        move(pos() + delta);
        RememberPlace();
        m_wnd->SetModified();
        return;
    }
    if (m_sizing == -2) {
        // The width follows the pointer with a least width: 80 moved 5 pixels right becomes 85.
        m_wnd->VerticalWidth = std::max(kSsLeastVerticalWidth, m_wnd->VerticalWidth + dx);
    } else if (m_sizing >= 0 && m_sizing < int(m_wnd->m_cells.size())) {
        CSsCell& cell = *m_wnd->m_cells[size_t(m_sizing)];
        cell.cx = std::max(kSsLeastCellWidth, cell.cx + dx);
        // SizeOverride keeps a dragged width from being replaced when cells are measured without
        // force.
        cell.SizeOverride = true;
    } else if (m_dragCell >= 0) {
        const int over = m_wnd->CellAt(pt);
        if (over >= 0 && over != m_dragCell) {
            m_wnd->MoveCell(m_dragCell, over);
            // The dragged cell now sits at the index it was moved to, so the next move continues
            // from there; MoveCell has already marked the strip modified.
            m_dragCell = over;
            Relayout();
        }
        return;
    } else {
        // With nothing held, a move only sets the cursor hint.
        if (m_wnd->DividerAt(pt) != -1)
            setCursor(Qt::SizeHorCursor);
        else if (m_wnd->CellAt(pt) >= 0)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        return;
    }
    Relayout();
    m_wnd->SetModified();
}

void CSnapshotWidget::mouseReleaseEvent(QMouseEvent*)
{
    // A release ends every kind of drag.
    m_movingGrip = false;
    m_sizing = -1;
    m_dragCell = -1;
}

QMenu* CSnapshotWidget::BuildMenu(const QPoint& pos)
{
    // The cell is remembered here because RunCommand runs later, from the chosen action's
    // triggered signal.
    m_currentCell = m_wnd->CellAt(pos);
    const bool hit = m_currentCell >= 0;
    auto* menu = new QMenu(this);
    // A checked value of -1 makes an item that is not checkable; any other value makes it
    // checkable and sets its state.
    auto add = [&](int id, const QString& text, bool enabled, int checked = -1) {
        QAction* a = menu->addAction(text);
        a->setData(id);
        a->setEnabled(enabled);
        if (checked >= 0) {
            a->setCheckable(true);
            a->setChecked(checked != 0);
        }
        connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
    };
    // Commands that need a cell are disabled when the point hits none.
    add(kClear, tr("&Clear"), hit);
    add(kDelete, tr("&Delete"), hit);
    add(kInsert, tr("&Insert"), true);
    menu->addSeparator();
    add(kAbbreviations, tr("&Abbreviations"), true, m_wnd->Abbreviate);
    add(kHorizontal, tr("&Horizontal"), true, m_wnd->Horizontal);
    menu->addSeparator();
    add(kCellProperties, tr("Cell &Properties"), hit);
    add(kSnapshotProperties, tr("&Snapshot Properties..."), true);
    add(kFormula, tr("Formula..."), hit);
    AddFieldMenus(menu, hit);
    return menu;
}

void CSnapshotWidget::AddFieldMenus(QMenu* menu, bool hit)
{
    QMenu* fields = menu->addMenu(tr("Fields"));
    int next = kFirstFieldCommand;
    BuildFieldMenu(fields, next, CurrentFeedKind());
    QMenu* plugins = menu->addMenu(tr("Plugins"));
    BuildPluginColumnMenu(plugins);
    const auto run = [this](int id) { RunCommand(id); };
    ConnectNumberedItems(fields, kFirstFieldCommand, next - 1, this, run);
    ConnectNumberedItems(plugins, kFirstPluginColumnCommand, kLastPluginColumnCommand, this, run);
    // Without a cell, both submenus are disabled as a whole.
    if (!hit) {
        fields->setEnabled(false);
        plugins->setEnabled(false);
    }
}

void CSnapshotWidget::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_wnd)
        return;
    QMenu* menu = BuildMenu(event->pos());
    const CUserCommand command(m_doc);   // the item chosen, run by its own connection
    menu->exec(event->globalPos());
    // The menu is deleted once control returns to the event loop, after the item's handler has
    // run.
    menu->deleteLater();
}

void CSnapshotWidget::RunCommand(int id)
{
    if (!m_wnd)
        return;
    // The remembered index is checked against the current cell count, since cells can be deleted
    // after it was taken.
    const bool hit = m_currentCell >= 0 && m_currentCell < int(m_wnd->m_cells.size());
    CSsCell* cell = hit ? m_wnd->m_cells[size_t(m_currentCell)].get() : nullptr;
    switch (id) {
    case kClear:
        if (cell)
            m_wnd->ClearCell(m_currentCell);
        // Clearing keeps the cell's width, so a repaint is enough.
        update();
        break;
    case kDelete:
        if (cell)
            m_wnd->DeleteCell(m_currentCell);
        Relayout();
        break;
    case kInsert:
        // A new cell goes before the remembered cell, or at the end when the menu opened on no
        // cell.
        m_wnd->InsertCell(hit ? m_currentCell : -1);
        Relayout();
        break;
    case kAbbreviations:
        m_wnd->Abbreviate = !m_wnd->Abbreviate;
        m_wnd->SetModified();
        Relayout();
        break;
    case kHorizontal:
        m_wnd->Horizontal = !m_wnd->Horizontal;
        m_wnd->SetModified();
        Relayout();
        break;
    case kCellProperties:
        if (cell)
            EditCellProperties(this, cell, [this] {
                m_wnd->SetModified();
                Relayout();
            });
        break;
    case kSnapshotProperties: {
        // The font is taken before the dialog, because Store may change it. A new font measures
        // every cell with force, dragged widths included.
        const LogFont font = m_wnd->GetLogFont();
        CSnapshotPrefsDlg dlg(this, *m_wnd);
        if (dlg.exec() != QDialog::Accepted)
            break;
        if (!(font == m_wnd->GetLogFont()))
            m_wnd->MeasureAllCells();   // the cells' widths follow the new font
        Relayout();
        break;
    }
    case kFormula:
        if (cell) {
            // The sheet edits a new cell; its formula, labels, format and rules become this cell's.
            CSsCell temp(m_wnd);
            RunSsPropertySheet(this, &temp, [this, cell, &temp] {
                cell->TakeFormulaOf(temp);
                m_wnd->SetModified();
                update();
            });
        }
        break;
    default:
        // The remaining ids come from the Fields and Plugins submenus.
        if (cell)
            SetCellFromMenu(*cell, id);
        break;
    }
}

void CSnapshotWidget::SetCellFromMenu(CSsCell& cell, int id)
{
    if (id >= kFirstFieldCommand && id <= kLastFieldCommand) {
        FieldLookup field;
        // A field that cannot be looked up, or that has no title or expression, leaves the cell
        // unchanged and unmarked.
        if (!LookupFieldCommand(id, field) || field.title.empty() || field.expression.empty())
            return;
        cell.SetFormula(field.expression, field.key, field.title, field.numberFormat, field.align, field.field);
    } else if (id >= kFirstPluginColumnCommand && id <= kLastPluginColumnCommand) {
        const QString path = PluginColumnPathForCommand(id);
        if (path.isEmpty())
            return;
        cell.SetPlugin(path);
    } else {
        return;
    }
    // The strip is marked and laid out only after the cell really changed.
    m_wnd->SetModified();
    Relayout();
}

bool RunSnapshotCommand(QWidget* chartView, CCmdUI* ui)
{
    auto* strip = chartView->findChild<CSnapshotWidget*>(QString::number(CSnapshotWidget::kControlId));
    // A strip whose document is gone has no model and counts as no strip.
    if (!strip || !strip->Model())
        return false;
    // With ui, only the check mark follows the visibility; without it, the visibility is toggled.
    if (ui)
        ui->SetCheck(strip->Model()->m_visible);
    else
        strip->ToggleShown();
    return true;
}
