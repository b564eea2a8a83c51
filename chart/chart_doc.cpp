#include "chart/chart_doc.h"
#include "framework/link_sessions.h"
#include "util/wait_cursor.h"
#include "util/record_section.h"
#include "chart/snapshot_wnd.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIODevice>
#include <QUuid>
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "marketdata/data_set_manager.h"
#include "framework/file_prompt.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "util/profile_widgets.h"
#include "util/app_preferences.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "formula/overlay_symbol_table.h"
#include "studies/chart_study.h"
#include "studies/price_study.h"

#include "studies/study_factory.h"

namespace {

const char* const kChartTypeNames[] = {"BarChart", "Candle", "Line"};
const char* const kAxisScaleNames[] = {"RD", "LI", "I"};
const char* const kAutoCycleNames[] = {"None", "Symbol", "Interval", "SymbolInterval", "IntervalSymbol"};

template <size_t N>
int IndexOfName(const char* const (&names)[N], std::string_view name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == names[i])
            return int(i);
    return -1;
}

// The Yes/No keys in their written order (row 26 of the section, then the tab bar's two).
struct FlagKey {
    const char* key;
    int ChartSettings::*member;
};
const FlagKey kFlagKeys[] = {
    {"CursorTracking", &ChartSettings::CursorTracking},
    {"CursorWindow", &ChartSettings::CursorWindow},
    {"PaintPriceFirst", &ChartSettings::PaintPriceFirst},
    {"LockVertScaling", &ChartSettings::LockVertScaling},
    {"DisplayLeadingZeroes", &ChartSettings::DisplayLeadingZeroes},
    {"BreakoutBars", &ChartSettings::BreakoutBars},
    {"AllSessions", &ChartSettings::AllSessions},
    {"LogScale", &ChartSettings::LogScale},
    {"AutoScale", &ChartSettings::AutoScale},
    {"AutoScalePrice", &ChartSettings::AutoScalePrice},
    {"Grid0", &ChartSettings::Grid0},
    {"Grid1", &ChartSettings::Grid1},
    {"Grid2", &ChartSettings::Grid2},
    {"GridSession", &ChartSettings::GridSession},
    {"ShowXAxis", &ChartSettings::ShowXAxis},
    {"ShowXAxisMajorLabels", &ChartSettings::ShowXAxisMajorLabels},
    {"ShowLeftAxis", &ChartSettings::ShowLeftAxis},
    {"ShowRightAxis", &ChartSettings::ShowRightAxis},
    {"ShowSecondary", &ChartSettings::ShowSecondary},
    {"ShowTertiary", &ChartSettings::ShowTertiary},
    {"SibRememberInterval", &ChartSettings::SibRememberInterval},
    {"SibRememberSymbol", &ChartSettings::SibRememberSymbol},
    {"SibRememberLineTools", &ChartSettings::SibRememberLineTools},
    {"ShowTitles", &ChartSettings::ShowTitles},
    {"NumberTitles", &ChartSettings::NumberTitles},
    {"ShortTitle", &ChartSettings::ShortTitle},
    {"ExchangeInTitle", &ChartSettings::ExchangeInTitle},
    {"DisplayCopyright", &ChartSettings::DisplayCopyright},
};
const FlagKey kTabFlagKeys[] = {
    {"SymTabVisible", &ChartSettings::SymTabVisible},
    {"SymTabAutoHide", &ChartSettings::SymTabAutoHide},
};

// Integer and colour keys written "%d" / "%lu" after the nine series keys.
struct IntKey {
    const char* key;
    int ChartSettings::*intMember;
    uint32_t ChartSettings::*colorMember;
};
const IntKey kIntKeys[] = {
    {"ChartBG", nullptr, &ChartSettings::ChartBG},
    {"GridColor", nullptr, &ChartSettings::GridColor},
    {"GridSpacing", &ChartSettings::GridSpacing, nullptr},
    {"SessionSpacing", &ChartSettings::SessionSpacing, nullptr},
    {"CursorColor", nullptr, &ChartSettings::CursorColor},
    {"CursorThickness", &ChartSettings::CursorThickness, nullptr},
    {"FilterColor", nullptr, &ChartSettings::FilterColor},
    {"NonBreakoutColor", nullptr, &ChartSettings::NonBreakoutColor},
    {"CursorWindowBG", nullptr, &ChartSettings::CursorWindowBG},
    {"CursorWindowFG", nullptr, &ChartSettings::CursorWindowFG},
};

// A colour reference as records store it, read as every record's colour is.
uint32_t ParseColor(std::string_view text) { return ParseColorField(text); }

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return RecordUpper(a) == RecordUpper(b);
}

// Hands each line of a block to onLine until its closing line (any case, taken), an empty line or
// the end of the file. A line that `ends` says is no longer the block's shows the block lost its
// closing line: it is given back to the chart reader, whose it is.
void ReadBlockLines(QIODevice& file, std::string_view closing, bool (*ends)(const std::string&),
                    const std::function<void(const std::string&)>& onLine)
{
    std::string line;
    for (;;) {
        const qint64 before = file.pos();
        if (!TryReadRecordLine(file, line) || line.empty() || EqualsNoCase(line, closing))
            return;
        if (ends(line)) {
            UnreadRecordLine(file, before, line);
            return;
        }
        onLine(line);
    }
}

// A tab list's texts; it holds no tag lines.
void ReadListLines(QIODevice& file, std::string_view closing, std::vector<std::string>& out)
{
    ReadBlockLines(file, closing, IsTagOrBlockBoundary,
                   [&](const std::string& line) { out.push_back(UnescapeRecordTextLine(line, closing)); });
}

// The placed tools of a line list; a block of a kind this build does not know is skipped line by
// line. Each tool opens with its own tag line: only the lines that end every block end the list.
void ReadLineToolList(QIODevice& file, LineToolList* tools)
{
    ReadBlockLines(file, "</LineList>", IsBlockBoundary, [&](const std::string& line) {
        // A tool whose drawing never got both points shows nothing: it is not kept.
        if (auto tool = CLtManager::ReadLineList(file, line); tool && tools && tool->IsPlaced())
            tools->push_back(std::move(tool));
    });
}

} // namespace

