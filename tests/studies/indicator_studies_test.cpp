// The indicator studies: their blocks in the chart file, the expressions they ask the feed for,
// their values checked against the textbook definitions computed here from the plain bars the
// feed delivers, and what they draw offscreen.

#include "studies/indicator_studies.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "util/color_button.h"
#include "util/draw_helpers.h"
#include "util/message_boxes.h"
#include "util/owner_draw_combo.h"
#include "util/text_format.h"
#include "util/text_record.h"
#include "fake_bars.h"
#include "marketdata/dravix_feed.h"
#include "platform/dravix/dravix_client.h"
#include "sim/market/indicators.h"
#include "sim_market_options.h"
#include "studies/price_study.h"
#include "studies/study_factory.h"
#include "studies/study_params_dialog.h"
#include "study_test_util.h"
#include "test_support.h"
#include "tests/util/up_down_driver.h"

using studytest::OpenText;
using studytest::Written;

namespace {

std::vector<int> BuiltIndicatorTypes()
{
    std::vector<int> types;
    // The formula-driven kinds have blocks of their own (formula_studies_test), and a plug-in
    // study's block is its library's (chart_plugin_studies_test).
    for (int t = 1; t < kStudyTypeCount; ++t)
        if (StudyKindIsBuilt(t) && t != kStudyExpression && t != kStudyFormula && t != kStudyColor
            && t != kStudyPlugin)
            types.push_back(t);
    return types;
}

// Every stored parameter moved off its default, each to a value of its own.
void ChangeEveryParam(CChartStudy& s)
{
    int n = 0;
    for (const auto& p : s.Params()) {
        ++n;
        if (p->IsSpinControl())
            continue;
        switch (p->Kind()) {
        case kParamColor: p->SetIntValue(0x010203 * n); break;
        case kParamCheck: p->SetIntValue(p->IntValue() ? 0 : 1); break;
        case kParamLineWidth: p->SetIntValue(1 + n % 8); break;
        case kParamPriceField: p->SetIntValue(kPriceAvgHLC); break;
        case kParamPercent: case kParamDouble: p->SetDoubleValue(p->DoubleValue() + 1.25); break;
        default: p->SetIntValue(p->IntValue() + n); break;
        }
    }
}

std::unique_ptr<CChartStudy> ReadBack(const std::string& typeName, const std::string& block, double version)
{
    studytest::Settings doc;
    auto s = CreateStudyForBlock(typeName, &doc);
    QByteArray bytes;
    QBuffer buffer;
    OpenText(buffer, bytes, block + "<end>\n");
    s->ReadBlock(buffer, version);
    EXPECT_EQ(ReadRecordLine(buffer), "<end>") << typeName;
    return s;
}

} // namespace

// Study types x chart-file round trip: the block read back is the study that was written.
TEST(IndicatorStudiesTest, EveryBuiltKindRoundTripsThroughItsBlock)
{
    const std::vector<int> types = BuiltIndicatorTypes();
    ASSERT_GE(types.size(), 10u);
    studytest::Settings doc;
    for (int type : types) {
        auto s = CreateStudyOfType(type, &doc);
        ASSERT_NE(dynamic_cast<CIndicatorStudy*>(s.get()), nullptr) << type;
        s->SetPaneId(2);
        ChangeEveryParam(*s);
        const std::string block = Written([&](QIODevice& f) { s->WriteBlock(f); });
        EXPECT_EQ(block.rfind("<BarBasics>\n", 0), 0u) << type;
        EXPECT_NE(block.find("<StudyFields>\n    AxisLeft=1\n    AxisRight=0\n"), std::string::npos) << block;
        EXPECT_EQ(block.find("zz"), std::string::npos) << "spin buddies hold no value";

        auto back = ReadBack(StudyTypeName(type), block, 1.07);
        EXPECT_EQ(back->GetStudyType(), type);
        EXPECT_EQ(back->GetPaneId(), 2);
        ASSERT_EQ(back->Params().size(), s->Params().size());
        for (size_t i = 0; i < s->Params().size(); ++i) {
            EXPECT_EQ(back->Params()[i]->IntValue(), s->Params()[i]->IntValue()) << s->Params()[i]->Name();
            EXPECT_EQ(back->Params()[i]->DoubleValue(), s->Params()[i]->DoubleValue()) << s->Params()[i]->Name();
        }
        EXPECT_EQ(Written([&](QIODevice& f) { back->WriteBlock(f); }), block) << StudyTypeName(type);
    }
}

TEST(IndicatorStudiesTest, OlderBlocksAndUnknownKeysRead)
{
    // Before 1.07 the basics stand by position; keys are compared upper-cased, unknown ones skipped.
    auto s = ReadBack("Mov", "PaneID=3\nDrawMin=30\nDrawMax=70\nShowInCursorWindow=Yes\nShowStudyLabel=No\n"
                             "<StudyFields>\n    length=14\n    Future=9\n    Exponential=1\n<End>\n", 1.05);
    auto* mov = dynamic_cast<CIndicatorStudy*>(s.get());
    ASSERT_NE(mov, nullptr);
    EXPECT_EQ(mov->GetPaneId(), 3);
    EXPECT_EQ(mov->GetParamInt(1108), 14);
    EXPECT_EQ(mov->GetParamInt(1119), 1);
    EXPECT_EQ(mov->GetTitle(), "MA(14,e)");

    // A damaged block, cut short or without its parameters, leaves what follows to the chart reader.
    for (const char* text : {"<BarBasics>\nPaneID=1\n</BarBasics>\n<StudyFields>\n    Length=5\n[/Chart]\n",
                             "<BarBasics>\nPaneID=1\n</BarBasics>\n[/Chart]\n"}) {
        studytest::Settings doc;
        auto rsi = CreateStudyForBlock("RSI", &doc);
        QByteArray bytes;
        QBuffer buffer;
        OpenText(buffer, bytes, text);
        rsi->ReadBlock(buffer, 1.07);
        EXPECT_EQ(ReadRecordLine(buffer), "[/Chart]") << text;
    }
}

// A fixture over the simulated market: studies laid out in a 400 x 300 pane.
class IndicatorFeedTest : public ::testing::Test {
protected:
    IndicatorFeedTest() : client(tq::test::ManualMarket(20)), feed(&client)
    {
        client.SimLogon("tester");
        g_pDataFeed = &feed;
    }
    ~IndicatorFeedTest() override { g_pDataFeed = nullptr; }

    std::unique_ptr<CChartStudy> Make(int type, const char* symbol = "IBM", const char* interval = "D",
                                      std::function<void(CIndicatorStudy&)> setup = {})
    {
        auto s = CreateStudyOfType(type, &doc);
        s->SetRects(pane, WinRect{}, WinRect{410, 0, 470, 0}, doc.spacing, 1);
        if (setup)
            setup(*dynamic_cast<CIndicatorStudy*>(s.get()));
        s->SetSymbolInterval(symbol, interval, 0);
        s->UpdateMinMax();
        double lo = 0, hi = 0;
        s->GetDataRange(&lo, &hi);
        s->SetDrawRange(lo, hi);
        return s;
    }
    static void SetParam(CIndicatorStudy& s, int id, int v) { s.FindParam(id)->SetIntValue(v); }

    // The plain bars by feed time.
    struct Bar { double open, high, low, close, volume; };
    std::vector<std::pair<DWORD, Bar>> PlainBars(CChartStudy& plain)
    {
        std::vector<std::pair<DWORD, Bar>> bars;
        CFeedTRecordSet* set = plain.GetRecordSet();
        CFeedReadLock lock(set);
        const short o = set->GetFieldIx("Open"), h = set->GetFieldIx("High"), l = set->GetFieldIx("Low"),
                    c = set->GetFieldIx("Close"), v = set->GetFieldIx("Volume");
        long first = 0, last = 0;
        set->GetRecRange(&first, &last);
        for (long r = first; r <= last; ++r) {
            DWORD t = 0;
            Bar b{};
            if (set->GetETime(r, 0, &t) && set->GetRecDouble(r, o, &b.open) && set->GetRecDouble(r, h, &b.high)
                && set->GetRecDouble(r, l, &b.low) && set->GetRecDouble(r, c, &b.close))
            {
                set->GetRecDouble(r, v, &b.volume);
                bars.push_back({t, b});
            }
        }
        return bars;
    }
    // The study's field values by feed time.
    static std::map<DWORD, double> Series(CChartStudy& s, const char* field)
    {
        std::map<DWORD, double> out;
        CFeedTRecordSet* set = s.GetRecordSet();
        CFeedReadLock lock(set);
        const short f = set->GetFieldIx(field);
        long first = 0, last = 0;
        set->GetRecRange(&first, &last);
        for (long r = first; r <= last; ++r) {
            DWORD t = 0;
            double v = 0;
            if (set->GetETime(r, 0, &t) && set->GetRecDouble(r, f, &v))
                out[t] = v;
        }
        return out;
    }

    DravixClient client;
    CDravixFeed feed;
    studytest::Settings doc;
    const WinRect pane{10, 10, 410, 310};
};

