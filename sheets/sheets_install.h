#pragma once
// The quote-sheet subsystem's one entry from the program: gives the grids their services (the
// data-set manager's request hold, symbol qualification, sounds, the bad-connection rule) and
// hands Memory Stats the live plug-in cell count.

#include <QString>
#include <QUuid>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sheets/grid/grid_cell.h"
#include "sheets/grid/grid_column_plugin.h"

// What the plug-in host lends the grids; the program's entry wires it (the grids never link
// the host).
struct SheetsHostLinks {
    std::function<void(const std::string&, const std::string&, GridColor, GridColor)> broadcastAlert;
    std::function<QString(const QUuid&)> quoteSheetPluginPath;
    std::function<std::vector<GridPluginListing>()> quoteSheetPlugins;
    std::function<struct CPluginHost*()> hostObject;
    // The registry's help address for a column plug-in's library path.
    std::function<QString(const QString&)> pluginHelpUrl;
};

void InstallSheets(SheetsHostLinks links = {});
// The grids' plug-in services from the host's links (InstallSheets calls it).
void InstallGridPlugins(SheetsHostLinks links);
// The sheet documents and their view behind the quote sheet, option sheet, hot list and scanner
// templates (InstallSheets calls it).
void InstallSheetDocuments();
// Grid reads pump the loading window and stop at its Cancel (InstallSheets calls it).
void InstallGridLoadProgress();
