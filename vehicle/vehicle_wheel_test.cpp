#include "vehicle/vehicle_wheel.h"

#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "vehicle/suspension_definition.h"
#include "vehicle/tyre_model.h"

#include <gtest/gtest.h>

#include <cmath>

using KoMathVPU::Vector4;

using KoMathVPU::Vector4Splat;

namespace
{
// A car at rest on flat ground with one wheel set up; the tyre peaks at slip 10 mph.
struct WheelFixture
{
    TyreContactValues contact{0.0f, 2.0f, 0.0f, 3.0f, 20.0f, 0.25f};
    TyreGripValues grip{1.0f, 0.5f, 0.0f, 0.0f, 10.0f, 40.0f};
    TyreAttributeRecord record{&contact, &grip};
    TyreModel tyre;
    SuspensionDefinition suspension;
    RigidBody chassis;
    RigidBody wheelBody;
    PhysicsShape shape;
    uint32_t emitter[2] = {};
    VehicleWheel wheel;

    WheelFixture()
    {
        tyre.Reset();
        tyre.attributes = &record;
        suspension.firstCurves[0][11] = 0.2f;
        chassis.Reset();
        wheelBody.Reset();
        chassis.position = Vector4{10.0f, 1.0f, 0.0f, 1.0f};
        wheelBody.position = Vector4{11.0f, 0.5f, 2.0f, 1.0f};
        shape.InitCylinder();
        shape.dimensions = Vector4{0.35f, 0.12f, 0.0f, 0.0f};
        wheel.Reset();
        wheel.Setup(&chassis, &wheelBody, &shape, &suspension, &tyre, emitter);
        // Special ground: the floors on normal ground don't mask the values under test.
        wheel.contactSurface = 2;
    }

    void Evaluate(uint32_t index = 2, bool drift = false, float driftValue = 0.0f, bool hold = false,
                  bool forceSkid = false)
    {
        wheel.EvaluateTyreContact(1.0f / 60.0f, Vector4Splat<float>(1.0f), Vector4{0.0f, 0.0f, 0.3f, 0.0f},
                                  Vector4Splat<float>(driftValue), hold, drift, forceSkid, index);
    }
};
} // namespace

TEST(VehicleWheelTest, ResetClearAndSetup)
{
    WheelFixture f;
    EXPECT_EQ(f.wheel.chassis, &f.chassis);
    EXPECT_EQ(f.wheel.emitterRecord, f.emitter);
    EXPECT_NEAR(f.wheel.restPosition.x, 1.0f, 1e-6f);
    EXPECT_NEAR(f.wheel.restPosition.y, -0.5f, 1e-6f);
    EXPECT_NEAR(f.wheel.restPosition.z, 2.0f, 1e-6f);
    EXPECT_EQ(f.wheel.frame[0].x, 1.0f);
    EXPECT_EQ(f.wheel.frame[3].w, 1.0f);

    f.wheel.frame[3] = Vector4{5.0f, 6.0f, 7.0f, 1.0f};
    f.wheel.effectLevels = Vector4{0.1f, 0.2f, 0.3f, 0.4f};
    f.wheel.skidState.z = 0.9f;
    f.wheel.contactState = 3;
    f.wheel.probeFlag = 1;
    f.wheel.touching = 1;
    f.wheel.geometry = Vector4{1.0f, 2.0f, 3.0f, 4.0f};
    f.wheel.Clear();
    EXPECT_EQ(f.wheel.frame[3].x, 5.0f);
    EXPECT_EQ(f.wheel.effectLevels.w, 0.4f);
    EXPECT_EQ(f.wheel.skidState.z, 0.0f);
    EXPECT_EQ(f.wheel.contactState, 0u);
    EXPECT_EQ(f.wheel.probeFlag, 0);
    EXPECT_EQ(f.wheel.touching, 0);
    EXPECT_EQ(f.wheel.body, nullptr);
    EXPECT_EQ(f.wheel.geometry.x, 0.0f);
    EXPECT_EQ(f.wheel.geometry.y, 2.0f); // solver lanes belong to the per-wheel update

    f.wheel.Reset();
    EXPECT_EQ(f.wheel.frame[3].x, 0.0f);
    EXPECT_EQ(f.wheel.frame[3].w, 1.0f);
    EXPECT_EQ(f.wheel.effectLevels.w, 0.0f);
}

