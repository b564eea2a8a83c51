#include "xogrid_build.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The rounding noise of counts of boxes worked out from prices: a few hundred times the relative
// precision of a double, of the size of the prices in boxes (at least one box).
constexpr double kBoxNoise = 256 * std::numeric_limits<double>::epsilon();

// Box edges at or below and at or above a count of boxes: toward zero, as the column step has
// always cut them, and the next edge up when that lies below the count.
double FloorEdge(double boxes) { return std::trunc(boxes); }
double CeilEdge(double boxes)
{
    const double f = FloorEdge(boxes);
    return f < boxes ? f + 1 : f;
}

// Whether a count of boxes has reached a level: at or below it going down, at or above it going
// up; on the level within the noise of their size.
bool ReachesBoxes(double boxes, double level, int direction)
{
    const double d = PnfSnapBoxes(boxes - level, std::max(std::fabs(boxes), std::fabs(level)));
    return direction < 0 ? d <= 0 : d >= 0;
}

} // namespace

double PnfSnapBoxes(double boxes, double magnitude)
{
    const double whole = std::round(boxes);
    const double noise = kBoxNoise * std::max({1.0, std::fabs(magnitude), std::fabs(boxes)});
    return std::fabs(boxes - whole) <= noise ? whole : boxes;
}

double PnfBoxesOf(double price, double boxSize)
{
    const double boxes = price / boxSize;
    return PnfSnapBoxes(boxes, boxes);
}

double PnfPriceOfBoxes(double boxes, double boxSize)
{
    const double perPrice = 1 / boxSize;
    const double whole = std::round(perPrice);
    if (boxSize < 1 && std::fabs(perPrice - whole) <= 1e-9 * whole)
        return boxes / whole;
    return boxes * boxSize;
}

PnfBuilder::PnfBuilder(double boxSize, double reversal)
    : m_box(boxSize), m_reach(std::max(1.0, PnfBoxesOf(reversal, boxSize)))
{
}

void PnfBuilder::Feed(double price, int today, int gap, std::uint32_t time)
{
    const double p = PnfBoxesOf(price, m_box);
    if (!m_started) {
        m_last = p;
        m_lowTrigger = CeilEdge(p) - m_reach;
        m_highTrigger = FloorEdge(p) + m_reach;
        m_lo = m_hi = p;
        m_step = m_reach;
        m_started = true;
        return;
    }
    // Whole boxes in a distance between counts of about the size of p, and whether it is a step.
    const double size = std::fabs(p);
    const auto boxes = [&](double distance) { return std::min(std::trunc(PnfSnapBoxes(distance, size)), kMaxBoxes); };
    const auto isStep = [&](double distance) { return std::trunc(PnfSnapBoxes(distance / m_step, size / m_step)) != 0; };
    // A move is at least one box in its own direction. Before the first record the low trigger
    // follows the range up to the edge above lo, so with a reversal of one box or less a price
    // can reach it from above the edge it would fall from: that is no move (it made a record of
    // -1 boxes, upside down).
    if (ReachesBoxes(p, m_lowTrigger, -1)) {
        const double g = FloorEdge(std::max(m_last, m_hi));
        const double n = boxes(g - p);
        if (isStep(g - p) && n >= 1) {
            m_last = g - n;
            m_records.push_back({PnfPriceOfBoxes(m_last + 1, m_box), PnfPriceOfBoxes(g + 1, m_box), today, +1, int(n),
                                 gap, time});
            m_lowTrigger = m_last - 1;
            m_highTrigger = m_last + m_reach;
            m_lo = m_hi = m_last;
            m_step = 1;
            return;
        }
    } else if (ReachesBoxes(p, m_highTrigger, +1)) {
        const double h = CeilEdge(std::min(m_lo, m_last));
        const double n = boxes(p - h);
        if (isStep(p - h) && n >= 1) {
            m_last = h + n;
            m_records.push_back({PnfPriceOfBoxes(h, m_box), PnfPriceOfBoxes(m_last, m_box), today, -1, int(n), gap, time});
            m_highTrigger = m_last + 1;
            m_lowTrigger = m_last - m_reach;
            m_lo = m_hi = m_last;
            m_step = 1;
            return;
        }
    }
    m_lo = std::min(m_lo, p);
    m_hi = std::max(m_hi, p);
    if (m_records.empty()) {
        const double a = FloorEdge(m_hi), b = CeilEdge(m_lo);
        if (ReachesBoxes(m_hi, a, +1))
            m_lowTrigger = b;
        else if (ReachesBoxes(m_lo, b, -1))
            m_highTrigger = a;
    }
}

namespace {

// Whether a bar's open lies nearer its high than its low (or at the high), in boxes: the two
// distances of a bar whose open is exactly midway are equal, whatever the binary rounding of the
// prices makes of their differences.
bool OpenNearerTheHigh(const PnfBar& b, double box)
{
    const double open = PnfBoxesOf(b.open, box), high = PnfBoxesOf(b.high, box), low = PnfBoxesOf(b.low, box);
    const double size = std::max({std::fabs(open), std::fabs(high), std::fabs(low)});
    return PnfSnapBoxes((open - low) - (high - open), size) > 0;
}

} // namespace

