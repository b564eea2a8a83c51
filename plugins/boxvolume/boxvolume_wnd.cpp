/*
 * The equivolume chart window, built on the kit's chart window base. Construction opens the record
 * set at once. Layout sizes the chart, the price axis and the bottom time strip from the font, and
 * can enlarge the record request when more boxes fit. Save and Load persist colours and options in
 * a block marked by kGuidText. PaintPass takes the newest records that can fit and scales box
 * widths and prices from those alone. It then draws each box and fills the cursor tracker's
 * columns and the cursor window's items, and draws both last.
 */
#include "boxvolume_wnd.h"

#include "plugin_text_io.h"
#include "boxvolume_props_dlg.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMinWidth = 1;
constexpr int kStartBars = 300;
constexpr std::uint32_t kLightGrey = 0xC0C0C0;

} // namespace

CBoxVolumeWnd::CBoxVolumeWnd(CPluginHost* host, QWidget* parent, const TqLogFont* font)
    : ChartWindowBase(host, parent, font, "VqEV")
{
    // Data is requested before the window is shown.
    RequestData();
    show();
}

void CBoxVolumeWnd::RequestData()
{
    // OpenRecordSet starts from kStartBars records. When it fails, none of the field indexes below
    // are read and no request is made.
    if (!OpenRecordSet(kStartBars))
        return;
    m_open = m_set->GetFieldIx("Open");
    m_high = m_set->GetFieldIx("High");
    m_low = m_set->GetFieldIx("Low");
    m_volume = m_set->GetFieldIx("Volume");
    m_filterHigh = m_set->GetFieldIx("FilterHigh");
    m_filterLow = m_set->GetFieldIx("FilterLow");
    m_corpActs = m_set->GetFieldIx("CorpActs");
    m_close = m_set->GetFieldIx("Close");
    // Example: an 808-pixel chart with spacing 8 gives (808-8)/8 = 100 slots. The request only
    // ever grows, so a narrower window keeps the larger count. The spacing check guards the
    // division.
    if (m_s.barSpacing > 0) {
        const int boxSlots = (m_chart.width() - 8) / m_s.barSpacing;
        if (boxSlots > m_requested) {
            m_requested = boxSlots;
            m_set->SetNRecs(m_requested, true);
        }
    }
    m_set->Init(m_requested, 0);
}

void CBoxVolumeWnd::Layout(bool force)
{
    const QRect client = rect();
    // Unless forced, an unchanged client rectangle skips all the work below.
    if (!force && client == m_lastClient)
        return;
    m_lastClient = client;
    const QFontMetrics fm(m_font);
    // The axis is as wide as a sample price-and-date text in the window's font. The bottom strip
    // is as tall as a sample holding capitals, descenders and digits.
    const int axisWidth = fm.horizontalAdvance(QStringLiteral("232 11/11XX"));
    m_bottomMargin = fm.boundingRect(QStringLiteral("ABCDabcdZQqz1234")).height();
    const int axisStart = client.right() + 1 - axisWidth;
    // The chart and the axis share the client's top and both stop m_bottomMargin rows above its
    // bottom, which leaves room for the time labels.
    m_chart = QRect(QPoint(client.left(), client.top()), QPoint(axisStart - 1, client.bottom() - m_bottomMargin));
    m_axis = QRect(QPoint(axisStart, client.top()), QPoint(client.right(), client.bottom() - m_bottomMargin));
    if (m_s.barSpacing > 0) {
        // When more boxes fit, the request grows and the cached data high and low are cleared. If
        // there is no set yet, only m_requested changes, and RequestData passes it to Init.
        const int boxSlots = (axisStart - client.left() - 9) / m_s.barSpacing;
        if (m_requested < boxSlots) {
            m_requested = boxSlots;
            if (m_set)
                m_set->SetNRecs(m_requested, true);
            m_dataHigh = m_dataLow = 0;
        }
    }
}

std::string CBoxVolumeWnd::Title() const { return m_title + ", EquiVolume"; }

