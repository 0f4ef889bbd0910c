/*
 * Checks the free look, the automatic zoom and the car history by setting their public fields,
 * stepping them and comparing with values worked out by hand. The Make helpers fill an object with
 * a byte pattern before initialising it, so a field that initialisation skipped would not pass as
 * zero by luck. Many tests write the state directly to reach one branch, for example by clearing
 * first and holding in the zoom. The last test runs the history through a CameraContext with stub
 * vehicle callbacks.
 */
#include "camera/effects/camera_controllers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "camera/camera_context.h"

namespace camera_controllers_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

Vector4 V(float x, float y, float z, float w = 0.0f)
{
    return Vector4{x, y, z, w};
}

// Gives an initialised controller whose earlier bytes were all non-zero, so the zeros checked
// below must come from Initialise.
FreeLookController MakeFreeLook()
{
    FreeLookController c;
    std::memset(&c, 0xBE, sizeof c);
    c.Initialise();
    return c;
}

TEST(FreeLookController, InitialValues)
{
    // Initialise sets held to 1 although no update has run; the held mode test has to clear it to
    // see a transition.
    const FreeLookController c = MakeFreeLook();
    EXPECT_EQ(c.upperLimit, 10.0f);
    EXPECT_EQ(c.lowerLimit, -10.0f);
    EXPECT_EQ(c.edgeZone, 8.0f);
    EXPECT_EQ(c.axisSpeed, 45.0f);
    EXPECT_EQ(c.deadZone, 1.1920929e-07f);
    EXPECT_EQ(c.approachBlend, 0.5f);
    EXPECT_EQ(c.velocityBlend, 0.1f);
    EXPECT_EQ(c.returnTarget, 0.05f);
    EXPECT_EQ(c.returnRate, 0.05f);
    EXPECT_EQ(c.freeMode, 0);
    EXPECT_EQ(c.pitchEnabled, 1);
    EXPECT_EQ(c.held, 1);
    EXPECT_EQ(c.yaw, 0.0f);
    EXPECT_EQ(c.unusedA, 0.0f);
    EXPECT_EQ(c.unusedB, 0.0f);
    EXPECT_EQ(c.pitch.position, 0.0f);
}

TEST(FreeLookController, ReleasedYawReturnsAt150DegreesPerSecondFrom20)
{
    FreeLookController c = MakeFreeLook();
    c.yaw = 20.0f;
    c.Update(0.01f, V(0, 0, 0), false, false, 0, false, -10.0f, 10.0f);
    EXPECT_FLOAT_EQ(c.yawRate, -150.0f);
    EXPECT_FLOAT_EQ(c.yaw, 18.5f);
    EXPECT_EQ(c.yawMoving, 1);
    EXPECT_EQ(c.freeMode, 1);
    // From the other side it returns upward.
    c.yaw = -20.0f;
    c.Update(0.01f, V(0, 0, 0), false, false, 0, false, -10.0f, 10.0f);
    EXPECT_FLOAT_EQ(c.yawRate, 150.0f);
}

TEST(FreeLookController, IdleTimeGrowsNearTheCentreAndRestartsWhenTheYawMoves)
{
    FreeLookController c = MakeFreeLook();
    // The yaw is exactly 0 here, so its return rate is 0 as well and both steps count as idle.
    c.Update(0.25f, V(0, 0, 0), false, false, 0, false, -10.0f, 10.0f);
    c.Update(0.25f, V(0, 0, 0), false, false, 0, false, -10.0f, 10.0f);
    EXPECT_FLOAT_EQ(c.idleTime, 0.5f);
    EXPECT_EQ(c.yawMoving, 0);
    // Half stick aims at 89.5 degrees; at 3.2 per second per degree this quarter second turns the
    // yaw by about 71.6.
    c.Update(0.25f, V(0.5f, 0, 0), false, false, 0, false, -10.0f, 10.0f);
    EXPECT_GT(c.yaw, 0.1f);
    EXPECT_EQ(c.idleTime, 0.0f);
    EXPECT_EQ(c.yawMoving, 1);
}

