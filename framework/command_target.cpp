#include "framework/command_target.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "framework/base_doc.h"
#include "framework/base_frame.h"

namespace {
constexpr const char* kWindowCommandProperty = "windowCommand";
}

QList<CCmdTarget*> ActiveWindowRoute(QMdiArea* area)
{
    QList<CCmdTarget*> route;
    // The current window stays the target while another program has the focus: the toolbar's
    // states do not flicker each time the user looks away.
    QMdiSubWindow* sub = area ? area->currentSubWindow() : nullptr;
    if (!sub)
        return route;
    if (auto* view = dynamic_cast<CCmdTarget*>(sub->widget()))
        route.append(view);
    if (auto* frame = qobject_cast<CBaseFrame*>(sub)) {
        if (CBaseDoc* doc = frame->GetDocument())
            route.append(doc);
        route.append(frame);
    }
    return route;
}

void MarkWindowCommand(QAction* action)
{
    if (action)
        action->setProperty(kWindowCommandProperty, true);
}

bool IsWindowCommand(const QAction* action)
{
    return action && action->property(kWindowCommandProperty).toBool();
}

bool RouteCmdMsg(const QList<CCmdTarget*>& route, int id, CCmdUI* ui)
{
    // Run, the command is the user's on the window whose document is on the route.
    CBaseDoc* doc = nullptr;
    for (CCmdTarget* target : route)
        if (!ui && !doc)
            doc = dynamic_cast<CBaseDoc*>(target);
    const CUserCommand command(doc);
    for (CCmdTarget* target : route)
        if (target && target->OnCmdMsg(id, ui))
            return true;
    return false;
}

void ApplyCmdUI(QAction* action, const CCmdUI& ui, bool handled)
{
    if (!action)
        return;
    if (!handled) {
        action->setEnabled(!IsWindowCommand(action));
        if (action->isCheckable())
            action->setChecked(false);
        return;
    }
    action->setEnabled(ui.IsEnabled());
    if (ui.IsCheckable()) {
        action->setCheckable(true);
        action->setChecked(ui.IsChecked());
    } else if (action->isCheckable()) {
        action->setChecked(false);
    }
}
