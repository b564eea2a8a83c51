#include "host/lii_doc.h"
#include "sheets/grid/grid_cell.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIODevice>
#include <QMetaObject>
#include <algorithm>
#include <chrono>

#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "util/wait_cursor.h"
#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "util/text_format.h"
#include "marketdata/data_feed.h"

namespace {
constexpr const char* kSection = "LevelII";
constexpr const char* kNotSupported = "Not a supported file";
constexpr const char* kRemoveAllTrackers = "Remove All Trackers.  Are you sure?";
constexpr int kTitleBuffer = 132;
constexpr size_t kMaxColumnEntries = 64;   // a corrupt count must not make a huge list

std::function<uint32_t()>& TickSource()
{
    static std::function<uint32_t()> source;
    return source;
}

// Leading decimal digits as an unsigned 32-bit number (colours); 0 when there are none.
uint32_t LeadingUnsigned(const std::string& text)
{
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        v = std::min<uint64_t>(v * 10 + uint64_t(c - '0'), 0xFFFFFFFFull);
    }
    return uint32_t(v);
}

const char* SideName(int side) { return side == 0 ? "BID" : side == 1 ? "ASK" : "N/A"; }

// "n,v1,v2,..." : at most n values, and never more than the line holds.
std::vector<int> ParseCountedList(const std::string& value)
{
    std::vector<int> out;
    const int count = RecordAtoi(value);
    std::string rest = value;
    for (int i = 0; i < count && out.size() < kMaxColumnEntries; ++i) {
        const size_t comma = rest.find(',');
        if (comma == std::string::npos)
            break;
        rest = rest.substr(comma + 1);
        out.push_back(RecordAtoi(rest));
    }
    return out;
}

std::string JoinList(const std::vector<int>& values)
{
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(values[i]);
    }
    return out;
}

} // namespace

long CLIILevelSink::OnUpdate(CFeedSet* set, long a, long b, long c, long d)
{
    m_doc->OnLevelIIUpdate(set, a, b, c, d);
    return 0;
}

// --- construction --------------------------------------------------------------------------------

CLIIDoc::CLIIDoc()
{
    SetDocTypeName(QStringLiteral("LevelII"));
    EnableLinking(true, false);
    SetIslandAvailable(true);
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->AddDocument(this);
}

CLIIDoc::~CLIIDoc()
{
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->RemoveDocument(this);
    ReleaseSet();
}

void CLIIDoc::ReleaseSet()
{
    if (m_set) {
        // No callback runs once SetSink(nullptr) returned, so the sink may go afterwards.
        m_set->SetSink(nullptr);
        if (g_pDataFeed)
            g_pDataFeed->DeleteLevelIISet(m_set);
        m_set = nullptr;
    }
    m_sink.reset();
}

QString CLIIDoc::DefaultStylePath() { return MakeUserDirPath(QStringLiteral("Default.L2")); }

bool CLIIDoc::OnNewDocument()
{
    if (!CBaseDoc::OnNewDocument())
        return false;
    if (!g_AppPreferences.UserDir.isEmpty() && QFileInfo::exists(DefaultStylePath()))
        LoadLevelIIStyle(DefaultStylePath());
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        OnLinkChange(hub->NewWindowSymbol(), QString(), 0, 0, 0, 1);
    return true;
}

bool CLIIDoc::OnOpenDocument(const QString& path)
{
    const bool ok = CBaseDoc::OnOpenDocument(path);
    SetModifiedFlag(false);
    return ok;
}

bool CLIIDoc::LoadLevelIIStyle(const QString& path)
{
    m_styleLoad = true;
    const bool ok = LoadStyle(path, true);
    m_styleLoad = false;
    return ok;
}

// --- the book ------------------------------------------------------------------------------------

void CLIIDoc::OnLinkChange(const QString& symbol, const QString&, int, int symbolGroup, int, int force)
{
    if (!AcceptsLinkGroup(GetSymbolStatus(), symbolGroup, force != 0))
        return;
    if (!symbol.isEmpty())
        m_symbol = symbol;
    if (m_symbol.isEmpty())
        return;
    CWaitCursor wait;
    ReleaseSet();
    m_sink = std::make_unique<CLIILevelSink>(this);
    if (g_pDataFeed)
        m_set = g_pDataFeed->CreateLevelIISet(ApplyIslandPrefix(m_symbol).toStdString().c_str());
    if (m_set) {
        m_set->SetSink(m_sink.get());
        m_set->Init();
        CFeedReadLock lock(m_set);
        RefreshTitleFromSet();
    }
    UpdateAllViews(nullptr, LIIHint::Font);
}

