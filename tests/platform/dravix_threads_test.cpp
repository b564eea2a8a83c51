// dravix in threaded mode: deliveries from the feed thread, and the promise that no callback
// runs once SetSink(NULL) or a delete has returned.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include <QDate>

#include "platform/dravix/dravix_client.h"
#include "sim/market/exchange_clock.h"
#include "dravix_test_util.h"
#include "exchange_test_clock.h"
#include "test_support.h"

using namespace dravix;
using tq::test::waitFor;

namespace {

// Threaded delivery runs a feed thread at a high event rate, so callbacks keep arriving while the
// test releases sets. No seed is set here.
dravix::SimOptions Threaded()
{
    dravix::SimOptions o;
    o.mode = DeliveryMode::Threaded;
    o.stockCount = 200;
    o.eventsPerSecond = 20000;
    o.logonStepMs = 1;
    return o;
}

// Counts calls and flags any call that starts after its owner said "released".
class GuardSink : public ITRecSetSink {
public:
    std::atomic<int> calls{0};
    std::atomic<bool> released{false};
    std::atomic<int> lateCalls{0};
    long OnUpdate(DravixSet*, long, long, long) override { return Hit(); }
    long OnSnapshotFields(SnapshotSet* set, int, const unsigned char*) override
    {
        // Takes the set's read lock from inside the callback, so a release has to coexist with a
        // callback that holds it.
        set->EnterRead();
        set->RetDouble(SF_Last);
        set->LeaveRead();
        return Hit();
    }
    long OnLevelIIUpdate(LevelIISet*, long, long, long, long) override { return Hit(); }

private:
    // Checks released both before and after a 200-microsecond sleep. A callback that starts before
    // release but is still running when released turns true is also counted late. The sleep widens
    // that window.
    long Hit()
    {
        if (released) ++lateCalls;
        ++calls;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (released) ++lateCalls;
        return 0;
    }
};

} // namespace

TEST(DravixThreads, FeedThreadDeliversAndStopsOnRelease)
{
    const tq::test::FastMarketClock fast;
    DravixClient client(Threaded());
    NotificationRecorder recorder;
    client.Connect(&recorder);
    client.SendLogon("t", "p");
    ASSERT_TRUE(waitFor([&] { return recorder.Has(CLIENTMSG_READY); }));

    std::vector<SnapshotSet*> sets;
    std::vector<std::unique_ptr<GuardSink>> sinks;
    // The most active names, so that every set sees updates quickly.
    for (const char* symbol : {"MSFT", "INTC", "CSCO", "QQQ", "SPY", "INDEX:COMPX", "INDEX:INDU", "ORCL"}) {
        SnapshotSet* set = client.CreateSnapshotSet(symbol);
        ASSERT_NE(set, nullptr);
        sinks.push_back(std::make_unique<GuardSink>());
        set->SetSink(sinks.back().get());
        set->Init();
        sets.push_back(set);
    }
    TRecordSet* bars = client.CreateTRecordSet("MSFT,1");
    GuardSink barSink;
    bars->SetSink(&barSink);
    bars->Init(100, 0);
    // Each sink needs at least three calls before release, so deliveries are known to be flowing.
    ASSERT_TRUE(waitFor([&] {
        for (auto& s : sinks) if (s->calls < 3) return false;
        return barSink.calls >= 3;
    }));

    // Release half by SetSink(NULL), half by deleting, while the feed runs at full rate.
    for (size_t i = 0; i < sets.size(); ++i) {
        // Odd indices only drop their sink and stay alive. Even indices are deleted and nulled, so
        // the final cleanup skips them.
        if (i % 2) {
            sets[i]->SetSink(nullptr);
        } else {
            client.DeleteSnapshotSet(sets[i]);
            sets[i] = nullptr;
        }
        // The flag is raised only after the release call has returned. Any callback that sees it
        // ran past the point where the client promised silence.
        sinks[i]->released = true;
    }
    client.DeleteTRecordSet(bars);
    barSink.released = true;
    // A tenth of a second at full feed rate gives a late callback ample time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (auto& s : sinks) EXPECT_EQ(s->lateCalls, 0);
    EXPECT_EQ(barSink.lateCalls, 0);
    for (SnapshotSet* s : sets) if (s) client.DeleteSnapshotSet(s);
    client.Shutdown();
    // After shutdown, no set created here may still be counted as live.
    EXPECT_EQ(client.LiveSetCount(), 0);
}

