/*
 * Formula-driven chart studies: one plot study holds a formula and draws it as a line, dots, steps
 * or a histogram, and a colour study paints bar backgrounds from an ordered list of rules.
 * SetSymbolInterval leads to Rebuild, which builds TParser evaluators and sets m_rebuilt;
 * NeedsRecalc polls the evaluators, and Draw clears m_rebuilt and their changed flags once values
 * arrive. Values are walked newest first, a block of bars at a time, through ValueWalk or
 * BlockValues, and PlaceValueBar maps each value's bar time onto the visible bars. Each study
 * saves a keyed block, reads either a keyed or a positional block, and then skips to the next
 * boundary line.
 */
#include "studies/formula_studies.h"

#include <QIODevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "util/draw_helpers.h"
#include "util/text_record.h"
#include "formula/formula_token.h"
#include "formula/parser.h"
#include "studies/formula_study_dialogs.h"
#include "studies/study_prefs_dialog.h"

namespace {

// PlotTypeFromName returns an index into this table and PlotTypeName reads one, so reordering it
// changes which type a saved name stands for.
const char* const kPlotNames[] = {"ZigZag", "Square", "Dot", "ZigZagDot", "SquareDot", "Histogram"};

// Both a zero time and kNoBarTime count as no bar, e.g. a value that comes from a quote.
bool IsNoBar(std::uint32_t bar) { return bar == 0 || bar == kNoBarTime; }

// Only spaces and tabs are trimmed, and an all-blank string becomes empty: "  D \t" gives "D".
std::string Trimmed(const std::string& text)
{
    const size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    const size_t b = text.find_last_not_of(" \t");
    return text.substr(a, b - a + 1);
}

// The next line without consuming it; false at the end of the file.
bool PeekLine(QIODevice& file, std::string& line)
{
    // The position is saved before the read so that UnreadRecordLine can put the line back.
    const qint64 before = file.pos();
    if (!TryReadRecordLine(file, line))
        return false;
    UnreadRecordLine(file, before, line);
    return true;
}

// Whatever a block still holds up to the framing's closing line (or the next study, or the
// section's end) is passed over, so the chart reader finds its own line next whatever the block
// held.
void SkipToBoundary(QIODevice& file)
{
    std::string line;
    for (;;) {
        // Every line that is not a boundary is consumed; at the end of the file the loop simply
        // stops.
        const qint64 before = file.pos();
        if (!TryReadRecordLine(file, line))
            return;
        // The boundary line is pushed back so the caller reads it next.
        if (IsBlockBoundary(line)) {
            UnreadRecordLine(file, before, line);
            return;
        }
    }
}

// Reads a keyed block's lines up to its closing line (or an empty line), handing each to take;
// a boundary line that shows the closing line was lost is given back.
template <typename Take>
void ReadKeyedLines(QIODevice& file, const char* closing, Take&& take)
{
    std::string line;
    for (;;) {
        const qint64 before = file.pos();
        // The closing line is consumed but a boundary line is not; an empty line also ends the
        // block, and the closing text must match exactly.
        if (!TryReadRecordLine(file, line) || line.empty() || line == closing)
            return;
        if (IsBlockBoundary(line)) {
            UnreadRecordLine(file, before, line);
            return;
        }
        // take may read further lines from the same file, as the expression keys do, and the loop
        // carries on from wherever take left the position.
        take(line);
    }
}

// The values of a formula, newest bar first (offset 0, -1, ...), until the first bar without
// one. Read a block of bars at a time through the engine's range evaluation.
class ValueWalk {
public:
    // The block size is clamped to 32..4096 bars: 20 visible bars plus 16 gives 36, while 5000
    // plus 16 gives 4096.
    ValueWalk(TParser& parser, int chunk) : m_parser(parser), m_chunk(std::clamp(chunk, 32, 4096)) {}

    bool Next(double* value, std::uint32_t* bar)
    {
        // Once a walk has ended it stays ended; no further evaluation is asked for.
        if (m_done)
            return false;
        // m_pos < 0 means the current block is used up, which is also the state before the first
        // call.
        if (m_pos < 0) {
            // A walk never runs further back than any series can hold.
            if (m_next < -kMaxBars) {
                m_done = true;
                return false;
            }
            // Blocks run back from offset 0: with a chunk of 36 the first covers -35..0 and the
            // next covers -71..-36.
            const int to = m_next, from = m_next - m_chunk + 1;
            m_values.assign(size_t(m_chunk), 0.0);
            m_ok.assign(size_t(m_chunk), 0);
            m_bars.assign(size_t(m_chunk), 0u);
            m_parser.EvaluateRange(from, to, m_values.data(), m_ok.data(), m_bars.data());
            // Slots are read from the last down to the first, giving offsets to, to-1, ..., when
            // slot k holds offset from+k.
            m_pos = m_chunk - 1;
            m_next = from - 1;
        }
        // The first slot without a value ends the whole walk, even when older bars might still
        // hold values.
        if (!m_ok[size_t(m_pos)]) {
            m_done = true;
            return false;
        }
        *value = m_values[size_t(m_pos)];
        *bar = m_bars[size_t(m_pos)];
        --m_pos;
        return true;
    }

private:
    // Bound on how far back a walk goes: it stops once m_next falls below -1000000.
    static constexpr int kMaxBars = 1000000;
    TParser& m_parser;
    const int m_chunk;
    int m_next = 0;
    int m_pos = -1;
    bool m_done = false;
    std::vector<double> m_values;
    std::vector<std::uint8_t> m_ok;
    std::vector<std::uint32_t> m_bars;
};

// The values of several formulas bar by bar, newest first, each read a block of bars at a time
// through the engine's range evaluation. Bars without a value are kept (ok 0), not the end.
class BlockValues {
public:
    // Only a reference to the parser vector is kept, so that vector must outlive this object; null
    // entries are never evaluated and read as ok 0.
    BlockValues(const std::vector<std::unique_ptr<TParser>>& parsers, int chunk)
        : m_parsers(parsers), m_chunk(std::clamp(chunk, 32, 4096))
    {
    }

    // Formula i at bar offset (walked from 0 downwards): 1 with a value.
    int At(size_t i, int offset, double* value, std::uint32_t* bar)
    {
        // Since m_from starts at 1 and m_to at 0, the first call always fills; a later offset
        // outside the current block refills with that offset as the newest.
        if (offset < m_from || offset > m_to)
            Fill(offset);
        // Formula i owns the slots from i*chunk onward: with a chunk of 36 and a block of -35..0,
        // formula 2 at offset -1 reads slot 2*36+34 = 106.
        const size_t k = i * size_t(m_chunk) + size_t(offset - m_from);
        *value = m_values[k];
        *bar = m_bars[k];
        return m_ok[k];
    }

private:
    void Fill(int to)
    {
        m_to = to;
        m_from = to - m_chunk + 1;
        const size_t n = size_t(m_chunk) * m_parsers.size();
        // m_values keeps its old contents on resize; zeroing m_ok is what stops those stale values
        // being read as valid.
        m_values.resize(n);
        m_ok.assign(n, 0);
        m_bars.assign(n, 0u);
        for (size_t i = 0; i < m_parsers.size(); ++i) {
            const size_t at = i * size_t(m_chunk);
            if (m_parsers[i])
                m_parsers[i]->EvaluateRange(m_from, m_to, &m_values[at], &m_ok[at], &m_bars[at]);
        }
    }

