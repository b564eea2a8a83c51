// Formula tokens bound to quote fields, bar series, providers and Greeks through the data-set
// manager, over a scripted feed.

#include "marketdata/data_set_manager.h"
#include "marketdata/formula_market_data.h"
#include "marketdata/server_data_subscription.h"
#include "marketdata/token_binding.h"

#include "formula/black_scholes.h"
#include "formula/function_catalog.h"
#include "formula/parser.h"

#include "md_fake_feed.h"
#include "tests/support/exchange_test_clock.h"

#include <QDate>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace mdtest;

namespace {

class FormulaTokensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.SetFeed(&feed);
        feed.defaultCloses = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
        SetFormulaMarketData(&binder);
    }
    void TearDown() override
    {
        SetFormulaMarketData(nullptr);
        manager.SetFeed(nullptr);
    }

    // A quote-style formula (bound, not passive, attached at once).
    std::unique_ptr<TParser> Quote(const std::string& symbol, const std::string& formula)
    {
        auto p = std::make_unique<TParser>(symbol, "D", formula, 0);
        p->Parse(1, 0, 1, 0);
        EXPECT_EQ(p->GetErrorCount(), 0) << formula << ": "
                                         << (p->GetErrorCount() ? p->GetErrors()[0] : "");
        return p;
    }
    // The formula's text as an owner takes it into a buffer of its own, checked against the
    // string the other owners take.
    std::string Text(TParser& p)
    {
        char buffer[TParser::kValueTextBytes];
        std::memset(buffer, '#', sizeof buffer);
        const std::size_t length = p.GetValueText(buffer);
        EXPECT_EQ(length, strnlen(buffer, sizeof buffer));
        const std::string text = p.GetValueText();
        EXPECT_EQ(text, std::string(buffer, length));
        return text;
    }

    FakeFeed feed;
    CDataSetManager manager;
    CFormulaMarketData binder{manager};
};

TEST_F(FormulaTokensTest, QuoteFieldRecomputesWhenItsFieldChanges)
{
    feed.quotes["IBM"] = {{3, 100.0}, {6, 99.5}};
    auto p = Quote("IBM", "Last - Bid");
    EXPECT_TRUE(p->IsComputed());
    EXPECT_DOUBLE_EQ(p->GetValue(), 0.5);
    p->ClearChanged();
    FakeSnapshotSet* set = feed.Snapshot("IBM");
    set->values[3] = 101.0;
    set->Notify({3});
    EXPECT_TRUE(p->IsChanged());
    EXPECT_DOUBLE_EQ(p->GetValue(), 1.5);
    // A change of a field the formula does not read recomputes nothing.
    p->ClearChanged();
    set->values[14] = 7;
    set->Notify({14});
    EXPECT_FALSE(p->IsChanged());
    // Both tokens share the one snapshot set.
    EXPECT_EQ(feed.snapshotCreates, 1);
    p.reset();
    EXPECT_EQ(feed.snapshotDeletes, 1);
}

TEST_F(FormulaTokensTest, SymbolArgumentReadsAnotherSymbol)
{
    feed.quotes["IBM"] = {{3, 100.0}};
    feed.quotes["MSFT"] = {{3, 40.0}};
    auto p = Quote("IBM", "Last - Last(MSFT)");
    EXPECT_DOUBLE_EQ(p->GetValue(), 60.0);
    EXPECT_EQ(feed.snapshotCreates, 2);
}

TEST_F(FormulaTokensTest, AFormulaLeftWithOneTokenByItsArgumentsFollowsItsSymbol)
{
    // The argument tokens go when the field takes them: the formula recomputes from the one
    // token left, which must be the field's and not one taken out of the list.
    feed.quotes["IBM"] = {{3, 100.0}};
    feed.quotes["MSFT"] = {{3, 40.0}};
    auto p = Quote("IBM", "Last(MSFT)");
    ASSERT_EQ(p->GetTokenCount(), 1);
    EXPECT_DOUBLE_EQ(p->GetValue(), 40.0);
    p->ClearChanged();
    FakeSnapshotSet* msft = feed.Snapshot("MSFT");
    msft->values[3] = 41.5;
    msft->Notify({3});
    EXPECT_TRUE(p->IsChanged());
    EXPECT_DOUBLE_EQ(p->GetValue(), 41.5);
    EXPECT_EQ(Text(*p), "41.50");
}

