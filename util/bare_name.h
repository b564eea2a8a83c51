#pragma once
// The one rule for a file name that comes from elsewhere (a table of contents, a drop, a peer,
// another program) and is used inside one folder of the store or of the program.

#include <QString>

// A name that stays inside its folder: not empty, no "/", "\", control characters, and not "."
// or ".." as the whole name (dots inside a name are allowed).
bool IsBareRemoteName(const QString& name);
