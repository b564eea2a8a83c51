#pragma once
// A hot-list window's refresh period, in seconds, as the Hot List dialog gives it and as a stored
// hot list is read: 0 to 300, anything else (negative, too long) the fallback of 30. Taken as it
// stood, a period long enough to overflow its milliseconds would refresh at every tick.

constexpr int kHotListRefreshSecondsLeast = 0;
constexpr int kHotListRefreshSecondsMost = 300;
constexpr int kHotListRefreshSecondsFallback = 30;

constexpr int HotListRefreshSecondsInRange(int seconds)
{
    return seconds < kHotListRefreshSecondsLeast || seconds > kHotListRefreshSecondsMost
               ? kHotListRefreshSecondsFallback
               : seconds;
}
