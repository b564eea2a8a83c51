/*
 * Answers reads of a bar, tick or indicator series and passes window changes from Init, Scroll and
 * SetNRecs to the engine as Record requests. Each request method sets m_pending under the read
 * lock, releases it and submits, then re-checks the flag to tell whether data arrived during the
 * call. Each reader takes the recursive read lock and turns relative record numbers into absolute
 * ones by adding m_base before indexing m_records. Values stored as NaN count as absent: single
 * reads fail on them and the extremes skip them.
 */
#include "platform/dravix/record_set.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dravix/engine.h"
#include "platform/dravix/set_text.h"
#include "sim/market/bar.h"
#include "sim/market/sim_market.h"

using dravix::detail::CopyText;
using Lock = std::lock_guard<std::recursive_mutex>;

TRecordSet::TRecordSet(std::string expression) : DravixSet(std::move(expression)) {}

TRecordSet::~TRecordSet() = default;

int TRecordSet::Init(int nRecs, std::uint32_t interval)
{
    // A count below one fails before any state is touched.
    if (nRecs < 1) return dravix::REC_INIT_FAILED;
    {
        Lock lock(m_readLock);
        m_wanted = nRecs;
        if (interval != 0) m_interval = interval;
        // A fresh request follows the newest records again, whatever scrolling came before.
        m_atNewEnd = true;
        m_pending = true;
    }
    if (!m_engine) return dravix::REC_INIT_FAILED;
    dravix::detail::Engine::Request r;
    r.kind = dravix::detail::Engine::RequestKind::Record;
    r.set = m_engine->Find(this);
    // Init always asks for the completion notice; Scroll and SetNRecs pass bNotify here instead.
    r.a = 1;
    // Unlike a LevelIISet, a set the engine cannot find or a refused request answers PENDING
    // rather than FAILED.
    if (!r.set || !m_engine->Submit(std::move(r))) return dravix::REC_INIT_PENDING;
    Lock lock(m_readLock);
    return m_pending ? dravix::REC_INIT_PENDING : dravix::REC_INIT_PRESENT;
}

short TRecordSet::GetFieldIx(const char* fieldName) const
{
    if (!fieldName) return -1;
    Lock lock(m_readLock);
    for (size_t i = 0; i < m_fieldNames.size(); ++i)
        if (strcasecmp(m_fieldNames[i], fieldName) == 0) return static_cast<short>(i);
    return -1;
}

int TRecordSet::GetNFields() const
{
    Lock lock(m_readLock);
    return static_cast<int>(m_fieldNames.size());
}

const char* TRecordSet::GetFieldName(short field) const
{
    Lock lock(m_readLock);
    return field >= 0 && static_cast<size_t>(field) < m_fieldNames.size() ? m_fieldNames[static_cast<size_t>(field)] : "";
}

void TRecordSet::Scroll(long delta, bool bNotify)
{
    {
        Lock lock(m_readLock);
        // Nothing held, or no movement, sends no request and leaves m_pending as it was.
        if (m_records.Empty() || delta == 0) return;
        m_pending = true;
    }
    if (!m_engine) return;
    dravix::detail::Engine::Request r;
    r.kind = dravix::detail::Engine::RequestKind::Record;
    r.set = m_engine->Find(this);
    r.a = bNotify ? 1 : 0;
    r.delta = delta;
    if (r.set) m_engine->Submit(std::move(r));
}

int TRecordSet::SetNRecs(long count, bool bNotify) { return SetNRecsEndingAt(count, 0, bNotify); }

int TRecordSet::SetNRecsEndingAt(long count, std::uint32_t newest, bool bNotify)
{
    if (count < 1) return dravix::REC_INIT_FAILED;
    {
        Lock lock(m_readLock);
        if (m_records.Empty()) newest = 0;   // nothing to keep: a plain resize (as newest 0 asks)
        m_wanted = count;
        m_pending = true;
    }
    if (!m_engine) return dravix::REC_INIT_FAILED;
    dravix::detail::Engine::Request r;
    r.kind = dravix::detail::Engine::RequestKind::Record;
    r.set = m_engine->Find(this);
    r.a = bNotify ? 1 : 0;
    r.anchor = newest;
    if (!r.set || !m_engine->Submit(std::move(r))) return dravix::REC_INIT_PENDING;
    Lock lock(m_readLock);
    return m_pending ? dravix::REC_INIT_PENDING : dravix::REC_INIT_PRESENT;
}

