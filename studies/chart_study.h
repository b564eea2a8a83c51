#pragma once
// CChartStudy: the base of every study a chart draws in one of its panes (the price bars, the
// indicators, expression, formula, colour and plug-in studies).
//
// A study owns the market-data record set that delivers its series (asked of the feed by the
// study's own expression, GetFormulaText, and returned to the feed whenever the symbol, interval
// or parameters change), its parameters, the pane and axis rectangles the view hands it, the data
// range of the visible bars and the drawing range of its scale, and the two lists the chart shows
// beside the plot: value labels on the price axis and values in the cursor window.
//
// Threads: everything runs on the GUI thread except the record set's notifications, which the
// feed may deliver on its own threads. The study's notifier only queues them to the view's thread
// (study_set_sink.h); a notification that arrives after the study changed its record set or was
// deleted is dropped there.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/text_record.h"
#include "marketdata/feed_sets.h"
#include "plugin-sdk/include/tq_plugin_scale.h"
#include "studies/chart_doc_settings.h"
#include "studies/study_param.h"

class QIODevice;
class QPainter;
class QWidget;
class CStudySetSink;
class CStudyViewLink;

// Study types as the chart file names them (type 24: no study).
enum StudyType : int {
    kStudyPrice = 0, kStudyMov = 1, kStudyVolume = 2, kStudyOI = 3, kStudyStoch = 4,
    kStudyOBV = 5, kStudyChop = 6, kStudyMOM = 7, kStudyROC = 8, kStudyRSI = 9, kStudyADX = 10,
    kStudyMACD = 11, kStudyBBand = 12, kStudyDonchian = 13, kStudyEnvelope = 14,
    kStudyPlugin = 15, kStudyExpression = 16, kStudyFormula = 17, kStudyPivotPoints = 18,
    kStudyColor = 19, kStudyDMAChannel = 20, kStudyATR = 21, kStudyAD = 22, kStudyCCI = 23,
    kStudyNone = 24,
};
inline constexpr int kStudyTypeCount = 24;

// The type's name in the chart file; empty outside 0..23.
std::string StudyTypeName(int type);
// Exact, case-sensitive, types tried in the order 0..17, 19, 18, 20..23; 24 when none matches.
int StudyTypeFromName(std::string_view name);

// Gives a line read at position `before` back to the device (seeks, or pushes it back on a pipe).
void UnreadRecordLine(QIODevice& file, qint64 before, const std::string& line);
// The lines that end a study's block whatever it holds: the framing's closing line, the next
// study, the section's end.
bool IsBlockBoundary(const std::string& line);
// For a block whose own lines are keys or list items, never tags: a tag line (the next block) or a
// line that ends every block shows that the block lost its closing line.
bool IsTagOrBlockBoundary(const std::string& line);

// How a study's block of its own is read. From chart-file version 1.07 on every block is keyed
// and opens with its exact tag line; one that does not (a damaged or foreign block) is not read
// at all, so the study keeps its defaults rather than taking values from lines it cannot place.
// Older files hold the same values by position. A kind whose block never had a positional form
// is keyed at every version.
enum class StudyBlockForm { Positional, Keyed, Unreadable };
// Consumes the opening line of a keyed block and any other line in its place, but never one that
// ends the block (that line stays for the reader that follows).
StudyBlockForm OpenStudyBlock(QIODevice& file, double fileVersion, std::string_view openingLine,
                              bool positionalBefore107 = true);

// Parameter identifiers of the base: the axes the study's labels go on.
inline constexpr int kParamIdAxisLeft = 1206;
inline constexpr int kParamIdAxisRight = 1207;

// The engine's no-value mark and the floor of the logarithmic scale.
inline constexpr double kSmallestPositive = 2.2250738585072014e-308;

// Newest bar's centre: this many pixels left of the pane's right edge (and the chart's right
// margin further left).
inline constexpr int kNewestBarMargin = 11;

