#include "tribreak_wnd.h"

#include "plugin_text_io.h"
#include "tribreak_props_dlg.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMinWidth = 4;
constexpr int kStartBars = 300, kMaxBars = 5000;
constexpr std::uint32_t kLightGrey = 0xC0C0C0;

} // namespace

CTriBreakWnd::CTriBreakWnd(CPluginHost* host, QWidget* parent, const TqLogFont* font)
    : ChartWindowBase(host, parent, font, "3Pb")
{
    RequestData();
    show();
}

void CTriBreakWnd::RequestData()
{
    if (!OpenRecordSet(kStartBars))
        return;
    m_open = m_set->GetFieldIx("Open");
    m_close = m_set->GetFieldIx("Close");
    StartColumnRequest(kStartBars);
}

void CTriBreakWnd::Layout(bool force) { LayoutColumns(force, kStartBars); }

void CTriBreakWnd::ForgetAlerts()
{
    m_rememberedDirection = 0;
    m_lastAlertTime = 0;
}

std::string CTriBreakWnd::Title() const { return m_title + ", 3 Point Break"; }

bool CTriBreakWnd::RunProperties() { return RunTriBreakProperties(this, m_s); }

int CTriBreakWnd::MinBarWidth() const { return kMinWidth; }

// --- persistence -------------------------------------------------------------------------------

int CTriBreakWnd::Save(TqStream* f)
{
    using namespace tqkit;
    WriteBlockHead(f, kGuidText);
    const std::pair<const char*, std::uint32_t> colors[] = {
        {"BG", m_s.bg}, {"FG", m_s.fg}, {"Grid", m_s.grid}, {"TodayUp", m_s.todayUp},
        {"TodayDown", m_s.todayDown}, {"OtherUp", m_s.otherUp}, {"OtherDown", m_s.otherDown},
        {"BO", m_s.bo}, {"Last", m_s.last}};
    for (const auto& [key, value] : colors)
        WriteColorLine(f, key, value);
    WriteIntLine(f, "BarSpacing", m_s.barSpacing);
    WriteIntLine(f, "BarWidth", m_s.barWidth);
    WriteIntLine(f, "PtBreak", m_s.ptBreak);
    WriteIntLine(f, "PbMethod", m_s.pbMethod);
    const std::pair<const char*, bool> flags[] = {
        {"Alert", m_s.alert}, {"PriceGrid", m_s.priceGrid}, {"LogScale", m_s.logScale},
        {"AutoScale", m_s.autoScale}, {"ShowLast", m_s.showLast}, {"ShowBO", m_s.showBO},
        {"CursorWindow", m_s.cursorWindow}, {"CursorTracking", m_s.cursorTracking},
        {"ShowAfterCompletion", m_s.showAfterCompletion}};
    for (const auto& [key, value] : flags)
        WriteYesNoLine(f, key, value);
    WriteRectLine(f, "CursorWindowRect", tqkit::chartwnd::TqRectOf(m_cursorWindow.rect));
    WriteKeyLine(f, "AlertWave", m_s.alertWave);
    WriteFontLine(f, "Font", m_s.font);
    return EndBlock(f, kGuidText);
}

int CTriBreakWnd::Load(TqStream* f, int keepCurrent)
{
    using namespace tqkit;
    return LoadBlock(f, keepCurrent, kGuidText, [&](const std::string& key, const std::string& value, const std::string& line) {
        const auto color = [&] { return std::uint32_t(std::strtoul(value.c_str(), nullptr, 10)); };
        if (key == "TODAYUP") m_s.todayUp = color();
        else if (key == "TODAYDOWN") m_s.todayDown = color();
        else if (key == "OTHERUP") m_s.otherUp = color();
        else if (key == "OTHERDOWN") m_s.otherDown = color();
        else if (key == "BO") m_s.bo = color();
        else if (key == "LAST") m_s.last = color();
        // Kept as stored, so the block is written back as it was read; the construction takes a
        // count below 1 as a break after every line.
        else if (key == "PTBREAK") m_s.ptBreak = int(ValueInt(line));
        else if (key == "PBMETHOD") m_s.pbMethod = int(ValueInt(line));
        else if (key == "ALERT") m_s.alert = IsYes(value);
        else if (key == "SHOWBO") m_s.showBO = IsYes(value);
        else if (key == "ALERTWAVE") m_s.alertWave = value;
        else if (key == "SHOWAFTERCOMPLETION") m_s.showAfterCompletion = IsYes(value);
        else if (key == "FONT") {
            ParseFont(value, m_s.font);
            MakeFont();
            Layout(true);
        }
    });
}

