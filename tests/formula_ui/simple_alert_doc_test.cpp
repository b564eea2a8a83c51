/*
 * Exercises CSimpleAlertDoc's text form and its alert checks. Write and Read push a document
 * through an in-memory buffer with Serialize, whose flag chooses writing or reading, so a round
 * trip can compare alerts before and after, member by member. Other tests call the free helpers on
 * CAlertProfile: its display text, the line type names, the time span a line covers, and the
 * condition built against the fake feed that FeedScope installs. The rest cover style loading, the
 * loading-line hook, and the titles given to new documents.
 */
#include "formula_ui/simple_alert_doc.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "framework/workspace_file.h"
#include "formula/parser.h"
#include "tests/studies/fake_bars.h"

namespace {

QByteArray Write(CSimpleAlertDoc& doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    doc.Serialize(buffer, true);
    return buffer.data();
}

void Read(CSimpleAlertDoc& doc, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    doc.Serialize(buffer, false);
}

// The two points carry tags 0 and 1 and are 86400 apart in time. Both are compared exactly after a
// round trip, so any digit lost from a price or the slope fails the test.
std::unique_ptr<CAlertProfile> LineAlert()
{
    auto a = std::make_unique<CAlertProfile>();
    a->m_symbol = "MSFT,Daily";
    a->m_onLine = 1;
    a->m_lineType = 7;
    a->m_lineAlertType = 2;
    a->m_lineDesc = "Resistance";
    // A slope that "%g" would shorten to six digits, and a price with more than four decimals.
    a->m_lineSlope = 1.2345678901234567e-9;
    a->m_lineAnchor = {0, 3552768000u, 27.123456789012};
    a->m_lineOther = {1, 3552854400u, 28.5};
    a->m_linePureH = 1;
    a->m_direction = 2;
    a->m_autoReset = 1;
    return a;
}

TEST(SimpleAlertDocTest, AlertsSurviveTheirBlockWholeAndLineKeysOnlyForLineAlerts)
{
    // FeedScope supplies the feed that the alerts open watch sets on, and records each expression
    // asked of it.
    studytest::FeedScope feed;
    CSimpleAlertDoc doc;
    doc.SetTitle(QStringLiteral("My Alerts"));
    doc.SetDefaultColors(0x123456, 0xFEDCBA);
    auto field = std::make_unique<CAlertProfile>();
    field->m_symbol = "IBM";
    field->m_field = "Last";
    field->m_target = "120.5";
    field->m_sound = "/sounds/ding.wav";
    field->m_foreColor = 255;
    field->m_backColor = 0xFF000000;
    doc.AddAlert(std::move(field));
    auto custom = std::make_unique<CAlertProfile>();
    custom->m_symbol = "AAPL";
    custom->m_custom = 1;
    // A formula spanning two lines checks that a line break inside a value does not end the
    // record.
    custom->m_formula = "Last > 1\r\nand Bid > 0";
    custom->m_description = "Two lines";
    custom->m_triggered = 1;
    doc.AddAlert(std::move(custom));
    auto line = LineAlert();
    line->m_lineLogScale = 1;   // a line drawn on a log chart: its slope is in log price
    doc.AddAlert(std::move(line));

    const QByteArray bytes = Write(doc);
    EXPECT_TRUE(bytes.startsWith("[SimpleAlert]\nFileVersion=1.00\n"));
    EXPECT_TRUE(bytes.endsWith("[/SimpleAlert]\n"));
    // Only the line alert writes line keys, and its codes come out as names: line type 7 as "Speed
    // Resistance" and alert type 2 as "Ray".
    EXPECT_EQ(bytes.count("LineType="), 1);
    EXPECT_TRUE(bytes.contains("LineType=Speed Resistance\nLineAlertType=Ray\n"));

    CSimpleAlertDoc back;
    Read(back, bytes);
    EXPECT_EQ(back.GetTitle(), QStringLiteral("My Alerts"));
    EXPECT_EQ(back.DefaultFG(), 0x123456u);
    EXPECT_EQ(back.DefaultBG(), 0xFEDCBAu);
    // Reading fills the document without marking it modified.
    EXPECT_FALSE(back.IsModified());
    ASSERT_EQ(back.Alerts().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Compares against the written document's own alerts, so every member has to come back in
        // the same order.
        const CAlertProfile& a = *doc.Alerts()[i];
        const CAlertProfile& b = *back.Alerts()[i];
        EXPECT_TRUE(a.SameFields(b)) << i;
        EXPECT_EQ(a.m_symbol, b.m_symbol) << i;
        EXPECT_EQ(a.m_target, b.m_target) << i;
        EXPECT_EQ(a.m_triggered, b.m_triggered) << i;
        EXPECT_EQ(a.m_onLine, b.m_onLine) << i;
        EXPECT_EQ(a.m_lineAnchor, b.m_lineAnchor) << i;
        EXPECT_EQ(a.m_lineOther, b.m_lineOther) << i;
        EXPECT_EQ(a.m_lineSlope, b.m_lineSlope) << i;
        EXPECT_EQ(a.m_lineLogScale, b.m_lineLogScale) << i;
        EXPECT_EQ(a.m_lineType, b.m_lineType) << i;
        EXPECT_EQ(a.m_lineAlertType, b.m_lineAlertType) << i;
        EXPECT_EQ(a.m_lineDesc, b.m_lineDesc) << i;
        EXPECT_EQ(a.m_linePureH, b.m_linePureH) << i;
    }
    // A field alert not on a line leaves its line part unplaced.
    EXPECT_EQ(back.Alerts()[0]->m_lineAnchor.tag, -1);
    // Pending alerts get what the timer evaluates; a triggered one waits for its reset.
    EXPECT_NE(back.Alerts()[0]->m_parser, nullptr);
    EXPECT_EQ(back.Alerts()[1]->m_parser, nullptr);
    EXPECT_NE(AlertWatchSet(*back.Alerts()[2]), nullptr);
    // The line alert's watch set was asked of the feed under the alert's own symbol.
    EXPECT_EQ(feed.feed.expressions.back(), "MSFT,Daily");
}

// A line drawn on a tick chart keeps its anchor's place among the ticks of its time; a point off
// a tick chart keeps the three fields the files have always held.
TEST(SimpleAlertDocTest, ALineAlertOnTicksKeepsItsAnchorsTick)
{
    studytest::FeedScope feed;
    CSimpleAlertDoc doc;
    auto ticks = LineAlert();
    ticks->m_symbol = "MSFT,T";
    ticks->m_lineAnchor.within = 2;
    doc.AddAlert(std::move(ticks));
    doc.AddAlert(LineAlert());
    const QByteArray bytes = Write(doc);
    // The tick chart's anchor gains a fourth field holding within; the daily copy writes the
    // three-field form.
    EXPECT_TRUE(bytes.contains("LineAnchor=0,3552768000,27.123456789012,2\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("LineAnchor=0,3552768000,27.123456789012\n"));
    CSimpleAlertDoc back;
    Read(back, bytes);
    ASSERT_EQ(back.Alerts().size(), 2u);
    EXPECT_EQ(back.Alerts()[0]->m_lineAnchor, doc.Alerts()[0]->m_lineAnchor);
    EXPECT_EQ(back.Alerts()[0]->m_lineAnchor.within, 2);
    EXPECT_EQ(back.Alerts()[1]->m_lineAnchor, doc.Alerts()[1]->m_lineAnchor);
}

TEST(SimpleAlertDocTest, ReadingIsStrictAboutTheSectionAndLenientInside)
{
    // Each case gives the text read, how many alerts result and the last symbol. A lower-case
    // section header yields no alerts, an unknown key such as Colour is skipped, text cut off
    // mid-record keeps that record, and record tags match in any case.
    struct Case {
        const char* text;
        size_t alerts;
        const char* symbol;   // of the last alert
    } cases[] = {
        {"[simplealert]\n<SimpleAlert>\nSymbol=IBM\n</SimpleAlert>\n[/SimpleAlert]\n", 0, nullptr},
        {"[SimpleAlert]\n<SimpleAlert>\nSymbol=IBM\nColour=Blue\n</SimpleAlert>\n[/SimpleAlert]\n", 1, "IBM"},
        // cut off inside a record: kept with what was read
        {"[SimpleAlert]\n<SimpleAlert>\nSymbol=DELL\nTarget=3", 1, "DELL"},
        {"[SimpleAlert]\nTitle=X\n<SimpleAlert>\nSymbol=A\n</SimpleAlert>\n<simplealert>\nSymbol=B\n"
         "</simplealert>\n[/SimpleAlert]\n", 2, "B"},
    };
    for (const Case& c : cases) {
        CSimpleAlertDoc doc;
        Read(doc, QByteArray(c.text));
        ASSERT_EQ(doc.Alerts().size(), c.alerts) << c.text;
        if (c.symbol) {
            EXPECT_EQ(doc.Alerts().back()->m_symbol, c.symbol) << c.text;
        }
    }
}

TEST(SimpleAlertDocTest, ReadingNamesItselfOnTheLoadingLine)
{
    QStringList lines;
    // Collects each loading line. Every read starts with "Loading Alerts", and a non-empty Title
    // adds a line with that title; the untitled block adds nothing more, which gives three lines
    // in all.
    GetWorkspaceHooks().loadingItem = [&](const QString& text) { lines << text; };
    CSimpleAlertDoc doc;
    Read(doc, "[SimpleAlert]\nTitle=Earnings\n[/SimpleAlert]\n");
    CSimpleAlertDoc untitled;
    Read(untitled, "[SimpleAlert]\nTitle=\n[/SimpleAlert]\n");
    // Clears the hook so nothing writes into lines once it has gone out of scope.
    GetWorkspaceHooks().loadingItem = {};
    EXPECT_EQ(lines, (QStringList{"Loading Alerts", "Loading Earnings", "Loading Alerts"}));
}

TEST(SimpleAlertDocTest, TextsAndNames)
{
    struct Case {
        const char* desc;
        int custom, onLine, direction;
        const char* expected;
    } cases[] = {
        {"", 0, 0, 1, "Last >= 10"},
        {"", 0, 0, 2, "Last <= 10"},
        {"Breakout", 0, 0, 1, "Breakout"},
        {"", 1, 0, 1, "Last > Open"},
        {"", 0, 1, 1, ">= Trend"},
        {"", 0, 1, 2, "<= Trend"},
    };
    // AlertText gives the description when one is set, the formula for a custom alert, and ">=" or
    // "<=" before the line's description for a line alert. Otherwise it gives field, comparison
    // and target, where direction 1 means >= and direction 2 means <=.
    for (const Case& c : cases) {
        CAlertProfile a;
        a.m_description = c.desc;
        a.m_custom = c.custom;
        a.m_onLine = c.onLine;
        a.m_direction = c.direction;
        a.m_field = "Last";
        a.m_target = "10";
        a.m_formula = "Last > Open";
        a.m_lineDesc = "Trend";
        EXPECT_EQ(AlertText(a), c.expected);
    }
    // Codes 1 to 5 and 7 each come back from their names. 6 shows as "NA", which reads back as 0,
    // as does any name that does not match exactly.
    for (int code : {1, 2, 3, 4, 5, 7})
        EXPECT_EQ(LineTypeCode(LineTypeName(code)), code);
    EXPECT_EQ(LineTypeName(6), "NA");
    EXPECT_EQ(LineTypeCode("NA"), 0);
    EXPECT_EQ(LineTypeCode("line"), 0);   // names match with their case
}

TEST(SimpleAlertDocTest, LineSpanByAlertType)
{
    // By alert type: 1 covers the closed range between the two times in either order, so 1500 lies
    // on a line from 2000 back to 1000. 2 starts at the anchor and runs on without end toward the
    // other point, and when the two times are equal it runs back, taking a - 5. 3 covers every
    // time and 0 covers none.
    constexpr std::uint32_t a = 1000, b = 2000;
    struct Case {
        int type;
        std::uint32_t anchor, other, t;
        bool in;
    } cases[] = {
        {1, a, b, a, true},      {1, a, b, b, true},      {1, a, b, b + 1, false}, {1, b, a, 1500, true},
        {1, b, a, a - 1, false}, {2, a, b, a - 1, false}, {2, a, b, 5000, true},   {2, b, a, b, true},
        {2, b, a, b + 1, false}, {2, a, a, a - 5, true},  {3, a, b, 1, true},      {0, a, b, 1500, false},
    };
    for (const Case& c : cases) {
        CAlertProfile alert;
        alert.m_lineAlertType = c.type;
        alert.m_lineAnchor.time = c.anchor;
        alert.m_lineOther.time = c.other;
        EXPECT_EQ(IsInLineSpan(alert, c.t), c.in) << c.type << " " << c.anchor << " " << c.other << " " << c.t;
    }
    // On a tick chart a line from the first to the third tick of one time: the ticks of that time
    // after it lie past its end.
    CAlertProfile ticks;
    // Both points share time a, the anchor at tick 0 and the other point at tick 2. IsInLineSpan's
    // third argument gives a bar's place among the ticks of its time.
    ticks.m_lineAnchor = {0, a, 10.0, 0};
    ticks.m_lineOther = {0, a, 11.0, 2};
    const struct {
        int type;
        std::uint32_t t;
        int within;
        bool in;
    } tickCases[] = {
        {1, a, 0, true}, {1, a, 2, true}, {1, a, 3, false}, {1, a - 1, 5, false},
        {2, a, 3, true}, {2, a - 1, 5, false}, {2, b, 0, true},
    };
    // A segment takes ticks 0 to 2 of time a and nothing before a. A ray keeps going, taking tick
    // 3 of a and all of b, but still nothing before a.
    for (const auto& c : tickCases) {
        ticks.m_lineAlertType = c.type;
        EXPECT_EQ(IsInLineSpan(ticks, c.t, c.within), c.in) << c.type << " " << c.t << "/" << c.within;
    }
}

TEST(SimpleAlertDocTest, LineAlertComparesTheLastCloseWithTheLine)
{
    studytest::FeedScope feed;
    feed.feed.next.fields = {"Open", "Close"};
    // The newest fake bar closes at 10, the value each flat line below is compared with.
    feed.feed.next.records = {{1, 9}, {1, 10}};
    struct Case {
        int direction;
        double anchorPrice;
        int type;
        bool holds;
    } cases[] = {
        {1, 10.0, 3, true},    // at the line
        {2, 10.0, 3, true},    // direction 2 fires at equality too
        {1, 10.5, 3, false},
        {2, 9.5, 3, false},
        {1, 5.0, 1, false},    // last bar after the segment's later point
    };
    // Direction 1 holds when the close is at or above the line, and direction 2 when it is at or
    // below: 10 >= 10 and 10 <= 10 hold, while 10 >= 10.5 and 10 <= 9.5 do not.
    for (const Case& c : cases) {
        CAlertProfile alert;
        alert.m_onLine = 1;
        alert.m_symbol = "IBM,Daily";
        alert.m_direction = c.direction;
        alert.m_lineAlertType = c.type;
        alert.m_lineAnchor = {0, 0, c.anchorPrice};
        alert.m_lineOther = {0, 1, c.anchorPrice};
        BuildAlertCondition(alert);
        ASSERT_NE(AlertWatchSet(alert), nullptr);
        // Building the condition opened a watch set initialised for 5 records.
        EXPECT_EQ(static_cast<studytest::FakeBars*>(AlertWatchSet(alert))->initCount, 5);
        EXPECT_EQ(AlertConditionHolds(alert), c.holds) << c.direction << " " << c.anchorPrice << " " << c.type;
    }
    EXPECT_EQ(feed.feed.live, 0);   // every watch set went back to the feed
}

TEST(SimpleAlertDocTest, AStyleKeepsTheTitleAndMovesOnlyANewWindow)
{
    QTemporaryDir dir;
    const QString style = dir.filePath(QStringLiteral("style.sa"));
    {
        QFile file(style);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The style carries a title and a window rectangle of its own. LoadStyle takes its alerts
        // but keeps the document's title either way, and passes the rectangle on only for a new
        // document.
        file.write("[SimpleAlert]\nTitle=Theirs\nSARect=10,20,110,220\n<SimpleAlert>\nSymbol=IBM\n"
                   "</SimpleAlert>\n[/SimpleAlert]\n");
    }
    struct Case {
        bool isNew;
        bool expectState;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        CSimpleAlertDoc doc;
        if (c.isNew) {
            doc.OnNewDocument();
            doc.TakePendingState();   // the profile's remembered rectangle
        }
        doc.SetTitle(QStringLiteral("Mine"));
        ASSERT_TRUE(doc.LoadStyle(style, true));
        EXPECT_FALSE(doc.IsLoadingStyle());
        EXPECT_EQ(doc.GetTitle(), QStringLiteral("Mine")) << c.isNew;
        EXPECT_EQ(doc.Alerts().size(), 1u);
        // A style's rectangle is marked keepPosition; read as a workspace block further down, the
        // same rectangle is not.
        const auto state = doc.TakePendingState();
        ASSERT_EQ(state != nullptr, c.expectState) << c.isNew;
        if (state) {
            EXPECT_TRUE(state->keepPosition);
        }
    }
    // Read as a workspace block, the same text names the window and places it.
    CSimpleAlertDoc opened;
    QFile file(style);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    opened.Serialize(file, false);
    EXPECT_EQ(opened.GetTitle(), QStringLiteral("Theirs"));
    const auto state = opened.TakePendingState();
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->keepPosition);
}

TEST(SimpleAlertDocTest, NewDocumentsAreNumberedAndAConditionThatFailsNeverFires)
{
    CSimpleAlertDoc first, second;
    first.OnNewDocument();
    second.OnNewDocument();
    // mid(6) skips the six letters of "Alerts", so n is the first document's number and the second
    // document takes the next one.
    const int n = first.GetTitle().mid(6).toInt();
    EXPECT_TRUE(first.GetTitle().startsWith(QStringLiteral("Alerts")));
    EXPECT_EQ(second.GetTitle(), QStringLiteral("Alerts%1").arg(n + 1));

    CAlertProfile bad;
    bad.m_custom = 1;
    // The unbalanced parenthesis does not parse, which leaves no parser, and a condition without a
    // parser does not hold.
    bad.m_formula = "Last > (2";
    BuildAlertCondition(bad);
    EXPECT_EQ(bad.m_parser, nullptr);
    EXPECT_FALSE(AlertConditionHolds(bad));
}

} // namespace

namespace {
TEST(SimpleAlertDocTest, FieldAndFormulaAlertsHoldWhenTheirConditionIsTrue)
{
    struct Case {
        const char* formula;
        bool holds;
    } cases[] = {
        {"2 > 1", true},
        {"2 < 1", false},
    };
    for (const Case& c : cases) {
        CAlertProfile a;
        a.m_symbol = "IBM";
        a.m_custom = 1;
        a.m_formula = c.formula;
        BuildAlertCondition(a);
        ASSERT_NE(a.m_parser, nullptr) << c.formula;
        // The parser is computed once before the check, so the check reads the formula's value.
        a.m_parser->Recompute();
        EXPECT_EQ(AlertConditionHolds(a), c.holds) << c.formula;
    }
}
} // namespace
