// Result codes and their texts: the library's string table of Winsock texts, the look-up that
// every result and event description goes through, and the mapping of POSIX errno values onto
// the Winsock codes the components report.
//
//   lookupErrorText(code, buf, n)  - the table text, else "[%d] (no description available)";
//                                    n counts the terminator (70 for results, 100 for events)
//   statusDescription(code)        - "OK" for 0, else the 100-character event text
//   winsockErrorFromErrno(e)       - EWOULDBLOCK -> 10035, ECONNREFUSED -> 10061, ...
//   winsockErrorFromResolver(e)    - getaddrinfo / h_errno style results -> 11001..11004
#pragma once

#include "wirebeck/wirebeck_global.h"

#include <cstddef>
#include <string>

namespace wb {

// Winsock codes used by name in the library.
enum WinsockCode : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEMSGSIZE = 10040,
    WSAEPROTONOSUPPORT = 10043,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETUNREACH = 10051,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTUNREACH = 10065,
    WSASYSNOTREADY = 10091,
    WSAVERNOTSUPPORTED = 10092,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

// Library codes shared by several components.
enum LibraryCode : int {
    kOutOfMemory = 200,
    kInterrupted = 301,
};

// Size of the text buffers, terminator included.
inline constexpr std::size_t kResultTextSize = 70;
inline constexpr std::size_t kEventTextSize = 100;

// The string-table entry for code, or nullptr.
WIREBECK_EXPORT const char* stringTableText(int code);

// Fills buf (n characters, terminator included) with the text of code; returns buf.
WIREBECK_EXPORT char* lookupErrorText(int code, char* buf, std::size_t n);

// "OK" for 0, else the event text of code (at most 99 characters).
WIREBECK_EXPORT std::string statusDescription(int code);

WIREBECK_EXPORT int winsockErrorFromErrno(int err);
// Maps a getaddrinfo() EAI_* result (negative) or an h_errno value (positive) to 11001..11004.
WIREBECK_EXPORT int winsockErrorFromResolver(int err);

} // namespace wb