TEST_F(FormulaTokensTest, BarSeriesExpressionsAndReferences)
{
    feed.resolved["IBM"] = "NYSE:IBM";
    struct Case { const char* formula; const char* key; double value; int ok; };
    const Case cases[] = {
        {"Close(D)", "NYSE:IBM,D", 19, 1},
        {"Close(D,-1)", "NYSE:IBM,D", 18, 1},     // 10 records: the 9th
        {"Close(D,-20)", "NYSE:IBM,D", 0, 0},     // before the first record: no value
        {"HH(D,-4)", "NYSE:IBM,D", 19 + 1 + 9, 1}, // highest High of the last 5 bars
        {"LL(D,-4)", "NYSE:IBM,D", 15 - 1, 1},
        {"MA(Close,10,0,D)", "ma(NYSE:IBM,Close,10,0),D", 19, 1},
        {"MA(Close,10,2,D)", "ma(NYSE:IBM,Close,10,2),D", 17, 1},  // Offset shifts the bar read
        // Offsets written as real literals: the number written, not its first digits.
        {"Close(D,-1E1)", "NYSE:IBM,D", 0, 0},
        {"Close(D,-1E9)", "NYSE:IBM,D", 0, 0},
        {"Close(D,-0.2E1)", "NYSE:IBM,D", 17, 1},
        {"MA(Close,10,1E1,D)", "ma(NYSE:IBM,Close,10,1E1),D", 0, 0},
        {"MA(Close,10,0.5E1,D)", "ma(NYSE:IBM,Close,10,0.5E1),D", 14, 1},
        // Indicator fields the scripted feed does not have: the key is what counts here.
        {"mom(Close,5,D)", "mom(NYSE:IBM,Close,5,0),D", 0, 0},
        {"roc(High,5,W)", "mom(NYSE:IBM,High,5,1),W", 0, 0},
        {"oscmacd(Close,12,26,9,D)", "macd(NYSE:IBM,Close,12,26,9,1),D", 0, 0},
        {"Close(60,0,MSFT)", "MSFT,60", 19, 1},
    };
    for (const Case& c : cases) {
        feed.createdKeys.clear();
        TParser p("IBM", "D", c.formula, 0);
        p.Parse(1, 1, 1, 0);
        ASSERT_EQ(p.GetErrorCount(), 0) << c.formula;
        ASSERT_FALSE(feed.createdKeys.empty()) << c.formula;
        EXPECT_EQ(feed.createdKeys.back(), c.key) << c.formula;
        double v = -1;
        EXPECT_EQ(p.Evaluate(0, &v), c.ok) << c.formula;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.formula;
        }
    }
}

TEST_F(FormulaTokensTest, AnOffsetThatIsNoWholeNumberIsRefused)
{
    for (const char* formula : {"MA(Close,10,1.5,D)", "Close(D,-2.5)"}) {
        TParser p("IBM", "D", formula, 0);
        p.Parse(1, 1, 1, 0);
        ASSERT_EQ(p.GetErrorCount(), 1) << formula;
        EXPECT_EQ(p.GetErrorString(0).rfind("ERROR: A bar offset must be a whole number for ", 0), 0u)
            << p.GetErrorString(0);
    }
}

TEST_F(FormulaTokensTest, BarSeriesPushRecomputesAndWeeklyVolumesAreScaledBack)
{
    auto p = Quote("IBM", "Volume(W)");
    FakeRecordSet* set = feed.Records("IBM,W");
    ASSERT_NE(set, nullptr);
    EXPECT_DOUBLE_EQ(p->GetValue(), 900.0);  // the fake's interval word: daily
    set->interval = 216000;                  // weekly and longer volumes are stored / 256
    set->closes.push_back(20);
    p->ClearChanged();
    set->Notify();
    EXPECT_TRUE(p->IsChanged());
    EXPECT_DOUBLE_EQ(p->GetValue(), 1000.0 * 256);
}

