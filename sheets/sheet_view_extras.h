#pragma once
// The sheet view's companions that reach past the grid: the Import and Export commands with
// their file dialogs, the field-provider catalogue menus and the quote-sheet column plug-ins of
// the column-header menu, and the plug-in help menu of a sheet. The plug-in registry lives in the
// host, which the sheets never link: the program's entry fills GetSheetPluginHooks().

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class CCmdUI;
class CGridCtrl;
class CGridModel;
class CSgDoc;
class CSgView;
class QDialog;
class QMenu;
class QWidget;
struct FieldLookup;

// --- imports and exports ---------------------------------------------------------------------

struct SheetFileRequest {
    QString title;       // "Import", also for the exports
    QString filter;      // Qt filter text
    QString extension;   // default extension, no dot
    bool save = false;   // save with an overwrite prompt; otherwise open an existing file
};

struct SheetIoHooks {
    // The chosen path; empty for Cancel. Default: the file dialog that remembers its folder.
    std::function<QString(QWidget* parent, const SheetFileRequest& request)> chooseFile;
    // Runs a modal dialog; default exec().
    std::function<int(QDialog& dialog)> runDialog;
};
SheetIoHooks& GetSheetIoHooks();

// The process-wide Insert/Replace choice of the row imports (profile "SgView", "ImportMethod").
bool ImportReplaces();
void SetImportReplaces(bool replace);

// The Import and Export submenus and the image commands of the sheet menu.
void AppendSheetIoMenus(QMenu* menu);
// The import, export and image commands; false for other ids.
bool SheetIoCommand(CSgView& view, int id, CCmdUI* ui);

// --- provider catalogues and column plug-ins -------------------------------------------------

struct SheetPluginHooks {
    // Numbers the enabled quote-sheet column plug-ins from firstId (at most up to lastId), in
    // registry order, and lists them as (description, command id).
    std::function<std::vector<std::pair<QString, int>>(int firstId, int lastId)> numberColumnPlugins;
    // The library of the plug-in the last numbering bound to the id; empty when none.
    std::function<QString(int commandId)> pluginForCommand;
};
SheetPluginHooks& GetSheetPluginHooks();

inline constexpr int kFirstColumnPluginCommand = 9200;
inline constexpr int kLastColumnPluginCommand = 9300;
inline constexpr int kFirstPluginHelpCommand = 8601;
inline constexpr int kLastPluginHelpCommand = 8650;

// One pop-up per provider whose usage mask has a bit of mask (1 sheets, 2 charts, 4 hot lists),
// one sub-pop-up per category, the long titles of the plain fields; ids from nextId up are
// stored in the provider columns. The number of pop-ups added.
int BuildProviderCatalogMenus(QMenu* parent, unsigned mask, int& nextId);
// The provider field that the last numbering gave the id, as a column: title (the short title,
// else the long one), expression (its key), format 7, aligned left for text fields.
bool LookupProviderFieldCommand(int id, FieldLookup& out);

// The catalogue pop-ups and "Plugins" pop-up of the column-header menu.
void AppendHeaderPluginMenus(CSgView& view, QMenu* menu, int& nextId);
// Column plug-in items and the Column Properties of a plug-in column; false for other ids.
bool SheetPluginCommand(CSgView& view, int id, CCmdUI* ui);
// Inserts the column plug-in bound to the id at the context column; -1 when none.
int InsertColumnPlugin(CSgView& view, int commandId);

// Headings and help addresses of the plug-in columns of the grids, in grid and column order.
std::vector<std::pair<QString, QString>> CollectPluginHelp(const std::vector<const CGridModel*>& grids);
// The pop-up of a sheet's plug-in help entries at a screen point; opens the chosen address.
void ShowSheetPluginHelpMenu(QWidget* parent, const std::vector<std::pair<QString, QString>>& entries,
                             int x, int y);
