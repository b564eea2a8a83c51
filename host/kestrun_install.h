#pragma once
// The publish/subscribe feature's one entry: sets the shell's store hooks (workspace publishing
// and opening, the table of contents, broadcasts, progress windows, the content download) and
// registers the explorer document with its own frame.
void InstallExplorerStore();
// The Chart menu's "Export Chart..." and "Publish Chart...": they run the active chart's own
// picture commands and are greyed unless a chart is the active window. Joined to the frame's
// menus once it exists (the content download's start asks for it); once per frame.
void AttachChartPictureCommands();
