#pragma once
// CSpreadBarsWnd: the bid/ask tick chart a display instance is. It owns its settings and its
// tick record set from the host's feed; the columns come from spreadbars_build.

#include "chart_kit.h"
#include "chart_window_base.h"
#include "spreadbars_build.h"
#include "tick_set.h"
#include "tq_plugin_feed.h"
#include "tq_plugin_sdk.h"

#include <string>

struct SpreadBarsSettings {
    std::string symbol, interval = "Tick";   // the interval is not used
    int allSessions = 0;
    std::uint32_t bg = 0xFFFFFF, fg = 0x000000, grid = 0x808080, bid = 0xFF0000, ask = 0x000000,
                  trd = 0x000080, outside = 0x000080, volumeColor = 0x000000,
                  volumeBidColor = 0x00FF00, volumeAskColor = 0x0000FF;
    double volPercent = 0.15;
    bool showBid = true, showAsk = true, showTrd = false, priceGrid = true, centerBidAsk = true,
         autoScale = true, logScale = false, progressChart = false, showOutside = false,
         showVolume = true, separateBidAskVolume = false, volumeUseTrades = true,
         volumeUseBidAsk = false;
    int barSpacing = 1, barWidth = 1, tradeSize = 3, outsideSize = 3;
    // Read by the shared chart-window code, not used by this chart.
    bool showLast = false, cursorWindow = false, cursorTracking = false;
    TqLogFont font{};
};

class CSpreadBarsWnd : public tqkit::ChartWindowBase<SpreadBarsSettings> {
public:
    static constexpr int kMaxLineWidth = 8, kMaxDotSize = 8;
    static constexpr const char* kGuidText = "CFA5F581-C18A-11d3-9780-0060977EE84E";

    CSpreadBarsWnd(CPluginHost* host, QWidget* parent, const TqLogFont* font);

    // --- what the exports do (these replace the shared window's) ---
    std::string Title() const;
    int Save(TqStream* file);
    int Load(TqStream* file, int keepCurrent);
    void SetProperty(int code, intptr_t value);
    int UiEnabled(int code) const;
    void UpdateSymbolInterval(const char* symbol, const char* interval, int allSessions);

    SpreadBarsSettings& Settings() { return m_s; }
    int RequestedTicks() const { return m_requested; }
    QRect VolumeArea() const { return m_volume; }

private:
    void Layout(bool force) override;
    void PaintPass(QPainter& p, const QColor& background) override;
    bool RunProperties() override;
    int MinBarWidth() const override { return 1; }
    std::uint32_t TextColorOn(std::uint32_t background) const override;
    void RequestData() override;

    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

    spreadbars::TickList ReadTicks(long first, long last);
    void DrawColumns(QPainter& p, const spreadbars::Walk& w, const tqkit::PriceScale& scale);
    void DrawVolume(QPainter& p, const spreadbars::Walk& w);
    void DrawTimeAxis(QPainter& p, const spreadbars::Walk& w);
    void DrawPriceLabels(QPainter& p, const tqkit::PriceScale& scale);
    void ShiftRange(double fraction);

    tqkit::TickFields m_fields;
    QRect m_volume, m_timeStrip;
    double m_step = 0;
    // The newest bid, ask and trade met in the last walk: price and its text.
    struct Label {
        double price = 0;
        std::string text;
    } m_bidLabel, m_askLabel, m_tradeLabel;
    QColor m_text;   // the texts' colour over this paint's background
    bool m_splitterDrag = false;
    int m_splitterY = 0;
};
