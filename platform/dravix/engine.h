#pragma once

// The inner working of a DravixClient (not installed; only the library's own sources include
// it). One Engine per client: the log-on state, the set registry, the request queue, the feed
// thread and the simulated market.
//
// Threads and locks:
//  - The market (SimMarket) and every RecordFeed are touched only by the market thread: the
//    feed thread in threaded mode, the caller of Init/Step/Pump/Inject in manual mode.
//  - m_regMutex guards the registry (sets by pointer and by instrument); m_reqMutex the request
//    queue. Both are leaves: nothing else is locked while holding them, and no set lock is
//    taken while holding them.
//  - A set's read lock is taken by the market thread only to write the set, never together
//    with another set's lock or an engine lock; sinks are called with no lock held.
//  - Log-on state (texts, server list) changes only on the thread of the notification object.

#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/dravix/dravix_client.h"
#include "platform/dravix/held_records.h"
#include "platform/dravix/rec_set_sink.h"
#include "sim/market/indicators.h"
#include "sim/market/sim_market.h"
#include "sim/market/tick_filter.h"

namespace dravix::detail {

class Engine;

// Runs the log-on sequence with timers on the notification object's thread and posts the
// notifications there.
class LogonDriver : public QObject {
public:
    explicit LogonDriver(Engine* engine) : m_engine(engine) {}
    void Post(int code, std::intptr_t lParam, const std::string& text = {});
    QPointer<QObject> target;

private:
    Engine* m_engine;
};

struct RecordFeed {
    std::shared_ptr<TRecordSet> set;
    int instrument = -1;
    tq::sim::Interval interval;
    bool indicator = false;
    tq::sim::IndicatorRequest request;
    std::vector<tq::sim::Bar> series;   // indicator sets: the bars under the series
    int fields = 0;
    bool loaded = false;
    tq::sim::TickFilter filter;          // tick sets: the request's "&Filter..." clauses
};

class Engine {
public:
    Engine(DravixClient* owner, const SimOptions& options);
    ~Engine();

    DravixClient* owner;
    SimOptions options;
    bool configured = false;   // Connect or SimLogon happened: options are fixed

    // --- log-on state (GUI thread) ---
    std::atomic<int> status{STATUS_DISCONNECTED};
    std::string user, password, logonResult, serverName = "Dravix Simulated Market";
    std::vector<ServerEntry> servers;
    int serverIndex = 0;
    bool connected = false, logonStarted = false, reconnecting = false, haveCredentials = false;
    unsigned generation = 0;
    std::unique_ptr<LogonDriver> driver;
    std::uint32_t params[3] = {0, 0, 0};
    std::atomic<int> refuseCreates{0};

    void ReadServerList();
    void StartConnect(bool reconnect);
    void TryLogon();
    void After(int ms, std::function<void()> step);   // on the driver's thread, this generation
    void LogonSucceeded();
    void StopFeed();
    void StartFeed();

    // --- sets ---
    template <typename T> T* Create(const char* expression);
    void Delete(DravixSet* set);
    int LiveSets() const;
    void Detach();   // the client is going: sets forget the engine

    // Requests from the set operations.
    enum class RequestKind { Snapshot, Record, TopList, Symbols, LevelII, Trade, Quote };
    struct Request {
        RequestKind kind = RequestKind::Snapshot;
        std::shared_ptr<DravixSet> set;
        std::string symbol;
        double a = 0, b = 0;
        std::uint32_t sa = 0, sb = 0;
        long delta = 0;            // record sets: Scroll
        std::uint32_t anchor = 0;  // record sets: the time a resized window ends at (0: none)
    };
    // Manual mode: serves at once (notifications wait for Pump/Step); threaded: queues.
    bool Submit(Request request);
    std::shared_ptr<DravixSet> Find(DravixSet* set) const;

