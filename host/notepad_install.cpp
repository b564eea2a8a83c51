#include "host/notepad_install.h"

#include "app/app_commands.h"
#include "app/base_frame.h"
#include "app/doc_template.h"
#include "host/notepad_doc.h"
#include "host/notepad_view.h"

void InstallNotepadWindow()
{
    RegisterDocTypeFactories(
        DocKind::Notepad, [](CDocTemplate*) -> CBaseDoc* { return new CWordPadDoc; },
        [](CBaseDoc* doc) -> QWidget* { return new CWordPadView(static_cast<CWordPadDoc*>(doc)); },
        [](CBaseDoc* doc) -> CBaseFrame* { return new CChildFrame(doc); });
    CAppCommands::Services().setNotepadText = [](CBaseDoc* doc, const QString& text) {
        if (auto* note = qobject_cast<CWordPadDoc*>(doc))
            note->SetText(text);
    };
}
