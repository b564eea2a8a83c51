#pragma once
// CTriBreakWnd: the three-point-break window a display instance is. It owns its settings, its
// record set of bars from the host's feed, and the chart kit's cursor tools.

#include "chart_kit.h"
#include "chart_window_base.h"
#include "tribreak_build.h"
#include "tq_plugin_feed.h"
#include "tq_plugin_sdk.h"

#include <QFont>
#include <QPixmap>
#include <QWidget>
#include <string>

struct TriBreakSettings {
    std::string symbol, interval = "5";
    int allSessions = 0;
    std::uint32_t bg = 0xFFFFFF, fg = 0x000000, grid = 0x808080, todayUp = 0x00FF00,
                  todayDown = 0x0000FF, otherUp = 0xFFFFFF, otherDown = 0x000000, bo = 0xFF0000,
                  last = 0x000000;
    int barSpacing = 1, barWidth = 6, ptBreak = 3, pbMethod = kTpbContinuous;
    bool alert = true, priceGrid = true, logScale = false, autoScale = true, showLast = true,
         showBO = true, cursorWindow = false, cursorTracking = false, showAfterCompletion = false;
    TqRect cursorWindowRect{};
    std::string alertWave = "Sounds\\Default.wav";
    TqLogFont font{};
};

class CTriBreakWnd : public tqkit::ChartWindowBase<TriBreakSettings> {
public:
    CTriBreakWnd(CPluginHost* host, QWidget* parent, const TqLogFont* font);

    // --- what the exports do ---
    std::string Title() const;
    int Save(TqStream* file);
    int Load(TqStream* file, int keepCurrent);

    TriBreakSettings& Settings() { return m_s; }

    static constexpr const char* kGuidText = "60D27231-DA99-11d3-9798-0060977EE84E";

private:
    void Layout(bool force) override;
    void PaintPass(QPainter& p, const QColor& background) override;
    bool RunProperties() override;
    int MinBarWidth() const override;
    void RequestData() override;
    void ForgetAlerts() override;

    short m_open = -1, m_close = -1;
    int m_rememberedDirection = 0;
    std::uint32_t m_lastAlertTime = 0;
};
