/*
 * Checks the position and hot-list column providers against a fixture grid. The fixture holds one
 * data row whose prices come from a fixed table, and one subscription tied to that row through
 * m_context. The tests cover column order, long and short position figures, risk and today's P/L,
 * text formatting and truncation, and cell references by letter, number and title that keep
 * following a row after rows move. They also cover subscription bookkeeping and the price
 * expressions built for each symbol. Text and Value find a column by key, then call GetText or
 * GetValue on the shared cell.
 */
#include <gtest/gtest.h>

#include <map>

#include "marketdata/server_data_subscription.h"
#include "sheets/column_providers.h"
#include "sheets/grid/grid_model.h"

namespace {

// Prices come from a table instead of live expressions.
class TablePositionProvider : public CPositionColumnProvider {
public:
    // Price table read by ReadPrice; a field missing from it makes the read fail, so the provider
    // gets no price for that field.
    std::map<PriceField, double> prices;
protected:
    // The row argument is ignored, so every row reads the same table.
    bool ReadPrice(CGridRow&, PriceField f, double* price) override
    {
        // count comes before operator[] so that a missing field is not added to the map with a
        // value of 0.
        if (!prices.count(f))
            return false;
        *price = prices[f];
        return true;
    }
};

// Linear search of the provider's columns by m_key; on no match it returns nullptr, which callers
// pass on unchecked.
CProviderColumn* Field(CColumnProvider& p, const std::string& key)
{
    for (const auto& c : p.Columns())
        if (c->m_key == key)
            return c.get();
    return nullptr;
}

class ProviderFixture : public ::testing::Test {
protected:
    // Row 1 is the data row every cell reads, and "Target" in the title row of column 3 is what
    // ColNamed looks up. With last 50, basis 40, 100 shares and multiplier 1, P/L at the last
    // price is (50 - 40) x 100 = 1000.
    ProviderFixture() : grid(2, 30, 1, 1)
    {
        grid.SetItemText(0, 3, "Target");
        row = grid.GetRowRecord(1);
        cell.m_context = row;
        provider.prices = {{CPositionColumnProvider::kAsk, 51}, {CPositionColumnProvider::kBid, 49},
                           {CPositionColumnProvider::kLast, 50}, {CPositionColumnProvider::kNet, 2}};
        row->m_shares = 100;
        row->m_multiplier = 1;
        row->m_basis = 40;
        row->m_position = 0;
        // Ten days back keeps the entry out of today, so today's P/L comes from the net change
        // alone.
        row->m_entryDate = OleDateNow() - 10;
    }
    std::string Text(const std::string& key)
    {
        // Filled beforehand so that a field the provider writes as empty shows as "". Passing 255
        // for 256 bytes leaves one byte spare.
        char buffer[256] = "untouched";
        EXPECT_TRUE(provider.GetText(&cell, Field(provider, key), 0, buffer, 255));
        return buffer;
    }
    // NaN when the cell shows no value (nothing written or FALSE).
    double Value(const std::string& key, const std::string& args = {})
    {
        double v = std::nan("");
        if (!provider.GetValue(&cell, Field(provider, key), args, 0, &v))
            return std::nan("");
        return v;
    }

    CGridModel grid;
    TablePositionProvider provider;
    // Declared after provider, so it is built after it; it takes provider's address, and the
    // constructor then points it at row.
    CServerDataSubscription cell{nullptr, "k", 0, &provider, nullptr};
    CGridRow* row = nullptr;
};

} // namespace

TEST_F(ProviderFixture, ColumnsInTheirOrderWithCellReferencesAsFunctions)
{
    ASSERT_EQ(provider.Columns().size(), 22u);
    EXPECT_EQ(provider.Columns()[3]->m_key, "posExitPrice");
    EXPECT_EQ(provider.Columns()[3]->m_id, 20);
    const CProviderColumn* col = Field(provider, "Col");
    EXPECT_EQ(col->m_argumentCount, 1);
    EXPECT_EQ(col->m_argumentTypes, "A");
    EXPECT_EQ(provider.UsageMask(), 1u);
    CHotListColumnProvider hot;
    EXPECT_EQ(hot.GetName(), "Hot List");
    EXPECT_EQ(hot.UsageMask(), 4u);
}

TEST_F(ProviderFixture, LongPositionAtLastThenAtExitPrice)
{
    EXPECT_EQ(Value("posPL"), 1000.0);         // (50 - 40) x 100
    // 1000 of P/L over a cost of 40 x 100 = 4000 gives 25%.
    EXPECT_EQ(Text("posReturn"), "25.00%");
    EXPECT_EQ(Value("posPLToday"), 200.0);     // net change 2 x 100
    row->m_exitPrice = 45;
    EXPECT_EQ(Value("posPL"), 500.0);
    EXPECT_EQ(Text("posValue"), "4,500.00");
    row->m_exitPrice = 0;
    row->m_position = 1;                        // long at the bid
    // Position 1 values a long at the bid: 49 x 100 = 4900.
    EXPECT_EQ(Value("posValue"), 4900.0);
}

