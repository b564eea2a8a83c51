/*
 * The chart window's widget. It lays out axes and panes, paints the whole chart, converts between
 * bar indexes, feed times, prices and pixels, and turns mouse, keyboard and menu input into
 * document changes. Each paint rebuilds m_visibleBars from the price study's record set. The
 * coordinate helpers, the time axis and the cursor code all read that table, so they see the bars
 * of the last paint. Layout is worked out lazily by RecalcLayout and pushed into the studies by
 * RecalcPanes. The value tags can widen an axis during a paint; they only set m_relayoutNeeded,
 * and OnTimer then lays the panes out again and repaints. g_published keeps the range and scale of
 * whichever chart painted last.
 */
#include "chart/chart_view.h"
#include "chart/snapshot_widget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "plugin-sdk/include/tq_plugin_price.h"
#include "framework/base_frame.h"
#include "framework/busy_marker.h"
#include "framework/main_frame_interface.h"
#include "framework/symbol_link_hub.h"
#include "util/app_preferences.h"
#include "util/color_math.h"
#include "util/command_ids.h"
#include "util/recent_list.h"
#include "util/debug_log.h"
#include "util/draw_helpers.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"
#include "util/text_format.h"
#include "chart/chart_doc.h"
#include "chart/chart_tab_bar.h"
#include "chart/chart_template.h"
#include "chart/cursor_window.h"
#include "chart/open_chart_views.h"
#include "studies/study_factory.h"
#include "marketdata/data_feed.h"
#include "studies/chart_study.h"
#include "studies/price_study.h"

namespace {

// One value for the whole program: every chart view writes it in DrawChart, so LastChartPaintState
// returns the state of whichever chart painted most recently.
ChartPublishedState g_published;

// Record-set notice of the market-data library: the newest record changed in place.
constexpr long kNoticeRecordChanged = 3;

// Indexed by month minus one; MonthName returns an empty string for any month outside 1 to 12.
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed by WeekdayOf: index 0 is "Sun".
const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Day numbers come from dividing a feed time by this value: two feed times fall on the same day
// exactly when their quotients are equal.
constexpr FeedTime kDayUnits = 43200;   // feed time units (two seconds) in a day

// All fields start at 0, so a date the feed cannot decode reads as year 0, month 0, day 0, and
// month 0 gives an empty month name.
struct Ymd { int year = 0, month = 0, day = 0; };
// Splits an encoded feed time into calendar year, month and day through the feed's own decoder.
Ymd DateOf(FeedTime t)
{
    Ymd d;
    CDataFeed::EncodedTimeToYMD(t, &d.year, &d.month, &d.day);
    return d;
}
// Day number plus 4, modulo 7, indexes kDayNames: day 0 of the encoding maps to index 4 ("Thu"),
// day 1 to "Fri", and day 3 wraps round to "Sun".
int WeekdayOf(FeedTime t) { return int((t / kDayUnits + 4) % 7); }
// Gives "" outside 1 to 12, so DayOrLongerLabelText's initial case must not read past the first
// character of an empty name.
const char* MonthName(int month) { return month >= 1 && month <= 12 ? kMonthNames[month - 1] : ""; }

// Every label width in this file is measured here, as horizontal advance rather than bounding box,
// so the gaps between labels all follow one rule.
int TextWidth(const QFontMetrics& fm, const QString& s) { return fm.horizontalAdvance(s); }

// The time-axis label at a boundary between two bars (`a` the newer, `b` the older), built only
// where a label is drawn. kind as DrawDayOrLongerLabels takes it.
QString DayOrLongerLabelText(int kind, const Ymd& a, const Ymd& b)
{
    // Kinds 0 to 2 (daily and weekly) name the newer bar's day of month; kinds 3 and 5 its month;
    // kind 4 the month's initial; the rest, the yearly kind, the year after the older bar's (with
    // one-year steps, the newer bar's year).
    switch (kind) {
    case 0:
    case 1:
    case 2:
        return QString::number(a.day);
    case 3:
        return QString::fromLatin1(MonthName(a.month));
    case 4:
        return QString(QLatin1Char(MonthName(a.month)[0]));
    case 5:
        return QString::fromLatin1(MonthName(a.month));
    default:
        return QString::number(b.year + 1);
    }
}

// Dotted grid lines: one-pixel dots every `spacing` pixels, a solid line below a spacing of 2.
void DrawDottedHLine(QPainter& p, int y, const WinRect& r, int spacing)
{
    // With a spacing of 0 or 1 the dots would touch or repeat, so a plain line is drawn instead.
    if (spacing < 2) {
        p.drawLine(r.left, y, r.right - 1, y);
        return;
    }
    // Dots are placed from the right edge leftwards, so a row of horizontal grid lines lines up on
    // its right end whatever the pane width.
    QVector<QPoint> dots;
    for (int x = r.right - 1; x >= r.left; x -= spacing)
        dots.append(QPoint(x, y));
    p.drawPoints(dots.constData(), int(dots.size()));
}

// Vertical twin of DrawDottedHLine; its dots run downwards from the rectangle's top.
void DrawDottedVLine(QPainter& p, int x, const WinRect& r, int spacing)
{
    if (spacing < 2) {
        p.drawLine(x, r.top, x, r.bottom - 1);
        return;
    }
    QVector<QPoint> dots;
    for (int y = r.top; y < r.bottom; y += spacing)
        dots.append(QPoint(x, y));
    p.drawPoints(dots.constData(), int(dots.size()));
}

// Every QPainter call in this file takes its rectangles through here.
QRect ToQ(const WinRect& r) { return r.toQRect(); }

} // namespace

// Read by code outside the view for the log-scale flag, the drawn price range and the first and
// last visible times of the last chart painted.
const ChartPublishedState& LastChartPaintState() { return g_published; }

// Returns the first value of the sequence 0.00001, 0.00005, 0.0001, 0.0005, ... (alternately times
// 5 and times 2) that is at least range/count. Example: range 10 in 4 labels gives a target of
// 2.5; the sequence passes 0.5 and 1 and stops at 5.
double PriceLabelStepFor(double range, int count)
{
    // A count of 0 gives an infinite target and the loop below would never end; LabelCount keeps
    // callers at one or more labels.
    const double target = range / count;
    // The floor of the sequence: no label step is ever finer than 0.00001.
    double step = 0.00001;
    bool timesFive = true;
    // The sequence starts with a times-5 step, so its members alternate between the form 1 and the
    // form 5 times a power of ten.
    while (step < target) {
        step *= timesFive ? 5.0 : 2.0;
        timesFive = !timesFive;
    }
    return step;
}

// Like PriceLabelStepFor, but makes sure at least two multiples of the step lie inside low..high.
double LabelStepWithin(double low, double high, int count)
{
    double step = PriceLabelStepFor(high - low, count);
    // Each step of the sequence is 2 or 5 times the last, so a short pane (a weekly volume pane:
    // 0 to 48 million in three labels' height) can get a step with at most one multiple inside
    // its range, at an edge where the label does not fit, and the pane shows no scale at all.
    // Smaller steps of the same sequence are taken until two land inside.
    while (step > 0.00001 && std::floor(high / step) - std::ceil(low / step) < 1.0) {
        // The leading digit of the step: 5 for a step of 5e7, 1 for 1e7. Worked case: 0 to 48e6 in
        // 3 labels first gives 5e7, with no multiple in range beyond 0; the mantissa 5 divides it
        // by 5 to 1e7, whose multiples 1e7 to 4e7 all lie inside.
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        // Dividing a 5-type step by 5 and a 1-type step by 2 stays on the sequence of
        // PriceLabelStepFor: 5 becomes 1, 1 becomes 0.5.
        step /= mantissa > 3.0 ? 5.0 : 2.0;
    }
    return step;
}

// How many labels of sampleSize pixels fit along extent, leaving divisor times a label per label;
// 0 when either size is zero or negative.
int LabelCount(int extent, int sampleSize, int divisor)
{
    if (sampleSize <= 0 || divisor <= 0)
        return 0;
    // Rounds up once the fraction reaches 0.1, then adds one. Example: a 300-pixel pane with
    // 15-pixel text and divisor 5 gives 300/5/15 = 4, plus 0.9 truncates to 4, plus 1 makes 5
    // labels.
    return int(double(extent) / divisor / sampleSize + 0.9) + 1;
}

// Whole units from a to b, truncated towards zero; positive when b lies beyond a.
int StepsBetween(int a, int b, int unit)
{
    // A move of up to one unit either way counts as none, so a drag only acts once the pointer has
    // moved more than one unit. Example: a=10, b=14, unit 4 gives 0; a=10, b=30 gives 5.
    if (unit <= 0 || std::abs(b - a) <= unit)
        return 0;
    return (b - a) / unit;
}

namespace {
// The denominator that a feed price type stands for; code 8 takes its value from the caller, so
// the chart and the cursor can step code 8 differently.
uint64_t PriceTypeDenominatorWith(int code, uint64_t code8)
{
    // The chart asks for 32 here and the cursor for 256.
    if (code == 8)
        return code8;
    // Codes 0 to 10 are binary fractions: code 3 gives 8, code 10 gives 1024.
    if (code >= 0 && code <= 10)
        return uint64_t(1) << code;
    // Codes 11 to 20 are decimal: code 12 gives 100, code 20 gives 10^10.
    if (code >= 11 && code <= 20) {
        uint64_t d = 1;
        for (int i = 10; i < code; ++i)
            d *= 10;
        return d;
    }
    // Codes 21 to 30 give 10 times (code minus 20): code 21 gives 10, code 30 gives 100.
    if (code >= 21 && code <= 30)
        return uint64_t(5 * code - 100) * 2;
    // Negative codes and codes past 30 fall back to 256.
    return 256;
}
} // namespace

// Used for the price axis steps and tick units in DrawPriceAxes.
uint64_t ChartPriceTypeDenominator(int code) { return PriceTypeDenominatorWith(code, 32); }
// Used by TrackCursor to round the price the crosshair reads.
uint64_t CursorPriceDenominator(int code) { return PriceTypeDenominatorWith(code, 256); }

// Moves the tops of height-high tags, already sorted top to bottom, so that none overlaps the
// next, the first is not above ceiling, and the last ends by floor. Example: height 10, tops 38
// and 45, floor 50: the forward pass makes 38 and 48, the last is pulled up to 40, and the
// backward pass lifts the first to 30.
void StackTags(std::vector<int*>& tops, int height, int ceiling, int floor)
{
    // Nothing to stack; the reads of tops[0] and tops.back() below need at least one tag.
    if (tops.empty())
        return;
    *tops[0] = std::max(*tops[0], ceiling);
    // Forward pass: each tag goes down to at least one tag height below the one above it.
    for (size_t k = 1; k < tops.size(); ++k)
        *tops[k] = std::max(*tops[k], *tops[k - 1] + height);
    *tops.back() = std::min(*tops.back(), floor - height);
    // Backward pass: after the last tag is pulled above the floor, each tag above it moves up to
    // clear the one below. With more tags than fit, this pass wins and the top tags rise above the
    // ceiling.
    for (size_t k = tops.size() - 1; k > 0; --k)
        *tops[k - 1] = std::min(*tops[k - 1], *tops[k] - height);
}

// --- life ------------------------------------------------------------------------------------

CChartView::CChartView(CChartDoc* doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    // Qt then does not clear the background before paintEvent; DrawChart's fill of the chart
    // rectangle is what keeps old pixels from showing.
    setAttribute(Qt::WA_OpaquePaintEvent);   // every paint fills the whole chart rectangle
    // Moves without a pressed button still arrive, and mouseMoveEvent turns them into the
    // crosshair and the cursor window.
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(80, 60);
    // One repeating timer per view; timerEvent passes only this id to OnTimer.
    m_timerId = startTimer(kTimerPeriodMs);
    // Undone in the destructor; the registry is what BroadcastToChartViews and the auto-cycler
    // reach the views through.
    RegisterChartView(this, true);
    if (m_doc) {
        connect(m_doc, &CBaseDoc::viewsUpdated, this, &CChartView::OnUpdate);
        // The studies' record sets were asked for with the document: they go back as far as its
        // file had the chart scrolled.
        m_chartOffset = m_doc->Settings().ChartOffset = ClampReadChartOffset(m_doc->Settings().ChartOffset);
        // Each study draws in this view from now on and starts from the scroll position read from
        // the file.
        for (const auto& s : m_doc->Studies()) {
            s->SetView(this);
            ScrollNewData(s.get());
        }
        // Must run after the studies know their view.
        CreateChildWindows();
        // Parented to the view, so Qt deletes it with the view.
        new CSnapshotWidget(m_doc, this);
    }
    // Panes are laid out at the first size the window is given; shares read from a file are
    // turned into heights then, not at the widget's provisional size.
    if (testAttribute(Qt::WA_Resized))
        RecalcPanes();
}

// Studies can outlive the view in their document; each that still points here is cut loose so it
// never calls a destroyed widget.
CChartView::~CChartView()
{
    RegisterChartView(this, false);
    // The timer id stays 0 once stopped, so a second stop is skipped.
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
    // A study that has already been given another view keeps that one.
    if (m_doc)
        for (const auto& s : m_doc->Studies())
            if (s->GetView() == this)
                s->SetView(nullptr);
}

// The price study is always the document's first study; the coordinate helpers below get their
// record set through it and give neutral answers when it or the document is missing.
CChartStudy* CChartView::PriceStudy() const
{
    return m_doc ? m_doc->GetStudy(0) : nullptr;
}

// --- layout ----------------------------------------------------------------------------------

void CChartView::RecalcLayout(bool force, bool useStored)
{
    // Works out the chart, plot, time-axis and axis rectangles; without force it does nothing
    // while the widget size is unchanged since the last layout.
    if (!m_doc)
        return;
    // The chart rectangle is the widget minus the tab bar at the bottom; useStored lays the last
    // rectangle out again, for example after an axis width changed.
    const WinRect r = useStored ? m_chartRect : WinRect{0, 0, width(), std::max(0, height() - TabBarHeight())};
    // Calls with an unchanged rectangle return here, so GetPlotRect and paintEvent can call this
    // on every use.
    if (!force && m_layoutDone && r == m_chartRect)
        return;
    m_chartRect = r;
    m_layoutDone = true;
    const ChartSettings& s = m_doc->Settings();
    bool leftUse = false, rightUse = false;
    for (const auto& st : m_doc->Studies()) {
        leftUse = leftUse || st->UsesLeftAxis();
        rightUse = rightUse || st->UsesRightAxis();
    }
    // Axis widths come from the chart font: at least the width of "99999.99", and more once
    // DrawValueTags has found wider tags.
    const QFontMetrics fm(FontFromLogFont(s.ChartFont));
    const int w = TextWidth(fm, QStringLiteral("99999.99"));
    const int h1 = fm.height();
    const int h2 = fm.boundingRect(QStringLiteral("ABCDabcdZQqz1234")).height();
    m_spaceWidth = std::max(1, TextWidth(fm, QStringLiteral(" ")));
    // Only grows here: a width a tag widened stays until a caller resets it to 0 (a removed study,
    // a changed offset, a label toggled off).
    m_leftAxisWidth = std::max(m_leftAxisWidth, w);
    m_rightAxisWidth = std::max(m_rightAxisWidth, w);
    if (!s.ShowRightAxis)
        rightUse = false;
    if (!s.ShowLeftAxis)
        leftUse = false;
    m_plotRect = m_timeAxisRect = m_leftAxisRect = m_rightAxisRect = m_chartRect;
    // A time axis with major labels takes two text rows (time labels and the day, month or year
    // bands), otherwise one row plus 2 pixels.
    if (s.ShowXAxis)
        m_plotRect.bottom -= s.ShowXAxisMajorLabels ? 2 * std::max(h1, h2) : std::max(h1 + 2, h2 + 2);
    // The price axes stop where the time axis starts; the time axis runs under the plot only,
    // between the two axes.
    m_timeAxisRect.top = m_leftAxisRect.bottom = m_rightAxisRect.bottom = m_plotRect.bottom;
    // The right axis gets its measured width plus 4 pixels at the chart's right edge, and the plot
    // ends one pixel before it.
    if (rightUse) {
        m_rightAxisRect.left = m_chartRect.right - m_rightAxisWidth - 4;
        m_plotRect.right = m_timeAxisRect.right = m_rightAxisRect.left - 1;
    } else {
        m_rightAxisRect = WinRect();
    }
    // The left axis starts at 0 and is its width plus 3 pixels wide; the plot starts one pixel
    // after it.
    if (leftUse) {
        m_leftAxisRect.right = m_leftAxisWidth + 3;
        m_plotRect.left = m_timeAxisRect.left = m_leftAxisRect.right + 1;
    } else {
        m_leftAxisRect = WinRect();
    }
    m_leftAxisInUse = leftUse;
    // A zero bottom leaves the time-axis rectangle empty (its top is the plot's bottom), and the
    // code that draws and hit-tests the axis checks for that.
    if (!s.ShowXAxis)
        m_timeAxisRect.bottom = 0;
}

