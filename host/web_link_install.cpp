#include "host/web_link_install.h"

#include "framework/shell_hooks.h"
#include "framework/app_command_ids.h"
#include "host/web_link_list.h"

void InstallWebLinks()
{
    GetPluginHostHooks().loadWebLinks = [] { CWebLinkList::Instance().Load(); };
    GetAppCommandServices().webLinkForCommand = [](int id) {
        const CWebLinkEntry* link = CWebLinkList::Instance().FindByCommand(id);
        return link ? link->address : QString();
    };
    GetAppCommandServices().fillWebLinkMenu = [](QMenu* popup) { CWebLinkList::Instance().FillMenu(popup); };
    GetAppCommandServices().hasWebLinks = [] { return CWebLinkList::Instance().HasLinks(); };
}
