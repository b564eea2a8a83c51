#include "sheets/grid/grid_model.h"

#include "util/wait_cursor.h"

#include <QDateTime>
#include <QLocale>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "util/text_format.h"
#include "util/text_record.h"
#include "marketdata/data_set_manager.h"
#include "sheets/column_providers.h"
#include "sheets/grid/grid_drag_data.h"

namespace {

GridServices& Services()
{
    static GridServices s;
    return s;
}

std::int64_t SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::uint32_t FormatForAlign(int align)
{
    return align == 0 ? kFmtLeft : align == 2 ? kFmtCenter : kFmtRight;
}

} // namespace

void SetGridServices(GridServices services) { Services() = std::move(services); }

namespace {
std::atomic<int> g_refreshHolds{0};
std::atomic<bool> g_soundsMuted{false};
} // namespace

CGridRefreshHold::CGridRefreshHold() { ++g_refreshHolds; }
CGridRefreshHold::~CGridRefreshHold() { --g_refreshHolds; }
bool CGridRefreshHold::Held() { return g_refreshHolds.load() > 0; }
void SetSheetSoundsMuted(bool muted) { g_soundsMuted = muted; }
bool SheetSoundsMuted() { return g_soundsMuted.load(); }
const GridServices& GetGridServices() { return Services(); }

// --- construction ------------------------------------------------------------------------

CGridModel::CGridModel(int rows, int columns, int fixedRows, int fixedColumns)
{
    SetRowCount(rows);
    SetColumnCount(columns);
    SetFixedRowCount(fixedRows);
    SetFixedColumnCount(fixedColumns);
    RegisterGridCtrl(this, true);
}

CGridModel::~CGridModel()
{
    RegisterGridCtrl(this, false);
    {
        std::lock_guard lock(m_queueLock);
        m_queue.clear();
    }
    for (auto& row : m_rows)
        for (auto& cell : row->cells)
            if (cell)
                ReleaseCell(cell.get());
}

std::unique_ptr<CGridCell> CGridModel::CreateCell(RowData& row, int r, int c)
{
    auto cell = std::make_unique<CGridCell>();
    cell->m_row = row.record.get();
    cell->m_column = GetColumnRecord(c);
    // The text format follows the cell above; InsertRow sets its rows' from the headings after.
    if (const CGridCell* above = GetCell(r - 1, c))
        cell->m_format = above->m_format;
    return cell;
}

CGridCell* CGridModel::GetCell(int r, int c) const
{
    if (!IsValidCell(r, c))
        return nullptr;
    const auto& cells = m_rows[size_t(r)]->cells;
    return size_t(c) < cells.size() ? cells[size_t(c)].get() : nullptr;
}

CGridRow* CGridModel::GetRowRecord(int r) const
{
    return r >= 0 && r < GetRowCount() ? m_rows[size_t(r)]->record.get() : nullptr;
}

CGridColumn* CGridModel::GetColumnRecord(int c) const
{
    return c >= 0 && c < GetColumnCount() ? m_columns[size_t(c)].get() : nullptr;
}

bool CGridModel::SetRowCount(int n)
{
    if (n < 0)
        return false;
    if (n == GetRowCount())
        return true;
    if (m_fixedRows > n)
        m_fixedRows = n;
    if (m_focus.row >= n)
        PlaceFocus({});
    while (GetRowCount() > n) {
        auto& row = m_rows.back();
        for (auto& cell : row->cells)
            if (cell)
                ReleaseCell(cell.get());
        m_rows.pop_back();
    }
    while (GetRowCount() < n) {
        auto row = std::make_unique<RowData>();
        row->record = std::make_unique<CGridRow>(this, std::string(), 0);
        row->height = m_defaultRowHeight;
        for (int c = 0; c < GetColumnCount(); ++c)
            row->cells.push_back(CreateCell(*row, GetRowCount(), c));
        m_rows.push_back(std::move(row));
    }
    LayoutChanged();
    return true;
}

bool CGridModel::SetColumnCount(int n)
{
    if (n < 0)
        return false;
    if (n == GetColumnCount())
        return true;
    if (m_focus.col >= n)
        PlaceFocus({});
    while (GetColumnCount() > n)
        DeleteColumn(GetColumnCount() - 1, true);
    while (GetColumnCount() < n)
        if (InsertUserColumn(-1, std::string()) < 0)
            return false;
    LayoutChanged();
    return true;
}

bool CGridModel::SetFixedRowCount(int n)
{
    if (n < 0 || (n > GetRowCount() && !SetRowCount(n)))
        return false;
    if (m_focus.row >= 0 && m_focus.row < n)
        PlaceFocus({});
    m_fixedRows = n;
    LayoutChanged();
    return true;
}

bool CGridModel::SetFixedColumnCount(int n)
{
    if (n < 0 || (n > GetColumnCount() && !SetColumnCount(n)))
        return false;
    SetColumnZones(n, 0);
    return true;
}

void CGridModel::SetColumnZones(int headingColumns, int anchoredColumns)
{
    m_headingColumns = std::clamp(headingColumns, 0, GetColumnCount());
    m_anchoredColumns = std::clamp(anchoredColumns, 0, GetColumnCount() - m_headingColumns);
    // The focus never sits on a heading column.
    if (m_focus.col >= 0 && m_focus.col < m_headingColumns)
        PlaceFocus({});
    LayoutChanged();
}

// --- cells -------------------------------------------------------------------------------

std::string CGridModel::GetItemText(int r, int c) const
{
    const CGridCell* cell = GetCell(r, c);
    return cell ? cell->m_text : std::string();
}

bool CGridModel::SetItemText(int r, int c, const std::string& text)
{
    CGridCell* cell = GetCell(r, c);
    if (!cell)
        return false;
    cell->m_text = text;
    CellNeedsPaint(r, c);
    return true;
}

int CGridModel::SymbolCellColumn(int r) const
{
    for (int c = FirstDataColumn(); c < GetColumnCount(); ++c)
        if (const CGridCell* cell = GetCell(r, c); cell && (cell->m_exStates & kExSymbolCell))
            return c;
    return -1;
}

bool CGridModel::SetSymbolCellText(int r, const std::string& text)
{
    const int c = SymbolCellColumn(r);
    return c >= 0 && SetItemText(r, c, text);
}

std::uint32_t CGridModel::GetItemState(int r, int c) const
{
    const CGridCell* cell = GetCell(r, c);
    return cell ? cell->m_state : 0;
}

bool CGridModel::SetItemState(int r, int c, std::uint32_t state)
{
    CGridCell* cell = GetCell(r, c);
    if (!cell)
        return false;
    if (state & kCellSelected)
        m_selected.insert({r, c});
    else
        m_selected.erase({r, c});
    cell->m_state = state;
    return true;
}

int CGridModel::GetRowHeight(int r) const
{
    return r >= 0 && r < GetRowCount() ? m_rows[size_t(r)]->height : -1;
}

int CGridModel::GetColumnWidth(int c) const
{
    return c >= 0 && c < GetColumnCount() ? m_widths[size_t(c)] : -1;
}

bool CGridModel::SetRowHeight(int r, int height)
{
    if (r < 0 || r >= GetRowCount() || height < 0)
        return false;
    m_rows[size_t(r)]->height = height;
    LayoutChanged();
    return true;
}

