// Every built plug-in: loaded as the host loads it, checked for its family's required exports
// and its identity, and driven offscreen through create, size, symbol, save, load and destroy.
#include "fake_plugin_host.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include <cmath>
#include <functional>
#include <cstdio>
#include <set>
#include <sstream>

namespace {

const char* const kDisplay[] = {TQ_DISPLAY_REQUIRED_EXPORTS};
const char* const kStudy[] = {TQ_CHART_STUDY_REQUIRED_EXPORTS};
const char* const kAlert[] = {TQ_ALERT_REQUIRED_EXPORTS};
const char* const kSheet[] = {TQ_QUOTE_SHEET_REQUIRED_EXPORTS};
const char* const kProvider[] = {TQ_FIELD_PROVIDER_REQUIRED_EXPORTS};

#if defined(__SANITIZE_ADDRESS__)
// ALSA keeps its configuration tree for the process's life. The tone plug-in brings the library
// in and takes it out again when it is unloaded, after which the leak checker can no longer see the
// tree's roots and reports the whole tree lost. Keeping the library resident lets the check look
// only at what our code allocates.
const bool kAlsaResident = dlopen("libasound.so.2", RTLD_NOW | RTLD_NODELETE) != nullptr;
#endif

template <size_t N>
bool Complete(void* h, const char* const (&names)[N])
{
    for (const char* n : names)
        if (!dlsym(h, n))
            return false;
    return true;
}

QStringList BuiltPlugins()
{
    QStringList out;
    for (const char* dir : {TQ_PROGRAM_PLUGIN_DIR, TQ_TEST_PLUGIN_DIR})
        for (const QFileInfo& f : QDir(QString::fromUtf8(dir)).entryInfoList({"*.so"}, QDir::Files))
            out << f.absoluteFilePath();
    return out;
}


template <typename Fn>
Fn Sym(void* h, const char* name) { return reinterpret_cast<Fn>(dlsym(h, name)); }

TEST(PluginConformance, EveryBuiltPluginOffersOneCompleteFamilyAndItsIdentity)
{
    const QStringList plugins = BuiltPlugins();
    ASSERT_TRUE(plugins.contains(QStringLiteral(TQ_PROGRAM_PLUGIN_DIR "/tribreak.so")));
    for (const QString& path : plugins) {
        SCOPED_TRACE(path.toStdString());
        void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr) << dlerror();
        const int families = Complete(h, kDisplay) + Complete(h, kStudy) + Complete(h, kAlert) +
                             Complete(h, kSheet) + Complete(h, kProvider);
        if (path.endsWith("not_a_plugin.so")) {
            EXPECT_EQ(families, 0);
            dlclose(h);
            continue;
        }
        EXPECT_EQ(families, 1);
        TqGuid guid{};
        int32_t version = 0;
        char desc[256] = {};
        if (Complete(h, kDisplay)) {
            Sym<DisplayGetVerInfoFn>(h, "DisplayGetVerInfo")(&guid, &version);
            Sym<DisplayGetDescFn>(h, "DisplayGetDesc")(desc, 255);
            char ext[256] = {};
            Sym<DisplayGetStringFn>(h, "DisplayGetString")(nullptr, TQ_DISPLAY_STR_EXTENSION, ext, 255);
            EXPECT_STRNE(ext, "");
        } else if (Complete(h, kProvider)) {
            Sym<DFPGetVerInfoFn>(h, "DFPGetVerInfo")(&guid, &version);
            Sym<DFPGetDescFn>(h, "DFPGetDesc")(desc, 131);
        } else if (Complete(h, kStudy)) {
            Sym<CSPGetVerInfoFn>(h, "CSPGetVerInfo")(&guid, &version);
            Sym<CSPGetDescFn>(h, "CSPGetDesc")(desc, 131);
        } else if (Complete(h, kAlert)) {
            Sym<AlertGetVerInfoFn>(h, "AlertGetVerInfo")(&guid, &version);
            Sym<AlertGetDescFn>(h, "AlertGetDesc")(desc, 131);
        }
        EXPECT_NE(guid.data1, 0u);
        EXPECT_NE(version, 0);
        EXPECT_STRNE(desc, "");
        dlclose(h);
    }
}

// Runs test(library, path) over every built display plug-in, loaded as the host loads it.
template <typename Test>
void ForEachDisplayPlugin(Test&& test)
{
    for (const QString& path : BuiltPlugins()) {
        void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr);
        if (Complete(h, kDisplay)) {
            SCOPED_TRACE(path.toStdString());
            test(h, path);
        }
        dlclose(h);
    }
}

