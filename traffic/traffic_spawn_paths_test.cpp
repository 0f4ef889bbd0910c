#include <gtest/gtest.h>

#include <cstring>

#include <cfloat>
#include <cmath>

#include "traffic/traffic_data_test_support.h"
#include "traffic/traffic_route_geometry.h"
#include "traffic/traffic_test_support.h"

namespace traffic_spawn_paths_test
{
using KoMathVPU::Vector4;

// Two zones. Zone 0: road 0 runs 100 m along +x from x = 0 in ten 10 m segments (30 mph, six
// vehicles a minute), road 1 goes on from x = 100 (40 mph); zone 1: one road on from x = 200.
// Roads are 4 m wide, their lateral axis +z. The mix holds two types of weight 0.5.
class TrafficSpawnTest : public traffic_test::TrafficModuleFixture
{
protected:
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        TrafficData* data = builder.Build(2);
        builder.SetProfiles({{6.0f, 30.0f}, {6.0f, 40.0f}});
        builder.SetMixes({{{0.5f, 1}, {0.5f, 2}}});
        TrafficZone* a = builder.AddZone(0, 2, 0, 0);
        TrafficZone* b = builder.AddZone(1, 1, 0, 0);
        Straight(a, {0.0f, 100.0f});
        Straight(b, {200.0f});
        TrafficRoad* ra = builder.Roads(a);
        ra[0].profile = 0;
        ra[1].profile = 1;
        ra[0].successorZones[0] = 0;
        ra[0].successorRoads[0] = 1;
        ra[1].successorZones[0] = 1;
        ra[1].successorRoads[0] = 0;
        for (TrafficRoad* r : {&ra[0], &ra[1], &builder.Roads(b)[0]})
            for (uint32_t k = 0; k < TrafficRoad::kLinks; ++k)
            {
                if (r != &ra[0] || k != 0)
                    r->successorRoads[k] = k == 0 && r == &ra[1] ? r->successorRoads[k] : TrafficRoad::kNoRoad;
                r->predecessorRoads[k] = TrafficRoad::kNoRoad;
                r->predecessorZones[k] = 0xFFFF;
            }
        builder.Roads(a)[1].predecessorZones[0] = 0;
        builder.Roads(a)[1].predecessorRoads[0] = 0;
        S().SetData(data);
        S().carZones[0] = {{0, 1}, 2};
        TrafficZoneList arrived, departed;
        S().UpdateZoneSet(arrived, departed);
        S().requestedDensity = 1.0f;
        S().UpdateDensityFactor();
        // The local car far away unless a test moves it.
        LocalCar(true, {5000.0f, 0.0f, 5000.0f, 1.0f});
    }
    // Roads of 11 points 10 m apart along +x from each start.
    void Straight(TrafficZone* zone, std::vector<float> starts)
    {
        const uint32_t n = uint32_t(starts.size()) * 11;
        auto* points = builder.Take<TrafficRoadPoint>(n);
        auto* lengths = builder.Take<float>(n);
        TrafficRoad* roads = builder.Roads(zone);
        for (uint32_t r = 0; r < starts.size(); ++r)
        {
            for (uint32_t i = 0; i < 11; ++i)
            {
                const float x = starts[r] + 10.0f * float(i);
                points[11 * r + i] = {{Vector4{x, 0.0f, -2.0f, 1.0f}, Vector4{x, 0.0f, 2.0f, 1.0f}}};
                lengths[11 * r + i] = 10.0f * float(i);
            }
            roads[r].firstPoint = 11 * r;
            roads[r].pointCount = 11;
            roads[r].length = 100.0f;
        }
        zone->points = points;
        zone->lengths = lengths;
    }
    const TrafficVehicleMixEntry* Entry(uint32_t entry)
    {
        return S().GetData()->GetVehicleMix(0)->entries.Get()[entry].Get();
    }
    const TrafficResourceReference* Type(uint32_t entry) { return &Entry(entry)->type; }
    uint32_t EntryWord(uint32_t entry) { return uint32_t(uintptr_t(Entry(entry))); }
    uint8_t Slot(uint16_t zone) { return S().zoneToSlot[zone]; }

    traffic_test::TrafficDataBuilder builder;
};

