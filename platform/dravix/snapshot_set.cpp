#include "platform/dravix/snapshot_set.h"

#include <cmath>

#include "platform/dravix/engine.h"
#include "platform/dravix/set_arena.h"
#include "platform/dravix/set_text.h"
#include "sim/market/sim_market.h"

using Lock = std::lock_guard<std::recursive_mutex>;
using namespace dravix;

SnapshotSet::SnapshotSet(std::string expression) : DravixSet(std::move(expression)) {}

SnapshotSet::~SnapshotSet() = default;

void* SnapshotSet::Cold::operator new(std::size_t bytes) { return detail::SetArena::Allocate(bytes); }

void SnapshotSet::Cold::operator delete(void* block, std::size_t bytes) noexcept
{
    detail::SetArena::Free(block, bytes);
}

SnapshotSet::Cold& SnapshotSet::ColdFields()
{
    if (!m_cold) m_cold = std::make_unique<Cold>();
    return *m_cold;
}

bool SnapshotSet::Has(short field) const
{
    if (field < 0 || field >= SF_Count) return false;
    const int hot = detail::SnapshotHotSlot(field);
    if (hot >= 0) return (m_hotHas >> hot) & 1u;
    return m_cold && m_cold->has[static_cast<size_t>(field)];
}

double SnapshotSet::Value(short field) const
{
    const int hot = detail::SnapshotHotSlot(field);
    if (hot >= 0) return m_hot[static_cast<size_t>(hot)];
    return m_cold && field >= 0 && field < SF_Count ? m_cold->values[static_cast<size_t>(field)] : 0.0;
}

void SnapshotSet::Store(short field, double value, bool has)
{
    if (field < 0 || field >= SF_Count) return;
    const int hot = detail::SnapshotHotSlot(field);
    if (hot >= 0) {
        m_hot[static_cast<size_t>(hot)] = value;
        m_hotHas = has ? m_hotHas | (1u << hot) : m_hotHas & ~(1u << hot);
        return;
    }
    // A field that never had a value needs no block.
    if (!has && !m_cold) return;
    Cold& cold = ColdFields();
    cold.values[static_cast<size_t>(field)] = value;
    cold.has[static_cast<size_t>(field)] = has;
}

std::string& SnapshotSet::Text(short field)
{
    return ColdFields().texts[static_cast<size_t>(detail::SnapshotTextSlot(field))];
}

const std::string& SnapshotSet::Text(short field) const
{
    static const std::string none;
    return m_cold ? m_cold->texts[static_cast<size_t>(detail::SnapshotTextSlot(field))] : none;
}

bool SnapshotSet::Init()
{
    {
        Lock lock(m_readLock);
        m_pending = true;
        m_status = SYMBOL_PENDING;
        m_title = "(Looking up...)";
    }
    if (!m_engine) return false;
    detail::Engine::Request r;
    r.kind = detail::Engine::RequestKind::Snapshot;
    r.set = m_engine->Find(this);
    if (!r.set || !m_engine->Submit(std::move(r))) return false;
    Lock lock(m_readLock);
    return !m_pending;
}

namespace {
bool Numeric(short field) { return field >= 0 && field < SF_Count && !IsSnapshotTextField(field); }
} // namespace

bool SnapshotSet::GetDouble(short field, double* out) const
{
    Lock lock(m_readLock);
    if (!out || !Numeric(field) || !Has(field)) return false;
    const double v = Value(field);
    if (field == SF_TradeTime) {   // hhmmss
        int h, m, s;
        SplitFeedTime(static_cast<std::uint32_t>(v), nullptr, nullptr, nullptr, &h, &m, &s);
        *out = h * 10000.0 + m * 100.0 + s;
    } else {
        *out = v;
    }
    return true;
}

bool SnapshotSet::GetDWord(short field, std::uint32_t* out) const
{
    Lock lock(m_readLock);
    if (!out || !Numeric(field) || !Has(field)) return false;
    const double v = Value(field);
    if (field == SF_TradeTime) *out = static_cast<std::uint32_t>(v);
    else if (tq::sim::SimMarket::IsPriceField(field)) *out = detail::PriceUnits(v, m_priceType);
    else *out = detail::PlainUnits(v);
    return true;
}

std::uint32_t SnapshotSet::RetDWord(short field) const
{
    std::uint32_t v = 0;
    return GetDWord(field, &v) ? v : 0;
}

double SnapshotSet::RetDouble(short field) const
{
    double v = 0.0;
    return GetDouble(field, &v) ? v : 0.0;
}

bool SnapshotSet::FillBuff(short field, char* buffer, int length) const
{
    if (!buffer || length <= 0) return false;
    buffer[0] = '\0';
    Lock lock(m_readLock);
    if (!Has(field)) return false;
    if (IsSnapshotTextField(field)) {
        const std::string& text = Text(field);
        return !text.empty() && detail::CopyText(text, buffer, length);
    }
    const double v = Value(field);
    if (field == SF_TradeTime)
        return detail::CopyText(detail::FormatTimeOfDay(static_cast<std::uint32_t>(v)), buffer, length);
    // Numbers straight into the caller's buffer: an owner showing a quote's text asks on every
    // change.
    int decimals = 2;
    if (tq::sim::SimMarket::IsPriceField(field)) decimals = detail::PriceDecimals(m_priceType);
    else if (std::fabs(v - std::round(v)) < 1e-9 && std::fabs(v) < 1e15) decimals = 0;
    return detail::FormatNumberInto(v, decimals, buffer, length);
}

short SnapshotSet::GetSymbolStatus() const
{
    Lock lock(m_readLock);
    return static_cast<short>(m_status);
}

std::uint8_t SnapshotSet::GetPriceType(short field) const
{
    return tq::sim::SimMarket::IsPriceField(field) ? m_priceType : 0;
}
