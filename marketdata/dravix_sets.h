#pragma once
// The program's wrappers around the dravix library's sets. The program never holds a library set
// directly: the feed adapter (CDravixFeed) wraps each one it obtains, the wrapper forwards reads,
// gives the library set back to the client when it is deleted, and owns a small sink forwarder
// that turns the library's notifications into calls of the program's CFeedSetSink, naming the
// wrapper (not the library set) as the set.
//
// Every read answers a fixed "no data" value without calling the library when the wrapper holds
// no library set; field reads do the same for field index -1.

#include "marketdata/feed_sets.h"

#include "platform/dravix/dravix_client.h"
#include "platform/dravix/rec_set_sink.h"

#include <atomic>

// Receives the library's notifications for one wrapper and forwards them to the subscriber sink.
// Called on the library's threads. The sink pointer is atomic: SetSink may change it on the main
// thread while a notification reads it; the library's own SetSink guarantee (no call runs once
// it returned) covers the sink's lifetime.
class CDravixSinkForwarder final : public ITRecSetSink {
public:
    explicit CDravixSinkForwarder(CFeedSet* wrapper) : m_wrapper(wrapper) {}

    void SetSink(CFeedSetSink* sink) { m_sink.store(sink); }
    CFeedSetSink* GetSink() const { return m_sink.load(); }

    long OnUpdate(DravixSet* set, long a, long b, long c) override;
    long OnSnapshotFields(SnapshotSet* set, int count, const unsigned char* fields) override;
    long OnLevelIIUpdate(LevelIISet* set, long a, long b, long c, long d) override;

private:
    CFeedSet* const m_wrapper;
    std::atomic<CFeedSetSink*> m_sink{nullptr};
};

class CDravixTRecordSet final : public CFeedTRecordSet {
public:
    CDravixTRecordSet(DravixClient* client, TRecordSet* set);
    ~CDravixTRecordSet() override;

    TRecordSet* LibrarySet() const { return m_set; }
    void AttachLibrarySet(TRecordSet* set) { m_set = set; }

    void EnterRead() override;
    void LeaveRead() override;
    void SetSink(CFeedSetSink* sink) override;
    CFeedSetSink* GetSink() override;
    int Init(int recordCount, DWORD interval) override;
    short GetFieldIx(const char* fieldName) override;
    void Scroll(long count, bool flag) override;
    int SetNRecs(long count, bool flag) override;
    int SetNRecsEndingAt(long count, FeedTime newest, bool flag) override;
    int GetNRecs() override;
    int GetRecRange(long* first, long* last) override;
    DWORD GetIntervalDWord() override;
    bool GetIntervalString(char* buffer, int length, bool flag) override;
    long GetIndex(FeedTime time, bool* exact) override;
    bool GetETime(long record, int which, DWORD* out) override;
    void GetETimes(long first, long count, DWORD* out) override;
    double GetMaxDoubleInField(short field) override;
    double GetMinDoubleInField(short field) override;
    BYTE GetPriceType(short field) override;
    bool GetRecDWord(long record, short field, DWORD* out) override;
    bool GetRecDouble(long record, short field, double* out) override;
    void GetRecDoubles(long first, long count, short field, double* out, BYTE* ok) override;
    void GetRecDoublesOfFields(long first, long count, const short* fields, int fieldCount,
                               double* const* out, BYTE* const* ok) override;
    bool GetRecString(long record, short field, char* buffer, int length) override;
    bool ReadsLike(CFeedTRecordSet& other, long* heldHere, long* heldThere) override;
    bool IsRequestPending() override;
    bool GetTitle(char* buffer, int length) override;
    bool GetExpr(char* buffer, int length, bool flag, DWORD* extra) override;

private:
    DravixClient* m_client;
    TRecordSet* m_set;
    CDravixSinkForwarder m_forwarder;
};

