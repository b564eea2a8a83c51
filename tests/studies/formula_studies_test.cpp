// The expression, formula and colour studies: their chart-file blocks (keyed, and the positional
// form of older files), and what they compute and draw over the simulated market, checked
// against the formula engine's own bar-by-bar evaluation of the same formulas.

#include "studies/formula_studies.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QGridLayout>
#include <QLabel>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "util/draw_helpers.h"
#include "util/text_record.h"
#include "formula/parser.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/dravix_feed.h"
#include "marketdata/formula_market_data.h"
#include "marketdata/rank_cell_provider.h"
#include "marketdata/rank_data_service.h"
#include "marketdata/series_cache.h"
#include "platform/dravix/dravix_client.h"
#include "sim_market_options.h"
#include "studies/formula_study_dialogs.h"
#include "studies/study_prefs_dialog.h"
#include "util/color_button.h"
#include "util/list_helpers.h"
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include "studies/study_factory.h"
#include "study_test_util.h"

using studytest::OpenText;
using studytest::Written;

namespace {

// Builds a study of typeName and reads the block, followed by a framing line and the next study's
// tag. It checks that ReadBlock returns 1 and stops at the end of its own block, leaving "<end>"
// as the next line to read. The study is returned for further checks.
std::unique_ptr<CChartStudy> ReadBack(const std::string& typeName, const std::string& block, double version)
{
    studytest::Settings doc;
    auto s = CreateStudyForBlock(typeName, &doc);
    QByteArray bytes;
    QBuffer buffer;
    OpenText(buffer, bytes, block + "<end>\n<Study>\n");
    EXPECT_EQ(s->ReadBlock(buffer, version), 1);
    EXPECT_EQ(ReadRecordLine(buffer), "<end>") << typeName << ": the framing's line stays for the reader";
    return s;
}

// Basics lines as positional files carry them: the 1.05 form has ShowStudyLabel and the 1.02 form
// does not. kBasics107 wraps the keyed form in its own tags, with four-decimal draw limits and
// InvertScale.
const std::string kBasics105 = "PaneID=2\nDrawMin=1\nDrawMax=9\nShowInCursorWindow=Yes\nShowStudyLabel=No\n";
const std::string kBasics102 = "PaneID=2\nDrawMin=1\nDrawMax=9\nShowInCursorWindow=Yes\n";
const std::string kBasics107 = "<BarBasics>\nPaneID=2\nDrawMin=1.0000\nDrawMax=9.0000\nShowInCursorWindow=Yes\n"
                               "ShowStudyLabel=No\nInvertScale=No\n</BarBasics>\n";

} // namespace

// Every formula-driven kind x chart-file round trip, every stored value off its default.
TEST(FormulaStudiesTest, EveryKindRoundTripsThroughItsBlock)
{
    studytest::Settings doc;
    // These are makers rather than studies, so the formula and colour kinds can be built again
    // below and their values read back directly. Each maker moves every stored value away from its
    // default, so a field lost on the way shows up in the rewrite comparison.
    const std::function<std::unique_ptr<CChartStudy>()> makers[] = {
        [] {
            // The formula spans two lines, so the block has to carry a line break inside the
            // expression text and give it back intact.
            auto s = std::make_unique<CExpressionStudy>("MSFT", "Spread", "Close - Open\r\nmax 0");
            s->SetCategory("Sector Ranks");
            s->SetLineStyle(0x0000FF, 3);
            s->SetDotStyle(0x00FF00, 5);
            s->SetPlotType(kPlotHistogram);
            s->SetAxes(1, 0);
            return std::unique_ptr<CChartStudy>(std::move(s));
        },
        [] {
            auto s = std::make_unique<CFormulaStudy>();
            StudyFormulaValues v;
            v.name = "Range";
            v.formula = "High - Low";
            v.userInterval = "W";
            v.lineThickness = 2, v.lineColor = 0x123456, v.dotThickness = 4, v.dotColor = 0x654321;
            v.plotType = kPlotSquareDot;
            v.axisLeft = true, v.axisRight = false, v.showNameLabels = false, v.showData = false;
            v.showMarkers = true, v.extendLines = false, v.pricePane = false, v.dontPlotZero = true;
            s->FromValues(v);
            return std::unique_ptr<CChartStudy>(std::move(s));
        },
        [] {
            auto s = std::make_unique<CColorStudy>();
            s->SetName("Up days");
            s->SetUserInterval("AsIs");
            s->SetFill(0);
            s->AddRule("Close > Open", 0x00FF00);
            s->AddRule("Close < Open\r\nand Volume > 0", 0x0000FF);
            return std::unique_ptr<CChartStudy>(std::move(s));
        },
    };
    for (const auto& make : makers) {
        auto s = make();
        s->SetPaneId(2);
        const std::string block = Written([&](QIODevice& f) { s->WriteBlock(f); });
        // rfind with position 0 matches only at the start, so the block must open with the basics
        // tag.
        EXPECT_EQ(block.rfind("<BarBasics>\n", 0), 0u);
        auto back = ReadBack(s->GetStudyTypeName(), block, 1.07);
        EXPECT_EQ(back->GetStudyType(), s->GetStudyType());
        EXPECT_EQ(back->GetPaneId(), 2);
        EXPECT_EQ(back->GetTitle(), s->GetTitle());
        EXPECT_EQ(back->UsesLeftAxis(), s->UsesLeftAxis());
        // A byte-identical rewrite means every value read back is written out exactly as it came
        // in.
        EXPECT_EQ(Written([&](QIODevice& f) { back->WriteBlock(f); }), block);
    }
    // The stored values themselves, beyond what the rewrite shows.
    auto formula = ReadBack("FormulaStudy", Written([&](QIODevice& f) { makers[1]()->WriteBlock(f); }), 1.07);
    StudyFormulaValues v;
    // ReadBack built the study from its type name, so this cast matches the kind that was written.
    static_cast<CFormulaStudy&>(*formula).ToValues(v);
    EXPECT_EQ(v.formula, "High - Low");
    EXPECT_EQ(v.userInterval, "W");
    EXPECT_TRUE(v.dontPlotZero && v.showMarkers && !v.showData && !v.pricePane);
    auto color = ReadBack("ColorStudy", Written([&](QIODevice& f) { makers[2]()->WriteBlock(f); }), 1.07);
    auto& c = static_cast<CColorStudy&>(*color);
    // The rule order and the two-line second rule both survive, and the colours stay paired with
    // the rules by index.
    EXPECT_EQ(c.Formulas(), (std::vector<std::string>{"Close > Open", "Close < Open\r\nand Volume > 0"}));
    EXPECT_EQ(c.Colors(), (std::vector<uint32_t>{0x00FF00, 0x0000FF}));
    EXPECT_EQ(c.Fill(), 0);
}