    const std::vector<std::unique_ptr<TParser>>& m_parsers;
    const int m_chunk;
    // m_from greater than m_to marks an empty block.
    int m_from = 1, m_to = 0;
    std::vector<double> m_values;
    std::vector<std::uint8_t> m_ok;
    std::vector<std::uint32_t> m_bars;
};

// Where a value of a formula stands among the chart's visible bars (indexes into the table of
// their times, oldest first). A value of the chart's own interval stands at the last visible bar
// at or before its bar (first == last; -1 when it lies before the first). A value of a longer
// interval (a daily value on an intraday chart) is stamped with the start of its period, which
// falls between the chart's bars, and its period (up to the next newer value's bar, when there
// is one) holds several of them: it stands over those, first to last. Placed by the last bar at
// or before it, today's value would stand over the last bar of the day before.
struct ValueBars {
    // -1 means the value lies before the first visible bar.
    int first = -1;
    int last = -1;
};
// times must be sorted oldest first for the binary searches; with times {10,20,30,40}, bar 15 and
// a newer bar of 35 give {1,2}, while bar 20 gives {1,1}.
ValueBars PlaceValueBar(const FeedTime* times, int count, std::uint32_t bar, const std::uint32_t* newerBar)
{
    if (count <= 0 || !times)
        return {};
    const FeedTime* end = times + count;
    const FeedTime* first = std::lower_bound(times, end, FeedTime(bar));
    const FeedTime* periodEnd = newerBar ? std::lower_bound(times, end, FeedTime(*newerBar)) : end;
    // A span is used only when the bar falls between times and its period holds at least two of
    // them; bar 5 with a newer bar of 10 has no span, so it falls through to k = -1.
    if ((first == end || *first != bar) && periodEnd - first >= 2)
        return {int(first - times), int(periodEnd - times) - 1};
    // Last time at or before the bar: bar 45 gives index 3, and a bar before every time gives -1.
    const int k = int(std::upper_bound(times, end, FeedTime(bar)) - times) - 1;
    return {k, k};
}

} // namespace

// The lines of a positional block, one at a time; a boundary line (the block was cut short) is
// never consumed: it reads as an empty line from then on.
class PositionalLines {
public:
    explicit PositionalLines(QIODevice& file) : m_file(file) {}
    std::string Next()
    {
        // Once a boundary has been met, every later read is empty, so Int gives whatever
        // RecordAtoi makes of an empty value and Flag gives 0.
        if (m_ended)
            return {};
        std::string line;
        const qint64 before = m_file.pos();
        // At the end of the file an empty line is returned, but m_ended stays false.
        if (!TryReadRecordLine(m_file, line))
            return {};
        if (IsBlockBoundary(line)) {
            UnreadRecordLine(m_file, before, line);
            m_ended = true;
            return {};
        }
        return line;
    }
    std::string Value() { return TextAfterEquals(Next()); }
    int Int() { return RecordAtoi(Value()); }
    // Only a yes text gives 1; a missing line or any other text gives 0.
    int Flag() { return IsYesText(Value()) ? 1 : 0; }
    // The formula block, when it is the next line.
    std::string Expression()
    {
        std::string line;
        // The marker is only peeked at, not consumed, so ReadPlainExpressionBlock still finds it,
        // and it is compared after upper-casing.
        if (m_ended || !PeekLine(m_file, line) || RecordUpper(line) != "<STARTEXPR>")
            return {};
        return ReadPlainExpressionBlock(m_file);
    }

private:
    QIODevice& m_file;
    bool m_ended = false;
};


int PlotTypeFromName(std::string_view name)
{
    // The match is exact and case sensitive, so "dot" or an empty name comes back as kPlotZigZag.
    for (int i = 0; i < 6; ++i)
        if (name == kPlotNames[i])
            return i;
    return kPlotZigZag;
}

// 0, negative and out-of-range types all give "ZigZag".
const char* PlotTypeName(int type) { return type >= 1 && type <= 5 ? kPlotNames[type] : kPlotNames[0]; }

bool IsRankCategory(std::string_view c)
{
    // Only these four exact names count as a rank category; anything else is cleared by
    // SetCategory.
    return c == "Group Ranks" || c == "Group Indicators" || c == "Sector Ranks" || c == "Sector Indicators";
}

std::string RankCategorySeries(std::string_view c)
{
    // A group or a sector category maps to the series that Rebuild parses as a second formula; any
    // other category gives an empty string, which means no lookup.
    if (c == "Group Ranks" || c == "Group Indicators")
        return "t7vGSGroupName";
    if (c == "Sector Ranks" || c == "Sector Indicators")
        return "t7vGSSectorName";
    return {};
}

std::pair<std::string, int> ResolveUserInterval(const std::string& userInterval, const std::string& chartInterval)
{
    // The user text is trimmed and compared upper-cased: "" and " asis " give the chart interval
    // with flag 0, "Default" gives the chart interval with flag 1, and " W " gives "W" with flag
    // 1.
    const std::string user = Trimmed(userInterval);
    const std::string upper = RecordUpper(user);
    if (user.empty() || upper == "ASIS")
        return {chartInterval, 0};
    if (upper == "DEFAULT")
        return {chartInterval, 1};
    return {user, 1};
}

void FillBarColumn(QPainter& painter, const WinRect& pane, int x, int previousX, uint32_t color, int barSpacing)
{
    // Half the spacing, rounded up: a spacing of 6 gives 3 and a spacing of 5 gives 3.
    const int h = (barSpacing + 1) / 2;
    const int left = x - h;
    // With x 100 and spacing 6 the column starts at 97; a previousX of 106 ends it at 103, and
    // with previousX -1 it ends at x+3, also 103.
    const int right = previousX >= 0 ? previousX - std::max(h, 1) : x + std::max(h, 1);
    // The fill stays one pixel inside the pane at the top and bottom; an empty or inverted
    // rectangle paints nothing.
    const int top = pane.top + 1, bottom = pane.bottom - 1;
    if (right <= left || bottom <= top)
        return;
    painter.fillRect(QRect(left, top, right - left, bottom - top), ColorFromRef(color));
}

// --- shared plot study ---------------------------------------------------------------------------

CFormulaPlotStudy::CFormulaPlotStudy(int type, std::string name, std::string text)
    : m_name(std::move(name)), m_text(std::move(text))
{
    m_studyType = type;
}

CFormulaPlotStudy::~CFormulaPlotStudy() = default;

