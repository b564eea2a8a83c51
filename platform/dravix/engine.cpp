/*
 * Simulates a market-data client: a timed log-on sequence on the Qt driver, a registry of data
 * sets built from text expressions, and a market that answers requests and pushes market events
 * into those sets. In threaded mode Submit queues requests in m_requests for FeedLoop; in manual
 * mode Submit serves them at once and Step moves the market. Serve fills a set under its read
 * lock, adds it to a per-instrument index and notifies its sink; Deliver then walks those indices
 * for each market event. m_regMutex guards m_sets and the indices and is released before any sink
 * is called. Delete unhooks a set from all of them and waits out its callbacks, while shared_ptr
 * copies keep a set alive through any delivery in progress.
 */
#include "platform/dravix/engine.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>

#include "platform/dravix/set_arena.h"
#include "platform/dravix/set_text.h"
#include "sim/market/exchange_clock.h"

// Runs fn with the set's sink unless the set is closed or has none. The sink and the m_activeCalls
// count are taken under m_sinkMutex, but fn runs without it, so a sink may call back into the set
// or the engine. Delete waits on m_sinkIdle until the count is back to zero, and m_callingThread
// lets it skip that wait when it runs inside a callback on this thread. Calls may nest or overlap:
// only the last one to finish clears the thread and wakes waiters.
template <typename Fn>
void DravixSet::Notify(Fn&& fn)
{
    ITRecSetSink* sink;
    {
        std::lock_guard<std::mutex> lock(m_sinkMutex);
        if (m_closed || !m_sink) return;
        sink = m_sink;
        ++m_activeCalls;
        m_callingThread = std::this_thread::get_id();
    }
    fn(sink);
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    if (--m_activeCalls == 0) {
        m_callingThread = std::thread::id();
        m_sinkIdle.notify_all();
    }
}

