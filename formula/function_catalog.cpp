/*
 * Builds one process-wide catalogue of formula functions: five operator keywords, bar-series
 * indicators, quote fields, option greeks, previous-quote fields and entries that column providers
 * register at run time. The built-in entries come from the static tables below, added in a fixed
 * order through one lambda that also derives value type, price scale and category mask from the
 * name sets. Reindex rebuilds the name, code and has-arguments indexes from the entry vector and
 * must run after every change to it. Readers take a shared lock, while provider registration and
 * removal take an exclusive lock and reindex under it. The indexes hold vector positions, so
 * positions shift when a provider's entries are removed.
 */
#include "formula/function_catalog.h"

#include "util/text_record.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

namespace {

// Argument names of the bar-series patterns, by series group (the signature is the display name
// followed by these).
const char* BarSignatureTail(std::string_view group, std::string_view args)
{
    // Checked before the group because bare "IRE" entries get this short tail whatever their
    // group, e.g. "obv" (group "obv") and "ad" (group "ADI") both end up as
    // "(Interval,[Ref],[Symbol])".
    if (args == "IRE")
        return "(Interval,[Ref],[Symbol])";
    if (group == "ema" || group == "ma")
        return "(Source,Length,Offset,Interval,[Ref],[Symbol])";
    if (group == "bb")
        return "(Source,Length,StdDev,Interval,[Ref],[Symbol])";
    if (group == "adx")
        return "(Length,Smoothing,Interval,[Ref],[Symbol])";
    if (group == "prc" || group == "atr")
        return "(Length,Offset,Interval,[Ref],[Symbol])";
    if (group == "mom" || group == "cci")
        return "(Source,Length,Interval,[Ref],[Symbol])";
    if (group == "rsi" || group == "chop")
        return "(Length,Interval,[Ref],[Symbol])";
    if (group == "macd")
        return "(Source,Length1,Length2,Smoothing,Interval,[Ref],[Symbol])";
    if (group == "stoc")
        return "(%KLength,%DLength,%KSmoothing,Interval,[Ref],[Symbol])";
    // An unmatched group leaves the signature as the display name alone.
    return "";
}

// One bar-series entry: lookup name, display name used to start the signature, code, argument code
// string, series group that picks the signature tail, label and description. Aliases repeat a
// code, e.g. "o" and "Open" both use 32.
struct BarDef {
    const char* name;
    const char* display;
    int code;
    const char* args;
    const char* group;
    const char* label;
    const char* description;
};

// One quote-style entry; field goes to m_fieldNumber. Field numbers repeat across aliases and
// previous-value entries, e.g. 7 for "a", "ask" and "PrevAsk".
struct QuoteDef {
    const char* name;
    int code;
    int field;
};

// Bar-series entries in catalogue order.
const BarDef kBarDefs[] = {
    {"o", "O", 32, "IRE", "", "Open", "Open"},
    {"h", "H", 33, "IRE", "", "High", "High"},
    {"l", "L", 34, "IRE", "", "Low", "Low"},
    {"c", "C", 35, "IRE", "", "Close", "Close"},
    {"v", "V", 36, "IRE", "", "Volume", "Volume"},
    {"oi", "OI", 37, "IRE", "", "OpenInt", "OpenInterest"},
    {"Open", "Open", 32, "IRE", "", "Open", ""},
    {"High", "High", 33, "IRE", "", "High", ""},
    {"Low", "Low", 34, "IRE", "", "Low", ""},
    {"HC", "HC", 188, "IRE", "", "Close", ""},
    {"HighestClose", "HighestClose", 188, "IRE", "", "Close", ""},
    {"LC", "LC", 189, "IRE", "", "Close", ""},
    {"LowestClose", "LowestClose", 189, "IRE", "", "Close", ""},
    {"HH", "HH", 184, "IRE", "", "High", ""},
    {"HighestHigh", "HighestHigh", 184, "IRE", "", "High", ""},
    {"LL", "LL", 185, "IRE", "", "Low", ""},
    {"LowestLow", "LowestLow", 185, "IRE", "", "Low", ""},
    {"HL", "HL", 187, "IRE", "", "Low", ""},
    {"HighestLow", "HighestLow", 187, "IRE", "", "Low", ""},
    {"LH", "LH", 186, "IRE", "", "High", ""},
    {"LowestHigh", "LowestHigh", 186, "IRE", "", "High", ""},
    {"Close", "Close", 35, "IRE", "", "Close", ""},
    {"Volume", "Volume", 36, "IRE", "", "Volume", ""},
    {"AvgHL", "AvgHL", 190, "IRE", "", "AvgHL", ""},
    {"AvgHLC", "AvgHLC", 191, "IRE", "", "AvgHLC", ""},
    {"AvgOHLC", "AvgOHLC", 192, "IRE", "", "AvgOHLC", ""},
    {"OpenInterest", "OpenInterest", 37, "IRE", "", "OpenInt", ""},
    {"ema", "EMA", 30, "S##IRE", "ema", "Close", "Exponential Moving Average"},
    {"mov", "MOV", 31, "S##IRE", "ma", "Close", "Simple Moving Average"},
    {"ma", "MA", 31, "S##IRE", "ma", "Close", "Simple Moving Average"},
    {"adx", "ADX", 38, "##IRE", "adx", "ADX", ""},
    {"pdi", "PDI", 39, "##IRE", "adx", "+DI", "+DI"},
    {"mdi", "MDI", 40, "##IRE", "adx", "-DI", "-DI"},
    {"ndi", "NDI", 40, "##IRE", "adx", "-DI", "-DI"},
    {"mom", "MOM", 45, "S#IRE", "mom", "Momentum", "Momentum"},
    {"roc", "ROC", 46, "S#IRE", "mom", "Momentum", "Rate of Change"},
    {"rsi", "RSI", 51, "#IRE", "rsi", "RSI", "Relative Strength Indicator"},
    {"rsihavg", "RSIHAVG", 52, "#IRE", "rsi", "HAVG", "RSI - Avg of up closes"},
    {"rsilavg", "RSILAVG", 53, "#IRE", "rsi", "LAVG", "RSI - Avg of down closes"},
    {"obv", "OBV", 47, "IRE", "obv", "OBV", "On Balance Volume"},
    {"macd", "MACD", 57, "S###IRE", "macd", "MACD", "MACD Fast Line"},
    {"macdfast", "MACDFast", 57, "S###IRE", "macd", "MACD", "MACD Fast Line"},
    {"macd1", "MACD1", 58, "S###IRE", "macd", "MA1", "MACD Fast MA"},
    {"macd2", "MACD2", 59, "S###IRE", "macd", "MA2", "MACD Slow MA"},
    {"macdsig", "MACDSig", 61, "S###IRE", "macd", "Signal", "MACD Slow Line"},
    {"macdslow", "MACDSlow", 61, "S###IRE", "macd", "Signal", "MACD Slow Line"},
    {"macddiff", "MACDDiff", 60, "S###IRE", "macd", "Diff", "MACD Spread (Line - Signal)"},
    {"macdhistogram", "MACDHistogram", 60, "S###IRE", "macd", "Diff",
     "MACD Spread (Line - Signal)"},
    {"oscmacd", "OSCMACD", 62, "S###IRE", "macd", "MACD", "Oscillator MACD Fast Line"},
    {"oscmacdfast", "OSCMACDFast", 62, "S###IRE", "macd", "MACD", "Oscillator MACD Fast Line"},
    {"oscmacd1", "OSCMACD1", 63, "S###IRE", "macd", "MA1", "Oscillator MACD Fast MA"},
    {"oscmacd2", "OSCMACD2", 64, "S###IRE", "macd", "MA2", "Oscillator MACD Slow MA"},
    {"oscmacdsig", "OSCMACDSig", 66, "S###IRE", "macd", "Signal", "Oscillator MACD Slow Line"},
    {"oscmacdslow", "OSCMACDSlow", 66, "S###IRE", "macd", "Signal", "Oscillator MACD Slow Line"},
    {"oscmacddiff", "OSCMACDDiff", 65, "S###IRE", "macd", "Diff",
     "Oscillator MACD Spread (Line - Signal)"},
    {"oscmacdhistogram", "OSCMACDHistogram", 65, "S###IRE", "macd", "Diff",
     "Oscillator MACD Spread (Line - Signal)"},
    {"chop", "Chop", 67, "#IRE", "chop", "Chop", "Choppiness"},
    {"choptr", "ChopTR", 68, "#IRE", "chop", "TR", "Choppiness Range (High-Low)"},
    {"choplow", "ChopLow", 69, "#IRE", "chop", "TrueLow", "Choppiness True Low"},
    {"chophigh", "ChopHigh", 70, "#IRE", "chop", "TrueHigh", "Choppiness True High"},
    {"stock", "StocK", 42, "###IRE", "stoc", "StocK", "Stochastic %K Line"},
    {"stocd", "StocD", 43, "###IRE", "stoc", "StocD", "Stochastic %D Line"},
    {"stocraw", "StocRaw", 44, "###IRE", "stoc", "Raw", "Stochastic %K Line"},
    {"bbupper", "BBUpper", 48, "S##IRE", "bb", "Upper", "Bollinger Bands - Upper"},
    {"bblower", "BBLower", 49, "S##IRE", "bb", "Lower", "Bollinger Bands - Lower"},
    {"bbbasis", "BBBasis", 50, "S##IRE", "bb", "Basis", "Bollinger Bands - Basis"},
    {"prcupper", "PRCUpper", 55, "##IRE", "prc", "Upper",
     "Price Range (Donchian) Channels (Upper)"},
    {"prclower", "PRCLower", 56, "##IRE", "prc", "Lower",
     "Price Range (Donchian) Channels (Lower)"},
    {"prcmid", "PRCMid", 54, "##IRE", "prc", "Mid", "Price Range (Donchian) Channels (Mid)"},
};

// Appended last, after the previous-quote entries, so their positions follow every other built-in
// entry.
const BarDef kTailBarDefs[] = {
    {"atr", "ATR", 201, "##IRE", "atr", "ATR", "Average True Range"},
    {"ad", "AD", 202, "IRE", "ADI", "ADI", "Accumulation / Distribution"},
    {"cci", "CCI", 203, "S#IRE", "cci", "CCI", "Commodity Channel Index"},
};

// Quote fields from "a" to "OptionUnderlyingSymbol", in catalogue order.
const QuoteDef kQuoteDefs[] = {
    {"a", 28, 7}, {"b", 29, 6}, {"ask", 28, 7}, {"bid", 29, 6}, {"Trade", 71, 3},
    {"Last", 71, 3}, {"Yest", 72, 4}, {"BBid", 73, 8}, {"BestBid", 73, 8}, {"BAsk", 74, 9},
    {"BestAsk", 74, 9}, {"TradeSize", 75, 12}, {"BidSize", 76, 13}, {"AskSize", 77, 14},
    {"BBidSize", 78, 15}, {"BestBidSize", 78, 15}, {"BAskSize", 79, 16},
    {"BestAskSize", 79, 16}, {"Trade2", 85, 22}, {"Trade3", 86, 23}, {"Trade4", 87, 24},
    {"Trade5", 88, 25}, {"TickVol", 89, 26}, {"TradeTime", 90, 27}, {"YearHi", 91, 28},
    {"YearLo", 92, 29}, {"Avg200DayPrice", 93, 30}, {"Avg65DayVol", 94, 31}, {"Tick", 96, 34},
    {"Net", 97, 35}, {"NetPct", 98, 36}, {"TradeInRangePct", 99, 37}, {"BlockVolume", 100, 38},
    {"BlockTrades", 101, 39}, {"VolAtAsk", 102, 40}, {"TickVolAtAsk", 103, 41},
    {"VolAtBid", 104, 42}, {"TickVolAtBid", 105, 43}, {"TickMagnitude", 106, 44},
    {"TradeInYearlyRange", 107, 45}, {"ValueAtAsk", 108, 46}, {"ValueAtBid", 109, 47},
    {"DayValue", 111, 49}, {"MoneyFlow", 112, 50}, {"VWAP", 113, 51}, {"QTRIN", 114, 48},
    {"UpTickVol", 115, 53}, {"UpTicks", 116, 54}, {"UpTickValue", 117, 55},
    {"DnTickVol", 118, 56}, {"DnTicks", 119, 57}, {"DnTickValue", 120, 58}, {"Settle", 121, 59},
    {"QuoteSize", 122, 60}, {"BidAskSpread", 123, 61}, {"Beta", 125, 65},
    {"SharesOutstanding", 126, 66}, {"Float", 127, 67}, {"Dividend", 128, 68},
    {"InsiderOwnedPct", 129, 69}, {"InstitutionalOwnedPct", 130, 70}, {"ShortInt", 131, 71},
    {"ShortIntPrev", 132, 72}, {"ShortIntRatio", 133, 73}, {"CashFlowPerSh", 134, 74},
    {"SalesPerSh", 135, 75}, {"ReturnOnEquity", 136, 76}, {"ReturnOnAssets", 137, 77},
    {"GrossMargin", 138, 78}, {"OperatingMargin", 139, 79}, {"PretaxMargin", 140, 80},
    {"InventoryTurnover", 144, 84}, {"AssetTurnover", 145, 85},
    {"ReceivablesTurnover", 146, 86}, {"RevenuePerEmployee", 147, 87},
    {"EarningsPerSh", 148, 88}, {"RevenueGrowthRate", 149, 89}, {"EPSGrowthRate", 150, 90},
    {"DebtEquityRatioQtr", 151, 91}, {"LTDebtEquityRatioQtr", 152, 92},
    {"CurrentRatioQtr", 153, 93}, {"QuickRatioQtr", 154, 94}, {"InsiderPurchased", 155, 95},
    {"InsiderSold", 156, 96}, {"BookValuePerSh", 157, 97}, {"MarketCapitalization", 158, 98},
    {"PERatio", 159, 99}, {"DividendYield", 160, 100}, {"TradeExg", 80, 17},
    {"BidExg", 81, 18}, {"AskExg", 82, 19}, {"BBidExg", 83, 20}, {"BestBidExg", 83, 20},
    {"BAskExg", 84, 21}, {"BestAskExg", 84, 21}, {"Title", 95, 32}, {"Exchange", 167, 1000},
    {"MarketTime", 182, 1014}, {"FinancialsDate", 124, 64}, {"IndustryCode", 141, 81},
    {"IndustryName", 142, 82}, {"SectorName", 143, 83}, {"Symbol", 161, 33},
    {"DailyOpen", 162, 0}, {"DailyHigh", 164, 1}, {"DailyLow", 163, 2},
    {"DailyVolume", 165, 10}, {"DailyOpenInterest", 166, 11},
    {"OptionExpirationMonth", 168, 1001}, {"OptionType", 169, 1002},
    {"OptionExpirationCode", 170, 1003}, {"OptionStrikePriceCode", 171, 1004},
    {"DaysToExpiration", 172, 1005}, {"OptionStrikePrice", 173, 1006},
    {"OptionUnderlyingSymbol", 174, 1007},
};

// Added directly with no argument string and source 4, so they report no arguments and their
// signature is the bare name, unlike quote entries.
const QuoteDef kGreekDefs[] = {
    {"GBlackScholes", 175, 1008}, {"GDelta", 176, 1009}, {"GGamma", 177, 1010},
    {"GTheta", 178, 1011}, {"GVega", 179, 1012}, {"ImpV", 180, 1013},
};

// Added through addQuote after "UNDERLYING", so they get the "E" arguments and "([Symbol])"
// signature. Their field numbers repeat current-quote fields, so a field lookup finds the earlier
// quote name first.
const QuoteDef kPrevDefs[] = {
    {"PrevBid", 193, 6}, {"PrevAsk", 194, 7}, {"PrevBBid", 195, 8}, {"PrevBestBid", 195, 8},
    {"PrevBAsk", 196, 9}, {"PrevBestAsk", 196, 9}, {"PrevBidSize", 197, 13},
    {"PrevAskSize", 198, 14}, {"PrevBBidSize", 199, 15}, {"PrevBestBidSize", 199, 15},
    {"PrevBAskSize", 200, 16}, {"PrevBestAskSize", 200, 16},
};

// Names whose entries get value type 4 instead of 2; matching is exact and case-sensitive on the
// entry name.
const std::set<std::string_view> kTextFields = {
    "QuoteSize", "TradeExg", "BidExg", "AskExg", "BBidExg", "BestBidExg", "BAskExg",
    "BestAskExg", "Title", "Exchange", "FinancialsDate", "IndustryCode", "IndustryName",
    "SectorName", "Symbol", "OptionExpirationMonth", "OptionType", "OptionExpirationCode",
    "OptionStrikePriceCode", "OptionUnderlyingSymbol", "UNDERLYING",
};

// Names whose entries get m_priceScale 1. Because matching is exact, each alias ("o" and "Open",
// "a" and "ask") must be listed on its own.
const std::set<std::string_view> kPriceScale = {
    "o", "h", "l", "c", "Open", "High", "Low", "HC", "HighestClose", "LC", "LowestClose", "HH",
    "HighestHigh", "LL", "LowestLow", "HL", "HighestLow", "LH", "LowestHigh", "Close", "ema",
    "mov", "ma", "macd1", "macd2", "oscmacd1", "oscmacd2", "bbupper", "bblower", "bbbasis",
    "prcupper", "prclower", "prcmid", "a", "b", "ask", "bid", "Trade", "Last", "Yest", "BBid",
    "BestBid", "BAsk", "BestAsk", "Trade2", "Trade3", "Trade4", "Trade5", "YearHi", "YearLo",
    "Avg200DayPrice", "DailyOpen", "DailyHigh", "DailyLow", "PrevBid", "PrevAsk", "PrevBBid",
    "PrevBestBid", "PrevBAsk", "PrevBestAsk",
};

// Names whose entries get category mask 1 when added; the run between the two names below is
// marked afterwards in AddBuiltIns.
const std::set<std::string_view> kCategoryOne = {
    "oi", "OpenInterest", "prcupper", "prclower", "prcmid", "TradeSize", "Trade2", "Trade3",
    "Trade4", "Trade5", "TickVol", "TradeTime", "YearHi", "YearLo", "Avg200DayPrice",
    "Avg65DayVol", "Tick", "TradeExg", "BidExg", "AskExg", "BBidExg", "BestBidExg", "BAskExg",
    "BestAskExg", "FinancialsDate", "IndustryCode", "IndustryName", "SectorName",
    "DailyOpenInterest", "OptionExpirationMonth", "OptionType", "OptionExpirationCode",
    "OptionStrikePriceCode", "DaysToExpiration", "OptionStrikePrice", "OptionUnderlyingSymbol",
    "GBlackScholes", "GDelta", "GGamma", "GTheta", "GVega", "ImpV", "UNDERLYING",
};
// Besides those, every quote field of the run from the first name to the last, as listed.
constexpr std::string_view kCategoryOneRunFirst = "TradeInRangePct";
constexpr std::string_view kCategoryOneRunLast = "DividendYield";

// Linear search of a short table; names not listed get an empty description, e.g. "a" gives "Ask"
// but "ask" gives "".
const char* QuoteDescription(std::string_view name)
{
    static const std::pair<std::string_view, const char*> kDescriptions[] = {
        {"a", "Ask"}, {"b", "Bid"}, {"BBid", "Best Bid"}, {"BAsk", "Best Ask"},
        {"DailyOpen", "Open based on Snapshot"}, {"DailyHigh", "High based on Snapshot"},
        {"DailyLow", "Low based on Snapshot"}, {"DailyVolume", "Volume based on Snapshot"},
        {"DailyOpenInterest", "Open Interest based on Snapshot"}, {"PrevBBid", "PrevBestBid"},
        {"PrevBAsk", "PrevBestAsk"}, {"ImpV", "Implied Volatility"},
    };
    for (const auto& [n, d] : kDescriptions)
        if (n == name)
            return d;
    return "";
}

} // namespace

