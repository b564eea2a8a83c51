// WinsockBinding: the one process-wide binding of the socket operations, shared by every
// component. A component takes a reference with SetWinsockLoaded(1); the first reference binds
// the POSIX operations into socketOps() and starts them, the last release puts the stubs back
// (every socket call then fails with 10093).
//
// The configured path names the socket library: the default "WSOCK32.DLL" is the system's own
// socket layer; any other path must name a loadable shared library (it is opened and kept, as
// the designed binding does, and the system's socket layer is bound).
#pragma once

#include "wirebeck/socket_ops.h"
#include "wirebeck/wirebeck_global.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace wb {

class WIREBECK_EXPORT WinsockBinding {
public:
    static WinsockBinding& instance();

    // Takes one reference; false (with the reason in description()) when the load failed.
    bool load();
    // Gives one reference back.
    void release();

    const char* description() const { return m_startup.description; }
    const char* status() const { return m_startup.systemStatus; }
    std::uint16_t maxSockets() const { return m_startup.maxSockets; }
    std::uint16_t maxDatagramSize() const { return m_startup.maxDatagramSize; }
    std::uint16_t referenceCount() const { return m_refCount; }
    // The configured path; while a library it names is loaded, that library's full file name
    // (which then becomes the configured path).
    const char* path();
    // At most 100 characters are kept; the empty text restores "WSOCK32.DLL".
    void setPath(const char* path);

private:
    WinsockBinding();
    void setDescription(const char* text);
    void releaseLocked();

    mutable std::recursive_mutex m_mutex;
    StartupRecord m_startup;
    bool m_moduleLoaded = false;
    std::uint16_t m_refCount = 0;
    std::string m_path;
    std::string m_loadedName;   // full file name of the library the last load opened
};

inline constexpr const char* kDefaultWinsockPath = "WSOCK32.DLL";
inline constexpr std::size_t kMaxPathLength = 100;

} // namespace wb
