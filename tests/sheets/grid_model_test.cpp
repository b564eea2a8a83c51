/*
 * Tests the sheet grid model against a fake market feed, with no window. GridFixture routes the
 * grid's alert, sound and clock services into its own fields, then builds a grid whose one row is
 * the heading row and whose first column is marked as the symbol column. Tests add rows by symbol,
 * set quotes on the fake feed and call RefreshPass with a clock advanced by hand. They then check
 * what the alert and wave records hold, and what GetCellLook, GetItemText and the row and column
 * records report. Each formula edge, flash and alert depends on the clock moving between passes,
 * so tests move `now` before each RefreshPass.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fake_market_data.h"
#include "sheets/grid/grid_model.h"
#include "test_support.h"

using tq::test::ScopedFakeMarketData;

namespace {

// One broadcast alert's two texts; the fixture's broadcastAlert leaves wave empty, since sounds
// are recorded apart in `waves`.
struct AlertRecord {
    std::string text1, text2, wave;
};

// A grid of a symbol column and formula columns over the fake market, with alerts recorded.
class GridFixture : public ::testing::Test {
protected:
    // Installs the services before the grid gets any column or row, so every alert, sound or clock
    // read that later calls make lands in this fixture's records.
    void SetUp() override
    {
        GridServices s;
        // The two colours an alert carries are dropped; only its texts are kept.
        s.broadcastAlert = [this](const std::string& a, const std::string& b, GridColor, GridColor) {
            alerts.push_back({a, b, {}});
        };
        s.playWave = [this](const std::string& w) { waves.push_back(w); };
        // Reads `now` at call time, so a test that changes `now` changes the clock the grid sees
        // on its next pass.
        s.ticks = [this] { return now; };
        SetGridServices(s);
        // A single row made fixed: the heading row, with no data row yet.
        grid.SetRowCount(1);
        grid.SetFixedRowCount(1);
        const int sym = grid.InsertUserColumn(-1, "Symbol");
        // Setting kExSymbolCell on the heading cell is what makes this column the symbol column;
        // GridFixture.AnchoredColumnsBindAlertAndResetLikeAnyOther finds it again through
        // FindSymbolColumn.
        grid.GetCell(0, sym)->m_exStates = kExSymbolCell;
    }
    // The installed lambdas capture this fixture, so they are replaced with empty services before
    // the fixture is destroyed.
    void TearDown() override { SetGridServices({}); }
    int AddRow(const std::string& symbol) { return grid.InsertRow(symbol); }
    void Quote(const std::string& symbol, double last) { fake.md.SetQuote(symbol, 3, last); }

    // Declared before `grid`, so the fake feed is built before the grid and destroyed after it.
    ScopedFakeMarketData fake;
    CGridModel grid;
    std::vector<AlertRecord> alerts;
    std::vector<std::string> waves;
    // Starts away from zero because a zero m_flashStart is what the tests read as no flash.
    std::int64_t now = 100000;
};

// The non-fixed block of cells; with one heading row, no fixed column, two data rows and three
// columns it is {1, 0, 2, 2}.
GridRange All(const CGridModel& g)
{
    return {g.GetFixedRowCount(), g.GetFixedColumnCount(), g.GetRowCount() - 1, g.GetColumnCount() - 1};
}

} // namespace

TEST(GridNames, ColumnLettersAnyIndex)
{
    // Letters count as base 26 with no zero digit: 26 gives "AA", 52 gives "BA", 701 = 26 + 26 *
    // 26 - 1 is the last two-letter name "ZZ", and -1 gives no letters.
    const std::pair<int, const char*> cases[] = {
        {0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {-1, ""}};
    for (const auto& [index, letters] : cases)
        EXPECT_EQ(ColumnLetters(index), letters) << index;
}

TEST(GridNames, TablesParseExactly)
{
    EXPECT_EQ(NameToNumberFormat("FRACTION"), 5);
    EXPECT_EQ(NameToNumberFormat("fraction16"), 7);
    EXPECT_EQ(NameToNumberFormat("Percent"), 8);
    // The alignment names match only as written: "center" and "Center" give different results.
    EXPECT_EQ(NameToAlignment("center"), 0);
    EXPECT_EQ(NameToAlignment("Center"), 2);
    EXPECT_EQ(NameToCompareOperator("Not Equal"), 6);
    // Number format 11 has no name.
    EXPECT_EQ(std::string(NumberFormatToName(11)), "");
    // The codes pin the sort classes: "$12" counts apart from a plain number such as "-3", a
    // date-like text gets its own code and plain text another.
    EXPECT_EQ(ClassifySortText("$12"), 1);
    EXPECT_EQ(ClassifySortText("-3"), 0);
    EXPECT_EQ(ClassifySortText("1/2/2020"), -2);
    EXPECT_EQ(ClassifySortText("abc"), -1);
}

// A value that rounds to zero shows no sign in any number format ("-0.00" reads as a loss); a
// value that rounds to a figure keeps its sign.
TEST(GridNumberFormats, ValuesRoundingToZeroShowNoSign)
{
    // Each case is a value, a format and a decimal count, and the text FormatGridNumber must
    // return.
    const struct {
        double value;
        int format, decimals;
        const char* shown;
    } cases[] = {
        {-0.001, 1, 2, "0.00"}, {-0.00004, 1, 4, "0.0000"}, {-0.3, 1, 0, "0"},  // Decimal
        {-0.001, 8, 0, "0.00"}, {-0.0, 8, 0, "0.00"},                          // Percent
        {-0.001, 7, 2, "0.00"},                                                // DontCare
        {-0.001, 2, 0, "0"}, {-0.001, 6, 0, "0"},                              // fractions
        {-0.006, 1, 2, "-0.01"}, {-0.006, 8, 0, "-0.01"}, {-0.7, 1, 0, "-1"},
    };
    // -0.001 at 2 decimals rounds to 0.00 and shows no sign, while -0.006 rounds to -0.01 and
    // keeps it. -0.7 at no decimals becomes "-1". Format 8 shows two places here even when 0
    // decimals are asked.
    for (const auto& k : cases)
        EXPECT_EQ(FormatGridNumber(k.value, k.format, k.decimals), k.shown)
            << k.value << " in format " << k.format << " with " << k.decimals << " decimals";
}

TEST(GridColourRules, EvaluationOrderAndFirstMatch)
{
    CColorRuleSet src;
    src.m_useDefault = 0;
    src.m_rules = {{CColorRule::kLess, 1, 1, 1, 0}, {CColorRule::kEqual, 0, 2, 2, 0},
                   {CColorRule::kNone, 9, 9, 9, 0}, {CColorRule::kGreater, 2, 3, 3, 0}};
    // The kNone rule is dropped, and the rest come out Equal, Greater, Less whatever their order
    // in the source.
    const CColorRuleSet copy = CColorRuleSet::CopyInEvaluationOrder(src);
    ASSERT_EQ(copy.m_rules.size(), 3u);
    EXPECT_EQ(copy.m_rules[0].m_operator, CColorRule::kEqual);
    EXPECT_EQ(copy.m_rules[1].m_operator, CColorRule::kGreater);
    EXPECT_EQ(copy.m_rules[2].m_operator, CColorRule::kLess);
    // An operator outside the six comparisons appends nothing, even a rule that carries it.
    CColorRuleSet odd;
    // Operators 7 and -1 lie outside the comparisons, and kNone is not one either.
    odd.m_rules = {{7, 1, 1, 1, 0}, {-1, 1, 1, 1, 0}, {CColorRule::kNone, 1, 1, 1, 0}};
    CColorRuleSet appended;
    for (int op : {7, -1, int(CColorRule::kNone)})
        CColorRuleSet::AppendRulesWithOperator(appended, op, odd);
    EXPECT_TRUE(appended.m_rules.empty());

    // This set is not reordered, so FirstMatch takes the rules in list order.
    CColorRuleSet both;
    both.m_rules = {{CColorRule::kEqual, 5, 10, 11, 0}, {CColorRule::kGreater, 3, 20, 21, 0}};
    // 5 meets both rules; the Equal rule, listed first, gives text colour 10. 4 meets only Greater
    // than 3 and gives 20.
    ASSERT_NE(both.FirstMatch(5), nullptr);
    EXPECT_EQ(both.FirstMatch(5)->m_textColor, 10u);
    EXPECT_EQ(both.FirstMatch(4)->m_textColor, 20u);
    CColorRule tenth{CColorRule::kEqual, 0.1, 0, 0, 0};
    // Equal holds for 0.1 itself but not for a value about 1.1e-16 above it, so any tolerance is
    // smaller than that.
    EXPECT_TRUE(tenth.Holds(0.1));
    EXPECT_FALSE(tenth.Holds(0.1 + 1e-17 + 1e-16));
    EXPECT_EQ(CColorRule::ParseLine("Greater Than,5").m_threshold, 0.0);   // short line: zeros
}

TEST_F(GridFixture, FormulaCellsFlashAndAlertOncePerRisingEdge)
{
    // Appended at the end with the formula "Last > 10" and the column's default alert settings.
    const int col = grid.InsertFormulaColumn(-1, "Up", "Last > 10");
    const int r = AddRow("IBM");
    Quote("IBM", 5);
    // First pass: Last is 5, the formula is false and nothing fires.
    grid.RefreshPass(now, All(grid));
    EXPECT_TRUE(alerts.empty());   // false edge: notify-on-false is off by default
    Quote("IBM", 12);
    // Each pass runs at a later time than the one before.
    now += 1000;
    grid.RefreshPass(now, All(grid));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text1, "IBM");
    EXPECT_EQ(alerts[0].text2, "Up");   // formula column: the heading
    // Firing also starts the cell's flash, stamped with a nonzero time.
    EXPECT_NE(grid.GetCell(r, col)->m_flashStart, 0);
    Quote("IBM", 13);   // stays true: no second alert
    now += 1000;
    grid.RefreshPass(now, All(grid));
    EXPECT_EQ(alerts.size(), 1u);
    Quote("IBM", 5);
    Quote("IBM", 14);   // without auto-reset a new rising edge fires nothing
    now += 1000;
    grid.RefreshPass(now, All(grid));
    EXPECT_EQ(alerts.size(), 1u);
    // Flashing ends on the first pass after the highlight time.
    now += 3001;
    grid.RefreshPass(now, All(grid));
    EXPECT_EQ(grid.GetCell(r, col)->m_flashStart, 0);
}

TEST_F(GridFixture, AutoResetFiresAgainAfterFalse)
{
    const int col = grid.InsertFormulaColumn(-1, "Up", "Last > 10");
    // Lets the column fire again once its formula has gone false.
    grid.GetColumnRecord(col)->m_autoReset = 1;
    AddRow("IBM");
    // True, false, true on three passes: two rising edges, each one an alert and a sound.
    for (double v : {12.0, 5.0, 12.0}) {
        Quote("IBM", v);
        now += 1000;
        grid.RefreshPass(now, All(grid));
    }
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(waves.size(), 2u);
    // The column names no sound of its own, so the wave played is the default one.
    EXPECT_EQ(waves[0], "Sounds\\Default.wav");
}

TEST_F(GridFixture, AlertLinkFiresOncePerSymbol)
{
    const int a = grid.InsertFormulaColumn(-1, "A", "Last > 10");
    grid.InsertFormulaColumn(-1, "B", "Last > 100");
    // With the column's and the sheet's notify-on-true both off, neither formula column alerts by
    // itself; only the link can alert.
    grid.GetColumnRecord(a)->m_notifyTrue = 0;
    grid.m_settings.notifyTrue = 0;
    CGridAlertLink* link = grid.AddAlertLink("Both", "", true);
    // The link watches the first two formula columns, "A" and "B".
    grid.AlertLinkColumnsFromText(link, "1,2");
    grid.AlertLinkStatesFromText(link, "t,f,off");   // surplus item ignored
    ASSERT_EQ(link->m_conditions.size(), 2u);
    EXPECT_EQ(link->m_conditions[1].state, 1);
    AddRow("IBM");
    // Two rows share the symbol IBM, yet the link fires once for that symbol.
    AddRow("IBM");
    // At 50, A (Last > 10) is true and B (Last > 100) is false, which matches the link's states.
    Quote("IBM", 50);
    grid.RefreshPass(now, All(grid));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text2, "Both");
    // A second pass with nothing changed does not fire the link again.
    grid.RefreshPass(now, All(grid));
    EXPECT_EQ(alerts.size(), 1u);

    // A link whose columns were deleted is never armed.
    grid.DeleteColumn(a);
    grid.DeleteColumn(grid.FindColumnByHeading("B"));
    // Clearing m_fired would let the link fire again, so the missing alert shows that it is
    // disarmed now that its columns are gone.
    link->m_fired.clear();
    grid.RefreshPass(now, All(grid));
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(GridFixture, SortBySeveralKeysIsStable)
{
    const int name = grid.InsertUserColumn(-1, "Name");
    const int group = grid.InsertUserColumn(-1, "Group");
    // Names mix a currency figure, plain numbers, an empty text and plain text; "B" and "F" both
    // hold 9 to show stability.
    const struct { const char* sym; const char* name; const char* group; } rows[] = {
        {"A", "$12", "x"}, {"B", "9", "y"}, {"C", "-3", "x"}, {"D", "", "y"}, {"E", "abc", "x"},
        {"F", "9", "x"}};
    for (const auto& row : rows) {
        const int r = AddRow(row.sym);
        grid.SetItemText(r, name, row.name);
        grid.SetItemText(r, group, row.group);
    }
    auto order = [&] {
        std::string s;
        for (int r = 1; r < grid.GetRowCount(); ++r)
            s += grid.GetRowSymbol(r);
        return s;
    };
    // The second member of a key is `ascending` (read back below); 1 sorts up.
    grid.m_sortKeys = {{name, 1}};
    EXPECT_TRUE(grid.SortRows());
    // Ascending: -3 (C), 9 (B), 9 (F), $12 (A) read as the number 12, then the text "abc" (E),
    // then the empty D.
    EXPECT_EQ(order(), "CBFAED");   // numbers, then text, empty last; equal 9s keep their order
    grid.m_sortKeys = {{name, 0}};
    grid.SortRows();
    // Descending puts text before numbers, keeps B before F, and still leaves D last.
    EXPECT_EQ(order(), "EABFCD");   // empty stays last descending too
    grid.m_sortKeys = {{group, 1}, {name, 1}};
    grid.SortRows();
    // Group "x" first (C, F, A, E by name), then "y" (B, then the empty D).
    EXPECT_EQ(order(), "CFAEBD");
    // Header clicks: ascending, descending, then no key.
    grid.SortOnHeadingClick(name, false);
    EXPECT_EQ(grid.m_sortKeys.size(), 1u);
    grid.SortOnHeadingClick(name, false);
    EXPECT_EQ(grid.m_sortKeys[0].ascending, 0);
    grid.SortOnHeadingClick(name, false);
    EXPECT_TRUE(grid.m_sortKeys.empty());
}

TEST_F(GridFixture, LargeOrderedSheetSortsWithoutDeepRecursion)
{
    const int num = grid.InsertUserColumn(-1, "N");
    // 20000 rows whose N values are already in ascending order; sorting them descending must put
    // 19999 in the first data row.
    for (int i = 0; i < 20000; ++i)
        grid.SetItemText(grid.InsertRow("S" + std::to_string(i)), num, std::to_string(i));
    grid.m_sortKeys = {{num, 0}};
    EXPECT_TRUE(grid.SortRows());
    EXPECT_EQ(grid.GetItemText(1, num), "19999");
}

TEST_F(GridFixture, InsertMoveFreezeDeleteRowsAndColumns)
{
    const int a = grid.InsertUserColumn(-1, "A");
    const int b = grid.InsertUserColumn(-1, "B");
    // A position past the last column is refused with -1.
    EXPECT_EQ(grid.InsertUserColumn(99, "bad"), -1);
    const int r1 = AddRow("IBM");
    grid.SetItemText(r1, a, "a1");
    grid.SetItemText(r1, b, "b1");
    // After the move, column index `a` holds the column headed "B" with its cell text.
    grid.MoveColumn(a, b);
    EXPECT_EQ(grid.GetItemText(0, a), "B");
    EXPECT_EQ(grid.GetItemText(r1, a), "b1");
    // Freezing moves the column to the front: the fixed column count becomes 1 and "B" sits at
    // column 0.
    grid.ToggleColumnFrozen(a);
    EXPECT_EQ(grid.GetFixedColumnCount(), 1);
    EXPECT_EQ(grid.GetItemText(0, 0), "B");
    grid.ToggleColumnFrozen(0);
    EXPECT_EQ(grid.GetFixedColumnCount(), 0);
    // The heading row cannot be deleted.
    EXPECT_FALSE(grid.DeleteRow(0));
    EXPECT_FALSE(grid.DeleteColumn(grid.FindSymbolColumn()));   // the symbol column needs force
    // The focus is set on the column that is then deleted; afterwards no focus cell remains.
    grid.MoveFocusTo(r1, b);
    EXPECT_TRUE(grid.DeleteColumn(b));
    EXPECT_FALSE(grid.GetFocusCell().IsValid());
    EXPECT_TRUE(grid.DeleteRow(r1));
    EXPECT_EQ(grid.GetRowCount(), 1);
    // Cells out of range read as empty text, not as an error.
    EXPECT_EQ(grid.GetItemText(-1, 99), "");
}

TEST_F(GridFixture, EditedTextsRenameBindOrStore)
{
    const int user = grid.InsertUserColumn(-1, "Note");
    const int r = AddRow("IBM");
    Quote("IBM", 7);
    // A leading "=" makes the text a formula bound to the row's symbol: Last 7 gives 14.
    grid.ApplyEditedText(r, user, "=Last * 2");
    ASSERT_NE(grid.GetCell(r, user)->m_formula, nullptr);
    EXPECT_EQ(grid.GetCell(r, user)->m_formula->GetValue(), 14.0);
    // The same text without "=" is stored as text and drops the formula.
    grid.ApplyEditedText(r, user, "Last * 2");
    EXPECT_EQ(grid.GetCell(r, user)->m_formula, nullptr);
    // A dot and a symbol rename the row and leave the cell's text as it was.
    grid.ApplyEditedText(r, user, ".MSFT");
    EXPECT_EQ(grid.GetRowSymbol(r), "MSFT");
    EXPECT_EQ(grid.GetItemText(r, user), "Last * 2");
    grid.ApplyEditedText(r, user, ".");
    EXPECT_EQ(grid.GetItemText(r, user), ".");
    EXPECT_EQ(grid.FindRowBySymbol("MSFT"), r);
    // FindRowBySymbol finds the row by "MSFT" and by "Q:MSFT" alike once its symbol is "Q:MSFT".
    grid.SetRowSymbol(r, "Q:MSFT");
    EXPECT_EQ(grid.FindRowBySymbol("MSFT"), r);
    EXPECT_EQ(grid.FindRowBySymbol("Q:MSFT"), r);
}

// A dot before a symbol renames the row only when a symbol follows it; otherwise the text is the
// cell's own, like any other.
TEST_F(GridFixture, ADotRenamesTheRowOnlyWhenASymbolFollows)
{
    const int user = grid.InsertUserColumn(-1, "Note");
    const struct {
        const char* typed;
        const char* symbol;    // the row's symbol after it
        const char* cellText;  // the cell's text after it
    } cases[] = {
        {".", "IBM", "."},
        {". ", "IBM", ". "},
        {".\t", "IBM", ".\t"},
        {".  x", "x", "note"},
        {".GE", "GE", "note"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts on a fresh IBM row whose cell holds "note", so a rename shows as "note"
        // left in place.
        const int r = AddRow("IBM");
        grid.ApplyEditedText(r, user, "note");
        grid.ApplyEditedText(r, user, c.typed);
        EXPECT_EQ(grid.GetRowSymbol(r), c.symbol);
        EXPECT_EQ(grid.GetItemText(r, user), c.cellText);
    }
}

// A row that loses its symbol releases every formula bound to the old one: the column formulas
// and the user's own formula; the symbol given again binds them to the new one.
TEST_F(GridFixture, ARowWithoutASymbolKeepsNoFormulaOfTheOldOne)
{
    const int sym = grid.FindSymbolColumn();
    const int last = grid.InsertFormulaColumn(-1, "Last", "Last", 1, 1, 2);
    const int user = grid.InsertUserColumn(-1, "Twice");
    Quote("IBM", 7);
    Quote("MSFT", 5);
    const int r = AddRow("IBM");
    // A user formula bound to IBM: Last 7 times 2.
    grid.ApplyEditedText(r, user, "=Last*2");
    ASSERT_NE(grid.GetCell(r, last)->m_formula, nullptr);
    ASSERT_EQ(grid.GetCell(r, user)->m_formula->GetValue(), 14.0);

    // Clearing the symbol cell empties the row's symbol and releases the column formula.
    grid.ApplyEditedText(r, sym, "");
    EXPECT_EQ(grid.GetRowSymbol(r), "");
    EXPECT_EQ(grid.GetItemText(r, sym), "");
    EXPECT_EQ(grid.GetCell(r, last)->m_formula, nullptr);
    // The user formula may be dropped or kept, but a kept one must no longer give IBM's 14.
    if (const auto* f = grid.GetCell(r, user)->m_formula.get())
        EXPECT_NE(f->GetValue(), 14.0) << "the user's formula still reads the old symbol";
    EXPECT_EQ(grid.GetItemText(r, user), "=Last*2") << "the user's text stays";

    // Naming the row MSFT binds both again: Last 5, and the user's formula 5 * 2 = 10.
    grid.ApplyEditedText(r, sym, "MSFT");
    ASSERT_NE(grid.GetCell(r, last)->m_formula, nullptr);
    EXPECT_EQ(grid.GetCell(r, last)->m_formula->GetValue(), 5.0);
    ASSERT_NE(grid.GetCell(r, user)->m_formula, nullptr);
    EXPECT_EQ(grid.GetCell(r, user)->m_formula->GetValue(), 10.0);
}

TEST_F(GridFixture, SelectedMapFollowsStateBit)
{
    const int c = grid.InsertUserColumn(-1, "A");
    const int r = AddRow("IBM");
    // Setting or clearing kCellSelected alone is enough for SelectedCells to follow.
    grid.SetItemState(r, c, kCellSelected);
    EXPECT_EQ(grid.SelectedCells().size(), 1u);
    grid.SetItemState(r, c, 0);
    EXPECT_TRUE(grid.SelectedCells().empty());
}

TEST_F(GridFixture, CellLooksBandRowsAndApplyRules)
{
    const int c = grid.InsertUserColumn(-1, "A");
    for (int i = 0; i < 6; ++i)
        grid.SetItemText(AddRow("S"), c, "x");
    // With rate 2, rows band in pairs: a row is banded when row / 2 is odd, so row 3 (3 / 2 = 1)
    // is banded and row 4 (4 / 2 = 2) is not.
    grid.m_settings.rowAltRate = 2;
    grid.m_settings.altTextBkColour = 0x111111;
    grid.m_settings.emptyColour = 0x222222;
    const bool alt[] = {false, true, true, false, false, true, true};
    for (int r = 1; r <= 6; ++r)
        EXPECT_EQ(grid.GetCellLook(r, c).bg == 0x111111, alt[r]) << r;
    // Row 3 would be banded, but an empty cell takes emptyColour instead.
    grid.SetItemText(3, c, "");
    EXPECT_EQ(grid.GetCellLook(3, c).bg, 0x222222u);

    const int f = grid.InsertFormulaColumn(-1, "V", "Last + 0");
    const int r = AddRow("IBM");
    Quote("IBM", 5);
    CColorRuleSet rules;
    rules.m_useDefault = 0;
    // 5 meets both rules. The Equal rule's background shows although it is listed second, which
    // agrees with the evaluation order that EvaluationOrderAndFirstMatch checks.
    rules.m_rules = {{CColorRule::kGreater, 3, 0x30, 0x31, 0}, {CColorRule::kEqual, 5, 0x50, 0x51, 0}};
    grid.SetColumnColourRules(f, rules);
    const GridCellLook look = grid.GetCellLook(r, f);
    EXPECT_EQ(look.bg, 0x51u);   // the Equal rule wins
    EXPECT_EQ(look.text, "5.00");

    // A true/false result that has no value leaves the cell unpainted.
    const int cond = grid.InsertFormulaColumn(-1, "C", "Last > Yest");
    EXPECT_FALSE(grid.GetCellLook(r, cond).draw);
}

TEST_F(GridFixture, TotalRowsShowTheSheetsTotals)
{
    const int f = grid.InsertFormulaColumn(-1, "Chg", "Last", 1, 1, 3);
    const int u = grid.InsertUserColumn(-1, "U");
    AddRow("IBM");
    // A grand-total row: no symbol, appended.
    const int total = grid.InsertRow("", -1, true, kRowGrandTotal);
    EXPECT_EQ(grid.GetCellLook(total, f).text, "");   // no totals given: empty
    // The callback gives every column 1234.5, and marks it as a percent only for the user column.
    grid.m_columnTotal = [&](int, int c, double* v, bool* percent) {
        *v = 1234.5;
        *percent = c == u;
        return true;
    };
    // Shown in each column's own format: the formula column with three decimals, the user column
    // with two and a "%" sign, and no multiplying by 100.
    EXPECT_EQ(grid.GetCellLook(total, f).text, "1,234.500");
    EXPECT_EQ(grid.GetCellLook(total, u).text, "1,234.50%");
}

TEST_F(GridFixture, HeadingTogglesLoseNoRowOrColumn)
{
    const int a = grid.InsertUserColumn(-1, "Alpha");
    const int r1 = AddRow("IBM");
    const int r2 = AddRow("MSFT");
    grid.GetRowRecord(r1)->m_shares = 100;
    grid.SetItemText(r1, a, "kept");
    // Frozen, Alpha moves to column 0, which the heading texts below rely on.
    grid.ToggleColumnFrozen(a);   // a frozen column beside the number column
    grid.AddAlertLink("Link", "", false);
    const int fixedRows = grid.GetFixedRowCount();
    const auto symbols = [&] {
        std::vector<std::string> out;
        for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r)
            out.push_back(grid.GetRowSymbol(r));
        return out;
    };
    // Two rounds show that turning the headers on and off can be repeated with nothing lost.
    for (int round = 0; round < 2; ++round) {
        grid.SetShowRowHeader(true);
        grid.SetShowColHeader(true);
        EXPECT_EQ(grid.GetFixedRowCount(), fixedRows + 1);
        // With the row numbers shown there are two fixed columns: the number column and the frozen
        // Alpha.
        EXPECT_EQ(grid.GetFixedColumnCount(), 2);
        EXPECT_EQ(symbols(), (std::vector<std::string>{"IBM", "MSFT"}));
        EXPECT_EQ(grid.GetRowRecord(grid.FindRowBySymbol("IBM"))->m_shares, 100);
        // The letters row is the last fixed row; the number column is column 0.
        EXPECT_EQ(grid.GetFixedCellLook(grid.GetFixedRowCount() - 1, 1).text, "A");
        EXPECT_EQ(grid.GetFixedCellLook(grid.GetFixedRowCount(), 0).text, "1");
        EXPECT_EQ(grid.GetFixedCellLook(0, 1).text, "Alpha");   // the heading: the column's title
        grid.SetShowRowHeader(false);
        grid.SetShowColHeader(false);
        EXPECT_EQ(grid.GetFixedRowCount(), fixedRows);
        EXPECT_EQ(grid.GetFixedColumnCount(), 1);
        EXPECT_EQ(symbols(), (std::vector<std::string>{"IBM", "MSFT"}));
        EXPECT_EQ(grid.GetItemText(0, 0), "Alpha");
        EXPECT_EQ(grid.GetItemText(grid.FindRowBySymbol("IBM"), 0), "kept");
        EXPECT_EQ(grid.GetRowRecord(grid.FindRowBySymbol("IBM"))->m_shares, 100);
    }
    (void)r2;
}

// The number column is sized to a short number, narrower than an empty data column.
// A cell the row count adds takes its text format from the cell above it; a row inserted takes
// each column heading's format, wherever it goes and whatever the cells around it hold.
TEST_F(GridFixture, ANewCellsTextFormatComesFromAboveOrFromItsHeading)
{
    // The column's heading cell is centred, as the check below confirms.
    const int centred = grid.InsertUserColumn(-1, "Note", -1, 2);
    ASSERT_EQ(grid.GetCell(0, centred)->m_format, std::uint32_t(kFmtCenter));
    AddRow("IBM");
    AddRow("MSFT");
    // Row 2's cell is set apart from the heading's format.
    grid.GetCell(2, centred)->m_format = kFmtRight;   // only a program sets one cell apart
    const struct {
        const char* how;
        std::function<int()> add;   // the new row's index
        std::uint32_t format;
    } cases[] = {
        {"the row count grown by one", [&] { grid.SetRowCount(grid.GetRowCount() + 1); return grid.GetRowCount() - 1; }, kFmtRight},
        {"a row inserted below the set-apart cell", [&] { return grid.InsertRow("AA", 3); }, kFmtCenter},
        {"a row appended", [&] { return grid.InsertRow("BB"); }, kFmtCenter},
        {"a row inserted at the top", [&] { return grid.InsertRow("CC", 1); }, kFmtCenter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Before each case the last row's cell is set to Right, so growing the row count has a
        // Right cell above it to copy, while inserted rows must ignore it.
        const int last = grid.GetRowCount() - 1;
        grid.GetCell(last, centred)->m_format = kFmtRight;
        const int r = c.add();
        ASSERT_GT(r, 0);
        EXPECT_EQ(grid.GetCell(r, centred)->m_format, c.format);
        // The symbol column's new cell is always left-aligned.
        EXPECT_EQ(grid.GetCell(r, grid.FindSymbolColumn())->m_format, std::uint32_t(kFmtLeft));
    }
}

TEST_F(GridFixture, NumberColumnIsSizedToAShortNumber)
{
    const int empty = grid.InsertUserColumn(-1, "");
    grid.SetShowColHeader(true);
    // Showing the column letters also shows the number column, which takes index 0 and moves the
    // empty column to `empty + 1`.
    ASSERT_TRUE(grid.ShowsRowNumbers());
    EXPECT_LT(grid.GetColumnWidth(0), grid.GetColumnWidth(empty + 1));
    EXPECT_GT(grid.GetColumnWidth(0), 0);
    const int width = grid.GetColumnWidth(0);
    // Auto-sizing the number column leaves the width it already had.
    grid.AutoSizeColumn(0);
    EXPECT_EQ(grid.GetColumnWidth(0), width);
}

// A grid without a window has measured no font, so its cells have no margin yet: a text is as
// wide as its glyphs.
TEST(GridWithoutWindow, HasNoCellMarginUntilAFontIsMeasured)
{
    const CGridModel grid(2, 1, 1, 0);
    // With no font, each glyph counts 7 wide, or 8 in bold, and a line is 10 high: "abc" gives 21
    // and 24.
    EXPECT_EQ(grid.MeasureText("abc", false), std::make_pair(3 * 7, 10));
    EXPECT_EQ(grid.MeasureText("abc", true), std::make_pair(3 * 8, 10));
}

// An auto-sized column is as wide as its widest cell with the cell margin on both sides; an
// empty cell measures as the sample "111 11/11", a heading cell in bold.
TEST_F(GridFixture, AutoSizedColumnFitsItsWidestCellWithItsMargins)
{
    const int empty = grid.InsertUserColumn(-1, "");
    const int wide = grid.InsertUserColumn(-1, "A heading wider than the sample");
    AddRow("IBM");
    grid.m_margin = 4;   // as a measured font gives; a grid without a window has none
    // Both margin pairs of an auto-sized column.
    const int margins = 4 * grid.m_margin;
    const struct {
        int column;
        int textWidth;   // of the widest cell's text, bold in the heading
    } cases[] = {
        {empty, grid.MeasureText("111 11/11", true).first - 2 * grid.m_margin},
        {wide, grid.MeasureText("A heading wider than the sample", true).first - 2 * grid.m_margin},
    };
    for (const auto& c : cases) {
        grid.AutoSizeColumn(c.column);
        EXPECT_EQ(grid.GetColumnWidth(c.column), c.textWidth + margins) << c.column;
    }
}

TEST_F(GridFixture, NumberColumnIsNeitherSortedNorFrozen)
{
    grid.InsertUserColumn(-1, "A");
    AddRow("IBM");
    grid.SetShowColHeader(true);
    grid.m_settings.sortOnClick = 1;
    // With sort-on-click on, a click on the number column adds no sort key.
    grid.SortOnHeadingClick(0, false);
    EXPECT_TRUE(grid.m_sortKeys.empty());
    // Freezing the number column does nothing: the only fixed column is still the number column.
    grid.ToggleColumnFrozen(0);
    EXPECT_EQ(grid.GetFixedColumnCount(), 1);
    grid.SortOnHeadingClick(1, false);
    EXPECT_EQ(grid.m_sortKeys.size(), 1u);
}

TEST_F(GridFixture, EachResetLetsAFiredAlertFireAgain)
{
    const struct {
        const char* what;
        std::function<void(CGridModel&, int r, int c)> reset;
        int fired;   // alerts after true, false, true
    } cases[] = {
        {"no reset", [](CGridModel&, int, int) {}, 1},
        {"Reset Alert", [](CGridModel& g, int r, int c) { g.ResetCellAlert(r, c); }, 2},
        {"Reset Alerts", [](CGridModel& g, int, int c) { g.ResetColumnAlerts(c); }, 2},
        {"Reset All Alerts", [](CGridModel& g, int, int) { g.ResetAllAlerts(); }, 2},
    };
    // Each case builds its own grid, so no fired state carries over between cases; the fixture's
    // services still record its alerts.
    for (const auto& c : cases) {
        CGridModel g;
        g.SetRowCount(1);
        g.SetFixedRowCount(1);
        g.GetCell(0, g.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
        const int col = g.InsertFormulaColumn(-1, "Up", "Last > 10");
        const int r = g.InsertRow("IBM");
        alerts.clear();
        // True and then false, so the next true is a new rising edge.
        for (double v : {12.0, 5.0}) {
            Quote("IBM", v);
            g.RefreshPass(now += 1000, All(g));
        }
        // The reset comes between the false pass and the next true pass.
        c.reset(g, r, col);
        Quote("IBM", 12);
        g.RefreshPass(now += 1000, All(g));
        EXPECT_EQ(int(alerts.size()), c.fired) << c.what;
    }
}

TEST_F(GridFixture, ColumnAlertsUseTheColumnsOwnColoursAndSound)
{
    const int col = grid.InsertFormulaColumn(-1, "Up", "Last > 10");
    CGridColumn& own = *grid.GetColumnRecord(col);
    // With custom alerts on, the column's own sound and alert colours replace the sheet's.
    own.m_customAlerts = 1;
    own.m_notifyTrue = 1;
    own.m_trueWave = "own.wav";
    own.m_alertTrueBG = 0x123456;
    own.m_alertTrueFG = 0x654321;
    const int r = AddRow("IBM");
    Quote("IBM", 12);
    grid.RefreshPass(now += 1000, All(grid));
    EXPECT_EQ(waves, std::vector<std::string>{"own.wav"});
    // After firing, the cell shows the column's true-alert colours.
    const GridCellLook look = grid.GetCellLook(r, col);
    EXPECT_EQ(look.bg, 0x123456u);
    EXPECT_EQ(look.fg, 0x654321u);
}

TEST_F(GridFixture, AutoSortRateZeroIsOff)
{
    const int col = grid.InsertFormulaColumn(-1, "Last", "Last");
    for (const char* s : {"A", "B"})
        AddRow(s);
    Quote("A", 1);
    Quote("B", 2);
    grid.RefreshPass(now += 1000, All(grid));
    grid.m_sortKeys = {{col, 0}};
    grid.m_settings.autoSort = 1;
    // A rate of 0 turns auto-sort off even with autoSort set and a key given.
    grid.m_settings.autoSortRate = 0;
    EXPECT_FALSE(grid.AutoSortPass());
    grid.m_settings.autoSortRate = 5000;
    EXPECT_TRUE(grid.AutoSortPass());
    // Descending by Last: B (2) comes before A (1).
    EXPECT_EQ(grid.GetRowSymbol(1), "B");
}

TEST_F(GridFixture, NumberCellsWithoutAValueAreEmptyAndNumbersLineUp)
{
    const int last = grid.InsertFormulaColumn(-1, "Last", "Last");             // DontCare
    const int net = grid.InsertFormulaColumn(-1, "Net", "Last - Yest", 1, 1, 2);   // Decimal, 2
    // The fake feed holds no quote for this symbol, so its number cells show empty text, not zero.
    const int unknown = AddRow("ZZZQQ");   // the feed has nothing for it
    const int known = AddRow("IBM");
    fake.md.SetQuote("IBM", 3, 3.0, "3");
    fake.md.SetQuote("IBM", 4, 2.5, "2.5");
    grid.RefreshPass(now += 1000, All(grid));
    EXPECT_EQ(grid.GetCellLook(unknown, last).text, "");
    EXPECT_EQ(grid.GetCellLook(unknown, net).text, "");
    EXPECT_EQ(grid.GetCellLook(known, net).text, "0.50");
    // Whole numbers stay whole until the column shows decimals; then they line up.
    EXPECT_EQ(grid.GetCellLook(known, last).text, "3");
    const int other = AddRow("MSFT");
    fake.md.SetQuote("MSFT", 3, 7.13, "7.13");
    grid.RefreshPass(now += 1000, All(grid));
    EXPECT_EQ(grid.GetCellLook(other, last).text, "7.13");
    // A value with decimals in the column makes every figure in it show two decimals, so the
    // feed's "3" becomes "3.00".
    EXPECT_EQ(grid.GetCellLook(known, last).text, "3.00");   // the feed's text was "3"
}

TEST_F(GridFixture, AFiredCellShowsItsAlertUntilResetAndFiresAgainAfter)
{
    // Numbers shown rather than True/False: only the alert mark colours the cell.
    const int col = grid.InsertFormulaColumn(-1, "Up", "Last > 10");
    CGridColumn& up = *grid.GetColumnRecord(col);
    // With the text switch on, the column shows numbers, so only the alert mark can colour the
    // cell.
    up.m_alertTextSwitch = 1;
    up.m_customAlerts = 1;
    up.m_notifyTrue = 1;
    up.m_alertTrueBG = 0x00AA00;
    up.m_alertTrueFG = 0x000011;
    const int r = AddRow("IBM");
    Quote("IBM", 5);
    grid.RefreshPass(now, All(grid));
    // Still false: not marked.
    EXPECT_NE(grid.GetCellLook(r, col).bg, 0x00AA00u);
    Quote("IBM", 12);
    grid.RefreshPass(now += 1000, All(grid));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(grid.GetCellLook(r, col).bg, 0x00AA00u);
    EXPECT_EQ(grid.GetCellLook(r, col).fg, 0x000011u);
    // The mark stays after the formula goes false; only a reset clears it.
    Quote("IBM", 5);   // back under: still marked, the alert went off
    grid.RefreshPass(now += 1000, All(grid));
    EXPECT_EQ(grid.GetCellLook(r, col).bg, 0x00AA00u);
    grid.ResetCellAlert(r, col);
    EXPECT_NE(grid.GetCellLook(r, col).bg, 0x00AA00u);
    Quote("IBM", 13);   // re-armed: fires and is marked again
    grid.RefreshPass(now += 1000, All(grid));
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(grid.GetCellLook(r, col).bg, 0x00AA00u);
}

TEST_F(GridFixture, AnchoredColumnsBindAlertAndResetLikeAnyOther)
{
    const int last = grid.InsertFormulaColumn(-1, "Last", "Last", 1, 1, 2);
    grid.InsertFormulaColumn(-1, "Up", "Last > 10");
    // Freezing moves columns, so their indices are found again by heading below.
    grid.ToggleColumnFrozen(grid.FindColumnByHeading("Up"));
    grid.ToggleColumnFrozen(grid.FindColumnByHeading("Symbol"));
    ASSERT_EQ(grid.GetFixedColumnCount(), 2);
    const int up = grid.FindColumnByHeading("Up"), sym = grid.FindColumnByHeading("Symbol");
    const int r = AddRow("MSFT");
    Quote("MSFT", 5);
    // Anchored cells are bound as soon as the row is added, before any pass.
    EXPECT_NE(grid.GetCell(r, up)->m_formula, nullptr);
    EXPECT_EQ(grid.GetCellLook(r, sym).text, "MSFT");
    EXPECT_EQ(grid.FindSymbolColumn(), sym);
    EXPECT_FALSE(grid.GetCellLook(r, grid.FindColumnByHeading("Last")).text.empty());
    (void)last;
    // A false pass first, so the round's first true is a rising edge.
    grid.RefreshPass(now, All(grid));
    // Each round goes true, then false, then resets: two alerts in two rounds.
    for (int round = 0; round < 2; ++round) {
        Quote("MSFT", 12);
        grid.RefreshPass(now += 1000, All(grid));
        Quote("MSFT", 5);
        grid.RefreshPass(now += 1000, All(grid));
        grid.ResetAllAlerts();
    }
    EXPECT_EQ(alerts.size(), 2u);   // fired, reset, fired again
    // Renaming the row rebinds the anchored cells to the new symbol.
    grid.ApplyEditedText(r, sym, "IBM");
    Quote("IBM", 20);
    // The anchored formula now takes IBM as its default symbol.
    EXPECT_EQ(grid.GetCell(r, up)->m_formula->GetDefaultSymbol(), "IBM");
}

TEST_F(GridFixture, SelectedRowsMoveOrCopyTogetherInTheirOrder)
{
    auto order = [&] {
        std::string s;
        for (int r = 1; r < grid.GetRowCount(); ++r)
            s += grid.GetRowSymbol(r) + " ";
        return s;
    };
    const struct {
        std::vector<int> selectedRows;   // a cell of each row selected, as a drag over cells leaves
        int at;
        bool copy;
        const char* expected;
        const char* selectedAfter;   // the rows that arrived stay selected, the focus on the first
    } cases[] = {
        {{2, 3}, 5, false, "A D B C E ", "B C "},
        {{4, 2}, 1, false, "B D A C E ", "B D "},
        {{1, 5}, 3, false, "B A E C D ", "A E "},
        {{2, 3}, 6, false, "A D E B C ", "B C "},   // past the last row: to the end
        {{2, 3}, 5, true, "A B C D B C E ", "B C "},
        {{}, 1, false, "E A B C D ", "E "},         // nothing selected: the focus row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        while (grid.GetRowCount() > 1)
            grid.DeleteRow(grid.GetRowCount() - 1);
        for (const char* s : {"A", "B", "C", "D", "E"})
            AddRow(s);
        grid.ClearSelection();
        // Focus on row 5 (E) before each case, so an empty selection moves E.
        grid.MoveFocusTo(5, 0);
        // Column 0 is the symbol column here, since no other column is added.
        for (int r : c.selectedRows)
            grid.SetItemState(r, 0, grid.GetItemState(r, 0) | kCellSelected);
        // Returns the first row that arrived, where the focus must now be.
        const int arrived = grid.MoveRows(grid.SelectedDataRows(), c.at, c.copy);
        EXPECT_EQ(order(), c.expected);
        std::string selected;
        for (int r : grid.SelectedDataRows())
            selected += grid.GetRowSymbol(r) + " ";
        EXPECT_EQ(selected, c.selectedAfter);
        EXPECT_EQ(grid.GetFocusCell().row, arrived);
        // After the move, the focus mark is on a single cell in the whole sheet.
        int focused = 0;   // drawn as the focus: one cell only
        for (int r = 0; r < grid.GetRowCount(); ++r)
            for (int col = 0; col < grid.GetColumnCount(); ++col)
                focused += (grid.GetItemState(r, col) & kCellFocused) != 0;
        EXPECT_EQ(focused, 1);
    }
}

TEST_F(GridFixture, CopiedTotalRowsKeepTheirLabelAndAskTheFeedForNothing)
{
    const int last = grid.InsertFormulaColumn(-1, "Last", "Last");
    // The feed writes its prices' texts (a default-format cell shows the feed's own text).
    fake.md.SetQuote("IBM", 3, 50.0, "50.00");
    fake.md.SetQuote("MSFT", 3, 7.0, "7.00");
    // Counts the quote tokens the fake feed holds for one symbol's key.
    const auto tokensFor = [this](const std::string& symbol) {
        int n = 0;
        for (const TFormulaToken* t : fake.md.quoteTokens)
            n += fake.md.KeyOf(*t) == symbol;
        return n;
    };
    // A total row that came, wherever from, is a total row: its label, no symbol the feed is asked for.
    const auto expectTotalRow = [&](CGridModel& g, int r, int flags) {
        SCOPED_TRACE("row " + std::to_string(r));
        ASSERT_NE(g.GetRowRecord(r), nullptr);
        EXPECT_EQ(g.GetRowRecord(r)->m_flags, flags);
        EXPECT_FALSE(g.IsOrdinaryRow(r));
        const GridCellLook label = g.GetCellLook(r, g.FindSymbolColumn());
        EXPECT_EQ(label.text, TotalRowLabel(flags));
        EXPECT_FALSE(label.notFound);
        EXPECT_EQ(g.GetCell(r, last)->m_formula, nullptr);
    };
    const struct {
        const char* way;
        bool otherGrid;
        std::function<int(CGridModel& from, CGridModel& to)> bring;   // returns the first row that came
    } cases[] = {
        {"Ctrl+drag copy", false,
         [](CGridModel& from, CGridModel&) { return from.MoveRows({1, 2, 3}, from.GetRowCount(), true); }},
        {"copy and paste", false,
         [](CGridModel& from, CGridModel&) {
             from.SelectRange({1, 0, 3, 0});
             const int at = from.GetRowCount();
             // InsertSymbolLines must report all three lines, the subtotal's too.
             return from.InsertSymbolLines(from.SelectedRowSymbolsText()) == 3 ? at : -1;
         }},
        {"copy and paste into another sheet", true,
         [](CGridModel& from, CGridModel& to) {
             from.SelectRange({1, 0, 3, 0});
             const int at = to.GetRowCount();
             return to.InsertSymbolLines(from.SelectedRowSymbolsText()) == 3 ? at : -1;
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.way);
        while (grid.GetRowCount() > 1)
            grid.DeleteRow(grid.GetRowCount() - 1);
        AddRow("IBM");
        AddRow("MSFT");
        grid.InsertRow(std::string(), -1, true, kRowSubTotal);
        grid.InsertRow(std::string(), -1, true, kRowGrandTotal);
        // The other sheet is built like `grid`: symbol column 0, then Last at column 1. So the
        // index `last` from `grid` names the same column in both sheets.
        CGridModel other;
        other.SetRowCount(1);
        other.SetFixedRowCount(1);
        other.GetCell(0, other.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
        other.InsertFormulaColumn(-1, "Last", "Last");
        CGridModel& to = k.otherGrid ? other : grid;
        // Both sheets are passed in; a same-sheet case ignores `to`.
        const int first = k.bring(grid, other);
        ASSERT_GE(first, to.GetFixedRowCount());
        EXPECT_EQ(to.GetRowSymbol(first), "IBM");
        EXPECT_EQ(to.GetRowSymbol(first + 1), "MSFT");
        // The copied MSFT row is bound to the feed: its Last cell shows the feed's own text
        // "7.00".
        EXPECT_EQ(to.GetCellLook(first + 1, last).text, "7.00");
        expectTotalRow(to, first + 2, kRowSubTotal);
        // The originals are where they were.
        expectTotalRow(grid, 3, kRowSubTotal);
        expectTotalRow(grid, 4, kRowGrandTotal);
        // Neither copy nor original leaves a token keyed "SubTotal" or "Total" in the feed.
        EXPECT_EQ(tokensFor("SubTotal") + tokensFor("Total"), 0);
    }
}

TEST_F(GridFixture, AnAnchoredColumnKeepsTheColoursItsRulesGive)
{
    const int net = grid.InsertFormulaColumn(-1, "Net", "Net");
    CColorRuleSet upDown;
    upDown.m_useDefault = 0;
    // Net at or above 0 takes text colour 0x00FF00 and below 0 takes 0x0000FF, both on a 0xFFFFFF
    // background.
    upDown.m_rules = {{CColorRule::kGreaterOrEqual, 0, 0x00FF00, 0xFFFFFF, 0}, {CColorRule::kLess, 0, 0x0000FF, 0xFFFFFF, 0}};
    grid.SetColumnColourRules(net, upDown);
    const int plain = grid.InsertFormulaColumn(-1, "Last", "Last");
    const int up = AddRow("IBM"), down = AddRow("MSFT");
    fake.md.SetQuote("IBM", 35, 1.5);
    fake.md.SetQuote("MSFT", 35, -2);
    Quote("IBM", 50);
    for (const bool anchored : {false, true}) {
        SCOPED_TRACE(anchored ? "anchored" : "scrolling");
        // The second round freezes both columns, and the rules must still give the same colours.
        if (anchored) {
            grid.ToggleColumnFrozen(net);
            grid.ToggleColumnFrozen(grid.FindColumnByHeading("Last"));
        }
        // Freezing moves columns, so both are found by heading on every round.
        const int n = grid.FindColumnByHeading("Net"), l = grid.FindColumnByHeading("Last");
        EXPECT_EQ(grid.GetCellLook(up, n).fg, 0x00FF00u);
        EXPECT_EQ(grid.GetCellLook(down, n).fg, 0x0000FFu);
        EXPECT_EQ(grid.GetCellLook(up, n).bg, 0xFFFFFFu);
        // A column without rules shows that it is anchored in the fixed colours.
        EXPECT_EQ(grid.GetCellLook(up, l).bg, anchored ? grid.m_settings.fixedBkColour : grid.m_settings.textBkColour);
    }
    (void)plain;
}

// An alert column showing its value (number format 10) writes a figure as the number column
// beside it does, under a German or French desktop too: "1.234.5" there would read as another
// number.
TEST_F(GridFixture, AnAlertColumnsFigureReadsAsItsNeighboursUnderEveryDesktopLocale)
{
    const QString locale = tq::test::localeOfThisRun();
    // With no locale given, this run starts the test again as a child run under each of three
    // locales, and passes only when each child run passes.
    if (locale.isEmpty()) {
        for (const char* name : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
            QByteArray said;
            EXPECT_TRUE(tq::test::runUnderLocale(
                QStringLiteral("GridFixture.AnAlertColumnsFigureReadsAsItsNeighboursUnderEveryDesktopLocale"),
                QString::fromLatin1(name), &said))
                << name << "\n" << said.toStdString();
        }
        // The parent run checks nothing itself.
        return;
    }
    const int last = grid.InsertFormulaColumn(-1, "Last", "Last", 1, 1, 1);   // Decimal, 1
    // (Last > 10) * Last gives Last while above 10 and 0 otherwise; format 10 shows that value.
    const int shown = grid.InsertFormulaColumn(-1, "Over", "(Last > 10) * Last", 1, 10);
    // Switch 0 shows the figure, not True or False.
    grid.GetColumnRecord(shown)->m_alertTextSwitch = 0;
    const int r = AddRow("IBM");
    Quote("IBM", 1234.5);
    grid.RefreshPass(now += 1000, All(grid));
    // Under each locale the figure keeps "," between thousands and "." before decimals: 1234.5
    // shows as "1,234.5" in both columns.
    EXPECT_EQ(grid.GetCellLook(r, last).text, "1,234.5") << locale.toStdString();
    EXPECT_EQ(grid.GetCellLook(r, shown).text, "1,234.5") << locale.toStdString();
}