// Lays out first, so callers outside painting get a current rectangle.
WinRect CChartView::GetPlotRect()
{
    RecalcLayout(false);
    return m_plotRect;
}

// Turns percentage shares into pixel heights once; panes that already have heights, or that have
// no share at all, are left alone.
void CChartView::PanesFromShares()
{
    if (!m_doc || m_plotRect.isEmpty())
        return;
    // Panes read from a file (or made new) hold their shares only, and get their heights from
    // the first plot with a height, once: whichever comes first, the read's own hint or a resize
    // (a style read into a new chart first gives its window the style's rectangle). The shares
    // are spent then; heights are never worked out again from spent ones.
    auto& panes = m_doc->Panes();
    // Sums in long long so that many large heights cannot overflow.
    long long heights = 0, shares = 0;
    for (const CChartPane& p : panes) {
        heights += p.height;
        shares += p.share;
    }
    // Any pane that already has a height means the shares were spent before.
    if (heights != 0 || shares <= 0)
        return;
    // The gaps come off first. Example: two panes with shares 70 and 30 in a 400-pixel plot with a
    // 4-pixel gap get int(0.70*396) = 277 and int(0.30*396) = 118; the last pane is stretched to
    // the plot's bottom by RecalcPanes.
    const int available = m_plotRect.height() - (int(panes.size()) - 1) * m_doc->GetPaneGap();
    for (CChartPane& p : panes) {
        // The share is zeroed with the height set, so the heights == 0 test above never passes
        // again for these panes.
        p.height = int(p.share * 0.01 * available);
        p.share = 0;
    }
}

// The full pane layout: chart rectangles, pane heights and each study's pane, axes, margin and
// label row. Called on resize, on a relayout hint and after any pane edit.
void CChartView::RecalcPanes()
{
    if (!m_doc)
        return;
    // Forced, so that axis widths changed since the last layout take effect even though the widget
    // size is the same.
    RecalcLayout(true);
    if (m_plotRect.isEmpty())
        return;
    // A zoom or a resize by the user may leave fewer slots than the margin: it is taken back to
    // what the pane shows, so the next scroll moves the chart.
    if (m_sizeSettled)
        ClampOffsetToSlots();
    // Empty panes go before heights are fitted, so no space is kept for a pane without studies.
    m_doc->RemoveEmptyPanes();
    auto& panes = m_doc->Panes();
    // Without panes or studies no study has a rectangle to receive.
    if (panes.empty() || m_doc->StudyCount() == 0)
        return;
    // Shares read from a file become heights before Fit works on them.
    PanesFromShares();
    const int gap = m_doc->GetPaneGap();
    // Fit shares the plot height minus all gaps among the panes.
    m_paneLayout.Fit(panes, m_plotRect.height() - (int(panes.size()) - 1) * gap);
    const ChartSettings& s = m_doc->Settings();
    // Every study of a pane gets the same rectangles, margin and bar geometry; a study of a pane
    // index that is not laid out here gets none.
    auto setRects = [&](int index, const WinRect& r) {
        for (const auto& st : m_doc->Studies())
            if (st->GetPaneId() == index) {
                st->SetRightMargin(RightMarginBars());
                st->SetRects(r, m_leftAxisRect, m_rightAxisRect, s.BarSpacing, s.series[0].barWidth);
            }
    };
    // The last pane reaches down to the plot's bottom: rounding leaves nothing unused.
    const int lastPane = int(panes.size()) - 1;
    // Panes stack from the top of the widget downwards, one gap apart; GetPaneRect repeats this
    // walk.
    int y = 0;
    for (int i = 0; i <= lastPane; ++i) {
        WinRect r{m_plotRect.left, y, m_plotRect.right, y + panes[size_t(i)].height};
        // Any rounding remainder goes to the last pane, and its stored height is corrected to
        // match.
        if (i == lastPane) {
            r.bottom = std::max(r.top, m_plotRect.bottom);
            panes.back().height = r.height();
        }
        setRects(i, r);
        y = r.bottom + gap;
    }
    // Each pane numbers its studies from 0 in the document's study order; that row places the
    // study's title line in its pane.
    for (int i = int(panes.size()) - 1; i >= 0; --i) {
        int row = 0;
        for (const auto& st : m_doc->Studies())
            if (st->GetPaneId() == i)
                st->SetLabelRow(row++);
    }
}

// Rebuilds one pane's rectangle from the stored heights in the same way as RecalcPanes; empty for
// an index that is not a pane.
WinRect CChartView::GetPaneRect(int index) const
{
    if (!m_doc)
        return {};
    if (!m_doc->IsPaneIndex(index))
        return {};
    const auto& panes = m_doc->Panes();
    // Adds the heights and gaps of every pane above.
    int y = 0;
    for (int i = 0; i < index; ++i)
        y += panes[size_t(i)].height + m_doc->GetPaneGap();
    WinRect r{m_plotRect.left, y, m_plotRect.right, y + panes[size_t(index)].height};
    // The last pane runs down to the plot's bottom, as RecalcPanes stretched it.
    if (index == int(panes.size()) - 1)
        r.bottom = std::max(r.top, m_plotRect.bottom);
    return r;
}

// Returns the pane whose rows hold y, across the chart's full width (axes included), or -1 in a
// gap or below the panes.
int CChartView::PaneAtPoint(int x, int y) const
{
    if (!m_doc)
        return -1;
    for (int i = 0; i < int(m_doc->Panes().size()); ++i) {
        const WinRect r = GetPaneRect(i);
        // The chart rectangle's width rather than the plot's, so a press on an axis still finds
        // its pane, as the axis drags need.
        if (y >= r.top && y < r.bottom && x >= m_chartRect.left && x < m_chartRect.right)
            return i;
    }
    return -1;
}

// Returns the index of the pane below the gap under the point, or -1; only the plot's columns
// count, so the axes never start a splitter drag.
int CChartView::PaneGapAt(int x, int y) const
{
    if (!m_doc || x < m_plotRect.left || x >= m_plotRect.right)
        return -1;
    // The first gap lies between panes 0 and 1, so the answer is never 0.
    for (int i = 1; i < int(m_doc->Panes().size()); ++i) {
        const WinRect above = GetPaneRect(i - 1);
        const WinRect below = GetPaneRect(i);
        // The gap runs from the bottom of the pane above to the top of the one below.
        if (y >= above.bottom && y < below.top)
            return i;
    }
    return -1;
}

// --- coordinates -----------------------------------------------------------------------------

void CChartView::RebuildVisibleBars()
{
    // Reads the time of every bar in the price study's record set, oldest first, into
    // m_visibleBars, then hands that table to every study.
    CChartStudy* price = PriceStudy();
    CFeedTRecordSet* set = price ? price->GetRecordSet() : nullptr;
    if (!set)
        return;
    {
        CFeedReadLock lock(set);
        long first = 0, last = 0;
        const int count = set->GetRecRange(&first, &last);
        // A failed range read gives a negative count, which becomes an empty table.
        m_visibleBars.resize(size_t(std::max(count, 0)));
        for (int k = 0; k < count; ++k) {
            DWORD t = 0;
            // A record without a time reads as 0; DrawTimeAxis guards its span against such
            // zeroes.
            m_visibleBars[size_t(k)] = set->GetETime(first + k, 1, &t) ? t : 0;
        }
    }
    // From here on the index and time conversions answer; before the first paint they return their
    // failure values.
    m_hasBarTable = true;
    const auto& studies = m_doc->Studies();
    // The studies are told in reverse list order, the price study last.
    for (auto it = studies.rbegin(); it != studies.rend(); ++it)
        (*it)->SetXAxisRange(m_visibleBars.data(), int(m_visibleBars.size()));
}

// The time of a record index: read from the record set inside its range, otherwise taken from the
// drawing tools' timeline so that points beyond the data still get times.
FeedTime CChartView::IndexToTime(long index)
{
    CChartStudy* price = PriceStudy();
    CFeedTRecordSet* set = price ? price->GetRecordSet() : nullptr;
    // Until the first paint has filled the bar table, every index maps to time 0.
    if (!set || !m_hasBarTable)
        return 0;
    long first = 0, last = 0;
    {
        CFeedReadLock lock(set);
        set->GetRecRange(&first, &last);
        // Inside the data the record's own time is exact.
        if (index >= first && index <= last) {
            DWORD t = 0;
            return set->GetETime(index, 1, &t) ? t : 0;
        }
    }
    // Past the data with no bars shown, there is no shown position to count from.
    if (m_visibleBars.empty())
        return 0;
    // Past the shown bars: the tools' timeline, which holds the data's bars and past them counts
    // the market's bar rule.
    m_toolView.RefreshContext();
    // Counts from the newest shown bar's position: an index 3 past the last record lands 3
    // positions after it on the timeline.
    const LineDrawContext& c = m_toolView.Context();
    return c.TimeAt(c.NewestShownPosition() - double(last - index));
}

// The record set's index for a time, whether or not it matches a record exactly; 0 without a price
// series.
long CChartView::TimeToIndex(FeedTime time)
{
    CChartStudy* price = PriceStudy();
    CFeedTRecordSet* set = price ? price->GetRecordSet() : nullptr;
    if (!set)
        return 0;
    CFeedReadLock lock(set);
    bool exact = false;
    return set->GetIndex(time, &exact);
}

// Pixel column of a record index, fractions allowed; -1 before the first paint or when the range
// cannot be read.
int CChartView::IndexToX(double index)
{
    CChartStudy* price = PriceStudy();
    CFeedTRecordSet* set = price ? price->GetRecordSet() : nullptr;
    if (!m_hasBarTable || !set)
        return -1;
    long first = 0, last = 0;
    {
        CFeedReadLock lock(set);
        if (!set->GetRecRange(&first, &last))
            return -1;
    }
    // Counts from the newest record's column. Example: spacing 6, last record 500, index 497 gives
    // NewestBarX() - 18.
    return int((index - double(last)) * m_doc->Settings().BarSpacing) + NewestBarX();
}

// Pixel column of the newest shown bar whose time is at or before the given time; unlike IndexToX
// it reads only the table of the last paint.
int CChartView::TimeToX(FeedTime time) const
{
    if (!m_hasBarTable)
        return -1;
    const int n = int(m_visibleBars.size());
    const int right = NewestBarX();
    if (n == 0)
        return right;
    // k counts the steps from the newest bar leftwards.
    int k = 0;
    // The oldest bar matches only on an exact time, so a time older than every bar gets k = n, one
    // spacing left of the oldest bar.
    for (int j = n - 1; j >= 0; --j, ++k)
        if (j >= 1 ? m_visibleBars[size_t(j)] <= time : m_visibleBars[0] == time)
            break;
    // Example: spacing 5, time matching the third newest bar gives k = 2, ten pixels left of the
    // newest bar.
    return right - k * m_doc->Settings().BarSpacing;
}

// Only the price study's scale is used, whatever pane the caller means.
int CChartView::PriceToY(double price) const
{
    CChartStudy* s = PriceStudy();
    return s ? s->ValueToY(price) : 0;
}

// kNoCursorTime for a column with no bar under it.
FeedTime CChartView::XToTime(int x) const
{
    const long index = ColumnAt(x);
    // ColumnAt's index is checked against the table's size, so this read stays in bounds.
    return index < 0 ? kNoCursorTime : m_visibleBars[size_t(index)];
}

// Index in m_visibleBars of the bar whose column holds x, or -1 when x falls left of the plot or
// outside the bars.
long CChartView::ColumnAt(int x) const
{
    if (!m_doc)
        return -1;
    // Spacing is kept at 1 or more so the walk below always moves.
    const int spacing = std::max(1, m_doc->Settings().BarSpacing);
    // A column reaches half of spacing plus bar width to the right of its centre. Example: spacing
    // 6, width 4 gives 5.
    const int half = (spacing + m_doc->Settings().series[0].barWidth) / 2;
    const int n = int(m_visibleBars.size());
    int c = NewestBarX();
    int k = 0;
    // Steps left from the newest bar while its column still lies right of x. With the newest bar
    // at 500, spacing 6 and x = 488: 500 and 494 are stepped past and 488 is the column, k = -2,
    // index n - 3.
    while (c >= x + half && c >= m_plotRect.left) {
        c -= spacing;
        --k;
    }
    // k is 0 or negative, so the index counts back from the newest bar.
    const int index = n + k - 1;
    if (c < m_plotRect.left || index < 0 || index >= n)
        return -1;
    return index;
}

// True right of the newest bar's column by more than half a spacing, where TrackCursor places no
// crosshair.
bool CChartView::IsPastNewestColumn(int x) const
{
    return m_doc && x > NewestBarX() + std::max(1, m_doc->Settings().BarSpacing) / 2;
}

// All four outputs are zeroed first and are set only when all four fields read; a false return
// always leaves them at 0.
bool CChartView::GetBarOHLC(long index, double* open, double* high, double* low, double* close)
{
    *open = *high = *low = *close = 0.0;
    CChartStudy* price = PriceStudy();
    CFeedTRecordSet* set = price ? price->GetRecordSet() : nullptr;
    if (!set)
        return false;
    CFeedReadLock lock(set);
    double o = 0, h = 0, l = 0, c = 0;
    const OhlcFields f = OhlcFieldsOf(*set);
    // The reads stop at the first field that fails.
    const bool ok = set->GetRecDouble(index, f.open, &o) && set->GetRecDouble(index, f.high, &h)
        && set->GetRecDouble(index, f.low, &l) && set->GetRecDouble(index, f.close, &c);
    if (ok) {
        *open = o;
        *high = h;
        *low = l;
        *close = c;
    }
    return ok;
}

// From the bar table of the last paint, oldest and newest; 0 and 0 with no bars.
void CChartView::GetVisibleTimeRange(FeedTime* first, FeedTime* last) const
{
    *first = m_visibleBars.empty() ? 0 : m_visibleBars.front();
    *last = m_visibleBars.empty() ? 0 : m_visibleBars.back();
}

// The whole series' first and last times, read from the record set rather than from the shown
// bars; each stays 0 when its record's time cannot be read.
void CChartView::GetSeriesTimeRange(FeedTime* first, FeedTime* last)
{
    *first = *last = 0;
    CChartStudy* price = PriceStudy();
    CFeedTRecordSet* set = price ? price->GetRecordSet() : nullptr;
    if (!set)
        return;
    CFeedReadLock lock(set);
    long a = 0, b = 0;
    if (!set->GetRecRange(&a, &b))
        return;
    DWORD t = 0;
    if (set->GetETime(a, 1, &t))
        *first = t;
    if (set->GetETime(b, 1, &t))
        *last = t;
}

