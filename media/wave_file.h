#pragma once
// Whether a wave file is one the sound library can read to its end. The library loads samples
// one after another on a thread of its own; a file it cannot read to its end (four bytes of a
// head, a data chunk longer than the file) keeps that load open for ever, and from then on every
// sound effect deleted anywhere in the process waits for ever. The program's wave player and the
// plug-ins' display kit both hand the library only files this check passes.

#include <QString>

// A RIFF (or big-endian RIFX) WAVE file whose format chunk comes before its data chunk, each
// chunk whole within the file, and whose data chunk states its length.
bool IsWholeWaveFile(const QString& path);
