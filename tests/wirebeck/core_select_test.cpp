// Socket notifications (WSAAsyncSelect) on 127.0.0.1: each event once until its re-enabling
// call, silence after a cancel, no event of a closed socket passed to the one that reuses its
// number, non-blocking selected and accepted sockets, and components served on their own thread.
#include "core_peer.h"

#include "wirebeck/hidden_window.h"
#include "wirebeck/ipdaemon.h"
#include "wirebeck/socket_component.h"
#include "wirebeck/socket_ops.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using wb::ws;

constexpr unsigned kMessage = wb::kTcpMessage;

struct Event {
    unsigned message;
    wb::Socket socket;
    long event;
    int error;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << "{" << e.message << ", " << e.socket << ", " << e.event << ", " << e.error << "}";
}

// A component whose window records every socket notification it receives.
class SelectHost : public SocketComponent {
public:
    SelectHost()
    {
        attachEngine(new wb::SocketEngine(this), &SelectHost::proc);
        SetWinsockLoaded(1);
    }

    std::vector<Event> events;
    std::function<void(const Event&)> onEvent;

private:
    static std::intptr_t proc(BrekCore* object, wb::HiddenWindow*, unsigned msg, std::uintptr_t w,
                              std::intptr_t l)
    {
        auto* self = static_cast<SelectHost*>(object);
        const Event e{msg, wb::Socket(w), wb::selectEvent(long(l)), wb::selectError(long(l))};
        self->events.push_back(e);
        if (self->onEvent)
            self->onEvent(e);
        return 0;
    }
};

// Event-loop turns enough for any pending notification to arrive: the data a test waits on is
// already in the socket when they run.
void turns(int n = 20)
{
    for (int i = 0; i < n; ++i)
        QCoreApplication::processEvents();
}

bool nonBlocking(int fd)
{
    return (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

// A connected pair: a plain POSIX client and the library's accepted end.
struct Pair {
    wbtest::PosixListener listener;
    int client = -1;
    wb::Socket served = wb::kInvalidSocket;

    Pair()
    {
        client = wbtest::posixConnect(listener.port());
        const int fd = listener.acceptClient();
        served = fd;   // handed to the library as a socket it did not make
    }
    ~Pair()
    {
        if (client >= 0)
            ::close(client);
        if (served != wb::kInvalidSocket)
            ws().closesocket(served);
    }
};

TEST(Select, ReadIsAnnouncedOnceUntilAReceiveReEnablesIt)
{
    SelectHost host;
    Pair pair;
    ASSERT_GE(pair.client, 0);
    ASSERT_NE(pair.served, wb::kInvalidSocket);
    ASSERT_EQ(ws().WSAAsyncSelect(pair.served, host.hiddenWindow(), kMessage, wb::FD_READ | wb::FD_CLOSE), 0);
    const Event read{kMessage, pair.served, wb::FD_READ, 0};

    wbtest::sendAll(pair.client, "abcdef");
    ASSERT_TRUE(tq::test::waitFor([&] { return !host.events.empty(); }));
    turns();
    EXPECT_EQ(host.events, std::vector<Event>{read});   // not again while nothing was received

    // A receive that leaves data behind is followed by another FD_READ; one that takes the
    // rest is not.
    char buf[16];
    ASSERT_EQ(ws().recv(pair.served, buf, 2, 0), 2);
    ASSERT_TRUE(tq::test::waitFor([&] { return host.events.size() == 2; }));
    ASSERT_EQ(ws().recv(pair.served, buf, sizeof buf, 0), 4);
    turns();
    EXPECT_EQ(host.events, (std::vector<Event>{read, read}));

    wbtest::sendAll(pair.client, "g");
    ASSERT_TRUE(tq::test::waitFor([&] { return host.events.size() == 3; }));
    EXPECT_EQ(host.events.back(), read);
}

TEST(Select, CancelledSelectionIsSilentAndTheSocketMaySelectAgain)
{
    SelectHost host;
    Pair pair;
    ASSERT_NE(pair.served, wb::kInvalidSocket);
    const wb::Socket s = pair.served;
    ASSERT_EQ(ws().WSAAsyncSelect(s, host.hiddenWindow(), kMessage, wb::FD_READ | wb::FD_WRITE), 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return !host.events.empty(); }));   // FD_WRITE
    ASSERT_EQ(ws().WSAAsyncSelect(s, host.hiddenWindow(), 0, 0), 0);
    host.events.clear();

    // Data arrives while nothing is selected: no event, however many turns run.
    wbtest::sendAll(pair.client, "late");
    turns();
    EXPECT_TRUE(host.events.empty());

    // The same open socket selected again announces what is waiting.
    ASSERT_EQ(ws().WSAAsyncSelect(s, host.hiddenWindow(), kMessage + 1, wb::FD_READ), 0);
    ASSERT_TRUE(tq::test::waitFor([&] { return !host.events.empty(); }));
    EXPECT_EQ(host.events.front(), (Event{kMessage + 1, s, wb::FD_READ, 0}));
}

