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
