#include "alert_queue.h"

#include <cstdarg>
#include <cstdio>
#include <future>

// The hour is written as the clock shows it, 0 to 23: cut to 1 to 12 without an AM/PM mark,
// an alert at 14:05 would read as one at 2:05 in the morning.
std::string FormatAlertTime(const TqSystemTime& time)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d", int(time.hour) % 100, int(time.minute) % 100,
                  int(time.second) % 100);
    return buf;
}

CSMTPMessage BuildAlertMessage(const AlertMailEntry& entry)
{
    const std::string body = entry.text1 + " triggered an alert at " + FormatAlertTime(entry.time) +
                              "\r\n" + entry.text2 + "\r\n";
    return ComposeMail(entry.settings, "Email Alert: " + entry.text1, body);
}

bool AlertMailQueue::Start(const std::string& logPath)
{
    if (IsRunning())
        return true;
    {
        std::lock_guard log(m_logLock);
        std::remove(logPath.c_str());
        m_log = std::fopen(logPath.c_str(), "a");
    }
    {
        std::lock_guard lock(m_lock);
        m_signalled = false;
    }
    m_stop = false;
    std::promise<void> started;
    std::future<void> running = started.get_future();
    try {
        m_worker = std::thread([this, &started] {
            LogMessage("Thread Started\n");
            started.set_value();
            Run();
        });
    } catch (const std::system_error&) {
        return false;
    }
    // The worker's first line comes before any queuing line of the caller.
    running.wait();
    return true;
}

void AlertMailQueue::Enqueue(std::unique_ptr<AlertMailEntry> entry)
{
    LogMessage("Queuing Incoming Email Alert(%s,%s)\n", entry->text1.c_str(), entry->text2.c_str());
    {
        std::lock_guard lock(m_lock);
        m_queue.push_back(std::move(entry));
        m_signalled = true;
    }
    m_wake.notify_one();
}

size_t AlertMailQueue::Pending()
{
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

void AlertMailQueue::Shutdown()
{
    if (!IsRunning())
        return;
    {
        std::lock_guard lock(m_lock);
        m_queue.clear();
        m_stop = true;
        m_signalled = true;
    }
    m_wake.notify_one();
    m_worker.join();
    std::lock_guard log(m_logLock);
    if (m_log) {
        std::fclose(m_log);
        m_log = nullptr;
    }
}

void AlertMailQueue::LogMessage(const char* format, ...)
{
    std::lock_guard log(m_logLock);
    if (!m_log)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(m_log, format, args);
    va_end(args);
    std::fflush(m_log);
}

void AlertMailQueue::Run()
{
    while (!m_stop) {
        std::unique_ptr<AlertMailEntry> entry;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_signalled || m_stop; });
            if (m_stop)
                break;
            if (m_queue.empty()) {
                m_signalled = false;
                continue;
            }
            entry = std::move(m_queue.front());
            m_queue.pop_front();
            // Drain the whole queue before waiting again.
            m_signalled = !m_queue.empty();
        }
        LogMessage("Queue Entry Received In Thread\n");
        try {
            DeliverMail(entry->settings, BuildAlertMessage(*entry));
        } catch (const CSMTPException& e) {
            LogMessage("An error occured sending the message, Error:%x\nDescription:%s\n", e.m_hr,
                       e.GetErrorMessage().c_str());
        } catch (const std::exception& e) {
            LogMessage("An error occured sending the message, Error:%x\nDescription:%s\n", 0x80004005u, e.what());
        }
    }
    LogMessage("Thread Exiting\n");
}
