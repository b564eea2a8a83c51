// Rexec and Rshell: the remote-command clients (the BSD rexec and rsh services).
//
// Setting Command opens a listening error channel and connects to RemoteHost:RemotePort, both
// from the first free local ports of the reserved range (515 to 999 by default; the services
// want privileged ports, so this needs root unless the peer accepts others: SetReservedPortRange
// moves it), then sends four NUL-ended fields: the error channel's port, two identity texts
// (Rexec: remote user and password; Rshell: local and remote user) and the command. The
// command's output arrives as FireStdout, cut into lines by EOL ("\n"); its error output as
// FireStderr, cut by ErrEOL, and once more with an empty text, length 1 and end-of-line 1 when
// the error channel closes. A server that refuses the command answers with status byte 1 and a
// text: ErrorMessage() holds it and FireStdout delivers it too. Stdin sends text to the command.
// Setting an empty Command closes everything. Only the server the command went to may open
// the error channel. Events run on the creating thread.
#pragma once

#include "wirebeck/socket_component.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class RemoteExecEngine;
}

class WIREBECK_EXPORT RemoteExecComponent : public SocketComponent {
public:
    ~RemoteExecComponent() override;

    virtual int FireConnected(unsigned short& code, char*& description);
    virtual int FireDisconnected(unsigned short& code, char*& description);
    virtual int FireStderr(char*& text, unsigned short& length, unsigned short& eol);
    virtual int FireStdout(char*& text, unsigned short& length, unsigned short& eol);

    int GetBytesSent();
    char* GetCommand();
    int SetCommand(char* command);
    int GetEOL(char*& text, unsigned short& length);
    int SetEOL(char* data, unsigned short length);
    int GetErrEOL(char*& text, unsigned short& length);
    int SetErrEOL(char* data, unsigned short length);
    char* GetErrorMessage();
    char* GetLocalHost();
    char* GetRemoteHost();
    int SetRemoteHost(char* host);
    unsigned short GetRemotePort();
    int SetRemotePort(unsigned short port);
    long GetSocketHandle();
    int SetStdin(char* text);
    // The local ports tried for both connections, in order (515 to 999 by default).
    int SetReservedPortRange(unsigned short first, unsigned short last);

protected:
    explicit RemoteExecComponent(unsigned short defaultPort);
    wb::RemoteExecEngine* m_engine;

private:
    static std::intptr_t windowProc(BrekCore* object, wb::HiddenWindow* window, unsigned msg,
                                    std::uintptr_t wParam, std::intptr_t lParam);
};

// rexec: sends the remote user and password (RemotePort 512 by default).
class WIREBECK_EXPORT Rexec : public RemoteExecComponent {
public:
    Rexec();
    char* GetRemoteUser();
    int SetRemoteUser(char* user);
    char* GetRemotePassword();
    int SetRemotePassword(char* password);
};

// rsh: sends the local and the remote user (no default port). Setting RemoteUser while the
// local user is empty sets the local user too.
class WIREBECK_EXPORT Rshell : public RemoteExecComponent {
public:
    Rshell();
    char* GetLocalUser();
    int SetLocalUser(char* user);
    char* GetRemoteUser();
    int SetRemoteUser(char* user);
};
