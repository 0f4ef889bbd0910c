// Placing a vehicle: wheel spins matched to the chassis, the teleport that keeps the wheels' roll
// and the motion reset.
#include "vehicle/physics_object_classes.h"

#include "audio/module/voice_set_test_support.h"
#include "audio/voices/sample_voices.h"
#include "physics/physics_shape.h"
#include "vehicle/driving_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Model part 0 is the chassis, model parts 1 to 4 the wheels; in static (low) memory as loaded data is.
struct MotionModel
{
    alignas(16) uint8_t resource[64];
    PhysicsModelRecord record;
    PhysicsModelPart parts[5];
};
MotionModel g_motionModel;

// Refills the single global model on each call, so no test sees another's changes; a later call
// rewrites what an earlier returned pointer points to.
const uint8_t* MotionModelResource()
{
    g_motionModel = MotionModel{};
    // The address goes into a 32-bit field at byte 40, so the record has to lie below 4 GB; a
    // higher address would lose its upper half.
    const uint32_t table = uint32_t(reinterpret_cast<uintptr_t>(&g_motionModel.record));
    std::memcpy(g_motionModel.resource + 40, &table, 4);
    g_motionModel.record.parts = g_motionModel.parts;
    g_motionModel.record.partCount = 5;
    // Index 0 is the chassis. Wheels 0 and 1 are the front pair at z = 1.4, wheels 2 and 3 the
    // rear pair at -1.3; even wheels sit at +x.
    const float x[5] = {0.0f, 0.8f, -0.8f, 0.8f, -0.8f};
    const float z[5] = {0.0f, 1.4f, 1.4f, -1.3f, -1.3f};
    for (int i = 0; i < 5; ++i)
    {
        // Slots 0 to 3 get the ids 1 to 4. The fifth pass has no slot of its own and writes 4 into
        // slot 3 again.
        g_motionModel.record.wheelPartIds[i < 4 ? i : 3] = i < 4 ? i + 1 : 4;
        g_motionModel.parts[i].local =
            Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x[i], -0.3f, z[i], 1}}};
    }
    g_motionModel.parts[0].local.rows[3].y = 0.0f;
    return g_motionModel.resource;
}

// A driving car with bodies, wheel shapes and model in place, posed away from the origin. There a
// wheel centre wrongly taken as an offset from the chassis gives other lever arms, which the
// pitching case would show.
struct PlacedCar : DrivingTestCar
{
    PhysicsShape shapes[4];

    PlacedCar()
    {
        // The chassis goes in first and the wheels follow, so body i matches model part i.
        car->AddBody(&parts.chassis);
        car->mainBodyIndex = 0;
        for (int i = 0; i < 4; ++i)
        {
            car->AddBody(&parts.bodies[i]);
            shapes[i].InitCylinder();
            shapes[i].dimensions = Vector4{0.35f, 0.2f, 0.0f, 0.0f};
            car->wheels[i].shape = &shapes[i];
        }
        car->SetModel(MotionModelResource(), 0);
        // The w lanes hold the bodies' limits. 1000 lies far above the fastest motion expected
        // here, 57.14 rad/s, so no expected value is cut.
        parts.chassis.linearVelocity.w = parts.chassis.angularVelocity.w = 1000.0f;
        for (RigidBody& b : parts.bodies)
            b.linearVelocity.w = b.angularVelocity.w = 1000.0f;
        car->SetPose(Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10.0f, 0.0f, 5.0f, 1}}});
    }
};
} // namespace

