/*
 * Inserts one command item beside an existing menu item; its trigger routes the command through
 * the active window of the area, checking its enabled state before running it.
 */
#include "framework/window_menu_items.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>

#include "framework/command_target.h"
#include "util/command_ids.h"

QAction* AddWindowCommandAfter(QMenu* menu, int neighbour, const QString& text, int id, QMdiArea* area)
{
    const int at = FindCommandIndex(menu, neighbour);
    if (at < 0 || FindCommand(menu, id))
        return nullptr;
    const QList<QAction*> actions = menu->actions();
    auto* a = new QAction(text, menu);
    SetCommandId(a, id);
    MarkWindowCommand(a);
    // Inserting before the neighbour's successor places the item right after it; null appends when
    // the neighbour is last.
    menu->insertAction(at + 1 < actions.size() ? actions[at + 1] : nullptr, a);
    QObject::connect(a, &QAction::triggered, menu, [id, area = QPointer<QMdiArea>(area)] {
        const QList<CCmdTarget*> route = ActiveWindowRoute(area);
        CCmdUI ui(id);
        // The first pass, with a CCmdUI, only asks for the state; the command runs only when a
        // target answered and left it enabled.
        if (RouteCmdMsg(route, id, &ui) && ui.IsEnabled())
            RouteCmdMsg(route, id, nullptr);
    });
    return a;
}
