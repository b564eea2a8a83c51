/*
 * Collects what the dravix client sends back so tests can check it. NotificationRecorder keeps
 * each FeedClientEvent posted to it, in order of arrival. RecordingSink logs every sink callback
 * under a mutex, so a feed thread can deliver while the test thread polls Count(). ManualOptions
 * builds manual-delivery simulator options with a fixed seed and a short logon step.
 */
#pragma once

// Helpers shared by the dravix tests: a notification recorder and a sink recorder.

#include <QEvent>
#include <QObject>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dravix/dravix_client.h"
#include "platform/dravix/rec_set_sink.h"

struct Notification {
    int code;
    std::intptr_t lParam;
    std::string text;
};

class NotificationRecorder : public QObject {
public:
    std::vector<Notification> seen;
    bool event(QEvent* e) override
    {
        // Other event types go back to QObject::event, so ordinary Qt handling still works on this
        // object.
        if (e->type() != dravix::FeedClientEvent::kType) return QObject::event(e);
        auto* fe = static_cast<dravix::FeedClientEvent*>(e);
        // The event's wParam becomes the code that Has() and Codes() search.
        seen.push_back({fe->wParam(), fe->lParam(), fe->text()});
        return true;
    }
    bool Has(int code) const
    {
        for (const auto& n : seen) if (n.code == code) return true;
        return false;
    }
    std::vector<int> Codes() const
    {
        std::vector<int> c;
        for (const auto& n : seen) c.push_back(n.code);
        return c;
    }
};

struct SinkCall {
    char kind;        // 'U' OnUpdate, 'S' OnSnapshotFields, 'L' OnLevelIIUpdate
    // These are the callback's three long arguments. For 'S' calls, a holds the field count and b
    // and c stay zero.
    long a, b, c;
    std::vector<unsigned char> fields;
    // Separates a null fields pointer from a non-null pointer with a count of zero, since both
    // leave fields empty.
    bool fieldsNull = false;
};

class RecordingSink : public ITRecSetSink {
public:
    std::mutex mutex;
    std::vector<SinkCall> calls;
    long OnUpdate(DravixSet*, long a, long b, long c) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({'U', a, b, c, {}, false});
        return 0;
    }
    long OnSnapshotFields(SnapshotSet*, int count, const unsigned char* fields) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        SinkCall call{'S', count, 0, 0, {}, fields == nullptr};
        // Copies count bytes only when the pointer is non-null, so the callee trusts count as the
        // buffer length.
        if (fields) call.fields.assign(fields, fields + count);
        calls.push_back(call);
        return 0;
    }
    // The fourth long argument is not recorded.
    long OnLevelIIUpdate(LevelIISet*, long a, long b, long c, long) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({'L', a, b, c, {}, false});
        return 0;
    }
    size_t Count()
    {
        // Locking here lets the test thread poll while another thread is still calling the sink.
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
};

inline dravix::SimOptions ManualOptions(int stocks = 300)
{
    dravix::SimOptions o;
    o.mode = dravix::DeliveryMode::Manual;
    o.stockCount = stocks;
    o.seed = 11;
    o.logonStepMs = 1;
    return o;
}