long TRecordSet::GetNRecs() const
{
    Lock lock(m_readLock);
    return m_wanted;
}

long TRecordSet::GetNRecsHeld() const
{
    Lock lock(m_readLock);
    return m_records.Count();
}

int TRecordSet::GetRecRange(long* first, long* last) const
{
    Lock lock(m_readLock);
    if (m_records.Empty()) return 0;
    // Held records run from First() to End()-1 in absolute numbers; with First 100, End 110 and
    // m_base 105 this writes -5 and 4 and answers 10.
    if (first) *first = m_records.First() - m_base;
    if (last) *last = m_records.End() - 1 - m_base;
    return static_cast<int>(m_records.Count());
}

long TRecordSet::GetBaseNumber() const
{
    Lock lock(m_readLock);
    return m_base;
}

std::uint32_t TRecordSet::GetIntervalDWord() const
{
    Lock lock(m_readLock);
    return m_interval;
}

bool TRecordSet::GetIntervalString(char* buffer, int length, bool bAppend) const
{
    if (!buffer || length <= 0) return false;
    std::string text;
    {
        Lock lock(m_readLock);
        // Only the interval word is read under the lock; formatting and copying happen after it is
        // released.
        text = tq::sim::IntervalFromWord(m_interval).Text();
    }
    if (!bAppend) return CopyText(text, buffer, length);
    // The existing text is measured only up to length; a buffer with no terminator in range is cut
    // at its last byte and the call fails.
    const size_t used = strnlen(buffer, static_cast<size_t>(length));
    if (used >= static_cast<size_t>(length)) { buffer[length - 1] = '\0'; return false; }
    // A blank separates the parts only when the buffer already held text: "IBM" becomes "IBM
    // Daily", while an empty buffer gets just "Daily".
    return CopyText((used ? " " : "") + text, buffer + used, length - static_cast<int>(used));
}

long TRecordSet::GetIndex(std::uint32_t t, bool* exact) const
{
    Lock lock(m_readLock);
    if (exact) *exact = false;
    if (m_records.Empty()) return 0;
    // LastAtOrBefore can point below the first held record when t is older than all of them; max
    // clamps it to the first record, whose time then usually differs from t, leaving *exact false.
    const long record = std::max(m_records.First(), m_records.LastAtOrBefore(t));
    if (exact) *exact = m_records.Time(record) == t;
    return record - m_base;
}

bool TRecordSet::GetETime(long record, int, std::uint32_t* out) const
{
    Lock lock(m_readLock);
    const long at = record + m_base;
    if (at < m_records.First() || at >= m_records.End() || !out) return false;
    *out = m_records.Time(at);
    return true;
}

void TRecordSet::GetETimes(long first, long count, std::uint32_t* out) const
{
    if (count <= 0)
        return;
    Lock lock(m_readLock);
    m_records.Times(first + m_base, count, out);
}

template <typename Better>
double TRecordSet::ExtremeInField(short field, Better better) const
{
    Lock lock(m_readLock);
    const size_t nf = m_fieldNames.size();
    if (field < 0 || static_cast<size_t>(field) >= nf || m_records.Empty()) return 0.0;
    double best = 0.0;
    bool any = false;
    for (long r = m_records.First(); r < m_records.End(); ++r) {
        const double v = m_records.Row(r)[field];
        // Empty records are skipped and the first non-NaN value seeds best, so values NaN, 3, 7
        // give a maximum of 7 and a minimum of 3; all-NaN gives 0.0.
        if (std::isnan(v)) continue;
        if (!any || better(v, best)) best = v;
        any = true;
    }
    return best;
}

double TRecordSet::GetMaxDoubleInField(short field) const
{
    return ExtremeInField(field, [](double v, double best) { return v > best; });
}