// Only request 0 of the evaluator is checked; with no evaluator nothing counts as pending.
int CFormulaPlotStudy::IsDataPending() { return m_eval && m_eval->IsRequestPending(0) ? 1 : 0; }

void CFormulaPlotStudy::BuildCursorValues(int cursorOffset, const CChartDocSettings*)
{
    // Only the offset is stored and the list emptied; no value rows are added here.
    m_cursorOffset = cursorOffset;
    m_cursorValues.clear();
}

std::unique_ptr<TParser> CFormulaPlotStudy::MakeEvaluator(const std::string& symbol, const std::string& text,
                                                          const std::string& interval, int fixedInterval,
                                                          int attachOption)
{
    // The interval is the formula's default as well: a field written without one runs at it.
    auto p = std::make_unique<TParser>(symbol, interval, text, std::max(m_visibleBars, 0));
    p->SetStudyInterval(fixedInterval, interval, m_allSessions);
    p->Parse(1, 1, 1, attachOption);
    // A formula with any parse error gives no evaluator, and with m_eval null Draw paints nothing
    // and NeedsRecalc returns 0.
    if (p->GetErrorCount() != 0)
        return nullptr;
    return p;
}

int CFormulaPlotStudy::ColumnX(uint32_t bar, const uint32_t* newerBar, int spacing, bool* afterLast,
                               int* periodEndX) const
{
    *afterLast = false;
    *periodEndX = kNoColumn;
    // With no visible bars there is no column, and afterLast stays false.
    if (m_barTimeCount <= 0 || !m_barTimes)
        return kNoColumn;
    *afterLast = bar > m_barTimes[m_barTimeCount - 1];
    const ValueBars at = PlaceValueBar(m_barTimes, m_barTimeCount, bar, newerBar);
    if (at.first < 0)
        return kNoColumn;
    // Bar k sits (count-1-k) spacings left of the newest column: with 50 bars, spacing 6 and the
    // newest x at 800, k 47 is at 788.
    auto columnOf = [&](int k) { return NewestBarX(spacing) - (m_barTimeCount - 1 - k) * spacing; };
    // periodEndX is set only when the value spans several bars; otherwise it stays kNoColumn.
    if (at.last != at.first)
        *periodEndX = columnOf(at.last);
    return columnOf(at.first);
}

int CFormulaPlotStudy::CalcMinMax()
{
    // The old range is kept so the return value can tell whether anything changed.
    const double oldMax = m_dataMax, oldMin = m_dataMin;
    double mx = 0.0, mn = 0.0;
    if (m_eval && m_barTimeCount > 0 && m_barTimes) {
        const FeedTime firstVisible = m_barTimes[0], lastVisible = m_barTimes[m_barTimeCount - 1];
        ValueWalk walk(*m_eval, m_barTimeCount + 16);
        double v = 0.0;
        std::uint32_t bar = 0;
        while (walk.Next(&v, &bar)) {
            // The walk runs newest first and stops at the first bar that is at or before the first
            // visible bar, after that value has been counted.
            if (IsNoBar(bar))
                break;   // a value without a bar (a quote) has no place on the time axis
            // kSmallestPositive, and a zero when SkipsZeroInRange holds, mark bars without a
            // value: they are passed over but still end the walk at the first visible bar.
            if (v == kSmallestPositive || (v == 0.0 && SkipsZeroInRange())) {
                if (bar <= firstVisible)
                    break;
                continue;
            }
            // While both are 0 nothing has been taken yet, so a value newer than the last visible
            // bar is left out; a taken value of exactly 0 leaves that state, and the next value
            // starts the range afresh.
            if (mx == 0.0 && mn == 0.0) {
                if (bar <= lastVisible)
                    mx = mn = v;
            } else {
                mn = std::min(mn, v);
                mx = std::max(mx, v);
            }
            if (bar <= firstVisible)
                break;
        }
        // Both ends move out by 2 percent: 50..100 becomes 49..102, and -10..-5 becomes
        // -10.2..-4.9; for a formula study a minimum of exactly 0 becomes -1.
        if (mx != 0.0 || mn != 0.0) {
            if (IsFormulaKind() && mn == 0.0)
                mn = -1.0;
            else if (mn > 0.0)
                mn -= 0.02 * mn;
            else if (mn < 0.0)
                mn += 0.02 * mn;
            if (mx >= 0.0)
                mx += 0.02 * mx;
            else
                mx -= 0.02 * mx;
            // A formula histogram that is all positive gets a minimum of 0, and one that is all
            // negative gets a maximum of 0, so the zero line always lies within the range.
            if (IsFormulaKind() && m_plotType == kPlotHistogram) {
                if (mn > 0.0 && mx > 0.0)
                    mn = 0.0;
                else if (mn < 0.0 && mx < 0.0)
                    mx = 0.0;
            }
        }
    }
    m_dataMax = mx;
    m_dataMin = mn;
    // The doubles are compared exactly; 1 tells the caller the scale must be remade.
    return mx != oldMax || mn != oldMin;
}

void CFormulaPlotStudy::RequestHistoryIfShort(bool reachedFirst, bool anyVisible)
{
    // History is asked for only when the walk stopped short of the first visible bar, some bars
    // are shown, and no request is already pending.
    if (reachedFirst || !anyVisible || !m_eval || m_eval->IsRequestPending(0))
        return;
    m_eval->LoadMoreBars(0, m_barTimeCount - 1);
    // m_rebuilt is set only when the request actually went out, so NeedsRecalc reports again once
    // the data arrives.
    if (m_eval->IsRequestPending(0))
        m_rebuilt = 1;
}