TEST(PluginConformance, DisplayPluginsLiveThroughCreateSizeSymbolSaveLoadDestroy)
{
    ForEachDisplayPlugin([](void* h, const QString& path) {
        FakeFeed feed;
        feed.closes = {10, 11, 12, 13};
        RecordingAutomation automation;
        CPluginHost host = MakeFakeHost(&feed, &automation.object);
        QWidget parent;
        parent.resize(400, 300);
        TqLogFont font{};
        font.height = -12;
        std::strcpy(font.faceName, "Sans");
        void* child = nullptr;
        auto create = Sym<DisplayCreateFn>(h, "DisplayCreate");
        void* instance = create(&host, &parent, &font, &child);
        ASSERT_NE(instance, nullptr);
        EXPECT_NE(child, nullptr);
        Sym<DisplaySizeFn>(h, "DisplaySize")(instance, 400, 300);
        Sym<DisplayUpdateSymbolIntervalFn>(h, "DisplayUpdateSymbolInterval")(instance, "MSFT", "5", 0);
        (void)parent.grab();
        char title[256] = {};
        Sym<DisplayGetTitleFn>(h, "DisplayGetTitle")(instance, title, 255);
        EXPECT_STRNE(title, "");

        MemoryStream saved;
        EXPECT_EQ(Sym<DisplaySaveFn>(h, "DisplaySave")(instance, &saved.s, 0), 1);
        MemoryStream probe;
        probe.data = saved.data;
        EXPECT_EQ(Sym<DisplayIsFileFn>(h, "DisplayIsFile")(&probe.s), 1);
        MemoryStream lower;
        lower.data = QString::fromStdString(saved.data).toLower().toStdString();
        EXPECT_EQ(Sym<DisplayIsFileFn>(h, "DisplayIsFile")(&lower.s), 0);

        void* second = create(&host, &parent, &font, nullptr);
        EXPECT_EQ(Sym<DisplayLoadFn>(h, "DisplayLoad")(second, &saved.s, 0), 1);
        MemoryStream again;
        Sym<DisplaySaveFn>(h, "DisplaySave")(second, &again.s, 0);
        EXPECT_EQ(again.data, saved.data);
        MemoryStream foreign;
        foreign.data = "[{00000000-0000-0000-0000-000000000000}]\nFileVersion=1.00\n";
        EXPECT_EQ(Sym<DisplayLoadFn>(h, "DisplayLoad")(second, &foreign.s, 0), 0);

        // The host opens a window's properties through the instance; OK answers 1.
        const bool oneDialog = path.contains("profilebars") || path.contains("tribreak") || path.contains("xogrid");
        EXPECT_TRUE(!oneDialog || dlsym(h, "DisplayInstanceProperties"));
        if (auto properties = Sym<DisplayInstancePropertiesFn>(h, "DisplayInstanceProperties")) {
            EXPECT_EQ(properties(&parent, nullptr), 0);
            if (oneDialog) {
                QTimer::singleShot(50, [] {
                    if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                        dlg->accept();
                });
                EXPECT_EQ(properties(&parent, instance), 1);
            }
        }

        // A null instance is a no-op everywhere.
        Sym<DisplaySizeFn>(h, "DisplaySize")(nullptr, 1, 1);
        EXPECT_EQ(Sym<DisplaySaveFn>(h, "DisplaySave")(nullptr, &saved.s, 0), 0);
        Sym<DisplayDestroyFn>(h, "DisplayDestroy")(second);
        Sym<DisplayDestroyFn>(h, "DisplayDestroy")(instance);
        QCoreApplication::processEvents();
    });
}

