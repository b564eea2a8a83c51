#include "sheets/grid/grid_column_plugin.h"

#include <QLibrary>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

GridPluginServices& Services()
{
    static GridPluginServices services;
    return services;
}

std::atomic<int> g_livePluginCells{0};

// A library once mapped stays mapped for the life of the process: a column or cell handle that
// outlives its wrapper (a column being torn down in another grid, a plug-in timer) must never
// point into unmapped code.
class LibraryColumnPlugin final : public CGridColumnPlugin {
public:
    explicit LibraryColumnPlugin(const QString& path) : m_library(path) {}
    QLibrary m_library;
};

std::string CallText(const std::function<void(char*, int32_t)>& call, int size)
{
    std::vector<char> buffer(size_t(size) + 1, '\0');
    call(buffer.data(), size);
    buffer[size_t(size)] = '\0';
    return std::string(buffer.data());
}

} // namespace

std::string CGridColumnPlugin::GetColumnHeading(void* column) const
{
    if (!QSPColumnGetHeading)
        return {};
    return CallText([&](char* b, int32_t n) { QSPColumnGetHeading(column, b, n); }, 255);
}

std::string CGridColumnPlugin::GetCellText(void* column, void* cell) const
{
    if (!QSPCellGetText)
        return {};
    return CallText([&](char* b, int32_t n) { QSPCellGetText(column, cell, b, n); }, 255);
}

std::string CGridColumnPlugin::GetColumnSaveText(void* column) const
{
    if (!QSPColumnSave)
        return {};
    return CallText([&](char* b, int32_t n) { QSPColumnSave(column, b, n); }, 511);
}

std::string CGridColumnPlugin::GetHelpUrl(void* column) const
{
    if (!m_registryHelpUrl.isEmpty())
        return m_registryHelpUrl.toStdString();
    if (!QSPGetHelpUrl)
        return {};
    return CallText([&](char* b, int32_t n) { QSPGetHelpUrl(column, b, n); }, 511);
}

std::string CGridColumnPlugin::GetGuidText() const
{
    if (!QSPGetVerInfo)
        return {};
    TqGuid guid{};
    int32_t version = 0;
    QSPGetVerInfo(&guid, &version);
    const QUuid uuid(guid.data1, guid.data2, guid.data3, guid.data4[0], guid.data4[1],
                     guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6],
                     guid.data4[7]);
    return uuid.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

void SetGridPluginServices(GridPluginServices services) { Services() = std::move(services); }

const GridPluginServices& GetGridPluginServices()
{
    GridPluginServices& s = Services();
    if (!s.load)
        s.load = LoadGridColumnPluginLibrary;
    return s;
}

std::unique_ptr<CGridColumnPlugin> LoadGridColumnPluginLibrary(const QString& path)
{
    auto plugin = std::make_unique<LibraryColumnPlugin>(path);
    plugin->m_path = path;
    // The brand's help page for the plug-in goes before the one the plug-in names itself.
    if (Services().registryHelpUrl && !path.isEmpty())
        plugin->m_registryHelpUrl = Services().registryHelpUrl(path);
    if (path.isEmpty() || !plugin->m_library.load())
        return plugin;   // every entry stays null
    QLibrary& lib = plugin->m_library;
    plugin->BindExports([&lib](const char* name) { return lib.resolve(name); });
    return plugin;
}

int GetLivePluginCellCount() { return g_livePluginCells.load(std::memory_order_relaxed); }
void AdjustLivePluginCellCount(int delta) { g_livePluginCells.fetch_add(delta, std::memory_order_relaxed); }
