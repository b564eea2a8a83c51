// The display exports of roombeam: a chat room window instead of a chart. Every instance export
// tolerates a null instance, and no exception leaves an export.

#include "export_guard.h"
#include "plugin_text_io.h"
#include "room_settings.h"
#include "room_window.h"
#include "tq_plugin_sdk.h"


using roombeam::CRoomWindow;

namespace {

CRoomWindow* Wnd(void* instance) { return static_cast<CRoomWindow*>(instance); }

using tqkit::Guarded;

} // namespace

extern "C" {

TQ_PLUGIN_EXPORT void* DisplayCreate(CPluginHost* host, void* parent, const TqLogFont* font, void** child)
{
    return Guarded([&]() -> void* {
        auto* parentWidget = static_cast<QWidget*>(parent);
        auto* w = new CRoomWindow(host, parentWidget, font);
        if (parentWidget)
            w->setGeometry(parentWidget->rect());
        w->show();
        if (child)
            *child = static_cast<QWidget*>(w);
        return w;
    });
}

TQ_PLUGIN_EXPORT void DisplayDestroy(void* instance)
{
    Guarded([&] { delete Wnd(instance); });
}

TQ_PLUGIN_EXPORT void DisplaySize(void* instance, int32_t width, int32_t height)
{
    Guarded([&] {
        if (!instance)
            return;
        Wnd(instance)->SetModified(true);
        Wnd(instance)->setGeometry(0, 0, width, height);
    });
}

TQ_PLUGIN_EXPORT uint32_t DisplaySupportFlags(void) { return 1; }

TQ_PLUGIN_EXPORT void DisplaySetProperty(void* instance, int32_t code, intptr_t value)
{
    Guarded([&] {
        if (!instance)
            return;
        switch (code) {
        case TQ_DISPLAY_SET_MODIFIED: Wnd(instance)->SetModified(value != 0); break;
        case TQ_DISPLAY_FOCUS: Wnd(instance)->setFocus(); break;
        case TQ_DISPLAY_CAPTION_HIDDEN: Wnd(instance)->SetDisplayValue(value); break;
        case TQ_DISPLAY_SYMBOL_LINK: Wnd(instance)->Session().linkValue = int(value); break;
        default: break;
        }
    });
}

TQ_PLUGIN_EXPORT int32_t DisplayIsModified(void* instance)
{
    return instance && Wnd(instance)->IsModified() ? 1 : 0;
}

TQ_PLUGIN_EXPORT const char* DisplayGetIcon(void) { return ":/roombeam/roombeam.xpm"; }

TQ_PLUGIN_EXPORT void DisplayGetDesc(char* buffer, int32_t length)
{
    tqkit::CopyBounded(buffer, length, "Tolvane Add-In: SkellanCast");
}

TQ_PLUGIN_EXPORT void DisplayGetTitle(void* instance, char* buffer, int32_t length)
{
    if (instance)
        tqkit::CopyBounded(buffer, length, "SkellanCast");
}

TQ_PLUGIN_EXPORT void DisplayGetString(void* instance, int32_t code, char* buffer, int32_t length)
{
    Guarded([&] {
        switch (code) {
        case TQ_DISPLAY_STR_FILTER: tqkit::CopyBounded(buffer, length, "Tolvane SkellanCast (*.QNSC)"); break;
        case TQ_DISPLAY_STR_EXTENSION: tqkit::CopyBounded(buffer, length, "QNSC"); break;
        case TQ_DISPLAY_STR_SHORT_NAME: tqkit::CopyBounded(buffer, length, "SkellanCast"); break;
        case TQ_DISPLAY_STR_STATUS:
            if (instance)
                tqkit::CopyBounded(buffer, length, Wnd(instance)->Session().roomName);
            break;
        default: break;
        }
    });
}

TQ_PLUGIN_EXPORT void DisplaySetString(void* instance, int32_t code, const char* text)
{
    Guarded([&] {
        if (!instance || !text)
            return;
        // An empty name or host keeps the one the window has ("Anonymous", the default directory).
        switch (code) {
        case TQ_DISPLAY_STR_SCREEN_NAME:
            if (*text)
                Wnd(instance)->Session().userName = text;
            break;
        case TQ_DISPLAY_STR_HOST_TEXT:
            Wnd(instance)->Session().SetDirectoryAddress(text);
            break;
        case TQ_DISPLAY_STR_SKELLANCAST: Wnd(instance)->StartSkellanCast(text); break;
        default: break;
        }
    });
}

TQ_PLUGIN_EXPORT int32_t DisplayIsFile(TqStream* file)
{
    return Guarded([&]() -> int32_t {
        return tqkit::ReadLine(file) == std::string("[") + roombeam::kRoomGuid + "]" ? 1 : 0;
    });
}

TQ_PLUGIN_EXPORT int32_t DisplaySave(void* instance, TqStream* file, int32_t)
{
    return Guarded([&]() -> int32_t { return instance ? Wnd(instance)->WriteSettings(file) : 0; });
}

TQ_PLUGIN_EXPORT int32_t DisplayLoad(void* instance, TqStream* file, int32_t keepCurrent)
{
    return Guarded([&]() -> int32_t { return instance ? Wnd(instance)->ReadSettings(file, keepCurrent) : 0; });
}

TQ_PLUGIN_EXPORT void DisplayGetVerInfo(TqGuid* guid, int32_t* version)
{
    tqkit::GuidFromText(roombeam::kRoomGuid, guid);
    if (version)
        *version = 0x200;
}

TQ_PLUGIN_EXPORT void DisplayPrint(void*, void*) {}

// The room window has its own buttons: the host's chart commands do nothing here.
static void NothingToDo() {}
TQ_PLUGIN_EXPORT intptr_t DisplayOwnerDraw(void*, int32_t, void*) { NothingToDo(); return 0; }
TQ_PLUGIN_EXPORT void DisplayTradeNotify(void) { NothingToDo(); }
TQ_PLUGIN_EXPORT void DisplayUpdateSymbolInterval(void*, const char*, const char*, int32_t) { NothingToDo(); }
TQ_PLUGIN_EXPORT int32_t DisplayProperties(void*) { return 0; }
TQ_PLUGIN_EXPORT int32_t DisplayDisplayProperties(void*) { return 0; }
TQ_PLUGIN_EXPORT int32_t DisplayUiEnabled(void*, int32_t) { return 0; }
TQ_PLUGIN_EXPORT int32_t DisplayUiChecked(void*, int32_t) { return 0; }

} // extern "C"
