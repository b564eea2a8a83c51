// NetDial: the exported dial-up component. It dials a remote-access connection (a phone-book
// entry, or an explicit number with credentials), hangs it up, and lists the phone-book entries
// and the active connections, through the machine's dial-up layer (platform/netdial).
//
// SetAction: 1 dial (FireStatus for each progress step; returns 0 once connected, else the
// remote-access error number such as 676 "The line is busy."), 2 hang up Handle, 3 list
// phone-book entries (FirePhonebookEntry per entry, then once with an empty name), 4 list
// connections (FireConnectedEntry per connection, then once with handle 0 and empty texts),
// 0 nothing, or, while a dial waits, cancel it (the attempt is hung up, result 301).
// Linux has no remote-access service: every action but 0 then fails with 300
// "Can't load the RASAPI library.". FireStatus always passes (error, state, state text,
// error text or "OK").
#pragma once

#include "wirebeck/brek_core.h"
#include "wirebeck/wirebeck_global.h"

#include <string>

namespace wb {
class NetDialEngine;
// The text of a dial state or remote-access error number.
WIREBECK_EXPORT std::string dialStatusText(long number);
}

class WIREBECK_EXPORT NetDial : public BrekCore {
public:
    NetDial();
    ~NetDial() override;

    virtual int FireConnectedEntry(long& handle, char*& entryName, char*& deviceType,
                                   char*& deviceName, char*& statusText);
    virtual int FirePhonebookEntry(char*& entryName);
    virtual int FireStatus(long& error, long& state, char*& stateText, char*& errorText);

    int GetAction();
    int SetAction(int action);
    char* GetCallbackNumber();
    int SetCallbackNumber(char* value);
    char* GetDomain();
    int SetDomain(char* value);
    long GetHandle();
    int SetHandle(long handle);
    char* GetPassword();
    int SetPassword(char* value);
    char* GetPhonebook();
    int SetPhonebook(char* value);
    char* GetPhonebookEntry();
    int SetPhonebookEntry(char* value);
    char* GetPhoneNumber();
    int SetPhoneNumber(char* value);
    char* GetUser();
    int SetUser(char* value);

private:
    static std::intptr_t windowProc(BrekCore* object, wb::HiddenWindow* window, unsigned msg,
                                    std::uintptr_t wParam, std::intptr_t lParam);
    wb::NetDialEngine* m_engine;
};
