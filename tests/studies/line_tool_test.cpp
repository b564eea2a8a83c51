// Drawing tools over a fixed grid: bar i at time 1000 + 10 i, x = 100 + 10 i, price p at
// y = 400 - 4 p; the visible box is bars 0..40 and prices 0..100.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <cmath>

#include "util/profile.h"
#include "util/text_record.h"
#include "studies/line_tool.h"
#include "studies/line_tool_channels.h"
#include "studies/line_tool_note.h"
#include "text_reader.h"

namespace {

class GridView : public CLtView {
public:
    bool shift = false;
    double open = 0, high = 0, low = 0, close = 0;
    std::vector<double> closes;   // per bar when set; NaN: the bar cannot be read
    GridView() { SetBox(0.0, 100.0); }
    // The grid's time axis and the visible prices.
    void SetBox(double min, double max)
    {
        LineDrawContext& c = Context();
        c.bars.clear();
        for (int i = 0; i <= 40; ++i)
            c.bars.push_back(FeedTime(1000 + 10 * i));
        c.interval = 10;
        c.newestX = 500;
        c.barSpacing = 10;
        c.drawMin = min;
        c.drawMax = max;
    }
    long TimeToIndex(FeedTime t) override { return (long(t) - 1000) / 10; }
    int PriceToY(double p) override { return int(400 - 4 * p); }
    bool GetBarOHLC(long i, double* o, double* h, double* l, double* c) override
    {
        *o = open, *h = high, *l = low, *c = close;
        if (!closes.empty()) {
            if (i < 0 || i >= long(closes.size()) || std::isnan(closes[size_t(i)]))
                return false;
            *c = closes[size_t(i)];
        }
        return true;
    }
    int BarSpacing() override { return 10; }
    QRect PlotRect() override { return QRect(0, 0, 600, 401); }
    bool ShiftDown() override { return shift; }
};

CChartPoint At(long bar, double price, int tag = 0)
{
    CChartPoint p;
    p.time = FeedTime(1000 + 10 * bar);
    p.price = price;
    p.tag = tag;
    return p;
}

class LineToolTest : public ::testing::Test {
protected:
    GridView view;
};

std::string Written(const CLtTool& tool)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    tool.WriteBlock(buf);
    return buf.data().toStdString();
}

std::unique_ptr<CLtTool> ReadBack(const std::string& text)
{
    QBuffer buf;
    buf.setData(QByteArray::fromStdString(text));
    buf.open(QIODevice::ReadOnly);
    std::string tag;
    TryReadRecordLine(buf, tag);
    return CLtManager::ReadLineList(buf, tag);
}

} // namespace

TEST_F(LineToolTest, BodyHitsFollowGeometry)
{
    struct Case {
        int kind;
        long bar;
        double price;
        bool hit;
    } cases[] = {
        {LtLine, 15, 50, true},     // on the segment
        {LtLine, 25, 70, false},    // on its line past the second point
        {LtRay, 25, 70, true},      // a ray runs on
        {LtRay, 5, 30, false},      // ... but not behind its anchor
        {LtExtended, 5, 30, true},  // an extended line runs both ways
        {LtLine, 15, 60, false},    // 40 px off the line
        {LtLine, 15, 51.25, true},  // 5 px off: within thickness + 4
        {LtLine, 15, 51.5, false},  // 6 px off
    };
    for (const Case& c : cases) {
        CLtLine tool(c.kind, "MSFT", At(10, 40), At(20, 60));
        tool.SetLook(0, 1, 0);
        CChartPoint m = At(c.bar, c.price);
        EXPECT_EQ(tool.HitTest(view, m, nullptr), c.hit) << c.kind << " " << c.bar << " " << c.price;
    }
}

TEST_F(LineToolTest, HandlesWithinTenPixels)
{
    CLtLine tool(LtLine, "MSFT", At(10, 40), At(20, 60));
    struct Case {
        long bar;
        double price;
        int part;
    } cases[] = {{10, 40, LtPartAnchor}, {11, 42.5, LtPartAnchor}, {11, 42.75, LtPartNone},
                 {20, 60, LtPartPoint}, {21, 57.5, LtPartPoint}, {30, 60, LtPartNone}};
    for (const Case& c : cases) {
        CChartPoint m = At(c.bar, c.price);
        EXPECT_EQ(tool.HitTestHandle(view, m, nullptr), c.part) << c.bar << " " << c.price;
    }
    // The end points win over the body, and earlier tools over later ones.
    LineToolList list;
    list.push_back(std::make_unique<CLtLine>(LtLine, "MSFT", At(0, 40), At(20, 40)));
    list.push_back(std::make_unique<CLtLine>(LtLine, "msft", At(10, 40), At(30, 40)));
    int part = -1;
    LineHitInfo info;
    EXPECT_EQ(CLtManager::HitToolAt(view, list, "MSFT", At(20, 40), &part, &info), list[0].get());
    EXPECT_EQ(part, LtPartPoint);
    EXPECT_EQ(info.horizontal, 1);
    EXPECT_EQ(CLtManager::HitToolAt(view, list, "MSFT", At(10, 40), &part, nullptr), list[0].get());
    EXPECT_EQ(part, LtPartBody);
    EXPECT_EQ(CLtManager::HitToolAt(view, list, "MSFT", At(25, 40), &part, nullptr), list[1].get());
    EXPECT_EQ(CLtManager::HitToolAt(view, list, "IBM", At(5, 40), &part, nullptr), nullptr);
    EXPECT_EQ(part, LtPartNone);
}

TEST_F(LineToolTest, ClippingToTheVisibleBox)
{
    QPoint a, b;
    // An extended line with both points off-screen still crosses the pane.
    EXPECT_TRUE(ClipToolLine(view, LtGeoExtended, At(-10, 50), At(-5, 50), &a, &b));
    EXPECT_EQ(a, QPoint(100, 200));
    EXPECT_EQ(b, QPoint(500, 200));
    // A ray pointing left runs to the left edge.
    EXPECT_TRUE(ClipToolLine(view, LtGeoRay, At(10, 50), At(5, 50), &a, &b));
    EXPECT_EQ(b, QPoint(100, 200));
    // A horizontal segment wholly left of the visible bars is not drawn.
    EXPECT_FALSE(ClipToolLine(view, LtGeoSegment, At(-20, 50), At(-10, 50), &a, &b));
    // Nothing without a price range.
    view.SetBox(0.0, 0.0);
    EXPECT_FALSE(ClipToolLine(view, LtGeoSegment, At(10, 50), At(20, 50), &a, &b));
}

