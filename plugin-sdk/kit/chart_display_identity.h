#pragma once
// Who a chart display plug-in is: the texts and numbers its export set answers with.

#include <cstdint>

namespace tqkit {
struct ChartDisplayIdentity {
    const char* description;   // DisplayGetDesc
    const char* icon;          // resource path of the icon
    const char* filter;        // file dialog filter
    const char* extension;
    const char* shortName;
    std::int32_t version;
    std::uint32_t supportFlags;
};
} // namespace tqkit

// Declares a chart display plug-in in its exports file, before chart_display_exports.h: the
// module function (settings file, application name, company word), the window class the export
// set drives, and the identity fields in ChartDisplayIdentity's order.
#define TQ_CHART_DISPLAY(moduleFunction, window, fileName, applicationName, companyWord, ...)   \
    tqkit::PluginModule& moduleFunction()                                                        \
    {                                                                                            \
        static tqkit::PluginModule module(fileName, applicationName, companyWord);               \
        return module;                                                                           \
    }                                                                                            \
    namespace {                                                                                  \
    using ChartDisplayWindow = window;                                                           \
    constexpr tqkit::ChartDisplayIdentity kIdentity{__VA_ARGS__};                                \
    }
