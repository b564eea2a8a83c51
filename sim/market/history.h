#pragma once

// Bar history of the simulated market.
//
// Daily bars are a random walk generated backwards from each stock's reference price (the close
// of the day before the market day), one counter-based draw per trading day of the market's
// session calendar, so that any depth costs only its own days. For the last kIntradayDays days the day is built from a one-minute path
// (a Brownian bridge from the day's open to its close), and the daily high, low and volume are
// taken from those minute bars, so daily and intraday history agree. Weekly and longer bars are
// aggregated from daily bars; n-minute bars from one-minute bars.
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

// Reads a CSV file of daily bars: a header line naming Date, Open, High, Low, Close, Volume
// (any order, case-insensitive) or, without a header, those six columns in that order. Dates
// as YYYY-MM-DD, YYYYMMDD, MM/DD/YYYY or YYYY/MM/DD. Malformed rows are skipped; rows are
// sorted by date and a repeated date keeps its last row. False when nothing could be read.
bool ReadCsvDailyBars(const std::string& path, std::vector<Bar>* bars, std::string* error);

class HistoryGenerator {
public:
    HistoryGenerator(std::uint64_t seed, int marketDay, SessionCalendar calendar = {})
        : m_seed(seed), m_marketDay(marketDay), m_calendar(calendar) {}

    const SessionCalendar& Calendar() const { return m_calendar; }

    // Uses these daily bars (oldest first, before the market day) for the instrument.
    void SetCsvHistory(int instrumentId, std::vector<Bar> bars);
    bool HasCsvHistory(int instrumentId) const { return m_csv.count(instrumentId) != 0; }

    // The last `count` daily bars before the market day, oldest first.
    std::vector<Bar> DailyBars(const Instrument& inst, int count) const;
    // One-minute bars of a past day (one per session minute, oldest first); empty for days
    // without intraday data.
    std::vector<Bar> MinuteBars(const Instrument& inst, int dayNumber) const;
    // The close before the market day.
    double PreviousClose(const Instrument& inst) const;
    // The past weekdays that have intraday data, oldest first.
    std::vector<int> IntradayDays(const Instrument& inst) const;

    // Deterministic minute path of the market day itself from the session open up to (not
    // including) minute `minutes` after it: one-minute bars; used when the market starts
    // mid-session.
    std::vector<Bar> TodayMinutes(const Instrument& inst, double open, int minutes) const;
    // The opening price of the market day.
    double TodayOpen(const Instrument& inst) const;

private:
    struct DayDraw {
        double close, open, highFactor, lowFactor, volume;
    };
    std::vector<Bar> GeneratedDaily(const Instrument& inst, int count) const;
    std::vector<Bar> Bridge(const Instrument& inst, int dayNumber, double open, double close,
                            double volume) const;

    std::uint64_t m_seed;
    int m_marketDay;
    SessionCalendar m_calendar;
    std::map<int, std::vector<Bar>> m_csv;
};

// Aggregation of consecutive bars. For daily bars into weeks, months, quarters or years (each
// group ends at its last daily bar), counted groups of `count` periods; volumes are summed.
std::vector<Bar> AggregateDaily(const std::vector<Bar>& daily, const Interval& interval);
// One-minute bars into n-minute bars aligned to midnight.
std::vector<Bar> AggregateMinutes(const std::vector<Bar>& minutes, int n);
// The end time of the bar that a trade at time t belongs to.
FeedTime BarEndFor(FeedTime t, const Interval& interval);
// True when two daily-or-longer bar end times fall into the same period of the interval.
bool SamePeriod(FeedTime a, FeedTime b, const Interval& interval);

double RoundCents(double price);

} // namespace tq::sim
