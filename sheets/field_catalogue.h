#pragma once
// The built-in market-data fields a sheet's columns are made from, grouped by category, and the
// field menus built from them. Menu command ids are handed out while a menu is built, so an id
// is valid only for the menu just shown.

#include <QString>
#include <string>
#include <vector>

class QMenu;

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
// category after Info (the column-header menu).
void BuildFieldMenu(QMenu* parent, int& nextId, int feedKind, bool withOptions = false);
// The field of a command id handed out by the last BuildFieldMenu; false when none.
bool LookupFieldCommand(int id, FieldLookup& out);
// The expression a feed field code is written as in formulas ("Last", "Net", ...).
std::string FieldExpression(int fieldCode);
// The kind word of the current feed (1 full, 64 reduced bid/ask).
int CurrentFeedKind();
