#pragma once

#include <cstdint>
#include <string>

#include "sim/market/sim_market.h"

namespace tq::sim {

// The "&Filter..." clauses a tick request may carry after its interval:
//   FilterBid, FilterAsk, FilterTrade, FilterInfo   0/1 each; given together, they keep only the
//                                                   kinds set to 1 (bids and best bids, asks and
//                                                   best asks, trades, other records)
//   FilterVolume=n                                  records of at least n shares
//   FilterMinPrice=p, FilterMaxPrice=p              prices within the bounds (below 0 too); a
//                                                   bound of 0 is open
//   FilterExg=code                                  records of that exchange (any case)
struct TickFilter {
    bool byType = false;
    bool bids = true, asks = true, trades = true, info = true;
    std::uint32_t minVolume = 0;
    double minPrice = 0, maxPrice = 0;
    std::string exchange;   // upper-case; empty: any

    bool Passes(const TickRecord& t) const;
    bool IsOpen() const;    // keeps every record
};

// Splits "SYM,Tick:255&FilterBid=0&..." into the request before the first "&Filter" and its
// filter.
// False when a clause is no known filter or its value is no number.
bool SplitTickFilter(const std::string& expression, std::string* request, TickFilter* filter);

} // namespace tq::sim
