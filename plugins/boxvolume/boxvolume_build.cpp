/*
 * Stateless geometry and label helpers for the equivolume display. The window computes a half
 * width per candidate record with EvHalfWidth, passes those widths to EvCentres to place the
 * boxes, and then uses EvBodyRect, EvSplitLabel and EvTimeLabel for each box it draws.
 */
#include "boxvolume_build.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "tq_plugin_feed.h"

int EvHalfWidth(int barWidth, std::optional<std::uint32_t> volume, double vmin, double vmax)
{
    const double range = std::trunc(vmax) - std::trunc(vmin);
    // A zero range (every volume truncating to the same value) or a missing volume gives the base
    // width and avoids a division by zero.
    if (range == 0 || !volume)
        return barWidth;
    // Example: vmin 100, vmax 500 and volume 300 give (300-100)/400*16 = 8 extra pixels. A volume
    // below vmin clamps to 0, and one above vmax clamps to 16.
    const double extra = std::trunc((double(*volume) - std::trunc(vmin)) / range * 16.0);
    return barWidth + int(std::clamp(extra, 0.0, 16.0));
}

std::vector<int> EvCentres(const std::vector<int>& halfWidths, int right, int left, int spacing)
{
    std::vector<int> centres;
    int reference = right - 11;
    for (int w : halfWidths) {
        const int x = reference - w;
        if (x < left)
            break;
        centres.push_back(x);
        // The next reference lies this box's half width plus the spacing to its left, and the next
        // box's own half width is subtracted at the top of the loop.
        reference = x - w - spacing;
    }
    return centres;
}

EvBody EvBodyRect(int yOpen, int yClose, int centre, int w)
{
    EvBody b;
    const int lo = std::min(yOpen, yClose), hi = std::max(yOpen, yClose);
    // Example: open row 10 and close row 15 give top 11 and exclusive bottom 14, so rows 11 to 13.
    // Rows 10 and 12 give a single row, 10. Rows one apart give top above bottom, which is an
    // empty body.
    b.top = hi - lo == 2 ? lo : lo + 1;
    b.bottom = hi - 1;
    b.left = centre - w - 1;
    b.right = centre + w + 1 + (w % 2 != 0 ? 1 : 0);
    return b;
}

std::string EvSplitLabel(std::uint32_t c) { return tqsdk::CorporateActionLabel(c); }

bool EvIsTickInterval(const std::string& interval)
{
    std::string upper = interval;
    for (char& ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return upper == "TICK";
}

std::string EvTimeLabel(std::uint32_t time, const std::string& interval)
{
    // The interval's last character names its unit. D, W, M, Q or Y in any case gives a date with
    // a two-digit year; anything else, including an empty interval, gives a time.
    const char unit = interval.empty() ? '\0' : char(std::toupper(static_cast<unsigned char>(interval.back())));
    char buf[32];
    if (unit != '\0' && std::strchr("DWMQY", unit)) {
        int y = 0, m = 0, d = 0;
        tqsdk::EncodedTimeToYMD(time, &y, &m, &d);
        std::snprintf(buf, sizeof buf, "%2.2d/%2.2d/%2.2d", m, d, y % 100);
    } else {
        int h = 0, m = 0, sec = 0;
        tqsdk::EncodedTimeToHMS(time, &h, &m, &sec);
        std::snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d", h, m, sec);
    }
    return buf;
}
