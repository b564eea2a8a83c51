#include "wirebeck/listen_channel.h"

#include "wirebeck/hidden_window.h"

#include <cstdio>
#include <netinet/in.h>

namespace wb {

ListenChannel::ListenChannel(BrekCore* owner) : TcpEngine(owner) {}

ListenChannel::~ListenChannel()
{
    StopListening();
}

int ListenChannel::Reset()
{
    StopListening();
    return TcpEngine::Reset();
}

int ListenChannel::FireError(int, const char*)
{
    return 0;
}

int ListenChannel::Listen(std::uint16_t port)
{
    StopListening();
    const Socket s = ws().socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == kInvalidSocket)
        return ws().WSAGetLastError();
    const sockaddr_in local = makeAddress(INADDR_ANY, port);
    if (ws().bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ws().listen(s, 1) != 0
        || ws().WSAAsyncSelect(s, window(), socketMessage(), FD_ACCEPT) != 0) {
        const int err = ws().WSAGetLastError();
        ws().closesocket(s);
        return err;
    }
    m_listenSocket = s;
    return 0;
}

void ListenChannel::StopListening()
{
    if (m_listenSocket != kInvalidSocket)
        ws().closesocket(m_listenSocket);
    m_listenSocket = kInvalidSocket;
}

std::uint16_t ListenChannel::ListenPort()
{
    return boundPort(m_listenSocket);
}

int ListenChannel::PortArgument(char* out, std::size_t outSize, Socket control)
{
    const std::uint16_t port = ListenPort();
    if (port == 0)
        return ws().WSAGetLastError();
    const std::uint32_t address = boundAddress(control);
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    std::snprintf(out, outSize, "%d,%d,%d,%d,%d,%d", b[0], b[1], b[2], b[3], port >> 8, port & 0xFF);
    return 0;
}

int ListenChannel::HandleEvent(std::uintptr_t wParam, std::intptr_t lParam)
{
    const Socket s = Socket(wParam);
    if (s == m_listenSocket && m_listenSocket != kInvalidSocket) {
        if (selectEvent(long(lParam)) != FD_ACCEPT)
            return 0;
        CloseWithoutEvents();
        const Socket data = ws().accept(m_listenSocket, nullptr, nullptr);
        StopListening();
        if (data == kInvalidSocket) {
            FireError(311, "Failed to accept new socket.");
            return 0;
        }
        setSocket(data);
        m_connected = true;
        forgetReceivedData();
        if (ws().WSAAsyncSelect(data, window(), socketMessage(), FD_READ | FD_WRITE | FD_CLOSE) != 0)
            FireError(312, "Error calling WSAAsyncSelect on new socket.");
        OnConnected(0);
        return 0;
    }
    return TcpEngine::HandleEvent(wParam, lParam);
}

} // namespace wb
