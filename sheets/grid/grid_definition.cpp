#include "sheets/grid/grid_definition.h"
#include "util/record_section.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

#include "util/text_record.h"
#include "formula/library_file.h"
#include "sheets/column_providers.h"
#include "sheets/grid/grid_model.h"

namespace {

bool (*g_cancelled)() = nullptr;
void (*g_pump)() = nullptr;
void (*g_detail)(const std::string&) = nullptr;

bool Cancelled() { return g_cancelled && g_cancelled(); }
void Pump()
{
    if (g_pump)
        g_pump();
}

std::string TrimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

GridColor Colour(const std::string& line) { return tq_formula_files::ParseWord32(TextAfterEquals(line)); }

void WriteColour(QIODevice& f, const char* key, GridColor c)
{
    WriteRecordLine(f, "%s=%lu\n", key, (unsigned long)c);
}

// --- binary row records -------------------------------------------------------------------

class RecordWriter {
public:
    void Int(std::int32_t v) { Put(&v, 4); }
    void Double(double v) { Put(&v, 8); }
    QByteArray bytes;

private:
    void Put(const void* p, int n)
    {
        // Little-endian on every host the program runs on; qToLittleEndian keeps it so.
        char b[8];
        if (n == 4) {
            std::int32_t v;
            std::memcpy(&v, p, 4);
            qToLittleEndian(v, b);
        } else {
            double v;
            std::memcpy(&v, p, 8);
            qToLittleEndian(v, b);
        }
        bytes.append(b, n);
    }
};

class RecordReader {
public:
    explicit RecordReader(QByteArray data) : m_data(std::move(data)) {}
    // Bytes past the end read as zero: a short record is zero-filled.
    std::int32_t Int()
    {
        char b[4] = {};
        Take(b, 4);
        return qFromLittleEndian<std::int32_t>(b);
    }
    double Double()
    {
        char b[8] = {};
        Take(b, 8);
        return qFromLittleEndian<double>(b);
    }

private:
    void Take(char* b, int n)
    {
        const int avail = std::max(0, std::min<int>(n, int(m_data.size()) - m_pos));
        std::memcpy(b, m_data.constData() + m_pos, size_t(avail));
        m_pos += n;
    }
    QByteArray m_data;
    int m_pos = 0;
};

void WriteRowRecord(RecordWriter& w, int index, const CGridRow& r)
{
    w.Int(index);
    w.Int(r.m_long);
    w.Int(r.m_shares);
    w.Int(r.m_multiplier);
    w.Double(r.m_basis);
    w.Double(r.m_stop);
    w.Double(r.m_commission);
    w.Int(r.m_position);
    w.Double(r.m_entryDate);
    w.Double(r.m_exitDate);
    w.Double(r.m_buyOver);
    w.Double(r.m_buyUnder);
    w.Double(r.m_sellOver);
    w.Double(r.m_sellUnder);
    w.Double(r.m_exitPrice);
}

int RowRecordSize(double version)
{
    return version < 3.0 ? 60 : (version < 3.1 ? 92 : 100);
}

void ReadRowFields(RecordReader& rd, CGridRow& r, double version)
{
    r.m_long = rd.Int();
    r.m_shares = rd.Int();
    r.m_multiplier = rd.Int();
    r.m_basis = rd.Double();
    r.m_stop = rd.Double();
    r.m_commission = rd.Double();
    r.m_position = rd.Int();
    r.m_entryDate = rd.Double();
    r.m_exitDate = rd.Double();
    if (version >= 3.0) {
        r.m_buyOver = rd.Double();
        r.m_buyUnder = rd.Double();
        r.m_sellOver = rd.Double();
        r.m_sellUnder = rd.Double();
    }
    if (version >= 3.1)
        r.m_exitPrice = rd.Double();
}

// A symbol that would read back as a row marker is not written as such (it is written as an empty
// row, never as a total row). One that would read as a section line is written escaped instead
// (EscapeRecordTextLine) and reads back as it was.
bool IsSymbolMarker(const std::string& s)
{
    return RowFlagsOfLine(s) != 0 || s == "<blank>";
}

// The line of the symbol list that stands for a row.
std::string SymbolsLineOfRow(const CGridRow& row)
{
    if (!row.IsOrdinary())
        return TotalRowMarker(row.m_flags);
    const std::string sym = TrimBlanks(SanitizeRecordText(row.m_symbol));
    return sym.empty() || IsSymbolMarker(sym) ? std::string("<blank>") : EscapeRecordTextLine(sym);
}

// Which rows of the symbol list are headings: rows that show a text and stand for no symbol (a
// heading line of an imported list). The list itself holds a heading as a plain line, as older
// files and other readers expect it; the basics key "HeadingRows" names those rows, by their
// grid row index as the custom cells and the row records do. A reader that does not know the key
// skips it and reads the headings as symbols, as it always did; an empty row needs no mark,
// since an empty row binds nothing however it is read.
bool IsMarkedHeading(const CGridRow& row)
{
    return row.IsOrdinary() && !row.IsSymbolRow() && SymbolsLineOfRow(row) != "<blank>";
}

std::string HeadingRowsText(CGridModel& g)
{
    std::string out;
    for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
        if (const CGridRow* row = g.GetRowRecord(r); row && IsMarkedHeading(*row)) {
            if (!out.empty())
                out += ",";
            out += std::to_string(r);
        }
    return out;
}

} // namespace

std::vector<int> HeadingRowsOfText(std::string_view text, int rows)
{
    std::vector<int> headings;
    for (size_t start = 0; start <= text.size();) {
        const size_t comma = std::min(text.find(',', start), text.size());
        std::string_view item = text.substr(start, comma - start);
        const size_t first = item.find_first_not_of(" \t");
        item = first == std::string_view::npos ? std::string_view() : item.substr(first);
        if (!item.empty()) {
            const int row = RecordAtoi(item);
            if (row >= 0 && (rows < 0 || row < rows))
                headings.push_back(row);
        }
        start = comma + 1;
    }
    // The writer lists them ascending: sorting is then only the check.
    if (!std::is_sorted(headings.begin(), headings.end()))
        std::sort(headings.begin(), headings.end());
    headings.erase(std::unique(headings.begin(), headings.end()), headings.end());
    return headings;
}