    // --- market thread ---
    int Step(int events);
    void Pump();
    std::atomic<std::uint32_t> clock{0};
    std::atomic<std::uint32_t> bytesReceived{0};
    std::atomic<std::uint32_t> queuedBytes{0};
    std::atomic<double> eventsPerSecond{2000.0};

private:
    void EnsureMarket();
    void Serve(Request& request);
    void ServeSnapshot(const std::shared_ptr<SnapshotSet>& set);
    void ServeRecord(const std::shared_ptr<TRecordSet>& set);
    void ServeTopList(const std::shared_ptr<TopListSet>& set);
    void ServeSymbols(const std::shared_ptr<SymbolSet>& set);
    void ServeLevelII(const std::shared_ptr<LevelIISet>& set);
    void Deliver(const tq::sim::MarketEvent& ev);
    // scrollDelta: records the window moves from where it is (a scrolled-back window).
    // anchor (not 0): the window ends with the newest record at or before that time.
    void WriteWindow(RecordFeed& feed, bool notifyComplete, long scrollDelta = 0, std::uint32_t anchor = 0);
    // Rows of the feed's bars from record `first` on for a set to share: the rows the sets of this
    // instrument and interval share, when they hold these bars; records [first, *same) agree with
    // `bars`, the rest the set keeps as its own.
    std::shared_ptr<const SeriesRows> SharedBarRows(const RecordFeed& feed, const std::vector<tq::sim::Bar>& bars,
                                                    long first, long* same);
    // The rows the sets of the feed's instrument and interval share, when they hold every bar of
    // its series and the market has not changed since they were made; else null.
    std::shared_ptr<const SeriesRows> BarRowsWhileMarketStill(const RecordFeed& feed);
    // The market changed (an event, the clock): bars read from it before may differ now.
    void MarketChanged() { ++m_marketChanges; }
    void UpdateRecordFeed(RecordFeed& feed, const tq::sim::MarketEvent& ev);
    void CopyBook(LevelIISet& set, const tq::sim::Book& book);
    void RankTopLists(bool force);
    // Calls call(sink) for the set's sink, at once or (manual mode, m_defer) at the next Pump:
    // a deferred call keeps a copy of call, so it must own what it reads.
    template <typename Set, typename Fn>
    void Notify(const std::shared_ptr<Set>& set, Fn&& call);
    void FeedLoop();
    tq::sim::FeedTime MarketClock() const;   // threaded mode
    void AdvanceManualClock();

    std::unique_ptr<tq::sim::SimMarket> m_market;

    mutable std::mutex m_regMutex;
    std::unordered_map<DravixSet*, std::shared_ptr<DravixSet>> m_sets;
    std::unordered_map<int, std::vector<std::shared_ptr<SnapshotSet>>> m_snapshots;
    std::unordered_map<int, std::vector<std::shared_ptr<RecordFeed>>> m_records;
    std::unordered_map<DravixSet*, std::shared_ptr<RecordFeed>> m_feedOf;
    std::unordered_map<int, std::vector<std::shared_ptr<LevelIISet>>> m_levelII;
    std::vector<std::shared_ptr<TopListSet>> m_topLists;

    std::mutex m_reqMutex;
    std::condition_variable m_reqCv;
    std::deque<Request> m_requests;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    // Manual mode: notifications held back until Pump/Step, and the clock.
    std::vector<std::function<void()>> m_deferred;
    bool m_defer = false;
    long long m_manualMs = 0;
    // The market time the market started at (manual mode counts on from it).
    tq::sim::FeedTime m_clockStart = 0;
    tq::sim::FeedTime m_lastRank = 0;
    std::vector<double> m_indicatorValues;   // market thread: live indicator values
    // Market thread: the bar rows the record sets of an instrument and interval share, by
    // instrument << 32 | interval word; held by the sets, gone with the last of them.
    struct BarRows {
        std::weak_ptr<const SeriesRows> rows;
        // Set when the rows hold every bar of the series as the market was at m_marketChanges:
        // while it still is, a set of the series shares them without reading the series again.
        bool whole = false;
        std::uint64_t marketChanges = 0;
    };
    std::unordered_map<std::uint64_t, BarRows> m_barRows;
    std::uint64_t m_marketChanges = 0;   // market thread: see MarketChanged
};

} // namespace dravix::detail
