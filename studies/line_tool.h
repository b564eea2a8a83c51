#pragma once
// Drawing tools placed on a chart's price pane: point text, pen drawing, the tool base class and
// the manager that turns mouse input into tools. Their geometry (time axis, clipping, hit
// tests) is in line_geometry.h.
//
// The tools know the chart only through CLtView, so they build and test without a window: the
// chart view implements it and fills its drawing context, tests use a fixed grid.

#include <QIODevice>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/text_format.h"
#include "util/text_record.h"
#include "studies/line_geometry.h"

class QPainter;
class QWidget;
class CFeedTRecordSet;

enum LineToolKind {
    LtLine = 1,
    LtRay = 2,
    LtExtended = 3,
    LtRetracement = 4,
    LtRegression = 5,
    LtNote = 6,
    LtSpeedResistance = 7,
    LtSelectMode = 8,   // the chart's pointer mode
};

// Reads a tool block's key lines up to the closing tag (or an empty line / the end of the file),
// handing each upper-cased key and its value to the tool.
void ReadKeyLines(QIODevice& file, const std::string& closing,
                  const std::function<void(const std::string& key, const std::string& value)>& onKey);

struct LineHitInfo {
    CChartPoint anchor;
    CChartPoint point;
    int kind = 0;
    int geometry = 0;
    std::string description;
    double slope = 0.0;   // per bar, in the chart's price space: what a line alert compares the close with
    int logScale = 0;     // the slope is in log10 price (a log-scale chart)
    int vertical = 0;
    int horizontal = 0;
    FeedTime newestBar = 0;   // the chart's newest bar when the line was chosen
};

// --- geometry --------------------------------------------------------------------------------

// "(date time price)": the price in the chart's price type (FeedPriceText), or grouped while the
// type is not known (0).
std::string FormatChartPointText(const CChartPoint& point, std::uint8_t priceType = 0);
std::string FormatChartPointPair(const CChartPoint& a, const CChartPoint& b, std::uint8_t priceType = 0);
int DrawToolLine(QPainter& dc, CLtView& view, int geometry, uint32_t color, int thickness, int style,
                 const CChartPoint& a, const CChartPoint& b, bool handles, QRect* out = nullptr);
void FillLineHitInfo(CLtView& view, LineHitInfo* info, int kind, int geometry, const CChartPoint& a,
                     const CChartPoint& b);
// The pen of a tool line (a geometric, square-capped pen for odd styles at thickness 2 and up).
struct LtPenShape {
    int style = 0;
    int width = 1;
    bool geometric = false;
};
LtPenShape ToolPenShape(int style, int thickness);

// "tag,time,price,extra2,extra3,extra1"; when extras is false "tag,time,price" and, only where
// the point has one, its place among the ticks of its time (extra1) as a fourth field.
std::string FormatPointValue(const CChartPoint& p, bool extras = true);
void ParsePointValue(std::string_view value, CChartPoint& p, bool extras = true);

// --- tools -----------------------------------------------------------------------------------

class CLtTool {
public:
    explicit CLtTool(int kind) : m_kind(kind) {}
    virtual ~CLtTool() = default;

    int Kind() const { return m_kind; }
    bool IsSelected() const { return m_selected != 0; }
    void SetSelected(bool on) { m_selected = on ? 1 : 0; }
    const std::string& Symbol() const { return m_symbol; }
    void SetSymbol(const std::string& s) { m_symbol = s; }
    // Whether the tool belongs to the instrument the symbol text names ("IBM" and "NYSE:IBM"
    // are one): the chart shows, hit-tests and deletes a symbol's tools by it.
    bool IsForSymbol(const std::string& symbol) const;
    const CChartPoint& Anchor() const { return m_anchor; }

    virtual void ReadBlock(QIODevice& file) = 0;
    virtual void WriteBlock(QIODevice& file) const = 0;
    // Runs the property sheet on the tool; 1 when confirmed.
    int EditProperties(QWidget* parent);
    virtual std::string GetDescription(CLtView& view) const = 0;
    virtual bool HitTest(CLtView& view, const CChartPoint& at, LineHitInfo* info) = 0;
    virtual int HitTestHandle(CLtView& view, const CChartPoint& at, LineHitInfo* info) = 0;
    // The line an alert on the tool watches when it is not chosen by a point on it: the tool's
    // own line, with the geometry its hit test would give.
    virtual void FillAlertLine(CLtView& view, LineHitInfo* info);
    virtual void SetAnchor(CLtView& view, const CChartPoint& p) = 0;
    virtual void SetPoint(CLtView& view, const CChartPoint& p) = 0;
    virtual void MoveBy(CLtView& view, const CChartPoint& now, const CChartPoint& before) = 0;
    virtual bool IsPlaced() const = 0;
    virtual std::unique_ptr<CLtTool> Clone() const = 0;
    virtual void Draw(QPainter& dc, CLtView& view, const QRect& plot, bool track) {}
    virtual void LoadDefaults() = 0;
    virtual void SaveDefaults() const = 0;
    // The second point (the anchor again for a tool that has none).
    virtual const CChartPoint& SecondPoint() const { return m_anchor; }

protected:
    int m_kind;
    int m_selected = 0;
    std::string m_symbol;
    CChartPoint m_anchor;
};

using LineToolList = std::vector<std::unique_ptr<CLtTool>>;

// The property sheet plugs itself in here (the tools build without widgets).
using LineToolEditor = std::function<int(QWidget* parent, CLtTool* tool)>;
void SetLineToolEditor(LineToolEditor editor);

