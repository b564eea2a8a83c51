/*
 * Tests CDataSetManager against a FakeFeed, using RecordingToken subscribers that count every
 * callback and a RecordingProvider that logs server-data cell attachments. The fixture installs
 * the feed and a tick source that reads the test's own clock, so tests advance time by changing
 * now or by swapping the source. Tokens subscribe by key, kind and record count, either at once or
 * through a queue that ProcessPendingRequests drains under a time budget, within holds and with
 * retries for refused requests. Shared sets are found by key in any letter case and by kind. Feed
 * notifications reach only the tokens whose fields changed, in joining order.
 */
#include "marketdata/data_set_manager.h"
#include "marketdata/data_set_subscribers.h"
#include "marketdata/server_data_subscription.h"
#include "marketdata/shared_data_set.h"

#include "md_fake_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace mdtest;

namespace {

// A token that records what reaches it.
class RecordingToken : public CDataSetSubscriber {
public:
    // Kind picks the source the manager serves; a field of -1 means no particular field, and
    // records is the count the token asks the feed for.
    explicit RecordingToken(int kind, short field = -1, int records = 0)
        : kind(kind), field(field), records(records) {}
    int GetSourceKind() const override { return kind; }
    bool IsDisabled() const override { return disabled; }
    bool IsLive() const override { return live; }
    short GetFieldIndex() const override { return field; }
    int GetRecordsNeeded() const override { return records; }
    void MarkOwnerChanged() override { ++ownerChanged; }
    void SetSweep(int v) override { sweep = v; }
    IServerDataProvider* GetProvider() const override { return provider; }
    // Stores the token's field from the set into value so a test can check which number was
    // delivered.
    void UpdateFromSnapshot(CFeedSnapshotSet* set) override
    {
        ++snapshotUpdates;
        value = set->RetDouble(field);
    }
    // Copies the Close of the last record into value; when GetRecRange fails, value is left as it
    // was.
    void UpdateFromBars(CFeedTRecordSet* set) override
    {
        ++barUpdates;
        long f, l;
        if (set->GetRecRange(&f, &l))
            set->GetRecDouble(l, set->GetFieldIx("Close"), &value);
    }
    void UpdateFromProvider(CServerDataSubscription*) override { ++providerUpdates; }

    int kind;
    short field;
    int records;
    bool disabled = false, live = true;
    int ownerChanged = 0, snapshotUpdates = 0, barUpdates = 0, providerUpdates = 0, sweep = 0;
    double value = 0;
    IServerDataProvider* provider = nullptr;
};

class RecordingProvider : public IServerDataProvider {
public:
    // Keeps each attached cell plus the key and record count last passed, so tests can see what
    // the manager asked for.
    void AttachCell(CServerDataSubscription* cell, CProviderColumn*, const std::string& key,
                    int records) override
    {
        attached.push_back(cell);
        lastKey = key;
        lastRecords = records;
    }
    void DetachCell(CServerDataSubscription* cell) override { detached.push_back(cell); }
    std::vector<CServerDataSubscription*> attached, detached;
    std::string lastKey;
    int lastRecords = 0;
};

class DataSetManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.SetFeed(&feed);
        // The lambda reads now on every call, so a test moves the manager's clock just by
        // assigning now.
        manager.SetTickSource([this] { return now; });
    }
    // Detaches the feed before the manager and the fake feed are destroyed.
    void TearDown() override { manager.SetFeed(nullptr); }

    FakeFeed feed;
    CDataSetManager manager;
    std::int64_t now = 1000;
};

