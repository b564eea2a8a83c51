// The chart display plug-ins loaded as the host loads them, over series of every kind of price:
// each plug-in's axis labels are evenly spaced lines on the instrument's price grid, written in
// its decimals, fitted to the data, and no price reaches the feed wrapped below zero.
#include "fake_plugin_host.h"

#include <QPixmap>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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

} // namespace
