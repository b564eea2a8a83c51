// The function catalogue: every built-in name, argument patterns, aliases, providers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "formula/formula_token.h"
#include "formula/function_catalog.h"
#include "formula/parser.h"

namespace {

TEST(Catalog, BuiltInsAndTheirPatterns)
{
    const CFunctionCatalog& c = CFunctionCatalog::Instance();
    ASSERT_GE(c.Count(), 211);
    std::map<std::string, int> patterns;
    for (int i = 0; i < 211; ++i) {
        const CFunctionCatalogEntry* e = c.At(i);
        ++patterns[e->m_argumentCodes];
        // Every name is found again (case ignored) and answers with a code of its own name.
        EXPECT_EQ(c.FindCodeByName(e->m_name), e->m_code) << e->m_name;
        EXPECT_EQ(e->m_hasArguments, e->m_argumentCodes.empty() ? 0 : 1);
    }
    EXPECT_EQ(patterns["E"], 126);
    EXPECT_EQ(patterns["IRE"], 29);
    EXPECT_EQ(patterns["S###IRE"], 16);
    EXPECT_EQ(patterns["##IRE"], 8);
    EXPECT_EQ(patterns["#IRE"], 7);
    EXPECT_EQ(patterns["S##IRE"], 6);
    EXPECT_EQ(patterns["S#IRE"], 3);
    EXPECT_EQ(patterns["###IRE"], 3);
    EXPECT_EQ(patterns[""], 13);
    EXPECT_EQ(c.At(0)->m_name, "max");
    EXPECT_EQ(c.At(210)->m_name, "cci");
}

TEST(Catalog, LookupsAndEntries)
{
    const CFunctionCatalog& c = CFunctionCatalog::Instance();
    EXPECT_EQ(c.FindCodeByName("MA"), 31);
    EXPECT_EQ(c.FindCodeByName("mov"), 31);
    EXPECT_EQ(c.FindCodeByName("NoSuchField"), 1);
    const CFunctionCatalogEntry* ma = c.FindByCode(31);
    ASSERT_NE(ma, nullptr);
    EXPECT_EQ(ma->m_name, "mov");   // the first entry of a shared code answers
    EXPECT_EQ(ma->m_signature, "MOV(Source,Length,Offset,Interval,[Ref],[Symbol])");
    EXPECT_EQ(ma->m_groupKey, "ma");
    EXPECT_EQ(c.FindByCode(48)->m_signature,
              "BBUpper(Source,Length,StdDev,Interval,[Ref],[Symbol])");
    EXPECT_EQ(c.FindByCode(42)->m_signature,
              "StocK(%KLength,%DLength,%KSmoothing,Interval,[Ref],[Symbol])");
    EXPECT_EQ(c.FindByCode(28)->m_signature, "a([Symbol])");
    EXPECT_EQ(c.FindByCode(182)->m_signature, "MarketTime");
    EXPECT_EQ(c.FindByCode(95)->m_valueType, 4);   // Title is text
    EXPECT_EQ(c.FindByCode(71)->m_priceScale, 1);  // Last
    EXPECT_EQ(c.FindByCode(180)->m_description, "Implied Volatility");
    EXPECT_EQ(c.NameByFieldNumber(3), "Trade");
    EXPECT_EQ(c.NameByFieldNumber(12345), "");
    EXPECT_TRUE(c.HasArguments(35));
    EXPECT_FALSE(c.HasArguments(175));
    // Category filters: mask 2 lists only the entries of mask 0.
    for (int i = c.FindFirstByMask(2); i >= 0; i = c.FindNextByMask(2, i)) {
        EXPECT_EQ(c.At(i)->m_categoryMask, 0) << c.At(i)->m_name;
    }
    EXPECT_EQ(c.FindByCode(37)->m_categoryMask, 1);
}

TEST(Catalog, ProviderFieldsGetFreshCodes)
{
    CFunctionCatalog& c = CFunctionCatalog::Instance();
    auto* providerA = reinterpret_cast<CColumnProvider*>(0x1000);
    auto* providerB = reinterpret_cast<CColumnProvider*>(0x2000);
    TProviderFieldInfo rank{nullptr, "RankX", "RankX(Group)", "Ranking", "#", 0, 0, true};
    TProviderFieldInfo name{nullptr, "GroupNameX", "GroupNameX", "Group", "", 1, 0, false};
    const int first = RegisterFieldProviderFunctions(providerA, "Rank", {rank, name});
    EXPECT_GE(first, 2000);
    EXPECT_EQ(c.FindCodeByName("rankx"), first);
    const CFunctionCatalogEntry* e = c.FindByCode(first + 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_valueType, 4);
    EXPECT_EQ(e->m_source, 3);
    EXPECT_EQ(e->m_extraText, "Rank");
    EXPECT_TRUE(c.HasArguments(first));
    EXPECT_FALSE(c.HasArguments(first + 1));

    UnregisterFieldProviderFunctions(providerA);
    EXPECT_EQ(c.FindCodeByName("RankX"), 1);
    EXPECT_FALSE(c.HasArguments(first));
    const int again = RegisterFieldProviderFunctions(providerB, "Other", {rank});
    EXPECT_EQ(again, first + 2);   // codes are never reused
    TParser p("IBM", "", "RankX(5) > 2", 0);
    p.Parse(0, 0, 0, 0);
    EXPECT_EQ(p.GetErrorCount(), 0) << p.GetErrorString(0);
    UnregisterFieldProviderFunctions(providerB);
}

// --- every name, code and argument count against the designed tables ------------------------

// The 211 built-in names in their designed order (a lookup by code answers with the first).
const char* const kBuiltInNames =
    "max min or and not o h l c v oi Open High Low HC HighestClose LC LowestClose HH "
    "HighestHigh LL LowestLow HL HighestLow LH LowestHigh Close Volume AvgHL AvgHLC AvgOHLC "
    "OpenInterest ema mov ma adx pdi mdi ndi mom roc rsi rsihavg rsilavg obv macd macdfast "
    "macd1 macd2 macdsig macdslow macddiff macdhistogram oscmacd oscmacdfast oscmacd1 oscmacd2 "
    "oscmacdsig oscmacdslow oscmacddiff oscmacdhistogram chop choptr choplow chophigh stock "
    "stocd stocraw bbupper bblower bbbasis prcupper prclower prcmid a b ask bid Trade Last Yest"
    " BBid BestBid BAsk BestAsk TradeSize BidSize AskSize BBidSize BestBidSize BAskSize "
    "BestAskSize Trade2 Trade3 Trade4 Trade5 TickVol TradeTime YearHi YearLo Avg200DayPrice "
    "Avg65DayVol Tick Net NetPct TradeInRangePct BlockVolume BlockTrades VolAtAsk TickVolAtAsk "
    "VolAtBid TickVolAtBid TickMagnitude TradeInYearlyRange ValueAtAsk ValueAtBid DayValue "
    "MoneyFlow VWAP QTRIN UpTickVol UpTicks UpTickValue DnTickVol DnTicks DnTickValue Settle "
    "QuoteSize BidAskSpread Beta SharesOutstanding Float Dividend InsiderOwnedPct "
    "InstitutionalOwnedPct ShortInt ShortIntPrev ShortIntRatio CashFlowPerSh SalesPerSh "
    "ReturnOnEquity ReturnOnAssets GrossMargin OperatingMargin PretaxMargin InventoryTurnover "
    "AssetTurnover ReceivablesTurnover RevenuePerEmployee EarningsPerSh RevenueGrowthRate "
    "EPSGrowthRate DebtEquityRatioQtr LTDebtEquityRatioQtr CurrentRatioQtr QuickRatioQtr "
    "InsiderPurchased InsiderSold BookValuePerSh MarketCapitalization PERatio DividendYield "
    "TradeExg BidExg AskExg BBidExg BestBidExg BAskExg BestAskExg Title Exchange MarketTime "
    "FinancialsDate IndustryCode IndustryName SectorName Symbol DailyOpen DailyHigh DailyLow "
    "DailyVolume DailyOpenInterest OptionExpirationMonth OptionType OptionExpirationCode "
    "OptionStrikePriceCode DaysToExpiration OptionStrikePrice OptionUnderlyingSymbol "
    "GBlackScholes GDelta GGamma GTheta GVega ImpV UNDERLYING PrevBid PrevAsk PrevBBid "
    "PrevBestBid PrevBAsk PrevBestAsk PrevBidSize PrevAskSize PrevBBidSize PrevBestBidSize "
    "PrevBAskSize PrevBestAskSize atr ad cci";

// Quote fields as "name code/field number", separated by ";".
const char* const kQuoteFields =
    "a 28/7; b 29/6; ask 28/7; bid 29/6; Trade 71/3; Last 71/3; Yest 72/4; BBid 73/8; BestBid "
    "73/8; BAsk 74/9; BestAsk 74/9; TradeSize 75/12; BidSize 76/13; AskSize 77/14; BBidSize "
    "78/15; BestBidSize 78/15; BAskSize 79/16; BestAskSize 79/16; Trade2 85/22; Trade3 86/23; "
    "Trade4 87/24; Trade5 88/25; TickVol 89/26; TradeTime 90/27; YearHi 91/28; YearLo 92/29; "
    "Avg200DayPrice 93/30; Avg65DayVol 94/31; Tick 96/34; Net 97/35; NetPct 98/36; "
    "TradeInRangePct 99/37; BlockVolume 100/38; BlockTrades 101/39; VolAtAsk 102/40; "
    "TickVolAtAsk 103/41; VolAtBid 104/42; TickVolAtBid 105/43; TickMagnitude 106/44; "
    "TradeInYearlyRange 107/45; ValueAtAsk 108/46; ValueAtBid 109/47; DayValue 111/49; "
    "MoneyFlow 112/50; VWAP 113/51; QTRIN 114/48; UpTickVol 115/53; UpTicks 116/54; UpTickValue"
    " 117/55; DnTickVol 118/56; DnTicks 119/57; DnTickValue 120/58; Settle 121/59; QuoteSize "
    "122/60; BidAskSpread 123/61; Beta 125/65; SharesOutstanding 126/66; Float 127/67; Dividend"
    " 128/68; InsiderOwnedPct 129/69; InstitutionalOwnedPct 130/70; ShortInt 131/71; "
    "ShortIntPrev 132/72; ShortIntRatio 133/73; CashFlowPerSh 134/74; SalesPerSh 135/75; "
    "ReturnOnEquity 136/76; ReturnOnAssets 137/77; GrossMargin 138/78; OperatingMargin 139/79; "
    "PretaxMargin 140/80; InventoryTurnover 144/84; AssetTurnover 145/85; ReceivablesTurnover "
    "146/86; RevenuePerEmployee 147/87; EarningsPerSh 148/88; RevenueGrowthRate 149/89; "
    "EPSGrowthRate 150/90; DebtEquityRatioQtr 151/91; LTDebtEquityRatioQtr 152/92; "
    "CurrentRatioQtr 153/93; QuickRatioQtr 154/94; InsiderPurchased 155/95; InsiderSold 156/96;"
    " BookValuePerSh 157/97; MarketCapitalization 158/98; PERatio 159/99; DividendYield "
    "160/100; TradeExg 80/17; BidExg 81/18; AskExg 82/19; BBidExg 83/20; BestBidExg 83/20; "
    "BAskExg 84/21; BestAskExg 84/21; Title 95/32; Exchange 167/1000; MarketTime 182/1014; "
    "FinancialsDate 124/64; IndustryCode 141/81; IndustryName 142/82; SectorName 143/83; Symbol"
    " 161/33; DailyOpen 162/0; DailyHigh 164/1; DailyLow 163/2; DailyVolume 165/10; "
    "DailyOpenInterest 166/11; OptionExpirationMonth 168/1001; OptionType 169/1002; "
    "OptionExpirationCode 170/1003; OptionStrikePriceCode 171/1004; DaysToExpiration 172/1005; "
    "OptionStrikePrice 173/1006; OptionUnderlyingSymbol 174/1007; PrevBid 193/6; PrevAsk 194/7;"
    " PrevBBid 195/8; PrevBestBid 195/8; PrevBAsk 196/9; PrevBestAsk 196/9; PrevBidSize 197/13;"
    " PrevAskSize 198/14; PrevBBidSize 199/15; PrevBestBidSize 199/15; PrevBAskSize 200/16; "
    "PrevBestAskSize 200/16";

// Bar-series entries: "name code argument-codes group label" ("-" for no group), by ";".
const char* const kBarSeries =
    "o 32 IRE - Open; Open 32 IRE - Open; h 33 IRE - High; High 33 IRE - High; l 34 IRE - Low; "
    "Low 34 IRE - Low; c 35 IRE - Close; Close 35 IRE - Close; v 36 IRE - Volume; Volume 36 IRE"
    " - Volume; oi 37 IRE - OpenInt; OpenInterest 37 IRE - OpenInt; HH 184 IRE - High; "
    "HighestHigh 184 IRE - High; LL 185 IRE - Low; LowestLow 185 IRE - Low; LH 186 IRE - High; "
    "LowestHigh 186 IRE - High; HL 187 IRE - Low; HighestLow 187 IRE - Low; HC 188 IRE - Close;"
    " HighestClose 188 IRE - Close; LC 189 IRE - Close; LowestClose 189 IRE - Close; AvgHL 190 "
    "IRE - AvgHL; AvgHLC 191 IRE - AvgHLC; AvgOHLC 192 IRE - AvgOHLC; ema 30 S##IRE ema Close; "
    "mov 31 S##IRE ma Close; ma 31 S##IRE ma Close; adx 38 ##IRE adx ADX; pdi 39 ##IRE adx +DI;"
    " mdi 40 ##IRE adx -DI; ndi 40 ##IRE adx -DI; mom 45 S#IRE mom Momentum; roc 46 S#IRE mom "
    "Momentum; rsi 51 #IRE rsi RSI; rsihavg 52 #IRE rsi HAVG; rsilavg 53 #IRE rsi LAVG; obv 47 "
    "IRE obv OBV; macd 57 S###IRE macd MACD; macdfast 57 S###IRE macd MACD; macd1 58 S###IRE "
    "macd MA1; macd2 59 S###IRE macd MA2; macddiff 60 S###IRE macd Diff; macdhistogram 60 "
    "S###IRE macd Diff; macdsig 61 S###IRE macd Signal; macdslow 61 S###IRE macd Signal; "
    "oscmacd 62 S###IRE macd MACD; oscmacdfast 62 S###IRE macd MACD; oscmacd1 63 S###IRE macd "
    "MA1; oscmacd2 64 S###IRE macd MA2; oscmacddiff 65 S###IRE macd Diff; oscmacdhistogram 65 "
    "S###IRE macd Diff; oscmacdsig 66 S###IRE macd Signal; oscmacdslow 66 S###IRE macd Signal; "
    "chop 67 #IRE chop Chop; choptr 68 #IRE chop TR; choplow 69 #IRE chop TrueLow; chophigh 70 "
    "#IRE chop TrueHigh; stock 42 ###IRE stoc StocK; stocd 43 ###IRE stoc StocD; stocraw 44 "
    "###IRE stoc Raw; bbupper 48 S##IRE bb Upper; bblower 49 S##IRE bb Lower; bbbasis 50 S##IRE"
    " bb Basis; prcupper 55 ##IRE prc Upper; prclower 56 ##IRE prc Lower; prcmid 54 ##IRE prc "
    "Mid; atr 201 ##IRE atr ATR; ad 202 IRE ADI ADI; cci 203 S#IRE cci CCI";

std::vector<std::string> SplitOn(const std::string& text, char separator)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        const size_t b = part.find_first_not_of(' ');
        if (b != std::string::npos)
            out.push_back(part.substr(b, part.find_last_not_of(' ') - b + 1));
    }
    return out;
}

