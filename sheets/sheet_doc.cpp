#include "sheets/sheet_doc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <algorithm>
#include <array>

#include "framework/file_prompt.h"
#include "framework/doc_template.h"
#include "framework/frame_timers.h"
#include "framework/symbol_link_hub.h"
#include "util/wait_cursor.h"
#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "framework/workspace_file.h"
#include "formula/color_rules_mgr.h"
#include "marketdata/data_feed.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/grid/grid_definition.h"
#include "sheets/sheet_view.h"

namespace {
std::array<int, 5> g_titleCounters = {0, 0, 0, 0, 0};   // the last number given, per kind
QPointer<CSgDoc> g_cycledSheet;

SheetListRequestFactory& ListFactory()
{
    static SheetListRequestFactory factory;
    return factory;
}

constexpr const char* kNotSupported = "Not a supported file";
constexpr const char* kChainEmpty = "Option chain was empty.";

// The first line of every sheet file this program reads, of any kind.
bool IsSheetFileOpening(const std::string& line)
{
    static const char* accepted[] = {"[OptionSheet]", "[QuoteSheet]", "[VqOptionSheet]", "[VqQuoteSheet]",
                                     "[HotList]", "[Scanner]"};
    return std::any_of(std::begin(accepted), std::end(accepted), [&](const char* s) { return line == s; });
}

DocKind TemplateKindOf(SheetKind kind)
{
    switch (kind) {
    case SheetKind::Option: return DocKind::OptionSheet;
    case SheetKind::HotList: return DocKind::HotList;
    case SheetKind::Scanner: return DocKind::Scanner;
    default: return DocKind::QuoteSheet;
    }
}

void OpenNewWindow(DocKind kind)
{
    if (CDocManager* manager = GetDocManager())
        manager->Template(kind)->OpenDocumentFile(QString());
}
} // namespace

void SetSheetListRequestFactory(SheetListRequestFactory factory) { ListFactory() = std::move(factory); }

namespace {
SheetListDialog& ListDialog()
{
    static SheetListDialog dialog;
    return dialog;
}
std::function<bool()>& HotListCheck()
{
    static std::function<bool()> check;
    return check;
}
} // namespace

void SetSheetListDialog(SheetListDialog dialog) { ListDialog() = std::move(dialog); }
void SetHotListCatalogueCheck(std::function<bool()> hasNames) { HotListCheck() = std::move(hasNames); }

SheetPending& PendingSheetContent()
{
    static SheetPending pending;
    return pending;
}

bool IsPutOptionSymbol(const std::string& symbol)
{
    if (!IsOptionSymbol(symbol))
        return false;
    const std::string rest = symbol.substr(symbol.find(':') + 1);
    if (rest.size() < 2)
        return false;
    const char c = rest[rest.size() - 2];
    return c >= 'M' && c <= 'X';
}

// --- kinds and titles ------------------------------------------------------------------------

const char* CSgDoc::TypeName(SheetKind k)
{
    static const char* names[] = {"QuoteSheet", "OptionSheet", "AlertSheet", "HotList", "Scanner"};
    return names[int(k)];
}
const char* CSgDoc::DefaultTitle(SheetKind k)
{
    static const char* names[] = {"Quote Sheet", "Option Sheet", "Alert Sheet", "Hot List", "Scanner"};
    return names[int(k)];
}
const char* CSgDoc::StyleFileName(SheetKind k)
{
    static const char* names[] = {"Default.QS", "Default.OS", "Default.AS", "Default.HL", "Default.Scanner"};
    return names[int(k)];
}
const char* CSgDoc::SectionName(SheetKind k)
{
    // An alert sheet is written as a quote sheet: its kind comes from the document.
    static const char* names[] = {"QuoteSheet", "OptionSheet", "QuoteSheet", "HotList", "Scanner"};
    return names[int(k)];
}

