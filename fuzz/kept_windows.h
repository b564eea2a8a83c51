#pragma once
// The window area and document manager a window-writing fuzz target keeps between inputs: made
// on the first input, and ended (every window closed first) before the application ends.

#include "fuzz_support.h"
#include "framework/doc_template.h"
#include "framework/workspace_file.h"

#include <QMdiArea>

namespace tq_fuzz {

inline CDocManager& KeptDocManager()
{
    struct Kept {
        QMdiArea area;
        CDocManager manager{&area};
    };
    static Kept* kept = [] {
        KeepUntilEnd([] {
            CloseAllWindows();
            DeleteWhatWasLeft();
            SetCurrentWorkspacePath(QString());
            delete kept;
            kept = nullptr;
        });
        return new Kept;
    }();
    return kept->manager;
}

} // namespace tq_fuzz
