/*
 * Implements the wrappers around the library's sets, plus the forwarder that relays library
 * notifications to the program's sinks. Each wrapper holds the client, the library set and a
 * CDravixSinkForwarder built with a pointer back to the wrapper. A read reaches the library only
 * when the wrapper holds a library set and, where the read takes them, the field index is not
 * kNoField and the buffer or output pointer is usable. Otherwise the read returns a fixed empty
 * value (0, 0.0, false, nullptr) or clears the caller's flag array. SetSink goes through
 * ForwardSetSink, so the library notifies the forwarder, which passes the wrapper, not the library
 * set, on to the subscriber. A wrapper's destructor gives its library set back to the client.
 */
#include "marketdata/dravix_sets.h"

#include <algorithm>

// --- Sink forwarder ----------------------------------------------------------------------------

long CDravixSinkForwarder::OnUpdate(DravixSet*, long a, long b, long c)
{
    // Loaded once into a local so the null check and the call use the same sink even if SetSink
    // replaces it on another thread in between.
    CFeedSetSink* sink = m_sink.load();
    // The library set argument is ignored: the subscriber always sees m_wrapper. The fifth
    // argument is 0 so that plain updates and Level II updates, which carry four values, share one
    // sink method. Without a sink the result is 0.
    return sink ? sink->OnUpdate(m_wrapper, a, b, c, 0) : 0;
}

long CDravixSinkForwarder::OnSnapshotFields(SnapshotSet*, int count, const unsigned char* fields)
{
    CFeedSetSink* sink = m_sink.load();
    // The downcast relies on this notification arriving only through a forwarder whose wrapper is
    // a CDravixSnapshotSet.
    return sink ? sink->OnSnapshotFields(static_cast<CFeedSnapshotSet*>(m_wrapper), count, fields)
                : 0;
}

long CDravixSinkForwarder::OnLevelIIUpdate(LevelIISet*, long a, long b, long c, long d)
{
    CFeedSetSink* sink = m_sink.load();
    // The fourth library value d becomes the sink's fifth argument, where OnUpdate passes 0.
    return sink ? sink->OnUpdate(m_wrapper, a, b, c, d) : 0;
}

namespace {

// Stores the sink in the forwarder, then tells the library set to notify the forwarder (or
// nobody). The library's SetSink(NULL) returns only once no notification runs.
template <class LibrarySet>
void ForwardSetSink(CDravixSinkForwarder& forwarder, LibrarySet* set, CFeedSetSink* sink)
{
    // The forwarder is updated before the library is told. A new sink is therefore in place before
    // the first notification that registration allows, and a cleared sink already reads null for
    // any notification that arrives before the library's SetSink(nullptr) returns.
    forwarder.SetSink(sink);
    // With no library set only the forwarder records the sink, so GetSink still returns what was
    // set.
    if (set)
        set->SetSink(sink ? &forwarder : nullptr);
}

} // namespace

// --- Record set --------------------------------------------------------------------------------

CDravixTRecordSet::CDravixTRecordSet(DravixClient* client, TRecordSet* set)
    : m_client(client), m_set(set), m_forwarder(this) {}

// The library set goes back to the client only when both pointers are held; the wrapper never
// frees the library set by itself, and an empty wrapper calls nothing in the library.
CDravixTRecordSet::~CDravixTRecordSet()
{
    if (m_client && m_set)
        m_client->DeleteTRecordSet(m_set);
}

void CDravixTRecordSet::EnterRead() { if (m_set) m_set->EnterRead(); }
void CDravixTRecordSet::LeaveRead() { if (m_set) m_set->LeaveRead(); }
void CDravixTRecordSet::SetSink(CFeedSetSink* sink) { ForwardSetSink(m_forwarder, m_set, sink); }
CFeedSetSink* CDravixTRecordSet::GetSink() { return m_forwarder.GetSink(); }

int CDravixTRecordSet::Init(int recordCount, DWORD interval)
{
    // Without a library set the result is 1, the same value SetNRecs and SetNRecsEndingAt return
    // in that case.
    return m_set ? m_set->Init(recordCount, interval) : 1;
}

short CDravixTRecordSet::GetFieldIx(const char* fieldName)
{
    // kNoField comes back for a missing set or a null name, and every field read below treats
    // kNoField as "no data", so a failed lookup passes through them without reaching the library.
    return m_set && fieldName ? m_set->GetFieldIx(fieldName) : kNoField;
}

void CDravixTRecordSet::Scroll(long count, bool flag) { if (m_set) m_set->Scroll(count, flag); }

int CDravixTRecordSet::SetNRecs(long count, bool flag)
{
    return m_set ? m_set->SetNRecs(count, flag) : 1;
}

int CDravixTRecordSet::SetNRecsEndingAt(long count, FeedTime newest, bool flag)
{
    return m_set ? m_set->SetNRecsEndingAt(count, newest, flag) : 1;
}

