#include "profilebars_wnd.h"

#include "plugin_text_io.h"
#include "profilebars_props_dlg.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

namespace {

constexpr int kStartBars = 200, kMaxBars = 5000, kGrowthBars = 13;
constexpr int kMinCellHeight = 1, kMaxCellHeight = 64;

std::string Upper(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

CProfileBarsWnd::CProfileBarsWnd(CPluginHost* host, QWidget* parent, const TqLogFont*)
    : ChartWindowBase(host, parent, nullptr, "Market Profile")
{
    // The cell is the size of a "0" of the chart font; the reset returns to it.
    const QFontMetrics fm(m_font);
    m_measuredWidth = std::clamp(fm.horizontalAdvance(QLatin1Char('0')), kMinCellWidth, kMaxCellWidth);
    m_measuredHeight = std::clamp(fm.height(), kMinCellHeight, kMaxCellHeight);
    m_s.barWidth = m_measuredWidth;
    m_s.barHeight = m_measuredHeight;
    MakeProfileFont();
    RequestData();
    show();
}

void CProfileBarsWnd::MakeProfileFont()
{
    QFont font = tqkit::chartwnd::FontFrom(m_s.font);
    font.setStyleHint(QFont::TypeWriter);
    const int natural = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
    if (natural > 0 && natural != m_s.barWidth)
        font.setStretch(std::clamp(m_s.barWidth * 100 / natural, 1, 4000));
    m_font = font;
}

std::string CProfileBarsWnd::RequestText() const { return m_s.symbol + "," + m_s.interval; }

void CProfileBarsWnd::RequestData()
{
    const std::string interval = Upper(m_s.interval);
    if (IsProfileInterval(interval)) {
        m_s.interval = interval;
        m_intervalMessage.clear();
    } else {
        m_s.interval = kProfileFallbackInterval;
        m_intervalMessage = kProfileIntervalMessage;
    }
    if (!OpenRecordSet(kStartBars))
        return;
    m_open = m_set->GetFieldIx("Open");
    m_high = m_set->GetFieldIx("High");
    m_low = m_set->GetFieldIx("Low");
    m_close = m_set->GetFieldIx("Close");
    StartColumnRequest(kStartBars);
}

void CProfileBarsWnd::Layout(bool force)
{
    const int strip = 2 * QFontMetrics(m_font).boundingRect(QStringLiteral("ABCDabcdZQqz1234")).height();
    // The message line gets a line of its own above the profiles, never painted over them.
    const int captionLine = CaptionText().empty() ? 0 : QFontMetrics(m_font).height();
    const bool captionChanged = captionLine != m_captionLine;
    m_captionLine = captionLine;
    LayoutColumns(force || captionChanged, kStartBars, strip, captionLine);
}

std::string CProfileBarsWnd::Title() const { return m_title + ", Market Profile"; }

// The message line: while the frame's caption is hidden the title and the interval message, else
// the interval message alone (empty unless the interval check fell back).
std::string CProfileBarsWnd::CaptionText() const
{
    return m_caption ? m_title + " - " + m_intervalMessage : m_intervalMessage;
}

void CProfileBarsWnd::UpdateSymbolInterval(const char* symbol, const char* interval, int allSessions)
{
    const std::string upper = Upper(interval ? interval : "");
    // After a fall-back the stored interval is already "30": asking for it again is still the
    // valid request that takes the message away.
    if (!m_intervalMessage.empty() && IsProfileInterval(upper) && upper == m_s.interval &&
        std::string(symbol ? symbol : "") == m_s.symbol && allSessions == m_s.allSessions) {
        m_intervalMessage.clear();
        update();
        return;
    }
    ChartWindowBase::UpdateSymbolInterval(symbol, upper.c_str(), allSessions);
}

void CProfileBarsWnd::SetProperty(int code, intptr_t value)
{
    const bool wider = code == TQ_DISPLAY_INCREASE_WIDTH && m_s.barWidth < kMaxCellWidth;
    const bool narrower = code == TQ_DISPLAY_DECREASE_WIDTH && m_s.barWidth > kMinCellWidth;
    if (code != TQ_DISPLAY_INCREASE_WIDTH && code != TQ_DISPLAY_DECREASE_WIDTH) {
        ChartWindowBase::SetProperty(code, value);
        return;
    }
    if (!wider && !narrower)
        return;
    m_s.barWidth += wider ? 1 : -1;
    m_modified = true;   // the cell width is kept with the window
    MakeProfileFont();
    Layout(true);
    update();
}

void CProfileBarsWnd::ApplySettingsChange()
{
    MakeProfileFont();
    Layout(true);
    m_modified = true;
    update();
}

bool CProfileBarsWnd::RunProperties() { return RunProfileBarsProperties(this, m_s); }

// Back to the look of a new window; the request, the scroll position and the symbol stay.
void CProfileBarsWnd::Reset()
{
    const ProfileBarsSettings defaults{};
    m_modified = true;
    m_s.barWidth = m_measuredWidth;
    m_s.barHeight = m_measuredHeight;
    m_s.logScale = false;
    m_s.autoScale = true;
    m_s.barSpacing = 1;
    m_s.grid = defaults.grid;
    m_s.priceGrid = true;
    m_s.drawDaySeparator = true;
    m_s.bg = defaults.bg;
    m_s.fg = defaults.fg;
    m_s.segments = ResetSegmentTable();
    MakeProfileFont();
    Layout(true);
    update();
}

void CProfileBarsWnd::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Home:
        if (m_scroll != 0)
            Scroll(-m_scroll);
        QWidget::keyPressEvent(e);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!e->text().isEmpty() && m_host && m_host->ForwardKey)
            m_host->ForwardKey(e->text().at(0).unicode(), this);
        QWidget::keyPressEvent(e);
        return;
    default:
        ChartWindowBase::keyPressEvent(e);
    }
}

