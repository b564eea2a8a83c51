#include "sheets/scanner_doc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>

#include "framework/doc_template.h"
#include "framework/shell_hooks.h"
#include "util/message_boxes.h"
#include "formula_ui/criteria_dlgs.h"
#include "formula_ui/easy_alerts_dlg.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_kind_keys.h"
#include "sheets/sheet_view.h"

namespace {
// The question after a scan that left symbols without a value, its lines as they have always read.
constexpr const char* kNotPassedQuestion =
    "Some symbols were not able to pass the scanning criteria.\n"
    "It is possible that these symbols have no data, stopped trading,\n"
    "the symbol was invalid, or there was no data for the field.\n"
    "In the case of no data, the scan may have tried to evaluate\n"
    "something an expression such as: 'ask > nnn' for a symbol such\n"
    "as OEX.X for which there exists no Ask data.\n\n"
    "Would you like to import the symbols that did not pass into a quotesheet?";

std::int64_t TickMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

CBaseDoc* OpenNewDocument(DocKind kind)
{
    CDocManager* manager = GetDocManager();
    CDocTemplate* docTemplate = manager ? manager->Template(kind) : nullptr;
    return docTemplate ? docTemplate->OpenDocumentFile(QString()) : nullptr;
}

CSgView* SheetViewOf(QWidget* widget)
{
    if (auto* view = qobject_cast<CSgView*>(widget))
        return view;
    return widget ? widget->findChild<CSgView*>() : nullptr;
}
} // namespace

ScannerPending& PendingScanner()
{
    static ScannerPending pending;
    return pending;
}

CScannerDoc::CScannerDoc() : CSgDoc(SheetKind::Scanner), m_pass(std::make_unique<CScanPass>()) {}

CScannerDoc::~CScannerDoc() = default;

QString CScannerDoc::NotPassedMarkText(int count)
{
    return count == 1 ? QStringLiteral("1 symbol did not pass the scan (click to import it)")
                      : QStringLiteral("%1 symbols did not pass the scan (click to import them)").arg(count);
}

void CScannerDoc::ApplySettings(const CScannerSettings& settings)
{
    m_settings = settings;
    RebuildSymbols();
    m_lastScanStart = 0;
    m_scanRequested = true;
    SetModifiedFlag();
}

void CScannerDoc::RebuildSymbols() { m_symbols = BuildScanSymbols(m_settings.listFiles); }

bool CScannerDoc::RunCriteriaDialog(QWidget* parent, const QString& formula, CScannerSettings* settings)
{
    CScannerDlg dialog(parent ? parent : QApplication::activeWindow());
    dialog.m_formulaText = formula;
    dialog.m_listNames = settings->listFiles;
    dialog.m_rescan = settings->autoScan;
    dialog.m_rescanMinutes = settings->refreshMinutes;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    settings->filter = dialog.m_formulaText.toStdString();
    settings->listFiles = dialog.m_listNames;
    settings->autoScan = dialog.m_rescan;
    settings->refreshMinutes = dialog.m_rescanMinutes;
    return true;
}

bool CScannerDoc::OnNewDocument()
{
    // The base comes first, as for an option sheet: the default style ("Default.Scanner") and
    // the numbered title, which a cancelled dialog uses up like any other new sheet window;
    // the dialog's choices are then taken over the style. The pending formula is taken either
    // way, so that it never waits for the next scanner.
    ScannerPending& pending = PendingScanner();
    const QString formula = std::exchange(pending.formula, {});
    pending.name.clear();
    if (!CSgDoc::OnNewDocument())
        return false;
    CScannerSettings settings;
    settings.refreshMinutes = 5;   // the dialog's own default for a new scanner
    if (!RunCriteriaDialog(nullptr, formula, &settings))
        return false;
    ApplySettings(settings);
    return true;
}

bool CScannerDoc::RunPreferences(QWidget* parent)
{
    CScannerSettings settings = m_settings;
    if (!RunCriteriaDialog(parent, QString::fromStdString(m_settings.filter), &settings))
        return false;
    ApplySettings(settings);
    return true;
}

void CScannerDoc::OnCloseDocument()
{
    // The pass's formulas go with the window, not at some later destruction.
    m_pass = std::make_unique<CScanPass>();
    m_toInsert.clear();
    m_insertAt = 0;
    CSgDoc::OnCloseDocument();
}

void CScannerDoc::BeforeRead() { ResetScannerKeysBeforeRead(&m_settings); }

void CScannerDoc::AfterRead() { RebuildSymbols(); }

void CScannerDoc::WriteExtraKeys(QIODevice& file) { WriteScannerKeys(file, m_settings); }

bool CScannerDoc::ReadExtraKey(const std::string& upperKey, const std::string& line, QIODevice& file)
{
    return ReadScannerKey(upperKey, line, file, &m_settings);
}

