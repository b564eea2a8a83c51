// The HTTP and HTTPS families against nginx on 127.0.0.1, through the C interface.
#include "kit_peers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <map>
#include <thread>

using namespace kit_test;

namespace {

// Property numbers (HTTP; HTTPS numbers from 26 on are one higher).
enum {
    pAccept = 1, pAction, pAllowCookies, pAttachedFile, pContentType, pFormVarCount, pFormVarNames,
    pFormVarValues, pFrom, pHeaders, pHTTPVersion, pIfModifiedSince, pKeepAlive, pLocalFile,
    pOtherHeaders, pPassword, pPostData, pPragma, pProxyBypass, pProxyPassword, pProxyServer,
    pProxyUser, pReceivedData, pReceivedDataMax, pReferer, pStatusLine, pSynchronousEvents,
    pTimeout, pURL, pURLPath, pURLPort, pURLScheme, pURLServer, pUseCache, pUser, pUserAgent,
    pWinInetVersion,
};
enum { eEndTransfer = 1, eError, eHeader, eStartTransfer, eStatus, eTransfer };
constexpr int sSecurityFlags = 26;
int https(int p) { return p >= 26 ? p + 1 : p; }

class KitHttp : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        peer = new HttpsPeer;
        if (peer->ok()) {
            peer->writeHtml("small.txt", "hello kit\n");
            peer->writeHtml("k.bin", QByteArray(1000, 'k'));
            QByteArray big;
            for (int i = 0; i < 400000; ++i)
                big += char('a' + i % 26);
            peer->writeHtml("big.bin", big);
        }
    }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override
    {
        if (!peer->ok())
            GTEST_SKIP() << peer->skipReason().toStdString();
        http = ornelHTTP_Init(&EventLog::callback, 0);
        ASSERT_NE(http, nullptr);
        // The test machine's proxy settings must not reach loopback requests.
        ornelHTTP_Set(http, pProxyBypass, 0, "*", 0);
    }
    void TearDown() override
    {
        if (http)
            ornelHTTP_Close(http);
    }
    std::string url(const std::string& path, quint16 port = 0) const
    {
        return "http://127.0.0.1:" + std::to_string(port ? port : peer->httpPort) + path;
    }
    int get(const std::string& u)
    {
        ornelHTTP_Set(http, pURL, 0, u.c_str(), 0);
        return ornelHTTP_Set(http, pAction, 0, num(1), 0);
    }
    std::string received(void* object, int property)
    {
        int length = 0;
        const intptr_t p = ornelHTTP_Get(object, property, 0, &length);
        return p ? std::string(reinterpret_cast<const char*>(p), length) : std::string();
    }

    static HttpsPeer* peer;
    EventLog log{httpLayout};
    void* http = nullptr;
};
HttpsPeer* KitHttp::peer = nullptr;

TEST_F(KitHttp, GetDeliversHeadersThenBodyAndKeepsItInMemory)
{
    ornelHTTP_Set(http, pReceivedDataMax, 0, num(1 << 20), 0);
    ASSERT_EQ(get(url("/small.txt")), 0) << text(reinterpret_cast<intptr_t>(ornelHTTP_GetLastError(http)));
    EXPECT_EQ(received(http, pReceivedData), "hello kit\n");
    EXPECT_EQ(text(ornelHTTP_Get(http, pStatusLine, 0, nullptr)).substr(9), "200 OK");
    EXPECT_NE(text(ornelHTTP_Get(http, pHeaders, 0, nullptr)).find("Content-Length: 10\r\n"), std::string::npos);
    // Headers, then the transfer: StartTransfer, Transfer with the bytes, EndTransfer last.
    std::vector<int> order;
    for (int id : log.ids())
        if (id != eStatus && (order.empty() || order.back() != id))
            order.push_back(id);
    EXPECT_EQ(order, (std::vector<int>{eHeader, eStartTransfer, eTransfer, eEndTransfer}));
    EXPECT_EQ(log.joined(eTransfer, 1), "hello kit\n");
    EXPECT_EQ(log.events.back().id, eEndTransfer);
    EXPECT_EQ(ornelHTTP_GetLastError(http), nullptr);
    // The status trail: looked up, connected, sent, answered, and closed by the server after
    // an HTTP/1.0 reply.
    std::vector<intptr_t> statuses;
    for (const KitEvent& e : log.events)
        if (e.id == eStatus)
            statuses.push_back(e.numbers[0]);
    EXPECT_EQ(statuses, (std::vector<intptr_t>{10, 11, 20, 21, 30, 31, 40, 41, 50, 51}));
    EXPECT_EQ(log.events[3].texts[1], "Successfully connected to 127.0.0.1");
}

