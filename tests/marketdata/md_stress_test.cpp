// The threaded market under load: thousands of formula subscriptions updated from the library's
// own thread while the main thread subscribes, drains, reads and releases. Built into the
// ThreadSanitizer preset (label "tsan"), where it must run without a report.

#include "marketdata/data_set_manager.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/formula_market_data.h"

#include "formula/parser.h"

#include "platform/dravix/dravix_client.h"

#include "sim_market_options.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Member symbols of the market's industry groups, read through symbol lists.
std::vector<std::string> MarketSymbols(CDataFeed& feed, size_t wanted)
{
    std::vector<std::string> symbols;
    CFeedSymbolSet* groups = feed.CreateSymbolSet("IndustryGroups");
    if (!groups)
        return symbols;
    groups->Init();
    tq::test::waitFor([&] {
        CFeedReadLock lock(groups);
        return groups->GetNSymbols() > 0;
    });
    std::vector<std::string> names;
    {
        CFeedReadLock lock(groups);
        for (DWORD i = 0; i < groups->GetNSymbols(); ++i)
            if (const char* n = groups->GetString(long(i), 0))
                names.emplace_back(n);
    }
    feed.DeleteSymbolSet(groups);
    for (const std::string& group : names) {
        if (symbols.size() >= wanted)
            break;
        CFeedSymbolSet* members = feed.CreateSymbolSet(("IndustryGroups," + group).c_str());
        if (!members)
            continue;
        members->Init();
        tq::test::waitFor([&] {
            CFeedReadLock lock(members);
            return members->GetNSymbols() > 0;
        }, 2s);
        {
            CFeedReadLock lock(members);
            for (DWORD i = 0; i < members->GetNSymbols() && symbols.size() < wanted; ++i)
                if (const char* s = members->GetString(long(i), 1))
                    symbols.emplace_back(s);
        }
        feed.DeleteSymbolSet(members);
    }
    return symbols;
}

TEST(MdStress, ThreadedMarketWithThousandsOfSubscriptions)
{
    DravixClient client(tq::test::ThreadedMarket(1500, 20000));
    client.SimLogon("stress");
    CDravixFeed feed(&client);
    CDataSetManager manager;
    manager.SetFeed(&feed);
    CFormulaMarketData binder(manager);
    SetFormulaMarketData(&binder);

    const std::vector<std::string> symbols = MarketSymbols(feed, 1000);
    ASSERT_GE(symbols.size(), 500u);

    // Three quote formulas per symbol (two tokens each, sharing the symbol's snapshot set) and a
    // bar formula for every tenth symbol, attached through the idle drain.
    std::vector<std::unique_ptr<TParser>> formulas;
    const char* quoteFormulas[] = {"Last - Bid", "Ask - Bid", "Last * TradeSize"};
    for (size_t i = 0; i < symbols.size(); ++i) {
        for (const char* text : quoteFormulas) {
            formulas.push_back(std::make_unique<TParser>(symbols[i], "D", text, 0));
            formulas.back()->Parse(1, 0, 0, 0);
        }
        if (i % 10 == 0) {
            formulas.push_back(std::make_unique<TParser>(symbols[i], "D", "Close(D) - Open(D)", 0));
            formulas.back()->Parse(1, 0, 0, 0);
        }
    }
    const int subscriptions = int(formulas.size()) * 2;
    EXPECT_GE(subscriptions, 3000);
    // One-token formulas too: their text is formatted from the set when the main thread reads
    // it, while the library's thread updates the same tokens.
    for (size_t i = 0; i < symbols.size(); i += 2)
        for (const char* text : {"Last", "Bid"}) {
            formulas.push_back(std::make_unique<TParser>(symbols[i], "D", text, 0));
            formulas.back()->Parse(1, 0, 0, 0);
        }
    while (manager.ProcessPendingRequests()) {
    }
    EXPECT_EQ(manager.GetLiveSnapshotSetCount(), int(symbols.size()));

    // Run the market while the main thread churns: formulas go and come back, values are read,
    // for a second and a half at least and on until enough was churned and recomputed (a busy
    // machine gets there later; the time-out only ends a run that never would).
    std::mt19937 random(7);
    const auto recomputedCount = [&] {
        int n = 0;
        for (const auto& f : formulas)
            n += f->WasRecomputed();
        return n;
    };
    const auto start = std::chrono::steady_clock::now();
    int churned = 0;
    const auto ranEnough = [&] {
        return std::chrono::steady_clock::now() - start >= 1500ms && churned > 100 &&
               recomputedCount() > int(formulas.size()) / 4;
    };
    while (!ranEnough() && std::chrono::steady_clock::now() - start < 120s) {
        for (int k = 0; k < 20; ++k) {
            auto& f = formulas[random() % formulas.size()];
            const std::string symbol = f->GetDefaultSymbol();
            const std::string text = f->GetExpression();
            f = std::make_unique<TParser>(symbol, "D", text, 0);
            f->Parse(1, 0, 0, 0);
            ++churned;
        }
        manager.ProcessPendingRequests();
        for (int k = 0; k < 200; ++k) {
            TParser& f = *formulas[random() % formulas.size()];
            if (f.IsChanged()) {
                (void)f.GetValue();
                (void)f.GetValueText();
                f.ClearChanged();
            }
        }
        tq::test::waitFor([] { return false; }, 5ms);
    }
    while (manager.ProcessPendingRequests()) {
    }

    EXPECT_GT(recomputedCount(), int(formulas.size()) / 4);
    EXPECT_GT(churned, 100);

    formulas.clear();
    EXPECT_EQ(manager.GetSharedSetCount(), 0);
    EXPECT_EQ(manager.GetLiveSnapshotSetCount(), 0);
    EXPECT_EQ(manager.GetLiveRecordSetCount(), 0);
    client.Shutdown();
    EXPECT_EQ(client.LiveSetCount(), 0);
    SetFormulaMarketData(nullptr);
    manager.SetFeed(nullptr);
}

} // namespace
