#pragma once

// Registers the notepad window (document, view, the plain notepad frame) and the service by
// which the shell writes a message into a new note.
void InstallNotepadWindow();