const CFunctionCatalogEntry* EntryNamed(const std::string& name)
{
    const CFunctionCatalog& c = CFunctionCatalog::Instance();
    for (int i = 0; i < 211; ++i)
        if (c.At(i)->m_name == name)
            return c.At(i);
    return nullptr;
}

TEST(Catalog, EveryBuiltInNameInItsDesignedPlace)
{
    const std::vector<std::string> names = SplitOn(kBuiltInNames, ' ');
    ASSERT_EQ(names.size(), 211u);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(CFunctionCatalog::Instance().At(int(i))->m_name, names[i]) << "entry " << i;
    }
}

TEST(Catalog, QuoteFieldCodesAndFieldNumbers)
{
    const std::vector<std::string> rows = SplitOn(kQuoteFields, ';');
    ASSERT_EQ(rows.size(), 127u);
    for (const std::string& row : rows) {
        std::string name;
        int code = 0, field = 0;
        char slash = 0;
        std::istringstream(row) >> name >> code >> slash >> field;
        const CFunctionCatalogEntry* e = EntryNamed(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->m_code, code) << name;
        EXPECT_EQ(e->m_fieldNumber, field) << name;
        EXPECT_EQ(e->m_source, kSrcQuoteField) << name;
        EXPECT_EQ(e->m_argumentCodes, name == "MarketTime" ? "" : "E") << name;
    }
}

