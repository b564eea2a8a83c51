/*
 * Fills a quote sheet's grid from files and typed lists, and turns its rows back into text. Most
 * importers read lines with the record helpers and place rows through a RowCursor, which starts at
 * ImportStartRow and moves one row below each inserted row, so rows keep the order they were read
 * in. Imports that write cells under a heading find or make that column with UserColumnNamed, so
 * importing twice reuses it. ImportQFormula instead rebuilds the whole grid, and only after its
 * header, column table and formulas have been read. The last functions build text: the quick-list
 * edit's contents, the exported symbols and the option-chain request.
 */
#include "sheets/sheet_import.h"

#include <QIODevice>
#include <algorithm>
#include <cctype>

#include "util/text_record.h"
#include "sheets/grid/grid_model.h"

namespace {

// InsertRow appends for any position at or beyond the end.
int InsertRowAt(CGridModel& grid, int at, const std::string& text, bool bind)
{
    // Example: with 10 rows, an `at` of 10 or 12 becomes -1 and the row is appended, while an `at`
    // of 3 inserts at row 3.
    return grid.InsertRow(text, at < grid.GetRowCount() ? at : -1, bind);
}

// Rows are taken in order from the start row on; each goes one position further down.
struct RowCursor {
    CGridModel& grid;
    int next;
    // The start row is read once, when the cursor is made, so callers that empty the grid must do
    // so before making the cursor.
    explicit RowCursor(CGridModel& g) : grid(g), next(ImportStartRow(g)) {}
    int Add(const std::string& text, bool bind)
    {
        const int r = InsertRowAt(grid, next, text, bind);
        // A failed insert (negative result) leaves `next` as it is, so the next row tries the same
        // position. Example: start 3 gives rows 3, 4 and 5; an insert appended at row 20 moves
        // `next` to 21, so every later row is appended too.
        if (r >= 0)
            next = r + 1;
        return r;
    }
};

// Always returns at least one field: "a,,b" gives "a", "", "b"; an empty text gives one empty
// field; a trailing separator gives a final empty field.
std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        fields.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return fields;
        from = at + 1;
    }
}

// Every import that writes under a title fills the column of that title, so importing again
// never adds a second one.
int UserColumnNamed(CGridModel& grid, const std::string& title)
{
    const int c = grid.FindColumnByHeading(title);
    return c >= 0 ? c : grid.InsertUserColumn(-1, title);
}

// Line ends are not blanks here because ImportQuickList splits lines before it looks for words.
bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\v' || ch == '\f'; }

} // namespace

int ImportStartRow(const CGridModel& grid)
{
    // A heading row is never pushed below an imported row.
    return std::max(grid.GetFocusCell().row, grid.GetFixedRowCount());
}

void ImportTextList(CGridModel& grid, QIODevice& file, bool replace)
{
    if (replace)
        grid.ClearRows();
    // The cursor is made after ClearRows, so a replace starts from the emptied grid.
    RowCursor rows(grid);
    std::string line;
    while (TryReadRecordLine(file, line)) {
        const std::string symbol = TrimBlanks(line);
        // A "symbol" line in any case becomes an unbound row; an empty line still adds a row,
        // bound with empty text.
        rows.Add(symbol, RecordUpper(symbol) != "SYMBOL");
    }
}

void ImportSymbolList(CGridModel& grid, QIODevice& file, bool replace)
{
    if (replace)
        grid.ClearRows();
    RowCursor rows(grid);
    // Column index of "Comment", -1 until the first note needs it, so a file without notes adds no
    // column.
    int comment = -1;
    std::string line;
    while (TryReadRecordLine(file, line)) {
        if (line.empty()) {
            rows.Add({}, false);
            continue;
        }
        if (line[0] != '=') {
            rows.Add(line, false);
            continue;
        }
        const std::string rest = line.substr(1);
        const size_t comma = rest.find(',');
        // Example: "=IBM,big cap" gives a bound row "IBM" and the note "big cap"; "=IBM" has no
        // comma, so substr takes the whole rest and the note is empty.
        const int r = rows.Add(rest.substr(0, comma), true);
        const std::string note = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        if (note.empty() || r < 0)
            continue;
        if (comment < 0)
            comment = UserColumnNamed(grid, "Comment");
        grid.SetItemText(r, comment, note);
    }
    // The column is sized only when this import wrote into it.
    if (comment >= 0)
        grid.AutoSizeColumn(comment);
    grid.ClearSelection();
    grid.MoveFocusTo(grid.GetFixedRowCount(), grid.FirstDataColumn());
}