// --- painting --------------------------------------------------------------------------------

void CChartView::paintEvent(QPaintEvent* event)
{
    // Zeroed before any early return, so the Ctrl+Up/Down shift is off until a pane on the price
    // scale has been labelled again.
    m_priceLabelStep = 0.0;
    if (!m_doc)
        return;
    RecalcLayout(false);
    QRect clip = event->rect();
    if (clip.isEmpty())
        return;
    // The whole widget is repainted whenever a left axis is shown, not just the damaged part.
    if (m_leftAxisInUse)
        clip = rect();
    const QFont font = FontFromLogFont(m_doc->Settings().ChartFont);
    {
        // Straight to the window: its backing store is the one off-screen copy a chart needs.
        QPainter window(this);
        window.setFont(font);
        DrawChart(window, m_chartRect, clip);
    }
    // Drawn with a separate painter after the chart's painter is closed, so the feedback lies on
    // top of the finished chart.
    DrawDragFeedback();
    DrawTabSplitter();
    // m_lastPaintRect and m_paintCount record what was painted for code that reads them after the
    // paint.
    m_lastPaintRect = event->rect();
    ++m_paintCount;
    // From the first paint on, resizes and the zoom clamp in RecalcPanes count as the user's.
    m_sizeSettled = true;
    emit painted();
}

// Draws the same chart into an image of the widget's size, with the whole widget as the clip.
QImage CChartView::RenderChart()
{
    QImage image(size(), QImage::Format_RGB32);
    if (!m_doc)
        return image;
    RecalcLayout(false);
    QPainter p(&image);
    p.setFont(FontFromLogFont(m_doc->Settings().ChartFont));
    DrawChart(p, m_chartRect, rect());
    return image;
}

void CChartView::DrawChart(QPainter& p, const WinRect& chartRect, const QRect& clip)
{
    if (!m_doc)
        return;
    const ChartSettings& s = m_doc->Settings();
    // While the feed's connection is bad the chart says so by its background.
    uint32_t background = ShowsBadConnection() ? g_AppPreferences.BgBadConn : s.ChartBG;
    // A darker or lighter tone of the background for the alternate bands of the time axis: the
    // lightest backgrounds get darker by the most, mid ones by less, and the darkest ones lighter.
    Hls hls = RgbToHls(background);
    if (hls.lightness < 6554)
        hls.lightness += 6553;
    else if (hls.lightness < 26213)
        hls.lightness -= 3276;
    else
        hls.lightness -= 6553;
    m_shadeColor = HlsToRgb(hls);

    const QColor bg = ColorFromRef(background);
    p.fillRect(ToQ(chartRect), bg);
    p.setBackground(bg);
    p.setPen(ColorFromRef(s.series[0].textColor));

    // The crosshair goes in first, so the studies and grid draw over it.
    if (m_crossX >= 0 || m_crossY >= 0) {
        // The band is as thick as CursorThickness but never wider than a bar spacing nor thinner
        // than 1 pixel. Example: spacing 3, thickness 5 gives a 3-pixel band from x-1 to x+1.
        const int t = std::max(1, std::min(s.BarSpacing, s.CursorThickness));
        const QColor cursor = ColorFromRef(s.CursorColor);
        // Only a set coordinate gets its band: an unset one is -1, and a band centred there would
        // paint a stripe along the plot's top or left edge (a crosshair sent from another chart
        // sets only x; a pointer past the newest bar sets only y).
        if (m_crossX >= 0)
            p.fillRect(QRect(m_crossX - t / 2, m_plotRect.top, t, m_plotRect.height()), cursor);
        if (m_crossY >= 0)
            p.fillRect(QRect(m_plotRect.left, m_crossY - t / 2, m_plotRect.width(), t), cursor);
    }

    // Published before the studies draw, so code reading the state during this paint sees this
    // chart's values.
    g_published.logScale = s.LogScale != 0;
    g_published.firstVisible = g_published.lastVisible = 0;
    // Must come before the min/max pass, as each study's range is computed over the bars set here.
    RebuildVisibleBars();
    GetVisibleTimeRange(&g_published.firstVisible, &g_published.lastVisible);

    const auto& studies = m_doc->Studies();
    // Each study learns the cursor window's bar and works out its range over the shown bars.
    for (auto it = studies.rbegin(); it != studies.rend(); ++it) {
        (*it)->SetCursorOffset(CursorWindowBar());
        (*it)->UpdateMinMax();
    }

    p.setPen(QPen(ColorFromRef(s.series[0].textColor), 1));
    // Drawn whether or not the time axis shows: without it the line falls on the chart's bottom
    // edge, under the tab strips or past the window, and is not seen.
    p.drawLine(m_timeAxisRect.left, m_timeAxisRect.top, m_timeAxisRect.right + 1, m_timeAxisRect.top);
    if (!m_rightAxisRect.isEmpty())
        p.drawLine(m_rightAxisRect.left, m_rightAxisRect.top, m_rightAxisRect.left, m_rightAxisRect.bottom);
    if (!m_leftAxisRect.isEmpty())
        p.drawLine(m_leftAxisRect.right, m_leftAxisRect.top, m_leftAxisRect.right, m_leftAxisRect.bottom);

    // DrawPriceAxes draws its grid lines with the pen set here.
    p.setPen(QPen(ColorFromRef(s.GridColor), 1));
    // The label lists are filled by DrawPriceAxes and DrawTimeLabel during this paint, and
    // DrawPriceLabels reads them at the end.
    m_placedPriceLabels.clear();
    m_placedTimeLabels.clear();
    DrawPriceAxes(p);

    // The copyright notice takes the left end of the time axis, where it covers no bars and the
    // time labels yield to it; without a time axis it sits at the plot's top-right corner.
    m_copyrightRect = QRect();
    m_timeLabelFloor = INT_MIN;
    if (s.DisplayCopyright) {
        const QFontMetrics fm(p.font());
        const QString text = QString::fromLatin1(kCopyright);
        const int tw = TextWidth(fm, text);
        if (s.ShowXAxis && !m_timeAxisRect.isEmpty()) {
            m_copyrightRect = QRect(m_timeAxisRect.left + 2, m_timeAxisRect.top + 1, tw, fm.height());
            m_timeLabelFloor = m_copyrightRect.right() + TextWidth(fm, QStringLiteral("12:35")) / 2;
        } else {
            m_copyrightRect = QRect(m_plotRect.right - tw - 2, m_plotRect.top + 1, tw, fm.height());
        }
        const QPen pen = p.pen();
        p.setPen(ColorFromRef(s.series[0].textColor));
        p.drawText(m_copyrightRect.left(), m_copyrightRect.top() + fm.ascent(), text);
        p.setPen(pen);
    }

    // The time axis needs the series interval (0 for tick data); it is read under the record set's
    // lock.
    CChartStudy* price = PriceStudy();
    if (price && price->GetRecordSet() && s.ShowXAxis) {
        DWORD interval = 0;
        {
            CFeedReadLock lock(price->GetRecordSet());
            interval = price->GetRecordSet()->GetIntervalDWord();
        }
        p.setPen(QPen(ColorFromRef(s.GridColor), 1));
        DrawTimeAxis(p, interval, m_timeAxisRect, m_plotRect, clip);
    }

    // Zeroed first, so a chart without a price study publishes an empty range.
    g_published.drawMax = g_published.drawMin = 0.0;
    if (price)
        price->GetDrawRange(&g_published.drawMin, &g_published.drawMax);

    // Every study gets the plot's left edge as its left limit.
    const int leftLimit = m_plotRect.left;
    auto drawStudy = [&](CChartStudy* st) {
        p.save();
        p.setClipRect(ToQ(st->PaneRect()).intersected(clip));
        st->Draw(p, m_doc, &leftLimit);
        p.restore();
    };
    // Studies over prices off: the tools lie under the studies (the price study, first in the
    // list, lands on top), except a tool being placed or dragged, which stays in sight.
    // Titles again over every study: a series drawn after its title (a histogram) leaves it readable.
    auto drawTitles = [&] {
        for (const auto& st : studies) {
            const CChartStudy::PlacedTitle& title = st->LastTitle();
            if (title.text.isEmpty())
                continue;
            p.save();
            p.setClipRect(ToQ(st->PaneRect()).intersected(clip));
            p.setPen(title.color);
            p.drawText(title.baseline, title.text);
            p.restore();
        }
    };
    // PaintPriceFirst draws the studies in list order, so the price study comes first, and puts
    // the tools on top of all of them.
    if (!s.PaintPriceFirst) {
        DrawLineTools(p);
        for (auto it = studies.rbegin(); it != studies.rend(); ++it)
            drawStudy(it->get());
        drawTitles();
        DrawPaneSeparators(p);
        if (IsPlacingTool() || IsEditingTool())
            DrawLineTools(p);
    } else {
        for (const auto& st : studies)
            drawStudy(st.get());
        drawTitles();
        DrawPaneSeparators(p);
        DrawLineTools(p);
    }
    // The tags come before the price labels, so DrawPriceLabels can drop labels the tags cover.
    DrawValueTags(p);
    // Price labels are collected during DrawPriceAxes but written only here, after the studies, so
    // no series covers them.
    DrawPriceLabels(p);
    DrawDataNotice(p);
    DrawCaptionStrip(p);
}

void CChartView::DrawDataNotice(QPainter& p)
{
    // A chart without bars says why instead of staying blank.
    m_dataNotice.clear();
    // A chart without a price study gets no notice at all.
    CChartStudy* price = PriceStudy();
    if (!price)
        return;
    const std::string& symbol = m_doc->GetSymbol();
    if (symbol.empty()) {
        m_dataNotice = QStringLiteral("No symbol: type one in the symbol bar and press Enter.");
    } else if (price->FeedSentNoData()) {
        long first = 0, last = 0;
        int count = 0;
        if (CFeedTRecordSet* set = price->GetRecordSet()) {
            CFeedReadLock lock(set);
            count = set->GetRecRange(&first, &last);
        }
        // A notice only when the feed answered with no data and the record set is indeed empty;
        // bars already held suppress it.
        if (count <= 0)
            m_dataNotice = QStringLiteral("No data for %1: the feed does not know this symbol or has no bars at this interval.")
                               .arg(QString::fromStdString(symbol));
    }
    if (m_dataNotice.isEmpty())
        return;
    // Centred in the price pane, or in the plot while that pane has no rectangle yet.
    const QRect pane = ToQ(price->PaneRect()).isEmpty() ? ToQ(m_plotRect) : ToQ(price->PaneRect());
    const QPen pen = p.pen();
    p.setPen(ColorFromRef(m_doc->Settings().series[0].textColor));
    p.drawText(pane.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, m_dataNotice);
    p.setPen(pen);
}

void CChartView::DrawDragFeedback()
{
    // m_feedbackY is -1 outside a splitter drag, so no band is drawn then.
    if (m_drag == Drag::PaneSplitter && m_feedbackY >= 0) {
        // A halftone band one pane gap high across the plot where the gap would go.
        QPainter p(this);
        const int gap = std::max(2, m_doc->GetPaneGap());
        p.fillRect(QRect(m_plotRect.left, m_feedbackY - gap / 2, m_plotRect.width(), gap),
                   QBrush(Qt::black, Qt::Dense4Pattern));
    } else if (m_drag == Drag::PaneMove && m_moveTarget >= 0) {
        QPainter p(this);
        // The XOR fill inverts the target pane's pixels; drawing it twice gives the original
        // picture back.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(ToQ(GetPaneRect(m_moveTarget)), Qt::white);
    }
}

void CChartView::DrawPaneSeparators(QPainter& p)
{
    // One raised bar in each gap between two panes; none above the first pane.
    const int n = int(m_doc->Panes().size());
    const QPalette& pal = palette();
    for (int i = 1; i < n; ++i) {
        const WinRect above = GetPaneRect(i - 1);
        const QRect gap(m_plotRect.left, above.bottom, m_plotRect.width(), m_doc->GetPaneGap());
        if (gap.height() <= 0)
            continue;
        // A raised edge: the outer frame button face at the top and left and the window frame
        // at the bottom and right; inside it highlight and shadow the same way round.
        const auto frame = [&p](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
            if (r.width() <= 0 || r.height() <= 0)
                return;
            p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
            p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
            p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
            p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
        };
        p.fillRect(gap, pal.color(QPalette::Button));
        frame(gap, pal.color(QPalette::Button), pal.color(QPalette::Shadow));
        frame(gap.adjusted(1, 1, -1, -1), pal.color(QPalette::Light), pal.color(QPalette::Dark));
    }
}

void CChartView::DrawValueTags(QPainter& p)
{
    const ChartSettings& s = m_doc->Settings();
    const QFontMetrics fm(p.font());
    const int th = fm.height();
    // The tags swap their colours while the chart is scrolled back or the feed's connection is
    // bad, so a tag then stands out from its usual look.
    const bool swap = m_chartOffset < 0 || ShowsBadConnection();
    int widestLeft = 0, widestRight = 0;
    // Only the first price series on its own left scale (axis scale type 1) is given a left tag
    // when the axis is shown.
    bool firstLeftPrice = true;
    struct Tag {
        QString text;
        int width;
        int top;
        QColor fg, back;
        bool left;
        WinRect pane;
    };
    std::vector<Tag> tags;
    const auto& studies = m_doc->Studies();
    // Reverse list order, the price study last; the stable sorts below keep that order among tags
    // at the same height.
    for (auto it = studies.rbegin(); it != studies.rend(); ++it) {
        CChartStudy* st = it->get();
        bool left = st->UsesLeftAxis() && s.ShowLeftAxis;
        const bool right = st->UsesRightAxis() && s.ShowRightAxis;
        if (st->GetStudyType() == kStudyPrice && firstLeftPrice) {
            auto* ps = dynamic_cast<CPriceStudy*>(st);
            if (ps && m_doc->GetSeries(ps->GetOverlayIndex()).axisScaleType == 1) {
                left = left || s.ShowLeftAxis;
                firstLeftPrice = false;
            }
        }
        if (!st->ShowsStudyLabel())
            continue;
        for (const StudyValueLabel& label : st->ValueLabels()) {
            QString text = QString::fromStdString(label.text);
            // With DisplayLeadingZeroes off, every leading '0' goes: "0.75" becomes ".75".
            if (!s.DisplayLeadingZeroes)
                while (text.startsWith(QLatin1Char('0')))
                    text.remove(0, 1);
            // A label with nothing left after its leading zeroes has nothing to show: a tag of
            // no text would paint a sliver in the output's colour and push the others aside.
            if (text.isEmpty())
                continue;
            const int tw = TextWidth(fm, text);
            // Normally the text is the chart background colour on the output's colour.
            QColor fg = ColorFromRef(s.ChartBG), back = ColorFromRef(label.color);
            if (swap)
                std::swap(fg, back);
            if (left && !m_leftAxisRect.isEmpty()) {
                tags.push_back({text, tw, label.y - th / 2, fg, back, true, st->PaneRect()});
                // A tag stands one pixel off its axis' inner edge: the axis holds that pixel too.
                widestLeft = std::max(widestLeft, tw + 1);
            }
            if (right && !m_rightAxisRect.isEmpty()) {
                tags.push_back({text, tw, label.y - th / 2, fg, back, false, st->PaneRect()});
                widestRight = std::max(widestRight, tw + 1);
            }
        }
    }
    // The tags of one pane and side are stacked so that none covers another nor leaves its pane;
    // a pane too low for its tags lets them out, and then the whole side is stacked the same way
    // so that they still cover no tag of the next pane.
    auto stackRuns = [&](auto sameRun, auto ceiling, auto floor) {
        // Each run is a group of consecutive tags for which sameRun holds; each run is stacked
        // between its own ceiling and floor.
        for (size_t begin = 0; begin < tags.size();) {
            size_t end = begin + 1;
            while (end < tags.size() && sameRun(tags[begin], tags[end]))
                ++end;
            std::vector<int*> tops;
            for (size_t k = begin; k < end; ++k)
                tops.push_back(&tags[k].top);
            StackTags(tops, th, ceiling(tags[begin]), floor(tags[begin]));
            begin = end;
        }
    };
    // Sorting by side, then pane, then height makes each pane's tags on one side one run, top to
    // bottom.
    std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) {
        return std::tie(a.left, a.pane.top, a.top) < std::tie(b.left, b.pane.top, b.top);
    });
    stackRuns([](const Tag& a, const Tag& b) { return a.left == b.left && a.pane.top == b.pane.top; },
              [](const Tag& t) { return t.pane.top; },
              [&](const Tag& t) { return std::min(t.pane.bottom, m_plotRect.bottom); });
    // Re-sorted by side and height only, so the second pass sees each side's tags as one column.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const Tag& a, const Tag& b) { return std::tie(a.left, a.top) < std::tie(b.left, b.top); });
    // The second pass has no real ceiling, so tags too many for the plot are pushed above it
    // rather than overlap.
    stackRuns([](const Tag& a, const Tag& b) { return a.left == b.left; }, [](const Tag&) { return INT_MIN / 2; },
              [&](const Tag&) { return m_plotRect.bottom; });
    // Kept for DrawPriceLabels, which drops any price label one of these covers.
    m_placedValueTags.clear();
    for (const Tag& t : tags) {
        const int x = t.left ? m_leftAxisRect.right - t.width - 1 : m_rightAxisRect.left + 1;
        m_placedValueTags.push_back({QRect(x, t.top, t.width, th), t.pane.toQRect(), t.text});
        p.fillRect(QRect(x, t.top, t.width, th), t.back);
        p.setPen(t.fg);
        p.drawText(QRect(x, t.top, t.width, th), Qt::AlignCenter, t.text);
    }
    // A wider tag widens its axis; the layout itself waits for OnTimer, which sees
    // m_relayoutNeeded and lays the panes out again.
    if (widestLeft > m_leftAxisWidth) {
        m_leftAxisWidth = widestLeft;
        m_relayoutNeeded = true;
    }
    if (widestRight > m_rightAxisWidth) {
        m_rightAxisWidth = widestRight;
        m_relayoutNeeded = true;
    }
}

