/*
 * Checks that the plug-in SDK header builds as plain C, and that its inline helpers agree with the
 * host's. The helpers are the split of a feed time word into date and clock, and the price-type
 * denominator.
 */
#include "plugin-sdk/include/tq_plugin_feed.h"
#include "plugin-sdk/include/tq_plugin_sdk.h"

#include "marketdata/data_feed.h"

#include <gtest/gtest.h>

extern "C" int tq_sdk_header_is_c(void);

// The C check file returns TQ_PLUGIN_DISPLAY, so 3 is that constant as C code sees it.
TEST(PluginSdkHeader, CompilesAsC) { EXPECT_EQ(tq_sdk_header_is_c(), 3); }

// Plug-ins split feed time words with their own inline copy: it must agree with the feed's.
TEST(PluginSdkFeed, TimeSplitAgreesWithTheFeed)
{
    // The words cover the edges: zero, one unit, the last and first unit of a day (43200
    // two-second units), dates either side, and the largest word.
    const FeedTime words[] = {0u, 1u, 43199u, 43200u, CDataFeed::EncodeFeedTime(2026, 12, 12, 21, 59, 58),
                              CDataFeed::EncodeFeedTime(1937, 6, 1, 0, 0, 2), 0xFFFFFFFFu};
    for (FeedTime t : words) {
        int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
        tqsdk::EncodedTimeToYMD(t, &y, &m, &d);
        tqsdk::EncodedTimeToHMS(t, &hh, &mm, &ss);
        const FeedDateTime want = CDataFeed::EncodedTimeToDate(t);
        EXPECT_EQ((FeedDateTime{y, m, d, hh, mm, ss}), want) << t;
    }
}

TEST(PluginSdkFeed, PriceTypeDenominatorTable)
{
    const struct { std::uint8_t code; std::uint64_t want; } cases[] = {
        {0, 1}, {4, 16}, {10, 1024}, {11, 10}, {12, 100}, {20, 10000000000ull},
        {21, 10}, {30, 100}, {31, 31}, {255, 255}};
    for (const auto& c : cases) {
        // Both the SDK's copy and the host's function are checked against one table, so the two
        // cannot drift apart.
        EXPECT_EQ(tqsdk::PriceTypeDenominator(c.code), c.want) << int(c.code);
        EXPECT_EQ(PriceTypeDenominator(c.code), c.want) << int(c.code);
    }
}
