// HTTP client against nginx and against scripted replies.
#include "proto_peers.h"
#include "wirebeck/http.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using proto_test::HttpPeer;
using proto_test::ScriptedServer;

class RecordingHttp : public HTTP {
public:
    RecordingHttp() { SetWinsockLoaded(1); }
    proto_test::ActionWatchdog watchdog {[this] { SetAction(0); }};
    std::vector<std::string> events;
    std::string body;
    std::function<void()> onTransfer;

    int FireConnected(unsigned short& s, char*& d) override
    {
        events.push_back("connected " + std::to_string(s) + " " + d);
        return 0;
    }
    int FireDisconnected(unsigned short& s, char*& d) override
    {
        events.push_back("disconnected " + std::to_string(s) + " " + d);
        return 0;
    }
    int FireEndTransfer() override
    {
        events.push_back("end");
        return 0;
    }
    int FireHeader(char*& f, char*& v) override
    {
        events.push_back(std::string("header ") + f + "=" + v);
        return 0;
    }
    int FireStartTransfer() override
    {
        events.push_back("start");
        return 0;
    }
    int FireTransfer(long& total, char*& text, unsigned short& length) override
    {
        body.append(text, length);
        EXPECT_EQ(static_cast<std::size_t>(total), body.size());
        if (onTransfer)
            onTransfer();
        return 0;
    }
    int FireError(unsigned short& code, char*& d) override
    {
        events.push_back("error " + std::to_string(code) + " " + d);
        return 0;
    }
    bool has(const std::string& e) const
    {
        return std::find(events.begin(), events.end(), e) != events.end();
    }
};

std::string url(quint16 port, const char* path)
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

