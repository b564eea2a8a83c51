/*
 * Registers the simple-alert window type, with factories that make a CSimpleAlertDoc and the
 * CSimpleAlertView over it, and fills the shell's simple-alert hooks. Both request hooks reach the
 * window through AlertSheetView, which takes the template's first document, opens a new one when
 * the template has none, and returns the first of its frames whose widget is a CSimpleAlertView. A
 * request that finds no such view is dropped without any message.
 */
#include "formula_ui/simple_alert_install.h"

#include "framework/shell_hooks.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "formula_ui/simple_alert_doc.h"
#include "formula_ui/simple_alert_view.h"
#include "studies/line_tool.h"

namespace {
// The view of the first open simple-alert window, made when there is none.
CSimpleAlertView* AlertSheetView()
{
    CDocManager* manager = GetDocManager();
    if (!manager)
        return nullptr;
    CDocTemplate* t = manager->Template(DocKind::SimpleAlert);
    // A template with no document gives null here, which leads to opening a new one.
    CBaseDoc* doc = t->Documents().value(0);
    if (!doc)
        doc = t->OpenDocumentFile(QString());
    if (!doc)
        return nullptr;
    for (CBaseFrame* frame : doc->Frames())
        if (auto* view = qobject_cast<CSimpleAlertView*>(frame->widget()))
            return view;
    return nullptr;
}
} // namespace

void InstallSimpleAlerts()
{
    RegisterDocTypeFactories(
        DocKind::SimpleAlert, [](CDocTemplate*) -> CBaseDoc* { return new CSimpleAlertDoc; },
        [](CBaseDoc* doc) -> QWidget* { return new CSimpleAlertView(static_cast<CSimpleAlertDoc*>(doc)); });
    SimpleAlertHooks& hooks = GetSimpleAlertHooks();
    // The view shows the line dialog and files the alert itself, so the hook only has to find the
    // view.
    hooks.addLineAlert = [](const QString& symbolInterval, const LineHitInfo& line) {
        if (CSimpleAlertView* view = AlertSheetView())
            view->AddLineAlert(symbolInterval, line);
    };
    // Taken once, at install: the rows come from the view's fixed command table, with id 0 and
    // empty text for each separator.
    hooks.menuRows = CSimpleAlertView::MenuRows();
    hooks.addAlert = [](const QString& symbol, const QString& formula, const QString& description) {
        if (CSimpleAlertView* view = AlertSheetView())
            view->AddAlert(symbol, formula, description);
    };
}
