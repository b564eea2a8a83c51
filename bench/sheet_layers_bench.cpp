// Refresh of a 1,000-row quote sheet whose columns come from the Position provider.
//  - ProviderSheetRefresh: every provider cell of every row is read the way a formula token reads
//    its provider (range, value, text) for the columns posShares, posValue, posPL, posReturn,
//    Col(B) and ColNamed(Target). Two rows swap before each pass, so the cell references must
//    find their rows again after the order changed. Prices come from a table (the live price
//    expressions need a feed); both sides read the same table.
//    Floor: the same figures computed straight from the row fields with the row and column
//    numbers known, formatted with the same text functions ("floor_ms").
//  Run with --benchmark_repetitions and read the medians; the ratio is taken in one run with one
//  clock.

#include "bench/bench_main.h"

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "util/text_format.h"
#include "marketdata/server_data_subscription.h"
#include "sheets/column_providers.h"
#include "sheets/grid/grid_model.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double TablePrice(const CGridRow& row) { return 10.0 + double(row.m_shares % 97); }

class TablePositionProvider : public CPositionColumnProvider {
protected:
    bool ReadPrice(CGridRow& row, PriceField, double* price) override
    {
        *price = TablePrice(row);
        return true;
    }
};

CProviderColumn* Field(CColumnProvider& p, const char* key)
{
    for (const auto& c : p.Columns())
        if (c->m_key == key)
            return c.get();
    return nullptr;
}

void ProviderSheetRefresh(benchmark::State& state)
{
    const int rows = int(state.range(0));
    CGridModel grid(1, 0, 1, 0);
    grid.InsertUserColumn(-1, "Symbol");
    const int target = grid.InsertUserColumn(-1, "Target");
    TablePositionProvider provider;
    struct Use { CProviderColumn* field; std::string args; };
    const Use uses[] = {{Field(provider, "posShares"), ""}, {Field(provider, "posValue"), ""},
                        {Field(provider, "posPL"), ""},     {Field(provider, "posReturn"), ""},
                        {Field(provider, "Col"), "B"},      {Field(provider, "ColNamed"), "Target"}};
    std::vector<std::unique_ptr<CServerDataSubscription>> cells;
    for (int i = 0; i < rows; ++i) {
        const int r = grid.InsertRow("S" + std::to_string(i), -1, false);
        CGridRow* row = grid.GetRowRecord(r);
        row->m_shares = 100 + i;
        row->m_basis = 20.0 + i % 13;
        row->m_position = 0;
        grid.SetItemText(r, target, std::to_string(i % 50));
        for (const Use& u : uses) {
            cells.push_back(std::make_unique<CServerDataSubscription>(nullptr, "k", 0, &provider, u.field));
            cells.back()->m_context = row;
        }
    }
    IServerDataProvider& read = provider;
    double gridMs = 0, floorMs = 0;
    int swap = 0;
    for (auto _ : state) {
        grid.SwapRows(1 + swap % rows, 1 + (swap * 7 + 3) % rows);
        ++swap;
        char text[256];
        double sum = 0;
        const auto t0 = Clock::now();
        for (size_t i = 0; i < cells.size(); ++i) {
            const Use& u = uses[i % std::size(uses)];
            long first = 0, last = 0;
            double v = 0;
            read.GetRange(cells[i].get(), u.field, &first, &last);
            if (read.GetValue(cells[i].get(), u.field, u.args, last, &v))
                sum += v;
            read.GetText(cells[i].get(), u.field, last, text, 255);
            benchmark::DoNotOptimize(text);
        }
        const auto t1 = Clock::now();
        for (int r = 1; r < grid.GetRowCount(); ++r) {
            const CGridRow& row = *grid.GetRowRecord(r);
            const double s = row.m_long ? row.m_shares : -row.m_shares;
            const double p = TablePrice(row);
            const double cost = row.m_multiplier * row.m_basis * s + row.m_commission;
            const double value = row.m_multiplier * s * p;
            const double ret = cost != 0 ? (value / cost - 1) * 100 : 0;
            const double cell = std::atof(grid.GetCell(r, target)->m_text.c_str());
            sum += s + value + (value - cost) + ret + cell + cell;
            std::string t = FormatGroupedNumber(s);
            t = FormatGroupedDecimals(value, 2);
            t = FormatGroupedDecimals(value - cost, 2);
            t = FormatGroupedDecimals(ret, 2) + "%";
            benchmark::DoNotOptimize(t);
        }
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(sum);
        gridMs += Ms(t1 - t0);
        floorMs += Ms(t2 - t1);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["grid_ms"] = gridMs / double(state.iterations());
    state.counters["floor_ms"] = floorMs / double(state.iterations());
    state.counters["ratio_to_floor"] = floorMs > 0 ? gridMs / floorMs : 0;
}
BENCHMARK(ProviderSheetRefresh)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    return tq::bench::RunSelectedBenchmarks(argc, argv);
}