QString CSgDoc::TakeNumberedTitle(SheetKind kind) const
{
    return NextNumberedTitle(QString::fromLatin1(DefaultTitle(kind)), g_titleCounters[size_t(kind)], this);
}

void CSgDoc::ResetTitleCounters() { g_titleCounters.fill(0); }

QString CSgDoc::DefaultStylePath() const { return MakeUserDirPath(QString::fromLatin1(StyleFileName(m_kind))); }

void CSgDoc::ApplyDefaultStyle()
{
    if (!g_AppPreferences.UserDir.isEmpty() && QFileInfo::exists(DefaultStylePath()))
        LoadSheetStyle(DefaultStylePath());
}

const CColorRuleSet& CSgDoc::DefaultNetRules()
{
    static const CColorRuleSet rules = [] {
        CColorRuleSet set;
        set.m_useDefault = 0;
        CColorRule up;
        up.m_operator = CColorRule::kGreaterOrEqual;
        up.m_textColor = 0x00FF00;
        up.m_backColor = set.m_defaultBackColor;
        CColorRule down = up;
        down.m_operator = CColorRule::kLess;
        down.m_textColor = 0x0000FF;
        set.m_rules = {up, down};
        return set;
    }();
    return rules;
}

// --- life ------------------------------------------------------------------------------------

CSgDoc::CSgDoc(SheetKind kind)
{
    SetKind(kind);
    // A sheet may be sent to a room with "SkellanCast It!".
    EnableBroadcast(true);
    m_listTimer.setInterval(kListPollMs);
    connect(&m_listTimer, &QTimer::timeout, this, &CSgDoc::PollListRequest);
    SetUpGrids();
}

CSgDoc::~CSgDoc()
{
    if (g_cycledSheet == this)
        g_cycledSheet = nullptr;
    // Grids a window took are freed with it; the others are ours.
    for (const QPointer<CGridCtrl>& grid : m_grids)
        if (grid && !grid->parent())
            delete grid.data();
}

void CSgDoc::SetKind(SheetKind kind)
{
    m_kind = kind;
    SetDocTypeName(QString::fromLatin1(TypeName(kind)));
    EnableLinking(true, false);
}

void CSgDoc::SetUpGrids()
{
    if (!m_grids.isEmpty())
        return;
    auto* grid = new CGridCtrl;
    SetUpSheetGrid(*grid, m_kind);
    m_grids.append(grid);
}

bool CSgDoc::OnNewDocument()
{
    if (!CBaseDoc::OnNewDocument())
        return false;
    if (IsAlertSheet()) {
        CSgPlacementHint placement;
        placement.rect = GetProfileRect(QStringLiteral("AlertSheet"), QStringLiteral("Rect"));
        if (!placement.rect.isEmpty())
            SendPlacement(placement);
    }
    ApplyDefaultStyle();

    SheetPending& pending = PendingSheetContent();
    if (!pending.hotList.empty())
        InsertServerList(SheetListKind::HotList, std::exchange(pending.hotList, {}), 3);
    if (!pending.symbolSet.empty())
        InsertServerList(SheetListKind::SymbolSet, std::exchange(pending.symbolSet, {}), 3);
    if (!pending.underlying.empty())
        InsertServerList(SheetListKind::OptionChain, std::exchange(pending.underlying, {}), 3);
    if (!pending.symbols.empty())
        AppendSymbols(std::exchange(pending.symbols, {}), false);

    SetTitle(TakeNumberedTitle(m_kind));
    return true;
}

bool CSgDoc::OnOpenDocument(const QString& path)
{
    // A sheet file opened on its own gets the loading window a workspace read shows, so a
    // large sheet shows its progress and can be cancelled.
    const bool ownWindow = !GetWorkspaceOpenFile();
    if (ownWindow)
        if (const auto& begin = GetWorkspaceHooks().loadingBegin)
            begin(path);
    const bool ok = CBaseDoc::OnOpenDocument(path);
    if (ownWindow)
        if (const auto& end = GetWorkspaceHooks().loadingEnd)
            end();
    SetModifiedFlag(false);
    if (!m_titleRead)
        SetTitle(TakeNumberedTitle(m_kind));
    return ok;
}

