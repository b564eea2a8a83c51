#include "boxvolume_wnd.h"

#include "plugin_text_io.h"
#include "boxvolume_props_dlg.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMinSpacing = 1, kMaxSpacing = 16, kMinWidth = 1, kMaxWidth = 64;
constexpr int kStartBars = 300;
constexpr std::uint32_t kLightGrey = 0xC0C0C0;

QRect ToQRect(const TqRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }
TqRect ToTqRect(const QRect& r) { return TqRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
bool Contains(const TqRect& r, const QPoint& p)
{
    return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

// (b - a) / c when |a - b| > c, else 0.
int DragStepCount(int a, int b, int c)
{
    return c != 0 && std::abs(a - b) > c ? (b - a) / c : 0;
}

QFont FontFrom(const TqLogFont& f)
{
    QFont font(QString::fromUtf8(f.faceName));
    if (f.height != 0)
        font.setPixelSize(std::abs(f.height));
    font.setBold(f.weight >= 600);
    font.setItalic(f.italic != 0);
    font.setUnderline(f.underline != 0);
    return font;
}

} // namespace

CBoxVolumeWnd::CBoxVolumeWnd(CPluginHost* host, QWidget* parent, const TqLogFont* font)
    : QWidget(parent), m_host(host)
{
    m_feed = host && host->structSize >= offsetof(CPluginHost, feed) + sizeof(void*)
                 ? static_cast<tqsdk::IPluginFeed*>(host->feed) : nullptr;
    if (font)
        m_s.font = *font;
    MakeFont();
    setObjectName(QStringLiteral("VqEV"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_timer = startTimer(1000);
    if (parent)
        setGeometry(parent->rect());
    RequestData();
    show();
}

CBoxVolumeWnd::~CBoxVolumeWnd() { ReleaseData(); }

void CBoxVolumeWnd::MakeFont()
{
    m_font = FontFrom(m_s.font);
}

void CBoxVolumeWnd::ReleaseData()
{
    m_tracker.columns.clear();
    m_tracker.Clear();
    if (m_set && m_feed) {
        m_set->SetSink(nullptr);
        m_feed->DeleteTRecordSet(m_set);
    }
    m_set = nullptr;
}

void CBoxVolumeWnd::RequestData()
{
    ReleaseData();
    m_dataHigh = m_dataLow = 0;
    m_scroll = 0;
    m_s.autoScale = true;
    m_requested = kStartBars;
    if (!m_feed || m_s.symbol.empty())
        return;
    std::string request = m_s.symbol + "," + m_s.interval;
    if (m_s.allSessions)
        request += ":255";
    m_set = m_feed->CreateTRecordSet(request.c_str());
    if (!m_set)
        return;
    m_open = m_set->GetFieldIx("Open");
    m_high = m_set->GetFieldIx("High");
    m_low = m_set->GetFieldIx("Low");
    m_volume = m_set->GetFieldIx("Volume");
    m_filterHigh = m_set->GetFieldIx("FilterHigh");
    m_filterLow = m_set->GetFieldIx("FilterLow");
    m_corpActs = m_set->GetFieldIx("CorpActs");
    m_close = m_set->GetFieldIx("Close");
    char title[132] = {};
    if (m_set->GetTitle(title, sizeof title - 1) && title[0]) {
        m_title = title;
        char interval[64] = {};
        if (m_set->GetIntervalString(interval, sizeof interval - 1, true))
            m_title += std::string(" ") + interval;
    } else {
        m_title = m_s.symbol + "," + m_s.interval;
    }
    m_set->SetSink(this);
    if (m_s.barSpacing > 0) {
        const int boxSlots = (m_chart.width() - 8) / m_s.barSpacing;
        if (boxSlots > m_requested) {
            m_requested = boxSlots;
            m_set->SetNRecs(m_requested, true);
        }
    }
    m_set->Init(m_requested, 0);
}

long CBoxVolumeWnd::OnUpdate(tqsdk::IPluginRecordSet*, long, long, long)
{
    update();
    return 0;
}

void CBoxVolumeWnd::Layout(bool force)
{
    const QRect client = rect();
    if (!force && client == m_lastClient)
        return;
    m_lastClient = client;
    const QFontMetrics fm(m_font);
    const int axisWidth = fm.horizontalAdvance(QStringLiteral("232 11/11XX"));
    m_bottomMargin = fm.boundingRect(QStringLiteral("ABCDabcdZQqz1234")).height();
    const int axisStart = client.right() + 1 - axisWidth;
    m_chart = QRect(QPoint(client.left(), client.top()), QPoint(axisStart - 1, client.bottom() - m_bottomMargin));
    m_axis = QRect(QPoint(axisStart, client.top()), QPoint(client.right(), client.bottom() - m_bottomMargin));
    if (m_s.barSpacing > 0) {
        const int boxSlots = (axisStart - client.left() - 9) / m_s.barSpacing;
        if (m_requested < boxSlots) {
            m_requested = boxSlots;
            if (m_set)
                m_set->SetNRecs(m_requested, true);
            m_dataHigh = m_dataLow = 0;
        }
    }
}

void CBoxVolumeWnd::UpdateSymbolInterval(const char* symbol, const char* interval, int allSessions)
{
    const std::string s = symbol ? symbol : "", i = interval ? interval : "";
    if (s == m_s.symbol && i == m_s.interval && allSessions == m_s.allSessions)
        return;
    m_s.symbol = s;
    if (!i.empty())
        m_s.interval = i;
    m_s.allSessions = allSessions;
    m_modified = true;
    RequestData();
    update();
}

void CBoxVolumeWnd::SetProperty(int code, intptr_t value)
{
    switch (code) {
    case TQ_DISPLAY_AUTO_SCALE: m_s.autoScale = value != 0; m_modified = true; break;
    case TQ_DISPLAY_LOGARITHMIC: m_s.logScale = value != 0; m_modified = true; break;
    case TQ_DISPLAY_INCREASE_WIDTH: if (m_s.barWidth < kMaxWidth) ++m_s.barWidth; break;
    case TQ_DISPLAY_DECREASE_WIDTH: if (m_s.barWidth > kMinWidth) --m_s.barWidth; break;
    case TQ_DISPLAY_INCREASE_SPACING: if (m_s.barSpacing < kMaxSpacing) { ++m_s.barSpacing; m_modified = true; } break;
    case TQ_DISPLAY_DECREASE_SPACING: if (m_s.barSpacing > kMinSpacing) { --m_s.barSpacing; m_modified = true; } break;
    case TQ_DISPLAY_RESET: Reset(); return;
    case TQ_DISPLAY_SET_MODIFIED: m_modified = value != 0; return;
    case TQ_DISPLAY_FOCUS: setFocus(); return;
    case TQ_DISPLAY_ALT_BACKGROUND_COLOR: m_altBackground = std::uint32_t(value); return;
    case TQ_DISPLAY_ALT_BACKGROUND_ON: m_altSwitch = int(value); return;
    case TQ_DISPLAY_CAPTION_HIDDEN: m_caption = int(value); update(); return;
    case TQ_DISPLAY_CURSOR_TIME:
        if (m_tracker.SyncTime(std::uint32_t(value)))
            update();
        return;
    default: return;
    }
    update();
}

int CBoxVolumeWnd::UiEnabled(int code) const
{
    switch (code) {
    case TQ_DISPLAY_AUTO_SCALE:
    case TQ_DISPLAY_LOGARITHMIC:
    case TQ_DISPLAY_RESET: return 1;
    case TQ_DISPLAY_INCREASE_WIDTH: return m_s.barWidth < kMaxWidth;
    case TQ_DISPLAY_DECREASE_WIDTH: return m_s.barWidth > kMinWidth;
    case TQ_DISPLAY_INCREASE_SPACING: return m_s.barSpacing < kMaxSpacing;
    case TQ_DISPLAY_DECREASE_SPACING: return m_s.barSpacing > kMinSpacing;
    default: return 0;
    }
}

int CBoxVolumeWnd::UiChecked(int code) const
{
    if (code == TQ_DISPLAY_AUTO_SCALE)
        return m_s.autoScale;
    if (code == TQ_DISPLAY_LOGARITHMIC)
        return m_s.logScale;
    return 0;
}

std::string CBoxVolumeWnd::Title() const { return m_title + ", EquiVolume"; }

void CBoxVolumeWnd::Reset()
{
    m_scroll = 0;
    m_s.logScale = false;
    m_s.autoScale = true;
    m_s.barSpacing = 4;
    m_s.barWidth = 1;
    m_s.priceGrid = true;
    m_modified = true;
    RequestData();
    update();
}

void CBoxVolumeWnd::Scroll(int step)
{
    if (m_scroll + step > 0 && m_scroll != 0) {
        step = -m_scroll;
        m_scroll = 0;
    } else {
        m_scroll += step;
    }
    if (m_set)
        m_set->Scroll(step, true);
    update();
}

void CBoxVolumeWnd::ApplySettingsChange()
{
    MakeFont();
    Layout(true);
    m_modified = true;
    update();
}

// --- persistence -------------------------------------------------------------------------------

int CBoxVolumeWnd::Save(TqStream* f)
{
    using namespace tqkit;
    WriteText(f, std::string("[") + kGuidText + "]\n");
    WriteKeyLine(f, "FileVersion", "1.00");
    WriteKeyLine(f, "Symbol", m_s.symbol);
    WriteKeyLine(f, "Interval", m_s.interval);
    WriteIntLine(f, "AllSessions", m_s.allSessions);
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
    WriteRectLine(f, "CursorWindowRect", ToTqRect(m_cursorWindow.rect));
    WriteText(f, std::string("[/") + kGuidText + "]\n");
    m_modified = false;
    return 1;
}

int CBoxVolumeWnd::Load(TqStream* f, int keepCurrent)
{
    using namespace tqkit;
    if (ReadLine(f) != std::string("[") + kGuidText + "]")
        return 0;
    const std::string closing = std::string("[/") + kGuidText + "]";
    std::string symbol = m_s.symbol, interval = m_s.interval;
    int allSessions = m_s.allSessions;
    TqRect cursorRect{};
    for (std::string line = ReadLine(f); !line.empty() && line != closing; line = ReadLine(f)) {
        const std::string key = KeyOfLine(line);
        const std::string value = ValueAfter(line);
        const auto color = [&] { return std::uint32_t(std::strtoul(value.c_str(), nullptr, 10)); };
        if (key == "SYMBOL") symbol = value;
        else if (key == "INTERVAL") interval = value;
        else if (key == "ALLSESSIONS") allSessions = int(ValueInt(line));
        else if (key == "BG") m_s.bg = color();
        else if (key == "FG") m_s.fg = color();
        else if (key == "GRID") m_s.grid = color();
        else if (key == "FILTERED") m_s.filtered = color();
        else if (key == "CANDLEUP") m_s.candleUp = color();
        else if (key == "CANDLEDOWN") m_s.candleDown = color();
        else if (key == "BARSUP") m_s.barsUp = color();
        else if (key == "BARSDOWN") m_s.barsDown = color();
        else if (key == "LAST") m_s.last = color();
        // Spacing divides the layout and width sizes the pens: both kept within their ranges.
        else if (key == "BARSPACING") m_s.barSpacing = std::clamp(int(ValueInt(line)), kMinSpacing, kMaxSpacing);
        else if (key == "BARWIDTH") m_s.barWidth = std::clamp(int(ValueInt(line)), kMinWidth, kMaxWidth);
        else if (key == "PRICEGRID") m_s.priceGrid = IsYes(value);
        else if (key == "LOGSCALE") m_s.logScale = IsYes(value);
        else if (key == "AUTOSCALE") m_s.autoScale = IsYes(value);
        else if (key == "SHOWLAST") m_s.showLast = IsYes(value);
        else if (key == "CURSORTRACKING") {
            m_s.cursorTracking = IsYes(value);
            m_tracker.tracking = m_s.cursorTracking;
            if (!m_s.cursorTracking)
                m_tracker.Clear();
        } else if (key == "CURSORWINDOW") m_s.cursorWindow = IsYes(value);
        else if (key == "CURSORWINDOWRECT") cursorRect = ParseRect(value);
    }
    if (cursorRect.right > cursorRect.left && cursorRect.bottom > cursorRect.top)
        m_cursorWindow.rect = ToQRect(cursorRect);
    m_cursorWindow.visible = m_s.cursorWindow;
    Layout(true);
    if (!keepCurrent) {
        m_s.symbol = symbol;
        m_s.interval = interval;
        m_s.allSessions = allSessions;
        RequestData();
    }
    m_modified = false;
    update();
    return 1;
}

// --- painting ----------------------------------------------------------------------------------

void CBoxVolumeWnd::paintEvent(QPaintEvent*)
{
    QPixmap image(size());
    {
        QPainter p(&image);
        Render(p);
    }
    QPainter(this).drawPixmap(0, 0, image);
}

void CBoxVolumeWnd::Render(QPainter& p)
{
    Layout(false);
    const bool bad = m_altSwitch && m_feed && m_feed->GetParam(tqsdk::kFeedParamBadConnection) != 0;
    const std::uint32_t background = bad ? m_altBackground : m_s.bg;
    p.fillRect(rect(), tqkit::ToQColor(background));
    p.setFont(m_font);
    p.setPen(tqkit::ToQColor(m_s.fg));
    p.drawLine(m_axis.left(), m_axis.bottom(), m_axis.left(), m_axis.top());
    if (m_caption)
        p.drawText(QPoint(0, QFontMetrics(m_font).ascent()), QString::fromStdString(m_title));
    PaintPass(p, tqkit::ToQColor(background));
    m_symbolButton = m_intervalButton = m_helpButton = TqRect{};
    if (m_caption && m_host && m_host->DrawLinkButtonsEx) {
        const TqRect client = ToTqRect(rect());
        m_host->DrawLinkButtonsEx(this, &p, &client, &m_symbolButton, &m_intervalButton, &m_helpButton);
    }
}

QString CBoxVolumeWnd::PriceText(double price, std::uint8_t priceType) const
{
    char buf[64] = {};
    if (m_feed) {
        const double m = tqkit::PriceMultiplier(priceType);
        m_feed->PriceToBuff(std::uint32_t(std::llround(std::trunc(price * m))), priceType, buf, sizeof buf);
        return QString::fromUtf8(buf);
    }
    return QString::fromStdString(tqkit::FormatTrimmed4(price));
}

void CBoxVolumeWnd::PaintPass(QPainter& p, const QColor& background)
{
    m_changedWhilePending = false;
    if (!m_set)
        return;
    tqsdk::PluginReadLock read(m_set);
    if (m_set->IsRequestPending()) {
        m_changedWhilePending = true;
        return;
    }
    m_tracker.columns.clear();
    long first = 0, last = -1;
    if (!m_set->GetRecRange(&first, &last) || last < first)
        return;
    std::uint8_t priceType = m_set->GetPriceType(m_close);
    if (priceType == 0)
        priceType = 12;
    const double vmin = m_volume >= 0 ? std::trunc(m_set->GetMinDoubleInField(m_volume)) : 0;
    const double vmax = m_volume >= 0 ? std::trunc(m_set->GetMaxDoubleInField(m_volume)) : 0;
    auto value = [&](long r, short field, double* out) { return field >= 0 && m_set->GetRecDouble(r, field, out); };

    // Positions of the boxes that fit, newest first.
    std::vector<int> widths;
    std::vector<long> records;
    for (long r = last; r >= first && long(widths.size()) * (m_s.barSpacing + 2 * m_s.barWidth) <= m_chart.width(); --r) {
        std::uint32_t v = 0;
        const bool hasVolume = m_volume >= 0 && m_set->GetRecDWord(r, m_volume, &v);
        widths.push_back(EvHalfWidth(m_s.barWidth, hasVolume ? std::optional<std::uint32_t>(v) : std::nullopt, vmin, vmax));
        records.push_back(r);
    }
    const std::vector<int> centres = EvCentres(widths, m_chart.right(), m_chart.left(), m_s.barSpacing);

    // Scale from the boxes that fit.
    const bool tick = EvIsTickInterval(m_s.interval);
    bool any = false;
    for (size_t i = 0; i < centres.size(); ++i) {
        double high = 0, low = 0;
        if (!value(records[i], tick ? m_close : m_high, &high) || !value(records[i], tick ? m_close : m_low, &low))
            continue;
        m_dataHigh = any ? std::max(m_dataHigh, high) : high;
        m_dataLow = any ? std::min(m_dataLow, low) : low;
        any = true;
    }
    if (!any)
        m_dataHigh = m_dataLow = 0;
    const double multiplier = tqkit::PriceMultiplier(priceType);
    DrawPriceAxis(p, m_dataHigh, m_dataLow, multiplier, priceType);
    const tqkit::PriceScale scale{m_chart, m_shownHigh, m_shownLow, m_s.logScale};
    m_tracker.scale = scale;
    m_tracker.multiplier = multiplier;
    auto y = [&](double price) { return std::clamp(scale.PriceToY(price), m_chart.top(), m_chart.bottom()); };

    m_cursorWindow.items.clear();
    std::vector<tqkit::CursorTracker::Column> positions;
    const QFontMetrics fm(m_font);
    std::uint32_t newestTime = 0, oldestTime = 0;
    for (size_t i = 0; i < centres.size(); ++i) {
        const long r = records[i];
        const int x = centres[i], w = widths[i];
        std::uint32_t corp = 0;
        if (m_corpActs >= 0 && m_set->GetRecDWord(r, m_corpActs, &corp) && corp != 0) {
            p.setPen(tqkit::ToQColor(m_s.fg));
            p.drawText(QPoint(x, m_chart.bottom() - 1 - fm.descent()), QString::fromStdString(EvSplitLabel(corp)));
        }
        std::uint32_t time = 0;
        m_set->GetETime(r, 1, &time);
        positions.insert(positions.begin(), {x, time});
        if (time) {
            if (!newestTime)
                newestTime = time;
            oldestTime = time;
        }
        double open = 0, high = 0, low = 0, close = 0;
        if (!value(r, m_open, &open) || !value(r, m_high, &high) || !value(r, m_close, &close) || !value(r, m_low, &low))
            continue;
        const int yH = y(high), yL = y(low), yO = y(open), yC = y(close);
        double filter = 0;
        const int fH = value(r, m_filterHigh, &filter) ? y(filter) : yH;
        const int fL = value(r, m_filterLow, &filter) ? y(filter) : yL;
        if (fH != yH || fL != yL) {
            p.setPen(QPen(tqkit::ToQColor(m_s.filtered), w, Qt::SolidLine, Qt::SquareCap));
            p.drawLine(x, fH, x, fL);
        }
        p.setPen(QPen(tqkit::ToQColor(m_s.fg), w, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(x, yH, x, yL);
        const EvBody body = EvBodyRect(yO, yC, x, w);
        if (!body.Empty()) {
            const QRect rect(QPoint(body.left, body.top), QPoint(body.right - 1, body.bottom - 1));
            p.fillRect(rect, tqkit::ToQColor(close > open ? m_s.candleUp : m_s.candleDown));
            p.setPen(QPen(tqkit::ToQColor(m_s.fg), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(rect.adjusted(0, 0, -1, -1));
        }
        if (m_tracker.tracking && -int(i) == m_tracker.passed && m_tracker.lineX >= 0) {
            const std::uint32_t itemColor = m_s.bg ^ 0xFFFFFF;
            tqkit::AppendPriceItem(m_cursorWindow.items, open, itemColor, "Open");
            tqkit::AppendPriceItem(m_cursorWindow.items, high, itemColor, "High");
            tqkit::AppendPriceItem(m_cursorWindow.items, low, itemColor, "Low");
            tqkit::AppendPriceItem(m_cursorWindow.items, close, itemColor, "Close");
        }
    }
    m_tracker.columns = positions;
    if (newestTime) {
        auto hms = [](std::uint32_t t) {
            int h = 0, m = 0, sec = 0;
            tqsdk::EncodedTimeToHMS(t, &h, &m, &sec);
            return QString::asprintf("%2.2d:%2.2d:%2.2d", h, m, sec);
        };
        const QRect strip(m_chart.left(), m_chart.bottom() + 1, m_chart.width(), m_bottomMargin);
        p.fillRect(strip, background);
        p.setPen(tqkit::ToQColor(m_s.fg));
        p.drawText(strip, Qt::AlignRight | Qt::AlignTop, hms(newestTime));
        p.drawText(strip, Qt::AlignLeft | Qt::AlignTop, hms(oldestTime));
    }
    m_tracker.Draw(p, m_s.grid);
    m_cursorWindow.visible = m_s.cursorWindow;
    m_cursorWindow.Draw(p, m_font, m_tracker.trackedPrice, true);
}

void CBoxVolumeWnd::DrawPriceAxis(QPainter& p, double high, double low, double multiplier, std::uint8_t priceType)
{
    const QFontMetrics fm(m_font);
    const int textHeight = std::max(1, fm.height());
    if (!m_s.autoScale) {
        high = m_shownHigh;
        low = m_shownLow;
    }
    const double range = high - low;
    if (range <= 0)
        return;
    const int n = int(double(m_chart.height()) / 5.0 / textHeight + 0.9) + 1;
    static const double table[] = {0.25, 0.5, 1, 2, 5, 10};
    double g = 1, step = 1;
    for (bool found = false; !found && g < 1e12; g *= 10) {
        for (double v : table) {
            const double span = n * v * g;
            if (span >= range) {
                step = (span > range && g == 1 && v == 1) ? 1 : g * v;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    // Small ranges: walk down instead of up so a range below one still gets several labels.
    while (step > 1.0 / 64 && n * step / 2 >= range)
        step /= 2;
    const double start = std::trunc(low / step - 0.99999) * step;
    const double end = std::trunc(high / step + 0.99999) * step;
    if (m_s.autoScale) {
        m_shownHigh = end;
        m_shownLow = start;
    }
    const tqkit::PriceScale scale{m_chart, m_shownHigh, m_shownLow, m_s.logScale};
    for (double price = start; price <= end + step / 1000; price += step) {
        const int y = scale.PriceToY(price);
        if (y < m_chart.top() || y > m_chart.bottom())
            continue;
        p.setPen(tqkit::ToQColor(m_s.fg));
        p.drawText(QRect(m_axis.left() + 1, y - textHeight / 2, m_axis.width(), textHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, PriceText(price, priceType));
        if (m_s.priceGrid && price != start && price < end) {
            p.setPen(QPen(tqkit::ToQColor(m_s.grid), 1, Qt::DotLine));
            p.drawLine(m_chart.left(), y, m_chart.right(), y);
        }
    }
    (void)multiplier;
}

// --- input -------------------------------------------------------------------------------------

void CBoxVolumeWnd::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Layout(false);
}

void CBoxVolumeWnd::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_timer && m_changedWhilePending && m_set && !m_set->IsRequestPending()) {
        m_changedWhilePending = false;
        update();
    }
}

void CBoxVolumeWnd::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    m_last = pt;
    if (m_cursorWindow.visible && m_cursorWindow.rect.contains(pt)) {
        m_drag = Drag::CursorWindow;
        return;
    }
    if (Contains(m_helpButton, pt)) {
        if (m_host && m_host->OpenHelpUrl) m_host->OpenHelpUrl(this);
    } else if (Contains(m_symbolButton, pt)) {
        if (m_host && m_host->ToggleSymbolLink) m_host->ToggleSymbolLink(this);
    } else if (Contains(m_intervalButton, pt)) {
        if (m_host && m_host->ToggleIntervalLink) m_host->ToggleIntervalLink(this);
    } else if (!m_chart.contains(pt) && m_axis.contains(pt)) {
        m_drag = Drag::Axis;
        m_s.autoScale = false;
    } else if (m_chart.contains(pt)) {
        m_drag = Drag::Chart;
    }
}

void CBoxVolumeWnd::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    switch (m_drag) {
    case Drag::CursorWindow:
        m_cursorWindow.rect.translate(pt - m_last);
        m_last = pt;
        update();
        return;
    case Drag::Chart: {
        const int dx = DragStepCount(pt.x(), m_last.x(), m_s.barWidth + m_s.barSpacing);
        const int dy = DragStepCount(pt.y(), m_last.y(), 1);
        if (dx != 0) m_last.setX(pt.x());
        if (dy != 0) m_last.setY(pt.y());
        if (dx != 0)
            Scroll(dx);
        if (dy != 0 && !m_s.autoScale && (m_shownHigh != 0 || m_shownLow != 0) && m_chart.height() > 0) {
            const double d = dy * (m_shownHigh - m_shownLow) / m_chart.height();
            m_shownHigh -= d;
            m_shownLow -= d;
        }
        if (dx != 0 || dy != 0)
            update();
        return;
    }
    case Drag::Axis: {
        const int c = DragStepCount(pt.y(), m_last.y(), 1);
        if (c != 0 && m_chart.height() > 0) {
            m_last = pt;
            if (m_shownHigh != 0 || m_shownLow != 0) {
                const double d = (m_shownHigh - m_shownLow) / m_chart.height();
                m_shownLow += c * d;
                m_shownHigh -= c * d;
            }
            update();
        }
        return;
    }
    case Drag::None: break;
    }
    std::uint32_t time = 0;
    if (m_tracker.MouseMove(pt.x(), pt.y(), &time)) {
        update();
        if (time && m_host && m_host->SyncCursorTime)
            m_host->SyncCursorTime(this, time);
    }
}

void CBoxVolumeWnd::mouseReleaseEvent(QMouseEvent*)
{
    if (m_drag == Drag::CursorWindow)
        m_modified = true;
    m_drag = Drag::None;
    update();
}

void CBoxVolumeWnd::keyPressEvent(QKeyEvent* e)
{
    const int step = int(m_requested * ((e->modifiers() & Qt::ControlModifier) ? 0.8 : 0.2));
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Home: Reset(); break;
    case Qt::Key_Left: Scroll(-step); break;
    case Qt::Key_Right: Scroll(step); break;
    default:
        if (!e->text().isEmpty() && m_host && m_host->ForwardKey)
            m_host->ForwardKey(e->text().at(0).unicode(), this);
        QWidget::keyPressEvent(e);
        return;
    }
}

void CBoxVolumeWnd::contextMenuEvent(QContextMenuEvent* e)
{
    const QPoint pt = e->pos();
    if (Contains(m_symbolButton, pt)) {
        if (m_host && m_host->ShowSymbolLinkMenu) m_host->ShowSymbolLinkMenu(this, e->globalPos().x(), e->globalPos().y());
        return;
    }
    if (Contains(m_intervalButton, pt)) {
        if (m_host && m_host->ShowIntervalLinkMenu) m_host->ShowIntervalLinkMenu(this, e->globalPos().x(), e->globalPos().y());
        return;
    }
    if (Contains(m_helpButton, pt) && m_host && m_host->OpenHelpUrl)
        m_host->OpenHelpUrl(this);
    m_tracker.Clear();
    QMenu menu(this);
    QAction* props = menu.addAction(QStringLiteral("Properties..."));
    QAction* tracking = menu.addAction(QStringLiteral("Cursor Tracking"));
    tracking->setCheckable(true);
    tracking->setChecked(m_s.cursorTracking);
    QAction* window = menu.addAction(QStringLiteral("Cursor Window"));
    window->setCheckable(true);
    window->setChecked(m_s.cursorWindow);
    QAction* chosen = menu.exec(e->globalPos());
    if (chosen == props) {
        if (RunBoxVolumeProperties(this, m_s))
            ApplySettingsChange();
    } else if (chosen == tracking) {
        m_s.cursorTracking = !m_s.cursorTracking;
        m_tracker.tracking = m_s.cursorTracking;
        m_tracker.Clear();
        m_modified = true;
        update();
    } else if (chosen == window) {
        m_s.cursorWindow = !m_s.cursorWindow;
        m_cursorWindow.visible = m_s.cursorWindow;
        m_modified = true;
        update();
    }
}
