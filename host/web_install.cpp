#include "host/web_install.h"

#include "framework/doc_template.h"
#include "host/web_doc.h"
#include "host/web_viewer.h"

void InstallWebWindow()
{
    RegisterDocTypeFactories(
        DocKind::Web, [](CDocTemplate*) -> CBaseDoc* { return new CWebDoc; },
        [](CBaseDoc* doc) -> QWidget* { return new CWebViewer(static_cast<CWebDoc*>(doc)); });
}