// Older files: the positional form before 1.07.
TEST(FormulaStudiesTest, OlderBlocksRead)
{
    const std::string expressionPart = "ExprName=Gap\nColor=255\nThickness=2\nPlotType=Dot\nAxisLeft=Yes\nAxisRight=No\n<StartExpr>\nOpen - Close\n<EndExpr>\n";
    // Both versions read the same text: the 1.06 basics spelled out here are equal to kBasics105.
    for (const auto& [block, version] : {std::pair{kBasics105 + expressionPart, 1.05},
                                          std::pair{"PaneID=2\nDrawMin=1\nDrawMax=9\nShowInCursorWindow=Yes\n"
                                                    "ShowStudyLabel=No\n" + expressionPart, 1.06}}) {
        auto s = ReadBack("Expression", block, version);
        auto& e = static_cast<CExpressionStudy&>(*s);
        EXPECT_EQ(e.GetPaneId(), 2);
        EXPECT_EQ(e.Name(), "Gap");
        EXPECT_EQ(e.Text(), "Open - Close");
        EXPECT_EQ(e.PlotTypeValue(), kPlotDot);
        EXPECT_EQ(e.UsesLeftAxis(), 1);
        EXPECT_EQ(e.UsesRightAxis(), 0);
        // Dots take the line's colour and thickness.
        EXPECT_EQ(e.DotColor(), 255u);
        EXPECT_EQ(e.DotThickness(), 2);
    }
    // Keyed without dot values, an unknown plot-type name.
    auto keyed = ReadBack("Expression", kBasics107 + "<BarExpression>\nExprName=X\nColor=7\nThickness=4\n"
                                                     "PlotType=Bars\nFuture=1\n</BarExpression>\n", 1.07);
    auto& k = static_cast<CExpressionStudy&>(*keyed);
    EXPECT_EQ(k.DotColor(), 7u);
    EXPECT_EQ(k.DotThickness(), 4);
    // Bars is not a known plot-type name, so the type falls back to zig-zag. The unknown Future
    // key is passed over and the block is still read to its end.
    EXPECT_EQ(k.PlotTypeValue(), kPlotZigZag);

    // Formula blocks: 1.02 has three flags, 1.03 five, 1.05 six.
    const struct {
        std::string block;
        double version;
        // Expected flags per row. The 1.02 block has no ShowData or ShowMarker lines, so those
        // take the defaults: data shown, markers off. The 1.03 block reads ShowData=No and
        // ShowMarker=Yes. Only the 1.05 block carries ExtendLines=No, so extend stays on before
        // it.
        int showData, showMarker, extend;
    } rows[] = {
        {kBasics102 + "ExprName=F\nColor=16711680\nThickness=1\nPlotType=Histogram\nAxisLeft=No\nAxisRight=Yes\nShowNameLabels=No\n<StartExpr>\nVolume\n<EndExpr>\n",
         1.02, 1, 0, 1},
        {kBasics102 + "ExprName=F\nColor=16711680\nThickness=1\nPlotType=Histogram\nAxisLeft=No\nAxisRight=Yes\nShowNameLabels=No\nShowData=No\nShowMarker=Yes\n<StartExpr>\nVolume\n<EndExpr>\n",
         1.03, 0, 1, 1},
        {kBasics105 + "ExprName=F\nColor=16711680\nThickness=1\nPlotType=Histogram\nAxisLeft=No\nAxisRight=Yes\nShowNameLabels=No\nShowData=No\nShowMarker=Yes\nExtendLines=No\n<StartExpr>\nVolume\n<EndExpr>\n",
         1.05, 0, 1, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.version);
        auto s = ReadBack("FormulaStudy", r.block, r.version);
        StudyFormulaValues v;
        static_cast<CFormulaStudy&>(*s).ToValues(v);
        EXPECT_EQ(s->GetPaneId(), 2);
        EXPECT_EQ(v.name, "F");
        EXPECT_EQ(v.formula, "Volume");
        EXPECT_EQ(v.plotType, kPlotHistogram);
        // Color=16711680 is 0xFF0000. With no dot colour line, the dot colour copies the line
        // colour.
        EXPECT_EQ(v.lineColor, 0xFF0000u);
        EXPECT_EQ(v.dotColor, 0xFF0000u);
        EXPECT_TRUE(!v.axisLeft && v.axisRight && !v.showNameLabels);
        EXPECT_EQ(v.showData, r.showData != 0);
        EXPECT_EQ(v.showMarkers, r.showMarker != 0);
        EXPECT_EQ(v.extendLines, r.extend != 0);
    }
}

