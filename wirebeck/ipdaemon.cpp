#include "wirebeck/ipdaemon.h"

#include "wirebeck/error_texts.h"
#include "wirebeck/hidden_window.h"
#include "wirebeck/socket_map.h"
#include "wirebeck/tcp_engine.h"

#include <QTimer>
#include <array>
#include <memory>
#include <netinet/in.h>
#include <new>
#include <string>
#include <utility>

namespace wb {

class DaemonEngine;

// One accepted client: a TcpEngine whose events go to the daemon with the client's id.
class ConnectionEngine final : public TcpEngine {
public:
    ConnectionEngine(IPDaemon* owner, DaemonEngine* server, std::uint16_t id)
        : TcpEngine(owner), m_daemon(owner), m_server(server), m_id(id)
    {
    }

    int OnConnected(int) override { return 0; }
    int OnDisconnected(int status) override;
    int OnDataIn(char* data, std::uint16_t length, int eol) override
    {
        return fireDataIn(m_daemon, m_id, data, length, eol);
    }
    bool deliverStagedLines() override
    {
        // The daemon and the id are the lambda's own: nothing is read through the engine per line.
        return cutStagedLines([daemon = m_daemon, id = m_id](char* line, std::uint16_t length) {
            fireDataIn(daemon, id, line, length, 1);
        });
    }
    int OnReadyToSend() override
    {
        unsigned short id = m_id;
        return m_daemon->FireReadyToSend(id);
    }

    std::uint16_t id() const { return m_id; }
    Socket mappedSocket() const { return m_mappedSocket; }
    void setMappedSocket(Socket s) { m_mappedSocket = s; }

private:
    static int fireDataIn(IPDaemon* daemon, std::uint16_t connectionId, char* data, std::uint16_t length, int eol)
    {
        unsigned short id = connectionId, len = length;
        int flag = eol;
        return daemon->FireDataIn(id, data, len, flag);
    }

    IPDaemon* m_daemon;
    DaemonEngine* m_server;
    std::uint16_t m_id;
    Socket m_mappedSocket = kInvalidSocket;
};

class DaemonEngine final : public SocketEngine {
public:
    explicit DaemonEngine(IPDaemon* owner) : SocketEngine(owner), m_daemon(owner)
    {
        // Made with the daemon, not once descriptors have run out: nothing new is made during a
        // shortage (a checking build's look at a new object's type needs a descriptor as well).
        m_resumeTimer.setSingleShot(true);
        QObject::connect(&m_resumeTimer, &QTimer::timeout, [this] {
            if (m_listenSocket != kInvalidSocket)
                ws().WSAAsyncSelect(m_listenSocket, window(), kListenMessage, FD_ACCEPT);
        });
    }
    ~DaemonEngine() override
    {
        ws().WSACancelBlockingCall();
        closeListening();
        for (auto& c : m_slots)
            c.reset();   // each closes its socket (linger 0) without events
    }

    int Reset() override
    {
        SocketEngine::Reset();
        m_listenSocket = kInvalidSocket;
        m_localPort = 0;
        m_inBufferSize = m_outBufferSize = m_maxLineLength = 2048;
        for (auto& c : m_slots)
            c.reset();
        m_highestId = 0;
        m_map.clear();
        m_linger = true;
        m_keepAlive = false;
        m_lastUnmapped = kInvalidSocket;
        return 1;
    }

    // Server-wide settings.
    int SetListening(int listening)
    {
        if (!listening) {
            closeListening();
            return 0;
        }
        if (m_listenSocket != kInvalidSocket)
            return fail(104, "IPDaemon is already listening.");
        const Socket s = ws().socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == kInvalidSocket)
            return ws().WSAGetLastError();
        // A restarted server must not be kept off its port by connections of its previous run
        // that wait out their close (the Windows default; on Linux it takes this option).
        setIntOption(s, SOL_SOCKET, SO_REUSEADDR, 1);
        // Accepted clients inherit these, which spares calls per connection.
        m_inheritedOobInline = setIntOption(s, SOL_SOCKET, SO_OOBINLINE, 1) == 0;
        m_inheritedIn = setIntOption(s, SOL_SOCKET, SO_RCVBUF, m_inBufferSize) == 0 ? m_inBufferSize : -1;
        m_inheritedOut = setIntOption(s, SOL_SOCKET, SO_SNDBUF, m_outBufferSize) == 0 ? m_outBufferSize : -1;
        const sockaddr_in local = makeAddress(m_localAddress, m_localPort);
        if (ws().bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
            || ws().listen(s, 5) != 0
            || ws().WSAAsyncSelect(s, window(), kListenMessage, FD_ACCEPT) != 0) {
            const int err = ws().WSAGetLastError();
            ws().closesocket(s);
            return err;
        }
        m_listenSocket = s;
        return 0;
    }