bool CBoxVolumeWnd::RunProperties() { return RunBoxVolumeProperties(this, m_s); }

int CBoxVolumeWnd::MinBarWidth() const { return kMinWidth; }

// --- persistence -------------------------------------------------------------------------------

int CBoxVolumeWnd::Save(TqStream* f)
{
    using namespace tqkit;
    // The block is written in this order: colours, then spacing and width, then the yes/no flags,
    // then the cursor window rectangle. The result is whatever EndBlock returns.
    WriteBlockHead(f, kGuidText);
    const std::pair<const char*, std::uint32_t> colors[] = {
        {"BG", m_s.bg}, {"FG", m_s.fg}, {"Grid", m_s.grid}, {"Filtered", m_s.filtered},
        {"CandleUp", m_s.candleUp}, {"CandleDown", m_s.candleDown}, {"BarsUp", m_s.barsUp},
        {"BarsDown", m_s.barsDown}, {"Last", m_s.last}};
    for (const auto& [key, value] : colors)
        WriteColorLine(f, key, value);
    WriteIntLine(f, "BarSpacing", m_s.barSpacing);
    WriteIntLine(f, "BarWidth", m_s.barWidth);
    const std::pair<const char*, bool> flags[] = {
        {"PriceGrid", m_s.priceGrid}, {"LogScale", m_s.logScale}, {"AutoScale", m_s.autoScale},
        {"ShowLast", m_s.showLast}, {"CursorWindow", m_s.cursorWindow}, {"CursorTracking", m_s.cursorTracking}};
    for (const auto& [key, value] : flags)
        WriteYesNoLine(f, key, value);
    // Written and read by the same pair of helpers, so the rectangle comes back as it was.
    WriteRectLine(f, "CursorWindowRect", tqkit::chartwnd::TqRectOf(m_cursorWindow.rect));
    return EndBlock(f, kGuidText);
}

int CBoxVolumeWnd::Load(TqStream* f, int keepCurrent)
{
    // The callback here handles only these six colour keys, compared in upper case. Any other key
    // it is given leaves the settings unchanged in this callback.
    return LoadBlock(f, keepCurrent, kGuidText, [&](const std::string& key, const std::string& value, const std::string&) {
        // A colour is read as decimal text; text that is not a number gives 0, as strtoul does.
        const auto color = [&] { return std::uint32_t(std::strtoul(value.c_str(), nullptr, 10)); };
        if (key == "FILTERED") m_s.filtered = color();
        else if (key == "CANDLEUP") m_s.candleUp = color();
        else if (key == "CANDLEDOWN") m_s.candleDown = color();
        else if (key == "BARSUP") m_s.barsUp = color();
        else if (key == "BARSDOWN") m_s.barsDown = color();
        else if (key == "LAST") m_s.last = color();
    });
}

// --- painting ----------------------------------------------------------------------------------

