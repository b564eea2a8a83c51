#pragma once
// CProfileBarsWnd: the market profile window a display instance is. It owns its settings, its
// record set of bars from the host's feed, its own chart font, and the chart kit's cursor tools.

#include "chart_window_base.h"
#include "profilebars_build.h"

#include <string>

struct ProfileBarsSettings {
    std::string symbol, interval = "30";
    int allSessions = 0;   // kept and saved; the request never carries it
    std::uint32_t bg = 0xFFFFFF, fg = 0x000000, grid = 0xC0C0C0;
    bool drawDaySeparator = true, priceGrid = true, logScale = false, autoScale = true, showLast = false,
         cursorWindow = false, cursorTracking = false;
    int barSpacing = 1;
    int barWidth = 7, barHeight = 11;   // letter cell; measured from the chart font at creation
    SegmentTable segments = DefaultSegmentTable();
    TqLogFont font{-11, 0, 400, 0, 0, 0, 0, "Courier New"};
};

class CProfileBarsWnd : public tqkit::ChartWindowBase<ProfileBarsSettings> {
public:
    static constexpr int kMinCellWidth = 6, kMaxCellWidth = 32;
    static constexpr const char* kGuidText = "CFA5F586-C18A-11d3-9780-0060977EE84E";

    CProfileBarsWnd(CPluginHost* host, QWidget* parent, const TqLogFont* font);

    // --- what the exports do (the rest is the chart window's) ---
    std::string Title() const;
    int Save(TqStream* file);
    int Load(TqStream* file, int keepCurrent);
    void SetProperty(int code, intptr_t value);
    void UpdateSymbolInterval(const char* symbol, const char* interval, int allSessions);

    ProfileBarsSettings& Settings() { return m_s; }
    const std::string& IntervalMessage() const { return m_intervalMessage; }
    void ApplySettingsChange() override;

private:
    void Layout(bool force) override;
    void PaintPass(QPainter& p, const QColor& background) override;
    bool RunProperties() override;
    int MinBarWidth() const override { return kMinCellWidth; }
    int MaxBarWidth() const override { return kMaxCellWidth; }
    void RequestData() override;
    bool KeepsIntervalWhenEmpty() const override { return false; }
    void Reset() override;
    std::string CaptionText() const override;
    std::string RequestText() const override;
    // Its cell is BarSize (width and height) and it shows no last price.
    bool BlockHoldsCommonKey(const std::string& key) const override { return key != "BARWIDTH" && key != "SHOWLAST"; }
    void keyPressEvent(QKeyEvent* e) override;

    // The chart font with its character width made the cell width.
    void MakeProfileFont();
    void DrawAxis(QPainter& p, double unit, std::uint8_t priceType);
    QString UnitPriceText(double price, double unit, std::uint8_t priceType) const;

    short m_open = -1, m_high = -1, m_low = -1, m_close = -1;
    std::string m_intervalMessage;
    int m_measuredWidth = 7, m_measuredHeight = 11;
    int m_captionLine = 0;   // height of the line above the chart for the caption text
};