namespace {

// A line of the symbol list becomes a row at the end of the grid: a total row for its marker, an
// empty row for "<blank>", a heading where the basics named its row, else a symbol row.
void AppendSymbolsLine(CGridModel& g, const std::string& line, const std::vector<int>& headings)
{
    if (line == "<blank>") {
        g.InsertRow(std::string());
        return;
    }
    const int flags = RowFlagsOfLine(line);
    const bool heading = flags == 0 && std::binary_search(headings.begin(), headings.end(), g.GetRowCount());
    std::string text = UnescapeRecordTextLine(line);
    if (flags == 0 && g_detail)
        g_detail(text);
    g.InsertRow(std::move(text), -1, !heading, heading ? int(kRowUnbound) : flags);
}

void WriteCustomAlertPart(QIODevice& f, const CGridColumn& col)
{
    WriteRecordLine(f, col.m_customAlerts ? "[CustomAlerts]\n" : "[NoCustomAlerts]\n");
    WriteColour(f, "AlertTrueBG", col.m_alertTrueBG);
    WriteColour(f, "AlertTrueFG", col.m_alertTrueFG);
    WriteColour(f, "AlertFalseBG", col.m_alertFalseBG);
    WriteColour(f, "AlertFalseFG", col.m_alertFalseFG);
    WriteRecordLine(f, "AlertTrueText=%s\n", col.m_alertTrueText);
    WriteRecordLine(f, "AlertFalseText=%s\n", col.m_alertFalseText);
    WriteRecordLine(f, "TrueAlertWave=%s\n", col.m_trueWave);
    WriteRecordLine(f, "FalseAlertWave=%s\n", col.m_falseWave);
    WriteYesNoLine(f, "NotifyTrueAlert", col.m_notifyTrue != 0);
    WriteYesNoLine(f, "NotifyFalseAlert", col.m_notifyFalse != 0);
}

// Column values gathered by the readers before the column is appended.
struct ColumnValues {
    std::string title, expression, guid, parms;
    std::uint32_t exStates = 0;
    int align = 0, format = 7, decimals = 2;
    std::unique_ptr<CColorRuleSet> rules;
    CGridColumn alerts;   // custom-alert fields, AutoReset and OverrideAlertFormatting
};

bool ReadCustomAlertKey(const std::string& key, const std::string& line, CGridColumn& a)
{
    if (key == "ALERTTRUEBG") a.m_alertTrueBG = Colour(line);
    else if (key == "ALERTTRUEFG") a.m_alertTrueFG = Colour(line);
    else if (key == "ALERTFALSEBG") a.m_alertFalseBG = Colour(line);
    else if (key == "ALERTFALSEFG") a.m_alertFalseFG = Colour(line);
    else if (key == "ALERTTRUETEXT") a.m_alertTrueText = TextAfterEquals(line);
    else if (key == "ALERTFALSETEXT") a.m_alertFalseText = TextAfterEquals(line);
    else if (key == "TRUEALERTWAVE") a.m_trueWave = TextAfterEquals(line);
    else if (key == "FALSEALERTWAVE") a.m_falseWave = TextAfterEquals(line);
    else if (key == "NOTIFYTRUEALERT") a.m_notifyTrue = IsYesText(TextAfterEquals(line));
    else if (key == "NOTIFYFALSEALERT") a.m_notifyFalse = IsYesText(TextAfterEquals(line));
    else if (key == "AUTORESET") a.m_autoReset = IsYesText(TextAfterEquals(line));
    else if (key == "[NOCUSTOMALERTS]") a.m_customAlerts = 0;
    else if (key == "[CUSTOMALERTS]") a.m_customAlerts = 1;
    else return false;
    return true;
}

void ApplyAlertFields(CGridColumn& col, const CGridColumn& a)
{
    col.m_customAlerts = a.m_customAlerts;
    col.m_alertTrueBG = a.m_alertTrueBG;
    col.m_alertTrueFG = a.m_alertTrueFG;
    col.m_alertFalseBG = a.m_alertFalseBG;
    col.m_alertFalseFG = a.m_alertFalseFG;
    col.m_alertTrueText = a.m_alertTrueText;
    col.m_alertFalseText = a.m_alertFalseText;
    col.m_trueWave = a.m_trueWave;
    col.m_falseWave = a.m_falseWave;
    col.m_notifyTrue = a.m_notifyTrue;
    col.m_notifyFalse = a.m_notifyFalse;
    col.m_autoReset = a.m_autoReset;
    col.m_overrideAlertFormatting = a.m_overrideAlertFormatting;
}

void SetHeadingStates(CGridModel& g, int c, std::uint32_t exStates)
{
    if (CGridCell* h = g.GetCell(0, c))
        h->m_exStates = exStates;
}

// A grid being read runs none of its timed passes over rows half read. However the read ends (to
// its last block, at the loading window's Cancel, or short of a damaged section's end), the window
// keeps what was read and runs again: its cells follow the market and it sorts at the rate read.
class GridTimersPaused {
public:
    explicit GridTimersPaused(CGridModel& g) : m_grid(g) { g.StopGridTimers(); }
    ~GridTimersPaused() { m_grid.RestartGridTimers(); }
    GridTimersPaused(const GridTimersPaused&) = delete;
    GridTimersPaused& operator=(const GridTimersPaused&) = delete;

private:
    CGridModel& m_grid;
};

// What the start of a definition tells its end.
struct LoadState {
    // First, so that it ends last: after everything else the read left.
    std::optional<GridTimersPaused> paused;
    double version = 3.1;
    bool keepRows = false, ownRows = true;
    bool positional = false;
    std::string aheadLine;             // a line read ahead of its section by the column reader
    bool haveAhead = false;
    int sortState = 0, sortColumn = -1, rows = -1;
    std::vector<int> headingRows;      // the rows of the symbol list that are headings, ascending
    std::string headingRowsText;       // the basics' last "HeadingRows" value, read once they end
    GridCellId cur;
    bool showColHeader = false, showRowHeader = false;
    std::vector<GridSortKey> sortKeys;
    // The rows a style load keeps, each whole: its kind (a total row stays a total row), its own
    // record (position, targets, note) and the texts typed into its cells. The style's rows
    // replace none of them.
    struct KeptCell {
        int column = 0, kind = 0;
        std::string text;
    };
    struct KeptRow {
        std::string symbol;
        int flags = 0;
        std::unique_ptr<CGridRow> record = std::make_unique<CGridRow>(nullptr, std::string(), 0);
        std::vector<KeptCell> cells;
    };
    std::vector<KeptRow> remembered;
    // The records of the fixed rows (the heading row's among them): the sheet stores them with its
    // rows', so a style saved from the sheet and loaded back leaves what it stores as it was.
    std::vector<std::unique_ptr<CGridRow>> fixedRecords;
};

// What a kept row's record brings back: its position, targets, note and dates, and its hot-list
// figures.
void KeepRecord(const CGridRow& from, CGridRow& to)
{
    to.CopyPositionFieldsFrom(from);
    to.m_hotListBasis = from.m_hotListBasis;
    to.m_hotListRank = from.m_hotListRank;
}

void RememberRows(const CGridModel& g, LoadState& st)
{
    for (int r = 0; r < g.GetFixedRowCount() && r < g.GetRowCount(); ++r)
        if (const CGridRow* row = g.GetRowRecord(r)) {
            auto& kept = st.fixedRecords.emplace_back(std::make_unique<CGridRow>(nullptr, std::string(), 0));
            KeepRecord(*row, *kept);
        }
    for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r) {
        LoadState::KeptRow& kept = st.remembered.emplace_back();
        kept.symbol = g.GetRowSymbol(r);
        if (const CGridRow* row = g.GetRowRecord(r)) {
            kept.flags = row->m_flags;
            KeepRecord(*row, *kept.record);
        }
        for (int c = g.FirstDataColumn(); c < g.GetColumnCount(); ++c) {
            const CGridCell* cell = g.GetCell(r, c);
            const CGridColumn* column = g.GetColumnRecord(c);
            if (cell && column && !cell->m_text.empty() && !(cell->m_exStates & kExSymbolCell))
                kept.cells.push_back({c, column->m_kind, cell->m_text});
        }
    }
}

