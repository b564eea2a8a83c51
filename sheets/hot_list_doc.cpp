#include "sheets/hot_list_doc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <unordered_set>

#include "framework/frame_timers.h"
#include "framework/shell_hooks.h"
#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "formula/parser.h"
#include "formula_ui/criteria_dlgs.h"
#include "formula_ui/hot_list_refresh_rate.h"
#include "marketdata/data_set_manager.h"
#include "sheets/column_providers.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_kind_keys.h"
#include "sheets/sheet_view.h"

namespace {

constexpr qint64 kWalkBudgetMs = 1000;

std::function<CDataFeed*()>& FeedSource()
{
    static std::function<CDataFeed*()> source = [] { return TheDataSetManager().GetFeed(); };
    return source;
}

// Rows and top lists may name a symbol with or without its exchange.
std::string Unqualified(const std::string& symbol)
{
    const size_t colon = symbol.find(':');
    return colon == std::string::npos ? symbol : symbol.substr(colon + 1);
}

QString TitleOf(const QString& dialogTitle, const std::vector<std::string>& names)
{
    if (!dialogTitle.trimmed().isEmpty())
        return dialogTitle;
    if (names.size() == 1)
        return QString::fromStdString(names.front());
    return QStringLiteral("Multiple");
}

bool ShuttingDown()
{
    return IsShellShuttingDown();
}

} // namespace

void CHotListDoc::SetFeedSource(std::function<CDataFeed*()> source) { FeedSource() = std::move(source); }

CHotListDoc::CHotListDoc() : CSgDoc(SheetKind::HotList) {}

CHotListDoc::~CHotListDoc() = default;

bool CHotListDoc::StartRequests()
{
    m_engine.reset();
    m_pending.clear();
    m_lastRefresh.reset();
    CDataFeed* feed = FeedSource() ? FeedSource()() : nullptr;
    auto engine = std::make_unique<CHotListEngine>(feed, m_settings);
    if (engine->Start() == 0)
        return false;
    m_engine = std::move(engine);
    return true;
}

// --- the criteria dialog ---------------------------------------------------------------------

void CHotListDoc::FillDialog(CHotListDlg& dialog) const
{
    dialog.m_selectedNames.clear();
    for (const std::string& name : m_settings.names)
        dialog.m_selectedNames << QString::fromStdString(name);
    dialog.m_any = m_settings.anyList;
    dialog.m_items = m_settings.maxItems;
    dialog.m_refreshRate = m_settings.refreshRateSeconds;
    dialog.m_autoUpdate = m_settings.continuous;
    dialog.m_filter = QString::fromStdString(m_settings.filter);
}

void CHotListDoc::TakeDialog(const CHotListDlg& dialog)
{
    m_settings.maxItems = dialog.m_items;
    m_settings.refreshRateSeconds = dialog.m_refreshRate;
    m_settings.continuous = dialog.m_autoUpdate;
    m_settings.filter = dialog.m_filter.toStdString();
    m_settings.anyList = dialog.m_any;
    m_settings.names.clear();
    for (const QString& name : dialog.m_selectedNames)
        m_settings.names.push_back(name.toStdString());
}

bool CHotListDoc::OnNewDocument()
{
    // The criteria come first: a cancelled dialog opens no window.
    CHotListDlg dialog(QApplication::activeWindow());
    FillDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;

    // The default style gives the columns and colours; the dialog's lists are asked for once,
    // below, not the style's.
    m_holdStart = true;
    ApplyDefaultStyle();
    m_holdStart = false;
    SetTitle(TakeNumberedTitle(SheetKind::HotList));

    TakeDialog(dialog);
    if (!StartRequests()) {
        ShowMessageBox(QApplication::activeWindow(),
                       QStringLiteral("The hot list could not be requested from the server."),
                       QMessageBox::Warning, QMessageBox::Ok);
        return false;
    }
    SetTitle(TitleOf(dialog.m_title, m_settings.names));
    SetModifiedFlag();
    return true;
}

bool CHotListDoc::EditPreferences(QWidget* parent)
{
    CHotListDlg dialog(parent);
    FillDialog(dialog);
    dialog.m_title = GetTitle();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_engine.reset();
    m_pending.clear();
    ClearGridRows();
    SetModifiedFlag();
    TakeDialog(dialog);
    SetTitle(TitleOf(dialog.m_title, m_settings.names));
    if (!StartRequests())
        ShowMessageBox(parent, QStringLiteral("The hot list could not be requested from the server."),
                       QMessageBox::Warning, QMessageBox::Ok);
    return true;
}

void CHotListDoc::OnCloseDocument()
{
    m_pending.clear();
    m_engine.reset();
    CSgDoc::OnCloseDocument();
}

// --- the section -----------------------------------------------------------------------------

void CHotListDoc::BeforeRead() { ResetHotListKeysBeforeRead(&m_settings); }

void CHotListDoc::AfterRead()
{
    if (!m_holdStart)
        StartRequests();
}

