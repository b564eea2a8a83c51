/*
 * Supplies a scripted feed for the data-set manager's tests. FakeFeed's create calls build
 * FakeRecordSet and FakeSnapshotSet objects seeded from its own settings (default closes,
 * library-row mode, reads-alike flag, resolved names, titles, quotes, neverResolve), track them in
 * live sets and count every create and delete. A test then finds a set through Snapshot, Records
 * or the Only* helpers, edits its public fields and calls Notify to drive the sink the code under
 * test installed. Readers bracket their reads with EnterRead/LeaveRead, which take the set's
 * recursive mutex.
 */
#pragma once
// A scripted feed for the data-set manager's tests: sets that hold what the test puts in them,
// count what is asked of them, and notify when the test says so.

#include "marketdata/data_feed.h"
#include "platform/dravix/field_block.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace mdtest {

class FakeSnapshotSet final : public CFeedSnapshotSet {
public:
    explicit FakeSnapshotSet(std::string expr) : expr(std::move(expr)) {}
    void EnterRead() override { lock.lock(); }
    void LeaveRead() override { lock.unlock(); }
    void SetSink(CFeedSetSink* s) override { sink = s; }
    CFeedSetSink* GetSink() override { return sink; }
    // Resolves at once, and says so as the library does.
    bool Init() override
    {
        ++inits;
        if (status == 0 && sink)
            sink->OnSnapshotFields(this, 0, nullptr);
        return true;
    }
    bool GetDWord(short f, DWORD* out) override { *out = DWORD(values[f]); return true; }
    // False for a field that has no value, as the library answers.
    bool GetDouble(short f, double* out) override
    {
        // A missing field writes 0.0 and returns false, so callers can tell "no value" from a real
        // 0.
        const auto it = values.find(f);
        *out = it == values.end() ? 0.0 : it->second;
        return it != values.end();
    }
    DWORD RetDWord(short f) override { return values.count(f) ? DWORD(values[f]) : 0; }
    double RetDouble(short f) override { return values.count(f) ? values[f] : 0.0; }
    // Text fields as set; numbers with two decimals; empty when the field has no value.
    bool FillBuff(short f, char* b, int n) override
    {
        ++fillBuffs;
        if (texts.count(f))
            snprintf(b, size_t(n), "%s", texts[f].c_str());
        else if (values.count(f))
            snprintf(b, size_t(n), "%.2f", values[f]);
        else
            b[0] = '\0';
        return b[0] != '\0';
    }
    bool GetTitle(char* b, int n) override { snprintf(b, size_t(n), "%s", title.c_str()); return true; }
    // Gives the qualified name that FakeFeed copied from its resolved map when there was one,
    // otherwise the expression as typed, e.g. "IBM" versus "NYSE:IBM".
    bool GetExpr(char* b, int n, bool, DWORD*) override
    {
        snprintf(b, size_t(n), "%s", qualified.empty() ? expr.c_str() : qualified.c_str());
        return true;
    }
    short GetSymbolStatus() override { return status; }
    bool IsRequestPending() override { return false; }
    BYTE GetPriceType(short) override { return 12; }

    // Notifies the sink as the library would: no lock held.
    void Notify(std::vector<BYTE> fields)
    {
        if (sink)
            sink->OnSnapshotFields(this, int(fields.size()), fields.data());
    }

    // Recursive so that a thread already inside EnterRead can take it again, as the block read
    // below and ReadsLike on the same set do.
    std::recursive_mutex lock;
    CFeedSetSink* sink = nullptr;
    std::string expr, qualified, title;
    std::map<short, double> values;
    std::map<short, std::string> texts;
    short status = 0;
    int inits = 0;
    int fillBuffs = 0;   // texts the set was asked to write
};

class FakeRecordSet final : public CFeedTRecordSet {
public:
    // The position in this array is the field index: Open 0, High 1, Low 2, Close 3, Volume 4.
    // GetFieldIx returns -1 for any other name.
    static constexpr const char* kFields[] = {"Open", "High", "Low", "Close", "Volume"};

