/*
 * Builds, from static tables, a catalogue of ranking data series and the list used by the industry
 * and sector chooser, then answers lookups over them. The constructor expands each table into
 * CRankColumn entries. Each entry holds a category, four numbers taken from its block with an
 * optional override of the fourth, the series name and short name, a display title and an optional
 * label. The indicator and rank tables are expanded twice, once for groups and once for sectors,
 * with a different name prefix each time. FindColumn and FindNext search the column list in the
 * order the constructor built it, CategoryCode maps category names to two-letter codes, and
 * ReadLoginServerList reads a numbered server list through a lookup function supplied by the
 * caller.
 */
#include "marketdata/ds_catalogue.h"

#include "util/catalog.h"

#include <algorithm>
#include <cstdlib>

namespace {

// One catalogue line: series name, short name, period letter ('D', 'W', 'M' or 0 for none),
// then an optional title that replaces the short name in the display title, an optional short
// label, and numbers that differ from the category's.
struct SeriesLine {
    // The full series name; FindColumn matches it exactly and case-sensitively.
    const char* name;
    const char* shortName;
    // 0 leaves the title without a period suffix; any other letter appends " (letter)".
    char period;
    // When null, the short name is used as the base of the display title.
    const char* title = nullptr;
    // When null, the column's label keeps its default.
    const char* label = nullptr;
    int fourth = -1;   // the fourth number where it differs from the category's, else -1
};

struct CategoryBlock {
    const char* category;
    int numbers[4];
    const SeriesLine* lines;
    int count;
};

// These lines have period 0, so their titles are the bare short names, for example "GSGroupName".
const SeriesLine kGroupSector[] = {
    {"t7vGSGroupName", "GSGroupName", 0},
    {"t7vGSGroupNumber", "GSGroupNumber", 0},
    {"t7vGSSectorName", "GSSectorName", 0},
    {"t7vGSSectorNumber", "GSSectorNumber", 0},
};

// Mixed periods: the short rank is monthly and the rest are daily, giving titles such as
// "ShortRank (M)" and "TechRank (D)".
const SeriesLine kIssues[] = {
    {"t7vIssuesTechRank", "TechRank", 'D'},
    {"t7vIssuesShortRank", "ShortRank", 'M'},
    {"t7vIssuesPowerRank", "PowerRank", 'D'},
    {"t7vIssuesType", "Type", 'D'},
    {"t7vIssuesGroupRank", "GroupRank", 'D'},
    {"t7vIssuesSectorRank", "SectorRank", 'D'},
};

// Every line here is weekly and has no title override, so titles are the upper-case short name
// plus " (W)", as in "PRICE/VALUE RATIO (W)".
const SeriesLine kFord[] = {
    {"t7vFordPVR", "PRICE/VALUE RATIO", 'W'},
    {"t7vFordPVR5", "PRICE/VALUE RATIO 5 YR AVG", 'W'},
    {"t7vFordPVRM", "PRICE/VALUE RATIO RELATIVE TO MARKET", 'W'},
    {"t7vFordET", "EARNINGS TREND", 'W'},
    {"t7vFordSBC", "SHARE BUYBACK % CHANGE", 'W'},
    {"t7vFordSM", "SALES MOMENTUM", 'W'},
    {"t7vFordEM", "EARNINGS MOMENTUM", 'W'},
    {"t7vFordPM", "PRICE MOMENTUM", 'W'},
    {"t7vFordOEY", "OPERATING EARNINGS YIELD", 'W'},
    {"t7vFordVM", "VALUE MOMENTUM", 'W'},
    {"t7vFordCPE", "CURRENT PRICE/EARNINGS", 'W'},
    {"t7vFordNPE", "NORMAL PRICE/EARNINGS", 'W'},
    {"t7vFordNPE5", "NORMAL PRICE/EARNINGS TO 5 YEAR AVERAGE", 'W'},
    {"t7vFordNPEGR", "NORMAL PRICE/EARNINGS TO GROWTH RATE", 'W'},
    {"t7vFordPCF", "PRICE/CASH FLOW", 'W'},
    {"t7vFordPBV", "PRICE/BOOK VALUE", 'W'},
    {"t7vFordPSPS", "PRICE/SALES PER SHARE", 'W'},
    {"t7vFordCNER", "CURRENT/NORMAL EARNINGS RATIO", 'W'},
    {"t7vFordEV", "EARNINGS VARIABILITY", 'W'},
    {"t7vFordDPR", "DIVIDEND PAYOUT RATIO", 'W'},
    {"t7vFordCDY", "CURRENT DIVIDEND YIELD %", 'W'},
    {"t7vFordQtrEPSG", "1 QUARTER EPS GROWTH", 'W'},
    {"t7vFordYrCOEPS", "1 YEAR CHANGE OPERATING EPS", 'W'},
    {"t7vFord5EPSGR", "5 YEAR EPS GROWTH RATE", 'W'},
    {"t7vFordQtrSGC", "1 QUARTER SALES GROWTH % CHANGE", 'W'},
    {"t7vFordYrCS", "1 YEAR CHANGE SALES", 'W'},
    {"t7vFord5SGR", "5 YEAR SALES GROWTH RATE", 'W'},
    {"t7vFord5DGR", "5 YEAR DIVIDEND GROWTH RATE", 'W'},
    {"t7vFordEHPE", "EXTREME HIGH P/E RATIO", 'W'},
    {"t7vFordAPE", "AVERAGE P/E RATIO", 'W'},
    {"t7vFordELPE", "EXTREME LOW P/E RATIO", 'W'},
    {"t7vFordAPVR", "AVERAGE PRICE/VALUE RATIO", 'W'},
    {"t7vFordCR", "CURRENT RATIO", 'W'},
    {"t7vFordDER", "DEBT/EQUITY RATIO", 'W'},
    {"t7vFordTDAR", "TOTAL DEBT/ASSET RATIO", 'W'},
};

// The group and sector rank lines have the same short names, so a short name alone does not
// identify a column; the series name does.
const SeriesLine kGroupRank[] = {
    {"t7vGroupAvgTechRank", "AvgTechRank", 'D'},
    {"t7vGroupAvgShortRank", "AvgShortRank", 'M'},
    {"t7vGroupAvgPowerRank", "AvgPowerRank", 'D'},
    {"t7vGroupType1Pct", "Type1Pct", 'D'},
    {"t7vGroupType2Pct", "Type2Pct", 'D'},
    {"t7vGroupType3Pct", "Type3Pct", 'D'},
    {"t7vGroupType4Pct", "Type4Pct", 'D'},
    {"t7vGroupRank", "Rank", 'D'},
};

const SeriesLine kSectorRank[] = {
    {"t7vSectorAvgTechRank", "AvgTechRank", 'D'},
    {"t7vSectorAvgShortRank", "AvgShortRank", 'M'},
    {"t7vSectorAvgPowerRank", "AvgPowerRank", 'D'},
    {"t7vSectorType1Pct", "Type1Pct", 'D'},
    {"t7vSectorType2Pct", "Type2Pct", 'D'},
    {"t7vSectorType3Pct", "Type3Pct", 'D'},
    {"t7vSectorType4Pct", "Type4Pct", 'D'},
    {"t7vSectorRank", "Rank", 'D'},
};

// All three lines are monthly, giving titles such as "Short Ratio (M)".
const SeriesLine kShortInterest[] = {
    {"t7vShortRank", "Short Rank", 'M'},
    {"t7vShortRatio", "Short Ratio", 'M'},
    {"t7vSharesShort", "Shares Short", 'M'},
};

// The first two lines share their short name, title and label. Only the first overrides the
// category's fourth number, so it is the one column of this block whose fourth number differs.
// Lines after the second have no title and show their short name.
const SeriesLine kOptions[] = {
    {"t7vTolvaneTradingRank", "Tolvane Trading Rank", 'D', "Tolvane Options Rank", "T7V Options Rank", 1879048193},
    {"t7vTolvaneOptionsRank", "Tolvane Trading Rank", 'D', "Tolvane Options Rank", "T7V Options Rank"},
    {"t7vTolvaneOptionComp", "Tolvane Option Composite", 'D', nullptr, "T7V Option Comp"},
    {"t7vPutCallRatio10Day", "Put/Call Ratio 10-Day Average", 'D', nullptr, "P/C (10)"},
    {"t7vCallPutRatio10Day", "Call/Put Ratio 10-Day Average", 'D', nullptr, "C/P (10)"},
    {"t7vPutCallTolvaneRatio10Day", "Put/Call Tolvane Ratio 10-Day Average", 'D', nullptr, "P/C Erl (10)"},
    {"t7vCallPutTolvaneRatio10Day", "Call/Put Tolvane Ratio 10-Day Average", 'D', nullptr, "C/P Erl (10)"},
    {"t7vPutOpenInt10Day", "Put Open Interest 10-Day Average", 'D', nullptr, "Put OI (10)"},
    {"t7vCallOpenInt10Day", "Call Open Interest 10-Day Average", 'D', nullptr, "Call OI (10)"},
    {"t7vPutCallFlowRatio10Day", "Put/Call Flow Ratio 10-Day Average", 'D', nullptr, "P/C F-Ratio (10)"},
};

// The indicator series exist once for groups and once for sectors, with the same short names and
// titles; only the series-name prefix differs.
struct IndicatorLine {
    // Appended to the group or sector prefix to form the series name; it also serves as the short
    // name.
    const char* suffix;
    char period;
    // Null means the suffix is used as the base of the title, so "OBOS" becomes "OBOS (D)".
    const char* title;
};

// 28 lines, expanded once per prefix into 56 columns.
const IndicatorLine kIndicators[] = {
    {"CLOSINGVALUE", 'D', "Index - Average Price"},
    {"DELTAPCTINDEX", 'D', "Index - Average %"},
    {"DAILYADLINE", 'D', "Daily A/D Line"},
    {"DAILYVOLUMEADLINE", 'D', "Daily Volume A/D Line"},
    {"WEEKLYADLINE", 'W', "Weekly A/D Line"},
    {"WEEKLYVOLUMEADLINE", 'W', "Weekly Volume A/D Line"},
    {"ISSUESABOVE50DAYAVG", 'D', "Issues Above 50-day Avg."},
    {"ISSUESABOVE200DAYAVG", 'D', "Issues Above 200-day Avg."},
    {"ZWEIGBREADTHTHRUST", 'D', "Zweig Breadth Trust"},
    {"MCCLELLANOSC", 'D', "McClellan Oscillator"},
    {"ONEMONTHHILO", 'D', "1 month Hi/lo"},
    {"ONEMONTHHIGHS", 'D', "1 month New Highs"},
    {"ONEMONTHLOWS", 'D', "1 month New Lows"},
    {"SIXMONTHHILO", 'D', "6 month Hi/lo"},
    {"SIXMONTHHIGHS", 'D', "6 month New Highs"},
    {"SIXMONTHLOWS", 'D', "6 month New Lows"},
    {"TWELVEMONTHHILO", 'D', "12 month Hi/lo"},
    {"TWELVEMONTHHIGHS", 'D', "12 month New Highs"},
    {"TWELVEMONTHLOWS", 'D', "12 month New Lows"},
    {"TOLVANEVOLUMERATIO", 'D', "Tolvane Volume Ratio"},
    {"OBOS", 'D', nullptr},
    {"STIX", 'D', nullptr},
    {"MBI", 'D', nullptr},
    {"MBI5DAY", 'D', "MBI 5-day"},
    {"AD10DAY", 'D', "Advancing Issues 10-day"},
    {"ADVANCINGVOLUME10DAY", 'D', "Advancing Volume 10-day"},
    {"UPOF12", 'D', "Up of 12"},
    {"TRIN10DAY", 'D', "Trin 10 Day"},
};

// Group and sector ranks: same short names, prefix differs.
struct RankLine {
    // As with indicators, the suffix doubles as the short name and as the title base.
    const char* suffix;
    char period;
};

// Eight lines, expanded once per prefix into 16 columns; the average short rank is the only
// monthly one.
const RankLine kRanks[] = {
    {"Rank", 'D'},     {"AvgTechRank", 'D'}, {"AvgShortRank", 'M'}, {"AvgPowerRank", 'D'},
    {"Type1Pct", 'D'}, {"Type2Pct", 'D'},    {"Type3Pct", 'D'},     {"Type4Pct", 'D'},
};

// 39 lines sharing the category's numbers; the flow and stock price lines carry no label.
const SeriesLine kOtherOptions[] = {
    {"t7vCallVolume", "Call Volume", 'D', nullptr, "Call Vol"},
    {"t7vPutVolume", "Put Volume", 'D', nullptr, "Put Vol"},
    {"t7vCallOpenInterest", "Call Open Interest", 'D', nullptr, "Call OI"},
    {"t7vPutOpenInterest", "Put Open Interest", 'D', nullptr, "Put OI"},
    {"t7vCallWavgPrice", "Call Weighted Average Price", 'D', nullptr, "Call WAP"},
    {"t7vPutWavgPrice", "Put Weighted Average Price", 'D', nullptr, "Put WAP"},
    {"t7vCallPremium", "Call Premium", 'D', nullptr, "Call Prem"},
    {"t7vPutPremium", "Put Premium", 'D', nullptr, "Put Prem"},
    {"t7vCallFlow", "Call Flow", 'D'},
    {"t7vPutFlow", "Put Flow", 'D'},
    {"t7vCallPutRatio", "Call/Put Ratio", 'D', nullptr, "C/P Ratio"},
    {"t7vPutCallRatio", "Put/Call Ratio", 'D', nullptr, "P/C Ratio"},
    {"t7vCallPutHinesRatio", "Call/Put Hines Ratio", 'D', nullptr, "C/P Hines"},
    {"t7vPutCallHinesRatio", "Put/Call Hines Ratio", 'D', nullptr, "P/C Hines"},
    {"t7vCallPutHinesRatio10Day", "Call/Put Hines Ratio 10-Day Average", 'D', nullptr, "C/P Hines (10)"},
    {"t7vPutCallHinesRatio10Day", "Put/Call Hines Ratio 10-Day Average", 'D', nullptr, "P/C Hines (10)"},
    {"t7vCallPutFlowRatio", "Call/Put Flow Ratio", 'D', nullptr, "C/P F-Ratio"},
    {"t7vPutCallFlowRatio", "Put/Call Flow Ratio", 'D', nullptr, "P/C F-Ratio"},
    {"t7vCallPutTolvaneRatio", "Call/Put Tolvane Ratio", 'D', nullptr, "C/P Erl"},
    {"t7vPutCallTolvaneRatio", "Put/Call Tolvane Ratio", 'D', nullptr, "P/C Erl"},
    {"t7vCallVolume10Day", "Call Volume 10-Day Average", 'D', nullptr, "Call Vol (10)"},
    {"t7vPutVolume10Day", "Put Volume 10-Day Average", 'D', nullptr, "Put Vol (10)"},
    {"t7vCallImpliedVolatility", "Call Implied Volatility", 'D', nullptr, "Call IV"},
    {"t7vPutImpliedVolatility", "Put Implied Volatility", 'D', nullptr, "Put IV"},
    {"t7vCallPutImpliedVolatilityRatio", "Call/Put Implied Volatility Ratio", 'D', nullptr, "Call IV Ratio"},
    {"t7vPutCallImpliedVolatilityRatio", "Put/Call Implied Volatility Ratio", 'D', nullptr, "Put IV Ratio"},
    {"t7vCallPutImpliedVolatilityRatio10Day", "Call/Put Implied Volatility Ratio 10-Day Average", 'D', nullptr, "C/P IV (10)"},
    {"t7vPutCallImpliedVolatilityRatio10Day", "Put/Call Implied Volatility Ratio 10-Day Average", 'D', nullptr, "P/C IV (10)"},
    {"t7vOnBalancePremium", "On Balance Premium", 'D', nullptr, "OnBalPrem"},
    {"t7vStockPrice", "Stock Price", 'D'},
    {"t7vCallPutOI10Day", "Call/Put Open Interest 10-Day Average", 'D', nullptr, "C/P OI (10)"},
    {"t7vPutCallOI10Day", "Put/Call Open Interest 10-Day Average", 'D', nullptr, "P/C OI (10)"},
    {"t7vCompOptionVol", "Composite Option Volume", 'D', nullptr, "Comp OV"},
    {"t7vCompOptionTolvanePremium", "Composite Option Tolvane Premium", 'D', nullptr, "CompOption EP"},
    {"t7vCompOptionVolTolvanePremium", "Composite Option Volume Tolvane Premium", 'D', nullptr, "CompOption V-EP"},
    {"t7vCompOptionOI", "Composite Option Open Interest", 'D', nullptr, "CompOption OI"},
    {"t7vCompOptionFlow", "Composite Option Flow", 'D', nullptr, "CompOption Flow"},
    {"t7vCompOptionIV", "Composite Option Implied Volatility", 'D', nullptr, "CompOption IV"},
    {"t7vCompOptionOIF", "Composite Option Open Interest Flow", 'D', nullptr, "CompOption OI Flow"},
};

// Indexed by sector number minus 1, so the numbers run from 1 to 18.
const char* const kSectorNames[18] = {
    "Non-Energy Minerals", "Energy Minerals", "Industrial Services", "Producer Manufacturing",
    "Process Industries", "Commercial Services", "Electronic Technology", "Health Technology",
    "Technology Services", "Health Services", "Consumer Durables", "Consumer Non-Durables",
    "Consumer Services", "Retail Trade", "Transportation", "Finance", "Utilities",
    "Miscellaneous",
};

// The order in which the sectors follow the groups in the chooser.
const int kSectorOrder[18] = {11, 12, 13, 6, 7, 2, 16, 10, 8, 3, 18, 1, 4, 5, 14, 9, 15, 17};

// Listed in group-number order, where group n is entry n-1; the constructor sorts them by name
// only for display and keeps each group's number.
const char* const kGroupNames[139] = {
    "Steel/Iron Ore", "Specialty Steels", "Aluminum", "Precious Metals", "Other Metals/Minerals",
    "Forest Products", "Building Materials", "Oil & Gas Production", "Integrated Oil Companies",
    "Canadian Oil & Gas", "Oil Refining/Marketing", "Coal Mining", "Contract Drilling",
    "Oilfield Equip. & Services", "Engineering & Construction", "Environmental Services",
    "Metal Fabrications", "Industrial Machinery/Components", "Fluid Controls",
    "Construction/Ag Equip/Trucks", "Auto Parts:O.E.M.", "Building Products",
    "Electrical Products", "Pollution Control Equipment", "Office Equipment/Supplies",
    "Diversified Manufacture", "Multi-Sector Companies", "Major Chemicals",
    "Specialty Chemicals", "Agricultural Chemicals", "Textiles", "Farming/Seed/Milling", "Paper",
    "Containers: Packaging", "Industrial Specialties", "Paints/Coatings",
    "Diversified Commercial Services", "Advertising", "Printing/Forms",
    "Financial Publishing/Services", "Wholesale Distributors", "Food Distributors",
    "Semiconductors", "Electronic Components", "Diversified Electronic Products",
    "Telecommunications Equip.", "Military/Government/Technical", "Aerospace",
    "Precision Instruments", "Electronic Data Processing", "E.D.P. Peripherals", "Internet",
    "Electronic Production Equipment", "Major Pharmaceuticals", "Other Pharmaceuticals",
    "Generic Drugs", "Biotechnology", "Medical Specialties", "Medical Electronics",
    "E.D.P. Services", "Computer Software", "Electronic Distributors", "Managed Health Care",
    "Hospital Management", "Medical/Nursing Services", "Health Industry Services",
    "Medical/Dental Distributors", "Automobiles", "Automotive Aftermarket", "Homebuilding",
    "Home Furnishings", "Consumer Electronic/Appliances", "Tools/Hardware",
    "Recreational Products/Toys", "Photographic Products", "Consumer Specialties",
    "Packaged Foods", "Specialty Foods/Candy", "Meat/Poultry/Fish", "Soft Drinks",
    "Alcoholic Beverages", "Tobacco", "Packaged Goods/Cosmetics", "Apparel",
    "Shoe Manufacturing", "Broadcasting", "Cable Television", "Newspapers", "Books/Magazines",
    "Movies/Entertainment", "Restaurants", "Hotels/Resorts", "Casinos/Gambling",
    "Other Consumer Services", "Air Freight", "Airlines", "Trucking", "Railroads",
    "Marine Transportation", "Major Banks", "Mid-Sized Banks", "Smaller Banks",
    "Non-U.S. Banks", "Savings & Loan Associations", "Finance Companies",
    "Rental/Leasing Companies", "Investment Bankers/Brokers/Services", "Investment Managers",
    "Diversified Financial Services", "Property Casualty Insurers", "Multi-Line Insurance",
    "Life Insurance", "Accident & Health Insurance", "Specialty Insurers",
    "Insurance Brokers/Services", "Real Estate", "Real Estate Investment Trusts",
    "Electric Utilities: East", "Electric Utilities: South", "Electric Utilities: Central",
    "Electric Utilities: West", "Non-U.S. Utilities", "Oil/Gas Transmission",
    "Natural Gas Distribution", "Major U.S. Telecommunications",
    "Other Telephone/Communications", "Cellular Telephone", "Water Supply", "Food Chains",
    "Drug Store Chains", "Department Stores", "Discount Chains",
    "Clothing/Shoe/Accessory Chains", "Building Materials Chains", "Computer/Video Chains",
    "Other Specialty Chains", "Catalog/Specialty Chains", "Miscellaneous", "Mutual Funds",
};

// 'W' gives " (W)"; 0 gives an empty string, so the title stays bare.
std::string periodSuffix(char period)
{
    if (!period)
        return {};
    return std::string(" (") + period + ")";
}

} // namespace

