// IPPort: the exported asynchronous TCP client component.
//
// Usage: SetWinsockLoaded(1), SetRemoteHost, SetRemotePort (optionally SetLocalPort, buffer
// sizes, SetLinger, SetEOL for line mode), then SetConnected(1). A non-zero result is the whole
// outcome (no event follows); after 0 the outcome arrives as FireConnected (status 0 and "OK",
// or the Winsock code and its text); data may be sent once it reported 0. Received data arrives
// as FireDataIn: with an EOL set, one event per line (EOL 1) or per MaxLineLength piece of an
// over-long line (EOL 0); without one, each received chunk. With a MaxLineLength of 0 no line
// fits: every received chunk comes as it is, with EOL 0.
// SetDataToSend returns 10035 when only part was taken (GetBytesSent); send the rest after
// FireReadyToSend. SetConnected(0) closes (FireDisconnected with 0 "OK").
//
// Events run on the thread that created the component, from its event loop. Every Set member
// returns 0 or a code; GetLastError() then holds the code's text.
#pragma once

#include "wirebeck/tcp_component.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class TcpEngine;
}

class WIREBECK_EXPORT IPPort : public TcpComponent {
public:
    IPPort();
    ~IPPort() override;

    virtual int FireConnected(unsigned short& status, char*& description);
    virtual int FireDataIn(char*& text, unsigned short& length, int& eol);
    virtual int FireDisconnected(unsigned short& status, char*& description);
    virtual int FireReadyToSend();

    int SetDataToSend(char* data, unsigned short length);
    int GetEOL(char*& text, unsigned short& length);
    int SetEOL(char* data, unsigned short length);
    unsigned short GetInBufferSize();
    int SetInBufferSize(unsigned short size);
    unsigned short GetMaxLineLength();
    int SetMaxLineLength(unsigned short length);
    unsigned short GetOutBufferSize();
    int SetOutBufferSize(unsigned short size);

private:
    wb::TcpEngine* m_tcp;
};
