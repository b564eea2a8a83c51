// The program itself, started offscreen on a workspace handed to it on the command line, whose
// display plug-in window ("Tolvane Add-In: EquiVolume") or room window was saved maximised or
// minimised: its start-up runs to its end with the workspace open, and ended by a termination
// signal it exits with status 0. (Showing such a window once applied the placement it read from
// inside that placement, over and over, until the stack ran out: the program ended on a
// segmentation fault at every open of the file.)
#include "tests/app/program_desktop.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace progtest;

namespace {

// A display plug-in's window as a workspace holds it: the plug-in's own block inside the
// window's, then where the window stood (top, left, bottom, right) and its placement.
QByteArray DisplayWindowBlock(const QByteArray& guid, const QByteArray& placement)
{
    return "[Plugin]\n[" + guid + "]\nFileVersion=1.00\n[/" + guid
        + "]\nFileVersion=1.00\nSymbol=NYSE:IBM\nInterval=1\nAllSessions=No\nWndRect=30,40,450,660\nWndPlacement="
        + placement + "\n[/Plugin]\n";
}

TEST(DisplayWindowStart, AWorkspaceWithADisplayWindowMaximisedOrMinimisedOpensAndTheProgramRuns)
{
    ASSERT_TRUE(QFile::exists(BinPath(QStringLiteral("TolvaneQuote"))));
    struct Case {
        const char* name;
        const char* guid;
        const char* placement;   // flags, show command (3 maximised, 2 minimised), ..., normal rectangle
    };
    const Case cases[] = {
        {"equivolume, maximised", "840A6081-FE0C-11d3-97AA-0060977EE84E", "2,3,-1,-1,-1,-1,40,30,660,450"},
        {"equivolume, minimised", "840A6081-FE0C-11d3-97AA-0060977EE84E", "0,2,-1,-1,-1,-1,40,30,660,450"},
        {"room, maximised", "BC5A8BA1-720A-11d4-97F3-0060977EE84E", "2,3,-1,-1,-1,-1,40,30,660,450"},
        {"room, minimised", "BC5A8BA1-720A-11d4-97F3-0060977EE84E", "0,2,-1,-1,-1,-1,40,30,660,450"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("display.wkf"));
        ASSERT_TRUE(tq::test::writeFileBytes(path, "[Workspace]\nFileVersion=1.00\n"
                                                       + DisplayWindowBlock(c.guid, c.placement)
                                                       + "[Notepad]\n[/Notepad]\n[AppInfo]\n[/AppInfo]\n"));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOLVANEQUOTE_HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Unattended log-ons: the simulated market, and one attempt at the data service.
        env.insert(QStringLiteral("TOLVANEQUOTE_FEED_USER"), QStringLiteral("tester"));
        env.insert(QStringLiteral("TOLVANEQUOTE_DATA_SERVICE_USER"), QStringLiteral("tester"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(BinPath(QStringLiteral("TolvaneQuote")), {path});
        ASSERT_TRUE(program.waitForStarted(kHangLimitMs));
        // The workspace is read before start-up ends; a program that falls over ends sooner.
        ASSERT_TRUE(waitFor([&] {
            return LogLines(home.path()).contains(QStringLiteral("InitInstance #28"))
                || program.state() == QProcess::NotRunning;
        }, kHangLimit));
        const bool running = program.state() == QProcess::Running;
        EXPECT_TRUE(running) << "it ended as it opened the workspace";
        if (running) {
            program.terminate();
            ASSERT_TRUE(program.waitForFinished(kHangLimitMs));
        }
        const std::string output = program.readAll().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(program.exitCode(), 0) << output;
    }
}

} // namespace
