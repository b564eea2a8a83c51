// The function catalogue: every built-in name, argument patterns, aliases, providers.
#include <gtest/gtest.h>

#include <map>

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
    for (int i = c.FindFirstByMask(2); i >= 0; i = c.FindNextByMask(2, i))
        EXPECT_EQ(c.At(i)->m_categoryMask, 0) << c.At(i)->m_name;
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

    UnregisterFieldProviderFunctions(providerA);
    EXPECT_EQ(c.FindCodeByName("RankX"), 1);
    const int again = RegisterFieldProviderFunctions(providerB, "Other", {rank});
    EXPECT_EQ(again, first + 2);   // codes are never reused
    TParser p("IBM", "", "RankX(5) > 2", 0);
    p.Parse(0, 0, 0, 0);
    EXPECT_EQ(p.GetErrorCount(), 0) << p.GetErrorString(0);
    UnregisterFieldProviderFunctions(providerB);
}

} // namespace
