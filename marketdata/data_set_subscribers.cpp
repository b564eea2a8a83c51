#include "marketdata/data_set_subscribers.h"

#include "marketdata/data_set_subscriber.h"

#include "util/debug_log.h"

#include <algorithm>

namespace {
// A disabled token takes no update; one no longer live is told its owner changed instead.
bool TakesUpdate(CDataSetSubscriber* token)
{
    if (token->IsDisabled())
        return false;
    if (!token->IsLive()) {
        token->MarkOwnerChanged();
        return false;
    }
    return true;
}
} // namespace

void CDataSetSubscribers::Entries::push_back(const Entry& e)
{
    if (m_size == m_capacity) {
        auto grown = std::make_unique<Entry[]>(m_capacity * 2);
        std::copy(m_data, m_data + m_size, grown.get());
        m_heap = std::move(grown);
        m_data = m_heap.get();
        m_capacity *= 2;
    }
    m_data[m_size++] = e;
}

void CDataSetSubscribers::Entries::erase(Entry* at)
{
    std::copy(at + 1, end(), at);   // the order is the order tokens are updated in
    --m_size;
}

namespace {
constexpr std::uintptr_t kLine = 64;

// The cache lines bytes from at reach (an object need not start on a line); at most 255, which
// no update reaches.
std::uint8_t LinesReached(const void* at, std::uint32_t bytes)
{
    if (!at || bytes == 0)
        return 0;
    const auto first = reinterpret_cast<std::uintptr_t>(at) & ~(kLine - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(at) + bytes - 1) & ~(kLine - 1);
    return std::uint8_t(std::min<std::uintptr_t>((last - first) / kLine + 1, 255));
}
} // namespace

CDataSetSubscribers::Entry CDataSetSubscribers::EntryOf(CDataSetSubscriber* token, Kind kind)
{
    Entry e;
    e.token = token;
    e.live = token->IsLive();
    const CDataSetSubscriber::Footprint footprint = token->GetUpdateFootprint();
    e.ownLines = footprint.ownLines;
    for (int r = 0; r < 2; ++r) {
        e.reach[r] = footprint.at[r];
        e.reachLines[r] = LinesReached(footprint.at[r], footprint.bytes[r]);
    }
    if (kind == Kind::Snapshot) {
        e.field = token->GetFieldIndex();
        e.concernsAll = e.field == -1 || token->WantsAllFields() || IsAlwaysUpdatedField(e.field);
    }
    return e;
}

void CDataSetSubscribers::Add(CDataSetSubscriber* token)
{
    CFeedReadLock lock(m_set);
    m_tokens.push_back(EntryOf(token, m_kind));
}

bool CDataSetSubscribers::Remove(CDataSetSubscriber* token)
{
    CFeedReadLock lock(m_set);
    auto it = std::find_if(m_tokens.begin(), m_tokens.end(),
                           [token](const Entry& e) { return e.token == token; });
    if (it == m_tokens.end())
        return false;
    m_tokens.erase(it);
    return true;
}

int CDataSetSubscribers::Count()
{
    CFeedReadLock lock(m_set);
    return int(m_tokens.size());
}

bool CDataSetSubscribers::Contains(CDataSetSubscriber* token)
{
    CFeedReadLock lock(m_set);
    return std::any_of(m_tokens.begin(), m_tokens.end(),
                       [token](const Entry& e) { return e.token == token; });
}

void CDataSetSubscribers::Refresh(CDataSetSubscriber* token)
{
    CFeedReadLock lock(m_set);
    for (Entry& e : m_tokens)
        if (e.token == token)
            e = EntryOf(token, m_kind);
}

bool CDataSetSubscribers::IsAlwaysUpdatedField(short field)
{
    switch (field) {
    case 32: case 33: case 37: case 45: case 1000: case 1014:
        return true;
    default:
        return false;
    }
}

long CDataSetSubscribers::OnSnapshotFields(CFeedSnapshotSet* set, int count, const BYTE* fields)
{
    if (m_kind != Kind::Snapshot || !set)
        return 0;
    if (set != m_set) {
        // A set that is not ours must not drive our tokens: they would read foreign data.
        TraceMessage("Snapshot notification from a foreign set ignored\n");
        return 0;
    }
    const int n = count & 0xFF;  // the count travels as an unsigned byte
    CFeedReadLock lock(m_set);
    for (std::size_t off = 64; off < sizeof *this; off += 64)
        __builtin_prefetch(reinterpret_cast<const char*>(this) + off);
    // The memory of a few concerned tokens at once; more would push out what the first ones
    // fetched. When they are all, the walk updates them without asking the others again.
    constexpr int kPrefetched = 8;
    const Entry* concerned[kPrefetched];
    int found = 0;
    bool more = false;
    for (const Entry& e : m_tokens) {
        if (!Concerns(e, n, fields))
            continue;
        if (found == kPrefetched) {
            more = true;
            break;
        }
        Prefetch(e);
        concerned[found++] = &e;
    }
    if (!more) {
        for (int i = 0; i < found; ++i)
            if (TakesUpdate(concerned[i]->token))
                concerned[i]->token->UpdateFromSnapshot(set);
        return 0;
    }
    for (const Entry& e : m_tokens) {
        if (Concerns(e, n, fields) && TakesUpdate(e.token))
            e.token->UpdateFromSnapshot(set);
    }
    return 0;
}

void CDataSetSubscribers::Prefetch(const Entry& e)
{
    __builtin_prefetch(e.token, 1);
    if (e.ownLines > 1)
        __builtin_prefetch(reinterpret_cast<const char*>(e.token) + kLine, 1);
    for (int r = 0; r < 2; ++r) {
        const auto first = reinterpret_cast<std::uintptr_t>(e.reach[r]) & ~(kLine - 1);
        for (std::uintptr_t i = 0; i < e.reachLines[r]; ++i)
            __builtin_prefetch(reinterpret_cast<const void*>(first + i * kLine), 1);
    }
}

long CDataSetSubscribers::OnUpdate(CFeedSet* set, long, long, long, long)
{
    if (m_kind != Kind::Records || !set)
        return 0;
    if (set != m_set) {
        TraceMessage("TRecord Mismatch\n");
        return 0;
    }
    auto* records = static_cast<CFeedTRecordSet*>(set);
    CFeedReadLock lock(m_set);
    for (const Entry& e : m_tokens) {
        if (TakesUpdate(e.token))
            e.token->UpdateFromBars(records);
    }
    return 0;
}
