#pragma once
// CSgView: the one view of every sheet kind. It shows the document's main grid, answers the
// document's hints (placement, caption, auto-cycler step), turns grid notifications into symbol
// linking, and carries the sheet's column and row commands with their context menus and the
// field menus.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "framework/app_command_ids.h"
#include "framework/command_target.h"
#include "sheets/targets_dlg.h"

class CGridCtrl;
class CGridModel;
class CGridRow;
class CSgDoc;
class QAction;
class QMenu;
enum class SheetKind;

// The text of the sheet's auto-cycler switch (command 33375) wherever a menu offers it.
inline constexpr const char* kAutoCycleSheetText = "Auto Cycle This Sheet";

// Colours, the header row, the default columns of the kind and the trailing empty row of a new
// sheet's grid.
void SetUpSheetGrid(CGridCtrl& grid, SheetKind kind);
// The total a sub-total (kind 1) or grand-total (kind 2) row shows in column c: position value
// columns are summed (returns and risk percentages averaged) over the rows above it.
bool ComputeColumnTotal(const CGridModel& grid, int row, int c, double* total, bool* percent);

// Alert-link rows: the n-th shown link (from 1) has fixed row n under the header row.
void HideAlertLink(CGridModel& grid, int n);
void HideAllAlertLinks(CGridModel& grid);
void ShowAllAlertLinks(CGridModel& grid);
void DeleteAlertLink(CGridModel& grid, int n);

// The distinct columns (or rows) of the selection in ascending order; the focus cell's when none.
std::vector<int> SelectedColumns(const CGridModel& grid);
std::vector<int> SelectedRows(const CGridModel& grid);

// Dialogs other parts of the program own; a command whose dialog is not installed is disabled.
struct SheetDialogHooks {
    std::function<bool(QWidget* parent, CSgDoc& doc, CGridCtrl& grid)> quoteSheetPreferences;
    std::function<bool(QWidget* parent, CSgDoc& doc)> hotListPreferences;
    std::function<bool(QWidget* parent, CSgDoc& doc)> scannerPreferences;
    std::function<bool(QWidget* parent, CSgDoc& doc, CGridCtrl& grid, int column)> columnProperties;
};
SheetDialogHooks& GetSheetDialogHooks();

