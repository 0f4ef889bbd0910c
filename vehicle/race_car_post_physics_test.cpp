/*
 * The tests set the few fields a step reads on a car wired to plain rigid bodies, call the step
 * directly and check the fields it leaves. PostCar points the car at a chassis and four wheel
 * bodies but adds nothing to its body list, so tests of steps that walk that list add the bodies
 * first, as PlacedCar does. Table rows take a fresh car each because state carries over between
 * calls; repeated calls on one car check that carry-over. Wheels 0 and 1 are the front axle, 2 and
 * 3 the rear.
 */
#include "vehicle/physics_object_classes.h"

#include "physics/physics_shape.h"
#include "vehicle/driving_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using KoMathVPU::Vector4;

// About 0.5236 rad, the largest shown steer these tests expect.
constexpr float kDeg30 = 30.0f * 0.017453292f;

// The car holds raw pointers into parts, so parts is declared first: members are destroyed in
// reverse order, and the car goes before the bodies it points at.
struct PostCar
{
    DrivingWheels parts;
    std::unique_ptr<RaceCarPhysicsObject> car = std::make_unique<RaceCarPhysicsObject>();

    PostCar()
    {
        car->chassisBody = &parts.chassis;
        for (int i = 0; i < 4; ++i)
        {
            car->wheels[i].body = &parts.bodies[i];
            car->wheels[i].chassis = &parts.chassis;
        }
        // The at-rest tests count on this state: in LaunchHold both axles would read as not at
        // rest.
        car->powertrain.state = EPowertrainState::InGear;
    }
};
} // namespace

TEST(RaceCarPostPhysicsTest, GroundResponseBlends)
{
    const struct
    {
        uint8_t airborne;
        float airTime, groundTime;
        uint32_t surface;
        float response;
    } cases[] = {
        {1, 0.0f, 0.0f, 0, 0.2f},                                // target 0.2 either way
        {0, 0.0f, 0.0f, 2, 0.2f},                                // just landed: b = 1
        {0, 0.3f, 0.3f, 2, -0.4f},                               // -1 + 1.2 x 0.5
        {0, 0.0f, 0.6f, 2, -1.0f},                               // settled on the special-ground target
        {0, 0.0f, 5.0f, 0, 0.2f},    {1, 0.05f, 0.0f, 2, -1.0f}, // blend starts after 0.05 s in the air
        {1, 0.125f, 0.0f, 2, -0.4f},                             // half way to 0.2
        {1, 0.5f, 0.0f, 2, 0.2f},                                // all the way after 0.2 s
    };
    for (const auto& c : cases)
    {
        PostCar p;
        p.car->isAirborne = c.airborne;
        p.car->airborneTime = c.airTime;
        p.car->groundedTime = c.groundTime;
        for (VehicleWheel& w : p.car->wheels)
        {
            // The wheels touch even in the airborne rows: the car's airborne flag picks the blend,
            // while a wheel's touching byte lets its surface choose the target.
            w.touching = 1;
            w.contactSurface = c.surface;
        }
        p.car->UpdateWheelGroundResponse();
        EXPECT_NEAR(p.car->wheelContactParameters[2].w, c.response, 1e-5f)
            << int(c.airborne) << " " << c.airTime << " " << c.groundTime;
    }
    // A wheel off the ground keeps its target.
    PostCar p;
    // This car's touching bytes are not set, so the stored -1 must survive the call. At 0.6 s on
    // the ground the blend has run out and the response shows the bare target.
    p.car->wheelGroundTarget[1] = -1.0f;
    p.car->groundedTime = 0.6f;
    p.car->UpdateWheelGroundResponse();
    EXPECT_EQ(p.car->wheelGroundTarget[1], -1.0f);
    EXPECT_NEAR(p.car->wheelContactParameters[1].w, -1.0f, 1e-6f);
}

