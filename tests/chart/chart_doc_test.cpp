// The chart document: panes, links, commands and the chart section of chart files.

#include "chart/chart_doc.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <climits>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "formula/overlay_symbol_table.h"
#include "studies/chart_study.h"
#include "studies/price_study.h"

namespace {

// Stores the document into an in-memory buffer (the second Serialize argument true means writing)
// and returns every byte written. The length is kept, so NUL bytes in the output survive the
// conversion.
std::string Write(CChartDoc& doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    doc.Serialize(buffer, true);
    return buffer.data().toStdString();
}

// Loads the document from the given text through a read-only buffer (Serialize with false). The
// byte array is built from the whole std::string, so embedded NULs reach the reader as they are.
void Read(CChartDoc& doc, const std::string& text)
{
    QByteArray bytes = QByteArray::fromStdString(text);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    doc.Serialize(buffer, false);
}

// Lines of a written section that start with the key (and "=").
std::vector<std::string> LinesOf(const std::string& text, const std::string& key)
{
    // Splits on '\n' and keeps each line that begins with key followed by '='. For
    // "Pane(1)=80,0\nPane(2)=20,0\n" and key "Pane(1)", only "Pane(1)=80,0" is returned. A last
    // line without a newline is still checked, because end falls back to the text's size.
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        // rfind starting at position 0 can only match at the start, so this is a prefix test.
        // Adding "=" keeps key "Interval" from matching a line such as "IntervalX=".
        if (line.rfind(key + "=", 0) == 0)
            out.push_back(line);
        // When end was set to the text's size, pos moves past it and the loop stops. A trailing
        // newline therefore adds no empty line.
        pos = end + 1;
    }
    return out;
}

// A section with the given lines between the opening and the closing line.
std::string Section(const std::string& body, const char* open = "[Chart]", const char* close = "[/Chart]")
{
    // No newline is added between body and the closing line, so every body must end with its own
    // '\n'. The defaults frame a current-style chart section.
    return std::string(open) + "\n" + body + close + "\n";
}

// Two panes with shares 70 and 30, the second marked common-scale (",1"). The price study is in
// pane 0 and an RSI study in pane 1 with one field. Later tests rely on each pane holding exactly
// one study.
const char* kTwoStudies =
    "FileVersion=1.07\n<PaneDefs>\nPane(1)=70,0\nPane(2)=30,1\n<end>\n"
    "<Study>\nStudyType=Price\n<BarBasics>\nPaneID=0\n</BarBasics>\n<end>\n"
    "<Study>\nStudyType=RSI\n<BarBasics>\nPaneID=1\n</BarBasics>\n<StudyFields>\nLength=14\n</StudyFields>\n<end>\n";

// The overlay symbol table is a process-wide singleton, so entries and defaults added by one test
// would change the overlay lookups of the next. TearDown empties all three parts after each test.
class ChartDocTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        COverlaySymbolTable::Instance().m_entries.clear();
        COverlaySymbolTable::Instance().m_defaultSecondary.clear();
        COverlaySymbolTable::Instance().m_defaultTertiary.clear();
    }
};

TEST_F(ChartDocTest, NewChartHasPriceAndVolumePanesOfEightyAndTwenty)
{
    CChartDoc doc;
    // OnNewDocument must build the default layout; without it the pane and study lists would not
    // have these sizes.
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_EQ(doc.Panes().size(), 2u);
    EXPECT_EQ(doc.Panes()[0].share, 80);
    EXPECT_EQ(doc.Panes()[1].share, 20);
    ASSERT_EQ(doc.StudyCount(), 2);
    EXPECT_EQ(doc.GetStudy(0)->GetStudyType(), kStudyPrice);
    EXPECT_EQ(doc.GetStudy(0)->GetPaneId(), 0);
    EXPECT_EQ(doc.GetStudy(1)->GetStudyTypeName(), "Volume");
    EXPECT_EQ(doc.GetStudy(1)->GetPaneId(), 1);
    // Without a view the shares go to the file as they are.
    const std::string text = Write(doc);
    // Each pane line is "Pane(n)=share,commonScale", numbered from 1, and the list closes with
    // "<end>".
    EXPECT_NE(text.find("<PaneDefs>\nPane(1)=80,0\nPane(2)=20,0\n<end>\n"), std::string::npos);
}

TEST_F(ChartDocTest, WrittenSectionReadsBackToTheSameText)
{
    CChartDoc doc;
    // The studies and panes come from a read section, so the round trip below also covers the
    // study blocks and pane definitions.
    Read(doc, Section(kTwoStudies));
    ChartSettings& s = doc.Settings();
    s.series[0].chartType = 1;
    s.series[1].lineColor = 255;
    s.series[2].axisScaleType = 2;
    s.series[0].barWidth = 3;
    s.BarSpacing = 9;
    s.ChartBG = 0;
    // The largest 32-bit unsigned value, to show a colour field keeps the full unsigned range
    // through a write and a read.
    s.GridColor = 4294967295u;
    s.SibAutoCycle = 3;
    s.LogScale = 1;
    s.DisplayCopyright = 0;
    s.ChartOffset = -20;
    s.SymTabVisible = 1;
    s.CursorWndRect = {5, 6, 100, 70};
    s.ChartFont.setFaceName("DejaVu Sans");
    s.ChartFont.lfHeight = -13;
    s.Symbol = "NYSE:IBM";
    s.Interval = "15";
    const std::string first = Write(doc);

    CChartDoc copy;
    Read(copy, first);
    // A second document read from the first output must write exactly the same bytes. This catches
    // any key that is written but not read back, or read into a different field.
    EXPECT_EQ(Write(copy), first);
    EXPECT_EQ(copy.Settings().series[0].chartType, 1);
    EXPECT_EQ(copy.Settings().GridColor, 4294967295u);
    EXPECT_EQ(copy.Settings().SibAutoCycle, 3);
    EXPECT_EQ(copy.GetSymbol(), "NYSE:IBM");
    EXPECT_EQ(copy.GetInterval(), "15");
    EXPECT_EQ(copy.Settings().ChartFont.faceName(), "DejaVu Sans");
    ASSERT_EQ(copy.Panes().size(), 2u);
    EXPECT_EQ(copy.Panes()[1].commonScale, 1);
    EXPECT_EQ(copy.Panes()[0].studyCount, 1);
    EXPECT_EQ(copy.Panes()[1].studyCount, 1);
    // The RSI block (a kind drawn by a later build) comes back unchanged.
    EXPECT_NE(first.find("StudyType=RSI\n"), std::string::npos);
    EXPECT_NE(first.find("Length=14\n"), std::string::npos);
}

