#pragma once
// Alerts arrive on the host's GUI thread but a mail can take minutes, so each alert becomes a
// queue entry that one worker thread sends, oldest first. The worker takes an entry out of the
// queue before sending it and owns it until it is done, so a shut-down that empties the queue
// never frees what the worker is using. Lock order: m_lock, then m_logLock.

#include "mail_settings.h"
#include "tq_plugin_sdk.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct AlertMailEntry {
    MailSettings settings; // a copy: the worker never reads the live settings
    std::string text1;
    std::string text2;
    TqSystemTime time{};
};

// "hh:mm:ss" on the 24-hour clock.
std::string FormatAlertTime(const TqSystemTime& time);
// The mail of one alert: subject "Email Alert: " + first text, body with the time and both texts.
CSMTPMessage BuildAlertMessage(const AlertMailEntry& entry);

class AlertMailQueue {
public:
    AlertMailQueue() = default;
    ~AlertMailQueue() { Shutdown(); }
    AlertMailQueue(const AlertMailQueue&) = delete;
    AlertMailQueue& operator=(const AlertMailQueue&) = delete;

    // Empties the log at logPath, opens it and starts the worker; false when no thread starts.
    bool Start(const std::string& logPath);
    bool IsRunning() const { return m_worker.joinable(); }
    void Enqueue(std::unique_ptr<AlertMailEntry> entry);
    // Drops what still waits, lets a mail being sent finish, ends the worker and closes the log.
    void Shutdown();
    void LogMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    size_t Pending();

private:
    void Run();

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_signalled = false; // the auto-reset wake event
    std::atomic<bool> m_stop{false};
    std::deque<std::unique_ptr<AlertMailEntry>> m_queue;
    std::thread m_worker;
    std::mutex m_logLock;
    std::FILE* m_log = nullptr;
};
