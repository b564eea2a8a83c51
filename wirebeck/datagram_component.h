// DatagramComponent: a SocketComponent whose engine is a wb::DatagramEngine. It exports the
// properties the datagram components (UDPPort, ICMPPort, MCast) share: AcceptData, Active,
// InBufferSize, OutBufferSize, LocalHost, RemoteHost (read) and SocketHandle. Each Set runs
// through the component's engine with its own refusals (e.g. LocalHost while active).
#pragma once

#include "wirebeck/socket_component.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class DatagramEngine;
}

class WIREBECK_EXPORT DatagramComponent : public SocketComponent {
public:
    int GetAcceptData();
    int SetAcceptData(int accept);
    int GetActive();
    int SetActive(int active);
    unsigned short GetInBufferSize();
    int SetInBufferSize(unsigned short size);
    unsigned short GetOutBufferSize();
    int SetOutBufferSize(unsigned short size);
    char* GetLocalHost();
    int SetLocalHost(char* host);
    char* GetRemoteHost();
    long GetSocketHandle();

protected:
    DatagramComponent() = default;
    wb::DatagramEngine* datagramEngine() const;
};
