#pragma once
// The built-in indicator studies. None computes its indicator: each names it as an expression of
// the feed (GetFormulaText), the feed computes the series, and the study draws named fields of the
// record set that comes back, scaled, coloured and labelled by its parameters.
//
// CIndicatorStudy holds what every kind shares: the field indexes looked up by name when a record
// set arrives, the block written as <BarBasics> plus <StudyFields>, and the range rules.

#include <array>
#include <string>
#include <vector>

#include "studies/chart_study.h"

class CIndicatorStudy : public CChartStudy {
public:
    // The parameters of an oscillator's two band lines and the zone shading between them.
    struct BandParams {
        int colorId, thicknessId, hiliteId, insideId, outsideId;
    };

    void BindFields() override;
    // The cursor window's lines for the bar under the cursor: the kind's own (FillCursorValues),
    // the same after the cursor window's refresh as after every repaint.
    void BuildCursorValues(int cursorOffset, const CChartDocSettings* doc) final;
    // Paints the kind; the cursor window is then left the kind's own lines, in their order, in
    // whatever order the painting met the series.
    void Draw(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) final;
    std::string GetDialogCaption() const override;
    // Both set the bar offset from the kind's offset parameter before the set is asked for.
    void SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions) override;
    void Refresh() override;
    int WriteBlock(QIODevice& file) override;
    int ReadBlock(QIODevice& file, double fileVersion) override;

    // The value of the parameter with that id (every id a kind asks for is one it added).
    int GetParamInt(int id) const;
    double GetParamDouble(int id) const;
    // The field index of the n-th field the kind draws (-1 unresolved or missing).
    short FieldIndex(int n) const { return n >= 0 && n < 4 ? m_fields[size_t(n)] : short(-1); }

protected:
    CIndicatorStudy(int type, int dialog, bool overlay, std::vector<const char*> fields);

    // The one place a kind names its lines in the cursor window, their order and colours: adds
    // them, for the bar at the cursor offset, to the emptied list.
    virtual void FillCursorValues(const CChartDocSettings* doc) = 0;
    // The kind's painting; what its primitives put in the cursor window gives way to
    // FillCursorValues.
    virtual void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) = 0;

    // ",interval" and the all-sessions suffix that ends every expression.
    std::string ExpressionTail() const;
    // The plain bar series of the study's symbol.
    std::string PlainSeries() const { return m_symbol + ExpressionTail(); }
    // A bar field as an expression over the study's series names it: a tick series has its own
    // ("Price" where a bar has "Close"), so a study on ticks is computed over the trades.
    std::string SeriesField(const std::string& barField) const;
    // The same for the price field a Source parameter chooses.
    std::string SourceField(int sourceParamId) const { return SeriesField(PriceFieldName(GetParamInt(sourceParamId))); }
    // Field range (maximum and minimum of the field, times factor); 1 when either changed.
    int FieldRange(short field, double factor = 1.0);
    // Zero-based field range: only the maximum is read; 1 when it changed.
    int ZeroBasedRange(short field, double factor = 1.0);
    // A fixed range; 1 when it changed.
    int FixedRange(double minimum, double maximum);
    // Clears both lists and, for a kind with a pane of its own, draws the title.
    void BeginDraw(QPainter& painter);
    // Clears both lists, shades the zone when asked, draws the title and both band lines (the lower
    // one first when lowerFirst).
    void BeginBandedDraw(QPainter& painter, const BandParams& ids, double upper, double lower, bool lowerFirst = false);
    void Line(QPainter& painter, const CChartDocSettings* doc, short field, int colorId, int widthId,
              const std::string& label, const int* leftLimit, double percent = 0.0);
    int BarWidth(const CChartDocSettings* doc) const;
    // The id of the parameter that displaces the series to the right; 0 for none.
    virtual int OffsetParamId() const { return 0; }

    std::array<short, 4> m_fields{-1, -1, -1, -1};
    std::vector<const char*> m_fieldNames;
};

// --- single-field kinds ---------------------------------------------------------------------------

class CVolumeStudy final : public CIndicatorStudy {
public:
    CVolumeStudy();
    bool IsBarInRange(long record) override;
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override { return "Volume"; }
    std::string GetFormulaText() const override { return PlainSeries(); }
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override;
    // 256 on intervals of 216000 and more (the set's volumes are stored divided), else 1.
    double IntervalFactor() const;
};

class COIStudy final : public CIndicatorStudy {
public:
    COIStudy();
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override { return "Open Interest"; }
    std::string GetFormulaText() const override { return PlainSeries(); }
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override { return ZeroBasedRange(m_fields[0]); }
};

class COBVStudy final : public CIndicatorStudy {
public:
    COBVStudy();
    bool IsBarInRange(long record) override;
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override { return "On Balance Volume"; }
    std::string GetFormulaText() const override;
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override { return FieldRange(m_fields[0]); }
};

// Momentum (mode 0) and rate of change (mode 1): one body, two texts.
class CMomentumStudyBase : public CIndicatorStudy {
public:
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override;
    std::string GetFormulaText() const override;
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override { return FieldRange(m_fields[0]); }

protected:
    CMomentumStudyBase(int type, int dialog, int mode, const char* title, const char* cursor, const char* spin);
    std::string CursorLabel() const;

private:
    int m_mode;
    const char* m_titleFormat;
    const char* m_cursorFormat;
};