bool CGridModel::SetColumnWidth(int c, int width)
{
    if (c < 0 || c >= GetColumnCount() || width < 0)
        return false;
    m_widths[size_t(c)] = width;
    if (m_columns[size_t(c)])
        m_columns[size_t(c)]->m_widthKept = 0;
    LayoutChanged();
    return true;
}

bool CGridModel::KeepColumnWidth(int c, int width)
{
    if (!SetColumnWidth(c, width))
        return false;
    if (m_columns[size_t(c)])
        m_columns[size_t(c)]->m_widthKept = 1;
    return true;
}

bool CGridModel::IsColumnWidthKept(int c) const
{
    return c >= 0 && c < GetColumnCount() && m_columns[size_t(c)] && m_columns[size_t(c)]->m_widthKept;
}

int CGridModel::GetVirtualWidth() const
{
    int w = 0;
    for (int x : m_widths)
        w += x;
    return w;
}

int CGridModel::GetVirtualHeight() const
{
    int h = 0;
    for (const auto& r : m_rows)
        h += r->height;
    return h;
}

int CGridModel::GetFixedRowHeight() const
{
    int h = 0;
    for (int r = 0; r < m_fixedRows && r < GetRowCount(); ++r)
        h += m_rows[size_t(r)]->height;
    return h;
}

int CGridModel::GetFixedColumnWidth() const
{
    int w = 0;
    for (int c = 0; c < GetFixedColumnCount(); ++c)
        w += m_widths[size_t(c)];
    return w;
}

bool CGridModel::IsCellEditable(int r, int c, bool force) const
{
    const CGridCell* cell = GetCell(r, c);
    if (!cell || cell->m_pluginCell || r == 0)
        return false;
    const CGridRow* row = GetRowRecord(r);
    if (row && !row->IsOrdinary())
        return false;
    if (m_settings.editable && !(cell->m_state & kCellReadOnly))
        return true;
    if (force && (cell->m_exStates & kExSymbolCell))
        return true;
    return row && row->m_symbol.empty();
}

std::pair<int, int> CGridModel::MeasureText(const std::string& text, bool bold) const
{
    // Without a font: an average glyph of 7 (8 bold) pixels; the control measures for real.
    const int glyph = bold ? 8 : 7;
    return {int(text.size()) * glyph + 2 * m_margin, m_defaultRowHeight};
}

std::pair<int, int> CGridModel::CellExtent(int r, int c) const
{
    // An empty cell measures as the sample a column is sized to at least; a heading cell in bold,
    // as it is drawn. Anchored cells are drawn as data cells, so they measure as such.
    std::string t = MeasuredText(r, c);
    if (t.empty())
        t = AutoSizeSample(c);
    const auto [width, height] = MeasureText(t, r < m_fixedRows || c < FirstDataColumn());
    return {width + 2 * m_margin, std::max(0, height)};
}

std::string CGridModel::MeasuredText(int r, int c) const
{
    const CGridCell* cell = GetCell(r, c);
    if (!cell)
        return {};
    if (!cell->m_text2.empty())
        return cell->m_text2;
    if (r < m_fixedRows || c < FirstDataColumn())
        return cell->m_text;
    // A data cell is as wide as what it draws: a symbol cell shows the feed's name of the
    // instrument ("NASDAQ:MSFT"), not the "MSFT" that was typed.
    GridCellLook look;
    bool decided = false;
    return CellFormattedText(r, c, *cell, look, decided);
}

const char* CGridModel::AutoSizeSample(int c) const
{
    // The row-number column is only as wide as a number of a few digits needs.
    return c == 0 && ShowsRowNumbers() ? "111X" : "111 11/11";
}

void CGridModel::AutoSizeColumn(int c)
{
    if (c < 0 || c >= GetColumnCount())
        return;
    int width = MeasureText(AutoSizeSample(c), true).first;
    for (int r = 0; r < GetRowCount(); ++r)
        width = std::max(width, CellExtent(r, c).first);
    SetColumnWidth(c, width);
}

void CGridModel::AutoSizeRow(int r)
{
    if (r < 0 || r >= GetRowCount())
        return;
    int height = 0;
    for (int c = 0; c < GetColumnCount(); ++c)
        height = std::max(height, CellExtent(r, c).second);
    SetRowHeight(r, height);
}

// --- columns -----------------------------------------------------------------------------

int CGridModel::InsertColumn(int index, GridColumnDesc desc)
{
    // A data column never goes before the row-number column.
    if (index >= 0 && index < FirstDataColumn())
        index = FirstDataColumn() < GetColumnCount() ? FirstDataColumn() : -1;
    const bool anchored = IsAnchoredColumn(index);
    const int at = InsertColumnRecord(index, std::move(desc));
    if (at >= 0 && anchored)
        SetColumnZones(m_headingColumns, m_anchoredColumns + 1);
    return at;
}

int CGridModel::InsertColumnRecord(int index, GridColumnDesc desc)
{
    if (index >= GetColumnCount())
        return -1;
    ClearSelection();
    if (m_rows.empty())
        SetRowCount(1);
    const int at = index < 0 ? GetColumnCount() : index;
    if (index >= 0)
        for (GridSortKey& k : m_sortKeys)
            if (k.column >= index)
                ++k.column;

    auto col = std::make_unique<CGridColumn>();
    col->m_kind = desc.kind;
    col->m_plugin = std::move(desc.plugin);
    col->m_pluginColumn = desc.pluginColumn;
    col->m_align = desc.align;
    col->m_numberFormat = desc.numberFormat;
    col->m_decimals = desc.decimals;
    col->m_expression = desc.expression;
    const bool bad = Services().badConnection && Services().badConnection();
    const GridColor badColour = Services().badConnectionColor ? Services().badConnectionColor() : 0xC0C0C0;
    col->m_alertTrueBG = bad ? badColour : m_settings.alertTrueBG;
    col->m_alertFalseBG = bad ? badColour : m_settings.alertFalseBG;
    col->m_alertTrueFG = m_settings.alertTrueFG;
    col->m_alertFalseFG = m_settings.alertFalseFG;
    col->m_alertTrueText = m_settings.alertTrueText;
    col->m_alertFalseText = m_settings.alertFalseText;
    col->m_trueWave = m_settings.defaultTrueAlertWave;
    col->m_falseWave = m_settings.defaultFalseAlertWave;
    col->m_notifyTrue = m_settings.notifyTrue;
    col->m_notifyFalse = m_settings.notifyFalse;
    CGridColumn* colPtr = col.get();
    m_columns.insert(m_columns.begin() + at, std::move(col));
    m_widths.insert(m_widths.begin() + at, 0);

    const std::uint32_t format = FormatForAlign(desc.align);
    for (size_t r = 0; r < m_rows.size(); ++r) {
        RowData& row = *m_rows[r];
        auto cell = std::make_unique<CGridCell>();
        cell->m_row = row.record.get();
        cell->m_column = colPtr;
        cell->m_image = desc.image;
        cell->m_format = format;
        CGridCell* raw = cell.get();
        row.cells.insert(row.cells.begin() + at, std::move(cell));
        if (r == 0)
            continue;
        switch (desc.kind) {
        case kColFormula:
            BindCellFormula(raw, desc.expression);
            break;
        case kColPlugin:
            if (colPtr->m_plugin && colPtr->m_pluginColumn)
                SubmitRequest(raw, kReqCreatePluginCell);
            break;
        default:
            raw->m_state &= ~kCellReadOnly;
            break;
        }
    }
    m_rows[0]->cells[size_t(at)]->m_text = desc.title;

    int width = MeasureText("111 11/11", true).first;
    if (!desc.title.empty())
        width = std::max(width, MeasureText(desc.title, true).first);
    m_widths[size_t(at)] = width;
    if (m_focus.col >= 0 && at <= m_focus.col)
        PlaceFocus({m_focus.row, m_focus.col + 1});
    SetModified();
    LayoutChanged();
    return at;
}