// With every condition met the factor fits 1 - |steering|: 0.5 at half steer, 0 at full lock.
// Nitrous takes it to 0 at the same half steer. The rows that expect 1 each break one condition.
// The zone byte matters only when environment is true: 0 then gives 1, while with environment
// false it still gives 0.5.
TEST(RaceCarPostPhysicsTest, DriveFactor)
{
    const struct
    {
        const char* name;
        float nitrous, steering;
        bool environment;
        uint8_t zone, special, mask;
        uint32_t handbrake;
        float factor;
    } cases[] = {
        {"nitrous", 0.5f, 0.5f, false, 0, 1, 1, HandbrakeTurn::Released, 0.0f},
        {"conditions hold", 0.0f, 0.5f, false, 0, 1, 1, HandbrakeTurn::Released, 0.5f},
        {"full lock", 0.0f, -1.0f, false, 0, 1, 1, HandbrakeTurn::Released, 0.0f},
        {"environment, outside the zone", 0.0f, 0.5f, true, 0, 1, 1, HandbrakeTurn::Released, 1.0f},
        {"environment, inside the zone", 0.0f, 0.5f, true, 1, 1, 1, HandbrakeTurn::Released, 0.5f},
        {"normal ground", 0.0f, 0.5f, false, 0, 0, 1, HandbrakeTurn::Released, 1.0f},
        {"handbrake turn", 0.0f, 0.5f, false, 0, 1, 1, HandbrakeTurn::Pulled, 1.0f},
        {"no creation flag", 0.0f, 0.5f, false, 0, 1, 0, HandbrakeTurn::Released, 1.0f},
    };
    for (const auto& c : cases)
    {
        PostCar p;
        p.car->driverInputs.nitrous = KoMathVPU::Vector4Splat(c.nitrous);
        p.car->driverInputs.axes.x = c.steering;
        p.car->insideSpecialZone = c.zone;
        p.car->specialGroundContact = c.special;
        p.car->creationDriveMask = c.mask;
        p.car->control.state = c.handbrake;
        EXPECT_NEAR(p.car->ComputeDriveFactor(c.environment), c.factor, 1e-6f) << c.name;
    }
}

// A launch hold, a pending placement or wheelspin clears both axles, while a sliding or fast wheel
// clears its own axle alone.
TEST(RaceCarPostPhysicsTest, AxlesAtRest)
{
    const struct
    {
        const char* name;
        EPowertrainState state;
        uint8_t pending;
        float wheelspin, g3, front, rear;
    } cases[] = {
        {"settled", EPowertrainState::InGear, 0, 0.0f, 0.0f, 1, 1},
        {"launch hold", EPowertrainState::LaunchHold, 0, 0.0f, 0.0f, 0, 0},
        {"placement pending", EPowertrainState::InGear, 1, 0.0f, 0.0f, 0, 0},
        {"spinning up", EPowertrainState::InGear, 0, 0.99f, 0.0f, 0, 0},
        {"a sliding wheel 3", EPowertrainState::InGear, 0, 0.0f, 0.2f, 1, 0},
    };
    for (const auto& c : cases)
    {
        PostCar p;
        p.car->powertrain.state = c.state;
        p.car->placementPending = c.pending;
        p.car->wheelspinDemand.wheelspin = c.wheelspin;
        // CopySolverOutputsToWheels fills this lane with the lateral speed, so 0.2 makes wheel 3
        // slide and only the rear byte drops.
        p.car->wheels[3].geometry.w = c.g3;
        p.car->UpdateAxlesAtRest();
        EXPECT_EQ(p.car->frontAxleAtRest, c.front) << c.name;
        EXPECT_EQ(p.car->rearAxleAtRest, c.rear) << c.name;
    }
    PostCar fast;
    // Only the wheel's own body moves here; the chassis stays still, so the rear axle keeps its
    // byte.
    fast.parts.bodies[0].SetLinearVelocity(Vector4{0.0f, 0.0f, 6.0f, 0.0f});
    fast.car->UpdateAxlesAtRest();
    EXPECT_EQ(fast.car->frontAxleAtRest, 0) << "a wheel moving at more than 5 m/s";
    EXPECT_EQ(fast.car->rearAxleAtRest, 1);
}