// A new window of each chart display stores the settings it starts with, each key in its place;
// lines whose values come from the machine (fonts, sizes, devices, the box's place) are left out.
TEST(PluginConformance, NewDisplaysStoreTheirStartingSettings)
{
    const struct {
        const char* plugin;
        const char* guid;
        const char* lines;
    } cases[] = {
        {"tribreak", "60D27231-DA99-11d3-9798-0060977EE84E",
         "FileVersion=1.00\nSymbol=\nInterval=5\nAllSessions=0\nBG=16777215\nFG=0\nGrid=8421504\nTodayUp=65280\n"
         "TodayDown=255\nOtherUp=16777215\nOtherDown=0\nBO=16711680\nLast=0\nBarSpacing=1\nBarWidth=6\nPtBreak=3\n"
         "PbMethod=1\nAlert=Yes\nPriceGrid=Yes\nLogScale=No\nAutoScale=Yes\nShowLast=Yes\nShowBO=Yes\nCursorWindow=No\n"
         "CursorTracking=No\nShowAfterCompletion=No\nAlertWave=Sounds\\Default.wav\n"},
        {"xogrid", "CFA5F587-C18A-11d3-9780-0060977EE84E",
         "FileVersion=1.00\nSymbol=\nInterval=5\nAllSessions=0\nBG=16777215\nFG=0\nGrid=8421504\nPriceGrid=Yes\n"
         "LogScale=No\nAutoScale=Yes\nBarSpacing=1\nBarWidth=16\nReversalColor=16776960\nLastColor=0\n"
         "GapColor=16711680\nTodayColorX=65280\nTodayColorO=255\nOtherDayColorX=0\nOtherDayColorO=8421504\n"
         "ShowLast=Yes\nShowGaps=Yes\nShowBreakout=Yes\nBoxSize=1.0000\nReversal=2.0000\nDrawMethod=Close\n"
         "AlertDoubleTop=Yes\nAlertDoubleBottom=Yes\nAlertTripleTop=Yes\nAlertTripleBottom=Yes\n"
         "AlertWave=Sounds\\Default.wav\nShowAfterCompletion=No\nCursorWindow=No\nCursorTracking=No\n"},
        {"profilebars", "CFA5F586-C18A-11d3-9780-0060977EE84E",
         "FileVersion=1.00\nSymbol=\nInterval=30\nAllSessions=0\nBG=16777215\nFG=0\nGrid=12632256\n"
         "DrawDaySeparator=Yes\nPriceGrid=Yes\nLogScale=No\nAutoScale=Yes\nBarSpacing=1\nCursorWindow=No\n"
         "CursorTracking=No\nSegment=0,16777215,7368888,A\nSegment=1,16777215,39680,B\nSegment=2,16777215,37265,C\n"
         "Segment=3,16777215,12845056,D\nSegment=4,16777215,6422724,E\nSegment=5,16777215,9803082,F\n"
         "Segment=6,16777215,8421504,G\nSegment=7,0,14540253,H\nSegment=8,0,11184895,I\nSegment=9,0,6029229,J\n"
         "Segment=10,0,65535,K\nSegment=11,0,16764622,L\nSegment=12,0,16756991,M\n"},
        {"spreadbars", "CFA5F581-C18A-11d3-9780-0060977EE84E",
         "FileVersion=1.00\nSymbol=\nAllSessions=0\nBG=16777215\nFG=0\nGrid=8421504\nBid=16711680\nAsk=0\nTrd=128\n"
         "Outside=128\nVolPercent=0.1500\nShowBid=Yes\nShowAsk=Yes\nShowTrd=No\nShowGrid=Yes\nCenterBidAsk=Yes\n"
         "AutoScale=Yes\nLogScale=No\nProgressChart=No\nBarSpacing=1\nBarWidth=1\nShowOutside=No\nShowVolume=Yes\n"
         "VolumeColor=0\nTradeSize=3\nOutsideSize=3\nSeparateBidAskVolume=No\nVolumeUseTrades=Yes\n"
         "VolumeUseBidAsk=No\nVolumeBidColor=65280\nVolumeAskColor=255\n"},
        {"tapetones", "6B2DB2D1-28E6-11d4-97C9-0060977EE84E",
         "FileVersion=1.00\nSymbol=\nAllSession=0\nColorBG=16777215\nColorFG=0\nColorGrid=0\nColorFiltered=65535\n"
         "ColorCancel=255\nColorHigh=65280\nColorLow=255\nColorSequence=32896\nColorBid=8421504\n"
         "ColorAsk=12632256\nColorTrade@Bid=15780518\nColorTrade@Ask=12639424\nColorEmpty=8421504\nShowGrid=Yes\n"
         "FilterByType=No\nFilterByVol=No\nFilterByExchange=No\nFilterByPrice=No\nFilterTrades=No\nFilterBid=No\n"
         "FilterAsk=No\nFilterInfo=No\nFilterVolumeVal=0\nFilterExchangeVal=\nFilterPriceMin=0.0000\n"
         "FilterPriceMax=0.0000\nPlaying=No\nNewHighNote=108\nNewLowNote=36\nBidNote=60\nAskNote=84\nLowNote=60\n"
         "TradeNote=72\nHighNote=84\nInstrument=80\n"},
        {"boxvolume", "840A6081-FE0C-11d3-97AA-0060977EE84E",
         "FileVersion=1.00\nSymbol=\nInterval=5\nAllSessions=0\nBG=16777215\nFG=0\nGrid=8421504\nFiltered=65535\n"
         "CandleUp=16777215\nCandleDown=255\nBarsUp=65280\nBarsDown=255\nLast=0\nBarSpacing=4\nBarWidth=1\n"
         "PriceGrid=Yes\nLogScale=No\nAutoScale=Yes\nShowLast=Yes\nCursorWindow=No\nCursorTracking=No\n"},
    };
    const std::set<std::string> fromTheMachine = {"Font", "BarSize", "Client", "VolRect", "SoundDevice",
                                                  "ColOrder", "ColWidths", "CursorWindowRect"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        void* h = dlopen((std::string(TQ_PROGRAM_PLUGIN_DIR "/") + c.plugin + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr);
        FakeFeed feed;
        CPluginHost host = MakeFakeHost(&feed, nullptr);
        QWidget parent;
        parent.resize(400, 300);
        void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        MemoryStream saved;
        ASSERT_EQ(Sym<DisplaySaveFn>(h, "DisplaySave")(w, &saved.s, 0), 1);
        std::string kept;
        std::istringstream lines(saved.data);
        for (std::string line; std::getline(lines, line);)
            if (!fromTheMachine.count(line.substr(0, line.find('='))))
                kept += line + "\n";
        EXPECT_EQ(kept, std::string("[") + c.guid + "]\n" + c.lines + "[/" + c.guid + "]\n");
        Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
        QCoreApplication::processEvents();
        dlclose(h);
    }
}

// A set that holds fewer bars than a window asks for answers each request with an update notice
// from the event loop, as the feed does: the window stops asking after a few paints instead of
// asking again from every paint that notice brings.
TEST(PluginConformance, DisplaysStopAskingASetThatHoldsFewerBarsThanAsked)
{
    ForEachDisplayPlugin([](void* h, const QString&) {
        FakeFeed feed;
        feed.allFields = true;
        feed.answerFromEventLoop = true;
        for (int i = 0; i < 120; ++i)
            feed.closes.push_back(20 + (i % 9) - (i % 4) * 0.5);
        CPluginHost host = MakeFakeHost(&feed, nullptr);
        QWidget parent;
        parent.resize(600, 300);
        void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        Sym<DisplaySizeFn>(h, "DisplaySize")(w, 600, 300);
        Sym<DisplayUpdateSymbolIntervalFn>(h, "DisplayUpdateSymbolInterval")(w, "MSFT", "D", 0);
        parent.show();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_LE(feed.asked, 5);
        Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
        QCoreApplication::processEvents();
    });
}

// The rows between the topmost and the bottommost pixel drawn in neither the background nor the
// grid colour, within area, as a share of its height.
double InkShare(const QImage& image, const QRect& area)
{
    int top = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = image.pixel(x, y) & 0xFFFFFF;
            if (c != 0xFFFFFF && c != 0x808080) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    return top < 0 ? 0.0 : double(bottom - top + 1) / area.height();
}

// On a forex pair or a penny stock the columns fill most of the chart's height: the price axis
// steps go on below a sixty-fourth.
TEST(PluginConformance, ChartsOfSmallPricesFillTheirHeight)
{
    const struct {
        const char* plugin;
        const char* settings;   // the block's lines
        double centre, swing;
    } cases[] = {
        {"tribreak", "OtherUp=255\n", 1.0855, 0.0015},
        {"tribreak", "OtherUp=255\n", 0.0123, 0.0009},
        {"xogrid", "BoxSize=0.0001\nReversal=0.0003\nOtherDayColorO=255\n", 1.0855, 0.0015},
        {"xogrid", "BoxSize=0.00005\nReversal=0.0001\nOtherDayColorO=255\n", 0.0123, 0.0009},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.plugin) + " " + std::to_string(c.centre));
        void* h = dlopen((std::string(TQ_PROGRAM_PLUGIN_DIR "/") + c.plugin + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr);
        FakeFeed feed;
        feed.allFields = true;
        feed.priceType = 14;   // quoted in four decimals, as such a series is
        for (int i = 0; i < 300; ++i)
            feed.closes.push_back(c.centre + c.swing * std::sin(i / 4.0) * (0.5 + 0.5 * std::cos(i / 37.0)));
        CPluginHost host = MakeFakeHost(&feed, nullptr);
        QWidget parent;
        parent.resize(400, 300);
        void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
        Sym<DisplaySizeFn>(h, "DisplaySize")(w, 400, 300);
        MemoryStream settings;
        char guid[64] = {};
        TqGuid id{};
        Sym<DisplayGetVerInfoFn>(h, "DisplayGetVerInfo")(&id, nullptr);
        MemoryStream saved;
        Sym<DisplaySaveFn>(h, "DisplaySave")(w, &saved.s, 0);
        const std::string head = saved.data.substr(0, saved.data.find('\n') + 1);
        std::snprintf(guid, sizeof guid, "%s", head.substr(1, head.size() - 3).c_str());
        settings.data = head + c.settings + "[/" + guid + "]\n";
        ASSERT_EQ(Sym<DisplayLoadFn>(h, "DisplayLoad")(w, &settings.s, 1), 1);
        Sym<DisplayUpdateSymbolIntervalFn>(h, "DisplayUpdateSymbolInterval")(w, "EURUSD", "D", 0);
        (void)parent.grab();   // the first paint finds the range, the next draws over it
        const QImage image = parent.grab().toImage();
        // The columns' strip: below the label line, left of the axis and its arrow marks.
        const QRect strip(0, 20, 400 - 110, 300 - 20);
        EXPECT_GE(InkShare(image, strip), 0.6);
        Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
        dlclose(h);
    }
}

