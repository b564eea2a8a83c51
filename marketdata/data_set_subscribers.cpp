#include "marketdata/data_set_subscribers.h"

#include "marketdata/data_set_subscriber.h"

#include "app/util/debug_log.h"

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

static_assert(sizeof(CDataSetSubscribers) == 2 * TFormulaBlocks::kLine);

CDataSetSubscribers::~CDataSetSubscribers()
{
    if (m_entries != m_inline)
        delete[] m_entries;
}

void CDataSetSubscribers::Append(const Entry& e)
{
    const std::uint32_t capacity = kInline << m_capacityShift;
    if (m_size == capacity) {
        auto* grown = new Entry[std::size_t(capacity) * 2];
        std::copy(begin(), end(), grown);
        if (m_entries != m_inline)
            delete[] m_entries;
        m_entries = grown;
        ++m_capacityShift;
    }
    m_entries[m_size++] = e;
}

void CDataSetSubscribers::Erase(Entry* at)
{
    std::copy(at + 1, end(), at);   // the order is the order tokens are updated in
    --m_size;
}

namespace {
constexpr std::uintptr_t kLine = 64;

// A range of memory as the cache lines that hold it, in six bytes: the number of its first line
// (its address over the line size) and, in the low six bits, how many lines it reaches (an
// object need not start on a line). All zero, asking for nothing, for a range that does not
// pack: an address beyond the 48 bits user space takes, or more than 63 lines, which no update
// reaches.
void PackReach(const void* at, std::uint32_t bytes, std::uint8_t (&out)[6])
{
    std::uint64_t packed = 0;
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    if (at && bytes != 0 && address < (std::uint64_t(1) << 48)) {
        const std::uint64_t first = address / kLine;
        const std::uint64_t lines = (address + bytes - 1) / kLine - first + 1;
        if (lines < 64)
            packed = first << 6 | lines;
    }
    for (int i = 0; i < 6; ++i)
        out[i] = std::uint8_t(packed >> (8 * i));
}

// Asks for the lines PackReach packed.
void PrefetchReach(const std::uint8_t (&reach)[6])
{
    std::uint64_t packed = 0;
    for (int i = 0; i < 6; ++i)
        packed |= std::uint64_t(reach[i]) << (8 * i);
    const std::uint64_t lines = packed & 63;
    const std::uintptr_t first = std::uintptr_t(packed >> 6) * kLine;
    for (std::uint64_t i = 0; i < lines; ++i)
        __builtin_prefetch(reinterpret_cast<const void*>(first + i * kLine), 1);
}
} // namespace

CDataSetSubscribers::Entry CDataSetSubscribers::EntryOf(CDataSetSubscriber* token, Kind kind)
{
    Entry e;
    e.token = token;
    e.live = token->IsLive();
    const CDataSetSubscriber::Footprint footprint = token->GetUpdateFootprint();
    for (int r = 0; r < 2; ++r)
        PackReach(footprint.at[r], footprint.bytes[r], e.reach[r]);
    if (kind == Kind::Snapshot) {
        e.field = token->GetFieldIndex();
        e.concernsAll = e.field == -1 || token->WantsAllFields() || IsAlwaysUpdatedField(e.field);
    }
    return e;
}

void CDataSetSubscribers::Add(CDataSetSubscriber* token)
{
    CFeedReadLock lock(m_set);
    Append(EntryOf(token, m_kind));
}

bool CDataSetSubscribers::Remove(CDataSetSubscriber* token)
{
    CFeedReadLock lock(m_set);
    auto it = std::find_if(begin(), end(),
                           [token](const Entry& e) { return e.token == token; });
    if (it == end())
        return false;
    Erase(it);
    return true;
}

int CDataSetSubscribers::Count()
{
    CFeedReadLock lock(m_set);
    return int(m_size);
}

bool CDataSetSubscribers::Contains(CDataSetSubscriber* token)
{
    CFeedReadLock lock(m_set);
    return std::any_of(begin(), end(),
                       [token](const Entry& e) { return e.token == token; });
}

void CDataSetSubscribers::Refresh(CDataSetSubscriber* token)
{
    CFeedReadLock lock(m_set);
    for (Entry& e : *this)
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
    for (const Entry& e : *this) {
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
    for (const Entry& e : *this) {
        if (Concerns(e, n, fields) && TakesUpdate(e.token))
            e.token->UpdateFromSnapshot(set);
    }
    return 0;
}

bool CDataSetSubscribers::Concerns(const Entry& e, int count, const BYTE* fields) const
{
    // Tokens not live are told of every change; live ones only of their field's.
    if (!e.live || e.concernsAll || fields == nullptr)
        return true;
    for (int i = 0; i < count; ++i)
        if (int(fields[i]) == int(e.field))
            return true;
    return false;
}

void CDataSetSubscribers::Prefetch(const Entry& e)
{
    __builtin_prefetch(e.token, 1);
    __builtin_prefetch(reinterpret_cast<const char*>(e.token) + kLine, 1);
    PrefetchReach(e.reach[0]);
    PrefetchReach(e.reach[1]);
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
    for (const Entry& e : *this) {
        if (TakesUpdate(e.token))
            e.token->UpdateFromBars(records);
    }
    return 0;
}