TEST_F(ChartDocTest, EachSeriesKeepsItsNineKeysTogetherAndKeyByKeyFilesStillRead)
{
    // A section as earlier builds wrote it: each key for series 0, 1 and 2 before the next key.
    const char* keyByKey =
        "FileVersion=1.07\n"
        "ChartType=0,Candle\nChartType=1,Line\nChartType=2,BarChart\n"
        "BarPosColor=0,10\nBarPosColor=1,11\nBarPosColor=2,12\n"
        "BarNegColor=0,20\nBarNegColor=1,21\nBarNegColor=2,22\n"
        "CandlePosColor=0,30\nCandlePosColor=1,31\nCandlePosColor=2,32\n"
        "CandleNegColor=0,40\nCandleNegColor=1,41\nCandleNegColor=2,42\n"
        "LineColor=0,50\nLineColor=1,51\nLineColor=2,52\n"
        "TextColor=0,60\nTextColor=1,61\nTextColor=2,62\n"
        "AxisScaleType=0,LI\nAxisScaleType=1,I\nAxisScaleType=2,RD\n"
        "BarWidth=0,3\nBarWidth=1,4\nBarWidth=2,5\n"
        "Symbol=IBM\n";
    // Per series, the ChartType name and the AxisScaleType name written in the key-by-key text
    // above, so the expected text uses the same values.
    const char* names[3][2] = {{"Candle", "LI"}, {"Line", "I"}, {"BarChart", "RD"}};
    // The expected output groups the nine keys per series: series 0's keys, then series 1's, then
    // series 2's. The values are the same as in the key-by-key input.
    std::string seriesBySeries = "[Chart]\nFileVersion=1.07\n";
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        seriesBySeries += "ChartType=" + n + "," + names[i][0] + "\n";
        const char* colours[] = {"BarPosColor", "BarNegColor", "CandlePosColor", "CandleNegColor", "LineColor", "TextColor"};
        for (int k = 0; k < 6; ++k)
            seriesBySeries += std::string(colours[k]) + "=" + n + "," + std::to_string(10 * (k + 1) + i) + "\n";
        seriesBySeries += "AxisScaleType=" + n + "," + names[i][1] + "\n";
        seriesBySeries += "BarWidth=" + n + "," + std::to_string(3 + i) + "\n";
    }
    seriesBySeries += "Symbol=IBM\n";

    CChartDoc doc;
    Read(doc, Section(keyByKey));
    // Read from the key-by-key layout, "Line" gives chart type 2 and "LI" gives axis scale type 1.
    // These are the values the check asserts.
    EXPECT_EQ(doc.Settings().series[1].chartType, 2);
    EXPECT_EQ(doc.Settings().series[2].candleNegColor, 42u);
    EXPECT_EQ(doc.Settings().series[0].axisScaleType, 1);
    const std::string first = Write(doc);
    // A prefix test: the written text must begin with the series-by-series block, with Symbol
    // directly after it. On failure the message shows as many leading characters as the expected
    // block holds.
    EXPECT_EQ(first.rfind(seriesBySeries, 0), 0u) << first.substr(0, seriesBySeries.size());

    CChartDoc again;
    Read(again, first);
    // Reading the new layout and writing again must give the same bytes, so both layouts read into
    // the same settings.
    EXPECT_EQ(Write(again), first);
}

