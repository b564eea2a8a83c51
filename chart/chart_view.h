#pragma once

#include <climits>
// CChartView: the window of a chart document. It owns no market data: the bars come from the
// record set of the document's first study (the price study), and every pixel position follows
// from the document's settings and from the table of the bar times visible at the last paint.
//
// Painting goes to an off-screen pixmap (re-made at every size change) that is copied to the
// window in one transfer, so the studies, axes and crosshair never flicker. The view polls its
// studies on a 500 ms timer and repaints once all of them have their data; a single changed bar
// inside the data range repaints only its column.
//
// Threads: everything here runs on the GUI thread; record-set notices reach OnSeriesChanged
// through the studies' notifiers, which queue them to this object's thread.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "framework/app_command_ids.h"
#include "framework/command_target.h"
#include "util/text_record.h"
#include "chart/chart_bar_history.h"
#include "chart/chart_doc.h"
#include "chart/chart_tab_bar.h"
#include "chart/cursor_window.h"
#include "chart/pane_layout.h"
#include "marketdata/feed_sets.h"
#include "studies/chart_study.h"
#include "studies/line_tool.h"
#include "studies/study_view_link.h"

class CChartDoc;
class CChartStudy;
class QMenu;

// Cursor time meaning "no cursor".
inline constexpr FeedTime kNoCursorTime = 0xFFFFFFFFu;

class CChartView;

// The chart as its drawing tools see it.
class CChartToolView : public CLtView {
public:
    explicit CChartToolView(CChartView* view);
    long TimeToIndex(FeedTime time) override;
    // The record of the shown bar at the point's place on the timeline (a tick chart's own tick).
    long PointToIndex(const CChartPoint& point) override;
    int PriceToY(double price) override;
    bool GetBarOHLC(long index, double* open, double* high, double* low, double* close) override;
    // Bars the chart does not hold come from a set of the series of their own.
    bool ReadBarsBetween(FeedTime t1, FeedTime t2, std::vector<LtBar>* bars) override;
    int BarSpacing() override;
    QRect PlotRect() override;
    bool ShiftDown() override;
    // This chart's bar times, interval, price range and plot edges.
    void RefreshContext() override;

private:
    void HoldDataBars(const char* expression);

    CChartView* m_view;
    CChartBarHistory m_history;
};

class CChartView : public QWidget, public CStudyViewLink, public CCmdTarget {
    Q_OBJECT
public:
    // The newest bar's centre lies this many pixels left of the plot's right edge, and further left
    // by the right margin's bar slots when the chart has one (NewestBarX). The studies decide it.
    static constexpr int kRightMargin = kNewestBarMargin;
    static constexpr int kTimerId = 1;
    static constexpr int kTimerPeriodMs = 500;
    static constexpr const char* kCopyright = "(c) Tolvane Quote 2026";

    explicit CChartView(CChartDoc* doc, QWidget* parent = nullptr);
    ~CChartView() override;

    CChartDoc* GetDocument() const { return m_doc; }
    // A new chart window opens at a size that shows a useful number of bars.
    QSize sizeHint() const override { return QSize(640, 420); }

    // --- layout ---
    void RecalcLayout(bool force, bool useStored = false);
    WinRect GetPlotRect();
    void RecalcPanes();
    const WinRect& ChartRect() const { return m_chartRect; }
    const WinRect& PlotRect() const { return m_plotRect; }
    const WinRect& TimeAxisRect() const { return m_timeAxisRect; }
    const WinRect& LeftAxisRect() const { return m_leftAxisRect; }
    const WinRect& RightAxisRect() const { return m_rightAxisRect; }
    int LeftAxisWidth() const { return m_leftAxisWidth; }
    int RightAxisWidth() const { return m_rightAxisWidth; }
    bool IsRelayoutNeeded() const { return m_relayoutNeeded; }
    WinRect GetPaneRect(int index) const;
    // The empty bar slots between the newest bar and the plot's right edge (the chart offset when
    // it is above 0), and the newest bar's column they leave; every bar column counts from it.
    int RightMarginBars() const;
    // Takes a margin wider than the plot's bar slots back to the widest the plot shows.
    void ClampOffsetToSlots();
    int NewestBarX() const;
    int PaneAtPoint(int x, int y) const;