// Each case gives a chassis motion and the spins it should produce. In a 5 m/s slide, straight
// wheels get no spin, while front wheels turned by 0.3 get 5 * 0.2955 / 0.35 = 4.22 rad/s and the
// rear ones stay at 0.
TEST(VehicleMotionResetTest, WheelsSpinToRollWithTheChassis)
{
    const struct
    {
        const char* name;
        Vector4 velocity, angular;
        float wheelAngle;
        float frontSpin, rearSpin;
        float frontVelocityY;
    } cases[] = {
        // 20 / 0.35 = 57.14 rad/s; the yaw rate goes and adds nothing at the wheels.
        {"straight ahead", {0, 0, 20, 0}, {0, 0.5f, 0, 0}, 0.0f, 57.142857f, 57.142857f, 0.0f},
        // A pitch rate of 1 rad/s about the axle direction moves the front wheels (1.4 m ahead,
        // 0.3 m below the chassis at (10, 0, 5)) at (0, -1.4, 19.7) and the rear ones (1.3 m behind)
        // at (0, 1.3, 19.7): the lever arms are those of the world points.
        {"pitching", {0, 0, 20, 0}, {1, 0, 0, 0}, 0.0f, 19.7f / 0.35f, 19.7f / 0.35f, -1.4f},
        {"sideways, straight wheels", {5, 0, 0, 0}, {}, 0.0f, 0.0f, 0.0f, 0.0f},
        // Turned by 0.3 rad towards +x the front wheels roll with sin(0.3) of the slide.
        {"sideways, turned wheels", {5, 0, 0, 0}, {}, 0.3f, 5.0f * 0.29552021f / 0.35f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        PlacedCar p;
        RaceCarPhysicsObject& car = *p.car;
        p.parts.chassis.SetLinearVelocity(c.velocity);
        p.parts.chassis.SetAngularVelocity(c.angular);
        car.steering.wheelAngle = c.wheelAngle;
        car.MatchWheelsToChassisMotion();
        EXPECT_NEAR(p.parts.chassis.angularVelocity.y, 0.0f, 1e-6f) << c.name;
        EXPECT_NEAR(p.parts.chassis.angularVelocity.x, c.angular.x, 1e-6f) << c.name << ": pitch stays";
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(p.parts.Spin(i), i < 2 ? c.frontSpin : c.rearSpin, 1e-3f) << c.name << " " << i;
        EXPECT_NEAR(p.parts.bodies[0].linearVelocity.y, c.frontVelocityY, 1e-4f) << c.name;
        // In the slide the wheel still takes the sideways 5 m/s, even where its spin is 0.
        EXPECT_NEAR(p.parts.bodies[0].linearVelocity.x, c.velocity.x, 1e-4f) << c.name;
    }
}

// With or without the kept roll, the bodies must end at rest with the axle on the new heading;
// only the rolled wheel's up axis differs.
TEST(VehicleMotionResetTest, TeleportKeepsTheWheelsRollWhenAsked)
{
    const float headings[] = {0.0f, 1.0f, 3.0f};
    for (float heading : headings)
        for (bool keep : {false, true})
        {
            PlacedCar p;
            RaceCarPhysicsObject& car = *p.car;
            // Wheel 2 rolled by 90 degrees about its axle (x).
            RigidBody& wheel = p.parts.bodies[2];
            // Up on +z needs forward on -y, which keeps the three axes a right-handed set with the
            // axle on x.
            wheel.axisY = Vector4{0, 0, 1, 0};
            wheel.axisZ = Vector4{0, -1, 0, 0};
            p.parts.chassis.SetLinearVelocity(Vector4{3, 0, 0, 0});
            wheel.SetAngularVelocity(Vector4{9, 0, 0, 0});
            const float c = std::cos(heading);
            const float s = std::sin(heading);
            // The rows are the new axes and position: forward becomes (s, 0, c), so heading 1
            // gives (0.841, 0, 0.540).
            car.Teleport(Matrix44{{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {-4, 2, 7, 1}}}, keep);
            // The chassis up is (0, 1, 0) after the move; the kept roll turns the wheel's up onto
            // its forward direction of the new heading.
            const Vector4 expectedUp = keep ? Vector4{s, 0, c, 0} : Vector4{0, 1, 0, 0};
            EXPECT_NEAR(wheel.axisY.x, expectedUp.x, 1e-5f) << heading << keep;
            EXPECT_NEAR(wheel.axisY.y, expectedUp.y, 1e-5f) << heading << keep;
            EXPECT_NEAR(wheel.axisY.z, expectedUp.z, 1e-5f) << heading << keep;
            EXPECT_NEAR(wheel.axisX.x, c, 1e-5f) << "the axle follows the heading";
            EXPECT_NEAR(p.parts.bodies[1].axisY.y, 1.0f, 1e-5f) << "an unrolled wheel stays upright";
            EXPECT_EQ(wheel.angularVelocity.x, 0.0f);
            EXPECT_EQ(p.parts.chassis.linearVelocity.x, 0.0f);
        }
}

// The bookkeeping fields start at values the reset must change: 3 for the contact time against
// 0.4, 0.5 for the fade against both 1 and 0. A field left out would fail its check.
TEST(VehicleMotionResetTest, ResetMotionClearsTheBookkeepingAndSetsTheFade)
{
    for (bool soundOn : {true, false})
    {
        PlacedCar p;
        RaceCarPhysicsObject& car = *p.car;
        car.isAirborne = car.wasAirborne = car.allWheelsTouching = 1;
        car.drift.driftActive = 1;
        car.previousGear = 3;
        car.chassisContacts = car.flaggedChassisContacts = car.vehicleContacts = 2;
        car.airborneTime = car.groundedTime = car.brakeRamp = car.frontAirTime = 0.5f;
        car.previousRevs = Vector4{1, 1, 1, 1};
        car.timeSinceContact = 3.0f;
        car.soundFade = 0.5f;
        car.ResetMotion(Vector4{0, 0, 20, 0}, Vector4{0, 0.25f, 0, 0}, soundOn);
        EXPECT_NEAR(car.signedSpeedMph.x, 44.738727f, 1e-3f);
        EXPECT_NEAR(p.parts.Spin(3), 57.142857f, 1e-3f) << "wheels matched: the handling is built";
        // The yaw rate of 0.25 passed in is gone, as the wheel matching removes it.
        EXPECT_NEAR(p.parts.chassis.angularVelocity.y, 0.0f, 1e-6f);
        EXPECT_EQ(car.timeSinceContact, 0.4f);
        EXPECT_EQ(car.isAirborne + car.wasAirborne + car.allWheelsTouching + car.drift.driftActive, 0);
        EXPECT_EQ(car.previousGear, 0);
        EXPECT_EQ(car.chassisContacts + car.flaggedChassisContacts + car.vehicleContacts, 0u);
        EXPECT_EQ(car.airborneTime + car.groundedTime + car.brakeRamp + car.frontAirTime, 0.0f);
        EXPECT_EQ(car.previousRevs.w, 0.0f);
        EXPECT_EQ(car.soundFade, soundOn ? 1.0f : 0.0f);
    }
}

// Starts from a built car with five bodies and altered fields, so the empty body list, the null
// chassis and the start values have to come from InitDrivingState.
TEST(VehicleMotionResetTest, InitDrivingStateGivesTheStartValues)
{
    PlacedCar p;
    RaceCarPhysicsObject& car = *p.car;
    car.raceCarIndex = 4;
    car.soundState = 3;
    car.ignitionTime = KoMathVPU::Vector4Splat(1.0f);
    car.smoothedSoundRpm = Vector4{};
    car.groundProbe.valid = 1;
    car.brakeRamp = car.soundFade = car.timeSinceContact = 0.5f;
    car.chassisHalfExtents = Vector4{1, 1, 1, 1};
    car.wheels[2].touching = 1;
    EXPECT_TRUE(car.InitDrivingState());
    EXPECT_EQ(car.stepParameters.x, 0.05f);
    EXPECT_EQ(car.stepParameters.y, 2.0f);
    EXPECT_EQ(car.stepParameters.z, 1.5f);
    EXPECT_EQ(car.stepParameters.w, 1.5f);
    EXPECT_EQ(car.bodyCount, 0);
    EXPECT_EQ(car.chassisBody, nullptr);
    EXPECT_EQ(car.raceCarIndex, -1);
    EXPECT_EQ(car.soundState, 1u);
    EXPECT_EQ(car.ignitionTime.x, 3.4028235e38f);
    EXPECT_EQ(car.smoothedSoundRpm.z, 1000.0f);
    EXPECT_EQ(car.groundProbe.valid, 0);
    EXPECT_EQ(car.brakeRamp + car.soundFade + car.timeSinceContact, 0.0f);
    EXPECT_EQ(car.chassisHalfExtents.y, 0.0f);
    EXPECT_EQ(car.wheels[2].touching, 0);
    EXPECT_FALSE(car.handling.IsBuilt());
    car.ReleaseDrivingData();
    EXPECT_EQ(car.soundSetUp, 0);
}

// With the centre of mass 0.4 forward, the front points are 1.0 away from it and the rear ones
// 1.8, so at balance the front carries about 1.8 times the rear's load, well over the 1.2 asked
// for. Centred, both arms are 1.4 and the axles share evenly.
TEST(VehicleMotionResetTest, StaticLoadsShareTheWeightAndTheBodyEndsAtRest)
{
    const struct
    {
        const char* name;
        float centreZ; // the body's centre of mass along z
        bool frontHeavier;
    } cases[] = {{"symmetric", 0.0f, false}, {"nose heavy", 0.4f, true}};
    for (const auto& c : cases)
    {
        RigidBody body;
        body.Reset();
        body.SetMass(Vector4{0.0f, 0.0f, 0.0f, 1000.0f});
        body.SetLocalInverseInertiaAndUpdate(Vector4{1.0f / 1500.0f, 1.0f / 1800.0f, 1.0f / 600.0f, 0.0f});
        body.axisX = Vector4{1, 0, 0, 0};
        body.axisY = Vector4{0, 1, 0, 0};
        body.axisZ = Vector4{0, 0, 1, 0};
        body.position = Vector4{0.0f, 0.0f, c.centreZ, 0.0f};
        // The world tensor follows from the axes, so it is computed after they are set and before
        // the inverse mass at the points is read.
        body.UpdateWorldInverseInertia();
        body.linearVelocity.w = body.angularVelocity.w = 1000.0f;
        StaticLoadRecord records[4];
        const float x[4] = {0.8f, -0.8f, 0.8f, -0.8f};
        const float z[4] = {1.4f, 1.4f, -1.4f, -1.4f};
        for (int k = 0; k < 4; ++k)
        {
            records[k].direction = Vector4{0, 1, 0, 0};
            records[k].point = Vector4{x[k], -0.3f, z[k], 0.0f};
            // The effective mass turns a point's speed into the impulse that stops it, with the
            // body's rotation counted in.
            const float inverse = body.GetInverseMassAtPoint(records[k].point, records[k].direction).x;
            records[k].effectiveMass = KoMathVPU::Vector4Splat(1.0f / inverse);
            records[k].body0 = &body;
        }
        VehiclePhysicsObject::SettleStaticLoads(records, 4);
        // The corrections run point by point, so the sides differ slightly until the set-up
        // averages each axle's pair.
        const float front = 0.5f * (records[0].load.x + records[1].load.x);
        // Both are averages of two points, so twice their sum is the total: 1000 * 9.81 = 9810
        // from the impulses and 4 * 2.4525 = 9.81 from the start shares.
        const float rear = 0.5f * (records[2].load.x + records[3].load.x);
        if (c.frontHeavier)
            EXPECT_GT(front, rear * 1.2f) << c.name;
        else
            EXPECT_NEAR(front, rear, 2e-3f * front) << c.name;
        // The points carry the weight that stopped a fall of 9.81 m/s, besides their start share.
        EXPECT_NEAR(2.0f * (front + rear), 9810.0f + 9.81f, 5.0f) << c.name;
        EXPECT_EQ(records[0].load.w, records[0].load.x);
        EXPECT_EQ(body.linearVelocity.y, 0.0f);
        EXPECT_EQ(body.angularVelocity.x, 0.0f);
        EXPECT_EQ(body.linearVelocity.w, 1000.0f) << "the limit lane stays";
    }
}

// The pool voices are stopped through the car's own pointers, the ignition voice through its id
// and the engine voice pool. Both stops also clear the handles.
TEST(VehicleMotionResetTest, VoiceStopsStopOnlyWhatIsHeld)
{
    PlacedCar p;
    RaceCarPhysicsObject& car = *p.car;
    SampleVoice voices[3];
    car.StopPoolVoices(); // all four handles empty: nothing to stop
    for (SampleVoice& v : voices)
        v.Start();
    // Slots 0 and 2 stay empty, so the stop has to pass over gaps and not end at the first empty
    // one.
    car.poolVoices[1] = &voices[0];
    car.poolVoices[3] = &voices[1];
    car.StopPoolVoices();
    EXPECT_EQ(voices[0].state, SoundVoice::kStopping);
    EXPECT_EQ(voices[1].state, SoundVoice::kStopping);
    EXPECT_EQ(voices[2].state, SoundVoice::kStarting) << "not one of the car's";
    EXPECT_EQ(car.poolVoices[1], nullptr);
    EXPECT_EQ(car.poolVoices[3], nullptr);

    VoicePool pool;
    SampleVoice poolVoices[2];
    SoundVoice* poolVoicesPointers[2] = {};
    GiveTestVoices(pool, poolVoices, poolVoicesPointers);
    const uint32_t ignition = pool.Play(SoundHandleFromWords(1, 2), MixChannelAccessor{0, 0});
    car.ignitionVoice = ignition;
    car.StopIgnitionVoice();
    EXPECT_EQ(poolVoices[0].state, SoundVoice::kStarting) << "no pool to stop it in";
    EXPECT_EQ(car.ignitionVoice, 0u);
    car.engineVoicePool = &pool;
    // The call without a pool already set the id to 0, so it is put back for the second try.
    car.ignitionVoice = ignition;
    car.StopIgnitionVoice();
    EXPECT_EQ(poolVoices[0].state, SoundVoice::kStopping);
    EXPECT_EQ(car.ignitionVoice, 0u);
    // The pool is declared after p and so destroyed before it; the car must not still point to it
    // when its own destruction runs.
    car.engineVoicePool = nullptr;
}
