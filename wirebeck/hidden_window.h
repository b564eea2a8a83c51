// HiddenWindow: the per-component stand-in for a hidden message window. It lives on the thread
// that created its component; socket notifications and posted messages reach the component's
// static callback there, through that thread's Qt event loop.
//
//   postMessage(msg, w, l)   - queue a message for the window (any thread; order kept)
//   sendMessage(msg, w, l)   - deliver a message at once (the window procedure)
//   pumpOne(mayWait)         - run the thread's pending events once, for blocking waits; false
//                              when the window was destroyed meanwhile or an interrupt ended
//                              this wait (see WaitScope)
//   WaitScope                - marks a blocking wait in progress on the window, so that the
//                              interrupt message (kInterruptMessage) can end it
//
// Message numbers are the library's user messages (1075, 1125, 1126, ...).
#pragma once

#include "wirebeck/wirebeck_global.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>

class BrekCore;

namespace wb {

inline constexpr unsigned kWmUser = 0x0400;
inline constexpr unsigned kInterruptMessage = kWmUser + 51;    // 1075: ends a blocking wait
inline constexpr unsigned kTcpMessage = kWmUser + 101;         // 1125: TCP socket notifications
inline constexpr unsigned kDatagramMessage = kWmUser + 102;    // 1126: UDP and multicast sockets
inline constexpr unsigned kIcmpMessage = kWmUser + 103;        // 1127: ICMP socket
inline constexpr unsigned kListenMessage = kWmUser + 104;      // 1128: IPDaemon listening socket
inline constexpr unsigned kRemoveConnectionMessage = kWmUser + 105;  // 1129: IPDaemon removal
inline constexpr unsigned kHostLookupMessage = kWmUser + 107;  // 1131: host look-up done
inline constexpr unsigned kServiceLookupMessage = kWmUser + 108;  // 1132: service look-up done

class WIREBECK_EXPORT HiddenWindow final : public QObject {
    Q_OBJECT
public:
    using Callback = std::intptr_t (*)(BrekCore* object, HiddenWindow* window, unsigned msg,
                                       std::uintptr_t wParam, std::intptr_t lParam);

    explicit HiddenWindow(BrekCore* object);
    ~HiddenWindow() override;

    BrekCore* object() const { return m_object; }
    void setCallback(Callback callback) { m_callback = callback; }
    // Detaches the component: later messages go nowhere (used while it is destroyed).
    void detach();

    std::intptr_t sendMessage(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
    void postMessage(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
    // postMessage for a message that only has to follow the event being handled. Posted on the
    // window's thread while its socket notifications are delivered, with no message of this
    // window waiting in the queue, it comes once those notifications are handled, in the same
    // loop turn: waking the loop for it would cost two system calls.
    void postMessageAfterEvent(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);

    // Runs fn on the window's thread: at once when called there, else queued.
    void runOnOwnerThread(std::function<void()> fn);
    bool onOwnerThread() const;

    // One turn of a blocking wait. With mayWait the thread sleeps until some event arrives
    // instead of spinning. Returns false when the window is gone (the object may be deleted:
    // check with a QPointer before touching it) or when an interrupt ended this wait.
    static bool pumpOne(QPointer<HiddenWindow> window, bool mayWait = false);

    class WIREBECK_EXPORT WaitScope {
    public:
        explicit WaitScope(HiddenWindow* window);
        ~WaitScope();
        WaitScope(const WaitScope&) = delete;
        WaitScope& operator=(const WaitScope&) = delete;

    private:
        QPointer<HiddenWindow> m_window;
    };

    int waitDepth() const { return m_waitDepth; }

protected:
    bool event(QEvent* e) override;

private:
    BrekCore* m_object = nullptr;
    Callback m_callback = nullptr;
    int m_waitDepth = 0;    // blocking waits running on this window
    int m_interrupts = 0;   // interrupts received and not yet taken by a wait
    std::atomic<int> m_queued{0};   // messages posted through the event queue, not yet delivered
};

} // namespace wb
