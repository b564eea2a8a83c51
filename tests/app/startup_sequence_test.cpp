// The program itself, started offscreen on an empty home folder: its start-up steps, the main
// frame, and on close the shut-down phases, all read back from "debug.log".
#include "test_support.h"
#include "tests/app/program_desktop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString ProgramPath()
{
    return qEnvironmentVariable("TQ_BIN_DIR") + QStringLiteral("/TolvaneQuote");
}

QStringList LogLines(const QString& home)
{
    QFile f(home + QStringLiteral("/debug.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Starts the program (offscreen, or on the X display given), waits until its log holds the line
// that ends its start-up, closes it like the desktop does at log-out (SIGTERM), and returns the
// log.
QStringList RunOnce(const QString& home, const QStringList& args = {},
                    const QString& lastLine = QStringLiteral("InitInstance #28"), const QString& display = {})
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANEQUOTE_HOME"), home);
    if (display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    // Unattended feed log-on to the simulated market (no one is there to type a name).
    env.insert(QStringLiteral("TOLVANEQUOTE_FEED_USER"), QStringLiteral("tester"));
    // No log-in dialog for the data service: one unattended attempt, and start-up goes on.
    env.insert(QStringLiteral("TOLVANEQUOTE_DATA_SERVICE_USER"), QStringLiteral("tester"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    // An earlier run's log would say this one had started before it has.
    QFile::remove(home + QStringLiteral("/debug.log"));
    program.start(ProgramPath(), args);
    EXPECT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
    const bool started = tq::test::waitFor([&] { return LogLines(home).contains(lastLine); },
                                           std::chrono::seconds(30));
    EXPECT_TRUE(started) << program.readAll().toStdString();
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(20000));
    const std::string output = program.readAll().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(program.exitCode(), 0) << output;
    return LogLines(home);
}

// Index of line in lines after position from; -1 when missing.
int IndexAfter(const QStringList& lines, const QString& line, int from)
{
    return lines.indexOf(line, from + 1);
}

TEST(StartupSequence, StartsShowsTheFrameAndShutsDownInOrder)
{
    ASSERT_TRUE(QFile::exists(ProgramPath())) << ProgramPath().toStdString();
    QTemporaryDir home;
    const QStringList log = RunOnce(home.path());

    QStringList expected;
    for (int i = 1; i <= 18; ++i)
        expected << QStringLiteral("InitInstance #%1").arg(i);
    expected << QStringLiteral("LoadFrame #1");
    for (int i = 1; i <= 22; ++i)
        expected << QStringLiteral("MainFrame::OnCreate #%1").arg(i);
    expected << QStringLiteral("LoadFrame #2") << QStringLiteral("LoadFrame #3");
    for (int i = 19; i <= 28; ++i)
        expected << QStringLiteral("InitInstance #%1").arg(i);
    expected << QStringLiteral("CMainFrame::OnClose::1") << QStringLiteral("CMainFrame::OnClose::2")
             << QStringLiteral("Shutdown: Closing All Windows")
             << QStringLiteral("CMainFrame::OnClose::3") << QStringLiteral("CMainFrame::OnClose::4")
             << QStringLiteral("CMainFrame::OnDestroy::1")
             << QStringLiteral("Shutdown: Shutting down Kestrun")
             << QStringLiteral("Shutdown: Shutting down formula engine")
             << QStringLiteral("Shutdown: Shutting down plugins")
             << QStringLiteral("Shutdown: Shutting down Corvell")
             << QStringLiteral("CMainFrame::OnDestroy::4");
    for (int i = 1; i <= 4; ++i)
        expected << QStringLiteral("~CQAppApp::%1").arg(i);

    int at = -1;
    for (const QString& line : expected) {
        const int next = IndexAfter(log, line, at);
        ASSERT_GE(next, 0) << "missing or out of order: " << line.toStdString() << "\nlog:\n"
                           << log.join('\n').toStdString();
        at = next;
    }
    // Every step once: a fresh log per run.
    EXPECT_EQ(log.count(QStringLiteral("InitInstance #1")), 1);

    // What the first start leaves in the home folder.
    EXPECT_TRUE(QDir(home.filePath("User/MyLists")).exists());
    QSettings profile(home.filePath("Quindle/TolvaneQuote.ini"), QSettings::IniFormat);
    EXPECT_EQ(profile.value("AppPreferences/FirstStartDone").toString(), "Yes");
    EXPECT_EQ(profile.value("AppPreferences/FirstTimeMaximize").toString(), "No");
    EXPECT_EQ(profile.value("AppPreferences/SetFullMenu").toString(), "Yes");
    EXPECT_EQ(profile.value("MainFrame/RegistryVersion").toInt(), 609);
    EXPECT_FALSE(profile.value("MainFrame/WindowPos").toString().isEmpty());
    // The symbol bar offered a symbol, so that a new chart had one.
    EXPECT_EQ(profile.value("Expression Bar1/SymbolSel").toString(), "IBM");
}

// The plug-in cache read at start-up: its rows in description order, each enabled flag as the
// row gave it, then what the folder scan finds appended in the folder's order, the comment last;
// the scan traces every library it meets with its GUID, loaded or not.
TEST(StartupSequence, TheCachesRowsComeFirstAndTheScansFindsFollowInTheFoldersOrder)
{
    const QString folder = qEnvironmentVariable("TQ_BIN_DIR") + QStringLiteral("/Plugins");
    const QString tapetones = folder + QStringLiteral("/tapetones.so");
    const QString xogrid = folder + QStringLiteral("/xogrid.so");
    const QString tribreak = folder + QStringLiteral("/tribreak.so");
    for (const QString& path : {tapetones, xogrid, tribreak})
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(tq::test::writeFileBytes(home.filePath("Plugins.inf"),
                                         "[VqPlugins]\nVersion=1.00\n0," + tapetones.toUtf8() + "\n1," +
                                             xogrid.toUtf8() + "\n2," + tribreak.toUtf8() + "\n;c1\n"));
    const QStringList log = RunOnce(home.path());

    // Cached: "Tolvane Add-In: 3 Point Break", "Tolvane Add-In: Point-n-Figure", and the disabled
    // library (never loaded) by its file name.
    QStringList expected{QStringLiteral("[Plugins]"), QStringLiteral("Version=1.00"), "2," + tribreak,
                         "1," + xogrid, "0," + tapetones};
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : files)
        if (const QString path = folder + QLatin1Char('/') + name; path != tapetones && path != xogrid && path != tribreak)
            expected << "1," + path;
    expected << QStringLiteral(";c1");
    QFile cache(home.filePath("Plugins.inf"));
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(cache.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).join('\n').toStdString(),
              expected.join('\n').toStdString());

    for (const QString& name : files) {
        const QString path = folder + QLatin1Char('/') + name;
        QStringList traced;
        for (const QString& line : log)
            if (line.endsWith(QLatin1Char('=') + path))
                traced << line.chopped(path.size() + 1);
        ASSERT_EQ(traced.size(), 1) << name.toStdString();
        // The disabled library is not loaded to learn its GUID.
        EXPECT_EQ(traced[0] == QStringLiteral("{00000000-0000-0000-0000-000000000000}"), path == tapetones)
            << name.toStdString() << " " << traced[0].toStdString();
    }
}

TEST(StartupSequence, TempCleanUpStaysInsideTheHomeFolder)
{
    QTemporaryDir home, outside;
    QDir(home.path()).mkpath("Temp/sub");
    QFile(home.filePath("Temp/sub/old.tmp")).open(QIODevice::WriteOnly);
    QFile keep(outside.filePath("keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    ASSERT_TRUE(QFile::link(outside.path(), home.filePath("Temp/link")));
    QFile(home.filePath("corpacts.inf")).open(QIODevice::WriteOnly);

    // A command-line workspace that does not exist is ignored; start-up goes on.
    RunOnce(home.path(), {home.filePath("no such workspace.wkf")});
    EXPECT_FALSE(QDir(home.filePath("Temp")).exists());
    EXPECT_TRUE(QFile::exists(outside.filePath("keep.txt")));
    EXPECT_TRUE(QFile::exists(home.filePath("corpacts.inf")));   // RemoveCorpActs is off
}

TEST(StartupSequence, CommandLineWorkspaceOpensAndIsKeptForTheNextStart)
{
    QTemporaryDir home;
    // A path with a blank in it, as a desktop hands it over (one quoted argument).
    const QString workspace = home.filePath("my day.wkf");
    ASSERT_TRUE(tq::test::writeFileBytes(
        workspace, "[Workspace]\nFileVersion=1.00\n[LinkSpace]\nGUID={6f1c1a52-3a5e-4e8c-9d1e-8d4a2b1c0f11}\n"
                   "[/LinkSpace]\n[Notepad]\n[/Notepad]\n[AppInfo]\n[/AppInfo]\n"));
    {
        QDir().mkpath(home.filePath("Quindle"));
        QSettings profile(home.filePath("Quindle/TolvaneQuote.ini"), QSettings::IniFormat);
        profile.setValue("AppPreferences/AutoLoadLayout", "Yes");
    }
    RunOnce(home.path(), {workspace});
    QSettings profile(home.filePath("Quindle/TolvaneQuote.ini"), QSettings::IniFormat);
    // It became the current workspace: shut-down keeps it for the next start, and it heads the
    // recent list.
    EXPECT_EQ(profile.value("AppPreferences/AutoLoadLayoutName").toString(), workspace);
    EXPECT_EQ(profile.value("App/MRU0").toString(), workspace);
}

// A start the user makes without the auto-load workspace (Shift held, an automation start) and
// ends with none open keeps that workspace for the next ordinary start, which opens it.
TEST(StartupSequence, AStartWithoutTheAutoLoadWorkspaceKeepsItForTheNextStart)
{
    struct Case {
        const char* name;
        bool shiftHeld;
        QStringList args;
        QString lastLine;
    };
    const Case cases[] = {
        {"Shift held", true, {}, QStringLiteral("InitInstance #28")},
        {"automation", false, {QStringLiteral("/Automation")}, QStringLiteral("InitInstance #21")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString workspace = home.filePath("daily.wkf");
        ASSERT_TRUE(tq::test::writeFileBytes(workspace, "[Workspace]\nFileVersion=1.00\n[Notepad]\n[/Notepad]\n"
                                                        "[AppInfo]\n[/AppInfo]\n"));
        {
            QDir().mkpath(home.filePath("Quindle"));
            QSettings profile(home.filePath("Quindle/TolvaneQuote.ini"), QSettings::IniFormat);
            profile.setValue("AppPreferences/FirstStartDone", "Yes");
            profile.setValue("AppPreferences/AutoLoadLayout", "Yes");
            profile.setValue("AppPreferences/AutoLoadLayoutName", workspace);
        }
        QString display;
        std::unique_ptr<progtest::Desktop> desktop;
        if (c.shiftHeld) {
            desktop = std::make_unique<progtest::Desktop>();
            if (!desktop->Installed())
                GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
            ASSERT_TRUE(desktop->Up());
            ASSERT_TRUE(desktop->Do({QStringLiteral("keydown"), QStringLiteral("shift")}));
            display = desktop->Display();
        }
        {
            SCOPED_TRACE("the start without it");
            RunOnce(home.path(), c.args, c.lastLine, display);
        }
        if (desktop)
            desktop->Do({QStringLiteral("keyup"), QStringLiteral("shift")});
        {
            QSettings profile(home.filePath("Quindle/TolvaneQuote.ini"), QSettings::IniFormat);
            EXPECT_TRUE(profile.value("App/MRU0").toString().isEmpty());   // it was not opened
            EXPECT_EQ(profile.value("AppPreferences/AutoLoadLayoutName").toString(), workspace);
        }
        {
            SCOPED_TRACE("the next ordinary start");
            RunOnce(home.path());
        }
        QSettings profile(home.filePath("Quindle/TolvaneQuote.ini"), QSettings::IniFormat);
        EXPECT_EQ(profile.value("App/MRU0").toString(), workspace);
        EXPECT_EQ(profile.value("AppPreferences/AutoLoadLayoutName").toString(), workspace);
    }
}

// A web window made the browser engine's shared graphics context: the program still ends cleanly
// (it once crashed releasing that context after the window system had gone; the sanitizer build
// runs this start and exit too).
TEST(StartupSequence, AWorkspaceWithAWebWindowEndsCleanly)
{
    QTemporaryDir home;
    const QString workspace = home.filePath("web.wkf");
    ASSERT_TRUE(tq::test::writeFileBytes(
        workspace, "[Workspace]\nFileVersion=1.00\n[WebBrowser]\nTitle=Blank\nType=Link\nUrl=about:blank\n"
                   "WndRect=1,2,300,400\n[/WebBrowser]\n[AppInfo]\n[/AppInfo]\n"));
    const QStringList log = RunOnce(home.path(), {workspace});
    EXPECT_TRUE(log.contains(QStringLiteral("InitInstance #28")));
}

} // namespace

// Nobody answers the data service's log-in dialog: a termination signal must still end the
// program (a modal dialog's own event loop would otherwise keep it alive).
TEST(StartupSequence, TerminationWhileALogInDialogWaitsEndsTheProgram)
{
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANEQUOTE_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("TOLVANEQUOTE_DATA_SERVICE_USER"));
    env.remove(QStringLiteral("TOLVANEQUOTE_FEED_USER"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(ProgramPath(), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
    const bool asking = tq::test::waitFor([&] {
        return LogLines(home.path()).contains(QStringLiteral("InitInstance #14"));
    }, std::chrono::seconds(30));
    ASSERT_TRUE(asking) << program.readAll().toStdString();
    // Give the dialog time to open its own event loop before the signal comes.
    QThread::msleep(500);
    program.terminate();
    const bool ended = program.waitForFinished(20000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    const QStringList log = LogLines(home.path());
    EXPECT_FALSE(log.contains(QStringLiteral("InitInstance #28")));
    EXPECT_TRUE(log.contains(QStringLiteral("~CQAppApp::4")));
}

// The display goes away under the running program: it ends with the toolkit's status, without
// a crash while tearing down.
TEST(StartupSequence, LosingTheDisplayEndsWithoutACrash)
{
    const QString xvfb = tq::test::findProgram(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray display;
    ASSERT_TRUE(tq::test::waitFor([&] {
        display += server.readAllStandardOutput();
        return display.contains('\n');
    }, std::chrono::seconds(20)));

    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANEQUOTE_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display.trimmed()));
    env.insert(QStringLiteral("TOLVANEQUOTE_FEED_USER"), QStringLiteral("tester"));
    env.insert(QStringLiteral("TOLVANEQUOTE_DATA_SERVICE_USER"), QStringLiteral("tester"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(ProgramPath(), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
    const bool started = tq::test::waitFor([&] {
        return LogLines(home.path()).contains(QStringLiteral("InitInstance #28"));
    }, std::chrono::seconds(30));
    EXPECT_TRUE(started) << program.readAll().toStdString();
    server.kill();
    server.waitForFinished(5000);
    const bool ended = program.waitForFinished(20000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
    EXPECT_EQ(program.exitCode(), 1);
}