TEST_F(ChartDocTest, KeyLinesReadAsTheirTablesSay)
{
    struct Case {
        const char* body;
        std::function<bool(const CChartDoc&)> check;
    } cases[] = {
        {"BarSpacing=0\n", [](const CChartDoc& d) { return d.Settings().BarSpacing == 2; }},
        // Colours as every record reads them: the whole unsigned range, a negative value as its
        // 32-bit pattern, and a value no colour can hold as 0.
        {"LineColor=0,99999999999\n", [](const CChartDoc& d) { return d.Settings().series[0].lineColor == 0; }},
        {"LineColor=1,4294967295\n",
         [](const CChartDoc& d) { return d.Settings().series[1].lineColor == 4294967295u; }},
        {"ChartBG=12345678901\n", [](const CChartDoc& d) { return d.Settings().ChartBG == 0; }},
        {"GridColor=-1\n", [](const CChartDoc& d) { return d.Settings().GridColor == 4294967295u; }},
        {"BarSpacing=-3\n", [](const CChartDoc& d) { return d.Settings().BarSpacing == 2; }},
        {"BarWidth=0,0\n", [](const CChartDoc& d) { return d.Settings().series[0].barWidth == 1; }},
        {"FileVersion=1.05\nTextColor=255\n", [](const CChartDoc& d) { return d.Settings().series[0].textColor == 255; }},
        {"FileVersion=1.07\nTextColor=1,255\n",
         [](const CChartDoc& d) { return d.Settings().series[1].textColor == 255 && d.Settings().series[0].textColor == 0; }},
        {"TextColor=1,255\nFileVersion=1.07\n",   // before the version: the single-value form
         [](const CChartDoc& d) { return d.Settings().series[0].textColor == 1 && d.Settings().series[1].textColor == 0; }},
        {"symbol=MSFT\n", [](const CChartDoc& d) { return d.GetSymbol() == "MSFT"; }},
        {"ChartType=2,Candle\n", [](const CChartDoc& d) { return d.Settings().series[2].chartType == 1; }},
        {"ChartType=0,candle\n", [](const CChartDoc& d) { return d.Settings().series[0].chartType == 0; }},
        {"ChartType=5,Line\nBarWidth=-1,7\n",   // outside the three series: nothing changes
         [](const CChartDoc& d) {
             // Neither the out-of-range ChartType nor the negative BarWidth series index may
             // change anything. Every bar width stays 1 and series 1 keeps chart type 2.
             for (const auto& s : d.Settings().series)
                 if (s.barWidth != 1)
                     return false;
             return d.Settings().series[1].chartType == 2;
         }},
        {"AxisScaleType=0,LI\n", [](const CChartDoc& d) { return d.Settings().series[0].axisScaleType == 1; }},
        {"SibAutoCycle=IntervalSymbol\n", [](const CChartDoc& d) { return d.Settings().SibAutoCycle == 4; }},
        {"SibAutoCycle=Sideways\n", [](const CChartDoc& d) { return d.Settings().SibAutoCycle == 0; }},
        {"AutoScale=no\nGrid0=YES\n", [](const CChartDoc& d) { return !d.Settings().AutoScale && d.Settings().Grid0; }},
        {"NonBreakoutColor=123\nCursorWindowFG=7\n",
         [](const CChartDoc& d) { return d.Settings().NonBreakoutColor == 123 && d.Settings().CursorWindowFG == 7; }},
        {"Interval=D\n\nSymbol=LATE\n",   // an empty line ends the section
         [](const CChartDoc& d) { return d.GetInterval() == "D" && d.GetSymbol().empty(); }},
        {"<SymTabList>\nIBM\n\n</SymTabList>\nSymbol=AFTER\n",   // inside a list it ends the list only
         [](const CChartDoc& d) { return d.StoredTabs().symbolTabs == std::vector<std::string>{"IBM"} && d.GetSymbol() == "AFTER"; }},
        {"<PaneDefs>\nPane(7)=55,1x\nPane(1)=45\n<END>\n",
         [](const CChartDoc& d) {
             // Panes are taken in the order their lines appear, not by the number in "Pane(n)".
             // "55,1x" still reads a common-scale flag of 1, a line with no second field gives 0,
             // and the upper-case "<END>" closes the list. A pane read from a file starts with no
             // studies counted.
             return d.Panes().size() == 2 && d.Panes()[0].share == 55 && d.Panes()[0].commonScale == 1
                 && d.Panes()[1].commonScale == 0 && d.Panes()[0].studyCount == 0;
         }},
    };
    for (const Case& c : cases) {
        CChartDoc doc;
        // Each case gets a fresh document, so no setting from an earlier case can satisfy a later
        // check.
        Read(doc, Section(c.body));
        EXPECT_TRUE(c.check(doc)) << c.body;
    }
}

TEST_F(ChartDocTest, OlderSpellingReadsAndTheWriterUsesThePlainOne)
{
    CChartDoc doc;
    // The section opened with the older name is read, and the Symbol line after its closing line
    // is not.
    Read(doc, "[VqChart]\nSymbol=QQQ\n[/VqChart]\nSymbol=NOT\n");
    EXPECT_EQ(doc.GetSymbol(), "QQQ");
    const std::string text = Write(doc);
    // Whatever name the file was read under, the writer opens with the plain section name followed
    // directly by the file version.
    EXPECT_EQ(text.rfind("[Chart]\nFileVersion=1.07\n", 0), 0u);
    EXPECT_NE(text.find("[/Chart]\n"), std::string::npos);
}

TEST_F(ChartDocTest, ForeignFileIsRefusedWithAMessageAndNoChange)
{
    // The recorder captures each message box raised while it exists, so the test can count the
    // boxes and check their text.
    MessageBoxRecorder boxes;
    CChartDoc doc;
    doc.Settings().Symbol = "KEEP";
    // A file whose first section belongs to another document kind must leave the settings as they
    // were, so the earlier Symbol must remain.
    Read(doc, "[QuoteSheet]\nSymbol=OTHER\n");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Not a supported file");
    EXPECT_EQ(doc.GetSymbol(), "KEEP");
}

TEST_F(ChartDocTest, StudyTypeNamesAreCaseSensitiveButKeptWhole)
{
    CChartDoc doc;
    Read(doc, Section("<Study>\nStudyType=price\n<BarBasics>\nPaneID=0\n</BarBasics>\n<end>\nSymbol=X\n"));
    ASSERT_EQ(doc.StudyCount(), 1);
    // The type name is matched case by case, so "price" is not taken as the price study. It is
    // still read as a study.
    EXPECT_NE(doc.GetStudy(0)->GetStudyType(), kStudyPrice);
    EXPECT_EQ(doc.GetSymbol(), "X");   // the framing's <end> was dropped and reading went on
    // The unrecognised name is written back exactly as read.
    EXPECT_NE(Write(doc).find("StudyType=price\n"), std::string::npos);
}