TEST_F(DataSetManagerTest, SnapshotTokensShareOneSetWhateverTheLetterCase)
{
    RecordingToken a(kSourceSnapshot, 3), b(kSourceSnapshot, 3), bars(kSourceRecords);
    manager.Subscribe(&a, "IBM", 0, false);
    manager.Subscribe(&b, "ibm", 0, false);  // kind 1 attaches at once even when not immediate
    manager.Subscribe(&bars, "IBM", 0, true);
    // IBM and ibm share one snapshot set, and the records token of the same key gets a set of its
    // own kind, hence two shared sets.
    EXPECT_EQ(feed.snapshotCreates, 1);
    EXPECT_EQ(feed.recordCreates, 1);
    EXPECT_EQ(manager.GetSharedSetCount(), 2);
    EXPECT_EQ(a.GetSharedSet(), b.GetSharedSet());
    EXPECT_EQ(a.GetSubscriptionState(), kSubscriptionAttached);
    EXPECT_EQ(manager.GetLiveSnapshotSetCount(), 1);
    EXPECT_EQ(manager.GetLiveRecordSetCount(), 1);
    // Each token was updated once on attachment.
    EXPECT_EQ(a.snapshotUpdates, 1);
    EXPECT_EQ(b.snapshotUpdates, 1);
    EXPECT_EQ(bars.barUpdates, 1);

    // The set goes with its last token.
    manager.Unsubscribe(&a);
    // b still holds the snapshot set, so the feed has not been asked to delete it.
    EXPECT_EQ(feed.snapshotDeletes, 0);
    manager.Unsubscribe(&b);
    EXPECT_EQ(feed.snapshotDeletes, 1);
    manager.Unsubscribe(&bars);
    EXPECT_EQ(feed.recordDeletes, 1);
    EXPECT_EQ(manager.GetSharedSetCount(), 0);
    EXPECT_EQ(manager.GetLiveSnapshotSetCount(), 0);
    EXPECT_EQ(manager.GetLiveRecordSetCount(), 0);
}

TEST_F(DataSetManagerTest, ServerDataAndOwnRecordSetsAreNotShared)
{
    RecordingProvider provider;
    RecordingToken s1(kSourceServerData), s2(kSourceServerData);
    s1.provider = s2.provider = &provider;
    // Server-data tokens go to the provider and never share: each subscription attaches its own
    // cell.
    manager.Subscribe(&s1, "IBM", 3, true);
    manager.Subscribe(&s2, "IBM", 3, true);
    ASSERT_EQ(provider.attached.size(), 2u);
    EXPECT_NE(provider.attached[0], provider.attached[1]);
    // The count passed to the provider is the token's records (0) plus the Subscribe argument (3)
    // plus one.
    EXPECT_EQ(provider.lastRecords, 0 + 3 + 1);
    EXPECT_EQ(s1.providerUpdates, 1);
    // Attachment both updates the token once and sets its sweep to 1.
    EXPECT_EQ(s1.sweep, 1);

    RecordingToken r1(kSourceRecords), r2(kSourceRecords);
    manager.Subscribe(&r1, "IBM,D", 0, true);
    // attachOwn makes a second set for the same key, so the feed creates two record sets.
    manager.Subscribe(&r2, "IBM,D", 0, true, /*attachOwn*/ true);
    EXPECT_EQ(feed.recordCreates, 2);

    // Data arriving for a subscription reach its token; a stale one is refused.
    CServerDataSubscription* sub = s1.GetServerSubscription();
    // The call returns true and the token gets its second provider update, the first one coming
    // from attachment.
    EXPECT_TRUE(manager.NotifyServerData(sub, false));
    EXPECT_EQ(s1.providerUpdates, 2);
    manager.Unsubscribe(&s1);
    // Unsubscribing a server-data token detaches its cell from the provider.
    EXPECT_EQ(provider.detached.size(), 1u);
    manager.Unsubscribe(&s2);
    manager.Unsubscribe(&r1);
    manager.Unsubscribe(&r2);
    EXPECT_EQ(manager.GetSharedSetCount(), 0);
}

