// Resident memory of the whole program, logged on to the simulated market, offscreen: with no
// window open (after 10 s and 30 s) and with 1, 2 and 3 charts open (each a workspace holding that
// many daily charts, given on the command line, measured 10 s after start-up ends), and with one
// daily chart carrying the five studies a trader adds first (formula studies: a record set per bar
// token, as a chart binds them). The simulated data service is started beside it. Each case runs `--rounds` times (default 3); the medians are
// printed, and "per_chart_mb" is the median growth per chart over the idle figure at 10 s.
//
// The peer, measured the same way in the same rounds: a bare Qt program (this one, started with
// --peer N) showing a main window and its MDI area with N sub-windows, each holding a daily
// chart's bars as plain arrays and painting them as candles with a price scale. Its idle figure
// is what Qt alone costs; its growth per window is what showing a chart's data costs with nothing
// else. The ratios are the program's figures over the peer's. "five_studies_added_mb" is the
// five-study chart's figure over the plain chart's (the program alone: the peer has no studies).
// Run: build/bench/bin/memory_bench [--rounds N] [--write DIR]
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "chart/chart_doc.h"
#include "chart/chart_template.h"
#include "five_studies.h"
#include "studies/formula_studies.h"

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

// A workspace of `charts` daily charts of well-known symbols, written by the program's own code;
// with `studies`, each chart carries the five studies.
bool WriteChartWorkspace(const QString& path, int charts, bool studies = false)
{
    static const char* const symbols[] = {"IBM", "MSFT", "AAPL"};
    QMdiArea area;
    CDocManager manager(&area);
    CSymbolLinkHub hub;
    SetSymbolLinkHub(&hub);
    GetWorkspaceHooks().reportProblems = [](const QString&, const QStringList&) {};
    for (int i = 0; i < charts; ++i) {
        auto* doc = dynamic_cast<CChartDoc*>(manager.Template(DocKind::Chart)->OpenDocumentFile(QString(), false));
        if (!doc)
            continue;
        doc->OnLinkChange(QString::fromLatin1(symbols[i % 3]), QStringLiteral("D"), 0, 0, 0, 1);
        if (!studies)
            continue;
        const auto& formulas = benchstudies::FiveStudyFormulas();
        for (size_t k = 0; k < formulas.size(); ++k)
            doc->AppendStudy(std::make_unique<CFormulaStudy>(benchstudies::kFiveStudyNames[k], formulas[k]));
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

// The peer's chart: a year and a half of daily bars, drawn as candles with a price scale.
class PeerChart final : public QWidget {
public:
    PeerChart()
    {
        constexpr int kBars = 400;
        double close = 100.0;
        for (int i = 0; i < kBars; ++i) {
            const double open = close;
            close = open * (1.0 + 0.02 * std::sin(i * 0.37));
            m_open.push_back(open);
            m_close.push_back(close);
            m_high.push_back(std::max(open, close) * 1.01);
            m_low.push_back(std::min(open, close) * 0.99);
            m_volume.push_back(1e6 + 1e5 * (i % 7));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const double hi = *std::max_element(m_high.begin(), m_high.end());
        const double lo = *std::min_element(m_low.begin(), m_low.end());
        const int scale = 60, w = std::max(1, width() - scale), h = std::max(1, height());
        const auto y = [&](double v) { return int((hi - v) / (hi - lo) * (h - 1)); };
        const int n = int(m_close.size());
        for (int i = 0; i < n; ++i) {
            const int x = i * w / n;
            p.setPen(Qt::black);
            p.drawLine(x, y(m_high[size_t(i)]), x, y(m_low[size_t(i)]));
            p.fillRect(QRect(QPoint(x - 1, y(std::max(m_open[size_t(i)], m_close[size_t(i)]))),
                             QPoint(x + 1, y(std::min(m_open[size_t(i)], m_close[size_t(i)])))),
                       m_close[size_t(i)] >= m_open[size_t(i)] ? Qt::darkGreen : Qt::red);
        }
        for (int k = 0; k <= 10; ++k) {
            const double v = lo + (hi - lo) * k / 10;
            p.drawText(w + 4, y(v), QString::number(v, 'f', 2));
        }
    }

private:
    std::vector<double> m_open, m_high, m_low, m_close, m_volume;
};

// The peer's main: prints "ready" once its windows are shown.
int RunPeer(int windows)
{
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(1280, 900);
    for (int i = 0; i < windows; ++i)
        area->addSubWindow(new PeerChart)->show();
    main.show();
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return QApplication::exec();
}

// Runs the program (or with peerWindows >= 0 the peer) once; returns its resident kB at each of
// `at` seconds after start-up ended.
std::vector<long> Measure(const QString& workspace, const std::vector<int>& at, int peerWindows = -1)
{
    const bool peer = peerWindows >= 0;
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANEQUOTE_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TOLVANEQUOTE_FEED_USER"), QStringLiteral("bench"));
    env.insert(QStringLiteral("TOLVANEQUOTE_DATA_SERVICE_USER"), QStringLiteral("bench"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (peer) {
        program.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--peer"), QString::number(peerWindows)});
    } else {
        program.setStandardOutputFile(QProcess::nullDevice());
        program.start(BinDir() + QStringLiteral("/TolvaneQuote"),
                      workspace.isEmpty() ? QStringList() : QStringList{workspace});
    }
    std::vector<long> kb;
    if (!program.waitForStarted(10000))
        return kb;
    QElapsedTimer timer;
    timer.start();
    QByteArray said;
    while (!(peer ? said.contains("ready") : Started(home.path())) && timer.elapsed() < 60000) {
        if (peer && program.waitForReadyRead(50))
            said += program.readAllStandardOutput();
        else if (!peer)
            QThread::msleep(50);
    }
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
    const QStringList args = app.arguments();
    const int px = int(args.indexOf(QStringLiteral("--peer")));
    if (px > 0 && px + 1 < args.size())
        return RunPeer(args[px + 1].toInt());
    InstallChartWindow();   // the chart template makes chart documents, as in the program
    int rounds = 3;
    const int ix = int(args.indexOf(QStringLiteral("--rounds")));
    if (ix > 0 && ix + 1 < args.size())
        rounds = std::max(1, args[ix + 1].toInt());

    // --write DIR: only write the chart workspaces to DIR (to look at or open by hand).
    const int wx = int(args.indexOf(QStringLiteral("--write")));
    if (wx > 0 && wx + 1 < args.size()) {
        for (int n = 1; n <= 3; ++n)
            WriteChartWorkspace(QDir(args[wx + 1]).filePath(QStringLiteral("charts%1.wkf").arg(n)), n);
        WriteChartWorkspace(QDir(args[wx + 1]).filePath(QStringLiteral("studies1.wkf")), 1, true);
        return 0;
    }

    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(BinDir() + QStringLiteral("/tq-dataservice-sim"), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1")});
    service.waitForStarted(5000);

    // Index 0 is idle at 10 s, 1-3 that many charts (windows) open, 4 idle at 30 s, 5 one chart
    // with the five studies (the program only); [0] the program, [1] the peer.
    std::vector<long> kb[2][6];
    QTemporaryDir dir;
    for (int r = 0; r < rounds; ++r) {
        for (int who = 0; who < 2; ++who) {
            const int peer = who == 0 ? -1 : 0;
            const std::vector<long> idle = Measure(QString(), {10, 30}, peer);
            if (idle.size() == 2) {
                kb[who][0].push_back(idle[0]);
                kb[who][4].push_back(idle[1]);
            }
            for (int n = 1; n <= 3; ++n) {
                const QString path = dir.filePath(QStringLiteral("charts%1.wkf").arg(n));
                if (who == 0 && !QFile::exists(path) && !WriteChartWorkspace(path, n))
                    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
                const std::vector<long> one = Measure(path, {10}, who == 0 ? -1 : n);
                if (!one.empty())
                    kb[who][n].push_back(one[0]);
            }
            if (who == 0) {
                const QString path = dir.filePath(QStringLiteral("studies1.wkf"));
                if (!QFile::exists(path) && !WriteChartWorkspace(path, 1, true))
                    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
                const std::vector<long> one = Measure(path, {10});
                if (!one.empty())
                    kb[0][5].push_back(one[0]);
            }
        }
    }
    service.terminate();
    service.waitForFinished(5000);

    // Median growth per chart (window) over the idle figure at 10 s; and per chart from one to
    // three, which leaves out what the first window pays once (fonts, the paint engine, code
    // first used), paid at different times by the program and the peer.
    const auto perChart = [](const std::vector<long> (&cases)[6]) {
        const double base = MedianMb(cases[0]);
        std::vector<double> per;
        for (int n = 1; n <= 3; ++n)
            per.push_back((MedianMb(cases[n]) - base) / n);
        std::sort(per.begin(), per.end());
        return per[1];
    };
    const auto further = [](const std::vector<long> (&cases)[6]) {
        return (MedianMb(cases[3]) - MedianMb(cases[1])) / 2;
    };
    std::printf("%-28s %10s %10s %8s\n", "case (medians of runs)", "RSS MB", "peer MB", "ratio");
    const auto row = [&](const char* label, int c) {
        const double mine = MedianMb(kb[0][c]), peer = MedianMb(kb[1][c]);
        std::printf("%-28s %10.1f %10.1f %8.2f\n", label, mine, peer, mine / peer);
    };
    row("idle, 10 s", 0);
    row("idle, 30 s", 4);
    row("1 chart open, 10 s", 1);
    row("2 charts open, 10 s", 2);
    row("3 charts open, 10 s", 3);
    std::printf("%-28s %10.2f %10.2f %8.1f\n", "per_chart_mb (median)", perChart(kb[0]),
                perChart(kb[1]), perChart(kb[0]) / perChart(kb[1]));
    std::printf("%-28s %10.2f %10.2f %8.1f\n", "per_further_chart_mb (1->3)", further(kb[0]),
                further(kb[1]), further(kb[0]) / further(kb[1]));
    std::printf("%-28s %10.1f\n", "1 chart, five studies, 10 s", MedianMb(kb[0][5]));
    std::printf("%-28s %10.2f\n", "five_studies_added_mb", MedianMb(kb[0][5]) - MedianMb(kb[0][1]));
    const double base = MedianMb(kb[0][0]);
    std::printf("%-28s %10s\n", "goal: idle under 100 MB", base < 100 && MedianMb(kb[0][4]) < 100 ? "met" : "NOT met");
    return 0;
}
