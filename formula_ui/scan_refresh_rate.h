#pragma once
// The scanner's rescan period, in minutes, as the Scanner dialog gives it and as a stored scanner
// is read: 1 to 300, anything else (0, negative, not a number, too long) the fallback of 30.
// Taken as it stood, a period of 0 would start a new pass, which empties the sheet, as soon as
// the last one ended.

constexpr int kScanRefreshMinutesLeast = 1;
constexpr int kScanRefreshMinutesMost = 300;
constexpr int kScanRefreshMinutesFallback = 30;

constexpr int ScanRefreshMinutesInRange(int minutes)
{
    return minutes < kScanRefreshMinutesLeast || minutes > kScanRefreshMinutesMost ? kScanRefreshMinutesFallback
                                                                                   : minutes;
}
