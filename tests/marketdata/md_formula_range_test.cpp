// EvaluateRange over bar series and Evaluate bar by bar give, bar for bar, what the formula
// read token by token gives: values, missing bars, failed divisions and bar times, through the
// data-set manager and the bar bindings. Per-bar results follow the series as they change.
// Offsets of any size cost memory by the data, not by the offset. The changed-formula list
// names each changed formula once, and only those.

#include "marketdata/data_set_manager.h"
#include "marketdata/formula_market_data.h"

#include "formula/parser.h"

#include "md_fake_feed.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace mdtest;

namespace {

// The fake feed behind a data-set manager and the formula binder, installed for one test.
struct BoundFeed {
    BoundFeed()
    {
        manager.SetFeed(&feed);
        SetFormulaMarketData(&binder);
    }
    ~BoundFeed()
    {
        SetFormulaMarketData(nullptr);
        manager.SetFeed(nullptr);
    }
    FakeFeed feed;
    CDataSetManager manager;
    CFormulaMarketData binder{manager};
};

// The formula read token by token: a text comparison (always 0, added as 0) keeps it off the
// column path without changing its value.
std::string TokenByToken(const char* formula)
{
    return std::string("(") + formula + ") + 0 * (\"a\" = \"b\")";
}

void ParseBound(TParser& p)
{
    p.Parse(1, 1, 1, 0);
    ASSERT_EQ(p.GetErrorCount(), 0) << p.GetErrorString(0);
}

TEST(FormulaRange, MatchesBarByBarEvaluation)
{
    BoundFeed rig;
    FakeFeed& feed = rig.feed;
    feed.defaultCloses = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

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
        TParser reference("IBM", "D", TokenByToken(formula), 0);
        ASSERT_NO_FATAL_FAILURE(ParseBound(p));
        ASSERT_NO_FATAL_FAILURE(ParseBound(reference));
        std::vector<double> values(kCount, -1.0);
        std::vector<std::uint8_t> ok(kCount, 9);
        std::vector<std::uint32_t> times(kCount, 7);
        const int computed = p.EvaluateRange(kFrom, 0, values.data(), ok.data(), times.data());
        int expectedComputed = 0;
        for (int i = 0; i < kCount; ++i) {
            double v = -1.0;
            std::uint32_t t = 0;
            const int has = reference.Evaluate(kFrom + i, &v, &t);
            expectedComputed += has;
            EXPECT_EQ(ok[size_t(i)], has) << "bar " << kFrom + i;
            EXPECT_EQ(values[size_t(i)], has ? v : 0.0) << "bar " << kFrom + i;
            if (has) {
                EXPECT_EQ(times[size_t(i)], t) << "bar " << kFrom + i;
            }
            // One bar at a time, in the order a chart walks them.
            double single = -1.0;
            std::uint32_t singleTime = 0;
            EXPECT_EQ(p.Evaluate(kFrom + i, &single, &singleTime), has) << "bar " << kFrom + i;
            EXPECT_EQ(single, has ? v : 0.0) << "bar " << kFrom + i;
            if (has) {
                EXPECT_EQ(singleTime, t) << "bar " << kFrom + i;
            }
        }
        EXPECT_EQ(computed, expectedComputed);
        EXPECT_GT(computed, 0);
    }
}

TEST(FormulaRange, BarByBarFollowsTheSeries)
{
    BoundFeed rig;
    FakeFeed& feed = rig.feed;
    feed.defaultCloses = {10, 11, 12};
    TParser p("IBM", "D", "Close(D) - Close(D,-1)", 0);
    p.Parse(1, 1, 1, 0);
    ASSERT_EQ(p.GetErrorCount(), 0) << p.GetErrorString(0);
    FakeRecordSet* set = feed.OnlyRecords();
    ASSERT_NE(set, nullptr);
    double v = 0.0;
    ASSERT_EQ(p.Evaluate(0, &v), 1);
    EXPECT_EQ(v, 1.0);

    set->closes.back() = 15;   // the newest bar changes
    set->Notify();
    ASSERT_EQ(p.Evaluate(0, &v), 1);
    EXPECT_EQ(v, 4.0);

    set->closes.push_back(13);   // a new bar: every bar's records shift
    set->Notify();
    ASSERT_EQ(p.Evaluate(0, &v), 1);
    EXPECT_EQ(v, -2.0);
    ASSERT_EQ(p.Evaluate(-1, &v), 1);
    EXPECT_EQ(v, 4.0);

    // Live again (a request check), the same holds for an update that leaves the newest
    // value as it was.
    p.IsRequestPending(1);
    set->closes.push_back(13);
    set->Notify();
    ASSERT_EQ(p.Evaluate(-1, &v), 1);
    EXPECT_EQ(v, -2.0);

}

