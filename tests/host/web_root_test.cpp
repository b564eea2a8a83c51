// A web window opened by a program running as root, with nothing set for the engine's sandbox
// beforehand (the web window tests set it themselves, so this runs in a process of its own).

#include <QCoreApplication>
#include <QMdiArea>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/app_commands.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/symbol_link_hub.h"
#include "host/web_browser_control.h"
#include "host/web_doc.h"
#include "host/web_install.h"
#include "host/web_viewer.h"
#include "tests/support/test_support.h"

namespace {

TEST(WebWindowAsRoot, TheEngineStartsAndThePageShows)
{
    // Runs only when the effective user id is 0, since a non-root run would not meet the refusal
    // this test is about.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser meets the engine's sandbox refusal";
    // Fails instead of skipping when the variable is inherited, because the test is about starting
    // with nothing set for the sandbox.
    ASSERT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
    // Only the GPU is turned off here; unlike the web window suite, no sandbox flag is passed.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    const QString folder = qEnvironmentVariable("TQ_BIN_DIR");
    // Takes the engine module folder from TQ_BIN_DIR when set, else the build's TQ_TEST_BIN_DIR.
    CWebViewer::SetEngineModuleFolder(folder.isEmpty() ? QStringLiteral(TQ_TEST_BIN_DIR) : folder);

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        // Every request gets the same page; with no Content-Length, the closed connection marks
        // the end of the body.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
                          "<html><body>Served as root</body></html>");
            socket->disconnectFromHost();
        });
    });

    CSymbolLinkHub hub;
    // Cleared again at the end, before the hub goes out of scope.
    SetSymbolLinkHub(&hub);
    QMdiArea area;
    CDocManager manager(&area);
    InstallWebWindow();
    area.resize(800, 600);
    area.show();
    CAppCommands commands;
    CBaseDoc* doc = commands.OpenWebPage(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
    ASSERT_TRUE(doc);
    auto* view = qobject_cast<CWebViewer*>(doc->Frames().value(0)->widget());
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->Browser()) << view->EngineError().toStdString();
    QString text;
    // PageText answers through a callback, so each poll asks anew and checks the text the previous
    // answer left.
    EXPECT_TRUE(tq::test::waitFor([&] {
        view->Browser()->PageText([&](const QString& t) { text = t; });
        return text.contains(QStringLiteral("Served as root"));
    }, std::chrono::seconds(30)));
    // The page goes before the engine's profile does, at the end of the program.
    QPointer<QWidget> page = view->Browser()->Widget();
    doc->OnCloseDocument();
    // Runs the deferred deletions the close posted, so the page widget can go while the engine is
    // still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tq::test::waitFor([&] { return !page; }));
    QCoreApplication::processEvents();
    // Called only after the page is gone and pending events have run, so nothing still queued
    // reaches a cleared hub.
    SetSymbolLinkHub(nullptr);
}

} // namespace
