#include <gtest/gtest.h>

#include <cstdlib>

#include "core/memory/linear_arena.h"
#include "physics/broad_phase.h"

namespace broad_phase_all_pairs_test
{
using ko::physics::BroadPhase;
using KoMathVPU::Vector4;

// A table of eight objects and 32 pairs; objects are registered by the tests.
class AllPairsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        memory = std::aligned_alloc(128, kBytes);
        arena.Init(memory, kBytes);
        ASSERT_TRUE(table.Init(arena, 8, 32));
    }
    void TearDown() override { std::free(memory); }
    void Add(uint32_t i, const Vector4& centre, float radius, uint16_t owner, const Vector4& velocity = {})
    {
        table.RegisterObject(i, owner, centre, velocity, Vector4{0, 0, 0, radius});
    }
    static constexpr uint32_t kBytes = 16 * 1024;
    void* memory = nullptr;
    LinearArena arena;
    BroadPhase table;
    const Vector4 step = {0.5f, 0.5f, 0.5f, 0.5f};
};

TEST_F(AllPairsTest, TouchingSpheresAtRestPairWithValueZero)
{
    Add(0, {0, 0, 0, 0}, 1.0f, 1);
    Add(1, {3, 0, 0, 0}, 2.0f, 2);
    Add(2, {6.5f, 0, 0, 0}, 1.0f, 3); // 0.5 beyond object 1
    table.FindAllPairs(step);
    ASSERT_EQ(table.pairCount, 1u);
    EXPECT_EQ(table.pairs[0].objectA, 0);
    EXPECT_EQ(table.pairs[0].objectB, 1);
    EXPECT_EQ(table.pairs[0].expansion, 0.0f);
}

TEST_F(AllPairsTest, RelativeSpeedGrowsTheReachAndIsTheValue)
{
    // 1 apart beyond the radii; relative speed 2 over a step of 0.5 reaches exactly.
    Add(0, {0, 0, 0, 0}, 1.0f, 1, {1, 0, 0, 0});
    Add(1, {3, 0, 0, 0}, 1.0f, 2, {-1, 0, 0, 0});
    table.FindAllPairs(step);
    ASSERT_EQ(table.pairCount, 1u);
    EXPECT_EQ(table.pairs[0].expansion, 2.0f) << "the speed, not the speed times the step";

    table.pairCount = 0;
    table.FindAllPairs(Vector4{0.49f, 0, 0, 0});
    EXPECT_EQ(table.pairCount, 0u);
}

TEST_F(AllPairsTest, FlagsOwnersAndAFullList)
{
    // Object 1 is not searched: it pairs on neither side. Objects 0 and 2 share an owner.
    Add(0, {0, 0, 0, 0}, 1.0f, 5);
    Add(1, {0.5f, 0, 0, 0}, 1.0f, 6);
    Add(2, {1, 0, 0, 0}, 1.0f, 5);
    table.flags[1] &= uint8_t(~BroadPhase::kFlagSearched);
    table.FindAllPairs(step);
    EXPECT_EQ(table.pairCount, 0u);
    EXPECT_FALSE(table.IsOwnerTouched(5));
    EXPECT_FALSE(table.IsOwnerTouched(6));

    // Not recorded (bit 4 clear on one side): both owners are marked, no entry is added.
    Add(3, {1.5f, 0, 0, 0}, 1.0f, 7);
    table.flags[3] &= uint8_t(~BroadPhase::kFlagRecorded);
    table.FindAllPairs(step);
    EXPECT_EQ(table.pairCount, 0u);
    EXPECT_TRUE(table.IsOwnerTouched(5));
    EXPECT_TRUE(table.IsOwnerTouched(7));

    // With the list full nothing is marked.
    table.ClearTouchedOwners();
    table.pairCount = table.pairCapacity;
    table.FindAllPairs(step);
    EXPECT_FALSE(table.IsOwnerTouched(5));
    EXPECT_FALSE(table.IsOwnerTouched(7));
}

TEST_F(AllPairsTest, Accessors)
{
    Add(4, {1, 2, 3, 0}, 0.75f, 9, {4, 5, 6, 0});
    Vector4 v;
    EXPECT_EQ(table.IsSearchable(4), 1u);
    EXPECT_EQ(table.IsRecorded(4), 1u);
    EXPECT_EQ(table.IsSearchable(5), 0u);
    EXPECT_EQ(table.GetBounds(v, 4).z, 3.0f);
    EXPECT_EQ(v.w, 0.75f);
    EXPECT_EQ(table.GetVelocity(v, 4).y, 5.0f);
    table.GetRadius(v, 4);
    EXPECT_EQ(v.x, 0.75f);
    EXPECT_EQ(v.w, 0.75f);
    EXPECT_EQ(table.GetObjectCount(), 8u);
}
} // namespace broad_phase_all_pairs_test