class CDravixSnapshotSet final : public CFeedSnapshotSet {
public:
    CDravixSnapshotSet(DravixClient* client, SnapshotSet* set);
    ~CDravixSnapshotSet() override;

    SnapshotSet* LibrarySet() const { return m_set; }
    void AttachLibrarySet(SnapshotSet* set) { m_set = set; }

    void EnterRead() override;
    void LeaveRead() override;
    void SetSink(CFeedSetSink* sink) override;
    CFeedSetSink* GetSink() override;
    bool Init() override;
    bool GetDWord(short field, DWORD* out) override;
    bool GetDouble(short field, double* out) override;
    DWORD RetDWord(short field) override;
    double RetDouble(short field) override;
    bool FillBuff(short field, char* buffer, int length) override;
    bool GetTitle(char* buffer, int length) override;
    bool GetExpr(char* buffer, int length, bool flag, DWORD* extra) override;
    short GetSymbolStatus() override;
    bool IsRequestPending() override;
    BYTE GetPriceType(short field) override;

private:
    DravixClient* m_client;
    SnapshotSet* m_set;
    CDravixSinkForwarder m_forwarder;
};

class CDravixTopListSet final : public CFeedTopListSet {
public:
    CDravixTopListSet(DravixClient* client, TopListSet* set);
    ~CDravixTopListSet() override;

    TopListSet* LibrarySet() const { return m_set; }
    void AttachLibrarySet(TopListSet* set) { m_set = set; }

    void EnterRead() override;
    void LeaveRead() override;
    void SetSink(CFeedSetSink* sink) override;
    CFeedSetSink* GetSink() override;
    bool Init() override;
    const char* GetString(long record, short field) override;
    int GetNRecs() override;
    int GetNFields() override;
    void GetTitle(char* buffer, int length) override;

private:
    DravixClient* m_client;
    TopListSet* m_set;
    CDravixSinkForwarder m_forwarder;
};

class CDravixLevelIISet final : public CFeedLevelIISet {
public:
    CDravixLevelIISet(DravixClient* client, LevelIISet* set);
    ~CDravixLevelIISet() override;

    LevelIISet* LibrarySet() const { return m_set; }
    void AttachLibrarySet(LevelIISet* set) { m_set = set; }

    void EnterRead() override;
    void LeaveRead() override;
    void SetSink(CFeedSetSink* sink) override;
    CFeedSetSink* GetSink() override;
    bool Init() override;
    bool GetBidRecDWord(long row, short field, DWORD* out) override;
    bool GetAskRecDWord(long row, short field, DWORD* out) override;
    bool GetBidRecString(long row, short field, char* buffer, int length) override;
    bool GetAskRecString(long row, short field, char* buffer, int length) override;
    int GetNBids() override;
    int GetNAsks() override;
    int GetNFields() override;
    bool GetTitle(char* buffer, int length) override;
    bool GetExpr(char* buffer, int length, bool flag, DWORD* extra) override;

private:
    DravixClient* m_client;
    LevelIISet* m_set;
    CDravixSinkForwarder m_forwarder;
};

class CDravixSymbolSet final : public CFeedSymbolSet {
public:
    CDravixSymbolSet(DravixClient* client, SymbolSet* set);
    ~CDravixSymbolSet() override;

    SymbolSet* LibrarySet() const { return m_set; }
    void AttachLibrarySet(SymbolSet* set) { m_set = set; }

    void EnterRead() override;
    void LeaveRead() override;
    void SetSink(CFeedSetSink* sink) override;
    CFeedSetSink* GetSink() override;
    bool Init() override;
    const char* GetString(long index, short field) override;
    DWORD GetNSymbols() override;
    int GetNFields() override;
    bool GetTitle(char* buffer, int length) override;
    bool GetExpr(char* buffer, int length, bool flag, DWORD* extra) override;

private:
    DravixClient* m_client;
    SymbolSet* m_set;
    CDravixSinkForwarder m_forwarder;
};
