// xogrid loaded as the host loads it: settings checked on load, the block saved and read back
// unchanged, and a double bottom over a full window reported once.
#include "fake_plugin_host.h"

#include <QCoreApplication>
#include <algorithm>
#include <QFile>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

template <typename Fn>
Fn Sym(void* h, const char* name) { return reinterpret_cast<Fn>(dlsym(h, name)); }

constexpr const char* kOpen = "[CFA5F587-C18A-11d3-9780-0060977EE84E]\n";
constexpr const char* kClose = "[/CFA5F587-C18A-11d3-9780-0060977EE84E]\n";

struct Plugin {
    void* h = dlopen(TQ_PROGRAM_PLUGIN_DIR "/xogrid.so", RTLD_NOW | RTLD_LOCAL);
    ~Plugin()
    {
        if (h)
            dlclose(h);
    }
    std::string Save(void* w)
    {
        MemoryStream out;
        Sym<DisplaySaveFn>(h, "DisplaySave")(w, &out.s, 0);
        return out.data;
    }
    int Load(void* w, const std::string& text)
    {
        MemoryStream in;
        in.data = text;
        return Sym<DisplayLoadFn>(h, "DisplayLoad")(w, &in.s, 1);
    }
};

std::string ValueOf(const std::string& block, const std::string& key)
{
    const size_t at = block.find("\n" + key + "=");
    if (at == std::string::npos)
        return "(missing)";
    const size_t from = at + key.size() + 2;
    return block.substr(from, block.find('\n', from) - from);
}

