#pragma once
// CDataSetSubscribers: the tokens that read one shared feed set, and the sink through which the
// set's notifications reach them.
//
// The feed set's own read lock (EnterRead/LeaveRead, re-entrant) is the list's lock: every add,
// remove, count and walk takes it, so a notification walking the list on the library's thread
// never sees a token half-removed. Lock order: set read lock, then the formula's lock.
//
// The list keeps beside each token the field it reads and whether it is live, so that a snapshot
// notification finds the tokens it concerns without touching the others; a token tells the list
// (Refresh) when its liveness changes.

#include "formula/formula_blocks.h"
#include "marketdata/data_set_subscriber.h"
#include "marketdata/feed_sets.h"

#include <cstddef>
#include <memory>

// Whole cache lines: a notification reads the list's header and entries, and a list that
// started mid-line would reach one line more than it holds.
class alignas(64) CDataSetSubscribers final : public CFeedSetSink {
public:
    enum class Kind { Snapshot, Records };

    CDataSetSubscribers(Kind kind, CFeedSet* set) : m_kind(kind), m_set(set) {}
    // One list per set of a sheet's symbols: see formula/formula_blocks.h.
    static void* operator new(std::size_t n) { return TFormulaBlocks::Allocate(n); }
    static void operator delete(void* p, std::size_t n) noexcept { TFormulaBlocks::Free(p, n); }

    void Add(CDataSetSubscriber* token);
    // Removes the first occurrence; false when the token was not there.
    bool Remove(CDataSetSubscriber* token);
    int Count();
    bool Contains(CDataSetSubscriber* token);
    // Reads again the token's field and liveness.
    void Refresh(CDataSetSubscriber* token);

    long OnUpdate(CFeedSet* set, long a, long b, long c, long d) override;
    long OnSnapshotFields(CFeedSnapshotSet* set, int count, const BYTE* fields) override;

    // Quote fields that every snapshot update concerns, whatever the changed-field list says
    // (the last trade, its time, and the fields derived from them).
    static bool IsAlwaysUpdatedField(short field);

private:
    const Kind m_kind;
    CFeedSet* const m_set;
    // Half a cache line, so that a set's first few entries and the list's header share the
    // lines a notification reads anyway.
    struct Entry {
        CDataSetSubscriber* token = nullptr;
        // The token's footprint (GetUpdateFootprint), as its first byte and the cache lines it
        // reaches from there.
        const void* reach[2] = {};
        std::uint8_t reachLines[2] = {};
        std::uint8_t ownLines = 2;   // the token's own (Footprint::ownLines)
        short field = -1;   // GetFieldIndex()
        bool concernsAll = true;   // every snapshot change concerns it
        bool live = true;
    };
    static_assert(sizeof(Entry) <= 32);
    // The entries in order, kept in the list object itself while they are few: a notification
    // then finds them in memory it reads already instead of waiting for a second block.
    class Entries {
    public:
        Entries() = default;
        Entries(const Entries&) = delete;
        Entries& operator=(const Entries&) = delete;
        Entry* begin() { return m_data; }
        Entry* end() { return m_data + m_size; }
        std::size_t size() const { return m_size; }
        void push_back(const Entry& e);
        void erase(Entry* at);

    private:
        static constexpr std::size_t kInline = 4;
        Entry* m_data = m_inline;
        std::size_t m_size = 0;
        std::size_t m_capacity = kInline;
        std::unique_ptr<Entry[]> m_heap;
        Entry m_inline[kInline];
    };
    static Entry EntryOf(CDataSetSubscriber* token, Kind kind);
    // Asked of every entry of a set on each of its notifications: inline.
    static bool Concerns(const Entry& e, int count, const BYTE* fields)
    {
        // Tokens not live are told of every change; live ones only of their field's.
        if (!e.live || e.concernsAll || fields == nullptr)
            return true;
        for (int i = 0; i < count; ++i)
            if (int(fields[i]) == int(e.field))
                return true;
        return false;
    }
    // Asks for the memory of the first tokens a notification will update.
    static void Prefetch(const Entry& e);

    Entries m_tokens;
};
