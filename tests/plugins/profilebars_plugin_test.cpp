// profilebars loaded as the host loads it: the block read with its ranges kept, written back
// unchanged through a second window, the interval check, the cell-width commands and the reset.
#include "fake_plugin_host.h"
#include "profilebars_build.h"
#include "test_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <QDate>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

constexpr const char* kOpen = "[CFA5F586-C18A-11d3-9780-0060977EE84E]\n";
constexpr const char* kClose = "[/CFA5F586-C18A-11d3-9780-0060977EE84E]\n";

struct Plugin {
    void* h = dlopen(TQ_PROGRAM_PLUGIN_DIR "/profilebars.so", RTLD_NOW | RTLD_LOCAL);
    ~Plugin() { if (h) dlclose(h); }
    template <typename Fn>
    Fn Sym(const char* name) const { return reinterpret_cast<Fn>(dlsym(h, name)); }
    int Load(void* w, const std::string& block, int keep = 0) const
    {
        MemoryStream in;
        in.data = block;
        return Sym<DisplayLoadFn>("DisplayLoad")(w, &in.s, keep);
    }
    std::string Save(void* w) const
    {
        MemoryStream out;
        Sym<DisplaySaveFn>("DisplaySave")(w, &out.s, 0);
        return out.data;
    }
};

bool Has(const std::string& text, const std::string& line) { return text.find("\n" + line + "\n") != std::string::npos; }

class ProfileBarsPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(plugin.h, nullptr) << dlerror();
        feed.allFields = true;
        for (int i = 0; i < 120; ++i)
            feed.closes.push_back(20 + (i % 9) * 0.25);
        host = MakeFakeHost(&feed, nullptr);
        parent.resize(500, 320);
        w = plugin.Sym<DisplayCreateFn>("DisplayCreate")(&host, &parent, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override
    {
        if (w)
            plugin.Sym<DisplayDestroyFn>("DisplayDestroy")(w);
        EXPECT_EQ(feed.live, 0);
    }
    Plugin plugin;
    FakeFeed feed;
    CPluginHost host{};
    QWidget parent;
    void* w = nullptr;
};

TEST_F(ProfileBarsPlugin, LoadKeepsRangesAndRoundTripsThroughASecondWindow)
{
    const std::string block = std::string(kOpen) +
        "FileVersion=1.00\nSymbol=MSFT\nInterval=m\nAllSessions=1\nBG=15790320\nDrawDaySeparator=No\n"
        "BarSpacing=0\nBarSize=2,0\nCursorWindow=Yes\nCursorWindowRect=5,6,50,160\n"
        "Segment=3,255,65280,\n"       // empty letter: a space
        "Segment=4,1,2,,\n"            // a comma is a letter like any other
        "Segment=13,1,2,Z\nSegment=-1,1,2,Y\nSegment=x,1,2,X\n" + kClose;
    ASSERT_EQ(plugin.Load(w, block), 1);
    // The request carries the upper-cased interval and never the all-sessions suffix.
    EXPECT_EQ(feed.requests.back(), "MSFT,M");
    const std::string saved = plugin.Save(w);
    for (const char* line : {"Interval=M", "AllSessions=1", "BG=15790320", "DrawDaySeparator=No", "BarSpacing=1",
                             "BarSize=6,1", "CursorWindow=Yes", "CursorWindowRect=5,6,50,160",
                             "Segment=3,255,65280, ", "Segment=4,1,2,,", "Segment=0,16777215,7368888,A",
                             "Segment=12,0,16756991,M"})
        EXPECT_TRUE(Has(saved, line)) << line << "\n" << saved;
    EXPECT_EQ(saved.find("Z"), std::string::npos);
    EXPECT_EQ(saved.find("Segment=13"), std::string::npos);

    char title[256] = {};
    plugin.Sym<DisplayGetTitleFn>("DisplayGetTitle")(w, title, 255);
    EXPECT_STREQ(title, "FAKE 5, Market Profile");
    (void)parent.grab();

    void* other = plugin.Sym<DisplayCreateFn>("DisplayCreate")(&host, &parent, nullptr, nullptr);
    ASSERT_EQ(plugin.Load(other, saved), 1);
    EXPECT_EQ(plugin.Save(other), saved);
    plugin.Sym<DisplayDestroyFn>("DisplayDestroy")(other);
}

