// SocketComponent: a BrekCore whose engine is a wb::SocketEngine. It exports the Winsock
// properties every socket component shares (WinsockLoaded, WinsockInfo, WinsockStatus,
// WinsockPath, WinsockMaxSockets, WinsockMaxDatagramSize).
//
// Call order required of the host: SetWinsockLoaded(1) before any network use; until some
// component of the process holds a reference every network operation fails with 10093.
#pragma once

#include "wirebeck/brek_core.h"
#include "wirebeck/socket_engine.h"
#include "wirebeck/wirebeck_global.h"

class WIREBECK_EXPORT SocketComponent : public BrekCore {
public:
    int GetWinsockLoaded();
    // Non-zero takes a reference (when none is held), 0 drops it; always returns 0. A failed
    // load leaves GetWinsockLoaded() 0 and the reason in GetWinsockInfo().
    int SetWinsockLoaded(int loaded);
    char* GetWinsockInfo();
    char* GetWinsockStatus();
    char* GetWinsockPath();
    // Process-wide; at most 100 characters; the empty text restores "WSOCK32.DLL". Returns 0.
    int SetWinsockPath(const char* path);
    unsigned short GetWinsockMaxSockets();
    unsigned short GetWinsockMaxDatagramSize();

protected:
    SocketComponent() = default;
    wb::SocketEngine* socketEngine() const { return static_cast<wb::SocketEngine*>(engine()); }

    // The window procedure of a component whose engine (a wb::ChannelEngine) alone serves the
    // socket notifications, which arrive as message Message.
    template <unsigned Message>
    static std::intptr_t channelWindowProc(BrekCore* object, wb::HiddenWindow*, unsigned msg,
                                           std::uintptr_t wParam, std::intptr_t lParam)
    {
        return msg == Message ? serveChannel(object, wParam, lParam) : 0;
    }

private:
    static std::intptr_t serveChannel(BrekCore* object, std::uintptr_t wParam, std::intptr_t lParam);
};
