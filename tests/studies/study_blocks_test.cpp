// Study type table, factory, and the study blocks of the chart file: <BarBasics>, <StudyFields>
// and the blocks this build keeps for kinds it does not draw yet.

#include <gtest/gtest.h>

#include "studies/kept_study.h"
#include "studies/plugin_study.h"
#include "studies/price_study.h"
#include "studies/study_factory.h"
#include "study_test_util.h"

using studytest::OpenText;
using studytest::ScaleStudy;
using studytest::Written;

namespace {

TEST(StudyTypeTest, NamesBothWays)
{
    const char* names[] = {"Price", "Mov", "Volume", "OI", "Stoch", "OBV", "Chop", "MOM", "ROC", "RSI",
                           "ADX", "MACD", "BBand", "Donchian", "Envelope", "Plugin", "Expression",
                           "FormulaStudy", "PivotPoints", "ColorStudy", "DMAChannel", "ATR", "AD", "CCI"};
    for (int type = 0; type < 24; ++type) {
        EXPECT_EQ(StudyTypeName(type), names[type]);
        EXPECT_EQ(StudyTypeFromName(names[type]), type);
    }
    for (int type : {24, -1, 100}) {
        EXPECT_EQ(StudyTypeName(type), "");
    }
    for (const char* name : {"price", "PRICE", "", "Price ", "Colorstudy", "Unknown"}) {
        EXPECT_EQ(StudyTypeFromName(name), 24) << name;
    }
}

TEST(StudyFactoryTest, MadeByTypeAndByName)
{
    studytest::Settings doc;
    auto price = CreateStudyOfType(0, &doc);
    ASSERT_TRUE(price);
    auto* ps = dynamic_cast<CPriceStudy*>(price.get());
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->GetOverlayIndex(), 0);
    EXPECT_TRUE(ps->IsOnPriceScale());
    EXPECT_EQ(price->GetStudyTypeName(), "Price");

    EXPECT_EQ(CreateStudyOfType(24, &doc), nullptr);
    EXPECT_EQ(CreateStudyOfType(-1, &doc), nullptr);

    // Kinds not built yet are held by a kept study of their type.
    for (int type = 1; type < 24; ++type) {
        auto s = CreateStudyOfType(type, &doc);
        ASSERT_TRUE(s) << type;
        EXPECT_EQ(s->GetStudyType(), type);
        EXPECT_EQ(s->GetStudyTypeName(), StudyTypeName(type));
        EXPECT_EQ(StudyKindIsBuilt(type), dynamic_cast<CKeptStudy*>(s.get()) == nullptr);
    }

    auto byName = CreateStudyForBlock("Price", &doc);
    EXPECT_NE(dynamic_cast<CPriceStudy*>(byName.get()), nullptr);
    auto plugin = CreateStudyForBlock("Plugin", &doc);
    EXPECT_EQ(plugin->GetStudyType(), kStudyPlugin);
    // A name no kind has is kept as written, type 24, and never becomes a price study.
    auto lower = CreateStudyForBlock("price", &doc);
    ASSERT_NE(dynamic_cast<CKeptStudy*>(lower.get()), nullptr);
    EXPECT_EQ(lower->GetStudyType(), 24);
    EXPECT_EQ(lower->GetStudyTypeName(), "price");
}

// Every type of the table is made as the same kind whether asked by its number or by the name
// a chart file writes for it; "Plugin" is a plug-in study bound to no library yet.
TEST(StudyFactoryTest, EveryTypeIsTheSameKindByNumberAndByName)
{
    studytest::Settings doc;
    for (int type = 0; type < kStudyTypeCount; ++type) {
        SCOPED_TRACE(StudyTypeName(type));
        const auto byType = CreateStudyOfType(type, &doc);
        const auto byName = CreateStudyForBlock(StudyTypeName(type), &doc);
        ASSERT_TRUE(byType && byName);
        EXPECT_EQ(typeid(*byType), typeid(*byName));
        EXPECT_EQ(byType->GetStudyType(), type);
        EXPECT_EQ(dynamic_cast<CKeptStudy*>(byType.get()), nullptr);
    }
    const auto plugin = CreateStudyOfType(kStudyPlugin, &doc);
    EXPECT_NE(dynamic_cast<CPluginStudy*>(plugin.get()), nullptr);
}