TEST(Catalog, BarSeriesCodesPatternsGroupsAndLabels)
{
    const std::vector<std::string> rows = SplitOn(kBarSeries, ';');
    ASSERT_EQ(rows.size(), 72u);
    for (const std::string& row : rows) {
        std::string name, args, group, label;
        int code = 0;
        std::istringstream(row) >> name >> code >> args >> group >> label;
        const CFunctionCatalogEntry* e = EntryNamed(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->m_code, code) << name;
        EXPECT_EQ(e->m_argumentCodes, args) << name;
        EXPECT_EQ(e->m_groupKey, group == "-" ? "" : group) << name;
        EXPECT_EQ(e->m_label, label) << name;
        EXPECT_EQ(e->m_source, kSrcBarSeries) << name;
        EXPECT_EQ(e->m_fieldNumber, -1) << name;
    }
}

// Each entry's flags by the designed lists: the field lists of a feed whose kind lacks bit 1
// leave out the entries of category 1 (among them the run from TradeInRangePct to
// DividendYield), price-scale entries lie on the symbol's price axis, text entries give texts.
TEST(Catalog, CategoryPriceScaleAndTextFlagsOfEveryBuiltIn)
{
    const std::vector<std::string> names = SplitOn(kBuiltInNames, ' ');
    ASSERT_EQ(names.size(), 211u);
    auto listed = [](const char* text) {
        const std::vector<std::string> words = SplitOn(text, ' ');
        return std::set<std::string>(words.begin(), words.end());
    };
    std::set<std::string> categoryOne = listed(
        "oi OpenInterest prcupper prclower prcmid TradeSize Trade2 Trade3 Trade4 Trade5 TickVol "
        "TradeTime YearHi YearLo Avg200DayPrice Avg65DayVol Tick TradeExg BidExg AskExg BBidExg "
        "BestBidExg BAskExg BestAskExg FinancialsDate IndustryCode IndustryName SectorName "
        "DailyOpenInterest OptionExpirationMonth OptionType OptionExpirationCode "
        "OptionStrikePriceCode DaysToExpiration OptionStrikePrice OptionUnderlyingSymbol "
        "GBlackScholes GDelta GGamma GTheta GVega ImpV UNDERLYING");
    const auto first = std::find(names.begin(), names.end(), "TradeInRangePct");
    const auto last = std::find(names.begin(), names.end(), "DividendYield");
    ASSERT_LT(first, last);
    categoryOne.insert(first, last + 1);
    const std::set<std::string> priceScale = listed(
        "o h l c Open High Low HC HighestClose LC LowestClose HH HighestHigh LL LowestLow HL "
        "HighestLow LH LowestHigh Close ema mov ma macd1 macd2 oscmacd1 oscmacd2 bbupper bblower "
        "bbbasis prcupper prclower prcmid a b ask bid Trade Last Yest BBid BestBid BAsk BestAsk "
        "Trade2 Trade3 Trade4 Trade5 YearHi YearLo Avg200DayPrice DailyOpen DailyHigh DailyLow "
        "PrevBid PrevAsk PrevBBid PrevBestBid PrevBAsk PrevBestAsk");
    const std::set<std::string> texts = listed(
        "QuoteSize TradeExg BidExg AskExg BBidExg BestBidExg BAskExg BestAskExg Title Exchange "
        "FinancialsDate IndustryCode IndustryName SectorName Symbol OptionExpirationMonth "
        "OptionType OptionExpirationCode OptionStrikePriceCode OptionUnderlyingSymbol UNDERLYING");
    const CFunctionCatalog& c = CFunctionCatalog::Instance();
    for (int i = 0; i < 211; ++i) {
        const CFunctionCatalogEntry& e = *c.At(i);
        EXPECT_EQ(e.m_categoryMask, categoryOne.count(e.m_name) ? 1 : 0) << e.m_name;
        EXPECT_EQ(e.m_priceScale, priceScale.count(e.m_name) ? 1 : 0) << e.m_name;
        EXPECT_EQ(e.m_valueType, texts.count(e.m_name) ? 4 : 2) << e.m_name;
    }
}

