// The per-thread event queue that stands in for an object's hidden window: a worker thread
// hands an event to the thread that created the object and blocks until that thread has run
// it; the creating thread runs queued events while it waits for an action or pumps DoEvents.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ornel2 {

class ThreadPump {
public:
    // The pump of the calling thread, made on first use.
    static std::shared_ptr<ThreadPump> current();
    ~ThreadPump();

    // From another thread: queue fn for `owner` and wait until the pump's thread ran it, or
    // until the owner is withdrawn (then fn is dropped). Returns whether fn ran.
    // `queued`, when given, runs under the pump's lock once fn is queued: it may only hand a
    // wake-up on to the pump's thread.
    bool send(const void* owner, std::function<void()> fn, const std::function<void()>& queued = {});

    // On the pump's thread: run one queued event, or wait up to `wait` for one (or for wake()).
    // Returns whether an event ran.
    bool pumpOne(std::chrono::milliseconds wait);

    // From any thread, without waiting: fn runs on the pump's thread at its next pumpOne, or as
    // the pump ends with its thread. For what must end where it was made (a Qt object).
    void post(std::function<void()> fn);

    // Ends a pumpOne wait early (a worker finished).
    void wake();

    // Drops every queued event of owner and releases their senders.
    void withdraw(const void* owner);

    // Called, from whichever thread, whenever an event is queued or the pump is woken; it runs
    // under the pump's lock, so it may only hand a wake-up on (post to the pump's thread).
    // Gives the one it replaces: a wait nested in another on the thread puts the outer one's
    // back as it ends.
    std::function<void()> setNotify(std::function<void()> notify);

private:
    struct Message {
        const void* owner = nullptr;
        std::function<void()> fn;
        bool done = false;
        bool ran = false;
    };
    std::mutex m_mutex;
    std::condition_variable m_cv;       // queue changes and wakes, for the pump's thread
    std::condition_variable m_doneCv;   // finished messages, for senders
    std::deque<std::shared_ptr<Message>> m_queue;
    std::vector<std::function<void()>> m_posted;
    bool m_woken = false;
    std::function<void()> m_notify;
};

} // namespace ornel2
