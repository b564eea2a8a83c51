#include "host/link_install.h"

#include "app/doc_template.h"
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
}
