#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

#include "framework/command_target.h"
#include "util/record_line_report.h"
#include "util/image_export.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "marketdata/data_set_manager.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_import.h"
#include "sheets/sheet_import_dialogs.h"
#include "sheets/sheet_view.h"
#include "sheets/sheet_view_extras.h"

namespace {

enum : int {
    ID_IMPORT_TEXT = 33363, ID_IMPORT_SYM = 32995, ID_IMPORT_QFORMULA = 32994, ID_IMPORT_ALERT = 33030,
    ID_IMPORT_SHEET = 33435, ID_IMPORT_CUSTOM = 33576, ID_IMPORT_QUICK = 32969, ID_EXPORT_SHEET = 33434,
    ID_EXPORT_SYMBOLS = 33412, ID_IMPORT_INSERT = 33449, ID_IMPORT_REPLACE = 33448, ID_EXPORT_IMAGE = 32992,
    ID_PUBLISH_IMAGE = 33492,
};

constexpr const char* kConfirmReplace = "This will remove all contents of your current quote sheet - are you sure?";
constexpr const char* kCannotOpen = "Can not open file: ";

// The filters of the file dialogs: T text, S symbol list, Q formula, A alert, E whole sheet,
// C custom data.
const char* const kFilterText = "Text Files (*.txt *.por *.csv);;All Files (*)";
const char* const kFilterSym = "Symbol List (*.sym);;All Files (*)";
const char* const kFilterQf = "QFormula Files (*.qf);;All Files (*)";
const char* const kFilterAlert = "Alert Import File (*.AIF);;All Files (*)";
const char* const kFilterSheet = "Entire Quote Sheet (*.eqs);;All Files (*)";
const char* const kFilterCsv = "Comma delimited (*.csv)";

// The sheets an import or export serves: every kind; all but hot lists (whose columns and
// rows the hot list itself sets up); or only the sheets whose rows are the user's (not hot
// lists, not scanners, which fill their rows from the server).
enum class Serves { EverySheet, AllButHotLists, UsersRows };

bool ServesSheet(Serves serves, const CSgDoc& doc)
{
    switch (serves) {
    case Serves::EverySheet: return true;
    case Serves::AllButHotLists: return !doc.IsHotList();
    case Serves::UsersRows: return !doc.IsHotList() && !doc.IsScanner();
    }
    return false;
}

struct FileCommand {
    int id;
    const char* filter;
    const char* extension;
    bool save;
    int confirm;   // 0 never, 1 when the import method is Replace, 2 always
    Serves serves;
};

const FileCommand kFileCommands[] = {
    {ID_IMPORT_TEXT, kFilterText, "txt", false, 1, Serves::UsersRows},
    {ID_IMPORT_SYM, kFilterSym, "sym", false, 1, Serves::UsersRows},
    {ID_IMPORT_QFORMULA, kFilterQf, "qf", false, 2, Serves::UsersRows},
    {ID_IMPORT_ALERT, kFilterAlert, "AIF", false, 2, Serves::UsersRows},
    {ID_IMPORT_SHEET, kFilterSheet, "eqs", false, 2, Serves::AllButHotLists},
    {ID_IMPORT_CUSTOM, kFilterCsv, "csv", false, 0, Serves::AllButHotLists},
    {ID_EXPORT_SHEET, kFilterSheet, "eqs", true, 0, Serves::AllButHotLists},
    // Writing the symbols out changes nothing of the sheet: a hot list's and a scanner's too.
    {ID_EXPORT_SYMBOLS, kFilterText, "txt", true, 0, Serves::EverySheet},
};

int& ImportMethodValue()
{
    static int value = GetProfileYesNo(QStringLiteral("SgView"), QStringLiteral("ImportMethod"), 0);
    return value;
}

QString DefaultChooseFile(QWidget* parent, const SheetFileRequest& request)
{
    if (request.save) {
        const QString key = QStringLiteral("QuoteSheet");
        const QString path = GetSaveFileName(parent, request.title, GetRememberedFolder(key), request.filter);
        if (!path.isEmpty())
            SetRememberedFolder(key, QFileInfo(path).absolutePath());
        return path;
    }
    CMyFileDialog dialog(parent, request.title);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.extension);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.LoadLastFolder(QStringLiteral("QuoteSheet"));
    if (dialog.DoModalRemember() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

bool Confirm(QWidget* parent)
{
    return ShowMessageBox(parent, QString::fromLatin1(kConfirmReplace), QMessageBox::Question,
                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The rows change in bulk: requests wait, the view's own notifications are ignored, and the
// sheet keeps an empty row at its end for typing. A body that rejects its file (it returns
// false) has changed nothing, so the sheet is not marked modified either.
template <typename Body>
void RunRowImport(CSgView& view, Body&& body)
{
    CSgDoc& doc = *view.Document();
    CGridCtrl& grid = *view.Grid();
    bool changed = true;
    doc.SetBusy(true);
    {
        const CRequestHold hold;
        changed = body(grid);
    }
    grid.KeepTypingRow();
    doc.SetBusy(false);
    if (changed)
        doc.SetModifiedFlag();
    grid.viewport()->update();
}

void RunFileCommand(CSgView& view, const FileCommand& command)
{
    CSgDoc& doc = *view.Document();
    const SheetIoHooks& hooks = GetSheetIoHooks();
    const SheetFileRequest request{QStringLiteral("Import"), QString::fromLatin1(command.filter),
                                   QString::fromLatin1(command.extension), command.save};
    QString path = hooks.chooseFile ? hooks.chooseFile(&view, request) : DefaultChooseFile(&view, request);
    if (command.save && hooks.chooseFile)   // named as the save dialog names it, its first type selected
        path = SaveFileNameWithExtension(path, request.filter);
    if (path.isEmpty())
        return;
    if ((command.confirm == 2 || (command.confirm == 1 && ImportReplaces())) && !Confirm(&view))
        return;
    QFile file(path);
    switch (command.id) {
    case ID_EXPORT_SHEET:
        if (!doc.SaveStyle(path))
            ShowInfoMessage(&view, QStringLiteral("Can not write file: ") + path);
        return;
    case ID_EXPORT_SYMBOLS:
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(QByteArray::fromStdString(ExportSymbolsText(*view.Grid()))) < 0)
            ShowInfoMessage(&view, QStringLiteral("Can not write file: ") + path);
        return;
    case ID_IMPORT_SHEET: {
        // The sheet is given up only for a file that reads as one.
        if (const QString problem = CSgDoc::WholeSheetFileProblem(path); !problem.isEmpty()) {
            ShowInfoMessage(&view, problem);
            return;
        }
        doc.SetBusy(true);
        CGridCtrl& grid = *view.Grid();
        grid.DeleteAllItems();
        grid.SetRowCount(1);
        grid.SetFixedRowCount(1);
        if (!doc.LoadWholeSheet(path))
            ShowInfoMessage(&view, QString::fromLatin1(kCannotOpen) + path);
        if (grid.GetRowCount() <= grid.GetFixedRowCount())
            grid.InsertRow(std::string());
        doc.SetBusy(false);
        doc.SetModifiedFlag();
        grid.viewport()->update();
        return;
    }
    default:
        break;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // The text, symbol-list and custom-data imports end quietly, as an empty file would.
        if (command.id == ID_IMPORT_QFORMULA || command.id == ID_IMPORT_ALERT)
            ShowInfoMessage(&view, QString::fromLatin1(kCannotOpen) + path);
        return;
    }
    QFormulaResult result = QFormulaResult::kDone;
    const CRecordLineErrorTeller teller(file);
    RunRowImport(view, [&](CGridCtrl& grid) {
        switch (command.id) {
        case ID_IMPORT_TEXT: ImportTextList(grid, file, ImportReplaces()); break;
        case ID_IMPORT_SYM: ImportSymbolList(grid, file, ImportReplaces()); break;
        case ID_IMPORT_QFORMULA: result = ImportQFormula(grid, file); break;
        case ID_IMPORT_ALERT: ImportAlertFile(grid, file); break;
        case ID_IMPORT_CUSTOM: ImportCustomData(grid, file); break;
        default: break;
        }
        return result == QFormulaResult::kDone;
    });
    if (result != QFormulaResult::kDone)
        ShowInfoMessage(&view, QString::fromLatin1(QFormulaMessage(result)));
}

void RunQuickImport(CSgView& view)
{
    CGridCtrl& grid = *view.Grid();
    CQuickSymbolImportDlg dialog(&view, [&grid](bool editHasText) { return QuickListFromSheet(grid, editHasText); });
    const SheetIoHooks& hooks = GetSheetIoHooks();
    const int answer = hooks.runDialog ? hooks.runDialog(dialog) : dialog.exec();
    if (answer != QDialog::Accepted)
        return;
    RunRowImport(view, [&](CGridCtrl& g) {
        ImportQuickList(g, dialog.m_text, dialog.m_type == kImportReplace);
        return true;
    });
}

} // namespace

SheetIoHooks& GetSheetIoHooks()
{
    static SheetIoHooks hooks;
    return hooks;
}

bool ImportReplaces() { return ImportMethodValue() != 0; }

void SetImportReplaces(bool replace)
{
    ImportMethodValue() = replace ? 1 : 0;
    WriteProfileYesNo(QStringLiteral("SgView"), QStringLiteral("ImportMethod"), ImportMethodValue());
}

void AppendSheetIoMenus(QMenu* menu)
{
    auto add = [](QMenu* m, const char* text, int id) { m->addAction(QString::fromLatin1(text))->setData(id); };
    QMenu* import = menu->addMenu(QStringLiteral("&Import"));
    add(import, "&Insert", ID_IMPORT_INSERT);
    add(import, "&Replace", ID_IMPORT_REPLACE);
    import->addSeparator();
    add(import, "&Text File", ID_IMPORT_TEXT);
    add(import, "VEderoz SYM file", ID_IMPORT_SYM);
    add(import, "QFormula file...", ID_IMPORT_QFORMULA);
    add(import, "Alert File...", ID_IMPORT_ALERT);
    add(import, "Entire Quote Sheet...", ID_IMPORT_SHEET);
    add(import, "Custom Data...", ID_IMPORT_CUSTOM);
    add(import, "&Quick Import...", ID_IMPORT_QUICK);
    import->addSeparator();
    add(import, "Hot List...", CSgDoc::ID_IMPORT_HOT_LIST);
    add(import, "Option Chain...", CSgDoc::ID_IMPORT_OPTION_CHAIN);
    add(import, "Symbol Set...", CSgDoc::ID_IMPORT_SYMBOL_SET);
    // No letter of its own: "&Export as Image.." beside it underlines the E.
    QMenu* exportMenu = menu->addMenu(QStringLiteral("Export"));
    add(exportMenu, "Entire Quote Sheet...", ID_EXPORT_SHEET);
    add(exportMenu, "Symbols...", ID_EXPORT_SYMBOLS);
    add(menu, "&Export as Image..", ID_EXPORT_IMAGE);
    add(menu, "Publish to Web as Image...", ID_PUBLISH_IMAGE);
}

bool SheetIoCommand(CSgView& view, int id, CCmdUI* ui)
{
    CSgDoc* doc = view.Document();
    if (!doc || !view.Grid())
        return false;
    switch (id) {
    case ID_IMPORT_INSERT:
    case ID_IMPORT_REPLACE:
        if (ui)
            ui->SetCheck(ImportReplaces() == (id == ID_IMPORT_REPLACE));
        else
            SetImportReplaces(id == ID_IMPORT_REPLACE);
        return true;
    case ID_IMPORT_QUICK:
        if (ui)
            ui->Enable(ServesSheet(Serves::UsersRows, *doc));
        else if (ServesSheet(Serves::UsersRows, *doc))
            RunQuickImport(view);
        return true;
    case ID_EXPORT_IMAGE:
        if (!ui)
            ExportWindowImage(&view, QStringLiteral("Export Quote Sheet"), doc->IsTitleHidden(), false);
        return true;
    case ID_PUBLISH_IMAGE:
        if (!ui)
            PublishWindowImage(&view, QStringLiteral("Publish Quote Sheet"), doc->IsTitleHidden(), false);
        return true;
    default:
        break;
    }
    for (const FileCommand& command : kFileCommands) {
        if (command.id != id)
            continue;
        const bool enabled = ServesSheet(command.serves, *doc);
        if (ui)
            ui->Enable(enabled);
        else if (enabled)
            RunFileCommand(view, command);
        return true;
    }
    return false;
}
