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
#include <cstdint>

// Two whole cache lines: a notification reads the list's header and entries, and a list that
// started mid-line would reach a line more.
class alignas(64) CDataSetSubscribers final : public CFeedSetSink {
public:
    enum class Kind : std::uint8_t { Snapshot, Records };

    CDataSetSubscribers(Kind kind, CFeedSet* set) : m_set(set), m_kind(kind) {}
    ~CDataSetSubscribers() override;
    CDataSetSubscribers(const CDataSetSubscribers&) = delete;
    CDataSetSubscribers& operator=(const CDataSetSubscribers&) = delete;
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
    // A quarter of the list's two cache lines: the header and a set's first four entries (a
    // sheet row's columns of one symbol) are all a notification reads of the list.
    struct Entry {
        CDataSetSubscriber* token = nullptr;
        // The token's footprint (GetUpdateFootprint) as the cache lines to ask for, one range
        // each: see PackReach. A hint only, never dereferenced.
        std::uint8_t reach[2][6] = {};
        short field = -1;   // GetFieldIndex()
        bool concernsAll = true;   // every snapshot change concerns it
        bool live = true;
    };
    static_assert(sizeof(Entry) == 24);
    static Entry EntryOf(CDataSetSubscriber* token, Kind kind);
    bool Concerns(const Entry& e, int count, const BYTE* fields) const;
    // Asks for the memory of the first tokens a notification will update.
    static void Prefetch(const Entry& e);

    // The entries in order, kept in the list object itself while they are few: a notification
    // then finds them in memory it reads already instead of waiting for a second block.
    Entry* begin() { return m_entries; }
    Entry* end() { return m_entries + m_size; }
    void Append(const Entry& e);
    void Erase(Entry* at);
    static constexpr std::uint32_t kInline = 4;

    CFeedSet* const m_set;
    Entry* m_entries = m_inline;   // m_inline, or a block of the heap's when more are held
    std::uint32_t m_size = 0;
    std::uint8_t m_capacityShift = 0;   // room for kInline << m_capacityShift entries
    const Kind m_kind;
    Entry m_inline[kInline];
};