double TRecordSet::GetMinDoubleInField(short field) const
{
    return ExtremeInField(field, [](double v, double best) { return v < best; });
}

std::uint8_t TRecordSet::GetPriceType(short field) const
{
    Lock lock(m_readLock);
    // The price mask has 32 bits, so fields from 32 on are never prices.
    if (field < 0 || field >= 32 || static_cast<size_t>(field) >= m_fieldNames.size()) return 0;
    return (m_priceFieldMask >> field) & 1u ? m_priceType : 0;
}

bool TRecordSet::GetRecDWord(long record, short field, std::uint32_t* out) const
{
    double v;
    // Reuses GetRecDouble's range and NaN checks; the lock is taken again below to read the mask
    // and price type.
    if (!out || !GetRecDouble(record, field, &v)) return false;
    Lock lock(m_readLock);
    const bool price = field < 32 && ((m_priceFieldMask >> field) & 1u);
    *out = price ? dravix::detail::PriceUnits(v, m_priceType) : dravix::detail::PlainUnits(v);
    return true;
}

bool TRecordSet::GetRecDouble(long record, short field, double* out) const
{
    Lock lock(m_readLock);
    const size_t nf = m_fieldNames.size();
    const long at = record + m_base;
    if (!out || field < 0 || static_cast<size_t>(field) >= nf || at < m_records.First() || at >= m_records.End())
        return false;
    const double v = m_records.Row(at)[field];
    // A NaN slot means the record has no value for this field.
    if (std::isnan(v)) return false;
    *out = v;
    return true;
}

void TRecordSet::GetRecDoubles(long first, long count, short field, double* out,
                               unsigned char* ok) const
{
    // The one-field case of the multi-field read: field, out and ok are each passed as a
    // one-element array.
    GetRecDoublesOfFields(first, count, &field, 1, &out, &ok);
}

void TRecordSet::GetRecDoublesOfFields(long first, long count, const short* fields,
                                       int fieldCount, double* const* out,
                                       unsigned char* const* ok) const
{
    Lock lock(m_readLock);
    m_records.ReadFields(m_base, first, count, fields, fieldCount, out, ok);
}

bool TRecordSet::GetRecString(long record, short field, char* buffer, int length) const
{
    double v;
    if (!buffer || length <= 0) return false;
    buffer[0] = '\0';
    if (!GetRecDouble(record, field, &v)) return false;
    Lock lock(m_readLock);
    // The text field stores an exchange number, shown as that exchange's name.
    if (field == m_textFieldIndex) return CopyText(tq::sim::SimMarket::ExchangeName(static_cast<int>(v)), buffer, length);
    const bool price = field < 32 && ((m_priceFieldMask >> field) & 1u);
    // A value within 1e-9 of an integer and below 1e15 in size prints with no decimals, so 1500.0
    // shows as "1500" while 2.5 gets four decimals.
    const bool whole = std::fabs(v - std::round(v)) < 1e-9 && std::fabs(v) < 1e15;
    return CopyText(price ? dravix::detail::FormatPrice(v, m_priceType) : dravix::detail::FormatNumber(v, whole ? 0 : 4),
                    buffer, length);
}

bool TRecordSet::ReadsLike(const TRecordSet& other, long* heldHere, long* heldThere) const
{
    // Both locks at once, taken so that two readers comparing the same sets the other way
    // round cannot hold one each.
    std::scoped_lock lock(m_readLock, other.m_readLock);
    // A series' own records past its shared rows grow only as live bars arrive; comparing more
    // than a session's worth costs more than the read it would save.
    constexpr long kMostCompared = 64;
    // The same set is alike without comparing. m_fieldNames holds pointers, so == compares
    // addresses: names match only when both sets point at the same table entries.
    const bool alike = &other == this ||
                       (m_fieldNames == other.m_fieldNames && m_interval == other.m_interval &&
                        m_priceType == other.m_priceType &&
                        m_records.ReadsLike(other.m_records, kMostCompared));
    if (alike && heldHere) *heldHere = m_records.Count();
    if (alike && heldThere) *heldThere = other.m_records.Count();
    return alike;
}