// Each call covers a tenth of the remaining gap: 0.1 x 0.5 = 0.05, then 0.05 + 0.1 x 0.45 = 0.095.
TEST(RaceCarPostPhysicsTest, ShownSteerClosesTenPercentAndStaysWithin30Degrees)
{
    PostCar p;
    p.car->steering.wheelAngle = 0.5f;
    p.car->UpdateDisplaySteerAngle();
    EXPECT_NEAR(p.car->displaySteerAngle, 0.05f, 1e-7f);
    p.car->UpdateDisplaySteerAngle();
    EXPECT_NEAR(p.car->displaySteerAngle, 0.095f, 1e-7f);

    PostCar q;
    // A pending placement makes its own angle the target in place of the wheel angle. 2 rad is
    // past the limit, and 200 calls shrink any gap by 0.9^200, to under a billionth, so the result
    // sits on the limit itself.
    q.car->placementPending = 1;
    q.car->placementSteerAngle = 2.0f;
    for (int i = 0; i < 200; ++i)
        q.car->UpdateDisplaySteerAngle();
    EXPECT_NEAR(q.car->displaySteerAngle, kDeg30, 1e-5f);

    // Drifting shows the travel direction against the chassis, negative to the left.
    PostCar d;
    d.car->drift.driftActive = 1;
    // The velocity points 0.2 rad left of forward, so one call from zero gives 0.1 x -0.2 = -0.02.
    // The steering angle is left unset, so the target can only come from the travel direction.
    d.parts.chassis.SetLinearVelocity(Vector4{-std::sin(0.2f), 0.0f, std::cos(0.2f), 0.0f});
    d.car->UpdateDisplaySteerAngle();
    EXPECT_NEAR(d.car->displaySteerAngle, -0.02f, 1e-6f);
    // Travel straight sideways is about 1.57 rad from forward, so the 30 degree limit must hold in
    // a drift too.
    d.parts.chassis.SetLinearVelocity(Vector4{1.0f, 0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 200; ++i)
        d.car->UpdateDisplaySteerAngle();
    EXPECT_NEAR(d.car->displaySteerAngle, kDeg30, 1e-5f);
}

// The two speeds lie on either side of the 447.04 limit. Body 1 moves at only 3, so its stop in
// the second pass shows that one runaway body halts the others in the list as well.
TEST(RaceCarPostPhysicsTest, RunawayStopsEveryBody)
{
    for (float speed : {447.0f, 447.1f})
    {
        PostCar p;
        // Written straight to the fields so that w, which holds the body's speed limit, is set
        // too. The guard may zero x, y and z but not w.
        p.parts.chassis.linearVelocity = Vector4{0.0f, 0.0f, speed, 1490.0f};
        p.parts.chassis.angularVelocity = Vector4{1.0f, 0.0f, 0.0f, 1490.0f};
        p.parts.bodies[1].linearVelocity = Vector4{0.0f, 3.0f, 0.0f, 447.04f};
        p.car->AddBody(&p.parts.chassis);
        p.car->AddBody(&p.parts.bodies[1]);
        // The chassis was added first, so index 0 makes it the main body.
        p.car->mainBodyIndex = 0;
        p.car->ApplyRunawayGuard();
        const bool stopped = speed > 447.04f;
        EXPECT_EQ(p.parts.chassis.linearVelocity.z, stopped ? 0.0f : speed);
        EXPECT_EQ(p.parts.chassis.angularVelocity.x, stopped ? 0.0f : 1.0f);
        EXPECT_EQ(p.parts.bodies[1].linearVelocity.y, stopped ? 0.0f : 3.0f);
        EXPECT_EQ(p.parts.chassis.linearVelocity.w, 1490.0f) << "the limits stay";
    }
}

namespace
{
// The rows are the X, Y and Z axes and the position. Positive yaw turns forward towards +X: at a
// quarter turn Z becomes (1, 0, 0) and X becomes (0, 0, -1). The position's w goes in unchanged,
// so callers pass 1.
KoMathVPU::Matrix44 YawPose(float yaw, const Vector4& position)
{
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    return KoMathVPU::Matrix44{
        {Vector4{c, 0.0f, -s, 0.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f}, Vector4{s, 0.0f, c, 0.0f}, position}};
}

// Puts the chassis and wheel 0 in the body list, so that a placement has one wheel to carry along.
struct PlacedCar : PostCar
{
    PlacedCar(float roll = 0.0f)
    {
        // This is the identity, so the chassis itself must land on the x and z that a placement is
        // given.
        car->offsetMatrix = YawPose(0.0f, Vector4{0.0f, 0.0f, 0.0f, 1.0f});
        // Rolled about its forward axis, at height 2.
        const float c = std::cos(roll);
        const float s = std::sin(roll);
        parts.chassis.SetPose(
            KoMathVPU::Matrix44{{Vector4{c, s, 0.0f, 0.0f}, Vector4{-s, c, 0.0f, 0.0f},
                                 Vector4{0.0f, 0.0f, 1.0f, 0.0f}, Vector4{1.0f, 2.0f, 3.0f, 1.0f}}});
        // Against the chassis at (1, 2, 3) the wheel's offset is (0.8, -0.5, 1.5). No two parts
        // are alike, so a swapped axis would show.
        parts.bodies[0].SetPose(YawPose(0.0f, Vector4{1.8f, 1.5f, 4.5f, 1.0f}));
        car->AddBody(&parts.chassis);
        car->AddBody(&parts.bodies[0]);
        car->mainBodyIndex = 0;
        // These values let the test tell kept, replaced and added parts apart: linear y stays -3,
        // linear z goes from 5 to 8, and angular x adds up to 0.1 + 1 = 1.1.
        parts.chassis.SetLinearVelocity(Vector4{0.0f, -3.0f, 5.0f, 0.0f});
        parts.chassis.SetAngularVelocity(Vector4{0.1f, 2.0f, 0.2f, 0.0f});
    }
};
} // namespace

TEST(RaceCarPlacementTest, PlaceKeepsHeightRollAndVerticalVelocity)
{
    PlacedCar p;
    const float quarter = 1.5707964f;
    // The height 50 and the vertical velocity 9 are there to be ignored. The second pose is held
    // back for ReapplyPlacement, and the last vector is the steer angle in all four lanes.
    p.car->Place(YawPose(quarter, Vector4{10.0f, 50.0f, 20.0f, 1.0f}),
                 YawPose(0.0f, Vector4{30.0f, 0.0f, 40.0f, 1.0f}), Vector4{7.0f, 9.0f, 8.0f, 0.0f},
                 Vector4{1.0f, 3.0f, 1.0f, 0.0f}, Vector4{0.3f, 0.3f, 0.3f, 0.3f});
    const RigidBody& c = p.parts.chassis;
    EXPECT_NEAR(c.position.x, 10.0f, 1e-4f);
    EXPECT_NEAR(c.position.y, 2.0f, 1e-6f) << "the height stays";
    EXPECT_NEAR(c.position.z, 20.0f, 1e-4f);
    EXPECT_NEAR(c.axisZ.x, 1.0f, 1e-5f) << "heading a quarter turn";
    EXPECT_NEAR(c.axisZ.z, 0.0f, 1e-5f);
    EXPECT_NEAR(c.axisY.y, 1.0f, 1e-6f);
    // The wheel moved with the chassis: its offset (0.8, -0.5, 1.5) turned a quarter.
    EXPECT_NEAR(p.parts.bodies[0].position.x, 10.0f + 1.5f, 1e-4f);
    EXPECT_NEAR(p.parts.bodies[0].position.y, 1.5f, 1e-5f);
    // After the quarter turn the chassis X axis points along -z and its Z axis along +x, so 0.8
    // comes off z and 1.5 goes onto x: the wheel ends at (11.5, 1.5, 19.2).
    EXPECT_NEAR(p.parts.bodies[0].position.z, 20.0f - 0.8f, 1e-4f);
    EXPECT_NEAR(p.parts.bodies[0].axisZ.x, 1.0f, 1e-5f);
    // Velocities: horizontal from the arguments, vertical kept; yaw replaced, roll and pitch added.
    EXPECT_EQ(c.linearVelocity.x, 7.0f);
    EXPECT_EQ(c.linearVelocity.y, -3.0f);
    EXPECT_EQ(c.linearVelocity.z, 8.0f);
    EXPECT_NEAR(c.angularVelocity.x, 1.1f, 1e-6f);
    EXPECT_EQ(c.angularVelocity.y, 3.0f);
    EXPECT_NEAR(c.angularVelocity.z, 1.2f, 1e-6f);
    EXPECT_EQ(p.car->wakeFrames, 30u);
    EXPECT_EQ(p.car->placementPending, 1);
    EXPECT_EQ(p.car->placementSteerAngle, 0.3f);
    // The speed comes from the velocity as applied, with the kept -3 and not the 9 passed in:
    // sqrt(122) is about 11.05 m/s, or 24.7 mph.
    EXPECT_NEAR(p.car->signedSpeedMph.x, std::sqrt(49.0f + 9.0f + 64.0f) * 2.2369363f, 1e-3f);

    // The second transform after the next physics step, once.
    p.car->ReapplyPlacement();
    EXPECT_EQ(p.car->placementPending, 0);
    EXPECT_NEAR(c.position.x, 30.0f, 1e-4f);
    EXPECT_NEAR(c.position.z, 40.0f, 1e-4f);
    EXPECT_NEAR(c.axisZ.z, 1.0f, 1e-5f);
    // Moving the chassis by hand makes a second application visible: with the pending byte
    // cleared, the next call must leave x at 0 and not put it back to 30.
    p.parts.chassis.position.x = 0.0f;
    p.car->ReapplyPlacement();
    EXPECT_EQ(c.position.x, 0.0f);
}

TEST(RaceCarPlacementTest, ApplyTransformKeepsRollAndPitch)
{
    PlacedCar p(0.2f);
    // This has to be a copy: a reference to the chassis axis would compare the result with itself.
    const Vector4 up = p.parts.chassis.axisY;
    // The pose is upright and at height -4, yet the 0.2 rad roll and the height 2 must stay; only
    // its heading and its x and z are taken.
    p.car->ApplyTransform(YawPose(0.7f, Vector4{5.0f, -4.0f, 6.0f, 1.0f}));
    const RigidBody& c = p.parts.chassis;
    EXPECT_NEAR(c.axisY.x, up.x, 1e-5f);
    EXPECT_NEAR(c.axisY.y, up.y, 1e-5f);
    EXPECT_NEAR(c.axisY.z, up.z, 1e-5f);
    EXPECT_NEAR(c.position.y, 2.0f, 1e-6f);
    EXPECT_NEAR(c.position.x, 5.0f, 1e-4f);
    // Still a rigid frame.
    EXPECT_NEAR(c.axisX.x * c.axisZ.x + c.axisX.y * c.axisZ.y + c.axisX.z * c.axisZ.z, 0.0f, 1e-5f);
    // Changing the heading under a tilted up axis could skew or stretch the frame, so X must stay
    // at right angles to Z and Z must keep unit length.
    EXPECT_NEAR(c.axisZ.x * c.axisZ.x + c.axisZ.y * c.axisZ.y + c.axisZ.z * c.axisZ.z, 1.0f, 1e-5f);
}

TEST(RaceCarPostPhysicsTest, WheelFramesFollowTheShownSteerAndTheWheelsRoll)
{
    PostCar p;
    // Rear wheel 2 rolled a quarter turn about its axle; front wheel 0 upright.
    RigidBody& rear = p.parts.bodies[2];
    // Y onto +Z and Z onto -Y is a quarter turn about X and keeps the frame right-handed.
    rear.axisY = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    rear.axisZ = Vector4{0.0f, -1.0f, 0.0f, 0.0f};
    rear.position = Vector4{0.8f, -0.3f, -1.4f, 1.0f};
    // Set directly rather than through UpdateDisplaySteerAngle, so the whole 0.3 rad shows at
    // once. The rear frame must match its body's axes with none of it added.
    p.car->displaySteerAngle = 0.3f;
    p.car->UpdateWheelDisplayFrames();
    const VehicleWheel& r = p.car->wheels[2];
    const Vector4 expected[3] = {rear.axisX, rear.axisY, rear.axisZ};
    for (int row = 0; row < 3; ++row)
    {
        EXPECT_NEAR(r.frame[row].x, expected[row].x, 1e-6f) << row;
        EXPECT_NEAR(r.frame[row].y, expected[row].y, 1e-6f) << row;
        EXPECT_NEAR(r.frame[row].z, expected[row].z, 1e-6f) << row;
    }
    EXPECT_EQ(r.frame[3].z, -1.4f) << "at the wheel body's position";
    // The front pair shows the steer: the axle turned by 0.3 rad about the chassis up axis.
    const VehicleWheel& f = p.car->wheels[0];
    // This is the same turn as YawPose(0.3): X becomes (cos, 0, -sin) and Z gains sin in x.
    EXPECT_NEAR(f.frame[0].x, std::cos(0.3f), 1e-6f);
    EXPECT_NEAR(f.frame[0].z, -std::sin(0.3f), 1e-6f);
    EXPECT_NEAR(f.frame[2].x, std::sin(0.3f), 1e-6f);
    EXPECT_NEAR(f.frame[1].y, 1.0f, 1e-6f);
}

// Values 0 and 2 are copied as they stand, while 1 and 3 are multiplied by 10000: 0.002 becomes 20
// and 0.0004 becomes 4.
TEST(RaceCarPostPhysicsTest, TheChassisDriveRecordTakesTheMassTheAttributesAndTheFlags)
{
    PostCar p;
    VehicleAttributes attributes;
    // The words at bytes 44, 48, 60 and 64 of the loaded record.
    attributes.chassisDriveValues[0] = 0.5f;
    attributes.chassisDriveValues[1] = 0.002f;
    attributes.chassisDriveValues[2] = 3.0f;
    attributes.chassisDriveValues[3] = 0.0004f;
    p.car->handling.top.record = &attributes;
    p.car->hasSiren = 1;
    p.car->wreckRollActive = 1;
    // One touching wheel out of four is enough to set anyWheelTouching.
    p.car->wheels[3].touching = 1;
    p.car->SetUpWheelJoints(false);
    const ChassisDriveRecord& d = p.car->chassisDrive;
    EXPECT_EQ(d.chassisMass, 1000.0f);
    EXPECT_EQ(d.attributes[0], 0.5f);
    EXPECT_EQ(d.attributes[1], 3.0f);
    EXPECT_NEAR(d.scaledAttributes[0], 20.0f, 1e-4f);
    EXPECT_NEAR(d.scaledAttributes[1], 4.0f, 1e-4f);
    EXPECT_EQ(d.driveFactor, 1.0f);
    EXPECT_EQ(d.hasSiren, 1);
    EXPECT_EQ(d.anyWheelTouching, 1);
    EXPECT_EQ(d.drifting, 0);
    EXPECT_EQ(d.handbrakeTurnEngaged, 0);
    EXPECT_EQ(d.wreckRollActive, 1);
    // Nothing touching and no attribute record: the record is cleared first.
    p.car->wheels[3].touching = 0;
    p.car->handling.top.record = nullptr;
    p.car->SetUpWheelJoints(false);
    EXPECT_EQ(p.car->chassisDrive.anyWheelTouching, 0);
    // The first call left 3 here and 20 in the scaled field, so the zeros prove that no stale
    // value survives when there is nothing to copy from.
    EXPECT_EQ(p.car->chassisDrive.attributes[1], 0.0f);
    EXPECT_EQ(p.car->chassisDrive.scaledAttributes[0], 0.0f);
}

// The shape's x dimension becomes the joint's radius and slipState.y its load. With a load of
// 2000, drive state 3 gives -0.75 x 2000 = -1500.
TEST(RaceCarPostPhysicsTest, EachWheelJointRecordIsFilledFromItsWheel)
{
    PostCar p;
    PhysicsShape shape;
    shape.dimensions = Vector4{0.35f, 0.2f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        p.car->wheels[i].shape = &shape;
        p.car->wheels[i].slipState = Vector4{0.0f, 2000.0f, 0.0f, 0.0f};
        // The index in x lets the loop tell each wheel's record from its neighbours.
        p.car->wheels[i].restPosition = Vector4{float(i), -0.4f, 1.2f, 1.0f};
        p.car->wheelOutputs[i].touching = 1;
        p.car->wheelOutputs[i].slip = 0.25f;
    }
    p.parts.bodies[2].position = Vector4{1.0f, 0.3f, -1.2f, 1.0f};
    p.car->wheels[2].touching = 1;
    p.car->wheels[2].solverFlag = 1;
    p.car->wheels[2].contactPosition = Vector4{1.0f, 0.0f, -1.2f, 1.0f};
    // Only bit 2 is set, yet the loop expects a burst input of 1 in all four records: the word
    // counts as a whole, not wheel by wheel.
    p.car->frameInputs.burstTyreBits = 0x4;
    // Wreck kind 3 pushes the wheel back by three quarters of its load.
    p.car->driveState = 3;
    p.car->SetUpWheelJoints(false);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const WheelJointRecord& j = p.car->wheelJoints[i];
        // Part ids start at 1, which matches BuildWheelJoint using partId - 1 as its index.
        EXPECT_EQ(j.partId, i + 1);
        EXPECT_EQ(j.body, &p.parts.bodies[i]);
        EXPECT_EQ(j.inputs.radius, 0.35f);
        EXPECT_EQ(j.inputs.load, 2000.0f);
        EXPECT_EQ(j.inputs.driveInput, -1500.0f);
        EXPECT_EQ(j.inputs.burst, 1.0f);
        EXPECT_EQ(j.inputs.restPosition[0], float(i));
        EXPECT_EQ(j.inputs.scaleA, 1.0f);
        EXPECT_EQ(j.inputs.scaleB, 1.0f);
        // The solver output loses its contact and flags but keeps its values.
        EXPECT_EQ(p.car->wheelOutputs[i].touching, 0);
        EXPECT_EQ(p.car->wheelOutputs[i].slip, 0.25f);
    }
    const WheelJointRecord& rearLeft = p.car->wheelJoints[2];
    EXPECT_EQ(rearLeft.flagBits, WheelJointRecord::kSolverFlagBit | WheelJointRecord::kGroundContactBit);
    EXPECT_EQ(rearLeft.contactTouching, 1);
    EXPECT_EQ(rearLeft.contactWord, 0u);
    EXPECT_EQ(rearLeft.snapshot.rows[3].x, 1.0f);
    EXPECT_EQ(rearLeft.contactPosition.z, -1.2f);
    // The bits follow the wheel and not the solver output: output 0 was marked touching, but wheel
    // 0 was not.
    EXPECT_EQ(p.car->wheelJoints[0].flagBits, 0);
    // A drivable car without a handbrake turn has no drive input; no burst bits, no burst flag.
    p.car->driveState = 0;
    p.car->frameInputs.burstTyreBits = 0;
    p.car->SetUpWheelJoints(false);
    EXPECT_EQ(p.car->wheelJoints[1].inputs.driveInput, 0.0f);
    EXPECT_EQ(p.car->wheelJoints[1].inputs.burst, 0.0f);
}

