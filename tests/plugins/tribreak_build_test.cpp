/*
 * Checks the three-line-break builder and the shared display helpers. Bar lists are made one
 * minute apart in feed time words, and BuildThreePointBreak turns their closes into columns,
 * triggers and a reversal time, compared with hand-worked tables. Then come price formatting, the
 * price scale, the cursor tracker's snapping, lines and XOR drawing, the line reader, the bounded
 * copy, and the recent list and module settings stored through QSettings.
 */
#include "tribreak_build.h"

#include "fake_plugin_host.h"

#include "chart_kit.h"
#include "plugin_text_io.h"
#include "tq_plugin_feed.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <cmath>

#include <algorithm>
#include <cstring>

namespace {

// Intraday bars one minute apart on 2026-12-10 from 10:00, closes as given (0 = no close).
std::vector<TpbBar> Bars(std::initializer_list<double> closes, std::uint32_t start = 0)
{
    // 2026-12-10 10:00 in feed time words: days since 1801-01-01 x 43200 + 10 h x 1800.
    const std::uint32_t base = start ? start : std::uint32_t(82178) * 43200u + 10u * 1800u;
    std::vector<TpbBar> bars;
    std::uint32_t t = base;
    for (double c : closes) {
        TpbBar b;
        // A close of 0 marks a bar with no close, which the builder skips.
        b.hasClose = c != 0;
        b.close = c;
        b.time = t;
        // A day is 43200 words and an hour 1800, so 30 words is one minute.
        t += 30;
        bars.push_back(b);
    }
    return bars;
}

// direction is 1 for an up column and -1 for a down one.
struct Col {
    double top, bottom;
    int direction;
};

TEST(TriBreakBuild, ColumnsFromCloses)
{
    // Worked case: closes 10 to 14 with break 3 make four up lines. The down trigger becomes the
    // lowest bottom of the last three, 11, so 11.5 draws nothing. 10.5 reverses with a column from
    // 13, the last line's bottom, down to 10.5. With only two lines the trigger stays at 10, so
    // 10.5 draws nothing. A break of 2 reverses at 9.5, below 11. Counts of 0 or below act as 1.
    const struct {
        const char* name;
        std::vector<double> closes;
        int ptBreak;
        std::vector<Col> columns;
        double up, down;
    } cases[] = {
        {"equal closes make no column", {10, 10, 10}, 3, {}, 10, 10},
        {"a rising run; three lines move the down trigger to the first", {10, 11, 12, 13}, 3,
         {{11, 10, 1}, {12, 11, 1}, {13, 12, 1}}, 13, 10},
        {"short run: the down trigger stays until three lines",
         {10, 11, 12, 10.5}, 3, {{11, 10, 1}, {12, 11, 1}}, 12, 10},
        {"a close above the moved down trigger makes no line",
         {10, 11, 12, 13, 14, 11.5}, 3, {{11, 10, 1}, {12, 11, 1}, {13, 12, 1}, {14, 13, 1}}, 14, 11},
        {"reversal down from the last up line's start",
         {10, 11, 12, 13, 14, 10.5}, 3,
         {{11, 10, 1}, {12, 11, 1}, {13, 12, 1}, {14, 13, 1}, {13, 10.5, -1}}, 14, 10.5},
        {"and back up past the old up trigger",
         {10, 11, 12, 13, 14, 10.5, 14.5}, 3,
         {{11, 10, 1}, {12, 11, 1}, {13, 12, 1}, {14, 13, 1}, {13, 10.5, -1}, {14.5, 11, 1}}, 14.5, 10.5},
        {"a record without a close is skipped", {10, 0, 11}, 3, {{11, 10, 1}}, 11, 10},
        {"two-line break", {10, 11, 12, 9.5}, 2, {{11, 10, 1}, {12, 11, 1}, {11, 9.5, -1}}, 12, 9.5},
        {"one-line break: a close below the last up line's bottom reverses", {10, 11, 12, 10.5}, 1,
         {{11, 10, 1}, {12, 11, 1}, {11, 10.5, -1}}, 11, 10.5},
        {"a count of 0 breaks as 1", {10, 11, 12, 10.5}, 0, {{11, 10, 1}, {12, 11, 1}, {11, 10.5, -1}}, 11, 10.5},
        {"a negative count breaks as 1", {10, 11, 12, 10.5}, -2, {{11, 10, 1}, {12, 11, 1}, {11, 10.5, -1}}, 11, 10.5},
    };
    for (const auto& c : cases) {
        const std::vector<TpbBar> bars = [&] {
            std::vector<TpbBar> out;
            std::uint32_t t = std::uint32_t(82178) * 43200u + 18000u;
            for (double v : c.closes) {
                TpbBar b;
                b.hasClose = v != 0;
                b.close = v;
                // The increment happens before the assignment, so the first bar falls at 10:01
                // rather than 10:00 as in Bars.
                b.time = t += 30;
                out.push_back(b);
            }
            return out;
        }();
        // 60 is the bar interval. The last argument and the third settings field are the two that
        // ShowAfterCompletion varies below.
        const TpbResult r = BuildThreePointBreak(bars, {c.ptBreak, kTpbContinuous, false}, 60, false);
        ASSERT_EQ(r.columns.size(), c.columns.size()) << c.name;
        for (size_t i = 0; i < c.columns.size(); ++i) {
            EXPECT_DOUBLE_EQ(r.columns[i].top, c.columns[i].top) << c.name << " column " << i;
            EXPECT_DOUBLE_EQ(r.columns[i].bottom, c.columns[i].bottom) << c.name << " column " << i;
            EXPECT_EQ(r.columns[i].direction, c.columns[i].direction) << c.name << " column " << i;
            // All bars fall on one day, so every column counts as today's.
            EXPECT_EQ(r.columns[i].today, 1) << c.name;
        }
        EXPECT_DOUBLE_EQ(r.upTrigger, c.up) << c.name;
        EXPECT_DOUBLE_EQ(r.downTrigger, c.down) << c.name;
    }
}

TEST(TriBreakBuild, ReversalTimeIsTheReversingBar)
{
    const auto bars = Bars({10, 11, 12, 13, 14, 10.5});
    const TpbResult r = BuildThreePointBreak(bars, {}, 60, false);
    // The reversal time is that of the bar closing at 10.5, the close that drew the down column.
    EXPECT_EQ(r.lastReversalTime, bars.back().time);
}

TEST(TriBreakBuild, ShowAfterCompletionSkipsTheFormingBarUnlessScrolledBack)
{
    const auto bars = Bars({10, 11, 12});
    // Not scrolled back, the bar closing at 12 is the one still forming, so only 10 to 11 makes a
    // column; scrolled back it counts too and makes two.
    EXPECT_EQ(BuildThreePointBreak(bars, {3, kTpbContinuous, true}, 60, false).columns.size(), 1u);
    EXPECT_EQ(BuildThreePointBreak(bars, {3, kTpbContinuous, true}, 60, true).columns.size(), 2u);
}

TEST(TriBreakBuild, CarryOverReversesOnPreviousDaysClose)
{
    // Day 1 falls; day 2's first bar closes above day 1's last close but below the up trigger.
    const std::uint32_t day1 = std::uint32_t(82177) * 43200u + 18000u;
    std::vector<TpbBar> bars;
    for (double c : {13.0, 12.0, 11.0, 10.0}) {
        TpbBar b;
        b.hasClose = true;
        b.close = c;
        // 150 words is five minutes, matching the interval of 5 passed below.
        b.time = day1 + std::uint32_t(bars.size()) * 150;
        bars.push_back(b);
    }
    TpbBar next;
    next.hasClose = true;
    next.close = 10.5;
    // Adding 43200 gives the same time on the next day.
    next.time = day1 + 43200;
    bars.push_back(next);
    // Continuous mode keeps the day-1 fall (last column down), while carry-over reverses up on
    // 10.5 against day 1's last close of 10. Only the new column is marked as today's.
    const auto carry = BuildThreePointBreak(bars, {3, kTpbCarryOver, false}, 5, false);
    ASSERT_FALSE(carry.columns.empty());
    EXPECT_EQ(carry.columns.back().direction, 1);
    EXPECT_EQ(carry.columns.back().today, 1);
    EXPECT_EQ(carry.columns.front().today, 0);
    const auto continuous = BuildThreePointBreak(bars, {3, kTpbContinuous, false}, 5, false);
    EXPECT_EQ(continuous.columns.back().direction, -1);
    // Daily bars: nothing happens at day boundaries.
    const auto daily = BuildThreePointBreak(bars, {3, kTpbFreshStart, false}, 43200, false);
    EXPECT_EQ(daily.columns.back().direction, -1);
}

TEST(DisplayKit, FractionAndTrimmedFormats)
{
    // With 16ths, 3.5 is "3 1/2" and a whole 2.0 keeps a trailing space. 1.3 has no 16th and falls
    // back to three decimals.
    const struct { double x; int d; bool always; const char* want; } cases[] = {
        {3.5, 16, false, "3 1/2"}, {-0.25, 16, false, "-1/4"}, {2.0, 16, false, "2 "},
        {1.3, 16, false, "1.300"}, {0.0, 16, false, "0"}, {-2.75, 16, true, "-2 3/4"}};
    for (const auto& c : cases)
        EXPECT_EQ(tqkit::FormatFraction(c.x, c.d, c.always), c.want) << c.x;
    // Trailing zeros go but the point stays: 2.0 gives "2.".
    EXPECT_EQ(tqkit::FormatTrimmed4(2.0), "2.");
    EXPECT_EQ(tqkit::FormatTrimmed4(1.25), "1.25");
}

TEST(DisplayKit, PriceScaleEdges)
{
    // With high equal to low every price lands on one row, 4.
    tqkit::PriceScale flat{QRect(0, 0, 100, 100), 5, 5, false};
    EXPECT_EQ(flat.PriceToY(1), 4);
    EXPECT_EQ(flat.PriceToY(9), 4);
    tqkit::PriceScale log{QRect(0, 0, 100, 108), 100, 1, true};
    EXPECT_EQ(log.PriceToY(100), 4);
    // Prices of 0 and below give the same row as 1.
    EXPECT_EQ(log.PriceToY(0), log.PriceToY(1));   // 0 and below count as log 0
    EXPECT_EQ(tqkit::PriceMultiplier(4), 16);
    EXPECT_EQ(tqkit::PriceMultiplier(31), 256);
}

TEST(DisplayKit, CursorTimeOutsideTheColumnsRemovesTheLine)
{
    tqkit::CursorTracker t;
    t.tracking = true;
    t.columns = {{10, 100}, {20, 200}, {30, 300}};
    // 250 lies between the columns at times 200 and 300, and the line goes to x 20. 50 comes
    // before every column, so the line is taken away, and that change also returns true.
    EXPECT_TRUE(t.SyncTime(250));
    EXPECT_EQ(t.lineX, 20);
    EXPECT_TRUE(t.SyncTime(50));
    EXPECT_EQ(t.lineX, -1);
}


// The crosshair's price is the grid step at or below the price under the cursor, on either side
// of zero: 200 rows for prices 10 down to -10, a tenth a row, on a grid of quarters.
TEST(DisplayKit, CursorPriceSnapsDownToTheGridOnEitherSideOfZero)
{
    const struct {
        double under;     // the price two rows above the cursor
        double tracked;
    } cases[] = {
        {1.3, 1.25}, {-1.3, -1.5}, {0.1, 0.0}, {-0.1, -0.25}, {-9.9, -10.0}, {9.7, 9.5},
    };
    for (const auto& c : cases) {
        tqkit::CursorTracker t;
        t.tracking = true;
        // A rect 208 high over 10 to -10: by the row formula below, 10 sits on row 4 and -10 on
        // row 204.
        t.scale = tqkit::PriceScale{QRect(0, 0, 100, 208), 10, -10, false};
        // PriceMultiplier(2) gives the grid of quarters the cases expect.
        t.multiplier = tqkit::PriceMultiplier(2);
        // Worked row: 1.3 gives (10 - 1.3) × 10 + 4 = 91.
        const int row = int(std::lround((10 - c.under) * 10)) + 4;
        ASSERT_NEAR(t.scale.YToPrice(row), c.under, 1e-9);
        t.MouseMove(50, row + 2, nullptr);
        // Snapping is downward and not toward zero: -0.1 goes to -0.25 and 0.1 to 0.
        EXPECT_DOUBLE_EQ(t.trackedPrice, c.tracked) << c.under;
        EXPECT_EQ(t.lineY, t.scale.PriceToY(c.tracked)) << c.under;
    }
}

// Leaving the rows above or below takes the horizontal line away; the vertical one stays with
// its column.
TEST(DisplayKit, CursorLeavingTheRowsRemovesTheHorizontalLine)
{
    // Rows 1, 0 and -30 lie above row 4 and 210 and 400 below row 204, where this scale's rows
    // run.
    for (const int y : {1, 0, -30, 210, 400}) {
        tqkit::CursorTracker t;
        t.tracking = true;
        t.scale = tqkit::PriceScale{QRect(0, 0, 100, 208), 10, -10, false};
        t.columns = {{10, 100}, {20, 200}, {30, 300}};
        // x 25 falls on the column at x 20, which the vertical line keeps whatever y does.
        ASSERT_TRUE(t.MouseMove(25, 100, nullptr));
        const int before = t.lineY;
        ASSERT_GE(before, 0);
        EXPECT_TRUE(t.MouseMove(25, y, nullptr)) << y;
        EXPECT_EQ(t.lineY, -1) << y;
        EXPECT_EQ(t.lineX, 20) << y;
        QImage image(100, 208, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        t.Draw(p, 0, 0xFFFFFF);
        p.end();
        int dark = 0;
        for (int x = 0; x < image.width(); ++x)
            dark += image.pixelColor(x, before) != QColor(Qt::white);
        EXPECT_EQ(dark, 1) << y;   // only the vertical line crosses the row the line was on
    }
}

// The cursor lines invert what they cross with the grid colour combined with the background:
// the grid colour over the background, a colour of its own over a box or a bar, so they show
// over every body and come off by being drawn again.
TEST(DisplayKit, CursorLinesInvertWhatTheyCross)
{
    // Each pixel under a line is XORed with grid ^ bg: over the box, 0x00FF00 ^ 0x808080 ^ 0 =
    // 0x807F80. A second draw XORs it back.
    const std::uint32_t bg = 0x000000, grid = 0x808080, body = 0x00FF00;
    tqkit::CursorTracker t;
    t.tracking = true;
    t.scale = tqkit::PriceScale{QRect(0, 0, 100, 100), 10, 0, false};
    t.lineX = 30;
    t.lineY = 60;
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(tqkit::ToQColor(bg));
    {
        QPainter p(&image);
        p.fillRect(QRect(20, 0, 20, 40), tqkit::ToQColor(body));   // a box under the vertical line
        t.Draw(p, grid, bg);
    }
    EXPECT_EQ(image.pixelColor(30, 80), tqkit::ToQColor(grid));   // over the background
    EXPECT_EQ(image.pixelColor(70, 60), tqkit::ToQColor(grid));
    EXPECT_EQ(image.pixelColor(30, 10), tqkit::ToQColor(body ^ grid ^ bg));   // over the box
    {
        QPainter p(&image);
        t.Draw(p, grid, bg);
    }
    EXPECT_EQ(image.pixelColor(30, 80), tqkit::ToQColor(bg));
    EXPECT_EQ(image.pixelColor(30, 10), tqkit::ToQColor(body));
}

TEST(DisplayKit, LineReaderTakesLongLinesWholeAndSkipsEmptyOnes)
{
    MemoryStream m;
    const std::string longLine(2000, 'x');
    // Two leading empty lines, a CR LF line, a 2000-character line and a trailing empty line.
    // Empty lines are skipped, so the third read reaches the end and gives "".
    m.data = "\n\nA=1\r\n" + longLine + "\r\n\n";
    EXPECT_EQ(tqkit::ReadLine(&m.s), "A=1");
    EXPECT_EQ(tqkit::ReadLine(&m.s), longLine);
    EXPECT_EQ(tqkit::ReadLine(&m.s), "");
    MemoryStream feeds;
    feeds.data = "\n\n\n";
    EXPECT_EQ(tqkit::ReadLine(&feeds.s), "");
}

// A carriage return inside a line is the line's own text: only the one before the line feed
// ends it. Lines of 1024 bytes and more are taken without any.
TEST(DisplayKit, LineReaderKeepsCarriageReturnsInsideALine)
{
    const std::string longLine(1500, 'y');
    const struct {
        const char* name;
        std::string data;
        std::vector<std::string> lines;
    } cases[] = {
        {"inside", "AlertWave=a\rb.wav\r\nB=2\n", {"AlertWave=a\rb.wav", "B=2"}},
        {"two before the end", "A=1\r\r\n", {"A=1\r"}},
        {"an empty line in CR LF", "\r\nA=1\r\n\r\nB=2", {"A=1", "B=2"}},
        {"at the end of the data", "A=1\r", {"A=1"}},
        {"a long line", longLine + "\r" + longLine + "\r\n", {longLine + longLine}},
    };
    for (const auto& c : cases) {
        MemoryStream m;
        m.data = c.data;
        std::vector<std::string> lines;
        // The loop stops at the first empty result, which ReadLine gives only at the end, since it
        // skips empty lines.
        for (std::string line = tqkit::ReadLine(&m.s); !line.empty(); line = tqkit::ReadLine(&m.s))
            lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(DisplayKit, BoundedCopyFillsTheBufferAsStrncpyDoes)
{
    char buf[6] = {'#', '#', '#', '#', '#', '#'};
    // Four bytes are copied with no terminator and the buffer's last two bytes are left as they
    // were; copying "ab" into five bytes pads the rest of the five with zeros.
    tqkit::CopyBounded(buf, 4, "abcdef");
    EXPECT_EQ(std::string(buf, 6), "abcd##");
    tqkit::CopyBounded(buf, 5, "ab");
    EXPECT_EQ(std::string(buf, 6), std::string("ab\0\0\0#", 6));
}

} // namespace

#include "plugin_module.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(DisplayKit, RecentListMovesAnExistingEntryToTheTop)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("p.ini"), QSettings::IniFormat);
    // The list keeps 3 entries. The empty name is not added, and "B.WAV" replaces "b.wav" at the
    // top regardless of case. Adding "d.wav" drops the oldest, "a.wav".
    tqkit::RecentList list(settings, "MRU", 3);
    for (const char* t : {"a.wav", "b.wav", "c.wav", "", "B.WAV", "d.wav"})
        list.Add(QString::fromLatin1(t));
    EXPECT_EQ(list.Entries(), (QStringList{"d.wav", "B.WAV", "c.wav"}));
}

// A sound another instance of the program added to the list while a dialog was open stays
// in it when this one adds its own.
TEST(DisplayKit, RecentListKeepsWhatAnotherInstanceAdded)
{
    tqkit::PluginModule module("kitrecent", "Kit Test", "Tolvane");
    tqkit::RecentList list(module.Settings(), "MRU", 3);
    list.Add("a.wav");
    {
        QFile f(QString::fromStdString(tqkit::PluginSettingsPath("kitrecent")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is rewritten directly: other.wav now sits above a.wav, and the next Add keeps
        // both under b.wav, so Add reads the stored list before writing.
        f.write("[MRU]\r\nMRU1=other.wav\r\nMRU2=a.wav\r\n");
    }
    list.Add("b.wav");
    EXPECT_EQ(list.Entries(), (QStringList{"b.wav", "other.wav", "a.wav"}));
}

TEST(DisplayKit, ModuleSettingsLiveInTheHomeFolder)
{
    tqkit::PluginModule module("kittest", "Kit Test", "Tolvane");
    EXPECT_EQ(module.Settings().fileName().toStdString(), tqkit::PluginSettingsPath("kittest"));
    // CompanyWord gives back the third constructor argument.
    EXPECT_EQ(module.CompanyWord(), "Tolvane");
}

} // namespace