void CLIIDoc::RefreshTitleFromSet()
{
    char title[kTitleBuffer] = {};
    if (m_set && m_set->GetTitle(title, kTitleBuffer)) {
        title[kTitleBuffer - 1] = '\0';
        if (title[0])
            SetTitle(QString::fromUtf8(title));
    }
}

void CLIIDoc::SetTickSource(std::function<uint32_t()> source) { TickSource() = std::move(source); }

uint32_t CLIIDoc::TickCount()
{
    if (const auto& source = TickSource())
        return source();
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string CLIIDoc::ChangeKey(int side, const std::string& id) { return std::string(SideName(side)) + "," + id; }

void CLIIDoc::OnLevelIIUpdate(CFeedSet* set, long type, long isBid, long record, long)
{
    auto* book = static_cast<CFeedLevelIISet*>(set);
    if (!book)
        return;
    CFeedReadLock lock(book);
    if (type == kUpdateRow) {
        const int side = isBid ? 0 : 1;
        char id[32] = {};
        const bool ok = isBid ? book->GetBidRecString(record, 3, id, 31) : book->GetAskRecString(record, 3, id, 31);
        if (ok) {
            id[31] = '\0';
            const uint32_t now = TickCount();
            std::lock_guard<std::mutex> guard(m_changeLock);
            m_changes[ChangeKey(side, id)] = now;
        }
        RequestBookRepaint();
    } else if (type == kUpdateReset) {
        m_resetPending = true;
        RequestBookRepaint();
    }
}

void CLIIDoc::RequestBookRepaint()
{
    // However many rows the feed changes between two frames, the panes repaint once.
    if (m_repaintQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        m_repaintQueued = false;
        UpdateAllViews(nullptr, LIIHint::BookChanged);
    }, Qt::QueuedConnection);
}

bool CLIIDoc::IsChanged(const std::string& id, int side) const
{
    std::lock_guard<std::mutex> guard(m_changeLock);
    return m_changes.count(ChangeKey(side, id)) != 0;
}

bool CLIIDoc::ExpireChanges(int side) { return ExpireChanges(side, TickCount()); }

