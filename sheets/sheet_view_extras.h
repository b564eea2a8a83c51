#pragma once
// The sheet view's companions that reach past the grid: the Import and Export commands with
// their file dialogs, the field-provider catalogue menus and the quote-sheet column plug-ins of
// the column-header menu, and the plug-in help menu of a sheet. The plug-in registry lives in the
// host, which the sheets never link: the program's entry lists the enabled column plug-ins
// through the grids' plug-in services.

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

inline constexpr int kFirstPluginHelpCommand = 8601;
inline constexpr int kLastPluginHelpCommand = 8650;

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