int CGridModel::InsertUserColumn(int index, const std::string& title, int image, int align)
{
    GridColumnDesc d;
    d.kind = kColUser;
    d.title = title;
    d.image = image;
    d.align = align;
    return InsertColumn(index, std::move(d));
}

int CGridModel::InsertIntervalColumn(int index, const std::string& title, int image, int align)
{
    GridColumnDesc d;
    d.kind = kColInterval;
    d.title = title;
    d.image = image;
    d.align = align;
    return InsertColumn(index, std::move(d));
}

int CGridModel::InsertSymbolColumn(int index)
{
    const int c = InsertFormulaColumn(index, "Symbol", "Symbol", 0, 0);
    for (int r = 0; c >= 0 && r < GetRowCount(); ++r)
        if (CGridCell* cell = GetCell(r, c))
            cell->m_exStates |= kExSymbolCell;
    return c;
}

int CGridModel::InsertFormulaColumn(int index, const std::string& title, const std::string& expression,
                                    int align, int numberFormat, int decimals)
{
    GridColumnDesc d;
    d.kind = kColFormula;
    d.title = title;
    d.expression = expression;
    d.align = align;
    d.numberFormat = numberFormat;
    d.decimals = decimals;
    return InsertColumn(index, std::move(d));
}

int CGridModel::InsertPluginColumn(int index, const QString& path, const std::string& saved)
{
    const GridPluginServices& ps = GetGridPluginServices();
    std::unique_ptr<CGridColumnPlugin> plugin = ps.load ? ps.load(path) : nullptr;
    if (!plugin || !plugin->IsComplete())
        return -1;
    void* column = plugin->QSPColumnCreate(ps.host ? ps.host() : nullptr);
    if (!saved.empty())
        plugin->QSPColumnLoad(column, saved.c_str());
    GridColumnDesc d;
    d.kind = kColPlugin;
    d.title = plugin->GetColumnHeading(column);
    const int a = plugin->QSPColumnGetTextAlignment(column);
    d.align = a == 2 ? 1 : a == 6 ? 2 : 0;
    d.plugin = std::move(plugin);
    d.pluginColumn = column;
    return InsertColumn(index, std::move(d));
}

int CGridModel::InsertPluginColumnByGuid(int index, const std::string& guidText, const std::string& saved)
{
    const GridPluginServices& ps = GetGridPluginServices();
    const QUuid guid(QString::fromStdString(guidText));
    const QString path = (!guid.isNull() && ps.pathForGuid) ? ps.pathForGuid(guid) : QString();
    if (!path.isEmpty()) {
        const int c = InsertPluginColumn(index, path, saved);
        if (c >= 0)
            return c;
    }
    // Not installed (or not loadable): keep what the file said so that it is written back whole.
    GridColumnDesc d;
    d.kind = kColPlugin;
    const int c = InsertColumn(index, std::move(d));
    if (CGridColumn* col = GetColumnRecord(c)) {
        col->m_placeholderGuid = guidText;
        col->m_placeholderParms = saved;
    }
    return c;
}

bool CGridModel::DeleteColumn(int c, bool force)
{
    if (c < 0 || c >= GetColumnCount())
        return false;
    if (!force && GetRowCount() > 0) {
        const CGridCell* head = GetCell(0, c);
        if (head && (head->m_exStates & kExSymbolCell))
            return false;
    }
    ClearSelection();
    if (CGridCell* head = GetCell(0, c))
        for (auto& link : m_alertLinks)
            std::erase_if(link->m_conditions, [head](const auto& cond) { return cond.key == head; });
    for (size_t r = m_rows.size(); r-- > 0;) {
        auto& cells = m_rows[r]->cells;
        if (size_t(c) < cells.size()) {
            if (cells[size_t(c)])
                ReleaseCell(cells[size_t(c)].get());
            cells.erase(cells.begin() + c);
        }
    }
    m_columns.erase(m_columns.begin() + c);
    m_widths.erase(m_widths.begin() + c);
    RemoveSortKey(c);
    for (GridSortKey& k : m_sortKeys)
        if (k.column > c)
            --k.column;
    if (c < m_headingColumns)
        SetColumnZones(m_headingColumns - 1, m_anchoredColumns);
    else if (c < GetFixedColumnCount())
        SetColumnZones(m_headingColumns, m_anchoredColumns - 1);
    if (m_focus.col == c)
        PlaceFocus({});
    else if (m_focus.col > c)
        PlaceFocus({m_focus.row, m_focus.col - 1});
    SetModified();
    LayoutChanged();
    return true;
}

void CGridModel::MoveColumn(int to, int from)
{
    // The row-number column stays first.
    if (!IsDataColumn(from) || !IsDataColumn(to) || to == from)
        return;
    const int anchored = m_anchoredColumns - IsAnchoredColumn(from) + IsAnchoredColumn(to);
    MoveColumnRecord(to, from);
    SetColumnZones(m_headingColumns, anchored);
}

void CGridModel::MoveColumnRecord(int to, int from)
{
    if (from < 0 || from >= GetColumnCount() || to < 0 || to >= GetColumnCount() || to == from)
        return;
    auto move = [&](auto& v) {
        auto item = std::move(v[size_t(from)]);
        v.erase(v.begin() + from);
        v.insert(v.begin() + to, std::move(item));
    };
    // Where a column index lands: the moved column at `to`, those it passed one step over.
    const auto moved = [from, to](int c) {
        if (c == from)
            return to;
        if (from < to && c > from && c <= to)
            return c - 1;
        if (to < from && c >= to && c < from)
            return c + 1;
        return c;
    };
    // The focus goes along with its cell.
    const GridCellId focus = m_focus;
    PlaceFocus({});
    for (auto& row : m_rows) {
        if (size_t(from) < row->cells.size() && row->cells[size_t(from)])
            row->cells[size_t(from)]->m_state &= ~kCellSelected;
        move(row->cells);
    }
    move(m_columns);
    move(m_widths);
    m_selected.clear();
    for (GridSortKey& k : m_sortKeys)
        k.column = moved(k.column);
    if (focus.IsValid())
        PlaceFocus({focus.row, moved(focus.col)});
    SetModified();
    LayoutChanged();
}

void CGridModel::ToggleColumnFrozen(int c)
{
    if (!IsDataColumn(c))
        return;
    // The column goes to the border between the anchored and the scrolling columns, on the
    // side it now belongs to.
    if (IsAnchoredColumn(c)) {
        MoveColumnRecord(GetFixedColumnCount() - 1, c);
        SetColumnZones(m_headingColumns, m_anchoredColumns - 1);
    } else {
        MoveColumnRecord(GetFixedColumnCount(), c);
        SetColumnZones(m_headingColumns, m_anchoredColumns + 1);
    }
}

