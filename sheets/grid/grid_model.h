#pragma once
// CGridModel: everything of the quote-sheet grid that is not a window: rows, columns and cells,
// the request queue the idle handler drains, formula and plug-in binding, sorting, selection and
// focus state, the one-second refresh with its flashing and alerts, alert links and the text and
// colours each cell is drawn with. The control (CGridCtrl) is a window over it; tests drive the
// model alone.
//
// Lock: one per grid, around the request queue only. Plug-in cells are created outside it (a
// plug-in that calls back into the grid cannot dead-lock it).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/idle_processor.h"
#include "util/log_font.h"
#include "sheets/grid/grid_cell.h"

// What the grid needs of the rest of the program; InstallSheets fills it, tests set their own.
struct GridServices {
    std::function<bool()> requestsHeld;                 // the data-set manager holds requests
    std::function<bool()> refreshHeld;                  // the application holds refreshes
    std::function<std::string(const std::string&)> qualify;   // the feed's qualified symbol
    std::function<void(const std::string& text1, const std::string& text2, GridColor fg,
                       GridColor bg)> broadcastAlert;   // to every alert-handler plug-in
    std::function<void(const std::string& wave)> playWave;    // asynchronous, audio API
    std::function<bool()> muted;
    std::function<bool()> badConnection;   // the feed reports a bad connection and the
                                           // preference asks to show it
    std::function<GridColor()> badConnectionColor;
    std::function<int()> formulaFlags;
    std::function<std::int64_t()> ticks;   // milliseconds, monotonic
};
void SetGridServices(GridServices services);
const GridServices& GetGridServices();

// The application's refresh hold: while one lives, no grid runs its timer passes (a sheet being
// read pumps messages, and the other sheets must not refresh half-built rows). Holds nest.
class CGridRefreshHold {
public:
    CGridRefreshHold();
    ~CGridRefreshHold();
    CGridRefreshHold(const CGridRefreshHold&) = delete;
    CGridRefreshHold& operator=(const CGridRefreshHold&) = delete;
    static bool Held();
};
// The application's mute flag: while set, sheet alerts play no wave files.
void SetSheetSoundsMuted(bool muted);
bool SheetSoundsMuted();

struct GridCellId {
    int row = -1;
    int col = -1;
    bool IsValid() const { return row >= 0 && col >= 0; }
    bool operator==(const GridCellId&) const = default;
    auto operator<=>(const GridCellId&) const = default;
};

struct GridRange {
    int minRow = -1, minCol = -1, maxRow = -1, maxCol = -1;
    bool IsValid() const { return minRow >= 0 && minCol >= 0 && maxRow >= minRow && maxCol >= minCol; }
    bool Contains(int r, int c) const { return r >= minRow && r <= maxRow && c >= minCol && c <= maxCol; }
};

struct GridSortKey {
    int column = -1;
    int ascending = 1;
    bool operator==(const GridSortKey&) const = default;
};

// The insert description of a column.
struct GridColumnDesc {
    int kind = kColUser;
    std::string title;
    std::string expression;
    std::unique_ptr<CGridColumnPlugin> plugin;
    void* pluginColumn = nullptr;
    std::string spare;
    int image = -1;
    int numberFormat = 7;
    int align = 0;
    int decimals = 4;
};