namespace dravix::detail {

using namespace tq::sim;

// While m_defer is set (manual mode answering a request) the call is queued for Pump instead of
// made. The queued lambda holds a shared_ptr to the set, so a set deleted before Pump stays alive
// until then; its Notify then finds it closed and drops the call.
template <typename Set, typename Fn>
void Engine::Notify(const std::shared_ptr<Set>& set, Fn&& call)
{
    if (m_defer) {
        m_deferred.push_back([set, call = std::forward<Fn>(call)]() mutable { set->Notify(call); });
        return;
    }
    set->Notify(call);
}

namespace {

// The sets of one instrument, taken out of the registry so that they are notified without its
// lock held (a sink may create or delete sets). An instrument has a few: they are held in place,
// so that a market event allocates nothing for them.
template <typename T>
class HeldSets {
public:
    // Copies the shared pointers so the sets stay alive after the registry lock is released. For
    // example 3 sets fill m_inPlace[0..2] and begin() points at the array; 6 sets are copied into
    // m_more and begin() points there. In Deliver each instance is filled at most once.
    void Take(const std::vector<std::shared_ptr<T>>& from)
    {
        m_count = from.size();
        if (m_count <= kInPlace)
            std::copy(from.begin(), from.end(), m_inPlace.begin());
        else
            m_more = from;
    }
    // The count alone picks the storage, matching the choice Take made.
    const std::shared_ptr<T>* begin() const { return m_count <= kInPlace ? m_inPlace.data() : m_more.data(); }
    const std::shared_ptr<T>* end() const { return begin() + m_count; }
    bool empty() const { return m_count == 0; }

private:
    static constexpr std::size_t kInPlace = 4;
    std::array<std::shared_ptr<T>, kInPlace> m_inPlace;
    std::vector<std::shared_ptr<T>> m_more;
    std::size_t m_count = 0;
};

// The changed snapshot fields of an event, owned by the call that reports them (a deferred call
// outlives the event) without a heap block per set and event.
struct ChangedFields {
    // Copies at most SF_Count field numbers; a longer change list is cut to the array's size, and
    // count says how many entries of at are valid.
    explicit ChangedFields(const std::vector<unsigned char>& changed)
        : count(static_cast<int>(std::min(changed.size(), at.size())))
    {
        std::copy_n(changed.begin(), count, at.begin());
    }
    std::array<unsigned char, SF_Count> at{};
    int count;
};

// Field names of a bar record, in the order FillBarValues writes its twelve values; the array size
// is also the record's field count.
const char* const kBarFields[] = {"Open", "High", "Low", "Close", "Volume", "OpenInt", "AvgHL",
                                  "AvgHLC", "AvgOHLC", "FilterHigh", "FilterLow", "CorpActs"};
constexpr std::uint32_t kBarPriceMask = 0x7CF;   // all but Volume (4), OpenInt (5), CorpActs (11)
// Field names of a tick record, in the order FillTickValues writes them; index 7 is the exchange,
// served as text.
const char* const kTickFields[] = {"BASCodes", "Price", "Size", "Indicator", "Seconds",
                                   "Price Type", "Flags", "Exchange"};
constexpr int kTickExchangeField = 7;
// Upper bound on rows asked of the market for any top list, on the first serve and on each
// re-rank.
constexpr size_t kMaxTopListRows = 100;

// "sym,interval" or "group(sym,args),interval": the split at the last comma outside brackets.
bool SplitRecordExpression(const std::string& expr, std::string* head, std::string* interval)
{
    // depth counts open brackets so commas inside an indicator's argument list are skipped; the
    // last comma at depth zero wins. Example: "ma(XYZ,20),5" gives head "ma(XYZ,20)" and interval
    // "5". Unbalanced brackets, no top-level comma or an empty head return false; an empty
    // interval is returned as is for the interval parser to reject.
    int depth = 0;
    size_t comma = std::string::npos;
    for (size_t i = 0; i < expr.size(); ++i) {
        if (expr[i] == '(') ++depth;
        else if (expr[i] == ')') --depth;
        else if (expr[i] == ',' && depth == 0) comma = i;
    }
    if (comma == std::string::npos || depth != 0) return false;
    *head = Trim(expr.substr(0, comma));
    *interval = Trim(expr.substr(comma + 1));
    return !head->empty();
}

// v must hold std::size(kBarFields) doubles. The averages come from the bar itself: open 8.5, high
// 10, low 8 and close 9 give AvgHL 9, AvgHLC 9 and AvgOHLC 8.875. FilterHigh and FilterLow repeat
// high and low, and CorpActs is always 0.
void FillBarValues(const Bar& b, double* v, bool longInterval)
{
    v[0] = b.open; v[1] = b.high; v[2] = b.low; v[3] = b.close;
    // Long-interval volumes do not fit 32 bits: stored divided by 256.
    v[4] = longInterval ? b.volume / kLongIntervalVolumeDivisor : b.volume;
    v[5] = b.openInt;
    v[6] = (b.high + b.low) / 2.0;
    v[7] = (b.high + b.low + b.close) / 3.0;
    v[8] = (b.open + b.high + b.low + b.close) / 4.0;
    v[9] = b.high; v[10] = b.low; v[11] = 0.0;
}

// Seconds is the second within the minute, so a tick at second-of-day 34215 stores 15; Indicator
// is always 0, and the price type comes from the set, not the tick.
void FillTickValues(const TickRecord& t, std::uint8_t priceType, double* v)
{
    v[0] = t.bas; v[1] = t.price; v[2] = t.size; v[3] = 0;
    v[4] = SecondOfDay(t.time) % 60; v[5] = priceType; v[6] = t.flags; v[7] = t.exchange;
}

// Precedence: the explicit option, then the program's own environment variable, then XDG_DATA_HOME
// with a subfolder, then a folder under HOME, and with HOME unset the same path under the current
// directory. An empty variable counts as unset.
std::string HomeFolder(const SimOptions& o)
{
    if (!o.homeFolder.empty()) return o.homeFolder;
    if (const char* h = std::getenv("TOLVANEQUOTE_HOME"); h && *h) return h;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/TolvaneQuote";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/TolvaneQuote";
}

} // namespace

// Posts to the target object's event loop, which takes ownership of the event; with no target the
// message is dropped, not queued.
void LogonDriver::Post(int code, std::intptr_t lParam, const std::string& text)
{
    if (target) QCoreApplication::postEvent(target.data(), new FeedClientEvent(code, lParam, text));
}

// The rate is copied into eventsPerSecond, which FeedLoop reads with load() on every pass, so it
// can be changed while the feed runs.
Engine::Engine(DravixClient* owner_, const SimOptions& options_) : owner(owner_), options(options_)
{
    eventsPerSecond = options.eventsPerSecond;
}

// The feed thread stops first so nothing serves or delivers while Detach runs over the registry.
Engine::~Engine()
{
    StopFeed();
    Detach();
}

// Clearing m_engine under each set's read lock means code holding that lock sees either the live
// engine or null.
void Engine::Detach()
{
    std::lock_guard<std::mutex> lock(m_regMutex);
    for (auto& [raw, set] : m_sets) {
        std::lock_guard<std::recursive_mutex> setLock(set->m_readLock);
        set->m_engine = nullptr;
    }
}

// --- log-on ---------------------------------------------------------------------------------

void Engine::ReadServerList()
{
    // A stored index past the freshly read list falls back to 0; with no servers a fixed display
    // name is used.
    servers = dravix::ReadServerList(HomeFolder(options) + "/DravixClient.ini");
    if (serverIndex >= static_cast<int>(servers.size())) serverIndex = 0;
    serverName = servers.empty() ? "Dravix Simulated Market" : servers[static_cast<size_t>(serverIndex)].displayName;
}

// Runs step after ms milliseconds on the driver's thread unless generation changed meanwhile:
// StartConnect bumps it, so steps left from an earlier connect are dropped. A negative delay is
// clamped to 0.
void Engine::After(int ms, std::function<void()> step)
{
    const unsigned gen = generation;
    QTimer::singleShot(std::max(0, ms), driver.get(), [this, gen, step = std::move(step)] {
        if (gen == generation) step();
    });
}

// Restarts log-on from scratch: the feed stops and the server list is reread, then two timed steps
// report connecting and connected. With logonStepMs 500, "Connecting" is posted at 500 ms and
// "Connected" at 1000 ms, and TryLogon's result follows at 1500 ms if credentials are already
// held.
void Engine::StartConnect(bool reconnect)
{
    configured = true;
    ++generation;
    connected = false;
    logonStarted = false;
    reconnecting = reconnect;
    StopFeed();
    ReadServerList();
    status = STATUS_CONNECTING;
    const int step = options.logonStepMs;
    After(step, [this, step] {
        driver->Post(CLIENTMSG_STATUS, 0, "Connecting to " + serverName + "...");
        After(step, [this] {
            connected = true;
            driver->Post(CLIENTMSG_STATUS, 0, "Connected to " + serverName);
            // A reconnection logs on again with the credentials it has.
            if (!(reconnecting && !user.empty())) driver->Post(CLIENTMSG_LOGON, 0);
            // Returns at once if no credentials are held yet; TryLogon must then be called again
            // once they are.
            TryLogon();
        });
    });
}

void Engine::TryLogon()
{
    // Each guard makes an extra call harmless: not connected yet, a log-on already running, or no
    // credentials.
    if (!connected || logonStarted || !haveCredentials) return;
    logonStarted = true;
    status = STATUS_LOGGING_ON;
    driver->Post(CLIENTMSG_STATUS, 0, "Logging on as " + user + "...");
    After(options.logonStepMs, [this] {
        // Only a blank user name fails; no other check is made here. On failure logonStarted is
        // cleared so a later TryLogon can try again.
        if (Trim(user).empty()) {
            status = STATUS_LOGIN_FAILED;
            logonResult = "Invalid user name or password.";
            logonStarted = false;
            driver->Post(CLIENTMSG_LOGONRESULT, 0);
            return;
        }
        logonResult = "Logon successful.";
        // The status is set and the feed started before the result and ready messages are posted.
        LogonSucceeded();
        driver->Post(CLIENTMSG_LOGONRESULT, 1);
        driver->Post(CLIENTMSG_STATUS, 0, "Logged on to " + serverName);
        driver->Post(CLIENTMSG_READY, 0);
    });
}

void Engine::LogonSucceeded()
{
    configured = true;
    status = STATUS_LOGGED_ON;
    StartFeed();
}

void Engine::StartFeed()
{
    // Manual mode has no thread: the market is built here and moves only when Step is called.
    // Otherwise a running thread is left alone, so a second call starts no other.
    if (options.mode == DeliveryMode::Manual) {
        EnsureMarket();
        return;
    }
    if (m_thread.joinable()) return;
    m_stop = false;
    m_thread = std::thread([this] { FeedLoop(); });
}

void Engine::StopFeed()
{
    if (!m_thread.joinable()) return;
    {
        // m_stop is set under m_reqMutex so FeedLoop's wait predicate cannot miss it between
        // checking and sleeping; join then waits out the pass in progress, sink callbacks
        // included.
        std::lock_guard<std::mutex> lock(m_reqMutex);
        m_stop = true;
    }
    m_reqCv.notify_all();
    m_thread.join();
}

// --- sets -----------------------------------------------------------------------------------

template <typename T>
T* Engine::Create(const char* expressionIn)
{
    // Sets are created only when logged on. While refuseCreates is positive each call takes one
    // off it and fails: with 2, the next two creates return null. The compare-exchange loop keeps
    // two callers from taking the same unit.
    if (status != STATUS_LOGGED_ON) return nullptr;
    for (int n = refuseCreates.load(); n > 0;)
        if (refuseCreates.compare_exchange_weak(n, n - 1)) return nullptr;
    const std::string expression = Trim(expressionIn ? expressionIn : "");
    // The shared owner's record beside the set, in the set arena too.
    std::shared_ptr<T> set(new T(expression), [](T* p) { delete p; }, SetArenaAllocator<T>());
    set->m_engine = this;

    // Each kind checks its expression; any early return below frees the set, since only this local
    // holds it.
    if constexpr (std::is_same_v<T, TRecordSet>) {
        std::string request, head, intervalText;
        Interval iv;
        TickFilter filter;
        // A record expression is an optional tick filter, a head and an interval; a filter that is
        // not open is accepted only with a tick interval.
        if (!SplitTickFilter(expression, &request, &filter) ||
            !SplitRecordExpression(request, &head, &intervalText) || !ParseInterval(intervalText, &iv))
            return nullptr;
        if (!filter.IsOpen() && iv.unit != IntervalUnit::Tick) return nullptr;
        auto feed = std::make_shared<RecordFeed>();
        feed->set = set;
        feed->interval = iv;
        feed->filter = filter;
        std::string group, symbol;
        std::vector<std::string> args;
        // A head of the form group(sym,args) is an indicator: field names come from the group, and
        // the group must validate with its arguments.
        if (SplitIndicatorExpression(head, &group, &symbol, &args)) {
            feed->indicator = true;
            feed->request.group = group;
            feed->request.args = args;
            feed->request.overTicks = iv.unit == IntervalUnit::Tick;
            if (!IndicatorSeries::Validate(feed->request, nullptr)) return nullptr;
            const auto* names = IndicatorFields(group);
            set->m_fieldNames.assign(names->begin(), names->end());
            feed->fields = static_cast<int>(names->size());
            std::uint32_t mask = 0;
            // The mask marks price fields: every field for these groups (3 fields give 0x7); other
            // groups have none unless set below.
            if (group == "ma" || group == "ema" || group == "bb" || group == "prc") mask = (1u << feed->fields) - 1;
            if (group == "macd") mask = 0x6;   // MA1, MA2
            set->m_priceFieldMask = mask;
        } else if (iv.unit == IntervalUnit::Tick) {
            set->m_fieldNames.assign(std::begin(kTickFields), std::end(kTickFields));
            // Only Price (bit 1) is a price; the exchange field is served as text.
            set->m_priceFieldMask = 0x2;
            set->m_textFieldIndex = kTickExchangeField;
            feed->fields = static_cast<int>(std::size(kTickFields));
        } else {
            set->m_fieldNames.assign(std::begin(kBarFields), std::end(kBarFields));
            set->m_priceFieldMask = kBarPriceMask;
            feed->fields = static_cast<int>(std::size(kBarFields));
        }
        // m_interval starts as the expression's interval word; ServeRecord compares it with the
        // feed's to see whether it was replaced.
        set->m_interval = iv.Word();
        std::lock_guard<std::mutex> lock(m_regMutex);
        // The feed is registered before the set itself; Delete removes both.
        m_feedOf[set.get()] = feed;
    } else if constexpr (std::is_same_v<T, TopListSet>) {
        // An empty expression asks for the list of lists, with two fields; otherwise it must name
        // a known top list, which gets three fields and the list's description as title.
        if (!expression.empty() && SimMarket::TopListId(expression) < 0) return nullptr;
        set->m_listId = expression.empty() ? -1 : SimMarket::TopListId(expression);
        set->m_nFields = expression.empty() ? 2 : 3;
        set->m_title = expression.empty() ? "Top Lists" : SimMarket::TopLists()[static_cast<size_t>(set->m_listId)].description;
    } else if constexpr (std::is_same_v<T, SymbolSet>) {
        // Only the text before the first comma names the kind, in any case: "sectors,x" gives
        // SECTORS.
        const std::string kind = ToUpper(Trim(expression.substr(0, expression.find(','))));
        if (kind != "STOCKOPTIONS" && kind != "SECTORS" && kind != "INDUSTRIES" && kind != "INDUSTRYGROUPS")
            return nullptr;
    } else {
        // Snapshot and Level II sets need a symbol; a Level II expression starting with ISLD: in
        // any case shows only that market maker's rows.
        if (expression.empty()) return nullptr;
        if constexpr (std::is_same_v<T, LevelIISet>)
            set->m_islandOnly = ToUpper(expression).rfind("ISLD:", 0) == 0;
    }
    // The registry holds the shared owner; callers get the raw pointer and use Find for a counted
    // reference.
    std::lock_guard<std::mutex> lock(m_regMutex);
    m_sets[set.get()] = set;
    return set.get();
}

// Create is defined only in this file, so each set kind it is used with is instantiated here.
template TRecordSet* Engine::Create<TRecordSet>(const char*);
template SnapshotSet* Engine::Create<SnapshotSet>(const char*);
template TopListSet* Engine::Create<TopListSet>(const char*);
template SymbolSet* Engine::Create<SymbolSet>(const char*);
template LevelIISet* Engine::Create<LevelIISet>(const char*);

// Returns null for an unknown or already deleted pointer; the returned owner keeps the set alive
// across a concurrent Delete.
std::shared_ptr<DravixSet> Engine::Find(DravixSet* set) const
{
    std::lock_guard<std::mutex> lock(m_regMutex);
    auto it = m_sets.find(set);
    return it == m_sets.end() ? nullptr : it->second;
}

int Engine::LiveSets() const
{
    std::lock_guard<std::mutex> lock(m_regMutex);
    return static_cast<int>(m_sets.size());
}

// Removes set from every per-instrument list and drops lists left empty, so Deliver's lookups miss
// instruments with no sets.
template <typename V, typename K>
static void EraseFrom(std::unordered_map<K, std::vector<std::shared_ptr<V>>>& index, const DravixSet* set)
{
    for (auto it = index.begin(); it != index.end();) {
        auto& v = it->second;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& p) { return static_cast<const DravixSet*>(p.get()) == set; }), v.end());
        it = v.empty() ? index.erase(it) : std::next(it);
    }
}