void CFormulaPlotStudy::Draw(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    ClearLists();
    if (!m_eval)
        return;
    // An empty range is always recomputed; an expression study also recomputes whenever its
    // evaluator has changed.
    if ((m_dataMax == 0.0 && m_dataMin == 0.0) || (!IsFormulaKind() && m_eval->IsChanged()))
        CalcMinMax();
    // A formula study that sits in the price pane draws no title label.
    if (!IsFormulaKind() || !m_pricePane)
        DrawLabelText(painter, GetTitle(), false);
    if (m_barTimeCount <= 0 || !m_barTimes || m_paneRect.isEmpty())
        return;
    // The issues-type series marks days without a value by 0.
    const bool hideZeros = !IsFormulaKind() && RecordUpper(m_text) == "T7VISSUESTYPE";
    const int spacing = BarSpacingOf(doc);
    const double tTop = Transform(m_drawTop), tBottom = Transform(m_drawBottom);
    // The left limit can only narrow the drawing area, never widen it past the pane.
    const int leftEdge = std::max(m_paneRect.left, leftLimit ? *leftLimit : m_paneRect.left);
    const QColor lineColor = ColorFromRef(m_lineColor), dotColor = ColorFromRef(m_dotColor);
    const QPen linePen(lineColor, std::max(m_lineThickness, 1), Qt::SolidLine, Qt::FlatCap);
    const QPen dotPen(dotColor, std::max(m_dotThickness, 1), Qt::SolidLine, Qt::SquareCap);
    painter.save();
    painter.setClipRect(QRect(leftEdge, m_paneRect.top, m_paneRect.right - leftEdge, m_paneRect.height()),
                        Qt::IntersectClip);

    // The zero line is drawn only for a formula histogram whose range has values both below and
    // above zero.
    if (IsFormulaKind() && m_plotType == kPlotHistogram && m_drawBottom < 0.0 && m_drawTop > 0.0) {
        const int y0 = ClampToPane(RowOf(tTop, tBottom, 0.0));
        painter.setPen(linePen);
        painter.drawLine(m_paneRect.left, y0, m_paneRect.right, y0);
    }
    // Histograms count as lined as well, but they are drawn as vertical bars further down.
    const bool lined = m_plotType != kPlotDot;
    const bool dotted = m_plotType == kPlotDot || m_plotType == kPlotZigZagDot || m_plotType == kPlotSquareDot;
    // A dot is a one-pixel vertical stroke; the square cap and the dot pen's width make it a
    // square.
    auto dot = [&](QPoint p) {
        painter.setPen(dotPen);
        painter.drawLine(QPoint(p.x(), p.y() + 1), p);
    };

    const FeedTime firstVisible = m_barTimes[0];
    ValueWalk walk(*m_eval, m_barTimeCount + 16);
    double v = 0.0;
    std::uint32_t bar = 0;
    bool evaluated = false, newest = true, havePrevious = false, reachedFirst = false;
    bool haveNewerBar = false;
    std::uint32_t newerBar = 0;   // the bar of the value walked before (newer), which ends a period
    QPoint previous;
    double drawnMin = 0.0, drawnMax = 0.0;
    bool drawnAny = false;
    while (walk.Next(&v, &bar)) {
        // The flags are cleared only once the evaluator has produced a value; the case where it
        // produced nothing is handled after the loop.
        if (!evaluated) {
            evaluated = true;
            m_rebuilt = 0;
            m_eval->ClearChanged();
        }
        const bool noBar = IsNoBar(bar);
        const bool hadNewerBar = haveNewerBar;
        // The period limit is the bar of the previous value, taken before it is replaced; values
        // without a bar never replace it.
        const std::uint32_t periodLimit = newerBar;
        if (!noBar) {
            haveNewerBar = true;
            newerBar = bar;
        }
        // The sentinel value is not drawn, but it still ends the walk once its bar reaches the
        // first visible bar.
        if (v == kSmallestPositive) {
            if (!noBar && bar <= firstVisible) {
                reachedFirst = true;
                break;
            }
            continue;
        }
        bool afterLast = false;
        int periodEndX = kNoColumn;
        int x = noBar ? kNoColumn
                      : ColumnX(bar, hadNewerBar ? &periodLimit : nullptr, spacing, &afterLast, &periodEndX);
        // Only the newest value is moved, and only for a formula study that extends its lines or
        // has no bar; a spanning value stretches to the newest column, while any other value is
        // drawn at that column.
        if (newest && IsFormulaKind() && (m_extendLines || noBar)) {
            // A longer interval's value keeps its own period's bars and runs on to the newest.
            if (periodEndX != kNoColumn)
                periodEndX = NewestBarX(spacing);
            else
                x = NewestBarX(spacing), afterLast = false;
        }
        if (x == kNoColumn) {
            // A value with a bar that lies before the visible bars counts as having reached the
            // first bar; a value without a bar just ends the walk.
            reachedFirst = !noBar;
            break;
        }
        if (afterLast)
            continue;   // newer than the last bar shown (the chart is scrolled back)
        // A zero the issues-type series marks a day without a value by is not drawn, and the
        // value label goes to the newest value that is.
        if (hideZeros && v == 0.0) {
            if (bar <= firstVisible) {
                reachedFirst = true;
                break;
            }
            continue;
        }
        // y is clamped to the pane, so values off the scale are drawn on its edge.
        const int y = ClampToPane(RowOf(tTop, tBottom, v));
        // Only the newest drawn value labels the axis; an expression study's label has no name,
        // and a formula study's label shows its name only when name labels are on.
        if (newest) {
            newest = false;
            if (!IsFormulaKind()) {
                AddAxisLabelValue(v, m_lineColor, y, "");
            } else {
                if (m_showNameLabels)
                    AddAxisLabelValue(v, m_lineColor, y, m_name.c_str());
                if (m_showMarker) {
                    // A marker is drawn only when its axis is shown and y lies strictly inside
                    // that axis rectangle.
                    if (m_axisLeft && !m_leftAxisRect.isEmpty() && y > m_leftAxisRect.top && y < m_leftAxisRect.bottom)
                        DrawArrowMarker(painter, QPoint(m_leftAxisRect.right + 1, y), 2, lineColor);
                    if (m_axisRight && !m_rightAxisRect.isEmpty() && y > m_rightAxisRect.top
                        && y < m_rightAxisRect.bottom)
                        DrawArrowMarker(painter, QPoint(m_rightAxisRect.left - 1, y), 0, lineColor);
                }
                // With show data off, or when the newest value has no bar, only the label and
                // markers are drawn and the walk stops.
                if (!m_showData || noBar)
                    break;
            }
        }
        // The extremes of what was drawn are tracked so a value that runs off the scale can be
        // found after the loop.
        drawnMin = drawnAny ? std::min(drawnMin, v) : v;
        drawnMax = drawnAny ? std::max(drawnMax, v) : v;
        drawnAny = true;
        const QPoint here(x, y);
        // The newest value drawn of a longer interval stands over the rest of its period too.
        if (!havePrevious && lined && m_plotType != kPlotHistogram && periodEndX != kNoColumn && periodEndX > x) {
            // previous is set at the period's end and the same height, so the first segment is
            // drawn flat across the period.
            previous = QPoint(periodEndX, y);
            havePrevious = true;
        }
        painter.setPen(linePen);
        if (m_plotType == kPlotHistogram) {
            painter.drawLine(QPoint(x, m_paneRect.bottom), here);
        } else if (lined && havePrevious) {
            // Steps go vertical first, then horizontal: from (100,40) to (94,60) they pass through
            // (100,60).
            if (m_plotType == kPlotSquare || m_plotType == kPlotSquareDot) {
                painter.drawLine(previous, QPoint(previous.x(), y));
                painter.drawLine(QPoint(previous.x(), y), here);
            } else {
                painter.drawLine(previous, here);
            }
        }
        if (dotted)
            dot(here);
        previous = here;
        havePrevious = true;
        // The value at the left edge or at the first visible bar is still drawn before the walk
        // stops.
        if (x <= leftEdge || bar <= firstVisible) {
            reachedFirst = true;
            break;
        }
    }
    // The last line drawn is carried flat out to the left edge once the walk reached the first
    // bar.
    if (reachedFirst && havePrevious && lined) {
        painter.setPen(linePen);
        painter.drawLine(previous, QPoint(leftEdge, previous.y()));
    }
    painter.restore();
    // An evaluator that answered and gave nothing has been drawn as it stands: without this the
    // rebuilt flag would stay and the chart repaint on every timer tick.
    if (!evaluated && !m_eval->IsRequestPending(0)) {
        m_rebuilt = 0;
        m_eval->ClearChanged();
    }
    // This line is reached only with visible bars, so the second argument is true on every path
    // that gets here.
    RequestHistoryIfShort(reachedFirst, m_barTimeCount > 0);
    // Values outside the range the scale was made for: a new range at the next poll.
    if (drawnAny && (drawnMax > m_dataMax || drawnMin < m_dataMin)) {
        // A zero range makes the next Draw recompute it, and m_rebuilt makes NeedsRecalc report a
        // change.
        m_dataMax = m_dataMin = 0.0;
        m_rebuilt = 1;
    }
}

