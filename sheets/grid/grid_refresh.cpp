// The grid's timer passes and what each cell is drawn with.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "util/text_format.h"
#include "sheets/column_providers.h"
#include "sheets/grid/grid_model.h"

namespace {

constexpr GridColor kNotFoundGrey = 0x808080;

// "1,234.5", "-3", "+0.25": a number as a feed or provider writes it; not a time, a date or a word.
bool IsPlainNumberText(const std::string& text)
{
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    bool digit = false, point = false;
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch >= '0' && ch <= '9')
            digit = true;
        else if (ch == '.' && !point)
            point = true;
        else if (ch != ',' || point)
            return false;
    }
    return digit;
}

} // namespace

void CGridModel::FireAlert(const std::string& t1, const std::string& t2, GridColor fg, GridColor bg,
                           const std::string& wave)
{
    const GridServices& s = GetGridServices();
    if (s.broadcastAlert)
        s.broadcastAlert(t1, t2, fg, bg);
    if (!wave.empty() && !(s.muted && s.muted()) && s.playWave)
        s.playWave(wave);
}

CGridModel::CellAlertStyle CGridModel::AlertStyle(const CGridColumn& col, bool trueEdge) const
{
    CellAlertStyle a;
    if (col.m_customAlerts) {
        a.notify = trueEdge ? col.m_notifyTrue : col.m_notifyFalse;
        a.wave = trueEdge ? col.m_trueWave : col.m_falseWave;
        a.fg = trueEdge ? col.m_alertTrueFG : col.m_alertFalseFG;
        a.bg = trueEdge ? col.m_alertTrueBG : col.m_alertFalseBG;
    } else {
        a.notify = trueEdge ? m_settings.notifyTrue : m_settings.notifyFalse;
        a.wave = trueEdge ? m_settings.defaultTrueAlertWave : m_settings.defaultFalseAlertWave;
        a.fg = trueEdge ? m_settings.alertTrueFG : m_settings.alertFalseFG;
        a.bg = trueEdge ? m_settings.alertTrueBG : m_settings.alertFalseBG;
    }
    return a;
}

bool CGridModel::FiredAlertStyle(const CGridCell& cell, CellAlertStyle* out) const
{
    if (!cell.m_formula || !cell.m_column || cell.m_column->m_overrideAlertFormatting)
        return false;
    const std::intptr_t bits = cell.m_formula->m_ownerWord2;   // bit 0 false fired, bit 1 true fired
    for (const bool trueEdge : {true, false})
        if (bits & (trueEdge ? 2 : 1))
            if (CellAlertStyle a = AlertStyle(*cell.m_column, trueEdge); a.notify) {
                *out = std::move(a);
                return true;
            }
    return false;
}

void CGridModel::FireCellAlert(const CGridCell& cell, int c, bool trueEdge, double /*value*/)
{
    const CGridColumn& col = *cell.m_column;
    const CellAlertStyle a = AlertStyle(col, trueEdge);
    if (!a.notify)
        return;
    std::string text = (trueEdge && col.m_kind != kColFormula) ? cell.m_text : std::string();
    if (text.empty())
        text = GetItemText(0, c);
    FireAlert(cell.m_formula->GetDefaultSymbol(), text, a.fg, a.bg, a.wave);
}