TEST(StudyBlocksTest, BarBasicsWrittenAndReadBack)
{
    ScaleStudy s;
    s.SetPaneId(2);
    s.SetDrawRange(12.5, 99.125);
    s.SetInvertScale(1);
    const std::string text = Written([&](QIODevice& f) { s.WriteBarBasics(f); });
    EXPECT_EQ(text,
              "<BarBasics>\nPaneID=2\nDrawMin=99.1250\nDrawMax=12.5000\nShowInCursorWindow=Yes\n"
              "ShowStudyLabel=Yes\nInvertScale=Yes\n</BarBasics>\n");

    ScaleStudy r;
    QByteArray bytes;
    QBuffer buffer;
    OpenText(buffer, bytes, text + "next\n");
    r.ReadBarBasics(buffer, 1.07);
    EXPECT_EQ(r.GetPaneId(), 2);
    double bottom = 0, top = 0;
    r.GetDrawRange(&bottom, &top);
    EXPECT_EQ(bottom, 99.125);   // stored as read: nothing is swapped again
    EXPECT_EQ(top, 12.5);
    EXPECT_EQ(r.IsInverted(), 1);
    EXPECT_EQ(ReadRecordLine(buffer), "next");
}

// A damaged scale reads as a missing one: no bound that no drawing can place.
TEST(StudyBlocksTest, ADamagedDrawRangeReadsAsZero)
{
    ScaleStudy r;
    QByteArray bytes;
    QBuffer buffer;
    OpenText(buffer, bytes, "<BarBasics>\nPaneID=1\nDrawMin=nan\nDrawMax=1e999\n</BarBasics>\n");
    r.ReadBarBasics(buffer, 1.07);
    double bottom = -1, top = -1;
    r.GetDrawRange(&bottom, &top);
    EXPECT_EQ(bottom, 0.0);
    EXPECT_EQ(top, 0.0);
}

TEST(StudyBlocksTest, BarBasicsReadingTable)
{
    const struct {
        const char* name;
        double version;
        const char* text;
        int pane, cursor, label, inverted;
        const char* next;   // the line read after the block
    } rows[] = {
        {"keys any case and order", 1.07,
         "<BarBasics>\nshowstudylabel=no\npaneid=3\nInvertScale=yes\nUnknown=1\n</BarBasics>\nX\n", 3, 1, 0, 1, "X"},
        {"tag other case: nothing read, line lost", 1.07,
         "<barbasics>\nPaneID=3\n</BarBasics>\n", -1, 1, 1, 0, "PaneID=3"},
        {"empty line ends the block", 1.07, "<BarBasics>\nPaneID=1\n\nShowStudyLabel=No\n", 1, 1, 1, 0,
         "ShowStudyLabel=No"},
        {"1.01 positional", 1.01, "PaneID=4\nDrawMin=1\nDrawMax=2\nShowInCursorWindow=No\n", 4, 1, 1, 0,
         "ShowInCursorWindow=No"},
        {"1.02 adds cursor flag", 1.02, "PaneID=4\nDrawMin=1\nDrawMax=2\nS=No\nShowStudyLabel=No\n", 4, 0, 1, 0,
         "ShowStudyLabel=No"},
        {"1.05 adds label flag", 1.05, "PaneID=4\nDrawMin=1\nDrawMax=2\nS=No\nL=No\nInvertScale=Yes\n", 4, 0, 0, 0,
         "InvertScale=Yes"},
    };
    for (const auto& r : rows) {
        ScaleStudy s;
        QByteArray bytes;
        QBuffer buffer;
        OpenText(buffer, bytes, r.text);
        s.ReadBarBasics(buffer, r.version);
        EXPECT_EQ(s.GetPaneId(), r.pane) << r.name;
        EXPECT_EQ(s.ShowsInCursorWindow(), r.cursor) << r.name;
        EXPECT_EQ(s.ShowsStudyLabel(), r.label) << r.name;
        EXPECT_EQ(s.IsInverted(), r.inverted) << r.name;
        EXPECT_EQ(ReadRecordLine(buffer), r.next) << r.name;
    }
}

