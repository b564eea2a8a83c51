#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include "sheets/grid/grid_model.h"
#include "sheets/sheet_import.h"

namespace {

// A fresh quote sheet: a heading row over a Symbol column and a formula column, and the empty
// row the user types into (the current row).
class ImportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.DeleteAllItems();
        grid.SetRowCount(1);
        grid.SetFixedRowCount(1);
        const int sym = grid.InsertUserColumn(-1, "Symbol");
        grid.GetCell(0, sym)->m_exStates = kExSymbolCell;
        grid.InsertFormulaColumn(-1, "Last", "Last");
        grid.MoveFocusTo(grid.InsertRow(""), 0);
    }
    // The non-fixed rows' symbols joined by "|".
    std::string Rows() const
    {
        std::string out;
        for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r)
            out += (r > grid.GetFixedRowCount() ? "|" : "") + grid.GetRowSymbol(r);
        return out;
    }
    int BoundRows() const
    {
        int n = 0;
        for (int r = grid.GetFixedRowCount(); r < grid.GetRowCount(); ++r)
            n += grid.GetCell(r, 1)->m_formula != nullptr;
        return n;
    }
    std::string Cell(const std::string& symbol, const std::string& column) const
    {
        return grid.GetItemText(grid.FindRowBySymbol(symbol), grid.FindColumnByHeading(column));
    }
    static void Read(QByteArray bytes, const std::function<void(QIODevice&)>& import)
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        import(buffer);
    }
    CGridModel grid;
};