    // --- coordinates ---
    FeedTime IndexToTime(long index);
    long TimeToIndex(FeedTime time);
    int IndexToX(double index);
    int TimeToX(FeedTime time) const;
    int PriceToY(double price) const;
    FeedTime XToTime(int x) const;    // kNoCursorTime (-1) when no column lies under x
    // The shown bar whose column lies under x (its index among the visible bars), -1 when none:
    // the one rule by which the mouse names a column.
    long ColumnAt(int x) const;
    // Whether x lies right of the newest bar's column, in the right margin where no bar is shown
    // (the tools place points in it on the chart's timeline; the crosshair shows no column there).
    bool IsPastNewestColumn(int x) const;
    bool GetBarOHLC(long index, double* open, double* high, double* low, double* close);
    void GetVisibleTimeRange(FeedTime* first, FeedTime* last) const;
    void GetSeriesTimeRange(FeedTime* first, FeedTime* last);
    // Rebuilds the table of visible bar times from the price study's record set and hands it to
    // every study.
    void RebuildVisibleBars();
    const std::vector<FeedTime>& VisibleBars() const { return m_visibleBars; }

    // --- painting ---
    void DrawChart(QPainter& painter, const WinRect& chartRect, const QRect& clip);
    void DrawPriceAxes(QPainter& painter);
    void DrawDataNotice(QPainter& painter);
    void DrawTimeAxis(QPainter& painter, DWORD interval, const WinRect& axis, const WinRect& plot,
                      const QRect& clip);
    int DrawTimeLabel(QPainter& painter, int x, int top, const QString& text, int limit, bool tick);
    double PriceLabelStep() const { return m_priceLabelStep; }
    // The whole chart painted into a new image of the view's size (image export, tests).
    QImage RenderChart();

