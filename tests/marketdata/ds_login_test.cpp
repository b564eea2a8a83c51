// The login connection's reply handling and the frames of the data-service protocol.
#include "marketdata/rank_data_service.h"
#include "marketdata/tolvane_ip_port.h"
#include "marketdata/tolvane_login_port.h"

#include "test_support.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

TEST(DsLogin, ReplyHandling)
{
    struct Case {
        const char* reply;
        int replyFlag, refusedFlag;
        const char* dataHost;
        int dataPort;
        const char* greeting;
        const char* group;
        const char* accountUser;
    };
    const Case cases[] = {
        {"LRE,4000/10.0.0.9,5000/10.0.0.1,1,acct,apw,three,7000/10.1.2.3,x,Hello,Grp", 1, 0,
         "10.1.2.3", 7000, "Hello", "Grp", "acct"},
        {"LRE,a,b,0,acct,apw,three,7000/10.1.2.3,x,Hello,Grp", 0, 1, "old", 1, "", "", "prev"},
        {"LRE,a,b", 0, 1, "old", 1, "", "", "prev"},                       // status missing
        {"LRE,a,b,1,acct,apw,three", 1, 0, "old", 1, "", "", "acct"},     // data server kept
        {"LRE,a,b,1,acct,apw,three,7000", 1, 0, "old", 1, "", "", "acct"}, // no "/": kept
        {"LRE,a,b,1", 1, 0, "old", 1, "", "", "prev"},
        {"XYZ,a,b,1,acct,apw,three,7000/10.1.2.3", 0, 0, "old", 1, "", "", "prev"},
        {"LREX,a,b,1", 0, 0, "old", 1, "", "", "prev"},
        {"", 0, 0, "old", 1, "", "", "prev"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        TolvaneLoginPort port;   // no owner: a good reply only sets the flag
        port.m_dataHost = "old";
        port.m_dataPort = 1;
        port.m_accountUser = "prev";
        std::string text = c.reply;
        port.ApplyLoginReply(text.data());
        EXPECT_EQ(port.m_replyFlag, c.replyFlag);
        EXPECT_EQ(port.m_refusedFlag, c.refusedFlag);
        EXPECT_EQ(port.m_dataHost, c.dataHost);
        EXPECT_EQ(port.m_dataPort, c.dataPort);
        EXPECT_EQ(port.m_greeting, c.greeting);
        EXPECT_EQ(port.m_groupName, c.group);
        EXPECT_EQ(port.m_accountUser, c.accountUser);
    }
}

// The one reader, by what is known of the reply's end: pieces of a reply still open that it
// cannot read yet, a refusal by its status alone, a reply read as it stands once it has gone
// quiet or closed, and an acceptance read once its data server field has ended.
TEST(DsLogin, OneReaderJudgesEveryReplyByWhatIsKnownOfItsEnd)
{
    using K = LoginReplyKind;
    using E = LoginReplyEnd;
    const std::string full = "LRE,a,b,1,acct,apw,three,7000/10.1.2.3,x,Hello,Grp";
    const std::string shortReply = "LRE,a,b,1,acct,apw,three";
    const struct {
        std::string held;
        E end;
        bool known;   // a data server is known from before
        K kind;
    } cases[] = {
        {"", E::Quiet, false, K::Incomplete},
        {"LR", E::Open, false, K::Incomplete},
        {"LR", E::Closed, false, K::NotALoginReply},
        {"LREX", E::Open, false, K::NotALoginReply},
        {"XYZ,a,b,1", E::Open, false, K::NotALoginReply},
        {"LRE,4000/10.0.0.9,5000/10.0", E::Open, false, K::Incomplete},
        {"LRE,a,b", E::Open, true, K::Incomplete},
        {"LRE,a,b", E::Quiet, true, K::Refused},    // no status: a refusal
        {"LRE,a,b", E::Closed, true, K::Refused},
        {"LRE", E::Quiet, true, K::Refused},
        {"LRE,a,b,", E::Open, true, K::Incomplete},
        {"LRE,a,b,0", E::Open, false, K::Refused},
        {"LRE,a,b,1", E::Open, true, K::Incomplete},
        {"LRE,a,b,1", E::Quiet, true, K::Accepted},   // fields 5 on "when present"
        {"LRE,a,b,1,acct,apw", E::Quiet, true, K::Accepted},
        {shortReply, E::Open, true, K::Incomplete},
        {shortReply, E::Quiet, true, K::Accepted},
        {shortReply, E::Quiet, false, K::Incomplete},   // nothing to connect to yet: it may still come
        {shortReply + ",", E::Quiet, false, K::Incomplete},
        {shortReply + ",70", E::Quiet, false, K::Incomplete},   // no "/" yet
        {shortReply + ",7000/", E::Quiet, false, K::Incomplete},
        {shortReply + ",7000/127.0.", E::Quiet, false, K::Accepted},   // read early: what follows amends it
        {shortReply + ",", E::Closed, false, K::Failed},
        {"LR", E::Quiet, false, K::Incomplete},        // a tag cut by a pause may still become "LRE"
        {"XY", E::Quiet, false, K::NotALoginReply},
        {"LRE,a,b,", E::Quiet, true, K::Incomplete},   // the status may still come
        {"LRE,a,b,", E::Closed, true, K::Accepted},    // an empty status is no refusal
        {"LRE,a,b,1", E::Quiet, false, K::Incomplete},
        {shortReply, E::Closed, true, K::Accepted},
        {shortReply, E::Closed, false, K::Failed},
        {shortReply + ",7000/10.1.2.3", E::Open, false, K::Incomplete},   // the data server may go on
        {shortReply + ",7000/10.1.2.3", E::Quiet, false, K::Accepted},
        {shortReply + ",7000/10.1.2.3,", E::Open, false, K::Accepted},   // 9 fields: it has ended
        {shortReply + ",7000/10.1.2.3,x,Hel", E::Open, false, K::Accepted},
        {full, E::Open, false, K::Accepted},
        {"LRE,a,b,1,acct,apw,three,7000,x,Hello,Grp", E::Open, false, K::Failed},   // no "/": no server
        {"LRE,a,b,1,acct,apw,three,7000,x,Hello,Grp", E::Open, true, K::Accepted},
        {"LRE,a,b,1,acct,apw,three,7000/,x,Hello,Grp", E::Open, false, K::Failed},   // no host
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held + " end " + std::to_string(int(c.end)) + (c.known ? " known" : ""));
        EXPECT_EQ(ReadLoginReply(c.held, c.end, c.known).kind, c.kind);
    }
    const LoginReply r = ReadLoginReply(full, LoginReplyEnd::Open, false);
    ASSERT_TRUE(r.namesDataServer);
    EXPECT_EQ(r.dataHost, "10.1.2.3");
    EXPECT_EQ(r.dataPort, 7000);
    ASSERT_TRUE(r.accountUser() && r.greeting() && r.groupName());
    EXPECT_EQ(*r.accountUser(), "acct");
    EXPECT_EQ(*r.greeting(), "Hello");
    EXPECT_EQ(*r.groupName(), "Grp");
    EXPECT_EQ(ReadLoginReply(shortReply, LoginReplyEnd::Quiet, true).greeting(), nullptr);
}

