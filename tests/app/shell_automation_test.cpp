// The automation object "SkellanQuote.ComInterface" over D-Bus (in a private session bus) and
// through its plain C interface, and the registered-message exchange on the bus.
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/app_commands.h"
#include "app/app_shell.h"
#include "framework/base_frame.h"
#include "framework/auto_proxy.h"
#include "app/main_frame.h"
#include "plugin-sdk/include/tq_plugin_sdk.h"
#include "framework/doc_template.h"
#include "stand_in_doc.h"
#include "framework/registered_messages.h"
#include "app/symbol_bar.h"
#include "framework/symbol_link_hub.h"
#include "util/app_preferences.h"
#include "util/draw_helpers.h"
#include "linked_documents_test.h"
#include "test_support.h"

// What the broker program hears of the menus: "menu index systemMenu", one line per notice.
class MenuNoticeRecorder : public QObject {
    Q_OBJECT
public slots:
    void onInitMenuPopup(const QString& menu, int index, bool systemMenu)
    {
        notices << QStringLiteral("%1 %2 %3").arg(menu).arg(index).arg(systemMenu ? 1 : 0);
    }

public:
    QStringList notices;
};

// The shell runs here without the subsystems: every document type opens a stand-in.
static ::testing::Environment* const g_standIns = ::testing::AddGlobalTestEnvironment(new StandInDocuments);

