#pragma once
// The window shape the chart display plug-ins share: one record set from the host's feed, a chart
// area with a price axis on its right, the cursor tools, and the same mouse, key and menu
// handling. A display supplies its settings type and the hooks below; the settings type carries
// at least symbol, interval, allSessions, bg, fg, grid, barSpacing, barWidth, priceGrid,
// logScale, autoScale, cursorWindow, cursorTracking and font, and its defaults are the ones
// Reset returns to.

#include "alert_sound.h"
#include "chart_kit.h"
#include "color_button.h"
#include "plugin_text_io.h"
#include "tq_plugin_feed.h"
#include "tq_plugin_sdk.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>

namespace tqkit {
namespace chartwnd {

inline QRect QRectOf(const TqRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }
inline TqRect TqRectOf(const QRect& r) { return TqRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
inline bool Contains(const TqRect& r, const QPoint& p)
{
    return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}

// (b - a) / c when |a - b| > c, else 0.
inline int DragStepCount(int a, int b, int c)
{
    return c != 0 && std::abs(a - b) > c ? (b - a) / c : 0;
}

inline QFont FontFrom(const TqLogFont& f) { return FontOfLogFont(f); }

} // namespace chartwnd

template <typename Settings>
class ChartWindowBase : public QWidget, protected tqsdk::IPluginSetSink {
public:
    static constexpr int kMinSpacing = 1, kMaxSpacing = 16, kMaxWidth = 64;

    ~ChartWindowBase() override { ReleaseData(); }