void CChartView::DrawPriceAxes(QPainter& p)
{
    ChartSettings& s = m_doc->Settings();
    const QFontMetrics fm(p.font());
    const int h = fm.height();
    const auto& studies = m_doc->Studies();
    const QPen gridPen = p.pen();
    // The shared ranges of common-scale panes are built again on every paint by the first pass
    // below.
    m_doc->ResetPaneRanges();

    // A price series' own axis scale type: 0 for the chart's price scale, 1 for its own left
    // scale; any study not of the price type counts as 0.
    auto seriesScaleOf = [&](CChartStudy* st) -> int {
        auto* ps = st->GetStudyType() == kStudyPrice ? dynamic_cast<CPriceStudy*>(st) : nullptr;
        return ps ? m_doc->GetSeries(ps->GetOverlayIndex()).axisScaleType : 0;
    };

    // First pass: the chart's price range. The first study on the price scale sets it; later ones
    // may only widen it.
    bool havePrice = false;
    double priceMin = 0.0, priceMax = 0.0;
    for (const auto& st : studies) {
        double mn = 0, mx = 0;
        st->GetDataRange(&mn, &mx);
        if (!st->IsOnPriceScale()) {
            if (m_doc->IsCommonScalePane(st->GetPaneId()))
                m_doc->MergePaneRange(st->GetPaneId(), mn, mx);
            continue;
        }
        st->SetLogScale(s.LogScale);
        // The first price-scale study is the base range even when it is empty.
        if (!havePrice) {
            priceMin = mn;
            priceMax = mx;
            havePrice = true;
            continue;
        }
        // A price series on its own scale does not widen the shared range, nor does any other
        // study when only price data is auto-scaled.
        if ((st->GetStudyType() == kStudyPrice && seriesScaleOf(st.get()) != 0) || s.AutoScalePrice)
            continue;
        // A formula widens each side only with a non-zero value, so a formula of zeroes does not
        // pull the scale to 0.
        if (st->GetStudyType() == kStudyFormula) {
            if (mx != 0.0)
                priceMax = std::max(priceMax, mx);
            if (mn != 0.0)
                priceMin = std::min(priceMin, mn);
        } else if (mx != 0.0 || mn != 0.0) {
            priceMax = std::max(priceMax, mx);
            priceMin = std::min(priceMin, mn);
        }
    }

    // Second pass: per study, its range, draw range, step, grid lines and labels.
    bool labelledPriceScale = false;
    bool labelledLeftPrice = false;
    for (const auto& st : studies) {
        const WinRect pane = st->PaneRect();
        if (pane.isEmpty())
            continue;
        const bool onPrice = st->IsOnPriceScale();
        const int scaleType = seriesScaleOf(st.get());
        double mn = 0, mx = 0;
        bool automatic = true;
        // A price series on its own scale always spans its own data.
        if (st->GetStudyType() == kStudyPrice && scaleType != 0) {
            st->GetDataRange(&mn, &mx);
        } else if (onPrice && !s.AutoScale) {
            double bottom = 0, top = 0;
            st->GetDrawRange(&bottom, &top);
            if (st->IsInverted())
                std::swap(bottom, top);
            mn = bottom;
            mx = top;
            automatic = false;
            // A manual scale that was never set (both ends 0) switches the chart back to auto
            // scale and marks the document changed.
            if (mn == 0.0 && mx == 0.0) {
                s.AutoScale = 1;
                m_doc->SetModifiedFlag();
                mn = priceMin;
                mx = priceMax;
                automatic = true;
            }
        } else if (onPrice) {
            mn = priceMin;
            mx = priceMax;
        } else if (m_doc->IsCommonScalePane(st->GetPaneId())) {
            m_doc->GetPaneRange(st->GetPaneId(), &mn, &mx);
        } else {
            st->GetDataRange(&mn, &mx);
        }
        // One label per five label heights of the pane, by LabelCount.
        const int count = LabelCount(pane.height(), h, 5);
        const double range = mx - mn;
        // A flat, infinite or label-less range still gets its draw range in auto scale (when
        // finite) but no grid or labels.
        if (range == 0.0 || count <= 0 || !std::isfinite(range)) {
            if (automatic && std::isfinite(range))
                st->SetDrawRange(mn, mx);
            continue;
        }
        // The price scale of an instrument steps in whole units of the chart's denominator of its
        // price type (coarser than the feed's tick for code 8) and writes its labels as the feed
        // writes that instrument's prices.
        CFeedTRecordSet* set = onPrice ? st->GetRecordSet() : nullptr;
        PriceTypeCode priceType = 12;
        if (set) {
            auto* ps = dynamic_cast<CPriceStudy*>(st.get());
            CFeedReadLock lock(set);
            const short field = ps && ps->CloseField() >= 0 ? ps->CloseField() : OhlcFieldsOf(*set).close;
            priceType = field >= 0 ? set->GetPriceType(field) : 0;
            if (priceType == 0)
                priceType = 12;
        }
        // One unit of the instrument's price. Example: price type 12 gives 1/100.
        const double unit = 1.0 / double(ChartPriceTypeDenominator(priceType));
        // Two labels must land where all of a label fits, half a label clear of either edge.
        const double edge = pane.height() > 2 * h ? range * (h / 2.0 + 1) / pane.height() : 0.0;
        // Instrument steps come from the plugin SDK's own rule; other studies take LabelStepWithin
        // over the range less a label's half height at each edge. Example: a 200-pixel pane,
        // 16-pixel text, range 10 gives edges of 10 * 9 / 200 = 0.45.
        const double step = set ? tqsdk::PriceAxisStepOf(count, range, unit, tqsdk::HasDecimalSteps(priceType))
                                : LabelStepWithin(mn + edge, mx - edge, count);
        // In auto scale the price range gets a quarter step of room above and below; the draw
        // range is then set even for studies not on the price scale.
        if (automatic) {
            if (onPrice) {
                mn -= step / 4;
                mx += step / 4;
            }
            st->SetDrawRange(mn, mx);
        }
        // One rule places the lines around the range of every pane: an instrument's on its ticks,
        // a study's on its own step.
        const tqsdk::PriceAxisLines axisLines = tqsdk::PriceAxisLinesEvery(mn, mx, step, set ? unit : step);
        // Kept for Ctrl+Up/Down, which shift the price scale by one step; with several such panes
        // the last one's step stays.
        if (onPrice)
            m_priceLabelStep = step;

        // The price series on its own left scale is labelled once and draws no grid; every other
        // price-scale study is labelled only when none was before it, so one pane's labels appear
        // once.
        bool labels = true, grid = true;
        if (st->GetStudyType() == kStudyPrice && scaleType == 1) {
            labels = !labelledLeftPrice;
            grid = false;
            labelledLeftPrice = true;
        } else if (onPrice) {
            labels = !labelledPriceScale;
            labelledPriceScale = labelledPriceScale || labels;
        }
        // A study without labels also skips its grid lines, which are drawn in the same loop.
        if (!labels)
            continue;

        // Labels go to each axis the study uses that is shown and laid out.
        const bool leftSide = st->UsesLeftAxis() && s.ShowLeftAxis && !m_leftAxisRect.isEmpty();
        const bool rightSide = st->UsesRightAxis() && s.ShowRightAxis && !m_rightAxisRect.isEmpty();
        for (int i = 0; i < axisLines.count; ++i) {
            const double v = axisLines.Price(i);
            const int y = st->ValueToY(v);
            // Lines outside the pane's rows are skipped entirely.
            if (y < pane.top || y > pane.bottom)
                continue;
            std::string text;
            // Studies off the price scale read as large numbers (volume) or two decimals; a price
            // scale without a record set uses fractions for steps of 1/16 or more and grouped
            // numbers below that; an instrument's scale uses the feed's text for its price type.
            if (!onPrice) {
                text = st->GetStudyType() == kStudyVolume ? FormatLargeNumber(v) : FormatTwoDecimals(v);
            } else if (!set) {
                text = step >= 0.0625 ? CDataFeed::FormatFractionPrice(v, CDataFeed::PriceForm::Fraction)
                                      : FormatGroupedNumber(v);
            } else {
                text = FeedPriceText(v, priceType);
            }
            const QString label = QString::fromStdString(text);
            const int top = y - h / 2;
            // A label is written only where all of it lies in its pane: near the pane's top or
            // bottom edge its grid line stays and the cut text goes.
            const bool fits = top >= pane.top && top + h <= pane.bottom;
            const int labelWidth = TextWidth(fm, label);
            if (leftSide && fits)
                PlacePriceLabel({QRect(m_leftAxisRect.right - labelWidth, top, labelWidth, h), ToQ(pane), label});
            if (rightSide && fits)
                PlacePriceLabel({QRect(m_rightAxisRect.left + 2, top, labelWidth, h), ToQ(pane), label});
            if (grid) {
                p.setPen(gridPen);
                DrawDottedHLine(p, y, pane, s.GridSpacing);
            }
        }
    }
    p.setPen(gridPen);
}

void CChartView::PlacePriceLabel(const PlacedLabel& label)
{
    // Steps finer than a label's height (a short pane) keep every other label.
    for (const PlacedLabel& placed : m_placedPriceLabels)
        if (placed.rect.intersects(label.rect))
            return;
    // The first label placed at a spot keeps it, so the studies earlier in the list win.
    m_placedPriceLabels.push_back(label);
}

void CChartView::DrawPriceLabels(QPainter& p)
{
    // The value tags name the newest values: a label they would cover yields to them.
    std::erase_if(m_placedPriceLabels, [&](const PlacedLabel& label) {
        return std::any_of(m_placedValueTags.begin(), m_placedValueTags.end(),
                           [&](const PlacedLabel& tag) { return tag.rect.intersects(label.rect); });
    });
    // The labels are written in the series text colour, and the pen is restored afterwards.
    const QPen pen = p.pen();
    p.setPen(ColorFromRef(m_doc->Settings().series[0].textColor));
    for (const PlacedLabel& label : m_placedPriceLabels)
        p.drawText(label.rect, Qt::AlignLeft | Qt::AlignVCenter, label.text);
    p.setPen(pen);
}

int CChartView::DrawTimeLabel(QPainter& p, int x, int top, const QString& text, int limit, bool tick)
{
    // Labels are placed right to left: limit is the left edge of the label placed before, and the
    // return value is the limit for the next.
    const QFontMetrics fm(p.font());
    const int tw = TextWidth(fm, text);
    // The gap is at least one space, wider while DrawIntradayLabels sets m_timeLabelGap.
    const int gap = std::max(m_spaceWidth, m_timeLabelGap);
    int left;
    // A tick label is centred on x under a 4-pixel tick mark; a plain one starts at x.
    if (tick) {
        if (x + tw / 2 + gap >= limit || x - tw / 2 < m_timeLabelFloor)
            return limit;
        p.drawLine(x, top + 4, x, top);
        left = x - tw / 2;
    } else {
        // Same test for a label starting at x.
        if (x + gap + tw >= limit || x < m_timeLabelFloor)
            return limit;
        left = x;
    }
    const QPen pen = p.pen();
    p.setPen(ColorFromRef(m_doc->Settings().series[0].textColor));
    p.drawText(left, top + 1 + fm.ascent(), text);
    p.setPen(pen);
    // Recorded with an empty pane rectangle, since time labels belong to no pane.
    m_placedTimeLabels.push_back({QRect(left, top + 1, tw, fm.height()), QRect(), text});
    // The new limit is this label's left edge.
    return left;
}

