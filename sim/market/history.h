#pragma once

// Bar history of the simulated market.
//
// Every bar is a pure function of the seed, the instrument and its day (or minute) of market
// time, so a market started at any hour or on any later day draws the same past. A stock's log
// price level is a chain of bridges between independent anchors every kBlockDays trading days,
// each block carrying its own random walk: any day is found without walking from a fixed start.
// A day's one-minute path is a Brownian bridge from its open to its close bent to reach the day's
// high and low exactly, with the day's volume shared out over its minutes, so daily and intraday
// bars agree for every day, and the market day itself (its live minutes) is drawn the same way.
// Weekly and longer bars are aggregated from daily bars; n-minute bars from one-minute bars.
//
// Where a CSV file of daily bars exists for a ticker, its rows are the daily history and no
// intraday history exists before the market day.

#include <map>
#include <string>
#include <vector>

#include "sim/market/bar.h"
#include "sim/market/universe.h"

namespace tq::sim {

inline constexpr int kDailyHistoryDays = 2600;  // about ten years of weekdays
inline constexpr int kIntradayDays = 5;
inline constexpr int kBlockDays = 64;   // trading days between two anchors of a price level

// Reads a CSV file of daily bars: a header line naming Date, Open, High, Low, Close, Volume
// (any order, case-insensitive) or, without a header, those six columns in that order. Dates
// as YYYY-MM-DD, YYYYMMDD, MM/DD/YYYY or YYYY/MM/DD. Malformed rows are skipped; rows are
// sorted by date and a repeated date keeps its last row. False when nothing could be read.
// priceDecimals, when given, receives the decimals the file's prices need (trailing zeros do not
// count; at least 2, and no more than keep its highest price, in units, within 31 bits).
bool ReadCsvDailyBars(const std::string& path, std::vector<Bar>* bars, std::string* error,
                      int* priceDecimals = nullptr);

class HistoryGenerator {
public:
    HistoryGenerator(std::uint64_t seed, int marketDay, SessionCalendar calendar = {})
        : m_seed(seed), m_marketDay(marketDay), m_calendar(calendar) {}

    const SessionCalendar& Calendar() const { return m_calendar; }
    int MarketDay() const { return m_marketDay; }
    // The market rolled on to another trading day.
    void SetMarketDay(int dayNumber) { m_marketDay = dayNumber; }

    // Uses these daily bars (oldest first, before the market day) for the instrument.
    void SetCsvHistory(int instrumentId, std::vector<Bar> bars);
    bool HasCsvHistory(int instrumentId) const { return m_csv.count(instrumentId) != 0; }

    // The last `count` daily bars before the market day, oldest first.
    std::vector<Bar> DailyBars(const Instrument& inst, int count) const;
    // The daily bar of one trading day (the market day's as it will close).
    Bar DailyBar(const Instrument& inst, int dayNumber) const;
    // One-minute bars of a past day (one per session minute, oldest first); empty for days
    // without intraday data.
    std::vector<Bar> MinuteBars(const Instrument& inst, int dayNumber) const;
    // The close before the market day.
    double PreviousClose(const Instrument& inst) const;
    // The past weekdays that have intraday data, oldest first.
    std::vector<int> IntradayDays(const Instrument& inst) const;

    // The market day's first `minutes` one-minute bars (the day's path from the session open).
    std::vector<Bar> TodayMinutes(const Instrument& inst, int minutes) const;
    // The opening price of the market day.
    double TodayOpen(const Instrument& inst) const;

private:
    // The log price level relative to the reference price on `count` trading days from `first`.
    std::vector<double> LogLevels(const Instrument& inst, long first, int count) const;
    // gapOpen: the day opens a random step away from prevClose (a generated stock's overnight
    // news); else exactly at it.
    Bar MakeDailyBar(const Instrument& inst, int dayNumber, double prevClose, double close, bool gapOpen = true) const;
    std::vector<Bar> DayPath(const Instrument& inst, int dayNumber, const Bar& daily) const;

    std::uint64_t m_seed;
    int m_marketDay;
    SessionCalendar m_calendar;
    std::map<int, std::vector<Bar>> m_csv;
};

// Trading days (weekdays) counted from the first Monday of the feed calendar, and back.
long TradingIndex(int dayNumber);
int DayOfTradingIndex(long index);

// Aggregation of consecutive bars. For daily bars into weeks, months, quarters or years (each
// group ends at its last daily bar), counted groups of `count` periods; volumes are summed.
std::vector<Bar> AggregateDaily(const std::vector<Bar>& daily, const Interval& interval);
// One-minute bars into n-minute bars aligned to midnight.
std::vector<Bar> AggregateMinutes(const std::vector<Bar>& minutes, int n);
// The end time of the bar that a trade at time t belongs to.
FeedTime BarEndFor(FeedTime t, const Interval& interval);
// True when two daily-or-longer bar end times fall into the same period of the interval.
bool SamePeriod(FeedTime a, FeedTime b, const Interval& interval);

// A price on a cents grid, at least one cent: the tick of the generated instruments.
double RoundCents(double price);

} // namespace tq::sim
