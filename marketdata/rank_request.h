#pragma once

// The data service's queued requests and the list that holds them.
//
// Lock order: the reply-cache lock (CRankSeriesCache::Lock) may be held while the request-list
// lock is taken; never the other way round. The reply parsers hold at most one of them.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CRankDataService;
struct CRankColumn;
class CServerDataSubscription;   // the data-set manager's subscription: the "cell" a request serves

// What the data service needs of the cells it serves. The data-set manager's subscription
// carries a cache-index hint and a request-pending field, and is told of completed requests
// through CDataSetManager::NotifyServerData; these hooks reach them so that the service's model
// code does not depend on the manager's classes (tests plug in a fake).
// When the cell of a request given up asks again.
enum class AskAgain {
    OnNextAttach,    // when it is attached again (its request expired, or the log-in was refused)
    AtNextSession,   // given up with all waiting because the service could not keep a session
    AfterAnAnswer,   // the service lost the connection twice on this request: once the service
                     // has answered another, so it costs no log-ins while the service is down
};

struct CRankCellAccess {
    std::function<int*(CServerDataSubscription*)> cacheHint;            // may answer null
    std::function<void(CServerDataSubscription*, bool)> setRequestPending;
    std::function<void(CServerDataSubscription*)> notifyServerData;      // request complete
    // A request of the cell was given up unanswered: the cell may ask again, as `when` says.
    std::function<void(CServerDataSubscription*, AskAgain when)> requestGivenUp;
    // Cells wait for the service's next session (may be empty: none do).
    std::function<bool()> cellsWaiting;
    // A request was answered: the service keeps its sessions again.
    std::function<void()> requestAnswered;
};

struct CRankRequest {
    std::string text;                          // the "DBR" payload
    std::string key;                           // series key (symbol or group)
    CRankDataService* service = nullptr;
    const CRankColumn* column = nullptr;       // the catalogue column it serves
    CServerDataSubscription* cell = nullptr;   // cleared when the subscriber detaches
    int id = 0;                                // matched against the 16-bit id of replies
    int sent = 0;                              // out on the current data connection
    int attempts = 0;                          // times "DBR" went out for it
    std::uint32_t firstSentTick = 0;           // its first send: an unanswered request expires from here

    // Out now or on an earlier connection: its time-out runs.
    bool EverSent() const { return sent != 0 || attempts > 0; }
};

class CRankRequestList {
public:
    // Ids start at 1 and wrap from 60000 back to 1.
    static constexpr int kMaxRequestId = 60000;

    std::mutex& Lock() const { return m_lock; }

    // Everything below expects the caller to hold Lock().
    int NextRequestId();
    void Append(std::unique_ptr<CRankRequest> request);
    CRankRequest* FindById(int id) const;
    CRankRequest* FirstUnsent() const;
    bool Contains(const CRankRequest* request) const;
    // Removes and returns the request (null when it is not in the list).
    std::unique_ptr<CRankRequest> Remove(const CRankRequest* request);
    // Clears the cell of every request that serves it; the requests stay queued.
    void DetachCell(CServerDataSubscription* cell);
    std::vector<std::unique_ptr<CRankRequest>> TakeAll();
    size_t Size() const { return m_requests.size(); }
    const std::vector<std::unique_ptr<CRankRequest>>& Requests() const { return m_requests; }

private:
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<CRankRequest>> m_requests;   // in queueing order
    int m_nextId = 1;
};