// --- rows --------------------------------------------------------------------------------

const char* TotalRowLabel(int rowFlags)
{
    return (rowFlags & kRowGrandTotal) ? "Total" : "SubTotal";
}

GridRowBinding RowBinding(int rowFlags, const std::string& text)
{
    if (rowFlags & (kRowSubTotal | kRowGrandTotal))
        return {TotalRowLabel(rowFlags), false};
    return {TrimBlanks(text), (rowFlags & kRowUnbound) == 0};
}

bool NamesASymbol(const std::string& text)
{
    return !TrimBlanks(text).empty();
}

const char* TotalRowMarker(int rowFlags)
{
    if (rowFlags & kRowSubTotal)
        return "<SubTotal>";
    return (rowFlags & kRowGrandTotal) ? "<GrandTotal>" : "";
}

int RowFlagsOfLine(const std::string& line)
{
    for (const int flags : {int(kRowSubTotal), int(kRowGrandTotal)})
        if (line == TotalRowMarker(flags))
            return flags;
    return 0;
}

int CGridModel::InsertRow(const std::string& textIn, int index, bool bindData, int rowFlags)
{
    const bool total = (rowFlags & (kRowSubTotal | kRowGrandTotal)) != 0;
    // An empty row binds nothing, however it was made (an empty line of an import or of a sheet's
    // list, Insert Row), so it reads back from a file as it was written; typing a symbol into it
    // makes it that symbol's row (SetRowSymbol).
    if ((!bindData || !NamesASymbol(textIn)) && !total)
        rowFlags |= kRowUnbound;
    const GridRowBinding binding = RowBinding(rowFlags, textIn);
    const std::string& text = binding.symbol;
    bindData = binding.bindsFeed;
    if (index >= 0 && index >= GetRowCount())
        return -1;
    if (GetRowCount() == 1 && (index == 0 || index == 1))
        index = -1;
    const int savedBusy = m_busy;
    m_busy = 1;
    ClearSelection();
    if (m_columns.empty())
        SetColumnCount(1);
    const int at = index < 0 ? GetRowCount() : index;
    auto row = std::make_unique<RowData>();
    row->record = std::make_unique<CGridRow>(this, text, rowFlags);
    // A row that binds nothing has nothing for the feed to qualify or rename.
    row->record->m_qualified = binding.bindsFeed ? 0 : 1;
    RowData& rd = *row;
    m_rows.insert(m_rows.begin() + at, std::move(row));
    for (int c = 0; c < GetColumnCount(); ++c) {
        auto cell = std::make_unique<CGridCell>();
        cell->m_row = rd.record.get();
        cell->m_column = m_columns[size_t(c)].get();
        if (at != 0) {
            if (const CGridCell* head = GetCell(0, c)) {
                cell->m_format = head->m_format;
                cell->m_exStates = head->m_exStates;
            }
        }
        rd.cells.push_back(std::move(cell));
    }
    if (!bindData) {
        if (!total && IsDataColumn(FirstDataColumn()))
            rd.cells[size_t(FirstDataColumn())]->m_text = text;
        for (auto& cell : rd.cells)
            cell->m_state &= ~kCellReadOnly;
    } else {
        for (int c = 0; c < GetColumnCount(); ++c) {
            CGridCell* cell = rd.cells[size_t(c)].get();
            CGridColumn* col = m_columns[size_t(c)].get();
            switch (col->m_kind) {
            case kColFormula:
                if (IsDataColumn(c))
                    BindCellFormula(cell, col->m_expression);
                break;
            case kColPlugin:
                if (col->m_plugin && col->m_pluginColumn && !text.empty())
                    SubmitRequest(cell, kReqCreatePluginCell);
                break;
            case kColUser:
                cell->m_state &= ~kCellReadOnly;
                break;
            default:
                break;
            }
        }
    }
    SetSymbolCellText(at, text);
    // As high as its text in the grid font, without the two margins of the default row height;
    // a sheet file's stored heights replace it as the file is read.
    rd.height = MeasureText(text, false).second;
    if (m_focus.row >= at && m_focus.row + 1 < GetRowCount())
        PlaceFocus({m_focus.row + 1, m_focus.col});
    SetModified();
    m_busy = savedBusy;
    LayoutChanged();
    return at;
}

bool CGridModel::DeleteRow(int r)
{
    if (r <= 0 || r >= GetRowCount())
        return false;
    // Freeing the row's cells unbinds their formulas and plug-in cells.
    CWaitCursor wait;
    ClearSelection();
    std::unique_ptr<RowData> row = std::move(m_rows[size_t(r)]);
    m_rows.erase(m_rows.begin() + r);
    for (auto& cell : row->cells)
        if (cell)
            ReleaseCell(cell.get());
    if (r < m_fixedRows)
        --m_fixedRows;
    if (m_focus.row == r)
        PlaceFocus({});
    else if (m_focus.row > r)
        PlaceFocus({m_focus.row - 1, m_focus.col});
    SetModified();
    LayoutChanged();
    return true;
}

bool CGridModel::DeleteAllItems()
{
    const int savedBusy = m_busy;
    m_busy = 1;
    ClearSelection();
    for (auto& row : m_rows)
        for (auto& cell : row->cells)
            if (cell)
                ReleaseCell(cell.get());
    m_rows.clear();
    m_columns.clear();
    m_widths.clear();
    m_alertLinks.clear();
    m_sortKeys.clear();
    m_fixedRows = 0;
    SetColumnZones(0, 0);
    // The lettered row and the number column went with the rest.
    m_settings.showColHeader = m_settings.showRowHeader = 0;
    PlaceFocus({});
    SetModified();
    m_busy = savedBusy;
    LayoutChanged();
    return true;
}

void CGridModel::ClearRows()
{
    while (GetRowCount() > m_fixedRows && DeleteRow(GetRowCount() - 1)) {
    }
    const int r = InsertRow(std::string());
    MoveFocusTo(r, FirstDataColumn());
    SelectRange({r, FirstDataColumn(), r, GetColumnCount() - 1});
    LayoutChanged();
}

int CGridModel::TypingRow() const
{
    const int last = GetRowCount() - 1;
    return last >= m_fixedRows && IsOrdinaryRow(last) && GetRowSymbol(last).empty() ? last : -1;
}

int CGridModel::AppendRowIndex() const
{
    return TypingRow();
}

void CGridModel::KeepTypingRow()
{
    if (TypingRow() < 0)
        InsertRow(std::string());
}

int CGridModel::DataRowEnd() const
{
    const int typing = TypingRow();
    return typing >= 0 ? typing : GetRowCount();
}

int CGridModel::SortedRowEnd() const
{
    // The typing row is where the user adds the next symbol: whatever its cells would sort by
    // (a plug-in may rank a row without a cell first), it stays at the end.
    return DataRowEnd();
}

void CGridModel::SwapRows(int a, int b)
{
    if (a == b || a < 0 || b < 0 || a >= GetRowCount() || b >= GetRowCount())
        return;
    std::swap(m_rows[size_t(a)], m_rows[size_t(b)]);
}

