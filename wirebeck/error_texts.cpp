/*
 * Supplies the text behind every result code, plus the mappings that turn POSIX errno and resolver
 * results into the Winsock numbers the components report. lookupErrorText() searches the string
 * table and writes either its entry or a generic text into the caller's buffer, cut to the
 * buffer's size. Both statusDescription() and the error finisher go through it. The two mapping
 * functions are plain switches and hold no state.
 */
#include "wirebeck/error_texts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netdb.h>

namespace wb {

namespace {

// One table row: the code it is found by and the text shown for it, with the bracketed code
// already included.
struct TableEntry {
    int code;
    const char* text;
};

// The library's string table; each text carries its code in brackets, as the components show it.
constexpr TableEntry kStringTable[] = {
    {10004, "[10004] Interrupted system call."},
    {10009, "[10009] Bad file number."},
    {10013, "[10013] Access denied."},
    {10014, "[10014] Bad address."},
    {10022, "[10022] Invalid argument."},
    {10024, "[10024] Too many open files."},
    {10035, "[10035] Operation would block."},
    {10036, "[10036] Operation now in progress."},
    {10037, "[10037] Operation already in progress."},
    {10038, "[10038] Socket operation on non-socket."},
    {10039, "[10039] Destination address required."},
    {10040, "[10040] Message too long."},
    {10041, "[10041] Protocol wrong type for socket."},
    {10042, "[10042] Bad protocol option."},
    {10043, "[10043] Protocol not supported."},
    {10044, "[10044] Socket type not supported."},
    {10045, "[10045] Operation not supported on socket."},
    {10046, "[10046] Protocol family not supported."},
    {10047, "[10047] Address family not supported by protocol family."},
    {10048, "[10048] Address already in use."},
    {10049, "[10049] Can't assign requested address."},
    {10050, "[10050] Network is down."},
    {10051, "[10051] Network is unreachable."},
    {10052, "[10052] Net dropped connection or reset."},
    {10053, "[10053] Software caused connection abort."},
    {10054, "[10054] Connection reset by peer."},
    {10055, "[10055] No buffer space available."},
    {10056, "[10056] Socket is already connected."},
    {10057, "[10057] Socket is not connected."},
    {10058, "[10058] Can't send after socket shutdown."},
    {10059, "[10059] Too many references, can't splice."},
    {10060, "[10060] Connection timed out."},
    {10061, "[10061] Connection refused."},
    {10062, "[10062] Too many levels of symbolic links."},
    {10063, "[10063] File name too long."},
    {10064, "[10064] Host is down."},
    {10065, "[10065] No route to host."},
    {10066, "[10066] Directory not empty"},
    {10067, "[10067] Too many processes."},
    {10068, "[10068] Too many users."},
    {10069, "[10069] Disc Quota Exceeded."},
    {10070, "[10070] Stale NFS file handle."},
    {10071, "[10071] Too many levels of remote in path."},
    {10091, "[10091] Network subsystem is unavailable."},
    {10092, "[10092] WINSOCK DLL Version out of range."},
    {10093, "[10093] Winsock not loaded yet (WSANOTINITIALISED)."},
    {11001, "[11001] Host not found."},
    {11002, "[11002] Non-authoritative 'Host not found' (try again or check DNS setup)."},
    {11003, "[11003] Non-recoverable errors: FORMERR, REFUSED, NOTIMP."},
    {11004, "[11004] Valid name, no data record (check DNS setup)."},
};

} // namespace

// A linear search in which the first matching row wins; an unknown code gives nullptr.
const char* stringTableText(int code)
{
    const auto* end = std::end(kStringTable);
    const auto* it = std::find_if(std::begin(kStringTable), end,
                                  [code](const TableEntry& e) { return e.code == code; });
    return it == end ? nullptr : it->text;
}

// Codes are looked up by their low 16 bits, so 75571 (10035 + 65536) finds the 10035 entry, while
// the fallback text prints the full code unmasked.
char* lookupErrorText(int code, char* buf, std::size_t n)
{
    // With no buffer or a zero size nothing can be written, so buf is returned as given.
    if (!buf || n == 0)
        return buf;
    // The table is keyed by 16-bit identifiers.
    if (const char* text = stringTableText(code & 0xFFFF))
        std::snprintf(buf, n, "%s", text);
    else
        std::snprintf(buf, n, "[%d] (no description available)", code);
    // snprintf already terminates within n; this line makes the last byte a terminator in every
    // case.
    buf[n - 1] = '\0';
    return buf;
}

std::string statusDescription(int code)
{
    // Zero is the only code that gets the OK text. Every other code, known or not, goes through
    // the 100-character event buffer, so at most 99 characters are returned.
    if (code == 0)
        return "OK";
    char buf[kEventTextSize];
    return lookupErrorText(code, buf, sizeof buf);
}

int winsockErrorFromErrno(int err)
{
    switch (err) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES:
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE:
    case ENFILE: return 10024;
#if EAGAIN != EWOULDBLOCK
    // Where EAGAIN and EWOULDBLOCK share a value, a second case label would not compile, so EAGAIN
    // is listed only when the two differ.
    case EAGAIN:
#endif
    case EWOULDBLOCK: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET:
    case EPIPE: return 10054;   // a send into a connection the peer has torn down
    case ENOBUFS:
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    // Any errno not listed here is reported as 10022, invalid argument.
    default: return 10022;
    }
}

int winsockErrorFromResolver(int err)
{
    switch (err) {
    case 0: return 0;
    // The getaddrinfo EAI_* names and the older h_errno names fall into the same four Winsock
    // resolver codes. EAI_ADDRFAMILY and EAI_NODATA are listed only where the headers define them.
    case EAI_NONAME:
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
    case HOST_NOT_FOUND: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
    case TRY_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL:
    case NO_RECOVERY: return WSANO_RECOVERY;
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
    case NO_DATA: return WSANO_DATA;
    case EAI_MEMORY: return 10055;
    // A system error reported by the resolver is read from errno and mapped like any other errno.
    case EAI_SYSTEM: return winsockErrorFromErrno(errno);
    // Unknown resolver results count as non-recoverable.
    default: return WSANO_RECOVERY;
    }
}

} // namespace wb
