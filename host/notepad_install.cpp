#include "host/notepad_install.h"

#include "framework/app_command_ids.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "host/notepad_doc.h"
#include "host/notepad_view.h"

void InstallNotepadWindow()
{
    RegisterDocTypeFactories(
        DocKind::Notepad, [](CDocTemplate*) -> CBaseDoc* { return new CWordPadDoc; },
        [](CBaseDoc* doc) -> QWidget* { return new CWordPadView(static_cast<CWordPadDoc*>(doc)); },
        [](CBaseDoc* doc) -> CBaseFrame* { return new CChildFrame(doc); });
    GetAppCommandServices().setNotepadText = [](CBaseDoc* doc, const QString& text) {
        if (auto* note = qobject_cast<CWordPadDoc*>(doc))
            note->SetText(text);
    };
}
