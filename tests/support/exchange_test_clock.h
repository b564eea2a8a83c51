#pragma once

// The exchange's market clock on a wall time the test sets (New York time), restored to the
// system clock when it goes.

#include "sim/market/exchange_clock.h"

#include <QDateTime>
#include <QTimeZone>
#include <cstdint>

namespace tq::test {

class ExchangeTestClock {
public:
    ExchangeTestClock() { tq::sim::SetWallClockSource(&Now); }
    ~ExchangeTestClock() { tq::sim::SetWallClockSource(nullptr); }
    ExchangeTestClock(const ExchangeTestClock&) = delete;
    ExchangeTestClock& operator=(const ExchangeTestClock&) = delete;

    void SetNewYork(const QDate& date, int hour)
    {
        WallMs() = QDateTime(date, QTime(hour, 0), QTimeZone("America/New_York")).toMSecsSinceEpoch();
    }

private:
    static std::int64_t& WallMs()
    {
        static std::int64_t ms = 0;
        return ms;
    }
    static std::int64_t Now() { return WallMs(); }
};

} // namespace tq::test
