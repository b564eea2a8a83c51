#include "xogrid_wnd.h"

#include "plugin_text_io.h"
#include "xogrid_props_dlg.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMinWidth = 4;
constexpr int kStartBars = 200, kMaxBars = 5000;
// A paint draws at most this many boxes: a tiny box size must not stall the window.
constexpr int kMaxBoxesPerPaint = 20000;
constexpr std::uint32_t kLightGrey = 0xC0C0C0;

} // namespace

CXoGridWnd::CXoGridWnd(CPluginHost* host, QWidget* parent, const TqLogFont* font)
    : ChartWindowBase(host, parent, font, "PNF")
{
    RequestData();
    show();
}

void CXoGridWnd::RequestData()
{
    if (!OpenRecordSet(kStartBars))
        return;
    m_open = m_set->GetFieldIx("Open");
    m_high = m_set->GetFieldIx("High");
    m_low = m_set->GetFieldIx("Low");
    m_close = m_set->GetFieldIx("Close");
    StartColumnRequest(kStartBars);
}

void CXoGridWnd::Layout(bool force) { LayoutColumns(force, kStartBars); }

void CXoGridWnd::ForgetAlerts()
{
    m_lastPatternTime = 0;
}

std::string CXoGridWnd::Title() const { return m_title + ", Point-n-Figure"; }

bool CXoGridWnd::RunProperties() { return RunXoGridProperties(this, m_s); }

int CXoGridWnd::MinBarWidth() const { return kMinWidth; }

// --- persistence -------------------------------------------------------------------------------

int CXoGridWnd::Save(TqStream* f)
{
    using namespace tqkit;
    WriteBlockHead(f, kGuidText);
    WriteColorLine(f, "BG", m_s.bg);
    WriteColorLine(f, "FG", m_s.fg);
    WriteColorLine(f, "Grid", m_s.grid);
    WriteYesNoLine(f, "PriceGrid", m_s.priceGrid);
    WriteYesNoLine(f, "LogScale", m_s.logScale);
    WriteYesNoLine(f, "AutoScale", m_s.autoScale);
    WriteIntLine(f, "BarSpacing", m_s.barSpacing);
    WriteIntLine(f, "BarWidth", m_s.barWidth);
    const std::pair<const char*, std::uint32_t> colors[] = {
        {"ReversalColor", m_s.reversalColor}, {"LastColor", m_s.lastColor}, {"GapColor", m_s.gapColor},
        {"TodayColorX", m_s.todayX}, {"TodayColorO", m_s.todayO}, {"OtherDayColorX", m_s.otherX},
        {"OtherDayColorO", m_s.otherO}};
    for (const auto& [key, value] : colors)
        WriteIntLine(f, key, value);
    WriteYesNoLine(f, "ShowLast", m_s.showLast);
    WriteYesNoLine(f, "ShowGaps", m_s.showGaps);
    WriteYesNoLine(f, "ShowBreakout", m_s.showBreakout);
    // Four decimals as the block has always had them, more where four would not read back
    // exactly (a forex box of 0.00005 is no box of 0).
    WriteKeyLine(f, "BoxSize", ExactDecimalText(m_s.boxSize, 4));
    WriteKeyLine(f, "Reversal", ExactDecimalText(m_s.reversal, 4));
    static const char* const methods[] = {"Open", "High", "Low", "Close", "HighLow"};
    WriteKeyLine(f, "DrawMethod", methods[std::clamp(m_s.drawMethod, 0, 4)]);
    const std::pair<const char*, bool> alerts[] = {
        {"AlertDoubleTop", m_s.alertDoubleTop}, {"AlertDoubleBottom", m_s.alertDoubleBottom},
        {"AlertTripleTop", m_s.alertTripleTop}, {"AlertTripleBottom", m_s.alertTripleBottom}};
    for (const auto& [key, value] : alerts)
        WriteYesNoLine(f, key, value);
    WriteKeyLine(f, "AlertWave", m_s.alertWave);
    WriteYesNoLine(f, "ShowAfterCompletion", m_s.showAfterCompletion);
    WriteYesNoLine(f, "CursorWindow", m_s.cursorWindow);
    WriteYesNoLine(f, "CursorTracking", m_s.cursorTracking);
    // Written and read by the same pair of helpers, so the rectangle comes back as it was.
    WriteRectLine(f, "CursorWindowRect", tqkit::chartwnd::TqRectOf(m_cursorWindow.rect));
    return EndBlock(f, kGuidText);
}

