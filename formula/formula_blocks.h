#pragma once
// Memory for the objects every formula has: the parser, its compiled program, its tokens, their
// market-data bindings, and the shared sets and subscriber lists those bind to.
//
// A quote sheet subscribes formulas by the hundred thousand, and each first touch of a fresh
// 4 KB page costs a page fault: on a virtual machine that was most of the time a large sheet
// took to open. Blocks here come from 2 MB regions that the kernel is asked to back with huge
// pages (one fault per region instead of 512); where it cannot, they are ordinary pages.
//
// Each region serves blocks of one size (sizes rounded up to 16 bytes). A freed block is reused
// by the next block of that size; a region whose blocks are all free goes back to the system
// while another region of its size has room. Only a size's second and later regions ask for
// huge pages, so a few formulas of a size cost only the pages they touch; a size in heavy use
// has its next region backed by a helper thread before it is reached (size_class_regions.h).
// Blocks larger than kLargestBlock come from the general heap. A class takes its storage from here with
//     static void* operator new(std::size_t n) { return TFormulaBlocks::Allocate(n); }
//     static void operator delete(void* p, std::size_t n) noexcept { TFormulaBlocks::Free(p, n); }
// (with a virtual destructor, the size handed to delete is the whole object's). Under the
// address sanitizer every block comes from the general heap, so that its checks see each object.
//
// Thread-safe (one lock): tokens may be made and dropped on the feed's threads.

#include <cstddef>
#include <limits>
#include <new>

class TFormulaBlocks {
public:
    static constexpr std::size_t kLargestBlock = 1024;
    static constexpr std::size_t kRegionBytes = std::size_t(2) << 20;
    static constexpr std::size_t kLine = 64;

    // Never null: throws std::bad_alloc as operator new does. A block whose size is a multiple
    // of kLine starts on a kLine boundary (classes aligned to a cache line rely on it).
    static void* Allocate(std::size_t bytes);
    // Null instead of throwing (operator new (std::nothrow)).
    static void* TryAllocate(std::size_t bytes) noexcept;
    // bytes: as given to Allocate. Null is ignored.
    static void Free(void* block, std::size_t bytes) noexcept;

    // False under the address sanitizer, where every block comes from the general heap.
    static bool UsesRegions();
    // Regions held now, of all sizes.
    static std::size_t RegionCount();
    // Bytes of the blocks given out now from the regions (the general heap's are its own to
    // count).
    static std::size_t BytesInUse();
};

// The standard allocator over the blocks, for the small containers every formula and every
// shared set holds (a formula's token list, the set index's entries).
template <class T>
struct TFormulaBlockAllocator {
    using value_type = T;
    static_assert(alignof(T) <= 16, "blocks are aligned to 16 bytes");

    TFormulaBlockAllocator() = default;
    template <class U>
    TFormulaBlockAllocator(const TFormulaBlockAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(TFormulaBlocks::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { TFormulaBlocks::Free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const TFormulaBlockAllocator<U>&) const noexcept
    {
        return true;
    }
};
