// POP client against dovecot.
#include "proto_peers.h"
#include "wirebeck/ftp.h"
#include "wirebeck/nntp.h"
#include "wirebeck/pop.h"
#include "wirebeck/smtp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using proto_test::PopPeer;

class RecordingPop : public POP {
public:
    RecordingPop() { SetWinsockLoaded(1); }
    proto_test::ActionWatchdog watchdog {[this] { SetAction(0); }};
    std::vector<std::string> events, trail;
    long lastCount = 0;
    int FireHeader(char*& f, char*& v) override
    {
        events.push_back(std::string("header ") + f + "=" + v);
        return 0;
    }
    int FireStartTransfer() override { return events.push_back("start"), 0; }
    int FireEndTransfer() override { return events.push_back("end"), 0; }
    int FireTransfer(long& count, char*& line, unsigned short& len) override
    {
        events.push_back("line " + std::string(line, len));
        lastCount = count;
        return 0;
    }
    int FirePITrail(unsigned short& d, char*& t) override
    {
        trail.push_back(std::to_string(d) + " " + t);
        return 0;
    }
    bool sent(const std::string& command) const
    {
        return std::count(trail.begin(), trail.end(), "0 " + command) > 0;
    }
};

const QByteArray kFirst = "From: a@example.test\r\nSubject: one\r\n\r\nline1\r\n.dot\r\nlast\r\n";
const QByteArray kHeadersOnly = "From: c@example.test\r\nSubject: two\r\n";

class PopAgainstDovecot : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!peer.ok())
            GTEST_SKIP() << peer.skipReason().toStdString();
        pop.SetMailServer(const_cast<char*>("127.0.0.1"));
        pop.SetMailPort(peer.port());
    }
    PopPeer peer{{kFirst, kHeadersOnly}};
    RecordingPop pop;
};

TEST_F(PopAgainstDovecot, CountListFetchAndDelete)
{
    pop.SetUser(const_cast<char*>("user"));
    pop.SetPassword(const_cast<char*>("pass"));
    ASSERT_EQ(pop.SetAction(1), 0) << pop.GetLastError();
    EXPECT_TRUE(pop.sent("PASS ****"));
    EXPECT_EQ(pop.GetMessageCount(), 2);
    EXPECT_EQ(pop.GetTotalSize(), kFirst.size() + kHeadersOnly.size());
    EXPECT_EQ(pop.GetMessageCount(), 2);
    EXPECT_EQ(std::count(pop.trail.begin(), pop.trail.end(), "0 STAT"), 1);

    pop.SetMessageNumber(1);
    EXPECT_EQ(pop.GetMessageSize(), kFirst.size());
    EXPECT_EQ(pop.GetMessageSize(), kFirst.size());
    EXPECT_EQ(std::count(pop.trail.begin(), pop.trail.end(), "0 LIST 1"), 1);

    ASSERT_EQ(pop.SetAction(3), 0) << pop.GetLastError();
    const std::vector<std::string> expected = {"header From=a@example.test", "header Subject=one",
                                               "start", "line line1", "line .dot", "line last",
                                               "end"};
    EXPECT_EQ(pop.events, expected);
    EXPECT_EQ(pop.lastCount, kFirst.size());

    pop.events.clear();
    pop.SetMessageNumber(2);
    ASSERT_EQ(pop.SetAction(3), 0) << pop.GetLastError();   // headers end at "."
    ASSERT_FALSE(pop.events.empty());
    EXPECT_EQ(pop.events.back(), "end");

    pop.events.clear();
    pop.SetMessageNumber(1);
    pop.SetMaxLines(1);
    ASSERT_EQ(pop.SetAction(3), 0);
    EXPECT_TRUE(pop.sent("TOP 1 1"));
    EXPECT_EQ(std::count(pop.events.begin(), pop.events.end(), "line line1"), 1);
    EXPECT_EQ(std::count(pop.events.begin(), pop.events.end(), "line last"), 0);

    ASSERT_EQ(pop.SetAction(4), 0);
    EXPECT_TRUE(pop.sent("DELE 1"));
    EXPECT_EQ(pop.SetAction(4), 171);   // already marked
    EXPECT_EQ(std::string(pop.GetLastError()).substr(0, 4), "-ERR");
    ASSERT_EQ(pop.SetAction(5), 0);
    ASSERT_EQ(pop.SetAction(2), 0);
    EXPECT_EQ(pop.GetSocketHandle(), -1);
}

