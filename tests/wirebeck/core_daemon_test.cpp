// IPDaemon on 127.0.0.1 against IPPort clients and plain POSIX clients: lines both ways,
// connection ids and their reuse, declined clients, the slot limit and refused settings.
#include "core_peer.h"
#include "wirebeck/ipdaemon.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include <sys/resource.h>

namespace {

using wbtest::Piece;
using wbtest::RecordingPort;

char* text(const char* s) { return const_cast<char*>(s); }

class RecordingDaemon : public IPDaemon {
public:
    RecordingDaemon()
    {
        SetWinsockLoaded(1);
        SetLocalHost(text("127.0.0.1"));
    }

    int FireConnectionRequest(unsigned short& accept) override
    {
        ++requests;
        accept = declineNext ? 0 : 1;
        return 0;
    }
    int FireConnected(unsigned short& id, unsigned short& status, char*& description) override
    {
        connected.push_back(id);
        EXPECT_EQ(status, 0);
        EXPECT_STREQ(description, "OK");
        if (!eol.empty())
            SetEOL(id, eol.data(), static_cast<unsigned short>(eol.size()));
        return 0;
    }
    int FireDataIn(unsigned short& id, char*& data, unsigned short& length, int& flag) override
    {
        received[id].push_back({std::string(data, length), flag});
        if (onData)
            onData(id);
        if (echo) {
            std::string reply = std::string(data, length) + "\r\n";
            SetDataToSend(id, reply.data(), static_cast<unsigned short>(reply.size()));
        }
        return 0;
    }
    int FireDisconnected(unsigned short& id, unsigned short& status, char*& description) override
    {
        disconnected.push_back(id);
        lastDisconnectStatus = status;
        lastDisconnectText = description;
        if (onDisconnected)
            onDisconnected();
        return 0;
    }
    int FireError(unsigned short& code, char*& description) override
    {
        errors.push_back({code, description});
        return 0;
    }

    bool listen()
    {
        return SetListening(1) == 0 && GetLocalPort() != 0;
    }

