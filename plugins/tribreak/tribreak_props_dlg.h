#pragma once
// The tribreak properties dialog: colours, method, the show flags, alerts and the alert sound.

struct TriBreakSettings;
class QWidget;

// True when the user confirmed; the settings are changed only then.
bool RunTriBreakProperties(QWidget* parent, TriBreakSettings& settings);

namespace tqkit {
class PluginModule;
}
// tribreak's module object: "Tolvane 3 Point Break", company word "Tolvane", settings in
// "tribreak.ini" under the program's home folder.
tqkit::PluginModule& TriBreakModule();
