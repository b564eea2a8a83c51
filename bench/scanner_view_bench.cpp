// How long the window waits on the scanner's one-second tick while a pass runs. Run with
// --benchmark_repetitions and read the medians.
//  - ScannerViewTick: a scanner window (document, sheet view with its grid and progress strip,
//    shown offscreen) scans "Last > Yest" over a My List of 5,000 symbols of the simulated
//    market. Each tick is the view timer's work followed by the repaints it caused; the market's
//    delivery between ticks is not timed. "tick_median_ms" and "tick_max_ms" are the median and
//    longest tick, "peak_live" the most formulas alive at once, "rows" the passing rows shown.
//    Floor: the same pass engine over the same symbols stepped with the same budget, the passing
//    symbols put into a bare grid of the same size, the same repaints, with no document, view or
//    strip around it ("floor_median_ms", "floor_max_ms"). The ratio compares the medians.

#include "bench/bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>

#include "util/app_preferences.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/my_lists.h"
#include "sheets/scanner_doc.h"
#include "sheets/sheet_view.h"
#include "tests/sheets/sim_grid_market.h"
#include "tests/support/sim_market_options.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const char* const kCriteria = "Last > Yest";

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void ScannerViewTick(benchmark::State& state)
{
    const int count = int(state.range(0));
    tq::test::SimGridMarket market(tq::test::ManualMarket(count + 100));
    market.client.Step(50000);
    const std::vector<std::string> symbols = market.Tickers(size_t(count));
    QStringList lines;
    for (const std::string& s : symbols)
        lines << QString::fromStdString(s);
    SaveMyList(QStringLiteral("Stocks"), lines);

    std::vector<double> ticks, floorTicks;
    int peak = 0, rows = 0;
    for (auto _ : state) {
        double spent = 0;
        {
            CScannerDoc doc;
            CSgView view(&doc);
            view.resize(500, 400);
            view.show();
            CScannerSettings settings;
            settings.filter = kCriteria;
            settings.listFiles = {QStringLiteral("Stocks")};
            doc.ApplySettings(settings);
            // The timer's clock, one second a tick (a symbol without data is given up after 30
            // of them, as in the window, without the benchmark waiting for it).
            std::int64_t now = 1000000;
            do {
                const auto t0 = Clock::now();
                doc.ScanTick(*view.Grid(), now += 1000);
                QApplication::processEvents();
                const double tick = Ms(Clock::now() - t0);
                ticks.push_back(tick);
                spent += tick;
                peak = std::max(peak, doc.Pass().PeakLiveFormulas());
                market.Settle();
            } while (doc.IsScanning());
            rows = view.Grid()->GetRowCount() - view.Grid()->GetFixedRowCount() - 1;
        }
        {
            // Floor: the engine and a bare grid, nothing around them.
            CGridCtrl grid;
            SetUpSheetGrid(grid, SheetKind::Scanner);
            grid.resize(500, 400);
            grid.show();
            CScanPass pass;
            pass.Start(symbols, kCriteria);
            std::vector<std::string> passed;
            size_t next = 0;
            std::int64_t now = 1000000;
            for (bool more = true; more;) {
                const auto t0 = Clock::now();
                if (pass.IsRunning()) {
                    pass.Step(now += 1000, CScannerDoc::kTickBudgetMs);
                    if (!pass.IsRunning())
                        passed = pass.TakePassed();
                }
                if (!pass.IsRunning()) {
                    QElapsedTimer slice;
                    slice.start();
                    for (; next < passed.size() && slice.elapsed() < CScannerDoc::kRowBudgetMs; ++next)
                        grid.SetRowSymbol(grid.InsertRow(std::string(), grid.GetRowCount() - 1), passed[next]);
                    more = next < passed.size();
                    grid.viewport()->update();
                }
                QApplication::processEvents();
                floorTicks.push_back(Ms(Clock::now() - t0));
                market.Settle();
            }
        }
        state.SetIterationTime(spent / 1000.0);
    }
    state.counters["tick_median_ms"] = Median(ticks);
    state.counters["tick_max_ms"] = ticks.empty() ? 0 : *std::max_element(ticks.begin(), ticks.end());
    state.counters["floor_median_ms"] = Median(floorTicks);
    state.counters["floor_max_ms"] = floorTicks.empty() ? 0 : *std::max_element(floorTicks.begin(), floorTicks.end());
    state.counters["ratio_to_floor"] = Median(floorTicks) > 0 ? Median(ticks) / Median(floorTicks) : 0;
    state.counters["peak_live"] = peak;
    state.counters["rows"] = rows;
    state.counters["ticks"] = double(ticks.size()) / double(state.iterations());
}
BENCHMARK(ScannerViewTick)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    setenv("TOLVANEQUOTE_HOME", home.path().toLocal8Bit().constData(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_AppPreferences.UserDir = home.path();
    return tq::bench::RunSelectedBenchmarks(argc, argv);
}
