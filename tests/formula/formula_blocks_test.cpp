// TFormulaBlocks: the storage of the objects every formula has. Blocks must never overlap, must
// be reused once given back, must leave a size's regions as they empty, and must stay sound when
// several threads make and drop tokens at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "formula/formula_blocks.h"
#include "formula/parser.h"

namespace {

class FormulaBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TFormulaBlocks::UsesRegions())
            GTEST_SKIP() << "blocks come from the general heap in this build";
    }
};

// Blocks a region of this size holds, at most.
constexpr std::size_t PerRegion(std::size_t bytes)
{
    return TFormulaBlocks::kRegionBytes / bytes;
}

TEST_F(FormulaBlocks, BlocksOfManyRegionsAreDistinctAndGoBackWhenEmpty)
{
    // A size no class of the program uses, so that the regions counted are this test's own.
    constexpr std::size_t kBytes = 1008;
    const std::size_t regionsBefore = TFormulaBlocks::RegionCount();
    const std::size_t bytesBefore = TFormulaBlocks::BytesInUse();
    const std::size_t count = 3 * PerRegion(kBytes);   // more than two regions' worth

    std::vector<std::byte*> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        auto* b = static_cast<std::byte*>(TFormulaBlocks::Allocate(kBytes));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(b) % 16, 0u);
        std::memset(b, int(i & 0xFF), kBytes);   // all of it is the caller's
        blocks.push_back(b);
    }
    // An empty region of the size kept from earlier formulas takes the first blocks.
    EXPECT_GE(TFormulaBlocks::RegionCount(), regionsBefore + 2);
    EXPECT_EQ(TFormulaBlocks::BytesInUse() - bytesBefore, count * kBytes);

    std::vector<std::byte*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i)
        ASSERT_GE(sorted[i] - sorted[i - 1], std::ptrdiff_t(kBytes)) << "blocks overlap";
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(blocks[i][kBytes - 1], std::byte(i & 0xFF)) << "a block was written twice";

    for (std::byte* b : blocks)
        TFormulaBlocks::Free(b, kBytes);
    // Every region of the size went back but the one kept for the next block of that size.
    EXPECT_LE(TFormulaBlocks::RegionCount(), regionsBefore + 1);
    EXPECT_EQ(TFormulaBlocks::BytesInUse(), bytesBefore);
}

TEST_F(FormulaBlocks, AFreedBlockServesTheNextOfItsSize)
{
    constexpr std::size_t kBytes = 992;
    void* a = TFormulaBlocks::Allocate(kBytes);
    void* b = TFormulaBlocks::Allocate(kBytes);
    TFormulaBlocks::Free(a, kBytes);
    void* c = TFormulaBlocks::Allocate(kBytes - 8);   // the same size once rounded
    EXPECT_EQ(c, a);
    TFormulaBlocks::Free(b, kBytes);
    TFormulaBlocks::Free(c, kBytes - 8);
    TFormulaBlocks::Free(nullptr, kBytes);   // ignored, as delete of null is
}

TEST_F(FormulaBlocks, ABlockDroppedAndMadeAtARegionsEdgeKeepsItsRegion)
{
    constexpr std::size_t kBytes = 960;
    const std::size_t regionsBefore = TFormulaBlocks::RegionCount();
    // A region of the size exists once a block is given; fill it until one more is needed.
    std::vector<void*> blocks{TFormulaBlocks::Allocate(kBytes)};
    const std::size_t oneOfTheSize = TFormulaBlocks::RegionCount();
    while (TFormulaBlocks::RegionCount() == oneOfTheSize)
        blocks.push_back(TFormulaBlocks::Allocate(kBytes));
    const std::size_t regions = TFormulaBlocks::RegionCount();
    for (int i = 0; i < 3; ++i) {
        // The new region's only block goes and comes back: its region stays, since every other
        // region of the size is full.
        TFormulaBlocks::Free(blocks.back(), kBytes);
        EXPECT_EQ(TFormulaBlocks::RegionCount(), regions);
        blocks.back() = TFormulaBlocks::Allocate(kBytes);
        EXPECT_EQ(TFormulaBlocks::RegionCount(), regions);
    }
    for (void* b : blocks)
        TFormulaBlocks::Free(b, kBytes);
    EXPECT_LE(TFormulaBlocks::RegionCount(), regionsBefore + 1);
}