// The feed's series checked against the textbook definitions over the bars it delivers.
TEST_F(IndicatorFeedTest, ValuesMatchTheTextbookDefinitions)
{
    // The plain bars over a pane wide enough to hold every window before the studies' bars.
    auto plain = CreateStudyOfType(kStudyVolume, &doc);
    plain->SetRects(WinRect{0, 10, 2400, 310}, WinRect{}, WinRect{}, doc.spacing, 1);
    plain->SetSymbolInterval("IBM", "D", 0);
    const auto bars = PlainBars(*plain);
    ASSERT_GT(bars.size(), 300u);
    std::map<DWORD, size_t> at;
    for (size_t i = 0; i < bars.size(); ++i)
        at[bars[i].first] = i;

    auto mean = [&](size_t i, int n, auto value) {
        double sum = 0;
        for (size_t k = i + 1 - size_t(n); k <= i; ++k)
            sum += value(bars[k].second);
        return sum / n;
    };
    auto close = [](const Bar& b) { return b.close; };

    struct Check {
        const char* name;
        int type;
        const char* field;
        int window;   // bars of history a value needs
        std::function<void(CIndicatorStudy&)> setup;
        std::function<double(size_t)> reference;
    };
    const Check checks[] = {
        {"MA(10)", kStudyMov, "Close", 10, {}, [&](size_t i) { return mean(i, 10, close); }},
        {"MOM(12)", kStudyMOM, "Momentum", 13, {}, [&](size_t i) { return bars[i].second.close - bars[i - 12].second.close; }},
        {"ROC(12)", kStudyROC, "Momentum", 13, {},
         [&](size_t i) { return 100.0 * (bars[i].second.close - bars[i - 12].second.close) / bars[i - 12].second.close; }},
        {"ROC(5) of AvgHL", kStudyROC, "Momentum", 6,
         [](CIndicatorStudy& s) { SetParam(s, 1108, 5); SetParam(s, 1110, kPriceAvgHL); },
         [&](size_t i) {
             const auto hl = [&](size_t k) { return (bars[k].second.high + bars[k].second.low) / 2; };
             return 100.0 * (hl(i) - hl(i - 5)) / hl(i - 5);
         }},
        {"BB basis", kStudyBBand, "Basis", 20, {}, [&](size_t i) { return mean(i, 20, close); }},
        {"BB upper", kStudyBBand, "Upper", 20, {},
         [&](size_t i) {
             const double m = mean(i, 20, close);
             const double var = mean(i, 20, [&](const Bar& b) { return (b.close - m) * (b.close - m); });
             return m + 2.0 * std::sqrt(var);
         }},
        {"Donchian upper", kStudyDonchian, "Upper", 20, {},
         [&](size_t i) {
             double h = -1e300;
             for (size_t k = i - 19; k <= i; ++k) h = std::max(h, bars[k].second.high);
             return h;
         }},
        {"Donchian mid", kStudyDonchian, "Mid", 20, {},
         [&](size_t i) {
             double h = -1e300, l = 1e300;
             for (size_t k = i - 19; k <= i; ++k) {
                 h = std::max(h, bars[k].second.high);
                 l = std::min(l, bars[k].second.low);
             }
             return (h + l) / 2;
         }},
        {"Envelope basis", kStudyEnvelope, "Close", 20, {}, [&](size_t i) { return mean(i, 20, close); }},
        {"Volume", kStudyVolume, "Volume", 1, {}, [&](size_t i) { return bars[i].second.volume; }},
        {"%K(14,1)", kStudyStoch, "StocK", 14, {},
         [&](size_t i) {
             double h = -1e300, l = 1e300;
             for (size_t k = i - 13; k <= i; ++k) {
                 h = std::max(h, bars[k].second.high);
                 l = std::min(l, bars[k].second.low);
             }
             return h == l ? 50.0 : 100.0 * (bars[i].second.close - l) / (h - l);
         }},
        {"Chop(14)", kStudyChop, "Chop", 15, {},
         [&](size_t i) {
             double th = -1e300, tl = 1e300, sum = 0;
             for (size_t k = i - 13; k <= i; ++k) {
                 const Bar& b = bars[k].second;
                 const double pc = bars[k - 1].second.close;
                 th = std::max(th, std::max(b.high, pc));
                 tl = std::min(tl, std::min(b.low, pc));
                 sum += std::max(b.high, pc) - std::min(b.low, pc);
             }
             return 100.0 * std::log10(sum / (th - tl)) / std::log10(14.0);
         }},
        {"CCI(14) of AvgHLC", kStudyCCI, "CCI", 14, {},
         [&](size_t i) {
             const auto tp = [&](size_t k) { return (bars[k].second.high + bars[k].second.low + bars[k].second.close) / 3; };
             double m = 0, md = 0;
             for (size_t k = i - 13; k <= i; ++k) m += tp(k) / 14;
             for (size_t k = i - 13; k <= i; ++k) md += std::fabs(tp(k) - m) / 14;
             return md == 0 ? 0.0 : (tp(i) - m) / (0.015 * md);
         }},
    };
    for (const auto& c : checks) {
        auto s = Make(c.type, "IBM", "D", c.setup);
        const auto series = Series(*s, c.field);
        ASSERT_GT(series.size(), 50u) << c.name;
        int compared = 0;
        for (const auto& [time, value] : series) {
            const auto it = at.find(time);
            if (it == at.end() || it->second + 1 < size_t(c.window))
                continue;
            const double want = c.reference(it->second);
            EXPECT_NEAR(value, want, 1e-6 * std::max(1.0, std::fabs(want))) << c.name;
            ++compared;
        }
        EXPECT_GT(compared, 50) << c.name;
    }

    // On balance volume moves by the bar's volume in the close's direction.
    auto obv = Make(kStudyOBV);
    const auto series = Series(*obv, "OBV");
    ASSERT_GT(series.size(), 50u);
    int compared = 0;
    for (auto it = std::next(series.begin()); it != series.end(); ++it) {
        const size_t i = at.at(it->first);
        const double step = it->second - std::prev(it)->second;
        const double dc = bars[i].second.close - bars[i - 1].second.close;
        const double want = dc > 0 ? bars[i].second.volume : dc < 0 ? -bars[i].second.volume : 0.0;
        EXPECT_NEAR(step, want, 1e-6) << i;
        ++compared;
    }
    EXPECT_GT(compared, 50);

    // Pivot levels at a bar come from the bar before it.
    auto pivot = Make(kStudyPivotPoints);
    auto* pp = dynamic_cast<CPivotPointsStudy*>(pivot.get());
    CFeedTRecordSet* set = pivot->GetRecordSet();
    long first = 0, last = 0;
    ASSERT_TRUE(set->GetRecRange(&first, &last));
    double v = 0;
    EXPECT_FALSE(pp->LevelAt(first, CPivotPointsStudy::kPivot, &v)) << "the first bar has no bar before it";
    DWORD t = 0;
    ASSERT_TRUE(set->GetETime(last - 1, 0, &t));
    const Bar& prev = bars[at.at(t)].second;
    const double p = (prev.high + prev.low + prev.close) / 3;
    const struct { int level; double want; } levels[] = {
        {CPivotPointsStudy::kPivot, p}, {CPivotPointsStudy::kR1, 2 * p - prev.low},
        {CPivotPointsStudy::kS1, 2 * p - prev.high}, {CPivotPointsStudy::kR2, p + prev.high - prev.low},
        {CPivotPointsStudy::kS2, p - (prev.high - prev.low)},
    };
    for (const auto& l : levels) {
        ASSERT_TRUE(pp->LevelAt(last, l.level, &v));
        EXPECT_NEAR(v, l.want, 1e-9) << l.level;
    }
}

