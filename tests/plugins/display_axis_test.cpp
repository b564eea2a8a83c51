// The chart display plug-ins loaded as the host loads them, over series of every kind of price:
// each plug-in's axis labels are evenly spaced lines on the instrument's price grid, written in
// its decimals, fitted to the data, and no price reaches the feed wrapped below zero.
#include "fake_plugin_host.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

template <typename Fn>
Fn Sym(void* h, const char* name) { return reinterpret_cast<Fn>(dlsym(h, name)); }

struct Series {
    const char* name;
    std::uint8_t priceType;
    double low, high;
    int decimals;   // of every price text
};

const Series kSeries[] = {
    {"forex", 14, 1.0831, 1.0859, 4},
    {"cents", 12, 20.01, 20.04, 2},
    {"penny", 14, 0.005, 0.013, 4},
    {"stock", 12, 95, 110, 2},
    {"32nds bond", 5, 98.5, 99.5, 5},
};

int DecimalsOf(const std::string& text)
{
    const size_t point = text.find('.');
    return point == std::string::npos ? 0 : int(text.size() - point - 1);
}

TEST(DisplayAxis, EveryPluginsLabelsAreTheirLinesPricesInTheInstrumentsDecimals)
{
    for (const char* name : {"tribreak", "xogrid", "boxvolume", "profilebars"}) {
        void* h = dlopen((std::string(TQ_PROGRAM_PLUGIN_DIR "/") + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr) << name;
        for (const Series& s : kSeries) {
            SCOPED_TRACE(std::string(name) + ", " + s.name);
            FakeFeed feed;
            feed.priceType = s.priceType;
            feed.allFields = true;
            // Bars a unit tall either side of their close: a profile needs bars with a range.
            const double unit = 1.0 / double(tqsdk::PriceTypeDenominator(s.priceType));
            feed.closes = PricesOver(s.low, s.high, s.priceType);
            feed.spread = unit;
            feed.volumes.assign(feed.closes.size(), 1000);
            CPluginHost host = MakeFakeHost(&feed, nullptr);
            QWidget parent;
            parent.resize(500, 360);
            void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
            Sym<DisplaySizeFn>(h, "DisplaySize")(w, 500, 360);
            Sym<DisplayUpdateSymbolIntervalFn>(h, "DisplayUpdateSymbolInterval")(w, "SYM", "D", 0);
            (void)parent.grab();   // the first paint fits the scale to the data
            feed.written.clear();
            (void)parent.grab();

            // The axis labels come first, bottom to top, one step apart.
            ASSERT_GE(feed.written.size(), 2u);
            const long step = long(feed.written[1].price) - long(feed.written[0].price);
            size_t labels = 1;
            while (labels < feed.written.size() &&
                   long(feed.written[labels].price) - long(feed.written[labels - 1].price) == step)
                ++labels;
            EXPECT_GT(step, 0);
            EXPECT_GE(labels, 3u);
            const double denominator = double(tqsdk::PriceTypeDenominator(s.priceType));
            // A point-and-figure box makes no column over a range narrower than itself: its scale
            // then shows the reach of a box around the price.
            if (std::strcmp(name, "xogrid") != 0) {
                EXPECT_LE(double(step) / denominator, s.high - s.low + 1e-9) << "the axis fits the data";
            }
            for (const auto& written : feed.written) {
                EXPECT_EQ(written.type, s.priceType) << written.text;
                EXPECT_EQ(DecimalsOf(written.text), s.decimals) << written.text;
                EXPECT_LT(written.price, 0x80000000u) << "a price below zero wrapped: " << written.text;
            }
            Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
        }
        dlclose(h);
    }
}

// A series that moves by far less than one unit of its price type (0 to 2e-8 in cents)
// still gets an axis around it: a line at it and one above it, so the shown range is no single
// price with every value drawn on its top row. (A profile's scale is its data range itself.)
TEST(DisplayAxis, ASeriesFinerThanOneUnitGetsLinesAroundIt)
{
    for (const char* name : {"tribreak", "boxvolume"}) {
        void* h = dlopen((std::string(TQ_PROGRAM_PLUGIN_DIR "/") + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr) << name;
        SCOPED_TRACE(name);
        FakeFeed feed;
        feed.priceType = 0;
        feed.allFields = true;
        for (int i = 0; i < 80; ++i)
            feed.closes.push_back(((i * 7) % 3) * 1e-8);
        feed.volumes.assign(feed.closes.size(), 1000);
        CPluginHost host = MakeFakeHost(&feed, nullptr);
        QWidget parent;
        parent.resize(500, 360);
        void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
        Sym<DisplaySizeFn>(h, "DisplaySize")(w, 500, 360);
        Sym<DisplayUpdateSymbolIntervalFn>(h, "DisplayUpdateSymbolInterval")(w, "SYM", "D", 0);
        (void)parent.grab();
        feed.written.clear();
        (void)parent.grab();
        // Bottom to top: 0.00 and 0.01 (one line on 0.00 alone made the shown range [0, 0]).
        ASSERT_GE(feed.written.size(), 2u);
        EXPECT_EQ(feed.written[0].price, 0u);
        EXPECT_EQ(feed.written[1].price, 1u);
        Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
        dlclose(h);
    }
}

// The three-point break's scale takes in every column it lays out from the right, the one whose
// step takes the layout past the chart's left edge included. The layout starts at the chart's
// right - 11 and steps one width + spacing left per older column, so a chart W pixels wide takes
// in (W - 12) / (width + spacing) + 2 columns. Width 8, spacing 4, a 400 x 300 window: an
// oldest up line from 1 to 50 under lines 50 ... that is the last column taken in puts 0 on the
// axis; one column further left it lies past the range.
TEST(DisplayAxis, TheThreePointBreakScaleTakesInTheColumnSteppingPastTheLeftEdge)
{
    void* h = dlopen(TQ_PROGRAM_PLUGIN_DIR "/tribreak.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    TqLogFont font{};
    font.height = -12;
    std::snprintf(font.faceName, sizeof font.faceName, "DejaVu Sans");
    QFont qfont(QStringLiteral("DejaVu Sans"));
    qfont.setPixelSize(12);
    const int chartWidth = 400 - QFontMetrics(qfont).horizontalAdvance(QStringLiteral("232 11/11XX"));
    const int inRange = (chartWidth - 12) / (8 + 4) + 2;
    const struct {
        const char* name;
        int columns;
        bool oldestInRange;
    } cases[] = {
        {"the oldest line is the one that steps past the edge", inRange, true},
        {"the oldest line is one step further", inRange + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFeed feed;
        feed.priceType = 12;
        feed.closes = {1};
        for (int i = 0; i < c.columns; ++i)
            feed.closes.push_back(50 + i);   // 1 to 50, then one up line a close
        CPluginHost host = MakeFakeHost(&feed, nullptr);
        QWidget parent;
        parent.resize(400, 300);
        void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, &font, nullptr);
        Sym<DisplaySizeFn>(h, "DisplaySize")(w, 400, 300);
        Sym<DisplayUpdateSymbolIntervalFn>(h, "DisplayUpdateSymbolInterval")(w, "SYM", "D", 0);
        MemoryStream block;
        block.data = "[60D27231-DA99-11d3-9798-0060977EE84E]\nBarWidth=8\nBarSpacing=4\nShowLast=No\nShowBO=No\n"
                     "[/60D27231-DA99-11d3-9798-0060977EE84E]\n";
        ASSERT_EQ(Sym<DisplayLoadFn>(h, "DisplayLoad")(w, &block.s, 1), 1);
        (void)parent.grab();   // the first paint fits the scale to the data
        feed.written.clear();
        (void)parent.grab();
        // With the levels and the last price off, every price written is an axis label, bottom up.
        ASSERT_GE(feed.written.size(), 2u);
        EXPECT_EQ(feed.written.front().price == 0, c.oldestInRange) << "the axis starts at " << feed.written.front().text;
        EXPECT_GE(feed.written.back().price, std::uint32_t(50 + c.columns - 1) * 100) << feed.written.back().text;
        Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
    }
    dlclose(h);
}


// Tracking on, each move over a column tells the host that column's time, also when the lines
// stay where they were: the shared time another display moved meanwhile is put right at once.
TEST(DisplayTracking, EveryMoveOverAColumnTellsTheHostItsTime)
{
    void* h = dlopen(TQ_PROGRAM_PLUGIN_DIR "/tribreak.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    FakeFeed feed;
    feed.priceType = 12;
    for (int i = 0; i < 40; ++i)
        feed.closes.push_back(50 + (i % 7) * 2 + i);
    CPluginHost host = MakeFakeHost(&feed, nullptr);
    static std::vector<std::uint32_t> told;
    told.clear();
    host.SyncCursorTime = [](void*, uint32_t time) { told.push_back(time); };
    QWidget parent;
    parent.resize(400, 300);
    void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
    Sym<DisplaySizeFn>(h, "DisplaySize")(w, 400, 300);
    Sym<DisplayUpdateSymbolIntervalFn>(h, "DisplayUpdateSymbolInterval")(w, "SYM", "D", 0);
    MemoryStream block;
    block.data = "[60D27231-DA99-11d3-9798-0060977EE84E]\nCursorTracking=Yes\n"
                 "[/60D27231-DA99-11d3-9798-0060977EE84E]\n";
    ASSERT_EQ(Sym<DisplayLoadFn>(h, "DisplayLoad")(w, &block.s, 1), 1);
    (void)parent.grab();
    (void)parent.grab();
    QWidget* window = parent.findChild<QWidget*>();
    ASSERT_TRUE(window);
    auto move = [&](QPoint at) {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(window->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(window, &e);
    };
    // Near the newest column, left of the price axis.
    const QPoint over(window->width() - 120, window->height() / 2);
    move(over);
    ASSERT_EQ(told.size(), 1u);
    ASSERT_NE(told[0], 0u);
    // The lines stay put for a move within the column and its price step; the host still hears.
    move(over);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], told[0]);
    Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
    dlclose(h);
}

} // namespace