TEST_F(LineToolTest, ShiftMakesTheLineHorizontalOrVertical)
{
    // 10 bars = 100 px; a price span of 25 = 100 px: equal spans give a vertical line.
    struct Case {
        double price;
        bool vertical;
    } cases[] = {{75, true}, {74, false}};
    for (const Case& c : cases) {
        CLtManager manager;
        view.shift = true;
        manager.BeginTool(&view, "MSFT", LtLine, At(10, 50), At(20, c.price), false);
        auto tool = manager.CreateFromMouse(&view);
        ASSERT_TRUE(tool);
        const CChartPoint& p = tool->SecondPoint();
        if (c.vertical) {
            EXPECT_EQ(p.time, At(10, 0).time);
            EXPECT_EQ(p.price, c.price);
        } else {
            EXPECT_EQ(p.time, At(20, 0).time);
            EXPECT_EQ(p.price, 50);
        }
    }
}

TEST_F(LineToolTest, PriceMagnet)
{
    view.open = 41, view.high = 50, view.low = 40, view.close = 44;
    struct Case {
        double price, snapped;
    } cases[] = {{52.5, 50}, {52.6, 52.6}, {47.6, 50}, {47.4, 47.4}, {39, 40}, {44.9, 44}, {41.5, 40}};
    for (const Case& c : cases) {
        CChartPoint p = At(3, c.price);
        CLtManager::SnapToBar(view, p);
        EXPECT_DOUBLE_EQ(p.price, c.snapped) << c.price;
    }
    view.SetBox(10, 10);
    CChartPoint p = At(3, 52.5);
    CLtManager::SnapToBar(view, p);
    EXPECT_EQ(p.price, 52.5);
}

TEST_F(LineToolTest, PlacementAndDragging)
{
    CLtManager manager;
    // A point without a bar under it places nothing.
    CChartPoint off = At(5, 50);
    off.time = kLtUnplaced;
    manager.BeginTool(&view, "MSFT", LtRay, At(5, 50), off, false);
    EXPECT_FALSE(manager.CreateFromMouse(&view));

    manager.BeginTool(&view, "MSFT", LtRay, At(5, 50), At(8, 60), false);
    auto tool = manager.CreateFromMouse(&view);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->Kind(), LtRay);
    auto& drag = manager.Dragged();
    drag.tool = tool.get();
    drag.mode = LtPartBody;
    drag.last = At(6, 55);
    manager.TrackMouse(view, At(9, 57), false);
    EXPECT_EQ(tool->Anchor().time, At(8, 0).time);
    EXPECT_DOUBLE_EQ(tool->Anchor().price, 52);
    EXPECT_EQ(tool->SecondPoint().time, At(11, 0).time);
    drag.mode = LtPartPoint;
    manager.TrackMouse(view, At(30, 20), false);
    EXPECT_EQ(tool->SecondPoint().time, At(30, 0).time);
    EXPECT_EQ(tool->SecondPoint().price, 20);
}

TEST_F(LineToolTest, BlocksRoundTrip)
{
    CLtLine line(LtExtended, "MSFT", At(10, 40.125), At(20, 60));
    line.SetLook(16711680, 2, 3);
    const std::string text = Written(line);
    EXPECT_EQ(text, "<Extended>\nSymbol=MSFT\nColor=16711680\nThickness=2\nStyle=3\n"
                    "Anchor=0,1100,40.1250,0,0,0\nPoint=0,1200,60.0000,0,0,0\n</Extended>\n");
    auto back = ReadBack(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(Written(*back), text);

    // Feed times past the signed range survive; three fields leave the extras unread.
    auto big = ReadBack("<Line>\nSymbol=X\nAnchor=0,3600000000,1.5\nPoint=1,3600000010,2.5,7,8,9\n</Line>\n");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->Anchor().time, 3600000000u);
    EXPECT_EQ(big->Anchor().extrasRead, 0);
    EXPECT_EQ(big->SecondPoint().extra1, 9);
    EXPECT_EQ(big->SecondPoint().extra2, 7);
    EXPECT_EQ(big->SecondPoint().extrasRead, 1);
    // Without a Point line the second point stays as initialised.
    auto half = ReadBack("<Ray>\nSymbol=X\nAnchor=0,1100,1.5\n");
    ASSERT_TRUE(half);
    EXPECT_EQ(half->SecondPoint().tag, -1);
    EXPECT_FALSE(ReadBack("<line>\nSymbol=X\n</line>\n"));

    CLtSpeedResistance fan("IBM", At(20, 30), At(10, 60));
    const std::string fanText = Written(fan);
    auto fanBack = ReadBack(fanText);
    ASSERT_TRUE(fanBack);
    EXPECT_EQ(Written(*fanBack), fanText);
    auto* f = static_cast<CLtSpeedResistance*>(fanBack.get());
    EXPECT_EQ(f->Base().time, At(10, 0).time);   // recomputed after reading
}

// The three-field points (a note's anchor, a regression's fitted ends) keep a tick's place among
// the ticks of its time as a fourth field, written only where a point has one; files without it
// read as they always have.
TEST_F(LineToolTest, ShortPointLinesKeepATicksPlace)
{
    const struct {
        const char* line;
        int extra1;
        const char* written;
    } cases[] = {
        {"0,1100,40.1250", 0, "0,1100,40.1250"},
        {"-1,1100,40.1250,2", 2, "-1,1100,40.1250,2"},
        {"0,1100,40.1250,", 0, "0,1100,40.1250"},
        {"0,1100,40.1250,-3", 0, "0,1100,40.1250"},   // no place before the first
        {"0,1100", 0, "0,1100,0.0000"},
        {"0,1100,nan", 0, "0,1100,0.0000"},          // a damaged price: no price, as none
        {"0,1100,1e999,2", 2, "0,1100,0.0000,2"},
    };
    for (const auto& c : cases) {
        CChartPoint p;
        ParsePointValue(c.line, p, false);
        EXPECT_EQ(p.extra1, c.extra1) << c.line;
        EXPECT_EQ(p.extra2, 0) << c.line;
        EXPECT_EQ(p.extrasRead, 0) << c.line;
        EXPECT_EQ(FormatPointValue(p, false), c.written) << c.line;
    }
    CChartPoint second = At(5, 50, -1);
    second.extra1 = 1;
    CLtNote note("X", second);
    note.SetText("a");
    const std::string text = Written(note);
    EXPECT_NE(text.find("\nAnchor=-1,1050,50.0000,1\n"), std::string::npos) << text;
    auto back = ReadBack(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Anchor().extra1, 1);
    EXPECT_EQ(Written(*back), text);
}

