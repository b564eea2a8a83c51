// ListenChannel: a TcpEngine with one extra listening socket that accepts exactly one incoming
// connection, which then becomes the engine's data connection (the FTP data channel in active
// mode, the error channel of the remote-execution clients).
//
//   Listen(port)           - listen (backlog 1) on any address; port 0 = any free port
//   StopListening()        - close the listening socket
//   ListenPort()           - the bound port, 0 when it cannot be read
//   PortArgument(out, n, control) - "h1,h2,h3,h4,p1,p2" of the control connection's local
//                            address and the listening port (0, or the Winsock error)
//
// Its event operations (OnConnected, OnDataIn, ... and FireError) do nothing unless its user
// overrides them. Notifications of both sockets arrive as message kTcpMessage; HandleEvent
// routes them.
#pragma once

#include "wirebeck/tcp_engine.h"
#include "wirebeck/wirebeck_global.h"

#include <cstddef>
#include <cstdint>

namespace wb {

class WIREBECK_EXPORT ListenChannel : public TcpEngine {
public:
    explicit ListenChannel(BrekCore* owner);
    ~ListenChannel() override;

    int Reset() override;
    int FireError(int code, const char* text) override;
    int HandleEvent(std::uintptr_t wParam, std::intptr_t lParam) override;

    int Listen(std::uint16_t port);
    void StopListening();
    std::uint16_t ListenPort();
    int PortArgument(char* out, std::size_t outSize, Socket control);

    Socket listenSocket() const { return m_listenSocket; }

protected:
    Socket m_listenSocket = kInvalidSocket;
};

} // namespace wb
