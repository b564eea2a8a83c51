/*
 * Converts between civil dates, day numbers from 1801-01-01, and feed time words of two-second
 * units, and steps through the Monday-to-Friday calendar. DayNumber and CivilFromDayNumber shift
 * days-from-1970 results by a fixed base offset. MakeFeedTime and SplitFeedTime combine a day
 * number with the half-seconds of the day. AdvanceSessionTime moves a time forward through session
 * hours only, skipping nights and weekends.
 */
#include "sim/market/feed_clock.h"

#include <algorithm>

namespace tq::sim {

namespace {
// Days since 1970-01-01 (H. Hinnant's civil-calendar algorithms).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    // The era is rounded toward minus infinity, so years before 0 land in the right 400-year era.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int* y, int* m, int* d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned dd = doy - (153 * mp + 2) / 5 + 1;
    const unsigned mm = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(yy + (mm <= 2));
    *m = static_cast<int>(mm);
    *d = static_cast<int>(dd);
}

// This is the offset from days-since-1970 to days-since-1801, which is negative and computed once
// at static initialisation.
const long long kBaseDays = DaysFromCivil(1801, 1, 1);
} // namespace

int DayNumber(int year, int month, int day)
{
    return static_cast<int>(DaysFromCivil(year, static_cast<unsigned>(month),
                                          static_cast<unsigned>(day)) - kBaseDays);
}

void CivilFromDayNumber(int dayNumber, int* year, int* month, int* day)
{
    CivilFromDays(dayNumber + kBaseDays, year, month, day);
}

int WeekDay(int dayNumber)
{
    // 1801-01-01 was a Thursday (4).
    return static_cast<int>((static_cast<long long>(dayNumber) % 7 + 7 + 4) % 7);
}

FeedTime MakeFeedTime(int year, int month, int day, int hour, int minute, int second)
{
    return static_cast<FeedTime>(DayNumber(year, month, day)) * kUnitsPerDay +
           static_cast<FeedTime>(hour * 1800 + minute * 30 + second / 2);
}

void SplitFeedTime(FeedTime t, int* year, int* month, int* day, int* hour, int* minute,
                   int* second)
{
    int y, mo, d;
    CivilFromDayNumber(DayOf(t), &y, &mo, &d);
    const int s = SecondOfDay(t);
    if (year) *year = y;
    if (month) *month = mo;
    if (day) *day = d;
    // Seconds recovered from a feed time are always even.
    if (hour) *hour = s / 3600;
    if (minute) *minute = s / 60 % 60;
    if (second) *second = s % 60;
}

int PreviousWeekday(int dayNumber)
{
    do {
        --dayNumber;
    } while (!IsWeekday(dayNumber));
    return dayNumber;
}

int NextWeekday(int dayNumber)
{
    do {
        ++dayNumber;
    } while (!IsWeekday(dayNumber));
    return dayNumber;
}

FeedTime AdvanceSessionTime(FeedTime t, long long seconds)
{
    int day = DayOf(t);
    long long second = SecondOfDay(t);
    const long long length = kSessionCloseSecond - kSessionOpenSecond;
    // A start outside a session is moved to a session open first: a weekend or after the close
    // goes to the next weekday's open, and before 09:30 goes to today's open.
    if (!IsWeekday(day) || second >= kSessionCloseSecond) {
        day = NextWeekday(day);   // outside a session: on from the next one's open
        second = kSessionOpenSecond;
    } else if (second < kSessionOpenSecond) {
        second = kSessionOpenSecond;
    }
    // A negative advance is treated as zero.
    seconds = std::max(0LL, seconds);
    second += seconds;
    while (second >= kSessionCloseSecond) {
        const long long past = second - kSessionCloseSecond;
        day = NextWeekday(day);
        // Jumps of five or more sessions skip whole calendar weeks at once; the rest are walked
        // one session per loop. For example, Monday 09:30 plus 5 * 23400 seconds ends at the next
        // Monday's 09:30.
        if (past >= length) {
            // whole sessions at once: five to a calendar week
            const long long sessions = past / length;
            const long long weeks = sessions / 5;
            day += static_cast<int>(weeks * 7);
            second = kSessionOpenSecond + past - weeks * 5 * length;
            continue;
        }
        second = kSessionOpenSecond + past;
    }
    return AtSecondOfDay(day, static_cast<int>(second));
}

} // namespace tq::sim