TEST_F(DataSetManagerTest, SharingTokenJoinsTheNewestSetOfItsKeyAmongMany)
{
    // Many other sets, and two of the same key and kind (a shared one and an own one): a new
    // token joins the newest of the two, then the older one once the newest is gone.
    std::vector<std::unique_ptr<RecordingToken>> others;
    for (int i = 0; i < 50; ++i) {
        others.push_back(std::make_unique<RecordingToken>(kSourceRecords));
        // Fifty unrelated keys so the lookup has to pick the right set among many.
        manager.Subscribe(others.back().get(), "S" + std::to_string(i) + ",D", 0, true);
    }
    RecordingToken older(kSourceRecords), newer(kSourceRecords), joiner(kSourceRecords),
        later(kSourceRecords), snapshot(kSourceSnapshot, 3);
    manager.Subscribe(&older, "IBM,D", 0, true);
    manager.Subscribe(&snapshot, "IBM,D", 0, true);   // same key, other kind: a set of its own
    manager.Subscribe(&newer, "IBM,D", 0, true, /*attachOwn*/ true);
    ASSERT_NE(older.GetSharedSet(), newer.GetSharedSet());
    // The lowercase key still matches, and of the two IBM,D record sets the one created last is
    // chosen.
    manager.Subscribe(&joiner, "ibm,d", 0, true);
    EXPECT_EQ(joiner.GetSharedSet(), newer.GetSharedSet());
    manager.Unsubscribe(&newer);
    manager.Unsubscribe(&joiner);
    manager.Subscribe(&later, "IBM,D", 0, true);
    EXPECT_EQ(later.GetSharedSet(), older.GetSharedSet());
    EXPECT_NE(snapshot.GetSharedSet(), older.GetSharedSet());
    // Fifty other sets plus older's shared set and the snapshot's set; newer's own set went away
    // with newer and joiner.
    EXPECT_EQ(manager.GetSharedSetCount(), 52);
    for (auto& t : others)
        manager.Unsubscribe(t.get());
    for (RecordingToken* t : {&older, &later, &snapshot})
        manager.Unsubscribe(t);
    EXPECT_EQ(manager.GetSharedSetCount(), 0);
}

TEST_F(DataSetManagerTest, ReattachedTokenLeavesItsOldSetFirst)
{
    RecordingToken t(kSourceSnapshot, 3);
    manager.Subscribe(&t, "IBM", 0, true);
    // Subscribing the same token to another key removes it from its IBM set first, which deletes
    // that set since it was the only member.
    manager.Subscribe(&t, "MSFT", 0, true);
    EXPECT_EQ(feed.snapshotDeletes, 1);
    EXPECT_EQ(manager.GetSharedSetCount(), 1);
    EXPECT_EQ(t.GetSharedSet()->GetKey(), "MSFT");
    manager.Unsubscribe(&t);
}

TEST_F(DataSetManagerTest, QueuedRequestUnsubscribedBeforeTheDrainNeverReachesTheFeed)
{
    RecordingToken t(kSourceRecords), u(kSourceRecords);
    manager.Subscribe(&t, "IBM,D", 0, false);
    manager.Subscribe(&u, "MSFT,D", 0, false);
    manager.Unsubscribe(&t);
    // False means nothing is left queued; the unsubscribed request for IBM,D was dropped before it
    // reached the feed.
    EXPECT_FALSE(manager.ProcessPendingRequests());
    ASSERT_EQ(feed.createdKeys.size(), 1u);
    EXPECT_EQ(feed.createdKeys[0], "MSFT,D");
    manager.Unsubscribe(&u);
}

TEST_F(DataSetManagerTest, QueuedRequestCountsAsPendingUntilDrained)
{
    // The idle handler drains only while requests are pending.
    RecordingToken t(kSourceRecords);
    EXPECT_EQ(manager.GetPendingCount(), 0);
    manager.Subscribe(&t, "IBM,D", 0, false);
    // A request that is not immediate waits in the queue and counts as pending until a drain
    // handles it.
    EXPECT_EQ(manager.GetPendingCount(), 1);
    EXPECT_FALSE(manager.ProcessPendingRequests());
    EXPECT_EQ(manager.GetPendingCount(), 0);
    manager.Unsubscribe(&t);
}

TEST_F(DataSetManagerTest, NestedHoldsNeedTwoReleases)
{
    RecordingToken t(kSourceRecords);
    manager.Subscribe(&t, "IBM,D", 0, false);
    manager.HoldRequests(true);
    manager.HoldRequests(true);
    // While held, the drain creates nothing, even though a request is queued.
    EXPECT_FALSE(manager.ProcessPendingRequests());
    manager.HoldRequests(false);
    // Holds nest: after one of two releases the manager still reports requests as held.
    EXPECT_TRUE(manager.AreRequestsHeld());
    EXPECT_FALSE(manager.ProcessPendingRequests());
    EXPECT_EQ(feed.recordCreates, 0);
    manager.HoldRequests(false);
    EXPECT_FALSE(manager.ProcessPendingRequests());
    // The second release lets the drain create the queued set.
    EXPECT_EQ(feed.recordCreates, 1);
    manager.Unsubscribe(&t);
}

