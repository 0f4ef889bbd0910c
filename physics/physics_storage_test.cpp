/*
 * Exercises the pools, boxes, buffers and segment helpers on small local blocks whose sizes can be
 * checked by hand. The pool tests run a fixed course: set up an arena or block, take records until
 * none is left, then free or clear and look at the counts. Refused requests get as much attention
 * as granted ones, since they must leave the pool or buffer as it was. Later tests cover rigid
 * bodies built in a pool, wheel numbering and the view over one kind's range.
 */
#include "physics/physics_storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physics/physics_shape.h"

using KoMathVPU::Vector4;
using namespace ko::physics;

namespace
{
TEST(PhysicsStorage, RecordPoolTakesItsBlockFromTheArenaAtSixteenAndKeepsTheArenasAlignment)
{
    // The block and the arena's alignment are both 128, so an allocation that kept the arena's
    // setting could not start before memory + 128. The upper bound on the address below depends on
    // this.
    alignas(128) static uint8_t memory[4096];
    LinearArena arena;
    arena.Init(memory, sizeof memory);
    arena.SetAlignment(128);
    FixedPool pool;
    // Ten records of 256 bytes and a used byte each, after one byte taken at the start.
    ASSERT_NE(arena.Allocate(1), nullptr);
    // The byte already taken pushes the block to offset 16. Its ten used bytes are padded to 16,
    // which puts the first record at offset 32.
    ASSERT_TRUE(RecordPool::InitFromArena(pool, arena, 10));
    EXPECT_EQ(arena.GetAlignment(), 128u);
    EXPECT_EQ(pool.GetRecordCount(), 10u);
    void* address = nullptr;
    int32_t index = -1;
    ASSERT_TRUE(pool.Acquire(&address, &index));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(address) % 16, 0u);
    EXPECT_GE(static_cast<uint8_t*>(address), memory + 16)
        << "the block starts at 16, its records after the used bytes";
    EXPECT_LT(static_cast<uint8_t*>(address), memory + 128);
    // The arena cannot give 257 bytes for each of twenty records: no pool, the alignment kept.
    FixedPool second;
    // Twenty records need 20 × 257 = 5140 bytes before padding, more than the whole 4096-byte
    // arena.
    EXPECT_FALSE(RecordPool::InitFromArena(second, arena, 20));
    EXPECT_EQ(second.GetRecordCount(), 0u);
    EXPECT_EQ(arena.GetAlignment(), 128u);
}

TEST(PhysicsStorage, FixedPoolHandsOutRecordsUntilFull)
{
    alignas(16) uint8_t block[512];
    FixedPool pool;
    // Needs 208 bytes: 4 used bytes padded to 16, then 4 × 48.
    ASSERT_TRUE(pool.Init(block, sizeof block, 48, 4));
    void* address = nullptr;
    int32_t index = -1;
    std::vector<void*> taken;
    for (int32_t i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(pool.Acquire(&address, &index));
        EXPECT_EQ(index, i);
        EXPECT_EQ(pool.IndexOf(address), i);
        EXPECT_TRUE(pool.IsUsed(address));
        taken.push_back(address);
    }
    // Records lie directly one after another, with no padding added to the 48 bytes.
    EXPECT_EQ(static_cast<uint8_t*>(taken[1]) - static_cast<uint8_t*>(taken[0]), 48);
    EXPECT_FALSE(pool.Acquire(&address, &index));
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(pool.GetLiveCount(), 4u);
    pool.Free(2);
    // The repeated call is deliberate: the count must fall from 4 to 3 once only.
    pool.Free(2);
    EXPECT_EQ(pool.GetLiveCount(), 3u) << "a second free of a record changes nothing";
    ASSERT_TRUE(pool.Acquire(&address, &index));
    // The one gap is found again, although it is neither the first nor the last record.
    EXPECT_EQ(index, 2);
    pool.ClearAll();
    EXPECT_EQ(pool.GetLiveCount(), 0u);
    // The old address still lies inside the pool, so this checks the used byte and not the range.
    EXPECT_FALSE(pool.IsUsed(taken[0]));
    // The same shape of pool needs 208 bytes, so 100 cannot hold it.
    EXPECT_FALSE(pool.Init(block, 100, 48, 4)) << "a block too small";
}