// What the reader keeps: only the fields it reads, each cut at its longest, and nothing once the
// last of them has ended.
TEST(DsLogin, TheReaderHoldsOnlyTheFieldsItReads)
{
    LoginReplyReader reader;
    reader.Feed("LRE,a,b,1,acct,apw,three,7000/10.1.2.3,x,Hello,Gr");
    EXPECT_FALSE(reader.Finished());
    reader.Feed(std::string(LoginReplyReader::kMaxFieldLength, 'p'));
    EXPECT_EQ(reader.Field(LoginReply::kLoginGroupName).size(), LoginReplyReader::kMaxFieldLength);
    reader.Feed(",after,the,reply");
    EXPECT_TRUE(reader.Finished());
    EXPECT_EQ(reader.FieldCount(), LoginReply::kLoginFieldsRead);
    EXPECT_EQ(reader.Field(LoginReply::kLoginGroupName).substr(0, 4), "Grpp");
    EXPECT_EQ(reader.Read(false).kind, LoginReplyKind::Accepted);
}

// The login connection reads its reply as it comes: pieces, a pause after the account texts,
// the server's close. Its own close after a time-out (StartNewReply first) reads nothing.
TEST(DsLogin, TheConnectionReadsItsReplyAsItComes)
{
    const auto feed = [](TolvaneLoginPort& port, std::string piece) {
        char* data = piece.data();
        unsigned short length = static_cast<unsigned short>(piece.size());
        int eol = 0;
        port.FireDataIn(data, length, eol);
    };
    const auto close = [](TolvaneLoginPort& port) {
        unsigned short status = 0;
        char* text = nullptr;
        port.FireDisconnected(status, text);
    };
    {
        TolvaneLoginPort port;
        port.m_dataHost = "10.9.9.9";
        feed(port, "LRE,a,b,1,ac");
        feed(port, "ct,apw,three");
        EXPECT_EQ(port.m_replyFlag, 0);
        EXPECT_TRUE(port.AwaitsQuiet());
        port.ReplyWentQuiet();
        EXPECT_EQ(port.m_replyFlag, 1);
        EXPECT_EQ(port.Verdict(), LoginReplyKind::Accepted);
        EXPECT_EQ(port.m_accountUser, "acct");
        EXPECT_EQ(port.m_dataHost, "10.9.9.9");   // kept
    }
    {
        TolvaneLoginPort port;   // no data server known
        feed(port, "LRE,a,b,1,acct,apw,three");
        port.StartNewReply();    // the client closes after its own time-out
        close(port);
        EXPECT_EQ(port.m_replyFlag, 0);
        EXPECT_EQ(port.Verdict(), LoginReplyKind::Incomplete);
        feed(port, "LRE,a,b,1,acct,apw,three");
        close(port);             // the server's close
        EXPECT_EQ(port.m_replyFlag, 0);
        EXPECT_EQ(port.m_refusedFlag, 0);
        EXPECT_EQ(port.Verdict(), LoginReplyKind::Failed);
    }
    {
        TolvaneLoginPort port;
        feed(port, "LRE,a,b,1,acct,apw,three,7000/10.1.2.3,x,Hello,G");
        EXPECT_EQ(port.m_replyFlag, 1);
        feed(port, "rp");        // the group name's tail
        EXPECT_EQ(port.m_groupName, "Grp");
        EXPECT_EQ(port.m_dataHost, "10.1.2.3");
    }
}

