#pragma once

// Plain types, codes and field tables of the dravix market-data client library.
//
// Everything here lives in namespace dravix so that it never collides with the program's own
// names for the same ideas (the program keeps its own FeedTime, WM_FEEDCLIENT and so on; the
// values are the same).

#include <QEvent>
#include <array>
#include <cstdint>
#include <string>

#include "platform/dravix/dravix_export.h"

namespace dravix {

// Two-second units since 1801-01-01 00:00:00: days * 43200 + hours * 1800 + minutes * 30 +
// seconds / 2. Unsigned: dates after 1937 do not fit in a signed 32-bit word.
using FeedTime = std::uint32_t;

// Builds a feed time word from a civil date and time (no range checks beyond the arithmetic).
DRAVIX_EXPORT FeedTime MakeFeedTime(int year, int month, int day, int hour = 0, int minute = 0,
                                    int second = 0);
// Splits a feed time word back into civil date and time; any out pointer may be null.
DRAVIX_EXPORT void SplitFeedTime(FeedTime t, int* year, int* month, int* day, int* hour = nullptr,
                                 int* minute = nullptr, int* second = nullptr);

// Divisor of an 8-bit price-type code: 0-10 2^n, 11-20 10^(n-10), 21-30 (5n-100)*2, else the
// code itself. 64-bit so that code 20 (10^10) does not overflow.
DRAVIX_EXPORT std::uint64_t PriceTypeDenominator(std::uint8_t code);

// The price type the simulated market uses for every price field: hundredths (divisor 100).
inline constexpr std::uint8_t kDefaultPriceType = 12;

// Interval words of record sets (durations in feed-time units). Tick sets have interval 0.
// Words of 216000 (weekly) and more mark the long intervals whose volumes are stored / 256.
inline constexpr std::uint32_t kIntervalTick = 0;
inline constexpr std::uint32_t kIntervalMinute = 30;         // n-minute bars: n * 30
inline constexpr std::uint32_t kIntervalDaily = 43200;
inline constexpr std::uint32_t kIntervalWeekly = 216000;
inline constexpr std::uint32_t kIntervalMonthly = 1296000;   // 30 days
inline constexpr std::uint32_t kIntervalQuarterly = 3888000; // 90 days
inline constexpr std::uint32_t kIntervalYearly = 15552000;   // 360 days
inline constexpr double kLongIntervalVolumeDivisor = 256.0;

// Log-on notifications. The library posts a FeedClientEvent (type 0x4680, the value of the
// designed window message) to the notification object; wParam is one of these codes.
inline constexpr int WM_FEEDCLIENT = 0x4680;
enum ClientMessage : int {
    CLIENTMSG_LOGON = 0,        // the library asks for user and password: answer SendLogon
    CLIENTMSG_LOGONRESULT = 1,  // lParam 1 on success, else GetLogonResultString says why
    CLIENTMSG_UNUSED2 = 2,      // never sent by this library
    CLIENTMSG_READY = 3,        // data can be requested
    CLIENTMSG_STATUS = 4,       // lParam points to a status text (valid during delivery)
};

// Connection status codes of DravixClient::GetConnectionStatus.
enum ConnectionStatus : int {
    STATUS_UNKNOWN = 0,
    STATUS_TIMEDOUT = 1,
    STATUS_CONNECTING = 2,
    STATUS_CONNECTION_FAILED = 4,
    STATUS_DISCONNECTED = 5,
    STATUS_LOGGED_ON = 6,
    STATUS_LOGIN_FAILED = 7,
    STATUS_LOGGING_ON = 8,
    STATUS_SHUTTING_DOWN = 9,
    STATUS_SHUTDOWN = 10,
    STATUS_QUESTIONABLE = 12,
    STATUS_USER_DISCONNECTED = 14,
};

// The queued event that carries one log-on notification to the notification object (a QObject
// on the GUI thread). Receive it in QObject::event() or customEvent() and test type() ==
// FeedClientEvent::kType. Events are delivered in the order the library posted them.
class DRAVIX_EXPORT FeedClientEvent final : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(WM_FEEDCLIENT);

    FeedClientEvent(int code, std::intptr_t lParam, std::string text = {});
    ~FeedClientEvent() override;

    int wParam() const { return m_code; }          // the notification code
    std::intptr_t lParam() const;                  // CLIENTMSG_STATUS: pointer to text()
    const std::string& text() const { return m_text; }

private:
    int m_code;
    std::intptr_t m_lParam;
    std::string m_text;
};

