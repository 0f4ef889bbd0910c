/*
 * Drives the camera mover with a fake target, output, world and scene, and compares what reaches
 * them with values worked out by hand. A TakeSpec is placed in memory, played through the system
 * and set to a time; the mover then turns the playing take's values into a camera on Update. Many
 * tests overwrite those values after Play and update again, which works because Update uses the
 * values as they stand. Expected gains that depend on the field of view are read from the output,
 * so they are computed after the Update that set it. A second fixture adds recorded shake takes
 * for the shake slots.
 */
#include "camera/cinematic/tak_camera_mover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "camera/cinematic/tak_test_support.h"

namespace tak_camera_mover_test
{
using namespace TAK;
using namespace tak_test;

// A take that holds still: MAIN with one key over two equal control points.
TakeSpec Still(Vector4 eye, Vector4 look, float duration = 2.0f)
{
    // The four space entries have one value per key, while the other entries have one per control
    // point. A test that calls Track again with more keys must therefore also resize the spaces,
    // as the cut test does.
    TakeSpec plan;
    plan.duration = duration;
    plan.Track(kMain, 1, 2);
    plan.values[EYE_X] = {RealBits(eye.x), RealBits(eye.x)};
    plan.values[EYE_Y] = {RealBits(eye.y), RealBits(eye.y)};
    plan.values[EYE_Z] = {RealBits(eye.z), RealBits(eye.z)};
    plan.values[LOOK_X] = {RealBits(look.x), RealBits(look.x)};
    plan.values[LOOK_Y] = {RealBits(look.y), RealBits(look.y)};
    plan.values[LOOK_Z] = {RealBits(look.z), RealBits(look.z)};
    plan.values[DUTCH] = {511, 511};
    plan.values[TANGENT_EYE] = {8, 8};
    plan.values[8] = {8, 8};
    plan.values[LENS_LENGTH] = {15, 15}; // 24 mm
    // Space 1 is the world, so eye and look pass through unchanged unless a test picks another
    // space.
    plan.values[SPACE_EYE] = {1};
    plan.values[SPACE_LOOK] = {1};
    plan.values[SPACE_EYE_2] = {1};
    plan.values[SPACE_LOOK_2] = {1};
    return plan;
}

// Puts one mover between the fakes and registers it with the system, so a test needs only Play and
// Update to get a camera.
class TakMover : public TakLibrary
{
protected:
    void SetUp() override
    {
        TakLibrary::SetUp();
        SetWorldHooks(&world);
        SetScene(&scene);
        // Set before the mover is made, because its constructor copies the target's position into
        // bungeePosition.
        target.position = Vec(5, 6, 0);
        mover = Create<TAKCameraMover>("TAKCameraMover", &target, nullptr, &output);
        ASSERT_NE(mover, nullptr);
        System()->SetMover(mover);
    }

    // Time t is a fraction of the take, not seconds: 0.5 of the default 2 s duration is 1 s. The
    // mover is not given the take here; it gets it through the system it was registered with.
    TAKTake* Play(const TakeSpec& plan, float t = 0.0f)
    {
        TAKTakeData* block = Place(plan);
        EXPECT_TRUE(System()->PlayTakeData(block));
        TAKTake* take = System()->GetPlayingTake();
        take->SetTime(t, true);
        return take;
    }

    // Needs at least one camera output. The reference is to an element of the output's list, so
    // read it before the next Update adds another.
    const Matrix44& LastCamera() { return output.cameras.back(); }