    // --- updates ---
    void OnUpdate(QObject* sender, qint64 hint, QObject* object);
    void InvalidateCrosshair();
    void ResetCursor();
    void OnTimer(int id);
    void SyncCursorTime(FeedTime time);
    void TrackCursor(int x, int y);
    int CrosshairX() const { return m_crossX; }
    int CrosshairY() const { return m_crossY; }
    int CursorBarOffset() const { return m_cursorBarOffset; }
    // The bar the cursor window reads and the chart's painting gives the studies, counted back from
    // the newest (0): the cursor's bar, with or without tracking; 0 while the mouse is off the
    // plot's bars and after a new symbol or interval until the mouse moves again.
    int CursorWindowBar() const;
    double CursorPrice() const { return m_cursorPrice; }
    // The cursor window's price text of a price of the given feed price type.
    static QString CursorPriceText(double price, int priceType);
    void RemoveStudy(CChartStudy* study);
    // Places and starts a study: a pane of its own below the price pane, or the price pane for
    // an overlay; with append the chart takes it into its study list. Repaints.
    void AddStudy(std::unique_ptr<CChartStudy> study, bool append = true);
    // The chart menu's add-study commands (the built-in kinds that need no dialog first).
    bool AddStudyByCommand(int commandId);
    // The chart-study plug-in commands (9001 to 9101): a plug-in study of that library is added.
    bool OnPluginStudyCommand(int id, CCmdUI* ui);
    // The "Plugins" pop-up of the enabled chart-study plug-ins, when there are any.
    void AddPluginStudyMenu(QMenu* menu);
    // Runs the study's parameter dialog; on OK the chart is modified and the study asks anew.
    void EditStudy(CChartStudy* study);
    // Asks first; on Yes every study but the price studies leaves the chart.
    void RemoveAllStudies();
    // Studies made from formulas, the study list, the title bar and the grid toggles
    // (chart_study_commands.cpp).
    enum FormulaStudyCommand {
        ID_FORMULA_STUDY = 32960, ID_COLOR_STUDY = 33479, ID_EDIT_STUDIES = 32851, ID_TITLE_BAR = 32876,
        ID_GRID_MAJOR_X = 33567, ID_GRID_MINOR = 33568, ID_GRID_MAJOR_Y = 33569, ID_GRID_SESSION = 32908,
        ID_ATR_STUDY = 33581, ID_AD_STUDY = 33582, ID_CCI_STUDY = 33583,
    };
    // Runs a command (ui null) or fills its menu state; false when the id is none of these.
    bool OnStudyCommand(int id, CCmdUI* ui);
    // One item of OnStudyCommand's commands, in the state it gives.
    void AddStudyCommandItem(QMenu* menu, const char* text, int id);
    void AddStudyMenuItems(QMenu* studies);
    void AddGridAndTitleItems(QMenu* menu);
    // The Studies pop-up: remove and edit items for the studies of a pane (-1: every pane), the
    // studies to add, the study list and "Remove All Studies". The chart's own menu and the
    // main frame's Chart menu both show it.
    void FillStudiesMenu(QMenu* studies, int pane);
    bool OnInitMenuPopup(QMenu* menu) override;
    // A colour study named `name` with one rule (the formula, green) at the chart's interval.
    void AddColorStudy(const QString& formula, const QString& name);
    // A catalogue expression, for another symbol when symbol is not empty; nothing without a
    // name or a text.
    void AddExpressionStudy(const QString& symbol, const QString& name, const QString& text,
                            const QString& category = QString());
    // The chart menu's catalogue items (ids from the first field command): a provider's
    // sector/industry choice or one of its fields becomes an expression study. False when the
    // id is outside their range.
    bool OnCatalogCommand(int id);
    void AddCatalogMenus(QMenu* menu);
    // The "Study Formula" / "Color Study" dialog for a new study; true when one was added.
    bool NewFormulaStudy();
    bool NewColorStudy();
    void EditStudies();
    void ToggleTitleBar();
    // A dropped symbol text (cut before its first comma): the chart's symbol, or with overlay
    // the secondary price over it. False for an empty symbol.
    bool DropSymbol(const QString& text, bool overlay);
    // The chart became the active window: the symbol bar shows its symbol, interval, link groups
    // and all-sessions state.
    void OnActivateView();

    // --- CStudyViewLink ---
    void OnSeriesChanged(CChartStudy* study, CFeedTRecordSet* set, long code, long a, long b) override;
    void InvalidateView() override { update(); }
    QObject* ViewObject() override { return this; }