// Grid colours and options; the grid definition stores them under these roles. A grid window
// takes the system colours and the colours drawn from them from its palette when it is made; a
// grid without a window keeps the classic values below.
struct GridSettings {
    GridColor windowText = 0, window = 0xFFFFFF, face3D = 0xC0C0C0, shadow = 0x808080;
    GridColor selText = 0xFFFFFF, selTextBk = 0x800000;
    GridColor emptyColour = 0xFFFFFF;
    GridColor textColour = 0, textBkColour = 0xFFFFFF;
    GridColor altTextColour = 0, altTextBkColour = 0xFFFFFF;
    GridColor bkColour = 0x808080;
    GridColor fixedTextColour = 0, fixedBkColour = 0xC0C0C0;
    GridColor gridColour = 0xC0C0C0;
    GridColor changeBG = 0x00FFFF, changeFG = 0;
    GridColor subTotalFG = 0, subTotalBG = 0xE0E0E0, grandTotalFG = 0, grandTotalBG = 0xD0D0D0;
    GridColor alertTrueBG = 0x00FF00, alertTrueFG = 0, alertFalseBG = 0x0000FF, alertFalseFG = 0;
    std::string alertTrueText = "True", alertFalseText = "False";
    std::string defaultTrueAlertWave = "Sounds\\Default.wav", defaultFalseAlertWave;
    int notifyTrue = 1, notifyFalse = 0;
    LogFont font;
    int rowAltRate = 0;
    int gridLines = 3;
    int sortOnClick = 1;
    int allowRowResize = 0;
    int allowColumnResize = 1;
    int autoSortRate = 1000;
    int autoSort = 0;
    int showColHeader = 0, showRowHeader = 0;
    GridColor curCellColorBG = 0, curCellColorFG = 0xFFFFFF;
    int hiliteTime = 3000;   // flash duration in ms
    int editable = 1;
    int allowDragAndDrop = 0;   // rows (and, in a drop target, columns) may be dragged out
    int allowDrop = 0;          // drops are taken: sheets whose rows the server owns refuse them
    int selectionEnabled = 1;
};

// What one cell is drawn with.
struct GridCellLook {
    bool draw = true;          // false: leave the cell unpainted
    std::string text;
    GridColor fg = 0, bg = 0xFFFFFF;
    bool bold = false;
    bool ownerDraw = false;    // the plug-in draws it
    bool focusFrame = false;
    bool dropFrame = false;
    GridColor frameColour = 0;
    std::uint32_t format = kFmtLeft;
    // A symbol the feed has answered it does not know: drawn greyed and struck out, with a tip
    // that says why the row stays empty.
    bool notFound = false;
    std::string tip;
};

// The label a total row of the given kind carries in its symbol cell.
const char* TotalRowLabel(int rowFlags);

// What a row binds. Every row is made through CGridModel::InsertRow, which asks RowBinding; the
// sheet reader, the Insert commands, row moves and copies, paste and drop all insert through it.
struct GridRowBinding {
    std::string symbol;       // the row's symbol (a total row's is its label)
    bool bindsFeed = true;    // whether the row's cells ask the feed for data
};
// A total row carries its label and binds nothing: its figures come from the rows above it. An
// unbound row shows its text, blanks trimmed, and binds nothing. Any other row binds its text,
// blanks trimmed.
GridRowBinding RowBinding(int rowFlags, const std::string& text);
// Whether a text names a symbol a row can stand for: anything but blanks. A row given a text that
// names none binds nothing (InsertRow, SetRowSymbol), and a "." before such a text renames no row.
bool NamesASymbol(const std::string& text);
// A list of rows as text (a sheet file's symbol list, copied or dragged rows) holds a total row
// as its marker line: "<SubTotal>" or "<GrandTotal>"; empty for an ordinary row.
const char* TotalRowMarker(int rowFlags);
// The row flags a line of such a list stands for: a total row's for its marker, else 0.
int RowFlagsOfLine(const std::string& line);

class CGridModel : public CIdleQueue {
public:
    CGridModel(int rows = 0, int columns = 0, int fixedRows = 0, int fixedColumns = 0);
    ~CGridModel() override;
    CGridModel(const CGridModel&) = delete;
    CGridModel& operator=(const CGridModel&) = delete;

    GridSettings m_settings;

    // --- counts and records ----------------------------------------------------------------
    int GetRowCount() const { return int(m_rows.size()); }
    int GetColumnCount() const { return int(m_columns.size()); }
    int GetFixedRowCount() const { return m_fixedRows; }
    // The fixed columns are the heading columns (the row-number column of a sheet), then the
    // anchored columns. Both are kept as counts and nothing else: a column is anchored by where
    // it stands, so a column that lands among the anchored ones is anchored and one that leaves
    // them is not. Every change of either count goes through SetColumnZones.
    int GetFixedColumnCount() const { return m_headingColumns + m_anchoredColumns; }
    int GetAnchoredColumnCount() const { return m_anchoredColumns; }
    bool IsAnchoredColumn(int c) const { return c >= m_headingColumns && c < GetFixedColumnCount(); }
    // Which columns hold row data: every column after the heading columns. An anchored column
    // is fixed, so it does not scroll, yet it binds, shows, alerts and is stored like any other
    // data column. Every question of "is this a data column" asks here.
    int FirstDataColumn() const { return m_headingColumns; }
    bool IsDataColumn(int c) const { return c >= FirstDataColumn() && c < GetColumnCount(); }
    bool SetRowCount(int n);
    bool SetColumnCount(int n);
    bool SetFixedRowCount(int n);
    // n heading columns, none anchored (a plain grid's fixed columns).
    bool SetFixedColumnCount(int n);
    bool IsValidCell(int r, int c) const { return r >= 0 && r < GetRowCount() && c >= 0 && c < GetColumnCount(); }
    CGridCell* GetCell(int r, int c) const;
    CGridRow* GetRowRecord(int r) const;
    CGridColumn* GetColumnRecord(int c) const;