    explicit FakeRecordSet(std::string expr) : expr(std::move(expr)) {}
    void EnterRead() override { lock.lock(); }
    void LeaveRead() override { lock.unlock(); }
    void SetSink(CFeedSetSink* s) override { sink = s; }
    CFeedSetSink* GetSink() override { return sink; }
    // Records the requested count in both initCount and held and always returns 2.
    int Init(int count, DWORD) override { initCount = count; held = count; return 2; }
    short GetFieldIx(const char* name) override
    {
        for (short i = 0; i < 5; ++i)
            if (std::string(name) == kFields[i]) return i;
        return -1;
    }
    void Scroll(long, bool) override {}
    // Logs every requested count in setNRecs, in order, so tests can check the sequence of
    // resizes.
    int SetNRecs(long count, bool) override { setNRecs.push_back(int(count)); held = int(count); return 2; }
    int GetNRecs() override { return held; }
    // Ignores held and always reports every close, from 0 to size - 1. An empty series returns 0
    // and leaves both outputs as they were.
    int GetRecRange(long* f, long* l) override
    {
        if (closes.empty()) return 0;
        *f = 0; *l = long(closes.size()) - 1;
        return int(closes.size());
    }
    DWORD GetIntervalDWord() override { return interval; }
    bool GetIntervalString(char*, int, bool) override { return false; }
    long GetIndex(FeedTime, bool*) override { return 0; }
    bool GetETime(long r, int, DWORD* out) override { *out = DWORD(1000 + r); return true; }
    double GetMaxDoubleInField(short) override { return 0; }
    double GetMinDoubleInField(short) override { return 0; }
    BYTE GetPriceType(short) override { return 12; }
    bool GetRecDWord(long, short, DWORD*) override { return false; }
    // Close holds `closes`; High = Close + 1 + r, Low = Close - 1, Open = Close, Volume = 100 * r.
    bool GetRecDouble(long r, short f, double* out) override
    {
        if (f < 0 || f > 4 || r < 0 || r >= long(closes.size())) return false;
        const double c = closes[size_t(r)];
        const double v[] = {c, c + 1 + double(r), c - 1, c, 100.0 * double(r)};
        // Only in library-row mode does a NaN count as missing; otherwise NaN and infinite closes
        // pass through as values.
        if (libraryRows && std::isnan(v[f])) return false;
        *out = v[f];
        return true;
    }
    // With libraryRows, block reads go as the data library's: its block read over a row of
    // fields per record, where a missing value is a NaN (and GetRecDouble answers false for it).
    void GetRecDoublesOfFields(long first, long count, const short* fields, int fieldCount,
                               double* const* out, BYTE* const* ok) override
    {
        // Counted before either branch, so the count includes fallback calls and single-field
        // reads routed through here.
        ++blockReads;
        if (!libraryRows) {
            CFeedTRecordSet::GetRecDoublesOfFields(first, count, fields, fieldCount, out, ok);
            return;
        }
        std::lock_guard hold(lock);
        // One row of five doubles per record, at index r * 5 + f; with closes {10, 11, 12}, Close
        // of record 2 sits at 2 * 5 + 3 = 13. A NaN marks a value GetRecDouble refused.
        std::vector<double> rows(closes.size() * 5);
        for (long r = 0; r < long(closes.size()); ++r)
            for (short f = 0; f < 5; ++f) {
                double v = 0.0;
                rows[size_t(r) * 5 + size_t(f)] = GetRecDouble(r, f, &v) ? v : NAN;
            }
        dravix::detail::ReadFieldsBlock({rows.data(), 5, 0, long(closes.size())}, first, count,
                                        fields, fieldCount, out, ok);
    }
    // In library-row mode a single-field read goes through the block read too, so it also counts
    // in blockReads.
    void GetRecDoubles(long first, long count, short f, double* out, BYTE* ok) override
    {
        if (libraryRows)
            GetRecDoublesOfFields(first, count, &f, 1, &out, &ok);
        else
            CFeedTRecordSet::GetRecDoubles(first, count, f, out, ok);
    }
    // Shares GetRecDouble's refusals and writes the value with two decimals.
    bool GetRecString(long r, short f, char* b, int n) override
    {
        double v;
        if (!GetRecDouble(r, f, &v)) return false;
        snprintf(b, size_t(n), "%.2f", v);
        return true;
    }
    // With readsAlike, sets holding the same closes at the same interval read alike.
    bool ReadsLike(CFeedTRecordSet& other, long* heldHere, long* heldThere) override
    {
        auto* o = dynamic_cast<FakeRecordSet*>(&other);
        if (!o)
            return false;
        std::scoped_lock both(lock, o->lock);
        if (o != this && !(readsAlike && o->readsAlike && closes == o->closes && interval == o->interval))
            return false;
        if (heldHere)
            *heldHere = long(closes.size());
        if (heldThere)
            *heldThere = long(o->closes.size());
        return true;
    }
    bool IsRequestPending() override { return false; }
    bool GetTitle(char* b, int n) override { snprintf(b, size_t(n), "%s", title.c_str()); return true; }
    bool GetExpr(char* b, int n, bool, DWORD*) override { snprintf(b, size_t(n), "%s", expr.c_str()); return true; }

