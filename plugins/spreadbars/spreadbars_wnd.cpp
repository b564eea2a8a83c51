#include "spreadbars_wnd.h"

#include "color_button.h"

#include "plugin_text_io.h"
#include "spreadbars_props_dlg.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace spreadbars;

namespace {

constexpr int kStartTicks = 1000, kMaxTicks = 5000, kTickGrowth = 500;
constexpr int kSplitterBand = 4;

// Large volumes as "1.50K", "2.00 mil", "3.10 bil"; below 1000 the grouped integer.
std::string FormatLargeNumber(double n)
{
    char buf[64];
    if (n >= 1e9) std::snprintf(buf, sizeof buf, "%.2f bil", n / 1e9);
    else if (n >= 1e6) std::snprintf(buf, sizeof buf, "%.2f mil", n / 1e6);
    else if (n >= 1000) std::snprintf(buf, sizeof buf, "%.2fK", n / 1000);
    else std::snprintf(buf, sizeof buf, "%.0f", n);
    return buf;
}

QString TimeText(std::uint32_t t)
{
    int h = 0, m = 0, s = 0;
    tqsdk::EncodedTimeToHMS(t, &h, &m, &s);
    return QString::asprintf("%2.2d:%2.2d:%2.2d", h, m, s);
}

} // namespace

CSpreadBarsWnd::CSpreadBarsWnd(CPluginHost* host, QWidget* parent, const TqLogFont* font)
    : ChartWindowBase(host, parent, font, "TolvaneBA")
{
    RequestData();
    show();
}

std::string CSpreadBarsWnd::Title() const { return m_title + ", Bid Ask"; }

bool CSpreadBarsWnd::RunProperties() { return RunSpreadBarsProperties(this, m_s); }

void CSpreadBarsWnd::RequestData()
{
    ReleaseData();
    m_scroll = 0;
    m_s.autoScale = true;
    m_requested = kStartTicks;
    m_bidLabel = m_askLabel = m_tradeLabel = Label{};
    // Without a symbol there is nothing to ask for (",Tick" names no instrument).
    if (!m_feed || m_s.symbol.empty())
        return;
    const std::string request = m_s.symbol + ",Tick" + (m_s.allSessions ? ":255" : "");
    m_set = m_feed->CreateTRecordSet(request.c_str());
    if (!m_set)
        return;
    m_fields.Read(m_set);
    m_title = tqkit::SetTitle(m_set, m_s.symbol);
    m_set->SetSink(this);
    m_set->Init(m_requested, 0);
}

void CSpreadBarsWnd::UpdateSymbolInterval(const char* symbol, const char*, int allSessions)
{
    const std::string sym = symbol ? symbol : "";
    if (sym == m_s.symbol && allSessions == m_s.allSessions)
        return;
    m_s.symbol = sym;
    m_s.allSessions = allSessions;
    m_modified = true;
    RequestData();
    update();
}

void CSpreadBarsWnd::SetProperty(int code, intptr_t value)
{
    switch (code) {
    case TQ_DISPLAY_INCREASE_WIDTH:
        if (m_s.barWidth < kMaxLineWidth) {
            ++m_s.barWidth;
            m_modified = true;   // the width is kept with the window
        }
        update();
        return;
    case TQ_DISPLAY_DECREASE_WIDTH:
        if (m_s.barWidth > 1) {
            --m_s.barWidth;
            m_modified = true;
        }
        update();
        return;
    case TQ_DISPLAY_CURSOR_TIME: return;   // no cursor on this chart
    default: ChartWindowBase::SetProperty(code, value);
    }
}

int CSpreadBarsWnd::UiEnabled(int code) const
{
    if (code == TQ_DISPLAY_INCREASE_WIDTH)
        return m_s.barWidth < kMaxLineWidth;
    return ChartWindowBase::UiEnabled(code);
}

// --- layout ------------------------------------------------------------------------------------