// Equivolume boxes are as wide as the visible bars' volumes make them: one start-up spike, or an
// outlier scrolled out of view, does not squeeze every other box to the narrowest.
TEST(PluginConformance, EquivolumeBoxesScaleToTheVisibleBars)
{
    void* h = dlopen(TQ_PROGRAM_PLUGIN_DIR "/boxvolume.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    // The share of the chart's pixel columns that a box covers.
    const auto coverage = [&](const std::vector<double>& volumes) {
        FakeFeed feed;
        feed.allFields = true;
        for (size_t i = 0; i < volumes.size(); ++i)
            feed.closes.push_back(20 + (i % 5));
        feed.volumes = volumes;
        CPluginHost host = MakeFakeHost(&feed, nullptr);
        QWidget parent;
        parent.resize(400, 300);
        void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
        Sym<DisplaySizeFn>(h, "DisplaySize")(w, 400, 300);
        Sym<DisplayUpdateSymbolIntervalFn>(h, "DisplayUpdateSymbolInterval")(w, "MSFT", "1", 0);
        (void)parent.grab();
        const QImage image = parent.grab().toImage();
        Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
        int covered = 0;
        for (int x = 0; x < 280; ++x)
            for (int y = 30; y < 260; ++y)
                if ((image.pixel(x, y) & 0xFFFFFF) == 0) {
                    ++covered;
                    break;
                }
        return covered / 280.0;
    };
    std::vector<double> even(300);
    for (size_t i = 0; i < even.size(); ++i)
        even[i] = 1000 + double(i % 7) * 300;
    const double plain = coverage(even);
    std::vector<double> spiked = even;
    spiked.back() = 191600;   // the newest bar
    std::vector<double> old = even;
    old.front() = 191600;     // far out of view
    EXPECT_GT(plain, 0.2);
    EXPECT_GE(coverage(spiked), plain * 0.8);
    EXPECT_GE(coverage(old), plain * 0.8);
    dlclose(h);
}

// An equivolume box's high-low line, however wide, runs from the bar's high to its low and no
// further: a bar of a fifth of another's range draws a line a fifth as long.
TEST(PluginConformance, EquivolumeLinesEndAtTheBarsHighAndLow)
{
    void* h = dlopen(TQ_PROGRAM_PLUGIN_DIR "/boxvolume.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    for (const int increases : {0, 5, 8, 15}) {
        SCOPED_TRACE(increases);
        FakeFeed feed;
        const std::uint32_t day = std::uint32_t(82178) * 43200u + 18000u;
        feed.bars = {{day, 100, 110, 90, 100}, {day + 30, 100, 102, 98, 100}, {day + 60, 100, 110, 90, 100}};
        CPluginHost host = MakeFakeHost(&feed, nullptr);
        QWidget parent;
        parent.resize(400, 300);
        void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
        Sym<DisplaySizeFn>(h, "DisplaySize")(w, 400, 300);
        Sym<DisplayUpdateSymbolIntervalFn>(h, "DisplayUpdateSymbolInterval")(w, "MSFT", "1", 0);
        for (int i = 0; i < increases; ++i)
            Sym<DisplaySetPropertyFn>(h, "DisplaySetProperty")(w, TQ_DISPLAY_INCREASE_WIDTH, 0);
        (void)parent.grab();
        const QImage image = parent.grab().toImage();
        Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
        // The longest black run of each pixel column, and the columns' groups from the left: the
        // oldest box, the narrow one, the newest box, then the axis.
        std::vector<int> groups;
        bool inGroup = false;
        for (int x = 0; x < image.width(); ++x) {
            int longest = 0, run = 0;
            for (int y = 0; y < image.height(); ++y) {
                run = (image.pixel(x, y) & 0xFFFFFF) == 0 ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            const bool line = longest >= 20;
            if (line && !inGroup)
                groups.push_back(0);
            if (line)
                groups.back() = std::max(groups.back(), longest);
            inGroup = line;
        }
        ASSERT_GE(groups.size(), 3u);
        EXPECT_NEAR(groups[1] - 1, (groups[0] - 1) / 5.0, 1.5) << groups[0] << " and " << groups[1];
    }
    dlclose(h);
}

// The chart displays forward Enter to the symbol bar like every other character, and their
// pointer shows what a press there does.
TEST(PluginConformance, ChartDisplaysForwardEnterAndShowTheirCursors)
{
    static std::vector<std::uint32_t> forwarded;
    for (const char* name : {"tribreak", "xogrid", "profilebars", "spreadbars", "boxvolume"}) {
        SCOPED_TRACE(name);
        void* h = dlopen((std::string(TQ_PROGRAM_PLUGIN_DIR "/") + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr);
        FakeFeed feed;
        feed.allFields = true;
        feed.closes = {10, 11, 12, 11, 13};
        CPluginHost host = MakeFakeHost(&feed, nullptr);
        host.ForwardKey = [](std::uint32_t c, void*) { forwarded.push_back(c); };
        QWidget parent;
        parent.resize(400, 300);
        void* child = nullptr;
        void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, &child);
        Sym<DisplaySizeFn>(h, "DisplaySize")(w, 400, 300);
        Sym<DisplayUpdateSymbolIntervalFn>(h, "DisplayUpdateSymbolInterval")(w, "MSFT", "D", 0);
        auto* window = static_cast<QWidget*>(child);
        (void)parent.grab();

        forwarded.clear();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(window, &enter);
        EXPECT_EQ(forwarded, std::vector<std::uint32_t>{13u});

        const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at, window->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &e);
        };
        const QPoint chart(60, 120), axis(395, 120);
        mouse(QEvent::MouseMove, chart, Qt::NoButton);
        EXPECT_EQ(window->cursor().shape(), Qt::CrossCursor);
        mouse(QEvent::MouseButtonPress, chart, Qt::LeftButton);
        EXPECT_EQ(window->cursor().shape(), Qt::SizeHorCursor);
        mouse(QEvent::MouseButtonRelease, chart, Qt::NoButton);
        EXPECT_EQ(window->cursor().shape(), Qt::CrossCursor);
        // At rest the pointer is the cross over the price axis too; the vertical one is the
        // axis drag's.
        mouse(QEvent::MouseMove, axis, Qt::NoButton);
        EXPECT_EQ(window->cursor().shape(), Qt::CrossCursor);
        mouse(QEvent::MouseButtonPress, axis, Qt::LeftButton);
        EXPECT_EQ(window->cursor().shape(), Qt::SizeVerCursor);
        mouse(QEvent::MouseButtonRelease, axis, Qt::NoButton);
        EXPECT_EQ(window->cursor().shape(), Qt::CrossCursor);
        mouse(QEvent::MouseButtonPress, chart, Qt::LeftButton);   // the axis drag turned auto-scale off
        EXPECT_EQ(window->cursor().shape(), Qt::SizeAllCursor);
        mouse(QEvent::MouseButtonRelease, chart, Qt::NoButton);
        Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
        dlclose(h);
    }
}

