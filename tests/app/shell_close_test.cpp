// Closing the program while other programs hold expression objects: the frame hides and the
// program waits for the last release; a termination signal does not wait. In a test process of
// its own, since it runs the application's event loop.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QProcess>
#include <QGuiApplication>
#include <QMdiArea>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "app/main_frame.h"
#include "app/visual_options.h"
#include "util/message_boxes.h"
#include "framework/workspace_file.h"
#include "util/profile.h"
#include "formula/expression_object.h"
#include "formula/expression_object_server.h"
#include "framework/shell_hooks.h"
#include "sheets/position_dlg.h"
#include "test_support.h"
#include "stand_in_doc.h"

// The shell runs here without the subsystems: every document type opens a stand-in.
static ::testing::Environment* const g_standIns = ::testing::AddGlobalTestEnvironment(new StandInDocuments);

namespace {

// Another program's expression object keeps the program alive: the close hides the frame and
// leaves the destroy steps until the last object goes; a termination signal does not wait.
TEST(ShellClose, ClosingWaitsForOtherProgramsExpressionObjects)
{
    ClearModifiedFlags();
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.show();
    auto* first = new ExpressionObject;
    auto* second = new ExpressionObject;
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.IsWaitingForClients());
    EXPECT_FALSE(frame.isVisible());
    EXPECT_FALSE(frame.IsDestroyed());
    delete first;   // one still held
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame.close());
    EXPECT_FALSE(frame.IsDestroyed());
    delete second;
    ASSERT_TRUE(tq::test::waitFor([&] { return frame.IsDestroyed(); }));
    EXPECT_FALSE(frame.IsWaitingForClients());
    // Objects of a later session no longer reach the destroyed frame.
    delete new ExpressionObject;
    QCoreApplication::processEvents();
}

// A program that created an expression object over the bus and then ended without Release holds
// nothing: the closing program waits for it only while it is on the bus. On a private session
// bus, never the user's own.
TEST(ShellClose, AClientThatLeavesTheBusNoLongerHoldsTheClosingProgram)
{
    if (qEnvironmentVariable("TQ_PRIVATE_SESSION_BUS") != "1") {
        const QString runner = tq::test::findProgram("dbus-run-session");
        ASSERT_FALSE(runner.isEmpty()) << "dbus-run-session missing";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TQ_PRIVATE_SESSION_BUS", "1");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(runner, {"--", QCoreApplication::applicationFilePath(),
                         "--gtest_filter=ShellClose.AClientThatLeavesTheBusNoLongerHoldsTheClosingProgram"});
        ASSERT_TRUE(p.waitForFinished(50000));
        const QByteArray out = p.readAll();
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }

    ClearModifiedFlags();
    CExpressionObjectServer server;
    ASSERT_TRUE(server.Register());
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.show();
    {
        const QString name = "tq-test-client";
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        ASSERT_TRUE(client.isConnected());
        QDBusPendingCall created = client.asyncCall(QDBusMessage::createMethodCall(
            CExpressionObjectServer::kServiceName, CExpressionObjectServer::kFactoryPath,
            "SkellanQuote.ExpressionObject.Factory", "Create"));
        ASSERT_TRUE(tq::test::waitFor([&] { return created.isFinished(); }));
        ASSERT_EQ(created.reply().type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(ExpressionObject::LiveCount(), 1);

        EXPECT_FALSE(frame.close());
        EXPECT_TRUE(frame.IsWaitingForClients());
        EXPECT_FALSE(frame.isVisible());
        EXPECT_FALSE(frame.IsDestroyed());
        QDBusConnection::disconnectFromBus(name);   // the client ends, never calling Release
    }
    EXPECT_TRUE(tq::test::waitFor([&] { return frame.IsDestroyed(); }, std::chrono::seconds(20)));
    EXPECT_EQ(ExpressionObject::LiveCount(), 0);
    EXPECT_FALSE(frame.IsWaitingForClients());
}

// The Position window goes with the frame's other tool windows, before the plug-ins are released
// and long before the frame's destroy steps take the services it reads.
TEST(ShellClose, ThePositionWindowGoesWithTheOtherToolWindows)
{
    ClearModifiedFlags();
    IMainFrame::SetPositionsWindowMaker([](QWidget* parent) -> QWidget* { return OpenPositionWindow(parent); });
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.show();
    QPointer<QWidget> positions = frame.GetPositionsWindow();
    ASSERT_TRUE(positions);
    bool goneBeforePlugins = false;
    GetPluginHostHooks().releaseLoadedPlugins = [&] { goneBeforePlugins = !positions && !PositionWindow(); };
    EXPECT_TRUE(frame.close());
    EXPECT_TRUE(goneBeforePlugins);
    EXPECT_TRUE(frame.IsDestroyed());
    EXPECT_FALSE(positions);
    GetPluginHostHooks().releaseLoadedPlugins = {};
    IMainFrame::SetPositionsWindowMaker({});
}

