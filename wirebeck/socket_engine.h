// SocketEngine: the base of every socket component's engine. It ties the engine to its
// component (owner(), whose hidden window receives the socket notifications), holds the
// component's reference on the Winsock binding and its LocalHost setting, and forwards
// asynchronous errors to the component's FireError.
//
// Also here: resolveHostText(), the address look-up that SetLocalHost and the components'
// SetRemoteHost share (dotted text, else a blocking name look-up).
#pragma once

#include "wirebeck/error_holder.h"
#include "wirebeck/text_property.h"
#include "wirebeck/wirebeck_global.h"

#include <cstdint>

class BrekCore;

namespace wb {

class HiddenWindow;

class WIREBECK_EXPORT SocketEngine : public ErrorHolder {
public:
    explicit SocketEngine(BrekCore* owner);
    ~SocketEngine() override;   // releases the Winsock reference it holds

    // Clears the last-error text, the Winsock reference flag and the local address.
    int Reset() override;
    // The dotted local address when one is set, else the machine's host name (or the text of
    // the error that prevented reading it).
    virtual char* GetLocalHost();
    // Null or empty: any address. Returns 0 or the look-up's Winsock error.
    virtual int SetLocalHost(const char* text);
    // Raises the owner's FireError with the code and text; returns the event's result.
    virtual int FireError(int code, const char* text);

    BrekCore* owner() const { return m_owner; }
    HiddenWindow* window() const;
    std::uint32_t localAddress() const { return m_localAddress; }

    // Winsock properties (shared by every socket component).
    int GetWinsockLoaded() const { return m_winsockRef ? 1 : 0; }
    int SetWinsockLoaded(int loaded);
    char* GetWinsockInfo();
    char* GetWinsockStatus();
    char* GetWinsockPath();
    int SetWinsockPath(const char* path);
    unsigned short GetWinsockMaxSockets();
    unsigned short GetWinsockMaxDatagramSize();

protected:
    // Resolves text into addressNet: a dotted address, else a blocking host look-up. An empty
    // text gives 0. Returns 0 or the Winsock error (10093, Winsock not loaded, gives 0).
    int resolveHostText(const char* text, std::uint32_t& addressNet);
    // Copies text into the local host text and returns it.
    char* setLocalHostText(const char* text);

    BrekCore* m_owner;
    char m_localHostText[101] = {};
    bool m_winsockRef = false;
    std::uint32_t m_localAddress = 0;

private:
    TextProperty<257> m_winsockInfoText, m_winsockStatusText, m_winsockPathText;
};

} // namespace wb
