#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>
#include <functional>

#include "fake_market_data.h"
#include "sheets/grid/grid_definition.h"
#include "sheets/grid/grid_drag_data.h"
#include "sheets/grid/grid_model.h"

namespace {

const QString kPlugin = QStringLiteral(TQ_TEST_COLUMN_PLUGIN);
const std::string kGuid = "1A2B3C4D-5E6F-7081-92A3-B4C5D6E7F809";

class PluginGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        GridPluginServices ps;
        ps.load = LoadGridColumnPluginLibrary;
        ps.pathForGuid = [](const QUuid& g) {
            return g == QUuid(QString::fromStdString(kGuid)) ? kPlugin : QString();
        };
        SetGridPluginServices(ps);
        grid.SetRowCount(1);
        grid.SetFixedRowCount(1);
        grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
    }
    void TearDown() override { SetGridPluginServices({}); }
    CGridModel grid;
};

} // namespace

TEST_F(PluginGrid, CellsAreCreatedAtIdleWithinTheBudget)
{
    const int base = GetLivePluginCellCount();
    for (int i = 0; i < 50; ++i)
        grid.InsertRow("S" + std::to_string(i));
    const int c = grid.InsertPluginColumn(-1, kPlugin, "cfg");
    ASSERT_GE(c, 0);
    EXPECT_EQ(grid.GetItemText(0, c), "Test cfg");
    EXPECT_EQ(grid.GetColumnRecord(c)->m_align, 2);   // 6: centred
    EXPECT_EQ(grid.GetPendingRequestCount(), 50);
    EXPECT_TRUE(grid.ProcessRequestQueue(0));   // a zero budget touches nothing
    EXPECT_EQ(grid.GetPendingRequestCount(), 50);
    while (grid.ProcessRequestQueue(1)) {
    }
    EXPECT_EQ(grid.GetPendingRequestCount(), 0);
    EXPECT_EQ(GetLivePluginCellCount() - base, 50);
    EXPECT_EQ(grid.GetCellLook(1, c).text, "S0#1");

    // Re-creating a cell whose creation is queued asks the plug-in once.
    const int r = grid.InsertRow("NEWEST");
    EXPECT_EQ(grid.GetPendingRequestCount(), 1);
    grid.SubmitRequest(grid.GetCell(r, c), CGridModel::kReqRecreatePluginCell);
    EXPECT_EQ(grid.GetPendingRequestCount(), 0);
    EXPECT_EQ(grid.GetCellLook(r, c).text, "NEWEST#51");

    // Destroying a row whose creation is queued drops the request.
    const int r2 = grid.InsertRow("GONE");
    grid.DeleteRow(r2);
    EXPECT_EQ(grid.GetPendingRequestCount(), 0);

    // Sorting by the plug-in's sort value.
    grid.m_sortKeys = {{c, 0}};
    grid.SortRows();
    EXPECT_EQ(grid.GetRowSymbol(1), "NEWEST");
    grid.DeleteAllItems();
    EXPECT_EQ(GetLivePluginCellCount(), base);
}

TEST_F(PluginGrid, IncompleteOrMissingLibraryGivesNoColumn)
{
    EXPECT_EQ(grid.InsertPluginColumn(-1, "/nonexistent/lib.so", ""), -1);
    EXPECT_EQ(grid.GetColumnCount(), 1);
}

TEST_F(PluginGrid, DefinitionWritesTheGuidAndFindsThePluginAgain)
{
    const int c = grid.InsertPluginColumn(-1, kPlugin, "abc");
    grid.InsertRow("IBM");
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    SaveGridDefinition(grid, out, 0);
    EXPECT_TRUE(out.data().contains(QByteArray("Plugin=") + kGuid.c_str()));
    EXPECT_TRUE(out.data().contains("PluginParms=abc"));
    CGridModel back;
    QBuffer in;
    in.setData(out.data());
    in.open(QIODevice::ReadOnly);
    ReadGridDefinition(back, in, false, true);
    ASSERT_NE(back.GetColumnRecord(c)->m_plugin, nullptr);
    EXPECT_EQ(back.GetItemText(0, c), "Test abc");
}