// add only appends to m_entries, and every lookup goes through the indexes, so Reindex must follow
// before the catalogue is used.
CFunctionCatalog::CFunctionCatalog()
{
    AddBuiltIns();
    Reindex();
}

CFunctionCatalog::~CFunctionCatalog() = default;

// A function-local static, built on the first call with the language's thread-safe initialisation;
// the free functions at the end reach the catalogue only through this.
CFunctionCatalog& CFunctionCatalog::Instance()
{
    static CFunctionCatalog catalog;
    return catalog;
}

void CFunctionCatalog::AddBuiltIns()
{
    // Fills one entry and appends it. m_hasArguments follows whether the argument string is
    // non-empty, e.g. "E" gives 1 and "" gives 0. The three derived flags come from the name sets,
    // so an entry's flags depend only on its exact name.
    auto add = [this](std::string name, int code, std::string args, int source, int field,
                      std::string group, std::string label, std::string signature,
                      std::string description) {
        auto e = std::make_unique<CFunctionCatalogEntry>();
        e->m_name = std::move(name);
        e->m_code = code;
        e->m_hasArguments = args.empty() ? 0 : 1;
        e->m_argumentCodes = std::move(args);
        e->m_source = source;
        e->m_fieldNumber = field;
        e->m_groupKey = std::move(group);
        e->m_label = std::move(label);
        e->m_tokenLabel = TInternedText::Of(e->m_label);
        e->m_signature = std::move(signature);
        e->m_description = std::move(description);
        e->m_valueType = kTextFields.count(e->m_name) ? 4 : 2;
        e->m_priceScale = kPriceScale.count(e->m_name) ? 1 : 0;
        e->m_categoryMask = kCategoryOne.count(e->m_name) ? 1 : 0;
        m_entries.push_back(std::move(e));
    };
    // Bar entries use source 2 and field -1. The signature is display plus tail, e.g. "EMA" +
    // "(Source,Length,Offset,Interval,[Ref],[Symbol])".
    auto addBar = [&](const BarDef& d) {
        add(d.name, d.code, d.args, 2, -1, d.group, d.label,
            std::string(d.display) + BarSignatureTail(d.group, d.args), d.description);
    };
    auto addQuote = [&](const QuoteDef& d) {
        std::string_view name = d.name;
        // "MarketTime" is the one quote field added with no argument string, so HasArguments
        // reports false for its code and its signature has no parameter list.
        if (name == "MarketTime") {
            add(d.name, d.code, "", 1, d.field, "", "", "MarketTime", "");
            return;
        }
        // Only "ask" and "bid" are shown with a capital, e.g. "ask" gives signature
        // "Ask([Symbol])". Every other name is shown as stored.
        std::string shown = name == "ask" ? "Ask" : name == "bid" ? "Bid" : std::string(name);
        add(d.name, d.code, "E", 1, d.field, "", "", shown + "([Symbol])",
            QuoteDescription(name));
    };

    // Keywords first: "max" .. "not" get their operator kinds through the catalogue.
    add("max", 17, "", 0, -1, "", "", "max", "");
    // Keywords use source 0, field -1 and no arguments. Since names are indexed upper-cased,
    // "MIN", "Min" and "min" all resolve to 18.
    add("min", 18, "", 0, -1, "", "", "min", "");
    add("or", 10, "", 0, -1, "", "", "or", "");
    add("and", 11, "", 0, -1, "", "", "and", "");
    add("not", 9, "", 0, -1, "", "", "not", "");
    for (const auto& d : kBarDefs)
        addBar(d);
    // Marks the quote run from kCategoryOneRunFirst to kCategoryOneRunLast with mask 1 after
    // addQuote has set the mask from kCategoryOne.
    bool inCategoryOneRun = false;
    for (const auto& d : kQuoteDefs) {
        addQuote(d);
        // The flag is raised before marking and dropped after it, so both end names,
        // "TradeInRangePct" and "DividendYield", get the mask too.
        if (d.name == kCategoryOneRunFirst)
            inCategoryOneRun = true;
        if (inCategoryOneRun)
            m_entries.back()->m_categoryMask = 1;
        if (d.name == kCategoryOneRunLast)
            inCategoryOneRun = false;
    }
    for (const auto& d : kGreekDefs)
        add(d.name, d.code, "", 4, d.field, "", "", d.name, QuoteDescription(d.name));
    // Sits between the greeks and the previous-quote entries. Its text value type and mask 1 come
    // from kTextFields and kCategoryOne.
    add("UNDERLYING", 181, "", 0, -1, "", "", "UNDERLYING", "");
    for (const auto& d : kPrevDefs)
        addQuote(d);
    for (const auto& d : kTailBarDefs)
        addBar(d);
}

