// Telnet client: the receive parser against scripted bytes, the send forms, and option
// negotiation with telnetd (run by inetd, which needs root).
#include "proto_peers.h"
#include "wirebeck/telnet.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using proto_test::ScriptedServer;

// Bytes are joined with single spaces, so an n-byte event shows 2n digits and n-1 spaces; the
// overlong test counts characters on that basis.
std::string hex(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

// Turns every callback into one text event in arrival order, so a test can compare the whole
// sequence at once; data bytes are also gathered in data for the log-in prompt search.
class RecordingTelnet : public Telnet {
public:
    RecordingTelnet() { SetWinsockLoaded(1); }
    std::vector<std::string> events;
    QByteArray data;
    bool connected = false;

    // Reports connected only when the code is 0; the comma expression still hands 0 back to the
    // client for any code.
    int FireConnected(unsigned short& code, char*&) override { return connected = code == 0, 0; }
    int FireDataIn(char*& t, unsigned short& n) override
    {
        // Each data piece must carry a terminating null just past its n bytes, even when the bytes
        // include 0xff.
        EXPECT_EQ(t[n], '\0');
        data.append(t, n);
        events.push_back("data " + hex(QByteArray(t, n)));
        return 0;
    }
    int FireCommand(unsigned short& c) override { return record("cmd", c); }
    int FireDo(unsigned short& o) override { return record("do", o); }
    int FireDont(unsigned short& o) override { return record("dont", o); }
    int FireWill(unsigned short& o) override { return record("will", o); }
    int FireWont(unsigned short& o) override { return record("wont", o); }
    int FireSubOption(char*& t, unsigned short& n) override
    {
        events.push_back("sub " + hex(QByteArray(t, n)));
        return 0;
    }
    int FireError(unsigned short& c, char*& d) override
    {
        events.push_back("error " + std::to_string(c) + " " + d);
        return 0;
    }
    int record(const char* what, unsigned short value)
    {
        events.push_back(std::string(what) + " " + std::to_string(value));
        return 0;
    }
    bool connectTo(quint16 port)
    {
        SetRemoteHost(const_cast<char*>("127.0.0.1"));
        SetRemotePort(port);
        SetConnected(1);
        // Waits for FireConnected to report code 0, so a refused or failed connection makes the
        // test's ASSERT fail here rather than later.
        return tq::test::waitFor([this] { return connected; });
    }
};

struct ParserCase {
    const char* name;
    QByteArray first;    // sent at once
    QByteArray second;   // sent after the first piece's events arrived (empty: none)
    std::vector<std::string> expected;
};

void PrintTo(const ParserCase& c, std::ostream* os) { *os << c.name; }

class TelnetParser : public ::testing::TestWithParam<ParserCase> {};

TEST_P(TelnetParser, SplitsDataAndCommands)
{
    const ParserCase& c = GetParam();
    ScriptedServer server;
    QTcpSocket* peer = nullptr;
    server.onConnection = [&](QTcpSocket* s) {
        peer = s;
        s->write(c.first);
    };
    RecordingTelnet telnet;
    ASSERT_TRUE(telnet.connectTo(server.port()));
    // With a second piece, it is written only after the first piece has produced an event, so it
    // reaches the client in a later read and the parser must carry an unfinished IAC sequence or
    // sub-option over.
    if (!c.second.isEmpty()) {
        ASSERT_TRUE(tq::test::waitFor([&] { return !telnet.events.empty(); }));
        peer->write(c.second);
    }
    // The wait's result is ignored on purpose: when too few events arrive, EXPECT_EQ shows the
    // whole list that did arrive instead of a bare timeout.
    tq::test::waitFor([&] { return telnet.events.size() >= c.expected.size(); });
    EXPECT_EQ(telnet.events, c.expected);
}

const QByteArray kIac(1, char(255));

// The last lambda turns each case's name into its test name; the doubled-IAC cases show that 255
// 255 becomes one 0xff byte, a data event of its own outside a sub-option and part of the payload
// inside one.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetParser,
    ::testing::Values(
        ParserCase {"DataDoData", QByteArray("ab") + kIac + "\xfd\x01" + "cd", {},
                    {"data 61 62", "do 1", "data 63 64"}},
        ParserCase {"DoubledIacIsOneByte", QByteArray("x") + kIac + kIac + "y", {},
                    {"data 78", "data ff", "data 79"}},
        ParserCase {"NopIsACommand", kIac + QByteArray("\xf1"), {}, {"cmd 241"}},
        ParserCase {"WillWontDont", kIac + "\xfb\x03" + kIac + "\xfc\x05" + kIac + "\xfe\x18", {},
                    {"will 3", "wont 5", "dont 24"}},
        ParserCase {"SequenceSplitAcrossPieces", QByteArray("ab") + kIac, QByteArray("\xfd\x18"),
                    {"data 61 62", "do 24"}},
        ParserCase {"SubOptionEndsAtIacSe",
                    kIac + "\xfa\x18\x01" + kIac + "\xf0" + "z", {}, {"sub 18 01", "data 7a"}},
        ParserCase {"DoubledIacInsideSubOption",
                    kIac + QByteArray("\xfa\x18\x00", 3) + kIac + kIac + "A" + kIac + "\xf0", {},
                    {"sub 18 00 ff 41"}},
        ParserCase {"SubOptionSplitAcrossPieces", QByteArray("q") + kIac + "\xfa\x18", QByteArray("\x01") + kIac + "\xf0",
                    {"data 71", "sub 18 01"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetClient, OverlongSubOptionIsTruncatedWithAnError)
{
    ScriptedServer server;
    server.onConnection = [](QTcpSocket* s) {
        s->write(kIac + "\xfa" + QByteArray(300, 'x') + kIac + "\xf0");
    };
    RecordingTelnet telnet;
    ASSERT_TRUE(telnet.connectTo(server.port()));
    // The error comes before the sub-option event, and the 300-byte payload is cut to 255 bytes,
    // so the event is "sub " plus 255 two-digit bytes and 254 spaces.
    ASSERT_TRUE(tq::test::waitFor([&] { return telnet.events.size() >= 2; }));
    EXPECT_EQ(telnet.events[0], "error 191 SubOption string too long. Truncated.");
    EXPECT_EQ(telnet.events[1].size(), std::string("sub ").size() + 255 * 3 - 1);
}

TEST(TelnetClient, SendFormsDoubleIacAndFrameSubOptions)
{
    ScriptedServer server;
    RecordingTelnet telnet;
    ASSERT_TRUE(telnet.connectTo(server.port()));
    char data[] = {'a', char(255), 'b'};
    ASSERT_EQ(telnet.SetDataToSend(data, 3), 0);
    // Counts the caller's 3 bytes, not the 4 on the wire after the 255 is doubled.
    EXPECT_EQ(telnet.GetBytesSent(), 3);
    ASSERT_EQ(telnet.SetDoOption(1), 0);
    ASSERT_EQ(telnet.SetWontOption(24), 0);
    ASSERT_EQ(telnet.SetCommand(241), 0);
    std::string longText(300, 's');
    ASSERT_EQ(telnet.SetDoSubOption(longText.data(), 300), 0);
    // The 300-byte sub-option goes out cut to 252 bytes, so with IAC SB before it and IAC SE after
    // it the frame is 256 bytes long.
    const QByteArray expected = QByteArray("a") + kIac + kIac + "b" + kIac + "\xfd\x01" + kIac
                                + "\xfc\x18" + kIac + "\xf1" + kIac + "\xfa" + QByteArray(252, 's')
                                + kIac + "\xf0";
    ASSERT_TRUE(tq::test::waitFor([&] { return server.received().size() >= expected.size(); }));
    EXPECT_EQ(hex(server.received()), hex(expected));
    // A client that never connected still reports 23 as its remote port.
    EXPECT_EQ(RecordingTelnet().GetRemotePort(), 23);
}

// Negotiation with telnetd: refuse what it offers except the terminal type, answer its
// terminal-type question, and read on to the log-in prompt.
class NegotiatingTelnet : public RecordingTelnet {
public:
    int FireDo(unsigned short& o) override
    {
        RecordingTelnet::FireDo(o);
        // Agrees only to option 24 with WILL and refuses every other DO with WONT; the send's
        // result becomes the callback's result.
        return o == 24 ? SetWillOption(24) : SetWontOption(o);
    }
    int FireWill(unsigned short& o) override
    {
        RecordingTelnet::FireWill(o);
        // Accepts the server's WILL for options 1 and 3 with DO and refuses all others with DONT.
        return o == 1 || o == 3 ? SetDoOption(o) : SetDontOption(o);
    }
    int FireSubOption(char*& t, unsigned short& n) override
    {
        RecordingTelnet::FireSubOption(t, n);
        // Only the exact two-byte request 24, 1 is answered; the reply's length 7 counts 24, 0 and
        // the five letters, leaving out the literal's terminating null.
        if (n == 2 && t[0] == 24 && t[1] == 1) {
            char reply[] = "\x18\x00VT100";
            return SetDoSubOption(reply, 7);
        }
        return 0;
    }
};

TEST(TelnetClient, NegotiatesOptionsWithTelnetd)
{
    proto_test::InetdPeer peer("/usr/sbin/telnetd", "telnetd");
    // Without telnetd runnable under inetd, which needs root, the test is skipped with the peer's
    // reason.
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    NegotiatingTelnet telnet;
    ASSERT_TRUE(telnet.connectTo(peer.port()));
    ASSERT_TRUE(tq::test::waitFor([&] { return telnet.data.contains("login:"); }))
        << telnet.data.toStdString();
    const auto has = [&](const std::string& e) {
        return std::find(telnet.events.begin(), telnet.events.end(), e) != telnet.events.end();
    };
    EXPECT_TRUE(has("do 24"));
    EXPECT_TRUE(has("sub 18 01"));   // terminal type: send
    EXPECT_TRUE(has("will 1"));      // the server echoes
    // Disconnecting returns 0 and leaves the client with no socket, reported as handle -1.
    ASSERT_EQ(telnet.SetConnected(0), 0);
    EXPECT_EQ(telnet.GetSocketHandle(), -1);
}

} // namespace