void CSpreadBarsWnd::Layout(bool force)
{
    const QRect client = rect();
    if (!force && client == m_lastClient)
        return;
    m_lastClient = client;
    const QFontMetrics fm(m_font);
    const int axisWidth = fm.horizontalAdvance(QStringLiteral("232 11/11XX"));
    const int strip = fm.boundingRect(QStringLiteral("ABCDabcdZQqz1234")).height();
    const int right = client.left() + client.width(), bottom = client.top() + client.height();
    int chartBottom = bottom - strip;
    m_timeStrip = QRect(QPoint(client.left(), chartBottom), QPoint(right - 1, bottom - 1));
    m_volume = QRect();
    if (m_s.showVolume) {
        const int top = chartBottom - int(std::trunc((chartBottom - client.top()) * m_s.volPercent));
        m_volume = QRect(QPoint(client.left(), top), QPoint(right - axisWidth - 1, chartBottom - 1));
        chartBottom = top;
    }
    m_chart = QRect(QPoint(client.left(), client.top()), QPoint(right - axisWidth - 1, chartBottom - 1));
    m_axis = QRect(QPoint(right - axisWidth, client.top()), QPoint(right - 1, chartBottom - 1));
}

// --- painting ----------------------------------------------------------------------------------

TickList CSpreadBarsWnd::ReadTicks(long first, long last)
{
    TickList ticks;
    ticks.reserve(size_t(std::max(0L, last - first + 1)));
    for (long r = first; r <= last; ++r) {
        std::uint32_t kind = 0;
        double price = 0;
        if (m_fields.kind < 0 || !m_set->GetRecDWord(r, m_fields.kind, &kind))
            continue;
        Tick t;
        t.record = r;
        t.kind = (m_fields.price >= 0 && m_set->GetRecDouble(r, m_fields.price, &price)) ? KindOf(int(kind)) : kNone;
        t.price = price;
        std::uint32_t time = 0, seconds = 0, flags = 0, size = 0;
        m_set->GetETime(r, 1, &time);
        // The tick's second: its date, hour and minute with the second of the "Seconds" field.
        if (m_fields.seconds >= 0 && m_set->GetRecDWord(r, m_fields.seconds, &seconds) && seconds < 60)
            time = time / 30 * 30 + seconds / 2;
        t.second = time;
        if (m_fields.flags >= 0) m_set->GetRecDWord(r, m_fields.flags, &flags);
        if (m_fields.size >= 0) m_set->GetRecDWord(r, m_fields.size, &size);
        t.flags = flags;
        t.size = size;
        ticks.push_back(t);
    }
    return ticks;
}

// Texts never vanish into the background: over a background of their own colour they are
// written in its complement.
std::uint32_t CSpreadBarsWnd::TextColorOn(std::uint32_t background) const
{
    return m_s.fg == background ? tqkit::ContrastColor(m_s.fg) : m_s.fg;
}

