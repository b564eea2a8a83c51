// Helpers of the wirebeck socket tests: plain POSIX peers on 127.0.0.1 and components that
// record their events.
#pragma once

#include "test_support.h"
#include "wirebeck/data_buffer.h"
#include "wirebeck/ipport.h"

#include <algorithm>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace wbtest {

// Replaces one entry of the socket operation table for the lifetime of the object.
template <typename Fn>
class OpOverride {
public:
    OpOverride(Fn& entry, Fn replacement) : m_entry(entry), m_saved(entry) { entry = replacement; }
    ~OpOverride() { m_entry = m_saved; }

private:
    Fn& m_entry;
    Fn m_saved;
};

// A blocking POSIX listening socket on 127.0.0.1 and an ephemeral port.
class PosixListener {
public:
    PosixListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 16);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~PosixListener() { ::close(m_fd); }
    unsigned short port() const { return m_port; }
    // Waits (pumping the event loop) for a client and accepts it; -1 on time-out.
    int acceptClient()
    {
        int fd = -1;
        tq::test::waitFor([&] {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 1)
                fd = ::accept(m_fd, nullptr, nullptr);
            return fd >= 0;
        });
        return fd;
    }

private:
    int m_fd = -1;
    unsigned short m_port = 0;
};

// A blocking POSIX client connected to 127.0.0.1:port; -1 on failure.
inline int posixConnect(unsigned short port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline void sendAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

// Reads what arrives on fd within the time-out, pumping the event loop, until `bytes` arrived.
inline std::string receiveSome(int fd, std::size_t bytes)
{
    std::string got;
    tq::test::waitFor([&] {
        char buf[4096];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 0) == 1) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return true;
            got.append(buf, std::size_t(n));
        }
        return got.size() >= bytes;
    });
    return got;
}

// Reads and drops whatever has arrived on fd; returns the byte count.
inline std::size_t drain(int fd)
{
    std::size_t total = 0;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0)
            return total;
        total += std::size_t(n);
    }
}

struct Piece {
    std::string text;
    int eol;
    bool operator==(const Piece&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Piece& p)
{
    return os << "{\"" << p.text << "\", " << p.eol << "}";
}

// A stream far longer than one receive, so lines straddle every read: lines around the line
// length limit (a terminator cut by it, pieces of the limit) and empty lines, each ended by eol.
inline std::string linesAroundTheLimit(std::uint16_t limit, const std::string& eol)
{
    const int lengths[] = {0, 1, limit - 3, limit - 2, limit - 1, limit, limit + 1, 2 * limit + 5, 17, 40};
    std::string bytes;
    for (int i = 0; bytes.size() < 300000; ++i)
        bytes += std::string(std::size_t(lengths[i % std::size(lengths)]), char('a' + i % 26)) + eol;
    return bytes;
}

// The pieces a line buffer of `capacity` cuts from `bytes`, fed as fast as it takes them.
inline std::vector<Piece> cutLikeTheLineBuffer(const std::string& bytes, std::uint16_t capacity,
                                        const std::string& eol)
{
    wb::DataBuffer buffer;
    buffer.Init();
    buffer.SetCapacity(capacity);
    buffer.SetEOL(eol.data(), static_cast<std::uint16_t>(eol.size()));
    std::vector<Piece> pieces;
    std::size_t fed = 0;
    for (;;) {
        char* line = nullptr;
        std::uint16_t length = 0;
        while (buffer.TakeLine(line, length))
            pieces.push_back({std::string(line, length), 1});
        char* area = nullptr;
        std::uint16_t free = 0;
        if (!buffer.FreeSpace(area, free)) {
            buffer.TakeLongLinePiece(line, length);
            pieces.push_back({std::string(line, length), 0});
            continue;
        }
        if (fed == bytes.size())
            return pieces;
        const std::size_t n = std::min<std::size_t>(free, bytes.size() - fed);
        std::copy_n(bytes.data() + fed, n, area);
        buffer.Commit(static_cast<std::uint16_t>(n));
        fed += n;
    }
}

class RecordingPort : public IPPort {
public:
    RecordingPort() { SetWinsockLoaded(1); }

    int FireConnected(unsigned short& status, char*& description) override
    {
        connected.push_back(status);
        connectText = description;
        return 0;
    }
    int FireDataIn(char*& text, unsigned short& length, int& eol) override
    {
        pieces.push_back({std::string(text, length), eol});
        terminated = terminated && text[length] == '\0';
        if (onData)
            onData(*this);
        return 0;
    }
    int FireDisconnected(unsigned short& status, char*& description) override
    {
        disconnected.push_back(status);
        disconnectText = description;
        return 0;
    }
    int FireReadyToSend() override
    {
        ++readyToSend;
        return 0;
    }
    int FireError(unsigned short& code, char*& description) override
    {
        errors.push_back(code);
        errorText = description;
        return 0;
    }

    bool connectTo(unsigned short port)
    {
        SetRemoteHost(const_cast<char*>("127.0.0.1"));
        SetRemotePort(port);
        if (SetConnected(1) != 0)
            return false;
        return tq::test::waitFor([&] { return !connected.empty(); }) && connected.back() == 0;
    }

    std::vector<int> connected, disconnected, errors;
    std::string connectText, disconnectText, errorText;
    std::vector<Piece> pieces;
    bool terminated = true;
    int readyToSend = 0;
    std::function<void(RecordingPort&)> onData;
};

} // namespace wbtest