QByteArray Le32(std::initializer_list<qint32> values)
{
    QByteArray out;
    for (qint32 v : values)
        for (int i = 0; i < 4; ++i)
            out += char((quint32(v) >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

TEST_F(ImportFixture, TypedAndTextListsGiveRowsInOrder)
{
    struct Case { const char* name; bool quick; const char* input; const char* rows; int bound; };
    const Case cases[] = {
        {"quick lines and empty line", true, "IBM MSFT\r\n\r\nINTC", "IBM|MSFT||INTC|", 3},
        {"quick two blanks end the line", true, "  IBM MSFT  INTC\r\nDELL\tHPQ\t\tAAPL", "IBM|MSFT|DELL|HPQ|", 4},
        {"quick LF and CR endings", true, "IBM\nMSFT\rINTC", "IBM|MSFT|INTC|", 3},
        {"text heading and commas", false, "Symbol\n  IBM  \r\nIBM,100\n", "Symbol|IBM|IBM,100|", 2},
        {"text empty file", false, "", "", 0},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.quick)
            ImportQuickList(grid, c.input, false);
        else
            Read(c.input, [&](QIODevice& f) { ImportTextList(grid, f, false); });
        EXPECT_EQ(Rows(), c.rows) << c.name;
        EXPECT_EQ(BoundRows(), c.bound) << c.name;
    }
}

TEST_F(ImportFixture, InsertGoesAtTheCurrentRowAndReplaceEmptiesFirst)
{
    ImportQuickList(grid, "A B", false);
    grid.MoveFocusTo(2, 0);   // on B
    ImportQuickList(grid, "X", false);
    EXPECT_EQ(Rows(), "A|X|B|");
    grid.MoveFocusTo(0, 0);   // a heading: the rows go below it
    ImportQuickList(grid, "H", false);
    EXPECT_EQ(Rows(), "H|A|X|B|");
    ImportQuickList(grid, "Z", true);
    EXPECT_EQ(Rows(), "Z|");
}

TEST_F(ImportFixture, SymbolListRowsHeadingsAndComments)
{
    Read("=MSFT,Microsoft Corp\n\nTechnology\n=IBM\n", [&](QIODevice& f) { ImportSymbolList(grid, f, true); });
    EXPECT_EQ(Rows(), "MSFT||Technology|IBM|");
    EXPECT_EQ(Cell("MSFT", "Comment"), "Microsoft Corp");
    EXPECT_EQ(Cell("IBM", "Comment"), "");
    EXPECT_EQ(grid.GetFocusCell(), (GridCellId{1, 0}));

    SetUp();
    Read("=MSFT\n", [&](QIODevice& f) { ImportSymbolList(grid, f, true); });
    EXPECT_EQ(Rows(), "MSFT|");
    EXPECT_EQ(grid.FindColumnByHeading("Comment"), -1);
}

TEST_F(ImportFixture, QFormulaFileRebuildsColumnsAndRows)
{
    QByteArray file = "[QFormula]\nVersion=1.02\nA=0\nB=0\nFormulas=2\nSymbols=2\nE=0\nColumns=3\n";
    file += Le32({2, 9, 1}) + Le32({0, 0, 0});
    file += "Name=Spread\nLength=9\nAsk - Bid";
    file += "Name=Up\nLength=0\n";
    file += "S=IBM\nS=MSFT\n";
    QFormulaResult result{};
    Read(file, [&](QIODevice& f) { result = ImportQFormula(grid, f); });
    ASSERT_EQ(result, QFormulaResult::kDone);
    ASSERT_EQ(grid.GetColumnCount(), 3);   // the entry numbered 9 is skipped
    EXPECT_EQ(grid.GetItemText(0, 0), "Symbol");
    EXPECT_EQ(grid.GetItemText(0, 1), "Up");
    EXPECT_EQ(grid.GetItemText(0, 2), "Spread");
    EXPECT_EQ(grid.GetColumnRecord(2)->m_expression, "Ask - Bid");
    EXPECT_EQ(grid.GetFixedRowCount(), 1);
    EXPECT_EQ(Rows(), "IBM|MSFT");
}

TEST_F(ImportFixture, QFormulaRejectsAndSurvivesHostileCounts)
{
    struct Case { const char* name; QByteArray bytes; QFormulaResult result; };
    const Case cases[] = {
        {"not one", "[Other]\n", QFormulaResult::kNotSupported},
        {"old version", "[QFormula]\nVersion=1.00\n", QFormulaResult::kUnknownVersion},
        {"negative counts", "[QFormula]\nV=1.01\nA=0\nB=0\nF=-5\nS=-1\nE=0\nC=-7\n", QFormulaResult::kDone},
        {"counts past the end", "[QFormula]\nV=1.01\nA=0\nB=0\nF=2000000000\nS=2000000000\nE=0\nC=2147483647\nxy",
         QFormulaResult::kDone},
        {"length past the end", "[QFormula]\nV=1.01\nA=0\nB=0\nF=1\nS=0\nE=0\nC=0\nN=x\nL=99999999\nabc",
         QFormulaResult::kDone},
        {"negative length", "[QFormula]\nV=1.01\nA=0\nB=0\nF=1\nS=1\nE=0\nC=0\nN=x\nL=-4\nS=IBM\n",
         QFormulaResult::kDone},
    };
    for (const Case& c : cases) {
        SetUp();
        QFormulaResult result{};
        Read(c.bytes, [&](QIODevice& f) { result = ImportQFormula(grid, f); });
        EXPECT_EQ(result, c.result) << c.name;
        if (c.result != QFormulaResult::kDone) {
            EXPECT_EQ(grid.GetColumnCount(), 2) << c.name << ": nothing changed";
        }
    }
    EXPECT_EQ(Rows(), "IBM");   // the last case: the record took no bytes, the symbol still came
    EXPECT_STREQ(QFormulaMessage(QFormulaResult::kUnknownVersion), "Unknown QFormula file version");
}

TEST_F(ImportFixture, AlertFileRowsWithTheirFormulas)
{
    Read(" IBM ,Last > 100, Bid\nMSFT\n", [&](QIODevice& f) { ImportAlertFile(grid, f); });
    EXPECT_EQ(Rows(), "IBM|MSFT|");
    EXPECT_EQ(Cell("IBM", "IFormula"), "Last > 100, Bid");
    EXPECT_EQ(Cell("MSFT", "IFormula"), "");
    EXPECT_TRUE(grid.IsModified());
}

TEST_F(ImportFixture, CustomDataFillsNamedColumnsOfExistingAndNewRows)
{
    ImportQuickList(grid, "IBM", false);
    Read("Symbol,Target,Note,Last\nIBM extra,NULL,buy,7,ignored\nMSFT,42,,9\n\n",
         [&](QIODevice& f) { ImportCustomData(grid, f); });
    EXPECT_EQ(Rows(), "IBM|MSFT|");   // the new row above the empty row kept for typing
    EXPECT_EQ(Cell("IBM", "Target"), "");
    EXPECT_EQ(Cell("IBM", "Note"), "buy");
    EXPECT_EQ(Cell("MSFT", "Target"), "42");
    EXPECT_EQ(grid.GetColumnCount(), 4);   // Last existed; Target and Note were made
}

TEST_F(ImportFixture, ExportsAndListTexts)
{
    ImportQuickList(grid, "A B C D E", false);
    EXPECT_EQ(ExportSymbolsText(grid), "A\nB\nC\nD\nE\n\n");
    EXPECT_EQ(QuickListFromSheet(grid, false), "A B C D\r\nE");
    EXPECT_EQ(QuickListFromSheet(grid, true), "\r\nA B C D\r\nE");
    EXPECT_EQ(OptionChainRequestText("IBM", "[any]", "50", "*", "Calls"), "IBM,,50,,Calls");
}
