#pragma once
// The alert sound of the chart displays: the wave file named in a display's settings, played
// when an alert is delivered and from the play button beside the "Sound:" list of its dialog.

#include <QString>
#include <string>

class QComboBox;
class QFormLayout;
class QObject;
class QWidget;

namespace tqkit {

class RecentList;

// The file a sound name stands for: a relative name ("Sounds\Default.wav") lies beside the
// program; empty when the name is empty or no such file exists.
QString AlertSoundPath(const std::string& name);

// Plays the named wave file without waiting, through the module's one sound effect (object name
// "AlertSound", a child of AlertSoundOwner), so the next sound replaces this one's. The sound
// belongs to the module, not to the window that asked for it: closing the window does not cut it
// off. An empty name or a missing file plays nothing; no sound device is not an error. Every
// window and dialog of the module plays its sounds here.
void PlayAlertSound(const std::string& name);

// What owns the module's sound: made on first use, a child of the application, so it is released
// when the application ends, or when the module is unloaded before that.
QObject* AlertSoundOwner();

// The "Sound:" row of a properties dialog: the editable list of recent sounds (control 1265)
// with the current one selected, "..." to browse for a wave file (1266) and the play button
// (playId) that plays what the list names. Answers the list, whose text is the chosen sound.
// Nothing reaches the recent list until the dialog ends with OK and KeepSoundChoice runs.
QComboBox* AddSoundRow(QFormLayout* form, QWidget* dialog, RecentList& recent, const std::string& current,
                       int playId);

// On OK: the sounds the row offered (the one shown at opening, those picked with "...") and then
// the chosen one go to the top of the recent list, the chosen one first. Answers the chosen sound.
QString KeepSoundChoice(QComboBox* sound, RecentList& recent);

} // namespace tqkit
