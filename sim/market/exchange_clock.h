#pragma once

// The simulated exchange's wall time: New York time, whatever the machine's own time zone.

#include "sim/market/feed_clock.h"

namespace tq::sim {

FeedTime ExchangeWallTime();

} // namespace tq::sim
