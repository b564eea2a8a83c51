// The bid/ask window over a feed of given ticks: it draws its quote lines, and asks the set for
// more ticks only while the ticks it holds run out before the chart's left edge.
#include "chart_kit.h"
#include "fake_tick_feed.h"
#include "spreadbars_wnd.h"
#include "text_reader.h"

#include <QImage>
#include <QPainter>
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

// The lines of text the window shows inside an area, as a user reads them.
QStringList TextsIn(CSpreadBarsWnd* w, const QRect& area)
{
    TextReader reader(w->size());
    reader.HideTextUnderLaterFills(true);   // a label drawn over another hides it
    {
        QPainter p(&reader);
        w->Render(p);
    }
    const QString read = reader.Read(area);
    return read.isEmpty() ? QStringList{} : read.split(QLatin1Char('\n'));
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

// The bid/ask axis of a forex pair: labels one step apart on the pip grid, each its line's price
// in four decimals without trailing zeros.
TEST(SpreadBarsWindow, AxisLabelsAreTheirLinesPricesInTrimmedDecimals)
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
        // The axis right of the chart, above the volume area; the newest bid and ask are labelled
        // there too, in the feed's own text.
        (void)w->grab();
        const QRect axis(w->VolumeArea().right() + 1, 0, 400, w->VolumeArea().top() - 1);
        std::vector<std::string> quotes;
        for (int i : {58, 59}) {
            char text[32] = {};
            feed.set->GetRecString(i, 4, text, sizeof text);
            quotes.push_back(text);
        }
        std::vector<long> units;
        std::vector<std::string> texts;
        for (const QString& line : TextsIn(w, axis)) {
            const std::string text = line.toStdString();
            // A quote label drawn over an axis label hides it in whole or in part.
            if (std::find(quotes.begin(), quotes.end(), text) != quotes.end() || line.contains(QLatin1Char('?')))
                continue;
            const double price = std::strtod(text.c_str(), nullptr);
            EXPECT_EQ(text, tqkit::FormatTrimmed4(price));
            const size_t point = text.find('.');
            ASSERT_NE(point, std::string::npos) << text;
            EXPECT_LE(text.size() - point - 1, c.decimals) << text;
            units.push_back(std::lround(price * denominator));
            texts.push_back(text);
        }
        ASSERT_GE(units.size(), 3u);
        // Read top to bottom the prices fall by whole steps (a label under a quote is not read).
        long step = 0;
        for (size_t k = 1; k < units.size(); ++k) {
            EXPECT_LT(units[k], units[k - 1]) << texts[k];
            step = step == 0 ? units[k - 1] - units[k] : std::min(step, units[k - 1] - units[k]);
        }
        ASSERT_GT(step, 0);
        for (size_t k = 1; k < units.size(); ++k)
            EXPECT_EQ((units[k - 1] - units[k]) % step, 0) << texts[k];
        EXPECT_TRUE(feed.written.empty()) << "the axis writes its own texts, not the feed's";
        delete w;
    }
}