TEST(FreeLookController, FullStickDrivesTheYawTowardTheLimitWithoutPassingIt)
{
    FreeLookController c = MakeFreeLook();
    float last = c.yaw;
    // Each step closes 3.2 / 30, about a ninth, of the gap to 179, so the yaw creeps up on the
    // limit without a jump past it. Late steps may no longer change it, hence the check for not
    // decreasing.
    for (int i = 0; i < 400; ++i)
    {
        c.Update(1.0f / 30.0f, V(1, 0, 0), false, false, 0, false, -10.0f, 10.0f);
        EXPECT_GE(c.yaw, last);
        last = c.yaw;
    }
    EXPECT_GT(c.yaw, 170.0f);
    EXPECT_LE(c.yaw, 179.0f);
    // Inverted, the same stick drives it the other way.
    FreeLookController inv = MakeFreeLook();
    // After 50 steps well under one percent of the gap is left, so the bound of -50 tests the
    // direction rather than the speed.
    for (int i = 0; i < 50; ++i)
        inv.Update(1.0f / 30.0f, V(1, 0, 0), true, false, 0, false, -10.0f, 10.0f);
    EXPECT_LT(inv.yaw, -50.0f);
}

TEST(FreeLookController, HeldModeSavesAndZeroesTheYawOnceThenLeavesIt)
{
    FreeLookController c = MakeFreeLook();
    // Initialise leaves held at 1; cleared here so that the next update sees the change to held
    // mode.
    c.held = 0;
    c.yaw = 33.0f;
    c.Update(0.1f, V(1, 0, 0), false, false, 0, true, -10.0f, 10.0f);
    EXPECT_EQ(c.savedYaw, 33.0f);
    EXPECT_EQ(c.yaw, 0.0f);
    EXPECT_EQ(c.heldStarted, 1);
    EXPECT_FLOAT_EQ(c.yawRate, 7.5f); // (75 - 0) * 0.1
    // The step is computed in held mode but not added to the yaw, which the check for 0 above
    // confirms.
    EXPECT_FLOAT_EQ(c.yawStep, 0.75f);
    // A value the controller did not produce: if held mode wrote the yaw or saved it again, the
    // two checks after the update would fail.
    c.yaw = 5.0f;
    c.Update(0.1f, V(1, 0, 0), false, false, 0, true, -10.0f, 10.0f);
    EXPECT_EQ(c.yaw, 5.0f);
    EXPECT_EQ(c.savedYaw, 33.0f);
    EXPECT_EQ(c.heldStarted, 0);
    // Second blend toward 75, giving 14.25.
    EXPECT_FLOAT_EQ(c.yawRate, 7.5f + (75.0f - 7.5f) * 0.1f);
    EXPECT_EQ(c.freeMode, 0);
}

TEST(FreeLookController, FlagRoseAndFellOnlyAfterTheChangingUpdate)
{
    FreeLookController c = MakeFreeLook();
    // Covers a rise, a repeat, a fall and a repeat; both repeats must report no change.
    const uint8_t flags[] = {0, 1, 1, 0, 0};
    const bool rose[] = {false, true, false, false, false};
    const bool fell[] = {false, false, false, true, false};
    for (int i = 0; i < 5; ++i)
    {
        c.Update(0.1f, V(0, 0, 0), false, false, flags[i], false, -10.0f, 10.0f);
        EXPECT_EQ(c.FlagRose(), rose[i]) << i;
        EXPECT_EQ(c.FlagFell(), fell[i]) << i;
    }
}

