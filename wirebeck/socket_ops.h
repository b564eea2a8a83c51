// The socket operations of the library: one table of function pointers that every component
// calls instead of the system directly (the stand-in for the Winsock entry table).
//
// While no component holds a reference on the binding (WinsockBinding) every entry is a stub:
// socket calls fail and WSAGetLastError() answers 10093. The first load binds the POSIX
// implementations; the last release puts the stubs back. Tests inject failures by replacing an
// entry of socketOps() after a load (and restoring it afterwards).
//
// Conventions of the POSIX implementations (Winsock 1.1 behaviour over POSIX sockets):
//  - failures return -1 (kSocketError / kInvalidSocket) and set the calling thread's last error
//    to the Winsock code (errno mapped by winsockErrorFromErrno); WSAGetLastError() reads it;
//  - sends never raise SIGPIPE; a non-blocking connect reports 10035 as Winsock does;
//  - recv/recvfrom, send/sendto and accept re-enable the notifications of WSAAsyncSelect the
//    way Winsock's "re-enabling functions" do;
//  - closesocket cancels the socket's asynchronous selection;
//  - accept on a selected listening socket gives a non-blocking socket, as Winsock's does;
//  - host and service look-ups fill plain records (addresses and ports in network order) and
//    return 0, or -1 with the last error 11001..11004.
#pragma once

#include "wirebeck/wirebeck_global.h"

#include <cstdint>
#include <functional>
#include <string>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace wb {

class HiddenWindow;

using Socket = int;
inline constexpr Socket kInvalidSocket = -1;
inline constexpr int kSocketError = -1;

// Events of an asynchronous selection (the Winsock bit values).
enum SelectEvent : long {
    FD_READ = 0x01,
    FD_WRITE = 0x02,
    FD_OOB = 0x04,
    FD_ACCEPT = 0x08,
    FD_CONNECT = 0x10,
    FD_CLOSE = 0x20,
};

// lParam of a socket notification: the event in the low word, the error in the high word.
constexpr long makeSelectReply(long event, int error) { return (long(error) << 16) | (event & 0xFFFF); }
constexpr long selectEvent(long lParam) { return lParam & 0xFFFF; }
constexpr int selectError(long lParam) { return int((lParam >> 16) & 0xFFFF); }

// ioctlsocket commands.
inline constexpr long kFIONBIO = 0x8004667E;
inline constexpr long kFIONREAD = 0x4004667F;

struct HostRecord {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<std::uint32_t> addresses;   // IPv4, network order
};

struct ServiceRecord {
    std::string name;
    std::vector<std::string> aliases;
    std::uint16_t port = 0;                 // network order
    std::string protocol;
};

// The start-up record as WSAStartup fills it.
struct StartupRecord {
    std::uint16_t version = 0;
    std::uint16_t highVersion = 0;
    char description[257] = {};
    char systemStatus[129] = {};
    std::uint16_t maxSockets = 0;
    std::uint16_t maxDatagramSize = 0;
};

struct SocketOps {
    Socket (*socket)(int af, int type, int protocol);
    int (*bind)(Socket s, const sockaddr* addr, socklen_t len);
    int (*closesocket)(Socket s);
    int (*connect)(Socket s, const sockaddr* addr, socklen_t len);
    int (*listen)(Socket s, int backlog);
    Socket (*accept)(Socket s, sockaddr* addr, socklen_t* len);
    int (*getpeername)(Socket s, sockaddr* addr, socklen_t* len);
    int (*getsockname)(Socket s, sockaddr* addr, socklen_t* len);
    int (*getsockopt)(Socket s, int level, int name, void* value, socklen_t* len);
    int (*setsockopt)(Socket s, int level, int name, const void* value, socklen_t len);
    int (*ioctlsocket)(Socket s, long cmd, unsigned long* arg);
    int (*recv)(Socket s, char* buf, int len, int flags);
    int (*recvfrom)(Socket s, char* buf, int len, int flags, sockaddr* from, socklen_t* fromLen);
    int (*send)(Socket s, const char* buf, int len, int flags);
    int (*sendto)(Socket s, const char* buf, int len, int flags, const sockaddr* to, socklen_t toLen);
    int (*shutdown)(Socket s, int how);
    int (*gethostbyname)(const char* name, HostRecord& out);
    int (*gethostbyaddr)(std::uint32_t address, HostRecord& out);
    int (*getservbyname)(const char* name, const char* protocol, ServiceRecord& out);
    int (*getservbyport)(std::uint16_t port, const char* protocol, ServiceRecord& out);
    int (*gethostname)(char* name, int len);
    // Notifications of the socket's events as message msg to window (mask 0 cancels them).
    int (*WSAAsyncSelect)(Socket s, HiddenWindow* window, unsigned msg, long mask);
    int (*WSAGetLastError)();
    void (*WSASetLastError)(int error);
    int (*WSACancelBlockingCall)();
    int (*WSAIsBlocking)();
    int (*WSAStartup)(std::uint16_t version, StartupRecord* data);
    int (*WSACleanup)();
};

// The live table used by every component.
WIREBECK_EXPORT SocketOps& socketOps();
// The two complete tables the binding switches between.
WIREBECK_EXPORT const SocketOps& posixSocketOps();
WIREBECK_EXPORT const SocketOps& stubSocketOps();

// Runs fn on this thread once the socket notifications being delivered here are all handled,
// in the same event-loop turn; false (fn not kept) when none are being delivered here.
WIREBECK_EXPORT bool runAfterSocketEvents(std::function<void()> fn);

// Shorthand for the live table.
inline SocketOps& ws() { return socketOps(); }

// Helpers over the live table.
WIREBECK_EXPORT sockaddr_in makeAddress(std::uint32_t addressNet, std::uint16_t portHost);
WIREBECK_EXPORT std::string dottedAddress(std::uint32_t addressNet);
// inet_addr: the address of a dotted text in network order, or false when it is not one.
WIREBECK_EXPORT bool parseDottedAddress(const char* text, std::uint32_t& addressNet);
// The port of a bound socket in host order, 0 when it cannot be read.
WIREBECK_EXPORT std::uint16_t boundPort(Socket s);
// The local address of a socket in network order, 0 when it cannot be read.
WIREBECK_EXPORT std::uint32_t boundAddress(Socket s);
// setsockopt of an int value; returns 0 or the Winsock error.
WIREBECK_EXPORT int setIntOption(Socket s, int level, int name, int value);
// getsockopt of an int value; false when it cannot be read.
WIREBECK_EXPORT bool getIntOption(Socket s, int level, int name, int& value);

} // namespace wb