// A kept row comes back with what it held; a typed text returns to the column at its place only
// while that column is still of the kind it was typed into, never into a column the style made
// something else.
void RestoreRow(CGridModel& g, const LoadState::KeptRow& kept)
{
    const int r = g.InsertRow(kept.symbol, -1, true, kept.flags);
    CGridRow* row = r >= 0 ? g.GetRowRecord(r) : nullptr;
    if (!row)
        return;
    KeepRecord(*kept.record, *row);
    for (const LoadState::KeptCell& kc : kept.cells) {
        const CGridColumn* column = kc.column < g.GetColumnCount() ? g.GetColumnRecord(kc.column) : nullptr;
        CGridCell* cell = column && column->m_kind == kc.kind ? g.GetCell(r, kc.column) : nullptr;
        if (cell && !(cell->m_exStates & kExSymbolCell)) {
            cell->m_text = kc.text;
            g.SetCellFormula(cell, kc.text, false);
        }
    }
}

void StartLoad(CGridModel& g, LoadState& st)
{
    if (st.keepRows && st.ownRows && g.FindSymbolColumn() >= 0)
        RememberRows(g, st);
    // The rate is the file's or none: a definition without one does not sort on the old grid's.
    g.m_settings.autoSortRate = 0;
    // Likewise the row-height lock: a definition without its line reads locked, as it always has,
    // not as free as a new sheet starts.
    g.m_settings.allowRowResize = 0;
    st.paused.emplace(g);
    g.DeleteAllItems();
    g.SetRowCount(1);
    g.SetFixedRowCount(1);
}

void FinishLoad(CGridModel& g, QIODevice& f, LoadState& st);

std::string NextLine(QIODevice& f, LoadState& st)
{
    if (!st.haveAhead)
        return ReadRecordLine(f);
    st.haveAhead = false;
    return std::move(st.aheadLine);
}

void PutBack(LoadState& st, std::string line)
{
    st.aheadLine = std::move(line);
    st.haveAhead = true;
}

// The "Column=" line and the section line of the next column record, the section upper-cased.
// A record without a section (an older writer left one for a column it could not describe)
// adds no column and the reader stays on the record that follows; a line after the last column
// record ends the records early and is left for the alert-link count. Empty when the records end.
std::string NextColumnSection(QIODevice& f, LoadState& st, bool* ended)
{
    const std::string head = NextLine(f, st);
    if (UpperKeyOfLine(head) != "COLUMN") {
        PutBack(st, head);
        *ended = true;
        return {};
    }
    std::string section = ReadRecordLine(f);
    const std::string key = UpperKeyOfLine(section);
    if (key == "COLUMN" || key == "NUMALERTLINKS") {
        PutBack(st, std::move(section));
        return {};
    }
    return RecordUpper(section);
}

} // namespace

void SetGridLoadProgress(bool (*cancelled)(), void (*pump)(), void (*detail)(const std::string&))
{
    g_cancelled = cancelled;
    g_pump = pump;
    g_detail = detail;
}

bool OpensGridDefinitionBlock(const std::string& opening, const std::string& lineBefore)
{
    // As SaveGridDefinition writes them (the positional form of older versions has the same).
    static const char* const blocks[] = {"[Formula]", "[User]", "[Interval]", "[CFR]", "[NoCFR]",
                                         "[CustomAlerts]", "[NoCustomAlerts]", "[Symbols]",
                                         "[CustomCells]", "[RowHeight]"};
    if (opening == "[Plugin]")
        return UpperKeyOfLine(lineBefore) == "COLUMN";
    return std::any_of(std::begin(blocks), std::end(blocks), [&](const char* b) { return opening == b; });
}

