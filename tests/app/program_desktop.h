#pragma once
// The real program under a desktop, for tests that type into it as a user would: Xvfb with the
// openbox window manager, driven by xdotool; and where the program and its log are.

#include "test_support.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace progtest {

using tq::test::waitFor;

inline QString BinPath(const QString& name) { return qEnvironmentVariable("TQ_BIN_DIR") + QLatin1Char('/') + name; }

// The program's debug log, line by line.
inline QStringList LogLines(const QString& home)
{
    QFile f(home + QStringLiteral("/debug.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A fresh home folder's profile as the program's tests set it up: the data service's log-in at
// the simulated service on this machine, and the two close questions answered for good ("Don't
// ask me again"): the workspace's No (not saved), a window's Yes (closed).
inline void WriteTestProfile(const QString& home, quint16 loginPort)
{
    QSettings profile(home + QStringLiteral("/Quindle/TolvaneQuote.ini"), QSettings::IniFormat);
    profile.setValue("T7V/UseAdvanced", "Yes");
    profile.setValue("T7V/ServerIP", "127.0.0.1");
    profile.setValue("T7V/UdpServerPort", loginPort);
    profile.setValue("T7V/UdpLocalPort", 0);
    profile.setValue("T7V/TcpLocalPort", 0);
    profile.setValue("AppPreferences/ConfirmWorkspaceClosing", "No");
    profile.setValue("AppPreferences/ConfirmWindowClosing", "No");
}

// How long the test waits for a step of the program or of its peers before it calls the step
// hung: long enough that only a hang misses it, however busy the machine (the asan build on a
// loaded machine takes minutes where a quiet one takes seconds).
inline constexpr std::chrono::minutes kHangLimit{5};
inline constexpr int kHangLimitMs = 5 * 60 * 1000;

// A display for the runs typed as a user would: Xvfb with openbox. Installed() is false where one
// of them or xdotool is missing; Up() says whether the display came up with its window manager.
class Desktop {
public:
    Desktop()
    {
        const QString xvfb = tq::test::findProgram(QStringLiteral("Xvfb"));
        const QString openbox = tq::test::findProgram(QStringLiteral("openbox"));
        m_xdotool = tq::test::findProgram(QStringLiteral("xdotool"));
        m_installed = !xvfb.isEmpty() && !openbox.isEmpty() && !m_xdotool.isEmpty();
        if (!m_installed)
            return;
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        QByteArray number;
        if (!m_server.waitForStarted(kHangLimitMs) || !waitFor([&] {
                number += m_server.readAllStandardOutput();
                return number.contains('\n');
            }, kHangLimit)) {
            m_failure = "Xvfb did not tell its display";
            return;
        }
        m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        m_manager.setProcessEnvironment(env);
        m_manager.setProcessChannelMode(QProcess::MergedChannels);
        m_manager.start(openbox, {});
        // A started window manager may not manage the screen yet: windows mapped before it does
        // are framed late, and a key or drag meant for a frame goes elsewhere. It manages the
        // screen once it has announced its desktops.
        if (!m_manager.waitForStarted(kHangLimitMs)
            || !waitFor([&] { return Do({QStringLiteral("get_num_desktops")}); }, kHangLimit))
            m_failure = "the window manager did not take the screen of " + m_display.toStdString()
                + (m_manager.state() == QProcess::NotRunning ? ", it ended: " : ", it runs: ")
                + m_manager.readAll().toStdString();
    }
    ~Desktop()
    {
        for (QProcess* p : {&m_manager, &m_server}) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    bool Installed() const { return m_installed; }
    ::testing::AssertionResult Up() const
    {
        if (!m_failure.empty())
            return ::testing::AssertionFailure() << m_failure;
        if (ManagerGone())
            return ::testing::AssertionFailure() << ManagerEnd();
        return ::testing::AssertionSuccess();
    }
    // The window manager ended under the test: nothing typed or activated can work from here on,
    // so every step that waits on the desktop gives up at once instead of waiting out its limit.
    bool ManagerGone() const { return m_installed && m_manager.state() == QProcess::NotRunning; }
    // Waits for a step that needs the desktop; gives up at once when the window manager ended.
    bool Until(const std::function<bool()>& step) const
    {
        return waitFor([&] { return ManagerGone() || step(); }, kHangLimit) && !ManagerGone();
    }
    std::string ManagerEnd() const
    {
        return "the window manager of " + m_display.toStdString() + " ended (exit "
            + std::to_string(m_manager.exitCode()) + "): " + const_cast<QProcess&>(m_manager).readAll().toStdString();
    }
    QString Display() const { return m_display; }

    // xdotool with its arguments; false when it failed. What it prints goes to output.
    bool Do(const QStringList& args, QByteArray* output = nullptr) const
    {
        if (ManagerGone())
            return false;
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        tool.setProcessEnvironment(env);
        tool.start(m_xdotool, args);
        const bool done = tool.waitForFinished(10000) && tool.exitCode() == 0;
        if (output)
            *output = tool.readAllStandardOutput();
        return done;
    }
    bool Keys(const QStringList& keys) const { return Do(QStringList{QStringLiteral("key")} + keys); }
    // The process shows a window whose title matches the pattern.
    bool Shows(qint64 pid, const QString& title) const
    {
        // --all: a window of the program with that title (by default xdotool takes either).
        return Do({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                   QStringLiteral("--name"), title});
    }
    // Waits until the window manager has handled the input typed so far: it handles requests in
    // the order they came with that input, and one for another desktop more (and then for as many
    // as before) shows in the count of desktops once handled.
    bool Handled() const
    {
        const auto count = [&] {
            QByteArray out;
            return Do({QStringLiteral("get_num_desktops")}, &out) ? out.trimmed().toInt() : -1;
        };
        const int before = count();
        for (const int wanted : {before + 1, before})
            if (before < 1 || !Do({QStringLiteral("set_num_desktops"), QString::number(wanted)})
                || !Until([&] { return count() == wanted; }))
                return false;
        return true;
    }
    // The program's start-up has ended: its log says so, the tool windows every start shows are
    // on screen (the clock once the feed has logged on: it widens for that caption where it
    // stands) and the main window has the focus. Keys typed while the start still makes and shows
    // its windows are not all taken (a loaded machine lost the menu's key so).
    ::testing::AssertionResult StartUpShown(qint64 pid, const QString& home) const
    {
        if (!waitFor([&] { return LogLines(home).contains(QStringLiteral("InitInstance #28")); }, kHangLimit))
            return ::testing::AssertionFailure() << "start-up did not end";
        for (const QString& title : {QStringLiteral("^Status: Logged on$"), QStringLiteral("^Memory Stats$")})
            if (!Until([&] { return Shows(pid, title); }))
                return ::testing::AssertionFailure() << "no window titled " << title.toStdString() << "; " << Up().message();
        // The clock asked to widen as it took that caption: the window manager has handled it.
        if (!Handled())
            return ::testing::AssertionFailure() << "the window manager did not answer; " << Up();
        if (!Activate(pid))
            return ::testing::AssertionFailure() << "the main window could not be activated; " << Up();
        return ::testing::AssertionSuccess();
    }
    // The program's main window, found by its process, raised and given the focus.
    bool Activate(qint64 pid) const
    {
        return Until([&] {
            return Do({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(pid), QStringLiteral("--name"), QStringLiteral("TolvaneQuote"),
                       QStringLiteral("windowactivate"), QStringLiteral("--sync")});
        });
    }

private:
    QProcess m_server, m_manager;
    QString m_display, m_xdotool;
    bool m_installed = false;
    std::string m_failure;
};

} // namespace progtest