TEST(XoGridPlugin, LoadKeepsSettingsInRangeAndRoundTrips)
{
    Plugin plugin;
    ASSERT_NE(plugin.h, nullptr);
    FakeFeed feed;
    CPluginHost host = MakeFakeHost(&feed, nullptr);
    QWidget parent;
    void* w = Sym<DisplayCreateFn>(plugin.h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
    ASSERT_EQ(plugin.Load(w, std::string(kOpen) + "BoxSize=0.5\nReversal=0\n" + kClose), 1);
    const struct {
        const char* line;
        const char* key;
        const char* value;
    } cases[] = {
        {"BoxSize=0", "BoxSize", "0.5000"},          // not above 0: the previous value stays
        {"BoxSize=-3", "BoxSize", "0.5000"},
        {"BoxSize=abc", "BoxSize", "0.5000"},
        {"BoxSize=0.25", "BoxSize", "0.2500"},
        {"BoxSize=4.9e-324", "BoxSize", "0.000000001"},   // a damaged block: the smallest sane box
        {"Reversal=-1", "Reversal", "0.0000"},
        {"BarSpacing=0", "BarSpacing", "1"},
        {"BarSpacing=999", "BarSpacing", "16"},
        {"BarWidth=0", "BarWidth", "4"},
        {"BarWidth=999", "BarWidth", "64"},
        {"DrawMethod=close", "DrawMethod", "HighLow"},  // exact comparison only
        {"DrawMethod=Low", "DrawMethod", "Low"},
        {"AlertTripleBottom=nO", "AlertTripleBottom", "No"},
        {"CursorWindowRect=10,20,110,220", "CursorWindowRect", "10,20,110,220"},
        {"CursorWindowRect=", "CursorWindowRect", "10,20,110,220"},   // empty: the rectangle stays
    };
    for (const auto& c : cases) {
        ASSERT_EQ(plugin.Load(w, std::string(kOpen) + c.line + "\n" + kClose), 1) << c.line;
        EXPECT_EQ(ValueOf(plugin.Save(w), c.key), c.value) << c.line;
    }
    EXPECT_EQ(plugin.Load(w, "[60D27231-DA99-11d3-9798-0060977EE84E]\nBoxSize=9\n"), 0);

    // What one window writes another reads back to the same block.
    const std::string saved = plugin.Save(w);
    EXPECT_EQ(saved.rfind(kOpen, 0), 0u);
    void* other = Sym<DisplayCreateFn>(plugin.h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
    ASSERT_EQ(plugin.Load(other, saved), 1);
    EXPECT_EQ(plugin.Save(other), saved);
    (void)parent.grab();
    Sym<DisplayDestroyFn>(plugin.h, "DisplayDestroy")(other);
    Sym<DisplayDestroyFn>(plugin.h, "DisplayDestroy")(w);
}

TEST(XoGridPlugin, DoubleBottomOverAFullWindowIsReportedOnce)
{
    Plugin plugin;
    ASSERT_NE(plugin.h, nullptr);
    FakeFeed feed;
    feed.allFields = true;
    for (int i = 0; i < 20; ++i)
        feed.closes.push_back(i % 2 ? 10 : 20);
    // Oldest to newest: a bottom at 12, a rally, then a fall through it.
    for (double c : {20.0, 12.0, 18.0, 8.0})
        feed.closes.push_back(c);
    RecordingAutomation automation;
    RecordingAutomation::alerts.clear();
    CPluginHost host = MakeFakeHost(&feed, &automation.object);
    QWidget parent;
    parent.resize(300, 200);
    void* w = Sym<DisplayCreateFn>(plugin.h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
    Sym<DisplaySizeFn>(plugin.h, "DisplaySize")(w, 300, 200);
    Sym<DisplayUpdateSymbolIntervalFn>(plugin.h, "DisplayUpdateSymbolInterval")(w, "MSFT", "5", 0);
    ASSERT_EQ(feed.requests.back(), "MSFT,5");
    QTemporaryDir sounds;
    const QString wave = sounds.filePath(QStringLiteral("pattern.wav"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TQ_DEFAULT_SOUND), wave));
    ASSERT_EQ(plugin.Load(w, std::string(kOpen) + "AlertWave=" + wave.toStdString() + "\n" + kClose), 1);
    char title[256] = {};
    Sym<DisplayGetTitleFn>(plugin.h, "DisplayGetTitle")(w, title, 255);
    EXPECT_STREQ(title, "FAKE 5, Point-n-Figure");
    (void)parent.grab();
    (void)parent.grab();   // the same pattern seen again raises nothing more
    QCoreApplication::processEvents();
    ASSERT_EQ(RecordingAutomation::alerts.size(), 1u);
    EXPECT_EQ(RecordingAutomation::alerts[0], "MSFT|PNF(5) Double Bottom");
    // The alert sounds: the window plays its alert wave.
    // The sound is the module's, not the window's: closing the window does not cut it off.
    EXPECT_TRUE(parent.findChildren<QSoundEffect*>().isEmpty());
    const auto effects = QCoreApplication::instance()->findChildren<QSoundEffect*>(QStringLiteral("AlertSound"));
    ASSERT_EQ(std::count_if(effects.begin(), effects.end(),
                            [&](const QSoundEffect* e) { return e->source() == QUrl::fromLocalFile(wave); }),
              1);

    // New colours, a block read with the series kept: the pattern was reported already.
    ASSERT_EQ(plugin.Load(w, std::string(kOpen) + "BG=12345\nTodayColorX=255\n" + kClose), 1);
    (void)parent.grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(RecordingAutomation::alerts.size(), 1u);

    // A window too wide for the columns reports nothing.
    RecordingAutomation::alerts.clear();
    QWidget wide;
    wide.resize(3000, 200);
    void* w2 = Sym<DisplayCreateFn>(plugin.h, "DisplayCreate")(&host, &wide, nullptr, nullptr);
    Sym<DisplaySizeFn>(plugin.h, "DisplaySize")(w2, 3000, 200);
    Sym<DisplayUpdateSymbolIntervalFn>(plugin.h, "DisplayUpdateSymbolInterval")(w2, "MSFT", "5", 0);
    (void)wide.grab();
    QCoreApplication::processEvents();
    EXPECT_TRUE(RecordingAutomation::alerts.empty());
    Sym<DisplayDestroyFn>(plugin.h, "DisplayDestroy")(w2);
    Sym<DisplayDestroyFn>(plugin.h, "DisplayDestroy")(w);
    EXPECT_EQ(feed.live, 0);
}

// A daily chart of the feed's bars, 400 x 330 unless said, with the block's settings (X drawn in
// red and O in blue), as the window paints it once its scale fits the data.
QImage PaintedChart(Plugin& plugin, FakeFeed& feed, const std::string& settings, QSize size = {400, 330},
                    const TqLogFont* font = nullptr, std::string* saved = nullptr)
{
    CPluginHost host = MakeFakeHost(&feed, nullptr);
    QWidget parent;
    parent.resize(size);
    void* w = Sym<DisplayCreateFn>(plugin.h, "DisplayCreate")(&host, &parent, font, nullptr);
    Sym<DisplaySizeFn>(plugin.h, "DisplaySize")(w, size.width(), size.height());
    Sym<DisplayUpdateSymbolIntervalFn>(plugin.h, "DisplayUpdateSymbolInterval")(w, "SYM", "D", 0);
    EXPECT_EQ(plugin.Load(w, std::string(kOpen) + "OtherDayColorX=255\nOtherDayColorO=16711680\n" + settings + kClose), 1);
    (void)parent.grab();
    const QImage image = parent.grab().toImage();
    if (saved)
        *saved = plugin.Save(w);
    Sym<DisplayDestroyFn>(plugin.h, "DisplayDestroy")(w);
    return image;
}

const QColor kRedX(255, 0, 0), kBlueO(0, 0, 255);

int InkOf(const QImage& image, QColor color)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixelColor(x, y) == color;
    return inked;
}

// Boxes two or three pixels high still show their crosses and rings, never solid blocks.
TEST(XoGridPlugin, LowBoxesAreNoSolidBlocks)
{
    Plugin plugin;
    ASSERT_NE(plugin.h, nullptr);
    FakeFeed feed;
    feed.allFields = true;
    for (int i = 0; i < 12; ++i)
        feed.closes.push_back(i % 2 ? 21.0 : 20.0);
    // A hundred boxes a column.
    const QImage image = PaintedChart(plugin, feed, "BoxSize=0.01\nReversal=0.03\nShowGaps=No\nShowLast=No\n"
                                                    "ShowBreakout=No\nPriceGrid=No\n");
    // A solid box is two or more rows of ink across the column; a glyph never is.
    const auto inkedAcross = [&](int x, int y, QColor color) {
        for (int k = 0; k < 14; ++k)
            if (image.pixelColor(x + k, y) != color)
                return false;
        return true;
    };
    for (const QColor color : {kRedX, kBlueO}) {
        int blocks = 0;
        for (int y = 0; y + 1 < image.height(); ++y)
            for (int x = 0; x + 14 <= image.width(); ++x)
                blocks += inkedAcross(x, y, color) && inkedAcross(x, y + 1, color);
        EXPECT_GT(InkOf(image, color), 0) << color.name().toStdString();
        EXPECT_EQ(blocks, 0) << color.name().toStdString();
    }
}

// The box a window draws with is the one its properties show and its block stores, whatever the
// price: the default box of 1 on a 0.20 stock or a forex pair makes no column (a move of two
// boxes is more than the series' whole range) and is stored as it is; a box chosen at the
// series' scale draws its columns.
TEST(XoGridPlugin, DrawsWithTheBoxItStores)
{
    Plugin plugin;
    ASSERT_NE(plugin.h, nullptr);
    const struct {
        const char* name;
        std::uint8_t priceType;
        double low, high;
        const char* settings;
        const char* storedBox;
        const char* storedReversal;
        bool columns;
    } cases[] = {
        {"0.20 stock, default box", 12, 0.15, 0.25, "", "1.0000", "2.0000", false},
        {"forex, default box", 14, 1.0500, 1.1200, "", "1.0000", "2.0000", false},
        {"0.20 stock, a box of a cent", 12, 0.15, 0.25, "BoxSize=0.01\nReversal=0.02\n", "0.0100", "0.0200", true},
        {"forex, a box of ten pips", 14, 1.0500, 1.1200, "BoxSize=0.001\nReversal=0.002\n", "0.0010", "0.0020", true},
        {"stock at 100, default box", 12, 95, 110, "", "1.0000", "2.0000", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFeed feed;
        feed.allFields = true;
        feed.priceType = c.priceType;
        feed.closes = PricesOver(c.low, c.high, c.priceType);
        std::string saved;
        const QImage image = PaintedChart(plugin, feed, c.settings, {400, 330}, nullptr, &saved);
        EXPECT_EQ(ValueOf(saved, "BoxSize"), c.storedBox);
        EXPECT_EQ(ValueOf(saved, "Reversal"), c.storedReversal);
        EXPECT_EQ(InkOf(image, kRedX) > 0, c.columns);
        EXPECT_EQ(InkOf(image, kBlueO) > 0, c.columns);
    }
}

// The most glyphs of a colour stacked in one pixel column of the image: runs of that colour down
// the column, each apart from the next by a row of another colour.
int MostGlyphsStacked(const QImage& image, QColor color)
{
    int most = 0;
    for (int x = 0; x < image.width(); ++x) {
        int runs = 0;
        bool inRun = false;
        for (int y = 0; y < image.height(); ++y) {
            const bool inked = image.pixelColor(x, y) == color;
            runs += inked && !inRun;
            inRun = inked;
        }
        most = std::max(most, runs);
    }
    return most;
}

// A column of ten boxes two pixels high shows ten glyphs, one a box (it showed one stretched over
// the column). The newest closes 20.00, 20.10, 20.00 make an X column of ten boxes of 0.01 and
// then an O column of ten; a font 40 pixels high leaves room for two axis labels in the 88 rows,
// so the axis steps by 0.10 and the scale runs from 19.80 to 20.20: 40 boxes over the 80 rows
// inside the chart's margins.
TEST(XoGridPlugin, EveryBoxHasItsGlyphAtTwoPixelsABox)
{
    Plugin plugin;
    ASSERT_NE(plugin.h, nullptr);
    FakeFeed feed;
    feed.allFields = true;
    feed.closes = {20.00, 20.10, 20.00};
    TqLogFont font{};
    font.height = -40;
    std::snprintf(font.faceName, sizeof font.faceName, "DejaVu Sans");
    const QImage image = PaintedChart(plugin, feed, "BoxSize=0.01\nReversal=0.03\nShowGaps=No\nPriceGrid=No\n"
                                                    "ShowBreakout=No\nShowLast=No\n", {600, 88}, &font);
    EXPECT_EQ(MostGlyphsStacked(image, kRedX), 10);
    EXPECT_EQ(MostGlyphsStacked(image, kBlueO), 10);
}

} // namespace
