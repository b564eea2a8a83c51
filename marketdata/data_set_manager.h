#pragma once
// CDataSetManager: connects the formula engine's market-data tokens to the feed and to the field
// providers. A token subscribes with a key (symbol, or symbol and interval as the feed's create
// operations take it) and its source kind; every token of equal key and kind shares one feed set,
// created through the feed for the first and deleted with the last. Subscriptions that need not
// be attached at once are queued and attached in the application's idle time, at most 500 ms per
// idle call and not at all while a bulk operation holds the requests.
//
// Threads and locks. The library calls the sets' sinks on its own threads; everything else runs
// on the main thread. Lock order:
//     incoming-queue lock -> ready-queue lock -> set-list lock -> a set's read lock
//         -> a formula's lock
// The retry and deferred lists have leaf locks of their own, never held while taking another.
// Token updates (on the library's threads) hold a set's read lock and so must never call back
// into Subscribe or Unsubscribe: they use SubscribeDeferred.

#include "formula/formula_blocks.h"
#include "marketdata/data_set_subscriber.h"
#include "marketdata/symbol_cache.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CDataFeed;
class CSharedDataSet;
class CServerDataSubscription;
class IServerDataProvider;

// A queued subscription.
struct SDataSetRequest {
    CDataSetSubscriber* token = nullptr;
    std::string key;
    int flags = 0;
};

class CDataSetManager {
public:
    CDataSetManager();
    ~CDataSetManager();
    CDataSetManager(const CDataSetManager&) = delete;
    CDataSetManager& operator=(const CDataSetManager&) = delete;

    // --- Life ---
    // Keeps the folder of the symbol cache file and loads the cache. Once at start-up.
    void Init(const std::string& programFolder);
    // Deletes queued requests, writes and clears the symbol cache. Shared sets go with their
    // tokens. Once at exit.
    void Shutdown();
    // The feed sets are created through; the application sets it right after creating the feed.
    void SetFeed(CDataFeed* feed);
    CDataFeed* GetFeed() const { return m_feed.load(); }

    // --- Subscriptions (main thread) ---
    // Quote fields (kind 1) and immediate subscriptions attach at once; the others are queued
    // for the idle drain. attachOwn keeps a record-series token from sharing a set. Always true.
    bool Subscribe(CDataSetSubscriber* token, const std::string& key, int flags, bool immediate,
                   bool attachOwn = false);
    // Takes the token off its queued request, its failed-request retry, and its shared set
    // (deleting the set when it was the last token).
    void Unsubscribe(CDataSetSubscriber* token);
    // Any thread, any lock held (a token's update may call it): queues a subscription for the
    // next idle drain, whatever its kind.
    void SubscribeDeferred(CDataSetSubscriber* token, const std::string& key, int flags);

    // Holds nest; a release with no hold is ignored, so a stray one cannot leave the requests
    // held for good. Bulk work holds through CRequestHold, which releases however it ends.
    void HoldRequests(bool hold);
    bool AreRequestsHeld() const { return m_holdCount.load() != 0; }
    // Requests waiting for the idle drain: queued, ready and deferred (what the status bar counts
    // as items remaining). Failed subscriptions waiting for their retry are not among them.
    int GetPendingCount();
    // The idle drain: attaches queued requests for at most budgetMs (the idle handler gives it
    // a short slice of the 500 ms); true while work remains. Subscriptions whose set could not
    // be created are retried here (at most every few seconds) and on RetryFailedSubscriptions:
    // the idle handler calls it on every pass for that, even when nothing is pending.
    bool ProcessPendingRequests(std::int64_t budgetMs = kDrainBudgetMs);
    // Deletes every queued request (before the application closes all documents).
    void ClearPendingRequests();
    // Queues every failed subscription again (the feed reconnected).
    void RetryFailedSubscriptions();
    int GetFailedCount();

