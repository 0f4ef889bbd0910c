/*
 * Exercises the four memory pools against a real resource manager rig whose category 19 table is
 * sized from the game's stored memory map. The tests follow a block through acquiring, lending,
 * returning and releasing, and use the table's free entry count to show that nothing stays behind.
 * One test drives the pools through a PageRunner instead of directly, and the last one makes the
 * pool too small on purpose.
 */
#include "ui/pages/feature_memory.h"

#include <gtest/gtest.h>

#include "app/memory/memory_map.h"
#include "core/memory/linear_allocator.h"
#include "resource/loader/loader_test_support.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/page_runner_test_support.h"

namespace
{
using namespace loader_test;

class FeatureMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.Start());
        const MemoryPoolEntry* pool = nullptr;
        // Looks the pool up by its index field rather than by its position in the map, so
        // reordering the map does not affect the tests.
        for (uint32_t i = 0; i < StoredMemoryMap.GetPoolCount(); ++i)
            if (StoredMemoryMap.GetPool(i)->index == FeatureMemory::kCategory)
                pool = StoredMemoryMap.GetPool(i);
        ASSERT_NE(pool, nullptr);
        // The page runner's pool as the game builds it.
        table = rig.AddTable(SmallTable(FeatureMemory::kCategory, pool->entryCount, pool->sizes[0]));
        ASSERT_NE(table, nullptr);
    }
    void TearDown() override
    {
        // The blocks must go back while the manager still runs. For a test that never called
        // Create, this Release does nothing.
        memory.Release();
        rig.manager.Shutdown();
    }

    // 160 << 20 is 167772160 bytes for the whole rig. The rig is declared ahead of the pools, so
    // it is also destroyed after them.
    ManagerRig rig{size_t(160) << 20};
    ResourceTable* table = nullptr;
    FeatureMemory memory;
    VantixImageCache cache;
};

// The sizes are repeated as literals, so changing a constant in the header fails here until the
// new value is entered as well.
TEST(FeatureMemorySizes, PoolSizesAsTabledWithThePointerPoolsScaled)
{
    EXPECT_EQ(FeatureMemory::kImageBytes, 8388608u);
    EXPECT_EQ(FeatureMemory::kBundleBytes, 3145728u);
    EXPECT_EQ(FeatureMemory::kScriptBytes, 786432u * ko::core::MemoryScale64);
    EXPECT_EQ(FeatureMemory::kSharedBytes, 1310720u * ko::core::MemoryScale64);
    EXPECT_EQ(FeatureMemory::kCategory, 19u);
    EXPECT_EQ(FeatureMemory::kAlignment, 128u);
}

TEST_F(FeatureMemoryTest, TheGamesPoolHoldsTheFourBlocksAndTheyGoBack)
{
    const uint32_t freeEntries = table->GetFreeCount();
    ASSERT_TRUE(memory.Create());
    // Each of the four blocks uses one table entry.
    EXPECT_EQ(table->GetFreeCount(), freeEntries - 4);
    EXPECT_EQ(memory.imageHeap.GetSize(), 8388608u);
    EXPECT_EQ(memory.bundleRegion.GetCapacity(), 3145728u);
    EXPECT_EQ(memory.scriptHeap.GetSize(), 786432u * ko::core::MemoryScale64);
    EXPECT_EQ(memory.sharedHeap.GetSize(), 1310720u * ko::core::MemoryScale64);
    const void* bases[4] = {memory.imageHeap.GetBase(), memory.bundleRegion.GetBase(), memory.scriptHeap.GetBase(),
                            memory.sharedHeap.GetBase()};
    for (const void* base : bases)
    {
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 128, 0u);
    }
    void* a = memory.sharedHeap.Allocate(1000, 16);
    EXPECT_NE(a, nullptr);
    // Asks for 3145728 - 32 = 3145696 bytes in one piece, which only a region over nearly the
    // whole block can give.
    EXPECT_NE(memory.bundleRegion.Allocate(3145728 - 32, 0), nullptr) << "the region spans its block";
    memory.Release();
    EXPECT_EQ(memory.created, 0);
    EXPECT_EQ(table->GetFreeCount(), freeEntries);
    for (ko::core::LinearAllocator* block : memory.blocks)
        EXPECT_EQ(block, nullptr);
    // This second set is left for TearDown to release.
    ASSERT_TRUE(memory.Create()) << "a second start takes them again";
}

