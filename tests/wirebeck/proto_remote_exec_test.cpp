// Rexec and Rshell: the start dialogue against scripted servers (on a high port range, so no
// privilege is needed) and commands against in.rexecd and in.rshd under inetd (root only).
#include "proto_peers.h"
#include "wirebeck/remote_exec.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <sys/socket.h>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using proto_test::InetdPeer;
using proto_test::ScriptedServer;

// Wraps a component class and records its output events for the tests: each stdout or stderr piece
// is stored as its text, with "|" added when the event's end-of-line flag is set. A split line
// therefore shows up as pieces, and only the last one ends in "|".
template <typename Base>
class Recording : public Base {
public:
    Recording() { this->SetWinsockLoaded(1); }
    std::vector<std::string> out, err;
    bool disconnected = false, errClosed = false;

    int FireStdout(char*& t, unsigned short& n, unsigned short& eol) override
    {
        // The text handed to the event must be NUL-terminated right at its length n.
        EXPECT_EQ(t[n], '\0');
        out.push_back(std::string(t, n) + (eol ? "|" : ""));
        return 0;
    }
    int FireStderr(char*& t, unsigned short& n, unsigned short& eol) override
    {
        // A stderr event carrying a single NUL byte with the end-of-line flag set is taken as the
        // close of the error channel, not as text. Tests wait on errClosed for it.
        if (t[0] == '\0' && n == 1 && eol == 1)
            errClosed = true;
        else
            err.push_back(std::string(t, n) + (eol ? "|" : ""));
        return 0;
    }
    // The comma operator sets the flag and still returns 0.
    int FireDisconnected(unsigned short&, char*&) override { return disconnected = true, 0; }
};

// A scripted rexec/rsh server: reads the four fields, answers with `reply` on the command
// connection and `errorText` on the error channel it opens back, then closes both.
struct ScriptedExec {
    ScriptedServer server;
    QByteArray reply, errorText;
    QList<QByteArray> fields;
    quint16 clientPort = 0;
    // The socket that connects back to the client's error port is a member rather than a local, so
    // it lives on after the data handler returns.
    std::unique_ptr<QTcpSocket> errorChannel = std::make_unique<QTcpSocket>();
    bool closeAfterReply = true;

    ScriptedExec()
    {
        server.onConnection = [this](QTcpSocket* s) { clientPort = s->peerPort(); };
        // The handler gets every byte received so far. It waits for four NUL-terminated fields,
        // e.g. "5123\0alice\0pw\0ls -l\0" splits into five parts, of which the first four are
        // kept. Once four fields are stored, later data such as stdin leaves them untouched.
        server.onData = [this](QTcpSocket* s, const QByteArray& all) {
            if (fields.size() == 4)
                return;
            if (all.count('\0') < 4)
                return;
            fields = all.split('\0').mid(0, 4);
            // Joining the fields with NULs and adding one for the last terminator gives the byte
            // count of the field block: 4+1+5+1+2+1+5+1 = 20 for the example above.
            fieldsLength = fields.join(QByteArray(1, '\0')).size() + 1;
            const quint16 port = quint16(fields[0].toUInt());
            // An error port of 0 means the client asked for no error channel. The back connection
            // is also skipped when there is no error text to send.
            if (port != 0 && !errorText.isEmpty()) {
                errorChannel->connectToHost(QHostAddress::LocalHost, port);
                // This blocks for up to 30 seconds, so the error text is written and the channel
                // closed before the reply goes out on the command connection.
                errorChannel->waitForConnected(30000);
                errorChannel->write(errorText);
                errorChannel->flush();
                errorChannel->disconnectFromHost();
            }
            if (answer)
                return answer(s);
            s->write(reply);
            if (closeAfterReply)
                s->disconnectFromHost();
        };
    }
    int fieldsLength = 0;
    // Answers in place of `reply` when set.
    std::function<void(QTcpSocket*)> answer;
};