// Unregistering comes first, under the registry lock, so no later serve or delivery can index the
// set; deliveries that already took copies still hold it. The sink is closed next, and only then
// is the engine pointer cleared.
void Engine::Delete(DravixSet* raw)
{
    if (!raw) return;
    std::shared_ptr<DravixSet> set;
    std::shared_ptr<RecordFeed> feed;
    {
        std::lock_guard<std::mutex> lock(m_regMutex);
        auto it = m_sets.find(raw);
        if (it == m_sets.end()) return;
        set = it->second;
        m_sets.erase(it);
        EraseFrom(m_snapshots, raw);
        EraseFrom(m_levelII, raw);
        for (auto r = m_records.begin(); r != m_records.end();) {
            auto& v = r->second;
            v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& f) { return f->set.get() == raw; }), v.end());
            r = v.empty() ? m_records.erase(r) : std::next(r);
        }
        auto f = m_feedOf.find(raw);
        if (f != m_feedOf.end()) { feed = f->second; m_feedOf.erase(f); }
        m_topLists.erase(std::remove_if(m_topLists.begin(), m_topLists.end(), [&](const auto& p) { return p.get() == raw; }), m_topLists.end());
    }
    // No callback runs or starts once this returns (a sink deleting its own set from inside its
    // callback is the one exception: that call finishes after us).
    {
        std::unique_lock<std::mutex> lock(set->m_sinkMutex);
        // Once m_closed is set Notify returns before calling, and with m_sink cleared there is
        // nothing left to call.
        set->m_closed = true;
        set->m_sink = nullptr;
        if (set->m_callingThread != std::this_thread::get_id())
            set->m_sinkIdle.wait(lock, [&] { return set->m_activeCalls == 0; });
    }
    {
        // Cleared under the read lock, as in Detach, so readers of the set see null from here on.
        std::lock_guard<std::recursive_mutex> lock(set->m_readLock);
        set->m_engine = nullptr;
    }
    // The feed record goes with the last copy the feed thread may still hold.
    feed.reset();
    // The last reference (ours, or a delivery in progress on the feed thread) frees the set.
}

// Returns true when the request was served before returning (manual mode) and false when it was
// queued for the feed thread.
bool Engine::Submit(Request request)
{
    if (options.mode == DeliveryMode::Manual) {
        EnsureMarket();
        // Answers to requests wait for Pump/Step; injected events are delivered at once.
        const bool event = request.kind == RequestKind::Trade || request.kind == RequestKind::Quote;
        // m_defer is raised only around Serve, so just the notices of a request's answer wait in
        // m_deferred for Pump.
        m_defer = !event;
        Serve(request);
        m_defer = false;
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_reqMutex);
        m_requests.push_back(std::move(request));
        // queuedBytes grows by a fixed 64 per request and is reset when FeedLoop takes the queue.
        queuedBytes += 64;
    }
    m_reqCv.notify_all();
    return false;
}

// --- the market thread ----------------------------------------------------------------------

FeedTime Engine::MarketClock() const
{
    // The exchange's one market clock, which the simulated data service reads too: a feed
    // started at any time shows the same market time as one left running. A machine clock set
    // back holds the market still (SetNow never goes back).
    return ExchangeMarketTime();
}

void Engine::EnsureMarket()
{
    // Built once. In manual mode the clock starts at the session open of the configured date,
    // otherwise at the exchange's current market time; clock and m_lastRank start at the market's
    // own Now().
    if (m_market) return;
    MarketConfig config;
    config.seed = options.seed;
    config.stockCount = options.stockCount;
    config.dataFolder = options.dataFolder.empty() ? HomeFolder(options) + "/MarketData" : options.dataFolder;
    if (options.mode == DeliveryMode::Manual) {
        m_clockStart = AtSecondOfDay(DayNumber(options.startYear, options.startMonth, options.startDay), kSessionOpenSecond);
    } else {
        m_clockStart = ExchangeMarketTime();
    }
    config.StartAt(m_clockStart);
    m_market = std::make_unique<SimMarket>(config);
    clock = m_market->Now();
    m_lastRank = m_market->Now();
}