PnfResult BuildPointAndFigure(const std::vector<PnfBar>& bars, const PnfSettings& settings, bool scrolledBack)
{
    PnfResult result;
    if (!(settings.boxSize > 0) || !std::isfinite(settings.boxSize) || !std::isfinite(settings.reversal))
        return result;
    const double box = PnfSaneBoxSize(settings.boxSize);
    PnfBuilder builder(box, std::max(0.0, settings.reversal));
    const PnfBar* newer = nullptr;
    bool first = true;
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
        const PnfBar& b = *it;
        if (!b.complete)
            continue;
        if (result.lastPrice == 0 && b.close != 0)
            result.lastPrice = b.close;
        const PnfBar* previous = newer;
        newer = &b;
        if (first) {
            first = false;
            if (settings.showAfterCompletion && !scrolledBack)
                continue;
        }
        // A day's step of at least one box is a gap, counted in boxes as the columns are.
        const double close = PnfBoxesOf(b.close, box), open = previous ? PnfBoxesOf(previous->open, box) : 0;
        const int gap = previous && previous->day != b.day &&
                                PnfSnapBoxes(std::fabs(close - open), std::max(std::fabs(close), std::fabs(open))) >= 1
                            ? 1 : 0;
        const int today = b.today ? 1 : 0;
        switch (settings.method) {
        case kPnfOpen: builder.Feed(b.open, today, gap, b.time); break;
        case kPnfHigh: builder.Feed(b.high, today, gap, b.time); break;
        case kPnfLow: builder.Feed(b.low, today, gap, b.time); break;
        case kPnfClose: builder.Feed(b.close, today, gap, b.time); break;
        case kPnfHighLow:
            if (OpenNearerTheHigh(b, box)) {
                builder.Feed(b.low, today, gap, b.time);
                builder.Feed(b.high, today, gap, b.time);
            } else {   // nearer the low, or exactly between: the high first
                builder.Feed(b.high, today, gap, b.time);
                builder.Feed(b.low, today, gap, b.time);
            }
            break;
        default: break;
        }
    }
    result.records = builder.Records();
    return result;
}

int PnfColumnCount(const std::vector<PnfRecord>& records)
{
    int columns = 0, direction = 0;
    for (const PnfRecord& r : records)
        if (r.direction != direction) {
            direction = r.direction;
            ++columns;
        }
    return columns;
}

PnfPattern FindPnfPattern(const std::vector<PnfRecord>& records, const PnfSettings& s, int columns)
{
    PnfPattern out;
    if (records.empty() || !(s.boxSize > 0))
        return out;
    const PnfRecord& newest = records.front();
    const bool oColumn = newest.direction < 0;
    const double p = oColumn ? newest.Lower() : newest.Upper();
    if (oColumn) {
        out.breakout = p - s.boxSize;
        out.reversal = p + s.reversal;
    } else {
        out.breakout = p;
        out.reversal = p - (s.reversal + s.boxSize);
    }
    // The newest column is tested the same way whichever its kind: only P differs. Levels are
    // compared in whole boxes so that rounding in the box arithmetic never decides a pattern.
    const auto box = [&](double v) { return PnfBoxesOf(v, s.boxSize); };
    const double pb = box(p);
    int column = 1, direction = newest.direction;
    bool levelSet = false;
    for (size_t i = 1; i < records.size(); ++i) {
        const PnfRecord& r = records[i];
        if (r.direction == direction)
            continue;   // only the newest record of each older column is looked at
        direction = r.direction;
        if (++column > columns)
            break;
        const double lower = box(r.Lower());
        if (column == 2 || column == 4) {
            if (lower < pb) {
                if (column == 4)
                    levelSet = false;
                break;
            }
        } else if (column == 3) {
            if (pb < lower) {
                out.found = levelSet = true;
                out.level = r.Lower();
                out.time = r.barTime;
                if (s.alertDoubleBottom)
                    out.name = "Double Bottom";
            } else {
                break;
            }
        } else if (column == 5) {
            if (levelSet && lower == box(out.level) && s.alertTripleBottom)
                out.name = "Triple Bottom";
            break;
        }
    }
    return out;
}

double PnfSaneBoxSize(double boxSize) { return std::max(boxSize, kPnfMinBoxSize); }

std::string PnfSettingsProblem(double boxSize, double reversal)
{
    if (!(boxSize > 0) || !std::isfinite(boxSize))
        return "The box size must be greater than 0";
    if (boxSize < kPnfMinBoxSize)
        return "The box size must be at least 0.000000001";
    if (!(reversal >= 0) || !std::isfinite(reversal))
        return "The reversal amount must be 0 or more";
    return {};
}
