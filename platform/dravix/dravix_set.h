#pragma once

// DravixSet: what every dravix data set shares: the read lock, the sink, the expression, the
// title and the pending state.
//
// Sets are created by the client's Create...Set operations and given back only through the
// matching Delete...Set; never delete one yourself.
//
// Read lock: EnterRead/LeaveRead bracket every read of a set's data. The lock is re-entrant on
// one thread (a sink called while its thread holds the lock may take it again). The library
// changes a set's data only under the same lock, so values read inside one bracket are
// consistent with each other. Pointers to texts returned by a set (GetString, ...) stay valid
// until the reader's LeaveRead.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dravix/dravix_export.h"
#include "platform/dravix/dravix_types.h"

class ITRecSetSink;

namespace dravix::detail {
class Engine;
}

class DRAVIX_EXPORT DravixSet {
public:
    DravixSet(const DravixSet&) = delete;
    DravixSet& operator=(const DravixSet&) = delete;

    void EnterRead();
    void LeaveRead();

    // Names the sink to notify (NULL stops notifications). See ITRecSetSink for the guarantee
    // that holds once this returns.
    void SetSink(ITRecSetSink* sink);
    ITRecSetSink* GetSink() const;

    // The set's description ("International Business Machines Corp" for NYSE:IBM); false and
    // an empty buffer when it is not known yet. Always terminates the buffer (length > 0).
    bool GetTitle(char* buffer, int length) const;

    // The set's resolved expression: the qualified symbol ("NYSE:IBM"), for record sets with
    // ",interval" appended when bWithInterval is true, for list sets the list expression.
    // Before the set is resolved it is the expression as created. pStatus, when given, receives
    // the dravix::SymbolStatus. False when the text does not fit.
    bool GetExpr(char* buffer, int length, bool bWithInterval = true,
                 std::uint32_t* pStatus = nullptr) const;

    // True while a request of this set (Init, SetNRecs, Scroll) has not been answered.
    bool IsRequestPending() const;

protected:
    explicit DravixSet(std::string expression);
    virtual ~DravixSet();

    // A market's sets are made at once: they come from the set arena (set_arena.h), not one heap
    // block each.
    static void* operator new(std::size_t bytes);
    static void operator delete(void* block, std::size_t bytes) noexcept;

protected:
    friend class dravix::detail::Engine;

    // Calls fn(sink) when a sink is set, keeping SetSink(NULL) from returning meanwhile.
    template <typename Fn> void Notify(Fn&& fn);

    dravix::detail::Engine* m_engine = nullptr;   // cleared when the client goes first

    // Guarded by m_readLock (written by the library, read by readers).
    std::string m_expression;      // as created
    std::string m_resolvedExpr;    // qualified; empty until resolved
    std::string m_title;
    std::uint32_t m_status = 1;    // dravix::SymbolStatus
    bool m_pending = false;

    // What every notification touches, together at the end of the set and from the start of a
    // line: the fields a set kind's events write follow them in its own members.
    alignas(64) mutable std::recursive_mutex m_readLock;
    ITRecSetSink* m_sink = nullptr;
    mutable std::mutex m_sinkMutex;
    int m_activeCalls = 0;
    bool m_closed = false;         // guarded by m_sinkMutex: deleted, no more notifications
    std::thread::id m_callingThread;
    std::condition_variable m_sinkIdle;
};
