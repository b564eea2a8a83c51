/*
 * Draws a chart's price series, or one of its two overlay series, from a feed record set.
 * BindFields finds the price, filter and corporate-action fields by name and refreshes the
 * caption. CalcMinMax stores the data range that IsBarInRange and PaintBars rely on, and Draw
 * clears the lists, paints the bars, then refills the cursor lines. Every read of the record set
 * happens under a CFeedReadLock. The overlay index picks the labels, series settings, symbol and
 * axis, and a tick set is drawn only as a close line.
 */
#include "studies/price_study.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "plugin-sdk/include/tq_plugin_feed.h"
#include "util/draw_helpers.h"
#include "util/text_format.h"
#include "marketdata/data_feed.h"
#include "marketdata/data_set_manager.h"

namespace {
// One row per overlay index, picked by Labels(), so the cursor lines of overlay 1 read "#2 Open"
// and so on.
constexpr const char* kLabels[3][4] = {
    {"Open", "High", "Low", "Close"},
    {"#2 Open", "#2 High", "#2 Low", "#2 Close"},
    {"#3 Open", "#3 High", "#3 Low", "#3 Close"},
};

} // namespace

// The overlay is clamped so that every later kLabels[m_overlay] row exists: 5 becomes 2 and -1
// becomes 0.
CPriceStudy::CPriceStudy(int overlay, const CChartDocSettings* doc)
    : m_overlay(std::clamp(overlay, 0, 2)), m_doc(doc)
{
    m_studyType = kStudyPrice;
    m_pricePane = 1;
}

std::string CPriceStudy::GetCaption() const { return m_caption; }

const char* const* CPriceStudy::Labels() const { return kLabels[m_overlay]; }

// Only the main series offers alert formulas; overlays add none. Commas are removed from the
// grouped number, so a thousands separator never reaches the formula text.
void CPriceStudy::GetAlertFormulas(std::vector<std::string>& out, double value)
{
    if (m_overlay != 0)
        return;
    const std::string number = RemoveCommas(FormatGroupedNumber(value));
    out.push_back("Last > " + number);
    out.push_back("Last < " + number);
}

// A bar counts as in range when there is no record set or its fields can't be read. A tick record
// needs its close inside the data range; a bar needs its whole high-low span inside it. With a
// range of 10..20, high 21 and low 15 gives false.
bool CPriceStudy::IsBarInRange(long record)
{
    if (!m_recordSet)
        return true;
    CFeedReadLock lock(m_recordSet);
    if (m_tick) {
        double close = 0.0;
        if (!m_recordSet->GetRecDouble(record, m_closeField, &close))
            return true;
        return m_dataMin <= close && close <= m_dataMax;
    }
    double high = 0.0, low = 0.0;
    if (!m_recordSet->GetRecDouble(record, m_highField, &high) || !m_recordSet->GetRecDouble(record, m_lowField, &low))
        return true;
    return high <= m_dataMax && low >= m_dataMin;
}

// The caption starts as symbol and interval. When the set has a non-empty title, that title with
// the long interval text appended (within the 132-byte buffer) replaces it. Always returns 1.
int CPriceStudy::UpdateCaption()
{
    m_caption = m_symbol + "," + m_interval;
    if (m_recordSet) {
        // The set's title with its interval text appended (long form) in the same 132 bytes.
        char title[132] = {};
        CFeedReadLock lock(m_recordSet);
        if (m_recordSet->GetTitle(title, sizeof title) && title[0]) {
            m_recordSet->GetIntervalString(title, sizeof title, true);
            m_caption = title;
        }
    }
    // Overlays keep only the text before the last comma of the caption.
    if (m_overlay != 0)
        m_caption = TextBeforeLastComma(m_caption);
    return 1;
}

// An overlay with a document takes the left axis only when its series' axisScaleType is 1. The
// main series, or a study with no document, defers to the base class.
int CPriceStudy::UsesLeftAxis() const
{
    if (m_overlay != 0 && m_doc)
        return m_doc->GetSeries(m_overlay).axisScaleType == 1 ? 1 : 0;
    return CChartStudy::UsesLeftAxis();
}

// The mirror of UsesLeftAxis: an overlay uses the right axis only for axisScaleType 0, so any
// other value puts it on neither axis.
int CPriceStudy::UsesRightAxis() const
{
    if (m_overlay != 0 && m_doc)
        return m_doc->GetSeries(m_overlay).axisScaleType == 0 ? 1 : 0;
    return CChartStudy::UsesRightAxis();
}

