#pragma once

// Memory for the library's sets and the small records the engine keeps for each of them (their
// shared owners, the registry's entries).
//
// A quote sheet asks for a whole market of snapshot sets at once, and each first touch of a
// fresh 4 KB page of the general heap costs a page fault: most of the time a market's first
// subscription took. Blocks here come from 2 MB regions aligned to their size, which the kernel
// is asked to back with huge pages (one fault per region instead of 512); where it refuses, they
// are ordinary pages. Only a size's second and later regions ask for huge pages, so a client
// with a few sets costs only the pages those touch; a size in heavy use has its next region
// backed by a helper thread before it is reached (size_class_regions.h).
//
// Each region serves blocks of one size (rounded up to 16 bytes). A freed block is reused by the
// next block of its size; a region whose blocks are all free goes back to the system while
// another region of its size has room. Blocks larger than kLargestBlock come from the general
// heap, and so does every block under the address sanitizer, so that its checks see each set.
//
// Thread-safe: sets are made and dropped on the caller's thread and on the feed's thread. The
// arena's lock is a leaf: it is taken inside allocation alone, under any of the engine's or a
// set's locks, and nothing is locked while it is held.

#include <cstddef>
#include <limits>
#include <new>

#include "platform/dravix/dravix_export.h"

namespace dravix::detail {

class DRAVIX_EXPORT SetArena {
public:
    static constexpr std::size_t kLargestBlock = 4096;
    static constexpr std::size_t kRegionBytes = std::size_t(2) << 20;
    static constexpr std::size_t kLine = 64;

    // Never null: throws std::bad_alloc as operator new does. Blocks are aligned to 16 bytes, and
    // a block whose size is a multiple of kLine starts on a kLine boundary (a set aligned to a
    // cache line relies on it: its class's operator new is given no alignment).
    static void* Allocate(std::size_t bytes);
    // bytes: as given to Allocate. Null is ignored.
    static void Free(void* block, std::size_t bytes) noexcept;

    // False under the address sanitizer, where every block comes from the general heap.
    static bool UsesRegions();
    // Regions mapped now, of all sizes.
    static std::size_t RegionCount();
    // Bytes of the blocks given out now from the regions.
    static std::size_t BytesInUse();
};

// The standard allocator over the arena, for the engine's records of each set.
template <class T>
struct SetArenaAllocator {
    using value_type = T;

    SetArenaAllocator() = default;
    template <class U>
    SetArenaAllocator(const SetArenaAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        // A type aligned to more than 16 bytes has a size that is a multiple of its alignment.
        static_assert(alignof(T) <= SetArena::kLine, "blocks are aligned to 16 bytes, or a line");
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(SetArena::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { SetArena::Free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const SetArenaAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace dravix::detail
