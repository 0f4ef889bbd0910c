/*
 * Drives the photo camera through the player camera with a made-up car, scene buffers and
 * controller record, and compares the poses with values worked out by hand. Entering photo mode
 * makes Update post eight probes; the tests write the scene's answers, and PostUpdate places the
 * camera from them. Flight tests first let a placement run out with every probe blocked, then
 * overwrite the stored pose, because flight starts from that pose and not from the camera's own.
 * Tests that need to see the state between the two steps call Update and PostUpdate themselves,
 * the others run whole frames. Table tests set the fixture up anew for each case, since placement
 * and distance carry over from frame to frame.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "camera/behaviours/camera_inputs.h"
#include "camera/behaviours/free_camera_test_support.h"
#include "camera/effects/camera_collision.h"
#include "camera/effects/camera_collision_test_support.h"

namespace free_camera_test
{
namespace
{
struct PhotoCameraTest : FreeCameraTest
{
    PhotoCameraBehaviour& photo() { return camera->photo; }
    // Photo mode on: the next frame posts the probes.
    void EnterPhoto()
    {
        View(0);
        Flag(kCameraPhoto, 1);
    }
    // The scene's answers to the probes: each listed probe clear, the others blocked.
    void Answer(const std::vector<uint32_t>& clear)
    {
        // Old answers are dropped first, since a clear one left over from an earlier call could
        // win the placement.
        output->Reset();
        for (uint32_t i = 1; i <= 8; ++i)
        {
            bool isClear = false;
            for (uint32_t c : clear)
                isClear = isClear || c == i;
            // The written flag says blocked, so a clear probe is written as false. The answers go
            // out in the order 1 to 8 whatever the order of the list.
            output->WriteFlag(VX::Scene::kResultBlocked, 0xC0200u + i, !isClear);
        }
    }
    // Placed at the stored pose (every probe blocked), then the pose on screen replaced by a
    // level one at `at` looking along +z (or -z) and one still frame so the distance is known.
    void FlyFrom(const Vector4& at, bool lookBack = false)
    {
        // The answers must be in place before the frame runs, because its PostUpdate reads them
        // and ends the placement.
        EnterPhoto();
        Answer({});
        Frame();
        ASSERT_EQ(photo().placementPending, 0);
        output->Reset();
        CameraPose& stored = context->storedPose[0];
        // Rows 0 and 2 change sign together, which is a half turn about the vertical; flipping
        // only one would mirror the frame.
        const float f = lookBack ? -1.0f : 1.0f;
        stored.matrix.rows[0] = {f, 0.0f, 0.0f, 0.0f};
        stored.matrix.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        stored.matrix.rows[2] = {0.0f, 0.0f, f, 0.0f};
        stored.matrix.rows[3] = at;
        // Between the limits of 30 and 100 and unlike the 82.5 of a placement, so a zoom either
        // way shows and a repeated placement would be noticed.
        stored.fieldOfView = 70.0f;
        // With no control pressed this frame leaves the camera where it is and only works out
        // distanceToCar, which sets the speed of the next frame.
        Frame();
    }
    Vector4 CarPosition() const { return world.matrix.rows[3]; }
};

// The probe ends in the car's frame, 1 to 8.
const float kProbeEnds[8][3] = {{3, 2, 5},  {-3, 2, 5}, {-3, 2, -5}, {3, 2, -5},
                                {0, 2, -5}, {0, 2, 5},  {-3, 2, 0},  {3, 2, 0}};
} // namespace

TEST_F(PhotoCameraTest, TheInputsAreThePhotoModeActionsOfTheControllerRecord)
{
    struct Case
    {
        uint32_t action;
        const char* name;
    };
    const Case cases[] = {
        {CameraInputs::kRotateLeft, "ROTATECAMERALEFT"},
        {CameraInputs::kRotateRight, "ROTATECAMERARIGHT"},
        {CameraInputs::kRotateUp, "ROTATECAMERAUP"},
        {CameraInputs::kRotateDown, "ROTATECAMERADOWN"},
        {CameraInputs::kLookUp, "PM_CAMERA_LOOK_UP"},
        {CameraInputs::kLookDown, "PM_CAMERA_LOOK_DOWN"},
        {CameraInputs::kLookLeft, "PM_CAMERA_LOOK_LEFT"},
        {CameraInputs::kLookRight, "PM_CAMERA_LOOK_RIGHT"},
        {CameraInputs::kTiltLeft, "PM_CAMERA_TILT_LEFT"},
        {CameraInputs::kTiltRight, "PM_CAMERA_TILT_RIGHT"},
        {CameraInputs::kMoveUp, "PM_CAMERA_MOVE_UP"},
        {CameraInputs::kMoveDown, "PM_CAMERA_MOVE_DOWN"},
        {CameraInputs::kMoveLeft, "PM_CAMERA_MOVE_LEFT"},
        {CameraInputs::kMoveRight, "PM_CAMERA_MOVE_RIGHT"},
        {CameraInputs::kRaiseUp, "PM_CAMERA_RAISE_UP"},
        {CameraInputs::kLowerDown, "PM_CAMERA_LOWER_DOWN"},
        {CameraInputs::kIncreaseFov, "PM_CAMERA_INCREASE_FOV"},
        {CameraInputs::kDecreaseFov, "PM_CAMERA_DECREASE_FOV"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ActionTable::GetName(c.action), c.name) << c.action;
    // The record's own entries come after its player index, device id and instance: two entries.
    EXPECT_EQ(offsetof(ControllerState, actions), 2 * sizeof(ActionValue));
    // The photo camera passes a null record when it has no controller link, so null has to read as
    // no input.
    EXPECT_EQ(CameraInputs::Value(nullptr, CameraInputs::kLookUp), 0.0f);
    EXPECT_EQ(CameraInputs::State(nullptr, CameraInputs::kLookUp), 0u);
    EXPECT_EQ(CameraInputs::Value(&world.controller, kActionCount), 0.0f) << "past the record: no input";
}

TEST_F(PhotoCameraTest, EnterPostsEightProbesFromTheCarsCentre)
{
    EnterPhoto();
    // Update runs without PostUpdate here, so the requests can be read while placement is still
    // pending.
    camera->Update();
    EXPECT_EQ(camera->currentIndex, PlayerCamera::kPhoto);
    EXPECT_EQ(camera->photoOn, 1);
    ASSERT_EQ(queries->segmentBlocked.count, 8u);
    EXPECT_EQ(queries->segmentContacts.count, 0u);
    EXPECT_EQ(queries->segmentNearest.count, 0u);
    EXPECT_EQ(queries->state & VX::Scene::kBufferBusy, 0u) << "the busy bit is cleared after the posts";
    const Matrix44& m = world.matrix;
    // The probes start 0.7 above the car's origin along its up row, the height of the reference
    // vector in this fixture.
    const Vector4 centre = InFrame(m, 0.0f, 0.7f, 0.0f);
    for (uint32_t i = 0; i < 8; ++i)
    {
        const VX::Scene::SegmentRequest& q = queries->segmentBlocked[i];
        // The tags run from 0xC0201 to 0xC0208: owner 0xC, group 2 and the probe number counted
        // from 1.
        EXPECT_EQ(q.tag, 0xC0201u + i);
        EXPECT_EQ(q.filter, 10u);
        EXPECT_EQ(q.ignoredObject, 0xFFFF);
        EXPECT_EQ(q.mode, 0u);
        EXPECT_EQ(q.extra, 0xFF);
        ExpectNear(q.start, centre, 1e-4f, "centre");
        ExpectNear(q.end, InFrame(m, kProbeEnds[i][0], kProbeEnds[i][1], kProbeEnds[i][2]), 1e-4f, "end");
        // Compared with no tolerance: the kept point is the very one sent, so the camera lands
        // exactly where the probe ended.
        ExpectNear(photo().probePoints[i + 1], q.end, 0.0f, "kept end");
    }
    EXPECT_FALSE(photo().pose.IsValid()) << "the probe frame has no view of its own";
    // Placed by the post-update (no answers: the displayed pose), the next frame flies.
    camera->PostUpdate();
    inbox->list.Reset();
    // Without this the eight requests of the first frame would still be counted after the second.
    queries->ClearRequestLists();
    camera->Update();
    EXPECT_EQ(queries->segmentBlocked.count, 0u) << "placed: the next frame flies";
    EXPECT_TRUE(photo().pose.IsValid());
}

TEST_F(PhotoCameraTest, PlacementTakesTheLowestClearProbe)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> clear;
        int32_t end; // 0: the displayed pose
    };
    // In the second case the list names 5 before 2, yet 2 is expected. The last two cases cover
    // both ends of the range: probe 8 is still accepted, and probe 1 wins when all are clear.
    const Case cases[] = {
        {"every probe blocked", {}, 0},
        {"probes 2 and 5 clear", {5, 2}, 2},
        {"only the last", {8}, 8},
        {"all clear", {1, 2, 3, 4, 5, 6, 7, 8}, 1},
    };
    for (const Case& c : cases)
    {
        SetUp();
        EnterPhoto();
        camera->Update();
        Answer(c.clear);
        camera->PostUpdate();
        const CameraPose& p = photo().pose;
        EXPECT_TRUE(p.IsValid()) << c.what;
        EXPECT_EQ(p.fieldOfView, 82.5f) << c.what;
        EXPECT_EQ(photo().placementPending, 0) << c.what;
        if (c.end == 0)
        {
            // The displayed matrix is copied whole, hence no tolerance. Only the field of view
            // differs from the pose on screen.
            for (int r = 0; r < 4; ++r)
                ExpectNear(p.matrix.rows[r], context->storedPose[0].matrix.rows[r], 0.0f, c.what);
        }
        else
        {
            // Probe numbers start at 1 and the table at 0.
            const Vector4 eye = InFrame(world.matrix, kProbeEnds[c.end - 1][0], kProbeEnds[c.end - 1][1],
                                        kProbeEnds[c.end - 1][2]);
            const Vector4 centre = InFrame(world.matrix, 0.0f, 0.7f, 0.0f);
            ExpectNear(p.matrix.rows[3], eye, 1e-4f, c.what);
            // Row 2 points from the eye to the probes' start. For probe 8 that is (3, 2, 0) to (0,
            // 0.7, 0) in the car's frame: (-3, -1.3, 0), 3.27 long, so the camera looks slightly
            // down at the car.
            const Vector4 d = centre - eye;
            const float length = std::sqrt(Dot3(d, d));
            ExpectNear(p.matrix.rows[2], d / length, 1e-5f, c.what);
            // The look frame is built with the world's up, so the horizon stays level even when
            // the car leans.
            EXPECT_NEAR(p.matrix.rows[0].y, 0.0f, 1e-6f) << c.what << ": level right row";
            ExpectOrthonormal(p.matrix, c.what);
        }
        // The player camera shows it.
        ExpectNear(camera->pose.matrix.rows[3], p.matrix.rows[3], 0.0f, c.what);
        TearDown();
    }
}

TEST_F(PhotoCameraTest, OnlyClearAnswersOfThePhotoProbesCount)
{
    struct Case
    {
        const char* what;
        uint32_t kind;
        uint32_t tag;
        bool blocked;
    };
    // Each case breaks one condition of the filter and leaves the rest valid. Probe 0 would put
    // the eye on the very point it looks at, and probe 9 has no kept end at all.
    const Case cases[] = {
        {"another owner", VX::Scene::kResultBlocked, 0xA0203, false},
        {"another group", VX::Scene::kResultBlocked, 0xC0103, false},
        {"probe 0", VX::Scene::kResultBlocked, 0xC0200, false},
        {"a number past the eight probes", VX::Scene::kResultBlocked, 0xC0209, false},
        {"a sphere answer", VX::Scene::kResultOverlapping, 0xC0203, false},
        {"a blocked probe", VX::Scene::kResultBlocked, 0xC0203, true},
    };
    for (const Case& c : cases)
    {
        SetUp();
        EnterPhoto();
        camera->Update();
        // A single answer is in the stream, so if the filter let it through, the position would
        // move off the displayed pose and the checks below would fail.
        output->Reset();
        output->WriteFlag(c.kind, c.tag, c.blocked);
        camera->PostUpdate();
        ExpectNear(photo().pose.matrix.rows[3], context->storedPose[0].matrix.rows[3], 0.0f, c.what);
        ExpectNear(photo().pose.matrix.rows[2], context->storedPose[0].matrix.rows[2], 0.0f, c.what);
        // Shows that the placement did run: the field of view is set whether or not a clear probe
        // was found.
        EXPECT_EQ(photo().pose.fieldOfView, 82.5f) << c.what;
        TearDown();
    }
}

TEST_F(PhotoCameraTest, WithoutAUsableCarNoProbesArePostedAndTheDisplayedPoseStays)
{
    struct Case
    {
        const char* what;
        bool active, inWorld;
        int32_t target;
    };
    // Each case leaves the camera without a vehicle world matrix for its target, so Update flies
    // instead of posting, and PostUpdate then places at the displayed pose.
    const Case cases[] = {
        {"no target", true, true, -1},
        {"car inactive", false, true, kCar},
        {"car out of the vehicle world", true, false, kCar},
    };
    for (const Case& c : cases)
    {
        SetUp();
        world.active = c.active;
        world.inWorld = c.inWorld;
        context->targetCar = c.target;
        EnterPhoto();
        // Probe 3 is reported clear although nothing was posted. The answer must be ignored, since
        // the kept points were not filled for this placement.
        Answer({3});
        Frame();
        EXPECT_EQ(queries->segmentBlocked.count, 0u) << c.what;
        EXPECT_EQ(photo().placementPending, 0) << c.what;
        EXPECT_TRUE(camera->pose.IsValid()) << c.what;
        EXPECT_EQ(camera->pose.fieldOfView, 82.5f) << c.what;
        // The displayed pose written out as numbers, so the check doesn't depend on the stored
        // pose, which may change during the frame.
        ExpectNear(camera->pose.matrix.rows[3], Vector4{136.0f, 14.0f, -70.0f, 1.0f}, 0.0f, c.what);
        ExpectNear(camera->pose.matrix.rows[2], Vector4{0.6f, 0.0f, 0.8f, 0.0f}, 0.0f, c.what);
        TearDown();
    }
}

TEST_F(PhotoCameraTest, WhilePlacementWaitsItFacesTheCarAndMovesAlongThatFrame)
{
    // The car is active but out of the vehicle world: no probes, so this frame flies from the
    // pose on screen turned toward the car, and a move ahead goes toward it at the slowest speed
    // (no distance yet).
    world.inWorld = false;
    // The pose on screen looks away from the car.
    CameraPose& shown = context->storedPose[0];
    // Facing away makes the turn visible: a move ahead along these rows would lead away from the
    // car and give a larger distance than the one expected below.
    shown.matrix.rows[0] = {-0.8f, 0.0f, 0.6f, 0.0f};
    shown.matrix.rows[2] = {-0.6f, 0.0f, -0.8f, 0.0f};
    EnterPhoto();
    Press(CameraInputs::kMoveUp, 1.0f);
    Frame();
    const Vector4 p{136.0f, 14.0f, -70.0f, 1.0f};
    const Vector4 d = CarPosition() - p;
    // The camera looks along the sloping line to the car but moves along its flattened direction,
    // so height is left out of the length.
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    // A full press moves 0.1 a frame, and with no distance known yet the speed factor is its
    // least, 0.2: a step of 0.02.
    const Vector4 moved = p + Vector4{d.x / flat, 0.0f, d.z / flat, 0.0f} * 0.02f;
    const Vector4 left = CarPosition() - moved;
    // The flown position itself is gone by now, because PostUpdate put the displayed pose back.
    // The distance is what remains of the move, so the test measures it through that.
    EXPECT_NEAR(photo().distanceToCar, std::sqrt(Dot3(left, left)), 1e-4f);
    EXPECT_EQ(photo().placementPending, 0);
    ExpectNear(camera->pose.matrix.rows[3], p, 0.0f, "then placed at the displayed pose");
}

TEST_F(PhotoCameraTest, InactiveItHasNoViewAndReentryPlacesItAgain)
{
    // Called before photo mode is entered: the pose is reset and the call returns with no view.
    photo().Update();
    EXPECT_FALSE(photo().pose.IsValid());
    EnterPhoto();
    Answer({});
    Frame();
    EXPECT_EQ(photo().active, 1);
    Flag(kCameraPhoto, 0);
    Frame();
    EXPECT_EQ(photo().active, 0);
    EXPECT_FALSE(photo().pose.IsValid());
    EXPECT_EQ(camera->currentIndex, PlayerCamera::kChase) << "off returns to the view";
    Flag(kCameraPhoto, 1);
    // Clears the earlier requests, so the eight counted below come from the second entry alone.
    queries->ClearRequestLists();
    // Update alone, because the PostUpdate of a whole frame would already have cleared
    // placementPending.
    camera->Update();
    inbox->list.Reset();
    EXPECT_EQ(photo().placementPending, 1);
    EXPECT_EQ(queries->segmentBlocked.count, 8u);
}

TEST_F(PhotoCameraTest, EachControlTurnsMovesOrZoomsOnceAFrame)
{
    // From (150, 12.5, -63.75) looking along +z: 9.75 across from the car, so the speed is
    // sqrt(0.975) and the car is out of the way. The car is inactive for the moves (no leash and
    // no collision about it: the target is the camera itself).
    struct Case
    {
        const char* what;
        uint32_t action;
        float value;
        Vector4 move; // expected change of position
        float yaw, pitch, roll, zoom;
    };
    // The speed factor at 9.75 from the car, about 0.987. It scales the moves but not the turns or
    // the zoom.
    const float s = std::sqrt(0.975f);
    // Inputs act by their square with the sign of their action: 0.5 gives a quarter (0.25 * 0.01 =
    // 0.0025 of yaw) and 2.0 gives four times as much (0.04 of pitch), so values above 1 are not
    // cut off. Cases at 0.5 or 2.0 tell this from a linear response, which a press of 1.0 can't.
    const Case cases[] = {
        {"look right", CameraInputs::kLookRight, 1.0f, {}, 0.01f, 0.0f, 0.0f, 0.0f},
        {"look left", CameraInputs::kLookLeft, 0.5f, {}, -0.0025f, 0.0f, 0.0f, 0.0f},
        {"look down", CameraInputs::kLookDown, 1.0f, {}, 0.0f, 0.01f, 0.0f, 0.0f},
        {"look up", CameraInputs::kLookUp, 2.0f, {}, 0.0f, -0.04f, 0.0f, 0.0f},
        {"tilt right", CameraInputs::kTiltRight, 1.0f, {}, 0.0f, 0.0f, 0.02f, 0.0f},
        {"tilt left", CameraInputs::kTiltLeft, 0.5f, {}, 0.0f, 0.0f, -0.005f, 0.0f},
        {"move up (ahead)", CameraInputs::kMoveUp, 1.0f, {0.0f, 0.0f, 0.1f * s, 0.0f}, 0, 0, 0, 0},
        {"move down (back)", CameraInputs::kMoveDown, 0.5f, {0.0f, 0.0f, -0.025f * s, 0.0f}, 0, 0, 0, 0},
        {"move left (along the right row)",
         CameraInputs::kMoveLeft,
         1.0f,
         {0.1f * s, 0.0f, 0.0f, 0.0f},
         0,
         0,
         0,
         0},
        {"move right", CameraInputs::kMoveRight, 1.0f, {-0.1f * s, 0.0f, 0.0f, 0.0f}, 0, 0, 0, 0},
        {"raise", CameraInputs::kRaiseUp, 1.0f, {0.0f, 0.05f * s, 0.0f, 0.0f}, 0, 0, 0, 0},
        {"lower", CameraInputs::kLowerDown, 0.5f, {0.0f, -0.0125f * s, 0.0f, 0.0f}, 0, 0, 0, 0},
        {"zoom out", CameraInputs::kIncreaseFov, 1.0f, {}, 0, 0, 0, 0.5f},
        {"zoom in", CameraInputs::kDecreaseFov, 0.5f, {}, 0, 0, 0, -0.125f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        const Vector4 start{150.0f, 12.5f, -63.75f, 1.0f};
        FlyFrom(start);
        EXPECT_NEAR(photo().distanceToCar, 9.75f, 1e-4f) << c.what;
        // Switched off only after the distance has been taken: the next frame still uses the speed
        // for 9.75, while its target is already the camera itself.
        world.active = false;
        Press(c.action, c.value);
        Frame();
        const Matrix44& m = camera->pose.matrix;
        ExpectNear(m.rows[3], start + c.move, 1e-5f, c.what);
        // Yaw about the vertical, then pitch about the right row, then roll about forward, from
        // the level frame looking along +z.
        const float cy = std::cos(c.yaw), sy = std::sin(c.yaw);
        const float cp = std::cos(c.pitch), sp = std::sin(c.pitch);
        const float cr = std::cos(c.roll), sr = std::sin(c.roll);
        // A positive yaw swings the forward row toward -x, as (-sin, 0, cos), and the right row
        // toward +z.
        const Vector4 right{cy, 0.0f, sy, 0.0f}, up0{0.0f, 1.0f, 0.0f, 0.0f}, fwd{-sy, 0.0f, cy, 0.0f};
        const Vector4 forward = fwd * cp - up0 * sp;
        const Vector4 up = fwd * sp + up0 * cp;
        ExpectNear(m.rows[2], forward, 1e-6f, c.what);
        // Roll mixes the right and up rows and leaves forward alone, so it has to come last; the
        // up row used here is already pitched.
        ExpectNear(m.rows[1], up * cr - right * sr, 1e-6f, c.what);
        ExpectNear(m.rows[0], right * cr + up * sr, 1e-6f, c.what);
        EXPECT_NEAR(camera->pose.fieldOfView, 70.0f + c.zoom, 1e-5f) << c.what;
        TearDown();
    }
}

TEST_F(PhotoCameraTest, MovesSlowDownNearTheCar)
{
    struct Case
    {
        float distance;
        float factor;
    };
    // At exactly 10 the root gives 1, so the two halves of the rule meet without a jump. At 0.4 it
    // gives sqrt(0.04) = 0.2, the floor, which then holds down to 0.
    const Case cases[] = {{20.0f, 1.0f},       {10.5f, 1.0f}, {10.0f, 1.0f}, {2.5f, 0.5f},
                          {1.0f, 0.31622776f}, {0.4f, 0.2f},  {0.1f, 0.2f},  {0.0f, 0.2f}};
    for (const Case& c : cases)
    {
        SetUp();
        FlyFrom(Vector4{150.0f, 12.5f, -63.75f, 1.0f});
        world.active = false;
        // Written over the 9.75 that FlyFrom left, so each factor can be tried without moving the
        // car or the camera.
        photo().distanceToCar = c.distance;
        Press(CameraInputs::kMoveUp, 1.0f);
        Frame();
        EXPECT_NEAR(camera->pose.matrix.rows[3].z - -63.75f, 0.1f * c.factor, 1e-5f) << c.distance;
        EXPECT_NEAR(photo().distanceToCar, 0.1f * c.factor, 1e-5f) << "the target is the camera itself";
        TearDown();
    }
}

TEST_F(PhotoCameraTest, TheCameraStaysOnItsLeashAndWithinSixOfTheCarsHeight)
{
    // Backing away and lowering from a point 20 off the car.
    FlyFrom(Vector4{CarPosition().x, CarPosition().y + 1.0f, CarPosition().z - 20.0f, 1.0f});
    // An input of 3 counts as 9, so the camera backs away 0.9 and sinks 0.45 a frame. The 10 to
    // the leash take about 12 frames and the 7 down to the lower limit 16, so most of the 200
    // frames press against both limits.
    Press(CameraInputs::kMoveDown, 3.0f);
    Press(CameraInputs::kLowerDown, 3.0f);
    Press(CameraInputs::kLookRight, 0.4f); // turning while it goes
    for (int frame = 0; frame < 200; ++frame)
    {
        Frame();
        const Vector4 p = camera->pose.matrix.rows[3];
        const float dx = p.x - CarPosition().x, dz = p.z - CarPosition().z;
        ASSERT_LE(std::sqrt(dx * dx + dz * dz), 30.0f + 1e-3f) << frame;
        ASSERT_GE(p.y, CarPosition().y - 6.0f - 1e-4f) << frame;
        ASSERT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) << frame;
    }
    const Vector4 p = camera->pose.matrix.rows[3];
    const float dx = p.x - CarPosition().x, dz = p.z - CarPosition().z;
    // The loop proves the camera never gets past the limits; these two checks prove it ends on
    // them and doesn't stop short.
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 30.0f, 1e-3f);
    EXPECT_NEAR(p.y, CarPosition().y - 6.0f, 1e-4f);
    const float dy = p.y - CarPosition().y;
    // The distance that sets the speed includes the height, unlike the leash.
    EXPECT_NEAR(photo().distanceToCar, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-3f) << "|P - T|";
    // Raising: stops 6 above.
    ReleaseAll();
    Press(CameraInputs::kRaiseUp, 3.0f);
    // From 6 below to 6 above is 12 at 0.45 a frame, or 27 frames; the rest push against the upper
    // limit.
    for (int frame = 0; frame < 200; ++frame)
        Frame();
    EXPECT_NEAR(camera->pose.matrix.rows[3].y, CarPosition().y + 6.0f, 1e-4f);
}

TEST_F(PhotoCameraTest, ZoomStopsAtThirtyAndAHundred)
{
    FlyFrom(Vector4{150.0f, 12.5f, -63.75f, 1.0f});
    Press(CameraInputs::kIncreaseFov, 1.0f);
    // From 70 the upper limit is 60 steps of 0.5 away, and from there the lower one 140 steps, so
    // both loops run on past the stop. Half steps are exact in a float, which allows the exact
    // comparisons.
    for (int frame = 0; frame < 100; ++frame)
        Frame();
    EXPECT_EQ(camera->pose.fieldOfView, 100.0f);
    // The zoom level runs against the field of view: 0 at the widest, 100 at the narrowest.
    EXPECT_EQ(photo().GetZoomLevel(), 0);
    ReleaseAll();
    Press(CameraInputs::kDecreaseFov, 1.0f);
    for (int frame = 0; frame < 200; ++frame)
        Frame();
    EXPECT_EQ(camera->pose.fieldOfView, 30.0f);
    EXPECT_EQ(photo().GetZoomLevel(), 100);
}

TEST_F(PhotoCameraTest, AMoveIntoTheCarIsUndone)
{
    // The camera's near-plane probe inside the car's box: the push cannot say which way out.
    const Vector4 inside = InFrame(world.matrix, 0.2f, 0.1f, -0.6f);
    FlyFrom(inside);
    // Read after the still frame of FlyFrom, so it is the position that the next frame starts from
    // and must return to.
    const Vector4 stored = context->storedPose[0].matrix.rows[3];
    Press(CameraInputs::kMoveUp, 1.0f);
    Frame();
    ExpectNear(camera->pose.matrix.rows[3], stored, 0.0f, "reverted");
    // Right after a camera change the camera is not kept clear: the move stands.
    const Vector4 before = context->storedPose[0].matrix.rows[3];
    context->cameraChanged[0] = 1;
    // Update is called directly with the key still held. The camera is about 0.64 from the car's
    // origin, so a step is about 0.1 * 0.25 = 0.025, well above the 0.01 asked for.
    photo().Update();
    EXPECT_GT(std::fabs(photo().pose.matrix.rows[3].z - before.z), 0.01f);
}

TEST_F(PhotoCameraTest, TheWorldStopsAMoveOnTheWayFromThePoseOnScreen)
{
    using camera_collision_test::Batches;
    // Looking back along -z and backing up along +z toward a wall across z = -63.4 that faces the
    // camera's start, flagged pass-through: the photo camera passes through nothing.
    for (uint32_t flags : {0u, CameraCollision::kPassThroughFlag})
    {
        SetUp();
        // The collision view keeps a raw pointer into these batches, so they must live until the
        // frames of this case are done.
        Batches walls;
        walls.WallFacingMinusZ(-63.4f, 400.0f, flags);
        context->collisionView[0].firstBatch = walls.Data();
        context->collisionView[0].batchCount = uint32_t(walls.Count());
        FlyFrom(Vector4{150.0f, 12.5f, -63.75f, 1.0f}, true);
        ASSERT_NEAR(context->storedPose[0].matrix.rows[3].z, -63.75f, 1e-5f);
        // At 9.75 from the car the step is about 0.89, which would end near z = -62.86, beyond the
        // wall.
        Press(CameraInputs::kMoveDown, 3.0f); // 0.9 back at full speed
        Frame();
        // The camera stops 0.02 in front of the wall, with the same result for both flag values.
        EXPECT_NEAR(camera->pose.matrix.rows[3].z, -63.42f, 1e-4f) << flags;
        // The move was straight at the wall, so stopping it must not push the camera sideways.
        EXPECT_NEAR(camera->pose.matrix.rows[3].x, 150.0f, 1e-4f) << flags;
        TearDown();
    }
}
} // namespace free_camera_test