void CGridModel::ResetCellStates()
{
    m_selected.clear();
    m_savedSelection.clear();
    for (auto& row : m_rows)
        for (auto& cell : row->cells)
            if (cell)
                cell->m_state &= ~(kCellFocused | kCellSelected);
    const GridCellId f = m_focus;
    PlaceFocus({});
    if (f.IsValid())
        MoveFocusTo(f.row, f.col);
}

// --- symbols and formulas ----------------------------------------------------------------

std::string CGridModel::GetRowSymbol(int r) const
{
    const CGridRow* row = GetRowRecord(r);
    return row ? row->m_symbol : std::string();
}

int CGridModel::FindRowBySymbol(const std::string& symbol) const
{
    for (int r = m_fixedRows; r < GetRowCount(); ++r)
        if (IsSameInstrument(m_rows[size_t(r)]->record->m_symbol, symbol))
            return r;
    return -1;
}

std::vector<int> CGridModel::SelectedDataRows() const
{
    std::set<int> rows;
    for (const auto& [r, c] : m_selected)
        if (r >= m_fixedRows && r < GetRowCount())
            rows.insert(r);
    if (rows.empty() && m_focus.row >= m_fixedRows && m_focus.row < GetRowCount())
        rows.insert(m_focus.row);
    return {rows.begin(), rows.end()};
}

int CGridModel::MoveRows(std::vector<int> rows, int at, bool copy)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [this](int r) { return r < m_fixedRows || r >= GetRowCount(); });
    if (rows.empty())
        return -1;
    at = std::clamp(at, m_fixedRows, GetRowCount());
    ClearSelection();
    if (copy) {
        // Each copy is made as a new row of the original's kind and symbol, then takes the
        // original's position fields.
        std::vector<std::unique_ptr<CGridRow>> sources;
        for (int r : rows) {
            const CGridRow& original = *GetRowRecord(r);
            sources.push_back(std::make_unique<CGridRow>(nullptr, original.m_symbol, original.m_flags));
            sources.back()->CopyPositionFieldsFrom(original);
        }
        int to = at;
        for (const auto& source : sources) {
            const int made = InsertRow(source->m_symbol, to < GetRowCount() ? to : -1, true, source->m_flags);
            if (CGridRow* dst = GetRowRecord(made))
                dst->CopyPositionFieldsFrom(*source);
            to = made + 1;
        }
        SelectArrivedRows(at, int(rows.size()));
        return at;
    }
    std::vector<std::unique_ptr<RowData>> moving;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (*it < at)
            --at;
        moving.insert(moving.begin(), std::move(m_rows[size_t(*it)]));
        m_rows.erase(m_rows.begin() + *it);
    }
    m_rows.insert(m_rows.begin() + at, std::make_move_iterator(moving.begin()), std::make_move_iterator(moving.end()));
    ResetCellStates();
    SelectArrivedRows(at, int(rows.size()));
    SetModified();
    LayoutChanged();
    return at;
}

void CGridModel::SelectArrivedRows(int first, int count)
{
    // The user's rows stay in hand where they landed, not the row now at the old focus.
    MoveFocusTo(first, std::max(m_focus.col, FirstDataColumn()));
    SelectRange({first, FirstDataColumn(), first + count - 1, GetColumnCount() - 1});
}

std::string CGridModel::SelectedRowSymbolsText() const
{
    std::string out;
    for (int r : SelectedDataRows()) {
        const CGridRow* row = GetRowRecord(r);
        // A total row travels as its marker; an unbound or empty row does not travel.
        if (!row || (row->IsOrdinary() && row->BoundSymbol().empty()))
            continue;
        if (!out.empty())
            out += "\n";
        out += row->IsOrdinary() ? row->m_symbol : std::string(TotalRowMarker(row->m_flags));
    }
    return out;
}

int CGridModel::InsertSymbolLines(const std::string& text, int at)
{
    int inserted = 0;
    if (at < m_fixedRows || at >= GetRowCount())
        at = AppendRowIndex();
    for (const std::string& symbol : SymbolsOfDropText(text)) {
        const int r = InsertRow(symbol, at, true, RowFlagsOfLine(symbol));
        if (r >= 0) {
            ++inserted;
            if (at >= 0)
                at = r + 1;
        }
    }
    return inserted;
}

int CGridModel::FindSymbolColumn() const
{
    if (m_rows.empty())
        return -1;
    for (int c = FirstDataColumn(); c < GetColumnCount(); ++c)
        if (const CGridCell* h = GetCell(0, c); h && (h->m_exStates & kExSymbolCell))
            return c;
    return -1;
}

int CGridModel::FindColumnByHeading(const std::string& text) const
{
    for (int c = 0; c < GetColumnCount(); ++c)
        if (const CGridCell* h = GetCell(0, c); h && h->m_text == text)
            return c;
    return -1;
}

bool CGridModel::IsOrdinaryRow(int r) const
{
    const CGridRow* row = GetRowRecord(r);
    return row && row->IsOrdinary();
}

bool CGridModel::IsSymbolRow(int r) const
{
    const CGridRow* row = GetRowRecord(r);
    return row && row->IsSymbolRow();
}

std::string CGridModel::GetBoundSymbol(int r) const
{
    const CGridRow* row = GetRowRecord(r);
    return row ? row->BoundSymbol() : std::string();
}

void CGridModel::QualifyRowSymbol(CGridRow* row)
{
    if (!row || row->m_qualified || row->m_symbol.empty())
        return;
    if (Services().qualify)
        row->m_symbol = Services().qualify(row->m_symbol);
    row->m_qualified = 1;
}

void CGridModel::BindCellFormula(CGridCell* cell, const std::string& text)
{
    CGridColumn* col = cell->m_column;
    if (col->m_kind == kColFormula)
        col->m_expression = text;
    if (text.empty() || !cell->m_row || cell->m_row->BoundSymbol().empty())
        return;
    if (col->m_kind == kColUser && text[0] != '=')
        return;
    if (col->m_kind == kColInterval || col->m_kind == kColPlugin)
        return;
    SubmitRequest(cell, kReqBindFormula, StripLeadingEquals(text));
}

void CGridModel::BindFormulaNow(CGridCell* cell, const std::string& text)
{
    cell->m_formula.reset();
    const std::string symbol = cell->m_row ? RowFormulaSymbol(*cell->m_row) : std::string();
    const int flags = Services().formulaFlags ? Services().formulaFlags() : 0;
    auto parser = std::make_unique<TParser>(symbol, std::string(), text, flags);
    parser->m_ownerWord1 = reinterpret_cast<std::intptr_t>(cell->m_row);
    parser->m_context = cell->m_row;
    parser->Parse(1, 0, 0, 0);
    if (parser->GetErrorCount() == 0)
        cell->m_formula = std::move(parser);
}

void CGridModel::SetCellFormula(CGridCell* cell, const std::string& text, bool alsoColumn)
{
    if (!cell || !cell->m_column)
        return;
    CGridColumn* col = cell->m_column;
    const int k = col->m_kind;
    if (k == kColFormula && alsoColumn)
        col->m_expression = text;
    const bool noSymbol = !cell->m_row || cell->m_row->BoundSymbol().empty();
    if (k != kColUser || text.empty()) {
        // Without a symbol the cell reads nothing: a formula it still holds would go on showing
        // the figures of the symbol the row had.
        if (noSymbol || text.empty()) {
            cell->m_formula.reset();
            return;
        }
        if (k != kColFormula)
            return;
    } else if (text[0] != '=') {
        cell->m_formula.reset();   // plain text: the cell keeps its text and no formula
        return;
    }
    SubmitRequest(cell, kReqBindFormula, StripLeadingEquals(text));
}

