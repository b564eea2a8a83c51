#pragma once
// Helpers of every display plug-in's export set: the exception fence of an export's body and
// the binary GUID of a GUID text.

#include "tq_plugin_sdk.h"

#include <QString>
#include <QUuid>
#include <cstring>
#include <type_traits>

namespace tqkit {

// Runs an export's body; an exception ends there (the answer is then 0).
template <typename F>
auto Guarded(F f) noexcept -> decltype(f())
{
    try {
        return f();
    } catch (...) {
        if constexpr (!std::is_void_v<decltype(f())>)
            return decltype(f()){};
    }
}

// guidText without braces, as the persistence blocks write it.
inline void GuidFromText(const char* guidText, TqGuid* guid)
{
    if (!guid)
        return;
    const QUuid u(QString::fromLatin1("{%1}").arg(QLatin1String(guidText)));
    guid->data1 = u.data1;
    guid->data2 = u.data2;
    guid->data3 = u.data3;
    std::memcpy(guid->data4, u.data4, 8);
}

} // namespace tqkit
