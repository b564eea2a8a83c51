// Reading a damaged workspace costs what reading an undamaged one of the same size costs: the
// reader frames a file in one pass whatever its damage. The damaged files hold sections of a kind
// no window takes whose frames are cut (each opened twice and closed once, so the outer one never
// finds its closing line); the floor is a file of as many bytes and lines holding whole sections
// of that kind, read through the same reader. The ratio stays flat from 1,000 to 8,000 openings.
//
// Reading a list value costs time in proportion to its length. Two lists a workspace holds, each
// read through the program's own reader:
// - a sheet's "HeadingRows=" value (the grid definition reader), against the same definition
//   whose key is one the reader does not know (the line read and passed over);
// - the workspace's "WindowOrder=" line (the workspace reader, windows stood as saved), against
//   the same file whose key is one the reader does not know.
// Each is measured with 1,000, 10,000 and 100,000 items, in one run: the time per item and the
// ratio to the floor stay flat as the list grows (a reader searching or copying the rest of the
// list per item would multiply them by ten at each step).
#include "bench_main.h"

#include "framework/doc_template.h"
#include "framework/workspace_file.h"
#include "sheets/grid/grid_definition.h"
#include "sheets/grid/grid_model.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

QByteArray Name(int i) { return "J" + QByteArray::number(i).rightJustified(6, '0'); }

// `openings` openings of cut sections: "[J000001]" twice, "[/J000001]" once.
QByteArray Damaged(int openings)
{
    QByteArray file = "[Workspace]\nFileVersion=1.00\n";
    for (int i = 0; i < openings / 2; ++i)
        file += "[" + Name(i) + "]\n[" + Name(i) + "]\n[/" + Name(i) + "]\n";
    return file;
}

// As many bytes and lines, every section whole.
QByteArray Whole(int openings)
{
    QByteArray file = "[Workspace]\nFileVersion=1.00\n";
    for (int i = 0; i < openings / 2; ++i)
        file += "[" + Name(i) + "]\nV=" + QByteArray::number(i).rightJustified(7, '0') + "\n[/" + Name(i) + "]\n";
    return file;
}

double ReadSeconds(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    WorkspaceReadReport report;
    ReadWorkspace(path, false, QString(), &report);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    CloseAllWindows();
    return seconds;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_ReadDamagedWorkspace(benchmark::State& state)
{
    const int openings = int(state.range(0));
    QTemporaryDir dir;
    const QString damaged = dir.filePath("damaged.wkf"), whole = dir.filePath("whole.wkf");
    const QByteArray damagedBytes = Damaged(openings), wholeBytes = Whole(openings);
    if (damagedBytes.size() != wholeBytes.size()) {
        state.SkipWithError("the floor's file differs in size");
        return;
    }
    for (const auto& [path, bytes] : {std::pair{damaged, damagedBytes}, std::pair{whole, wholeBytes}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            state.SkipWithError("the files could not be written");
            return;
        }
    }
    GetWorkspaceHooks() = WorkspaceHooks();
    GetWorkspaceHooks().reportProblems = [](const QString&, const QStringList&) {};
    std::vector<double> times, floors;
    for (auto _ : state) {
        times.push_back(ReadSeconds(damaged));
        state.PauseTiming();
        floors.push_back(ReadSeconds(whole));
        state.ResumeTiming();
    }
    const double time = Median(times), floor = Median(floors);
    state.counters["bytes"] = double(damagedBytes.size());
    state.counters["ns_per_byte"] = time * 1e9 / double(damagedBytes.size());
    state.counters["floor_ns_per_byte"] = floor * 1e9 / double(wholeBytes.size());
    state.counters["ratio_to_floor"] = time / floor;
}
BENCHMARK(BM_ReadDamagedWorkspace)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);


// Times `read` on the list and on the floor by turns, and reports the medians.
void Measure(benchmark::State& state, int items, const std::function<double()>& list,
             const std::function<double()>& floor)
{
    std::vector<double> times, floors;
    for (auto _ : state) {
        times.push_back(list());
        state.PauseTiming();
        floors.push_back(floor());
        state.ResumeTiming();
    }
    const double time = Median(times), base = Median(floors);
    state.counters["items"] = items;
    state.counters["ns_per_item"] = time * 1e9 / items;
    state.counters["floor_ns_per_item"] = base * 1e9 / items;
    state.counters["ratio_to_floor"] = time / base;
}

// A grid definition of `items` rows, every one named a heading; `key` is the list's key.
QByteArray HeadingDefinition(int items, const char* key)
{
    QByteArray text = "GridVersion=3.10\n<GridBasics>\nRows=" + QByteArray::number(items + 1)
                    + "\nFixedRows=1\nCols=0\nFixedCols=0\n" + key + "=";
    for (int r = 1; r <= items; ++r)
        text += QByteArray::number(r) + (r < items ? "," : "");
    return text + "\n</GridBasics>\nNumAlertLinks=0\n[Symbols]\n[/Symbols]\n[CustomCells]\n[/CustomCells]\n"
                  "[RowHeight]\n[/RowHeight]\n";
}

double ReadDefinitionSeconds(const QByteArray& text)
{
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CGridModel grid;
    QElapsedTimer timer;
    timer.start();
    ReadGridDefinition(grid, buffer, false, true);
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_HeadingRowsValue(benchmark::State& state)
{
    const int items = int(state.range(0));
    const QByteArray list = HeadingDefinition(items, "HeadingRows"), floor = HeadingDefinition(items, "HeadingRowz");
    Measure(state, items, [&] { return ReadDefinitionSeconds(list); }, [&] { return ReadDefinitionSeconds(floor); });
}
BENCHMARK(BM_HeadingRowsValue)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A workspace of `items` window sections (plug-in windows no plug-in claims: kept as they are)
// whose information block names them all, top to bottom; `key` is the list's key.
QByteArray OrderedWorkspace(int items, const char* key)
{
    QByteArray file = "[Workspace]\nFileVersion=1.00\n";
    for (int i = 0; i < items; ++i)
        file += "[Plugin]\n[/Plugin]\n";
    file += "[AppInfo]\n" + QByteArray(key) + "=";
    for (int i = items; i-- > 0;)
        file += QByteArray::number(i) + (i ? "," : "");
    return file + "\n[/AppInfo]\n";
}

double ReadWorkspaceSeconds(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    ReadWorkspace(path, false, QString());
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_WindowOrderLine(benchmark::State& state)
{
    const int items = int(state.range(0));
    QTemporaryDir dir;
    const QString list = dir.filePath("list.wkf"), floor = dir.filePath("floor.wkf");
    for (const auto& [path, key] : {std::pair{list, "WindowOrder"}, std::pair{floor, "WindowOrdeX"}}) {
        QFile f(path);
        const QByteArray bytes = OrderedWorkspace(items, key);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            state.SkipWithError("the files could not be written");
            return;
        }
    }
    // The windows are stood in an area, as the program stands them.
    QMdiArea area;
    CDocManager manager(&area);
    GetWorkspaceHooks() = WorkspaceHooks();
    GetWorkspaceHooks().reportProblems = [](const QString&, const QStringList&) {};
    Measure(state, items, [&] { return ReadWorkspaceSeconds(list); }, [&] { return ReadWorkspaceSeconds(floor); });
    GetWorkspaceHooks() = WorkspaceHooks();
}
BENCHMARK(BM_WindowOrderLine)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    setenv("TOLVANEQUOTE_HOME", home.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    return tq::bench::RunSelectedBenchmarks(argc, argv);
}
