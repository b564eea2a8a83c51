// roombeam loaded as the host loads it: its identity, the string and property exports, and a
// settings block written and read back through the export set.
#include "fake_plugin_host.h"

#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

template <typename Fn>
Fn Sym(void* h, const char* name) { return reinterpret_cast<Fn>(dlsym(h, name)); }

std::string GetString(void* h, void* w, int code)
{
    char buffer[256] = {};
    Sym<DisplayGetStringFn>(h, "DisplayGetString")(w, code, buffer, 255);
    return buffer;
}

} // namespace

TEST(RoombeamPlugin, ExportsAnswerAsTheRoomWindow)
{
    void* h = dlopen(TQ_PROGRAM_PLUGIN_DIR "/roombeam.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    CPluginHost host = MakeFakeHost(nullptr, nullptr);
    QWidget parent;
    parent.resize(400, 300);
    void* child = nullptr;
    void* w = Sym<DisplayCreateFn>(h, "DisplayCreate")(&host, &parent, nullptr, &child);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(static_cast<QWidget*>(child)->size(), QSize(400, 300));

    struct { int code; const char* text; } strings[] = {
        {1, "Tolvane SkellanCast (*.QNSC)"}, {2, "QNSC"}, {3, "SkellanCast"}, {4, ""}, {5, ""}, {6, ""}, {9, ""},
    };
    auto setString = Sym<DisplaySetStringFn>(h, "DisplaySetString");
    setString(w, 4, "write-only");
    for (const auto& s : strings)
        EXPECT_EQ(GetString(h, w, s.code), s.text) << s.code;
    EXPECT_EQ(Sym<DisplaySupportFlagsFn>(h, "DisplaySupportFlags")(), 1u);

    auto isModified = Sym<DisplayIsModifiedFn>(h, "DisplayIsModified");
    auto setProperty = Sym<DisplaySetPropertyFn>(h, "DisplaySetProperty");
    for (int code = 3; code <= 8; ++code)
        setProperty(w, code, 1);
    EXPECT_EQ(isModified(w), 0);
    Sym<DisplaySizeFn>(h, "DisplaySize")(w, 400, 300);   // even an unchanged size marks it
    EXPECT_EQ(isModified(w), 1);
    setProperty(w, 13, 0);
    EXPECT_EQ(isModified(w), 0);

    // A block read with a nonzero flag keeps the room; the name reaches string 6 only via flag 0
    // (whose registration goes to a directory that is not there: nothing else happens).
    MemoryStream block;
    block.data = "[BC5A8BA1-720A-11d4-97F3-0060977EE84E]\nRoomName=Desk\nFlashWindow=yes\n"
                 "[/BC5A8BA1-720A-11d4-97F3-0060977EE84E]\n";
    auto load = Sym<DisplayLoadFn>(h, "DisplayLoad");
    ASSERT_EQ(load(w, &block.s, 1), 1);
    EXPECT_EQ(GetString(h, w, 6), "");
    block.pos = 0;
    ASSERT_EQ(load(w, &block.s, 0), 1);
    EXPECT_EQ(GetString(h, w, 6), "Desk");
    MemoryStream saved;
    ASSERT_EQ(Sym<DisplaySaveFn>(h, "DisplaySave")(w, &saved.s, 0), 1);
    EXPECT_NE(saved.data.find("RoomName=Desk\n"), std::string::npos);
    EXPECT_NE(saved.data.find("FlashWindow=Yes\n"), std::string::npos);

    auto isFile = Sym<DisplayIsFileFn>(h, "DisplayIsFile");
    saved.pos = 0;
    EXPECT_EQ(isFile(&saved.s), 1);
    MemoryStream lower;
    lower.data = "[bc5a8ba1-720a-11d4-97f3-0060977ee84e]\n";
    EXPECT_EQ(isFile(&lower.s), 0);

    // Null instances do nothing.
    setProperty(nullptr, 13, 1);
    EXPECT_EQ(isModified(nullptr), 0);
    EXPECT_EQ(load(nullptr, &block.s, 0), 0);
    Sym<DisplayDestroyFn>(h, "DisplayDestroy")(w);
}
