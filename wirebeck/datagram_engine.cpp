#include "wirebeck/datagram_engine.h"

#include "wirebeck/error_texts.h"
#include "wirebeck/hidden_window.h"

#include <cstdio>
#include <cstring>

namespace wb {

DatagramEngine::DatagramEngine(BrekCore* owner, unsigned message)
    : SocketEngine(owner), m_message(message)
{
}

DatagramEngine::~DatagramEngine()
{
    if (m_socket != kInvalidSocket)
        ws().closesocket(m_socket);
    m_socket = kInvalidSocket;
    m_buffer.Free();
}

int DatagramEngine::Reset()
{
    SocketEngine::Reset();
    m_inBufferSize = m_outBufferSize = 2048;
    m_socket = kInvalidSocket;
    m_remoteAddress = 0;
    m_remotePort = 0;
    m_localPort = 0;
    m_buffer.Init();
    if (!m_buffer.SetCapacity(2048))
        return 0;
    m_acceptData = true;
    m_inReceive = false;
    m_closePending = false;
    m_dontRoute = false;
    m_useConnection = false;
    return 1;
}

int DatagramEngine::OnReadyToSend()
{
    return 0;
}

void DatagramEngine::resetReceiveState()
{
    m_acceptData = true;
    m_inReceive = false;
}

int DatagramEngine::Deactivate()
{
    if (m_socket == kInvalidSocket) {
        resetReceiveState();
        return 0;
    }
    if (m_inReceive) {
        m_closePending = true;
        return 0;
    }
    if (m_acceptData)
        ReceiveLoop(ReceiveMode::Close);
    if (m_socket == kInvalidSocket)
        return 0;
    const int rc = ws().closesocket(m_socket);
    m_socket = kInvalidSocket;
    resetReceiveState();
    m_closePending = false;
    return rc != 0 ? ws().WSAGetLastError() : 0;
}

int DatagramEngine::SetAcceptData(int accept)
{
    m_acceptData = accept != 0;
    if (m_acceptData && m_socket != kInvalidSocket) {
        if (HiddenWindow* w = window())
            w->postMessage(m_message, std::uintptr_t(m_socket), makeSelectReply(FD_READ, 0));
    }
    return 0;
}

int DatagramEngine::SetInBufferSize(std::uint16_t size)
{
    m_inBufferSize = size;
    return m_socket == kInvalidSocket ? 0 : setIntOption(m_socket, SOL_SOCKET, SO_RCVBUF, size);
}

int DatagramEngine::SetOutBufferSize(std::uint16_t size)
{
    m_outBufferSize = size;
    return m_socket == kInvalidSocket ? 0 : setIntOption(m_socket, SOL_SOCKET, SO_SNDBUF, size);
}

int DatagramEngine::SetDontRoute(int dontRoute)
{
    m_dontRoute = dontRoute != 0;
    if (m_socket == kInvalidSocket)
        return 0;
    const int rc = setIntOption(m_socket, SOL_SOCKET, SO_DONTROUTE, m_dontRoute ? 1 : 0);
    if (rc != 0) {
        int actual = 0;
        if (getIntOption(m_socket, SOL_SOCKET, SO_DONTROUTE, actual))
            m_dontRoute = actual != 0;
    }
    return rc;
}

std::uint16_t DatagramEngine::GetLocalPort() const
{
    return m_socket != kInvalidSocket ? boundPort(m_socket) : m_localPort;
}

char* DatagramEngine::GetLocalHost()
{
    if (m_socket != kInvalidSocket)
        return setLocalHostText(dottedAddress(boundAddress(m_socket)).c_str());
    return SocketEngine::GetLocalHost();
}

char* DatagramEngine::GetRemoteHost()
{
    clearLastError();
    if (m_remoteAddress == 0)
        m_remoteHostText[0] = '\0';
    else
        std::snprintf(m_remoteHostText, sizeof m_remoteHostText, "%s",
                      dottedAddress(m_remoteAddress).c_str());
    return m_remoteHostText;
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
    m_socket = s;
    const sockaddr_in local = makeAddress(m_localAddress, m_localPort);
    if (ws().bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return failActivation(ws().WSAGetLastError());
    return 0;
}

int DatagramEngine::failActivation(int err)
{
    if (m_socket != kInvalidSocket)
        ws().closesocket(m_socket);
    m_socket = kInvalidSocket;
    return err;
}

int DatagramEngine::selectNotifications(long mask)
{
    if (ws().WSAAsyncSelect(m_socket, window(), m_message, mask) != 0)
        return failActivation(ws().WSAGetLastError());
    return 0;
}

void DatagramEngine::applyBufferSizes()
{
    setIntOption(m_socket, SOL_SOCKET, SO_RCVBUF, m_inBufferSize);
    setIntOption(m_socket, SOL_SOCKET, SO_SNDBUF, m_outBufferSize);
}

int DatagramEngine::ReceiveLoop(ReceiveMode mode)
{
    for (;;) {
        if (m_socket == kInvalidSocket || !m_acceptData)
            return 0;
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
        int got;
        if (m_useConnection) {
            got = ws().recv(m_socket, area, free, 0);
            from = makeAddress(m_remoteAddress, m_remotePort);
        }
        else {
            got = ws().recvfrom(m_socket, area, free, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        }
        if (got < 0) {
            const int err = ws().WSAGetLastError();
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
        if (length == 0)
            data = area;
        const char saved = data[length];
        data[length] = '\0';
        const int result = OnDatagram(data, length, from.sin_addr.s_addr, ntohs(from.sin_port));
        data[length] = saved;
        if (result != 0)
            return result;
    }
}

int DatagramEngine::HandleEvent(std::uintptr_t wParam, std::intptr_t lParam)
{
    if (m_socket == kInvalidSocket || Socket(wParam) != m_socket)
        return 0;
    switch (selectEvent(long(lParam))) {
    case FD_READ:
        if (m_acceptData && !m_inReceive) {
            m_inReceive = true;
            ReceiveLoop(ReceiveMode::Read);
            m_inReceive = false;
        }
        break;
    case FD_WRITE:
        OnReadyToSend();
        break;
    default:
        break;
    }
    return 0;
}

} // namespace wb