// An interval the profiles cannot group by becomes "30", however near another accepted one is
// (it gave way to the nearest: "120" to "60", "400" to "D", "Q" to "M"); a yearly one too, as the
// profiles have no yearly period.
TEST_F(ProfileBarsPlugin, IntervalCheckFallsBackTo30)
{
    const struct { const char* interval; const char* request; } cases[] = {
        {"15", "MSFT,30"}, {"d", "MSFT,D"}, {"60", "MSFT,60"}, {"Y", "MSFT,30"}, {"W", "MSFT,W"},
        {"m", "MSFT,M"}, {"1", "MSFT,30"}, {"45", "MSFT,30"}, {"120", "MSFT,30"}, {"400", "MSFT,30"},
        {"2Q", "MSFT,30"}, {"Q", "MSFT,30"}, {"T", "MSFT,30"}, {"", "MSFT,30"},
    };
    for (const auto& c : cases) {
        plugin.Sym<DisplayUpdateSymbolIntervalFn>("DisplayUpdateSymbolInterval")(w, "MSFT", c.interval, 0);
        EXPECT_EQ(feed.requests.back(), c.request) << c.interval;
        EXPECT_TRUE(Has(plugin.Save(w), std::string("Interval=") + (c.request + 5))) << c.interval;
        // Change the symbol each time so the next interval is taken as a change.
        plugin.Sym<DisplayUpdateSymbolIntervalFn>("DisplayUpdateSymbolInterval")(w, "IBM", "30", 0);
    }
    // The fall-back is drawn, not only stored.
    (void)parent.grab();
}

// Pixels other than the white background along the window's top left, where the message goes.
int InkAtTopLeft(const Plugin& plugin, void* w, const QWidget& parent)
{
    QPixmap image(parent.size());
    {
        QPainter p(&image);
        plugin.Sym<DisplayPrintFn>("DisplayPrint")(w, &p);
    }
    const QImage top = image.toImage().copy(0, 0, 200, 12);
    int ink = 0;
    for (int y = 0; y < top.height(); ++y)
        for (int x = 0; x < top.width(); ++x)
            ink += top.pixel(x, y) != qRgb(255, 255, 255);
    return ink;
}

// The fall-back message shows at the window's top left until a valid request; the title the
// host shows in its frame never carries it.
TEST_F(ProfileBarsPlugin, FallBackMessageShowsUntilAValidRequest)
{
    const auto update = plugin.Sym<DisplayUpdateSymbolIntervalFn>("DisplayUpdateSymbolInterval");
    const auto title = [&] {
        char text[256] = {};
        plugin.Sym<DisplayGetTitleFn>("DisplayGetTitle")(w, text, 255);
        return std::string(text);
    };
    EXPECT_EQ(InkAtTopLeft(plugin, w, parent), 0);
    update(w, "", "15", 0);
    EXPECT_GT(InkAtTopLeft(plugin, w, parent), 0);
    EXPECT_EQ(title().find("Valid Intervals"), std::string::npos) << title();
    // The stored interval is now "30"; asking for it is the valid request that clears it.
    update(w, "", "30", 0);
    EXPECT_EQ(InkAtTopLeft(plugin, w, parent), 0);
}

// The chart font a new window writes in (its cell width measured from it).
QFont NewWindowFont()
{
    QFont measured(QStringLiteral("Courier New"));
    measured.setPixelSize(11);
    QFont font = measured;
    font.setStyleHint(QFont::TypeWriter);
    const int width = std::clamp(QFontMetrics(measured).horizontalAdvance(QLatin1Char('0')), 6, 32);
    const int natural = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
    if (natural > 0 && natural != width)
        font.setStretch(std::clamp(width * 100 / natural, 1, 4000));
    return font;
}