    std::string eol;
    bool echo = false;
    bool declineNext = false;
    int requests = 0;
    std::vector<int> connected, disconnected;
    std::map<int, std::vector<Piece>> received;
    std::vector<std::pair<int, std::string>> errors;
    int lastDisconnectStatus = -1;
    std::string lastDisconnectText;
    std::function<void()> onDisconnected;
    std::function<void(unsigned short id)> onData;
};

TEST(IPDaemon, ExchangesLinesWithIPPort)
{
    RecordingDaemon daemon;
    daemon.eol = "\r\n";
    daemon.echo = true;
    ASSERT_TRUE(daemon.listen());
    RecordingPort port;
    port.SetEOL(text("\r\n"), 2);
    ASSERT_TRUE(port.connectTo(daemon.GetLocalPort()));
    ASSERT_TRUE(tq::test::waitFor([&] { return daemon.connected.size() == 1; }));
    const int id = daemon.connected.front();
    EXPECT_EQ(id, 1);
    EXPECT_STREQ(daemon.GetRemoteHost(id), "127.0.0.1");
    EXPECT_EQ(daemon.GetRemotePort(id), port.GetLocalPort());
    EXPECT_STREQ(daemon.GetLocalAddress(id), "127.0.0.1");

    port.SetDataToSend(text("hello\r\nwor"), 10);
    port.SetDataToSend(text("ld\r\n"), 4);
    ASSERT_TRUE(tq::test::waitFor([&] { return port.pieces.size() == 2; }));
    EXPECT_EQ(daemon.received[id], (std::vector<Piece>{{"hello", 1}, {"world", 1}}));
    EXPECT_EQ(port.pieces, (std::vector<Piece>{{"hello", 1}, {"world", 1}}));

    // The server closes: both sides report it, and the id is free on the next turn.
    EXPECT_EQ(daemon.SetConnected(id, 0), 0);
    EXPECT_EQ(daemon.disconnected, std::vector<int>{id});
    EXPECT_EQ(daemon.lastDisconnectText, "OK");
    ASSERT_TRUE(tq::test::waitFor([&] { return !port.disconnected.empty(); }));
    ASSERT_TRUE(tq::test::waitFor([&] { return daemon.GetConnected(id) == 0; }));
    EXPECT_STREQ(daemon.GetLastError(), "Invalid ConnectionID");
}

// A client's long stream of lines around the line length limit reaches the daemon cut as the
// line buffer cuts it, also when the handler holds delivery back now and then: nothing is
// lost or repeated and nothing comes while delivery is held.
TEST(IPDaemon, LongStreamIsCutAsTheLineBufferCutsItThroughHeldDelivery)
{
    constexpr std::uint16_t kLimit = 64;
    for (const std::string eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol.size());
        const std::string bytes = wbtest::linesAroundTheLimit(kLimit, eol);
        const std::vector<Piece> expected = wbtest::cutLikeTheLineBuffer(bytes, kLimit, eol);

        RecordingDaemon daemon;
        daemon.eol = eol;
        ASSERT_EQ(daemon.SetMaxLineLength(kLimit), 0);
        ASSERT_TRUE(daemon.listen());
        std::size_t whileHeld = 0;   // pieces that came while delivery was held
        daemon.onData = [&](unsigned short id) {
            whileHeld += daemon.GetAcceptData(id) == 0;
            if (daemon.received[id].size() % 997 == 0)
                daemon.SetAcceptData(id, 0);
        };
        const int client = wbtest::posixConnect(daemon.GetLocalPort());
        ASSERT_GE(client, 0);
        std::thread sender([&] { wbtest::sendAll(client, bytes); });
        const bool connected = tq::test::waitFor([&] { return daemon.connected.size() == 1; });
        const unsigned short id = connected ? static_cast<unsigned short>(daemon.connected.front()) : 0;
        std::vector<Piece>& got = daemon.received[id];
        while (connected && got.size() < expected.size()) {
            if (!tq::test::waitFor([&] { return daemon.GetAcceptData(id) == 0 || got.size() >= expected.size(); }))
                break;
            if (daemon.GetAcceptData(id) == 0) {
                const std::size_t held = got.size();
                for (int turn = 0; turn < 5; ++turn)
                    QCoreApplication::processEvents();
                EXPECT_EQ(got.size(), held);
                daemon.SetAcceptData(id, 1);
            }
        }
        sender.join();
        ::close(client);
        ASSERT_TRUE(connected);
        EXPECT_EQ(whileHeld, 0u);
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_EQ(got, expected);
    }
}

// A connection the client closed is removed after its FireDisconnected, within the loop turn
// that raised it, so its id is free as soon as that turn has run.
// A daemon whose connections have a MaxLineLength of 0 hands out what a client sends as it
// came (EOL 0) and reports the client's close.
TEST(IPDaemon, MaxLineLengthZeroDeliversWhatComesAndReportsTheClose)
{
    RecordingDaemon daemon;
    daemon.eol = "\n";
    ASSERT_EQ(daemon.SetMaxLineLength(0), 0);
    ASSERT_TRUE(daemon.listen());
    const int client = wbtest::posixConnect(daemon.GetLocalPort());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return daemon.connected.size() == 1; }));
    const int id = daemon.connected.front();
    wbtest::sendAll(client, "one\ntwo\nrest");
    ::close(client);
    ASSERT_TRUE(tq::test::waitFor([&] { return !daemon.disconnected.empty(); }));
    std::string got;
    for (const Piece& p : daemon.received[id]) {
        got += p.text;
        EXPECT_EQ(p.eol, 0);
    }
    EXPECT_EQ(got, "one\ntwo\nrest");
    EXPECT_EQ(daemon.disconnected, std::vector<int>{id});
    EXPECT_EQ(daemon.lastDisconnectStatus, 0);
}

