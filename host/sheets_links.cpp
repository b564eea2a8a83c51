#include "host/sheets_links.h"

#include "host/plugin_host.h"
#include "host/plugin_registry.h"

SheetsHostLinks PluginHostSheetsLinks()
{
    SheetsHostLinks links;
    links.broadcastAlert = [](const std::string& a, const std::string& b, GridColor fg, GridColor bg) {
        CPluginRegistry::Instance().BroadcastAlert(nullptr, QString::fromStdString(a),
                                                   QString::fromStdString(b), fg, bg);
    };
    links.quoteSheetPluginPath = [](const QUuid& guid) {
        return CPluginRegistry::Instance().EnabledQuoteSheetPluginPath(guid);
    };
    links.quoteSheetPlugins = [] {
        std::vector<GridPluginListing> out;
        for (const auto& [guid, description] : CPluginRegistry::Instance().EnabledQuoteSheetPlugins())
            out.push_back({guid, description});
        return out;
    };
    links.hostObject = [] { return GetPluginHostObject(); };
    links.pluginHelpUrl = [](const QString& path) {
        return CPluginRegistry::Instance().FindHelpUrlByPath(path);
    };
    return links;
}