// The window's message line: with the caption flag (the host's frame caption hidden) the title,
// " - " and the interval message, else the message alone, written at the top left on a line of
// its own above the profiles; the title the host shows in its frame says no more than
// "<title>, Market Profile". (The flag off painted nothing, the flag on "<title>, Market Profile
// - ...".)
TEST_F(ProfileBarsPlugin, MessageLineSaysTheTitleAndTheIntervalMessage)
{
    const auto update = plugin.Sym<DisplayUpdateSymbolIntervalFn>("DisplayUpdateSymbolInterval");
    const auto set = plugin.Sym<DisplaySetPropertyFn>("DisplaySetProperty");
    const QFont font = NewWindowFont();
    const QFontMetrics fm(font);
    const std::string message = kProfileIntervalMessage;
    const struct { int caption; const char* interval; std::string line; } cases[] = {
        {0, "15", message}, {1, "15", "FAKE 5 - " + message}, {0, "30", ""}, {1, "30", "FAKE 5 - "},
    };
    for (const auto& c : cases) {
        update(w, "MSFT", c.interval, 0);
        set(w, TQ_DISPLAY_CAPTION_HIDDEN, c.caption);
        QPixmap shown(parent.size());
        {
            QPainter p(&shown);
            plugin.Sym<DisplayPrintFn>("DisplayPrint")(w, &p);
        }
        const QImage image = shown.toImage();
        QPixmap expected(parent.width(), fm.height());
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QPoint(0, fm.ascent()), QString::fromStdString(c.line));
        }
        // The price axis separator: the right half's column with the most black.
        int separator = -1, most = 0;
        for (int x = image.width() / 2; x < image.width(); ++x) {
            int black = 0;
            for (int y = 0; y < image.height(); ++y)
                black += image.pixel(x, y) == qRgb(0, 0, 0);
            if (black > most) {
                most = black;
                separator = x;
            }
        }
        ASSERT_GE(separator, 0);
        int axisTop = 0;
        while (axisTop < image.height() && image.pixel(separator, axisTop) != qRgb(0, 0, 0))
            ++axisTop;
        // Without a line the profiles start at the top.
        if (!c.line.empty())
            EXPECT_TRUE(image.copy(0, 0, separator, fm.height()) == expected.toImage().copy(0, 0, separator, fm.height()))
                << c.caption << " " << c.interval << " \"" << c.line << "\"";
        // A line of its own above the profiles, or none.
        EXPECT_EQ(axisTop, c.line.empty() ? 0 : fm.height()) << c.caption << " " << c.interval;
        char title[256] = {};
        plugin.Sym<DisplayGetTitleFn>("DisplayGetTitle")(w, title, 255);
        EXPECT_STREQ(title, "FAKE 5, Market Profile") << c.caption << " " << c.interval;
        update(w, "IBM", "30", 0);
    }
}

// The properties dialog opens centred over the chart window at the size it shows with, though it
// is taller than the window (it stood off centre, placed by the size it had before its layout).
TEST_F(ProfileBarsPlugin, PropertiesOpenCentredOverTheChartWindow)
{
    parent.setGeometry(100, 80, 500, 320);
    parent.show();
    const QPoint chartCentre = parent.mapToGlobal(parent.rect().center());
    QPoint dialogCentre;
    auto* poll = new QTimer(&parent);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &dialogCentre] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            dialogCentre = dlg->frameGeometry().center();
            dlg->reject();
        }
    });
    poll->start(10);
    EXPECT_EQ(plugin.Sym<DisplayInstancePropertiesFn>("DisplayInstanceProperties")(&parent, w), 0);
    EXPECT_LE((dialogCentre - chartCentre).manhattanLength(), 2)
        << dialogCentre.x() << "," << dialogCentre.y() << " over " << chartCentre.x() << "," << chartCentre.y();
}