// A high range that no privilege guards; its first two ports are taken.
struct BusyPorts {
    QTcpServer first, second;
    quint16 start = 0;
    BusyPorts()
    {
        // A different stretch on each run keeps clear of ports an earlier run left waiting.
        for (quint16 base = quint16(40000 + QRandomGenerator::global()->bounded(15000)); base < 60000; base += 97) {
            // Closing both servers first releases a port one of them may still hold from a
            // half-successful earlier attempt.
            first.close();
            second.close();
            if (first.listen(QHostAddress::Any, base) && second.listen(QHostAddress::Any, base + 1)) {
                start = base;
                return;
            }
        }
    }
};

TEST(RemoteExec, SendsTheFourFieldsFromTheFirstFreePortsAndSplitsBothStreams)
{
    BusyPorts busy;
    ASSERT_NE(busy.start, 0);
    ScriptedExec server;
    // The reply begins with a NUL status byte, which the client treats as success. The refusal
    // test uses '\1' instead.
    server.reply = QByteArray(1, '\0') + "hello\nworld\n";
    server.errorText = "oops\n";
    // Keeping the command connection open lets stdin still be sent to the server later in the
    // test.
    server.closeAfterReply = false;
    Recording<Rexec> rexec;
    // Rexec's default remote port is 512 until it is set.
    EXPECT_EQ(rexec.GetRemotePort(), 512);
    ASSERT_EQ(rexec.SetReservedPortRange(busy.start, busy.start + 10), 0);
    rexec.SetRemoteHost(const_cast<char*>("127.0.0.1"));
    rexec.SetRemotePort(server.server.port());
    rexec.SetRemoteUser(const_cast<char*>("alice"));
    rexec.SetRemotePassword(const_cast<char*>("pw"));
    ASSERT_EQ(rexec.SetCommand(const_cast<char*>("ls -l")), 0) << rexec.GetLastError();
    ASSERT_TRUE(tq::test::waitFor([&] { return server.fields.size() == 4; }));
    // Ports start and start+1 are taken: the error channel and then the command connection
    // get the next free ones (a port an earlier run left in TIME_WAIT is skipped as well).
    EXPECT_EQ(server.fields.mid(1), (QList<QByteArray> {"alice", "pw", "ls -l"}));
    const quint16 errorPort = quint16(server.fields.value(0).toUInt());
    // The two busy ports force the error channel to at least start+2. The command connection then
    // takes a higher free port within start+10.
    EXPECT_GE(errorPort, busy.start + 2);
    EXPECT_GT(server.clientPort, errorPort);
    EXPECT_LE(server.clientPort, busy.start + 10);
    ASSERT_TRUE(tq::test::waitFor([&] { return rexec.out.size() == 2 && rexec.errClosed; }));
    EXPECT_EQ(rexec.out, (std::vector<std::string> {"hello|", "world|"}));
    EXPECT_EQ(rexec.err, std::vector<std::string> {"oops|"});
    EXPECT_STREQ(rexec.GetErrorMessage(), "");

    ASSERT_EQ(rexec.SetStdin(const_cast<char*>("abc")), 0);
    EXPECT_EQ(rexec.GetBytesSent(), 3);
    ASSERT_TRUE(tq::test::waitFor([&] { return server.server.received().endsWith("abc"); }));
    // Stdin goes out on the command connection directly after the NUL that ends the command field.
    EXPECT_TRUE(server.server.received().endsWith(QByteArray("ls -l") + '\0' + "abc"));

    // Setting an empty command closes the session, which leaves the socket handle at -1.
    ASSERT_EQ(rexec.SetCommand(const_cast<char*>("")), 0);
    EXPECT_EQ(rexec.GetSocketHandle(), -1);
    EXPECT_STREQ(rexec.GetCommand(), "");
}

