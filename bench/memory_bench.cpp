// Resident memory of the whole program, logged on to the simulated market, offscreen: with no
// window open (after 10 s and 30 s) and with 1, 2 and 3 charts open (each a workspace holding that
// many daily charts, given on the command line, measured 10 s after start-up ends). The simulated
// data service is started beside it. Each case runs `--rounds` times (default 3); the medians are
// printed, and "per_chart_mb" is the median growth per chart over the idle figure at 10 s.
// Run: build/bench/bin/memory_bench [--rounds N] [--write DIR]
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/base_doc.h"
#include "app/doc_template.h"
#include "app/symbol_link_hub.h"
#include "app/workspace_file.h"
#include "chart/chart_doc.h"
#include "chart/chart_template.h"

namespace {

QString BinDir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../../bin"); }

// Kilobytes of the process's resident set (VmRSS), or -1.
long ResidentKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A workspace of `charts` daily charts of well-known symbols, written by the program's own code.
bool WriteChartWorkspace(const QString& path, int charts)
{
    static const char* const symbols[] = {"IBM", "MSFT", "AAPL"};
    QMdiArea area;
    CDocManager manager(&area);
    CSymbolLinkHub hub;
    SetSymbolLinkHub(&hub);
    GetWorkspaceHooks().reportProblems = [](const QString&, const QStringList&) {};
    for (int i = 0; i < charts; ++i) {
        auto* doc = dynamic_cast<CChartDoc*>(manager.Template(DocKind::Chart)->OpenDocumentFile(QString(), false));
        if (doc)
            doc->OnLinkChange(QString::fromLatin1(symbols[i % 3]), QStringLiteral("D"), 0, 0, 0, 1);
    }
    const bool ok = WriteWorkspace(path, false);
    CloseAllWindows();
    QCoreApplication::processEvents();
    SetSymbolLinkHub(nullptr);
    return ok;
}

bool Started(const QString& home)
{
    QFile f(home + QStringLiteral("/debug.log"));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("InitInstance #28");
}

// Runs the program once; returns its resident kB at each of `at` seconds after start-up ended.
std::vector<long> Measure(const QString& workspace, const std::vector<int>& at)
{
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANEQUOTE_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TOLVANEQUOTE_FEED_USER"), QStringLiteral("bench"));
    env.insert(QStringLiteral("TOLVANEQUOTE_DATA_SERVICE_USER"), QStringLiteral("bench"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(BinDir() + QStringLiteral("/TolvaneQuote"),
                  workspace.isEmpty() ? QStringList() : QStringList{workspace});
    std::vector<long> kb;
    if (!program.waitForStarted(10000))
        return kb;
    QElapsedTimer timer;
    timer.start();
    while (!Started(home.path()) && timer.elapsed() < 60000)
        QThread::msleep(50);
    timer.restart();
    for (int seconds : at) {
        while (timer.elapsed() < seconds * 1000LL)
            QThread::msleep(50);
        kb.push_back(ResidentKb(program.processId()));
    }
    program.terminate();
    if (!program.waitForFinished(20000))
        program.kill();
    program.waitForFinished(5000);
    return kb;
}

double MedianMb(std::vector<long> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return double(v[v.size() / 2]) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallChartWindow();   // the chart template makes chart documents, as in the program
    int rounds = 3;
    const QStringList args = app.arguments();
    const int ix = int(args.indexOf(QStringLiteral("--rounds")));
    if (ix > 0 && ix + 1 < args.size())
        rounds = std::max(1, args[ix + 1].toInt());

    // --write DIR: only write the chart workspaces to DIR (to look at or open by hand).
    const int wx = int(args.indexOf(QStringLiteral("--write")));
    if (wx > 0 && wx + 1 < args.size()) {
        for (int n = 1; n <= 3; ++n)
            WriteChartWorkspace(QDir(args[wx + 1]).filePath(QStringLiteral("charts%1.wkf").arg(n)), n);
        return 0;
    }

    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(BinDir() + QStringLiteral("/tq-dataservice-sim"), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1")});
    service.waitForStarted(5000);

    QTemporaryDir dir;
    std::vector<long> idle10, idle30;
    std::vector<std::vector<long>> charts(4);
    for (int r = 0; r < rounds; ++r) {
        const std::vector<long> idle = Measure(QString(), {10, 30});
        if (idle.size() == 2) {
            idle10.push_back(idle[0]);
            idle30.push_back(idle[1]);
        }
        for (int n = 1; n <= 3; ++n) {
            const QString path = dir.filePath(QStringLiteral("charts%1.wkf").arg(n));
            if (!QFile::exists(path) && !WriteChartWorkspace(path, n))
                std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            const std::vector<long> kb = Measure(path, {10});
            if (!kb.empty())
                charts[size_t(n)].push_back(kb[0]);
        }
    }
    service.terminate();
    service.waitForFinished(5000);

    const double base = MedianMb(idle10);
    std::printf("%-28s %10s\n", "case (medians of runs)", "RSS MB");
    std::printf("%-28s %10.1f\n", "idle, 10 s", base);
    std::printf("%-28s %10.1f\n", "idle, 30 s", MedianMb(idle30));
    std::vector<double> perChart;
    for (int n = 1; n <= 3; ++n) {
        const double mb = MedianMb(charts[size_t(n)]);
        std::printf("%d chart%s open, 10 s %12.1f\n", n, n == 1 ? " " : "s", mb);
        perChart.push_back((mb - base) / n);
    }
    std::sort(perChart.begin(), perChart.end());
    std::printf("%-28s %10.1f\n", "per_chart_mb (median)", perChart[1]);
    std::printf("%-28s %10s\n", "goal: idle under 100 MB", base < 100 && MedianMb(idle30) < 100 ? "met" : "NOT met");
    return 0;
}