int CXoGridWnd::Load(TqStream* f, int keepCurrent)
{
    using namespace tqkit;
    return LoadBlock(f, keepCurrent, kGuidText, [&](const std::string& key, const std::string& value, const std::string&) {
        const auto color = [&] { return std::uint32_t(std::strtoul(value.c_str(), nullptr, 10)); };
        const auto number = [&] { return std::strtod(value.c_str(), nullptr); };
        if (key == "REVERSALCOLOR") m_s.reversalColor = color();
        else if (key == "LASTCOLOR") m_s.lastColor = color();
        else if (key == "GAPCOLOR") m_s.gapColor = color();
        else if (key == "TODAYCOLORX") m_s.todayX = color();
        else if (key == "TODAYCOLORO") m_s.todayO = color();
        else if (key == "OTHERDAYCOLORX") m_s.otherX = color();
        else if (key == "OTHERDAYCOLORO") m_s.otherO = color();
        else if (key == "SHOWGAPS") m_s.showGaps = IsYes(value);
        else if (key == "SHOWBREAKOUT") m_s.showBreakout = IsYes(value);
        // A box size that is not above 0 (or not a number) keeps the one in force; a negative
        // reversal likewise.
        else if (key == "BOXSIZE") { const double v = number(); if (v > 0 && std::isfinite(v)) m_s.boxSize = PnfSaneBoxSize(v); }
        else if (key == "REVERSAL") { const double v = number(); if (v >= 0 && std::isfinite(v)) m_s.reversal = v; }
        else if (key == "DRAWMETHOD")
            m_s.drawMethod = value == "Open" ? kPnfOpen : value == "High" ? kPnfHigh : value == "Low" ? kPnfLow
                           : value == "Close" ? kPnfClose : kPnfHighLow;
        else if (key == "ALERTDOUBLETOP") m_s.alertDoubleTop = IsYes(value);
        else if (key == "ALERTDOUBLEBOTTOM") m_s.alertDoubleBottom = IsYes(value);
        else if (key == "ALERTTRIPLETOP") m_s.alertTripleTop = IsYes(value);
        else if (key == "ALERTTRIPLEBOTTOM") m_s.alertTripleBottom = IsYes(value);
        else if (key == "ALERTWAVE") m_s.alertWave = value;
        else if (key == "SHOWAFTERCOMPLETION") m_s.showAfterCompletion = IsYes(value);
    });
}

// --- painting ----------------------------------------------------------------------------------

