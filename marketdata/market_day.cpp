#include "marketdata/market_day.h"

#include "marketdata/data_feed.h"
#include "sim/market/exchange_clock.h"

QDate MarketDay()
{
    // The feed's market clock once it runs; before that (no feed yet, or not connected) the
    // exchange's clock, which the feed's market starts from and the data service reads.
    if (g_pDataFeed) {
        FeedSystemTime now;
        g_pDataFeed->GetServerTime(&now);
        const QDate day(now.wYear, now.wMonth, now.wDay);
        if (day.isValid() && now.wYear > 1801)
            return day;
    }
    int year = 0, month = 0, day = 0;
    tq::sim::CivilFromDayNumber(tq::sim::ExchangeMarketDay(), &year, &month, &day);
    return QDate(year, month, day);
}