TEST_F(IndicatorFeedTest, TitlesExpressionsAndAlerts)
{
    const struct {
        int type;
        std::vector<std::pair<int, double>> params;   // id, value (ints as doubles)
        const char* title;
        const char* expression;
        std::vector<std::string> alerts;
    } rows[] = {
        {kStudyVolume, {}, "Volume", "IBM,D", {}},
        {kStudyOI, {}, "Open Interest", "IBM,D", {}},
        {kStudyOBV, {}, "On Balance Volume", "OBV(IBM),D", {}},
        {kStudyMOM, {}, "Momentum(12)", "MOM(IBM,Close,12,0),D", {}},
        {kStudyROC, {}, "ROC(12)", "MOM(IBM,Close,12,1),D", {}},
        {kStudyMov, {}, "MA(10)", "MA(IBM,Close,10,0),D", {"Last > MOV(Close,10,0,D)", "Last < MOV(Close,10,0,D)"}},
        {kStudyMov, {{1035, 3}, {1119, 1}}, "MA(10,3,e)", "EMA(IBM,Close,10,0),D",
         {"Last > EMA(Close,10,3,D)", "Last < EMA(Close,10,3,D)"}},
        {kStudyBBand, {{1121, 2.5}}, "BB(20,2.5)", "BB(IBM,Close,20,2.5),D",
         {"Last > BBUpper(Close,20,2.5,D)", "Last < BBLower(Close,20,2.5,D)"}},
        {kStudyDonchian, {{1035, 2}}, "Donchian(20,2)", "PRC(IBM,20,0),D",
         {"Last > PRCUpper(20,2,D)", "Last < PRCLower(20,2,D)"}},
        {kStudyEnvelope, {{1132, 2.5}}, "Envelope(20,2%)", "MA(IBM,Close,20,0),D", {}},
        {kStudyEnvelope, {{1035, 1}, {1119, 1}}, "Envelope(20,1,10%,e)", "EMA(IBM,Close,20,0),D", {}},
        {kStudyPivotPoints, {}, "PivotPoints", "IBM,D", {}},
        {kStudyStoch, {}, "Stochastic(14,3,1)", "STOC(IBM,14,3,1),D", {"STOCK(14,3,1,D) > 80", "STOCK(14,3,1,D) < 20"}},
        {kStudyChop, {}, "Choppiness(14)", "CHOP(IBM,14),D", {}},
        {kStudyRSI, {{1117, 60}, {1120, 40}}, "RSI(14)", "RSI(IBM,14),D", {"RSI(14,D) > 70", "RSI(14,D) < 30"}},
        {kStudyADX, {{1126, 10}}, "Directional Movement(14,10)", "ADX(IBM,14,10),D", {}},
        {kStudyMACD, {}, "MACD(12,26,9)", "MACD(IBM,Close,12,26,9,0),D", {}},
        {kStudyMACD, {{1253, 1}, {1110, kPriceHigh}}, "MACD(12,26,9) (Osc)", "MACD(IBM,High,12,26,9,1),D", {}},
        {kStudyATR, {{1035, 2}}, "ATR(14,2)", "ATR(IBM,14,2),D", {}},
        {kStudyAD, {}, "Accumulation / Distribution", "ADI(IBM),D", {}},
        {kStudyCCI, {{1117, 150}}, "CCI(14)", "CCI(IBM,AvgHLC,14),D", {"CCI(AvgHLC,14,D) > 150", "CCI(AvgHLC,14,D) < -100"}},
        {kStudyDMAChannel, {}, "DMAChannel(6,4)", "MA(IBM,High,6,0),D", {"Last > MOV(High,6,4,D)", "Last < MOV(Low,6,4,D)"}},
        {kStudyDMAChannel, {{1035, 0}}, "DMAChannel(6)", "MA(IBM,High,6,0),D", {"Last > MOV(High,6,0,D)", "Last < MOV(Low,6,0,D)"}},
    };
    for (const auto& r : rows) {
        auto s = Make(r.type, "IBM", "D", [&](CIndicatorStudy& st) {
            for (const auto& [id, v] : r.params) {
                CStudyParam* p = st.FindParam(id);
                ASSERT_NE(p, nullptr) << id;
                if (p->Kind() == kParamPercent || p->Kind() == kParamDouble)
                    p->SetDoubleValue(v);
                else
                    p->SetIntValue(int(v));
            }
        });
        EXPECT_EQ(s->GetTitle(), r.title);
        EXPECT_EQ(s->GetFormulaText(), r.expression);
        std::vector<std::string> alerts;
        s->GetAlertFormulas(alerts, 1.0);
        EXPECT_EQ(alerts, r.alerts) << r.title;
    }
    // All sessions add their suffix to every expression.
    auto s = CreateStudyOfType(kStudyBBand, &doc);
    s->SetSymbolInterval("IBM", "5", 1);
    EXPECT_EQ(s->GetFormulaText(), "BB(IBM,Close,20,2),5:255");
}

// A displaced moving average asks for that many more bars and draws each value that many bars
// to the right: the value under the newest bar is that of the record three back.
TEST_F(IndicatorFeedTest, OffsetDisplacesTheSeriesOnce)
{
    auto plainMa = Make(kStudyMov);
    auto shifted = Make(kStudyMov, "IBM", "D", [](CIndicatorStudy& s) { SetParam(s, 1035, 3); });
    EXPECT_EQ(shifted->GetBarOffset(), 3);
    EXPECT_EQ(shifted->GetFormulaText(), plainMa->GetFormulaText());
    EXPECT_EQ(shifted->GetRecordSet()->GetNRecs(), plainMa->GetRecordSet()->GetNRecs() + 3);

    shifted->BuildCursorValues(0, &doc);
    plainMa->BuildCursorValues(-3, &doc);
    ASSERT_EQ(shifted->CursorValues().size(), 1u);
    EXPECT_EQ(shifted->CursorValues()[0].label, "MA(10)");
    EXPECT_FALSE(shifted->CursorValues()[0].text.empty());
    EXPECT_EQ(shifted->CursorValues()[0].text, plainMa->CursorValues()[0].text);
}

// The cursor window and the value tag show a bar's volume in whole shares at every interval: a
// weekly or monthly bar's is the sum of its days, not the feed's stored fraction of it.
TEST_F(IndicatorFeedTest, VolumeTextsAreWholeSharesAtEveryInterval)
{
    const auto daily = Series(*Make(kStudyVolume, "IBM", "D"), "Volume");
    ASSERT_GT(daily.size(), 40u);
    for (const char* interval : {"D", "W", "M"}) {
        auto s = Make(kStudyVolume, "IBM", interval);
        const auto bars = Series(*s, "Volume");
        ASSERT_GE(bars.size(), 2u) << interval;
        // The newest bar holds the days after the bar before it.
        const DWORD before = std::prev(bars.end(), 2)->first;
        double shares = 0;
        for (auto it = daily.upper_bound(before); it != daily.end(); ++it)
            shares += it->second;
        const std::string want = StringPrintf("%.0f", shares);

        QImage image(480, 330, QImage::Format_RGB32);
        QPainter painter(&image);
        s->Draw(painter, &doc, nullptr);
        s->BuildCursorValues(0, &doc);
        ASSERT_EQ(s->CursorValues().size(), 1u) << interval;
        EXPECT_EQ(s->CursorValues()[0].text, want) << interval;
        ASSERT_FALSE(s->ValueLabels().empty()) << interval;
        EXPECT_EQ(s->ValueLabels()[0].text, want) << interval;
    }
}

// Each kind draws in its colours inside its pane, with its labels in the cursor window.
TEST_F(IndicatorFeedTest, KindsDrawTheirElements)
{
    const struct {
        int type;
        uint32_t color;   // a colour the drawing must show
        std::vector<std::string> cursor;
    } rows[] = {
        {kStudyVolume, 0x000000, {"Vol"}},
        {kStudyOBV, 0xFF0000, {"OBV"}},
        {kStudyMOM, 0xFF0000, {"MOM(12)"}},
        {kStudyROC, 0xFF0000, {"ROC(12)"}},
        {kStudyMov, 0xFF0000, {"MA(10)"}},
        {kStudyBBand, 0x0000FF, {"BB(20,2)Bas", "BB(20,2)Upr", "BB(20,2)Lwr"}},
        {kStudyDonchian, 0x808000, {"DC(20)MidPoint", "DC(20)Upper", "DC(20)Lower"}},
        {kStudyEnvelope, 0x0000FF, {"Env(20,10%)Bas", "Env(20,10%)Upr", "Env(20,10%)Lwr"}},
        {kStudyPivotPoints, 0x0000FF, {"PivotR2", "PivotR1", "PivotPt", "PivotS1", "PivotS2"}},
        {kStudyStoch, 0xFF0000, {"%K(14,1)", "%D(3)"}},
        {kStudyChop, 0xFF0000, {"Chop"}},
        {kStudyRSI, 0xFF0000, {"RSI(14)"}},
        {kStudyADX, 0xFF00FF, {"-DI", "+DI", "ADX"}},
        {kStudyMACD, 0xFF00FF, {"MACD", "Signal", "MACD-Diff"}},
        {kStudyATR, 0xFF0000, {"ATR(14,0)"}},
        {kStudyAD, 0xFF0000, {"A/D"}},
        {kStudyCCI, 0xFF0000, {"CCI(14)"}},
        {kStudyDMAChannel, 0x008000, {"DMAC(6,4)", "DMAC(6,4)"}},
    };
    for (const auto& r : rows) {
        auto s = Make(r.type);
        QImage image(480, 330, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            int leftLimit = 10;
            s->Draw(painter, &doc, &leftLimit);
        }
        const QRgb want = ColorFromRef(r.color).rgb() & 0xFFFFFF;
        int hits = 0;
        for (int y = pane.top; y <= pane.bottom; ++y)
            for (int x = pane.left; x < pane.right; ++x)
                hits += (image.pixel(x, y) & 0xFFFFFF) == want;
        EXPECT_GT(hits, 50) << s->GetTitle();
        EXPECT_FALSE(s->ValueLabels().empty()) << s->GetTitle();

        s->BuildCursorValues(0, &doc);
        std::vector<std::string> labels;
        for (const auto& c : s->CursorValues()) {
            labels.push_back(c.label);
            EXPECT_FALSE(c.text.empty()) << c.label;
        }
        EXPECT_EQ(labels, r.cursor);
    }
}

// Volumes of long intervals come divided by 256 and are scaled back; the range starts at zero.
TEST(IndicatorStudiesTest, VolumeScaleAndZeroBasedRange)
{
    for (const auto& [word, factor] : {std::pair{216000u, 256.0}, {215999u, 1.0}}) {
        studytest::FeedScope scope;
        scope.feed.next.fields = {"Open", "High", "Low", "Close", "Volume"};
        scope.feed.next.records = {{1, 2, 1, 2, 10}, {2, 3, 2, 3, 40}, {3, 4, 3, 3, 20}};
        scope.feed.next.intervalWord = word;
        CVolumeStudy volume;
        volume.SetSymbolInterval("IBM", "W", 0);
        EXPECT_DOUBLE_EQ(volume.IntervalFactor(), factor);
        volume.UpdateMinMax();
        double lo = -1, hi = 0;
        volume.GetDataRange(&lo, &hi);
        EXPECT_DOUBLE_EQ(hi, 40 * factor);
        EXPECT_DOUBLE_EQ(lo, 0.0);
        EXPECT_EQ(volume.CalcMinMax(), 0) << "unchanged maximum";
    }
}