TEST_F(DataSetManagerTest, IdleDrainKeepsToItsBudget)
{
    // Every set creation costs 120 ms of the manager's clock: four fit into one 500-ms drain.
    std::vector<std::unique_ptr<RecordingToken>> tokens;
    for (int i = 0; i < 10; ++i) {
        tokens.push_back(std::make_unique<RecordingToken>(kSourceRecords));
        manager.Subscribe(tokens.back().get(), "S" + std::to_string(i) + ",D", 0, false);
    }
    // Queued requests count before the first drain: the idle handler drains only while any do.
    EXPECT_EQ(manager.GetPendingCount(), 10);
    // Each set the feed creates moves the clock 120 ms forward, so the drain's own work uses up
    // its budget.
    manager.SetTickSource([&] { return now + std::int64_t(feed.recordCreates) * 120; });
    // True means requests are still queued after this drain.
    EXPECT_TRUE(manager.ProcessPendingRequests());
    EXPECT_EQ(feed.recordCreates, 5);  // attached at 0, 120, 240, 360, 480 ms; the 600-ms check stops
    EXPECT_EQ(manager.GetPendingCount(), 5);
    EXPECT_FALSE(manager.ProcessPendingRequests());  // the last five fit, nothing remains
    EXPECT_EQ(feed.recordCreates, 10);
    EXPECT_EQ(manager.GetPendingCount(), 0);
    for (auto& t : tokens)
        manager.Unsubscribe(t.get());
}

TEST_F(DataSetManagerTest, SecondRecordTokenGrowsTheSharedSet)
{
    RecordingToken a(kSourceRecords, -1, 10), b(kSourceRecords, -1, 50);
    manager.Subscribe(&a, "IBM,D", 1, true);
    // The first record set is sized to the token's 10 records plus the Subscribe argument 1 plus
    // 2, which is 13.
    EXPECT_EQ(feed.OnlyRecords()->initCount, 10 + 1 + 2);
    manager.Subscribe(&b, "IBM,D", 1, true);
    ASSERT_EQ(feed.OnlyRecords()->setNRecs.size(), 1u);
    // The joining token needs more records, so the shared set is grown once to 50 + 1 + 2 = 53
    // rather than a second set being made.
    EXPECT_EQ(feed.OnlyRecords()->setNRecs[0], 50 + 1 + 2);
    manager.Unsubscribe(&a);
    manager.Unsubscribe(&b);
}

TEST_F(DataSetManagerTest, SnapshotUpdatesReachOnlyTokensOfChangedFields)
{
    RecordingToken last(kSourceSnapshot, 3), bid(kSourceSnapshot, 6), title(kSourceSnapshot, 32),
        all(kSourceSnapshot, -1), notLive(kSourceSnapshot, 3), off(kSourceSnapshot, 3);
    notLive.live = false;
    off.disabled = true;
    for (RecordingToken* t : {&last, &bid, &title, &all, &notLive, &off})
        manager.Subscribe(t, "IBM", 0, true);
    FakeSnapshotSet* set = feed.OnlySnapshot();
    ASSERT_NE(set, nullptr);
    set->values[3] = 101.5;
    set->Notify({3, 12});
    // Two updates: one on attachment and one for field 3 in the changed list.
    EXPECT_EQ(last.snapshotUpdates, 2);
    EXPECT_DOUBLE_EQ(last.value, 101.5);
    EXPECT_EQ(bid.snapshotUpdates, 1);    // not among the changed fields
    EXPECT_EQ(title.snapshotUpdates, 2);  // 32 is always updated
    EXPECT_EQ(all.snapshotUpdates, 2);    // no field: everything concerns it
    // A token that is not live has MarkOwnerChanged called instead; a disabled token gets neither.
    EXPECT_EQ(notLive.ownerChanged, 1);
    EXPECT_EQ(off.snapshotUpdates, 1);    // only the attachment's own update
    EXPECT_EQ(off.ownerChanged, 0);
    set->Notify({12});
    // Only field 12 changed, so the token of field 3 gets no third update.
    EXPECT_EQ(last.snapshotUpdates, 2);
    // A null list means anything may have changed.
    set->sink->OnSnapshotFields(set, 0, nullptr);
    EXPECT_EQ(bid.snapshotUpdates, 2);
    for (RecordingToken* t : {&last, &bid, &title, &all, &notLive, &off})
        manager.Unsubscribe(t);
}