// Rebuilds all three indexes from scratch because they store vector positions that go stale after
// any removal. Reindex takes no lock itself, so callers hold the exclusive lock, or call it from
// the constructor before the catalogue is reachable.
void CFunctionCatalog::Reindex()
{
    m_byName.clear();
    m_byCode.clear();
    m_codesWithArguments.clear();
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const CFunctionCatalogEntry& e = *m_entries[size_t(i)];
        // Upper-casing makes name lookup case-insensitive. Since built-ins come first, a provider
        // field whose name matches a built-in name in any case is not reachable by name.
        m_byName.emplace(RecordUpper(e.m_name), i);   // keeps the first
        m_byCode.emplace(e.m_code, i);
        // Codes are shared by aliases, so the set records a code if any entry carrying it takes
        // arguments.
        if (e.m_hasArguments)
            m_codesWithArguments.insert(e.m_code);
    }
}

// Unknown words return 1, not an error value, so callers cannot tell an unknown word from an entry
// whose code is 1 by the result alone.
int CFunctionCatalog::FindCodeByName(std::string_view word) const
{
    std::shared_lock lock(m_lock);
    auto it = m_byName.find(RecordUpper(word));
    return it == m_byName.end() ? 1 : m_entries[size_t(it->second)]->m_code;
}

