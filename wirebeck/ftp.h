// FTP: the file-transfer client component.
//
// Set RemoteHost (RemotePort 21), User, Password, then SetAction: 2 log on, 3 log off,
// 4 download RemoteFile (into LocalFile, else FireTransfer), 5 upload LocalFile to RemoteFile,
// 6 delete, 7 rename RemoteFile to AltFile, 8 name list and 9 full list (FireDirList per line),
// 10 make and 11 remove directory RemoteFile, 15 (through SetCommand) a free command,
// 1 abort a transfer, 0 interrupt a running wait. Actions other than 0, 2 and 3 log on first
// (an abort taken while another action runs goes out on that action's connection); an upload
// whose LocalFile cannot be read is refused (145) before that log-on.
// Each action blocks while the thread's events flow and returns 0 or a code: 141 the server's
// refusal (GetLastError() = its reply line), 143 busy, 144/145 local file problems, 301
// interrupted, 304 a line break in an argument, Winsock codes. FirePITrail shows the dialogue
// (0 sent, 1 received, 2 information); the password is shown masked.
// Passive mode (SetPassive(1)) connects the data connection to the control connection's peer.
#pragma once

#include "wirebeck/command_component.h"
#include "wirebeck/wirebeck_global.h"

namespace wb {
class FtpEngine;
}

class WIREBECK_EXPORT FTP : public CommandComponent {
public:
    FTP();
    ~FTP() override;

    virtual int FireDirList(char*& entry);
    virtual int FireEndTransfer();
    virtual int FirePITrail(unsigned short& direction, char*& text);
    virtual int FireStartTransfer();
    virtual int FireTransfer(long& bytes, char*& text, unsigned short& length);

    char* GetAltFile();
    int SetAltFile(char* value);
    char* GetLocalFile();
    int SetLocalFile(char* value);
    int GetPassive();
    int SetPassive(int passive);
    char* GetPassword();
    int SetPassword(char* value);
    char* GetRemoteFile();
    int SetRemoteFile(char* value);
    char* GetRemoteHost();
    int SetRemoteHost(char* value);
    char* GetRemotePath();
    int SetRemotePath(char* value);
    unsigned short GetRemotePort();
    int SetRemotePort(unsigned short port);
    long GetStartByte();
    int SetStartByte(long start);
    int GetTransferMode();
    int SetTransferMode(int mode);
    char* GetUser();
    int SetUser(char* value);

private:
    static std::intptr_t windowProc(BrekCore* object, wb::HiddenWindow* window, unsigned msg,
                                    std::uintptr_t wParam, std::intptr_t lParam);
    wb::FtpEngine* m_engine;
};