void CSgDoc::OnCloseDocument()
{
    m_listTimer.stop();
    m_listRequest.reset();
    if (g_cycledSheet == this)
        g_cycledSheet = nullptr;
    if (IsAlertSheet() && !IsClosing()) {
        CSgPlacementHint placement;
        UpdateAllViews(nullptr, SgHint::GetPlacement, &placement);
        WriteProfileRect(QStringLiteral("AlertSheet"), QStringLiteral("Rect"), placement.rect);
    }
    CBaseDoc::OnCloseDocument();
}

bool CSgDoc::LoadWholeSheet(const QString& path)
{
    m_wholeSheetLoad = true;
    const bool ok = LoadSheetStyle(path);
    m_wholeSheetLoad = false;
    return ok;
}

QString CSgDoc::WholeSheetFileProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Can not open file: ") + path;
    std::string line;
    if (!TryReadRecordLine(file, line) || !IsSheetFileOpening(line))
        return QString::fromLatin1(kNotSupported);
    return {};
}

bool CSgDoc::LoadSheetStyle(const QString& path)
{
    m_styleLoad = true;
    const bool ok = LoadStyle(path, true);
    m_styleLoad = false;
    return ok;
}

// --- the sheet section -----------------------------------------------------------------------

bool CSgDoc::OpensOwnBlock(const std::string& opening, const std::string& lineBefore)
{
    return opening == "[Grid]" || OpensGridDefinitionBlock(opening, lineBefore);
}

