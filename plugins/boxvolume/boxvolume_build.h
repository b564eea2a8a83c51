#pragma once
// Equivolume geometry: a box's half width follows its bar's volume, boxes are laid from the
// right edge leftwards, and the body spans open to close.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Half width of a box: the base width plus up to 16 pixels by the volume's place in the range.
int EvHalfWidth(int barWidth, std::optional<std::uint32_t> volume, double vmin, double vmax);

// Box centres from the newest (first) leftwards: the reference starts at right - 11; a box
// whose centre would lie left of `left` ends the walk.
std::vector<int> EvCentres(const std::vector<int>& halfWidths, int right, int left, int spacing);

struct EvBody {
    int top = 0, bottom = 0, left = 0, right = 0;
    bool Empty() const { return top >= bottom; }   // bottom and right are exclusive
};
EvBody EvBodyRect(int yOpen, int yClose, int centre, int halfWidth);

// "2 for 1" from a corporate-action word (new shares in bits 8..15, old in bits 0..7).
std::string EvSplitLabel(std::uint32_t corpActs);

// Interval text naming tick bars, in any case.
bool EvIsTickInterval(const std::string& interval);

// The text naming a bar under the chart: "MM/DD/YY" for bars of a day or longer (every one of
// them ends at the close), else "HH:MM:SS".
std::string EvTimeLabel(std::uint32_t time, const std::string& interval);
