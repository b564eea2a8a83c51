#pragma once
// The two drawing tools that derive their lines from a price move: the retracement (levels at
// percentages of the move) and the regression channel (a least-squares line over a span of bars
// with channel lines at multiples of its standard error).

#include <string>
#include <vector>

#include "studies/line_tool.h"

struct RetracementItem {
    int show = 1;
    uint32_t color = 0;
    int style = 0;
    int thickness = 1;
    double percent = 0.0;
};
using RetracementItemList = std::vector<RetracementItem>;

// "%lu,%d,%d,%.4f,%d": colour, thickness, style, percent, show; a missing show reads as 1.
std::string FormatRetracementItem(const RetracementItem& item);
RetracementItem ParseRetracementItem(std::string_view text);
RetracementItemList DefaultRetracementLevels();

// Named level lists in the settings. A name travels into a settings group name, so only names
// free of "/" and "\" are accepted.
class RetracementProfileStore {
public:
    RetracementProfileStore();
    static bool IsValidName(const std::string& name);
    const std::vector<std::string>& Names() const { return m_names; }
    RetracementItemList& Levels() { return m_levels; }
    void SaveNames() const;
    // False for a name that cannot be stored.
    bool SaveProfile(const std::string& name);
    int LoadProfile(const std::string& name);
    void RemoveProfile(const std::string& name);
    // The stored spelling of a name matched whatever its letter case, or null when none is stored.
    const std::string* StoredName(const std::string& name) const;

private:

    std::vector<std::string> m_names;
    RetracementItemList m_levels;
};

class CLtRetracement : public CLtTool {
public:
    explicit CLtRetracement(bool defaults = false);
    CLtRetracement(const std::string& symbol, const CChartPoint& a, const CChartPoint& b);

    int displayAnchor = 1;
    uint32_t anchorColor = 65535;
    int anchorThickness = 3;
    uint32_t verticalColor = 0;
    int displayVertical = 1;
    int verticalThickness = 1;
    int displayPercent = 0;
    int displayPrice = 1;
    int displayPriceAsDecimal = 0;
    int rightJustify = 0;
    int extendForever = 1;
    double lineMultiplier = 1.0;
    RetracementItemList levels;

    // The price of a level of this tool's move, and where the level lines start and end.
    double LevelPrice(CLtView& view, double percent) const;
    // The level lines start on the later point's bar (a tick chart's own tick).
    void LevelSpan(CLtView& view, CChartPoint* start, CChartPoint* end) const;
    // The label of a level ("" when neither price nor percent is shown). The level's price in
    // 64ths, or in decimals grouped to four places whatever the chart's price type: the levels
    // are fractions of a move, finer than the instrument's tick.
    std::string LevelLabel(double price, double percent) const;
    // Where a level's label is drawn (from its top-left corner, clipped to the box): over the level
    // line drawn at line, within its span.
    QRect LevelLabelBox(const QRect& line, int textWidth, int textHeight) const;

    void ReadBlock(QIODevice& file) override;
    void WriteBlock(QIODevice& file) const override;
    std::string GetDescription(CLtView& view) const override
    {
        return FormatChartPointPair(m_anchor, m_point, view.Context().priceType);
    }
    bool HitTest(CLtView& view, const CChartPoint& at, LineHitInfo* info) override;
    int HitTestHandle(CLtView& view, const CChartPoint& at, LineHitInfo* info) override;
    void FillAlertLine(CLtView& view, LineHitInfo* info) override;
    void SetAnchor(CLtView&, const CChartPoint& p) override { m_anchor.CopyPosition(p); }
    void SetPoint(CLtView&, const CChartPoint& p) override { m_point.CopyPosition(p); }
    void MoveBy(CLtView& view, const CChartPoint& now, const CChartPoint& before) override;
    bool IsPlaced() const override { return m_anchor.IsPlaced() && m_point.IsPlaced(); }
    std::unique_ptr<CLtTool> Clone() const override;
    void Draw(QPainter& dc, CLtView& view, const QRect& plot, bool track) override;
    void LoadDefaults() override;
    void SaveDefaults() const override;
    const CChartPoint& SecondPoint() const override { return m_point; }

private:
    void LevelRange(CLtView& view, double* base, double* range) const;
    // The two ends of a level's line.
    void LevelLine(CLtView& view, const RetracementItem& item, CChartPoint* a, CChartPoint* b) const;
    // The lowest and highest shown level price; false when no level is shown.
    bool LevelExtremes(CLtView& view, double* low, double* high) const;

    CChartPoint m_point;
};

class CLtRegression : public CLtTool {
public:
    explicit CLtRegression(bool defaults = false);
    CLtRegression(CLtView* view, const std::string& symbol, const CChartPoint& a, const CChartPoint& b);

    int displayRegression = 1, displayUpper = 1, displayLower = 1;
    uint32_t colorRegression = 0, colorUpper = 16711680, colorLower = 16711680;
    int thicknessRegression = 1, thicknessLower = 1, thicknessUpper = 1;
    int styleRegression = 0, styleLower = 0, styleUpper = 0;
    double stdDevUpper = 2.0, stdDevLower = -2.0;
    int source = 2;

    double StdDev() const { return m_stdDev; }
    const CChartPoint& DrawAnchor() const { return m_drawAnchor; }
    const CChartPoint& DrawPoint() const { return m_drawPoint; }
    // Fits the line to the bars between the two points.
    void Fit(CLtView& view);

    void ReadBlock(QIODevice& file) override;
    void WriteBlock(QIODevice& file) const override;
    std::string GetDescription(CLtView& view) const override
    {
        return FormatChartPointPair(m_anchor, m_point, view.Context().priceType);
    }
    bool HitTest(CLtView& view, const CChartPoint& at, LineHitInfo* info) override;
    int HitTestHandle(CLtView& view, const CChartPoint& at, LineHitInfo* info) override;
    void FillAlertLine(CLtView& view, LineHitInfo* info) override;
    void SetAnchor(CLtView& view, const CChartPoint& p) override;
    void SetPoint(CLtView& view, const CChartPoint& p) override;
    void MoveBy(CLtView& view, const CChartPoint& now, const CChartPoint& before) override;
    bool IsPlaced() const override { return m_anchor.IsPlaced() && m_point.IsPlaced(); }
    std::unique_ptr<CLtTool> Clone() const override;
    void Draw(QPainter& dc, CLtView& view, const QRect& plot, bool track) override;
    void LoadDefaults() override;
    void SaveDefaults() const override;
    const CChartPoint& SecondPoint() const override { return m_point; }

private:
    CChartPoint Shifted(const CChartPoint& p, double by) const;

    CChartPoint m_point;
    CChartPoint m_drawAnchor;
    CChartPoint m_drawPoint;
    double m_stdDev = 0.0;
    // The bars between the points were not in when last fitted: the next draw fits again.
    bool m_fitPending = false;
};