TEST_F(ChartDocTest, DrawingToolsAndSnapshotBlocksPassThrough)
{
    // A complete line tool block, read and written through the tool list.
    const std::string kLineBlock = "<Line>\nSymbol=IBM\nColor=255\nThickness=2\nStyle=1\n"
                                   "Anchor=0,1100,40.0000,0,0,0\nPoint=0,1200,60.0000,0,0,0\n</Line>\n";
    // A ray whose second point is the unplaced one. The expected list below leaves it out, and
    // only two tools are read.
    const std::string kUnplacedBlock = "<Ray>\nSymbol=IBM\nAnchor=0,1100,40.0000,0,0,0\n"
                                       "Point=0,4294967295,0.0000,0,0,0\n</Ray>\n";
    // A note whose text holds an empty line between "<StartText>" and "<EndText>". That empty line
    // must not end the section the way an empty line at chart level does.
    const std::string kNoteBlock = "<Note>\nSymbol=IBM\nColor=255\nMinimize=No\nAnchor=-1,1300,50.0000\n"
                                   "Font=-11,400,0,0,0,0,Arial\n<StartText>\nfirst\n\nthird\n<EndText>\n</Note>\n";
    const std::string body =
        "<ChartSnapshot>\n<Snapshot>\nSnapshotVersion=1.0\nIsVisible=Yes\n<SnapshotCell>\n<SSCell>\n"
        "SSCellVersion=1.0\nSizeOverride=No\ncx=40\n</SSCell>\n</Snapshot>\n"
        "<LineList>\n" + kLineBlock + kUnplacedBlock + kNoteBlock + "</LineList>\n";
    CChartDoc doc;
    Read(doc, Section(body));
    const std::string text = Write(doc);
    // The snapshot strip writes its whole block itself; the one cell read comes back unchanged.
    EXPECT_NE(text.find("<ChartSnapshot>\n<Snapshot>\nSnapshotVersion=1.0\nIsVisible=Yes\n"), std::string::npos);
    EXPECT_NE(text.find("<SnapshotCell>\n<SSCell>\nSSCellVersion=1.0\nSizeOverride=No\ncx=40\n</SSCell>\n"
                        "</Snapshot>\n"),
              std::string::npos);
    // The written tool list holds the line and the note unchanged and in their order, with the
    // unplaced ray gone.
    EXPECT_NE(text.find("<LineList>\n" + kLineBlock + kNoteBlock + "</LineList>\n"), std::string::npos);
    ASSERT_EQ(doc.LineTools().size(), 2u);
    EXPECT_EQ(doc.LineTools()[0]->Kind(), LtLine);
    EXPECT_EQ(doc.LineTools()[1]->Kind(), LtNote);
    // What one write produces, the next read and write reproduce.
    CChartDoc again;
    Read(again, text);
    EXPECT_EQ(Write(again), text);
    // A tool that never got its second point is not written.
    CChartPoint unplaced;
    unplaced.time = kLtUnplaced;
    again.AddLineTool(std::make_unique<CLtLine>(LtRay, "IBM", CChartPoint(), unplaced));
    EXPECT_EQ(Write(again), text);
}