// Every kind of the study menu on a tick, a minute and a daily chart draws the study computed
// over the chart's own records: on a tick chart over its trades, each a bar whose open, high, low
// and close are the trade's price and whose volume its size (a tick series names them "Price" and
// "Size"); on bars as ever. The reference is the textbook series over those bars.
TEST_F(IndicatorFeedTest, EveryKindDrawsTheStudyOfTheChartsOwnRecordsOnTicksMinutesAndDays)
{
    client.Step(3000);   // trades and quotes of the day: the ticks
    for (const std::string interval : {"T", "5", "D"}) {
        SCOPED_TRACE(interval);
        const bool ticks = interval == "T";
        // Every record of the chart's series, oldest first.
        std::vector<tq::sim::Bar> bars;
        {
            CFeedTRecordSet* chart = feed.CreateTRecordSet(("IBM," + interval).c_str());
            ASSERT_NE(chart, nullptr);
            chart->Init(1 << 20, 0);
            chart->EnterRead();
            const short o = chart->GetFieldIx(ticks ? "Price" : "Open"), h = chart->GetFieldIx(ticks ? "Price" : "High"),
                        l = chart->GetFieldIx(ticks ? "Price" : "Low"), c = chart->GetFieldIx(ticks ? "Price" : "Close"),
                        v = chart->GetFieldIx(ticks ? "Size" : "Volume");
            long first = 0, last = 0;
            ASSERT_TRUE(chart->GetRecRange(&first, &last));
            for (long r = first; r <= last; ++r) {
                tq::sim::Bar b;
                chart->GetETime(r, 0, &b.time);
                chart->GetRecDouble(r, o, &b.open);
                chart->GetRecDouble(r, h, &b.high);
                chart->GetRecDouble(r, l, &b.low);
                chart->GetRecDouble(r, c, &b.close);
                chart->GetRecDouble(r, v, &b.volume);
                bars.push_back(b);
            }
            chart->LeaveRead();
            feed.DeleteTRecordSet(chart);
        }
        ASSERT_GT(bars.size(), 120u);
        for (int type : BuiltIndicatorTypes()) {
            auto s = Make(type, "IBM", interval.c_str());
            const std::string name = s->GetTitle() + " " + StudyTypeName(type);
            auto* kind = dynamic_cast<CIndicatorStudy*>(s.get());
            CFeedTRecordSet* set = s->GetRecordSet();
            ASSERT_NE(set, nullptr) << name << ": the feed refused " << s->GetFormulaText();
            const short field = kind->FieldIndex(0);
            if (type == kStudyOI) {
                // Open interest is the bars' own (and the market's stocks have none); a trade has none.
                if (ticks) {
                    EXPECT_EQ(field, -1);
                }
                continue;
            }
            ASSERT_GE(field, 0) << name;
            // The reference value of each chart record (NaN where the study has none).
            std::vector<double> want(bars.size(), std::nan(""));
            const std::string expression = s->GetFormulaText();
            const std::string head = expression.substr(0, expression.rfind(','));
            std::string group, symbol;
            std::vector<std::string> args;
            if (type == kStudyVolume) {
                for (size_t i = 0; i < bars.size(); ++i)
                    want[i] = bars[i].volume;
            } else if (type == kStudyPivotPoints) {
                // Levels from the bar before.
                for (size_t i = 1; i < bars.size(); ++i)
                    want[i] = (bars[i - 1].high + bars[i - 1].low + bars[i - 1].close) / 3;
            } else {
                ASSERT_TRUE(tq::sim::SplitIndicatorExpression(head, &group, &symbol, &args)) << expression;
                // The same study named over bars, computed over the bars made of the records.
                for (std::string& a : args)
                    a = a == "Price" ? "Close" : a == "Size" ? "Volume" : a;
                std::vector<double> values;
                int fields = 0;
                ASSERT_TRUE(tq::sim::IndicatorSeries::Compute({group, args}, bars, &values, &fields, nullptr)) << name;
                for (size_t i = 0; i < bars.size(); ++i)
                    want[i] = values[i * size_t(fields) + size_t(field)];
            }
            // The study's records from the newest back: record last - j is the chart's bars.size() - 1 - j.
            CFeedReadLock lock(set);
            long first = 0, last = 0;
            ASSERT_TRUE(set->GetRecRange(&first, &last)) << name;
            int compared = 0;
            for (long r = last; r >= first; --r) {
                const size_t i = bars.size() - 1 - size_t(last - r);
                DWORD t = 0;
                ASSERT_TRUE(set->GetETime(r, 0, &t));
                ASSERT_EQ(t, bars[i].time) << name << " record " << r;
                double v = 0;
                if (type == kStudyPivotPoints) {
                    if (!dynamic_cast<CPivotPointsStudy*>(kind)->LevelAt(r, CPivotPointsStudy::kPivot, &v))
                        continue;
                } else if (!set->GetRecDouble(r, field, &v)) {
                    continue;
                }
                ASSERT_FALSE(std::isnan(want[i])) << name << " record " << r;
                EXPECT_NEAR(v, want[i], 1e-7 * std::max(1.0, std::fabs(want[i]))) << name << " record " << r;
                ++compared;
            }
            EXPECT_GT(compared, 40) << name;
        }
    }
}

// Trades arriving on a tick chart extend its studies record by record, as the chart's own ticks.
TEST_F(IndicatorFeedTest, LiveTradesExtendAStudyOnTicks)
{
    client.Step(3000);
    auto ma = Make(kStudyMov, "IBM", "T", [](CIndicatorStudy& s) { SetParam(s, 1108, 3); });
    ASSERT_EQ(ma->GetFormulaText(), "MA(IBM,Price,3,0),T");
    CFeedTRecordSet* set = ma->GetRecordSet();
    ASSERT_NE(set, nullptr);
    const short field = dynamic_cast<CIndicatorStudy*>(ma.get())->FieldIndex(0);
    long first = 0, before = 0;
    ASSERT_TRUE(set->GetRecRange(&first, &before));
    const double prices[] = {120.5, 121.25, 119.75};
    for (double p : prices) {
        ASSERT_TRUE(client.InjectTrade("IBM", p, 200));
        client.Pump();
    }
    CFeedReadLock lock(set);
    long last = 0;
    ASSERT_TRUE(set->GetRecRange(&first, &last));
    EXPECT_GE(last, before + 3);
    double v = 0;
    ASSERT_TRUE(set->GetRecDouble(last, field, &v));
    EXPECT_NEAR(v, (120.5 + 121.25 + 119.75) / 3, 1e-9) << "the last three trades";
}

// Pivot levels over a small fixed history, worked by hand.
TEST(IndicatorStudiesTest, PivotLevelsAndRange)
{
    studytest::FeedScope scope;
    scope.feed.next.fields = {"Open", "High", "Low", "Close"};
    scope.feed.next.records = {{9, 10, 8, 9}, {10, 12, 9, 11}, {11, 11, 10, 10.5}, {10, 11, 10, studytest::kNone}};
    CPivotPointsStudy pivot;
    pivot.SetSymbolInterval("IBM", "D", 0);
    double v = 0;
    EXPECT_FALSE(pivot.LevelAt(0, CPivotPointsStudy::kPivot, &v));
    const struct { long record; int level; double want; } rows[] = {
        {1, CPivotPointsStudy::kPivot, 9.0}, {1, CPivotPointsStudy::kR1, 10.0}, {1, CPivotPointsStudy::kS1, 8.0},
        {1, CPivotPointsStudy::kR2, 11.0}, {1, CPivotPointsStudy::kS2, 7.0},
        {2, CPivotPointsStudy::kPivot, 32.0 / 3}, {2, CPivotPointsStudy::kR2, 32.0 / 3 + 3},
        {3, CPivotPointsStudy::kS2, 31.5 / 3 - 1},
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(pivot.LevelAt(r.record, r.level, &v)) << r.record;
        EXPECT_NEAR(v, r.want, 1e-12) << r.record << " " << r.level;
    }
    // The record after one without a close has no levels; the range spans the drawn R2 and S2.
    scope.feed.next.records.push_back({10, 11, 10, 10});
    pivot.Refresh();
    EXPECT_FALSE(pivot.LevelAt(4, CPivotPointsStudy::kR1, &v));
    pivot.CalcMinMax();
    double lo = 0, hi = 0;
    pivot.GetDataRange(&lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 7.0);
    EXPECT_NEAR(hi, 32.0 / 3 + 3, 1e-12);
}