// Date and time of day of the feed server (the field names of the platform's record).
struct SystemTime {
    std::uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0;
    std::uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

// Snapshot field indices (the quote fields of a SnapshotSet). Indices are 16-bit; -1 (0xFFFF)
// means "no such field". Numbers are read with GetDouble/RetDouble (prices as real numbers),
// GetDWord/RetDWord (prices in price-type units, counts as integers, times as feed time words)
// and as text with FillBuff. Text fields answer only FillBuff.
enum SnapshotField : short {
    SF_DailyOpen = 0, SF_DailyHigh = 1, SF_DailyLow = 2, SF_Last = 3, SF_Yest = 4,
    SF_Reserved5 = 5,
    SF_Bid = 6, SF_Ask = 7, SF_BestBid = 8, SF_BestAsk = 9,
    SF_DailyVolume = 10, SF_DailyOpenInterest = 11,
    SF_TradeSize = 12, SF_BidSize = 13, SF_AskSize = 14, SF_BestBidSize = 15, SF_BestAskSize = 16,
    SF_TradeExg = 17, SF_BidExg = 18, SF_AskExg = 19, SF_BestBidExg = 20, SF_BestAskExg = 21,
    SF_Trade2 = 22, SF_Trade3 = 23, SF_Trade4 = 24, SF_Trade5 = 25,
    SF_TickVol = 26,        // number of trades today
    SF_TradeTime = 27,      // DWord: feed time word; Double: hhmmss; text "hh:mm:ss"
    SF_YearHi = 28, SF_YearLo = 29, SF_Avg200DayPrice = 30, SF_Avg65DayVol = 31,
    SF_Title = 32,          // text: the description ("(Looking up...)" until resolved)
    SF_Symbol = 33,         // text: the qualified symbol
    SF_Tick = 34,           // +1 up tick, -1 down tick, 0 unchanged
    SF_Net = 35, SF_NetPct = 36, SF_TradeInRangePct = 37,
    SF_BlockVolume = 38, SF_BlockTrades = 39,
    SF_VolAtAsk = 40, SF_TickVolAtAsk = 41, SF_VolAtBid = 42, SF_TickVolAtBid = 43,
    SF_TickMagnitude = 44, SF_TradeInYearlyRange = 45,
    SF_ValueAtAsk = 46, SF_ValueAtBid = 47, SF_QTRIN = 48, SF_DayValue = 49, SF_MoneyFlow = 50,
    SF_VWAP = 51, SF_Reserved52 = 52,
    SF_UpTickVol = 53, SF_UpTicks = 54, SF_UpTickValue = 55,
    SF_DnTickVol = 56, SF_DnTicks = 57, SF_DnTickValue = 58,
    SF_Settle = 59,
    SF_QuoteSize = 60,      // text "bidSize x askSize"
    SF_BidAskSpread = 61, SF_Reserved62 = 62, SF_Reserved63 = 63,
    SF_FinancialsDate = 64, // text "MM/DD/YYYY"
    SF_Beta = 65, SF_SharesOutstanding = 66, SF_Float = 67, SF_Dividend = 68,
    SF_InsiderOwnedPct = 69, SF_InstitutionalOwnedPct = 70,
    SF_ShortInt = 71, SF_ShortIntPrev = 72, SF_ShortIntRatio = 73,
    SF_CashFlowPerSh = 74, SF_SalesPerSh = 75, SF_ReturnOnEquity = 76, SF_ReturnOnAssets = 77,
    SF_GrossMargin = 78, SF_OperatingMargin = 79, SF_PretaxMargin = 80,
    SF_IndustryCode = 81,   // text: the industry group number
    SF_IndustryName = 82, SF_SectorName = 83, // texts
    SF_InventoryTurnover = 84, SF_AssetTurnover = 85, SF_ReceivablesTurnover = 86,
    SF_RevenuePerEmployee = 87, SF_EarningsPerSh = 88, SF_RevenueGrowthRate = 89,
    SF_EPSGrowthRate = 90, SF_DebtEquityRatioQtr = 91, SF_LTDebtEquityRatioQtr = 92,
    SF_CurrentRatioQtr = 93, SF_QuickRatioQtr = 94, SF_InsiderPurchased = 95,
    SF_InsiderSold = 96, SF_BookValuePerSh = 97, SF_MarketCapitalization = 98,
    SF_PERatio = 99, SF_DividendYield = 100,
    SF_Count = 101
};

// Name of a snapshot field ("Last", "Bid", ...), "" for an index out of range.
DRAVIX_EXPORT const char* SnapshotFieldName(short field);
// Index of a snapshot field by name (case-insensitive), -1 when there is none.
DRAVIX_EXPORT short SnapshotFieldIndex(const char* name);
// True for the text-valued snapshot fields (Title, Symbol, exchanges, QuoteSize, ...).
DRAVIX_EXPORT bool IsSnapshotTextField(short field);

namespace detail {
// The text-valued snapshot fields; a set keeps a text for these alone, at the field's place in
// this list.
inline constexpr short kSnapshotTextFields[] = {
    SF_TradeExg, SF_BidExg, SF_AskExg, SF_BestBidExg, SF_BestAskExg, SF_Title, SF_Symbol,
    SF_QuoteSize, SF_FinancialsDate, SF_IndustryCode, SF_IndustryName, SF_SectorName};
inline constexpr int kSnapshotTextFieldCount =
    static_cast<int>(sizeof kSnapshotTextFields / sizeof kSnapshotTextFields[0]);
// Each field's place in a list of fields, -1 for a field not in it.
template <std::size_t N>
constexpr std::array<signed char, SF_Count> SlotsOf(const short (&fields)[N])
{
    std::array<signed char, SF_Count> table{};
    for (auto& slot : table) slot = -1;
    for (std::size_t i = 0; i < N; ++i)
        table[static_cast<size_t>(fields[i])] = static_cast<signed char>(i);
    return table;
}
constexpr int SlotIn(const std::array<signed char, SF_Count>& places, short field)
{
    return field >= 0 && field < SF_Count ? places[static_cast<size_t>(field)] : -1;
}
inline constexpr auto kSnapshotTextSlots = SlotsOf(kSnapshotTextFields);
// The field's place in kSnapshotTextFields, -1 for a field that is not a text.
constexpr int SnapshotTextSlot(short field) { return SlotIn(kSnapshotTextSlots, field); }

// The numeric fields quote and trade events write; a set keeps these beside its lock and its
// sink, every other field in a block of its own.
inline constexpr short kSnapshotHotFields[] = {
    SF_Last, SF_Bid, SF_Ask, SF_TradeSize, SF_BidSize, SF_AskSize, SF_DailyVolume, SF_TradeTime};
inline constexpr int kSnapshotHotFieldCount =
    static_cast<int>(sizeof kSnapshotHotFields / sizeof kSnapshotHotFields[0]);
inline constexpr auto kSnapshotHotSlots = SlotsOf(kSnapshotHotFields);
// The field's place in kSnapshotHotFields, -1 for any other.
constexpr int SnapshotHotSlot(short field) { return SlotIn(kSnapshotHotSlots, field); }
} // namespace detail

// Symbol status of a snapshot set (SnapshotSet::GetSymbolStatus).
enum SymbolStatus : short {
    SYMBOL_OK = 0,          // resolved: GetExpr gives the qualified symbol
    SYMBOL_PENDING = 1,     // the request is under way
    SYMBOL_UNKNOWN = 2,     // the market has no such symbol
};

// First argument of ITRecSetSink::OnUpdate for record sets.
enum RecordNotice : long {
    REC_NOTICE_ERROR = 1,     // b: error code (REC_ERROR_NO_DATA when the request ended empty)
    REC_NOTICE_COMPLETE = 2,  // b: records held; the request (Init, SetNRecs, Scroll) is done
    REC_NOTICE_UPDATE = 3,    // b: record number of the newest record, changed in place
    REC_NOTICE_APPEND = 4,    // b: record number of a record added at the new end
};
inline constexpr long REC_ERROR_NO_DATA = -299;

// Results of TRecordSet::Init. Below REC_INIT_PRESENT the request is under way.
enum RecordInitResult : int {
    REC_INIT_FAILED = 0,      // bad arguments
    REC_INIT_PENDING = 1,     // data arrive later with REC_NOTICE_COMPLETE (or _ERROR)
    REC_INIT_PRESENT = 2,     // data were present when Init returned
};

// First argument of ITRecSetSink::OnUpdate for symbol sets.
enum SymbolSetNotice : long {
    SYMSET_NOTICE_PARTIAL1 = 1, SYMSET_NOTICE_PARTIAL2 = 2, SYMSET_NOTICE_COMPLETE = 3,
};

// First argument of ITRecSetSink::OnLevelIIUpdate.
enum LevelIINotice : long {
    L2_NOTICE_RESET = 0,      // the whole book changed
    L2_NOTICE_ROW = 2,        // b: 1 bid side, 0 ask side; c: the row that changed
};

// Level II record fields.
enum LevelIIField : short {
    L2F_Time = 0,          // text "hh:mm:ss"; DWord: feed time word
    L2F_Price = 1,         // DWord: price in price-type units; text: formatted price
    L2F_Size = 2,          // DWord: shares; text
    L2F_MMID = 3,          // text: market maker or ECN id
    L2F_PriceType = 4,     // DWord: price type code
    L2F_Display = 5,       // text shown in the first column: "E" an electronic network, "M" a market maker
    L2F_SizeDirection = 6, // DWord (signed): +1 size grew, -1 shrank, 0 same
    L2F_PriceDirection = 7,// DWord (signed): +1 price rose, -1 fell, 0 same
    L2F_Count = 8
};

} // namespace dravix
