#pragma once
// CPriceStudy: the price series of a chart (study type 0): the chart's own symbol, or a
// secondary or tertiary comparison symbol drawn over it ("#2", "#3"). Bars, candlesticks or a
// close line, coloured by direction, with the filter band, corporate actions, the last close on
// the price axis and the open, high, low and close of the bar under the cursor.

#include "studies/chart_study.h"

class CPriceStudy final : public CChartStudy {
public:
    // overlay: 0 the chart's symbol, 1 the secondary, 2 the tertiary; doc may be null.
    CPriceStudy(int overlay, const CChartDocSettings* doc);

    int GetOverlayIndex() const { return m_overlay; }
    // The caption line (the set's title and interval, or symbol and interval).
    std::string GetCaption() const;

    void GetAlertFormulas(std::vector<std::string>& out, double value) override;
    bool IsBarInRange(long record) override;
    int UpdateCaption() override;
    int UsesLeftAxis() const override;
    int UsesRightAxis() const override;
    void BuildCursorValues(int cursorOffset, const CChartDocSettings* doc) override;
    std::string GetTitle() const override { return "Price"; }
    std::string GetFormulaText() const override;
    // An overlay takes the chart's secondary or tertiary symbol (qualified) in place of the
    // chart's own, so its caption and cursor values name the overlay's symbol.
    void SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions) override;
    void BindFields() override;
    void Draw(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override;
    int WriteBlock(QIODevice& file) override;
    int ReadBlock(QIODevice& file, double fileVersion) override;

    short OpenField() const { return m_openField; }
    short CloseField() const { return m_closeField; }

private:
    // The cursor window's lines of the bar under the cursor (the date and time of the main series,
    // then open, high, low, close): the one list the cursor window's refresh and every repaint fill.
    void FillCursorValues(const CChartDocSettings* doc);
    void PaintBars(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit);
    void DrawCaption(QPainter& painter, const CChartDocSettings* doc);
    std::string OverlaySymbol() const;
    const char* const* Labels() const;

    short m_openField = -1;
    short m_highField = -1;
    short m_lowField = -1;
    short m_closeField = -1;
    short m_corpActsField = -1;
    short m_filterHighField = -1;
    short m_filterLowField = -1;
    int m_overlay = 0;
    const CChartDocSettings* m_doc = nullptr;
    std::string m_caption;   // written and read on the GUI thread only
};