// A redirect is announced with its target and the new request looks its server up again; a
// connection the server closes after its reply is reported closed.
TEST_F(KitHttp, RedirectAndClosedConnectionRaiseTheirStatuses)
{
    const std::string target = url("/small.txt");
    const struct {
        const char* path;
        const char* version;
        std::vector<intptr_t> statuses;
    } cases[] = {
        {"/to-http", "HTTP/1.1", {10, 11, 20, 21, 30, 31, 40, 41, 110, 10, 30, 31, 40, 41}},
        {"/small.txt", "HTTP/1.0", {10, 11, 20, 21, 30, 31, 40, 41, 50, 51}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        log.events.clear();
        ornelHTTP_Set(http, pHTTPVersion, 0, c.version, 0);
        ASSERT_EQ(get(url(c.path)), 0) << text(reinterpret_cast<intptr_t>(ornelHTTP_GetLastError(http)));
        std::vector<intptr_t> statuses;
        std::map<intptr_t, std::vector<std::string>> texts;
        for (const KitEvent& e : log.events) {
            if (e.id == eStatus) {
                statuses.push_back(e.numbers[0]);
                texts[e.numbers[0]].push_back(e.texts[1]);
            }
        }
        EXPECT_EQ(statuses, c.statuses);
        if (texts.count(110)) {
            EXPECT_EQ(texts[110], std::vector<std::string>{"An HTTP request is about to automatically redirect the request to " + target});
            EXPECT_EQ(texts[10], (std::vector<std::string>{"Looking up the IP address 127.0.0.1", "Looking up the IP address 127.0.0.1"}));
        }
        if (texts.count(50)) {
            EXPECT_EQ(texts[50], std::vector<std::string>{"Closing the connection to the server."});
            EXPECT_EQ(texts[51], std::vector<std::string>{"Successfully closed the connection to the server."});
        }
    }
    EXPECT_EQ(log.joined(eTransfer, 1), "hello kit\n");
}

TEST_F(KitHttp, NotFoundGives151WithTheStatusAfterTheWholeTransfer)
{
    EXPECT_EQ(get(url("/missing.txt")), 151);
    EXPECT_STREQ(ornelHTTP_GetLastError(http), "404 Not Found");
    EXPECT_GT(log.count(eHeader), 0);
    EXPECT_EQ(log.count(eStartTransfer), 1);
    EXPECT_GT(log.count(eTransfer), 0);
    EXPECT_EQ(log.count(eEndTransfer), 1);
}

TEST_F(KitHttp, HeadRaisesStartAndEndWithoutTransfer)
{
    ornelHTTP_Set(http, pURL, 0, url("/small.txt").c_str(), 0);
    ASSERT_EQ(ornelHTTP_Set(http, pAction, 0, num(3), 0), 0);
    EXPECT_EQ(log.count(eStartTransfer), 1);
    EXPECT_EQ(log.count(eEndTransfer), 1);
    EXPECT_EQ(log.count(eTransfer), 0);
}

TEST_F(KitHttp, ReplyLargerThanReceivedDataMaxGives200AndKeepsNothing)
{
    ornelHTTP_Set(http, pReceivedDataMax, 0, num(100), 0);
    EXPECT_EQ(get(url("/k.bin")), 200);
    EXPECT_STREQ(ornelHTTP_GetLastError(http), "Out of memory.");
    EXPECT_EQ(log.count(eStartTransfer), 1);
    EXPECT_EQ(log.count(eEndTransfer), 1);
    EXPECT_EQ(log.count(eTransfer), 0);
    EXPECT_EQ(ornelHTTP_Get(http, pReceivedData, 0, nullptr), 0);
}

TEST_F(KitHttp, BodyGoesToTheLocalFile)
{
    const std::string file = peer->file("download.bin");
    ornelHTTP_Set(http, pLocalFile, 0, file.c_str(), 0);
    ASSERT_EQ(get(url("/big.bin")), 0);
    QFile got(QString::fromStdString(file)), want(peer->path("html/big.bin"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly) && want.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), want.readAll());
    const auto lastTransfer = std::find_if(log.events.rbegin(), log.events.rend(),
                                           [](const KitEvent& e) { return e.id == eTransfer; });
    ASSERT_NE(lastTransfer, log.events.rend());
    EXPECT_EQ(lastTransfer->numbers[0], 400000);   // last Transfer's total
    EXPECT_EQ(log.events.back().id, eEndTransfer);
}

TEST_F(KitHttp, UnwritableLocalFileEndsWithoutEndTransfer)
{
    ornelHTTP_Set(http, pLocalFile, 0, peer->file("no/such/folder/x").c_str(), 0);
    EXPECT_EQ(get(url("/small.txt")), 302);
    EXPECT_STREQ(ornelHTTP_GetLastError(http), "Can't open local file for writing.");
    EXPECT_EQ(log.count(eEndTransfer), 0);
}

// A body the local file cannot take fails the request, however small: the last of it is
// written only as the file closes.
TEST_F(KitHttp, FullDeviceAsLocalFileFailsTheRequest)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    for (const char* path : {"/small.txt", "/big.bin"}) {
        SCOPED_TRACE(path);
        log.events.clear();
        ornelHTTP_Set(http, pLocalFile, 0, "/dev/full", 0);
        EXPECT_EQ(get(url(path)), 144);
        EXPECT_STREQ(ornelHTTP_GetLastError(http), "Error writing to LocalFile");
        EXPECT_EQ(log.count(eEndTransfer), 0);
    }
}

