/*
 * Checks the two throttle-derived calculators and the reset of DriveControls against hand-worked
 * values. ThrottleFixture keeps one response across steps, since spool, filtered throttle and
 * brake follower depend on the steps before. The wheelspin table can share one demand object
 * because each step overwrites both results.
 */
#include "vehicle/throttle_response.h"

#include "physics/rigid_body.h"

#include <gtest/gtest.h>

#include <cstring>

using KoMathVPU::Vector4;

using KoMathVPU::Vector4Splat;

namespace
{
DriveControls ThrottleControls(float steering, float throttle, float brake)
{
    DriveControls c;
    c.axes = Vector4{steering, throttle, 0.0f, 0.0f};
    c.brake = Vector4Splat<float>(brake);
    return c;
}

struct ThrottleFixture
{
    ThrottleResponseDefinition def;
    ThrottleResponse response;

    ThrottleFixture()
    {
        def.params = Vector4{0.05f, 0.5f, 0.01f, 1.0f}; // threshold, gain, decay, blend
        def.speedWindow = Vector4{5.0f, 10.0f, 30.0f, 40.0f};
        def.enabled = 1;
        // Bind comes second because Reset would clear the 0.7 it puts into w.
        response.Reset();
        response.Bind(&def, 0.7f);
    }

    void Step(float throttle, float brake = 0.0f, float speed = 0.0f, bool suspended = false)
    {
        response.Step(ThrottleControls(0.0f, throttle, brake), Vector4{}, Vector4Splat<float>(speed), 1.0f / 60.0f,
                      suspended);
    }
};
} // namespace

TEST(ThrottleResponseTest, SpoolBuildsDrainsAndStaysUnderThePedal)
{
    ThrottleFixture f;
    EXPECT_EQ(f.response.output.w, 0.7f);
    // Rising 0.2 a step: (0.2 - 0.05) * 0.5 - 0.01 = 0.065 a step.
    f.Step(0.2f);
    EXPECT_NEAR(f.response.spool, 0.065f, 1e-6f);
    EXPECT_NEAR(f.response.output.y, 0.065f, 1e-6f);
    f.Step(0.4f);
    EXPECT_NEAR(f.response.spool, 0.13f, 1e-6f);
    // Blend 1: the filtered throttle is the spool.
    EXPECT_NEAR(f.response.output.x, 0.13f, 1e-6f);
    // Held pedal: drains by the decay.
    f.Step(0.4f);
    EXPECT_NEAR(f.response.spool, 0.12f, 1e-6f);
    // A fast jump cannot lift the spool above the pedal.
    f.Step(1.0f);
    f.Step(1.0f);
    f.Step(0.1f);
    // The jump from 0.4 to 1 adds (0.6 - 0.05) x 0.5 - 0.01 = 0.265, giving 0.385, and the held
    // step takes off 0.01. The drop of 0.9 then takes off 0.46, so the spool is clamped to 0,
    // under the pedal's 0.1.
    EXPECT_LE(f.response.spool, 0.1f);
    // Released: drained to zero and held there.
    for (int i = 0; i < 5; ++i)
        f.Step(0.0f);
    EXPECT_EQ(f.response.spool, 0.0f);
    EXPECT_EQ(f.response.lastThrottle.x, 0.0f);
}