TEST_F(ProfileBarsPlugin, CellWidthCommandsStopAtTheirLimitsAndResetKeepsTheRequest)
{
    const auto set = plugin.Sym<DisplaySetPropertyFn>("DisplaySetProperty");
    const auto enabled = plugin.Sym<DisplayUiEnabledFn>("DisplayUiEnabled");
    plugin.Sym<DisplayUpdateSymbolIntervalFn>("DisplayUpdateSymbolInterval")(w, "MSFT", "30", 0);
    for (int i = 0; i < 40; ++i)
        set(w, TQ_DISPLAY_INCREASE_WIDTH, 0);
    EXPECT_EQ(enabled(w, TQ_DISPLAY_INCREASE_WIDTH), 0);
    EXPECT_EQ(enabled(w, TQ_DISPLAY_DECREASE_WIDTH), 1);
    EXPECT_NE(plugin.Save(w).find("\nBarSize=32,"), std::string::npos);
    (void)parent.grab();
    for (int i = 0; i < 40; ++i)
        set(w, TQ_DISPLAY_DECREASE_WIDTH, 0);
    EXPECT_EQ(enabled(w, TQ_DISPLAY_DECREASE_WIDTH), 0);
    EXPECT_EQ(enabled(w, TQ_DISPLAY_INCREASE_WIDTH), 1);
    EXPECT_NE(plugin.Save(w).find("\nBarSize=6,"), std::string::npos);

    const size_t requests = feed.requests.size();
    set(w, TQ_DISPLAY_INCREASE_SPACING, 0);
    set(w, TQ_DISPLAY_LOGARITHMIC, 1);
    set(w, TQ_DISPLAY_RESET, 0);
    EXPECT_EQ(feed.requests.size(), requests);   // the reset asks the feed for nothing
    const std::string saved = plugin.Save(w);
    for (const char* line : {"Symbol=MSFT", "Interval=30", "BarSpacing=1", "LogScale=No", "Segment=0,0,128,A",
                             "Segment=12,0,16711935,M"})
        EXPECT_TRUE(Has(saved, line)) << line << "\n" << saved;
    EXPECT_EQ(plugin.Sym<DisplayIsModifiedFn>("DisplayIsModified")(w), 0);
    set(w, TQ_DISPLAY_RESET, 0);
    EXPECT_EQ(plugin.Sym<DisplayIsModifiedFn>("DisplayIsModified")(w), 1);
}

TEST_F(ProfileBarsPlugin, OnlyTheLeftButtonDragsTheChart)
{
    void* child = nullptr;
    plugin.Sym<DisplayDestroyFn>("DisplayDestroy")(w);
    w = plugin.Sym<DisplayCreateFn>("DisplayCreate")(&host, &parent, nullptr, &child);
    plugin.Sym<DisplayUpdateSymbolIntervalFn>("DisplayUpdateSymbolInterval")(w, "MSFT", "30", 0);
    auto* widget = static_cast<QWidget*>(child);
    (void)parent.grab();
    const auto drag = [&](Qt::MouseButton button) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 100), widget->mapToGlobal(QPointF(200, 100)),
                          button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        // The right button's release goes to its menu, never to the window.
        QMouseEvent move(QEvent::MouseMove, QPointF(80, 100), widget->mapToGlobal(QPointF(80, 100)),
                         Qt::NoButton, button, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        return feed.sets.back()->scrolled;
    };
    EXPECT_EQ(drag(Qt::RightButton), 0);
    EXPECT_GT(drag(Qt::LeftButton), 0);
}

// Keys the block does not hold are ignored, also those other chart displays keep: a BarWidth
// line set the cell width (the next save wrote it as BarSize) and a ShowLast line was taken in.
TEST_F(ProfileBarsPlugin, KeysOfOtherDisplaysAreIgnored)
{
    const std::string block = std::string(kOpen) +
        "FileVersion=1.00\nSymbol=MSFT\nInterval=D\nAllSessions=0\nBarSize=10,14\nBarWidth=30\nShowLast=Yes\n"
        "Alert=Yes\nPtBreak=5\n" + kClose;
    ASSERT_EQ(plugin.Load(w, block), 1);
    const std::string saved = plugin.Save(w);
    EXPECT_TRUE(Has(saved, "BarSize=10,14")) << saved;
    for (const char* key : {"BarWidth", "ShowLast", "Alert", "PtBreak"})
        EXPECT_EQ(saved.find(std::string("\n") + key + "="), std::string::npos) << key << "\n" << saved;
    // What is stored, read and stored again is the same.
    ASSERT_EQ(plugin.Load(w, saved), 1);
    EXPECT_EQ(plugin.Save(w), saved);
    // The cells stay 10 wide: 22 widenings reach the widest cell.
    const auto set = plugin.Sym<DisplaySetPropertyFn>("DisplaySetProperty");
    const auto enabled = plugin.Sym<DisplayUiEnabledFn>("DisplayUiEnabled");
    for (int i = 0; i < 21; ++i)
        set(w, TQ_DISPLAY_INCREASE_WIDTH, 0);
    EXPECT_EQ(enabled(w, TQ_DISPLAY_INCREASE_WIDTH), 1);
    set(w, TQ_DISPLAY_INCREASE_WIDTH, 0);
    EXPECT_EQ(enabled(w, TQ_DISPLAY_INCREASE_WIDTH), 0);
}

