// SocketMap: IPDaemon's routing table from socket handle to ConnectionId, open addressing with
// double hashing over 997 buckets (home = socket mod 997, step = socket mod 991 + 1; both
// primes, so a probe sequence visits every bucket). Constant-time routing of notifications for
// up to 995 connections.
//   insert -> 0 done, 1 full, 2 socket already mapped;  remove -> 0 done, 3 not found
#pragma once

#include "wirebeck/socket_ops.h"
#include "wirebeck/wirebeck_global.h"

#include <array>
#include <cstdint>

namespace wb {

class WIREBECK_EXPORT SocketMap {
public:
    static constexpr int kBuckets = 997;
    static constexpr int kStepPrime = 991;

    SocketMap() { clear(); }
    void clear();
    int insert(Socket s, std::uint16_t id);
    bool find(Socket s, std::uint16_t& id) const;
    int remove(Socket s);

private:
    static constexpr long kEmpty = -1;
    static constexpr long kDeleted = -2;
    struct Bucket {
        long socket;
        std::uint16_t id;
    };
    int locate(Socket s) const;   // bucket index of s, or -1
    std::array<Bucket, kBuckets> m_buckets;
};

} // namespace wb
