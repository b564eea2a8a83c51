#pragma once

// Calendar arithmetic of feed time words (two-second units since 1801-01-01 00:00:00).

#include <cstdint>

namespace tq::sim {

using FeedTime = std::uint32_t;

inline constexpr FeedTime kUnitsPerDay = 43200;
inline constexpr FeedTime kUnitsPerMinute = 30;

// Days since 1801-01-01 of a civil date (proleptic Gregorian).
int DayNumber(int year, int month, int day);
void CivilFromDayNumber(int dayNumber, int* year, int* month, int* day);
// 0 Sunday .. 6 Saturday.
int WeekDay(int dayNumber);
inline bool IsWeekday(int dayNumber) { int w = WeekDay(dayNumber); return w != 0 && w != 6; }

FeedTime MakeFeedTime(int year, int month, int day, int hour, int minute, int second);
void SplitFeedTime(FeedTime t, int* year, int* month, int* day, int* hour, int* minute,
                   int* second);

inline int DayOf(FeedTime t) { return static_cast<int>(t / kUnitsPerDay); }
inline int SecondOfDay(FeedTime t) { return static_cast<int>(t % kUnitsPerDay) * 2; }
inline FeedTime AtSecondOfDay(int dayNumber, int second)
{
    return static_cast<FeedTime>(dayNumber) * kUnitsPerDay + static_cast<FeedTime>(second / 2);
}

inline constexpr int kSessionOpenSecond = 9 * 3600 + 30 * 60;  // 09:30
inline constexpr int kSessionCloseSecond = 16 * 3600;          // 16:00
inline constexpr int kSessionMinutes = 390;

// The weekday before dayNumber (skipping Saturdays and Sundays).
int PreviousWeekday(int dayNumber);

// The weekday after dayNumber.
int NextWeekday(int dayNumber);

// When the simulated market trades: weekdays from 09:30 to 16:00 exchange time. History and live
// trading share this one calendar, so the newest bars of a chart join its history.
struct SessionCalendar {
    int OpenSecond() const { return kSessionOpenSecond; }
    int CloseSecond() const { return kSessionCloseSecond; }
    int Minutes() const { return kSessionMinutes; }
    int PreviousTradingDay(int dayNumber) const { return PreviousWeekday(dayNumber); }
};

// A market time moved on by `seconds` of market time: at the close it continues from the next
// weekday's open.
FeedTime AdvanceSessionTime(FeedTime t, long long seconds);

} // namespace tq::sim
