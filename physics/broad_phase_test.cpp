/*
 * Checks a broad phase table that turns overlapping bounding spheres into a list of candidate
 * pairs. The fixture lays the table out in a small arena and describes two vehicles by id;
 * AddShape ties a vehicle's shape to a table row, and BeginStep then searches the id pairs in the
 * source and fills the list. Results are read straight from the table: pairs, row flags and the
 * marks on touched owners. Rows have to be registered before BeginStep, and a test that changes
 * flags or velocities by hand does so after registering.
 */
#include "physics/broad_phase.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/memory/linear_arena.h"
#include "physics/physics_object.h"
#include "physics/physics_shape.h"

using ko::physics::BroadPhase;
using ko::physics::BroadPhasePair;
using ko::physics::VehiclePairSource;
using KoMathVPU::Vector4;

namespace broad_phase_test
{
class ShapeHolder : public PhysicsObject
{
public:
    // InitBase runs at construction, so the fixture's array of holders is ready before SetUp
    // resets their shape counts.
    ShapeHolder() { InitBase(); }
};

class BroadPhaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp may run again within one test, so the earlier block is released first; on the
        // first run memory is null and free does nothing.
        std::free(memory);
        memory = std::aligned_alloc(128, kBytes);
        arena.Init(memory, kBytes);
        // Starts the arena at a coarse alignment of 4, so the 128-byte alignment of the table's
        // arrays has to come from Init itself.
        arena.SetAlignment(4);
        ASSERT_TRUE(table.Init(arena, 16, 40));
        for (uint32_t v = 0; v < 2; ++v)
        {
            // Drops shapes left by an earlier SetUp in the same test; without this a repeated case
            // would search them too.
            vehicles[v].shapeCount = 0;
            objects[v] = &vehicles[v];
        }
        ids[0] = 100;
        ids[1] = 200;
        source.entries = entries;
        // One entry is a pair of ids, here entries[0] and entries[1], so the search meets vehicle
        // 100 against vehicle 200.
        source.entryCount = 1;
        source.vehicleIds = ids;
        source.objects = objects;
        source.vehicleCount = 2;
    }
    void TearDown() override
    {
        std::free(memory);
        memory = nullptr;
    }

    // Shape `row` of vehicle v: a sphere row at centre with radius, owner and velocity.
    void AddShape(uint32_t v, uint32_t row, const Vector4& centre, float radius, uint16_t owner,
                  const Vector4& velocity = {0, 0, 0, 0})
    {
        PhysicsShape& shape = shapes[row];
        shape.InitSphere();
        // The shape carries its row number, which is how the search gets from a vehicle's shape to
        // its bounds and flags.
        shape.ownerEntry = int32_t(row);
        table.RegisterObject(row, owner, centre, velocity, Vector4{0, 0, 0, radius});
        vehicles[v].AddShape(&shape);
    }

    // aligned_alloc wants a size that is a multiple of the alignment: 65536 is 512 times 128.
    static constexpr uint32_t kBytes = 64 * 1024;
    void* memory = nullptr;
    LinearArena arena;
    BroadPhase table;
    PhysicsShape shapes[16] = {};
    ShapeHolder vehicles[2];
    PhysicsObject* objects[2] = {};
    int32_t ids[2] = {};
    uint16_t entries[4] = {100, 200, 0, 0};
    VehiclePairSource source;
    const Vector4 step = {1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f};
};

TEST_F(BroadPhaseTest, InitRoundsThePairListAndFillsItWithEmptyPairs)
{
    EXPECT_EQ(table.pairCapacity, 64u) << "40 rounds up to a multiple of 32";
    EXPECT_EQ(table.objectCount, 16u);
    EXPECT_EQ(table.pairCount, 0u);
    for (uint32_t i = 0; i < table.pairCapacity; ++i)
    {
        EXPECT_EQ(table.pairs[i].objectA, 0xFFFF);
        EXPECT_EQ(table.pairs[i].objectB, 0xFFFF);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.bounds) % 128, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.pairs) % 128, 0u);
    EXPECT_EQ(arena.GetAlignment(), 16u) << "the arena goes back to 16-byte alignment";
    // The arena's block comes uncleared from aligned_alloc, so zero flags and owners show that
    // Init clears the rows.
    EXPECT_EQ(table.flags[3], 0);
    EXPECT_EQ(table.owners[3], 0);

    LinearArena small;
    // Sixteen bounds of 16 bytes already take all 256 bytes, so Init has to fail and leave pairs
    // null.
    alignas(128) static uint8_t few[256];
    small.Init(few, sizeof few);
    BroadPhase refused;
    EXPECT_FALSE(refused.Init(small, 16, 40));
    EXPECT_EQ(refused.pairs, nullptr);
}