void CPriceStudy::BuildCursorValues(int cursorOffset, const CChartDocSettings* doc)
{
    // The offset is stored before the list is rebuilt, so FillCursorValues reads the bar the
    // caller asked for.
    m_cursorOffset = cursorOffset;
    m_cursorValues.clear();
    FillCursorValues(doc);
}

void CPriceStudy::FillCursorValues(const CChartDocSettings* doc)
{
    // The argument wins over the stored document; with neither, every colour is 0.
    const CChartDocSettings* d = doc ? doc : m_doc;
    const uint32_t mainColor = d ? d->GetSeries(0).lineColor : 0;
    const uint32_t color = d ? d->GetSeries(m_overlay).lineColor : 0;
    // Only the main series adds the date and time lines, so an overlay doesn't repeat them.
    if (m_overlay == 0)
        AddDateTimeCursorValues(mainColor);
    AddFieldCursorValue(m_openField, color, Labels()[0]);
    AddFieldCursorValue(m_highField, color, Labels()[1]);
    AddFieldCursorValue(m_lowField, color, Labels()[2]);
    AddFieldCursorValue(m_closeField, color, Labels()[3]);
}

// Overlay 1 or 2 takes the document's secondary or tertiary symbol, qualified. Without a document,
// or for the main series, it falls back to m_symbol.
std::string CPriceStudy::OverlaySymbol() const
{
    if (m_overlay == 1 && m_doc)
        return ParseQualifySymbol(m_doc->GetSecondarySymbol());
    if (m_overlay == 2 && m_doc)
        return ParseQualifySymbol(m_doc->GetTertiarySymbol());
    return m_symbol;
}

std::string CPriceStudy::GetFormulaText() const
{
    // Symbol and interval joined by a comma, with the suffix chosen by the all-sessions flag.
    return OverlaySymbol() + "," + m_interval + Colon255Suffix(m_allSessions != 0);
}

void CPriceStudy::SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions)
{
    // An overlay with a document passes its own symbol to the base class in place of the caller's.
    CChartStudy::SetSymbolInterval(m_overlay != 0 && m_doc ? OverlaySymbol() : symbol, interval, allSessions);
}

void CPriceStudy::BindFields()
{
    // m_recordSet must be set here; it is dereferenced without a check.
    m_filterHighField = m_recordSet->GetFieldIx("FilterHigh");
    m_filterLowField = m_recordSet->GetFieldIx("FilterLow");
    m_corpActsField = m_recordSet->GetFieldIx("CorpActs");
    m_openField = m_recordSet->GetFieldIx("Open");
    m_highField = m_recordSet->GetFieldIx("High");
    m_lowField = m_recordSet->GetFieldIx("Low");
    m_closeField = OhlcFieldsOf(*m_recordSet).close;
    // Dropping FilterHigh when FilterLow is missing lets the drawing code test only
    // m_filterHighField before it reads both.
    if (m_filterLowField < 0)
        m_filterHighField = -1;
    // A tick set keeps only the close field, which is all the line style reads.
    if (m_tick) {
        m_filterHighField = m_filterLowField = m_corpActsField = -1;
        m_openField = m_highField = m_lowField = -1;
    }
    // The caption is refreshed so that it follows the newly bound set.
    UpdateCaption();
}

int CPriceStudy::CalcMinMax()
{
    // With no set, or an empty record range, it returns 0 and keeps the old range.
    if (!m_recordSet)
        return 0;
    double maximum = 0.0, minimum = 0.0;
    {
        CFeedReadLock lock(m_recordSet);
        long first = 0, last = 0;
        if (!m_recordSet->GetRecRange(&first, &last))
            return 0;
        // Tick sets take the range of the close field; bars take the highest high and the lowest
        // low.
        if (m_tick) {
            maximum = m_recordSet->GetMaxDoubleInField(m_closeField);
            minimum = m_recordSet->GetMinDoubleInField(m_closeField);
        } else {
            maximum = m_recordSet->GetMaxDoubleInField(m_highField);
            minimum = m_recordSet->GetMinDoubleInField(m_lowField);
        }
    }
    // Returns 1 only when the range changed: computing 10..20 again after 10..20 returns 0.
    if (maximum == m_dataMax && minimum == m_dataMin)
        return 0;
    m_dataMax = maximum;
    m_dataMin = minimum;
    return 1;
}

// A price study's block is just the bar basics, and both directions always report 1.
int CPriceStudy::WriteBlock(QIODevice& file)
{
    WriteBarBasics(file);
    return 1;
}

int CPriceStudy::ReadBlock(QIODevice& file, double fileVersion)
{
    ReadBarBasics(file, fileVersion);
    return 1;
}