TEST_F(FormulaBlocks, SizesOutsideTheRegionsComeFromTheHeap)
{
    const std::size_t regionsBefore = TFormulaBlocks::RegionCount();
    const std::size_t bytesBefore = TFormulaBlocks::BytesInUse();
    for (const std::size_t bytes : {std::size_t(0), TFormulaBlocks::kLargestBlock + 1,
                                    std::size_t(1) << 20}) {
        void* p = TFormulaBlocks::Allocate(bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(TFormulaBlocks::RegionCount(), regionsBefore) << bytes;
        EXPECT_EQ(TFormulaBlocks::BytesInUse(), bytesBefore) << bytes;
        TFormulaBlocks::Free(p, bytes);
    }
}

TEST_F(FormulaBlocks, FormulasAndTheirTokensTakeTheirStorageHere)
{
    const std::size_t before = TFormulaBlocks::BytesInUse();
    auto parser = std::make_unique<TParser>("IBM", "D", "1 + 2", 0);
    parser->Parse(0, 0, 0, 0);
    ASSERT_EQ(parser->GetTokenCount(), 3);
    EXPECT_GE(TFormulaBlocks::BytesInUse() - before, sizeof(TParser) + 3 * sizeof(TFormulaToken));
    std::unique_ptr<TParser> nothrow(new (std::nothrow) TParser("IBM", "D", "2", 0));
    ASSERT_NE(nothrow, nullptr);
    parser.reset();
    nothrow.reset();
    EXPECT_EQ(TFormulaBlocks::BytesInUse(), before);
}

TEST_F(FormulaBlocks, FormulasAndTheirTokensStartOnACacheLine)
{
    // A pushed update reaches the first line of each; one that straddled two lines would wait
    // for memory twice.
    std::vector<std::unique_ptr<TParser>> formulas;
    for (int i = 0; i < 16; ++i) {
        formulas.push_back(std::make_unique<TParser>("IBM", "D", "Last + Bid", 0));
        TParser& p = *formulas.back();
        p.Parse(0, 0, 0, 0);
        ASSERT_EQ(p.GetTokenCount(), 3);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&p) % 64, 0u) << i;
        for (int t = 0; t < p.GetTokenCount(); ++t)
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.GetToken(t)) % 64, 0u) << i << " " << t;
    }
}

TEST_F(FormulaBlocks, ThreadsMakingAndDroppingBlocksNeverShareOne)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    constexpr std::size_t kBytes = 976;
    const std::size_t perThread = PerRegion(kBytes) / 2;   // together, several regions
    const std::size_t bytesBefore = TFormulaBlocks::BytesInUse();
    std::vector<int> damaged(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::byte*> mine;
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t i = 0; i < perThread; ++i) {
                    auto* b = static_cast<std::byte*>(TFormulaBlocks::Allocate(kBytes));
                    std::memset(b, t + 1, kBytes);
                    mine.push_back(b);
                }
                // Another thread writing into one of these blocks shows here.
                for (std::byte* b : mine)
                    if (b[0] != std::byte(t + 1) || b[kBytes - 1] != std::byte(t + 1))
                        ++damaged[size_t(t)];
                for (std::byte* b : mine)
                    TFormulaBlocks::Free(b, kBytes);
                mine.clear();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(damaged[size_t(t)], 0) << "thread " << t;
    EXPECT_EQ(TFormulaBlocks::BytesInUse(), bytesBefore);
}

} // namespace
