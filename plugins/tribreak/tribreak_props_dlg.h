#pragma once
// The tribreak properties dialog: colours, method, the show flags, alerts and the alert sound.

struct TriBreakSettings;
class QWidget;

// True when the user confirmed; the settings are changed only then.
bool RunTriBreakProperties(QWidget* parent, TriBreakSettings& settings);
