#pragma once
// Worker threads started with a function and a parameter, the way every background job of the
// program starts its thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class WorkerThread {
public:
    using Function = std::function<unsigned(void* param)>;

    WorkerThread(Function fn, void* param);
    // Waits for the thread when it still runs (never for an auto-delete thread: that one deletes
    // itself when its function returns).
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    bool m_bAutoDelete = false;

    bool IsDone() const { return m_state->done.load(std::memory_order_acquire); }
    unsigned ExitCode() const { return m_state->exitCode; }
    void Wait();   // joins; does nothing for a thread that is not joinable

    bool Start();  // false when the thread cannot be created

private:
    struct State {
        std::atomic<bool> done{false};
        unsigned exitCode = 0;
    };
    Function m_fn;
    void* m_param;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
    // Set once Start has stored the handle: an auto-delete thread whose job ends at once must not
    // delete the object while Start is still writing m_thread into it.
    std::atomic<bool> m_handleStored{false};
};

// Starts fn(param) on a new thread. With autoDelete the object deletes itself when fn returns
// (the caller must not keep the pointer then). Null when the thread cannot be created.
WorkerThread* StartThread(WorkerThread::Function fn, void* param, bool autoDelete);

// Waits at most `limit` for the thread to finish and then deletes it. A thread still running
// then cannot be ended safely from outside: it is left behind, its object with it (its function
// still runs from there), and the debug log says so under `what`. Returns whether it finished.
bool JoinWithin(WorkerThread* thread, std::chrono::milliseconds limit, const char* what);

// True when the thread is null or has finished; never waits.
bool IsThreadDone(const WorkerThread* thread);