// A long random series: closes repeat small whole numbers, so that differences of zero (failed
// divisions), equal comparisons and signed zeros are frequent; a few are infinite or NaN.
std::vector<double> RandomCloses(std::mt19937& random, size_t count)
{
    std::vector<double> closes(count);
    for (double& c : closes) {
        const unsigned kind = random() % 16;
        c = kind < 10   ? double(random() % 5)
            : kind < 13 ? -double(random() % 3) - 0.25 * double(random() % 4)
            : kind < 15 ? std::ldexp(double(random() % 1000), -int(random() % 8))
                        : (random() % 2 ? std::numeric_limits<double>::infinity()
                                        : std::numeric_limits<double>::quiet_NaN());
    }
    return closes;
}

// Evaluates p over the bars from..to as a range and bar by bar, and reference (the formula
// read token by token) bar by bar, and reports each bar where they differ, up to `reported`
// bars. Values are compared bit for bit, except that the reference adds 0 * 0, which turns -0
// into +0 and keeps a NaN a NaN. Returns the bars reported.
int ReportBarsUnlikeTokenByToken(TParser& p, TParser& reference, int from, int to, int reported)
{
    const int count = to - from + 1;
    std::vector<double> values(size_t(count), -1.0);
    std::vector<std::uint8_t> ok(size_t(count), 9);
    p.EvaluateRange(from, to, values.data(), ok.data());
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    int differ = 0;
    for (int i = 0; i < count && differ < reported; ++i) {
        double v = -1.0;
        const int has = reference.Evaluate(from + i, &v);
        const double expected = has ? v : 0.0;
        const auto matches = [&](double got) {
            return same(got, expected) || (got == 0.0 && expected == 0.0) ||
                   (std::isnan(got) && std::isnan(expected));
        };
        double single = -1.0;
        const int singleHas = p.Evaluate(from + i, &single);
        if (ok[size_t(i)] != has || !matches(values[size_t(i)]) || singleHas != has ||
            !matches(single)) {
            ++differ;
            ADD_FAILURE() << "bar " << from + i << ": range " << values[size_t(i)] << "/"
                          << int(ok[size_t(i)]) << ", bar by bar " << single << "/" << singleHas
                          << ", token by token " << expected << "/" << has;
        }
    }
    return differ;
}

