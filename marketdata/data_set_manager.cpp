#include "marketdata/data_set_manager.h"

#include "marketdata/data_feed.h"
#include "marketdata/qualify_event_sink.h"
#include "marketdata/server_data_subscription.h"
#include "marketdata/shared_data_set.h"

#include "util/debug_log.h"

#include <algorithm>
#include <charconv>
#include <chrono>

CDataSetManager& TheDataSetManager()
{
    static CDataSetManager manager;
    return manager;
}

CDataSetManager::CDataSetManager()
{
    m_sets.reserve(100);
}

CDataSetManager::~CDataSetManager() = default;

void CDataSetManager::Init(const std::string& programFolder)
{
    m_programFolder = programFolder;
    m_symbolCache.SetFolder(programFolder);
    m_symbolCache.Load();
}

void CDataSetManager::Shutdown()
{
    ClearPendingRequests();
    {
        std::lock_guard lock(m_deferredLock);
        m_deferred.clear();
    }
    {
        std::lock_guard lock(m_failedLock);
        m_failed.clear();
    }
    m_symbolCache.Save();
    m_symbolCache.Clear();
}

void CDataSetManager::SetFeed(CDataFeed* feed)
{
    m_feed.store(feed);
    // Another feed may resolve names otherwise.
    std::lock_guard lock(m_instrumentLock);
    m_instruments.clear();
}

void CDataSetManager::SetPendingWorkNotifier(std::function<void()> notify)
{
    std::lock_guard lock(m_hookLock);
    m_notifyPendingWork = std::move(notify);
}

void CDataSetManager::SetTickSource(std::function<std::int64_t()> ticks)
{
    std::lock_guard lock(m_hookLock);
    m_ticks = std::move(ticks);
}

std::int64_t CDataSetManager::Now() const
{
    if (m_ticks)
        return m_ticks();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CDataSetManager::NotifyPendingWork()
{
    std::function<void()> notify;
    {
        std::lock_guard lock(m_hookLock);
        notify = m_notifyPendingWork;
    }
    if (notify)
        notify();
}

// --- Subscriptions ------------------------------------------------------------------------------

bool CDataSetManager::Subscribe(CDataSetSubscriber* token, const std::string& key, int flags,
                                bool immediate, bool attachOwn)
{
    if (!token || token->TakesNoData())
        return true;
    if (!immediate && token->GetSourceKind() != kSourceSnapshot) {
        // A queued request is attached sharing (the attach option is not kept).
        QueueIncoming(std::make_unique<SDataSetRequest>(SDataSetRequest{token, key, flags}));
        return true;
    }
    AttachToken(token, key, flags, attachOwn);
    return true;
}

void CDataSetManager::QueueIncoming(std::unique_ptr<SDataSetRequest> request)
{
    {
        std::lock_guard lock(m_incomingLock);
        m_incoming.push_back(std::move(request));
    }
    NotifyPendingWork();
}

void CDataSetManager::SubscribeDeferred(CDataSetSubscriber* token, const std::string& key,
                                        int flags)
{
    if (!token || token->TakesNoData())
        return;
    {
        std::lock_guard lock(m_deferredLock);
        m_deferred.push_back(std::make_unique<SDataSetRequest>(SDataSetRequest{token, key, flags}));
    }
    NotifyPendingWork();
}

namespace {

// Removes the first request of the token from a queue; true when there was one.
template <class Queue>
bool RemoveFirstRequest(Queue& queue, CDataSetSubscriber* token)
{
    auto it = std::find_if(queue.begin(), queue.end(),
                           [token](const auto& r) { return r->token == token; });
    if (it == queue.end())
        return false;
    queue.erase(it);
    return true;
}

// Removes every request of the token (lists where a token may have piled up several).
template <class Queue>
void RemoveAllRequests(Queue& queue, CDataSetSubscriber* token)
{
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [token](const auto& r) { return r->token == token; }),
                queue.end());
}

} // namespace

void CDataSetManager::Unsubscribe(CDataSetSubscriber* token)
{
    if (!token || token->TakesNoData())
        return;
    {
        std::lock_guard lock(m_incomingLock);
        RemoveFirstRequest(m_incoming, token);
    }
    {
        std::lock_guard lock(m_readyLock);
        RemoveFirstRequest(m_ready, token);
    }
    // A token going away must leave nothing behind that names it: deferred re-subscriptions and
    // retries would otherwise reach a deleted token.
    {
        std::lock_guard lock(m_deferredLock);
        RemoveAllRequests(m_deferred, token);
    }
    {
        std::lock_guard lock(m_failedLock);
        RemoveAllRequests(m_failed, token);
    }
    std::lock_guard lock(m_setListLock);
    DetachTokenLocked(token);
}