// --- names --------------------------------------------------------------------------------------

// The lines are stored with the chart and drawn by every view of it: whoever changes them
// (the view's mouse and menus, the Lines dialog over it) changes the document and its views.
void CChartDoc::LineToolsChanged() { Changed(ChartHint::Redraw); }

void CChartDoc::AddLineTool(std::unique_ptr<CLtTool> tool)
{
    if (!tool)
        return;
    m_lineTools.push_back(std::move(tool));
    LineToolsChanged();
}

bool CChartDoc::RemoveLineTool(CLtTool* tool)
{
    for (auto it = m_lineTools.begin(); it != m_lineTools.end(); ++it)
        if (it->get() == tool) {
            m_lineTools.erase(it);
            LineToolsChanged();
            return true;
        }
    return false;
}

CLtTool* CChartDoc::SelectedLineTool() const
{
    for (const auto& tool : m_lineTools)
        if (tool->IsSelected())
            return tool.get();
    return nullptr;
}

void CChartDoc::DeselectLineTools()
{
    for (const auto& tool : m_lineTools)
        tool->SetSelected(false);
}

std::string ChartTypeName(int type) { return type >= 0 && type < 3 ? kChartTypeNames[type] : ""; }
int ChartTypeFromName(std::string_view name) { return std::max(0, IndexOfName(kChartTypeNames, name)); }
std::string AxisScaleTypeName(int type) { return type >= 0 && type < 3 ? kAxisScaleNames[type] : "RD"; }
int AxisScaleTypeFromName(std::string_view name) { return std::max(0, IndexOfName(kAxisScaleNames, name)); }
std::string AutoCycleName(int mode) { return mode >= 0 && mode < 5 ? kAutoCycleNames[mode] : "None"; }
int AutoCycleFromName(std::string_view name) { return std::max(0, IndexOfName(kAutoCycleNames, name)); }

