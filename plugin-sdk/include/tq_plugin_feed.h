#pragma once
// The market-data feed as plug-ins see it: header-only interfaces that link nothing of the
// program. The host object's `feed` member is an IPluginFeed*. Everything is called on the GUI
// thread, and every sink notice reaches the plug-in there too.
//
// A plug-in owns the record sets it creates (one request expression each: symbol, a comma and
// the interval text; ",Tick" for ticks, optionally followed by "&Filter..." clauses; ":255"
// before them for all sessions), reads a set only
// between EnterRead() and LeaveRead(), and hands it back through DeleteTRecordSet when its symbol
// or interval changes or its instance goes. Once DeleteTRecordSet or SetSink(nullptr) has
// returned, the sink is not called again.

#include <chrono>
#include <cstdint>
#include <string>

namespace tqsdk {

// The divisor that turns an integer feed price of a price-type code into a price:
//   0..10 2^code; 11..20 10^(code-10); 21..30 10*code-200 (10, 20, .. 100); above 30 the code.
// The one denominator rule of the program: the host's feed uses this same function.
inline constexpr std::uint64_t PriceTypeDenominator(std::uint8_t type)
{
    if (type <= 10)
        return std::uint64_t(1) << type;
    if (type <= 20) {
        std::uint64_t d = 1;
        for (int i = 10; i < type; ++i)
            d *= 10;
        return d;
    }
    if (type <= 30)
        return std::uint64_t(5 * type - 100) * 2;
    return type;
}

// A feed time word counts two-second units from 1801-01-01 00:00:00 (unsigned).
inline void EncodedTimeToYMD(std::uint32_t t, int* year, int* month, int* day)
{
    using namespace std::chrono;
    constexpr sys_days base = sys_days{std::chrono::year{1801} / January / 1};
    const sys_days d = base + days{std::int64_t(t) * 2 / 86400};
    const year_month_day ymd{d};
    if (year) *year = int(ymd.year());
    if (month) *month = int(unsigned(ymd.month()));
    if (day) *day = int(unsigned(ymd.day()));
}

inline void EncodedTimeToHMS(std::uint32_t t, int* hour, int* minute, int* second)
{
    const std::int64_t s = std::int64_t(t) * 2 % 86400;
    if (hour) *hour = int(s / 3600);
    if (minute) *minute = int(s / 60 % 60);
    if (second) *second = int(s % 60);
}

// The label a bar's corporate-action word gives under it, "2 for 1" (new shares in the second
// byte, old in the first). A word of 0 is a bar without an action and gets no label: every bar of
// a set that has the field would otherwise read "0 for 0".
inline std::string CorporateActionLabel(std::uint32_t corpActs)
{
    if (corpActs == 0)
        return std::string();
    return std::to_string((corpActs >> 8) & 0xFF) + " for " + std::to_string(corpActs & 0xFF);
}

class IPluginRecordSet;

// What a sink's first argument says.
inline constexpr long kSetNoticeError = 1;          // b: error code (kSetErrorNoData: ended empty)
inline constexpr long kSetNoticeComplete = 2;       // b: records held; Init/SetNRecs/Scroll done
inline constexpr long kSetNoticeNewestChanged = 3;  // b: number of the newest record, changed
inline constexpr long kSetNoticeAppended = 4;       // b: number of a record added at the new end
inline constexpr long kSetErrorNoData = -299;

// Implemented by the plug-in; handed to IPluginRecordSet::SetSink.
class IPluginSetSink {
public:
    // a: one of the kSetNotice codes above; c is 0.
    virtual long OnUpdate(IPluginRecordSet* set, long a, long b, long c) = 0;

protected:
    ~IPluginSetSink() = default;
};

// Bars or ticks of one request expression, addressed by record number.
class IPluginRecordSet {
public:
    virtual int Init(int recordCount, std::uint32_t interval) = 0;
    virtual void EnterRead() = 0;
    virtual void LeaveRead() = 0;
    virtual void SetSink(IPluginSetSink* sink) = 0;
    // -1 when the set has no such field ("Open", "High", "Low", "Close", "Volume", "Price", ...).
    virtual short GetFieldIx(const char* fieldName) = 0;
    virtual void Scroll(long count, bool flag) = 0;
    virtual int SetNRecs(long count, bool flag) = 0;
    virtual int GetNRecs() = 0;
    // Numbers of the first and the newest record held; non-zero when records are held.
    virtual int GetRecRange(long* first, long* last) = 0;
    // Values below 43200 are intraday intervals.
    virtual std::uint32_t GetIntervalDWord() = 0;
    // The interval text ("Tick", "5 Min", "Daily" ...); flag set: appended after a blank to the
    // text already in the buffer (a title), else written from its start. Always terminated;
    // false when it does not fit.
    virtual bool GetIntervalString(char* buffer, int length, bool flag) = 0;
    virtual bool GetETime(long record, int which, std::uint32_t* out) = 0;
    virtual std::uint8_t GetPriceType(short field) = 0;
    virtual bool GetRecDWord(long record, short field, std::uint32_t* out) = 0;
    virtual bool GetRecDouble(long record, short field, double* out) = 0;
    virtual bool GetRecString(long record, short field, char* buffer, int length) = 0;
    virtual double GetMinDoubleInField(short field) = 0;
    virtual double GetMaxDoubleInField(short field) = 0;
    virtual bool IsRequestPending() = 0;
    virtual bool GetTitle(char* buffer, int length) = 0;

protected:
    ~IPluginRecordSet() = default;
};

// Holds a set's read brackets for a scope.
class PluginReadLock {
public:
    explicit PluginReadLock(IPluginRecordSet* set) : m_set(set) { if (m_set) m_set->EnterRead(); }
    ~PluginReadLock() { if (m_set) m_set->LeaveRead(); }
    PluginReadLock(const PluginReadLock&) = delete;
    PluginReadLock& operator=(const PluginReadLock&) = delete;

private:
    IPluginRecordSet* m_set;
};

// Feed parameters plug-ins read.
inline constexpr int kFeedParamBadConnection = 20002; // non-zero while the feed is really bad
inline constexpr int kFeedParamFeatures = 20006;      // bit 0x80: the interval may be edited

class IPluginFeed {
public:
    // Writes the price as text by the rules of its price type; always terminated.
    virtual void PriceToBuff(std::uint32_t price, std::uint8_t priceType, char* buffer,
                             int length) = 0;
    virtual std::uint32_t GetParam(int id) = 0;
    // A new set, or null when the feed refuses the expression.
    virtual IPluginRecordSet* CreateTRecordSet(const char* expression) = 0;
    virtual void DeleteTRecordSet(IPluginRecordSet* set) = 0;
    // The feed server's current time (the fields of a SYSTEMTIME).
    virtual void GetServerTime(std::uint16_t fields[8]) = 0;

protected:
    ~IPluginFeed() = default;
};

} // namespace tqsdk