    // --- cells -----------------------------------------------------------------------------
    std::string GetItemText(int r, int c) const;
    bool SetItemText(int r, int c, const std::string& text);
    bool SetSymbolCellText(int r, const std::string& text);
    std::uint32_t GetItemState(int r, int c) const;
    bool SetItemState(int r, int c, std::uint32_t state);
    int GetRowHeight(int r) const;
    int GetColumnWidth(int c) const;
    bool SetRowHeight(int r, int height);
    // A width the program decides (a new column, Auto Size, hiding): text arriving later may
    // widen the column to show it whole (the refresh pass).
    bool SetColumnWidth(int c, int width);
    // A width the user chose (a divider dragged, or read back from a sheet file): shown as it
    // is until the user changes it.
    bool KeepColumnWidth(int c, int width);
    bool IsColumnWidthKept(int c) const;
    int GetVirtualWidth() const;
    int GetVirtualHeight() const;
    int GetFixedRowHeight() const;
    int GetFixedColumnWidth() const;
    bool IsCellEditable(int r, int c, bool force = false) const;
    bool IsModified() const { return m_modified; }
    void SetModified(bool flag = true) { m_modified = flag; }

    // --- rows and columns ------------------------------------------------------------------
    // A data column, never before the heading columns; one inserted at an anchored column is
    // anchored too.
    int InsertColumn(int index, GridColumnDesc desc);
    int InsertUserColumn(int index, const std::string& title, int image = -1, int align = 0);
    int InsertIntervalColumn(int index, const std::string& title, int image = -1, int align = 0);
    int InsertFormulaColumn(int index, const std::string& title, const std::string& expression,
                            int align = 1, int numberFormat = 7, int decimals = 4);
    // The sheet's symbol column, "Symbol": the formula of that name, left-aligned text, its cells
    // marked as the rows' symbol cells. Typing there names a row's symbol, and the value the feed
    // gives it is the symbol as qualified ("NYSE:IBM"), which the row then stands for.
    int InsertSymbolColumn(int index);
    // A plug-in column from a library; -1 when it does not load or lacks an export.
    int InsertPluginColumn(int index, const QString& path, const std::string& saved);
    // A plug-in column named by GUID through the registry; a GUID without an installed plug-in
    // gives a placeholder column that keeps the GUID and the saved text.
    int InsertPluginColumnByGuid(int index, const std::string& guidText, const std::string& saved);
    bool DeleteColumn(int c, bool force = false);
    // Without bindData (and not a total row) the row is unbound: it shows the text and stands for
    // no symbol until one is given to it (SetRowSymbol).
    int InsertRow(const std::string& text, int index = -1, bool bindData = true, int rowFlags = 0);
    bool DeleteRow(int r);
    bool DeleteAllItems();
    void ClearRows();
    // A sheet keeps one empty row at the end of its rows for typing the next symbol. TypingRow is
    // that row (the last row, below the fixed rows, an ordinary row with no symbol), -1 when there
    // is none. A row added at the end goes just above it (AppendRowIndex: the index to insert at,
    // -1 for the end when there is none), and KeepTypingRow puts it back after rows were added.
    int TypingRow() const;
    int AppendRowIndex() const;
    void KeepTypingRow();
    // One past the last data row: the typing row holds no data, so it is neither sorted nor
    // printed.
    int DataRowEnd() const;
    // One past the last row a sort orders: every row after the fixed ones but the typing row.
    int SortedRowEnd() const;
    // Moves data column `from` to the place of data column `to` (after it when `to` lies right
    // of `from`, else before it); it is then anchored when `to` was.
    void MoveColumn(int to, int from);
    // Anchors a data column at the end of the anchored ones, or lets an anchored one go to the
    // start of the scrolling ones.
    void ToggleColumnFrozen(int c);
    void SwapRows(int a, int b);
    void ResetCellStates();

