#pragma once
// CQualifyEventSink: the sink symbol qualification waits on. Its snapshot notification (the feed
// resolved the symbol, or a quote arrived) sets an automatic-reset event, from the library's
// thread; the qualifying main thread waits on it.

#include "marketdata/feed_sets.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

class CQualifyEventSink final : public CFeedSetSink {
public:
    long OnSnapshotFields(CFeedSnapshotSet* set, int count, const BYTE* fields) override;

    // Waits until the event is set or the time passes; true when it was set (and resets it).
    bool Wait(std::chrono::milliseconds timeout);

private:
    std::mutex m_lock;
    std::condition_variable m_signal;
    bool m_set = false;
};
