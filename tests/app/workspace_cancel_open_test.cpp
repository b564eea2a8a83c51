// A workspace whose quote sheet lists hundreds of rows, opened through File > Open Workspace in
// the real main frame, its loading window's Cancel pressed while the rows are read. The sheet
// stays with the rows read so far, and it goes on living: its refresh and auto-sort timers run,
// and a trade the market makes afterwards is painted into the sheet's cell by the sheet's own
// refresh, with nothing else asked to redraw it. The same for the sheet written in the keyed form
// of today and in the positional form of the oldest files.
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QEvent>
#include <QMetaObject>
#include <QPushButton>
#include <QRect>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sim_market_options.h"
#include "test_support.h"

#include "app/app_commands.h"
#include "app/loading_workspace_dlg.h"
#include "app/main_frame.h"
#include "chart/chart_template.h"
#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "framework/workspace_file.h"
#include "host/host_install.h"
#include "marketdata/data_set_manager.h"
#include "marketdata/formula_market_data.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/grid/grid_definition.h"
#include "sheets/grid/grid_model.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheets_install.h"
#include "util/message_boxes.h"
#include "main_frame_test.h"
#include "manual_market_program.h"

namespace {

constexpr int kRows = 400;          // symbol rows the sheet lists
constexpr int kCancelAt = 40;       // rows read when the user presses Cancel
constexpr int kAutoSortRate = 2000;

std::string RowSymbol(int i)
{
    static const char* const tickers[] = {"IBM", "MSFT", "JPM"};
    return tickers[i % 3];
}

// The sheet's grid as the program writes it today: a symbol column and a Last column.
QByteArray KeyedGrid()
{
    CGridModel g;
    g.SetRowCount(1);
    g.SetFixedRowCount(1);
    g.GetCell(0, g.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
    g.InsertFormulaColumn(-1, "Last", "Last", 1, 1, 2);
    for (int i = 0; i < kRows; ++i)
        g.InsertRow(RowSymbol(i));
    g.m_settings.autoSortRate = kAutoSortRate;
    g.m_settings.autoSort = 1;
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    SaveGridDefinition(g, b, 0);
    return b.data();
}

// The same grid in the positional form of version 1.02 (no row records).
QByteArray PositionalGrid()
{
    std::string t = "GridVersion=1.02\n";
    const unsigned colours[21] = {0, 0xFFFFFF, 0xC0C0C0, 0x808080, 0xFFFFFF, 0x800000, 0xFFFFFF,
                                  0, 0xFFFFFF, 0, 0xF0F0F0, 0xFFFFFF, 0, 0xC0C0C0, 0xC0C0C0,
                                  0xFFFF00, 0, 0xFF00, 0, 0xFF, 0xFFFFFF};
    for (int i = 0; i < 21; ++i)
        t += "C" + std::to_string(i) + "=" + std::to_string(colours[i]) + "\n";
    t += "AlertTrueText=Up\nAlertFalseText=Down\nW1=\nW2=\nN1=No\nN2=No\nGridFont=-12,400,0,0,0,0,Arial\n";
    t += "RowAltRate=0\nGridLines=1\nSortOnClick=Yes\nShowUpdates=Yes\n";
    t += "SortState=0\nSortColumn=-1\nRows=" + std::to_string(kRows + 1) +
         "\nFixedRows=1\nCols=2\nFixedCols=0\nCurCell=1,1\nAutoSortRate=" + std::to_string(kAutoSortRate) +
         "\nAutoSort=Yes\n";
    const std::string alerts = "[NoCustomAlerts]\nA=0\nB=0\nC=0\nD=0\nT=\nF=\nTW=\nFW=\nN=No\nN=No\n";
    t += "Column=0\n[User]\nColumnTitle=Symbol\nExStates=2\nColAlign=Left\n" + alerts;
    t += "Column=1\n[Formula]\nColumnTitle=Last\nExStates=0\nColAlign=Right\nColFormat=Decimal\nColDec=2\n"
         "<StartExpr>\nLast\n<EndExpr>\n[NoCFR]\n" + alerts;
    t += "NumAlertLinks=0\n[Symbols]\n";
    for (int i = 0; i < kRows; ++i)
        t += RowSymbol(i) + "\n";
    t += "[/Symbols]\n[CustomCells]\n[/CustomCells]\n[RowHeight]\n0,18\n[/RowHeight]\nColWidths=80,80\n";
    return QByteArray::fromStdString(t);
}

QByteArray Workspace(const QByteArray& grid)
{
    return "[Workspace]\nFileVersion=1.00\n[QuoteSheet]\nFileVersion=1.01\nTitle=Many Rows\n[Grid]\nGridId=0\n" + grid
         + "[/QuoteSheet]\n";
}

class WorkspaceCancelOpen : public ManualMarketProgram {
protected:
    void SetUp() override
    {
        Parts parts;
        parts.installers = {InstallPluginHost, InstallChartWindow, [] { InstallSheets(); }};
        parts.fileNamesFromTest = true;
        ASSERT_NO_FATAL_FAILURE(Start(parts));
    }
    void BeforeFrame() override
    {
        TheDataSetManager().SetFeed(&dravix);
        SetFormulaMarketData(&TheFormulaMarketData());
    }
    void TearDown() override
    {
        GetWorkspaceHooks().loadingDetail = m_detail;
        SetCurrentWorkspacePath(QString());
        ManualMarketProgram::TearDown();
        SetFormulaMarketData(nullptr);
        TheDataSetManager().SetFeed(nullptr);
    }

    // The user presses the loading window's Cancel once the sheet has shown `rows` symbols: the
    // click reaches the window as the read pumps its messages, as a user's click does.
    void CancelAfter(int rows)
    {
        m_detail = GetWorkspaceHooks().loadingDetail;
        GetWorkspaceHooks().loadingDetail = [this, rows, shown = 0](const QString& text) mutable {
            if (m_detail)
                m_detail(text);
            if (++shown != rows)
                return;
            auto* loading = frame->findChild<CLoadingWorkspaceDlg*>();
            ASSERT_NE(loading, nullptr);
            QPushButton* cancel = loading->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
            ASSERT_NE(cancel, nullptr);
            QMetaObject::invokeMethod(cancel, &QPushButton::click, Qt::QueuedConnection);
        };
    }

    std::function<void(const QString&)> m_detail;
};

// Notes what each paint of the grid put into one cell.
class CellPaints : public QObject {
public:
    CellPaints(CGridCtrl& grid, int row, int col) : m_grid(grid), m_row(row), m_col(col)
    {
        grid.viewport()->installEventFilter(this);
    }
    ~CellPaints() override { m_grid.viewport()->removeEventFilter(this); }
    std::vector<std::string> shown;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        QRect cell;
        if (event->type() == QEvent::Paint && m_grid.CellRect(m_row, m_col, &cell)
            && static_cast<QPaintEvent*>(event)->region().intersects(cell))
            shown.push_back(m_grid.GetCellLook(m_row, m_col).text);
        return false;
    }

private:
    CGridCtrl& m_grid;
    int m_row, m_col;
};

} // namespace