void CBoxVolumeWnd::PaintPass(QPainter& p, const QColor& background)
{
    // The read lock covers the whole pass, from the range query to the last item read.
    tqsdk::PluginReadLock read(m_set);
    if (!ReadyToPaint())
        return;
    long first = 0, last = -1;
    // A failed range query or an empty range (last below first) ends the pass before the axis is
    // drawn.
    if (!m_set->GetRecRange(&first, &last) || last < first)
        return;
    // A price type of 0 from the close field is replaced by 12, which is then used for both the
    // multiplier and the axis.
    std::uint8_t priceType = m_set->GetPriceType(m_close);
    if (priceType == 0)
        priceType = 12;
    auto value = [&](long r, short field, double* out) { return field >= 0 && m_set->GetRecDouble(r, field, out); };

    // The boxes that could fit, each at its narrowest, newest first, and their volumes: the widths
    // scale to these alone (the set's whole range let one old or start-up outlier make every box
    // the narrowest). Their widths are not known before the scale is, so the count is the most
    // that can stand in the chart.
    std::vector<long> records;
    std::vector<std::optional<std::uint32_t>> volumes;
    // Example: spacing 4 and half width 3 give 10 pixels per box at its narrowest. In a 200-pixel
    // chart the test passes for counts 0 through 20, so 21 records are gathered.
    for (long r = last; r >= first && long(records.size()) * (m_s.barSpacing + 2 * m_s.barWidth) <= m_chart.width(); --r) {
        std::uint32_t v = 0;
        const bool hasVolume = m_volume >= 0 && m_set->GetRecDWord(r, m_volume, &v);
        records.push_back(r);
        // A missing volume is kept empty rather than 0, so it neither enters the shown volumes nor
        // lowers their minimum.
        volumes.push_back(hasVolume ? std::optional<std::uint32_t>(v) : std::nullopt);
    }
    std::vector<double> shown;
    for (const auto& v : volumes)
        if (v)
            shown.push_back(double(*v));
    const double vmin = shown.empty() ? 0 : *std::min_element(shown.begin(), shown.end());
    const double vmax = tqkit::VolumeScaleTop(shown);
    std::vector<int> widths;
    for (const auto& v : volumes)
        widths.push_back(EvHalfWidth(m_s.barWidth, v, vmin, std::max(vmin, vmax)));
    // EvCentres may return fewer centres than records; only the first centres.size() records are
    // scaled and drawn below.
    const std::vector<int> centres = EvCentres(widths, m_chart.right(), m_chart.left(), m_s.barSpacing);

    // Scale from the boxes that fit.
    const bool tick = EvIsTickInterval(m_s.interval);
    bool any = false;
    for (size_t i = 0; i < centres.size(); ++i) {
        double high = 0, low = 0;
        // For tick intervals the close stands for both high and low. A box missing either price is
        // left out of the scale.
        if (!value(records[i], tick ? m_close : m_high, &high) || !value(records[i], tick ? m_close : m_low, &low))
            continue;
        m_dataHigh = any ? std::max(m_dataHigh, high) : high;
        m_dataLow = any ? std::min(m_dataLow, low) : low;
        any = true;
    }
    // With no priced box the scale falls to 0 to 0.
    if (!any)
        m_dataHigh = m_dataLow = 0;
    const double multiplier = tqkit::PriceMultiplier(priceType);
    DrawPriceAxis(p, m_dataHigh, m_dataLow, priceType);
    const tqkit::PriceScale scale{m_chart, m_shownHigh, m_shownLow, m_s.logScale};
    m_tracker.scale = scale;
    m_tracker.multiplier = multiplier;
    // The boxes take the rows of the kit's scale, the same as the price grid, the labels and the
    // cursor's price: a row rule of their own would stand them off the prices the axis gives.
    auto y = [&](double price) { return std::clamp(scale.PriceToY(price), m_chart.top(), m_chart.bottom()); };

    m_cursorWindow.items.clear();
    std::vector<tqkit::CursorTracker::Column> positions;
    const QFontMetrics fm(m_font);
    std::uint32_t newestTime = 0, oldestTime = 0;
    for (size_t i = 0; i < centres.size(); ++i) {
        const long r = records[i];
        const int x = centres[i], w = widths[i];
        std::uint32_t corp = 0;
        if (m_corpActs >= 0 && m_set->GetRecDWord(r, m_corpActs, &corp)) {
            if (const std::string label = EvSplitLabel(corp); !label.empty()) {
                p.setPen(tqkit::ToQColor(m_s.fg));
                p.drawText(QPoint(x, m_chart.bottom() - 1 - fm.descent()), QString::fromStdString(label));
            }
        }
        std::uint32_t time = 0;
        m_set->GetETime(r, 1, &time);
        // Each column is inserted at the front, so positions end up oldest first even though boxes
        // are visited newest first.
        positions.insert(positions.begin(), {x, time});
        // A zero time is skipped. newestTime takes the first nonzero time, and oldestTime the last
        // one, which belongs to the leftmost box.
        if (time) {
            if (!newestTime)
                newestTime = time;
            oldestTime = time;
        }
        double open = 0, high = 0, low = 0, close = 0;
        // A box lacking any of its four prices still gets its column and its split label, but no
        // lines and no body.
        if (!value(r, m_open, &open) || !value(r, m_high, &high) || !value(r, m_close, &close) || !value(r, m_low, &low))
            continue;
        const int yH = y(high), yL = y(low), yO = y(open), yC = y(close);
        double filter = 0;
        // Without filter values the filtered rows equal the high and low rows, and then the
        // filtered line is not drawn.
        const int fH = value(r, m_filterHigh, &filter) ? y(filter) : yH;
        const int fL = value(r, m_filterLow, &filter) ? y(filter) : yL;
        // The lines end at their prices' rows: a square cap would carry a wide line half its
        // width past the bar's high and low, showing a range the bar never traded.
        const qreal lineX = x + (w % 2 ? 0.5 : 0.0);   // an odd width centred on the box's centre
        const auto rangeLine = [&](std::uint32_t color, int top, int bottom) {
            p.setPen(QPen(tqkit::ToQColor(color), w, Qt::SolidLine, Qt::FlatCap));
            // The line ends one row past the lower row so that row is covered as well; a high and
            // low on the same row still draw one row.
            p.drawLine(QLineF(lineX, std::min(top, bottom), lineX, std::max(top, bottom) + 1));
        };
        if (fH != yH || fL != yL)
            rangeLine(m_s.filtered, fH, fL);
        rangeLine(m_s.fg, yH, yL);
        const EvBody body = EvBodyRect(yO, yC, x, w);
        if (!body.Empty()) {
            // The body's bottom and right are exclusive, so the inclusive corner is one less. The
            // outline is inset one more, because a one-pixel pen's rectangle reaches one past its
            // width and height.
            const QRect rect(QPoint(body.left, body.top), QPoint(body.right - 1, body.bottom - 1));
            p.fillRect(rect, tqkit::ToQColor(close > open ? m_s.candleUp : m_s.candleDown));
            p.setPen(QPen(tqkit::ToQColor(m_s.fg), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(rect.adjusted(0, 0, -1, -1));
        }
        // Columns are asked for by their offset from the newest box: 0, -1, -2 and so on.
        if (m_tracker.ReadsColumn(-int(i))) {
            // XOR with 0xFFFFFF inverts each channel of the background; for example 0xC0C0C0
            // becomes 0x3F3F3F.
            const std::uint32_t itemColor = m_s.bg ^ 0xFFFFFF;
            tqkit::AppendPriceItem(m_cursorWindow.items, open, itemColor, "Open");
            tqkit::AppendPriceItem(m_cursorWindow.items, high, itemColor, "High");
            tqkit::AppendPriceItem(m_cursorWindow.items, low, itemColor, "Low");
            tqkit::AppendPriceItem(m_cursorWindow.items, close, itemColor, "Close");
        }
    }
    m_tracker.columns = positions;
    // The strip is cleared, then the newest time is drawn at its right and the oldest at its left.
    // With no timed box the strip is left untouched.
    if (newestTime) {
        const auto label = [&](std::uint32_t t) { return QString::fromStdString(EvTimeLabel(t, m_s.interval)); };
        const QRect strip(m_chart.left(), m_chart.bottom() + 1, m_chart.width(), m_bottomMargin);
        p.fillRect(strip, background);
        p.setPen(tqkit::ToQColor(m_s.fg));
        p.drawText(strip, Qt::AlignRight | Qt::AlignTop, label(newestTime));
        p.drawText(strip, Qt::AlignLeft | Qt::AlignTop, label(oldestTime));
    }
    // The tracker is drawn after its columns are set, and the cursor window is drawn after it, on
    // top.
    m_tracker.Draw(p, m_s.grid, m_s.bg);
    m_cursorWindow.visible = m_s.cursorWindow;
    m_cursorWindow.Draw(p, m_font, m_tracker.trackedPrice, true);
}

