#include "util/worker_thread.h"

#include <system_error>

#include "util/debug_log.h"

WorkerThread::WorkerThread(Function fn, void* param) : m_fn(std::move(fn)), m_param(param) {}

WorkerThread::~WorkerThread()
{
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();   // auto-delete: the thread is deleting its own object
        else
            m_thread.join();
    }
}

void WorkerThread::Wait()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool WorkerThread::Start()
{
    try {
        m_thread = std::thread([this, state = m_state] {
            const unsigned code = m_fn ? m_fn(m_param) : 0;
            state->exitCode = code;
            const bool autoDelete = m_bAutoDelete;
            state->done.store(true, std::memory_order_release);
            if (autoDelete) {
                m_handleStored.wait(false, std::memory_order_acquire);
                delete this;
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    m_handleStored.store(true, std::memory_order_release);
    m_handleStored.notify_one();
    return true;
}

WorkerThread* StartThread(WorkerThread::Function fn, void* param, bool autoDelete)
{
    auto* thread = new WorkerThread(std::move(fn), param);
    thread->m_bAutoDelete = autoDelete;
    if (!thread->Start()) {
        delete thread;
        return nullptr;
    }
    return thread;
}

bool IsThreadDone(const WorkerThread* thread)
{
    return !thread || thread->IsDone();
}

bool JoinWithin(WorkerThread* thread, std::chrono::milliseconds limit, const char* what)
{
    if (!thread)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!thread->IsDone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!thread->IsDone()) {
        DebugLog("%s did not end in time; left behind\n", what);
        return false;
    }
    delete thread;
    return true;
}