    // Field providers report new data for a subscription. noCheck: update at once; else only when
    // the subscription still belongs to a shared set (answered).
    bool NotifyServerData(CServerDataSubscription* subscription, bool noCheck);
    // A field provider is going away: every cell it serves is taken off it and left without a
    // provider (CServerDataSubscription::ForgetProvider), so that no cell or formula that outlives
    // it calls it again. Main thread, before the provider is freed.
    void ForgetServerDataProvider(IServerDataProvider* provider);

    // The underlying of an option from the description of a shared set of (key, kind) that the
    // feed has already filled: never waits. Empty when not known yet; the token then subscribes
    // to the option's snapshot and learns the underlying from its update.
    std::string GetOptionUnderlying(const std::string& key, int kind);

    // The price type of a symbol's quotes, from the quote set a window already holds for it (a
    // sheet row's): 0 while no such set exists or the feed has not said. Never asks the feed.
    std::uint8_t QuotePriceType(const std::string& symbol);

    // --- Numbers for the status windows ---
    std::int32_t GetLiveSnapshotSetCount() const { return m_liveSnapshotSets.load(); }
    std::int32_t GetLiveRecordSetCount() const { return m_liveRecordSets.load(); }
    int GetSharedSetCount();

    // --- Symbol qualification (main thread) ---
    // The feed's qualified form of a typed symbol (see ParseQualifySymbol).
    std::string QualifySymbol(const std::string& text, bool noLookup);
    CSymbolCache& SymbolCache() { return m_symbolCache; }
    // The instrument a symbol text names, as the feed resolves it, in upper case ("ibm" and
    // "ISLD:IBM" give "NYSE:IBM"); a text the feed does not resolve, a list or an expression is
    // its own name (upper case, blanks trimmed). Each text is asked of the feed once.
    std::string InstrumentName(const std::string& symbol);
    // See the free IsSameInstrument below.
    bool IsSameInstrument(const std::string& a, const std::string& b);
    void LoadSymbolCache() { m_symbolCache.Load(); }
    void SaveSymbolCache() { m_symbolCache.Save(); }
    void ClearSymbolCache() { m_symbolCache.Clear(); }
    void DeleteSymbolCacheFile() { m_symbolCache.DeleteFile(); }

    // --- Hooks ---
    // Called (on any thread) when work arrives for the idle drain, so the application can wake
    // its idle handler.
    void SetPendingWorkNotifier(std::function<void()> notify);
    // Milliseconds of a monotonic clock; tests replace it to step time.
    void SetTickSource(std::function<std::int64_t()> ticks);
    // How long the drain works per call, and how soon a failed subscription is tried again.
    static constexpr std::int64_t kDrainBudgetMs = 500;
    static constexpr std::int64_t kRetryIntervalMs = 5000;

    // Used by CSharedDataSet.
    void CountSnapshotSet(int delta) { m_liveSnapshotSets += delta; }
    void CountRecordSet(int delta) { m_liveRecordSets += delta; }

private:
    void AttachToken(CDataSetSubscriber* token, const std::string& key, int flags, bool attachOwn);
    // Takes a token off its shared set (set-list lock held); deletes the set when left empty.
    void DetachTokenLocked(CDataSetSubscriber* token);
    // The sets by kind and key (letter case ignored, as sets match keys), oldest first; kept
    // beside m_sets under the set-list lock so that attaching does not walk every set.
    static std::string SetIndexKey(const std::string& key, int kind);
    void AddSetLocked(CSharedDataSet* set);
    void RemoveSetLocked(CSharedDataSet* set);
    void QueueIncoming(std::unique_ptr<SDataSetRequest> request);
    void MoveDeferredAndRetries(bool retryNow);
    void NotifyPendingWork();
    std::int64_t Now() const;

    std::atomic<CDataFeed*> m_feed{nullptr};
    std::atomic<int> m_holdCount{0};
    std::atomic<std::int32_t> m_liveSnapshotSets{0};
    std::atomic<std::int32_t> m_liveRecordSets{0};