TEST(DsLogin, FramesCarryBothAddressesAndThePayloadOnlyWhenThere)
{
    EXPECT_EQ(BuildDataServiceFrame("LIN", 4000, "10.0.0.9", 5000, "10.0.0.1", "bob,pw"),
              "LIN,4000/10.0.0.9,5000/10.0.0.1,bob,pw");
    EXPECT_EQ(BuildDataServiceFrame("SAA", 4001, "10.0.0.9", 7000, "10.1.2.3", ""),
              "SAA,4001/10.0.0.9,7000/10.1.2.3");
}

TEST(DsLogin, CredentialsThatTheFrameCannotCarryAreRefused)
{
    const struct {
        const char* user;
        const char* password;
        bool ok;
    } cases[] = {
        {"bob", "pw", true},      {"bob smith", "p w!", true}, {"bob,x", "pw", false},
        {"bob", "p,w", false},    {"bob\r", "pw", false},      {"bob", "pw\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckLoginCredentials(c.user, c.password).empty(), c.ok) << c.user << "/" << c.password;
    }
    EXPECT_EQ(CheckLoginCredentials("a,b", ""), "The user name cannot contain a comma or a line break.");
}

TEST(DsLogin, SilentLogInWithoutServersDoesNotConnect)
{
    CRankDataService service([](const std::string&, const std::string&) { return std::string(); });
    service.Settings().user = "bob";
    EXPECT_TRUE(service.Settings().serverList.empty());
    EXPECT_EQ(service.LoginToDataServers(), 0);
    EXPECT_FALSE(service.LoginPort().GetConnected());
    EXPECT_FALSE(service.IsConnectInProgress());   // a later re-login is not blocked
}

TEST(DsLogin, RequestIdsWrapAfter60000)
{
    CRankRequestList list;
    std::lock_guard lock(list.Lock());
    EXPECT_EQ(list.NextRequestId(), 1);
    for (int i = 2; i < 60000; ++i)
        list.NextRequestId();
    EXPECT_EQ(list.NextRequestId(), 60000);
    EXPECT_EQ(list.NextRequestId(), 1);
}

// ---- reply shapes, read by the login connection and through a real log-in on loopback --------

namespace {

enum class Server { Named, Known, None };   // the data server an attempt ends with
enum class Delivery { Whole, ByteByByte, PausedAtFields, PausedOnce };

struct Shape {
    const char* name;
    const char* reply;         // "DS" stands for the named data server, port "/" host
    bool knownBefore;          // a data server is known from an earlier log-in
    bool waitsForQuiet;        // kept open, it can be read only once it has gone quiet
    LoginReplyKind verdict;    // Accepted answers "Login OK", the others "Login Failed"
    Server server;
    const char* accountUser;   // the fields afterwards ("prev..." where the reply left them)
    const char* greeting;
    const char* group;
    // Kept open, only the log-in time-out ends it: a pause cannot tell it from a reply that
    // goes on to name its data server.
    bool openWaitsForTimeOut = false;
    const char* notAReplyFirst = nullptr;   // a text that is not a reply, sent before it
    // Also sent with one pause over the quiet time at each field boundary from the status on,
    // and inside the data server field (PausedOnce).
    bool pausedEverywhere = false;
};

using K = LoginReplyKind;
const Shape kShapes[] = {
    {"full", "LRE,4000/127.0.0.1,5000/127.0.0.1,1,acct,apw,three,DS,x,Hello,Grp", false, false, K::Accepted,
     Server::Named, "acct", "Hello", "Grp", false, nullptr, true},
    {"full, a server known", "LRE,4000/127.0.0.1,5000/127.0.0.1,1,acct,apw,three,DS,x,Hello,Grp", true, false,
     K::Accepted, Server::Named, "acct", "Hello", "Grp", false, nullptr, true},
    {"a text that is not a reply, then the reply", "LRE,4000/127.0.0.1,5000/127.0.0.1,1,acct,apw,three,DS,x,Hello,Grp",
     false, false, K::Accepted, Server::Named, "acct", "Hello", "Grp", false, "XYZ,1/a,2/b,1,u,p,t", true},
    {"status 0", "LRE,a,b,0,acct,apw,three,DS,x,Hello,Grp", false, false, K::Refused, Server::None, "prev",
     "prevHello", "prevGrp"},
    {"ends after the address fields", "LRE,a,b", true, true, K::Refused, Server::Known, "prev", "prevHello",
     "prevGrp"},
    {"three account texts, a server known", "LRE,a,b,1,acct,apw,three", true, true, K::Accepted, Server::Known,
     "acct", "prevHello", "prevGrp"},
    {"three account texts, none known", "LRE,a,b,1,acct,apw,three", false, true, K::Failed, Server::None,
     "prev", "prevHello", "prevGrp", true},
    {"8 fields", "LRE,a,b,1,acct,apw,three,DS", false, true, K::Accepted, Server::Named, "acct", "prevHello",
     "prevGrp"},
    {"9 fields", "LRE,a,b,1,acct,apw,three,DS,x", false, false, K::Accepted, Server::Named, "acct", "prevHello",
     "prevGrp"},
    {"10 fields", "LRE,a,b,1,acct,apw,three,DS,x,Hello", false, false, K::Accepted, Server::Named, "acct", "Hello",
     "prevGrp"},
    {"no data server field, a server known", "LRE,a,b,1,acct,apw,three,7000,x,Hello,Grp", true, false, K::Accepted,
     Server::Known, "acct", "Hello", "Grp"},
    {"no data server field, none known", "LRE,a,b,1,acct,apw,three,7000,x,Hello,Grp", false, false,
     K::Failed, Server::None, "prev", "prevHello", "prevGrp"},
};

constexpr int kFieldPauseMs = 15, kByteMs = 1;
// Between the text that is not a reply and the reply: under the quiet time.
constexpr int kNotAReplyGapMs = 300;
// A pause well over the quiet time, as a server that stalls mid-reply.
constexpr int kLongPauseMs = 700;

// The bytes a server sends: the text that is not a reply, if any, then the reply.
std::string sentText(const Shape& shape, int namedPort)
{
    std::string text = shape.reply;
    if (const std::size_t at = text.find("DS"); at != std::string::npos)
        text.replace(at, 2, std::to_string(namedPort) + "/127.0.0.1");
    return (shape.notAReplyFirst ? std::string(shape.notAReplyFirst) : std::string()) + text;
}

// Where a single long pause goes (byte offsets into the sent text, a pause before that byte):
// before and after each comma of the text that is not a reply and at its end; in the reply, at
// the start of the status, before and after each comma from the status on, and inside the data
// server field (in its port, after its "/", in its host).
std::vector<std::size_t> longPausePlaces(const Shape& shape, const std::string& text)
{
    std::vector<std::size_t> at;
    const std::size_t replyStart = shape.notAReplyFirst ? std::strlen(shape.notAReplyFirst) : 0;
    for (std::size_t i = 1; i < replyStart; ++i) {
        if (text[i] == ',')
            at.insert(at.end(), {i, i + 1});
    }
    if (replyStart > 0)
        at.push_back(replyStart);
    int comma = 0;
    for (std::size_t i = replyStart; i < text.size(); ++i) {
        if (text[i] != ',')
            continue;
        ++comma;
        if (comma == 3)
            at.push_back(i + 1);
        if (comma >= 4)
            at.insert(at.end(), {i, i + 1});
        if (comma == 7) {
            const std::size_t slash = text.find('/', i);
            at.insert(at.end(), {i + 3, slash + 1, slash + 1 + std::strlen("127.0.")});
        }
    }
    return at;
}

// The pieces a delivery sends, each with the pause before it.
struct Piece {
    std::string bytes;
    int pauseBeforeMs = 0;
};
std::vector<Piece> piecesOf(const Shape& shape, const std::string& text, Delivery delivery,
                            std::size_t longPauseAt = std::string::npos)
{
    const std::size_t replyStart = shape.notAReplyFirst ? std::strlen(shape.notAReplyFirst) : 0;
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int pause = -1;   // no cut before this byte
        if (i == 0)
            pause = 0;
        else if (delivery == Delivery::ByteByByte)
            pause = kByteMs;
        else if (delivery == Delivery::PausedAtFields && text[i] == ',')
            pause = kFieldPauseMs;
        if (i > 0 && i == replyStart)
            pause = kNotAReplyGapMs;
        if (i == longPauseAt)
            pause = kLongPauseMs;
        if (pause >= 0)
            pieces.push_back({{}, pause});
        pieces.back().bytes += text[i];
    }
    return pieces;
}

int sendingMs(const std::vector<Piece>& pieces)
{
    int ms = 0;
    for (const Piece& p : pieces)
        ms += p.pauseBeforeMs;
    return ms;
}

std::string showPause(const std::string& text, std::size_t at)
{
    return text.substr(0, at) + " | " + std::to_string(kLongPauseMs) + " ms | " + text.substr(at);
}

const char* deliveryName(Delivery d)
{
    switch (d) {
    case Delivery::Whole: return "whole";
    case Delivery::ByteByByte: return "byte by byte";
    case Delivery::PausedAtFields: return "paused at fields";
    case Delivery::PausedOnce: return "one long pause";
    }
    return "";
}

// Every delivery of a shape: whole, byte by byte, cut at every field, and for some shapes one
// long pause at each place; each kept open or closed.
struct Case {
    const Shape* shape;
    Delivery delivery;
    bool close;
    std::size_t longPauseAt = std::string::npos;
};
std::vector<Case> casesOf(const Shape& shape, const std::string& text)
{
    std::vector<Case> cases;
    for (const bool close : {false, true}) {
        for (const Delivery d : {Delivery::Whole, Delivery::ByteByByte, Delivery::PausedAtFields})
            cases.push_back({&shape, d, close});
        if (shape.pausedEverywhere) {
            for (const std::size_t at : longPausePlaces(shape, text))
                cases.push_back({&shape, Delivery::PausedOnce, close, at});
        }
    }
    return cases;
}

std::string caseName(const Case& c, const std::string& text)
{
    std::string name = std::string(c.shape->name) + ", " + deliveryName(c.delivery);
    if (c.longPauseAt != std::string::npos)
        name += " (" + showPause(text, c.longPauseAt) + ")";
    return name + (c.close ? ", closed" : ", open");
}

void presetFields(TolvaneLoginPort& port, bool knownBefore, int knownPort)
{
    port.m_accountUser = "prev";
    port.m_greeting = "prevHello";
    port.m_groupName = "prevGrp";
    if (knownBefore) {
        port.m_dataHost = "127.0.0.1";
        port.m_dataPort = knownPort;
    }
}

bool fieldsAsExpected(const TolvaneLoginPort& port, const Shape& shape, int namedPort, int knownPort)
{
    const std::string host = shape.server == Server::None && !shape.knownBefore ? "" : "127.0.0.1";
    const bool server = shape.server == Server::Named   ? port.m_dataPort == namedPort
                        : shape.server == Server::Known ? port.m_dataPort == knownPort
                                                        : true;
    return port.m_accountUser == shape.accountUser && port.m_greeting == shape.greeting &&
           port.m_groupName == shape.group && port.m_dataHost == host && server;
}

void expectFields(const TolvaneLoginPort& port, const Shape& shape, int namedPort, int knownPort)
{
    EXPECT_EQ(port.m_accountUser, shape.accountUser);
    EXPECT_EQ(port.m_greeting, shape.greeting);
    EXPECT_EQ(port.m_groupName, shape.group);
    switch (shape.server) {
    case Server::Named: EXPECT_EQ(port.m_dataPort, namedPort); EXPECT_EQ(port.m_dataHost, "127.0.0.1"); break;
    case Server::Known: EXPECT_EQ(port.m_dataPort, knownPort); EXPECT_EQ(port.m_dataHost, "127.0.0.1"); break;
    case Server::None: EXPECT_EQ(port.m_dataHost, shape.knownBefore ? "127.0.0.1" : ""); break;
    }
}

// A log-in server scripted by the test: once "LIN" has come it sends the pieces, each after its
// pause, then closes or stays open. It notes on `clock` when it sent its last byte.
class ScriptedLoginServer {
public:
    ScriptedLoginServer(std::vector<Piece> pieces, bool closeAfter, const QElapsedTimer& clock)
        : m_pieces(std::move(pieces)), m_closeAfter(closeAfter), m_clock(clock)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_socket = m_server.nextPendingConnection();
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket, [this] {
                m_socket->readAll();
                if (!m_started) {
                    m_started = true;
                    sendFrom(0);
                }
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    bool done() const { return m_done; }
    qint64 lastSentAt() const { return m_lastSentAt; }

private:
    void sendFrom(std::size_t i)
    {
        if (i == m_pieces.size()) {
            m_done = true;
            if (m_closeAfter)
                m_socket->disconnectFromHost();
            return;
        }
        QTimer::singleShot(m_pieces[i].pauseBeforeMs, m_socket, [this, i] {
            if (m_socket->state() != QAbstractSocket::ConnectedState) {
                m_done = true;   // the client has closed (after a refusal): nothing more to send
                return;
            }
            m_socket->write(m_pieces[i].bytes.data(), static_cast<qint64>(m_pieces[i].bytes.size()));
            m_socket->flush();
            m_lastSentAt = m_clock.elapsed();
            sendFrom(i + 1);
        });
    }

    QTcpServer m_server;
    QTcpSocket* m_socket = nullptr;
    std::vector<Piece> m_pieces;
    bool m_closeAfter;
    const QElapsedTimer& m_clock;
    qint64 m_lastSentAt = -1;
    bool m_started = false, m_done = false;
};

// A data server that closes on "LOU", as the service does, so a log-out does not wait.
void serveAsDataServer(QTcpServer& server)
{
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* c = server.nextPendingConnection()) {
            QObject::connect(c, &QTcpSocket::readyRead, c, [c] {
                if (c->readAll().contains("LOU"))
                    c->disconnectFromHost();
            });
            QObject::connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
        }
    });
}

} // namespace

