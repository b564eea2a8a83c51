/*
 * Defines the settings a point-and-figure window keeps and the window class that paints from them.
 * The class overrides the chart base's hooks for data requests, layout, painting, properties and
 * alerts. Load and Save read and write the same settings in a block marked by kGuidText.
 */
#pragma once
// CXoGridWnd: the point-and-figure window a display instance is. It owns its settings, its
// record set of bars from the host's feed, and the chart kit's cursor tools.

#include "chart_kit.h"
#include "chart_window_base.h"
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
    // Load accepts only a finite box above 0 and a finite reversal of 0 or more, so other values
    // keep these.
    double boxSize = kPnfDefaultBoxSize, reversal = 2.0;
    // Holds a PnfMethod value. Save clamps it to 0..4 before picking its name.
    int drawMethod = kPnfClose;
    std::string alertWave = "Sounds\\Default.wav";
    TqLogFont font{};
};

class CXoGridWnd : public tqkit::ChartWindowBase<XoGridSettings> {
public:
    CXoGridWnd(CPluginHost* host, QWidget* parent, const TqLogFont* font);

    // --- what the exports do ---
    std::string Title() const;
    int Save(TqStream* file);
    int Load(TqStream* file, int keepCurrent);

    XoGridSettings& Settings() { return m_s; }

    static constexpr const char* kGuidText = "CFA5F587-C18A-11d3-9780-0060977EE84E";

private:
    void Layout(bool force) override;
    void PaintPass(QPainter& p, const QColor& background) override;
    bool RunProperties() override;
    int MinBarWidth() const override;
    void RequestData() override;
    void ForgetAlerts() override;
    void DrawGlyph(QPainter& p, const QRect& cell, int direction, std::uint32_t color);

    // Field indices filled by RequestData from the record set. They are -1 until then.
    short m_open = -1, m_high = -1, m_low = -1, m_close = -1;
    // Time of the last pattern alerted. A pattern with the same time is not raised again, and
    // ForgetAlerts resets this to 0.
    std::uint32_t m_lastPatternTime = 0;
};
