#include "host/editable_list_ctrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

#include "util/list_helpers.h"

CInPlaceEdit::CInPlaceEdit(CEditableListCtrl* list, int row, int column, const QString& text)
    : QLineEdit(text, list->viewport()), m_list(list), m_row(row), m_column(column), m_startText(text)
{
    setObjectName(QStringLiteral("1001"));
    setFont(list->font());
    setFrame(true);
    selectAll();
}

bool CInPlaceEdit::event(QEvent* event)
{
    // Tab and Shift+Tab move between cells instead of between the dialog's controls.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CInPlaceEdit::MoveTo(int row, int column)
{
    CEditableListCtrl* list = m_list;
    Finish();
    list->EditSubLabel(row, column);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event)
{
    const int rows = m_list->topLevelItemCount();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Tab:
        MoveTo(m_column >= 2 ? m_row + 1 : m_row, m_column >= 2 ? 0 : m_column + 1);
        return;
    case Qt::Key_Backtab:
        if (m_column > 0)
            MoveTo(m_row, m_column - 1);
        else if (m_row > 0)
            MoveTo(m_row - 1, 2);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        MoveTo(m_row + 1, 0);
        return;
    case Qt::Key_Escape:
        m_escape = true;
        m_list->setFocus();
        return;
    case Qt::Key_Up:
        if (m_row > 0)
            MoveTo(m_row - 1, m_column);
        return;
    case Qt::Key_Down:
        MoveTo(m_row + 1, m_column);
        return;
    case Qt::Key_Home:
        if (ctrl) {
            MoveTo(0, m_column);
            return;
        }
        break;
    case Qt::Key_End:
        if (ctrl) {
            MoveTo(std::max(rows - 1, 0), m_column);
            return;
        }
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return;   // the page keys move when they are let go (keyReleaseEvent)
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
    // The box grows with its text, but not beyond the list.
    const int wanted = fontMetrics().horizontalAdvance(text()) + 5 + 8;
    if (wanted > width())
        resize(std::min(wanted, m_list->viewport()->width() - x()), height());
}

void CInPlaceEdit::keyReleaseEvent(QKeyEvent* event)
{
    // The page keys move once per press, when the key is let go: a key held down sends repeats
    // (presses, and on some desktops releases, marked as such) that move nothing, so holding it
    // does not run the box to the first or last row.
    const int key = event->key();
    if ((key == Qt::Key_PageUp || key == Qt::Key_PageDown) && !event->isAutoRepeat()) {
        const int rows = m_list->topLevelItemCount();
        const int page = m_list->RowsPerPage();
        if (key == Qt::Key_PageUp)
            MoveTo(std::max(m_row - page, 0), m_column);
        else
            MoveTo(std::min(m_row + page, std::max(rows - 1, 0)), m_column);
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    Finish();
}

void CInPlaceEdit::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    const QString t = text();
    m_list->EndEdit(m_row, m_column, m_escape ? nullptr : &t);
    hide();
    deleteLater();
}

CEditableListCtrl::~CEditableListCtrl()
{
    if (m_edit)
        m_edit->ForgetList();
}

CEditableListCtrl::CEditableListCtrl(const QString& defaultText, QWidget* parent)
    : QTreeWidget(parent), m_defaultText(defaultText)
{
    setRootIsDecorated(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setMinimumSectionSize(0);
}

int CEditableListCtrl::RowsPerPage() const
{
    const int rowHeight = topLevelItemCount() > 0 ? std::max(visualItemRect(topLevelItem(0)).height(), 1) : 16;
    return std::max(viewport()->height() / rowHeight, 1);
}

void CEditableListCtrl::AddRow(int row)
{
    QString second = QStringLiteral("1000");
    if (row > 0 && row - 1 < topLevelItemCount()) {
        bool ok = false;
        const qulonglong above = topLevelItem(row - 1)->text(1).toULongLong(&ok, 16);
        second = QString::number(above + 1, 16);
    }
    auto* item = new QTreeWidgetItem(this, {m_defaultText, second});
    Q_UNUSED(item);
    if (columnCount() > 2)
        resizeColumnToContents(2);
}

CInPlaceEdit* CEditableListCtrl::EditSubLabel(int row, int column)
{
    if (m_readOnly.count(column) || row < 0)
        return nullptr;
    if (row >= topLevelItemCount()) {
        AddRow(topLevelItemCount());
        row = topLevelItemCount() - 1;
    }
    if (column >= header()->count() || columnWidth(column) < 5)
        return nullptr;
    QTreeWidgetItem* item = topLevelItem(row);
    scrollToItem(item);
    QRect cell = visualItemRect(item);
    const int x = header()->sectionViewportPosition(column);
    if (x < 0 || x > viewport()->width()) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + x);
        cell = visualItemRect(item);
    }
    // The box lies inside the cell's grid lines: 4 pixels in from the cell's left edge and the
    // column's width less 3 wide, never past the list's right edge.
    const int left = header()->sectionViewportPosition(column) + 4;
    const int right = std::min(left + columnWidth(column) - 3, viewport()->width());
    setCurrentItem(item);
    auto* edit = new CInPlaceEdit(this, row, column, item->text(column));
    edit->setGeometry(left, cell.top(), std::max(right - left, 5), cell.height());
    // The box aligns as its column does (the heading's format), left when none was given.
    Qt::Alignment align = Qt::Alignment(headerItem()->textAlignment(column)) & Qt::AlignHorizontal_Mask;
    edit->setAlignment((align ? align : Qt::AlignLeft) | Qt::AlignVCenter);
    edit->show();
    edit->setFocus();
    m_edit = edit;
    return edit;
}

void CEditableListCtrl::EndEdit(int row, int column, const QString* text)
{
    if (text && row < topLevelItemCount()) {
        topLevelItem(row)->setText(column, *text);
        emit cellEdited(row, column);
    }
}

void CEditableListCtrl::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    // A right press only selects the row, as in any list, for the menu that follows it.
    if (!IsCellEditPress(event->button()))
        return;
    QTreeWidgetItem* item = itemAt(event->pos());
    if (!item || !m_editLabels)
        return;
    const int column = header()->logicalIndexAt(event->pos().x());
    if (column >= 0)
        EditSubLabel(indexOfTopLevelItem(item), column);
}

void CEditableListCtrl::scrollContentsBy(int dx, int dy)
{
    // Scrolling ends an edit first: the box does not move with the cells.
    if (m_edit)
        setFocus();
    QTreeWidget::scrollContentsBy(dx, dy);
}
