// The filter clauses of a tick request: what is accepted, what is refused, which records pass.
#include <gtest/gtest.h>

#include "sim/market/tick_filter.h"

using namespace tq::sim;

// Each expression goes through SplitTickFilter; an accepted one must leave the request before the
// first "&Filter" and set every filter field as listed, while a refused one is checked only by its
// return value.
TEST(TickFilter, SplitsTheClausesOffTheRequest)
{
    const struct {
        const char* expression;
        bool ok;
        const char* request;
        // The cases show that byType becomes true once any type clause appears, and that the flags
        // not named stay true, as in "AT&T,Tick&FilterBid=1".
        bool byType, bids, asks, trades, info;
        std::uint32_t volume;
        double minPrice, maxPrice;
        // The expected exchange is upper-cased from the clause, so "nyse" becomes "NYSE"; clause
        // names match without case, as "filterminprice" shows.
        const char* exchange;
    } cases[] = {
        {"IBM,Tick", true, "IBM,Tick", false, true, true, true, true, 0, 0, 0, ""},
        {"ABC,Tick:255&FilterBid=0&FilterAsk=0&FilterTrade=1&FilterInfo=0", true, "ABC,Tick:255",
         true, false, false, true, false, 0, 0, 0, ""},
        {"IBM,Tick&FilterVolume=500&filterminprice=10.5000&FilterMaxPrice=0.0000&FilterExg=nyse", true,
         "IBM,Tick", false, true, true, true, true, 500, 10.5, 0, "NYSE"},
        // A symbol may hold '&': only "&Filter" starts the clauses.
        {"AT&T,Tick&FilterBid=1", true, "AT&T,Tick", true, true, true, true, true, 0, 0, 0, ""},
        {"IBM,Tick&FilterBid=x", false, "", false, false, false, false, false, 0, 0, 0, ""},
        {"IBM,Tick&FilterVolume=-5", false, "", false, false, false, false, false, 0, 0, 0, ""},
        // A price bound may be below 0 (a spread trades there); the flags and the volume may not.
        {"SPRD,Tick&FilterMinPrice=-2.5000&FilterMaxPrice=-0.0625", true, "SPRD,Tick", false, true, true, true,
         true, 0, -2.5, -0.0625, ""},
        {"IBM,Tick&FilterBid=-1", false, "", false, false, false, false, false, 0, 0, 0, ""},
        {"IBM,Tick&FilterSomething=1", false, "", false, false, false, false, false, 0, 0, 0, ""},
        {"IBM,Tick&FilterBid", false, "", false, false, false, false, false, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        std::string request;
        // A fresh filter for each case keeps fields set by an earlier case from leaking into this
        // one.
        TickFilter f;
        ASSERT_EQ(SplitTickFilter(c.expression, &request, &f), c.ok);
        // Nothing is promised about the request or the filter after a refusal, so neither is
        // compared.
        if (!c.ok) continue;
        EXPECT_EQ(request, c.request);
        EXPECT_EQ(f.byType, c.byType);
        // The type flags are compared only when byType is set, since the defaulted flags are not
        // part of the expectation otherwise.
        if (c.byType) {
            EXPECT_EQ(std::vector<bool>({f.bids, f.asks, f.trades, f.info}),
                      std::vector<bool>({c.bids, c.asks, c.trades, c.info}));
        }
        EXPECT_EQ(f.minVolume, c.volume);
        EXPECT_DOUBLE_EQ(f.minPrice, c.minPrice);
        EXPECT_DOUBLE_EQ(f.maxPrice, c.maxPrice);
        EXPECT_EQ(f.exchange, c.exchange);
    }
}

TEST(TickFilter, KeepsTheRecordsTheClausesAsk)
{
    TickFilter onlyTrades;
    // Setting byType switches the flags on; trades keeps its default, so only trade records should
    // pass.
    onlyTrades.byType = true;
    onlyTrades.bids = onlyTrades.asks = onlyTrades.info = false;
    TickFilter band;
    band.minPrice = 10;
    band.maxPrice = 20;
    band.minVolume = 300;
    TickFilter lowOnly;   // a maximum of 0 leaves the top open
    lowOnly.minPrice = 10;
    TickFilter belowZero;
    belowZero.minPrice = -2.5;
    belowZero.maxPrice = -0.5;
    TickFilter highBelowZero;   // a minimum of 0 leaves the bottom open
    highBelowZero.maxPrice = -0.5;
    // By the values used, a record's second field is the type code, the third the price, the
    // fourth the volume and the fifth the exchange code; the band cases show that both price
    // bounds and the minimum volume are inclusive, since 10, 20 and 300 pass while 9.99, 20.01 and
    // 299 fail.
    const struct { const TickFilter* filter; TickRecord tick; bool passes; } cases[] = {
        {&onlyTrades, {0, 0, 15, 100, 0, 0}, true},
        {&onlyTrades, {0, 1, 15, 100, 0, 0}, false},
        {&onlyTrades, {0, 4, 15, 100, 0, 0}, false},
        {&onlyTrades, {0, 9, 15, 100, 0, 0}, false},
        {&band, {0, 0, 10, 300, 0, 0}, true},
        {&band, {0, 0, 20, 300, 0, 0}, true},
        {&band, {0, 0, 20.01, 300, 0, 0}, false},
        {&band, {0, 0, 9.99, 300, 0, 0}, false},
        {&band, {0, 0, 15, 299, 0, 0}, false},
        {&lowOnly, {0, 0, 1e6, 1, 0, 0}, true},
        {&lowOnly, {0, 0, 9, 1, 0, 0}, false},
        {&belowZero, {0, 0, -1, 1, 0, 0}, true},
        {&belowZero, {0, 0, -2.5, 1, 0, 0}, true},
        {&belowZero, {0, 0, -2.51, 1, 0, 0}, false},
        {&belowZero, {0, 0, -0.4, 1, 0, 0}, false},
        {&belowZero, {0, 0, 1, 1, 0, 0}, false},
        {&highBelowZero, {0, 0, -1e6, 1, 0, 0}, true},
        {&highBelowZero, {0, 0, 0, 1, 0, 0}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].filter->Passes(cases[i].tick), cases[i].passes);
    }
    TickFilter exchange;
    exchange.exchange = "NYSE";
    int nyse = -1;
    // The code for NYSE is found by name among codes 0 to 15 rather than fixed, and a later match
    // would replace an earlier one.
    for (int code = 0; code < 16; ++code)
        if (std::string(SimMarket::ExchangeName(code)) == "NYSE") nyse = code;
    ASSERT_GE(nyse, 0);
    EXPECT_TRUE(exchange.Passes({0, 0, 1, 1, nyse, 0}));
    // A neighbouring code stands for some other exchange and must be refused.
    EXPECT_FALSE(exchange.Passes({0, 0, 1, 1, nyse + 1, 0}));
}