void CDataSetManager::DetachTokenLocked(CDataSetSubscriber* token)
{
    CSharedDataSet* set = token->m_sharedSet;
    if (!set)
        return;
    if (m_sets.count(set) == 0)
        return;
    set->RemoveToken(token);
    token->m_sharedSet = nullptr;
    token->m_feedSet = nullptr;
    token->m_serverSubscription = nullptr;
    token->m_subscriptionState = kSubscriptionDetached;
    token->OnDetached();
    if (set->IsUnused()) {
        RemoveSetLocked(set);
        delete set;
    }
}

std::string CDataSetManager::SetIndexKey(const std::string& key, int kind)
{
    // Made for every token that subscribes: one allocation at most, no formatter.
    char prefix[16];
    const char* const prefixEnd = std::to_chars(prefix, prefix + sizeof prefix, kind).ptr;
    std::string k;
    k.reserve(size_t(prefixEnd - prefix) + 1 + key.size());
    k.append(prefix, size_t(prefixEnd - prefix));
    k += ':';
    for (const char c : key)
        k += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return k;
}

void CDataSetManager::AddSetLocked(CSharedDataSet* set)
{
    m_sets.insert(set);
    m_setIndex[SetIndexKey(set->GetKey(), set->GetKind())].push_back(set);
}

void CDataSetManager::RemoveSetLocked(CSharedDataSet* set)
{
    m_sets.erase(set);
    const auto entry = m_setIndex.find(SetIndexKey(set->GetKey(), set->GetKind()));
    if (entry == m_setIndex.end())
        return;
    SetList& same = entry->second;
    same.erase(std::remove(same.begin(), same.end(), set), same.end());
    if (same.empty())
        m_setIndex.erase(entry);
}

void CDataSetManager::AttachToken(CDataSetSubscriber* token, const std::string& key, int flags,
                                  bool attachOwn)
{
    const int kind = token->GetSourceKind();
    bool attached = false;
    {
        std::lock_guard lock(m_setListLock);
        if (token->m_subscriptionState == kSubscriptionAttached || token->m_sharedSet) {
            DetachTokenLocked(token);
            token->m_subscriptionState = kSubscriptionDetached;
        }
        const bool share = kind != kSourceServerData && !(kind == kSourceRecords && attachOwn);
        if (share) {
            // The newest matching set, as a walk from the newest would find it.
            const auto entry = m_setIndex.find(SetIndexKey(key, kind));
            if (entry != m_setIndex.end()) {
                const SetList& same = entry->second;
                for (auto it = same.rbegin(); it != same.rend(); ++it) {
                    if ((*it)->IsValid() && (*it)->Matches(key, kind)) {
                        (*it)->AddToken(token, flags);
                        token->m_subscriptionState = kSubscriptionAttached;
                        attached = true;
                        break;
                    }
                }
            }
        }
    }
    if (attached)
        return;

    // Created outside the set-list lock: creating a feed set may take a while.
    auto* set = new CSharedDataSet(this, token, key, flags);
    if (set->IsValid()) {
        std::lock_guard lock(m_setListLock);
        AddSetLocked(set);
        token->m_subscriptionState = kSubscriptionAttached;
        return;
    }
    const bool retry = set->ShouldRetry();
    token->m_sharedSet = nullptr;
    token->m_feedSet = nullptr;
    token->m_serverSubscription = nullptr;
    delete set;
    if (retry) {
        // Not left empty for good: tried again on the next drain after a pause, or at once when
        // the feed reconnects.
        std::lock_guard lock(m_failedLock);
        if (m_failed.empty())
            m_lastRetryTick = Now();
        m_failed.push_back(std::make_unique<SDataSetRequest>(SDataSetRequest{token, key, flags}));
    }
}

void CDataSetManager::HoldRequests(bool hold)
{
    if (hold) {
        ++m_holdCount;
        return;
    }
    int count = m_holdCount.load();
    while (count > 0 && !m_holdCount.compare_exchange_weak(count, count - 1)) {
    }
}

int CDataSetManager::GetPendingCount()
{
    // Requests queued from another thread, and those made inside a market-data update, wait
    // for the same drain as the ready ones, and the user waits for them alike.
    int count = 0;
    {
        std::lock_guard lock(m_readyLock);
        count += int(m_ready.size());
    }
    {
        std::lock_guard lock(m_incomingLock);
        count += int(m_incoming.size());
    }
    std::lock_guard lock(m_deferredLock);
    return count + int(m_deferred.size());
}

int CDataSetManager::GetFailedCount()
{
    std::lock_guard lock(m_failedLock);
    return int(m_failed.size());
}

int CDataSetManager::GetSharedSetCount()
{
    std::lock_guard lock(m_setListLock);
    return int(m_sets.size());
}

void CDataSetManager::RetryFailedSubscriptions()
{
    std::vector<std::unique_ptr<SDataSetRequest>> failed;
    {
        std::lock_guard lock(m_failedLock);
        failed.swap(m_failed);
    }
    if (failed.empty())
        return;
    {
        std::lock_guard lock(m_incomingLock);
        for (auto& r : failed)
            m_incoming.push_back(std::move(r));
    }
    NotifyPendingWork();
}