// Gives each test a fresh arena of 2048 bytes and a table of 16 slots. The pool keeps pointers to
// both, so they live beside it in the fixture for the whole test.
class TypedPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        arena.Init(memory, sizeof memory);
        arena.SetAlignment(16);
        pool.Init(&arena, slots, 16);
    }

    alignas(16) uint8_t memory[2048];
    LinearArena arena;
    TypedPool::Slot slots[16];
    TypedPool pool;
};

TEST_F(TypedPoolTest, RangesTakeConsecutiveSlots)
{
    uint8_t* a = static_cast<uint8_t*>(pool.AddRange(0, 64, 3));
    // Kinds need not be added in sequence: kind 1 is left out and kind 2 still takes the next
    // slots, 3 and 4, after the three of kind 0.
    uint8_t* b = static_cast<uint8_t*>(pool.AddRange(2, 96, 2));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool.GetRange(0).last, a + 3 * 64 - 1);
    EXPECT_EQ(pool.GetRange(2).firstSlot, 3);
    EXPECT_EQ(pool.GetNextSlot(), 5);
    EXPECT_EQ(pool.GetRecordCount(2), 2u);
    EXPECT_EQ(pool.GetSlotRecord(4), b + 96);
    // Record 2 is the last of three, 2 × 64 bytes in; the next index is refused, not carried into
    // the other range.
    EXPECT_EQ(pool.GetRangeRecord(0, 2), a + 128);
    EXPECT_EQ(pool.GetRangeRecord(0, 3), nullptr);
    EXPECT_EQ(slots[3].kind, 2);

    void* record = nullptr;
    int32_t slot = -1;
    ASSERT_TRUE(pool.Acquire(2, &record, &slot));
    EXPECT_EQ(slot, 3);
    ASSERT_TRUE(pool.Acquire(2, &record, &slot));
    // Both records of kind 2 are taken while kind 0 still has three free, so a kind cannot draw on
    // another's range.
    EXPECT_FALSE(pool.Acquire(2, &record, &slot));
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(slot, -1);
    // Offset 106 in 96-byte records is record 1, and the range starts at slot 3.
    EXPECT_EQ(pool.IndexOf(b + 96 + 10), 4) << "an address inside a record names its slot";
    EXPECT_EQ(pool.Free(b), 3);
    EXPECT_FALSE(pool.IsSlotUsed(3));
    EXPECT_EQ(pool.GetUsedCount(), 1);
    pool.ClearAllSlots();
    EXPECT_EQ(pool.GetUsedCount(), 0);
    EXPECT_FALSE(pool.IsSlotUsed(4));
}

TEST_F(TypedPoolTest, AStaleAddressFreesNothing)
{
    uint8_t* a = static_cast<uint8_t*>(pool.AddRange(1, 32, 4));
    void* record = nullptr;
    // With all four in use, a wrongful free of any slot would show in the count and in the loop at
    // the end. The null argument also shows that the slot output is optional.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(pool.Acquire(1, &record, nullptr));
    uint8_t elsewhere[32];
    EXPECT_EQ(pool.IndexOf(elsewhere), -1);
    EXPECT_EQ(pool.Free(elsewhere), -1);
    // The range ends at a + 127, so a + 128 must already be outside.
    EXPECT_EQ(pool.IndexOf(a + 4 * 32), -1) << "one past the last record";
    EXPECT_EQ(pool.GetUsedCount(), 4);
    for (int32_t s = 0; s < 4; ++s)
        EXPECT_TRUE(pool.IsSlotUsed(s));
}

TEST_F(TypedPoolTest, AnExhaustedArenaAddsNoRange)
{
    // 3072 bytes do not fit in 2048. The refusal must not mark kind 0 as taken, which the
    // successful call further down confirms.
    EXPECT_EQ(pool.AddRange(0, 1024, 3), nullptr);
    EXPECT_EQ(pool.GetNextSlot(), 0);
    EXPECT_EQ(pool.GetRecordCount(0), 0u);
    // Only 136 bytes, so the arena could serve it; the 16-entry slot table is what refuses.
    EXPECT_EQ(pool.AddRange(1, 8, 17), nullptr) << "more slots than the table holds";
    // Kinds run from 0 to 8, so 9 is the first value out of range.
    EXPECT_EQ(pool.AddRange(9, 8, 1), nullptr);
    ASSERT_NE(pool.AddRange(0, 16, 2), nullptr);
    EXPECT_EQ(pool.AddRange(0, 16, 2), nullptr) << "a kind has one range";
}

