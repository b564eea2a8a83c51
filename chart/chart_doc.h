#pragma once
// CChartDoc: the document of one chart window. It holds the chart's settings (each named after
// its key in the chart file), owns the studies (entry 0 the main price study) and the panes they
// are drawn in, follows the symbol and interval links, keeps the secondary and tertiary overlay
// price studies in step with the overlay symbol table, and reads and writes the chart section
// ("[Chart]" ... "[/Chart]") of chart files, chart style files and workspaces.
//
// The views hear of changes through numbered update hints (UpdateAllViews); a few hints are
// questions the view answers by filling the hint object (ChartPlacementHint, ChartTabsHint,
// ChartRectHint). Without a view nothing answers, and the document writes what it last read.

#include <QObject>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/base_doc.h"
#include "util/log_font.h"
#include "util/text_record.h"
#include "studies/chart_doc_settings.h"
#include "studies/line_tool.h"

class CChartStudy;
class CDocTemplate;

// One pane of the chart, top to bottom in the document's list.
struct CChartPane {
    int height = 0;            // pixels, set by the view
    int share = 0;             // percent of the pane area, as the chart file stores it
    int commonScale = 0;       // the pane's studies share one value range
    double commonMax = 1.0;
    double commonMin = 0.0;
    int studyCount = 0;
};

// The stored settings, named after their chart-file keys.
struct ChartSettings {
    std::array<ChartSeriesSettings, 3> series;
    std::string Symbol;
    std::string Interval;
    int BarSpacing = 4;
    uint32_t ChartBG = 16777215;
    uint32_t GridColor = 8421504;
    int GridSpacing = 5;
    int SessionSpacing = 2;
    uint32_t CursorColor = 8421504;
    int CursorThickness = 1;
    uint32_t FilterColor = 65535;
    uint32_t NonBreakoutColor = 16777215;
    uint32_t CursorWindowBG = 0;
    uint32_t CursorWindowFG = 16777215;
    int SibAutoCycle = 0;
    int CursorTracking = 0, CursorWindow = 0, PaintPriceFirst = 0, LockVertScaling = 0;
    int DisplayLeadingZeroes = 1, BreakoutBars = 0, AllSessions = 0, LogScale = 0;
    int AutoScale = 1, AutoScalePrice = 0, Grid0 = 1, Grid1 = 1, Grid2 = 1, GridSession = 1;
    int ShowXAxis = 1, ShowXAxisMajorLabels = 1, ShowLeftAxis = 1, ShowRightAxis = 1;
    int ShowSecondary = 0, ShowTertiary = 0, SibRememberInterval = 0, SibRememberSymbol = 0;
    int SibRememberLineTools = 1, ShowTitles = 1, NumberTitles = 1, ShortTitle = 0;
    int ExchangeInTitle = 0, DisplayCopyright = 1;
    int ChartOffset = 0;
    int SymTabPercent = 70;
    int SymTabVisible = 0, SymTabAutoHide = 0;
    WinRect CursorWndRect{0, 20, 110, 60};
    LogFont CursorWndFont;
    LogFont ChartFont;

    ChartSettings();
};

// Update hints of the chart document.
namespace ChartHint {
inline constexpr qint64 Redraw = 0x1;
inline constexpr qint64 Relayout = 0x2;
inline constexpr qint64 GetPlacement = 0x4;       // ChartPlacementHint to fill
inline constexpr qint64 SetPlacement = 0x8;       // ChartPlacementHint to apply
inline constexpr qint64 TitleShown = 0x10;
inline constexpr qint64 TitleHidden = 0x20;
inline constexpr qint64 OffsetChanged = 0x40;
inline constexpr qint64 SetView = 0x80;
inline constexpr qint64 ActivationRefresh = 0x400;
inline constexpr qint64 TabBar = 0x800;
inline constexpr qint64 GetTabs = 0x1000;         // ChartTabsHint to fill
inline constexpr qint64 SetTabs = 0x2000;         // ChartTabsHint to apply
inline constexpr qint64 CycleSymbol = 0x4000;
inline constexpr qint64 CycleInterval = 0x8000;
inline constexpr qint64 CycleSymbolInterval = 0x10000;
inline constexpr qint64 CycleIntervalSymbol = 0x20000;
inline constexpr qint64 GetPlotRect = 0x40000;    // ChartRectHint to fill
inline constexpr qint64 PanesFromShares = 0x80000;
} // namespace ChartHint

class ChartPlacementHint : public QObject {
    Q_OBJECT
public:
    WinRect rect;
    std::string placement;
    bool styleLoad = false;
    bool answered = false;
};

class ChartTabsHint : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> symbolTabs;
    std::vector<std::string> intervalTabs;
    int symbolGroup = 0;
    int intervalGroup = 0;
    bool answered = false;
};

class ChartRectHint : public QObject {
    Q_OBJECT
public:
    WinRect rect;
    bool answered = false;
};

class CSnapshotWnd;