TEST_F(LineToolTest, SpeedResistanceFan)
{
    CLtSpeedResistance up("X", At(10, 40), At(20, 70));
    EXPECT_DOUBLE_EQ(up.TwoThirds().price, 60);
    EXPECT_DOUBLE_EQ(up.OneThird().price, 50);
    EXPECT_EQ(up.OneThird().time, At(20, 0).time);
    EXPECT_EQ(up.CurrentColor(), up.UpColor());
    // Second point left of the anchor: base and end swap; a falling move uses the down colour.
    CLtSpeedResistance down("X", At(20, 40), At(10, 70));
    EXPECT_EQ(down.Base().time, At(10, 0).time);
    EXPECT_DOUBLE_EQ(down.TwoThirds().price, 50);
    EXPECT_EQ(down.CurrentColor(), down.DownColor());
    // The middle ray is hit beyond the end's bar.
    CChartPoint m = At(30, 80);
    LineHitInfo info;
    EXPECT_TRUE(up.HitTest(view, m, &info));
    EXPECT_DOUBLE_EQ(info.point.price, 60);
}

// The thirds are places the fan computes, not points the user set: they carry no tag of their
// own, however they come about (placed, edited, read, moved, copied).
TEST_F(LineToolTest, SpeedResistanceThirdsCarryNoTag)
{
    CLtSpeedResistance fan("X", At(10, 40, 3), At(20, 70, 7));
    auto untagged = [](const CLtSpeedResistance& f, const char* step) {
        EXPECT_EQ(f.TwoThirds().tag, -1) << step;
        EXPECT_EQ(f.OneThird().tag, -1) << step;
        EXPECT_EQ(f.TwoThirds().time, f.End().time) << step;
        EXPECT_EQ(f.OneThird().time, f.End().time) << step;
    };
    untagged(fan, "placed");
    EXPECT_EQ(fan.Base().tag, 3);
    EXPECT_EQ(fan.End().tag, 7);
    fan.SetPoint(view, At(5, 10, 9));   // the second point now lies left: base and end swap
    untagged(fan, "edited");
    EXPECT_EQ(fan.End().tag, 3);
    fan.MoveBy(view, At(12, 50), At(10, 50));
    untagged(fan, "moved");
    untagged(*static_cast<CLtSpeedResistance*>(fan.Clone().get()), "copied");
    const std::string text = Written(fan);
    auto back = ReadBack(text);
    ASSERT_TRUE(back);
    untagged(*static_cast<CLtSpeedResistance*>(back.get()), "read");
    EXPECT_EQ(Written(*back), text);
    // A hit on a third's ray names that place, untagged; the end's ray names the end.
    CLtSpeedResistance up("X", At(10, 40, 3), At(20, 70, 7));
    LineHitInfo info;
    ASSERT_TRUE(up.HitTest(view, At(30, 80), &info));
    EXPECT_DOUBLE_EQ(info.point.price, 60);
    EXPECT_EQ(info.point.tag, -1);
    EXPECT_EQ(info.anchor.tag, 3);
    ASSERT_TRUE(up.HitTest(view, At(30, 100), &info));
    EXPECT_EQ(info.point.tag, 7);
}

TEST_F(LineToolTest, PointTextAndScale)
{
    CChartPoint p;
    p.time = DateToFeedTime(MakeFeedDate(2024, 3, 5, 7, 8, 4));
    p.price = 1234.5;
    EXPECT_EQ(FormatChartPointText(p), "(2024/03/05 07:08:04 1,234.5)");
    // On a chart whose price type is known, the price reads in the instrument's decimals, a
    // forex pair's fifth one too (an alert's text names the line by it).
    const struct { double price; std::uint8_t type; const char* text; } typed[] = {
        {1234.5, 12, "(2024/03/05 07:08:04 1234.50)"},
        {1.074549999, 15, "(2024/03/05 07:08:04 1.07455)"},
        {0.0052, 14, "(2024/03/05 07:08:04 0.0052)"},
    };
    for (const auto& c : typed) {
        p.price = c.price;
        EXPECT_EQ(FormatChartPointText(p, c.type), c.text);
    }
    view.Context().logScale = 1;
    EXPECT_EQ(ScalePrice(view, 0), 0);
    EXPECT_DOUBLE_EQ(ScalePrice(view, -100), -2);
    EXPECT_DOUBLE_EQ(ScalePrice(view, 1000), 3);
    EXPECT_FALSE(ToolPenShape(1, 1).geometric);
    EXPECT_TRUE(ToolPenShape(1, 2).geometric);
}