// From 1.07 on a block that does not open with its own tag line is not read: the study keeps its
// defaults (its basics are read), and the framing's line stays for the chart reader.
TEST(FormulaStudiesTest, ABlockWithoutItsOpeningLineKeepsTheDefaults)
{
    // Keyed study lines closed by the expression's own end tag. Each case below damages or drops
    // the opening tag, or uses positional lines at a version that expects keyed ones.
    const std::string expressionKeys = "ExprName=Gap\nColor=255\nThickness=2\nDotColor=255\nDotThickness=5\n"
                                       "PlotType=Dot\nOverrideSymbol=\nCategory=\nAxisLeft=Yes\nAxisRight=No\n"
                                       "<ExpressionExpression>\n<StartExpr>\nOpen - Close\n<EndExpr>\n</BarExpression>\n";
    const std::string formulaKeys = "ExprName=F\nColor=16711680\nThickness=2\nPlotType=Histogram\nAxisLeft=Yes\n"
                                    "AxisRight=No\n<FormulaExpression>\n<StartExpr>\nVolume\n<EndExpr>\n</BarFormula>\n";
    const std::string positional = "ExprName=F\nColor=16711680\nThickness=2\nPlotType=Histogram\nAxisLeft=Yes\n"
                                   "AxisRight=No\nShowNameLabels=No\n<StartExpr>\nVolume\n<EndExpr>\n";
    // The positional formula case is read at 1.08, which shows the rule holds past 1.07 and not
    // only at it.
    const struct {
        const char* what;
        const char* type;
        std::string own;
        double version;
    } cases[] = {
        {"expression, damaged tag", "Expression", "<BarExpressionX>\n" + expressionKeys, 1.07},
        {"expression, keys without the tag", "Expression", expressionKeys, 1.07},
        {"expression, positional lines", "Expression", positional, 1.07},
        {"formula, damaged tag", "FormulaStudy", "<BarFormulaX>\n" + formulaKeys, 1.07},
        {"formula, positional lines", "FormulaStudy", positional, 1.08},
        {"colour, keys without the tag", "ColorStudy",
         "StudyName=C\nAxisLeft=Yes\nColor=255\n<ColorExpression>\n<StartExpr>\nClose > Open\n<EndExpr>\n"
         "</ColorStudyDetail>\n", 1.07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        studytest::Settings doc;
        // Built the same way but never read, this is the reference for every default compared
        // below.
        const auto fresh = CreateStudyForBlock(c.type, &doc);
        const auto s = ReadBack(c.type, kBasics107 + c.own, c.version);
        EXPECT_EQ(s->GetPaneId(), 2);
        EXPECT_EQ(s->GetTitle(), fresh->GetTitle());
        EXPECT_EQ(s->UsesLeftAxis(), fresh->UsesLeftAxis());
        EXPECT_EQ(s->UsesRightAxis(), fresh->UsesRightAxis());
        // The expression and formula kinds both derive from CFormulaPlotStudy. The only other kind
        // here is the colour study, whose default is to have no rules.
        if (const auto* plot = dynamic_cast<const CFormulaPlotStudy*>(s.get())) {
            const auto& f = static_cast<const CFormulaPlotStudy&>(*fresh);
            EXPECT_EQ(plot->Text(), f.Text());
            EXPECT_EQ(plot->LineColor(), f.LineColor());
            EXPECT_EQ(plot->LineThickness(), f.LineThickness());
            EXPECT_EQ(plot->DotColor(), f.DotColor());
            EXPECT_EQ(plot->DotThickness(), f.DotThickness());
            EXPECT_EQ(plot->PlotTypeValue(), f.PlotTypeValue());
        } else {
            EXPECT_TRUE(static_cast<const CColorStudy&>(*s).Formulas().empty());
        }
    }
}

TEST(FormulaStudiesTest, NamesIntervalsAndCategories)
{
    EXPECT_EQ(PlotTypeFromName("SquareDot"), kPlotSquareDot);
    // Names match case-sensitively, and any unmatched name, such as lowercase squaredot, gives
    // zig-zag.
    EXPECT_EQ(PlotTypeFromName("squaredot"), kPlotZigZag);
    EXPECT_STREQ(PlotTypeName(9), "ZigZag");
    const struct {
        const char* user;
        const char* interval;
        int fixed;
    } rows[] = {{"AsIs", "D", 0}, {"asis", "D", 0}, {"", "D", 0}, {"  Default ", "D", 1}, {"default", "D", 1},
                {" 15 ", "15", 1}, {"W", "W", 1}};
    // AsIs in any case, and empty text, keep the chart's interval unfixed. Default, trimmed and in
    // any case, also gives the chart's interval but fixes it. Any other text is trimmed and fixed,
    // so " 15 " gives 15.
    for (const auto& r : rows) {
        const auto [interval, fixed] = ResolveUserInterval(r.user, "D");
        EXPECT_EQ(interval, r.interval) << r.user;
        EXPECT_EQ(fixed, r.fixed) << r.user;
    }
    CExpressionStudy e("Rank", "t7vRank");
    e.SetCategory("Group Ranks");
    EXPECT_EQ(e.Category(), "Group Ranks");
    // Categories also match case-sensitively, and an unknown spelling clears the category to
    // empty.
    e.SetCategory("Group ranks");
    EXPECT_EQ(e.Category(), "");
    EXPECT_EQ(RankCategorySeries("Sector Indicators"), "t7vGSSectorName");
    // The title is the study's name, not its formula.
    EXPECT_EQ(e.GetTitle(), "Rank");
}

TEST(FormulaStudiesTest, FillBarColumnSpansHalfASpacingEachSide)
{
    const struct {
        int x, previous, spacing, left, right;   // right exclusive
    } rows[] = {{50, -1, 4, 48, 52}, {50, 54, 4, 48, 52}, {50, -1, 5, 47, 53}, {50, 55, 5, 47, 52},
                {50, -1, 1, 49, 51}, {50, 51, 1, 49, 50}};
    const WinRect pane{0, 0, 100, 20};
    // Traced at x 50, the column spans half the spacing each side, rounded up. Spacing 4 fills
    // 48..51, spacing 5 fills 47..52 and spacing 1 fills 49..50. A previous column cuts the right
    // end where its own left edge starts: 55 with spacing 5 stops at 52, and 51 with spacing 1
    // stops at 50. With -1 the right end is not cut.
    for (const auto& r : rows) {
        QImage image(100, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            // Colour 0x0000FF is checked as red, because the low byte holds red. Every colour
            // check in this file reads colours this way.
            FillBarColumn(p, pane, r.x, r.previous, 0x0000FF, r.spacing);
        }
        int left = -1, right = -1;
        for (int x = 0; x < 100; ++x)
            if (image.pixelColor(x, 10) == QColor(Qt::red)) {
                left = left < 0 ? x : left;
                right = x + 1;
            }
        EXPECT_EQ(left, r.left) << r.x << "," << r.previous << "," << r.spacing;
        EXPECT_EQ(right, r.right) << r.x << "," << r.previous << "," << r.spacing;
        EXPECT_EQ(image.pixelColor(r.x, 0), QColor(Qt::white)) << "a pixel is left free at the top";
    }
}

// The studies over the simulated market, through the formula engine's market-data binder.
class FormulaFeedTest : public ::testing::Test {
protected:
    // Logs the simulated client on, connects the manager to the feed, and installs the binder
    // through which formulas reach market data.
    FormulaFeedTest() : client(tq::test::ManualMarket(20)), feed(&client)
    {
        client.SimLogon("tester");
        manager.SetFeed(&feed);
        SetFormulaMarketData(&binder);
    }
    ~FormulaFeedTest() override
    {
        // Studies and reference parsers are dropped first, while the binder and feed they were
        // built over are still installed.
        studies.clear();
        references.clear();
        SetFormulaMarketData(nullptr);
        manager.SetFeed(nullptr);
    }
    void Deliver()
    {
        // Several rounds, so that a request raised while a reply is being handled is also served.
        for (int i = 0; i < 3; ++i) {
            manager.ProcessPendingRequests();
            client.Pump();
        }
    }
    // The formula as the engine evaluates it on its own, bar by bar.
    TParser& Reference(const std::string& symbol, const std::string& formula)
    {
        // Held by unique_ptr in references, so the returned reference stays valid as the vector
        // grows and the parser lives until the test ends. The parse must report no errors.
        references.push_back(std::make_unique<TParser>(symbol, "D", formula, 200));
        references.back()->Parse(1, 1, 1, 0);
        EXPECT_EQ(references.back()->GetErrorCount(), 0) << formula << ": " << references.back()->GetErrorString(0);
        Deliver();
        return *references.back();
    }
    // The chart's table of visible bar times: the newest `count` daily bars.
    // `back` bars back from the newest (a chart scrolled into the past).
    void MakeBarTable(int count, int back = 0)
    {
        // Offset -i-back is the i-th bar before the newest, written from the end so that times
        // ascends. For count 3 and back 0, offsets 0, -1 and -2 fill times[2], times[1] and
        // times[0].
        TParser& close = Reference("IBM", "Close(D)");
        times.assign(size_t(count), 0);
        for (int i = 0; i < count; ++i) {
            double v = 0;
            std::uint32_t t = 0;
            ASSERT_EQ(close.Evaluate(-i - back, &v, &t), 1);
            times[size_t(count - 1 - i)] = t;
        }
    }
    template <class S>
    S& Place(std::unique_ptr<S> s, const char* symbol = "IBM")
    {
        S& ref = *s;
        // Gives the study the pane, an empty rect, a right-side rect beyond the pane, and the
        // chart's bar spacing. The symbol and daily interval are set and data delivered before the
        // x-axis range is set. The study then lives in studies for the rest of the fixture.
        ref.SetRects(pane, WinRect{}, WinRect{410, 0, 470, 0}, doc.spacing, 1);
        ref.SetSymbolInterval(symbol, "D", 0);
        Deliver();
        ref.SetXAxisRange(times.data(), int(times.size()));
        studies.push_back(std::move(s));
        return ref;
    }
    // The x of the column of a bar time (the newest visible bar at pane right - 11).
    int ColumnOf(std::uint32_t t) const
    {
        // upper_bound minus one is the last bar time not after t, so a time inside a bar maps to
        // that bar's column. Each older bar sits one spacing further left; with 60 times, k 57
        // lies two spacings left of the newest column. A time before the first bar gives k -1, one
        // column left of the oldest.
        const auto it = std::upper_bound(times.begin(), times.end(), t);
        const int k = int(it - times.begin()) - 1;
        return pane.right - (int(times.size()) - 1 - k) * doc.spacing - kNewestBarMargin;
    }
    QImage Draw(CChartStudy& s)
    {
        // Larger than the pane, so the right-side rect past the pane's right edge also fits in the
        // image.
        QImage image(480, 330, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        s.Draw(p, &doc, nullptr);
        return image;
    }
    // Visible values, newest first, as the engine gives them.
    struct Value {
        double v;
        std::uint32_t bar;
    };
    std::vector<Value> Visible(TParser& p)
    {
        std::vector<Value> out;
        // Walks back from the newest bar until evaluation fails or a bar is older than the first
        // visible time. Bars newer than the last visible time are skipped, not stopped at.
        for (int offset = 0;; --offset) {
            double v = 0;
            std::uint32_t t = 0;
            if (!p.Evaluate(offset, &v, &t) || t < times.front())
                break;
            if (t <= times.back())
                out.push_back({v, t});
        }
        return out;
    }

    DravixClient client;
    CDravixFeed feed;
    CDataSetManager manager;
    CFormulaMarketData binder{manager};
    studytest::Settings doc;
    const WinRect pane{10, 10, 410, 310};
    std::vector<std::unique_ptr<TParser>> references;
    std::vector<std::unique_ptr<CChartStudy>> studies;
    std::vector<FeedTime> times;
};

TEST_F(FormulaFeedTest, FormulaStudyPlotsTheEnginesValues)
{
    MakeBarTable(60);
    const char* const formula = "(High(D) + Low(D)) / 2 - MA(Close,5,0,D)";
    auto made = std::make_unique<CFormulaStudy>("Mid", formula);
    StudyFormulaValues v;
    made->ToValues(v);
    // A dot plot puts a pixel at each value's y, so each column can be checked at a single point.
    v.plotType = kPlotDot;
    v.dotColor = 0x0000FF;
    v.dotThickness = 3;
    v.extendLines = false;
    made->FromValues(v);
    CFormulaStudy& s = Place(std::move(made));
    ASSERT_NE(s.Evaluator(), nullptr);
    EXPECT_EQ(s.Evaluator()->UsesStudyInterval(), 1) << "\"Default\" fixes the chart's interval";

    const std::vector<Value> values = Visible(Reference("IBM", formula));
    ASSERT_EQ(values.size(), times.size());
    s.CalcMinMax();
    double lo = 0, hi = 0;
    s.GetDataRange(&lo, &hi);
    const auto [mn, mx] = std::minmax_element(values.begin(), values.end(),
                                              [](const Value& a, const Value& b) { return a.v < b.v; });
    // The data range pads the extremes by 2% outward. A maximum of 5 gives 5.1 and a maximum of -5
    // gives -4.9. A minimum of 4 gives 3.92, a minimum of -4 gives -4.08, and a minimum of exactly
    // 0 gives -1.
    EXPECT_NEAR(hi, mx->v >= 0 ? mx->v * 1.02 : mx->v * 0.98, 1e-9);
    EXPECT_NEAR(lo, mn->v > 0 ? mn->v * 0.98 : mn->v == 0 ? -1.0 : mn->v * 1.02, 1e-9);
    s.SetDrawRange(lo, hi);

    const QImage image = Draw(s);
    for (const Value& value : values) {
        const int y = std::clamp(s.ValueToY(value.v), pane.top, pane.bottom);
        // 0x0000FF is drawn red, and each visible value must show in its own bar's column.
        EXPECT_EQ(image.pixelColor(ColumnOf(value.bar), y), QColor(Qt::red)) << "bar " << value.bar;
    }
    // The newest value's label carries the formula's name.
    ASSERT_EQ(s.ValueLabels().size(), 1u);
    EXPECT_EQ(s.ValueLabels()[0].value, values.front().v);
    // The label text must start with the study's name followed by a space.
    EXPECT_EQ(s.ValueLabels()[0].text.rfind("Mid ", 0), 0u);
    EXPECT_FALSE(s.IsRebuilt());
    // Once drawn, the study neither reports a rebuild nor asks for another paint.
    EXPECT_EQ(s.NeedsRecalc(), 0);
}

// A formula over a tick chart reads the trades: Open, High, Low and Close are a trade's price and
// Volume its size, as bar tokens and as the source of a study the feed computes.
TEST_F(FormulaFeedTest, BarTokensAndSourcesOnTicksReadTheTrades)
{
    client.Step(3000);   // trades and quotes of the day: the ticks
    // The trades as a tick chart holds them, oldest first.
    std::vector<double> price, size;
    {
        // Read straight from the feed as a tick chart would read it. Init asks for up to 1 << 20
        // records, and the reads are bracketed by EnterRead and LeaveRead.
        CFeedTRecordSet* ticks = feed.CreateTRecordSet("IBM,T");
        ASSERT_NE(ticks, nullptr);
        ticks->Init(1 << 20, 0);
        ticks->EnterRead();
        const short p = ticks->GetFieldIx("Price"), z = ticks->GetFieldIx("Size");
        long first = 0, last = 0;
        ASSERT_TRUE(ticks->GetRecRange(&first, &last));
        for (long r = first; r <= last; ++r) {
            double v = 0, n = 0;
            ticks->GetRecDouble(r, p, &v);
            ticks->GetRecDouble(r, z, &n);
            price.push_back(v);
            size.push_back(n);
        }
        ticks->LeaveRead();
        feed.DeleteTRecordSet(ticks);
    }
    // At least 40 trades, so the 20 offsets and the two earlier trades that each 3-trade mean
    // needs are all present.
    ASSERT_GT(price.size(), 40u);
    // The mean of trade i and the two trades before it.
    const auto mean3 = [](const std::vector<double>& x, size_t i) { return (x[i - 2] + x[i - 1] + x[i]) / 3; };
    const struct {
        const char* formula;
        std::function<double(size_t)> want;   // at the trade of that index
    } cases[] = {
        {"Open(T)", [&](size_t i) { return price[i]; }},
        {"High(T)", [&](size_t i) { return price[i]; }},
        {"Low(T)", [&](size_t i) { return price[i]; }},
        {"Close(T)", [&](size_t i) { return price[i]; }},
        {"Volume(T)", [&](size_t i) { return size[i]; }},
        {"Close(T) - Open(T) + Volume(T)", [&](size_t i) { return size[i]; }},
        {"MA(Close,3,0,T)", [&](size_t i) { return mean3(price, i); }},
        {"MA(High,3,0,T)", [&](size_t i) { return mean3(price, i); }},
        {"MA(Volume,3,0,T)", [&](size_t i) { return mean3(size, i); }},
    };
    for (const auto& c : cases) {
        TParser& p = Reference("IBM", c.formula);
        for (int offset = 0; offset > -20; --offset) {
            double v = 0;
            ASSERT_EQ(p.Evaluate(offset, &v), 1) << c.formula << " at " << offset;
            // Offset 0 is the newest trade, at index size-1, and offset -k is index size-1-k; with
            // 50 trades, offset -2 is compared with trade 47. On a single trade Close equals Open,
            // so the mixed formula comes out as the size alone.
            EXPECT_NEAR(v, c.want(price.size() - 1 - size_t(-offset)), 1e-9) << c.formula << " at " << offset;
        }
    }
}

TEST_F(FormulaFeedTest, FormulaRangeRules)
{
    MakeBarTable(40);
    // A histogram of positive values starts at 0; values of only 0 with zeros skipped leave no range.
    const struct {
        const char* formula;
        int plot;
        bool dontPlotZeros;
        bool emptyRange, fromZero;
    } rows[] = {{"High(D)", kPlotHistogram, false, false, true},
                {"Close(D) - Close(D)", kPlotSquare, true, true, false},
                {"Close(D) - Close(D)", kPlotSquare, false, true, false},   // only 0.0: both ends stay 0
                {"Close(D)", kPlotSquare, false, false, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.formula);
        auto made = std::make_unique<CFormulaStudy>("F", r.formula);
        StudyFormulaValues v;
        made->ToValues(v);
        v.plotType = r.plot;
        v.dontPlotZero = r.dontPlotZeros;
        made->FromValues(v);
        // Each row's study is placed anew and kept alive in studies.
        CFormulaStudy& s = Place(std::move(made));
        s.CalcMinMax();
        double lo = 0, hi = 0;
        s.GetDataRange(&lo, &hi);
        // Both ends at exactly 0 is how an empty range shows. The second and third rows differ
        // only in whether zeros are skipped, and both end with no range.
        EXPECT_EQ(lo == 0.0 && hi == 0.0, r.emptyRange);
        if (r.fromZero) {
            EXPECT_EQ(lo, 0.0);
        }
        // A positive series that is not drawn from zero keeps its low end above 0 after the 2%
        // pad.
        if (!r.emptyRange && !r.fromZero) {
            EXPECT_GT(lo, 0.0);
        }
    }
    // A formula with errors: no evaluator, nothing drawn, no range, nothing to redraw.
    CFormulaStudy& bad = Place(std::make_unique<CFormulaStudy>("Bad", "Close +"));
    EXPECT_EQ(bad.Evaluator(), nullptr);
    EXPECT_EQ(bad.NeedsRecalc(), 0);
    const QImage image = Draw(bad);
    // The newest column at mid-height stays white.
    EXPECT_EQ(image.pixelColor(pane.right - kNewestBarMargin, 150), QColor(Qt::white));
}

// A study reads its quote fields again for every bar it evaluates: a Prev field in it is the
// value before the field's last move all the same, as a quote formula of the text shows it.
TEST_F(FormulaFeedTest, AStudyOfAPrevFieldShowsTheFieldsLastMoveAsAQuoteFormulaDoes)
{
    MakeBarTable(20);
    // The 0 * Close(D) term leaves the value equal to Bid - PrevBid.
    const char* const formula = "Bid - PrevBid + 0 * Close(D)";   // placed on the daily bars
    // Evaluated as a quote formula, apart from the study, to serve as the reference after each
    // quote.
    TParser quote("IBM", "D", formula, 0);
    quote.Parse(1, 0, 1, 0);
    ASSERT_EQ(quote.GetErrorCount(), 0);
    CFormulaStudy& s = Place(std::make_unique<CFormulaStudy>("Move", formula));
    ASSERT_NE(s.Evaluator(), nullptr);
    const struct {
        double bid, ask;
    } quotes[] = {{99.0, 99.5}, {99.25, 99.5}, {98.75, 99.0}};
    for (const auto& q : quotes) {
        SCOPED_TRACE(q.bid);
        // The bid moves from 99 to 99.25 to 98.75, so Bid - PrevBid should be 0.25 after the
        // second quote and -0.5 after the third.
        ASSERT_TRUE(client.InjectQuote("IBM", q.bid, q.ask, 100, 100));
        Deliver();
        ASSERT_TRUE(quote.IsComputed());
        s.CalcMinMax();
        double lo = 0, hi = 0;
        s.GetDataRange(&lo, &hi);
        s.SetDrawRange(lo, hi);
        Draw(s);
        ASSERT_EQ(s.ValueLabels().size(), 1u);
        EXPECT_DOUBLE_EQ(s.ValueLabels()[0].value, quote.GetValue());
        // Every visible bar shows the same value, not just the newest one, because the Prev field
        // is read again for each bar.
        const std::vector<Value> values = Visible(*s.Evaluator());
        ASSERT_EQ(values.size(), times.size());
        for (const Value& v : values)
            EXPECT_DOUBLE_EQ(v.v, quote.GetValue()) << "bar " << v.bar;
    }
    // The last move is not zero, so the study and the quote formula cannot agree merely by both
    // being 0.
    EXPECT_NE(quote.GetValue(), 0.0);
}

TEST_F(FormulaFeedTest, AFormulaThatYieldsNothingAsksForOnePaintOnly)
{
    MakeBarTable(30);
    // Placed on a symbol the simulated market gives no bars for: the evaluator is built but yields
    // nothing.
    CFormulaStudy& s = Place(std::make_unique<CFormulaStudy>("None", "Close(D)"), "ZZZZ9");
    ASSERT_NE(s.Evaluator(), nullptr);
    ASSERT_FALSE(s.Evaluator()->IsRequestPending(0));
    Draw(s);
    EXPECT_EQ(s.NeedsRecalc(), 0) << "drawn with nothing to show: no repaint on every tick";
}

TEST_F(FormulaFeedTest, ExpressionStudyUsesItsOverrideSymbol)
{
    MakeBarTable(50);
    // Placed on IBM, but the study's own symbol, MSFT, is the one used.
    CExpressionStudy& s = Place(std::make_unique<CExpressionStudy>("MSFT", "Range", "High(D) - Low(D)"), "IBM");
    EXPECT_EQ(s.GetSymbol(), "MSFT");
    ASSERT_NE(s.Evaluator(), nullptr);
    EXPECT_EQ(s.NeedsRecalc(), 1) << "a rebuilt study asks for a paint";
    // A histogram drawn in 0xFF0000, which the pixel checks read as blue.
    s.SetPlotType(kPlotHistogram);
    s.SetLineStyle(0xFF0000, 1);
    const std::vector<Value> values = Visible(Reference("MSFT", "High(D) - Low(D)"));
    ASSERT_FALSE(values.empty());
    s.CalcMinMax();
    double lo = 0, hi = 0;
    s.GetDataRange(&lo, &hi);
    double mn = values[0].v, mx = values[0].v;
    for (const Value& v : values)
        mn = std::min(mn, v.v), mx = std::max(mx, v.v);
    // Unlike the formula study's histogram in FormulaRangeRules, this low end is the padded
    // minimum and not 0.
    EXPECT_NEAR(lo, mn * 0.98, 1e-9);
    EXPECT_NEAR(hi, mx * 1.02, 1e-9);
    s.SetDrawRange(lo, hi);
    const QImage image = Draw(s);
    for (const Value& v : values) {
        const int y = std::clamp(s.ValueToY(v.v), pane.top, pane.bottom);
        // Sampled one pixel below the value's top, kept inside the pane, where the histogram
        // column is filled.
        EXPECT_EQ(image.pixelColor(ColumnOf(v.bar), std::min(y + 1, pane.bottom - 1)), QColor(Qt::blue));
    }
    ASSERT_EQ(s.ValueLabels().size(), 1u);
    EXPECT_EQ(s.ValueLabels()[0].value, values.front().v);
    EXPECT_EQ(s.NeedsRecalc(), 0) << "drawn: nothing new until the data change";
}

// The issues-type series marks a day without a value by 0, which is not drawn: the value label
// on the axis belongs to the newest value drawn, not to a newer 0.
TEST_F(FormulaFeedTest, AnUndrawnIssuesTypeZeroGetsNoValueLabel)
{
    // A rank service whose loader returns empty text, and a provider whose hooks report true and a
    // fixed date. The provider's fields are registered with the binder so that formulas can name
    // them.
    CRankDataService service([](const std::string&, const std::string&) { return std::string(); });
    CRankCellProvider provider(service, manager, [] { return true; }, [] { return QDate(2024, 1, 20); });
    provider.InstallCellHooks();
    int ownerTag = 0;   // stands for the data service's column provider
    provider.RegisterFormulaFields(reinterpret_cast<CColumnProvider*>(&ownerTag), binder);
    const FeedTime days[] = {SeriesDateToFeedTime(2024, 1, 16), SeriesDateToFeedTime(2024, 1, 17),
                             SeriesDateToFeedTime(2024, 1, 18), SeriesDateToFeedTime(2024, 1, 19)};
    const double values[] = {3.0, 5.0, 4.0, 0.0};   // the newest day has no value
    {
        // The cache entry is filled while its own lock is held.
        std::lock_guard lock(service.Cache().Lock());
        CRankSeriesCacheEntry* e = service.Cache().FindSeriesCacheEntry(nullptr, "IBM", "t7vIssuesType", true);
        ASSERT_NE(e, nullptr);
        for (int i = 0; i < 4; ++i)
            CRankSeriesCache::InsertSeriesValue(*e, days[i], values[i]);
    }
    // The chart's bars are exactly the four series days.
    times.assign(std::begin(days), std::end(days));
    CExpressionStudy& s = Place(std::make_unique<CExpressionStudy>("Issues", "t7vIssuesType"));
    ASSERT_NE(s.Evaluator(), nullptr);
    Deliver();
    s.SetLineStyle(0xFF0000, 1);
    s.SetPlotType(kPlotDot);
    s.SetDotStyle(0xFF0000, 1);
    s.CalcMinMax();
    double lo = 0, hi = 0;
    s.GetDataRange(&lo, &hi);
    ASSERT_LT(lo, 3.0);
    ASSERT_GT(hi, 5.0);
    s.SetDrawRange(lo, hi);
    const QImage image = Draw(s);
    // The zero is not drawn; the day before it is.
    EXPECT_EQ(image.pixelColor(ColumnOf(days[3]), std::clamp(s.ValueToY(0.0), pane.top, pane.bottom - 1)),
              QColor(Qt::white));
    // The day before's 4.0 is drawn in blue (0xFF0000), and the axis label takes its value and its
    // y.
    EXPECT_EQ(image.pixelColor(ColumnOf(days[2]), s.ValueToY(4.0)), QColor(Qt::blue));
    ASSERT_EQ(s.ValueLabels().size(), 1u);
    EXPECT_EQ(s.ValueLabels()[0].value, 4.0);
    EXPECT_EQ(s.ValueLabels()[0].y, s.ValueToY(4.0));
}

// A daily value on an intraday chart stands over the chart's bars of its own day: today's value
// over today's bars, yesterday's over yesterday's. A day's value is stamped with the start of
// its day, before the day's first intraday bar.
TEST_F(FormulaFeedTest, ADailyValueStandsOverTheBarsOfItsOwnDay)
{
    CRankDataService service([](const std::string&, const std::string&) { return std::string(); });
    CRankCellProvider provider(service, manager, [] { return true; }, [] { return QDate(2024, 1, 20); });
    provider.InstallCellHooks();
    int ownerTag = 0;   // stands for the data service's column provider
    provider.RegisterFormulaFields(reinterpret_cast<CColumnProvider*>(&ownerTag), binder);
    const FeedTime days[] = {SeriesDateToFeedTime(2024, 1, 17), SeriesDateToFeedTime(2024, 1, 18),
                             SeriesDateToFeedTime(2024, 1, 19)};
    const double values[] = {7.0, 5.0, 9.0};
    {
        std::lock_guard lock(service.Cache().Lock());
        CRankSeriesCacheEntry* e = service.Cache().FindSeriesCacheEntry(nullptr, "IBM", "t7vIssuesTechRank", true);
        ASSERT_NE(e, nullptr);
        for (int i = 0; i < 3; ++i)
            CRankSeriesCache::InsertSeriesValue(*e, days[i], values[i]);
    }
    // The chart: ten 15-minute bars from 9:30 on each of the last two days.
    times.clear();
    // Bars at 9:30, 9:45, … 11:45 on each of the last two days: 20 times, of which the first ten
    // fall before days[2].
    for (int d = 1; d <= 2; ++d)
        for (int k = 0; k < 10; ++k)
            times.push_back(days[d] + 9 * 3600 + 1800 + k * 900);

    for (const bool formulaKind : {false, true}) {
        SCOPED_TRACE(formulaKind ? "formula study" : "expression study");
        std::unique_ptr<CFormulaPlotStudy> made;
        if (formulaKind)
            made = std::make_unique<CFormulaStudy>("Rank", "t7vIssuesTechRank");
        else
            made = std::make_unique<CExpressionStudy>("Rank", "t7vIssuesTechRank");
        CFormulaPlotStudy& s = *made;
        // Placed by hand rather than through Place, which sets a daily interval; this chart is
        // 15-minute.
        s.SetRects(pane, WinRect{}, WinRect{410, 0, 470, 0}, doc.spacing, 1);
        s.SetSymbolInterval("IBM", "15", 0);
        Deliver();
        s.SetXAxisRange(times.data(), int(times.size()));
        studies.push_back(std::move(made));
        ASSERT_NE(s.Evaluator(), nullptr);
        s.SetPlotType(kPlotSquare);
        s.SetLineStyle(0xFF0000, 1);
        // Fixed at 0..10 so the rows for 5 and 9 sit at known heights.
        s.SetDrawRange(0.0, 10.0);
        const QImage image = Draw(s);
        for (size_t k = 0; k < times.size(); ++k) {
            const bool today = times[k] >= days[2];
            const int x = ColumnOf(times[k]);
            // Today's bars show 9 and not 5, and yesterday's show 5 and not 9. The oldest day's 7
            // has no bars on this chart.
            EXPECT_EQ(image.pixelColor(x, s.ValueToY(today ? 9.0 : 5.0)), QColor(Qt::blue)) << "bar " << k;
            EXPECT_NE(image.pixelColor(x, s.ValueToY(today ? 5.0 : 9.0)), QColor(Qt::blue)) << "bar " << k;
        }
        // The axis label is today's value.
        ASSERT_FALSE(s.ValueLabels().empty());
        EXPECT_EQ(s.ValueLabels()[0].value, 9.0);
    }

    // A colour study's daily rule colours the bars of its own day, filled between them or not.
    for (const int fill : {1, 0}) {
        SCOPED_TRACE(fill ? "colour study, filled" : "colour study");
        auto made = std::make_unique<CColorStudy>();
        made->AddRule("t7vIssuesTechRank > 6", 0x00FF00);   // today only
        made->SetFill(fill);
        CColorStudy& c = *made;
        c.SetRects(pane, WinRect{}, WinRect{410, 0, 470, 0}, doc.spacing, 1);
        c.SetSymbolInterval("IBM", "15", 0);
        Deliver();
        c.SetXAxisRange(times.data(), int(times.size()));
        studies.push_back(std::move(made));
        const QImage image = Draw(c);
        for (size_t k = 0; k < times.size(); ++k) {
            const bool today = times[k] >= days[2];
            // Only 9 passes > 6, so today's columns are green at a fixed height and yesterday's
            // stay white, with fill on or off.
            EXPECT_EQ(image.pixelColor(ColumnOf(times[k]), pane.top + 20), today ? QColor(Qt::green) : QColor(Qt::white))
                << "bar " << k;
        }
    }
}

TEST_F(FormulaFeedTest, ColorStudyPaintsTheFirstTrueRule)
{
    MakeBarTable(60);
    auto made = std::make_unique<CColorStudy>();
    made->SetName("Days");
    made->AddRule("Close(D) > Open(D)", 0x00FF00);     // green
    made->AddRule("Close +", 0x00FFFF);          // errors: keeps its place, colours nothing
    made->AddRule("0", 0xFFFF00);                // exactly 0.0 is false
    made->AddRule("Close(D) <= Open(D)", 0x0000FF);    // red
    made->AddRule("1", 0xFF0000);                // true too, but later
    CColorStudy& s = Place(std::move(made));
    // The rule with errors keeps its index as a null evaluator, so each colour stays paired with
    // its rule by position.
    ASSERT_EQ(s.Evaluators().size(), 5u);
    EXPECT_EQ(s.Evaluators()[1], nullptr);
    TParser& up = Reference("IBM", "Close(D) > Open(D)");
    const QImage image = Draw(s);
    int greens = 0;
    for (int i = 0; i < int(times.size()); ++i) {
        double v = 0;
        std::uint32_t t = 0;
        ASSERT_EQ(up.Evaluate(-i, &v, &t), 1);
        // Rules 1 and 4 are complements, so every bar is green or red and the later "1" never
        // shows.
        const QColor expected = v != 0.0 ? QColor(Qt::green) : QColor(Qt::red);
        greens += v != 0.0;
        EXPECT_EQ(image.pixelColor(ColumnOf(t), pane.top + 20), expected) << "bar " << i;
    }
    // Both colours must occur, or the check could not tell the rules apart.
    EXPECT_GT(greens, 0);
    EXPECT_LT(greens, int(times.size()));
    EXPECT_FALSE(s.HistoryRequested());
    // Left of the first visible bar nothing is painted.
    EXPECT_EQ(image.pixelColor(ColumnOf(times.front()) - 4, pane.top + 20), QColor(Qt::white));

    // Without rules: only the label; the rebuilt flag asks for one paint, and once drawn the
    // chart is not repainted on every timer tick.
    CColorStudy& empty = Place(std::make_unique<CColorStudy>());
    EXPECT_EQ(empty.NeedsRecalc(), 1);
    Draw(empty);
    EXPECT_EQ(empty.NeedsRecalc(), 0);
}

TEST_F(FormulaFeedTest, DialogsEditTheStudies)
{
    MakeBarTable(30);
    auto& dialogs = GetFormulaStudyDialogs();
    // The global dialog hooks are saved here and restored at the end, since each case below
    // replaces them.
    const auto saved = dialogs;
    // Without the dialogs, nothing is confirmed.
    dialogs = {};
    CFormulaStudy& f = Place(std::make_unique<CFormulaStudy>("A", "Close(D)"));
    // With no dialog hook set, EditProperties returns 2, meaning not confirmed.
    EXPECT_EQ(f.EditProperties(nullptr), 2);
    dialogs.runStudyFormula = [](QWidget*, StudyFormulaValues& v, bool isNew) {
        EXPECT_FALSE(isNew);
        EXPECT_EQ(v.name, "A");
        v.name = "B";
        v.formula = "Open(D)";
        return 1;
    };
    EXPECT_EQ(f.EditProperties(nullptr), 1);
    EXPECT_EQ(f.GetTitle(), "B");
    // Refresh is called before the evaluator is checked against the edited formula.
    f.Refresh();
    ASSERT_NE(f.Evaluator(), nullptr);
    EXPECT_EQ(f.Evaluator()->GetExpression(), "Open(D)");

    CColorStudy& c = Place(std::make_unique<CColorStudy>());
    dialogs.runColorStudy = [](QWidget*, ColorStudyValues& v) {
        v.name = "Rules";
        v.formulas = {"Close(D) > Open(D)", "1"};
        v.colors = {0x00FF00, 0x0000FF};
        return 1;
    };
    EXPECT_EQ(c.EditProperties(nullptr), 1);
    EXPECT_EQ(c.GetTitle(), "Rules");
    EXPECT_EQ(c.Evaluators().size(), 2u) << "confirmed: rebuilt at once";
    dialogs.runColorStudy = [](QWidget*, ColorStudyValues& v) {
        v.formulas.clear();
        return 2;
    };
    // Returning 2 cancels, so the cleared formula list the hook wrote is not applied.
    EXPECT_EQ(c.EditProperties(nullptr), 2);
    EXPECT_EQ(c.Formulas().size(), 2u) << "cancelled: unchanged";
    dialogs = saved;
}

// The Study Preferences dialog over an expression study: filled from it, read back on OK.
TEST(FormulaStudiesTest, StudyPreferencesDialogEditsTheExpressionStudy)
{
    CExpressionStudy s("E", "Close(D)");
    s.SetPlotType(kPlotZigZag);
    s.SetLineStyle(0x0000FF, 2);
    s.SetDotStyle(0x00FF00, 4);
    s.SetAxes(1, 0);
    {
        // The dialog is filled from s when it is built, and each accept writes its controls back
        // into s at once.
        CStudyPrefsDlg dialog(nullptr, s);
        EXPECT_TRUE(dialog.findChild<QRadioButton*>("1276")->isChecked()) << "zig-zag";
        // Combos and checkboxes are checked against the values set above: thicknesses 2 and 4, dot
        // colour 0x00FF00, left axis on and right axis off.
        EXPECT_EQ(GetComboSelData(dialog.findChild<QComboBox*>("1122")), 2);
        EXPECT_EQ(GetComboSelData(dialog.findChild<QComboBox*>("1123")), 4);
        EXPECT_EQ(dialog.findChild<CColorButton*>("1110")->Color(), 0x00FF00u);
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("1206")->isChecked());
        EXPECT_FALSE(dialog.findChild<QCheckBox*>("1207")->isChecked());
        // Each radio gives its plot type.
        const std::pair<const char*, int> radios[] = {{"1277", kPlotSquare}, {"1278", kPlotDot},
                                                      {"1447", kPlotZigZagDot}, {"1279", kPlotSquareDot},
                                                      {"1324", kPlotHistogram}};
        // Each radio is checked and then accepted on the same dialog, and the study's plot type
        // must follow it.
        for (const auto& [id, type] : radios) {
            dialog.findChild<QRadioButton*>(id)->setChecked(true);
            dialog.accept();
            EXPECT_EQ(s.PlotTypeValue(), type) << id;
        }
        SelectComboItemData(dialog.findChild<QComboBox*>("1122"), 5);
        dialog.findChild<QCheckBox*>("1207")->setChecked(true);
        dialog.accept();
        EXPECT_EQ(s.LineThickness(), 5);
        EXPECT_EQ(s.UsesRightAxis(), 1);
    }
    // A type outside 1..5 shows the zig-zag radio.
    s.SetPlotType(9);
    CStudyPrefsDlg other(nullptr, s);
    EXPECT_TRUE(other.findChild<QRadioButton*>("1276")->isChecked());
}

// The chart types of Study Preferences, in the order the group lists them, each beside a picture
// of its style.
TEST(FormulaStudiesTest, StudyPreferencesShowEachChartTypeBesideItsPicture)
{
    CExpressionStudy s("E", "Close(D)");
    CStudyPrefsDlg dialog(nullptr, s);
    // The radio names in the group's top-to-bottom order.
    const char* const order[] = {"1276", "1277", "1447", "1279", "1278", "1324"};
    auto* group = dialog.findChild<QRadioButton*>("1276")->parentWidget();
    auto* grid = qobject_cast<QGridLayout*>(group->layout());
    ASSERT_NE(grid, nullptr);
    std::vector<QImage> pictures;
    for (int row = 0; row < 6; ++row) {
        auto* radio = dialog.findChild<QRadioButton*>(order[row]);
        ASSERT_NE(radio, nullptr) << order[row];
        int at = grid->indexOf(radio), r = 0, c = 0, rs = 0, cs = 0;
        ASSERT_GE(at, 0);
        grid->getItemPosition(at, &r, &c, &rs, &cs);
        // The radio and its picture label, named after the radio with Picture appended, must share
        // the row of its position.
        EXPECT_EQ(r, row) << order[row];
        auto* picture = dialog.findChild<QLabel*>(QString::fromLatin1(order[row]) + "Picture");
        ASSERT_NE(picture, nullptr) << order[row];
        grid->getItemPosition(grid->indexOf(picture), &r, &c, &rs, &cs);
        EXPECT_EQ(r, row) << order[row];
        ASSERT_FALSE(picture->pixmap().isNull()) << order[row];
        pictures.push_back(picture->pixmap().toImage());
    }
    // No two pictures may be equal, so each style has a picture of its own.
    for (size_t a = 0; a < pictures.size(); ++a)
        for (size_t b = a + 1; b < pictures.size(); ++b)
            EXPECT_NE(pictures[a], pictures[b]) << order[a] << " " << order[b];
}
