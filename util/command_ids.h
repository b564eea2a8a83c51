#pragma once
// Command ids on QActions and on the keys a window binds (QShortcut). Menu items and toolbar buttons
// keep their designed command ids (plug-ins and files depend on them); the id travels as the
// object's "commandId" property, so a key is known by the command it runs as an item is.

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QVariant>

#include "pictures/button_pictures.h"

inline constexpr const char* kCommandIdProperty = "commandId";

inline int CommandIdOf(const QObject* item)
{
    return item ? item->property(kCommandIdProperty).toInt() : 0;
}

// The menu image of a command, decided by its id alone, so every menu that lists such an item
// (the frame's, a window's context menu, a plug-in's) shows the same: the plug-in picture for the
// plug-in items (chart studies 9001-9101, sheet columns 9200-9300, display windows 9400-9499),
// the web-link picture for the web links (8780-8999); none for any other command.
inline QIcon CommandMenuImage(int id)
{
    struct Range { int first, last; ImageButtonBitmap picture; };
    static constexpr Range kRanges[] = {
        {9001, 9101, kBitmapPluginItem}, {9200, 9300, kBitmapPluginItem},
        {9400, 9499, kBitmapPluginItem}, {8780, 8999, kBitmapWebLinkItem},
    };
    for (const Range& r : kRanges)
        if (id >= r.first && id <= r.last)
            return ButtonPictureIcon(r.picture);
    return {};
}

// Every item and key gets its id here; an item gets its menu image with it.
inline void SetCommandId(QObject* item, int id)
{
    item->setProperty(kCommandIdProperty, id);
    item->setObjectName(QString::number(id));
    // Only an image of its own: an item keeps a picture given to it otherwise (a toolbar's).
    if (auto* action = qobject_cast<QAction*>(item))
        if (const QIcon image = CommandMenuImage(id); !image.isNull())
            action->setIcon(image);
}

// A new action with the text and id, added to the menu. A menu text is its name with the
// underlined letter ("&Open Workspace...") and, after a tab, the key the menu shows ("\tCtrl+O");
// a toolbar button and a tool tip show the name alone, as they do for a text without a key.
inline QAction* AddCommand(QMenu* menu, const QString& text, int id)
{
    QAction* a = menu->addAction(text);
    SetCommandId(a, id);
    if (const qsizetype tab = text.indexOf(QLatin1Char('\t')); tab >= 0) {
        const QString name = text.left(tab).remove(QLatin1String("...")).remove(QLatin1Char('&')).trimmed();
        a->setIconText(name);
        a->setToolTip(name);
    }
    return a;
}

// The menu's action with the id (not searching sub-menus); null when none.
inline QAction* FindCommand(const QMenu* menu, int id)
{
    for (QAction* a : menu->actions())
        if (CommandIdOf(a) == id)
            return a;
    return nullptr;
}

// Index of the action with the id in the menu's actions, -1 when none.
inline int FindCommandIndex(const QMenu* menu, int id)
{
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i)
        if (CommandIdOf(actions[i]) == id)
            return i;
    return -1;
}
