// Formulas over the simulated market: live quote fields, bar series, indicator series and Greeks
// reach their formulas through the feed adapter and the data-set manager, and recompute when the
// market moves.

#include "marketdata/data_set_manager.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/formula_market_data.h"

#include "formula/black_scholes.h"
#include "formula/parser.h"

#include "platform/dravix/dravix_client.h"

#include <gtest/gtest.h>

#include "sim_market_options.h"

#include <numeric>

namespace {

class MarketTokensTest : public ::testing::Test {
protected:
    MarketTokensTest() : client(tq::test::ManualMarket(300)), feed(&client)
    {
        client.SimLogon("tester");
        manager.SetFeed(&feed);
        SetFormulaMarketData(&binder);
    }
    ~MarketTokensTest() override
    {
        formulas.clear();
        SetFormulaMarketData(nullptr);
        manager.SetFeed(nullptr);
    }

    // A quote-style formula, attached and pumped until its first values are in.
    TParser& Formula(const std::string& symbol, const std::string& text)
    {
        formulas.push_back(std::make_unique<TParser>(symbol, "D", text, 0));
        TParser& p = *formulas.back();
        p.Parse(1, 0, 1, 0);
        EXPECT_EQ(p.GetErrorCount(), 0) << text;
        manager.ProcessPendingRequests();
        client.Pump();
        p.ClearChanged();
        return p;
    }

    // The newest n closes of a series, read straight from the feed.
    std::vector<double> Closes(const char* expression, int n)
    {
        CFeedTRecordSet* set = feed.CreateTRecordSet(expression);
        EXPECT_NE(set, nullptr);
        set->Init(n, 0);
        client.Pump();
        std::vector<double> closes;
        {
            CFeedReadLock lock(set);
            long first = 0, last = 0;
            set->GetRecRange(&first, &last);
            const short close = set->GetFieldIx("Close");
            for (long r = last - n + 1; r <= last; ++r) {
                double v = 0;
                set->GetRecDouble(r, close, &v);
                closes.push_back(v);
            }
        }
        feed.DeleteTRecordSet(set);
        return closes;
    }

    void Trade(const char* symbol, double price)
    {
        ASSERT_TRUE(client.InjectTrade(symbol, price, 100));
        client.Pump();
    }

