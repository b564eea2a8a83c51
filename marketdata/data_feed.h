#pragma once
// CDataFeed: the one interface through which the program reaches real-time and historical market
// data. Exactly one feed object exists; the application creates it at start-up, keeps it in
// g_pDataFeed (null until then: every caller checks), calls Shutdown() once at exit and deletes it.
//
// All calls come from the main thread. The feed keeps no lock of its own; the sets it creates
// have their own read locks (see feed_sets.h).

#include "marketdata/feed_sets.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

class QObject;

// Feed kind: one bit set. Only kind 1 (the outside client library) is built; the others are
// names the log-on dialog can show.
using FeedKind = std::int32_t;
inline constexpr FeedKind kFeedKindDravix = 1;
inline constexpr FeedKind kFeedKindTC2000 = 2;
inline constexpr FeedKind kFeedKindCsvText = 4;
inline constexpr FeedKind kFeedKindQP = 8;
inline constexpr FeedKind kFeedKindYahoo = 16;
inline constexpr FeedKind kFeedKindATFI = 32;
inline constexpr FeedKind kFeedKindESignal = 64;
inline constexpr FeedKind kFeedKindLycos = 128;

// Display name of a feed kind; empty for a value that is not one of the kinds.
const char* FeedKindName(FeedKind kind);

// Unsigned 8-bit code that goes with every integer price of the feed.
using PriceTypeCode = std::uint8_t;

// The divisor that turns an integer feed price of the given price type into a price:
//   0..10  2^code (1 .. 1024)
//   11..20 10^(code-10) (10 .. 10^10; code 20 needs more than 32 bits, hence 64-bit)
//   21..30 (5*code-100)*2 (10, 20, .. 100)
//   31..   the code itself
// The one denominator function of the program: the feed, quote texts and chart labels all use it.
std::uint64_t PriceTypeDenominator(PriceTypeCode type);

// price / PriceTypeDenominator(type), the price read as unsigned.
double PriceFromFeed(DWORD price, PriceTypeCode type);

// The one text of a price in every window of the program (axes, data window, sheets, Level II,
// time and sales, alerts, notices): the value rounded to the nearest unit of its price type
// (never truncated), written by the feed's PriceToBuff as the feed writes prices of that type,
// signed; without a feed, or beyond what the feed takes, in the type's decimals. The display
// plug-ins write theirs by the same rule (tqsdk::PriceText).
std::string FeedPriceText(double value, PriceTypeCode type);
// The decimals a price of the type is shown with (2 for cents, 4 for a penny stock, 5 for a pip;
// a binary fraction type as many as its unit needs).
int PriceTypeDecimals(PriceTypeCode type);

// Whether a qualified symbol names an option: the feed qualifies every option symbol on the
// option exchange ("OPRA:IBMCT"). The one test of the program (option fields of formulas, the
// underlying of an option, the option sheet's grids).
bool IsOptionSymbol(std::string_view qualifiedSymbol);

// Date-time record filled by GetServerTime (the fields of a Windows SYSTEMTIME).
struct FeedSystemTime {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0;  // 0 = Sunday
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;
};

// Connection status codes of GetConnectionStatus.
enum FeedConnectionStatus : int {
    kFeedStatusUnknown = 0,
    kFeedStatusTimedout = 1,
    kFeedStatusConnecting = 2,
    kFeedStatusConnectionFailed = 4,
    kFeedStatusDisconnected = 5,
    kFeedStatusLoggedOn = 6,
    kFeedStatusLoginFailed = 7,
    kFeedStatusLoggingOn = 8,
    kFeedStatusShuttingDown = 9,
    kFeedStatusShutdown = 10,
    kFeedStatusNoConnection = 11,  // the base feed: no library behind it
    kFeedStatusQuestionable = 12,
    kFeedStatusUserDisconnected = 14,
};

// Feed parameters answered by the feed itself (ids from 20000 up).
inline constexpr int kFeedParamOwnBase = 20000;
inline constexpr int kFeedParamKnownState = 20002;  // 1 while the status has a text always shown
inline constexpr int kFeedParamFeatures = 20006;    // capability bits, below
// Capability bits of kFeedParamFeatures.
inline constexpr DWORD kFeedFeatureQuoteSheet = 1, kFeedFeatureHotList = 2,
                       kFeedFeatureOptionSheet = 4, kFeedFeatureAllSessions = 8,
                       kFeedFeatureScanner = 16, kFeedFeatureLevelII = 32, kFeedFeatureChart = 64,
                       kFeedFeatureIntervalChoice = 128;

// Calendar date and time of day of a feed time word.
struct FeedDateTime {
    int year = 1801, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    bool operator==(const FeedDateTime&) const = default;
};

class CDataFeed {
public:
    explicit CDataFeed(FeedKind kind) : m_kind(kind) {}
    virtual ~CDataFeed() = default;
    CDataFeed(const CDataFeed&) = delete;
    CDataFeed& operator=(const CDataFeed&) = delete;

    FeedKind GetFeedKind() const { return m_kind; }