// Long random series through every operation the column program runs, in each shape it takes
// (column with column, with a literal, literal with column; runs of sums; comparisons joined by
// and/or): range and bar-by-bar results are bit for bit what the formula read token by token
// gives, across several batches and ragged tiles. Closes repeat small whole numbers, so
// differences of zero (failed divisions), equal comparisons and signed zeros are frequent; a
// few are infinite or NaN, which flow through the arithmetic as values, or, where the set reads
// as the data library's (a row of fields per record, read for all fields of a set at once),
// are missing values.
TEST(FormulaRange, RandomSeriesMatchTokenByToken)
{
    std::mt19937 random(37);
    const std::vector<double> closes = RandomCloses(random, 3000);

    const char* const formulas[] = {
        "Close(D) / (Close(D) - Close(D,-1))",
        "5 / (Close(D,-2) - 2) - Close(D) / 0.5",
        "(Close(D) - Open(D)) / (High(D) - Low(D)) * 100 > 50 and Volume(D) > 2000 "
        "or Close(D) > Close(D,-1) * 1.01",
        "Close(D) + Close(D,-1)",
        "(Close(D) + Close(D,-1) + Close(D,-2) + Close(D,-3) + Close(D,-4) + Close(D,-5) + "
        "Close(D,-6) + Close(D,-7) + Close(D,-8) + Close(D,-9)) / 10",
        "Close(D) + Close(D,-1) + Close(D,-2) + Close(D,-3) + Close(D,-4) + Close(D,-5) + "
        "Close(D,-6) + Close(D,-7) + Close(D,-8) + Close(D,-9) + Close(D,-10) + Close(D,-11) + "
        "Close(D,-12) + Close(D,-13) + Close(D,-14) + Close(D,-15) + Close(D,-16) + Close(D,-17) * 2",
        "Close(D) + Close(D,-1) + Close(D,-2) - 3 * Close(D,-3) + Close(D,-4)",
        "(Close(D) + Close(D,-1) + Close(D,-2)) * 0.1 - (Close(D,-3) + Close(D,-4)) / 3",
        "Close(D) = Close(D,-1) or Close(D) <> 2 and Close(D,-1) >= 1 and Close(D,-2) <= 3",
        "(not Close(D)) or Close(D) < 2 or Close(D,-1) > Close(D,-2) and Close(D,-3)",
        "2 < Close(D) and 1 >= Close(D,-1) or 0 = Close(D,-2) or 3 <> Close(D,-3)",
        "Close(D) max Close(D,-1) min 3 - (1 max Close(D,-2)) + (Close(D,-3) min 2)",
        "Close(D) % (Close(D,-1) - 1) + 7 % Close(D) + Close(D,-2) % 3",
        // A remainder whose left operand is worked out in the column its result then takes,
        // its failures kept apart from the 0 they give.
        "(Close(D) - Close(D,-1)) % Close(D,-2) max 0.5",
        "Close(D) ^ 2 - 2 ^ Close(D,-1) + (Close(D,-2) - Close(D,-3)) * -Close(D,-4)",
        "Close(D) - 1 > 0 and Close(D,-1) * 2 < 5 or Close(D,-2) / 4 <> 0.5",
        "Close(D) + 1 >= 3 or Close(D,-1) - 2 <= 0 and Close(D,-2) * 4 = 8 and Close(D,-3) / 2 > 1",
        "Close(D) / 0 > 1",   // a literal divisor of 0 fails every bar, compared or not
        // Extremes read beside series of the same set further back.
        "HH(D,-3) - Close(D,-5) + LL(D,-2) * Volume(D) - High(D,-4)",
    };
    const int kFrom = -int(closes.size()) + 3, kTo = -5;   // ragged at both ends
    for (const bool libraryRows : {false, true})
    for (const char* formula : formulas) {
        SCOPED_TRACE(formula);
        SCOPED_TRACE(libraryRows ? "library rows" : "values read one by one");
        BoundFeed rig;
        rig.feed.defaultCloses = closes;
        rig.feed.libraryRows = libraryRows;
        TParser p("IBM", "D", formula, 0);
        TParser reference("IBM", "D", TokenByToken(formula), 0);
        ASSERT_NO_FATAL_FAILURE(ParseBound(p));
        ASSERT_NO_FATAL_FAILURE(ParseBound(reference));
        ReportBarsUnlikeTokenByToken(p, reference, kFrom, kTo, 5);
    }
}

// A formula of depth levels at most: a series, a literal, "-", a run of sums (maybe folded with
// a literal), or two formulas joined by any binary operator, fully parenthesised so that every
// one parses.
std::string RandomFormula(std::mt19937& random, int depth)
{
    static const char* const kLeaves[] = {"Close(D)", "Close(D,-1)", "Close(D,-2)", "Open(D)",
                                          "High(D,-1)", "Volume(D)", "0", "1", "2", "0.5",
                                          "3000000000"};
    static const char* const kOps[] = {"or", "and", "=", "<>", "<", ">", "<=", ">=",
                                       "+", "-", "max", "min", "^", "*", "/", "%"};
    const unsigned pick = random() % 10;
    if (depth == 0 || pick < 2)
        return kLeaves[random() % (random() % 3 ? 5 : std::size(kLeaves))];   // mostly series
    if (pick == 2)
        return "(-" + RandomFormula(random, depth - 1) + ")";
    if (pick == 3) {
        std::string sum = "(Close(D)";
        for (unsigned k = 1 + random() % 4; k > 0; --k)
            sum += std::string(" + ") + kLeaves[random() % 5];
        sum += ")";
        const unsigned fold = random() % 3;
        return "(" + sum + (fold == 0 ? "" : fold == 1 ? " / 4" : " * 0.5") + ")";
    }
    return "(" + RandomFormula(random, depth - 1) + " " + kOps[random() % std::size(kOps)] + " " +
           RandomFormula(random, depth - 1) + ")";
}

