#pragma once
// What a study reads of the chart that owns it. The chart document implements this; studies
// never see the document class itself, so the study library does not depend on the chart window.

#include <cstdint>
#include <string>

// The settings of one price series (0 the chart's symbol, 1 the secondary overlay, 2 the
// tertiary overlay). Colours are colour references 0x00BBGGRR.
struct ChartSeriesSettings {
    int chartType = 0;            // 0 bars, 1 candlesticks, 2 line
    uint32_t barPosColor = 32768;
    uint32_t barNegColor = 255;
    uint32_t candlePosColor = 16777215;
    uint32_t candleNegColor = 255;
    uint32_t lineColor = 0;       // line, candle outline and wick, value label, cursor values
    uint32_t textColor = 0;       // caption colour
    int axisScaleType = 0;        // 0 "RD", 1 "LI" (left axis), 2 "I"
    int barWidth = 1;
};

class CChartDocSettings {
public:
    virtual ~CChartDocSettings() = default;

    virtual int GetBarSpacing() const = 0;
    virtual const ChartSeriesSettings& GetSeries(int series) const = 0;
    virtual uint32_t GetChartBackground() const = 0;
    virtual uint32_t GetNeutralColor() const = 0;       // bars that are no breakout
    virtual uint32_t GetFilterColor() const = 0;
    virtual bool ColorByPreviousBar() const = 0;        // breakout colouring
    virtual bool SymbolCaption() const = 0;             // the symbol instead of the set's title
    virtual bool KeepSymbolPrefix() const = 0;
    virtual bool OverlayCaptions() const = 0;
    virtual bool NumberOverlayCaptions() const = 0;
    // The overlay symbols in use (empty while an overlay is off).
    virtual std::string GetSecondarySymbol() const = 0;
    virtual std::string GetTertiarySymbol() const = 0;
};
