// Drawing tools over a fixed grid: bar i at time 1000 + 10 i, x = 100 + 10 i, price p at
// y = 400 - 4 p; the visible box is bars 0..40 and prices 0..100.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "app/util/text_record.h"
#include "studies/line_tool.h"

namespace {

class GridView : public CLtView {
public:
    bool shift = false;
    double open = 0, high = 0, low = 0, close = 0;
    long TimeToIndex(FeedTime t) override { return (long(t) - 1000) / 10; }
    FeedTime IndexToTime(long i) override { return FeedTime(1000 + 10 * i); }
    int IndexToX(double i) override { return int(100 + 10 * i); }
    int TimeToX(FeedTime t) override { return IndexToX(double(TimeToIndex(t))); }
    int PriceToY(double p) override { return int(400 - 4 * p); }
    bool GetBarOHLC(long, double* o, double* h, double* l, double* c) override
    {
        *o = open, *h = high, *l = low, *c = close;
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
    void SetUp() override { LineContext() = {1000, 1400, 0.0, 100.0, 0}; }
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
        EXPECT_EQ(tool.HitTest(view, m.time, m.price, nullptr), c.hit) << c.kind << " " << c.bar << " " << c.price;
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
        EXPECT_EQ(tool.HitTestHandle(view, m.time, m.price, nullptr), c.part) << c.bar << " " << c.price;
    }
    // The end points win over the body, and earlier tools over later ones.
    LineToolList list;
    list.push_back(std::make_unique<CLtLine>(LtLine, "MSFT", At(0, 40), At(20, 40)));
    list.push_back(std::make_unique<CLtLine>(LtLine, "msft", At(10, 40), At(30, 40)));
    int part = -1;
    LineHitInfo info;
    EXPECT_EQ(CLtManager::HitToolAt(view, list, "MSFT", At(20, 40).time, 40, &part, &info), list[0].get());
    EXPECT_EQ(part, LtPartPoint);
    EXPECT_EQ(info.horizontal, 1);
    EXPECT_EQ(CLtManager::HitToolAt(view, list, "MSFT", At(10, 40).time, 40, &part, nullptr), list[0].get());
    EXPECT_EQ(part, LtPartBody);
    EXPECT_EQ(CLtManager::HitToolAt(view, list, "MSFT", At(25, 40).time, 40, &part, nullptr), list[1].get());
    EXPECT_EQ(CLtManager::HitToolAt(view, list, "IBM", At(5, 40).time, 40, &part, nullptr), nullptr);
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
    LineContext().drawMin = LineContext().drawMax = 0.0;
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
    LineContext().drawMax = LineContext().drawMin = 10;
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
    EXPECT_TRUE(up.HitTest(view, m.time, m.price, &info));
    EXPECT_DOUBLE_EQ(info.point.price, 60);
}

TEST_F(LineToolTest, PointTextAndScale)
{
    CChartPoint p;
    p.time = DateToFeedTime(MakeFeedDate(2024, 3, 5, 7, 8, 4));
    p.price = 1234.5;
    EXPECT_EQ(FormatChartPointText(p), "(2024/03/05 07:08:04 1,234.5)");
    LineContext().logScale = 1;
    EXPECT_EQ(ScalePrice(0), 0);
    EXPECT_DOUBLE_EQ(ScalePrice(-100), -2);
    EXPECT_DOUBLE_EQ(ScalePrice(1000), 3);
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
