// The user's name at the data service, which every saved workspace records as its ScreenName,
// as the real program meets it under a desktop (Xvfb with openbox): started on a workspace that
// an earlier session saved with the name, while the data service cannot be reached yet, the
// program goes on and logs in in the background once the service is up; the workspace then
// saved (Ctrl+S) keeps the name of that log-in.
//
// Skipped where Xvfb, openbox or xdotool is missing.
#include "tests/app/program_desktop.h"
#include "tests/marketdata/ds_sim_process.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace progtest;

namespace {

// A port on 127.0.0.1 that is bound but not listening: connections to it are refused until the
// simulated data service, handed the socket, listens on it.
class RefusingPort {
public:
    RefusingPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~RefusingPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int fd() const { return m_fd; }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// The ScreenName line of a workspace file's information block; null when the block has none.
QString ScreenNameLine(const QByteArray& workspace)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\[AppInfo\\]\n(?:.*\n)*?(ScreenName=.*)\n")).match(QString::fromUtf8(workspace));
    return m.hasMatch() ? m.captured(1) : QString();
}

TEST(AccountName, AWorkspaceSavedAfterALateLogInKeepsTheNameOfThatLogIn)
{
    Desktop desktop;
    if (desktop.Display().isEmpty())
        GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    ASSERT_TRUE(QFile::exists(BinPath(QStringLiteral("TolvaneQuote"))));
    RefusingPort port;
    ASSERT_NE(port.port(), 0);
    QTemporaryDir home;
    WriteTestProfile(home.path(), port.port());
    // As an earlier session logged in as "trader" saved it (no date: that session's own lines).
    const QString path = home.filePath(QStringLiteral("desk.wkf"));
    ASSERT_TRUE(tq::test::writeFileBytes(path, "[Workspace]\nFileVersion=1.00\n[Notepad]\n[/Notepad]\n"
                                               "[AppInfo]\nFileVersion=1.00\nScreenName=trader\n[/AppInfo]\n"));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANEQUOTE_HOME"), home.path());
    env.insert(QStringLiteral("TOLVANEQUOTE_FEED_USER"), QStringLiteral("trader"));
    env.insert(QStringLiteral("TOLVANEQUOTE_DATA_SERVICE_USER"), QStringLiteral("trader"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), desktop.Display());
    env.remove(QStringLiteral("ASAN_OPTIONS"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(BinPath(QStringLiteral("TolvaneQuote")), {path});
    ASSERT_TRUE(program.waitForStarted(kHangLimitMs));
    const auto logged = [&](const QString& line) { return LogLines(home.path()).contains(line); };
    ASSERT_TRUE(waitFor([&] {
        return logged(QStringLiteral("Data service: unattended log-in as trader failed; going on, trying again in the background"));
    }, kHangLimit)) << program.readAll().toStdString();
    ASSERT_TRUE(waitFor([&] {
        return desktop.Do({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                           QStringLiteral("^desk - ")});
    }, kHangLimit)) << "the workspace did not open";

    // The service comes up on the port the program keeps trying.
    dstest::Sim sim(QStringLiteral("127.0.0.1"), 0, {}, port.fd());
    ASSERT_TRUE(sim.ok()) << sim.output().constData();
    ASSERT_TRUE(waitFor([&] { return logged(QStringLiteral("Data service: log-in accepted")); }, kHangLimit));

    ASSERT_TRUE(desktop.Activate(program.processId()));
    ASSERT_TRUE(desktop.Keys({QStringLiteral("ctrl+s")}));
    QByteArray saved;
    ASSERT_TRUE(waitFor([&] {
        QFile file(path);
        saved = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return saved.contains("\nDate=");
    }, kHangLimit)) << "the workspace was not saved";
    EXPECT_EQ(ScreenNameLine(saved).toStdString(), "ScreenName=trader");

    ASSERT_TRUE(desktop.Activate(program.processId()));
    ASSERT_TRUE(desktop.Keys({QStringLiteral("alt+f"), QStringLiteral("x")}));
    ASSERT_TRUE(program.waitForFinished(kHangLimitMs));
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