// A series opened by a token that reads two records, then shared by tokens that read five: they
// have no value while the series is short, take one as soon as it holds their records, and
// follow every new record.
TEST_F(FormulaTokensTest, TokensJoiningAShortSeriesFillWhenItGrows)
{
    // Records r = 0, 1, ...: High = Close + 1 + r, Low = Close - 1, Volume = 100 r.
    struct Case { const char* formula; double grown; double moved; };
    const Case cases[] = {
        // Ten closes 10..19, the last five records 5..9; then a close of 40 at record 10.
        {"HH(D,-4)", 19 + 1 + 9, 40 + 1 + 10},
        {"LL(D,-4)", 15 - 1, 16 - 1},
        {"HC(D,-4)", 19, 40},
        {"LC(D,-4)", 15, 16},
        {"HL(D,-4)", 19 - 1, 40 - 1},
        {"LH(D,-4)", 15 + 1 + 5, 16 + 1 + 6},
        {"Close(D,-4)", 15, 16},
        {"Volume(D,-4)", 500, 600},
    };
    feed.defaultCloses = {10, 11};
    auto opener = Quote("IBM", "Close(D,-1)");
    FakeRecordSet* set = feed.OnlyRecords();
    ASSERT_NE(set, nullptr);
    EXPECT_DOUBLE_EQ(opener->GetValue(), 10);
    std::vector<std::unique_ptr<TParser>> joined;
    for (const Case& c : cases) {
        joined.push_back(Quote("IBM", c.formula));
        EXPECT_FALSE(joined.back()->IsComputed()) << c.formula << ": two records hold no value";
    }
    EXPECT_EQ(feed.recordCreates, 1);   // one shared series
    EXPECT_EQ(set->held, 4 + 3);        // asked for the five records and two more

    const auto notify = [&](const std::vector<double>& closes) {
        set->closes = closes;
        for (auto& p : joined)
            p->ClearChanged();
        set->Notify();
    };
    notify({10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    for (std::size_t k = 0; k < joined.size(); ++k) {
        EXPECT_TRUE(joined[k]->IsChanged()) << cases[k].formula;
        EXPECT_TRUE(joined[k]->IsComputed()) << cases[k].formula;
        EXPECT_DOUBLE_EQ(joined[k]->GetValue(), cases[k].grown) << cases[k].formula;
    }
    std::vector<double> closes = set->closes;
    closes.push_back(40);
    notify(closes);
    for (std::size_t k = 0; k < joined.size(); ++k) {
        EXPECT_TRUE(joined[k]->IsChanged()) << cases[k].formula;
        EXPECT_DOUBLE_EQ(joined[k]->GetValue(), cases[k].moved) << cases[k].formula;
    }
    EXPECT_DOUBLE_EQ(opener->GetValue(), 19);
}

// A shared series is asked for what its widest reader needs, never for less: not when a
// narrower reader joins before the feed has answered (it holds nothing yet) or where its history
// is shorter than asked, and not when a chart's formula asks for more history.
TEST_F(FormulaTokensTest, ASharedSeriesIsNeverAskedForFewerRecordsThanAReaderNeeds)
{
    auto extremes = Quote("IBM", "HH(D,-4)");
    FakeRecordSet* set = feed.OnlyRecords();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->initCount, 4 + 3);
    set->held = 0;   // the feed has not answered
    auto close = Quote("IBM", "Close(D,-1)");
    EXPECT_TRUE(set->setNRecs.empty()) << "asked for " << set->setNRecs.back();
    auto wider = Quote("IBM", "LL(D,-9)");
    ASSERT_EQ(set->setNRecs.size(), 1u);
    EXPECT_EQ(set->setNRecs.back(), 9 + 3);
    set->held = 3;   // the history is shorter than asked
    close->LoadMoreBars(0, 100);
    ASSERT_EQ(set->setNRecs.size(), 2u);
    EXPECT_EQ(set->setNRecs.back(), 9 + 3 + CBarTokenBinding::kMoreRecords);
    EXPECT_EQ(feed.recordCreates, 1);
}

TEST_F(FormulaTokensTest, TextAndOptionFields)
{
    feed.resolved["OPRA:IBMCT"] = "OPRA:IBMCT";
    feed.titles["OPRA:IBMCT"] = "IBM MAR27 100.00 CALL";
    feed.resolved["OPRA:IBMOT"] = "OPRA:IBMOT";
    feed.titles["OPRA:IBMOT"] = "IBM MAR27 100.00 PUT";
    feed.resolved["INDEX:COMPX"] = "INDEX:COMPX";
    struct Case { const char* symbol; const char* formula; const char* text; };
    const Case cases[] = {
        {"OPRA:IBMCT", "OptionType", "Call"},
        {"OPRA:IBMCT", "OptionExpirationMonth", "Mar"},
        {"OPRA:IBMOT", "OptionType", "Put"},
        {"OPRA:IBMOT", "OptionExpirationMonth", "Mar"},
        {"OPRA:IBMCT", "OptionExpirationCode", "C"},
        {"OPRA:IBMCT", "OptionStrikePriceCode", "T"},
        {"OPRA:IBMCT", "OptionUnderlyingSymbol", "IBM"},
        {"OPRA:IBMCT", "OptionStrikePrice", "100.00"},
        {"OPRA:IBMCT", "Title", "IBM MAR27 100.00 CALL"},
        {"INDEX:COMPX", "Exchange", "INDEX"},
        {"INDEX:COMPX", "Symbol", "INDEX:COMPX"},
    };
    for (const Case& c : cases) {
        auto p = Quote(c.symbol, c.formula);
        EXPECT_EQ(Text(*p), c.text) << c.symbol << " " << c.formula;
    }
    // No ":" in the symbol: no exchange, and the token holds no value.
    auto p = Quote("IBM", "Exchange");
    EXPECT_EQ(Text(*p), "");
    EXPECT_FALSE(p->IsComputed());
}

// Only an option has option fields: a stock's description is a company's name, not an
// underlying, a month and a strike.
TEST_F(FormulaTokensTest, OptionFieldsOfAStockHaveNoValue)
{
    feed.resolved["IBM"] = "NYSE:IBM";
    feed.titles["IBM"] = "International Business Machines Corp";
    feed.quotes["IBM"] = {{3, 100.0}};
    for (const char* formula : {"OptionType", "OptionExpirationMonth", "OptionExpirationCode",
                                "OptionStrikePriceCode", "OptionUnderlyingSymbol",
                                "DaysToExpiration", "OptionStrikePrice", "Last(UNDERLYING)"}) {
        auto p = Quote("IBM", formula);
        manager.ProcessPendingRequests();
        FakeSnapshotSet* set = feed.Snapshot("IBM");
        ASSERT_NE(set, nullptr) << formula;
        set->Notify({3, 32});
        manager.ProcessPendingRequests();
        EXPECT_FALSE(p->IsComputed()) << formula;
        EXPECT_EQ(Text(*p), "") << formula;
        EXPECT_EQ(feed.Snapshot("International"), nullptr) << formula;
    }
}

// The expiration month of an option's description is the word of a month (with its year or
// without) that the strike follows, wherever an underlying's name looks like a month.
TEST_F(FormulaTokensTest, StrikeAndYearComeFromTheMonthWordBeforeTheStrike)
{
    tq::test::ExchangeTestClock clock;
    clock.SetNewYork(QDate(2026, 3, 2), 10);   // the March expiration is 19 days away
    const struct {
        const char* title;
        const char* strike;
        double days;
    } cases[] = {
        {"IBM MAR27 100.00 CALL", "100.00", 19},
        {"IBM MAR 100.00 CALL", "100.00", 19},
        {"DECK MAR28 45.00 CALL", "45.00", 19 + 365},
        {"MARS MAR 30.50 CALL", "30.50", 19},
        {"JUNO INC MAR28 12.50 CALL", "12.50", 19 + 365},
        {"MAR MAR28 7.50 CALL", "7.50", 19 + 365},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        feed.titles["OPRA:XYZCT"] = c.title;
        auto strike = Quote("OPRA:XYZCT", "OptionStrikePrice");
        EXPECT_EQ(Text(*strike), c.strike);
        auto days = Quote("OPRA:XYZCT", "DaysToExpiration");
        EXPECT_DOUBLE_EQ(days->GetValue(), c.days);
    }
}

TEST_F(FormulaTokensTest, TheFeedsUnknownSymbolAnswerReachesTheFormula)
{
    // Being looked up is not unknown; the answer "no such symbol" tells the formula's owner
    // although no field value comes with it; a symbol that resolves later is known again.
    feed.neverResolve = true;
    for (const char* formula : {"Symbol", "Last", "Last - Last(IBM)"}) {
        auto p = Quote("ZZZQQ", formula);
        FakeSnapshotSet* set = feed.Snapshot("ZZZQQ");
        ASSERT_NE(set, nullptr);
        EXPECT_FALSE(p->IsSymbolUnknown()) << formula;
        p->ClearChanged();
        set->status = kSymbolStatusUnknown;
        set->sink->OnSnapshotFields(set, 0, nullptr);   // as the library answers a look-up
        EXPECT_TRUE(p->IsChanged()) << formula;
        EXPECT_TRUE(p->IsSymbolUnknown()) << formula;
        set->status = kSymbolStatusKnown;
        set->values[3] = 5.0;
        set->Notify({3});
        EXPECT_FALSE(p->IsSymbolUnknown()) << formula;
    }
}

// Days count from the market day: after the 16:00 New York close, and over a weekend, that is
// the next weekday, not the machine's date.
TEST_F(FormulaTokensTest, DaysToExpirationCountsFromTheMarketDayToTheThirdFriday)
{
    feed.titles["OPRA:IBMCT"] = "IBM MAR 100.00 CALL";   // March 2026: the third Friday is the 20th
    const struct {
        const char* when;
        QDate date;
        int hour;
        double days;
    } cases[] = {
        {"Monday 10:00", QDate(2026, 3, 2), 10, 19},
        {"Monday 17:00", QDate(2026, 3, 2), 17, 18},   // on Tuesday's session
        {"Saturday noon", QDate(2026, 3, 7), 12, 12},  // on Monday's
        {"the Friday itself", QDate(2026, 3, 20), 10, 1},
        {"after it", QDate(2026, 3, 20), 17, 362},     // on Monday's: to March 19, 2027
    };
    tq::test::ExchangeTestClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        clock.SetNewYork(c.date, c.hour);
        auto p = Quote("OPRA:IBMCT", "DaysToExpiration");
        EXPECT_DOUBLE_EQ(p->GetValue(), c.days);
    }
}

