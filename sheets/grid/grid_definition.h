#pragma once
// The grid definition: a grid's colours, options, columns, alert links, row symbols, typed cell
// texts, row heights and column widths as text records inside a sheet file, followed by the rows'
// position records in binary. Written as "GridVersion=3.10"; read from 2.0 on in the keyed form
// and, before 2.0, in the older positional form.

#include <QIODevice>

#include <string>
#include <string_view>
#include <vector>

class CGridModel;

// flags bit 0: the sheet's rows come from elsewhere (no symbols, heights or row records).
void SaveGridDefinition(CGridModel& grid, QIODevice& file, int flags);
// Reads from the "GridVersion=" line on.
void ReadGridDefinition(CGridModel& grid, QIODevice& file, bool keepRows, bool ownRows);
// The keyed form after the version line.
void LoadGridDefinition(CGridModel& grid, QIODevice& file, double version, bool keepRows, bool ownRows);
// The positional form of versions before 2.0, after the version line.
void ReadPositionalGridDefinition(CGridModel& grid, QIODevice& file, double version, bool keepRows,
                                  bool ownRows);

// Whether an opening line (`lineBefore` the line before it) opens one of the blocks a grid
// definition writes inside its sheet's section: a column record (a plug-in column's "[Plugin]"
// only right after the "Column=" line that numbers it, which tells it from a plug-in window), the
// colour rules and alert parts in it, the symbol list, the typed cells and the row heights.
bool OpensGridDefinitionBlock(const std::string& opening, const std::string& lineBefore);

// The rows a basics "HeadingRows" value names (comma-separated grid row indices), ascending and
// once each: only rows below `rows` (the basics' row count; any when it is negative) can be
// headings, so no more are kept than the grid has rows. One pass over the text.
std::vector<int> HeadingRowsOfText(std::string_view text, int rows);

// Hands out a cancel test and a message pump for long loads (the start-up progress dialog), and
// where each symbol read is shown while its row is added (the dialog's detail line).
void SetGridLoadProgress(bool (*cancelled)(), void (*pump)(), void (*detail)(const std::string& symbol) = nullptr);
