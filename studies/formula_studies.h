#pragma once
// The studies that plot formulas of the formula language instead of a series the feed computes:
//   - CExpressionStudy: one named expression (from a catalogue entry, optionally for another
//     symbol), drawn in one of six plot styles; rank categories prefix the title with the group
//     or sector name fetched from the server;
//   - CFormulaStudy: a formula the user wrote, with an interval of its own, name labels, axis
//     markers and line extension;
//   - CColorStudy: an ordered list of (condition, colour) rules that paint the background of each
//     bar in the colour of the first true rule.
//
// Each owns its evaluators (TParser), which make their own data requests through the formula
// engine's market-data binder; the chart view polls NeedsRecalc / IsDataPending on its timer and
// repaints once the evaluators have their data. Values are walked newest bar first (offset 0,
// -1, ...) and placed in the column of the visible bar they belong to.

#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "studies/chart_study.h"

class TParser;
class PositionalLines;
struct StudyFormulaValues;
struct ColorStudyValues;

enum PlotType : int {
    kPlotZigZag = 0, kPlotSquare = 1, kPlotDot = 2, kPlotZigZagDot = 3, kPlotSquareDot = 4,
    kPlotHistogram = 5,
};
// Exact names; anything else is 0 (zig-zag).
int PlotTypeFromName(std::string_view name);
// "ZigZag" for any index outside 1..5.
const char* PlotTypeName(int type);
// "Group Ranks", "Group Indicators", "Sector Ranks", "Sector Indicators" (exact).
bool IsRankCategory(std::string_view category);
// The server series that names the group or sector of a rank category; empty for others.
std::string RankCategorySeries(std::string_view category);

// A study's own interval setting: the interval its formulas run at and whether every interval
// the formula names is replaced by it. "AsIs" (any case) or empty: the chart's interval, as
// written; "Default" (any case): the chart's interval everywhere; anything else: that interval
// everywhere. Blanks around the setting are ignored.
std::pair<std::string, int> ResolveUserInterval(const std::string& userInterval,
                                                const std::string& chartInterval);

// Paints one bar's column of a colour study: half a bar spacing (rounded up) left of x to the
// previous column's edge (or as far right), inside the pane less one pixel at top and bottom.
void FillBarColumn(QPainter& painter, const WinRect& pane, int x, int previousX, uint32_t color,
                   int barSpacing);

// What the expression and the formula study share: the evaluator, the pens and plot style, the
// axis flags, and the value walk that computes the range and draws.
class CFormulaPlotStudy : public CChartStudy {
public:
    ~CFormulaPlotStudy() override;

    void ScrollX(int) override {}
    int UsesLeftAxis() const override { return m_axisLeft; }
    int UsesRightAxis() const override { return m_axisRight; }
    int IsDataPending() override;
    void BuildCursorValues(int cursorOffset, const CChartDocSettings*) override;
    std::string GetFormulaText() const override { return {}; }
    void BindFields() override {}
    int CalcMinMax() override;
    void Draw(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    void Refresh() override { Rebuild(); }

    const std::string& Name() const { return m_name; }
    const std::string& Text() const { return m_text; }
    TParser* Evaluator() const { return m_eval.get(); }
    int PlotTypeValue() const { return m_plotType; }
    uint32_t LineColor() const { return m_lineColor; }
    int LineThickness() const { return m_lineThickness; }
    uint32_t DotColor() const { return m_dotColor; }
    int DotThickness() const { return m_dotThickness; }
    bool IsRebuilt() const { return m_rebuilt != 0; }

    // The Study Preferences dialog's values.
    void SetLineStyle(uint32_t color, int thickness) { m_lineColor = color; m_lineThickness = thickness; }
    void SetDotStyle(uint32_t color, int thickness) { m_dotColor = color; m_dotThickness = thickness; }
    void SetPlotType(int type) { m_plotType = type; }
    void SetAxes(int left, int right) { m_axisLeft = left ? 1 : 0; m_axisRight = right ? 1 : 0; }

protected:
    CFormulaPlotStudy(int type, std::string name, std::string text);
    virtual void Rebuild() = 0;
    // Builds the evaluator over the study's symbol; null when the formula has errors.
    std::unique_ptr<TParser> MakeEvaluator(const std::string& symbol, const std::string& text,
                                           const std::string& interval, int fixedInterval,
                                           int attachOption);
    // The block lines and keys both kinds write the same way.
    void WriteStyleLines(QIODevice& file) const;
    // True when the key was one of them; dot values go to the caller (absent marks until read).
    bool ReadStyleKey(const std::string& key, const std::string& value, uint32_t& dotColor, int& dotThickness);
    // The positional form's first four lines: name, colour, thickness, plot type.
    void ReadPositionalStyle(PositionalLines& in);
    // After a block is read: a dot colour still marked absent (all bits set) and a dot thickness
    // of 0 take the line's; widths are kept to those a user can give.
    void SettleReadStyle(uint32_t dotColor, int dotThickness);
    static constexpr uint32_t kAbsentColor = 0xFFFFFFFFu;
    // Differences of the formula study.
    virtual bool SkipsZeroInRange() const { return false; }
    virtual bool IsFormulaKind() const { return false; }
    // Asks for older bars when the values stopped short of the first visible bar.
    void RequestHistoryIfShort(bool reachedFirst, bool anyVisible);
    // The column x of a value's bar (kNoColumn when it lies before the first visible bar): the
    // last visible bar at or before it, or for a value of a longer interval than the chart's the
    // first bar of its own period, *periodEndX then being the column of the period's last bar
    // (kNoColumn otherwise). newerBar is the next newer value's bar, when there is one.
    int ColumnX(uint32_t bar, const uint32_t* newerBar, int spacing, bool* afterLast, int* periodEndX) const;
    static constexpr int kNoColumn = -0x7FFFFFFF;

    std::string m_name;
    std::string m_text;
    int m_lineThickness = 1;
    uint32_t m_lineColor = 0;
    int m_dotThickness = 3;
    uint32_t m_dotColor = 0;
    int m_plotType = kPlotSquare;
    int m_axisLeft = 0;
    int m_axisRight = 1;
    int m_rebuilt = 0;
    std::unique_ptr<TParser> m_eval;
    // Formula study switches (the expression study keeps them at these values).
    int m_showNameLabels = 0;
    int m_showData = 1;
    int m_showMarker = 0;
    int m_extendLines = 0;
};

class CExpressionStudy final : public CFormulaPlotStudy {
public:
    CExpressionStudy();
    CExpressionStudy(std::string name, std::string text);
    CExpressionStudy(std::string overrideSymbol, std::string name, std::string text);
    ~CExpressionStudy() override;

