// The program keeps where the user put its windows, as a user meets it under a desktop (Xvfb with
// openbox): the main window's normal rectangle survives a web window (whose page makes the main
// window's native window anew) and File > Exit, and comes back when the user un-maximises it at
// the next start; Server Stats, dragged by its title bar and closed by the window manager, opens
// again where it was left, and again after File > Exit and a new start.
//
// Skipped where Xvfb, openbox or xdotool is missing.
#include "tests/app/program_desktop.h"
#include "tests/marketdata/ds_sim_process.h"

#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>

using namespace progtest;

namespace {

// The program on a fresh home folder, logged in to its own simulated data service, under a
// desktop; File > Exit ends it.
class WindowPlaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (m_desktop.Display().isEmpty())
            GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
        ASSERT_TRUE(QFile::exists(BinPath(QStringLiteral("TolvaneQuote"))));
        ASSERT_TRUE(m_sim.ok()) << m_sim.output().constData();
        WriteTestProfile(m_home.path(), m_sim.loginPort());
    }
    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(5000);
        }
    }

    QString ProfilePath() const { return m_home.filePath(QStringLiteral("Quindle/TolvaneQuote.ini")); }
    QString Saved(const char* section) const
    {
        QSettings settings(ProfilePath(), QSettings::IniFormat);
        return settings.value(QString::fromLatin1(section) + QStringLiteral("/WindowPos")).toStringList().join(',');
    }

    // A workspace file of the home folder holding these windows; empty when it cannot be written.
    QString Workspace(const QString& name, const QByteArray& windows) const
    {
        const QString path = m_home.filePath(name + QStringLiteral(".wkf"));
        return tq::test::writeFileBytes(path, "[Workspace]\nFileVersion=1.00\n" + windows) ? path : QString();
    }
    // Starts the program on a workspace of the home folder holding these windows, named name, and
    // waits until the workspace titles the main window.
    ::testing::AssertionResult Start(const QString& name, const QByteArray& text)
    {
        const QString path = Workspace(name, text);
        if (path.isEmpty())
            return ::testing::AssertionFailure() << "no workspace file";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOLVANEQUOTE_HOME"), m_home.path());
        env.insert(QStringLiteral("TOLVANEQUOTE_FEED_USER"), QStringLiteral("trader"));
        env.insert(QStringLiteral("TOLVANEQUOTE_DATA_SERVICE_USER"), QStringLiteral("trader"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_desktop.Display());
        env.remove(QStringLiteral("ASAN_OPTIONS"));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(BinPath(QStringLiteral("TolvaneQuote")), {path});
        if (!m_program.waitForStarted(kHangLimitMs))
            return ::testing::AssertionFailure() << "the program did not start";
        return Titled(name);
    }
    // The workspace of that name titles the main window, which is then given the focus.
    ::testing::AssertionResult Titled(const QString& name)
    {
        if (!waitFor([&] { return m_desktop.Do({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), QLatin1Char('^') + name + QStringLiteral(" - ")}); },
                     kHangLimit))
            return ::testing::AssertionFailure() << "the workspace did not open\n" << m_program.readAll().toStdString();
        if (!m_desktop.Activate(m_program.processId()))
            return ::testing::AssertionFailure() << "the main window could not be activated";
        return ::testing::AssertionSuccess();
    }
    // File > Exit; the program ends with status 0.
    ::testing::AssertionResult Exit()
    {
        if (!m_desktop.Activate(m_program.processId()) || !m_desktop.Keys({QStringLiteral("alt+f"), QStringLiteral("x")}))
            return ::testing::AssertionFailure() << "File > Exit could not be typed";
        if (!m_program.waitForFinished(kHangLimitMs))
            return ::testing::AssertionFailure() << "the program did not end";
        if (m_program.exitStatus() != QProcess::NormalExit || m_program.exitCode() != 0)
            return ::testing::AssertionFailure() << "ended with status " << m_program.exitCode() << "\n"
                                                 << m_program.readAll().toStdString();
        return ::testing::AssertionSuccess();
    }

    // The visible window whose title matches the pattern, as the window system has it: its
    // client area on the screen; empty when there is none.
    QRect Window(const QString& pattern) const
    {
        QByteArray out;
        if (!m_desktop.Do({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern,
                           QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")},
                          &out))
            return {};
        QRect r;
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> kv = line.split('=');
            if (kv.size() != 2)
                continue;
            const int v = kv[1].toInt();
            if (kv[0] == "X")
                r.moveLeft(v);
            else if (kv[0] == "Y")
                r.moveTop(v);
            else if (kv[0] == "WIDTH")
                r.setWidth(v);
            else if (kv[0] == "HEIGHT")
                r.setHeight(v);
        }
        return r;
    }
    QRect MainWindow() const { return Window(QStringLiteral(" - TolvaneQuote")); }
    QByteArray MainWindowId() const
    {
        QByteArray out;
        m_desktop.Do({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      QStringLiteral(" - TolvaneQuote")},
                     &out);
        return out.trimmed();
    }
    // The program's windows on screen, its menus included.
    int VisibleWindows() const
    {
        QByteArray out;
        m_desktop.Do({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                      QString::number(m_program.processId())},
                     &out);
        return int(out.trimmed().split('\n').size());
    }
    // A menu opened by its key, the item so many places below its first chosen with Return, each
    // key once the menu is on screen.
    bool ChooseFromMenu(const QString& menuKey, int below)
    {
        if (!m_desktop.Activate(m_program.processId()))
            return false;
        const int before = VisibleWindows();
        if (!m_desktop.Keys({menuKey}) || !waitFor([&] { return VisibleWindows() > before; }, kHangLimit))
            return false;
        QStringList keys;
        for (int i = 0; i < below; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        return m_desktop.Keys(keys);
    }

    // View > Server Stats, typed; true once the window shows. With no window open the View menu
    // holds the frame's items only: Server Stats is the fifteenth.
    bool OpenServerStats()
    {
        return ChooseFromMenu(QStringLiteral("alt+v"), 14)
            && waitFor([&] { return !Window(kServerStats).isEmpty(); }, kHangLimit);
    }

    static inline const QString kServerStats = QStringLiteral("^Server Stats$");
    Desktop m_desktop;
    dstest::Sim m_sim;
    QTemporaryDir m_home;
    QProcess m_program;
};

