#pragma once
// The xogrid properties dialog: box size and reversal, method, colours, show flags, pattern
// alerts and the alert sound.

struct XoGridSettings;
class QWidget;

// True when the user confirmed; the settings are changed only then.
bool RunXoGridProperties(QWidget* parent, XoGridSettings& settings);

namespace tqkit {
class PluginModule;
}
// xogrid's module object: "Tolvane Workspace Point-n-Figure Plugin", company word "Quindle",
// settings in "xogrid.ini" under the program's home folder.
tqkit::PluginModule& XoGridModule();
