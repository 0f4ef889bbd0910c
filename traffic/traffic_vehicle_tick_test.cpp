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
            points[5 + i] = Point(40.0f + 30.0f * float(i), 40.0f * float(i), -0.8f, 0.6f);
            lengths[5 + i] = 50.0f * float(i);
        }
        zone->points = points;
        zone->lengths = lengths;
        TrafficRoad* roads = builder.Roads(zone);
        roads[0].pointCount = 5;
        roads[0].length = 40.0f;
        roads[1].firstPoint = 5;
        roads[1].pointCount = 2;
        roads[1].length = 50.0f;
        S().SetData(data);
        S().slowTickTime = 0.1f;
        TrafficDriverStart start{};
        start.profileSpeed = 30.0f;
        D().Init(start);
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
    const float road = 30.0f * 0.44704f;
    const float curved = road * std::pow(0.6f, 1.2f);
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
        {"approach bounded above", 5, 0.0f, 0.0f, 0, 10.0f, 20.0f, 8.0f},
        {"the target speed is capped at 500", 2, 499.0f, 0.0f, 0, 1000.0f, 600.0f, 0.4995f},
        {"mode 0", 0, 10.0f, 0.0f, 0, 10.0f, 0.0f, 0.0f},
        {"mode 7", 7, 10.0f, 0.0f, 0, 10.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        D().controlMode = c.mode;
        D().speed = c.speed;
        D().param = c.param;
        D().segment = uint8_t(c.param);
        D().route[0] = {c.nextKind, 0, 0, 1, 0};
        D().controlDistance = c.distance;
        D().controlTargetSpeed = c.target;
        EXPECT_NEAR(S().DriverAcceleration(kDriver), c.expected, 2e-3f) << c.name;
    }
}

TEST_F(TrafficDrivingTest, ThePointAheadFollowsTheNextRoadOrFailsWhereThePlanEnds)
{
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
    ASSERT_TRUE(S().FindPointAhead(kDriver, 25.0f, centre, direction));
    EXPECT_NEAR(centre.x, 35.0f, 1e-3f);
    D().route[1].kind = TrafficRouteEntry::kNone;
    EXPECT_FALSE(S().FindPointAhead(kDriver, 40.0f, centre, direction));
}

TEST_F(TrafficDrivingTest, TheSpeedStepStopsAtTheStopSpeedAndSetsTheBrakeLights)
{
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
        D().stateFlags = c.brake ? 0x10 : 0x11;
        const float a = S().DriverAcceleration(kDriver);
        S().UpdateDriverSpeed(kDriver);
        EXPECT_NEAR(D().speed, c.expected, 1e-5f) << c.name;
        EXPECT_EQ(D().lastSpeed, c.speed) << c.name;
        EXPECT_EQ(D().lastAcceleration, a) << c.name;
        EXPECT_EQ(D().stateFlags, c.brake ? 0x11 : 0x10) << c.name;
    }
}
} // namespace traffic_vehicle_tick_test