void CChartView::DrawTimeAxis(QPainter& p, DWORD interval, const WinRect& axis, const WinRect& plot,
                              const QRect& clip)
{
    // Chooses one labelling scheme for the visible bars and draws its grid lines, labels and
    // bands.
    const int n = int(m_visibleBars.size());
    if (n == 0 || axis.isEmpty())
        return;
    // Interval 0 is tick data, labelled by clock time on every k-th bar.
    if (interval == 0) {
        DrawTickLabels(p, axis, plot);
        return;
    }
    const QFontMetrics fm(p.font());
    const int w = axis.width();
    // Counts of days and of bars falling on marks of 1800, 900 and 450 feed units; the marks are
    // counted only for intervals shorter than a day.
    int days = 0, hours = 0, halves = 0, quarters = 0;
    for (int i = 0; i < n; ++i) {
        const FeedTime t = m_visibleBars[size_t(i)];
        // A day is counted at the first bar and at each bar whose day number differs from the bar
        // before it.
        if (i == 0 || t / kDayUnits != m_visibleBars[size_t(i - 1)] / kDayUnits)
            ++days;
        if (interval < kDayUnits) {
            // The marks use the feed's time units here, while the labels are placed by a step in
            // seconds of the day.
            if (t % 1800 == 0)
                ++hours;
            if (t % 900 == 0)
                ++halves;
            if (t % 450 == 0)
                ++quarters;
        }
    }
    // "12:35" is the width one intraday label is taken to need.
    const int wTime = TextWidth(fm, QStringLiteral("12:35"));
    // Intraday labels are tried only while a label per day fits across the axis.
    if (interval < kDayUnits && wTime * days < w) {
        const int d = 2 * wTime;
        int step = 0;
        // The finest step whose labels each get two label widths wins. Example: axis 600, label 30
        // so d = 60; 12 quarter marks give 50 each, too little, 6 half marks give 100, so the step
        // is 1800.
        if (quarters && w / quarters >= d)
            step = 900;
        else if (halves && w / halves >= d)
            step = 1800;
        else if (hours && w / hours >= d)
            step = 3600;
        else if (hours / 2 && w / (hours / 2) >= d)
            step = 7200;
        // No step fits: the axis falls through to day or longer labels even for intraday bars.
        if (step) {
            DrawIntradayLabels(p, interval, step, axis, plot, clip);
            return;
        }
    }
    // Records without a time read as 0: never let the span wrap below zero.
    const long long span = std::max<long long>(
        0, (static_cast<long long>(m_visibleBars.back()) - static_cast<long long>(m_visibleBars.front())) / kDayUnits);
    // How many labels shaped like the sample fit across the axis, each with 4 pixels of room.
    auto slotsFor = [&](const char* sample) { return w / (TextWidth(fm, QString::fromLatin1(sample)) + 4); };
    // kind: 0 daily narrow, 1 daily wide, 2 weekly, 3 monthly names, 4 monthly initials,
    // 5 quarterly, 6 yearly.
    if (5 * span / 7 <= slotsFor(" 23 "))
        DrawDayOrLongerLabels(p, 5 * span / 7 <= slotsFor(" 23 ") / 2 ? 1 : 0, 1, axis, plot, clip);
    else if (span / 5 <= slotsFor(" Wed-23 ") || span / 5 <= slotsFor(" 23 "))
        DrawDayOrLongerLabels(p, 2, 1, axis, plot, clip);
    else if (span / 20 <= slotsFor(" Mar "))
        DrawDayOrLongerLabels(p, 3, 1, axis, plot, clip);
    else if (span / 20 <= slotsFor(" M "))
        DrawDayOrLongerLabels(p, 4, 1, axis, plot, clip);
    else if (span / 60 <= slotsFor(" Mar "))
        DrawDayOrLongerLabels(p, 5, 1, axis, plot, clip);
    else if (span / 250 <= slotsFor(" 2002 "))
        DrawDayOrLongerLabels(p, 6, 1, axis, plot, clip);
    else if (span / 1250 <= slotsFor(" 2002 "))
        DrawDayOrLongerLabels(p, 6, 5, axis, plot, clip);
    else
        DrawDayOrLongerLabels(p, 6, 10, axis, plot, clip);
}

// A second-row band (a day, a month, a year) begins on the column of its first bar, where that
// bar's first-row label and day-start line stand; the oldest band begins on the oldest bar.
static int BandStartAt(int firstBarColumn) { return firstBarColumn; }

void CChartView::DrawIntradayLabels(QPainter& p, DWORD, int step, const WinRect& axis,
                                    const WinRect& plot, const QRect& clip)
{
    const ChartSettings& s = m_doc->Settings();
    const QFontMetrics fm(p.font());
    // Bars are walked from newest to oldest, newest at x, each pair a (newer) and b (older), one
    // spacing apart.
    const int spacing = std::max(1, s.BarSpacing);
    // The walk stops one label width left of the clip, as no label further left can reach it.
    const int stopAt = clip.left() - TextWidth(fm, QStringLiteral("12:35"));
    const int n = int(m_visibleBars.size());
    // The second row, where the day bands go, starts one text line and a pixel below the axis top.
    const int rowTwo = axis.top + fm.height() + 1;
    const QPen gridPen = p.pen();
    // limit for DrawTimeLabel starts at the axis's right end; bandEdge is the left edge of the
    // last band drawn, starting at the plot's right.
    int limit = axis.right;
    int bandEdge = plot.right;
    bool shade = false;
    // x is the column of bar a in each step of the loop below.
    int x = NewestBarX();
    // Draws one day's band between from and to in alternating shades, its date written in when it
    // fits; nothing without major labels.
    auto dayBand = [&](int from, int to, FeedTime day) {
        if (!s.ShowXAxisMajorLabels || to <= from)
            return;
        const QColor band = ColorFromRef(shade ? m_shadeColor : s.ChartBG);
        shade = !shade;
        const QRect r(from, rowTwo, to - from, axis.bottom - rowTwo);
        p.fillRect(r, band);
        const Ymd d = DateOf(day);
        const QString text = QString::asprintf("%2.2d-%2.2d %s", d.month, d.day, kDayNames[WeekdayOf(day)]);
        if (TextWidth(fm, text) < r.width()) {
            p.setPen(ColorFromRef(s.series[0].textColor));
            p.drawText(r, Qt::AlignCenter, text);
            p.setPen(gridPen);
        }
    };
    // Times such as "9:35" and "10" one blank apart read as one label: intraday labels keep half
    // a label's width between them.
    m_timeLabelGap = TextWidth(fm, QStringLiteral("12:35")) / 2;
    // The loop ends with the oldest pair or once x passes stopAt.
    for (int i = n - 2; i >= 0 && x >= stopAt; --i, x -= spacing) {
        const FeedTime a = m_visibleBars[size_t(i + 1)], b = m_visibleBars[size_t(i)];
        int hour = 0, minute = 0, second = 0;
        CDataFeed::EncodedTimeToHMS(b, &hour, &minute, &second);
        const int secondsOfDay = second + 60 * (minute + 60 * hour);
        // A day boundary between the pair takes precedence over any step mark at the same bar.
        const bool newDay = a / kDayUnits != b / kDayUnits;
        // The newer day's band ends here and its session line and label go on bar a's column.
        if (newDay) {
            const int edge = BandStartAt(x);
            dayBand(edge, bandEdge, a);
            bandEdge = edge;
            if (s.GridSession)
                DrawDottedVLine(p, x, plot, s.SessionSpacing);
            if (s.ShowXAxis) {
                int ah = 0, am = 0, as = 0;
                CDataFeed::EncodedTimeToHMS(a, &ah, &am, &as);
                const QString text = am == 0 ? QString::number(ah) : QString::asprintf("%d:%02d", ah, am);
                limit = DrawTimeLabel(p, x, axis.top, text, limit, true);
            }
        } else if (secondsOfDay % step == 0) {
            // A step mark belongs to bar b, one spacing left of x.
            if (s.Grid0)
                DrawDottedVLine(p, x - spacing, plot, s.GridSpacing);
            if (s.ShowXAxis) {
                const QString text = step < 3600 ? QString::asprintf("%d:%02d", hour, minute)
                                                 : QString::asprintf("%2.2d", hour);
                // Steps under an hour read "h:mm"; longer steps write the hour alone, two digits.
                limit = DrawTimeLabel(p, x - spacing, axis.top, text, limit, true);
            }
        }
        // After the oldest pair, the oldest day's band runs from bar b's column (not left of the
        // plot) to the last band edge.
        if (i == 0)
            dayBand(std::max(plot.left, BandStartAt(x - spacing)), bandEdge, b);
    }
    // Reset so labels drawn by the other schemes use the plain one-space gap.
    m_timeLabelGap = 0;
}

void CChartView::DrawDayOrLongerLabels(QPainter& p, int kind, int yearStep, const WinRect& axis,
                                       const WinRect& plot, const QRect& clip)
{
    const ChartSettings& s = m_doc->Settings();
    const QFontMetrics fm(p.font());
    const int spacing = std::max(1, s.BarSpacing);
    const int stopAt = clip.left() - TextWidth(fm, QStringLiteral("12:35"));
    const int n = int(m_visibleBars.size());
    const int rowTwo = axis.top + fm.height() + 1;
    const QPen gridPen = p.pen();
    // Month bands name the year only for months outside the newest bar's year.
    const Ymd newest = DateOf(m_visibleBars.back());
    int limit = axis.right;
    int bandEdge = plot.right;
    bool shade = false;
    bool anyLabel = false;
    // Kinds 0 to 2 draw month bands, 3 to 5 year bands; the yearly kind draws none.
    const bool monthBands = kind <= 2;
    const bool yearBands = kind >= 3 && kind <= 5;
    // Draws one band between from and to in alternating shades, naming its month (with year if
    // needed) or its year where the text fits.
    auto band = [&](int from, int to, const Ymd& d) {
        if (to <= from || (!monthBands && !yearBands))
            return;
        const QColor c = ColorFromRef(shade ? m_shadeColor : s.ChartBG);
        shade = !shade;
        const QRect r(from, rowTwo, to - from, axis.bottom - rowTwo);
        p.fillRect(r, c);
        QString text;
        if (monthBands)
            text = d.year != newest.year ? QString::asprintf("%s %d", MonthName(d.month), d.year)
                                         : QString::fromLatin1(MonthName(d.month));
        else
            text = QString::number(d.year);
        if (TextWidth(fm, text) < r.width()) {
            p.setPen(ColorFromRef(s.series[0].textColor));
            p.drawText(r, Qt::AlignCenter, text);
            p.setPen(gridPen);
        }
    };
    // x is the column of bar a, the newer of each pair, as in DrawIntradayLabels.
    int x = NewestBarX();
    // The walk stops at the oldest pair or one label width left of the clip.
    for (int i = n - 2; i >= 0 && x >= stopAt; --i, x -= spacing) {
        const FeedTime a = m_visibleBars[size_t(i + 1)], b = m_visibleBars[size_t(i)];
        const Ymd da = DateOf(a), db = DateOf(b);
        const bool newDay = a / kDayUnits != b / kDayUnits;
        // Bars a week or more apart lie in different weeks whatever their weekdays: weekly bars
        // all fall on one weekday, and a gap in daily data can end on a later weekday.
        const bool newWeek = WeekdayOf(a) < WeekdayOf(b) || (a - b) / kDayUnits >= 7;
        // A week begins when the weekday index falls between the pair, Sunday being 0, or when the
        // bars are seven or more days apart.
        const bool newMonth = da.month != db.month || da.year != db.year;
        // Quarters are months 1 to 3, 4 to 6, 7 to 9 and 10 to 12.
        const bool newQuarter = (da.month - 1) / 3 != (db.month - 1) / 3 || da.year != db.year;
        // With a year step of 5, years 2000 to 2004 share a quotient and 2005 starts a new group.
        const bool newYears = da.year / yearStep != db.year / yearStep;
        bool gridLine = false, label = false, gridAlways = false;
        // Kind 0 labels every day but draws grid lines only at weeks; kind 1 draws a line at every
        // day even with Grid0 off.
        switch (kind) {
        case 0:
            gridLine = newWeek;
            label = newDay;
            break;
        case 1:
            gridLine = gridAlways = label = newDay;
            break;
        case 2:
            gridLine = label = newWeek;
            break;
        case 3:
        case 4:
            gridLine = label = newMonth;
            break;
        case 5:
            gridLine = label = newQuarter;
            break;
        default:
            // The yearly kind labels the oldest bar when the walk found no year boundary, so the
            // axis is never bare.
            gridLine = label = newYears || (i == 0 && !anyLabel);
            break;
        }
        // Grid lines follow Grid0, except the daily lines of kind 1.
        if (gridLine && (s.Grid0 || gridAlways))
            DrawDottedVLine(p, x, plot, s.GridSpacing);
        // Quarterly labels are shown with the major labels; every other kind with the time axis.
        const bool showFirstRow = kind == 5 ? s.ShowXAxisMajorLabels : s.ShowXAxis;
        if (label && showFirstRow) {
            limit = DrawTimeLabel(p, x, axis.top, DayOrLongerLabelText(kind, da, db), limit, true);
            anyLabel = true;
        }
        // A band ends where its month (month bands) or year changes between the pair.
        const bool bandEnds = monthBands ? newMonth : da.year != db.year;
        if (bandEnds) {
            const int edge = BandStartAt(x);
            band(edge, bandEdge, da);
            bandEdge = edge;
        }
        // The oldest band runs from bar b's column, not left of the plot, to the last edge.
        if (i == 0)
            band(std::max(plot.left, BandStartAt(x - spacing)), bandEdge, db);
    }
}

void CChartView::DrawTickLabels(QPainter& p, const WinRect& axis, const WinRect& plot)
{
    const ChartSettings& s = m_doc->Settings();
    const int n = int(m_visibleBars.size());
    // Fewer than three ticks get no labels or grid lines.
    if (n < 3)
        return;
    const QFontMetrics fm(p.font());
    const int w = axis.width();
    // Labels take two widths of a time each; 2 or fewer fitting labels means none are drawn.
    const int m = LabelCount(w, TextWidth(fm, QStringLiteral("X00:00:00X")), 2);
    if (m <= 2)
        return;
    const int spacing = std::max(1, s.BarSpacing);
    // k bars per label. Example: axis 600, sample 100 gives m = int(600/2/100 + 0.9) + 1 = 4;
    // 600/3 = 200 pixels per label, over a spacing of 5 that is every 40th tick.
    const int k = std::max(1, int(w / (m - 1)) / spacing);
    int limit = axis.right;
    // Ticks share times: a time is named once, at the newest of its labelled ticks (asked of
    // every time named, so a feed that completes ticks late cannot name one twice).
    std::vector<FeedTime> named;
    // Newest tick first; only indexes divisible by k get a label, so labels stay on the same ticks
    // while new ticks arrive.
    for (int i = n - 1; i >= 0; --i) {
        if (i % k != 0)
            continue;
        // The walk stops once a labelled column would be left of the plot.
        const int x = NewestBarX() - (n - 1 - i) * spacing;
        if (x < plot.left)
            break;
        if (std::find(named.begin(), named.end(), m_visibleBars[size_t(i)]) != named.end())
            continue;
        named.push_back(m_visibleBars[size_t(i)]);
        if (s.Grid0)
            DrawDottedVLine(p, x, plot, s.GridSpacing);
        if (s.ShowXAxis) {
            int hh = 0, mm = 0, ss = 0;
            CDataFeed::EncodedTimeToHMS(m_visibleBars[size_t(i)], &hh, &mm, &ss);
            limit = DrawTimeLabel(p, x, axis.top, QString::asprintf("%2.2d:%2.2d:%2.2d", hh, mm, ss), limit, true);
        }
    }
}

// --- updates ---------------------------------------------------------------------------------

void CChartView::resizeEvent(QResizeEvent* event)
{
    // The tab bar is placed before the base handler and before the panes, since the chart
    // rectangle is the widget minus its height.
    LayoutTabBar();
    QWidget::resizeEvent(event);
    // The window's place is saved with the chart, so a size change that changes it is a change
    // of the chart (maximising and restoring too, which resize the view while it is hidden); the
    // sizes a window goes through while it opens (up to its first paint) are not the user's, and
    // a chart just opened from a file does not read as modified, nor does a maximised chart that
    // the main window's layout resizes.
    const bool placeChanged = SizeChangeMovesWindowPlace(this);
    // Resizes before the first paint and resizes to the same size leave the document unmodified.
    if (m_doc && m_sizeSettled && placeChanged && event->oldSize() != event->size())
        m_doc->SetModifiedFlag();
    // Every resize lays out the panes again, which also turns file shares into heights on the
    // first size.
    RecalcPanes();
}

void CChartView::ApplyPlacement(QWidget* frame, const ChartPlacementHint& hint)
{
    // The sizes the window goes through until its next paint are the file's, not the user's.
    m_sizeSettled = false;
    // Puts the frame at the stored rectangle and placement state.
    ApplyStoredPlacement(frame, hint.rect, hint.placement);
}

void CChartView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs only on the first show of a view that has a document.
    if (m_placementChecked || !m_doc)
        return;
    m_placementChecked = true;
    // The document was read before this view existed: its window rectangle is applied once the
    // window area has placed the new window (which it does as the window is first shown).
    QTimer::singleShot(0, this, [this] {
        // The pending placement is taken from the document, so it is applied once at most.
        ChartPlacementHint hint;
        auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
        if (m_doc && frame && m_doc->TakePendingPlacement(&hint))
            ApplyPlacement(frame, hint);
    });
}