TEST_F(WorkspaceCancelOpen, ASheetKeptAtCancelFollowsTheMarket)
{
    const struct {
        const char* form;
        QByteArray grid;
    } forms[] = {{"keyed", KeyedGrid()}, {"positional", PositionalGrid()}};
    double price = 101.37;
    for (const auto& form : forms) {
        SCOPED_TRACE(form.form);
        const QString path = Path("many.wkf");
        ASSERT_TRUE(tq::test::writeFileBytes(path, Workspace(form.grid)));
        MessageBoxRecorder boxes;
        CancelAfter(kCancelAt);
        nextFileName = path;
        ASSERT_TRUE(commands->OnCommand(CAppCommands::ID_OPEN_WORKSPACE));
        GetWorkspaceHooks().loadingDetail = m_detail;
        ASSERT_EQ(frame->findChild<CLoadingWorkspaceDlg*>(), nullptr);
        Settle();

        const auto sheets = GetDocManager()->Template(DocKind::QuoteSheet)->Documents();
        ASSERT_EQ(sheets.size(), 1);
        auto* sheet = qobject_cast<CSgDoc*>(sheets.first());
        ASSERT_NE(sheet, nullptr);
        CGridCtrl& grid = *sheet->MainGrid();
        // The rows read before the Cancel, and none after it.
        const int rows = grid.GetRowCount() - grid.GetFixedRowCount();
        EXPECT_GE(rows, kCancelAt);
        EXPECT_LT(rows, kRows);
        ASSERT_EQ(grid.GetRowSymbol(1).find("IBM") != std::string::npos, true) << grid.GetRowSymbol(1);
        ASSERT_TRUE(grid.isVisible());

        // The window runs again, as a window read to its end does.
        EXPECT_TRUE(grid.RefreshTimerRunning());
        EXPECT_EQ(grid.AutoSortInterval(), kAutoSortRate);

        int last = -1;
        for (int c = 0; c < grid.GetColumnCount(); ++c)
            if (grid.GetItemText(0, c) == "Last")
                last = c;
        ASSERT_GE(last, 0);
        {
            CellPaints paints(grid, 1, last);
            char text[16];
            std::snprintf(text, sizeof text, "%.2f", price);
            const auto painted = [&] {
                return std::find(paints.shown.begin(), paints.shown.end(), text) != paints.shown.end();
            };
            ASSERT_TRUE(client.InjectTrade("IBM", price, 100));
            // The sheet's next refresh paints the trade; a generous wait for a busy machine.
            const QDeadlineTimer deadline(60000);
            while (!deadline.hasExpired() && !painted()) {
                while (TheDataSetManager().ProcessPendingRequests()) {
                }
                Settle(1);
                QTest::qWait(20);
            }
            EXPECT_TRUE(painted()) << "painted " << ::testing::PrintToString(paints.shown) << ", the cell holds "
                                   << grid.GetCellLook(1, last).text;
        }
        price += 1.0;
        CloseAll();
    }
}
