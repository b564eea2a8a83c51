// Reading a damaged workspace costs what reading an undamaged one of the same size costs: the
// reader frames a file in one pass whatever its damage. The damaged files hold sections of a kind
// no window takes whose frames are cut (each opened twice and closed once, so the outer one never
// finds its closing line); the floor is a file of as many bytes and lines holding whole sections
// of that kind, read through the same reader. The ratio stays flat from 1,000 to 8,000 openings.
#include "bench_main.h"

#include "framework/workspace_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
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
