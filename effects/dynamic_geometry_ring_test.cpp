#include "effects/dynamic_geometry_ring.h"

#include "render/packets/draw_test_support.h"

namespace geometry_ring_tests
{
class GeometryRingTest : public DeviceTest
{
protected:
    LowArena arena{16u << 20};
};

TEST_F(GeometryRingTest, CreateMakesFivePairsOfTheStatedSizes)
{
    DynamicGeometryRing ring;
    ASSERT_TRUE(ring.Create(&arena));
    EXPECT_EQ(Count("CreateVertexBuffer"), 5u);
    EXPECT_EQ(Count("CreateIndexBuffer"), 5u);
    for (GeometryBuffers* pair : ring.pairs)
    {
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->vertexCapacity, 913408u);
        EXPECT_EQ(pair->indexCapacity, 118784u / 2);
    }
    EXPECT_EQ(ring.Current(), ring.pairs[0]);
    EXPECT_EQ(ring.builder.geometry, ring.pairs[0]);
    ring.Destroy(&arena);
    EXPECT_EQ(arena.live, 0);
}

// An allocator that refuses part-way: Create answers false and keeps nothing, for every point of
// refusal up to the last allocation it makes.
TEST_F(GeometryRingTest, ARefusedCreateKeepsNothing)
{
    uint32_t allocations = 0;
    {
        LowArena counting{16u << 20};
        DynamicGeometryRing ring;
        ASSERT_TRUE(ring.Create(&counting));
        allocations = uint32_t(counting.live);
        ring.Destroy(&counting);
    }
    ASSERT_GT(allocations, 0u);
    for (uint32_t granted = 0; granted < allocations; ++granted)
    {
        LowArena refusing{16u << 20};
        refusing.refuseAfter = int(granted);
        DynamicGeometryRing ring;
        EXPECT_FALSE(ring.Create(&refusing)) << granted;
        EXPECT_FALSE(ring.IsCreated()) << granted;
        EXPECT_EQ(refusing.live, 0) << granted;
        ring.Advance();
        EXPECT_EQ(ring.Current(), nullptr) << granted;
    }
}

TEST_F(GeometryRingTest, FiveAdvancesReturnToTheStartAndAdvanceBeforeCreateDoesNothing)
{
    DynamicGeometryRing ring;
    ring.Advance();
    EXPECT_EQ(ring.position, 0u);
    EXPECT_EQ(ring.Current(), nullptr);
    ASSERT_TRUE(ring.Create(&arena));
    GeometryBuffers* start = ring.Current();
    ring.Advance();
    EXPECT_EQ(ring.Current(), ring.pairs[1]);
    EXPECT_EQ(ring.inUse[4], ring.pairs[0]);
    EXPECT_EQ(ring.builder.geometry, ring.pairs[1]);
    for (int i = 0; i < 4; ++i)
        ring.Advance();
    EXPECT_EQ(ring.position, 0u);
    EXPECT_EQ(ring.Current(), start);
    ring.Destroy(&arena);
}

// A pair filled in its frame is empty again when the ring comes back to it: the claims of that
// frame start at offset 0, also after a frame whose claims ran past the capacity.
TEST_F(GeometryRingTest, APairComesBackEmptyFiveFramesLater)
{
    DynamicGeometryRing ring;
    ASSERT_TRUE(ring.Create(&arena));
    GeometryBuffers* first = ring.Current();
    uint32_t size = 0, offset = 0;
    ASSERT_NE(first->LockVertices(4096, &size, &offset, 16), nullptr);
    first->UnlockVertices();
    EXPECT_EQ(offset, 0u);
    // The rest of the frame asks for more than is left: refused, the cursor stays past the end.
    EXPECT_EQ(first->LockVertices(DynamicGeometryRing::kVertexBytes, &size, &offset, 16), nullptr);
    uint32_t index = 0;
    ASSERT_NE(first->LockIndexes(300, &index), nullptr);
    first->UnlockIndexes();
    for (uint32_t frame = 1; frame <= DynamicGeometryRing::kPairs; ++frame)
    {
        ring.Advance();
        GeometryBuffers* pair = ring.Current();
        ASSERT_NE(pair->LockVertices(64, &size, &offset, 16), nullptr) << "frame " << frame;
        pair->UnlockVertices();
        EXPECT_EQ(offset, 0u) << "frame " << frame;
        ASSERT_NE(pair->LockIndexes(6, &index), nullptr) << "frame " << frame;
        pair->UnlockIndexes();
        EXPECT_EQ(index, 0u) << "frame " << frame;
    }
    EXPECT_EQ(ring.Current(), first);
    // The pair of the frame before is left as its frame wrote it: the device may still read it.
    EXPECT_GT(ring.inUse[4]->vertexCursor.load(), 0u);
    ring.Destroy(&arena);
}

TEST_F(GeometryRingTest, PairsAreReleasedAtDeviceLossAndMadeAgainAtReset)
{
    DynamicGeometryRing ring;
    ASSERT_TRUE(ring.Create(&arena));
    ring.Advance();
    ring.Advance();
    ring.OnDeviceLost(&arena);
    for (GeometryBuffers* pair : ring.pairs)
        EXPECT_EQ(pair, nullptr);
    Mark();
    ASSERT_TRUE(ring.OnDeviceReset(&arena));
    EXPECT_EQ(Count("CreateVertexBuffer"), 5u);
    // The ring keeps its place across the reset.
    EXPECT_EQ(ring.position, 2u);
    EXPECT_EQ(ring.Current(), ring.pairs[2]);
    EXPECT_EQ(ring.pairs[2]->vertexCapacity, 913408u);
    ring.Destroy(&arena);
    EXPECT_EQ(arena.live, 0);
}
} // namespace geometry_ring_tests