// --- painting ----------------------------------------------------------------------------------

void CTriBreakWnd::PaintPass(QPainter& p, const QColor& background)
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
        std::vector<TpbBar> bars;
        bars.reserve(size_t(count));
        for (long r = first; r <= last; ++r) {
            TpbBar b;
            b.hasClose = m_set->GetRecDouble(r, m_close, &b.close);
            b.hasOpen = m_open >= 0 && m_set->GetRecDouble(r, m_open, &b.open);
            m_set->GetETime(r, 1, &b.time);
            bars.push_back(b);
        }
        const TpbResult built = BuildThreePointBreak(
            bars, {m_s.ptBreak, m_s.pbMethod, m_s.showAfterCompletion}, m_set->GetIntervalDWord(), m_scroll < 0);
        const auto& cols = built.columns;
        const int stride = m_s.barWidth + m_s.barSpacing;

        // Data range over the columns that fit: a column is taken in before its step is counted,
        // so the one whose step takes x past the chart's left edge is in the range too.
        bool fills = false;
        if (!cols.empty()) {
            double high = cols.back().top, low = cols.back().bottom;
            int x = m_chart.right() - 11;
            for (int i = int(cols.size()) - 2; i >= 0; --i) {
                high = std::max(high, cols[size_t(i)].top);
                low = std::min(low, cols[size_t(i)].bottom);
                x -= stride;
                if (x < m_chart.left())
                    break;
            }
            if (m_s.showLast && built.lastClose != 0) {
                high = std::max(high, built.lastClose);
                low = std::min(low, built.lastClose);
            }
            m_dataHigh = high;
            m_dataLow = low;
        }
        const double multiplier = tqkit::PriceMultiplier(priceType);
        DrawPriceAxis(p, m_dataHigh, m_dataLow, priceType);
        tqkit::PriceScale scale{m_chart, m_shownHigh, m_shownLow, m_s.logScale};
        m_tracker.scale = scale;
        m_tracker.multiplier = multiplier;

        // Columns from the newest leftwards.
        int run = 0;
        m_cursorWindow.items.clear();
        std::vector<tqkit::CursorTracker::Column> positions;
        int x = m_chart.right() - m_s.barWidth - 11, passed = 0;
        for (int i = int(cols.size()) - 1; i >= 0; --i, --passed, x -= stride) {
            if (x < m_chart.left()) {
                fills = true;
                break;
            }
            const TpbColumn& c = cols[size_t(i)];
            int yTop = std::clamp(scale.PriceToY(c.top), m_chart.top(), m_chart.bottom());
            int yBottom = std::clamp(scale.PriceToY(c.bottom), m_chart.top(), m_chart.bottom());
            if (yTop == yBottom)
                ++yBottom;
            const std::uint32_t fill = c.direction > 0 ? (c.today ? m_s.todayUp : m_s.otherUp)
                                                       : (c.today ? m_s.todayDown : m_s.otherDown);
            // The line covers x .. x + width - 1 and yTop .. yBottom - 1, outline included, so
            // the spacing is the background left between two lines.
            const QRect line(QPoint(x, yTop), QPoint(x + m_s.barWidth - 1, yBottom - 1));
            p.fillRect(line, tqkit::ToQColor(m_s.fg));
            p.fillRect(line.adjusted(1, 1, -1, -1), tqkit::ToQColor(fill));
            positions.insert(positions.begin(), {x + m_s.barWidth / 2, c.time});
            if (run == int(cols.size()) - 1 - i && c.direction == cols.back().direction)
                ++run;
            if (m_tracker.ReadsColumn(passed)) {
                const std::uint32_t itemColor = tqkit::ContrastColor(m_s.bg);
                tqkit::AppendDateTimeItems(m_cursorWindow.items, c.time, itemColor);
                tqkit::AppendPriceItem(m_cursorWindow.items, c.top, itemColor, "High");
                tqkit::AppendPriceItem(m_cursorWindow.items, c.bottom, itemColor, "Low");
            }
        }
        m_tracker.columns = positions;

        // Label.
        std::string label = "BarCount(" + std::to_string(run) + ")";
        if (m_s.showAfterCompletion)
            label += " - After";
        label += m_s.pbMethod == kTpbFreshStart ? ", FreshStart" : m_s.pbMethod == kTpbCarryOver ? ", CarryOver" : ", Continuous";
        const QFontMetrics fm(m_font);
        const int labelY = m_caption ? fm.height() : 0;
        const QString labelText = QString::fromStdString(label);
        const QRect labelRect(0, labelY, fm.horizontalAdvance(labelText) + 2, fm.height());
        const bool newestUp = !cols.empty() && cols.back().direction > 0;
        p.fillRect(labelRect, tqkit::ToQColor(newestUp ? m_s.todayUp : m_s.todayDown));
        p.setPen(tqkit::ToQColor(m_s.fg));
        p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, labelText);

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
        // Breakout levels.
        if (m_s.showBO && built.upTrigger != 0 && built.downTrigger != 0) {
            for (const auto& [level, up] : {std::pair{built.upTrigger, true}, std::pair{built.downTrigger, false}}) {
                const int y = scale.PriceToY(level);
                if (y < m_chart.top() || y > m_chart.bottom())
                    continue;
                int from = m_chart.right() - m_s.barWidth - 11;
                for (int i = int(cols.size()) - 1, cx = from; i >= 0 && cx >= m_chart.left(); --i, cx -= stride)
                    if ((up ? cols[size_t(i)].top : cols[size_t(i)].bottom) == level) {
                        from = cx;
                        break;
                    }
                p.setPen(tqkit::ToQColor(m_s.bo));
                p.drawLine(from, y, m_chart.right(), y);
                axisLabel(level, m_s.bo);
            }
        }
        // Last price.
        if (m_s.showLast && built.lastClose != 0) {
            const int y = axisLabel(built.lastClose, m_s.last);
            if (y >= 0)
                tqkit::DrawArrowMark(p, m_s.last, m_axis.left() - 1, y, 0);
        }
        // History growth while the columns do not fill the chart.
        if (!fills && built.firstUsedIndex >= 0 && built.firstUsedIndex <= 50 && GrowRequest(count, 100, kMaxBars))
            update();
        // Reversal alert.
        if (fills && !cols.empty()) {
            const int newest = cols.back().direction;
            if (m_s.alert && newest != m_rememberedDirection && m_rememberedDirection != 0 &&
                built.lastReversalTime > m_lastAlertTime) {
                m_lastAlertTime = built.lastReversalTime;
                const char* kind = newest < 0 ? "Bearish Reversal" : newest > 0 ? "Bullish Reversal" : "Reversal";
                RaiseAlert("3PB(" + m_s.interval + ") " + kind, m_s.alertWave);
            }
            m_rememberedDirection = newest;
        } else if (!cols.empty()) {
            m_rememberedDirection = cols.back().direction;
        }
        m_tracker.Draw(p, m_s.grid, m_s.bg);
        m_cursorWindow.visible = m_s.cursorWindow;
        m_cursorWindow.Draw(p, m_font, m_tracker.trackedPrice, true);
    }
    SendRequestedCount();
}

