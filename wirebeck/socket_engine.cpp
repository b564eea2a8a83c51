/*
 * Implements the base every socket engine shares: Winsock properties go to the process-wide
 * WinsockBinding, with at most one reference per engine tracked in m_winsockRef; LocalHost text
 * becomes a network-order address; errors are relayed to the owning component.
 */
#include "wirebeck/socket_engine.h"

#include "wirebeck/brek_core.h"
#include "wirebeck/error_texts.h"
#include "wirebeck/socket_ops.h"
#include "wirebeck/winsock_binding.h"

#include <cstdio>
#include <string>

namespace wb {

SocketEngine::SocketEngine(BrekCore* owner) : m_owner(owner) {}

SocketEngine::~SocketEngine()
{
    // Releases only a reference this engine took, so destroying an engine that never loaded
    // Winsock leaves other components' references alone.
    if (m_winsockRef) {
        WinsockBinding::instance().release();
        m_winsockRef = false;
    }
}

int SocketEngine::Reset()
{
    ErrorHolder::Reset();
    m_winsockRef = false;
    m_localAddress = 0;
    return 1;
}

HiddenWindow* SocketEngine::window() const
{
    return m_owner ? m_owner->hiddenWindow() : nullptr;
}

char* SocketEngine::setLocalHostText(const char* text)
{
    std::snprintf(m_localHostText, sizeof m_localHostText, "%s", text ? text : "");
    return m_localHostText;
}

char* SocketEngine::GetLocalHost()
{
    // A set address is shown as dotted text; only without one is the host name read, and a
    // failure's text then fills the same buffer in its place.
    if (m_localAddress != 0)
        return setLocalHostText(dottedAddress(m_localAddress).c_str());
    if (ws().gethostname(m_localHostText, sizeof m_localHostText) != 0)
        lookupErrorText(ws().WSAGetLastError(), m_localHostText, sizeof m_localHostText);
    return m_localHostText;
}

int SocketEngine::resolveHostText(const char* text, std::uint32_t& addressNet)
{
    if (!text || !*text) {
        addressNet = 0;
        return 0;
    }
    ws().WSACancelBlockingCall();
    // Dotted text needs no look-up, so it is tried before gethostbyname.
    if (parseDottedAddress(text, addressNet))
        return 0;
    addressNet = 0;
    HostRecord host;
    if (ws().gethostbyname(text, host) != 0) {
        const int err = ws().WSAGetLastError();
        // Winsock not loaded counts as success, leaving address 0 as an empty text would.
        return err == WSANOTINITIALISED ? 0 : err;
    }
    if (host.addresses.empty())
        return WSANO_DATA;   // a name without an address
    addressNet = host.addresses.front();
    return 0;
}

int SocketEngine::SetLocalHost(const char* text)
{
    if (!text || !*text) {
        m_localAddress = 0;
        return 0;
    }
    // Cleared only before a look-up; an empty text leaves the last error as it was.
    clearLastError();
    return resolveHostText(text, m_localAddress);
}

int SocketEngine::FireError(int code, const char* text)
{
    if (!m_owner)
        return 0;
    // Truncated to 16 bits for the owner's event: 70000 arrives as 4464.
    unsigned short c = static_cast<unsigned short>(code);
    // The owner's event takes a writable char*, so it gets a private copy, with null becoming the
    // empty text.
    std::string copy = text ? text : "";
    char* description = copy.data();
    return m_owner->FireError(c, description);
}

int SocketEngine::SetWinsockLoaded(int loaded)
{
    auto& binding = WinsockBinding::instance();
    // Repeated non-zero calls take one reference in all; the flag records whether load succeeded.
    if (loaded && !m_winsockRef)
        m_winsockRef = binding.load();
    else if (!loaded && m_winsockRef) {
        binding.release();
        m_winsockRef = false;
    }
    return 0;
}

char* SocketEngine::GetWinsockInfo()
{
    return m_winsockInfoText.Show(WinsockBinding::instance().description());
}

char* SocketEngine::GetWinsockStatus()
{
    return m_winsockStatusText.Show(WinsockBinding::instance().status());
}

char* SocketEngine::GetWinsockPath()
{
    return m_winsockPathText.Show(WinsockBinding::instance().path());
}

int SocketEngine::SetWinsockPath(const char* path)
{
    WinsockBinding::instance().setPath(path);
    return 0;
}

unsigned short SocketEngine::GetWinsockMaxSockets()
{
    return WinsockBinding::instance().maxSockets();
}

unsigned short SocketEngine::GetWinsockMaxDatagramSize()
{
    return WinsockBinding::instance().maxDatagramSize();
}

} // namespace wb
