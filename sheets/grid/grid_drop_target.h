#pragma once
// CGridDropTarget: routes drags over a grid's window to the grid's own drop handlers, and only
// for the one grid it was registered with; anything else it is asked about gets "no drop".

#include <QObject>
#include <QPointer>

class CGridCtrl;
class QWidget;

class CGridDropTarget : public QObject {
    Q_OBJECT
public:
    explicit CGridDropTarget(QObject* parent = nullptr) : QObject(parent) {}

    // False when already registered, for no window, or for a window that is not a grid.
    bool Register(QWidget* window);
    void Revoke();
    bool IsRegistered() const { return m_registered; }

    // While dragging near an edge: copy with Ctrl held, move otherwise.
    static Qt::DropAction DragScrollEffect(Qt::KeyboardModifiers keys);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<CGridCtrl> m_grid;
    bool m_registered = false;
};