// The bar slots a pane of this width shows at this spacing.
inline int BarSlotsOf(int paneWidth, int barSpacing) { return barSpacing > 0 ? (paneWidth - 8) / barSpacing : 0; }
// A chart's offset in bars (its "ChartOffset"): above 0 the newest bar stands that many empty bar
// slots in from the right edge, room for the future; below 0 the chart is scrolled back over that
// many older bars. The right margin leaves at least the newest bar on a pane of `barSlots` slots.
inline int RightMarginOf(int chartOffset, int barSlots) { return std::clamp(chartOffset, 0, std::max(barSlots - 1, 0)); }
inline int ScrolledBackOf(int chartOffset) { return std::min(chartOffset, 0); }
// No chart scrolls back over more bars than this (more than any record set holds).
inline constexpr int kMostBarsScrolledBack = 1000000;
// A chart offset (as read, or moved by a scroll) within what a pane of `barSlots` slots can show:
// from the most scrolled back to the widest right margin, computed without overflow.
inline int ClampChartOffset(long long chartOffset, int barSlots)
{
    return int(std::clamp<long long>(chartOffset, -kMostBarsScrolledBack, std::max(barSlots - 1, 0)));
}
// A chart offset as read from a file, before any pane is laid out.
inline int ClampReadChartOffset(long long chartOffset) { return ClampChartOffset(chartOffset, kMostBarsScrolledBack); }
// The x pixel of the newest bar's centre in a pane (or plot) that ends at `right`.
inline int NewestBarColumn(int right, int marginBars, int barSpacing)
{
    return right - kNewestBarMargin - marginBars * barSpacing;
}
// Rows of a pane's scale keep this many pixels free at its top and at its bottom.
inline constexpr int kPaneMargin = tqsdk::kPaneMargin;

struct StudyValueLabel {
    uint32_t color = 0;
    std::string text;
    double value = 0.0;
    int y = 0;
};

struct StudyCursorValue {
    uint32_t color = 0;
    std::string text;
    std::string label;
};

class CChartStudy {
public:
    CChartStudy();
    virtual ~CChartStudy();
    CChartStudy(const CChartStudy&) = delete;
    CChartStudy& operator=(const CChartStudy&) = delete;