void CFormulaPlotStudy::WriteStyleLines(QIODevice& file) const
{
    // The keys match those ReadStyleKey looks for once they are upper-cased; the axis flags are
    // written by each study's own block.
    WriteRecordLine(file, "ExprName=%s\n", m_name);
    WriteRecordLine(file, "Color=%lu\n", (unsigned long)m_lineColor);
    WriteRecordLine(file, "Thickness=%d\n", m_lineThickness);
    WriteRecordLine(file, "DotColor=%lu\n", (unsigned long)m_dotColor);
    WriteRecordLine(file, "DotThickness=%d\n", m_dotThickness);
    // The plot type is saved by name, so it reads back through PlotTypeFromName.
    WriteRecordLine(file, "PlotType=%s\n", PlotTypeName(m_plotType));
}

bool CFormulaPlotStudy::ReadStyleKey(const std::string& key, const std::string& value, uint32_t& dotColor,
                                     int& dotThickness)
{
    // The key comes in already upper-cased; the dot values go into the caller's locals so
    // SettleReadStyle can fill in defaults after every key has been read.
    if (key == "EXPRNAME") m_name = value;
    else if (key == "COLOR") m_lineColor = ParseColorField(value);
    else if (key == "THICKNESS") m_lineThickness = RecordAtoi(value);
    else if (key == "DOTCOLOR") dotColor = ParseColorField(value);
    else if (key == "DOTTHICKNESS") dotThickness = RecordAtoi(value);
    else if (key == "PLOTTYPE") m_plotType = PlotTypeFromName(value);
    else if (key == "AXISLEFT") m_axisLeft = IsYesText(value) ? 1 : 0;
    else if (key == "AXISRIGHT") m_axisRight = IsYesText(value) ? 1 : 0;
    else return false;
    return true;
}

void CFormulaPlotStudy::ReadPositionalStyle(PositionalLines& in)
{
    // The positional form holds only the name, colour, thickness and plot type, in that order, and
    // no dot style.
    m_name = in.Value();
    m_lineColor = ParseColorField(in.Value());
    m_lineThickness = in.Int();
    m_plotType = PlotTypeFromName(in.Value());
}

void CFormulaPlotStudy::SettleReadStyle(uint32_t dotColor, int dotThickness)
{
    // A damaged width would otherwise paint the whole pane.
    m_lineThickness = PenWidthInRange(m_lineThickness);
    // Called once all lines are read: a missing dot colour takes the line colour, and a dot
    // thickness of 0 takes the already-ranged line thickness.
    m_dotColor = dotColor == kAbsentColor ? m_lineColor : dotColor;
    m_dotThickness = dotThickness == 0 ? m_lineThickness : PenWidthInRange(dotThickness);
}

// --- expression study ----------------------------------------------------------------------------

CExpressionStudy::CExpressionStudy() : CFormulaPlotStudy(kStudyExpression, {}, {}) { m_dialogTemplate = 321; }

CExpressionStudy::CExpressionStudy(std::string name, std::string text)
    : CFormulaPlotStudy(kStudyExpression, std::move(name), std::move(text))
{
    m_dialogTemplate = 321;
}

CExpressionStudy::CExpressionStudy(std::string overrideSymbol, std::string name, std::string text)
    : CExpressionStudy(std::move(name), std::move(text))
{
    // The override symbol takes the place of the chart's symbol in SetSymbolInterval.
    m_overrideSymbol = std::move(overrideSymbol);
}

CExpressionStudy::~CExpressionStudy() = default;

void CExpressionStudy::SetCategory(const std::string& category)
{
    // Any category other than the four rank names is stored as empty, which later means no
    // group-name lookup.
    m_category = IsRankCategory(category) ? category : std::string();
}

std::string CExpressionStudy::GetTitle() const
{
    // Once the lookup resolves, the title gains a prefix, e.g. "Tech: Breadth".
    return m_groupName.empty() ? m_name : m_groupName + ": " + m_name;
}

void CExpressionStudy::SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions)
{
    m_symbol = m_overrideSymbol.empty() ? symbol : m_overrideSymbol;
    m_interval = interval;
    m_allSessions = allSessions;
    Rebuild();
}

void CExpressionStudy::Rebuild()
{
    // The group name is cleared even when the early return below leaves the evaluators in place.
    m_groupName.clear();
    if (m_symbol.empty() || m_interval.empty())
        return;
    m_eval.reset();
    m_nameEval.reset();
    m_namePending = 0;
    m_rebuilt = 1;
    // Fixed flag 0 and attach option 0: the expression always runs at the chart's interval.
    m_eval = MakeEvaluator(m_symbol, m_text, m_interval, 0, 0);
    m_dataMax = m_dataMin = 0.0;
    const std::string series = RankCategorySeries(m_category);
    if (series.empty())
        return;
    // The name formula has an empty interval and no bar count, and it is kept only when it parses
    // without errors.
    auto name = std::make_unique<TParser>(m_symbol, std::string(), series, 0);
    name->Parse(1, 0, 1, 0);
    if (name->GetErrorCount() == 0) {
        m_nameEval = std::move(name);
        m_namePending = 1;
    }
}

int CExpressionStudy::NeedsRecalc()
{
    // A resolved name reports 1 once, even while the main evaluator is still pending; an empty
    // name text keeps the lookup waiting.
    if (m_namePending) {
        if (!m_nameEval) {
            m_namePending = 0;
        } else if (m_nameEval->IsComputed()) {
            const std::string name = m_nameEval->GetValueText();
            if (!name.empty()) {
                m_groupName = name;
                m_namePending = 0;
                return 1;
            }
        }
    }
    if (!m_eval || m_eval->IsRequestPending(0))
        return 0;
    // m_rebuilt forces 1 until Draw clears it; after that only the evaluator's changed flag
    // counts.
    return m_rebuilt ? 1 : m_eval->IsChanged();
}

int CExpressionStudy::EditProperties(QWidget* parent)
{
    // Any dialog result other than 1 means cancel: 2 is returned and nothing is refreshed.
    if (RunStudyPrefsDialog(parent, *this) != 1)
        return 2;
    Refresh();
    return 1;
}