TEST_F(FormulaTokensTest, PrevFieldShowsTheReadingBeforeTheLatest)
{
    feed.quotes["IBM"] = {{6, 10.0}};
    auto p = Quote("IBM", "PrevBid");
    EXPECT_DOUBLE_EQ(p->GetValue(), 10.0);
    FakeSnapshotSet* set = feed.Snapshot("IBM");
    set->values[6] = 11.0;
    set->Notify({6});
    set->values[6] = 12.0;
    set->Notify({6});
    EXPECT_DOUBLE_EQ(p->GetValue(), 11.0);
}

// A symbol just subscribed has no ask yet: the Prev field has no value until the first ask
// comes, which is then its value too, so a condition on the two holds only once the ask moved.
TEST_F(FormulaTokensTest, PrevFieldTakesItsFirstValueFromTheFirstReadingThatHoldsTheField)
{
    feed.quotes["IBM"] = {};
    auto prev = Quote("IBM", "PrevAsk");
    auto rose = Quote("IBM", "Ask > PrevAsk");
    FakeSnapshotSet* set = feed.Snapshot("IBM");
    ASSERT_NE(set, nullptr);
    set->Notify({6});   // another field: the ask is still missing
    EXPECT_FALSE(prev->IsComputed());
    EXPECT_FALSE(rose->IsComputed());

    const struct {
        double ask;
        double prev;
        const char* prevText;
        double rose;
    } steps[] = {
        {10.0, 10.0, "10.00", 0.0},   // the first ask: nothing before it
        {10.5, 10.0, "10.00", 1.0},
        {10.25, 10.5, "10.50", 0.0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.ask);
        set->values[7] = step.ask;
        set->Notify({7});
        ASSERT_TRUE(prev->IsComputed());
        EXPECT_DOUBLE_EQ(prev->GetValue(), step.prev);
        EXPECT_EQ(Text(*prev), step.prevText);
        ASSERT_TRUE(rose->IsComputed());
        EXPECT_DOUBLE_EQ(rose->GetValue(), step.rose);
    }
}

