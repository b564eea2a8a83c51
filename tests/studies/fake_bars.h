/*
 * FakeBarsFeed hands out FakeBars record sets, each built from a copy of the BarData held in its
 * `next` field at that moment, and it keeps a log of requested expressions and a count of sets not
 * yet deleted. FeedScope puts that feed into g_pDataFeed for as long as the scope lives. A
 * FakeBars answers field, value, range and time queries straight from its BarData, and it treats
 * kNone entries and out-of-range indices as absent. Reads are bracketed by EnterRead and LeaveRead
 * on a recursive mutex. oldestRead keeps the lowest record index any value read asked for, so a
 * test can see how far back a study looked.
 */
#pragma once
// A feed whose record sets hold exactly the bars a test gives: named fields, a value or no value
// per record and field, and a time per record.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "marketdata/data_feed.h"

namespace studytest {

// Marks a field of a record as having no value. GetRecDouble sees the NaN and reports failure, and
// Fold skips it, so the field's minimum and maximum come only from present values.
inline constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

struct BarData {
    std::vector<std::string> fields;          // field names, index = field number
    // A row may be shorter than fields. GetRecDouble checks each index against that row's own
    // size, so the trailing fields of a short row read as absent.
    std::vector<std::vector<double>> records; // one value per field; kNone for no value
    std::string interval = "Daily";
    // Returned unchanged by GetIntervalDWord. GetETime does not read it, so changing it leaves
    // record times as they are.
    DWORD intervalWord = 43200;
    std::string title;
    BYTE priceType = 12;   // of every field
};

// Every query is answered from m and nothing is fetched. GetNRecs and GetRecRange therefore see
// all records at once, and IsRequestPending is always false.
class FakeBars final : public CFeedTRecordSet {
public:
    explicit FakeBars(BarData data) : m(std::move(data)) {}
    // The mutex is recursive, so a thread that already holds it may enter again. Each EnterRead
    // still needs its own LeaveRead.
    void EnterRead() override { lock.lock(); }
    void LeaveRead() override { lock.unlock(); }
    void SetSink(CFeedSetSink* s) override { sink = s; }
    CFeedSetSink* GetSink() override { return sink; }
    // Stores the requested count for tests to inspect and returns 2 whatever the count is; the
    // second argument is not read.
    int Init(int count, DWORD) override { initCount = count; return 2; }
    short GetFieldIx(const char* name) override
    {
        // A linear search that returns the first match, so a duplicated name resolves to its
        // earliest field. An unknown name gives -1, which GetRecDouble then rejects.
        for (size_t i = 0; i < m.fields.size(); ++i)
            if (m.fields[i] == name) return short(i);
        return -1;
    }
    void Scroll(long, bool) override {}
    int SetNRecs(long, bool) override { return 2; }
    int GetNRecs() override { return int(m.records.size()); }
    int GetRecRange(long* f, long* l) override
    {
        // With no records it returns 0 and leaves *f and *l unwritten. Otherwise the range is
        // 0..size-1; for example, three records give 0 and 2 and a return of 3.
        if (m.records.empty()) return 0;
        *f = 0;
        *l = long(m.records.size()) - 1;
        return int(m.records.size());
    }
    DWORD GetIntervalDWord() override { return m.intervalWord; }
    bool GetIntervalString(char* b, int n, bool append) override
    {
        std::string text = m.interval;
        // With append set and a non-empty buffer, the existing text comes first, so "IBM" becomes
        // "IBM Daily". snprintf then cuts the result to n-1 characters.
        if (append && b[0]) text = std::string(b) + " " + text;
        snprintf(b, size_t(n), "%s", text.c_str());
        return true;
    }
    long GetIndex(FeedTime, bool*) override { return 0; }
    // Daily bars of 2026-03-02 on (feed time of that day's 16:00 plus one day per record).
    bool GetETime(long r, int, DWORD* out) override
    {
        // An out-of-range index returns false without writing *out. In range, each record is one
        // fixed step after the one before, so times rise strictly with r.
        if (r < 0 || r >= long(m.records.size())) return false;
        *out = DWORD(82240u * 43200u + 16u * 1800u + DWORD(r) * 43200u);
        return true;
    }
    double GetMaxDoubleInField(short f) override { return Fold(f, true); }
    double GetMinDoubleInField(short f) override { return Fold(f, false); }
    BYTE GetPriceType(short) override { return m.priceType; }
    bool GetRecDWord(long r, short f, DWORD* out) override
    {
        double v;
        // Absent and out-of-range values fail here too, through GetRecDouble, which also lowers
        // oldestRead.
        if (!GetRecDouble(r, f, &v)) return false;
        *out = DWORD(v);
        return true;
    }
    bool GetRecDouble(long r, short f, double* out) override
    {
        // Recorded before the bounds check, so a failed or negative index still counts. A Fold
        // scan sets it to 0.
        oldestRead = std::min(oldestRead, r);
        if (r < 0 || r >= long(m.records.size()) || f < 0 || size_t(f) >= m.records[size_t(r)].size())
            return false;
        const double v = m.records[size_t(r)][size_t(f)];
        if (std::isnan(v)) return false;
        *out = v;
        return true;
    }
    // No strings are held: the buffer is emptied and false is returned.
    bool GetRecString(long, short, char* b, int) override { b[0] = '\0'; return false; }
    bool IsRequestPending() override { return false; }
    bool GetTitle(char* b, int n) override
    {
        snprintf(b, size_t(n), "%s", m.title.c_str());
        // The title is written even when empty; the return value reports whether there was one.
        return !m.title.empty();
    }
    bool GetExpr(char* b, int n, bool, DWORD*) override { snprintf(b, size_t(n), "x"); return true; }

    BarData m;
    std::recursive_mutex lock;
    CFeedSetSink* sink = nullptr;
    int initCount = 0;
    // The oldest record a value was asked of.
    long oldestRead = std::numeric_limits<long>::max();

private:
    // Scans every record of field f through GetRecDouble and keeps the larger or smaller value. It
    // starts from -1e300 or 1e300, so with no present value that sentinel is returned. For
    // example, values 3, kNone, 5 give a maximum of 5 and a minimum of 3.
    double Fold(short f, bool max)
    {
        double best = max ? -1e300 : 1e300;
        for (long r = 0; r < long(m.records.size()); ++r) {
            double v;
            if (GetRecDouble(r, f, &v)) best = max ? std::max(best, v) : std::min(best, v);
        }
        return best;
    }
};

class FakeBarsFeed final : public CBaseDataFeed {
public:
    bool Connect(QObject*) override { return true; }
    CFeedTRecordSet* CreateTRecordSet(const char* expr) override
    {
        expressions.push_back(expr);
        ++live;
        // Each set gets its own copy of next, so editing next later affects only sets created
        // afterwards. The expression is logged, and live counts the sets not yet deleted.
        return new FakeBars(next);
    }
    void DeleteTRecordSet(CFeedTRecordSet* set) override
    {
        // A null set is not counted, so deleting null leaves live unchanged.
        if (set) --live;
        delete set;
    }
    const char* GetServerName() override { return "fake"; }

    BarData next;
    std::vector<std::string> expressions;
    int live = 0;
};

// Installs a fake feed as the program's feed for a test's lifetime.
class FeedScope {
public:
    // Points the global at the member feed. Destruction sets the global to null, not to whatever
    // it held before.
    FeedScope() { g_pDataFeed = &feed; }
    ~FeedScope() { g_pDataFeed = nullptr; }
    FakeBarsFeed feed;
};

} // namespace studytest