TEST(RemoteExec, RefusalKeepsTheServersTextAndDeliversItToo)
{
    BusyPorts busy;
    ScriptedExec server;
    // The status byte '\1' marks a refusal. The text after it becomes the error message without
    // its newline and is also delivered as a stdout line.
    server.reply = QByteArray(1, '\1') + "Login incorrect.\n";
    Recording<Rexec> rexec;
    // The range begins past the two busy ports, so free ports are found inside it.
    rexec.SetReservedPortRange(busy.start + 2, busy.start + 20);
    rexec.SetRemoteHost(const_cast<char*>("127.0.0.1"));
    rexec.SetRemotePort(server.server.port());
    ASSERT_EQ(rexec.SetCommand(const_cast<char*>("true")), 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return rexec.disconnected; }));
    EXPECT_STREQ(rexec.GetErrorMessage(), "Login incorrect.");
    EXPECT_EQ(rexec.out, std::vector<std::string> {"Login incorrect.|"});
}

TEST(RemoteExec, RshellSendsTheRemoteUserAsLocalUserWhenNoneIsSet)
{
    BusyPorts busy;
    ScriptedExec server;
    server.reply = QByteArray(1, '\0');
    Recording<Rshell> rsh;
    // Rshell's default remote port is 0, unlike Rexec's 512.
    EXPECT_EQ(rsh.GetRemotePort(), 0);
    rsh.SetReservedPortRange(busy.start + 2, busy.start + 20);
    rsh.SetRemoteHost(const_cast<char*>("127.0.0.1"));
    rsh.SetRemotePort(server.server.port());
    rsh.SetRemoteUser(const_cast<char*>("bob"));
    EXPECT_STREQ(rsh.GetLocalUser(), "bob");
    ASSERT_EQ(rsh.SetCommand(const_cast<char*>("id")), 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return server.fields.size() == 4; }));
    // With no local user set, the remote user is sent in both user fields.
    EXPECT_EQ(server.fields.mid(1), (QList<QByteArray> {"bob", "bob", "id"}));
}

TEST(RemoteExec, NoFreePortInTheRangeGives10048AndRefusedConnectionItsCode)
{
    BusyPorts busy;
    Recording<Rexec> rexec;
    // Both ports in this range are busy, so the port search fails with 10048. The widened range
    // then reaches the connect step, which gets 10061 from the refusing port.
    rexec.SetReservedPortRange(busy.start, busy.start + 1);
    rexec.SetRemoteHost(const_cast<char*>("127.0.0.1"));
    const tq::test::RefusingPort nobody;
    rexec.SetRemotePort(nobody.port());
    EXPECT_EQ(rexec.SetCommand(const_cast<char*>("true")), 10048);
    rexec.SetReservedPortRange(busy.start + 2, busy.start + 20);
    EXPECT_EQ(rexec.SetCommand(const_cast<char*>("true")), 10061);   // nobody listens
    EXPECT_EQ(rexec.GetSocketHandle(), -1);
}

TEST(RemoteExec, RunsACommandThroughRexecd)
{
    // The inetd-run daemon is only available in some environments; the test is skipped with the
    // peer's reason otherwise.
    InetdPeer peer("/usr/sbin/in.rexecd", "in.rexecd", true);
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    Recording<Rexec> rexec;
    rexec.SetRemoteHost(const_cast<char*>("127.0.0.1"));
    rexec.SetRemotePort(peer.port());
    rexec.SetRemoteUser(const_cast<char*>(InetdPeer::kAccountUser));
    rexec.SetRemotePassword(const_cast<char*>("wrong"));
    ASSERT_EQ(rexec.SetCommand(const_cast<char*>("echo out")), 0) << rexec.GetLastError();
    // Debian's rexecd drops a refused log-on without a word (the status-byte refusal is
    // covered by the scripted server above).
    ASSERT_TRUE(tq::test::waitFor([&] { return rexec.disconnected; }));
    // With a wrong password, no stdout line arrives before the disconnect.
    EXPECT_TRUE(rexec.out.empty()) << testing::PrintToString(rexec.out);

    Recording<Rexec> good;
    good.SetRemoteHost(const_cast<char*>("127.0.0.1"));
    good.SetRemotePort(peer.port());
    good.SetRemoteUser(const_cast<char*>(InetdPeer::kAccountUser));
    good.SetRemotePassword(const_cast<char*>(InetdPeer::kAccountPassword));
    ASSERT_EQ(good.SetCommand(const_cast<char*>("echo out; echo err >&2")), 0) << good.GetLastError();
    ASSERT_TRUE(tq::test::waitFor([&] { return good.disconnected && good.errClosed; }))
        << testing::PrintToString(good.out);
    EXPECT_EQ(good.out, std::vector<std::string> {"out|"});
    EXPECT_EQ(good.err, std::vector<std::string> {"err|"});
    EXPECT_STREQ(good.GetErrorMessage(), "");
}

