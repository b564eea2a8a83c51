#include "host/host_install.h"

#include "host/kestrun_install.h"
#include "host/lii_template.h"
#include "host/link_install.h"
#include "host/notepad_install.h"
#include "host/plugin_install.h"
#include "host/web_install.h"
#include "host/web_link_install.h"
#include "host/workspace_info_dlg.h"

// Each window family of the host (plug-ins, Level II, the explorer and its store, links and
// web, notepad) adds its own registration call here, one line each.
void InstallPluginHost()
{
    InstallPluginRegistry();
    InstallLevelIIWindow();
    InstallExplorerStore();
    InstallNotepadWindow();
    InstallWebLinks();
    InstallLinkWindows();
    InstallWebWindow();
    InstallWorkspaceInfo();
}
