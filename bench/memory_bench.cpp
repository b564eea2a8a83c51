// Resident memory of the whole program, logged on to the simulated market, offscreen: with no
// window open (after 10 s and 30 s) and with 1, 2 and 3 charts open (each a workspace holding that
// many daily charts, given on the command line, measured 10 s after start-up ends), and with one
// daily chart whose window really shows 1,000 and then 2,500 bars (bar spacing 1, the window as
// wide as that takes; the bench lays each window out itself and prints the bars its plot holds),
// plain and with the studies a trader adds first, on each of the two paths studies take:
//   - formula studies (moving average, RSI, MACD, Bollinger band, volume written as formulas: a
//     record set per bar token, as a chart binds them); the averages and the band on the price
//     pane, the others in panes of their own, as a trader places them;
//   - the chart's study menu's built-in kinds (moving average, RSI, MACD, Bollinger bands), which
//     bind through record sets of their own, added as the menu adds them (each in the pane the
//     chart gives its kind).
// Those cases run on an offscreen screen of 3,000 by 1,400 pixels, so that such a window fits in
// the program's window; the others on the platform's default screen, as before. The simulated data service is started beside it. Each case runs `--rounds` times
// (default 3); the medians are printed, and "per_chart_mb" is the median growth per chart over
// the idle figure at 10 s.
//
// The peer, measured the same way in the same rounds: a bare Qt program (this one, started with
// --peer N) showing a main window and its MDI area with N sub-windows, each holding a daily
// chart's bars as plain arrays and painting them as candles with a price scale. Its idle figure
// with no window is what Qt alone costs; the program idle shows its first-start workspace (a chart
// and a quote sheet), so the idle rows set it beside the peer showing as many windows, its floor
// without a market; its growth per window is what showing a chart's data costs with nothing
// else. The ratios are the program's figures over the peer's. "formula_studies_added_mb" and
// "builtin_studies_added_mb" are a study chart's figure over the plain chart's showing as many
// bars (the program alone: the peer has no studies).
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
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "chart/chart_doc.h"
#include "chart/chart_template.h"
#include "chart/chart_view.h"
#include "five_studies.h"
#include "studies/formula_studies.h"
#include "studies/formula_study_dialogs.h"
#include "studies/study_factory.h"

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

// The windows a first start opens (the first-start workspace: a chart and a quote sheet).
constexpr int kFirstStartWindows = 2;

// The bars the study cases' windows show.
constexpr int kStudyBars[] = {1000, 2500};

// What a chart of the study cases carries.
enum class Studies { None, Formulas, BuiltIn };

// The formula studies in the pane a trader gives each: the averages and the band over the
// prices, RSI, MACD and volume in panes of their own.
std::unique_ptr<CChartStudy> FormulaStudy(size_t k)
{
    auto study = std::make_unique<CFormulaStudy>(benchstudies::kFiveStudyNames[k],
                                                 benchstudies::FiveStudyFormulas()[k]);
    StudyFormulaValues values;
    study->ToValues(values);
    values.pricePane = k == 0 || k == 3;
    study->FromValues(values);
    return study;
}

// The built-in kinds of the chart's study menu that a trader adds first (volume is on every
// chart already).
constexpr int kBuiltInKinds[] = {kStudyMov, kStudyRSI, kStudyMACD, kStudyBBand};

// Bar spacing 1 and a window as wide as its plot needs to hold `bars` bars beside the newest bar's
// margin; returns the bars it holds (laid out here, on the same screen as the program's).
int ShowBars(CChartDoc* doc, int bars)
{
    CBaseFrame* frame = doc->Frames().value(0);
    CChartView* view = frame ? frame->findChild<CChartView*>() : nullptr;
    if (!view)
        return 0;
    doc->Settings().BarSpacing = 1;
    frame->show();
    int width = bars + 200, held = 0;
    for (int tries = 0; tries < 8; ++tries) {
        frame->setGeometry(0, 0, width, 900);
        QCoreApplication::processEvents();
        view->RecalcLayout(true);
        held = view->PlotRect().width() / doc->Settings().BarSpacing - view->RightMarginBars();
        if (held == bars)
            break;
        width += bars - held;
    }
    return held;
}

