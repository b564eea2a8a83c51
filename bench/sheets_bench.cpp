// Quote-sheet grid speed. Each benchmark times the grid and its floor with the same clock in
// the same run and reports both and their ratio; run with --benchmark_repetitions and read the
// medians.
//  - GridCellUpdates: 1,000 symbol rows x 20 quote formula columns over the simulated market.
//    One iteration: the market delivers events (formulas recompute as the program's feed path
//    does; "market_ms", which also holds the simulator's own work of making the events), the
//    one-second pass takes the changed values and flashes them, and the coalesced dirty
//    rectangle is painted into the view's image ("grid_ms"). "updates_per_s" counts changed
//    cells over grid_ms; "updates_per_s_with_market" over both.
//    Floor: formatting the same number of changed values into texts and drawing the cells of
//    the view (fill and text) directly ("floor_ms").
//  - GridFullRepaint: a full paint of the view of a 1,000 x 20 grid; floor: the same cell texts
//    (already formatted), fills and grid lines drawn with the same painter.
//  - GridSort: sorting 10,000 rows by a numeric user column; floor: std::stable_sort of the same
//    keys (doubles).

#include "bench/bench_main.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <random>

#include "util/text_format.h"
#include "sheets/grid/grid_ctrl.h"
#include "tests/sheets/sim_grid_market.h"
#include "tests/support/sim_market_options.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const char* const kFormulas[20] = {
    "Last", "Bid", "Ask", "Ask - Bid", "Last - Yest", "Last * 2", "Last / 2", "Last + Bid",
    "Last - Bid", "Ask - Last", "(Ask + Bid) / 2", "Last * 100", "Bid * 2", "Ask * 2",
    "Last + 1", "Last - 1", "Bid + 1", "Ask + 1", "Last * Last", "(Last - Yest) / Yest * 100"};

struct Sheet {
    Sheet() : market(tq::test::ManualMarket(1000))
    {
        grid.resize(1600, 1000);
        grid.SetRowCount(1);
        grid.SetFixedRowCount(1);
        grid.GetCell(0, grid.InsertUserColumn(-1, "Symbol"))->m_exStates = kExSymbolCell;
        grid.SetFixedColumnCount(1);
        for (const char* f : kFormulas)
            grid.InsertFormulaColumn(-1, f, f, 1, 1, 2);
        for (const std::string& t : market.Tickers(1000))
            grid.InsertRow(t);
        market.Settle();
        market.client.Step(50000);
        grid.RefreshPass(1, grid.VisibleScrollRange());
        image = QImage(grid.viewport()->size(), QImage::Format_RGB32);
    }
    tq::test::SimGridMarket market;
    CGridCtrl grid;
    QImage image;
};

void GridCellUpdates(benchmark::State& state)
{
    Sheet sheet;
    CGridCtrl& grid = sheet.grid;
    std::int64_t now = 10;
    double gridMs = 0, floorMs = 0, marketMs = 0;
    long long updates = 0;
    for (auto _ : state) {
        const auto tm = Clock::now();
        sheet.market.client.Step(int(state.range(0)));
        const auto t0 = Clock::now();
        marketMs += Ms(t0 - tm);
        grid.RefreshPass(now += 1000, grid.VisibleScrollRange());
        const QRect dirty = grid.PendingRepaintRect();
        {
            QPainter p(&sheet.image);
            grid.DrawGrid(p, dirty.isEmpty() ? QRect(0, 0, 1, 1) : dirty);
        }
        const auto t1 = Clock::now();
        const int changed = grid.m_lastPassChanged;
        updates += changed;
        // Floor: format as many values and draw the cells in view directly.
        const GridRange vis = grid.VisibleScrollRange();
        {
            QPainter p(&sheet.image);
            int formatted = 0;
            for (int r = 1; r < grid.GetRowCount() && formatted < changed; ++r)
                for (int c = 1; c < grid.GetColumnCount() && formatted < changed; ++c, ++formatted) {
                    const std::string text = FormatGridNumber(grid.GetCell(r, c)->m_formula->GetValue(), 1, 2);
                    QRect rect;
                    if (vis.Contains(r, c) && grid.CellRect(r, c, &rect)) {
                        p.fillRect(rect, Qt::yellow);
                        p.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(text));
                    }
                }
        }
        const auto t2 = Clock::now();
        gridMs += Ms(t1 - t0);
        floorMs += Ms(t2 - t1);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        QApplication::processEvents();
    }
    state.counters["updates_per_s"] = benchmark::Counter(double(updates) / (gridMs / 1000.0));
    state.counters["market_ms"] = marketMs / double(state.iterations());
    state.counters["updates_per_s_with_market"] =
        benchmark::Counter(double(updates) / ((gridMs + marketMs) / 1000.0));
    state.counters["grid_ms"] = gridMs / double(state.iterations());
    state.counters["floor_ms"] = floorMs / double(state.iterations());
    state.counters["ratio_to_floor"] = floorMs > 0 ? gridMs / floorMs : 0;
}
BENCHMARK(GridCellUpdates)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

