#pragma once
// String tables: the user-visible texts of each module, keyed by their designed ids. A module
// registers its table once (at start-up or from a static initialiser) and everyone reads texts by
// id with LoadResString. A later registration of the same id replaces the text.

#include <QString>
#include <initializer_list>

struct StringTableEntry {
    int id;
    const char* text;   // UTF-8
};

void RegisterStringTable(std::initializer_list<StringTableEntry> entries);

// The text of id; empty when no module registered it.
QString LoadResString(int id);