// --- persistence -------------------------------------------------------------------------------

int CProfileBarsWnd::Save(TqStream* f)
{
    using namespace tqkit;
    WriteBlockHead(f, kGuidText);
    WriteColorLine(f, "BG", m_s.bg);
    WriteColorLine(f, "FG", m_s.fg);
    WriteColorLine(f, "Grid", m_s.grid);
    WriteYesNoLine(f, "DrawDaySeparator", m_s.drawDaySeparator);
    WriteYesNoLine(f, "PriceGrid", m_s.priceGrid);
    WriteYesNoLine(f, "LogScale", m_s.logScale);
    WriteYesNoLine(f, "AutoScale", m_s.autoScale);
    WriteIntLine(f, "BarSpacing", m_s.barSpacing);
    WriteKeyLine(f, "BarSize", std::to_string(m_s.barWidth) + "," + std::to_string(m_s.barHeight));
    WriteYesNoLine(f, "CursorWindow", m_s.cursorWindow);
    WriteYesNoLine(f, "CursorTracking", m_s.cursorTracking);
    WriteRectLine(f, "CursorWindowRect", tqkit::chartwnd::TqRectOf(m_cursorWindow.rect));
    for (int i = 0; i < kSegmentEntries; ++i) {
        const SegmentAttribute& a = m_s.segments[size_t(i)];
        char line[96];
        std::snprintf(line, sizeof line, "%d,%lu,%lu,%c", i, static_cast<unsigned long>(a.text),
                      static_cast<unsigned long>(a.background), a.letter);
        WriteKeyLine(f, "Segment", line);
    }
    return EndBlock(f, kGuidText);
}

namespace {

// "index,text,background,letter": the letter is the first character after the third comma (a
// space when there is none); an index outside the table names no entry and is skipped.
void LoadSegmentLine(const std::string& value, SegmentTable& table)
{
    const char* p = value.c_str();
    char* end = nullptr;
    const long index = std::strtol(p, &end, 10);
    if (end == p || index < 0 || index >= kSegmentEntries)
        return;
    std::string rest = value;
    std::uint32_t colors[2] = {};
    for (std::uint32_t& c : colors) {
        rest = tqkit::ValueAfter(rest, ",");
        c = std::uint32_t(std::strtoul(rest.c_str(), nullptr, 10));
    }
    rest = tqkit::ValueAfter(rest, ",");
    SegmentAttribute& a = table[size_t(index)];
    a.text = colors[0];
    a.background = colors[1];
    a.letter = rest.empty() ? ' ' : rest.front();
}

} // namespace

int CProfileBarsWnd::Load(TqStream* f, int keepCurrent)
{
    using namespace tqkit;
    // The interval read is upper-cased and checked by the request the load makes.
    return LoadBlock(f, keepCurrent, kGuidText, [&](const std::string& key, const std::string& value, const std::string&) {
        if (key == "DRAWDAYSEPARATOR") {
            m_s.drawDaySeparator = IsYes(value);
        } else if (key == "BARSIZE") {
            // The cell width and the letter step: a step of 0 would never leave the letter loop.
            m_s.barWidth = std::clamp(int(std::strtol(value.c_str(), nullptr, 10)), kMinCellWidth, kMaxCellWidth);
            const std::string height = ValueAfter(value, ",");
            m_s.barHeight = std::clamp(int(std::strtol(height.c_str(), nullptr, 10)), kMinCellHeight, kMaxCellHeight);
            MakeProfileFont();
        } else if (key == "SEGMENT") {
            LoadSegmentLine(value, m_s.segments);
        }
    });
}

