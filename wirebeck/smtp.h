// SMTP: the mail-sending client component.
//
// Set MailServer (MailPort 25), From, To (and Cc, BCc, Subject, ReplyTo, Date, OtherHeaders,
// MessageText, AttachedFile), then SetAction: 1 connect and HELO, 3 send the message
// (connecting first), 2 QUIT, 4 reset the message, 5 (through SetCommand) a free command,
// 0 interrupt a running wait. Results: 0 or 161 the server's refusal (GetLastError() = its
// reply line), 164 no sender, 165 no recipient, 166 busy, 302 attached file unreadable,
// 301 interrupted, 304 a line break in an address, Winsock codes. A refused Bcc address is
// reported through FireError (161) and the message still goes to the others.
// Header values are folded at MaxHeaderLength (80; 0 = never) when stored; the message text
// is stored dot-stuffed. Bcc never appears in the headers.
#pragma once

#include "wirebeck/command_component.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class SmtpEngine;
}

class WIREBECK_EXPORT SMTP : public CommandComponent {
public:
    SMTP();
    ~SMTP() override;

    virtual int FireEndTransfer();
    virtual int FirePITrail(unsigned short& direction, char*& text);
    virtual int FireStartTransfer();
    virtual int FireTransfer(long& bytes);

    char* GetAttachedFile();
    int SetAttachedFile(char* value);
    char* GetBCc();
    int SetBCc(char* value);
    char* GetCc();
    int SetCc(char* value);
    char* GetDate();
    int SetDate(char* value);
    char* GetFrom();
    int SetFrom(char* value);
    char* GetHello();
    int SetHello(char* value);
    unsigned short GetMailPort();
    int SetMailPort(unsigned short port);
    char* GetMailServer();
    int SetMailServer(char* value);
    int GetMaxHeaderLength();
    int SetMaxHeaderLength(int length);
    char* GetMessageText();
    int SetMessageText(char* value);
    char* GetOtherHeaders();
    int SetOtherHeaders(char* value);
    char* GetReplyTo();
    int SetReplyTo(char* value);
    char* GetSubject();
    int SetSubject(char* value);
    char* GetTo();
    int SetTo(char* value);

private:
    wb::SmtpEngine* m_engine;
};