// A client's close while the daemon's data event waits in a nested event loop (a modal box)
// comes after that event returns: the lines held behind it first, in order, then one
// FireDisconnected.
TEST(IPDaemon, AClientCloseDuringADataEventWaitsUntilTheEventReturns)
{
    RecordingDaemon daemon;
    daemon.eol = "\n";
    ASSERT_TRUE(daemon.listen());
    const int client = wbtest::posixConnect(daemon.GetLocalPort());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return daemon.connected.size() == 1; }));
    const int id = daemon.connected.front();
    int depth = 0;
    std::vector<int> depths, disconnectDepths;
    daemon.onDisconnected = [&] { disconnectDepths.push_back(depth); };
    daemon.onData = [&](unsigned short) {
        depths.push_back(depth);
        if (depths.size() > 1)
            return;
        ++depth;
        ::close(client);
        // The close has reached the daemon's socket, then a while for its notification.
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        QTimer check;
        bool closeSeen = false;
        QObject::connect(&check, &QTimer::timeout, [&] {
            pollfd ended{int(daemon.GetClientSocketHandle(static_cast<unsigned short>(id))), POLLRDHUP, 0};
            if (!closeSeen && ::poll(&ended, 1, 0) == 1 && (ended.revents & (POLLRDHUP | POLLHUP))) {
                closeSeen = true;
                clock.restart();
            }
            if ((closeSeen && clock.elapsed() > 200) || clock.elapsed() > 10000 || depths.size() > 1
                || !daemon.disconnected.empty())
                loop.quit();
        });
        check.start(5);
        loop.exec();
        EXPECT_TRUE(closeSeen);
        --depth;
    };
    wbtest::sendAll(client, "first\nsecond\nthird\nhalf");
    ASSERT_TRUE(tq::test::waitFor([&] { return !daemon.disconnected.empty(); }));
    EXPECT_EQ(daemon.received[id], (std::vector<Piece>{{"first", 1}, {"second", 1}, {"third", 1}, {"half", 0}}));
    EXPECT_EQ(depths, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(disconnectDepths, std::vector<int>{0});
    EXPECT_EQ(daemon.lastDisconnectStatus, 0);
}

TEST(IPDaemon, ClosedConnectionIsRemovedInTheTurnThatReportedIt)
{
    RecordingDaemon daemon;
    ASSERT_TRUE(daemon.listen());
    const int client = wbtest::posixConnect(daemon.GetLocalPort());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return daemon.connected.size() == 1; }));
    const auto id = static_cast<unsigned short>(daemon.connected.front());
    bool validInsideEvent = false;
    daemon.onDisconnected = [&] {
        daemon.GetClientSocketHandle(id);
        validInsideEvent = daemon.GetLastError() == nullptr;
    };
    ::close(client);
    while (daemon.disconnected.empty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_TRUE(validInsideEvent);
    EXPECT_EQ(daemon.GetClientSocketHandle(id), 0);
    EXPECT_STREQ(daemon.GetLastError(), "Invalid ConnectionID");
}

