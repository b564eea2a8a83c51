// IPPort against plain POSIX sockets on 127.0.0.1: connecting, line cutting, flow control,
// closing and the error codes of refused connections, bad ports and early sends.
#include "core_peer.h"

#include "wirebeck/data_buffer.h"
#include "wirebeck/hidden_window.h"
#include "wirebeck/listen_channel.h"
#include "wirebeck/socket_component.h"
#include "wirebeck/socket_ops.h"
#include "wirebeck/tcp_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

#include <sys/ioctl.h>

namespace {

using wbtest::Piece;
using wbtest::RecordingPort;

char* text(const char* s) { return const_cast<char*>(s); }

TEST(IPPort, RemotePortZeroIsRefusedWithoutSocket)
{
    RecordingPort port;
    port.SetRemoteHost(text("127.0.0.1"));
    EXPECT_EQ(port.SetConnected(1), 116);
    EXPECT_STREQ(port.GetLastError(),
                 "RemotePort can't be zero. Please specify a valid service port number.");
    EXPECT_EQ(port.GetSocketHandle(), -1);
    port.SetRemoteHost(text(""));
    port.SetRemotePort(80);
    EXPECT_EQ(port.SetConnected(1), 102);
    EXPECT_STREQ(port.GetLastError(), "The RemoteHost address is invalid (0.0.0.0).");
}

TEST(IPPort, RefusedConnectionReportsStatusAndReturnsToIdle)
{
    RecordingPort port;
    const tq::test::RefusingPort nobody;
    const unsigned short closedPort = nobody.port();
    port.SetRemoteHost(text("127.0.0.1"));
    port.SetRemotePort(closedPort);
    ASSERT_EQ(port.SetConnected(1), 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return !port.connected.empty(); }));
    EXPECT_EQ(port.connected.front(), 10061);
    EXPECT_EQ(port.connectText, "[10061] Connection refused.");
    EXPECT_TRUE(port.disconnected.empty());
    EXPECT_EQ(port.GetSocketHandle(), -1);
    EXPECT_EQ(port.GetConnected(), 0);
    EXPECT_EQ(port.SetConnected(1), 0);   // idle again: a new attempt may start at once
}

