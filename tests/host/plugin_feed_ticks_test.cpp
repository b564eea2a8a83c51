// A display plug-in's tick set through the host's feed interface over the simulated market:
// the filter clauses reach the stand-in, the notices arrive with their codes, and the interval
// text is appended to a title when asked.
#include "host/plugin_host.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "sim_market_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

class RecordingSink final : public tqsdk::IPluginSetSink {
public:
    std::vector<std::pair<long, long>> notices;   // a, b
    long OnUpdate(tqsdk::IPluginRecordSet*, long a, long b, long) override
    {
        notices.emplace_back(a, b);
        return 0;
    }
};

} // namespace

TEST(PluginFeedTicks, FilteredTickSetNoticesAndTitle)
{
    DravixClient client(tq::test::ManualMarket(300));
    client.SimLogon("tester");
    client.Step(2000);
    CDravixFeed feed(&client);
    CPluginFeedAdapter adapter(&feed);
    tqsdk::IPluginFeed& plugins = adapter;

    tqsdk::IPluginRecordSet* set =
        plugins.CreateTRecordSet("MSFT,Tick:255&FilterBid=0&FilterAsk=0&FilterTrade=1&FilterInfo=0");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(plugins.CreateTRecordSet("MSFT,Tick&FilterNothing=1"), nullptr);
    RecordingSink sink;
    set->SetSink(&sink);
    set->Init(20, 0);
    client.Pump();
    ASSERT_FALSE(sink.notices.empty());
    EXPECT_EQ(sink.notices.back().first, tqsdk::kSetNoticeComplete);

    char title[132] = {};
    ASSERT_TRUE(set->GetTitle(title, 131));
    const std::string head = title;
    ASSERT_TRUE(set->GetIntervalString(title, 131, true));
    EXPECT_EQ(std::string(title), head + " Tick");
    char alone[32] = "junk";
    ASSERT_TRUE(set->GetIntervalString(alone, sizeof alone, false));
    EXPECT_STREQ(alone, "Tick");

    sink.notices.clear();
    ASSERT_TRUE(client.InjectQuote("MSFT", 30.0, 30.2, 100, 100));
    ASSERT_TRUE(client.InjectTrade("MSFT", 30.1, 300));
    client.Pump();
    long first = 0, last = -1;
    set->EnterRead();
    ASSERT_TRUE(set->GetRecRange(&first, &last));
    std::uint32_t kind = 9;
    EXPECT_TRUE(set->GetRecDWord(last, set->GetFieldIx("BASCodes"), &kind));
    set->LeaveRead();
    EXPECT_EQ(kind, 0u);
    // The quote is filtered out: only the trade arrives, as a record appended at the new end.
    EXPECT_EQ(sink.notices, (std::vector<std::pair<long, long>>{{tqsdk::kSetNoticeAppended, last}}));
    plugins.DeleteTRecordSet(set);
    EXPECT_EQ(client.LiveSetCount(), 0);
}