// Ranges and elements that depend on which parts of an oscillator are shown.
TEST_F(IndicatorFeedTest, OscillatorRangesFollowTheShownParts)
{
    const struct {
        const char* name;
        int type;
        std::vector<std::pair<int, int>> params;
        double mustHoldLow, mustHoldHigh;   // the range holds this interval
        bool exact;                          // ... and is exactly it
    } rows[] = {
        {"ADX, nothing shown", kStudyADX, {{1148, 0}, {1319, 0}}, 0.0, 100.0, true},
        {"ADX, DI only", kStudyADX, {{1319, 0}}, 0.0, 0.0, false},
        {"MACD histogram alone", kStudyMACD, {{1148, 0}}, 0.0, 0.0, false},
        {"Chop holds its bands", kStudyChop, {}, 38.2, 61.8, false},
        {"RSI fixed", kStudyRSI, {}, 0.0, 100.0, true},
        {"Stochastic fixed", kStudyStoch, {}, 0.0, 100.0, true},
    };
    for (const auto& r : rows) {
        auto s = Make(r.type, "IBM", "D", [&](CIndicatorStudy& st) {
            for (const auto& [id, v] : r.params)
                SetParam(st, id, v);
        });
        double lo = 0, hi = 0;
        s->GetDataRange(&lo, &hi);
        EXPECT_LE(lo, r.mustHoldLow) << r.name;
        EXPECT_GE(hi, r.mustHoldHigh) << r.name;
        if (r.exact) {
            EXPECT_EQ(lo, r.mustHoldLow) << r.name;
            EXPECT_EQ(hi, r.mustHoldHigh) << r.name;
        }
        EXPECT_LT(lo, hi) << r.name;
    }

    // Stochastic as a histogram: %K only.
    auto stoch = Make(kStudyStoch, "IBM", "D", [](CIndicatorStudy& s) { SetParam(s, 1324, 1); });
    stoch->BuildCursorValues(0, &doc);
    ASSERT_EQ(stoch->CursorValues().size(), 1u);
    EXPECT_EQ(stoch->CursorValues()[0].label, "%K(14,1)");

    // MACD's histogram alone draws no MACD or signal line.
    auto alone = Make(kStudyMACD, "IBM", "D", [](CIndicatorStudy& s) { SetParam(s, 1148, 0); });
    QImage image(480, 330, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        int leftLimit = 10;
        alone->Draw(painter, &doc, &leftLimit);
    }
    const QRgb blue = ColorFromRef(0xFF0000).rgb() & 0xFFFFFF, red = ColorFromRef(0x0000FF).rgb() & 0xFFFFFF;
    int lines = 0;
    for (int y = pane.top; y <= pane.bottom; ++y)
        for (int x = pane.left; x < pane.right; ++x) {
            const QRgb c = image.pixel(x, y) & 0xFFFFFF;
            lines += c == blue || c == red;
        }
    EXPECT_EQ(lines, 0);
}

// The DMA channel: two averages of its own, each asked for the offset's worth more bars, the
// range spanning the upper's highest and the lower's lowest value.
TEST_F(IndicatorFeedTest, DmaChannelKeepsTwoSetsOfItsOwn)
{
    auto s = Make(kStudyDMAChannel);
    auto* dma = dynamic_cast<CDMAChannelStudy*>(s.get());
    ASSERT_NE(dma->GetRecordSet(), nullptr);
    ASSERT_NE(dma->LowerSet(), nullptr);
    EXPECT_EQ(client.LiveSetCount(), 2);
    EXPECT_EQ(dma->GetRecordSet()->GetNRecs(), dma->GetVisibleBars() + 4);
    EXPECT_EQ(dma->LowerSet()->GetNRecs(), dma->GetVisibleBars() + 4);
    double lo = 0, hi = 0;
    s->GetDataRange(&lo, &hi);
    CFeedTRecordSet* lower = dma->LowerSet();
    EXPECT_EQ(lo, lower->GetMinDoubleInField(lower->GetFieldIx("Close")));
    EXPECT_EQ(hi, dma->GetRecordSet()->GetMaxDoubleInField(dma->GetRecordSet()->GetFieldIx("Close")));
    EXPECT_LT(lo, hi);
    // A new symbol returns both sets before asking anew; deleting the study returns them too.
    s->SetSymbolInterval("MSFT", "D", 0);
    EXPECT_EQ(client.LiveSetCount(), 2);
    s.reset();
    EXPECT_EQ(client.LiveSetCount(), 0);
}

