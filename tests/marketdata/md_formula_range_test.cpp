// EvaluateRange over bar series gives, bar for bar, what Evaluate gives: values, missing bars,
// failed divisions and bar times, through the data-set manager and the bar bindings. The
// changed-formula list names each changed formula once, and only those.

#include "marketdata/data_set_manager.h"
#include "marketdata/formula_market_data.h"

#include "formula/parser.h"

#include "md_fake_feed.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace mdtest;

namespace {

TEST(FormulaRange, MatchesBarByBarEvaluation)
{
    FakeFeed feed;
    CDataSetManager manager;
    CFormulaMarketData binder{manager};
    manager.SetFeed(&feed);
    feed.defaultCloses = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    SetFormulaMarketData(&binder);

    const char* const formulas[] = {
        "Close(D)",
        "(Close(D) + Close(D,-1) + Close(D,-2)) / 3",   // the oldest bars lack records
        "Close(D) / (Close(D) - 14)",                  // one bar divides by zero: 0
        "Close(D) % 4 + -Close(D,-1)",
        "Volume(D) >= 500 and High(D) > Low(D) + 1 or Close(D) <= 15",
        "HH(D,-3) - LL(D,-3)",                         // extremes over several records
        "Close(D) max Open(D,-1) min 12.5",
        "2 * 3 + Close(D) ^ 2",                        // literals folded, never spread
        "1 / 0 + Close(D)",                            // fails on every bar
        "Close(D) = \"19\"",                           // a text: evaluated bar by bar
        "Close(D) / 0",                                // a constant divisor of 0 fails every bar
        "Close(D) + Close(D,-1) + Close(D,-2)",        // a sum of columns as the last operation
    };
    // From two bars before the first record, and from the first bar whose records all exist
    // (no gaps anywhere in the range).
    for (const int kFrom : {-12, -6})
    for (const char* formula : formulas) {
        SCOPED_TRACE(formula);
        SCOPED_TRACE(kFrom);
        const int kCount = 1 - kFrom;
        TParser p("IBM", "D", formula, 0);
        p.Parse(1, 1, 1, 0);
        ASSERT_EQ(p.GetErrorCount(), 0) << p.GetErrorString(0);
        std::vector<double> values(kCount, -1.0);
        std::vector<std::uint8_t> ok(kCount, 9);
        std::vector<std::uint32_t> times(kCount, 7);
        const int computed = p.EvaluateRange(kFrom, 0, values.data(), ok.data(), times.data());
        int expectedComputed = 0;
        for (int i = 0; i < kCount; ++i) {
            double v = -1.0;
            std::uint32_t t = 0;
            const int has = p.Evaluate(kFrom + i, &v, &t);
            expectedComputed += has;
            EXPECT_EQ(ok[size_t(i)], has) << "bar " << kFrom + i;
            EXPECT_EQ(values[size_t(i)], has ? v : 0.0) << "bar " << kFrom + i;
            if (has) {
                EXPECT_EQ(times[size_t(i)], t) << "bar " << kFrom + i;
            }
        }
        EXPECT_EQ(computed, expectedComputed);
        EXPECT_GT(computed, 0);
    }
    SetFormulaMarketData(nullptr);
    manager.SetFeed(nullptr);
}

TEST(ChangedFormulas, ListsEachChangedFormulaOnce)
{
    FakeFeed feed;
    CDataSetManager manager;
    CFormulaMarketData binder{manager};
    manager.SetFeed(&feed);
    feed.quotes["IBM"] = {{3, 100.0}, {6, 99.5}};
    SetFormulaMarketData(&binder);
    TChangedFormulas list;
    std::vector<std::unique_ptr<TParser>> formulas;
    for (const char* f : {"Last", "Bid", "Last - Bid"}) {
        formulas.push_back(std::make_unique<TParser>("IBM", "D", f, 0));
        formulas.back()->SetChangedList(&list);
        formulas.back()->Parse(1, 0, 1, 0);
    }
    std::vector<TParser*> taken;
    list.Take(taken);
    EXPECT_EQ(taken.size(), 3u);   // new formulas start changed, each listed once
    for (TParser* p : taken)
        p->ClearChanged();

    FakeSnapshotSet* set = feed.Snapshot("IBM");
    ASSERT_NE(set, nullptr);
    for (double last : {101.0, 102.0}) {   // two updates before the owner looks: listed once
        set->values[3] = last;
        set->Notify({3});
    }
    list.Take(taken);
    EXPECT_EQ(taken, (std::vector<TParser*>{formulas[0].get(), formulas[2].get()}));
    for (TParser* p : taken)
        p->ClearChanged();
    list.Take(taken);
    EXPECT_TRUE(taken.empty());

    // A formula that goes away leaves the list.
    set->values[6] = 98.0;
    set->Notify({6});
    formulas[1].reset();
    list.Take(taken);
    EXPECT_EQ(taken, std::vector<TParser*>{formulas[2].get()});

    formulas.clear();
    SetFormulaMarketData(nullptr);
    manager.SetFeed(nullptr);
}

} // namespace
