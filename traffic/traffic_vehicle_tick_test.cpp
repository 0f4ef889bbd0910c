/*
 * Drives a single driver over two short, joined roads and checks the steps of the slow tick one by
 * one, without running TickVehicles. The fixture builds the roads, and the tests set the driver's
 * fields by hand, call a method of the traffic system and compare the result with figures worked
 * out from the geometry. The table-driven tests reuse the same driver, so the loops set the fields
 * a case depends on again before the call. The last test looks at the release countdown instead,
 * with drivers of its own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "traffic/traffic_data_test_support.h"
#include "traffic/traffic_test_support.h"

namespace traffic_vehicle_tick_test
{
using KoMathVPU::Vector4;

// Zone 0: road 0 runs 40 m along x in four 10 m segments; road 1 goes on from its end for 50 m
// toward (0.6, 0, 0.8). Both roads are 30 mph.
class TrafficDrivingTest : public traffic_test::TrafficModuleFixture
{
protected:
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        TrafficData* data = builder.Build(1);
        builder.SetProfiles({{6.0f, 30.0f}});
        TrafficZone* zone = builder.AddZone(0, 2, 0, 0);
        auto* points = builder.Take<TrafficRoadPoint>(7);
        auto* lengths = builder.Take<float>(7);
        for (uint32_t i = 0; i < 5; ++i)
        {
            points[i] = Point(10.0f * float(i), 0.0f, 0.0f, 1.0f);
            lengths[i] = 10.0f * float(i);
        }
        for (uint32_t i = 0; i < 2; ++i)
        {
            // Road 1 starts where road 0 ends, at (40, 0), and runs to (70, 40): 30 and 40 m on
            // the axes make 50 m. Its lateral axis (-0.8, 0.6) is at right angles to the forward
            // (0.6, 0.8).
            points[5 + i] = Point(40.0f + 30.0f * float(i), 40.0f * float(i), -0.8f, 0.6f);
            lengths[5 + i] = 50.0f * float(i);
        }
        zone->points = points;
        zone->lengths = lengths;
        TrafficRoad* roads = builder.Roads(zone);
        roads[0].pointCount = 5;
        roads[0].length = 40.0f;
        // The roads share the zone's point and length arrays. Road 1 has its own entry 5 for the
        // place where road 0's entry 4 lies, and its lengths start again from 0.
        roads[1].firstPoint = 5;
        roads[1].pointCount = 2;
        roads[1].length = 50.0f;
        S().SetData(data);
        S().slowTickTime = 0.1f;
        TrafficDriverStart start{};
        start.profileSpeed = 30.0f;
        D().Init(start);
        // The driver faces along road 0, so the cosine with road 1 is 0.6, the figure the curve
        // and turning tests rely on.
        S().motionStates[kDriver].rows[1] = {1.0f, 0.0f, 0.0f, 0.0f};
    }
    // A road point of centre (x, z) with the lateral axis (ax, az), 4 m wide.
    static TrafficRoadPoint Point(float x, float z, float ax, float az)
    {
        return TrafficRoadPoint{{Vector4{x - 2.0f * ax, 0.0f, z - 2.0f * az, 1.0f},
                                 Vector4{x + 2.0f * ax, 0.0f, z + 2.0f * az, 1.0f}}};
    }
    TrafficDriver& D() { return S().drivers[kDriver]; }
    static constexpr uint32_t kDriver = 17;
    traffic_test::TrafficDataBuilder builder;
};

TEST_F(TrafficDrivingTest, TheAccelerationOfEachControlMode)
{
    // 30 mph is about 13.41 m/s. The curve factor is about 0.54, above the least factor of 0.5, so
    // the power itself is tested and not its lower bound.
    const float road = 30.0f * 0.44704f;
    const float curved = road * std::pow(0.6f, 1.2f);
    // In the curve cases the driver is 10 m along road 0, so the 40 m look-ahead ends 10 m into
    // road 1 and needs a planned road. From param 0 the same distance is just what road 0 holds,
    // and the route is not needed.
    struct Case
    {
        const char* name;
        uint8_t mode;
        float speed;
        float param;
        uint8_t nextKind;
        float distance;
        float target;
        float expected;
    } cases[] = {
        {"cruise toward the road speed", 6, 10.0f, 0.0f, 0, 0.0f, 0.0f, road - 10.0f},
        {"cruise braking is bounded", 6, 25.0f, 0.0f, 0, 0.0f, 0.0f, -8.0f},
        {"cruise slows for the road ahead", 6, 5.0f, 1.0f, 2, 0.0f, 0.0f, curved - 5.0f},
        {"no plan past the road: no curve", 6, 5.0f, 1.0f, 0, 0.0f, 0.0f, 8.0f},
        {"approach a stop", 4, 10.0f, 0.0f, 0, 10.0f, 0.0f, -5.0f},
        {"an emergency stop", 4, 10.0f, 0.0f, 0, 0.04f, 0.0f, -20.0f},
        {"6 cm on is no emergency: the target speed is held", 4, 10.0f, 0.0f, 0, 0.06f, 10.0f, 0.0f},
        {"approach bounded above", 5, 0.0f, 0.0f, 0, 10.0f, 20.0f, 8.0f},
        {"the target speed is capped at 500", 2, 499.0f, 0.0f, 0, 1000.0f, 600.0f, 0.4995f},
        {"mode 0", 0, 10.0f, 0.0f, 0, 10.0f, 0.0f, 0.0f},
        {"mode 7", 7, 10.0f, 0.0f, 0, 10.0f, 0.0f, 0.0f},
    };
    // Some of the expected figures are limits. Without a plan 13.41 - 5 = 8.41 is cut to 8, and
    // reaching 20 m/s from rest in 10 m would take 20 and is cut to 8 too. The capped target gives
    // (500² - 499²) / 2000 = 0.4995.
    for (const Case& c : cases)
    {
        D().controlMode = c.mode;
        D().speed = c.speed;
        D().param = c.param;
        // The segment must be the whole part of param, as AdvanceDriver leaves it, because
        // distances along the road are taken from both.
        D().segment = uint8_t(c.param);
        D().route[0] = {c.nextKind, 0, 0, 1, 0};
        D().controlDistance = c.distance;
        D().controlTargetSpeed = c.target;
        EXPECT_NEAR(S().DriverAcceleration(kDriver), c.expected, 2e-3f) << c.name;
    }
}

TEST_F(TrafficDrivingTest, ThePointAheadFollowsTheNextRoadOrFailsWhereThePlanEnds)
{
    // The driver is 10 m along road 0 with 30 m left. Looking 40 m on therefore lands 10 m into
    // road 1, at (40 + 6, 8).
    D().param = 1.0f;
    D().segment = 1;
    D().route[0] = {TrafficRouteEntry::kLaneChange, 1, 0, 0, 3};
    D().route[1] = {TrafficRouteEntry::kNextRoad, 0, 0, 1, 0};
    Vector4 centre;
    Vector4 direction;
    ASSERT_TRUE(S().FindPointAhead(kDriver, 40.0f, centre, direction)) << "a lane change is passed over";
    EXPECT_NEAR(centre.x, 46.0f, 1e-3f);
    EXPECT_NEAR(centre.z, 8.0f, 1e-3f);
    EXPECT_NEAR(direction.x, 0.6f, 1e-5f);
    EXPECT_NEAR(direction.z, 0.8f, 1e-5f);
    // 25 m on is still on road 0, at 35 m, so the route plays no part in this one.
    ASSERT_TRUE(S().FindPointAhead(kDriver, 25.0f, centre, direction));
    EXPECT_NEAR(centre.x, 35.0f, 1e-3f);
    // The lane change still stands in the first entry. By itself it cannot carry the walk past the
    // end of the road.
    D().route[1].kind = TrafficRouteEntry::kNone;
    EXPECT_FALSE(S().FindPointAhead(kDriver, 40.0f, centre, direction));
    // On road 1, 30 m in: the 20 m left of it hold a point 15 m on but not one 25 m on.
    D().road = 1;
    D().param = 0.6f;
    D().segment = 0;
    ASSERT_TRUE(S().FindPointAhead(kDriver, 15.0f, centre, direction));
    EXPECT_NEAR(centre.x, 40.0f + 0.6f * 45.0f, 1e-3f);
    EXPECT_FALSE(S().FindPointAhead(kDriver, 25.0f, centre, direction));
}

TEST_F(TrafficDrivingTest, TheSpeedStepStopsAtTheStopSpeedAndSetsTheBrakeLights)
{
    // The low speeds lie on both sides of the stop speed: 0.06 barely changes and is kept, while
    // 0.05 falls just below it and becomes 0. At 0.04 the short distance brings the full -20,
    // which would take the speed to -1.96 without the bound at 0.
    struct Case
    {
        const char* name;
        uint8_t mode;
        float speed;
        float distance;
        float target;
        float expected;
        bool brake;
    } cases[] = {
        {"braking", 4, 10.0f, 10.0f, 0.0f, 9.5f, true},
        {"never below 0", 4, 0.04f, 0.04f, 0.0f, 0.0f, true},
        {"above the stop speed", 4, 0.06f, 10.0f, 0.0f, 0.06f - 0.1f * 0.0036f / 20.0f, true},
        {"below the stop speed", 4, 0.05f, 10.0f, 0.0f, 0.0f, true},
        {"easing off at speed", 6, 13.45f, 0.0f, 0.0f, 13.45f + 0.1f * (30.0f * 0.44704f - 13.45f), false},
        {"accelerating slowly", 6, 1.0f, 0.0f, 0.0f, 1.8f, false},
        {"holding a low speed", 4, 2.0f, 10.0f, 2.0f, 2.0f, true},
    };
    for (const Case& c : cases)
    {
        D().controlMode = c.mode;
        D().speed = c.speed;
        D().controlDistance = c.distance;
        D().controlTargetSpeed = c.target;
        // The brake bit starts out opposite to the expected result, so a step that leaves it alone
        // fails. The 0x10 bit stands for the other flags, which must survive.
        D().stateFlags = c.brake ? 0x10 : 0x11;
        // Taken before the step, because UpdateDriverSpeed changes the speed this value depends
        // on.
        const float a = S().DriverAcceleration(kDriver);
        S().UpdateDriverSpeed(kDriver);
        EXPECT_NEAR(D().speed, c.expected, 1e-5f) << c.name;
        EXPECT_EQ(D().lastSpeed, c.speed) << c.name;
        EXPECT_EQ(D().lastAcceleration, a) << c.name;
        EXPECT_EQ(D().stateFlags, c.brake ? 0x11 : 0x10) << c.name;
    }
}

TEST_F(TrafficDrivingTest, AdvancingAlongSegmentsRoadsAndTheRouteFrame)
{
    // AdvanceDriver moves on to another road only if its zone is in the loaded list, even when it
    // is the driver's present zone.
    S().loadedZones = {{0}, 1};
    TrafficRoad* roads = builder.Roads(const_cast<TrafficZone*>(S().GetData()->GetZone(0)));
    // With the other successors cleared, road 1 is the one road the junction choice can give, so
    // the outcome does not depend on a random draw.
    for (uint32_t k = 0; k < 3; ++k)
        roads[0].successorRoads[k] = roads[1].successorRoads[k] = TrafficRoad::kNoRoad;
    roads[0].successorRoads[0] = 1;
    roads[0].successorZones[0] = 0;
    // At 0.1 s a tick, 60 m/s is 6 m: 4.99 to the segment's end and 1.01 beyond, hence 3.101.
    // Braking from 1 m/s at -5 covers 0.075 m, or 0.0075 of a 10 m segment. The last case moves 10
    // m, of which 5.01 m fall on the 50 m road.
    struct Case
    {
        const char* name;
        float param;
        float speed;
        float acceleration;
        float expected;
        uint8_t road;
        bool changed;
    } cases[] = {
        {"into the next segment", 2.5f, 60.0f, 0.0f, 3.101f, 0, false},
        {"braking over a tick", 0.5f, 1.0f, -5.0f, 0.5075f, 0, false},
        {"braking to a stop before the tick ends", 0.5f, 0.2f, -5.0f, 0.5f, 0, false},
        {"onto the road the junction choice gives", 3.5f, 100.0f, 0.0f, 5.01f / 50.0f, 1, true},
    };
    for (const Case& c : cases)
    {
        TrafficDriverStart start{};
        start.param = c.param;
        start.profileSpeed = 30.0f;
        D().Init(start);
        D().lastSpeed = D().speed = c.speed;
        D().lastAcceleration = c.acceleration;
        // A position that is on neither road, so that finding it in row 3 afterwards shows that
        // the old position was saved before the new one was written.
        S().motionStates[kDriver].rows[0] = {1.0f, 2.0f, 3.0f, 1.0f};
        S().motionStates[kDriver].rows[1] = {1.0f, 0.0f, 0.0f, 0.0f};
        const TrafficZone* zone = S().GetData()->GetZone(0);
        const TrafficRoad* road = &zone->roads.Get()[0];
        S().AdvanceDriver(kDriver, zone, road);
        EXPECT_NEAR(D().param, c.expected, 1e-5f) << c.name;
        EXPECT_EQ(D().segment, uint8_t(c.expected)) << c.name;
        EXPECT_EQ(D().road, c.road) << c.name;
        // The caller's road pointer must follow the driver, as TickVehicles goes on to use the
        // rebound zone and road.
        EXPECT_EQ(road, &zone->roads.Get()[c.road]) << c.name;
        EXPECT_EQ((D().stateFlags & TrafficDriver::kRoadChanged) != 0, c.changed) << c.name;
        EXPECT_EQ(D().releaseFlags, TrafficDriver::kActive) << c.name;
        const KoMathVPU::Matrix44& frame = S().motionStates[kDriver];
        EXPECT_EQ(frame.rows[3].x, 1.0f) << c.name;
        EXPECT_EQ(frame.rows[3].z, 3.0f) << c.name;
        EXPECT_EQ(frame.rows[3].w, c.speed) << c.name;
        EXPECT_EQ(frame.rows[1].w, c.acceleration) << c.name;
    }
    // The last case ends 5.01 m along road 1, whose forward is (0.6, 0, 0.8): the frame's forward
    // turns 40 % of the 53.13 degrees on the sphere.
    const KoMathVPU::Matrix44& frame = S().motionStates[kDriver];
    EXPECT_NEAR(frame.rows[0].x, 40.0f + 0.6f * 5.01f, 1e-3f);
    EXPECT_NEAR(frame.rows[0].z, 0.8f * 5.01f, 1e-3f);
    // About 21.25 degrees. Being within the plane of x and z, the turned forward is just the
    // cosine and sine of this angle.
    const float turned = 0.4f * std::acos(0.6f);
    EXPECT_NEAR(frame.rows[1].x, std::cos(turned), 1e-5f);
    EXPECT_NEAR(frame.rows[1].z, std::sin(turned), 1e-5f);
    EXPECT_NEAR(frame.rows[2].x, -0.8f, 1e-5f);
    EXPECT_EQ(D().stopMarker, 254);
    EXPECT_EQ(D().recentPoints[D().NewestRecentSlot()], 5) << "road 1's first point";
}

TEST_F(TrafficDrivingTest, APlannedNextRoadIsTakenAndADeadEndOrUnloadedZoneReleases)
{
    S().loadedZones = {{0}, 1};
    // No road has a successor at first, so the planned entry is the one way to road 1 and a driver
    // without a plan meets a dead end.
    TrafficRoad* roads = builder.Roads(const_cast<TrafficZone*>(S().GetData()->GetZone(0)));
    for (uint32_t k = 0; k < 3; ++k)
        roads[0].successorRoads[k] = roads[1].successorRoads[k] = TrafficRoad::kNoRoad;
    // Init puts the driver back in use after a release in an earlier step, and no route is planned
    // here, so the junction choice decides.
    const auto advance = [&](uint8_t onRoad, float param, float speed) {
        TrafficDriverStart start{};
        start.road = onRoad;
        start.param = param;
        start.roadFirstPoint = onRoad == 0 ? 0 : 5;
        D().Init(start);
        D().lastSpeed = speed;
        const TrafficZone* zone = S().GetData()->GetZone(0);
        const TrafficRoad* road = &zone->roads.Get()[onRoad];
        S().AdvanceDriver(kDriver, zone, road);
    };
    {
        const TrafficRouteEntry planned[2] = {{TrafficRouteEntry::kLaneChange, 1, 0, 0, 2},
                                              {TrafficRouteEntry::kNextRoad, 2, 0, 1, 0}};
        TrafficDriverStart start{};
        start.param = 3.5f;
        D().Init(start);
        D().route[0] = planned[0];
        D().route[1] = planned[1];
        // Cleared so that the flags checked below must come from the advance itself.
        D().stateFlags = 0;
        D().lastSpeed = 100.0f;
        const TrafficZone* zone = S().GetData()->GetZone(0);
        const TrafficRoad* road = &zone->roads.Get()[0];
        S().AdvanceDriver(kDriver, zone, road);
    }
    EXPECT_EQ(D().road, 1) << "the lane change is dropped, the planned road taken";
    EXPECT_EQ(D().lastTurn, 2);
    EXPECT_EQ(D().route[0].kind, TrafficRouteEntry::kNone);
    EXPECT_EQ(D().stateFlags & (TrafficDriver::kPlanRoute | TrafficDriver::kRoadChanged), 0x18);

    S().delayedDriverCount = 0;
    // 300 m/s is 30 m in the tick, with 25 m of road 1 left, so the driver runs off its end.
    advance(1, 0.5f, 300.0f);
    EXPECT_EQ(D().releaseFlags, TrafficDriver::kDelayedFree) << "a dead end";
    EXPECT_NE(D().stateFlags & TrafficDriver::kRemovedFromLaneLists, 0);
    ASSERT_EQ(S().delayedDriverCount, 1u);
    EXPECT_EQ(S().delayedDrivers[0].item, kDriver);
    EXPECT_EQ(S().delayedDrivers[0].left, 5);

    // Road 0 gets its successor back, which leaves the empty list of loaded zones as the reason
    // for the release.
    roads[0].successorRoads[0] = 1;
    roads[0].successorZones[0] = 0;
    S().loadedZones.count = 0;
    advance(0, 3.5f, 100.0f);
    EXPECT_EQ(D().releaseFlags, TrafficDriver::kDelayedFree) << "the next zone is not loaded";
    // The release comes before the road fields are switched, so the driver still names the road it
    // was on.
    EXPECT_EQ(D().road, 0);
}

TEST_F(TrafficDrivingTest, ReleasedDriversGoBackToTheFreeStackFiveTicksLater)
{
    S().delayedDriverCount = 0;
    S().driverFreeCount = 0;
    for (uint32_t i : {4u, 9u})
    {
        S().drivers[i].Init({});
        S().activeDrivers.Set(i);
        S().ReleaseDriver(i);
        EXPECT_FALSE(S().activeDrivers.Test(i));
    }
    // A second release of a driver that is still waiting must not add it again, or its index would
    // reach the free list twice.
    S().ReleaseDriver(4);
    EXPECT_EQ(S().delayedDriverCount, 2u) << "already on the list";
    for (uint32_t tick = 0; tick < 2; ++tick)
        S().AdvanceDelayedFree();
    // Driver 6 joins two ticks late and sees three of the five countdown steps, so 5 - 3 = 2 are
    // left at the end.
    S().drivers[6].Init({});
    S().ReleaseDriver(6);
    for (uint32_t tick = 2; tick < 4; ++tick)
        S().AdvanceDelayedFree();
    // Four ticks have passed for drivers 4 and 9, one short of the five they wait.
    EXPECT_EQ(S().driverFreeCount, 0u);
    S().AdvanceDelayedFree();
    ASSERT_EQ(S().driverFreeCount, 2u);
    // They come out in the order of release, and removing both in one call shows that closing the
    // gap does not skip the entry that moves up.
    EXPECT_EQ(S().driverFreeList[0], 4);
    EXPECT_EQ(S().driverFreeList[1], 9);
    EXPECT_EQ(S().drivers[4].releaseFlags, 0);
    ASSERT_EQ(S().delayedDriverCount, 1u);
    EXPECT_EQ(S().delayedDrivers[0].item, 6);
    EXPECT_EQ(S().delayedDrivers[0].left, 2);
}
} // namespace traffic_vehicle_tick_test