    void SetProperty(int code, intptr_t value)
    {
        switch (code) {
        case TQ_DISPLAY_AUTO_SCALE: m_s.autoScale = value != 0; m_modified = true; break;
        case TQ_DISPLAY_LOGARITHMIC: m_s.logScale = value != 0; m_modified = true; break;
        case TQ_DISPLAY_INCREASE_WIDTH: if (m_s.barWidth < MaxBarWidth()) { ++m_s.barWidth; m_modified = true; } break;
        case TQ_DISPLAY_DECREASE_WIDTH: if (m_s.barWidth > MinBarWidth()) { --m_s.barWidth; m_modified = true; } break;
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

    int UiEnabled(int code) const
    {
        switch (code) {
        case TQ_DISPLAY_AUTO_SCALE:
        case TQ_DISPLAY_LOGARITHMIC:
        case TQ_DISPLAY_RESET: return 1;
        case TQ_DISPLAY_INCREASE_WIDTH: return m_s.barWidth < MaxBarWidth();
        case TQ_DISPLAY_DECREASE_WIDTH: return m_s.barWidth > MinBarWidth();
        case TQ_DISPLAY_INCREASE_SPACING: return m_s.barSpacing < kMaxSpacing;
        case TQ_DISPLAY_DECREASE_SPACING: return m_s.barSpacing > kMinSpacing;
        default: return 0;
        }
    }

    int UiChecked(int code) const
    {
        if (code == TQ_DISPLAY_AUTO_SCALE)
            return m_s.autoScale;
        if (code == TQ_DISPLAY_LOGARITHMIC)
            return m_s.logScale;
        return 0;
    }

    bool IsModified() const { return m_modified; }

    void UpdateSymbolInterval(const char* symbol, const char* interval, int allSessions)
    {
        const std::string sym = symbol ? symbol : "", i = interval ? interval : "";
        if (sym == m_s.symbol && i == m_s.interval && allSessions == m_s.allSessions)
            return;
        m_s.symbol = sym;
        if (!i.empty() || !KeepsIntervalWhenEmpty())
            m_s.interval = i;
        m_s.allSessions = allSessions;
        m_modified = true;
        RequestData();
        ForgetAlerts();
        update();
    }

    // The properties dialog over this window's settings; true, and the window showing the new
    // settings, after OK.
    bool OpenProperties()
    {
        if (!RunProperties())
            return false;
        ApplySettingsChange();
        return true;
    }

    // The settings after a change in the properties dialog.
    virtual void ApplySettingsChange()
    {
        MakeFont();
        Layout(true);
        m_modified = true;
        update();
    }

    void Render(QPainter& p)
    {
        Layout(false);
        const bool bad = m_altSwitch && m_feed && m_feed->GetParam(tqsdk::kFeedParamBadConnection) != 0;
        const std::uint32_t background = bad ? m_altBackground : m_s.bg;
        p.fillRect(rect(), ToQColor(background));
        p.setFont(m_font);
        p.setPen(ToQColor(m_s.fg));
        p.drawLine(m_axis.left(), m_axis.bottom(), m_axis.left(), m_axis.top());
        p.setPen(ToQColor(TextColorOn(background)));
        if (const std::string caption = CaptionText(); !caption.empty())
            p.drawText(QPoint(0, QFontMetrics(m_font).ascent()), QString::fromStdString(caption));
        PaintPass(p, ToQColor(background));
        if (m_s.symbol.empty()) {
            // A new window without a symbol says how to give it one: typed keys go to the
            // symbol bar.
            p.setPen(ToQColor(TextColorOn(background)));
            p.drawText(m_chart, Qt::AlignCenter | Qt::TextWordWrap,
                       QStringLiteral("No symbol: type one and press Enter"));
        }
        m_symbolButton = m_intervalButton = m_helpButton = TqRect{};
        if (m_caption && m_host && m_host->DrawLinkButtonsEx) {
            const TqRect client = chartwnd::TqRectOf(rect());
            m_host->DrawLinkButtonsEx(this, &p, &client, &m_symbolButton, &m_intervalButton, &m_helpButton);
        }
    }

protected:
    ChartWindowBase(CPluginHost* host, QWidget* parent, const TqLogFont* font, const char* objectName)
        : QWidget(parent), m_host(host)
    {
        m_feed = host && host->structSize >= offsetof(CPluginHost, feed) + sizeof(void*)
                     ? static_cast<tqsdk::IPluginFeed*>(host->feed) : nullptr;
        if (font)
            m_s.font = *font;
        MakeFont();
        setObjectName(QString::fromLatin1(objectName));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        m_timer = startTimer(1000);
        if (parent)
            setGeometry(parent->rect());
    }

    // --- what each display supplies ---
    virtual void Layout(bool force) = 0;
    virtual void PaintPass(QPainter& p, const QColor& background) = 0;
    // Asks the feed for the bars of the current symbol and interval (OpenRecordSet and the rest).
    virtual void RequestData() = 0;
    // Shows the display's properties dialog over m_s; true when the settings changed.
    virtual bool RunProperties() = 0;
    virtual int MinBarWidth() const = 0;
    virtual int MaxBarWidth() const { return kMaxWidth; }
    // Another symbol or interval: what was alerted on no longer counts.
    virtual void ForgetAlerts() {}
    // An empty interval from the host leaves the current one; a display whose request checks the
    // interval takes the empty one and lets the check answer for it.
    virtual bool KeepsIntervalWhenEmpty() const { return true; }
    // The colour the window writes its texts in over the given background.
    virtual std::uint32_t TextColorOn(std::uint32_t) const { return m_s.fg; }
    // The line at the window's top left: the title while the frame's caption is hidden.
    virtual std::string CaptionText() const { return m_caption ? m_title : std::string(); }
    // What the feed is asked for.
    virtual std::string RequestText() const
    {
        return m_s.symbol + "," + m_s.interval + (m_s.allSessions ? ":255" : "");
    }

    // The spacing and bar width the reset returns to: a new window's, unless the display's reset
    // has a size of its own.
    virtual int ResetBarSpacing() const { return Settings{}.barSpacing; }
    virtual int ResetBarWidth() const { return Settings{}.barWidth; }

    // Back to the default view: scale, grid and the reset's bar size.
    virtual void Reset()
    {
        m_scroll = 0;
        m_s.logScale = false;
        m_s.autoScale = true;
        m_s.barSpacing = ResetBarSpacing();
        m_s.barWidth = ResetBarWidth();
        m_s.priceGrid = true;
        m_modified = true;
        RequestData();
        update();
    }

    // Drops the record set and opens one for the current symbol and interval, with the title and
    // this window as its sink; false when there is none.
    bool OpenRecordSet(int startBars)
    {
        ReleaseData();
        m_dataHigh = m_dataLow = 0;
        m_scroll = 0;
        m_s.autoScale = true;
        m_requested = startBars;
        m_sentCount = 0;
        if (!m_feed || m_s.symbol.empty())
            return false;
        m_set = m_feed->CreateTRecordSet(RequestText().c_str());
        if (!m_set)
            return false;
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
        return true;
    }

    // A display of columns (barWidth + barSpacing apart): the chart fills the client left of the
    // price axis, below a strip of topStrip rows and above one of bottomStrip rows, and the
    // request grows to the columns that fit.
    void LayoutColumns(bool force, int startBars, int bottomStrip = 0, int topStrip = 0)
    {
        const QRect client = rect();
        if (!force && client == m_lastClient)
            return;
        m_lastClient = client;
        const int axisWidth = QFontMetrics(m_font).horizontalAdvance(QStringLiteral("232 11/11XX"));
        const int bottom = client.bottom() - bottomStrip, top = client.top() + topStrip;
        m_chart = QRect(QPoint(client.left(), top), QPoint(client.right() - axisWidth - 1, bottom));
        m_axis = QRect(QPoint(client.right() - axisWidth, top), QPoint(client.right(), bottom));
        const int stride = m_s.barSpacing + m_s.barWidth;
        if (m_s.barSpacing != 0 && stride > 0) {
            const int columnSlots = (client.width() - axisWidth - 9) / stride;
            if (m_requested < columnSlots) {
                m_requested = std::max(columnSlots, startBars);
                SendRequestedCount();
                m_dataHigh = m_dataLow = 0;
            }
        }
    }

    // After OpenRecordSet for a display of columns: the request grows to the columns the chart
    // holds, then the set is started.
    void StartColumnRequest(int startBars)
    {
        const int stride = m_s.barSpacing + m_s.barWidth;
        if (m_s.barSpacing != 0 && stride > 0) {
            const int columnSlots = (m_chart.width() - 8) / stride;
            if (columnSlots > m_requested) {
                m_requested = std::max(columnSlots, startBars);
                SendRequestedCount();
            }
        }
        m_set->Init(m_requested, 0);
        m_sentCount = m_requested;
    }

    // The bar count asked of the set grows by `by` (up to `most`) only while the set holds all it
    // was asked for: a set that answers with fewer has no older bars, and asking it again would
    // only bring the same answer, its update notice and so the next paint's request, for ever.
    bool GrowRequest(int held, int by, int most)
    {
        if (!m_set || held < m_requested || m_requested >= most || m_set->IsRequestPending())
            return false;
        m_requested = std::min(most, m_requested + by);
        return true;
    }

    // The set is asked again only for a count it has not been asked for yet.
    void SendRequestedCount()
    {
        if (m_set && m_requested != m_sentCount) {
            m_sentCount = m_requested;
            m_set->SetNRecs(m_requested, true);
        }
    }

    // What Load reads besides the settings, applied by FinishLoad.
    struct LoadState {
        std::string symbol, interval;
        int allSessions = 0;
        TqRect cursorRect{};
    };

    // Whether this display's block holds a key the chart displays share (upper-cased). One it
    // does not hold is, in its block, an unknown key: ignored, never taken for a setting.
    virtual bool BlockHoldsCommonKey(const std::string&) const { return true; }

    // A key of a Load line the chart displays' files share; false for the display's own keys and
    // for a shared key its block does not hold.
    bool LoadCommonKey(const std::string& key, const std::string& line, LoadState& st)
    {
        if (!BlockHoldsCommonKey(key))
            return false;
        const std::string value = ValueAfter(line);
        const auto color = [&] { return std::uint32_t(std::strtoul(value.c_str(), nullptr, 10)); };
        if (key == "SYMBOL") st.symbol = value;
        else if (key == "INTERVAL") st.interval = value;
        else if (key == "ALLSESSIONS") st.allSessions = int(ValueInt(line));
        else if (key == "BG") m_s.bg = color();
        else if (key == "FG") m_s.fg = color();
        else if (key == "GRID") m_s.grid = color();
        // Spacing divides the layout and width sizes the bars: both kept within their ranges.
        else if (key == "BARSPACING") m_s.barSpacing = std::clamp(int(ValueInt(line)), kMinSpacing, kMaxSpacing);
        else if (key == "BARWIDTH") m_s.barWidth = std::clamp(int(ValueInt(line)), MinBarWidth(), MaxBarWidth());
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
        else if (key == "CURSORWINDOWRECT") st.cursorRect = ParseRect(value);
        else return false;
        return true;
    }

    // A display's Save is WriteBlockHead, its own lines, then EndBlock (which answers Save's 1).
    // The head: the opening line, the file version, symbol, interval and session choice.
    void WriteBlockHead(TqStream* file, const char* guid) const
    {
        WriteText(file, std::string("[") + guid + "]\n");
        WriteKeyLine(file, "FileVersion", "1.00");
        WriteKeyLine(file, "Symbol", m_s.symbol);
        WriteKeyLine(file, "Interval", m_s.interval);
        WriteIntLine(file, "AllSessions", m_s.allSessions);
    }

    int EndBlock(TqStream* file, const char* guid)
    {
        WriteText(file, std::string("[/") + guid + "]\n");
        m_modified = false;
        return 1;
    }

    // Reads this display's file block: the keys every chart display shares here, the display's
    // own through ownKey(key, value, line), then the end of the load. A block that is not this
    // display's answers 0 and changes nothing.
    template <typename OwnKey>
    int LoadBlock(TqStream* file, int keepCurrent, const char* guid, OwnKey&& ownKey)
    {
        if (ReadLine(file) != std::string("[") + guid + "]")
            return 0;
        const std::string closing = std::string("[/") + guid + "]";
        LoadState st{m_s.symbol, m_s.interval, m_s.allSessions};
        for (std::string line = ReadLine(file); !line.empty() && line != closing; line = ReadLine(file)) {
            const std::string key = KeyOfLine(line);
            if (!LoadCommonKey(key, line, st))
                ownKey(key, ValueAfter(line), line);
        }
        Layout(true);
        return FinishLoad(st, keepCurrent);
    }

    // The end of a Load: the cursor window where the file left it and, unless the current symbol
    // stays, the file's symbol and interval requested. Answers Load's 1.
    int FinishLoad(const LoadState& st, int keepCurrent)
    {
        if (st.cursorRect.right > st.cursorRect.left && st.cursorRect.bottom > st.cursorRect.top)
            m_cursorWindow.rect = chartwnd::QRectOf(st.cursorRect);
        m_cursorWindow.visible = m_s.cursorWindow;
        if (!keepCurrent) {
            if (st.symbol != m_s.symbol || st.interval != m_s.interval || st.allSessions != m_s.allSessions)
                ForgetAlerts();
            m_s.symbol = st.symbol;
            m_s.interval = st.interval;
            m_s.allSessions = st.allSessions;
            RequestData();
        }
        m_modified = false;
        update();
        return 1;
    }

    // The start of a paint pass, under the set's read lock: false while there is no set or it is
    // fetching (the timer repaints once the request is done); otherwise the tracker's columns are
    // dropped for the pass to lay them out again.
    bool ReadyToPaint()
    {
        m_changedWhilePending = m_set && m_set->IsRequestPending();
        if (!m_set || m_changedWhilePending)
            return false;
        m_tracker.columns.clear();
        return true;
    }

    void MakeFont() { m_font = chartwnd::FontFrom(m_s.font); }

    void ReleaseData()
    {
        m_tracker.columns.clear();
        m_tracker.Forget();
        if (m_set && m_feed) {
            m_set->SetSink(nullptr);
            m_feed->DeleteTRecordSet(m_set);
        }
        m_set = nullptr;
    }

    long OnUpdate(tqsdk::IPluginRecordSet*, long, long, long) override
    {
        update();
        return 0;
    }

    void Scroll(int step)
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

    // A price as the feed writes prices of the series' type.
    QString PriceText(double price, std::uint8_t priceType) const
    {
        return QString::fromStdString(FeedPriceText(m_feed, price, PriceUnit(priceType), priceType));
    }

    // The price axis over the data range (auto-scale) or the shown one; with auto-scale on, the
    // shown range becomes the axis' first and last lines. Labels sit on their lines' prices.
    void DrawPriceAxis(QPainter& p, double high, double low, std::uint8_t priceType)
    {
        const QFontMetrics fm(m_font);
        const int textHeight = std::max(1, fm.height());
        if (!m_s.autoScale) {
            high = m_shownHigh;
            low = m_shownLow;
        }
        if (!(high - low > 0))
            return;
        const int n = int(double(m_chart.height()) / 5.0 / textHeight + 0.9) + 1;
        const double unit = PriceUnit(priceType);
        const PriceAxisLines lines = PriceAxisLinesOver(n, low, high, unit, HasDecimalSteps(priceType));
        if (lines.count == 0)
            return;
        if (m_s.autoScale) {
            m_shownHigh = lines.Last();
            m_shownLow = lines.First();
        }
        const double step = lines.Step();
        const PriceScale scale{m_chart, m_shownHigh, m_shownLow, m_s.logScale};
        for (int k = 0; k < lines.count; ++k) {
            const double price = lines.Price(k);
            const int y = scale.PriceToY(price);
            if (y < m_chart.top() || y > m_chart.bottom())
                continue;
            p.setPen(ToQColor(m_s.fg));
            p.drawText(QRect(m_axis.left() + 1, y - textHeight / 2, m_axis.width(), textHeight),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(FeedUnitsText(m_feed, lines.Units(k), unit, priceType)));
            if (m_s.priceGrid && k != 0 && k + 1 < lines.count) {
                DrawGridLine(p, y, 4);
                // Coarse steps get sparser lines half a step either side.
                if (step > 0.0625)
                    for (const double half : {price - step / 2, price + step / 2})
                        DrawGridLine(p, scale.PriceToY(half), 16);
            }
        }
    }

    // A grid line of one pixel every `every` pixels across the chart, in the grid colour.
    void DrawGridLine(QPainter& p, int y, int every)
    {
        if (y < m_chart.top() || y > m_chart.bottom())
            return;
        QPen pen(ToQColor(m_s.grid), 1);
        pen.setDashPattern({1.0, qreal(every - 1)});
        p.setPen(pen);
        p.drawLine(m_chart.left(), y, m_chart.right(), y);
    }

    // Hands the alert to the host and plays the alert sound (`sound`, a wave file; empty plays
    // nothing), from the event loop, not from inside the paint that found the event.
    void RaiseAlert(const std::string& text, const std::string& sound)
    {
        QPointer<ChartWindowBase> self(this);
        const std::string symbol = m_s.symbol;
        QMetaObject::invokeMethod(this, [self, symbol, text, sound] {
            if (!self)
                return;
            if (self->m_host && self->m_host->automation) {
                TqComInterface* com = self->m_host->automation;
                com->lpVtbl->AddRef(com);
                com->lpVtbl->DoAlert(com, symbol.c_str(), text.c_str());
                com->lpVtbl->Release(com);
            }
            PlayAlertSound(sound);
        }, Qt::QueuedConnection);
    }

    // --- input ---
    void paintEvent(QPaintEvent*) override
    {
        QPixmap image(size());
        {
            QPainter p(&image);
            Render(p);
        }
        QPainter(this).drawPixmap(0, 0, image);
    }

    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        Layout(false);
    }

    void timerEvent(QTimerEvent* e) override
    {
        if (e->timerId() == m_timer && m_changedWhilePending && m_set && !m_set->IsRequestPending()) {
            m_changedWhilePending = false;
            update();
        }
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        using chartwnd::Contains;
        // Only the left button drags: the right one opens the menu, which takes its release, so
        // a drag it started would never end.
        if (e->button() != Qt::LeftButton) {
            QWidget::mousePressEvent(e);
            return;
        }
        const QPoint pt = e->position().toPoint();
        m_last = pt;
        if (m_cursorWindow.visible && m_cursorWindow.rect.contains(pt)) {
            m_drag = Drag::CursorWindow;
            setCursor(Qt::SizeAllCursor);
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
            setCursor(CursorFor(true, true, m_s.autoScale));
        } else if (m_chart.contains(pt)) {
            m_drag = Drag::Chart;
            setCursor(CursorFor(true, false, m_s.autoScale));
        }
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        using chartwnd::DragStepCount;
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
        setCursor(CursorFor(false, false, m_s.autoScale));
        std::uint32_t time = 0;
        if (m_tracker.MouseMove(pt.x(), pt.y(), &time))
            update();
        // Told whenever a column is under the pointer, moved lines or not: another display may
        // have moved the shared time since.
        if (time && m_host && m_host->SyncCursorTime)
            m_host->SyncCursorTime(this, time);
    }

    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (m_drag == Drag::CursorWindow)
            m_modified = true;
        m_drag = Drag::None;
        setCursor(CursorFor(false, false, m_s.autoScale));
        update();
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        const int step = int(m_requested * ((e->modifiers() & Qt::ControlModifier) ? 0.8 : 0.2));
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Home: Reset(); break;
        case Qt::Key_Left: Scroll(-step); break;
        case Qt::Key_Right: Scroll(step); break;
        default: break;
        }
        // Every character goes on to the symbol bar, Enter too: a symbol typed over the chart
        // ends there with the Enter that takes it.
        if (!e->text().isEmpty() && m_host && m_host->ForwardKey)
            m_host->ForwardKey(e->text().at(0).unicode(), this);
        QWidget::keyPressEvent(e);
    }