class CSgView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    enum CommandId : int {
        ID_TITLE_BAR = 32876, ID_DELETE_COLUMN = 32795, ID_DECIMALS_0 = 32889, ID_DECIMALS_4 = 32893,
        ID_FORMAT_DEFAULT = 32888, ID_FRACTION_256 = 32953, ID_FRACTION_8 = 32957,
        ID_ALIGN_CENTER = 32886, ID_ALIGN_LEFT = 32884, ID_ALIGN_RIGHT = 32885,
        ID_HORIZONTAL_GRID = 32958, ID_VERTICAL_GRID = 32959, ID_QS_PREFERENCES = AppCommandIds::ID_QUOTE_SHEET_PREFERENCES,
        ID_HOTLIST_PREFERENCES = AppCommandIds::ID_HOT_LIST_PREFERENCES,
        ID_SCANNER_PREFERENCES = AppCommandIds::ID_SCANNER_PREFERENCES, ID_PROPERTIES = AppCommandIds::ID_PROPERTIES,
        ID_SORT_LOCK = 32973, ID_AUTO_SORT = 33029, ID_INSERT_EMPTY_COLUMN = 33007,
        ID_INSERT_FORMULA_COLUMN = 33008, ID_COLUMN_PROPERTIES = 33033, ID_COLUMN_HEADERS = 33322,
        ID_ROW_NUMBERS = 33321, ID_INSERT_ROW = 32987, ID_DELETE_ROW = 32988, ID_CLEAR_ROW = 32989,
        ID_INSERT_SUBTOTAL = 33426, ID_INSERT_GRAND_TOTAL = 33425, ID_DELETE_ALL_ROWS = 33032,
        ID_PRINT = 57607, ID_RESET_ALERTS_ALL = 33031, ID_LINK_DELETE = 33003, ID_LINK_HIDE = 33002,
        ID_HIDE_COLUMNS = 33326, ID_UNHIDE_COLUMNS = 33327, ID_HIDE_ROWS = 33328, ID_UNHIDE_ROWS = 33329,
        ID_LOCK_ROW_HEIGHT = 33387, ID_LINK_HIDE_ALL = 33025, ID_LINK_SHOW_ALL = 33026, ID_LINK_RESET = 33028,
        ID_POSITIONS = 33297, ID_TARGETS = 33577,
        ID_EASY_ALERTS = 33514, ID_RESET_ALERT = 32997, ID_RESET_COLUMN_ALERTS = 33009,
        ID_AUTO_RESET_ALERTS = 33484, ID_OVERRIDE_ALERT_FORMATTING = 33558, ID_LINK_ADD = 33000,
        ID_LINK_EDIT = 33001, ID_ANCHOR = 33379, ID_CUSTOM_ALERT = 33521,
        ID_EDIT_COPY = AppCommandIds::ID_EDIT_COPY, ID_EDIT_PASTE = AppCommandIds::ID_EDIT_PASTE, ID_COLOR_STUDY = 33485, ID_INSERT_HISTO_COLUMN = 33486,
    };

    // gridIndex picks which of the document's grids the view shows (the option sheet's puts
    // pane shows the second).
    explicit CSgView(CSgDoc* doc, QWidget* parent = nullptr, int gridIndex = 0);
    ~CSgView() override;

    CSgDoc* Document() const { return m_doc; }
    CGridCtrl* Grid() const { return m_grid; }
    int ContextColumn() const { return m_contextColumn; }
    void SetContextCell(int row, int column) { m_contextRow = row, m_contextColumn = column; }

    bool OnCmdMsg(int id, CCmdUI* ui) override;
    bool OnInitMenuPopup(QMenu* menu) override;
    // A new sheet window opens wide enough for its columns (within a usual MDI area).
    QSize sizeHint() const override;

    // Appends a formula column at the end (the Easy Alerts dialog's entry).
    int AddFormulaColumn(const std::string& title, const std::string& expression);
    // Inserts the field of a field-menu command at the context column; -1 when none.
    int InsertFieldColumn(int commandId);

    // Builds the context menu for a viewport point as it would be shown.
    QMenu* BuildContextMenu(const QPoint& viewportPoint);

    // A row's position or targets changed: the sheet is modified and the row's position cells
    // show the new figures.
    void UpdatePositionRow(CGridRow& row);
    // The sheet's window became the active one (or another window did).
    void OnActivateView(bool activate);
    CTargetsDlg* TargetsWindow() const { return m_targets; }

private:
    void OnUpdate(QObject* sender, qint64 hint, QObject* object);
    void OnGridNotify(int row, int column, int code);
    void SendRowSymbol(int row);
    void RefreshFrameCommands();
    // The next symbol row after the focus (backwards: before it), wrapping round the sheet: the
    // focus goes there, with the selection when select is set, and its symbol is sent.
    void StepSymbolRow(bool backwards, bool select);
    void ShowContextMenu(const QPoint& viewportPoint);
    // The sheet's Styles pop-up and its auto-cycler switch, as the whole-sheet menu ends with them.
    void AddSheetStyleItems(QMenu* menu);
    // The command of a context-menu item: its command id, else the id in its data.
    static int ContextCommandOf(const QAction* action);
    QWidget* Frame() const;
    bool IsDataColumn(int c) const;

    // The sheet's own commands are the rows of one table: each row's ids, the rules that grey
    // and tick its item and its action. The actions with more to them than a setting are the
    // members below.
    struct CommandContext;
    static bool RunSheetCommand(CommandContext& here, int id, CCmdUI* ui);
    void DeleteContextColumns(const CommandContext& here);
    void InsertColumnFromFormulaDialog(const CommandContext& here);
    void DeleteAllRows(const CommandContext& here);
    void EditAlertLink(const CommandContext& here, int n);
    void PasteSymbols(const CommandContext& here);
    void ShowPositions();
    void ShowTargets();

    // The Position and Targets windows follow the current row and the active sheet.
    void ShowRowPosition(int row);
    void WatchActivation();

    QPointer<CSgDoc> m_doc;
    QPointer<CGridCtrl> m_grid;
    QTimer m_timer;
    int m_contextRow = -1;
    int m_contextColumn = -1;
    bool m_editing = false;
    QPointer<CTargetsDlg> m_targets;
};