TEST(StudyBlocksTest, StudyFieldsRoundTripAndMatching)
{
    ScaleStudy s;
    s.AddParam(1300, kParamPositiveInt, 14, "Length");
    s.AddParam(1301, kParamSpin1000, 0, "zzz");
    s.AddParamDouble(1302, kParamPercent, 2.5, "Percent");
    s.AddParam(1303, kParamColor, int(0xFF0000FFu), "Color");
    const std::string text = Written([&](QIODevice& f) { s.WriteStudyFields(f); });
    EXPECT_EQ(text, "<StudyFields>\n    AxisLeft=0\n    AxisRight=1\n    Length=14\n    Percent=2.5000\n"
                    "    Color=-16776961\n<End>\n");

    ScaleStudy r;
    r.AddParam(1300, kParamPositiveInt, 1, "Length");
    r.AddParam(1301, kParamSpin1000, 0, "zzz");
    r.AddParamDouble(1302, kParamPercent, 0, "Percent");
    r.AddParam(1303, kParamColor, 0, "Color");
    QByteArray bytes;
    QBuffer buffer;
    // Tags in any case; keys trimmed and matched ignoring case; unknown keys and spin lines
    // change nothing.
    OpenText(buffer, bytes,
             "<STUDYFIELDS>\n    length=21\n  AXISLEFT =1\n    zzz=9\n    Other=5\n    Color=-16776961\n<end>\nX\n");
    r.ReadStudyFields(buffer);
    EXPECT_EQ(r.FindParam(1300)->IntValue(), 21);
    EXPECT_EQ(r.UsesLeftAxis(), 1);
    EXPECT_EQ(r.FindParam(1301)->IntValue(), 0);
    EXPECT_EQ(r.FindParam(1302)->DoubleValue(), 0.0);   // missing: default kept
    EXPECT_EQ(uint32_t(r.FindParam(1303)->IntValue()), 0xFF0000FFu);
    EXPECT_EQ(ReadRecordLine(buffer), "X");

    // Without the opening tag nothing is read and the line stays; end of file ends a block.
    QBuffer noTag;
    QByteArray noTagBytes;
    OpenText(noTag, noTagBytes, "    Length=5\n");
    r.ReadStudyFields(noTag);
    EXPECT_EQ(r.FindParam(1300)->IntValue(), 21);
    EXPECT_EQ(ReadRecordLine(noTag), "    Length=5");
    QBuffer eof;
    QByteArray eofBytes;
    OpenText(eof, eofBytes, "<StudyFields>\n    Length=6");
    r.ReadStudyFields(eof);
    EXPECT_EQ(r.FindParam(1300)->IntValue(), 6);
}

TEST(StudyBlocksTest, PriceStudyWritesBarBasicsOnly)
{
    studytest::Settings doc;
    CPriceStudy p(0, &doc);
    p.SetPaneId(0);
    const std::string text = Written([&](QIODevice& f) { p.WriteBlock(f); });
    EXPECT_EQ(text, "<BarBasics>\nPaneID=0\nDrawMin=0.0000\nDrawMax=0.0000\nShowInCursorWindow=Yes\n"
                    "ShowStudyLabel=Yes\nInvertScale=No\n</BarBasics>\n");
    CPriceStudy r(0, &doc);
    QByteArray bytes;
    QBuffer buffer;
    OpenText(buffer, bytes, "<BarBasics>\nPaneID=1\nShowStudyLabel=No\n</BarBasics>\n<end>\n");
    EXPECT_EQ(r.ReadBlock(buffer, 1.07), 1);
    EXPECT_EQ(r.GetPaneId(), 1);
    EXPECT_EQ(r.ShowsStudyLabel(), 0);
    EXPECT_EQ(ReadRecordLine(buffer), "<end>");

    // The scale menu's toggle: stored as 0 or 1 and written with the block.
    p.SetShowStudyLabel(0);
    EXPECT_NE(Written([&](QIODevice& f) { p.WriteBlock(f); }).find("ShowStudyLabel=No\n"), std::string::npos);
    p.SetShowStudyLabel(5);
    EXPECT_EQ(p.ShowsStudyLabel(), 1);
}

// A kept block is written back as it was read.
TEST(StudyBlocksTest, KeptBlocksPassThrough)
{
    const struct {
        const char* name;
        const char* type;
        double version;
        const char* block;
        const char* written;   // null: the block itself
    } rows[] = {
        {"indicator", "FutureIndicator", 1.07,
         "<BarBasics>\nPaneID=1\nDrawMin=0.0000\nDrawMax=0.0000\nShowInCursorWindow=Yes\nShowStudyLabel=Yes\n"
         "InvertScale=No\n</BarBasics>\n<StudyFields>\n    AxisLeft=0\n    AxisRight=1\n    Length=10\n<End>\n",
         nullptr},
        {"a kind with its own block", "FutureExpression", 1.07,
         "<BarBasics>\nPaneID=2\nDrawMin=1.0000\nDrawMax=2.0000\nShowInCursorWindow=No\nShowStudyLabel=Yes\n"
         "InvertScale=No\n</BarBasics>\n<BarExpression>\nExprName=Spread\n<ExpressionExpression>\n<StartExpr>\n"
         "Close - Open\n\n<EndExpr>\n</BarExpression>\n",
         nullptr},
        {"name no kind has, no <BarBasics>", "Mystery", 1.07, "Whatever=1\nMore=2\n", nullptr},
        {"old positional basics become keyed", "FutureFormula", 1.05,
         "PaneID=3\nDrawMin=30\nDrawMax=70\nShowInCursorWindow=Yes\nShowStudyLabel=No\n<StudyFields>\n    Length=14\n<End>\n",
         "<BarBasics>\nPaneID=3\nDrawMin=30.0000\nDrawMax=70.0000\nShowInCursorWindow=Yes\nShowStudyLabel=No\n"
         "InvertScale=No\n</BarBasics>\n<StudyFields>\n    Length=14\n<End>\n"},
    };
    studytest::Settings doc;
    for (const auto& r : rows) {
        auto study = CreateStudyForBlock(r.type, &doc);
        QByteArray bytes;
        QBuffer buffer;
        OpenText(buffer, bytes, std::string(r.block) + "<end>\n<Study>\n");
        EXPECT_EQ(study->ReadBlock(buffer, r.version), 1) << r.name;
        EXPECT_EQ(ReadRecordLine(buffer), "<end>") << r.name << ": the framing's line stays for the reader";
        EXPECT_EQ(study->GetStudyTypeName(), r.type);
        const std::string out = Written([&](QIODevice& f) { study->WriteBlock(f); });
        EXPECT_EQ(out, r.written ? r.written : r.block) << r.name;
    }
}

