// The bid/ask window over a feed of given ticks: it draws its quote lines, and asks the set for
// more ticks only while the ticks it holds run out before the chart's left edge.
#include "fake_tick_feed.h"
#include "spreadbars_wnd.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int PixelsOf(const QImage& image, QColor color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == color;
    return n;
}

} // namespace

TEST(SpreadBarsWindow, GrowsTheRequestOnlyWhileTicksRunOut)
{
    const struct { const char* name; int count; bool samePrice; long nRecs; } cases[] = {
        {"a thousand ticks in one column: more are asked for", 1000, true, 1500},
        {"the feed has no more than these: nothing more asked", 100, true, 1000},
        {"ticks reach the left edge: nothing more asked", 1000, false, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTickFeed feed;
        CPluginHost host = MakeTickHost(&feed);
        QWidget parent;
        parent.resize(400, 300);
        auto* w = new CSpreadBarsWnd(&host, &parent, nullptr);
        w->UpdateSymbolInterval("MSFT", "", 0);
        ASSERT_NE(feed.set, nullptr);
        EXPECT_EQ(feed.requests.back(), "MSFT,Tick");
        for (int i = 0; i < c.count; ++i)
            if (c.samePrice)   // a bid and an ask in one second share a column
                feed.set->ticks.push_back({std::uint32_t(i % 2 ? 3 : 1), 0, 10.0 + (i % 2) * 0.1, 100, 0});
            else               // each new bid price takes a column of its own
                feed.set->ticks.push_back({1, 0, 10.0 + i * 0.01, 100, 0});
        const QImage image = w->grab().toImage();
        EXPECT_EQ(feed.set->nRecs, c.nRecs);
        // The bid line (blue) is drawn.
        EXPECT_GT(PixelsOf(image, QColor(0, 0, 255)), 0);
        delete w;
        EXPECT_EQ(feed.set, nullptr);
    }
}

// The bid/ask axis of a forex pair: labels one step apart on the pip grid, in four decimals.
TEST(SpreadBarsWindow, AxisLabelsAreTheirLinesPricesInTheInstrumentsDecimals)
{
    const struct { const char* name; std::uint8_t priceType; double low, high; size_t decimals; } cases[] = {
        {"forex", 14, 1.0831, 1.0859, 4}, {"penny", 14, 0.005, 0.013, 4}, {"cents", 12, 20.01, 20.04, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTickFeed feed;
        feed.priceType = c.priceType;
        CPluginHost host = MakeTickHost(&feed);
        QWidget parent;
        parent.resize(400, 300);
        auto* w = new CSpreadBarsWnd(&host, &parent, nullptr);
        w->UpdateSymbolInterval("EURUSD", "", 0);
        ASSERT_NE(feed.set, nullptr);
        const double denominator = double(tqsdk::PriceTypeDenominator(c.priceType));
        const std::vector<double> prices = PricesOver(c.low, c.high, c.priceType, 60);
        for (int i = 0; i < 60; ++i)
            feed.set->ticks.push_back({std::uint32_t(i % 2 ? 3 : 1), 0, prices[size_t(i)], 100, std::uint32_t(i)});
        (void)w->grab();
        feed.written.clear();
        (void)w->grab();
        ASSERT_GE(feed.written.size(), 3u);
        std::vector<long> units;
        for (const std::string& text : feed.written) {
            const size_t point = text.find('.');
            ASSERT_NE(point, std::string::npos) << text;
            EXPECT_EQ(text.size() - point - 1, c.decimals) << text;
            units.push_back(std::lround(std::strtod(text.c_str(), nullptr) * denominator));
        }
        for (size_t k = 2; k < units.size(); ++k)
            EXPECT_EQ(units[k] - units[k - 1], units[1] - units[0]) << feed.written[k];
        EXPECT_GT(units[1], units[0]);
        delete w;
    }
}

// A text colour equal to the background writes the texts in its complement: the axis and time
// labels stay readable.
TEST(SpreadBarsWindow, TextsOverTheirOwnColourTakeItsComplement)
{
    FakeTickFeed feed;
    CPluginHost host = MakeTickHost(&feed);
    QWidget parent;
    parent.resize(400, 300);
    auto* w = new CSpreadBarsWnd(&host, &parent, nullptr);
    SpreadBarsSettings& s = w->Settings();
    s.fg = s.bg = 0xFFFFFF;
    s.ask = 0x00FF00;   // nothing else in black
    s.showVolume = false;
    w->UpdateSymbolInterval("MSFT", "", 0);
    ASSERT_NE(feed.set, nullptr);
    for (int i = 0; i < 50; ++i)
        feed.set->ticks.push_back({std::uint32_t(i % 2 ? 3 : 1), 0, 10.0 + i * 0.01, 100, 0});
    (void)w->grab();
    EXPECT_GT(PixelsOf(w->grab().toImage(), Qt::black), 20);
    delete w;
}
