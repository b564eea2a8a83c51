// TSizeClassRegions: a size in heavy use has its next region backed by the helper before the
// allocating thread reaches it, and the blocks given out meanwhile keep what was written in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/size_class_regions.h"

namespace {

constexpr std::size_t kRegionBytes = std::size_t(2) << 20;
using Regions = TSizeClassRegions<1024, kRegionBytes, 64>;

// Instances of their own, never destroyed (the helper thread keeps using them): blocks counted
// here are the tests' own.
constinit Regions g_regions;
constinit Regions g_forkedRegions;
constinit Regions g_quietRegions;

long ThreadMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

bool IsResident(const void* at)
{
    const auto page = reinterpret_cast<std::uintptr_t>(at) & ~std::uintptr_t(4095);
    unsigned char resident = 0;
    return mincore(reinterpret_cast<void*>(page), 4096, &resident) == 0 && (resident & 1) != 0;
}

// The thread sanitizer runs no thread started in a forked child: there no child is forked.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizerBuild = true;
#else
constexpr bool kThreadSanitizerBuild = false;
#endif
#else
constexpr bool kThreadSanitizerBuild = false;
#endif

// A thread's fault count is the allocator's alone only without a sanitizer: the thread sanitizer
// faults in shadow memory for every fresh page written, and the address sanitizer takes fresh
// pages of its own for shadow reads and for the stack frames it moves off the stack (the asan
// preset detects use after return). There the tests check only that the helper got there and
// that every block keeps its contents.
constexpr bool kFaultsAreTheAllocators = !kThreadSanitizerBuild && !kAddressSanitizerBuild;

// Page by page, the rest of one region alone is 384 faults; a forked child also takes a fault for
// each page of its stack and data it first writes.
constexpr long kFewFaults = 64;

template <typename Condition>
bool WaitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Fills a size's first region and starts its second, waits for the helper to back the rest of
// the second and the size's next region, then fills both: the allocating thread takes (almost)
// no page fault of its own for them. Returns those faults, or -1 when the helper never got there.
long FaultsFillingABusySize(Regions& regions, std::size_t bytes, std::vector<std::byte*>& blocks)
{
    const std::size_t perRegion = (kRegionBytes - 64) / bytes;
    blocks.reserve(3 * perRegion + 1);
    const auto give = [&] {
        auto* b = static_cast<std::byte*>(regions.Allocate(bytes));
        std::memset(b, int(blocks.size() & 0xFF), bytes);
        blocks.push_back(b);
    };
    while (blocks.size() < perRegion + 1)
        give();
    const auto secondRegion = reinterpret_cast<std::uintptr_t>(blocks.back()) & ~(kRegionBytes - 1);
    const auto* lastPage = reinterpret_cast<const std::byte*>(secondRegion + kRegionBytes - 1);
    if (!WaitFor([&] { return IsResident(lastPage) && regions.SpareReady(bytes); }))
        return -1;
    const long before = ThreadMinorFaults();
    while (blocks.size() < 3 * perRegion)
        give();
    return ThreadMinorFaults() - before;
}

// A size that has not filled a whole region (a sheet of a few hundred symbols) has nothing set
// aside or backed ahead of need: the memory it holds is its blocks' pages.
TEST(SizeClassRegions, ASizeThatHasNotFilledARegionHoldsNothingAhead)
{
    constexpr std::size_t kBytes = 448, kBusyBytes = 432;
    std::vector<std::byte*> blocks;
    for (std::size_t i = 0; i < kRegionBytes / kBytes * 3 / 4; ++i)
        blocks.push_back(static_cast<std::byte*>(g_quietRegions.Allocate(kBytes)));
    // The helper works its jobs in order: once a busy size's spare is ready, anything asked for
    // the first size before it would be done too.
    std::vector<std::byte*> busy;
    ASSERT_NE(FaultsFillingABusySize(g_quietRegions, kBusyBytes, busy), -1);
    EXPECT_FALSE(g_quietRegions.SpareReady(kBytes));
    const auto region = reinterpret_cast<std::uintptr_t>(blocks.front()) & ~(kRegionBytes - 1);
    EXPECT_FALSE(IsResident(reinterpret_cast<const std::byte*>(region + kRegionBytes - 1)));
    for (std::byte* b : blocks)
        g_quietRegions.Free(b, kBytes);
    for (std::byte* b : busy)
        g_quietRegions.Free(b, kBusyBytes);
}

TEST(SizeClassRegions, ABusySizesNextRegionIsBackedBeforeTheAllocatingThreadReachesIt)
{
    constexpr std::size_t kBytes = 512;
    std::vector<std::byte*> blocks;
    const long faults = FaultsFillingABusySize(g_regions, kBytes, blocks);
    ASSERT_NE(faults, -1) << "the rest of the second region and the next one were never backed";
    if (kFaultsAreTheAllocators) {
        EXPECT_LT(faults, kFewFaults);
    }

    // Every block kept what was written in it, also those given while the helper worked.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_EQ(blocks[i][0], std::byte(i & 0xFF)) << i;
        ASSERT_EQ(blocks[i][kBytes - 1], std::byte(i & 0xFF)) << i;
    }
    const std::size_t regionsFull = g_regions.RegionCount();
    EXPECT_GE(regionsFull, 3u);
    for (std::byte* b : blocks)
        g_regions.Free(b, kBytes);
    EXPECT_EQ(g_regions.BytesInUse(), 0u);
    EXPECT_LE(g_regions.RegionCount(), 1u);
}

TEST(SizeClassRegions, AForkedProcessGetsAHelperOfItsOwn)
{
    // The helper started here does not exist in a child: the child's busy sizes are backed by
    // one it starts itself.
    if (kThreadSanitizerBuild)
        GTEST_SKIP() << "the thread sanitizer runs no thread started in a forked child";
    constexpr std::size_t kBytes = 496;
    void* started = g_forkedRegions.Allocate(kBytes);
    std::vector<std::byte*> parentBlocks;
    ASSERT_NE(FaultsFillingABusySize(g_forkedRegions, 480, parentBlocks), -1);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::vector<std::byte*> blocks;
        const long faults = FaultsFillingABusySize(g_forkedRegions, kBytes, blocks);
        _exit(faults < 0 ? 255 : int(std::min(faults, 254L)));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 255) << "the child's busy size was never backed";
    if (kFaultsAreTheAllocators) {
        EXPECT_LT(WEXITSTATUS(status), kFewFaults) << "the faults the child took itself";
    }
    g_forkedRegions.Free(started, kBytes);
    for (std::byte* b : parentBlocks)
        g_forkedRegions.Free(b, 480);
}

} // namespace