TEST_F(KitHttp, PutThenGetReturnsTheBodyAndPostSendsFormVariables)
{
    const std::string body = "line one\nline two & more";
    ornelHTTP_Set(http, pPostData, 0, body.c_str(), static_cast<int>(body.size()));
    ornelHTTP_Set(http, pURL, 0, url("/dav/put.txt").c_str(), 0);
    const int put = ornelHTTP_Set(http, pAction, 0, num(5), 0);
    EXPECT_TRUE(put == 0) << put << " " << text(reinterpret_cast<intptr_t>(ornelHTTP_GetLastError(http)));
    ornelHTTP_Set(http, pReceivedDataMax, 0, num(4096), 0);
    ASSERT_EQ(get(url("/dav/put.txt")), 0);
    EXPECT_EQ(received(http, pReceivedData), body);

    ornelHTTP_Set(http, pFormVarCount, 0, num(1), 0);
    ornelHTTP_Set(http, pFormVarNames, 1, "q", 0);
    ornelHTTP_Set(http, pFormVarValues, 1, "1 2", 0);
    ornelHTTP_Set(http, pURL, 0, url("/echo").c_str(), 0);
    ASSERT_EQ(ornelHTTP_Set(http, pAction, 0, num(2), 0), 0);
    EXPECT_EQ(received(http, pReceivedData), "POST /echo application/x-www-form-urlencoded \n");
}

