// boxvolume loaded as the host loads it: spacing and width kept in range on load, the block
// read back unchanged, and a paint over the feed's bars.
#include "fake_plugin_host.h"

#include <QPixmap>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Looks a name up in the loaded library and casts it to the entry's function type; dlsym gives
// null for a name it lacks.
template <typename Fn>
Fn Sym(void* h, const char* name) { return reinterpret_cast<Fn>(dlsym(h, name)); }

TEST(BoxVolumePlugin, LoadKeepsRangesAndRoundTrips)
{
    // RTLD_NOW resolves every symbol at load, so an unresolved reference fails this ASSERT instead
    // of a later call.
    void* h = dlopen(TQ_PROGRAM_PLUGIN_DIR "/boxvolume.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    FakeFeed feed;
    feed.allFields = true;
    for (int i = 0; i < 60; ++i)
        feed.closes.push_back(10 + i % 7);
    CPluginHost host = MakeFakeHost(&feed, nullptr);
    QWidget parent;
    parent.resize(400, 300);
    void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
    MemoryStream in;
    // BarSpacing 0 and BarWidth 500 lie outside the ranges the plug-in keeps, so the load has to
    // bring them in.
    in.data = "[840A6081-FE0C-11d3-97AA-0060977EE84E]\nFileVersion=1.00\nSymbol=MSFT\nInterval=tick\n"
              "BarSpacing=0\nBarWidth=500\nCursorWindowRect=5,6,50,160\n[/840A6081-FE0C-11d3-97AA-0060977EE84E]\n";
    // A load returning 1 has also asked the feed for the block's symbol and interval.
    ASSERT_EQ(Sym<DisplayLoadFn>(h, "DisplayLoad")(w, &in.s, 0), 1);
    EXPECT_EQ(feed.requests.back(), "MSFT,tick");
    MemoryStream out;
    Sym<DisplaySaveFn>(h, "DisplaySave")(w, &out.s, 0);
    // Save writes the kept values: spacing raised to 1, width cut to 64, and the cursor rect as it
    // was loaded.
    EXPECT_NE(out.data.find("\nBarSpacing=1\n"), std::string::npos);
    EXPECT_NE(out.data.find("\nBarWidth=64\n"), std::string::npos);
    EXPECT_NE(out.data.find("\nCursorWindowRect=5,6,50,160\n"), std::string::npos);
    char title[256] = {};
    Sym<DisplayGetTitleFn>(h, "DisplayGetTitle")(w, title, 255);
    EXPECT_STREQ(title, "FAKE 5, EquiVolume");
    (void)parent.grab();

    // A second display loads the first one's output and must save the same text, so in-range
    // values round-trip unchanged.
    void* other = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, nullptr);
    MemoryStream again;
    again.data = out.data;
    ASSERT_EQ(Sym<DisplayLoadFn>(h, "DisplayLoad")(other, &again.s, 0), 1);
    MemoryStream second;
    Sym<DisplaySaveFn>(h, "DisplaySave")(other, &second.s, 0);
    EXPECT_EQ(second.data, out.data);
    Sym<DisplayDestroyFn>(h, "DisplayDestroy")(other);
    Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
    // The fake feed's live count is back to 0 once both displays are destroyed.
    EXPECT_EQ(feed.live, 0);
    dlclose(h);
}

} // namespace
