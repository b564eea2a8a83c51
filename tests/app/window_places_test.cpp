// The program keeps where the user put its windows, as a user meets it under a desktop (Xvfb with
// openbox): the main window's normal rectangle survives a web window (whose page makes the main
// window's native window anew) and File > Exit, and comes back when the user un-maximises it at
// the next start; Server Stats, dragged by its title bar and closed by the window manager, opens
// again where it was left, and again after File > Exit and a new start.
//
// Skipped where Xvfb, openbox or xdotool is missing.
#include "tests/app/program_desktop.h"
#include "tests/marketdata/ds_sim_process.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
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
        if (!m_desktop.Installed())
            GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
        ASSERT_TRUE(m_desktop.Up());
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
    // waits until the workspace titles the main window and the start-up has ended.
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
        if (::testing::AssertionResult titled = Titled(name); !titled)
            return titled;
        return m_desktop.StartUpShown(m_program.processId(), m_home.path());
    }
    // The workspace of that name titles the main window, which is then given the focus.
    ::testing::AssertionResult Titled(const QString& name)
    {
        if (!waitFor([&] { return m_desktop.Do({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), QLatin1Char('^') + QRegularExpression::escape(name + QStringLiteral(".wkf")) + QStringLiteral(" - ")}); },
                     kHangLimit))
            return ::testing::AssertionFailure() << "the workspace did not open\n" << m_program.readAll().toStdString();
        if (!m_desktop.Activate(m_program.processId()))
            return ::testing::AssertionFailure() << "the main window could not be activated";
        return ::testing::AssertionSuccess();
    }
    // A workspace holding a web window, opened as the user opens one: Ctrl+O, its name typed into
    // the file dialog, Return.
    ::testing::AssertionResult OpenWebWorkspace()
    {
        const QString web = Workspace(QStringLiteral("web"),
                                      "[WebBrowser]\nTitle=Blank\nType=Link\nUrl=about:blank\nWndRect=1,2,300,400\n[/WebBrowser]\n");
        if (web.isEmpty() || !m_desktop.Keys({QStringLiteral("ctrl+o")}))
            return ::testing::AssertionFailure() << "Ctrl+O could not be typed";
        if (!waitFor([&] {
                return m_desktop.Do({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     QStringLiteral("^Open Workspace")});
            }, kHangLimit))
            return ::testing::AssertionFailure() << "no file dialog";
        if (!m_desktop.Do({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), web})
            || !m_desktop.Keys({QStringLiteral("Return")}))
            return ::testing::AssertionFailure() << "the file name could not be typed";
        return Titled(QStringLiteral("web"));
    }
    // File > Exit; the program ends with status 0.
    ::testing::AssertionResult Exit()
    {
        if (!m_desktop.Activate(m_program.processId()) || !m_desktop.Keys({QStringLiteral("alt+f"), QStringLiteral("x")}))
            return ::testing::AssertionFailure() << "File > Exit could not be typed";
        if (!m_program.waitForFinished(kHangLimitMs)) {
            const QString shot = QDir::temp().filePath(QStringLiteral("window_places_exit_%1.png").arg(m_program.processId()));
            Screenshot().save(shot);
            return ::testing::AssertionFailure() << "the program did not end; the screen: " << shot.toStdString();
        }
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
    // A menu opened by its key, the item so many places below its first chosen with Return, each
    // key once the menu is on screen: a window of the program with no title of its own, which the
    // toolkit names after the program.
    ::testing::AssertionResult ChooseFromMenu(const QString& menuKey, int below)
    {
        if (!m_desktop.Activate(m_program.processId()))
            return ::testing::AssertionFailure() << "the main window could not be activated";
        if (!m_desktop.Keys({menuKey}))
            return ::testing::AssertionFailure() << menuKey.toStdString() << " could not be typed";
        // The open menu is the program's one visible window without a title (its class names it).
        if (!waitFor([&] { return m_desktop.Shows(m_program.processId(), QStringLiteral("^$")); }, kHangLimit))
            return ::testing::AssertionFailure() << "no menu on " << menuKey.toStdString();
        QStringList keys;
        for (int i = 0; i < below; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        if (!m_desktop.Keys(keys))
            return ::testing::AssertionFailure() << "the menu's keys could not be typed";
        return ::testing::AssertionSuccess();
    }

    // View > Server Stats, typed; true once the window shows. With no window open the View menu
    // holds the frame's items only: Server Stats is the fifteenth.
    ::testing::AssertionResult OpenServerStats()
    {
        if (::testing::AssertionResult chosen = ChooseFromMenu(QStringLiteral("alt+v"), 14); !chosen)
            return chosen;
        if (!waitFor([&] { return !Window(kServerStats).isEmpty(); }, kHangLimit))
            return ::testing::AssertionFailure() << "Server Stats did not show";
        return ::testing::AssertionSuccess();
    }

    // A client area that fills a frame of that size, less the window manager's borders and
    // title bar.
    static bool InsideFrameOf(const QRect& client, const QSize& frame)
    {
        return client.width() <= frame.width() && client.width() >= frame.width() - 12
            && client.height() <= frame.height() && client.height() >= frame.height() - 40;
    }
    // A double click on the main window's title bar: maximised it stands normal, normal it
    // stands maximised; true once the window system has it so.
    bool ToggleMaximized()
    {
        const QRect before = MainWindow();
        const bool wasMaximized = before.width() == kScreen.width();
        // xdotool reads the client area's top one title bar's height low under openbox (19
        // pixels): the title bar's middle is about 28 above what it reads.
        const QPoint title(before.center().x(), std::max(2, before.top() - 28));
        if (!m_desktop.Do({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(title.x()),
                           QString::number(title.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                           QStringLiteral("2"), QStringLiteral("1")}))
            return false;
        return waitFor([&] { return (MainWindow().width() == kScreen.width()) != wasMaximized; }, kHangLimit);
    }
    // The main window's normal rectangle stored at the last exit (the frame's: left, top, right,
    // bottom) and whether it was maximised then.
    QString SavedRect(const char* section) const { return Saved(section).section(QLatin1Char(','), 6); }
    bool SavedMaximized(const char* section) const { return Saved(section).section(QLatin1Char(','), 0, 0) == "2"; }

    // What the screen shows, as the user sees it.
    QImage Screenshot() const
    {
        const QString path = m_home.filePath(QStringLiteral("screen.png"));
        QProcess grab;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_desktop.Display());
        grab.setProcessEnvironment(env);
        grab.start(tq::test::findProgram(QStringLiteral("import")),
                   {QStringLiteral("-window"), QStringLiteral("root"), path});
        if (!grab.waitForFinished(kHangLimitMs) || grab.exitCode() != 0)
            return {};
        return QImage(path);
    }

    static inline const QSize kScreen{1600, 1000};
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
    ASSERT_TRUE(OpenWebWorkspace());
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
    // The stored rectangle is the frame's: the client area is that less the window manager's
    // frame (its borders and title bar).
    EXPECT_TRUE(waitFor([&] { return InsideFrameOf(MainWindow(), QSize(900, 600)); }, kHangLimit))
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
    // Where the window manager put it: it places a window before it maps it.
    const QRect opened = Window(kServerStats);
    ASSERT_FALSE(opened.isEmpty());
    // Dragged by its middle with Alt held, a few steps at a time as a hand moves. The window
    // manager starts the drag at the first step it handles and moves the window at the next: it
    // has handled the first before the others are typed, or a window manager kept waiting by a
    // busy machine would find them all at once, start the drag at the last and leave the window
    // where it stood. The button and Alt are let go whatever happened.
    const QPoint grip = opened.center();
    const QPoint to(1150, 700);
    bool typed = m_desktop.Do({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(grip.x()),
                               QString::number(grip.y())})
        && m_desktop.Do({QStringLiteral("keydown"), QStringLiteral("alt")})
        && m_desktop.Do({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; typed && step <= 5; ++step) {
        const QPoint at = grip + (to - grip) * step / 5;
        typed = m_desktop.Do({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                              QString::number(at.y())})
            && (step > 1 || m_desktop.Handled());
    }
    typed = m_desktop.Do({QStringLiteral("mouseup"), QStringLiteral("1")}) && typed;
    typed = m_desktop.Do({QStringLiteral("keyup"), QStringLiteral("alt")}) && typed;
    ASSERT_TRUE(typed) << "the drag could not be typed";
    // It stands where the drag left it once the window manager has moved it as far as the
    // pointer went.
    const QRect left = opened.translated(to - grip);
    ASSERT_TRUE(waitFor([&] { return Window(kServerStats) == left; }, kHangLimit))
        << "dragged to " << Window(kServerStats).x() << "," << Window(kServerStats).y() << ", the pointer went to "
        << left.x() << "," << left.y();

    ASSERT_TRUE(m_desktop.Do({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              kServerStats, QStringLiteral("windowactivate"), QStringLiteral("--sync")}));
    ASSERT_TRUE(m_desktop.Keys({QStringLiteral("alt+F4")}));
    ASSERT_TRUE(waitFor([&] { return Window(kServerStats).isEmpty(); }, kHangLimit));
    ASSERT_TRUE(OpenServerStats());
    ASSERT_TRUE(waitFor([&] { return Window(kServerStats) == left; }, kHangLimit))
        << "reopened at " << Window(kServerStats).x() << "," << Window(kServerStats).y() << ", left at " << left.x()
        << "," << left.y();
    ASSERT_TRUE(Exit());
    EXPECT_FALSE(Saved("ServerStats").isEmpty());

    ASSERT_TRUE(Start(QStringLiteral("empty"), {}));
    ASSERT_TRUE(OpenServerStats());
    ASSERT_TRUE(waitFor([&] { return Window(kServerStats) == left; }, kHangLimit))
        << "after a new start at " << Window(kServerStats).x() << "," << Window(kServerStats).y() << ", left at "
        << left.x() << "," << left.y();
    ASSERT_TRUE(Exit());
}

// The user's normal rectangle, maximised at the exit, through three runs: in each the user
// un-maximises the window (it stands at the rectangle) and maximises it again before File > Exit;
// a fourth run ends with the window normal. The profile holds the same rectangle after every run:
// the rectangle stored is the one applied, maximised or not; and the tool windows' places and the
// bars' layout read back the same.
TEST_F(WindowPlaces, TheMainWindowsRectangleIsTheSameAfterEveryRun)
{
    const QString users = QStringLiteral("2,3,-1,-1,-1,-1,50,60,950,660");
    {
        QSettings profile(ProfilePath(), QSettings::IniFormat);
        profile.setValue("MainFrame/WindowPos", users);
        profile.setValue("AppPreferences/FirstTimeMaximize", "No");
    }
    const QString rect = QStringLiteral("50,60,950,660");
    // What else the runs store of places: the tool windows shown at every start, where the
    // window manager put them at the first, and the bars' layout.
    const char* const others[] = {"MarketClock/WindowPos", "MemoryStats/WindowPos", "MainFrame/BarState"};
    QStringList firstRun;
    for (int run = 1; run <= 4; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(Start(QStringLiteral("empty"), {}));
        ASSERT_TRUE(waitFor([&] { return MainWindow().width() == kScreen.width(); }, kHangLimit)) << "not maximised";
        ASSERT_TRUE(ToggleMaximized()) << "not un-maximised";
        EXPECT_TRUE(waitFor([&] {
            const QRect normal = MainWindow();
            return normal.left() >= 50 && normal.top() >= 60 && InsideFrameOf(normal, QSize(900, 600));
        }, kHangLimit)) << "un-maximised at " << MainWindow().x() << "," << MainWindow().y() << " "
                        << MainWindow().width() << "x" << MainWindow().height();
        if (run < 4) {
            ASSERT_TRUE(ToggleMaximized()) << "not maximised again";
        }
        ASSERT_TRUE(Exit());
        EXPECT_EQ(SavedRect("MainFrame").toStdString(), rect.toStdString());
        EXPECT_EQ(SavedMaximized("MainFrame"), run < 4);
        QSettings profile(ProfilePath(), QSettings::IniFormat);
        QStringList stored;
        for (const char* key : others)
            stored << profile.value(QLatin1String(key)).toStringList().join(',');
        if (run == 1)
            firstRun = stored;
        for (int i = 0; i < int(std::size(others)); ++i) {
            EXPECT_FALSE(stored[i].isEmpty()) << others[i];
            // The bars' layout holds the window's size as it stood at the exit (Qt's own record):
            // compared between exits in one state.
            if (run == 4 && i == 2)
                continue;
            EXPECT_EQ(stored[i].toStdString(), firstRun[i].toStdString()) << others[i];
        }
    }
}

// On the program's first start the main window is maximised; a web window opened in it makes the
// main window's native window anew. The main window stands maximised again and is laid out over
// the whole of it: the window area reaches down to the status bar at the bottom of the screen,
// as before the web window, not only the top-left part of it.
TEST_F(WindowPlaces, AWebWindowLeavesTheMaximisedMainWindowLaidOutWhole)
{
    ASSERT_TRUE(Start(QStringLiteral("empty"), {}));
    ASSERT_TRUE(waitFor([&] { return MainWindow().width() == kScreen.width(); }, kHangLimit)) << "not maximised";
    const QByteArray before = MainWindowId();
    // The window area's own colour, high in it (no window there), and the point low in it that
    // must show the same once the window is laid out whole.
    const QPoint high(kScreen.width() / 2, kScreen.height() / 3);
    const QPoint low(kScreen.width() / 2, kScreen.height() - 80);
    const auto wholeAreaShown = [&] {
        const QImage screen = Screenshot();
        return !screen.isNull() && screen.pixel(high) == screen.pixel(low);
    };
    ASSERT_FALSE(Screenshot().isNull()) << "no screenshot";
    ASSERT_TRUE(waitFor(wholeAreaShown, kHangLimit)) << "the window area does not fill the maximised window";
    ASSERT_TRUE(OpenWebWorkspace());
    ASSERT_TRUE(waitFor([&] { return MainWindowId() != before && MainWindow().width() == kScreen.width(); }, kHangLimit))
        << "the main window was not made anew, or does not stand maximised";
    // Laid out once the window system has it maximised: the first answer after that is the one.
    EXPECT_TRUE(waitFor(wholeAreaShown, kHangLimit)) << "the window area stays in the top-left part of the window";
    ASSERT_TRUE(Exit());
}

} // namespace

