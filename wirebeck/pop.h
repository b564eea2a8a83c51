// POP: the mailbox client component (POP3).
//
// Set MailServer (MailPort 110), User, Password, then SetAction: 1 log on, 3 fetch message
// MessageNumber (TOP with MaxLines when non-zero, else RETR), 4 delete it, 5 RSET, 2 log off,
// 6 (through SetCommand) a free command, 0 interrupt a running wait. MessageCount and TotalSize
// ask STAT once per log-on; MessageSize asks LIST once per message number. A fetched message
// arrives as FireHeader per header line, FireStartTransfer at the empty line, FireTransfer per
// body line (one leading dot removed) and FireEndTransfer at the closing ".". Results: 0 or 171
// the server's "-ERR" reply (GetLastError() = the line), 174 busy, 301 interrupted, 304 a line
// break in an argument, Winsock codes. The password is shown masked on the protocol trail.
#pragma once

#include "wirebeck/command_component.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class PopEngine;
}

class WIREBECK_EXPORT POP : public CommandComponent {
public:
    POP();
    ~POP() override;

    virtual int FireEndTransfer();
    virtual int FireHeader(char*& field, char*& value);
    virtual int FirePITrail(unsigned short& direction, char*& text);
    virtual int FireStartTransfer();
    virtual int FireTransfer(long& bytes, char*& line, unsigned short& length);

    unsigned short GetMailPort();
    int SetMailPort(unsigned short port);
    char* GetMailServer();
    int SetMailServer(char* value);
    unsigned short GetMaxLineLength();
    int SetMaxLineLength(unsigned short length);
    unsigned short GetMaxLines();
    int SetMaxLines(unsigned short lines);
    unsigned short GetMessageCount();
    unsigned short GetMessageNumber();
    int SetMessageNumber(unsigned short number);
    long GetMessageSize();
    char* GetPassword();
    int SetPassword(char* value);
    long GetTotalSize();
    char* GetUser();
    int SetUser(char* value);

private:
    wb::PopEngine* m_engine;
};