    virtual const char* GetUserName();
    // The password is never handed out: callers (plug-ins among them) get no secret here.
    virtual const char* GetUserPswd(bool flag);
    virtual void Disconnect() {}
    virtual void NextServer() {}
    virtual void Shutdown() {}
    virtual std::uint32_t GetServerIP() { return 0; }
    virtual CFeedTopListSet* CreateTopListSet(const char* expression) { return nullptr; }
    virtual void DeleteTopListSet(CFeedTopListSet* set) {}
    virtual DWORD GetServerDelay() { return 0; }
    virtual DWORD GetNBytesReceived() { return 0; }
    // Writes the price as text; the text is always terminated (length > 0) and cut to fit.
    virtual void PriceToBuff(DWORD price, BYTE priceType, char* buffer, int length);
    virtual std::uint16_t GetServerPort() { return 0; }
    virtual DWORD GetBytesInRecvMessageQ() { return 0; }
    virtual const char* GetLogonResultString();
    virtual int GetConnectionStatus() { return kFeedStatusNoConnection; }
    virtual const char* GetConnectionStatusText(bool bAsk, bool* pKnown);
    // The object that receives the feed's notification events (codes 0 to 4).
    virtual void SetNotificationWnd(QObject* target) {}
    virtual DWORD GetParam(int id) { return 0; }
    virtual void SetParam(int id, DWORD value) {}
    virtual CFeedLevelIISet* CreateLevelIISet(const char* expression) { return nullptr; }
    virtual void DeleteLevelIISet(CFeedLevelIISet* set) {}
    virtual CFeedSymbolSet* CreateSymbolSet(const char* expression) { return nullptr; }
    virtual void DeleteSymbolSet(CFeedSymbolSet* set) {}

    virtual bool Connect(QObject* notificationTarget) = 0;
    virtual void SendLogon(const char* user, const char* password) = 0;
    // expression: symbol and interval, such as "NYSE:BA,0" or "ma(IBM,Close,10,0),D".
    virtual CFeedTRecordSet* CreateTRecordSet(const char* expression) = 0;
    virtual void DeleteTRecordSet(CFeedTRecordSet* set) = 0;
    virtual CFeedSnapshotSet* CreateSnapshotSet(const char* expression) = 0;
    virtual void DeleteSnapshotSet(CFeedSnapshotSet* set) = 0;
    virtual void GetServerTime(FeedSystemTime* out) = 0;
    virtual const char* GetServerName() = 0;

    // 1 "INDEX:COMPX", 2 "INDEX:DOT.X", 3 "INDEX:INDU", anything else empty.
    static std::string GetIndexSymbol(int indexNumber);

    // Feed time words and calendar dates. The base is 1801-01-01 00:00:00; a word counts two
    // seconds, so words of dates after 1937 exceed 2^31: always unsigned.
    static FeedDateTime EncodedTimeToDate(FeedTime t);
    static void EncodedTimeToYMD(FeedTime t, int* year, int* month, int* day);
    static void EncodedTimeToHMS(FeedTime t, int* hour, int* minute, int* second);
    // Seconds since 1970-01-01 00:00:00 of a feed time word (the word's own clock, no zone).
    static std::int64_t EncodedTimeToUnixSeconds(FeedTime t);
    // The word of a date and time (seconds rounded down to even); dates outside the word's range
    // give 0 (before 1801) or the largest word.
    static FeedTime EncodeFeedTime(int year, int month, int day, int hour = 0, int minute = 0,
                                   int second = 0);
    static FeedTime UnixSecondsToEncodedTime(std::int64_t unixSeconds);

    // Price texts of the base feed (FormatFractionPrice's two forms and the grouped integer).
    enum class PriceForm { Fraction, Decimal };
    static std::string FormatFractionPrice(double value, PriceForm form);
    static std::string FormatThousands(long long value);
    // Which form the base PriceToBuff gives a price type: the fraction form only where sixteenths
    // are exact (codes 1 to 4: halves to sixteenths); the decimal form for everything else.
    static PriceForm PriceFormFor(PriceTypeCode type);

private:
    FeedKind m_kind;
};

// The feed while no client library is linked in: it connects to nothing, makes no set, and every
// other answer is the base feed's default. Also the smallest concrete feed to build on.
class CBaseDataFeed : public CDataFeed {
public:
    explicit CBaseDataFeed(FeedKind kind = kFeedKindDravix) : CDataFeed(kind) {}
    bool Connect(QObject*) override { return false; }
    void SendLogon(const char*, const char*) override {}
    CFeedTRecordSet* CreateTRecordSet(const char*) override { return nullptr; }
    void DeleteTRecordSet(CFeedTRecordSet*) override {}
    CFeedSnapshotSet* CreateSnapshotSet(const char*) override { return nullptr; }
    void DeleteSnapshotSet(CFeedSnapshotSet*) override {}
    void GetServerTime(FeedSystemTime* out) override
    {
        if (out)
            *out = FeedSystemTime{};
    }
    const char* GetServerName() override { return "n/a"; }
};

// The feed of the process; null until the application creates it at start-up.
extern CDataFeed* g_pDataFeed;

// Counts of record and snapshot sets created and deleted through the feed, shown by the status
// displays (created minus deleted = live sets).
struct FeedSetCounters {
    std::atomic<std::uint32_t> recordSetsCreated{0};
    std::atomic<std::uint32_t> recordSetsDeleted{0};
    std::atomic<std::uint32_t> snapshotSetsCreated{0};
    std::atomic<std::uint32_t> snapshotSetsDeleted{0};
    std::int32_t LiveRecordSets() const { return std::int32_t(recordSetsCreated - recordSetsDeleted); }
    std::int32_t LiveSnapshotSets() const { return std::int32_t(snapshotSetsCreated - snapshotSetsDeleted); }
};
extern FeedSetCounters g_feedSetCounters;
