#pragma once
// Blocks of one size class each from regions aligned to their own size, which the kernel is
// asked to back with huge pages: the allocator under the formula engine's blocks and the data
// library's sets. Each user keeps its own instance, its own limits and its own heap fallback.
//
// Each region serves blocks of one size (sizes rounded up to kGrain). A freed block is reused by
// the next block of that size; a region whose blocks are all free goes back to the system while
// another region of its size has room. Only a size's second and later regions ask for huge pages,
// so a few blocks of a size cost only the pages they touch. A block finds its region's head by
// masking its address. The first block starts a Line after the region's start, so that a block
// whose size is a whole number of lines starts on a line.
//
// Thread-safe (one lock, a leaf: nothing else is locked while it is held). An instance at
// namespace scope is initialised before any code runs, so blocks may be taken in static
// initialisers.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include <sys/mman.h>

// Whether this build runs under the address sanitizer, which finds a use after free only in
// blocks it hands out itself: a user may then take every block from the general heap.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizerBuild = true;
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif

template <std::size_t LargestBlock, std::size_t RegionBytes, std::size_t Line>
class TSizeClassRegions {
public:
    static constexpr std::size_t kGrain = 16;
    static_assert(LargestBlock % kGrain == 0 && Line % kGrain == 0);
    static_assert((RegionBytes & (RegionBytes - 1)) == 0, "regions are aligned to their size");

    // Whether a block of this size comes from the regions; the rest come from the general heap.
    static constexpr bool Serves(std::size_t bytes) { return bytes != 0 && bytes <= LargestBlock; }

    // Never null: throws std::bad_alloc as operator new does.
    void* Allocate(std::size_t bytes)
    {
        if (!Serves(bytes))
            return HeapBlock(bytes);
        const std::size_t index = (bytes - 1) / kGrain;
        Size& size = m_sizes[index];
        std::lock_guard lock(m_lock);
        Region* r = size.withRoom;
        if (!r) {
            r = NewRegion((index + 1) * kGrain, size.regions > 0);
            ++size.regions;
            Link(size, r);
        }
        void* block;
        if (r->freed) {
            block = r->freed;
            r->freed = r->freed->next;
        } else {
            block = r->unused;
            r->unused += r->blockBytes;
        }
        ++r->live;
        m_bytesInUse += r->blockBytes;
        if (!HasRoom(r))
            Unlink(size, r);
        return block;
    }

    // bytes: as given to Allocate. Null is ignored.
    void Free(void* block, std::size_t bytes) noexcept
    {
        if (!block)
            return;
        if (!Serves(bytes)) {
            FreeHeapBlock(block, bytes);
            return;
        }
        auto* r = reinterpret_cast<Region*>(reinterpret_cast<std::uintptr_t>(block) &
                                            ~std::uintptr_t(RegionBytes - 1));
        std::lock_guard lock(m_lock);
        Size& size = m_sizes[r->blockBytes / kGrain - 1];
        auto* f = static_cast<FreeBlock*>(block);
        f->next = r->freed;
        r->freed = f;
        --r->live;
        m_bytesInUse -= r->blockBytes;
        if (!r->listed)
            Link(size, r);
        if (r->live == 0 && (r->prev || r->next)) {
            // Empty while another region of its size has room: memory dropped goes back, and
            // blocks made and dropped at a region's edge do not map and unmap it.
            Unlink(size, r);
            --size.regions;
            --m_regions;
            munmap(r, RegionBytes);
        }
    }

    // Blocks from the general heap keep the promise the regions keep by their layout: a size
    // that is a multiple of Line starts on a line.
    static void* HeapBlock(std::size_t bytes)
    {
        if (bytes != 0 && bytes % Line == 0)
            return ::operator new(bytes, std::align_val_t(Line));
        return ::operator new(bytes);
    }
    static void FreeHeapBlock(void* block, std::size_t bytes) noexcept
    {
        if (bytes != 0 && bytes % Line == 0)
            ::operator delete(block, std::align_val_t(Line));
        else
            ::operator delete(block);
    }

    // Regions mapped now, of all sizes.
    std::size_t RegionCount()
    {
        std::lock_guard lock(m_lock);
        return m_regions;
    }
    // Bytes of the blocks given out now.
    std::size_t BytesInUse()
    {
        std::lock_guard lock(m_lock);
        return m_bytesInUse;
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };

    // The head of each region; its blocks follow. A region is on its size's list while it has a
    // block to give.
    struct Region {
        Region* prev = nullptr;
        Region* next = nullptr;
        bool listed = false;
        std::size_t blockBytes = 0;
        std::size_t live = 0;        // blocks given out
        FreeBlock* freed = nullptr;  // blocks given back
        std::byte* unused = nullptr; // blocks never given out: [unused, end)
        std::byte* end = nullptr;
    };
    static constexpr std::size_t kFirstBlock = (sizeof(Region) + Line - 1) / Line * Line;

    struct Size {
        Region* withRoom = nullptr;
        std::size_t regions = 0;
    };

    static void Link(Size& size, Region* r)
    {
        r->prev = nullptr;
        r->next = size.withRoom;
        if (size.withRoom)
            size.withRoom->prev = r;
        size.withRoom = r;
        r->listed = true;
    }

    static void Unlink(Size& size, Region* r)
    {
        if (r->prev)
            r->prev->next = r->next;
        else
            size.withRoom = r->next;
        if (r->next)
            r->next->prev = r->prev;
        r->prev = r->next = nullptr;
        r->listed = false;
    }

    static bool HasRoom(const Region* r)
    {
        return r->freed || std::size_t(r->end - r->unused) >= r->blockBytes;
    }

    // Mapped at twice its size and trimmed, so that it is aligned to its size (for the masking,
    // and so that the kernel can back it with one huge page).
    Region* NewRegion(std::size_t blockBytes, bool hugePages)
    {
        const std::size_t bytes = RegionBytes;
        void* mapped = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        const auto at = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (at + bytes - 1) & ~std::uintptr_t(bytes - 1);
        if (aligned > at)
            munmap(mapped, aligned - at);
        if (aligned + bytes < at + 2 * bytes)
            munmap(reinterpret_cast<void*>(aligned + bytes), at + 2 * bytes - (aligned + bytes));
        auto* base = reinterpret_cast<std::byte*>(aligned);
        // Refused (huge pages switched off, or none free): the region is still ordinary memory.
        if (hugePages)
            madvise(base, bytes, MADV_HUGEPAGE);
        auto* r = new (base) Region;
        r->blockBytes = blockBytes;
        r->unused = base + kFirstBlock;
        r->end = base + bytes;
        ++m_regions;
        return r;
    }

    std::mutex m_lock;
    Size m_sizes[LargestBlock / kGrain];
    std::size_t m_regions = 0;
    std::size_t m_bytesInUse = 0;
};
