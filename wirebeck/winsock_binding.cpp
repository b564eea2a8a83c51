/*
 * Keeps one process-wide binding of the socket operations, reference-counted across components.
 * load optionally opens a named shared library, binds the POSIX operations on the first reference
 * and runs WSAStartup on each load. releaseLocked undoes one reference and puts the stub
 * operations back on the last one. A recursive mutex guards the path, count and startup record, so
 * load may call releaseLocked while already holding the lock.
 */
#include "wirebeck/winsock_binding.h"

#include "wirebeck/error_texts.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <strings.h>

namespace wb {

WinsockBinding& WinsockBinding::instance()
{
    // Created on first use; the static lives until the process exits.
    static WinsockBinding binding;
    return binding;
}

WinsockBinding::WinsockBinding() : m_path(kDefaultWinsockPath)
{
    setDescription("");
    // The status reads "Down" until a successful startup fills the record.
    std::snprintf(m_startup.systemStatus, sizeof m_startup.systemStatus, "Down");
}

void WinsockBinding::setDescription(const char* text)
{
    std::snprintf(m_startup.description, sizeof m_startup.description, "%s", text);
}

void WinsockBinding::setPath(const char* path)
{
    std::lock_guard lock(m_mutex);
    if (!path || !*path)
        m_path = kDefaultWinsockPath;
    else
        m_path.assign(path, strnlen(path, kMaxPathLength));
}

const char* WinsockBinding::path()
{
    std::lock_guard lock(m_mutex);
    // A loaded library answers with its full file name, which then stays the configured path.
    if (m_moduleLoaded && !m_loadedName.empty())
        m_path = m_loadedName;
    return m_path.c_str();
}

bool WinsockBinding::load()
{
    std::lock_guard lock(m_mutex);
    // The library is opened on every load and never closed, as the designed binding does.
    std::string loadedName;
    // The comparison ignores case, so "wsock32.dll" also skips dlopen. A failed dlopen returns
    // before any reference is taken.
    if (strcasecmp(m_path.c_str(), kDefaultWinsockPath) != 0) {
        void* module = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            setDescription("Could not load Winsock DLL.");
            return false;
        }
        link_map* map = nullptr;
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
            loadedName.assign(map->l_name, strnlen(map->l_name, kMaxPathLength));
    }
    // Set before startup, so the failure paths below can call releaseLocked, which does nothing
    // while nothing is loaded.
    m_moduleLoaded = true;
    m_loadedName = std::move(loadedName);
    // Only the first reference swaps in the POSIX operations; later loads reuse them.
    if (++m_refCount == 1)
        socketOps() = posixSocketOps();

    const int rc = socketOps().WSAStartup(0x0101, &m_startup);
    if (rc == WSAEINVAL || rc == WSAVERNOTSUPPORTED) {
        // A refused load gives its reference back like every other failed load.
        releaseLocked();
        setDescription("Version not supported.");
        return false;
    }
    if (rc == WSASYSNOTREADY) {
        releaseLocked();
        setDescription("Network subsystem not ready.");
        return false;
    }
    // Startup can succeed and still report another version, which is refused as well.
    if (m_startup.version != 0x0101) {
        releaseLocked();
        setDescription("Incompatible Winsock version.");
        return false;
    }
    return true;
}

void WinsockBinding::release()
{
    std::lock_guard lock(m_mutex);
    releaseLocked();
}

void WinsockBinding::releaseLocked()
{
    // Extra releases are ignored, so the count never drops below zero.
    if (m_refCount == 0 || !m_moduleLoaded)
        return;
    --m_refCount;
    socketOps().WSACancelBlockingCall();
    socketOps().WSACleanup();
    setDescription("");
    std::snprintf(m_startup.systemStatus, sizeof m_startup.systemStatus, "Down");
    m_startup.maxSockets = 0;
    m_startup.maxDatagramSize = 0;
    // Only the last release restores the stubs and forgets the loaded library's name.
    if (m_refCount == 0) {
        socketOps() = stubSocketOps();
        m_moduleLoaded = false;
        m_loadedName.clear();
    }
}

} // namespace wb
