// The program itself against the simulated data service: start-up logs in to the service its
// settings name and opens the data connection; closing the program logs out.
#include "tests/marketdata/ds_sim_process.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using dstest::Sim;
using tq::test::waitFor;

namespace {

QStringList logLines(const QString& home)
{
    QFile f(home + "/debug.log");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The program started unattended against the service, its home folder `home`.
void startProgram(QProcess& tq, const QTemporaryDir& home, const Sim& sim)
{
    // The log-in settings as the log-in dialog stores them: this service, any free local ports.
    {
        QSettings profile(home.filePath("Quindle/TolvaneQuote.ini"), QSettings::IniFormat);
        profile.setValue("T7V/UseAdvanced", "Yes");
        profile.setValue("T7V/ServerIP", "127.0.0.1");
        profile.setValue("T7V/UdpServerPort", sim.loginPort());
        profile.setValue("T7V/UdpLocalPort", 0);
        profile.setValue("T7V/TcpLocalPort", 0);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TOLVANEQUOTE_HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TOLVANEQUOTE_DATA_SERVICE_USER", "dora");
    env.insert("TOLVANEQUOTE_FEED_USER", "dora");
    tq.setProcessEnvironment(env);
    tq.setProcessChannelMode(QProcess::MergedChannels);
    tq.start(qEnvironmentVariable("TQ_BIN_DIR") + "/TolvaneQuote", {});
}

// Starts the program as above and waits until its start-up has run to the end.
::testing::AssertionResult startProgramAndAwaitStartUp(QProcess& tq, const QTemporaryDir& home,
                                                       const Sim& sim)
{
    startProgram(tq, home, sim);
    if (!tq.waitForStarted(10000))
        return ::testing::AssertionFailure() << "the program did not start";
    if (!waitFor([&] { return logLines(home.path()).contains("InitInstance #28"); },
                 std::chrono::seconds(60)))
        return ::testing::AssertionFailure() << tq.readAll().toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(DsProgram, StartUpLogsInToTheDataServiceAndClosingLogsOut)
{
    const QString program = qEnvironmentVariable("TQ_BIN_DIR") + "/TolvaneQuote";
    ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
    Sim sim;
    ASSERT_TRUE(sim.ok()) << sim.output().constData();

    QTemporaryDir home;
    QProcess tq;
    EXPECT_TRUE(startProgramAndAwaitStartUp(tq, home, sim));
    EXPECT_TRUE(logLines(home.path()).contains("Data service: unattended log-in as dora succeeded"));
    EXPECT_EQ(sim.stat("logins"), 1);
    EXPECT_TRUE(waitFor([&] { return sim.stat("data") == 1; }));
    EXPECT_EQ(sim.stat("http"), 0);   // the shipped brand: no web log-on

    tq.terminate();   // closes the main frame as the desktop does at log-out
    EXPECT_TRUE(tq.waitForFinished(30000));
    EXPECT_EQ(tq.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return sim.stat("lou") == 1; }));
}

// A distributor's brand file ("Tolvane=0") in the home folder: start-up shows the Login Status
// window and runs the web log-on against the service the brand names, then the feed log-on.
TEST(DsProgram, ABrandThatClearsTheMakerFlagReachesTheWebLogOn)
{
    Sim sim;
    ASSERT_TRUE(sim.ok()) << sim.output().constData();
    QTemporaryDir home;
    {
        QFile brand(home.filePath("Brand.ini"));
        ASSERT_TRUE(brand.open(QIODevice::WriteOnly));
        brand.write("[Brand]\nTolvane=0\nHttpLogin=1\nHttpLoginURL=http://127.0.0.1:" +
                    QByteArray::number(sim.httpPort()) + "/login\n");
    }
    QProcess tq;
    EXPECT_TRUE(startProgramAndAwaitStartUp(tq, home, sim));
    const QStringList log = logLines(home.path());
    EXPECT_EQ(sim.stat("http"), 1);
    EXPECT_TRUE(log.contains("Service log-on: the web log-on accepted dora"));
    // The Login Status window went through the service's steps, then the feed's.
    const qsizetype serviceDone = log.indexOf("Login Status: TolvaneQuote: Logon Complete (done)");
    const qsizetype feedDone = log.indexOf("Login Status: Dravix: Logon Complete (done)");
    EXPECT_GE(serviceDone, 0);
    EXPECT_GT(feedDone, serviceDone);

    tq.terminate();
    EXPECT_TRUE(tq.waitForFinished(30000));
    EXPECT_EQ(tq.exitCode(), 0);
}
