#pragma once
// List-control, combo-box and menu helpers that every dialog uses the same way.
//
// List controls are item views (QListWidget, QTreeWidget, QTableView, ...): items are the rows,
// addressed from 0; item data is Qt::UserRole of column 0; the check box is Qt::CheckStateRole of
// column 0.

#include <QMenu>
#include <QModelIndex>
#include <QString>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

class QAbstractItemView;
class QComboBox;
class QTreeView;

// --- List controls ---------------------------------------------------------------------------
// Whether a press of this button opens a cell's in-place editor (an editable list's, a grid's):
// the left button's alone. A right press selects for the menu that follows; the middle button
// edits nothing.
inline bool IsCellEditPress(Qt::MouseButton button) { return button == Qt::LeftButton; }
bool IsListItemSelected(const QAbstractItemView* list, int item);
int GetFirstSelectedItem(const QAbstractItemView* list);       // -1 when none
// The row a list command acts on: the current row when it is selected, else the first selected
// one; -1 without a selection. The focus frame alone (Tab into a list puts Qt's current row on
// the first row without selecting it) chooses nothing.
int GetFocusedSelectedItem(const QAbstractItemView* list);
// The same rule for a tree whose items lie at any depth: the current item when it is selected,
// else the first selected top-level row, else any selected item; invalid without a selection.
QModelIndex GetFocusedSelectedIndex(const QAbstractItemView* list);
void SelectListItem(QAbstractItemView* list, int item);        // others keep their state
void DeselectListItem(QAbstractItemView* list, int item);      // clears selection, then focus
int SelectListItemData(QAbstractItemView* list, int64_t data); // index or -1
int64_t GetSelectedListItemData(const QAbstractItemView* list); // 0 when none or null
void SetListItemCheck(QAbstractItemView* list, int item, bool checked);
int GetListItemCheck(const QAbstractItemView* list, int item);  // 0 unchecked, 1 checked
// A report list of one column whose rows stop `margin` pixels short of the list's client area
// (so they never reach its frame and no horizontal scroll bar comes): Fit sets the width now,
// Hold sets it again whenever the list's width changes.
void FitColumnShortOfClientArea(QTreeView* list, int margin);
void HoldColumnShortOfClientArea(QTreeView* list, int margin);

// --- Combo boxes and list boxes --------------------------------------------------------------
int SelectComboString(QComboBox* combo, const QString& text);   // whole text, any case; -1
int SelectComboItemData(QComboBox* combo, int64_t data);
int SelectListBoxItemData(QAbstractItemView* list, int64_t data);
int64_t GetComboSelData(const QComboBox* combo);                // 0 when none or null

// --- Menus -----------------------------------------------------------------------------------
int FindMenuItemPos(const QMenu* menu, int commandId);          // -1 when absent

// The symbol catalogues offered in catalogue menus.
struct CSymbolCatalog {
    struct Symbol {
        QString name;
        int category = -1;     // index into categories; -1 without categories
        uint32_t flags = 0;
        bool hidden = false;
        int commandId = -1;    // set by BuildCatalogMenu
    };
    QString name;
    uint32_t flags = 0;
    std::vector<QString> categories;
    std::vector<Symbol> symbols;
    bool hasSectorChoice = false;
    int sectorCommandId = -1;  // set by BuildCatalogMenu
};
std::vector<CSymbolCatalog>& SymbolCatalogs();
// Whether catalogue menus list a symbol: not hidden, and its flag word has none of the bits
// 0x70000000 that keep a symbol out of every menu. The one rule of every catalogue menu.
bool IsListedInCatalogMenu(const CSymbolCatalog::Symbol& symbol);

// The one builder of catalogue menus. Appends a pop-up per catalogue sharing a bit with
// filterMask; ids from nextCommandId up (to lastCommandId at most: what does not fit is left
// out) are stored in the symbols (and the sector/industry choice) and carried by the items as
// their data. A catalogue with categories holds a pop-up per category and no symbol of none; one
// with neither categories nor symbols is left out. Created menus go to `menus`, which owns them.
// 1 when a catalogue was added.
int BuildCatalogMenu(std::vector<CSymbolCatalog>& catalogs, QMenu* parent, uint32_t filterMask, int& nextCommandId,
                     std::vector<std::unique_ptr<QMenu>>& menus, int lastCommandId = INT_MAX);
// The same over the program's symbol catalogues (SymbolCatalogs).
int BuildCatalogMenu(QMenu* parent, uint32_t filterMask, int& nextCommandId,
                     std::vector<std::unique_ptr<QMenu>>& menus);

// The pop-up of the eight link colours, drawn as swatches with their names; item data (and
// command id) per item: the symbol group's commands, or with secondGroup the interval group's.
// The one link-colour menu of the program: every caption button, chart strip and plug-in
// window pops up this one. The colour-menu flag is up while it exists.
class CLinkColorMenu {
public:
    explicit CLinkColorMenu(bool secondGroup);
    ~CLinkColorMenu();
    QMenu* Menu() { return &m_menu; }
    // The group whose item carries the check mark (none for a group outside 0-7); with the link
    // off for its window every item is greyed.
    void SetCurrent(int group, bool enabled = true);
    // Pops up at a screen point; the group chosen, -1 when none.
    int Choose(const QPoint& at);
    // The group (0-7) a command of either set stands for; -1 for any other command.
    static int GroupOfCommand(int commandId);
    // The item's text a user reads for a group (0-7), "" for any other: the menus name White and
    // Black by what they do; the names stored in files (ColorGroupName) stay as they are.
    static QString ItemText(int group);
    static const int kFirstGroupIds[8];
    static const int kSecondGroupIds[8];

private:
    QMenu m_menu;
};
void SetColorMenuActive(bool active);
bool IsColorMenuActive();
