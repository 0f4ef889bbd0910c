/*
 * Checks the pool through its public fields after creation, rotation, a device reset and a refused
 * allocation. A LowArena serves as the memory source, and its live count must be back at 0 once
 * the pool has dropped its buffers.
 */
#include "graphics/dynamic_geometry_pool.h"

#include <gtest/gtest.h>

#include "render/device/device_test_support.h"
#include "render/packets/draw_test_support.h"

namespace dynamic_geometry_pool_tests
{
using GeometryPoolTest = DeviceTest;

TEST_F(GeometryPoolTest, FiveFrameBufferPairsAndASmallOneAreMadeFromTheMemorySource)
{
    LowArena memory{8u << 20};
    DynamicGeometryPool pool;
    pool.Construct();
    EXPECT_FALSE(pool.Ready());
    ASSERT_TRUE(pool.Initialize(&memory));
    for (GeometryBuffers* pair : pool.pairs)
    {
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->vertexCapacity, 913408u);
        // The pool asks for bytes but the capacity counts indices: 118784 bytes hold 59392 of
        // them.
        EXPECT_EQ(pair->indexCapacity, 118784u / 2); // 16-bit indices
    }
    ASSERT_NE(pool.small, nullptr);
    EXPECT_EQ(pool.small->vertexCapacity, 8192u);
    EXPECT_EQ(pool.small->indexCapacity, 1024u / 2);
    EXPECT_EQ(pool.builder.geometry, pool.pairs[0]);

    pool.Unload();
    EXPECT_FALSE(pool.Ready());
    EXPECT_EQ(pool.small, nullptr);
    EXPECT_EQ(pool.builder.geometry, nullptr);
    EXPECT_EQ(memory.live, 0) << "every record went back to the memory source";
}

TEST_F(GeometryPoolTest, EachFrameTheNextPairIsEmptiedAndTakesTheBuilder)
{
    LowArena memory{8u << 20};
    DynamicGeometryPool pool;
    pool.Construct();
    ASSERT_TRUE(pool.Initialize(&memory));
    // Initialize leaves current at 0, so the first Rotate lands on pair 1. The fifth wraps, (4 +
    // 1) % 5 = 0, and the sixth comes to a pair already used.
    const uint32_t order[] = {1, 2, 3, 4, 0, 1};
    for (uint32_t expected : order)
    {
        GeometryBuffers* next = pool.pairs[expected];
        // Without these nonzero cursors, a Rotate that skipped the reset could still pass the zero
        // checks below.
        next->vertexCursor.store(4096);
        next->indexCursor.store(12);
        pool.Rotate();
        EXPECT_EQ(pool.current, expected);
        EXPECT_EQ(pool.Current(), next);
        EXPECT_EQ(pool.builder.geometry, next);
        EXPECT_EQ(next->vertexCursor.load(), 0u);
        EXPECT_EQ(next->indexCursor.load(), 0u);
    }
    pool.Release();
    EXPECT_EQ(memory.live, 0);
}

TEST_F(GeometryPoolTest, ADeviceResetGivesTheBuffersBackAndMakesThemAgain)
{
    LowArena memory{8u << 20};
    DynamicGeometryPool pool;
    pool.Construct();
    // Nothing to make again before the core load.
    EXPECT_TRUE(pool.RecreateDeviceBuffers());
    EXPECT_FALSE(pool.Ready());

    ASSERT_TRUE(pool.Initialize(&memory));
    // With current at 1, the builder check after recreation fails if it was given pairs[0] instead
    // of pairs[current].
    pool.Rotate();
    pool.ReleaseDeviceBuffers();
    EXPECT_FALSE(pool.Ready());
    EXPECT_EQ(pool.builder.geometry, nullptr);
    EXPECT_EQ(memory.live, 0);
    ASSERT_TRUE(pool.RecreateDeviceBuffers());
    EXPECT_TRUE(pool.Ready());
    EXPECT_EQ(pool.builder.geometry, pool.Current());
    pool.Release();
}

TEST_F(GeometryPoolTest, AMemorySourceThatRunsOutLeavesNothingBehind)
{
    LowArena memory{8u << 20};
    // Each pair takes three records: the third pair cannot be made.
    memory.refuseAfter = 7;
    DynamicGeometryPool pool;
    pool.Construct();
    // Two pairs use six records, so the refusal falls inside the third, and DropPairs has two
    // finished pairs to give back.
    EXPECT_FALSE(pool.Initialize(&memory));
    EXPECT_FALSE(pool.Ready());
    for (GeometryBuffers* pair : pool.pairs)
        EXPECT_EQ(pair, nullptr);
    EXPECT_EQ(memory.live, 0);
    EXPECT_EQ(pool.memorySource, nullptr);
    // Ready() is false here, so Rotate returns before it advances current or resets a null pair.
    pool.Rotate(); // nothing to rotate
    EXPECT_EQ(pool.current, 0u);
}
} // namespace dynamic_geometry_pool_tests
