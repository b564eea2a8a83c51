// The program itself ends cleanly whatever is open: started on a workspace that holds every
// window kind, every display plug-in, a hot list, a scanner, an option sheet, rank columns of
// the data service and a room, with market data, the simulated data service and the room
// directory answering, it ends with status 0 through a termination signal, File > Exit and
// closing its main window, after closing each window while data flows and after opening a
// second workspace over the first. Under the sanitizer build these runs report nothing either
// (a report ends the program with another status).
//
// The signal runs offscreen; the rest is typed as a user would, under Xvfb with a window
// manager (skipped where Xvfb, openbox or xdotool is missing).
#include "tests/app/program_desktop.h"
#include "tests/marketdata/ds_sim_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>

using tq::test::waitFor;
using namespace progtest;

namespace {

// Mesa's software GL driver, the one Xvfb's GL contexts load; empty where none is installed.
QString SoftwareGlDriver()
{
    const QDir lib(QStringLiteral("/usr/lib"));
    for (const QString& arch : lib.entryList({QStringLiteral("*-linux-gnu*")}, QDir::Dirs)) {
        const QString path = lib.filePath(arch + QStringLiteral("/dri/swrast_dri.so"));
        if (QFile::exists(path))
            return path;
    }
    return QString();
}

// A display plug-in's block in a workspace: the plug-in's own block inside the window's.
QByteArray DisplayBlock(const QByteArray& guid, const QByteArray& ownLines)
{
    return "[Plugin]\n[" + guid + "]\nFileVersion=1.00\nSymbol=NYSE:IBM\nInterval=1\n" + ownLines + "[/" + guid
        + "]\nFileVersion=1.00\nSymbol=NYSE:IBM\nInterval=1\n[/Plugin]\n";
}

// Every window kind: the shipped first-start workspace (a chart with studies, a quote sheet,
// Level II), two of the sheet's columns turned into rank series of the data service, and one
// window of each other kind and of each display plug-in.
QByteArray EveryWindowWorkspace()
{
    QFile shipped(BinPath(QStringLiteral("FirstStart.wkf")));
    if (!shipped.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = shipped.readAll();
    text.replace("<StartExpr>\nNet\n<EndExpr>", "<StartExpr>\nt7vIssuesTechRank\n<EndExpr>");
    text.replace("<StartExpr>\nNetPct\n<EndExpr>", "<StartExpr>\nt7vShortRank\n<EndExpr>");
    if (!text.contains("t7vIssuesTechRank") || !text.contains("t7vShortRank") || !text.contains("<Study>"))
        return {};
    if (!text.endsWith('\n'))
        text += '\n';
    for (const char* guid : {"840A6081-FE0C-11d3-97AA-0060977EE84E", "CFA5F586-C18A-11d3-9780-0060977EE84E",
                             "CFA5F581-C18A-11d3-9780-0060977EE84E", "6B2DB2D1-28E6-11d4-97C9-0060977EE84E",
                             "60D27231-DA99-11d3-9798-0060977EE84E", "CFA5F587-C18A-11d3-9780-0060977EE84E"})
        text += DisplayBlock(guid, {});
    // The room is hosted as the window reads it: it registers with the room directory.
    text += DisplayBlock("BC5A8BA1-720A-11d4-97F3-0060977EE84E", "RoomName=Closing Bell\nRoomOwner=Yes\n")
                .replace("Symbol=NYSE:IBM\nInterval=1\nRoomName", "RoomName");
    text += "[HotList]\nFileVersion=2\nTitle=Gainers\nHotlistRefreshRate=1\nHotlistItems=20\nHotListAnyList=No\n"
            "HotListName=NetGainers\nHotListName=NetLosers\n[/HotList]\n"
            "[Scanner]\nFileVersion=1.01\nTitle=Scan\nScanRefreshRate=1\nScanAutoScan=Yes\n[/Scanner]\n"
            "[OptionSheet]\nFileVersion=1.01\nTitle=Chain\nOptionChain=NYSE:IBM\n[/OptionSheet]\n"
            "[Notepad]\n[/Notepad]\n"
            "[WebBrowser]\nTitle=Blank\nType=Link\nUrl=about:blank\nWndRect=1,2,300,400\n[/WebBrowser]\n"
            "[Link]\nLinkText=Start\n[/Link]\n"
            "[LinkSpace]\nGUID={6f1c1a52-3a5e-4e8c-9d1e-8d4a2b1c0f11}\n[/LinkSpace]\n"
            "[DasKestrun]\n[/DasKestrun]\n"
            "[SimpleAlert]\nTitle=Alerts\n<SimpleAlert>\nSymbol=NYSE:IBM\n</SimpleAlert>\n[/SimpleAlert]\n"
            "[AppInfo]\n[/AppInfo]\n";
    return text;
}
constexpr int kWindowCount = 19;   // 13 window kinds, 6 more display plug-ins

// The program on a fresh home folder holding the workspace, logged in to its own simulated data
// service and hosting a room at its own room directory.
class ProgramEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(BinPath(QStringLiteral("TolvaneQuote"))));
        ASSERT_TRUE(m_sim.ok()) << m_sim.output().constData();
        // Ports 0: the directory listens on one the system hands out, says which, and hands
        // the room such a port too.
        m_directory.setProcessChannelMode(QProcess::MergedChannels);
        m_directory.start(BinPath(QStringLiteral("tq-room-directory")),
                          {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--room-ports"), QStringLiteral("0")});
        ASSERT_TRUE(m_directory.waitForStarted(kHangLimitMs));
        QByteArray said;
        ASSERT_TRUE(waitFor([&] {
            said += m_directory.readAllStandardOutput();
            return said.contains('\n') || m_directory.state() == QProcess::NotRunning;
        }, kHangLimit));
        // "tq-room-directory: listening on ADDRESS port N"
        const quint16 directoryPort = quint16(said.left(said.indexOf('\n')).split(' ').last().toUInt());
        ASSERT_NE(directoryPort, 0) << said.constData();

        const QByteArray workspace = EveryWindowWorkspace();
        ASSERT_FALSE(workspace.isEmpty()) << "the shipped workspace lacks what this test builds on";
        for (const char* name : {"first.wkf", "second.wkf"})
            ASSERT_TRUE(tq::test::writeFileBytes(m_home.filePath(QString::fromLatin1(name)), workspace));
        // The room window hosts at this directory (the brand's chat server).
        ASSERT_TRUE(tq::test::writeFileBytes(m_home.filePath(QStringLiteral("Brand.ini")),
                                             "[Brand]\nChatServer=127.0.0.1:" + QByteArray::number(directoryPort) + "\n"));
        WriteTestProfile(m_home.path(), m_sim.loginPort());
    }
    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(5000);
        }
        m_directory.kill();
        m_directory.waitForFinished(5000);
    }

    // Starts the program on the first workspace (offscreen when display is empty) and waits
    // until its windows are in and the rank columns have asked the data service for their series.
    ::testing::AssertionResult Start(const QString& display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOLVANEQUOTE_HOME"), m_home.path());
        env.insert(QStringLiteral("TOLVANEQUOTE_FEED_USER"), QStringLiteral("trader"));
        env.insert(QStringLiteral("TOLVANEQUOTE_DATA_SERVICE_USER"), QStringLiteral("trader"));
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display);
            // Under X the web window's graphics context loads Mesa's software driver, and the
            // D-Bus library keeps a buffer that points into what the driver allocated. Mesa
            // unloads the driver before the leak check, which then cannot name it; preloaded,
            // the driver stays, and the suppressions name both. Without the driver's file the
            // leak check is left to the offscreen run (the sanitizer still reports every other
            // fault).
            if (const QString asan = env.value(QStringLiteral("ASAN_OPTIONS")); !asan.isEmpty()) {
                if (const QString driver = SoftwareGlDriver(); !driver.isEmpty()) {
                    env.insert(QStringLiteral("LD_PRELOAD"), driver);
                    // The preloaded driver comes before the sanitizer's runtime in the list.
                    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":verify_asan_link_order=0"));
                } else {
                    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":detect_leaks=0"));
                }
            }
        }
        const int asked = m_sim.stat("dbr");
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(BinPath(QStringLiteral("TolvaneQuote")), {m_home.filePath(QStringLiteral("first.wkf"))});
        if (!m_program.waitForStarted(kHangLimitMs))
            return ::testing::AssertionFailure() << "the program did not start";
        // Generous: a loaded machine may take minutes; a program that is well gets there.
        if (!waitFor([&] { return LogLines(m_home.path()).contains(QStringLiteral("InitInstance #28")); },
                     kHangLimit))
            return ::testing::AssertionFailure() << "start-up did not end\n" << m_program.readAll().toStdString();
        if (!waitFor([&] { return m_sim.stat("dbr") > asked; }, kHangLimit))
            return ::testing::AssertionFailure() << "the rank columns asked the data service nothing";
        return ::testing::AssertionSuccess();
    }

    // Data flows into every window for a while (the point of the wait, not a condition).
    static void LetDataFlow() { QThread::msleep(2000); }

    // What a program that did not end was doing: the windows it shows, the last lines of its
    // log and each thread's stack (where gdb is installed), so that a hang seen once on a busy
    // machine can be told from a slow end and found.
    std::string HangReport(const Desktop* desktop)
    {
        std::string report;
        const qint64 pid = m_program.processId();
        if (desktop && !desktop->Display().isEmpty()) {
            QProcess names;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), desktop->Display());
            names.setProcessEnvironment(env);
            names.start(tq::test::findProgram(QStringLiteral("xdotool")),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                         QString::number(pid), QStringLiteral("--name"), QStringLiteral("."), QStringLiteral("getwindowname"),
                         QStringLiteral("%@")});
            names.waitForFinished(60000);
            report += "\nits visible windows:\n" + names.readAllStandardOutput().toStdString();
        }
        const QByteArray output = m_program.readAll();
        report += "\nthe end of its output:\n" + output.right(4000).toStdString();
        const QStringList log = LogLines(m_home.path());
        report += "\nthe end of its log:\n" + log.mid(std::max<qsizetype>(0, log.size() - 15)).join('\n').toStdString();
        if (const QString gdb = tq::test::findProgram(QStringLiteral("gdb")); !gdb.isEmpty()) {
            QProcess stacks;
            stacks.setProcessChannelMode(QProcess::MergedChannels);
            stacks.start(gdb, {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"), QStringLiteral("-nx"),
                               QStringLiteral("-ex"), QStringLiteral("thread apply all bt 25")});
            stacks.waitForFinished(kHangLimitMs);
            report += "\nits threads:\n" + stacks.readAll().toStdString();
        }
        return report;
    }

    // The program has ended by itself, with status 0 and its shut-down run to the end.
    ::testing::AssertionResult EndedCleanly(const Desktop* desktop = nullptr)
    {
        if (!m_program.waitForFinished(kHangLimitMs))
            return ::testing::AssertionFailure() << "the program did not end" << HangReport(desktop);
        const std::string output = m_program.readAll().toStdString();
        if (m_program.exitStatus() != QProcess::NormalExit || m_program.exitCode() != 0)
            return ::testing::AssertionFailure() << "ended with status " << m_program.exitCode()
                                                 << (m_program.exitStatus() == QProcess::NormalExit ? "" : " (crashed)")
                                                 << "\n" << output;
        if (!LogLines(m_home.path()).contains(QStringLiteral("~CQAppApp::4")))
            return ::testing::AssertionFailure() << "the shut-down did not run to its end\n" << output;
        return ::testing::AssertionSuccess();
    }

    dstest::Sim m_sim;
    QProcess m_directory;
    QTemporaryDir m_home;
    QProcess m_program;
};