// Returns the entry itself, not a copy, after the shared lock is released. Entries owned by a
// provider are destroyed by UnregisterProvider, so a pointer to one is valid only until its
// provider is unregistered.
const CFunctionCatalogEntry* CFunctionCatalog::FindByCode(int code) const
{
    std::shared_lock lock(m_lock);
    auto it = m_byCode.find(code);
    return it == m_byCode.end() ? nullptr : m_entries[size_t(it->second)].get();
}

bool CFunctionCatalog::HasArguments(int code) const
{
    std::shared_lock lock(m_lock);
    return m_codesWithArguments.count(code) != 0;
}

// Returns a vector position, not a code. The scan starts after `after`, with -1 or less starting
// at 0. An entry matches if its mask is 0 or shares a bit with `mask`. For example, with mask 2
// and after -1, "max" (mask 0) at position 0 matches at once, while "oi" (mask 1) would be
// skipped. Pass the previous result back as `after` to walk all matches.
int CFunctionCatalog::FindNextByMask(int mask, int after) const
{
    std::shared_lock lock(m_lock);
    for (int i = std::max(after + 1, 0); i < int(m_entries.size()); ++i) {
        const int m = m_entries[size_t(i)]->m_categoryMask;
        if (m == 0 || (m & mask) != 0)
            return i;
    }
    return -1;
}

