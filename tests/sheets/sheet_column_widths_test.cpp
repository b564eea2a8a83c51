// Column widths of every sheet kind through a save and a reopen: what the user made a column is
// what the reopened sheet shows and stores, whatever arrives in its cells after the reopen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QMouseEvent>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "sheets/grid/grid_ctrl.h"
#include "sheets/hot_list_doc.h"
#include "sheets/option_doc.h"
#include "sheets/scanner_doc.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"
#include "sim_grid_market.h"
#include "sim_market_options.h"

namespace {

struct SheetKindCase {
    const char* name;
    std::function<std::unique_ptr<CSgDoc>()> make;
};

const std::vector<SheetKindCase>& Kinds()
{
    static const std::vector<SheetKindCase> kinds = {
        {"quote sheet", [] { return std::make_unique<CSgDoc>(SheetKind::Quote); }},
        {"option sheet", [] { return std::make_unique<COptionDoc>(); }},
        {"hot list", [] { return std::make_unique<CHotListDoc>(); }},
        {"scanner", [] { return std::make_unique<CScannerDoc>(); }},
        {"alert sheet", [] { return std::make_unique<CSgDoc>(SheetKind::Alert); }},
    };
    return kinds;
}

// A sheet window's grids, each shown in its own view as the sheet's frame shows them.
struct ShownSheet {
    explicit ShownSheet(CSgDoc& doc)
    {
        for (int i = 0; i < doc.Grids().size(); ++i) {
            views.push_back(std::make_unique<CSgView>(&doc, nullptr, i));
            views.back()->resize(700, 300);
            views.back()->show();
        }
    }
    CGridCtrl& Grid(size_t i) const { return *views[i]->Grid(); }
    std::vector<std::unique_ptr<CSgView>> views;
};

// The market answers what the cells asked for and the sheet takes it in, as its timer does.
void LetTheMarketAnswer(tq::test::SimGridMarket& market, const ShownSheet& sheet, std::int64_t& now)
{
    for (int round = 0; round < 2; ++round) {
        market.Settle();
        market.client.Step(20000);
        for (const auto& view : sheet.views) {
            CGridCtrl& g = *view->Grid();
            g.RefreshPass(now += 1000, {g.GetFixedRowCount(), 0, g.GetRowCount() - 1, g.GetColumnCount() - 1});
        }
        QApplication::processEvents();
    }
}

// The user drags the column's right divider in the heading row until the column is width wide.
void DragColumnTo(CGridCtrl& grid, int c, int width)
{
    QRect head;
    ASSERT_TRUE(grid.CellRect(0, c, &head));
    const QPoint edge(head.right() - 1, head.center().y());   // a last column's divider too
    const QPoint to(head.left() + width, edge.y());
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, edge);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(grid.viewport(), &move);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, to);
}

// The widths lines whose first width is the narrowed symbol column's.
qsizetype NarrowLines(const QByteArray& sheet)
{
    return sheet.count("\nColWidths=64,") + sheet.count("\nColWidths=64\n");
}

int ShownWidth(const CGridCtrl& grid, int c)
{
    QRect rect;
    return grid.CellRect(0, c, &rect) ? rect.width() : -1;
}

} // namespace

TEST(SheetColumnWidths, AWidthTheUserChoseComesBackAsChosenInEveryKind)
{
    tq::test::SimGridMarket market(tq::test::ManualMarket(300));
    const std::vector<std::string> tickers = market.Tickers(6);
    std::int64_t now = 100000;
    constexpr int kNarrow = 64;
    for (const SheetKindCase& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<CSgDoc> doc = kind.make();
        QByteArray saved;
        {
            ShownSheet sheet(*doc);
            for (size_t i = 0; i < sheet.views.size(); ++i)
                for (const std::string& t : tickers)
                    sheet.Grid(i).InsertRow(t);
            LetTheMarketAnswer(market, sheet, now);   // the symbols come back qualified
            for (size_t i = 0; i < sheet.views.size(); ++i) {
                CGridCtrl& grid = sheet.Grid(i);
                const int symbol = grid.FindSymbolColumn();
                ASSERT_GE(symbol, 0);
                ASSERT_GT(grid.GetColumnWidth(symbol), kNarrow);
                DragColumnTo(grid, symbol, kNarrow);
                ASSERT_EQ(ShownWidth(grid, symbol), kNarrow);
            }
            LetTheMarketAnswer(market, sheet, now);
            QBuffer out(&saved);
            out.open(QIODevice::WriteOnly);
            doc->Serialize(out, true);
        }
        std::unique_ptr<CSgDoc> reopened = kind.make();
        QBuffer in(&saved);
        in.open(QIODevice::ReadOnly);
        reopened->Serialize(in, false);
        ShownSheet sheet(*reopened);
        LetTheMarketAnswer(market, sheet, now);   // the reopened rows' symbols qualify again
        for (size_t i = 0; i < sheet.views.size(); ++i) {
            CGridCtrl& grid = sheet.Grid(i);
            const int symbol = grid.FindSymbolColumn();
            EXPECT_EQ(ShownWidth(grid, symbol), kNarrow) << "grid " << i;
        }
        QByteArray again;
        QBuffer out(&again);
        out.open(QIODevice::WriteOnly);
        reopened->Serialize(out, true);
        EXPECT_EQ(NarrowLines(saved), qsizetype(sheet.views.size()));
        EXPECT_EQ(NarrowLines(again), NarrowLines(saved)) << "what is shown is what is stored";
    }
}
