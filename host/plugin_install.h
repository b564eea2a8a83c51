#pragma once
// The plug-in half of the host's installer: discovery at start-up, the alert fan-out, the
// display documents, the menus and commands that list plug-ins, and the release at exit.
class QString;
class QWidget;

void InstallPluginRegistry();

// The PlugIns manager (modal) and the Workspace Plugins chooser (the chosen library's path,
// empty when cancelled).
void RunPluginsManager(QWidget* parent);
QString ChooseWorkspacePlugin(QWidget* parent);