// Random formulas over every operator, nested, in every shape the column program fuses
// (comparisons with literals, comparisons joined by and/or, runs of sums): range and bar-by-bar
// results are what the formula read token by token gives, over series full of zeros, signed
// zeros, infinities and NaNs.
TEST(FormulaRange, RandomFormulasMatchTokenByToken)
{
    std::mt19937 random(37);
    const std::vector<double> closes = RandomCloses(random, 400);
    const int kFrom = -int(closes.size()) + 3, kTo = -1;
    int parsed = 0, differ = 0;
    for (int f = 0; f < 1500 && differ < 10; ++f) {
        const std::string formula = RandomFormula(random, 1 + int(random() % 4));
        SCOPED_TRACE(formula);
        BoundFeed rig;
        rig.feed.defaultCloses = closes;
        rig.feed.libraryRows = f % 2 != 0;
        TParser p("IBM", "D", formula, 0);
        TParser reference("IBM", "D", TokenByToken(formula.c_str()), 0);
        p.Parse(1, 1, 1, 0);
        reference.Parse(1, 1, 1, 0);
        ASSERT_EQ(p.GetErrorCount(), reference.GetErrorCount());
        if (p.GetErrorCount() != 0)
            continue;   // a sequence the checks refuse ("-" after "-")
        ++parsed;
        differ += ReportBarsUnlikeTokenByToken(p, reference, kFrom, kTo, 1);
    }
    EXPECT_GT(parsed, 1000);
}

// A chart binds every bar token to a set of its own. Sets that read alike (one copy of the bars)
// are read once for all their tokens, a set that no longer does is read on its own from its next
// change on, and the values stay what the formula read token by token gives.
TEST(FormulaRange, SetsThatReadAlikeAreReadOnceForAllTheirTokens)
{
    BoundFeed rig;
    FakeFeed& feed = rig.feed;
    feed.defaultCloses = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    feed.readsAlike = true;
    const char* const formula = "Close(D) + Close(D,-1) * 2 - Close(D,-2) / High(D,-1)";
    TParser p("IBM", "D", formula, 0);
    p.Parse(1, 1, 1, 1);   // a set of its own for every bar token
    ASSERT_EQ(p.GetErrorCount(), 0) << p.GetErrorString(0);
    const std::set<FakeRecordSet*> own = feed.liveRecords;
    ASSERT_EQ(own.size(), 4u);
    TParser reference("IBM", "D", TokenByToken(formula), 0);
    ASSERT_NO_FATAL_FAILURE(ParseBound(reference));

    const auto readsForARange = [&] {
        for (FakeRecordSet* set : own)
            set->blockReads = 0;
        constexpr int kFrom = -9, kCount = 10;
        std::vector<double> values(kCount, -1.0);
        std::vector<std::uint8_t> ok(kCount, 9);
        p.EvaluateRange(kFrom, 0, values.data(), ok.data());
        for (int i = 0; i < kCount; ++i) {
            double v = -1.0;
            const int has = reference.Evaluate(kFrom + i, &v);
            EXPECT_EQ(ok[size_t(i)], has) << "bar " << kFrom + i;
            EXPECT_EQ(values[size_t(i)], has ? v : 0.0) << "bar " << kFrom + i;
        }
        int reads = 0;
        for (FakeRecordSet* set : own)
            reads += set->blockReads;
        return reads;
    };
    EXPECT_EQ(readsForARange(), 1);

    FakeRecordSet* apart = *own.begin();
    apart->readsAlike = false;
    apart->Notify();
    EXPECT_EQ(readsForARange(), 2);
}

