// The set arena: the storage of the library's sets. Every kind of set takes its storage there
// and gives it back when deleted; blocks never overlap, a freed block serves the next of its
// size, emptied regions go back, and threads may make and drop sets at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dravix/dravix_client.h"
#include "platform/dravix/set_arena.h"
#include "dravix_test_util.h"

using dravix::detail::SetArena;

namespace {

class SetArenaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SetArena::UsesRegions())
            GTEST_SKIP() << "sets come from the general heap in this build";
    }
};

// Makes a set of one kind on a client and deletes it; the size of the set's object.
struct SetKind {
    const char* name;
    std::size_t objectBytes;
    std::function<void*(DravixClient&)> make;
    std::function<void(DravixClient&, void*)> drop;
};

template <typename T>
SetKind Kind(const char* name, const char* expression, T* (DravixClient::*create)(const char*),
             void (DravixClient::*destroy)(T*))
{
    return {name, sizeof(T),
            [=](DravixClient& c) -> void* { return (c.*create)(expression); },
            [=](DravixClient& c, void* set) { (c.*destroy)(static_cast<T*>(set)); }};
}

TEST_F(SetArenaTest, EveryKindOfSetTakesItsStorageHereAndGivesItBack)
{
    using C = DravixClient;
    const SetKind kinds[] = {
        Kind<SnapshotSet>("snapshot", "IBM", &C::CreateSnapshotSet, &C::DeleteSnapshotSet),
        Kind<TRecordSet>("record", "IBM,D", &C::CreateTRecordSet, &C::DeleteTRecordSet),
        Kind<TopListSet>("top list", "", &C::CreateTopListSet, &C::DeleteTopListSet),
        Kind<LevelIISet>("level II", "IBM", &C::CreateLevelIISet, &C::DeleteLevelIISet),
        Kind<SymbolSet>("symbols", "SECTORS", &C::CreateSymbolSet, &C::DeleteSymbolSet),
    };
    DravixClient client(ManualOptions());
    client.SimLogon("tester");
    for (const SetKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::size_t before = SetArena::BytesInUse();
        void* set = kind.make(client);
        ASSERT_NE(set, nullptr);
        // The object and its shared owner's record.
        EXPECT_GE(SetArena::BytesInUse(), before + kind.objectBytes);
        kind.drop(client, set);
        client.Pump();   // answers held for the next pump keep the set until then
        EXPECT_EQ(SetArena::BytesInUse(), before);
    }
}

TEST_F(SetArenaTest, AMarketOfSetsSpansRegionsAndGivesThemBack)
{
    DravixClient client(ManualOptions());
    client.SimLogon("tester");
    const std::size_t regionsBefore = SetArena::RegionCount();
    const std::size_t bytesBefore = SetArena::BytesInUse();
    const std::size_t count = 3 * (SetArena::kRegionBytes / sizeof(SnapshotSet));
    std::vector<SnapshotSet*> sets;
    for (std::size_t i = 0; i < count; ++i) {
        sets.push_back(client.CreateSnapshotSet("IBM"));
        ASSERT_NE(sets.back(), nullptr);
    }
    const std::size_t bytesMade = SetArena::BytesInUse();
    for (SnapshotSet* set : sets)
        set->Init();
    client.Pump();
    // The quotes' storage each set makes when its fields arrive lives beside the sets.
    EXPECT_GE(SetArena::BytesInUse(), bytesMade + count * 8 * dravix::SF_Count);
    std::vector<SnapshotSet*> sorted = sets;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i)
        ASSERT_GE(reinterpret_cast<std::uintptr_t>(sorted[i]) - reinterpret_cast<std::uintptr_t>(sorted[i - 1]),
                  sizeof(SnapshotSet)) << "sets overlap";
    // Every set keeps its own values.
    for (SnapshotSet* set : sets)
        ASSERT_EQ(set->GetSymbolStatus(), dravix::SYMBOL_OK);
    // An empty region of the size kept from earlier sets takes the first of them.
    const std::size_t regionsFull = SetArena::RegionCount();
    EXPECT_GE(regionsFull, regionsBefore + 2);

    for (SnapshotSet* set : sets)
        client.DeleteSnapshotSet(set);
    client.Pump();
    EXPECT_EQ(SetArena::BytesInUse(), bytesBefore);
    // All but one region of each size the sets used went back.
    EXPECT_LE(SetArena::RegionCount(), regionsFull - 2);
}

TEST(SetArenaLines, BlocksOfWholeLinesStartOnALine)
{
    // In the regions, from the heap (larger than a region's blocks), and under the sanitizer.
    for (const std::size_t bytes : {SetArena::kLine, std::size_t(1536), std::size_t(1600),
                                    SetArena::kLargestBlock + SetArena::kLine}) {
        void* a = SetArena::Allocate(bytes);
        void* b = SetArena::Allocate(bytes);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % SetArena::kLine, 0u) << bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % SetArena::kLine, 0u) << bytes;
        SetArena::Free(a, bytes);
        SetArena::Free(b, bytes);
    }
}

TEST_F(SetArenaTest, AFreedBlockServesTheNextOfItsSizeAndLargeBlocksComeFromTheHeap)
{
    constexpr std::size_t kBytes = 2000;
    void* a = SetArena::Allocate(kBytes);
    void* b = SetArena::Allocate(kBytes);
    SetArena::Free(a, kBytes);
    void* c = SetArena::Allocate(kBytes - 8);   // the same size once rounded
    EXPECT_EQ(c, a);
    SetArena::Free(b, kBytes);
    SetArena::Free(c, kBytes - 8);
    SetArena::Free(nullptr, kBytes);   // ignored, as delete of null is

    const std::size_t regionsBefore = SetArena::RegionCount();
    const std::size_t bytesBefore = SetArena::BytesInUse();
    for (const std::size_t bytes : {std::size_t(0), SetArena::kLargestBlock + 1, std::size_t(1) << 20}) {
        void* p = SetArena::Allocate(bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(SetArena::RegionCount(), regionsBefore) << bytes;
        EXPECT_EQ(SetArena::BytesInUse(), bytesBefore) << bytes;
        SetArena::Free(p, bytes);
    }
}

TEST_F(SetArenaTest, ThreadsMakeAndDropBlocksAtOnce)
{
    // Sets are made on the caller's thread and dropped on the feed's: blocks of a size cross
    // threads. Each block carries its owner's mark; a block given twice would lose one.
    const std::size_t bytesBefore = SetArena::BytesInUse();
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    std::vector<int> torn(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &torn] {
            std::vector<std::pair<unsigned char*, std::size_t>> held;
            for (int i = 0; i < kRounds; ++i) {
                const std::size_t bytes = i % 2 ? 1488 : 48;
                auto* p = static_cast<unsigned char*>(SetArena::Allocate(bytes));
                std::memset(p, t + 1, bytes);
                held.emplace_back(p, bytes);
                if (held.size() < 64 && i + 1 < kRounds)
                    continue;
                for (const auto& [block, n] : held) {
                    if (block[0] != t + 1 || block[n - 1] != t + 1)
                        ++torn[size_t(t)];
                    SetArena::Free(block, n);
                }
                held.clear();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(torn[size_t(t)], 0) << "thread " << t;
    EXPECT_EQ(SetArena::BytesInUse(), bytesBefore);
}

} // namespace
