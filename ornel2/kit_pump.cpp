#include "ornel2/kit_pump.h"

namespace ornel2 {

std::shared_ptr<ThreadPump> ThreadPump::current()
{
    thread_local std::shared_ptr<ThreadPump> pump = std::make_shared<ThreadPump>();
    return pump;
}

bool ThreadPump::send(const void* owner, std::function<void()> fn, const std::function<void()>& queued)
{
    auto msg = std::make_shared<Message>();
    msg->owner = owner;
    msg->fn = std::move(fn);
    std::unique_lock lock(m_mutex);
    m_queue.push_back(msg);
    m_cv.notify_all();
    if (m_notify)
        m_notify();
    if (queued)
        queued();
    m_doneCv.wait(lock, [&] { return msg->done; });
    return msg->ran;
}

ThreadPump::~ThreadPump()
{
    for (const auto& fn : m_posted)
        fn();
}

void ThreadPump::post(std::function<void()> fn)
{
    std::lock_guard lock(m_mutex);
    m_posted.push_back(std::move(fn));
    m_cv.notify_all();
    if (m_notify)
        m_notify();
}

bool ThreadPump::pumpOne(std::chrono::milliseconds wait)
{
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard lock(m_mutex);
        posted.swap(m_posted);
    }
    for (const auto& fn : posted)
        fn();
    std::shared_ptr<Message> msg;
    {
        std::unique_lock lock(m_mutex);
        if (m_queue.empty() && !m_woken)
            m_cv.wait_for(lock, wait, [&] { return !m_queue.empty() || m_woken; });
        m_woken = false;
        if (m_queue.empty())
            return false;
        msg = m_queue.front();
        m_queue.pop_front();
    }
    msg->fn();
    std::lock_guard lock(m_mutex);
    msg->ran = true;
    msg->done = true;
    m_doneCv.notify_all();
    return true;
}

void ThreadPump::wake()
{
    std::lock_guard lock(m_mutex);
    m_woken = true;
    m_cv.notify_all();
    if (m_notify)
        m_notify();
}

std::function<void()> ThreadPump::setNotify(std::function<void()> notify)
{
    std::lock_guard lock(m_mutex);
    std::swap(m_notify, notify);
    return notify;
}

void ThreadPump::withdraw(const void* owner)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if ((*it)->owner == owner) {
            (*it)->done = true;
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    m_doneCv.notify_all();
}

} // namespace ornel2
