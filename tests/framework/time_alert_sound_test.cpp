// Time alerts sound through the program's one wave player, and a sound never keeps the program
// from ending: a wave file the sound library cannot read to its end (a broken one) sounding
// beside a good one, the process still ends by itself once its work is done.
#include "tests/support/test_support.h"

#include "formula/time_alert_list.h"
#include "framework/frame_timers.h"
#include "marketdata/data_feed.h"
#include "util/app_preferences.h"
#include "util/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <gtest/gtest.h>

namespace {

constexpr char kSoundsVariable[] = "TQ_TIME_ALERT_SOUNDS";

// Run by the test below in a process of its own: the home folder's time alerts (a day long each,
// the broken sound first) sound on the frame's one-second tick, then the process ends as the
// program does, by ending its application.
TEST(TimeAlertSoundRun, BothAlertsOfTheDaySound)
{
    const QString sounds = qEnvironmentVariable(kSoundsVariable);
    if (sounds.isEmpty())
        GTEST_SKIP() << "run by TimeAlertSound.TheProcessEndsAfterABrokenAndAGoodAlertSound";
    const QDir folder(sounds);
    ASSERT_TRUE(tq::test::writeFileBytes(CTimeAlertList::DefaultPath(),
                                         "[TimeAlerts]\nVersion=1.0\nNumAlerts=2\n0,86340,255,"
                                             + folder.filePath(QStringLiteral("a,b.wav")).toUtf8() + "\n0,86340,255,"
                                             + folder.filePath(QStringLiteral("ok.wav")).toUtf8() + "\n"));
    CTimeAlertList::Instance().Load();
    ASSERT_EQ(CTimeAlertList::Instance().Alerts().size(), 2u);

    g_AppPreferences.AutoSaveEnabled = 0;
    g_pDataFeed = nullptr;
    g_serverSecondsOfDay = 10 * 3600;
    CFrameTimers timers(nullptr);
    timers.OnTimer1();
    for (const CTimeAlert& alert : CTimeAlertList::Instance().Alerts())
        EXPECT_EQ(alert.m_fired, 1) << alert.m_wavePath;

    // The alerts' sounds have loaded as far as they ever will, as they have a moment after they
    // sounded: samples load one after another, so a later sound of a copy of the good file is
    // ready after them. It is kept to the end of the process, so that only the player's own
    // sounds go with the application.
    static QSoundEffect* const later = new QSoundEffect;
    later->setSource(QUrl::fromLocalFile(folder.filePath(QStringLiteral("later.wav"))));
    EXPECT_TRUE(tq::test::waitFor([] {
        return later->status() == QSoundEffect::Ready || later->status() == QSoundEffect::Error;
    }));
}

TEST(TimeAlertSound, TheProcessEndsAfterABrokenAndAGoodAlertSound)
{
    QTemporaryDir sounds;
    ASSERT_TRUE(sounds.isValid());
    // Four bytes of a wave file's head, the rest lost; and a shipped sound.
    ASSERT_TRUE(tq::test::writeFileBytes(sounds.filePath(QStringLiteral("a,b.wav")), "RIFF"));
    ASSERT_TRUE(QFile::copy(QDir(ProgramExeFolder()).filePath(QStringLiteral("Sounds/Default.wav")),
                            sounds.filePath(QStringLiteral("ok.wav"))));
    ASSERT_TRUE(QFile::copy(sounds.filePath(QStringLiteral("ok.wav")), sounds.filePath(QStringLiteral("later.wav"))));

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSoundsVariable), sounds.path());
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=TimeAlertSoundRun.BothAlertsOfTheDaySound")});
    ASSERT_TRUE(run.waitForStarted(60000));
    // Bounded only so that a process that never ends cannot hang the suite.
    const bool ended = run.waitForFinished(int(std::chrono::milliseconds(std::chrono::minutes(2)).count()));
    if (!ended) {
        run.kill();
        run.waitForFinished(10000);
    }
    const QByteArray said = run.readAll();
    ASSERT_TRUE(ended) << "the process did not end after its alerts sounded:\n" << said.constData();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << said.constData();
    EXPECT_EQ(run.exitCode(), 0) << said.constData();
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.constData();
}

} // namespace