TEST_F(DataSetManagerTest, SnapshotUpdatesFollowTheJoiningOrderAsTokensComeAndGo)
{
    // Enough tokens on one set that some are kept beyond the list object's own room; tokens
    // leave from both parts and join again at the end.
    struct OrderToken : RecordingToken {
        // Each update also appends the token to the shared log, which records the order of
        // delivery.
        explicit OrderToken(std::vector<OrderToken*>* log) : RecordingToken(kSourceSnapshot, 3), log(log) {}
        void UpdateFromSnapshot(CFeedSnapshotSet* set) override
        {
            RecordingToken::UpdateFromSnapshot(set);
            log->push_back(this);
        }
        std::vector<OrderToken*>* log;
    };
    std::vector<OrderToken*> log;
    std::vector<std::unique_ptr<OrderToken>> tokens;
    for (int i = 0; i < 9; ++i) {
        tokens.push_back(std::make_unique<OrderToken>(&log));
        manager.Subscribe(tokens.back().get(), "IBM", 0, true);
    }
    FakeSnapshotSet* set = feed.OnlySnapshot();
    ASSERT_NE(set, nullptr);
    // Notifies a change of field 3, turns each logged token into its index in tokens, and compares
    // that sequence with the expected one.
    const auto updatedInOrder = [&](std::vector<int> expected) {
        log.clear();
        set->Notify({3});
        std::vector<int> got;
        for (OrderToken* t : log)
            got.push_back(int(std::find_if(tokens.begin(), tokens.end(),
                                           [t](const auto& p) { return p.get() == t; }) - tokens.begin()));
        EXPECT_EQ(got, expected);
    };
    updatedInOrder({0, 1, 2, 3, 4, 5, 6, 7, 8});
    for (int i : {1, 6, 8})
        manager.Unsubscribe(tokens[size_t(i)].get());
    updatedInOrder({0, 2, 3, 4, 5, 7});
    // Token 1 joins again and is now served last, after every token that stayed.
    manager.Subscribe(tokens[1].get(), "IBM", 0, true);
    updatedInOrder({0, 2, 3, 4, 5, 7, 1});
    for (int i : {0, 2, 3, 4, 5, 7})
        manager.Unsubscribe(tokens[size_t(i)].get());
    updatedInOrder({1});
    manager.Unsubscribe(tokens[1].get());
    EXPECT_EQ(manager.GetSharedSetCount(), 0);
}

TEST_F(DataSetManagerTest, NotificationsOfAForeignSetAreIgnored)
{
    RecordingToken a(kSourceRecords), b(kSourceRecords);
    manager.Subscribe(&a, "IBM,D", 0, true);
    manager.Subscribe(&b, "MSFT,D", 0, true);
    // The sink belongs to a's record set; handing it b's set must not reach a's token.
    auto* sinkA = a.GetSharedSet()->GetRecordSet()->GetSink();
    sinkA->OnUpdate(b.GetSharedSet()->GetRecordSet(), 4, 0, 0, 0);
    // Still only the update from attachment.
    EXPECT_EQ(a.barUpdates, 1);
    sinkA->OnUpdate(a.GetSharedSet()->GetRecordSet(), 4, 0, 0, 0);
    EXPECT_EQ(a.barUpdates, 2);
    manager.Unsubscribe(&a);
    manager.Unsubscribe(&b);
}

