/*
 * Maps wall-clock milliseconds to simulated market time by stretching each weekday's 09:30-16:00
 * session over the real span from the previous weekday's 16:00 New York close to its own close.
 * Close instants come from QDateTime in the exchange zone, so daylight-saving changes alter only
 * the span's length. The wall clock is read through an atomic function pointer, so tests can swap
 * it while other threads read the time.
 */
#include "sim/market/exchange_clock.h"

#include <QDateTime>
#include <QTimeZone>
#include <atomic>

#include "sim/market/trade_stream.h"

namespace tq::sim {

namespace {

const QTimeZone& ExchangeZone()
{
    static const QTimeZone exchange = [] {
        const QTimeZone ny("America/New_York");
        // Without New York zone data, the system zone's 16:00 marks the closes.
        return ny.isValid() ? ny : QTimeZone::systemTimeZone();
    }();
    return exchange;
}

QDate DateOfDay(int dayNumber)
{
    int y, m, d;
    CivilFromDayNumber(dayNumber, &y, &m, &d);
    return QDate(y, m, d);
}

std::int64_t CloseInstant(int dayNumber)
{
    // Converting local 16:00 in the exchange zone to epoch milliseconds accounts for daylight
    // saving.
    return QDateTime(DateOfDay(dayNumber), QTime(16, 0), ExchangeZone()).toMSecsSinceEpoch();
}

std::int64_t SystemWallClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::atomic<WallClockSource> g_wallClock{&SystemWallClock};

} // namespace

std::uint64_t MarketKeyAt(std::int64_t utcMs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcMs, ExchangeZone());
    const QDate date = local.date();
    int day = DayNumber(date.year(), date.month(), date.day());
    // The market day whose span holds this instant: the same weekday until its close, else the
    // next weekday.
    if (!IsWeekday(day) || utcMs >= CloseInstant(day))
        day = NextWeekday(day);
    const std::int64_t spanStart = CloseInstant(PreviousWeekday(day));
    const std::int64_t spanLength = CloseInstant(day) - spanStart;
    const std::int64_t sessionMs = static_cast<std::int64_t>(kSessionCloseSecond - kSessionOpenSecond) * 1000;
    // A Monday's span runs from Friday 16:00 to Monday 16:00, 72 hours. At Saturday 16:00, a third
    // of the way through, the market shows 390/3 = 130 minutes past the open: Monday 11:40.
    const std::int64_t intoSession = (utcMs - spanStart) * sessionMs / spanLength;
    return KeyOf(AtSecondOfDay(day, kSessionOpenSecond)) + static_cast<StreamKey>(intoSession);
}

FeedTime MarketTimeAt(std::int64_t utcMs)
{
    return TimeOfKey(MarketKeyAt(utcMs));
}

FeedTime ExchangeMarketTime()
{
    return MarketTimeAt(g_wallClock.load()());
}

std::uint64_t ExchangeMarketKey()
{
    return MarketKeyAt(g_wallClock.load()());
}

int ExchangeMarketDay()
{
    return DayOf(ExchangeMarketTime());
}

void SetWallClockSource(WallClockSource source)
{
    // Passing null restores the system clock.
    g_wallClock.store(source ? source : &SystemWallClock);
}

} // namespace tq::sim