TEST(FreeLookController, PitchSlowsInsideTheEdgeZoneAndStopsAtTheLimit)
{
    FreeLookController c = MakeFreeLook();
    // StepPitch takes its variant from freeMode, which otherwise only Update changes, so it is set
    // by hand.
    c.freeMode = 1;
    c.pitch.position = 9.0f;
    c.StepPitch(0.1f, 1.0f);
    // One degree from the limit in a zone of 8 leaves an eighth of the speed, 5.625, and a tenth
    // of a second moves 0.5625.
    EXPECT_FLOAT_EQ(c.pitch.velocity, 45.0f / 8.0f);
    EXPECT_FLOAT_EQ(c.pitch.position, 9.0f + 0.5625f);
    EXPECT_FLOAT_EQ(c.pitch.returnFactor, 0.05f * 0.05f);
    // The lower edge too, and the clamp.
    c.pitch.position = -7.0f;
    // Three degrees from the lower limit give 3/8 of the speed, -16.875. A whole second would
    // reach -23.875, so the clamp decides.
    c.StepPitch(1.0f, -1.0f);
    EXPECT_FLOAT_EQ(c.pitch.velocity, -45.0f * 3.0f / 8.0f);
    EXPECT_EQ(c.pitch.position, -10.0f);
    // Released in free mode it drifts back by the return factor.
    c.pitch.position = 4.0f;
    // The step raises the factor before using it, so the expected value does the same first:
    // 0.0025 becomes 0.004875.
    const float factor = c.pitch.returnFactor + (0.05f - c.pitch.returnFactor) * 0.05f;
    c.StepPitch(0.1f, 0.0f);
    EXPECT_FLOAT_EQ(c.pitch.position, 4.0f - 4.0f * factor);
}

