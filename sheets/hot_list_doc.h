#pragma once
// CHotListDoc: the hot-list window's document. Its rows follow one or more of the server's top
// lists (CHotListEngine), optionally kept only where a filter formula holds. The view's
// one-second tick drives it: once the refresh interval has run out, the lists that changed are
// merged, the merged rows replace the grid's, and each row is shown once its filter says exactly
// 1.0. An empty merge clears the rows.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sheets/hot_lists.h"
#include "sheets/sheet_doc.h"

class CDataFeed;
class CHotListDlg;
class TParser;

class CHotListDoc : public CSgDoc {
    Q_OBJECT
public:
    CHotListDoc();
    ~CHotListDoc() override;

    // Where the lists are requested (the data-set manager's feed in the program).
    static void SetFeedSource(std::function<CDataFeed*()> source);

    const CHotListSettings& Settings() const { return m_settings; }
    void SetSettings(CHotListSettings settings) { m_settings = std::move(settings); }
    // Drops the running requests and the rows and asks for the chosen lists again; false when
    // not one of them could be requested.
    bool StartRequests();
    // "Hot List Preferences...": the criteria dialog over the window's settings; true on OK.
    bool EditPreferences(QWidget* parent);
    // Symbols the filter still has to decide on.
    size_t PendingCount() const { return m_pending.size(); }

    bool OnNewDocument() override;
    void OnCloseDocument() override;
    void BeforeRead() override;
    void AfterRead() override;
    void WriteExtraKeys(QIODevice& file) override;
    bool ReadExtraKey(const std::string& upperKey, const std::string& line, QIODevice& file) override;
    void OnViewTimer(CGridCtrl& grid) override;

private:
    struct PendingRow {
        CHotListRow row;
        std::unique_ptr<TParser> filter;
        bool settled = false;
    };
    void FillDialog(CHotListDlg& dialog) const;
    void TakeDialog(const CHotListDlg& dialog);
    bool TakeRows(CGridCtrl& grid, std::vector<CHotListRow> rows, std::uint32_t now);
    bool WalkPending(CGridCtrl& grid);
    void ShowRow(CGridCtrl& grid, const CHotListRow& row);
    void ClearGridRows();

    CHotListSettings m_settings;
    std::unique_ptr<CHotListEngine> m_engine;
    std::optional<std::uint32_t> m_lastRefresh;   // none: the next tick refreshes
    std::vector<PendingRow> m_pending;
    bool m_holdStart = false;
};

// The alert sheet: a quote sheet whose rows are the program's alerts. It follows no linked
// symbol and is opened by the alert side, never from a template of its own.
class CAlertDoc : public CSgDoc {
    Q_OBJECT
public:
    CAlertDoc() : CSgDoc(SheetKind::Alert) {}
    void OnLinkChange(const QString&, const QString&, int, int, int, int) override {}
};

// Gives the hot-list template its document and the view's "Hot List Preferences..." its dialog.
void InstallHotListDocument();
