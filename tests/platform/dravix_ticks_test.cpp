// Tick sets of the stand-in: the day's ticks agree with its minute bars, quotes bracket the
// trades, and "&Filter..." clauses keep only the records they ask for, live ones too.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "platform/dravix/dravix_client.h"
#include "dravix_test_util.h"

using namespace dravix;

namespace {

class DravixTicks : public ::testing::Test {
protected:
    // Past the few hundred ticks the market records per symbol, older ones come from the minute
    // bars: a few hours of market make both.
    DravixTicks() : client(ManualOptions()) { client.SimLogon("tester"); client.Step(20000); }
    DravixClient client;
};

double Rec(TRecordSet* set, long rec, const char* field)
{
    double v = std::nan("");
    set->GetRecDouble(rec, set->GetFieldIx(field), &v);
    return v;
}

} // namespace

TEST_F(DravixTicks, DayTicksAgreeWithTheMinuteBarsAndQuotesBracketTrades)
{
    TRecordSet* minutes = client.CreateTRecordSet("MSFT,1");
    TRecordSet* ticks = client.CreateTRecordSet("MSFT,Tick");
    ASSERT_NE(ticks, nullptr);
    minutes->Init(400, 0);
    ticks->Init(100000, 0);
    char interval[32] = "MSFT";
    ASSERT_TRUE(ticks->GetIntervalString(interval, sizeof interval, true));
    EXPECT_STREQ(interval, "MSFT Tick");

    long first, last;
    ASSERT_GT(ticks->GetRecRange(&first, &last), 0);
    std::map<std::uint32_t, std::pair<double, double>> perMinute;   // bar end -> trade low, high
    double bid = 0, ask = 0;
    int trades = 0, quotes = 0;
    for (long r = first; r <= last; ++r) {
        std::uint32_t when = 0;
        ASSERT_TRUE(ticks->GetETime(r, 1, &when));
        EXPECT_EQ(Rec(ticks, r, "Seconds"), double(std::uint64_t(when) * 2 % 60)) << "the second within the minute";
        const int kind = int(Rec(ticks, r, "BASCodes"));
        const double price = Rec(ticks, r, "Price");
        if (kind == 1) { bid = price; ++quotes; continue; }
        if (kind == 3) { ask = price; ++quotes; continue; }
        ASSERT_EQ(kind, 0);
        ++trades;
        const auto flags = std::uint32_t(Rec(ticks, r, "Flags"));
        EXPECT_TRUE(flags & 0x80) << r;
        if (flags & 0x2000) EXPECT_GE(price, ask - 1e-9) << r;
        else if (flags & 0x1000) EXPECT_LE(price, bid + 1e-9) << r;
        else EXPECT_TRUE(price >= bid - 1e-9 && price <= ask + 1e-9) << r << " " << bid << " " << price << " " << ask;
        std::uint32_t t = 0;
        ASSERT_TRUE(ticks->GetETime(r, 1, &t));
        const std::uint32_t end = t / 30 * 30 + 30;
        auto [it, fresh] = perMinute.try_emplace(end, price, price);
        it->second.first = std::min(it->second.first, price);
        it->second.second = std::max(it->second.second, price);
    }
    EXPECT_GT(trades, 100);
    EXPECT_GE(quotes, trades);
    ASSERT_GT(minutes->GetRecRange(&first, &last), 0);
    // Every minute's trades span its bar; the one minute where the recorded ticks take over from
    // the ones made from bars may show only part of it.
    int compared = 0, partial = 0;
    for (long r = first; r <= last; ++r) {
        std::uint32_t end = 0;
        minutes->GetETime(r, 1, &end);
        auto it = perMinute.find(end);
        if (it == perMinute.end()) continue;
        ++compared;
        EXPECT_GE(it->second.first, Rec(minutes, r, "Low") - 1e-9);
        EXPECT_LE(it->second.second, Rec(minutes, r, "High") + 1e-9);
        if (it->second.first != Rec(minutes, r, "Low") || it->second.second != Rec(minutes, r, "High")) ++partial;
    }
    EXPECT_GT(compared, 50);
    EXPECT_LE(partial, 1);
    client.DeleteTRecordSet(minutes);
    client.DeleteTRecordSet(ticks);
}

TEST_F(DravixTicks, FiltersKeepOnlyWhatTheyAskForAndLiveRecordsFollow)
{
    TRecordSet* trades = client.CreateTRecordSet("MSFT,Tick:255&FilterBid=0&FilterAsk=0&FilterTrade=1&FilterInfo=0");
    TRecordSet* bids = client.CreateTRecordSet("MSFT,Tick&FilterBid=1&FilterAsk=0&FilterTrade=0&FilterInfo=0");
    ASSERT_NE(trades, nullptr);
    ASSERT_NE(bids, nullptr);
    RecordingSink tradeSink, bidSink;
    trades->SetSink(&tradeSink);
    bids->SetSink(&bidSink);
    trades->Init(50, 0);
    bids->Init(50, 0);
    client.Pump();
    long first, last;
    ASSERT_EQ(trades->GetRecRange(&first, &last), 50);
    for (long r = first; r <= last; ++r) EXPECT_EQ(Rec(trades, r, "BASCodes"), 0) << r;
    ASSERT_EQ(bids->GetRecRange(&first, &last), 50);
    for (long r = first; r <= last; ++r) EXPECT_EQ(Rec(bids, r, "BASCodes"), 1) << r;

    const size_t tradeCalls = tradeSink.Count(), bidCalls = bidSink.Count();
    ASSERT_TRUE(client.InjectQuote("MSFT", 30.00, 30.10, 500, 500));
    client.Pump();
    EXPECT_EQ(tradeSink.Count(), tradeCalls) << "a quote is no record of a trades-only set";
    ASSERT_EQ(bidSink.Count(), bidCalls + 1);
    ASSERT_TRUE(client.InjectTrade("MSFT", 30.05, 200));
    client.Pump();
    ASSERT_EQ(tradeSink.Count(), tradeCalls + 1);
    EXPECT_EQ(bidSink.Count(), bidCalls + 1);
    const SinkCall appended = tradeSink.calls.back();
    EXPECT_EQ(appended.a, REC_NOTICE_APPEND);
    trades->GetRecRange(&first, &last);
    EXPECT_EQ(appended.b, last);
    EXPECT_DOUBLE_EQ(Rec(trades, last, "Price"), 30.05);
    bids->GetRecRange(&first, &last);
    EXPECT_DOUBLE_EQ(Rec(bids, last, "Price"), 30.00);
    trades->SetSink(nullptr);
    bids->SetSink(nullptr);
    client.DeleteTRecordSet(trades);
    client.DeleteTRecordSet(bids);
}

TEST_F(DravixTicks, RefusesFiltersItDoesNotKnowAndFiltersOnBars)
{
    for (const char* e : {"MSFT,5&FilterBid=1", "MSFT,D&FilterVolume=100", "MSFT,Tick&FilterColour=1",
                          "MSFT,Tick&FilterVolume=lots"}) {
        SCOPED_TRACE(e);
        EXPECT_EQ(client.CreateTRecordSet(e), nullptr);
    }
}
