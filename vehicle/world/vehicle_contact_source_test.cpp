/*
 * Fills a small physics world and a sim's entry table by hand, gathers them into the contact
 * source and checks the input that comes out. The contact sets are written straight into the
 * island manager, so no solver step runs and the expected numbers are the ones put in. The fixture
 * holds the world, the objects and the entries; each test adjusts them, then calls Gather before
 * it reads the input or the static lookups.
 */
#include "vehicle/world/vehicle_contact_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "collision/hulls/convex_hull_test_support.h"
#include "core/memory/linear_arena.h"
#include "physics/pair_contact_set.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_sim_world.h"
#include "vehicle/world/race_car_contact_classification.h"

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
        // The size, 2 MiB, is a multiple of the 128-byte alignment, as std::aligned_alloc
        // requires; TearDown releases the block with std::free.
        memory = std::aligned_alloc(128, kBytes);
        arena.Init(memory, kBytes);
        world.Construct(nullptr);
        ASSERT_TRUE(world.Start(&arena, nullptr));
        for (int i = 0; i < 3; ++i)
        {
            // The last row is the position: bodies 0, 1 and 2 stand at x = 0, 4 and 8, which tells
            // their transforms apart.
            Matrix44 pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {float(i) * 4.0f, 0.5f, 0, 1}}};
            bodies[i] = world.islandManager.CreateBody(pose, Vector4{1, 1, 1, 0}, Vector4{},
                                                       Vector4{1, 1, 1, 1}, Vector4{0, -9.81f, 0, 0});
            ASSERT_NE(bodies[i], nullptr);
        }
        car.AddBody(bodies[1]); // its wheel first, the main body second
        car.AddBody(bodies[0]);
        // Index 1 in the order of adding is bodies[0], so taking the first body added as the main
        // one would fail the check on entry 5.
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
        // The sim borrows the entries array, a member of this fixture, so the pointer is cleared
        // before the members are destroyed.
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
    // The body tables span the whole pool, so a body's pool index is used directly as the
    // subscript.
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
    // The w components hold distinct values, so the checks can tell which ones are carried over:
    // 42 stays with the normal, while 0.3 and 0.7 give way to 0.
    set.meanPointA = {1.0f, 0.6f, 0.0f, 0.3f};
    set.meanPointB = {7.0f, 0.6f, 0.0f, 0.5f};
    set.meanNormal = {-1.0f, 0.0f, 0.0f, 42.0f};
    set.relativeVelocity = {-10.0f, 0.0f, 0.0f, 0.7f};
    // The set was filled in place, so the count has to be raised by hand.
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
    // The rows' normals are turned round like the mean normal, from -1 to 1, and the rows keep
    // their order: the second point is the one with y = 0.2.
    EXPECT_EQ(m.points[0].normal.x, 1.0f);
    EXPECT_EQ(m.points[1].localPointA.y, 0.2f);

    // A set naming a body past the pool is left out.
    set.bodyIndexB = kPhysicsBodySlots;
    // A second gather replaces the first one's result, so the count falls from 1 to 0.
    source.Gather(world, sim);
    EXPECT_EQ(source.input.manifoldCount, 0u);
}