// Fills m_industries, m_categories and m_columns once; every lookup below reads these without
// changing them.
CRankCatalogue::CRankCatalogue()
{
    // Industry/sector table: the groups alphabetically, then the sectors in their fixed order.
    std::vector<int> groupOrder(139);
    // Sorting indices rather than names keeps each group's original number: the entry at index 0,
    // "Steel/Iron Ore", keeps number 1 wherever it lands in the order.
    for (int i = 0; i < 139; ++i)
        groupOrder[i] = i;
    std::sort(groupOrder.begin(), groupOrder.end(), [](int a, int b) {
        // Ordering is a plain character comparison, so upper-case letters sort before lower-case
        // ones and punctuation sorts by character code, not by dictionary rules.
        return std::string_view(kGroupNames[a]) < std::string_view(kGroupNames[b]);
    });
    // 139 groups plus 18 sectors.
    m_industries.reserve(157);
    for (int i : groupOrder)
        m_industries.push_back({"Group Rank", i + 1, kGroupNames[i]});
    for (int n : kSectorOrder)
        m_industries.push_back({"Sector Rank", n, kSectorNames[n - 1]});

    m_categories = {"Issues",           "Options",       "Short Interest",
                    "Group Ranks",      "Group Indicators", "Sector Ranks",
                    "Sector Indicators", "Ford Data",    "Other Options"};

    // The exact total of the blocks below: 4 + 6 + 35 + 8 + 8 + 3 + 10 + 56 indicators + 16 ranks
    // + 39 = 185.
    m_columns.reserve(185);
    // Takes the block's four numbers, then replaces the fourth when the line gives one of 0 or
    // more. The title is the line's title or short name plus the period suffix: a kFord line
    // "SALES MOMENTUM" with 'W' gives "SALES MOMENTUM (W)".
    auto add = [this](const char* category, const int (&numbers)[4], const SeriesLine& line) {
        CRankColumn c;
        std::copy(std::begin(numbers), std::end(numbers), c.number);
        if (line.fourth >= 0)
            c.number[3] = line.fourth;
        c.category = category;
        c.name = line.name;
        c.shortName = line.shortName;
        c.title = std::string(line.title ? line.title : line.shortName) + periodSuffix(line.period);
        if (line.label)
            c.label = line.label;
        m_columns.push_back(std::move(c));
    };
    // Adds the lines in table order, which fixes their positions in m_columns.
    auto addBlock = [&](const char* category, const int (&numbers)[4], const SeriesLine* lines,
                        size_t count) {
        for (size_t i = 0; i < count; ++i)
            add(category, numbers, lines[i]);
    };
    // name lives only for one iteration and SeriesLine keeps just its c_str() pointer, so add must
    // copy the name into the column before the loop moves on.
    auto addRanks = [&](const char* category, const std::string& prefix) {
        const int numbers[4] = {0, 0, 0, 1};
        for (const RankLine& r : kRanks) {
            const std::string name = prefix + r.suffix;
            // With prefix "t7vGroupIssue" and suffix "Rank" this gives series name
            // "t7vGroupIssueRank", short name "Rank" and title "Rank (D)".
            add(category, numbers, SeriesLine{name.c_str(), r.suffix, r.period});
        }
    };
    auto addIndicators = [&](const char* category, const std::string& prefix) {
        const int numbers[4] = {0, 0, 0, 1};
        for (const IndicatorLine& r : kIndicators) {
            const std::string name = prefix + r.suffix;
            // The table title is used when present; "t7vSectorIssue" with "MBI5DAY" gives title
            // "MBI 5-day (D)", and with "OBOS" gives "OBOS (D)".
            add(category, numbers, SeriesLine{name.c_str(), r.suffix, r.period, r.title});
        }
    };

    // Only the group and sector names line uses these numbers, setting the second one to 1.
    const int gs[4] = {0, 1, 0, 1};
    const int one[4] = {0, 0, 0, 1};
    const int ford[4] = {0, 0, 0, 2};
    const int shortInterest[4] = {0, 0, 0, 4};
    // The order of these calls sets each column's index, which FindNext walks; reordering them
    // changes what FindNext returns for a given start.
    addBlock("GroupSector", gs, kGroupSector, std::size(kGroupSector));
    addBlock("Issues", one, kIssues, std::size(kIssues));
    addBlock("Ford Data", ford, kFord, std::size(kFord));
    addBlock("Group Rank", one, kGroupRank, std::size(kGroupRank));
    addBlock("Sector Rank", one, kSectorRank, std::size(kSectorRank));
    addBlock("Short Interest", shortInterest, kShortInterest, std::size(kShortInterest));
    addBlock("Options", one, kOptions, std::size(kOptions));
    addIndicators("Group Indicators", "t7vGroupIssue");
    addRanks("Group Ranks", "t7vGroupIssue");
    addIndicators("Sector Indicators", "t7vSectorIssue");
    addRanks("Sector Ranks", "t7vSectorIssue");
    addBlock("Other Options", one, kOtherOptions, std::size(kOtherOptions));
}