    // --- symbols and formulas --------------------------------------------------------------
    void SetRowSymbol(int r, const std::string& symbol);
    std::string GetRowSymbol(int r) const;
    int FindRowBySymbol(const std::string& symbol) const;
    int FindSymbolColumn() const;
    int FindColumnByHeading(const std::string& text) const;
    bool IsOrdinaryRow(int r) const;
    // CGridRow::IsSymbolRow of row r; false outside the rows.
    bool IsSymbolRow(int r) const;
    // CGridRow::BoundSymbol of row r; empty outside the rows. Every reader that sends, links,
    // copies, lists or binds a row's symbol asks here.
    std::string GetBoundSymbol(int r) const;
    void SetCellFormula(CGridCell* cell, const std::string& text, bool alsoColumn);
    void RebindCell(CGridCell* cell);
    void ReleaseCell(CGridCell* cell);
    void QualifyRowSymbol(CGridRow* row);
    // The end of in-place editing: symbol cells and ".SYMBOL" rename the row, "=..." binds.
    void ApplyEditedText(int r, int c, const std::string& text);
    std::string GetColumnHelpUrl(int c) const;
    void SetColumnColourRules(int c, const CColorRuleSet& source);

    // --- request queue ---------------------------------------------------------------------
    enum { kReqCreatePluginCell = 1, kReqRecreatePluginCell = 2, kReqBindFormula = 3 };
    void SubmitRequest(CGridCell* cell, int kind, const std::string& text = {});
    bool ProcessRequestQueue(int budgetMs) override;
    int GetPendingRequestCount() const override;
    void RemoveRequestsForCell(CGridCell* cell);
    bool CanProcessRequests() const;

    // --- sorting ---------------------------------------------------------------------------
    std::vector<GridSortKey> m_sortKeys;
    bool SortRows();
    int CompareRows(int a, int b) const;
    int CompareCells(int c, int a, int b, int ascending) const;
    int FindSortKey(int c) const;
    void RemoveSortKey(int c);
    void SetSortColumn(int c);
    // Whether a click on the heading of column c sorts: sorting on click is on and c is a
    // column that may be sorted (not the row-number column).
    bool SortsOnHeadingClick(int c) const;
    // A heading click on column c: Ctrl adds, turns or removes a key; without Ctrl the column
    // becomes the only key, turning or going away on repeated clicks. Sorts.
    void SortOnHeadingClick(int c, bool ctrl);

    // The data rows of the selected cells (a clicked cell selects its row's cell), else the
    // focus row, top to bottom: the rows Copy and a row drag take.
    std::vector<int> SelectedDataRows() const;
    // The symbols of those rows, one per line; rows without a symbol are left out.
    std::string SelectedRowSymbolsText() const;
    // Moves the data rows, kept in their order, to stand before row `at` (the end when at is past
    // the last row); with copy the originals stay and copies go there. Returns the first index;
    // the rows that arrived are selected, the focus on the first of them.
    int MoveRows(std::vector<int> rows, int at, bool copy);
    // Rows from a text of symbols: each line up to its first "," (blank-trimmed), inserted at
    // row `at` and below in order (at the end of the rows when at names no row below the fixed
    // rows). Returns the rows inserted.
    int InsertSymbolLines(const std::string& text, int at = -1);