void CChartView::OnSeriesChanged(CChartStudy* study, CFeedTRecordSet* set, long code, long a, long b)
{
    if (!m_doc)
        return;
    // The cursor window's values follow any change in the data.
    RefreshShownCursorWindow();
    if (!study) {
        update();
        return;
    }
    // One record changed in place (the library reports it with code 3 and the record's number):
    // only its column is repainted while its values stay inside the data range.
    if (code == kNoticeRecordChanged && set) {
        long first = 0, last = 0;
        int count = 0;
        {
            CFeedReadLock lock(set);
            count = set->GetRecRange(&first, &last);
        }
        if (count > 0) {
            // The record's position from the oldest record. Example: 100 records, last 599, record
            // 597 gives position 97.
            const long position = count - last + a - 1;
            // A repaint of the recent bars only is used only in auto scale and when the record's
            // values stay inside the study's range, so the scale cannot have changed.
            if (m_doc->Settings().AutoScale && study->IsBarInRange(a)) {
                // Bars counted back from the newest: 2 in the example, so the rectangle covers the
                // three newest columns.
                const int fromNewest = int(count - 1 - position);
                update(ToQ(study->GetRecentBarsRect(std::max(fromNewest, 0), m_doc->Settings().BarSpacing)));
                return;
            }
        }
    }
    // Expression, formula and colour studies keep their own min/max; other studies work theirs out
    // again before the full repaint.
    const int type = study->GetStudyType();
    if (type != kStudyExpression && type != kStudyFormula && type != kStudyColor)
        study->CalcMinMax();
    update();
}

void CChartView::OnUpdate(QObject*, qint64 hint, QObject* object)
{
    if (!m_doc)
        return;
    // The frame is null when the view is not in a window area; the hints that need it then do
    // nothing.
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    // The placement and plot-rectangle hints answer through the hint object and set its answered
    // flag; the other hints change or repaint the view.
    switch (hint) {
    case kHintLinkGroups:
        if (frame)
            frame->update();
        update();
        break;
    case ChartHint::Redraw:
        update();
        break;
    case ChartHint::Relayout:
        RecalcPanes();
        update();
        break;
    case ChartHint::GetPlacement:
        if (auto* h = qobject_cast<ChartPlacementHint*>(object); h && frame) {
            h->rect = StoredWindowRect(frame);
            h->placement = GetPlacementText(frame);
            h->answered = true;
        }
        break;
    case ChartHint::SetPlacement:
        if (auto* h = qobject_cast<ChartPlacementHint*>(object); h && frame && !h->rect.isEmpty()) {
            ApplyPlacement(frame, *h);
            h->answered = true;
        }
        break;
    case ChartHint::TitleShown:
    case ChartHint::TitleHidden:
        if (auto* base = qobject_cast<CBaseFrame*>(frame))
            base->ApplyTitleHidden();
        m_doc->OnTitleHiddenChanged();
        break;
    // A read or reset scroll position: the tab bar takes the hint first, then the view re-clamps
    // the offset and scrolls the studies back by it.
    case ChartHint::OffsetChanged:
        OnTabHint(hint, object);
        // The studies' record sets are new and hold the newest bars: only a scroll back moves
        // them; a right margin is room the panes leave.
        m_chartOffset = m_doc->Settings().ChartOffset = ClampReadChartOffset(m_doc->Settings().ChartOffset);
        // Only a scroll back moves the studies' fresh record sets.
        if (ScrolledBackOf(m_chartOffset) != 0)
            ScrollStudies(ScrolledBackOf(m_chartOffset));
        ResetCursor();
        // Axis widths shrink back to be widened again by the next paint.
        m_leftAxisWidth = m_rightAxisWidth = 0;
        RecalcPanes();
        RefreshShownCursorWindow();
        update();
        break;
    case ChartHint::SetView:
        for (const auto& s : m_doc->Studies())
            s->SetView(this);
        break;
    case ChartHint::ActivationRefresh:
        OnActivateView();
        break;
    case ChartHint::GetPlotRect:
        if (auto* h = qobject_cast<ChartRectHint*>(object)) {
            h->rect = GetPlotRect();
            h->answered = true;
        }
        break;
    case ChartHint::PanesFromShares:
        RecalcPanes();
        break;
    default:
        OnTabHint(hint, object);
        break;
    }
}

void CChartView::InvalidateBands(int x, int y)
{
    if (!m_doc)
        return;
    // Two pixels wider than the band DrawChart paints on each side. Example: spacing 3, thickness
    // 5 gives t = 5, so a 10-pixel strip centred on the line.
    const int t = std::max(1, std::min(m_doc->Settings().BarSpacing, m_doc->Settings().CursorThickness)) + 2;
    // A coordinate of -1 means no band, so nothing is invalidated for it.
    if (x >= 0)
        update(QRect(x - t, m_plotRect.top, 2 * t, m_plotRect.height()));
    if (y >= 0)
        update(QRect(m_plotRect.left, y - t, m_plotRect.width(), 2 * t));
}

void CChartView::InvalidateCrosshair() { InvalidateBands(m_crossX, m_crossY); }

void CChartView::ResetCursor()
{
    // -1 marks an unset coordinate: DrawChart and InvalidateBands then skip its band.
    m_crossX = m_crossY = -1;
    m_cursorBarOffset = 0;
    m_cursorPrice = 0.0;
    m_cursorPriceType = 0;
}

void CChartView::timerEvent(QTimerEvent* event)
{
    // Other timers of the widget are ignored.
    if (event->timerId() == m_timerId)
        OnTimer(kTimerId);
}

bool CChartView::IsShownInWindowArea() const
{
    // A hidden view is not shown anywhere.
    if (!isVisible())
        return false;
    QMdiArea* area = nullptr;
    for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QMdiArea*>(w);
    // A view outside any window area counts as shown whenever it is visible.
    if (!area)
        return true;
    const QRect client = area->viewport()->rect();
    const QRect mine(mapTo(area->viewport(), QPoint(0, 0)), size());
    // Shown when the view's rectangle meets the window area's viewport.
    return !client.isEmpty() && !mine.isEmpty() && client.intersects(mine);
}

void CChartView::OnTimer(int id)
{
    // Every caller passes kTimerId; other ids do nothing.
    if (id != kTimerId)
        return;
    // An automatically hidden tab bar goes again once the mouse has left its strip, and at once
    // when the bar was switched off meanwhile: a kept override would show it by itself later.
    if (m_tabOverride && !IsInTabStrip(mapFromGlobal(QCursor::pos())))
        SetTabBarOverride(false);
    // The not-connected look comes and goes with the feed's state.
    if (ShowsBadConnection() != m_badConnectionShown) {
        m_badConnectionShown = !m_badConnectionShown;
        update();
    }
    // Picks up the axis widths DrawValueTags grew: lay out again and paint at once.
    if (m_relayoutNeeded) {
        DebugLog("*** Timer, Dirty Labels\n");
        m_relayoutNeeded = false;
        RecalcPanes();
        update();
        // repaint paints now rather than waiting for the queued update.
        repaint();
    }
    // Charts out of sight are not polled.
    if (!IsShownInWindowArea() || !m_doc)
        return;
    // Nothing is polled while the application is busy or the chart has no studies.
    if (IsAppBusy() || m_doc->StudyCount() == 0)
        return;
    // A repaint only when some study needs recalculation and none is still waiting for data.
    bool dirty = false, pending = false;
    for (const auto& s : m_doc->Studies()) {
        if (s->NeedsRecalc()) {
            dirty = true;
            TraceMessage("*** Timer, Dirty, (%s)\n", s->GetTitle().c_str());
        }
        if (s->IsDataPending()) {
            pending = true;
            TraceMessage("*** Timer, Pending, (%s)\n", s->GetTitle().c_str());
        }
    }
    // A chart with data still arriving waits for a later tick, so it is not repainted with half
    // the data.
    if (dirty && !pending) {
        update();
        RefreshShownCursorWindow();
    }
}

// --- cursor ----------------------------------------------------------------------------------

void CChartView::SyncCursorTime(FeedTime t)
{
    // Places this chart's crosshair on the bar another chart points at; does nothing unless cursor
    // tracking is on and bars are shown.
    if (!m_doc || !m_doc->Settings().CursorTracking || m_visibleBars.empty())
        return;
    // Clears only the vertical line; the horizontal line belongs to this chart's own pointer.
    auto removeCrosshair = [this] {
        if (m_crossX >= 0) {
            InvalidateBands(m_crossX, -1);
            m_crossX = -1;
        }
    };
    // A time outside the shown bars removes the line.
    if (t == kNoCursorTime || t < m_visibleBars.front() || t > m_visibleBars.back()) {
        removeCrosshair();
        return;
    }
    // Walks columns leftwards from the newest bar, counting the offset in bars.
    const int spacing = std::max(1, m_doc->Settings().BarSpacing);
    const int n = int(m_visibleBars.size());
    int x = NewestBarX();
    int offset = 0;
    int found = -1;
    // A newest bar left of the plot means no bar has a column there.
    if (x >= m_plotRect.left) {
        for (int j = n - 1; j >= 0; --j, x -= spacing, --offset) {
            // The newest bar at or before t; among bars sharing t, the oldest. Example: bars 10,
            // 20, 20, 30 and t = 20 find the bar at index 1; t = 25 finds index 2.
            if (m_visibleBars[size_t(j)] <= t && (j == 0 || m_visibleBars[size_t(j - 1)] < t)) {
                found = x;
                break;
            }
            // Stops before a column left of the plot.
            if (x - spacing < m_plotRect.left)
                break;
        }
    }
    if (found < 0) {
        removeCrosshair();
        return;
    }
    // The offset is 0 at the newest bar, -1 one bar left.
    m_cursorBarOffset = offset;
    RefreshShownCursorWindow();   // its values follow the bar the other chart points at
    // Only a changed column is repainted; the old line's strip is cleared even when the new column
    // is outside the plot.
    if (found != m_crossX) {
        InvalidateBands(m_crossX, -1);
        if (found >= m_plotRect.left && found <= m_plotRect.right) {
            m_crossX = found;
            InvalidateBands(m_crossX, -1);
        }
    }
}

void CChartView::TrackCursor(int x, int y)
{
    if (!m_doc)
        return;
    const ChartSettings& s = m_doc->Settings();
    // The vertical coordinate is moved up 4 pixels before it is used for the price, pane test and
    // horizontal line.
    y -= 4;
    m_cursorPrice = 0.0;
    m_cursorPriceType = 0;
    const int spacing = std::max(1, s.BarSpacing);
    int column = -1;
    FeedTime broadcast = kNoCursorTime;
    // The crosshair stands on the column the tools place a point on.
    const long index = x < m_plotRect.left || IsPastNewestColumn(x) ? -1 : ColumnAt(x);
    // Outside the bars the cursor offset returns to 0 (the newest bar) and the time sent to the
    // other charts is kNoCursorTime.
    if (index < 0) {
        m_cursorBarOffset = 0;
    } else {
        // k counts bars back from the newest: -2 two bars left of it.
        const int k = int(index - (long(m_visibleBars.size()) - 1));
        column = k * spacing + NewestBarX();
        m_cursorBarOffset = k;
        broadcast = m_visibleBars[size_t(index)];
    }
    // The other tracking charts are told even when the pointer left the bars, so they can clear
    // their lines.
    if (s.CursorTracking)
        BroadcastToChartViews(this, broadcast);
    CChartStudy* price = PriceStudy();
    const WinRect pane = GetPaneRect(0);
    // A cursor price only over the price pane (pane 0) with a record set.
    if (price && price->GetRecordSet() && y >= pane.top && y < pane.bottom) {
        PriceTypeCode type = 0;
        {
            CFeedReadLock lock(price->GetRecordSet());
            const short field = OhlcFieldsOf(*price->GetRecordSet()).close;
            type = field >= 0 ? price->GetRecordSet()->GetPriceType(field) : 0;
        }
        if (type == 0)
            type = 12;
        m_cursorPriceType = type;
        // Rounded to the price type's unit. Example: type 12 has a denominator of 100, so 101.2349
        // reads 101.23.
        const double denominator = double(CursorPriceDenominator(type));
        // An unknown type was set to 12 above, so the rounding is to hundredths.
        m_cursorPrice = std::round(price->YToValue(y) * denominator) / denominator;
    }
    // The shown window follows the hovered bar whether or not the crosshair does.
    RefreshShownCursorWindow();
    // Each coordinate outside the plot becomes -1, so its band is dropped.
    if (s.CursorTracking) {
        const int newX = column >= m_plotRect.left && column <= m_plotRect.right ? column : -1;
        const int newY = y >= m_plotRect.top && y <= m_plotRect.bottom ? y : -1;
        if (newX != m_crossX || newY != m_crossY) {
            InvalidateCrosshair();
            m_crossX = newX;
            m_crossY = newY;
            InvalidateCrosshair();
        }
    }
}

// --- mouse and keyboard ----------------------------------------------------------------------

void CChartView::ShiftDrawRanges(int dy, bool priceScaleOnly, bool narrow)
{
    // Moves or narrows each study's draw range by dy pixels of its own pane; priceScaleOnly keeps
    // studies off the price scale as they are.
    for (const auto& s : m_doc->Studies()) {
        if (priceScaleOnly && !s->IsOnPriceScale())
            continue;
        const WinRect pane = s->PaneRect();
        if (pane.isEmpty())
            continue;
        double bottom = 0, top = 0;
        s->GetDrawRange(&bottom, &top);
        const bool inverted = s->IsInverted();
        if (inverted)
            std::swap(bottom, top);
        // A pixel's worth of value. Example: range 100 over a 200-pixel pane and dy 5 give a delta
        // of 2.5.
        const double delta = (top - bottom) / pane.height() * dy;
        // Narrowing moves both ends inwards (a negative dy widens the range); otherwise both ends
        // move the same way.
        if (narrow) {
            top -= delta;
            bottom += delta;
        } else {
            top += delta;
            bottom += delta;
        }
        s->SetDrawRange(bottom, top);
    }
}

