#include "host/link_install.h"

#include "framework/doc_template.h"
#include "framework/workspace_file.h"
#include "host/link_doc.h"
#include "host/link_space_doc.h"
#include "host/link_space_view.h"
#include "host/link_view.h"

void InstallLinkWindows()
{
    RegisterDocTypeFactories(
        DocKind::Link, [](CDocTemplate*) -> CBaseDoc* { return new CLinkDoc; },
        [](CBaseDoc* doc) -> QWidget* { return new CLinkView(static_cast<CLinkDoc*>(doc)); });
    RegisterDocTypeFactories(
        DocKind::LinkSpace, [](CDocTemplate*) -> CBaseDoc* { return new CLinkSpaceDoc; },
        [](CBaseDoc* doc) -> QWidget* { return new CLinkSpaceView(static_cast<CLinkSpaceDoc*>(doc)); });
    // Opening a workspace (also through the go-to-link commands and tiles) brings its tab forward
    // in every link space.
    GetWorkspaceHooks().selectTab = [](const QString& name) {
        if (CDocManager* manager = GetDocManager())
            for (CBaseDoc* doc : manager->Template(DocKind::LinkSpace)->Documents())
                if (auto* space = qobject_cast<CLinkSpaceDoc*>(doc))
                    space->ShowTab(name);
    };
}