// Offsets the literal rules accept, past the data in either direction, have no value and cost
// memory by the bars evaluated. The address space is held to a bound the old sizing (a buffer
// as long as the offset) far exceeds.
TEST(FormulaRange, HugeOffsetsEvaluateInBoundedMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve address space of their own";
#else
    BoundFeed rig;
    FakeFeed& feed = rig.feed;
    feed.defaultCloses = {10, 11, 12, 13};

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    // 1 GB beyond what is mapped now (libraries and thread stacks count as address space).
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    ASSERT_NE(statm, nullptr);
    unsigned long pages = 0;
    ASSERT_EQ(std::fscanf(statm, "%lu", &pages), 1);
    std::fclose(statm);
    rlimit bound = old;
    bound.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
    if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < bound.rlim_cur)
        bound.rlim_cur = old.rlim_cur;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &bound), 0);

    const struct {
        const char* formula;
        int withValue;   // bars of the last four that have one
    } kCases[] = {
        {"Close(D) - Close(D,-1000000000)", 0},
        {"Close(D) - Close(D,1000000000)", 0},
        {"Close(D,-2147483000) + Close(D,2147483000)", 0},   // near the largest whole literal
        {"Close(D) - Close(D,-300000000) * 0 + Close(D,-1)", 0},
        {"HH(D,-1000000000)", 0},
        {"Close(D) - Close(D,-1)", 3},   // beside them, ordinary offsets still read
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.formula);
        bool threw = false;
        try {
            TParser p("IBM", "D", c.formula, 0);
            p.Parse(1, 1, 1, 0);
            ASSERT_EQ(p.GetErrorCount(), 0) << p.GetErrorString(0);
            double values[4];
            std::uint8_t ok[4];
            EXPECT_EQ(p.EvaluateRange(-3, 0, values, ok), c.withValue);
            int single = 0;
            for (int bar = -3; bar <= 0; ++bar) {
                double v = 0.0;
                single += p.Evaluate(bar, &v);
            }
            EXPECT_EQ(single, c.withValue);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        EXPECT_FALSE(threw) << "ran out of memory";
    }
    setrlimit(RLIMIT_AS, &old);
#endif
}

TEST(ChangedFormulas, ListsEachChangedFormulaOnce)
{
    BoundFeed rig;
    FakeFeed& feed = rig.feed;
    feed.quotes["IBM"] = {{3, 100.0}, {6, 99.5}};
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
}

// A live token takes only its field's changes; a token that is not live (its formula pulled, as
// a chart's) is told of every change of its set. The list learns liveness from the tokens.
TEST(ChangedFormulas, FollowTheirTokensLiveness)
{
    BoundFeed rig;
    FakeFeed& feed = rig.feed;
    feed.quotes["IBM"] = {{3, 100.0}, {6, 99.5}};
    TChangedFormulas list;
    TParser last("IBM", "D", "Last", 0), bid("IBM", "D", "Bid", 0);
    for (TParser* p : {&last, &bid}) {
        p->SetChangedList(&list);
        p->Parse(1, 0, 1, 0);
    }
    std::vector<TParser*> taken;
    const auto changedAfterLast = [&](double value) {
        list.Take(taken);
        for (TParser* p : taken)
            p->ClearChanged();
        FakeSnapshotSet* set = feed.Snapshot("IBM");
        set->values[3] = value;
        set->Notify({3});
        list.Take(taken);
        for (TParser* p : taken)
            p->ClearChanged();
        return taken;
    };
    ASSERT_NE(feed.Snapshot("IBM"), nullptr);
    EXPECT_EQ(changedAfterLast(101.0), std::vector<TParser*>{&last});
    bid.IsRequestPending(0);   // Bid's token no longer live
    EXPECT_EQ(changedAfterLast(102.0), (std::vector<TParser*>{&last, &bid}));
    EXPECT_EQ(last.GetValue(), 102.0);
    bid.IsRequestPending(1);   // live again
    EXPECT_EQ(changedAfterLast(103.0), std::vector<TParser*>{&last});
}

} // namespace