void Engine::Serve(Request& r)
{
    // Runs on whichever thread serves requests: the feed thread, or Submit's caller in manual
    // mode.
    switch (r.kind) {
    case RequestKind::Snapshot: ServeSnapshot(std::static_pointer_cast<SnapshotSet>(r.set)); break;
    case RequestKind::Record: {
        std::shared_ptr<RecordFeed> feed;
        {
            std::lock_guard<std::mutex> lock(m_regMutex);
            auto it = m_feedOf.find(r.set.get());
            if (it != m_feedOf.end()) feed = it->second;
        }
        if (!feed || !feed->set) break;
        // A scroll (delta) or resize (anchor) moves the window off the newest records, so live
        // updates stop until WriteWindow brings it back to the end.
        if (r.delta != 0 || r.anchor != 0) {
            TRecordSet& set = *feed->set;
            std::lock_guard<std::recursive_mutex> lock(set.m_readLock);
            set.m_atNewEnd = false;
        }
        // The first request loads the feed; later ones rewrite the window, notifying completion
        // only when r.a is non-zero.
        if (!feed->loaded) ServeRecord(feed->set);
        else WriteWindow(*feed, r.a != 0, r.delta, r.anchor);
        break;
    }
    case RequestKind::TopList: ServeTopList(std::static_pointer_cast<TopListSet>(r.set)); break;
    case RequestKind::Symbols: ServeSymbols(std::static_pointer_cast<SymbolSet>(r.set)); break;
    case RequestKind::LevelII: ServeLevelII(std::static_pointer_cast<LevelIISet>(r.set)); break;
    case RequestKind::Trade:
    case RequestKind::Quote: {
        // An injected trade or quote goes through the market like a stream event and is delivered
        // only if the market accepts it; MarketChanged is called either way.
        const int id = m_market->GetUniverse().Find(r.symbol);
        MarketEvent ev;
        const bool ok = r.kind == RequestKind::Trade ? m_market->ApplyTrade(id, r.a, r.sa, &ev)
                                                     : m_market->ApplyQuote(id, r.a, r.b, r.sa, r.sb, &ev);
        MarketChanged();
        if (ok) Deliver(ev);
        break;
    }
    }
}

void Engine::ServeSnapshot(const std::shared_ptr<SnapshotSet>& set)
{
    // The expression is looked up as the symbol itself. An unknown one still completes, with
    // SYMBOL_UNKNOWN status and no fields stored.
    const int id = m_market->GetUniverse().Find(set->m_expression);
    {
        std::lock_guard<std::recursive_mutex> lock(set->m_readLock);
        set->m_pending = false;
        set->m_symbolId = id;
        if (id < 0) {
            set->m_status = SYMBOL_UNKNOWN;
            set->m_title.clear();
        } else {
            const Quote& q = m_market->QuoteOf(id);
            // Every field is stored from the quote with its has flag; text fields also take their
            // string.
            for (int f = 0; f < SF_Count; ++f) {
                set->Store(static_cast<short>(f), q.v[static_cast<size_t>(f)], q.has[static_cast<size_t>(f)]);
                if (IsSnapshotTextField(static_cast<short>(f))) set->Text(static_cast<short>(f)) = m_market->QuoteText(id, f);
            }
            const Instrument& inst = m_market->GetUniverse().At(id);
            set->m_resolvedExpr = inst.symbol;
            set->m_title = inst.title;
            set->m_priceType = PriceTypeOf(inst);
            set->m_status = SYMBOL_OK;
        }
    }
    if (id >= 0) {
        std::lock_guard<std::mutex> lock(m_regMutex);
        // Indexed only if still registered: a Delete that ran meanwhile must not be undone by
        // putting the set back in m_snapshots.
        if (m_sets.count(set.get())) m_snapshots[id].push_back(set);
    }
    // bytesReceived adds fixed nominal sizes per answer and event, not the size of real data.
    bytesReceived += 400;
    // A call with zero fields and no list reports the whole snapshot as loaded.
    Notify(set, [s = set.get()](ITRecSetSink* sink) { sink->OnSnapshotFields(s, 0, nullptr); });
}

void Engine::ServeRecord(const std::shared_ptr<TRecordSet>& set)
{
    std::shared_ptr<RecordFeed> feed;
    {
        std::lock_guard<std::mutex> lock(m_regMutex);
        auto it = m_feedOf.find(set.get());
        if (it == m_feedOf.end()) return;
        feed = it->second;
    }
    std::string request, head, intervalText, group, symbol;
    std::vector<std::string> args;
    TickFilter filter;
    // The expression passed Create's checks, so these splits succeed; they are repeated because
    // the feed keeps the parsed parts but not the symbol.
    SplitTickFilter(set->m_expression, &request, &filter);
    SplitRecordExpression(request, &head, &intervalText);
    if (feed->indicator) SplitIndicatorExpression(head, &group, &symbol, &args);
    else symbol = head;
    const int id = m_market->GetUniverse().Find(symbol);
    // With an unknown symbol the feed stays unloaded, so a later record request tries the whole
    // load again.
    if (id < 0) {
        {
            std::lock_guard<std::recursive_mutex> lock(set->m_readLock);
            set->m_pending = false;
            set->m_status = SYMBOL_UNKNOWN;
        }
        Notify(set, [s = set.get()](ITRecSetSink* sink) { sink->OnUpdate(s, REC_NOTICE_ERROR, REC_ERROR_NO_DATA, 0); });
        return;
    }
    feed->instrument = id;
    feed->loaded = true;
    {
        const Instrument& inst = m_market->GetUniverse().At(id);
        std::lock_guard<std::recursive_mutex> lock(set->m_readLock);
        // An Init interval other than 0 replaces the expression's.
        if (set->m_interval != feed->interval.Word()) feed->interval = IntervalFromWord(set->m_interval);
        std::string resolved = inst.symbol;
        // For an indicator the resolved expression is rebuilt around the market's symbol: group
        // ma, symbol S, args 20 and interval 5 give "ma(S,20),5".
        if (feed->indicator) {
            resolved = group + "(" + inst.symbol;
            for (const std::string& a : args) resolved += "," + a;
            resolved += ")";
        }
        set->m_resolvedExpr = resolved + "," + intervalText;
        set->m_title = inst.title;
        set->m_priceType = PriceTypeOf(inst);
        set->m_status = SYMBOL_OK;
    }
    {
        std::lock_guard<std::mutex> lock(m_regMutex);
        // As in ServeSnapshot, the feed is indexed only if its set is still registered.
        if (m_feedOf.count(set.get())) m_records[id].push_back(feed);
    }
    WriteWindow(*feed, true);
}

