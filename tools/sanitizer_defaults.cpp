// The sanitizer runtime's default options, compiled into every sanitized program, test and fuzz
// target beside the leak suppressions, so that they hold however it runs. ASAN_OPTIONS adds to
// them and overrides them.
//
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
