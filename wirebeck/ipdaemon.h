// IPDaemon: the exported TCP server component. It listens on one port and serves up to 995
// clients at once; each accepted client gets a ConnectionId (1 to 995, the lowest free one) and
// its own connection engine. Per-connection events arrive with the id as first argument; the
// per-connection members take it as first argument (an unknown id gives 126 "Invalid
// ConnectionID", 0 or null).
//
// Usage: SetWinsockLoaded(1), SetLocalPort (0 = any; GetLocalPort then reads the bound port),
// optionally SetLocalHost, the defaults for new connections (buffer sizes, MaxLineLength,
// Linger, KeepAlive), then SetListening(1). FireConnectionRequest may decline a client by
// setting accept to 0 (or returning non-zero): it is accepted and closed at once. A closed
// connection's id is free again once its FireDisconnected has returned: after the socket
// events of that loop turn when it closed there, else from the next message turn on.
#pragma once

#include "wirebeck/socket_component.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class DaemonEngine;
}

class WIREBECK_EXPORT IPDaemon : public SocketComponent {
public:
    static constexpr int kMaxConnections = 995;

    IPDaemon();
    ~IPDaemon() override;

    virtual int FireConnected(unsigned short& connectionId, unsigned short& status, char*& description);
    virtual int FireConnectionRequest(unsigned short& accept);
    virtual int FireDataIn(unsigned short& connectionId, char*& text, unsigned short& length, int& eol);
    virtual int FireDisconnected(unsigned short& connectionId, unsigned short& status, char*& description);
    virtual int FireReadyToSend(unsigned short& connectionId);

    // Server-wide.
    int GetListening();
    int SetListening(int listening);
    char* GetLocalHost();
    int SetLocalHost(char* host);
    unsigned short GetLocalPort();
    int SetLocalPort(unsigned short port);
    unsigned short GetInBufferSize();
    int SetInBufferSize(unsigned short size);
    unsigned short GetOutBufferSize();
    int SetOutBufferSize(unsigned short size);
    unsigned short GetMaxLineLength();
    int SetMaxLineLength(unsigned short length);
    int GetLinger();
    int SetLinger(int linger);
    int GetKeepAlive();
    int SetKeepAlive(int keepAlive);
    long GetSocketHandle();

    // Per connection.
    int GetAcceptData(unsigned short connectionId);
    int SetAcceptData(unsigned short connectionId, int accept);
    int GetBytesSent(unsigned short connectionId);
    long GetClientSocketHandle(unsigned short connectionId);
    int GetConnected(unsigned short connectionId);
    int SetConnected(unsigned short connectionId, int connected);
    int SetDataToSend(unsigned short connectionId, char* data, unsigned short length);
    int GetEOL(unsigned short connectionId, char*& text, unsigned short& length);
    int SetEOL(unsigned short connectionId, char* data, unsigned short length);
    char* GetLocalAddress(unsigned short connectionId);
    char* GetRemoteHost(unsigned short connectionId);
    unsigned short GetRemotePort(unsigned short connectionId);

private:
    static std::intptr_t windowProc(BrekCore* object, wb::HiddenWindow* window, unsigned msg,
                                    std::uintptr_t wParam, std::intptr_t lParam);
    wb::DaemonEngine* m_daemon;
};
