// Opening and saving a workspace of 50 windows, side by side with copying the same bytes
// (read the file, write it to a new file through the same temporary-and-rename path).
#include "bench/bench_main.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "app/base_doc.h"
#include "app/doc_template.h"
#include "app/symbol_link_hub.h"
#include "app/workspace_file.h"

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

// The floor: the same bytes read and written through a temporary file and a rename.
double CopySeconds(const QString& from, const QString& to, int rounds)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        QFile in(from);
        in.open(QIODevice::ReadOnly);
        const QByteArray bytes = in.readAll();
        QSaveFile out(to);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        out.commit();
        benchmark::DoNotOptimize(bytes.size());
    }
    return double(timer.nsecsElapsed()) / 1e9 / rounds;
}

void BM_SaveWorkspace50(benchmark::State& state)
{
    Fixture f;
    f.OpenWindows();
    WriteWorkspace(f.path, false);
    const double floor = CopySeconds(f.path, f.dir.filePath("copy.wkf"), 50);
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        WriteWorkspace(f.path, false);
        total += double(timer.nsecsElapsed()) / 1e9;
    }
    state.counters["bytes"] = double(QFile(f.path).size());
    state.counters["copy_us"] = floor * 1e6;
    state.counters["ratio_to_copy"] = total / double(state.iterations()) / floor;
}
BENCHMARK(BM_SaveWorkspace50)->Unit(benchmark::kMillisecond);

void BM_OpenWorkspace50(benchmark::State& state)
{
    Fixture f;
    f.OpenWindows();
    WriteWorkspace(f.path, false);
    f.CloseWindows();
    const double floor = CopySeconds(f.path, f.dir.filePath("copy.wkf"), 50);
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ReadWorkspace(f.path, false);
        total += double(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        f.CloseWindows();
        state.ResumeTiming();
    }
    state.counters["copy_us"] = floor * 1e6;
    state.counters["ratio_to_copy"] = total / double(state.iterations()) / floor;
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