void CSgDoc::Serialize(QIODevice& file, bool storing)
{
    if (storing) {
        CSgPlacementHint placement;
        UpdateAllViews(nullptr, SgHint::GetPlacement, &placement);
        CSgSplitterHint splitter;
        if (IsOptionSheet())
            UpdateAllViews(nullptr, SgHint::GetSplitter, &splitter);
        const char* section = SectionName(m_kind);
        WriteSectionOpen(file, section);
        WriteFileVersionLine(file, "1.01");
        WriteRectLine(file, "GridRect", placement.rect);
        WriteRecordLine(file, "GridPlacement=%s\n", placement.placement);
        // The cycler is the window's, not its look's: a style carries none, or every sheet
        // opened in it would take the cycling over.
        if (g_cycledSheet == this && !IsSavingStyle())
            WriteRecordLine(file, "AutoCycler=Yes\n");
        WriteRecordLine(file, "Title=%s\n", GetTitle().toStdString());
        if (IsOptionSheet())
            WriteRecordLine(file, "SplitterInfo=%d,%d\n", splitter.first, splitter.second);
        for (int i = 0; i < m_grids.size(); ++i) {
            if (!m_grids[i])
                continue;
            WriteRecordLine(file, "[Grid]\n");
            WriteRecordLine(file, "GridId=%d\n", i);
            SaveGridDefinition(*m_grids[i], file, IsHotList() ? 1 : 0);
        }
        CBaseDoc::Serialize(file, true);
        WriteSectionClose(file, section);
        return;
    }

    // The other sheets wait while this one is read (its progress pumps messages).
    const CGridRefreshHold hold;
    std::string line;
    TryReadRecordLine(file, line);
    if (!IsSheetFileOpening(line)) {
        ShowInfoMessage(nullptr, QString::fromLatin1(kNotSupported));
        return;
    }
    double version = 1.0;
    CSgPlacementHint placement;
    placement.styleLoad = m_styleLoad && !IsAlertSheet();
    SetLoadingWorkspaceItem(QString::fromLatin1(IsOptionSheet() ? "Loading Option Sheet"
                                                : IsHotList()   ? "Loading Hot List"
                                                : IsScanner()   ? "Loading Scanner List"
                                                : IsAlertSheet() ? "Loading Alert Sheet"
                                                                 : "Loading Quote Sheet"));
    CSgSplitterHint splitter;
    BeforeRead();
    static const char* closings[] = {"[/QuoteSheet]", "[/OptionSheet]", "[/VqQuoteSheet]",
                                     "[/VqOptionSheet]", "[/HotList]", "[/Scanner]"};
    while (TryReadRecordLine(file, line)) {
        if (line.empty() || std::any_of(std::begin(closings), std::end(closings), [&](const char* s) { return line == s; }))
            break;
        const std::string key = UpperKeyOfLine(line);
        if (key == "FILEVERSION") {
            version = ValueAfterEqualsDouble(line);
        } else if (key == "TITLE") {
            const std::string title = TextAfterEquals(line);
            if (!m_styleLoad)
                SetTitle(QString::fromStdString(title));
            m_titleRead = true;
            if (!title.empty())
                SetLoadingWorkspaceItem(QStringLiteral("Loading ") + QString::fromStdString(title));
        } else if (key == "GRIDRECT") {
            placement.rect = ParseRectLine(line);
        } else if (key == "AUTOCYCLER") {
            // Styles written before they left it out may still hold it.
            if (!m_styleLoad)
                g_cycledSheet = this;
        } else if (key == "GRIDPLACEMENT") {
            placement.placement = TextAfterEquals(line);
        } else if (key == "SPLITTERINFO") {
            const std::string value = TextAfterEquals(line);
            splitter.first = RecordAtoi(value);
            splitter.second = RecordAtoi(TextAfterComma(value));
        } else if (key == "[GRID]") {
            std::string idLine;
            if (!TryReadRecordLine(file, idLine))
                break;
            const int id = ValueAfterEqualsInt(idLine);
            m_bulkInsert = true;
            if (id >= 0 && id < m_grids.size() && m_grids[id]) {
                ReadGridDefinition(*m_grids[id], file, m_styleLoad && !m_wholeSheetLoad, !IsHotList());
            } else {
                // A block for a grid this sheet does not have is read into a scratch grid and
                // dropped whole, so that its lines (and its binary row records) are never taken
                // for the sheet's own keys.
                CGridModel scratch;
                ReadGridDefinition(scratch, file, false, !IsHotList());
            }
            m_bulkInsert = false;
        } else {
            ReadBaseKey(key, line, file);
        }
    }
    (void)version;
    AfterRead();
    // Hint 1 hides the caption, hint 2 shows it, as the title-bar command sends them.
    UpdateAllViews(nullptr, IsTitleHidden() ? SgHint::ReadHideTitle : SgHint::ReadShowTitle);
    if (!placement.rect.isEmpty() && (IsNewDocument() || !m_styleLoad))
        SendPlacement(placement);
    if (IsOptionSheet() && !m_styleLoad && splitter.second != 0)
        ApplySplitter(splitter);
    for (const QPointer<CGridCtrl>& grid : m_grids)
        if (grid)
            grid->viewport()->update();
}

void CSgDoc::SendPlacement(CSgPlacementHint& placement)
{
    if (!Frames().isEmpty()) {
        UpdateAllViews(nullptr, SgHint::SetPlacement, &placement);
        return;
    }
    m_hasPendingPlacement = true;
    m_pendingRect = placement.rect;
    m_pendingPlacement = placement.placement;
    m_pendingStyleLoad = placement.styleLoad;
}

bool CSgDoc::TakePendingPlacement(CSgPlacementHint& out)
{
    if (!std::exchange(m_hasPendingPlacement, false))
        return false;
    out.rect = m_pendingRect;
    out.placement = m_pendingPlacement;
    out.styleLoad = m_pendingStyleLoad;
    return true;
}

// --- server lists ----------------------------------------------------------------------------

