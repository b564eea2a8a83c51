#pragma once
// The five set interfaces through which every window reads market data, and the sink that
// receives their notifications. The program never holds a library set directly: the feed hands
// out wrappers that implement these interfaces.
//
// Reading: bracket every read of a set's data by EnterRead()/LeaveRead(). The read lock is
// re-entrant on one thread. The library changes a set only outside those brackets, and calls the
// sink holding no lock of its own; once SetSink(nullptr) or the delete of the set has returned,
// no callback is running or starts later.
//
// Lock order: a set's read lock before the formula engine's lock, never the other way.

#include <cstdint>
#include <strings.h>

using DWORD = std::uint32_t;
using BYTE = std::uint8_t;

// Feed time word: unsigned 32-bit number of two-second units since 1801-01-01 00:00:00.
using FeedTime = std::uint32_t;

// Field index meaning "no such field" (what GetFieldIx answers for an unknown name).
inline constexpr short kNoField = -1;
// Symbol statuses of a snapshot set (GetSymbolStatus).
inline constexpr short kSymbolStatusKnown = 0;
inline constexpr short kSymbolStatusPending = 1;   // still being looked up
inline constexpr short kSymbolStatusUnknown = 2;

class CFeedSet;
class CFeedSnapshotSet;

// Implemented by the data-set manager's subscriber lists, the symbol qualification's event sink
// and the Level II window. Called on the library's threads or on the main thread.
class CFeedSetSink {
public:
    virtual ~CFeedSetSink() = default;
    // Record, top-list and symbol sets pass (a, b, c) and d = 0; Level II passes four arguments,
    // a being the notification type (2 a row changed, 0 the book was reset). For record sets
    // a = 2 means the request completed, a = 1 with b = -299 that it ended without data.
    virtual long OnUpdate(CFeedSet* set, long a, long b, long c, long d) { return 0; }
    // Snapshot sets: `count` changed field indices, one byte each; `fields` may be null, meaning
    // "anything may have changed".
    virtual long OnSnapshotFields(CFeedSnapshotSet* set, int count, const BYTE* fields) { return 0; }
};

// What every set kind has in common: its read lock and its sink.
class CFeedSet {
public:
    virtual ~CFeedSet() = default;
    virtual void EnterRead() = 0;
    virtual void LeaveRead() = 0;
    virtual void SetSink(CFeedSetSink* sink) = 0;
    virtual CFeedSetSink* GetSink() = 0;
};

// Holds a set's read lock for a scope.
class CFeedReadLock {
public:
    explicit CFeedReadLock(CFeedSet* set) : m_set(set) { if (m_set) m_set->EnterRead(); }
    ~CFeedReadLock() { if (m_set) m_set->LeaveRead(); }
    CFeedReadLock(const CFeedReadLock&) = delete;
    CFeedReadLock& operator=(const CFeedReadLock&) = delete;
private:
    CFeedSet* m_set;
};

// Bars or ticks of one symbol and interval.
class CFeedTRecordSet : public CFeedSet {
public:
    // recordCount: how many records the set must hold; interval 0 takes the expression's own.
    virtual int Init(int recordCount, DWORD interval) = 0;
    virtual short GetFieldIx(const char* fieldName) = 0;
    virtual void Scroll(long count, bool flag) = 0;
    virtual int SetNRecs(long count, bool flag) = 0;
    // Holds `count` records ending with the newest record at or before `newest`, as one request:
    // a window scrolled back keeps the bar at its right edge when it is resized, whatever else
    // the feed answers meanwhile. Sets that cannot anchor a window resize it and scroll it by the
    // difference (the newest record then stays only while no other request comes between).
    virtual int SetNRecsEndingAt(long count, FeedTime newest, bool flag)
    {
        (void)newest;
        const long before = GetNRecs();
        if (count > before)
            Scroll(before - count, flag);
        const int result = SetNRecs(count, flag);
        if (count < before)
            Scroll(before - count, flag);
        return result;
    }
    virtual int GetNRecs() = 0;
    virtual int GetRecRange(long* first, long* last) = 0;
    virtual DWORD GetIntervalDWord() = 0;
    virtual bool GetIntervalString(char* buffer, int length, bool flag) = 0;
    virtual long GetIndex(FeedTime time, bool* exact) = 0;
    virtual bool GetETime(long record, int which, DWORD* out) = 0;
    // End times of count records from first on: out[i], 0 where GetETime would fail. The caller
    // holds the read lock. Sets that keep the times together override it to copy them at once.
    virtual void GetETimes(long first, long count, DWORD* out)
    {
        for (long i = 0; i < count; ++i)
            if (!GetETime(first + i, 0, &out[i]))
                out[i] = 0;
    }
    virtual double GetMaxDoubleInField(short field) = 0;
    virtual double GetMinDoubleInField(short field) = 0;
    virtual BYTE GetPriceType(short field) = 0;
    virtual bool GetRecDWord(long record, short field, DWORD* out) = 0;
    virtual bool GetRecDouble(long record, short field, double* out) = 0;
    // count records from first on: out[i] and ok[i] (0 where GetRecDouble would fail). The
    // caller holds the read lock. Sets that can read a column in one go override it.
    virtual void GetRecDoubles(long first, long count, short field, double* out, BYTE* ok)
    {
        for (long i = 0; i < count; ++i)
            ok[i] = GetRecDouble(first + i, field, &out[i]) ? 1 : 0;
    }
    // The same for several fields at once: out[j][i] and ok[j][i] of fields[j]. Sets that keep
    // a record's fields together override it to walk the records once for all of them.
    virtual void GetRecDoublesOfFields(long first, long count, const short* fields,
                                       int fieldCount, double* const* out, BYTE* const* ok)
    {
        for (int j = 0; j < fieldCount; ++j)
            GetRecDoubles(first, count, fields[j], out[j], ok[j]);
    }
    virtual bool GetRecString(long record, short field, char* buffer, int length) = 0;
    // True when a read by position from the newest record gives from this set what it gives
    // from other, wherever both hold the record (one copy of a series' bars the two share):
    // a reader may then read either. When true, *heldHere and *heldThere (either may be null)
    // are the records this set and other hold, read together. The caller holds neither set's
    // read lock. Sets that cannot tell answer false.
    virtual bool ReadsLike(CFeedTRecordSet& other, long* heldHere, long* heldThere)
    {
        return false;
    }
    virtual bool IsRequestPending() = 0;
    virtual bool GetTitle(char* buffer, int length) = 0;
    virtual bool GetExpr(char* buffer, int length, bool flag, DWORD* extra) = 0;
};