// Every shape of reply the service may send, each delivered whole, byte by byte, cut at every
// field boundary and (for the full reply, alone or after a text that is not a reply) with one
// long pause at each field boundary from the status on and inside the data server field, the
// server keeping the connection open or closing it: the login connection reads it (pieces fed
// to it, pauses and the close given as they would come), and a log-in over loopback against a
// server that sends it answers with the same verdict and fields at the quiet time after the
// reply's last byte, not at the log-in time-out; only a reply that can never name a data server
// while it is kept open waits for the log-in time-out.
TEST(DsLogin, EveryReplyShapeGivesItsVerdictAndFieldsAsItArrives)
{
    const int kNamedPort = 7000, kKnownPort = 7100;
    // The reader, without a network.
    for (const Shape& shape : kShapes) {
        const std::string text = sentText(shape, kNamedPort);
        for (const Case& c : casesOf(shape, text)) {
            SCOPED_TRACE(caseName(c, text));
            TolvaneLoginPort port;
            presetFields(port, shape.knownBefore, kKnownPort);
            for (Piece& piece : piecesOf(shape, text, c.delivery, c.longPauseAt)) {
                if (piece.pauseBeforeMs >= kLoginReplyQuietMs)
                    port.ReplyWentQuiet();
                char* data = piece.bytes.data();
                unsigned short length = static_cast<unsigned short>(piece.bytes.size());
                int eol = 0;
                port.FireDataIn(data, length, eol);
            }
            const bool decidedBeforeItsEnd = port.Verdict() != LoginReplyKind::Incomplete;
            EXPECT_EQ(decidedBeforeItsEnd, !shape.waitsForQuiet);
            if (c.close) {
                unsigned short status = 0;
                char* closeText = nullptr;
                port.FireDisconnected(status, closeText);
            } else {
                port.ReplyWentQuiet();
            }
            if (!c.close && shape.openWaitsForTimeOut) {
                EXPECT_EQ(port.Verdict(), K::Incomplete);   // what the time-out finds
                EXPECT_EQ(port.VerdictAsItStands(), shape.verdict);
            } else {
                EXPECT_EQ(port.Verdict(), shape.verdict);
                EXPECT_EQ(port.m_replyFlag, int(shape.verdict == K::Accepted));
                EXPECT_EQ(port.m_refusedFlag, int(shape.verdict == K::Refused));
            }
            expectFields(port, shape, kNamedPort, kKnownPort);
        }
    }

    // Through a log-in over loopback, every case at once (most of their time is pauses): each
    // case its own login server and service on this thread, all started together. The bounds
    // only tell apart a reply read at the quiet time after its last byte from one read at the
    // log-in time-out, a minute after the start, with room for a busy machine; the one shape
    // that waits for the time-out has a shorter one, far longer than its sending and the quiet
    // time (it must not answer before it), and far shorter than the minute.
    constexpr int kQuietTimeBoundMs = 30'000, kShortLoginTimeoutMs = 8'000;
    const int loginTimeoutMs = CDataServiceSettings().loginTimeoutMs;
    ASSERT_GT(loginTimeoutMs, kQuietTimeBoundMs + kShortLoginTimeoutMs);
    QElapsedTimer clock;
    clock.start();
    QTcpServer named, known;
    ASSERT_TRUE(named.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(known.listen(QHostAddress::LocalHost, 0));
    serveAsDataServer(named);
    serveAsDataServer(known);
    struct Run {
        Case c;
        std::string name;
        bool waitsForTimeOut = false;
        std::unique_ptr<ScriptedLoginServer> server;
        std::unique_ptr<CRankDataService> service;
        qint64 startedAt = -1, answeredAt = -1;
        std::string result;
    };
    std::vector<Run> runs;
    for (const Shape& shape : kShapes) {
        const std::string text = sentText(shape, named.serverPort());
        for (const Case& c : casesOf(shape, text)) {
            Run run;
            run.c = c;
            run.name = caseName(c, text) + " (loopback)";
            run.waitsForTimeOut = !c.close && shape.openWaitsForTimeOut;
            const std::vector<Piece> pieces = piecesOf(shape, text, c.delivery, c.longPauseAt);
            EXPECT_LT(sendingMs(pieces) + kLoginReplyQuietMs, kShortLoginTimeoutMs / 4) << run.name;
            run.server = std::make_unique<ScriptedLoginServer>(pieces, c.close, clock);
            ASSERT_NE(run.server->port(), 0);
            runs.push_back(std::move(run));
        }
    }
    // In batches, so that file handles and the request threads of the services stay few.
    constexpr std::size_t kBatch = 48;
    for (std::size_t first = 0; first < runs.size(); first += kBatch) {
        const std::size_t last = std::min(runs.size(), first + kBatch);
        for (std::size_t i = first; i < last; ++i) {
            Run& run = runs[i];
            run.service = std::make_unique<CRankDataService>(
                [](const std::string&, const std::string&) { return std::string(); });
            CDataServiceSettings& settings = run.service->Settings();
            settings.user = "bob";
            settings.password = "pw";
            settings.useAdvanced = 1;
            settings.serverHost = "127.0.0.1";
            settings.serverPort = run.server->port();
            settings.controlLocalPort = 0;
            settings.dataLocalPort = 0;
            if (run.waitsForTimeOut)
                settings.loginTimeoutMs = kShortLoginTimeoutMs;
            presetFields(run.service->LoginPort(), run.c.shape->knownBefore, known.serverPort());
            run.startedAt = clock.elapsed();
            run.service->BeginLogin();
        }
        // The first answer of each: the log-in ends (logged in, or failed).
        ASSERT_TRUE(tq::test::waitFor([&] {
            bool all = true;
            for (std::size_t i = first; i < last; ++i) {
                Run& run = runs[i];
                if (run.answeredAt < 0 && run.service->State() != DataServiceState::LoggingIn) {
                    run.answeredAt = clock.elapsed();
                    run.result = run.service->LoginResult();
                }
                all = all && run.answeredAt >= 0;
            }
            return all;
        }, std::chrono::milliseconds(loginTimeoutMs + kQuietTimeBoundMs)));
        // Then what the rest of each reply brings, once sent, taken as it arrives.
        for (std::size_t i = first; i < last; ++i) {
            Run& run = runs[i];
            const Shape& shape = *run.c.shape;
            SCOPED_TRACE(run.name);
            CRankDataService& service = *run.service;
            EXPECT_EQ(run.result, shape.verdict == K::Accepted ? "Login OK" : "Login Failed");
            ASSERT_TRUE(tq::test::waitFor([&] { return run.server->done(); }));
            if (run.waitsForTimeOut) {
                // Its own time-out, not the quiet time and not the minute.
                EXPECT_GE(run.answeredAt - run.startedAt, kShortLoginTimeoutMs);
                EXPECT_LT(run.answeredAt - run.startedAt, kShortLoginTimeoutMs + kQuietTimeBoundMs);
            } else {
                EXPECT_LT(run.answeredAt - run.server->lastSentAt(), kQuietTimeBoundMs);
            }
            const quint16 at = shape.server == Server::Known ? known.serverPort() : named.serverPort();
            if (shape.verdict == K::Accepted) {
                // A reading made early moves on to the data server the reply goes on to name.
                EXPECT_TRUE(tq::test::waitFor([&] {
                    return service.IsLoggedIn() && service.DataPort().GetRemotePort() == at &&
                           fieldsAsExpected(service.LoginPort(), shape, named.serverPort(), known.serverPort());
                }, std::chrono::seconds(3)));
            }
            expectFields(service.LoginPort(), shape, named.serverPort(), known.serverPort());
            EXPECT_EQ(service.IsLoggedIn(), shape.verdict == K::Accepted);
            EXPECT_EQ(service.LoginPort().m_refusedFlag, int(shape.verdict == K::Refused));
            if (shape.verdict == K::Accepted) {
                EXPECT_EQ(service.DataPort().GetRemotePort(), at);
                EXPECT_EQ(service.GetAccountUser(), shape.accountUser);
            }
        }
        // The data servers end the sessions, so that no log-out waits for its answer.
        for (QTcpServer* server : {&named, &known}) {
            for (QTcpSocket* c : server->findChildren<QTcpSocket*>())
                c->abort();
        }
        ASSERT_TRUE(tq::test::waitFor([&] {
            return std::all_of(runs.begin() + first, runs.begin() + last,
                               [](const Run& run) { return !run.service->DataPort().GetConnected(); });
        }));
        for (std::size_t i = first; i < last; ++i) {
            runs[i].service.reset();
            runs[i].server.reset();
        }
    }
}
