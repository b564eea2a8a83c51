#include "host/field_providers.h"

#include "host/plugin_host.h"
#include "host/plugin_registry.h"

#include "framework/shell_hooks.h"
#include "formula/function_catalog.h"
#include "marketdata/column_provider.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/formula_market_data.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A field-provider plug-in's provider as one of the program's column providers: every operation
// goes to the plug-in's table; the provider itself stays the plug-in's (freed by DFPDestroy).
class CPluginFieldProvider final : public CColumnProvider {
public:
    CPluginFieldProvider(std::shared_ptr<CDFPPlugin> wrapper, TqFieldProvider* provider)
        : CColumnProvider(provider->name ? provider->name : "", provider->usageMask)
        , m_wrapper(std::move(wrapper))
        , m_provider(provider)
    {
        m_pluginWrapper[0] = m_pluginWrapper[1] = m_wrapper.get();
        m_sectorIndustry = provider->sectorIndustry;
        for (int i = 0; i < 4; ++i)
            m_infoTexts[size_t(i)] = provider->infoText[i] ? provider->infoText[i] : "";
        for (int i = 0; i < provider->columnCount && provider->columns; ++i) {
            const TqFieldColumn& c = provider->columns[i];
            auto text = [](const char* t) { return std::string(t ? t : ""); };
            AddColumn(c.userValue, c.resultKind, c.argumentCount, c.flags, text(c.argumentTypes),
                      text(c.category), c.id, text(c.key), text(c.syntax), text(c.longTitle),
                      text(c.shortTitle));
        }
    }
    ~CPluginFieldProvider() override { Destroy(); }

    const TqFieldProviderOps* Ops() const { return m_provider ? m_provider->ops : nullptr; }
    CDFPPlugin* Wrapper() const { return m_wrapper.get(); }

    bool Initialize() override { return !Ops() || !Ops()->Initialize || Ops()->Initialize(m_provider); }
    void Shutdown() override
    {
        if (!m_shutDown && Ops() && Ops()->Shutdown)
            Ops()->Shutdown(m_provider);
        m_shutDown = true;
    }
    void OnMainWindowDestroy() override
    {
        if (Ops() && Ops()->OnMainWindowDestroy)
            Ops()->OnMainWindowDestroy(m_provider);
    }
    bool ChooseSectorIndustry(QWidget* parent, std::string& inOut, std::string& out1,
                              std::string& out2) override
    {
        if (!Ops() || !Ops()->ChooseSectorIndustry)
            return false;
        QByteArray a(256, '\0'), b(256, '\0'), c(256, '\0');
        qstrncpy(a.data(), inOut.c_str(), 256);
        if (!Ops()->ChooseSectorIndustry(m_provider, parent, a.data(), 255, b.data(), 255, c.data(), 255))
            return false;
        inOut = a.constData();
        out1 = b.constData();
        out2 = c.constData();
        return true;
    }
    bool Subscribe(CServerDataSubscription* cell, CProviderColumn* column, const std::string& symbol,
                   int barCount) override
    {
        std::lock_guard lock(m_cellsLock);
        m_cells.push_back(cell);
        return Ops() && Ops()->Subscribe &&
               Ops()->Subscribe(m_provider, cell, column ? column->m_id : 0, symbol.c_str(), barCount);
    }
    void Unsubscribe(CServerDataSubscription* cell) override
    {
        {
            std::lock_guard lock(m_cellsLock);
            std::erase(m_cells, cell);
        }
        if (Ops() && Ops()->Unsubscribe)
            Ops()->Unsubscribe(m_provider, cell);
    }
    bool GetRange(CServerDataSubscription* cell, CProviderColumn* field, long* first, long* last) override
    {
        int32_t f = 0, l = 0;
        if (!Ops() || !Ops()->GetRange || !Ops()->GetRange(m_provider, cell, Id(field), &f, &l))
            return false;
        *first = f;
        *last = l;
        return true;
    }
    bool GetValue(CServerDataSubscription* cell, CProviderColumn* field, const std::string& arguments,
                  long record, double* out) override
    {
        return Ops() && Ops()->GetValue &&
               Ops()->GetValue(m_provider, cell, Id(field), arguments.c_str(), int32_t(record), 0, out);
    }
    bool GetText(CServerDataSubscription* cell, CProviderColumn* field, long record, char* buffer,
                 int length) override
    {
        return Ops() && Ops()->GetText &&
               Ops()->GetText(m_provider, cell, Id(field), int32_t(record), 0, buffer, length);
    }
    bool GetTime(CServerDataSubscription* cell, CProviderColumn* field, long record, FeedTime* out) override
    {
        return Ops() && Ops()->GetTime && Ops()->GetTime(m_provider, cell, Id(field), int32_t(record), 0, out);
    }
    int RequestRange(CServerDataSubscription* cell, CProviderColumn* field, int from, int to) override
    {
        return Ops() && Ops()->RequestRange ? Ops()->RequestRange(m_provider, cell, Id(field), from, to) : 0;
    }

