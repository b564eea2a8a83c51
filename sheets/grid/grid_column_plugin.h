#pragma once
// A quote-sheet column plug-in as the grid sees it: the QSP export set of one library, bound by
// name. The grid never reaches the plug-in host directly: the host installs the loader and the
// GUID look-up (SetGridPluginServices); until it does, a loader over QLibrary serves.

#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sheets/grid/quote_sheet_exports.h"

class CGridColumnPlugin : public QuoteSheetExports {
public:
    virtual ~CGridColumnPlugin() = default;

    QString m_path;
    QString m_registryHelpUrl;   // from the registry; wins over QSPGetHelpUrl when not empty

    std::string GetColumnHeading(void* column) const;       // 255 into a zeroed 256-byte buffer
    std::string GetCellText(void* column, void* cell) const;
    std::string GetColumnSaveText(void* column) const;      // 511 into a zeroed 512-byte buffer
    std::string GetHelpUrl(void* column) const;
    // The plug-in's GUID without braces; empty without QSPGetVerInfo.
    std::string GetGuidText() const;
};

// An enabled quote-sheet column plug-in as the menus list it.
struct GridPluginListing {
    QUuid guid;
    QString description;
};

struct GridPluginServices {
    // The wrapper of the library at path (null when it does not load).
    std::function<std::unique_ptr<CGridColumnPlugin>(const QString& path)> load;
    // The path of the enabled quote-sheet column plug-in with that GUID, inside the Plugins
    // folder; empty when the registry has none.
    std::function<QString(const QUuid& guid)> pathForGuid;
    // The enabled quote-sheet column plug-ins in registry order.
    std::function<std::vector<GridPluginListing>()> enabledPlugins;
    // The host object handed to QSPColumnCreate.
    std::function<CPluginHost*()> host;
    // The registry's help address for the library at path (the brand's page for the plug-in);
    // empty when it names none.
    std::function<QString(const QString& path)> registryHelpUrl;
};

void SetGridPluginServices(GridPluginServices services);
const GridPluginServices& GetGridPluginServices();

// Binds the export set of a library with QLibrary (the loader used until the host sets one) and
// gives the wrapper the registry's help address for it.
std::unique_ptr<CGridColumnPlugin> LoadGridColumnPluginLibrary(const QString& path);

// The process-wide count of live plug-in cells (Memory Stats, start-up progress).
int GetLivePluginCellCount();
void AdjustLivePluginCellCount(int delta);