    FakeTarget target;
    FakeOutput output;
    FakeWorld world;
    FakeScene scene;
    // Made anew in SetUp for each test. A test that destroys it early sets it to null afterwards.
    TAKCameraMover* mover = nullptr;
};

TEST_F(TakMover, MadeWithShakeSlotsFollowersAndTheTargetsPlace)
{
    EXPECT_EQ(LiveWithTag("TAKCameraMover"), 1u);
    EXPECT_EQ(LiveWithTag("Cubic3D"), 2u);
    // One take is the system's own and stays when the mover goes; the other 14 fill the mover's
    // shake slots.
    EXPECT_EQ(LiveWithTag("TAKTake"), 1u + 14u);
    EXPECT_EQ(output.resets, 1);
    ASSERT_NE(mover->headingFollower, nullptr);
    EXPECT_EQ(mover->headingFollower->axes[0].mode, 0);
    EXPECT_FLOAT_EQ(mover->headingFollower->axes[2].duration, 1.0f);
    EXPECT_FLOAT_EQ(mover->lagFollower->axes[1].duration, 1.0f);
    // The zero tolerance asks for an exact copy: the bungee starts on the target, not on its way
    // there from the origin.
    ExpectVec(mover->bungeePosition, 5, 6, 0, 0);
    ExpectVec(mover->bungeeForward, 1, 0, 0, 0);
    EXPECT_EQ(mover->lastMainKey, -1);
    EXPECT_FLOAT_EQ(mover->playbackSpeed, 1.0f);
    EXPECT_EQ(mover->take, nullptr);
    // Nothing is output while nothing plays.
    mover->Update(0.1f);
    EXPECT_TRUE(output.cameras.empty());
    EXPECT_TRUE(output.timeScales.empty());
}

// The percentage is held to 1 through 100 before it becomes a scale: 0 gives 0.01, so time never
// stops, and 127 gives 1.0.
TEST_F(TakMover, TimeScaleFromThePercentage)
{
    TakeSpec plan = Still(Vec(0, 0, 0), Vec(1, 0, 0));
    plan.Track(kTime, 1, 2);
    plan.values[TIME_SCALE] = {0, 0};
    TAKTake* take = Play(plan);
    mover->Update(0.1f);
    EXPECT_FLOAT_EQ(output.timeScales.back(), 0.01f);
    for (auto [percent, scale] : {std::pair{100, 1.0f}, std::pair{50, 0.5f}, std::pair{127, 1.0f}})
    {
        take->values[TIME_SCALE].i = percent;
        // PreUpdate alone sends the time scale, so no camera needs to be computed for this check.
        mover->PreUpdate(0.1f);
        EXPECT_FLOAT_EQ(output.timeScales.back(), scale) << percent;
    }
}

TEST_F(TakMover, WorldSpaceLooksStraightDownAndRollsByDutch)
{
    // Looking straight down makes forward (0, 0, -1) parallel to the up axis, so up x forward is
    // zero and gives no left vector. The mover must fall back to a fixed left, here (1, 0, 0); up
    // is then forward x left = (0, -1, 0).
    TAKTake* take = Play(Still(Vec(0, 0, 10), Vec(0, 0, 0)));
    mover->Update(0.1f);
    ASSERT_EQ(output.cameras.size(), 1u);
    const Matrix44& down = LastCamera();
    ExpectVec(down.rows[0], 0, 0, -1, 1e-6f);
    ExpectVec(down.rows[1], 1, 0, 0, 1e-6f);
    ExpectVec(down.rows[2], 0, -1, 0, 1e-6f);
    ExpectVec(down.rows[3], 0, 0, 10, 1e-6f);
    // Focus is the distance from eye to look point, here 10 - 0.
    EXPECT_FLOAT_EQ(output.focus.back(), 10.0f);
    ExpectVec(mover->lookPoint, 0, 0, 0, 0);

    take->PlayAt(take->data, 0.0f);
    take->values[EYE_Z].f = 0.0f;
    take->values[LOOK_X].f = 10.0f;
    // Dutch is in turns, so 0.25 is 90 degrees. The level left (0, 1, 0) turns to (0, 0, 1) and up
    // turns to (0, -1, 0).
    take->values[DUTCH].f = 0.25f;
    mover->Update(0.1f);
    const Matrix44& rolled = LastCamera();
    ExpectVec(rolled.rows[0], 1, 0, 0, 1e-6f);
    ExpectVec(rolled.rows[1], 0, 0, 1, 1e-5f);
    ExpectVec(rolled.rows[2], 0, -1, 0, 1e-5f);
    // 24 mm: about 67.3 degrees.
    EXPECT_NEAR(output.fieldsOfView.back() * 360.0 / 65536.0, 67.3, 0.1);
    EXPECT_EQ(output.fieldsOfView.back(), FieldOfViewFromLens(24.0f));
    take->values[LENS_LENGTH].f = 2000.0f;
    mover->Update(0.1f);
    // Lens lengths are capped at 500 mm, so 2000 gives the same field of view as 500.
    EXPECT_EQ(output.fieldsOfView.back(), FieldOfViewFromLens(500.0f));
}

TEST_F(TakMover, PlayerSpaceFollowsTheTarget)
{
    // The car heads along +y and sits at (5, 6, 0).
    target.world.rows[0] = Vec(0, 1, 0);
    // Left has to turn with forward: for forward +y and up +z, up x forward is (-1, 0, 0).
    target.world.rows[1] = Vec(-1, 0, 0);
    TakeSpec plan = Still(Vec(-4, 0, 2), Vec(10, 0, 1));
    plan.values[SPACE_EYE] = {0};
    plan.values[SPACE_LOOK] = {0};
    plan.values[SPACE_EYE_2] = {0};
    plan.values[SPACE_LOOK_2] = {0};
    Play(plan);
    mover->Update(0.1f);
    const Matrix44& c = LastCamera();
    // Eye: 4 behind and 2 up in the car's frame; look: 10 ahead and 1 up.
    ExpectVec(c.rows[3], 5, 2, 2, 1e-5f);
    ExpectVec(mover->lookPoint, 5, 16, 1, 1e-5f);
    // The eye at y = 2 and the look point at y = 16 are 14 apart along y, with a drop from z = 2
    // to z = 1, so forward is (0, 14, -1) divided by its length.
    const float d = std::sqrt(14.0f * 14.0f + 1.0f);
    ExpectVec(c.rows[0], 0, 14 / d, -1 / d, 1e-5f);
}

TEST_F(TakMover, AvatarsHybridAndSceneSpaces)
{
    Matrix44 avatar = RotateZ(Identity(), float(M_PI));
    // Avatar numbers in a take are one higher than the scene's indices, because 0 stands for the
    // target. Avatar 3 reads index 2 and avatar 5 reads index 4.
    scene.avatarMatrices[2] = avatar;
    scene.avatarPositions[2] = Vec(100, 0, 0);
    scene.avatarPositions[4] = Vec(0, 50, 0);
    // Player space of avatar 3 (scene avatar 2): the avatar's frame.
    Matrix44 m = mover->BuildSpace(0, 3, false, false, false, 0.0f);
    // The half turn sends (1, 0, 0) to (-1, 0, 0), and the avatar's place at x = 100 makes it 99.
    ExpectVec(TransformPoint(Vec(1, 0, 0), m), 99, 0, 0, 1e-5f);
    // Avatar 5 has a position but no matrix: the target.
    m = mover->BuildSpace(0, 5, false, false, false, 0.0f);
    ExpectVec(TransformPoint(Vec(1, 0, 0), m), 6, 6, 0, 1e-5f);
    // Hybrid: no rotation, the avatar's (or the target's) position.
    target.world = RotateZ(Identity(), 0.5f);
    m = mover->BuildSpace(2, 5, false, false, false, 0.0f);
    ExpectVec(TransformPoint(Vec(1, 2, 3), m), 1, 52, 3, 1e-5f);
    m = mover->BuildSpace(2, 0, false, false, false, 0.0f);
    ExpectVec(TransformPoint(Vec(1, 2, 3), m), 6, 8, 3, 1e-5f);
    // Scene: identity without a source, else the source's frame.
    m = mover->BuildSpace(3, 0, false, false, false, 0.0f);
    ExpectVec(TransformPoint(Vec(1, 2, 3), m), 1, 2, 3, 0);
    FakeSource source;
    source.matrix = RotateZ(Identity(), float(M_PI / 2));
    source.position = Vec(0, 0, 7);
    scene.source = &source;
    m = mover->BuildSpace(3, 0, false, false, false, 0.0f);
    ExpectVec(TransformPoint(Vec(1, 0, 0), m), 0, 1, 7, 1e-5f);
    // Unknown spaces are the world.
    m = mover->BuildSpace(4, 0, false, false, false, 0.0f);
    ExpectVec(TransformPoint(Vec(1, 2, 3), m), 1, 2, 3, 0);
    // The source is local to this test while the scene belongs to the fixture and outlives it, so
    // the pointer must be cleared before the source goes.
    scene.source = nullptr;
}

TEST_F(TakMover, NoRollKeepsOnlyTheHeadingAndBungeeLerpsByTakeTime)
{
    // Pitched down and rolled: forward (0.6, 0, -0.8).
    target.world.rows[0] = Vec(0.6f, 0, -0.8f);
    target.world.rows[1] = Vec(0, 1, 0);
    target.world.rows[2] = Vec(0.8f, 0, 0.6f);
    // Dropping z from forward leaves (0.6, 0, 0), which has to be normalized to (1, 0, 0). Left
    // and up are then rebuilt level, and the position is kept.
    Matrix44 m = mover->BuildSpace(0, 0, true, false, false, 0.0f);
    ExpectVec(m.rows[0], 1, 0, 0, 1e-6f);
    ExpectVec(m.rows[1], 0, 1, 0, 1e-6f);
    ExpectVec(m.rows[2], 0, 0, 1, 1e-6f);
    ExpectVec(m.rows[3], 5, 6, 0, 0);

    target.world = Identity();
    mover->bungeePosition = Vec(0, 0, 0);
    mover->bungeeForward = Vec(0, 1, 0);
    // BuildSpace changes the mover here: it moves the stored bungee state by t and builds the
    // space from the result. Halfway from (0, 0, 0) to (5, 6, 0) is (2.5, 3, 0); halfway between
    // the two forwards is (0.5, 0.5, 0), normalized to (h, h, 0). A second call would move it
    // further.
    m = mover->BuildSpace(0, 0, false, false, true, 0.5f);
    ExpectVec(mover->bungeePosition, 2.5f, 3, 0, 1e-6f);
    const float h = std::sqrt(0.5f);
    ExpectVec(mover->bungeeForward, h, h, 0, 1e-6f);
    ExpectVec(m.rows[0], h, h, 0, 1e-6f);
    ExpectVec(m.rows[3], 2.5f, 3, 0, 1e-6f);
    // Left = up x forward, then up = forward x left.
    ExpectVec(m.rows[1], -h, h, 0, 1e-6f);
    ExpectVec(m.rows[2], 0, 0, 1, 1e-6f);
}

TEST_F(TakMover, HeadingWeighsTravelAgainstTheCarsAxis)
{
    Play(Still(Vec(0, 0, 0), Vec(1, 0, 0)));
    // The weight of the travel direction is (speed - 8) / 13, so 14.5 gives 0.5. The target is the
    // plain weighted sum of direction and car axis and is not normalized, hence (0.5, 0.5, 0).
    target.velocity = Vec(0, 14.5f, 0);
    mover->Update(0.1f);
    ExpectVec(mover->headingFollower->Target(), 0.5f, 0.5f, 0, 1e-6f);
    // Reversing is turned into the forward half: (-20, 3, 0) becomes (20, 3, 0).
    target.velocity = Vec(-20, 3, 0);
    mover->Update(0.1f);
    // Only the part along the car's axis changes sign; the sideways 3 stays. Speed is about 20.2,
    // so travel weighs about 0.94.
    const float speed = std::sqrt(409.0f), w = (speed - 8) / 13;
    ExpectVec(mover->headingFollower->Target(), w * 20 / speed + (1 - w), w * 3 / speed, 0, 1e-5f);
    // At speed 5 the formula would give a negative weight; it is held at 0, leaving the car's own
    // axis.
    target.velocity = Vec(0, 5, 0);
    mover->Update(0.1f);
    ExpectVec(mover->headingFollower->Target(), 1, 0, 0, 1e-6f);
}

TEST_F(TakMover, HoldKeepsTheTimeForTheFirstFrameAfter)
{
    Play(Still(Vec(0, 0, 0), Vec(1, 0, 0)));
    mover->SetPlaybackSpeed(2.0f);
    mover->SetHold(true);
    for (int i = 0; i < 3; ++i)
        mover->Update(0.1f);
    EXPECT_TRUE(output.cameras.empty());
    EXPECT_TRUE(output.fieldsOfView.empty());
    EXPECT_TRUE(output.focus.empty());
    // Held time is stored after scaling by the playback speed: 3 x 0.1 x 2 = 0.6.
    EXPECT_NEAR(mover->pendingTime, 0.6f, 1e-6f);
    mover->SetHold(false);
    mover->Update(0.1f);
    ASSERT_EQ(output.elapsed.size(), 1u);
    // The first free frame passes on the stored 0.6 plus its own 0.2. The store is then emptied,
    // so the next frame reports 0.2 alone.
    EXPECT_NEAR(output.elapsed[0], 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(mover->pendingTime, 0.0f);
    mover->Update(0.1f);
    EXPECT_NEAR(output.elapsed[1], 0.2f, 1e-6f);
    mover->ResetAll();
    EXPECT_FLOAT_EQ(mover->playbackSpeed, 1.0f);
}

TEST_F(TakMover, CutsCallTheWorldAndResetTheBungee)
{
    TakeSpec plan = Still(Vec(0, 0, 0), Vec(1, 0, 0));
    // Key 1 shares point 1 with key 0, while key 2 has points of its own. That makes 5 points for
    // 3 keys: 0-1, 1-2 and 3-4.
    plan.Track(kMain, 3, 5, {20000, 40000}, {1});
    plan.values[SPACE_EYE] = {1, 1, 1};
    plan.values[SPACE_LOOK] = {1, 1, 1};
    plan.values[SPACE_EYE_2] = {1, 1, 1};
    plan.values[SPACE_LOOK_2] = {1, 1, 1};
    TAKTake* take = Play(plan);
    mover->Update(0.1f);
    EXPECT_EQ(world.cuts, 1); // the first key is a cut from nothing
    // A place the target never takes, so it shows whether the next key change left the bungee
    // alone or snapped it to the target.
    mover->bungeePosition = Vec(9, 9, 9);
    take->SetTime(0.4f, false); // key 1 continues from point 1
    mover->Update(0.1f);
    EXPECT_EQ(world.cuts, 1);
    ExpectVec(mover->bungeePosition, 9, 9, 9, 0);
    take->SetTime(0.9f, false); // key 2 starts at point 3: a cut
    target.position = Vec(1, 2, 3);
    mover->Update(0.1f);
    EXPECT_EQ(world.cuts, 2);
    ExpectVec(mover->bungeePosition, 1, 2, 3, 0);
    // The key has not changed since the last Update, so no second cut is reported.
    mover->Update(0.1f);
    EXPECT_EQ(world.cuts, 2);
    // A reset forgets the key: the same key counts again.
    mover->Reset();
    mover->Update(0.1f);
    EXPECT_EQ(world.cuts, 3);
}

TEST_F(TakMover, AvoidanceHooksFollowTheirFlags)
{
    TakeSpec plan = Still(Vec(0, 0, 0), Vec(1, 0, 0));
    plan.values[AVOID_STATIC_OBJECTS] = {1};
    TAKTake* take = Play(plan);
    mover->Update(0.1f);
    EXPECT_EQ(world.staticAvoids, 1);
    EXPECT_EQ(world.dynamicAvoids, 0);
    // The flags are read on every Update, so switching them on the playing take moves the calls
    // from one hook to the other.
    take->values[AVOID_STATIC_OBJECTS].i = 0;
    take->values[AVOID_DYNAMIC_OBJECTS].i = 1;
    mover->Update(0.1f);
    EXPECT_EQ(world.staticAvoids, 1);
    EXPECT_EQ(world.dynamicAvoids, 1);
    // A paused scene freezes the mover.
    FakeSource source;
    source.paused = true;
    scene.source = &source;
    mover->Update(0.1f);
    // The dynamic flag is still set, so an unchanged count shows that the pause stopped the update
    // before avoidance.
    EXPECT_EQ(world.dynamicAvoids, 1);
    scene.source = nullptr;
}

TEST_F(TakMover, LagPullsTheLookPointBackWithinItsLimits)
{
    TakeSpec plan = Still(Vec(0, 0, 0), Vec(10, 0, 0));
    plan.values[PLAYER_SPACE_LAG] = {1};
    plan.Track(kLag, 1, 2);
    plan.values[LAG_ACCELERATION_MAX] = {RealBits(1.0f), RealBits(1.0f)};
    plan.values[LAG_ACCELERATION_SCALE] = {RealBits(0.5f), RealBits(0.5f)};
    plan.values[40] = {8, 8};
    Play(plan);
    mover->lagFollower->Construct(0, 0.0f); // no smoothing: the offset is immediate
    target.acceleration = Vec(1, -10, -10);
    mover->Update(0.1f);
    // The offset is minus the acceleration times the scale 0.5, then limited. For x it is -0.5,
    // within the limit; for y, 5 is cut to the take's maximum of 1; for z, 5 is cut to a tighter
    // 0.2.
    ExpectVec(mover->lookPoint, 10 - 0.5f, 1, 0.2f, 1e-6f);
}

// Shake takes: the "Shake" context's groups in order give the slots.
class TakMoverShake : public TakMover
{
protected:
    // Packs -1 to 1 into 16 bits with zero at 32767; the two sides use different factors so that
    // -1 lands on 0 and 1 on 65535. Fractions are cut off: -0.05 becomes 31128, which Value reads
    // back as about -0.05002. Expected values therefore go through both functions instead of using
    // the raw number.
    static uint16_t Code(float v) { return uint16_t(v >= 0 ? 32767 + v * 32768 : 32767 + v * 32767); }
    static float Value(uint16_t c) { return c >= 32767 ? (c - 32767) / 32768.0f : (c - 32767) / 32767.0f; }

    void AddShakeGroups(uint32_t count)
    {
        // Within one frame each channel differs from the next by 0.02, so a swapped axis shows up.
        // The groups all hold the same frames, so these values cannot tell one slot from another.
        for (uint32_t g = 0; g < count; ++g)
        {
            TakeSpec plan;
            plan.id = 500 + g;
            plan.Track(kShakeData, 1, 10);
            for (uint32_t e = SHAKE_QUAT_X; e <= SHAKE_POS_Z; ++e)
                for (uint32_t f = 0; f < 10; ++f)
                    plan.values[e].push_back(
                        Code(0.01f * float(f) + 0.02f * float(e - SHAKE_QUAT_X) - 0.05f));
            AddTake(Place(plan), kShakeContext, 900 + g);
        }
        // Slots are filled from the context's list as it is now, so this has to follow the last
        // AddTake and be called again after the list changes.
        mover->AttachShakeTakes();
    }
};

TEST_F(TakMoverShake, RecordedShakeInterpolatesItsFrames)
{
    AddShakeGroups(3);
    EXPECT_EQ(mover->ShakeFrameCount(0), 10u);
    EXPECT_EQ(mover->ShakeFrameCount(2), 10u);
    EXPECT_EQ(mover->ShakeFrameCount(3), 0u);
    // Eye at the origin looking along +x gives an unshaken camera equal to the identity, so the
    // output matrix is the shake itself. Frames run at 30 a second times the frequency: 1 x 30 x
    // 0.5 = 15, which wraps over 10 frames to 5.
    TAKTake* take = Play(Still(Vec(0, 0, 0), Vec(1, 0, 0)), 0.5f); // T = 1 s
    take->values[SHAKE_TYPE].i = 2;
    take->values[SHAKE_AMPLITUDE].f = 0.8f;
    take->values[SHAKE_FREQUENCY].f = 0.5f;
    mover->Update(0.0f);
    // Shake scales with the sine of half the field of view, measured against 5461, or 30 degrees.
    // A 60-degree view has gain 1; the 24 mm lens has about 1.11, making s about 0.89.
    const float s = 0.8f * Sin16(uint16_t(output.fieldOfView / 2)) / Sin16(5461);
    // x = 15: frames 5 and 6 with u = 0, so frame 5 alone.
    auto v = [&](uint32_t e) { return Value(Code(0.01f * 5 + 0.02f * float(e - SHAKE_QUAT_X) - 0.05f)); };
    EXPECT_FLOAT_EQ(mover->ShakeValueAt(2, SHAKE_QUAT_Y, 5), v(SHAKE_QUAT_Y));
    // Recorded axes are not the camera's: x, y, z here come from the recorded z, x and minus y.
    // The position uses the same order with the first two negated.
    const float qx = v(SHAKE_QUAT_Z) * s, qy = v(SHAKE_QUAT_X) * s, qz = -v(SHAKE_QUAT_Y) * s;
    const float w = std::sqrt(1 - std::sqrt(qx * qx + qy * qy + qz * qz));
    const Matrix44 expected = QuaternionToMatrix(qx, qy, qz, w);
    const Matrix44& c = LastCamera();
    for (int r = 0; r < 3; ++r)
        ExpectVec(c.rows[r], expected.rows[r].x, expected.rows[r].y, expected.rows[r].z, 1e-5f);
    ExpectVec(c.rows[3], -v(SHAKE_POS_Z) * s, -v(SHAKE_POS_X) * s, v(SHAKE_POS_Y) * s, 1e-6f);

    // Half a frame on: the mean of frames 5 and 6.
    take->values[SHAKE_FREQUENCY].f = 0.5f + 1.0f / 60.0f;
    mover->Update(0.0f);
    auto v6 = [&](uint32_t e) { return Value(Code(0.01f * 6 + 0.02f * float(e - SHAKE_QUAT_X) - 0.05f)); };
    const float x = 1.0f * 30.0f * take->values[SHAKE_FREQUENCY].f;
    // Recomputed in float instead of written as 0.5, because 1/60 is not exact and x may fall
    // slightly off 15.5.
    const float u = x - std::floor(x);
    EXPECT_NEAR(LastCamera().rows[3].z, (v(SHAKE_POS_Y) * (1 - u) + v6(SHAKE_POS_Y) * u) * s, 1e-6f);
}

TEST_F(TakMoverShake, TypesWithoutASlotShakeNothing)
{
    // Two groups more than there are slots: 0 to 13 are filled and the rest are left out, so type
    // 14 has nothing to read and type 13 is the last that shakes.
    AddShakeGroups(16);
    EXPECT_EQ(mover->ShakeFrameCount(13), 10u);
    TAKTake* take = Play(Still(Vec(0, 0, 0), Vec(1, 0, 0)), 0.5f);
    take->values[SHAKE_AMPLITUDE].f = 1.0f;
    take->values[SHAKE_FREQUENCY].f = 0.5f;
    take->values[SHAKE_TYPE].i = 14;
    mover->Update(0.0f);
    const Matrix44& c = LastCamera();
    ExpectVec(c.rows[0], 1, 0, 0, 1e-6f);
    ExpectVec(c.rows[3], 0, 0, 0, 0);
    take->values[SHAKE_TYPE].i = 13;
    mover->Update(0.0f);
    EXPECT_NE(LastCamera().rows[3].x, 0.0f);
    // Once the list is gone the slots let go of its blocks.
    ClearContext(kShakeContext);
    mover->AttachShakeTakes();
    EXPECT_EQ(mover->ShakeFrameCount(0), 0u);
}

TEST_F(TakMoverShake, ProceduralShakeFromFractalNoise)
{
    TAKTake* take = Play(Still(Vec(0, 0, 0), Vec(1, 0, 0)), 0.5f);
    // Type 0 selects the noise instead of a slot. With amplitude 0 the camera must come out
    // unshaken.
    take->values[SHAKE_TYPE].i = 0;
    take->values[SHAKE_AMPLITUDE].f = 0.0f;
    mover->Update(0.0f);
    ExpectVec(LastCamera().rows[0], 1, 0, 0, 1e-6f);
    ExpectVec(LastCamera().rows[3], 0, 0, 0, 0);
    take->values[SHAKE_AMPLITUDE].f = 0.5f;
    take->values[SHAKE_FREQUENCY].f = 0.7f;
    mover->Update(0.0f);
    const float x = 1.0f * 0.7f;
    const float g = Sin16(uint16_t(output.fieldOfView / 2)) / Sin16(5461);
    const Matrix44& c = LastCamera();
    // The channels read the same noise at different multiples of x, so they do not move in step.
    // Position moves along y and z only.
    ExpectVec(c.rows[3], 0, 0.3f * 0.5f * FractalNoise(x * 0.618f) * g,
              0.2f * 0.5f * FractalNoise(x * 0.382f) * g, 1e-6f);
    const float a3 = 6.0f * 0.5f * FractalNoise(x * 1.618f);
    const float a4 = 4.0f * 0.5f * FractalNoise(x * 1.382f);
    auto angle = [&](float degrees)
    {
        // About 182 units a degree. The cast goes through int32_t because turning a negative float
        // straight into an unsigned type is undefined; -1 degree becomes -182 and wraps to 65354.
        const uint16_t a = uint16_t(int32_t(degrees * 65536.0f * 0.0027777778f));
        // The lens gain is applied to the sine of the angle, not to the angle, so the result goes
        // back through the arcsine.
        return AngleToRadians(Asin16(Sin16(a) * g));
    };
    const Matrix44 expected = MatMul(RotateZ(Identity(), angle(a3)), RotateY(Identity(), angle(a4)));
    for (int r = 0; r < 3; ++r)
        ExpectVec(c.rows[r], expected.rows[r].x, expected.rows[r].y, expected.rows[r].z, 1e-5f);
    // Ry x Rz is not Rz x Ry: the order shows in row 0.
    EXPECT_GT(std::fabs(a3), 0.01f);
    // With either angle near zero both orders would give nearly the same matrix, and the
    // comparison above would prove nothing about the order.
    EXPECT_GT(std::fabs(a4), 0.01f);
}

// Far out, or not a number, the noise is read at 0: the shake stays finite and repeatable.
TEST_F(TakMoverShake, ProceduralShakeFarOutReadsTheNoiseAtZero)
{
    TAKTake* take = Play(Still(Vec(0, 0, 0), Vec(1, 0, 0)), 0.5f);
    take->values[SHAKE_TYPE].i = 0;
    take->values[SHAKE_AMPLITUDE].f = 0.5f;
    // At 1 s the frequency is the noise position itself. NaN compares false with any bound, so
    // only a test for being inside the range sends it to 0 along with the large values.
    for (float frequency : {2.0e6f, -3.0e7f, std::numeric_limits<float>::quiet_NaN()})
    {
        take->values[SHAKE_FREQUENCY].f = frequency;
        mover->Update(0.0f);
        const float g = Sin16(uint16_t(output.fieldOfView / 2)) / Sin16(5461);
        const Matrix44& c = LastCamera();
        ExpectVec(c.rows[3], 0, 0.3f * 0.5f * FractalNoise(0.0f) * g, 0.2f * 0.5f * FractalNoise(0.0f) * g, 1e-6f);
        for (int r = 0; r < 3; ++r)
        {
            EXPECT_TRUE(std::isfinite(c.rows[r].x) && std::isfinite(c.rows[r].y) && std::isfinite(c.rows[r].z))
                << frequency << " row " << r;
        }
    }
    // Just inside the limit the noise is read where it is.
    take->values[SHAKE_FREQUENCY].f = 9.0e5f;
    mover->Update(0.0f);
    const float g = Sin16(uint16_t(output.fieldOfView / 2)) / Sin16(5461);
    EXPECT_NEAR(LastCamera().rows[3].y, 0.3f * 0.5f * FractalNoise(9.0e5f * 0.618f) * g, 1e-5f);
}

TEST_F(TakMover, DestroyingTheMoverRestoresTheOutputAndTellsTheHandlers)
{
    std::vector<std::string> log;
    System()->channels->AddHandler(Create<RecordingHandler>("RecordingHandler", &log, "h"));
    Play(Still(Vec(0, 0, 0), Vec(1, 0, 0)));
    mover->Update(0.1f);
    EXPECT_EQ(log.back(), "h:post");
    // Handlers are called on both sides of an update, so the last two entries must be pre, then
    // post.
    EXPECT_EQ(log[log.size() - 2], "h:pre");
    Destroy(mover);
    mover = nullptr;
    EXPECT_EQ(System()->mover, nullptr);
    EXPECT_EQ(log.back(), "h:mover");
    EXPECT_FLOAT_EQ(output.timeScales.back(), 1.0f);
    // One reset came from the constructor and the second from the destructor, which also puts the
    // time scale back to 1.
    EXPECT_EQ(output.resets, 2);
    EXPECT_EQ(LiveWithTag("Cubic3D"), 0u);
    // The mover frees its two followers and 14 shake takes but not the playing take, which belongs
    // to the system.
    EXPECT_EQ(LiveWithTag("TAKTake"), 1u);
}
} // namespace tak_camera_mover_test
