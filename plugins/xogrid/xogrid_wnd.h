#pragma once
// CXoGridWnd: the point-and-figure window a display instance is. It owns its settings, its
// record set of bars from the host's feed, and the chart kit's cursor tools.

#include "chart_kit.h"
#include "xogrid_build.h"
#include "tq_plugin_feed.h"
#include "tq_plugin_sdk.h"

#include <QFont>
#include <QPixmap>
#include <QWidget>
#include <string>

struct XoGridSettings {
    std::string symbol, interval = "5";
    int allSessions = 0;
    std::uint32_t bg = 0xFFFFFF, fg = 0x000000, grid = 0x808080, reversalColor = 0xFFFF00,
                  lastColor = 0x000000, gapColor = 0xFF0000, todayX = 0x00FF00, todayO = 0x0000FF,
                  otherX = 0x000000, otherO = 0x808080;
    bool priceGrid = true, logScale = false, autoScale = true, showLast = true, showGaps = true,
         showBreakout = true, alertDoubleTop = true, alertDoubleBottom = true, alertTripleTop = true,
         alertTripleBottom = true, showAfterCompletion = false, cursorWindow = false,
         cursorTracking = false;
    int barSpacing = 1, barWidth = 16;
    double boxSize = 1.0, reversal = 2.0;
    int drawMethod = kPnfClose;
    std::string alertWave = "Sounds\\Default.wav";
    TqLogFont font{};
};

class CXoGridWnd : public QWidget, private tqsdk::IPluginSetSink {
public:
    CXoGridWnd(CPluginHost* host, QWidget* parent, const TqLogFont* font);
    ~CXoGridWnd() override;

    // --- what the exports do ---
    void UpdateSymbolInterval(const char* symbol, const char* interval, int allSessions);
    void SetProperty(int code, intptr_t value);
    int UiEnabled(int code) const;
    int UiChecked(int code) const;
    std::string Title() const;
    int Save(TqStream* file);
    int Load(TqStream* file, int keepCurrent);
    bool IsModified() const { return m_modified; }
    void Render(QPainter& p);

    XoGridSettings& Settings() { return m_s; }
    // The settings after a change in the properties dialog.
    void ApplySettingsChange();

    static constexpr const char* kGuidText = "CFA5F587-C18A-11d3-9780-0060977EE84E";

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void timerEvent(QTimerEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    long OnUpdate(tqsdk::IPluginRecordSet*, long, long, long) override;
    void RequestData();
    void ReleaseData();
    void Layout(bool force);
    void Scroll(int step);
    void Reset();
    void PaintPass(QPainter& p, const QColor& background);
    void DrawGlyph(QPainter& p, const QRect& cell, int direction, std::uint32_t color);
    void DrawPriceAxis(QPainter& p, double high, double low, double multiplier, std::uint8_t priceType);
    void RaiseAlert(const std::string& text);
    void MakeFont();
    QString PriceText(double price, std::uint8_t priceType) const;

    CPluginHost* m_host;
    tqsdk::IPluginFeed* m_feed;
    tqsdk::IPluginRecordSet* m_set = nullptr;
    XoGridSettings m_s;
    QFont m_font;
    std::string m_title;
    short m_open = -1, m_high = -1, m_low = -1, m_close = -1;
    QRect m_chart, m_axis, m_lastClient;
    int m_requested = 0, m_scroll = 0;
    double m_dataHigh = 0, m_dataLow = 0, m_shownHigh = 0, m_shownLow = 0;
    bool m_modified = false;
    std::uint32_t m_altBackground = 0xFFFFFF;
    int m_altSwitch = 0, m_caption = 0;
    std::uint32_t m_lastPatternTime = 0;
    bool m_changedWhilePending = false;
    enum class Drag { None, Chart, Axis, CursorWindow } m_drag = Drag::None;
    QPoint m_last;
    TqRect m_symbolButton{}, m_intervalButton{}, m_helpButton{};
    tqkit::CursorTracker m_tracker;
    tqkit::CursorWindow m_cursorWindow;
    int m_timer = 0;
};
