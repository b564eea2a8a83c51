#pragma once
// CBoxVolumeWnd: the equivolume window a display instance is. It owns its settings, its
// record set of bars from the host's feed, and the chart kit's cursor tools.

#include "chart_kit.h"
#include "boxvolume_build.h"
#include "tq_plugin_feed.h"
#include "tq_plugin_sdk.h"

#include <QFont>
#include <QPixmap>
#include <QWidget>
#include <string>

struct BoxVolumeSettings {
    std::string symbol, interval = "5";
    int allSessions = 0;
    std::uint32_t bg = 0xFFFFFF, fg = 0x000000, grid = 0x808080, filtered = 0x00FFFF,
                  candleUp = 0xFFFFFF, candleDown = 0x0000FF, barsUp = 0x00FF00, barsDown = 0x0000FF,
                  last = 0x000000;
    int barSpacing = 4, barWidth = 1;
    bool priceGrid = true, logScale = false, autoScale = true, showLast = true, cursorWindow = false,
         cursorTracking = false;
    TqLogFont font{};
};

class CBoxVolumeWnd : public QWidget, private tqsdk::IPluginSetSink {
public:
    CBoxVolumeWnd(CPluginHost* host, QWidget* parent, const TqLogFont* font);
    ~CBoxVolumeWnd() override;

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

    BoxVolumeSettings& Settings() { return m_s; }
    // The settings after a change in the properties dialog.
    void ApplySettingsChange();

    static constexpr const char* kGuidText = "840A6081-FE0C-11d3-97AA-0060977EE84E";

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
    void DrawPriceAxis(QPainter& p, double high, double low, double multiplier, std::uint8_t priceType);
    void MakeFont();
    QString PriceText(double price, std::uint8_t priceType) const;

    CPluginHost* m_host;
    tqsdk::IPluginFeed* m_feed;
    tqsdk::IPluginRecordSet* m_set = nullptr;
    BoxVolumeSettings m_s;
    QFont m_font;
    std::string m_title;
    short m_open = -1, m_high = -1, m_low = -1, m_close = -1, m_volume = -1, m_filterHigh = -1,
          m_filterLow = -1, m_corpActs = -1;
    QRect m_chart, m_axis, m_lastClient;
    int m_bottomMargin = 0;
    int m_requested = 0, m_scroll = 0;
    double m_dataHigh = 0, m_dataLow = 0, m_shownHigh = 0, m_shownLow = 0;
    bool m_modified = false;
    std::uint32_t m_altBackground = 0xFFFFFF;
    int m_altSwitch = 0, m_caption = 0;
    bool m_changedWhilePending = false;
    enum class Drag { None, Chart, Axis, CursorWindow } m_drag = Drag::None;
    QPoint m_last;
    TqRect m_symbolButton{}, m_intervalButton{}, m_helpButton{};
    tqkit::CursorTracker m_tracker;
    tqkit::CursorWindow m_cursorWindow;
    int m_timer = 0;
};
