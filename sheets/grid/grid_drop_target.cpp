#include "sheets/grid/grid_drop_target.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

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
        if (a == Qt::IgnoreAction) {
            // Entering data the grid can take at all keeps the drag alive over refused cells.
            if (type == QEvent::DragEnter && CGridCtrl::HasDropData(e->mimeData()) && grid.m_settings.allowDrop)
                e->accept();
            else
                e->ignore();
        } else {
            e->setDropAction(a);
            e->accept();
        }
        return true;
    }
    case QEvent::DragLeave:
        grid.OnDragLeave();
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const Qt::DropAction effect = (e->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
        if (grid.OnDrop(e->mimeData(), effect, e->position().toPoint())) {
            e->setDropAction(effect);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    default:
        return true;
    }
}