int CFunctionCatalog::Count() const
{
    std::shared_lock lock(m_lock);
    return int(m_entries.size());
}

// Out-of-range positions, including negative ones, give nullptr instead of throwing.
const CFunctionCatalogEntry* CFunctionCatalog::At(int index) const
{
    std::shared_lock lock(m_lock);
    if (index < 0 || index >= int(m_entries.size()))
        return nullptr;
    return m_entries[size_t(index)].get();
}

// Linear scan that returns the first entry in vector order, e.g. 7 gives "a" rather than "ask" or
// "PrevAsk". -1 gives "max", since keywords, bars and provider fields all carry -1. An empty
// string means no entry has the number.
std::string CFunctionCatalog::NameByFieldNumber(int fieldNumber) const
{
    std::shared_lock lock(m_lock);
    for (const auto& e : m_entries)
        if (e->m_fieldNumber == fieldNumber)
            return e->m_name;
    return {};
}

// Gives the fields consecutive codes starting at m_nextCode and returns the first one, e.g. three
// fields with m_nextCode 300 get codes 300 to 302 and the call returns 300. Empty input returns
// m_nextCode without advancing it. Nothing here lowers m_nextCode, including on unregistering, so
// codes are not handed out twice.
int CFunctionCatalog::RegisterProviderFields(CColumnProvider* provider,
                                             const std::string& providerName,
                                             const std::vector<TProviderFieldInfo>& fields)
{
    std::unique_lock lock(m_lock);
    const int first = m_nextCode;
    for (const auto& f : fields) {
        auto e = std::make_unique<CFunctionCatalogEntry>();
        e->m_ownerProvider = provider;
        e->m_providerField = f.field;
        e->m_name = f.name;
        e->m_code = m_nextCode++;
        e->m_hasArguments = f.hasParameters ? 1 : 0;
        e->m_argumentCodes = f.argumentCodes;
        // typeFlag 1 maps to value type 4, the type kTextFields gives built-ins; any other flag
        // maps to 2.
        e->m_valueType = f.typeFlag == 1 ? 4 : 2;
        e->m_source = 3;
        e->m_fieldNumber = -1;
        e->m_priceScale = f.priceScaleWord;
        e->m_signature = f.signature;
        e->m_description = f.title;
        e->m_extraText = providerName;
        m_entries.push_back(std::move(e));
    }
    // Called while the exclusive lock is still held, so readers never see the new entries without
    // their index entries.
    Reindex();
    return first;
}

// A null provider returns before locking. Otherwise every entry owned by that provider is removed
// and destroyed. Later entries shift down, so positions obtained earlier from FindNextByMask or At
// no longer name the same entries.
void CFunctionCatalog::UnregisterProvider(CColumnProvider* provider)
{
    if (!provider)
        return;
    std::unique_lock lock(m_lock);
    std::erase_if(m_entries, [provider](const std::unique_ptr<CFunctionCatalogEntry>& e) {
        return e->m_ownerProvider == provider;
    });
    Reindex();
}

// The code the next RegisterProviderFields call will give its first field.
int CFunctionCatalog::NextDynamicCode() const
{
    std::shared_lock lock(m_lock);
    return m_nextCode;
}

// Free-function entry points that forward to the singleton, so callers do not need the catalogue
// type itself.
int RegisterFieldProviderFunctions(CColumnProvider* provider, const std::string& providerName,
                                   const std::vector<TProviderFieldInfo>& fields)
{
    return CFunctionCatalog::Instance().RegisterProviderFields(provider, providerName, fields);
}

void UnregisterFieldProviderFunctions(CColumnProvider* provider)
{
    CFunctionCatalog::Instance().UnregisterProvider(provider);
}
