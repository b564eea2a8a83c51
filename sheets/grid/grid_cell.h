#pragma once
// The records a grid is made of: one CGridRow per row (its symbol and position fields), one
// CGridColumn per column (kind, expression, plug-in, colour rules, alert settings), one CGridCell
// per row and column, and the alert links that watch several columns of a row at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formula/color_rules_mgr.h"
#include "formula/parser.h"
#include "util/log_font.h"
#include "sheets/grid/grid_column_plugin.h"

class CServerDataSubscription;

using GridColor = std::uint32_t;   // 0x00BBGGRR

enum GridColumnKind { kColPlugin = 1, kColFormula = 2, kColUser = 3, kColInterval = 4 };

// Cell state bits.
enum : std::uint32_t {
    kCellFocused = 1, kCellSelected = 2, kCellDropTarget = 4, kCellReadOnly = 8
};
// Extra-state flags ("ExStates").
// kExFrozenColumn is written only into the ExStates of an anchored column's heading record: the
// file format has no other place for an anchor, and a reader that does not know the bit reads
// the column as an ordinary one, so nothing is lost either way.
enum : std::uint32_t { kExSymbolCell = 2, kExNeverFlash = 32, kExFrozenColumn = 0x1000 };
// Text formats: vertical centring (4) with left, centre (1) or right (2).
enum : std::uint32_t { kFmtLeft = 4, kFmtCenter = 5, kFmtRight = 6 };
// Row flags: the special total rows, and an unbound row: one that only shows its text (a heading
// line of an imported list, an empty line) and stands for no symbol. Kept in memory only.
enum : int { kRowSubTotal = 1, kRowGrandTotal = 2, kRowUnbound = 4 };

class CGridRow {
public:
    CGridRow(void* owner, std::string symbol, int flags);
    void SetSymbol(std::string symbol);
    void ClearFormulas();
    // The position, target and note fields; the symbol and the row's kind are the row's own.
    void CopyPositionFieldsFrom(const CGridRow& other);

    int m_qualified = 0;
    void* m_owner = nullptr;   // the CGridModel whose row list holds the row
    int m_flags = 0;
    std::unique_ptr<TParser> m_formulas[4];   // price expressions Ask, Bid, Last, Net
    std::string m_symbol;
    // Position and target fields shown by the position columns.
    int m_long = 1;
    int m_shares = 0;
    int m_multiplier = 1;
    double m_basis = 0.0;
    double m_stop = 0.0;
    double m_commission = 0.0;
    int m_position = 1;   // use bid/ask (not last) to value the position
    double m_entryDate = 0.0;   // OLE dates
    double m_exitDate = 0.0;
    double m_buyOver = 0.0, m_buyUnder = 0.0, m_sellOver = 0.0, m_sellUnder = 0.0;
    double m_exitPrice = 0.0;
    std::string m_note;
    std::vector<CServerDataSubscription*> m_subscriptions;   // provider cells of this row
    std::string m_hotListBasis;
    int m_hotListRank = -1;
    // Where the row was last seen in its grid's row list; a cell-reference lookup checks it and
    // re-indexes the whole grid once when it is stale.
    mutable int m_indexHint = -1;

    bool IsOrdinary() const { return (m_flags & (kRowSubTotal | kRowGrandTotal)) == 0; }
    // A row that stands for its symbol: neither a total row nor an unbound one.
    bool IsSymbolRow() const { return (m_flags & (kRowSubTotal | kRowGrandTotal | kRowUnbound)) == 0; }
    // The symbol the row stands for: what its cells are bound to, what is sent to linked windows,
    // copied, dragged or listed as a symbol. Empty for a total row, an unbound row and an empty row.
    std::string BoundSymbol() const { return IsSymbolRow() ? m_symbol : std::string(); }
    // Whether the grid's alert links test the row: a link fires for the row's symbol, so only a
    // row that stands for one takes part. A total row (its cells hold sums, not its own values),
    // an unbound row and an empty row never fire a link, whatever their cells hold.
    bool TakesPartInAlertLinks() const { return !BoundSymbol().empty(); }
};

// Today as an OLE date (days since 30 December 1899), the date stamp of a new row.
double OleDateNow();

