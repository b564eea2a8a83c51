// Drawing of the price study and the study primitives, pixel by pixel, over bars a test writes.
// Pane rows 10..110, drawing range 0..92: a value v sits on row 106 - v. Bar spacing 10, so the
// newest bar is at x 399, the ones before at 389 and 379.

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>

#include "fake_bars.h"
#include "studies/indicator_studies.h"
#include "studies/price_study.h"
#include "study_test_util.h"

using namespace studytest;

namespace {

constexpr QRgb kWhite = 0xFFFFFF, kGreen = 0x008000, kRed = 0xFF0000, kGrey = 0x808080, kYellow = 0xFFFF00;
const WinRect kPane{10, 10, 410, 110};

QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

bool Has(const QImage& image, QRect area, QRgb colour)
{
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (At(image, x, y) == colour)
                return true;
    return false;
}

class DrawingTest : public ::testing::Test {
protected:
    DrawingTest()
    {
        doc.spacing = 10;
        doc.series[0].barWidth = 3;
    }
    void Bars(std::vector<std::vector<double>> records, std::vector<std::string> extra = {})
    {
        scope.feed.next.fields = {"Open", "High", "Low", "Close"};
        for (auto& name : extra)
            scope.feed.next.fields.push_back(name);
        scope.feed.next.records = std::move(records);
    }
    std::unique_ptr<CPriceStudy> Price()
    {
        auto s = std::make_unique<CPriceStudy>(0, &doc);
        s->SetRects(kPane, WinRect{}, WinRect{}, doc.spacing, 3);
        s->SetSymbolInterval("X", "D", 0);
        s->SetDrawRange(0, 92);
        return s;
    }
    QImage Paint(const std::function<void(QPainter&)>& draw)
    {
        QImage image(420, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        draw(painter);
        return image;
    }
    QImage Paint(CPriceStudy& s)
    {
        int left = 10;
        return Paint([&](QPainter& p) { s.Draw(p, &doc, &left); });
    }

    FeedScope scope;
    Settings doc;
};

// Oldest up bar, a flat bar, newest down bar.
const std::vector<std::vector<double>> kThreeBars = {
    {20, 40, 10, 30},
    {50, 50, 50, 50},
    {60, 80, 55, 58},
};

TEST_F(DrawingTest, BarTicksAndColours)
{
    Bars(kThreeBars);
    auto s = Price();
    const QImage image = Paint(*s);
    // Newest, down: bar rows 26..52 at x 398..400, close tick right (x 400..402 on rows 47..49),
    // open tick left (x 396..398 on rows 45..47).
    EXPECT_EQ(At(image, 399, 26), kRed);
    EXPECT_EQ(At(image, 399, 52), kRed);
    EXPECT_EQ(At(image, 399, 25), kWhite);
    EXPECT_EQ(At(image, 399, 54), kWhite);
    EXPECT_EQ(At(image, 402, 48), kRed);
    EXPECT_EQ(At(image, 403, 48), kWhite);
    EXPECT_EQ(At(image, 396, 46), kRed);
    EXPECT_EQ(At(image, 395, 46), kWhite);
    // Flat bar: a close tick on both sides (x 386..391), no open tick.
    EXPECT_EQ(At(image, 386, 56), kRed);
    EXPECT_EQ(At(image, 391, 56), kRed);
    EXPECT_EQ(At(image, 385, 56), kWhite);
    EXPECT_EQ(At(image, 392, 56), kWhite);
    // Oldest, up.
    EXPECT_EQ(At(image, 379, 80), kGreen);
    // One value label: the newest close on its row.
    ASSERT_EQ(s->ValueLabels().size(), 1u);
    EXPECT_EQ(s->ValueLabels()[0].value, 58);
    EXPECT_EQ(s->ValueLabels()[0].y, 48);
    EXPECT_EQ(s->ValueLabels()[0].text, "58");
    // Cursor values of the newest bar.
    ASSERT_EQ(s->CursorValues().size(), 6u);
    EXPECT_EQ(s->CursorValues()[0].text, "03/04/26");
    EXPECT_EQ(s->CursorValues()[1].text, "16:00:00");
    EXPECT_EQ(s->CursorValues()[5].text, "58");
}

TEST_F(DrawingTest, CaptionsOfMainSeriesAndOverlay)
{
    Bars(kThreeBars);
    auto s = Price();
    EXPECT_EQ(s->GetCaption(), "X,D") << "symbol and interval while the set has no title";
    scope.feed.next.title = "X Corp";
    s->Refresh();
    EXPECT_EQ(s->GetCaption(), "X Corp Daily") << "the set's title and interval";

    scope.feed.next.title.clear();
    doc.secondary = "INDEX:ZZZ";
    CPriceStudy overlay(1, &doc);
    overlay.SetSymbolInterval("X", "D", 0);
    EXPECT_EQ(scope.feed.expressions.back(), "INDEX:ZZZ,D");
    EXPECT_EQ(overlay.GetCaption(), "INDEX:ZZZ") << "an overlay's caption is cut at its last comma";
}

TEST_F(DrawingTest, InvertedScaleKeepsBarsWhole)
{
    Bars(kThreeBars);
    auto s = Price();
    s->SetInvertScale(1);   // value v now on row 14 + v
    const QImage image = Paint(*s);
    for (int y = 69; y <= 95; ++y) {
        EXPECT_EQ(At(image, 399, y), kRed) << y;
    }
    EXPECT_EQ(At(image, 399, 67), kWhite);
}

TEST_F(DrawingTest, ColourByPreviousBar)
{
    Bars(kThreeBars);
    doc.byPrevious = true;
    auto s = Price();
    const QImage image = Paint(*s);
    EXPECT_EQ(At(image, 379, 80), kGrey) << "the oldest bar has no previous bar: neutral";
    EXPECT_EQ(At(image, 389, 56), kGreen) << "closes above the previous high";
    EXPECT_EQ(At(image, 399, 40), kGreen);
}

TEST_F(DrawingTest, IncompleteBarsFilterBandAndCorporateActions)
{
    auto records = kThreeBars;
    records.push_back({kNone, 90, 85, 88});   // newest without an open: not drawn
    for (auto& r : records)
        r.push_back(kNone);                    // FilterHigh only
    records[1].back() = 52;
    Bars(records, {"FilterHigh"});
    auto s = Price();
    QImage image = Paint(*s);
    EXPECT_EQ(At(image, 399, 20), kWhite);
    ASSERT_EQ(s->ValueLabels().size(), 1u);
    EXPECT_EQ(s->ValueLabels()[0].value, 58) << "the label goes with the first bar drawn";
    EXPECT_FALSE(Has(image, QRect(10, 10, 400, 100), kYellow)) << "no band without FilterLow";

    for (auto& r : records)
        r.push_back(kNone);                    // FilterLow and CorpActs
    records[1] = {50, 50, 50, 50, 60, 40, 0x0201};
    for (auto& r : records)
        r.resize(7, kNone);
    Bars(records, {"FilterHigh", "FilterLow", "CorpActs"});
    s = Price();
    image = Paint(*s);
    EXPECT_EQ(At(image, 379, 50), kYellow) << "the filter band of the flat bar (x 379 now)";
    EXPECT_TRUE(Has(image, QRect(355, 98, 50, 11), 0x000000)) << "\"2 for 1\" under the bar";
    // The text stands bottom-aligned with its left edge at the bar's x.
    EXPECT_TRUE(Has(image, QRect(379, 99, 30, 10), 0x000000));
    EXPECT_FALSE(Has(image, QRect(340, 99, 39, 10), 0x000000)) << "nothing of the text left of the bar";
}

TEST_F(DrawingTest, ACandleWithOneFilterValueBandsFromItToItsOwnEnd)
{
    // The newest candle (rows 26..52, x 398..400) holds one filter value: the band runs from that
    // value's row to the candle's other end.
    doc.series[0].chartType = 1;
    auto records = kThreeBars;
    for (auto& r : records)
        r.resize(6, kNone);
    records[2][4] = 88;   // FilterHigh only: rows 18..52
    Bars(records, {"FilterHigh", "FilterLow"});
    auto s = Price();
    QImage image = Paint(*s);
    EXPECT_EQ(At(image, 399, 18), kYellow);
    EXPECT_EQ(At(image, 399, 25), kYellow);
    EXPECT_EQ(At(image, 399, 17), kWhite);

    records[2][4] = kNone;
    records[2][5] = 30;   // FilterLow only: rows 26..76
    Bars(records, {"FilterHigh", "FilterLow"});
    s = Price();
    image = Paint(*s);
    EXPECT_EQ(At(image, 399, 60), kYellow);
    EXPECT_EQ(At(image, 399, 76), kYellow);
    EXPECT_EQ(At(image, 399, 77), kWhite);
}

TEST_F(DrawingTest, HistogramsAndCursorTexts)
{
    scope.feed.next.fields = {"V"};
    scope.feed.next.records = {{10}, {kNone}, {30}};
    ScaleStudy s;
    s.SetRects(kPane, WinRect{}, WinRect{}, doc.spacing, 3);
    s.SetSymbolInterval("X", "D", 0);
    s.SetDrawRange(0, 92);
    QImage image = Paint([&](QPainter& p) { s.DrawHistogram(p, &doc, 0, 3, 0x000000FF, "V", nullptr, 1.0); });
    EXPECT_EQ(At(image, 399, 76), kRed);
    EXPECT_EQ(At(image, 399, 106), kRed);
    EXPECT_EQ(At(image, 399, 75), kWhite);
    EXPECT_EQ(At(image, 389, 100), kWhite);
    EXPECT_EQ(At(image, 379, 96), kRed);
    ASSERT_EQ(s.ValueLabels().size(), 1u);
    EXPECT_EQ(s.ValueLabels()[0].y, 76);
    ASSERT_EQ(s.CursorValues().size(), 1u);
    EXPECT_EQ(s.CursorValues()[0].text, "30");

    // A cursor beyond the data gives the label with an empty text.
    s.SetCursorOffset(-7);
    Paint([&](QPainter& p) { s.DrawHistogram(p, &doc, 0, 3, 0x000000FF, "V", nullptr, 1.0); });
    ASSERT_EQ(s.CursorValues().size(), 2u);
    EXPECT_EQ(s.CursorValues()[1].label, "V");
    EXPECT_EQ(s.CursorValues()[1].text, "");

    // Up/down: colour against the previous value; the oldest record has none and is not drawn.
    scope.feed.next.records = {{10}, {20}, {15}};
    s.Refresh();
    s.SetDrawRange(0, 92);
    s.SetCursorOffset(0);
    image = Paint([&](QPainter& p) { s.DrawUpDownHistogram(p, &doc, 0, 3, 0x00008000, 0x000000FF, "V"); });
    EXPECT_EQ(At(image, 399, 100), kRed);
    EXPECT_EQ(At(image, 389, 100), kGreen);
    EXPECT_EQ(At(image, 379, 100), kWhite);
}

TEST_F(DrawingTest, SeriesLineLiftsThePenOutsideThePane)
{
    scope.feed.next.fields = {"V"};
    scope.feed.next.records = {{10}, {20}, {200}};
    ScaleStudy s;
    s.SetRects(kPane, WinRect{}, WinRect{}, doc.spacing, 3);
    s.SetSymbolInterval("X", "D", 0);
    s.SetDrawRange(0, 92);
    int left = 10;
    const QImage image = Paint([&](QPainter& p) { s.DrawSeriesLine(p, &doc, s.GetRecordSet(), 0, 0, 1, 0x000000FF, "V", &left, 0.0); });
    EXPECT_TRUE(s.ValueLabels().empty()) << "the newest point lies above the pane";
    EXPECT_EQ(At(image, 384, 91), kRed) << "the line between the two points inside";
    EXPECT_FALSE(Has(image, QRect(390, 10, 20, 100), kRed));
}

TEST_F(DrawingTest, BandZoneAndLevel)
{
    scope.feed.next.fields = {"Upper", "Lower"};
    scope.feed.next.records = {{60, 40}, {60, 40}, {60, 40}};
    ScaleStudy s;
    s.SetRects(kPane, WinRect{}, WinRect{}, doc.spacing, 3);
    s.SetSymbolInterval("X", "D", 0);
    s.SetDrawRange(0, 92);
    int left = 10;
    QImage image = Paint([&](QPainter& p) { s.DrawBandFill(p, &doc, s.GetRecordSet(), 0, s.GetRecordSet(), 1, 0x00FF0000, &left); });
    EXPECT_NE(At(image, 385, 55), kWhite) << "filled between the bars too";
    EXPECT_NE(At(image, 399, 66), kWhite);
    EXPECT_EQ(At(image, 399, 44), kWhite);
    EXPECT_TRUE(s.ValueLabels().empty());

    // Sets of different sizes: nothing.
    scope.feed.next.records = {{60, 40}};
    ScaleStudy other;
    other.SetSymbolInterval("Y", "D", 0);
    image = Paint([&](QPainter& p) { s.DrawBandFill(p, &doc, s.GetRecordSet(), 0, other.GetRecordSet(), 1, 0x00FF0000, &left); });
    EXPECT_FALSE(Has(image, QRect(10, 10, 400, 100), 0x00FFFF));
    EXPECT_EQ(At(image, 399, 55), kWhite);

    // Zones: the newest upper value (60) between 70 and 30, above 50, below 65.
    const struct { double upper, lower; int x, y; QRgb colour; } zones[] = {
        {70, 30, 200, 60, kGreen}, {70, 30, 200, 20, kWhite},
        {50, 30, 200, 20, kRed}, {50, 30, 200, 70, kWhite},
        {80, 65, 200, 100, kRed}, {80, 65, 200, 30, kWhite},
    };
    for (const auto& z : zones) {
        image = Paint([&](QPainter& p) { s.DrawZoneFill(p, 0, z.upper, z.lower, 0x00008000, 0x000000FF); });
        EXPECT_EQ(At(image, z.x, z.y), z.colour) << z.upper << "/" << z.lower << " at " << z.y;
    }

    // Level lines inside the margins only, with a label.
    image = Paint([&](QPainter& p) { s.DrawLevelLine(p, 0, 1, 0x000000FF, 46); });
    EXPECT_EQ(At(image, 200, 60), kRed);
    ASSERT_EQ(s.ValueLabels().size(), 1u);
    EXPECT_EQ(s.ValueLabels()[0].text, "46");
    s.DrawLevelLine(*std::make_unique<QPainter>(&image), 0, 1, 0x000000FF, 100);
    EXPECT_EQ(s.ValueLabels().size(), 1u);
}

// A drawing range without height (a series flat over the bars shown): every primitive puts its
// points on the top margin's row, pane row 4 (row 14 here), or the pane's last row in a pane too
// short for it. The scale's own conversion has no row to give and answers 0.
TEST_F(DrawingTest, AFlatRangeDrawsOnTheTopMarginRow)
{
    scope.feed.next.fields = {"High", "Low", "Close"};
    scope.feed.next.records = {{50, 50, 50}, {50, 50, 50}, {50, 50, 50}};
    constexpr uint32_t kRedRef = 0x000000FF;
    ScaleStudy s;
    CPivotPointsStudy pivot;
    for (CChartStudy* study : {static_cast<CChartStudy*>(&s), static_cast<CChartStudy*>(&pivot)}) {
        study->SetRects(kPane, WinRect{}, WinRect{}, doc.spacing, 3);
        study->SetSymbolInterval("X", "D", 0);
        study->SetDrawRange(50, 50);
    }
    int left = 10;
    const struct {
        const char* primitive;
        std::function<void(QPainter&)> draw;
        int x;   // a column the primitive draws in
    } rows[] = {
        {"series line", [&](QPainter& p) { s.DrawSeriesLine(p, &doc, s.GetRecordSet(), 2, 0, 1, kRedRef, "V", &left, 0.0); }, 394},
        {"histogram", [&](QPainter& p) { s.DrawHistogram(p, &doc, 2, 3, kRedRef, "V", &left, 1.0); }, 399},
        {"up/down histogram", [&](QPainter& p) { s.DrawUpDownHistogram(p, &doc, 2, 3, kRedRef, kRedRef, "V"); }, 399},
        {"band fill", [&](QPainter& p) { s.DrawBandFill(p, &doc, s.GetRecordSet(), 0, s.GetRecordSet(), 1, 0x00FFFF00, &left); }, 399},
        {"zone fill", [&](QPainter& p) { s.DrawZoneFill(p, 2, 60, 40, kRedRef, kRedRef); }, 200},
        {"level line", [&](QPainter& p) { s.DrawLevelLine(p, 0, 1, kRedRef, 50); }, 200},
        {"pivot levels", [&](QPainter& p) { pivot.Draw(p, &doc, &left); }, 394},
    };
    for (const auto& r : rows) {
        const QImage image = Paint(r.draw);
        EXPECT_NE(At(image, r.x, 14), kWhite) << r.primitive << ": the top margin's row";
        EXPECT_EQ(At(image, r.x, 10), kWhite) << r.primitive << ": not the pane's first row";
        EXPECT_EQ(At(image, r.x, 16), kWhite) << r.primitive;
    }
    EXPECT_EQ(s.ValueToY(50), 0);

    // A pane three rows high: its last row.
    s.SetRects(WinRect{10, 10, 410, 12}, WinRect{}, WinRect{}, doc.spacing, 3);
    const QImage image = Paint([&](QPainter& p) { s.DrawHistogram(p, &doc, 2, 3, kRedRef, "V", &left, 1.0); });
    EXPECT_EQ(At(image, 399, 12), kRed);
    EXPECT_EQ(At(image, 399, 10), kWhite);
    EXPECT_EQ(At(image, 399, 14), kWhite);
}

// Pivot levels walk the bars the pane shows and the one before them, on to the pane's edge: over
// a long history they ask no record older than that bar's own previous one, and the pane shows
// what those bars alone give.
TEST_F(DrawingTest, PivotLevelsWalkTheBarsShownOnToThePanesEdge)
{
    std::vector<std::vector<double>> history;
    for (int i = 0; i < 300; ++i) {
        const double mid = 46 + 20 * std::sin(i * 0.3);
        history.push_back({mid + 6 + i % 3, mid - 6 - i % 2, mid + i % 5 - 2});
    }
    struct Drawn {
        QImage whole, inPane;
        std::vector<std::string> labels;
        long oldestRead = 0;
        int shown = 0;
    };
    const auto draw = [&](std::vector<std::vector<double>> records) {
        scope.feed.next.fields = {"High", "Low", "Close"};
        scope.feed.next.records = std::move(records);
        CPivotPointsStudy pivot;
        pivot.SetRects(kPane, WinRect{}, WinRect{}, doc.spacing, 3);
        pivot.SetSymbolInterval("X", "D", 0);
        pivot.SetDrawRange(0, 92);
        pivot.CalcMinMax();   // the range covers the whole set, as it always has
        auto* set = static_cast<FakeBars*>(pivot.GetRecordSet());
        set->oldestRead = std::numeric_limits<long>::max();
        int left = kPane.left;
        Drawn d;
        d.whole = Paint([&](QPainter& p) { pivot.Draw(p, &doc, &left); });
        d.oldestRead = set->oldestRead;
        d.shown = pivot.GetVisibleBars();
        d.inPane = Paint([&](QPainter& p) {
            p.setClipRect(QRect(kPane.left, kPane.top, kPane.right - kPane.left, kPane.bottom - kPane.top + 1));
            pivot.Draw(p, &doc, &left);
        });
        for (const StudyValueLabel& l : pivot.ValueLabels())
            d.labels.push_back(l.text);
        return d;
    };
    const Drawn full = draw(history);
    ASSERT_GT(full.shown, 10);
    ASSERT_LT(full.shown, 100);
    EXPECT_GE(full.oldestRead, 299 - full.shown - 1) << "no record before the bar left of the pane's first";

    // The bars shown, the one left of them and its previous one, alone: the same picture, in the
    // pane and (drawn without the pane's clip) beyond it.
    const Drawn tail = draw(std::vector<std::vector<double>>(history.end() - full.shown - 2, history.end()));
    EXPECT_TRUE(full.inPane == tail.inPane) << "the picture in the pane is the same";
    EXPECT_TRUE(full.whole == tail.whole) << "nothing drawn further left";
    EXPECT_EQ(full.labels, tail.labels);
    EXPECT_EQ(full.labels.size(), 5u);
}

} // namespace