// A workspace of `charts` daily charts of well-known symbols, written by the program's own code;
// with `bars`, each chart's window shows that many bars and carries the studies asked for, added
// as the chart adds them. `shown` gets the bars the first chart's plot holds.
bool WriteChartWorkspace(const QString& path, int charts, Studies studies = Studies::None, int bars = 0,
                         int* shown = nullptr)
{
    static const char* const symbols[] = {"IBM", "MSFT", "AAPL"};
    QMdiArea area;
    if (bars > 0) {
        // Laid out as the program lays it out on the wide screen.
        area.resize(3000, 1300);
        area.show();
    }
    CDocManager manager(&area);
    CSymbolLinkHub hub;
    SetSymbolLinkHub(&hub);
    GetWorkspaceHooks().reportProblems = [](const QString&, const QStringList&) {};
    for (int i = 0; i < charts; ++i) {
        auto* doc = dynamic_cast<CChartDoc*>(manager.Template(DocKind::Chart)->OpenDocumentFile(QString(), false));
        if (!doc)
            continue;
        doc->OnLinkChange(QString::fromLatin1(symbols[i % 3]), QStringLiteral("D"), 0, 0, 0, 1);
        if (bars > 0) {
            const int held = ShowBars(doc, bars);
            if (shown && i == 0)
                *shown = held;
        }
        CBaseFrame* frame = doc->Frames().value(0);
        CChartView* view = frame ? frame->findChild<CChartView*>() : nullptr;
        if (studies == Studies::Formulas)
            for (size_t k = 0; k < benchstudies::FiveStudyFormulas().size(); ++k)
                view->AddStudy(FormulaStudy(k));
        if (studies == Studies::BuiltIn)
            for (const int kind : kBuiltInKinds)
                view->AddStudy(CreateStudyOfType(kind, doc));
    }
    const bool ok = WriteWorkspace(path, false);
    CloseAllWindows();
    QCoreApplication::processEvents();
    SetSymbolLinkHub(nullptr);
    return ok;
}

