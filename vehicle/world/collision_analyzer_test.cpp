/*
 * Feeds hand-built contacts through the analyzer and checks the compact records it keeps for each
 * race car and traffic slot. SetUp gives four entries their roles, and the tests then queue world
 * contacts with World and vehicle manifolds with Add. Run publishes those lists and performs one
 * Update at a 1/dt of 60. Several tests run a second update on the same analyzer to tell what is
 * cleared from what persists.
 */
#include "vehicle/world/collision_analyzer.h"

#include <gtest/gtest.h>

#include <bit>

#include "vehicle/world/vehicle_contact_test_support.h"

namespace collision_analyzer_test
{
using KoMathVPU::Vector4;

// Race cars 0 and 1 on entries 10 and 11; entries 20 and 21 traffic vehicles in slots 4 and 9.
class CollisionAnalyzerTest : public VehicleContactFixture
{
protected:
    void SetUp() override
    {
        VehicleContactFixture::SetUp();
        // Everything starts generic so that only the four entries named below can count as race
        // cars or traffic.
        for (int32_t e = 0; e < VehicleSimWorld::kEntryCount; ++e)
            entries[e].kind = uint8_t(VehicleSimWorld::kKindGeneric);
        entries[10].kind = entries[11].kind = uint8_t(VehicleSimWorld::kKindRaceCar);
        entries[20].kind = entries[21].kind = uint8_t(VehicleSimWorld::kKindTraffic);
        // Entry 20 maps to slot 4 and entry 21 to slot 9, so a test that mixed up entry numbers
        // and slot numbers would fail.
        input.trafficSlotOfEntry = [](int32_t entry) { return entry == 20 ? 4 : entry == 21 ? 9 : -1; };
        analyzer.Init(&input, &sim);
        ASSERT_TRUE(analyzer.Allocate(&arena));
    }
    // Queues one world contact with a single feature whose surface id travels as raw bits in the
    // second vector's w. The returned reference lets a test alter the contact before Run, but the
    // next push to the same list may invalidate it.
    WorldContact& World(std::vector<WorldContact>& list, uint16_t body, float x, uint32_t surface)
    {
        features.push_back({{}, {0.0f, 0.0f, 0.0f, std::bit_cast<float>(surface)}});
        WorldContact c;
        c.point = {x, 0.0f, 0.0f, 1.0f};
        c.secondPoint = {x, 0.1f, 0.0f, 1.0f};
        c.normal = {0.0f, 0.0f, -1.0f, 0.0f};
        // Against the normal (0, 0, -1) this gives a closing speed of magnitude 12. The impulse
        // 0.5 in w becomes a strength of 0.5 * 60 = 30.
        c.relativeVelocity = {0.0f, 0.0f, 12.0f, 0.5f};
        c.body = body;
        c.features = &features.back();
        c.featureCount = 1;
        list.push_back(c);
        return list.back();
    }
    void Run()
    {
        Publish();
        analyzer.Update({60.0f, 60.0f, 60.0f, 60.0f});
    }