void CGridModel::RefreshPass(std::int64_t now, const GridRange& visible)
{
    const GridServices& s = GetGridServices();
    if ((s.requestsHeld && s.requestsHeld()) || (s.refreshHeld && s.refreshHeld()))
        return;
    m_blinkPhase = !m_blinkPhase;
    m_lastPassChanged = 0;
    const GridBusyHold busy(*this);
    const int cols = GetColumnCount();
    const int firstData = FirstDataColumn();

    for (auto& link : m_alertLinks) {
        link->m_states.assign(size_t(std::max(0, cols - firstData)), 2);
        for (const auto& cond : link->m_conditions)
            for (int c = firstData; c < cols; ++c)
                if (cond.key && GetCell(0, c) == cond.key)
                    link->m_states[size_t(c - firstData)] = cond.state;
    }
    const bool altBackground = s.badConnection && s.badConnection();
    const GridColor altColour = s.badConnectionColor ? s.badConnectionColor() : 0;
    // Symbols come back qualified ("NASDAQ:MSFT") and titles ("IBM DEC26 60.00 CALL") arrive
    // after the column was sized to its heading: a column of text grows to show them whole
    // (column, width wanted). Numbers, which change all the time, are not measured.
    std::vector<std::pair<int, int>> textWidths;

    for (int r = m_fixedRows; r < GetRowCount(); ++r) {
        const bool rowVisible = visible.IsValid() && r >= visible.minRow && r <= visible.maxRow;
        CGridRow* row = GetRowRecord(r);
        if (row)
            RefreshRowData(*row);
        if (m_sheetRowRefresh)
            m_sheetRowRefresh(r, row, rowVisible);
        const bool linkRow = row && row->TakesPartInAlertLinks();
        for (auto& link : m_alertLinks) {
            link->m_armed = 0;
            if (linkRow)
                for (int st : link->m_states)
                    if (st == 0 || st == 1)
                        link->m_armed = 1;
        }
        for (int c = firstData; c < cols; ++c) {
            const bool cellVisible = rowVisible && (c < GetFixedColumnCount() || (c >= visible.minCol && c <= visible.maxCol));
            CGridCell* cell = GetCell(r, c);
            const size_t li = size_t(c - firstData);
            auto notTrue = [&] {
                for (auto& link : m_alertLinks)
                    if (link->m_armed && li < link->m_states.size() && link->m_states[li] == 0)
                        link->m_armed = 0;
            };
            auto endFlash = [&] {
                if (cell->m_flashStart && cell->m_flashStart + m_settings.hiliteTime < now) {
                    cell->m_flashStart = 0;
                    if (cellVisible)
                        CellNeedsPaint(r, c);
                }
            };
            if (!cell) {
                notTrue();
                continue;
            }
            CGridColumn* col = cell->m_column;
            if (row && !row->IsOrdinary()) {
                // A total follows the rows above it, which change on their own: it is drawn
                // again, and highlighted, when its sum does.
                double total = 0.0;
                bool percent = false;
                if (m_columnTotal && m_columnTotal(r, c, &total, &percent) && total != cell->m_value) {
                    cell->m_value = total;
                    if (!(cell->m_exStates & kExNeverFlash))
                        cell->m_flashStart = now ? now : 1;
                    if (cellVisible)
                        CellNeedsPaint(r, c);
                } else {
                    endFlash();
                }
                notTrue();
                continue;
            }
            if (!cell->m_formula) {
                if (col && col->m_plugin && col->m_plugin->QSPCellIsDirty) {
                    const bool dirty = col->m_plugin->QSPCellIsDirty(col->m_pluginColumn, cell->m_pluginCell);
                    if (dirty && cellVisible)
                        CellNeedsPaint(r, c);
                    else if (dirty && col->m_plugin->QSPCellDraw) {
                        TqRect empty{0, 0, 0, 0};
                        col->m_plugin->QSPCellDraw(col->m_pluginColumn, cell->m_pluginCell, nullptr,
                                                   &empty, altBackground, altColour);
                    }
                } else {
                    endFlash();
                }
                notTrue();
                continue;
            }
            double value = 0.0;
            const int changed = cell->m_formula->TakeChanged(&value, nullptr);
            if (changed) {
                ++m_lastPassChanged;
                if (cellVisible) {
                    if (!(cell->m_exStates & kExNeverFlash))
                        cell->m_flashStart = now ? now : 1;
                    CellNeedsPaint(r, c);
                }
                if (row && !row->m_qualified && (cell->m_exStates & kExSymbolCell) && !row->m_symbol.empty()) {
                    const std::string resolved = cell->m_formula->GetSymbolValue();
                    if (!resolved.empty()) {
                        row->m_symbol = resolved;
                        row->m_qualified = 1;
                    }
                }
                // Texts are measured, numbers not: a text result shows as text whatever the
                // column's number format (ShowsResultText).
                if ((cell->m_exStates & kExSymbolCell) || (col && cell->m_formula->GivesText())) {
                    const int width = MeasureText(MeasuredText(r, c), false).first + 2 * m_margin;
                    if (textWidths.empty() || textWidths.back().first != c)
                        textWidths.emplace_back(c, width);
                    else
                        textWidths.back().second = std::max(textWidths.back().second, width);
                }
            }
            if (cellVisible && col->m_colorRules && !col->m_colorRules->m_useDefault) {
                if (const CColorRule* rule = col->m_colorRules->FirstMatch(value); rule && rule->m_blink)
                    CellNeedsPaint(r, c);
            }
            // The link test keeps the integer truth of the value, beside the cell's own test.
            const long long truth = (long long)value;
            for (auto& link : m_alertLinks) {
                if (!link->m_armed || li >= link->m_states.size())
                    continue;
                const int st = link->m_states[li];
                if ((truth == 0 && st == 0) || (truth != 0 && st == 1))
                    link->m_armed = 0;
            }
            if (changed && cell->m_formula->GetResultType() == TParser::kResultCondition &&
                !col->m_overrideAlertFormatting) {
                std::intptr_t& bits = cell->m_formula->m_ownerWord2;   // bit 0 false fired, bit 1 true fired
                if (!(bits & 2) && value != 0.0) {
                    FireCellAlert(*cell, c, true, value);
                    if (col->m_autoReset)
                        bits &= ~std::intptr_t(1);
                    bits |= 2;
                } else if (!(bits & 1) && value == 0.0) {
                    FireCellAlert(*cell, c, false, value);
                    if (col->m_autoReset)
                        bits &= ~std::intptr_t(2);
                    bits |= 1;
                }
            }
            if (!changed)
                endFlash();
        }
        for (auto& link : m_alertLinks) {
            if (!link->m_armed)
                continue;
            const std::string symbol = row->BoundSymbol();
            if (!link->HasFired(symbol))
                FireAlert(symbol, link->m_name.empty() ? "Alert Link" : link->m_name,
                          0xFF000000, 0xFF000000, link->m_wave);
        }
    }
    // Never narrower than it is, a hidden column (width 0) stays hidden, and a width the user
    // chose stays as chosen (a reopened sheet shows the widths it was saved with).
    for (const auto& [c, width] : textWidths)
        if (const int now = GetColumnWidth(c); now > 0 && now < width && !IsColumnWidthKept(c))
            SetColumnWidth(c, width);
}

