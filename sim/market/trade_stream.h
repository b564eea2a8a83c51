#pragma once

// The simulated market's one source of trades and quote changes: every event of a stock's or an
// index's minute is a pure function of the seed, the instrument, its day and minute, and the
// minute's bar of the day's path. Live delivery and tick history both read these events, so the
// ticks a restart shows for a span are the ticks that were delivered live in it, and the trades
// of a minute make exactly its bar (open, high, low, close and volume).
//
// An option's minutes are drawn from its underlying's: its prices are its values at the
// underlying's, in minutes and lots of its own, so an option's past is as fixed as a stock's.
//
// Events are placed on a clock finer than the feed's two-second time word (StreamKey: feed time
// in milliseconds), so that a live feed hands them out at an even pace as the market clock moves
// and the history cut at any moment is the live stream up to it.

#include <cstdint>
#include <vector>

#include "sim/market/bar.h"
#include "sim/market/universe.h"

namespace tq::sim {

// Milliseconds of market time since 1801-01-01 (a feed time word times 2000, plus the
// milliseconds into it). Ordered like the events of the stream.
using StreamKey = std::uint64_t;
inline constexpr StreamKey kKeysPerUnit = 2000;
inline StreamKey KeyOf(FeedTime t) { return static_cast<StreamKey>(t) * kKeysPerUnit; }
inline FeedTime TimeOfKey(StreamKey k) { return static_cast<FeedTime>(k / kKeysPerUnit); }

struct TickRecord {
    FeedTime time = 0;
    int bas = 0;              // 0 trade, 1 bid, 3 ask
    double price = 0;
    std::uint32_t size = 0;
    int exchange = 0;         // index into the exchange names
    std::uint32_t flags = 0;
};

// Flags of a trade record.
inline constexpr std::uint32_t kTradeFlagBase = 0x80;
inline constexpr std::uint32_t kTradeFlagDayHigh = 0x20;
inline constexpr std::uint32_t kTradeFlagDayLow = 0x40;
inline constexpr std::uint32_t kTradeFlagAtBid = 0x1000;
inline constexpr std::uint32_t kTradeFlagAtAsk = 0x2000;

struct StreamEvent {
    StreamKey key = 0;
    bool trade = false;
    // A trade: price, size, exchange, flags. A quote: bid (price, size, exchange) and ask.
    double price = 0, ask = 0;
    std::uint32_t size = 0, askSize = 0;
    int exchange = 0, askExchange = 0;
    std::uint32_t flags = 0;

    FeedTime Time() const { return TimeOfKey(key); }
    // The tick records the event adds to the instrument's tick series (a quote: its bid and ask).
    int AppendTicks(std::vector<TickRecord>* out) const;
};

// The exchange index a stock trades at when it is not elsewhere (see SimMarket::ExchangeName).
int HomeExchange(const Instrument& inst);

// The instrument's key in every draw of the stream: a stock's or an index's id, an option's
// symbol (options are made in the order they are asked for, so their ids differ between runs).
std::uint64_t StreamIdOf(const Instrument& inst);

// The bar a minute of `lots` round lots can trade: with fewer lots than prices, its extremes go
// first (each trade passes one price).
Bar TradeWithin(const Bar& bar, long lots);

// An option's value with its underlying at `s` at market time `t` (Black-Scholes on the
// underlying's volatility), on the option's price grid.
double OptionValue(const Instrument& opt, const Instrument& underlying, double s, FeedTime t);

// An option's one-minute bars from its underlying's (`underlyingMinutes`, the day's path from
// the open): each minute it trades, its prices are its values at the underlying's open,
// extremes and close; a minute without a trade stays at the last price, `open` before the first.
std::vector<Bar> OptionMinutes(std::uint64_t seed, int dayNumber, const Instrument& opt,
                               const Instrument& underlying, const std::vector<Bar>& underlyingMinutes,
                               double open);

// The prices a minute's trades pass through, in order: its open, its extremes in the order the
// bar moves, its close (a price equal to the one before it counted once).
std::vector<double> MinutePrices(const Bar& bar);

// What a minute's events need besides the instrument: its bar of the day's path, where the day
// stood before it, and the keys of the stream.
struct MinuteContext {
    std::uint64_t seed = 0;
    int dayNumber = 0;
    int minute = 0;              // session minute, 0 the first
    int openSecond = 0;          // second of the day the session opens
    Bar bar;                     // the minute's bar (time its end)
    double dayHigh = 0, dayLow = 0;   // the day's extremes before the minute (0: the day's first)
    // A minute without volume that is quoted all the same (an option as its underlying moves):
    // the values its quotes stand around, in order.
    std::vector<double> quoteValues;
};

// Every event of an instrument's minute, in key order, each at a key of its own. Stocks: a quote
// opens the minute, trades follow its bar from the open through its extremes (in the order the bar
// moves) to its close, most after a quote that brackets them (its bid below its ask; a trade at
// one tick, with no bid below it, at the bid); their sizes add up to its volume. A minute without
// volume has no trade (its bar stays at the last price), and no event unless quoteValues holds
// the values it is quoted at. Options trade as stocks do. Indices:
// values without size or quotes.
std::vector<StreamEvent> MinuteEvents(const Instrument& inst, const MinuteContext& m);

} // namespace tq::sim