TEST_F(ProviderFixture, ShortPositionNegatesSharesAndReturn)
{
    row->m_long = 0;
    row->m_position = 1;                        // short at the ask
    EXPECT_EQ(Text("posShares"), "-100");
    // The short is valued at the ask: -(51 x 100) = -5100. P/L is (40 - 51) x 100 = -1100, and
    // -1100 / 4000 gives a return of -27.5%.
    EXPECT_EQ(Value("posValue"), -5100.0);
    EXPECT_EQ(Value("posPL"), -1100.0);
    EXPECT_DOUBLE_EQ(Value("posReturn"), -27.5);
}

TEST_F(ProviderFixture, EmptyFiguresWithoutSharesOrStop)
{
    EXPECT_EQ(Text("posRiskDollar"), "");
    EXPECT_TRUE(std::isnan(Value("posRiskPct")));
    row->m_stop = 45;
    EXPECT_EQ(Value("posRiskPts"), 5.0);
    // 5 points of risk times 100 shares.
    EXPECT_EQ(Value("posRiskDollar"), 500.0);
    EXPECT_DOUBLE_EQ(Value("posRiskPct"), 10.0);
    row->m_shares = 0;
    for (const char* key : {"posPL", "posValue", "posReturn", "posRiskDollar"})
        EXPECT_EQ(Text(key), "") << key;
    EXPECT_EQ(Text("posBasis"), "40.00");
    EXPECT_EQ(Text("posStop"), "45.00");
    EXPECT_FALSE(Text("posEntryDate").empty());
}

TEST_F(ProviderFixture, EnteredTodayShowsWholeProfitAsToday)
{
    row->m_entryDate = OleDateNow();
    EXPECT_EQ(Value("posPLToday"), Value("posPL"));
}

TEST_F(ProviderFixture, DatesAsMonthDayYear)
{
    row->m_entryDate = 36526.5;   // 1 January 2000, noon
    EXPECT_EQ(Text("posEntryDate"), "01/01/2000");
}

TEST_F(ProviderFixture, CellReferencesByLetterNumberAndTitle)
{
    grid.SetItemText(1, 2, "7.5");    // the second data column (B)
    grid.SetItemText(1, 1, "3");      // A
    grid.SetItemText(1, 27, "9");     // AA: the 27th data column
    // Letters match either case, digits count data columns from 1, and leading digits are read
    // ("1x" is A). A non-letter prefix, the empty column C, a column past the grid (ZZ) and 0 all
    // give no value.
    const std::pair<const char*, double> cases[] = {
        {"B", 7.5}, {"b", 7.5}, {"2", 7.5}, {"1x", 3}, {"A", 3}, {"AA", 9}, {"?A", NAN}, {"C", NAN},
        {"ZZ", NAN}, {"0", NAN}};
    for (const auto& [address, expected] : cases) {
        const double v = Value("Col", address);
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(v)) << address;
        else
            EXPECT_EQ(v, expected) << address;
    }
    grid.SetItemText(1, 3, "12");
    EXPECT_EQ(Value("ColNamed", "Target"), 12.0);
    EXPECT_TRUE(std::isnan(Value("ColNamed", "Nothing")));
}

TEST_F(ProviderFixture, CellReferenceFollowsItsRowWhenRowsMove)
{
    grid.InsertRow("MSFT", -1, false);
    grid.SetItemText(1, 1, "1");
    grid.SetItemText(2, 1, "2");
    EXPECT_EQ(Value("Col", "A"), 1.0);
    // The fixture's row record moves to index 2; the subscription keeps pointing at the record, so
    // A still reads that row's 1.
    grid.SwapRows(1, 2);
    EXPECT_EQ(GridRowIndex(*row), 2);
    EXPECT_EQ(Value("Col", "A"), 1.0);
    // Deleting the inserted MSFT row, now at index 1, leaves the fixture's row and its value in
    // place.
    grid.DeleteRow(1);
    EXPECT_EQ(Value("Col", "A"), 1.0);
}