    // --- virtual operations -------------------------------------------------------------------
    virtual void ScrollX(int position);
    virtual void GetAlertFormulas(std::vector<std::string>& out, double value) {}
    virtual bool IsBarInRange(long record) { return true; }
    // The column from the n-th bar counted from the newest to the right axis' right edge.
    virtual WinRect GetRecentBarsRect(int n, int barSpacing) const;
    virtual void SetLogScale(int flag) { m_logScale = flag; }
    virtual int UpdateCaption() { return 0; }
    virtual int UsesLeftAxis() const;
    virtual int UsesRightAxis() const;
    virtual int NeedsRecalc() { return 0; }
    virtual int IsDataPending() { return 0; }
    virtual void BuildCursorValues(int cursorOffset, const CChartDocSettings* doc) = 0;
    virtual void SetXAxisRange(const FeedTime* times, int count);
    virtual void SetView(CStudyViewLink* view);
    virtual void SetRects(const WinRect& pane, const WinRect& leftAxis, const WinRect& rightAxis,
                          int barSpacing, int barWidth);
    // The chart's right margin in bar slots; the next SetRects asks for that many fewer bars.
    void SetRightMargin(int bars) { m_rightMargin = std::max(bars, 0); }
    int GetRightMargin() const { return m_rightMargin; }
    // The x pixel of the newest bar's centre at this bar spacing.
    int NewestBarX(int barSpacing) const { return NewestBarColumn(m_paneRect.right, m_rightMargin, barSpacing); }
    // 1 when the user confirmed the parameter dialog, 2 otherwise.
    virtual int EditProperties(QWidget* parent);
    // The parameter dialog's caption (the kind's dialog name; the title when it has none).
    virtual std::string GetDialogCaption() const { return GetTitle(); }
    virtual std::string GetTitle() const = 0;
    virtual std::string GetFormulaText() const = 0;
    virtual void BindFields() = 0;
    // Paints the study in its pane; leftLimit is the x where the plot ends on the left.
    virtual void Draw(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) = 0;
    // Computes the data range of the visible bars; 1 when it changed.
    virtual int CalcMinMax() = 0;
    virtual void SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions);
    virtual void Refresh();
    virtual int WriteBlock(QIODevice& file) = 0;
    virtual int ReadBlock(QIODevice& file, double fileVersion) = 0;
    // The name the chart file's "StudyType=" line carries (a kept study keeps the name it read).
    virtual std::string GetStudyTypeName() const { return StudyTypeName(m_studyType); }

    // --- parameters -----------------------------------------------------------------------------
    CStudyParam* AddParam(int id, int kind, int defaultValue, std::string name);
    CStudyParam* AddParamDouble(int id, int kind, double defaultValue, std::string name);
    CStudyParam* FindParam(int id) const;
    const std::vector<std::unique_ptr<CStudyParam>>& Params() const { return m_params; }

    // --- data -----------------------------------------------------------------------------------
    // Returns the old record set to the feed and asks for a new one named by the expression.
    void RequestData(const std::string& expression);
    CFeedTRecordSet* GetRecordSet() const { return m_recordSet; }
    // Every record set the study reads, its own first (a null one where a set is not asked for).
    std::vector<CFeedTRecordSet*> RecordSets() const;
    // The feed refused the last request or answered it without data (an unknown symbol, or no
    // bars at this interval).
    bool FeedSentNoData() const { return m_feedSentNoData; }
    // The notifier's delivery on the GUI thread (see the header comment).
    void OnRecordSetNotice(long code, long a, long b);

    // --- blocks of the chart file --------------------------------------------------------------
    void WriteBarBasics(QIODevice& file) const;
    void ReadBarBasics(QIODevice& file, double fileVersion);
    void WriteStudyFields(QIODevice& file) const;
    void ReadStudyFields(QIODevice& file);

    // --- scale ----------------------------------------------------------------------------------
    void UpdateMinMax();
    void GetDataRange(double* minimum, double* maximum) const { *minimum = m_dataMin; *maximum = m_dataMax; }
    void GetDrawRange(double* bottom, double* top) const { *bottom = m_drawBottom; *top = m_drawTop; }
    void SetDrawRange(double bottom, double top);
    void SetInvertScale(int flag);
    // Value and pixel row through the same offset, so the price under the cursor is the price
    // drawn there.
    double YToValue(int y) const;
    int ValueToY(double value) const;

    // --- lists ----------------------------------------------------------------------------------
    void AddCursorValue(CFeedTRecordSet* set, long record, short field, uint32_t color, const char* label,
                        double scale = 1.0);
    void AddCursorValuePercent(CFeedTRecordSet* set, long record, short field, uint32_t color,
                               const char* label, double percent);
    void AddCursorText(const std::string& text, uint32_t color, const char* label);
    // scale: what the set's values are multiplied by to give what they stand for (a long
    // interval's volumes are stored divided).
    void AddFieldCursorValue(short field, uint32_t color, const char* label, double scale = 1.0);
    // As AddFieldCursorValue, the value raised by percent.
    void AddFieldCursorValuePercent(short field, uint32_t color, const char* label, double percent,
                                    double scale = 1.0);
    void AddDateTimeCursorValues(uint32_t color);
    // The "Date" and "Time" lines of one record (empty texts where it has no time); the caller
    // holds the set's read lock.
    void AddRecordDateTime(CFeedTRecordSet* set, long record, uint32_t color);
    void AddAxisLabel(CFeedTRecordSet* set, long record, short field, uint32_t color, int y, double scale = 1.0);
    void AddAxisLabelPercent(CFeedTRecordSet* set, long record, short field, uint32_t color, int y,
                             double percent);
    void AddAxisLabelValue(double value, uint32_t color, int y, const char* prefix);
    const std::vector<StudyValueLabel>& ValueLabels() const { return m_valueLabels; }
    const std::vector<StudyCursorValue>& CursorValues() const { return m_cursorValues; }
    // The title as the last Draw placed it (empty text: none), so the chart can draw every title
    // again over all studies: a histogram drawn after its own title must not hide it.
    struct PlacedTitle {
        QString text;
        QPoint baseline;
        QColor color;
    };
    const PlacedTitle& LastTitle() const { return m_lastTitle; }

    // --- drawing primitives ---------------------------------------------------------------------
    void DrawLabelText(QPainter& painter, const std::string& text, bool opaque);
    void DrawHistogram(QPainter& painter, const CChartDocSettings* doc, short field, int barWidth,
                       uint32_t color, const std::string& label, const int* leftLimit, double scale);
    void DrawSeriesLine(QPainter& painter, const CChartDocSettings* doc, CFeedTRecordSet* set,
                        short field, int penStyle, int penWidth, uint32_t color,
                        const std::string& label, const int* leftLimit, double percent);
    // Bars from the record's value to the previous one's: up colour when not lower, else down.
    void DrawUpDownHistogram(QPainter& painter, const CChartDocSettings* doc, short field, int barWidth,
                             uint32_t upColor, uint32_t downColor, const std::string& label);
    // The band between two series (of two sets of equal size), filled column by column (XOR pen).
    void DrawBandFill(QPainter& painter, const CChartDocSettings* doc, CFeedTRecordSet* set1, short field1,
                      CFeedTRecordSet* set2, short field2, uint32_t color, const int* leftLimit);
    // Shades the zone the newest value lies in: beyond the upper or lower level, or between them.
    void DrawZoneFill(QPainter& painter, short field, double upper, double lower, uint32_t betweenColor,
                      uint32_t beyondColor);
    void DrawLevelLine(QPainter& painter, int penStyle, int penWidth, uint32_t color, double level);

    // --- fields ---------------------------------------------------------------------------------
    int GetStudyType() const { return m_studyType; }
    int GetPaneId() const { return m_paneId; }
    void SetPaneId(int pane) { m_paneId = pane; }
    int GetLabelRow() const { return m_labelRow; }
    void SetLabelRow(int row) { m_labelRow = row; }
    bool IsOnPriceScale() const { return m_pricePane != 0; }
    int IsInverted() const { return m_invertScale; }
    int IsLogScale() const { return m_logScale; }
    bool IsTick() const { return m_tick != 0; }
    const WinRect& PaneRect() const { return m_paneRect; }
    const WinRect& LeftAxisRect() const { return m_leftAxisRect; }
    const WinRect& RightAxisRect() const { return m_rightAxisRect; }
    int GetVisibleBars() const { return m_visibleBars; }
    const std::string& GetSymbol() const { return m_symbol; }
    const std::string& GetInterval() const { return m_interval; }
    int GetAllSessions() const { return m_allSessions; }
    int GetCursorOffset() const { return m_cursorOffset; }
    void SetCursorOffset(int offset) { m_cursorOffset = offset; }
    int GetCaptionFlag() const { return m_captionFlag; }
    void SetCaptionFlag(int flag) { m_captionFlag = flag; }
    int ShowsInCursorWindow() const { return m_showInCursorWindow; }
    void SetShowInCursorWindow(int show) { m_showInCursorWindow = show ? 1 : 0; }
    int ShowsStudyLabel() const { return m_showStudyLabel; }
    // The value tag on the price axis (the chart's scale menu toggles it); stored as 0 or 1.
    void SetShowStudyLabel(int show) { m_showStudyLabel = show ? 1 : 0; }
    int GetBarOffset() const { return m_barOffset; }
    CStudyViewLink* GetView() const { return m_view; }
    int GetDialogTemplate() const { return m_dialogTemplate; }