int CExpressionStudy::WriteBlock(QIODevice& file)
{
    WriteBarBasics(file);
    WriteRecordLine(file, "<BarExpression>\n");
    WriteStyleLines(file);
    WriteRecordLine(file, "OverrideSymbol=%s\n", m_overrideSymbol);
    WriteRecordLine(file, "Category=%s\n", m_category);
    WriteYesNoLine(file, "AxisLeft", m_axisLeft != 0);
    WriteYesNoLine(file, "AxisRight", m_axisRight != 0);
    // The expression is written in the plain form, which the keyed reader below reads back with
    // ReadPlainExpressionBlock.
    WriteRecordLine(file, "<ExpressionExpression>\n");
    WritePlainExpressionBlock(file, m_text);
    WriteRecordLine(file, "</BarExpression>\n");
    return 1;
}

int CExpressionStudy::ReadBlock(QIODevice& file, double fileVersion)
{
    // Cleared first, so a block without a Category key leaves no category.
    m_category.clear();
    // The epsilon lets a version stored as slightly under 1.01 still count as 1.01.
    if (fileVersion >= 1.01 - 1e-9)
        ReadBarBasics(file, fileVersion);
    switch (OpenStudyBlock(file, fileVersion, "<BarExpression>")) {
    case StudyBlockForm::Keyed: {
        uint32_t dotColor = kAbsentColor;
        int dotThickness = 0;
        ReadKeyedLines(file, "</BarExpression>", [&](const std::string& line) {
            const std::string key = UpperKeyOfLine(line);
            const std::string value = TextAfterEquals(line);
            // Style keys are tried first; keys that neither this nor the chain below know are
            // ignored.
            if (ReadStyleKey(key, value, dotColor, dotThickness)) return;
            if (key == "CATEGORY") m_category = value;
            else if (key == "OVERRIDESYMBOL") m_overrideSymbol = value;
            else if (key == "<EXPRESSIONEXPRESSION>") m_text = ReadPlainExpressionBlock(file);
        });
        SettleReadStyle(dotColor, dotThickness);
        break;
    }
    case StudyBlockForm::Positional: {
        PositionalLines in(file);
        ReadPositionalStyle(in);
        m_axisLeft = in.Flag();
        m_axisRight = in.Flag();
        m_text = in.Expression();
        // The positional form carries no dot style, so the dot colour and thickness follow the
        // line's.
        SettleReadStyle(kAbsentColor, 0);
        break;
    }
    case StudyBlockForm::Unreadable:
        break;
    }
    // Whatever form was read, the rest of the block up to the next boundary is passed over.
    SkipToBoundary(file);
    return 1;
}

// --- formula study -------------------------------------------------------------------------------

CFormulaStudy::CFormulaStudy() : CFormulaStudy(std::string(), std::string()) {}

CFormulaStudy::CFormulaStudy(std::string name, std::string text)
    : CFormulaPlotStudy(kStudyFormula, std::move(name), std::move(text))
{
    // New formula studies go in the price pane with name labels, data and extended lines on and
    // markers off.
    m_pricePane = 1;
    m_showNameLabels = 1;
    m_showData = 1;
    m_showMarker = 0;
    m_extendLines = 1;
    m_dialogTemplate = 1;
}

CFormulaStudy::~CFormulaStudy() = default;

void CFormulaStudy::SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions)
{
    m_symbol = symbol;
    m_interval = interval;
    m_allSessions = allSessions;
    Rebuild();
}

void CFormulaStudy::Rebuild()
{
    if (m_symbol.empty() || m_interval.empty())
        return;
    m_eval.reset();
    m_dataMax = m_dataMin = 0.0;
    // The formula's own interval text chooses both the interval and whether it is fixed; see
    // ResolveUserInterval.
    const auto [interval, fixed] = ResolveUserInterval(m_userInterval, m_interval);
    m_rebuilt = 1;
    // Attach option 1, whereas the expression study passes 0.
    m_eval = MakeEvaluator(m_symbol, m_text, interval, fixed, 1);
}

int CFormulaStudy::NeedsRecalc()
{
    if (!m_eval || m_eval->IsRequestPending(0))
        return 0;
    // Same rule as the expression study, without the group-name lookup.
    return m_rebuilt ? 1 : m_eval->IsChanged();
}

void CFormulaStudy::ToValues(StudyFormulaValues& v) const
{
    v.name = QString::fromStdString(m_name);
    v.formula = QString::fromStdString(m_text);
    v.userInterval = QString::fromStdString(m_userInterval);
    v.lineThickness = m_lineThickness;
    v.lineColor = m_lineColor;
    v.dotThickness = m_dotThickness;
    v.dotColor = m_dotColor;
    v.plotType = m_plotType;
    // The int flags become bools for the dialog, and FromValues turns them back into 0 or 1.
    v.axisLeft = m_axisLeft != 0;
    v.axisRight = m_axisRight != 0;
    v.showNameLabels = m_showNameLabels != 0;
    v.showData = m_showData != 0;
    v.showMarkers = m_showMarker != 0;
    v.extendLines = m_extendLines != 0;
    v.pricePane = m_pricePane != 0;
    v.dontPlotZero = m_dontPlotZeros != 0;
}

void CFormulaStudy::FromValues(const StudyFormulaValues& v)
{
    m_name = v.name.toStdString();
    m_text = v.formula.toStdString();
    m_userInterval = v.userInterval.toStdString();
    m_lineThickness = v.lineThickness;
    m_lineColor = v.lineColor;
    m_dotThickness = v.dotThickness;
    m_dotColor = v.dotColor;
    // An out-of-range plot type from the dialog is clamped, e.g. 9 becomes 5 (Histogram).
    m_plotType = std::clamp(v.plotType, 0, 5);
    m_axisLeft = v.axisLeft;
    m_axisRight = v.axisRight;
    m_showNameLabels = v.showNameLabels;
    m_showData = v.showData;
    m_showMarker = v.showMarkers;
    m_extendLines = v.extendLines;
    m_pricePane = v.pricePane;
    m_dontPlotZeros = v.dontPlotZero;
}

int CFormulaStudy::EditProperties(QWidget* parent)
{
    const auto& run = GetFormulaStudyDialogs().runStudyFormula;
    // With no dialog registered, the call is treated as cancelled.
    if (!run)
        return 2;
    StudyFormulaValues values;
    ToValues(values);
    if (run(parent, values, false) != 1)
        return 2;
    FromValues(values);
    return 1;
}

