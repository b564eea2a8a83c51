#pragma once
// Market profile construction: bars grouped into periods by the interval, each period turned into
// lettered price segments laid out in columns, and the small rules the drawing needs (segment
// letters and colours, period labels, the price unit of a price type, where each period sits).

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One record as read from the record set; without High or Low it belongs to no period.
struct ProfileInput {
    bool hasRange = false;
    std::uint32_t time = 0;
    double open = 0, high = 0, low = 0, close = 0;
};

struct ProfileBar {
    double open = 0, high = 0, low = 0, close = 0;
};

struct ProfileSegment {
    double low = 0, high = 0;
    int column = 0;   // 0 = the period's leftmost column
    int bar = 0;      // 0 = the period's oldest bar
};

// One letter of a profile on screen: the cell of one letter height it is drawn in, in a column of
// a period, and the rows of that cell it may ink.
struct ProfileLetter {
    int column = 0;
    int top = 0;      // the cell's top row
    int bottom = 0;   // the first row below the letter's ink: its cell's end, or the chart's bottom
    int bar = 0;      // the bar number whose letter it is
    bool operator==(const ProfileLetter&) const = default;
};

// The letters of one period's segments, given each segment's pixel span [top, bottom) in list
// order: each segment shows its own letter from its own top down, a letter every cellHeight
// pixels while one starts inside the span. A letter is always whole, also where its segment ends
// inside its cell (a glyph cut at the segment's end reads as another letter: "I" as "T"); only
// the chart's bottom (the first row below the chart) cuts it. A letter whose cell would cover
// another segment of its column is left out: the segment still shows in its colour, and no price
// shows the letter of a bar that did not trade it. An empty span shows nothing.
std::vector<ProfileLetter> ProfileLetters(const std::vector<ProfileSegment>& segments,
                                          const std::vector<std::pair<int, int>>& spans, int cellHeight,
                                          int chartBottom);

struct ProfilePeriod {
    int year = 0, month = 0, day = 0;   // date of the period's newest bar
    double open = 0;                    // open of its oldest bar
    double close = 0;                   // close of its newest bar
    std::vector<ProfileBar> bars;       // newest first
    std::vector<ProfileSegment> segments;
    int columns = 0;
};

// 1 = Sunday .. 7 = Saturday.
int ProfileWeekday(int year, int month, int day);

// Groups records (in record order, oldest first) into periods, newest period first: "M..." by
// year, "W..." by month, "D..." by week (a period ends where the weekday number rises going
// back), "60" and "30" by day.
std::vector<ProfilePeriod> GroupProfilePeriods(const std::vector<ProfileInput>& records, const std::string& interval);
// The period's segments and column count from its bars.
void BuildProfileSegments(ProfilePeriod& period);
// Both steps.
std::vector<ProfilePeriod> BuildMarketProfiles(const std::vector<ProfileInput>& records, const std::string& interval);

// The intervals a profile is built for; anything else (a yearly interval too: there is no yearly
// period) falls back to kProfileFallbackInterval with the message.
inline constexpr const char* kProfileIntervalMessage = "Valid Intervals are (Y,M,W,D,60,30)";
inline constexpr const char* kProfileFallbackInterval = "30";
bool IsProfileInterval(const std::string& upperInterval);

// The value one step of a price type stands for; a price goes to the feed as trunc(price / unit).
double ProfilePriceUnit(int priceType);

struct SegmentAttribute {
    char letter = 'A';
    std::uint32_t text = 0, background = 0;
};
inline constexpr int kSegmentEntries = 13;
using SegmentTable = std::array<SegmentAttribute, kSegmentEntries>;
SegmentTable DefaultSegmentTable();   // a new window's
SegmentTable ResetSegmentTable();     // after the reset command

// Letter and colours of a bar number: the table as it stands for 0..12, with text and background
// exchanged for 13..25, and round again from 26.
struct SegmentLook {
    char letter;
    std::uint32_t text, background;
};
SegmentLook SegmentLookOf(const SegmentTable& table, int barNumber);

// The label lines under a period separator: the year for "M...", weekday name and "month/day"
// for "60" and "30", none otherwise.
std::vector<std::string> ProfilePeriodLabel(const std::string& interval, const ProfilePeriod& period);

// Right edges of the periods drawn from chartRight - 11 leftwards (newest first), each period
// 2w + (w + s) x columns wide; the period that crosses chartLeft is the last one.
struct ProfilePlacement {
    std::vector<int> rightEdges;
    bool reachedLeft = false;
};
ProfilePlacement PlaceProfiles(const std::vector<ProfilePeriod>& periods, int chartLeft, int chartRight, int w, int s);