TEST(ThrottleResponseTest, BrakeFollowerAndSpeedWindow)
{
    ThrottleFixture f;
    // First step: rate = 1 * 0.001 - 0.0001.
    f.Step(0.0f, 1.0f);
    EXPECT_NEAR(f.response.brakeFollowerRate, 0.0009f, 1e-8f);
    EXPECT_NEAR(f.response.brakeFollower, 0.0009f, 1e-8f);
    f.Step(0.0f, 1.0f);
    // 0.9991 is the gap left after the first step, 1 - 0.0009; the rate adds to itself, giving
    // about 0.0018.
    EXPECT_NEAR(f.response.brakeFollowerRate, 0.0009f + 0.9991f * 0.001f - 0.0001f, 1e-7f);
    // Released: the follower comes back to 0 and its rate is reset there.
    for (int i = 0; i < 200; ++i)
        f.Step(0.0f, 0.0f);
    // After the release the rate turns negative only after some steps, so the follower first rises
    // a little further; 200 steps leave ample time for the way back.
    EXPECT_EQ(f.response.brakeFollower, 0.0f);
    EXPECT_EQ(f.response.brakeFollowerRate, 0.0f);

    // The window rises from 5 to 10 and falls from 30 to 40: 7.5 is halfway up, and 37.5 is three
    // quarters of the way down, leaving 0.25.
    const struct
    {
        float speed, window;
    } cases[] = {{0.0f, 0.0f},  {5.0f, 0.0f},   {7.5f, 0.5f},  {10.0f, 1.0f}, {20.0f, 1.0f},
                 {30.0f, 1.0f}, {37.5f, 0.25f}, {40.0f, 0.0f}, {80.0f, 0.0f}};
    for (const auto& k : cases)
    {
        f.Step(0.0f, 0.0f, k.speed);
        EXPECT_NEAR(f.response.output.z, k.window, 1e-6f) << k.speed;
    }
}

TEST(ThrottleResponseTest, SuspendedClearsOnlyItsLanes)
{
    ThrottleFixture f;
    f.Step(0.5f, 1.0f, 20.0f);
    f.Step(0.5f, 1.0f, 20.0f);
    const float spool = f.response.spool;
    const float filtered = f.response.output.x;
    // A follower still at zero would make the clearing checks below prove nothing.
    ASSERT_GT(f.response.brakeFollower, 0.0f);
    f.Step(1.0f, 1.0f, 20.0f, true);
    EXPECT_EQ(f.response.output.y, 0.0f);
    EXPECT_EQ(f.response.output.z, 0.0f);
    EXPECT_EQ(f.response.brakeFollower, 0.0f);
    EXPECT_EQ(f.response.brakeFollowerRate, 0.0f);
    EXPECT_EQ(f.response.spool, spool);
    EXPECT_EQ(f.response.output.x, filtered);
    EXPECT_EQ(f.response.output.w, 0.7f);
    // The pedal value 1 of the suspended step was not recorded, so the first step afterwards
    // measures its change from 0.5.
    EXPECT_EQ(f.response.lastThrottle.x, 0.5f);
}

TEST(ThrottleResponseTest, EmptySpeedWindowIsAStep)
{
    ThrottleFixture f;
    // Both ramps become steps at 0, so speed 3 gives 1 x (1 - 1) = 0; with the steps at 5 and 50
    // below, speed 20 gives 1 x (1 - 0) = 1.
    f.def.speedWindow = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    f.Step(0.0f, 0.0f, 3.0f);
    EXPECT_EQ(f.response.output.z, 0.0f);
    f.def.speedWindow = Vector4{5.0f, 5.0f, 50.0f, 50.0f};
    f.Step(0.0f, 0.0f, 20.0f);
    EXPECT_EQ(f.response.output.z, 1.0f);
}

