#pragma once

// The simulated exchange's market clock: one mapping from wall time to market time, shared by
// the feed and the simulated data service, so that every process shows the same market time at
// the same moment, whenever it was started.
//
// A market day D runs from the close (16:00 New York time) of the weekday before it to its own
// close, and its session (09:30-16:00) is spread evenly over that span: the market trades at
// every hour, after 16:00 it is on the next weekday's session, over a weekend on Monday's, and a
// later wall time never shows an earlier market time. The spans are instants, so daylight-saving
// changes only lengthen or shorten one span.

#include <cstdint>

#include "sim/market/feed_clock.h"

namespace tq::sim {

// Market time at a wall time (milliseconds since 1970-01-01 UTC). Non-decreasing in its
// argument; always inside a weekday session.
FeedTime MarketTimeAt(std::int64_t utcMs);
// The same in milliseconds of market time since 1801-01-01 (the market stream's key): a feed
// hands out the stream's events at an even pace within each two-second time word.
std::uint64_t MarketKeyAt(std::int64_t utcMs);

// The market day now (day number): the session the market is on, the day of the newest daily
// bar. After the close that is the next weekday, over a weekend Monday.
int ExchangeMarketDay();

// Market time now. The wall clock it reads can be replaced (tests of processes started at
// different times); null restores the system clock.
FeedTime ExchangeMarketTime();
std::uint64_t ExchangeMarketKey();
using WallClockSource = std::int64_t (*)();
void SetWallClockSource(WallClockSource source);

} // namespace tq::sim