class CChartDoc : public CBaseDoc, public CChartDocSettings {
    Q_OBJECT
public:
    static constexpr const char* kFileVersion = "1.07";
    // The message of a file that is no chart section.
    static constexpr const char* kNotSupported = "Not a supported file";
    // Whether an opening line opens one of the blocks a chart writes inside its section: a
    // plug-in study's own block (named by the plug-in's GUID) and a snapshot cell's colour-rule
    // marker.
    static bool OpensOwnBlock(const std::string& opening, const std::string& lineBefore);

    CChartDoc();
    ~CChartDoc() override;

    // --- document life ---
    bool OnNewDocument() override;
    bool OnOpenDocument(const QString& path) override;
    void Serialize(QIODevice& file, bool storing) override;

    // --- settings ---
    ChartSettings& Settings() { return m_s; }
    const ChartSettings& Settings() const { return m_s; }
    const std::string& GetSymbol() const { return m_s.Symbol; }
    const std::string& GetInterval() const { return m_s.Interval; }
    int GetPaneGap() const { return m_paneGap; }
    void SetPaneGap(int gap) { m_paneGap = gap; }

    // --- studies and panes (indices from 0; outside the list: ignored) ---
    const std::vector<std::unique_ptr<CChartStudy>>& Studies() const { return m_studies; }
    CChartStudy* GetStudy(int index) const;
    int StudyCount() const { return int(m_studies.size()); }
    void AppendStudy(std::unique_ptr<CChartStudy> study);
    // Takes a study out of the list (the caller deletes it); null when it is not listed.
    std::unique_ptr<CChartStudy> TakeStudy(CChartStudy* study);
    CChartStudy* FindOverlayStudy(int overlay) const;

    std::vector<CChartPane>& Panes() { return m_panes; }
    const std::vector<CChartPane>& Panes() const { return m_panes; }
    // Whether the index names a pane of the list: every pane operation asks this, and one given
    // anything else does nothing.
    bool IsPaneIndex(int index) const { return index >= 0 && index < int(m_panes.size()); }
    // -1 or the pane count appends, an index of the list inserts before it; the new pane's index,
    // or -1 (nothing made) for any other index.
    int AddPane(int index);
    // The price pane, and a pane for every study's pane number, exist after any read.
    void KeepPricePane();
    void AddPaneRef(int index);
    void ReleasePane(int index, bool merge);
    void DetachStudyFromPane(CChartStudy* study, bool merge);
    void RemoveEmptyPanes();
    CChartPane* GetPane(int index);
    const CChartPane* GetPane(int index) const;
    int IsCommonScalePane(int index) const;
    void ResetPaneRanges();
    void MergePaneRange(int index, double minimum, double maximum);
    void GetPaneRange(int index, double* minimum, double* maximum) const;

    // --- links ---
    void OnLinkChange(const QString& symbol, const QString& interval, int allSessions,
                      int symbolGroup, int intervalGroup, int force) override;
    void ReapplySymbolInterval();
    void StepAutoCycle();
    void OnBaseSettingsChanged() override;
    // The caption flag of every study of the chart (the title bar's hidden flag), and the title
    // bar switched: every study takes the flag, the chart is changed and repaints.
    int StudyCaptionFlag() const;
    void OnTitleHiddenChanged();

    // --- plug-in studies ---
    // Every bound plug-in study of that plug-in leaves its pane (no merge) and the chart.
    void RemovePluginStudies(const QUuid& guid);
    // A plug-in went or was disabled: its studies leave the chart.
    void OnPluginsChanged(int guidFirstWord) override;
    int HasPluginHelp() override;
    // A pop-up of the plug-in studies' titles; the chosen one's help address is opened.
    void ShowPluginHelpMenu(CBaseFrame* frame, int x, int y) override;
    void SetLinkHold(bool hold) { m_linkHold = hold; }
    bool IsLinkHeld() const { return m_linkHold; }
    // Runs a study dialog with the chart's links held, so that neither the auto-cycler nor a
    // linked window changes the chart under it; a hold already set (a mouse drag) stays.
    int RunHoldingLinks(const std::function<int()>& dialog);
    bool IsCycling() const { return m_cycling; }
    void SetTabSwitch(bool on) { m_tabSwitch = on; }

    // --- commands of the document (the designed ids) ---
    enum Command {
        ID_OHLC_CHART = 32813, ID_CANDLE_CHART = 32815, ID_LINE_CHART = 32816,
        ID_DECREASE_SPACING = 32835, ID_INCREASE_SPACING = 32834,
        ID_DECREASE_WIDTH = 32841, ID_INCREASE_WIDTH = 32840,
        ID_AUTO_SCALE_PRICE = 33472, ID_AUTO_SCALE = 32864, ID_LOGARITHMIC = 32775,
        ID_X_MAJOR_LABELS = 33370, ID_X_LABELS = 32950, ID_LEFT_AXIS = 32951,
        ID_RIGHT_AXIS = 32952, ID_RESET = 32842, ID_LOAD_DEFAULT_STYLE = 32882,
        ID_LOAD_STYLE = 32881, ID_SET_DEFAULT_STYLE = 32883, ID_SAVE_STYLE = 32985,
    };
    // Runs a command; false when the id is not one of the document's. The style commands that
    // need a file name ask through the file dialog.
    bool OnCommand(int id);
    bool IsCommandEnabled(int id) const;
    bool IsCommandChecked(int id) const;