TEST_F(DataSetManagerTest, RefusedSubscriptionIsRetriedLater)
{
    RecordingToken t(kSourceSnapshot, 3);
    // With refuse at 1 the feed turns down the first creation; as the counts below show, the retry
    // succeeds.
    feed.refuse = 1;
    manager.Subscribe(&t, "IBM", 0, true);
    EXPECT_EQ(t.GetSharedSet(), nullptr);
    EXPECT_EQ(t.GetSubscriptionState(), kSubscriptionDetached);
    EXPECT_EQ(manager.GetFailedCount(), 1);
    EXPECT_EQ(manager.GetLiveSnapshotSetCount(), 0);

    // Not at once: the drain waits a while between retries.
    manager.ProcessPendingRequests();
    // Retry time has not yet come, so the drain does not ask the feed again.
    EXPECT_EQ(feed.snapshotCreates, 1);
    // Moving the clock by exactly the retry interval makes the next drain retry.
    now += CDataSetManager::kRetryIntervalMs;
    manager.ProcessPendingRequests();
    EXPECT_EQ(feed.snapshotCreates, 2);
    EXPECT_EQ(t.GetSubscriptionState(), kSubscriptionAttached);
    EXPECT_EQ(manager.GetFailedCount(), 0);
    manager.Unsubscribe(&t);

    // A reconnect retries at once; an unsubscribed token is forgotten.
    RecordingToken u(kSourceRecords), gone(kSourceRecords);
    feed.refuse = 2;
    manager.Subscribe(&u, "IBM,D", 0, true);
    manager.Subscribe(&gone, "MSFT,D", 0, true);
    manager.Unsubscribe(&gone);
    // Retries without moving the clock; only u is asked for again, since gone was dropped when it
    // unsubscribed.
    manager.RetryFailedSubscriptions();
    manager.ProcessPendingRequests();
    EXPECT_EQ(u.GetSubscriptionState(), kSubscriptionAttached);
    EXPECT_EQ(feed.createdKeys.back(), "IBM,D");
    manager.Unsubscribe(&u);
}

TEST_F(DataSetManagerTest, NoFeedYetMeansRetryOnceItExists)
{
    manager.SetFeed(nullptr);
    RecordingToken t(kSourceSnapshot, 3);
    // With no feed the subscription fails and is counted for a later retry.
    manager.Subscribe(&t, "IBM", 0, true);
    EXPECT_EQ(manager.GetFailedCount(), 1);
    manager.SetFeed(&feed);
    manager.RetryFailedSubscriptions();
    manager.ProcessPendingRequests();
    EXPECT_EQ(t.GetSubscriptionState(), kSubscriptionAttached);
    manager.Unsubscribe(&t);
}

TEST_F(DataSetManagerTest, PlaceholderAndSymbolLessKeysAskNothing)
{
    RecordingToken a(kSourceSnapshot, 3), b(kSourceRecords);
    manager.Subscribe(&a, "(Looking up...)", 0, true);
    manager.Subscribe(&b, ",D", 0, true);
    // A placeholder key and a key with nothing before the comma create no set and are not counted
    // as failed.
    EXPECT_EQ(feed.snapshotCreates + feed.recordCreates, 0);
    EXPECT_EQ(manager.GetFailedCount(), 0);
    EXPECT_EQ(manager.GetSharedSetCount(), 0);
}

TEST_F(DataSetManagerTest, DeferredSubscriptionWaitsForTheDrain)
{
    RecordingToken t(kSourceSnapshot, 3);
    int wakeups = 0;
    manager.SetPendingWorkNotifier([&] { ++wakeups; });
    manager.SubscribeDeferred(&t, "IBM", 0);
    // Queuing the deferred request calls the notifier once and asks the feed for nothing until the
    // drain.
    EXPECT_EQ(wakeups, 1);
    EXPECT_EQ(feed.snapshotCreates, 0);
    manager.ProcessPendingRequests();
    EXPECT_EQ(t.GetSubscriptionState(), kSubscriptionAttached);
    manager.Unsubscribe(&t);
}

TEST_F(DataSetManagerTest, OptionUnderlyingComesFromTheFilledDescriptionWithoutWaiting)
{
    RecordingToken t(kSourceSnapshot, 3);
    feed.resolved["OPRA:IBMCT"] = "OPRA:IBMCT";
    manager.Subscribe(&t, "OPRA:IBMCT", 0, true);
    // No underlying until the set's title holds a real description; the placeholder title also
    // gives an empty result.
    EXPECT_EQ(manager.GetOptionUnderlying("OPRA:IBMCT", kSourceSnapshot), "");  // no title yet
    feed.OnlySnapshot()->title = "(Looking up...)";
    EXPECT_EQ(manager.GetOptionUnderlying("OPRA:IBMCT", kSourceSnapshot), "");
    feed.OnlySnapshot()->title = "IBM MAR27 100.00 CALL";
    // The lookup matches the key in any letter case but only within the given kind; for the
    // records kind there is no such set.
    EXPECT_EQ(manager.GetOptionUnderlying("opra:ibmct", kSourceSnapshot), "IBM");
    EXPECT_EQ(manager.GetOptionUnderlying("OPRA:IBMCT", kSourceRecords), "");
    manager.Unsubscribe(&t);
}

} // namespace