    // Fires OnUpdate with the fixed arguments 4, 0, 0, 0 and without taking the lock.
    void Notify()
    {
        if (sink)
            sink->OnUpdate(this, 4, 0, 0, 0);
    }

    std::recursive_mutex lock;
    CFeedSetSink* sink = nullptr;
    std::string expr, title;
    std::vector<double> closes;
    DWORD interval = 43200;
    // Both flags are copied from FakeFeed when the set is created; changing them on a live set
    // affects only that set.
    bool libraryRows = false;
    bool readsAlike = false;
    int blockReads = 0;   // GetRecDoublesOfFields calls
    int initCount = 0;
    int held = 0;
    std::vector<int> setNRecs;
};

class FakeFeed final : public CDataFeed {
public:
    FakeFeed() : CDataFeed(kFeedKindDravix) {}
    bool Connect(QObject*) override { return true; }
    void SendLogon(const char*, const char*) override {}
    CFeedTRecordSet* CreateTRecordSet(const char* expr) override
    {
        // The count and the key are recorded before the refusal check, so refused creates still
        // show in recordCreates and createdKeys.
        ++recordCreates;
        createdKeys.push_back(expr);
        if (refuse > 0) { --refuse; return nullptr; }
        auto* s = new FakeRecordSet(expr);
        s->closes = defaultCloses;
        s->libraryRows = libraryRows;
        s->readsAlike = readsAlike;
        liveRecords.insert(s);
        return s;
    }
    void DeleteTRecordSet(CFeedTRecordSet* s) override
    {
        ++recordDeletes;
        // Removed from the live set before deletion. The static_cast assumes the set came from
        // this feed.
        liveRecords.erase(static_cast<FakeRecordSet*>(s));
        delete s;
    }
    CFeedSnapshotSet* CreateSnapshotSet(const char* expr) override
    {
        ++snapshotCreates;
        createdKeys.push_back(expr);
        if (refuse > 0) { --refuse; return nullptr; }
        auto* s = new FakeSnapshotSet(expr);
        // Resolved names, titles and quote values are looked up by the exact expression passed, so
        // "ibm" does not find an entry stored under "IBM".
        auto it = resolved.find(expr);
        if (it != resolved.end()) s->qualified = it->second;
        auto tt = titles.find(expr);
        if (tt != titles.end()) s->title = tt->second;
        auto vv = quotes.find(expr);
        if (vv != quotes.end()) s->values = vv->second;
        // Status 1 keeps Init from notifying; status 0 lets it notify at once.
        s->status = neverResolve ? 1 : 0;
        liveSnapshots.insert(s);
        return s;
    }
    void DeleteSnapshotSet(CFeedSnapshotSet* s) override
    {
        ++snapshotDeletes;
        liveSnapshots.erase(static_cast<FakeSnapshotSet*>(s));
        delete s;
    }
    // Always all-zero fields.
    void GetServerTime(FeedSystemTime* t) override { *t = FeedSystemTime{}; }
    const char* GetServerName() override { return "fake"; }

    // A linear search by typed expression. When several live sets share an expression, it returns
    // the first in pointer order.
    FakeSnapshotSet* Snapshot(const std::string& expr)
    {
        for (auto* s : liveSnapshots)
            if (s->expr == expr) return s;
        return nullptr;
    }
    FakeRecordSet* Records(const std::string& expr)
    {
        for (auto* s : liveRecords)
            if (s->expr == expr) return s;
        return nullptr;
    }
    // Null unless exactly one set of that kind is live.
    FakeSnapshotSet* OnlySnapshot() { return liveSnapshots.size() == 1 ? *liveSnapshots.begin() : nullptr; }
    FakeRecordSet* OnlyRecords() { return liveRecords.size() == 1 ? *liveRecords.begin() : nullptr; }

    int recordCreates = 0, recordDeletes = 0, snapshotCreates = 0, snapshotDeletes = 0;
    // Counts down once per refused create; it is shared by record and snapshot creates.
    int refuse = 0;             // the next n creates fail
    bool neverResolve = false;  // snapshot sets never reach status 0
    std::map<std::string, std::string> resolved;  // typed -> qualified
    std::map<std::string, std::string> titles;    // expression -> description
    std::map<std::string, std::map<short, double>> quotes;  // expression -> field values
    std::vector<std::string> createdKeys;
    std::vector<double> defaultCloses{10, 11, 12};
    bool libraryRows = false;   // new record sets read as the data library's (FakeRecordSet)
    bool readsAlike = false;    // new record sets with the same closes read alike
    std::set<FakeSnapshotSet*> liveSnapshots;
    std::set<FakeRecordSet*> liveRecords;
};

} // namespace mdtest