    // --- styles and remembered charts ---
    // Loads a chart section as a style (symbol and interval kept), then re-applies the links.
    bool LoadChartStyle(const QString& path);
    bool SaveChartStyle(const QString& path) { return SaveStyle(path); }
    bool IsStyleLoad() const { return IsLoadingStyle(); }
    // "SibCache/<guid>_<interval or symbol>" with the name part made safe for a file name.
    QString TabChartPath() const;
    bool SaveTabChart();
    bool LoadTabChart();

    // --- CChartDocSettings ---
    int GetBarSpacing() const override { return m_s.BarSpacing; }
    const ChartSeriesSettings& GetSeries(int series) const override;
    uint32_t GetChartBackground() const override { return m_s.ChartBG; }
    uint32_t GetNeutralColor() const override { return m_s.NonBreakoutColor; }
    uint32_t GetFilterColor() const override { return m_s.FilterColor; }
    bool ColorByPreviousBar() const override { return m_s.BreakoutBars != 0; }
    bool SymbolCaption() const override { return m_s.ShortTitle != 0; }
    bool KeepSymbolPrefix() const override { return m_s.ExchangeInTitle != 0; }
    bool OverlayCaptions() const override { return m_s.ShowTitles != 0; }
    bool NumberOverlayCaptions() const override { return m_s.NumberTitles != 0; }
    std::string GetSecondarySymbol() const override { return m_secondarySymbol; }
    std::string GetTertiarySymbol() const override { return m_tertiarySymbol; }
    // The user's own secondary (a symbol dropped on the chart with Ctrl): it stays the secondary,
    // written with the chart, until the chart's symbol changes or the secondary is turned off.
    void DropSecondarySymbol(const std::string& s);

    // The snapshot strip, stored in the chart file as its "<Snapshot>" block.
    CSnapshotWnd* Snapshot() const { return m_snapshot.get(); }

    // --- drawing tools ---
    LineToolList& LineTools() { return m_lineTools; }
    const LineToolList& LineTools() const { return m_lineTools; }
    void AddLineTool(std::unique_ptr<CLtTool> tool);
    // Removes the tool from the list and deletes it; false when it is not in the list.
    bool RemoveLineTool(CLtTool* tool);
    // A line added, removed or changed in place (its look, points, text): the chart is modified
    // and every view of it draws its lines again at once.
    void LineToolsChanged();
    CLtTool* SelectedLineTool() const;
    void DeselectLineTools();
    const ChartTabsHint& StoredTabs() const { return m_tabs; }
    const WinRect& StoredChartRect() const { return m_chartRect; }
    const std::string& StoredPlacement() const { return m_placement; }
    // A window rectangle read while the document had no view yet (a chart opened from a file or
    // a workspace, a new chart with a default style): the first view applies it once.
    bool TakePendingPlacement(ChartPlacementHint* out);

    // Mouse-busy flag, set by the view while the left button is down.
    void SetMouseBusy(bool busy) { m_mouseBusy = busy; }
    bool IsMouseBusy() const { return m_mouseBusy; }

signals:
    // A study left the document and is about to be deleted (views drop pointers to it).
    void studyRemoved(CChartStudy* study);

private:
    void WriteChart(QIODevice& file);
    void ReadChart(QIODevice& file);
    void ReadStudyBlock(QIODevice& file, double version);
    void DeleteAllStudies();
    void ApplyOverlayStudies(bool* changed);
    void ApplyStudyCaptionFlags();
    void UpdateTitleFromStudy();
    void SetBarWidthFromSpacing(bool growOnly);
    void Changed(qint64 hint) { SetModifiedFlag(); UpdateAllViews(nullptr, hint); }

    ChartSettings m_s;
    std::vector<std::unique_ptr<CChartStudy>> m_studies;
    std::vector<CChartPane> m_panes;
    std::string m_secondarySymbol;
    std::string m_droppedSecondary;
    std::string m_tertiarySymbol;
    int m_paneGap = 4;
    bool m_tabSwitch = false;
    bool m_cycling = false;
    bool m_linkHold = false;
    bool m_mouseBusy = false;

    std::unique_ptr<CSnapshotWnd> m_snapshot;
    // Kept from the last read for a write without a view to ask.
    LineToolList m_lineTools;
    ChartTabsHint m_tabs;
    WinRect m_chartRect;
    std::string m_placement;
    bool m_placementPending = false;
};

// The chart-file names of the tables (chart type, axis scale type, auto-cycle mode).
std::string ChartTypeName(int type);            // "" outside 0..2
int ChartTypeFromName(std::string_view name);   // 0 when unknown
std::string AxisScaleTypeName(int type);        // "RD" outside 0..2
int AxisScaleTypeFromName(std::string_view name);
std::string AutoCycleName(int mode);            // "None" outside 0..4
int AutoCycleFromName(std::string_view name);

// A name made safe for a file: letters, digits, '.', '_' and '-' stay; every other byte is
// written "%XX"; a name of dots alone is encoded whole, so it never names a folder.
std::string SafeFileNamePart(std::string_view name);
