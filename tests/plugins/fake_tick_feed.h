/*
 * Stands in for the feed in the tick displays' window tests. FakeTickFeed makes one FakeTickSet
 * per request, keeping the request text and only the newest set. The test calls Append on that
 * set, which adds a tick and tells the sink the plug-in gave through SetSink, as the feed would.
 * The plug-in then reads fields by the indices GetFieldIx hands out, and every price text the feed
 * writes is kept for checking.
 */
#pragma once
// A feed of given ticks for the tick displays' window tests: one set at a time, its records
// appended by the test, which then tells the sink as the feed would.

#include "fake_plugin_host.h"
#include "tq_plugin_feed.h"
#include "tq_plugin_sdk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

struct FakeTick {
    std::uint32_t kind = 0, flags = 0;
    double price = 0;
    std::uint32_t size = 100, second = 0;   // second: of the minute
};

class FakeTickSet final : public tqsdk::IPluginRecordSet {
public:
    std::vector<FakeTick> ticks;
    std::uint8_t priceType = 12;
    tqsdk::IPluginSetSink* sink = nullptr;
    long nRecs = 0;   // what SetNRecs last asked for
    std::uint32_t time = 4000000000u;
    int Init(int n, std::uint32_t) override { nRecs = n; return 1; }
    void EnterRead() override {}
    void LeaveRead() override {}
    void SetSink(tqsdk::IPluginSetSink* s) override { sink = s; }
    short GetFieldIx(const char* name) override
    {
        // The index of a name here is the field index that GetRecDWord and GetRecDouble read;
        // "Price" is 4.
        static const char* const names[] = {"BASCodes", "Flags", "Indicator", "Seconds", "Price", "Size"};
        for (short i = 0; i < short(std::size(names)); ++i)
            if (std::string(name) == names[i])
                return i;
        return -1;
    }
    void Scroll(long, bool) override {}
    int SetNRecs(long n, bool) override { nRecs = n; return 1; }
    // Counts every appended tick, whatever SetNRecs or Init last asked for.
    int GetNRecs() override { return int(ticks.size()); }
    int GetRecRange(long* first, long* last) override
    {
        *first = 0;
        *last = long(ticks.size()) - 1;
        // With no ticks the range is 0 to -1 and the call reports failure.
        return ticks.empty() ? 0 : 1;
    }
    std::uint32_t GetIntervalDWord() override { return 0; }
    bool GetIntervalString(char*, int, bool) override { return false; }
    // Every record reports the same time, whichever record is asked for.
    bool GetETime(long, int, std::uint32_t* out) override { *out = time; return true; }
    std::uint8_t GetPriceType(short) override { return priceType; }
    bool GetRecDWord(long r, short f, std::uint32_t* out) override
    {
        if (r < 0 || r >= long(ticks.size()) || f < 0)
            return false;
        const FakeTick& t = ticks[size_t(r)];
        // Laid out in GetFieldIx order; "Indicator" always reads 0, and the price is rounded to
        // whole units of the price type's grid.
        const std::uint32_t values[] = {t.kind, t.flags, 0, t.second, std::uint32_t(std::llround(t.price * double(tqsdk::PriceTypeDenominator(priceType)))), t.size};
        *out = values[f];
        return true;
    }
    bool GetRecDouble(long r, short f, double* out) override
    {
        // Only the price field has a double value.
        if (r < 0 || r >= long(ticks.size()) || f != 4)
            return false;
        *out = ticks[size_t(r)].price;
        return true;
    }
    // Only the price field yields text, since GetRecDouble refuses the rest. The price goes onto
    // the grid and is written as the feed writes it, so type 12 gives two decimals, as in "10.00".
    bool GetRecString(long r, short f, char* b, int n) override
    {
        double v = 0;
        if (!GetRecDouble(r, f, &v))
            return false;
        WriteFeedPrice(std::uint32_t(std::llround(v * double(tqsdk::PriceTypeDenominator(priceType)))), priceType, b, n);
        return true;
    }
    double GetMinDoubleInField(short) override { return 0; }
    double GetMaxDoubleInField(short) override { return 0; }
    bool IsRequestPending() override { return false; }
    bool GetTitle(char*, int) override { return false; }

    // A record arrives at the live end.
    void Append(std::uint32_t kind, std::uint32_t flags, double price = 10)
    {
        ticks.push_back({kind, flags, price, 100, 0});
        // The sink must already be set, since the notice goes straight to it. The notice carries
        // the new record's index, so a third tick reports 2.
        sink->OnUpdate(this, tqsdk::kSetNoticeAppended, long(ticks.size()) - 1, 0);
    }
};

class FakeTickFeed final : public tqsdk::IPluginFeed {
public:
    FakeTickSet* set = nullptr;
    std::vector<std::string> requests;
    std::uint8_t priceType = 12;       // of the next set's prices
    std::vector<std::string> written;  // every price written, in order
    void PriceToBuff(std::uint32_t price, std::uint8_t type, char* b, int n) override
    {
        WriteFeedPrice(price, type, b, n);
        written.push_back(b);
    }
    std::uint32_t badConnection = 0;   // what the feed answers for its bad-connection parameter
    // Every other parameter reads 0.
    std::uint32_t GetParam(int p) override { return p == tqsdk::kFeedParamBadConnection ? badConnection : 0; }
    tqsdk::IPluginRecordSet* CreateTRecordSet(const char* e) override
    {
        requests.push_back(e);
        // Replaces any earlier set, which is then no longer reachable through set.
        set = new FakeTickSet;
        set->priceType = priceType;
        return set;
    }
    void DeleteTRecordSet(tqsdk::IPluginRecordSet* s) override
    {
        delete static_cast<FakeTickSet*>(s);
        // Compares addresses only, so set is cleared only when the deleted set is the newest one.
        if (s == set)
            set = nullptr;
    }
    void GetServerTime(std::uint16_t f[8]) override { std::fill(f, f + 8, 0); }
};

inline CPluginHost MakeTickHost(FakeTickFeed* feed)
{
    // Value-initialization leaves the version and automation zero; only the size and feed are
    // filled in.
    CPluginHost host{};
    host.structSize = sizeof host;
    host.feed = static_cast<tqsdk::IPluginFeed*>(feed);
    return host;
}