void CGridModel::RebindCell(CGridCell* cell)
{
    if (!cell || !cell->m_column)
        return;
    switch (cell->m_column->m_kind) {
    case kColPlugin:
        if (cell->m_column->m_plugin && cell->m_pluginCell)
            DestroyPluginCell(cell);
        if (cell->m_column->m_plugin && cell->m_column->m_pluginColumn && cell->m_row &&
            cell->m_row->IsSymbolRow())
            SubmitRequest(cell, kReqCreatePluginCell);
        break;
    case kColFormula:
        SetCellFormula(cell, cell->m_column->m_expression, true);
        break;
    case kColUser:
        SetCellFormula(cell, cell->m_text, false);
        break;
    default:
        break;
    }
}

void CGridModel::SetRowSymbol(int r, const std::string& symbol)
{
    CGridRow* row = GetRowRecord(r);
    // A total row keeps its label and binds nothing; an unbound row given a symbol becomes that
    // symbol's row.
    if (!row || !row->IsOrdinary())
        return;
    // A row whose symbol is taken away binds nothing, as an empty row inserted or read back from
    // a file does; its cells are released below and bound again when it is given a symbol.
    if (NamesASymbol(symbol))
        row->m_flags &= ~kRowUnbound;
    else
        row->m_flags |= kRowUnbound;
    SetModified();
    row->SetSymbol(symbol);
    QualifyRowSymbol(row);
    SetSymbolCellText(r, symbol);
    for (int c = FirstDataColumn(); c < GetColumnCount(); ++c)
        RebindCell(GetCell(r, c));
    for (int c = 0; c < GetColumnCount(); ++c)
        CellNeedsPaint(r, c);
}

void CGridModel::ReleaseCell(CGridCell* cell)
{
    RemoveRequestsForCell(cell);
    cell->m_formula.reset();
    if (cell->m_pluginCell)
        DestroyPluginCell(cell);
}

void CGridModel::CreatePluginCell(CGridCell* cell)
{
    CGridColumn* col = cell->m_column;
    if (!col || !col->m_plugin || !col->m_plugin->QSPCellCreate)
        return;
    if (cell->m_row && !cell->m_row->IsSymbolRow())
        return;   // a total or unbound row shows no plug-in cell
    QualifyRowSymbol(cell->m_row);
    const std::string symbol = cell->m_row ? cell->m_row->m_symbol : std::string();
    AdjustLivePluginCellCount(1);
    cell->m_pluginCell = col->m_plugin->QSPCellCreate(col->m_pluginColumn, symbol.c_str());
}

void CGridModel::DestroyPluginCell(CGridCell* cell)
{
    void* handle = cell->m_pluginCell;
    cell->m_pluginCell = nullptr;
    if (!handle)
        return;
    AdjustLivePluginCellCount(-1);
    if (cell->m_column && cell->m_column->m_plugin && cell->m_column->m_plugin->QSPCellDestroy)
        cell->m_column->m_plugin->QSPCellDestroy(handle);
}

void CGridModel::ApplyEditedText(int r, int c, const std::string& text)
{
    CGridCell* cell = GetCell(r, c);
    if (!cell) {
        SetItemText(r, c, text);
        return;
    }
    if (cell->m_exStates & kExSymbolCell) {
        std::string s = text;
        if (s.size() > 1 && s[0] == '.')
            s.erase(0, 1);
        SetRowSymbol(r, TrimBlanks(s));
        return;
    }
    // ". " names no symbol: it is the cell's text, as a lone "." is, and the row keeps its own.
    if (text.size() > 1 && text[0] == '.' && NamesASymbol(text.substr(1))) {
        SetRowSymbol(r, TrimBlanks(text.substr(1)));
        return;
    }
    cell->m_text = text;   // before binding: a user cell rebinds from its own text
    SetCellFormula(cell, text, false);
    SetModified();
    CellNeedsPaint(r, c);
    // Cells of the row that read this one (Col(), ColNamed()) take the new text at once, even
    // while the row's prices stand still.
    if (CGridRow* row = GetRowRecord(r); row && cell->m_column && cell->m_column->m_kind == kColUser)
        NotifyRowSubscriptions(*row);
}

std::string CGridModel::GetColumnHelpUrl(int c) const
{
    const CGridColumn* col = GetColumnRecord(c);
    if (m_rows.empty() || !col || col->m_kind != kColPlugin || !col->m_plugin || !col->m_pluginColumn)
        return {};
    return col->m_plugin->GetHelpUrl(col->m_pluginColumn);
}

void CGridModel::SetColumnColourRules(int c, const CColorRuleSet& source)
{
    CGridColumn* col = GetColumnRecord(c);
    if (m_rows.empty() || !col)
        return;
    col->m_colorRules = std::make_unique<CColorRuleSet>(CColorRuleSet::CopyInEvaluationOrder(source));
    SetModified();
    LayoutChanged();
}

// --- request queue -----------------------------------------------------------------------

void CGridModel::SubmitRequest(CGridCell* cell, int kind, const std::string& text)
{
    if (!cell)
        return;
    if (kind == kReqBindFormula) {
        BindFormulaNow(cell, text);
        return;
    }
    if (kind == kReqRecreatePluginCell) {
        RemoveRequestsForCell(cell);
        if (cell->m_column && cell->m_column->m_plugin && cell->m_pluginCell)
            DestroyPluginCell(cell);
        if (cell->m_column && cell->m_column->m_plugin && cell->m_column->m_plugin->QSPGetFlags)
            cell->m_column->m_plugin->QSPGetFlags();
        CreatePluginCell(cell);
        return;
    }
    std::lock_guard lock(m_queueLock);
    m_queue.push_back({cell, kind, text});
}

bool CGridModel::CanProcessRequests() const
{
    return !(Services().requestsHeld && Services().requestsHeld());
}

