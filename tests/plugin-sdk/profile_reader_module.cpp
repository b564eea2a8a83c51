// A plug-in-like library that reads one value through the module profile format, loaded and
// unloaded again and again by the display kit's test as a display plug-in is with its windows.
#include "private_profile_settings.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) int ReadProfileValue(const char* path, const char* key,
                                                                        char* buffer, int size)
{
    const auto settings = tqkit::OpenPrivateProfile(QString::fromUtf8(path));
    const QByteArray value = settings->value(QString::fromUtf8(key)).toString().toUtf8();
    if (settings->status() != QSettings::NoError || value.size() >= size)
        return 0;
    std::memcpy(buffer, value.constData(), size_t(value.size()) + 1);
    return 1;
}
