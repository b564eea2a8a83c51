#pragma once
// The geometry of the drawing tools: the point record, one chart's drawing context with its time
// axis, and the clipping, hit tests and point moves that every tool shares.
//
// Tools keep their points as bar times and prices. A time maps to a bar position on the chart's
// bar timeline (CBarTimeline): the record's place among all the bars of the chart's data (not only
// those shown), interpolated between two bars, and past either end of the data counted by the
// market's bar rule. Lines are straight in (position, scaled price) and are clipped there against
// the visible box, so a tool never depends on how many
// records the chart happens to hold, and an end past the newest bar keeps a real time.
//
// Nothing here needs a window: the chart view fills the context and answers PriceToY, tests
// fill both by hand.

#include <QPoint>
#include <QRect>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/text_format.h"
#include "studies/bar_timeline.h"

// Time of a point the chart view gives when no bar lies under the mouse: the point is not placed.
inline constexpr FeedTime kLtUnplaced = 0xFFFFFFFFu;

struct CChartPoint {
    FeedTime time = 0;
    double price = 0.0;
    int tag = -1;
    // Carried for the chart view, written as fields 6, 4 and 5 of a point line. extra1 is also the
    // point's place among the ticks that share its time on a tick chart (0 the first).
    int extra1 = 0;
    int extra2 = 0;
    int extra3 = 0;
    int extrasRead = 0;

    bool IsPlaced() const { return time != kLtUnplaced; }
    // Whether the point lies before `other` on the chart's bars, or on its bar: by time, and
    // among ticks of one time by their place.
    bool IsNotAfter(const CChartPoint& other) const
    {
        return time != other.time ? time < other.time : extra1 <= other.extra1;
    }
    bool IsOnBarOf(const CChartPoint& other) const { return time == other.time && extra1 == other.extra1; }
    // Tag, time (with its place among ticks of one time) and price: what tools copy between points.
    void CopyPosition(const CChartPoint& from)
    {
        tag = from.tag;
        time = from.time;
        price = from.price;
        extra1 = from.extra1;
    }
};

enum LineToolPart { LtPartBody = 0, LtPartAnchor = 1, LtPartPoint = 2, LtPartNone = 3 };

enum LineGeometry { LtGeoNote = 0, LtGeoSegment = 1, LtGeoRay = 2, LtGeoExtended = 3 };

// One chart's drawing context, refreshed from its own view before the tools draw or are hit.
// Visible box: the plot's width in time (the first to the last bar when no pixel edges are
// given) and drawMin <= price <= drawMax.
struct LineDrawContext : CBarTimeline {
    // The held bar in the newest shown column: bars may go on past it when the chart is scrolled
    // back (npos: the newest held bar).
    std::size_t newestShown = std::size_t(-1);
    double drawMin = 0.0;
    double drawMax = 0.0;
    int logScale = 0;
    // The price type of the chart's prices (0 while unknown): the tools write their prices in it.
    std::uint8_t priceType = 0;
    // The x pixel of the newest held bar's column and the bar spacing.
    int newestX = 0;
    int barSpacing = 1;
    // The plot's left and right pixel edges; both 0: the box ends at the first and last bar.
    int plotLeft = 0;
    int plotRight = 0;

    bool HasAxis() const { return HasBars(); }
    // The bar position of the newest shown column.
    double NewestShownPosition() const;
    // The time of the newest bar of the chart's data (0 without bars).
    FeedTime NewestDataBar() const { return bars.empty() ? 0 : bars.back(); }
    double PositionToX(double position) const;
    // The visible box's time edges as bar positions.
    double BoxLeft() const;
    double BoxRight() const;
    // Whether the point (on its own tick on a tick chart) lies in the visible box.
    bool IsInBox(const CChartPoint& point) const;
    double ScalePrice(double price) const;
    double UnscalePrice(double scaled) const;
    // The bar position of an x pixel (the inverse of PositionToX).
    double XToPosition(int x) const;
    // A point's bar position (a tick chart's point keeps its place among ticks of one time), and
    // a point set to a bar position.
    double PointPosition(const CChartPoint& point) const { return Position(point.time, point.extra1); }
    void PlacePoint(CChartPoint& point, double position) const;
    // A point moved by whole bars: along the held bars (a tick to the tick `bars` on), past them by
    // the interval's own steps.
    void ShiftPoint(CChartPoint& point, long bars) const;
    int PointToX(const CChartPoint& point) const { return int(std::lround(PositionToX(PointPosition(point)))); }
};

