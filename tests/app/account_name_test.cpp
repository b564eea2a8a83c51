// The user's name at the data service, as the real program meets it under a desktop (Xvfb with
// openbox): started on a workspace that an earlier session saved with the name, while the data
// service cannot be reached yet, the program goes on and logs in in the background once the
// service is up. What reads the name after that log-in reads the name of that log-in: the
// workspace then saved (Ctrl+S) as its ScreenName, the explorer as the user's own folder.
//
// Skipped where Xvfb, openbox or xdotool is missing.
#include "tests/app/program_desktop.h"
#include "tests/marketdata/ds_sim_process.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace progtest;

namespace {

// The program started on a workspace while the data service cannot be reached yet; the service
// then comes up on the port the program keeps trying, and the program logs in in the background.
class LateLogIn {
public:
    // False (with the reason in *why) when a step did not come; the program runs on otherwise.
    bool Start(const QByteArray& workspace, std::string* why)
    {
        if (!QFile::exists(BinPath(QStringLiteral("TolvaneQuote"))) || m_port.port() == 0)
            return *why = "no program or no port", false;
        WriteTestProfile(m_home.path(), m_port.port());
        path = m_home.filePath(QStringLiteral("desk.wkf"));
        if (!tq::test::writeFileBytes(path, workspace))
            return *why = "the workspace was not written", false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOLVANEQUOTE_HOME"), m_home.path());
        env.insert(QStringLiteral("TOLVANEQUOTE_FEED_USER"), QStringLiteral("trader"));
        env.insert(QStringLiteral("TOLVANEQUOTE_DATA_SERVICE_USER"), QStringLiteral("trader"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), desktop.Display());
        env.remove(QStringLiteral("ASAN_OPTIONS"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(BinPath(QStringLiteral("TolvaneQuote")), {path});
        if (!program.waitForStarted(kHangLimitMs))
            return *why = "the program did not start", false;
        if (!waitFor([&] {
                return Logged(QStringLiteral("Data service: unattended log-in as trader failed; going on, trying again in the background"));
            }, kHangLimit))
            return *why = "no failed log-in: " + program.readAll().toStdString(), false;
        if (!desktop.Until([&] {
                return desktop.Do({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral("^desk\\.wkf - ")});
            }))
            return *why = "the workspace did not open; " + std::string(desktop.Up().message()), false;
        m_sim = std::make_unique<dstest::Sim>(QStringLiteral("127.0.0.1"), 0, QStringList{}, m_port.fd());
        if (!m_sim->ok())
            return *why = m_sim->output().toStdString(), false;
        if (!waitFor([&] { return Logged(QStringLiteral("Data service: log-in accepted")); }, kHangLimit))
            return *why = "the late log-in was not accepted", false;
        return true;
    }

    // Ctrl+S; the workspace file as then saved (empty when it was not).
    QByteArray Save()
    {
        QByteArray saved;
        if (!desktop.Activate(program.processId()) || !desktop.Keys({QStringLiteral("ctrl+s")}))
            return {};
        waitFor([&] {
            saved = tq::test::fileBytes(path);
            return saved.contains("\nDate=");
        }, kHangLimit);
        return saved.contains("\nDate=") ? saved : QByteArray();
    }

    // File > Exit; the program's exit code (-1 when it did not end).
    int Exit()
    {
        if (!desktop.Activate(program.processId()) || !desktop.Keys({QStringLiteral("alt+f"), QStringLiteral("x")})
            || !program.waitForFinished(kHangLimitMs))
            return -1;
        return program.exitCode();
    }

    Desktop desktop;
    QProcess program;
    QString path;

private:
    bool Logged(const QString& line) const { return LogLines(m_home.path()).contains(line); }

    tq::test::RefusingPort m_port;
    QTemporaryDir m_home;
    std::unique_ptr<dstest::Sim> m_sim;
};

// The line of a workspace file's block that starts with `key`; null when the block has none.
QString BlockLine(const QByteArray& workspace, const QString& block, const QString& key)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\[%1\\]\n(?:.*\n)*?(%2.*)\n").arg(QRegularExpression::escape(block),
                                                                       QRegularExpression::escape(key)))
            .match(QString::fromUtf8(workspace));
    return m.hasMatch() ? m.captured(1) : QString();
}

TEST(AccountName, AWorkspaceSavedAfterALateLogInKeepsTheNameOfThatLogIn)
{
    LateLogIn run;
    if (run.desktop.Display().isEmpty())
        GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    std::string why;
    // As an earlier session logged in as "trader" saved it (no date: that session's own lines).
    ASSERT_TRUE(run.Start("[Workspace]\nFileVersion=1.00\n[Notepad]\n[/Notepad]\n"
                          "[AppInfo]\nFileVersion=1.00\nScreenName=trader\n[/AppInfo]\n", &why)) << why;
    const QByteArray saved = run.Save();
    ASSERT_FALSE(saved.isEmpty()) << "the workspace was not saved; " << run.desktop.Up().message();
    EXPECT_EQ(BlockLine(saved, QStringLiteral("AppInfo"), QStringLiteral("ScreenName=")).toStdString(),
              "ScreenName=trader");
    EXPECT_EQ(run.Exit(), 0);
}

// The explorer's "My Sharewell" is the user's own folder on the store: chosen after the late
// log-in, it is the folder of that log-in's name, which the workspace then saved records as the
// explorer's folder. No store server is configured, so showing the folder ends in a message.
TEST(AccountName, TheExplorersOwnFolderAfterALateLogInIsThatOfTheLogIn)
{
    LateLogIn run;
    if (run.desktop.Display().isEmpty())
        GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    std::string why;
    ASSERT_TRUE(run.Start("[Workspace]\nFileVersion=1.00\n[DasKestrun]\n[/DasKestrun]\n"
                          "[AppInfo]\nFileVersion=1.00\nScreenName=trader\n[/AppInfo]\n", &why)) << why;

    // The folder tree has the focus: "m" chooses "My Sharewell". Until the tree knows the store's
    // roots that choice changes nothing, so it is made again until the listing's message shows;
    // "End" first moves to "Web Links", which lists nothing from the store, so that each "m" is a
    // new choice and only the last choice of the store's folder can end in the message.
    const QStringList findMessage{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                  QString::number(run.program.processId()), QStringLiteral("--name"),
                                  QStringLiteral("^TolvaneQuote$")};
    const auto message = [&] { return run.desktop.Do(findMessage); };
    ASSERT_TRUE(run.desktop.Until([&] {
        if (!run.desktop.Activate(run.program.processId()) || !run.desktop.Keys({QStringLiteral("End"), QStringLiteral("m")}))
            return false;
        return waitFor(message, std::chrono::seconds(5));
    })) << "My Sharewell was not shown; " << run.desktop.Up().message();
    // OK, once the message has the focus.
    ASSERT_TRUE(run.desktop.Until([&] {
        if (message())
            run.desktop.Do(findMessage + QStringList{QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                     QStringLiteral("key"), QStringLiteral("Return")});
        return !message();
    })) << "the message stayed; " << run.desktop.Up().message();

    const QByteArray saved = run.Save();
    ASSERT_FALSE(saved.isEmpty()) << "the workspace was not saved; " << run.desktop.Up().message();
    EXPECT_EQ(BlockLine(saved, QStringLiteral("DasKestrun"), QStringLiteral("CWD=")).toStdString(),
              "CWD=/MyPubSub/trader");
    EXPECT_EQ(run.Exit(), 0);
}

} // namespace