TEST(StudyBlocksTest, KeptBlockFollowsItsPaneAndStopsAtTheSectionEnd)
{
    studytest::Settings doc;
    auto study = CreateStudyForBlock("FutureColor", &doc);
    QByteArray bytes;
    QBuffer buffer;
    // A damaged block without its "<end>": the section's closing line is not swallowed.
    OpenText(buffer, bytes, "<BarBasics>\nPaneID=2\n</BarBasics>\n<StudyFields>\n<End>\n[/Chart]\n");
    study->ReadBlock(buffer, 1.07);
    EXPECT_EQ(study->GetPaneId(), 2);
    EXPECT_EQ(ReadRecordLine(buffer), "[/Chart]");
    study->SetPaneId(1);   // a pane above was removed
    const std::string out = Written([&](QIODevice& f) { study->WriteBlock(f); });
    EXPECT_NE(out.find("PaneID=1\n"), std::string::npos);
    EXPECT_NE(out.find("<StudyFields>\n<End>\n"), std::string::npos);
}

TEST(StudyBlocksTest, FreshKeptStudiesWriteABlockTheirKindCanRead)
{
    studytest::Settings doc;
    // A kept study made from scratch (every kind with parameters is built now).
    auto volume = std::make_unique<CKeptStudy>("DMAChannel");
    volume->SetPaneId(1);
    const std::string text = Written([&](QIODevice& f) { volume->WriteBlock(f); });
    EXPECT_EQ(text, "<BarBasics>\nPaneID=1\nDrawMin=0.0000\nDrawMax=0.0000\nShowInCursorWindow=Yes\n"
                    "ShowStudyLabel=Yes\nInvertScale=No\n</BarBasics>\n<StudyFields>\n<End>\n");
    // Read back by a built-in kind's reader, nothing beyond the block is consumed.
    ScaleStudy reader;
    QByteArray bytes;
    QBuffer buffer;
    OpenText(buffer, bytes, text + "<end>\n");
    reader.ReadBlock(buffer, 1.07);
    EXPECT_EQ(reader.GetPaneId(), 1);
    EXPECT_EQ(ReadRecordLine(buffer), "<end>");

    auto formula = CreateStudyOfType(kStudyFormula, &doc);
    const std::string f = Written([&](QIODevice& file) { formula->WriteBlock(file); });
    EXPECT_EQ(f.find("<StudyFields>"), std::string::npos);
    // Kept studies never ask the feed for data.
    volume->SetSymbolInterval("IBM", "D", 0);
    EXPECT_EQ(volume->GetRecordSet(), nullptr);
    EXPECT_EQ(volume->GetSymbol(), "IBM");
}

TEST(StudyBlocksTest, KeptBlockOnASequentialDevice)
{
    // A device that cannot seek (a pipe) gets the framing's line pushed back.
    class Pipe final : public QIODevice {
    public:
        explicit Pipe(QByteArray data) : m_data(std::move(data)) {}
        bool isSequential() const override { return true; }
        qint64 bytesAvailable() const override { return m_data.size() + QIODevice::bytesAvailable(); }

    protected:
        qint64 readData(char* out, qint64 max) override
        {
            const qint64 n = std::min<qint64>(max, m_data.size());
            memcpy(out, m_data.constData(), size_t(n));
            m_data.remove(0, n);
            return n;
        }
        qint64 writeData(const char*, qint64) override { return -1; }

    private:
        QByteArray m_data;
    };
    studytest::Settings doc;
    auto study = CreateStudyForBlock("CCI", &doc);
    Pipe pipe("<BarBasics>\nPaneID=1\n</BarBasics>\n<end>\nafter\n");
    pipe.open(QIODevice::ReadOnly);
    study->ReadBlock(pipe, 1.07);
    EXPECT_EQ(ReadRecordLine(pipe), "<end>");
    EXPECT_EQ(ReadRecordLine(pipe), "after");
}

} // namespace
