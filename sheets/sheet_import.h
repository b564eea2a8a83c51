#pragma once
// Rows (and for some formats columns) of a quote sheet taken from files and typed lists, and the
// symbols written back out. Each import works on the grid alone; the sheet view opens the file
// dialog, asks for confirmation, holds requests and redraw around the call and shows the
// messages these return.

#include <string>
#include <vector>

class CGridModel;
class QIODevice;

// Where an import puts its first row: the current row, or the first row below the headings
// when the current row is a heading (or there is none).
int ImportStartRow(const CGridModel& grid);

// A plain text list: one row per line, the trimmed line as its symbol; a line "symbol" (any case)
// is a heading row that fetches nothing. replace empties the rows first.
void ImportTextList(CGridModel& grid, QIODevice& file, bool replace);
// A symbol list file: "=SYM" or "=SYM,comment" rows, empty lines as empty rows, any other line a
// heading; comments go into a "Comment" column made on first need.
void ImportSymbolList(CGridModel& grid, QIODevice& file, bool replace);

// A "[QFormula]" file (rebuilds the grid: a Symbol column, its formula columns, its symbols).
enum class QFormulaResult { kDone, kNotSupported, kUnknownVersion };
QFormulaResult ImportQFormula(CGridModel& grid, QIODevice& file);
// The message shown for a result other than kDone.
const char* QFormulaMessage(QFormulaResult result);

// An alert import file: "SYMBOL,formula" lines into rows and an "IFormula" column.
void ImportAlertFile(CGridModel& grid, QIODevice& file);
// Comma-separated custom data: a header naming columns (made when missing), then one line per
// symbol whose fields fill that row's cells; "NULL" is an empty cell.
void ImportCustomData(CGridModel& grid, QIODevice& file);

// The typed quick list: words of a line (separated by single blanks; two blanks end the line)
// become rows; each empty line between lines adds an empty row. replace empties the rows first.
void ImportQuickList(CGridModel& grid, const std::string& text, bool replace);
// The sheet's row symbols for the quick-import edit: four per line, lines ended by CR LF; a CR LF
// leads when the edit already holds text.
std::string QuickListFromSheet(const CGridModel& grid, bool editHasText);

// Every non-fixed row's symbol, one per line ("\n").
std::string ExportSymbolsText(const CGridModel& grid);

// The text an "Import Option Chain" choice sends the feed: symbol, month, strike minimum, strike
// maximum and type joined by ","; "[any]" and "*" stand for nothing.
std::string OptionChainRequestText(const std::string& symbol, const std::string& month,
                                   const std::string& strikeMin, const std::string& strikeMax,
                                   const std::string& type);