void CGridModel::ResetCellAlert(int r, int c)
{
    if (r < m_fixedRows)
        return;
    if (CGridCell* cell = GetCell(r, c); cell && cell->m_formula) {
        cell->m_formula->m_ownerWord2 &= ~std::intptr_t(3);
        CellNeedsPaint(r, c);
    }
}

void CGridModel::ResetColumnAlerts(int c)
{
    for (int r = m_fixedRows; r < GetRowCount(); ++r)
        ResetCellAlert(r, c);
}

void CGridModel::ResetAllAlerts()
{
    for (int c = FirstDataColumn(); c < GetColumnCount(); ++c)
        ResetColumnAlerts(c);
    for (auto& link : m_alertLinks)
        link->m_fired.clear();
}

bool CGridModel::AutoSortPass()
{
    const GridServices& s = GetGridServices();
    if ((s.requestsHeld && s.requestsHeld()) || (s.refreshHeld && s.refreshHeld()))
        return false;
    if (GetPendingRequestCount() || !m_settings.autoSort || m_settings.autoSortRate <= 0 || m_sortKeys.empty())
        return false;
    return SortRows();
}

// --- cell looks --------------------------------------------------------------------------

void CGridModel::ApplyColourRules(const CGridColumn& col, CGridCell& cell, double value,
                                  GridCellLook& look) const
{
    const CColorRuleSet& set = *col.m_colorRules;
    if (const CColorRule* rule = set.FirstMatch(value)) {
        look.bg = rule->m_backColor;
        look.fg = rule->m_textColor;
        if (rule->m_blink && m_blinkPhase)
            std::swap(look.bg, look.fg);
    } else {
        look.bg = set.m_defaultBackColor;
        look.fg = set.m_defaultTextColor;
    }
    cell.m_flashStart = 0;
}