void CChartView::mousePressEvent(QMouseEvent* event)
{
    if (!m_doc)
        return;
    // A click that only activated the window (see focusInEvent) is taken whole.
    if (m_focusClick) {
        m_focusClick = false;
        event->accept();
        return;
    }
    // The caption strip's own clicks come before any drag.
    if (CaptionStripClick(event->position().toPoint(), event->button())) {
        event->accept();
        return;
    }
    // Only the right press is noted; contextMenuEvent opens the menu and clears the mark.
    if (event->button() == Qt::RightButton) {
        m_rightButton = true;
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pt = event->position().toPoint();
    // Marked busy until the release; the drawing tools get the press first.
    m_doc->SetMouseBusy(true);
    m_press = pt;
    if (ToolPress(event))
        return;
    const ChartSettings& s = m_doc->Settings();
    const int gap = PaneGapAt(pt.x(), pt.y());
    const int pane = PaneAtPoint(pt.x(), pt.y());
    // The price axis drag needs a study on the price scale in pane 0.
    bool priceInPane0 = false;
    for (const auto& st : m_doc->Studies())
        priceInPane0 = priceInPane0 || (st->GetPaneId() == 0 && st->IsOnPriceScale());
    const bool onAxis = IsOnPriceAxis(pt);
    // The drag is chosen in this order: pane gap, pane move (axis with Ctrl or Shift, not the
    // price pane), price axis, time axis, tab splitter, plot.
    if (gap >= 0) {
        m_drag = Drag::PaneSplitter;
        m_splitPane = gap;
        m_feedbackY = pt.y();
        setCursor(Qt::SplitVCursor);
    } else if (onAxis && pane > 0 && (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        m_drag = Drag::PaneMove;
        m_moveSource = pane;
        m_moveTarget = -1;
        setCursor(Qt::SizeAllCursor);
    } else if (onAxis && pane == 0 && priceInPane0) {
        m_drag = Drag::PriceAxis;
        m_doc->Settings().AutoScale = 0;
        m_doc->SetModifiedFlag();
        setCursor(Qt::SizeVerCursor);
    } else if (!m_timeAxisRect.isEmpty() && pt.y() >= m_timeAxisRect.top && pt.y() < m_timeAxisRect.bottom) {
        m_drag = Drag::TimeAxis;
        setCursor(Qt::SizeHorCursor);
    } else if (TabSplitterBand().contains(pt)) {
        m_drag = Drag::TabSplitter;
        MoveTabSplitterFeedback(pt.x());
        setCursor(Qt::SplitHCursor);
    } else if (ToQ(m_plotRect).contains(pt)) {
        m_drag = Drag::Plot;
        setCursor(s.AutoScale ? Qt::SizeHorCursor : Qt::ClosedHandCursor);
    }
    // Linked charts are held while any drag runs; mouseReleaseEvent releases them.
    if (m_drag != Drag::None)
        m_doc->SetLinkHold(true);
}

void CChartView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_doc)
        return;
    if (ToolMove(event))
        return;
    const QPoint pt = event->position().toPoint();
    ChartSettings& s = m_doc->Settings();
    // An auto-hidden tab bar shows while the pointer is over its strip; OnTimer hides it again.
    if (s.SymTabAutoHide && !m_tabOverride && IsInTabStrip(pt))
        SetTabBarOverride(true);
    // A drag takes the move; without one the pointer sets the cursor shape and the crosshair.
    switch (m_drag) {
    case Drag::TabSplitter:
        MoveTabSplitterFeedback(pt.x());
        return;
    case Drag::TimeAxis: {
        // Every 4 pixels left of the press add a spacing step, right take one off, within 1 to 24.
        const int k = StepsBetween(pt.x(), m_press.x(), 4);
        if (k > 0 && s.BarSpacing < 24)
            m_doc->OnCommand(CChartDoc::ID_INCREASE_SPACING);
        else if (k < 0 && s.BarSpacing > 1)
            m_doc->OnCommand(CChartDoc::ID_DECREASE_SPACING);
        // The press point follows only after a step, so small moves add up.
        if (k != 0)
            m_press = pt;
        return;
    }
    case Drag::PaneSplitter:
        m_feedbackY = pt.y();
        update();
        return;
    case Drag::PaneMove: {
        int target = PaneAtPoint(pt.x(), pt.y());
        // A pane cannot be moved onto itself, and with Ctrl (join) not into the price pane.
        if (target == m_moveSource || ((event->modifiers() & Qt::ControlModifier) && target == 0))
            target = -1;
        if (target != m_moveTarget) {
            m_moveTarget = target;
            update();
        }
        return;
    }
    case Drag::Plot: {
        // The horizontal move is counted in whole bar spacings, the vertical one in pixels.
        const int dx = StepsBetween(pt.x(), m_press.x(), std::max(1, s.BarSpacing));
        const int dy = StepsBetween(pt.y(), m_press.y(), 1);
        // Each axis resets only once it has moved a unit, so remainders keep adding up.
        if (dx != 0)
            m_press.setX(pt.x());
        if (dy != 0)
            m_press.setY(pt.y());
        if (dx != 0 || dy != 0) {
            if (dx != 0)
                ScrollChart(dx);
            if (!s.AutoScale && dy != 0)
                ShiftDrawRanges(dy, false, false);
            repaint();
        }
        return;
    }
    case Drag::PriceAxis: {
        // Narrows (drag down) or widens (drag up) the price-scale ranges only.
        const int dy = StepsBetween(pt.y(), m_press.y(), 1);
        if (dy != 0) {
            m_press = pt;
            ShiftDrawRanges(dy, true, true);
            repaint();
        }
        return;
    }
    case Drag::LineEdit:
    case Drag::LinePlace:   // the drawing tools took these moves above
    case Drag::None:
        break;
    }
    // Without a drag the cursor shows what a press here would do.
    if (TabSplitterBand().contains(pt)) {
        setCursor(Qt::SplitHCursor);
        return;
    }
    if (PaneGapAt(pt.x(), pt.y()) >= 0)
        setCursor(Qt::SplitVCursor);
    else if (event->modifiers() & Qt::ControlModifier && PaneAtPoint(pt.x(), pt.y()) >= 0)
        setCursor(Qt::SizeVerCursor);
    else
        setCursor(ModeCursor());
    // Tracking last, so the crosshair and cursor window follow every move without a drag.
    TrackCursor(pt.x(), pt.y());
}

void CChartView::MovePane(int source, int target, bool join)
{
    // Moves a pane to another place, or with join puts its studies into the target pane.
    if (!m_doc->IsPaneIndex(source) || !m_doc->IsPaneIndex(target) || source == target)
        return;
    auto& panes = m_doc->Panes();
    const int count = int(panes.size());
    // Each study leaves the source pane and takes a reference on the target; the emptied source is
    // then dropped.
    if (join) {
        for (const auto& st : m_doc->Studies())
            if (st->GetPaneId() == source) {
                m_doc->ReleasePane(source, true);
                st->SetPaneId(target);
                m_doc->AddPaneRef(target);
            }
        m_doc->RemoveEmptyPanes();
        return;
    }
    // The pane lands in the target's place (moving up) or just below it (moving down).
    const int destination = source < target ? target : target + 1;
    // A move onto the pane's own place changes nothing.
    if (destination == source)
        return;
    // order lists the old index of the pane at each new place. Example: four panes, source 1
    // moving down to target 3: destination 3, and order becomes 0, 2, 3, 1.
    std::vector<int> order(count, 0);
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    // Moving up from 3 to target 0 gives destination 1 and the order 0, 3, 1, 2.
    order.erase(order.begin() + source);
    order.insert(order.begin() + (source < target ? destination : destination), source);
    // newIndexOf is the inverse of order; each study's pane id is renamed by it.
    std::vector<int> newIndexOf(count, 0);
    std::vector<CChartPane> moved(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        newIndexOf[size_t(order[size_t(i)])] = i;
        moved[size_t(i)] = panes[size_t(order[size_t(i)])];
    }
    // The panes are replaced whole, heights and references kept.
    panes = moved;
    // Study pane ids outside the old range are left as they are.
    for (const auto& st : m_doc->Studies())
        if (st->GetPaneId() >= 0 && st->GetPaneId() < count)
            st->SetPaneId(newIndexOf[size_t(st->GetPaneId())]);
}

void CChartView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_doc)
        return;
    if (event->button() != Qt::LeftButton)
        return;
    // Cleared before the tools take the release, so it ends even for a tool drag.
    m_doc->SetMouseBusy(false);
    if (ToolRelease(event))
        return;
    const QPoint pt = event->position().toPoint();
    // The drag's outcome is applied here; moves only gave feedback.
    auto& panes = m_doc->Panes();
    // Only the tab splitter, pane splitter and pane move change anything at release.
    switch (m_drag) {
    case Drag::TabSplitter:
        // The symbol tabs take the share left of the release; a click that did not move keeps
        // the split where it stood.
        if (m_tabSplitterFeedback)
            m_tabSplitterFeedback->hide();
        // The percentage is taken from the release position.
        if (pt.x() != m_press.x()) {
            const int percent = SymbolTabPercentAt(pt.x());
            if (percent != m_doc->Settings().SymTabPercent) {
                m_doc->Settings().SymTabPercent = percent;
                m_doc->SetModifiedFlag();
            }
        }
        LayoutTabBar();
        break;
    case Drag::PaneSplitter:
        // Needs a real move and a splitter that still exists; panes may have changed during the
        // drag.
        if (pt.y() != m_press.y() && m_splitPane > 0 && m_doc->IsPaneIndex(m_splitPane)) {
            const int dy = pt.y() - m_press.y();
            // With Ctrl the price pane grows instead of the pane above the gap.
            CChartPane& grow = (event->modifiers() & Qt::ControlModifier) ? panes[0] : panes[size_t(m_splitPane - 1)];
            CChartPane& shrink = panes[size_t(m_splitPane)];
            // Each pane keeps at least one pixel. Example: grow 100, shrink 50, dy 80 gives 49, so
            // 149 and 1.
            const int limited = std::clamp(dy, -grow.height + 1, shrink.height - 1);
            grow.height += limited;
            shrink.height -= limited;
            RecalcPanes();
            m_doc->SetModifiedFlag();
        }
        break;
    case Drag::PaneMove:
        // Both ends of the move must be known; an invalid target was -1.
        if (m_moveSource >= 0 && m_moveTarget >= 0) {
            MovePane(m_moveSource, m_moveTarget, event->modifiers() & Qt::ControlModifier);
            RecalcPanes();
            m_doc->SetModifiedFlag();
        }
        break;
    default:
        break;
    }
    // Every drag state goes back to none, whatever the drag was.
    m_drag = Drag::None;
    // -1 turns off the feedback of both pane drags.
    m_splitPane = m_moveSource = m_moveTarget = m_feedbackY = -1;
    // Linked charts are released after every release, matching the hold at press.
    m_doc->SetLinkHold(false);
    setCursor(Qt::ArrowCursor);
    update();
}

void CChartView::keyPressEvent(QKeyEvent* event)
{
    if (!m_doc) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A key is a command of the user's like its menu item: it counts only where it changed what
    // the workspace stores of the chart.
    CUserCommand command(m_doc);
    // The drawing tools take their keys first.
    if (ToolKey(event)) {
        event->accept();
        return;
    }
    ChartSettings& s = m_doc->Settings();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // '+' and '-' step the bar spacing (1 to 24); other characters go to the symbol bar.
    const QString typed = event->text();
    // Only the typed text counts, so the keypad and main keyboard keys act alike.
    if (typed == QStringLiteral("+") || typed == QStringLiteral("-")) {
        // The keys of the spacing commands: the bar width follows the spacing as it does there.
        // At either end the spacing stays and the views are laid out again.
        const int id = typed == QStringLiteral("+") ? CChartDoc::ID_INCREASE_SPACING : CChartDoc::ID_DECREASE_SPACING;
        // A disabled command (the spacing is at its limit) still marks the document and lays out
        // all its views.
        if (m_doc->IsCommandEnabled(id)) {
            m_doc->OnCommand(id);
        } else {
            m_doc->SetModifiedFlag();
            m_doc->UpdateAllViews(nullptr, ChartHint::Relayout);
        }
        event->accept();
        return;
    }
    // Printable characters without Ctrl or Alt go to the symbol bar while a link hub exists;
    // otherwise they fall through to the keys below.
    if (typed.size() == 1 && typed[0].isPrint() && !ctrl && !(event->modifiers() & Qt::AltModifier)) {
        if (CSymbolLinkHub* hub = GetSymbolLinkHub()) {
            hub->ForwardKeyToBar(typed[0].unicode(), this);
            event->accept();
            return;
        }
    }
    // Enter, Return and Home apply the symbol and interval again.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Home:
        m_doc->ReapplySymbolInterval();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Ctrl scrolls 80 percent of the visible bars. Example: a 600-pixel plot with spacing 6
        // holds 100 bars, so 80.
        int step = ctrl ? int(double(m_plotRect.width()) / std::max(1, s.BarSpacing) * 0.8) : 1;
        if (event->key() == Qt::Key_Left)
            step = -step;
        ScrollChart(step);
        repaint();
        break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool up = event->key() == Qt::Key_Up;
        // With a price label step known, Ctrl moves the price-scale ranges one step: Up lowers
        // both ends.
        if (ctrl && m_priceLabelStep != 0.0) {
            const double delta = up ? -m_priceLabelStep : m_priceLabelStep;
            for (const auto& st : m_doc->Studies())
                if (st->IsOnPriceScale()) {
                    double bottom = 0, top = 0;
                    st->GetDrawRange(&bottom, &top);
                    if (st->IsInverted())
                        std::swap(bottom, top);
                    st->SetDrawRange(bottom + delta, top + delta);
                }
        } else {
            // Without Ctrl, the scale turns manual; Up widens every range by 5 pixels' worth at
            // each end, Down narrows it.
            s.AutoScale = 0;
            m_doc->SetModifiedFlag();
            // Through ShiftDrawRanges' narrowing: dy -5 moves both ends outwards.
            ShiftDrawRanges(up ? -5 : 5, false, true);
        }
        repaint();
        break;
    }
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CChartView::focusInEvent(QFocusEvent* event)
{
    // The focus arrives before the window is made active, so a click into an inactive chart's
    // window is told here; its press then only activates the window. The mark lasts no longer
    // than the click that gave the focus.
    if (event->reason() == Qt::MouseFocusReason) {
        // Only a mouse focus into a frame that is not yet the active window marks the click.
        auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
        if (frame && frame->mdiArea() && frame->mdiArea()->activeSubWindow() != frame) {
            m_focusClick = true;
            // Cleared on the next event loop turn, so only the press that came with this focus is
            // taken.
            QTimer::singleShot(0, this, [this] { m_focusClick = false; });
        }
    }
    QWidget::focusInEvent(event);
    OnActivateView();
}

void CChartView::OnActivateView()
{
    CSymbolLinkHub* hub = GetSymbolLinkHub();
    if (!m_doc || !hub)
        return;
    // The symbol bar shows this chart's symbol, interval and session choice.
    hub->ShowDocumentState(*m_doc, QString::fromStdString(m_doc->GetSymbol()),
                           QString::fromStdString(m_doc->GetInterval()), m_doc->Settings().AllSessions);
}

void CChartView::RemoveStudy(CChartStudy* study)
{
    if (!m_doc || !study)
        return;
    // Axes shrink back; the next paint widens them for the remaining tags.
    m_leftAxisWidth = m_rightAxisWidth = 0;
    m_doc->DetachStudyFromPane(study, true);
    // The study is owned here for the rest of the statement and destroyed after it; a study the
    // document did not hold marks nothing.
    if (std::unique_ptr<CChartStudy> owned = m_doc->TakeStudy(study))
        m_doc->SetModifiedFlag();
    // The cursor window drops the removed study's values.
    RefreshShownCursorWindow();
}

namespace {
// Study commands of the chart menu: command id, menu text, study type.
struct StudyCommand {
    // The menu command id; also stored as the action's data.
    int id;
    // Menu text, with '&' before the key letter.
    const char* text;
    // The study type passed to CreateStudyOfType.
    int type;
    bool dialogFirst = false;   // the new study's dialog runs first; Cancel adds nothing
};
// Listed in menu order; FillStudiesMenu adds one item per entry.
constexpr StudyCommand kStudyCommands[] = {
    {32836, "&Moving Average", kStudyMov, true}, {32843, "&Bollinger Bands", kStudyBBand, true},
    {32850, "&Donchian Channels", kStudyDonchian, true}, {32848, "E&nvelopes", kStudyEnvelope, true},
    {33580, "DMA Channel", kStudyDMAChannel, true},
    {32838, "&Volume", kStudyVolume}, {32839, "&Open Interest", kStudyOI}, {32837, "&Stochastic", kStudyStoch},
    {32849, "On Ba&lance Volume", kStudyOBV}, {32852, "C&hoppiness", kStudyChop}, {32846, "Momen&tum", kStudyMOM},
    {32847, "RO&C", kStudyROC}, {32845, "&RSI", kStudyRSI}, {32854, "D&irectional Movement", kStudyADX},
    {32844, "M&ACD", kStudyMACD},
};
} // namespace