// The options a new connection is given, read from its socket: linger, keep-alive, out-of-band
// data inline and the buffer sizes, with the daemon's defaults and with each changed.
TEST(IPDaemon, NewConnectionsCarryTheDaemonsSocketOptions)
{
    struct Case {
        const char* name;
        int linger, keepAlive;
        unsigned short inBuffer, outBuffer;
        bool setWhileListening;
    };
    const Case cases[] = {
        {"defaults", 1, 0, 2048, 2048, false},
        {"reset on close, keep-alive, larger buffers", 0, 1, 32768, 16384, false},
        {"the same, set while listening", 0, 1, 32768, 16384, true},
        {"other buffers set while listening", 1, 0, 8192, 4096, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDaemon daemon;
        auto settings = [&] {
            daemon.SetLinger(c.linger);
            daemon.SetKeepAlive(c.keepAlive);
            daemon.SetInBufferSize(c.inBuffer);
            daemon.SetOutBufferSize(c.outBuffer);
        };
        if (!c.setWhileListening)
            settings();
        ASSERT_TRUE(daemon.listen());
        if (c.setWhileListening)
            settings();
        const int client = wbtest::posixConnect(daemon.GetLocalPort());
        ASSERT_GE(client, 0);
        ASSERT_TRUE(tq::test::waitFor([&] { return daemon.connected.size() == 1; }));
        const int s = int(daemon.GetClientSocketHandle(1));
        auto option = [s](int name) {
            int value = -1;
            socklen_t len = sizeof value;
            ::getsockopt(s, SOL_SOCKET, name, &value, &len);
            return value;
        };
        linger l{};
        socklen_t len = sizeof l;
        ASSERT_EQ(::getsockopt(s, SOL_SOCKET, SO_LINGER, &l, &len), 0);
        EXPECT_EQ(l.l_onoff, c.linger ? 0 : 1);
        EXPECT_EQ(option(SO_KEEPALIVE), c.keepAlive);
        EXPECT_EQ(option(SO_OOBINLINE), 1);
        // As a socket given those sizes reports them (the system adjusts what it is given).
        auto given = [](int name, int size) {
            const int fresh = ::socket(AF_INET, SOCK_STREAM, 0);
            ::setsockopt(fresh, SOL_SOCKET, name, &size, sizeof size);
            int value = -1;
            socklen_t length = sizeof value;
            ::getsockopt(fresh, SOL_SOCKET, name, &value, &length);
            ::close(fresh);
            return value;
        };
        EXPECT_EQ(option(SO_RCVBUF), given(SO_RCVBUF, c.inBuffer));
        EXPECT_EQ(option(SO_SNDBUF), given(SO_SNDBUF, c.outBuffer));
        EXPECT_TRUE(daemon.errors.empty());
        ::close(client);
    }
}

TEST(IPDaemon, LowestFreeIdIsReused)
{
    RecordingDaemon daemon;
    ASSERT_TRUE(daemon.listen());
    std::vector<std::unique_ptr<RecordingPort>> clients;
    auto connectOne = [&] {
        clients.push_back(std::make_unique<RecordingPort>());
        const std::size_t before = daemon.connected.size();
        EXPECT_TRUE(clients.back()->connectTo(daemon.GetLocalPort()));
        EXPECT_TRUE(tq::test::waitFor([&] { return daemon.connected.size() == before + 1; }));
        return daemon.connected.back();
    };
    auto closeClient = [&](std::size_t index, int id) {
        clients[index]->SetConnected(0);
        EXPECT_TRUE(tq::test::waitFor([&] { return daemon.GetConnected(static_cast<unsigned short>(id)) == 0; }));
    };
    EXPECT_EQ(connectOne(), 1);
    EXPECT_EQ(connectOne(), 2);
    EXPECT_EQ(connectOne(), 3);
    closeClient(2, 3);
    EXPECT_EQ(connectOne(), 3);
    closeClient(0, 1);
    EXPECT_EQ(connectOne(), 1);
    EXPECT_TRUE(daemon.errors.empty());
}

// The system hands a closed connection's descriptor number to the next accept at once, while the
// closed connection still holds its id until its removal turn: the new client must be served.
TEST(IPDaemon, ClientOnAReusedDescriptorIsServed)
{
    RecordingDaemon daemon;
    daemon.eol = "\n";
    daemon.echo = true;
    ASSERT_TRUE(daemon.listen());
    const int first = wbtest::posixConnect(daemon.GetLocalPort());
    ASSERT_GE(first, 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return daemon.connected.size() == 1; }));
    const long firstHandle = daemon.GetClientSocketHandle(1);

    // Made before the close, so the daemon's closed descriptor is the lowest free number.
    const int second = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(second, 0);
    long secondHandle = -1;
    bool once = false;
    daemon.onDisconnected = [&] {
        if (std::exchange(once, true))
            return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(daemon.GetLocalPort());
        ASSERT_EQ(::connect(second, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_TRUE(tq::test::waitFor([&] { return daemon.connected.size() == 2; }));
        secondHandle = daemon.GetClientSocketHandle(2);
    };
    EXPECT_EQ(daemon.SetConnected(1, 0), 0);
    ASSERT_EQ(daemon.connected.size(), 2u);
    EXPECT_EQ(secondHandle, firstHandle);   // the case that matters: the same number
    EXPECT_TRUE(daemon.errors.empty()) << daemon.errors.front().second;

    wbtest::sendAll(second, "ping\n");
    EXPECT_EQ(wbtest::receiveSome(second, 6), "ping\r\n");
    ASSERT_TRUE(tq::test::waitFor([&] { return daemon.GetConnected(1) == 0; }));
    EXPECT_EQ(daemon.GetConnected(2), 1);
    EXPECT_TRUE(daemon.errors.empty());
    ::close(first);
    ::close(second);
}

TEST(IPDaemon, InvalidIdsAreRefused)
{
    RecordingDaemon daemon;
    ASSERT_TRUE(daemon.listen());
    struct {
        const char* member;
        long result;
        long expected;
    } cases[] = {
        {"SetDataToSend(0)", daemon.SetDataToSend(0, text("x"), 1), 126},
        {"SetConnected(7)", daemon.SetConnected(7, 0), 126},
        {"SetAcceptData(996)", daemon.SetAcceptData(996, 1), 126},
        {"GetRemotePort(1)", daemon.GetRemotePort(1), 0},
        {"GetClientSocketHandle(1)", daemon.GetClientSocketHandle(1), 0},
        {"GetRemoteHost(3)", long(daemon.GetRemoteHost(3) != nullptr), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.member;
    }
    EXPECT_STREQ(daemon.GetLastError(), "Invalid ConnectionID");
}

// Every per-connection text getter gives null for an id not in use (0, past the highest id, a
// freed slot), never an empty text a caller would take for a real value.
TEST(IPDaemon, TextGettersGiveNullForAnInvalidId)
{
    RecordingDaemon daemon;
    daemon.eol = "\r\n";
    ASSERT_TRUE(daemon.listen());
    const int client = wbtest::posixConnect(daemon.GetLocalPort());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return daemon.connected.size() == 1; }));
    unsigned short eolLength = 0;
    const struct {
        const char* member;
        std::function<char*(unsigned short)> get;
    } getters[] = {
        {"GetEOL", [&](unsigned short id) {
             char* eol = text("unchanged");
             eolLength = 99;
             daemon.GetEOL(id, eol, eolLength);
             return eol;
         }},
        {"GetLocalAddress", [&](unsigned short id) { return daemon.GetLocalAddress(id); }},
        {"GetRemoteHost", [&](unsigned short id) { return daemon.GetRemoteHost(id); }},
    };
    for (const auto& g : getters) {
        for (const unsigned short id : {0, 2, 7, 995, 996}) {
            SCOPED_TRACE(std::string(g.member) + " " + std::to_string(id));
            eolLength = 0;
            EXPECT_EQ(g.get(id), nullptr);
            EXPECT_EQ(eolLength, 0);
            EXPECT_STREQ(daemon.GetLastError(), "Invalid ConnectionID");
        }
        // A valid id still answers, and clears the refusal.
        EXPECT_NE(g.get(1), nullptr) << g.member;
        EXPECT_EQ(daemon.GetLastError(), nullptr) << g.member;
    }
    ::close(client);
}