QFormulaResult ImportQFormula(CGridModel& grid, QIODevice& file)
{
    // The first line must be exactly "[QFormula]"; on either early return the grid is left
    // untouched.
    if (ReadRecordLine(file) != "[QFormula]")
        return QFormulaResult::kNotSupported;
    // Example: a version value of 1.0 is refused, while 1.01 or more is accepted.
    if (RecordAtof(TextAfterEquals(ReadRecordLine(file))) < 1.01)
        return QFormulaResult::kUnknownVersion;
    // Six counts, one per line, each the value after '='; below, counts[5] is taken as columns,
    // [2] as formulas and [3] as symbols.
    int counts[6] = {};
    for (int& n : counts)
        n = ValueAfterEqualsInt(ReadRecordLine(file));
    // Counts come from outside: never negative and never more than the bytes left could hold
    // (a formula record takes two lines, a column two 4-byte numbers, a symbol one line).
    auto bounded = [&file](int n, qint64 bytesEach) {
        // Example: with 100 bytes left and 8 bytes each, most is 12, so a count of 1000 becomes 12
        // and -5 becomes 0.
        const qint64 most = std::max<qint64>(0, file.bytesAvailable()) / bytesEach;
        return int(std::clamp<qint64>(n, 0, most));
    };
    const int columns = bounded(counts[5], 8);
    std::vector<qint32> columnFormula(size_t(columns), 0);
    for (int i = 0; i < columns; ++i) {
        char bytes[4] = {};
        file.read(bytes, 4);
        // Little-endian assembly: bytes 02 00 00 00 give 2. A short read leaves the zeroed bytes,
        // so the missing bytes count as 0.
        columnFormula[size_t(i)] = qint32(quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8 |
                                          quint32(quint8(bytes[2])) << 16 | quint32(quint8(bytes[3])) << 24);
    }
    file.read(qint64(columns) * 4);   // the second array is not used
    struct Formula { std::string name, text; };
    std::vector<Formula> formulas;
    const int formulaCount = bounded(counts[2], 2);
    for (int i = 0; i < formulaCount && !file.atEnd(); ++i) {
        Formula f;
        f.name = TextAfterEquals(ReadRecordLine(file));
        // A length past what is left, or a negative one, is clamped, so a bad length cannot ask
        // the device for more than the file holds.
        const qint64 length = std::clamp<qint64>(ValueAfterEqualsInt(ReadRecordLine(file)), 0,
                                                 std::max<qint64>(0, file.bytesAvailable()));
        const QByteArray text = file.read(length);
        f.text.assign(text.constData(), size_t(text.size()));
        formulas.push_back(std::move(f));
    }
    // Bounded against the bytes left after the formulas, one byte per symbol line.
    const int symbolCount = bounded(counts[3], 1);

    // The grid is cleared only now, after every header part was read; it gets one fixed heading
    // row with the Symbol column first.
    grid.DeleteAllItems();
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.InsertSymbolColumn(-1);
    // Column numbers are 1-based into the formulas read: with 3 formulas, n = 3 uses formulas[2],
    // while 0, a negative n or 4 add no column.
    for (const qint32 n : columnFormula)
        if (n >= 1 && size_t(n) <= formulas.size())
            grid.InsertFormulaColumn(-1, formulas[size_t(n) - 1].name, formulas[size_t(n) - 1].text,
                                     1, 7);
    RowCursor rows(grid);
    for (int i = 0; i < symbolCount; ++i) {
        std::string line;
        // Ends early when the file ends before symbolCount lines.
        if (!TryReadRecordLine(file, line))
            break;
        rows.Add(TextAfterEquals(line), true);
    }
    return QFormulaResult::kDone;
}

const char* QFormulaMessage(QFormulaResult result)
{
    switch (result) {
    case QFormulaResult::kNotSupported: return "Not a supported file";
    case QFormulaResult::kUnknownVersion: return "Unknown QFormula file version";
    default: return "";
    }
}

void ImportAlertFile(CGridModel& grid, QIODevice& file)
{
    // The alert import always replaces the rows; the IFormula column is found or made before any
    // row is inserted.
    grid.ClearRows();
    const int formulaColumn = UserColumnNamed(grid, "IFormula");
    RowCursor rows(grid);
    std::string line;
    while (TryReadRecordLine(file, line)) {
        const size_t comma = line.find(',');
        // Example: "MSFT ,x>5" gives the symbol "MSFT" and the formula "x>5"; a line without a
        // comma becomes a symbol and leaves the formula cell unset.
        const int r = rows.Add(TrimBlanks(line.substr(0, comma)), true);
        if (r >= 0 && comma != std::string::npos)
            grid.SetItemText(r, formulaColumn, line.substr(comma + 1));
    }
    grid.SetModified();
}

