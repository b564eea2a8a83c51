#pragma once
// The program's one wave player: every sound PlayWaveFile plays (alerts of every kind, time
// alerts, the play buttons of the sound choosers) is a sound effect this player owns.
//
// The sound library loads samples one after another on a thread of its own, and deleting a sound
// effect waits until that thread has nothing left to load. A file it cannot read to its end (four
// bytes of a head, a data chunk longer than the file) keeps its load open for ever, and from then
// on every sound effect deleted waits for ever: the window or the application that goes with it
// never ends. The plug-ins' display kit plays its alert sounds through the same library in the same
// process, so it asks the same check. So the player
//   - hands the library only files it can read to their end (IsWholeWaveFile);
//   - deletes an effect once it has played or failed, and only while none of its effects loads;
//   - releases the rest when the application's event loop ends (and, where none ran, when the
//     application goes), before the application's own teardown: playing ones are stopped and
//     deleted; should a load still be open then, the effects are left to the end of the process,
//     which waits for nothing.

#include <QString>

#include "media/wave_file.h"

// Plays the wave file at this resolved path without waiting; a file that is not whole plays
// nothing, and no sound device is no error.
void PlayWholeWaveFile(const QString& path);

// Stops and releases every sound of the player now (the end of the event loop does it too).
void ReleasePlayedSounds();