// A chart display plug-in loaded as the host loads it, with one window 400 x 300 over a few
// bars of a fake feed.
struct OpenedChartDisplay {
    explicit OpenedChartDisplay(const char* plugin)
        : h(dlopen((std::string(TQ_PROGRAM_PLUGIN_DIR "/") + plugin + ".so").c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!h)
            return;
        feed.allFields = true;
        feed.closes = {10, 11, 12, 11, 13};
        host = MakeFakeHost(&feed, nullptr);
        parent.resize(400, 300);
        w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, &child);
    }
    ~OpenedChartDisplay()
    {
        if (w)
            Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
        if (h)
            dlclose(h);
    }
    std::string Saved() const
    {
        MemoryStream out;
        Sym<DisplaySaveFn>(h, "DisplaySave")(w, &out.s, 0);
        return out.data;
    }

    void* h = nullptr;
    FakeFeed feed;
    CPluginHost host{};
    QWidget parent;
    void* child = nullptr;
    void* w = nullptr;
};

// An empty interval from the host: the chart displays keep the one they show; the market
// profile takes it, and its interval check answers with its fall-back (its message is the
// window's, never in the title).
TEST(PluginConformance, AnEmptyIntervalFromTheHost)
{
    const struct {
        const char* plugin;
        const char* interval;   // the interval then asked for and stored
    } cases[] = {
        {"tribreak", "D"},
        {"xogrid", "D"},
        {"boxvolume", "D"},
        {"profilebars", "30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        OpenedChartDisplay d(c.plugin);
        ASSERT_NE(d.w, nullptr);
        const auto update = Sym<DisplayUpdateSymbolIntervalFn>(d.h, "DisplayUpdateSymbolInterval");
        update(d.w, "MSFT", "D", 0);
        ASSERT_EQ(d.feed.requests.back(), "MSFT,D");
        update(d.w, "MSFT", "", 0);
        EXPECT_EQ(d.feed.requests.back(), std::string("MSFT,") + c.interval);
        EXPECT_NE(d.Saved().find(std::string("\nInterval=") + c.interval + "\n"), std::string::npos) << d.Saved();
        char title[256] = {};
        Sym<DisplayGetTitleFn>(d.h, "DisplayGetTitle")(d.w, title, 255);
        EXPECT_EQ(std::string(title).find("Valid Intervals"), std::string::npos) << title;
    }
}

// A link moves a chart display from one symbol to another: at the first paint its cursor window
// reads the new series as a new window over that symbol does, with no price and no rows left
// from the old one and no mouse needed. The old series' texts are the narrower, so the box, whose
// columns only widen, has one size in both windows.
TEST(PluginConformance, AfterASymbolChangeTheCursorWindowReadsTheNewSeriesAtOnce)
{
    const auto zigzag = [](double base, double step) {
        std::vector<double> out;
        for (int i = 0; i < 60; ++i)
            out.push_back(base + step * std::abs(i % 20 - 10));
        return out;
    };
    const std::vector<double> spy = zigzag(2.27, 0.7), intc = zigzag(1020.27, 4.7);
    for (const char* plugin : {"tribreak", "xogrid", "boxvolume", "profilebars"}) {
        SCOPED_TRACE(plugin);
        OpenedChartDisplay changed(plugin), fresh(plugin);
        for (OpenedChartDisplay* d : {&changed, &fresh}) {
            ASSERT_NE(d->w, nullptr);
            d->feed.spread = 0.13;
            d->feed.volumes.assign(spy.size(), 1000);
            Sym<DisplaySizeFn>(d->h, "DisplaySize")(d->w, 400, 300);
            std::string block = d->Saved();
            for (const std::string key : {"CursorWindow", "CursorTracking"}) {
                const size_t at = block.find("\n" + key + "=No\n");
                ASSERT_NE(at, std::string::npos) << key << "\n" << block;
                block.replace(at, key.size() + 5, "\n" + key + "=Yes\n");
            }
            MemoryStream in;
            in.data = block;
            ASSERT_EQ(Sym<DisplayLoadFn>(d->h, "DisplayLoad")(d->w, &in.s, 0), 1);
        }
        const auto update = Sym<DisplayUpdateSymbolIntervalFn>(changed.h, "DisplayUpdateSymbolInterval");
        changed.feed.closes = spy;
        update(changed.w, "SPY", "D", 0);
        (void)changed.parent.grab();
        auto* window = static_cast<QWidget*>(changed.child);
        const QPoint over(window->width() - 70, window->height() / 2);
        QMouseEvent move(QEvent::MouseMove, over, window->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        const QImage tracking = changed.parent.grab().toImage();

        changed.feed.closes = intc;
        update(changed.w, "INTC", "D", 0);
        fresh.feed.closes = intc;
        update(fresh.w, "INTC", "D", 0);
        const QImage shown = changed.parent.grab().toImage(), expected = fresh.parent.grab().toImage();
        EXPECT_NE(tracking, shown);
        EXPECT_TRUE(shown == expected);
        EXPECT_EQ(changed.Saved(), fresh.Saved());   // the box's place and size among the rest
    }
}

// Reset (the host's command) and, where the chart takes them as a reset, Enter and Home bring
// each chart display back to its reset's spacing and bar width, whatever they were.
TEST(PluginConformance, ResetGivesEachChartDisplayItsResetSpacingAndWidth)
{
    const struct {
        const char* plugin;
        int spacing, width;
        bool keysReset;
    } cases[] = {
        {"tribreak", 1, 6, true},
        {"xogrid", 1, 16, true},
        {"boxvolume", 1, 6, true},
        {"spreadbars", 1, 1, false},   // its Enter and Home keep the display options
    };
    for (const auto& c : cases) {
        OpenedChartDisplay d(c.plugin);
        ASSERT_NE(d.w, nullptr);
        void* const w = d.w;
        Sym<DisplayUpdateSymbolIntervalFn>(d.h, "DisplayUpdateSymbolInterval")(w, "MSFT", "D", 0);
        const auto setProperty = Sym<DisplaySetPropertyFn>(d.h, "DisplaySetProperty");
        const auto stored = [&] {
            const std::string out = d.Saved();
            const auto value = [&](const std::string& key) {
                const size_t at = out.find("\n" + key + "=");
                return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 2);
            };
            return std::pair{value("BarSpacing"), value("BarWidth")};
        };
        const auto widen = [&] {
            for (int i = 0; i < 3; ++i) {
                setProperty(w, TQ_DISPLAY_INCREASE_SPACING, 0);
                setProperty(w, TQ_DISPLAY_INCREASE_WIDTH, 0);
            }
        };
        std::vector<std::pair<const char*, std::function<void()>>> resets = {
            {"Reset", [&] { setProperty(w, TQ_DISPLAY_RESET, 0); }}};
        if (c.keysReset)
            for (const Qt::Key key : {Qt::Key_Home, Qt::Key_Return})
                resets.emplace_back(key == Qt::Key_Home ? "Home" : "Enter", [&, key] {
                    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                    QCoreApplication::sendEvent(static_cast<QWidget*>(d.child), &press);
                });
        for (const auto& [name, reset] : resets) {
            SCOPED_TRACE(std::string(c.plugin) + " " + name);
            widen();
            ASSERT_NE(stored(), std::pair(c.spacing, c.width));
            reset();
            EXPECT_EQ(stored(), std::pair(c.spacing, c.width));
        }
    }
}

// A tribreak window on MSFT, 5 minutes, over 120 rising closes, its alerts recorded.
class TriBreakAlerting : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = dlopen(TQ_PROGRAM_PLUGIN_DIR "/tribreak.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr);
        for (int i = 0; i < 120; ++i)
            feed.closes.push_back(10 + i);
        RecordingAutomation::alerts.clear();
        host = MakeFakeHost(&feed, &automation.object);
        parent.resize(300, 200);
        w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
        Sym<DisplaySizeFn>(h, "DisplaySize")(w, 300, 200);
        Sym<DisplayUpdateSymbolIntervalFn>(h, "DisplayUpdateSymbolInterval")(w, "MSFT", "5", 1);
    }
    void TearDown() override
    {
        Destroy();
        if (h)
            dlclose(h);
    }
    void Destroy()
    {
        if (w)
            Sym<DisplayDestroyFn>(h, "DisplayDestroy")(std::exchange(w, nullptr));
    }

    void* h = nullptr;
    FakeFeed feed;
    RecordingAutomation automation;
    CPluginHost host{};
    QWidget parent;
    void* w = nullptr;
};