TEST(IPDaemon, DeclinedClientIsClosedAndAcceptingGoesOn)
{
    RecordingDaemon daemon;
    ASSERT_TRUE(daemon.listen());
    daemon.declineNext = true;
    const int declined = wbtest::posixConnect(daemon.GetLocalPort());
    ASSERT_GE(declined, 0);
    char c;
    EXPECT_TRUE(tq::test::waitFor([&] { return ::recv(declined, &c, 1, MSG_DONTWAIT) == 0; }));
    EXPECT_TRUE(daemon.connected.empty());
    ::close(declined);

    daemon.declineNext = false;
    RecordingPort port;
    ASSERT_TRUE(port.connectTo(daemon.GetLocalPort()));
    EXPECT_TRUE(tq::test::waitFor([&] { return daemon.connected.size() == 1; }));
    EXPECT_EQ(daemon.requests, 2);
}

// Out of descriptors, a failing accept leaves the clients queued and the listener readable: the
// daemon pauses instead of turning round on it, says so once, and serves the queued clients as
// soon as descriptors are free again.
TEST(IPDaemon, OutOfDescriptorsPausesAcceptingAndResumes)
{
    RecordingDaemon daemon;
    ASSERT_TRUE(daemon.listen());
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(wbtest::posixConnect(daemon.GetLocalPort()));
        ASSERT_GE(clients.back(), 0);
    }
    // Every descriptor in use: a low limit, and copies of one descriptor up to it.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    int highest = ::dup(0);
    ::close(highest);
    rlimit low = saved;
    low.rlim_cur = rlim_t(highest + 16);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (int fd; (fd = ::dup(0)) >= 0;)
        filler.push_back(fd);
    // The queued clients are seen and the accept fails; then, long enough for several pauses,
    // a daemon that turns round on the listener raises thousands of requests and errors (a busy
    // machine only makes them fewer).
    EXPECT_TRUE(tq::test::waitFor([&] { return daemon.requests >= 1 && !daemon.errors.empty(); },
                                  std::chrono::seconds(60)));
    tq::test::waitFor([] { return false; }, std::chrono::milliseconds(500));
    const int requestsWhileOut = daemon.requests;
    const auto errorsWhileOut = daemon.errors;
    for (int fd : filler)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_GE(requestsWhileOut, 1);
    EXPECT_LE(requestsWhileOut, 20);
    ASSERT_EQ(errorsWhileOut.size(), 1u);
    EXPECT_EQ(errorsWhileOut.front().first, 10024);
    EXPECT_EQ(errorsWhileOut.front().second.rfind("ACCEPT: ", 0), 0u) << errorsWhileOut.front().second;
    EXPECT_TRUE(tq::test::waitFor([&] { return daemon.connected.size() == clients.size(); }));
    EXPECT_EQ(daemon.errors.size(), 1u);
    for (int fd : clients)
        ::close(fd);
}