bool CLIIDoc::ExpireChanges(int side, uint32_t now)
{
    if (side != 0 && side != 1)
        return false;
    const std::string prefix = SideName(side);
    bool removed = false;
    std::lock_guard<std::mutex> guard(m_changeLock);
    for (auto it = m_changes.begin(); it != m_changes.end();) {
        // Unsigned difference: the 32-bit tick count wraps after 49 days.
        if (it->first.compare(0, prefix.size(), prefix) == 0 && uint32_t(now - it->second) > kChangeHoldMs) {
            it = m_changes.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

size_t CLIIDoc::ChangeCount() const
{
    std::lock_guard<std::mutex> guard(m_changeLock);
    return m_changes.size();
}

// --- trackers and hidden market makers -----------------------------------------------------------

void CLIIDoc::AddTracker(const std::string& id, uint32_t textColor, uint32_t backColor, bool updateViews)
{
    m_trackers[id] = CLIITracker{backColor, textColor};
    if (updateViews) {
        SetModifiedFlag();
        UpdateAllViews(nullptr, LIIHint::Repaint);
    }
}

const CLIITracker* CLIIDoc::FindTracker(const std::string& id) const
{
    const auto it = m_trackers.find(id);
    return it == m_trackers.end() ? nullptr : &it->second;
}

// A tracker removed is a change the workspace keeps, as one added or a market maker hidden is:
// unmarked, it came back at the next opening.
void CLIIDoc::RemoveTracker(const std::string& id)
{
    if (m_trackers.erase(id) != 0)
        SetModifiedFlag();
    UpdateAllViews(nullptr, LIIHint::Repaint);
}

void CLIIDoc::RemoveAllTrackers()
{
    if (!m_trackers.empty())
        SetModifiedFlag();
    m_trackers.clear();
    UpdateAllViews(nullptr, LIIHint::Repaint);
}

void CLIIDoc::HideMarketMaker(const std::string& id)
{
    if (id.empty())
        return;
    SetModifiedFlag();
    m_hidden.push_back(id);
    UpdateAllViews(nullptr, LIIHint::Repaint);
}

void CLIIDoc::UnhideMarketMaker(const std::string& id)
{
    const auto it = std::find(m_hidden.begin(), m_hidden.end(), id);
    if (it == m_hidden.end())
        return;
    m_hidden.erase(it);
    SetModifiedFlag();
    UpdateAllViews(nullptr, LIIHint::Repaint);
}

bool CLIIDoc::IsHidden(const std::string& id) const
{
    return std::find(m_hidden.begin(), m_hidden.end(), id) != m_hidden.end();
}

// --- commands ------------------------------------------------------------------------------------

bool CLIIDoc::OnCommand(int id)
{
    if (id >= ID_LII_DECIMALS_0 && id <= ID_LII_DECIMALS_4) {
        m_s.LiiFormat = 1;
        m_s.LiiDecimals = id - ID_LII_DECIMALS_0;
        SetModifiedFlag();
        UpdateAllViews(nullptr, LIIHint::Repaint);
        return true;
    }
    if (id >= ID_RECENT_STYLE_FIRST && id <= ID_RECENT_STYLE_LAST) {
        const QStringList recent = RecentStyles();
        const int index = id - ID_RECENT_STYLE_FIRST;
        if (index < recent.size() && !recent[index].isEmpty())
            LoadLevelIIStyle(recent[index]);
        return true;
    }
    switch (id) {
    case ID_LII_GRID_LINES:
        m_s.Grid = !m_s.Grid;
        SetModifiedFlag();
        UpdateAllViews(nullptr, LIIHint::Repaint);
        return true;
    case ID_LII_AUTO_SYNC:
        m_s.AutoSync = !m_s.AutoSync;
        SetModifiedFlag();
        return true;
    case ID_LII_REMOVE_ALL_TRACKERS:
        if (!m_trackers.empty() && AskYesNo(nullptr, QString::fromLatin1(kRemoveAllTrackers)))
            RemoveAllTrackers();
        return true;
    case ID_LII_FORMAT_DEFAULT:
        m_s.LiiFormat = 7;
        SetModifiedFlag();
        UpdateAllViews(nullptr, LIIHint::Repaint);
        return true;
    case ID_LOAD_DEFAULT_STYLE:
        LoadLevelIIStyle(DefaultStylePath());
        return true;
    case ID_SET_DEFAULT_STYLE:
        if (!SaveStyle(DefaultStylePath()))
            ShowMessageBox(nullptr, QStringLiteral("The style could not be saved to %1.").arg(DefaultStylePath()),
                           QMessageBox::Warning, QMessageBox::Ok);
        return true;
    default:
        return false;
    }
}

bool CLIIDoc::IsCommandChecked(int id) const
{
    if (id >= ID_LII_DECIMALS_0 && id <= ID_LII_DECIMALS_4)
        return m_s.LiiFormat == 1 && m_s.LiiDecimals == id - ID_LII_DECIMALS_0;
    switch (id) {
    case ID_LII_GRID_LINES: return m_s.Grid;
    case ID_LII_AUTO_SYNC: return m_s.AutoSync;
    case ID_LII_FORMAT_DEFAULT: return m_s.LiiFormat == 7;
    default: return false;
    }
}

bool CLIIDoc::IsCommandEnabled(int id) const
{
    return id == ID_LII_REMOVE_ALL_TRACKERS ? !m_trackers.empty() : true;
}

// --- files ---------------------------------------------------------------------------------------

void CLIIDoc::Serialize(QIODevice& file, bool storing)
{
    if (storing)
        WriteLevelII(file);
    else
        ReadLevelII(file);
}

void CLIIDoc::WriteLevelII(QIODevice& file)
{
    CLIILayoutHint layout;
    UpdateAllViews(nullptr, LIIHint::GetLayout, &layout);
    CLIISplitterInfo splitter;
    UpdateAllViews(nullptr, LIIHint::GetSplitter, &splitter);
    CLIIColumnLayout columns;
    UpdateAllViews(nullptr, LIIHint::GetColumns, &columns);

    WriteSectionOpen(file, kSection);
    WriteFileVersionLine(file, "1.00");
    WriteRectLine(file, "GridRect", layout.rect);
    WriteRecordLine(file, "WndPlacement=%s\n", layout.placement);
    WriteRecordLine(file, "SplitterInfo=%d,%d\n", splitter.stacked, splitter.size);
    WriteRecordLine(file, "BidOrder=%d,%s\n", int(columns.bidOrder.size()), JoinList(columns.bidOrder));
    WriteRecordLine(file, "BidWidth=%d,%s\n", int(columns.bidWidths.size()), JoinList(columns.bidWidths));
    WriteRecordLine(file, "AskOrder=%d,%s\n", int(columns.askOrder.size()), JoinList(columns.askOrder));
    WriteRecordLine(file, "AskWidth=%d,%s\n", int(columns.askWidths.size()), JoinList(columns.askWidths));
    WriteRecordLine(file, "Symbol=%s\n", m_symbol);
    WriteYesNoLine(file, "Meter", m_s.Meter);
    WriteYesNoLine(file, "Grid", m_s.Grid);
    WriteYesNoLine(file, "AutoSync", m_s.AutoSync);
    WriteRecordLine(file, "LiiFormat=%s\n", NumberFormatToName(m_s.LiiFormat));
    WriteRecordLine(file, "LiiDecimals=%d\n", m_s.LiiDecimals);
    WriteColorLine(file, "TextColor", m_s.TextColor);
    WriteColorLine(file, "BackColor", m_s.BackColor);
    WriteColorLine(file, "EmptyColor", m_s.EmptyColor);
    WriteColorLine(file, "GridColor", m_s.GridColor);
    WriteColorLine(file, "ChangeColor", m_s.ChangeColor);
    WriteRecordLine(file, "Mode=%d\n", m_s.Mode);
    WriteRecordLine(file, "Increment=%g\n", m_s.Increment);
    WriteRecordLine(file, "Percent=%g\n", m_s.Percent);
    for (size_t i = 0; i < m_s.LevelColor.size(); ++i)
        WriteRecordLine(file, "LevelColor=%d,%lu\n", int(i), (unsigned long)m_s.LevelColor[i]);
    for (const std::string& id : m_hidden)
        WriteRecordLine(file, "Hidden=%s\n", id);
    for (const auto& [id, t] : m_trackers)
        WriteRecordLine(file, "Tracker=0,%lu,%lu,%s\n", (unsigned long)t.backColor, (unsigned long)t.textColor, id);
    CBaseDoc::Serialize(file, true);
    WriteSectionClose(file, kSection);
}

void CLIIDoc::ReadLevelII(QIODevice& file)
{
    std::string line;
    TryReadRecordLine(file, line);
    if (!IsSectionOpen(line, kSection)) {
        ShowInfoMessage(nullptr, QString::fromLatin1(kNotSupported));
        return;
    }
    ResetContent();
    m_s.LevelColor.clear();
    const bool styleLoad = m_styleLoad;

    CLIILayoutHint layout;
    layout.styleLoad = styleLoad;
    CLIISplitterInfo splitter;
    CLIIColumnLayout columns;

    ReadSectionLines(file, kSection, [&](const std::string& l) {
        const std::string key = UpperKeyOfLine(l);
        const std::string value = TextAfterEquals(l);
        if (key == "FILEVERSION") {
        } else if (key == "GRIDRECT") {
            layout.rect = ParseRectLine(l);
        } else if (key == "WNDPLACEMENT") {
            layout.placement = value;
        } else if (key == "HIDDEN") {
            // A style loaded again into the same window must not pile up copies.
            if (!(styleLoad && IsHidden(value)))
                m_hidden.push_back(value);
        } else if (key == "LIIFORMAT") {
            m_s.LiiFormat = NameToNumberFormat(value);
        } else if (key == "LIIDECIMALS") {
            m_s.LiiDecimals = RecordAtoi(value);
        } else if (key == "SYMBOL") {
            if (!styleLoad)
                m_symbol = QString::fromStdString(value);
            SetLoadingWorkspaceItem(value.empty() ? QStringLiteral("Loading Level II")
                                                  : QStringLiteral("Loading Level II - ") + QString::fromStdString(value));
        } else if (key == "SPLITTERINFO") {
            splitter.stacked = RecordAtoi(value);
            splitter.size = RecordAtoi(TextAfterComma(value));
        } else if (key == "METER") {
            m_s.Meter = IsYesText(value);
        } else if (key == "GRID") {
            m_s.Grid = IsYesText(value);
        } else if (key == "AUTOSYNC") {
            m_s.AutoSync = IsYesText(value);
        } else if (key == "BIDORDER") {
            columns.bidOrder = ParseCountedList(value);
        } else if (key == "BIDWIDTH") {
            columns.bidWidths = ParseCountedList(value);
        } else if (key == "ASKORDER") {
            columns.askOrder = ParseCountedList(value);
        } else if (key == "ASKWIDTH") {
            columns.askWidths = ParseCountedList(value);
        } else if (key == "TEXTCOLOR") {
            m_s.TextColor = LeadingUnsigned(value);
        } else if (key == "BACKCOLOR") {
            m_s.BackColor = LeadingUnsigned(value);
        } else if (key == "EMPTYCOLOR") {
            m_s.EmptyColor = LeadingUnsigned(value);
        } else if (key == "GRIDCOLOR") {
            m_s.GridColor = LeadingUnsigned(value);
        } else if (key == "CHANGECOLOR") {
            m_s.ChangeColor = LeadingUnsigned(value);
        } else if (key == "MODE") {
            m_s.Mode = RecordAtoi(value);
        } else if (key == "INCREMENT") {
            m_s.Increment = StoredDecimal(value);
        } else if (key == "PERCENT") {
            m_s.Percent = StoredDecimal(value);
        } else if (key == "LEVELCOLOR") {
            m_s.LevelColor.push_back(LeadingUnsigned(TextAfterComma(value)));
        } else if (key == "TRACKER") {
            // 0,back,text,id: the id is the rest of the line after the third comma.
            std::string rest = TextAfterComma(value);
            const uint32_t back = LeadingUnsigned(rest);
            rest = TextAfterComma(rest);
            const uint32_t text = LeadingUnsigned(rest);
            const size_t comma = rest.find(',');
            AddTracker(comma == std::string::npos ? std::string() : rest.substr(comma + 1), text, back, false);
        } else {
            ReadBaseKey(key, l, file);
        }
    });
    AfterLoad();
    UpdateAllViews(nullptr, IsTitleHidden() ? LIIHint::HideCaption : LIIHint::ShowCaption);
    const bool applyLayout = !layout.rect.isEmpty() && (IsNewDocument() || !styleLoad);
    if (Frames().isEmpty()) {
        if (applyLayout) {
            m_pendingLayout = std::make_unique<CLIILayoutHint>();
            m_pendingLayout->rect = layout.rect;
            m_pendingLayout->placement = layout.placement;
            m_pendingLayout->styleLoad = layout.styleLoad;
        }
        m_pendingColumns = std::make_unique<CLIIColumnLayout>();
        m_pendingColumns->bidWidths = columns.bidWidths;
        m_pendingColumns->bidOrder = columns.bidOrder;
        m_pendingColumns->askWidths = columns.askWidths;
        m_pendingColumns->askOrder = columns.askOrder;
        if (splitter.size != 0) {
            m_pendingSplitter = std::make_unique<CLIISplitterInfo>();
            m_pendingSplitter->stacked = splitter.stacked;
            m_pendingSplitter->size = splitter.size;
        }
    } else {
        if (applyLayout)
            UpdateAllViews(nullptr, LIIHint::SetLayout, &layout);
        UpdateAllViews(nullptr, LIIHint::SetColumns, &columns);
        if (splitter.size != 0)
            UpdateAllViews(nullptr, LIIHint::SetSplitter, &splitter);
    }
    UpdateAllViews(nullptr, LIIHint::Font);
    if (!styleLoad)
        OnLinkChange(m_symbol, QString(), 0, 0, 0, 1);
}

void CLIIDoc::ReplayPendingLayout()
{
    const bool modified = IsModified();
    if (auto layout = std::move(m_pendingLayout))
        UpdateAllViews(nullptr, LIIHint::SetLayout, layout.get());
    if (auto splitter = std::move(m_pendingSplitter))
        UpdateAllViews(nullptr, LIIHint::SetSplitter, splitter.get());
    if (auto columns = std::move(m_pendingColumns))
        UpdateAllViews(nullptr, LIIHint::SetColumns, columns.get());
    // Restoring the stored layout is no change of the user's.
    SetModifiedFlag(modified);
}
