// ICMPPort: the exported ICMP component. SetActive(1) opens an ICMP socket: a raw one where
// the process may (root or CAP_NET_RAW), else the system's unprivileged ICMP datagram ("ping")
// socket, which carries echo requests and their replies only; where neither can be created the
// activation returns the Winsock error (10013, access denied).
//
// SetDataToSend sends one message: type (MessageType), code (MessageSubType), the RFC 1071
// checksum and the data (identifier and sequence of an echo are the host's, inside the data).
// FireDataIn reports each message received: type, code, the data after the 4-byte header, and
// whether its checksum is valid; an IPv4 header in front is removed.
#pragma once

#include "wirebeck/datagram_component.h"
#include "wirebeck/wirebeck_global.h"

#include <cstddef>
#include <cstdint>

namespace wb {
class IcmpEngine;
// The Internet checksum (RFC 1071) of a message, as it is stored in the message's bytes.
WIREBECK_EXPORT std::uint16_t internetChecksum(const void* data, std::size_t length);
}

class WIREBECK_EXPORT ICMPPort : public DatagramComponent {
public:
    ICMPPort();
    ~ICMPPort() override;

    virtual int FireDataIn(unsigned short& type, unsigned short& subType, char*& data,
                           unsigned short& length, unsigned short& checksumValid,
                           char*& sourceAddress);
    virtual int FireReadyToSend();

    int SetDataToSend(char* data, unsigned short length);
    int GetDontRoute();
    int SetDontRoute(int dontRoute);
    unsigned short GetMaxMessageSize();
    int SetMaxMessageSize(unsigned short size);
    int GetMessageType();
    int SetMessageType(int type);
    int GetMessageSubType();
    int SetMessageSubType(int subType);
    int SetRemoteHost(char* host);
    unsigned short GetTimeToLive();
    int SetTimeToLive(unsigned short ttl);
    int GetUseConnection();
    int SetUseConnection(int useConnection);

private:
    wb::IcmpEngine* m_icmp;
};