int CFormulaStudy::WriteBlock(QIODevice& file)
{
    WriteBarBasics(file);
    WriteRecordLine(file, "<BarFormula>\n");
    WriteStyleLines(file);
    WriteRecordLine(file, "UserInterval=%s\n", m_userInterval);
    WriteYesNoLine(file, "AxisLeft", m_axisLeft != 0);
    WriteYesNoLine(file, "AxisRight", m_axisRight != 0);
    WriteYesNoLine(file, "ShowNameLabels", m_showNameLabels != 0);
    WriteYesNoLine(file, "ShowData", m_showData != 0);
    WriteYesNoLine(file, "ExtendLines", m_extendLines != 0);
    WriteYesNoLine(file, "ShowMarker", m_showMarker != 0);
    WriteYesNoLine(file, "PricePane", m_pricePane != 0);
    WriteYesNoLine(file, "DontPlotZeros", m_dontPlotZeros != 0);
    WriteRecordLine(file, "<FormulaExpression>\n");
    // Written with WriteExpressionBlock, which pairs with the ReadExpressionBlock call in
    // ReadBlock.
    WriteExpressionBlock(file, m_text);
    WriteRecordLine(file, "</BarFormula>\n");
    return 1;
}

int CFormulaStudy::ReadBlock(QIODevice& file, double fileVersion)
{
    // Unlike the expression study, the bar basics are read for every file version.
    ReadBarBasics(file, fileVersion);
    uint32_t dotColor = kAbsentColor;
    int dotThickness = 0;
    switch (OpenStudyBlock(file, fileVersion, "<BarFormula>")) {
    case StudyBlockForm::Keyed:
        ReadKeyedLines(file, "</BarFormula>", [&](const std::string& line) {
            const std::string key = UpperKeyOfLine(line);
            const std::string value = TextAfterEquals(line);
            // The yes value is worked out for every line but used only by the flag keys below.
            const int yes = IsYesText(value) ? 1 : 0;
            if (ReadStyleKey(key, value, dotColor, dotThickness)) return;
            if (key == "<FORMULAEXPRESSION>") m_text = ReadExpressionBlock(file);
            else if (key == "USERINTERVAL") m_userInterval = value;
            else if (key == "SHOWNAMELABELS") m_showNameLabels = yes;
            else if (key == "SHOWDATA") m_showData = yes;
            else if (key == "EXTENDLINES") m_extendLines = yes;
            else if (key == "SHOWMARKER") m_showMarker = yes;
            else if (key == "PRICEPANE") m_pricePane = yes;
            else if (key == "DONTPLOTZEROS") m_dontPlotZeros = yes;
        });
        break;
    case StudyBlockForm::Positional: {
        // The flags each version had: axes and name labels; show data and marker from 1.03;
        // line extension from 1.05.
        PositionalLines in(file);
        ReadPositionalStyle(in);
        m_axisLeft = in.Flag();
        m_axisRight = in.Flag();
        m_showNameLabels = in.Flag();
        // Older positional blocks lack these flags, so the fields keep their constructor values.
        if (fileVersion >= 1.03 - 1e-9) {
            m_showData = in.Flag();
            m_showMarker = in.Flag();
        }
        if (fileVersion >= 1.05 - 1e-9)
            m_extendLines = in.Flag();
        m_text = in.Expression();
        break;
    }
    case StudyBlockForm::Unreadable:
        // An unreadable block returns before SettleReadStyle, so the style keeps its previous
        // values.
        SkipToBoundary(file);
        return 1;
    }
    // Both readable forms settle the dot style from what they read, or from its absence.
    SettleReadStyle(dotColor, dotThickness);
    SkipToBoundary(file);
    return 1;
}

// --- colour study --------------------------------------------------------------------------------

CColorStudy::CColorStudy()
{
    m_studyType = kStudyColor;
    // It paints the background of the price pane's bars.
    m_pricePane = 1;
    // Rules are added through AddRule or FromValues; the colour study has no formula text of its
    // own.
    m_dialogTemplate = 1;
}

CColorStudy::~CColorStudy() = default;

void CColorStudy::AddRule(std::string formula, uint32_t color)
{
    // Formula and colour are pushed together so rule i keeps colour i.
    m_formulas.push_back(std::move(formula));
    m_colors.push_back(color);
}

void CColorStudy::SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions)
{
    m_symbol = symbol;
    m_interval = interval;
    m_allSessions = allSessions;
    Rebuild();
}

void CColorStudy::Rebuild()
{
    // The history flag is reset even when the early return below keeps the old evaluators.
    m_historyRequested = 0;
    if (m_symbol.empty() || m_interval.empty())
        return;
    m_evals.clear();
    const auto [interval, fixed] = ResolveUserInterval(m_userInterval, m_interval);
    for (const std::string& formula : m_formulas) {
        auto p = std::make_unique<TParser>(m_symbol, interval, formula, std::max(m_visibleBars, 0));
        p->SetStudyInterval(fixed, interval, m_allSessions);
        // Parsed with the same arguments as a formula study's evaluator.
        p->Parse(1, 1, 1, 1);
        // A rule with errors keeps its place (rule i keeps colour i) and never colours a bar.
        if (p->GetErrorCount() != 0)
            p.reset();
        m_evals.push_back(std::move(p));
    }
    m_rebuilt = 1;
}

int CColorStudy::NeedsRecalc()
{
    // Any pending rule holds off a recalculation; without any live evaluator only m_rebuilt
    // counts.
    bool anyEval = false, changed = false;
    for (const auto& e : m_evals) {
        if (!e)
            continue;
        anyEval = true;
        if (e->IsRequestPending(0))
            return 0;
        changed = changed || e->IsChanged();
    }
    if (!anyEval)
        return m_rebuilt;
    return changed ? 1 : m_rebuilt;
}

int CColorStudy::CalcMinMax()
{
    // The colour study has no scale; the range is pinned to zero and 1 is returned on every call.
    m_dataMax = m_dataMin = 0.0;
    return 1;
}