TEST_F(BroadPhaseTest, RegisterAndUpdateKeepTheRadiusLane)
{
    // The centre's w of 99 must be ignored: the radius comes from the last vector's w. Registering
    // sets flags 19, which is bits 0, 1 and 4.
    table.RegisterObject(5, 7, Vector4{1, 2, 3, 99}, Vector4{4, 5, 6, 0}, Vector4{0, 0, 0, 2.5f});
    EXPECT_EQ(table.flags[5], 19);
    EXPECT_EQ(table.owners[5], 7);
    EXPECT_EQ(table.bounds[5].w, 2.5f);
    EXPECT_EQ(table.bounds[5].x, 1.0f);
    table.UpdateObject(5, Vector4{9, 8, 7, 0}, Vector4{1, 1, 1, 0});
    EXPECT_EQ(table.flags[5], 19 | 8);
    EXPECT_EQ(table.bounds[5].x, 9.0f);
    EXPECT_EQ(table.bounds[5].w, 2.5f);
    EXPECT_EQ(table.velocities[5].y, 1.0f);
    // This replaces the whole byte, 27 becoming 4, while MarkRecorded below only adds bit 4,
    // giving 20.
    table.SetFlagsTo4(5);
    EXPECT_EQ(table.flags[5], 4);
    EXPECT_EQ(*table.MarkRecorded(5), 4 | 16);
    table.ClearAllFlags();
    EXPECT_EQ(table.flags[5], 0);
}

TEST_F(BroadPhaseTest, SpheresThatJustTouchAreACandidateAndTheListIsPadded)
{
    AddShape(0, 0, Vector4{0, 0, 0, 0}, 1.0f, 1);
    // The distance of 3 equals the radii 1 + 2, so the test includes equality.
    AddShape(1, 1, Vector4{3, 0, 0, 0}, 2.0f, 2);
    table.BeginStep(source, step);
    ASSERT_EQ(table.pairCount, 16u) << "one pair and 15 fillers";
    EXPECT_EQ(table.pairs[0].objectA, 0);
    EXPECT_EQ(table.pairs[0].objectB, 1);
    EXPECT_EQ(table.pairs[0].expansion, 0.0f);
    for (uint32_t i = 1; i < 16; ++i)
    {
        EXPECT_EQ(table.pairs[i].objectA, 0xFFFF);
        EXPECT_EQ(table.pairs[i].expansion, 0.0f);
    }
    EXPECT_TRUE(table.IsOwnerTouched(1));
    EXPECT_TRUE(table.IsOwnerTouched(2));
    EXPECT_EQ(table.flags[0], 0x11) << "bits 1-3 are cleared at the end of the step's start";
}

TEST_F(BroadPhaseTest, RelativeMotionGrowsTheReach)
{
    // A gap of 1 closed by 60 m/s of relative speed over one 1/60 s step.
    AddShape(0, 0, Vector4{0, 0, 0, 0}, 1.0f, 1, Vector4{30, 0, 0, 0});
    AddShape(1, 1, Vector4{4, 0, 0, 0}, 2.0f, 2, Vector4{-30, 0, 0, 0});
    table.BeginStep(source, step);
    ASSERT_EQ(table.pairCount, 16u);
    EXPECT_FLOAT_EQ(table.pairs[0].expansion, 1.0f);

    // Standing still, the same gap is no candidate: no pair, no filler.
    table.velocities[0] = table.velocities[1] = Vector4{0, 0, 0, 0};
    // A new step starts the list and the touched marks afresh; with no motion the distance 4
    // exceeds the reach 3.
    table.BeginStep(source, step);
    EXPECT_EQ(table.pairCount, 0u) << "an empty list is already a multiple of 16";
    EXPECT_FALSE(table.IsOwnerTouched(1));
}

