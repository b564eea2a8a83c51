#pragma once
// What the data-set manager needs of a market-data token. Formula tokens implement it; tests
// implement it with small recording subscribers.
//
// Threads: the Update* operations are called on the library's threads (or on the main thread)
// with the set's read lock held (kind 3: the subscription's token lock). Everything else is
// called on the main thread. An Update* implementation may take its formula's lock (set read lock
// first, formula lock second) but must never take a data-set manager lock: a re-subscription
// asked for from inside an update goes through CDataSetManager::SubscribeDeferred.

#include "marketdata/feed_sets.h"

#include <cstdint>

class CSharedDataSet;
class CServerDataSubscription;
class IServerDataProvider;
class CProviderColumn;

// Source kinds of a subscription.
enum DataSetSourceKind : int {
    kSourceNone = 0,
    kSourceSnapshot = 1,   // quote fields of a snapshot set
    kSourceRecords = 2,    // a bar or tick series
    kSourceServerData = 3, // a field provider's cell
    kSourceGreek = 4,      // takes no data of its own (its inputs do)
};

// Subscription states.
inline constexpr int kSubscriptionDetached = 0;
inline constexpr int kSubscriptionAttached = 183;

class CDataSetSubscriber {
public:
    virtual ~CDataSetSubscriber() = default;

    // --- What the token is ---
    virtual bool TakesNoData() const { return GetSourceKind() == kSourceGreek; }
    virtual int GetSourceKind() const = 0;
    virtual bool IsDisabled() const { return false; }
    // Live tokens are updated; others only mark their formula changed.
    virtual bool IsLive() const { return true; }
    // Snapshot tokens: the quote field read (-1 none) and whether every change concerns it.
    virtual short GetFieldIndex() const { return -1; }
    virtual bool WantsAllFields() const { return false; }
    // Record tokens: how many records the series must hold (absolute value).
    virtual int GetRecordsNeeded() const { return 0; }
    // Raises the owning formula's changed flag (any thread).
    virtual void MarkOwnerChanged() = 0;
    // The manager took the token off its set (main thread).
    virtual void OnDetached() {}
    // Kind 3.
    virtual void SetSweep(int value) {}
    virtual DWORD GetOwnerValue() const { return 0; }
    virtual IServerDataProvider* GetProvider() const { return nullptr; }
    virtual CProviderColumn* GetProviderField() const { return nullptr; }
    // The token's provider is going away: it must not be read or asked again (main thread).
    virtual void ForgetProvider() {}
    // The owning formula's context, handed to the provider with the cell.
    virtual void* GetOwnerContext() const { return nullptr; }

    // Memory a push update reads and writes besides the subscriber itself (a formula token and
    // its formula). The subscriber list asks for all of it before updating, so that an update
    // waits for memory once rather than once for each object it reaches through another. Read
    // when the token joins a list or is refreshed there; never dereferenced by the list.
    struct Footprint {
        const void* at[2] = {};
        std::uint32_t bytes[2] = {};
        // The cache lines of the subscriber itself that an update reads, from the one the
        // subscriber starts in.
        std::uint8_t ownLines = 2;
    };
    virtual Footprint GetUpdateFootprint() const { return {}; }

    // --- Push updates ---
    virtual void UpdateFromSnapshot(CFeedSnapshotSet* set) = 0;
    virtual void UpdateFromBars(CFeedTRecordSet* set) = 0;
    virtual void UpdateFromProvider(CServerDataSubscription* subscription) {}

    // --- Written by the data-set manager (main thread) ---
    CSharedDataSet* GetSharedSet() const { return m_sharedSet; }
    int GetSubscriptionState() const { return m_subscriptionState; }
    // The feed set the token reads (snapshot or record wrapper), null before attachment.
    CFeedSet* GetFeedSet() const { return m_feedSet; }
    CServerDataSubscription* GetServerSubscription() const { return m_serverSubscription; }

private:
    friend class CDataSetManager;
    friend class CSharedDataSet;
    CSharedDataSet* m_sharedSet = nullptr;
    CFeedSet* m_feedSet = nullptr;
    CServerDataSubscription* m_serverSubscription = nullptr;
    // Last: a derived class's first small fields take the bytes after it, in the cache line
    // these share with the vtable pointer (see CTokenBinding).
    int m_subscriptionState = kSubscriptionDetached;
};