// A chart's study reads every field again for each bar it evaluates; the Prev field is the
// value before the field's last change however often it is read, as a quote formula shows it.
TEST_F(FormulaTokensTest, PrevFieldMovesOnlyWhenTheFieldChangesWhoeverReadsIt)
{
    feed.quotes["IBM"] = {{6, 10.0}};
    auto pushed = Quote("IBM", "Bid - PrevBid");
    TParser study("IBM", "D", "Bid - PrevBid", 0);
    study.Parse(1, 1, 1, 0);   // as a chart's formula study
    ASSERT_EQ(study.GetErrorCount(), 0);
    FakeSnapshotSet* set = feed.Snapshot("IBM");
    ASSERT_NE(set, nullptr);
    const auto studyValues = [&] {
        std::vector<double> values;
        for (int bar = -3; bar <= 0; ++bar) {
            double v = -1.0;
            EXPECT_EQ(study.Evaluate(bar, &v), 1) << bar;
            values.push_back(v);
        }
        return values;
    };
    EXPECT_EQ(studyValues(), std::vector<double>(4, 0.0));
    for (const double bid : {11.0, 10.5, 12.0}) {
        SCOPED_TRACE(bid);
        const double before = set->values[6];
        set->values[6] = bid;
        set->Notify({6});
        set->Notify({6, 7});   // a quote that left the bid as it was
        EXPECT_DOUBLE_EQ(pushed->GetValue(), bid - before);
        EXPECT_EQ(studyValues(), std::vector<double>(4, bid - before));
        EXPECT_EQ(studyValues(), std::vector<double>(4, bid - before));
    }
}