int CSgDoc::AppendSymbols(const std::vector<std::string>& symbols, bool replace)
{
    const bool twoGrids = IsOptionSheet() && m_grids.size() > 1;
    if (replace)
        for (const QPointer<CGridCtrl>& grid : m_grids)
            if (grid) {
                grid->ClearRows();
                grid->viewport()->update();
            }
    m_bulkInsert = true;
    int inserted = 0;
    for (const std::string& symbol : symbols) {
        if (symbol.empty())
            continue;
        CGridCtrl* grid = (twoGrids && IsPutOptionSymbol(symbol)) ? m_grids[1].data() : MainGrid();
        if (!grid)
            continue;
        // Below the last row holding a symbol, never above the fixed rows; the trailing empty row
        // stays last.
        int at = grid->GetFixedRowCount();
        for (int r = grid->GetRowCount() - 1; r >= grid->GetFixedRowCount(); --r)
            if (!grid->GetRowSymbol(r).empty()) {
                at = r + 1;
                break;
            }
        if (at < grid->GetRowCount() && grid->GetRowSymbol(at).empty() && grid->IsOrdinaryRow(at)) {
            grid->SetRowSymbol(at, symbol);
        } else {
            const int r = grid->InsertRow(std::string(), at);
            if (r < 0)
                continue;
            grid->SetRowSymbol(r, symbol);
        }
        grid->KeepTypingRow();
        ++inserted;
        grid->viewport()->update();
    }
    m_bulkInsert = false;
    if (inserted)
        SetModifiedFlag();
    return inserted;
}

void CSgDoc::InsertServerList(SheetListKind kind, const std::string& name, int mode,
                              std::function<void(int)> done)
{
    if (name.empty())
        return;
    SheetPending& pending = PendingSheetContent();
    if (mode == 1 && kind == SheetListKind::OptionChain) {
        pending.underlying = name;
        OpenNewWindow(DocKind::OptionSheet);
        pending.underlying.clear();
        return;
    }
    if (mode == 2) {
        if (kind == SheetListKind::HotList) {
            pending.hotList = name;
            OpenNewWindow(TemplateKindOf(m_kind));
            pending.hotList.clear();
        } else {
            (kind == SheetListKind::SymbolSet ? pending.symbolSet : pending.underlying) = name;
            OpenNewWindow(DocKind::QuoteSheet);
            pending.symbolSet.clear();
            pending.underlying.clear();
        }
        return;
    }
    if (m_grids.isEmpty())
        return;
    // A new request replaces one still waiting: the older answer would be stale.
    m_listTimer.stop();
    m_listRequest = MakeListRequest(kind, name);
    if (!m_listRequest) {
        if (done)
            done(-1);
        return;
    }
    m_listKind = kind;
    m_listMode = mode == 4 ? 4 : 3;
    m_listDone = std::move(done);
    m_listStarted = CFrameTimers::TickCount();
    if (m_listRequest->Finished())
        FinishListRequest(true);
    else
        m_listTimer.start();
}

std::unique_ptr<ISheetListRequest> CSgDoc::MakeListRequest(SheetListKind kind, const std::string& name)
{
    return ListFactory() ? ListFactory()(kind, name) : nullptr;
}

void CSgDoc::ApplySplitter(CSgSplitterHint& splitter) { UpdateAllViews(nullptr, SgHint::SetSplitter, &splitter); }

void CSgDoc::PollListRequest()
{
    if (!m_listRequest) {
        m_listTimer.stop();
        return;
    }
    if (m_listRequest->Finished())
        FinishListRequest(true);
    else if (qint64(CFrameTimers::TickCount() - std::uint32_t(m_listStarted)) >= kListWaitMs)
        FinishListRequest(m_listRequest->Answered());
}

void CSgDoc::OnEmptyOptionChain() { ShowInfoMessage(nullptr, QString::fromLatin1(kChainEmpty)); }