void CPriceStudy::DrawCaption(QPainter& painter, const CChartDocSettings* doc)
{
    if (!doc)
        return;
    std::string caption = m_caption;
    // With symbol captions on, the symbol replaces the set's title, kept whole or cut after the
    // colon. The main series then appends the long interval text; snprintf first limits the symbol
    // to 63 characters in the 64-byte buffer.
    if (doc->SymbolCaption()) {
        caption = doc->KeepSymbolPrefix() ? m_symbol : TextAfterColon(m_symbol);
        if (m_overlay == 0 && m_recordSet) {
            // The interval text appended to the symbol, long form, within 63 characters.
            char text[64] = {};
            snprintf(text, sizeof text, "%s", caption.c_str());
            CFeedReadLock lock(m_recordSet);
            m_recordSet->GetIntervalString(text, sizeof text, true);
            caption = text;
        }
    }
    const QFontMetrics fm = painter.fontMetrics();
    // Each tag is a filled box 4 pixels wider than the text, with the text in the chart's
    // background colour over the series' text colour.
    auto tag = [&](int x, int y, const std::string& text, uint32_t background) {
        const QString t = QString::fromStdString(text);
        const QRect r(x, y, fm.horizontalAdvance(t) + 4, fm.height());
        painter.fillRect(r, ColorFromRef(background));
        painter.setPen(ColorFromRef(doc->GetChartBackground()));
        painter.drawText(QPoint(x + 2, y + fm.ascent()), t);
    };
    // Rows stack from the pane's top. The main caption takes row 0 when shown, and each overlay
    // moves down one row more: with the main caption on, overlay 2 sits at top + 2 × line height.
    const int r = m_captionFlag ? 1 : 0;
    if (m_overlay == 0 && m_captionFlag)
        tag(m_paneRect.left, m_paneRect.top, caption, doc->GetSeries(0).textColor);
    else if (m_overlay != 0 && doc->OverlayCaptions()) {
        const std::string prefix = doc->NumberOverlayCaptions() ? (m_overlay == 1 ? "#2: " : "#3: ") : "";
        tag(m_paneRect.left, m_paneRect.top + (r + m_overlay - 1) * fm.height(), prefix + caption,
            doc->GetSeries(m_overlay).textColor);
    }
}

void CPriceStudy::Draw(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    // The lists are cleared before painting, so the axis label added by PaintBars and the cursor
    // lines belong to this repaint only.
    ClearLists();
    if (!doc)
        doc = m_doc;
    PaintBars(painter, doc, leftLimit);
    // One line per value whether the bar under the cursor was drawn, lies off the pane or has
    // no data yet.
    FillCursorValues(doc);
}