TEST_F(ContactSourceTest, OneBodySetsBecomeWorldContactsWithTheirRowsSurfaceWords)
{
    IslandManager& islands = world.islandManager;
    BodyContactSet& set = islands.bodySets[0];
    const RigidBody& main = *bodies[0];
    set.InitHeader(islands.rowArea, main.GetIndex(), Vector4{}, Vector4{}, Vector4{});
    // The surface word travels as raw bits in a float. It is copied with memcpy both ways, because
    // converting 0x0500 would store 1280.0, whose bits differ.
    uint32_t surface = 0x0500;
    Vector4 word{};
    std::memcpy(&word.w, &surface, sizeof surface);
    ASSERT_TRUE(set.AddRow(main, Vector4{0, 1, 0, 0}, Vector4{0, 0, 0, 0}, Vector4{0, -0.5f, 0, 1}, word));
    set.meanPoint = {0.0f, 0.0f, 0.0f, 0.2f};
    set.meanTarget = {0.0f, -0.01f, 0.0f, 0.3f};
    set.meanNormal = {0.0f, 1.0f, 0.0f, 0.4f};
    set.savedVelocity = {0.0f, -3.0f, 0.0f, 12.0f};
    // A set of the traffic car, and one of a body no vehicle holds.
    BodyContactSet& other = islands.bodySets[1];
    // The first set has used one row of the shared area, so this one begins at the next; starting
    // both at rowArea would overwrite that row.
    other.InitHeader(islands.rowArea + 1, bodies[2]->GetIndex(), Vector4{}, Vector4{}, Vector4{});
    ASSERT_TRUE(other.AddRow(*bodies[2], Vector4{0, 1, 0, 0}, Vector4{}, Vector4{}, Vector4{}));
    islands.bodySetCount = 2;
    // Entry 5 is race car 0.
    for (int32_t& entry : sim.raceCarSlots)
        entry = -1;
    // With the other slots at -1, entry 9 belongs to no race car and its body lands in the other
    // list.
    sim.raceCarSlots[0] = 5;

    source.Gather(world, sim);
    const VehicleContactInput& in = source.input;
    ASSERT_EQ(in.raceCarWorldContactCount, 1u);
    ASSERT_EQ(in.otherWorldContactCount, 1u);
    const WorldContact& c = in.raceCarWorldContacts[0];
    EXPECT_EQ(c.body, main.GetIndex());
    EXPECT_EQ(c.normal.y, 1.0f);
    EXPECT_EQ(c.normal.w, 0.0f);
    EXPECT_EQ(c.secondPoint.y, -0.01f);
    EXPECT_EQ(c.relativeVelocity.y, -3.0f);
    EXPECT_EQ(c.relativeVelocity.w, 12.0f) << "the summed impulse";
    ASSERT_EQ(c.featureCount, 1u);
    uint32_t read = 0;
    std::memcpy(&read, &c.features[0].second.w, sizeof read);
    EXPECT_EQ(read, 0x0500u);
    EXPECT_EQ(in.otherWorldContacts[0].body, bodies[2]->GetIndex());
}

TEST_F(ContactSourceTest, LookupsAnswerFromTheGatheredWorld)
{
    // The lookups are static and answer from the last gathered world, so this call has to come
    // first even though the input is not read here.
    source.Gather(world, sim);
    // No traffic slot holds these entries' objects.
    EXPECT_EQ(VehicleContactSource::TrafficSlotOfEntry(9), -1);
    EXPECT_EQ(VehicleContactSource::TrafficSlotOfEntry(40), -1);
    RaceCarContactParty party;
    EXPECT_FALSE(VehicleContactSource::DescribeRaceCar(0, party)) << "no race car vehicle";

    // A point moves onto the nearest body hull; the first four volumes are the wheels.
    const ko::collision::test::TestHull cube = ko::collision::test::TestHull::Cube();
    PhysicsShape wheel, hull;
    wheel.InitCylinder();
    hull.InitConvexHull();
    ko::collision::ConvexHullShape::InitFromHull(&hull.area.hull, cube.hull());
    hull.transform.rows[0] = {1, 0, 0, 0};
    hull.transform.rows[1] = {0, 1, 0, 0};
    hull.transform.rows[2] = {0, 0, 1, 0};
    hull.transform.rows[3] = {10, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
        car.shapes[i] = &wheel;
    car.shapes[4] = &hull;
    car.shapeCount = 5;
    Vector4 point = {13.0f, 0.5f, 0.0f, 1.0f};
    VehicleContactSource::MoveToHull(5, point);
    // The point is 3 from the hull's centre along x and the cube's face is 1 from it, so x becomes
    // 10 + 1 = 11; y = 0.5 lies within the face and stays.
    EXPECT_FLOAT_EQ(point.x, 11.0f);
    EXPECT_FLOAT_EQ(point.y, 0.5f);
    EXPECT_EQ(point.w, 1.0f);
    Vector4 untouched = {3.0f, 3.0f, 3.0f, 1.0f};
    VehicleContactSource::MoveToHull(9, untouched);
    EXPECT_EQ(untouched.x, 3.0f) << "a vehicle without body hulls keeps the point";
    // The shapes are locals of this test and the car outlives them in the fixture, so it is left
    // with none.
    car.shapeCount = 0;
}
} // namespace vehicle_contact_source_test