// A request header that OtherHeaders names again (in any case) goes out once, with the value
// OtherHeaders gives; a header only one of them names goes out as given.
TEST_F(KitHttp, AHeaderNamedTwiceGoesOutOnceWithTheOtherHeadersValue)
{
    ScriptedHttpServer server("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    ASSERT_NE(server.port, 0);
    using Sent = std::vector<std::pair<std::string, std::vector<std::string>>>;
    const struct {
        std::vector<std::pair<int, const char*>> properties;
        const char* otherHeaders;
        Sent sent;
    } cases[] = {
        {{{pContentType, "a/b"}, {pFrom, "f@x"}}, "Content-Type: c/d\r\nFrom: g@y",
         {{"Content-Type", {"c/d"}}, {"From", {"g@y"}}}},
        {{{pContentType, "a/b"}}, "content-TYPE: c/d", {{"Content-Type", {"c/d"}}}},
        {{{pAccept, "text/html"}}, "Accept: x/y", {{"Accept", {"x/y"}}}},
        {{{pIfModifiedSince, "Sat, 01 Jan 2000 00:00:00 GMT"}}, "if-modified-since: Sun, 02 Jan 2000 00:00:00 GMT",
         {{"If-Modified-Since", {"Sun, 02 Jan 2000 00:00:00 GMT"}}}},
        {{{pPragma, "no-cache"}}, "PRAGMA: x", {{"Pragma", {"x"}}}},
        {{{pUserAgent, "agent/1"}}, "user-agent: agent/2", {{"User-Agent", {"agent/2"}}}},
        {{{pReferer, "http://a.example/"}}, "Referer: http://b.example/", {{"Referer", {"http://b.example/"}}}},
        {{}, "host: other.example", {{"Host", {"other.example"}}}},
        {{}, "X-Twice: 1\r\nx-twice: 2\n", {{"X-Twice", {"2"}}}},
        // Only one of them names it.
        {{{pContentType, "a/b"}, {pFrom, "f@x"}, {pAccept, "text/html"}, {pReferer, "http://a.example/"},
          {pUserAgent, "agent/1"}, {pPragma, "no-cache"}},
         "X-Other: 1",
         {{"Content-Type", {"a/b"}}, {"From", {"f@x"}}, {"Accept", {"text/html"}}, {"Referer", {"http://a.example/"}},
          {"User-Agent", {"agent/1"}}, {"Pragma", {"no-cache"}}, {"X-Other", {"1"}}}},
        // Nothing asked for: no header the library would add by itself.
        {{}, "", {{"Accept", {}}, {"Content-Type", {}}, {"Expect", {}}, {"Referer", {}}, {"Pragma", {}},
                  {"Host", {"127.0.0.1:" + std::to_string(server.port)}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.otherHeaders);
        void* o = ornelHTTP_Init(&EventLog::callback, 0);
        ornelHTTP_Set(o, pProxyBypass, 0, "*", 0);
        for (const auto& [property, value] : c.properties)
            ornelHTTP_Set(o, property, 0, value, 0);
        ornelHTTP_Set(o, pOtherHeaders, 0, c.otherHeaders, 0);
        ornelHTTP_Set(o, pURL, 0, url("/form", server.port).c_str(), 0);
        EXPECT_EQ(ornelHTTP_Set(o, pAction, 0, num(2), 0), 0)
            << text(reinterpret_cast<intptr_t>(ornelHTTP_GetLastError(o)));
        ornelHTTP_Close(o);
        const std::vector<std::string> requests = server.requests();
        ASSERT_FALSE(requests.empty());
        for (const auto& [name, values] : c.sent)
            EXPECT_EQ(ScriptedHttpServer::headerValues(requests.back(), name), values) << name << " in\n" << requests.back();
    }
}

TEST_F(KitHttp, CredentialsGoOutOnlyWhenTheServerAsksForThem)
{
    ornelHTTP_Set(http, pReceivedDataMax, 0, num(4096), 0);
    EXPECT_EQ(get(url("/private/p.txt")), 151);
    EXPECT_STREQ(ornelHTTP_GetLastError(http), "401 Unauthorized");
    // Set after the URL, which gives them from itself.
    ornelHTTP_Set(http, pURL, 0, url("/private/p.txt").c_str(), 0);
    ornelHTTP_Set(http, pUser, 0, "kit", 0);
    ornelHTTP_Set(http, pPassword, 0, "secret", 0);
    ASSERT_EQ(ornelHTTP_Set(http, pAction, 0, num(1), 0), 0);
    EXPECT_EQ(received(http, pReceivedData), "private\n");
    // A server that does not ask never sees them.
    ornelHTTP_Set(http, pURL, 0, url("/echo").c_str(), 0);
    ornelHTTP_Set(http, pUser, 0, "kit", 0);
    ornelHTTP_Set(http, pPassword, 0, "secret", 0);
    ASSERT_EQ(ornelHTTP_Set(http, pAction, 0, num(1), 0), 0);
    EXPECT_EQ(received(http, pReceivedData), "GET /echo  \n");
}

TEST_F(KitHttp, FormVariablesAreEncodedAndBounded)
{
    ASSERT_EQ(ornelHTTP_Set(http, pFormVarCount, 0, num(2), 0), 0);
    ornelHTTP_Set(http, pFormVarNames, 1, "a b", 0);
    ornelHTTP_Set(http, pFormVarValues, 1, "x&y", 0);
    ornelHTTP_Set(http, pFormVarNames, 2, "n@*-._", 0);
    ornelHTTP_Set(http, pFormVarValues, 2, "\xc3\xa9/", 0);
    EXPECT_EQ(received(http, pPostData), "a%20b=x%26y&n@*-._=%C3%A9%2F");
    EXPECT_EQ(text(ornelHTTP_Get(http, pContentType, 0, nullptr)), "application/x-www-form-urlencoded");

    EXPECT_EQ(ornelHTTP_Set(http, pFormVarCount, 0, num(1025), 0), 154);
    EXPECT_STREQ(ornelHTTP_GetLastError(http), "value too large");
    EXPECT_EQ(ornelHTTP_Set(http, pFormVarValues, 0, "v", 0), 155);
    EXPECT_STREQ(ornelHTTP_GetLastError(http), "VarIndex out of bounds");
    EXPECT_EQ(ornelHTTP_Get(http, pFormVarNames, 3, nullptr), 0);
}

TEST_F(KitHttp, UrlIsSplitIntoItsParts)
{
    ornelHTTP_Set(http, pURL, 0, "http://u:p@example.test:8080/a/b?x=1#frag", 0);
    EXPECT_EQ(text(ornelHTTP_Get(http, pURLScheme, 0, nullptr)), "http");
    EXPECT_EQ(text(ornelHTTP_Get(http, pURLServer, 0, nullptr)), "example.test");
    EXPECT_EQ(ornelHTTP_Get(http, pURLPort, 0, nullptr), 8080);
    EXPECT_EQ(text(ornelHTTP_Get(http, pURLPath, 0, nullptr)), "/a/b?x=1");
    EXPECT_EQ(text(ornelHTTP_Get(http, pUser, 0, nullptr)), "u");
    EXPECT_EQ(text(ornelHTTP_Get(http, pPassword, 0, nullptr)), "p");
    EXPECT_EQ(ornelHTTP_Set(http, pURLScheme, 0, "gopher", 0), 153);
    EXPECT_STREQ(ornelHTTP_GetLastError(http), "Specified URLScheme is invalid.");
}

// Every write of URL gives User and Password from that URL alone (unescaped), empty where it
// names none or cannot be read, whatever an earlier URL or Set gave them.
TEST_F(KitHttp, UrlWriteTakesUserAndPasswordFromThatUrlOnly)
{
    const std::string longName(200, 'n');
    const struct {
        const char* url;
        const char* user;
        const char* password;
        int port;
    } cases[] = {
        {"http://example.test/a", "", "", 80},
        {"http://u@example.test/a", "u", "", 80},
        {"http://:p@example.test/a", "", "p", 80},
        {"http://us%40er:p%3As%25@example.test:81/a", "us@er", "p:s%", 81},
        {"http://%C3%A9:%zz@example.test/a", "\xc3\xa9", "%zz", 80},   // a broken escape stays as it is
        {"http://u:p@example.test:99999/a", "", "", 80},                // a port no server has
        {"http://u:p@/a", "", "", 80},                                  // no server
        {"gopher://u:p@example.test/a", "", "", 80},
        {"u:p@example.test", "", "", 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        for (void* earlier : {static_cast<void*>(nullptr), http}) {
            // Credentials an earlier URL brought, and ones set by hand.
            ornelHTTP_Set(http, pURL, 0, "http://old:secret@example.test/", 0);
            if (earlier) {
                ornelHTTP_Set(http, pUser, 0, "hand", 0);
                ornelHTTP_Set(http, pPassword, 0, "made", 0);
            }
            EXPECT_EQ(ornelHTTP_Set(http, pURL, 0, c.url, 0), 0);
            EXPECT_EQ(text(ornelHTTP_Get(http, pUser, 0, nullptr)), c.user);
            EXPECT_EQ(text(ornelHTTP_Get(http, pPassword, 0, nullptr)), c.password);
            EXPECT_EQ(ornelHTTP_Get(http, pURLPort, 0, nullptr), c.port);
        }
    }
    // Longer user info is cut as the fixed-width properties cut it.
    ornelHTTP_Set(http, pURL, 0, ("http://" + longName + ":" + longName + "@example.test/").c_str(), 0);
    EXPECT_EQ(text(ornelHTTP_Get(http, pUser, 0, nullptr)), longName.substr(0, 128));
    EXPECT_EQ(text(ornelHTTP_Get(http, pPassword, 0, nullptr)), longName.substr(0, 128));
}

// The credentials one server's URL carried never answer another server's challenge.
TEST_F(KitHttp, CredentialsOfOneUrlNeverGoToTheNextServer)
{
    SessionHttpPeer first, second;
    if (!first.ok() || !second.ok())
        GTEST_SKIP() << (first.ok() ? second : first).skipReason().toStdString();
    std::string withCredentials = first.url("/auth");
    withCredentials.insert(7, "u1:p1@");
    EXPECT_EQ(get(withCredentials), 0) << text(reinterpret_cast<intptr_t>(ornelHTTP_GetLastError(http)));
    ASSERT_EQ(first.requests().size(), 2u);
    EXPECT_EQ(ScriptedHttpServer::headerValues(first.requests()[1].head, "Authorization"),
              std::vector<std::string>{"Basic dTE6cDE="});   // u1:p1

    EXPECT_EQ(get(second.url("/auth")), 151);
    EXPECT_STREQ(ornelHTTP_GetLastError(http), "401 Unauthorized");
    const std::vector<SessionHttpPeer::Request> seen = second.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(ScriptedHttpServer::headerValues(seen[0].head, "Authorization"), std::vector<std::string>{})
        << seen[0].head;
}

// A cookie a server sets goes back with the object's later requests while AllowCookies is on,
// through a property reset and a closed session alike; with it off a cookie is neither kept
// nor sent, and another object never sees it.
TEST_F(KitHttp, CookiesLastForTheObjectWhileAllowed)
{
    SessionHttpPeer server;
    if (!server.ok())
        GTEST_SKIP() << server.skipReason().toStdString();
    const struct {
        const char* name;
        bool allowWhenSet;
        int between;   // an action run between the two requests, -1 none
        bool allowWhenSent;
        bool sameObject;
        bool sent;
    } cases[] = {
        {"allowed", true, -1, true, true, true},
        {"kept through action 4", true, 4, true, true, true},
        {"kept through action 0", true, 0, true, true, true},
        {"not sent when refused", true, -1, false, true, false},
        {"not kept when refused", false, -1, true, true, false},
        {"never refused and allowed", false, -1, false, true, false},
        {"another object", true, -1, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* setter = ornelHTTP_Init(&EventLog::callback, 0);
        ornelHTTP_Set(setter, pProxyBypass, 0, "*", 0);
        ornelHTTP_Set(setter, pAllowCookies, 0, num(c.allowWhenSet), 0);
        ornelHTTP_Set(setter, pURL, 0, server.url("/setcookie").c_str(), 0);
        ASSERT_EQ(ornelHTTP_Set(setter, pAction, 0, num(1), 0), 0);
        if (c.between >= 0)
            ornelHTTP_Set(setter, pAction, 0, num(c.between), 0);
        void* sender = c.sameObject ? setter : ornelHTTP_Init(&EventLog::callback, 0);
        ornelHTTP_Set(sender, pProxyBypass, 0, "*", 0);
        ornelHTTP_Set(sender, pAllowCookies, 0, num(c.allowWhenSent), 0);
        ornelHTTP_Set(sender, pURL, 0, server.url("/echo").c_str(), 0);
        ASSERT_EQ(ornelHTTP_Set(sender, pAction, 0, num(1), 0), 0);
        const std::vector<SessionHttpPeer::Request> seen = server.requests();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(ScriptedHttpServer::headerValues(seen.back().head, "Cookie"),
                  c.sent ? std::vector<std::string>{"kit=1"} : std::vector<std::string>{})
            << seen.back().head;
        if (sender != setter)
            ornelHTTP_Close(sender);
        ornelHTTP_Close(setter);
    }
}

// KeepAlive asks the server to keep the connection and sends the next request to the same
// server over it; without it every request has a connection of its own.
TEST_F(KitHttp, KeepAliveKeepsTheConnectionForTheNextRequest)
{
    const struct {
        const char* version;
        bool keepAlive;
        std::vector<std::string> connectionHeader;
        int connections;   // for two requests
    } cases[] = {
        {"HTTP/1.0", true, {"Keep-Alive"}, 1},
        {"HTTP/1.1", true, {"Keep-Alive"}, 1},
        {"HTTP/1.0", false, {}, 2},
        {"HTTP/1.1", false, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.keepAlive ? " kept" : " not kept"));
        SessionHttpPeer server;
        if (!server.ok())
            GTEST_SKIP() << server.skipReason().toStdString();
        void* o = ornelHTTP_Init(&EventLog::callback, 0);
        ornelHTTP_Set(o, pProxyBypass, 0, "*", 0);
        ornelHTTP_Set(o, pKeepAlive, 0, num(c.keepAlive), 0);
        ornelHTTP_Set(o, pHTTPVersion, 0, c.version, 0);
        for (const char* path : {"/one", "/two"}) {
            ornelHTTP_Set(o, pURL, 0, server.url(path).c_str(), 0);
            EXPECT_EQ(ornelHTTP_Set(o, pAction, 0, num(1), 0), 0)
                << text(reinterpret_cast<intptr_t>(ornelHTTP_GetLastError(o)));
        }
        ornelHTTP_Close(o);
        const std::vector<SessionHttpPeer::Request> seen = server.requests();
        ASSERT_EQ(seen.size(), 2u);
        for (const auto& r : seen)
            EXPECT_EQ(ScriptedHttpServer::headerValues(r.head, "Connection"), c.connectionHeader) << r.head;
        EXPECT_EQ(seen.back().connection, c.connections);
    }
}

TEST_F(KitHttp, PlainHttpObjectRefusesHttpsAndNoServer)
{
    EXPECT_EQ(get("https://127.0.0.1:" + std::to_string(peer->goodPort) + "/small.txt"), 153);
    EXPECT_EQ(ornelHTTP_Set(http, pURL, 0, "", 0), 0);
    EXPECT_EQ(ornelHTTP_Set(http, pURLScheme, 0, "HTTP", 0), 0);
    EXPECT_EQ(ornelHTTP_Set(http, pAction, 0, num(1), 0), 152);
    EXPECT_STREQ(ornelHTTP_GetLastError(http), "No server specified in URL.");
}

TEST_F(KitHttp, HttpsChecksCertificatesUnlessTheCallerRelaxesThem)
{
    struct Case {
        quint16 HttpsPeer::*port;
        int flags;
        int expected;
    } const cases[] = {
        {&HttpsPeer::goodPort, 0, 12045},        // self-signed: unknown authority
        {&HttpsPeer::goodPort, 16, 0},
        {&HttpsPeer::expiredPort, 16, 12037},    // expired
        {&HttpsPeer::expiredPort, 16 | 2, 0},
        {&HttpsPeer::wrongHostPort, 16, 12038},  // another host's certificate
        {&HttpsPeer::wrongHostPort, 16 | 1, 0},
        {&HttpsPeer::wrongHostPort, 16 | 2, 12038},
    };
    for (const Case& c : cases) {
        void* s = ornelHTTPS_Init(&EventLog::callback, 0);
        ornelHTTPS_Set(s, pProxyBypass, 0, "*", 0);
        ornelHTTPS_Set(s, sSecurityFlags, 0, num(c.flags), 0);
        ornelHTTPS_Set(s, https(pReceivedDataMax), 0, num(4096), 0);
        const std::string u = "https://localhost:" + std::to_string(peer->*c.port) + "/small.txt";
        ornelHTTPS_Set(s, https(pURL), 0, u.c_str(), 0);
        const int rc = ornelHTTPS_Set(s, https(pAction), 0, num(1), 0);
        EXPECT_EQ(rc, c.expected) << u << " flags " << c.flags << ": "
                                  << text(reinterpret_cast<intptr_t>(ornelHTTPS_GetLastError(s)));
        if (c.expected == 0) {
            int length = 0;
            const intptr_t data = ornelHTTPS_Get(s, https(pReceivedData), 0, &length);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "hello kit\n");
        } else {
            EXPECT_NE(ornelHTTPS_GetLastError(s), nullptr);
        }
        if (c.expected == 12037) {   // the date error says so
            EXPECT_NE(text(reinterpret_cast<intptr_t>(ornelHTTPS_GetLastError(s))).find("expired"),
                      std::string::npos);
        }
        ornelHTTPS_Close(s);
    }
}

// A machine without the system's certificates (here: SSL_CERT_FILE names a file that is not
// there) still fetches when the caller relaxed the check or named its own authorities, and a
// strict check says what is missing.
TEST_F(KitHttp, HttpsWithoutTheSystemsCertificates)
{
    struct Case {
        QString authorities;
        int flags;
        int expected;
        const char* errorHas;
    } const cases[] = {
        {peer->path("none/ca-certificates.crt"), 16, 0, nullptr},
        {peer->path("none/ca-certificates.crt"), 0, 12045, "No trusted certificates are installed"},
        {peer->path("good.crt"), 0, 0, nullptr},   // the caller's own authority
    };
    const QByteArray saved = qgetenv("SSL_CERT_FILE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.authorities.toStdString() + " flags " + std::to_string(c.flags));
        qputenv("SSL_CERT_FILE", c.authorities.toLocal8Bit());
        void* s = ornelHTTPS_Init(&EventLog::callback, 0);
        ornelHTTPS_Set(s, pProxyBypass, 0, "*", 0);
        ornelHTTPS_Set(s, sSecurityFlags, 0, num(c.flags), 0);
        ornelHTTPS_Set(s, https(pReceivedDataMax), 0, num(4096), 0);
        const std::string u = "https://localhost:" + std::to_string(peer->goodPort) + "/small.txt";
        ornelHTTPS_Set(s, https(pURL), 0, u.c_str(), 0);
        const int rc = ornelHTTPS_Set(s, https(pAction), 0, num(1), 0);
        const std::string error = text(reinterpret_cast<intptr_t>(ornelHTTPS_GetLastError(s)));
        EXPECT_EQ(rc, c.expected) << error;
        if (c.errorHas) {
            EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
        }
        ornelHTTPS_Close(s);
    }
    if (saved.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", saved);
}

// A connection kept open after a request with relaxed certificate checks never carries a later
// request that asks for the strict ones.
TEST_F(KitHttp, AKeptConnectionNeverCarriesAStricterRequest)
{
    void* s = ornelHTTPS_Init(&EventLog::callback, 0);
    ornelHTTPS_Set(s, pProxyBypass, 0, "*", 0);
    ornelHTTPS_Set(s, pKeepAlive, 0, num(1), 0);
    ornelHTTPS_Set(s, https(pHTTPVersion), 0, "HTTP/1.1", 0);
    const std::string u = "https://localhost:" + std::to_string(peer->goodPort) + "/small.txt";
    for (const auto& [flags, expected] : {std::pair{16, 0}, std::pair{0, 12045}, std::pair{16, 0}}) {
        SCOPED_TRACE(flags);
        ornelHTTPS_Set(s, sSecurityFlags, 0, num(flags), 0);
        ornelHTTPS_Set(s, https(pURL), 0, u.c_str(), 0);
        EXPECT_EQ(ornelHTTPS_Set(s, https(pAction), 0, num(1), 0), expected)
            << text(reinterpret_cast<intptr_t>(ornelHTTPS_GetLastError(s)));
    }
    ornelHTTPS_Close(s);
}

TEST_F(KitHttp, HttpsIsNeverRedirectedToHttp)
{
    void* s = ornelHTTPS_Init(&EventLog::callback, 0);
    ornelHTTPS_Set(s, pProxyBypass, 0, "*", 0);
    ornelHTTPS_Set(s, sSecurityFlags, 0, num(16 | 4), 0);
    const std::string u = "https://localhost:" + std::to_string(peer->goodPort) + "/to-http";
    ornelHTTPS_Set(s, https(pURL), 0, u.c_str(), 0);
    EXPECT_EQ(ornelHTTPS_Set(s, https(pAction), 0, num(1), 0), 12040);
    EXPECT_EQ(log.count(eTransfer), 0);
    ornelHTTPS_Close(s);
}

// A plain HTTP address on an HTTPS object follows a redirect to HTTPS only where the caller
// relaxed that redirect; the plain HTTP family never does.
TEST_F(KitHttp, PlainHttpMovesToHttpsOnlyWhereTheCallerAllowsIt)
{
    const struct {
        bool secureFamily;
        int flags;
        int expected;
    } cases[] = {
        {true, 16 | 8, 0},
        {true, 16 | 4 | 8, 0},
        {true, 16, 12039},
        {true, 16 | 4, 12039},
        {false, 0, 12039},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.secureFamily ? "HTTPS" : "HTTP") + " flags " + std::to_string(c.flags));
        log.events.clear();
        void* o = c.secureFamily ? ornelHTTPS_Init(&EventLog::callback, 0) : ornelHTTP_Init(&EventLog::callback, 0);
        auto set = [&](int p, const char* v) {
            return c.secureFamily ? ornelHTTPS_Set(o, https(p), 0, v, 0) : ornelHTTP_Set(o, p, 0, v, 0);
        };
        set(pProxyBypass, "*");
        set(pReceivedDataMax, num(4096));
        if (c.secureFamily)
            ornelHTTPS_Set(o, sSecurityFlags, 0, num(c.flags), 0);
        set(pURL, url("/to-https").c_str());
        const int rc = set(pAction, num(1));
        const std::string error = text(reinterpret_cast<intptr_t>(
            c.secureFamily ? ornelHTTPS_GetLastError(o) : ornelHTTP_GetLastError(o)));
        EXPECT_EQ(rc, c.expected) << error;
        if (c.expected == 0) {
            EXPECT_EQ(log.joined(eTransfer, 1), "hello kit\n");
        } else {
            EXPECT_EQ(log.count(eTransfer), 0);
            EXPECT_FALSE(error.empty());
        }
        if (c.secureFamily)
            ornelHTTPS_Close(o);
        else
            ornelHTTP_Close(o);
    }
}

TEST_F(KitHttp, HttpsUrlDefaultsToPort443)
{
    void* s = ornelHTTPS_Init(&EventLog::callback, 0);
    EXPECT_EQ(ornelHTTPS_Get(s, https(pURLPort), 0, nullptr), 443);
    ornelHTTPS_Set(s, https(pURL), 0, "https://example.test/x", 0);
    EXPECT_EQ(ornelHTTPS_Get(s, https(pURLPort), 0, nullptr), 443);
    EXPECT_EQ(ornelHTTPS_Set(s, https(pStatusLine), 0, "x", 0), -1);
    ornelHTTPS_Close(s);
}

TEST_F(KitHttp, SilentServerTimesOut)
{
    SilentServer silent;
    ornelHTTP_Set(http, pTimeout, 0, num(2), 0);
    EXPECT_EQ(get(url("/", silent.port)), 301);
    EXPECT_STREQ(ornelHTTP_GetLastError(http), "Timeout");
    // The object is idle again: a new action starts.
    ornelHTTP_Set(http, pTimeout, 0, num(0), 0);
    EXPECT_EQ(get(url("/small.txt")), 0);
}

void* g_interruptTarget = nullptr;

TEST_F(KitHttp, InterruptFromAnEventEndsTheActionWith301)
{
    log.hook = [](void* object, const KitEvent& e) {
        if (e.id == eTransfer && object == g_interruptTarget)
            ornelHTTP_Set(object, pAction, 0, num(0), 0);
    };
    g_interruptTarget = http;
    EXPECT_EQ(get(url("/big.bin")), 301);
    EXPECT_STREQ(ornelHTTP_GetLastError(http), "Interrupted.");
    log.hook = nullptr;
    EXPECT_EQ(get(url("/small.txt")), 0);
}

TEST_F(KitHttp, AsynchronousActionReturnsAtOnceAndIsBusyUntilItEnds)
{
    SilentServer silent;
    ornelHTTP_Set(http, pTimeout, 0, num(-1), 0);
    EXPECT_EQ(get(url("/", silent.port)), 0);
    EXPECT_EQ(log.count(eEndTransfer), 0);
    EXPECT_EQ(ornelHTTP_Set(http, pAction, 0, num(1), 0), 143);
    EXPECT_STREQ(ornelHTTP_GetLastError(http), "Busy performing current action");
    EXPECT_EQ(ornelHTTP_Set(http, pAction, 0, num(0), 0), 0);   // interrupt

    EXPECT_EQ(get(url("/small.txt")), 0);
    for (int i = 0; i < 1000 && log.count(eEndTransfer) == 0; ++i)
        EXPECT_EQ(ornelHTTP_DoEvents(http), 1);
    EXPECT_EQ(log.count(eEndTransfer), 1);
}

// A caller that keeps setting properties while its asynchronous GET runs: the running request
// keeps what it started with (the whole body, in memory only) and the next one takes the new
// values. Under the thread sanitizer this also shows that the Sets never race the worker.
TEST_F(KitHttp, SetsDuringAnAsynchronousActionApplyFromTheNextAction)
{
    const std::string spill = peer->file("spill.bin");
    QFile::remove(QString::fromStdString(spill));
    ornelHTTP_Set(http, pReceivedDataMax, 0, num(1 << 20), 0);
    ornelHTTP_Set(http, pTimeout, 0, num(-1), 0);
    ASSERT_EQ(get(url("/big.bin")), 0);
    const std::string next = url("/small.txt");
    for (int i = 0; i < 100000 && log.count(eEndTransfer) == 0; ++i) {
        ornelHTTP_Set(http, pURL, 0, next.c_str(), 0);
        ornelHTTP_Set(http, pUser, 0, "late", 0);
        ornelHTTP_Set(http, pPassword, 0, "comer", 0);
        ornelHTTP_Set(http, pOtherHeaders, 0, "X-Late: 1", 0);
        ornelHTTP_Set(http, pLocalFile, 0, spill.c_str(), 0);
        ornelHTTP_Set(http, pReceivedDataMax, 0, num(10), 0);
        ornelHTTP_Set(http, pFormVarCount, 0, num(1), 0);
        ornelHTTP_Set(http, pFormVarValues, 1, "v", 0);
        ornelHTTP_DoEvents(http);
    }
    ASSERT_EQ(log.count(eEndTransfer), 1);
    EXPECT_EQ(received(http, pReceivedData).size(), 400000u);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(spill)));

    ornelHTTP_Set(http, pTimeout, 0, num(0), 0);
    int rc = 143;
    for (int i = 0; i < 1000 && rc == 143; ++i) {
        rc = ornelHTTP_Set(http, pAction, 0, num(1), 0);
        ornelHTTP_DoEvents(http);
    }
    EXPECT_EQ(rc, 0) << text(reinterpret_cast<intptr_t>(ornelHTTP_GetLastError(http)));
    EXPECT_EQ(received(http, pReceivedData), "hello kit\n");
    QFile written(QString::fromStdString(spill));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "hello kit\n");
}