    DravixClient client;
    CDravixFeed feed;
    CDataSetManager manager;
    CFormulaMarketData binder{manager};
    std::vector<std::unique_ptr<TParser>> formulas;
};

TEST_F(MarketTokensTest, QuoteFieldsFollowTrades)
{
    TParser& last = Formula("IBM", "Last");
    TParser& spread = Formula("IBM", "Last - Yest");
    Trade("IBM", 123.45);
    EXPECT_TRUE(last.IsChanged());
    EXPECT_DOUBLE_EQ(last.GetValue(), 123.45);
    EXPECT_EQ(last.GetValueText(), "123.45");
    EXPECT_TRUE(spread.IsChanged());
    // One snapshot set serves both formulas.
    EXPECT_EQ(manager.GetLiveSnapshotSetCount(), 1);
    EXPECT_EQ(manager.GetSharedSetCount(), 1);
}

TEST_F(MarketTokensTest, BarAndIndicatorSeriesRecomputeWithTheMarket)
{
    TParser& close = Formula("IBM", "Close(D)");
    TParser& ma = Formula("IBM", "MA(Close,5,0,D)");
    TParser& prior = Formula("IBM", "Close(D,-1)");
    std::vector<double> closes = Closes("NYSE:IBM,D", 5);
    EXPECT_DOUBLE_EQ(close.GetValue(), closes.back());
    EXPECT_NEAR(ma.GetValue(), std::accumulate(closes.begin(), closes.end(), 0.0) / 5, 1e-9);
    EXPECT_DOUBLE_EQ(prior.GetValue(), closes[3]);

    Trade("IBM", closes.back() + 5.0);
    EXPECT_TRUE(close.IsChanged());
    EXPECT_TRUE(ma.IsChanged());
    EXPECT_DOUBLE_EQ(close.GetValue(), closes.back() + 5.0);
    closes = Closes("NYSE:IBM,D", 5);
    EXPECT_NEAR(ma.GetValue(), std::accumulate(closes.begin(), closes.end(), 0.0) / 5, 1e-9);
    // Two record sets: the bars and the indicator series.
    EXPECT_EQ(manager.GetLiveRecordSetCount(), 2);

    // A chart evaluates the same series by bar index.
    TParser chart("IBM", "D", "Close(D) - MA(Close,5,0,D)", 0);
    chart.Parse(1, 1, 1, 0);
    double v = 0;
    ASSERT_EQ(chart.Evaluate(0, &v), 1);
    EXPECT_NEAR(v, close.GetValue() - ma.GetValue(), 1e-9);
}

// A chart binds every bar token to a set of its own; the sets of one series share one copy of
// its bars, and a range reads the tokens of sets that read alike from one of them. Bar for bar
// the values are what each token's own set gives it read token by token: over bars older than
// some tokens' records, after trades change the newest bar, and as the market moves on.
TEST_F(MarketTokensTest, ChartTokensWithSetsOfTheirOwnMatchTokenByToken)
{
    constexpr int kBars = 30;   // what the chart shows: every set holds a few more
    constexpr int kFrom = -(kBars + 16), kCount = 1 - kFrom;
    const char* const kFormulas[] = {
        "(Close(D) + Close(D,-1) + Close(D,-2) + Close(D,-3)) / 4",
        "Close(D) - Close(D,-12) + High(D,-3) - Low(D,-7)",
        "HH(D,-5) - LL(D,-4) + Volume(D,-2)",
        // A later bar's set holds older bars than the others' hold.
        "Close(D,2) - Close(D) * Open(D,-1)",
    };
    std::vector<std::unique_ptr<TParser>> range, reference;
    for (const char* text : kFormulas) {
        range.push_back(std::make_unique<TParser>("IBM", "D", text, kBars));
        // A text comparison keeps the formula off the column path without changing its value.
        reference.push_back(std::make_unique<TParser>(
            "IBM", "D", std::string("(") + text + ") + 0 * (\"a\" = \"b\")", kBars));
        for (TParser* p : {range.back().get(), reference.back().get()}) {
            p->SetStudyInterval(0, "D", 0);
            p->Parse(1, 1, 1, 1);
            ASSERT_EQ(p->GetErrorCount(), 0) << text;
        }
    }
    while (manager.ProcessPendingRequests()) {
    }
    client.Pump();
    const auto expectTokenByToken = [&](const char* when) {
        SCOPED_TRACE(when);
        for (size_t f = 0; f < range.size(); ++f) {
            SCOPED_TRACE(kFormulas[f]);
            std::vector<double> values(kCount, -1.0);
            std::vector<std::uint8_t> ok(kCount, 9);
            range[f]->EvaluateRange(kFrom, 0, values.data(), ok.data());
            int withValue = 0;
            for (int i = 0; i < kCount; ++i) {
                double v = -1.0;
                const int has = reference[f]->Evaluate(kFrom + i, &v);
                withValue += has;
                EXPECT_EQ(ok[size_t(i)], has) << "bar " << kFrom + i;
                EXPECT_EQ(values[size_t(i)], has ? v : 0.0) << "bar " << kFrom + i;
            }
            EXPECT_GE(withValue, kBars);
            EXPECT_LT(withValue, kCount);
        }
    };
    expectTokenByToken("loaded");
    Trade("IBM", 150.25);
    Trade("IBM", 149.5);
    expectTokenByToken("after trades");
    client.Step(2000);
    expectTokenByToken("after the market moved on");
    EXPECT_EQ(manager.GetLiveRecordSetCount(), 2 * (4 + 4 + 3 + 3));
}

TEST_F(MarketTokensTest, GreeksFollowTheUnderlying)
{
    TBlackScholes::SetPreferences({0.05, 0.05, 1});
    CFeedSymbolSet* chain = feed.CreateSymbolSet("StockOptions,IBM,,,,Calls");
    ASSERT_NE(chain, nullptr);
    chain->Init();
    client.Pump();
    std::string option;
    {
        CFeedReadLock lock(chain);
        ASSERT_GT(chain->GetNSymbols(), 0u);
        option = chain->GetString(long(chain->GetNSymbols() / 2), 0);
    }
    feed.DeleteSymbolSet(chain);

    // No trade yet in the stepped market: give the option a last price, and its underlying one
    // at the strike, so the option is worth more than its intrinsic value and has a volatility.
    Trade(option.c_str(), 4.0);
    TParser& strike = Formula(option, "OptionStrikePrice");
    ASSERT_GT(strike.GetValue(), 8.0);
    Trade("IBM", strike.GetValue());
    TParser& delta = Formula(option, "GDelta");
    manager.ProcessPendingRequests();  // the underlying's Last attaches in the idle drain
    client.Pump();
    TParser& gamma = Formula(option, "GGamma");
    TParser& days = Formula(option, "DaysToExpiration");
    TParser& type = Formula(option, "OptionType");
    TParser& under = Formula(option, "Last(UNDERLYING)");
    EXPECT_EQ(type.GetValueText(), "Call");
    EXPECT_GT(days.GetValue(), 0);
    auto expected = [&](TBlackScholes::Greek greek) {
        return TBlackScholes::GreekValue(true, under.GetValue(), strike.GetValue(),
                                         days.GetValue() / 360.0, 0.05, 0.05, 4.0, greek);
    };
    ASSERT_TRUE(delta.IsComputed());
    EXPECT_NEAR(delta.GetValue(), expected(TBlackScholes::Greek::Delta), 1e-12);
    const double deltaBefore = delta.GetValue();
    const double gammaBefore = gamma.GetValue();
    EXPECT_GT(deltaBefore, 0.05);
    EXPECT_LT(deltaBefore, 0.95);
    EXPECT_GT(gammaBefore, 0.0);

    // The underlying rises by less than the option's price, so the option still has time value:
    // a call's delta grows towards 1, and it stays what the model gives.
    delta.ClearChanged();
    Trade("IBM", under.GetValue() + 1.0);
    EXPECT_TRUE(delta.IsChanged());
    EXPECT_NEAR(delta.GetValue(), expected(TBlackScholes::Greek::Delta), 1e-12);
    EXPECT_NEAR(gamma.GetValue(), expected(TBlackScholes::Greek::Gamma), 1e-12);
    EXPECT_GT(delta.GetValue(), deltaBefore);
    EXPECT_GT(gamma.GetValue(), 0.0);
    TBlackScholes::SetPreferences({});
}

// A stock is no option: its option fields hold nothing and it has no underlying to follow,
// although its symbol ends in letters and its description begins with a word.
TEST_F(MarketTokensTest, AStockHasNoOptionFieldsAndNoUnderlying)
{
    for (const char* text : {"OptionType", "OptionExpirationMonth", "OptionUnderlyingSymbol",
                             "DaysToExpiration", "OptionStrikePrice", "Last(UNDERLYING)"}) {
        TParser& p = Formula("IBM", text);
        Trade("IBM", 101.5);
        manager.ProcessPendingRequests();
        client.Pump();
        EXPECT_FALSE(p.IsComputed()) << text;
        EXPECT_EQ(p.GetValueText(), "") << text;
    }
    // Only IBM's quotes were asked for.
    EXPECT_EQ(manager.GetLiveSnapshotSetCount(), 1);
}

TEST_F(MarketTokensTest, LastFormulaGoneReleasesEverySet)
{
    Formula("IBM", "Last + Close(D) + MA(Close,5,0,D)");
    Formula("MSFT", "Bid");
    EXPECT_GT(client.LiveSetCount(), 0);
    formulas.clear();
    EXPECT_EQ(manager.GetSharedSetCount(), 0);
    EXPECT_EQ(client.LiveSetCount(), 0);
}

} // namespace

TEST_F(MarketTokensTest, BarFieldsOfTickSeriesReadTheTradesPrice)
{
    // A trade has one price: a tick series' open, high, low and close are that price.
    TParser& close = Formula("IBM", "Close(T)");
    TParser& high = Formula("IBM", "High(T)");
    TParser& low = Formula("IBM", "Low(T)");
    TParser& open = Formula("IBM", "o(T)");
    Trade("IBM", 123.45);
    for (TParser* p : {&close, &high, &low, &open}) {
        EXPECT_TRUE(p->IsComputed());
        EXPECT_DOUBLE_EQ(p->GetValue(), 123.45);
    }
}