// A connect the kernel refuses at once is reported once, by the call's result: no
// FireConnected follows (a host that reports both would tell its user twice), and the component
// is idle at once. Everything posted before a later marker has been handled when it arrives.
TEST(IPPort, ConnectFailingAtOnceIsReportedOnlyByItsResult)
{
    struct {
        const char* host;
        bool addressInUse;   // the connect call itself reports "address in use"
        int status;
    } cases[] = {
        {"255.255.255.255", false, 10051},   // no route: refused before any packet leaves
        {"127.0.0.1", true, 10048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        wbtest::PosixListener listener;
        RecordingPort port;   // loads the socket table: the override goes in after it
        std::optional<wbtest::OpOverride<decltype(wb::ws().connect)>> inUse;
        if (c.addressInUse)
            inUse.emplace(wb::ws().connect, +[](wb::Socket, const sockaddr*, socklen_t) {
                wb::ws().WSASetLastError(10048);
                return -1;
            });
        port.SetRemoteHost(text(c.host));
        port.SetRemotePort(listener.port());
        EXPECT_EQ(port.SetConnected(1), c.status);
        EXPECT_EQ(port.GetSocketHandle(), -1);
        EXPECT_EQ(port.GetConnected(), 0);
        bool marker = false;
        QObject context;
        QMetaObject::invokeMethod(&context, [&] { marker = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(tq::test::waitFor([&] { return marker; }));
        EXPECT_TRUE(port.connected.empty());
        EXPECT_TRUE(port.disconnected.empty());
        EXPECT_TRUE(port.errors.empty());
        inUse.reset();
        EXPECT_TRUE(port.connectTo(listener.port()));   // idle: may start again
        EXPECT_EQ(port.connected, std::vector<int>{0});
    }
}

// Without an asked-for local port the client socket is left for connect to bind.
TEST(IPPort, ConnectWithoutLocalPortDoesNotBindFirst)
{
    static int binds = 0;
    binds = 0;
    wbtest::PosixListener listener;
    RecordingPort port;
    wbtest::OpOverride<decltype(wb::ws().bind)> counting(wb::ws().bind,
        +[](wb::Socket, const sockaddr*, socklen_t) { ++binds; return -1; });
    ASSERT_TRUE(port.connectTo(listener.port()));
    EXPECT_EQ(binds, 0);
}

TEST(IPPort, BusyLocalPortGivesAddressInUse)
{
    wbtest::PosixListener listener;
    RecordingPort port;
    port.SetLocalPort(listener.port());
    port.SetRemoteHost(text("127.0.0.1"));
    port.SetRemotePort(listener.port());
    EXPECT_EQ(port.SetConnected(1), 10048);
    EXPECT_STREQ(port.GetLastError(), "[10048] Address already in use.");
}

TEST(IPPort, SendBeforeConnectAndEmptySend)
{
    RecordingPort port;
    EXPECT_EQ(port.SetDataToSend(text(""), 0), 10057);
    EXPECT_STREQ(port.GetLastError(), "[10057] Socket is not connected.");
    wbtest::PosixListener listener;
    ASSERT_TRUE(port.connectTo(listener.port()));
    EXPECT_EQ(port.SetDataToSend(text(""), 0), 0);
    EXPECT_EQ(port.GetLastError(), nullptr);
}

TEST(IPPort, SettingsThatShapeTheSocketAreRefusedWhileItExists)
{
    wbtest::PosixListener listener;
    RecordingPort port;
    ASSERT_TRUE(port.connectTo(listener.port()));
    struct {
        int code;
        int result;
        const char* text;
    } cases[] = {
        {100, port.SetRemotePort(1), "You cannot change the RemotePort at this time. A connection is in progress."},
        {101, port.SetRemoteHost(text("127.0.0.2")), "You cannot change the RemoteHost at this time. A connection is in progress."},
        {106, port.SetLocalPort(1), "You cannot change the LocalPort at this time. A connection is in progress."},
        {112, port.SetMaxLineLength(10), "You cannot change MaxLineSize at this time. A connection is in progress."},
        {104, port.SetConnected(1), "Already connected. If you want to reconnect, close the current connection first."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, c.code) << c.text;
    }
    EXPECT_STREQ(port.GetLastError(), cases[4].text);
    EXPECT_EQ(port.GetRemotePort(), listener.port());
    EXPECT_STREQ(port.GetRemoteHost(), "127.0.0.1");
    EXPECT_STREQ(port.GetLocalHost(), "127.0.0.1");
    EXPECT_NE(port.GetLocalPort(), 0);
}

TEST(IPPort, LinesAreCutAndTheRestIsDeliveredWhenThePeerCloses)
{
    wbtest::PosixListener listener;
    RecordingPort port;
    port.SetEOL(text("\r\n"), 2);
    ASSERT_TRUE(port.connectTo(listener.port()));
    EXPECT_GE(port.readyToSend, 1);
    const int peer = listener.acceptClient();
    ASSERT_GE(peer, 0);
    wbtest::sendAll(peer, "a");
    wbtest::sendAll(peer, "b");
    ASSERT_TRUE(tq::test::waitFor([&] { return port.GetSocketHandle() != -1; }));
    wbtest::sendAll(peer, "c\r\nd");
    ASSERT_TRUE(tq::test::waitFor([&] { return !port.pieces.empty(); }));
    EXPECT_EQ(port.pieces, (std::vector<Piece>{{"abc", 1}}));
    ::close(peer);
    ASSERT_TRUE(tq::test::waitFor([&] { return !port.disconnected.empty(); }));
    EXPECT_EQ(port.pieces, (std::vector<Piece>{{"abc", 1}, {"d", 0}}));
    EXPECT_EQ(port.disconnected, std::vector<int>{0});
    EXPECT_EQ(port.disconnectText, "OK");
    EXPECT_TRUE(port.terminated);
    EXPECT_EQ(port.GetSocketHandle(), -1);
}

TEST(IPPort, WithoutEolEveryChunkIsDeliveredAtOnce)
{
    wbtest::PosixListener listener;
    RecordingPort port;
    ASSERT_TRUE(port.connectTo(listener.port()));
    const int peer = listener.acceptClient();
    wbtest::sendAll(peer, "first");
    ASSERT_TRUE(tq::test::waitFor([&] { return port.pieces.size() == 1; }));
    wbtest::sendAll(peer, "second");
    ASSERT_TRUE(tq::test::waitFor([&] { return port.pieces.size() == 2; }));
    EXPECT_EQ(port.pieces, (std::vector<Piece>{{"first", 1}, {"second", 1}}));
    ::close(peer);
}

TEST(IPPort, OverlongLineComesInPiecesOfMaxLineLength)
{
    wbtest::PosixListener listener;
    RecordingPort port;
    ASSERT_EQ(port.SetMaxLineLength(4), 0);
    port.SetEOL(text("\n"), 1);
    ASSERT_TRUE(port.connectTo(listener.port()));
    const int peer = listener.acceptClient();
    wbtest::sendAll(peer, "abcdefghij\nxy\n");
    ASSERT_TRUE(tq::test::waitFor([&] { return port.pieces.size() == 4; }));
    EXPECT_EQ(port.pieces, (std::vector<Piece>{{"abcd", 0}, {"efgh", 0}, {"ij", 1}, {"xy", 1}}));
    ::close(peer);
}

TEST(IPPort, LongStreamIsCutAsTheLineBufferCutsIt)
{
    constexpr std::uint16_t kLimit = 64;
    for (const std::string eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol.size());
        const std::string bytes = wbtest::linesAroundTheLimit(kLimit, eol);
        const std::vector<Piece> expected = wbtest::cutLikeTheLineBuffer(bytes, kLimit, eol);

        wbtest::PosixListener listener;
        RecordingPort port;
        ASSERT_EQ(port.SetMaxLineLength(kLimit), 0);
        port.SetEOL(const_cast<char*>(eol.data()), static_cast<unsigned short>(eol.size()));
        ASSERT_TRUE(port.connectTo(listener.port()));
        const int peer = listener.acceptClient();
        std::thread sender([&] { wbtest::sendAll(peer, bytes); });
        const bool all = tq::test::waitFor([&] { return port.pieces.size() >= expected.size(); });
        sender.join();
        ASSERT_TRUE(all) << port.pieces.size() << " of " << expected.size();
        EXPECT_EQ(port.pieces, expected);
        EXPECT_TRUE(port.terminated);
        ::close(peer);
    }
}

// A line around the line buffer's length, ended by CR LF and split anywhere near the buffer's
// edge or inside its CR LF: joined up to the piece with the EOL flag, the pieces are the line,
// no piece holds a CR or LF, and the next line follows on its own.
TEST(IPPort, LinesAroundMaxLineLengthJoinToTheLineWhereverTheDataIsSplit)
{
    const int lengths[] = {2046, 2047, 2048, 2049, 4095, 4096, 4097, 65535};
    for (const int n : lengths) {
        std::string line(std::size_t(n), 'x');
        for (int i = 0; i < n; ++i)
            line[std::size_t(i)] = char('a' + i % 26);
        std::vector<int> splits {0, n, n + 1};
        for (int at = 2046; at <= 2050; ++at)
            splits.push_back(at);
        for (const int at : splits) {
            SCOPED_TRACE(std::to_string(n) + " split at " + std::to_string(at));
            const std::string bytes = line + "\r\nnext\r\n";
            wbtest::PosixListener listener;
            RecordingPort port;
            port.SetEOL(text("\r\n"), 2);
            ASSERT_TRUE(port.connectTo(listener.port()));
            const int peer = listener.acceptClient();
            if (at > 0) {
                // The second part goes only once the first has left the socket for the client.
                wbtest::sendAll(peer, bytes.substr(0, std::size_t(at)));
                ASSERT_TRUE(tq::test::waitFor([&] {
                    int pending = -1;
                    ::ioctl(int(port.GetSocketHandle()), FIONREAD, &pending);
                    return pending == 0;
                }));
            }
            wbtest::sendAll(peer, bytes.substr(std::size_t(std::max(at, 0))));
            std::vector<std::string> lines {""};
            ASSERT_TRUE(tq::test::waitFor([&] {
                return !port.pieces.empty() && port.pieces.back() == Piece{"next", 1};
            }));
            for (const Piece& p : port.pieces) {
                EXPECT_EQ(p.text.find_first_of("\r\n"), std::string::npos);
                lines.back() += p.text;
                if (p.eol)
                    lines.emplace_back();
            }
            lines.pop_back();
            EXPECT_EQ(lines, (std::vector<std::string>{line, "next"}));
            ::close(peer);
        }
    }
}

// A component whose engine records, for every piece, how it stands to its line as a client
// asks it (linePiece, lineGoesOn), not only its text and EOL flag.
struct MarkedPiece {
    std::string text;
    int eol;
    wb::TcpEngine::LinePiece stands;
    bool goesOn;
    bool operator==(const MarkedPiece&) const = default;
};

std::ostream& operator<<(std::ostream& os, const MarkedPiece& p)
{
    const char* stands[] = {"Starts", "Continues", "EndsOnly"};
    return os << "{\"" << p.text << "\", " << p.eol << ", " << stands[int(p.stands)] << ", "
              << (p.goesOn ? "goes on" : "ends") << "}";
}

class MarkingConnection : public SocketComponent {
public:
    class Engine : public wb::TcpEngine {
    public:
        using TcpEngine::TcpEngine;
        int OnDataIn(char* data, std::uint16_t length, int eol) override
        {
            pieces.push_back({std::string(data, length), eol, linePiece(length), lineGoesOn()});
            if (hook && pieces.size() == hookAt)
                hook(*this);
            return 0;
        }
        std::vector<MarkedPiece> pieces;
        // Called inside the event of the hookAt-th piece.
        std::size_t hookAt = 0;
        std::function<void(wb::TcpEngine&)> hook;
    };

    MarkingConnection() : m_engine(new Engine(this))
    {
        attachEngine(m_engine, &channelWindowProc<wb::kTcpMessage>);
        SetWinsockLoaded(1);
    }
    Engine& engine() { return *m_engine; }

private:
    Engine* m_engine;
};

// Connects the engine to a peer that sends `bytes` and closes its side, and waits until all of it
// and the close are in the engine's socket: one receive takes it all, and no event is pumped.
// Returns the peer's socket, or -1.
int connectToClosedSender(MarkingConnection::Engine& engine, wbtest::PosixListener& listener, const std::string& bytes)
{
    engine.SetRemoteHost("127.0.0.1");
    engine.SetRemotePort(listener.port());
    if (engine.Connect() != 0)
        return -1;
    const int peer = listener.acceptClient();
    if (peer < 0)
        return -1;
    wbtest::sendAll(peer, bytes);
    ::shutdown(peer, SHUT_WR);
    pollfd closed{int(engine.GetSocketHandle()), POLLRDHUP, 0};
    if (::poll(&closed, 1, 5000) != 1) {
        ::close(peer);
        return -1;
    }
    return peer;
}

// Lines longer than the line buffer, each followed by more lines, through both delivery paths:
// a read as data arrives (lines cut straight from the receive stage, a long line's pieces
// through the line buffer) and the drain after the peer's close (everything through the line
// buffer). Both must mark every piece alike: a line after a long line's end starts a line.
TEST(TcpEngine, LongLinePiecesAreMarkedAlikeOnBothDeliveryPaths)
{
    using LP = wb::TcpEngine::LinePiece;
    const struct {
        const char* name;
        std::uint16_t capacity;
        std::string eol;
        std::string bytes;
        std::vector<MarkedPiece> expected;
    } cases[] = {
        {"the long line ends with the buffer", 4, "\n", "abcd\nxy\nz\n",
         {{"abcd", 0, LP::Starts, true}, {"", 1, LP::EndsOnly, false}, {"xy", 1, LP::Starts, false},
          {"z", 1, LP::Starts, false}}},
        {"the long line ends inside the next fill", 4, "\n", "abcdefghij\nxy\nz\n",
         {{"abcd", 0, LP::Starts, true}, {"efgh", 0, LP::Continues, true}, {"ij", 1, LP::Continues, false},
          {"xy", 1, LP::Starts, false}, {"z", 1, LP::Starts, false}}},
        {"an empty line after a long one", 4, "\n", "abcdefgh\n\nxy\n",
         {{"abcd", 0, LP::Starts, true}, {"efgh", 0, LP::Continues, true}, {"", 1, LP::EndsOnly, false},
          {"", 1, LP::Starts, false}, {"xy", 1, LP::Starts, false}}},
        {"two long lines in one read", 4, "\n", "abcd\nxy\nefgh\nzz\nw\n",
         {{"abcd", 0, LP::Starts, true}, {"", 1, LP::EndsOnly, false}, {"xy", 1, LP::Starts, false},
          {"efgh", 0, LP::Starts, true}, {"", 1, LP::EndsOnly, false}, {"zz", 1, LP::Starts, false},
          {"w", 1, LP::Starts, false}}},
        {"CR LF after a full buffer", 4, "\r\n", "abcd\r\nxy\r\nz\r\n",
         {{"abcd", 0, LP::Starts, true}, {"", 1, LP::EndsOnly, false}, {"xy", 1, LP::Starts, false},
          {"z", 1, LP::Starts, false}}},
        {"CR LF split by the full buffer", 4, "\r\n", "abc\r\nxy\r\nz\r\n",
         {{"abc", 0, LP::Starts, true}, {"", 1, LP::EndsOnly, false}, {"xy", 1, LP::Starts, false},
          {"z", 1, LP::Starts, false}}},
        {"lines at the limit stay whole", 4, "\n", "abcd\nabc\nab\n",
         {{"abcd", 0, LP::Starts, true}, {"", 1, LP::EndsOnly, false}, {"abc", 1, LP::Starts, false},
          {"ab", 1, LP::Starts, false}}},
    };
    for (const auto mode : {wb::ChannelEngine::ReceiveMode::Read, wb::ChannelEngine::ReceiveMode::Drain}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == wb::ChannelEngine::ReceiveMode::Read ? ", read" : ", drain"));
            wbtest::PosixListener listener;
            MarkingConnection connection;
            MarkingConnection::Engine& engine = connection.engine();
            ASSERT_EQ(engine.SetMaxLineLength(c.capacity), 0);
            engine.SetEOL(c.eol.data(), static_cast<std::uint16_t>(c.eol.size()));
            // One receive takes it all, whichever path cuts it.
            const int peer = connectToClosedSender(engine, listener, c.bytes);
            ASSERT_GE(peer, 0);
            engine.ReceiveLoop(mode);
            EXPECT_EQ(engine.pieces, c.expected);
            ::close(peer);
        }
    }
}

