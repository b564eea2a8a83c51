#include "sheets/column_providers.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>

#include "util/text_format.h"
#include "formula/function_catalog.h"
#include "formula/parser.h"
#include "marketdata/formula_market_data.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/server_data_subscription.h"
#include "sheets/grid/grid_model.h"

namespace {

std::chrono::year_month_day OleDateToDay(double oleDate)
{
    using namespace std::chrono;
    const sys_days epoch = sys_days(year{1899} / December / 30);
    return year_month_day(epoch + days(static_cast<long long>(std::floor(oleDate))));
}

bool IsToday(double oleDate)
{
    return std::floor(oleDate) == std::floor(OleDateNow());
}

}   // namespace

// --- shared row providers -----------------------------------------------------------------------

CRowColumnProvider::~CRowColumnProvider()
{
    UnregisterFieldProviderFunctions(this);
    TheFormulaMarketData().RegisterServerDataProvider(this, nullptr);
}

CGridRow* CRowColumnProvider::RowOf(CServerDataSubscription* cell)
{
    return cell ? static_cast<CGridRow*>(cell->m_context) : nullptr;
}

bool CRowColumnProvider::Subscribe(CServerDataSubscription* cell, CProviderColumn*,
                                   const std::string&, int)
{
    CGridRow* row = RowOf(cell);
    if (!row)
        return true;
    row->m_subscriptions.push_back(cell);
    if (CDataSetManager* manager = cell->GetManager())
        manager->NotifyServerData(cell, true);
    return true;
}

void CRowColumnProvider::Unsubscribe(CServerDataSubscription* cell)
{
    CGridRow* row = RowOf(cell);
    if (!row)
        return;
    auto& list = row->m_subscriptions;
    const auto it = std::find(list.begin(), list.end(), cell);
    if (it != list.end())
        list.erase(it);
}

bool CRowColumnProvider::GetRange(CServerDataSubscription*, CProviderColumn*, long* first,
                                  long* last)
{
    *first = 0;
    *last = 0;
    return true;
}

void NotifyRowSubscriptions(CGridRow& row)
{
    for (CServerDataSubscription* cell : row.m_subscriptions)
        if (CDataSetManager* manager = cell->GetManager())
            manager->NotifyServerData(cell, true);
}

bool RowPricesChanged(const CGridRow& row, bool* anyPrice)
{
    *anyPrice = false;
    for (const auto& price : row.m_formulas) {
        if (!price)
            continue;
        *anyPrice = true;
        if (price->IsChanged())
            return true;
    }
    return false;
}

void RefreshRowData(CGridRow& row)
{
    if (!row.IsOrdinary() || row.m_subscriptions.empty())
        return;
    // A row whose priced figures read a price is told when one of those prices moved, and only
    // then. A row that reads no price yet has nothing to say what moved under its figures (a
    // cell it references, a field set without a word), so every figure is read again; a figure
    // that kept its value is not marked changed by the reading, so nothing flashes for it.
    bool anyPrice = false;
    if (RowPricesChanged(row, &anyPrice) || !anyPrice)
        NotifyRowSubscriptions(row);
}

// --- cell references ----------------------------------------------------------------------------

int GridRowIndex(const CGridRow& row)
{
    const auto* grid = static_cast<const CGridModel*>(row.m_owner);
    if (!grid)
        return -1;
    const int hint = row.m_indexHint;
    if (hint >= 0 && hint < grid->GetRowCount() && grid->GetRowRecord(hint) == &row)
        return hint;
    // The rows moved since the hints were taken: renumber them all in one pass, so that the other
    // cells of this refresh find their rows at once again.
    int found = -1;
    for (int r = 0; r < grid->GetRowCount(); ++r) {
        const CGridRow* record = grid->GetRowRecord(r);
        if (!record)
            continue;
        record->m_indexHint = r;
        if (record == &row)
            found = r;
    }
    return found;
}

