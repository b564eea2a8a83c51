#pragma once
// Bytes the program holds in every allocator it uses: the general heap (its arenas and the
// chunks it maps on its own), the data library's set arena and the formula blocks. A benchmark
// that reports what something costs in memory counts the difference of this figure, so that an
// object moved from one allocator to another changes nothing but where it lives.

#include <malloc.h>

#include <cstddef>

#include "formula/formula_blocks.h"
#include "platform/dravix/set_arena.h"

namespace benchmemory {

inline std::size_t AllocatedBytes()
{
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd + dravix::detail::SetArena::BytesInUse() + TFormulaBlocks::BytesInUse();
}

} // namespace benchmemory