// Lines cut straight from the receive stage go on after each event only while nothing they rely
// on has changed. An event that leaves delivery as it was (delivery turned on while on, or off and
// on again; the same EOL set again) loses and repeats no line; one that closes the socket ends
// them. Early in the read and deep inside it, where many lines share a scanned block.
TEST(TcpEngine, WhatALinesEventChangesDecidesWhetherTheLinesBehindItCome)
{
    std::string bytes;
    std::vector<std::string> lines;
    for (int i = 0; i < 400; ++i) {
        lines.push_back("line " + std::to_string(i) + std::string(std::size_t(i % 23), 'x'));
        bytes += lines.back() + "\n";
    }
    const struct {
        const char* name;
        std::function<void(wb::TcpEngine&)> hook;
        bool linesGoOn;
    } cases[] = {
        {"delivery turned on while on", [](wb::TcpEngine& e) { e.SetAcceptData(1); }, true},
        {"delivery turned off and on again", [](wb::TcpEngine& e) { e.SetAcceptData(0), e.SetAcceptData(1); }, true},
        {"the same EOL set again", [](wb::TcpEngine& e) { e.SetEOL("\n", 1); }, true},
        {"the socket closed", [](wb::TcpEngine& e) { e.CloseWithoutEvents(); }, false},
    };
    for (const auto& c : cases) {
        for (const std::size_t at : {std::size_t(2), std::size_t(301)}) {
            SCOPED_TRACE(std::string(c.name) + " at line " + std::to_string(at));
            wbtest::PosixListener listener;
            MarkingConnection connection;
            MarkingConnection::Engine& engine = connection.engine();
            ASSERT_EQ(engine.SetMaxLineLength(256), 0);
            engine.SetInBufferSize(65535);   // the whole read fits the socket
            engine.SetEOL("\n", 1);
            const int peer = connectToClosedSender(engine, listener, bytes);
            ASSERT_GE(peer, 0);
            engine.hookAt = at;
            engine.hook = c.hook;
            engine.ReceiveLoop(wb::ChannelEngine::ReceiveMode::Read);
            std::vector<std::string> got;
            for (const MarkedPiece& piece : engine.pieces) {
                EXPECT_EQ(piece.eol, 1);
                got.push_back(piece.text);
            }
            const std::vector<std::string> expected(lines.begin(),
                                                    c.linesGoOn ? lines.end() : lines.begin() + std::ptrdiff_t(at));
            EXPECT_EQ(got, expected);
            ::close(peer);
        }
    }
}