int ColumnAddressIndex(const std::string& address)
{
    if (address.empty())
        return -1;
    const unsigned char first = static_cast<unsigned char>(address[0]);
    if (std::isalpha(first)) {
        const int a = std::toupper(first);
        if (a < 'A' || a > 'Z')
            return -1;
        if (address.size() > 1 && std::isalpha(static_cast<unsigned char>(address[1]))) {
            const int b = std::toupper(static_cast<unsigned char>(address[1]));
            if (b >= 'A' && b <= 'Z')
                return (a - 'A' + 1) * 26 + (b - 'A');
        }
        return a - 'A';
    }
    if (!std::isdigit(first) && first != '-' && first != '+' && first != ' ')
        return -1;
    return std::atoi(address.c_str()) - 1;
}

bool RowCellNumber(const CGridRow& row, int c, double* out)
{
    const auto* grid = static_cast<const CGridModel*>(row.m_owner);
    const int r = GridRowIndex(row);
    if (!grid || r < 0 || c < 0 || c >= grid->GetColumnCount())
        return false;
    const CGridCell* cell = grid->GetCell(r, c);
    if (!cell)
        return false;
    if (cell->m_formula) {
        // A cell without a value (not computed yet, or over a figure its row does not have)
        // gives none: a formula reading it is empty too, never a 0 it did not hold.
        return cell->m_formula->ReadValue(out);
    }
    std::string text = cell->m_text;
    const CGridColumn* col = cell->m_column;
    if (col && col->m_kind == kColPlugin && col->m_plugin && col->m_pluginColumn && cell->m_pluginCell) {
        if (col->m_plugin->QSPColumnIsOwnerDraw && col->m_plugin->QSPColumnIsOwnerDraw(col->m_pluginColumn))
            return false;
        text = col->m_plugin->GetCellText(col->m_pluginColumn, cell->m_pluginCell);
    }
    if (text.empty())
        return false;
    *out = std::atof(text.c_str());
    return true;
}

// --- Position provider --------------------------------------------------------------------------

namespace {
// The Position figures that are percentages: their cells carry "%" in every number format, and
// so do their totals.
constexpr std::pair<int, const char*> kPercentFigures[] = {
    {CPositionColumnProvider::kReturn, "posReturn"}, {CPositionColumnProvider::kRiskPct, "posRiskPct"}};

const char* PercentFigureKey(int id)
{
    for (const auto& [figure, key] : kPercentFigures)
        if (figure == id)
            return key;
    return "";
}
} // namespace

std::string PositionFigureUnit(const std::string& formula)
{
    if (formula.empty())
        return {};
    for (const auto& figure : kPercentFigures)
        if (strcasecmp(formula.c_str(), figure.second) == 0)
            return "%";
    return {};
}

CPositionColumnProvider::CPositionColumnProvider() : CRowColumnProvider("Position", 1)
{
    struct Field { int id; const char* key; const char* title; const char* shortTitle; };
    static const Field fields[] = {
        {kShares, "posShares", "Position: # Shares", "# Shares"},
        {kBasis, "posBasis", "Position: Basis", "Basis"},
        {kEntryDate, "posEntryDate", "Position: Entry Date", "Entry Date"},
        {kExitPrice, "posExitPrice", "Position: Exit Price", "Exit Price"},
        {kExitDate, "posExitDate", "Position: ExitDate", "ExitDate"},
        {kPL, "posPL", "Position: P/L", "P/L"},
        {kPLToday, "posPLToday", "Position: P/L Today", "P/L Today"},
        {kReturn, "posReturn", "Position: Return", "Return"},
        // The key's spelling is what sheet files store.
        {kCommission, "posCommision", "Position: Commission", "Commission"},
        {kMultiplier, "posMultiplier", "Position: Multiplier (Contracts)", "Multiplier (Contracts)"},
        {kValue, "posValue", "Position: Value", "Value"},
        {kCost, "posCost", "Position: Cost", "Cost"},
        {kStop, "posStop", "Position: Stop", "Stop"},
        {kRiskDollar, "posRiskDollar", "Position: Risk ($)", "Risk ($)"},
        {kRiskPts, "posRiskPts", "Position: Risk (Pts)", "Risk (Pts)"},
        {kRiskPct, "posRiskPct", "Position: Risk (%)", "Risk (%)"},
        {kBuyOver, "targBuyOver", "Target: Buy Over", "Buy Over"},
        {kBuyUnder, "targBuyUnder", "Target: Buy Under", "Buy Under"},
        {kSellOver, "targSellOver", "Target: Sell Over", "Sell Over"},
        {kSellUnder, "targSellUnder", "Target: Sell Under", "Sell Under"},
    };
    for (const Field& f : fields)
        AddColumn(0, 0, 0, 0, "", "", f.id, f.key, "", f.title, f.shortTitle);
    AddColumn(0, 0, 1, 0, "A", "", kCol, "Col", "Col(Address)", "Column", "Col");
    AddColumn(0, 0, 1, 0, "A", "", kColNamed, "ColNamed", "ColNamed(Title)", "Column", "Col");
}