TEST(WheelspinDemandTest, TermsAndCutOffs)
{
    WheelspinDefinition def;
    def.values = Vector4{10.0f, 0.5f, 0.8f, 0.1f}; // vf, k1, k2, k3
    def.enabled = 1;
    WheelspinDemand demand;
    demand.Bind(&def);
    RigidBody body;
    body.Reset();

    // Speed 13 costs (13 - 10) x 0.1, leaving 0.8 - 0.3 = 0.5, and -13 costs the same since the
    // magnitude counts. At -16.5 the formula would still give 0.15, so the 0 there shows the
    // reverse cut-off. For the launch value, half throttle at 4 m/s gives 2 x 0.5 - 0.2 x 4 = 0.2.
    const struct
    {
        float yaw, steering, throttle, speed;
        bool handbrake, suspended;
        float wheelspin, launch;
    } cases[] = {
        {0.0f, 0.0f, 0.5f, 0.0f, false, false, 0.4f, 1.0f},
        {0.0f, 0.0f, 0.5f, 4.0f, false, false, 0.4f, 0.2f},
        // Counter-steer: steering against the yaw raises the demand without throttle.
        {1.0f, -1.0f, 0.0f, 0.0f, false, false, 0.5f, 0.0f},
        {-1.0f, 1.0f, 0.0f, 0.0f, false, false, 0.5f, 0.0f},
        {1.0f, 1.0f, 0.0f, 0.0f, false, false, 0.0f, 0.0f},
        // Above vf the demand falls by k3 per m/s.
        {0.0f, 0.0f, 1.0f, 13.0f, false, false, 0.5f, 0.0f},
        {0.0f, 0.0f, 1.0f, -13.0f, false, false, 0.5f, 0.0f},
        {0.0f, 0.0f, 1.0f, -16.5f, false, false, 0.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 0.0f, false, false, 0.8f, 1.0f},
        {0.0f, 0.0f, 1.0f, 0.0f, true, false, 0.0f, 1.0f},
        {0.0f, 0.0f, 1.0f, 0.0f, false, true, 0.0f, 0.0f},
    };
    for (const auto& k : cases)
    {
        body.angularVelocity = Vector4{0.0f, k.yaw, 0.0f, body.angularVelocity.w};
        DriveControls c = ThrottleControls(k.steering, k.throttle, 0.0f);
        if (k.handbrake)
            c.handbrakeMask = KoMathVPU::Vector4Splat(~0u);
        demand.Step(c, body, Vector4Splat<float>(k.speed), 1.0f / 60.0f, k.suspended);
        EXPECT_NEAR(demand.wheelspin, k.wheelspin, 1e-5f) << k.yaw << " " << k.steering << " " << k.speed;
        EXPECT_NEAR(demand.launchSpin, k.launch, 1e-5f) << k.speed;
    }

    def.enabled = 0;
    // Enabled, these inputs would give 0.8 and 1, as the table's row for full throttle at rest
    // shows.
    demand.Step(ThrottleControls(0.0f, 1.0f, 0.0f), body, Vector4Splat<float>(0.0f), 1.0f / 60.0f, false);
    EXPECT_EQ(demand.wheelspin, 0.0f);
    EXPECT_EQ(demand.launchSpin, 0.0f);
}

TEST(DriveControlsTest, ResetLeavesNoDriverAndHoldsTheCar)
{
    DriveControls c = ThrottleControls(0.4f, 0.9f, 0.3f);
    c.handbrakeMask = KoMathVPU::Vector4Splat(~0u);
    c.controlByte = 5;
    c.Reset();
    uint32_t axes[4];
    uint32_t hold[4];
    // Copied into integers because lanes with all bits set are NaN as floats, and NaN compares
    // unequal even to itself.
    std::memcpy(axes, &c.axes, sizeof axes);
    std::memcpy(hold, &c.holdMask, sizeof hold);
    // (0, 0, all bits, all bits), then the fourth vector all bits.
    EXPECT_EQ(axes[0], 0u);
    EXPECT_EQ(axes[1], 0u);
    EXPECT_EQ(axes[2], 0xFFFFFFFFu);
    EXPECT_EQ(axes[3], 0xFFFFFFFFu);
    for (uint32_t lane : hold)
        EXPECT_EQ(lane, 0xFFFFFFFFu);
    EXPECT_EQ(c.Brake(), 0.0f);
    EXPECT_EQ(c.nitrous.x, 0.0f);
    EXPECT_FALSE(DriveControls::MaskSet(c.handbrakeMask));
    EXPECT_FALSE(DriveControls::MaskSet(c.ignitionMask));
    EXPECT_FALSE(DriveControls::MaskSet(c.nitrousButton));
    EXPECT_EQ(c.controlByte, 0);
}