    // --- focus and selection ---------------------------------------------------------------
    GridCellId GetFocusCell() const { return m_focus; }
    // Moves the focus: the owner hears the old cell let go of it (-103) and the new one take it
    // (-102). Returns the old focus cell.
    GridCellId MoveFocusTo(int r, int c);
    void SelectRange(const GridRange& range);
    // Empties the selection and sets the focus cell again where it stands, so the owner hears of
    // it again (-103, -102) after whatever cleared the selection.
    void ClearSelection();
    GridRange SelectionBounds() const;
    const std::set<std::pair<int, int>>& SelectedCells() const { return m_selected; }
    // The selection as it stood when a click with Ctrl began: every range selected after it adds
    // to it, until a click without Ctrl, a key that moves the focus or a cleared selection lets
    // it go (ForgetSavedSelection).
    void SaveSelection() { m_savedSelection = m_selected; }
    void ForgetSavedSelection() { m_savedSelection.clear(); }
    const std::set<std::pair<int, int>>& SavedSelection() const { return m_savedSelection; }
    GridCellId m_dropCell;
    GridCellId m_editCell;
    int m_busy = 0;

    // --- alert links and headings ----------------------------------------------------------
    std::vector<std::unique_ptr<CGridAlertLink>> m_alertLinks;
    CGridAlertLink* AddAlertLink(const std::string& name, const std::string& wave, bool hidden);
    CGridAlertLink* GetVisibleAlertLink(int n) const;
    void AlertLinkColumnsFromText(CGridAlertLink* link, const std::string& text);
    void AlertLinkStatesFromText(CGridAlertLink* link, const std::string& text);
    std::string AlertLinkColumnsText(const CGridAlertLink& link) const;
    static std::string AlertLinkStatesText(const CGridAlertLink& link);
    void SetShowColHeader(bool on);
    void SetShowRowHeader(bool on);
    // Whether the lettered row (ShowRowHeader) and the number column (ShowColHeader) are on
    // screen: the flag and the fixed row or column it stands for. The menu ticks, the drawing,
    // the toggles and the file all ask these, so none of them can tell another story.
    bool ShowsColumnLetters() const { return m_settings.showRowHeader && m_fixedRows > 1; }
    bool ShowsRowNumbers() const { return m_settings.showColHeader && FirstDataColumn() > 0; }

    // --- timers ----------------------------------------------------------------------------
    // The one-second pass: flashes changed cells, lets plug-in cells refresh, renames rows
    // whose symbol formula resolved, raises cell alerts and alert links. visible is the
    // visible non-fixed range (invalid: nothing visible).
    void RefreshPass(std::int64_t now, const GridRange& visible);
    // The auto-sort pass; true when the order changed. A rate of 0 means auto-sort is off.
    bool AutoSortPass();
    // Forgets that cells fired (bit 0 false, bit 1 true), so their alerts fire again on the
    // next edge: one cell, one column, or every cell; "every" also empties the links' lists.
    void ResetCellAlert(int r, int c);
    void ResetColumnAlerts(int c);
    void ResetAllAlerts();
    // The window's two timers: stopped while a definition is read, restarted with the read
    // settings (and the window drawn again) however the read ended, a cancelled one included.
    virtual void StopGridTimers() {}
    virtual void RestartGridTimers() {}
    // The grid font; the window also makes the font from it and measures its cells by it.
    virtual void SetGridFont(const LogFont& font) { m_settings.font = font; }
    int m_blinkPhase = 0;
    int m_lastPassChanged = 0;   // formula cells the last pass found changed

    // --- drawing ---------------------------------------------------------------------------
    GridCellLook GetCellLook(int r, int c, bool printing = false) const;
    GridCellLook GetFixedCellLook(int r, int c) const;
    int m_margin = 0;   // the width of a blank in the grid font; none until a font is measured
    int m_defaultRowHeight = 10;
    int m_defaultColumnWidth = 30;
    // The extent of a text: width + 2 x margin, text height (font measurement in the control).
    virtual std::pair<int, int> MeasureText(const std::string& text, bool bold) const;
    void AutoSizeColumn(int c);
    // The row as high as its tallest cell text, with no least height.
    void AutoSizeRow(int r);
    // The size a cell's text takes (an empty cell: the column's sample): its width with the cell
    // margin on both sides, its text height; and the sample no auto-sized column is narrower than.
    std::pair<int, int> CellExtent(int r, int c) const;
    // The text a cell is measured by, in every sizing: what the cell draws (empty when nothing).
    std::string MeasuredText(int r, int c) const;
    const char* AutoSizeSample(int c) const;