std::string CGridModel::CellFormattedText(int r, int c, const CGridCell& cellIn, GridCellLook& look,
                                          bool& decided) const
{
    CGridCell& cell = const_cast<CGridCell&>(cellIn);
    const CGridColumn* col = cell.m_column;
    const CGridRow* row = GetRowRecord(r);
    const bool rules = col && col->m_colorRules && !col->m_colorRules->m_useDefault;
    auto colourByValue = [&](double v) {
        if (rules) {
            ApplyColourRules(*col, cell, v, look);
            decided = true;
        } else if (cell.m_flashStart) {
            look.bg = m_settings.changeBG;
            look.fg = m_settings.changeFG;
            decided = true;
        }
    };
    if (row && !row->IsOrdinary() && !(cell.m_exStates & kExSymbolCell)) {
        // Totals come from the sheet family; a column without a total draws empty.
        double total = 0.0;
        bool percent = false;
        if (!m_columnTotal || !m_columnTotal(r, c, &total, &percent))
            return {};
        const int format = col ? col->m_numberFormat : 7;
        std::string text = (format >= 1 && format <= 8) ? FormatGridNumber(total, format, col->m_decimals)
                                                        : FormatTwoDecimals(total);
        if (percent)
            text += "%";
        colourByValue(total);
        return text;
    }
    if (col && (col->m_kind == kColFormula || (col->m_kind == kColUser && cell.m_formula))) {
        const TParser* f = cell.m_formula.get();
        if (!f)
            return cell.m_text;
        double v = 0.0;
        const bool valid = f->ReadValue(&v);
        if (f->GetResultType() == TParser::kResultCondition && col->m_alertTextSwitch == 0) {
            if (!valid) {
                look.draw = false;
                return {};
            }
            if (col->m_numberFormat == 10) {
                colourByValue(v);
                return FormatGroupedNumber(v);
            }
            const bool on = v == 1.0;
            const bool own = col->m_customAlerts != 0;
            look.bg = on ? (own ? col->m_alertTrueBG : m_settings.alertTrueBG)
                         : (own ? col->m_alertFalseBG : m_settings.alertFalseBG);
            look.fg = on ? (own ? col->m_alertTrueFG : m_settings.alertTrueFG)
                         : (own ? col->m_alertFalseFG : m_settings.alertFalseFG);
            decided = true;
            return on ? col->m_alertTrueText : col->m_alertFalseText;
        }
        if ((cell.m_exStates & kExSymbolCell) && row && f->IsSymbolUnknown()) {
            look.notFound = true;
            look.fg = kNotFoundGrey;
            // Shown whole as typed: an exchange prefix may be what the feed did not take.
            look.tip = "The feed does not know the symbol " + row->m_symbol + ".";
            decided = true;
            return row->m_symbol;
        }
        std::string text;
        if (ShowsResultText(*f, col->m_numberFormat)) {
            // A text whose words have not come yet shows nothing (or the symbol as typed), never
            // a number the text field does not hold.
            if (f->HasValueText())
                text = f->GetValueText();
            if (text.empty() && (cell.m_exStates & kExSymbolCell) && row)
                text = TextAfterColon(row->m_symbol);
            // The feed writes a price in its instrument's decimals (a forex pair's five, a penny
            // stock's four) and other numbers in their own; a field's own text drops trailing
            // zeros ("3" beside "7.13"): once a "DontCare" column shows decimals, such a whole
            // number is written as that format writes it (two decimals), so the column lines
            // up; a column of whole counts keeps its text. A value whose text has not been
            // written yet is written as a price of the row in such a column; a field that
            // answered with an empty text has nothing to show, whatever the column shows.
            else if (col->m_numberFormat == 7 && valid && !(cell.m_exStates & kExSymbolCell) &&
                     (text.empty() ? f->TextFollowsValue() : IsPlainNumberText(text))) {
                if (text.find('.') != std::string::npos) {
                    if (!col->m_numbersHaveDecimals) {
                        // Whole numbers of the column already drawn are drawn again, lined up:
                        // the screen never keeps a "0" above a "-78.43".
                        const_cast<CGridColumn*>(col)->m_numbersHaveDecimals = 1;
                        auto* self = const_cast<CGridModel*>(this);
                        for (int other = m_fixedRows; other < GetRowCount(); ++other)
                            if (other != r)
                                self->CellNeedsPaint(other, c);
                    }
                } else if (col->m_numbersHaveDecimals)
                    text = text.empty() ? FormatRowNumber(v, 7, col->m_decimals, row ? row->m_symbol : std::string())
                                        : FormatGridNumber(v, 7, col->m_decimals);
            }
        } else if (valid) {
            // A percentage keeps its unit in the format the user chose, as its total does.
            text = FormatRowNumber(v, col->m_numberFormat, col->m_decimals, row ? row->m_symbol : std::string()) +
                   PositionFigureUnit(col->m_expression);
        } else if ((cell.m_exStates & kExSymbolCell) && row) {
            return TextAfterColon(row->m_symbol);   // the symbol as typed until the feed answers
        } else {
            // No value (a symbol the feed does not know, or data still to come): an empty cell,
            // never a 0.00 that reads like a price.
            return {};
        }
        colourByValue(v);
        return text;
    }
    if (col && col->m_kind == kColPlugin) {
        if (!row || row->m_symbol.empty() || !col->m_plugin || !col->m_pluginColumn || !cell.m_pluginCell)
            return cell.m_text;
        if (col->m_plugin->QSPColumnIsOwnerDraw && col->m_plugin->QSPColumnIsOwnerDraw(col->m_pluginColumn)) {
            look.ownerDraw = true;
            return {};
        }
        return col->m_plugin->GetCellText(col->m_pluginColumn, cell.m_pluginCell);
    }
    return cell.m_text;
}

