/*
 * Maps drawing-tool points between bar positions, pixels and price space, and builds the shared
 * clipping, hit tests, moves and Shift constraint on that mapping. LineDrawContext places a
 * position on x relative to the newest shown column and back, and ScalePrice/UnscalePrice move
 * prices into log10 space on a log chart. The free functions take a CLtView, read its context and
 * ask the view itself for y pixels. ClipToolLine is the core: HitTestLineBody clips first and
 * tests the mouse against the clipped pixel segment, and DrawToolLine in line_tool.cpp draws that
 * same segment, so what is hit matches what is drawn.
 */
#include "studies/line_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

// --- the time axis ---------------------------------------------------------------------------

double LineDrawContext::NewestShownPosition() const
{
    // Without bars every position is measured from 0, so PositionToX puts position 0 at newestX.
    if (bars.empty())
        return 0.0;
    // newestShown defaults to npos and may name a bar past the held ones; either way the newest
    // held bar is used instead, e.g. 100 bars with npos gives 99.
    return newestShown < bars.size() ? double(newestShown) : double(bars.size() - 1);
}

double LineDrawContext::PositionToX(double position) const
{
    const double newest = NewestShownPosition();
    // A linear map anchored on the newest shown column: with newestX 800, spacing 6 and newest 99,
    // position 97 lands at 800 - 12 = 788.
    return double(newestX) + (position - newest) * double(barSpacing);
}

double LineDrawContext::XToPosition(int x) const
{
    const double newest = NewestShownPosition();
    // Spacing is floored at 1 so a zero spacing never divides by zero; the result may be
    // fractional, e.g. x 791 with the numbers above gives 99 - 1.5 = 97.5.
    return newest + double(x - newestX) / double(std::max(1, barSpacing));
}

void LineDrawContext::PlacePoint(CChartPoint& point, double position) const
{
    // Both the time and the within-time place come from the timeline at this position, so any
    // extra1 the point carried is overwritten here.
    point.time = TimeAt(position);
    point.extra1 = WithinAt(position);
}

double LineDrawContext::BoxLeft() const
{
    // Both edges 0 means no pixel edges were given, so the box starts at bar position 0 and ends
    // at the newest shown bar.
    if (plotLeft == 0 && plotRight == 0)
        return 0.0;
    return XToPosition(plotLeft);
}

double LineDrawContext::BoxRight() const
{
    if (plotLeft == 0 && plotRight == 0)
        return NewestShownPosition();
    return XToPosition(plotRight);
}

bool LineDrawContext::IsInBox(const CChartPoint& point) const
{
    if (bars.empty())
        return false;
    // The position must lie between the box's time edges and the unscaled price between drawMin
    // and drawMax, taken in either order.
    const double p = PointPosition(point);
    return BoxLeft() <= p && p <= BoxRight() && std::min(drawMin, drawMax) <= point.price
        && point.price <= std::max(drawMin, drawMax);
}

double ToPriceSpace(double price, bool logScale)
{
    if (!logScale)
        return price;
    // log10 has no value at 0, so 0 stays 0; negatives mirror the positives, e.g. -100 becomes -2.
    if (price == 0.0)
        return 0.0;
    return price > 0 ? std::log10(price) : -std::log10(-price);
}

double FromPriceSpace(double scaled, bool logScale) { return logScale ? std::pow(10.0, scaled) : scaled; }

double LinePriceAlong(double anchorPrice, double slope, double bars, bool logScale)
{
    // A flat line or a zero distance returns the anchor price exactly, with no log round trip to
    // round it.
    if (slope == 0.0 || bars == 0.0)
        return anchorPrice;
    // Steps are taken in price space: on a log chart with anchor 100 and slope 0.1 per bar, 10
    // bars on gives 10^(2 + 1) = 1000.
    return FromPriceSpace(ToPriceSpace(anchorPrice, logScale) + slope * bars, logScale);
}

double LineDrawContext::ScalePrice(double price) const { return ToPriceSpace(price, logScale != 0); }

double LineDrawContext::UnscalePrice(double scaled) const { return FromPriceSpace(scaled, logScale != 0); }

bool CLtView::ReadBarsBetween(FeedTime t1, FeedTime t2, std::vector<LtBar>* bars)
{
    bars->clear();
    // Reads each record index from t1's to t2's inclusive; a record that fails to read is still
    // pushed with read false, so the vector keeps one entry per index.
    for (long i = TimeToIndex(t1), last = TimeToIndex(t2); i <= last; ++i) {
        LtBar bar;
        bar.read = GetBarOHLC(i, &bar.open, &bar.high, &bar.low, &bar.close);
        bars->push_back(bar);
    }
    // This version always reports the data as reaching back to t1.
    return true;
}

