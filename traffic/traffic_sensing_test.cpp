#include <gtest/gtest.h>

#include <cfloat>

#include "traffic/traffic_data_test_support.h"
#include "traffic/traffic_test_support.h"

namespace traffic_sensing_test
{
// One zone of one 30 mph road.
class TrafficControlTest : public traffic_test::TrafficModuleFixture
{
protected:
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        TrafficData* data = builder.Build(1);
        builder.SetProfiles({{6.0f, 30.0f}});
        builder.AddZone(0, 1, 0, 0);
        S().SetData(data);
        S().globalSpeedScale = 1.0f;
        S().drivers[kDriver].Init({});
        S().drivers[kDriver].personality = 0.4f;
        S().drivers[kLeader].Init({});
        S().sensing[kDriver] = {0xFFFF, 0xFF, 0, {FLT_MAX, FLT_MAX, FLT_MAX}};
    }
    TrafficDriver& D() { return S().drivers[kDriver]; }
    static constexpr uint32_t kDriver = 23;
    static constexpr uint16_t kLeader = 141;
    traffic_test::TrafficDataBuilder builder;
};

TEST_F(TrafficControlTest, StopFollowOrCruiseByTheControllersActivations)
{
    const float desired = 30.0f * 0.44704f;
    struct Case
    {
        const char* name;
        float stop;
        float gap;
        float closing;
        float speed;
        float leaderSpeed;
        uint8_t mode;
        float target;
        float distance;
    } cases[] = {
        // Stop activation 1.0; follow 1.0 is not above 1.05.
        {"a red marker 3 m on beats a leader 10 m on", 3.0f, 10.0f, 0.0f, 8.0f, 7.0f, 4, 0.0f, 3.0f - 0.4f},
        // Stop (5 - 30) / (3 - 30) = 0.926, best 0.976; follow 1.0.
        {"at 5 m the leader is followed", 5.0f, 10.0f, 0.0f, 8.0f, 7.0f, 5, 7.0f, 10.0f},
        {"follow: 0.65 x gap above both speeds", FLT_MAX, 14.0f, 0.5f, 8.0f, 7.0f, 5, 9.1f, 14.0f},
        {"follow: never above the road's speed", FLT_MAX, 14.0f, 0.5f, 20.0f, 19.0f, 5, desired, 14.0f},
        {"no stop point, no leader", FLT_MAX, FLT_MAX, FLT_MAX, 8.0f, 7.0f, 6, desired, FLT_MAX},
        // Gap 31: follow (31 - 35) / (15 - 35) = 0.2; cruise 0.2 is not above 0.25.
        {"a far leader, activation 0.2", FLT_MAX, 31.0f, 0.0f, 8.0f, 3.0f, 5, desired, 31.0f},
        // Gap 33: follow 0.1; cruise 0.2 beats 0.15.
        {"a farther leader: cruise", FLT_MAX, 33.0f, 0.0f, 8.0f, 3.0f, 6, desired, FLT_MAX},
        // Closing -3.5 m/s is half in the leaving set: follow min(1, 0.5).
        {"a leader pulling away: 0.5", FLT_MAX, 10.0f, -3.5f, 8.0f, 11.5f, 5, 8.0f, 10.0f},
        // Stop 28: (28 - 30) / (3 - 30) = 0.074; cruise 0.2 wins.
        {"a marker 28 m on", 28.0f, FLT_MAX, FLT_MAX, 8.0f, 7.0f, 6, desired, FLT_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        D().speed = c.speed;
        S().drivers[kLeader].speed = c.leaderSpeed;
        S().sensing[kDriver].leader = c.gap == FLT_MAX ? 0xFFFF : kLeader;
        S().sensing[kDriver].values[0] = 12.5f;
        S().ChooseControl(kDriver, c.stop, c.gap, c.closing);
        EXPECT_EQ(S().sensing[kDriver].mode, c.mode);
        EXPECT_FLOAT_EQ(S().sensing[kDriver].values[1], c.target);
        EXPECT_FLOAT_EQ(S().sensing[kDriver].values[2], c.distance);
        EXPECT_EQ(S().sensing[kDriver].values[0], 12.5f) << "the leader distance stays";
    }
}

TEST_F(TrafficControlTest, ALeaderWithin2MetresGetsTheFollowerReleased)
{
    struct Case
    {
        const char* name;
        uint16_t leader;
        float dx;
        float dz;
        bool released;
    } cases[] = {
        {"1.9 m", kLeader, 1.9f, 0.0f, true},
        {"2.1 m", kLeader, 0.0f, 2.1f, false},
        {"1.2, 1.5: 1.92 m", kLeader, 1.2f, 1.5f, true},
        {"no leader", 0xFFFF, 0.1f, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        D().releaseFlags = TrafficDriver::kActive;
        S().sensing[kDriver].leader = c.leader;
        S().motionStates[kDriver].rows[0] = {30.0f, 2.0f, -7.0f, 1.0f};
        S().motionStates[kLeader].rows[0] = {30.0f + c.dx, 2.0f, -7.0f + c.dz, 1.0f};
        S().CheckLeaderOverlap(kDriver);
        EXPECT_EQ(D().releaseFlags, c.released ? 0x05 : 0x01);
    }
}
} // namespace traffic_sensing_test