void ImportCustomData(CGridModel& grid, QIODevice& file)
{
    std::string line;
    if (!TryReadRecordLine(file, line))
        return;
    std::vector<int> columns;
    const std::vector<std::string> header = SplitAt(line, ',');
    // The header's first field is skipped and each other field names a column; "Sym,A,A" maps both
    // fields to the same column.
    for (size_t i = 1; i < header.size(); ++i)
        columns.push_back(UserColumnNamed(grid, header[i]));
    while (TryReadRecordLine(file, line)) {
        const std::vector<std::string> fields = SplitAt(line, ',');
        // SplitAt returns at least one field, so fields[0] always exists; the symbol ends at its
        // first space ("IBM X" gives "IBM").
        std::string symbol = fields[0];
        symbol = symbol.substr(0, symbol.find(' '));
        if (symbol.empty())
            continue;   // a blank line carries no data
        // Unlike the other imports, rows bypass the cursor: a row already holding the symbol is
        // updated, otherwise a bound row goes in at AppendRowIndex.
        int r = grid.FindRowBySymbol(symbol);
        if (r < 0)
            r = grid.InsertRow(symbol, grid.AppendRowIndex(), true);
        if (r < 0)
            continue;
        // Fields beyond the header's columns are dropped, and missing ones leave cells unchanged.
        // Example: header "Sym,A,B" and line "IBM,12,NULL" set A to "12" and B to empty.
        for (size_t i = 1; i < fields.size() && i - 1 < columns.size(); ++i)
            grid.SetItemText(r, columns[i - 1], fields[i] == "NULL" ? std::string() : fields[i]);
    }
}

void ImportQuickList(CGridModel& grid, const std::string& text, bool replace)
{
    if (replace)
        grid.ClearRows();
    RowCursor rows(grid);
    // Lines end at CR LF, CR or LF.
    std::vector<std::string> lines;
    std::string current;
    // Example: "A\r\nB\rC\n" gives "A", "B", "C", while "A\n\nB" gives "A", "", "B".
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            lines.push_back(current);
            current.clear();
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            current += ch;
        }
    }
    // A final line without a line end is kept; a trailing line end adds no further empty line.
    if (!current.empty())
        lines.push_back(current);
    // Empty lines before the first word add no rows; after it, each line without words adds one
    // empty bound row.
    bool started = false;
    for (const std::string& untrimmed : lines) {
        const std::string line = TrimBlanks(untrimmed);
        size_t i = 0;
        bool any = false;
        while (i < line.size()) {
            // Words are separated by one blank; two blanks in a row end the line.
            if (i > 0 && IsBlank(line[i]) && i + 1 < line.size() && IsBlank(line[i + 1]))
                break;
            while (i < line.size() && IsBlank(line[i]))
                ++i;
            const size_t from = i;
            while (i < line.size() && !IsBlank(line[i]))
                ++i;
            if (i > from) {
                rows.Add(line.substr(from, i - from), true);
                any = true;
            }
        }
        if (!any && started)
            rows.Add({}, true);
        started = started || any;
    }
}

std::string QuickListFromSheet(const CGridModel& grid, bool editHasText)
{
    // The leading CR LF puts the sheet's symbols on a new line below text already in the edit.
    std::string text = editHasText ? "\r\n" : "";
    int onLine = 0;
    for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r) {
        // Headings and total rows are no symbols to import.
        const std::string symbol = grid.GetBoundSymbol(r);
        if (symbol.empty())
            continue;
        // Example: six symbols give "A B C D\r\nE F", with no line end after the last symbol.
        if (onLine == 4) {
            text += "\r\n";
            onLine = 0;
        }
        if (onLine > 0)
            text += ' ';
        text += symbol;
        ++onLine;
    }
    return text;
}

std::string ExportSymbolsText(const CGridModel& grid)
{
    std::string text;
    // No row is skipped, so there is one line per non-fixed row, and each line, including the
    // last, ends with "\n".
    for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r)
        text += grid.GetRowSymbol(r) + "\n";
    return text;
}

std::string OptionChainRequestText(const std::string& symbol, const std::string& month,
                                   const std::string& strikeMin, const std::string& strikeMax,
                                   const std::string& type)
{
    // Example: ("IBM", "[any]", "50", "*", "Calls") gives "IBM,,50,,Calls".
    auto field = [](const std::string& s) { return s == "[any]" || s == "*" ? std::string() : s; };
    return field(symbol) + "," + field(month) + "," + field(strikeMin) + "," + field(strikeMax) +
           "," + field(type);
}
