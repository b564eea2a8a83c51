// The sanitizer runtime's default options, compiled into every sanitized program, test and fuzz
// target beside the leak suppressions, so that they hold however it runs. ASAN_OPTIONS adds to
// them and overrides them.

#include <dlfcn.h>
#include <link.h>

#include <string_view>

// intercept_tls_get_addr=0: the runtimes we build with (GCC 12's, clang 14's) note each thread's
// dynamic TLS blocks (those of libraries loaded later: the plug-ins, the browser engine) for the
// leak check by guessing glibc's layout. A block that starts 16 bytes into a page is taken for
// one of glibc 2.19, whose header before it gives the range to scan. glibc has taken its blocks
// from malloc since 2.25, and a thread's first small allocation often starts just there: the
// "header" is then the sanitizer allocator's own (the block's size and thread), and the leak
// check at exit dies scanning that range ("Tracer caught signal 11"), the more likely the more
// threads use such a library (the browser engine's). Every other block is noted with no range
// at all, and the leak check scans the blocks anyway as allocations of the dynamic loader: not
// noting them loses nothing.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

// A leak suppression names the library that made the allocation, and the leak check matches it
// against the libraries loaded when the check runs, at the very end. A system library that is
// unloaded before then (the desktop's GL layer unloads Mesa's software driver as the display
// closes, after a web window used it) turns its allocations into "<unknown module>" frames that no
// name can match, and what only its own data still pointed to is reported as lost. So the
// sanitized programs keep every library their suppressions name loaded to the end; every other
// library, the program's own plug-ins among them, unloads as it always does, and what it leaks is
// still reported.
extern "C" const char* __lsan_default_suppressions();

namespace {

bool IsNamedBySuppression(std::string_view library)
{
    std::string_view rules = __lsan_default_suppressions();
    while (!rules.empty()) {
        const size_t end = rules.find('\n');
        std::string_view line = rules.substr(0, end);
        rules = end == std::string_view::npos ? std::string_view() : rules.substr(end + 1);
        constexpr std::string_view kLeak = "leak:";
        if (line.substr(0, kLeak.size()) != kLeak)
            continue;
        line.remove_prefix(kLeak.size());
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
            line.remove_suffix(1);
        if (!line.empty() && library.find(line) != std::string_view::npos)
            return true;
    }
    return false;
}

} // namespace

extern "C" int dlclose(void* handle)
{
    using Close = int (*)(void*);
    static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    link_map* map = nullptr;
    if (handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name
        && IsNamedBySuppression(map->l_name))
        return 0;
    return next(handle);
}