// Finds or builds the bar rows that all sets of one instrument and interval share, keyed by the
// instrument in the high 32 bits and the interval word in the low. *same returns the first index
// from first on that the returned rows do not match; records from there on are the set's own.
std::shared_ptr<const SeriesRows> Engine::SharedBarRows(const RecordFeed& feed, const std::vector<Bar>& bars,
                                                        long first, long* same)
{
    const bool longInterval = feed.interval.Word() >= kIntervalWeekly;
    const std::size_t nf = static_cast<std::size_t>(feed.fields);
    const long total = static_cast<long>(bars.size());
    const std::uint64_t key = (std::uint64_t(std::uint32_t(feed.instrument)) << 32) | feed.interval.Word();
    BarRows& held = m_barRows[key];
    std::shared_ptr<const SeriesRows> rows = held.rows.lock();
    *same = first;
    // Bars that differ from the shared rows are each set's own; past a few (a series that moved
    // on since), the set's records become the rows later sets share.
    constexpr long kMostOwnRecords = 16;
    // Existing rows are used only if they reach back to first and have this feed's field count;
    // they are compared bar by bar, time and values, from first to the first difference or their
    // end.
    if (rows && rows->first <= first && rows->stride == nf) {
        std::array<double, std::size(kBarFields)> v;
        for (const long end = std::min(total, rows->End()); *same < end; ++*same) {
            const std::size_t row = static_cast<std::size_t>(*same - rows->first);
            FillBarValues(bars[static_cast<std::size_t>(*same)], v.data(), longInterval);
            if (rows->times[row] != bars[static_cast<std::size_t>(*same)].time ||
                std::memcmp(v.data(), &rows->values[row * nf], nf * sizeof(double)) != 0)
                break;
        }
        // Example: rows 744..1199, bars 0..1204, first 1000 and all matching: same is 1200, five
        // records differ, so the rows are returned and marked not whole because they stop short of
        // the series.
        if (total - *same <= kMostOwnRecords) {
            // Compared from `first` only: whole still only while nothing changed since made.
            if (held.marketChanges != m_marketChanges || *same < total || rows->End() != total)
                held.whole = false;
            return rows;
        }
    }
    // The sets of a chart's studies ask for a few records more or less each (every look-back its
    // own): new rows reach back further than this set needs, so that those sets share them.
    constexpr long kRecordsBefore = 256;
    // Example: first 1000 with no rows gives rows from 744 to the last bar; with older rows from
    // 600 they start at 344, so the new rows still cover where the old ones began.
    const long from = std::max(0L, std::min(first, rows ? rows->first : first) - kRecordsBefore);
    auto made = std::make_shared<SeriesRows>();
    made->stride = nf;
    made->first = from;
    made->times.resize(static_cast<std::size_t>(total - from));
    made->values.resize(made->times.size() * nf);
    for (long r = from; r < total; ++r) {
        const std::size_t row = static_cast<std::size_t>(r - from);
        made->times[row] = bars[static_cast<std::size_t>(r)].time;
        FillBarValues(bars[static_cast<std::size_t>(r)], &made->values[row * nf], longInterval);
    }
    // Entries whose rows no set holds any more are pruned before the new one is stored; whole is
    // set with the current change count, so BarRowsWhileMarketStill can hand these rows out until
    // the market moves.
    std::erase_if(m_barRows, [](const auto& entry) { return entry.second.rows.expired(); });
    m_barRows[key] = BarRows{made, true, m_marketChanges};
    *same = total;
    return made;
}

std::shared_ptr<const SeriesRows> Engine::BarRowsWhileMarketStill(const RecordFeed& feed)
{
    // Returns rows only while they hold the whole series, the market has not changed since they
    // were made and the field count matches; otherwise null, and the caller reads the series.
    const std::uint64_t key = (std::uint64_t(std::uint32_t(feed.instrument)) << 32) | feed.interval.Word();
    const auto it = m_barRows.find(key);
    if (it == m_barRows.end() || !it->second.whole || it->second.marketChanges != m_marketChanges) return nullptr;
    std::shared_ptr<const SeriesRows> rows = it->second.rows.lock();
    if (!rows || rows->stride != static_cast<std::size_t>(feed.fields)) return nullptr;
    return rows;
}

// Loads the records the set asks for (its window) from the instrument's series: a window of
// bars reads rows shared with the other sets of the series where their bars agree.
void Engine::WriteWindow(RecordFeed& feed, bool notifyComplete, long scrollDelta, std::uint32_t anchor)
{
    // Three sources: filtered ticks for a tick interval, shared rows while the market stands
    // still, or the market's bar series. An indicator computes values over the whole series and
    // keeps that series in feed.series for live updates.
    std::shared_ptr<TRecordSet> set = feed.set;
    if (!set) return;
    const bool overTicks = feed.interval.unit == IntervalUnit::Tick;
    const bool tick = overTicks && !feed.indicator;
    const bool longInterval = feed.interval.Word() >= kIntervalWeekly;
    std::vector<Bar> bars;
    std::vector<TickRecord> ticks;
    std::vector<double> indicatorValues;
    std::shared_ptr<const SeriesRows> still;   // rows that hold the whole series as it is now
    size_t total;
    if (overTicks) {
        ticks = m_market->Ticks(feed.instrument, 0);
        if (!feed.filter.IsOpen())
            ticks.erase(std::remove_if(ticks.begin(), ticks.end(),
                                       [&](const TickRecord& t) { return !feed.filter.Passes(t); }),
                        ticks.end());
        total = ticks.size();
        if (feed.indicator) {
            // One record per tick of the tick series, each computed over the ticks' trades.
            bars.reserve(ticks.size());
            for (const TickRecord& t : ticks) bars.push_back(TradeAsBar(t.time, t.price, t.size));
            int nf = 0;
            IndicatorSeries::Compute(feed.request, bars, &indicatorValues, &nf, nullptr);
            feed.series = bars;
        }
    } else if (std::shared_ptr<const SeriesRows> rows = feed.indicator ? nullptr : BarRowsWhileMarketStill(feed)) {
        // A chart's studies open a set per bar token in a burst: while the market stands still
        // the rows made for the first are the series, for every later one.
        still = std::move(rows);
        total = static_cast<size_t>(still->End());
    } else {
        bars = m_market->Series(feed.instrument, feed.interval);
        total = bars.size();
        if (feed.indicator) {
            int nf = 0;
            IndicatorSeries::Compute(feed.request, bars, &indicatorValues, &nf, nullptr);
            feed.series = bars;
        }
    }
    const size_t nf = static_cast<size_t>(feed.fields);
    long held;
    {
        std::lock_guard<std::recursive_mutex> lock(set->m_readLock);
        // At least one record is wanted, even when m_wanted is 0 or negative.
        const long wanted = std::max(1L, set->m_wanted);
        long first;
        if (anchor != 0 && set->m_baseSet) {
            // A resize that keeps the window's newest record: wherever other requests left the
            // window, it ends at the anchor's record.
            auto timeAt = [&](long i) -> std::uint32_t {
                if (tick) return ticks[static_cast<size_t>(i)].time;
                if (still) return i < still->first ? 0u : still->times[static_cast<size_t>(i - still->first)];
                return bars[static_cast<size_t>(i)].time;
            };
            long end = static_cast<long>(total);
            while (end > 1 && timeAt(end - 1) > anchor) --end;
            first = std::max(0L, end - wanted);
        } else if (set->m_atNewEnd || !set->m_baseSet) first = std::max(0L, static_cast<long>(total) - wanted);
        else first = std::clamp(std::max(0L, set->m_records.First() + scrollDelta), 0L,
                                std::max(0L, static_cast<long>(total) - 1));
        const long count = std::max(0L, std::min<long>(wanted, static_cast<long>(total) - first));
        // m_atNewEnd is only ever set here; Serve clears it before a scroll or resize.
        if (first + count >= static_cast<long>(total)) set->m_atNewEnd = true;
        // m_base is fixed at the first non-empty load; record numbers in later update notices are
        // indices minus m_base.
        if (!set->m_baseSet && total > 0) { set->m_base = first; set->m_baseSet = true; }
        // Rows holding the whole series serve the window directly if they reach back to first.
        if (still && count > 0 && still->first <= first) {
            set->m_records.Share(std::move(still), first, count);
        } else if (!tick && !feed.indicator && count > 0) {
            // The still rows start after first, so the bars are read after all.
            if (still) bars = m_market->Series(feed.instrument, feed.interval);   // rows start later
            long same = first;
            std::shared_ptr<const SeriesRows> rows = SharedBarRows(feed, bars, first, &same);
            // The matching prefix is shared and records from same on are appended as the set's
            // own; a same below first gives zero shared records.
            set->m_records.Share(std::move(rows), first, std::clamp(same - first, 0L, count));
            for (long r = set->m_records.End(); r < first + count; ++r)
                FillBarValues(bars[static_cast<size_t>(r)], set->m_records.Append(bars[static_cast<size_t>(r)].time),
                              longInterval);
        } else {
            // Ticks and indicator values have no shared rows: the window is owned and filled row
            // by row.
            set->m_records.Own(nf, first, count);
            for (long r = first; r < first + count; ++r) {
                const size_t src = static_cast<size_t>(r);
                double* v = set->m_records.WritableRow(r);
                if (tick) {
                    set->m_records.SetTime(r, ticks[src].time);
                    FillTickValues(ticks[src], set->m_priceType, v);
                } else {
                    set->m_records.SetTime(r, bars[src].time);
                    std::copy_n(&indicatorValues[src * nf], nf, v);
                }
            }
        }
        set->m_pending = false;
        held = count;
    }
    bytesReceived += static_cast<std::uint32_t>(held * 32);
    // Without notifyComplete the window changes silently; an empty window reports no data rather
    // than completion.
    if (!notifyComplete) return;
    if (held == 0) {
        Notify(set, [s = set.get()](ITRecSetSink* sink) { sink->OnUpdate(s, REC_NOTICE_ERROR, REC_ERROR_NO_DATA, 0); });
        return;
    }
    Notify(set, [s = set.get(), held](ITRecSetSink* sink) { sink->OnUpdate(s, REC_NOTICE_COMPLETE, held, 0); });
}

