// The data service's catalogue: columns, categories, the industry/sector table, the server list.
#include "marketdata/ds_catalogue.h"
#include "marketdata/rank_data_service.h"
#include "util/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

TEST(DsCatalogue, Holds185ColumnsInTwelveCategoriesOfWhichNineAreListed)
{
    const CRankCatalogue cat;
    EXPECT_EQ(cat.Columns().size(), 185u);

    std::map<std::string, int> perCategory;
    for (const CRankColumn& c : cat.Columns())
        ++perCategory[c.category];
    const std::map<std::string, int> expected = {
        {"GroupSector", 4},       {"Issues", 6},       {"Ford Data", 35},
        {"Group Rank", 8},        {"Sector Rank", 8},  {"Short Interest", 3},
        {"Options", 10},          {"Group Indicators", 28}, {"Group Ranks", 8},
        {"Sector Indicators", 28}, {"Sector Ranks", 8}, {"Other Options", 39}};
    EXPECT_EQ(perCategory, expected);

    const std::vector<std::string> listed = {"Issues",           "Options",       "Short Interest",
                                             "Group Ranks",      "Group Indicators", "Sector Ranks",
                                             "Sector Indicators", "Ford Data",    "Other Options"};
    EXPECT_EQ(cat.Categories(), listed);

    std::set<std::string> names;
    for (const CRankColumn& c : cat.Columns()) {
        EXPECT_TRUE(names.insert(c.name).second) << "duplicate " << c.name;
    }
}

TEST(DsCatalogue, ColumnRecordsCarryTheirTitlesLabelsAndNumbers)
{
    const CRankCatalogue cat;
    struct Row {
        const char* name;
        const char* category;
        const char* shortName;
        const char* title;
        const char* label;
        int numbers[4];
    };
    const Row rows[] = {
        {"t7vGSGroupName", "GroupSector", "GSGroupName", "GSGroupName", "", {0, 1, 0, 1}},
        {"t7vIssuesShortRank", "Issues", "ShortRank", "ShortRank (M)", "", {0, 0, 0, 1}},
        {"t7vFordPVR", "Ford Data", "PRICE/VALUE RATIO", "PRICE/VALUE RATIO (W)", "", {0, 0, 0, 2}},
        {"t7vSharesShort", "Short Interest", "Shares Short", "Shares Short (M)", "", {0, 0, 0, 4}},
        {"t7vTolvaneTradingRank", "Options", "Tolvane Trading Rank", "Tolvane Options Rank (D)",
         "T7V Options Rank", {0, 0, 0, 1879048193}},
        {"t7vTolvaneOptionsRank", "Options", "Tolvane Trading Rank", "Tolvane Options Rank (D)",
         "T7V Options Rank", {0, 0, 0, 1}},
        {"t7vGroupIssueCLOSINGVALUE", "Group Indicators", "CLOSINGVALUE",
         "Index - Average Price (D)", "", {0, 0, 0, 1}},
        {"t7vSectorIssueWEEKLYADLINE", "Sector Indicators", "WEEKLYADLINE", "Weekly A/D Line (W)",
         "", {0, 0, 0, 1}},
        {"t7vSectorIssueOBOS", "Sector Indicators", "OBOS", "OBOS (D)", "", {0, 0, 0, 1}},
        {"t7vGroupIssueAvgShortRank", "Group Ranks", "AvgShortRank", "AvgShortRank (M)", "",
         {0, 0, 0, 1}},
        {"t7vCompOptionOIF", "Other Options", "Composite Option Open Interest Flow",
         "Composite Option Open Interest Flow (D)", "CompOption OI Flow", {0, 0, 0, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const CRankColumn* c = cat.FindColumn(r.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->category, r.category);
        EXPECT_EQ(c->shortName, r.shortName);
        EXPECT_EQ(c->title, r.title);
        EXPECT_EQ(c->label, r.label);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c->number[i], r.numbers[i]);
        }
    }
    // Catalogue order: the group/sector texts first, the other options last.
    EXPECT_EQ(cat.Columns().front().name, "t7vGSGroupName");
    EXPECT_EQ(cat.Columns()[4].name, "t7vIssuesTechRank");
    EXPECT_EQ(cat.Columns().back().name, "t7vCompOptionOIF");
}

TEST(DsCatalogue, CategoryCodes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Group Rank", "GR"}, {"Group Ranks", "GR"}, {"GroupSector", "GS"}, {"Ford Data", "FO"},
        {"Sector Rank", "SR"}, {"Sector Ranks", "SR"}, {"Group Indicators", "IG"},
        {"Sector Indicators", "IS"}, {"Issues", "IR"}, {"Options", "OP"}, {"Other Options", "OP"},
        {"Short Interest", "SI"}, {"Unknown", ""}};
    for (const auto& [category, code] : cases) {
        EXPECT_EQ(CRankCatalogue::CategoryCode(category), code) << category;
    }
}

TEST(DsCatalogue, IndustryTableListsGroupsAlphabeticallyThenSectorsInTheirOrder)
{
    const CRankCatalogue cat;
    const auto& table = cat.IndustryTable();
    ASSERT_EQ(table.size(), 157u);
    for (int i = 0; i < 139; ++i) {
        EXPECT_EQ(table[i].kind, "Group Rank");
        if (i > 0) {
            EXPECT_LT(table[i - 1].name, table[i].name);
        }
    }
    EXPECT_EQ(table[0].name, "Accident & Health Insurance");
    EXPECT_EQ(table[0].number, 113);
    const int sectorOrder[18] = {11, 12, 13, 6, 7, 2, 16, 10, 8, 3, 18, 1, 4, 5, 14, 9, 15, 17};
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(table[139 + i].kind, "Sector Rank");
        EXPECT_EQ(table[139 + i].number, sectorOrder[i]);
    }
    EXPECT_EQ(table[139].name, "Consumer Durables");
    std::set<int> groups, sectors;
    for (const CIndustryEntry& e : table)
        (e.kind == "Group Rank" ? groups : sectors).insert(e.number);
    EXPECT_EQ(groups.size(), 139u);
    EXPECT_EQ(sectors.size(), 18u);
    auto aerospace = std::find_if(table.begin(), table.end(),
                                  [](const CIndustryEntry& e) { return e.name == "Aerospace"; });
    ASSERT_NE(aerospace, table.end());
    EXPECT_EQ(aerospace->number, 48);
}