// tribreak as a window: its columns come from the feed's bars, spacing and width stay in their
// ranges, and a reversal seen while the columns fill the chart raises one alert.
TEST_F(TriBreakAlerting, RangesAndReversalAlert)
{
    ASSERT_EQ(feed.requests.back(), "MSFT,5:255");
    QTemporaryDir sounds;
    const QString wave = sounds.filePath(QStringLiteral("reversal.wav"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TQ_DEFAULT_SOUND), wave));
    MemoryStream settings;
    settings.data = "[60D27231-DA99-11d3-9798-0060977EE84E]\nAlertWave=" + wave.toStdString() +
                    "\n[/60D27231-DA99-11d3-9798-0060977EE84E]\n";
    ASSERT_EQ(Sym<DisplayLoadFn>(h, "DisplayLoad")(w, &settings.s, 1), 1);
    auto setProperty = Sym<DisplaySetPropertyFn>(h, "DisplaySetProperty");
    auto enabled = Sym<DisplayUiEnabledFn>(h, "DisplayUiEnabled");
    for (int i = 0; i < 100; ++i)
        setProperty(w, TQ_DISPLAY_INCREASE_SPACING, 0);
    EXPECT_EQ(enabled(w, TQ_DISPLAY_INCREASE_SPACING), 0);
    for (int i = 0; i < 100; ++i)
        setProperty(w, TQ_DISPLAY_DECREASE_WIDTH, 0);
    EXPECT_EQ(enabled(w, TQ_DISPLAY_DECREASE_WIDTH), 0);
    setProperty(w, TQ_DISPLAY_RESET, 0);

    (void)parent.grab();   // first paint: the direction is remembered, nothing is raised
    QCoreApplication::processEvents();
    EXPECT_TRUE(RecordingAutomation::alerts.empty());
    ASSERT_NE(feed.sets.back(), nullptr);
    feed.sets.back()->closes.push_back(5);   // far below: a down line reverses the run
    (void)parent.grab();
    (void)parent.grab();   // the same reversal seen again raises nothing more
    QCoreApplication::processEvents();
    ASSERT_EQ(RecordingAutomation::alerts.size(), 1u);
    EXPECT_EQ(RecordingAutomation::alerts[0], "MSFT|3PB(5) Bearish Reversal");
    // The sound is the module's, not the window's: closing the window does not cut it off.
    EXPECT_TRUE(parent.findChildren<QSoundEffect*>().isEmpty());
    const auto effects = QCoreApplication::instance()->findChildren<QSoundEffect*>(QStringLiteral("AlertSound"));
    ASSERT_EQ(std::count_if(effects.begin(), effects.end(),
                            [&](const QSoundEffect* e) { return e->source() == QUrl::fromLocalFile(wave); }),
              1);
    Destroy();
    EXPECT_EQ(feed.live, 0);
}

