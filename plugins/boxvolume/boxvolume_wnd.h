#pragma once
// CBoxVolumeWnd: the equivolume window a display instance is. It owns its settings, its
// record set of bars from the host's feed, and the chart kit's cursor tools.

#include "chart_kit.h"
#include "chart_window_base.h"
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

class CBoxVolumeWnd : public tqkit::ChartWindowBase<BoxVolumeSettings> {
public:
    CBoxVolumeWnd(CPluginHost* host, QWidget* parent, const TqLogFont* font);

    // --- what the exports do ---
    std::string Title() const;
    int Save(TqStream* file);
    int Load(TqStream* file, int keepCurrent);

    BoxVolumeSettings& Settings() { return m_s; }

    static constexpr const char* kGuidText = "840A6081-FE0C-11d3-97AA-0060977EE84E";

private:
    void Layout(bool force) override;
    void PaintPass(QPainter& p, const QColor& background) override;
    bool RunProperties() override;
    int MinBarWidth() const override;
    // A new window starts with narrow boxes set apart; Enter, Home and Reset give the three-point
    // break chart's view, spacing 1 and half width 6.
    int ResetBarSpacing() const override { return 1; }
    int ResetBarWidth() const override { return 6; }
    void RequestData() override;

    short m_open = -1, m_high = -1, m_low = -1, m_close = -1, m_volume = -1, m_filterHigh = -1,
          m_filterLow = -1, m_corpActs = -1;
    int m_bottomMargin = 0;
};