GridCellLook CGridModel::GetCellLook(int r, int c, bool printing) const
{
    GridCellLook look;
    const CGridCell* cell = GetCell(r, c);
    if (!cell || m_editCell == GridCellId{r, c}) {
        look.draw = false;
        return look;
    }
    const GridServices& s = GetGridServices();
    look.fg = m_settings.textColour;
    look.bg = (s.badConnection && s.badConnection() && s.badConnectionColor) ? s.badConnectionColor()
                                                                            : m_settings.textBkColour;
    look.format = cell->m_format;
    bool decided = false;
    look.text = CellFormattedText(r, c, *cell, look, decided);
    if (!look.draw)
        return look;
    if (look.text.empty() && !look.ownerDraw) {
        look.fg = look.bg = m_settings.emptyColour;
    } else if (!decided && m_settings.rowAltRate > 0 && ((r + 1) / m_settings.rowAltRate) % 2 == 1) {
        look.fg = m_settings.altTextColour;
        look.bg = m_settings.altTextBkColour;
    }
    // An anchored cell is drawn in the fixed colours unless its value chose colours of its own
    // (colour rules, a true/false alert, a flash).
    if (!decided && IsAnchoredColumn(c)) {
        look.bg = m_settings.fixedBkColour;
        look.fg = m_settings.fixedTextColour;
    }
    // A cell whose alert went off shows it in the alert's colours until the alert is reset.
    if (CellAlertStyle fired; FiredAlertStyle(*cell, &fired)) {
        look.bg = fired.bg;
        look.fg = fired.fg;
    }
    if (!printing) {
        if (cell->m_state & kCellFocused) {
            // The current-cell colours are a pair: its text colour defaults to the sheet's
            // background, so the cell's own background must change with it.
            look.focusFrame = true;
            look.frameColour = m_settings.curCellColorBG;
            look.bg = m_settings.curCellColorBG;
            look.fg = m_settings.curCellColorFG;
        } else if (cell->m_state & kCellSelected) {
            look.bg = m_settings.selTextBk;
            look.fg = m_settings.selText;
        }
        look.dropFrame = (cell->m_state & kCellDropTarget) != 0;
    }
    return look;
}

GridCellLook CGridModel::GetFixedCellLook(int r, int c) const
{
    GridCellLook look;
    const CGridCell* cell = GetCell(r, c);
    if (!cell) {
        look.draw = false;
        return look;
    }
    look.bg = m_settings.fixedBkColour;
    look.fg = m_settings.fixedTextColour;
    look.format = cell->m_format;
    look.bold = (m_focus.IsValid() && (m_focus.row == r || m_focus.col == c));
    look.text = cell->m_text;
    // ShowRowHeader is the letters row (the last fixed row), ShowColHeader the number column
    // (column 0): the same mapping the setters, the reader and the view's commands use.
    if (r == m_fixedRows - 1 && ShowsColumnLetters()) {
        const int index = ShowsRowNumbers() ? c - 1 : c;
        look.text = index >= 0 ? ColumnLetters(index) : std::string();
        look.format = kFmtCenter;
    } else if (c == 0 && ShowsRowNumbers() && r >= m_fixedRows) {
        look.text = std::to_string(r - m_fixedRows + 1);
        look.format = kFmtCenter;
    }
    return look;
}
