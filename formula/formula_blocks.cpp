#include "formula/formula_blocks.h"

#include "platform/size_class_regions.h"

namespace {

// Under the address sanitizer every block comes from the general heap, so that its checks see
// each object. (The thread sanitizer sees the blocks' reuse ordered by the lock, and checks the
// regions' own locking.)
constexpr bool kFromHeap = kAddressSanitizerBuild;

using Regions = TSizeClassRegions<TFormulaBlocks::kLargestBlock, TFormulaBlocks::kRegionBytes,
                                  TFormulaBlocks::kLine>;
// Constant-initialised: formulas made in static initialisers find it ready.
constinit Regions g_regions;

} // namespace

void* TFormulaBlocks::Allocate(std::size_t bytes)
{
    return kFromHeap ? Regions::HeapBlock(bytes) : g_regions.Allocate(bytes);
}

void* TFormulaBlocks::TryAllocate(std::size_t bytes) noexcept
{
    try {
        return Allocate(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void TFormulaBlocks::Free(void* block, std::size_t bytes) noexcept
{
    if (kFromHeap) {
        if (block)
            Regions::FreeHeapBlock(block, bytes);
        return;
    }
    g_regions.Free(block, bytes);
}

std::size_t TFormulaBlocks::RegionCount()
{
    return g_regions.RegionCount();
}

std::size_t TFormulaBlocks::BytesInUse()
{
    return g_regions.BytesInUse();
}

bool TFormulaBlocks::UsesRegions()
{
    return !kFromHeap;
}
