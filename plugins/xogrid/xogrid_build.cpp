#include "xogrid_build.h"

#include <algorithm>
#include <cmath>

#include "tq_plugin_price.h"

namespace {
bool NearWhole(double x) { return std::abs(x - std::round(x)) <= 1e-9 * std::max(1.0, std::abs(x)); }
} // namespace

double PnfTrunc(double x) { return NearWhole(x) ? std::round(x) : std::trunc(x); }

PnfBuilder::PnfBuilder(double boxSize, double reversal, double unit)
    : m_box(boxSize), m_reversal(reversal), m_unit(unit)
{
}

double PnfBuilder::FloorBox(double x) const { return m_box * PnfTrunc(x / m_box); }

double PnfBuilder::CeilBox(double x) const
{
    const double f = FloorBox(x);
    return f < x && !NearWhole(x / m_box) ? f + m_box : f;
}

void PnfBuilder::Feed(double p, int today, int gap, std::uint32_t time)
{
    const double s = std::max(m_box, m_reversal);
    if (!m_started) {
        m_last = p;
        lowTrigger = CeilBox(p) - s;
        highTrigger = FloorBox(p) + s;
        m_lo = m_hi = p;
        m_step = s;
        m_started = true;
        return;
    }
    auto boxes = [&](double distance) { return std::min(PnfTrunc(distance / m_box), kMaxBoxes); };
    // A move is at least one box in its own direction. Before the first record the low trigger
    // follows the range up to ceilBox(lo), so with a reversal of one box or less a price can
    // reach it from above the level it would fall from: that is no move (it made a record of
    // -1 boxes, upside down).
    // A trigger is a box edge from binary arithmetic (70.32 - 0.01 is 70.30999999999999): a
    // price on it reaches it, by the one rule of price levels.
    if (tqsdk::PriceReachesLevel(p, lowTrigger, -1, m_unit)) {
        const double g = FloorBox(std::max(m_last, m_hi));
        const double n = boxes(g - p);
        if (PnfTrunc((g - p) / m_step) != 0 && n >= 1) {
            m_last = g - n * m_box;
            m_records.push_back({m_last + m_box, g + m_box, today, +1, int(n), gap, time});
            lowTrigger = m_last - m_box;
            highTrigger = m_last + s;
            m_lo = m_hi = m_last;
            m_step = m_box;
            return;
        }
    } else if (tqsdk::PriceReachesLevel(p, highTrigger, +1, m_unit)) {
        const double h = CeilBox(std::min(m_lo, m_last));
        const double n = boxes(p - h);
        if (PnfTrunc((p - h) / m_step) != 0 && n >= 1) {
            m_last = h + n * m_box;
            m_records.push_back({h, m_last, today, -1, int(n), gap, time});
            highTrigger = m_last + m_box;
            lowTrigger = m_last - s;
            m_lo = m_hi = m_last;
            m_step = m_box;
            return;
        }
    }
    m_lo = std::min(m_lo, p);
    m_hi = std::max(m_hi, p);
    if (m_records.empty()) {
        const double a = FloorBox(m_hi), b = CeilBox(m_lo);
        if (tqsdk::PriceReachesLevel(m_hi, a, +1, m_unit))
            lowTrigger = b;
        else if (tqsdk::PriceReachesLevel(m_lo, b, -1, m_unit))
            highTrigger = a;
    }
}

PnfResult BuildPointAndFigure(const std::vector<PnfBar>& bars, const PnfSettings& settings, bool scrolledBack)
{
    PnfResult result;
    if (!(settings.boxSize > 0) || !std::isfinite(settings.boxSize) || !std::isfinite(settings.reversal))
        return result;
    PnfBuilder builder(PnfSaneBoxSize(settings.boxSize), std::max(0.0, settings.reversal), settings.priceUnit);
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
        // A day's step of at least one box is a gap: the same price-level rule as the boxes.
        const int gap = previous && previous->day != b.day &&
                                tqsdk::PriceReachesLevel(std::abs(b.close - previous->open), settings.boxSize, +1,
                                                         settings.priceUnit) ? 1 : 0;
        const int today = b.today ? 1 : 0;
        switch (settings.method) {
        case kPnfOpen: builder.Feed(b.open, today, gap, b.time); break;
        case kPnfHigh: builder.Feed(b.high, today, gap, b.time); break;
        case kPnfLow: builder.Feed(b.low, today, gap, b.time); break;
        case kPnfClose: builder.Feed(b.close, today, gap, b.time); break;
        case kPnfHighLow:
            if (b.open - b.low > b.high - b.open) {   // open at or nearer the high
                builder.Feed(b.low, today, gap, b.time);
                builder.Feed(b.high, today, gap, b.time);
            } else {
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
    // Bottoms are made by falling columns only; levels are compared in whole boxes so that
    // rounding in the box arithmetic never decides a pattern.
    if (!oColumn)
        return out;
    const auto box = [&](double v) { return std::llround(v / s.boxSize); };
    const long long pb = box(p);
    int column = 1, direction = newest.direction;
    bool levelSet = false;
    for (size_t i = 1; i < records.size(); ++i) {
        const PnfRecord& r = records[i];
        if (r.direction == direction)
            continue;   // only the newest record of each older column is looked at
        direction = r.direction;
        if (++column > columns)
            break;
        const long long lower = box(r.Lower());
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

PnfBox PnfBoxAtPrice(double boxSize, double reversal, double price, double unit, bool boxChosen)
{
    PnfBox box{boxSize, reversal, false};
    if (boxChosen || !(price > 0) || !(unit > 0) || boxSize <= price / 10)
        return box;
    double fitted = unit;
    for (double g = unit; g <= price / 200; g *= 10)
        for (double v : {1.0, 2.0, 2.5, 5.0}) {
            const double candidate = v * g;
            const double units = candidate / unit;
            if (candidate <= price / 200 * (1 + 1e-9) && std::fabs(units - std::round(units)) < 1e-6)
                fitted = std::max(fitted, candidate);
        }
    box.boxSize = fitted;
    box.reversal = reversal * fitted / boxSize;
    box.fitted = true;
    return box;
}