TEST(Select, EventOfAClosedSocketIsNotPassedToTheOneReusingItsNumber)
{
    SelectHost host;
    Pair first, second;
    ASSERT_NE(first.served, wb::kInvalidSocket);
    ASSERT_NE(second.served, wb::kInvalidSocket);
    const wb::Socket closing = second.served;
    // Both sockets become readable before the loop runs; the first one's handler closes the
    // second and makes a socket that gets its number, while the second's readiness has already
    // been collected.
    wb::Socket reused = wb::kInvalidSocket;
    host.onEvent = [&](const Event& e) {
        if (e.socket != first.served || reused != wb::kInvalidSocket)
            return;
        ws().closesocket(closing);
        second.served = wb::kInvalidSocket;
        reused = ws().socket(AF_INET, SOCK_DGRAM, 0);
        ws().WSAAsyncSelect(reused, host.hiddenWindow(), kMessage + 1, wb::FD_READ);
    };
    ASSERT_EQ(ws().WSAAsyncSelect(first.served, host.hiddenWindow(), kMessage, wb::FD_READ), 0);
    ASSERT_EQ(ws().WSAAsyncSelect(closing, host.hiddenWindow(), kMessage, wb::FD_READ), 0);
    wbtest::sendAll(first.client, "1");
    wbtest::sendAll(second.client, "2");
    ASSERT_TRUE(tq::test::waitFor([&] { return reused != wb::kInvalidSocket; }));
    turns();
    ASSERT_EQ(reused, closing) << "the system did not hand out the closed number again";
    // The datagram socket has received nothing: no FD_READ for it.
    for (const Event& e : host.events)
        EXPECT_NE(e.message, kMessage + 1) << e;
    ws().closesocket(reused);
}