TEST_F(ProviderFixture, CellWithoutRowHasNoValueAndRowKeepsItsCells)
{
    CServerDataSubscription loose{nullptr, "k", 0, &provider, nullptr};
    double v = 0;
    char text[8];
    // Without m_context the cell has no row, so both calls fail.
    EXPECT_FALSE(provider.GetValue(&loose, Field(provider, "posBasis"), "", 0, &v));
    EXPECT_FALSE(provider.GetText(&loose, Field(provider, "posBasis"), 0, text, 8));
    provider.Subscribe(&loose, nullptr, "IBM", 0);   // nothing to attach to

    CServerDataSubscription other{nullptr, "k", 0, &provider, nullptr};
    other.m_context = row;
    provider.Subscribe(&cell, nullptr, "IBM", 0);
    provider.Subscribe(&other, nullptr, "IBM", 0);
    provider.Unsubscribe(&cell);
    // The second Unsubscribe finds nothing to remove and leaves the row's list as it is.
    provider.Unsubscribe(&cell);
    ASSERT_EQ(row->m_subscriptions.size(), 1u);
    EXPECT_EQ(row->m_subscriptions[0], &other);
    provider.Unsubscribe(&other);
}

TEST_F(ProviderFixture, TextIsCutToTheCallersBuffer)
{
    row->m_basis = 1234567.891;
    char small[6];
    provider.GetText(&cell, Field(provider, "posBasis"), 0, small, 6);
    // Six bytes hold five characters and the terminator, so the formatted basis is cut to "1,234".
    EXPECT_STREQ(small, "1,234");
}

TEST(HotListProvider, BasisAndOneBasedIndex)
{
    CHotListColumnProvider hot;
    CGridRow row(nullptr, "IBM", 0);
    CServerDataSubscription cell{nullptr, "k", 0, &hot, nullptr};
    cell.m_context = &row;
    row.m_hotListBasis = "12345.5";
    struct Case { int rank; const char* key; const char* text; double value; };
    // Rank 0 shows as index 1 and a negative rank as empty text with value 0; hlBasis parses the
    // row's string and shows it with a thousands separator.
    const Case cases[] = {{0, "hlIndex", "1", 1}, {-1, "hlIndex", "", 0}, {4, "hlBasis", "12,345.5", 12345.5}};
    for (const Case& c : cases) {
        row.m_hotListRank = c.rank;
        char text[256];
        double v = -1;
        ASSERT_TRUE(hot.GetText(&cell, Field(hot, c.key), 0, text, 255));
        ASSERT_TRUE(hot.GetValue(&cell, Field(hot, c.key), "", 0, &v));
        EXPECT_STREQ(text, c.text) << c.key << c.rank;
        EXPECT_EQ(v, c.value) << c.key << c.rank;
    }
}

// A price expression is the field's own formula for the symbol it is made for: a field name
// written with a leading "=" reads as the name.
TEST(PriceExpressions, FieldNameWithoutItsEqualsForTheSymbolGiven)
{
    struct Case { const char* symbol; const char* field; const char* expression; };
    const Case cases[] = {{"IBM", "Last", "Last"}, {"IBM", "=Bid", "Bid"}, {"MSFT", "=Net", "Net"},
                          {"INDEX:SPX", "Ask", "Ask"}};
    for (const Case& c : cases) {
        const std::unique_ptr<TParser> price = CreatePriceExpression(c.symbol, c.field);
        ASSERT_NE(price, nullptr) << c.field;
        EXPECT_EQ(price->GetExpression(), c.expression) << c.field;
        EXPECT_EQ(price->GetDefaultSymbol(), c.symbol) << c.field;
    }
    // When the field's text fails to parse, no expression is made and nullptr is returned.
    EXPECT_EQ(CreatePriceExpression("IBM", "=(("), nullptr) << "an expression that does not parse";
}

// A row's prices are read for the symbol its formula cells are made for, so that its figures
// stand on the prices its cells show.
TEST(PriceExpressions, ARowsPricesAreForTheSymbolOfItsFormulaCells)
{
    CPositionColumnProvider provider;
    // A symbol written with a leading "=" must still give the plain symbol, IBM, to the row's
    // formulas.
    for (const char* symbol : {"IBM", "=IBM"}) {
        CGridModel grid(1, 0, 1, 0);
        const int r = grid.InsertRow(symbol);
        CGridRow& row = *grid.GetRowRecord(r);
        row.m_shares = 100;
        row.m_multiplier = 1;
        row.m_position = 0;   // valued at the last price
        CServerDataSubscription cell{nullptr, "k", 0, &provider, nullptr};
        cell.m_context = &row;
        double v = 0;
        // The result is not checked; the call only makes the provider build the row's price
        // formulas, which are inspected next.
        provider.GetValue(&cell, Field(provider, "posPL"), "", 0, &v);
        const auto& last = row.m_formulas[CPositionColumnProvider::kLast];
        ASSERT_NE(last, nullptr) << symbol;
        EXPECT_EQ(last->GetDefaultSymbol(), RowFormulaSymbol(row)) << symbol;
        EXPECT_EQ(last->GetDefaultSymbol(), "IBM") << symbol;
        EXPECT_EQ(last->GetExpression(), "Last") << symbol;
    }
}