protected:
    // The value text of a record's field: its text when the set has one, else the grouped number.
    // A scaled value has no text of its own in the set: a whole one is written as the feed writes
    // whole numbers, without decimals.
    static std::string RecordValueText(CFeedTRecordSet* set, long record, short field, bool* has,
                                       double scale = 1.0);
    double Transform(double v) const;   // log10 on a logarithmic scale, else v
    // The row the drawing puts a value on, through the transformed range (the shared pane-row
    // rule, which also places a range without height).
    int RowOf(double tTop, double tBottom, double v) const;
    // The same through the study's drawing range.
    int PaneRowOf(double v) const;
    int ClampToPane(int y) const;
    int BarSpacingOf(const CChartDocSettings* doc) const;
    void ClearLists();
    // The start every series drawing shares: false, with the label alone in the cursor window, when
    // there is no series to draw; else true with the data range known.
    bool BeginSeries(CFeedTRecordSet* set, short field, uint32_t color, const char* label);
    // The walk every series drawing shares: newest record first at the pane's newest-bar position
    // (the bar offset's worth of records back, so a displaced series is drawn to the right),
    // one bar spacing further left each step. The record under the cursor reports its value (raised
    // by percent) to the cursor window; the label alone stands there when no record is under it.
    // visit(record, first, x) returns false to end the walk; first is the oldest record. Defined in
    // chart_study.cpp, its only user.
    template <typename Visit>
    void WalkSeries(CFeedTRecordSet* set, short field, uint32_t color, const char* label, int spacing,
                    double percent, Visit&& visit);

    int m_captionFlag = 0;
    int m_barOffset = 0;
    std::vector<StudyValueLabel> m_valueLabels;
    PlacedTitle m_lastTitle;
    std::vector<StudyCursorValue> m_cursorValues;
    const FeedTime* m_barTimes = nullptr;
    int m_barTimeCount = 0;
    int m_dialogTemplate = 0;
    int m_visibleBars = 0;
    int m_rightMargin = 0;
    CFeedTRecordSet* m_recordSet = nullptr;
    std::unique_ptr<CStudySetSink> m_sink;
    WinRect m_paneRect;
    WinRect m_leftAxisRect;
    WinRect m_rightAxisRect;
    std::vector<std::unique_ptr<CStudyParam>> m_params;
    std::string m_symbol;
    std::string m_interval;
    CStudyViewLink* m_view = nullptr;
    int m_pricePane = 0;
    int m_studyType = kStudyNone;
    int m_paneId = -1;
    int m_labelRow = 0;
    int m_labelIndent = 0;
    int m_tick = 0;
    bool m_feedSentNoData = false;
    double m_dataMax = 0.0;
    double m_dataMin = 0.0;
    double m_drawTop = 0.0;
    double m_drawBottom = 0.0;
    // Data asked for and not drawn yet: the range drawn before (bottom, top) is the one stored.
    bool m_rangeAwaited = false;
    std::pair<double, double> m_storedRange{0.0, 0.0};
    int m_logScale = 0;
    int m_invertScale = 0;
    int m_allSessions = 0;
    int m_showInCursorWindow = 1;
    int m_cursorOffset = 0;
    int m_showStudyLabel = 1;

    // A kind that reads a further record set beside m_recordSet names, once, the member that
    // holds it: the set then scrolls with the study, by the same rule as the study's own.
    void ScrollsWithStudy(CFeedTRecordSet* const* member);
    // The records the study asks of each of its sets: the visible bars and the offset's more.
    int RecordsAsked() const { return std::max(m_visibleBars + m_barOffset, 1); }