TEST(PhysicsStorage, BoxesTransformsAndBuffers)
{
    Aabb box;
    box.Reset();
    // Reset fills every lane, w included, so one minimum lane and one maximum lane are sampled.
    EXPECT_EQ(box.minimum.x, 3.4028235e38f);
    EXPECT_EQ(box.maximum.w, -3.4028235e38f);
    box.Grow(Vector4{1, 2, 3, 0});
    EXPECT_EQ(box.minimum.y, 2.0f);
    EXPECT_EQ(box.maximum.y, 2.0f);

    Aabb unit;
    unit.minimum = Vector4{-1, -1, -1, 0};
    unit.maximum = Vector4{1, 1, 1, 0};
    Aabb grown;
    grown.Reset();
    // Stretches x by 2 and z by 3, then moves x by 5. The unit box's x range of -1 to 1 becomes 3
    // to 7, and its z range becomes -3 to 3.
    const KoMathVPU::Matrix44 scale = {{{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 3, 0}, {5, 0, 0, 1}}};
    grown.AddTransformedBox(unit, scale);
    EXPECT_EQ(grown.minimum.x, 3.0f);
    EXPECT_EQ(grown.maximum.x, 7.0f);
    EXPECT_EQ(grown.maximum.z, 3.0f);

    Transform a{{{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}, {1, 2, 3, 8}}};
    Transform b = a;
    for (auto& row : b.rows)
        row.w = -100.0f;
    EXPECT_TRUE(Transform::NearlyEqual(a, b, 0.0f, 0.0f)) << "w lanes do not count";
    // The position is now off by 0.05. The next two checks swap which tolerance is generous, so
    // using the rotation tolerance for the position row would fail both.
    b.rows[3].y = 2.05f;
    EXPECT_FALSE(Transform::NearlyEqual(a, b, 0.01f, 1.0f));
    EXPECT_TRUE(Transform::NearlyEqual(a, b, 0.1f, 0.0f));
    // An axis entry off by 0.2 exceeds the rotation tolerance of 0.1 although the position still
    // passes.
    b.rows[1].x = 0.2f;
    EXPECT_FALSE(Transform::NearlyEqual(a, b, 0.1f, 0.1f));

    alignas(16) uint8_t space[100];
    // 96 bytes are three units. Two are taken, a second pair does not fit in the 32 bytes left,
    // and a single unit then fills them exactly.
    BumpBuffer bump{space, space + 96};
    EXPECT_EQ(bump.Allocate(2), space);
    EXPECT_EQ(bump.Allocate(2), nullptr);
    EXPECT_EQ(bump.cursor, space + 64) << "a refused reservation leaves the cursor";
    EXPECT_EQ(bump.Allocate(1), space + 64);

    alignas(16) uint8_t entries[64];
    // Room for exactly two 32-byte entries: the first asks for 20 bytes and is rounded up.
    CommandBuffer commands{entries, sizeof entries};
    auto* first = static_cast<CommandBuffer::Header*>(commands.Append(1, 20));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size, 32u);
    EXPECT_EQ(commands.lastOfType1, first);
    auto* second = static_cast<uint32_t*>(commands.AppendType2(7, 8, 9));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second[0], 2u);
    EXPECT_EQ(second[1], 32u);
    EXPECT_EQ(second[4], 9u);
    // Even one byte rounds to 16, and the buffer is full. The refused entry is of type 1, so the
    // next check shows that the pointer to the last such entry moves only on success.
    EXPECT_EQ(commands.Append(1, 1), nullptr);
    EXPECT_EQ(commands.lastOfType1, first);
}