// --- shared geometry -------------------------------------------------------------------------

double ScalePrice(CLtView& view, double price) { return view.Context().ScalePrice(price); }
double UnscalePrice(CLtView& view, double scaled) { return view.Context().UnscalePrice(scaled); }

void LineDrawContext::ShiftPoint(CChartPoint& point, long bars) const
{
    // Unplaced points and zero moves are left exactly as they are.
    if (!point.IsPlaced() || bars == 0)
        return;
    const double from = PointPosition(point);
    const double last = HasBars() ? double(this->bars.size() - 1) : 0.0;
    // Only a point sitting on a bar (within 1e-9) moves along the held bars; a point between bars
    // or beyond them is moved by time.
    const bool onBar = std::abs(from - std::round(from)) < 1e-9;
    // Saved before either branch overwrites extra1, so bar charts can restore it below.
    const int carried = point.extra1;
    // Example: 50 bars and a point on position 40; +5 lands on bar 45, but +15 would pass bar 49,
    // so the time is shifted by the interval's steps instead and the tick place reset.
    if (HasBars() && onBar && from + double(bars) >= 0.0 && from + double(bars) <= last)
        PlacePoint(point, std::round(from) + double(bars));
    else {
        point.time = ShiftTime(point.time, bars);
        point.extra1 = 0;
    }
    // Only on ticks is the field the point's place among the ticks of its time, which the move
    // finds anew; on bars it is the chart view's own and goes along unchanged, as the others do.
    if (!IsTickChart())
        point.extra1 = carried;
}

void ShiftChartPoint(CLtView& view, CChartPoint& target, const CChartPoint& now, const CChartPoint& before)
{
    const LineDrawContext& c = view.Context();
    // The bar delta is rounded to whole bars, so a drag of 2.4 bars moves the point 2; the price
    // moves by the raw difference, unscaled even on a log chart.
    c.ShiftPoint(target, std::lround(c.PointPosition(now) - c.PointPosition(before)));
    target.price += now.price - before.price;
}

bool IsInVisibleBox(CLtView& view, const CChartPoint& point) { return view.Context().IsInBox(point); }

bool IsNearChartPoint(CLtView& view, const CChartPoint& at, const CChartPoint& point)
{
    // A point outside the visible box is never near, even when its pixels would be close.
    if (!IsInVisibleBox(view, point))
        return false;
    // A square of 10 pixels each way around the mouse.
    return std::abs(view.PointToX(point) - view.PointToX(at)) <= 10
        && std::abs(view.PriceToY(point.price) - view.PriceToY(at.price)) <= 10;
}

int NearHandle(CLtView& view, const CChartPoint& at, const CChartPoint& anchor, const CChartPoint& point)
{
    // The anchor is tested first, so when both ends are within reach the anchor wins.
    if (IsNearChartPoint(view, at, anchor))
        return LtPartAnchor;
    if (IsNearChartPoint(view, at, point))
        return LtPartPoint;
    return LtPartNone;
}

double LineSlope(CLtView& view, const CChartPoint& a, const CChartPoint& b)
{
    const LineDrawContext& c = view.Context();
    const double ia = c.PointPosition(a);
    const double ib = c.PointPosition(b);
    // Equal prices or one position give 0 instead of a division by zero; on a log chart, a at
    // position 10 price 1000 and b at 0 price 100 give (3 - 2) / 10 = 0.1.
    if (a.price == b.price || ia == ib)
        return 0.0;
    return (c.ScalePrice(a.price) - c.ScalePrice(b.price)) / (ia - ib);
}