    // Stopped, its cells unsubscribed, then destroyed through its own library (still loaded).
    void Destroy()
    {
        if (!m_provider)
            return;
        Shutdown();
        std::vector<CServerDataSubscription*> cells;
        {
            std::lock_guard lock(m_cellsLock);
            cells.swap(m_cells);
        }
        // Each cell is taken off (one Unsubscribe) and left without a provider, so nothing it
        // or its formula does later reaches this object or the plug-in again.
        for (CServerDataSubscription* cell : cells)
            if (cell->GetProvider() == this)
                cell->ForgetProvider(this);
            else if (Ops() && Ops()->Unsubscribe)
                Ops()->Unsubscribe(m_provider, cell);
        // So are the cells it was never asked to serve yet (their formulas read through it).
        TheDataSetManager().ForgetServerDataProvider(this);
        m_wrapper->DFPDestroy(m_provider);
        m_provider = nullptr;
    }

    bool Holds(CServerDataSubscription* cell)
    {
        std::lock_guard lock(m_cellsLock);
        return std::find(m_cells.begin(), m_cells.end(), cell) != m_cells.end();
    }

private:
    static int32_t Id(CProviderColumn* field) { return field ? field->m_id : 0; }

    std::shared_ptr<CDFPPlugin> m_wrapper;
    TqFieldProvider* m_provider;
    bool m_shutDown = false;
    std::mutex m_cellsLock;
    std::vector<CServerDataSubscription*> m_cells;
};

// The providers this host started, each owning its provider; the column-provider list names them.
std::vector<std::unique_ptr<CPluginFieldProvider>> g_loaded;

void Unplug(CPluginFieldProvider* provider)
{
    UnregisterFieldProviderFunctions(provider);
    TheFormulaMarketData().RegisterServerDataProvider(provider, nullptr);
    std::erase(ProviderArray(), provider);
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
        TqFieldProvider* created = wrapper->DFPCreate(GetPluginHostObject());
        if (!created)
            continue;
        // The provider carries its wrapper as its owner; it joins the column providers before
        // its fields enter the formula language, and the wrapper then answers for the entry.
        auto provider = std::make_unique<CPluginFieldProvider>(wrapper, created);
        ProviderArray().push_back(provider.get());
        RegisterProviderFields(provider.get());
        g_loaded.push_back(std::move(provider));
        registry.SetLoadedWrapper(e.path, wrapper);
    }
    registry.onRemoveFieldProvider = [](CPluginEntry& entry) {
        // The provider this very entry started: an entry of another library with the same GUID
        // (a copy, disabled beside it) started none, and its removal leaves the live one alone.
        const auto* wrapper = dynamic_cast<const CDFPPlugin*>(entry.m_loaded.get());
        if (!wrapper)
            return;
        for (auto it = g_loaded.begin(); it != g_loaded.end(); ++it) {
            if ((*it)->m_pluginWrapper[0] == static_cast<const void*>(wrapper)) {
                Unplug(it->get());
                g_loaded.erase(it);   // stops, unsubscribes and destroys it
                return;
            }
        }
    };
}

void ReleaseFieldProviderPlugins()
{
    for (const auto& p : g_loaded)
        Unplug(p.get());
    g_loaded.clear();
}

QList<CColumnProvider*> FieldProviderPlugins()
{
    QList<CColumnProvider*> out;
    for (const auto& p : g_loaded)
        out.append(p.get());
    return out;
}

void NotifyFieldProviderData(void* subscription, bool immediate)
{
    // Only a subscription a live plug-in provider holds is passed on: a plug-in cannot make the
    // program touch a cell that is gone.
    auto* cell = static_cast<CServerDataSubscription*>(subscription);
    for (const auto& p : g_loaded)
        if (p->Holds(cell)) {
            TheDataSetManager().NotifyServerData(cell, immediate);
            return;
        }
}