void CSgDoc::FinishListRequest(bool arrived)
{
    m_listTimer.stop();
    std::unique_ptr<ISheetListRequest> request = std::move(m_listRequest);
    std::function<void(int)> done = std::move(m_listDone);
    int inserted = -1;
    if (arrived && request) {
        CWaitCursor wait;
        const std::vector<std::string> symbols = request->Symbols();
        inserted = AppendSymbols(symbols, m_listMode == 4 && !symbols.empty());
        if (m_listKind == SheetListKind::OptionChain && symbols.empty())
            OnEmptyOptionChain();
    }
    if (done)
        done(inserted);
}

// --- auto-cycler -----------------------------------------------------------------------------

CSgDoc* CSgDoc::CycledSheet() { return g_cycledSheet.data(); }
void CSgDoc::SetCycledSheet(CSgDoc* doc) { g_cycledSheet = doc; }

void CSgDoc::RefreshAllViews()
{
    if (!IsOptionSheet())
        UpdateAllViews(nullptr, SgHint::RefreshRows);
}

// --- commands --------------------------------------------------------------------------------

bool CSgDoc::OnCmdMsg(int id, CCmdUI* ui)
{
    if (id >= ID_RECENT_STYLE_FIRST && id <= ID_RECENT_STYLE_LAST) {
        const QStringList recent = RecentStyles();
        const int index = id - ID_RECENT_STYLE_FIRST;
        if (ui) {
            ui->Enable(index < recent.size());
            return true;
        }
        if (index < recent.size() && !recent[index].isEmpty())
            LoadSheetStyle(recent[index]);
        return true;
    }
    switch (id) {
    case ID_LOAD_DEFAULT_STYLE:
        if (!ui)
            LoadSheetStyle(DefaultStylePath());
        return true;
    case ID_SET_DEFAULT_STYLE:
        if (!ui && !SaveStyle(DefaultStylePath()))
            ShowMessageBox(nullptr, QStringLiteral("The style could not be saved to %1.").arg(DefaultStylePath()),
                           QMessageBox::Warning, QMessageBox::Ok);
        return true;
    case ID_LOAD_STYLE:
    case ID_SAVE_STYLE: {
        if (ui)
            return true;
        const bool open = id == ID_LOAD_STYLE;
        QString path;
        if (!DoPromptFileName(path, open ? QStringLiteral("Open") : QStringLiteral("Save As"), open,
                              GetDocTemplate()))
            return true;
        if (open)
            LoadSheetStyle(path);
        else if (!SaveStyle(path))
            ShowMessageBox(nullptr, QStringLiteral("The style could not be saved to %1.").arg(path),
                           QMessageBox::Warning, QMessageBox::Ok);
        return true;
    }
    case ID_IMPORT_HOT_LIST:
    case ID_IMPORT_SYMBOL_SET:
    case ID_IMPORT_OPTION_CHAIN: {
        const SheetListKind kind = id == ID_IMPORT_HOT_LIST     ? SheetListKind::HotList
                                   : id == ID_IMPORT_SYMBOL_SET ? SheetListKind::SymbolSet
                                                                : SheetListKind::OptionChain;
        bool enabled = bool(ListDialog()) && (m_kind == SheetKind::Quote || m_kind == SheetKind::Option ||
                                              m_kind == SheetKind::Alert);
        if (kind == SheetListKind::HotList)
            enabled = enabled && HotListCheck() && HotListCheck()();
        if (ui) {
            ui->Enable(enabled);
            return true;
        }
        if (!enabled)
            return true;
        std::string initial;
        if (kind == SheetListKind::OptionChain)
            if (CSymbolLinkHub* hub = GetSymbolLinkHub())
                initial = hub->GetSymbol().toStdString();
        std::string name;
        int mode = 3;
        if (ListDialog()(nullptr, kind, initial, name, mode))
            InsertServerList(kind, name, mode);
        return true;
    }
    case ID_AUTO_CYCLER:
        if (ui) {
            ui->SetCheck(g_cycledSheet == this);
            return true;
        }
        g_cycledSheet = g_cycledSheet == this ? nullptr : this;
        SetModifiedFlag();
        return true;
    default:
        return false;
    }
}
