// Telnet: the exported terminal-protocol client component (asynchronous, event-driven).
//
// Usage: SetWinsockLoaded(1), SetRemoteHost, SetRemotePort (23 by default), SetConnected(1).
// Received bytes are split into plain data (FireDataIn) and Telnet commands: FireWill, FireWont,
// FireDo, FireDont with the option byte, FireCommand with any other command byte and
// FireSubOption with a sub-negotiation's option byte and parameters (the bytes between IAC SB
// and IAC SE, doubled IAC bytes taken as one 255). IAC IAC in the data stream is one 255 byte.
// Sending: SetDataToSend (255 bytes doubled, as the protocol wants), SetDoOption/SetDontOption/
// SetWillOption/SetWontOption (three bytes), SetCommand (IAC and the byte), SetDoSubOption
// (IAC SB, the text with 255 doubled, at most 252 bytes, IAC SE), SetUrgentData (urgent data).
// A send that would block returns 10035 (GetBytesSent: input bytes taken); FireReadyToSend tells
// when to go on. Events run on the creating thread.
#pragma once

#include "wirebeck/tcp_component.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class TelnetEngine;
}

class WIREBECK_EXPORT Telnet : public TcpComponent {
public:
    Telnet();
    ~Telnet() override;

    virtual int FireCommand(unsigned short& command);
    virtual int FireConnected(unsigned short& code, char*& description);
    virtual int FireDataIn(char*& text, unsigned short& length);
    virtual int FireDisconnected(unsigned short& code, char*& description);
    virtual int FireDo(unsigned short& option);
    virtual int FireDont(unsigned short& option);
    virtual int FireReadyToSend();
    virtual int FireSubOption(char*& text, unsigned short& length);
    virtual int FireWill(unsigned short& option);
    virtual int FireWont(unsigned short& option);

    int SetCommand(int command);
    int SetDataToSend(char* data, unsigned short length);
    int SetDoOption(int option);
    int SetDontOption(int option);
    int SetWillOption(int option);
    int SetWontOption(int option);
    int SetDoSubOption(char* data, unsigned short length);
    int SetUrgentData(char* data, unsigned short length);

private:
    wb::TelnetEngine* m_engine;
};