// The scroll offset as the arrow keys and a chart drag move it (300 bars asked, so a key steps
// 60 records and 240 with Ctrl; a column is 6 + 1 pixels): forward from a scrolled-back chart
// stops at the newest bar, forward from the newest bar scrolls on, and a drag shorter than one
// column scrolls nothing.
TEST(TriBreakPlugin, ScrollingStopsAtTheNewestBarAndNeedsAWholeColumn)
{
    void* h = dlopen(TQ_PROGRAM_PLUGIN_DIR "/tribreak.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int dragX;   // with no key: a chart drag this far to the right
    };
    const Step left{Qt::Key_Left, Qt::NoModifier, 0}, right{Qt::Key_Right, Qt::NoModifier, 0},
        ctrlLeft{Qt::Key_Left, Qt::ControlModifier, 0}, ctrlRight{Qt::Key_Right, Qt::ControlModifier, 0};
    const struct {
        const char* name;
        std::vector<Step> steps;
        long offset;   // records the set was scrolled by, in all
    } rows[] = {
        {"right at the newest bar", {right}, 60},
        {"back, then forward twice", {left, right, right}, 60},
        {"back, then a longer step forward", {left, ctrlRight}, 0},
        {"far back, then forward twice", {ctrlLeft, right, right}, -120},
        {"a drag of less than a column", {{Qt::Key_unknown, Qt::NoModifier, 6}}, 0},
        {"a drag of two columns and a bit", {{Qt::Key_unknown, Qt::NoModifier, 15}}, -2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeFeed feed;
        for (int i = 0; i < 20; ++i)
            feed.closes.push_back(10 + i);
        CPluginHost host = MakeFakeHost(&feed, nullptr);
        QWidget parent;
        parent.resize(400, 300);
        void* child = nullptr;
        void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, &child);
        Sym<DisplaySizeFn>(h, "DisplaySize")(w, 400, 300);
        Sym<DisplayUpdateSymbolIntervalFn>(h, "DisplayUpdateSymbolInterval")(w, "MSFT", "5", 0);
        auto* window = static_cast<QWidget*>(child);
        (void)parent.grab();   // laid out and painted once, as on screen
        ASSERT_NE(feed.sets.back(), nullptr);
        for (const Step& step : row.steps) {
            if (step.key != Qt::Key_unknown) {
                QKeyEvent key(QEvent::KeyPress, step.key, step.modifiers);
                QCoreApplication::sendEvent(window, &key);
                continue;
            }
            const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
                QMouseEvent e(type, at, window->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              buttons, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &e);
            };
            const QPoint from(100, 150), to(100 + step.dragX, 150);
            mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
            mouse(QEvent::MouseMove, to, Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
        }
        EXPECT_EQ(feed.sets.back()->scrolled, row.offset);
        Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
    }
    dlclose(h);
}

// Alerts reach the host from the event loop, one delivery for each reversal however quickly
// they follow each other, and a window without an alert sound still delivers them silently.
TEST_F(TriBreakAlerting, QuickReversalsAreEachDeliveredAndASilentWindowStillAlerts)
{
    MemoryStream settings;
    settings.data = "[60D27231-DA99-11d3-9798-0060977EE84E]\nAlertWave=\n[/60D27231-DA99-11d3-9798-0060977EE84E]\n";
    ASSERT_EQ(Sym<DisplayLoadFn>(h, "DisplayLoad")(w, &settings.s, 1), 1);
    (void)parent.grab();   // the direction is remembered
    QCoreApplication::processEvents();
    ASSERT_TRUE(RecordingAutomation::alerts.empty());
    ASSERT_NE(feed.sets.back(), nullptr);
    feed.sets.back()->closes.push_back(5);     // a down line reverses the run
    (void)parent.grab();
    feed.sets.back()->closes.push_back(500);   // and an up line reverses it back, before delivery
    (void)parent.grab();
    EXPECT_TRUE(RecordingAutomation::alerts.empty());   // nothing from inside the paint
    QCoreApplication::processEvents();
    EXPECT_EQ(RecordingAutomation::alerts,
              (std::vector<std::string>{"MSFT|3PB(5) Bearish Reversal", "MSFT|3PB(5) Bullish Reversal"}));
    EXPECT_TRUE(parent.findChildren<QSoundEffect*>(QStringLiteral("AlertSound")).isEmpty());
}

// A line is a rectangle BarWidth pixels wide, its outline included, so BarSpacing pixels of
// background part it from the next.
TEST(TriBreakPlugin, LinesAreTheirWidthWide)
{
    void* h = dlopen(TQ_PROGRAM_PLUGIN_DIR "/tribreak.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    for (const int width : {6, 9}) {
        FakeFeed feed;
        for (int i = 0; i < 120; ++i)
            feed.closes.push_back(10 + i);
        CPluginHost host = MakeFakeHost(&feed, nullptr);
        QWidget parent;
        parent.resize(300, 200);
        void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
        Sym<DisplaySizeFn>(h, "DisplaySize")(w, 300, 200);
        MemoryStream settings;
        settings.data = "[60D27231-DA99-11d3-9798-0060977EE84E]\nTodayUp=255\nOtherUp=255\nShowBO=No\nBarWidth=" +
                        std::to_string(width) + "\n[/60D27231-DA99-11d3-9798-0060977EE84E]\n";
        ASSERT_EQ(Sym<DisplayLoadFn>(h, "DisplayLoad")(w, &settings.s, 1), 1);
        Sym<DisplayUpdateSymbolIntervalFn>(h, "DisplayUpdateSymbolInterval")(w, "MSFT", "5", 0);
        (void)parent.grab();   // the first paint finds the range, the next draws over it
        const QImage image = parent.grab().toImage();
        // Below the label line every row crosses one line of the rising staircase: its black
        // outline and red fill, from the first such pixel on.
        int rows = 0;
        for (int y = 30; y < 190; ++y) {
            const auto inked = [&](int x) {
                const QRgb c = image.pixel(x, y) & 0xFFFFFF;
                return c == 0 || c == 0xFF0000;
            };
            int x = 0;
            while (x < 190 && !inked(x))
                ++x;
            int run = 0;
            while (x + run < 190 && inked(x + run))
                ++run;
            if (run == 0)
                continue;
            ++rows;
            EXPECT_EQ(run, width) << "row " << y;
        }
        EXPECT_GT(rows, 40);
        Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
    }
    dlclose(h);
}