TEST_F(TrafficSpawnTest, ASpawnStartsACruisingDriverWithItsRouteFrame)
{
    TrafficRandom copy = S().randomA;
    const uint32_t free = S().driverFreeCount;
    const uint16_t top = S().driverFreeList[free - 1];
    const uint16_t i = S().SpawnVehicle(Type(1), 0, 0, 2.5f);
    ASSERT_EQ(i, top) << "the top of the free stack";
    EXPECT_EQ(S().driverFreeCount, free - 1);
    EXPECT_TRUE(S().activeDrivers.Test(i));
    const TrafficDriver& d = S().drivers[i];
    const float speed = 30.0f * 0.44704f;
    EXPECT_EQ(d.zone, 0);
    EXPECT_EQ(d.road, 0);
    EXPECT_EQ(d.param, 2.5f);
    EXPECT_EQ(d.segment, 2);
    EXPECT_EQ(d.mixEntry.words[0], EntryWord(1)) << "the entry it came from";
    EXPECT_FLOAT_EQ(d.speed, speed);
    EXPECT_FLOAT_EQ(d.lastSpeed, speed);
    EXPECT_EQ(d.personality, copy.NextFloat() - 1.0f) << "one draw for the personality";
    EXPECT_EQ(d.controlMode, 6);
    EXPECT_EQ(d.controlDistance, FLT_MAX);
    EXPECT_EQ(d.stopMarker, 254);
    EXPECT_EQ(d.stopMarkerParam, FLT_MAX);
    EXPECT_EQ(d.stateFlags, 18);
    EXPECT_EQ(d.releaseFlags, 0x01);
    EXPECT_EQ(d.rearOffset, -1.0f);
    EXPECT_EQ(d.gapOffset, 1.0f);
    EXPECT_EQ(d.recentPoints[3], 2) << "the road's first point plus the segment";
    EXPECT_EQ(d.previousRoad, -1);
    EXPECT_EQ(d.previousZone, -1);
    const KoMathVPU::Matrix44& f = S().motionStates[i];
    EXPECT_FLOAT_EQ(f.rows[0].x, 25.0f);
    EXPECT_FLOAT_EQ(f.rows[1].x, 1.0f);
    EXPECT_EQ(f.rows[1].w, 0.0f) << "no acceleration yet";
    EXPECT_FLOAT_EQ(f.rows[2].z, 1.0f);
    EXPECT_FLOAT_EQ(f.rows[3].x, 25.0f - speed * 0.1f) << "where it was 0.1 s before";
    EXPECT_FLOAT_EQ(f.rows[3].z, 0.0f);
    EXPECT_FLOAT_EQ(f.rows[3].w, speed);
    EXPECT_FALSE(S().forcedRelease.Test(i));

    // A record still alive from the last vehicle of that index: the new driver is to be let go.
    const uint16_t next = S().driverFreeList[S().driverFreeCount - 1];
    S().alive.Set(next);
    ASSERT_EQ(S().SpawnVehicle(Type(0), 0, 1, 4.0f), next);
    EXPECT_EQ(S().drivers[next].releaseFlags, 0x01 | 0x08 | 0x10);
    EXPECT_TRUE(S().forcedRelease.Test(next));
    EXPECT_FLOAT_EQ(S().drivers[next].speed, 40.0f * 0.44704f);
}