// One bar's prices as a tool reads them; `read` false where the bar could not be read.
struct LtBar {
    double open = 0.0, high = 0.0, low = 0.0, close = 0.0;
    bool read = false;
};

// The chart as the tools see it.
class CLtView {
public:
    virtual ~CLtView() = default;
    // The record index of a time in the chart's price data (bar reads and fits only).
    virtual long TimeToIndex(FeedTime time) = 0;
    // The record index of the bar a point lies on (a tick chart's point on its own tick among
    // those of its time). Here: the record of its time.
    virtual long PointToIndex(const CChartPoint& point) { return TimeToIndex(point.time); }
    virtual int PriceToY(double price) = 0;
    virtual bool GetBarOHLC(long index, double* open, double* high, double* low, double* close) = 0;
    // The chart's bars from t1 to t2 (t1 <= t2), oldest first, however much of them the chart
    // shows. False while the chart's data does not reach back to t1: the bars have been asked
    // for, and a later call has them. Here: the records the chart holds.
    virtual bool ReadBarsBetween(FeedTime t1, FeedTime t2, std::vector<LtBar>* bars);
    virtual int BarSpacing() = 0;
    virtual QRect PlotRect() = 0;
    virtual uint32_t HandleColor() { return 0; }
    // Whether the Shift key is held down now.
    virtual bool ShiftDown() = 0;
    // Brings the context up to date from the chart itself (before hit tests).
    virtual void RefreshContext() {}

    LineDrawContext& Context() { return m_context; }
    const LineDrawContext& Context() const { return m_context; }
    int PointToX(const CChartPoint& point) const { return m_context.PointToX(point); }

private:
    LineDrawContext m_context;
};

// A price in a chart's price space (log10 on a log chart, signed for negatives) and back.
double ToPriceSpace(double price, bool logScale);
double FromPriceSpace(double scaled, bool logScale);
// The price `bars` bars on from a line's anchor along its slope (price-space units per bar): the one
// rule by which the drawn line, its hit tests, Add Alert and the line alert extend a line, straight
// in the chart's price space.
double LinePriceAlong(double anchorPrice, double slope, double bars, bool logScale);

// The price scale of the chart's drawing context: log10 on a log chart, signed for negatives.
double ScalePrice(CLtView& view, double price);
double UnscalePrice(CLtView& view, double scaled);
// A point moved by the bar and price difference from `before` to `now`.
void ShiftChartPoint(CLtView& view, CChartPoint& target, const CChartPoint& now, const CChartPoint& before);
bool IsInVisibleBox(CLtView& view, const CChartPoint& point);
// The hit tests take the mouse as a chart point (CChartView::PointAt): its bar, a tick chart's
// tick among those of its time, and its price.
bool IsNearChartPoint(CLtView& view, const CChartPoint& at, const CChartPoint& point);
// Which of a tool's two handles lies near (anchor before point): LtPartAnchor, LtPartPoint or LtPartNone.
int NearHandle(CLtView& view, const CChartPoint& at, const CChartPoint& anchor, const CChartPoint& point);
// The slope in the chart's price space per bar; 0 for equal prices or one bar position.
double LineSlope(CLtView& view, const CChartPoint& a, const CChartPoint& b);
// The pixel ends of the visible part of the line of the given geometry; false when none.
bool ClipToolLine(CLtView& view, int geometry, const CChartPoint& a, const CChartPoint& b, QPoint* p1,
                  QPoint* p2);
bool HitTestLineBody(CLtView& view, int geometry, const CChartPoint& at, const CChartPoint& a, const CChartPoint& b,
                     int thickness);
// The Shift rule of placement and dragging: the second point becomes vertical (same time) or
// horizontal (same price) depending on which span is the smaller on screen.
void ConstrainToAxis(CLtView& view, const CChartPoint& anchor, CChartPoint& point);
