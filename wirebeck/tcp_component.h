// TcpComponent: a SocketComponent whose engine is a wb::TcpEngine. It exports the connection
// properties IPPort and Telnet share: AcceptData, BytesSent, Connected, KeepAlive, Linger,
// LocalHost (read), LocalPort, RemoteHost, RemotePort and SocketHandle.
#pragma once

#include "wirebeck/socket_component.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class TcpEngine;
}

class WIREBECK_EXPORT TcpComponent : public SocketComponent {
public:
    int GetAcceptData();
    int SetAcceptData(int accept);
    int GetBytesSent();
    int GetConnected();
    int SetConnected(int connected);
    int GetKeepAlive();
    int SetKeepAlive(int keepAlive);
    int GetLinger();
    int SetLinger(int linger);
    char* GetLocalHost();
    unsigned short GetLocalPort();
    int SetLocalPort(unsigned short port);
    char* GetRemoteHost();
    int SetRemoteHost(char* host);
    unsigned short GetRemotePort();
    int SetRemotePort(unsigned short port);
    long GetSocketHandle();

protected:
    TcpComponent() = default;
    wb::TcpEngine* tcpEngine() const;
};