    // --- drawing tools ---
    // Command ids of the drawing modes and the price magnet.
    enum ToolCommand {
        ID_POINTER = AppCommandIds::ID_TOOL_POINTER, ID_LINE = AppCommandIds::ID_TOOL_LINE,
        ID_RAY = AppCommandIds::ID_TOOL_RAY, ID_EXTENDED_LINE = AppCommandIds::ID_TOOL_EXTENDED_LINE,
        ID_RETRACEMENT = AppCommandIds::ID_TOOL_RETRACEMENT, ID_PRICE_MAGNET = AppCommandIds::ID_TOOL_PRICE_MAGNET,
        ID_REGRESSION = AppCommandIds::ID_TOOL_REGRESSION_LINE, ID_NOTES = AppCommandIds::ID_TOOL_NOTES,
        ID_SPEED_RESISTANCE = AppCommandIds::ID_TOOL_SPEED_RESISTANCE_LINE, ID_REMOVE_LINE = 33416, ID_LINE_PROPERTIES = 33417,
        ID_LINE_PREFERENCES = 32859, ID_COPY_LINE = 33571, ID_DISPLAY_ALL_NOTES = 33421,
        ID_MINIMIZE_ALL_NOTES = 33422, ID_DELETE_ALL_LINES = 33420, ID_DELETE_SYMBOL_LINES = 33419,
        ID_DELETE_ALL_NOTES = 33440, ID_DELETE_SYMBOL_NOTES = 33439,
    };
    bool OnCmdMsg(int id, CCmdUI* ui) override;
    // The drawing mode (1 to 7 a tool kind, 8 the pointer), shared by all chart views.
    int ToolMode() const { return m_toolMode; }
    void SetToolMode(int mode);
    static bool PriceMagnet();
    static void SetPriceMagnet(bool on);
    CLtManager& LineToolManager() { return m_lineTools; }
    CLtView& ToolView() { return m_toolView; }
    // The chart point under a pixel: the bar under x on the tools' timeline (a shown bar, on a
    // tick chart with its place among the ticks of its time, or a slot of the right margin;
    // kLtUnplaced when none) and the price study's value at y.
    CChartPoint PointAt(QPoint pt, int tag);
    bool IsPlacingTool() const { return m_drag == Drag::LinePlace; }
    // The in-place note editor: on a note's text, or (note null) for a new note at a point.
    void OpenNoteEditor(CLtTool* note, const CChartPoint& at, QPoint pixel);
    // Ends the editor; with commit and a text that is not empty the note gets the text.
    void CloseNoteEditor(const QString& text, bool commit);
    QWidget* NoteEditor() const { return m_noteEditor; }
    bool IsEditingTool() const { return m_drag == Drag::LineEdit; }
    // Copy Line: a copy of the selected tool, held at the given pixel until the next click.
    bool CopySelectedTool(QPoint at);

