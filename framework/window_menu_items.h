#pragma once
// A window kind's own commands on the main frame's menus. The frame builds its menus once; a
// window kind whose command belongs beside one of the frame's items (a bar of its own beside
// "Title Bar", its direct printing beside "Print...") adds the item as the menu opens, from its
// OnInitMenuPopup, through this one function.

#include <QString>

class QAction;
class QMdiArea;
class QMenu;

// Places an item for command `id` right after the menu's item of command `neighbour`; nothing
// when the menu has no such neighbour or has the command already. The item is a window command
// (greyed while no active window handles it), runs through the active window of `area` (never
// while greyed), and takes its state with the rest of the menu. Returns the new item, or null.
QAction* AddWindowCommandAfter(QMenu* menu, int neighbour, const QString& text, int id, QMdiArea* area);