private:
    friend class CStudySetSink;
    // A set the study scrolls, and the scroll asked of it before it held the records asked of it
    // (its data still on the way, its window not yet grown to the pane, no pane yet): it waits here.
    struct ScrolledSet {
        CFeedTRecordSet* const* member;
        int waiting = 0;
        // The newest bar a resize of the set scrolled back last kept (0: none since a scroll).
        FeedTime kept = 0;
    };
    // Scrolls the set, or keeps the scroll until it holds the records asked; true when it moved.
    bool ScrollOrKeep(ScrolledSet& s, int position);
    // The study has a pane and the set holds the records the study asks for it.
    bool HoldsRecordsAsked(CFeedTRecordSet* set) const;
    // Asks the set for `after` records, keeping its newest bar when scrolled back.
    void ResizeKeepingNewest(ScrolledSet& s, int after);
    // Gives the kept scrolls to the sets that hold the records asked now; true when one moved.
    bool ApplyKeptScrolls();
    std::vector<ScrolledSet> m_scrolledSets;   // m_recordSet's first
    int m_scrolledBack = 0;   // the scrolls asked since the sets were asked for: 0 at the newest bars
    // Shared with the notifier: tells a queued notification whether its study and record set
    // are still the current ones. Touched on the GUI thread only.
    struct Anchor {
        CChartStudy* study = nullptr;
        unsigned generation = 0;
    };
    std::shared_ptr<Anchor> m_anchor;
};