std::thread::id g_eventThread;

TEST_F(KitHttp, WithoutSynchronousEventsTheWorkerRaisesThem)
{
    log.hook = [](void*, const KitEvent& e) {
        if (e.id == eEndTransfer)
            g_eventThread = std::this_thread::get_id();
    };
    ornelHTTP_Set(http, pSynchronousEvents, 0, num(0), 0);
    ASSERT_EQ(get(url("/small.txt")), 0);
    EXPECT_NE(g_eventThread, std::this_thread::get_id());
    ornelHTTP_Set(http, pSynchronousEvents, 0, num(1), 0);
    ASSERT_EQ(get(url("/small.txt")), 0);
    EXPECT_EQ(g_eventThread, std::this_thread::get_id());
    log.hook = nullptr;
}

} // namespace

// A caller that runs its own Qt event loop while an asynchronous GET runs: the events come in
// that loop, in order, and the action ends there, without the caller ever pumping the kit.
TEST_F(KitHttp, AsynchronousActionDeliversItsEventsInTheCallersOwnLoop)
{
    ornelHTTP_Set(http, pTimeout, 0, num(-1), 0);
    ASSERT_EQ(get(url("/small.txt")), 0);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (log.count(eEndTransfer) > 0)
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);   // a guard only, never the verdict
    loop.exec();
    ASSERT_EQ(log.count(eEndTransfer), 1);
    const std::vector<int> ids = log.ids();
    const auto start = std::find(ids.begin(), ids.end(), int(eStartTransfer));
    const auto end = std::find(ids.begin(), ids.end(), int(eEndTransfer));
    EXPECT_TRUE(start != ids.end() && start < end);
    EXPECT_EQ(ids.back(), eEndTransfer);
    // Once the worker has ended, the next action is accepted.
    int rc = 143;
    for (int i = 0; i < 1000 && rc == 143; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        rc = get(url("/small.txt"));
    }
    EXPECT_EQ(rc, 0);
}

// DoEvents pumps the whole thread, not the kit's events only: a caller's timer keeps ticking.
TEST_F(KitHttp, DoEventsRunsTheThreadsOtherEventsToo)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    for (int i = 0; i < 2000 && ticks < 2; ++i)
        EXPECT_EQ(ornelHTTP_DoEvents(http), 1);
    EXPECT_GE(ticks, 2);
}