TEST_F(ProfileBarsPlugin, ForeignBlockIsRefused)
{
    plugin.Sym<DisplayUpdateSymbolIntervalFn>("DisplayUpdateSymbolInterval")(w, "MSFT", "D", 0);
    const std::string before = plugin.Save(w);
    EXPECT_EQ(plugin.Load(w, "[CFA5F587-C18A-11d3-9780-0060977EE84E]\nSymbol=IBM\n[/CFA5F587-C18A-11d3-9780-0060977EE84E]\n"), 0);
    EXPECT_EQ(plugin.Save(w), before);
}

// The daily bars of a history file (Date,Open,High,Low,Close,...; dates yyyy-mm-dd), each at the
// start of its day in feed time (two-second units from 1801-01-01).
std::vector<FakeBar> DailyBars(const QString& path)
{
    std::vector<FakeBar> bars;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return bars;
    file.readLine();   // the header
    while (!file.atEnd()) {
        const QStringList f = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(','));
        const QDate date = QDate::fromString(f.value(0), Qt::ISODate);
        if (f.size() < 5 || !date.isValid())
            continue;
        const auto days = QDate(1801, 1, 1).daysTo(date);
        bars.push_back({std::uint32_t(days * 43200), f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble()});
    }
    return bars;
}

// The letters of a row of pixels, left to right: the letter of each cell background met, by the
// default table's colours, once for each run of cells (a letter's own ink breaks a run, and no bar
// traded one price in two columns).
std::string LettersAlong(const QImage& image, int y)
{
    const SegmentTable table = DefaultSegmentTable();
    std::string letters;
    for (int x = 0; x < image.width(); ++x)
        for (const SegmentAttribute& a : table)
            if (image.pixelColor(x, y) == QColor(int(a.background & 0xFF), int(a.background >> 8 & 0xFF),
                                                 int(a.background >> 16 & 0xFF)) &&
                (letters.empty() || letters.back() != a.letter))
                letters += a.letter;
    return letters;
}