void SaveGridDefinition(CGridModel& g, QIODevice& f, int flags)
{
    const GridSettings& s = g.m_settings;
    WriteRecordLine(f, "GridVersion=3.10\n");
    WriteRecordLine(f, "<GridBasics>\n");
    const std::pair<const char*, GridColor> colours[] = {
        {"WindowText", s.windowText}, {"WindowColour", s.window}, {"3DFace", s.face3D},
        {"Shadow", s.shadow}, {"SelTextColour", s.selText}, {"SelTextBkColour", s.selTextBk},
        {"EmptyColour", s.emptyColour}, {"TextColour", s.textColour}, {"TextBkColour", s.textBkColour},
        {"AltTextColour", s.altTextColour}, {"AltTextBkColour", s.altTextBkColour},
        {"BkColour", s.bkColour}, {"FixedTextColour", s.fixedTextColour},
        {"FixedBkColour", s.fixedBkColour}, {"GridColour", s.gridColour}, {"ChangeBG", s.changeBG},
        {"ChangeFG", s.changeFG}, {"SubTotalFG", s.subTotalFG}, {"SubTotalBG", s.subTotalBG},
        {"GrandTotalFG", s.grandTotalFG}, {"GrandTotalBG", s.grandTotalBG},
        {"AlertTrueBG", s.alertTrueBG}, {"AlertTrueFG", s.alertTrueFG},
        {"AlertFalseBG", s.alertFalseBG}, {"AlertFalseFG", s.alertFalseFG}};
    for (const auto& [key, value] : colours)
        WriteColour(f, key, value);
    WriteRecordLine(f, "AlertTrueText=%s\n", s.alertTrueText);
    WriteRecordLine(f, "AlertFalseText=%s\n", s.alertFalseText);
    WriteRecordLine(f, "DefaultTrueAlertWave=%s\n", s.defaultTrueAlertWave);
    WriteRecordLine(f, "DefaultFalseAlertWave=%s\n", s.defaultFalseAlertWave);
    WriteYesNoLine(f, "DefaultNotifyTrueAlert", s.notifyTrue != 0);
    WriteYesNoLine(f, "DefaultNotifyFalseAlert", s.notifyFalse != 0);
    WriteFontLine(f, "GridFont", s.font);
    WriteRecordLine(f, "RowAltRate=%d\n", s.rowAltRate);
    WriteRecordLine(f, "GridLines=%d\n", s.gridLines);
    WriteYesNoLine(f, "SortOnClick", s.sortOnClick != 0);
    WriteYesNoLine(f, "ShowUpdates", true);
    WriteYesNoLine(f, "AllowRowResize", s.allowRowResize != 0);
    WriteRecordLine(f, "Rows=%d\n", g.GetRowCount());
    WriteRecordLine(f, "FixedRows=%d\n", g.GetFixedRowCount());
    WriteRecordLine(f, "Cols=%d\n", g.GetColumnCount());
    // Anchored columns are stored as ordinary column records marked in their ExStates: only the
    // blank heading column of ShowColHeader is left out, so no column is lost.
    const int firstStored = g.FirstDataColumn();
    WriteRecordLine(f, "FixedCols=%d\n", firstStored);
    WriteRecordLine(f, "CurCell=%d,%d\n", g.GetFocusCell().row, g.GetFocusCell().col);
    for (const GridSortKey& k : g.m_sortKeys)
        WriteRecordLine(f, "SortInfo=%d,%d\n", k.column, k.ascending);
    WriteRecordLine(f, "AutoSortRate=%d\n", s.autoSortRate);
    WriteYesNoLine(f, "AutoSort", s.autoSort != 0);
    WriteYesNoLine(f, "ShowColHeader", g.ShowsRowNumbers());
    WriteYesNoLine(f, "ShowRowHeader", g.ShowsColumnLetters());
    WriteColour(f, "CurCellColorBG", s.curCellColorBG);
    WriteColour(f, "CurCellColorFG", s.curCellColorFG);
    WriteRecordLine(f, "HiliteTime=%d\n", s.hiliteTime);
    const bool own = (flags & 1) == 0;
    if (const std::string headings = own ? HeadingRowsText(g) : std::string(); !headings.empty())
        WriteRecordLine(f, "HeadingRows=%s\n", headings);
    WriteRecordLine(f, "</GridBasics>\n");

    // The columns and everything after them are read with the grid held busy: no timer pass or
    // auto-sort moves a row between the symbols, the cells and the row records written.
    const GridBusyHold busy(g);
    for (int c = firstStored; c < g.GetColumnCount(); ++c) {
        WriteRecordLine(f, "Column=%d\n", c);
        const CGridColumn& col = *g.GetColumnRecord(c);
        const CGridCell* head = g.GetCell(0, c);
        const unsigned long ex = (head ? head->m_exStates & ~std::uint32_t(kExFrozenColumn) : 0u) |
                                 (g.IsAnchoredColumn(c) ? std::uint32_t(kExFrozenColumn) : 0u);
        const std::string title = g.GetItemText(0, c);
        // Formula, user and interval records open alike.
        const auto writeHead = [&](const char* tag) {
            WriteRecordLine(f, "[%s]\n", tag);
            WriteRecordLine(f, "    ColumnTitle=%s\n", title);
            WriteRecordLine(f, "    ExStates=%lu\n", ex);
            WriteRecordLine(f, "    ColAlign=%s\n", AlignmentToName(col.m_align));
        };
        switch (col.m_kind) {
        case kColPlugin: {
            std::string guid = col.m_placeholderGuid, parms = col.m_placeholderParms;
            if (col.m_plugin && col.m_pluginColumn) {
                guid = col.m_plugin->GetGuidText();
                parms = col.m_plugin->GetColumnSaveText(col.m_pluginColumn);
            }
            // A column whose plug-in is unknown keeps its record (with an empty GUID), so the
            // reader takes back as many columns as "Cols" says.
            WriteRecordLine(f, "[Plugin]\n");
            WriteRecordLine(f, "    Plugin=%s\n", guid);
            WriteRecordLine(f, "    PluginParms=%s\n", parms);
            WriteRecordLine(f, "    ExStates=%lu\n", ex);
            WriteRecordLine(f, "[/Plugin]\n");
            break;
        }
        case kColFormula:
            writeHead("Formula");
            WriteRecordLine(f, "    ColFormat=%s\n", NumberFormatToName(col.m_numberFormat));
            WriteRecordLine(f, "    ColDec=%d\n", col.m_decimals);
            WriteYesNoLine(f, "AutoReset", col.m_autoReset != 0);
            WriteYesNoLine(f, "OverrideAlertFormatting", col.m_overrideAlertFormatting != 0);
            WriteRecordLine(f, "EXPRESSION\n");
            WriteExpressionBlock(f, col.m_expression);
            if (col.m_colorRules) {
                WriteRecordLine(f, "[CFR]\n");
                col.m_colorRules->WriteBody(f);
            } else {
                WriteRecordLine(f, "[NoCFR]\n");
            }
            WriteCustomAlertPart(f, col);
            WriteRecordLine(f, "[/Formula]\n");
            break;
        case kColUser:
        default:
            // A kind the format has no section for holds typed text only: it is kept as a
            // user column rather than as a record the reader cannot take back.
            writeHead("User");
            // A user column's cells alert as a formula column's do; its re-arm flag is read back
            // for either kind.
            WriteYesNoLine(f, "AutoReset", col.m_autoReset != 0);
            WriteCustomAlertPart(f, col);
            WriteRecordLine(f, "[/User]\n");
            break;
        case kColInterval:
            writeHead("Interval");
            WriteRecordLine(f, "[/Interval]\n");
            break;
        }
    }

    WriteRecordLine(f, "NumAlertLinks=%d\n", int(g.m_alertLinks.size()));
    for (size_t i = 0; i < g.m_alertLinks.size(); ++i) {
        const CGridAlertLink& l = *g.m_alertLinks[i];
        WriteRecordLine(f, "   AlertLink%d Name=%s\n", int(i), l.m_name);
        WriteRecordLine(f, "   AlertLink%d Wave=%s\n", int(i), l.m_wave);
        WriteRecordLine(f, "   AlertLink%d Hidden=%s\n", int(i), l.m_hidden ? "Yes" : "No");
        // Columns and states are written as pairs: a condition whose column went is dropped
        // with its state, so the two lists never shift against each other.
        CGridAlertLink kept;
        std::string cols;
        for (const auto& cond : l.m_conditions) {
            int column = -1;
            for (int c = firstStored; c < g.GetColumnCount(); ++c)
                if (cond.key && g.GetCell(0, c) == cond.key)
                    column = c;
            if (column < 0)
                continue;
            kept.m_conditions.push_back(cond);
            if (!cols.empty())
                cols += ",";
            cols += std::to_string(column - firstStored);
        }
        WriteRecordLine(f, "   AlertLink%d Columns=%s\n", int(i), cols);
        WriteRecordLine(f, "   AlertLink%d States=%s\n", int(i), CGridModel::AlertLinkStatesText(kept));
    }

    WriteRecordLine(f, "[Symbols]\n");
    if (own)
        for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r)
            WriteRecordLine(f, "%s\n", SymbolsLineOfRow(*g.GetRowRecord(r)));
    WriteRecordLine(f, "[/Symbols]\n");
    WriteRecordLine(f, "[CustomCells]\n");
    for (int c = firstStored; c < g.GetColumnCount(); ++c)
        for (int r = g.GetFixedRowCount(); r < g.GetRowCount(); ++r) {
            const CGridCell* cell = g.GetCell(r, c);
            if (cell && !cell->m_text.empty() && !(cell->m_exStates & kExSymbolCell))
                WriteRecordLine(f, "Cell=%d,%d,%s\n", r, c, cell->m_text);
        }
    WriteRecordLine(f, "[/CustomCells]\n");
    WriteRecordLine(f, "[RowHeight]\n");
    if (own)
        for (int r = 0; r < g.GetRowCount(); ++r)
            if (r == 0 || g.GetRowHeight(r) != g.GetRowHeight(r - 1))
                WriteRecordLine(f, "%d,%d\n", r, g.GetRowHeight(r));
    WriteRecordLine(f, "[/RowHeight]\n");
    std::string widths;
    for (int c = 0; c < g.GetColumnCount(); ++c) {
        if (c)
            widths += ",";
        widths += std::to_string(g.GetColumnWidth(c));
    }
    WriteRecordLine(f, "ColWidths=%s\n", widths);
    if (!own) {
        WriteRecordLine(f, "[/NoRowMaster]\n");
        return;
    }
    WriteRecordLine(f, "[/RowMaster]\n");
    RecordWriter w;
    for (int r = 0; r < g.GetRowCount(); ++r) {
        static const CGridRow fresh(nullptr, {}, 0);
        const CGridRow* row = g.GetRowRecord(r);
        WriteRowRecord(w, r, row ? *row : fresh);
    }
    f.write(w.bytes);
}