// The offscreen screen of the program, the peer and this process: wide enough for a window
// showing 2,500 bars at a pixel each.
QString ScreenConfig()
{
    static const QString path = [] {
        const QString file = QDir::temp().filePath(QStringLiteral("memory_bench_screen_%1.json").arg(QCoreApplication::applicationPid()));
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 3000, "height": 1400,
                        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        return file;
    }();
    return path;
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

quint16 g_loginPort = 0;   // the simulated data service's log-in port

// Runs the program (or with peerWindows >= 0 the peer) once; returns its resident kB at each of
// `at` seconds after start-up ended. `wideScreen`: on the study cases' screen.
std::vector<long> Measure(const QString& workspace, const std::vector<int>& at, int peerWindows = -1,
                          bool wideScreen = false)
{
    const bool peer = peerWindows >= 0;
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANEQUOTE_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), wideScreen ? QStringLiteral("offscreen:configfile=") + ScreenConfig()
                                                             : QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TOLVANEQUOTE_FEED_USER"), QStringLiteral("bench"));
    env.insert(QStringLiteral("TOLVANEQUOTE_DATA_SERVICE_USER"), QStringLiteral("bench"));
    {
        QSettings profile(home.filePath(QStringLiteral("Quindle/TolvaneQuote.ini")), QSettings::IniFormat);
        profile.setValue("T7V/UseAdvanced", "Yes");
        profile.setValue("T7V/ServerIP", "127.0.0.1");
        profile.setValue("T7V/UdpServerPort", g_loginPort);
        profile.setValue("T7V/UdpLocalPort", 0);
        profile.setValue("T7V/TcpLocalPort", 0);
    }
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
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + ScreenConfig()).toLocal8Bit());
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
        for (const int bars : kStudyBars) {
            WriteChartWorkspace(QDir(args[wx + 1]).filePath(QStringLiteral("formulas%1.wkf").arg(bars)), 1,
                                Studies::Formulas, bars);
            WriteChartWorkspace(QDir(args[wx + 1]).filePath(QStringLiteral("builtin%1.wkf").arg(bars)), 1,
                                Studies::BuiltIn, bars);
        }
        return 0;
    }

    // Ports 0: the service listens on ones the system hands out and says which on its first
    // line ("tq-dataservice-sim: log-in L, data D, ..."); the program is pointed at it.
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(BinDir() + QStringLiteral("/tq-dataservice-sim"),
                  {QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--login-port"), QStringLiteral("0"),
                   QStringLiteral("--data-port"), QStringLiteral("0"), QStringLiteral("--http-port"), QStringLiteral("0")});
    QByteArray said;
    while (!said.contains('\n') && service.waitForReadyRead(30000))
        said += service.readAllStandardOutput();
    const QList<QByteArray> words = said.simplified().replace(",", "").split(' ');
    g_loginPort = quint16(words.value(words.indexOf("log-in") + 1).toUInt());
    if (g_loginPort == 0) {
        std::fprintf(stderr, "the simulated data service did not start: %s\n", said.constData());
        return 1;
    }

    // Index 0 is idle at 10 s, 1-3 that many charts (windows) open, 4 idle at 30 s; [0] the
    // program, [1] the peer. The study cases are the program's only: [bars][studies].
    std::vector<long> kb[2][5];
    // The peer idle with the first-start windows, at 10 s and 30 s: the idle rows' floor.
    std::vector<long> floorKb[2];
    std::vector<long> studyKb[std::size(kStudyBars)][3];
    int shown[std::size(kStudyBars)][3] = {};
    QTemporaryDir dir;
    for (int r = 0; r < rounds; ++r) {
        for (int who = 0; who < 2; ++who) {
            const int peer = who == 0 ? -1 : 0;
            const std::vector<long> idle = Measure(QString(), {10, 30}, peer);
            if (idle.size() == 2) {
                kb[who][0].push_back(idle[0]);
                kb[who][4].push_back(idle[1]);
            }
            if (who != 0) {
                const std::vector<long> floor = Measure(QString(), {10, 30}, kFirstStartWindows);
                if (floor.size() == 2) {
                    floorKb[0].push_back(floor[0]);
                    floorKb[1].push_back(floor[1]);
                }
            }
            for (int n = 1; n <= 3; ++n) {
                const QString path = dir.filePath(QStringLiteral("charts%1.wkf").arg(n));
                if (who == 0 && !QFile::exists(path) && !WriteChartWorkspace(path, n))
                    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
                const std::vector<long> one = Measure(path, {10}, who == 0 ? -1 : n);
                if (!one.empty())
                    kb[who][n].push_back(one[0]);
            }
            if (who != 0)
                continue;
            for (size_t b = 0; b < std::size(kStudyBars); ++b) {
                for (int k = 0; k < 3; ++k) {
                    const QString path = dir.filePath(QStringLiteral("studies%1_%2.wkf").arg(kStudyBars[b]).arg(k));
                    if (!QFile::exists(path) &&
                        !WriteChartWorkspace(path, 1, Studies(k), kStudyBars[b], &shown[b][k]))
                        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
                    const std::vector<long> one = Measure(path, {10}, -1, true);
                    if (!one.empty())
                        studyKb[b][k].push_back(one[0]);
                }
            }
        }
    }
    service.terminate();
    service.waitForFinished(5000);

    // Median growth per chart (window) over the idle figure at 10 s; and per chart from one to
    // three, which leaves out what the first window pays once (fonts, the paint engine, code
    // first used), paid at different times by the program and the peer.
    const auto perChart = [](const std::vector<long> (&cases)[5]) {
        const double base = MedianMb(cases[0]);
        std::vector<double> per;
        for (int n = 1; n <= 3; ++n)
            per.push_back((MedianMb(cases[n]) - base) / n);
        std::sort(per.begin(), per.end());
        return per[1];
    };
    const auto further = [](const std::vector<long> (&cases)[5]) {
        return (MedianMb(cases[3]) - MedianMb(cases[1])) / 2;
    };
    std::printf("%-28s %10s %10s %8s\n", "case (medians of runs)", "RSS MB", "peer MB", "ratio");
    const auto row = [&](const char* label, const std::vector<long>& mineKb, const std::vector<long>& peerKb) {
        const double mine = MedianMb(mineKb), peer = MedianMb(peerKb);
        std::printf("%-28s %10.1f %10.1f %8.2f\n", label, mine, peer, mine / peer);
    };
    row("idle, 10 s (peer: 2 windows)", kb[0][0], floorKb[0]);
    row("idle, 30 s (peer: 2 windows)", kb[0][4], floorKb[1]);
    row("idle, 10 s (peer: none)", kb[0][0], kb[1][0]);
    row("1 chart open, 10 s", kb[0][1], kb[1][1]);
    row("2 charts open, 10 s", kb[0][2], kb[1][2]);
    row("3 charts open, 10 s", kb[0][3], kb[1][3]);
    std::printf("%-28s %10.2f %10.2f %8.1f\n", "per_chart_mb (median)", perChart(kb[0]),
                perChart(kb[1]), perChart(kb[0]) / perChart(kb[1]));
    std::printf("%-28s %10.2f %10.2f %8.1f\n", "per_further_chart_mb (1->3)", further(kb[0]),
                further(kb[1]), further(kb[0]) / further(kb[1]));
    static const char* const studyNames[] = {"plain", "formula studies", "built-in studies"};
    for (size_t b = 0; b < std::size(kStudyBars); ++b) {
        for (int k = 0; k < 3; ++k) {
            const std::string label = "1 chart " + std::to_string(kStudyBars[b]) + " bars, " + studyNames[k];
            std::printf("%-40s %10.1f   (%d bars shown)\n", label.c_str(), MedianMb(studyKb[b][k]), shown[b][k]);
        }
        std::printf("%-40s %10.2f\n", ("formula_studies_added_mb, " + std::to_string(kStudyBars[b])).c_str(),
                    MedianMb(studyKb[b][1]) - MedianMb(studyKb[b][0]));
        std::printf("%-40s %10.2f\n", ("builtin_studies_added_mb, " + std::to_string(kStudyBars[b])).c_str(),
                    MedianMb(studyKb[b][2]) - MedianMb(studyKb[b][0]));
    }
    QFile::remove(ScreenConfig());
    const double base = MedianMb(kb[0][0]);
    std::printf("%-28s %10s\n", "goal: idle under 100 MB", base < 100 && MedianMb(kb[0][4]) < 100 ? "met" : "NOT met");
    return 0;
}