TEST_F(ProgramEnd, ATerminationSignalEndsItCleanlyWithEveryWindowOpen)
{
    ASSERT_TRUE(Start({}));
    LetDataFlow();
    m_program.terminate();
    EXPECT_TRUE(EndedCleanly());
    // The data service was left in order.
    EXPECT_TRUE(waitFor([&] { return m_sim.stat("lou") == 1; }));
}

// A data server that never stops talking (a keep-alive every half second, its log-out ignored)
// does not keep the program from ending: the close runs through to its last step. Should the
// program hang on, the rescue silences the server (so the run still ends) and the test fails.
TEST(ProgramEndTalkingServer, ATerminationSignalEndsItWhileTheDataServerKeepsTalking)
{
    ASSERT_TRUE(QFile::exists(BinPath(QStringLiteral("TolvaneQuote"))));
    dstest::Sim sim;
    ASSERT_TRUE(sim.ok()) << sim.output().constData();
    ASSERT_EQ(sim.command("chatter on"), "OK");
    ASSERT_EQ(sim.command("ignore-lou on"), "OK");
    QTemporaryDir home;
    WriteTestProfile(home.path(), sim.loginPort());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANEQUOTE_HOME"), home.path());
    env.insert(QStringLiteral("TOLVANEQUOTE_FEED_USER"), QStringLiteral("trader"));
    env.insert(QStringLiteral("TOLVANEQUOTE_DATA_SERVICE_USER"), QStringLiteral("trader"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(BinPath(QStringLiteral("TolvaneQuote")), {});
    ASSERT_TRUE(program.waitForStarted(kHangLimitMs));
    ASSERT_TRUE(waitFor([&] { return LogLines(home.path()).contains(QStringLiteral("InitInstance #28")); }, kHangLimit));
    // The data connection is up and the server's keep-alives are being answered.
    ASSERT_TRUE(waitFor([&] { return sim.stat("saa") >= 2; }, kHangLimit));

    program.terminate();
    const bool ended = waitFor([&] { return program.state() == QProcess::NotRunning; }, std::chrono::minutes(2));
    if (!ended) {
        sim.stop();
        program.waitForFinished(kHangLimitMs);
    }
    EXPECT_TRUE(ended) << LogLines(home.path()).join('\n').toStdString();
    EXPECT_TRUE(LogLines(home.path()).contains(QStringLiteral("CMainFrame::OnDestroy::4")));
    if (ended) {
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAll().constData();
        EXPECT_EQ(sim.stat("lou"), 1);   // it still logged out on its way
    }
}

// A second workspace opens over the first while data flows into every window of it (Ctrl+O,
// its name typed into the file dialog); then the main window is closed.
TEST_F(ProgramEnd, ClosingTheMainWindowEndsItCleanlyAfterAWorkspaceOpenedOverAnother)
{
    Desktop desktop;
    if (!desktop.Installed())
        GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    ASSERT_TRUE(desktop.Up());
    ASSERT_TRUE(Start(desktop.Display()));
    ASSERT_TRUE(desktop.StartUpShown(m_program.processId(), m_home.path()));
    LetDataFlow();
    ASSERT_TRUE(desktop.Activate(m_program.processId()));
    ASSERT_TRUE(desktop.Keys({QStringLiteral("ctrl+o")}));
    ASSERT_TRUE(waitFor([&] {
        return desktop.Do({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                           QStringLiteral("^Open Workspace")});
    }, kHangLimit)) << "no file dialog";
    ASSERT_TRUE(desktop.Do({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"),
                            m_home.filePath(QStringLiteral("second.wkf"))}));
    ASSERT_TRUE(desktop.Keys({QStringLiteral("Return")}));
    // Its name titles the main window once it is read.
    ASSERT_TRUE(waitFor([&] {
        return desktop.Do({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^second\\.wkf - ")});
    }, kHangLimit)) << "the second workspace did not open";
    LetDataFlow();
    ASSERT_TRUE(desktop.Activate(m_program.processId()));
    ASSERT_TRUE(desktop.Keys({QStringLiteral("alt+F4")}));
    EXPECT_TRUE(EndedCleanly(&desktop));
}

// Each window is closed in turn while data flows into the others (Window > its number makes it
// the active one, Ctrl+F4 closes it); then File > Exit.
TEST_F(ProgramEnd, ClosingEachWindowWhileDataFlowsThenExit)
{
    Desktop desktop;
    if (!desktop.Installed())
        GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    ASSERT_TRUE(desktop.Up());
    ASSERT_TRUE(Start(desktop.Display()));
    ASSERT_TRUE(desktop.StartUpShown(m_program.processId(), m_home.path()));
    for (int i = 0; i < kWindowCount; ++i) {
        ASSERT_TRUE(desktop.Keys({QStringLiteral("alt+w"), QStringLiteral("1"), QStringLiteral("ctrl+F4")}));
        QThread::msleep(100);
    }
    LetDataFlow();
    ASSERT_TRUE(desktop.Keys({QStringLiteral("alt+f"), QStringLiteral("x")}));
    EXPECT_TRUE(EndedCleanly(&desktop));
}

// The tool windows and the main window come back at the rectangle they were saved with, to the
// pixel, start after start (the web window makes the main window's native window anew at each,
// which must not take its maximised state),
// and the clock, widened to its status title at the screen's edge at the first start, is saved
// inside the screen (File > Exit each time).
TEST_F(ProgramEnd, TheToolWindowsComeBackWhereTheyWereLeftStartAfterStart)
{
    Desktop desktop;
    if (!desktop.Installed())
        GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    ASSERT_TRUE(desktop.Up());
    const QString profile = m_home.filePath(QStringLiteral("Quindle/TolvaneQuote.ini"));
    const auto saved = [&](const char* section) {
        QSettings settings(profile, QSettings::IniFormat);
        return settings.value(QString::fromLatin1(section) + QStringLiteral("/WindowPos")).toStringList().join(',');
    };
    const char* const sections[] = {"MarketClock", "MemoryStats", "MainFrame"};
    std::map<std::string, QString> first;
    for (int start = 1; start <= 5; ++start) {
        ASSERT_TRUE(Start(desktop.Display())) << "start " << start;
        ASSERT_TRUE(desktop.StartUpShown(m_program.processId(), m_home.path())) << "start " << start;
        ASSERT_TRUE(desktop.Keys({QStringLiteral("alt+f"), QStringLiteral("x")}));
        ASSERT_TRUE(EndedCleanly(&desktop)) << "start " << start;
        const QStringList numbers = saved("MarketClock").split(',');
        ASSERT_EQ(numbers.size(), 10) << saved("MarketClock").toStdString();
        EXPECT_LE(numbers[8].toInt(), 1600) << "the clock past the screen's edge at start " << start << ": "
                                            << saved("MarketClock").toStdString();
        for (const char* section : sections) {
            // The first start maximises the main window, whose normal rectangle is then the one
            // the window manager gave it, brought inside the screen by the next start.
            const int from = QLatin1String(section) == QLatin1String("MainFrame") ? 2 : 1;
            if (start < from)
                continue;
            if (start == from)
                first[section] = saved(section);
            EXPECT_FALSE(saved(section).isEmpty()) << section;
            EXPECT_EQ(saved(section).toStdString(), first[section].toStdString()) << section << ", start " << start;
        }
    }
}

} // namespace