// Applies one market event to a loaded record feed. Bar sets take only trades; tick-interval sets
// take any event. It finds the bar the event falls in, replaces settled minutes, recomputes
// indicator values, writes the held records under the read lock, then notifies in record order.
void Engine::UpdateRecordFeed(RecordFeed& feed, const MarketEvent& ev)
{
    std::shared_ptr<TRecordSet> set = feed.set;
    if (!set || !feed.loaded) return;
    const IntervalUnit unit = feed.interval.unit;
    const bool overTicks = unit == IntervalUnit::Tick;
    const bool tick = overTicks && !feed.indicator;
    if (!ev.trade && !overTicks) return;
    const Quote& q = m_market->QuoteOf(ev.instrument);
    const size_t nf = static_cast<size_t>(feed.fields);
    const bool longInterval = feed.interval.Word() >= kIntervalWeekly;

    // The bar the event belongs to.
    Bar bar;
    std::vector<Bar> settled;
    bool append = false;
    bool atNewEnd = true;
    size_t appended = 0;   // records the event adds to an indicator series
    if (overTicks && feed.indicator) {
        // Every new tick of the series is a record of its own.
        {
            std::lock_guard<std::recursive_mutex> lock(set->m_readLock);
            atNewEnd = set->m_atNewEnd;
        }
        // newTicks is clamped to the ticks the quote still holds, so the loop never starts before
        // the first one.
        const size_t newTicks = std::min<size_t>(static_cast<size_t>(ev.newTicks), q.recentTicks.size());
        for (size_t k = q.recentTicks.size() - newTicks; k < q.recentTicks.size(); ++k) {
            const TickRecord& t = q.recentTicks[k];
            if (!feed.filter.Passes(t)) continue;
            feed.series.push_back(TradeAsBar(t.time, t.price, t.size));
            ++appended;
        }
        if (appended == 0) return;
        append = true;
    } else if (!tick) {
        // The quote's fields 3 and 12 are taken as the trade's price and size.
        const double price = q.v[3], size = q.v[12];
        FeedTime end;
        // A minute bar is timed by its interval's bar end; every other unit uses the session close
        // of the event's day.
        if (unit == IntervalUnit::Minute) end = BarEndFor(ev.time, feed.interval);
        else end = AtSecondOfDay(DayOf(ev.time), kSessionCloseSecond);
        std::vector<Bar>* series = feed.indicator ? &feed.series : nullptr;
        Bar last;
        bool haveLast = false;
        {
            std::lock_guard<std::recursive_mutex> lock(set->m_readLock);
            atNewEnd = set->m_atNewEnd;
            // The last bar comes from the indicator's own series, or from the newest held record
            // when the window is at the end, with the volume scaled back up for long intervals.
            if (series && !series->empty()) { last = series->back(); haveLast = true; }
            else if (!set->m_records.Empty() && set->m_atNewEnd) {
                const long newest = set->m_records.End() - 1;
                const double* v = set->m_records.Row(newest);
                last.time = set->m_records.Time(newest);
                last.open = v[0]; last.high = v[1]; last.low = v[2]; last.close = v[3];
                last.volume = longInterval ? v[4] * kLongIntervalVolumeDivisor : v[4];
                haveLast = true;
            } else if (!set->m_atNewEnd) {
                return;   // the window is scrolled back: live records wait for the reader
            }
        }
        // A minute bar must end at the same time, a one-day bar must fall on the same day, and
        // other units use SamePeriod.
        const bool same = haveLast && (unit == IntervalUnit::Minute ? last.time == end
                                       : (unit == IntervalUnit::Day && feed.interval.count == 1
                                              ? DayOf(last.time) == DayOf(end)
                                              : SamePeriod(last.time, end, feed.interval)));
        if (same) {
            bar = last;
            // A one-day bar takes open, high, low and volume from the quote's fields 0, 1, 2 and
            // 10 with the trade price as close; other bars are extended by the trade. Non-minute
            // bar times only move forward.
            if (unit == IntervalUnit::Day && feed.interval.count == 1) {
                bar.open = q.v[0]; bar.high = q.v[1]; bar.low = q.v[2]; bar.close = price; bar.volume = q.v[10];
            } else {
                bar.high = std::max(bar.high, price);
                bar.low = std::min(bar.low, price);
                bar.close = price;
                bar.volume += size;
            }
            if (unit != IntervalUnit::Minute) bar.time = std::max(bar.time, end);
        } else {
            append = true;
            bar.time = end;
            bar.open = bar.high = bar.low = bar.close = price;
            bar.volume = size;
            // A new day bar also starts from the quote's day fields rather than the single trade.
            if (unit == IntervalUnit::Day) { bar.open = q.v[0]; bar.high = q.v[1]; bar.low = q.v[2]; bar.volume = q.v[10]; }
        }
        // A minute bar that ends settles on the market's own bar for it (and minutes the
        // instrument did not trade in live are filled in), so a chart holds what a restart or a
        // later day draws for those minutes.
        if (append && unit == IntervalUnit::Minute && haveLast) {
            // Settled bars are the market's bars from the held bar's time up to the new bar's end.
            // Example: held bar ends 10:01, new trade in the bar ending 10:04, market has 10:01,
            // 10:02 and 10:03: the first rewrites the held bar, the other two are appended. If the
            // market has no bar at the held bar's time, none are used.
            for (const Bar& b : m_market->Series(ev.instrument, feed.interval))
                if (b.time >= last.time && b.time < end) settled.push_back(b);
            if (!settled.empty() && settled.front().time != last.time) settled.clear();
        }
        // The indicator's series takes the same settled bars and the new or updated bar, so its
        // values are computed over the market's bars as well.
        if (series) {
            if (!settled.empty()) {
                series->back() = settled.front();
                series->insert(series->end(), settled.begin() + 1, settled.end());
            }
            if (append) series->push_back(bar); else series->back() = bar;
        }
        if (append) appended = 1;
    }

    // The series is recomputed on every trade: its buffer is kept, so a long series does not
    // cost fresh pages each time.
    std::vector<double>& indicatorValues = m_indicatorValues;
    if (feed.indicator) {
        // Scrolled back: the series above keeps up, the values wait until the window is
        // reloaded at the new end.
        if (!atNewEnd) return;
        int n = 0;
        IndicatorSeries::Compute(feed.request, feed.series, &indicatorValues, &n, nullptr);
    }
    long recordNumber;
    std::vector<long> settledRecords;   // records rewritten in place
    {
        std::lock_guard<std::recursive_mutex> lock(set->m_readLock);
        // Checked again under the lock: the window may have been scrolled since it was read above.
        if (!set->m_atNewEnd) return;
        if (tick) {
            const size_t newTicks = std::min<size_t>(static_cast<size_t>(ev.newTicks), q.recentTicks.size());
            size_t kept = 0;
            for (size_t k = q.recentTicks.size() - newTicks; k < q.recentTicks.size(); ++k) {
                if (!feed.filter.Passes(q.recentTicks[k])) continue;
                ++kept;
                FillTickValues(q.recentTicks[k], set->m_priceType, set->m_records.Append(q.recentTicks[k].time));
            }
            // No tick passed the filter: nothing changed and nothing is reported.
            if (kept == 0) return;
            append = true;
        } else if (feed.indicator) {
            // Rewrite the held records from the new series end.
            const size_t total = feed.series.size();
            // The window grows by the appended records and is refilled from the series end: 100
            // held, 1 appended and 500 in the series rewrite series entries 399..499 as records
            // First..First+100.
            const size_t count = std::min(total, static_cast<size_t>(set->m_records.Count()) + appended);
            const long first = set->m_records.First();
            set->m_records.Own(nf, first, static_cast<long>(count));
            const size_t from = total - count;
            for (size_t i = 0; i < count; ++i) {
                const long r = first + static_cast<long>(i);
                set->m_records.SetTime(r, feed.series[from + i].time);
                std::copy_n(&indicatorValues[(from + i) * nf], nf, set->m_records.WritableRow(r));
            }
        } else {
            HeldRecords& records = set->m_records;
            // A settled first bar overwrites the newest held record and is reported as an update;
            // filled-in minutes are appended.
            if (!settled.empty()) {
                FillBarValues(settled.front(), records.WritableRow(records.End() - 1), longInterval);
                settledRecords.push_back(records.End() - 1 - set->m_base);
                for (size_t k = 1; k < settled.size(); ++k)
                    FillBarValues(settled[k], records.Append(settled[k].time), longInterval);
            }
            // A new bar gets a record; the time is set in both cases because a non-minute bar's
            // time can move forward.
            if (append) records.Append(bar.time);
            records.SetTime(records.End() - 1, bar.time);
            FillBarValues(bar, records.WritableRow(records.End() - 1), longInterval);
        }
        // Keep the number of records asked for: the oldest go as new ones arrive.
        const long excess = set->m_records.Count() - std::max(1L, set->m_wanted);
        // Example: 100 wanted and 101 held drop the oldest one.
        if (excess > 0) set->m_records.DropBefore(set->m_records.First() + excess);
        // Numbers count from m_base, so they keep growing as old records are dropped.
        recordNumber = set->m_records.End() - 1 - set->m_base;
    }
    for (const long record : settledRecords)
        Notify(set, [s = set.get(), record](ITRecSetSink* sink) { sink->OnUpdate(s, REC_NOTICE_UPDATE, record, 0); });
    // Filled-in minutes arrive as appended records before the new one.
    const long filled = settled.empty() ? 0 : static_cast<long>(settled.size()) - 1;
    // Example: three settled bars give two filled-in minutes, appended as recordNumber-2 and
    // recordNumber-1 before the final notice for recordNumber.
    for (long k = filled; k > 0; --k)
        Notify(set, [s = set.get(), record = recordNumber - k](ITRecSetSink* sink) { sink->OnUpdate(s, REC_NOTICE_APPEND, record, 0); });
    const long notice = append ? REC_NOTICE_APPEND : REC_NOTICE_UPDATE;
    Notify(set, [s = set.get(), notice, recordNumber](ITRecSetSink* sink) { sink->OnUpdate(s, notice, recordNumber, 0); });
}

