#pragma once
// The data a grid row or column carries when it is dragged or copied: a row as its symbol in
// plain text, a column as the binary "SqGridColumn" record (little-endian ints and doubles,
// texts as a 32-bit byte count and the bytes). A plug-in column names its plug-in by GUID;
// the receiving grid finds the library through the plug-in registry.

#include <QByteArray>
#include <string>
#include <vector>

class CGridModel;

inline constexpr const char* kGridColumnMimeType = "application/x-tolvanequote-sqgridcolumn";

// The record of column c, with the texts of its non-fixed cells.
QByteArray BuildColumnRecord(const CGridModel& grid, int c);
// Builds a column from a record at column dropColumn; -1 when the record is refused (damaged,
// a count or length beyond the block, a plug-in named by a library path) or no column was made.
int PasteColumnData(CGridModel& grid, int dropColumn, const QByteArray& record);
// The symbols a dropped or pasted text carries (a row travels as its symbol): one a line, each
// line up to its first ",", blanks trimmed, empty lines skipped.
std::vector<std::string> SymbolsOfDropText(const std::string& text);