// The visible part is found in (bar position, scaled price) space, clipped against the visible
// box with the line's own parameter range: [0, 1] for a segment, [0, inf) for a ray, everything
// for an extended line. Parametric clipping gives the same crossings as the edge table of the
// region codes, and a part of the tool outside the box is never drawn along an edge.
bool ClipToolLine(CLtView& view, int geometry, const CChartPoint& a, const CChartPoint& b, QPoint* p1,
                  QPoint* p2)
{
    const LineDrawContext& c = view.Context();
    // No price range yet or no bars: nothing can be placed, so nothing is visible.
    if ((c.drawMin == 0.0 && c.drawMax == 0.0) || !c.HasAxis())
        return false;
    const double x0 = c.PointPosition(a);
    const double y0 = c.ScalePrice(a.price);
    const double x1 = c.PointPosition(b);
    const double y1 = c.ScalePrice(b.price);
    const double left = c.BoxLeft();
    const double right = c.BoxRight();
    // The box's price edges go into the same space as the line, so a log chart clips its straight
    // log-space line.
    const double bottom = c.ScalePrice(std::min(c.drawMin, c.drawMax));
    const double top = c.ScalePrice(std::max(c.drawMin, c.drawMax));
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double inf = std::numeric_limits<double>::infinity();
    double t0 = 0.0, t1 = 1.0;
    // A line whose ends coincide keeps [0, 1] whatever its geometry, so it is clipped as a single
    // point rather than an unbounded range.
    if (dx != 0.0 || dy != 0.0) {
        if (geometry == LtGeoRay) {
            t1 = inf;
        } else if (geometry == LtGeoExtended) {
            t0 = -inf;
            t1 = inf;
        }
    }
    // Per edge, p is how fast the line moves toward the outside and q how far inside the start
    // lies; a negative p raises t0, a positive one lowers t1. Example: x from 0 to 10 with left
    // edge 5 gives p -10, q -5, r 0.5, so t0 rises to 0.5.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - left, right - x0, y0 - bottom, top - y0};
    for (int k = 0; k < 4; ++k) {
        // Parallel to this edge: a start outside it rejects the whole line, otherwise this edge
        // sets no limit on t.
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return false;
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
    }
    // An empty range means the line misses the box; a range still unbounded has no pixel ends to
    // give.
    if (t0 > t1 || std::isinf(t0) || std::isinf(t1))
        return false;
    // x is taken from the interpolated position; an interior end gets its price along the line in
    // price space, and a line of one position unscales the interpolated scaled price instead.
    auto pixel = [&](double t, const CChartPoint& own) {
        const int x = int(std::lround(c.PositionToX(x0 + t * dx)));
        // An end on the tool keeps its own price, free of the log round trip.
        double price = own.price;
        if (t != 0.0 && t != 1.0)
            price = dx != 0.0 ? LinePriceAlong(a.price, dy / dx, t * dx, c.logScale != 0) : c.UnscalePrice(y0 + t * dy);
        return QPoint(x, view.PriceToY(price));
    };
    *p1 = pixel(t0, t0 == 1.0 ? b : a);
    *p2 = pixel(t1, t1 == 0.0 ? a : b);
    return true;
}

bool HitTestLineBody(CLtView& view, int geometry, const CChartPoint& at, const CChartPoint& a, const CChartPoint& b,
                     int thickness)
{
    QPoint p1, p2;
    if (!ClipToolLine(view, geometry, a, b, &p1, &p2))
        return false;
    const int mx = view.PointToX(at);
    const int my = view.PriceToY(at.price);
    // Four pixels beyond the pen's thickness; thickness 2 gives a slack of 6.
    const int slack = thickness + 4;
    // The mouse names a column, whose centre may lie half a bar from the pointer: a steep line
    // on a zoomed chart is hit anywhere across the column (at least within the slack).
    const int reach = std::max(slack, view.Context().barSpacing / 2);
    // Quick rejection: the mouse must lie in the clipped segment's bounding rectangle, widened by
    // reach sideways and by slack up and down.
    const QRect span = QRect(p1, p2).normalized().adjusted(-reach, -slack, reach, slack);
    if (!span.contains(mx, my))
        return false;
    const int dx = p2.x() - p1.x();
    const int dy = p2.y() - p1.y();
    // A vertical pixel segment: the rectangle test has already confined the mouse to it.
    if (dx == 0)
        return true;
    // Flatter segments are measured vertically at the mouse's x, steeper ones horizontally at its
    // y, so the division is always by the larger delta; integer division truncates toward zero.
    if (std::abs(dy) < std::abs(dx)) {
        const int y = p1.y() + (mx - p1.x()) * dy / dx;
        return std::abs(y - my) <= slack;
    }
    const int x = p1.x() + (my - p1.y()) * dx / dy;
    return std::abs(x - mx) <= reach;
}

void ConstrainToAxis(CLtView& view, const CChartPoint& anchor, CChartPoint& point)
{
    const LineDrawContext& c = view.Context();
    const double bars = std::abs(c.PointPosition(point) - c.PointPosition(anchor));
    const double span = std::abs(point.price - anchor.price);
    // The price span as a fraction of the drawn range, 0 when that range is empty.
    const double fraction = c.drawMax == c.drawMin ? 0.0 : span / std::abs(c.drawMax - c.drawMin);
    const QRect plot = view.PlotRect();
    // QRect::bottom() is top() + height() - 1, so the +1 gives the plot's pixel height.
    const double height = double(plot.bottom() + 1 - plot.top());
    // Compares the two spans on screen: 3 bars at spacing 6 is 18 pixels, and 10% of a 300-pixel
    // plot is 30, so the time span is the smaller and the point takes the anchor's time
    // (vertical).
    if (std::round(bars) * view.BarSpacing() <= height * fraction) {
        point.time = anchor.time;
        point.extra1 = anchor.extra1;
    }
    else
        point.price = anchor.price;
}
