#pragma once
// A list kept in a settings section as a count entry and numbered item entries ("TabCount",
// "TabEntry0", "TabEntry1", ...). The count is only what the file claims: a damaged or hostile
// file can hold any number there, and a reader that walks to it reads billions of absent entries.
// Every such reader asks here how far to read, the program's profile (ProfileListLength) and the
// plug-ins' own files alike (inline, as the plug-ins link none of the program's libraries).

#include <QStringList>
#include <QStringView>

#include <algorithm>

// How many items of the list to read: the stored count, but never past the last entry named
// itemPrefix followed by its index that the section holds (sectionKeys: the names of the
// section's entries). 0 for a count of 0 or below. Items missing below that read as the reader
// reads any missing entry, as they always have.
inline int HeldListLength(int count, const QStringList& sectionKeys, QStringView itemPrefix)
{
    if (count <= 0)
        return 0;
    int held = 0;   // one past the highest index present
    for (const QString& key : sectionKeys) {
        if (!key.startsWith(itemPrefix))
            continue;
        bool ok = false;
        const int index = QStringView(key).mid(itemPrefix.size()).toInt(&ok);
        if (ok && index >= 0 && index < count)
            held = std::max(held, index + 1);
    }
    return held;
}