// The parameter dialog: every stored parameter has its control; OK reads them back, a bad value
// keeps the dialog open, Cancel changes nothing.
TEST(IndicatorStudiesTest, ParameterDialogEditsTheParameters)
{
    CMovStudy mov;
    CStudyParamsDlg dialog(nullptr, mov.GetDialogTemplate(), mov.GetDialogCaption(), mov.Params());
    dialog.SetShowErrors(false);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Moving Average"));
    if (const QByteArray out = qgetenv("TQ_SCREENSHOT_DIR"); !out.isEmpty())
        dialog.grab().save(QString::fromLocal8Bit(out) + "/study_params_dialog.png");
    for (const auto& p : mov.Params())
        EXPECT_NE(dialog.findChild<QWidget*>(QString::number(p->Id())), nullptr) << p->Id() << " " << p->Name();
    auto* length = dialog.findChild<QLineEdit*>(QStringLiteral("1108"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->text(), QStringLiteral("10"));

    length->setText(QStringLiteral("0"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "a length below 1 keeps the dialog open";
    length->setText(QStringLiteral("21"));
    dialog.findChild<QCheckBox*>(QStringLiteral("1119"))->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(mov.GetParamInt(1108), 21);
    EXPECT_EQ(mov.GetTitle(), "MA(21,e)");

    CStudyParamsDlg again(nullptr, mov.GetDialogTemplate(), mov.GetDialogCaption(), mov.Params());
    again.findChild<QLineEdit*>(QStringLiteral("1108"))->setText(QStringLiteral("5"));
    again.reject();
    EXPECT_EQ(mov.GetParamInt(1108), 21);
}

// A 0-100 decimal box takes exactly the numbers from 0 to 100: text that reads as no number at
// all ("nan") or as an endless one is refused with the box's message, and the dialog stays open.
TEST(IndicatorStudiesTest, PercentBoxesRefuseNanAndEndlessNumbers)
{
    const struct {
        const char* text;
        bool accepted;
        double stored;
    } cases[] = {
        {"nan", false, 70.0}, {"NaN", false, 70.0}, {"-nan", false, 70.0}, {"inf", false, 70.0},
        {"-inf", false, 70.0}, {"infinity", false, 70.0}, {"1e999", false, 70.0}, {"100.5", false, 70.0},
        {"-0.01", false, 70.0}, {"0", true, 0.0}, {"100", true, 100.0}, {"80.25", true, 80.25},
    };
    for (const auto& c : cases) {
        CRSIStudy rsi;
        MessageBoxRecorder boxes;
        CStudyParamsDlg dialog(nullptr, rsi.GetDialogTemplate(), rsi.GetDialogCaption(), rsi.Params());
        auto* upper = dialog.findChild<QLineEdit*>(QStringLiteral("1117"));
        ASSERT_NE(upper, nullptr);
        upper->setText(QString::fromLatin1(c.text));
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_TRUE(boxes.boxes.empty()) << c.text;
            EXPECT_DOUBLE_EQ(rsi.GetParamDouble(1117), c.stored) << c.text;
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1u) << c.text;
            EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Provide a value between 0 and 100 for Bands Upper")) << c.text;
        }
    }
}

// Each up-down parameter is the arrows of a box of its kind's dialog, the n-th up-down of the list
// beside the n-th integer or 0-100 decimal box: a click on the up arrow or the Up key raises the
// box by one within the up-down's range (a decimal box from its whole part), while a value typed
// beyond that range is judged by the box's own rule alone. Every kind is walked, so a kind whose
// up-downs this table misses fails.
TEST(IndicatorStudiesTest, UpDownParametersAreTheArrowsOfTheirIntegerBoxes)
{
    struct Pair {
        int spin;
        int box;   // 0: no integer box is left for it, and it has no control
        int low, high;
    };
    const std::map<int, std::vector<Pair>> pairs = {
        {kStudyMov, {{1041, 1108, 1, 1000}, {1042, 1035, -1000, 1000}}},
        {kStudyStoch, {{1041, 1111, 1, 1000}, {1048, 1121, 1, 1000}, {1043, 1112, 1, 1000},
                       {1045, 1117, 0, 100}, {1047, 1120, 0, 100}}},
        {kStudyChop, {{1041, 1108, 1, 1000}}},
        {kStudyMOM, {{1041, 1108, 1, 1000}}},
        {kStudyROC, {{1041, 1108, 1, 1000}}},
        // RSI's two 0-100 up-downs are the arrows of its decimal band boxes.
        {kStudyRSI, {{1041, 1108, 1, 1000}, {1043, 1117, 0, 100}, {1044, 1120, 0, 100}}},
        {kStudyADX, {{1020, 1019, 1, 1000}, {1043, 1126, 1, 1000}}},
        {kStudyMACD, {{1041, 1125, 1, 1000}, {1042, 1126, 1, 1000}, {1044, 1127, 1, 1000}}},
        {kStudyBBand, {{1041, 1108, 1, 1000}}},
        {kStudyDonchian, {{1041, 1108, 1, 1000}, {1042, 1035, -1000, 1000}}},
        {kStudyEnvelope, {{1041, 1108, 1, 1000}, {1042, 1035, -1000, 1000}}},
        {kStudyDMAChannel, {{1041, 1108, 1, 1000}, {1042, 1035, -1000, 1000}}},
        {kStudyATR, {{1041, 1108, 1, 1000}, {1042, 1035, -1000, 1000}}},
        {kStudyCCI, {{1041, 1108, 1, 1000}}},
    };
    for (int type : BuiltIndicatorTypes()) {
        std::unique_ptr<CChartStudy> study = CreateStudyOfType(type, nullptr);
        ASSERT_NE(study, nullptr) << type;
        std::vector<int> spins;
        for (const auto& p : study->Params())
            if (p->IsSpinControl())
                spins.push_back(p->Id());
        const auto row = pairs.find(type);
        std::vector<int> listed;
        if (row != pairs.end())
            for (const Pair& pair : row->second)
                listed.push_back(pair.spin);
        ASSERT_EQ(spins, listed) << StudyTypeName(type);
        if (row == pairs.end())
            continue;
        for (const Pair& pair : row->second) {
            const std::string where = StudyTypeName(type) + " " + std::to_string(pair.spin);
            const QString spinName = QString::number(pair.spin);
            if (!pair.box) {
                CStudyParamsDlg dialog(nullptr, study->GetDialogTemplate(), study->GetDialogCaption(), study->Params());
                EXPECT_EQ(dialog.findChild<QWidget*>(spinName), nullptr) << where;
                continue;
            }
            // Each dialog below starts from the defaults: what one stores is put back after it.
            CStudyParam* boxParam = nullptr;
            for (const auto& p : study->Params())
                if (p->Id() == pair.box)
                    boxParam = p.get();
            ASSERT_NE(boxParam, nullptr) << where;
            const bool decimal = boxParam->Kind() == kParamPercent;
            const double startValue = decimal ? boxParam->DoubleValue() : boxParam->IntValue();
            const int start = int(startValue);
            auto valueOf = [&] { return decimal ? boxParam->DoubleValue() : double(boxParam->IntValue()); };
            auto restore = [&] { decimal ? boxParam->SetDoubleValue(startValue) : boxParam->SetIntValue(start); };

            // The real mouse on the up arrow, then the Up key, each one step; OK keeps the value.
            {
                CStudyParamsDlg dialog(nullptr, study->GetDialogTemplate(), study->GetDialogCaption(), study->Params());
                dialog.SetShowErrors(false);
                dialog.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << where;
                auto* spin = dialog.findChild<QAbstractSpinBox*>(spinName);
                ASSERT_NE(spin, nullptr) << where;
                auto* edit = dialog.findChild<QLineEdit*>(QString::number(pair.box));
                ASSERT_NE(edit, nullptr) << where;
                EXPECT_EQ(edit->parentWidget(), spin) << where << ": the arrows sit on the box itself";
                EXPECT_EQ(edit->text(), decimal ? QString::number(startValue, 'f', 2) : QString::number(start))
                    << where << ": shown as the box shows it";
                ASSERT_FALSE(UpArrowOf(spin).isEmpty()) << where;
                ClickUpArrow(spin);
                EXPECT_EQ(edit->text(), QString::number(start + 1)) << where;
                spin->setFocus();
                QTest::keyClick(spin, Qt::Key_Up);
                EXPECT_EQ(edit->text(), QString::number(start + 2)) << where;
                dialog.accept();
                EXPECT_EQ(dialog.result(), QDialog::Accepted) << where;
                EXPECT_EQ(valueOf(), start + 2) << where;
                restore();
            }
            // A decimal box left to itself keeps its decimals through OK.
            if (decimal) {
                CStudyParamsDlg dialog(nullptr, study->GetDialogTemplate(), study->GetDialogCaption(), study->Params());
                dialog.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << where;
                auto* edit = dialog.findChild<QLineEdit*>(QString::number(pair.box));
                edit->setText(QStringLiteral("61.8"));
                dialog.hide();
                dialog.show();
                EXPECT_EQ(edit->text(), QStringLiteral("61.8")) << where;
                dialog.accept();
                EXPECT_EQ(boxParam->DoubleValue(), 61.8) << where;
                restore();
            }
            // The arrows keep to the up-down's range at both ends.
            {
                CStudyParamsDlg dialog(nullptr, study->GetDialogTemplate(), study->GetDialogCaption(), study->Params());
                auto* spin = dialog.findChild<QAbstractSpinBox*>(spinName);
                ASSERT_NE(spin, nullptr) << where;
                auto* edit = dialog.findChild<QLineEdit*>(QString::number(pair.box));
                edit->setText(QString::number(pair.high - 1));
                QTest::keyClick(spin, Qt::Key_Up);
                QTest::keyClick(spin, Qt::Key_Up);
                EXPECT_EQ(edit->text(), QString::number(pair.high)) << where;
                edit->setText(QString::number(pair.low + 1));
                QTest::keyClick(spin, Qt::Key_Down);
                QTest::keyClick(spin, Qt::Key_Down);
                EXPECT_EQ(edit->text(), QString::number(pair.low)) << where;
                dialog.reject();
            }
            // Typed beyond the arrows' range at either end, or the box emptied, then Enter or a click
            // on OK (the box loses the focus first): the box's rule alone decides, on the text as
            // typed (an empty box reads 0, as it always has).
            for (const bool byEnter : {true, false})
            for (const QString& typed : {QString::number(pair.low - 1), QString::number(pair.high + 1), QString()}) {
                const std::string what = where + " \"" + typed.toStdString() + (byEnter ? "\" Enter" : "\" OK");
                MessageBoxRecorder boxes;
                CStudyParamsDlg dialog(nullptr, study->GetDialogTemplate(), study->GetDialogCaption(), study->Params());
                dialog.show();
                dialog.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog)) << what;
                auto* spin = dialog.findChild<QAbstractSpinBox*>(spinName);
                ASSERT_NE(spin, nullptr) << what;
                spin->setFocus();
                spin->findChild<QLineEdit*>()->selectAll();
                QTest::keyClick(spin, Qt::Key_Backspace);
                QTest::keyClicks(spin, typed);
                if (byEnter) {
                    QTest::keyClick(spin, Qt::Key_Return);
                } else {
                    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
                    QTest::mouseClick(ok, Qt::LeftButton);
                    ASSERT_FALSE(spin->hasFocus()) << what;
                }
                const int value = typed.toInt();
                const bool refused = decimal ? value < 0 || value > 100
                                             : boxParam->Kind() == kParamPositiveInt && value < 1;
                // A refused value is never the study's; the dialog is still open on it.
                EXPECT_EQ(valueOf(), refused ? startValue : double(value)) << what;
                EXPECT_EQ(dialog.result(), refused ? QDialog::Rejected : QDialog::Accepted) << what;
                ASSERT_EQ(boxes.boxes.size(), refused ? 1u : 0u) << what;
                if (refused) {
                    EXPECT_EQ(boxes.boxes[0].text.toStdString(),
                              (decimal ? "Provide a value between 0 and 100 for " : "Provide a value of 1 or greater for ")
                                  + boxParam->Name());
                }
                restore();
            }
        }
        // The up-downs still hold nothing and write nothing to the file.
        const std::string block = Written([&](QIODevice& f) { study->WriteBlock(f); });
        EXPECT_EQ(block.find("zz"), std::string::npos) << StudyTypeName(type);
    }
}