TEST_F(FormulaTokensTest, QuoteTextsAreTheFeedsTextOfTheFormulasValue)
{
    // Numbers whose text the feed writes from the number are formatted when read, once per
    // change; the others as each update comes. Either way the text is the feed's own text of the
    // value the formula holds.
    struct Case { const char* formula; short field; bool formattedWhenRead; };
    const Case cases[] = {
        {"Last", 3, true}, {"Bid", 6, true}, {"TradeSize", 12, true},
        {"TradeTime", 27, false},      // a time of day: its text is not the number's digits
        {"Avg65DayVol", 31, false},    // an empty text of it is news itself
        {"PrevBid", 6, false},         // the text of the reading before the latest
    };
    for (const Case& c : cases) {
        feed.quotes["IBM"] = {{c.field, 10.0}};
        auto p = Quote("IBM", c.formula);
        FakeSnapshotSet* set = feed.Snapshot("IBM");
        ASSERT_NE(set, nullptr);
        const int before = set->fillBuffs;
        for (int k = 1; k <= 4; ++k) {
            set->values[c.field] = 10.0 + 0.25 * k;
            set->Notify({BYTE(c.field)});
        }
        EXPECT_EQ(set->fillBuffs - before, c.formattedWhenRead ? 0 : 4) << c.formula;
        char expected[32];
        std::snprintf(expected, sizeof expected, "%.2f", p->GetValue());
        EXPECT_EQ(Text(*p), expected) << c.formula;
        const int afterRead = set->fillBuffs;
        EXPECT_EQ(Text(*p), expected) << c.formula;
        EXPECT_EQ(set->fillBuffs, afterRead) << c.formula << ": formatted once per change";
        // Changed again, the text follows.
        set->values[c.field] = 20.5;
        set->Notify({BYTE(c.field)});
        std::snprintf(expected, sizeof expected, "%.2f", p->GetValue());
        EXPECT_EQ(Text(*p), expected) << c.formula;
    }
}

TEST_F(FormulaTokensTest, SubscribingReadsNumbersAndLeavesTheirTextsUntilShown)
{
    // A market subscribes every field of every symbol at once: the first reading of a number
    // whose text the feed writes from it asks the feed for no text. Whether the feed holds the
    // field still decides whether the formula has a value.
    struct Case { const char* formula; short field; bool held; bool textReadWhenSubscribed; };
    const Case cases[] = {
        {"Last", 3, true, false}, {"TradeSize", 12, true, false},
        {"Bid", 6, false, false},        // no bid yet: no value until one comes
        {"TradeTime", 27, true, true},   // a time of day's text is not the number's digits
    };
    for (const Case& c : cases) {
        feed.quotes["IBM"] = {};
        if (c.held)
            feed.quotes["IBM"][c.field] = 10.5;
        auto p = Quote("IBM", c.formula);
        FakeSnapshotSet* set = feed.Snapshot("IBM");
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->fillBuffs > 0, c.textReadWhenSubscribed) << c.formula;
        EXPECT_EQ(p->IsComputed() != 0, c.held) << c.formula;
        if (!c.held) {
            set->values[c.field] = 10.5;
            set->Notify({BYTE(c.field)});
            EXPECT_TRUE(p->IsComputed()) << c.formula;
        }
        EXPECT_DOUBLE_EQ(p->GetValue(), 10.5) << c.formula;
        EXPECT_EQ(Text(*p), "10.50") << c.formula;
    }
}

