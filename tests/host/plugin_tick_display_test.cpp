// The chart display plug-ins, loaded as the host loads them, over a tick interval of the
// simulated market through the host's own feed interface: each draws the trades (its price axis
// appears) as the program's charts do, and a tick set answers a bar's field names with the
// trade's fields.
#include "host/plugin_host.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "sim_market_options.h"
#include "tq_plugin_sdk.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The host's feed, counting the prices a display has written (its axis labels among them).
class CountingFeed final : public tqsdk::IPluginFeed {
public:
    explicit CountingFeed(tqsdk::IPluginFeed& inner) : m_inner(inner) {}
    int pricesWritten = 0;
    void PriceToBuff(std::uint32_t price, std::uint8_t type, char* buffer, int length) override
    {
        ++pricesWritten;
        m_inner.PriceToBuff(price, type, buffer, length);
    }
    std::uint32_t GetParam(int id) override { return m_inner.GetParam(id); }
    tqsdk::IPluginRecordSet* CreateTRecordSet(const char* e) override { return m_inner.CreateTRecordSet(e); }
    void DeleteTRecordSet(tqsdk::IPluginRecordSet* set) override { m_inner.DeleteTRecordSet(set); }
    void GetServerTime(std::uint16_t fields[8]) override { m_inner.GetServerTime(fields); }

private:
    tqsdk::IPluginFeed& m_inner;
};

template <typename Fn>
Fn Sym(void* h, const char* name) { return reinterpret_cast<Fn>(dlsym(h, name)); }

struct Market {
    DravixClient client{tq::test::ManualMarket(20)};
    CDravixFeed feed{&client};
    CPluginFeedAdapter adapter{&feed};
    Market()
    {
        client.SimLogon("tester");
        client.Step(2000);
    }
};

} // namespace

TEST(PluginTickDisplay, TickSetAnswersBarFieldsWithTheTradesFields)
{
    Market market;
    tqsdk::IPluginFeed& plugins = market.adapter;
    for (const char* expression : {"IBM,T", "IBM,Tick", "IBM,T:255"}) {
        SCOPED_TRACE(expression);
        tqsdk::IPluginRecordSet* set = plugins.CreateTRecordSet(expression);
        ASSERT_NE(set, nullptr);
        const short price = set->GetFieldIx("Price"), size = set->GetFieldIx("Size");
        ASSERT_GE(price, 0);
        const struct {
            const char* name;
            short field;
        } cases[] = {{"Open", price}, {"High", price}, {"Low", price}, {"Close", price}, {"close", price},
                     {"AvgHLC", price}, {"Volume", size}, {"OpenInt", -1}, {"CorpActs", -1}, {"Nothing", -1},
                     {"BASCodes", set->GetFieldIx("BASCodes")}};
        for (const auto& c : cases)
            EXPECT_EQ(set->GetFieldIx(c.name), c.field) << c.name;
        plugins.DeleteTRecordSet(set);
    }
    // A bar set keeps its own fields.
    tqsdk::IPluginRecordSet* bars = plugins.CreateTRecordSet("IBM,5");
    ASSERT_NE(bars, nullptr);
    EXPECT_GE(bars->GetFieldIx("Close"), 0);
    EXPECT_NE(bars->GetFieldIx("Close"), bars->GetFieldIx("Open"));
    EXPECT_EQ(bars->GetFieldIx("Price"), -1);
    plugins.DeleteTRecordSet(bars);
}

TEST(PluginTickDisplay, EveryChartDisplayDrawsATickSeries)
{
    Market market;
    for (const char* name : {"tribreak", "xogrid", "boxvolume", "profilebars"}) {
        SCOPED_TRACE(name);
        void* h = dlopen((std::string(TQ_PROGRAM_PLUGIN_DIR "/") + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr) << dlerror();
        CountingFeed feed(market.adapter);
        CPluginHost host{};
        host.structSize = sizeof host;
        host.version = TQ_PLUGIN_HOST_VERSION;
        host.feed = static_cast<tqsdk::IPluginFeed*>(&feed);
        {
            QWidget parent;
            parent.resize(500, 360);
            void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
            ASSERT_NE(w, nullptr);
            Sym<DisplaySizeFn>(h, "DisplaySize")(w, 500, 360);
            Sym<DisplayUpdateSymbolIntervalFn>(h, "DisplayUpdateSymbolInterval")(w, "NYSE:IBM", "T", 0);
            // The request is answered on a later pump; the display paints once it is complete.
            const QDeadlineTimer deadline(30000);
            while (feed.pricesWritten == 0 && !deadline.hasExpired()) {
                market.client.Pump();
                QCoreApplication::processEvents();
                (void)parent.grab();
            }
            EXPECT_GT(feed.pricesWritten, 0) << "no price axis over the ticks";
            Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
        }
        dlclose(h);
    }
    EXPECT_EQ(market.client.LiveSetCount(), 0);
}