// A close the host asks for while data still waits unread in the socket: no data event reaches a
// host that has asked to close (a chat member tears its record reader down as it leaves), so
// what the socket holds goes with the connection; what the component held already goes out first
// (see CloseAskedDuringALineStillDeliversWhatWasReceivedOnce).
TEST(TcpEngine, ACloseTheHostAsksForHandsOutNothingItHadNotReceived)
{
    wbtest::PosixListener listener;
    MarkingConnection connection;
    MarkingConnection::Engine& engine = connection.engine();
    ASSERT_EQ(engine.SetMaxLineLength(64), 0);
    engine.SetEOL("\n", 1);
    const int peer = connectToClosedSender(engine, listener, "first\nsecond\nrest");
    ASSERT_GE(peer, 0);
    engine.Disconnect(0);
    EXPECT_TRUE(engine.pieces.empty());
    ::close(peer);
}

TEST(IPPort, CloseAskedDuringALineStillDeliversWhatWasReceivedOnce)
{
    // The handler disconnects on the first line: the close hands out every line already
    // received, each once and in order, then reports the disconnection; whatever the line length
    // limit (one line, several, or all of them per fill of the line buffer).
    for (const std::uint16_t limit : {2, 7, 8, 64}) {
        SCOPED_TRACE(limit);
        wbtest::PosixListener listener;
        RecordingPort port;
        ASSERT_EQ(port.SetMaxLineLength(limit), 0);
        port.SetEOL(text("\n"), 1);
        port.onData = [](RecordingPort& p) {
            p.onData = nullptr;
            p.SetConnected(0);
        };
        ASSERT_TRUE(port.connectTo(listener.port()));
        const int peer = listener.acceptClient();
        wbtest::sendAll(peer, "a\nb\nc\nd\ne\nf\n");
        ASSERT_TRUE(tq::test::waitFor([&] { return !port.disconnected.empty(); }));
        EXPECT_EQ(port.pieces, (std::vector<Piece>{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}, {"f", 1}}));
        EXPECT_EQ(port.disconnected, std::vector<int>{0});
        ::close(peer);
    }
}

