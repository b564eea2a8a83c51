#pragma once
// The built-in market-data fields a sheet's columns are made from, grouped by category, and the
// field menus built from them. Menu command ids are handed out while a menu is built, so an id
// is valid only for the menu just shown.

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QMenu;
class QObject;
class CColumnProvider;
class CProviderColumn;

struct FieldMenuEntry {
    const char* key = nullptr;
    const char* title = nullptr;
    int numberFormat = -1;   // 0 String, 7 DontCare, ...
    int align = -1;          // 0 Left, 1 Right, 2 Center
    int field = -1;          // feed field code; -1 with an empty title: separator
    int command = 0;         // written while a menu is built
    bool IsSeparator() const { return field == -1 && numberFormat == -1; }
};

struct FieldLookup {
    std::string key, title, expression;
    int numberFormat = 7, align = 1, field = -1;
};

// The first command id of the field menus and the last one they may use.
inline constexpr int kFirstFieldCommand = 8101;
inline constexpr int kLastFieldCommand = 8400;

// Appends the category menus (Info, Value, Trades, Bid/Ask, History, Indicators and, for feed
// kind 1, Market Guide) to parent, numbering items from nextId up. withOptions adds the Options
// category after Info (the column-header menu). guideParent, when given, takes the Market Guide
// menu instead of parent: the column-header menu shows it beside its "Fields" menu.
void BuildFieldMenu(QMenu* parent, int& nextId, int feedKind, bool withOptions = false,
                    QMenu* guideParent = nullptr);
// The field of a command id handed out by the last BuildFieldMenu; false when none.
bool LookupFieldCommand(int id, FieldLookup& out);
// The expression a feed field code is written as in formulas ("Last", "Net", ...).
std::string FieldExpression(int fieldCode);
// The kind word of the current feed (1 full, 64 reduced bid/ask).
int CurrentFeedKind();

// --- the column providers' catalogues and the quote-sheet column plug-ins ---
// Appends a pop-up per column provider whose usage mask shares a bit with usageMask (1 sheets,
// 2 charts, 4 hot lists): its fields without arguments, grouped by category, and for charts
// "&Sector/Industry..." when the provider offers that choice. Ids from nextId up to lastId are
// stored in the columns (and in the provider for its choice); every other id is cleared first.
// Returns whether a provider was added.
bool BuildProviderCatalogMenu(QMenu* parent, int& nextId, unsigned usageMask, int lastId = kLastFieldCommand);
// The categories of a provider's pop-up, in their order: the provider's own list, or for a
// provider that lists none, the categories of its listed columns as they first occur. A column of
// any other category is in none of its menus.
std::vector<std::string> ProviderMenuCategories(const CColumnProvider& provider);
// The provider column, or the provider whose sector/industry choice, carries the id the last
// BuildProviderCatalogMenu gave; null when none.
CProviderColumn* FindProviderColumnByCommand(int id);
CColumnProvider* FindSectorIndustryProviderByCommand(int id);

inline constexpr int kFirstPluginColumnCommand = 9200;
inline constexpr int kLastPluginColumnCommand = 9300;
// One item per enabled quote-sheet column plug-in, in registry order, numbered from 9200; the
// menu is greyed when there is none.
void BuildPluginColumnMenu(QMenu* menu);
// The library path of the plug-in the last BuildPluginColumnMenu gave the id; empty when none,
// or when the plug-in has left the registry (or was disabled) since.
QString PluginColumnPathForCommand(int id);

// Connects every item of menu and its submenus whose id lies in [first, last] to run(id), for
// as long as receiver lives.
void ConnectNumberedItems(QMenu* menu, int first, int last, QObject* receiver,
                          const std::function<void(int)>& run);