class CMOMStudy final : public CMomentumStudyBase {
public:
    CMOMStudy();
};

class CROCStudy final : public CMomentumStudyBase {
public:
    CROCStudy();
};

// --- price overlays ------------------------------------------------------------------------------

class CMovStudy final : public CIndicatorStudy {
public:
    CMovStudy();
    void GetAlertFormulas(std::vector<std::string>& out, double value) override;
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override;
    std::string GetFormulaText() const override;
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override { return FieldRange(m_fields[0]); }

private:
    int OffsetParamId() const override { return 1035; }
    std::string CursorLabel() const;
};

class CBBandStudy final : public CIndicatorStudy {
public:
    CBBandStudy();
    void GetAlertFormulas(std::vector<std::string>& out, double value) override;
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override;
    std::string GetFormulaText() const override;
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override;

private:
    std::string Label(const char* part) const;
};

class CDonchianStudy final : public CIndicatorStudy {
public:
    CDonchianStudy();
    void GetAlertFormulas(std::vector<std::string>& out, double value) override;
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override;
    std::string GetFormulaText() const override;
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override;

private:
    int OffsetParamId() const override { return 1035; }
    std::string Label(const char* part) const;
};

class CEnvelopeStudy final : public CIndicatorStudy {
public:
    CEnvelopeStudy();
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override;
    std::string GetFormulaText() const override;
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override;

private:
    int OffsetParamId() const override { return 1035; }
    std::string Label(const char* part) const;
};

class CPivotPointsStudy final : public CIndicatorStudy {
public:
    enum Level { kR2 = 0, kR1 = 1, kS2 = 2, kS1 = 3, kPivot = 4 };
    CPivotPointsStudy();
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override { return "PivotPoints"; }
    std::string GetFormulaText() const override { return PlainSeries(); }
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override;
    // The level at a record, computed from the record before it; false when that record lacks a
    // field (or there is none).
    bool LevelAt(long record, int level, double* value) const;

private:
    void DrawLevel(QPainter* painter, const CChartDocSettings* doc, int level, int thickness,
                   uint32_t color, const char* label);
};

// --- oscillators with bands and several lines ------------------------------------------------------

class CStochStudy final : public CIndicatorStudy {
public:
    CStochStudy();
    void GetAlertFormulas(std::vector<std::string>& out, double value) override;
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override;
    std::string GetFormulaText() const override;
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override { return FixedRange(0.0, 100.0); }

private:
    std::string KLabel() const;
    std::string DLabel() const;
};

class CChopStudy final : public CIndicatorStudy {
public:
    CChopStudy();
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override;
    std::string GetFormulaText() const override;
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    // The field's range widened to hold both band lines.
    int CalcMinMax() override;
};

class CRSIStudy final : public CIndicatorStudy {
public:
    CRSIStudy();
    void GetAlertFormulas(std::vector<std::string>& out, double value) override;
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override;
    std::string GetFormulaText() const override;
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override { return FixedRange(0.0, 100.0); }
};

class CADXStudy final : public CIndicatorStudy {
public:
    CADXStudy();
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override;
    std::string GetFormulaText() const override;
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override;
};

class CMACDStudy final : public CIndicatorStudy {
public:
    CMACDStudy();
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override;
    std::string GetFormulaText() const override;
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override;
};

// --- range and flow ------------------------------------------------------------------------------------

class CATRStudy final : public CIndicatorStudy {
public:
    CATRStudy();
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override;
    std::string GetFormulaText() const override;
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override { return FieldRange(m_fields[0]); }

private:
    // The feed does not shift the series; the drawing displaces it, once.
    int OffsetParamId() const override { return 1035; }
};

class CADStudy final : public CIndicatorStudy {
public:
    CADStudy();
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override { return "Accumulation / Distribution"; }
    std::string GetFormulaText() const override;
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override { return FieldRange(m_fields[0]); }
};

class CCCIStudy final : public CIndicatorStudy {
public:
    CCCIStudy();
    void GetAlertFormulas(std::vector<std::string>& out, double value) override;
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override;
    std::string GetFormulaText() const override;
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override { return FieldRange(m_fields[0]); }
};

// The displaced moving-average channel: a moving average of the highs over one of the lows. The
// base's record set carries the upper average; the lower one is a second set of the study's own,
// asked for, sized and scrolled alongside it and returned to the feed with it.
class CDMAChannelStudy final : public CIndicatorStudy {
public:
    CDMAChannelStudy();
    ~CDMAChannelStudy() override;
    void GetAlertFormulas(std::vector<std::string>& out, double value) override;
    void FillCursorValues(const CChartDocSettings* doc) override;
    std::string GetTitle() const override;
    // The upper average's expression (the lower one differs only in its source).
    std::string GetFormulaText() const override { return AverageExpression("High"); }
    void BindFields() override;
    void Paint(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    int CalcMinMax() override;
    void SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions) override;
    void Refresh() override;
    CFeedTRecordSet* LowerSet() const { return m_lower; }

private:
    int OffsetParamId() const override { return 1035; }
    std::string AverageExpression(const char* source) const;
    std::string Label() const;
    void RequestLower();
    void ReleaseLower();

    CFeedTRecordSet* m_lower = nullptr;
    short m_lowerField = -1;
};
