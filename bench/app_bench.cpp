// Opening and saving a workspace of 50 windows, each beside a floor doing the same file work:
// saving beside writing and syncing the same bytes through a temporary file and a rename,
// opening beside reading the same file and splitting it into lines and key=value halves.
// Medians of the runs on both sides.
#include "bench/bench_main.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"

namespace {

constexpr int kWindows = 50;
const DocKind kKinds[] = {DocKind::Chart, DocKind::QuoteSheet, DocKind::HotList, DocKind::LevelII,
                          DocKind::OptionSheet};

struct Fixture {
    QTemporaryDir dir;
    QMdiArea area;
    CDocManager manager{&area};
    CSymbolLinkHub hub;
    QString path = dir.filePath("bench.wkf");

    Fixture()
    {
        SetSymbolLinkHub(&hub);
        GetWorkspaceHooks().reportProblems = [](const QString&, const QStringList&) {};
    }
    ~Fixture()
    {
        CloseAllWindows();
        QCoreApplication::processEvents();
        SetSymbolLinkHub(nullptr);
    }
    void OpenWindows()
    {
        for (int i = 0; i < kWindows; ++i)
            manager.Template(kKinds[i % 5])->OpenDocumentFile(QString(), false);
    }
    void CloseWindows()
    {
        CloseAllWindows();
        QCoreApplication::processEvents();
    }
};

// Median seconds of `rounds` runs of f.
template <typename F>
double MedianSeconds(int rounds, F f)
{
    std::vector<double> t;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        t.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The save floor: the same bytes written and synced through a temporary file and a rename.
double WriteFloorSeconds(const QByteArray& bytes, const QString& to)
{
    return MedianSeconds(21, [&] {
        QSaveFile out(to);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        out.commit();
    });
}

// The open floor: the same file read and split into its lines and their key=value halves.
double ReadFloorSeconds(const QString& from)
{
    return MedianSeconds(21, [&] {
        QFile in(from);
        in.open(QIODevice::ReadOnly);
        const QByteArray bytes = in.readAll();
        std::size_t parts = 0;
        for (const QByteArray& line : bytes.split('\n')) {
            const qsizetype eq = line.indexOf('=');
            parts += eq < 0 ? 1 : 2;
            benchmark::DoNotOptimize(line.left(eq < 0 ? line.size() : eq));
        }
        benchmark::DoNotOptimize(parts);
    });
}

void BM_SaveWorkspace50(benchmark::State& state)
{
    Fixture f;
    f.OpenWindows();
    WriteWorkspace(f.path, false);
    QFile written(f.path);
    written.open(QIODevice::ReadOnly);
    const double floor = WriteFloorSeconds(written.readAll(), f.dir.filePath("copy.wkf"));
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        WriteWorkspace(f.path, false);
        times.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(times.begin(), times.end());
    state.counters["bytes"] = double(QFile(f.path).size());
    state.counters["floor_us"] = floor * 1e6;
    state.counters["ratio_to_floor"] = times[times.size() / 2] / floor;
}
BENCHMARK(BM_SaveWorkspace50)->Unit(benchmark::kMillisecond);

void BM_OpenWorkspace50(benchmark::State& state)
{
    Fixture f;
    f.OpenWindows();
    WriteWorkspace(f.path, false);
    f.CloseWindows();
    const double floor = ReadFloorSeconds(f.path);
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ReadWorkspace(f.path, false);
        times.push_back(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        f.CloseWindows();
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    state.counters["floor_us"] = floor * 1e6;
    state.counters["ratio_to_floor"] = times[times.size() / 2] / floor;
}
BENCHMARK(BM_OpenWorkspace50)->Unit(benchmark::kMillisecond);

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