bool CGridModel::ProcessRequestQueue(int budgetMs)
{
    if (!CanProcessRequests())
        return false;
    auto now = [] { return Services().ticks ? Services().ticks() : SteadyMs(); };
    // A turn with any time at all moves at least one request, however the clock stands: the
    // idle handler gives each grid a turn on every pass, and a turn must be progress.
    if (budgetMs <= 0)
        return true;
    const std::int64_t deadline = now() + budgetMs;
    for (;;) {
        Request item{nullptr, 0, {}};
        {
            std::lock_guard lock(m_queueLock);
            if (m_queue.empty())
                return false;
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The plug-in is called outside the lock: it may call back into the grid.
        if (item.kind == kReqCreatePluginCell && item.cell && !item.cell->m_pluginCell)
            CreatePluginCell(item.cell);
        size_t left;
        {
            std::lock_guard lock(m_queueLock);
            left = m_queue.size();
        }
        if (left == 0)
            return false;
        if (now() >= deadline)
            return true;
    }
}

int CGridModel::GetPendingRequestCount() const
{
    std::lock_guard lock(m_queueLock);
    return int(m_queue.size());
}

void CGridModel::RemoveRequestsForCell(CGridCell* cell)
{
    std::lock_guard lock(m_queueLock);
    std::erase_if(m_queue, [cell](const Request& r) { return r.cell == cell; });
}

// --- sorting -----------------------------------------------------------------------------

// What a row's cell sorts by, read once per sort.
struct CGridModel::SortValue {
    bool missing = false;
    bool hasFormula = false;
    bool empty = false;
    int rank = 0;          // user texts: 0 number, 1 date or time, 2 other text
    double number = 0.0;   // plug-in sort value, formula value or the number of a text
    qint64 date = 0;
    std::string text;
    bool textResult = false;
};

CGridModel::SortValue CGridModel::MakeSortValue(int c, int r) const
{
    SortValue v;
    const CGridCell* cell = GetCell(r, c);
    const CGridColumn* col = GetColumnRecord(c);
    if (!cell || !col) {
        v.missing = true;
        return v;
    }
    if (col->m_kind == kColPlugin) {
        if (col->m_plugin && col->m_plugin->QSPCellSortValue)
            v.number = col->m_plugin->QSPCellSortValue(col->m_pluginColumn, cell->m_pluginCell);
        return v;
    }
    v.hasFormula = cell->m_formula != nullptr;
    if (cell->m_formula) {
        cell->m_formula->ReadValue(&v.number);
        v.textResult = cell->m_formula->GivesText();
        if (col->m_kind == kColFormula && v.number == 0.0)
            v.text = cell->m_formula->GetValueText();
        return v;
    }
    if (col->m_kind == kColFormula)
        return v;
    v.text = cell->m_text;
    v.empty = v.text.empty();
    if (v.empty)
        return v;
    const int k = ClassifySortText(v.text);
    v.rank = k >= 0 ? 0 : (k == -2 ? 1 : 2);
    if (v.rank == 0) {
        v.number = RecordAtof(k == 1 ? std::string_view(v.text).substr(1) : std::string_view(v.text));
    } else if (v.rank == 1) {
        const QString t = QString::fromStdString(v.text);
        QDateTime d = QLocale().toDateTime(t, QLocale::ShortFormat);
        if (!d.isValid())
            d = QDateTime(QDate::fromString(t, "M/d/yyyy"), QTime(0, 0));
        if (!d.isValid())
            d = QDateTime(QDate(2000, 1, 1), QTime::fromString(t, "H:mm"));
        v.date = d.isValid() ? d.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    }
    return v;
}

int CGridModel::CompareSortValues(int c, const SortValue& a, const SortValue& b, int ascending) const
{
    auto order = [ascending](const auto& x, const auto& y) {
        const int r = x < y ? -1 : (y < x ? 1 : 0);
        return ascending ? r : -r;
    };
    // A missing cell sorts after a present one in either direction.
    if (a.missing || b.missing)
        return a.missing == b.missing ? 0 : (a.missing ? 1 : -1);
    const int kind = GetColumnRecord(c)->m_kind;
    if (kind == kColPlugin)
        return order(a.number, b.number);
    if (a.hasFormula != b.hasFormula)
        return a.hasFormula ? -1 : 1;
    if (kind == kColFormula) {
        if (!a.hasFormula)
            return 0;
        if (a.number == 0.0 && b.number == 0.0 && (a.textResult || b.textResult))
            return order(a.text, b.text);
        return order(a.number, b.number);
    }
    if (a.hasFormula)
        return order(a.number, b.number);
    // Empty texts stay at the bottom in both directions.
    if (a.empty != b.empty)
        return a.empty ? 1 : -1;
    if (a.empty)
        return 0;
    // A total order: the class ranks first (numbers, dates, other texts), so that a mixed
    // column never gives comparisons that are not transitive.
    if (a.rank != b.rank)
        return order(a.rank, b.rank);
    if (a.rank == 0)
        return order(a.number, b.number);
    if (a.rank == 1 && a.date != b.date)
        return order(a.date, b.date);
    return order(std::strcmp(a.text.c_str(), b.text.c_str()), 0);
}

int CGridModel::CompareCells(int c, int a, int b, int ascending) const
{
    if (!GetColumnRecord(c))
        return 0;
    return CompareSortValues(c, MakeSortValue(c, a), MakeSortValue(c, b), ascending);
}

int CGridModel::CompareRows(int a, int b) const
{
    for (const GridSortKey& k : m_sortKeys)
        if (const int r = CompareCells(k.column, a, b, k.ascending))
            return r;
    return 0;
}

bool CGridModel::SortRows()
{
    if (m_busy || m_sortKeys.empty())
        return false;
    // Stable and iterative: the rows are ordered by index with a merge sort, so a large, already
    // ordered sheet costs n log n and never deep recursion. Each row's keys are read once.
    const int first = m_fixedRows;
    const int n = SortedRowEnd() - first;
    if (n < 2)
        return false;
    std::vector<GridSortKey> keys;
    for (const GridSortKey& k : m_sortKeys)
        if (GetColumnRecord(k.column))
            keys.push_back(k);
    std::vector<std::vector<SortValue>> values(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        values[k].reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            values[k].push_back(MakeSortValue(keys[k].column, first + i));
    }
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (size_t k = 0; k < keys.size(); ++k)
            if (const int r = CompareSortValues(keys[k].column, values[k][size_t(a)], values[k][size_t(b)],
                                                keys[k].ascending))
                return r < 0;
        return false;
    });
    for (int& o : order)
        o += first;
    bool changed = false;
    std::vector<std::unique_ptr<RowData>> sorted;
    sorted.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        changed |= order[size_t(i)] != first + i;
        sorted.push_back(std::move(m_rows[size_t(order[size_t(i)])]));
    }
    for (int i = 0; i < n; ++i)
        m_rows[size_t(first + i)] = std::move(sorted[size_t(i)]);
    if (changed) {
        ResetCellStates();
        LayoutChanged();
    }
    return changed;
}

int CGridModel::FindSortKey(int c) const
{
    for (size_t i = 0; i < m_sortKeys.size(); ++i)
        if (m_sortKeys[i].column == c)
            return int(i);
    return -1;
}

void CGridModel::RemoveSortKey(int c)
{
    std::erase_if(m_sortKeys, [c](const GridSortKey& k) { return k.column == c; });
}

void CGridModel::SetSortColumn(int c)
{
    if (!IsDataColumn(c))
        return;
    m_sortKeys = {{c, 1}};
}

bool CGridModel::SortsOnHeadingClick(int c) const
{
    return m_settings.sortOnClick && c >= 0 && c < GetColumnCount() && !(c == 0 && ShowsRowNumbers());
}

void CGridModel::SortOnHeadingClick(int c, bool ctrl)
{
    if (!SortsOnHeadingClick(c))
        return;
    const auto before = m_sortKeys;
    const int at = FindSortKey(c);
    if (ctrl) {
        if (at < 0)
            m_sortKeys.push_back({c, 1});
        else if (m_sortKeys[size_t(at)].ascending)
            m_sortKeys[size_t(at)].ascending = 0;
        else
            m_sortKeys.erase(m_sortKeys.begin() + at);
    } else if (m_sortKeys.size() == 1 && at == 0) {
        if (m_sortKeys[0].ascending)
            m_sortKeys[0].ascending = 0;
        else
            m_sortKeys.clear();
    } else {
        m_sortKeys = {{c, 1}};
    }
    // The sort keys are kept with the grid: a click that changed them changed the grid.
    if (m_sortKeys != before)
        SetModified();
    SortRows();
    LayoutChanged();
}