    // The pointer shows what a drag does: a horizontal move while it scrolls, a move in every
    // direction while it also shifts the scale or carries the cursor window, a vertical resize
    // while it stretches the price axis. At rest it is the cross wherever it stands, the price
    // axis included.
    static Qt::CursorShape CursorFor(bool dragging, bool overAxis, bool autoScale)
    {
        if (!dragging)
            return Qt::CrossCursor;
        if (overAxis)
            return Qt::SizeVerCursor;
        return autoScale ? Qt::SizeHorCursor : Qt::SizeAllCursor;
    }

    void contextMenuEvent(QContextMenuEvent* e) override
    {
        using chartwnd::Contains;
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
            OpenProperties();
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

    CPluginHost* m_host;
    tqsdk::IPluginFeed* m_feed = nullptr;
    tqsdk::IPluginRecordSet* m_set = nullptr;
    Settings m_s;
    QFont m_font;
    std::string m_title;
    QRect m_chart, m_axis, m_lastClient;
    int m_requested = 0, m_sentCount = 0, m_scroll = 0;
    double m_dataHigh = 0, m_dataLow = 0, m_shownHigh = 0, m_shownLow = 0;
    bool m_modified = false;
    std::uint32_t m_altBackground = 0xFFFFFF;
    int m_altSwitch = 0, m_caption = 0;
    bool m_changedWhilePending = false;
    enum class Drag { None, Chart, Axis, CursorWindow } m_drag = Drag::None;
    QPoint m_last;
    TqRect m_symbolButton{}, m_intervalButton{}, m_helpButton{};
    CursorTracker m_tracker;
    CursorWindow m_cursorWindow;
    int m_timer = 0;
};

} // namespace tqkit