// The volume area scales to the largest volume of the chart: the largest bar fills the area, the
// labels are the largest volumes, and the bid/ask split lies at the largest ask's share.
TEST(SpreadBarsWindow, VolumeScalesSplitsAndLabelsByTheLargestVolumes)
{
    const struct {
        const char* name;
        bool separate;
        std::uint32_t bigBid, bigAsk;
        QStringList labels;   // top to bottom
        double split;         // share of the area's height above the split row (separated)
    } cases[] = {
        {"one total", false, 10000, 0, {"10.00K", "0"}, 0},
        {"bid and ask apart", true, 3000, 1000, {"1.00K", "3.00K"}, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTickFeed feed;
        CPluginHost host = MakeTickHost(&feed);
        QWidget parent;
        parent.resize(400, 300);
        auto* w = new CSpreadBarsWnd(&host, &parent, nullptr);
        SpreadBarsSettings& s = w->Settings();
        s.volumeUseBidAsk = true;
        s.volumeUseTrades = false;
        s.separateBidAskVolume = c.separate;
        s.bid = s.ask = 0xFF0000;
        s.volumeColor = 0x000000;
        s.volumeBidColor = 0x00FF00;
        s.volumeAskColor = 0x0000FF;
        w->UpdateSymbolInterval("MSFT", "", 0);
        ASSERT_NE(feed.set, nullptr);
        // Bids and asks each in a column of their own, every one of 100 but one of each side.
        for (int i = 0; i < 80; ++i) {
            const bool bid = i % 2 == 0;
            const std::uint32_t size = i == 40 ? c.bigBid : i == 41 ? c.bigAsk : 100;
            feed.set->ticks.push_back({std::uint32_t(bid ? 1 : 3), 0, 10.0 + i * 0.01, size, std::uint32_t(i % 60)});
        }
        (void)w->grab();
        const QRect v = w->VolumeArea();
        ASSERT_GT(v.height(), 20);
        EXPECT_EQ(TextsIn(w, QRect(v.right() + 1, v.top() - 2, 400, v.height() + 4)), c.labels);
        const QImage image = w->grab().toImage();
        const auto tallest = [&](QColor color) {
            int best = 0;
            for (int x = v.left() + 2; x < v.right() - 1; ++x) {
                int n = 0;
                for (int y = v.top() + 2; y < v.bottom() - 1; ++y)
                    n += image.pixelColor(x, y) == color;
                best = std::max(best, n);
            }
            return best;
        };
        if (!c.separate) {
            EXPECT_GE(tallest(Qt::black), v.height() - 5) << "the largest bar fills the area";
            continue;
        }
        // The split line in the volume colour across the area.
        const int splitRow = v.top() + int(v.height() * c.split);
        int longest = 0, row = -1;
        for (int y = v.top() + 2; y < v.bottom() - 1; ++y) {
            int n = 0;
            for (int x = v.left() + 2; x < v.right() - 1; ++x)
                n += image.pixelColor(x, y) == Qt::black;
            if (n > longest) {
                longest = n;
                row = y;
            }
        }
        EXPECT_NEAR(row, splitRow, 1);
        EXPECT_GE(tallest(QColor(0, 255, 0)), v.bottom() - splitRow - 4) << "the largest bid reaches the bottom";
        delete w;
    }
}

// The volume area sits in a sunken frame: the window frame and button face outside, shadow and
// highlight inside, each pair top-left then bottom-right.
TEST(SpreadBarsWindow, VolumeAreaHasASunkenFrame)
{
    FakeTickFeed feed;
    CPluginHost host = MakeTickHost(&feed);
    QWidget parent;
    parent.resize(400, 300);
    auto* w = new CSpreadBarsWnd(&host, &parent, nullptr);
    w->UpdateSymbolInterval("MSFT", "", 0);
    ASSERT_NE(feed.set, nullptr);
    for (int i = 0; i < 20; ++i)
        feed.set->ticks.push_back({std::uint32_t(i % 2 ? 3 : 1), 0, 10.0 + i * 0.01, 100, std::uint32_t(i)});
    const QImage image = w->grab().toImage();
    const QRect v = w->VolumeArea();
    const QPalette pal = w->palette();
    const int midX = v.left() + v.width() / 2, midY = v.top() + v.height() / 2;
    const auto at = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
    const auto of = [&](QPalette::ColorRole role) { return pal.color(role).rgb() & 0xFFFFFF; };
    EXPECT_EQ(at(v.left(), midY), of(QPalette::Shadow));
    EXPECT_EQ(at(midX, v.top()), of(QPalette::Shadow));
    EXPECT_EQ(at(midX, v.bottom()), of(QPalette::Button));
    EXPECT_EQ(at(v.right(), midY), of(QPalette::Button));
    EXPECT_EQ(at(v.left() + 1, midY), of(QPalette::Dark));
    EXPECT_EQ(at(v.right() - 1, midY), of(QPalette::Light));
    delete w;
}

// A window without a symbol asks the feed for nothing.
TEST(SpreadBarsWindow, NoSymbolNoRequest)
{
    FakeTickFeed feed;
    CPluginHost host = MakeTickHost(&feed);
    QWidget parent;
    parent.resize(400, 300);
    auto* w = new CSpreadBarsWnd(&host, &parent, nullptr);
    (void)w->grab();
    EXPECT_TRUE(feed.requests.empty()) << feed.requests.front();
    w->UpdateSymbolInterval("MSFT", "", 0);
    EXPECT_EQ(feed.requests, std::vector<std::string>{"MSFT,Tick"});
    delete w;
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