std::string SafeFileNamePart(std::string_view name)
{
    const bool onlyDots = !name.empty() && name.find_first_not_of('.') == std::string_view::npos;
    std::string out;
    for (unsigned char c : name) {
        const bool keep = !onlyDots && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
                                        || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-');
        if (keep) {
            out += char(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// --- construction --------------------------------------------------------------------------------

ChartSettings::ChartSettings()
{
    series[1].chartType = series[2].chartType = 2;
    series[1].axisScaleType = series[2].axisScaleType = 1;
    GetDefaultBoldLogFont(CursorWndFont);
    GetDefaultLogFont(ChartFont);
}

CChartDoc::CChartDoc()
    : m_snapshot(std::make_unique<CSnapshotWnd>([this] { SetModifiedFlag(); }))
{
    SetDocTypeName(QStringLiteral("Chart"));
    EnableLinking(true, true);
    // A chart may be sent to a room with "SkellanCast It!".
    EnableBroadcast(true);
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->AddDocument(this);
}

CChartDoc::~CChartDoc()
{
    SaveProfileFont(QStringLiteral("CursorWindow"), m_s.CursorWndFont);
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->RemoveDocument(this);
    DeleteAllStudies();
}

void CChartDoc::DeleteAllStudies()
{
    while (!m_studies.empty()) {
        std::unique_ptr<CChartStudy> s = std::move(m_studies.back());
        m_studies.pop_back();
        emit studyRemoved(s.get());
    }
}

bool CChartDoc::OnNewDocument()
{
    if (!CBaseDoc::OnNewDocument())
        return false;
    std::unique_ptr<CChartStudy> volume = CreateStudyOfType(kStudyVolume, this);
    auto price = CreateStudyOfType(kStudyPrice, this);
    if (price) {
        const int pane = AddPane(-1);
        m_panes[size_t(pane)].share = volume ? 80 : 100;
        price->SetPaneId(pane);
        AppendStudy(std::move(price));
    }
    if (volume) {
        const int pane = AddPane(-1);
        m_panes[size_t(pane)].share = 20;
        volume->SetPaneId(pane);
        AppendStudy(std::move(volume));
    }
    UpdateAllViews(nullptr, ChartHint::PanesFromShares);
    // The user's default style, when one was set.
    if (!g_AppPreferences.UserDir.isEmpty()) {
        const QString style = MakeUserDirPath(QStringLiteral("Default.Chart"));
        if (QFileInfo::exists(style))
            LoadChartStyle(style);
    }
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        OnLinkChange(hub->NewWindowSymbol(), hub->NewWindowInterval(), hub->GetAllSessions(), 0, 0, 1);
    return true;
}

bool CChartDoc::OnOpenDocument(const QString& path)
{
    const bool ok = CBaseDoc::OnOpenDocument(path);
    SetModifiedFlag(false);
    return ok;
}

bool CChartDoc::TakePendingPlacement(ChartPlacementHint* out)
{
    if (!m_placementPending || m_chartRect.isEmpty())
        return false;
    m_placementPending = false;
    out->rect = m_chartRect;
    out->placement = m_placement;
    return true;
}

void CChartDoc::Serialize(QIODevice& file, bool storing)
{
    if (storing)
        WriteChart(file);
    else
        ReadChart(file);
}

// --- studies and panes -------------------------------------------------------------------------

CChartStudy* CChartDoc::GetStudy(int index) const
{
    return index >= 0 && index < StudyCount() ? m_studies[size_t(index)].get() : nullptr;
}

void CChartDoc::AppendStudy(std::unique_ptr<CChartStudy> study)
{
    if (!study)
        return;
    // Every route that adds a study comes here (the user's commands, a chart file or workspace
    // read, the overlays a link change makes): it takes the chart's caption flag, so with the
    // title bar hidden an overlay's caption keeps its row below the price caption.
    study->SetCaptionFlag(StudyCaptionFlag());
    m_studies.push_back(std::move(study));
}

std::unique_ptr<CChartStudy> CChartDoc::TakeStudy(CChartStudy* study)
{
    for (auto it = m_studies.begin(); it != m_studies.end(); ++it)
        if (it->get() == study) {
            std::unique_ptr<CChartStudy> s = std::move(*it);
            m_studies.erase(it);
            emit studyRemoved(s.get());
            return s;
        }
    return nullptr;
}

CChartStudy* CChartDoc::FindOverlayStudy(int overlay) const
{
    for (const auto& s : m_studies)
        if (s->GetStudyType() == kStudyPrice)
            if (auto* p = dynamic_cast<CPriceStudy*>(s.get()); p && p->GetOverlayIndex() == overlay)
                return p;
    return nullptr;
}

namespace {
// The split a new chart gives its panes: the price pane most of the room, each study pane a
// fifth. A read that gives no pane list, or a share the program could not have written, takes
// the share of that position here.
int DefaultPaneShare(int index, int paneCount)
{
    if (index == 0)
        return paneCount > 1 ? 80 : 100;
    return 20;
}

// A pane share as the writer gives it: a whole number, a percentage of the pane area.
bool ReadPaneShare(const std::string& value, int* share)
{
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    if (i >= value.size() || !std::isdigit(static_cast<unsigned char>(value[i])))
        return false;
    // A share above 100 is a weight among the others (the pane heights follow the shares'
    // proportions), kept as read; only what is no share at all takes the default.
    const int v = RecordAtoi(value);
    if (v < 0)
        return false;
    *share = v;
    return true;
}

// Bar spacing and width as the spacing and width commands give them.
constexpr int kBarStepMin = 1;
constexpr int kBarStepMax = 24;

// A font height the font dialog can give (its sizes run to 512); a damaged one keeps the face
// and takes the default height, so neither the chart nor the cursor window's stored font is
// drawn a screen high.
void KeepReadFontHeight(LogFont& font, const LogFont& fallback)
{
    if (font.lfHeight < -512 || font.lfHeight > 512)
        font.lfHeight = fallback.lfHeight;
}
} // namespace

void CChartDoc::KeepPricePane()
{
    // A pane number far beyond the list is damage, not a layout: no more panes than the
    // studies can fill are made for it.
    const int most = std::max<int>(1, int(m_panes.size())) + int(m_studies.size());
    int needed = 1;
    for (const auto& s : m_studies)
        if (s->GetPaneId() < most)
            needed = std::max(needed, s->GetPaneId() + 1);
    const bool none = m_panes.empty();
    const size_t read = m_panes.size();
    while (int(m_panes.size()) < needed) {
        CChartPane pane;
        pane.studyCount = 0;
        m_panes.push_back(pane);
    }
    for (size_t i = none ? 0 : read; i < m_panes.size(); ++i) {
        m_panes[i].share = DefaultPaneShare(int(i), int(m_panes.size()));
        m_panes[i].studyCount = 0;
        for (const auto& s : m_studies)
            if (s->GetPaneId() == int(i))
                ++m_panes[i].studyCount;
    }
}

int CChartDoc::AddPane(int index)
{
    const int count = int(m_panes.size());
    if (index != -1 && index != count && !IsPaneIndex(index))
        return -1;
    CChartPane pane;
    pane.studyCount = 1;
    if (index == -1 || index == count) {
        m_panes.push_back(pane);
        return count;
    }
    m_panes.insert(m_panes.begin() + index, pane);
    return index;
}

CChartPane* CChartDoc::GetPane(int index)
{
    return IsPaneIndex(index) ? &m_panes[size_t(index)] : nullptr;
}

const CChartPane* CChartDoc::GetPane(int index) const
{
    return IsPaneIndex(index) ? &m_panes[size_t(index)] : nullptr;
}

void CChartDoc::AddPaneRef(int index)
{
    if (CChartPane* p = GetPane(index))
        ++p->studyCount;
}

void CChartDoc::ReleasePane(int index, bool merge)
{
    CChartPane* p = GetPane(index);
    if (!p)
        return;
    --p->studyCount;
    // An emptied pane gives its height to the price pane; the price pane itself has none to give
    // but its own, which it keeps.
    if (merge && p->studyCount < 1 && index != 0) {
        m_panes[0].height += p->height;
        p->height = 0;
    }
}

void CChartDoc::DetachStudyFromPane(CChartStudy* study, bool merge)
{
    // Kept blocks and studies share panes through their pane number like every study.
    if (study)
        ReleasePane(study->GetPaneId(), merge);
}

void CChartDoc::RemoveEmptyPanes()
{
    for (int i = int(m_panes.size()) - 1; i >= 1; --i) {
        if (m_panes[size_t(i)].studyCount >= 1)
            continue;
        m_panes.erase(m_panes.begin() + i);
        for (const auto& s : m_studies)
            if (s->GetPaneId() >= i)
                s->SetPaneId(s->GetPaneId() - 1);
    }
}

int CChartDoc::IsCommonScalePane(int index) const
{
    const CChartPane* p = GetPane(index);
    return p ? p->commonScale : 0;
}

void CChartDoc::ResetPaneRanges()
{
    for (CChartPane& p : m_panes)
        if (p.commonScale) {
            p.commonMax = -DBL_MAX;
            p.commonMin = DBL_MAX;
        }
}

void CChartDoc::MergePaneRange(int index, double minimum, double maximum)
{
    if (CChartPane* p = GetPane(index)) {
        p->commonMin = std::min(p->commonMin, minimum);
        p->commonMax = std::max(p->commonMax, maximum);
    }
}

void CChartDoc::GetPaneRange(int index, double* minimum, double* maximum) const
{
    if (const CChartPane* p = GetPane(index)) {
        *minimum = p->commonMin;
        *maximum = p->commonMax;
    }
}

const ChartSeriesSettings& CChartDoc::GetSeries(int series) const
{
    return m_s.series[size_t(std::clamp(series, 0, 2))];
}

// --- links -------------------------------------------------------------------------------------

void CChartDoc::OnLinkChange(const QString& symbol, const QString& interval, int allSessions,
                             int symbolGroup, int intervalGroup, int force)
{
    if (m_linkHold)
        return;
    if (!force && m_s.SibAutoCycle != 0 && !m_cycling)
        return;   // an auto-cycling chart follows only its own cycle
    // Black (7) means "not linked" on either side: such a change is not taken unless forced.
    const bool takeInterval = AcceptsLinkGroup(GetIntervalStatus(), intervalGroup, force);
    const bool takeSymbol = AcceptsLinkGroup(GetSymbolStatus(), symbolGroup, force);
    // Interval group 8 marks an interval that only travels with a symbol (one sent from outside
    // the program): without the symbol the chart takes nothing.
    if (intervalGroup == 8 && !takeSymbol)
        return;
    // The feed, the tab strip and the studies know an interval by its short form ("Daily" is D),
    // whoever sent the long one.
    if (takeInterval && !interval.isEmpty())
        m_s.Interval = ShortIntervalText(interval).toStdString();
    if (takeSymbol && !symbol.isEmpty()) {
        // The user's dropped secondary was chosen beside this symbol: another symbol takes the
        // overlay table's again.
        if (!IsSameInstrument(m_s.Symbol, symbol.toStdString()))
            m_droppedSecondary.clear();
        m_s.Symbol = symbol.toStdString();
    }
    if (LinkChangeTakesAllSessions(takeInterval, takeSymbol))
        m_s.AllSessions = allSessions;
    if ((!takeInterval && !takeSymbol) || m_s.Interval.empty() || m_s.Symbol.empty())
        return;

    bool overlaysChanged = false;
    ApplyOverlayStudies(&overlaysChanged);
    if (!m_s.LockVertScaling)
        m_s.AutoScale = 1;
    {
        CWaitCursor wait;
        const std::string prefixed = ApplyIslandPrefix(QString::fromStdString(m_s.Symbol)).toStdString();
        for (const auto& s : m_studies)
            s->SetSymbolInterval(prefixed, m_s.Interval, m_s.AllSessions);
    }
    if (overlaysChanged) {
        UpdateAllViews(nullptr, ChartHint::SetView);
        UpdateAllViews(nullptr, ChartHint::Relayout);
    }
    UpdateAllViews(nullptr, ChartHint::OffsetChanged);
    UpdateTitleFromStudy();
}

void CChartDoc::DropSecondarySymbol(const std::string& s)
{
    m_droppedSecondary = s;
    m_secondarySymbol = s;
}

void CChartDoc::ApplyOverlayStudies(bool* changed)
{
    const COverlaySymbolTable& table = COverlaySymbolTable::Instance();
    if (!m_s.ShowSecondary)
        m_droppedSecondary.clear();
    if (!m_droppedSecondary.empty())
        m_secondarySymbol = m_droppedSecondary;
    else
        m_secondarySymbol = m_s.ShowSecondary ? table.SecondarySymbol(m_s.Symbol, IsSameInstrument) : std::string();
    m_tertiarySymbol = m_s.ShowTertiary ? table.TertiarySymbol(m_s.Symbol, IsSameInstrument) : std::string();
    for (int n = 1; n <= 2; ++n) {
        const std::string& symbol = n == 1 ? m_secondarySymbol : m_tertiarySymbol;
        CChartStudy* existing = FindOverlayStudy(n);
        if (!symbol.empty() && !existing) {
            auto overlay = std::make_unique<CPriceStudy>(n, this);
            const int pane = m_studies.empty() ? 0 : m_studies[0]->GetPaneId();
            overlay->SetPaneId(pane);
            AddPaneRef(pane);
            AppendStudy(std::move(overlay));
            *changed = true;
        } else if (symbol.empty() && existing) {
            DetachStudyFromPane(existing, false);
            SetModifiedFlag();
            TakeStudy(existing);
            *changed = true;
        }
    }
}

void CChartDoc::UpdateTitleFromStudy()
{
    auto* price = m_studies.empty() ? nullptr : dynamic_cast<CPriceStudy*>(m_studies[0].get());
    if (!price)
        return;
    std::string caption = price->GetCaption();
    if (caption.empty())
        caption = m_s.Symbol + "," + m_s.Interval;
    SetTitle(QString::fromStdString(caption));
}

int CChartDoc::RunHoldingLinks(const std::function<int()>& dialog)
{
    const bool held = m_linkHold;
    m_linkHold = true;
    const int result = dialog();
    m_linkHold = held;
    return result;
}

void CChartDoc::ReapplySymbolInterval()
{
    OnLinkChange(QString::fromStdString(m_s.Symbol), QString::fromStdString(m_s.Interval),
                 m_s.AllSessions, 0, 0, 1);
}

void CChartDoc::StepAutoCycle()
{
    static const qint64 hints[] = {0, ChartHint::CycleSymbol, ChartHint::CycleInterval,
                                   ChartHint::CycleSymbolInterval, ChartHint::CycleIntervalSymbol};
    // A held chart takes no symbol or interval: a step would move its tab strips (and the
    // windows linked to them) away from what the chart still shows.
    if (m_linkHold || m_s.SibAutoCycle < 1 || m_s.SibAutoCycle > 4)
        return;
    const CProgramChange programs;   // the tab it steps to is not the user's pick
    m_cycling = true;
    UpdateAllViews(nullptr, hints[m_s.SibAutoCycle]);
    m_cycling = false;
}

void CChartDoc::OnBaseSettingsChanged() { UpdateAllViews(nullptr, 1024); }

int CChartDoc::StudyCaptionFlag() const
{
    // Without the frame's title bar the chart's caption line is drawn in the plot: the price
    // study draws it, and the overlays' captions take the rows below it.
    return IsTitleHidden() ? 1 : 0;
}

void CChartDoc::ApplyStudyCaptionFlags()
{
    for (const auto& s : m_studies)
        s->SetCaptionFlag(StudyCaptionFlag());
}

void CChartDoc::OnTitleHiddenChanged()
{
    SetModifiedFlag();
    ApplyStudyCaptionFlags();
    UpdateAllViews(nullptr, ChartHint::Redraw);
}

// --- commands ----------------------------------------------------------------------------------

void CChartDoc::SetBarWidthFromSpacing(bool growOnly)
{
    int& width = m_s.series[0].barWidth;
    const int quarter = m_s.BarSpacing / 4;
    if (growOnly)
        width = std::max(width, quarter);
    else
        width = std::max(1, quarter);
}

bool CChartDoc::OnCommand(int id)
{
    ChartSeriesSettings& s0 = m_s.series[0];
    switch (id) {
    case ID_OHLC_CHART: s0.chartType = 0; Changed(ChartHint::Redraw); return true;
    case ID_CANDLE_CHART: s0.chartType = 1; Changed(ChartHint::Redraw); return true;
    case ID_LINE_CHART: s0.chartType = 2; Changed(ChartHint::Redraw); return true;
    case ID_DECREASE_SPACING:
        if (m_s.BarSpacing > 1) {
            --m_s.BarSpacing;
            SetBarWidthFromSpacing(false);
            Changed(ChartHint::Relayout);
        }
        return true;
    case ID_INCREASE_SPACING:
        if (m_s.BarSpacing < 24) {
            ++m_s.BarSpacing;
            SetBarWidthFromSpacing(true);
            Changed(ChartHint::Relayout);
        }
        return true;
    case ID_DECREASE_WIDTH:
        if (s0.barWidth > 1) {
            --s0.barWidth;
            Changed(ChartHint::Relayout);
        }
        return true;
    case ID_INCREASE_WIDTH:
        if (s0.barWidth < 24) {
            ++s0.barWidth;
            Changed(ChartHint::Relayout);
        }
        return true;
    case ID_AUTO_SCALE_PRICE:
        m_s.AutoScalePrice = !m_s.AutoScalePrice;
        if (m_s.AutoScalePrice)
            m_s.AutoScale = 1;
        Changed(ChartHint::Redraw);
        return true;
    case ID_AUTO_SCALE: m_s.AutoScale = !m_s.AutoScale; Changed(ChartHint::Redraw); return true;
    case ID_LOGARITHMIC: m_s.LogScale = !m_s.LogScale; Changed(ChartHint::Redraw); return true;
    case ID_X_MAJOR_LABELS:
        if (m_s.ShowXAxis) {
            m_s.ShowXAxisMajorLabels = !m_s.ShowXAxisMajorLabels;
            Changed(ChartHint::Relayout);
        }
        return true;
    case ID_X_LABELS: m_s.ShowXAxis = !m_s.ShowXAxis; Changed(ChartHint::Relayout); return true;
    case ID_LEFT_AXIS: m_s.ShowLeftAxis = !m_s.ShowLeftAxis; Changed(ChartHint::Relayout); return true;
    case ID_RIGHT_AXIS: m_s.ShowRightAxis = !m_s.ShowRightAxis; Changed(ChartHint::Relayout); return true;
    case ID_RESET:
        // A chart with nothing to reset stands as it is: its data is not asked for again.
        if (s0.barWidth == 1 && m_s.AutoScale == 1 && m_s.BarSpacing == 4 && m_s.LogScale == 0)
            return true;
        s0.barWidth = 1;
        m_s.AutoScale = 1;
        m_s.BarSpacing = 4;
        m_s.LogScale = 0;
        SetModifiedFlag();
        ReapplySymbolInterval();
        UpdateAllViews(nullptr, ChartHint::Relayout);
        return true;
    case ID_LOAD_DEFAULT_STYLE:
        LoadChartStyle(MakeUserDirPath(QStringLiteral("Default.Chart")));
        return true;
    case ID_SET_DEFAULT_STYLE: {
        const QString path = MakeUserDirPath(QStringLiteral("Default.Chart"));
        if (!SaveChartStyle(path))
            ShowMessageBox(nullptr, QStringLiteral("The style could not be saved to %1.").arg(path),
                           QMessageBox::Warning, QMessageBox::Ok);
        return true;
    }
    case ID_LOAD_STYLE: {
        QString path;
        if (DoPromptFileName(path, QStringLiteral("Open"), true, GetDocTemplate()))
            LoadChartStyle(path);
        return true;
    }
    case ID_SAVE_STYLE: {
        QString path;
        if (!DoPromptFileName(path, QStringLiteral("Save As"), false, GetDocTemplate()))
            return true;
        if (!SaveChartStyle(path))
            ShowMessageBox(nullptr, QStringLiteral("The chart could not be saved to %1.").arg(path),
                           QMessageBox::Warning, QMessageBox::Ok);
        return true;
    }
    default:
        if (id >= 8700 && id <= 8750) {
            const QStringList recent = RecentStyles();
            const int index = id - 8700;
            if (index < recent.size() && !recent[index].isEmpty())
                LoadChartStyle(recent[index]);
            return true;
        }
        return false;
    }
}

bool CChartDoc::IsCommandEnabled(int id) const
{
    switch (id) {
    case ID_DECREASE_SPACING: return m_s.BarSpacing > 1;
    case ID_INCREASE_SPACING: return m_s.BarSpacing < 24;
    case ID_DECREASE_WIDTH: return m_s.series[0].barWidth > 1;
    case ID_INCREASE_WIDTH: return m_s.series[0].barWidth < 24;
    case ID_X_MAJOR_LABELS: return m_s.ShowXAxis != 0;
    default: return true;
    }
}

bool CChartDoc::IsCommandChecked(int id) const
{
    switch (id) {
    case ID_OHLC_CHART: return m_s.series[0].chartType == 0;
    case ID_CANDLE_CHART: return m_s.series[0].chartType == 1;
    case ID_LINE_CHART: return m_s.series[0].chartType == 2;
    case ID_AUTO_SCALE_PRICE: return m_s.AutoScale && m_s.AutoScalePrice;
    case ID_AUTO_SCALE: return m_s.AutoScale != 0;
    case ID_LOGARITHMIC: return m_s.LogScale != 0;
    case ID_X_MAJOR_LABELS: return m_s.ShowXAxisMajorLabels != 0;
    case ID_X_LABELS: return m_s.ShowXAxis != 0;
    case ID_LEFT_AXIS: return m_s.ShowLeftAxis != 0;
    case ID_RIGHT_AXIS: return m_s.ShowRightAxis != 0;
    default: return false;
    }
}

// --- styles ------------------------------------------------------------------------------------

bool CChartDoc::LoadChartStyle(const QString& path)
{
    const bool ok = LoadStyle(path, true);
    if (ok)
        ReapplySymbolInterval();
    return ok;
}

QString CChartDoc::TabChartPath() const
{
    std::string part;
    if (m_s.SibRememberInterval) {
        part = m_s.Interval;
    } else {
        const size_t colon = m_s.Symbol.find(':');
        part = colon == std::string::npos ? m_s.Symbol : m_s.Symbol.substr(colon + 1);
    }
    const std::string name = SafeFileNamePart(GetGuid().toString(QUuid::WithoutBraces).toStdString() + "_" + part);
    const QString folder = MakeUserDirPath(QStringLiteral("SibCache"));
    return QDir(folder).filePath(QString::fromStdString(name));
}

bool CChartDoc::SaveTabChart()
{
    QDir().mkpath(MakeUserDirPath(QStringLiteral("SibCache")));
    return SaveStyle(TabChartPath());
}

bool CChartDoc::LoadTabChart()
{
    return LoadChartStyle(TabChartPath());
}

// --- the chart section ---------------------------------------------------------------------------

bool CChartDoc::OpensOwnBlock(const std::string& opening, const std::string&)
{
    return OpensPluginGuidBlock(opening) || opening == "[CFR]" || opening == "[NoCFR]";
}

void CChartDoc::WriteChart(QIODevice& file)
{
    WriteRecordLine(file, "%s\n", "[Chart]");
    WriteRecordLine(file, "FileVersion=%s\n", kFileVersion);
    // One series' nine keys together, then the next series'.
    for (int i = 0; i < 3; ++i) {
        const ChartSeriesSettings& s = m_s.series[size_t(i)];
        WriteRecordLine(file, "ChartType=%d,%s\n", i, ChartTypeName(s.chartType));
        WriteRecordLine(file, "BarPosColor=%d,%lu\n", i, (unsigned long)s.barPosColor);
        WriteRecordLine(file, "BarNegColor=%d,%lu\n", i, (unsigned long)s.barNegColor);
        WriteRecordLine(file, "CandlePosColor=%d,%lu\n", i, (unsigned long)s.candlePosColor);
        WriteRecordLine(file, "CandleNegColor=%d,%lu\n", i, (unsigned long)s.candleNegColor);
        WriteRecordLine(file, "LineColor=%d,%lu\n", i, (unsigned long)s.lineColor);
        WriteRecordLine(file, "TextColor=%d,%lu\n", i, (unsigned long)s.textColor);
        WriteRecordLine(file, "AxisScaleType=%d,%s\n", i, AxisScaleTypeName(s.axisScaleType));
        WriteRecordLine(file, "BarWidth=%d,%d\n", i, s.barWidth);
    }
    WriteRecordLine(file, "Symbol=%s\n", m_s.Symbol);
    WriteRecordLine(file, "Interval=%s\n", m_s.Interval);
    WriteRecordLine(file, "BarSpacing=%d\n", m_s.BarSpacing);
    for (const IntKey& k : kIntKeys) {
        if (k.intMember)
            WriteRecordLine(file, "%s=%d\n", k.key, m_s.*k.intMember);
        else
            WriteRecordLine(file, "%s=%lu\n", k.key, (unsigned long)(m_s.*k.colorMember));
    }
    WriteRecordLine(file, "SibAutoCycle=%s\n", AutoCycleName(m_s.SibAutoCycle));
    for (const FlagKey& f : kFlagKeys)
        WriteYesNoLine(file, f.key, m_s.*f.member != 0);
    WriteRecordLine(file, "ChartOffset=%d\n", m_s.ChartOffset);
    WriteRecordLine(file, "SymTabPercent=%d\n", m_s.SymTabPercent);
    // Only a chart given a secondary by hand has the line, so other charts' files stay as they were.
    if (!m_droppedSecondary.empty())
        WriteRecordLine(file, "SecondarySymbol=%s\n", m_droppedSecondary);
    for (const FlagKey& f : kTabFlagKeys)
        WriteYesNoLine(file, f.key, m_s.*f.member != 0);

    ChartPlacementHint placement;
    UpdateAllViews(nullptr, ChartHint::GetPlacement, &placement);
    if (placement.answered) {
        m_chartRect = placement.rect;
        m_placement = placement.placement;
    }
    WriteRectLine(file, "ChartRect", m_chartRect);
    WriteRecordLine(file, "WndPlacement=%s\n", m_placement);
    WriteRectLine(file, "CursorWndRect", m_s.CursorWndRect);
    WriteFontLine(file, "CursorWndFont", m_s.CursorWndFont);

    WriteRecordLine(file, "%s\n", "<ChartSnapshot>");
    m_snapshot->WriteBlock(file);
    WriteFontLine(file, "ChartFont", m_s.ChartFont);

    ChartTabsHint tabs;
    UpdateAllViews(nullptr, ChartHint::GetTabs, &tabs);
    if (tabs.answered) {
        m_tabs.symbolTabs = tabs.symbolTabs;
        m_tabs.intervalTabs = tabs.intervalTabs;
        m_tabs.symbolGroup = tabs.symbolGroup;
        m_tabs.intervalGroup = tabs.intervalGroup;
    }
    WriteRecordLine(file, "SymTabSIS=%s\n", ColorGroupName(m_tabs.symbolGroup));
    WriteRecordLine(file, "IntvTabSIS=%s\n", ColorGroupName(m_tabs.intervalGroup));
    WriteRecordLine(file, "%s\n", "<SymTabList>");
    for (const std::string& t : m_tabs.symbolTabs)
        WriteRecordLine(file, "%s\n", EscapeRecordTextLine(t, "</SymTabList>"));
    WriteRecordLine(file, "%s\n", "</SymTabList>");
    WriteRecordLine(file, "%s\n", "<IntvTabList>");
    for (const std::string& t : m_tabs.intervalTabs)
        WriteRecordLine(file, "%s\n", EscapeRecordTextLine(t, "</IntvTabList>"));
    WriteRecordLine(file, "%s\n", "</IntvTabList>");

    WriteRecordLine(file, "%s\n", "<LineList>");
    // A tool whose drawing never got its second point has nothing to show: it is not kept.
    for (const auto& tool : m_lineTools)
        if (tool->IsPlaced())
            tool->WriteBlock(file);
    WriteRecordLine(file, "%s\n", "</LineList>");

    // Shares from the pane heights over the pane area. Without a view, or with a plot that has
    // no height, the heights mean nothing: the shares last read (or given) are written instead,
    // and an equal split when there are none, so the file always holds whole percentages.
    ChartRectHint plot;
    UpdateAllViews(nullptr, ChartHint::GetPlotRect, &plot);
    const int paneCount = int(m_panes.size());
    const int paneArea = plot.answered ? plot.rect.height() - (paneCount - 1) * m_paneGap : 0;
    // Shares come from the file as they stand: summed wide, so huge ones cannot wrap.
    long long storedSum = 0;
    for (const CChartPane& p : m_panes)
        storedSum += p.share;
    WriteRecordLine(file, "%s\n", "<PaneDefs>");
    for (int k = 0; k < paneCount; ++k) {
        const CChartPane& p = m_panes[size_t(k)];
        int share;
        if (paneArea > 0)
            share = int(double(p.height) / paneArea * 100.0 + 0.5);
        else if (storedSum > 0)
            share = p.share;
        else
            share = 100 / paneCount;
        WriteRecordLine(file, "Pane(%d)=%d,%d\n", k + 1, share, p.commonScale ? 1 : 0);
    }
    WriteRecordLine(file, "%s\n", "<end>");

    for (const auto& s : m_studies) {
        if (auto* p = dynamic_cast<CPriceStudy*>(s.get()); p && p->GetOverlayIndex() != 0)
            continue;   // overlays are rebuilt from the overlay settings on loading
        const std::string typeName = s->GetStudyTypeName();
        WriteRecordLine(file, "%s\n", "<Study>");
        WriteRecordLine(file, "StudyType=%s\n", typeName);
        s->WriteBlock(file);
        WriteRecordLine(file, "%s\n", "<end>");
    }
    CBaseDoc::Serialize(file, true);
    WriteRecordLine(file, "%s\n", "[/Chart]");
}

void CChartDoc::ReadChart(QIODevice& file)
{
    std::string line;
    TryReadRecordLine(file, line);
    if (line != "[Chart]" && line != "[VqChart]") {
        ShowMessageBox(nullptr, QString::fromLatin1(kNotSupported), QMessageBox::Warning, QMessageBox::Ok);
        return;
    }
    const bool keepTools = m_tabSwitch && m_s.SibRememberLineTools;
    if (!keepTools)
        m_lineTools.clear();
    double version = 1.0;
    GetDefaultLogFont(m_s.CursorWndFont);
    DeleteAllStudies();
    m_panes.clear();
    if (!IsLoadingStyle())
        m_droppedSecondary.clear();

    WinRect chartRect;
    std::string placement;
    ChartTabsHint tabs;
    bool tabsRead = false;

    auto indexed = [&](const std::string& value, auto apply) {
        const int index = RecordAtoi(value);
        if (index >= 0 && index <= 2)   // only the three series are ever touched
            apply(m_s.series[size_t(index)], TextAfterComma(value));
    };

    bool closed = false;   // its closing line was met: the section is not cut short
    while (TryReadRecordLine(file, line)) {
        closed = line == "[/Chart]" || line == "[/VqChart]";
        if (line.empty() || closed)
            break;
        const std::string key = UpperKeyOfLine(line);
        const std::string value = TextAfterEquals(line);
        using S = ChartSeriesSettings&;
        using V = const std::string&;
        if (key == "FILEVERSION") {
            version = RecordAtof(value);
        } else if (key == "WNDPLACEMENT") {
            placement = value;
        } else if (key == "CHARTRECT") {
            chartRect = ParseRectLine(line);
        } else if (key == "SYMBOL") {
            if (!IsLoadingStyle())
                m_s.Symbol = value;
            SetLoadingWorkspaceItem(m_s.Symbol.empty() ? QStringLiteral("Loading Chart")
                                                       : QStringLiteral("Loading Chart - ") + QString::fromStdString(m_s.Symbol));
        } else if (key == "INTERVAL") {
            if (!IsLoadingStyle())
                m_s.Interval = ShortIntervalText(QString::fromStdString(value)).toStdString();
        } else if (key == "CHARTTYPE") {
            indexed(value, [](S s, V v) { s.chartType = ChartTypeFromName(v); });
        } else if (key == "AXISSCALETYPE") {
            indexed(value, [](S s, V v) { s.axisScaleType = AxisScaleTypeFromName(v); });
        } else if (key == "BARPOSCOLOR") {
            indexed(value, [](S s, V v) { s.barPosColor = ParseColor(v); });
        } else if (key == "BARNEGCOLOR") {
            indexed(value, [](S s, V v) { s.barNegColor = ParseColor(v); });
        } else if (key == "CANDLEPOSCOLOR") {
            indexed(value, [](S s, V v) { s.candlePosColor = ParseColor(v); });
        } else if (key == "CANDLENEGCOLOR") {
            indexed(value, [](S s, V v) { s.candleNegColor = ParseColor(v); });
        } else if (key == "LINECOLOR") {
            indexed(value, [](S s, V v) { s.lineColor = ParseColor(v); });
        } else if (key == "TEXTCOLOR") {
            if (version < 1.06)
                m_s.series[0].textColor = ParseColor(value);
            else
                indexed(value, [](S s, V v) { s.textColor = ParseColor(v); });
        } else if (key == "BARWIDTH") {
            indexed(value, [](S s, V v) { s.barWidth = std::clamp(RecordAtoi(v), kBarStepMin, kBarStepMax); });
        } else if (key == "BARSPACING") {
            const int spacing = RecordAtoi(value);
            m_s.BarSpacing = spacing <= 0 ? 2 : std::min(spacing, kBarStepMax);
        } else if (key == "CHARTOFFSET") {
            m_s.ChartOffset = ClampReadChartOffset(RecordAtoi(value));
        } else if (key == "SECONDARYSYMBOL") {
            if (!IsLoadingStyle())
                m_droppedSecondary = value;
        } else if (key == "SYMTABPERCENT") {
            m_s.SymTabPercent = std::clamp(RecordAtoi(value), 0, 100);   // as the tab splitter gives it
        } else if (key == "SIBAUTOCYCLE") {
            m_s.SibAutoCycle = AutoCycleFromName(value);
        } else if (key == "CURSORWNDRECT") {
            m_s.CursorWndRect = ParseRectLine(line);
        } else if (key == "CURSORWNDFONT") {
            ParseFontValue(value, m_s.CursorWndFont);
            LogFont plain;
            GetDefaultLogFont(plain);
            KeepReadFontHeight(m_s.CursorWndFont, plain);
        } else if (key == "CHARTFONT") {
            GetDefaultLogFont(m_s.ChartFont);
            const LogFont plain = m_s.ChartFont;
            ParseFontValue(value, m_s.ChartFont);
            KeepReadFontHeight(m_s.ChartFont, plain);
        } else if (key == "SYMTABSIS") {
            tabs.symbolGroup = ColorGroupFromName(QString::fromStdString(value));
            tabsRead = true;
        } else if (key == "INTVTABSIS") {
            tabs.intervalGroup = ColorGroupFromName(QString::fromStdString(value));
            tabsRead = true;
        } else if (key == "<SYMTABLIST>") {
            ReadListLines(file, "</SymTabList>", tabs.symbolTabs);
            tabsRead = true;
        } else if (key == "<INTVTABLIST>") {
            ReadListLines(file, "</IntvTabList>", tabs.intervalTabs);
            tabsRead = true;
        } else if (key == "<CHARTSNAPSHOT>") {
            const qint64 before = file.pos();
            std::string first;
            if (TryReadRecordLine(file, first) && EqualsNoCase(first, "<Snapshot>"))
                m_snapshot->ReadBlock(file);
            else
                file.seek(before);
        } else if (key == "<LINELIST>") {
            ReadLineToolList(file, keepTools ? nullptr : &m_lineTools);
        } else if (key == "<PANEDEFS>") {
            // "Pane(n)=share,common" lines up to "<end>"; the first study's tag line ends a list
            // that lost its end.
            ReadBlockLines(file, "<end>", IsTagOrBlockBoundary, [&](const std::string& paneLine) {
                CChartPane pane;
                const std::string v = TextAfterEquals(paneLine);
                pane.share = -1;   // decided once the list's length is known
                ReadPaneShare(v, &pane.share);
                const size_t comma = v.find(',');
                pane.commonScale = comma != std::string::npos && comma + 1 < v.size() && v[comma + 1] == '1';
                m_panes.push_back(pane);
            });
            for (size_t k = 0; k < m_panes.size(); ++k)
                if (m_panes[k].share < 0)
                    m_panes[k].share = DefaultPaneShare(int(k), int(m_panes.size()));
        } else if (key == "<STUDY>") {
            ReadStudyBlock(file, version);
        } else {
            bool taken = false;
            for (const FlagKey& f : kFlagKeys)
                if (key == RecordUpper(f.key)) {
                    taken = true;
                    const bool remember = key == "SIBREMEMBERINTERVAL" || key == "SIBREMEMBERSYMBOL"
                        || key == "SIBREMEMBERLINETOOLS";
                    if (!(remember && m_tabSwitch))
                        m_s.*f.member = IsYesText(value) ? 1 : 0;
                }
            for (const FlagKey& f : kTabFlagKeys)
                if (key == RecordUpper(f.key)) {
                    taken = true;
                    m_s.*f.member = IsYesText(value) ? 1 : 0;
                }
            for (const IntKey& k : kIntKeys)
                if (key == RecordUpper(k.key)) {
                    taken = true;
                    if (k.intMember)
                        m_s.*k.intMember = RecordAtoi(value);
                    else
                        m_s.*k.colorMember = ParseColor(value);
                }
            if (!taken)
                ReadBaseKey(key, line, file);
        }
    }

    // A chart cut before its study list keeps the symbol it read: it gets the price study every
    // chart has, so it shows that symbol and can be given another. (A whole section without
    // studies is read as it stands.)
    if (!closed && m_studies.empty()) {
        if (auto price = CreateStudyOfType(kStudyPrice, this)) {
            m_panes.clear();
            const int pane = AddPane(-1);
            m_panes[size_t(pane)].share = 100;
            price->SetPaneId(pane);
            AppendStudy(std::move(price));
        }
    }

    // However the section was damaged or cut, the chart keeps its price pane and a pane for
    // every study it read.
    KeepPricePane();

    // After the section, in the designed order.
    AfterLoad();
    // The title bar's flag comes after the studies in the file, and the read may come before
    // the chart has a window to tell: the studies take it here, whoever reads the chart.
    ApplyStudyCaptionFlags();
    if (!chartRect.isEmpty()) {
        m_chartRect = chartRect;
        m_placement = placement;
        if (IsNewDocument() || !IsLoadingStyle()) {
            ChartPlacementHint hint;
            hint.rect = chartRect;
            hint.placement = placement;
            hint.styleLoad = IsLoadingStyle();
            UpdateAllViews(nullptr, ChartHint::SetPlacement, &hint);
            m_placementPending = !hint.answered;
        }
    }
    UpdateAllViews(nullptr, IsTitleHidden() ? ChartHint::TitleHidden : ChartHint::TitleShown);
    if (!m_tabSwitch && tabsRead) {
        m_tabs.symbolTabs = tabs.symbolTabs;
        m_tabs.intervalTabs = tabs.intervalTabs;
        m_tabs.symbolGroup = tabs.symbolGroup;
        m_tabs.intervalGroup = tabs.intervalGroup;
        UpdateAllViews(nullptr, ChartHint::SetTabs, &m_tabs);
    }
    UpdateAllViews(nullptr, ChartHint::SetView);
    UpdateAllViews(nullptr, ChartHint::PanesFromShares);
    UpdateAllViews(nullptr, ChartHint::Relayout);
    UpdateAllViews(nullptr, ChartHint::TabBar);
    if (!IsLoadingStyle())
        ReapplySymbolInterval();
}

void CChartDoc::ReadStudyBlock(QIODevice& file, double version)
{
    std::string typeLine;
    if (!TryReadRecordLine(file, typeLine))
        return;
    const std::string name = TextAfterEquals(typeLine);
    // A name this build does not know keeps its block as read, so the file loses nothing by
    // passing through.
    std::unique_ptr<CChartStudy> study = CreateStudyForBlock(name, this);
    // A plug-in study whose plug-in is not installed reads as 0 and is dropped.
    if (study && study->ReadBlock(file, version) != 0) {
        const int pane = study->GetPaneId();
        AppendStudy(std::move(study));
        AddPaneRef(pane);
    }
    std::string end;
    TryReadRecordLine(file, end);   // the framing's "<end>"
}