// The user's normal rectangle, maximised; a workspace holding a web window opened over it (File >
// Open Workspace) and the web window closed, File > Exit: the profile keeps the rectangle, and
// un-maximised at the next start (a double click on its title bar) the window stands there.
TEST_F(WindowPlaces, TheMainWindowKeepsTheUsersNormalRectangleThroughAWebWindow)
{
    // Maximised (flags 2, shown maximised), normal at 50,60 900x600.
    const QString users = QStringLiteral("2,3,-1,-1,-1,-1,50,60,950,660");
    {
        QSettings profile(ProfilePath(), QSettings::IniFormat);
        profile.setValue("MainFrame/WindowPos", users);
        profile.setValue("AppPreferences/FirstTimeMaximize", "No");   // not the program's first start
    }
    ASSERT_TRUE(Start(QStringLiteral("empty"), {}));
    ASSERT_TRUE(waitFor([&] { return MainWindow().width() == 1600; }, kHangLimit)) << "not maximised";
    const QByteArray before = MainWindowId();
    const QString web = Workspace(QStringLiteral("web"),
                                  "[WebBrowser]\nTitle=Blank\nType=Link\nUrl=about:blank\nWndRect=1,2,300,400\n[/WebBrowser]\n");
    ASSERT_TRUE(m_desktop.Keys({QStringLiteral("ctrl+o")}));
    ASSERT_TRUE(waitFor([&] {
        return m_desktop.Do({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             QStringLiteral("^Open Workspace")});
    }, kHangLimit)) << "no file dialog";
    ASSERT_TRUE(m_desktop.Do({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), web}));
    ASSERT_TRUE(m_desktop.Keys({QStringLiteral("Return")}));
    ASSERT_TRUE(Titled(QStringLiteral("web")));
    // The web page made the main window anew; it stands maximised again.
    ASSERT_TRUE(waitFor([&] { return MainWindowId() != before && MainWindow().width() == 1600; }, kHangLimit))
        << "the main window was not made anew, or does not stand maximised: " << MainWindow().width() << " wide";
    ASSERT_TRUE(m_desktop.Keys({QStringLiteral("alt+w"), QStringLiteral("1"), QStringLiteral("ctrl+F4")}));
    ASSERT_TRUE(Exit());
    EXPECT_EQ(Saved("MainFrame").toStdString(), users.toStdString());

    ASSERT_TRUE(Start(QStringLiteral("empty"), {}));
    ASSERT_TRUE(waitFor([&] { return MainWindow().width() == 1600; }, kHangLimit)) << "not maximised";
    const QRect maximised = MainWindow();
    ASSERT_TRUE(m_desktop.Do({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("800"),
                              QString::number(std::max(2, maximised.top() / 4)), QStringLiteral("click"),
                              QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")}));
    EXPECT_TRUE(waitFor([&] { return MainWindow().size() == QSize(900, 600); }, kHangLimit))
        << "un-maximised at " << MainWindow().x() << "," << MainWindow().y() << " " << MainWindow().width() << "x"
        << MainWindow().height();
    // Where the user left it, on the screen (xdotool reads the client area's place below the
    // title bar; the frame's own place is the profile's).
    const QRect normal = MainWindow();
    EXPECT_LE(std::abs(normal.left() - 50), 10) << normal.left();
    EXPECT_LE(std::abs(normal.top() - 60), 50) << normal.top();
    EXPECT_LT(normal.bottom(), 1000);
    ASSERT_TRUE(Exit());
}

// Server Stats dragged (Alt and the mouse, as the window manager moves any window) and closed by
// the window manager (Alt+F4, as its close button) opens again where it was left; after File >
// Exit the next start opens it there too.
TEST_F(WindowPlaces, ServerStatsOpensWhereTheUserLeftIt)
{
    ASSERT_TRUE(Start(QStringLiteral("empty"), {}));
    ASSERT_TRUE(OpenServerStats());
    QRect opened;
    // Where the window manager put it, once it has settled it.
    ASSERT_TRUE(waitFor([&] {
        const QRect now = Window(kServerStats);
        const bool settled = !now.isEmpty() && now == opened;
        opened = now;
        return settled;
    }, kHangLimit));
    // Dragged with Alt held, a few steps at a time as a hand moves; dragged again should the
    // window manager not have taken the first press as a drag.
    const QPoint to(1150, 700);
    const auto drag = [&] {
        const QPoint grip = Window(kServerStats).center();
        bool typed = m_desktop.Do({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(grip.x()),
                                   QString::number(grip.y())})
            && m_desktop.Do({QStringLiteral("keydown"), QStringLiteral("alt")})
            && m_desktop.Do({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int step = 1; typed && step <= 5; ++step) {
            const QPoint at = grip + (to - grip) * step / 5;
            typed = m_desktop.Do({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                  QString::number(at.y())});
        }
        m_desktop.Do({QStringLiteral("mouseup"), QStringLiteral("1")});
        m_desktop.Do({QStringLiteral("keyup"), QStringLiteral("alt")});
        return typed;
    };
    QRect left;
    ASSERT_TRUE(waitFor([&] {
        if (Window(kServerStats).topLeft() == opened.topLeft() && !drag())
            return false;
        // Where the drag ended, once the window system has settled it.
        const QRect now = Window(kServerStats);
        const bool settled = now == left && now.topLeft() != opened.topLeft();
        left = now;
        return settled;
    }, kHangLimit)) << "the drag did not move it";

    ASSERT_TRUE(m_desktop.Do({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              kServerStats, QStringLiteral("windowactivate"), QStringLiteral("--sync")}));
    ASSERT_TRUE(m_desktop.Keys({QStringLiteral("alt+F4")}));
    ASSERT_TRUE(waitFor([&] { return Window(kServerStats).isEmpty(); }, kHangLimit));
    ASSERT_TRUE(OpenServerStats());
    EXPECT_TRUE(waitFor([&] { return Window(kServerStats) == left; }, kHangLimit))
        << "reopened at " << Window(kServerStats).x() << "," << Window(kServerStats).y() << ", left at " << left.x()
        << "," << left.y();
    ASSERT_TRUE(Exit());
    EXPECT_FALSE(Saved("ServerStats").isEmpty());

    ASSERT_TRUE(Start(QStringLiteral("empty"), {}));
    ASSERT_TRUE(OpenServerStats());
    EXPECT_TRUE(waitFor([&] { return Window(kServerStats) == left; }, kHangLimit))
        << "after a new start at " << Window(kServerStats).x() << "," << Window(kServerStats).y() << ", left at "
        << left.x() << "," << left.y();
    ASSERT_TRUE(Exit());
}

} // namespace
