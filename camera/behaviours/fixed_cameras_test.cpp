/*
 * Checks the overhead, finish-line, hold and idle views, mostly as parts of a running player
 * camera. A test sets up flags, commands, stick presses or a stored pose, steps the camera with
 * Frame() or by direct calls, then reads both the view's own members and the pose the camera
 * shows. context->storedPose[0] serves as the pose on screen, which the hold and idle views copy
 * and the overhead view falls back on. Values that are copied or clamped are compared exactly,
 * while those that go through trigonometry or rounding get a small tolerance.
 */
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "camera/behaviours/camera_inputs.h"
#include "camera/behaviours/free_camera_test_support.h"

namespace free_camera_test
{
namespace
{
struct OverheadCameraTest : FreeCameraTest
{
    OverheadCameraBehaviour& overhead() { return camera->overhead; }
    void Overhead(uint8_t on)
    {
        View(0);
        Flag(kCameraOverhead, on);
    }
};

// The trigger the finish-line command names: 12 at (40, 2, -15) along a turned axis.
bool FinishTrigger(uint32_t trigger, Vector4* position, Vector4* axis)
{
    // The axis (0.6, 0, 0.8) is level and of unit length, as Configure needs for an orthonormal
    // placement, and it is turned off both world axes so that swapped or negated lanes show up.
    // Other triggers fail and leave the outputs unwritten.
    if (trigger != 12)
        return false;
    *position = {40.0f, 2.0f, -15.0f, 1.0f};
    *axis = {0.6f, 0.0f, 0.8f, 0.0f};
    return true;
}

struct SmallCameraTest : FreeCameraTest
{
    void SetUp() override
    {
        FreeCameraTest::SetUp();
        camera->links.triggerPlacement = FinishTrigger;
    }
    void FinishLine(uint32_t trigger, uint8_t on)
    {
        auto c = Make<CameraFinishLineCommand>(kCameraFinishLine);
        c.trigger = trigger;
        c.on = on;
        Post(c);
    }
    // A stored pose with every member set to something of its own.
    void OddStoredPose()
    {
        // The values are meant to differ from what a reset pose holds, so a member that the copy
        // leaves out is noticed. The extra 0x40 in the flags catches a copy that carries over only
        // the valid bit.
        CameraPose& s = context->storedPose[0];
        s.alternateOn = 1;
        s.alternateMatrix.rows[3] = {5.0f, 6.0f, 7.0f, 1.0f};
        s.aspect = 1.25f;
        s.nearPlane = 0.3f;
        s.farPlane = 777.0f;
        s.blendWeight = 0.375f;
        s.blurIntensity = 3.0f;
        s.fisheyePower = 2.5f;
        s.renderTag = 0x1234;
        s.renderFlag = 0;
        s.clipVector = {1.0f, 2.0f, 3.0f, 4.0f};
        s.fitToVerticalOn = 0;
        s.flags = CameraPose::kValid | 0x40;
        s.failureMask = 0x5;
        s.velocity = {0.5f, -0.25f, 2.0f, 0.0f};
    }
};

// No tolerance is used anywhere: the matrices are compared bit by bit, so even 0 and -0 would
// differ. Every check is an EXPECT, so one run reports all the members that differ, each with the
// label. Of clipVector only w is compared.
void ExpectSamePose(const CameraPose& a, const CameraPose& b, const char* what)
{
    EXPECT_EQ(std::memcmp(&a.matrix, &b.matrix, sizeof a.matrix), 0) << what;
    EXPECT_EQ(std::memcmp(&a.alternateMatrix, &b.alternateMatrix, sizeof a.matrix), 0) << what;
    EXPECT_EQ(a.fieldOfView, b.fieldOfView) << what;
    EXPECT_EQ(a.aspect, b.aspect) << what;
    EXPECT_EQ(a.nearPlane, b.nearPlane) << what;
    EXPECT_EQ(a.farPlane, b.farPlane) << what;
    EXPECT_EQ(a.blendWeight, b.blendWeight) << what;
    EXPECT_EQ(a.blurIntensity, b.blurIntensity) << what;
    EXPECT_EQ(a.fisheyePower, b.fisheyePower) << what;
    EXPECT_EQ(a.renderTag, b.renderTag) << what;
    EXPECT_EQ(a.renderFlag, b.renderFlag) << what;
    EXPECT_EQ(a.alternateOn, b.alternateOn) << what;
    EXPECT_EQ(a.fitToVerticalOn, b.fitToVerticalOn) << what;
    EXPECT_EQ(a.clipVector.w, b.clipVector.w) << what;
    EXPECT_EQ(a.flags, b.flags) << what;
    EXPECT_EQ(a.failureMask, b.failureMask) << what;
}
} // namespace

// With both tilts at zero the cosines are exactly 1 and the sines exactly 0, which is why the rows
// can be compared with a tolerance of 0.
TEST_F(OverheadCameraTest, ItLooksStraightDownFromSixtyAboveWithZAtTheTop)
{
    EXPECT_EQ(overhead().height, 60.0f);
    EXPECT_TRUE(overhead().pose.IsValid()) << "initialised valid";
    Overhead(1);
    Frame();
    EXPECT_EQ(camera->currentIndex, PlayerCamera::kOverhead);
    EXPECT_EQ(camera->overheadOn, 1);
    const Matrix44& m = camera->pose.matrix;
    ExpectNear(m.rows[0], Vector4{1.0f, 0.0f, 0.0f, 0.0f}, 0.0f, "right +x");
    ExpectNear(m.rows[1], Vector4{0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, "up +z");
    ExpectNear(m.rows[2], Vector4{0.0f, -1.0f, 0.0f, 0.0f}, 0.0f, "forward -y");
    ExpectNear(m.rows[3], world.matrix.rows[3] + Vector4{0.0f, 60.0f, 0.0f, 0.0f}, 0.0f, "above the car");
    EXPECT_EQ(m.rows[3].w, 1.0f);
}

TEST_F(OverheadCameraTest, TheLocalPlayersStickTiltsBothAxes)
{
    // Each expected tilt is the stick value times 0.05, with right and up counting negative. Left
    // at 0.5 gives tiltZ 0.5 * 0.05 = 0.025, and down at 0.8 gives tiltX 0.04.
    struct Case
    {
        const char* what;
        uint32_t action;
        float value;
        float tiltX, tiltZ; // after one frame of dt 0.05
    };
    const Case cases[] = {
        {"stick right", CameraInputs::kRotateRight, 1.0f, 0.0f, -0.05f},
        {"stick left", CameraInputs::kRotateLeft, 0.5f, 0.0f, 0.025f},
        {"stick up", CameraInputs::kRotateUp, 1.0f, -0.05f, 0.0f},
        {"stick down", CameraInputs::kRotateDown, 0.8f, 0.04f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // A fresh fixture for each case puts the tilts back to zero. gtest has already called
        // SetUp once and calls TearDown once more after the test, so the fixture's pair has to
        // stand being repeated.
        SetUp();
        Overhead(1);
        // This frame brings the view up with no stick pressed, so exactly one step with the stick
        // lies between here and the checks.
        Frame();
        Press(c.action, c.value, ActionHeld, true);
        // Controller 0's record is not the one read.
        Press(CameraInputs::kRotateRight, 0.75f);
        // If this record were read, tiltX in the first case would be -0.0375 instead of 0.
        Press(CameraInputs::kRotateUp, 0.75f);
        Frame();
        EXPECT_NEAR(overhead().tiltX, c.tiltX, 1e-7f) << c.what;
        EXPECT_NEAR(overhead().tiltZ, c.tiltZ, 1e-7f) << c.what;
        // The rows are rebuilt from the expected tilts rather than from the view's members, so a
        // wrong tilt cannot hide in a matrix that agrees with it.
        const float p = c.tiltZ, y = c.tiltX;
        const Matrix44& m = camera->pose.matrix;
        ExpectNear(m.rows[0], Vector4{std::cos(p), std::sin(p), 0.0f, 0.0f}, 1e-6f, c.what);
        ExpectNear(m.rows[1],
                   Vector4{std::sin(p) * std::sin(y), -std::cos(p) * std::sin(y), std::cos(y), 0.0f}, 1e-6f,
                   c.what);
        ExpectNear(m.rows[2],
                   Vector4{std::sin(p) * std::cos(y), -std::cos(p) * std::cos(y), -std::sin(y), 0.0f}, 1e-6f,
                   c.what);
        ExpectOrthonormal(m, c.what);
        TearDown();
    }
}

TEST_F(OverheadCameraTest, TiltsStopAtAQuarterRadianAndStayThereOverExitAndEnter)
{
    Overhead(1);
    Frame();
    Press(CameraInputs::kRotateLeft, 1.0f, ActionHeld, true);
    Press(CameraInputs::kRotateDown, 1.0f, ActionHeld, true);
    // Twenty frames of 0.05 would add up to a full radian. The limit is reached after about five,
    // and the rest show that the tilt stays there.
    for (int frame = 0; frame < 20; ++frame)
        Frame();
    // Exact comparison works because the clamp returns the limit itself and 0.25 has an exact
    // float value.
    EXPECT_EQ(overhead().tiltZ, 0.25f);
    EXPECT_EQ(overhead().tiltX, 0.25f);
    ReleaseAll();
    Frame();
    EXPECT_EQ(overhead().tiltZ, 0.25f) << "no return to the centre";
    Press(CameraInputs::kRotateRight, 1.0f, ActionHeld, true);
    Press(CameraInputs::kRotateUp, 1.0f, ActionHeld, true);
    // The way from 0.25 to -0.25 takes about ten frames, so twenty again run well into the limit.
    for (int frame = 0; frame < 20; ++frame)
        Frame();
    EXPECT_EQ(overhead().tiltZ, -0.25f);
    EXPECT_EQ(overhead().tiltX, -0.25f);
    ReleaseAll();
    // An inactive Update returns before it touches the tilts, which is how they outlast the exit.
    Overhead(0);
    Frame();
    EXPECT_EQ(overhead().active, 0);
    EXPECT_FALSE(overhead().pose.IsValid()) << "inactive: no view";
    Overhead(1);
    Frame();
    EXPECT_EQ(overhead().tiltZ, -0.25f);
    EXPECT_EQ(overhead().tiltX, -0.25f);
    EXPECT_NEAR(camera->pose.matrix.rows[1].z, std::cos(-0.25f), 1e-6f);
    // Only initialising zeroes them, and the height with them.
    overhead().height = 12.0f;
    // Initialise is called directly on the view, while it is active and tilted, so that each value
    // checked below has something to be reset from.
    overhead().Initialise(context.get());
    EXPECT_EQ(overhead().tiltZ, 0.0f);
    EXPECT_EQ(overhead().tiltX, 0.0f);
    EXPECT_EQ(overhead().height, 60.0f);
    EXPECT_EQ(overhead().active, 0);
}

// The stick stays held through all three frames. The last one moves the tilt by a single step of
// 0.05, so the paused frame and the one without a controller have not stored up any movement.
TEST_F(OverheadCameraTest, AStoppedClockOrNoControllerLeavesTheTilts)
{
    Overhead(1);
    Frame();
    Press(CameraInputs::kRotateRight, 1.0f, ActionHeld, true);
    world.running = false;
    Frame();
    EXPECT_EQ(overhead().tiltZ, 0.0f) << "paused";
    world.running = true;
    world.hasLocal = false;
    Frame();
    EXPECT_EQ(overhead().tiltZ, 0.0f) << "no local player";
    world.hasLocal = true;
    Frame();
    EXPECT_NEAR(overhead().tiltZ, -0.05f, 1e-7f);
}

TEST_F(OverheadCameraTest, WithoutACarItHoldsThePoseOnScreen)
{
    // Two ways to lose the car matrix: a target index of -1, and a valid index whose car is not
    // active. Both must lead to the stored pose.
    struct Case
    {
        const char* what;
        int32_t target;
        bool active;
    };
    const Case cases[] = {{"no target", -1, true}, {"car inactive", kCar, false}};
    for (const Case& c : cases)
    {
        SetUp();
        Overhead(1);
        Frame();
        // Taken by value, so the comparison is with the pose from before the car was lost,
        // whatever the next frame stores.
        const CameraPose shown = context->storedPose[0];
        context->targetCar = c.target;
        world.active = c.active;
        Frame();
        ExpectNear(camera->pose.matrix.rows[3], shown.matrix.rows[3], 0.0f, c.what);
        ExpectNear(camera->pose.matrix.rows[2], shown.matrix.rows[2], 0.0f, c.what);
        EXPECT_TRUE(camera->pose.IsValid()) << c.what;
        TearDown();
    }
}

TEST_F(SmallCameraTest, TheFinishLineShowsItsPlacementOnlyBetweenEnterAndExit)
{
    // Nothing has activated the view yet, so this Update only resets the pose and drops the valid
    // flag that Initialise had set.
    camera->finishLine.Update();
    EXPECT_FALSE(camera->finishLine.pose.IsValid()) << "before enter";
    View(0);
    FinishLine(12, 1);
    Frame();
    EXPECT_EQ(camera->currentIndex, PlayerCamera::kFinishLine);
    EXPECT_EQ(camera->finishLine.triggerIndex, 12u);
    const CameraPose& p = camera->finishLine.pose;
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.renderTag, 0xFFFF);
    EXPECT_EQ(p.renderFlag, 1);
    // Right (0, 1, 0) x A, up, forward A, 4 above and 30 back along A.
    ExpectNear(p.matrix.rows[0], Vector4{0.8f, 0.0f, -0.6f, 0.0f}, 0.0f, "right");
    ExpectNear(p.matrix.rows[1], Vector4{0.0f, 1.0f, 0.0f, 0.0f}, 0.0f, "up");
    ExpectNear(p.matrix.rows[2], Vector4{0.6f, 0.0f, 0.8f, 0.0f}, 0.0f, "forward");
    // From the trigger at (40, 2, -15): 40 - 30 * 0.6 = 22, 2 + 4 - 0 = 6 and -15 - 30 * 0.8 =
    // -39. The products round in float, hence the tolerance here and not for the axes.
    ExpectNear(p.matrix.rows[3], Vector4{22.0f, 6.0f, -39.0f, 1.0f}, 1e-5f, "position");
    ExpectNear(camera->pose.matrix.rows[3], p.matrix.rows[3], 0.0f, "shown");
    FinishLine(12, 0);
    Frame();
    EXPECT_EQ(camera->currentIndex, PlayerCamera::kChase);
    EXPECT_EQ(camera->finishLine.active, 0);
    EXPECT_FALSE(camera->finishLine.pose.IsValid()) << "after exit";
}

TEST_F(SmallCameraTest, TheHoldCameraRepeatsThePoseOnScreenExactly)
{
    OddStoredPose();
    // The behaviour is set and updated directly, so the comparison is made right after one copy of
    // the odd pose.
    camera->SetBehaviour(PlayerCamera::kHold);
    camera->Update();
    ExpectSamePose(camera->hold.pose, context->storedPose[0], "odd pose");
    // A stored pose without the valid flag comes out valid.
    context->storedPose[0].flags = 0x40;
    // The result must hold both bits: the view adds the valid flag to the stored flags and does
    // not replace them.
    camera->hold.Update();
    EXPECT_EQ(camera->hold.pose.flags, 0x40u | CameraPose::kValid);
    EXPECT_EQ(camera->hold.disabled, 0);
    // Through frames: the output stays where it was.
    context->storedPose[0].flags = CameraPose::kValid;
    const Vector4 shown = context->storedPose[0].matrix.rows[3];
    // Several frames in a row would let a small error in the held position add up, and the
    // tolerance of 0 would show it.
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    ExpectNear(camera->pose.matrix.rows[3], shown, 0.0f, "held");
}

TEST_F(SmallCameraTest, TheIdleCameraKeepsThePoseOnScreenButNeverShowsItself)
{
    IdleCameraBehaviour& idle = camera->idle;
    EXPECT_EQ(idle.firstByte, 1);
    EXPECT_EQ(idle.firstReal, -1.0f);
    EXPECT_EQ(idle.secondReal, 0.0f);
    // The first values of the four bytes, used again at the end to check the second Initialise.
    const uint8_t four[4] = {0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(idle.bytes, four, 4), 0);
    EXPECT_FALSE(idle.Entered());
    EXPECT_FALSE(idle.keptPose.IsValid());
    OddStoredPose();
    const CameraPose stored = context->storedPose[0];
    // Set to something other than zero, so that the clearing on entry can be seen.
    idle.bytes[2] = idle.bytes[3] = 7;
    camera->SetBehaviour(PlayerCamera::kIdle);
    // Entry happens inside SetBehaviour: the kept pose is already filled before any Update runs.
    EXPECT_TRUE(idle.Entered());
    EXPECT_EQ(idle.keptPose.alternateOn, 0);
    EXPECT_EQ(std::memcmp(&idle.keptPose.matrix, &stored.matrix, sizeof stored.matrix), 0);
    EXPECT_EQ(idle.keptPose.farPlane, 777.0f);
    EXPECT_EQ(idle.bytes[1], 1);
    EXPECT_EQ(idle.bytes[2], 0);
    EXPECT_EQ(idle.bytes[3], 0);
    camera->Update();
    inbox->list.Reset();
    camera->PostUpdate();
    // The idle view fills keptPose but leaves its own pose invalid, which makes the player camera
    // look elsewhere for something to show.
    EXPECT_FALSE(idle.pose.IsValid());
    // The player camera falls back on the stored pose, shown without its alternate matrix.
    EXPECT_EQ(std::memcmp(&camera->pose.matrix, &stored.matrix, sizeof stored.matrix), 0);
    // The stored pose had alternateOn 1 and blendWeight 0.375, so 0 here and 1 below show that the
    // fallback changes these two and does not simply copy the stored pose.
    EXPECT_EQ(camera->pose.alternateOn, 0);
    EXPECT_EQ(camera->pose.blendWeight, 1.0f);
    camera->SetBehaviour(PlayerCamera::kChase);
    EXPECT_FALSE(idle.Entered());
    // Initialised again after use: every value back to its first.
    for (Vector4& v : idle.vectors)
        v = {1.0f, 1.0f, 1.0f, 1.0f};
    // None of the values written here is a first value, so a member that Initialise skipped would
    // fail its check.
    idle.vector = {2.0f, 2.0f, 2.0f, 2.0f};
    idle.tailBytes[0] = idle.tailBytes[1] = idle.tailBytes[2] = 9;
    idle.firstReal = 5.0f;
    idle.secondReal = 6.0f;
    idle.bytes[0] = 4;
    idle.Initialise(context.get());
    for (const Vector4& v : idle.vectors)
        ExpectNear(v, Vector4{}, 0.0f, "vectors");
    ExpectNear(idle.vector, Vector4{}, 0.0f, "vector");
    // Entering filled keptPose from the stored pose, so an invalid pose at the origin shows that
    // it was reset as well.
    EXPECT_FALSE(idle.keptPose.IsValid());
    EXPECT_EQ(idle.keptPose.matrix.rows[3].x, 0.0f);
    EXPECT_EQ(idle.tailBytes[0], 0);
    EXPECT_EQ(idle.tailBytes[1], 0);
    EXPECT_EQ(idle.tailBytes[2], 0);
    EXPECT_EQ(idle.firstReal, -1.0f);
    EXPECT_EQ(idle.secondReal, 0.0f);
    EXPECT_EQ(std::memcmp(idle.bytes, four, 4), 0);
}
} // namespace free_camera_test