// A tool block that lost its closing line ends where the next tool, the list's end or the chart's
// end begins: the tools after it keep their own settings and the chart's later lines are read.
TEST_F(ChartDocTest, AToolBlockWithoutItsClosingLineEndsWhereTheNextBlockBegins)
{
    // The ray block lacks its "</Ray>" line. The expectations below check that its colour and
    // second point are still kept.
    const std::string kRayCut = "<Ray>\nSymbol=IBM\nColor=255\nAnchor=0,1100,40.0000,0,0,0\n"
                                "Point=0,1200,60.0000,0,0,0\n";
    const std::string kExtended = "<Extended>\nSymbol=IBM\nColor=16711680\nAnchor=0,1300,45.0000,0,0,0\n"
                                  "Point=0,1400,55.0000,0,0,0\n</Extended>\n";
    // Each case names where the cut block ends and how many tools must be read.
    const struct {
        const char* name;
        std::string body;
        size_t tools;
    } cases[] = {
        {"the next tool", "<LineList>\n" + kRayCut + kExtended + "</LineList>\nSymbol=AFTER\n", 2},
        {"the list's end", "<LineList>\n" + kRayCut + "</LineList>\nSymbol=AFTER\n", 1},
        {"the chart's end, the list's closing line lost too", "Symbol=AFTER\n<LineList>\n" + kRayCut, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CChartDoc doc;
        // A foreign section follows the chart section. Its Symbol=NEXT must not reach the chart,
        // so the symbol must come out as AFTER.
        Read(doc, Section(c.body) + "[QuoteSheet]\nSymbol=NEXT\n[/QuoteSheet]\n");
        ASSERT_EQ(doc.LineTools().size(), c.tools);
        // The cut ray is always the first tool. A failed cast, which would mean a different kind
        // of tool came first, stops the case before it is dereferenced.
        const auto* ray = dynamic_cast<const CLtLine*>(doc.LineTools()[0].get());
        ASSERT_NE(ray, nullptr);
        EXPECT_EQ(ray->Kind(), LtRay);
        EXPECT_EQ(ray->Color(), 255u);
        // The price is read from "60.0000", which is exactly representable, so an exact comparison
        // is sound.
        EXPECT_EQ(ray->SecondPoint().price, 60.0);
        if (c.tools == 2) {
            const auto* extended = dynamic_cast<const CLtLine*>(doc.LineTools()[1].get());
            ASSERT_NE(extended, nullptr);
            EXPECT_EQ(extended->Kind(), LtExtended);
            EXPECT_EQ(extended->Color(), 16711680u);
        }
        EXPECT_EQ(doc.GetSymbol(), "AFTER");
    }
}

// Answers the view's questions like a view whose plot area has the given height.
void AnswerPlotRect(CChartDoc& doc, int plotHeight)
{
    // The lambda runs for every views-updated signal from the document. It answers only the
    // plot-rect hint, and only when the object really is a ChartRectHint: it sets a 500-wide
    // rectangle of the given height and marks it answered. The document is the context object, so
    // the connection ends with the document.
    QObject::connect(&doc, &CBaseDoc::viewsUpdated, &doc, [plotHeight](QObject*, qint64 hint, QObject* object) {
        if (hint == ChartHint::GetPlotRect)
            if (auto* r = qobject_cast<ChartRectHint*>(object)) {
                r->rect = {0, 0, 500, plotHeight};
                r->answered = true;
            }
    });
}

// Traces the cases below. Plot 364 less the 4 gap leaves 360 for panes of 240 and 120, giving 67
// and 33. With no view, or a plot of 0, the stored shares are written. With nothing usable at all,
// 100 is split evenly (33 each for three panes).
TEST_F(ChartDocTest, PaneSharesComeFromHeightsAndNeverDivideByZero)
{
    struct Case {
        int plotHeight;       // -1: no view answers
        std::vector<int> heights, shares;
        std::vector<int> written;
    } cases[] = {
        {364, {240, 120}, {0, 0}, {67, 33}},
        {-1, {240, 120}, {70, 30}, {70, 30}},
        {0, {240, 120}, {60, 40}, {60, 40}},
        {3, {0, 0}, {0, 0}, {50, 50}},           // pane area below zero, nothing stored: equal split
        {-1, {0, 0, 0}, {0, 0, 0}, {33, 33, 33}},
    };
    for (const Case& c : cases) {
        CChartDoc doc;
        // The gap is taken off the plot height before the heights are turned into shares. With a
        // gap of 4, plot 364 leaves 360 and plot 3 leaves less than zero.
        doc.SetPaneGap(4);
        if (c.plotHeight >= 0)
            AnswerPlotRect(doc, c.plotHeight);
        for (size_t i = 0; i < c.heights.size(); ++i) {
            // -1 appends a pane. The height and share are set after the pane exists, through the
            // pane list.
            doc.AddPane(-1);
            doc.Panes()[i].height = c.heights[i];
            doc.Panes()[i].share = c.shares[i];
        }
        const auto lines = LinesOf(Write(doc), "Pane(1)");
        const std::string text = Write(doc);
        for (size_t i = 0; i < c.written.size(); ++i) {
            // New panes are not common-scale, so every expected line ends in ",0".
            const std::string expected = "Pane(" + std::to_string(i + 1) + ")=" + std::to_string(c.written[i]) + ",0\n";
            EXPECT_NE(text.find(expected), std::string::npos) << "plot " << c.plotHeight << " pane " << i;
        }
    }
}

TEST_F(ChartDocTest, PanesReleaseMergeAndRenumber)
{
    CChartDoc doc;
    Read(doc, Section(kTwoStudies));
    // Distinct heights let the merge below be checked by the price pane's new height.
    doc.Panes()[0].height = 200;
    doc.Panes()[1].height = 100;
    doc.AddPane(1);   // inserted below the price pane: the RSI pane is now index 2
    // The insert shifted the RSI pane to index 2, so the study's pane number is moved by hand to
    // stay on its pane.
    doc.GetStudy(1)->SetPaneId(2);
    EXPECT_EQ(doc.Panes().size(), 3u);
    // A new pane starts with one study counted, taken by the caller that added it.
    EXPECT_EQ(doc.Panes()[1].studyCount, 1);
    doc.ReleasePane(1, true);
    // Releasing the new pane's one reference leaves it counted empty but still in the list.
    EXPECT_EQ(doc.Panes()[1].studyCount, 0);
    doc.ReleasePane(2, true);
    // Releasing the RSI pane with merging gives its 100 rows to the price pane: 200 + 100 = 300.
    EXPECT_EQ(doc.Panes()[0].height, 300);
    // Adding a reference back to pane 2 keeps it from being removed as empty. Only the new pane at
    // index 1 is dropped.
    doc.AddPaneRef(2);
    doc.RemoveEmptyPanes();
    ASSERT_EQ(doc.Panes().size(), 2u);
    // Removing pane 1 renumbers the RSI study from pane 2 to pane 1.
    EXPECT_EQ(doc.GetStudy(1)->GetPaneId(), 1);
    doc.ReleasePane(9, true);   // outside the list: nothing
    EXPECT_EQ(doc.IsCommonScalePane(9), 0);
}

// Every pane operation given an index outside the pane list leaves the panes and the studies'
// pane numbers as they were; -1 and the pane count still append a pane and an index of the list
// still inserts one.
TEST_F(ChartDocTest, PaneOperationsOutsideThePaneListDoNothing)
{
    // A fresh document for each call, with distinct heights and a common range on pane 1, so any
    // change by an operation shows in the state string.
    const auto prepared = [] {
        auto doc = std::make_unique<CChartDoc>();
        Read(*doc, Section(kTwoStudies));
        doc->Panes()[0].height = 200;
        doc->Panes()[1].height = 100;
        doc->Panes()[1].commonMin = 5;
        doc->Panes()[1].commonMax = 9;
        return doc;
    };
    // Records every pane field the operations could touch, then each study's pane number. Equal
    // strings before and after mean nothing changed.
    const auto state = [](const CChartDoc& doc) {
        std::ostringstream out;
        for (const CChartPane& p : doc.Panes())
            out << p.height << ',' << p.share << ',' << p.commonScale << ',' << p.commonMin << ','
                << p.commonMax << ',' << p.studyCount << ';';
        for (int i = 0; i < doc.StudyCount(); ++i)
            out << doc.GetStudy(i)->GetPaneId() << ' ';
        return out.str();
    };
    // With two panes, 3 is one past the append position. INT_MIN and INT_MAX test for overflow in
    // index checks.
    const std::vector<int> outside = {-2, 3, 100, INT_MIN, INT_MAX};
    std::vector<int> outsideOrNone = outside;
    // For the operations that need an existing pane, -1 and 2 (the pane count) name no pane
    // either. Only AddPane treats them as the append position.
    outsideOrNone.insert(outsideOrNone.end(), {-1, 2});
    struct Case {
        const char* what;
        std::vector<int> indices;
        std::function<void(CChartDoc&, int)> run;
    };
    const Case cases[] = {
        {"AddPane", outside, [](CChartDoc& d, int i) { EXPECT_EQ(d.AddPane(i), -1); }},
        {"AddPaneRef", outsideOrNone, [](CChartDoc& d, int i) { d.AddPaneRef(i); }},
        {"ReleasePane merging", outsideOrNone, [](CChartDoc& d, int i) { d.ReleasePane(i, true); }},
        {"ReleasePane", outsideOrNone, [](CChartDoc& d, int i) { d.ReleasePane(i, false); }},
        {"DetachStudyFromPane", outsideOrNone,
         [](CChartDoc& d, int i) {
             // The study's pane number is set to the bad index before detaching and put back to 1
             // afterwards. The state string then differs only if the detach changed something.
             CChartStudy* rsi = d.GetStudy(1);
             rsi->SetPaneId(i);
             d.DetachStudyFromPane(rsi, true);
             rsi->SetPaneId(1);
         }},
        {"MergePaneRange", outsideOrNone, [](CChartDoc& d, int i) { d.MergePaneRange(i, -1e9, 1e9); }},
        {"GetPane", outsideOrNone, [](CChartDoc& d, int i) { EXPECT_EQ(d.GetPane(i), nullptr); }},
        {"IsCommonScalePane", outsideOrNone, [](CChartDoc& d, int i) { EXPECT_EQ(d.IsCommonScalePane(i), 0); }},
        {"GetPaneRange", outsideOrNone,
         [](CChartDoc& d, int i) {
             // Sentinel values: a refused index must leave both outputs untouched.
             double mn = 123, mx = 456;
             d.GetPaneRange(i, &mn, &mx);
             EXPECT_EQ(mn, 123);
             EXPECT_EQ(mx, 456);
         }},
    };
    for (const Case& c : cases)
        for (const int index : c.indices) {
            SCOPED_TRACE(std::string(c.what) + "(" + std::to_string(index) + ")");
            // A fresh document per index, so one operation's effect cannot hide another's.
            auto doc = prepared();
            const std::string before = state(*doc);
            c.run(*doc, index);
            EXPECT_EQ(state(*doc), before);
        }

    // The indices that do name a place: -1 and the count append, an index of the list inserts.
    struct Made { int index, made; };
    // Appending with -1 or with the count 2 makes pane 2, index 1 inserts at 1, and 0 inserts at
    // the top. In each case the new pane holds the caller's one reference.
    for (const Made& m : {Made{-1, 2}, Made{2, 2}, Made{1, 1}, Made{0, 0}}) {
        SCOPED_TRACE(m.index);
        auto doc = prepared();
        EXPECT_EQ(doc->AddPane(m.index), m.made);
        ASSERT_EQ(doc->Panes().size(), 3u);
        EXPECT_EQ(doc->Panes()[size_t(m.made)].studyCount, 1);
    }
}

TEST_F(ChartDocTest, SpacingAndWidthCommands)
{
    // Spacing 7 up to 8 also widens the bars from 1 to 2, and 8 down to 7 narrows them back.
    // Spacing 24 and width 24 are the upper limits, and spacing 1 the lower one: at a limit the
    // command still reports it was handled but nothing changes.
    struct Case { int spacing, width, command, spacingAfter, widthAfter; } cases[] = {
        {4, 1, CChartDoc::ID_INCREASE_SPACING, 5, 1},
        {7, 1, CChartDoc::ID_INCREASE_SPACING, 8, 2},
        {8, 2, CChartDoc::ID_DECREASE_SPACING, 7, 1},
        {24, 6, CChartDoc::ID_INCREASE_SPACING, 24, 6},
        {1, 1, CChartDoc::ID_DECREASE_SPACING, 1, 1},
        {4, 24, CChartDoc::ID_INCREASE_WIDTH, 4, 24},
        {4, 3, CChartDoc::ID_DECREASE_WIDTH, 4, 2},
    };
    for (const Case& c : cases) {
        CChartDoc doc;
        doc.Settings().BarSpacing = c.spacing;
        doc.Settings().series[0].barWidth = c.width;
        EXPECT_TRUE(doc.OnCommand(c.command));
        EXPECT_EQ(doc.Settings().BarSpacing, c.spacingAfter) << c.spacing << " " << c.command;
        EXPECT_EQ(doc.Settings().series[0].barWidth, c.widthAfter) << c.spacing << " " << c.command;
    }
    CChartDoc doc;
    doc.Settings().series[0].chartType = 1;
    doc.Settings().BarSpacing = 9;
    doc.Settings().LogScale = 1;
    // Reset puts spacing back to 4 and turns log scale off. The next assertion shows the chart
    // type is not among the reset settings.
    doc.OnCommand(CChartDoc::ID_RESET);
    EXPECT_EQ(doc.Settings().BarSpacing, 4);
    EXPECT_EQ(doc.Settings().LogScale, 0);
    EXPECT_EQ(doc.Settings().series[0].chartType, 1);   // Reset leaves the chart type alone
    // Holds when the X-axis labels command is enabled only while the X axis is shown.
    EXPECT_FALSE(doc.IsCommandEnabled(CChartDoc::ID_X_MAJOR_LABELS) && !doc.Settings().ShowXAxis);
}

TEST_F(ChartDocTest, LinkGroupsDecideWhatIsTaken)
{
    // The arguments are own group, sent group, force flag and auto-cycle setting. By the cases,
    // group 0 takes every group and group 7 takes none.
    struct Case { int ownSymbolGroup, sentGroup, force, autoCycle; bool taken; } cases[] = {
        {0, 3, 0, 0, true},     // White takes every group
        {3, 3, 0, 0, true},
        {3, 4, 0, 0, false},
        {7, 7, 0, 0, false},    // Black is not linked
        {0, 7, 0, 0, false},
        {7, 2, 1, 0, true},     // forced always
        {0, 0, 0, 1, false},    // an auto-cycling chart follows its own cycle only
        {0, 0, 1, 1, true},
    };
    for (const Case& c : cases) {
        CChartDoc doc;
        doc.Settings().Symbol = "OLD";
        doc.Settings().Interval = "D";
        doc.Settings().SibAutoCycle = c.autoCycle;
        doc.SetSymbolGroup(c.ownSymbolGroup);
        // Both groups are set equal, so the symbol and the interval are expected to be taken or
        // refused together.
        doc.SetIntervalGroup(c.ownSymbolGroup);
        // The third argument is the all-sessions state and the fourth and fifth are the symbol and
        // interval groups sent. The last argument forces the change.
        doc.OnLinkChange("NEW", "W", 0, c.sentGroup, c.sentGroup, c.force);
        EXPECT_EQ(doc.GetSymbol() == "NEW", c.taken) << c.ownSymbolGroup << "/" << c.sentGroup;
        EXPECT_EQ(doc.GetInterval() == "W", c.taken) << c.ownSymbolGroup << "/" << c.sentGroup;
    }
    // Interval group 8 comes with a symbol from outside the program: a chart that does not take
    // the symbol leaves its interval too, whatever its interval group.
    const struct { int ownSymbolGroup; bool taken; } withSymbolOnly[] = {{3, false}, {0, true}};
    for (const auto& c : withSymbolOnly) {
        CChartDoc doc;
        doc.Settings().Symbol = "OLD";
        doc.Settings().Interval = "D";
        doc.SetSymbolGroup(c.ownSymbolGroup);
        doc.SetIntervalGroup(0);
        // The interval group sent is 8. The chart's interval group 0 would take any group, yet the
        // interval follows the symbol decision for group 4.
        doc.OnLinkChange("NEW", "W", 0, 4, 8, 0);
        EXPECT_EQ(doc.GetSymbol() == "NEW", c.taken) << c.ownSymbolGroup;
        EXPECT_EQ(doc.GetInterval() == "W", c.taken) << c.ownSymbolGroup;
    }
    CChartDoc held;
    held.Settings().Symbol = "OLD";
    held.SetLinkHold(true);
    // Even a forced change is refused while the links are held.
    held.OnLinkChange("NEW", "D", 0, 0, 0, 1);
    EXPECT_EQ(held.GetSymbol(), "OLD");
}

// The feed knows an interval by its short form: a long name, from a file or from outside the
// program, reaches the chart, its caption and its studies as its first letter; numbers stay.
TEST_F(ChartDocTest, AnIntervalNameIsKeptInItsShortForm)
{
    // Long names are cut to their first letter with its case kept ("weekly" becomes "w"). Digits
    // and short forms stay as given.
    const struct { const char* given, *kept; } cases[] = {
        {"Daily", "D"}, {"weekly", "w"}, {"Tick", "T"}, {"15", "15"}, {"D", "D"}, {"60", "60"},
    };
    for (const auto& c : cases) {
        CChartDoc read;
        Read(read, Section(std::string("Symbol=IBM\nInterval=") + c.given + "\n" + kTwoStudies));
        // Reapplying passes the read interval on to the studies, so they can be checked against
        // the chart.
        read.ReapplySymbolInterval();
        EXPECT_EQ(read.GetInterval(), c.kept) << "read " << c.given;
        ASSERT_EQ(read.Studies().size(), 2u);
        for (const auto& study : read.Studies())
            EXPECT_EQ(study->GetInterval(), c.kept) << "study, read " << c.given;

        CChartDoc linked;
        Read(linked, Section(std::string("Symbol=IBM\nInterval=60\n") + kTwoStudies));
        // Forced, so the change is taken whatever the groups.
        linked.OnLinkChange("MSFT", QString::fromLatin1(c.given), 0, 0, 0, 1);
        EXPECT_EQ(linked.GetInterval(), c.kept) << "linked " << c.given;
        for (const auto& study : linked.Studies())
            EXPECT_EQ(study->GetInterval(), c.kept) << "study, linked " << c.given;
        // The written file holds exactly one Interval line, in the short form.
        EXPECT_EQ(LinesOf(Write(linked), "Interval"), std::vector<std::string>{std::string("Interval=") + c.kept});
    }
}

// The all-sessions state travels with the symbol link when the preference ties it there, else
// with the interval link.
TEST_F(ChartDocTest, AllSessionsFollowsOnlyTheLinkThePreferenceTiesItTo)
{
    // The preference is process-wide, so it is saved here and restored right after each call. A
    // failed expectation then cannot leave it changed for later tests.
    const int saved = g_AppPreferences.AllSessions;
    // The chart's symbol group is 1 and its interval group is 2. A sent group of 7 never matches,
    // so only the tied link's match counts. For example, {1, 7, 2} gives 0: only the interval
    // matched, but the state is tied to the symbol.
    const struct { int tiedToSymbol, sentSymbolGroup, sentIntervalGroup, expected; } cases[] = {
        {1, 1, 7, 1}, {1, 7, 2, 0}, {0, 1, 7, 0}, {0, 7, 2, 1},
    };
    for (const auto& c : cases) {
        CChartDoc doc;
        doc.Settings().Symbol = "OLD";
        doc.Settings().Interval = "D";
        doc.SetSymbolGroup(1);
        doc.SetIntervalGroup(2);
        g_AppPreferences.AllSessions = c.tiedToSymbol;
        doc.OnLinkChange("NEW", "W", 1, c.sentSymbolGroup, c.sentIntervalGroup, 0);
        g_AppPreferences.AllSessions = saved;
        EXPECT_EQ(doc.Settings().AllSessions, c.expected) << c.tiedToSymbol << " " << c.sentSymbolGroup;
    }
}

TEST_F(ChartDocTest, OverlayStudiesFollowTheTableAndAreNeverWritten)
{
    CChartDoc doc;
    Read(doc, Section(kTwoStudies));
    doc.Settings().ShowSecondary = 1;
    // Forced, so the chart takes IBM whatever its groups.
    doc.OnLinkChange("IBM", "D", 0, 0, 0, 1);
    EXPECT_EQ(doc.FindOverlayStudy(1), nullptr);   // empty table, no default: no overlay

    // The entry's key is lower case and still matches the chart's "IBM".
    COverlaySymbolTable::Instance().m_entries.emplace_back("ibm", "INDEX:SPX", "");
    doc.ReapplySymbolInterval();
    CChartStudy* overlay = doc.FindOverlayStudy(1);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(doc.GetSecondarySymbol(), "INDEX:SPX");
    // The overlay is drawn in the price pane and is counted there next to the price study.
    EXPECT_EQ(overlay->GetPaneId(), 0);
    EXPECT_EQ(doc.Panes()[0].studyCount, 2);
    const std::string text = Write(doc);
    // Only the two read studies are written. The overlay is rebuilt from the settings, not stored
    // in the file.
    EXPECT_EQ(LinesOf(text, "StudyType").size(), 2u);

    // Reading the file back rebuilds the overlay from the settings.
    CChartDoc copy;
    // The table entry is still present here, since TearDown runs only after the test, so reading
    // back can find the overlay again.
    Read(copy, text);
    EXPECT_NE(copy.FindOverlayStudy(1), nullptr);

    doc.Settings().ShowSecondary = 0;
    // Turning the setting off and reapplying removes the overlay and its count in the price pane.
    doc.ReapplySymbolInterval();
    EXPECT_EQ(doc.FindOverlayStudy(1), nullptr);
    EXPECT_EQ(doc.Panes()[0].studyCount, 1);
}

TEST_F(ChartDocTest, StyleLoadKeepsSymbolAndInterval)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("style.chart");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file's own symbol and interval differ from the chart's, so the asserts below show a
        // style load skips those two keys while reading the rest.
        f.write(Section("Symbol=STYLE\nInterval=W\nBarSpacing=11\nChartBG=255\n").c_str());
    }
    CChartDoc doc;
    doc.Settings().Symbol = "MINE";
    doc.Settings().Interval = "5";
    ASSERT_TRUE(doc.LoadChartStyle(path));
    EXPECT_EQ(doc.GetSymbol(), "MINE");
    EXPECT_EQ(doc.GetInterval(), "5");
    EXPECT_EQ(doc.Settings().BarSpacing, 11);
    EXPECT_EQ(doc.Settings().ChartBG, 255u);
    // A missing file reports failure.
    EXPECT_FALSE(doc.LoadChartStyle(dir.filePath("missing.chart")));
}

