/*
 * Implements the datagram socket's lifecycle and receive path. Derived engines activate through
 * openBound(), selectNotifications() and applyBufferSizes(), and any failing step goes through
 * failActivation(), so the socket is closed again. ReceiveLoop() reads datagrams one at a time
 * into the channel buffer and hands each one, with its sender, to OnDatagram().
 */
#include "wirebeck/datagram_engine.h"

#include "wirebeck/error_texts.h"
#include "wirebeck/hidden_window.h"

#include <cstring>

namespace wb {

DatagramEngine::DatagramEngine(BrekCore* owner, unsigned message)
    : ChannelEngine(owner, message)
{
}

DatagramEngine::~DatagramEngine()
{
    if (socket() != kInvalidSocket)
        ws().closesocket(socket());
    setSocket(kInvalidSocket);
}

int DatagramEngine::Reset()
{
    if (!ChannelEngine::Reset())
        return 0;
    m_dontRoute = false;
    m_useConnection = false;
    return 1;
}

void DatagramEngine::resetReceiveState()
{
    setAcceptDataFlag(true);
    m_inReceive = false;
}

int DatagramEngine::Deactivate()
{
    // When already inactive, the receive state is still reset so that AcceptData reads true again,
    // and 0 is returned.
    if (socket() == kInvalidSocket) {
        resetReceiveState();
        return 0;
    }
    // A refusal from prepareClose() leaves the socket open and reports 0.
    if (!prepareClose())
        return 0;
    const int rc = ws().closesocket(socket());
    setSocket(kInvalidSocket);
    resetReceiveState();
    m_closePending = false;
    // The socket counts as closed even when closesocket() fails; only the returned code reports
    // the failure.
    return rc != 0 ? ws().WSAGetLastError() : 0;
}

int DatagramEngine::SetAcceptData(int accept)
{
    setAcceptDataFlag(accept != 0);
    // Turning AcceptData back on while active posts a read notification, so the receive loop runs
    // again for datagrams already waiting on the socket.
    if (acceptData() && socket() != kInvalidSocket)
        PostReadNotification();
    return 0;
}

int DatagramEngine::SetDontRoute(int dontRoute)
{
    m_dontRoute = dontRoute != 0;
    if (socket() == kInvalidSocket)
        return 0;
    const int rc = setIntOption(socket(), SOL_SOCKET, SO_DONTROUTE, m_dontRoute ? 1 : 0);
    // On failure the flag is read back from the socket, so GetDontRoute() matches the socket's
    // real option, while the error code is still returned.
    if (rc != 0) {
        int actual = 0;
        if (getIntOption(socket(), SOL_SOCKET, SO_DONTROUTE, actual))
            m_dontRoute = actual != 0;
    }
    return rc;
}

char* DatagramEngine::GetLocalHost()
{
    if (socket() != kInvalidSocket)
        return setLocalHostText(dottedAddress(boundAddress(socket())).c_str());
    return SocketEngine::GetLocalHost();
}

char* DatagramEngine::GetRemoteHost()
{
    clearLastError();
    return ChannelEngine::GetRemoteHost();
}

int DatagramEngine::storeRemoteHost(const char* host)
{
    if (!host || !*host) {
        m_remoteAddress = 0;
        return 0;
    }
    if (std::strcmp(host, "255.255.255.255") == 0) {
        m_remoteAddress = 0xFFFFFFFFu;
        return 0;
    }
    return resolveHostText(host, m_remoteAddress);
}

int DatagramEngine::openBound(int type, int protocol)
{
    const Socket s = ws().socket(AF_INET, type, protocol);
    if (s == kInvalidSocket)
        return ws().WSAGetLastError();
    setSocket(s);
    const sockaddr_in local = makeAddress(m_localAddress, m_localPort);
    // A bind failure closes the socket just created, so the engine is left inactive.
    if (ws().bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return failActivation(ws().WSAGetLastError());
    return 0;
}

int DatagramEngine::failActivation(int err)
{
    if (socket() != kInvalidSocket)
        ws().closesocket(socket());
    setSocket(kInvalidSocket);
    return err;
}

int DatagramEngine::selectNotifications(long mask)
{
    if (ws().WSAAsyncSelect(socket(), window(), m_message, mask) != 0)
        return failActivation(ws().WSAGetLastError());
    return 0;
}

void DatagramEngine::applyBufferSizes()
{
    ApplyInBufferSize();
    ApplyOutBufferSize();
}

int DatagramEngine::ReceiveLoop(ReceiveMode mode)
{
    ReadTurn turn;
    for (;;) {
        // Checked on every turn, because OnDatagram() may deactivate the engine or turn AcceptData
        // off.
        if (socket() == kInvalidSocket || !acceptData())
            return 0;
        // A close requested while reading is carried out here, between datagrams, and only in Read
        // mode.
        if (m_closePending && mode == ReceiveMode::Read) {
            m_inReceive = false;
            return Deactivate();
        }
        m_buffer.Empty();
        char* area = nullptr;
        std::uint16_t free = 0;
        if (!m_buffer.FreeSpace(area, free))
            return 0;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        // MSG_TRUNC answers a datagram's whole length, so one larger than the buffer is told
        // apart from one that fits: it fails with 10040, as Winsock's receive does, instead of
        // being delivered cut short as if whole.
        int got;
        if (m_useConnection) {
            got = ws().recv(socket(), area, free, MSG_TRUNC);
            from = makeAddress(m_remoteAddress, m_remotePort);
        }
        else {
            got = ws().recvfrom(socket(), area, free, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
        }
        // With MSG_TRUNC a 3000-byte datagram against 2048 free bytes reports 3000, which becomes
        // a 10040 failure.
        if (got > int(free)) {
            ws().WSASetLastError(WSAEMSGSIZE);
            got = -1;
        }
        if (got < 0) {
            const int err = ws().WSAGetLastError();
            // Would-block and not-socket end the loop quietly with their code; any other error
            // also fires the error event.
            if (err == WSAEWOULDBLOCK || err == WSAENOTSOCK)
                return err;
            FireError(err, "Winsock error in recv()");
            return err;
        }
        // An empty datagram is a datagram like any other: delivered, not taken as the end.
        m_buffer.Commit(static_cast<std::uint16_t>(got));
        char* data = nullptr;
        std::uint16_t length = 0;
        m_buffer.TakeAll(data, length);
        // For an empty datagram the free area stands in for the data, so the terminator written
        // below has a place to go.
        if (length == 0)
            data = area;
        const char saved = data[length];
        data[length] = '\0';
        const int result = OnDatagram(data, length, from.sin_addr.s_addr, ntohs(from.sin_port));
        data[length] = saved;
        if (result != 0)
            return result;
        // In Read mode the ReadTurn decides from the bytes taken whether another datagram is read
        // now; when it declines, 10035 ends the loop.
        if (mode == ReceiveMode::Read && !turn.take(got))
            return WSAEWOULDBLOCK;
    }
}

} // namespace wb
