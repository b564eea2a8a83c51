// The workspace reader with real window kinds installed: any file after the header reads without
// harm, and every section the reader could not open is written back unchanged by a save. A whole
// quote sheet follows the input in the same stream: whatever the input holds (a count beyond its
// rows, a missing closing line, damage between sections), the sheet after it opens whole.
#include "fuzz_support.h"
#include "kept_windows.h"

#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "util/text_record.h"
#include "framework/workspace_file.h"
#include "chart/chart_template.h"
#include "host/link_install.h"
#include "host/notepad_install.h"
#include "host/web_install.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheets_install.h"

#include <QBuffer>

#include <QCoreApplication>
#include <QMdiArea>

#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    static const bool installed = [] {
        InstallNotepadWindow();
        InstallWebWindow();
        InstallLinkWindows();
        InstallChartWindow();
        InstallSheets();
        tq_fuzz::QuietMessageBoxes();
        return true;
    }();
    (void)installed;
    CDocManager& manager = tq_fuzz::KeptDocManager();
    // The whole sheet, as its window writes it.
    static const QByteArray wholeSheet = [&] {
        auto* sheet = qobject_cast<CSgDoc*>(manager.Template(DocKind::QuoteSheet)->OpenDocumentFile(QString()));
        sheet->AppendSymbols({"WHOLEA", "WHOLEB"}, true);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        sheet->Serialize(buffer, true);
        CloseAllWindows();
        tq_fuzz::DeleteWhatWasLeft();
        return buffer.data();
    }();
    GetWorkspaceHooks() = WorkspaceHooks();
    GetWorkspaceHooks().reportProblems = [](const QString&, const QStringList&) {};

    tq_fuzz::Input in(data, size);
    const QString source = tq_fuzz::ScratchPath("source.wkf");
    QByteArray bytes = in.RestBytes();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    if (!tq_fuzz::WriteScratchFile(source, "[Workspace]\nFileVersion=1.00\n", bytes + wholeSheet))
        return 0;
    WorkspaceReadReport report;
    ReadWorkspace(source, false, QString(), &report);
    // A window kind's first window makes the static objects of what it uses (the web engine's,
    // the graphics and font engines'), up to its deletion: the application object must end
    // before them, so its end is registered again once this input is over.
    static std::set<const CDocTemplate*> kindsSeen;
    bool newKind = false;
    for (const CBaseDoc* doc : manager.AllDocuments())
        newKind = kindsSeen.insert(doc->GetDocTemplate()).second || newKind;
    const QString saved = tq_fuzz::ScratchPath("saved.wkf");
    if (WriteWorkspace(saved, false)) {
        // A save never writes a line longer than a reader takes.
        const QByteArray bytes = tq_fuzz::FileBytes(saved);
        if (!bytes.contains("\n[Symbols]\nWHOLEA\nWHOLEB\n"))
            tq_fuzz::Finding("a whole quote sheet after the damage lost its rows");
        qsizetype start = 0;
        while (start < bytes.size()) {
            qsizetype end = bytes.indexOf('\n', start);
            if (end < 0)
                end = bytes.size();
            if (end - start > kMaxRecordLineBytes)
                tq_fuzz::Finding("a saved workspace holds a line no reader takes");
            start = end + 1;
        }
    }
    CloseAllWindows();
    tq_fuzz::DeleteWhatWasLeft();
    if (newKind)
        tq_fuzz::EndApplicationFirstAtExit();
    return 0;
}