TEST_F(BroadPhaseTest, SearchSkipsWhatItMayNotPair)
{
    struct Case
    {
        const char* what;
        uint16_t id2;
        uint8_t flags1;
        uint16_t owner2;
        uint32_t pairs;
        bool touched;
    };
    const Case cases[] = {
        {"both searched and recorded", 200, 19, 2, 16, true},
        {"an id missing from the vehicle table", 300, 19, 2, 0, false},
        {"bit 0 clear: never tested", 200, 18, 2, 0, false},
        {"bit 4 clear: touched, no pair", 200, 3, 2, 0, true},
        {"one owner: no pair", 200, 19, 1, 0, false},
    };
    for (const Case& c : cases)
    {
        SetUp();
        entries[1] = c.id2;
        AddShape(0, 0, Vector4{0, 0, 0, 0}, 1.0f, 1);
        AddShape(1, 1, Vector4{1, 0, 0, 0}, 1.0f, c.owner2);
        // Has to follow AddShape, because registering the row sets its flags to 19 again.
        table.flags[0] = c.flags1;
        table.BeginStep(source, step);
        EXPECT_EQ(table.pairCount, c.pairs) << c.what;
        EXPECT_EQ(table.IsOwnerTouched(1), c.touched) << c.what;
        // Leaves memory null, so the next SetUp and the framework's own TearDown have nothing to
        // free twice.
        TearDown();
    }
}

TEST_F(BroadPhaseTest, ExtraShapesPairAfterTheListedOnes)
{
    AddShape(0, 0, Vector4{0, 0, 0, 0}, 1.0f, 1);
    AddShape(1, 1, Vector4{1, 0, 0, 0}, 1.0f, 2);
    PhysicsShape chassis{};
    chassis.InitBox();
    chassis.ownerEntry = 2;
    table.RegisterObject(2, 2, Vector4{0, 1, 0, 0}, Vector4{0, 0, 0, 0}, Vector4{0, 0, 0, 1});
    vehicles[1].chassisShape = &chassis;
    PhysicsShape chassisA{};
    chassisA.InitBox();
    chassisA.ownerEntry = 3;
    table.RegisterObject(3, 1, Vector4{0, -1, 0, 0}, Vector4{0, 0, 0, 0}, Vector4{0, 0, 0, 1});
    vehicles[0].chassisShape = &chassisA;
    table.BeginStep(source, step);
    ASSERT_EQ(table.pairCount, 16u);
    // Each shape of the first vehicle meets the second's listed shape and then its chassis, with
    // the first's own chassis going last. All four pairs are within the reach of 2; rows 3 and 2,
    // at y -1 and 1, just touch.
    const uint16_t expected[4][2] = {{0, 1}, {0, 2}, {3, 1}, {3, 2}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(table.pairs[i].objectA, expected[i][0]) << i;
        EXPECT_EQ(table.pairs[i].objectB, expected[i][1]) << i;
    }
}

TEST_F(BroadPhaseTest, AFullListTakesNoMorePairs)
{
    for (uint32_t i = 0; i < table.pairCapacity; ++i)
        ASSERT_GE(table.AppendFiller(), 0);
    EXPECT_EQ(table.AppendFiller(), -1);
    table.RegisterObject(0, 1, Vector4{0, 0, 0, 0}, Vector4{0, 0, 0, 0}, Vector4{0, 0, 0, 1});
    table.RegisterObject(1, 2, Vector4{0, 0, 0, 0}, Vector4{0, 0, 0, 0}, Vector4{0, 0, 0, 1});
    // The spheres coincide and their owners differ, so only the full list can turn this pair away.
    table.AddPair(0, 1, 0.0f);
    EXPECT_EQ(table.pairCount, table.pairCapacity);
    EXPECT_FALSE(table.IsOwnerTouched(1)) << "a full list marks nothing";
}
} // namespace broad_phase_test