TEST_F(PluginGrid, ColumnRecordsTravelByGuidAndDamagedRecordsAreRefused)
{
    const int f = grid.InsertFormulaColumn(-1, "F", "Last * 2");
    const int p = grid.InsertPluginColumn(-1, kPlugin, "x");
    const int u = grid.InsertUserColumn(-1, "U");
    grid.SetItemText(grid.InsertRow("IBM"), u, "=Last");
    CColorRuleSet rules;
    rules.m_rules = {{CColorRule::kEqual, 1, 2, 3, 1}};
    grid.SetColumnColourRules(f, rules);

    CGridModel other;
    other.SetRowCount(1);
    other.SetFixedRowCount(1);
    other.InsertUserColumn(-1, "Symbol");
    other.InsertRow("IBM");
    EXPECT_GE(PasteColumnData(other, 0, BuildColumnRecord(grid, f)), 0);
    EXPECT_EQ(other.GetColumnRecord(0)->m_expression, "Last * 2");
    EXPECT_EQ(other.GetColumnRecord(0)->m_colorRules->m_rules[0].m_blink, 1);
    EXPECT_GE(PasteColumnData(other, 0, BuildColumnRecord(grid, p)), 0);
    EXPECT_EQ(other.GetItemText(0, 0), "Test x");
    EXPECT_GE(PasteColumnData(other, 0, BuildColumnRecord(grid, u)), 0);
    EXPECT_EQ(other.GetItemText(1, 0), "=Last");

    const QByteArray good = BuildColumnRecord(grid, u);
    const int before = other.GetColumnCount();
    // Every cut of the record is refused, never read past its end.
    for (int n = 0; n < good.size(); ++n)
        EXPECT_EQ(PasteColumnData(other, 0, good.left(n)), -1) << n;
    // A text length beyond the block.
    QByteArray longText = good;
    longText[40] = char(0x7F);
    EXPECT_EQ(PasteColumnData(other, 0, longText), -1);
    EXPECT_EQ(other.GetColumnCount(), before);

    // A plug-in named by a library path is refused.
    CGridModel pathGrid;
    pathGrid.SetRowCount(1);
    pathGrid.InsertUserColumn(-1, "A");
    QByteArray byPath = BuildColumnRecord(grid, p);
    const QByteArray guidBytes = QByteArray::fromStdString(kGuid);
    const QByteArray pathBytes = kPlugin.toUtf8();
    const int at = byPath.indexOf(guidBytes);
    ASSERT_GT(at, 4);
    QByteArray len(4, 0);
    qToLittleEndian<std::int32_t>(pathBytes.size(), len.data());
    byPath = byPath.left(at - 4) + len + pathBytes + byPath.mid(at + guidBytes.size());
    EXPECT_EQ(PasteColumnData(pathGrid, 0, byPath), -1);
}

// A row that loses its symbol keeps no plug-in cell of the old one, whichever way the symbol
// went; a symbol given again creates the cell for it.
TEST_F(PluginGrid, ARowWithoutASymbolHoldsNoPluginCell)
{
    const int base = GetLivePluginCellCount();
    const int sym = grid.FindSymbolColumn();
    const int c = grid.InsertPluginColumn(-1, kPlugin, "cfg");
    ASSERT_GE(c, 0);
    const struct {
        const char* how;
        std::function<void(CGridModel&, int)> clear;
    } ways[] = {
        {"typed into the symbol cell", [sym](CGridModel& g, int r) { g.ApplyEditedText(r, sym, ""); }},
        {"blanks typed", [sym](CGridModel& g, int r) { g.ApplyEditedText(r, sym, "   "); }},
        {"set by its owner", [](CGridModel& g, int r) { g.SetRowSymbol(r, ""); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        const int r = grid.InsertRow("IBM");
        while (grid.ProcessRequestQueue(1)) {
        }
        ASSERT_NE(grid.GetCell(r, c)->m_pluginCell, nullptr);
        way.clear(grid, r);
        while (grid.ProcessRequestQueue(1)) {
        }
        EXPECT_EQ(grid.GetRowSymbol(r), "");
        EXPECT_EQ(grid.GetCell(r, c)->m_pluginCell, nullptr);
        EXPECT_EQ(grid.GetCellLook(r, c).text, "");
        EXPECT_EQ(GetLivePluginCellCount(), base);

        grid.SetRowSymbol(r, "MSFT");
        while (grid.ProcessRequestQueue(1)) {
        }
        ASSERT_NE(grid.GetCell(r, c)->m_pluginCell, nullptr);
        EXPECT_EQ(grid.GetCellLook(r, c).text.rfind("MSFT#", 0), 0u) << grid.GetCellLook(r, c).text;
        grid.DeleteRow(r);
        EXPECT_EQ(GetLivePluginCellCount(), base);
    }
}