// Every version boundary is compared exactly as the release names it: the version text read with
// atof gives the very double of the release's literal ("1.09" is 1.09), so a version just short of
// a release (1.999, 1.085) is still read in the form of the release before it.
void ReadGridDefinition(CGridModel& g, QIODevice& f, bool keepRows, bool ownRows)
{
    const std::string line = ReadRecordLine(f);
    const double version = RecordAtof(TextAfterEquals(line));
    if (version >= 2.0)
        LoadGridDefinition(g, f, version, keepRows, ownRows);
    else
        ReadPositionalGridDefinition(g, f, version, keepRows, ownRows);
}

namespace {

// The custom-alert part of the older form: a marker line, then the values by position.
void ReadPositionalAlerts(QIODevice& f, CGridColumn& a)
{
    a.m_customAlerts = ReadRecordLine(f) == "[CustomAlerts]";
    a.m_alertTrueBG = Colour(ReadRecordLine(f));
    a.m_alertTrueFG = Colour(ReadRecordLine(f));
    a.m_alertFalseBG = Colour(ReadRecordLine(f));
    a.m_alertFalseFG = Colour(ReadRecordLine(f));
    a.m_alertTrueText = TextAfterEquals(ReadRecordLine(f));
    a.m_alertFalseText = TextAfterEquals(ReadRecordLine(f));
    a.m_trueWave = TextAfterEquals(ReadRecordLine(f));
    a.m_falseWave = TextAfterEquals(ReadRecordLine(f));
    a.m_notifyTrue = ReadYesNoLine(f);
    a.m_notifyFalse = ReadYesNoLine(f);
}

} // namespace

void ReadPositionalGridDefinition(CGridModel& g, QIODevice& f, double version, bool keepRows, bool ownRows)
{
    GridSettings& s = g.m_settings;
    LoadState st;
    st.version = version;
    st.keepRows = keepRows;
    st.ownRows = ownRows;
    st.positional = true;
    StartLoad(g, st);
    auto colour = [&f] { return Colour(ReadRecordLine(f)); };
    auto text = [&f] { return TextAfterEquals(ReadRecordLine(f)); };
    auto integer = [&f] { return ValueAfterEqualsInt(ReadRecordLine(f)); };
    GridColor* const colours[] = {&s.windowText, &s.window, &s.face3D, &s.shadow, &s.selText,
                                  &s.selTextBk, &s.emptyColour, &s.textColour, &s.textBkColour,
                                  &s.altTextColour, &s.altTextBkColour, &s.bkColour,
                                  &s.fixedTextColour, &s.fixedBkColour, &s.gridColour, &s.changeBG,
                                  &s.changeFG, &s.alertTrueBG, &s.alertTrueFG, &s.alertFalseBG,
                                  &s.alertFalseFG};
    for (GridColor* c : colours)
        *c = colour();
    s.alertTrueText = text();
    s.alertFalseText = text();
    s.defaultTrueAlertWave = text();
    s.defaultFalseAlertWave = text();
    s.notifyTrue = ReadYesNoLine(f);
    s.notifyFalse = ReadYesNoLine(f);
    LogFont font = s.font;
    ReadFontLine(f, font);
    g.SetGridFont(font);
    s.rowAltRate = integer();
    s.gridLines = std::clamp(integer(), 0, 3);
    s.sortOnClick = ReadYesNoLine(f);
    ReadYesNoLine(f);
    s.allowRowResize = version >= 1.09 ? ReadYesNoLine(f) : 0;
    st.sortState = integer();
    st.sortColumn = integer();
    integer();   // rows
    integer();   // fixed rows
    const int cols = integer();
    const int fixedCols = integer();
    const std::string cur = text();
    st.cur = {RecordAtoi(cur), RecordAtoi(TextAfterComma(cur))};
    s.autoSortRate = std::max(0, integer());
    s.autoSort = ReadYesNoLine(f);
    if (version >= 1.04) {
        st.showColHeader = ReadYesNoLine(f);
        st.showRowHeader = ReadYesNoLine(f);
    }
    s.curCellColorBG = version >= 1.05 ? colour() : 0;
    if (version >= 1.07) {
        s.curCellColorFG = colour();
    } else {
        s.curCellColorFG = s.textBkColour;
        if (s.curCellColorFG == s.curCellColorBG)
            s.curCellColorFG = ~s.curCellColorBG & 0xFFFFFF;
    }
    s.hiliteTime = version >= 1.06 ? std::max(0, integer()) : 3000;   // a duration: never negative

    bool ended = false;
    for (int c = std::max(0, fixedCols); c < cols && !ended && !f.atEnd(); ++c) {
        const std::string section = NextColumnSection(f, st, &ended);
        if (section == "[PLUGIN]") {
            const std::string guid = TrimBlanks(text());
            const std::string parms = text();
            const std::uint32_t ex = tq_formula_files::ParseWord32(text());
            SetHeadingStates(g, g.InsertPluginColumnByGuid(-1, guid, parms), ex);
        } else if (section == "[FORMULA]") {
            const std::string title = text();
            const std::uint32_t ex = tq_formula_files::ParseWord32(text());
            const int align = NameToAlignment(text());
            const int format = NameToNumberFormat(text());
            const int decimals = integer();
            const std::string expression = ReadPlainExpressionBlock(f);
            std::unique_ptr<CColorRuleSet> rules;
            if (ReadRecordLine(f) == "[CFR]") {
                rules = std::make_unique<CColorRuleSet>();
                rules->ReadBody(f);
            }
            CGridColumn alerts;
            ReadPositionalAlerts(f, alerts);
            const int at = g.InsertFormulaColumn(-1, title, expression, align, format, decimals);
            SetHeadingStates(g, at, ex);
            if (CGridColumn* col = g.GetColumnRecord(at)) {
                col->m_colorRules = std::move(rules);
                ApplyAlertFields(*col, alerts);
            }
        } else if (section == "[USER]") {
            const std::string title = text();
            const std::uint32_t ex = tq_formula_files::ParseWord32(text());
            const int align = NameToAlignment(text());
            CGridColumn alerts;
            const bool hasAlerts = version >= 1.02 || (ex & 4);
            if (hasAlerts)
                ReadPositionalAlerts(f, alerts);
            const int at = g.InsertUserColumn(-1, title, -1, align);
            SetHeadingStates(g, at, ex);
            if (CGridColumn* col = g.GetColumnRecord(at); col && hasAlerts)
                ApplyAlertFields(*col, alerts);
        }
        Pump();
    }
    FinishLoad(g, f, st);
}

