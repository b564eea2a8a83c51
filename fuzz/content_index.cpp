// The content index fetched from the remote store: any file reads in time bounded by its size,
// whatever its counts claim, and the content menu builds from it.
#include "fuzz_support.h"

#include "util/command_ids.h"
#include "util/content_menu.h"

#include <QMenu>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    const QByteArray bytes = in.RestBytes();
    const QString path = tq_fuzz::ScratchPath("SqContent.ini");
    if (!tq_fuzz::WriteScratchFile(path, {}, bytes))
        return 0;
    const std::vector<QString> entries = ReadContentIndexSection(path, QStringLiteral("Content"));
    if (qsizetype(entries.size()) > bytes.count('\n') + 1)
        tq_fuzz::Finding("more entries than the file has lines");
    CContentMenu menu;
    menu.SetContentFile(path);
    menu.LoadIndex();
    QMenu popup;
    AddCommand(&popup, QStringLiteral("Feedback"), CContentMenu::kAnchorCommand);
    int next = 9510;
    menu.Fill(&popup, next);
    return 0;
}
