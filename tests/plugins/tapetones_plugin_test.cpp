// tapetones loaded as the host loads it: its request, its title, and its block read back with a
// missing sound device taken as device 0 and notes kept MIDI numbers.
#include "fake_plugin_host.h"

#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Looks an exported symbol up by name and casts it to the entry-point type given.
template <typename Fn>
Fn Sym(void* h, const char* name) { return reinterpret_cast<Fn>(dlsym(h, name)); }

// The settings block is bracketed by "[" this text "]" and "[/" this text "]".
constexpr const char* kGuid = "6B2DB2D1-28E6-11d4-97C9-0060977EE84E";

TEST(TapeTonesPlugin, RequestsTitleAndBlock)
{
    void* h = dlopen(TQ_PROGRAM_PLUGIN_DIR "/tapetones.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    // The library is expected not to export this entry point at all.
    EXPECT_EQ(dlsym(h, "DisplaySetString"), nullptr);
    FakeFeed feed;
    CPluginHost host = MakeFakeHost(&feed, nullptr);
    QWidget parent;
    parent.resize(600, 300);
    void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    MemoryStream in;
    // The block holds out-of-range notes and instrument (500, 300) and a sound device no port
    // lists. The save below must show BidNote -1 and Instrument 80, with colour, column order and
    // exchange text kept.
    in.data = std::string("[") + kGuid + "]\nFileVersion=1.00\nSymbol=ABC\nAllSession=1\nColorBG=255\n"
              "FilterByType=Yes\nFilterTrades=Yes\nFilterByExchange=Yes\nFilterExchangeVal=NY&SE\n"
              "BidNote=500\nAskNote=-1\nInstrument=300\nSoundDevice=No Such Synth\nColOrder=8,0,1,2,3,4,5,6,7\n"
              "[/" + kGuid + "]\n";
    // Last argument 0: a full load, which sends a new request. The exchange goes out as NYSE but
    // is saved as typed.
    ASSERT_EQ(Sym<DisplayLoadFn>(h, "DisplayLoad")(w, &in.s, 0), 1);
    EXPECT_EQ(feed.requests.back(), "ABC,Tick:255&FilterBid=0&FilterAsk=0&FilterTrade=1&FilterInfo=0&FilterExg=NYSE");
    char title[256] = {};
    Sym<DisplayGetTitleFn>(h, "DisplayGetTitle")(w, title, 255);
    EXPECT_STREQ(title, "FAKE 5 Tones");
    MemoryStream out;
    ASSERT_EQ(Sym<DisplaySaveFn>(h, "DisplaySave")(w, &out.s, 0), 1);
    for (const char* line : {"\nColorBG=255\n", "\nBidNote=-1\n", "\nAskNote=-1\n", "\nInstrument=80\n",
                             "\nColOrder=8,0,1,2,3,4,5,6,7\n", "\nFilterExchangeVal=NY&SE\n"})
        EXPECT_NE(out.data.find(line), std::string::npos) << line;
    // A save clears the modified state even though the load changed out-of-range values.
    EXPECT_EQ(Sym<DisplayIsModifiedFn>(h, "DisplayIsModified")(w), 0);
    (void)parent.grab();

    // Keep-current: the tape keeps its request.
    const size_t requests = feed.requests.size();
    MemoryStream again;
    again.data = out.data;
    // Last argument 1 keeps the current request: the same block loaded again sends nothing new to
    // the feed.
    ASSERT_EQ(Sym<DisplayLoadFn>(h, "DisplayLoad")(w, &again.s, 1), 1);
    EXPECT_EQ(feed.requests.size(), requests);
    Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
    // Destroying the window leaves no feed request live.
    EXPECT_EQ(feed.live, 0);
    dlclose(h);
}

} // namespace
