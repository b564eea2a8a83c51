#pragma once
// A host for driving plug-ins without the program: a feed of given closes, and an automation
// table that records the alerts it is handed.

#include "tq_plugin_feed.h"
#include "tq_plugin_sdk.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// A feed price as the program's feed writes it: the decimals of a decimal price type (type 12:
// "123.45"), the exact decimal of a binary one (type 5, 32nds: "98.15625").
inline void WriteFeedPrice(std::uint32_t price, std::uint8_t type, char* b, int n)
{
    const double value = double(price) / double(tqsdk::PriceTypeDenominator(type));
    const int decimals = type >= 11 && type <= 20 ? type - 10 : type <= 10 ? type : 2;
    std::snprintf(b, size_t(n), "%.*f", decimals, value);
}

// Prices that wander over [low, high] on the grid of a price type, touching both ends.
inline std::vector<double> PricesOver(double low, double high, std::uint8_t type, int count = 80)
{
    const double denominator = double(tqsdk::PriceTypeDenominator(type));
    const long long lowUnits = std::llround(low * denominator), highUnits = std::llround(high * denominator);
    std::vector<double> prices;
    for (int i = 0; i < count; ++i)
        prices.push_back(double(lowUnits + (highUnits - lowUnits) * ((i * 7) % 11) / 10) / denominator);
    return prices;
}

// A bar of a set with prices of its own, at a time of its own.
struct FakeBar {
    std::uint32_t time = 0;
    double open = 0, high = 0, low = 0, close = 0;
};

class FakeRecordSet final : public tqsdk::IPluginRecordSet {
public:
    std::uint8_t priceType = 12;
    std::vector<double> closes;
    std::vector<FakeBar> bars;   // when not empty, the set's records instead of the closes
    std::vector<double> volumes;   // field "Volume" when not empty
    bool allFields = false;   // open, high and low read as the close too
    double spread = 0;        // with allFields: high and low this far above and below it
    std::uint32_t start = std::uint32_t(82178) * 43200u + 18000u;
    tqsdk::IPluginSetSink* sink = nullptr;
    // As the feed does: every count asked for is answered by an update notice from the event
    // loop, whether or not the set could hold it.
    bool answerFromEventLoop = false;
    int* askedCount = nullptr;   // counts SetNRecs calls when set
    // As a feed with a deep history: the set holds the newest closes up to the count last asked
    // for (Init or SetNRecs); else it holds them all.
    bool holdsAsked = false;
    long askedFor = 0;
    std::uint32_t timeStep = 150;   // feed time between records
    QObject lifetime;            // drops a notice still queued when the set is deleted
    long Count() const { return long(bars.empty() ? closes.size() : bars.size()); }
    long Held() const { return holdsAsked ? std::min<long>(askedFor, Count()) : Count(); }
    size_t Index(long r) const { return size_t(Count() - Held() + r); }   // of record r in closes or bars
    int Init(int n, std::uint32_t) override
    {
        askedFor = n;
        return 1;
    }
    void EnterRead() override {}
    void LeaveRead() override {}
    void SetSink(tqsdk::IPluginSetSink* s) override { sink = s; }
    short GetFieldIx(const char* name) override
    {
        if (!bars.empty())
            for (short f = 0; f < 4; ++f)
                if (std::strcmp(name, kBarFields[f]) == 0)
                    return f;
        if (allFields && std::strcmp(name, "High") == 0)
            return 1;
        if (allFields && std::strcmp(name, "Low") == 0)
            return 2;
        if (!volumes.empty() && std::strcmp(name, "Volume") == 0)
            return 4;
        return std::strcmp(name, "Close") == 0 ? 3 : std::strcmp(name, "Open") == 0 ? 0 : -1;
    }
    long scrolled = 0;   // records moved by Scroll
    void Scroll(long delta, bool) override { scrolled += delta; }
    int SetNRecs(long n, bool) override
    {
        askedFor = n;
        if (askedCount)
            ++*askedCount;
        if (answerFromEventLoop)
            QMetaObject::invokeMethod(&lifetime, [this] {
                if (sink)
                    sink->OnUpdate(this, 0, 0, 0);
            }, Qt::QueuedConnection);
        return 1;
    }
    int GetNRecs() override { return int(Held()); }
    int GetRecRange(long* first, long* last) override
    {
        *first = 0;
        *last = Held() - 1;
        return Held() == 0 ? 0 : 1;
    }
    std::uint32_t GetIntervalDWord() override { return 5; }
    // flag set: appended after a blank to the text in the buffer, as the feed does.
    bool GetIntervalString(char* b, int n, bool append) override
    {
        const size_t used = append ? std::strlen(b) : 0;
        std::snprintf(b + used, size_t(n) - used, used ? " 5" : "5");
        return true;
    }
    bool GetETime(long r, int, std::uint32_t* out) override
    {
        if (!bars.empty() && r >= 0 && r < Held()) {
            *out = bars[Index(r)].time;
            return true;
        }
        *out = start + std::uint32_t(Index(r)) * timeStep;
        return true;
    }
    std::uint8_t GetPriceType(short) override { return priceType; }
    bool GetRecDWord(long r, short f, std::uint32_t* out) override
    {
        if (f != 4 || r < 0 || r >= Held() || Index(r) >= volumes.size())
            return false;
        *out = std::uint32_t(volumes[Index(r)]);
        return true;
    }
    bool GetRecDouble(long r, short f, double* out) override
    {
        if (!bars.empty()) {
            if (f < 0 || f > 3 || r < 0 || r >= Held())
                return false;
            const FakeBar& b = bars[Index(r)];
            *out = f == 0 ? b.open : f == 1 ? b.high : f == 2 ? b.low : b.close;
            return true;
        }
        if ((f != 3 && !(allFields && f >= 0 && f < 3)) || r < 0 || r >= Held())
            return false;
        *out = closes[Index(r)] + (f == 1 ? spread : f == 2 ? -spread : 0);
        return true;
    }
    bool GetRecString(long, short, char*, int) override { return false; }
    double GetMinDoubleInField(short f) override
    {
        return f == 4 && !volumes.empty() ? *std::min_element(volumes.begin(), volumes.end()) : 0;
    }
    double GetMaxDoubleInField(short f) override
    {
        return f == 4 && !volumes.empty() ? *std::max_element(volumes.begin(), volumes.end()) : 0;
    }
    bool IsRequestPending() override { return false; }
    bool GetTitle(char* b, int n) override { std::snprintf(b, size_t(n), "FAKE"); return true; }

private:
    static constexpr const char* kBarFields[4] = {"Open", "High", "Low", "Close"};
};