TEST(RemoteExec, RunsACommandThroughRshd)
{
    InetdPeer peer("/usr/sbin/in.rshd", "in.rshd", true);
    if (!peer.ok())
        GTEST_SKIP() << peer.skipReason().toStdString();
    Recording<Rshell> rsh;
    rsh.SetRemoteHost(const_cast<char*>("127.0.0.1"));
    rsh.SetRemotePort(peer.port());
    rsh.SetRemoteUser(const_cast<char*>(InetdPeer::kAccountUser));
    ASSERT_EQ(rsh.SetCommand(const_cast<char*>("cat; echo err >&2")), 0) << rsh.GetLastError();
    ASSERT_EQ(rsh.SetStdin(const_cast<char*>("typed\n")), 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return !rsh.out.empty(); })) << rsh.GetErrorMessage();
    ::shutdown(static_cast<int>(rsh.GetSocketHandle()), SHUT_WR);   // the end of the input
    ASSERT_TRUE(tq::test::waitFor([&] { return rsh.disconnected && rsh.errClosed; }))
        << testing::PrintToString(rsh.out) << rsh.GetErrorMessage();
    EXPECT_EQ(rsh.out, std::vector<std::string> {"typed|"});
    EXPECT_EQ(rsh.err, std::vector<std::string> {"err|"});
}

// Output lines around the line buffer's length, split anywhere near the buffer's edge or around
// the line's LF: the pieces join to the line, no empty line is added and the next line follows.
TEST(RemoteExec, OutputLinesAroundTheLineBufferKeepEveryLine)
{
    BusyPorts busy;
    ASSERT_NE(busy.start, 0);
    // For each line length and each split point near the buffer edge, a fresh server and client
    // run once.
    for (const int n : proto_test::kLongLineLengths) {
        const QByteArray line = proto_test::patternLine(n);
        for (const int at : proto_test::bufferEdgeSplits(1, n)) {
            SCOPED_TRACE(std::to_string(n) + " split at " + std::to_string(at));
            ScriptedExec server;
            // The status byte, the long line and "next" go out in two writes split at `at`, after
            // which the connection is closed.
            server.answer = [&](QTcpSocket* s) {
                proto_test::writeInTwo(s, QByteArray(1, '\0') + line + "\nnext\n", at,
                                       [s] { s->disconnectFromHost(); });
            };
            Recording<Rexec> rexec;
            // This range is wider because each iteration takes new ports while earlier ones may
            // still wait in TIME_WAIT.
            rexec.SetReservedPortRange(busy.start + 2, busy.start + 400);
            rexec.SetRemoteHost(const_cast<char*>("127.0.0.1"));
            rexec.SetRemotePort(server.server.port());
            ASSERT_EQ(rexec.SetCommand(const_cast<char*>("cat")), 0) << rexec.GetLastError();
            ASSERT_TRUE(tq::test::waitFor([&] { return rexec.disconnected; }));
            // Pieces are joined until one ends in "|", which closes a line. For example "ab",
            // "c|", "next|" gives "abc", "next" and a trailing empty entry, so any extra empty
            // line would show as a mismatch.
            std::vector<std::string> lines(1);
            for (const std::string& piece : rexec.out) {
                const bool ends = !piece.empty() && piece.back() == '|';
                lines.back() += ends ? piece.substr(0, piece.size() - 1) : piece;
                if (ends)
                    lines.emplace_back();
            }
            EXPECT_EQ(lines, (std::vector<std::string>{line.toStdString(), "next", ""}));
        }
    }
}

} // namespace