void CPriceStudy::PaintBars(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit)
{
    if (!doc)
        return;
    // The caption is drawn inside its own save and restore, so the tag's pen and fill don't carry
    // into the bars.
    painter.save();
    DrawCaption(painter, doc);
    painter.restore();
    const ChartSeriesSettings& series = doc->GetSeries(m_overlay);
    // With no set only the caption is drawn.
    if (!m_recordSet)
        return;
    // A 0..0 range means none has been computed yet, so it is computed lazily here.
    if (m_dataMax == 0.0 && m_dataMin == 0.0)
        CalcMinMax();
    const double tTop = Transform(m_drawTop), tBottom = Transform(m_drawBottom);
    // A flat transformed range leaves no rows to map prices onto, so nothing is drawn.
    if (tTop == tBottom)
        return;

    // w is at least 1, h is its half rounded down and t its half rounded up: w=5 gives h=2 and
    // t=3, while w=4 gives h=2 and t=2.
    const int spacing = BarSpacingOf(doc);
    const int w = std::max(series.barWidth, 1);
    const int h = w / 2;
    const int t = (w + 1) / 2;
    // Tick sets are forced to style 2, the close line. Otherwise chartType 0 draws bars, 1 candles
    // and 2 a line; any other value draws only corporate actions.
    const int style = m_tick ? 2 : series.chartType;
    // The stop lies one spacing left of the limit, so a bar that is only partly visible at the
    // edge is still drawn.
    const int stopX = (leftLimit ? *leftLimit : m_paneRect.left) - spacing;
    const bool byPrevious = doc->ColorByPreviousBar();

    // Each record is drawn whole before the next (older) one: where neighbours overlap, the
    // older bar lies over the newer one, outline included. The brushes and pens are made once;
    // filling with a brush leaves the painter's pen as it is, so a record changes the painter's
    // state only to write a corporate action.
    const QBrush up(ColorFromRef(style == 1 ? series.candlePosColor : series.barPosColor));
    const QBrush down(ColorFromRef(style == 1 ? series.candleNegColor : series.barNegColor));
    const QBrush neutral(ColorFromRef(doc->GetNeutralColor()));
    const QBrush filter(ColorFromRef(doc->GetFilterColor()));
    const QBrush wick(ColorFromRef(series.lineColor));
    // The line style strokes with the bar width; the other styles use this 1-pixel pen only for
    // candle outlines.
    const QPen stylePen = style == 2 ? QPen(ColorFromRef(series.lineColor), w)
                                     : QPen(ColorFromRef(series.lineColor), 1);
    const QPen textPen(ColorFromRef(series.textColor));
    const QFontMetrics fm = painter.fontMetrics();
    QPolygon line;

    painter.save();
    // The close line is drawn without antialiasing.
    if (style == 2)
        painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(stylePen);
    auto row = [&](double v) { return RowOf(tTop, tBottom, v); };
    {
        CFeedReadLock lock(m_recordSet);
        long first = 0, last = 0;
        if (!m_recordSet->GetRecRange(&first, &last)) {
            painter.restore();
            return;
        }
        // The walk runs from the newest record to the oldest, moving x left one spacing per
        // record. The stop is honoured only after a bar has been drawn, so the axis label always
        // goes to the newest record that has data, even one left of the limit.
        int x = NewestBarX(spacing);
        bool drewFirst = false;
        for (long rec = last; rec >= first; --rec, x -= spacing) {
            if (drewFirst && x < stopX)
                break;
            DWORD corp = 0;
            // Corporate action labels sit at the pane's bottom. The pen is switched to the text
            // colour and back, so the bar drawing that follows keeps the style pen.
            if (m_corpActsField >= 0 && m_recordSet->GetRecDWord(rec, m_corpActsField, &corp))
                if (const std::string label = tqsdk::CorporateActionLabel(corp); !label.empty()) {
                    // The line drawn so far lies under the text; the segment reaching this
                    // record goes over it.
                    if (line.size() > 1) {
                        painter.drawPolyline(line);
                        line = QPolygon{line.last()};
                    }
                    painter.setPen(textPen);
                    painter.drawText(QPoint(x, m_paneRect.bottom - 1 - fm.descent()),
                                     QString::fromStdString(label));   // left edge at the bar
                    painter.setPen(stylePen);
                }

            double open = 0, high = 0, low = 0, close = 0;
            const bool hasClose = m_closeField >= 0 && m_recordSet->GetRecDouble(rec, m_closeField, &close);
            if (style == 2) {
                if (hasClose) {
                    // The axis label gets the unclamped row, so a close beyond the pane still
                    // labels its true level, while the line point is clamped into the pane.
                    const int yUnclamped = row(close);
                    if (!drewFirst) {
                        AddAxisLabel(m_recordSet, rec, m_closeField, series.lineColor, yUnclamped);
                        drewFirst = true;
                    }
                    line.append(QPoint(x, ClampToPane(yUnclamped)));
                }
            } else if (style == 0 || style == 1) {
                // A bar or candle needs all four fields bound and readable; an incomplete record
                // draws nothing but still moves x on.
                const bool complete = hasClose && m_openField >= 0 && m_highField >= 0 && m_lowField >= 0
                    && m_recordSet->GetRecDouble(rec, m_openField, &open)
                    && m_recordSet->GetRecDouble(rec, m_highField, &high)
                    && m_recordSet->GetRecDouble(rec, m_lowField, &low);
                if (complete) {
                    int yH = ClampToPane(row(high)), yL = ClampToPane(row(low));
                    // After clamping, yH is made the upper row (the smaller y). yL1 is one row
                    // below the low, so the body covers the low's row.
                    if (yH > yL)
                        std::swap(yH, yL);
                    const int yL1 = yL + 1;
                    const int closeRow = row(close);
                    if (!drewFirst) {
                        AddAxisLabel(m_recordSet, rec, m_closeField, series.lineColor, closeRow);
                        drewFirst = true;
                    }
                    // Direction: against the previous bar's range, or close against open.
                    int direction = close > open ? 1 : -1;
                    // With coloring by the previous bar, both previous values reading 0 gives
                    // neutral. Take a previous high of 20 and a low of 10: a close of 21 is up, 9
                    // is down and 15 is neutral.
                    if (byPrevious) {
                        double ph = 0, pl = 0;
                        m_recordSet->GetRecDouble(rec - 1, m_highField, &ph);
                        m_recordSet->GetRecDouble(rec - 1, m_lowField, &pl);
                        direction = (ph == 0.0 && pl == 0.0) ? 0 : close > ph ? 1 : close < pl ? -1 : 0;
                    } else if (style == 1) {
                        direction = close < open ? -1 : 1;
                    }
                    double fh = 0, fl = 0;
                    // Bars draw the filter band only when both filter values read.
                    const bool hasFilter = m_filterHighField >= 0
                        && m_recordSet->GetRecDouble(rec, m_filterHighField, &fh)
                        && m_recordSet->GetRecDouble(rec, m_filterLowField, &fl);
                    if (style == 0) {
                        if (hasFilter) {
                            // The band reaches from the higher of the bar top and the filter high
                            // to the lower of the filter low and yL1. It is filled before the bar,
                            // so the bar covers its middle.
                            const int top = std::min(yH, ClampToPane(row(fh)));
                            const int bottom = std::max(ClampToPane(row(fl)), yL1);
                            painter.fillRect(QRect(x - h, top, w, bottom - top + 1), filter);
                        }
                        const QBrush& b = direction > 0 ? up : direction < 0 ? down : neutral;
                        painter.fillRect(QRect(x - h, yH, w, yL1 - yH + 1), b);
                        // Close tick on the right, open tick on the left.
                        const int yC = std::max(ClampToPane(closeRow) - h, yH);
                        const int hC = std::max(std::min(w, yL1 - yC), 1);
                        if (high == low) {
                            // When high equals low, a single tick spans both sides: for w=3, h=1
                            // and t=2, so 6 pixels start at x-3.
                            painter.fillRect(QRect(x - t - h, yC, h + 2 * t + 1, hC), b);
                        } else {
                            // For w=3 the close tick covers x+1..x+3 and the open tick x-3..x-1,
                            // each overlapping the 3-pixel body centred at x.
                            painter.fillRect(QRect(x + h, yC, t + 1, hC), b);
                            const int yO = std::max(ClampToPane(row(open)) - h, yH);
                            const int hO = std::max(std::min(w, yL1 + 1 - yO), 1);
                            painter.fillRect(QRect(x - t - h, yO, t + 1, hO), b);
                        }
                    } else {
                        // A candle's band may rest on one filter value: the missing end is the
                        // candle's own.
                        if (m_filterHighField >= 0) {
                            int fTop = yH, fBottom = yL1;
                            if (m_recordSet->GetRecDouble(rec, m_filterHighField, &fh))
                                fTop = ClampToPane(row(fh));
                            if (m_recordSet->GetRecDouble(rec, m_filterLowField, &fl))
                                fBottom = ClampToPane(row(fl));
                            // The band is drawn only when one of its ends differs from the
                            // candle's own.
                            if (fTop != yH || fBottom != yL1)
                                painter.fillRect(QRect(x - h, std::min(fTop, fBottom), w, std::abs(fBottom - fTop) + 1), filter);
                        }
                        // The wick is a full-height column, w wide, in the line colour.
                        painter.fillRect(QRect(x - h, yH, w, yL1 - yH + 1), wick);
                        const int yC = ClampToPane(closeRow), yO = ClampToPane(row(open));
                        // The body is wider than the wick: for w=3, left is x-4 and right is x+5,
                        // 9 pixels; for w=4 it is x-5 to x+5, 10 pixels.
                        const int left = x - (w + 1);
                        const int right = left + 2 * (w + 1) + (w % 2 ? 1 : 0);
                        const int top = std::min(yO, yC);
                        // An open equal to the close still gives a body 1 row high.
                        const int bottom = yO == yC ? yO + 1 : std::max(yO, yC) + 1;
                        const QBrush& b = byPrevious ? (direction > 0 ? up : direction < 0 ? down : neutral)
                                                     : (direction < 0 ? down : up);
                        painter.fillRect(QRect(left, top, right - left, bottom - top), b);
                        const QLine outline[] = {
                            QLine(left, top, left, bottom - 1), QLine(left, bottom - 1, right - 1, bottom - 1),
                            QLine(right - 1, bottom - 1, right - 1, top), QLine(right - 1, top, left, top),
                        };
                        // The outline follows the body's inner edge pixels, drawn with the 1-pixel
                        // style pen.
                        painter.drawLines(outline, 4);
                    }
                }
            }
        }
    }
    // Whatever line is still pending, after the last record or after the last corporate-action
    // split, is stroked here.
    if (style == 2 && !line.isEmpty())
        painter.drawPolyline(line);
    painter.restore();
}