TEST(IPDaemon, SettingsRefusedWhileListening)
{
    RecordingDaemon daemon;
    ASSERT_TRUE(daemon.listen());
    EXPECT_EQ(daemon.SetListening(1), 104);
    EXPECT_STREQ(daemon.GetLastError(), "IPDaemon is already listening.");
    EXPECT_EQ(daemon.SetLocalPort(1234), 106);
    EXPECT_STREQ(daemon.GetLastError(), "Cannot change LocalPort when IPDaemon is Listening.");
    EXPECT_EQ(daemon.SetLocalHost(text("127.0.0.1")), 107);
    EXPECT_STREQ(daemon.GetLastError(), "Cannot change LocalHost when IPDaemon is Listening.");
    EXPECT_EQ(daemon.SetListening(0), 0);
    EXPECT_EQ(daemon.GetSocketHandle(), -1);
    EXPECT_EQ(daemon.SetLocalPort(1234), 0);
    EXPECT_EQ(daemon.GetLocalPort(), 1234);
}

TEST(IPDaemon, BusyPortIsReported)
{
    wbtest::PosixListener other;
    RecordingDaemon daemon;
    daemon.SetLocalPort(other.port());
    EXPECT_EQ(daemon.SetListening(1), 10048);
    EXPECT_STREQ(daemon.GetLastError(), "[10048] Address already in use.");
    EXPECT_EQ(daemon.GetListening(), 0);
}

TEST(IPDaemon, ClientBeyondTheLastSlotIsRefusedAndClosed)
{
    RecordingDaemon daemon;
    ASSERT_TRUE(daemon.listen());
    std::vector<int> clients;
    for (int i = 0; i < IPDaemon::kMaxConnections; ++i) {
        clients.push_back(wbtest::posixConnect(daemon.GetLocalPort()));
        ASSERT_GE(clients.back(), 0);
        if (i % 4 == 3)
            tq::test::waitFor([&] { return int(daemon.connected.size()) == i + 1; });
    }
    ASSERT_TRUE(tq::test::waitFor([&] { return int(daemon.connected.size()) == IPDaemon::kMaxConnections; }));
    EXPECT_EQ(daemon.connected.back(), IPDaemon::kMaxConnections);

    const int extra = wbtest::posixConnect(daemon.GetLocalPort());
    ASSERT_GE(extra, 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return !daemon.errors.empty(); }));
    EXPECT_EQ(daemon.errors.front(), (std::pair<int, std::string>{200, "Out of connection slots."}));
    char c;
    EXPECT_TRUE(tq::test::waitFor([&] { return ::recv(extra, &c, 1, MSG_DONTWAIT) == 0; }));
    ::close(extra);

    // A freed slot serves the next client.
    ::close(clients[9]);
    ASSERT_TRUE(tq::test::waitFor([&] { return daemon.GetConnected(10) == 0; }));
    const int next = wbtest::posixConnect(daemon.GetLocalPort());
    ASSERT_TRUE(tq::test::waitFor([&] { return int(daemon.connected.size()) == IPDaemon::kMaxConnections + 1; }));
    EXPECT_EQ(daemon.connected.back(), 10);
    ::close(next);
    for (int fd : clients)
        ::close(fd);
}