void CChartView::AddStudy(std::unique_ptr<CChartStudy> study, bool append)
{
    // Places a new study in the chart: on the price pane when it uses the price scale, otherwise
    // in a new pane directly below it.
    if (!m_doc || !study)
        return;
    CChartStudy* s = study.get();
    s->SetView(this);
    // The price pane is kept before pane indexes are counted.
    m_doc->KeepPricePane();
    auto& panes = m_doc->Panes();
    // Pane heights are taken before RecalcPanes, while the plot rectangle is still that of the
    // last layout.
    if (!s->IsOnPriceScale()) {
        // A pane of its own directly below the price pane, its height taken from the price pane
        // while that stays large, else every pane an equal share.
        const int available = m_plotRect.height() - m_doc->GetPaneGap();
        // The price pane's percentage of the plot less one gap. Example: a 300-pixel price pane in
        // 396 pixels gives 75.
        const int priceShare = panes.empty() || available <= 0 ? 0 : int(panes[0].height * 100.0 / available);
        // Study panes below the price pane move down one place to make room at index 1.
        for (const auto& st : m_doc->Studies())
            if (st->GetPaneId() > 0)
                st->SetPaneId(st->GetPaneId() + 1);
        // The new pane goes to index 1, directly under the price pane.
        const int below = m_doc->AddPane(1);
        s->SetPaneId(below);
        // Otherwise it takes an equal share of the other study panes' room and the price pane
        // keeps its height (RecalcPanes keeps the price pane above its floor).
        int room = 0;
        // Height of the existing study panes, now at index 2 and below.
        for (size_t i = 2; i < panes.size(); ++i)
            room += panes[i].height;
        // A price pane of 40 percent or more, or no other study pane, gives a tenth of the room:
        // 39 pixels of 396, taken from the price pane.
        if (priceShare >= 40 || room <= 0) {
            panes[1].height = int(available * 0.1);
            panes[0].height -= panes[1].height;
        } else {
            // Counts the new pane too. Example: two panes of 90 with the new one make 3, so each
            // keeps 60 and gives 30, and the new pane gets 60.
            const int studyPanes = int(panes.size()) - 1;
            int given = 0;
            for (size_t i = 2; i < panes.size(); ++i) {
                // Integer division can leave the new pane a little less than an equal share.
                const int kept = panes[i].height * (studyPanes - 1) / studyPanes;
                given += panes[i].height - kept;
                panes[i].height = kept;
            }
            // The new pane's height is what the other study panes gave.
            panes[1].height = given;
        }
    } else {
        // A price-scale study shares pane 0 and follows the price study's inversion.
        s->SetPaneId(0);
        // The inversion comes from the study at index 0.
        if (m_doc->StudyCount() > 0)
            s->SetInvertScale(m_doc->GetStudy(0)->IsInverted());
        m_doc->AddPaneRef(0);
    }
    // With append false the study was already put in the document's list by the caller.
    if (append)
        m_doc->AppendStudy(std::move(study));
    else
        (void)study.release();   // already in the document's list, which owns it
    m_doc->SetModifiedFlag();
    RecalcPanes();
    // The study asks for its data with the chart's symbol, prefixed as the document does, interval
    // and sessions.
    const std::string symbol = m_doc->ApplyIslandPrefix(QString::fromStdString(m_doc->GetSymbol())).toStdString();
    s->SetSymbolInterval(symbol, m_doc->GetInterval(), m_doc->Settings().AllSessions);
    // A new study scrolls back to the chart's current offset.
    ScrollNewData(s);
    RefreshShownCursorWindow();
    update();
}

bool CChartView::AddStudyByCommand(int commandId)
{
    // Returns false only for an id that is not a study command.
    for (const StudyCommand& c : kStudyCommands)
        if (c.id == commandId) {
            std::unique_ptr<CChartStudy> study = CreateStudyOfType(c.type, m_doc);
            // A study with a dialog first is only added when its dialog returns 1.
            if (c.dialogFirst && study && study->EditProperties(this) != 1)
                return true;   // cancelled: the study is dropped, nothing else changes
            AddStudy(std::move(study));
            return true;
        }
    return false;
}

void CChartView::RemoveAllStudies()
{
    // With only the price study there is nothing to remove and no question is asked.
    if (!m_doc || m_doc->StudyCount() <= 1
        || !AskYesNo(this, QStringLiteral("Are you sure you want to remove all studies?")))
        return;
    // Gathered before removing, as RemoveStudy changes the list being walked.
    std::vector<CChartStudy*> doomed;
    for (const auto& st : m_doc->Studies())
        if (st->GetStudyType() != kStudyPrice)
            doomed.push_back(st.get());
    for (CChartStudy* st : doomed)
        RemoveStudy(st);
    RecalcPanes();
    update();
}

void CChartView::EditStudy(CChartStudy* study)
{
    // The dialog runs while links are held; anything but 1 leaves the study as it was.
    if (!m_doc || !study || m_doc->RunHoldingLinks([&] { return study->EditProperties(this); }) != 1)
        return;
    // New parameters: a new record set named by the new expression.
    m_doc->SetModifiedFlag();
    // Refresh asks for new data; the scroll position is applied again to it.
    study->Refresh();
    ScrollNewData(study);
    RecalcPanes();
    RefreshShownCursorWindow();
    update();
}

void CChartView::FillStudiesMenu(QMenu* studies, int pane)
{
    CChartDoc* doc = m_doc;
    if (!doc)
        return;
    // The studies of the pane (or the chart) besides the price: "Edit: <study>" for each that has
    // a dialog, then "Remove: <study>" for each, numbered from 8000 in that order.
    int nextId = 8000;
    // Counted so the separator before the Remove items appears only when some Edit item came
    // first.
    int edits = 0;
    // Index 0 is skipped: the price study is neither edited nor removed here.
    for (int j = 1; j < doc->StudyCount(); ++j) {
        CChartStudy* st = doc->GetStudy(j);
        if (st->GetStudyType() == kStudyPrice || !st->GetDialogTemplate()
            || (pane >= 0 && st->GetPaneId() != pane))
            continue;
        QAction* a = studies->addAction(QStringLiteral("Edit: ") + QString::fromStdString(st->GetTitle()));
        a->setData(nextId++);
        // The study pointer is caught by value; the action lives only as long as the menu.
        connect(a, &QAction::triggered, this, [this, st] {
            const CUserCommand command(m_doc);
            EditStudy(st);
        });
        ++edits;
    }
    // Counts the Remove items, so a separator follows them only when there are some.
    int listed = 0;
    for (int j = 1; j < doc->StudyCount(); ++j) {
        CChartStudy* st = doc->GetStudy(j);
        if (st->GetStudyType() == kStudyPrice || (pane >= 0 && st->GetPaneId() != pane))
            continue;
        // The separator goes before the first Remove item, only after Edit items.
        if (listed++ == 0 && edits > 0)
            studies->addSeparator();
        QAction* a = studies->addAction(QStringLiteral("Remove: ") + QString::fromStdString(st->GetTitle()));
        a->setData(nextId++);
        connect(a, &QAction::triggered, this, [this, st] {
            RemoveStudy(st);
            RecalcPanes();
            update();
        });
    }
    if (listed > 0)
        studies->addSeparator();
    // Each study command runs as a user command, so the workspace records the change.
    for (const StudyCommand& c : kStudyCommands) {
        QAction* a = studies->addAction(QString::fromLatin1(c.text));
        a->setData(c.id);
        const int id = c.id;
        connect(a, &QAction::triggered, this, [this, id] {
            const CUserCommand command(m_doc);
            AddStudyByCommand(id);
        });
    }
    // Further study items come after the built-in commands.
    AddStudyMenuItems(studies);
    studies->addSeparator();
    QAction* removeAll = studies->addAction(QStringLiteral("Remov&e All Studies"));
    removeAll->setData(32853);
    // Disabled while only the price study is left.
    removeAll->setEnabled(doc->StudyCount() > 1);
    connect(removeAll, &QAction::triggered, this, [this] { RemoveAllStudies(); });
}

bool CChartView::OnInitMenuPopup(QMenu* menu)
{
    // The main frame's Chart > Studies: the same items as the chart's own menu, for every pane.
    if (menu->objectName() != QLatin1String(IMainFrame::kStudiesMenuName))
        return false;
    // The menu is rebuilt each time it opens, with pane -1 meaning every pane.
    menu->clear();
    FillStudiesMenu(menu, -1);
    return true;
}

QMenu* CChartView::BuildChartMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    CChartDoc* doc = m_doc;
    // Makes an item for a document command: enabled and checked as the document reports, and run
    // by the document when chosen.
    auto add = [&](QMenu* m, const char* text, int id) {
        QAction* a = m->addAction(QString::fromLatin1(text));
        a->setData(id);
        a->setEnabled(doc->IsCommandEnabled(id));
        // The chart types and the on/off settings carry a check mark.
        static const int toggles[] = {CChartDoc::ID_OHLC_CHART, CChartDoc::ID_CANDLE_CHART,
                                      CChartDoc::ID_LINE_CHART, CChartDoc::ID_AUTO_SCALE,
                                      CChartDoc::ID_AUTO_SCALE_PRICE, CChartDoc::ID_LOGARITHMIC,
                                      CChartDoc::ID_X_LABELS, CChartDoc::ID_X_MAJOR_LABELS,
                                      CChartDoc::ID_LEFT_AXIS, CChartDoc::ID_RIGHT_AXIS};
        // Only the listed ids are checkable.
        const bool checkable = std::find(std::begin(toggles), std::end(toggles), id) != std::end(toggles);
        a->setCheckable(checkable);
        a->setChecked(checkable && doc->IsCommandChecked(id));
        // The action runs in the document's context, so it stops when the document goes.
        connect(a, &QAction::triggered, doc, [doc, id] { doc->OnCommand(id); });
        return a;
    };
    add(menu, "OHLC Chart", CChartDoc::ID_OHLC_CHART);
    add(menu, "Candlestick Chart", CChartDoc::ID_CANDLE_CHART);
    add(menu, "Line Chart", CChartDoc::ID_LINE_CHART);
    menu->addSeparator();
    add(menu, "Increase Spacing", CChartDoc::ID_INCREASE_SPACING);
    add(menu, "Decrease Spacing", CChartDoc::ID_DECREASE_SPACING);
    add(menu, "Increase Width", CChartDoc::ID_INCREASE_WIDTH);
    add(menu, "Decrease Width", CChartDoc::ID_DECREASE_WIDTH);
    menu->addSeparator();
    add(menu, "Auto Scale", CChartDoc::ID_AUTO_SCALE);
    add(menu, "Auto Scale Price Data Only", CChartDoc::ID_AUTO_SCALE_PRICE);
    add(menu, "Logarithmic", CChartDoc::ID_LOGARITHMIC);
    QMenu* axes = menu->addMenu(QStringLiteral("Axes"));
    add(axes, "X-Axis Labels", CChartDoc::ID_X_LABELS);
    add(axes, "X-Axis Major Labels", CChartDoc::ID_X_MAJOR_LABELS);
    add(axes, "Left Y-Axis", CChartDoc::ID_LEFT_AXIS);
    add(axes, "Right Y-Axis", CChartDoc::ID_RIGHT_AXIS);
    add(menu, "Reset", CChartDoc::ID_RESET);
    menu->addSeparator();
    // The Studies submenu lists the studies of the pane the right click fell in; -1 lists all.
    FillStudiesMenu(menu->addMenu(QStringLiteral("Studies")), m_clickedPane);
    AddGridAndTitleItems(menu);
    AddPluginStudyMenu(menu);
    AddViewCommandItems(menu);
    QMenu* styles = menu->addMenu(QStringLiteral("Styles"));
    add(styles, "Load Default Style", CChartDoc::ID_LOAD_DEFAULT_STYLE);
    add(styles, "Load Style...", CChartDoc::ID_LOAD_STYLE);
    add(styles, "Set as Default Style", CChartDoc::ID_SET_DEFAULT_STYLE);
    add(styles, "Save Style...", CChartDoc::ID_SAVE_STYLE);
    QAction* open = styles->addAction(QStringLiteral("Open Chart..."));
    connect(open, &QAction::triggered, this, [this] { OpenChartFileFromDialog(this); });
    // Recent styles run their own commands through the document.
    for (QAction* a : AppendRecentToMenu(styles, doc->RecentStyles())) {
        const int id = CommandIdOf(a);
        a->setData(id);
        connect(a, &QAction::triggered, doc, [doc, id] { doc->OnCommand(id); });
    }
    return menu;
}

bool CChartView::IsOnPriceAxis(QPoint pt) const
{
    const bool onLeftAxis = !m_leftAxisRect.isEmpty() && pt.x() <= m_leftAxisRect.right;
    const bool onRightAxis = !m_rightAxisRect.isEmpty() && pt.x() >= m_rightAxisRect.left;
    // On an axis's column and above the time axis.
    return (onLeftAxis || onRightAxis) && pt.y() < m_plotRect.bottom;
}

QMenu* CChartView::BuildScaleMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The scale dialog belongs with the view commands that are not part of this build yet; the
    // entry stays in its place, greyed.
    QAction* setScale = menu->addAction(QStringLiteral("Set Scale..."));
    // The item's enabled state is asked of the view command handler.
    CCmdUI setScaleUi(ID_SET_SCALE);
    OnViewCommand(ID_SET_SCALE, &setScaleUi);
    setScale->setEnabled(setScaleUi.IsEnabled());
    connect(setScale, &QAction::triggered, this, [this] { OnViewCommand(ID_SET_SCALE, nullptr); });
    menu->addSeparator();
    // Without a document the menu holds only the scale item.
    if (!m_doc)
        return menu;
    // One checkable item per study turns its value tags on or off.
    for (int j = 0; j < m_doc->StudyCount(); ++j) {
        CChartStudy* st = m_doc->GetStudy(j);
        QAction* a = menu->addAction(QString::fromStdString(st->GetTitle()));
        // Ids start at 7901 for the price study.
        a->setData(7901 + j);
        a->setCheckable(true);
        a->setChecked(st->ShowsStudyLabel() != 0);
        // The action keeps the index and pointer; both are checked before use.
        connect(a, &QAction::triggered, this, [this, j, st] {
            // The study may have gone while the menu was open.
            if (!m_doc || j >= m_doc->StudyCount() || m_doc->GetStudy(j) != st)
                return;
            st->SetShowStudyLabel(st->ShowsStudyLabel() ? 0 : 1);
            // Axes sized for the tags shrink back; the next paint widens them again as needed.
            m_leftAxisWidth = m_rightAxisWidth = 0;
            m_doc->SetModifiedFlag();
            RecalcPanes();
            update();
        });
    }
    return menu;
}

void CChartView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_doc)
        return;
    // A mouse context event without a right press before it is ignored; keyboard requests always
    // open.
    if (!m_rightButton && event->reason() == QContextMenuEvent::Mouse)
        return;
    m_rightButton = false;
    // Whatever is chosen in the menus below counts as one user command.
    const CUserCommand command(m_doc);   // whatever item of the menus below is chosen
    // The drawing tools show their own menu when the click falls on a tool.
    if (ToolContextMenu(event->pos()))
        return;
    // A right click on a price axis opens the scale menu.
    if (IsOnPriceAxis(event->pos())) {
        std::unique_ptr<QMenu> menu(BuildScaleMenu(this));
        menu->exec(event->globalPos());
        return;
    }
    // A tool selected by a click keeps its menu wherever the right click falls; no alert is
    // offered from there, as no point of the tool was clicked.
    if (CLtTool* selected = m_doc->SelectedLineTool()) {
        RunToolMenu(selected, event->pos(), false);
        return;
    }
    // The pane is kept for BuildChartMenu's Studies submenu.
    m_clickedPane = PaneAtPoint(event->pos().x(), event->pos().y());
    m_menuPoint = event->pos();
    // The price at the click is passed on for the alert formulas.
    CollectAlertFormulas(PriceStudy() ? PriceStudy()->YToValue(event->pos().y()) : 0.0);
    ResetCursor();
    std::unique_ptr<QMenu> menu(BuildChartMenu(this));
    menu->exec(event->globalPos());
    // The pane is forgotten once the menu has closed.
    m_clickedPane = -1;
}