    int SetLocalHost(const char* text) override
    {
        if (m_listenSocket != kInvalidSocket)
            return fail(107, "Cannot change LocalHost when IPDaemon is Listening.");
        return SocketEngine::SetLocalHost(text);
    }

    int SetLocalPort(std::uint16_t port)
    {
        if (m_listenSocket != kInvalidSocket)
            return fail(106, "Cannot change LocalPort when IPDaemon is Listening.");
        m_localPort = port;
        return 0;
    }

    std::uint16_t GetLocalPort() const
    {
        if (m_localPort != 0)
            return m_localPort;
        return m_listenSocket != kInvalidSocket ? boundPort(m_listenSocket) : 0;
    }

    // Connection look-up for the per-connection members: null (with "Invalid ConnectionID")
    // when the id is not in use.
    ConnectionEngine* connection(std::uint16_t id)
    {
        if (id == 0 || id > m_highestId || !m_slots[id - 1]) {
            setLastError("Invalid ConnectionID");
            return nullptr;
        }
        clearLastError();
        return m_slots[id - 1].get();
    }

    // After a per-connection Set: the connection's text becomes the component's.
    int finishFor(ConnectionEngine* c, int code)
    {
        if (char* text = c->GetLastError())
            setLastError(text);
        return finish(code);
    }

    int HandleListenEvent(std::uintptr_t wParam, std::intptr_t lParam)
    {
        if (Socket(wParam) != m_listenSocket || m_listenSocket == kInvalidSocket
            || selectEvent(long(lParam)) != FD_ACCEPT)
            return 0;
        acceptClient();
        return 0;
    }

    int HandleConnectionEvent(std::uintptr_t wParam, std::intptr_t lParam)
    {
        std::uint16_t id = 0;
        if (m_map.find(Socket(wParam), id) && id >= 1 && id <= IPDaemon::kMaxConnections
            && m_slots[id - 1])
            return m_slots[id - 1]->HandleEvent(wParam, lParam);
        if (Socket(wParam) != m_lastUnmapped)
            FireError(126, "Message for unknown socket.");
        return 0;
    }

    // The socket number leaves the map as soon as the socket is closed: the system hands the
    // same number to the next accept at once, while the closed connection keeps its id until
    // its removal turn.
    void unmapSocket(ConnectionEngine* c)
    {
        const Socket s = c->mappedSocket();
        if (s == kInvalidSocket)
            return;
        c->setMappedSocket(kInvalidSocket);
        m_lastUnmapped = s;
        if (m_map.remove(s) == 3)
            FireError(3, "Error unmapping the socket.");
    }

    int HandleRemoval(std::uintptr_t wParam)
    {
        const auto id = static_cast<std::uint16_t>(wParam);
        if (id == 0 || id > m_highestId || !m_slots[id - 1])
            return 0;
        unmapSocket(m_slots[id - 1].get());
        m_slots[id - 1].reset();
        if (m_highestId == id)
            --m_highestId;
        return 0;
    }

    void postRemoval(std::uint16_t id)
    {
        if (HiddenWindow* w = window())
            w->postMessageAfterEvent(kRemoveConnectionMessage, id, 0);
    }