TEST_F(PopAgainstDovecot, EmptyPasswordStillSendsPass)
{
    pop.SetUser(const_cast<char*>("user"));
    EXPECT_EQ(pop.SetAction(1), 171);
    EXPECT_TRUE(pop.sent("PASS"));
}

// A server that answers QUIT and closes in one go: the trail shows the reply before the close,
// every time. Reply and close arrive together, so both are pending when the client's wait runs;
// many sessions give every order of their arrival a chance.
TEST(PopClient, ReplyAheadOfTheCloseIsEchoedFirst)
{
    proto_test::ThreadedLineServer server("+OK ready\r\n", {{"USER", "+OK user\r\n"},
                                                            {"PASS", "+OK in\r\n"},
                                                            {"QUIT", "+OK bye\r\n", true}});
    ASSERT_NE(server.port(), 0);
    const std::vector<std::string> expected = {"0 QUIT", "1 +OK bye", "2 Disconnected."};
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE("session " + std::to_string(i));
        RecordingPop pop;
        pop.SetMailServer(const_cast<char*>("127.0.0.1"));
        pop.SetMailPort(server.port());
        pop.SetUser(const_cast<char*>("user"));
        pop.SetPassword(const_cast<char*>("pass"));
        ASSERT_EQ(pop.SetAction(1), 0) << pop.GetLastError();
        pop.trail.clear();
        ASSERT_EQ(pop.SetAction(2), 0) << pop.GetLastError();
        ASSERT_EQ(pop.trail, expected);
    }
}

} // namespace

// A server that ends the connection right after a positive reply, before any message text: the
// fetch ends as interrupted instead of waiting for text that can no longer come.
TEST(PopClient, FetchEndsWhenTheServerClosesBeforeTheText)
{
    proto_test::ScriptedServer server;
    server.onConnection = [](QTcpSocket* s) { s->write("+OK ready\r\n"); };
    server.onData = [](QTcpSocket* s, const QByteArray& received) {
        const int lines = int(received.count("\r\n"));
        if (lines == s->property("answered").toInt())
            return;
        s->setProperty("answered", lines);
        if (received.endsWith("RETR 1\r\n")) {
            s->write("+OK 2 octets");   // the reply line is cut off by the close
            s->disconnectFromHost();
        } else {
            s->write("+OK\r\n");
        }
    };
    bool watchdogFired = false;
    POP pop;
    pop.SetWinsockLoaded(1);
    proto_test::ActionWatchdog watchdog([&] {
        watchdogFired = true;
        pop.SetAction(0);
    }, 20);
    pop.SetMailServer(const_cast<char*>("127.0.0.1"));
    pop.SetMailPort(server.port());
    pop.SetUser(const_cast<char*>("user"));
    pop.SetPassword(const_cast<char*>("pass"));
    ASSERT_EQ(pop.SetAction(1), 0) << pop.GetLastError();
    pop.SetMessageNumber(1);
    EXPECT_EQ(pop.SetAction(3), 301);
    EXPECT_FALSE(watchdogFired);
}