// SetUpWheelJoints refreshes the at-rest bytes itself, so no UpdateAxlesAtRest call comes before
// it. Wheel 3 alone at 6 m/s clears both rear records and leaves the front ones set.
TEST(RaceCarPostPhysicsTest, TheAtRestBytesGoIntoBothJointRecordsOfTheirAxle)
{
    PostCar p;
    p.car->SetUpWheelJoints(false);
    EXPECT_EQ(p.car->wheelJoints[0].atRest, 1);
    EXPECT_EQ(p.car->wheelJoints[1].atRest, 1);
    EXPECT_EQ(p.car->wheelJoints[3].atRest, 1);
    p.parts.bodies[3].linearVelocity = Vector4{0.0f, 0.0f, 6.0f, 0.0f};
    p.car->SetUpWheelJoints(false);
    EXPECT_EQ(p.car->wheelJoints[0].atRest, 1);
    EXPECT_EQ(p.car->wheelJoints[2].atRest, 0);
    EXPECT_EQ(p.car->wheelJoints[3].atRest, 0);
}

TEST(RaceCarPostPhysicsTest, TheLateStepCopiesEachWheelsSolverOutputIntoTheWheel)
{
    PostCar p;
    PhysicsShape shape;
    shape.dimensions = Vector4{0.5f, 0.2f, 0.0f, 0.0f};
    VehicleWheel& wheel = p.car->wheels[1];
    wheel.shape = &shape;
    // The 9s mark lanes that must be overwritten. Lane y must survive because SetUpWheelJoints
    // reads it as the joint's load.
    wheel.slipState = Vector4{9.0f, 1800.0f, 9.0f, 9.0f};
    wheel.geometry = Vector4{0.7f, 9.0f, 9.0f, 9.0f};
    // No surface is written to the solver output, so the wheel must keep this one.
    wheel.contactSurface = 0x502;
    WheelSolverOutput& out = p.car->wheelOutputs[1];
    out.slip = 0.1f;
    out.contactValue = -4.0f;
    out.load = 3500.0f;
    out.rollingSpeed = 20.0f;
    out.forwardSpeed = 19.5f;
    out.lateralSpeed = 0.05f;
    out.solverFlag = 1;
    out.driveValues[0] = 300.0f;
    out.driveValues[1] = 100.0f;
    out.touching = 1;
    out.contactPoint = Vector4{0.8f, 0.0f, 1.3f, 1.0f};
    out.contactNormal = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    p.car->CopySolverOutputsToWheels();
    EXPECT_EQ(wheel.slipState.x, 0.1f);
    EXPECT_EQ(wheel.slipState.y, 1800.0f) << "W is kept";
    EXPECT_EQ(wheel.slipState.z, -4.0f);
    EXPECT_EQ(wheel.slipState.w, 3500.0f);
    EXPECT_EQ(wheel.geometry.x, 0.7f);
    EXPECT_EQ(wheel.geometry.y, 20.0f);
    EXPECT_EQ(wheel.geometry.z, 19.5f);
    EXPECT_EQ(wheel.geometry.w, 0.05f);
    EXPECT_EQ(wheel.solverFlag, 1);
    // The 0.5 is the shape's x dimension, the wheel radius.
    EXPECT_EQ(wheel.driveReaction.x, 100.0f) << "(300 - 100) x 0.5";
    EXPECT_EQ(wheel.touching, 1);
    EXPECT_EQ(wheel.contactPosition.z, 1.3f);
    EXPECT_EQ(wheel.contactSurface, 0x502u);
}
