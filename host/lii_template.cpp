/*
 * Registers the Level II document kind with three factories: a new CLIIDoc, a CLIIClient over that
 * document as the window's content, and a CLIIFrame around it.
 */
#include "host/lii_template.h"

#include "framework/doc_template.h"
#include "host/lii_doc.h"
#include "host/lii_frame.h"

void InstallLevelIIWindow()
{
    RegisterDocTypeFactories(
        DocKind::LevelII, [](CDocTemplate*) -> CBaseDoc* { return new CLIIDoc; },
        [](CBaseDoc* doc) -> QWidget* { return new CLIIClient(static_cast<CLIIDoc*>(doc)); },
        [](CBaseDoc* doc) -> CBaseFrame* { return new CLIIFrame(doc); });
}
