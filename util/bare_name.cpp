#include "util/bare_name.h"

bool IsBareRemoteName(const QString& name)
{
    // With "/" and "\" refused, dots can step to another folder only as the whole name:
    // "E..1.wkf" is a file like any other.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}
