#pragma once

// The host subsystem's one entry from the program: registers the document types it owns with
// their frames, and sets the start-up, shut-down and service hooks of the shell it fills.
void InstallPluginHost();