// Every indicator kind's parameters as its dialog and its <StudyFields> lines know them: identifier,
// name (the file key), kind and default, in list order after the two axis flags.
TEST(IndicatorStudiesTest, ParameterListsAndDefaults)
{
    struct Param {
        int id;
        const char* name;
        int kind;
        double defaultValue;   // the integer value, or the double value of kinds 6 and 10
    };
    const struct {
        int type;
        std::vector<Param> params;
    } kinds[] = {
        {kStudyVolume, {{1109, "Color", 3, 0}}},
        {kStudyOI, {{1109, "Color", 3, 0}}},
        {kStudyOBV, {{1109, "Color", 3, double(0xFF0000)}, {1122, "Thickness", 4, 1}}},
        {kStudyMOM, {
            {1108, "Length", 0, 12},
            {1110, "Source", 2, 2},
            {1109, "Display Color", 3, double(0xFF0000)},
            {1036, "Display Thickness", 4, 1},
            {1144, "Display Center Line", 5, 1},
            {1118, "Center Line Color", 3, 0},
            {1119, "Center Line Thickness", 4, 1},
            {1041, "zzz", 12, 0},
        }},
        {kStudyROC, {
            {1108, "Length", 0, 12},
            {1110, "Source", 2, 2},
            {1109, "Display Color", 3, double(0xFF0000)},
            {1036, "Display Thickness", 4, 1},
            {1144, "Display Center Line", 5, 1},
            {1118, "Center Line Color", 3, 0},
            {1119, "Center Line Thickness", 4, 1},
            {1041, "zz", 12, 0},
        }},
        {kStudyStoch, {
            {1111, "KLength", 0, 14},
            {1121, "KSmoothing", 8, 1},
            {1113, "KColor", 3, double(0xFF0000)},
            {1114, "KThickness", 4, 1},
            {1112, "DSmoothing", 8, 3},
            {1115, "DColor", 3, double(0x0000FF)},
            {1116, "DThickness", 4, 1},
            {1117, "Bands Upper", 8, 80},
            {1120, "Bands Lower", 8, 20},
            {1118, "Bands Color", 3, double(0x000000)},
            {1119, "Bands Thickness", 4, 1},
            {1324, "Histogram", 5, 0},
            {1323, "HiliteZone", 5, 0},
            {1122, "InsideZoneColor", 3, double(0x00FFFF)},
            {1123, "OutsideZoneColor", 3, double(0x000000)},
            {1041, "zzz", 12, 0},
            {1048, "zzz", 13, 0},
            {1043, "zzz", 13, 0},
            {1045, "zzz", 14, 0},
            {1047, "zzz", 14, 0},
        }},
        {kStudyChop, {
            {1108, "Length", 0, 14},
            {1109, "Color", 3, double(0xFF0000)},
            {1122, "Thickness", 4, 1},
            {1117, "Bands Upper", 6, 61.8},
            {1120, "Bands Lower", 6, 38.2},
            {1118, "Bands Color", 3, double(0x808080)},
            {1119, "Bands Thickness", 4, 1},
            {1323, "HiliteZone", 5, 0},
            {1123, "InsideZoneColor", 3, double(0x00FFFF)},
            {1124, "OutsideZoneColor", 3, double(0x000000)},
            {1041, "zzz", 12, 0},
        }},
        {kStudyRSI, {
            {1108, "Length", 0, 14},
            {1109, "Color", 3, double(0xFF0000)},
            {1122, "Thickness", 4, 1},
            {1117, "Bands Upper", 6, 70.0},
            {1120, "Bands Lower", 6, 30.0},
            {1118, "Bands Color", 3, double(0x000000)},
            {1119, "Bands Thickness", 4, 1},
            {1041, "zzz", 12, 0},
            {1043, "zzz", 14, 0},
            {1044, "zzz", 14, 0},
            {1348, "ShowHistogram", 5, 0},
            {1110, "DnColor", 3, double(0x0000FF)},
            {1323, "HiliteZone", 5, 0},
            {1344, "InsideZoneColor", 3, double(0x00FFFF)},
            {1345, "OutsideZoneColor", 3, double(0x000000)},
        }},
        {kStudyADX, {
            {1019, "DI Length", 0, 14},
            {1148, "DI Display", 5, 1},
            {1173, "+DI Color", 3, double(0xFF0000)},
            {1132, "-DI Color", 3, double(0x0000FF)},
            {1174, "DI Thickness", 4, 1},
            {1126, "ADX Smoothing", 8, 14},
            {1175, "ADX Color", 3, double(0xFF00FF)},
            {1176, "ADX Thickness", 4, 2},
            {1319, "Show ADX", 5, 1},
            {1020, "zzz", 12, 0},
            {1043, "zzz", 13, 0},
        }},
        {kStudyMACD, {
            {1125, "Length1", 0, 12},
            {1126, "Length2", 0, 26},
            {1110, "Source", 2, 2},
            {1253, "SimpleMA", 5, 0},
            {1130, "MACD Color", 3, double(0xFF0000)},
            {1131, "MACD Thickness", 4, 1},
            {1254, "Drop Lines", 5, 0},
            {1127, "Signal Smoothing", 8, 9},
            {1128, "Signal Color", 3, double(0x0000FF)},
            {1129, "Signal Thickness", 4, 1},
            {1144, "Display Center Line", 5, 1},
            {1118, "Center Line Color", 3, double(0x000000)},
            {1119, "Center Line Thickness", 4, 1},
            {1139, "HistogramDisplay", 5, 1},
            {1148, "HistogramOverlay", 5, 1},
            {1150, "Histogram Color", 3, double(0xFF00FF)},
            {1041, "zzz", 12, 0},
            {1042, "zzz", 12, 0},
            {1044, "zzz", 13, 0},
        }},
        {kStudyMov, {
            {1108, "Length", 0, 10},
            {1035, "Offset", 1, 0},
            {1110, "Source", 2, 2},
            {1119, "Exponential", 5, 0},
            {1109, "Color", 3, double(0xFF0000)},
            {1122, "Thickness", 4, 1},
            {1041, "zzz", 12, 0},
            {1042, "zzz", 15, 0},
        }},
        {kStudyBBand, {
            {1108, "Length", 0, 20},
            {1121, "Std Deviation", 10, 2.0},
            {1110, "Source", 2, 2},
            {1109, "Display Color", 3, double(0xFF0000)},
            {1036, "Display Thickness", 4, 1},
            {1124, "BasisDisplay", 5, 1},
            {1111, "Basis Color", 3, double(0x0000FF)},
            {1123, "Basis Thickness", 4, 1},
            {1041, "zzz", 12, 0},
        }},
        {kStudyDonchian, {
            {1108, "Length", 0, 20},
            {1035, "Offset", 1, 0},
            {1021, "Channels Color", 3, double(0x808000)},
            {1036, "Channels Thickness", 4, 1},
            {1124, "MidPointDisplay", 5, 1},
            {1111, "Midpoint Color", 3, double(0x808080)},
            {1123, "Midpoint Thickness", 4, 1},
            {1041, "zz", 12, 0},
            {1042, "zz", 15, 0},
        }},
        {kStudyEnvelope, {
            {1108, "MA Length", 0, 20},
            {1035, "MA Offset", 1, 0},
            {1110, "MA Source", 2, 2},
            {1119, "MAExponential", 5, 0},
            {1132, "Envelope Percent", 6, 10.0},
            {1109, "Envelope Color", 3, double(0xFF0000)},
            {1036, "Envelope Thickness", 4, 1},
            {1124, "BasisDisplay", 5, 1},
            {1111, "Basis Color", 3, double(0x0000FF)},
            {1123, "Basis Thickness", 4, 1},
            {1041, "zz", 12, 0},
            {1042, "zz", 15, 0},
        }},
        {kStudyPivotPoints, {
            {1378, "PivotColor", 3, double(0x000000)},
            {1369, "R1Color", 3, double(0xFF0000)},
            {1367, "R2Color", 3, double(0x0000FF)},
            {1372, "S1Color", 3, double(0xFF0000)},
            {1375, "S2Color", 3, double(0x0000FF)},
            {1379, "PivotThickness", 4, 1},
            {1370, "R1Thickness", 4, 1},
            {1368, "R2Thickness", 4, 1},
            {1373, "S1Thickness", 4, 1},
            {1376, "S2Thickness", 4, 1},
            {1380, "PivotShow", 5, 1},
            {1371, "R1Show", 5, 1},
            {1366, "R2Show", 5, 1},
            {1374, "S1Show", 5, 1},
            {1377, "S2Show", 5, 1},
        }},
        {kStudyDMAChannel, {
            {1108, "Length", 0, 6},
            {1035, "Offset", 1, 4},
            {1185, "Upper Color", 3, double(0x008000)},
            {1186, "Upper Thickness", 4, 1},
            {1418, "Lower Color", 3, double(0x0000FF)},
            {1188, "Lower Thickness", 4, 1},
            {1612, "Channel Display", 5, 1},
            {1613, "Channel Color", 3, double(0x00FFFF)},
            {1041, "zz", 12, 0},
            {1042, "zz", 15, 0},
        }},
        {kStudyATR, {
            {1108, "Length", 0, 14},
            {1035, "Offset", 1, 0},
            {1109, "Color", 3, double(0xFF0000)},
            {1122, "Thickness", 4, 1},
            {1041, "zzz", 12, 0},
            {1042, "zzz", 15, 0},
        }},
        {kStudyAD, {
            {1109, "Color", 3, double(0xFF0000)},
            {1122, "Thickness", 4, 1},
        }},
        {kStudyCCI, {
            {1108, "Length", 0, 14},
            {1110, "Source", 2, 6},
            {1109, "Color", 3, double(0xFF0000)},
            {1122, "Thickness", 4, 1},
            {1041, "zzz", 12, 0},
            {1117, "Bands Upper", 10, 100.0},
            {1120, "Bands Lower", 10, -100.0},
            {1118, "Bands Color", 3, double(0x000000)},
            {1119, "Bands Thickness", 4, 1},
            {1324, "Histogram", 5, 0},
        }},
    };
    for (const auto& k : kinds) {
        std::unique_ptr<CChartStudy> study = CreateStudyOfType(k.type, nullptr);
        ASSERT_NE(study, nullptr) << k.type;
        const auto& params = study->Params();
        ASSERT_EQ(params.size(), k.params.size() + 2) << StudyTypeName(k.type);
        EXPECT_EQ(params[0]->Id(), kParamIdAxisLeft);
        EXPECT_EQ(params[1]->Id(), kParamIdAxisRight);
        for (size_t i = 0; i < k.params.size(); ++i) {
            const Param& want = k.params[i];
            const CStudyParam& got = *params[i + 2];
            const std::string where = StudyTypeName(k.type) + " " + want.name;
            EXPECT_EQ(got.Id(), want.id) << where;
            EXPECT_EQ(got.Name(), want.name) << where;
            EXPECT_EQ(got.Kind(), want.kind) << where;
            const bool isDouble = want.kind == kParamPercent || want.kind == kParamDouble;
            EXPECT_EQ(isDouble ? got.DoubleValue() : double(got.IntValue()), want.defaultValue) << where;
        }
    }
}

// The check boxes whose texts the study dialogs give, as each reads in its kind's dialog (MACD's
// read "SimpleMA:"); the axis flags read "Left" and "Right" in every kind's.
TEST(IndicatorStudiesTest, DialogControlsReadTheirDesignedTexts)
{
    const struct {
        int study;
        int control;
        const char* text;
    } rows[] = {
        {kStudyMACD, 1253, "Simple Moving Average (Oscillator)"},
        {kStudyMACD, 1206, "Left"}, {kStudyMACD, 1207, "Right"},
        {kStudyMov, 1206, "Left"}, {kStudyMov, 1207, "Right"},
        {kStudyStoch, 1206, "Left"}, {kStudyRSI, 1207, "Right"},
        {kStudyCCI, 1206, "Left"}, {kStudyDMAChannel, 1207, "Right"},
    };
    for (const auto& row : rows) {
        std::unique_ptr<CChartStudy> study = CreateStudyOfType(row.study, nullptr);
        ASSERT_NE(study, nullptr) << row.study;
        CStudyParamsDlg dialog(nullptr, study->GetDialogTemplate(), study->GetDialogCaption(), study->Params());
        auto* box = dialog.findChild<QCheckBox*>(QString::number(row.control));
        ASSERT_NE(box, nullptr) << row.study << " " << row.control;
        EXPECT_EQ(box->text().toStdString(), row.text) << row.study << " " << row.control;
    }
}