TEST(VehicleWheelTest, SetContactNeedsUpwardNormal)
{
    WheelFixture f;
    const Vector4 point{1.0f, 2.0f, 3.0f, 0.0f};
    const Vector4 position{4.0f, 5.0f, 6.0f, 0.0f};
    f.wheel.SetContact(1, point, position, Vector4{0.0f, 0.5f, 0.866f, 0.0f}, 0x300);
    EXPECT_EQ(f.wheel.touching, 0);
    EXPECT_EQ(f.wheel.contactSurface, 0x300u);
    EXPECT_EQ(f.wheel.contactPoint.z, 3.0f);
    EXPECT_EQ(f.wheel.contactPosition.y, 5.0f);
    f.wheel.SetContact(1, point, position, Vector4{0.0f, 0.51f, 0.0f, 0.0f});
    EXPECT_EQ(f.wheel.touching, 1);
    EXPECT_EQ(f.wheel.contactSurface, 0x300u);
    EXPECT_EQ(f.wheel.contactNormal.y, 0.51f);
}

TEST(VehicleWheelTest, Accessors)
{
    WheelFixture f;
    f.wheelBody.localInverseInertia = Vector4{0.5f, 1.0f, 1.0f, 0.0f};
    EXPECT_NEAR(Vehicle::GetInertiaX(f.wheel).z, 2.0f, 1e-5f);
    EXPECT_EQ(Vehicle::GetInverseInertiaX(f.wheel).w, 0.5f);
    EXPECT_EQ(Vehicle::GetShapeRadius(f.wheel).y, 0.35f);
    EXPECT_NEAR(Vehicle::GetShapeLength(f.wheel).x, 0.24f, 1e-6f);
    EXPECT_EQ(Vehicle::GetBodyPosition(f.wheel).z, 2.0f);
    EXPECT_EQ(Vehicle::GetTransform(f.wheel).rows[3].x, 11.0f);
    EXPECT_EQ(Vehicle::GetTransform(f.wheel).rows[0].x, 1.0f);

    // Spinning about its axle, with some rotation about another axis too.
    f.wheelBody.angularVelocity = Vector4{12.0f, 3.0f, 0.0f, f.wheelBody.angularVelocity.w};
    EXPECT_NEAR(Vehicle::GetAngularSpeedAboutRightAxis(f.wheel).w, 12.0f, 1e-6f);

    Vehicle::SetBodyLinearVelocity(f.wheel, Vector4{1.0f, 2.0f, 3.0f, 0.0f});
    EXPECT_EQ(Vehicle::GetLinearVelocity(f.wheel).y, 2.0f);
    // Beyond the speed limit the body stops instead.
    Vehicle::SetBodyLinearVelocity(f.wheel, Vector4{1000.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(Vehicle::GetLinearVelocity(f.wheel).x, 0.0f);

    // Axle torque 4 over 0.5 s with inverse inertia 0.5 about x: +1 rad/s.
    f.wheelBody.angularVelocity = Vector4{0.0f, 0.0f, 0.0f, f.wheelBody.angularVelocity.w};
    f.wheelBody.SetLocalInverseInertiaAndUpdate(Vector4{0.5f, 1.0f, 1.0f, 0.0f});
    Vehicle::ApplyAxleTorque(f.wheel, Vector4{4.0f, 0.0f, 0.0f, 0.0f}, Vector4Splat<float>(0.5f));
    EXPECT_NEAR(f.wheelBody.angularVelocity.x, 1.0f, 1e-5f);
    EXPECT_EQ(f.wheelBody.torque.x, 0.0f);
}

TEST(VehicleWheelTest, EffectValues)
{
    WheelFixture f;
    // At rest: effect1 is 0 whatever the contact value.
    f.wheel.slipState = Vector4{0.0f, 0.0f, 0.9f, 0.0f};
    f.wheel.geometry = Vector4{0.0f, 1.2f, 1.0f, 0.1f};
    f.Evaluate();
    EXPECT_EQ(f.wheel.effectLevels.x, 0.0f);

    // Sliding sideways: effect1 = |c| - 0.2; effect3 from effect1 0.7.
    f.wheel.geometry = Vector4{0.0f, 1.0f, 1.0f, 7.5f};
    f.Evaluate();
    EXPECT_NEAR(f.wheel.effectLevels.x, 0.7f, 1e-6f);
    EXPECT_NEAR(f.wheel.effectLevels.y, 0.5f, 1e-6f);
    EXPECT_NEAR(f.wheel.tyreState.y, 0.6f + 0.4f * (0.4f / 0.7f), 1e-5f);
    EXPECT_EQ(f.wheel.tyreState.z, 0.3f);
    EXPECT_NEAR(f.wheel.effectLevels.z, 0.7f, 1e-6f);
    EXPECT_EQ(f.wheel.inContact, 1);
    // A negative contact value gives no effect3.
    f.wheel.slipState.z = -0.9f;
    f.Evaluate();
    EXPECT_EQ(f.wheel.tyreState.y, 0.0f);

    // Load fraction: load 1 between 0 and 2 squared.
    f.wheel.slipState = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    f.Evaluate();
    EXPECT_NEAR(f.wheel.tyreState.x, 0.25f, 1e-6f);

    // Grip 1.0 at slip 10 mph: contact 0.55, smoke 0.75.
    f.wheel.geometry = Vector4{0.0f, 10.0f / 2.2369363f, 10.0f / 2.2369363f, 0.0f};
    f.wheel.slipState = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    f.Evaluate();
    EXPECT_NEAR(f.wheel.skidState.z, 1.0f, 1e-4f);
    EXPECT_NEAR(f.wheel.effectLevels.z, 0.55f, 1e-4f);
    EXPECT_NEAR(f.wheel.effectLevels.w, 0.75f, 1e-4f);

    // Levels not above 0.1 are stored as 0 with their flags clear.
    f.wheel.geometry = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    f.Evaluate();
    EXPECT_EQ(f.wheel.effectLevels.z, 0.0f);
    EXPECT_EQ(f.wheel.effectLevels.w, 0.0f);
    EXPECT_EQ(f.wheel.inContact, 0);
    EXPECT_EQ(f.wheel.smokeEnabled, 0);

    // Normal ground lifts the contact level to 0.5; a spinning wheel smokes at 0.8.
    f.wheel.contactSurface = 0;
    f.wheelBody.angularVelocity = Vector4{2.5f, 0.0f, 0.0f, f.wheelBody.angularVelocity.w};
    f.Evaluate();
    EXPECT_EQ(f.wheel.effectLevels.z, 0.5f);
    EXPECT_NEAR(f.wheel.effectLevels.w, 0.8f, 1e-6f);
}

TEST(VehicleWheelTest, DriftingCarFrontAndRear)
{
    WheelFixture f;
    f.wheel.geometry = Vector4{0.0f, 1.0f, 1.0f, 15.0f};
    for (uint32_t index : {0u, 1u})
    {
        f.Evaluate(index, true, 0.125f);
        EXPECT_EQ(f.wheel.effectLevels.y, 0.0f) << index;
        EXPECT_EQ(f.wheel.effectLevels.z, 0.0f) << index;
        EXPECT_EQ(f.wheel.effectLevels.w, 0.0f) << index;
    }
    f.wheel.geometry = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    const struct
    {
        float drift, smoke;
    } rear[] = {{0.0f, 0.0f}, {0.05f, 0.4f}, {0.125f, 1.0f}, {0.5f, 1.0f}};
    for (uint32_t index : {2u, 3u})
        for (const auto& k : rear)
        {
            f.Evaluate(index, true, k.drift);
            EXPECT_NEAR(f.wheel.effectLevels.w, k.smoke, 1e-6f) << index << " " << k.drift;
        }
    // Not drifting: the drift value does nothing.
    f.Evaluate(2, false, 0.5f);
    EXPECT_EQ(f.wheel.effectLevels.w, 0.0f);
}

TEST(VehicleWheelTest, SkidStateMachine)
{
    // Slip speeds: 0 none; 1 gives grip and no skid; fast gives a skid when loaded.
    enum Slip
    {
        kStill,
        kGripping,
        kFast
    };
    const struct
    {
        uint32_t from;
        Slip slip;
        float load;  // above 3 is over the contact limit
        bool hold;
        float c;     // 0.9 with a sliding wheel gives an active effect3
        uint32_t to;
    } cases[] = {
        {0, kStill, 0.0f, false, 0.0f, 0},
        {0, kStill, 0.0f, true, 0.0f, 3},
        {0, kGripping, 0.0f, true, 0.0f, 2},
        {0, kGripping, 0.0f, true, 0.9f, 4},
        {0, kFast, 4.0f, false, 0.0f, 2}, // a fast slip also grips: the grip test is later
        {1, kFast, 4.0f, false, 0.0f, 1},
        {1, kFast, 4.0f, true, 0.0f, 3},
        {1, kStill, 0.0f, true, 0.0f, 0}, // hold but no skid: ends in 0
        {1, kFast, 1.0f, false, 0.0f, 0},
        {2, kGripping, 0.0f, false, 0.0f, 2},
        {2, kStill, 0.0f, true, 0.0f, 0}, // no grip wins over the hold
        {2, kGripping, 0.0f, true, 0.0f, 3},
        {2, kFast, 4.0f, false, 0.0f, 1},
        {2, kGripping, 0.0f, false, 0.9f, 4},
        {3, kFast, 4.0f, true, 0.0f, 3},
        {3, kFast, 4.0f, false, 0.0f, 0},
        {4, kGripping, 0.0f, false, 0.9f, 4},
        {4, kGripping, 0.0f, false, 0.0f, 0},
        {5, kFast, 4.0f, true, 0.9f, 5},
        {9, kStill, 0.0f, false, 0.0f, 9},
    };
    for (const auto& k : cases)
    {
        WheelFixture f;
        const float slip = k.slip == kStill ? 0.0f : (k.slip == kGripping ? 1.0f : 20.0f);
        // Sliding sideways when the case wants an effect3, else settled.
        f.wheel.geometry = Vector4{0.0f, slip, slip, k.c > 0.0f ? 7.5f : 0.0f};
        f.wheel.slipState = Vector4{0.0f, 0.0f, k.c, k.load};
        f.wheel.contactState = k.from;
        f.Evaluate(2, false, 0.0f, k.hold);
        EXPECT_EQ(f.wheel.contactState, k.to) << k.from << " slip " << int(k.slip) << " hold " << k.hold;
    }

    // A forced skid needs no load.
    WheelFixture f;
    f.wheel.geometry = Vector4{0.0f, 20.0f, 20.0f, 0.0f};
    f.wheel.contactState = 1;
    f.Evaluate(2, false, 0.0f, false, true);
    EXPECT_EQ(f.wheel.contactState, 1u);
}

TEST(VehicleWheelTest, SkidAudioAndRenderValues)
{
    WheelFixture f;
    f.wheel.geometry = Vector4{0.0f, 0.0f, 20.0f * 0.44704f * 0.5f, 1.0f};
    f.wheel.skidState.z = 0.7f;
    f.wheel.tyreState = Vector4{0.5f, 0.65f, 2.0f, 0.0f};
    const struct
    {
        uint32_t state;
        float value;
    } cases[] = {{0, 0.0f}, {1, 0.25f + 0.75f * 0.5f}, {2, 0.7f}, {3, 0.7f}, {4, 0.65f}, {5, 0.0f}, {77, 0.0f}};
    for (const auto& k : cases)
    {
        f.wheel.contactState = k.state;
        Vector4 out{9.0f, 9.0f, 9.0f, 9.0f};
        f.wheel.GetSkidAudioValue(&out);
        EXPECT_NEAR(out.x, k.value, 1e-5f) << k.state;
        EXPECT_NEAR(out.w, k.value, 1e-5f) << k.state;
    }

    float level = 0.0f;
    Vector4 grip{};
    f.wheel.contactState = 2;
    f.wheel.GetSkidRenderValues(&level, &grip);
    EXPECT_NEAR(level, 0.5f, 1e-5f);
    EXPECT_EQ(grip.x, 0.0f);
    // State 3: grip at (|g2| + |g3|) mph, times turnValue. g2 + g3 = 5.4704 m/s = 12.237 mph,
    // past the peak at 10 mph.
    f.wheel.contactState = 3;
    f.wheel.GetSkidRenderValues(&level, &grip);
    Vector4 expected{};
    f.tyre.EvaluateGrip(&expected, Vector4Splat<float>((4.4704f + 1.0f) * 2.2369363f), Vector4Splat<float>(1.0f));
    EXPECT_GT(expected.x, 0.9f);
    EXPECT_NEAR(grip.y, expected.x * 2.0f, 1e-5f);
}

TEST(VehicleWheelTest, WheelAttitude)
{
    RigidBody bodies[4];
    VehicleWheel wheels[4];
    // Front wheels 0 and 1 at +z, wheels 1 and 3 on the +x side.
    const Vector4 flat[4] = {{-0.8f, 0.0f, 1.3f, 0.0f}, {0.8f, 0.0f, 1.3f, 0.0f}, {-0.8f, 0.0f, -1.3f, 0.0f},
                             {0.8f, 0.0f, -1.3f, 0.0f}};
    for (int i = 0; i < 4; ++i)
    {
        bodies[i].Reset();
        bodies[i].position = flat[i];
        wheels[i].Reset();
        wheels[i].body = &bodies[i];
    }
    const KoMathVPU::Matrix44 world{{{1.0f, 0.0f, 0.0f, 0.0f},
                                     {0.0f, 1.0f, 0.0f, 0.0f},
                                     {0.0f, 0.0f, 1.0f, 0.0f},
                                     {3.0f, 4.0f, 5.0f, 1.0f}}};
    WheelAttitude attitude;
    attitude.tilt = Vector4{9.0f, 9.0f, 7.0f, 8.0f};
    Vehicle::UpdateWheelAttitude(attitude, world, wheels);
    EXPECT_NEAR(attitude.rows[0].x, 1.0f, 1e-5f);
    EXPECT_NEAR(attitude.rows[2].z, 1.0f, 1e-5f);
    EXPECT_NEAR(attitude.rows[1].y, -1.0f, 1e-5f); // first x third
    EXPECT_EQ(attitude.position.y, 4.0f);
    EXPECT_NEAR(attitude.tilt.x, 0.0f, 1e-5f);
    EXPECT_NEAR(attitude.tilt.y, 0.0f, 1e-5f);
    EXPECT_EQ(attitude.tilt.z, 7.0f);
    EXPECT_EQ(attitude.tilt.w, 8.0f);

    // Right side raised by 1.6 over a 1.6 track: 45 degrees of roll about the chassis z axis.
    bodies[1].position.y = 1.6f;
    bodies[3].position.y = 1.6f;
    Vehicle::UpdateWheelAttitude(attitude, world, wheels);
    EXPECT_NEAR(attitude.rows[0].y, 0.70710678f, 1e-4f);
    EXPECT_NEAR(attitude.tilt.x, -0.78539816f, 1e-3f);
    EXPECT_NEAR(attitude.tilt.y, 0.0f, 1e-5f);

    // Rear raised instead: pitch shows in lane y.
    bodies[1].position.y = 0.0f;
    bodies[3].position.y = 0.0f;
    bodies[2].position.y = 2.6f;
    bodies[3].position.y = 2.6f;
    Vehicle::UpdateWheelAttitude(attitude, world, wheels);
    EXPECT_NEAR(attitude.tilt.x, 0.0f, 1e-5f);
    EXPECT_NEAR(attitude.tilt.y, -0.78539816f, 1e-3f);
}