void CSpreadBarsWnd::PaintPass(QPainter& p, const QColor& background)
{
    m_text = tqkit::ToQColor(TextColorOn(tqkit::FromQColor(background)));
    const QColor grid = tqkit::ToQColor(m_s.grid);
    const QRect client = rect();
    p.setPen(grid);
    const int base = m_s.showVolume ? m_volume.top() : m_chart.bottom() + 1;
    p.drawLine(client.left(), base, client.right(), base);
    p.drawLine(m_chart.right() + 1, client.top(), m_chart.right() + 1, client.bottom());
    p.drawLine(m_chart.left(), m_timeStrip.top(), m_chart.right(), m_timeStrip.top());

    m_changedWhilePending = false;
    if (!m_set || m_chart.width() <= 0)
        return;
    if (m_set->IsRequestPending()) {
        m_changedWhilePending = true;
        return;
    }
    tqsdk::PluginReadLock read(m_set);
    if (m_set->IsRequestPending()) {
        m_changedWhilePending = true;
        return;
    }
    long first = 0, last = -1;
    if (!m_set->GetRecRange(&first, &last) || last < first)
        return;
    const TickList ticks = ReadTicks(first, last);
    WalkOptions o;
    o.barSpacing = m_s.barSpacing;
    o.progressChart = m_s.progressChart;
    o.showTrd = m_s.showTrd;
    o.showOutside = m_s.showOutside;
    o.volumeUseTrades = m_s.volumeUseTrades;
    o.volumeUseBidAsk = m_s.volumeUseBidAsk;
    o.separate = m_s.separateBidAskVolume;
    Walk w = WalkTicks(ticks, m_chart.left(), m_chart.right() + 1, o);
    // More history while the ticks do not reach the left edge.
    if (w.ranOut && w.oldestIndex >= 0 && ticks[size_t(w.oldestIndex)].record <= first + 50 &&
        m_requested < kMaxTicks && long(ticks.size()) >= m_requested - 50) {
        m_requested += kTickGrowth;
        m_set->SetNRecs(m_requested, true);
        update();
    }

    // The newest quotes and trade met, kept for the labels.
    const auto keep = [&](long index, Label& label) {
        if (index < 0)
            return;
        char text[32] = {};
        label.price = ticks[size_t(index)].price;
        if (m_set->GetRecString(ticks[size_t(index)].record, m_fields.price, text, sizeof text))
            label.text = text;
        else
            label.text = tqkit::FormatTrimmed4(label.price);
    };
    keep(w.newestBid, m_bidLabel);
    keep(w.newestAsk, m_askLabel);
    keep(w.newestTrade, m_tradeLabel);

    // Scale.
    const QFontMetrics fm(m_font);
    const int labels = AxisLabelCount(m_chart.height(), std::max(1, fm.boundingRect(QStringLiteral("232 11/11")).height()), 4);
    Range range;
    if (m_s.autoScale) {
        const double mid = m_s.centerBidAsk && m_scroll == 0 && m_bidLabel.price > 0 && m_askLabel.price > 0
                               ? (m_bidLabel.price + m_askLabel.price) / 2 : 0;
        range = AutoRange(w.low, w.high, labels, mid);
        m_shownLow = range.low;
        m_shownHigh = range.high;
    } else {
        range = FixedRange(m_shownLow, m_shownHigh, labels);
    }
    m_step = range.step;
    const tqkit::PriceScale scale{m_chart, range.high, range.low, m_s.logScale};

    // Price axis.
    if (range.step > 0 && range.high > range.low) {
        p.setPen(grid);
        p.drawLine(m_chart.left(), m_chart.top(), m_chart.left(), m_chart.bottom());
        const int textHeight = fm.height();
        // Lines on the price grid of the ticks' price type; each labelled with its own price.
        std::uint8_t priceType = m_fields.price >= 0 ? m_set->GetPriceType(m_fields.price) : 0;
        if (priceType == 0)
            priceType = 12;
        const double unit = tqkit::PriceUnit(priceType);
        const tqkit::PriceAxisLines lines = tqkit::PriceAxisLinesEvery(range.low, range.high, range.step, unit);
        for (int k = 0; k < lines.count; ++k) {
            const double v = lines.Price(k);
            if (v > range.high + range.step / 1000)
                break;
            const int y = scale.PriceToY(v);
            if (y <= m_chart.top() || y >= m_chart.bottom())
                continue;
            p.setPen(m_text);
            p.drawText(QRect(m_axis.left() + 1, y - textHeight / 2, m_axis.width(), textHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(tqkit::FormatTrimmed4(v)));
            if (!m_s.priceGrid)
                continue;
            p.setPen(grid);
            for (int x = m_chart.left(); x <= m_chart.right(); x += 4)
                p.drawPoint(x, y);
            if (range.step > 0.0625)
                for (double half : {v - range.step / 2, v + range.step / 2}) {
                    const int hy = scale.PriceToY(half);
                    if (hy > m_chart.top() && hy < m_chart.bottom())
                        for (int x = m_chart.left(); x <= m_chart.right(); x += 16)
                            p.drawPoint(x, hy);
                }
        }
    }

    p.save();
    p.setClipRect(m_chart.united(m_volume));
    DrawColumns(p, w, scale);
    p.restore();
    if (m_s.showVolume)
        DrawVolume(p, w);
    DrawPriceLabels(p, scale);
    DrawTimeAxis(p, w);
}

void CSpreadBarsWnd::paintEvent(QPaintEvent* e)
{
    ChartWindowBase::paintEvent(e);
    if (!m_splitterDrag)
        return;
    // The splitter bar follows the mouse, inverting what lies under it.
    QPainter p(this);
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(QRect(0, m_splitterY - kSplitterBand / 2, width(), kSplitterBand), QBrush(Qt::white, Qt::Dense4Pattern));
}

void CSpreadBarsWnd::DrawColumns(QPainter& p, const Walk& w, const tqkit::PriceScale& scale)
{
    const int width = int(w.columns.size());
    const auto row = [&](double price) { return std::clamp(scale.PriceToY(price), m_chart.top(), m_chart.bottom()); };
    struct StepLine {
        bool shown;
        double Column::*field;
        QPen pen;
        int x = -1, y = 0;
    } lines[] = {{m_s.showAsk, &Column::ask, QPen(tqkit::ToQColor(m_s.ask), m_s.barWidth)},
                 {m_s.showBid, &Column::bid, QPen(tqkit::ToQColor(m_s.bid), m_s.barWidth)}};
    const QPen outsidePen(tqkit::ToQColor(m_s.outside), m_s.outsideSize, Qt::SolidLine, Qt::RoundCap);
    const QPen tradePen(tqkit::ToQColor(m_s.trd), m_s.tradeSize, Qt::SolidLine, Qt::RoundCap);
    for (int i = width - 1; i >= 0; --i) {
        const Column& c = w.columns[size_t(i)];
        const int x = m_chart.left() + i;
        if (c.outside > 0) {
            p.setPen(outsidePen);
            p.drawPoint(x, row(c.outside));
        }
        if (c.trade > 0) {
            p.setPen(tradePen);
            p.drawPoint(x, row(c.trade));
        }
        for (StepLine& l : lines) {
            const double price = c.*l.field;
            if (!l.shown || !(price > 0))
                continue;
            const int y = row(price);
            p.setPen(l.pen);
            if (l.x < 0) {
                l.x = m_chart.right();
                l.y = y;
            }
            p.drawLine(l.x, l.y, l.x, y);
            p.drawLine(l.x, y, x, y);
            l.x = x;
            l.y = y;
        }
        if (!m_s.showVolume || m_volume.height() <= 0)
            continue;
        const int top = m_volume.top(), h = m_volume.height();
        if (!m_s.separateBidAskVolume) {
            if (w.maxVolume > 0 && c.volume > 0) {
                p.setPen(QPen(tqkit::ToQColor(m_s.volumeColor), m_s.barWidth));
                p.drawLine(x, m_volume.bottom(), x, m_volume.bottom() - int(std::min(1.0, double(c.volume) / w.maxVolume) * h));
            }
            continue;
        }
        const int split = VolumeSplitRow(top, h, w.maxBidVolume, w.maxAskVolume);
        const double largest = double(std::max(w.maxBidVolume, w.maxAskVolume));
        if (largest <= 0)
            continue;
        if (c.askVolume > 0) {
            p.setPen(QPen(tqkit::ToQColor(m_s.volumeAskColor), m_s.barWidth));
            p.drawLine(x, split, x, split - int(std::min(1.0, c.askVolume / largest) * (split - top)));
        }
        if (c.bidVolume > 0) {
            p.setPen(QPen(tqkit::ToQColor(m_s.volumeBidColor), m_s.barWidth));
            p.drawLine(x, split, x, split + int(std::min(1.0, c.bidVolume / largest) * (m_volume.bottom() - split)));
        }
    }
}

void CSpreadBarsWnd::DrawVolume(QPainter& p, const Walk& w)
{
    if (m_volume.height() <= 0)
        return;
    const QPalette pal = palette();
    if (m_s.separateBidAskVolume) {
        const int split = VolumeSplitRow(m_volume.top(), m_volume.height(), w.maxBidVolume, w.maxAskVolume);
        p.setPen(QPen(tqkit::ToQColor(m_s.volumeColor), m_s.barWidth));
        p.drawLine(m_volume.left(), split, m_volume.right(), split);
    }
    // A sunken frame: the outer edge window frame at the top and left and button face at the
    // bottom and right, inside it shadow and highlight the same way round.
    const auto edge = [&p](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
        if (r.width() <= 0 || r.height() <= 0)
            return;
        p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    };
    edge(m_volume, pal.color(QPalette::Shadow), pal.color(QPalette::Button));
    edge(m_volume.adjusted(1, 1, -1, -1), pal.color(QPalette::Dark), pal.color(QPalette::Light));
    const QFontMetrics fm(m_font);
    const std::string bottom = m_s.separateBidAskVolume ? FormatLargeNumber(w.maxBidVolume) : "0";
    const std::string top = m_s.separateBidAskVolume ? FormatLargeNumber(w.maxAskVolume) : FormatLargeNumber(w.maxVolume);
    p.setPen(m_text);
    p.drawText(QPoint(m_axis.left() + 1, m_volume.bottom()), QString::fromStdString(bottom));
    if (m_s.separateBidAskVolume || w.maxVolume > 0)
        p.drawText(QPoint(m_axis.left() + 1, m_volume.top() + fm.ascent()), QString::fromStdString(top));
}

void CSpreadBarsWnd::DrawPriceLabels(QPainter& p, const tqkit::PriceScale& scale)
{
    const QFontMetrics fm(m_font);
    const int h = fm.height();
    const struct { const Label* label; std::uint32_t color; } labels[] = {
        {&m_askLabel, m_s.ask}, {&m_tradeLabel, m_s.trd}, {&m_bidLabel, m_s.bid}};
    int lastTop = -1000000;
    for (const auto& l : labels) {
        if (!(l.label->price > 0) || l.label->text.empty())
            continue;
        // Stacked downwards so the three never cover each other.
        int top = std::clamp(scale.PriceToY(l.label->price) - h / 2, m_chart.top(), std::max(m_chart.top(), m_chart.bottom() - h));
        top = std::max(top, lastTop + h);
        lastTop = top;
        const QRect box(m_axis.left() + 1, top, m_axis.width() - 1, h);
        p.fillRect(box, tqkit::ToQColor(l.color));
        const std::uint32_t text = m_s.fg == l.color ? tqkit::ContrastColor(m_s.fg) : m_s.fg;
        p.setPen(tqkit::ToQColor(text));
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(l.label->text));
    }
}