    // --- view commands (chart_view_commands.cpp) ---
    enum ViewCommand {
        ID_CHART_PREFERENCES = AppCommandIds::ID_CHART_PREFERENCES, ID_TOGGLE_SECONDARY = 33013, ID_TOGGLE_TERTIARY = 33014,
        ID_OVERLAY_SYMBOLS = AppCommandIds::ID_OVERLAY_SYMBOLS, ID_SEPARATE_PANE = 33016, ID_CURSOR_TRACKING = AppCommandIds::ID_CURSOR_TRACKING,
        ID_CURSOR_WINDOW = AppCommandIds::ID_CURSOR_WINDOW, ID_BREAKOUT_BARS = 33384, ID_LEADING_ZEROES = 33411,
        ID_LOCK_VERT_SCALING = 33413, ID_EDIT_LINES = AppCommandIds::ID_EDIT_LINES, ID_TAB_BAR = 33443,
        ID_TAB_AUTO_HIDE = 33444, ID_TAB_REMOVE = 33445, ID_TAB_REMOVE_ALL = 33446,
        ID_TAB_PROPERTIES = 33359, ID_EASY_ALERTS = 33514, ID_CUSTOM_ALERT = 33521,
        ID_ADD_LINE_ALERT = 33565, ID_ALERT_FORMULA_FIRST = 7500, ID_ALERT_FORMULA_LAST = 7600,
        ID_INVERT_SCALE = 33570, ID_SET_SCALE = 33572, ID_SHARED_SCALE = 33578,
        ID_EXPORT_IMAGE = 32992,
        ID_PUBLISH_IMAGE = 33492, ID_FILE_PRINT = 57607,
    };
    // The view's own commands (overlays, scales, flags, tab bar, alerts, export, printing).
    bool OnViewCommand(int id, CCmdUI* ui);
    // Turns the overlay of index 1 (secondary) or 2 (tertiary) on or off.
    void ToggleOverlay(int index);
    // Looks up the overlay symbol of the chart's symbol and shows or drops the overlay study.
    void ApplyOverlay(int index, const std::string& symbol, bool ask);
    // The cursor window's price and study values at the cursor bar.
    void UpdateCursorWindow();
    // The cursor window, when shown, takes the studies' values and titles at its bar anew. Every
    // change of what it shows comes here: the mouse moving over the chart (tracked or not), a
    // study added, edited or removed, a new symbol, interval or style, and the studies' data
    // arriving or changing; none waits for the mouse.
    void RefreshShownCursorWindow();
    class CCursorWindow* CursorWindow() const;
    class CSymbolIntervalBar* SymbolTabs() const;
    class CSymbolIntervalBar* IntervalTabs() const;
    // The strip under the chart holding both tab strips (0 when hidden).
    int TabBarHeight() const;
    // The alert formulas the chart menu offers for the clicked value (items 7500 on).
    const std::vector<std::string>& AlertFormulas() const { return m_alertFormulas; }
    void CollectAlertFormulas(double value);
    // Prints the chart: a header line, then the chart as on screen.
    void PrintChart(class QPagedPaintDevice& device);
    // Adds the view's commands to the chart menu.
    void AddViewCommandItems(QMenu* menu);
    // Tab strips: the strip whose menu was opened last (for Remove and Remove All).
    void SetContextStrip(class CSymbolIntervalBar* strip) { m_contextStrip = strip; }
    // Whether the tab bar is shown now (visible and not auto-hidden).
    bool TabBarShown() const;
    // Whether the point (client coordinates) lies in the strip at the bottom where the tab bar
    // sits; never while the bar is switched off or its strips are missing. The mouse entering it
    // shows an auto-hidden bar, the cursor found outside it on a tick hides the bar again.
    bool IsInTabStrip(const QPoint& at) const;
    // Whether the chart is on show in the window area: not hidden nor minimised, and some of it
    // within the area's client rectangle (a chart larger than the area counts).
    bool IsShownInWindowArea() const;
    void SetTabBarOverride(bool on);
    // Whether an auto-hidden bar is shown because the mouse came into its strip.
    bool TabBarOverride() const { return m_tabOverride; }
    // The 8-pixel band between the symbol and the interval tab strips (empty while the bar is
    // hidden); dragging it shares the bar anew.
    QRect TabSplitterBand() const;
    // The share of the bar a release at x gives the symbol tabs: the percent of the view's width
    // left of x, kept within 0 to 100 so that the band stays on the view, where it can be
    // grabbed again.
    int SymbolTabPercentAt(int x) const;
    // Rectangles of the caption strip's buttons drawn while the title bar is hidden: 0 the interval
    // link, 1 the symbol link, 2 the plug-in help (empty when not drawn).
    QRect CaptionButtonRect(int n) const { return n >= 0 && n < 3 ? m_captionButtons[n] : QRect(); }
    // Whether the chart draws its not-connected background now.
    bool ShowsBadConnection() const;

    // The chart menu (the document's and the view's commands); the caller owns it.
    QMenu* BuildChartMenu(QWidget* parent);
    // The price-axis scale menu: one entry per study whose check mark shows its value tag and
    // whose command toggles it; the caller owns it.
    QMenu* BuildScaleMenu(QWidget* parent);
    // The menu of a right click on a drawn tool (without "Add Alert..." when withAlert is
    // false); the caller runs it and handles Copy Line.
    QMenu* BuildToolMenu(const CLtTool* tool, QWidget* parent, bool withAlert = true);
    // Whether a point lies on the left or right price axis (above the time axis).
    bool IsOnPriceAxis(QPoint point) const;
    // How many paints ran (tests).
    int PaintCount() const { return m_paintCount; }
    QRect LastPaintRect() const { return m_lastPaintRect; }
    // Where the last paint wrote its texts (tests): price labels with their pane, time labels
    // of the first row, and the copyright notice (empty when not shown).
    struct PlacedLabel {
        QRect rect;
        QRect pane;
        QString text;
    };
    const std::vector<PlacedLabel>& LastPriceLabels() const { return m_placedPriceLabels; }
    const std::vector<PlacedLabel>& LastTimeLabels() const { return m_placedTimeLabels; }
    const std::vector<PlacedLabel>& LastValueTags() const { return m_placedValueTags; }
    QRect LastCopyrightRect() const { return m_copyrightRect; }
    // The sentence a chart without bars shows in its price pane ("" when it has bars).
    QString LastDataNotice() const { return m_dataNotice; }

signals:
    // A paint finished (tests wait for it).
    void painted();

protected:
    // A dropped symbol text: see DropSymbol; Ctrl held lays it over the price.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    enum class Drag { None, TabSplitter, PaneSplitter, PaneMove, Plot, PriceAxis, TimeAxis, LineEdit, LinePlace };

