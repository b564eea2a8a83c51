// MCast: the exported IP multicast component (a UDP socket with group membership).
//
// SetMulticastGroup("239.1.2.3") stores the group (joined when activated, or at once while
// active); "+group" joins and "-group" leaves once while active (the stored group is then
// cleared). ReceiveInterface is the interface used for joining and leaving (empty = any),
// SendInterface the outgoing interface (empty = default). TimeToLive (default 7) and Loopback
// (default 1) are the multicast options. Datagrams are sent to RemoteHost/RemotePort.
#pragma once

#include "wirebeck/datagram_component.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class MCastEngine;
}

class WIREBECK_EXPORT MCast : public DatagramComponent {
public:
    MCast();
    ~MCast() override;

    virtual int FireDataIn(char*& text, unsigned short& length, char*& sourceAddress,
                           unsigned short& sourcePort);
    virtual int FireReadyToSend();

    int SetDataToSend(char* data, unsigned short length);
    unsigned short GetLocalPort();
    int SetLocalPort(unsigned short port);
    int GetLoopback();
    int SetLoopback(int loopback);
    unsigned short GetMaxPacketSize();
    int SetMaxPacketSize(unsigned short size);
    char* GetMulticastGroup();
    int SetMulticastGroup(char* group);
    char* GetReceiveInterface();
    int SetReceiveInterface(char* address);
    char* GetSendInterface();
    int SetSendInterface(char* address);
    int SetRemoteHost(char* host);
    unsigned short GetRemotePort();
    int SetRemotePort(unsigned short port);
    unsigned short GetTimeToLive();
    int SetTimeToLive(unsigned short ttl);

private:
    wb::MCastEngine* m_mcast;
};