TEST(DravixThreads, RequestsAreAnsweredFromTheFeedThread)
{
    DravixClient client(Threaded());
    client.SimLogon("t");
    TRecordSet* bars = client.CreateTRecordSet("IBM,D");
    RecordingSink sink;
    bars->SetSink(&sink);
    const int init = bars->Init(100, 0);
    // A result below REC_INIT_PRESENT means the history was not already on hand. The records
    // therefore arrive later, from the feed thread, which the two waits below poll for.
    EXPECT_LT(init, REC_INIT_PRESENT);
    ASSERT_TRUE(waitFor([&] { return !bars->IsRequestPending(); }));
    ASSERT_TRUE(waitFor([&] { return sink.Count() >= 1; }));
    long first, last;
    // The range holds exactly the 100 records requested by Init.
    EXPECT_EQ(bars->GetRecRange(&first, &last), 100);

    SnapshotSet* quote = client.CreateSnapshotSet("ibm");
    quote->Init();
    ASSERT_TRUE(waitFor([&] { return quote->GetSymbolStatus() == SYMBOL_OK; }));
    // The injected trade must reach the quote set through the feed thread, which the wait on a
    // positive SF_Last shows.
    client.InjectTrade("IBM", 123.45, 100);
    ASSERT_TRUE(waitFor([&] { return quote->RetDouble(SF_Last) > 0; }));
    bars->SetSink(nullptr);
    client.DeleteTRecordSet(bars);
    client.DeleteSnapshotSet(quote);
    client.Shutdown();
}

TEST(DravixThreads, DeletingFromInsideTheSinkDoesNotDeadlock)
{
    DravixClient client(Threaded());
    client.SimLogon("t");
    struct SelfDeleting : ITRecSetSink {
        DravixClient* client = nullptr;
        std::atomic<SnapshotSet*> set{nullptr};
        std::atomic<bool> done{false};
        long OnUpdate(DravixSet*, long, long, long) override { return 0; }
        long OnSnapshotFields(SnapshotSet* s, int, const unsigned char*) override
        {
            // exchange lets only the first callback act. Later callbacks find null and return at
            // once.
            if (SnapshotSet* mine = set.exchange(nullptr)) {
                mine->SetSink(nullptr);   // from its own callback: must not wait for itself
                done = true;
            }
            return 0;
        }
    } sink;
    SnapshotSet* set = client.CreateSnapshotSet("MSFT");
    sink.set = set;
    set->SetSink(&sink);
    set->Init();
    ASSERT_TRUE(waitFor([&] { return sink.done.load(); }));
    // The sink is already detached, so this delete runs with no callback to wait for.
    client.DeleteSnapshotSet(set);
    client.Shutdown();
}

TEST(DravixThreads, TheLiveMarketsIntradayHistoryRunsUpToItsMarketClock)
{
    // Whatever the hour and the day the test runs at, the market clock lies in a weekday
    // session, the newest five-minute bars reach it and, within a session, leave no gap of more
    // than one bar.
    DravixClient client(Threaded());
    client.SimLogon("t");
    TRecordSet* bars = client.CreateTRecordSet("IBM,5");
    RecordingSink sink;
    bars->SetSink(&sink);
    bars->Init(100, 0);
    ASSERT_TRUE(waitFor([&] { return !bars->IsRequestPending() && sink.Count() >= 1; }));
    long first = 0, last = 0;
    ASSERT_EQ(bars->GetRecRange(&first, &last), 100);
    std::vector<std::uint32_t> times;
    for (long r = first; r <= last; ++r) {
        std::uint32_t t = 0;
        ASSERT_TRUE(bars->GetETime(r, 1, &t));
        times.push_back(t);
    }
    // Times come in two-second units, 43200 per day, as the clock formula below shows. Dividing by
    // 43200 keeps the check within one day. A five-minute bar spans 150 units, so a jump above 150
    // means a missing bar.
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] / 43200 == times[i - 1] / 43200) {
            EXPECT_LE(times[i] - times[i - 1], 150u) << "bar " << i;
        }
    dravix::SystemTime server;
    client.GetServerTime(&server);
    EXPECT_TRUE(server.wDayOfWeek >= 1 && server.wDayOfWeek <= 5) << server.wDayOfWeek;
    const int second = server.wHour * 3600 + server.wMinute * 60 + server.wSecond;
    EXPECT_TRUE(second >= 9 * 3600 + 30 * 60 && second < 16 * 3600) << second;
    // Day count from 1801-01-01 to the server date. Times the 43200 units per day plus half the
    // second of day, it gives the clock in bar-time units. For example, 10:00:00 is second 36000,
    // which adds 18000 units.
    const long long days = QDate(1801, 1, 1).daysTo(QDate(server.wYear, server.wMonth, server.wDay));
    const long long clock = days * 43200 + second / 2;
    // 300 units are 600 seconds, two five-minute bars of tolerance on either side.
    EXPECT_LE(std::llabs(static_cast<long long>(times.back()) - clock), 300) << "newest bar ends near the market clock";
    bars->SetSink(nullptr);
    client.DeleteTRecordSet(bars);
    client.Shutdown();
}
