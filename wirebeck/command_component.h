// CommandComponent: a SocketComponent whose engine is a wb::CommandEngine (the FTP, SMTP, POP
// and NNTP clients). It exports what they share: Action (the running action, 0 when idle;
// setting one runs it), Command (a free command, run as the client's command action; an empty
// one sends nothing and returns 0),
// LastReply, LocalHost and SocketHandle.
#pragma once

#include "wirebeck/socket_component.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class CommandEngine;
}

class WIREBECK_EXPORT CommandComponent : public SocketComponent {
public:
    int GetAction();
    int SetAction(int action);
    int SetCommand(char* value);
    char* GetLastReply();
    char* GetLocalHost();
    long GetSocketHandle();

protected:
    CommandComponent() = default;
    wb::CommandEngine* commandEngine() const;
};
