#pragma once

// The exchange's market clock on a wall time the test sets (New York time), restored to the
// system clock when it goes.

#include "sim/market/exchange_clock.h"

#include <QDateTime>
#include <chrono>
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

// The market clock running three hundred times fast from now, restored when it goes: the market
// hands out its trades as its clock reaches them, so that a few seconds of a threaded test see
// every set traded.
class FastMarketClock {
public:
    FastMarketClock() { tq::sim::SetWallClockSource(&Now); }
    ~FastMarketClock() { tq::sim::SetWallClockSource(nullptr); }
    FastMarketClock(const FastMarketClock&) = delete;
    FastMarketClock& operator=(const FastMarketClock&) = delete;

private:
    static std::int64_t Now()
    {
        using namespace std::chrono;
        static const auto started = steady_clock::now();
        static const std::int64_t base = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        return base + 300 * duration_cast<milliseconds>(steady_clock::now() - started).count();
    }
};

} // namespace tq::test
