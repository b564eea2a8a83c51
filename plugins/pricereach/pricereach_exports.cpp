// The chart-study exports of pricereach. Every per-instance export does nothing (and answers 0)
// for a null study; no exception leaves an export.

#include "plugin_module.h"
#include "plugin_text_io.h"
#include "pricereach_dlg.h"
#include "pricereach_study.h"

#include <QPainter>
#include <QWidget>
#include <new>

using pricereach::PriceProjectionStudy;

namespace {

tqkit::PluginModule& Module()
{
    // No company word: the level profiles live in the module's own file ("pricereach.ini").
    static tqkit::PluginModule module("pricereach", "Tolvane Study PriceProjections", "");
    return module;
}

PriceProjectionStudy* Study(void* instance) { return static_cast<PriceProjectionStudy*>(instance); }

// The feed lets the study choose its own interval.
constexpr std::uint32_t kIntervalEditable = 0x80;

} // namespace

extern "C" {

TQ_PLUGIN_EXPORT void CSPGetVerInfo(TqGuid* guid, int32_t* version)
{
    if (guid)
        *guid = TqGuid{0x64D6B862, 0x6F41, 0x11D4, {0x97, 0xF2, 0x00, 0x60, 0x97, 0x7E, 0xE8, 0x4E}};
    if (version)
        *version = 0x200;
}

TQ_PLUGIN_EXPORT void CSPGetDesc(char* buffer, int32_t length)
{
    tqkit::CopyBounded(buffer, length, "Tolvane Chart Study PriceProjections");
}

TQ_PLUGIN_EXPORT void* CSPCreate(CPluginHost* host, void* chartWidget)
{
    try {
        return new PriceProjectionStudy(host, static_cast<QWidget*>(chartWidget));
    } catch (...) {
        return nullptr;
    }
}

TQ_PLUGIN_EXPORT void CSPDestroy(void* instance) { delete Study(instance); }

TQ_PLUGIN_EXPORT void CSPSetWnd(void* instance, void* chartWidget)
{
    if (PriceProjectionStudy* s = Study(instance))
        s->SetWindow(static_cast<QWidget*>(chartWidget));
}

TQ_PLUGIN_EXPORT int32_t CSPSetRect(void* instance, const TqRect* pane, const TqRect* leftAxis,
                                    const TqRect* rightAxis, int32_t a, int32_t b)
{
    PriceProjectionStudy* s = Study(instance);
    if (!s || !pane)
        return 0;
    s->SetRects(*pane, leftAxis ? *leftAxis : TqRect{}, rightAxis ? *rightAxis : TqRect{}, a, b);
    return 0;
}

TQ_PLUGIN_EXPORT void CSPSetMinMax(void* instance, double minimum, double maximum)
{
    if (PriceProjectionStudy* s = Study(instance))
        s->SetMinMax(minimum, maximum);
}

TQ_PLUGIN_EXPORT int32_t CSPSetProperty(void* instance, int32_t code, intptr_t value)
{
    if (PriceProjectionStudy* s = Study(instance); s && code == 4)
        s->SetLogScale(int(value != 0));
    return 0;
}

TQ_PLUGIN_EXPORT int32_t CSPGetProperty(void* instance, int32_t code)
{
    PriceProjectionStudy* s = Study(instance);
    return s && code == 1 ? s->NeedsRedraw() : 0;
}

TQ_PLUGIN_EXPORT void CSPRequestSymbol(void* instance, const char* symbol, const char*, int32_t allSessions)
{
    // The study keeps its own interval: the chart's is not read.
    if (PriceProjectionStudy* s = Study(instance))
        s->RequestSymbol(symbol ? symbol : "", allSessions);
}

TQ_PLUGIN_EXPORT int32_t CSPRefresh(void* instance)
{
    if (PriceProjectionStudy* s = Study(instance))
        s->Refresh();
    return 0;
}

TQ_PLUGIN_EXPORT void CSPDraw(void* instance, void* painter, int32_t, const TqValueList** valueLabels,
                              const TqValueList**, int32_t)
{
    PriceProjectionStudy* s = Study(instance);
    if (!s)
        return;
    s->Draw(static_cast<QPainter*>(painter));
    if (valueLabels)
        *valueLabels = s->Labels();
}

TQ_PLUGIN_EXPORT int32_t CSPStudyProperties(void* instance, void* parentWidget)
{
    PriceProjectionStudy* s = Study(instance);
    if (!s)
        return 0;
    const bool intervalEditable = s->Feed() && (s->Feed()->GetParam(tqsdk::kFeedParamFeatures) & kIntervalEditable);
    pricereach::ProjectionDialog dialog(static_cast<QWidget*>(parentWidget), s->Settings(), intervalEditable,
                                        Module().Settings());
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    s->Settings() = dialog.Result();
    return 1;
}

TQ_PLUGIN_EXPORT void CSPGetTitle(void* instance, char* buffer, int32_t length)
{
    if (PriceProjectionStudy* s = Study(instance))
        tqkit::CopyBounded(buffer, length, s->Title());
}

TQ_PLUGIN_EXPORT int32_t CSPSaveEx(void* instance, TqStream* file)
{
    PriceProjectionStudy* s = Study(instance);
    if (!s || !file)
        return 0;
    pricereach::WriteBlock(file, s->Settings());
    return 1;
}

TQ_PLUGIN_EXPORT int32_t CSPLoadEx(void* instance, TqStream* file)
{
    PriceProjectionStudy* s = Study(instance);
    if (!s || !file)
        return 0;
    return pricereach::ReadBlock(file, s->Settings()) ? 1 : 0;
}

TQ_PLUGIN_EXPORT int32_t CSPIsPriceStudy(void) { return 1; }
TQ_PLUGIN_EXPORT int32_t CSPProperties(void) { return 0; }
TQ_PLUGIN_EXPORT int32_t CSPSupportFlags(void) { return 0; }
TQ_PLUGIN_EXPORT int32_t CSPIsPrimaryPriceStudy(void) { return 0; }

// The working reader is CSPLoadEx; the parameter text stays empty.
TQ_PLUGIN_EXPORT void CSPLoad(void*, const char*) {}
TQ_PLUGIN_EXPORT void CSPSave(void*, char*, int32_t) {}
TQ_PLUGIN_EXPORT void CSPScrollX(void*, int32_t) {}
TQ_PLUGIN_EXPORT void CSPCalcMinMax(void*, double*, double*) {}
TQ_PLUGIN_EXPORT int32_t CSPSetXAxisRange(void*, int32_t, int32_t) { return 0; }
TQ_PLUGIN_EXPORT void CSPUpdateCursor(void*, const TqValueList**, int32_t) {}

} // extern "C"