// --- painting ----------------------------------------------------------------------------------

QString CProfileBarsWnd::UnitPriceText(double price, double unit, std::uint8_t priceType) const
{
    return QString::fromStdString(tqkit::FeedPriceText(m_feed, price, unit, priceType));
}

void CProfileBarsWnd::DrawAxis(QPainter& p, double unit, std::uint8_t priceType)
{
    const QFontMetrics fm(m_font);
    const int textHeight = std::max(1, fm.boundingRect(QStringLiteral("232 11/11")).height());
    const double high = m_s.autoScale ? m_dataHigh : m_shownHigh;
    const double low = m_s.autoScale ? m_dataLow : m_shownLow;
    if (!(high - low > 0))
        return;
    const int n = int(double(m_chart.height()) / textHeight + 0.9) + 1;
    const tqkit::PriceAxisLines lines = tqkit::PriceAxisLinesOver(n, low, high, unit, tqkit::HasDecimalSteps(priceType));
    // The profiles fill the chart: the scale is the data range itself, not the rounded labels.
    if (m_s.autoScale) {
        m_shownHigh = high;
        m_shownLow = low;
    }
    const tqkit::PriceScale scale{m_chart, m_shownHigh, m_shownLow, m_s.logScale};
    const QPen gridPen(tqkit::ToQColor(m_s.grid), 1, Qt::SolidLine);
    for (int k = 0; k < lines.count; ++k) {
        const int y = scale.PriceToY(lines.Price(k));
        if (y < m_chart.top() || y > m_chart.bottom())
            continue;
        p.setPen(tqkit::ToQColor(m_s.fg));
        p.drawText(QRect(m_axis.left() + 1, y - fm.height() / 2, m_axis.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(tqkit::FeedUnitsText(m_feed, lines.Units(k), unit, priceType)));
        if (m_s.priceGrid && k != 0 && k + 1 < lines.count) {
            p.setPen(gridPen);
            p.drawLine(m_chart.left(), y, m_chart.right(), y);
        }
    }
}

void CProfileBarsWnd::PaintPass(QPainter& p, const QColor&)
{
    // The date strip's top edge, joining the axis separator.
    p.setPen(tqkit::ToQColor(m_s.fg));
    p.drawLine(m_chart.left(), m_chart.bottom() + 1, m_axis.left(), m_chart.bottom() + 1);
    tqsdk::PluginReadLock read(m_set);
    if (!ReadyToPaint())
        return;

    long first = 0, last = -1;
    const bool held = m_set->GetRecRange(&first, &last) != 0;
    std::vector<ProfileInput> records;
    if (held && last >= first) {
        records.reserve(size_t(last - first + 1));
        for (long r = first; r <= last; ++r) {
            ProfileInput in;
            in.hasRange = m_set->GetRecDouble(r, m_high, &in.high) && m_set->GetRecDouble(r, m_low, &in.low);
            if (in.hasRange) {
                m_set->GetETime(r, 1, &in.time);
                if (!m_set->GetRecDouble(r, m_open, &in.open))
                    in.open = 0;
                if (!m_set->GetRecDouble(r, m_close, &in.close))
                    in.close = 0;
            }
            records.push_back(in);
        }
    }
    const std::vector<ProfilePeriod> periods = BuildMarketProfiles(records, m_s.interval);
    const int w = m_s.barWidth, s = m_s.barSpacing, h = std::max(kMinCellHeight, m_s.barHeight);
    const ProfilePlacement placed = PlaceProfiles(periods, m_chart.left(), m_chart.right(), w, s);

    bool seen = false;
    for (size_t i = 0; i < placed.rightEdges.size(); ++i)
        for (const ProfileSegment& seg : periods[i].segments) {
            m_dataHigh = seen ? std::max(m_dataHigh, seg.high) : seg.high;
            m_dataLow = seen ? std::min(m_dataLow, seg.low) : seg.low;
            seen = true;
        }

    const std::uint8_t priceType = m_set->GetPriceType(m_close);
    const double unit = ProfilePriceUnit(priceType);
    DrawAxis(p, unit, priceType);
    const tqkit::PriceScale scale{m_chart, m_shownHigh, m_shownLow, m_s.logScale};
    m_tracker.scale = scale;
    const auto yOf = [&](double price) { return std::clamp(scale.PriceToY(price), m_chart.top(), m_chart.bottom()); };

    const QFontMetrics fm(m_font);
    std::set<int> centres;
    bool cursorSeen = false;
    double cursorHigh = 0, cursorLow = 0;
    const QPen fgPen(tqkit::ToQColor(m_s.fg), 1);
    for (size_t i = 0; i < placed.rightEdges.size(); ++i) {
        const ProfilePeriod& period = periods[i];
        const int x = placed.rightEdges[i];
        const int t = w + period.columns * (w + s);
        // Each segment's cells in its background, then its letters, each a whole glyph on its own
        // background, cut only by the chart's bottom (so the date strip's line stays).
        std::vector<std::pair<int, int>> spans;
        spans.reserve(period.segments.size());
        for (const ProfileSegment& seg : period.segments) {
            spans.push_back({yOf(seg.high), yOf(seg.low)});
            const int left = x - t + (w + s) * seg.column;
            p.fillRect(QRect(left, spans.back().first, w, spans.back().second - spans.back().first),
                       tqkit::ToQColor(SegmentLookOf(m_s.segments, seg.bar).background));
        }
        for (const ProfileLetter& letter : ProfileLetters(period.segments, spans, h, m_chart.bottom() + 1)) {
            const int left = x - t + (w + s) * letter.column;
            const SegmentLook look = SegmentLookOf(m_s.segments, letter.bar);
            const QRect ink(left, letter.top, w, letter.bottom - letter.top);
            p.setClipRect(ink);
            p.fillRect(ink, tqkit::ToQColor(look.background));
            p.setPen(tqkit::ToQColor(look.text));
            p.drawText(QRect(left, letter.top, w, h), Qt::AlignCenter, QString(QLatin1Char(look.letter)));
        }
        p.setClipping(false);
        for (const ProfileSegment& seg : period.segments) {
            const int left = x - t + (w + s) * seg.column;
            const int centre = left + w / 2;
            if (centre == m_tracker.lineX) {
                cursorHigh = cursorSeen ? std::max(cursorHigh, seg.high) : seg.high;
                cursorLow = cursorSeen ? std::min(cursorLow, seg.low) : seg.low;
                cursorSeen = true;
            }
            centres.insert(centre);
        }
        // Close mark pointing left onto the last column, open mark pointing right onto column 0.
        p.setPen(fgPen);
        const int yClose = scale.PriceToY(period.close), yOpen = scale.PriceToY(period.open);
        for (int k = 0; k < w - 2; ++k) {
            p.drawLine(x - s - w + k, yClose - k, x - s - w + k, yClose + k);
            p.drawLine(x - t - 1 - k, yOpen - k, x - t - 1 - k, yOpen + k);
        }
        const bool lastDrawn = i + 1 == placed.rightEdges.size();
        if (lastDrawn && placed.reachedLeft)
            break;
        if (m_s.drawDaySeparator) {
            const int xs = x - 2 * w - (w + s) * period.columns;
            p.setPen(QPen(tqkit::ToQColor(m_s.grid), 1));
            p.drawLine(xs, m_chart.top(), xs, m_chart.bottom());
            p.setPen(fgPen);
            int y = m_chart.bottom() + 1;
            for (const std::string& label : ProfilePeriodLabel(m_s.interval, period)) {
                p.drawText(QPoint(xs, y + fm.ascent()), QString::fromStdString(label));
                y += h;
            }
        }
    }
    for (int centre : centres)
        m_tracker.columns.push_back({centre, 0});

    // Cursor read-out: high and low of the column under the cursor in the feed's price text (of
    // no column yet: 0); the header is the tracked price in plain decimals.
    m_cursorWindow.items.clear();
    const std::uint32_t itemColor = tqkit::ContrastColor(m_s.bg);
    tqkit::AppendItem(m_cursorWindow.items, itemColor, UnitPriceText(cursorHigh, unit, priceType).toStdString(), "High");
    tqkit::AppendItem(m_cursorWindow.items, itemColor, UnitPriceText(cursorLow, unit, priceType).toStdString(), "Low");
    m_tracker.multiplier = std::max(1.0, std::trunc(1 / unit));
    m_tracker.Draw(p, m_s.grid, m_s.bg);
    m_cursorWindow.visible = m_s.cursorWindow;
    m_cursorWindow.Draw(p, m_font, m_tracker.trackedPrice, false);

    // More history, a day's bars at a time, while the profiles do not reach the left edge (a
    // window wider than its bars, narrower cells, a scroll back). GrowRequest stops at a set that
    // holds fewer bars than asked: it has no older ones.
    if (!placed.reachedLeft && held && GrowRequest(int(last - first + 1), kGrowthBars, kMaxBars))
        SendRequestedCount();
}