void CSpreadBarsWnd::DrawTimeAxis(QPainter& p, const Walk& w)
{
    const QFontMetrics fm(m_font);
    const int sample = std::max(1, fm.horizontalAdvance(QStringLiteral("X00:00:00X")));
    const int slotCount = AxisLabelCount(m_chart.width(), sample, 2);
    int newest = -1, oldest = -1;
    for (int i = int(w.columns.size()) - 1; i >= 0; --i)
        if (w.columns[size_t(i)].HasTick()) {
            if (newest < 0) newest = i;
            oldest = i;
        }
    if (newest < 0)
        return;
    const int y = m_timeStrip.top() + 1, h = m_timeStrip.height() - 1;
    p.setPen(m_text);
    p.drawText(QRect(m_chart.left(), y, m_chart.width() - 1, h), Qt::AlignRight | Qt::AlignVCenter,
               TimeText(w.columns[size_t(newest)].time));
    p.drawText(QRect(m_chart.left() + 1, y, m_chart.width(), h), Qt::AlignLeft | Qt::AlignVCenter,
               TimeText(w.columns[size_t(oldest)].time));
    for (int i : TimeLabelColumns(w.columns, slotCount)) {
        const int x = m_chart.left() + i;
        if (x - sample < m_chart.left() + sample / 2 || x + sample / 2 > m_chart.right() - sample)
            continue;   // would cover the newest or oldest time
        p.setPen(m_text);
        p.drawText(QRect(x - sample / 2, y, sample, h), Qt::AlignCenter, TimeText(w.columns[size_t(i)].time));
        p.setPen(tqkit::ToQColor(m_s.grid));
        for (int yy = m_chart.top(); yy <= m_chart.bottom(); yy += 4)
            p.drawPoint(x, yy);
    }
}

