// spreadbars loaded as the host loads it: its tick request, its limits, and its block read back
// unchanged with sizes kept in range.
#include "fake_plugin_host.h"

#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

template <typename Fn>
Fn Sym(void* h, const char* name) { return reinterpret_cast<Fn>(dlsym(h, name)); }

constexpr const char* kGuid = "CFA5F581-C18A-11d3-9780-0060977EE84E";

TEST(SpreadBarsPlugin, RequestsTicksKeepsLimitsAndRoundTrips)
{
    void* h = dlopen(TQ_PROGRAM_PLUGIN_DIR "/spreadbars.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    FakeFeed feed;
    CPluginHost host = MakeFakeHost(&feed, nullptr);
    QWidget parent;
    parent.resize(500, 300);
    void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    Sym<DisplayUpdateSymbolIntervalFn>(h, "DisplayUpdateSymbolInterval")(w, "MSFT", "5", 1);
    EXPECT_EQ(feed.requests.back(), "MSFT,Tick:255");

    const auto enabled = Sym<DisplayUiEnabledFn>(h, "DisplayUiEnabled");
    const auto set = Sym<DisplaySetPropertyFn>(h, "DisplaySetProperty");
    EXPECT_EQ(enabled(w, TQ_DISPLAY_DECREASE_WIDTH), 0) << "width 1";
    for (int i = 0; i < 20; ++i)
        set(w, TQ_DISPLAY_INCREASE_WIDTH, 0);
    EXPECT_EQ(enabled(w, TQ_DISPLAY_INCREASE_WIDTH), 0) << "width 8";
    EXPECT_EQ(enabled(w, TQ_DISPLAY_DECREASE_WIDTH), 1);

    MemoryStream in;
    in.data = std::string("[") + kGuid + "]\nFileVersion=1.00\nSymbol=IBM\nAllSessions=0\nBG=255\n"
              "VolPercent=7.5\nShowTrd=Yes\nBarSpacing=0\nBarWidth=99\nTradeSize=-2\nShowVolume=No\n"
              "[/" + kGuid + "]\n";
    ASSERT_EQ(Sym<DisplayLoadFn>(h, "DisplayLoad")(w, &in.s, 0), 1);
    EXPECT_EQ(feed.requests.back(), "IBM,Tick");
    MemoryStream out;
    ASSERT_EQ(Sym<DisplaySaveFn>(h, "DisplaySave")(w, &out.s, 0), 1);
    EXPECT_EQ(Sym<DisplayIsModifiedFn>(h, "DisplayIsModified")(w), 0);
    for (const char* line : {"\nBG=255\n", "\nVolPercent=0.9000\n", "\nShowTrd=Yes\n", "\nBarSpacing=1\n",
                             "\nBarWidth=8\n", "\nTradeSize=1\n", "\nShowVolume=No\n", "\nSymbol=IBM\n"})
        EXPECT_NE(out.data.find(line), std::string::npos) << line;
    char title[256] = {};
    Sym<DisplayGetTitleFn>(h, "DisplayGetTitle")(w, title, 255);
    EXPECT_STREQ(title, "FAKE 5, Bid Ask");
    (void)parent.grab();

    void* other = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
    MemoryStream again;
    again.data = out.data;
    ASSERT_EQ(Sym<DisplayLoadFn>(h, "DisplayLoad")(other, &again.s, 1), 1);
    MemoryStream second;
    Sym<DisplaySaveFn>(h, "DisplaySave")(other, &second.s, 0);
    // Kept current: the symbol stays the new window's (none).
    EXPECT_EQ(second.data.find("\nSymbol=IBM\n"), std::string::npos);
    EXPECT_EQ(second.data.substr(second.data.find("BG=")), out.data.substr(out.data.find("BG=")));
    Sym<DisplayDestroyFn>(h, "DisplayDestroy")(other);
    Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
    EXPECT_EQ(feed.live, 0);
    dlclose(h);
}

} // namespace
