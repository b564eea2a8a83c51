#pragma once
// The publish/subscribe feature's one entry: sets the shell's store hooks (workspace publishing
// and opening, the table of contents, broadcasts, progress windows, the content download) and
// registers the explorer document with its own frame.
void InstallExplorerStore();