    std::mutex m_incomingLock;
    std::deque<std::unique_ptr<SDataSetRequest>> m_incoming;
    std::mutex m_readyLock;
    std::deque<std::unique_ptr<SDataSetRequest>> m_ready;
    std::mutex m_setListLock;
    // Their entries live in the formulas' blocks, with the sets (formula/formula_blocks.h).
    using SetList = std::vector<CSharedDataSet*, TFormulaBlockAllocator<CSharedDataSet*>>;
    // A look-up, not a walk, when a token leaves.
    std::unordered_set<CSharedDataSet*, std::hash<CSharedDataSet*>, std::equal_to<CSharedDataSet*>,
                       TFormulaBlockAllocator<CSharedDataSet*>>
        m_sets;
    std::unordered_map<std::string, SetList, std::hash<std::string>, std::equal_to<std::string>,
                       TFormulaBlockAllocator<std::pair<const std::string, SetList>>>
        m_setIndex;

    // Leaf locks.
    std::mutex m_deferredLock;
    std::vector<std::unique_ptr<SDataSetRequest>> m_deferred;
    std::mutex m_failedLock;
    std::vector<std::unique_ptr<SDataSetRequest>> m_failed;
    std::int64_t m_lastRetryTick = 0;

    std::mutex m_hookLock;
    std::function<void()> m_notifyPendingWork;
    std::function<std::int64_t()> m_ticks;

    // Opens a snapshot set of the text and waits (eight 50-ms waits at most) for the feed to
    // resolve it; false when it does not.
    bool AskFeedToResolve(const std::string& text, std::string* resolved);
    // InstrumentName, and whether the feed resolved the text (else the name is the text).
    std::string ResolveInstrument(const std::string& symbol, bool* resolved);

    std::string m_programFolder;
    CSymbolCache m_symbolCache;

    // Instrument names asked of the feed (typed text in upper case -> name); a leaf lock.
    struct SInstrumentName {
        std::string name;
        bool resolved = false;
        std::int64_t askAgainAt = 0;
    };
    static constexpr std::int64_t kAskAgainMs = 30000;
    std::mutex m_instrumentLock;
    std::unordered_map<std::string, SInstrumentName> m_instruments;
};

// The manager of the process.
CDataSetManager& TheDataSetManager();

// Holds a manager's requests for as long as it lives (a bulk change of rows or windows), and
// releases them however the work ends: an early return or an exception leaves nothing held.
class CRequestHold {
public:
    explicit CRequestHold(CDataSetManager& manager = TheDataSetManager()) : m_manager(manager)
    {
        m_manager.HoldRequests(true);
    }
    ~CRequestHold() { m_manager.HoldRequests(false); }
    CRequestHold(const CRequestHold&) = delete;
    CRequestHold& operator=(const CRequestHold&) = delete;

private:
    CDataSetManager& m_manager;
};

// The qualified form of a typed symbol, asked of the feed once and then kept in the symbol cache:
// blanks trimmed; an empty text, one beginning with "[" or a digit comes back as it is; a cached
// symbol from the cache; with noLookup a plain word (no blank, no comma) as it is; an already
// qualified word ("INDEX:COMPX") as it is; otherwise the feed resolves it within eight 50-ms
// waits, or the trimmed text comes back unchanged. Main thread.
std::string ParseQualifySymbol(const std::string& text, bool noLookup = false);

// Whether two symbol texts name one instrument: the one answer every window gives ("IBM",
// "nyse:ibm" and "NYSE:IBM" are one; so are the feed's aliases of a symbol). Texts compare
// ignoring case and surrounding blanks; otherwise the feed resolves each (once per text, see
// CDataSetManager::InstrumentName); where it cannot, a short symbol names the qualified one of
// its ticker. Two empty texts are the same, an empty and a non-empty one are not. Stored
// symbols keep the text the user gave; only the question goes here.
bool IsSameInstrument(const std::string& a, const std::string& b);
