#include "sheets/grid/grid_drop_target.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

#include "framework/drop_answer.h"
#include "sheets/grid/grid_ctrl.h"

bool CGridDropTarget::Register(QWidget* window)
{
    auto* grid = qobject_cast<CGridCtrl*>(window);
    if (m_registered || !grid)
        return false;
    m_grid = grid;
    grid->viewport()->setAcceptDrops(true);
    grid->viewport()->installEventFilter(this);
    m_registered = true;
    return true;
}

void CGridDropTarget::Revoke()
{
    if (m_grid) {
        m_grid->viewport()->removeEventFilter(this);
        m_grid->viewport()->setAcceptDrops(false);
    }
    m_registered = false;
    m_grid = nullptr;
}

Qt::DropAction CGridDropTarget::DragScrollEffect(Qt::KeyboardModifiers keys)
{
    return (keys & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
}

bool CGridDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    if (!m_registered || !m_grid || watched != m_grid->viewport()) {
        if (type != QEvent::DragLeave)
            static_cast<QDropEvent*>(event)->ignore();
        return true;
    }
    CGridCtrl& grid = *m_grid;
    switch (type) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        const QPoint p = e->position().toPoint();
        const Qt::DropAction a = type == QEvent::DragEnter
                                     ? grid.OnDragEnter(e->mimeData(), e->modifiers(), p)
                                     : grid.OnDragOver(e->mimeData(), e->modifiers(), p);
        // Entering data the grid can take at all keeps the drag alive over refused cells.
        const bool takes = a != Qt::IgnoreAction
                           || (type == QEvent::DragEnter && CGridCtrl::HasDropData(e->mimeData()) && grid.m_settings.allowDrop);
        AnswerDropAsCopy(e, takes);
        return true;
    }
    case QEvent::DragLeave:
        grid.OnDragLeave();
        return true;
    case QEvent::Drop: {
        // Ctrl only tells the grid whether its own dragged rows stay; the source keeps what it sent.
        auto* e = static_cast<QDropEvent*>(event);
        const Qt::DropAction effect = (e->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
        AnswerDropAsCopy(e, DropOffersCopy(e) && grid.OnDrop(e->mimeData(), effect, e->position().toPoint()));
        return true;
    }
    default:
        return true;
    }
}