TEST_F(TrafficSpawnTest, SpawnsAreRefusedNearARacingCarWithoutATypeOrAFreeDriver)
{
    // The spawn point of road 0 at 2.5 is (25, 0, 0).
    struct Case
    {
        const char* name;
        Vector4 car;
        bool active;
        bool spawned;
    } cases[] = {
        {"49 m away", {25.0f, 0.0f, 49.0f, 1.0f}, true, false},
        {"51 m away", {25.0f, 0.0f, 51.0f, 1.0f}, true, true},
        {"49.9 m away in 3-D", {25.0f, 30.0f, 39.9f, 1.0f}, true, false},
        {"exactly 50 m away", {55.0f, 40.0f, 0.0f, 1.0f}, true, true},
        {"49 m away, not racing", {25.0f, 0.0f, 49.0f, 1.0f}, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LocalCar(c.active, c.car);
        const uint32_t free = S().driverFreeCount;
        const uint16_t i = S().SpawnVehicle(Type(0), 0, 0, 2.5f);
        EXPECT_EQ(i != TrafficSystem::kNoDriver, c.spawned);
        EXPECT_EQ(S().driverFreeCount, c.spawned ? free - 1 : free);
    }
    LocalCar(true, {5000.0f, 0.0f, 5000.0f, 1.0f});
    // No type: refused before any draw.
    const TrafficRandom before = S().randomA;
    EXPECT_EQ(S().SpawnVehicle(nullptr, 0, 0, 2.5f), TrafficSystem::kNoDriver);
    EXPECT_EQ(S().randomA.state, before.state);
    // A free stack whose top is 0xFFFF, then an empty one.
    S().driverFreeList[S().driverFreeCount - 1] = 0xFFFF;
    EXPECT_EQ(S().SpawnVehicle(Type(0), 0, 0, 2.5f), TrafficSystem::kNoDriver);
    S().driverFreeCount = 0;
    EXPECT_EQ(S().SpawnVehicle(Type(0), 0, 0, 2.5f), TrafficSystem::kNoDriver);
}

TEST_F(TrafficSpawnTest, ARoadIsFilledWithTheVehiclesItsFlowHolds)
{
    // 100 m at 30 mph: 7.456 s of travel; six a minute: 10 s headway.
    const TrafficZone& zone = *S().GetData()->GetZone(0);
    const TrafficRoad& road = zone.roads.Get()[0];
    TrafficRandom copy = S().randomA;
    const uint32_t free = S().driverFreeCount;
    const uint16_t top = S().driverFreeList[free - 1];
    const float carry = S().PopulateRoad(zone, 0, road, 0, 0.5f);
    EXPECT_NEAR(carry, 1.2456f - 1.0f, 1e-4f);
    ASSERT_EQ(S().driverFreeCount, free - 1) << "one vehicle";
    // It stands 100 x 0.2456 m in, moved on by a draw of up to 30 m.
    const float jitter = (copy.NextFloat() - 1.0f) * 100.0f * 0.3f;
    EXPECT_NEAR(S().drivers[top].param, (100.0f * carry + jitter) / 10.0f, 1e-4f);

    // A smaller carry places nothing and hands the sum on.
    EXPECT_NEAR(S().PopulateRoad(zone, 0, road, 0, 0.1f), 0.8456f, 1e-4f);
    EXPECT_EQ(S().driverFreeCount, free - 1);

    // Density 0: a newly loaded zone gets nothing and draws nothing.
    S().requestedDensity = 0.0f;
    S().UpdateDensityFactor();
    const TrafficRandom before = S().randomA;
    S().PopulateZone(0);
    EXPECT_EQ(S().driverFreeCount, free - 1);
    EXPECT_EQ(S().randomA.state, before.state);
}

TEST_F(TrafficSpawnTest, APopulatedZoneWalksItsChainsOnceFromOneCarry)
{
    // Zone 0's roads: road 0 is entered from nowhere, road 1 from road 0 of the same zone, so one
    // chain covers both; with a flow of 60 a minute each road holds several vehicles.
    builder.SetProfiles({{60.0f, 30.0f}, {60.0f, 40.0f}});
    TrafficRandom copy = S().randomA;
    const float carry = (copy.NextFloat() - 1.0f) * 0.99f;
    // Road 0: 7.456 + carry, road 1 from its rest: 5.592 + rest.
    const float x0 = 100.0f / (30.0f * 0.44704f) + carry;
    const float x1 = 100.0f / (40.0f * 0.44704f) + (x0 - std::floor(x0));
    const uint32_t free = S().driverFreeCount;
    S().PopulateZone(0);
    EXPECT_EQ(free - S().driverFreeCount, uint32_t(std::floor(x0)) + uint32_t(std::floor(x1)));
    uint32_t onRoad[2] = {};
    for (uint32_t d = S().activeDrivers.FindNext(0); d < 200; d = S().activeDrivers.FindNext(d + 1))
        ++onRoad[S().drivers[d].road];
    EXPECT_EQ(onRoad[0], uint32_t(std::floor(x0)));
    EXPECT_EQ(onRoad[1], uint32_t(std::floor(x1)));
}

TEST_F(TrafficSpawnTest, ARingOfRoadsIsPopulatedOnceAround)
{
    // Road 1 leads back into road 0, which is still entered from nowhere: the chain from road 0
    // stops where it began.
    builder.SetProfiles({{60.0f, 30.0f}, {60.0f, 40.0f}});
    TrafficRoad* roads = const_cast<TrafficRoad*>(S().GetData()->GetZone(0)->roads.Get());
    roads[1].successorZones[0] = 0;
    roads[1].successorRoads[0] = 0;
    roads[0].predecessorZones[1] = 0;
    roads[0].predecessorRoads[1] = 1;
    TrafficRandom copy = S().randomA;
    const float carry = (copy.NextFloat() - 1.0f) * 0.99f;
    const float x0 = 100.0f / (30.0f * 0.44704f) + carry;
    const float x1 = 100.0f / (40.0f * 0.44704f) + (x0 - std::floor(x0));
    S().PopulateZone(0);
    uint32_t onRoad[2] = {};
    for (uint32_t d = S().activeDrivers.FindNext(0); d < 200; d = S().activeDrivers.FindNext(d + 1))
        ++onRoad[S().drivers[d].road];
    EXPECT_EQ(onRoad[0], uint32_t(std::floor(x0)));
    EXPECT_EQ(onRoad[1], uint32_t(std::floor(x1)));
}

TEST_F(TrafficSpawnTest, AnEmitterSpawnsItsOvershootPastTheStartUnlessTheRoadIsFull)
{
    // One emitter on road 1 (40 mph) that ran out 0.05 s ago.
    S().emitterCount = 1;
    S().emitters[0] = {0, 1, 0};
    S().emitterTimers[0] = 0.05f;
    S().slowTickTime = 0.1f;
    const uint16_t top = S().driverFreeList[S().driverFreeCount - 1];
    TrafficRandom copy = S().randomA;
    TrafficZoneList none{};
    S().UpdateSpawnEmitters(none);
    ASSERT_TRUE(S().activeDrivers.Test(top));
    EXPECT_EQ(S().drivers[top].road, 1);
    EXPECT_NEAR(S().drivers[top].param, 0.894f / 10.0f, 1e-4f) << "0.05 s x 17.88 m/s past the start";
    copy.Step();      // the type
    copy.NextFloat(); // the personality
    const float u = copy.NextFloat() - 1.0f;
    EXPECT_FLOAT_EQ(S().emitterTimers[0], -0.05f + 10.0f * (0.8f + 0.4f * u)) << "rearmed, its lateness kept";

    // Road 0 (30 mph): its rearmost vehicle 10 m in leaves 11 m, under 2 s x 13.41 m/s.
    const uint16_t back = top;
    S().drivers[back].road = 0;
    S().drivers[back].param = 1.0f;
    S().drivers[back].segment = 1;
    S().zoneSlots[Slot(0)].laneHead[0] = back;
    S().emitters[0] = {0, 0, 0};
    S().emitterTimers[0] = 0.0f;
    const uint32_t free = S().driverFreeCount;
    S().UpdateSpawnEmitters(none);
    EXPECT_EQ(S().driverFreeCount, free) << "blocked";
    EXPECT_GT(S().emitterTimers[0], 5.0f) << "rearmed anyway";
    // 30 m in: the gap of 31 m is enough.
    S().drivers[back].param = 3.0f;
    S().drivers[back].segment = 3;
    S().emitterTimers[0] = 0.05f;
    S().UpdateSpawnEmitters(none);
    EXPECT_EQ(S().driverFreeCount, free - 1);
    // Not yet due: nothing but the countdown.
    const float timer = S().emitterTimers[0];
    S().UpdateSpawnEmitters(none);
    EXPECT_FLOAT_EQ(S().emitterTimers[0], timer - 0.1f);
    EXPECT_EQ(S().driverFreeCount, free - 1);
}

TEST_F(TrafficSpawnTest, ASpawnRequestPlacesTheRequestMixAndAnswersWithTheLastVehicle)
{
    RequestStatus reply;
    S().spawnAt.header.status = &reply;
    S().spawnAt.placement.rows[3] = {35.0f, 0.5f, 1.0f, 1.0f};
    S().spawnAtCount = 1;
    // A vehicle of an earlier request still in the world, one gone.
    S().requestSpawned.count = 0;
    S().requestSpawned.Push(150);
    S().requestSpawned.Push(151);
    S().alive.Set(150);
    const uint16_t first = S().driverFreeList[S().driverFreeCount - 1];
    const uint16_t second = S().driverFreeList[S().driverFreeCount - 2];
    S().SpawnAtRequests();
    EXPECT_EQ(S().spawnAtCount, 0u);
    for (const uint16_t i : {first, second})
    {
        ASSERT_TRUE(S().activeDrivers.Test(i));
        EXPECT_EQ(S().drivers[i].param, 3.0f) << "at the segment's start";
        EXPECT_EQ(S().drivers[i].road, 0);
    }
    EXPECT_EQ(S().drivers[first].mixEntry.words[0], EntryWord(0));
    EXPECT_EQ(S().drivers[second].mixEntry.words[0], EntryWord(1));
    EXPECT_EQ(reply.state, RequestStatus::kDone);
    EXPECT_EQ(reply.result, int64_t(S().firstEntityId + second));
    // The new drivers have no vehicle yet: the thinning keeps the alive one only.
    ASSERT_EQ(S().requestSpawned.count, 1u);
    EXPECT_EQ(S().requestSpawned.items[0], 150);

    // Off every road: nothing, and no reply.
    reply = {};
    S().spawnAt.placement.rows[3] = {35.0f, 0.5f, 40.0f, 1.0f};
    S().spawnAtCount = 1;
    const uint32_t free = S().driverFreeCount;
    S().SpawnAtRequests();
    EXPECT_EQ(S().driverFreeCount, free);
    EXPECT_EQ(reply.state, RequestStatus::kNone);
    EXPECT_EQ(S().spawnAtCount, 0u);
}

// A driver on road 0 at 2.0, its vehicle at (20, 0, 0) facing +x.
class TrafficHazardTest : public TrafficSpawnTest
{
protected:
    void SetUp() override
    {
        TrafficSpawnTest::SetUp();
        i = S().SpawnVehicle(Type(0), 0, 0, 2.0f);
        ASSERT_NE(i, TrafficSystem::kNoDriver);
        S().drivers[i].stateFlags &= uint8_t(~TrafficDriver::kNewOnLaneList);
        S().alive.Set(i);
        KoMathVPU::Matrix44& w = S().worldMatrices[i];
        w.rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
        w.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        w.rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
        w.rows[3] = {20.0f, 0.0f, 0.0f, 1.0f};
        S().motionStates[i].rows[3].w = 10.0f;
    }
    void Obstacle(Vector4 position, Vector4 velocity, uint32_t kind)
    {
        S().obstacleCount = 0;
        S().AddObstacle(position, 1.0f, velocity, {-1.0f, 0.0f, 0.0f, 0.0f}, kind);
    }
    uint16_t i = 0;
};

TEST_F(TrafficHazardTest, AnObjectInTheConeOrAPhysicalVehicleClosingInIsAHazard)
{
    struct Case
    {
        const char* name;
        Vector4 position;
        Vector4 velocity;
        uint32_t kind;
        bool hazard;
    } cases[] = {
        {"an object 10 m ahead, 5 m up: cosine 0.62", {30.0f, 5.0f, 0.0f, 1.0f}, {}, 0, false},
        {"an object 10 m ahead, 3 m up: cosine 0.80", {30.0f, 3.0f, 0.0f, 1.0f}, {}, 0, true},
        {"an object behind", {10.0f, 0.0f, 0.0f, 1.0f}, {}, 0, false},
        {"an object 201 m ahead", {221.0f, 0.0f, 0.0f, 1.0f}, {}, 0, false},
        // Lengthwise to the road the side offset counts half.
        {"an object along the road 6.5 m aside", {40.0f, 0.0f, 6.5f, 1.0f}, {}, 0, false},
        {"an object along the road 5.9 m aside", {40.0f, 0.0f, -5.9f, 1.0f}, {}, 0, true},
        {"a race car ahead is not looked at", {30.0f, 0.0f, 0.0f, 1.0f}, {}, 2, false},
        {"an object faster than 300 mph", {30.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 135.0f, 0.0f}, 0, false},
        {"a physical vehicle 20 m on, 5 m/s toward: 1.5 x 15 covers 20",
         {40.0f, 0.0f, 0.0f, 1.0f}, {-5.0f, 0.0f, 0.0f, 0.0f}, 3, true},
        {"the same 25 m on", {45.0f, 0.0f, 0.0f, 1.0f}, {-5.0f, 0.0f, 0.0f, 0.0f}, 3, false},
        {"one moving the same way never is", {25.0f, 0.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 0.0f, 0.0f}, 3, false},
        {"another player's physical vehicle", {25.0f, 0.0f, 0.0f, 1.0f}, {-5.0f, 0.0f, 0.0f, 0.0f}, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Obstacle(c.position, c.velocity, c.kind);
        EXPECT_EQ(S().CheckHazard(i), c.hazard);
    }

    // Across the road it counts whole.
    S().obstacleCount = 0;
    S().AddObstacle({40.0f, 0.0f, 3.5f, 1.0f}, 1.0f, {}, {0.0f, 0.0f, 1.0f, 0.0f}, 0);
    EXPECT_FALSE(S().CheckHazard(i)) << "3.5 m aside, crossing";
    S().obstacles[0].position.z = -2.9f;
    EXPECT_TRUE(S().CheckHazard(i)) << "2.9 m aside, crossing";

    // The nearest counting obstacle decides: a far placed object behind a near physical one
    // that drives away.
    S().obstacleCount = 0;
    S().AddObstacle({60.0f, 0.0f, 0.0f, 1.0f}, 1.0f, {}, {1.0f, 0.0f, 0.0f, 0.0f}, 0);
    S().AddObstacle({25.0f, 0.0f, 0.0f, 1.0f}, 1.0f, {3.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 3);
    EXPECT_FALSE(S().CheckHazard(i));
    S().obstacles[1].kind = 2;
    EXPECT_TRUE(S().CheckHazard(i)) << "the race car does not count, so the object wins";

    // Only an active, settled driver whose vehicle is alive and not physical.
    Obstacle({30.0f, 0.0f, 0.0f, 1.0f}, {}, 0);
    ASSERT_TRUE(S().CheckHazard(i));
    S().physical.Set(i);
    EXPECT_FALSE(S().CheckHazard(i));
    S().physical.Reset(i);
    S().alive.Reset(i);
    EXPECT_FALSE(S().CheckHazard(i));
    S().alive.Set(i);
    S().drivers[i].stateFlags |= TrafficDriver::kNewOnLaneList;
    EXPECT_FALSE(S().CheckHazard(i));
}

TEST_F(TrafficHazardTest, SensingAsksForAtMost15PromotionsAndTheListHolds58)
{
    // A placed object in front of the driver, physical vehicles for the rest of the list.
    S().placedPool.requests[0].zone = 0;
    S().alive.Set(TrafficLimits::kPlacedFirst);
    S().worldMatrices[TrafficLimits::kPlacedFirst].rows[3] = {30.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t r = 300; r < 370; ++r)
    {
        S().alive.Set(r);
        S().physical.Set(r);
        S().owners[r] = 3;
    }
    S().sensingRequestCount = 13;
    S().SenseDrivers(0, 200);
    EXPECT_EQ(S().obstacleCount, 58u) << "cut at its capacity";
    EXPECT_EQ(S().obstacles[0].kind, TrafficSystem::kObstaclePlaced) << "after the race cars";
    EXPECT_EQ(S().obstacles[1].kind, TrafficSystem::kObstacleOtherPhysical);
    ASSERT_EQ(S().sensingRequestCount, 14u);
    EXPECT_EQ(S().sensingRequests[13].vehicle, i);
    EXPECT_EQ(S().sensingRequests[13].mode, 7);
    S().sensingRequestCount = 15;
    S().SenseDrivers(0, 200);
    EXPECT_EQ(S().sensingRequestCount, 15u) << "a full list takes no more";
}

TEST_F(TrafficSpawnTest, TheRouteOffsetIsMeasuredAtThePointsDistanceAlongThePlannedRoads)
{
    TrafficDriver d{};
    d.zone = 0;
    d.road = 0;
    d.param = 9.0f;
    d.segment = 9;
    d.route[0] = {TrafficRouteEntry::kLaneChange, 1, 0, 0, 0};
    d.route[1] = {TrafficRouteEntry::kNextRoad, 0, 0, 1, 0};
    KoMathVPU::Matrix44 frame{};
    frame.rows[3] = {90.0f, 0.0f, 0.0f, 1.0f};
    const Vector4 forward{1.0f, 0.0f, 0.0f, 0.0f};
    const TrafficData& data = *S().GetData();
    struct Case
    {
        const char* name;
        Vector4 point;
        float offset;
        float centreX;
    } cases[] = {
        {"on the centre line ahead", {95.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 95.0f},
        {"1.5 m to the side, 25 m on past the lane change", {115.0f, 0.0f, 1.5f, 1.0f}, 1.5f, 115.04f},
        {"behind: looked up back on this road", {80.0f, 0.0f, -1.0f, 1.0f}, -1.0f, 79.95f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector4 centre;
        const float offset = TrafficJob::RouteLateralOffset(data, d, frame, forward, c.point, centre);
        EXPECT_NEAR(offset, c.offset, 1e-4f);
        EXPECT_NEAR(centre.x, c.centreX, 0.06f);
    }
    // An empty first entry ends the look-ahead: the point is placed at the road's end.
    d.route[0].kind = TrafficRouteEntry::kNone;
    Vector4 centre;
    TrafficJob::RouteLateralOffset(data, d, frame, forward, {115.0f, 0.0f, 0.0f, 1.0f}, centre);
    EXPECT_NEAR(centre.x, 99.99f, 1e-3f);
}

TEST(TrafficVehicleRecordTest, SetSpeedKeepsTheLateralPreference)
{
    TrafficVehicle v{};
    v.Reset();
    EXPECT_EQ(v.model, 0xFF);
    EXPECT_EQ(v.bindingMode, 0xFF);
    EXPECT_EQ(v.physicalDrivingMode, 0xFF);
    EXPECT_EQ(v.flags, 0);
    v.speedVector = {1.0f, 0.35f, 0.2f, 9.0f};
    TrafficVehicle::SetSpeed(v, {12.5f, -4.0f, -5.0f, -6.0f});
    EXPECT_EQ(v.speedVector.x, 12.5f);
    EXPECT_EQ(v.speedVector.y, 0.35f);
    EXPECT_EQ(v.speedVector.z, 0.2f);
    EXPECT_EQ(v.speedVector.w, 9.0f);
}
} // namespace traffic_spawn_paths_test

namespace traffic_spawn_paths_test
{
TEST_F(TrafficSpawnTest, ParkingSpotsAreOfferedByTheirChanceUnlessDisabled)
{
    // Zone 1: four spots: always, never, always but disabled, always with mix 0.
    TrafficZone* zone = const_cast<TrafficZone*>(S().GetData()->GetZone(1));
    uint8_t* spots = builder.Take<uint8_t>(4 * 80);
    const uint8_t chance[4] = {100, 0, 100, 100};
    const uint8_t flags[4] = {0, 0, 0x02, 0x04};
    for (uint32_t k = 0; k < 4; ++k)
    {
        spots[80 * k + 64] = 0;
        spots[80 * k + 66] = chance[k];
        spots[80 * k + 67] = flags[k];
    }
    zone->parkingSpots = spots;
    zone->parkingCount = 4;
    // No flow, so only the spots draw.
    builder.SetProfiles({{0.0f, 30.0f}, {0.0f, 40.0f}});
    TrafficObjectPool<TrafficLimits::kParked>& pool = S().parkedPool;
    const uint8_t first = pool.freeList[pool.freeCount - 1], second = pool.freeList[pool.freeCount - 2];
    TrafficRandom copy = S().randomA;
    S().PopulateZone(1);
    ASSERT_EQ(pool.freeCount, TrafficLimits::kParked - 2) << "spots 0 and 3 take slots from the top";
    const TrafficObjectRequest& a = pool.requests[first];
    const TrafficObjectRequest& b = pool.requests[second];
    EXPECT_EQ(a.zone, 1);
    EXPECT_EQ(a.index, 0);
    EXPECT_EQ(a.flags, 0x01);
    EXPECT_EQ(b.zone, 1);
    EXPECT_EQ(b.index, 3) << "flag bits above the two disable bits do not count";
    EXPECT_EQ(b.flags, 0x01);
    auto same = [](const DovResource::THandle& h, const TrafficResourceReference* t) {
        return std::memcmp(&h, t, sizeof h) == 0;
    };
    EXPECT_TRUE(same(b.resource, Type(0)) || same(b.resource, Type(1))) << "from the spot's mix";
    // One carry draw, a step per spot and a type step per offer.
    copy.NextFloat();
    for (uint32_t k = 0; k < 6; ++k)
        copy.Step();
    EXPECT_EQ(S().randomA.state, copy.state);

    // An empty free list drops the offers.
    pool.freeCount = 0;
    S().PopulateZone(1);
    EXPECT_EQ(pool.freeCount, 0u);
}
} // namespace traffic_spawn_paths_test
