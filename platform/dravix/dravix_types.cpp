/*
 * Implements the dravix value helpers: feed-time conversion passed straight to the simulated
 * market's clock, price-type divisors, the queued log-on event, and the snapshot field-name table
 * with its lookups by index and by name.
 */
#include "platform/dravix/dravix_types.h"

#include <cctype>
#include <cstring>

#include "sim/market/feed_clock.h"

namespace dravix {

FeedTime MakeFeedTime(int year, int month, int day, int hour, int minute, int second)
{
    return tq::sim::MakeFeedTime(year, month, day, hour, minute, second);
}

void SplitFeedTime(FeedTime t, int* year, int* month, int* day, int* hour, int* minute, int* second)
{
    tq::sim::SplitFeedTime(t, year, month, day, hour, minute, second);
}

std::uint64_t PriceTypeDenominator(std::uint8_t code)
{
    // Worked codes: 3 gives 2^3 = 8; 12 runs the loop for i = 10 and 11, giving 100; 25 gives (125
    // - 100) * 2 = 50; 40 gives 40.
    if (code <= 10) return std::uint64_t{1} << code;
    if (code <= 20) {
        std::uint64_t d = 1;
        for (int i = 10; i < code; ++i) d *= 10;
        return d;
    }
    if (code <= 30) return static_cast<std::uint64_t>(5 * code - 100) * 2;
    return code;
}

FeedClientEvent::FeedClientEvent(int code, std::intptr_t lParam, std::string text)
    : QEvent(kType), m_code(code), m_lParam(lParam), m_text(std::move(text))
{
}

FeedClientEvent::~FeedClientEvent() = default;

std::intptr_t FeedClientEvent::lParam() const
{
    // For a status notice the pointer refers to the event's own text, so it stays valid only while
    // the event lives; other codes return the stored lParam.
    return m_code == CLIENTMSG_STATUS ? reinterpret_cast<std::intptr_t>(m_text.c_str()) : m_lParam;
}

namespace {
// Names in SnapshotField order: an entry's position is its field index, so a field added to the
// enum needs its name at the same place.
const char* const kFieldNames[SF_Count] = {
    "DailyOpen", "DailyHigh", "DailyLow", "Last", "Yest", "Reserved5", "Bid", "Ask", "BestBid",
    "BestAsk", "DailyVolume", "DailyOpenInterest", "TradeSize", "BidSize", "AskSize",
    "BestBidSize", "BestAskSize", "TradeExg", "BidExg", "AskExg", "BestBidExg", "BestAskExg",
    "Trade2", "Trade3", "Trade4", "Trade5", "TickVol", "TradeTime", "YearHi", "YearLo",
    "Avg200DayPrice", "Avg65DayVol", "Title", "Symbol", "Tick", "Net", "NetPct",
    "TradeInRangePct", "BlockVolume", "BlockTrades", "VolAtAsk", "TickVolAtAsk", "VolAtBid",
    "TickVolAtBid", "TickMagnitude", "TradeInYearlyRange", "ValueAtAsk", "ValueAtBid", "QTRIN",
    "DayValue", "MoneyFlow", "VWAP", "Reserved52", "UpTickVol", "UpTicks", "UpTickValue",
    "DnTickVol", "DnTicks", "DnTickValue", "Settle", "QuoteSize", "BidAskSpread", "Reserved62",
    "Reserved63", "FinancialsDate", "Beta", "SharesOutstanding", "Float", "Dividend",
    "InsiderOwnedPct", "InstitutionalOwnedPct", "ShortInt", "ShortIntPrev", "ShortIntRatio",
    "CashFlowPerSh", "SalesPerSh", "ReturnOnEquity", "ReturnOnAssets", "GrossMargin",
    "OperatingMargin", "PretaxMargin", "IndustryCode", "IndustryName", "SectorName",
    "InventoryTurnover", "AssetTurnover", "ReceivablesTurnover", "RevenuePerEmployee",
    "EarningsPerSh", "RevenueGrowthRate", "EPSGrowthRate", "DebtEquityRatioQtr",
    "LTDebtEquityRatioQtr", "CurrentRatioQtr", "QuickRatioQtr", "InsiderPurchased",
    "InsiderSold", "BookValuePerSh", "MarketCapitalization", "PERatio", "DividendYield"};
} // namespace

const char* SnapshotFieldName(short field)
{
    return field >= 0 && field < SF_Count ? kFieldNames[field] : "";
}

short SnapshotFieldIndex(const char* name)
{
    if (!name) return -1;
    for (short i = 0; i < SF_Count; ++i) {
        const char* a = kFieldNames[i];
        const char* b = name;
        // Compares case-insensitively until either name ends; only when both end together is it a
        // match, so "last" finds Last but "Las" and "Lasts" do not.
        while (*a && *b && std::tolower(static_cast<unsigned char>(*a)) == std::tolower(static_cast<unsigned char>(*b))) { ++a; ++b; }
        if (!*a && !*b) return i;
    }
    return -1;
}

bool IsSnapshotTextField(short field)
{
    // A field is a text exactly when it appears in kSnapshotTextFields.
    return detail::SnapshotTextSlot(field) >= 0;
}

} // namespace dravix