// A line-width parameter is picked from widths drawn as lines, in every kind's dialog, and shows
// the study's width selected.
TEST(IndicatorStudiesTest, DialogWidthControlsDrawTheirWidths)
{
    for (int type : BuiltIndicatorTypes()) {
        std::unique_ptr<CChartStudy> study = CreateStudyOfType(type, nullptr);
        ASSERT_NE(study, nullptr) << type;
        CStudyParamsDlg dialog(nullptr, study->GetDialogTemplate(), study->GetDialogCaption(), study->Params());
        for (const auto& p : study->Params()) {
            if (p->Kind() != kParamLineWidth)
                continue;
            auto* combo = dialog.findChild<COwnerDrawCombo*>(QString::number(p->Id()));
            ASSERT_NE(combo, nullptr) << StudyTypeName(type) << " " << p->Name();
            EXPECT_EQ(combo->kind(), COwnerDrawCombo::Kind::LineWidth) << StudyTypeName(type) << " " << p->Name();
            EXPECT_EQ(combo->count(), 8);
            EXPECT_EQ(combo->currentData().toInt(), p->IntValue()) << StudyTypeName(type) << " " << p->Name();
        }
    }
}

// A study scrolled back before it can move (its data still on the way, as for a study added to a
// scrolled chart; or its pane not laid out yet, as for a chart reopened from its file, whose
// studies ask for their data before the view exists) ends on the same bars, in every record set
// it reads, as one scrolled back once its data came. The market answers on its own thread, so
// the first scroll is asked while the sets are still empty.
TEST(StudyScrollTest, ScrolledBeforeItCanMoveEveryRecordSetShowsTheBarsOfOneScrolledAfter)
{
    DravixClient client(tq::test::ThreadedMarket(20, 50.0));
    client.SimLogon("tester");
    CDravixFeed feed(&client);
    g_pDataFeed = &feed;
    studytest::Settings doc;
    doc.secondary = "MSFT";
    constexpr int kBack = -9;
    const struct {
        const char* name;
        std::function<std::unique_ptr<CChartStudy>()> make;
        size_t sets;
    } cases[] = {
        {"price", [&] { return CreateStudyOfType(kStudyPrice, &doc); }, 1},
        {"overlay", [&] { return std::make_unique<CPriceStudy>(1, &doc); }, 1},
        {"moving average", [&] { return CreateStudyOfType(kStudyMov, &doc); }, 1},
        {"volume", [&] { return CreateStudyOfType(kStudyVolume, &doc); }, 1},
        {"Bollinger bands", [&] { return CreateStudyOfType(kStudyBBand, &doc); }, 1},
        {"DMA channel", [&] { return CreateStudyOfType(kStudyDMAChannel, &doc); }, 2},
    };
    const auto holdsRecords = [](CChartStudy& s) {
        for (CFeedTRecordSet* set : s.RecordSets()) {
            CFeedReadLock lock(set);
            long first = 0, last = 0;
            if (!set || set->GetRecRange(&first, &last) == 0)
                return false;
        }
        return true;
    };
    // Each set's newest bar time (0 while it holds none).
    const auto newest = [](CChartStudy& s) {
        std::vector<DWORD> times;
        for (CFeedTRecordSet* set : s.RecordSets()) {
            CFeedReadLock lock(set);
            long first = 0, last = 0;
            DWORD t = 0;
            if (set->GetRecRange(&first, &last))
                set->GetETime(last, 0, &t);
            times.push_back(t);
        }
        return times;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layOut = [&](CChartStudy& s) {
            s.SetRects(WinRect{10, 10, 410, 310}, WinRect{}, WinRect{410, 0, 470, 0}, doc.spacing, 1);
        };
        const auto open = [&] {
            auto s = c.make();
            layOut(*s);
            s->SetSymbolInterval("IBM", "D", 0);
            return s;
        };
        auto after = open();
        ASSERT_TRUE(tq::test::waitFor([&] { return holdsRecords(*after); }));
        ASSERT_EQ(after->RecordSets().size(), c.sets);
        const std::vector<DWORD> unscrolled = newest(*after);
        after->ScrollX(kBack);
        ASSERT_TRUE(tq::test::waitFor([&] {
            const std::vector<DWORD> now = newest(*after);
            for (size_t i = 0; i < now.size(); ++i)
                if (now[i] >= unscrolled[i])
                    return false;
            return true;
        }));
        const std::vector<DWORD> expected = newest(*after);
        const auto showsExpected = [&](CChartStudy& s) {
            return tq::test::waitFor([&] { return newest(s) == expected; }) ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "newest bars " << ::testing::PrintToString(newest(s))
                                                    << ", expected " << ::testing::PrintToString(expected);
        };

        auto beforeData = open();
        beforeData->ScrollX(kBack);
        EXPECT_TRUE(showsExpected(*beforeData)) << "scrolled before its data";

        auto beforePane = c.make();
        beforePane->SetSymbolInterval("IBM", "D", 0);
        ASSERT_TRUE(tq::test::waitFor([&] { return holdsRecords(*beforePane); }));
        beforePane->ScrollX(kBack);
        layOut(*beforePane);
        EXPECT_TRUE(showsExpected(*beforePane)) << "scrolled before its pane";
    }
    g_pDataFeed = nullptr;
}

// A value the parameter dialog refuses is never the study's: walked over every study kind, each
// parameter that has a rule is given a value it refuses (a length of 0, a percentage over 100, no
// price field or width chosen) while every other control is changed to a value it takes; OK shows
// the refusal, and Cancel then leaves the study as it was before the dialog (its title and its
// block in the chart file), through the study's own Edit, as the chart and List Studies run it.
TEST(IndicatorStudiesTest, CancelAfterARefusedValueLeavesTheStudyAsItWas)
{
    // A value each rule refuses, typed or chosen as a user would.
    const auto refuse = [](QWidget* control, const CStudyParam& p) {
        if (auto* combo = qobject_cast<QComboBox*>(control))
            combo->setCurrentIndex(-1);
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(p.Kind() == kParamPercent ? QStringLiteral("100.5") : QStringLiteral("0"));
    };
    // Another value each control takes.
    const auto change = [](QWidget* control, const CStudyParam& p) {
        if (auto* combo = qobject_cast<QComboBox*>(control))
            combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
        else if (auto* check = qobject_cast<QCheckBox*>(control))
            check->setChecked(!check->isChecked());
        else if (auto* colour = qobject_cast<CColorButton*>(control))
            colour->SetColor(colour->Color() ^ 0x00FFFFFFu);
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(p.Kind() == kParamText ? QStringLiteral("x") : QStringLiteral("37"));
    };
    std::vector<std::string> refusedIn;
    for (int type = 0; type < kStudyTypeCount; ++type) {
        std::unique_ptr<CChartStudy> study = CreateStudyOfType(type, nullptr);
        ASSERT_NE(study, nullptr) << type;
        const std::string kind = StudyTypeName(type);
        std::vector<const CStudyParam*> ruled;
        for (const auto& p : study->Params())
            if (!p->IsSpinControl() && (p->Kind() == kParamPositiveInt || p->Kind() == kParamPercent
                                        || p->Kind() == kParamPriceField || p->Kind() == kParamLineWidth))
                ruled.push_back(p.get());
        // A kind with no parameter dialog edits nothing here: its Cancel is its own dialog's.
        if (!study->GetDialogTemplate())
            ruled.clear();
        for (const CStudyParam* bad : ruled) {
            const std::string what = kind + " " + bad->Name();
            const std::string title = study->GetTitle();
            const std::string block = Written([&](QIODevice& f) { study->WriteBlock(f); });
            MessageBoxRecorder boxes;
            bool refused = false, driven = false;
            QTimer poll;
            poll.setInterval(5);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto* dialog = qobject_cast<CStudyParamsDlg*>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                poll.stop();
                driven = true;
                for (const auto& p : study->Params()) {
                    QWidget* control = dialog->findChild<QWidget*>(QString::number(p->Id()));
                    if (!control || p->IsSpinControl())
                        continue;
                    if (p.get() == bad)
                        refuse(control, *p);
                    else
                        change(control, *p);
                }
                auto* buttons = dialog->findChild<QDialogButtonBox*>();
                QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
                refused = dialog->isVisible() && boxes.boxes.size() == 1;
                QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            });
            poll.start();
            EXPECT_EQ(study->EditProperties(nullptr), 2) << what;
            poll.stop();
            ASSERT_TRUE(driven) << what;
            EXPECT_TRUE(refused) << what;
            EXPECT_EQ(study->GetTitle(), title) << what;
            EXPECT_EQ(Written([&](QIODevice& f) { study->WriteBlock(f); }), block) << what;
            refusedIn.push_back(what);
        }
    }
    // The kinds the issue was met with are among those walked.
    for (const char* named : {"MACD Length1", "RSI Length"})
        EXPECT_NE(std::find(refusedIn.begin(), refusedIn.end(), std::string(named)), refusedIn.end()) << named;
}
