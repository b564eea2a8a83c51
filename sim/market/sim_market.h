#pragma once

// SimMarket: the live state of the simulated market. Owns the universe and the history
// generator, keeps a quote for every instrument, turns the stream's (seeded) or injected events
// into trades and quote changes, builds today's bars from the trades, ranks the top lists, keeps
// Level II books and answers symbol lists.
//
// Not thread-safe: one thread at a time (the dravix feed thread, or the test thread in manual
// mode) owns a SimMarket.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "sim/market/bar.h"
#include "sim/market/history.h"
#include "sim/market/sim_random.h"
#include "sim/market/trade_stream.h"
#include "sim/market/universe.h"

namespace tq::sim {

inline constexpr int kQuoteFieldCount = 101;   // the snapshot field indices 0..100

struct MarketConfig {
    std::uint64_t seed = 20260105;
    int stockCount = kDefaultStockCount;
    int marketDay = 0;               // day number (feed time days) of the trading day
    int startSecond = kSessionOpenSecond;  // second of the day the market clock starts at
    std::string dataFolder;          // "<TICKER>.csv" daily bars; "" = none

    // The market starts at this market time.
    void StartAt(FeedTime t)
    {
        marketDay = DayOf(t);
        startSecond = SecondOfDay(t);
    }
};

// The average size of a trade along an instrument's path; live trades are sized around it.
double AverageTradeSize(const Instrument& inst);

struct Quote {
    std::array<double, kQuoteFieldCount> v{};
    std::array<bool, kQuoteFieldCount> has{};
    double mid = 0.0;
    FeedTime moved = 0;                  // when mid last moved
    std::vector<Bar> todayMinutes;       // one-minute bars of live trades after syncedMinutes
    // The day's first syncedMinutes one-minute bars are the market's own path (drawn again when
    // asked for, not kept); the quote's day fields agree with them.
    int syncedMinutes = 0;
    // An injected trade or quote made this quote's day its own: its bars and ticks are its live
    // ones from then on (the market's stream still trades it).
    bool injected = false;
    bool unreported = false;             // day fields changed outside an event: report them all
    // The market's own stream: the events of the minute loaded (streamMinute) not yet
    // delivered, from streamNext on, and what the next few minutes' events are drawn from when
    // their turn comes (the day's path is drawn once for them). Every instrument of the market
    // streams, so each holds one minute's events, not the minutes ahead.
    int streamMinute = -1;
    std::vector<StreamEvent> streamEvents;
    size_t streamNext = 0;
    std::vector<MinuteContext> streamAhead;
    std::deque<TickRecord> recentTicks;  // the last trades and quote changes
    // Injected trades and quotes, each at the end of the stream delivered when it came.
    std::vector<std::pair<StreamKey, TickRecord>> injectedTicks;
    // The bid and ask in force before recentTicks' first entry (bas 0 when none): the quotes
    // that the first recorded trades were compared with.
    TickRecord bidBeforeRecent{}, askBeforeRecent{};
    bool materialised = false;
};

struct MarketEvent {
    int instrument = -1;
    bool trade = false;
    FeedTime time = 0;
    std::vector<unsigned char> changed;  // snapshot field indices
    int newTicks = 0;                    // entries added to the instrument's recent ticks
    bool bookChanged = false;
};

struct BookSide {
    struct Row {
        FeedTime time = 0;
        double price = 0;
        std::uint32_t size = 0;
        std::string mmid;
        int sizeDirection = 0, priceDirection = 0;
    };
    std::vector<Row> rows;
};

struct Book {
    BookSide bids, asks;
    bool reset = true;                       // the order changed since the last read
    std::vector<std::pair<int, int>> rowChanges;  // (side 1 bid / 0 ask, row)
};

struct TopListDef {
    const char* name;
    const char* description;
};

class SimMarket {
public:
    explicit SimMarket(const MarketConfig& config);
    ~SimMarket();

    Universe& GetUniverse() { return *m_universe; }
    const HistoryGenerator& History() const { return *m_history; }
    const MarketConfig& Config() const { return m_config; }
    const SessionCalendar& Calendar() const { return m_history->Calendar(); }

    FeedTime Now() const { return m_now; }
    // Moves the market clock forward (to the start of the time word t, or to a key of the stream);
    // NextEvent then hands out the stream's events up to it. A later day starts a new trading day
    // once the old one's events are out (open, high, low and volume reset, yesterday's close the
    // last close).
    void SetNow(FeedTime t);
    void SetNowKey(StreamKey key);
    // Where the delivered stream ends: every event at or before it was handed out by NextEvent
    // (or lay before the market started), none after it.
    StreamKey Delivered() const { return m_delivered; }

    // Builds the quotes of up to n more stocks and indices; false once all are built. Lets a
    // feed thread spread the start-up cost instead of paying it on the first top list.
    bool MaterialiseSome(int n);
    // The quote of an instrument (built on first use).
    const Quote& QuoteOf(int id);
    // Text of a text field (Title, Symbol, exchanges, QuoteSize, FinancialsDate, IndustryCode,
    // IndustryName, SectorName); "" for others.
    std::string QuoteText(int id, int field);
    static bool IsTextField(int field);
    static bool IsPriceField(int field);