namespace {

// Re-runs this test program inside its own session bus before main(), so nothing here ever
// talks to the user's real session bus.
struct PrivateSessionBus {
    PrivateSessionBus()
    {
        if (std::getenv("TQ_PRIVATE_DBUS"))
            return;
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::vector<std::string> args;
        for (std::string a; std::getline(in, a, '\0');)
            args.push_back(a);
        char exe[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0 || args.empty())
            return;
        setenv("TQ_PRIVATE_DBUS", "1", 1);
        std::vector<char*> argv{const_cast<char*>("dbus-run-session"), const_cast<char*>("--"), exe};
        for (size_t i = 1; i < args.size(); ++i)
            argv.push_back(args[i].data());
        argv.push_back(nullptr);
        execvp("dbus-run-session", argv.data());
        unsetenv("TQ_PRIVATE_DBUS");   // no dbus-run-session: the bus tests skip
    }
} g_privateBus;

bool PrivateBus()
{
    return std::getenv("TQ_PRIVATE_DBUS") && QDBusConnection::sessionBus().isConnected();
}

// Runs gdbus without blocking the event loop that serves the call; its standard output.
QString Gdbus(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("gdbus"), args);
    if (!tq::test::waitFor([&] { return p.state() == QProcess::NotRunning; }))
        p.kill();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString Call(const QString& method, const QStringList& params = {})
{
    return Gdbus(QStringList{"call", "--session", "--dest", CAutoProxy::kProgId, "--object-path",
                             CAutoProxy::kObjectPath, "--method",
                             QStringLiteral("SkellanQuote.ComInterface.") + method} + params);
}

class AutomationTest : public LinkedDocumentsTest {
protected:
    void SetUp() override
    {
        LinkedDocumentsTest::SetUp();
        CAutoProxy::Services() = AutomationServices();
    }
    void TearDown() override
    {
        LinkedDocumentsTest::TearDown();
        CAutoProxy::Services() = AutomationServices();
    }
};

TEST_F(AutomationTest, AnswersGdbusCalls)
{
    if (!PrivateBus())
        GTEST_SKIP() << "dbus-run-session is not available";
    ASSERT_TRUE(CAutoProxy::Instance()->RegisterOnSessionBus());
    auto* chart = qobject_cast<CStandInDoc*>(manager.Template(DocKind::Chart)->OpenDocumentFile(QString()));

    EXPECT_EQ(Call("SetSymbol", {"MSFT"}), "()");
    EXPECT_EQ(Call("GetSymbol"), "('MSFT',)");
    EXPECT_EQ(Call("SetInterval", {"15"}), "()");
    EXPECT_EQ(Call("GetInterval"), "('15',)");
    EXPECT_EQ(chart->Symbol(), "MSFT");
    EXPECT_EQ(chart->Interval(), "15");
    EXPECT_EQ(Call("SetSymbolSIS", {"IBM", "3"}), "()");
    EXPECT_EQ(hub.CurrentSymbol(), "IBM");
    EXPECT_EQ(chart->Symbol(), "IBM");

    QStringList alerts;
    CAutoProxy::Services().broadcastAlert = [&](int, const QString& a, const QString& b, uint32_t c1, uint32_t) {
        alerts << a + "|" + b + "|" + QString::number(c1, 16);
    };
    Call("DoAlert", {"Cross", "MSFT"});
    EXPECT_EQ(alerts, QStringList{"Cross|MSFT|ff000000"});

    // A name that leaves the broadcast folder is refused before anything is fetched.
    int fetches = 0;
    CAutoProxy::Services().remoteGetFile = [&](const QString&, const QString&, const QString&, QString*) { return ++fetches > 0; };
    Call("ReceiveSkellanCast", {"../../etc/passwd"});
    EXPECT_EQ(fetches, 0);
    CAutoProxy::Instance()->UnregisterFromSessionBus();
}

TEST_F(AutomationTest, ExchangeTakesSymbolsFromTheBusAndSendsToTheChartingProgram)
{
    if (!PrivateBus())
        GTEST_SKIP() << "dbus-run-session is not available";
    g_AppPreferences.SisReceive = 0;
    g_AppPreferences.SisSend = 0;
    CRegisteredMessages exchange;
    ASSERT_TRUE(exchange.Connect());

    Gdbus({"emit", "--session", "--object-path", "/Vederoz", "--signal",
           "SkellanQuote.RegisteredMessage.VEDEROZ_EXPR_SEND", "QQQ,x"});
    ASSERT_TRUE(tq::test::waitFor([&] { return hub.CurrentSymbol() == "QQQ"; }));

    // The charting program: a second connection owning its bus name.
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "charting");
    ASSERT_TRUE(peer.registerService(CRegisteredMessages::kChartingBusName));
    QLineEdit received;   // its setText slot records what the charting program receives
    ASSERT_TRUE(peer.connect(QString(), QString(), CRegisteredMessages::kInterface,
                             "VEDEROZ_EXPR_RECEIVE", &received, SLOT(setText(QString))));
    hub.SetSymbolFromBar("SPY", 0, 2);
    EXPECT_EQ(exchange.AwaitingEcho(), "SPY");
    EXPECT_TRUE(tq::test::waitFor([&] { return received.text() == "SPY"; }));
    // Symbol group 7 never goes out.
    hub.SetSymbolFromBar("DIA", 0, 7);
    EXPECT_EQ(exchange.AwaitingEcho(), "SPY");
    // The echo of our own send is dropped; a different symbol is taken.
    EXPECT_EQ(exchange.HandleExprSend("SPY"), 1);
    EXPECT_EQ(hub.CurrentSymbol(), "DIA");
    EXPECT_TRUE(exchange.AwaitingEcho().isEmpty());
    EXPECT_EQ(exchange.HandleExprSend("SPY"), 1);
    EXPECT_EQ(hub.CurrentSymbol(), "SPY");
    QDBusConnection::disconnectFromBus("charting");
}

