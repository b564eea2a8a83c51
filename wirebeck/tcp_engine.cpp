#include "wirebeck/tcp_engine.h"

#include "wirebeck/error_texts.h"
#include "wirebeck/hidden_window.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include <netinet/in.h>
#include <netinet/tcp.h>

namespace wb {

namespace {
constexpr long kClientSelectMask = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;   // 51
constexpr long kAttachedSelectMask = FD_READ | FD_WRITE | FD_CLOSE;              // 35
} // namespace

TcpEngine::TcpEngine(BrekCore* owner) : ChannelEngine(owner, kTcpMessage) {}

TcpEngine::~TcpEngine()
{
    if (socket() != kInvalidSocket) {
        // Closing a component resets its connection rather than lingering.
        m_linger = false;
        ApplyLinger();
        ws().WSACancelBlockingCall();
        CloseWithoutEvents();
    }
}

int TcpEngine::Reset()
{
    m_bytesSent = 0;
    if (!ChannelEngine::Reset())
        return 0;
    m_connected = false;
    m_linger = true;
    m_keepAlive = false;
    return 1;
}

int TcpEngine::OnConnected(int) { return 0; }
int TcpEngine::OnDisconnected(int) { return 0; }
int TcpEngine::OnDataIn(char*, std::uint16_t, int) { return 0; }

void TcpEngine::forgetReceivedData()
{
    m_buffer.Empty();
    setStage(0, 0);
    forgetLongLine();
    m_closePending = false;
    m_streamEnded = false;
    m_peerCloseDeferred = false;
}

void TcpEngine::resetConnectionState()
{
    forgetReceivedData();
    setSocket(kInvalidSocket);
    m_connected = false;
    m_bytesSent = 0;
    setAcceptDataFlag(true);
    m_inReceive = false;
}

int TcpEngine::SetAcceptData(int accept)
{
    setAcceptDataFlag(accept != 0);
    if (acceptData() && m_connected)
        PostReadNotification();
    return 0;
}

int TcpEngine::SetConnected(int connected)
{
    return connected ? Connect() : Disconnect(0);
}

int TcpEngine::SetDataToSend(const char* data, std::uint16_t length)
{
    return Send(data, length);
}

int TcpEngine::GetEOL(char*& text, std::uint16_t& length)
{
    static char empty[1] = {'\0'};
    text = m_buffer.eol() ? const_cast<char*>(m_buffer.eol()) : empty;
    length = m_buffer.eolLength();
    return 0;
}

int TcpEngine::SetEOL(const char* data, std::uint16_t length)
{
    if (!m_buffer.SetEOL(data, length))
        return kOutOfMemory;
    if (m_connected)
        PostReadNotification();
    return 0;
}

int TcpEngine::ApplyKeepAlive()
{
    return socket() == kInvalidSocket ? 0 : setIntOption(socket(), SOL_SOCKET, SO_KEEPALIVE, m_keepAlive ? 1 : 0);
}

int TcpEngine::ApplyLinger()
{
    if (socket() == kInvalidSocket)
        return 0;
    // Linger 1 is a graceful close (option off); 0 resets the connection on close.
    linger l{};
    l.l_onoff = m_linger ? 0 : 1;
    l.l_linger = 0;
    if (ws().setsockopt(socket(), SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0)
        return ws().WSAGetLastError();
    return 0;
}

void TcpEngine::SetOutOfBandInline()
{
    if (socket() != kInvalidSocket)
        setIntOption(socket(), SOL_SOCKET, SO_OOBINLINE, 1);
}

int TcpEngine::SetKeepAlive(int keepAlive)
{
    m_keepAlive = keepAlive != 0;
    const int rc = ApplyKeepAlive();
    if (rc != 0) {
        int actual = 0;
        if (getIntOption(socket(), SOL_SOCKET, SO_KEEPALIVE, actual))
            m_keepAlive = actual != 0;
    }
    return rc;
}

int TcpEngine::SetLinger(int linger)
{
    const bool previous = m_linger;
    m_linger = linger != 0;
    const int rc = ApplyLinger();
    if (rc != 0)
        m_linger = previous;
    return rc;
}

char* TcpEngine::GetLocalHost()
{
    if (m_connected && socket() != kInvalidSocket)
        return setLocalHostText(dottedAddress(boundAddress(socket())).c_str());
    return SocketEngine::GetLocalHost();
}

int TcpEngine::SetLocalPort(std::uint16_t port)
{
    if (socket() != kInvalidSocket)
        return fail(106, "You cannot change the LocalPort at this time. A connection is in progress.");
    m_localPort = port;
    return 0;
}

int TcpEngine::SetMaxLineLength(std::uint16_t length)
{
    if (socket() != kInvalidSocket)
        return fail(112, "You cannot change MaxLineSize at this time. A connection is in progress.");
    return m_buffer.SetCapacity(length) ? 0 : kOutOfMemory;
}

int TcpEngine::SetRemoteHost(const char* host)
{
    if (socket() != kInvalidSocket)
        return fail(101, "You cannot change the RemoteHost at this time. A connection is in progress.");
    return resolveHostText(host, m_remoteAddress);
}

int TcpEngine::SetRemotePort(std::uint16_t port)
{
    if (socket() != kInvalidSocket)
        return fail(100, "You cannot change the RemotePort at this time. A connection is in progress.");
    m_remotePort = port;
    return 0;
}

int TcpEngine::Connect()
{
    clearLastError();
    if (socket() != kInvalidSocket)
        return fail(104, "Already connected. If you want to reconnect, close the current connection first.");
    forgetReceivedData();
    if (m_remoteAddress == 0)
        return fail(102, "The RemoteHost address is invalid (0.0.0.0).");
    if (m_remotePort == 0)
        return fail(116, "RemotePort can't be zero. Please specify a valid service port number.");
    m_connected = false;
    // Made non-blocking at once: it is selected below, which would otherwise cost a call.
    const Socket s = ws().socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (s == kInvalidSocket)
        return ws().WSAGetLastError();
    // Only an asked-for local port is bound here. Binding port 0 first would pick the port
    // before the destination is known, and the kernel could then refuse the connect with
    // "address in use" where connect itself chooses a free pair.
    if (m_localPort != 0) {
        const sockaddr_in local = makeAddress(INADDR_ANY, m_localPort);
        if (ws().bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            const int err = ws().WSAGetLastError();
            ws().closesocket(s);
            return err;
        }
    }
    setSocket(s);
    // A new socket has keep-alive off and closes gracefully: only a setting that differs costs
    // a call (every call counts in the rate of short connections).
    if (m_keepAlive)
        ApplyKeepAlive();
    if (!m_linger)
        ApplyLinger();
    ApplyInBufferSize();
    ApplyOutBufferSize();
    SetOutOfBandInline();
    if (ws().WSAAsyncSelect(s, window(), m_message, kClientSelectMask) != 0) {
        const int err = ws().WSAGetLastError();
        ws().closesocket(s);
        setSocket(kInvalidSocket);
        return err;
    }
    const sockaddr_in remote = makeAddress(m_remoteAddress, m_remotePort);
    if (ws().connect(s, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        const int err = ws().WSAGetLastError();
        if (err != WSAEWOULDBLOCK) {
            ws().closesocket(s);
            setSocket(kInvalidSocket);
            // Reported by the result alone, never also by FireConnected: every host reports a
            // failed call itself, and would tell its user twice.
            return err;
        }
    }
    return 0;
}

int TcpEngine::AttachSocket(Socket s, unsigned msg)
{
    setSocket(s);
    m_message = msg;
    m_connected = true;
    forgetReceivedData();
    if (ws().WSAAsyncSelect(s, window(), msg, kAttachedSelectMask) != 0)
        return ws().WSAGetLastError();
    return 0;
}

void TcpEngine::CloseWithoutEvents()
{
    if (socket() != kInvalidSocket)
        ws().closesocket(socket());
    setSocket(kInvalidSocket);
    m_connected = false;
    forgetReceivedData();
}

int TcpEngine::deliver(char* data, std::uint16_t length, int eol, bool cutByFullBuffer)
{
    markPiece(cutByFullBuffer);
    // The byte behind the piece is inside the buffer (it has one spare byte past its capacity).
    const char saved = data[length];
    data[length] = '\0';
    const int result = OnDataIn(data, length, eol);
    data[length] = saved;
    return result;
}

bool TcpEngine::deliverStagedLines()
{
    return cutStagedLines([this](char* line, std::uint16_t length) { OnDataIn(line, length, 1); });
}

int TcpEngine::ReceiveWithoutLineBuffer(ReceiveMode mode)
{
    ReadTurn turn;
    bool turnOver = false;   // this turn has read its share; the rest waits for the next
    while (socket() != kInvalidSocket && acceptData()) {
        if (m_closePending && mode != ReceiveMode::Close) {
            m_inReceive = false;
            return Disconnect(0);
        }
        if (stageHeld() > 0) {
            // The stage has a spare byte for the terminating NUL.
            const int n = std::min(stageHeld(), 65535);
            char* piece = m_stage.get() + m_stageStart;
            setStage(m_stageStart + n, m_stageEnd);
            if (const int result = deliver(piece, static_cast<std::uint16_t>(n), 0, true))
                return result;
            continue;
        }
        // A close the host asked for hands out what was received before it, nothing more.
        if (mode == ReceiveMode::Close)
            return 0;
        if (m_peerCloseDeferred && mode == ReceiveMode::Read)
            return 0;   // the waiting close reads what is left, after this delivery
        if (m_stageSize < kStageSize) {
            m_stage.reset(new (std::nothrow) char[std::size_t(kStageSize) + 1]);
            m_stageSize = m_stage ? kStageSize : 0;
            if (!m_stage)
                return kOutOfMemory;
        }
        if (turnOver)
            return WSAEWOULDBLOCK;   // the last read re-armed the notification
        const int got = m_streamEnded ? 0 : ws().recv(socket(), m_stage.get(), m_stageSize, 0);
        if (got == 0) {
            // Draining after FD_CLOSE: the caller disconnects with the close's own status.
            if (mode == ReceiveMode::Drain)
                return 0;
            m_inReceive = false;
            return Disconnect(0);
        }
        if (got < 0) {
            const int err = ws().WSAGetLastError();
            if (err != WSAEWOULDBLOCK && err != WSAENOTSOCK)
                FireError(err, "Winsock error in recv()");
            return err;
        }
        setStage(0, got);
        turnOver = mode == ReceiveMode::Read && !turn.take(got);
    }
    return 0;
}

int TcpEngine::ReceiveLoop(ReceiveMode mode)
{
    if (m_buffer.capacity() == 0)
        return ReceiveWithoutLineBuffer(mode);
    char* piece = nullptr;
    std::uint16_t length = 0;
    bool drained = false;   // a read returned less than asked: the socket had no more then
    ReadTurn turn;
    bool turnOver = false;   // this turn has read its share; the rest waits for the next
    while (socket() != kInvalidSocket && acceptData()) {
        // Every complete piece first; the host may stop delivery from inside the event.
        while (m_buffer.TakeLine(piece, length)) {
            deliver(piece, length, 1);
            if (!acceptData())
                return 0;
        }
        char* area = nullptr;
        std::uint16_t free = 0;
        if (!m_buffer.FreeSpace(area, free)) {
            // Full without a terminator: hand the bytes out as an unterminated piece.
            if (!m_buffer.TakeLongLinePiece(piece, length))
                return 0;   // no room and nothing held (capacity 0): nothing can be read
            if (const int result = deliver(piece, length, 0, true))
                return result;
            if (!acceptData())
                return 0;
            continue;
        }
        if (m_closePending && mode != ReceiveMode::Close) {
            m_inReceive = false;
            return Disconnect(0);
        }
        if (stageHeld() > 0 && mode == ReceiveMode::Read && m_buffer.held() == 0 &&
            m_buffer.CutsAtSequence()) {
            if (!deliverStagedLines())
                return 0;
            if (stageHeld() == 0)
                continue;
        }
        if (stageHeld() > 0 && m_largeRawPieces && mode == ReceiveMode::Read &&
            m_buffer.held() == 0 && m_buffer.eolLength() == 0) {
            // Straight from the stage (it has a spare byte for the terminating NUL).
            const int n = std::min(stageHeld(), 65535);
            char* piece = m_stage.get() + m_stageStart;
            setStage(m_stageStart + n, m_stageEnd);
            if (const int result = deliver(piece, static_cast<std::uint16_t>(n), 0))
                return result;
            continue;
        }
        if (stageHeld() > 0) {
            // Bytes read earlier go into the line buffer before anything newer.
            const int n = std::min(int(free), stageHeld());
            std::memcpy(area, m_stage.get() + m_stageStart, std::size_t(n));
            setStage(m_stageStart + n, m_stageEnd);
            const bool heldPart = m_buffer.held() > 0;
            m_buffer.Commit(static_cast<std::uint16_t>(n));
            if (heldPart && mode == ReceiveMode::Read && m_buffer.CutsAtSequence() &&
                m_buffer.TakeLine(piece, length)) {
                // The stage completed the line the buffer held (a read ends mid-line far more
                // often than not). The lines behind it are still in the stage: they go back
                // there, and so on to the staged path, instead of all lines from now on taking
                // the buffer's copy. The buffer would cut them alike.
                setStage(m_stageStart - m_buffer.held(), m_stageEnd);
                m_buffer.Empty();
                deliver(piece, length, 1);
                if (!acceptData())
                    return 0;
            }
            continue;
        }
        if (mode == ReceiveMode::Read) {
            const int want = m_largeRawPieces ? kBulkStageSize : kStageSize;
            if (m_stageSize < want) {
                m_stage.reset(new (std::nothrow) char[std::size_t(want) + 1]);   // + a piece's NUL
                m_stageSize = m_stage ? want : 0;
            }
        }
        const bool staged = mode == ReceiveMode::Read && m_stage;
        if (m_peerCloseDeferred && mode == ReceiveMode::Read)
            return 0;   // the waiting close reads what is left, after this delivery
        if ((staged && drained) || turnOver) {
            // Saves a receive that would only say "would block", or leaves the data still there
            // to the next turn; either way the read above re-armed the notification, so what is
            // waiting is announced as usual.
            return WSAEWOULDBLOCK;
        }
        const int got = m_streamEnded ? 0
                        : staged  ? ws().recv(socket(), m_stage.get(), m_stageSize, 0)
                                  : ws().recv(socket(), area, free, 0);
        const int err = got < 0 ? ws().WSAGetLastError() : 0;
        if (got > 0 && mode == ReceiveMode::Read)
            turnOver = !turn.take(got);
        if (staged && got > 0) {
            setStage(0, got);
            drained = got < m_stageSize;
            continue;
        }
        if (got > 0 && mode == ReceiveMode::Drain) {
            // Received behind the held bytes: they join them before anything goes out, so a
            // held line meets its rest. Draining reads on to the end of the peer's data.
            m_buffer.Commit(static_cast<std::uint16_t>(got));
            continue;
        }
        // A close the host asked for hands out what was received before it and drops what the
        // socket still holds with the connection: no data event reaches a host that has asked
        // to close (hosts tear their state down as they ask).
        if (got == 0 || mode != ReceiveMode::Read) {
            // The end of the data: everything held goes out, the rest unterminated.
            while (m_buffer.TakeLine(piece, length)) {
                if (acceptData())
                    deliver(piece, length, 1);
            }
            if (m_buffer.TakeAll(piece, length) && acceptData())
                deliver(piece, length, 0);
            // Draining after FD_CLOSE: the caller disconnects with the close's own status (a
            // reset must not be reported as a clean close).
            if (mode == ReceiveMode::Close || (mode == ReceiveMode::Drain && got == 0))
                return 0;
            if (got == 0) {
                m_inReceive = false;
                return Disconnect(0);
            }
        }
        if (got < 0) {
            if (err == WSAEWOULDBLOCK || err == WSAENOTSOCK)
                return err;
            FireError(err, "Winsock error in recv()");
            return err;
        }
        if (mode == ReceiveMode::Read)
            m_buffer.Commit(static_cast<std::uint16_t>(got));
    }
    return 0;
}

int TcpEngine::PeerClosed(int error)
{
    // A close without an error is raised once the end of the stream has been read.
    m_peerCloseDeferred = false;
    m_streamEnded = error == 0;
    // Under the in-receive guard like any delivery: a read notification or a close the host
    // asks for inside one of these events waits until it returns.
    const bool outer = std::exchange(m_inReceive, true);
    const Socket s = socket();
    ReceiveLoop(ReceiveMode::Drain);
    m_inReceive = outer;
    if (socket() != s && socket() != kInvalidSocket)
        return 0;   // the host has started another connection inside an event
    return Disconnect(error);   // without a socket (the host closed it) only resets the state
}

void TcpEngine::OnReceiveEnded()
{
    if (!m_peerCloseDeferred || m_inReceive)
        return;
    m_peerCloseDeferred = false;
    if (socket() != kInvalidSocket)
        PeerClosed(m_peerCloseStatus);
}

int TcpEngine::Disconnect(int status)
{
    if (socket() == kInvalidSocket) {
        resetConnectionState();
        return 0;
    }
    ws().WSAAsyncSelect(socket(), window(), 0, 0);
    if (!prepareClose())
        return 0;   // pending, or closed from inside one of the events just raised
    const int rc = ws().closesocket(socket());
    const int err = rc != 0 ? ws().WSAGetLastError() : 0;
    setSocket(kInvalidSocket);
    m_connected = false;
    OnDisconnected(status);
    resetConnectionState();
    return err;
}

int TcpEngine::Send(const char* data, std::uint16_t length)
{
    clearLastError();
    if (!m_connected || socket() == kInvalidSocket) {
        ws().WSASetLastError(WSAENOTCONN);
        return WSAENOTCONN;
    }
    if (length == 0)
        return 0;
    const int sent = ws().send(socket(), data, length, 0);
    if (sent < 0) {
        m_bytesSent = 0;
        return ws().WSAGetLastError();
    }
    m_bytesSent = std::uint32_t(sent);
    if (sent < length) {
        ws().WSASetLastError(WSAEWOULDBLOCK);
        return WSAEWOULDBLOCK;
    }
    return 0;
}

int TcpEngine::HandleEvent(std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!ownsNotification(wParam))
        return 0;
    const int error = selectError(long(lParam));
    switch (selectEvent(long(lParam))) {
    case FD_CONNECT: {
        const Socket s = socket();
        m_connected = error == 0;
        clearLastError();
        OnConnected(error);   // out-of-band data inline was set when the socket was made
        // A failed connect goes straight back to idle (unless the event already moved on).
        if (error != 0 && socket() == s) {
            CloseWithoutEvents();
            setAcceptDataFlag(true);
        }
        break;
    }
    case FD_CLOSE:
        if (m_inReceive) {
            m_peerCloseDeferred = true;
            m_peerCloseStatus = error;
            break;
        }
        PeerClosed(error);
        break;
    default:
        return ChannelEngine::HandleEvent(wParam, lParam);
    }
    return 0;
}

} // namespace wb