std::unique_ptr<TParser> CreatePriceExpression(const std::string& symbol, const std::string& fieldName)
{
    const GridServices& s = GetGridServices();
    const int flags = s.formulaFlags ? s.formulaFlags() : 0;
    auto made = std::make_unique<TParser>(symbol, std::string(), StripLeadingEquals(fieldName), flags);
    made->Parse(1, 0, 0, 0);
    if (made->GetErrorCount() != 0)
        return nullptr;
    return made;
}

bool CPositionColumnProvider::ReadPrice(CGridRow& row, PriceField field, double* price)
{
    static const char* const names[] = {"Ask", "Bid", "Last", "Net"};
    std::unique_ptr<TParser>& parser = row.m_formulas[field];
    if (!parser) {
        parser = CreatePriceExpression(RowFormulaSymbol(row), names[field]);
        if (!parser)
            return false;   // tried again at the next use
    }
    int valid = 0;
    parser->TakeChanged(price, &valid);
    return valid != 0;
}

bool CPositionColumnProvider::ColumnValue(CGridRow& row, int id, double* out)
{
    switch (id) {
    case kShares: *out = double(row.m_long ? row.m_shares : -row.m_shares); return true;
    case kBasis: *out = row.m_basis; return true;
    case kExitPrice: *out = row.m_exitPrice; return true;
    case kStop: *out = row.m_stop; return true;
    case kCommission: *out = row.m_commission; return true;
    case kBuyOver: *out = row.m_buyOver; return true;
    case kBuyUnder: *out = row.m_buyUnder; return true;
    case kSellOver: *out = row.m_sellOver; return true;
    case kSellUnder: *out = row.m_sellUnder; return true;
    case kEntryDate: *out = row.m_entryDate; return true;
    case kExitDate: *out = row.m_exitDate; return true;
    case kMultiplier: *out = double(row.m_multiplier); return true;
    case kCost: case kValue: case kPL: case kPLToday: case kReturn:
    case kRiskDollar: case kRiskPts: case kRiskPct: break;
    default: return false;
    }
    const bool risk = id == kRiskDollar || id == kRiskPts || id == kRiskPct;
    if (risk && row.m_stop == 0.0)
        return false;
    if (row.m_shares == 0 || row.m_multiplier == 0)
        return false;
    const bool isLong = row.m_long != 0;
    const double s = isLong ? row.m_shares : -row.m_shares;
    const double m = row.m_multiplier;
    const double cost = m * row.m_basis * s + row.m_commission;
    if (id == kCost) {
        *out = cost;
        return true;
    }
    // Every other figure stands on the price. Without one (an index has no bid, the feed does
    // not know the symbol) the figure is no value, as for a row without a position: valued at
    // 0 the whole cost would read as a loss and go into the totals.
    double p = row.m_exitPrice;
    if (p == 0.0 &&
        !ReadPrice(row, row.m_position ? (isLong ? kBid : kAsk) : kLast, &p))
        return false;
    const double value = m * s * p;
    switch (id) {
    case kValue: *out = value; break;
    case kPL: *out = value - cost; break;
    case kPLToday: {
        if (IsToday(row.m_entryDate)) {
            *out = value - cost;
            break;
        }
        double net = 0.0;
        if (!ReadPrice(row, kNet, &net))
            return false;
        *out = m * s * net;
        break;
    }
    case kReturn: {
        double ret = cost != 0.0 ? (value / cost - 1.0) * 100.0 : 0.0;
        *out = isLong ? ret : -ret;
        break;
    }
    case kRiskDollar: *out = (value + row.m_commission) - m * row.m_stop * s; break;
    case kRiskPts: *out = p - row.m_stop; break;
    case kRiskPct: {
        const double dollars = (value + row.m_commission) - m * row.m_stop * s;
        *out = value != 0.0 ? dollars / value * 100.0 : 0.0;
        break;
    }
    default: break;
    }
    return true;
}

