// UDPPort: the exported UDP datagram component.
//
// SetActive(1) opens a datagram socket bound to LocalHost/LocalPort (0 = any; GetLocalPort
// then reads the bound port); each received datagram is one FireDataIn with its source address
// and port. SetDataToSend sends one datagram to RemoteHost/RemotePort ("255.255.255.255" is the
// broadcast address; broadcasting is always allowed), or over the connected socket when
// UseConnection is set (then RemoteHost/RemotePort are fixed while active). SetAcceptData(0)
// leaves datagrams waiting in the socket until SetAcceptData(1).
#pragma once

#include "wirebeck/datagram_component.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class UdpEngine;
}

class WIREBECK_EXPORT UDPPort : public DatagramComponent {
public:
    UDPPort();
    ~UDPPort() override;

    virtual int FireDataIn(char*& text, unsigned short& length, char*& sourceAddress,
                           unsigned short& sourcePort);
    virtual int FireReadyToSend();

    int SetDataToSend(char* data, unsigned short length);
    int GetDontRoute();
    int SetDontRoute(int dontRoute);
    unsigned short GetLocalPort();
    int SetLocalPort(unsigned short port);
    unsigned short GetMaxPacketSize();
    int SetMaxPacketSize(unsigned short size);
    int SetRemoteHost(char* host);
    unsigned short GetRemotePort();
    int SetRemotePort(unsigned short port);
    int GetUseConnection();
    int SetUseConnection(int useConnection);

private:
    wb::UdpEngine* m_udp;
};
