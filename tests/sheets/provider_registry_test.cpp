// The rules every column provider the sheets register keeps towards the formula engine, walked
// over the registry itself so that a provider added later is held to them too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/shell_hooks.h"
#include "marketdata/server_data_subscription.h"
#include "sheets/column_providers.h"
#include "sheets/grid/grid_model.h"
#include "sheets/sheets_install.h"

namespace {

// The providers the sheets' factory puts into the program's array, taken back out afterwards.
class RegisteredProviders : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallSheets();
        ASSERT_TRUE(BuiltInProviderFactory());
        const size_t before = ProviderArray().size();
        BuiltInProviderFactory()();
        providers.assign(ProviderArray().begin() + long(before), ProviderArray().end());
    }
    void TearDown() override
    {
        for (CColumnProvider* p : providers) {
            std::erase(ProviderArray(), p);
            delete p;
        }
    }
    // A column the provider does not offer.
    static CProviderColumn UnknownColumn(CColumnProvider& provider)
    {
        CProviderColumn column;
        column.m_provider = &provider;
        for (const auto& c : provider.Columns())
            column.m_id = std::max(column.m_id, c->m_id + 1000);
        return column;
    }
    std::vector<CColumnProvider*> providers;
};

} // namespace

TEST_F(RegisteredProviders, AnUnknownColumnAnswersWithoutWritingAndOnlyARowlessCellFails)
{
    ASSERT_EQ(providers.size(), 2u);
    CGridModel grid(2, 4, 1, 1);
    CGridRow* row = grid.GetRowRecord(1);
    row->m_shares = 100;
    row->m_multiplier = 1;
    for (CColumnProvider* provider : providers) {
        SCOPED_TRACE(provider->GetName());
        CServerDataSubscription cell{nullptr, "k", 0, provider, nullptr};
        cell.m_context = row;
        CProviderColumn unknown = UnknownColumn(*provider);
        double value = 12.5;
        EXPECT_TRUE(provider->GetValue(&cell, &unknown, "", 0, &value));
        EXPECT_EQ(value, 12.5);
        char text[16] = "untouched";
        EXPECT_TRUE(provider->GetText(&cell, &unknown, 0, text, sizeof text));
        // The position texts name an unknown column by an empty text; the hot list leaves it.
        EXPECT_STREQ(text, provider->GetName() == "Position" ? "" : "untouched");

        // A cell that belongs to no row has nothing to answer with, whatever its column.
        CServerDataSubscription loose{nullptr, "k", 0, provider, nullptr};
        std::vector<CProviderColumn*> columns{&unknown};
        for (const auto& c : provider->Columns())
            columns.push_back(c.get());
        for (CProviderColumn* column : columns) {
            double v = 0;
            char t[16];
            EXPECT_FALSE(provider->GetValue(&loose, column, "A", 0, &v)) << column->m_id;
            EXPECT_FALSE(provider->GetText(&loose, column, 0, t, sizeof t)) << column->m_id;
        }
    }
}

TEST_F(RegisteredProviders, ACellReferenceWithoutAValueStaysNoValue)
{
    auto position = std::find_if(providers.begin(), providers.end(),
                                 [](CColumnProvider* p) { return p->GetName() == "Position"; });
    ASSERT_NE(position, providers.end());
    CGridModel grid(2, 4, 1, 1);
    grid.SetItemText(0, 2, "Target");
    CServerDataSubscription cell{nullptr, "k", 0, *position, nullptr};
    cell.m_context = grid.GetRowRecord(1);
    auto field = [&](const char* key) {
        for (const auto& c : (*position)->Columns())
            if (c->m_key == key)
                return c.get();
        return static_cast<CProviderColumn*>(nullptr);
    };
    const std::pair<const char*, const char*> empty[] = {
        {"Col", "B"}, {"Col", "?A"}, {"Col", "Z"}, {"ColNamed", "Target"}, {"ColNamed", "Nothing"}};
    for (const auto& [key, argument] : empty) {
        double v = 7;
        EXPECT_FALSE((*position)->GetValue(&cell, field(key), argument, 0, &v)) << key << argument;
    }
    grid.SetItemText(1, 2, "4.5");
    double v = 0;
    EXPECT_TRUE((*position)->GetValue(&cell, field("ColNamed"), "Target", 0, &v));
    EXPECT_EQ(v, 4.5);
}