class FakeFeed final : public tqsdk::IPluginFeed {
public:
    std::vector<double> closes, volumes;
    std::vector<FakeBar> bars;
    bool allFields = false;
    double spread = 0;
    bool answerFromEventLoop = false;
    bool holdsAsked = false;
    std::uint32_t timeStep = 150;
    int asked = 0;   // SetNRecs calls over every set
    std::vector<FakeRecordSet*> sets;
    std::vector<std::string> requests;
    int live = 0;
    std::uint8_t priceType = 12;   // of the sets' prices
    struct Written {
        std::uint32_t price;
        std::uint8_t type;
        std::string text;
    };
    std::vector<Written> written;   // every price written, in order
    void PriceToBuff(std::uint32_t price, std::uint8_t type, char* b, int n) override
    {
        WriteFeedPrice(price, type, b, n);
        written.push_back({price, type, b});
    }
    std::uint32_t GetParam(int) override { return 0; }
    tqsdk::IPluginRecordSet* CreateTRecordSet(const char* expression) override
    {
        requests.push_back(expression);
        auto* s = new FakeRecordSet;
        s->closes = closes;
        s->bars = bars;
        s->priceType = priceType;
        s->volumes = volumes;
        s->spread = spread;
        s->allFields = allFields;
        s->answerFromEventLoop = answerFromEventLoop;
        s->holdsAsked = holdsAsked;
        s->timeStep = timeStep;
        s->askedCount = &asked;
        sets.push_back(s);
        ++live;
        return s;
    }
    void DeleteTRecordSet(tqsdk::IPluginRecordSet* set) override
    {
        for (auto& s : sets)
            if (s == set)
                s = nullptr;
        --live;
        delete static_cast<FakeRecordSet*>(set);
    }
    void GetServerTime(std::uint16_t f[8]) override { std::memset(f, 0, 16); }
};

struct RecordingAutomation {
    TqComInterface object{};
    TqComInterfaceVtbl table{};
    static inline std::vector<std::string> alerts;
    RecordingAutomation()
    {
        table.structSize = sizeof table;
        table.AddRef = [](TqComInterface*) -> uint32_t { return 2; };
        table.Release = [](TqComInterface*) -> uint32_t { return 1; };
        table.DoAlert = [](TqComInterface*, const char* a, const char* b) {
            alerts.push_back(std::string(a) + "|" + b);
        };
        object.lpVtbl = &table;
    }
};

inline CPluginHost MakeFakeHost(FakeFeed* feed, TqComInterface* automation)
{
    CPluginHost h{};
    h.structSize = sizeof h;
    h.version = TQ_PLUGIN_HOST_VERSION;
    h.feed = static_cast<tqsdk::IPluginFeed*>(feed);
    h.automation = automation;
    return h;
}

// A stream over a string, as the host hands display plug-ins their file.
struct MemoryStream {
    TqStream s{};
    std::string data;
    size_t pos = 0;
    MemoryStream()
    {
        s.structSize = sizeof s;
        s.context = this;
        s.Seek = [](TqStream* self, int64_t off, int32_t origin) -> int64_t {
            auto* m = static_cast<MemoryStream*>(self->context);
            m->pos = size_t(origin == TQ_SEEK_CUR ? int64_t(m->pos) + off : off);
            return int64_t(m->pos);
        };
        s.Read = [](TqStream* self, void* b, int32_t n) -> int32_t {
            auto* m = static_cast<MemoryStream*>(self->context);
            const size_t k = std::min(size_t(n), m->data.size() - std::min(m->pos, m->data.size()));
            std::memcpy(b, m->data.data() + m->pos, k);
            m->pos += k;
            return int32_t(k);
        };
        s.Write = [](TqStream* self, const void* b, int32_t n) -> int32_t {
            static_cast<MemoryStream*>(self->context)->data.append(static_cast<const char*>(b), size_t(n));
            return n;
        };
    }
};
