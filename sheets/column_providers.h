#pragma once
// The two column providers built into the program: Position (position and price-target figures
// kept on each sheet row, and the cell references Col and ColNamed) and Hot List (the basis text
// and rank of a hot-list row). Both compute from the row record their cell's formula belongs to
// (the provider cell's context) and keep nothing per cell.

#include <memory>
#include <string>

#include "marketdata/column_provider.h"

class CGridModel;
class CGridRow;
class TParser;

class CRowColumnProvider : public CColumnProvider {
public:
    using CColumnProvider::CColumnProvider;
    // Leaves the function catalogue and the data-set manager's provider list.
    ~CRowColumnProvider() override;

    // Attach: the row keeps the cell so that a change of its position refreshes it; the cell
    // shows its value at once.
    bool Subscribe(CServerDataSubscription* cell, CProviderColumn* column,
                   const std::string& symbol, int barCount) override;
    void Unsubscribe(CServerDataSubscription* cell) override;
    bool GetRange(CServerDataSubscription* cell, CProviderColumn* field, long* first,
                  long* last) override;
    bool GetTime(CServerDataSubscription* cell, CProviderColumn* field, long record,
                 FeedTime* out) override { return true; }
    int RequestRange(CServerDataSubscription*, CProviderColumn*, int, int) override { return 0; }

protected:
    static CGridRow* RowOf(CServerDataSubscription* cell);
};

class CPositionColumnProvider : public CRowColumnProvider {
public:
    CPositionColumnProvider();

    enum : int {
        kShares = 1, kBasis, kEntryDate, kExitDate, kPL, kPLToday, kReturn, kCommission,
        kMultiplier, kValue, kCost, kStop, kRiskDollar, kRiskPts, kRiskPct, kBuyOver, kBuyUnder,
        kSellOver, kSellUnder, kExitPrice, kCol, kColNamed
    };
    enum PriceField { kAsk = 0, kBid = 1, kLast = 2, kNet = 3 };

    bool GetValue(CServerDataSubscription* cell, CProviderColumn* field,
                  const std::string& arguments, long record, double* out) override;
    bool GetText(CServerDataSubscription* cell, CProviderColumn* field, long record,
                 char* buffer, int length) override;

    // The figure of one column for a row; false when the cell shows nothing.
    bool ColumnValue(CGridRow& row, int id, double* out);
    std::string ColumnText(CGridRow& row, int id);

protected:
    // The current price of a field from the row's cached price expression; false while it has
    // none (the feed gives no such price, or does not know the symbol).
    virtual bool ReadPrice(CGridRow& row, PriceField field, double* price);
};

class CHotListColumnProvider : public CRowColumnProvider {
public:
    CHotListColumnProvider();
    enum : int { kBasis = 1, kIndex = 2 };
    bool GetValue(CServerDataSubscription* cell, CProviderColumn* field,
                  const std::string& arguments, long record, double* out) override;
    bool GetText(CServerDataSubscription* cell, CProviderColumn* field, long record,
                 char* buffer, int length) override;
};

// A row's price expression: the field's formula (a field name; a leading "=" is dropped) for the
// symbol given, with the interval setting the grid gives its formula cells, parsed at once; null
// when the parse left errors.
std::unique_ptr<TParser> CreatePriceExpression(const std::string& symbol, const std::string& fieldName);

CColumnProvider* CreatePositionColumnProvider();
CColumnProvider* CreateHotListColumnProvider();

// The unit a column's figure carries in every number format: "%" when the column's formula is
// the Position provider's Return or Risk (%) (the key, case-insensitive), else nothing. Their
// cells and their total rows both ask it.
std::string PositionFigureUnit(const std::string& formula);

// The 0-based data column (counted from the first non-fixed column) of a Col address: letters
// "B", "AA" or a 1-based number "2"; -1 when the text names none.
int ColumnAddressIndex(const std::string& address);
// The number a cell of the row shows in a column (grid column index); false when it has none.
bool RowCellNumber(const CGridRow& row, int gridColumn, double* out);
// The row's index in its grid (null grid or not listed: -1). Constant time while the grid's
// rows stay where they were; one pass over the grid re-indexes every row after a change.
int GridRowIndex(const CGridRow& row);
// After a row's position fields changed: every provider cell of the row is told at once.
void NotifyRowSubscriptions(CGridRow& row);
// Whether one of the row's price expressions holds a price not read yet; anyPrice: whether the
// row has a price expression at all.
bool RowPricesChanged(const CGridRow& row, bool* anyPrice);
// The grid's pass over a row: a new price tells every provider cell of the row, so that P/L and
// the other priced figures follow the market and not only changes of the position; a row with no
// price expression yet has every provider cell read again, each pass.
void RefreshRowData(CGridRow& row);