// Counts and sizes that do not fit are refused, never wrapped into another number.
TEST(PopClient, CountsThatDoNotFitAreRefused)
{
    const QByteArray huge = "12345678901234567890123";
    struct {
        QByteArray stat, list;
        long count, total, size;
        bool refused;
    } cases[] = {
        {"+OK 3 120", "+OK 1 40", 3, 120, 40, false},
        {"+OK 65535 9", "+OK 1 9223372036854775807", 65535, 9, 9223372036854775807L, false},
        {"+OK 65536 9", "+OK 1 " + huge, 0, 0, 0, true},
        {"+OK " + huge + " 9", "+OK 1 9223372036854775808", 0, 0, 0, true},
        {"+OK 2 " + huge, "+OK 1 " + huge, 0, 0, 0, true},
    };
    const char* refusal = "A number in the server's reply is out of range.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stat.toStdString());
        proto_test::ScriptedServer server;
        server.onConnection = [](QTcpSocket* s) { s->write("+OK ready\r\n"); };
        server.onData = [&c](QTcpSocket* s, const QByteArray& received) {
            const QList<QByteArray> lines = received.split('\n');
            for (int i = s->property("answered").toInt(); i + 1 < lines.size(); ++i) {
                s->setProperty("answered", i + 1);
                const QByteArray line = lines[i].trimmed();
                s->write((line == "STAT" ? c.stat : line.startsWith("LIST") ? c.list : "+OK") + "\r\n");
            }
        };
        RecordingPop pop;
        pop.SetMailServer(const_cast<char*>("127.0.0.1"));
        pop.SetMailPort(server.port());
        ASSERT_EQ(pop.SetAction(1), 0) << pop.GetLastError();
        EXPECT_EQ(pop.GetMessageCount(), c.count);
        EXPECT_STREQ(pop.GetLastError(), c.refused ? refusal : nullptr);
        EXPECT_EQ(pop.GetTotalSize(), c.total);
        pop.SetMessageNumber(1);
        EXPECT_EQ(pop.GetMessageSize(), c.size);
        EXPECT_STREQ(pop.GetLastError(), c.refused ? refusal : nullptr);
    }
}

// A message line longer than the line buffer arrives in pieces: only a line's first piece is
// under the dot rule, so a piece that happens to be "." neither ends the message nor loses a dot.
// A POP server that answers RETR 1 through `retrieve` and every other command with +OK.
struct ScriptedPop : proto_test::ScriptedServer {
    explicit ScriptedPop(std::function<void(QTcpSocket*)> retrieve)
    {
        onConnection = [](QTcpSocket* s) { s->write("+OK ready\r\n"); };
        onData = [retrieve](QTcpSocket* s, const QByteArray& received) {
            const QList<QByteArray> lines = received.split('\n');
            for (int i = s->property("answered").toInt(); i + 1 < lines.size(); ++i) {
                s->setProperty("answered", i + 1);
                if (lines[i].trimmed() == "RETR 1")
                    retrieve(s);
                else
                    s->write("+OK\r\n");
            }
        };
    }
};

// Logs on to the server and retrieves message 1.
void retrieveFirst(RecordingPop& pop, const ScriptedPop& server)
{
    pop.SetMailServer(const_cast<char*>("127.0.0.1"));
    pop.SetMailPort(server.port());
    ASSERT_EQ(pop.SetAction(1), 0) << pop.GetLastError();
    pop.SetMessageNumber(1);
    ASSERT_EQ(pop.SetAction(3), 0) << pop.GetLastError();
}

TEST(PopClient, LongMessageLinesKeepTheirDots)
{
    const QByteArray a(2048, 'a'), b(2048, 'b');
    ScriptedPop server([&](QTcpSocket* s) {
        s->write("+OK\r\nSubject: s\r\n\r\n" + a + ".\r\n" + b + "..x\r\nend\r\n.\r\n");
    });
    RecordingPop pop;
    retrieveFirst(pop, server);
    EXPECT_EQ(pop.events, (std::vector<std::string>{"header Subject=s", "start", "line " + a.toStdString(), "line .",
                                                    "line " + b.toStdString(), "line ..x", "line end", "end"}));
    EXPECT_EQ(pop.SetAction(5), 0);   // the dialogue is still in step
}