// The quote fields of one symbol.
class CFeedSnapshotSet : public CFeedSet {
public:
    virtual bool Init() = 0;
    virtual bool GetDWord(short field, DWORD* out) = 0;
    virtual bool GetDouble(short field, double* out) = 0;
    virtual DWORD RetDWord(short field) = 0;
    virtual double RetDouble(short field) = 0;
    virtual bool FillBuff(short field, char* buffer, int length) = 0;
    virtual bool GetTitle(char* buffer, int length) = 0;
    virtual bool GetExpr(char* buffer, int length, bool flag, DWORD* extra) = 0;
    // 0 once the feed has resolved the symbol (kSymbolStatusKnown), 1 while it looks it up,
    // 2 when it has answered that it has no such symbol (kSymbolStatusUnknown).
    virtual short GetSymbolStatus() = 0;
    virtual bool IsRequestPending() = 0;
    virtual BYTE GetPriceType(short field) = 0;
};

// Gainers, losers, most active and the like.
class CFeedTopListSet : public CFeedSet {
public:
    virtual bool Init() = 0;
    virtual const char* GetString(long record, short field) = 0;
    virtual int GetNRecs() = 0;
    virtual int GetNFields() = 0;
    virtual void GetTitle(char* buffer, int length) = 0;
};

// Bid and ask book of one symbol.
class CFeedLevelIISet : public CFeedSet {
public:
    virtual bool Init() = 0;
    virtual bool GetBidRecDWord(long row, short field, DWORD* out) = 0;
    virtual bool GetAskRecDWord(long row, short field, DWORD* out) = 0;
    virtual bool GetBidRecString(long row, short field, char* buffer, int length) = 0;
    virtual bool GetAskRecString(long row, short field, char* buffer, int length) = 0;
    virtual int GetNBids() = 0;
    virtual int GetNAsks() = 0;
    virtual int GetNFields() = 0;
    virtual bool GetTitle(char* buffer, int length) = 0;
    virtual bool GetExpr(char* buffer, int length, bool flag, DWORD* extra) = 0;
};

// Whether an interval text names ticks ("T", "Tick", "T:255"): a series of trades, not of bars.
inline bool IsTickInterval(const char* interval)
{
    return interval && (interval[0] == 'T' || interval[0] == 't');
}

// The field of a tick series that holds what a bar's field of that name holds: a tick set's
// records are trades of one price each, named "Price" (their open, high, low and close alike, and
// every average of them), and of one size, named "Size" (their volume). Null for a name a trade
// has nothing for ("OpenInt", "CorpActs").
inline const char* TickFieldOfBarField(const char* name)
{
    if (!name)
        return nullptr;
    // Named as GetFieldIx names fields: case aside.
    const auto named = [name](const char* bar) { return strcasecmp(name, bar) == 0; };
    if (named("Open") || named("High") || named("Low") || named("Close") || named("AvgHL") || named("AvgHLC")
        || named("AvgOHLC"))
        return "Price";
    if (named("Volume"))
        return "Size";
    return nullptr;
}

// The name of a bar field in an expression the feed evaluates over a series of `interval`
// ("MA(IBM,Close,10,0),D" but "MA(IBM,Price,10,0),T"): a tick series names its own fields.
inline const char* BarFieldNameFor(const char* name, const char* interval)
{
    const char* tick = IsTickInterval(interval) ? TickFieldOfBarField(name) : nullptr;
    return tick ? tick : name;
}

// A bar field of a record set by name (kNoField where the set has none): a tick set answers
// with its trade's field (TickFieldOfBarField).
inline short BarFieldIx(CFeedTRecordSet& set, const char* name)
{
    const short field = set.GetFieldIx(name);
    if (field != kNoField || !name)
        return field;
    const char* tick = TickFieldOfBarField(name);
    return tick ? set.GetFieldIx(tick) : kNoField;
}

// The fields of a record's open, high, low and close.
struct OhlcFields {
    short open = kNoField, high = kNoField, low = kNoField, close = kNoField;
};
inline OhlcFields OhlcFieldsOf(CFeedTRecordSet& set)
{
    return {BarFieldIx(set, "Open"), BarFieldIx(set, "High"), BarFieldIx(set, "Low"), BarFieldIx(set, "Close")};
}

// Symbol lists ("StockOptions,...", "IndustryGroups[,group]").
class CFeedSymbolSet : public CFeedSet {
public:
    virtual bool Init() = 0;
    virtual const char* GetString(long index, short field) = 0;
    virtual DWORD GetNSymbols() = 0;
    virtual int GetNFields() = 0;
    virtual bool GetTitle(char* buffer, int length) = 0;
    virtual bool GetExpr(char* buffer, int length, bool flag, DWORD* extra) = 0;
};
