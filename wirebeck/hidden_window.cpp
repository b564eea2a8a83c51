#include "wirebeck/hidden_window.h"

#include "wirebeck/socket_ops.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

namespace wb {

namespace {

const QEvent::Type kMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent final : public QEvent {
public:
    MessageEvent(unsigned msg, std::uintptr_t w, std::intptr_t l)
        : QEvent(kMessageEventType), message(msg), wParam(w), lParam(l)
    {
    }
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

} // namespace

HiddenWindow::HiddenWindow(BrekCore* object) : m_object(object) {}

HiddenWindow::~HiddenWindow() = default;

void HiddenWindow::detach()
{
    m_callback = nullptr;
    m_object = nullptr;
}

std::intptr_t HiddenWindow::sendMessage(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (msg == kInterruptMessage) {
        // Taken by the innermost running waits; spare interrupts are dropped, as an ordinary
        // message loop would pass them to the default procedure.
        if (m_waitDepth > 0)
            m_interrupts = std::min(m_interrupts + 1, m_waitDepth);
        return 0;
    }
    if (m_object && m_callback)
        return m_callback(m_object, this, msg, wParam, lParam);
    return 0;
}

void HiddenWindow::postMessage(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    ++m_queued;
    QCoreApplication::postEvent(this, new MessageEvent(msg, wParam, lParam));
}

void HiddenWindow::postMessageAfterEvent(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    // A message already waiting in the queue keeps its place in front of this one.
    if (m_queued.load() == 0 && onOwnerThread()) {
        QPointer<HiddenWindow> self(this);
        if (runAfterSocketEvents([self, msg, wParam, lParam] {
                if (self)
                    self->sendMessage(msg, wParam, lParam);
            }))
            return;
    }
    postMessage(msg, wParam, lParam);
}

bool HiddenWindow::onOwnerThread() const
{
    return QThread::currentThread() == thread();
}

void HiddenWindow::runOnOwnerThread(std::function<void()> fn)
{
    if (onOwnerThread())
        fn();
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

bool HiddenWindow::event(QEvent* e)
{
    if (e->type() == kMessageEventType) {
        auto* m = static_cast<MessageEvent*>(e);
        --m_queued;
        sendMessage(m->message, m->wParam, m->lParam);
        return true;
    }
    return QObject::event(e);
}

bool HiddenWindow::pumpOne(QPointer<HiddenWindow> window, bool mayWait)
{
    if (!window)
        return false;
    if (window->m_interrupts == 0) {
        QCoreApplication::processEvents(mayWait ? QEventLoop::WaitForMoreEvents
                                                : QEventLoop::AllEvents);
    }
    if (!window)
        return false;
    if (window->m_interrupts > 0) {
        --window->m_interrupts;
        return false;
    }
    return true;
}

HiddenWindow::WaitScope::WaitScope(HiddenWindow* window) : m_window(window)
{
    if (m_window)
        ++m_window->m_waitDepth;
}

HiddenWindow::WaitScope::~WaitScope()
{
    if (!m_window)
        return;
    if (--m_window->m_waitDepth <= 0) {
        m_window->m_waitDepth = 0;
        m_window->m_interrupts = 0;
    }
    else {
        m_window->m_interrupts = std::min(m_window->m_interrupts, m_window->m_waitDepth);
    }
}

} // namespace wb