TEST(TriBreakPlugin, LoadClampsSpacingAndWidth)
{
    void* h = dlopen(TQ_PROGRAM_PLUGIN_DIR "/tribreak.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    FakeFeed feed;
    CPluginHost host = MakeFakeHost(&feed, nullptr);
    QWidget parent;
    void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
    MemoryStream in;
    in.data = "[60D27231-DA99-11d3-9798-0060977EE84E]\nFileVersion=1.00\nBarSpacing=0\nBarWidth=0\n"
              "Alert=yEs\n[/60D27231-DA99-11d3-9798-0060977EE84E]\n";
    ASSERT_EQ(Sym<DisplayLoadFn>(h, "DisplayLoad")(w, &in.s, 1), 1);
    MemoryStream out;
    Sym<DisplaySaveFn>(h, "DisplaySave")(w, &out.s, 0);
    EXPECT_NE(out.data.find("BarSpacing=1\n"), std::string::npos);
    EXPECT_NE(out.data.find("BarWidth=4\n"), std::string::npos);
    EXPECT_NE(out.data.find("Alert=Yes\n"), std::string::npos);
    (void)parent.grab();   // painting after the clamp divides by nothing
    Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
    dlclose(h);
}

// The count of lines to break is the number the block holds, written back as it was read; a
// count below 1 still paints (the construction breaks after every line).
TEST(TriBreakPlugin, TheBreakCountIsWrittenBackAsStored)
{
    for (const char* stored : {"0", "-2", "2", "7"}) {
        OpenedChartDisplay d("tribreak");
        ASSERT_NE(d.w, nullptr);
        Sym<DisplaySizeFn>(d.h, "DisplaySize")(d.w, 400, 300);
        MemoryStream in;
        in.data = std::string("[60D27231-DA99-11d3-9798-0060977EE84E]\nFileVersion=1.00\nSymbol=IBM\nInterval=D\n")
            + "PtBreak=" + stored + "\n[/60D27231-DA99-11d3-9798-0060977EE84E]\n";
        ASSERT_EQ(Sym<DisplayLoadFn>(d.h, "DisplayLoad")(d.w, &in.s, 0), 1) << stored;
        (void)d.parent.grab();
        EXPECT_NE(d.Saved().find(std::string("\nPtBreak=") + stored + "\n"), std::string::npos)
            << stored << ":\n" << d.Saved();
    }
}

} // namespace

TEST(PluginConformance, StudyPluginsLiveThroughCreateRectSymbolDrawSaveLoadDestroy)
{
    int studies = 0;
    for (const QString& path : BuiltPlugins()) {
        void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr);
        if (!Complete(h, kStudy)) {
            dlclose(h);
            continue;
        }
        SCOPED_TRACE(path.toStdString());
        ++studies;
        FakeFeed feed;
        feed.closes = {10, 11, 12, 13};
        feed.allFields = true;
        CPluginHost host = MakeFakeHost(&feed, nullptr);
        QWidget chart;
        chart.resize(400, 300);
        auto create = Sym<CSPCreateFn>(h, "CSPCreate");
        void* instance = create(&host, &chart);
        ASSERT_NE(instance, nullptr);
        const TqRect pane{0, 0, 360, 300}, axis{360, 0, 400, 300};
        Sym<CSPSetRectFn>(h, "CSPSetRect")(instance, &pane, &axis, &axis, 6, 3);
        Sym<CSPSetMinMaxFn>(h, "CSPSetMinMax")(instance, 8, 16);
        Sym<CSPRequestSymbolFn>(h, "CSPRequestSymbol")(instance, "MSFT", "5", 0);
        QPixmap pixmap(400, 300);
        QPainter painter(&pixmap);
        const TqValueList* labels = nullptr;
        const TqValueList* cursor = nullptr;
        Sym<CSPDrawFn>(h, "CSPDraw")(instance, &painter, 0, &labels, &cursor, 0);
        painter.end();
        char title[132] = {};
        Sym<CSPGetTitleFn>(h, "CSPGetTitle")(instance, title, 131);
        EXPECT_STRNE(title, "");

        // The own block, when there is one, reads back into a second instance unchanged.
        auto saveEx = Sym<CSPSaveExFn>(h, "CSPSaveEx");
        auto loadEx = Sym<CSPLoadExFn>(h, "CSPLoadEx");
        EXPECT_EQ(saveEx == nullptr, loadEx == nullptr) << "the block exports come as a pair";
        if (saveEx && loadEx) {
            MemoryStream saved;
            saveEx(instance, &saved.s);
            void* second = create(&host, nullptr);
            loadEx(second, &saved.s);
            MemoryStream again;
            saveEx(second, &again.s);
            EXPECT_EQ(again.data, saved.data);
            MemoryStream foreign;
            foreign.data = "[00000000-0000-0000-0000-000000000000]\nFileVersion=1.00\n";
            loadEx(second, &foreign.s);
            MemoryStream unchanged;
            saveEx(second, &unchanged.s);
            EXPECT_EQ(unchanged.data, saved.data) << "a foreign block changes nothing";
            Sym<CSPDestroyFn>(h, "CSPDestroy")(second);
        }

        // A null instance is a no-op everywhere.
        Sym<CSPSetMinMaxFn>(h, "CSPSetMinMax")(nullptr, 1, 2);
        Sym<CSPDrawFn>(h, "CSPDraw")(nullptr, nullptr, 0, nullptr, nullptr, 0);
        EXPECT_EQ(Sym<CSPGetPropertyFn>(h, "CSPGetProperty")(nullptr, 1), 0);
        Sym<CSPDestroyFn>(h, "CSPDestroy")(instance);
        EXPECT_EQ(feed.live, 0) << "every record set handed back";
        QCoreApplication::processEvents();
        dlclose(h);
    }
    EXPECT_GE(studies, 1);
}