void LoadGridDefinition(CGridModel& g, QIODevice& f, double version, bool keepRows, bool ownRows)
{
    GridSettings& s = g.m_settings;
    LoadState st;
    st.version = version;
    st.keepRows = keepRows;
    st.ownRows = ownRows;
    StartLoad(g, st);
    int cols = -1, fixedCols = -1;
    int& sortState = st.sortState;
    int& sortColumn = st.sortColumn;
    int& rows = st.rows;
    GridCellId& cur = st.cur;
    bool& showColHeader = st.showColHeader;
    bool& showRowHeader = st.showRowHeader;
    std::vector<GridSortKey>& sortKeys = st.sortKeys;

    // A definition whose basics block lost its opening line has no basics and no column records
    // to be read in step: that line is dropped and the alert-link count is taken from the next.
    std::string line = ReadRecordLine(f);
    if (line == "<GridBasics>") {
        for (;;) {
            line = ReadRecordLine(f);
            if (line.empty() || line == "</GridBasics>")
                break;
            const std::string key = UpperKeyOfLine(line);
            const std::string value = TextAfterEquals(line);
            static const std::pair<const char*, GridColor GridSettings::*> colours[] = {
                {"WINDOWTEXT", &GridSettings::windowText}, {"WINDOWCOLOUR", &GridSettings::window},
                {"3DFACE", &GridSettings::face3D}, {"SHADOW", &GridSettings::shadow},
                {"SELTEXTCOLOUR", &GridSettings::selText}, {"SELTEXTBKCOLOUR", &GridSettings::selTextBk},
                {"EMPTYCOLOUR", &GridSettings::emptyColour}, {"TEXTCOLOUR", &GridSettings::textColour},
                {"TEXTBKCOLOUR", &GridSettings::textBkColour}, {"ALTTEXTCOLOUR", &GridSettings::altTextColour},
                {"ALTTEXTBKCOLOUR", &GridSettings::altTextBkColour}, {"BKCOLOUR", &GridSettings::bkColour},
                {"FIXEDTEXTCOLOUR", &GridSettings::fixedTextColour}, {"FIXEDBKCOLOUR", &GridSettings::fixedBkColour},
                {"GRIDCOLOUR", &GridSettings::gridColour}, {"CHANGEBG", &GridSettings::changeBG},
                {"CHANGEFG", &GridSettings::changeFG}, {"SUBTOTALFG", &GridSettings::subTotalFG},
                {"SUBTOTALBG", &GridSettings::subTotalBG}, {"GRANDTOTALFG", &GridSettings::grandTotalFG},
                {"GRANDTOTALBG", &GridSettings::grandTotalBG}, {"ALERTTRUEBG", &GridSettings::alertTrueBG},
                {"ALERTTRUEFG", &GridSettings::alertTrueFG}, {"ALERTFALSEBG", &GridSettings::alertFalseBG},
                {"ALERTFALSEFG", &GridSettings::alertFalseFG}, {"CURCELLCOLORBG", &GridSettings::curCellColorBG},
                {"CURCELLCOLORFG", &GridSettings::curCellColorFG}};
            bool done = false;
            for (const auto& [name, member] : colours)
                if (key == name) {
                    s.*member = Colour(line);
                    done = true;
                }
            if (done)
                continue;
            if (key == "ALERTTRUETEXT") s.alertTrueText = value;
            else if (key == "ALERTFALSETEXT") s.alertFalseText = value;
            else if (key == "DEFAULTTRUEALERTWAVE") s.defaultTrueAlertWave = value;
            else if (key == "DEFAULTFALSEALERTWAVE") s.defaultFalseAlertWave = value;
            else if (key == "DEFAULTNOTIFYTRUEALERT") s.notifyTrue = IsYesText(value);
            else if (key == "DEFAULTNOTIFYFALSEALERT") s.notifyFalse = IsYesText(value);
            else if (key == "GRIDFONT") {
                LogFont font = s.font;
                ParseFontValue(value, font);
                g.SetGridFont(font);
            }
            else if (key == "ROWALTRATE") s.rowAltRate = RecordAtoi(value);
            else if (key == "GRIDLINES") s.gridLines = std::clamp(RecordAtoi(value), 0, 3);
            else if (key == "SORTONCLICK") s.sortOnClick = IsYesText(value);
            else if (key == "SHOWUPDATES") {}
            else if (key == "ALLOWROWRESIZE") s.allowRowResize = IsYesText(value);
            else if (key == "ROWS") rows = RecordAtoi(value);
            else if (key == "FIXEDROWS") {}   // the grid's fixed rows are what the reading builds
            else if (key == "COLS") cols = RecordAtoi(value);
            else if (key == "FIXEDCOLS") fixedCols = RecordAtoi(value);
            else if (key == "CURCELL") cur = {RecordAtoi(value), RecordAtoi(TextAfterComma(value))};
            else if (key == "SORTINFO") sortKeys.push_back({RecordAtoi(value), RecordAtoi(TextAfterComma(value)) ? 1 : 0});
            else if (key == "AUTOSORTRATE") s.autoSortRate = std::max(0, RecordAtoi(value));
            else if (key == "AUTOSORT") s.autoSort = IsYesText(value);
            else if (key == "SHOWCOLHEADER") showColHeader = IsYesText(value);
            else if (key == "SHOWROWHEADER") showRowHeader = IsYesText(value);
            else if (key == "HILITETIME") s.hiliteTime = RecordDurationMs(value);
            else if (key == "SORTSTATE") sortState = RecordAtoi(value);
            else if (key == "SORTCOLUMN") sortColumn = RecordAtoi(value);
            else if (key == "HEADINGROWS") st.headingRowsText = value;
        }
        // Only rows of the grid the basics describe can be headings.
        st.headingRows = HeadingRowsOfText(st.headingRowsText, rows);

        // Column records: the fixed columns other than the heading column are not stored.
        bool ended = false;
        for (int c = std::max(0, fixedCols); c < cols && !ended && !f.atEnd(); ++c) {
            const std::string section = NextColumnSection(f, st, &ended);
            ColumnValues v;
            auto readUntil = [&](const char* opening, auto&& onKey) {
                for (;;) {
                    const std::string l = ReadRecordLine(f);
                    if (l.empty() || ClosesRecordBlock(l, opening))
                        break;
                    onKey(UpperKeyOfLine(l), l);
                }
            };
            if (section == "[PLUGIN]") {
                readUntil("[Plugin]", [&](const std::string& key, const std::string& l) {
                    if (key == "PLUGIN") v.guid = TrimBlanks(TextAfterEquals(l));
                    else if (key == "PLUGINPARMS") v.parms = TextAfterEquals(l);
                    else if (key == "EXSTATES") v.exStates = tq_formula_files::ParseWord32(TextAfterEquals(l));
                });
                const int at = g.InsertPluginColumnByGuid(-1, v.guid, v.parms);
                SetHeadingStates(g, at, v.exStates);
            } else if (section == "[FORMULA]") {
                readUntil("[Formula]", [&](const std::string& key, const std::string& l) {
                    if (key == "COLUMNTITLE") v.title = TextAfterEquals(l);
                    else if (key == "OVERRIDEALERTFORMATTING") v.alerts.m_overrideAlertFormatting = IsYesText(TextAfterEquals(l));
                    else if (key == "EXSTATES") v.exStates = tq_formula_files::ParseWord32(TextAfterEquals(l));
                    else if (key == "COLALIGN") v.align = NameToAlignment(TextAfterEquals(l));
                    else if (key == "COLFORMAT") v.format = NameToNumberFormat(TextAfterEquals(l));
                    else if (key == "COLDEC") v.decimals = RecordAtoi(TextAfterEquals(l));
                    else if (key == "EXPRESSION") v.expression = ReadExpressionBlock(f);
                    else if (key == "[CFR]") {
                        v.rules = std::make_unique<CColorRuleSet>();
                        v.rules->ReadBody(f);
                    } else
                        ReadCustomAlertKey(key, l, v.alerts);
                });
                const int at = g.InsertFormulaColumn(-1, v.title, v.expression, v.align, v.format, v.decimals);
                SetHeadingStates(g, at, v.exStates);
                if (CGridColumn* col = g.GetColumnRecord(at)) {
                    col->m_colorRules = std::move(v.rules);
                    ApplyAlertFields(*col, v.alerts);
                }
            } else if (section == "[USER]") {
                readUntil("[User]", [&](const std::string& key, const std::string& l) {
                    if (key == "COLUMNTITLE") v.title = TextAfterEquals(l);
                    else if (key == "EXSTATES") v.exStates = tq_formula_files::ParseWord32(TextAfterEquals(l));
                    else if (key == "COLALIGN") v.align = NameToAlignment(TextAfterEquals(l));
                    else
                        ReadCustomAlertKey(key, l, v.alerts);
                });
                const int at = g.InsertUserColumn(-1, v.title, -1, v.align);
                SetHeadingStates(g, at, v.exStates);
                if (CGridColumn* col = g.GetColumnRecord(at))
                    ApplyAlertFields(*col, v.alerts);
            } else if (section == "[INTERVAL]") {
                readUntil("[Interval]", [&](const std::string& key, const std::string& l) {
                    if (key == "COLUMNTITLE") v.title = TextAfterEquals(l);
                    else if (key == "EXSTATES") v.exStates = tq_formula_files::ParseWord32(TextAfterEquals(l));
                    else if (key == "COLALIGN") v.align = NameToAlignment(TextAfterEquals(l));
                });
                const int at = g.InsertIntervalColumn(-1, v.title, -1, v.align);
                SetHeadingStates(g, at, v.exStates);
            }
            Pump();
        }
    }
    FinishLoad(g, f, st);
}