TEST(HttpClient, GetFromNginxRaisesEventsInOrder)
{
    HttpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    QFile f(peer.path("html/file.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray content(100000, 'z');
    f.write(content);
    f.close();

    RecordingHttp http;
    http.SetURL(url(peer.port(), "/file.txt").data());
    EXPECT_EQ(http.SetAction(1), 0) << (http.GetLastError() ? http.GetLastError() : "");
    EXPECT_EQ(http.body, content.toStdString());
    EXPECT_STREQ(http.GetStatusLine(), "HTTP/1.1 200 OK");
    ASSERT_GE(http.events.size(), 4u);
    EXPECT_EQ(http.events.front(), "connected 0 OK");
    EXPECT_TRUE(http.has("header Content-Length=100000"));
    EXPECT_EQ(http.events[http.events.size() - 3], "start");
    EXPECT_EQ(http.events[http.events.size() - 2], "end");
    EXPECT_EQ(http.events.back(), "disconnected 0 OK");
}

TEST(HttpClient, DownloadLetsTheSystemGrowTheReceiveWindow)
{
    HttpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    QFile f(peer.path("html/big.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8 << 20, 'b'));
    f.close();

    // A receive buffer fixed at the designed 65535 bytes reads back as twice that for good; the
    // system's own buffer grows with a fast transfer.
    RecordingHttp http;
    int largest = 0;
    http.onTransfer = [&] {
        int size = 0;
        socklen_t length = sizeof size;
        if (::getsockopt(int(http.GetSocketHandle()), SOL_SOCKET, SO_RCVBUF, &size, &length) == 0)
            largest = std::max(largest, size);
    };
    http.SetURL(url(peer.port(), "/big.bin").data());
    ASSERT_EQ(http.SetAction(1), 0) << (http.GetLastError() ? http.GetLastError() : "");
    EXPECT_EQ(http.body.size(), std::size_t(8 << 20));
    EXPECT_GT(largest, 2 * 65535);
}

// The body of a bulk download reaches FireTransfer and LocalFile in pieces as large as the
// socket's reads (it came in 2 KB line-buffer pieces, each an event and a small write), whole
// and in order.
TEST(HttpClient, DownloadDeliversTheBodyInLargePieces)
{
    HttpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    const QByteArray content = proto_test::writePatternFile(peer.path("html/bulk.bin"), 4 << 20);
    ASSERT_FALSE(content.isEmpty());

    RecordingHttp http;
    std::size_t largest = 0, before = 0;
    http.onTransfer = [&] {
        largest = std::max(largest, http.body.size() - before);
        before = http.body.size();
    };
    http.SetURL(url(peer.port(), "/bulk.bin").data());
    const std::string local = peer.path("bulk-got.bin").toStdString();
    http.SetLocalFile(const_cast<char*>(local.c_str()));
    ASSERT_EQ(http.SetAction(1), 0) << (http.GetLastError() ? http.GetLastError() : "");
    EXPECT_TRUE(http.body == content.toStdString());
    EXPECT_GE(largest, std::size_t(16384));
    QFile got(peer.path("bulk-got.bin"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll() == content);
}

TEST(HttpClient, GetIntoLocalFileAndPostWithBasicAuthorization)
{
    HttpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    QFile f(peer.path("html/a.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\0\1\2binary\r\n\r\n", 14));
    f.close();

    RecordingHttp http;
    http.SetURL(url(peer.port(), "/a.bin").data());
    const std::string local = peer.path("got.bin").toStdString();
    http.SetLocalFile(const_cast<char*>(local.c_str()));
    ASSERT_EQ(http.SetAction(1), 0);
    QFile got(peer.path("got.bin"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray("\0\1\2binary\r\n\r\n", 14));

    RecordingHttp post;
    post.SetURL(url(peer.port(), "/echo?x=1").data());
    post.SetUser(const_cast<char*>("user"));
    post.SetPassword(const_cast<char*>("pw"));
    post.SetPostData(const_cast<char*>("a=b"));
    ASSERT_EQ(post.SetAction(2), 0) << post.GetLastError();
    EXPECT_EQ(post.body, "POST /echo?x=1 Basic dXNlcjpwdw==\n");
}

TEST(HttpClient, NotFoundIsStatusFailure)
{
    HttpPeer peer;
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    RecordingHttp http;
    http.SetURL(url(peer.port(), "/missing").data());
    EXPECT_EQ(http.SetAction(1), 151);
    EXPECT_STREQ(http.GetLastError(), "404 Not Found");
    EXPECT_STREQ(http.GetStatusLine(), "HTTP/1.1 404 Not Found");
}

TEST(HttpClient, UrlSplitAndAuthorization)
{
    HTTP http;
    http.SetURL(const_cast<char*>("http://srv:8080/a?b"));
    EXPECT_STREQ(http.GetURLScheme(), "http");
    EXPECT_STREQ(http.GetURLServer(), "srv");
    EXPECT_EQ(http.GetURLPort(), 8080);
    EXPECT_STREQ(http.GetURLPath(), "/a?b");
    http.SetUser(const_cast<char*>("u"));
    EXPECT_STREQ(http.GetAuthorization(), "");   // no password yet
    http.SetPassword(const_cast<char*>("p"));
    EXPECT_STREQ(http.GetAuthorization(), "Basic dTpw");
    http.SetURL(const_cast<char*>("http://srv/other"));
    EXPECT_STREQ(http.GetUser(), "u");            // same server keeps the credentials
    EXPECT_STREQ(http.GetURLPath(), "/other");
    EXPECT_EQ(http.GetURLPort(), 80);
    http.SetURL(const_cast<char*>("http://elsewhere"));
    EXPECT_STREQ(http.GetURLPath(), "/");
    EXPECT_STREQ(http.GetUser(), "");
    EXPECT_STREQ(http.GetAuthorization(), "");
}

TEST(HttpClient, RequestFailuresCarryTheirCodes)
{
    RecordingHttp http;
    EXPECT_EQ(http.SetAction(1), 152);
    EXPECT_STREQ(http.GetLastError(), "No server specified in URL");
    http.SetURL(const_cast<char*>("ftp://127.0.0.1/x"));
    EXPECT_EQ(http.SetAction(1), 153);
    EXPECT_STREQ(http.GetLastError(), "Specified URLScheme is invalid.");
    const tq::test::RefusingPort nobody;
    http.SetURL(url(nobody.port(), "/").data());
    EXPECT_EQ(http.SetAction(1), 10061);
    EXPECT_TRUE(http.has("connected 10061 [10061] Connection refused."));
    EXPECT_STREQ(http.GetLastError(), "[10061] Connection refused.");   // not "Interrupted."
    http.SetURL(const_cast<char*>("http://127.0.0.1/"));
    http.SetReferer(const_cast<char*>("x\r\nInjected: 1"));
    EXPECT_EQ(http.SetAction(1), 304);
}

// A server that answers each request with a fixed reply and closes.
struct ReplyServer : ScriptedServer {
    explicit ReplyServer(QByteArray reply)
    {
        onData = [reply](QTcpSocket* s, const QByteArray& received) {
            if (received.contains("\r\n\r\n") && s->property("answered").isNull()) {
                s->setProperty("answered", true);
                s->write(reply);
                s->disconnectFromHost();
            }
        };
    }
};

// An attached file the client cannot send (missing, or a folder, which the system opens but
// cannot read) fails POST and PUT before any of the request goes out: the server gets nothing,
// not a request announcing a length that no file has.
TEST(HttpClient, AttachedFileThatIsNoFileSendsNothing)
{
    QTemporaryDir dir;
    const std::string names[] = {dir.path().toStdString(), dir.filePath("missing").toStdString()};
    for (const std::string& name : names) {
        for (const int action : {2, 5}) {
            SCOPED_TRACE(name + " action " + std::to_string(action));
            ScriptedServer server;
            bool closed = false;
            server.onConnection = [&closed](QTcpSocket* s) {
                QObject::connect(s, &QTcpSocket::disconnected, [&closed] { closed = true; });
            };
            RecordingHttp http;
            http.SetURL(url(server.port(), "/upload").data());
            http.SetPostData(const_cast<char*>("a=b"));
            http.SetAttachedFile(const_cast<char*>(name.c_str()));
            EXPECT_EQ(http.SetAction(action), 302);
            EXPECT_STREQ(http.GetLastError(), "Can't open attached file for reading.");
            // The client has closed: what it sent before the close has reached the server.
            ASSERT_TRUE(tq::test::waitFor([&] { return closed; }));
            EXPECT_TRUE(server.received().isEmpty()) << server.received().toStdString();
        }
    }
}

TEST(HttpClient, OddReplies)
{
    {
        ReplyServer server("");   // closes without a status line
        RecordingHttp http;
        http.SetURL(url(server.port(), "/").data());
        EXPECT_EQ(http.SetAction(1), 154);
        EXPECT_STREQ(http.GetStatusLine(), "");
    }
    {
        ReplyServer server("HTTP/1.0 200 OK\nNoColonHere\r\n folded\r\nX: y\r\n\r\nbody");
        RecordingHttp http;
        http.SetURL(url(server.port(), "/").data());
        EXPECT_EQ(http.SetAction(3), 0);
        EXPECT_TRUE(http.has("header NoColonHere="));
        EXPECT_TRUE(http.has("header =folded"));
        EXPECT_TRUE(http.has("header X=y"));
        EXPECT_EQ(http.body, "body");
    }
    {
        ReplyServer server("HTTP/1.0 200 OK\r\n\r\nbody");
        RecordingHttp http;
        http.SetURL(url(server.port(), "/").data());
        const std::string local = "/nonexistent-folder/x.bin";
        http.SetLocalFile(const_cast<char*>(local.c_str()));
        EXPECT_EQ(http.SetAction(1), 302);
        EXPECT_STREQ(http.GetLastError(), "Can't open local file for writing.");
        EXPECT_FALSE(http.has("start"));
    }
    if (QFile::exists("/dev/full")) {
        // A small body is held until the end: its write fails only as the file is closed. A large
        // one fails while it arrives. Either way the failure is told once and fails the request.
        for (const QByteArray& body : {QByteArray("body"), QByteArray(300000, 'b')}) {
            SCOPED_TRACE(body.size());
            ReplyServer server("HTTP/1.0 200 OK\r\n\r\n" + body);
            RecordingHttp http;
            http.SetURL(url(server.port(), "/").data());
            http.SetLocalFile(const_cast<char*>("/dev/full"));
            EXPECT_EQ(http.SetAction(1), 7);
            EXPECT_STREQ(http.GetLastError(), "Error writing to LocalFile");
            EXPECT_TRUE(http.body == body.toStdString());
            EXPECT_EQ(std::count_if(http.events.begin(), http.events.end(),
                                    [](const std::string& e) { return e.rfind("error ", 0) == 0; }), 1);
            EXPECT_TRUE(http.has("error 7 Error writing to LocalFile"));
        }
    }
}

// The CR LF that ends the headers split between two reads: the LF is the terminator's, not the
// body's first byte. Once on the receive buffer's boundary, once in two writes.
TEST(HttpClient, HeaderEndSplitAcrossReadsLeavesTheBodyIntact)
{
    const int boundary = 2048;   // the client's line buffer
    const QByteArray head = "HTTP/1.0 200 OK\r\nX-Pad: ";
    QByteArray onBoundary = head + QByteArray(boundary - head.size() - 3, 'p') + "\r\n\r\nbody";
    ASSERT_EQ(onBoundary.at(boundary - 1), '\r');
    {
        ReplyServer server(onBoundary);
        RecordingHttp http;
        http.SetURL(url(server.port(), "/").data());
        ASSERT_EQ(http.SetAction(1), 0);
        EXPECT_EQ(http.body, "body");
    }
    {
        ScriptedServer server;
        server.onData = [](QTcpSocket* s, const QByteArray& received) {
            if (!received.contains("\r\n\r\n") || !s->property("answered").isNull())
                return;
            s->setProperty("answered", true);
            s->write("HTTP/1.0 200 OK\r\nX: y\r\n\r");
            s->flush();
            QTimer::singleShot(100, s, [s] {
                s->write("\nbody");
                s->disconnectFromHost();
            });
        };
        RecordingHttp http;
        http.SetURL(url(server.port(), "/").data());
        ASSERT_EQ(http.SetAction(1), 0);
        EXPECT_EQ(http.body, "body");
    }
}

TEST(HttpClient, ProxyRequestLineCarriesTheAbsoluteUrl)
{
    ReplyServer proxy("HTTP/1.0 200 OK\r\n\r\n");
    RecordingHttp http;
    http.SetProxyServer(const_cast<char*>("127.0.0.1"));
    http.SetProxyPort(proxy.port());
    http.SetURL(const_cast<char*>("http://example.test/a?b"));
    ASSERT_EQ(http.SetAction(1), 0);
    EXPECT_TRUE(proxy.received().startsWith("GET http://example.test/a?b HTTP/1.0\r\n"))
        << proxy.received().toStdString();
    EXPECT_TRUE(proxy.received().contains("User-Agent: Quarlin's HTTP Control\r\n"));
}

TEST(HttpClient, ActionZeroFromAnEventInterrupts)
{
    ScriptedServer server;   // sends headers and a first piece, then keeps the line open
    server.onData = [](QTcpSocket* s, const QByteArray& received) {
        if (received.contains("\r\n\r\n"))
            s->write("HTTP/1.0 200 OK\r\n\r\nfirst piece");
    };
    RecordingHttp http;
    http.onTransfer = [&] { http.SetAction(0); };
    http.SetURL(url(server.port(), "/").data());
    EXPECT_EQ(http.SetAction(1), 301);
    EXPECT_STREQ(http.GetLastError(), "Interrupted.");
    EXPECT_EQ(http.GetSocketHandle(), -1);
}

// A header line around the line buffer's length, the reply split anywhere near the buffer's edge
// or inside the line's CR LF: the line stays one header (its further pieces are continuation
// lines), the headers after it stay headers and the body is only the body.
TEST(HttpClient, HeaderLinesAroundTheLineBufferStayHeaders)
{
    const QByteArray status = "HTTP/1.0 200 OK\r\n";
    for (const int n : proto_test::kLongLineLengths) {
        const QByteArray value = proto_test::patternLine(n - 8);
        for (const int at : proto_test::bufferEdgeSplits(status.size(), n)) {
            SCOPED_TRACE(std::to_string(n) + " split at " + std::to_string(at));
            const QByteArray reply = status + "X-Long: " + value + "\r\nX-After: 1\r\n\r\nbody";
            ScriptedServer server;
            server.onData = [&](QTcpSocket* s, const QByteArray& received) {
                if (received.contains("\r\n\r\n") && s->property("answered").isNull()) {
                    s->setProperty("answered", true);
                    proto_test::writeInTwo(s, reply, at, [s] { s->disconnectFromHost(); });
                }
            };
            RecordingHttp http;
            http.SetURL(url(server.port(), "/").data());
            ASSERT_EQ(http.SetAction(1), 0) << http.GetLastError();
            std::vector<std::string> headers;
            for (const std::string& e : http.events) {
                if (e.rfind("header =", 0) == 0 && !headers.empty())
                    headers.back() += e.substr(8);
                else if (e.rfind("header ", 0) == 0)
                    headers.push_back(e.substr(7));
            }
            EXPECT_EQ(headers, (std::vector<std::string>{"X-Long=" + value.toStdString(), "X-After=1"}));
            EXPECT_EQ(http.body, "body");
        }
    }
}

} // namespace