    // Contacts hold pointers into this vector, so tests reserve room before calling World; a
    // reallocation would leave earlier contacts pointing at freed memory.
    std::vector<WorldContactFeature> features = std::vector<WorldContactFeature>();
    CollisionAnalyzer analyzer;
};

// Of the five contacts only the first two qualify, both on car 0's main body. The second
// overwrites the first, which leaves x = 2, surface 8 and mask bit 0.
TEST_F(CollisionAnalyzerTest, TheLastWorldContactOfTheMainBodyIsKept)
{
    features.reserve(8);
    World(raceCarWorld, 10, 1.0f, 7);
    World(raceCarWorld, 10, 2.0f, 8);
    World(raceCarWorld, 30, 5.0f, 9).featureCount = 1; // a body of no race car
    bodyEntries[31] = 11;                              // a wheel of car 1: not its main body
    World(raceCarWorld, 31, 6.0f, 9);
    World(raceCarWorld, 11, 7.0f, 9).featureCount = 0; // no feature touched
    input.moveToHull = [](int32_t, Vector4& point) { point.y = 0.75f; };
    Run();
    EXPECT_EQ(analyzer.carWorldMask, 0x1u);
    const WorldContactRecord& r = analyzer.carWorldContacts[0];
    EXPECT_EQ(r.point.x, 2.0f);
    EXPECT_EQ(r.point.y, 0.75f) << "moved onto the hull";
    EXPECT_EQ(r.surface, 8u);
    EXPECT_EQ(r.secondPoint.w, 12.0f) << "|closing speed|";
    EXPECT_FLOAT_EQ(r.normal.w, 30.0f) << "impulse times 1/dt";
    EXPECT_EQ(r.normal.z, -1.0f);

    // Next update: masks cleared, records kept.
    raceCarWorld.clear();
    // This update sees no world contacts, so the mask is what tells a current record from an old
    // one.
    Run();
    EXPECT_EQ(analyzer.carWorldMask, 0u);
    EXPECT_EQ(analyzer.carWorldContacts[0].point.x, 2.0f);
}

// A car resting over the ground gets world sets whose rows push nowhere (a zero mean normal):
// no impact, so the car is not in the world set; a set that pushes, however weakly, is.
TEST_F(CollisionAnalyzerTest, ASetWithNoNormalIsNoImpact)
{
    features.reserve(8);
    // World fills in a pushing normal, which is overwritten through the returned reference.
    World(raceCarWorld, 10, 1.0f, 7).normal = {0.0f, 0.0f, 0.0f, 0.0f};
    World(raceCarWorld, 11, 2.0f, 8).normal = {0.0f, 0.01f, 0.0f, 0.0f};
    Run();
    EXPECT_EQ(analyzer.carWorldMask, 0x2u) << "car 0 rests, car 1 is pushed";
    EXPECT_EQ(analyzer.carWorldContacts[1].point.x, 2.0f);
    EXPECT_EQ(analyzer.carWorldContacts[0].point.x, 0.0f) << "no record written for a set that pushes nowhere";
    // The resting set after a real one in the same update keeps the real one's record.
    raceCarWorld.clear();
    World(raceCarWorld, 10, 3.0f, 7);
    World(raceCarWorld, 10, 4.0f, 7).normal = {0.0f, 0.0f, 0.0f, 0.0f};
    Run();
    EXPECT_EQ(analyzer.carWorldMask, 0x1u);
    EXPECT_EQ(analyzer.carWorldContacts[0].point.x, 3.0f);
}

// Entry 21 is slot 9, hence bit 9 and record 9. Entry 22 was left generic and leaves no trace.
TEST_F(CollisionAnalyzerTest, OnlyTrafficVehiclesGetTrafficWorldRecords)
{
    features.reserve(8);
    World(otherWorld, 21, 3.0f, 5);
    World(otherWorld, 22, 4.0f, 5); // not a traffic vehicle
    Run();
    EXPECT_EQ(analyzer.trafficWorldMask, uint64_t(1) << 9);
    EXPECT_EQ(analyzer.trafficWorldContacts[9].point.x, 3.0f);
    EXPECT_EQ(analyzer.trafficWorldContacts[9].surface, 5u);
}

// The first body passed to Add is body A and the normal points away from it. One manifold between
// two race cars must therefore give two records, with points swapped and the normal reversed for
// body B.
TEST_F(CollisionAnalyzerTest, CarContactsNameTheOtherPartyFromEachSide)
{
    Add(11, 10, {0.0f, 0.0f, 1.0f, 0.1f}, {0.0f, 0.0f, -8.0f, 0.0f}); // car 1 against car 0
    Add(20, 10, {1.0f, 0.0f, 0.0f, 0.2f}, {3.0f, 0.0f, 0.0f, 0.0f});  // traffic against car 0
    Add(20, 21, {1.0f, 0.0f, 0.0f, 0.2f}, {});                        // traffic only
    Add(10, 30, {1.0f, 0.0f, 0.0f, 0.2f}, {});                        // a car against no vehicle
    Run();
    ASSERT_EQ(analyzer.GetCarCarCount(0), 1);
    ASSERT_EQ(analyzer.GetCarCarCount(1), 1);
    const CarContactRecord& c1 = analyzer.GetCarCarContacts(1)[0];
    const CarContactRecord& c0 = analyzer.GetCarCarContacts(0)[0];
    EXPECT_EQ(c1.otherParty, 0u);
    EXPECT_EQ(c0.otherParty, 1u);
    EXPECT_EQ(c1.ownPoint.x, 1.0f) << "car 1 is body A";
    EXPECT_EQ(c0.ownPoint.x, 2.0f);
    EXPECT_EQ(c1.normal.z, 1.0f);
    EXPECT_EQ(c0.normal.z, -1.0f) << "towards the other vehicle";
    EXPECT_EQ(c0.normal.w, 8.0f);
    // The impulse 0.1 times 60.
    EXPECT_FLOAT_EQ(c0.ownPoint.w, 6.0f);

    ASSERT_EQ(analyzer.GetCarTrafficCount(0), 1);
    const CarContactRecord& t = analyzer.GetCarTrafficContacts(0)[0];
    EXPECT_EQ(t.otherParty, 4u) << "the traffic slot";
    // Car 0 is body B here, so the manifold's +x normal is turned round to point at the traffic
    // vehicle.
    EXPECT_EQ(t.normal.x, -1.0f);
    EXPECT_EQ(analyzer.trafficCarCount[4], 1);
    EXPECT_EQ(analyzer.trafficCarCount[9], 0);
    EXPECT_EQ(analyzer.GetCarTrafficCount(1), 0);
}

// Each contact carries its index in pointA.x, and car 0 is body A, so its own point shows which
// contacts survived. Nine car contacts meet a capacity of 7 and twelve traffic contacts a capacity
// of 10; the late ones are dropped.
TEST_F(CollisionAnalyzerTest, FullListsStopAtTheirCapacity)
{
    for (int i = 0; i < 9; ++i)
        Add(10, 11, {0.0f, 0.0f, 1.0f, 0.0f}, {}).pointA.x = float(i);
    for (int i = 0; i < 12; ++i)
        Add(10, 20, {0.0f, 0.0f, 1.0f, 0.0f}, {}).pointA.x = float(i);
    Run();
    EXPECT_EQ(analyzer.carCarCount[0], 7);
    EXPECT_EQ(analyzer.GetCarCarCount(1), 7);
    EXPECT_EQ(analyzer.carTrafficCount[0], 10);
    EXPECT_EQ(analyzer.GetCarCarContacts(0)[6].ownPoint.x, 6.0f) << "the first seven are kept";
    EXPECT_EQ(analyzer.GetCarTrafficContacts(0)[9].ownPoint.x, 9.0f);
    EXPECT_EQ(analyzer.trafficCarCount[4], 12) << "the traffic slot counts every contact";
    // Car numbers outside 0..7 give a count of 0 and a null list.
    EXPECT_EQ(analyzer.GetCarCarCount(8), 0);
    EXPECT_EQ(analyzer.GetCarCarContacts(-1), nullptr);
}
} // namespace collision_analyzer_test
