/*
 * Drives the car-select orbit through the shared free-camera fixture and checks its state, pose
 * and limits against values worked out independently. Most tests show a car for one frame, which
 * uses up the snap, then press inputs and run further frames. Table-driven tests call SetUp and
 * TearDown round each case because angles, rates and zoom carry over from frame to frame. The last
 * test also calls the behaviour's Update directly, to separate the frame on which the camera
 * changed from the one after it.
 */
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "camera/behaviours/camera_inputs.h"
#include "camera/behaviours/free_camera_test_support.h"
#include "camera/effects/camera_collision_test_support.h"

namespace free_camera_test
{
namespace
{
// The orbit scale times the square root of 3: 4 * 1.7320508.
constexpr float kRadius = 6.9282032f;

struct CarSelectCameraTest : FreeCameraTest
{
    CarSelectCameraBehaviour& select() { return camera->carSelect; }
    // Runs the snap frame as well, so a Frame call after this one is the first on which zoom
    // applies and the pose is compared with the kept one.
    void Show(uint32_t car)
    {
        View(0);
        CarSelect(car);
        Frame();
    }
    // The expected orbit centre: the car's position raised 0.7 along the world's y, whatever way
    // the car leans.
    Vector4 Centre() const { return world.matrix.rows[3] + Vector4{0.0f, 0.7f, 0.0f, 0.0f}; }
};
} // namespace

TEST_F(CarSelectCameraTest, ResetAndEnterStartTheOrbitFromTheirAngles)
{
    CarSelectCameraBehaviour& s = select();
    EXPECT_EQ(s.angles.x, -0.043585904f);
    EXPECT_EQ(s.angles.y, -0.5650869f);
    EXPECT_EQ(s.angles.z, 0.18083335f);
    EXPECT_EQ(s.angles.w, -0.043585904f);
    EXPECT_EQ(s.zoomOffset, -15.0f);
    EXPECT_EQ(s.factors[0], 0.9f);
    EXPECT_EQ(s.factors[1], 0.9f);
    EXPECT_EQ(s.words[0], 0u);
    EXPECT_EQ(s.words[1], 0u);
    EXPECT_EQ(s.car, -1);
    EXPECT_EQ(s.snap, 1);
    EXPECT_EQ(s.active, 0);
    EXPECT_EQ(s.pose.fieldOfView, 90.0f);
    EXPECT_EQ(s.savedFieldOfView, 1.5707964f);
    EXPECT_EQ(s.savedPose.rows[0].x, 1.0f);
    EXPECT_EQ(s.savedPose.rows[3].w, 1.0f);
    EXPECT_EQ(s.savedPose.rows[3].x, 0.0f);

    // Each of reset and enter restarts the rates and the roll reset on its own.
    for (bool enter : {false, true})
    {
        // Each field gets a value that differs from its start value, so a restart that skipped one
        // would fail the checks below.
        s.angularVelocity = {1.0f, 2.0f, 3.0f, 4.0f};
        s.rollResetActive = 1;
        s.rollResetTimer = 2.0f;
        s.zoomOffset = -33.0f;
        s.savedFieldOfView = 7.0f;
        s.savedPose.rows[3] = {1.0f, 2.0f, 3.0f, 4.0f};
        if (enter)
            s.Enter();
        else
            s.Reset();
        EXPECT_EQ(s.angularVelocity.x, 0.0f) << enter;
        EXPECT_EQ(s.angularVelocity.y, 0.0f) << enter;
        EXPECT_EQ(s.angularVelocity.z, 0.0f) << enter;
        EXPECT_EQ(s.rollResetActive, 0) << enter;
        EXPECT_EQ(s.rollResetTimer, 0.0f) << enter;
        EXPECT_EQ(s.zoomOffset, -15.0f) << enter;
        EXPECT_EQ(s.savedFieldOfView, 1.5707964f) << enter;
        EXPECT_EQ(s.savedPose.rows[3].x, 0.0f) << enter;
        EXPECT_EQ(s.savedPose.rows[3].w, 1.0f) << enter;
    }
    s.Exit();
    // Enter touches neither snap nor car, so these two are dirtied and checked for Reset alone.
    s.snap = 0;
    s.car = 3;
    s.Reset();
    EXPECT_EQ(s.snap, 1);
    EXPECT_EQ(s.car, -1);

    // Used, then set up again by the command: reset, the car, then enter.
    s.angularVelocity = {1.0f, 2.0f, 3.0f, 4.0f};
    s.zoomOffset = -33.0f;
    s.rollResetActive = 1;
    s.rollResetTimer = 2.0f;
    View(0);
    CarSelect(kCar);
    camera->Update();
    EXPECT_EQ(camera->currentIndex, PlayerCamera::kCarSelect);
    EXPECT_EQ(s.car, kCar);
    EXPECT_EQ(s.active, 1);
    // The rates start at zero and no input is pressed, so the angles come through the update
    // unchanged; the pitch already lies inside its limits.
    EXPECT_FLOAT_EQ(s.angles.x, 0.10797342f + 0.0f) << "one frame's turn at rest: none";
    EXPECT_EQ(s.angles.y, -2.6773758f);
    EXPECT_EQ(s.angles.z, 0.0f);
    EXPECT_EQ(s.angles.w, 0.10797342f);
    EXPECT_EQ(s.angularVelocity.x, 0.0f);
    EXPECT_EQ(s.angularVelocity.z, 0.0f);
    EXPECT_EQ(s.zoomOffset, -15.0f);
    EXPECT_EQ(s.rollResetActive, 0);
    EXPECT_EQ(s.snap, 0) << "the first update snapped";
}

TEST_F(CarSelectCameraTest, TheOrbitLooksAtTheCarFromItsRadius)
{
    Show(kCar);
    const CameraPose& p = camera->pose;
    ASSERT_TRUE(p.IsValid());
    // Zoom is skipped while snap is set. The next frame would show 60 - 15 = 45.
    EXPECT_EQ(p.fieldOfView, 60.0f) << "the snap frame keeps the base lens";
    EXPECT_EQ(p.blurIntensity, 10.0f);
    EXPECT_EQ(p.farFocus, 40.0f);
    const Matrix44& m = p.matrix;
    const Vector4 toCentre = Centre() - m.rows[3];
    EXPECT_NEAR(std::sqrt(Dot3(toCentre, toCentre)), kRadius, 1e-4f);
    ExpectNear(m.rows[2], toCentre / kRadius, 1e-5f, "forward at the centre");
    ExpectOrthonormal(m, "orbit");
    // The eye, in the car's frame, at pitch 0.108 and yaw -2.677 round (0, 0, -r).
    const float pitch = 0.10797342f, yaw = -2.6773758f;
    const Vector4 local{-std::cos(pitch) * std::sin(yaw) * kRadius, std::sin(pitch) * kRadius,
                        -std::cos(pitch) * std::cos(yaw) * kRadius, 0.0f};
    // The car's rows serve as the axes here, so the check also covers a car that is turned or
    // tilted; the height in Centre stays on the world's y.
    const Matrix44& c = world.matrix;
    ExpectNear(m.rows[3], Centre() + c.rows[0] * local.x + c.rows[1] * local.y + c.rows[2] * local.z, 1e-4f,
               "eye");
    // Roll 0: the right row lies in the car's ground plane.
    EXPECT_NEAR(Dot3(m.rows[0], c.rows[1]), 0.0f, 1e-5f);
}

// Each case must end with no vehicle matrix, whether from the index or from the world, and so fall
// back to the identity frame about the origin.
TEST_F(CarSelectCameraTest, NoVehicleOrACarOutsideTheRaceOrbitsTheOrigin)
{
    struct Case
    {
        const char* what;
        uint32_t word;
        bool inWorld;
    };
    const Case cases[] = {
        {"car -1", 0xFFFFFFFFu, true},
        {"an index past the eight cars", 8, true},
        {"a huge index", 0x7FFFFFFFu, true},
        {"a car out of the vehicle world", uint32_t(kCar), false},
    };
    for (const Case& c : cases)
    {
        SetUp();
        world.inWorld = c.inWorld;
        Show(c.word);
        const float pitch = 0.10797342f, yaw = -2.6773758f;
        // With an identity frame and a centre at the origin the local eye is the world eye, about
        // (3.08, 0.75, 6.16), and forward is that vector reversed and divided by the radius.
        const Vector4 eye{-std::cos(pitch) * std::sin(yaw) * kRadius, std::sin(pitch) * kRadius,
                          -std::cos(pitch) * std::cos(yaw) * kRadius, 1.0f};
        ExpectNear(camera->pose.matrix.rows[3], eye, 1e-4f, c.what);
        ExpectNear(camera->pose.matrix.rows[2], eye * (-1.0f / kRadius), 1e-5f, c.what);
        TearDown();
    }
}

// Checks sign, squaring and smoothing per lane, and that the other two lanes do not move. Half a
// press of pitch down gives -(0.5 * 0.5) * 0.5 = -0.125.
TEST_F(CarSelectCameraTest, TheSticksTurnItThroughSmoothedRates)
{
    struct Case
    {
        const char* what;
        uint32_t action;
        float value;
        int lane;
        float rate; // the target rate
    };
    const Case cases[] = {
        {"pitch up", CameraInputs::kMoveUp, 1.0f, 0, 0.5f},
        {"pitch down", CameraInputs::kMoveDown, 0.5f, 0, -0.125f},
        {"yaw on move left", CameraInputs::kMoveLeft, 1.0f, 1, -0.5f},
        {"yaw on move right", CameraInputs::kMoveRight, 1.0f, 1, 0.5f},
        {"roll right", CameraInputs::kTiltRight, 1.0f, 2, 0.5f},
        {"roll left", CameraInputs::kTiltLeft, 1.0f, 2, -0.5f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        Show(kCar);
        const Vector4 before = select().angles;
        Press(c.action, c.value);
        Frame();
        Frame();
        // Two frames of v += (T - v) 0.1 from rest, each turning by v dt (dt 0.05).
        const float v1 = c.rate * 0.1f, v2 = v1 + (c.rate - v1) * 0.1f;
        const float expected[3] = {c.lane == 0 ? v1 * 0.05f + v2 * 0.05f : 0.0f,
                                   c.lane == 1 ? v1 * 0.05f + v2 * 0.05f : 0.0f,
                                   c.lane == 2 ? v1 * 0.05f + v2 * 0.05f : 0.0f};
        EXPECT_NEAR(select().angles.x - before.x, expected[0], 1e-6f) << c.what;
        EXPECT_NEAR(select().angles.y - before.y, expected[1], 1e-6f) << c.what;
        EXPECT_NEAR(select().angles.z - before.z, expected[2], 1e-6f) << c.what;
        EXPECT_NEAR((&select().angularVelocity.x)[c.lane], v2, 1e-6f) << c.what;
        TearDown();
    }
}

// A press of 3 is squared to 9 and halved to a target of 4.5 radians a second. Over 200 frames of
// 0.05 s that is over 40 radians, far past each limit, so the clamped lane must equal its limit
// exactly.
TEST_F(CarSelectCameraTest, PitchAndRollStopAtTheirLimits)
{
    struct Case
    {
        const char* what;
        uint32_t action;
        uint32_t mode;
        int lane;
        float limit;
    };
    const Case cases[] = {
        {"pitch up to 89 degrees", CameraInputs::kMoveUp, 1, 0, 1.5533431f},
        {"pitch up to 30 on the second screen", CameraInputs::kMoveUp, 2, 0, 0.5235988f},
        {"pitch up to 89 with the screen hidden", CameraInputs::kMoveUp, 0, 0, 1.5533431f},
        {"pitch down to 0", CameraInputs::kMoveDown, 2, 0, 0.0f},
        {"roll right to 180", CameraInputs::kTiltRight, 1, 2, 3.1415927f},
        {"roll left to -179", CameraInputs::kTiltLeft, 1, 2, -3.1241393f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        world.carSelectMode = c.mode;
        Show(kCar);
        Press(c.action, 3.0f);
        for (int frame = 0; frame < 200; ++frame)
            Frame();
        EXPECT_EQ((&select().angles.x)[c.lane], c.limit) << c.what;
        EXPECT_FALSE(std::isnan(camera->pose.matrix.rows[3].x)) << c.what;
        TearDown();
    }
    // Yaw has no limit.
    SetUp();
    // From -2.68 the yaw ends near 40 radians, which shows that it is neither clamped nor wrapped.
    Show(kCar);
    Press(CameraInputs::kMoveRight, 3.0f);
    for (int frame = 0; frame < 200; ++frame)
        Frame();
    EXPECT_GT(select().angles.y, 30.0f);
}

TEST_F(CarSelectCameraTest, BothRollInputsLevelTheRollForTenFrameSteps)
{
    world.dt = 0.125f; // ten steps of it count down to exactly 0
    Show(kCar);
    Press(CameraInputs::kTiltRight, 1.0f);
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    // The roll must be well off level first, or the snap to 0 below would prove nothing.
    ASSERT_GT(select().angles.z, 0.1f);
    Press(CameraInputs::kTiltLeft, 1.0f, ActionPressed);
    Frame();
    EXPECT_EQ(select().angles.z, 0.0f);
    EXPECT_EQ(select().angularVelocity.z, 0.0f);
    EXPECT_EQ(select().rollResetActive, 1);
    // Ten steps of 0.125, not yet reduced: the frame that starts the reset does not count down.
    EXPECT_EQ(select().rollResetTimer, 1.25f);
    // The right input alone keeps pushing: the roll stays level while the reset lasts.
    Press(CameraInputs::kTiltLeft, 0.0f);
    // Ten frames bring the timer to 0 and the eleventh clears the flag. That frame still zeroes
    // the roll, so the roll is checked on all eleven.
    for (int frame = 0; frame < 11; ++frame)
    {
        Frame();
        ASSERT_EQ(select().angles.z, 0.0f) << frame;
    }
    EXPECT_EQ(select().rollResetActive, 0);
    EXPECT_EQ(select().rollResetTimer, 0.0f);
    Frame();
    // The right input is still down, so one frame of easing gives 0.05 * 0.125 = 0.00625 radians.
    EXPECT_GT(select().angles.z, 0.0f) << "the reset is over";
    // An input on its release frame does not count as held.
    Press(CameraInputs::kTiltLeft, 1.0f, ActionReleased);
    Frame();
    EXPECT_EQ(select().rollResetActive, 0);
}

TEST_F(CarSelectCameraTest, AStillCarKeepsThePoseBitForBit)
{
    Show(kCar);
    Frame();
    // Taken after a second frame, so the pose has been through the comparison as well as the snap.
    const Matrix44 kept = camera->pose.matrix;
    struct Case
    {
        const char* what;
        float nudge;
        bool same;
    };
    const Case cases[] = {
        {"standing", 0.0f, true},
        {"a shake of a millimetre", 0.001f, true},
        {"a move of a centimetre", 0.01f, false},
    };
    for (const Case& c : cases)
    {
        world.matrix.rows[3].x += c.nudge;
        Frame();
        // Compares bits, not nearness: a still view must return the kept matrix itself, not a
        // freshly computed one that is close to it.
        EXPECT_EQ(std::memcmp(&camera->pose.matrix, &kept, sizeof kept) == 0, c.same) << c.what;
        // Puts the car back and runs a frame, so each nudge is measured from the same place.
        world.matrix.rows[3].x -= c.nudge;
        Frame();
    }
}

TEST_F(CarSelectCameraTest, ZoomStopsAtTwentyAndFortyFiveDegrees)
{
    Show(kCar);
    Press(CameraInputs::kIncreaseFov, 1.0f);
    Frame();
    // The offset is already at its high end, so a step of +0.5 is clamped away.
    EXPECT_EQ(camera->pose.fieldOfView, 45.0f) << "the zoom offset stays at -15";
    ReleaseAll();
    Press(CameraInputs::kDecreaseFov, 1.0f);
    Frame();
    EXPECT_EQ(select().zoomOffset, -15.5f);
    EXPECT_EQ(camera->pose.fieldOfView, 44.5f);
    // A hundred steps of 0.5 ask for 50, more than the 24.5 left before the low end at -40, and 60
    // - 40 = 20.
    for (int frame = 0; frame < 100; ++frame)
        Frame();
    EXPECT_EQ(select().zoomOffset, -40.0f);
    EXPECT_EQ(camera->pose.fieldOfView, 20.0f);
    // The lens is saved before zoom is added; saving the zoomed lens would alter the next
    // comparison.
    EXPECT_EQ(select().savedFieldOfView, 60.0f) << "the kept lens is the base one";
}

TEST_F(CarSelectCameraTest, TheWorldPullsTheCameraTowardItsLookPointUnlessTheCameraChanged)
{
    using camera_collision_test::Batches;
    // Round the origin with yaw pi: the eye at (0, 0, r) looking down -z; a wall across z = 6.43
    // between the look point (z = r - 1) and the eye.
    Batches walls;
    walls.WallFacingMinusZ(6.43f, 3.0f);
    context->collisionView[0].firstBatch = walls.Data();
    context->collisionView[0].batchCount = uint32_t(walls.Count());
    View(0);
    CarSelect(0xFFFFFFFFu);
    camera->Update();
    // Set after the camera's own update so that the eye falls at a known place: yaw pi puts it at
    // z = 6.928 and the look point at 5.928, with the wall at 6.43 between them.
    select().angles = {0.0f, 3.1415927f, 0.0f, 0.0f};
    select().Update();
    EXPECT_NEAR(select().pose.matrix.rows[3].z, kRadius, 1e-4f) << "the frame the camera changed";
    inbox->list.Reset();
    camera->PostUpdate();
    context->storedPose[0].Copy(camera->pose);
    // The angles are set again and the rates cleared so that the second pass starts from the same
    // eye and just the collision differs.
    select().angles = {0.0f, 3.1415927f, 0.0f, 0.0f};
    select().angularVelocity = {};
    Frame();
    const float z = camera->pose.matrix.rows[3].z;
    // The eye has to end on the look point's side of the wall without reaching the look point.
    EXPECT_LT(z, 6.43f);
    EXPECT_GT(z, kRadius - 1.0f);
}
} // namespace free_camera_test
