#pragma once

// What day "today" is for market data: the exchange's market day, as the feed keeps it. It is
// not the machine's date: after the 16:00 New York close the market is on the next weekday's
// session, over a weekend on Monday's, and the feed's newest daily bar is that day's. Every
// "today" of market data (the data service's requests, days to expiration) asks this.

#include <QDate>

QDate MarketDay();