// Line, ray and extended line: one class, the kind choosing geometry, tags and defaults.
class CLtLine : public CLtTool {
public:
    explicit CLtLine(int kind = LtLine, bool defaults = false);
    CLtLine(int kind, const std::string& symbol, const CChartPoint& a, const CChartPoint& b);

    int Geometry() const;
    uint32_t Color() const { return m_color; }
    int Thickness() const { return m_thickness; }
    int Style() const { return m_style; }
    void SetLook(uint32_t color, int thickness, int style)
    {
        m_color = color;
        m_thickness = thickness;
        m_style = style;
    }

    void ReadBlock(QIODevice& file) override;
    void WriteBlock(QIODevice& file) const override;
    std::string GetDescription(CLtView& view) const override;
    bool HitTest(CLtView& view, const CChartPoint& at, LineHitInfo* info) override;
    int HitTestHandle(CLtView& view, const CChartPoint& at, LineHitInfo* info) override;
    void FillAlertLine(CLtView& view, LineHitInfo* info) override;
    void SetAnchor(CLtView& view, const CChartPoint& p) override { m_anchor.CopyPosition(p); }
    void SetPoint(CLtView& view, const CChartPoint& p) override { m_point.CopyPosition(p); }
    void MoveBy(CLtView& view, const CChartPoint& now, const CChartPoint& before) override;
    bool IsPlaced() const override { return m_anchor.IsPlaced() && m_point.IsPlaced(); }
    std::unique_ptr<CLtTool> Clone() const override;
    void Draw(QPainter& dc, CLtView& view, const QRect& plot, bool track) override;
    void LoadDefaults() override;
    void SaveDefaults() const override;
    const CChartPoint& SecondPoint() const override { return m_point; }

private:
    CChartPoint m_point;
    uint32_t m_color = 0;
    int m_thickness = 0;
    int m_style = 0;
};

class CLtRay : public CLtLine {
public:
    explicit CLtRay(bool defaults = false) : CLtLine(LtRay, defaults) {}
};
class CLtExtended : public CLtLine {
public:
    explicit CLtExtended(bool defaults = false) : CLtLine(LtExtended, defaults) {}
};

// A fan of three rays from the earlier point through the later one and through the points at
// two thirds and one third of the price move, at the later point's time.
class CLtSpeedResistance : public CLtTool {
public:
    explicit CLtSpeedResistance(bool defaults = false);
    CLtSpeedResistance(const std::string& symbol, const CChartPoint& a, const CChartPoint& b);

    const CChartPoint& Base() const { return m_base; }
    const CChartPoint& End() const { return m_end; }
    const CChartPoint& TwoThirds() const { return m_twoThirds; }
    const CChartPoint& OneThird() const { return m_oneThird; }
    uint32_t UpColor() const { return m_upColor; }
    uint32_t DownColor() const { return m_downColor; }
    int Thickness() const { return m_thickness; }
    int Style() const { return m_style; }
    void SetLook(uint32_t up, uint32_t down, int thickness, int style)
    {
        m_upColor = up;
        m_downColor = down;
        m_thickness = thickness;
        m_style = style;
    }
    // The colour the fan draws in now.
    uint32_t CurrentColor() const { return m_base.price <= m_end.price ? m_upColor : m_downColor; }

    void ReadBlock(QIODevice& file) override;
    void WriteBlock(QIODevice& file) const override;
    std::string GetDescription(CLtView& view) const override;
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
    void Recalc();

    CChartPoint m_point;
    CChartPoint m_base;
    CChartPoint m_end;
    CChartPoint m_twoThirds;
    CChartPoint m_oneThird;
    uint32_t m_upColor = 0;
    uint32_t m_downColor = 0;
    int m_thickness = 0;
    int m_style = 0;
};

// --- manager ---------------------------------------------------------------------------------

class CLtManager {
public:
    struct DrawingRecord {
        CChartPoint anchor;
        CChartPoint point;
        int drawing = 0;
        int kind = 0;
        std::string symbol;
    };
    struct DragRecord {
        int dragging = 0;
        CLtTool* tool = nullptr;
        CChartPoint last;
        int mode = LtPartBody;
    };

    DrawingRecord& Drawing() { return m_drawing; }
    DragRecord& Dragged() { return m_drag; }

    void BeginTool(CLtView* view, const std::string& symbol, int kind, CChartPoint anchor, CChartPoint point,
                   bool magnet);
    std::unique_ptr<CLtTool> CreateFromMouse(CLtView* view);
    void DrawPreview(QPainter& dc, CLtView* view, const QRect& plot, bool magnet);
    void TrackMouse(CLtView& view, CChartPoint point, bool magnet);
    static void SnapToBar(CLtView& view, CChartPoint& point);
    // The tool under the mouse, given as a chart point (CChartView::PointAt).
    static CLtTool* FindToolAt(CLtView& view, const LineToolList& list, const std::string& symbol, const CChartPoint& at);
    static CLtTool* HitToolAt(CLtView& view, const LineToolList& list, const std::string& symbol, const CChartPoint& at,
                              int* part, LineHitInfo* info);
    // The tool whose opening tag is tagLine, its block read; null for an unknown tag.
    static std::unique_ptr<CLtTool> ReadLineList(QIODevice& file, const std::string& tagLine);
    // A tool of the kind built from two points with the kind's defaults; null for an unknown kind.
    static std::unique_ptr<CLtTool> MakeTool(CLtView* view, int kind, const std::string& symbol,
                                             const CChartPoint& a, const CChartPoint& b);

private:
    DrawingRecord m_drawing;
    DragRecord m_drag;
};
