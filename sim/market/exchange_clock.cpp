#include "sim/market/exchange_clock.h"

#include <QDateTime>
#include <QTimeZone>

namespace tq::sim {

FeedTime ExchangeWallTime()
{
    static const QTimeZone exchange("America/New_York");
    const QDateTime now = QDateTime::currentDateTimeUtc().toTimeZone(exchange.isValid() ? exchange : QTimeZone::systemTimeZone());
    const QDate d = now.date();
    const QTime t = now.time();
    return MakeFeedTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

} // namespace tq::sim