// --- the pass, driven by the view's tick -------------------------------------------------------

void CScannerDoc::OnViewTimer(CGridCtrl& grid)
{
    if (IsShellShuttingDown())
        return;
    ScanTick(grid, TickMs());
}

void CScannerDoc::StartScan(CGridCtrl& grid, std::int64_t nowMs)
{
    if (m_symbols.empty() && !m_pass->IsRunning())
        return;
    m_pass->Start(m_symbols, m_settings.filter);
    m_notPassed.clear();
    m_toInsert.clear();
    m_insertAt = 0;
    SetBusy(true);
    grid.ClearRows();   // leaves the one empty row the passed rows go above
    SetBusy(false);
    grid.SetCancelRequested(false);
    grid.ShowCornerButton(false);
    grid.SetProgress(0, m_pass->ProgressRange(), 0, m_pass->ProgressText());
    grid.ShowCancelBar(true);
    grid.viewport()->update();
    m_lastScanStart = nowMs;
}

void CScannerDoc::ScanTick(CGridCtrl& grid, std::int64_t nowMs)
{
    const bool requested = std::exchange(m_scanRequested, false);
    if (ScanIsDue(m_settings, requested, IsScanning(), m_lastScanStart, nowMs))
        StartScan(grid, nowMs);
    if (!IsScanning())
        return;
    SetBusy(true);
    if (m_pass->IsRunning()) {
        // The grid's Cancel button was pressed since the last tick.
        if (grid.IsCancelRequested())
            m_pass->Cancel();
        m_pass->Step(nowMs, kTickBudgetMs);
        grid.SetProgress(0, m_pass->ProgressRange(), m_pass->ProgressPosition(), m_pass->ProgressText());
        if (!m_pass->IsRunning()) {
            m_notPassed = m_pass->NotPassed();
            m_toInsert = m_pass->TakePassed();
            m_insertAt = 0;
            grid.ShowCancelBar(false);
            if (!m_notPassed.empty())
                grid.ShowCornerButton(true, NotPassedMarkText(int(m_notPassed.size())));
        }
    }
    if (!m_pass->IsRunning())
        InsertPassedRows(grid);
    SetBusy(false);
}

void CScannerDoc::InsertPassedRows(CGridCtrl& grid)
{
    // Thousands of passing symbols would each bind a row: they go in over several ticks so the
    // window keeps answering.
    QElapsedTimer slice;
    slice.start();
    while (m_insertAt < m_toInsert.size() && slice.elapsed() < kRowBudgetMs) {
        grid.KeepTypingRow();
        const int r = grid.InsertRow(std::string(), grid.AppendRowIndex());
        if (r >= 0)
            grid.SetRowSymbol(r, m_toInsert[m_insertAt]);
        ++m_insertAt;
    }
    if (m_insertAt >= m_toInsert.size()) {
        m_toInsert.clear();
        m_insertAt = 0;
    }
    grid.viewport()->update();
}

void CScannerDoc::OfferNotPassed(QWidget* parent)
{
    if (m_notPassed.empty() || !AskYesNo(parent, QString::fromLatin1(kNotPassedQuestion)))
        return;
    PendingSheetContent().symbols = m_notPassed;
    OpenNewDocument(DocKind::QuoteSheet);
    // Taken by the new sheet; nothing stays behind for a later one when none opened.
    PendingSheetContent().symbols.clear();
    if (CGridCtrl* grid = MainGrid())
        grid->ShowCornerButton(false);
}

// --- installation ------------------------------------------------------------------------------

void InstallScannerSheets()
{
    RegisterDocTypeFactories(
        DocKind::Scanner, [](CDocTemplate*) -> CBaseDoc* { return new CScannerDoc; },
        [](CBaseDoc* doc) -> QWidget* { return new CSgView(qobject_cast<CSgDoc*>(doc)); });
    GetSheetDialogHooks().scannerPreferences = [](QWidget* parent, CSgDoc& doc) {
        auto* scanner = qobject_cast<CScannerDoc*>(&doc);
        return scanner && scanner->RunPreferences(parent);
    };
    EasyAlertSheetTargets& targets = GetEasyAlertSheetTargets();
    targets.addFormulaColumn = [](QWidget* sheetView, const QString& formula, const QString& description) {
        if (CSgView* view = SheetViewOf(sheetView))
            view->AddFormulaColumn((description.isEmpty() ? formula : description).toStdString(),
                                   formula.toStdString());
    };
    targets.openScanner = [](const QString& formula, const QString& name) {
        PendingScanner() = {formula, name};
        OpenNewDocument(DocKind::Scanner);
        PendingScanner() = {};
    };
}
