/*
 * Steps the two in-car views against a scripted car and compares their state and pose with values
 * worked out by hand. A test writes the fake world, and plain functions pass its values to the
 * cameras through the context's vehicle links, reaching it through a global pointer that the
 * fixture sets and clears. One Update call on a view is one frame, 0.125 seconds long unless a
 * test changes it. The fallback and current-view tests go through the player camera's Update and
 * PostUpdate instead. Tests that loop over cases call SetUp again for fresh camera state, but the
 * script keeps what the last case wrote, apart from the car's matrix.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

#include "camera/effects/camera_shake.h"
#include "camera/player_camera.h"
#include "core/math/vpu_rotation.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// The followed car and the local player's car differ so that the render tag shows which of them a
// view used.
constexpr int32_t kInCarCar = 3;
constexpr int32_t kInCarLocalCar = 5;
constexpr float kInCarDeg = 0.017453292f;

// The world the in-car views read: one followed car, scripted by each test.
struct FakeCarWorld
{
    Matrix44 matrix = {};
    bool active = true;
    bool inWorld = true;
    bool running = true;
    // An eighth of a second is exact in binary, so the ramps land exactly on 0 and 1 and can be
    // compared without a tolerance.
    float dt = 0.125f;
    float speed = 0.0f; // mph
    Vector4 velocity = {};
    float boost = 0.0f;
    Vector4 tilt = {};
    // Wheels 0 and 1 are the front pair, the ones the bounce reads.
    float suspension[4] = {};
    CameraCarImpacts impacts;
    bool scrape = false;
    // Kind 3 is the one that adds no shake, so a scrape needs both the flag and another kind.
    uint32_t scrapeKind = 3;
    float scrapeStrength = 0.0f;
    Vector4 stick = {}; // right, left, up, down
};
// The links take plain functions, which have no fixture to read from, so they go through this
// pointer. They don't check it, and must run only between SetUp and TearDown.
FakeCarWorld* g_inCarWorld = nullptr;

const Matrix44* InCarWorldMatrix(int32_t car)
{
    // Another car number gets null, which Step reports as a missing car matrix.
    return car == kInCarCar ? &g_inCarWorld->matrix : nullptr;
}
void InCarVelocity(int32_t, Vector4* out)
{
    *out = g_inCarWorld->velocity;
}
void InCarSpeedVector(int32_t, Vector4* out)
{
    // The view reads its speed from the first component only; the rest are filled with the same
    // value.
    const float s = g_inCarWorld->speed;
    *out = {s, s, s, s};
}
bool InCarInWorld(int32_t)
{
    return g_inCarWorld->inWorld;
}
bool InCarStep(float* dt)
{
    *dt = g_inCarWorld->dt;
    return g_inCarWorld->running;
}
bool InCarActive(int32_t car)
{
    return car == kInCarCar && g_inCarWorld->active;
}
int32_t InCarEntityId(int32_t car)
{
    return 1000 + car;
}
int32_t InCarLocalCar()
{
    return kInCarLocalCar;
}
float InCarBoost(int32_t)
{
    return g_inCarWorld->boost;
}
bool InCarTilt(int32_t, Vector4* out)
{
    *out = g_inCarWorld->tilt;
    return true;
}
float InCarSuspension(int32_t, int32_t wheel)
{
    return g_inCarWorld->suspension[wheel];
}
void InCarImpacts(int32_t, CameraCarImpacts* out)
{
    *out = g_inCarWorld->impacts;
}
bool InCarScrape(int32_t, uint32_t* kind, float* strength)
{
    *kind = g_inCarWorld->scrapeKind;
    *strength = g_inCarWorld->scrapeStrength;
    // The kind and strength are written whatever this returns, so the caller has to go by the
    // result.
    return g_inCarWorld->scrape;
}
bool InCarLook(Vector4* out)
{
    *out = g_inCarWorld->stick;
    return true;
}

// A car frame turned about an oblique axis and moved off the origin.
Matrix44 InCarTiltedCarFrame()
{
    Matrix44 m = {};
    m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    m.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Turning about all three axes leaves no row along a world axis, so a mixed-up axis, sign or
    // multiplication order shows in the comparisons.
    ko::math::vpu::Matrix44RotateByEuler(m, Vector4{0.3f, 1.1f, -0.2f, 0.0f});
    for (int i = 0; i < 3; ++i)
        m.rows[i].w = 0.0f;
    // The position is far from the origin, so a missing or doubled translation can't pass unseen.
    m.rows[3] = {120.5f, -4.25f, 37.75f, 1.0f};
    return m;
}

// Turns a car-frame direction or offset into world space without the car's position. Callers that
// want a point add rows[3] themselves.
Vector4 InCarInFrame(const Matrix44& m, const Vector4& v)
{
    return m.rows[0] * v.x + m.rows[1] * v.y + m.rows[2] * v.z;
}

// Leaves w out, since the offsets carry a value there that has no part in the comparison.
void InCarExpectNear(const Vector4& a, const Vector4& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

struct InternalCameraTest : ::testing::Test
{
    FakeCarWorld world;
    std::unique_ptr<CameraContext> context = std::make_unique<CameraContext>();
    std::unique_ptr<PlayerCamera> camera = std::make_unique<PlayerCamera>();

    // Also called by tests between cases, which gives fresh context, camera and settings. The
    // world is not rebuilt: stick, impacts, scrape and the rest stay as the last case left them.
    void SetUp() override
    {
        g_inCarWorld = &world;
        world.matrix = InCarTiltedCarFrame();
        // Construct comes before the links and the target car are filled in, so that it can't wipe
        // them.
        context->Construct();
        context->activePlayer = 0;
        CameraVehicleLinks& v = context->vehicles;
        v.carWorldMatrix = InCarWorldMatrix;
        v.carVelocity = InCarVelocity;
        v.carVector = InCarSpeedVector;
        v.carInVehicleWorld = InCarInWorld;
        v.simulationStep = InCarStep;
        v.carActive = InCarActive;
        v.carEntityId = InCarEntityId;
        v.localPlayerCar = InCarLocalCar;
        v.boostControl = InCarBoost;
        v.bodyTilt = InCarTilt;
        v.wheelSuspension = InCarSuspension;
        v.carImpacts = InCarImpacts;
        v.scrapeEvent = InCarScrape;
        v.lookAxes = InCarLook;
        context->targetCar = kInCarCar;
        camera->Initialise(context.get());
        // The player camera has its own link for this, apart from the context's.
        camera->links.carActive = InCarActive;
        for (InternalCameraSettings* s : {&camera->internal1Settings, &camera->internal2Settings})
            Load(*s);
    }
    void TearDown() override { g_inCarWorld = nullptr; }

    // Both views get the same settings, so a difference between them comes from the views
    // themselves.
    static void Load(InternalCameraSettings& s)
    {
        s.EyeOffset = {0.35f, 1.05f, -0.4f, 0.35f};
        s.RearEyeOffset = {-0.1f, 1.2f, -1.6f, -0.1f};
        // Left and right yaw differ so that a swapped pair fails the free look test.
        s.LookYawLeft = 1.3f;
        s.LookYawRight = 1.1f;
        // An easing of a quarter leaves three quarters of the old angle each frame, which the
        // expected values below use.
        s.LookSmoothing = 0.25f;
        s.FovSlow = 60.0f;
        s.FovFast = 80.0f;
        s.TiltPitchGain = 0.5f;
        s.TiltPitchSmoothing = 0.5f;
        s.TiltRollGain = 1.0f;
        s.TiltRollSmoothing = 0.5f;
        // Zero lets the first view look level along the car. The second view still pitches by its
        // fixed five degrees.
        s.PitchOffset = 0.0f;
        s.FovSpeedLow = 30.0f;
        s.FovSpeedHigh = 90.0f;
        s.Loaded = 1;
    }
    InternalDrivingCamera1Behaviour& first() { return camera->internal1; }
    InternalDrivingCamera2Behaviour& second() { return camera->internal2; }
    void SetStick(float right, float left, float up, float down) { world.stick = {right, left, up, down}; }
    // A resting car: no push, no shake, no bounce, no tilt.
    void Quiet()
    {
        // 30 mph is FovSpeedLow, so the lens stays at its slow 60 degrees and the push, which
        // grows with the lens, is zero. The stick, boost, impacts and scrape are not touched here;
        // a test that set them clears them itself.
        world.speed = 30.0f;
        world.tilt = {};
        for (float& s : world.suspension)
            s = 0.0f;
    }
};
} // namespace

TEST_F(InternalCameraTest, EachMissingInputFailsWithItsBitAndThePlayerCameraFallsBack)
{
    struct Case
    {
        const char* what;
        // The mask expected in the pose: bit 0 for the settings, bit 1 for the target car and bit
        // 2 for the inactive car.
        uint64_t bit;
    } cases[] = {{"settings not loaded", 0x1}, {"no followed car", 0x2}, {"car inactive", 0x4}};
    for (const Case& c : cases)
    {
        SetUp();
        if (c.bit == 0x1)
            camera->internal1Settings.Loaded = camera->internal2Settings.Loaded = 0;
        if (c.bit == 0x2)
            context->targetCar = -1;
        if (c.bit == 0x4)
            world.active = false;
        // A pose with values that no view would produce, so finding them on the player camera
        // proves it came from the store.
        CameraPose stored;
        stored.matrix = InCarTiltedCarFrame();
        stored.matrix.rows[3] = {9.0f, 8.0f, 7.0f, 1.0f};
        stored.fieldOfView = 47.0f;
        stored.flags = CameraPose::kValid;
        context->storedPose[0] = stored;
        // Only the first view is made current, yet the loop below expects the failure in both,
        // because the player camera steps the two of them each frame.
        camera->SetBehaviour(PlayerCamera::kInternal1);
        camera->Update();
        camera->PostUpdate();
        for (InternalDrivingCameraBehaviour* b : {static_cast<InternalDrivingCameraBehaviour*>(&first()),
                                                  static_cast<InternalDrivingCameraBehaviour*>(&second())})
        {
            EXPECT_EQ(b->pose.failureMask, c.bit) << c.what;
            EXPECT_FALSE(b->pose.IsValid()) << c.what;
            EXPECT_EQ(b->disabled, 1) << c.what;
        }
        EXPECT_EQ(camera->pose.fieldOfView, 47.0f) << c.what << ": the stored pose is shown";
        EXPECT_EQ(camera->pose.matrix.rows[3].x, 9.0f) << c.what;
    }
}

TEST_F(InternalCameraTest, FirstViewChoosesALookStateOnlyFromRestPastTheDeflection)
{
    struct Case
    {
        const char* what;
        Vector4 stick; // right, left, up, down
        int32_t state;
    } cases[] = {
        {"back", {0.1f, 0.0f, 0.0f, 0.95f}, 2},
        {"left", {0.0f, 0.9f, 0.2f, 0.0f}, 3},
        {"right", {0.85f, 0.0f, 0.0f, 0.3f}, 4},
        {"up: free", {0.3f, 0.0f, 0.85f, 0.0f}, 1},
        {"exactly 0.8 is released", {0.0f, 0.8f, 0.0f, 0.0f}, 0},
        // 0.566 up and across gives d.y of exactly 0.70710677: on the bound is free.
        {"up-left on the sector bound is free", {0.0f, 0.566f, 0.566f, 0.0f}, 1},
        {"up-right on the sector bound is free", {0.566f, 0.0f, 0.566f, 0.0f}, 1},
        {"just below the bound is right", {0.5665f, 0.0f, 0.566f, 0.0f}, 4},
    };
    // For "back" the stick is x = 0.1, y = -0.95, whose direction has y = -0.995, under -0.707.
    // For "just below the bound" it is 0.566 / 0.8008 = 0.7068, a little under 0.7071, so the
    // sideways test takes it.
    for (const Case& c : cases)
    {
        // A fresh start is needed per case: a look from the last case would be held and no new one
        // chosen.
        SetUp();
        world.stick = c.stick;
        first().Update();
        EXPECT_EQ(first().lookState, c.state) << c.what;
        // Step copies the state at its end, so the two agree between frames.
        EXPECT_EQ(first().previousLookState, c.state) << c.what;
    }
}

TEST_F(InternalCameraTest, ALookHoldsWhileSweptAndEndsWhenReleased)
{
    SetStick(0.0f, 0.95f, 0.0f, 0.0f);
    first().Update();
    ASSERT_EQ(first().lookState, 3);
    SetStick(0.95f, 0.0f, 0.0f, 0.0f);
    first().Update();
    EXPECT_EQ(first().lookState, 3) << "swept right without release";
    SetStick(0.0f, 0.0f, 0.0f, 0.99f);
    first().Update();
    EXPECT_EQ(first().lookState, 3) << "swept back without release";
    // 0.5 is under the deflection, so this frame drops the look to 0. The next push can then
    // choose again.
    SetStick(0.5f, 0.0f, 0.0f, 0.0f);
    first().Update();
    EXPECT_EQ(first().lookState, 0);
    SetStick(0.95f, 0.0f, 0.0f, 0.0f);
    first().Update();
    EXPECT_EQ(first().lookState, 4) << "chosen again from rest";
}

// The second view has no free look, so its states are one lower than the first view's for the same
// direction.
TEST_F(InternalCameraTest, SecondViewHasBackLeftAndRightAndIgnoresStickUp)
{
    struct Case
    {
        const char* what;
        Vector4 stick;
        int32_t state;
    } cases[] = {
        {"back", {0.0f, 0.0f, 0.0f, 0.95f}, 1},
        {"left", {0.0f, 0.9f, 0.0f, 0.0f}, 2},
        {"right", {0.9f, 0.0f, 0.0f, 0.0f}, 3},
        {"up keeps none", {0.0f, 0.0f, 0.95f, 0.0f}, 0},
    };
    for (const Case& c : cases)
    {
        SetUp();
        world.stick = c.stick;
        second().Update();
        // Pushing up returns the state already held, which is 0 after SetUp.
        EXPECT_EQ(second().lookState, c.state) << c.what;
    }
}

TEST_F(InternalCameraTest, FreeLookTurnsByTheStickAndEveryLookEasesBySmoothing)
{
    Quiet();
    // x = 0.5 right, y = 0.8 up: free look at 0.943.
    SetStick(0.5f, 0.0f, 0.8f, 0.0f);
    // The goal is 1.1 * -0.7071 = -0.778 radians, negative for a look to the right.
    const float goal = 1.1f * (-0.5f / 0.70710677f);
    first().Update();
    ASSERT_EQ(first().lookState, 1);
    // One frame covers a quarter of the way from zero, about -0.194.
    EXPECT_NEAR(first().lookAngles.y, 0.25f * goal, 1e-6f);
    first().Update();
    // The second frame adds a quarter of what is left and reaches about -0.340.
    EXPECT_NEAR(first().lookAngles.y, 0.25f * goal + 0.25f * (goal - 0.25f * goal), 1e-6f);
    const float held = first().lookAngles.y;
    SetStick(0.0f, 0.0f, 0.0f, 0.0f);
    first().Update();
    EXPECT_NEAR(first().lookAngles.y, 0.75f * held, 1e-6f) << "released: eases toward zero";
    // Left uses the left yaw.
    SetUp();
    Quiet();
    // This stick points up with a y of 0.914, so the look is free, and its x of -0.4 selects the
    // left yaw.
    SetStick(0.0f, 0.4f, 0.9f, 0.0f);
    first().Update();
    EXPECT_NEAR(first().lookAngles.y, 0.25f * 1.3f * (0.4f / 0.70710677f), 1e-6f);
}

TEST_F(InternalCameraTest, TiltSmoothingStoresTheRollNegated)
{
    Quiet();
    // The x component drives the roll and y the pitch. The pitch goal is 0.2 * 0.5 = 0.1 and the
    // roll goal is 0.4 * 1.0 = 0.4; half of each is covered in the first frame.
    world.tilt = {0.4f, 0.2f, 0.0f, 0.0f};
    first().Update();
    EXPECT_NEAR(first().tiltOffset.x, 0.05f, 1e-7f);
    EXPECT_NEAR(first().tiltOffset.z, -0.2f, 1e-7f);
    first().Update();
    EXPECT_NEAR(first().tiltOffset.x, 0.05f + (0.1f - 0.05f) * 0.5f, 1e-7f);
    // The easing starts from the stored -0.2, gives -0.2 + 0.6 * 0.5 = 0.1, and is stored as -0.1.
    EXPECT_NEAR(first().tiltOffset.z, -(-0.2f + (0.4f + 0.2f) * 0.5f), 1e-7f);
    // The stored look holds the first frame's tilt, eased toward zero, plus the new tilt.
    EXPECT_NEAR(first().lookAngles.z, -0.2f * 0.75f + first().tiltOffset.z, 1e-7f);
    // 0.05 * 0.75 + 0.075 = 0.1125: the old tilt lingers in the eased look while the new one is
    // added whole.
    EXPECT_NEAR(first().lookAngles.x, 0.05f * 0.75f + first().tiltOffset.x, 1e-7f);
    // Out of the vehicle world the tilt drops to zero in one frame instead of easing out.
    world.inWorld = false;
    first().Update();
    EXPECT_EQ(first().tiltOffset.x, 0.0f);
    EXPECT_EQ(first().tiltOffset.z, 0.0f);
}

TEST_F(InternalCameraTest, EyeSitsInTheTiltedCarPerLookState)
{
    Quiet();
    const Matrix44 car = world.matrix;
    const Vector4 eye = camera->internal1Settings.EyeOffset;
    const Vector4 rear = camera->internal1Settings.RearEyeOffset;
    struct Case
    {
        const char* what;
        Vector4 stick;
        Vector4 position; // in the car frame
        Vector4 forward;  // in the car frame
        // True where the car's right and forward rows are negated before the offsets are applied,
        // as the first view does for looking back.
        bool negated;
    } cases[] = {
        {"ahead", {}, eye, {0.0f, 0.0f, 1.0f, 0.0f}, false},
        {"back", {0.0f, 0.0f, 0.0f, 0.95f}, rear, {0.0f, 0.0f, 1.0f, 0.0f}, true},
        {"left", {0.0f, 0.95f, 0.0f, 0.0f}, eye, {1.0f, 0.0f, 0.0f, 0.0f}, false},
        {"right", {0.95f, 0.0f, 0.0f, 0.0f}, eye, {-1.0f, 0.0f, 0.0f, 0.0f}, false},
    };
    for (const Case& c : cases)
    {
        SetUp();
        Quiet();
        world.stick = c.stick;
        first().Update();
        Matrix44 frame = car;
        if (c.negated)
        {
            frame.rows[0] = Vector4{} - frame.rows[0];
            frame.rows[2] = Vector4{} - frame.rows[2];
        }
        // With Quiet there is no push or bounce, so the pose's position is the bare eye offset
        // carried into the world.
        const Matrix44& m = first().pose.matrix;
        InCarExpectNear(m.rows[3], car.rows[3] + InCarInFrame(frame, c.position), 1e-4f, c.what);
        InCarExpectNear(m.rows[2], InCarInFrame(frame, c.forward), 1e-4f, c.what);
        // The up row is the car's own in all four cases, since each look is a turn about the up
        // axis.
        InCarExpectNear(m.rows[1], car.rows[1], 1e-4f, c.what);
    }
}

TEST_F(InternalCameraTest, SecondViewLooksBackFromTheRearEyeWithoutTurningTheCar)
{
    Quiet();
    // The z of -1.9 is used in the car's own frame and puts the eye behind the car's origin. In
    // the first view a negative z ends up ahead of it, because there the frame is turned.
    camera->internal2Settings.RearEyeOffset = {0.2f, 1.3f, -1.9f, 0.2f};
    SetStick(0.0f, 0.0f, 0.0f, 0.95f);
    second().Update();
    const Matrix44& car = world.matrix;
    const Matrix44& m = second().pose.matrix;
    InCarExpectNear(m.rows[3], car.rows[3] + InCarInFrame(car, {0.2f, 1.3f, -1.9f, 0.0f}), 1e-4f, "rear eye");
    InCarExpectNear(m.rows[2], Vector4{} - car.rows[2], 1e-4f, "looks back");
    // The flag stays 0 for the second view whatever its look state.
    EXPECT_EQ(second().pose.renderFlag, 0);
}

TEST_F(InternalCameraTest, AimPitchesDownByThePitchOffsetOrTheFixedFiveDegrees)
{
    Quiet();
    camera->internal1Settings.PitchOffset = 0.15f;
    first().Update();
    second().Update();
    const Matrix44& car = world.matrix;
    // Measures pitch in the car's frame, so the car's own slope does not enter into it. Positive
    // means that the view's forward leans toward the car's up.
    auto pitchOf = [&car](const Matrix44& m)
    {
        // The view's forward against the car's forward and up.
        const Vector4 f = m.rows[2];
        const float up = f.x * car.rows[1].x + f.y * car.rows[1].y + f.z * car.rows[1].z;
        const float ahead = f.x * car.rows[2].x + f.y * car.rows[2].y + f.z * car.rows[2].z;
        return std::atan2(up, ahead);
    };
    // The aim adds -PitchOffset (and -5 degrees) about the car's right axis: with the rotation
    // routine's sign that turns the view's forward toward the car's up.
    EXPECT_NEAR(pitchOf(first().pose.matrix), 0.15f, 1e-4f);
    EXPECT_NEAR(pitchOf(second().pose.matrix), 5.0f * kInCarDeg, 1e-4f);
    EXPECT_NEAR(first().lookAngles.x, 0.0f, 1e-7f) << "the stored look keeps no pitch offset";
    // Looking left, no offset.
    SetStick(0.0f, 0.95f, 0.0f, 0.0f);
    first().Update();
    const Vector4 f = first().pose.matrix.rows[2];
    // Forward must equal the car's first row with no vertical part; a pitch offset left in would
    // lift it off.
    InCarExpectNear(f, car.rows[0], 1e-4f, "left without pitch");
}

TEST_F(InternalCameraTest, BounceLiftsTheEyeByTheMeanOfTheFrontWheelsOverTheRing)
{
    Quiet();
    // Front pairs, one row a frame, with means of 0.2, 0.5, -0.1, 0.1 and 0.8.
    const float samples[5][2] = {{0.1f, 0.3f}, {0.4f, 0.6f}, {-0.2f, 0.0f}, {0.05f, 0.15f}, {0.7f, 0.9f}};
    // The first view averages up to four samples. The divisor grows 1, 2, 3, 4, and in the fifth
    // frame 0.8 replaces the oldest sample, 0.2.
    const float means5[5] = {0.2f, 0.35f, (0.2f + 0.5f - 0.1f) / 3.0f, (0.2f + 0.5f - 0.1f + 0.1f) / 4.0f,
                             (0.8f + 0.5f - 0.1f + 0.1f) / 4.0f};
    // The second view averages only two samples, so the fourth frame gives (-0.1 + 0.1) / 2 = 0.
    const float means6[5] = {0.2f, 0.35f, 0.2f, 0.0f, 0.45f};
    const Matrix44 car = world.matrix;
    for (int i = 0; i < 5; ++i)
    {
        world.suspension[0] = samples[i][0];
        world.suspension[1] = samples[i][1];
        world.suspension[2] = world.suspension[3] = 9.0f; // the rear wheels do not count
        first().Update();
        second().Update();
        // The lift is 1.5 times the mean and runs along the car's up row, not the world's: 0.3 in
        // the first frame.
        const Vector4 lift5 =
            InCarInFrame(car, camera->internal1Settings.EyeOffset + Vector4{0, 1.5f * means5[i], 0, 0});
        const Vector4 lift6 =
            InCarInFrame(car, camera->internal2Settings.EyeOffset + Vector4{0, 1.5f * means6[i], 0, 0});
        InCarExpectNear(first().pose.matrix.rows[3], car.rows[3] + lift5, 1e-4f, "first view");
        InCarExpectNear(second().pose.matrix.rows[3], car.rows[3] + lift6, 1e-4f, "second view");
    }
}

TEST_F(InternalCameraTest, SpeedFactorRampsTowardTheBoostGoalAtItsTwoRates)
{
    Quiet();
    const Matrix44& car = world.matrix;
    // Moving along the car's forward row, accelerating 6 m/s2 along it (plus a sideways part).
    world.velocity = car.rows[2] * 20.0f;
    // Records two samples one step apart whose speeds along the car differ by along * 0.125, which
    // makes an acceleration of exactly along. The 0.5 sideways change must not count toward the
    // goal.
    auto accelerate = [&](float along)
    {
        FollowSample a{car.rows[3], car.rows[2] * 20.0f, 0.0f, 0.125f};
        FollowSample b{car.rows[3], car.rows[2] * (20.0f + along * 0.125f) + car.rows[0] * 0.5f, 0.0f,
                       0.125f};
        // Drops the earlier pair, so the acceleration comes from the two new samples alone.
        context->effects[0].Reset();
        context->effects[0].Record(kInCarCar, a);
        context->effects[0].Record(kInCarCar, b);
    };
    accelerate(6.0f);
    world.boost = 1.0f;
    // Rising takes twice the step, 0.25 a frame.
    const float up[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (float expected : up)
    {
        first().Update();
        EXPECT_NEAR(first().speedFactor, expected, 1e-6f);
    }
    first().Update();
    EXPECT_NEAR(first().speedFactor, 1.0f, 1e-6f) << "never past the goal";
    accelerate(2.5f);
    for (int i = 0; i < 6; ++i)
        first().Update();
    // Six frames of 0.0625 take it from 1 to 0.625, still above the new goal of 0.6.
    EXPECT_NEAR(first().speedFactor, 1.0f - 6.0f * 0.0625f, 1e-5f) << "falls at dt / 2";
    first().Update();
    // Another full step would reach 0.5625, past the goal, so the fall is cut at 0.6.
    EXPECT_NEAR(first().speedFactor, 0.2f + 0.8f * 0.5f, 1e-5f) << "stops at the goal";
    world.boost = 0.0f;
    first().Update();
    EXPECT_NEAR(first().speedFactor, 0.6f - 0.0625f, 1e-5f);
    world.boost = -1.0f;
    // Twenty frames could fall by 1.25, more than the 0.5375 left, so the value has to stop at
    // zero even with a negative boost.
    for (int i = 0; i < 20; ++i)
        first().Update();
    EXPECT_EQ(first().speedFactor, 0.0f);
    // No acceleration: no goal even with boost.
    context->effects[0].Reset();
    world.boost = 1.0f;
    first().Update();
    EXPECT_EQ(first().speedFactor, 0.0f);
}

TEST_F(InternalCameraTest, BoostRampRisesInHalfASecondFallsInTwoAndHoldsWhileStopped)
{
    Quiet();
    // Half boost still brings the ramp to a full 1 after four frames of 0.25: its size does not
    // limit the ramp.
    world.boost = 0.5f;
    for (int i = 0; i < 4; ++i)
        first().Update();
    EXPECT_EQ(first().boostRamp, 1.0f);
    EXPECT_EQ(context->renderValue, 5.0f);
    // The boost is let go in the same frame, so only the stopped clock can keep the ramp at 1.
    world.running = false;
    world.boost = 0.0f;
    first().Update();
    EXPECT_EQ(first().boostRamp, 1.0f) << "the clock is stopped";
    world.running = true;
    // Eight frames are one second, and at half a unit a second the ramp loses 0.5.
    for (int i = 0; i < 8; ++i)
        first().Update();
    EXPECT_NEAR(first().boostRamp, 0.5f, 1e-6f);
    // The render value follows the ramp at five times its size.
    EXPECT_NEAR(context->renderValue, 2.5f, 1e-5f);
    for (int i = 0; i < 8; ++i)
        first().Update();
    EXPECT_EQ(first().boostRamp, 0.0f);
}

TEST_F(InternalCameraTest, CollisionShakeWeighsImpactsBySpeedKindAndScrape)
{
    struct Case
    {
        const char* what;
        float speed;
        int source; // 0 extended, 1 contact, 2 world, 3 scrape
        float value;
        uint32_t kind; // entity type, or scrape kind
        // Impulses weigh 0.15 each and reach full weight at 40 mph: 10 * 0.15 = 1.5, halved at 20
        // mph to 0.75. The world collision's 50 * 0.15 = 7.5 is held at 5, while the scrape's 8
        // shows that this cap does not bind it.
        float expected;
    } cases[] = {
        {"race car, 10 at 20 mph", 20.0f, 0, 10.0f, 0, 0.75f},
        {"race car above 40 mph", 60.0f, 0, 10.0f, 0, 1.5f},
        {"entity type 6", 60.0f, 1, 10.0f, 6, 1.5f},
        {"entity type 7 at rest", 0.0f, 1, 10.0f, 7, 0.0f},
        {"entity type 5 is not weighed", 60.0f, 1, 10.0f, 5, 0.0f},
        {"world collision, capped", 80.0f, 2, 50.0f, 0, 5.0f},
        {"scrape", 10.0f, 3, 0.5f, 1, 8.0f},
        {"scrape kind 3 reports none", 10.0f, 3, 0.5f, 3, 0.0f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        Quiet();
        world.speed = c.speed;
        world.impacts = CameraCarImpacts{};
        if (c.source == 0)
        {
            // Two impulses are given and the larger one counts. Their sum of 12 would give 0.9 at
            // 20 mph, not the expected 0.75.
            world.impacts.extended[0] = 2.0f;
            world.impacts.extended[1] = c.value;
            world.impacts.extendedCount = 2;
        }
        if (c.source == 1)
        {
            world.impacts.contacts[0] = c.value;
            world.impacts.contactEntityType[0] = uint8_t(c.kind);
            world.impacts.contactCount = 1;
        }
        if (c.source == 2)
        {
            world.impacts.worldImpulse = c.value;
            // The impulse is ignored unless this is set, which the end of the test checks.
            world.impacts.worldCollision = 1;
        }
        if (c.source == 3)
        {
            world.scrape = true;
            world.scrapeKind = c.kind;
            world.scrapeStrength = c.value;
        }
        first().Update();
        EXPECT_NEAR(first().shakeIntensity, c.expected, 1e-6f) << c.what;
    }
    // A shake decays by a tenth a frame, and not while the clock is stopped.
    SetUp();
    // The last case left the scrape on, but its kind is 3, so it adds nothing to the decay
    // measured here.
    Quiet();
    // Written straight into the view's state, so the decay can be checked without an impact.
    first().shakeIntensity = 2.0f;
    first().Update();
    EXPECT_NEAR(first().shakeIntensity, 1.8f, 1e-6f);
    world.running = false;
    first().Update();
    EXPECT_NEAR(first().shakeIntensity, 1.8f, 1e-6f);
    // A world collision record is only read with its bit set.
    world.running = true;
    world.impacts = CameraCarImpacts{};
    world.impacts.worldImpulse = 40.0f;
    // An impulse of 40 is present but its flag is 0, so the intensity only decays: 1.8 * 0.9 =
    // 1.62.
    first().Update();
    EXPECT_NEAR(first().shakeIntensity, 1.62f, 1e-6f);
}

TEST_F(InternalCameraTest, ImpactShakeTurnsTheViewAndASecondFrameKeepsShaking)
{
    Quiet();
    world.speed = 60.0f;
    world.impacts.extended[0] = 20.0f;
    world.impacts.extendedCount = 1;
    first().Update();
    const Vector4 f1 = first().pose.matrix.rows[2];
    // Unshaken, the first view's forward row is the car's own, so any difference is the shake's
    // work.
    const Vector4 still = world.matrix.rows[2];
    const float off = std::fabs(f1.x - still.x) + std::fabs(f1.y - still.y) + std::fabs(f1.z - still.z);
    EXPECT_GT(off, 1e-4f);
    // With the impact gone, the second frame lives on the intensity left from the first.
    world.impacts = CameraCarImpacts{};
    first().Update();
    EXPECT_GT(first().shakeIntensity, 0.0f);
    const float len = std::sqrt(first().pose.matrix.rows[2].x * first().pose.matrix.rows[2].x +
                                first().pose.matrix.rows[2].y * first().pose.matrix.rows[2].y +
                                first().pose.matrix.rows[2].z * first().pose.matrix.rows[2].z);
    // The shake has to turn the view without stretching it.
    EXPECT_NEAR(len, 1.0f, 1e-4f);
}

TEST_F(InternalCameraTest, FieldOfViewWidensWithSpeedAndPushesTheEyeForward)
{
    struct Case
    {
        float speed;
        float fov;
    } cases[] = {
        {10.0f, 60.0f}, {30.0f, 60.0f},  {60.0f, 20.0f * std::pow(0.5f, 80.0f / 60.0f) + 60.0f},
        {90.0f, 80.0f}, {150.0f, 80.0f},
    };
    // Below 30 and above 90 mph the lens is held at its ends. At 60 the midpoint 0.5 is raised to
    // the power 80 / 60, which gives 0.397, so the lens is 60 + 20 * 0.397 = 67.9 degrees.
    for (const Case& c : cases)
    {
        for (int view = 0; view < 2; ++view)
        {
            SetUp();
            Quiet();
            world.speed = c.speed;
            InternalDrivingCameraBehaviour& b = view == 0
                                                    ? static_cast<InternalDrivingCameraBehaviour&>(first())
                                                    : static_cast<InternalDrivingCameraBehaviour&>(second());
            b.Update();
            EXPECT_NEAR(b.pose.fieldOfView, c.fov, 1e-4f) << c.speed;
            // The two views' push factors.
            const float k = view == 0 ? 0.3f : 1.0f;
            // Half of the slow 60 degrees is the 30 here. At 80 degrees the bracket is 0.312, a
            // push of 0.094 in the first view and 0.312 in the second.
            const float push = k * (1.0f - std::tan(30.0f * kInCarDeg) / std::tan(0.5f * c.fov * kInCarDeg));
            const Vector4 eye =
                view == 0 ? camera->internal1Settings.EyeOffset : camera->internal2Settings.EyeOffset;
            const Matrix44& car = world.matrix;
            // The push runs along the view's own forward row. In the second view that is pitched
            // five degrees from the car's, so the car's row would not do.
            InCarExpectNear(b.pose.matrix.rows[3],
                            car.rows[3] + InCarInFrame(car, eye) + b.pose.matrix.rows[2] * push, 1e-4f,
                            "pushed along forward");
        }
    }
}

TEST_F(InternalCameraTest, ABrokenCarMatrixShowsTheStoredPose)
{
    Quiet();
    CameraPose stored;
    stored.matrix = InCarTiltedCarFrame();
    stored.matrix.rows[3] = {-3.0f, 2.0f, 11.0f, 1.0f};
    context->storedPose[0] = stored;
    // The matrix pointer is still there, so Step does not fail: the bad number goes through the
    // whole build and is caught by the guard near its end.
    world.matrix.rows[1].y = std::nanf("");
    first().Update();
    const Matrix44& m = first().pose.matrix;
    InCarExpectNear(m.rows[0], stored.matrix.rows[0], 1e-5f, "right");
    InCarExpectNear(m.rows[2], stored.matrix.rows[2], 1e-5f, "forward");
    // The position matches only because Quiet keeps the push at zero; the push is added after the
    // stored matrix is taken over.
    InCarExpectNear(m.rows[3], stored.matrix.rows[3], 1e-5f, "position");
    // Unlike a missing input, this leaves the view's own pose valid.
    EXPECT_TRUE(first().pose.IsValid());
}

TEST_F(InternalCameraTest, OutputCarriesFlagsTagsNearPlaneAndTheInteriorSound)
{
    Quiet();
    context->flagBytes[2] = 7;
    first().Update();
    second().Update();
    for (InternalDrivingCameraBehaviour* b : {static_cast<InternalDrivingCameraBehaviour*>(&first()),
                                              static_cast<InternalDrivingCameraBehaviour*>(&second())})
    {
        EXPECT_EQ(b->pose.flags & 0x1A, 0x1Au);
        EXPECT_EQ(b->pose.failureMask, 0u);
        EXPECT_EQ(b->pose.nearPlane, 0.1f);
        EXPECT_EQ(b->pose.spare, 7);
        EXPECT_EQ(b->disabled, 0);
        EXPECT_EQ(b->GetAudioSet(), &GetInteriorCameraAudioSet());
    }
    EXPECT_EQ(first().pose.renderTag, 1000 + kInCarLocalCar) << "local player 0's car";
    EXPECT_EQ(second().pose.renderTag, 1000 + kInCarCar) << "the followed car";
    EXPECT_EQ(first().pose.renderFlag, 1);
    EXPECT_EQ(second().pose.renderFlag, 0);
    SetStick(0.95f, 0.0f, 0.0f, 0.0f);
    first().Update();
    EXPECT_EQ(first().pose.renderFlag, 0) << "looking right";
    // A frame at rest is needed in between. Without it the look to the right would be held and the
    // stick pulled back would choose nothing.
    SetStick(0.0f, 0.0f, 0.0f, 0.0f);
    first().Update();
    SetStick(0.0f, 0.0f, 0.0f, 0.95f);
    first().Update();
    EXPECT_EQ(first().pose.renderFlag, 1) << "looking back";
}

TEST_F(InternalCameraTest, ThePlayerCameraShowsTheCurrentInCarView)
{
    Quiet();
    world.speed = 60.0f;
    camera->SetBehaviour(PlayerCamera::kInternal2);
    camera->Update();
    camera->PostUpdate();
    EXPECT_TRUE(camera->IsInternalDrivingCam());
    EXPECT_EQ(camera->GetAudioSet(), &GetInteriorCameraAudioSet());
    EXPECT_EQ(camera->pose.fieldOfView, second().pose.fieldOfView);
    // No tolerance: the player camera must show the view's position unchanged.
    InCarExpectNear(camera->pose.matrix.rows[3], second().pose.matrix.rows[3], 0.0f,
                    "the second view's pose");
    // A second frame with the other view current; the behaviours kept stepping meanwhile.
    SetStick(0.0f, 0.95f, 0.0f, 0.0f);
    camera->SetBehaviour(PlayerCamera::kInternal1);
    camera->Update();
    camera->PostUpdate();
    EXPECT_EQ(first().lookState, 3);
    // The second view is no longer current but took the same stick, and its own number for left is
    // 2.
    EXPECT_EQ(second().lookState, 2);
    InCarExpectNear(camera->pose.matrix.rows[2], world.matrix.rows[0], 1e-4f,
                    "looking left in the first view");
}

TEST_F(InternalCameraTest, ImpactShakeTurnsByFourTimesTheIntensity)
{
    // The same frame without an impact gives the unshaken view: a zero intensity draws the same
    // random values and steps the oscillator alike but turns nothing.
    Quiet();
    world.speed = 60.0f;
    first().Update();
    // Copied, because SetUp starts the camera again and the pose would be lost.
    Matrix44 expected = first().pose.matrix;
    SetUp();
    Quiet();
    world.speed = 60.0f;
    // At 60 mph the speed weight is full, so 0.15 times this impulse gives an intensity of 1.
    world.impacts.extended[0] = 1.0f / 0.15f; // a = 1
    world.impacts.extendedCount = 1;
    first().Update();
    ASSERT_NEAR(first().shakeIntensity, 1.0f, 1e-6f);
    ShakeRandom random;
    // The expected shake needs the same random sequence as the view's, so this generator starts
    // where the context's does after Construct.
    random.Reset();
    float oscillator[4] = {};
    // The collision shake is rebuilt from its parts: the oscillator runs at five times the frame's
    // step, and the strength is four times the intensity of 1.
    CameraShake::ApplyRandomShake(oscillator, expected, camera->internal1Settings.ImpactShake, Vector4{},
                                  random, 0.125f * 5.0f, 4.0f);
    // Only the rotation rows are compared; the position is left out.
    for (int i = 0; i < 3; ++i)
        InCarExpectNear(first().pose.matrix.rows[i], expected.rows[i], 1e-4f, "row");
}

TEST_F(InternalCameraTest, InitialiseAfterUseStartsEveryStateAgain)
{
    world.suspension[0] = world.suspension[1] = 0.4f;
    world.tilt = {0.3f, 0.2f, 0.0f, 0.0f};
    world.boost = 1.0f;
    world.speed = 60.0f;
    world.impacts.extended[0] = 20.0f;
    world.impacts.extendedCount = 1;
    SetStick(0.0f, 0.95f, 0.0f, 0.0f);
    // Several frames with all inputs active, so that the state has moved away from zero before it
    // is started again.
    for (int i = 0; i < 3; ++i)
        first().Update();
    first().InitialiseWithSettings(context.get(), &camera->internal1Settings);
    InternalDrivingCamera1Behaviour& b = first();
    EXPECT_EQ(b.lookState, 0);
    EXPECT_EQ(b.previousLookState, 0);
    EXPECT_EQ(b.shakeIntensity, 0.0f);
    EXPECT_EQ(b.boostRamp, 0.0f);
    EXPECT_EQ(b.speedFactor, 0.0f);
    EXPECT_EQ(b.tiltOffset.x, 0.0f);
    EXPECT_EQ(b.lookAngles.z, 0.0f);
    EXPECT_EQ(b.impactOscillator[0], 0.0f);
    EXPECT_EQ(b.speedOscillator[2], 0.0f);
    // The bounce starts from an empty ring: one sample is its own mean.
    Quiet();
    world.boost = 0.0f;
    world.impacts = CameraCarImpacts{};
    SetStick(0.0f, 0.0f, 0.0f, 0.0f);
    world.suspension[0] = 0.1f;
    world.suspension[1] = 0.3f;
    b.Update();
    EXPECT_EQ(b.bounceFilter.count, 1.0f);
    // One sample has been written, and the index points at the next slot. The mean of 0.1 and 0.3
    // is 0.2, and 1.5 times that is the 0.3 lift expected below.
    EXPECT_EQ(b.bounceFilter.index, 1);
    const Matrix44& car = world.matrix;
    InCarExpectNear(b.pose.matrix.rows[3],
                    car.rows[3] +
                        InCarInFrame(car, camera->internal1Settings.EyeOffset + Vector4{0, 0.3f, 0, 0}),
                    1e-4f, "lift of one sample");
}

TEST_F(InternalCameraTest, ACarFrameWithUnevenAxesGivesAnOrthonormalView)
{
    Quiet();
    const float scale[3] = {1.3f, 0.8f, 1.1f};
    for (int i = 0; i < 3; ++i)
        world.matrix.rows[i] = world.matrix.rows[i] * scale[i];
    // Scaling alone keeps the rows at right angles. This leans the up row toward forward, so
    // lengths and angles both need putting right.
    world.matrix.rows[1] = world.matrix.rows[1] + world.matrix.rows[2] * 0.05f; // and slightly skewed
    first().Update();
    const Matrix44& m = first().pose.matrix;
    auto dot = [](const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(dot(m.rows[i], m.rows[i]), 1.0f, 1e-4f) << i;
        // Taking the next row modulo 3 covers the pairs 0-1, 1-2 and 2-0.
        EXPECT_NEAR(dot(m.rows[i], m.rows[(i + 1) % 3]), 0.0f, 1e-4f) << i;
    }
}

TEST_F(InternalCameraTest, ASpeedRangeOfNoWidthSwitchesTheLensAtItsLowerSpeed)
{
    // Equal bounds leave no width to interpolate over. Exactly 50 still gets the slow lens, and
    // anything above gets the fast one.
    camera->internal1Settings.FovSpeedLow = camera->internal1Settings.FovSpeedHigh = 50.0f;
    const float speeds[3] = {40.0f, 50.0f, 60.0f};
    const float fovs[3] = {60.0f, 60.0f, 80.0f};
    for (int i = 0; i < 3; ++i)
    {
        world.speed = speeds[i];
        first().Update();
        EXPECT_EQ(first().pose.fieldOfView, fovs[i]) << speeds[i];
    }
}

TEST_F(InternalCameraTest, WithoutTheOptionalReadsTheViewSitsStillAtTheEye)
{
    // These links may be null. The matrix, active and speed links stay set, since without the
    // first two the view would fail.
    CameraVehicleLinks& v = context->vehicles;
    v.boostControl = nullptr;
    v.bodyTilt = nullptr;
    v.wheelSuspension = nullptr;
    v.carImpacts = nullptr;
    v.scrapeEvent = nullptr;
    v.lookAxes = nullptr;
    v.carVelocity = nullptr;
    v.localPlayerCar = nullptr;
    world.speed = 30.0f;
    first().Update();
    const Matrix44& car = world.matrix;
    EXPECT_TRUE(first().pose.IsValid());
    InCarExpectNear(first().pose.matrix.rows[3],
                    car.rows[3] + InCarInFrame(car, camera->internal1Settings.EyeOffset), 1e-4f,
                    "no bounce, no push");
    InCarExpectNear(first().pose.matrix.rows[2], car.rows[2], 1e-4f, "no look, no tilt, no shake");
    // Without that link the entity stays -1, which is 0xFFFF in the 16-bit tag.
    EXPECT_EQ(first().pose.renderTag, 0xFFFF) << "no local player's car";
}

TEST_F(InternalCameraTest, AStandingCarTakesItsDirectionFromItsForwardRow)
{
    Quiet();
    const Matrix44& car = world.matrix;
    world.velocity = {};
    world.boost = 1.0f;
    // 2.5 m/s2 along forward, plus a part across: half the range.
    FollowSample a{car.rows[3], Vector4{}, 0.0f, 0.125f};
    // The across part runs along the car's up row and must not count. With no velocity to give a
    // direction, the forward row takes its place, leaving 2.5.
    FollowSample b{car.rows[3], car.rows[2] * (2.5f * 0.125f) + car.rows[1] * 0.3f, 0.0f, 0.125f};
    context->effects[0].Record(kInCarCar, a);
    context->effects[0].Record(kInCarCar, b);
    for (int i = 0; i < 8; ++i)
        first().Update();
    // Half the range gives 0.2 + 0.8 * 0.5 = 0.6. Rising by 0.25 a frame it is there by the third,
    // and the other frames show that it stays.
    EXPECT_NEAR(first().speedFactor, 0.6f, 1e-5f);
}