// --- input -------------------------------------------------------------------------------------

void CSpreadBarsWnd::ShiftRange(double fraction)
{
    if (m_step <= 0)
        return;
    m_s.autoScale = false;
    m_shownHigh += fraction * m_step;
    m_shownLow += fraction * m_step;
    update();
}

void CSpreadBarsWnd::keyPressEvent(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Home:
        // Back to the live end with the grid on; the display options stay as they are.
        m_modified = true;
        m_s.priceGrid = true;
        RequestData();
        update();
        break;
    case Qt::Key_Up: ShiftRange(ctrl ? 1.0 : 0.5); break;
    case Qt::Key_Down: ShiftRange(ctrl ? -1.0 : -0.5); break;
    default: ChartWindowBase::keyPressEvent(e); return;
    }
    // Enter also ends a symbol typed over the chart in the symbol bar.
    if (!e->text().isEmpty() && m_host && m_host->ForwardKey)
        m_host->ForwardKey(e->text().at(0).unicode(), this);
    QWidget::keyPressEvent(e);
}

void CSpreadBarsWnd::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (m_s.showVolume && e->button() == Qt::LeftButton && pt.y() >= m_volume.top() &&
        pt.y() < m_volume.top() + kSplitterBand && pt.x() <= m_chart.right()) {
        m_splitterDrag = true;
        m_splitterY = pt.y();
        return;
    }
    ChartWindowBase::mousePressEvent(e);
}

