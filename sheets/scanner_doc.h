#pragma once
// CScannerDoc: the scanner window's document. It keeps the criteria formula, the symbol lists to
// scan and the rescan settings (its keys in the sheet section), the symbols built from those
// lists, and the running pass. The view's one-second tick starts a pass when one is due, works
// it through within the tick's budget, shows its progress in the grid's cancel bar, and puts the
// passing symbols into rows when it ends; the user can cancel a pass at any time with the bar's
// Cancel button. Symbols left without an answer are offered through the grid's corner button.

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sheets/scanner.h"
#include "sheets/sheet_doc.h"

// The formula and name a command leaves for the next new scanner (the Easy Alerts dialog's
// "Add to: Scanner"); the scanner's OnNewDocument takes both and empties them.
struct ScannerPending {
    QString formula;
    QString name;
};
ScannerPending& PendingScanner();

class CScannerDoc : public CSgDoc {
    Q_OBJECT
public:
    // Work of one tick: the pass's walk, then the rows of passed symbols.
    static constexpr std::int64_t kTickBudgetMs = 2000;
    static constexpr std::int64_t kRowBudgetMs = 100;

    CScannerDoc();
    ~CScannerDoc() override;

    const CScannerSettings& Settings() const { return m_settings; }
    // Takes over criteria, lists and rescan settings: the symbols are rebuilt, the last start
    // forgotten and a scan requested; the document is marked modified.
    void ApplySettings(const CScannerSettings& settings);
    const std::vector<std::string>& ScanSymbols() const { return m_symbols; }
    bool IsScanRequested() const { return m_scanRequested; }
    bool IsScanning() const { return m_pass->IsRunning() || m_insertAt < m_toInsert.size(); }
    const CScanPass& Pass() const { return *m_pass; }
    // The symbols of the last pass that gave no value in time (or were cancelled waiting).
    const std::vector<std::string>& NotPassed() const { return m_notPassed; }
    // What the corner button's tip says of count symbols that did not pass.
    static QString NotPassedMarkText(int count);

    bool OnNewDocument() override;
    void OnCloseDocument() override;
    // The Scanner criteria dialog over the current settings; true when they were taken over.
    bool RunPreferences(QWidget* parent);
    // The did-not-pass mark was clicked: offers to open a quote sheet of those symbols.
    void OfferNotPassed(QWidget* parent) override;

    // One tick of the view's timer at nowMs (any millisecond clock), over the view's grid.
    void ScanTick(CGridCtrl& grid, std::int64_t nowMs);
    void OnViewTimer(CGridCtrl& grid) override;

protected:
    void BeforeRead() override;
    void AfterRead() override;
    void WriteExtraKeys(QIODevice& file) override;
    bool ReadExtraKey(const std::string& upperKey, const std::string& line, QIODevice& file) override;

private:
    // The criteria dialog filled with formula and settings; false on Cancel.
    bool RunCriteriaDialog(QWidget* parent, const QString& formula, CScannerSettings* settings);
    void RebuildSymbols();
    void StartScan(CGridCtrl& grid, std::int64_t nowMs);
    void InsertPassedRows(CGridCtrl& grid);

    CScannerSettings m_settings;
    std::vector<std::string> m_symbols;
    bool m_scanRequested = false;
    std::int64_t m_lastScanStart = 0;
    std::unique_ptr<CScanPass> m_pass;
    std::vector<std::string> m_notPassed;
    // Passed symbols waiting for their rows, put in within a budget per tick.
    std::vector<std::string> m_toInsert;
    size_t m_insertAt = 0;
};

// Re-registers the scanner template with this document, answers "Scanner Preferences..." and
// gives the Easy Alerts dialog its sheet and scanner targets (InstallSheets calls it).
void InstallScannerSheets();
