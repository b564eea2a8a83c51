#include "host/field_providers.h"

#include "host/plugin_host.h"
#include "host/plugin_registry.h"

#include <memory>
#include <vector>

namespace {

struct LoadedProvider {
    QUuid guid;
    std::shared_ptr<CPluginBase> wrapper;
    TqFieldProvider* provider = nullptr;
};
std::vector<LoadedProvider> g_loaded;

// Stop it, then destroy it through its own library, which stays loaded until then.
void Release(LoadedProvider& p)
{
    auto* w = static_cast<CDFPPlugin*>(p.wrapper.get());
    if (p.provider && p.provider->ops && p.provider->ops->Shutdown)
        p.provider->ops->Shutdown(p.provider);
    if (p.provider && w->DFPDestroy)
        w->DFPDestroy(p.provider);
    p.provider = nullptr;
}

} // namespace

void CreateFieldProviderPlugins()
{
    CPluginRegistry& registry = CPluginRegistry::Instance();
    for (const auto& e : registry.Entries()) {
        if (e.kind != TQ_PLUGIN_FIELD_PROVIDER || !e.enabled)
            continue;
        auto wrapper = std::make_shared<CDFPPlugin>(e.path);
        if (!wrapper->IsComplete())
            continue;
        TqFieldProvider* provider = wrapper->DFPCreate(GetPluginHostObject());
        if (!provider)
            continue;
        if (provider->ops && provider->ops->Initialize)
            provider->ops->Initialize(provider);
        g_loaded.push_back({e.guid, wrapper, provider});
    }
    registry.onRemoveFieldProvider = [](CPluginEntry& entry) {
        for (auto it = g_loaded.begin(); it != g_loaded.end(); ++it) {
            if (it->guid == entry.m_guid) {
                Release(*it);
                g_loaded.erase(it);
                return;
            }
        }
    };
}

void ReleaseFieldProviderPlugins()
{
    for (LoadedProvider& p : g_loaded)
        Release(p);
    g_loaded.clear();
}

QList<TqFieldProvider*> FieldProviderPlugins()
{
    QList<TqFieldProvider*> out;
    for (const LoadedProvider& p : g_loaded)
        out.append(p.provider);
    return out;
}