// A linear scan that returns the first exact match. The pointer refers into m_columns and stays
// valid as long as the catalogue exists.
const CRankColumn* CRankCatalogue::FindColumn(const std::string& name) const
{
    for (const CRankColumn& c : m_columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

// A negative start is treated as 0. The result is the index of the first matching column at or
// after from, or -1 once the end is reached; passing the previous result plus one walks all the
// matches of a category.
int CRankCatalogue::FindNext(const std::string& category, int from) const
{
    for (int i = std::max(from, 0); i < static_cast<int>(m_columns.size()); ++i)
        if (IsInCatalogCategory(m_columns[i].category, category))
            return i;
    return -1;
}

// Singular and plural category names map to the same code, and "Options" and "Other Options" share
// "OP". Matching is exact and case-sensitive, and an unknown name gives an empty string.
std::string CRankCatalogue::CategoryCode(const std::string& category)
{
    static const struct {
        const char* category;
        const char* code;
    } kCodes[] = {
        {"Group Rank", "GR"},        {"Group Ranks", "GR"},        {"GroupSector", "GS"},
        {"Ford Data", "FO"},         {"Sector Rank", "SR"},        {"Sector Ranks", "SR"},
        {"Group Indicators", "IG"},  {"Sector Indicators", "IS"},  {"Issues", "IR"},
        {"Options", "OP"},           {"Other Options", "OP"},      {"Short Interest", "SI"},
    };
    for (const auto& c : kCodes)
        if (category == c.category)
            return c.code;
    return {};
}

std::vector<std::string> ReadLoginServerList(
    const std::function<std::string(const std::string&, const std::string&)>& lookup)
{
    std::vector<std::string> servers;
    // atoi turns a missing or non-numeric Count into 0, which yields an empty list; a negative
    // count does the same.
    const int count = std::atoi(lookup("Servers", "Count").c_str());
    // A damaged Count in the billions would hold the start-up in this loop: no brand lists more
    // than a handful of servers, a thousand is far beyond any.
    for (int i = 1; i <= count && i <= 1000; ++i) {
        // Keys run Server1 to ServerN.
        std::string host = lookup("Servers", "Server" + std::to_string(i));
        // Empty entries are skipped without leaving a gap, so with Count 3 and Server2 empty the
        // list holds two hosts, and list positions need not match key numbers.
        if (!host.empty())
            servers.push_back(std::move(host));
    }
    return servers;
}
