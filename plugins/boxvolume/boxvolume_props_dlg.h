#pragma once
// The boxvolume properties dialog: it holds only OK and Cancel.

#include <QString>

struct BoxVolumeSettings;
class QWidget;

// True when the user confirmed; the settings are changed only then.
bool RunBoxVolumeProperties(QWidget* parent, BoxVolumeSettings& settings);

namespace tqkit {
class PluginModule;
}
// boxvolume's module object: "Tolvane Workspace EquiVolume", company word "Quindle",
// settings in "boxvolume.ini" under the program's home folder.
tqkit::PluginModule& BoxVolumeModule();
