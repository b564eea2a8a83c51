#include "host/plugin_study_install.h"

#include "host/plugin_host.h"
#include "host/plugin_registry.h"
#include "host/plugin_wrappers.h"
#include "studies/plugin_study.h"

void InstallPluginStudies()
{
    PluginStudyServices& services = GetPluginStudyServices();
    services.openLibrary = [](const QString& path) -> std::unique_ptr<CStudyPluginLibrary> {
        // Only libraries lying in the plug-in folders are ever loaded.
        if (!CPluginRegistry::IsAllowedPluginPath(path))
            return nullptr;
        auto library = std::make_unique<CStudyPlugin>(path);
        if (!library->IsLoaded())
            return nullptr;
        return library;
    };
    services.findPathByGuid = [](const QUuid& guid) {
        return CPluginRegistry::Instance().FindNameByGuid(guid, TQ_PLUGIN_CHART_STUDY);
    };
    services.hostObject = [] { return GetPluginHostObject(); };
}
