#pragma once
// CWaitCursor: shows the wait cursor for the life of the object, so that a long command gives
// the cursor back on every way out of it (an early return, an exception). Guards nest: each
// gives back only what it set. Without a GUI application (a console run) it does nothing.

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

class CWaitCursor {
public:
    CWaitCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_set = true;
        }
    }
    ~CWaitCursor()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    bool m_set = false;
};