void GridFullRepaint(benchmark::State& state)
{
    Sheet sheet;
    CGridCtrl& grid = sheet.grid;
    const QRect all = grid.viewport()->rect();
    const GridRange vis = grid.VisibleScrollRange();
    struct Item {
        QRect rect;
        QString text;
    };
    std::vector<Item> items;
    for (int r = vis.minRow; r <= vis.maxRow; ++r)
        for (int c = vis.minCol; c <= vis.maxCol; ++c) {
            QRect rect;
            grid.CellRect(r, c, &rect);
            items.push_back({rect, QString::fromStdString(grid.GetCellLook(r, c).text)});
        }
    double gridMs = 0, floorMs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            QPainter p(&sheet.image);
            grid.DrawGrid(p, all);
        }
        const auto t1 = Clock::now();
        {
            QPainter p(&sheet.image);
            p.fillRect(all, Qt::white);
            for (const Item& i : items) {
                p.fillRect(i.rect, Qt::white);
                p.drawText(i.rect, Qt::AlignRight | Qt::AlignVCenter, i.text);
            }
            for (const Item& i : items) {
                p.drawLine(i.rect.topRight(), i.rect.bottomRight());
                p.drawLine(i.rect.bottomLeft(), i.rect.bottomRight());
            }
        }
        const auto t2 = Clock::now();
        gridMs += Ms(t1 - t0);
        floorMs += Ms(t2 - t1);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["grid_ms"] = gridMs / double(state.iterations());
    state.counters["floor_ms"] = floorMs / double(state.iterations());
    state.counters["ratio_to_floor"] = floorMs > 0 ? gridMs / floorMs : 0;
}
BENCHMARK(GridFullRepaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void GridSort(benchmark::State& state)
{
    const int n = int(state.range(0));
    CGridModel grid(1, 0, 1, 0);
    const int col = grid.InsertUserColumn(-1, "N");
    std::mt19937 random(7);
    std::vector<double> keys;
    for (int i = 0; i < n; ++i) {
        const double v = double(random() % 100000) / 100.0;
        keys.push_back(v);
        grid.SetItemText(grid.InsertRow("S" + std::to_string(i)), col, FormatDecimals(v, 2));
    }
    double gridMs = 0, floorMs = 0;
    bool ascending = true;
    for (auto _ : state) {
        grid.m_sortKeys = {{col, ascending ? 1 : 0}};
        const auto t0 = Clock::now();
        grid.SortRows();
        const auto t1 = Clock::now();
        std::vector<double> copy = keys;
        const auto t2 = Clock::now();
        if (ascending)
            std::stable_sort(copy.begin(), copy.end());
        else
            std::stable_sort(copy.begin(), copy.end(), std::greater<double>());
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(copy.data());
        keys = std::move(copy);
        ascending = !ascending;
        gridMs += Ms(t1 - t0);
        floorMs += Ms(t3 - t2);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["grid_ms"] = gridMs / double(state.iterations());
    state.counters["floor_ms"] = floorMs / double(state.iterations());
    state.counters["ratio_to_floor"] = floorMs > 0 ? gridMs / floorMs : 0;
}
BENCHMARK(GridSort)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return tq::bench::RunSelectedBenchmarks(argc, argv);
}