// A call of the entry with `count` arguments, each valid for its letter ("5" beyond the pattern).
std::string CallWith(const CFunctionCatalogEntry& e, size_t count)
{
    std::string call = e.m_name + "(";
    for (size_t i = 0; i < count; ++i) {
        const char letter = i < e.m_argumentCodes.size() ? e.m_argumentCodes[i] : '#';
        if (i)
            call += ",";
        switch (letter) {
        case 'S': call += "Close"; break;
        case 'I': call += "D"; break;
        case 'R': call += "-1"; break;
        case 'E': call += "MSFT"; break;
        default: call += "5"; break;
        }
    }
    return call + ")";
}

// Every built-in that takes arguments: all of them pass, only the required ones pass, one
// required fewer or one more than the pattern is "Wrong number of actual parameters".
TEST(Catalog, ArgumentCountsOfEveryBuiltIn)
{
    const CFunctionCatalog& c = CFunctionCatalog::Instance();
    int checked = 0;
    for (int i = 0; i < 211; ++i) {
        const CFunctionCatalogEntry& e = *c.At(i);
        if (!e.m_hasArguments)
            continue;
        ++checked;
        const std::string& letters = e.m_argumentCodes;
        const size_t required = size_t(std::count_if(letters.begin(), letters.end(),
                                                     [](char l) { return l != 'R' && l != 'E'; }));
        const std::string wrong = "ERROR: Wrong number of actual parameters for " + e.m_name;
        struct Call {
            size_t count;
            bool passes;
        };
        std::vector<Call> calls{{letters.size(), true}, {required, true},
                                {letters.size() + 1, false}};
        if (required > 0)
            calls.push_back({required - 1, false});
        for (const Call& call : calls) {
            const std::string formula = CallWith(e, call.count);
            TParser p("IBM", "D", formula, 0);
            p.Parse(0, 0, 0, 0);
            if (call.passes) {
                EXPECT_EQ(p.GetErrors(), std::vector<std::string>{}) << formula;
            }
            else {
                EXPECT_EQ(p.GetErrors(), std::vector<std::string>{wrong}) << formula;
            }
        }
    }
    EXPECT_EQ(checked, 211 - 13);
}

} // namespace