    // The next event of the market's stream up to the clock, in time order (stocks and indices
    // all; an option once its quote was asked for). Returns false when every event up to the
    // clock is out.
    bool NextEvent(MarketEvent* ev);
    bool ApplyTrade(int id, double price, std::uint32_t size, MarketEvent* ev);
    bool ApplyQuote(int id, double bid, double ask, std::uint32_t bidSize, std::uint32_t askSize,
                    MarketEvent* ev);

    // Every bar of the instrument at the interval up to now (today's bars from the live trades).
    std::vector<Bar> Series(int id, const Interval& interval);
    // Today's ticks (trades and quote changes), oldest first, at most `max` (0: all): the
    // stream's events up to Delivered(), whether or not this market handed them out live, with
    // any injected ones where they came.
    std::vector<TickRecord> Ticks(int id, int max);

    static const std::vector<TopListDef>& TopLists();
    static int TopListId(const std::string& name);   // -1 when unknown
    // Rows: symbol, description, value text.
    std::vector<std::vector<std::string>> TopList(int listId, int maxRows);

    // Symbol lists ("StockOptions,...", "Sectors", "Industries,X", "IndustryGroups[,X]").
    bool SymbolList(const std::string& expression, std::vector<std::vector<std::string>>* rows,
                    int* nFields);

    // Level II book of an instrument (built on first use); books follow the quote from then on.
    Book& BookOf(int id);
    bool HasBook(int id) const;

    static const char* ExchangeName(int code);

    // Every event of one minute of the market day (path: the day's one-minute bars).
    // underlying: an option's underlying's path (its quotes in a minute it does not trade).
    std::vector<StreamEvent> StreamMinute(const Instrument& inst, const std::vector<Bar>& path, int minute,
                                          const std::vector<Bar>& underlying) const;
    // What that minute's events are drawn from.
    MinuteContext StreamContext(const Instrument& inst, const std::vector<Bar>& path, int minute,
                                const std::vector<Bar>& underlying) const;

private:
    void Materialise(int id);
    // The bars of the days before the market day (daily, or the intraday days' minutes): the same
    // for every series of the instrument that day, so the last instruments asked for keep theirs
    // (a chart asks for one series once per study token).
    const std::vector<Bar>& PastBars(const Instrument& inst, bool minutes);
    // Every one-minute bar of the market day: the minutes before the live start, then the live ones.
    std::vector<Bar> DayMinutes(int id);
    // Session minutes of the market day whose events are all delivered.
    int CompletedMinutes() const;
    // Brings the quote's day fields up to the market's path at `minutes` completed minutes.
    void SyncToPath(int id, Quote& q, int minutes);
    void RollDay(int dayNumber);
    // Moves Delivered() on as far as no owed event holds it back (starting a later day once the
    // market day's events are out).
    void AdvanceDelivered();
    // The key the market day's session opens at.
    StreamKey OpenKey() const;
    // The instrument's stream from its first event after `after` on: loads the minute that holds
    // it into the quote and queues it (nothing when the day has no more).
    void QueueStream(int id, Quote& q, StreamKey after);
    bool ApplyStreamEvent(int id, const StreamEvent& e, MarketEvent* ev);
    void KeepInjectedTicks(int id, const MarketEvent& ev);
    // The quote a trade or quote about to be applied changes; the event is started afresh.
    Quote& BeginEvent(int id, bool trade, MarketEvent* ev);
    // A trade or quote of the market's own stream (the public forms are injected events).
    // stream: the market's own event (its time, exchanges and flags), else one made now.
    bool ApplyLiveTrade(int id, double price, std::uint32_t size, MarketEvent* ev,
                        const StreamEvent* stream = nullptr);
    bool ApplyLiveQuote(int id, double bid, double ask, std::uint32_t bidSize, std::uint32_t askSize,
                        MarketEvent* ev, const StreamEvent* stream = nullptr);
    void PushTick(Quote& q, const TickRecord& t);
    void UpdateBook(int id, Quote& q, MarketEvent* ev);
    // The market day's first `minutes` one-minute bars of the instrument's path: a stock's or an
    // index's from the history, an option's from its underlying's (which `underlying` then
    // receives when given).
    std::vector<Bar> TodayPath(const Instrument& inst, int minutes, std::vector<Bar>* underlying = nullptr) const;
    FeedTime OpenTime() const;
    void LoadCsvFolder();
    void BuildWeights();

    MarketConfig m_config;
    std::unique_ptr<Universe> m_universe;
    std::unique_ptr<HistoryGenerator> m_history;
    std::deque<Quote> m_quotes;        // a deque: growing keeps references valid
    std::vector<std::unique_ptr<Book>> m_books;
    struct PastSeries {
        int id = -1;
        int day = 0;
        bool minutes = false;
        std::vector<Bar> bars;
    };
    std::array<PastSeries, 2> m_past;   // PastBars, the newest last
    std::vector<double> m_cumWeights;   // stocks and indices
    int m_weightedCount = 0;
    int m_materialiseCursor = 0;
    SimRandom m_rng;
    FeedTime m_now = 0;
    StreamKey m_clockKey = 0;          // the clock on the stream's scale
    StreamKey m_delivered = 0;         // see Delivered
    // The next undelivered event of every queued instrument: (key, id), the earliest on top.
    std::vector<std::pair<StreamKey, int>> m_queue;
};

} // namespace tq::sim