    Socket m_listenSocket = kInvalidSocket;
    std::uint16_t m_localPort = 0;
    std::uint16_t m_inBufferSize = 2048;
    std::uint16_t m_outBufferSize = 2048;
    std::uint16_t m_maxLineLength = 2048;
    bool m_linger = true;
    bool m_keepAlive = false;

private:
    void closeListening()
    {
        if (m_listenSocket != kInvalidSocket)
            ws().closesocket(m_listenSocket);
        m_listenSocket = kInvalidSocket;
    }

    // A client that is declined or cannot be served is taken from the backlog and closed, so
    // it does not hang there and the clients queued behind it are still served.
    void acceptAndClose()
    {
        int err = 0;
        const Socket s = acceptOne(err);
        if (s != kInvalidSocket)
            ws().closesocket(s);
    }

    // accept, pausing the listener when the process or the system is out of descriptors: the
    // client then stays queued and the listener readable, so its notification would come back at
    // once for as long as the shortage lasts. The first failure of a shortage is reported; the
    // listener listens again after a pause, and a client accepted ends the shortage.
    Socket acceptOne(int& err)
    {
        err = 0;
        const Socket s = ws().accept(m_listenSocket, nullptr, nullptr);
        if (s != kInvalidSocket) {
            m_outOfDescriptors = false;
            return s;
        }
        err = ws().WSAGetLastError();
        if (err != WSAEMFILE)
            return s;
        ws().WSAAsyncSelect(m_listenSocket, window(), kListenMessage, 0);
        m_resumeTimer.start(kDescriptorPauseMs);
        if (!std::exchange(m_outOfDescriptors, true))
            reportAcceptError(err);
        return s;
    }

    void reportAcceptError(int err)
    {
        char text[kEventTextSize];
        lookupErrorText(err, text, 83);   // "ACCEPT: " + at most 82 characters
        FireError(err, (std::string("ACCEPT: ") + text).c_str());
    }

    void acceptClient()
    {
        unsigned short accept = 1;
        if (m_daemon->FireConnectionRequest(accept) != 0 || accept == 0) {
            acceptAndClose();
            return;
        }
        if (m_listenSocket == kInvalidSocket)
            return;   // listening stopped inside the event
        int slot = -1;
        for (int i = 0; i < IPDaemon::kMaxConnections; ++i) {
            if (!m_slots[std::size_t(i)]) {
                slot = i;
                break;
            }
        }
        if (slot < 0) {
            FireError(kOutOfMemory, "Out of connection slots.");
            acceptAndClose();
            return;
        }
        const auto id = static_cast<std::uint16_t>(slot + 1);
        auto& engine = m_slots[std::size_t(slot)];
        engine.reset(new (std::nothrow) ConnectionEngine(m_daemon, this, id));
        if (!engine) {
            FireError(kOutOfMemory, "Can't allocate new connection.");
            acceptAndClose();
            return;
        }
        if (!engine->Reset()) {
            engine.reset();
            FireError(kOutOfMemory, "Can't initialize new connection.");
            acceptAndClose();
            return;
        }
        if (id > m_highestId)
            m_highestId = id;

        int err = 0;
        const Socket s = acceptOne(err);
        if (s == kInvalidSocket) {
            engine.reset();
            if (err != WSAEMFILE)   // a shortage of descriptors is reported by acceptOne
                reportAcceptError(err);
            return;
        }
        if (const int mapped = m_map.insert(s, id); mapped != 0) {
            ws().closesocket(s);
            engine.reset();
            FireError(mapped, "Can't map new socket. Connection killed.");
            return;
        }
        engine->setMappedSocket(s);
        if (const int rc = engine->SetMaxLineLength(m_maxLineLength))
            FireError(rc, "Can't allocate LineBuffer.");
        if (const int rc = engine->AttachSocket(s, kTcpMessage))
            FireError(rc, "Error attaching new connection (WSAAsyncSelect).");
        // An accepted socket already closes gracefully, has keep-alive off, and has out-of-band
        // data inline and the buffer sizes from the listening socket: only a setting that
        // differs costs a call, as every call counts in the rate of short connections.
        engine->AdoptBufferSizes(m_inBufferSize, m_inheritedIn, m_outBufferSize, m_inheritedOut);
        if (!m_linger) {
            if (const int rc = engine->SetLinger(0))
                FireError(rc, "Error setting Linger option for new connection.");
        }
        if (m_keepAlive) {
            if (const int rc = engine->SetKeepAlive(1))
                FireError(rc, "Error setting KeepAlive option for new connection.");
        }
        engine->clearLastError();
        if (!m_inheritedOobInline)
            engine->SetOutOfBandInline();

        unsigned short connectionId = id, status = 0;
        std::string ok = "OK";
        char* description = ok.data();
        m_daemon->FireConnected(connectionId, status, description);
    }