void CSpreadBarsWnd::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_splitterDrag) {
        // A column is a pixel or a few here: a horizontal step scrolls as many ticks as a pixel
        // stands for, and not at all with Ctrl held. The shared code does the vertical part.
        const QPoint pt = e->position().toPoint();
        if (m_drag == Drag::Chart) {
            const int dx = tqkit::chartwnd::DragStepCount(pt.x(), m_last.x(), m_s.barWidth + m_s.barSpacing);
            if (dx != 0) {
                m_last.setX(pt.x());
                if (!(e->modifiers() & Qt::ControlModifier))
                    Scroll(dx * std::max(1, m_requested / std::max(1, m_chart.width())));
            }
        }
        ChartWindowBase::mouseMoveEvent(e);
        return;
    }
    const int h = height();
    const int y = std::clamp(int(e->position().y()), 0, h);
    if (h > 0)
        m_s.volPercent = std::clamp(double(h - y) / h, 0.0, 0.9);
    m_splitterY = y;
    update();
}

void CSpreadBarsWnd::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_splitterDrag) {
        ChartWindowBase::mouseReleaseEvent(e);
        return;
    }
    m_splitterDrag = false;
    m_modified = true;
    Layout(true);
    update();
}

void CSpreadBarsWnd::contextMenuEvent(QContextMenuEvent* e)
{
    using tqkit::chartwnd::Contains;
    const QPoint pt = e->pos();
    if (Contains(m_symbolButton, pt) || Contains(m_intervalButton, pt) || Contains(m_helpButton, pt)) {
        ChartWindowBase::contextMenuEvent(e);
        return;
    }
    QMenu menu(this);
    QAction* props = menu.addAction(QStringLiteral("&Properties..."));
    if (menu.exec(e->globalPos()) == props)
        OpenProperties();
}

// --- persistence -------------------------------------------------------------------------------

int CSpreadBarsWnd::Save(TqStream* f)
{
    using namespace tqkit;
    WriteText(f, std::string("[") + kGuidText + "]\n");
    WriteKeyLine(f, "FileVersion", "1.00");
    WriteKeyLine(f, "Symbol", m_s.symbol);
    WriteIntLine(f, "AllSessions", m_s.allSessions);
    WriteRectLine(f, "Client", chartwnd::TqRectOf(m_lastClient));
    WriteRectLine(f, "VolRect", chartwnd::TqRectOf(m_volume));
    const struct { const char* key; std::uint32_t value; } colors[] = {
        {"BG", m_s.bg}, {"FG", m_s.fg}, {"Grid", m_s.grid}, {"Bid", m_s.bid}, {"Ask", m_s.ask},
        {"Trd", m_s.trd}, {"Outside", m_s.outside}};
    for (const auto& c : colors)
        WriteColorLine(f, c.key, c.value);
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.4f", m_s.volPercent);
    WriteKeyLine(f, "VolPercent", percent);
    const struct { const char* key; bool value; } flags[] = {
        {"ShowBid", m_s.showBid}, {"ShowAsk", m_s.showAsk}, {"ShowTrd", m_s.showTrd},
        {"ShowGrid", m_s.priceGrid}, {"CenterBidAsk", m_s.centerBidAsk}, {"AutoScale", m_s.autoScale},
        {"LogScale", m_s.logScale}, {"ProgressChart", m_s.progressChart}};
    for (const auto& fl : flags)
        WriteYesNoLine(f, fl.key, fl.value);
    WriteIntLine(f, "BarSpacing", m_s.barSpacing);
    WriteIntLine(f, "BarWidth", m_s.barWidth);
    WriteYesNoLine(f, "ShowOutside", m_s.showOutside);
    WriteYesNoLine(f, "ShowVolume", m_s.showVolume);
    WriteColorLine(f, "VolumeColor", m_s.volumeColor);
    WriteIntLine(f, "TradeSize", m_s.tradeSize);
    WriteIntLine(f, "OutsideSize", m_s.outsideSize);
    WriteYesNoLine(f, "SeparateBidAskVolume", m_s.separateBidAskVolume);
    WriteYesNoLine(f, "VolumeUseTrades", m_s.volumeUseTrades);
    WriteYesNoLine(f, "VolumeUseBidAsk", m_s.volumeUseBidAsk);
    WriteColorLine(f, "VolumeBidColor", m_s.volumeBidColor);
    WriteColorLine(f, "VolumeAskColor", m_s.volumeAskColor);
    WriteFontLine(f, "Font", m_s.font);
    WriteText(f, std::string("[/") + kGuidText + "]\n");
    m_modified = false;
    return 1;
}