void CHotListDoc::WriteExtraKeys(QIODevice& file) { WriteHotListKeys(file, m_settings); }

bool CHotListDoc::ReadExtraKey(const std::string& upperKey, const std::string& line, QIODevice& file)
{
    return ReadHotListKey(upperKey, line, file, &m_settings);
}

// --- the view's tick -------------------------------------------------------------------------

void CHotListDoc::OnViewTimer(CGridCtrl& grid)
{
    if (ShuttingDown() || !m_engine)
        return;
    const std::uint32_t now = CFrameTimers::TickCount();
    bool changed = false;
    const std::uint32_t interval = std::uint32_t(HotListRefreshSecondsInRange(m_settings.refreshRateSeconds)) * 1000u;
    if (!m_lastRefresh || now - *m_lastRefresh >= interval) {
        m_engine->ProcessChangedLists();
        std::vector<CHotListRow> rows;
        if (m_engine->TakeRowsIfChanged(&rows))
            changed = TakeRows(grid, std::move(rows), now);
    }
    SetBusy(true);
    changed = WalkPending(grid) || changed;
    SetBusy(false);
    if (changed)
        grid.viewport()->update();
}

bool CHotListDoc::TakeRows(CGridCtrl& grid, std::vector<CHotListRow> rows, std::uint32_t now)
{
    // The new merge replaces what still waited for its filter.
    m_pending.clear();
    std::unordered_set<std::string> listed;
    for (const CHotListRow& row : rows)
        listed.insert(Unqualified(row.symbol));
    bool changed = false;
    SetBusy(true);
    for (int r = grid.GetRowCount() - 1; r >= grid.GetFixedRowCount(); --r) {
        const std::string symbol = grid.GetRowSymbol(r);
        if (!symbol.empty() && !listed.count(Unqualified(symbol)))
            changed = grid.DeleteRow(r) || changed;
    }
    SetBusy(false);
    // An empty merge clears the rows but is not a refresh: the next tick looks again.
    if (rows.empty())
        return changed;
    m_pending.reserve(rows.size());
    for (CHotListRow& row : rows)
        m_pending.push_back(PendingRow{std::move(row), nullptr, false});
    m_lastRefresh = now;
    return changed;
}

bool CHotListDoc::WalkPending(CGridCtrl& grid)
{
    if (m_pending.empty())
        return false;
    const std::string& filter = m_settings.filter;
    const bool noFilter = filter.find_first_not_of(" \t\r\n") == std::string::npos;
    bool changed = false;
    QElapsedTimer slice;
    slice.start();
    for (PendingRow& item : m_pending) {
        if (slice.elapsed() >= kWalkBudgetMs)
            break;
        bool passes = noFilter;
        if (!noFilter) {
            if (!item.filter) {
                auto parser = std::make_unique<TParser>(item.row.symbol, std::string(), filter, 0);
                parser->Parse(1, 0, 0, 0);
                // A filter that does not compile is tried again on the next tick.
                if (parser->GetErrorCount() != 0)
                    continue;
                item.filter = std::move(parser);
            }
            const TParser& f = *item.filter;
            if (f.IsWaiting() || !f.HasValue())
                continue;
            passes = f.GetValue() == 1.0;
        }
        item.settled = true;
        if (passes) {
            ShowRow(grid, item.row);
            changed = true;
        } else if (const int r = grid.FindRowBySymbol(item.row.symbol); r >= 0) {
            changed = grid.DeleteRow(r) || changed;
        }
    }
    std::erase_if(m_pending, [](const PendingRow& item) { return item.settled; });
    return changed;
}

void CHotListDoc::ShowRow(CGridCtrl& grid, const CHotListRow& row)
{
    int r = grid.FindRowBySymbol(row.symbol);
    if (r < 0) {
        grid.KeepTypingRow();
        r = grid.InsertRow(std::string(), grid.AppendRowIndex());
        if (r < 0)
            return;
        grid.SetRowSymbol(r, row.symbol);
    }
    if (CGridRow* record = grid.GetRowRecord(r)) {
        record->m_hotListBasis = row.basis;
        record->m_hotListRank = row.rank;
        NotifyRowSubscriptions(*record);
    }
}

void CHotListDoc::ClearGridRows()
{
    SetBusy(true);
    for (const QPointer<CGridCtrl>& grid : Grids()) {
        if (!grid)
            continue;
        for (int r = grid->GetRowCount() - 1; r >= grid->GetFixedRowCount(); --r)
            if (!grid->GetRowSymbol(r).empty())
                grid->DeleteRow(r);
        grid->viewport()->update();
    }
    SetBusy(false);
}

// --- installation ----------------------------------------------------------------------------

void InstallHotListDocument()
{
    GetSheetDialogHooks().hotListPreferences = [](QWidget* parent, CSgDoc& doc) {
        auto* hotList = qobject_cast<CHotListDoc*>(&doc);
        return hotList && hotList->EditPreferences(parent);
    };
}