// In the program's event loop: the hidden frame does not end it, the last release does.
TEST(ShellClose, TheLastReleaseEndsTheEventLoopOfAClosedProgram)
{
    ClearModifiedFlags();
    ASSERT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.show();
    auto* held = new ExpressionObject;
    bool ranHidden = false;
    QTimer::singleShot(0, &frame, [&] {
        frame.close();
        QTimer::singleShot(0, [&] {
            ranHidden = frame.IsWaitingForClients() && !frame.isVisible();
            delete held;
        });
    });
    QTimer guard;   // only so that a fault cannot hang the run
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(30000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(ranHidden);
    EXPECT_TRUE(frame.IsDestroyed());
}

// An automation start never shows its frame: a termination signal's close still ends the loop.
TEST(ShellClose, AFrameThatNeverShowedEndsTheEventLoopWhenClosed)
{
    ClearModifiedFlags();
    ASSERT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    QTimer::singleShot(0, &frame, [&] { frame.CloseForExit(); });
    QTimer guard;   // only so that a fault cannot hang the run
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(frame.IsDestroyed());
}

TEST(ShellClose, ClosingForExitDoesNotWaitForExpressionObjects)
{
    ClearModifiedFlags();
    for (bool waitingFirst : {false, true}) {
        CMainFrame frame;
        ASSERT_TRUE(frame.LoadFrame());
        frame.show();
        ExpressionObject held;
        if (waitingFirst) {
            EXPECT_FALSE(frame.close());
            ASSERT_TRUE(frame.IsWaitingForClients());
        }
        frame.CloseForExit();
        EXPECT_TRUE(frame.IsDestroyed()) << waitingFirst;
        EXPECT_FALSE(frame.IsWaitingForClients());
    }
}

// A termination signal closes as the user would (the save question may cancel it); a repeated
// one closes without asking, so an unanswerable question cannot keep the program alive.
TEST(ShellClose, ClosingForExitWithoutQuestionsSkipsTheWorkspaceQuestion)
{
    ClearModifiedFlags();
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.show();
    QMdiArea area;
    CDocManager manager{&area};
    manager.Template(DocKind::Notepad)->OpenDocumentFile(QString());
    SetWorkspaceChangedFlag(true);
    ASSERT_TRUE(IsWorkspaceModified());
    MessageBoxRecorder boxes;
    boxes.defaultAnswer = QMessageBox::Cancel;
    frame.CloseForExit();
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(frame.IsDestroyed());
    frame.CloseForExit(true);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(frame.IsDestroyed());
    CloseAllWindows();
    ClearModifiedFlags();
}

// The look options the bars' state carries ("ControlBarCaption", "GradientCaption",
// "TabFlatBorders" in section "MainFrame") are read when the frame starts and written back when it
// closes: a first close writes their defaults, and stored values come back as they stood, except
// the gradient flag, which is read only while captions are on and is 0 while they are off. What
// one start and close wrote, the next writes again.
TEST(ShellClose, TheBarsLookOptionsAreWrittenBackAsTheyWereRead)
{
    const char* const keys[] = {"ControlBarCaption", "GradientCaption", "TabFlatBorders"};
    // The lines of the options in the profile file, in the order above ("-" for a missing one).
    const auto storedLines = [&] {
        FlushProfile();
        QFile file(ProfilePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        std::string shown, section;
        for (const char* key : keys) {
            std::string found = "-";
            for (const QByteArray& line : lines) {
                if (line.startsWith('['))
                    section = line.trimmed().toStdString();
                else if (section == "[MainFrame]" && line.startsWith(QByteArray(key) + '='))
                    found = line.trimmed().toStdString();
            }
            shown += (shown.empty() ? "" : " ") + found;
        }
        return shown;
    };
    const struct { const char* stored[3]; const char* written; } cases[] = {
        {{nullptr, nullptr, nullptr}, "ControlBarCaption=0 GradientCaption=0 TabFlatBorders=0"},
        {{"1", "1", "1"}, "ControlBarCaption=1 GradientCaption=1 TabFlatBorders=1"},
        {{"0", "1", "0"}, "ControlBarCaption=0 GradientCaption=0 TabFlatBorders=0"},
        {{nullptr, "1", "1"}, "ControlBarCaption=0 GradientCaption=0 TabFlatBorders=1"},
        {{"1", "0", "1"}, "ControlBarCaption=1 GradientCaption=0 TabFlatBorders=1"},
        {{"1", nullptr, "0"}, "ControlBarCaption=1 GradientCaption=0 TabFlatBorders=0"},
        {{"2", "1", "0"}, "ControlBarCaption=2 GradientCaption=1 TabFlatBorders=0"},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i) {
            if (c.stored[i])
                WriteProfileString(QStringLiteral("MainFrame"), QLatin1String(keys[i]), QLatin1String(c.stored[i]));
            else
                RemoveProfileEntry(QStringLiteral("MainFrame"), QLatin1String(keys[i]));
        }
        for (const char* start : {"first", "second"}) {
            VisualOptions() = {7, 7, 7};   // what a frame that read nothing would write back
            ClearModifiedFlags();
            CMainFrame frame;
            ASSERT_TRUE(frame.LoadFrame());
            frame.show();
            frame.CloseForExit();
            ASSERT_TRUE(frame.IsDestroyed());
            EXPECT_EQ(storedLines(), c.written) << c.written << ", " << start << " start";
        }
    }
}

} // namespace
