#include "vehicle/world/vehicle_contact_source.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/memory/linear_arena.h"
#include "physics/pair_contact_set.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_sim_world.h"

namespace vehicle_contact_source_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// A physics world with three bodies: two of a car in entry 5, one of a traffic car in entry 9.
class ContactSourceTest : public ::testing::Test
{
protected:
    static constexpr uint32_t kBytes = 2u << 20;

    void SetUp() override
    {
        memory = std::aligned_alloc(128, kBytes);
        arena.Init(memory, kBytes);
        world.Construct(nullptr);
        ASSERT_TRUE(world.Start(&arena, nullptr));
        for (int i = 0; i < 3; ++i)
        {
            Matrix44 pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {float(i) * 4.0f, 0.5f, 0, 1}}};
            bodies[i] = world.islandManager.CreateBody(pose, Vector4{1, 1, 1, 0}, Vector4{},
                                                       Vector4{1, 1, 1, 1}, Vector4{0, -9.81f, 0, 0});
            ASSERT_NE(bodies[i], nullptr);
        }
        car.AddBody(bodies[1]); // its wheel first, the main body second
        car.AddBody(bodies[0]);
        car.mainBodyIndex = 1;
        traffic.AddBody(bodies[2]);
        traffic.mainBodyIndex = 0;
        entries[5] = {1, VehicleSimWorld::kKindGeneric, static_cast<void*>(&car)};
        entries[9] = {1, VehicleSimWorld::kKindGeneric, static_cast<void*>(&traffic)};
        entries[11] = {0, VehicleSimWorld::kKindGeneric, static_cast<void*>(&traffic)}; // not in use
        sim.entries = entries;
        source.Construct();
    }
    void TearDown() override
    {
        sim.entries = nullptr;
        std::free(memory);
    }

    void* memory = nullptr;
    LinearArena arena;
    PhysicsWorld world;
    RigidBody* bodies[3] = {};
    GenericPhysicsObject car, traffic;
    VehicleEntry entries[VehicleSimWorld::kEntryCount];
    VehicleSimWorld sim;
    VehicleContactSource source;
};

TEST_F(ContactSourceTest, BodiesMapToTheirEntriesAndTheMainBodyIsKnown)
{
    source.Gather(world, sim);
    const VehicleContactInput& in = source.input;
    ASSERT_EQ(in.bodyCount, kPhysicsBodySlots);
    EXPECT_EQ(in.bodyEntries[bodies[0]->GetIndex()], 5);
    EXPECT_EQ(in.bodyEntries[bodies[1]->GetIndex()], 5);
    EXPECT_EQ(in.bodyEntries[bodies[2]->GetIndex()], 9);
    EXPECT_EQ(in.entryMainBodies[5], int16_t(bodies[0]->GetIndex()));
    EXPECT_EQ(in.entryMainBodies[9], int16_t(bodies[2]->GetIndex()));
    EXPECT_EQ(in.entryMainBodies[11], -1) << "an entry out of use has no bodies";
    EXPECT_EQ(in.bodyTransforms[bodies[2]->GetIndex()].rows[3].x, 8.0f);
    EXPECT_EQ(in.manifoldCount, 0u);
}

TEST_F(ContactSourceTest, EachPairSetBecomesAManifoldWithItsNormalFromBodyA)
{
    IslandManager& islands = world.islandManager;
    PairContactSet& set = islands.pairSets[0];
    const RigidBody& a = *bodies[0];
    const RigidBody& b = *bodies[2];
    set.Init(islands.pairRowArea, a.GetIndex(), b.GetIndex(), Vector4{}, Vector4{}, Vector4{});
    // The rows' normals point from B toward A.
    ASSERT_TRUE(set.AddRow(a, b, Vector4{-1, 0, 0, 0}, Vector4{1, 0, 0, 1}, Vector4{-1, 0, 0, 1}));
    ASSERT_TRUE(set.AddRow(a, b, Vector4{-1, 0, 0, 0}, Vector4{1, 0.2f, 0, 1}, Vector4{-1, 0.2f, 0, 1}));
    set.meanPointA = {1.0f, 0.6f, 0.0f, 0.3f};
    set.meanPointB = {7.0f, 0.6f, 0.0f, 0.5f};
    set.meanNormal = {-1.0f, 0.0f, 0.0f, 42.0f};
    set.relativeVelocity = {-10.0f, 0.0f, 0.0f, 0.7f};
    islands.pairSetCount = 1;

    source.Gather(world, sim);
    const VehicleContactInput& in = source.input;
    ASSERT_EQ(in.manifoldCount, 1u);
    const VehicleContactManifold& m = in.manifolds[0];
    EXPECT_EQ(m.bodyA, a.GetIndex());
    EXPECT_EQ(m.bodyB, b.GetIndex());
    EXPECT_EQ(m.active, 1u);
    EXPECT_EQ(m.normal.x, 1.0f);
    EXPECT_EQ(m.normal.w, 42.0f) << "the pair's normal impulse";
    EXPECT_EQ(m.pointA.x, 1.0f);
    EXPECT_EQ(m.pointA.w, 0.0f) << "the set's coefficients stay behind";
    EXPECT_EQ(m.pointB.x, 7.0f);
    EXPECT_EQ(m.relativeVelocity.x, -10.0f);
    EXPECT_EQ(m.relativeVelocity.w, 0.0f);
    ASSERT_EQ(m.pointCount, 2u);
    EXPECT_EQ(m.points[0].normal.x, 1.0f);
    EXPECT_EQ(m.points[1].localPointA.y, 0.2f);

    // A set naming a body past the pool is left out.
    set.bodyIndexB = kPhysicsBodySlots;
    source.Gather(world, sim);
    EXPECT_EQ(source.input.manifoldCount, 0u);
}
} // namespace vehicle_contact_source_test