void Engine::ServeTopList(const std::shared_ptr<TopListSet>& set)
{
    // Only a real list (id 0 or more) is kept for re-ranking, and only while the set is still
    // registered; the notice passes 1 and the row count.
    auto rows = m_market->TopList(set->m_listId, static_cast<int>(kMaxTopListRows));
    const long count = static_cast<long>(rows.size());
    {
        std::lock_guard<std::recursive_mutex> lock(set->m_readLock);
        set->m_rows = std::move(rows);
        set->m_pending = false;
    }
    if (set->m_listId >= 0) {
        std::lock_guard<std::mutex> lock(m_regMutex);
        if (m_sets.count(set.get())) m_topLists.push_back(set);
    }
    Notify(set, [s = set.get(), count](ITRecSetSink* sink) { sink->OnUpdate(s, 1, count, 0); });
}

// Re-ranks each indexed top list and notifies only those whose rows changed; force skips the time
// check. The list is copied so sinks run without the registry lock.
void Engine::RankTopLists(bool force)
{
    const FeedTime now = m_market->Now();
    if (!force && now < m_lastRank + 1) return;   // about once a (two-second) feed time unit
    m_lastRank = now;
    std::vector<std::shared_ptr<TopListSet>> lists;
    {
        std::lock_guard<std::mutex> lock(m_regMutex);
        lists = m_topLists;
    }
    for (const auto& set : lists) {
        auto rows = m_market->TopList(set->m_listId, static_cast<int>(kMaxTopListRows));
        bool changed;
        const long count = static_cast<long>(rows.size());
        {
            std::lock_guard<std::recursive_mutex> lock(set->m_readLock);
            changed = rows != set->m_rows;
            if (changed) set->m_rows = std::move(rows);
        }
        if (changed) Notify(set, [s = set.get(), count](ITRecSetSink* sink) { sink->OnUpdate(s, 1, count, 0); });
    }
}

void Engine::ServeSymbols(const std::shared_ptr<SymbolSet>& set)
{
    std::vector<std::vector<std::string>> rows;
    // Two fields unless SymbolList sets another count.
    int nFields = 2;
    m_market->SymbolList(set->m_expression, &rows, &nFields);
    const long count = static_cast<long>(rows.size());
    {
        std::lock_guard<std::recursive_mutex> lock(set->m_readLock);
        set->m_rows = std::move(rows);
        set->m_nFields = nFields;
        set->m_pending = false;
        set->m_title = set->m_expression;
    }
    Notify(set, [s = set.get(), count](ITRecSetSink* sink) { sink->OnUpdate(s, SYMSET_NOTICE_COMPLETE, count, 0); });
}

// Replaces both sides of the set's book with the market's; an island-only set keeps just rows
// whose market maker is ISLD.
void Engine::CopyBook(LevelIISet& set, const Book& book)
{
    auto copy = [&](const BookSide& side, std::vector<BookRow>& out) {
        out.clear();
        for (const BookSide::Row& r : side.rows) {
            if (set.m_islandOnly && r.mmid != "ISLD") continue;
            out.push_back({r.time, r.price, r.size, r.mmid, r.sizeDirection, r.priceDirection});
        }
    };
    copy(book.bids, set.m_bids);
    copy(book.asks, set.m_asks);
}