// A connection whose peer never runs dry must not keep the other connections on its thread
// waiting. The busy connection's handler tops its peer up as it reads, so each of its reads
// comes back full; the quiet one has a line waiting from the start.
TEST(IPDaemon, BusyConnectionLeavesTheOthersOnItsThreadServed)
{
    class TallyingDaemon : public IPDaemon {
    public:
        int FireConnected(unsigned short& id, unsigned short&, char*&) override
        {
            ids.push_back(id);
            SetEOL(id, text("\n"), 1);
            return 0;
        }
        int FireDataIn(unsigned short& id, char*&, unsigned short& length, int&) override
        {
            bytes[id] += length + 1u;
            onData(id);
            return 0;
        }
        std::vector<unsigned short> ids;
        std::map<unsigned short, std::size_t> bytes;
        std::function<void(unsigned short)> onData = [](unsigned short) {};
    } daemon;
    daemon.SetWinsockLoaded(1);
    daemon.SetLocalHost(text("127.0.0.1"));
    ASSERT_EQ(daemon.SetListening(1), 0);
    const int busy = wbtest::posixConnect(daemon.GetLocalPort());
    ASSERT_TRUE(tq::test::waitFor([&] { return daemon.ids.size() == 1; }));
    const int quiet = wbtest::posixConnect(daemon.GetLocalPort());
    ASSERT_TRUE(tq::test::waitFor([&] { return daemon.ids.size() == 2; }));
    const unsigned short busyId = daemon.ids[0], quietId = daemon.ids[1];
    // The busy socket's buffer holds several reads, as a download's (the system's own size) does.
    const int large = 2 << 20;
    ASSERT_EQ(::setsockopt(int(daemon.GetClientSocketHandle(busyId)), SOL_SOCKET, SO_RCVBUF, &large, sizeof large), 0);

    std::string block;
    for (int i = 0; i < 1024; ++i)
        block += std::string(63, 'b') + '\n';   // 64 KB of whole lines
    // Feeding stops here, so that a loop that never lets go still ends.
    constexpr std::size_t kFeedLimit = 64u << 20;
    std::size_t fed = 0;
    const auto feed = [&] {
        while (fed < kFeedLimit && fed - daemon.bytes[busyId] < 16 * block.size()) {
            const std::size_t at = fed % block.size();
            const ssize_t n = ::send(busy, block.data() + at, block.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0)
                return;
            fed += std::size_t(n);
        }
    };
    std::size_t busyWhenQuietServed = 0;
    bool quietServed = false;
    daemon.onData = [&](unsigned short id) {
        if (id == busyId)
            feed();
        else if (id == quietId && !std::exchange(quietServed, true))
            busyWhenQuietServed = daemon.bytes[busyId];
    };
    feed();
    wbtest::sendAll(quiet, "quiet\n");
    ASSERT_TRUE(tq::test::waitFor([&] { return quietServed; }, std::chrono::seconds(60)));
    EXPECT_LT(busyWhenQuietServed, 4u << 20) << "the quiet connection waited for the busy one";
    // And the busy one goes on to the end of its feed.
    EXPECT_TRUE(tq::test::waitFor([&] { return daemon.bytes[busyId] == kFeedLimit; }, std::chrono::seconds(60)));
    ::close(busy);
    ::close(quiet);
}

} // namespace