// The charting program answers each symbol it is sent with the same symbol, late: two symbols
// typed into the bar one after the other are both sent before either echo arrives. Each echo
// is dropped, so the windows stay on the last symbol typed; a symbol the charting program sends
// of its own is still taken. A symbol longer than the exchange carries is sent cut, and its
// echo, cut alike, is recognised too.
TEST_F(AutomationTest, LateEchoesOfSymbolsTypedInTheBarAreAllDropped)
{
    if (!PrivateBus())
        GTEST_SKIP() << "dbus-run-session is not available";
    g_AppPreferences.SisReceive = 0;
    g_AppPreferences.SisSend = 0;
    CRegisteredMessages exchange;
    ASSERT_TRUE(exchange.Connect());
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "late-charting");
    ASSERT_TRUE(peer.registerService(CRegisteredMessages::kChartingBusName));
    QPlainTextEdit received;   // its appendPlainText slot records each symbol the peer is sent
    ASSERT_TRUE(peer.connect(QString(), QString(), CRegisteredMessages::kInterface,
                             "VEDEROZ_EXPR_RECEIVE", &received, SLOT(appendPlainText(QString))));
    const auto peerSends = [&](const QString& text) {
        QDBusMessage m = QDBusMessage::createSignal("/VEderoz", CRegisteredMessages::kInterface,
                                                    "VEDEROZ_EXPR_SEND");
        m << text;
        ASSERT_TRUE(peer.send(m));
    };
    const auto receivedLines = [&] { return received.toPlainText().split('\n', Qt::SkipEmptyParts); };
    auto* chart = qobject_cast<CStandInDoc*>(manager.Template(DocKind::Chart)->OpenDocumentFile(QString()));
    ASSERT_NE(chart, nullptr);
    QStringList history;   // each symbol the chart went to, in order
    QObject::connect(chart, &CStandInDoc::linkChanged, chart, [&] {
        if (history.isEmpty() || history.last() != chart->Symbol())
            history << chart->Symbol();
    });

    QLineEdit* field = bar.SymbolCombo()->lineEdit();
    for (const char* typed : {"INTC", "CSCO"}) {
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(typed));
        QTest::keyClick(field, Qt::Key_Return);
    }
    ASSERT_TRUE(tq::test::waitFor([&] { return receivedLines() == QStringList{"INTC", "CSCO"}; }))
        << received.toPlainText().toStdString();
    EXPECT_EQ(chart->Symbol(), "CSCO");
    peerSends("INTC");
    peerSends("CSCO");
    ASSERT_TRUE(tq::test::waitFor([&] { return exchange.AwaitingEcho().isEmpty(); }));
    // What the peer sends next is its own: taken once the echoes before it are gone.
    peerSends("AMD,x");
    ASSERT_TRUE(tq::test::waitFor([&] { return hub.CurrentSymbol() == "AMD"; }));
    EXPECT_EQ(chart->Symbol(), "AMD");
    // Both echoes were dropped: the chart went from CSCO straight to AMD, never back to INTC.
    EXPECT_EQ(history.join(' ').toStdString(), "INTC CSCO AMD");

    const QString longSymbol(70, QLatin1Char('W'));
    received.clear();
    hub.SetSymbolFromBar(longSymbol, 0, 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return !receivedLines().isEmpty(); }));
    EXPECT_EQ(receivedLines(), QStringList{longSymbol.left(CRegisteredMessages::kMaxText)});
    peerSends(receivedLines().first());
    ASSERT_TRUE(tq::test::waitFor([&] { return exchange.AwaitingEcho().isEmpty(); }));
    peerSends("MSFT");
    ASSERT_TRUE(tq::test::waitFor([&] { return hub.CurrentSymbol() == "MSFT"; }));
    EXPECT_EQ(history.mid(3), (QStringList{longSymbol, "MSFT"})) << history.join(' ').toStdString();
    QDBusConnection::disconnectFromBus("late-charting");
}