TEST_F(ChartDocTest, CacheFileNamesAreSafeAndStayInTheirFolder)
{
    // Percent-encodes '/', ':', ' ' and '\\', and encodes a name made only of ".." whole, while
    // keeping the dot in "BRK.B". An empty name stays empty.
    struct Case { const char* in; const char* out; } cases[] = {
        {"IBM", "IBM"},
        {"BRK.B", "BRK.B"},
        {"../../etc/passwd", "..%2F..%2Fetc%2Fpasswd"},
        {"..", "%2E%2E"},
        {"A B:C\\D", "A%20B%3AC%5CD"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeFileNamePart(c.in), c.out) << c.in;
    }

    QTemporaryDir home;
    // A temporary user folder, cleared again at the end, so the cache file is written under the
    // test's own directory.
    g_AppPreferences.UserDir = home.path();
    CChartDoc doc;
    doc.Settings().Symbol = "NYSE:../../x";
    // The path must lie directly in the user folder's "SibCache" folder. The file name ends with
    // an underscore and the encoded part after the colon, so the slashes cannot climb out.
    const QString path = doc.TabChartPath();
    const QString folder = QDir(home.filePath("SibCache")).absolutePath();
    EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
    EXPECT_TRUE(QFileInfo(path).fileName().endsWith("_..%2F..%2Fx"));
    // Remembering the interval appends "_15" to the cache name.
    doc.Settings().SibRememberInterval = 1;
    doc.Settings().Interval = "15";
    EXPECT_TRUE(doc.TabChartPath().endsWith("_15"));
    // Saving creates the file at the path computed above.
    EXPECT_TRUE(doc.SaveTabChart());
    EXPECT_TRUE(QFileInfo::exists(doc.TabChartPath()));
    g_AppPreferences.UserDir.clear();
}

} // namespace