TEST_F(FeatureMemoryTest, TheImageBlockIsLentOnceAndComesBack)
{
    ASSERT_TRUE(memory.Create());
    void* imageBase = memory.imageHeap.GetBase();
    // Names get a heap of their own here, apart from the image block that is about to be lent.
    page_test::TestHeap names;
    cache.Init();
    cache.Start(nullptr, memory.GetImageHeap(), &names.heap, nullptr, nullptr);
    ASSERT_EQ(cache.textureHeap, &memory.imageHeap);
    ASSERT_EQ(cache.inactive, 0);
    // This allocation is never freed. It does not stop the loan, because only the cache decides
    // whether the heap is given up.
    ASSERT_NE(memory.imageHeap.Allocate(4096, 16), nullptr);

    // A picture in use keeps the heap.
    cache.AddReference("https://svc.dovgame.test/a.png", VantixImageCache::kDownloaded);
    // The state is set by hand, which makes the cache refuse without a real download.
    cache.images[0].state = VantixImage::kDownloading;
    EXPECT_FALSE(memory.LendImageMemory(cache));
    EXPECT_EQ(memory.imageLent, 0);
    EXPECT_EQ(cache.textureHeap, &memory.imageHeap);
    cache.images[0].state = VantixImage::kNotLoaded;
    EXPECT_TRUE(memory.LendImageMemory(cache));
    EXPECT_EQ(cache.inactive, 1) << "no buffer of the lent block is kept";
    EXPECT_EQ(cache.buffer, nullptr);
    EXPECT_EQ(memory.imageLent, 1);
    EXPECT_EQ(memory.lentBase, imageBase) << "the whole block from its start";
    EXPECT_EQ(memory.lentSize, 8388608u);
    EXPECT_EQ(cache.textureHeap, nullptr);
    EXPECT_EQ(memory.GetImageHeap(), nullptr);
    // The cache agrees again, and LendImageMemory returns before touching the block because
    // imageLent is already 1.
    EXPECT_TRUE(memory.LendImageMemory(cache));
    EXPECT_EQ(memory.lentBase, imageBase) << "a second loan keeps the one region";
    EXPECT_EQ(memory.lentSize, 8388608u);

    memory.ReturnImageMemory(cache);
    EXPECT_EQ(memory.imageLent, 0);
    EXPECT_EQ(memory.lentBase, nullptr);
    EXPECT_EQ(memory.lentSize, 0u);
    ASSERT_EQ(cache.textureHeap, &memory.imageHeap);
    EXPECT_EQ(cache.inactive, 0) << "the cache starts again on its heap";
    EXPECT_NE(cache.buffer, nullptr);
    EXPECT_EQ(memory.imageHeap.GetBase(), imageBase);
    // 4194304 bytes fit although the earlier 4096 were never freed: the heap was rebuilt over a
    // reset block.
    EXPECT_NE(memory.imageHeap.Allocate(8388608 / 2, 16), nullptr) << "the heap is whole again";
    uint8_t* buffer = cache.buffer;
    memory.ReturnImageMemory(cache);
    // An unchanged buffer pointer shows that handing back the same heap did not make the cache
    // start over.
    EXPECT_EQ(cache.buffer, buffer) << "not lent: the cache keeps what it has";
    EXPECT_EQ(memory.imageLent, 0);
    // The cache goes before TearDown releases the pools, since its buffer lies in the image heap.
    cache.Release();
}