void CXoGridWnd::PaintPass(QPainter& p, const QColor& background)
{
    tqsdk::PluginReadLock read(m_set);
    if (!ReadyToPaint())
        return;
    long first = 0, last = -1;
    const int count = m_set->GetRecRange(&first, &last) ? int(last - first + 1) : 0;
    if (count > 0) {
        std::uint8_t priceType = m_set->GetPriceType(m_close);
        if (priceType == 0)
            priceType = 12;
        std::uint16_t server[8] = {};
        if (m_feed)
            m_feed->GetServerTime(server);
        const int serverDay = server[0] * 10000 + server[1] * 100 + server[3];
        std::vector<PnfBar> bars;
        bars.reserve(size_t(count));
        for (long r = first; r <= last; ++r) {
            PnfBar b;
            b.complete = m_set->GetRecDouble(r, m_high, &b.high) && m_set->GetRecDouble(r, m_low, &b.low) &&
                         m_set->GetRecDouble(r, m_open, &b.open) && m_set->GetRecDouble(r, m_close, &b.close);
            m_set->GetETime(r, 1, &b.time);
            int y = 0, m = 0, d = 0;
            tqsdk::EncodedTimeToYMD(b.time, &y, &m, &d);
            b.day = y * 10000 + m * 100 + d;
            b.today = b.time != 0 && b.day == serverDay;
            bars.push_back(b);
        }
        PnfSettings settings;
        settings.boxSize = m_s.boxSize;
        settings.reversal = m_s.reversal;
        settings.method = m_s.drawMethod;
        settings.showAfterCompletion = m_s.showAfterCompletion;
        settings.alertDoubleBottom = m_s.alertDoubleBottom;
        settings.alertTripleBottom = m_s.alertTripleBottom;
        const PnfResult built = BuildPointAndFigure(bars, settings, m_scroll < 0);
        const auto& recs = built.records;   // newest first
        const int stride = m_s.barWidth + m_s.barSpacing;
        const int columnSlots = std::max(0, (m_chart.right() - 11 - m_s.barWidth - m_chart.left()) / std::max(1, stride) + 1);
        const int columnCount = PnfColumnCount(recs);
        const bool fills = columnCount > columnSlots;
        const PnfPattern pattern = FindPnfPattern(recs, settings, columnSlots);

        // Data range over the drawn columns and the levels of the newest one.
        if (!recs.empty()) {
            double high = recs.front().Upper(), low = recs.front().Lower();
            int column = 1, direction = recs.front().direction;
            for (const PnfRecord& r : recs) {
                if (r.direction != direction) {
                    direction = r.direction;
                    if (++column > columnSlots)
                        break;
                }
                high = std::max(high, r.Upper());
                low = std::min(low, r.Lower());
            }
            for (double level : {pattern.breakout, pattern.reversal}) {
                high = std::max(high, level);
                low = std::min(low, level);
            }
            m_dataHigh = high;
            m_dataLow = low;
        } else if (built.lastPrice != 0) {
            // No column yet (a box large against the price makes none): the scale still shows
            // where the price stands, a box's reach around it, and no prices below zero under a
            // price above it.
            const double reach = std::max(settings.boxSize, settings.reversal);
            m_dataHigh = built.lastPrice + reach;
            m_dataLow = built.lastPrice - reach;
            if (built.lastPrice > 0)
                m_dataLow = std::max(m_dataLow, 0.0);
        }
        if (m_s.showLast && built.lastPrice != 0) {
            m_dataHigh = std::max(m_dataHigh, built.lastPrice);
            m_dataLow = std::min(m_dataLow, built.lastPrice);
        }
        const double multiplier = tqkit::PriceMultiplier(priceType);
        DrawPriceAxis(p, m_dataHigh, m_dataLow, priceType);
        tqkit::PriceScale scale{m_chart, m_shownHigh, m_shownLow, m_s.logScale};
        m_tracker.scale = scale;
        m_tracker.multiplier = multiplier;

        // Columns from the newest leftwards; records of one direction share a column.
        m_cursorWindow.items.clear();
        std::vector<tqkit::CursorTracker::Column> positions;
        int x = m_chart.right() - m_s.barWidth - 11, passed = 0, direction = 0, budget = kMaxBoxesPerPaint;
        double columnHigh = 0, columnLow = 0;
        auto finishColumn = [&] {
            if (direction != 0 && m_tracker.ReadsColumn(passed)) {
                const std::uint32_t itemColor = tqkit::ContrastColor(m_s.bg);
                tqkit::AppendPriceItem(m_cursorWindow.items, columnHigh, itemColor, "High");
                tqkit::AppendPriceItem(m_cursorWindow.items, columnLow, itemColor, "Low");
            }
        };
        for (const PnfRecord& r : recs) {
            if (r.direction != direction) {
                if (direction != 0) {
                    finishColumn();
                    x -= stride;
                    --passed;
                }
                if (x < m_chart.left())
                    break;
                direction = r.direction;
                columnHigh = r.Upper();
                columnLow = r.Lower();
                positions.insert(positions.begin(), {x + m_s.barWidth / 2, r.barTime});
            }
            columnHigh = std::max(columnHigh, r.Upper());
            columnLow = std::min(columnLow, r.Lower());
            const std::uint32_t color = r.direction > 0
                ? (m_s.showGaps && r.gap ? m_s.gapColor : r.today ? m_s.todayX : m_s.otherX)
                : (m_s.showGaps && r.gap ? m_s.gapColor : r.today ? m_s.todayO : m_s.otherO);
            // One glyph per box, however low the boxes are: a box's glyph is what the chart counts.
            const double topBoxes = PnfBoxesOf(r.Upper(), settings.boxSize);
            for (int k = 0; k < r.boxes && budget > 0; ++k, --budget) {
                const int top = scale.PriceToY(PnfPriceOfBoxes(topBoxes - k, settings.boxSize));
                const int bottom = scale.PriceToY(PnfPriceOfBoxes(topBoxes - k - 1, settings.boxSize));
                if (bottom <= m_chart.top() || top > m_chart.bottom())
                    continue;   // a box scrolled off the chart is not piled up at its edge
                const int yTop = std::max(top, m_chart.top()), yBottom = std::min(bottom, m_chart.bottom());
                DrawGlyph(p, QRect(QPoint(x, yTop), QPoint(x + m_s.barWidth - 1, std::max(yTop, yBottom - 1))),
                          r.direction, color);
            }
        }
        finishColumn();
        m_tracker.columns = positions;

        const QFontMetrics fm(m_font);
        auto axisLabel = [&](double price, std::uint32_t color) {
            const int y = scale.PriceToY(price);
            if (y < m_chart.top() || y > m_chart.bottom())
                return -1;
            const QString text = PriceText(price, priceType);
            const QRect r(m_axis.left() + 1, y - fm.height() / 2, fm.horizontalAdvance(text) + 2, fm.height());
            const bool back = m_scroll < 0;
            p.fillRect(r, tqkit::ToQColor(back ? kLightGrey : color));
            p.setPen(back ? tqkit::ToQColor(color) : background);
            p.drawText(r, Qt::AlignCenter, text);
            return y;
        };
        // Breakout and reversal bracket from the newest column to the axis.
        if (m_s.showBreakout && pattern.breakout != 0 && pattern.reversal != 0) {
            const int newestX = m_chart.right() - m_s.barWidth - 11;
            const int yb = std::clamp(scale.PriceToY(pattern.breakout), m_chart.top(), m_chart.bottom());
            const int yr = std::clamp(scale.PriceToY(pattern.reversal), m_chart.top(), m_chart.bottom());
            p.setPen(tqkit::ToQColor(m_s.reversalColor));
            p.drawLine(m_chart.right(), yb, newestX, yb);
            p.drawLine(newestX, yb, newestX, yr);
            p.drawLine(newestX, yr, m_chart.right(), yr);
            axisLabel(pattern.breakout, m_s.reversalColor);
            axisLabel(pattern.reversal, m_s.reversalColor);
        }
        if (m_s.showLast && built.lastPrice != 0) {
            const int y = axisLabel(built.lastPrice, m_s.lastColor);
            if (y >= 0)
                tqkit::DrawArrowMark(p, m_s.lastColor, m_axis.left() - 1, y, 0);
        }
        // History growth while the columns do not fill the chart; the raised count reaches the
        // set at the end of this paint.
        if (!fills && GrowRequest(count, 200, kMaxBars))
            update();
        // A pattern is reported once, and only over a full window of columns.
        if (fills && pattern.found && !pattern.name.empty() && pattern.time != m_lastPatternTime) {
            m_lastPatternTime = pattern.time;
            RaiseAlert("PNF(" + m_s.interval + ") " + pattern.name, m_s.alertWave);
        }
        m_tracker.Draw(p, m_s.grid, m_s.bg);
        m_cursorWindow.visible = m_s.cursorWindow;
        m_cursorWindow.Draw(p, m_font, m_tracker.trackedPrice, true);
    }
    SendRequestedCount();
}

