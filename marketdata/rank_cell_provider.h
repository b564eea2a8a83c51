#pragma once
// CRankCellProvider: the data service's cell operations. It serves the cells through which the
// data service's series reach formulas (the data-set manager's server-data subscriptions): a cell
// is attached by turning it into a request for the service's request thread, unless the reply
// cache already holds its series; the cell then reads the cached reply (range, value, record
// time, text) and may ask for older history. Completed requests come back through the cell hooks
// it installs on the service, which call CDataSetManager::NotifyServerData.
//
// The provider fields of the data service are its catalogue columns: FieldOf / ColumnOf convert
// between the catalogue's CRankColumn and the opaque CProviderColumn the formula catalogue and
// the subscriptions carry.
//
// Threads and locks: every operation runs on the main thread or inside a subscription's update
// (which may run on the thread of the service's connections, the main thread). Reads take the
// service's reply-cache lock; attaching takes the cache lock and then, to queue a request, the
// request-list lock (the service's order). NotifyServerData is never called holding either.

#include "marketdata/server_data_subscription.h"

#include <QDate>
#include <QObject>

#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class CColumnProvider;
class CDataSetManager;
class CFormulaMarketData;
class CRankDataService;
struct CRankColumn;
struct CRankSeriesCacheEntry;
struct CRankSeriesRecord;

class CRankCellProvider final : public IServerDataProvider {
public:
    // loggedIn answers whether the cells may read and ask (default: the service's own answer,
    // CRankDataService::ServesColumnOperations); today answers the date requests are made for (default:
    // the market day, MarketDay).
    CRankCellProvider(CRankDataService& service, CDataSetManager& manager,
                      std::function<bool()> loggedIn = {}, std::function<QDate()> today = {});
    ~CRankCellProvider() override;
    CRankCellProvider(const CRankCellProvider&) = delete;
    CRankCellProvider& operator=(const CRankCellProvider&) = delete;

    // Installs the service's cell hooks: cache hint and request-pending field of the cell, and
    // completed requests reported to the data-set manager.
    void InstallCellHooks();
    // Offers the catalogue's columns to formulas as provider fields of `owner` (their names, text
    // fields for the group/sector names) and registers this provider as what serves them.
    // The destructor takes them back.
    void RegisterFormulaFields(CColumnProvider* owner, CFormulaMarketData& binder);

    // --- IServerDataProvider ---
    // Every operation answers 0 or false and does nothing without a cell, an out argument or a
    // serving service (Usable). Two keep their cells safe instead: a cell attached while the
    // service does not serve sends nothing but waits to ask once it does, and a cell detached
    // is taken off its queued request whatever the service's state (the request must never keep
    // a cell that is gone).
    void AttachCell(CServerDataSubscription* cell, CProviderColumn* field, const std::string& key,
                    int records) override;
    void DetachCell(CServerDataSubscription* cell) override;
    // Records are numbered 1 - count (oldest) .. 0 (newest).
    bool GetRange(CServerDataSubscription* cell, CProviderColumn* field, long* first,
                  long* last) override;
    bool GetValue(CServerDataSubscription* cell, CProviderColumn* field,
                  const std::string& arguments, long record, double* out) override;
    bool GetText(CServerDataSubscription* cell, CProviderColumn* field, long record,
                 char* buffer, int length) override;
    bool GetTime(CServerDataSubscription* cell, CProviderColumn* field, long record,
                 FeedTime* out) override;
    // Older records: asks for the 200 records before the oldest one held.
    int RequestRange(CServerDataSubscription* cell, CProviderColumn* field, int from,
                     int to) override;
    bool IsRequestPending(CServerDataSubscription* cell) override;

    // Asks for the 200 records before `wanted` (or before the oldest record held, when that is
    // older), reaching back further by the column's period: 7 days for daily series, 60 for the
    // period flag 2, 730 for 4 (both added when both are set). Nothing for group/sector texts.
    void RequestHistory(CServerDataSubscription* cell, FeedTime wanted);

    static CProviderColumn* FieldOf(const CRankColumn* column);
    static const CRankColumn* ColumnOf(CProviderColumn* field);
    // The symbol of a key: its text after the first ":" (the whole key when it has none).
    static std::string SymbolOfKey(const std::string& key);
    // Whether a symbol may go into a request line: letters, digits and . - _ / ^ $ # & @ + only,
    // 1 to 64 of them. Anything else (a comma or a line break would split the request) is refused.
    static bool IsRequestSymbol(const std::string& symbol);
    // The text of a cached value: grouped whole part and up to four decimals; empty for the
    // no-value marker.
    static std::string ValueText(double value);
    // Marks a record without a value (the smallest normal double).
    static constexpr double kNoValue = 2.2250738585072014e-308;
    static constexpr int kHistoryRecords = 200;

    // Asks for the cells attached while the service could not be reached.
    void AttachWaitingCells();
    void AttachCellsWaitingForAnswer();

private:
    // The one test every cell operation makes: a cell, an out argument, and the service serving
    // (CRankDataService::ServesColumnOperations, unless the constructor was given another answer).
    bool Usable(const CServerDataSubscription* cell, const void* out) const;
    // The cached reply of a cell (reply-cache lock held), or null.
    CRankSeriesCacheEntry* Entry(CServerDataSubscription* cell, const CRankColumn* column);
    // The record index of a reference (0 newest, -1 the one before...), or -1 when outside.
    static long IndexOf(const CRankSeriesCacheEntry& entry, long reference);
    // The record of a reference in a cached reply (may be null), marked as in use, or null when
    // there is none (reply-cache lock held).
    const CRankSeriesRecord* UseRecord(CRankSeriesCacheEntry* entry, long reference);
    std::string RequestFields(const std::string& symbol, const CRankColumn& column, int records,
                              const QDate& date) const;

    CRankDataService& m_service;
    CDataSetManager& m_manager;
    std::function<bool()> m_loggedIn;
    std::function<QDate()> m_today;
    CColumnProvider* m_owner = nullptr;
    CFormulaMarketData* m_binder = nullptr;
    // Cells attached while logged out, in the order they came (owner thread only).
    struct WaitingCell {
        CServerDataSubscription* cell;
        CProviderColumn* field;
        std::string key;
        int records;
    };
    std::vector<WaitingCell> m_waiting;
    // Cells whose request the service lost the connection on twice: asked again once the
    // service has answered another request.
    std::vector<WaitingCell> m_waitingForAnswer;
    void park(std::vector<WaitingCell>& list, const WaitingCell& cell);
    QObject m_context;   // target of the provider's queued work (owner thread)
    // The records each attached cell asked for (owner thread only).
    std::unordered_map<CServerDataSubscription*, int> m_recordsAsked;
};

// The program's cells of its one data service: made once over the process's data-set manager and
// formula binder, with the service's cell hooks installed and the catalogue's series offered to
// formulas as fields of `owner` (the data service's column provider). Later calls answer the
// same provider; FreeProgramDataServiceCells takes everything back (before the service goes).
CRankCellProvider* CreateProgramDataServiceCells(CRankDataService& service, CColumnProvider* owner);
void FreeProgramDataServiceCells();