std::string CPositionColumnProvider::ColumnText(CGridRow& row, int id)
{
    if (id == kCol || id == kColNamed)
        return {};
    double v = 0.0;
    if (!ColumnValue(row, id, &v))
        return {};
    switch (id) {
    case kShares:
    case kMultiplier: return FormatGroupedNumber(v);
    case kEntryDate:
    case kExitDate: return FormatDateMDY(OleDateToDay(v));
    case kReturn:
    case kRiskPct: return FormatGroupedDecimals(v, 2) + PositionFigureUnit(PercentFigureKey(id));
    // Prices entered for the position read as its sums of money do, grouped in cents, so that a
    // column of basis or stops lines up with the P/L beside it.
    default: return FormatGroupedDecimals(v, 2);
    }
}

bool CPositionColumnProvider::GetValue(CServerDataSubscription* cell, CProviderColumn* field,
                                       const std::string& arguments, long, double* out)
{
    CGridRow* row = RowOf(cell);
    if (!row || !field)
        return false;
    const int id = field->m_id;
    // A column this provider does not offer has nothing to say: the caller's value stays, and
    // is not taken away as a figure the row lacks would be.
    if (id < kShares || id > kColNamed)
        return true;
    if (id == kCol || id == kColNamed) {
        const auto* grid = static_cast<const CGridModel*>(row->m_owner);
        if (!grid)
            return false;
        int c = -1;
        if (id == kCol) {
            const int index = ColumnAddressIndex(arguments);
            if (index < 0)
                return false;
            c = grid->FirstDataColumn() + index;
        } else {
            c = grid->FindColumnByHeading(arguments);
        }
        return RowCellNumber(*row, c, out);
    }
    // A figure the row does not have (no position, 0 shares, no stop for the risks) is no value,
    // not a 0: every number format then leaves the cell empty, and the cell of a row that gives
    // up its position empties too.
    return ColumnValue(*row, id, out);
}

bool CPositionColumnProvider::GetText(CServerDataSubscription* cell, CProviderColumn* field,
                                      long, char* buffer, int length)
{
    CGridRow* row = RowOf(cell);
    if (!row || !field)
        return false;
    CopyTextToBuffer(ColumnText(*row, field->m_id), buffer, length);
    return true;
}

// --- Hot List provider --------------------------------------------------------------------------

CHotListColumnProvider::CHotListColumnProvider() : CRowColumnProvider("Hot List", 4)
{
    AddColumn(0, 0, 0, 0, "", "", kBasis, "hlBasis", "", "HotList: Basis", "Basis");
    AddColumn(0, 0, 0, 0, "", "", kIndex, "hlIndex", "", "HotList: Index", "Index");
}

bool CHotListColumnProvider::GetValue(CServerDataSubscription* cell, CProviderColumn* field,
                                      const std::string&, long, double* out)
{
    CGridRow* row = RowOf(cell);
    if (!row || !field)
        return false;
    if (field->m_id == kBasis)
        *out = std::atof(row->m_hotListBasis.c_str());
    else if (field->m_id == kIndex)
        *out = double(row->m_hotListRank + 1);
    return true;
}

bool CHotListColumnProvider::GetText(CServerDataSubscription* cell, CProviderColumn* field, long,
                                     char* buffer, int length)
{
    CGridRow* row = RowOf(cell);
    if (!row || !field)
        return false;
    // Like its value, the text of a column this provider does not offer is left as it was.
    if (field->m_id != kBasis && field->m_id != kIndex)
        return true;
    std::string text;
    if (field->m_id == kBasis)
        text = FormatGroupedNumber(std::atof(row->m_hotListBasis.c_str()));
    else if (row->m_hotListRank != -1)
        text = IntToText(row->m_hotListRank + 1);
    CopyTextToBuffer(text, buffer, length);
    return true;
}

CColumnProvider* CreatePositionColumnProvider() { return new CPositionColumnProvider; }
CColumnProvider* CreateHotListColumnProvider() { return new CHotListColumnProvider; }
