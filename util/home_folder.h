#pragma once
// Where the program keeps what it writes: library files, caches, "debug.log", "User", "MyLists",
// "Temp" and the profile. Everyone finds these through ProgramHomeFolder(); read-only things the
// build ships (the "Plugins" folder, default library files) stay beside the executable.

#include "util/program_folder.h"

#include <QString>

// $TOLVANEQUOTE_HOME when set, else $XDG_DATA_HOME/TolvaneQuote (XDG default ~/.local/share).
// Absolute, without a trailing slash. Does not create the folder.
QString ProgramHomeFolder();

// ProgramHomeFolder() joined with a relative name ("debug.log", "User/MyLists").
QString ProgramHomePath(const QString& relative);

// Creates the home folder when missing; false when it cannot be created.
bool EnsureProgramHomeFolder();


// True when path (after resolving "." and "..", NOT following symbolic links) lies inside the
// home folder, the home folder itself excluded.
bool IsInsideProgramHome(const QString& path);