// --- focus and selection -----------------------------------------------------------------

GridCellId CGridModel::MoveFocusTo(int r, int c)
{
    const GridCellId old = m_focus;
    if (old == GridCellId{r, c})
        return old;
    if (GetCell(old.row, old.col))
        NotifyParent(old.row, old.col, -103);
    PlaceFocus({r, c});
    if (GetCell(r, c))
        NotifyParent(r, c, -102);
    return old;
}

void CGridModel::PlaceFocus(const GridCellId& now)
{
    const GridCellId old = m_focus;
    if (CGridCell* cell = GetCell(old.row, old.col))
        cell->m_state &= ~kCellFocused;
    m_focus = now;
    if (CGridCell* cell = GetCell(now.row, now.col))
        cell->m_state |= kCellFocused;
    // A heading shows the focus when the focus row or column is its own (GetFixedCellLook).
    for (const GridCellId& at : {old, now}) {
        CellNeedsPaint(at.row, at.col);
        if (old.col != now.col)
            for (int r = 0; r < m_fixedRows; ++r)
                CellNeedsPaint(r, at.col);
        if (old.row != now.row)
            for (int c = 0; c < GetFixedColumnCount(); ++c)
                CellNeedsPaint(at.row, c);
    }
}

void CGridModel::SelectRange(const GridRange& range)
{
    if (!m_settings.selectionEnabled)
        return;
    for (auto it = m_selected.begin(); it != m_selected.end();) {
        const auto [r, c] = *it;
        if (!range.Contains(r, c) && !m_savedSelection.count({r, c})) {
            if (CGridCell* cell = GetCell(r, c))
                cell->m_state &= ~kCellSelected;
            CellNeedsPaint(r, c);
            it = m_selected.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [r, c] : m_savedSelection)
        if (CGridCell* cell = GetCell(r, c); cell && !(cell->m_state & kCellSelected)) {
            cell->m_state |= kCellSelected;
            m_selected.insert({r, c});
            CellNeedsPaint(r, c);
        }
    if (!range.IsValid())
        return;
    for (int r = range.minRow; r <= range.maxRow && r < GetRowCount(); ++r)
        for (int c = range.minCol; c <= range.maxCol && c < GetColumnCount(); ++c)
            if (CGridCell* cell = GetCell(r, c); cell && !(cell->m_state & kCellSelected)) {
                cell->m_state |= kCellSelected;
                m_selected.insert({r, c});
                CellNeedsPaint(r, c);
            }
}

void CGridModel::ClearSelection()
{
    // What a Ctrl-click kept goes too: its cells may no longer be where they were.
    m_savedSelection.clear();
    SelectRange({});
    m_selected.clear();
    const GridCellId f = m_focus;
    MoveFocusTo(-1, -1);
    MoveFocusTo(f.row, f.col);
}

GridRange CGridModel::SelectionBounds() const
{
    if (m_selected.empty())
        return {GetRowCount(), GetColumnCount(), -1, -1};
    GridRange g{INT32_MAX, INT32_MAX, -1, -1};
    for (const auto& [r, c] : m_selected) {
        g.minRow = std::min(g.minRow, r);
        g.minCol = std::min(g.minCol, c);
        g.maxRow = std::max(g.maxRow, r);
        g.maxCol = std::max(g.maxCol, c);
    }
    return g;
}

// --- alert links and headings ------------------------------------------------------------

CGridAlertLink* CGridModel::AddAlertLink(const std::string& name, const std::string& wave, bool hidden)
{
    auto link = std::make_unique<CGridAlertLink>();
    link->m_name = name;
    link->m_wave = wave;
    link->m_hidden = hidden ? 1 : 0;
    CGridAlertLink* raw = link.get();
    m_alertLinks.push_back(std::move(link));
    if (!hidden) {
        InsertRow(std::string(), GetRowCount() > 1 ? 1 : -1, false);
        ++m_fixedRows;
        LayoutChanged();
    }
    return raw;
}

CGridAlertLink* CGridModel::GetVisibleAlertLink(int n) const
{
    if (n < 1)
        return nullptr;
    int seen = 0;
    for (const auto& l : m_alertLinks)
        if (!l->m_hidden && ++seen == n)
            return l.get();
    return nullptr;
}

void CGridModel::AlertLinkColumnsFromText(CGridAlertLink* link, const std::string& text)
{
    if (!link || text.empty())
        return;
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t comma = text.find(',', pos);
        const std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        const int c = RecordAtoi(item) + FirstDataColumn();
        CGridAlertLink::Condition cond;
        cond.key = GetCell(0, c);
        cond.state = 2;
        link->m_conditions.push_back(cond);
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
}

void CGridModel::AlertLinkStatesFromText(CGridAlertLink* link, const std::string& text)
{
    if (!link)
        return;
    size_t pos = 0;
    for (size_t i = 0; i < link->m_conditions.size() && pos <= text.size(); ++i) {
        const size_t comma = text.find(',', pos);
        const std::string item = RecordUpper(TrimBlanks(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
        if (item == "T")
            link->m_conditions[i].state = 0;
        else if (item == "F")
            link->m_conditions[i].state = 1;
        else if (item == "OFF")
            link->m_conditions[i].state = 2;
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
}

std::string CGridModel::AlertLinkColumnsText(const CGridAlertLink& link) const
{
    std::string out;
    for (const auto& cond : link.m_conditions) {
        int column = -1;
        for (int c = FirstDataColumn(); c < GetColumnCount(); ++c)
            if (cond.key && GetCell(0, c) == cond.key)
                column = c;
        if (column < 0)
            continue;
        if (!out.empty())
            out += ",";
        out += std::to_string(column - FirstDataColumn());
    }
    return out;
}

std::string CGridModel::AlertLinkStatesText(const CGridAlertLink& link)
{
    std::string out;
    for (const auto& cond : link.m_conditions) {
        if (!out.empty())
            out += ",";
        out += cond.state == 0 ? "T" : cond.state == 1 ? "F" : "Off";
    }
    return out;
}

void CGridModel::SetShowColHeader(bool on)
{
    const bool shown = ShowsRowNumbers();
    m_settings.showColHeader = on;
    if (on == shown)
        return;
    if (on) {
        // The number column is column 0, before any anchored column.
        if (InsertColumnRecord(GetColumnCount() > 0 ? 0 : -1, GridColumnDesc{}) >= 0) {
            SetColumnZones(m_headingColumns + 1, m_anchoredColumns);
            AutoSizeColumn(0);
        }
    } else if (m_headingColumns > 0) {
        // Anchored columns follow it and stay.
        DeleteColumn(0, true);
    }
    LayoutChanged();
}

void CGridModel::SetShowRowHeader(bool on)
{
    const bool shown = ShowsColumnLetters();
    m_settings.showRowHeader = on;
    if (on == shown)
        return;
    // The letters row is the last fixed row: it goes in below the heading and alert-link rows,
    // so no symbol row is turned into it and none is deleted with it.
    if (on) {
        InsertRow(std::string(), m_fixedRows < GetRowCount() ? m_fixedRows : -1, false);
        ++m_fixedRows;
    } else if (m_fixedRows > 0) {
        DeleteRow(m_fixedRows - 1);
    }
    LayoutChanged();
}