TEST(PhysicsStorage, ClosestPointOnASegmentByRegion)
{
    struct Case
    {
        Vector4 a, b, p;
        float region, t;
    };
    // The unclamped values are 2/4 = 0.5, 6/4 = 1.5 and -2/4 = -0.5. The fourth segment has no
    // length, and its 0/0 must give region 0 and t 0.
    const Case cases[] = {{{0, 0, 0, 0}, {2, 0, 0, 0}, {1, 5, 0, 0}, 0.0f, 0.5f},
                          {{0, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, 1.0f, 1.0f},
                          {{0, 0, 0, 0}, {2, 0, 0, 0}, {-1, 1, 0, 0}, -1.0f, 0.0f},
                          {{1, 1, 1, 0}, {1, 1, 1, 0}, {4, 0, 0, 0}, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        Vector4 t{};
        const Vector4 region = ClosestPointOnSegment(c.a, c.b, c.p, &t);
        // Two lanes of each result are sampled because the value is meant to fill the whole
        // vector.
        EXPECT_EQ(region.x, c.region);
        EXPECT_EQ(region.w, c.region);
        EXPECT_EQ(t.x, c.t);
        EXPECT_EQ(t.z, c.t);
    }
    Vector4 point{};
    ClosestPointOnSegmentPoint(Vector4{0, 0, 0, 0}, Vector4{0, 4, 0, 0}, Vector4{1, 3, 0, 0}, &point);
    EXPECT_EQ(point.y, 3.0f);
    EXPECT_EQ(point.x, 0.0f);
}
} // namespace

#include "physics/rigid_body.h"

namespace
{
TEST(PhysicsStorage, BodiesComeResetFromTheirPool)
{
    alignas(16) static uint8_t block[1024];
    FixedPool pool;
    ASSERT_TRUE(pool.Init(block, sizeof block, sizeof(RigidBody), 2));
    // Done after Init on purpose: the fill covers the used bytes as well as the records, so
    // ClearAll must follow or the pool would look full. The bodies then start from junk, and the
    // values checked below must come from the reset.
    std::memset(block, 0x11, sizeof block);
    pool.ClearAll();
    RigidBody* a = RigidBody::AllocateAndReset(pool);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->linearVelocity.w, 447.04f);
    EXPECT_EQ(a->axisY.y, 1.0f);
    ASSERT_NE(RigidBody::AllocateAndReset(pool), nullptr);
    // The pool holds two bodies, so the third request gives null.
    EXPECT_EQ(RigidBody::AllocateAndReset(pool), nullptr);
}
} // namespace

namespace physics_storage_wheel_test
{
TEST(WheelNumberTest, WheelsOneToFourTheMainBodyZeroAnythingElseFive)
{
    const int32_t wheels[4] = {11, 12, 13, 14};
    struct Case
    {
        int32_t id;
        uint32_t number;
    };
    // The main id here is 10. Both 15, next to the wheel ids, and -1 match nothing and give 5.
    for (const Case& c : {Case{11, 1}, Case{14, 4}, Case{10, 0}, Case{15, 5}, Case{-1, 5}})
        EXPECT_EQ(ko::physics::WheelNumberOf(wheels, 10, c.id), c.number) << c.id;
}

TEST(TypedPoolRangeTest, AnUnusedViewAndOneOverAKindsRange)
{
    alignas(16) uint8_t memory[512];
    LinearArena arena;
    arena.Init(memory, sizeof memory);
    arena.SetAlignment(16);
    ko::physics::TypedPool::Slot slots[4];
    ko::physics::TypedPool pool;
    pool.Init(&arena, slots, 4);
    ko::physics::TypedPoolRange view;
    EXPECT_EQ(view.kind, -1);
    EXPECT_EQ(view.pool, nullptr);
    ASSERT_TRUE(view.Init(pool, 3, 96, 2));
    EXPECT_EQ(view.kind, 3);
    EXPECT_EQ(view.base, pool.GetRangeRecord(3, 0));
    // A second view is used so that its fields still hold their defaults: a refused Init must
    // leave kind at -1.
    ko::physics::TypedPoolRange refused;
    EXPECT_FALSE(refused.Init(pool, 3, 96, 1)) << "a kind has one range";
    EXPECT_EQ(refused.kind, -1);
}
} // namespace physics_storage_wheel_test