int CSpreadBarsWnd::Load(TqStream* f, int keepCurrent)
{
    using namespace tqkit;
    if (ReadLine(f) != std::string("[") + kGuidText + "]")
        return 0;
    const std::string closing = std::string("[/") + kGuidText + "]";
    std::string symbol = m_s.symbol;
    int allSessions = m_s.allSessions;
    for (std::string line = ReadLine(f); !line.empty() && line != closing; line = ReadLine(f)) {
        const std::string key = KeyOfLine(line);
        const std::string value = ValueAfter(line);
        const auto color = [&] { return std::uint32_t(std::strtoul(value.c_str(), nullptr, 10)); };
        const auto number = [&] { return int(ValueInt(line)); };
        const struct { const char* key; std::uint32_t* target; } colors[] = {
            {"BG", &m_s.bg}, {"FG", &m_s.fg}, {"GRID", &m_s.grid}, {"BID", &m_s.bid}, {"ASK", &m_s.ask},
            {"TRD", &m_s.trd}, {"OUTSIDE", &m_s.outside}, {"VOLUMECOLOR", &m_s.volumeColor},
            {"VOLUMEBIDCOLOR", &m_s.volumeBidColor}, {"VOLUMEASKCOLOR", &m_s.volumeAskColor}};
        const struct { const char* key; bool* target; } flags[] = {
            {"SHOWBID", &m_s.showBid}, {"SHOWASK", &m_s.showAsk}, {"SHOWTRD", &m_s.showTrd},
            {"SHOWGRID", &m_s.priceGrid}, {"CENTERBIDASK", &m_s.centerBidAsk}, {"AUTOSCALE", &m_s.autoScale},
            {"LOGSCALE", &m_s.logScale}, {"PROGRESSCHART", &m_s.progressChart}, {"SHOWOUTSIDE", &m_s.showOutside},
            {"SHOWVOLUME", &m_s.showVolume}, {"SEPARATEBIDASKVOLUME", &m_s.separateBidAskVolume},
            {"VOLUMEUSETRADES", &m_s.volumeUseTrades}, {"VOLUMEUSEBIDASK", &m_s.volumeUseBidAsk}};
        bool done = false;
        for (const auto& c : colors)
            if (key == c.key) { *c.target = color(); done = true; }
        for (const auto& fl : flags)
            if (key == fl.key) { *fl.target = IsYes(value); done = true; }
        if (done)
            continue;
        // Sizes and the volume share are kept within what the chart can draw.
        if (key == "SYMBOL") symbol = value;
        else if (key == "ALLSESSIONS") allSessions = number();
        else if (key == "VOLPERCENT") {
            const double v = std::atof(value.c_str());
            if (std::isfinite(v)) m_s.volPercent = std::clamp(v, 0.0, 0.9);
        }
        else if (key == "BARSPACING") m_s.barSpacing = std::clamp(number(), kMinSpacing, kMaxSpacing);
        else if (key == "BARWIDTH") m_s.barWidth = std::clamp(number(), 1, kMaxLineWidth);
        else if (key == "TRADESIZE") m_s.tradeSize = std::clamp(number(), 1, kMaxDotSize);
        else if (key == "OUTSIDESIZE") m_s.outsideSize = std::clamp(number(), 1, kMaxDotSize);
        else if (key == "FONT") ParseFont(value, m_s.font);
    }
    MakeFont();
    Layout(true);
    if (!keepCurrent) {
        m_s.symbol = symbol;
        m_s.allSessions = allSessions;
        const bool autoScale = m_s.autoScale;
        RequestData();
        m_s.autoScale = autoScale;
    }
    m_modified = false;
    update();
    return 1;
}
