#include "host/web_link_install.h"

#include "app/app_commands.h"
#include "app/app_services.h"
#include "host/web_link_list.h"

void InstallWebLinks()
{
    GetPluginHostHooks().loadWebLinks = [] { CWebLinkList::Instance().Load(); };
    CAppCommands::Services().webLinkForCommand = [](int id) {
        const CWebLinkEntry* link = CWebLinkList::Instance().FindByCommand(id);
        return link ? link->address : QString();
    };
    CAppCommands::Services().fillWebLinkMenu = [](QMenu* popup) { CWebLinkList::Instance().FillMenu(popup); };
    CAppCommands::Services().hasWebLinks = [] { return CWebLinkList::Instance().HasLinks(); };
}