TEST_F(LineToolTest, DrawsTheSelectedLineWithHandles)
{
    QImage image(600, 420, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CLtLine line(LtLine, "X", At(10, 50), At(20, 50));
    line.SetLook(255, 1, 0);
    line.SetSelected(true);
    line.Draw(painter, view, view.PlotRect(), false);
    painter.end();
    EXPECT_EQ(image.pixelColor(250, 200), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(170, 200), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(200 - 3, 200 - 3), QColor(Qt::black));   // grab square corner
}

TEST_F(LineToolTest, RetracementLevels)
{
    struct Case {
        double anchor, point;
        long anchorBar, pointBar;
        double percent, price;
    } cases[] = {
        {10, 20, 10, 20, 0.0, 20},   {10, 20, 10, 20, 38.2, 16.18}, {10, 20, 10, 20, 100, 10},
        {10, 20, 10, 20, 161.8, 3.82}, {20, 10, 10, 20, 38.2, 13.82}, {20, 10, 20, 10, 38.2, 16.18},
        {10, 20, 15, 15, 0.0, 20},   {10, 20, 15, 15, 100, 10},
    };
    for (const Case& c : cases) {
        CLtRetracement tool("X", At(c.anchorBar, c.anchor), At(c.pointBar, c.point));
        EXPECT_NEAR(tool.LevelPrice(view, c.percent), c.price, 1e-9) << c.anchor << " " << c.point << " " << c.percent;
    }
    CLtRetracement tool("X", At(10, 10), At(20, 20));
    tool.extendForever = 0;
    struct Span {
        long pointBar;
        double multiplier;
        long endBar;
    } spans[] = {{20, 1.5, 35}, {17, 0.5, 20}};
    for (const Span& sp : spans) {
        tool.SetPoint(view, At(sp.pointBar, 20));
        tool.lineMultiplier = sp.multiplier;
        CChartPoint start, end;
        tool.LevelSpan(view, &start, &end);
        EXPECT_EQ(start.time, At(sp.pointBar, 0).time);
        EXPECT_EQ(end.time, At(sp.endBar, 0).time);
    }

    // Price labels in 64ths: a level below one dollar is the fraction alone.
    const struct {
        double price;
        const char* label;
    } fractions[] = {{16.18, "16 11/64"}, {0.5, "1/2"}, {-0.25, "-1/4"}, {-1.75, "-1 3/4"}, {0.01, "0"}, {16.0, "16 "}};
    for (const auto& f : fractions)
        EXPECT_EQ(tool.LevelLabel(f.price, 38.2), f.label) << f.price;
    tool.displayPercent = 1;
    EXPECT_EQ(tool.LevelLabel(16.18, 38.2), "16 11/64 (38.2%)");
    tool.displayPriceAsDecimal = 1;
    EXPECT_EQ(tool.LevelLabel(16.18, 38.2), "16.18 (38.2%)");
    EXPECT_EQ(tool.LevelLabel(1.0831 + 0.00049, 38.2), "1.0836 (38.2%)");   // grouped, to four places
    EXPECT_EQ(tool.LevelLabel(1234.56789, 38.2), "1,234.5679 (38.2%)");
    tool.displayPrice = 0;
    EXPECT_EQ(tool.LevelLabel(16.18, 38.2), "38.2%");

    const RetracementItem hidden = ParseRetracementItem("255,2,1,38.2000,0");
    EXPECT_EQ(hidden.show, 0);
    EXPECT_EQ(hidden.color, 255u);
    EXPECT_EQ(hidden.thickness, 2);
    EXPECT_EQ(hidden.style, 1);
    EXPECT_DOUBLE_EQ(hidden.percent, 38.2);
    EXPECT_EQ(ParseRetracementItem("255,2,1,38.2").show, 1);
    EXPECT_EQ(FormatRetracementItem(hidden), "255,2,1,38.2000,0");
}

TEST_F(LineToolTest, RetracementVerticalLineJoinsShownLevels)
{
    CLtRetracement tool("X", At(10, 0), At(20, 20));
    tool.levels = DefaultRetracementLevels();
    tool.levels.erase(tool.levels.begin() + 1, tool.levels.begin() + 5);   // 0, 100 and 161.8 left
    tool.levels.pop_back();
    // The 100 % level lies at price 0: the vertical line still runs from it to the 0 % level.
    const CChartPoint m = At(20, 10);
    EXPECT_TRUE(tool.HitTest(view, m, nullptr));
    for (RetracementItem& item : tool.levels)
        item.show = 0;
    EXPECT_FALSE(tool.HitTest(view, m, nullptr));
}

// A level's label sits over its line, in the line's span: from the vertical line's width past the
// line's start, or ending at the line's end when justified to the right, never starting before the
// line does, and cut at the line's end.
TEST_F(LineToolTest, RetracementLabelBoxKeepsToItsLevelLine)
{
    const QRect longLine(100, 200, 51, 1), shortLine(100, 200, 20, 1);
    const struct {
        QRect line;
        int rightJustify;
        QRect box;
    } cases[] = {
        {longLine, 0, QRect(102, 188, 49, 12)},
        {longLine, 1, QRect(121, 188, 30, 12)},
        {shortLine, 0, QRect(102, 188, 18, 12)},
        {shortLine, 1, QRect(100, 188, 20, 12)},   // would start 10 pixels before the line
        {QRect(100, 5, 51, 1), 0, QRect(102, -7, 49, 12)},   // above a line at the plot's top too
    };
    CLtRetracement tool("X", At(10, 10), At(20, 20));
    tool.verticalThickness = 2;
    for (const auto& c : cases) {
        tool.rightJustify = c.rightJustify;
        EXPECT_EQ(tool.LevelLabelBox(c.line, 30, 12), c.box) << c.line.width() << " " << c.rightJustify;
    }
}

TEST_F(LineToolTest, RetracementDefaultsBlocksAndProfiles)
{
    CLtRetracement fresh("X", At(10, 10), At(20, 20));
    ASSERT_EQ(fresh.levels.size(), 7u);
    EXPECT_EQ(fresh.levels[6].color, 3258u);
    EXPECT_EQ(fresh.anchorColor, 65535u);
    EXPECT_EQ(fresh.anchorThickness, 3);
    EXPECT_TRUE(fresh.extendForever);
    EXPECT_FALSE(fresh.displayPercent);

    fresh.levels.resize(2);
    fresh.levels[1].show = 0;
    const std::string text = Written(fresh);
    auto back = ReadBack(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(Written(*back), text);
    EXPECT_EQ(static_cast<CLtRetracement*>(back.get())->levels.size(), 2u);

    RetracementProfileStore store;
    store.Levels() = DefaultRetracementLevels();
    store.Levels().resize(3);
    EXPECT_TRUE(store.SaveProfile("Fib"));
    EXPECT_TRUE(store.SaveProfile("FIB"));
    EXPECT_FALSE(store.SaveProfile("a/b"));
    EXPECT_FALSE(store.SaveProfile("..\\x"));
    RetracementProfileStore again;
    EXPECT_EQ(again.Names(), std::vector<std::string>{"Fib"});
    EXPECT_EQ(again.LoadProfile("fib"), 1);
    EXPECT_EQ(again.Levels().size(), 3u);
    EXPECT_EQ(again.LoadProfile("none"), 0);
    EXPECT_TRUE(again.Levels().empty());
    again.RemoveProfile("FIB");
    EXPECT_TRUE(RetracementProfileStore().Names().empty());
}

TEST_F(LineToolTest, AProfileSavedAgainInOtherLetterCaseReplacesTheStoredOne)
{
    RetracementProfileStore store;
    store.Levels() = DefaultRetracementLevels();
    ASSERT_EQ(store.Levels().size(), 7u);
    ASSERT_TRUE(store.SaveProfile("Golden"));
    store.Levels().resize(6);
    ASSERT_TRUE(store.SaveProfile("gOLDEN"));

    RetracementProfileStore again;
    EXPECT_EQ(again.Names(), std::vector<std::string>{"Golden"});
    for (const char* name : {"Golden", "gOLDEN"}) {
        ASSERT_EQ(again.LoadProfile(name), 1) << name;
        EXPECT_EQ(again.Levels().size(), 6u) << name;
    }

    FlushProfile();
    QFile ini(ProfilePath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    int sections = 0;
    for (const QByteArray& line : ini.readAll().split('\n'))
        sections += line.trimmed().compare("[RetracementProfileGolden]", Qt::CaseInsensitive) == 0;
    EXPECT_EQ(sections, 1);
    again.RemoveProfile("GOLDEN");
    EXPECT_TRUE(RetracementProfileStore().Names().empty());
}

TEST_F(LineToolTest, ColourFieldsOutOfRangeReadAsNoColour)
{
    const struct {
        const char* field;
        uint32_t colour;
    } cases[] = {{"255", 255u}, {"255.9", 255u}, {"4294967295", 4294967295u}, {"-1", 4294967295u},
                 {"4294967296", 0u}, {"3e39", 0u}, {"-3e39", 0u}, {"nan", 0u}, {"inf", 0u}};
    for (const auto& c : cases) {
        const std::string v = c.field;
        auto r = ReadBack("<Retracement>\nSymbol=X\nAnchorColor=" + v + "\nVerticalColor=" + v +
                          "\nRetracementItem=" + v + ",1,0,50.0000,1\n</Retracement>\n");
        ASSERT_TRUE(r);
        const auto* t = static_cast<CLtRetracement*>(r.get());
        EXPECT_EQ(t->anchorColor, c.colour) << v;
        EXPECT_EQ(t->verticalColor, c.colour) << v;
        ASSERT_EQ(t->levels.size(), 1u);
        EXPECT_EQ(t->levels[0].color, c.colour) << v;
        auto n = ReadBack("<Note>\nSymbol=X\nColor=" + v + "\n</Note>\n");
        ASSERT_TRUE(n);
        EXPECT_EQ(static_cast<CLtNote*>(n.get())->color, c.colour) << v;
    }
}

TEST_F(LineToolTest, RegressionFit)
{
    const double nan = std::nan("");
    struct Case {
        std::vector<double> closes;
        double drawAnchor, drawPoint, stdDev;
    } cases[] = {
        {{10, 11, 12, 13, 14}, 10, 14, 0},
        {{10, 12, 11, 13, 12}, 10.6, 12.6, std::sqrt(2.7 / 3)},
        {{10, 11, nan, 13, 14}, 10, 14, 0},   // a missing bar leaves a gap, not a shift
        {{10, 12}, 11, 11, 0},                // too few bars: flat through their mean
    };
    for (const Case& c : cases) {
        view.closes = c.closes;
        const long last = long(c.closes.size()) - 1;
        // Placed right to left: the fit still runs from the earlier bar.
        CLtRegression tool(&view, "X", At(last, 50), At(0, 40));
        EXPECT_EQ(tool.DrawAnchor().time, At(0, 0).time);
        EXPECT_EQ(tool.DrawPoint().time, At(last, 0).time);
        EXPECT_NEAR(tool.DrawAnchor().price, c.drawAnchor, 1e-9);
        EXPECT_NEAR(tool.DrawPoint().price, c.drawPoint, 1e-9);
        EXPECT_NEAR(tool.StdDev(), c.stdDev, 1e-9);
    }
    view.closes = {10, 12, 11, 13, 12};
    CLtRegression tool(&view, "X", At(0, 50), At(4, 40));
    EXPECT_EQ(tool.colorUpper, 16711680u);
    EXPECT_EQ(tool.stdDevLower, -2.0);
    // The upper channel line lies two standard errors above the fitted line.
    CChartPoint m = At(2, 11.6 + 2 * std::sqrt(0.9));
    LineHitInfo info;
    ASSERT_TRUE(tool.HitTest(view, m, &info));
    EXPECT_NEAR(info.anchor.price, 10.6 + 2 * std::sqrt(0.9), 1e-9);
    EXPECT_EQ(info.geometry, LtGeoRay);

    // The standard error is written whole (four decimals would not hold it) and reads back as it was.
    const std::string text = Written(tool);
    EXPECT_NE(text.find("Source=Close\nStdDev=" + FormatRecordPrice(tool.StdDev()) + "\n"), std::string::npos);
    EXPECT_EQ(text.find("StdDev=0.9487\n"), std::string::npos);
    auto back = ReadBack(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(static_cast<CLtRegression&>(*back).StdDev(), tool.StdDev());
    EXPECT_EQ(Written(*back), text);
}

// A channel on a five-decimal pair comes back from the file with the same line, standard error
// and offsets, so its outer lines stand where they were drawn; offsets that four decimals hold
// are written as they always were.
TEST_F(LineToolTest, AFiveDecimalChannelComesBackFromTheFileAsDrawn)
{
    view.SetBox(1.07, 1.08);
    view.closes = {1.07657, 1.07661, 1.07649, 1.07668, 1.07672, 1.07659, 1.07681};
    CLtRegression tool(&view, "EURUSD", At(0, 1.0766), At(6, 1.0768));
    ASSERT_GT(tool.StdDev(), 0);
    tool.stdDevUpper = 2.0;
    tool.stdDevLower = -1.61803;
    const std::string text = Written(tool);
    EXPECT_NE(text.find("\nStdDevUpper=2.0000\nStdDevLower=-1.61803\n"), std::string::npos) << text;
    auto back = ReadBack(text);
    ASSERT_TRUE(back);
    const auto& channel = static_cast<CLtRegression&>(*back);
    EXPECT_EQ(channel.StdDev(), tool.StdDev());
    EXPECT_EQ(channel.stdDevUpper, tool.stdDevUpper);
    EXPECT_EQ(channel.stdDevLower, tool.stdDevLower);
    EXPECT_EQ(channel.DrawAnchor().price, tool.DrawAnchor().price);
    EXPECT_EQ(channel.DrawPoint().price, tool.DrawPoint().price);
    EXPECT_EQ(Written(*back), text);
}

TEST_F(LineToolTest, NoteTextSurvivesTheFile)
{
    struct Case {
        std::string text;       // as set
        std::string readBack;   // as read from what was written
    } cases[] = {
        {"one\r\ntwo\r\nthree", "one\r\ntwo\r\nthree"},
        {"lone\nfeeds\rtoo", "lone\r\nfeeds\r\ntoo"},
        {"<endtext>\r\n\\<EndText>\r\nafter", "<endtext>\r\n\\<EndText>\r\nafter"},
        {"gap\r\n\r\nend", "gap\r\n\r\nend"},
    };
    for (const Case& c : cases) {
        CLtNote note("X", At(5, 50, -1));
        note.SetText(c.text);
        const std::string text = Written(note);
        auto back = ReadBack(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(static_cast<CLtNote*>(back.get())->GetText(), c.readBack);
        EXPECT_EQ(Written(*back), text);
    }
    // The end marker in any case; a block cut short ends with the file.
    auto lower = ReadBack("<Note>\nSymbol=X\nAnchor=-1,1050,5.0\n<StartText>\na\n<endTEXT>\nColor=255\n</Note>\n");
    ASSERT_TRUE(lower);
    auto* note = static_cast<CLtNote*>(lower.get());
    EXPECT_EQ(note->GetText(), "a");
    EXPECT_EQ(note->color, 255u);
    auto cut = ReadBack("<Note>\nSymbol=X\n<StartText>\na\nb");
    ASSERT_TRUE(cut);
    EXPECT_EQ(static_cast<CLtNote*>(cut.get())->GetText(), "a\r\nb");
}

// A selected note is framed by four bars of a halftone pattern inverted over the chart (every
// other pixel), so the chart shows through and a second drawing restores it.
TEST_F(LineToolTest, SelectedNoteFrameIsHalftone)
{
    QImage image(600, 420, QImage::Format_RGB32);
    image.fill(Qt::white);
    CLtNote note("X", At(10, 50, -1));   // icon at (200, 200), 10 by 8
    note.minimize = 1;
    note.SetSelected(true);
    {
        QPainter painter(&image);
        note.Draw(painter, view, view.PlotRect(), false);
    }
    // The top bar spans rows 196..199 from x 196; the left bar columns 196..199 from row 200.
    for (const QPoint start : {QPoint(200, 197), QPoint(197, 203)}) {
        const bool horizontal = start.y() == 197;
        for (int i = 0; i < 6; ++i) {
            const QPoint p = horizontal ? start + QPoint(i, 0) : start + QPoint(0, i);
            const QPoint next = horizontal ? p + QPoint(1, 0) : p + QPoint(0, 1);
            EXPECT_NE(image.pixelColor(p), image.pixelColor(next)) << p.x() << "," << p.y();
            EXPECT_TRUE(image.pixelColor(p) == QColor(Qt::black) || image.pixelColor(p) == QColor(Qt::white));
        }
    }
}

TEST_F(LineToolTest, NotePlacementAndHits)
{
    CLtNote note("X", At(50, 50, -1));   // right of the visible bars
    note.minimize = 1;
    note.SetPoint(view, At(1, 1));
    EXPECT_EQ(note.Anchor().time, At(50, 0).time);
    EXPECT_TRUE(note.IsPlaced());
    // Outside the visible box: not drawn, still hit.
    EXPECT_TRUE(note.HitTest(view, At(50, 50), nullptr));
    EXPECT_EQ(note.HitTestHandle(view, At(50, 50 + 1.0), nullptr), LtPartAnchor);   // 4 px above
    EXPECT_EQ(note.HitTestHandle(view, At(52, 45), nullptr), LtPartNone);
    // A minimised note at the plot's right edge gets its icon clamped.
    bool visible = false;
    const QRect clamped = ClampNoteRect(QRect(595, 100, 10, 8), QRect(0, 0, 600, 401), &visible);
    EXPECT_TRUE(visible);
    EXPECT_EQ(clamped, QRect(595, 100, 5, 8));
    CLtManager manager;
    CChartPoint off;
    off.time = kLtUnplaced;
    manager.BeginTool(&view, "X", LtNote, At(3, 40, -1), off, true);
    auto made = manager.CreateFromMouse(&view);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Kind(), LtNote);
    EXPECT_EQ(made->Anchor().price, 40);   // no magnet for notes
}

// A minimised note anchored just above the plot's bottom edge shows its whole icon, not the
// rows that lie inside the plot.
TEST_F(LineToolTest, AMinimisedNoteAtTheEdgeShowsItsWholeIcon)
{
    QImage image(600, 420, QImage::Format_RGB32);
    image.fill(Qt::white);
    CLtNote note("X", At(10, 0.5, -1));   // icon rows 398..405 at x 200..209; the plot ends at 400
    note.minimize = 1;
    {
        QPainter painter(&image);
        note.Draw(painter, view, view.PlotRect(), false);
    }
    for (int row = 398; row < 406; ++row)
        EXPECT_NE(image.pixelColor(205, row), QColor(Qt::white)) << row;
    EXPECT_EQ(image.pixelColor(205, 406), QColor(Qt::white));
}

TEST_F(LineToolTest, NoteHandleBandsEndBeforeTheirFarEdges)
{
    // Icon at (200, 200) to (210, 208). Each band holds its near edges and stops one pixel short
    // of its far ones: the bottom band is rows 208..213, the right band columns 210..215.
    CLtNote note("X", At(10, 50, -1));
    note.minimize = 1;
    const struct {
        double bar, price;
        int part;
    } cases[] = {
        {10, 48.25, LtPartAnchor},   // row 207: inside the note, in the left band
        {10, 46.75, LtPartAnchor},   // row 213: last row of the bottom band
        {10, 46.5, LtPartNone},      // row 214: just below it
        {10, 51.5, LtPartAnchor},    // row 194: first row of the top band
        {10, 51.75, LtPartNone},     // row 193: just above it
    };
    for (const auto& c : cases) {
        CChartPoint p = At(long(c.bar), c.price);
        EXPECT_EQ(note.HitTestHandle(view, p, nullptr), c.part) << c.price;
    }
}

TEST_F(LineToolTest, TheLineAnAlertStoresIsTheDrawnLineOnEitherScale)
{
    // A line from 10 to 20 over ten bars: straight in price on a linear chart (15 halfway), in log
    // price on a log chart (the geometric mean halfway). The alert stores the slope with its space
    // and meets the drawn line at every bar.
    const struct {
        int log;
        double slope, halfway;
    } cases[] = {{0, 1.0, 15.0}, {1, std::log10(2.0) / 10.0, std::sqrt(200.0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        view.Context().logScale = c.log;
        LineHitInfo info;
        FillLineHitInfo(view, &info, LtRay, LtGeoRay, At(5, 10.0), At(15, 20.0));
        EXPECT_NEAR(info.slope, c.slope, 1e-15);
        EXPECT_EQ(info.logScale, c.log);
        EXPECT_NEAR(LinePriceAlong(10.0, info.slope, 5.0, info.logScale != 0), c.halfway, 1e-12);
        EXPECT_NEAR(LinePriceAlong(10.0, info.slope, 10.0, info.logScale != 0), 20.0, 1e-12);
    }
    view.Context().logScale = 0;
}

// Zoomed in, the mouse's column is wide: a steep line crossing the column away from its centre
// is hit there (the pointer is on it), up to half a column.
TEST_F(LineToolTest, ASteepLineIsHitAcrossTheMousesColumn)
{
    view.Context().barSpacing = 16;
    // From bar 10 at 40 to bar 11 at 90: 16 px across, 200 px down.
    CLtLine tool(LtLine, "MSFT", At(10, 40), At(11, 90));
    tool.SetLook(0, 1, 0);
    // At price 60 the line is 6.4 px right of bar 10's column; at 80, 12.8 px (past the middle
    // of the column, so the mouse there names bar 11, 3.2 px off).
    EXPECT_TRUE(tool.HitTest(view, At(10, 60), nullptr));
    EXPECT_TRUE(tool.HitTest(view, At(11, 80), nullptr));
    EXPECT_FALSE(tool.HitTest(view, At(9, 60), nullptr));
}

// Every colour key of every tool goes through one reader: the unsigned decimal the files are
// written in over its whole range, a negative one as its 32-bit pattern, and a value no colour
// can hold as 0; what is read is written back as read.
TEST_F(LineToolTest, ToolColoursReadThroughOneReader)
{
    const struct {
        const char* field;
        const char* written;
    } values[] = {{"255", "255"}, {"4294967295", "4294967295"}, {"2147483648", "2147483648"},
                  {"-1", "4294967295"}, {"99999999999", "0"}, {"4294967296", "0"}, {"abc", "0"}};
    const struct {
        const char* tag;
        std::vector<const char*> keys;
    } kinds[] = {
        {"Line", {"Color"}}, {"Ray", {"Color"}}, {"Extended", {"Color"}},
        {"SpeedResistance", {"UpColor", "DownColor"}},
        {"Retracement", {"AnchorColor", "VerticalColor"}},
        {"Regression", {"ColorRegression", "ColorUpper", "ColorLower"}},
    };
    for (const auto& k : kinds)
        for (const auto& v : values) {
            SCOPED_TRACE(std::string(k.tag) + " " + v.field);
            std::string block = std::string("<") + k.tag + ">\nSymbol=X\n";
            for (const char* key : k.keys)
                block += std::string(key) + "=" + v.field + "\n";
            block += std::string("</") + k.tag + ">\n";
            auto tool = ReadBack(block);
            ASSERT_TRUE(tool);
            const std::string text = Written(*tool);
            for (const char* key : k.keys)
                EXPECT_NE(text.find("\n" + std::string(key) + "=" + v.written + "\n"), std::string::npos) << text;
        }
}

// What a new tool of each kind draws with when its settings section holds nothing, and the
// regression's settings keys, whose upper and lower thickness and style entries hold the other
// line's (as stored settings have them).
// A thickness read from a chart file or the settings keeps to the widths the property pages
// offer (1 to 8): a damaged value neither widens a tool's reach to every click nor draws a pen
// the paint refuses. Every kind's reader, every thickness it reads; sound values read and are
// written again as they stand.
TEST_F(LineToolTest, ThicknessesReadKeepToTheWidthsOffered)
{
    const struct {
        const char* field;
        int read;
    } values[] = {{"99999", 8}, {"-4", 1}, {"0", 1}, {"9", 8}, {"1", 1}, {"5", 5}, {"8", 8}};
    // Each kind's block with the value in every thickness it has, and how to read them back.
    const struct {
        const char* kind;
        std::string (*block)(const std::string& v);
        std::vector<int> (*widths)(const CLtTool& t);
    } kinds[] = {
        {"line", [](const std::string& v) { return "<Line>\nSymbol=X\nThickness=" + v + "\nAnchor=0,1100,40\nPoint=0,1200,60\n</Line>\n"; },
         [](const CLtTool& t) { return std::vector<int>{static_cast<const CLtLine&>(t).Thickness()}; }},
        {"ray", [](const std::string& v) { return "<Ray>\nSymbol=X\nThickness=" + v + "\n</Ray>\n"; },
         [](const CLtTool& t) { return std::vector<int>{static_cast<const CLtLine&>(t).Thickness()}; }},
        {"extended", [](const std::string& v) { return "<Extended>\nSymbol=X\nThickness=" + v + "\n</Extended>\n"; },
         [](const CLtTool& t) { return std::vector<int>{static_cast<const CLtLine&>(t).Thickness()}; }},
        {"speed-resistance",
         [](const std::string& v) { return "<SpeedResistance>\nSymbol=X\nThickness=" + v + "\n</SpeedResistance>\n"; },
         [](const CLtTool& t) { return std::vector<int>{static_cast<const CLtSpeedResistance&>(t).Thickness()}; }},
        {"retracement",
         [](const std::string& v) {
             return "<Retracement>\nSymbol=X\nAnchorThickness=" + v + "\nVerticalThickness=" + v +
                    "\nRetracementItem=255," + v + ",0,50.0000,1\n</Retracement>\n";
         },
         [](const CLtTool& t) {
             const auto& r = static_cast<const CLtRetracement&>(t);
             return std::vector<int>{r.anchorThickness, r.verticalThickness,
                                     r.levels.empty() ? -100 : r.levels[0].thickness};
         }},
        {"regression",
         [](const std::string& v) {
             return "<Regression>\nSymbol=X\nThicknessRegression=" + v + "\nThicknessUpper=" + v +
                    "\nThicknessLower=" + v + "\n</Regression>\n";
         },
         [](const CLtTool& t) {
             const auto& r = static_cast<const CLtRegression&>(t);
             return std::vector<int>{r.thicknessRegression, r.thicknessUpper, r.thicknessLower};
         }},
    };
    for (const auto& k : kinds)
        for (const auto& v : values) {
            SCOPED_TRACE(std::string(k.kind) + " " + v.field);
            auto tool = ReadBack(k.block(v.field));
            ASSERT_TRUE(tool);
            for (int w : k.widths(*tool))
                EXPECT_EQ(w, v.read);
            // Read again from what it writes: the same tool, the same text.
            const std::string text = Written(*tool);
            auto again = ReadBack(text);
            ASSERT_TRUE(again);
            EXPECT_EQ(Written(*again), text);
        }

    // A block without the key reads as the narrowest width, and again so from what it writes.
    for (const char* block : {"<Extended>\nSymbol=X\n</Extended>\n", "<SpeedResistance>\nSymbol=X\n</SpeedResistance>\n"}) {
        auto tool = ReadBack(block);
        ASSERT_TRUE(tool);
        const std::string text = Written(*tool);
        EXPECT_NE(text.find("\nThickness=1\n"), std::string::npos) << text;
        EXPECT_EQ(Written(*ReadBack(text)), text);
    }

    // A sound block is written back byte for byte.
    const std::string sound = "<Line>\nSymbol=X\nColor=255\nThickness=8\nStyle=1\n"
                              "Anchor=0,1100,40.0000,1,2,3\nPoint=0,1200,60.0000,0,0,0\n</Line>\n";
    EXPECT_EQ(Written(*ReadBack(sound)), sound);

    // The line a huge thickness once made catch clicks 40 px away (and everywhere) catches only
    // clicks near it.
    auto wide = ReadBack("<Line>\nSymbol=MSFT\nThickness=99999\nAnchor=0,1100,40\nPoint=0,1200,60\n</Line>\n");
    ASSERT_TRUE(wide);
    EXPECT_FALSE(wide->HitTest(view, At(15, 60), nullptr)) << "40 px off the line";
    EXPECT_FALSE(wide->HitTest(view, At(35, 5), nullptr));
    EXPECT_TRUE(wide->HitTest(view, At(15, 50), nullptr));

    // The kinds' defaults in the settings keep to them as well.
    const struct {
        const char* section;
        const char* entry;
    } stored[] = {{"LineLine", "Thickness"}, {"LineRay", "Thickness"}, {"LineSpeedResistance", "Thickness"},
                  {"LineRetracement", "AnchorThickness"}, {"LineRetracement", "VerticalThickness"},
                  {"LineRegression", "ThicknessRegression"}, {"LineRegression", "ThicknessUpper"},
                  {"LineRegression", "ThicknessLower"}};
    for (const auto& e : stored)
        WriteProfileInt(QString::fromLatin1(e.section), QString::fromLatin1(e.entry), 99999);
    EXPECT_EQ(CLtLine(LtLine, true).Thickness(), 8);
    EXPECT_EQ(CLtLine(LtRay, true).Thickness(), 8);
    EXPECT_EQ(CLtSpeedResistance(true).Thickness(), 8);
    const CLtRetracement r(true);
    EXPECT_EQ(r.anchorThickness, 8);
    EXPECT_EQ(r.verticalThickness, 8);
    const CLtRegression g(true);
    EXPECT_EQ(g.thicknessRegression, 8);
    EXPECT_EQ(g.thicknessUpper, 8);
    EXPECT_EQ(g.thicknessLower, 8);
    for (const auto& e : stored)
        RemoveProfileEntry(QString::fromLatin1(e.section), QString::fromLatin1(e.entry));
}

// Dragging a tool's body moves its points by whole bars, dragging an end moves that end, and
// either keeps the further fields a chart file gave the points: on a chart of bars none of them
// is a tick's place.
TEST_F(LineToolTest, DragsKeepThePointsFurtherFields)
{
    auto tool = ReadBack("<Line>\nSymbol=MSFT\nAnchor=0,1100,40.0000,1,2,3\nPoint=0,1200,60.0000,4,5,6\n</Line>\n");
    ASSERT_TRUE(tool);
    CLtManager manager;
    auto& drag = manager.Dragged();
    drag.tool = tool.get();
    drag.mode = LtPartBody;
    drag.last = At(15, 50);
    manager.TrackMouse(view, At(17, 52), false);
    const std::string text = Written(*tool);
    EXPECT_NE(text.find("\nAnchor=0,1120,42.0000,1,2,3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nPoint=0,1220,62.0000,4,5,6\n"), std::string::npos) << text;
    // Past the newest bar as well.
    manager.TrackMouse(view, At(47, 52), false);
    EXPECT_EQ(tool->Anchor().time, At(42, 0).time);
    EXPECT_EQ(tool->Anchor().extra1, 3);
    EXPECT_EQ(tool->SecondPoint().extra1, 6);

    // Each end by its handle.
    drag.mode = LtPartAnchor;
    manager.TrackMouse(view, At(8, 30), false);
    drag.mode = LtPartPoint;
    manager.TrackMouse(view, At(25, 70), false);
    const std::string ends = Written(*tool);
    EXPECT_NE(ends.find("\nAnchor=0,1080,30.0000,1,2,3\n"), std::string::npos) << ends;
    EXPECT_NE(ends.find("\nPoint=0,1250,70.0000,4,5,6\n"), std::string::npos) << ends;
}

TEST(LineToolDefaults, FreshSettingsAndStoredKeys)
{
    const struct {
        int kind;
        uint32_t color;
    } lines[] = {{LtLine, 8421376u}, {LtRay, 255u}, {LtExtended, 16711680u}};
    for (const auto& l : lines) {
        const CLtLine line(l.kind, true);
        EXPECT_EQ(line.Color(), l.color) << l.kind;
        EXPECT_EQ(line.Thickness(), 1) << l.kind;
        EXPECT_EQ(line.Style(), 0) << l.kind;
    }
    const CLtSpeedResistance fan(true);
    EXPECT_EQ(fan.UpColor(), 16711680u);
    EXPECT_EQ(fan.DownColor(), 255u);
    EXPECT_EQ(fan.Thickness(), 1);
    EXPECT_EQ(fan.Style(), 0);
    const CLtNote note(true);
    EXPECT_EQ(note.color, 0u);
    EXPECT_EQ(note.minimize, 0);

    const CLtRetracement r(true);
    EXPECT_EQ(r.displayAnchor, 1);
    EXPECT_EQ(r.anchorColor, 65535u);
    EXPECT_EQ(r.anchorThickness, 3);
    EXPECT_EQ(r.displayVertical, 1);
    EXPECT_EQ(r.verticalColor, 0u);
    EXPECT_EQ(r.verticalThickness, 1);
    EXPECT_EQ(r.displayPercent, 0);
    EXPECT_EQ(r.displayPrice, 1);
    EXPECT_EQ(r.displayPriceAsDecimal, 0);
    EXPECT_EQ(r.rightJustify, 0);
    EXPECT_EQ(r.extendForever, 1);
    EXPECT_EQ(r.lineMultiplier, 1.0);
    EXPECT_EQ(r.levels.size(), 7u);

    CLtRegression g(true);
    EXPECT_EQ(g.displayRegression + g.displayUpper + g.displayLower, 3);
    EXPECT_EQ(g.colorRegression, 0u);
    EXPECT_EQ(g.colorUpper, 16711680u);
    EXPECT_EQ(g.colorLower, 16711680u);
    EXPECT_EQ(g.stdDevUpper, 2.0);
    EXPECT_EQ(g.stdDevLower, -2.0);
    EXPECT_EQ(g.source, 2);   // Close
    g.thicknessUpper = 5;
    g.thicknessLower = 7;
    g.styleUpper = 2;
    g.styleLower = 3;
    g.SaveDefaults();
    const QString section = QStringLiteral("LineRegression");
    EXPECT_EQ(GetProfileInt(section, QStringLiteral("ThicknessUpper"), 0), 7);
    EXPECT_EQ(GetProfileInt(section, QStringLiteral("ThicknessLower"), 0), 5);
    EXPECT_EQ(GetProfileInt(section, QStringLiteral("StyleUpper"), 0), 3);
    EXPECT_EQ(GetProfileInt(section, QStringLiteral("StyleLower"), 0), 2);
    const CLtRegression back(true);
    EXPECT_EQ(back.thicknessUpper, 5);
    EXPECT_EQ(back.styleLower, 3);
    for (const char* key : {"DisplayRegression", "DisplayUpper", "DisplayLower", "ColorRegression", "ColorUpper",
                            "ColorLower", "ThicknessRegression", "ThicknessUpper", "ThicknessLower", "StyleRegression",
                            "StyleUpper", "StyleLower", "StddevUpperFloat", "StddevLowerFloat", "Source"})
        RemoveProfileEntry(section, QString::fromLatin1(key));
}