TEST_F(FormulaTokensTest, AChangeOfATimesTextAloneReachesTheOwner)
{
    // The trade time's number here stays the same while its text moves on: the formula must
    // still be marked changed and show the new text.
    feed.quotes["IBM"] = {{27, 93000.0}};
    auto p = Quote("IBM", "TradeTime");
    FakeSnapshotSet* set = feed.Snapshot("IBM");
    set->texts[27] = "09:30:00";
    set->Notify({27});
    p->ClearChanged();
    set->texts[27] = "09:30:01";
    set->Notify({27});
    EXPECT_TRUE(p->IsChanged());
    EXPECT_EQ(Text(*p), "09:30:01");
}

TEST_F(FormulaTokensTest, UnderlyingOfAnOptionIsFollowedOnceKnown)
{
    feed.titles["OPRA:IBMCT"] = "IBM MAR27 100.00 CALL";
    feed.quotes["IBM"] = {{3, 123.0}};
    feed.quotes["OPRA:IBMCT"] = {{3, 5.0}};
    auto p = Quote("OPRA:IBMCT", "Last(UNDERLYING)");
    // The option's description names the underlying; the token moves over at the next drain.
    EXPECT_FALSE(p->IsComputed());
    manager.ProcessPendingRequests();
    EXPECT_TRUE(p->IsComputed());
    EXPECT_DOUBLE_EQ(p->GetValue(), 123.0);
    feed.Snapshot("IBM")->values[3] = 124.0;
    feed.Snapshot("IBM")->Notify({3});
    EXPECT_DOUBLE_EQ(p->GetValue(), 124.0);
    // The option's own set went with its last token.
    EXPECT_EQ(feed.Snapshot("OPRA:IBMCT"), nullptr);

    // A second formula of the same option finds the underlying at once when the option's set
    // already knows it.
    auto q = Quote("OPRA:IBMCT", "Last");
    auto r = Quote("OPRA:IBMCT", "Last(UNDERLYING)");
    EXPECT_DOUBLE_EQ(r->GetValue(), 124.0);
}

TEST_F(FormulaTokensTest, GreeksComeFromTheirInputsAndTheUnderlying)
{
    TBlackScholes::SetPreferences({0.05, 0.05, 1});  // price source: last trade
    feed.titles["OPRA:IBMCT"] = "IBM MAR27 100.00 CALL";
    feed.quotes["OPRA:IBMCT"] = {{3, 7.5}};
    feed.quotes["IBM"] = {{3, 104.0}};
    auto p = Quote("OPRA:IBMCT", "GDelta");
    EXPECT_FALSE(p->IsComputed());
    EXPECT_TRUE(p->IsWaiting());
    manager.ProcessPendingRequests();  // the underlying's Last attaches
    ASSERT_TRUE(p->IsComputed());

    auto expected = [](double S, double price) {
        auto days = [] {
            TParser d("OPRA:IBMCT", "D", "DaysToExpiration", 0);
            d.Parse(1, 0, 1, 0);
            return d.GetValue();
        }();
        return TBlackScholes::GreekValue(true, S, 100.0, days / 360.0, 0.05, 0.05, price,
                                         TBlackScholes::Greek::Delta);
    };
    EXPECT_NEAR(p->GetValue(), expected(104.0, 7.5), 1e-12);
    // The underlying moves: the Greek follows.
    p->ClearChanged();
    feed.Snapshot("IBM")->values[3] = 108.0;
    feed.Snapshot("IBM")->Notify({3});
    EXPECT_TRUE(p->IsChanged());
    EXPECT_NEAR(p->GetValue(), expected(108.0, 7.5), 1e-12);
    TBlackScholes::SetPreferences({});
}

