// The export set of a chart display plug-in whose window class follows the chart-window shape
// (tribreak's): included once, by the plug-in's exports file, after it has named its window
// class `ChartDisplayWindow` and its identity `kIdentity` (a ChartDisplayIdentity). Every
// instance export tolerates a null instance (it does nothing and answers 0), and no exception
// leaves an export.

#include "chart_display_identity.h"
#include "export_guard.h"
#include "plugin_text_io.h"
#include "tq_plugin_sdk.h"

#include <QPainter>
#include <QPixmap>
#include <QUuid>
#include <QWidget>
#include <cstring>
#include <type_traits>


namespace {

ChartDisplayWindow* Wnd(void* instance) { return static_cast<ChartDisplayWindow*>(instance); }

using tqkit::Guarded;

// A window with one properties dialog opens it; another (the tape's several) answers 0.
template <typename Window>
int32_t OpenWindowProperties(Window* w)
{
    if constexpr (requires { w->OpenProperties(); })
        return w->OpenProperties() ? 1 : 0;
    else
        return 0;
}

} // namespace

extern "C" {

TQ_PLUGIN_EXPORT void* DisplayCreate(CPluginHost* host, void* parent, const TqLogFont* font, void** child)
{
    return Guarded([&]() -> void* {
        auto* w = new ChartDisplayWindow(host, static_cast<QWidget*>(parent), font);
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
        Wnd(instance)->setGeometry(0, 0, width, height);
        Wnd(instance)->SetProperty(TQ_DISPLAY_SET_MODIFIED, 1);
        Wnd(instance)->update();
    });
}

TQ_PLUGIN_EXPORT void DisplayUpdateSymbolInterval(void* instance, const char* symbol, const char* interval,
                                                  int32_t allSessions)
{
    Guarded([&] {
        if (instance)
            Wnd(instance)->UpdateSymbolInterval(symbol, interval, allSessions);
    });
}

// Properties are reached through the window's own menu, and by the host through
// DisplayInstanceProperties, which names the window.
TQ_PLUGIN_EXPORT int32_t DisplayProperties(void*) { return 0; }
TQ_PLUGIN_EXPORT int32_t DisplayDisplayProperties(void*) { return 0; }

TQ_PLUGIN_EXPORT int32_t DisplayInstanceProperties(void*, void* instance)
{
    return Guarded([&]() -> int32_t { return instance ? OpenWindowProperties(Wnd(instance)) : 0; });
}

// The module's resources are registered when the library loads, under its own prefix.
TQ_PLUGIN_EXPORT const char* DisplayGetIcon(void)
{
    return kIdentity.icon;
}

TQ_PLUGIN_EXPORT int32_t DisplaySave(void* instance, TqStream* file, int32_t)
{
    return Guarded([&]() -> int32_t { return instance ? Wnd(instance)->Save(file) : 0; });
}

TQ_PLUGIN_EXPORT int32_t DisplayLoad(void* instance, TqStream* file, int32_t keepCurrent)
{
    return Guarded([&]() -> int32_t { return instance ? Wnd(instance)->Load(file, keepCurrent) : 0; });
}

TQ_PLUGIN_EXPORT uint32_t DisplaySupportFlags(void) { return kIdentity.supportFlags; }

TQ_PLUGIN_EXPORT void DisplaySetProperty(void* instance, int32_t code, intptr_t value)
{
    Guarded([&] {
        if (instance)
            Wnd(instance)->SetProperty(code, value);
    });
}

TQ_PLUGIN_EXPORT int32_t DisplayUiEnabled(void* instance, int32_t code)
{
    return instance ? Wnd(instance)->UiEnabled(code) : 0;
}

TQ_PLUGIN_EXPORT int32_t DisplayUiChecked(void* instance, int32_t code)
{
    return instance ? Wnd(instance)->UiChecked(code) : 0;
}

TQ_PLUGIN_EXPORT void DisplayGetTitle(void* instance, char* buffer, int32_t length)
{
    Guarded([&] {
        if (instance)
            tqkit::CopyBounded(buffer, length, Wnd(instance)->Title());
    });
}

TQ_PLUGIN_EXPORT void DisplayGetDesc(char* buffer, int32_t length)
{
    tqkit::CopyBounded(buffer, length, kIdentity.description);
}

TQ_PLUGIN_EXPORT int32_t DisplayIsFile(TqStream* file)
{
    return Guarded([&]() -> int32_t {
        return tqkit::ReadLine(file) == std::string("[") + ChartDisplayWindow::kGuidText + "]" ? 1 : 0;
    });
}

TQ_PLUGIN_EXPORT int32_t DisplayIsModified(void* instance)
{
    return instance && Wnd(instance)->IsModified() ? 1 : 0;
}

TQ_PLUGIN_EXPORT void DisplayTradeNotify(void) {}

TQ_PLUGIN_EXPORT void DisplayGetString(void*, int32_t code, char* buffer, int32_t length)
{
    switch (code) {
    case TQ_DISPLAY_STR_FILTER: tqkit::CopyBounded(buffer, length, kIdentity.filter); break;
    case TQ_DISPLAY_STR_EXTENSION: tqkit::CopyBounded(buffer, length, kIdentity.extension); break;
    case TQ_DISPLAY_STR_SHORT_NAME: tqkit::CopyBounded(buffer, length, kIdentity.shortName); break;
    default: break;
    }
}

TQ_PLUGIN_EXPORT void DisplayGetVerInfo(TqGuid* guid, int32_t* version)
{
    tqkit::GuidFromText(ChartDisplayWindow::kGuidText, guid);
    if (version)
        *version = kIdentity.version;
}

TQ_PLUGIN_EXPORT void DisplayPrint(void* instance, void* painter)
{
    Guarded([&] {
        if (!instance || !painter)
            return;
        QPixmap image(Wnd(instance)->size());
        {
            QPainter p(&image);
            Wnd(instance)->Render(p);
        }
        static_cast<QPainter*>(painter)->drawPixmap(0, 0, image);
    });
}

} // extern "C"
