// A distributor's brand ("Tolvane=0", "HttpLogin=1") makes the start-up check the account with
// the web log-on service. A user who gives up on a service that keeps its answer presses Esc in
// the log-on window: the program ends there and then, and the service's OK coming afterwards
// logs nobody on.
//
// Skipped where Xvfb, openbox or xdotool is missing.
#include "tests/app/program_desktop.h"
#include "tests/marketdata/ds_sim_process.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace progtest;

namespace {

TEST(WebLogonCancel, EscWhileTheServiceKeepsItsAnswerEndsTheProgram)
{
    Desktop desktop;
    if (!desktop.Installed())
        GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    ASSERT_TRUE(desktop.Up());
    ASSERT_TRUE(QFile::exists(BinPath(QStringLiteral("TolvaneQuote"))));
    dstest::Sim sim;
    ASSERT_TRUE(sim.ok()) << sim.output().constData();
    ASSERT_EQ(sim.command("http-hold on"), "OK");

    QTemporaryDir home;
    WriteTestProfile(home.path(), sim.loginPort());
    ASSERT_TRUE(tq::test::writeFileBytes(home.filePath(QStringLiteral("Brand.ini")),
                                         "[Brand]\nTolvane=0\nHttpLogin=1\nHttpLoginURL=http://127.0.0.1:" +
                                             QByteArray::number(sim.httpPort()) + "/login\n"));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANEQUOTE_HOME"), home.path());
    // The account in the environment: the log-on dialogs press OK by themselves.
    env.insert(QStringLiteral("TOLVANEQUOTE_DATA_SERVICE_USER"), QStringLiteral("trader"));
    env.insert(QStringLiteral("TOLVANEQUOTE_FEED_USER"), QStringLiteral("trader"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), desktop.Display());
    env.remove(QStringLiteral("ASAN_OPTIONS"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(BinPath(QStringLiteral("TolvaneQuote")), {});
    ASSERT_TRUE(program.waitForStarted(kHangLimitMs));

    // The check has reached the service, which keeps its answer; Esc in the log-on window.
    ASSERT_TRUE(waitFor([&] { return sim.stat("http") == 1; }, kHangLimit)) << program.readAll().toStdString();
    // Esc goes to the log-on window while it shows (a key typed before the window has the focus
    // is lost); what xdotool says after the key does not count, as the window it closes may be
    // gone before xdotool has finished. The service still keeps its answer meanwhile: only a
    // program that gives up on it ends.
    const QString pid = QString::number(program.processId());
    bool shown = false;
    const bool ended = waitFor([&] {
        if (desktop.Do({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--pid"), pid, QStringLiteral("--name"), QStringLiteral("^TolvaneQuote Login$"),
                        QStringLiteral("windowactivate"), QStringLiteral("--sync")})) {
            shown = true;
            desktop.Keys({QStringLiteral("Escape")});
        }
        return program.state() == QProcess::NotRunning;
    }, kHangLimit);
    ASSERT_EQ(sim.command("http-hold off"), "OK");   // the service's OK, too late
    EXPECT_TRUE(shown) << "the log-on window did not show";
    EXPECT_TRUE(ended) << "the program waited for the service after Esc";
    const QStringList log = LogLines(home.path());
    EXPECT_TRUE(log.contains(QStringLiteral("InitInstance #15")));
    EXPECT_FALSE(log.contains(QStringLiteral("Service log-on: the web log-on accepted trader")));
    EXPECT_FALSE(log.contains(QStringLiteral("InitInstance #16")));
    EXPECT_EQ(sim.stat("http"), 1);
    if (!ended) {
        program.kill();
        program.waitForFinished(kHangLimitMs);
    }
}

} // namespace