int CDravixTRecordSet::GetNRecs()
{
    // The library's held count is narrowed to int.
    return m_set ? int(m_set->GetNRecsHeld()) : 0;
}

// Returns the size of the inclusive range the library reports: first 10 and last 19 give 10. On
// failure it returns 0 and leaves both outputs untouched; either output pointer may be null.
int CDravixTRecordSet::GetRecRange(long* first, long* last)
{
    if (!m_set)
        return 0;
    long f = 0, l = 0;
    // The library's range goes into locals first, so a zero answer never writes partial values to
    // the caller.
    if (m_set->GetRecRange(&f, &l) == 0)
        return 0;
    if (first) *first = f;
    if (last) *last = l;
    return int(l - f + 1);
}

DWORD CDravixTRecordSet::GetIntervalDWord() { return m_set ? m_set->GetIntervalDWord() : 0; }

bool CDravixTRecordSet::GetIntervalString(char* buffer, int length, bool flag)
{
    return m_set && buffer ? m_set->GetIntervalString(buffer, length, flag) : false;
}

long CDravixTRecordSet::GetIndex(FeedTime time, bool* exact)
{
    return m_set ? m_set->GetIndex(time, exact) : 0;
}

bool CDravixTRecordSet::GetETime(long record, int which, DWORD* out)
{
    return m_set && out ? m_set->GetETime(record, which, out) : false;
}

void CDravixTRecordSet::GetETimes(long first, long count, DWORD* out)
{
    // The caller's array must hold count entries even without a library set, because they are then
    // filled with zeros.
    if (m_set)
        m_set->GetETimes(first, count, out);
    else
        std::fill(out, out + count, DWORD(0));
}

double CDravixTRecordSet::GetMaxDoubleInField(short field)
{
    // An unknown field gives 0.0, which cannot be told apart from a real maximum of 0, so check
    // the field index first.
    return m_set && field != kNoField ? m_set->GetMaxDoubleInField(field) : 0.0;
}

double CDravixTRecordSet::GetMinDoubleInField(short field)
{
    return m_set && field != kNoField ? m_set->GetMinDoubleInField(field) : 0.0;
}

// A missing set or kNoField gives price type 0.
BYTE CDravixTRecordSet::GetPriceType(short field)
{
    return m_set && field != kNoField ? m_set->GetPriceType(field) : 0;
}

bool CDravixTRecordSet::GetRecDWord(long record, short field, DWORD* out)
{
    // A missing set, kNoField or a null output gives false without touching the output.
    return m_set && field != kNoField && out ? m_set->GetRecDWord(record, field, out) : false;
}

bool CDravixTRecordSet::GetRecDouble(long record, short field, double* out)
{
    return m_set && field != kNoField && out ? m_set->GetRecDouble(record, field, out) : false;
}

void CDravixTRecordSet::GetRecDoubles(long first, long count, short field, double* out, BYTE* ok)
{
    // Without data only the ok flags are cleared and out keeps whatever it held, so callers must
    // test ok[i] before using out[i].
    if (m_set && field != kNoField)
        m_set->GetRecDoubles(first, count, field, out, ok);
    else
        std::fill(ok, ok + count, BYTE(0));
}

bool CDravixTRecordSet::ReadsLike(CFeedTRecordSet& other, long* heldHere, long* heldThere)
{
    // Comparison is only possible between two CDravixTRecordSet wrappers that both hold library
    // sets; any other CFeedTRecordSet gives false and leaves the held counts untouched.
    const auto* o = dynamic_cast<CDravixTRecordSet*>(&other);
    return m_set && o && o->m_set && m_set->ReadsLike(*o->m_set, heldHere, heldThere);
}

void CDravixTRecordSet::GetRecDoublesOfFields(long first, long count, const short* fields,
                                              int fieldCount, double* const* out, BYTE* const* ok)
{
    if (m_set) {
        m_set->GetRecDoublesOfFields(first, count, fields, fieldCount, out, ok);
        return;
    }
    // Each field's flag array ok[j] is cleared for count entries; the value arrays in out are left
    // untouched.
    for (int j = 0; j < fieldCount; ++j)
        std::fill(ok[j], ok[j] + count, BYTE(0));
}

bool CDravixTRecordSet::GetRecString(long record, short field, char* buffer, int length)
{
    // A buffer length of zero or less is refused here, so the library never receives an empty
    // buffer.
    return m_set && field != kNoField && buffer && length > 0
               ? m_set->GetRecString(record, field, buffer, length)
               : false;
}

bool CDravixTRecordSet::IsRequestPending() { return m_set ? m_set->IsRequestPending() : false; }