struct CGridColumn {
    int m_alertTextSwitch = 0;   // 0: a true/false result shows the alert texts
    std::string m_expression;
    void* m_pluginColumn = nullptr;
    std::unique_ptr<CGridColumnPlugin> m_plugin;
    std::unique_ptr<CColorRuleSet> m_colorRules;
    int m_kind = kColUser;
    int m_align = 0;          // 0 Left, 1 Right, 2 Center
    int m_numberFormat = 7;   // DontCare
    int m_decimals = 4;
    GridColor m_alertTrueBG = 0, m_alertTrueFG = 0, m_alertFalseBG = 0, m_alertFalseFG = 0;
    std::string m_alertFalseText, m_alertTrueText;
    int m_customAlerts = 0;
    int m_reserved = 0;
    std::string m_falseWave, m_trueWave;
    int m_notifyTrue = 0, m_notifyFalse = 0;
    int m_autoReset = 0;
    int m_overrideAlertFormatting = 0;
    // A "DontCare" column has shown a number with decimals: its whole numbers then take two
    // decimals too, so prices line up ("6.00" beside "4.62") while counts stay whole. Not stored.
    int m_numbersHaveDecimals = 0;
    // The column's width is one the user chose (a divider dragged, or the width a sheet file
    // kept): text arriving later does not widen it. Not stored; the width itself is.
    int m_widthKept = 0;
    // A plug-in column whose plug-in is not installed keeps what the file said, to write it back.
    std::string m_placeholderGuid;
    std::string m_placeholderParms;
    // The font a formula column's formula is edited in, chosen on its Column Properties formula
    // page; none until then, when the formula panel's own font serves. Kept while the sheet is
    // open: the sheet file has no place for it.
    std::optional<LogFont> m_formulaFont;

    ~CGridColumn();
};

struct CGridCell {
    CGridRow* m_row = nullptr;
    CGridColumn* m_column = nullptr;
    std::string m_text;
    std::string m_text2;
    int m_image = 0;
    std::uint32_t m_state = kCellReadOnly;
    std::uint32_t m_format = kFmtLeft;
    double m_value = 0.0;   // a total row's cell: the total it last showed
    std::uint32_t m_exStates = 0;
    std::string m_text3;
    std::int64_t m_flashStart = 0;
    std::unique_ptr<TParser> m_formula;
    void* m_pluginCell = nullptr;
    int m_lastValue = -1;
};

struct CGridAlertLink {
    struct Condition {
        CGridCell* key = nullptr;   // the heading cell of the column
        int state = 2;              // 0 true, 1 false, 2 off
    };
    std::vector<Condition> m_conditions;
    std::string m_name;
    std::string m_wave;
    int m_hidden = 0;
    std::vector<int> m_states;   // one per non-fixed column, rebuilt each pass
    int m_armed = 0;
    std::vector<std::string> m_fired;

    // True when the symbol's instrument already fired the link; otherwise records it.
    bool HasFired(const std::string& symbol);
};

// Spreadsheet letters of a column index: A..Z, AA.., any size.
std::string ColumnLetters(int index);
// Sort class of a user text: 1 "$" number, 0 number, -2 date or time, -1 other.
int ClassifySortText(const std::string& text);
std::string StripLeadingEquals(const std::string& text);
// The symbol a row's formulas are made for: its bound symbol, a leading "=" dropped (a symbol
// written as symbol lists write it). The grid's formula cells and the row's price expressions
// both ask it, so that a row's figures stand on the prices its cells show.
std::string RowFormulaSymbol(const CGridRow& row);
// The text without leading and trailing blanks and tabs.
std::string TrimBlanks(const std::string& text);

// The name tables of the grid definition.
const char* CompareOperatorToName(int code);
int NameToCompareOperator(const std::string& name);
const char* NumberFormatToName(int code);
int NameToNumberFormat(const std::string& name);
const char* AlignmentToName(int code);
int NameToAlignment(const std::string& name);

// Cell text by number format: 1 Decimal, 2-6 fractions, 7 DontCare (2 decimals), 8 Percent.
std::string FormatGridNumber(double value, int numberFormat, int decimals);
// Whether a formula's cell shows the formula's own text rather than its number written in the
// cell's number format. A number format is for numbers: a text result (a symbol, a title, an
// exchange) shows as it is whatever format its column or cell holds, and the format stays as
// stored. A number shows the text its field writes for it in the String (0) and DontCare (7)
// formats only; a number a data-field provider gave with no text (a cell reference) is written
// as the format writes numbers. Every owner of a formula cell asks this: the grid's cells on screen, in print
// and when sized to their texts, and the chart's snapshot cells.
bool ShowsResultText(const TParser& formula, int numberFormat);
// A row's cell text: as FormatGridNumber, except that the default format (7, DontCare) writes
// the value as a price of the row's instrument (its decimals, its fractions) once the feed has
// said what its prices are; a format the user picked holds.
std::string FormatRowNumber(double value, int numberFormat, int decimals, const std::string& rowSymbol);