void CDataSetManager::MoveDeferredAndRetries(bool retryNow)
{
    std::vector<std::unique_ptr<SDataSetRequest>> moved;
    {
        std::lock_guard lock(m_deferredLock);
        moved.swap(m_deferred);
    }
    {
        std::lock_guard lock(m_failedLock);
        if (!m_failed.empty() && (retryNow || Now() - m_lastRetryTick >= kRetryIntervalMs)) {
            for (auto& r : m_failed)
                moved.push_back(std::move(r));
            m_failed.clear();
            m_lastRetryTick = Now();
        }
    }
    if (moved.empty())
        return;
    std::lock_guard lock(m_incomingLock);
    for (auto& r : moved)
        m_incoming.push_back(std::move(r));
}

bool CDataSetManager::ProcessPendingRequests(std::int64_t budgetMs)
{
    if (AreRequestsHeld())
        return false;
    MoveDeferredAndRetries(false);
    const std::int64_t t0 = Now();
    for (;;) {
        if (Now() >= t0 + budgetMs)
            return true;
        {
            std::lock_guard incoming(m_incomingLock);
            if (!m_incoming.empty()) {
                for (auto& r : m_incoming) {
                    std::lock_guard ready(m_readyLock);
                    m_ready.push_back(std::move(r));
                }
                m_incoming.clear();
            }
        }
        size_t n;
        {
            // Attached while the ready-queue lock is held, so an Unsubscribe on another thread
            // cannot take the request away half-way.
            std::lock_guard ready(m_readyLock);
            n = m_ready.size();
            if (n > 0) {
                std::unique_ptr<SDataSetRequest> r = std::move(m_ready.front());
                m_ready.pop_front();
                AttachToken(r->token, r->key, r->flags, false);
            }
        }
        if (n <= 1)
            return false;
    }
}

void CDataSetManager::ClearPendingRequests()
{
    {
        std::lock_guard lock(m_incomingLock);
        m_incoming.clear();
    }
    std::lock_guard lock(m_readyLock);
    m_ready.clear();
}

bool CDataSetManager::NotifyServerData(CServerDataSubscription* subscription, bool noCheck)
{
    if (!subscription)
        return false;
    if (noCheck) {
        subscription->Update();
        return true;
    }
    std::lock_guard lock(m_setListLock);
    for (CSharedDataSet* set : m_sets) {
        if (set->GetSubscription() == subscription) {
            subscription->Update();
            return true;
        }
    }
    return false;
}

void CDataSetManager::ForgetServerDataProvider(IServerDataProvider* provider)
{
    if (!provider)
        return;
    // Cells are made and deleted on the main thread, as this runs: the list taken under the lock
    // stays valid, and the provider is called without the set-list lock held.
    std::vector<CServerDataSubscription*> cells;
    {
        std::lock_guard lock(m_setListLock);
        for (CSharedDataSet* set : m_sets)
            if (CServerDataSubscription* cell = set->GetSubscription(); cell && cell->GetProvider() == provider)
                cells.push_back(cell);
    }
    for (CServerDataSubscription* cell : cells)
        cell->ForgetProvider(provider);
}

std::string CDataSetManager::GetOptionUnderlying(const std::string& key, int kind)
{
    std::lock_guard lock(m_setListLock);
    for (CSharedDataSet* set : m_sets) {
        if (!set->Matches(key, kind))
            continue;
        set->RefreshTexts();
        const std::string symbol = set->GetSymbolText();
        const std::string description = set->GetDescriptionText();
        if (symbol.empty() || description.empty()
            || description.find("(Looking") != std::string::npos)
            continue;
        const size_t blank = description.find(' ');
        if (IsOptionSymbol(symbol) && blank != std::string::npos)
            return description.substr(0, blank);
    }
    return {};
}

std::uint8_t CDataSetManager::QuotePriceType(const std::string& symbol)
{
    constexpr short kLastField = 3;   // the quote field "Last"
    if (symbol.empty() || symbol.find_first_of(" ,") != std::string::npos)
        return 0;
    // Formulas subscribe with the qualified symbol; the cache gives it without asking the feed.
    const std::string keys[] = {symbol, QualifySymbol(symbol, true)};
    std::lock_guard lock(m_setListLock);
    for (const std::string& key : keys) {
        const auto entry = m_setIndex.find(SetIndexKey(key, kSourceSnapshot));
        if (entry == m_setIndex.end())
            continue;
        for (CSharedDataSet* set : entry->second) {
            CFeedSnapshotSet* snapshot = set->GetSnapshotSet();
            if (!snapshot)
                continue;
            CFeedReadLock read(snapshot);
            if (const std::uint8_t type = snapshot->GetPriceType(kLastField))
                return type;
        }
    }
    return 0;
}

// --- Symbol qualification -----------------------------------------------------------------------

std::string ParseQualifySymbol(const std::string& text, bool noLookup)
{
    return TheDataSetManager().QualifySymbol(text, noLookup);
}

bool IsSameInstrument(const std::string& a, const std::string& b)
{
    return TheDataSetManager().IsSameInstrument(a, b);
}
