/*
 * Maps socket handles to connection ids; insert, find and remove walk the same double-hashing
 * probe sequence, and removed buckets become tombstones so sequences passing through them stay
 * unbroken.
 */
#include "wirebeck/socket_map.h"

namespace wb {

void SocketMap::clear()
{
    for (Bucket& b : m_buckets)
        b = {kEmpty, 0};
}

int SocketMap::insert(Socket s, std::uint16_t id)
{
    const unsigned long key = static_cast<unsigned long>(s);
    unsigned long index = key % kBuckets;
    // Socket 1000: home 1000 % 997 = 3, step 1000 % 991 + 1 = 10, so probes visit 3, 13, 23 and
    // on, modulo 997.
    const unsigned long step = key % kStepPrime + 1;
    int firstFree = -1;
    for (int probe = 0; probe < kBuckets; ++probe) {
        Bucket& b = m_buckets[index];
        if (b.socket == long(s))
            return 2;
        if (b.socket == kEmpty) {
            if (firstFree < 0)
                firstFree = int(index);
            // An empty bucket ends the sequence, so the socket cannot lie further on; a tombstone
            // met earlier is reused in preference to it.
            break;
        }
        if (b.socket == kDeleted && firstFree < 0)
            firstFree = int(index);
        index = (index + step) % kBuckets;
    }
    if (firstFree < 0)
        return 1;
    m_buckets[firstFree] = {long(s), id};
    return 0;
}

int SocketMap::locate(Socket s) const
{
    const unsigned long key = static_cast<unsigned long>(s);
    unsigned long index = key % kBuckets;
    const unsigned long step = key % kStepPrime + 1;
    for (int probe = 0; probe < kBuckets; ++probe) {
        const Bucket& b = m_buckets[index];
        if (b.socket == long(s))
            return int(index);
        // Tombstones do not stop the search; only an empty bucket proves the socket absent.
        if (b.socket == kEmpty)
            return -1;
        index = (index + step) % kBuckets;
    }
    return -1;
}

bool SocketMap::find(Socket s, std::uint16_t& id) const
{
    const int i = locate(s);
    if (i < 0)
        return false;
    id = m_buckets[std::size_t(i)].id;
    return true;
}

int SocketMap::remove(Socket s)
{
    const int i = locate(s);
    if (i < 0)
        return 3;
    m_buckets[std::size_t(i)] = {kDeleted, 0};
    return 0;
}

} // namespace wb