void CXoGridWnd::DrawGlyph(QPainter& p, const QRect& cell, int direction, std::uint32_t color)
{
    p.setPen(QPen(tqkit::ToQColor(color), cell.height() > 8 ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    // A margin only where the cell has room for one. Without it the boxes of a column touch, so
    // no row a glyph inks across lies next to another such row, its own or the next box's: a
    // column of boxes two to four pixels high still reads as crosses and rings, one to a box,
    // never as a solid block.
    const bool margin = cell.height() > 4 && cell.width() > 4;
    const QRect r = margin ? cell.adjusted(1, 1, -1, -1) : cell;
    if (direction > 0) {
        if (r.height() >= 3) {
            p.drawLine(r.topLeft(), r.bottomRight());
            p.drawLine(r.bottomLeft(), r.topRight());
        } else if (r.height() == 2) {
            p.drawLine(r.bottomLeft(), r.topRight());   // a rising stroke
        } else {
            p.drawLine(r.left() + r.width() / 4, r.top(), r.right() - r.width() / 4, r.top());
        }
        return;
    }
    if (r.height() >= 5) {
        p.drawEllipse(r);
    } else if (margin) {
        p.drawRect(r.adjusted(0, 0, -1, -1));
    } else if (r.height() == 4) {
        p.drawRect(r.adjusted(0, 0, -1, -2));   // a ring over three rows, the fourth left clear
    } else if (r.height() == 3) {
        // A ring's top and sides over two rows, the third left clear.
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawPoint(r.left(), r.top() + 1);
        p.drawPoint(r.right(), r.top() + 1);
    } else if (r.height() == 2) {
        p.drawLine(r.left(), r.top(), r.right(), r.top());   // a flat stroke over a clear row
    } else {
        // One row a box: the ring's two sides.
        p.drawLine(r.left(), r.top(), r.left() + r.width() / 4 - 1, r.top());
        p.drawLine(r.right() - r.width() / 4 + 1, r.top(), r.right(), r.top());
    }
}