bool CDravixTRecordSet::GetTitle(char* buffer, int length)
{
    return m_set && buffer && length > 0 ? m_set->GetTitle(buffer, length) : false;
}

bool CDravixTRecordSet::GetExpr(char* buffer, int length, bool flag, DWORD* extra)
{
    return m_set && buffer && length > 0 ? m_set->GetExpr(buffer, length, flag, extra) : false;
}

// --- Snapshot set ------------------------------------------------------------------------------

CDravixSnapshotSet::CDravixSnapshotSet(DravixClient* client, SnapshotSet* set)
    : m_client(client), m_set(set), m_forwarder(this) {}

// Same hand-back rule as the record set wrapper: the snapshot set goes back to the client only
// when both pointers are held.
CDravixSnapshotSet::~CDravixSnapshotSet()
{
    if (m_client && m_set)
        m_client->DeleteSnapshotSet(m_set);
}

void CDravixSnapshotSet::EnterRead() { if (m_set) m_set->EnterRead(); }
void CDravixSnapshotSet::LeaveRead() { if (m_set) m_set->LeaveRead(); }
void CDravixSnapshotSet::SetSink(CFeedSetSink* sink) { ForwardSetSink(m_forwarder, m_set, sink); }
CFeedSetSink* CDravixSnapshotSet::GetSink() { return m_forwarder.GetSink(); }
// Without a library set Init reports false rather than calling the library.
bool CDravixSnapshotSet::Init() { return m_set ? m_set->Init() : false; }

bool CDravixSnapshotSet::GetDWord(short field, DWORD* out)
{
    return m_set && field != kNoField && out ? m_set->GetDWord(field, out) : false;
}

bool CDravixSnapshotSet::GetDouble(short field, double* out)
{
    return m_set && field != kNoField && out ? m_set->GetDouble(field, out) : false;
}

DWORD CDravixSnapshotSet::RetDWord(short field)
{
    // RetDWord and RetDouble have no success flag, so a missing set or kNoField gives 0 or 0.0
    // that looks like a real value; GetDWord and GetDouble report the failure.
    return m_set && field != kNoField ? m_set->RetDWord(field) : 0;
}

double CDravixSnapshotSet::RetDouble(short field)
{
    return m_set && field != kNoField ? m_set->RetDouble(field) : 0.0;
}

bool CDravixSnapshotSet::FillBuff(short field, char* buffer, int length)
{
    return m_set && field != kNoField && buffer && length > 0
               ? m_set->FillBuff(field, buffer, length)
               : false;
}

bool CDravixSnapshotSet::GetTitle(char* buffer, int length)
{
    return m_set && buffer && length > 0 ? m_set->GetTitle(buffer, length) : false;
}

bool CDravixSnapshotSet::GetExpr(char* buffer, int length, bool flag, DWORD* extra)
{
    return m_set && buffer && length > 0 ? m_set->GetExpr(buffer, length, flag, extra) : false;
}

// A missing set gives symbol status 0.
short CDravixSnapshotSet::GetSymbolStatus() { return m_set ? m_set->GetSymbolStatus() : 0; }
bool CDravixSnapshotSet::IsRequestPending() { return m_set ? m_set->IsRequestPending() : false; }
// Unlike the record set version, the field, including kNoField, is passed to the library
// unchecked.
BYTE CDravixSnapshotSet::GetPriceType(short field) { return m_set ? m_set->GetPriceType(field) : 0; }

// --- Top list ----------------------------------------------------------------------------------

CDravixTopListSet::CDravixTopListSet(DravixClient* client, TopListSet* set)
    : m_client(client), m_set(set), m_forwarder(this) {}

CDravixTopListSet::~CDravixTopListSet()
{
    // The top list set goes back to the client on deletion only when both pointers are held.
    if (m_client && m_set)
        m_client->DeleteTopListSet(m_set);
}

void CDravixTopListSet::EnterRead() { if (m_set) m_set->EnterRead(); }
void CDravixTopListSet::LeaveRead() { if (m_set) m_set->LeaveRead(); }
void CDravixTopListSet::SetSink(CFeedSetSink* sink) { ForwardSetSink(m_forwarder, m_set, sink); }
CFeedSetSink* CDravixTopListSet::GetSink() { return m_forwarder.GetSink(); }
bool CDravixTopListSet::Init() { return m_set ? m_set->Init() : false; }

const char* CDravixTopListSet::GetString(long record, short field)
{
    // A missing set or kNoField gives nullptr, so callers must test the pointer before reading the
    // string.
    return m_set && field != kNoField ? m_set->GetString(record, field) : nullptr;
}

int CDravixTopListSet::GetNRecs() { return m_set ? m_set->GetNRecs() : 0; }
int CDravixTopListSet::GetNFields() { return m_set ? m_set->GetNFields() : 0; }

