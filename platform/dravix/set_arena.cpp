#include "platform/dravix/set_arena.h"

#include "platform/size_class_regions.h"

namespace dravix::detail {
namespace {

// Under the address sanitizer every set comes from the general heap, so that its checks see it.
constexpr bool kSetsFromHeap = kAddressSanitizerBuild;

using Arena = TSizeClassRegions<SetArena::kLargestBlock, SetArena::kRegionBytes, SetArena::kLine>;
// Constant-initialised: sets made in static initialisers find it ready.
constinit Arena g_arena;

} // namespace

void* SetArena::Allocate(std::size_t bytes)
{
    if (kSetsFromHeap)
        return Arena::HeapBlock(bytes);
    return g_arena.Allocate(bytes);
}

void SetArena::Free(void* block, std::size_t bytes) noexcept
{
    if (!kSetsFromHeap)
        g_arena.Free(block, bytes);
    else if (block)
        Arena::FreeHeapBlock(block, bytes);
}

bool SetArena::UsesRegions()
{
    return !kSetsFromHeap;
}

std::size_t SetArena::RegionCount()
{
    return g_arena.RegionCount();
}

std::size_t SetArena::BytesInUse()
{
    return g_arena.BytesInUse();
}

} // namespace dravix::detail
