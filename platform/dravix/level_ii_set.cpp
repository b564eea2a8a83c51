/*
 * Serves one symbol's Level II book. Init asks the engine for the book, and the getters read the
 * bid and ask rows kept in m_bids and m_asks. Every read holds the set's recursive read lock. Two
 * file-local helpers turn one BookRow field into a number or into text, and the bid and ask
 * getters share them, passing only a different vector.
 */
#include "platform/dravix/level_ii_set.h"

#include "platform/dravix/engine.h"
#include "platform/dravix/set_text.h"

using Lock = std::lock_guard<std::recursive_mutex>;
using namespace dravix;

LevelIISet::LevelIISet(std::string expression) : DravixSet(std::move(expression)) {}

LevelIISet::~LevelIISet() = default;

bool LevelIISet::Init()
{
    {
        Lock lock(m_readLock);
        // Set before the request so that an answer delivered during Submit clears it; the check
        // after Submit then tells whether the book had arrived by the time Submit returned.
        m_pending = true;
    }
    if (!m_engine) return false;
    detail::Engine::Request r;
    r.kind = detail::Engine::RequestKind::LevelII;
    r.set = m_engine->Find(this);
    // No engine entry for this set, or a refused request, gives false, the same answer as data
    // still pending.
    if (!r.set || !m_engine->Submit(std::move(r))) return false;
    Lock lock(m_readLock);
    return !m_pending;
}

namespace {
bool RowDWord(const std::vector<BookRow>& rows, long row, short field, std::uint8_t type, std::uint32_t* out)
{
    // A null out or a row outside [0, size) gives false without writing anything.
    if (!out || row < 0 || row >= static_cast<long>(rows.size())) return false;
    const BookRow& r = rows[static_cast<size_t>(row)];
    switch (field) {
    case L2F_Time: *out = r.time; return true;
    case L2F_Price: *out = detail::PriceUnits(r.price, type); return true;
    case L2F_Size: *out = r.size; return true;
    // The price type belongs to the whole set, so every row answers the same value.
    case L2F_PriceType: *out = type; return true;
    case L2F_SizeDirection: *out = static_cast<std::uint32_t>(r.sizeDirection); return true;
    case L2F_PriceDirection: *out = static_cast<std::uint32_t>(r.priceDirection); return true;
    // Text-only fields, such as L2F_MMID and L2F_Display, have no number and give false.
    default: return false;
    }
}

// The first Level II column tells an electronic network's quote from a market maker's at a
// glance; the id itself has a column of its own.
const char* QuoteSourceCode(const std::string& mmid)
{
    // An exact, case-sensitive match; any other id, including an empty one, is treated as a market
    // maker.
    for (const char* ecn : {"ARCA", "INCA", "BRUT", "REDI", "ISLD", "BTRD"})
        if (mmid == ecn)
            return "E";
    return "M";
}

bool RowString(const std::vector<BookRow>& rows, long row, short field, std::uint8_t type, char* buffer, int length)
{
    if (!buffer || length <= 0) return false;
    // Emptied before the row check so that a failed read still leaves a terminated, empty string.
    buffer[0] = '\0';
    if (row < 0 || row >= static_cast<long>(rows.size())) return false;
    const BookRow& r = rows[static_cast<size_t>(row)];
    switch (field) {
    case L2F_Time: return detail::CopyText(detail::FormatTimeOfDay(r.time), buffer, length);
    case L2F_Price: return detail::CopyText(detail::FormatPrice(r.price, type), buffer, length);
    case L2F_Size: return detail::CopyText(std::to_string(r.size), buffer, length);
    case L2F_MMID: return detail::CopyText(r.mmid, buffer, length);
    case L2F_Display: return detail::CopyText(QuoteSourceCode(r.mmid), buffer, length);
    case L2F_PriceType: return detail::CopyText(std::to_string(type), buffer, length);
    case L2F_SizeDirection: return detail::CopyText(std::to_string(r.sizeDirection), buffer, length);
    case L2F_PriceDirection: return detail::CopyText(std::to_string(r.priceDirection), buffer, length);
    default: return false;
    }
}
} // namespace

bool LevelIISet::GetBidRecDWord(long row, short field, std::uint32_t* out) const
{
    Lock lock(m_readLock);
    return RowDWord(m_bids, row, field, m_priceType, out);
}

bool LevelIISet::GetAskRecDWord(long row, short field, std::uint32_t* out) const
{
    Lock lock(m_readLock);
    return RowDWord(m_asks, row, field, m_priceType, out);
}

bool LevelIISet::GetBidRecString(long row, short field, char* buffer, int length) const
{
    Lock lock(m_readLock);
    return RowString(m_bids, row, field, m_priceType, buffer, length);
}

bool LevelIISet::GetAskRecString(long row, short field, char* buffer, int length) const
{
    Lock lock(m_readLock);
    return RowString(m_asks, row, field, m_priceType, buffer, length);
}

int LevelIISet::GetNBids() const
{
    Lock lock(m_readLock);
    return static_cast<int>(m_bids.size());
}

int LevelIISet::GetNAsks() const
{
    Lock lock(m_readLock);
    return static_cast<int>(m_asks.size());
}

// A fixed count that reads no set state, so it takes no lock.
int LevelIISet::GetNFields() const { return L2F_Count; }