// The runner has its own FeatureMemory, so the fixture's one stays uncreated and the whole pool is
// left to the runner.
TEST_F(FeatureMemoryTest, ARunnerTakesThePoolsWhileActive)
{
    page_test::TestHeap sessionHeap;
    PageRunner runner;
    ASSERT_TRUE(runner.Init(nullptr, &sessionHeap.heap));
    runner.Start();
    ASSERT_EQ(runner.memory.created, 1);
    EXPECT_EQ(runner.imageCache.textureHeap, &runner.memory.imageHeap) << "the image cache starts with its heap";
    EXPECT_EQ(runner.imageCache.nameHeap, &runner.memory.sharedHeap) << "names outlive a loan of the image block";
    EXPECT_EQ(runner.imageCache.inactive, 0);
    EXPECT_EQ(runner.dataRequests.heap, &runner.memory.sharedHeap);
    EXPECT_EQ(runner.dataRequests.imageCache, &runner.imageCache);
    EXPECT_EQ(runner.dataRequests.started, 1);
    EXPECT_EQ(runner.downloads.region, &runner.memory.bundleRegion);
    EXPECT_EQ(runner.document.allocator, &runner.memory.sharedHeap);
    // A local data set's pictures reach the runner's cache; the loan waits while one is in use.
    JsonObject* request = JsonObject::Create(&sessionHeap.heap);
    ASSERT_TRUE(request->SetMember("getComponent", JsonString::Create(&sessionHeap.heap, sessionHeap.heap.StrDup("main_menu")),
                                   &sessionHeap.heap));
    ASSERT_TRUE(runner.dataRequests.AddRequest("Menu", request, 0, true));
    // The request object can go as soon as AddRequest has returned; the checks below do not need
    // it.
    JsonValue::Destroy(request, &sessionHeap.heap);
    ASSERT_NE(runner.imageCache.Find("photos"), nullptr);
    runner.imageCache.images[0].state = VantixImage::kLoaded;
    // The refusal comes from the single picture marked as loaded, the same rule as in the direct
    // test above.
    EXPECT_FALSE(runner.LendImageMemory());
    runner.imageCache.images[0].state = VantixImage::kNotLoaded;
    runner.dataRequests.ClearAll();
    EXPECT_TRUE(runner.LendImageMemory());
    void* base = nullptr;
    uint32_t size = 0;
    runner.GetLentImageMemory(&base, &size);
    EXPECT_EQ(base, runner.memory.imageHeap.GetBase());
    EXPECT_EQ(size, 8388608u);
    runner.ReturnImageMemory();
    // After the return the getter must write null and 0 over the values left from the first call.
    runner.GetLentImageMemory(&base, &size);
    EXPECT_EQ(base, nullptr);
    EXPECT_EQ(size, 0u);
    runner.Stop();
    EXPECT_EQ(runner.memory.created, 0);
    runner.Reset();
}

TEST(FeatureMemoryFailure, TooSmallAPoolHoldsNothing)
{
    ManagerRig rig(size_t(64) << 20);
    ASSERT_TRUE(rig.Start());
    // 12 << 20 is 12582912 bytes. Image and bundle together need 11534336 and would fit, but the
    // script and shared blocks add at least 2097152 more, so the request as a whole must fail.
    ResourceTable* table = rig.AddTable(SmallTable(FeatureMemory::kCategory, 32, 12u << 20));
    ASSERT_NE(table, nullptr);
    const uint32_t freeEntries = table->GetFreeCount();
    FeatureMemory memory;
    EXPECT_FALSE(memory.Create());
    EXPECT_EQ(memory.created, 0);
    EXPECT_EQ(table->GetFreeCount(), freeEntries) << "the blocks it got went back";
    EXPECT_EQ(memory.GetSharedHeap(), nullptr);
    rig.manager.Shutdown();
}
} // namespace