TEST_F(AutomationTest, CInterface)
{
    EXPECT_EQ(TqCreateComInterface("Other.Object"), nullptr);
    TqComInterface* com = TqCreateComInterface(TQ_COM_PROGID);
    ASSERT_NE(com, nullptr);
    const TqComInterfaceVtbl* v = com->lpVtbl;
    EXPECT_EQ(v->structSize, sizeof(TqComInterfaceVtbl));
    EXPECT_EQ(v->AddRef(com), 2u);

    v->SetSymbolAndInterval(com, "AAPL", "Weekly");
    char* symbol = v->GetSymbol(com);
    char* interval = v->GetInterval(com);
    EXPECT_STREQ(symbol, "AAPL");
    EXPECT_STREQ(interval, "Weekly");
    v->FreeString(com, symbol);
    v->FreeString(com, interval);
    EXPECT_EQ(hub.CurrentInterval(), "W");

    // From a plug-in's own thread the call is carried over to the main thread.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        v->SetSymbol(com, "TSLA");
        done = true;
    });
    EXPECT_TRUE(tq::test::waitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(hub.CurrentSymbol(), "TSLA");

    // Link marks: interval at right - 16, symbol left of it; 9 draws nothing.
    const struct { int symbol; int interval; bool at16; bool at32; } marks[] = {
        {9, 9, false, false}, {2, 9, true, false}, {2, 5, true, true}};
    for (const auto& m : marks) {
        QImage image(64, 20, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QPainter painter(&image);
        v->DrawSI(com, &painter, 0, 64, m.symbol, m.interval);
        painter.end();
        EXPECT_EQ(image.pixelColor(64 - 16 + 8, 7) != QColor(Qt::gray), m.at16) << m.symbol << m.interval;
        EXPECT_EQ(image.pixelColor(64 - 32 + 8, 7) != QColor(Qt::gray), m.at32) << m.symbol << m.interval;
    }

    // The marks are the program's own link-colour pictures, the ones its captions, tab strips and
    // pickers show: every group of both kinds, pixel for pixel, drawn over what lay beneath.
    for (int group = 0; group < 8; ++group) {
        QImage drawn(64, 20, QImage::Format_RGB32), shared(64, 20, QImage::Format_RGB32);
        drawn.fill(Qt::gray);
        shared.fill(Qt::gray);
        QPainter onDrawn(&drawn);
        v->DrawSI(com, &onDrawn, 2, 64, group, group);
        onDrawn.end();
        QPainter onShared(&shared);
        DrawLinkColorImage2(onShared, group, QPoint(64 - 16, 2));
        DrawLinkColorImage(onShared, group, QPoint(64 - 32, 2));
        onShared.end();
        EXPECT_EQ(drawn, shared) << "group " << group;
    }

    char* server = v->GetServer(com);   // no feed: empty
    EXPECT_STREQ(server, "");
    v->FreeString(com, server);
    EXPECT_EQ(v->Release(com), 1u);
    EXPECT_EQ(v->Release(com), 0u);
}

TEST_F(AutomationTest, ReceivedBroadcastOpensOneKnownWindow)
{
    const struct { const char* name; bool safe; } names[] = {
        {"alice123.tmp", true}, {"a/b", false}, {"a\\b", false}, {"..", false}, {"x..y", true},
        {"E..1.wkf", true}, {".", false}, {"a/..", false}, {"..\\x", false}, {"x\ty", false}, {"", false}};
    for (const auto& n : names) {
        EXPECT_EQ(CAutoProxy::IsSafeRemoteName(n.name), n.safe) << n.name;
    }

    // The wait cursor shows while the window is fetched and goes however the fetch ended.
    auto waiting = [] {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c && c->shape() == Qt::WaitCursor;
    };
    QString fetchedTo;
    bool waitedWhileFetching = false;
    CAutoProxy::Services().remoteGetFile = [&](const QString& folder, const QString& name, const QString& local, QString*) {
        EXPECT_EQ(folder, "/SkellanCast");
        EXPECT_EQ(name, "alice123");
        waitedWhileFetching = waiting();
        fetchedTo = local;
        QFile f(local);
        f.open(QIODevice::WriteOnly);
        f.write("[QuoteSheet]\nHideTitle=Yes\n[/QuoteSheet]\n");
        return true;
    };
    EXPECT_TRUE(CAutoProxy::Instance()->ReceiveSkellanCast("alice123"));
    EXPECT_EQ(manager.Template(DocKind::QuoteSheet)->Documents().size(), 1);
    EXPECT_FALSE(QFile::exists(fetchedTo));
    EXPECT_TRUE(waitedWhileFetching);
    EXPECT_FALSE(QGuiApplication::overrideCursor());

    waitedWhileFetching = false;
    CAutoProxy::Services().remoteGetFile = [&](const QString&, const QString&, const QString&, QString*) {
        waitedWhileFetching = waiting();
        return false;
    };
    EXPECT_FALSE(CAutoProxy::Instance()->ReceiveSkellanCast("bob1"));
    EXPECT_TRUE(waitedWhileFetching);
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

// Another program that sends a window the program cannot receive gets the reason as its call's
// error, at once.
TEST_F(AutomationTest, AFailedReceiveIsTheCallersError)
{
    if (!PrivateBus())
        GTEST_SKIP() << "dbus-run-session is not available";
    ASSERT_TRUE(CAutoProxy::Instance()->RegisterOnSessionBus());
    CAutoProxy::Services().remoteGetFile = [](const QString&, const QString&, const QString&, QString* error) {
        *error = QStringLiteral("Retrieving \"bob~gone.sqc\": the file is not on the server.");
        return false;
    };
    QProcess p;
    p.start(QStringLiteral("gdbus"),
            QStringList{"call", "--session", "--dest", CAutoProxy::kProgId, "--object-path", CAutoProxy::kObjectPath,
                        "--method", "SkellanQuote.ComInterface.ReceiveSkellanCast", "bob~gone.sqc"});
    ASSERT_TRUE(tq::test::waitFor([&] { return p.state() == QProcess::NotRunning; }));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("the file is not on the server."));
    CAutoProxy::Instance()->UnregisterFromSessionBus();
}

TEST_F(AutomationTest, WithoutAHubSettersDoNothingAndGettersAreEmpty)
{
    SetSymbolLinkHub(nullptr);
    CAutoProxy::Instance()->SetSymbol("X");
    EXPECT_TRUE(CAutoProxy::Instance()->GetSymbol().isEmpty());
    EXPECT_TRUE(CAutoProxy::Instance()->GetInterval().isEmpty());
    SetSymbolLinkHub(&hub);
    EXPECT_EQ(CAutoProxy::Instance()->GetInterval(), "1");   // the bar's default interval
}

// Another program hands the frame a link through its window on the bus, as the program
// publishes it at start: an http address opens a web window, any other text opens nothing.
TEST(FrameLink, AnotherProgramHandsTheFrameALinkOverTheBus)
{
    if (!PrivateBus())
        GTEST_SKIP() << "dbus-run-session is not available";
    g_AppPreferences = CAppPreferences();
    g_AppPreferences.ConfirmWorkspaceClosing = 0;
    QObject owner;
    ShellRegisterDocumentTemplates(&owner);
    ShellRegisterAutomationServer();
    CDocTemplate* web = GetDocManager()->Template(DocKind::Web);
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.LoadFrame());
        const auto handLink = [](const QString& link) {
            return Gdbus({"call", "--session", "--dest", "TQ7VMain.Window", "--object-path", "/TQ7VMain/Window",
                          "--method", "TQ7VMain.Window.OpenLink", "--", link});
        };
        struct Case { const char* link; int webWindows; };
        const Case cases[] = {
            {"http://example.org/a", 1}, {"HTTP://example.org/b", 2}, {"www.example.org", 2},
            {"file:///etc/passwd", 2}, {"", 2},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(handLink(QString::fromLatin1(c.link)), "(0,)") << c.link;
            EXPECT_EQ(web->Documents().size(), c.webWindows) << c.link;
            if (c.webWindows == 2 && QString::fromLatin1(c.link).startsWith("HTTP:"))
                EXPECT_EQ(CAppCommands::PendingWebAddress(), QString::fromLatin1(c.link));
        }
        for (CBaseDoc* doc : GetDocManager()->AllDocuments())
            doc->OnCloseDocument();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(frame.close());
        // The frame's window left the bus with it.
        EXPECT_EQ(handLink("http://example.org/c"), "");
    }
    delete GetRegisteredMessages();
    CAutoProxy::Services() = AutomationServices();
}