// A text literal with the NUL bytes inside it.
template <size_t N>
std::string Bytes(const char (&text)[N])
{
    // N counts the literal's terminating NUL, so N - 1 drops only that. Building the string from a
    // pointer and a length keeps the NULs inside the text, which a plain C string would cut short.
    return std::string(text, N - 1);
}

TEST_F(ChartDocTest, WhatOneWriteProducesTheNextReadAndWriteReproduce)
{
    // Old study layouts and type lines holding NULs. Each must reach a stable text after one
    // write.
    const std::string cases[] = {
        // an old study block without its type line
        "FileVersion=0.07\n<Study>\nPaneID=1\nDrawMin=0\nDrawMax=100\n<end>\n",
        "FileVersion=0.07\n<Study>\n1\n0.0\n100.0\n<end>\nSymbol=X\n",
        "FileVersion=0.07\n<Study>\n<end>\n<Study>\nStudyType=RSI\n<end>\n",
        "FileVersion=0.07\n<Study>\n<BarBasics>\nPaneID=1\n</BarBasics>\n<end>\n",
        "FileVersion=0.07\n<Study>\nPaneID=1\n<BarBasics>\nPaneID=1\n</BarBasics>\n<end>\n",
        "<Study>\nStudyType=RSI\n<BarBasics>\nPaneID=1\n</BarBasics>\n<end>\n",
        // type lines holding NUL bytes
        Bytes("FileVersion=1.07\n<Study>\nStudyType=Price\0x\n<BarBasics>\nPaneID=0\n</BarBasics>\n<end>\n"),
        Bytes("FileVersion=1.07\n<Study>\nStudyType=\0Price\n<BarBasics>\nPaneID=1\n</BarBasics>\n<end>\n"),
        Bytes("FileVersion=0.07\n<Study>\nStudyType=\0\nPaneID=1\n0\n1\n<end>\n"),
        Bytes("Fil\0eVersion=1.07\n<Study>\nStudyT\0ype=Price\n<BarBasics>\nPaneID=0\n</BarBasics>\n<end>\n"),
    };
    for (const std::string& body : cases) {
        SCOPED_TRACE(body);
        CChartDoc doc;
        // Only the second write is compared with the first, so the first write may normalise the
        // read text.
        Read(doc, Section(body));
        const std::string first = Write(doc);
        CChartDoc again;
        Read(again, first);
        EXPECT_EQ(Write(again), first);
    }
    // Shares as large as the file can hold are written back as read, not traded for an even
    // split because their sum wrapped.
    CChartDoc huge;
    // 2147483647 is the largest int, so adding the second share would overflow a plain int sum.
    Read(huge, Section("<PaneDefs>\nPane(1)=2147483647,0\nPane(2)=326,1\n<end>\n"));
    EXPECT_NE(Write(huge).find("<PaneDefs>\nPane(1)=2147483647,0\nPane(2)=326,1\n"), std::string::npos);
}