// A message line around the line buffer's length, split anywhere near the buffer's edge or inside
// its CR LF: its pieces join to the line, no empty line is added, and the dialogue stays in step.
TEST(PopClient, MessageLinesAroundTheLineBufferKeepEveryLine)
{
    const QByteArray head = "+OK\r\nSubject: s\r\n\r\n";
    for (const int n : proto_test::kLongLineLengths) {
        const QByteArray line = proto_test::patternLine(n);
        for (const int at : proto_test::bufferEdgeSplits(head.size(), n)) {
            SCOPED_TRACE(std::to_string(n) + " split at " + std::to_string(at));
            ScriptedPop server([&](QTcpSocket* s) {
                proto_test::writeInTwo(s, head + line + "\r\nend\r\n.\r\n", at);
            });
            RecordingPop pop;
            retrieveFirst(pop, server);
            if (HasFatalFailure())
                return;
            std::string joined;
            std::vector<std::string> rest;
            for (const std::string& e : pop.events) {
                if (e.rfind("line ", 0) == 0 && e != "line end") {
                    EXPECT_NE(e, "line ") << "an empty line was added";
                    joined += e.substr(5);
                } else {
                    rest.push_back(e);
                }
            }
            EXPECT_EQ(joined, line.toStdString());
            EXPECT_EQ(rest, (std::vector<std::string>{"header Subject=s", "start", "line end", "end"}));
            EXPECT_EQ(pop.SetAction(5), 0);   // the dialogue is still in step
        }
    }
}

namespace {

// A protocol client that records its trail; the watchdog interrupts a wait that never ends.
template <class Client>
class TrailOf : public Client {
public:
    TrailOf() { this->SetWinsockLoaded(1); }
    proto_test::ActionWatchdog watchdog {[this] { this->SetAction(0); }};
    std::vector<std::string> trail;
    int FirePITrail(unsigned short& d, char*& t) override
    {
        trail.push_back(std::to_string(d) + " " + t);
        return 0;
    }
};

// Logs on to a server that answers every line with `reply`, then sets an empty command: it
// returns at once without a word on the wire, and the next command gets its own reply.
template <class Client>
void checkEmptyCommand(int logOnAction, const QByteArray& greeting, const QByteArray& reply,
                       const std::function<void(Client&, quint16)>& aim)
{
    proto_test::ThreadedLineServer server(greeting, {{"", reply}});
    ASSERT_NE(server.port(), 0);
    TrailOf<Client> client;
    aim(client, server.port());
    ASSERT_EQ(client.SetAction(logOnAction), 0) << client.GetLastError();
    client.trail.clear();
    EXPECT_EQ(client.SetCommand(const_cast<char*>("")), 0) << client.GetLastError();
    EXPECT_EQ(client.trail, std::vector<std::string>{});
    EXPECT_EQ(client.SetCommand(const_cast<char*>("NOOP")), 0) << client.GetLastError();
    const std::vector<std::string> noop = {"0 NOOP", "1 " + reply.trimmed().toStdString()};
    EXPECT_EQ(client.trail, noop);
}

char* host() { return const_cast<char*>("127.0.0.1"); }

} // namespace

// Connected, an empty free command has nothing to send and nothing to wait for; only the
// connect reads a reply without sending one (the greeting).
TEST(FreeCommand, EmptyCommandWhileConnectedSendsAndWaitsForNothing)
{
    {
        SCOPED_TRACE("POP");
        checkEmptyCommand<POP>(1, "+OK ready\r\n", "+OK fine\r\n", [](POP& c, quint16 port) {
            c.SetMailServer(host());
            c.SetMailPort(port);
        });
    }
    {
        SCOPED_TRACE("FTP");
        checkEmptyCommand<FTP>(2, "220 ready\r\n", "200 fine\r\n", [](FTP& c, quint16 port) {
            c.SetRemoteHost(host());
            c.SetRemotePort(port);
        });
    }
    {
        SCOPED_TRACE("SMTP");
        checkEmptyCommand<SMTP>(1, "220 ready\r\n", "250 fine\r\n", [](SMTP& c, quint16 port) {
            c.SetMailServer(host());
            c.SetMailPort(port);
        });
    }
    {
        SCOPED_TRACE("NNTP");
        checkEmptyCommand<NNTP>(1, "200 ready\r\n", "200 fine\r\n", [](NNTP& c, quint16 port) {
            c.SetNewsServer(host());
            c.SetNewsPort(port);
        });
    }
}