void Engine::ServeLevelII(const std::shared_ptr<LevelIISet>& set)
{
    std::string expr = set->m_expression;
    const int id = m_market->GetUniverse().Find(expr);
    if (id >= 0 && m_market->GetUniverse().At(id).kind == InstrumentKind::Index) {
        // Indices have no book.
    }
    {
        std::lock_guard<std::recursive_mutex> lock(set->m_readLock);
        set->m_pending = false;
        set->m_symbolId = id;
        // An index resolves but has no book, so it is reported unknown; an island-only set
        // resolves to ISLD: and the ticker, others to the market symbol.
        if (id >= 0 && m_market->GetUniverse().At(id).kind != InstrumentKind::Index) {
            CopyBook(*set, m_market->BookOf(id));
            const Instrument& inst = m_market->GetUniverse().At(id);
            set->m_title = inst.title;
            set->m_priceType = PriceTypeOf(inst);
            set->m_resolvedExpr = (set->m_islandOnly ? "ISLD:" + inst.ticker : inst.symbol);
            set->m_status = SYMBOL_OK;
        } else {
            set->m_status = SYMBOL_UNKNOWN;
        }
    }
    if (id >= 0) {
        std::lock_guard<std::mutex> lock(m_regMutex);
        // Indexed only if still registered, as with snapshots.
        if (m_sets.count(set.get())) m_levelII[id].push_back(set);
    }
    // A reset notice tells the sink to reread the whole book.
    Notify(set, [s = set.get()](ITRecSetSink* sink) { sink->OnLevelIIUpdate(s, L2_NOTICE_RESET, 0, 0, 0); });
}

// Sends one market event to the sets of its instrument: snapshot fields, record feeds and, when
// the book changed, Level II books. The sets are copied out under the registry lock, so a sink may
// create or delete sets during its callback.
void Engine::Deliver(const MarketEvent& ev)
{
    HeldSets<SnapshotSet> snaps;
    HeldSets<RecordFeed> feeds;
    HeldSets<LevelIISet> books;
    {
        std::lock_guard<std::mutex> lock(m_regMutex);
        if (auto it = m_snapshots.find(ev.instrument); it != m_snapshots.end()) snaps.Take(it->second);
        if (auto it = m_records.find(ev.instrument); it != m_records.end()) feeds.Take(it->second);
        if (ev.bookChanged)
            if (auto it = m_levelII.find(ev.instrument); it != m_levelII.end()) books.Take(it->second);
    }
    bytesReceived += 48;
    if (!snaps.empty()) {
        const Quote& q = m_market->QuoteOf(ev.instrument);
        // Text values of the changed fields are read once and given to every snapshot set.
        std::vector<std::pair<int, std::string>> texts;
        for (unsigned char f : ev.changed)
            if (IsSnapshotTextField(static_cast<short>(f))) texts.emplace_back(f, m_market->QuoteText(ev.instrument, f));
        for (const auto& set : snaps) {
            {
                std::lock_guard<std::recursive_mutex> lock(set->m_readLock);
                for (unsigned char f : ev.changed) {
                    set->Store(static_cast<short>(f), q.v[f], q.has[f]);
                }
                for (const auto& [f, text] : texts) set->Text(static_cast<short>(f)) = text;
            }
            Notify(set, [s = set.get(), changed = ChangedFields(ev.changed)](ITRecSetSink* sink) {
                sink->OnSnapshotFields(s, changed.count, changed.at.data());
            });
        }
    }
    // Record feeds are updated in the order they were indexed.
    for (const auto& feed : feeds) UpdateRecordFeed(*feed, ev);
    if (ev.bookChanged) {
        Book& book = m_market->BookOf(ev.instrument);
        for (const auto& set : books) {
            {
                std::lock_guard<std::recursive_mutex> lock(set->m_readLock);
                CopyBook(*set, book);
            }
            // An island-only set holds a filtered copy whose row numbers differ from the full
            // book's row changes, so it is always reset, as is every set when the market reset the
            // book.
            if (book.reset || set->m_islandOnly) {
                Notify(set, [s = set.get()](ITRecSetSink* sink) { sink->OnLevelIIUpdate(s, L2_NOTICE_RESET, 0, 0, 0); });
            } else {
                for (const auto& [side, row] : book.rowChanges)
                    Notify(set, [s = set.get(), side = side, row = row](ITRecSetSink* sink) {
                        sink->OnLevelIIUpdate(s, L2_NOTICE_ROW, side, row, 0);
                    });
            }
        }
        // The book's change marks are cleared after all sets have seen them, so the next event
        // reports only its own changes.
        book.reset = false;
        book.rowChanges.clear();
    }
}

void Engine::AdvanceManualClock()
{
    // Whole seconds advance session time from the start, and the key's offset is the odd second
    // times 1000 plus the milliseconds. With 700 ms per event, 1400 ms gives one second and offset
    // 1400; 2100 ms gives two seconds and offset 100.
    m_manualMs += options.manualMsPerEvent;
    const long long seconds = m_manualMs / 1000;
    const FeedTime t = AdvanceSessionTime(m_clockStart, seconds);
    m_market->SetNowKey(KeyOf(t) + static_cast<StreamKey>((seconds % 2) * 1000 + m_manualMs % 1000));
    MarketChanged();
    clock = m_market->Now();
}

int Engine::Step(int steps)
{
    // Returns 0 outside manual mode; otherwise the count of events delivered. Deferred answers are
    // pumped first, so they reach sinks before any event of the step.
    if (options.mode != DeliveryMode::Manual) return 0;
    EnsureMarket();
    Pump();
    int delivered = 0;
    for (int i = 0; i < steps; ++i) {
        AdvanceManualClock();
        // Every event of the market's stream up to the clock.
        for (;;) {
            MarketEvent ev;
            const bool generated = m_market->NextEvent(&ev);
            MarketChanged();
            if (!generated) break;
            Deliver(ev);
            ++delivered;
        }
        RankTopLists(false);
    }
    return delivered;
}

void Engine::Pump()
{
    if (options.mode != DeliveryMode::Manual) return;
    std::vector<std::function<void()>> pending;
    // The queue is swapped out before running, so calls a callback queues (a Submit from a sink)
    // wait for the next Pump instead of changing the vector being walked.
    pending.swap(m_deferred);
    for (auto& fn : pending) fn();
}

void Engine::FeedLoop()
{
    // Each pass waits up to 10 ms for requests or stop, serves requests outside the lock, calls
    // MaterialiseSome(25) until it returns false, moves the market to the exchange clock, hands
    // out events under the rate limit and re-ranks top lists.
    EnsureMarket();
    auto last = std::chrono::steady_clock::now();
    double carry = 0.0;
    bool backgroundDone = false;
    while (true) {
        std::deque<Request> requests;
        {
            std::unique_lock<std::mutex> lock(m_reqMutex);
            m_reqCv.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_stop.load() || !m_requests.empty(); });
            if (m_stop) break;
            // The whole queue is taken at once, so Submit can add more while these are served.
            requests.swap(m_requests);
            queuedBytes = 0;
        }
        for (Request& r : requests) Serve(r);
        if (!backgroundDone) backgroundDone = !m_market->MaterialiseSome(25);
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - last).count();
        last = now;
        // The stream's events up to the market clock, at most eventsPerSecond a second: a feed
        // that falls behind hands them out later, in order, never skipping one.
        const double rate = std::max(0.0, eventsPerSecond.load());
        // carry is a budget of events earned from elapsed time, capped at a quarter second's worth
        // plus one: at 200 a second, 10 ms add 2 and the cap is 51. A rate of 0 earns nothing.
        carry = std::min(carry + rate * seconds, rate * 0.25 + 1.0);
        const FeedTime before = m_market->Now();
        m_market->SetNowKey(ExchangeMarketKey());
        // MarketChanged is called here only when the clock actually moved.
        if (m_market->Now() != before) MarketChanged();
        clock = m_market->Now();
        while (carry >= 1.0) {
            MarketEvent ev;
            const bool generated = m_market->NextEvent(&ev);
            MarketChanged();
            // An empty stream ends the pass but keeps the budget left, within the cap.
            if (!generated) break;
            carry -= 1.0;
            Deliver(ev);
        }
        RankTopLists(false);
    }
}

} // namespace dravix::detail