// Returns no result: on any failure the buffer is left as it was, so callers should prefill it.
void CDravixTopListSet::GetTitle(char* buffer, int length)
{
    if (m_set && buffer && length > 0)
        m_set->GetTitle(buffer, length);
}

// --- Level II ----------------------------------------------------------------------------------

CDravixLevelIISet::CDravixLevelIISet(DravixClient* client, LevelIISet* set)
    : m_client(client), m_set(set), m_forwarder(this) {}

CDravixLevelIISet::~CDravixLevelIISet()
{
    // The Level II set goes back to the client on deletion only when both pointers are held.
    if (m_client && m_set)
        m_client->DeleteLevelIISet(m_set);
}

void CDravixLevelIISet::EnterRead() { if (m_set) m_set->EnterRead(); }
void CDravixLevelIISet::LeaveRead() { if (m_set) m_set->LeaveRead(); }
void CDravixLevelIISet::SetSink(CFeedSetSink* sink) { ForwardSetSink(m_forwarder, m_set, sink); }
CFeedSetSink* CDravixLevelIISet::GetSink() { return m_forwarder.GetSink(); }
bool CDravixLevelIISet::Init() { return m_set ? m_set->Init() : false; }

bool CDravixLevelIISet::GetBidRecDWord(long row, short field, DWORD* out)
{
    // The bid and ask reads share the same guards; a refused read gives false and leaves the
    // output untouched.
    return m_set && field != kNoField && out ? m_set->GetBidRecDWord(row, field, out) : false;
}

bool CDravixLevelIISet::GetAskRecDWord(long row, short field, DWORD* out)
{
    return m_set && field != kNoField && out ? m_set->GetAskRecDWord(row, field, out) : false;
}

bool CDravixLevelIISet::GetBidRecString(long row, short field, char* buffer, int length)
{
    return m_set && field != kNoField && buffer && length > 0
               ? m_set->GetBidRecString(row, field, buffer, length)
               : false;
}

bool CDravixLevelIISet::GetAskRecString(long row, short field, char* buffer, int length)
{
    return m_set && field != kNoField && buffer && length > 0
               ? m_set->GetAskRecString(row, field, buffer, length)
               : false;
}

// Without a library set the bid, ask and field counts are 0, so loops over the rows run zero
// times.
int CDravixLevelIISet::GetNBids() { return m_set ? m_set->GetNBids() : 0; }
int CDravixLevelIISet::GetNAsks() { return m_set ? m_set->GetNAsks() : 0; }
int CDravixLevelIISet::GetNFields() { return m_set ? m_set->GetNFields() : 0; }

bool CDravixLevelIISet::GetTitle(char* buffer, int length)
{
    return m_set && buffer && length > 0 ? m_set->GetTitle(buffer, length) : false;
}

bool CDravixLevelIISet::GetExpr(char* buffer, int length, bool flag, DWORD* extra)
{
    return m_set && buffer && length > 0 ? m_set->GetExpr(buffer, length, flag, extra) : false;
}

// --- Symbol list -------------------------------------------------------------------------------

CDravixSymbolSet::CDravixSymbolSet(DravixClient* client, SymbolSet* set)
    : m_client(client), m_set(set), m_forwarder(this) {}

CDravixSymbolSet::~CDravixSymbolSet()
{
    // The symbol set goes back to the client on deletion only when both pointers are held.
    if (m_client && m_set)
        m_client->DeleteSymbolSet(m_set);
}

void CDravixSymbolSet::EnterRead() { if (m_set) m_set->EnterRead(); }
void CDravixSymbolSet::LeaveRead() { if (m_set) m_set->LeaveRead(); }
void CDravixSymbolSet::SetSink(CFeedSetSink* sink) { ForwardSetSink(m_forwarder, m_set, sink); }
CFeedSetSink* CDravixSymbolSet::GetSink() { return m_forwarder.GetSink(); }
bool CDravixSymbolSet::Init() { return m_set ? m_set->Init() : false; }

const char* CDravixSymbolSet::GetString(long index, short field)
{
    // As with the top list, an unavailable string comes back as nullptr, which callers must test.
    return m_set && field != kNoField ? m_set->GetString(index, field) : nullptr;
}

// The symbol count is a DWORD, while the field count is an int.
DWORD CDravixSymbolSet::GetNSymbols() { return m_set ? m_set->GetNSymbols() : 0; }
int CDravixSymbolSet::GetNFields() { return m_set ? m_set->GetNFields() : 0; }

bool CDravixSymbolSet::GetTitle(char* buffer, int length)
{
    return m_set && buffer && length > 0 ? m_set->GetTitle(buffer, length) : false;
}

bool CDravixSymbolSet::GetExpr(char* buffer, int length, bool flag, DWORD* extra)
{
    return m_set && buffer && length > 0 ? m_set->GetExpr(buffer, length, flag, extra) : false;
}