TEST(DsCatalogue, LoginServerListSkipsEmptyEntries)
{
    struct Case {
        std::map<std::string, std::string> keys;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{}, {}},   // no "Servers" section
        {{{"Count", "3"}, {"Server1", "a.example"}, {"Server2", ""}, {"Server3", "c.example"}},
         {"a.example", "c.example"}},
        {{{"Count", "1"}, {"Server1", "127.0.0.1"}, {"Server2", "ignored"}}, {"127.0.0.1"}},
        {{{"Count", "-2"}, {"Server1", "x"}}, {}},
    };
    for (const Case& c : cases) {
        auto lookup = [&](const std::string& section, const std::string& key) -> std::string {
            EXPECT_EQ(section, "Servers");
            auto it = c.keys.find(key);
            return it == c.keys.end() ? std::string() : it->second;
        };
        EXPECT_EQ(ReadLoginServerList(lookup), c.expected);
    }
}

// A search by category asks the catalogue list's one rule: the same text, or every entry when the
// search names no category.
TEST(DsCatalogue, ASearchByCategoryFollowsTheCatalogueListsRule)
{
    const CRankCatalogue cat;
    CCatalog list;
    for (const CRankColumn& c : cat.Columns())
        list.Add(QString::fromStdString(c.category), QString::fromStdString(c.name),
                 QString::fromStdString(c.title));
    for (const char* category : {"", "Group Rank", "Options", "GroupSector", "Nothing"}) {
        SCOPED_TRACE(category);
        std::vector<std::string> found, expected;
        for (int i = cat.FindNext(category, 0); i >= 0; i = cat.FindNext(category, i + 1))
            found.push_back(cat.Columns()[size_t(i)].name);
        int position = 0;
        for (const CCatalogEntry* e = list.FindFirst(QString::fromLatin1(category), position); e;
             e = list.FindNext(QString::fromLatin1(category), position))
            expected.push_back(e->GetName().toStdString());
        EXPECT_EQ(found, expected);
        EXPECT_EQ(int(found.size()), list.CountInCategory(QString::fromLatin1(category)));
    }
    EXPECT_EQ(cat.FindNext("", 0), 0);
    EXPECT_EQ(cat.FindNext("", 184), 184);
    EXPECT_EQ(cat.FindNext("", 185), -1);
}

// The service offers each record as a column with the record's own four numbers (user value,
// result kind, argument count, flag word) and texts (series name as key, short name, display
// title, short label), and lists its nine categories in their order.
TEST(DsCatalogue, TheServiceOffersEachRecordWithItsOwnNumbersAndTexts)
{
    const CRankDataService service([](const std::string&, const std::string&) { return std::string(); });
    const CRankCatalogue& cat = service.Catalogue();
    EXPECT_EQ(service.Categories(), cat.Categories());
    ASSERT_EQ(service.Columns().size(), cat.Columns().size());
    for (size_t i = 0; i < cat.Columns().size(); ++i) {
        const CRankColumn& record = cat.Columns()[i];
        const CProviderColumn& column = *service.Columns()[i];
        SCOPED_TRACE(record.name);
        EXPECT_EQ(column.m_userValue, record.number[0]);
        EXPECT_EQ(column.m_resultKind, record.number[1]);
        EXPECT_EQ(column.m_argumentCount, record.number[2]);
        EXPECT_EQ(column.m_flags, unsigned(record.number[3]));
        EXPECT_EQ(column.m_category, record.category);
        EXPECT_EQ(column.m_key, record.name);
        EXPECT_EQ(column.m_syntax, record.shortName);
        EXPECT_EQ(column.m_longTitle, record.title);
        EXPECT_EQ(column.m_shortTitle, record.label);
        EXPECT_TRUE(column.m_argumentTypes.empty());
    }

    const struct {
        const char* name;
        int resultKind;
        unsigned flags;
        const char* label;
    } rows[] = {
        {"t7vTolvaneTradingRank", 0, 0x70000001u, "T7V Options Rank"},   // kept out of every menu
        {"t7vTolvaneOptionsRank", 0, 1u, "T7V Options Rank"},
        {"t7vPutCallRatio10Day", 0, 1u, "P/C (10)"},
        {"t7vCallFlow", 0, 1u, ""},
        {"t7vIssuesTechRank", 0, 1u, ""},
        {"t7vFordPVR", 0, 2u, ""},
        {"t7vShortRatio", 0, 4u, ""},
        {"t7vGSSectorName", 1, 1u, ""},   // the group/sector names are texts
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto at = std::find_if(service.Columns().begin(), service.Columns().end(),
                                     [&](const auto& c) { return c->m_key == r.name; });
        ASSERT_NE(at, service.Columns().end());
        EXPECT_EQ((*at)->m_resultKind, r.resultKind);
        EXPECT_EQ((*at)->m_flags, r.flags);
        EXPECT_EQ((*at)->m_shortTitle, r.label);
    }
}