    // The category is kept only when it is one of the four rank categories.
    void SetCategory(const std::string& category);
    const std::string& Category() const { return m_category; }
    const std::string& OverrideSymbol() const { return m_overrideSymbol; }
    const std::string& GroupName() const { return m_groupName; }

    int NeedsRecalc() override;
    int EditProperties(QWidget* parent) override;
    std::string GetTitle() const override;
    std::string GetDialogCaption() const override { return "Study Preferences"; }
    void SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions) override;
    int WriteBlock(QIODevice& file) override;
    int ReadBlock(QIODevice& file, double fileVersion) override;

protected:
    void Rebuild() override;

private:
    std::string m_overrideSymbol;
    std::string m_category;
    std::string m_groupName;
    int m_namePending = 0;
    std::unique_ptr<TParser> m_nameEval;
};

class CFormulaStudy final : public CFormulaPlotStudy {
public:
    CFormulaStudy();
    CFormulaStudy(std::string name, std::string text);
    ~CFormulaStudy() override;

    int NeedsRecalc() override;
    int EditProperties(QWidget* parent) override;
    std::string GetTitle() const override { return m_name; }
    void SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions) override;
    int WriteBlock(QIODevice& file) override;
    int ReadBlock(QIODevice& file, double fileVersion) override;

    // What the Study Formula dialog edits.
    void ToValues(StudyFormulaValues& v) const;
    void FromValues(const StudyFormulaValues& v);
    const std::string& UserInterval() const { return m_userInterval; }
    bool DontPlotZeros() const { return m_dontPlotZeros != 0; }

protected:
    void Rebuild() override;
    bool SkipsZeroInRange() const override { return m_dontPlotZeros != 0; }
    bool IsFormulaKind() const override { return true; }

private:
    std::string m_userInterval = "Default";
    int m_dontPlotZeros = 0;
};

class CColorStudy final : public CChartStudy {
public:
    CColorStudy();
    ~CColorStudy() override;

    void ScrollX(int) override {}
    int UsesLeftAxis() const override { return m_axisLeft; }
    int UsesRightAxis() const override { return m_axisRight; }
    int NeedsRecalc() override;
    int CalcMinMax() override;
    int EditProperties(QWidget* parent) override;
    std::string GetTitle() const override { return m_name; }
    std::string GetFormulaText() const override { return {}; }
    void BindFields() override {}
    void BuildCursorValues(int cursorOffset, const CChartDocSettings*) override { m_cursorOffset = cursorOffset; }
    void Draw(QPainter& painter, const CChartDocSettings* doc, const int* leftLimit) override;
    void SetSymbolInterval(const std::string& symbol, const std::string& interval, int allSessions) override;
    void Refresh() override { Rebuild(); }
    int WriteBlock(QIODevice& file) override;
    int ReadBlock(QIODevice& file, double fileVersion) override;

    void SetName(std::string name) { m_name = std::move(name); }
    void SetUserInterval(std::string interval) { m_userInterval = std::move(interval); }
    void SetFill(int fill) { m_fill = fill ? 1 : 0; }
    void AddRule(std::string formula, uint32_t color);
    const std::vector<std::string>& Formulas() const { return m_formulas; }
    const std::vector<uint32_t>& Colors() const { return m_colors; }
    // One entry per formula; null where the formula had errors.
    const std::vector<std::unique_ptr<TParser>>& Evaluators() const { return m_evals; }
    const std::string& UserInterval() const { return m_userInterval; }
    int Fill() const { return m_fill; }
    bool HistoryRequested() const { return m_historyRequested != 0; }

    void ToValues(ColorStudyValues& v) const;
    void FromValues(const ColorStudyValues& v);

private:
    void Rebuild();

    std::vector<std::string> m_formulas;
    std::vector<uint32_t> m_colors;
    std::vector<std::unique_ptr<TParser>> m_evals;
    std::string m_name;
    std::string m_userInterval = "Default";
    int m_fill = 1;
    int m_axisLeft = 0;
    int m_axisRight = 1;
    int m_rebuilt = 0;
    int m_historyRequested = 0;
};