namespace {

// The column-widths line: any key, "=", and a comma list of widths. What follows the row-height
// section instead (the row-record marker, or the binary records themselves in the oldest files)
// is left where it is.
void ReadColumnWidthsLine(CGridModel& g, QIODevice& f)
{
    const QByteArray ahead = f.peek(4096);
    const qsizetype end = ahead.indexOf('\n');
    const QByteArray line = ahead.left(end < 0 ? ahead.size() : end);
    const bool text = std::all_of(line.begin(), line.end(), [](char ch) {
        return (ch >= 0x20 && ch < 0x7F) || ch == '\r' || ch == '\t';
    });
    if (line.isEmpty() || !text || line.startsWith('[') || !line.contains('='))
        return;
    std::string list = TextAfterEquals(ReadRecordLine(f));
    for (int c = 0; !list.empty(); ++c) {
        const size_t comma = list.find(',');
        const std::string item = list.substr(0, comma);
        if (!item.empty())
            g.KeepColumnWidth(c, RecordAtoi(item));
        list = comma == std::string::npos ? std::string() : list.substr(comma + 1);
    }
}

void FinishLoad(CGridModel& g, QIODevice& f, LoadState& st)
{
    const bool keepRows = st.keepRows;
    const double version = st.version;
    const int rows = st.rows;
    const int sortState = st.sortState, sortColumn = st.sortColumn;
    GridCellId cur = st.cur;
    const std::vector<LoadState::KeptRow>& remembered = st.remembered;
    const std::vector<GridSortKey>& sortKeys = st.sortKeys;
    if (st.positional) {
        // The older form applies the heading flags only when they are set.
        if (st.showColHeader)
            g.SetShowColHeader(true);
        if (st.showRowHeader)
            g.SetShowRowHeader(true);
    } else {
        g.SetShowColHeader(st.showColHeader);
        g.SetShowRowHeader(st.showRowHeader);
    }

    // Alert links.
    const int links = ValueAfterEqualsInt(NextLine(f, st));
    for (int i = 0; i < links && !f.atEnd(); ++i) {
        const std::string name = TextAfterEquals(ReadRecordLine(f));
        const std::string wave = TextAfterEquals(ReadRecordLine(f));
        const bool hidden = IsYesText(TextAfterEquals(ReadRecordLine(f)));
        const std::string columns = TextAfterEquals(ReadRecordLine(f));
        const std::string states = TextAfterEquals(ReadRecordLine(f));
        if (CGridAlertLink* link = g.AddAlertLink(name, wave, hidden)) {
            g.AlertLinkColumnsFromText(link, columns);
            g.AlertLinkStatesFromText(link, states);
        }
        Pump();
    }

    // Anchored columns, left to right, become the fixed columns again (after the links, whose
    // columns count from the first column the writer stored).
    for (int c = 0; c < g.GetColumnCount(); ++c)
        if (CGridCell* head = g.GetCell(0, c); head && (head->m_exStates & kExFrozenColumn)) {
            head->m_exStates &= ~kExFrozenColumn;
            g.ToggleColumnFrozen(c);
        }

    // Symbols.
    int symbolLines = 0;
    if (ReadRecordLine(f) == "[Symbols]") {
        std::string l;
        for (;;) {
            const qint64 at = f.pos();
            if (!TryReadRecordLine(f, l) || l == "[/Symbols]")
                break;
            // The writer escapes every symbol that would read as a section line: a bare one is
            // no symbol but the next block, the list's closing line lost before it.
            if (!f.isSequential() && l.size() >= 2 && l.front() == '[' && l.back() == ']') {
                NoteSectionDamage(f);
                f.seek(at);
                break;
            }
            ++symbolLines;
            if (!keepRows && !Cancelled())
                AppendSymbolsLine(g, l, st.headingRows);
            Pump();
        }
    }
    if (keepRows && !Cancelled()) {
        for (const LoadState::KeptRow& row : remembered)
            RestoreRow(g, row);
        for (int r = 0; r < int(st.fixedRecords.size()) && r < g.GetFixedRowCount(); ++r)
            if (CGridRow* row = g.GetRowRecord(r))
                KeepRecord(*st.fixedRecords[size_t(r)], *row);
    }

    // Typed cell texts.
    if (ReadRecordLine(f) == "[CustomCells]") {
        std::string l;
        while (TryReadRecordLine(f, l) && l != "[/CustomCells]") {
            if (!keepRows && !Cancelled()) {
                const int r = ValueAfterEqualsInt(l);
                const std::string rest = TextAfterComma(TextAfterEquals(l));
                const int c = RecordAtoi(rest);
                const std::string text = TrimRight(TextAfterComma(rest));
                if (!text.empty())
                    if (CGridCell* cell = g.GetCell(r, c)) {
                        cell->m_text = text;
                        g.SetCellFormula(cell, text, false);
                    }
            }
            Pump();
        }
    }

    // Row heights: each line holds for its row and the rows up to the next line.
    if (ReadRecordLine(f) == "[RowHeight]") {
        std::string l;
        int prevRow = -1, prevHeight = 0;
        while (TryReadRecordLine(f, l) && l != "[/RowHeight]") {
            const int r = RecordAtoi(l);
            const int h = RecordAtoi(TextAfterComma(l));
            if (!keepRows && prevRow >= 0)
                for (int x = prevRow; x < r && x < g.GetRowCount(); ++x)
                    g.SetRowHeight(x, prevHeight);
            prevRow = r;
            prevHeight = h;
            Pump();
        }
        if (prevRow >= 0)
            for (int x = std::max(0, prevRow); x < g.GetRowCount(); ++x)
                g.SetRowHeight(x, prevHeight);
    }

    // Column widths: the keyed form writes them; files of the older form were written both with
    // and without the line, so it is told by its shape and never taken for what follows it.
    ReadColumnWidthsLine(g, f);

    // Row records. The count is bounded by the bytes that are left, so a damaged count never
    // makes the reader spin; the last short record is zero-filled.
    // The older form: row records from 1.03, one per row the grid has now, after a
    // "[/RowMaster]" line from 1.08 on.
    int recordCount = st.positional ? (version >= 1.03 ? g.GetRowCount() : 0) : rows;
    const bool recordsFollow = st.positional ? (version < 1.08 || ReadRecordLine(f) == "[/RowMaster]")
                                             : ReadRecordLine(f) == "[/RowMaster]";
    // The keyed form writes one record for each row it lists (its fixed rows and its symbol
    // rows), and they are what it holds: a count above that would take the lines after the
    // records for one, a count below would leave records to be read as lines. Either way the
    // count contradicts the section.
    if (recordsFollow && !st.positional) {
        // The fixed rows are those the reading built (the heading row, the row header and the
        // visible alert links), as they were when the writer wrote its records; the file's own
        // FixedRows value has no say in the grid and none here.
        const int listed = g.GetFixedRowCount() + symbolLines;
        if (recordCount != listed) {
            NoteSectionDamage(f);
            recordCount = listed;
        }
    }
    if (recordsFollow && recordCount > 0) {
        // One record at a time: a count edited to billions reads only the records the file holds.
        const int size = RowRecordSize(version);
        for (int i = 0; i < recordCount; ++i) {
            const QByteArray record = f.read(size);
            if (record.isEmpty())
                break;
            RecordReader rd(record);
            const int index = rd.Int();
            CGridRow scratch(nullptr, {}, 0);
            CGridRow* row = (!keepRows && index >= 0 && index < g.GetRowCount()) ? g.GetRowRecord(index) : nullptr;
            ReadRowFields(rd, row ? *row : scratch, version);
            // A cell of the row that attached before the record was read (the data-set manager
            // drained while the reader pumped) computed with the row's defaults.
            if (row)
                NotifyRowSubscriptions(*row);
        }
    }

    if (g.GetRowCount() <= g.GetFixedRowCount())
        g.InsertRow(std::string());
    const int lastRow = g.GetRowCount() - 1, lastCol = g.GetColumnCount() - 1;
    cur.row = std::min(std::max(cur.row, g.GetFixedRowCount()), lastRow);
    cur.col = std::min(std::max(cur.col, g.FirstDataColumn()), lastCol);
    g.MoveFocusTo(cur.row, cur.col);
    if (!keepRows)
        g.ClearSelection();
    // The sort keys are the file's even when the load was cancelled; only the sort itself waits.
    g.m_sortKeys = sortKeys;
    if (!Cancelled() && sortColumn != -1 && sortState != 0) {
        g.m_sortKeys = {{sortColumn, sortState > 0 ? 1 : 0}};
        g.SortRows();
    }
    g.SetModified(false);
    // The timers start again when the read's state ends, the auto-sort timer at the rate just
    // read (a sheet saved at 5 s sorts every 5 s), cancelled or not.
}

} // namespace
