// The tool windows under a real window manager, whose frame the offscreen platform never draws:
// each, closed and opened again (as at every start), comes back at the very rectangle it was
// saved with, frame included. Runs on its own Xvfb with openbox (skipped where either is
// missing). Memory Stats is tried through the whole program (program_end_test): made here, in
// this process, the window manager places it at the screen's corner.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "app/market_clock.h"
#include "app/monitor_windows.h"
#include "app/server_switch.h"
#include "host/index_toc_dlg.h"
#include "util/dialog_fitting.h"
#include "util/profile.h"
#include "util/profile_widgets.h"
#include "test_support.h"

extern char** environ;

namespace {

// Xvfb and openbox started before the application, which then runs on their display.
pid_t g_server = 0, g_manager = 0;

pid_t Spawn(const QString& program, const std::vector<std::string>& args, posix_spawn_file_actions_t* actions)
{
    std::vector<std::string> all{program.toStdString()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

const bool g_desktop = [] {
    const QString xvfb = tq::test::findProgram(QStringLiteral("Xvfb"));
    const QString openbox = tq::test::findProgram(QStringLiteral("openbox"));
    int fds[2];
    if (xvfb.isEmpty() || openbox.isEmpty() || pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    g_server = Spawn(xvfb, {"-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1200x24", "-nolisten", "tcp"},
                     &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (g_server && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty())
        return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    g_manager = Spawn(openbox, {}, nullptr);
    std::atexit([] {
        for (pid_t pid : {g_manager, g_server})
            if (pid) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    });
    return g_manager != 0;
}();

std::string Text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

class ToolWindowFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_desktop)
            GTEST_SKIP() << "Xvfb or openbox is not installed";
        InstallDialogFitting(qApp);   // as the program does
        InstallShownAgainPlacement(qApp);
        // The window manager is up once it frames a window mapped after it started.
        ASSERT_TRUE(tq::test::waitFor([&] {
            QDialog probe;
            probe.show();
            return tq::test::waitFor([&] { return Framed(&probe); }, std::chrono::seconds(5));
        }, std::chrono::seconds(60)));
    }
    // Framed at its own size: on a busy machine the frame can be read while the window is still
    // the 1x1 placeholder the window system mapped first.
    static bool Framed(const QWidget* w)
    {
        return w->isVisible() && w->frameGeometry() != w->geometry() && w->width() > 1 && w->height() > 1
            && w->frameGeometry().contains(w->geometry());
    }
    // Shown, framed, and its place given back in full (no fitting left to do).
    static bool Settled(const QWidget* w)
    {
        return Framed(w) && !w->findChild<QObject*>(QStringLiteral("FrameKnownFit"), Qt::FindDirectChildrenOnly);
    }
};

// Each window closed and opened three times keeps the rectangle it was first saved with to the
// pixel, and stands where it was left.
TEST_F(ToolWindowFrameTest, AToolWindowOpenedAgainKeepsItsRectangleToThePixel)
{
    // Made, then shown over the main window once it is up, as in the program.
    const auto Shown = [](QWidget* w) {
        w->show();
        return w;
    };
    QWidget mainWindow;
    mainWindow.setGeometry(100, 100, 1200, 900);
    mainWindow.show();
    ASSERT_TRUE(tq::test::waitFor([&] { return Framed(&mainWindow); }));
    const struct {
        const char* section;
        std::function<QWidget*()> make;
    } cases[] = {
        {"MarketClock", [&] { return Shown(new CMarketClockDlg(&mainWindow, false)); }},
        {"DebugWindow", [&] { return new CDebugWindowDlg(&mainWindow); }},
        {"ServerStats", [&] { return Shown(new CServerStatsDlg(&mainWindow)); }},
    };
    for (const auto& c : cases) {
        const QString section = QString::fromLatin1(c.section);
        WriteProfileString(section, QStringLiteral("WindowPos"), QStringLiteral("0,1,-1,-1,-1,-1,500,300,800,500"));
        QString first;
        for (int start = 1; start <= 4; ++start) {
            std::unique_ptr<QWidget> w(c.make());
            ASSERT_TRUE(tq::test::waitFor([&] { return Settled(w.get()); })) << c.section;
            // The window manager moves it a moment later.
            EXPECT_TRUE(tq::test::waitFor([&] { return w->frameGeometry().topLeft() == QPoint(500, 300); }))
                << c.section << ", start " << start << ": " << Text(w->frameGeometry());
            w.reset();   // saves its place
            const QString saved = GetProfileString(section, QStringLiteral("WindowPos"));
            if (start == 1)
                first = saved;
            EXPECT_EQ(saved.toStdString(), first.toStdString()) << c.section << ", start " << start;
        }
    }
}

// A window closed by the user that stays alive (hidden) and is shown again stands where it stood,
// frame and all, however often: showing it again never places it anew.
TEST_F(ToolWindowFrameTest, AWindowClosedAndShownAgainStandsWhereItStood)
{
    QWidget mainWindow;
    mainWindow.setGeometry(100, 100, 1200, 900);
    mainWindow.show();
    ASSERT_TRUE(tq::test::waitFor([&] { return Framed(&mainWindow); }));
    const auto byCloseButton = [](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton); };
    const auto byWindowManager = [](QWidget* w) { w->close(); };
    const struct {
        const char* name;
        std::function<QWidget*()> make;
        std::function<void(QWidget*)> close;
    } cases[] = {
        {"Index TOC", [&] { return new CIndexTocDlg(&mainWindow); }, byCloseButton},
        {"Index TOC closed by its frame", [&] { return new CIndexTocDlg(&mainWindow); }, byWindowManager},
        {"market clock", [&] { return new CMarketClockDlg(&mainWindow, false); }, byWindowManager},
        {"Memory Stats", [&] { return new CMemoryStatsDlg(&mainWindow, false); }, byWindowManager},
        {"Debug window", [&] { return new CDebugWindowDlg(&mainWindow, false); }, byWindowManager},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QWidget> w(c.make());
        w->show();
        w->raise();
        ASSERT_TRUE(tq::test::waitFor([&] { return Settled(w.get()); }))
            << c.name << ": frame " << Text(w->frameGeometry()) << ", client " << Text(w->geometry())
            << (w->findChild<QObject*>(QStringLiteral("FrameKnownFit"), Qt::FindDirectChildrenOnly) ? ", fit pending" : "")
            << (w->windowHandle() && w->windowHandle()->isExposed() ? ", exposed" : ", not exposed");
        // Where the window manager leaves it.
        QRect first;
        ASSERT_TRUE(tq::test::waitFor([&] {
            const QRect now = w->frameGeometry();
            QTest::qWait(200);
            first = w->frameGeometry();
            return now == first;
        })) << c.name;
        for (int round = 1; round <= 3; ++round) {
            c.close(w.get());
            ASSERT_TRUE(tq::test::waitFor([&] { return w->isHidden(); })) << c.name;
            w->show();   // as its menu command shows it again
            w->raise();
            ASSERT_TRUE(tq::test::waitFor([&] { return Settled(w.get()); })) << c.name;
            QTest::qWait(200);   // the window manager's last move, if any, comes a moment later
            EXPECT_TRUE(tq::test::waitFor([&] { return w->frameGeometry() == first; }, std::chrono::seconds(3)))
                << c.name << ", round " << round << ": " << Text(w->frameGeometry()) << " after " << Text(first);
        }
    }
}

// A window put at a rectangle and resized while the window manager is still framing it (a title
// or layout fit at its show) stands where it was put, widened about its centre: not where Qt read
// it while the frame was being made (the screen's corner), nor with its client area given the
// frame's room.
TEST_F(ToolWindowFrameTest, AWindowResizedAsItIsFramedStandsWhereItWasPut)
{
    const struct {
        const char* name;
        QRect put;
        int widen;
        QRect expected;   // the frame
    } cases[] = {
        {"not resized", QRect(500, 300, 300, 200), 0, QRect(500, 300, 300, 200)},
        {"widened", QRect(500, 300, 300, 200), 40, QRect(480, 300, 340, 200)},
        {"widened at the right edge", QRect(1300, 300, 300, 200), 40, QRect(1260, 300, 340, 200)},
        {"widened at the corner", QRect(0, 0, 300, 200), 40, QRect(0, 0, 340, 200)},
    };
    for (const auto& c : cases) {
        for (int round = 1; round <= 3; ++round) {
            QDialog w;
            MoveToSavedWindowRect(&w, c.put);
            w.show();
            if (c.widen)
                ResizeWhereItStands(&w, w.size() + QSize(c.widen, 0));
            ASSERT_TRUE(tq::test::waitFor([&] { return Settled(&w); })) << c.name;
            EXPECT_TRUE(tq::test::waitFor([&] { return w.frameGeometry() == c.expected; }))
                << c.name << ", round " << round << ": " << Text(w.frameGeometry());
            EXPECT_EQ(SavedWindowRect(&w), c.expected) << c.name;
        }
    }
}

} // namespace