    // The drawing tools' part of the mouse and keys; true when the event was theirs.
    bool ToolPress(QMouseEvent* event);
    bool ToolMove(QMouseEvent* event);
    bool ToolRelease(QMouseEvent* event);
    bool ToolKey(QKeyEvent* event);
    bool ToolContextMenu(QPoint pt);
    // Runs a tool's menu at a point; Copy Line holds the copy there.
    void RunToolMenu(CLtTool* tool, QPoint pt, bool withAlert);
    // Publishes the drawing context and draws the tools of the chart's symbol and the preview.
    void DrawLineTools(QPainter& painter);
    Qt::CursorShape ModeCursor() const;
    bool OnToolListCommand(int id, CCmdUI* ui);

    void ScrollStudies(int bars);
    // Moves the chart by whole bars: back over older bars, or forward into the right margin.
    void ScrollChart(int bars);
    // A study's new record set holds the newest bars: it goes back as far as the chart is scrolled.
    void ScrollNewData(CChartStudy* study);
    void ApplyPlacement(QWidget* frame, const ChartPlacementHint& hint);
    void ShiftDrawRanges(int dy, bool priceScaleOnly, bool narrow);
    int PaneGapAt(int x, int y) const;   // index of the pane below the gap, -1 when none
    void PanesFromShares();
    void InvalidateBands(int x, int y);
    void DrawValueTags(QPainter& painter);
    // The price axes' labels are placed with the axes and written once the value tags are.
    void PlacePriceLabel(const PlacedLabel& label);
    void DrawPriceLabels(QPainter& painter);
    void DrawDragFeedback();
    void DrawPaneSeparators(QPainter& painter);
    void DrawIntradayLabels(QPainter& painter, DWORD interval, int step, const WinRect& axis,
                            const WinRect& plot, const QRect& clip);
    void DrawDayOrLongerLabels(QPainter& painter, int kind, int yearStep, const WinRect& axis,
                               const WinRect& plot, const QRect& clip);
    void DrawTickLabels(QPainter& painter, const WinRect& axis, const WinRect& plot);
    void MovePane(int source, int target, bool join);
    CChartStudy* PriceStudy() const;

    QPointer<CChartDoc> m_doc;
    uint32_t m_shadeColor = 0;
    int m_leftAxisWidth = 0;
    int m_rightAxisWidth = 0;
    bool m_relayoutNeeded = false;
    int m_chartOffset = 0;
    double m_priceLabelStep = 0.0;
    int m_timerId = 0;
    std::vector<FeedTime> m_visibleBars;
    bool m_hasBarTable = false;
    int m_crossX = -1;
    int m_crossY = -1;
    int m_cursorBarOffset = 0;
    double m_cursorPrice = 0.0;
    int m_cursorPriceType = 0;
    WinRect m_chartRect;
    WinRect m_plotRect;
    // Keeps the panes' shares through resizes.
    CPaneLayout m_paneLayout;
    WinRect m_timeAxisRect;
    WinRect m_leftAxisRect;
    WinRect m_rightAxisRect;
    bool m_leftAxisInUse = false;
    int m_spaceWidth = 4;
    bool m_layoutDone = false;

    // Drawing tools.
    CChartToolView m_toolView{this};
    CLtManager m_lineTools;
    int m_toolMode = LtSelectMode;
    QPointer<QWidget> m_noteEditor;
    CLtTool* m_editedNote = nullptr;
    CChartPoint m_noteAt;