TEST(IPPort, AcceptDataHoldsDataUntilResumed)
{
    wbtest::PosixListener listener;
    RecordingPort port;
    port.SetEOL(text("\n"), 1);
    port.onData = [](RecordingPort& p) { p.SetAcceptData(0); };
    ASSERT_TRUE(port.connectTo(listener.port()));
    const int peer = listener.acceptClient();
    wbtest::sendAll(peer, "one\ntwo\nthree\n");
    ASSERT_TRUE(tq::test::waitFor([&] { return !port.pieces.empty(); }));
    // Nothing more comes while delivery is stopped.
    tq::test::waitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(port.pieces.size(), 1u);
    port.onData = nullptr;
    port.SetAcceptData(1);
    ASSERT_TRUE(tq::test::waitFor([&] { return port.pieces.size() == 3; }));
    EXPECT_EQ(port.pieces, (std::vector<Piece>{{"one", 1}, {"two", 1}, {"three", 1}}));
    ::close(peer);
}

TEST(IPPort, EolSetInsideTheEventCutsTheNextLine)
{
    wbtest::PosixListener listener;
    RecordingPort port;
    port.SetEOL(text("\n"), 1);
    port.onData = [](RecordingPort& p) {
        if (p.pieces.size() == 1)
            p.SetEOL(text("|"), 1);
    };
    ASSERT_TRUE(port.connectTo(listener.port()));
    const int peer = listener.acceptClient();
    ASSERT_GE(peer, 0);
    wbtest::sendAll(peer, "a\nb|c\nd");
    ::close(peer);
    ASSERT_TRUE(tq::test::waitFor([&] { return !port.disconnected.empty(); }));
    EXPECT_EQ(port.pieces, (std::vector<Piece>{{"a", 1}, {"b", 1}, {"c\nd", 0}}));
}