    IPDaemon* m_daemon;
    std::array<std::unique_ptr<ConnectionEngine>, IPDaemon::kMaxConnections> m_slots;
    std::uint16_t m_highestId = 0;
    SocketMap m_map;
    Socket m_lastUnmapped = kInvalidSocket;
    // What the listening socket was given for its clients to inherit (-1: nothing).
    int m_inheritedIn = -1;
    int m_inheritedOut = -1;
    bool m_inheritedOobInline = false;
    // Out of descriptors: the listener pauses this long between attempts.
    static constexpr int kDescriptorPauseMs = 100;
    bool m_outOfDescriptors = false;
    QTimer m_resumeTimer;
};

int ConnectionEngine::OnDisconnected(int status)
{
    unsigned short id = m_id, code = static_cast<unsigned short>(status);
    std::string text = statusDescription(status);
    char* description = text.data();
    // The socket is closed by now; its number may come back from the next accept, even inside
    // the event below.
    m_server->unmapSocket(this);
    const int result = m_daemon->FireDisconnected(id, code, description);
    // Removed after its own event, never inside it.
    m_server->postRemoval(m_id);
    return result;
}

} // namespace wb

using wb::ConnectionEngine;

IPDaemon::IPDaemon() : m_daemon(new wb::DaemonEngine(this))
{
    attachEngine(m_daemon, &IPDaemon::windowProc);
}

IPDaemon::~IPDaemon() = default;

std::intptr_t IPDaemon::windowProc(BrekCore* object, wb::HiddenWindow*, unsigned msg,
                                   std::uintptr_t wParam, std::intptr_t lParam)
{
    wb::DaemonEngine* d = static_cast<IPDaemon*>(object)->m_daemon;
    switch (msg) {
    case wb::kListenMessage: return d->HandleListenEvent(wParam, lParam);
    case wb::kTcpMessage: return d->HandleConnectionEvent(wParam, lParam);
    case wb::kRemoveConnectionMessage: return d->HandleRemoval(wParam);
    default: return 0;
    }
}

int IPDaemon::FireConnected(unsigned short&, unsigned short&, char*&) { return 0; }
int IPDaemon::FireConnectionRequest(unsigned short&) { return 0; }
int IPDaemon::FireDataIn(unsigned short&, char*&, unsigned short&, int&) { return 0; }
int IPDaemon::FireDisconnected(unsigned short&, unsigned short&, char*&) { return 0; }
int IPDaemon::FireReadyToSend(unsigned short&) { return 0; }

int IPDaemon::GetListening() { return m_daemon->m_listenSocket != wb::kInvalidSocket ? 1 : 0; }
int IPDaemon::SetListening(int listening) { return m_daemon->run([&] { return m_daemon->SetListening(listening); }); }
char* IPDaemon::GetLocalHost() { return m_daemon->GetLocalHost(); }
int IPDaemon::SetLocalHost(char* host) { return m_daemon->run([&] { return m_daemon->SetLocalHost(host); }); }
unsigned short IPDaemon::GetLocalPort() { return m_daemon->GetLocalPort(); }
int IPDaemon::SetLocalPort(unsigned short port) { return m_daemon->run([&] { return m_daemon->SetLocalPort(port); }); }
unsigned short IPDaemon::GetInBufferSize() { return m_daemon->m_inBufferSize; }
int IPDaemon::SetInBufferSize(unsigned short size) { m_daemon->m_inBufferSize = size; return m_daemon->run([] { return 0; }); }
unsigned short IPDaemon::GetOutBufferSize() { return m_daemon->m_outBufferSize; }
int IPDaemon::SetOutBufferSize(unsigned short size) { m_daemon->m_outBufferSize = size; return m_daemon->run([] { return 0; }); }
unsigned short IPDaemon::GetMaxLineLength() { return m_daemon->m_maxLineLength; }
int IPDaemon::SetMaxLineLength(unsigned short length) { m_daemon->m_maxLineLength = length; return m_daemon->run([] { return 0; }); }
int IPDaemon::GetLinger() { return m_daemon->m_linger ? 1 : 0; }
int IPDaemon::SetLinger(int linger) { m_daemon->m_linger = linger != 0; return m_daemon->run([] { return 0; }); }
int IPDaemon::GetKeepAlive() { return m_daemon->m_keepAlive ? 1 : 0; }
int IPDaemon::SetKeepAlive(int keepAlive) { m_daemon->m_keepAlive = keepAlive != 0; return m_daemon->run([] { return 0; }); }
long IPDaemon::GetSocketHandle() { return m_daemon->m_listenSocket; }

