#pragma once
// CServerDataSubscription: a formula token's cell at a field provider (the data service or a
// field-provider plug-in). Unlike feed sets, these are never shared: each token gets its own.
//
// Lock: m_tokensLock guards the token list; Update holds it while tokens recompute (subscription
// lock, then formula lock). Providers call back through CDataSetManager::NotifyServerData.

#include "marketdata/feed_sets.h"
#include "marketdata/provider_cell.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class CDataSetManager;
class CDataSetSubscriber;
class CProviderColumn;
class CServerDataSubscription;

// What a field provider does for the cells it serves: take a cell up (ask for its data; report
// arrivals through CDataSetManager::NotifyServerData), drop it, and answer reads of its records.
// Records are numbered from first to last, last the newest (the data service numbers them
// 1 - count .. 0). Column providers are adapted to it where they register; tests implement it.
class IServerDataProvider {
public:
    virtual ~IServerDataProvider() = default;
    virtual void AttachCell(CServerDataSubscription* cell, CProviderColumn* field,
                            const std::string& key, int records) = 0;
    virtual void DetachCell(CServerDataSubscription* cell) = 0;
    // Reads; false when the cell has no such record (yet).
    virtual bool GetRange(CServerDataSubscription* cell, CProviderColumn* field, long* first,
                          long* last) { return false; }
    virtual bool GetValue(CServerDataSubscription* cell, CProviderColumn* field,
                          const std::string& arguments, long record, double* out) { return false; }
    virtual bool GetText(CServerDataSubscription* cell, CProviderColumn* field, long record,
                         char* buffer, int length) { return false; }
    virtual bool GetTime(CServerDataSubscription* cell, CProviderColumn* field, long record,
                         FeedTime* out) { return false; }
    // Asks for older records; 0 when there is nothing to load.
    virtual int RequestRange(CServerDataSubscription* cell, CProviderColumn* field, int from,
                             int to) { return 0; }
    virtual bool IsRequestPending(CServerDataSubscription* cell) { return false; }
};

class CServerDataSubscription : public CProviderCell {
public:
    CServerDataSubscription(CDataSetManager* manager, const std::string& key, DWORD ownerValue,
                            IServerDataProvider* provider, CProviderColumn* field);
    ~CServerDataSubscription() override;

    // Updates every token: live ones get their sweep flag and read the provider, the others only
    // mark their formula changed.
    virtual void Update();

    void AddToken(CDataSetSubscriber* token);
    bool RemoveToken(CDataSetSubscriber* token);
    int Count();

    // Asks the provider to serve this cell with `records` records; DetachFromProvider takes it
    // off again (under the cell's lock).
    void AttachToProvider(int records);
    void DetachFromProvider();
    // A provider that is going away takes the cell off and leaves it (and its tokens) without a
    // provider: the cell reads nothing from then on and never calls the provider again. Called
    // on the main thread, where cells are also created and destroyed.
    void ForgetProvider(IServerDataProvider* provider);

    IServerDataProvider* GetProvider() const { return m_provider; }
    CProviderColumn* GetProviderField() const { return m_field; }
    CDataSetManager* GetManager() const { return m_manager; }

private:
    CDataSetManager* m_manager;
    // Atomic: ForgetProvider clears them on the main thread while provider threads may read them.
    std::atomic<IServerDataProvider*> m_provider;
    std::atomic<CProviderColumn*> m_field;
    std::mutex m_tokensLock;
    std::vector<CDataSetSubscriber*> m_tokens;
    bool m_attached = false;
};