    // Row of the sheet family's per-row refresh (row, record, visible).
    std::function<void(int, CGridRow*, bool)> m_sheetRowRefresh;
    // The sheet family's totals: false when the column has no total for a total row; else the
    // value and whether it is a percentage.
    std::function<bool(int row, int col, double* total, bool* percent)> m_columnTotal;

protected:
    // Hooks of the window: a cell to repaint, the layout changed, a notification to the parent.
    virtual void CellNeedsPaint(int /*r*/, int /*c*/) {}
    virtual void LayoutChanged() {}
    virtual void NotifyParent(int /*r*/, int /*c*/, int /*code*/) {}
    // The one place the focus cell changes. The focused state goes from the old cell to the new
    // one, and what shows where the focus is gets repainted: both cells, and the headings drawn
    // pressed (the fixed-row cells of the focus column, the fixed-column cells of the focus row)
    // that the focus left and reached. MoveFocusTo tells the owner as well; inserts and deletes,
    // which carry the focus along with its cell, place it without a word.
    void PlaceFocus(const GridCellId& cell);

    struct RowData {
        std::unique_ptr<CGridRow> record;
        std::vector<std::unique_ptr<CGridCell>> cells;
        int height = 0;
    };
    std::vector<std::unique_ptr<RowData>> m_rows;
    std::vector<std::unique_ptr<CGridColumn>> m_columns;
    std::vector<int> m_widths;
    int m_fixedRows = 0;
    GridCellId m_focus;
    std::set<std::pair<int, int>> m_selected;
    std::set<std::pair<int, int>> m_savedSelection;
    bool m_modified = false;

private:
    // The one place the two fixed-column counts change.
    void SetColumnZones(int headingColumns, int anchoredColumns);
    int InsertColumnRecord(int index, GridColumnDesc desc);
    void MoveColumnRecord(int to, int from);
    int m_headingColumns = 0;
    int m_anchoredColumns = 0;

    struct Request {
        CGridCell* cell;
        int kind;
        std::string text;
    };
    struct SortValue;
    SortValue MakeSortValue(int c, int r) const;
    int CompareSortValues(int c, const SortValue& a, const SortValue& b, int ascending) const;
    // A cell for column c of the row that stands, or is to stand, at index r.
    std::unique_ptr<CGridCell> CreateCell(RowData& row, int r, int c);
    void BindCellFormula(CGridCell* cell, const std::string& text);
    void BindFormulaNow(CGridCell* cell, const std::string& text);
    void CreatePluginCell(CGridCell* cell);
    void DestroyPluginCell(CGridCell* cell);
    struct CellAlertStyle {
        bool notify = false;
        std::string wave;
        GridColor fg = 0, bg = 0;
    };
    // What an alert of the column on that edge does: the column's own when it has custom
    // alerts, else the grid's defaults.
    CellAlertStyle AlertStyle(const CGridColumn& col, bool trueEdge) const;
    // The style of the alert the cell fired and that is not yet reset; false when none.
    bool FiredAlertStyle(const CGridCell& cell, CellAlertStyle* out) const;
    void FireCellAlert(const CGridCell& cell, int c, bool trueEdge, double value);
    void FireAlert(const std::string& t1, const std::string& t2, GridColor fg, GridColor bg,
                   const std::string& wave);
    int SymbolCellColumn(int r) const;
    void SelectArrivedRows(int first, int count);
    void ApplyColourRules(const CGridColumn& col, CGridCell& cell, double value, GridCellLook& look) const;
    std::string CellFormattedText(int r, int c, const CGridCell& cell, GridCellLook& look,
                                  bool& decided) const;

    mutable std::mutex m_queueLock;
    std::deque<Request> m_queue;
};

// Holds a grid's busy flag set for a scope and puts back the value it had, however the scope
// ends: a timer pass, a paint and the definition writer mark the grid busy this one way, so
// that nothing moves its rows (an auto-sort, a nested pass) while they read them.
class GridBusyHold {
public:
    explicit GridBusyHold(CGridModel& grid) : m_grid(grid), m_before(grid.m_busy) { grid.m_busy = 1; }
    ~GridBusyHold() { m_grid.m_busy = m_before; }
    GridBusyHold(const GridBusyHold&) = delete;
    GridBusyHold& operator=(const GridBusyHold&) = delete;

private:
    CGridModel& m_grid;
    const int m_before;
};