// However the peer ends the connection, the end is one FireDisconnected with its status and no
// error event, also while the host holds data back.
TEST(IPPort, PeerEndingTheConnectionIsReportedOnceWithItsStatus)
{
    struct Case {
        const char* name;
        bool reset;   // the peer resets (linger 0) instead of closing
        bool hold;    // the host stops delivery at the first line
        int status;
    };
    for (const Case& c : {Case{"close", false, false, 0}, Case{"reset", true, false, 10054},
                          Case{"close while held", false, true, 0},
                          Case{"reset while held", true, true, 10054}}) {
        SCOPED_TRACE(c.name);
        wbtest::PosixListener listener;
        RecordingPort port;
        port.SetEOL(text("\n"), 1);
        if (c.hold)
            port.onData = [](RecordingPort& p) { p.SetAcceptData(0); };
        ASSERT_TRUE(port.connectTo(listener.port()));
        const int peer = listener.acceptClient();
        ASSERT_GE(peer, 0);
        wbtest::sendAll(peer, "x\n");
        ASSERT_TRUE(tq::test::waitFor([&] { return !port.pieces.empty(); }));
        if (c.reset) {
            const linger l{1, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(peer);
        ASSERT_TRUE(tq::test::waitFor([&] { return !port.disconnected.empty(); }));
        tq::test::waitFor([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(port.pieces, (std::vector<Piece>{{"x", 1}}));
        EXPECT_EQ(port.disconnected, std::vector<int>{c.status});
        EXPECT_TRUE(port.errors.empty());
        EXPECT_EQ(port.GetSocketHandle(), -1);
    }
}

TEST(IPPort, SendsReachThePeerAndCloseReportsOk)
{
    wbtest::PosixListener listener;
    RecordingPort port;
    ASSERT_TRUE(port.connectTo(listener.port()));
    const int peer = listener.acceptClient();
    EXPECT_EQ(port.SetDataToSend(text("hello\r\n"), 7), 0);
    EXPECT_EQ(port.GetBytesSent(), 7);
    EXPECT_EQ(wbtest::receiveSome(peer, 7), "hello\r\n");
    EXPECT_EQ(port.SetConnected(0), 0);
    EXPECT_EQ(port.disconnected, std::vector<int>{0});
    EXPECT_EQ(port.disconnectText, "OK");
    // The peer sees the end of the connection.
    char c;
    EXPECT_TRUE(tq::test::waitFor([&] { return ::recv(peer, &c, 1, MSG_DONTWAIT) == 0; }));
    ::close(peer);
}

TEST(IPPort, FullSendBufferReturns10035AndReadyToSendFollows)
{
    wbtest::PosixListener listener;
    RecordingPort port;
    port.SetOutBufferSize(4096);
    ASSERT_TRUE(port.connectTo(listener.port()));
    const int peer = listener.acceptClient();
    std::string block(60000, 'x');
    int rc = 0;
    for (int i = 0; i < 2000 && rc == 0; ++i)
        rc = port.SetDataToSend(block.data(), static_cast<unsigned short>(block.size()));
    ASSERT_EQ(rc, 10035);
    EXPECT_STREQ(port.GetLastError(), "[10035] Operation would block.");
    const int before = port.readyToSend;
    EXPECT_TRUE(tq::test::waitFor([&] {
        wbtest::drain(peer);
        return port.readyToSend > before;
    }));
    ::close(peer);
}

} // namespace

namespace {

TEST(IPPort, SendsFromAnotherThreadReachThePeer)
{
    // The data service sends its requests from a worker thread while events run on this one.
    wbtest::PosixListener listener;
    RecordingPort port;
    ASSERT_TRUE(port.connectTo(listener.port()));
    const int peer = listener.acceptClient();
    std::atomic<bool> done{false};
    std::string expected;
    for (int i = 0; i < 200; ++i)
        expected += "request " + std::to_string(i) + "\r\n";
    std::thread worker([&] {
        std::size_t offset = 0;
        while (offset < expected.size()) {
            const auto piece = static_cast<unsigned short>(std::min<std::size_t>(700, expected.size() - offset));
            const int rc = port.SetDataToSend(expected.data() + offset, piece);
            if (rc == 0)
                offset += piece;
            else if (rc == 10035)
                offset += std::size_t(port.GetBytesSent());
            else
                break;
        }
        done = true;
    });
    const std::string got = wbtest::receiveSome(peer, expected.size());
    EXPECT_TRUE(tq::test::waitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(got, expected);
    ::close(peer);
}

TEST(HiddenWindow, InterruptsEndTheRunningWaitsOnly)
{
    RecordingPort port;
    wb::HiddenWindow* window = port.hiddenWindow();
    QPointer<wb::HiddenWindow> guard(window);
    // No wait runs: an interrupt is dropped and does not end a later wait.
    window->postMessage(wb::kInterruptMessage, 0, 0);
    QCoreApplication::processEvents();
    {
        wb::HiddenWindow::WaitScope wait(window);
        EXPECT_TRUE(wb::HiddenWindow::pumpOne(guard));
    }
    // Two nested waits, five interrupts: each wait ends once, the spares are dropped.
    int endedOuter = 0, endedInner = 0;
    {
        wb::HiddenWindow::WaitScope outer(window);
        {
            wb::HiddenWindow::WaitScope inner(window);
            for (int i = 0; i < 5; ++i)
                window->postMessage(wb::kInterruptMessage, 0, 0);
            for (int turn = 0; turn < 100 && wb::HiddenWindow::pumpOne(guard); ++turn) {
            }
            ++endedInner;
        }
        for (int turn = 0; turn < 100 && wb::HiddenWindow::pumpOne(guard); ++turn) {
        }
        ++endedOuter;
        EXPECT_EQ(window->waitDepth(), 1);
    }
    EXPECT_EQ(endedInner, 1);
    EXPECT_EQ(endedOuter, 1);
    wb::HiddenWindow::WaitScope later(window);
    EXPECT_TRUE(wb::HiddenWindow::pumpOne(guard));
}

// The end of a connection as every peer-close test expects it: one FireDisconnected with the
// status, no error event, no socket left.
void expectEndedOnceWith(RecordingPort& port, int status)
{
    EXPECT_EQ(port.disconnected, std::vector<int>{status});
    EXPECT_TRUE(port.errors.empty());
    EXPECT_EQ(port.GetSocketHandle(), -1);
}

// Runs a nested event loop (as a modal box inside an event does) until `done` holds or the
// bound has passed; true when `done` held.
bool runNestedLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > bound.count())
            loop.quit();
    });
    check.start(5);
    loop.exec();
    return done();
}

// The peer ends the connection while a host's data event waits in a nested event loop: no line
// comes inside that event; once it returns, every held line comes in order, then one
// FireDisconnected with the close's status.
TEST(IPPort, APeerCloseDuringADataEventWaitsUntilTheEventReturns)
{
    struct Case {
        const char* name;
        const char* more;   // what the peer sends before it ends
        bool reset;
        std::vector<Piece> expected;
        int status;
    };
    const Case cases[] = {
        {"close", "", false, {{"first", 1}, {"queued1", 1}, {"queued2", 1}, {"half", 0}}, 0},
        {"more, then close", "second\r\nthird\r\npartial", false,
         {{"first", 1}, {"queued1", 1}, {"queued2", 1}, {"halfsecond", 1}, {"third", 1}, {"partial", 0}}, 0},
        {"reset", "", true, {{"first", 1}, {"queued1", 1}, {"queued2", 1}, {"half", 0}}, 10054},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wbtest::PosixListener listener;
        RecordingPort port;
        port.SetEOL(text("\r\n"), 2);
        ASSERT_TRUE(port.connectTo(listener.port()));
        const int peer = listener.acceptClient();
        ASSERT_GE(peer, 0);
        int depth = 0;
        std::vector<int> depths;
        bool waited = false, closeSeen = false;
        port.onData = [&](RecordingPort& p) {
            depths.push_back(depth);
            if (waited)
                return;
            waited = true;
            ++depth;
            wbtest::sendAll(peer, c.more);
            if (c.reset) {
                const linger l{1, 0};
                ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            }
            ::close(peer);
            // Until the close has reached this side's socket, then a while for its notification.
            closeSeen = runNestedLoopUntil([&] {
                pollfd ended{int(p.GetSocketHandle()), POLLRDHUP, 0};
                return ::poll(&ended, 1, 0) == 1 && (ended.revents & (POLLRDHUP | POLLHUP | POLLERR));
            }, std::chrono::seconds(10));
            runNestedLoopUntil([&] { return depths.size() > 1 || !p.disconnected.empty(); },
                               std::chrono::milliseconds(200));
            --depth;
        };
        wbtest::sendAll(peer, "first\r\nqueued1\r\nqueued2\r\nhalf");
        ASSERT_TRUE(tq::test::waitFor([&] { return !port.disconnected.empty(); }));
        tq::test::waitFor([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_TRUE(closeSeen);
        EXPECT_EQ(port.pieces, c.expected);
        EXPECT_EQ(depths, std::vector<int>(c.expected.size(), 0));
        expectEndedOnceWith(port, c.status);
    }
}

// The last piece handed out after the peer's close is not re-entered by a host that asks for
// delivery again and waits in a nested event loop inside it: the disconnect comes after that
// event has returned, once.
TEST(IPPort, TheDrainAfterAPeerCloseIsNotReenteredFromItsEvent)
{
    wbtest::PosixListener listener;
    RecordingPort port;
    port.SetEOL(text("\n"), 1);
    ASSERT_TRUE(port.connectTo(listener.port()));
    const int peer = listener.acceptClient();
    ASSERT_GE(peer, 0);
    wbtest::sendAll(peer, "line\nhalf");
    ASSERT_TRUE(tq::test::waitFor([&] { return !port.pieces.empty(); }));
    int depth = 0;
    std::vector<int> disconnectDepths;
    port.onData = [&](RecordingPort& p) {
        if (p.pieces.size() != 2)
            return;
        ++depth;
        p.SetAcceptData(1);
        runNestedLoopUntil([&] { return !p.disconnected.empty(); }, std::chrono::milliseconds(200));
        if (!p.disconnected.empty())
            disconnectDepths.push_back(depth);
        --depth;
    };
    ::close(peer);
    ASSERT_TRUE(tq::test::waitFor([&] { return !port.disconnected.empty(); }));
    tq::test::waitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(port.pieces, (std::vector<Piece>{{"line", 1}, {"half", 0}}));
    EXPECT_TRUE(disconnectDepths.empty());   // none inside the event
    expectEndedOnceWith(port, 0);
}

// A MaxLineLength of 0 leaves no room for a line: what arrives is handed out as it came, in
// pieces of a line that never ends (EOL 0), nothing lost or doubled, and the peer's end is
// reported once with its status.
TEST(IPPort, MaxLineLengthZeroDeliversWhatComesAndReportsTheEnd)
{
    const std::string sent = "abc\ndef\n" + std::string(70000, 'x') + "\nend";
    struct Case {
        const char* name;
        const char* eol;
        bool reset;
        int status;
    };
    for (const Case& c : {Case{"no EOL", "", false, 0}, Case{"EOL LF", "\n", false, 0},
                          Case{"EOL LF, peer resets", "\n", true, 10054}}) {
        SCOPED_TRACE(c.name);
        wbtest::PosixListener listener;
        RecordingPort port;
        ASSERT_EQ(port.SetMaxLineLength(0), 0);
        port.SetEOL(text(c.eol), static_cast<unsigned short>(std::strlen(c.eol)));
        ASSERT_TRUE(port.connectTo(listener.port()));
        const int peer = listener.acceptClient();
        ASSERT_GE(peer, 0);
        wbtest::sendAll(peer, sent);
        if (c.reset) {
            std::string got;
            ASSERT_TRUE(tq::test::waitFor([&] {
                got.clear();
                for (const Piece& p : port.pieces)
                    got += p.text;
                return got.size() >= sent.size();
            }));
            const linger l{1, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(peer);
        ASSERT_TRUE(tq::test::waitFor([&] { return !port.disconnected.empty(); }));
        tq::test::waitFor([] { return false; }, std::chrono::milliseconds(50));
        std::string got;
        for (const Piece& p : port.pieces) {
            got += p.text;
            EXPECT_EQ(p.eol, 0);
        }
        EXPECT_EQ(got, sent);
        expectEndedOnceWith(port, c.status);
    }
}

// A connection that ends without events while lines it received wait behind a stopped delivery
// takes them along: the next connection of the same component hands out only its own data.
TEST(IPPort, DataHeldByAConnectionClosedWithoutEventsNeverReachesTheNextOne)
{
    wbtest::PosixListener listener;
    RecordingPort port;
    port.SetEOL(text("\r\n"), 2);
    port.onData = [](RecordingPort& p) { p.SetAcceptData(0); };
    ASSERT_TRUE(port.connectTo(listener.port()));
    int peer = listener.acceptClient();
    ASSERT_GE(peer, 0);
    wbtest::sendAll(peer, "one\r\ntwo\r\nthree\r\n");
    ASSERT_TRUE(tq::test::waitFor([&] { return !port.pieces.empty(); }));
    static_cast<wb::TcpEngine*>(port.engine())->CloseWithoutEvents();
    ::close(peer);

    port.onData = nullptr;
    port.pieces.clear();
    port.connected.clear();
    ASSERT_TRUE(port.connectTo(listener.port()));
    peer = listener.acceptClient();
    ASSERT_GE(peer, 0);
    port.SetAcceptData(1);
    wbtest::sendAll(peer, "fresh\r\n");
    ::close(peer);
    ASSERT_TRUE(tq::test::waitFor([&] { return !port.disconnected.empty(); }));
    EXPECT_EQ(port.pieces, (std::vector<Piece>{{"fresh", 1}}));
}

} // namespace

namespace {

// A listening channel as the FTP data connection uses it.
class RecordingChannel : public wb::ListenChannel {
public:
    using ListenChannel::ListenChannel;
    int OnConnected(int status) override
    {
        connected.push_back(status);
        return 0;
    }
    int OnDataIn(char* data, std::uint16_t length, int) override
    {
        received.append(data, length);
        if (holdAfterEachPiece)
            SetAcceptData(0);
        return 0;
    }
    int OnDisconnected(int status) override
    {
        disconnected.push_back(status);
        return 0;
    }
    std::vector<int> connected, disconnected;
    std::string received;
    bool holdAfterEachPiece = false;
};

// A component whose window routes TCP notifications to a channel.
class ChannelHost : public SocketComponent {
public:
    ChannelHost() : channel(new RecordingChannel(this))
    {
        attachEngine(channel, [](BrekCore* o, wb::HiddenWindow*, unsigned msg, std::uintptr_t w, std::intptr_t l) -> std::intptr_t {
            return msg == wb::kTcpMessage ? static_cast<ChannelHost*>(o)->channel->HandleEvent(w, l) : 0;
        });
        SetWinsockLoaded(1);
    }
    RecordingChannel* channel;
};

TEST(ListenChannel, AcceptsOneConnectionAndNamesItsPort)
{
    ChannelHost host;
    RecordingChannel& channel = *host.channel;
    ASSERT_EQ(channel.Listen(0), 0);
    const unsigned short port = channel.ListenPort();
    ASSERT_NE(port, 0);

    // The PORT argument names the control connection's local address and the listening port.
    wbtest::PosixListener control;
    RecordingPort controlPort;
    ASSERT_TRUE(controlPort.connectTo(control.port()));
    char argument[32];
    ASSERT_EQ(channel.PortArgument(argument, sizeof argument, wb::Socket(controlPort.GetSocketHandle())), 0);
    EXPECT_EQ(std::string(argument), "127,0,0,1," + std::to_string(port >> 8) + "," + std::to_string(port & 0xFF));

    const int client = wbtest::posixConnect(port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return !channel.connected.empty(); }));
    EXPECT_EQ(channel.connected, std::vector<int>{0});
    EXPECT_EQ(channel.listenSocket(), wb::kInvalidSocket);   // one connection only
    wbtest::sendAll(client, "file data");
    ::close(client);
    ASSERT_TRUE(tq::test::waitFor([&] { return !channel.disconnected.empty(); }));
    EXPECT_EQ(channel.received, "file data");
}

// A new data connection accepted while the one before still held received lines (delivery
// stopped) starts empty: none of the old connection's bytes come with the new one.
TEST(ListenChannel, ANewDataConnectionStartsWithoutTheOldOnesBytes)
{
    ChannelHost host;
    RecordingChannel& channel = *host.channel;
    ASSERT_EQ(channel.SetEOL("\n", 1), 0);
    channel.holdAfterEachPiece = true;
    ASSERT_EQ(channel.Listen(0), 0);
    const int first = wbtest::posixConnect(channel.ListenPort());
    ASSERT_GE(first, 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return !channel.connected.empty(); }));
    wbtest::sendAll(first, "old1\nold2\nold3\n");
    ASSERT_TRUE(tq::test::waitFor([&] { return !channel.received.empty(); }));
    EXPECT_EQ(channel.received, "old1");

    channel.holdAfterEachPiece = false;
    channel.received.clear();
    ASSERT_EQ(channel.Listen(0), 0);
    const int second = wbtest::posixConnect(channel.ListenPort());
    ASSERT_GE(second, 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return channel.connected.size() == 2; }));
    channel.SetAcceptData(1);
    wbtest::sendAll(second, "new\n");
    ::close(second);
    ASSERT_TRUE(tq::test::waitFor([&] { return !channel.disconnected.empty(); }));
    EXPECT_EQ(channel.received, "new");
    ::close(first);
}

} // namespace