TEST(FreeLookController, HeldPitchBlendsTheVelocityAndClearsTheReturn)
{
    FreeLookController c = MakeFreeLook();
    c.freeMode = 0;
    // Non-zero beforehand, so that the check for 0 shows the held step clearing it.
    c.pitch.returnFactor = 0.3f;
    c.StepPitch(0.5f, 1.0f);
    // From rest a tenth of 45 is taken, and half a second at 4.5 moves 2.25. The pitch starts at
    // 0, outside the edge zone that begins at 2.
    EXPECT_FLOAT_EQ(c.pitch.velocity, 4.5f);
    EXPECT_FLOAT_EQ(c.pitch.position, 2.25f);
    EXPECT_EQ(c.pitch.returnFactor, 0.0f);
    // Approaching the upper limit the approach blend is used.
    c.pitch.position = 6.0f;
    c.pitch.velocity = 0.0f;
    // A step of zero seconds still blends the velocity but leaves the position at 6, so the next
    // call starts from the same place.
    c.StepPitch(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(c.pitch.velocity, 45.0f * (4.0f / 8.0f) * 0.5f);
    // Released: decay by the velocity blend.
    const float v = c.pitch.velocity;
    c.StepPitch(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(c.pitch.velocity, v - v * 0.1f);
}

TEST(FreeLookController, PitchIsLeftAloneWhileDisabled)
{
    FreeLookController c = MakeFreeLook();
    c.pitchEnabled = 0;
    c.pitch.position = 3.0f;
    // Both ways into the pitch are tried, since StepPitch and Update each test pitchEnabled
    // themselves.
    c.StepPitch(0.5f, 1.0f);
    c.Update(0.5f, V(0, 1, 0), false, false, 0, false, -10.0f, 10.0f);
    EXPECT_EQ(c.pitch.position, 3.0f);
    EXPECT_EQ(c.pitch.velocity, 0.0f);
}

// The snap flag and the upper bound are the two parameters varied; the rest keep their defaults.
// Initialise copies the block, so the local may go out of scope.
AutoZoomController MakeZoom(uint8_t snap = 0, float maxFov = 90.0f)
{
    AutoZoomParameters p;
    AutoZoomController::SetDefaultParameters(p);
    p.snap = snap;
    p.maxFov = maxFov;
    AutoZoomController z;
    std::memset(&z, 0xBE, sizeof z);
    z.Initialise(p);
    return z;
}

// An unrotated camera. The zoom reads just the position in row 3, so the direction it looks in has
// no effect on these tests.
Matrix44 CameraAt(float x, float y, float z)
{
    Matrix44 m = {};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = 1.0f;
    m.rows[3] = V(x, y, z, 1.0f);
    return m;
}

TEST(AutoZoomController, DefaultParametersAndInitialState)
{
    AutoZoomParameters p;
    // Non-zero bytes first, so a zero snap has to come from the defaults being written.
    std::memset(&p, 0xBE, sizeof p);
    AutoZoomController::SetDefaultParameters(p);
    const float expected[] = {10.0f, 10.0f, 90.0f, 1.1f, 10.0f, 50.0f, 2.0f, 0.5f, 5.0f, 0.5f};
    const float got[] = {p.targetRadius,      p.minFov,         p.maxFov,    p.gain,
                         p.minRate,           p.maxRate,        p.rateScale, p.velocitySmoothing,
                         p.retargetThreshold, p.arriveThreshold};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
    EXPECT_EQ(p.snap, 0);
    const AutoZoomController z = MakeZoom();
    EXPECT_EQ(z.holdTimer, 0.2f);
    EXPECT_EQ(z.holding, 1);
    EXPECT_EQ(z.first, 1);
    EXPECT_EQ(z.retarget, 0);
    EXPECT_EQ(z.rate, 0.0f);
    EXPECT_EQ(z.framingVelocity, 0.0f);
}

TEST(AutoZoomController, SnapFramesTheTargetAtOnce)
{
    // Radius 10 at distance 10: 2 atan(1) = 90 degrees; with the bound at 120 it is not clamped.
    AutoZoomController z = MakeZoom(1, 120.0f);
    // The camera and target differ by 10 along z alone. The field of view passed in, 40, must not
    // show in the result.
    EXPECT_NEAR(z.Update(CameraAt(3, 4, 5), V(3, 4, 15), 1.0f / 30.0f, 40.0f), 90.0f, 1e-4f);
    EXPECT_NEAR(z.goal, 90.0f, 1e-4f);
    // Bounded by the maximum field of view.
    AutoZoomController clamped = MakeZoom(1, 70.0f);
    // The same distance along y gives the same framing, so the bound of 70 is returned exactly.
    EXPECT_EQ(clamped.Update(CameraAt(0, 0, 0), V(0, 10, 0), 1.0f / 30.0f, 40.0f), 70.0f);
}

TEST(AutoZoomController, HoldsForAFifthOfASecondThenMovesTowardTheGoal)
{
    AutoZoomController z = MakeZoom();
    // Distance 20, radius 10: framing 2 atan(0.5) = 53.13 degrees.
    const float framing = 2.0f * std::atan(0.5f) * 57.29578f;
    // The first call sets goal and rate and uses up 0.1 of the 0.2 second hold, returning the
    // field of view it was given.
    float fov = z.Update(CameraAt(0, 0, 0), V(0, 0, 20), 0.1f, 30.0f);
    EXPECT_EQ(fov, 30.0f);
    // The gain of 1.1 overshoots the framing: about 55.44 rather than 53.13.
    EXPECT_NEAR(z.goal, 30.0f + (framing - 30.0f) * 1.1f, 1e-3f);
    EXPECT_EQ(z.rate, 50.0f) << "2 x 25.4 held to the highest rate";
    // The timer comes down to zero here, and the hold ends only below zero, so nothing moves yet.
    fov = z.Update(CameraAt(0, 0, 0), V(0, 0, 20), 0.1f, fov);
    EXPECT_EQ(fov, 30.0f); // 0.1 left in the hold
    // The timer turns negative and the zoom moves in the same call: 50 * 0.15 = 7.5 degrees.
    fov = z.Update(CameraAt(0, 0, 0), V(0, 0, 20), 0.15f, fov);
    EXPECT_FLOAT_EQ(fov, 37.5f);
    EXPECT_EQ(z.first, 0);
}

TEST(AutoZoomController, MovesByRateTimesStepWithoutPassingTheGoal)
{
    struct Case
    {
        float rate, dt, expected;
    };
    // The first case falls short of the goal, the second would reach 10 and the third -40, so both
    // of those must stop at 40.
    const Case cases[] = {{10.0f, 0.5f, 55.0f}, {50.0f, 1.0f, 40.0f}, {50.0f, 2.0f, 40.0f}};
    for (const Case& c : cases)
    {
        AutoZoomController z = MakeZoom();
        // Skips the first-call setup, which would replace the goal and rate written below.
        z.first = 0;
        z.holding = 0;
        z.goal = 40.0f;
        z.rate = c.rate;
        // The target framed at the goal, so no new goal is taken.
        const float distance = 10.0f / std::tan(40.0f / 114.59156f);
        // Matches the framing of this distance, so the framing velocity stays near zero.
        z.lastFraming = 40.0f;
        EXPECT_EQ(z.Update(CameraAt(0, 0, 0), V(0, 0, distance), c.dt, 60.0f), c.expected)
            << c.rate << " " << c.dt;
    }
    // Upward too.
    AutoZoomController up = MakeZoom();
    up.first = up.holding = 0;
    up.goal = 70.0f;
    up.rate = 20.0f;
    up.lastFraming = 70.0f;
    // The mirrored case: 20 * 0.25 = 5 degrees up from 60, short of 70.
    EXPECT_NEAR(up.Update(CameraAt(0, 0, 0), V(0, 0, 10.0f / std::tan(70.0f / 114.59156f)), 0.25f, 60.0f),
                65.0f, 1e-4f);
}

TEST(AutoZoomController, ArrivalStartsAHoldAndTheOwnerCanForceANewGoal)
{
    AutoZoomController z = MakeZoom();
    z.first = z.holding = 0;
    z.goal = 40.0f;
    z.rate = 10.0f;
    z.lastFraming = 40.0f;
    const float distance = 10.0f / std::tan(40.0f / 114.59156f);
    // 40.2 lies within the arrival threshold of 0.5, so a hold begins and the last 0.2 degrees are
    // not covered.
    EXPECT_EQ(z.Update(CameraAt(0, 0, 0), V(0, 0, distance), 0.1f, 40.2f), 40.2f);
    EXPECT_EQ(z.holding, 1);
    EXPECT_EQ(z.holdTimer, 0.2f);
    // Retarget: the goal moves gain times toward the framing (here 90, at distance 10).
    z.retarget = 1;
    // The new goal is taken although the hold is still running; the hold delays the movement, not
    // the choice of goal.
    z.Update(CameraAt(0, 0, 0), V(0, 0, 10), 0.1f, 40.0f);
    EXPECT_EQ(z.goal, 90.0f);          // 40 + 50 * 1.1 held to the maximum
    EXPECT_NEAR(z.rate, 25.0f, 1e-4f); // 0.5 * |90 - 40|, inside [10, 50]
    EXPECT_EQ(z.retarget, 0);
}

TEST(AutoZoomController, WhenTheHoldEndsAFramingThatMovedFarTakesANewGoal)
{
    AutoZoomController z = MakeZoom();
    z.first = 0;
    z.holding = 1;
    // Shorter than the step of 0.1, so the hold ends inside the single update under test.
    z.holdTimer = 0.05f;
    z.goal = 40.0f;
    z.rate = 30.0f;
    z.framingVelocity = 4.0f;
    z.lastFraming = 52.0f;
    // Distance 20, radius 10: framing 53.13, more than 5 from the goal, while the fov (40.3) has
    // arrived; the hold ends in this step.
    const float framing = 2.0f * std::atan(0.5f) * 57.29578f;
    const float dt = 0.1f;
    // Half way from the old velocity of 4 to the measured 11.3, about 7.65.
    const float velocity = 4.0f + ((framing - 52.0f) / dt - 4.0f) * 0.5f;
    // Half a second of that velocity is added to the error before the gain: 40 + (3.83 + 13.13) *
    // 1.1, about 58.65, below the bound of 90.
    const float goal = std::fmin(40.0f + (velocity * 0.5f + (framing - 40.0f)) * 1.1f, 90.0f);
    // Twice the remaining 18.35 would be 36.7, so the rate of 30 already in force wins.
    const float rate = std::fmin(std::fmax(2.0f * (goal - 40.3f), 10.0f), 30.0f);
    const float fov = z.Update(CameraAt(0, 0, 0), V(0, 0, 20), dt, 40.3f);
    EXPECT_EQ(z.holding, 0);
    EXPECT_NEAR(z.framingVelocity, velocity, 1e-3f);
    EXPECT_NEAR(z.goal, goal, 1e-3f);
    EXPECT_NEAR(z.rate, rate, 1e-3f) << "capped by the current rate";
    EXPECT_NEAR(fov, 40.3f + rate * dt, 1e-3f);
    // Near the goal's framing nothing new is taken.
    AutoZoomController still = MakeZoom();
    still.first = 0;
    still.holding = 1;
    still.holdTimer = 0.05f;
    still.goal = 52.0f;
    still.rate = 30.0f;
    still.lastFraming = framing;
    // The framing is 1.13 from the goal, under the threshold of 5. The step of 3 degrees would
    // pass the goal, so the result is 52.
    EXPECT_EQ(still.Update(CameraAt(0, 0, 0), V(0, 0, 20), dt, 52.2f), std::fmax(52.2f - 3.0f, 52.0f));
    EXPECT_EQ(still.goal, 52.0f);
}

TEST(AutoZoomController, AStoppedStepLeavesTheFramingVelocityFinite)
{
    AutoZoomController z = MakeZoom();
    z.Update(CameraAt(0, 0, 0), V(0, 0, 20), 0.1f, 30.0f);
    // The framing jumps from 53.13 to 90 while no time passes, the case in which a plain division
    // would give infinity.
    z.Update(CameraAt(0, 0, 0), V(0, 0, 10), 0.0f, 30.0f);
    EXPECT_TRUE(std::isfinite(z.framingVelocity));
    z.Update(CameraAt(0, 0, 0), V(0, 0, 12), 0.1f, 30.0f);
    EXPECT_TRUE(std::isfinite(z.framingVelocity));
    // A step of exactly 2^-23 counts as stopped too: the velocity is left as it was.
    const float before = z.framingVelocity;
    // The comparison with the epsilon is strict, so a step equal to it does not update the
    // velocity even though the distance changed.
    z.Update(CameraAt(0, 0, 0), V(0, 0, 30), 1.1920929e-07f, 30.0f);
    EXPECT_EQ(z.framingVelocity, before);
}

// After Reset the rings must be empty with head 0, whatever the memory held before.
FollowHistory MakeHistory()
{
    FollowHistory h;
    std::memset(&h, 0xBE, sizeof h);
    h.Reset();
    return h;
}

// Derives each field from x and vx with a different factor, so a swapped component or ring shows
// up as a wrong number: x = 5 gives position (5, 10, -5) and car value 0.5.
FollowSample Sample(float x, float vx, float step)
{
    return FollowSample{V(x, 2.0f * x, -x, 1.0f), V(vx, 0.5f * vx, 0.0f, 0.0f), x * 0.1f, step};
}

TEST(FollowHistory, ANewCarFillsEveryEntryAndTheSameCarPushesAtTheHead)
{
    FollowHistory h = MakeHistory();
    EXPECT_EQ(h.followedCar, -1);
    for (const FollowHistory::VectorRing* r : {&h.positions, &h.bodyVelocities})
    {
        EXPECT_EQ(r->count, 0);
        EXPECT_EQ(r->head, 0);
    }
    for (const FollowHistory::FloatRing* r : {&h.carValues, &h.frameSteps})
    {
        EXPECT_EQ(r->count, 0);
        EXPECT_EQ(r->head, 0);
    }
    // The history follows car -1 after Reset, so the first record of a car fills the rings.
    h.Record(3, Sample(5.0f, 1.0f, 0.1f));
    EXPECT_EQ(h.followedCar, 3);
    for (const FollowHistory::VectorRing* r : {&h.positions, &h.bodyVelocities})
        EXPECT_EQ(r->count, 8);
    // Reads the raw entries rather than At, to show that every slot was written.
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ(h.positions.entries[k].x, 5.0f);
        EXPECT_EQ(h.bodyVelocities.entries[k].y, 0.5f);
        EXPECT_EQ(h.carValues.entries[k], 0.5f);
        EXPECT_EQ(h.frameSteps.entries[k], 0.1f);
    }
    h.Record(3, Sample(6.0f, 2.0f, 0.2f));
    // The head runs backward: a push from 0 wraps to 7, the next one goes to 6.
    EXPECT_EQ(h.positions.head, 7);
    EXPECT_EQ(h.frameSteps.head, 7);
    EXPECT_EQ(h.positions.At(0).x, 6.0f);
    EXPECT_EQ(h.positions.At(1).x, 5.0f);
    h.Record(3, Sample(7.0f, 2.0f, 0.2f));
    EXPECT_EQ(h.positions.head, 6);
    EXPECT_EQ(h.carValues.At(0), 0.7f);
    // Another car fills again, the head where it was.
    h.Record(1, Sample(9.0f, 0.0f, 0.1f));
    EXPECT_EQ(h.positions.head, 6);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(h.positions.entries[k].x, 9.0f);
}

TEST(FollowHistory, PositionAtTheNewestAndPredicted)
{
    FollowHistory h = MakeHistory();
    h.Record(0, Sample(1.0f, 0.0f, 0.1f));
    // The second record for the same car is a push, so the newest entry is x = 4 with velocity (2,
    // 1).
    h.Record(0, Sample(4.0f, 2.0f, 0.1f));
    Vector4 out;
    h.GetPositionAt(out, 0.0f);
    EXPECT_EQ(out.x, 4.0f);
    EXPECT_EQ(out.y, 8.0f);
    EXPECT_EQ(out.z, -4.0f);
    // Half a second along that velocity adds 1 to x and 0.5 to y.
    h.GetPositionAt(out, 0.5f);
    EXPECT_EQ(out.x, 5.0f);
    EXPECT_EQ(out.y, 8.5f);
}

TEST(FollowHistory, PastPositionsLieBetweenTheirEntriesOrExtrapolateFromTheOldest)
{
    FollowHistory h = MakeHistory();
    // Fills all eight entries with x = 0 and step 0.25; the three pushes below leave five of them,
    // so the oldest entry is still x = 0.
    h.Record(0, Sample(0.0f, 1.0f, 0.25f));
    // Newest first: 3, 2, 1 with steps 0.5 (newest), 0.25, 0.25 ...
    h.Record(0, Sample(1.0f, 1.0f, 0.25f));
    h.Record(0, Sample(2.0f, 1.0f, 0.25f));
    h.Record(0, Sample(3.0f, 1.0f, 0.5f));
    Vector4 out;
    // -0.125 lies within the frame of entry 1 (step 0.25): s = 0.125, half way from 2 to 3.
    h.GetPositionAt(out, -0.125f);
    EXPECT_FLOAT_EQ(out.x, 2.5f);
    EXPECT_FLOAT_EQ(out.y, 5.0f);
    // -0.3 lies in entry 2's frame: acc = -0.5, s = 0.2 of 0.25 from 1 to 2.
    h.GetPositionAt(out, -0.3f);
    EXPECT_FLOAT_EQ(out.x, 1.8f);
    // Beyond the seven steps (7 * 0.25 = 1.75): from the oldest entry walked (7) along its velocity.
    h.GetPositionAt(out, -2.0f);
    // The time left over is -0.25 seconds, which from x = 0 at velocity 1 gives -0.25.
    EXPECT_FLOAT_EQ(out.x, h.positions.At(7).x + 1.0f * (-2.0f + 1.75f));
}

TEST(FollowHistory, ASingleEntryExtrapolatesFromTheNewest)
{
    FollowHistory h = MakeHistory();
    // Pushed straight into the rings, because Record would fill them to eight entries and no
    // history of one entry could arise.
    h.positions.Push(V(10, 0, 0));
    h.bodyVelocities.Push(V(3, -1, 0));
    h.frameSteps.Push(0.1f);
    Vector4 out;
    h.GetPositionAt(out, -0.1f);
    // With one entry the walk is skipped and the newest velocity is followed backward: 10 - 3 *
    // 0.1.
    EXPECT_FLOAT_EQ(out.x, 9.7f);
    EXPECT_FLOAT_EQ(out.y, 0.1f);
    // One entry: no acceleration; two: the velocity change over the newest step.
    Vector4 acc;
    h.GetAcceleration(acc);
    EXPECT_EQ(acc.x, 0.0f);
    // The positions get no second entry; the acceleration reads only velocities and frame steps.
    h.bodyVelocities.Push(V(4, 1, 2));
    h.frameSteps.Push(0.5f);
    h.GetAcceleration(acc);
    // The velocity change (1, 2, 2) divided by the newest step of 0.5.
    EXPECT_FLOAT_EQ(acc.x, 2.0f);
    EXPECT_FLOAT_EQ(acc.y, 4.0f);
    EXPECT_FLOAT_EQ(acc.z, 4.0f);
    // A stopped step gives no acceleration rather than inf.
    h.bodyVelocities.Push(V(9, 1, 2));
    h.frameSteps.Push(0.0f);
    h.GetAcceleration(acc);
    EXPECT_EQ(acc.x, 0.0f);
}

TEST(FollowHistory, AccelerationIsZeroRightAfterAFill)
{
    FollowHistory h = MakeHistory();
    h.Record(2, Sample(1.0f, 7.0f, 0.1f));
    // Set to ones so that the zeros checked below have to be written by the call.
    Vector4 acc = V(1, 1, 1, 1);
    h.GetAcceleration(acc);
    EXPECT_EQ(acc.x, 0.0f);
    EXPECT_EQ(acc.y, 0.0f);
}

namespace
{
// Shared with the stub below through its address, so the test can move the car between two
// updates.
Matrix44 g_car;
const Matrix44* CarMatrix(int32_t car)
{
    // Only car 4 exists; any other index stands for a car that cannot be read.
    return car == 4 ? &g_car : nullptr;
}
void CarVelocity(int32_t, Vector4* out)
{
    *out = V(0, 0, 12);
}
// Three different components, of which the history keeps x as the car value.
void CarVector(int32_t, Vector4* out)
{
    *out = V(55, 1, 2);
}
float Step()
{
    return 0.05f;
}
} // namespace

TEST(FollowHistory, UpdateReadsTheContextsTargetCar)
{
    CameraContext ctx;
    ctx.Construct();
    ctx.vehicles.carWorldMatrix = CarMatrix;
    ctx.vehicles.carVelocity = CarVelocity;
    ctx.vehicles.carVector = CarVector;
    ctx.vehicles.frameStep = Step;
    g_car = CameraAt(1, 2, 3);
    FollowHistory& h = ctx.effects[0];
    ctx.targetCar = 4;
    h.Update(ctx);
    EXPECT_EQ(h.followedCar, 4);
    // Any index will do after the first update, since the new car filled all eight entries.
    EXPECT_EQ(h.positions.At(5).z, 3.0f);
    EXPECT_EQ(h.bodyVelocities.At(0).z, 12.0f);
    EXPECT_EQ(h.carValues.At(3), 55.0f);
    EXPECT_EQ(h.frameSteps.At(7), 0.05f);
    // The same car at a new place: this update has to push, leaving the old z at index 1.
    g_car.rows[3].z = 4.0f;
    h.Update(ctx);
    EXPECT_EQ(h.positions.At(0).z, 4.0f);
    EXPECT_EQ(h.positions.At(1).z, 3.0f);
    // A car the vehicle world does not hold records nothing.
    ctx.targetCar = 5;
    // The null matrix ends the update before Record, so the rings keep following car 4.
    h.Update(ctx);
    EXPECT_EQ(h.followedCar, 4);
}
} // namespace camera_controllers_test