int IPDaemon::GetAcceptData(unsigned short id)
{
    ConnectionEngine* c = m_daemon->connection(id);
    return c ? c->GetAcceptData() : 0;
}

int IPDaemon::SetAcceptData(unsigned short id, int accept)
{
    ConnectionEngine* c = m_daemon->connection(id);
    if (!c)
        return 126;
    c->clearLastError();
    return m_daemon->finishFor(c, c->SetAcceptData(accept));
}

int IPDaemon::GetBytesSent(unsigned short id)
{
    ConnectionEngine* c = m_daemon->connection(id);
    return c ? c->GetBytesSent() : 0;
}

long IPDaemon::GetClientSocketHandle(unsigned short id)
{
    ConnectionEngine* c = m_daemon->connection(id);
    return c ? c->GetSocketHandle() : 0;
}

int IPDaemon::GetConnected(unsigned short id)
{
    ConnectionEngine* c = m_daemon->connection(id);
    return c ? c->GetConnected() : 0;
}

int IPDaemon::SetConnected(unsigned short id, int connected)
{
    ConnectionEngine* c = m_daemon->connection(id);
    if (!c)
        return 126;
    c->clearLastError();
    return m_daemon->finishFor(c, c->SetConnected(connected));
}

int IPDaemon::SetDataToSend(unsigned short id, char* data, unsigned short length)
{
    ConnectionEngine* c = m_daemon->connection(id);
    if (!c)
        return 126;
    return m_daemon->finishFor(c, c->SetDataToSend(data, length));
}

int IPDaemon::GetEOL(unsigned short id, char*& text, unsigned short& length)
{
    ConnectionEngine* c = m_daemon->connection(id);
    if (!c) {
        // Like every text getter: null for an id not in use, not a text that looks like a value.
        text = nullptr;
        length = 0;
        return 0;
    }
    return c->GetEOL(text, length);
}

int IPDaemon::SetEOL(unsigned short id, char* data, unsigned short length)
{
    ConnectionEngine* c = m_daemon->connection(id);
    if (!c)
        return 126;
    c->clearLastError();
    return m_daemon->finishFor(c, c->SetEOL(data, length));
}

char* IPDaemon::GetLocalAddress(unsigned short id)
{
    ConnectionEngine* c = m_daemon->connection(id);
    if (!c)
        return nullptr;
    return c->GetLocalHost();
}

char* IPDaemon::GetRemoteHost(unsigned short id)
{
    ConnectionEngine* c = m_daemon->connection(id);
    if (!c)
        return nullptr;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (wb::ws().getpeername(c->GetSocketHandle(), reinterpret_cast<sockaddr*>(&peer), &len) != 0)
        peer.sin_addr.s_addr = 0;
    c->setRemoteAddress(peer.sin_addr.s_addr);
    return c->GetRemoteHost();
}

unsigned short IPDaemon::GetRemotePort(unsigned short id)
{
    ConnectionEngine* c = m_daemon->connection(id);
    if (!c)
        return 0;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (wb::ws().getpeername(c->GetSocketHandle(), reinterpret_cast<sockaddr*>(&peer), &len) != 0)
        return 0;
    return ntohs(peer.sin_port);
}