// A week of daily bars is one profile: each day's letter stands in every row of prices it traded,
// in the column the profile gave it. The week 2026-12-07..11 (A 36.75-38.00, B 35.50-37.13,
// C 35.42-37.60, D 36.60-38.25, E 36.45-38.50) read D at its top, A above Monday's high and no E
// or C at the week's ends while letters sat on a grid of rows each holding its first letter.
TEST_F(ProfileBarsPlugin, EachDaysLetterStandsAtThePricesItTraded)
{
    plugin.Sym<DisplayDestroyFn>("DisplayDestroy")(w);
    feed.bars = DailyBars(tq::test::dataPath(QStringLiteral("plugins/profile_week.csv")));
    ASSERT_EQ(feed.bars.size(), 5u);
    void* child = nullptr;
    parent.resize(500, 420);
    w = plugin.Sym<DisplayCreateFn>("DisplayCreate")(&host, &parent, nullptr, &child);
    plugin.Sym<DisplaySizeFn>("DisplaySize")(w, 500, 420);
    plugin.Sym<DisplayUpdateSymbolIntervalFn>("DisplayUpdateSymbolInterval")(w, "WEEK", "D", 0);
    // Letters 30 pixels high, a quarter of a point, thicker than the thinnest segments (about 10 pixels).
    ASSERT_EQ(plugin.Load(w, std::string(kOpen) + "BarSize=10,30\nDrawDaySeparator=No\nPriceGrid=No\n" + kClose, 1), 1);
    auto* widget = static_cast<QWidget*>(child);
    (void)widget->grab();
    const QImage image = widget->grab().toImage();
    // The profile spans the week's range, 38.50 at its first row to 35.42 below its last.
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        if (!LettersAlong(image, y).empty()) {
            first = first < 0 ? y : first;
            last = y;
        }
    ASSERT_GT(last - first, 300);
    const auto rowOf = [&](double price) { return first + int((38.50 - price) / (38.50 - 35.42) * (last + 1 - first)); };
    const struct { double price; const char* letters; } rows[] = {
        {38.40, "E"}, {38.15, "DE"}, {37.95, "ADE"}, {37.70, "ADE"}, {37.35, "ACDE"}, {36.95, "ABCDE"},
        {36.68, "BCDE"}, {36.52, "BCE"}, {36.00, "BC"}, {35.46, "C"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(LettersAlong(image, rowOf(r.price)), r.letters) << r.price;
}

} // namespace

// Pixels near the chart's left edge that show a profile: dark or coloured, not the white
// background nor the light grey grid.
int InkNearTheLeftEdge(QWidget& widget)
{
    const QImage image = widget.grab().toImage();
    int ink = 0;
    for (int y = 0; y < image.height() - 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const QRgb c = image.pixel(x, y);
            ink += qRed(c) != qGreen(c) || qGreen(c) != qBlue(c) || qRed(c) < 0x80;
        }
    return ink;
}

// A window wider than the first request's days asks for more history, a day at a time from its
// paints, until its profiles reach the left edge, and then stops asking.
TEST_F(ProfileBarsPlugin, HistoryGrowsUntilTheProfilesReachTheLeftEdge)
{
    plugin.Sym<DisplayDestroyFn>("DisplayDestroy")(w);
    feed.closes.clear();
    for (int i = 0; i < 4000; ++i)
        feed.closes.push_back(20 + (i % 9) * 0.25 + (i / 13 % 3) * 0.5);
    feed.spread = 0.3;
    feed.holdsAsked = feed.answerFromEventLoop = true;
    feed.timeStep = 43200 / 13;   // thirteen half-hour bars a day
    void* child = nullptr;
    parent.resize(1600, 320);
    w = plugin.Sym<DisplayCreateFn>("DisplayCreate")(&host, &parent, nullptr, &child);
    plugin.Sym<DisplaySizeFn>("DisplaySize")(w, 1600, 320);
    plugin.Sym<DisplayUpdateSymbolIntervalFn>("DisplayUpdateSymbolInterval")(w, "MSFT", "30", 0);
    parent.show();
    auto* widget = static_cast<QWidget*>(child);
    EXPECT_TRUE(tq::test::waitFor([&] { return InkNearTheLeftEdge(*widget) > 0; }, std::chrono::seconds(60)));
    const long reached = feed.sets.back()->askedFor;
    EXPECT_GT(reached, 200);
    const int asked = feed.asked;
    for (int i = 0; i < 20; ++i) {
        widget->repaint();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(feed.asked, asked);
    EXPECT_EQ(feed.sets.back()->askedFor, reached);
}

namespace {

// The bounding box of the pixels of one colour (0x00BBGGRR) in a band of columns.
QRect PixelsOf(const QImage& image, std::uint32_t colorRef, int fromX = 0, int toX = -1)
{
    const QColor color(int(colorRef & 0xFF), int(colorRef >> 8 & 0xFF), int(colorRef >> 16 & 0xFF));
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromX; x <= (toX < 0 ? image.width() - 1 : toX); ++x)
            if (image.pixelColor(x, y) == color)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Two days of one week, letters 30 pixels high: Tuesday (A) spans the whole chart, Wednesday (B)
// its top fifth in a column of its own. B's span ends inside its third letter, which still shows
// whole, the same pixels as its first; A's last letter runs past its segment to the chart's
// bottom and is cut there, above the date strip's line (letters were cut at their segment's end,
// and a cut glyph reads as another letter).
TEST_F(ProfileBarsPlugin, LettersAreWholeAndCutOnlyAtTheChartsBottom)
{
    plugin.Sym<DisplayDestroyFn>("DisplayDestroy")(w);
    const std::uint32_t tuesday = std::uint32_t(QDate(1801, 1, 1).daysTo(QDate(2026, 12, 8)) * 43200);
    feed.bars = {{tuesday, 15, 20, 10, 15}, {tuesday + 43200, 19, 20, 18, 19}};
    void* child = nullptr;
    parent.resize(300, 410);
    w = plugin.Sym<DisplayCreateFn>("DisplayCreate")(&host, &parent, nullptr, &child);
    plugin.Sym<DisplaySizeFn>("DisplaySize")(w, 300, 410);
    plugin.Sym<DisplayUpdateSymbolIntervalFn>("DisplayUpdateSymbolInterval")(w, "WEEK", "D", 0);
    constexpr int h = 30, width = 12;
    ASSERT_EQ(plugin.Load(w, std::string(kOpen) + "BarSize=12,30\nPriceGrid=No\n" + kClose, 1), 1);
    auto* widget = static_cast<QWidget*>(child);
    (void)widget->grab();
    const QImage image = widget->grab().toImage();

    const SegmentTable table = DefaultSegmentTable();
    const QRect a = PixelsOf(image, table[0].background), b = PixelsOf(image, table[1].background);
    ASSERT_EQ(a.width(), width);
    ASSERT_EQ(b.width(), width);
    // B: three whole letters, the last like the first.
    EXPECT_EQ(b.height(), 3 * h) << b.top() << ".." << b.bottom();
    EXPECT_TRUE(image.copy(b.left(), b.top() + 2 * h, width, h) == image.copy(b.left(), b.top(), width, h));
    // A: down to the row above the date strip's line, which stays whole under its column.
    const QRect line = PixelsOf(image, 0x000000, a.left(), a.right()) & QRect(a.left(), a.bottom() + 1, width, 1);
    EXPECT_EQ(line.width(), width) << "A ends at " << a.bottom();
    EXPECT_GT((a.height()) % h, 0);   // the last letter was cut
}

} // namespace

namespace {

// The cursor window reads "High" and "Low" of the column under the cursor in the feed's price
// text, always (before the cursor is over a column, of none: 0), and its header is no feed
// price. (High and Low were left empty with no column under the cursor, and the header was the
// feed's text of the tracked price.)
TEST_F(ProfileBarsPlugin, CursorWindowReadsTheColumnsHighAndLowInTheFeedsText)
{
    plugin.Sym<DisplayDestroyFn>("DisplayDestroy")(w);
    const std::uint32_t tuesday = std::uint32_t(QDate(1801, 1, 1).daysTo(QDate(2026, 12, 8)) * 43200);
    feed.bars = {{tuesday, 15, 20, 10, 15}, {tuesday + 43200, 19, 20, 18, 19}};
    void* child = nullptr;
    parent.resize(300, 410);
    w = plugin.Sym<DisplayCreateFn>("DisplayCreate")(&host, &parent, nullptr, &child);
    plugin.Sym<DisplaySizeFn>("DisplaySize")(w, 300, 410);
    plugin.Sym<DisplayUpdateSymbolIntervalFn>("DisplayUpdateSymbolInterval")(w, "WEEK", "D", 0);
    ASSERT_EQ(plugin.Load(w, std::string(kOpen) + "BarSize=12,30\nCursorWindow=Yes\nCursorTracking=Yes\n" + kClose, 1), 1);
    auto* widget = static_cast<QWidget*>(child);
    const auto lastTwoWritten = [&] {
        feed.written.clear();
        (void)widget->grab();
        const size_t n = feed.written.size();
        return n < 2 ? std::vector<std::string>{} : std::vector<std::string>{feed.written[n - 2].text, feed.written[n - 1].text};
    };
    EXPECT_EQ(lastTwoWritten(), (std::vector<std::string>{"0.00", "0.00"}));
    const QRect b = PixelsOf(widget->grab().toImage(), DefaultSegmentTable()[1].background);
    ASSERT_FALSE(b.isEmpty());
    const QPoint over(b.left() + 7, 200);
    QMouseEvent move(QEvent::MouseMove, over, widget->mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    EXPECT_EQ(lastTwoWritten(), (std::vector<std::string>{"20.00", "18.00"}));
}

} // namespace