    // Interaction.
    Drag m_drag = Drag::None;
    QPoint m_press;
    int m_splitPane = -1;          // pane below the dragged gap
    int m_moveSource = -1;
    int m_moveTarget = -1;
    int m_feedbackY = -1;
    int m_clickedPane = -1;
    bool m_rightButton = false;
    bool m_focusClick = false;     // the press under way made this chart's window the active one
    int m_paintCount = 0;
    bool m_sizeSettled = false;       // painted since the window opened or took a stored size
    bool m_placementChecked = false;
    QRect m_lastPaintRect;
    std::vector<PlacedLabel> m_placedPriceLabels;
    std::vector<PlacedLabel> m_placedTimeLabels;
    std::vector<PlacedLabel> m_placedValueTags;
    QRect m_copyrightRect;
    QString m_dataNotice;
    int m_timeLabelFloor = INT_MIN;   // time labels keep right of this x (the copyright notice)
    int m_timeLabelGap = 0;           // room kept between two time labels; 0: one blank

    // View commands, tab bar, cursor window, caption strip.
    void CreateChildWindows();
    void LayoutTabBar();
    void DrawTabSplitter();
    // The halftone band that follows a drag of the tab splitter; it lies over the strips.
    void MoveTabSplitterFeedback(int x);
    void OnTabHint(qint64 hint, QObject* object);
    void DrawCaptionStrip(QPainter& painter);
    bool CaptionStripClick(QPoint pt, Qt::MouseButton button);
    std::vector<std::string> m_alertFormulas;
    QPointer<class CSymbolIntervalBar> m_symbolTabs;
    QPointer<class CSymbolIntervalBar> m_intervalTabs;
    QPointer<class CSymbolIntervalBar> m_contextStrip;
    QPointer<class CCursorWindow> m_cursorWindow;
    QPointer<QWidget> m_tabSplitterFeedback;
    bool m_tabOverride = false;
    QRect m_captionButtons[3];
    double m_clickedValue = 0.0;
    QPoint m_menuPoint;
    bool m_badConnectionShown = false;
};

// The program-wide published state of the last chart paint, read by other windows.
struct ChartPublishedState {
    FeedTime firstVisible = 0;
    FeedTime lastVisible = 0;
    double drawMax = 0.0;
    double drawMin = 0.0;
    bool logScale = false;
};
const ChartPublishedState& LastChartPaintState();

// The label step chosen for a range over a count of labels: 0.00001, then alternately times 5
// and times 2 until the step is at least range / count.
double PriceLabelStepFor(double range, int count);
// That step over [low, high], made smaller along the same sequence until two multiples lie inside.
double LabelStepWithin(double low, double high, int count);
// Truncation of (extent / divisor / sampleSize + 0.9), plus 1.
int LabelCount(int extent, int sampleSize, int divisor);
// 0 when |b - a| <= unit, otherwise (b - a) / unit truncated.
int StepsBetween(int a, int b, int unit);
// Tops of tags of one height, in order, moved so that none covers another: each pushed below the
// one above (the first below `ceiling`), then the last kept above `floor` and the others pushed
// up from it.
void StackTags(std::vector<int*>& tops, int height, int ceiling, int floor);
// Price-type denominators of the chart: 2^n for codes 0 to 10, 10^(n-10) for 11 to 20,
// (5n-100) x 2 for 21 to 30, 256 past them. The price axis steps in whole units of
// ChartPriceTypeDenominator, which takes 32 for code 8 (its labels step in 32nds); the cursor
// price snaps to CursorPriceDenominator, which keeps 256. Both only choose a grid: the texts of
// the axis and the cursor are the feed's price texts (FeedPriceText), as every window writes them.
uint64_t ChartPriceTypeDenominator(int code);
uint64_t CursorPriceDenominator(int code);