void CColorStudy::Draw(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    ClearLists();
    const int spacing = BarSpacingOf(doc);
    const int leftEdge = std::max(m_paneRect.left, leftLimit ? *leftLimit : m_paneRect.left);
    if (!m_formulas.empty() && m_barTimeCount > 0 && m_barTimes && !m_paneRect.isEmpty()) {
        const FeedTime firstVisible = m_barTimes[0], lastVisible = m_barTimes[m_barTimeCount - 1];
        bool anyVisible = false, reachedFirst = false;
        int previousX = -1;
        bool haveNewerBar = false;
        std::uint32_t newerBar = 0;   // the bar of the offset before (newer), which ends a period
        // All rules are read in blocks of the visible bar count plus 16, clamped by BlockValues.
        BlockValues values(m_evals, m_barTimeCount + 16);
        // Offsets run back from the newest bar, bounded like ValueWalk's limit.
        for (int offset = 0; offset > -1000000; --offset) {
            bool evaluated = false;
            bool colored = false;
            uint32_t color = 0;
            std::uint32_t bar = 0;
            // Rules are tried in order, and the first whose value is neither zero nor the sentinel
            // gives the colour: with rules A = 0 and B = 1 at a bar, B's colour is used, and if A
            // is also 1, A wins.
            for (size_t i = 0; i < m_evals.size(); ++i) {
                if (!m_evals[i])
                    continue;
                double v = 0.0;
                std::uint32_t t = 0;
                if (!values.At(i, offset, &v, &t))
                    continue;
                // The bar for this offset is the newest real bar among the rules read before the
                // break.
                if (!evaluated || (!IsNoBar(t) && (IsNoBar(bar) || t > bar)))
                    bar = t;
                evaluated = true;
                if (v != 0.0 && v != kSmallestPositive) {
                    // A formula without a colour of its own index has none to give.
                    if (i < m_colors.size()) {
                        colored = true;
                        color = m_colors[i];
                    }
                    break;
                }
            }
            // The flags are cleared after offset 0 is read, whether or not any rule had a value
            // there.
            if (offset == 0) {
                m_rebuilt = 0;
                for (const auto& e : m_evals)
                    if (e)
                        e->ClearChanged();
            }
            // An offset where no rule has a value, or only barless ones, ends the painting.
            if (!evaluated || IsNoBar(bar))
                break;
            const std::uint32_t periodLimit = newerBar;
            // The period limit is the previous offset's bar, so a longer interval's colour spans
            // up to the newer value.
            const ValueBars at = PlaceValueBar(m_barTimes, m_barTimeCount, bar, haveNewerBar ? &periodLimit : nullptr);
            haveNewerBar = true;
            newerBar = bar;
            if (at.first < 0)
                break;
            // Bars newer than the last visible bar, when the chart is scrolled back, are not
            // painted but still set the period limit.
            if (bar <= lastVisible) {
                anyVisible = true;
                auto columnOf = [&](int k) { return NewestBarX(spacing) - (m_barTimeCount - 1 - k) * spacing; };
                const int x = columnOf(at.first);
                // A longer interval's colour covers its own period's bars, up to the next column.
                const int right = at.last != at.first ? columnOf(at.last) + spacing : previousX;
                // A right edge below 0 means none, and FillBarColumn then uses a width of its own.
                if (colored && (right < 0 || x < right))
                    FillBarColumn(painter, m_paneRect, x, right, color, spacing);
                if (x <= leftEdge) {
                    reachedFirst = true;
                    break;
                }
                // With fill off, previousX stays -1, so every bar gets a column only as wide as
                // its spacing.
                previousX = m_fill ? x : -1;
            }
            if (bar <= firstVisible) {
                reachedFirst = true;
                break;
            }
        }
        // When the walk ran out before the first visible bar and nothing is pending, every live
        // rule asks for more history at once.
        if (anyVisible && !reachedFirst) {
            bool pending = false;
            for (const auto& e : m_evals)
                pending = pending || (e && e->IsRequestPending(0));
            if (!pending) {
                m_historyRequested = 1;
                for (const auto& e : m_evals)
                    if (e)
                        e->LoadMoreBars(0, m_barTimeCount - 1);
            }
        }
    }
    // Without rules there is nothing to wait for: the label drawn, the rebuild is shown.
    if (m_formulas.empty())
        m_rebuilt = 0;
    // The title label is drawn on every call, with or without rules.
    DrawLabelText(painter, GetTitle(), false);
}

void CColorStudy::ToValues(ColorStudyValues& v) const
{
    v.formulas.clear();
    for (const std::string& f : m_formulas)
        v.formulas.push_back(QString::fromStdString(f));
    // Colours are copied as they are, so the two lists can differ in length.
    v.colors = m_colors;
    v.name = QString::fromStdString(m_name);
    v.userInterval = QString::fromStdString(m_userInterval);
    v.axisLeft = m_axisLeft != 0;
    v.axisRight = m_axisRight != 0;
    v.fillTimeFrame = m_fill != 0;
}

void CColorStudy::FromValues(const ColorStudyValues& v)
{
    m_formulas.clear();
    for (const QString& f : v.formulas)
        m_formulas.push_back(f.toStdString());
    // FromValues does not rebuild; EditProperties calls Refresh after it.
    m_colors = v.colors;
    m_name = v.name.toStdString();
    m_userInterval = v.userInterval.toStdString();
    m_axisLeft = v.axisLeft;
    m_axisRight = v.axisRight;
    m_fill = v.fillTimeFrame;
}

int CColorStudy::EditProperties(QWidget* parent)
{
    const auto& run = GetFormulaStudyDialogs().runColorStudy;
    // With no dialog registered, the call is treated as cancelled.
    if (!run)
        return 2;
    ColorStudyValues values;
    ToValues(values);
    if (run(parent, values) != 1)
        return 2;
    FromValues(values);
    Refresh();
    return 1;
}

int CColorStudy::WriteBlock(QIODevice& file)
{
    WriteBarBasics(file);
    WriteRecordLine(file, "<ColorStudyDetail>\n");
    WriteRecordLine(file, "StudyName=%s\n", m_name);
    WriteRecordLine(file, "UserInterval=%s\n", m_userInterval);
    WriteYesNoLine(file, "AxisLeft", m_axisLeft != 0);
    WriteYesNoLine(file, "AxisRight", m_axisRight != 0);
    WriteYesNoLine(file, "Fill", m_fill != 0);
    // The loop runs over the longer list, and each colour is written before its expression: three
    // formulas and two colours give colour, expression, colour, expression, expression.
    for (size_t i = 0; i < m_formulas.size() || i < m_colors.size(); ++i) {
        if (i < m_colors.size())
            WriteRecordLine(file, "Color=%lu\n", (unsigned long)m_colors[i]);
        if (i < m_formulas.size()) {
            WriteRecordLine(file, "<ColorExpression>\n");
            WriteExpressionBlock(file, m_formulas[i]);
        }
    }
    WriteRecordLine(file, "</ColorStudyDetail>\n");
    return 1;
}

int CColorStudy::ReadBlock(QIODevice& file, double fileVersion)
{
    ReadBarBasics(file, fileVersion);
    // Only the keyed form is read; any other form is skipped up to the boundary.
    if (OpenStudyBlock(file, fileVersion, "<ColorStudyDetail>", false) != StudyBlockForm::Keyed) {
        SkipToBoundary(file);
        return 1;
    }
    // Colours and formulas are appended in file order, so a colour and the expression after it
    // share an index when both lists start out the same length.
    ReadKeyedLines(file, "</ColorStudyDetail>", [&](const std::string& line) {
        const std::string key = UpperKeyOfLine(line);
        const std::string value = TextAfterEquals(line);
        if (key == "STUDYNAME") m_name = value;
        else if (key == "USERINTERVAL") m_userInterval = value;
        else if (key == "AXISLEFT") m_axisLeft = IsYesText(value) ? 1 : 0;
        else if (key == "AXISRIGHT") m_axisRight = IsYesText(value) ? 1 : 0;
        else if (key == "FILL") m_fill = IsYesText(value) ? 1 : 0;
        else if (key == "COLOR") m_colors.push_back(ParseColorField(value));
        else if (key == "<COLOREXPRESSION>") m_formulas.push_back(ReadExpressionBlock(file));
    });
    // Whatever is left up to the boundary is passed over, so the chart reader finds its own line
    // next.
    SkipToBoundary(file);
    return 1;
}