TEST(Select, SelectedAndAcceptedSocketsAreNonBlocking)
{
    SelectHost host;
    // Made by the library, made outside it, switched by ioctlsocket.
    const wb::Socket own = ws().socket(AF_INET, SOCK_STREAM, 0);
    const int outside = ::socket(AF_INET, SOCK_STREAM, 0);
    for (const int s : {own, outside}) {
        ASSERT_FALSE(nonBlocking(s));
        ASSERT_EQ(ws().WSAAsyncSelect(s, host.hiddenWindow(), kMessage, wb::FD_READ), 0);
        EXPECT_TRUE(nonBlocking(s)) << s;
        unsigned long off = 0, on = 1;
        ASSERT_EQ(ws().ioctlsocket(s, wb::kFIONBIO, &off), 0);
        EXPECT_FALSE(nonBlocking(s)) << s;
        ASSERT_EQ(ws().ioctlsocket(s, wb::kFIONBIO, &on), 0);
        EXPECT_TRUE(nonBlocking(s)) << s;
        ws().closesocket(s);
    }

    // A client taken from a selected listening socket is non-blocking like it, as in Winsock;
    // from a listening socket that is not selected it stays blocking.
    for (const bool selected : {true, false}) {
        const wb::Socket listening = ws().socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in local = wb::makeAddress(htonl(INADDR_LOOPBACK), 0);
        ASSERT_EQ(ws().bind(listening, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
        ASSERT_EQ(ws().listen(listening, 5), 0);
        if (selected) {
            ASSERT_EQ(ws().WSAAsyncSelect(listening, host.hiddenWindow(), kMessage, wb::FD_ACCEPT), 0);
        }
        const int client = wbtest::posixConnect(wb::boundPort(listening));
        ASSERT_GE(client, 0);
        const wb::Socket accepted = ws().accept(listening, nullptr, nullptr);
        ASSERT_NE(accepted, wb::kInvalidSocket);
        EXPECT_EQ(nonBlocking(accepted), selected);
        ws().closesocket(accepted);
        ::close(client);
        ws().closesocket(listening);
    }
}

// A message posted to follow the event being handled: never inside that event, behind any
// message of the window already waiting in the queue, and in the turn that raised the event
// when nothing waits (outside a notification it is queued as any posted message).
TEST(Select, MessagePostedAfterAnEventKeepsItsPlace)
{
    constexpr unsigned kQueued = wb::kWmUser + 200, kAfter = wb::kWmUser + 201;
    struct Case {
        const char* name;
        bool queuedFirst;                  // a message posted the usual way goes first
        std::vector<unsigned> afterTurn;   // the messages once the event's turn has run
    };
    const Case cases[] = {
        {"alone", false, {kMessage, kAfter}},
        {"behind a queued message", true, {kMessage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectHost host;
        Pair pair;
        ASSERT_NE(pair.served, wb::kInvalidSocket);
        std::size_t seenInsideEvent = 0;
        host.onEvent = [&](const Event& e) {
            if (e.message != kMessage)
                return;
            if (c.queuedFirst)
                host.hiddenWindow()->postMessage(kQueued, 0, 0);
            host.hiddenWindow()->postMessageAfterEvent(kAfter, 0, 0);
            seenInsideEvent = host.events.size();
        };
        ASSERT_EQ(ws().WSAAsyncSelect(pair.served, host.hiddenWindow(), kMessage, wb::FD_READ), 0);
        wbtest::sendAll(pair.client, "x");
        while (host.events.empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_EQ(seenInsideEvent, 1u);
        std::vector<unsigned> messages;
        for (const Event& e : host.events)
            messages.push_back(e.message);
        EXPECT_EQ(messages, c.afterTurn);
        turns();
        messages.clear();
        for (const Event& e : host.events)
            messages.push_back(e.message);
        EXPECT_EQ(messages, c.queuedFirst ? (std::vector<unsigned>{kMessage, kQueued, kAfter})
                                          : (std::vector<unsigned>{kMessage, kAfter}));
        ws().WSAAsyncSelect(pair.served, host.hiddenWindow(), 0, 0);
    }

    SelectHost host;
    host.hiddenWindow()->postMessageAfterEvent(kAfter, 0, 0);
    EXPECT_TRUE(host.events.empty());
    turns();
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events.front().message, kAfter);
}

// The daemon stays on this thread; the client lives on a thread of its own with its own loop.
TEST(Select, ComponentOnAnotherThreadIsServedThere)
{
    class LineDaemon : public IPDaemon {
    public:
        LineDaemon()
        {
            SetWinsockLoaded(1);
            SetLocalHost(const_cast<char*>("127.0.0.1"));
        }
        int FireConnected(unsigned short& id, unsigned short&, char*&) override
        {
            SetEOL(id, const_cast<char*>("\n"), 1);
            return 0;
        }
        int FireDataIn(unsigned short& id, char*& text, unsigned short& length, int&) override
        {
            std::string echo = std::string(text, length) + "!\n";
            SetDataToSend(id, echo.data(), static_cast<unsigned short>(echo.size()));
            return 0;
        }
    } daemon;
    ASSERT_EQ(daemon.SetListening(1), 0);
    const unsigned short port = daemon.GetLocalPort();

    std::atomic<bool> done{false};
    std::vector<wbtest::Piece> pieces;
    bool servedThere = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        wbtest::RecordingPort client;
        client.SetEOL(const_cast<char*>("\n"), 1);
        if (client.connectTo(port)) {
            client.SetDataToSend(const_cast<char*>("one\ntwo\n"), 8);
            tq::test::waitFor([&] { return client.pieces.size() >= 2; });
        }
        pieces = client.pieces;
        servedThere = client.hiddenWindow()->thread() == QThread::currentThread();
        done = true;
    }));
    worker->start();
    EXPECT_TRUE(tq::test::waitFor([&] { return done.load(); }));
    worker->wait();
    EXPECT_TRUE(servedThere);
    EXPECT_EQ(pieces, (std::vector<wbtest::Piece>{{"one!", 1}, {"two!", 1}}));
}

} // namespace