// The menu bar changes with the active window's kind; the broker program hears of it.
TEST(MenuNotices, ActiveWindowChangeSendsTheMenuBarNotice)
{
    if (!PrivateBus())
        GTEST_SKIP() << "dbus-run-session is not available";
    QObject owner;
    ShellRegisterDocumentTemplates(&owner);
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    CRegisteredMessages exchange;
    ASSERT_TRUE(exchange.Connect());
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "broker");
    QLineEdit received;   // its setText slot records the menu named in the notice
    ASSERT_TRUE(peer.connect(QString(), QString(), CRegisteredMessages::kInterface, "MBTRADING_SETMENU",
                             &received, SLOT(setText(QString))));
    CBaseDoc* doc = GetDocManager()->Template(DocKind::Notepad)->OpenDocumentFile(QString());
    ASSERT_NE(doc, nullptr);
    frame.MdiArea()->setActiveSubWindow(doc->Frames().first());
    EXPECT_TRUE(tq::test::waitFor([&] { return received.text() == "Notepad"; }));
    doc->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // before its template goes
    QDBusConnection::disconnectFromBus("broker");
}

// Each menu the user opens is announced with its place in the menu it opens from: a menu of the
// menu bar with its place in the bar, a menu inside a menu with its place among that menu's items.
TEST(MenuNotices, OpenedMenuIsAnnouncedWithItsPlaceInItsParent)
{
    if (!PrivateBus())
        GTEST_SKIP() << "dbus-run-session is not available";
    QObject owner;
    ShellRegisterDocumentTemplates(&owner);
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    frame.show();
    CRegisteredMessages exchange;
    ASSERT_TRUE(exchange.Connect());
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "broker-menus");
    MenuNoticeRecorder recorder;
    ASSERT_TRUE(peer.connect(QString(), QString(), CRegisteredMessages::kInterface, "MBTRADING_INITMENUPOPUP",
                             &recorder, SLOT(onInitMenuPopup(QString,int,bool))));

    QMenuBar* bar = frame.menuBar();
    QAction* fileItem = nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && a->text() == QStringLiteral("&File"))
            fileItem = a;
    ASSERT_NE(fileItem, nullptr);
    QMenu* file = fileItem->menu();
    // File opens from the bar, as a click on it opens it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileItem).center());
    ASSERT_TRUE(tq::test::waitFor([&] { return file->isVisible(); }));
    QAction* recentItem = nullptr;
    for (QAction* a : file->actions())
        if (a->menu() && a->text() == QStringLiteral("Recent Workspaces"))
            recentItem = a;
    ASSERT_NE(recentItem, nullptr);
    const int recentPlace = int(file->actions().indexOf(recentItem));
    ASSERT_GT(recentPlace, 0);
    // Recent Workspaces opens from File with the keys: down to it, then Right.
    file->setActiveAction(recentItem);
    QTest::keyClick(file, Qt::Key_Right);
    ASSERT_TRUE(tq::test::waitFor([&] { return recentItem->menu()->isVisible(); }));
    const QStringList expected{QStringLiteral("&File %1 0").arg(bar->actions().indexOf(fileItem)),
                               QStringLiteral("Recent Workspaces %1 0").arg(recentPlace)};
    EXPECT_TRUE(tq::test::waitFor([&] { return recorder.notices.size() >= 2; }));
    EXPECT_EQ(recorder.notices.join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
    recentItem->menu()->close();
    file->close();
    QDBusConnection::disconnectFromBus("broker-menus");
}

} // namespace

#include "shell_automation_test.moc"
