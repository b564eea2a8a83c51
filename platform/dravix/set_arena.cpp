#include "platform/dravix/set_arena.h"

#include <cstdint>
#include <mutex>

#include <sys/mman.h>

// The address sanitizer finds a use after free only in blocks it hands out itself.
#if defined(__SANITIZE_ADDRESS__)
#define DRAVIX_SETS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAVIX_SETS_FROM_HEAP 1
#endif
#endif

namespace dravix::detail {
namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kSizes = SetArena::kLargestBlock / kGrain;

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
    std::size_t live = 0;            // blocks given out
    FreeBlock* freed = nullptr;      // blocks given back
    std::byte* unused = nullptr;     // blocks never given out: [unused, end)
    std::byte* end = nullptr;
};
// The first block starts a cache line after the region's start, so that a block whose size is a
// whole number of lines starts on a line.
constexpr std::size_t kFirstBlock = (sizeof(Region) + SetArena::kLine - 1) / SetArena::kLine * SetArena::kLine;

struct Size {
    Region* withRoom = nullptr;
    std::size_t regions = 0;
};

std::mutex g_lock;
Size g_sizes[kSizes];
std::size_t g_regions = 0;
std::size_t g_bytesInUse = 0;

void Link(Size& size, Region* r)
{
    r->prev = nullptr;
    r->next = size.withRoom;
    if (size.withRoom)
        size.withRoom->prev = r;
    size.withRoom = r;
    r->listed = true;
}

void Unlink(Size& size, Region* r)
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

bool HasRoom(const Region* r)
{
    return r->freed || std::size_t(r->end - r->unused) >= r->blockBytes;
}

// A region aligned to its own size, so that a block finds its head by masking its address, and
// so that the kernel can back it with one huge page.
Region* NewRegion(std::size_t blockBytes, bool hugePages)
{
    const std::size_t bytes = SetArena::kRegionBytes;
    void* mapped = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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
    ++g_regions;
    return r;
}

// Blocks from the general heap keep the promise the regions keep by their layout: a size that is
// a multiple of a cache line starts on a line.
void* HeapBlock(std::size_t bytes)
{
    if (bytes != 0 && bytes % SetArena::kLine == 0)
        return ::operator new(bytes, std::align_val_t(SetArena::kLine));
    return ::operator new(bytes);
}

void FreeHeapBlock(void* block, std::size_t bytes) noexcept
{
    if (bytes != 0 && bytes % SetArena::kLine == 0)
        ::operator delete(block, std::align_val_t(SetArena::kLine));
    else
        ::operator delete(block);
}

} // namespace

void* SetArena::Allocate(std::size_t bytes)
{
#ifdef DRAVIX_SETS_FROM_HEAP
    return HeapBlock(bytes);
#else
    if (bytes == 0 || bytes > kLargestBlock)
        return HeapBlock(bytes);
    const std::size_t index = (bytes - 1) / kGrain;
    Size& size = g_sizes[index];
    std::lock_guard lock(g_lock);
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
    g_bytesInUse += r->blockBytes;
    if (!HasRoom(r))
        Unlink(size, r);
    return block;
#endif
}

void SetArena::Free(void* block, std::size_t bytes) noexcept
{
#ifdef DRAVIX_SETS_FROM_HEAP
    if (block)
        FreeHeapBlock(block, bytes);
#else
    if (!block)
        return;
    if (bytes == 0 || bytes > kLargestBlock) {
        FreeHeapBlock(block, bytes);
        return;
    }
    auto* r = reinterpret_cast<Region*>(reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t(kRegionBytes - 1));
    std::lock_guard lock(g_lock);
    Size& size = g_sizes[r->blockBytes / kGrain - 1];
    auto* f = static_cast<FreeBlock*>(block);
    f->next = r->freed;
    r->freed = f;
    --r->live;
    g_bytesInUse -= r->blockBytes;
    if (!r->listed)
        Link(size, r);
    if (r->live == 0 && (r->prev || r->next)) {
        // Empty while another region of its size has room: a market's sets dropped give their
        // memory back, and a set made and dropped at a region's edge does not map and unmap it.
        Unlink(size, r);
        --size.regions;
        --g_regions;
        munmap(r, kRegionBytes);
    }
#endif
}

bool SetArena::UsesRegions()
{
#ifdef DRAVIX_SETS_FROM_HEAP
    return false;
#else
    return true;
#endif
}

std::size_t SetArena::RegionCount()
{
    std::lock_guard lock(g_lock);
    return g_regions;
}

std::size_t SetArena::BytesInUse()
{
    std::lock_guard lock(g_lock);
    return g_bytesInUse;
}

} // namespace dravix::detail