// A provider that serves a three-record series per cell.
class SeriesProvider : public IServerDataProvider {
public:
    void AttachCell(CServerDataSubscription* cell, CProviderColumn*, const std::string&,
                    int) override { cells.push_back(cell); }
    void DetachCell(CServerDataSubscription* cell) override { std::erase(cells, cell); }
    bool GetRange(CServerDataSubscription*, CProviderColumn*, long* f, long* l) override
    {
        *f = 1 - long(values.size());
        *l = 0;
        return !values.empty();
    }
    bool GetValue(CServerDataSubscription*, CProviderColumn*, const std::string&, long r,
                  double* out) override
    {
        *out = values[size_t(r + long(values.size()) - 1)];
        return true;
    }
    bool GetText(CServerDataSubscription*, CProviderColumn*, long r, char* b, int n) override
    {
        snprintf(b, size_t(n), "%g", values[size_t(r + long(values.size()) - 1)]);
        return true;
    }
    std::vector<CServerDataSubscription*> cells;
    std::vector<double> values{1, 2, 3};
};

TEST_F(FormulaTokensTest, ProviderFieldsFollowTheirCells)
{
    auto* fakeColumnProvider = reinterpret_cast<CColumnProvider*>(this);
    const int code = RegisterFieldProviderFunctions(fakeColumnProvider, "Test",
                                                    {{nullptr, "tstRank", "tstRank", "Rank", ""}});
    SeriesProvider provider;
    binder.RegisterServerDataProvider(fakeColumnProvider, &provider);
    {
        auto p = Quote("IBM", "tstRank * 2");
        EXPECT_GE(code, 2000);
        ASSERT_EQ(provider.cells.size(), 1u);
        EXPECT_DOUBLE_EQ(p->GetValue(), 6.0);
        provider.values = {1, 2, 3, 10};
        EXPECT_TRUE(manager.NotifyServerData(provider.cells[0], false));
        EXPECT_DOUBLE_EQ(p->GetValue(), 20.0);
    }
    EXPECT_TRUE(provider.cells.empty());
    binder.RegisterServerDataProvider(fakeColumnProvider, nullptr);
    UnregisterFieldProviderFunctions(fakeColumnProvider);
}

// A provider tells its cells whenever something may have moved: a formula that reads the cell is
// changed only when its reading moved. A formula read bar by bar (a chart's) is told of every
// notice, to read again what it needs.
TEST_F(FormulaTokensTest, ProviderNoticesMarkAFormulaChangedOnlyWhenItsReadingMoved)
{
    auto* fakeColumnProvider = reinterpret_cast<CColumnProvider*>(this);
    RegisterFieldProviderFunctions(fakeColumnProvider, "Test", {{nullptr, "tstRank", "tstRank", "Rank", ""}});
    SeriesProvider provider;
    binder.RegisterServerDataProvider(fakeColumnProvider, &provider);
    {
        auto p = Quote("IBM", "tstRank");
        ASSERT_EQ(provider.cells.size(), 1u);
        EXPECT_DOUBLE_EQ(p->GetValue(), 3.0);
        const struct { std::vector<double> values; bool changed; const char* why; } cases[] = {
            {{1, 2, 3}, false, "nothing moved"},
            {{1, 5, 3}, false, "an older record moved, the read one stayed"},
            {{1, 2, 4}, true, "the read record moved"},
            {{1, 2, 4}, false, "the same again"},
            {{4}, false, "fewer records, the same last one"},
        };
        for (const auto& c : cases) {
            p->ClearChanged();
            provider.values = c.values;
            EXPECT_TRUE(manager.NotifyServerData(provider.cells[0], false));
            EXPECT_EQ(p->IsChanged() != 0, c.changed) << c.why;
        }
        p->IsRequestPending(0);   // read bar by bar from now on
        p->ClearChanged();
        EXPECT_TRUE(manager.NotifyServerData(provider.cells[0], false));
        EXPECT_TRUE(p->IsChanged()) << "a formula read bar by bar is told of every notice";
    }
    binder.RegisterServerDataProvider(fakeColumnProvider, nullptr);
    UnregisterFieldProviderFunctions(fakeColumnProvider);
}

} // namespace
