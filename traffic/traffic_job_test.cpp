/*
 * Tests the traffic driving step from its smallest filters up to a full multi-threaded dispatch,
 * and the creation of the vehicles it drives. The single-step tests place one vehicle, aim the
 * shared job context at it, call one stage and read the vehicle, driver and ground-probe records
 * back. The dispatch tests run 200 drivers in four batches and compare results bit for bit across
 * worker counts, which works only if the random state is put back before the second run. The
 * creation tests build model, paint and description data by hand, then let pending drivers claim
 * vehicles.
 */
#include "traffic/traffic_job.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/jobs/job_scheduler.h"
#include "core/jobs/job_scratch_buffers.h"
#include "core/jobs/job_test_support.h"
#include "core/text/crc.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"
#include "traffic/traffic_job_test_support.h"
#include "traffic/traffic_model_test_support.h"

namespace traffic_job_test
{
using KoMathVPU::Vector4;
using traffic_test::TrafficDispatchTest;
using traffic_test::TrafficJobTest;

// The counter's sign is the lamp state and its size the remaining delay. While the request
// disagrees with the sign, the counter walks toward 0 by one a frame, and from 0 it leaps to the
// far extreme, so a short flicker of the brake request never switches the lamps.
TEST(TrafficBrakeLightTest, TheCounterTakesSevenFramesFromOneExtremeToTheOther)
{
    TrafficVehicle v{};
    v.Reset();
    v.brakeCounter = -6;
    const int8_t on[] = {-5, -4, -3, -2, -1, 0, 6, 6};
    for (const int8_t expected : on)
    {
        TrafficVehicle::DebounceBrakeLights(v, true);
        EXPECT_EQ(v.brakeCounter, expected);
    }
    // Carries on from the 6 the first loop left, so both directions are checked on one running
    // counter: six steps down to 0, then the leap to -6, where it stays.
    const int8_t off[] = {5, 4, 3, 2, 1, 0, -6, -6};
    for (const int8_t expected : off)
    {
        TrafficVehicle::DebounceBrakeLights(v, false);
        EXPECT_EQ(v.brakeCounter, expected);
    }
    // A vehicle whose counter is 0, as after Reset, therefore shows its brake lights on the first
    // braking frame without the six-frame delay.
    v.brakeCounter = 0;
    TrafficVehicle::DebounceBrakeLights(v, true);
    EXPECT_EQ(v.brakeCounter, 6) << "past 0 it jumps at once";
}

// The timer's sign tells which hold is running. A negative timer counts up while a change of side
// is held off, and a positive one counts down while an accepted demand is kept. The filter settles
// the demand and the reacting flag in place and stores the demand it holds in the vehicle's z
// lane.
TEST_F(TrafficJobTest, TheSwerveFilterHoldsFlipsAndKeepsAReactionGoing)
{
    Vehicle(5, 2.0f, 10.0f);
    // A step of 0.05 s makes the timer sums easy to follow: -0.1 becomes -0.05 and the hold goes
    // on, while -0.02 passes 0 and the flip is accepted.
    block.dt = 0.05f;
    struct Case
    {
        const char* name;
        bool forced;
        bool reacting;
        uint8_t m;
        // The accepted flip restarts the timer at -0.2 while reacting and at 0.5 otherwise. The
        // afterglow case ends at 0.45 because its new 0.5 hold has already lost this frame's 0.05.
        float t;
        float z;
        float d;
        // Distance to this point sets how long a flip is held off: 3 m gives 0.1 s, 30 m gives 0.5
        // s and 200 m gives 1 s, so a side change close to the racer is let through soonest.
        Vector4 racer;
        // Expected.
        uint8_t m2;
        float t2;
        float z2;
        // While a fresh flip waits, the two outputs differ: the stored lane keeps the old side (1)
        // but the caller's demand comes back unchanged (-1). On later frames of a hold the demand
        // is replaced by the stored one.
        float d2;
        bool reacting2;
    } cases[] = {
        {"forced engages", true, false, 0, 0.3f, 5.0f, -3.0f, {}, 1, -0.2f, -3.0f, -3.0f, false},
        {"reacting holds a flip off", false, true, 1, -0.1f, -1.0f, 2.0f, {}, 1, -0.05f, -1.0f, -1.0f, true},
        {"reacting lets a flip through", false, true, 1, -0.02f, -1.0f, 2.0f, {}, 1, -0.2f, 2.0f, 2.0f, true},
        {"reacting engages", false, true, 0, 0.0f, 0.0f, 1.5f, {}, 1, -0.2f, 1.5f, 1.5f, true},
        {"the afterglow", false, false, 1, -0.1f, 0.8f, 0.0f, {}, 1, 0.45f, 0.8f, 0.8f, true},
        {"a fresh demand is held", false, false, 0, 0.0f, 0.0f, 0.3f, {}, 0, 0.5f, 0.3f, 0.3f, false},
        {"no demand clears", false, false, 0, 0.0f, 0.3f, 0.0f, {}, 0, 0.0f, 0.0f, 0.0f, false},
        // The vehicle stands at (20, 0, 0).
        {"a flip 30 m away", false, false, 0, 0.0f, 1.0f, -1.0f, {50.0f, 0.0f, 0.0f, 1.0f}, 0, -0.5f, 1.0f, -1.0f,
         false},
        {"a flip 200 m away", false, false, 0, 0.0f, 1.0f, -1.0f, {20.0f, 0.0f, 200.0f, 1.0f}, 0, -1.0f, 1.0f, -1.0f,
         false},
        {"a flip 3 m away", false, false, 0, 0.0f, 1.0f, -1.0f, {20.0f, 3.0f, 0.0f, 1.0f}, 0, -0.1f, 1.0f, -1.0f, false},
        {"a held demand keeps its side", false, false, 0, 0.4f, 1.0f, -1.0f, {}, 0, 0.35f, 1.0f, 1.0f, false},
        {"the same side is taken", false, false, 0, 0.0f, 1.0f, 0.5f, {}, 0, 0.0f, 0.5f, 0.5f, false},
        {"a held-off flip is accepted", false, false, 0, -0.03f, 1.0f, -1.0f, {}, 0, 0.5f, -1.0f, -1.0f, false},
        // Sign 0 differs from both others.
        {"a stored zero holds off a demand", false, true, 1, -0.1f, 0.0f, 2.0f, {}, 1, -0.05f, 0.0f, 0.0f, true},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // The vehicle record is shared by the cases, so the state, timer and vector are written
        // anew after this for each of them.
        At(5);
        TrafficVehicle& v = S().vehicles[5];
        v.behaviourState = k.m;
        v.swerveTimer = k.t;
        // 0.25 and 7 are markers in the lanes the filter must leave alone. Lane y holds the lane
        // offset used when steering, so overwriting it would shift the vehicle sideways for good.
        v.speedVector = {10.0f, 0.25f, k.z, 7.0f};
        float d = k.d;
        bool reacting = k.reacting;
        TrafficJob::FilterSwerveDemand(c, d, reacting, k.racer, k.forced);
        EXPECT_EQ(v.behaviourState, k.m2);
        EXPECT_NEAR(v.swerveTimer, k.t2, 1e-6f);
        // Compared exactly, since the demand is copied from one side or the other and never
        // computed; only the timer goes through arithmetic.
        EXPECT_EQ(v.speedVector.z, k.z2);
        EXPECT_EQ(d, k.d2);
        EXPECT_EQ(reacting, k.reacting2);
        EXPECT_EQ(v.speedVector.y, 0.25f) << "only the demand lane is written";
        EXPECT_EQ(v.speedVector.w, 7.0f);
    }
}

// The target is the route position plus the route's across axis times one offset o. A reacting
// vehicle uses o = 5 x demand + its own offset, unclamped: 5 x -3 + 0.2 = -14.8. Without a
// reaction o is limited to 0.7 either way at driving speed, so a demand of 1 with offset 0.1 gives
// 0.7 and not 5.1.
TEST_F(TrafficJobTest, TheLaneTargetIsTheRoutePositionShiftedAcross)
{
    Vehicle(5, 2.0f, 10.0f);
    struct Case
    {
        const char* name;
        bool reacting;
        float d;
        float offset;
        float speed;
        bool firstSide;
        bool secondSide;
        // Spreads standing vehicles across the lane by (variant - 0.5) x 0.5. Beside a first-side
        // link, variant 0 gives -0.9 - 0.25 = -1.15 and variant 0.5 gives -0.9; a second-side link
        // mirrors the 0.9.
        float variant;
        // At in-between speeds o is a blend of the driving and the standing offset. At 4 m/s the
        // driving share is a quarter, so offset 0.5 and standing place -0.25 give 0.75 x 0.25 -
        // 0.25 = -0.0625.
        float o;
    } cases[] = {
        {"reacting: no clamps", true, -3.0f, 0.2f, 20.0f, false, false, 0.5f, -14.8f},
        {"moving, no links", false, 0.0f, 0.5f, 20.0f, false, false, 0.5f, 0.5f},
        {"standing at a first-side link", false, 0.0f, 0.5f, 0.0f, true, false, 0.0f, -1.15f},
        {"standing at a second-side link", false, 0.0f, 0.5f, 0.0f, false, true, 0.999f, 0.9f + 0.2495f},
        {"the first side wins", false, 0.0f, 0.5f, 0.0f, true, true, 0.5f, -0.9f},
        {"half speed blends a quarter", false, 0.0f, 0.5f, 4.0f, false, false, 0.0f, (0.5f + 0.25f) * 0.25f - 0.25f},
        {"a swerve is clamped first", false, 1.0f, 0.1f, 20.0f, false, false, 0.5f, 0.7f},
        {"and the sum last", false, 0.0f, -0.7f, 10.0f, true, false, 0.0f, -0.7f},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        At(5);
        TrafficVehicle& v = S().vehicles[5];
        v.speedVector = {k.speed, k.offset, 0.0f, 0.0f};
        v.variant = k.variant;
        // Both 0xFFFE and 0xFFFF mean no link. Each side uses a different one of the two here, so
        // treating just one of them as empty would shift the no-link cases.
        S().drivers[5].laneLink[0] = k.firstSide ? 3 : 0xFFFE;
        S().drivers[5].laneLink[1] = k.secondSide ? 4 : 0xFFFF;
        S().motionStates[5].rows[3] = {20.0f, 1.0f, 0.0f, 10.0f};
        // The 0.5 in w has no geometric meaning; it shows that the shift is applied to the w lane
        // as well as to x, y and z.
        S().motionStates[5].rows[2] = {0.0f, 0.0f, 1.0f, 0.5f};
        Vector4 target;
        TrafficJob::ComputeSteerTarget(c, k.d, target, k.reacting);
        EXPECT_NEAR(target.z, k.o, 1e-5f);
        EXPECT_EQ(target.x, 20.0f);
        EXPECT_EQ(target.y, 1.0f);
        EXPECT_NEAR(target.w, 10.0f + 0.5f * k.o, 1e-5f) << "all four lanes";
    }
}

// Each block sets the vehicle up again, because Drive moves the front ground sample and rewrites
// the pose. The front sample is steered and advanced toward the target, the rear one is left to
// follow, and the matrix is then rebuilt from the two.
TEST_F(TrafficJobTest, TheDrivingStepServosSteersAndTurnsTheWheels)
{
    // The front sample at x = 22; a target 2 m ahead of it: no speed change.
    Vehicle(5, 2.0f, 10.0f);
    At(5);
    TrafficJob::Drive(c, {24.0f, 0.0f, 0.0f, 0.0f}, true);
    // At 10 m/s and a 30 Hz step the vehicle covers 0.333 m, well short of the 2 m to the target,
    // so the minimum picks the speed term.
    const float travel = std::min(2.0f, 10.0f / 30.0f);
    EXPECT_NEAR(S().groundProbes[5].samples[0].point.x, 22.0f + travel, 1e-5f);
    EXPECT_EQ(S().groundProbes[5].samples[1].point.x, 20.0f - 1.5f) << "the rear where it was";
    EXPECT_NEAR(c.matrix.rows[2].x, 1.0f, 1e-5f);
    EXPECT_NEAR(S().vehicles[5].velocity.x, 10.0f, 1e-4f);
    // If the servo speed were written back, the correction would pile up frame after frame on top
    // of the speed the driver has chosen.
    EXPECT_EQ(S().vehicles[5].speedVector.x, 10.0f) << "the servo speed is this frame's only";
    // 3 m ahead (e = 1): v = speed + 4 dt.
    Vehicle(5, 2.0f, 10.0f);
    At(5);
    TrafficJob::Drive(c, {25.0f, 0.0f, 0.0f, 0.0f}, true);
    // 10 + 4/30 = 10.133 m/s, which over one step is 0.3378 m instead of 0.3333 m.
    EXPECT_NEAR(S().groundProbes[5].samples[0].point.x, 22.0f + (10.0f + 4.0f / 30.0f) / 30.0f, 1e-4f);

    // The steering sine moves 0.025 at most toward the turn it wants: a target toward +z, pulled
    // along the road by the lead, wants about 0.06.
    const struct
    {
        // Starting values on both sides of the wanted 0.06: 0 rises by the full step, 0.2 falls by
        // it, -0.3 rises by it. From 0.05 the goal is less than one step away, so the result may
        // land anywhere up to 0.075.
        float from;
        float least;
        float most;
    } steering[] = {{0.0f, 0.025f, 0.025f}, {0.2f, 0.175f, 0.175f}, {-0.3f, -0.275f, -0.275f}, {0.05f, 0.0501f, 0.075f}};
    for (const auto& k : steering)
    {
        Vehicle(5, 2.0f, 10.0f);
        S().vehicles[5].bodyPose = {0.0f, 0.0f, k.from, 0.0f};
        At(5);
        // cos 30° x 10 m ahead and 5 m across puts the target 10 m from the front sample, at 30
        // degrees to the road.
        TrafficJob::Drive(c, {22.0f + 10.0f * 0.8660254f, 0.0f, 5.0f, 0.0f}, true);
        EXPECT_GE(S().vehicles[5].bodyPose.z, k.least - 1e-6f) << k.from;
        EXPECT_LE(S().vehicles[5].bodyPose.z, k.most + 1e-6f) << k.from;
    }
    // Steering 1 turns the heading a quarter: the front moves along +z.
    Vehicle(5, 2.0f, 10.0f);
    S().vehicles[5].bodyPose = {0.0f, 0.0f, 1.0f, 0.0f};
    At(5);
    TrafficJob::Drive(c, {22.0f + 10.0f * 0.8660254f, 0.0f, 5.0f, 0.0f}, true);
    // The rate limit holds even from full lock: 1 - 0.025, however far away the wanted angle is.
    EXPECT_NEAR(S().vehicles[5].bodyPose.z, 0.975f, 1e-6f);

    // Travel 0.5 m on a 0.35 m wheel from 6.0: one turn taken off.
    Vehicle(5, 2.0f, 15.0f);
    // The w lane is the wheel angle in radians. It is kept below one turn so that it doesn't lose
    // float precision as the distance driven grows.
    S().vehicles[5].bodyPose = {0.0f, 0.0f, 0.0f, 6.0f};
    At(5);
    TrafficJob::Drive(c, {24.0f, 0.0f, 0.0f, 0.0f}, true);
    // 6 + 1.4286 = 7.4286 is past a full turn, so 6.2832 comes off and 1.1454 is left.
    EXPECT_NEAR(S().vehicles[5].bodyPose.w, 6.0f + 0.5f / 0.35f - 2.0f * 3.14159265f, 2e-3f);

    // Both the vehicle and its route standing: the samples and the wheels stay.
    Vehicle(5, 2.0f, 0.1f);
    S().vehicles[5].bodyPose = {0.0f, 0.0f, 0.0f, 1.0f};
    // The route speed in the frame's w lane has to be low as well as the vehicle's own; standing
    // is judged on both.
    S().motionStates[5].rows[3].w = 0.1f;
    At(5);
    TrafficJob::Drive(c, {22.0f, 0.0f, 0.0f, 0.0f}, true);
    // Exact comparisons: a standing vehicle must not creep by even a rounding error, or a long
    // queue would slowly drift.
    EXPECT_EQ(S().groundProbes[5].samples[0].point.x, 22.0f);
    EXPECT_EQ(S().groundProbes[5].samples[1].point.x, 18.5f);
    EXPECT_EQ(S().vehicles[5].bodyPose.w, 1.0f);
}

// The six recent road sections form a ring, searched from the newest entry backwards. The front
// sample is looked up first, and the rear search starts at the entry where the front was found,
// since the rear cannot be further along the road than the front.
TEST_F(TrafficJobTest, TheProbesAreTrackedOnTheNewestSectionsOnly)
{
    Vehicle(5, 2.5f, 10.0f);
    TrafficDriver& d = S().drivers[5];
    TrafficGroundProbe& probe = S().groundProbes[5];
    // Ring slot 2 is written next: entries 1, 0, 5, 4, 3 are tried, 2 never.
    d.recentNext = 2;
    const uint16_t sections[6] = {1, 2, 9, 9, 9, 9};
    for (uint32_t j = 0; j < 6; ++j)
    {
        d.recentPoints[j] = sections[j];
        d.recentZones[j] = 0;
    }
    // Front above section 2 (x 20..30), rear above section 1 (x 10..20), both 1 m up.
    At(5);
    // The front's section is in entry 1, tried first, and the rear's in entry 0, tried next, so
    // both samples are found and dropped from y = 1 onto the road at y = 0.
    probe.samples[0] = {{25.0f, 1.0f, 0.0f, 0.35f}, {0.0f, 1.0f, 0.0f, 0.0f}};
    probe.samples[1] = {{15.0f, 1.0f, 0.0f, 0.35f}, {0.0f, 1.0f, 0.0f, 0.0f}};
    TrafficJob::TrackGroundProbes(c);
    EXPECT_NEAR(probe.samples[0].point.y, 0.0f, 1e-5f);
    EXPECT_NEAR(probe.samples[1].point.y, 0.0f, 1e-5f);

    // The rear is never looked for on a section newer than the front's: front on 1 (entry 0),
    // rear over 2 (entry 1, newer) is not found and takes the front's normal.
    d.recentPoints[0] = 2;
    d.recentPoints[1] = 1;
    probe.samples[0] = {{25.0f, 1.0f, 0.0f, 0.35f}, {0.0f, 1.0f, 0.0f, 0.0f}};
    // A tilted direction and a marker in w, so that taking over the front's normal can be told
    // apart from keeping the old one.
    probe.samples[1] = {{15.0f, 1.0f, 0.0f, 0.35f}, {0.3f, 0.9f, 0.0f, 0.25f}};
    TrafficJob::TrackGroundProbes(c);
    EXPECT_NEAR(probe.samples[0].point.y, 0.0f, 1e-5f);
    EXPECT_EQ(probe.samples[1].point.y, 1.0f) << "not on the newer section";
    EXPECT_NEAR(probe.samples[1].direction.y, probe.samples[0].direction.y, 1e-6f);
    EXPECT_EQ(probe.samples[1].direction.x, probe.samples[0].direction.x);
    EXPECT_EQ(probe.samples[1].direction.w, 0.25f) << "w kept";

    // Only the oldest entry holds the front's section: nothing moves.
    for (uint32_t j = 0; j < 6; ++j)
        d.recentPoints[j] = 9;
    // Section 2 does lie under the front, but it sits in the slot the search leaves out. With no
    // front match the rear isn't handled either and keeps its tilted direction.
    d.recentPoints[2] = 2;
    probe.samples[0] = {{25.0f, 1.0f, 0.0f, 0.35f}, {0.0f, 1.0f, 0.0f, 0.0f}};
    probe.samples[1] = {{15.0f, 1.0f, 0.0f, 0.35f}, {0.5f, 0.5f, 0.0f, 0.0f}};
    TrafficJob::TrackGroundProbes(c);
    EXPECT_EQ(probe.samples[0].point.y, 1.0f);
    EXPECT_EQ(probe.samples[1].direction.x, 0.5f);
}

// One full step of a vehicle: take the driver's speed, debounce the brake lights, judge the
// distance to the reference point, steer, and append a physics request if the wanted mode differs
// from the present one.
TEST_F(TrafficJobTest, AStepCopiesTheSpeedTestsFarAndAsksForPhysics)
{
    Vehicle(5, 2.0f, 10.0f);
    // Differs from the 10 the vehicle was placed with, so the check on lane x proves the speed is
    // copied from the driver.
    S().drivers[5].speed = 12.0f;
    S().drivers[5].stateFlags = TrafficDriver::kBrakeLights;
    S().drivers[5].controlMode = 0;
    S().drivers[5].physicsTarget = 77;
    At(5);
    TrafficJob::StepVehicle(c);
    const TrafficVehicle& v = S().vehicles[5];
    EXPECT_EQ(v.speedVector.x, 12.0f);
    EXPECT_EQ(v.brakeCounter, 6);
    EXPECT_EQ(v.kindFlags & 0x80, 0) << "20 m from the reference";
    ASSERT_EQ(output.count, 1u) << "control mode 0 asks for mode 3";
    EXPECT_EQ(output.requests[0].vehicle, 5);
    EXPECT_EQ(output.requests[0].mode, 3);
    // The driver's physics target travels with the request as its parameter; the step itself hands
    // nothing over to physics.
    EXPECT_EQ(output.requests[0].parameter, 77);
    EXPECT_NE(v.laneTarget.w, 0.0f) << "the lane target is stored";

    // Exactly 150 m off is far; physical mode 3 asks for nothing.
    block.reference = {20.0f, 0.0f, 150.0f, 1.0f};
    // The vehicle is already in the mode it would ask for, so asking again would just repeat the
    // request each frame.
    S().vehicles[5].physicalDrivingMode = 3;
    output.count = 0;
    At(5);
    TrafficJob::StepVehicle(c);
    EXPECT_EQ(S().vehicles[5].kindFlags & 0x80, 0x80);
    EXPECT_EQ(output.count, 0u);

    // The sixteenth request of a batch is dropped.
    output.count = 15;
    S().vehicles[5].physicalDrivingMode = 0xFF;
    At(5);
    TrafficJob::StepVehicle(c);
    EXPECT_EQ(output.count, 15u);
}


// A dispatch splits the 200 drivers into four batches and gives each a parameter block, an output
// list and a copy of the random generator of its own. Batches share no mutable random state, so
// the order in which threads pick them up cannot change the draws.
TEST_F(TrafficDispatchTest, FourBatchesCoverTheDriversEachFromItsOwnDraws)
{
    Start(2);
    Traffic();
    // Taken before the dispatch, because the dispatcher steps the shared generator once while
    // filling each batch.
    const TrafficRandom before = S().randomB;
    const KoMathVPU::Matrix44 unstepped = S().worldMatrices[3];
    S().DispatchTrafficJob(false);
    // The end is exclusive: driver 50 belongs to the second batch alone.
    const uint16_t ranges[4][2] = {{0, 50}, {50, 100}, {100, 150}, {150, 200}};
    uint64_t state = before.state;
    for (uint32_t b = 0; b < 4; ++b)
    {
        const TrafficJobBatchSlot& slot = S().batchSlots[b];
        EXPECT_EQ(slot.params.first, ranges[b][0]);
        EXPECT_EQ(slot.params.end, ranges[b][1]);
        // Batch 0 gets the state as it was and batch b the state stepped b times. The
        // multiplication wraps at 64 bits, as it must to match the generator.
        EXPECT_EQ(slot.params.random.state, state) << "batch " << b;
        // The delay line is copied unchanged to all four batches; the state word is what sets
        // their draws apart.
        EXPECT_EQ(std::memcmp(slot.params.random.delayLine, before.delayLine, sizeof before.delayLine), 0);
        // Each batch appends to the list in its own slot, so no lock is needed and the requests
        // stay sorted by batch.
        EXPECT_EQ(slot.params.output, &slot.output);
        EXPECT_EQ(slot.params.zones, S().GetData()->zones.Get());
        EXPECT_EQ(slot.params.trafficDataWord, 1) << "the zone count";
        EXPECT_EQ(slot.params.vehicles, S().vehicles);
        EXPECT_EQ(slot.params.groundProbes, S().groundProbes);
        EXPECT_EQ(slot.params.dt, S().dt);
        // The dispatch returns after all its batches are done, so the slots are free for the next
        // frame.
        EXPECT_EQ(slot.busy, 0);
        // A negative squared distance can't come from squaring, so -1 serves as the mark for no
        // racer-zone limit.
        EXPECT_EQ(slot.params.zoneAheadSq, -1.0f);
        EXPECT_EQ(slot.params.roadHeading.x, 1.0f);
        EXPECT_STREQ(slot.job.declaration.name, "Traffic");
        EXPECT_EQ(slot.job.declaration.affinityMask, 63u);
        EXPECT_EQ(slot.job.declaration.priority, 128u);
        // The job points at the parameters inside the slot instead of holding a copy, so the slot
        // must stay untouched until the job is done.
        EXPECT_EQ(slot.job.GetUserData(), &slot.params);
        EXPECT_EQ(slot.job.GetUserDataSize(), sizeof(TrafficJobParams));
        state = state * 0x5851F42D4C957F2Dull + 1;
    }
    EXPECT_EQ(S().randomB.state, state) << "stepped once per batch";
    // The shared generator's index stands still: the dispatcher moves the state word alone, and
    // draws made inside a batch use up that batch's copy.
    EXPECT_EQ(S().randomB.index, before.index);
    EXPECT_EQ(std::memcmp(&S().worldMatrices[3], &unstepped, sizeof unstepped), 0) << "visited, never stepped";
    // The drivers in control mode 0 asked for physics in their batch's list.
    EXPECT_EQ(S().batchSlots[0].output.count, 6u) << "0, 14, 21, 28, 42, 49";
    // Requests follow driver order within a batch, so whoever reads the lists batch by batch sees
    // the same order whatever the threads did.
    EXPECT_EQ(S().batchSlots[0].output.requests[1].vehicle, 14);
    EXPECT_EQ(S().batchSlots[1].output.requests[0].vehicle, 56);
    EXPECT_GT(S().worldMatrices[8].rows[3].x, 0.5f * 10.0f + 0.8f * 10.0f) << "moved on";
}

TEST_F(TrafficDispatchTest, BothUpdatePathsDispatchAndRacerZoneLimitsNeedTheLocalCar)
{
    Start(2);
    Traffic();
    // The frames between slow ticks drive the vehicles too.
    const KoMathVPU::Matrix44 before = S().worldMatrices[8];
    S().sensingProgress = 200;
    S().RunMainUpdate(false);
    EXPECT_NE(std::memcmp(&before, &S().worldMatrices[8], sizeof before), 0);
    EXPECT_EQ(S().batchSlots[3].params.end, 200);

    // Racer-zone distances reach the batches only with the local car active.
    S().racerZoneDistances[0] = 30.0f;
    S().racerZoneDistances[1] = -1.0f;
    S().localRaceCar = kLocalCar;
    // The local car's index is set but the car is not active. The index alone must not switch the
    // limits on, or the batches would measure from a stale car.
    LocalCar(false);
    S().DispatchTrafficJob(false);
    EXPECT_EQ(S().batchSlots[1].params.zoneAheadSq, -1.0f);
    EXPECT_EQ(S().batchSlots[1].params.roadHeading.x, 1.0f);
    LocalCar(true);
    S().DispatchTrafficJob(false);
    for (const TrafficJobBatchSlot& slot : S().batchSlots)
    {
        // 30 m is squared once here, so the batches can compare squared distances without a square
        // root per vehicle.
        EXPECT_EQ(slot.params.zoneAheadSq, 900.0f);
        EXPECT_EQ(slot.params.zoneBehindSq, 1.0f) << "a negative distance squared is a limit too";
        EXPECT_EQ(slot.params.roadHeading.x, 1.0f) << "no road graph: the default heading";
        EXPECT_EQ(slot.params.targetRacer, kLocalCar);
    }
    // With both distances at -1 the limits are off. With one of them set, the other's -1 is
    // squared like any distance and becomes a limit of 1.
    S().racerZoneDistances[0] = -1.0f;
    S().DispatchTrafficJob(false);
    EXPECT_EQ(S().batchSlots[0].params.zoneAheadSq, -1.0f) << "both unset: off";
}

// The dispatching thread runs queued batches itself while it waits: with no worker at all the
// dispatch still returns, every batch run, and the frames match those of one worker's.
TEST_F(TrafficDispatchTest, WithNoWorkerTheWaitingThreadRunsTheBatches)
{
    Start(0);
    Traffic();
    // The whole generator is kept, delay line included, because each dispatch moves it on by four
    // batch steps.
    const TrafficRandom seed = S().randomB;
    S().DispatchTrafficJob(false);
    for (const TrafficJobBatchSlot& slot : S().batchSlots)
    {
        EXPECT_EQ(slot.busy, 0);
        EXPECT_TRUE(slot.job.IsDone());
    }
    EXPECT_EQ(S().batchSlots[0].output.count, 6u) << "0, 14, 21, 28, 42, 49";
    for (int frame = 1; frame < 3; ++frame)
        S().DispatchTrafficJob(false);
    std::vector<KoMathVPU::Matrix44> none(S().worldMatrices, S().worldMatrices + 200);
    // Workers and scratch buffers are torn down before the second start, since the scratch buffers
    // belong to the set of workers that was running.
    manager.Shutdown();
    FreeJobScratchBuffers();
    Start(1);
    Traffic();
    // Put back after the traffic is set up again and before the first dispatch; otherwise the two
    // runs would draw different numbers and the comparison would mean nothing.
    S().randomB = seed;
    for (int frame = 0; frame < 3; ++frame)
        S().DispatchTrafficJob(false);
    // A byte comparison with no tolerance: the same operations on the same inputs in the same
    // order must give the same bits, whichever thread runs them.
    EXPECT_EQ(std::memcmp(none.data(), S().worldMatrices, sizeof(KoMathVPU::Matrix44) * 200), 0);
    EXPECT_GT(S().worldMatrices[8].rows[3].x, 0.5f * 10.0f + 0.8f * 10.0f) << "moved on";
}

// More threads than one let batches overlap in time. A batch that read data another batch writes
// would show up here as a difference after a few frames.
TEST_F(TrafficDispatchTest, OneWorkerAndFourGiveTheSameMatrices)
{
    Start(1);
    Traffic();
    const TrafficRandom seed = S().randomB;
    for (int frame = 0; frame < 5; ++frame)
        S().DispatchTrafficJob(false);
    std::vector<KoMathVPU::Matrix44> one(S().worldMatrices, S().worldMatrices + 200);
    // Poses are compared too, since steering, roll, pitch and wheel angle build up from frame to
    // frame and are not all visible in the matrix.
    std::vector<TrafficVehicle> oneVehicles(S().vehicles, S().vehicles + 200);
    manager.Shutdown();
    FreeJobScratchBuffers();
    Start(4);
    Traffic();
    S().randomB = seed;
    for (int frame = 0; frame < 5; ++frame)
        S().DispatchTrafficJob(false);
    EXPECT_EQ(std::memcmp(one.data(), S().worldMatrices, sizeof(KoMathVPU::Matrix44) * 200), 0);
    for (uint32_t i = 0; i < 200; ++i)
        EXPECT_EQ(std::memcmp(&oneVehicles[i].bodyPose, &S().vehicles[i].bodyPose, sizeof(Vector4)), 0) << i;
}
} // namespace traffic_job_test

namespace traffic_job_test
{
// A loaded model 4242 with three paints (ids 11, 12, 13) and its lamp flag set, and a mix
// entry whose vehicle description names it.
class TrafficCreationTest : public TrafficJobTest
{
protected:
    void SetUp() override
    {
        TrafficJobTest::SetUp();
        // The description: a data instance whose "VehicleComponent" begins with the model id.
        // The definition's field records follow it in its resource.
        auto* definition = builder.Take<VastrelDefinition>(3);
        auto* records = reinterpret_cast<VastrelFieldRecord*>(definition + 1);
        // An unrelated field comes first, so the lookup has to go by the name's hash and not take
        // the first record it meets.
        records[0] = {StringCrc32("Other"), 0, 1, 4, 4};
        records[1] = {StringCrc32("VehicleComponent"), 0, 1, 0, 4};
        definition->fields = records;
        definition->fieldCount = 2;
        auto* definitionEntry = builder.Take<ResourceEntry>(1);
        // Resource entries keep addresses in 32 bits. The builder's memory must therefore lie in
        // the low 4 GB, or the cast would cut the pointer short.
        definitionEntry->data[MAIN] = uint32_t(uintptr_t(definition));
        // The size spans the definition and both records, because the field list lies inside the
        // same resource.
        definitionEntry->size[MAIN] = uint32_t(uintptr_t(records + 2) - uintptr_t(definition));
        componentId = builder.Take<uint32_t>(2);
        componentId[0] = 4242;
        auto* instance = builder.Take<VastrelInstance>(1);
        instance->definition.entry = definitionEntry;
        instance->data = reinterpret_cast<uint8_t*>(componentId);
        auto* instanceEntry = builder.Take<ResourceEntry>(1);
        instanceEntry->data[MAIN] = uint32_t(uintptr_t(instance));
        instanceEntry->size[MAIN] = sizeof(VastrelInstance);
        description.entry = instanceEntry;

        // Model data A: id, lamp flag, three paints.
        modelData = builder.Take<uint8_t>(1024);
        // Copies bytes rather than writing through a cast pointer, so a field may sit at any
        // offset whatever its alignment.
        const auto put = [&](uint32_t at, auto v) { std::memcpy(modelData + at, &v, sizeof v); };
        put(TrafficModelData::kIdAt, uint32_t(4242));
        put(TrafficModelData::kLampFlagAt, uint8_t(1));
        put(TrafficModelData::kPaintCountAt, uint32_t(3));
        put(TrafficModelData::kPaintListAt, uint32_t(uintptr_t(modelData + 64)));
        put(TrafficModelData::kVectorAt, Vector4{0.5f, 0.6f, 0.7f, 0.8f});
        for (uint32_t k = 0; k < 3; ++k)
        {
            // The paints start at 128, 384 and 640, behind the pointer list at 64. A paint must
            // fit in its 256 bytes or it would run into the next one.
            auto* paint = reinterpret_cast<TrafficPaint*>(modelData + 128 + 256 * k);
            paint->id = 11 + k;
            paint->colours[0] = {float(k), 0.0f, 0.0f, 1.0f};
            paint->colours[1] = {0.0f, float(k), 0.0f, 1.0f};
            // Id, colours and material all carry the paint's number, so a mix of two paints' data
            // would be noticed.
            paint->material.values[0] = 100.0f + float(k);
            // List entries are 8 bytes apart with the 32-bit address in the first half.
            put(64 + 8 * k, uint32_t(uintptr_t(paint)));
        }
        auto* modelEntry = builder.Take<ResourceEntry>(1);
        modelEntry->data[MAIN] = uint32_t(uintptr_t(modelData));
        modelEntry->size[MAIN] = 1024;
        S().modelA[0].entry = modelEntry;
        const_cast<TrafficData*>(S().GetData())->modelCount = 1;

        // Two mixes of one entry each: the first leaves the paint to the model (id 0), the second
        // names paint 12. They must exist before the loop below fetches their entries.
        builder.SetMixes({{{1.0f, 0}}, {{1.0f, 12}}});
        for (uint32_t mix = 0; mix < 2; ++mix)
        {
            auto* entry = const_cast<TrafficVehicleMixEntry*>(S().GetData()->GetVehicleMix(mix)->entries.Get()[0].Get());
            // Points the entry at the hand-made description, through which the component's model
            // id is found.
            std::memcpy(&entry->type, &description, sizeof description);
            entries[mix] = entry;
        }
        // Creation does nothing while the streamer settles, so that state is cleared here and set
        // again just by the test that needs it.
        S().streamerSettling = 0;
        S().nearRacerCull = 0;
    }
    // Driver k active on the road at param, spawned from mix entry `mix`.
    void Driver(uint16_t k, float param, uint32_t mix)
    {
        TrafficDriverStart start{};
        start.param = param;
        start.profileSpeed = 20.0f;
        // The driver refers to its mix entry, not to a model; the model is looked up through the
        // entry's description when the vehicle is created.
        start.type = {{uint32_t(uintptr_t(entries[mix])), 0}};
        start.roadFirstPoint = 0;
        S().drivers[k].Init(start);
        // The bit is set after Init, so the driver counts as active only once its start values are
        // in place.
        S().activeDrivers.Set(k);
        KoMathVPU::Matrix44& frame = S().motionStates[k];
        frame.rows[1] = {1.0f, 0.0f, 0.0f, 0.0f};
        frame.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        // Road points are 10 m apart, so param 5 stands at x = 50. The frame's w lane carries the
        // route speed, and rows 1 and 2 are the forward and across axes.
        frame.rows[3] = {10.0f * param, 0.0f, 0.0f, S().drivers[k].speed};
    }

    // Kept so that a test can change the id afterwards and make the description name a model that
    // isn't loaded.
    uint32_t* componentId = nullptr;
    // Kept so that a test can change the lamp flag or the paint count before vehicles are created.
    uint8_t* modelData = nullptr;
    DovResource::THandle description;
    const TrafficVehicleMixEntry* entries[2] = {};
};

// Creation walks the active drivers in index order and builds the ones without a vehicle. Each
// build resets the whole record, draws twice from the shared generator and sets entity, paint,
// probes and matrix from the driver's route position.
TEST_F(TrafficCreationTest, NewDriversGetTheirVehiclesAndPaints)
{
    for (uint16_t k = 0; k < 4; ++k)
        Driver(k, 5.0f + float(k), 0);
    Driver(4, 2.0f, 1);
    // Record 2 was used before: what it kept goes.
    S().vehicles[2].bodyPose = {0.3f, 0.2f, 0.1f, 4.0f};
    S().vehicles[2].lampFlags = 0xF1;
    S().vehicles[2].swerveTimer = 0.7f;
    S().vehicles[2].behaviourState = 1;
    S().vehicles[2].kindFlags = 0x80;
    // This copy is stepped alongside the checks. The draws match only if vehicles are built in
    // index order and nothing else draws in between.
    TrafficRandom copy = S().randomB;
    S().CreatePendingVehicles();
    for (uint16_t k = 0; k < 5; ++k)
    {
        SCOPED_TRACE(k);
        const TrafficVehicle& v = S().vehicles[k];
        ASSERT_TRUE(S().alive.Test(k));
        EXPECT_EQ(v.flags, TrafficVehicle::kInUse);
        EXPECT_EQ(v.model, 0);
        // The offset is drawn before the variant. A draw of 1.5 gives offset 0.5 x 1.4 - 0.7 = 0,
        // the middle of the lane, and would give variant 0.5.
        const float offset = (copy.NextFloat() - 1.0f) * 1.4f - 0.7f;
        const float variant = copy.NextFloat() - 1.0f;
        // Compared exactly, because the same expression on the same draw must give the same float.
        EXPECT_EQ(v.speedVector.y, offset) << "two draws per vehicle";
        EXPECT_EQ(v.variant, variant);
        EXPECT_EQ(v.lampFlags, 0x04) << "lamps cleared, then the model's bit";
        EXPECT_EQ(v.bodyPose.x, 0.0f);
        EXPECT_EQ(v.bodyPose.y, 0.0f);
        EXPECT_EQ(v.bodyPose.w, 0.0f);
        EXPECT_EQ(v.swerveTimer, 0.0f);
        EXPECT_EQ(v.behaviourState, 0);
        EXPECT_EQ(v.kindFlags, 0);
        EXPECT_EQ(v.brakeCounter, 0);
        EXPECT_EQ(v.lampA, 255);
        EXPECT_EQ(v.hornStep, 255);
        EXPECT_EQ(v.hornPattern, 3);
        EXPECT_EQ(v.physicalDrivingMode, 0xFF);
        EXPECT_EQ(v.bindingMode, 0xFF);
        EXPECT_EQ(v.dataReference.entry.Raw(), description.entry.Raw());
        EXPECT_NE(S().drivers[k].releaseFlags & TrafficDriver::kHasVehicle, 0);
        const TrafficVehicleEntity& e = S().entities[k];
        // Entity ids are consecutive from the first one, so the vehicle index can be had back by
        // subtraction.
        EXPECT_EQ(e.id, S().firstEntityId + k);
        EXPECT_TRUE(e.IsActive());
        EXPECT_EQ(e.modelBounds.y, 0.6f);
        EXPECT_EQ(e.wheelBase.rows[3].w, 0.0f);
        EXPECT_EQ(e.wheelBase.rows[2].z, 1.0f);
        // The matrix: forward along the road, the front probe 3 m behind the route position and
        // the origin the front probe distance (2 m) behind that.
        const KoMathVPU::Matrix44& w = S().worldMatrices[k];
        const float x = S().motionStates[k].rows[3].x;
        EXPECT_NEAR(w.rows[2].x, 1.0f, 1e-5f);
        EXPECT_NEAR(w.rows[1].y, 1.0f, 1e-5f);
        EXPECT_NEAR(w.rows[3].x, x - 3.0f - 2.0f, 1e-4f);
        // The probes lie at 2 and -1.5 in the model, 3.5 m apart, so for x = 50 the front sample
        // is at 47 and the rear at 43.5.
        EXPECT_NEAR(S().groundProbes[k].samples[1].point.x, x - 3.0f - 3.5f, 1e-4f) << "front minus (front - rear)";
        EXPECT_EQ(S().groundProbes[k].samples[0].point.w, 0.35f);
        EXPECT_NEAR(v.velocity.x, S().drivers[k].speed, 1e-4f);
    }
    // Paint id 0: the model's list, entry k mod 3; a mix entry's own paint wins.
    const uint32_t paints[5] = {11, 12, 13, 11, 12};
    // Drivers 0 to 3 take list entries 0, 1, 2 and 0, so the list wraps round after the third
    // paint.
    for (uint16_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ(S().entities[k].GetColourId(), paints[k]) << k;
        EXPECT_EQ(S().entities[k].material.values[0], 100.0f + float(paints[k] - 11)) << k;
        // The paint's first colour ends up in the entity's third slot, so the slot numbers of the
        // two records are not the same.
        EXPECT_EQ(S().entities[k].paint[2].x, float(paints[k] - 11)) << k;
    }
    // Built ones are not built again.
    const TrafficRandom after = S().randomB;
    S().CreatePendingVehicles();
    EXPECT_EQ(S().randomB.state, after.state);
}

// Covers the ways a pending driver can end without a vehicle. The near-racer cull is a one-time
// pass: it waits for the streamer, tests the distance once and then switches itself off.
TEST_F(TrafficCreationTest, DriversNearRacersAfterARestartAndUnknownModelsAreLetGo)
{
    // A race car at x = 50: a vehicle at exactly 80 m is built, one just inside is let go.
    LocalCar(true, {50.0f, 0.0f, 0.0f, 1.0f});
    Driver(0, 13.0f, 0); // x 130: 80 m
    // Set outright so that the distance is exactly 80 m and the boundary itself is tested, free of
    // rounding.
    S().motionStates[0].rows[3].x = 130.0f;
    Driver(1, 12.9f, 0); // 79 m
    // Both flags are up, so the first call must return before it uses the cull. If it cleared the
    // flag while settling, vehicles could later appear beside the racers.
    S().nearRacerCull = 1;
    S().streamerSettling = 1;
    S().CreatePendingVehicles();
    EXPECT_FALSE(S().alive.Test(0)) << "nothing while the streamer settles";
    EXPECT_EQ(S().nearRacerCull, 1) << "the cull waits";
    S().streamerSettling = 0;
    const TrafficRandom before = S().randomB;
    S().CreatePendingVehicles();
    EXPECT_TRUE(S().alive.Test(0));
    EXPECT_FALSE(S().alive.Test(1));
    // The driver is marked for release and also entered in the forced set, since it goes
    // regardless of how near it is.
    EXPECT_EQ(S().drivers[1].releaseFlags & 0x18, 0x18);
    EXPECT_TRUE(S().forcedRelease.Test(1));
    EXPECT_EQ(S().nearRacerCull, 0);
    // Replays two draws, enough for the one vehicle that was built. Rejected drivers must not
    // draw, or the vehicles after them would get other offsets.
    TrafficRandom two = before;
    two.NextFloat();
    two.NextFloat();
    EXPECT_EQ(S().randomB.state, two.state) << "the released one draws nothing";

    // A description naming no loaded model: the driver is asked to go.
    componentId[0] = 99;
    Driver(2, 3.0f, 0);
    S().CreatePendingVehicles();
    EXPECT_FALSE(S().alive.Test(2));
    EXPECT_NE(S().drivers[2].releaseFlags & TrafficDriver::kReleaseRequested, 0);
}

// A type whose graphics record or streamed model fails its check builds no vehicle (its drivers
// are asked to go) and is never drawn with its streamed model; each refusal is told once. A sound
// type spawns, takes its streamed model and drives.
TEST_F(TrafficCreationTest, ATypeWhoseRecordsAreRefusedSpawnsNothingAndIsToldOnce)
{
    using traffic_model_test_support::TrafficLoadedModel;
    // The lookup is in force for this scope and tells the check which words of a record an import
    // should have filled.
    ScopedImportSiteLookup lookup(model_record_test_support::Lookup);
    TrafficLoadedModel loaded;
    // This number appears in the message in brackets, next to the slot number.
    S().modelNumbers[0] = 4242;
    S().modelB[0] = loaded.Graphics();
    S().modelStreamer.handles[0] = loaded.Handle();

    // 1. The graphics record's hierarchy word is the file's bytes.
    TrafficLoadedModel::Raw(loaded.graphics, TrafficWheelData::kHierarchyAt, 0x80000);
    ::testing::internal::CaptureStderr();
    S().CheckModelGraphics(0);
    // Added after the check, so creation finds the type already refused and asks the driver to go.
    Driver(0, 5.0f, 0);
    // Creating, updating and creating again passes the refused type three times; the one line
    // captured below shows that the message is not repeated.
    S().CreatePendingVehicles();
    S().UpdateEntities();
    S().CreatePendingVehicles();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[traffic] model 0 (4242): graphics record refused: a pointer word no import filled\n");
    EXPECT_FALSE(S().alive.Test(0));
    EXPECT_NE(S().drivers[0].releaseFlags & TrafficDriver::kReleaseRequested, 0);
    EXPECT_TRUE(S().IsModelRefused(0));
    EXPECT_TRUE(S().UsableModel(0).IsNull());

    // 2. Mended (a new load checks it again), the type is built and takes its streamed model.
    TrafficLoadedModel::Import(loaded.graphics, TrafficWheelData::kHierarchyAt, loaded.hierarchy);
    ::testing::internal::CaptureStderr();
    // Checking again clears the earlier refusal, so a type is not shut out for good after one bad
    // load.
    S().CheckModelGraphics(0);
    Driver(1, 6.0f, 0);
    S().CreatePendingVehicles();
    // The vehicle is created without its streamed model; the entity receives it in this update, so
    // the order of the two calls matters.
    S().UpdateEntities();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(S().alive.Test(1));
    EXPECT_EQ(S().vehicles[1].model, 0);
    EXPECT_EQ(S().entities[1].graphicsData.entry.Get(), loaded.graphics);
    ASSERT_TRUE(S().entities[1].HasModel());
    EXPECT_EQ(S().entities[1].GetModel()->entry.Get(), loaded.e[TrafficLoadedModel::Model]);

    // 3. The streamer gives the model again, its wheel part list now the file's bytes: it is
    // checked again, taken from the entity, and new drivers of the type go.
    S().modelStreamer.handles[0] = DovResource::THandle();
    S().UpdateEntities();
    EXPECT_FALSE(S().entities[1].HasModel());
    TrafficLoadedModel::Raw(loaded.e[TrafficLoadedModel::Model], TrafficWheelData::kPartsAt, 0x40000);
    S().modelStreamer.handles[0] = loaded.Handle();
    ::testing::internal::CaptureStderr();
    // The check of the streamed model happens in this update, so it has to come before the new
    // driver is offered to creation.
    S().UpdateEntities();
    Driver(2, 7.0f, 0);
    S().CreatePendingVehicles();
    S().CreatePendingVehicles();
    S().UpdateEntities();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[traffic] model 0 (4242): vehicle model refused: a pointer word no import filled\n");
    EXPECT_FALSE(S().entities[1].HasModel()) << "the refused model is not drawn";
    EXPECT_TRUE(S().alive.Test(1)) << "a vehicle already built drives on";
    // The graphics record is sound at this point; a refused streamed model is enough to stop new
    // vehicles of the type.
    EXPECT_FALSE(S().alive.Test(2));
    EXPECT_NE(S().drivers[2].releaseFlags & TrafficDriver::kReleaseRequested, 0);
}

// An empty list must be caught before the index is taken modulo the paint count, which would
// divide by zero.
TEST_F(TrafficCreationTest, APaintListOfNoneGivesTheDefaultPaint)
{
    const uint32_t none = 0;
    std::memcpy(modelData + TrafficModelData::kPaintCountAt, &none, sizeof none);
    Driver(0, 3.0f, 0);
    S().CreatePendingVehicles();
    ASSERT_TRUE(S().alive.Test(0));
    EXPECT_EQ(S().entities[0].GetColourId(), 0u);
    EXPECT_EQ(S().entities[0].paint[0].x, 1.0f) << "the default paint";
    EXPECT_EQ(S().entities[0].material.values[0], 0.0f);
    // A model without its lamp flag leaves the bit clear.
    modelData[TrafficModelData::kLampFlagAt] = 0;
    Driver(1, 4.0f, 0);
    // All bits are set beforehand, so a result of 0 shows the lamps were cleared and no model bit
    // was added back.
    S().vehicles[1].lampFlags = 0xFF;
    S().CreatePendingVehicles();
    ASSERT_TRUE(S().alive.Test(1));
    EXPECT_EQ(S().vehicles[1].lampFlags, 0);
}
} // namespace traffic_job_test

namespace traffic_job_test
{
// The sample is moved along its own direction, not straight down, until it meets the quad's plane;
// then the direction becomes the plane's normal. The w lanes of both vectors carry other data and
// must survive.
TEST(TrafficProbeGeometryTest, ASampleSnapsAlongItsDirectionOntoASlopedQuad)
{
    // A quad rising 2 m over 10 m along z, 4 m wide in x; its plane is y = 1 + 0.2 z.
    const TrafficRoadPoint a = {{Vector4{0.0f, 1.0f, 0.0f, 1.0f}, Vector4{4.0f, 1.0f, 0.0f, 1.0f}}};
    const TrafficRoadPoint b = {{Vector4{0.0f, 3.0f, 10.0f, 1.0f}, Vector4{4.0f, 3.0f, 10.0f, 1.0f}}};
    TrafficGroundProbe::Sample s = {{1.0f, 5.0f, 5.0f, 0.35f}, {0.0f, 0.8f, 0.6f, 0.9f}};
    TrafficGroundProbe::SnapToQuad(s, a, b);
    // Along (0, 0.8, 0.6) from (1, 5, 5) to the plane: 5 + 0.8t = 1 + 0.2(5 + 0.6t), t = -3 / 0.68.
    const float t = -3.0f / 0.68f;
    EXPECT_NEAR(s.point.x, 1.0f, 1e-4f);
    EXPECT_NEAR(s.point.y, 5.0f + 0.8f * t, 1e-3f);
    EXPECT_NEAR(s.point.z, 5.0f + 0.6f * t, 1e-3f);
    EXPECT_NEAR(s.point.y, 1.0f + 0.2f * s.point.z, 1e-4f) << "on the plane";
    EXPECT_EQ(s.point.w, 0.35f);
    // The normal of y = 1 + 0.2 z is (0, 1, -0.2) scaled to length 1, so it leans back against the
    // rise.
    const float n = 1.0f / std::sqrt(1.0f + 0.04f);
    EXPECT_NEAR(s.direction.x, 0.0f, 1e-5f);
    EXPECT_NEAR(s.direction.y, n, 1e-4f) << "the plane's normal faces up";
    EXPECT_NEAR(s.direction.z, -0.2f * n, 1e-4f);
    EXPECT_EQ(s.direction.w, 0.9f);
}

// Forward runs from the rear sample to the front one, up comes from the two normals and a heavily
// weighted hint, and the axes are then made square to each other. The vehicle's velocity is set on
// the way, from its speed and the new forward axis.
TEST(TrafficProbeGeometryTest, TheMatrixStandsOnTheTwoSamples)
{
    TrafficVehicle v{};
    v.Reset();
    v.speedVector = {8.0f, 0.0f, 0.0f, 0.0f};
    TrafficVehicleModel model{};
    // The model's probes are 3.5 m apart but the samples below are 5 m apart, so the results show
    // that just the front distance of 2 m places the origin.
    model.probes = {0.0f, 0.0f, -1.5f, 2.0f};
    TrafficGroundProbe probe{};
    // Front at (3, 1, 4), rear 5 m behind along (0.6, 0, 0.8); both normals leaning.
    probe.samples[0] = {{3.0f, 1.0f, 4.0f, 0.35f}, {0.2f, 0.9f, 0.0f, 0.0f}};
    // The sideways leans of 0.2 cancel in the sum, leaving a small tilt along z that the hint
    // nearly flattens.
    probe.samples[1] = {{0.0f, 1.0f, 0.0f, 0.35f}, {-0.2f, 0.9f, 0.1f, 0.0f}};
    KoMathVPU::Matrix44 m;
    TrafficVehicle::BuildMatrixFromProbes(v, probe, m, &model, {0.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(m.rows[2].x, 0.6f, 1e-5f);
    EXPECT_NEAR(m.rows[2].z, 0.8f, 1e-5f);
    const auto dot = [](const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    for (uint32_t r = 0; r < 3; ++r)
    {
        EXPECT_NEAR(dot(m.rows[r], m.rows[r]), 1.0f, 1e-5f) << r;
        EXPECT_NEAR(dot(m.rows[r], m.rows[(r + 1) % 3]), 0.0f, 1e-5f) << r;
    }
    EXPECT_GT(m.rows[1].y, 0.99f) << "the up hint weighs twenty";
    // From the front sample (3, 4) in x and z, 2 m back along (0.6, 0.8) gives (1.8, 2.4).
    EXPECT_NEAR(m.rows[3].x, 3.0f - 2.0f * 0.6f, 1e-5f) << "the front probe distance behind the front sample";
    EXPECT_NEAR(m.rows[3].z, 4.0f - 2.0f * 0.8f, 1e-5f);
    EXPECT_EQ(m.rows[3].w, 1.0f);
    // 8 m/s along the forward axis is (4.8, 0, 6.4).
    EXPECT_NEAR(v.velocity.x, 8.0f * 0.6f, 1e-4f);
    EXPECT_NEAR(v.velocity.z, 8.0f * 0.8f, 1e-4f);
}

// The far flag trades accuracy for time: a distant vehicle keeps the height it has, while a near
// one is set down on the road in each step.
TEST_F(TrafficJobTest, OnlyNearVehiclesAreTrackedOntoTheRoad)
{
    for (const bool far : {true, false})
    {
        Vehicle(5, 2.0f, 10.0f);
        TrafficDriver& d = S().drivers[5];
        // With section 2 in all six entries the lookup succeeds wherever the ring stands, so the
        // flag alone decides the outcome.
        for (uint32_t j = 0; j < 6; ++j)
            d.recentPoints[j] = 2;
        S().groundProbes[5].samples[0].point.y = 0.5f;
        At(5);
        TrafficJob::Drive(c, {24.0f, 0.5f, 0.0f, 0.0f}, far);
        // Setting the vehicle up again resets the height, so the near pass starts raised by 0.5 m
        // like the far one.
        EXPECT_EQ(S().groundProbes[5].samples[0].point.y == 0.0f, !far) << far;
    }
}
} // namespace traffic_job_test

namespace traffic_job_test
{
// Pitch keeps 95% of its value each step, takes a small push against the last acceleration, and is
// then held within 0.1 divided by the gap extra. Braking at -4 m/s² pitches it up by 0.0002, while
// an old pitch of 0.5 becomes 0.475 and is cut to 0.1.
TEST_F(TrafficJobTest, RollFollowsTheSteeringAndPitchTheLastAcceleration)
{
    struct Case
    {
        float pitchBefore;
        float acceleration;
        float gapOffset;
        float pitch;
    } cases[] = {
        {0.0f, -4.0f, 1.0f, 0.05f * 4.0f * 0.2f * 0.1f * 0.05f},
        {0.5f, -4.0f, 1.0f, 0.1f},             // held at 0.1 / gap extra
        {0.5f, -4.0f, 2.0f, 0.05f},             // a larger gap extra halves the limit
        {-0.04f, 3.0f, 1.0f, -0.04f * 0.95f - 0.05f * 3.0f * 0.2f * 0.1f * 0.05f},
    };
    for (const Case& k : cases)
    {
        Vehicle(5, 2.0f, 10.0f);
        S().vehicles[5].bodyPose = {k.pitchBefore, 0.02f, 0.2f, 0.0f};
        S().drivers[5].lastAcceleration = k.acceleration;
        S().drivers[5].gapOffset = k.gapOffset;
        // The acceleration term scales with this time, which is the last factor in the expected
        // pitch values.
        block.sinceFullUpdate = 0.05f;
        At(5);
        // Straight ahead by the follow gap: the servo keeps 10 m/s and the steering unwinds 0.025.
        TrafficJob::Drive(c, {24.0f, 0.0f, 0.0f, 0.0f}, true);
        const Vector4& pose = S().vehicles[5].bodyPose;
        EXPECT_NEAR(pose.z, 0.175f, 1e-6f);
        // The roll wanted grows with speed and stops at 0.1. At 10 m/s the factor is 0.783, so the
        // goal is about -0.078.
        const float r = std::min(1.0f, 0.35f * 10.0f / 4.4704f) * -0.1f;
        // 360 x dt² is 0.4 at 30 Hz, so the roll goes 40% of the way: from 0.02 to about -0.019.
        EXPECT_NEAR(pose.y, 0.02f + (r - 0.02f) * 360.0f / 900.0f, 1e-5f);
        EXPECT_NEAR(pose.x, k.pitch, 1e-6f) << k.pitchBefore << " " << k.gapOffset;
    }
}
} // namespace traffic_job_test

namespace traffic_job_test
{
// Begin prepares what all vehicles of a batch share: the fuzzy sets as foot and slope per lane,
// and the tuning rows, some of which depend on the time step. Values are laid out by lane so that
// four can be worked on at once.
TEST_F(TrafficJobTest, BeginSetsTheJobsFuzzySetsAndTuning)
{
    block.dt = 0.02f;
    block.sinceFullUpdate = 0.06f;
    // The index starts one before the first driver, so stepping it forward lands on the batch's
    // own first entry.
    block.first = 50;
    TrafficJob::Begin(c, &block);
    EXPECT_EQ(c.index, 49);
    EXPECT_EQ(c.lightStep, 100) << "5000 x dt";
    EXPECT_EQ(c.params, &block);
    // The batch continues from the draws the dispatcher put in its parameters.
    EXPECT_EQ(c.random.state, block.random.state);
    // Feet and slopes of a few lanes, from the table.
    struct Lane
    {
        uint32_t variable, lane;
        // The corners of a trapezoid: 0 up to a, full from b to c, 0 again from d. With -3.5, -2,
        // -0.5, 0.5 the rising slope is 1/1.5 = 0.667 and the falling one -1, so an input of -2.75
        // belongs by half.
        float a, b, c, d;
    } lanes[] = {
        {0, 0, -1000.1f, -1000.0f, -4.0f, -3.0f}, {0, 1, -3.5f, -2.0f, -0.5f, 0.5f},
        {0, 2, 0.0f, 3.0f, 1000.0f, 1000.1f},      {0, 3, 10.0f, 20.0f, 75.0f, 95.0f},
        {1, 0, -2.5f, -1.5f, 1.5f, 2.5f},          {1, 1, -8.5f, -7.0f, 7.0f, 8.5f},
        {1, 3, -3.5f, -2.0f, 2.0f, 3.5f},          {2, 0, -25.0f, -15.0f, 80.0f, 110.0f},
        {2, 1, -3.0f, 0.0f, 50.0f, 65.0f},         {3, 0, -10.0f, -1.0f, -0.965f, -0.906f},
        {4, 0, 0.0f, 20.0f, 300.0f, 1000.0f},      {5, 0, 0.0f, 1.0f, 80.0f, 200.0f},
    };
    for (const Lane& l : lanes)
    {
        const TrafficFuzzyVariable& v = c.fuzzy[l.variable];
        const float* feet = &v.leftFoot.x;
        const float* rightFeet = &v.rightFoot.x;
        const float* rising = &v.risingSlope.x;
        const float* falling = &v.fallingSlope.x;
        EXPECT_EQ(feet[l.lane], l.a) << l.variable << "/" << l.lane;
        EXPECT_EQ(rightFeet[l.lane], l.d) << l.variable << "/" << l.lane;
        // The tolerance is relative because the steep sets need it: between -1000.1 and -1000 the
        // corners are 0.1 apart, and rounding near 1000 alone shifts that by up to about 0.06%.
        EXPECT_NEAR(rising[l.lane], 1.0f / (l.b - l.a), 1e-3f * std::fabs(1.0f / (l.b - l.a)));
        EXPECT_NEAR(falling[l.lane], 1.0f / (l.c - l.d), 1e-3f * std::fabs(1.0f / (l.c - l.d)));
    }
    // Lanes without a set have zero feet and slopes, so they add nothing instead of holding
    // leftovers.
    EXPECT_EQ(c.fuzzy[2].leftFoot.z, 0.0f) << "a lane never set";
    EXPECT_EQ(c.fuzzy[5].risingSlope.y, 0.0f);
    // The sixth row's third value is 360 x 0.02² = 0.144, so Begin must run again whenever the
    // time step changes.
    const float tuning[8][4] = {
        {3.4028235e38f, 6.2831853f, 4.0f, 0.1f},
        {1.25f, 0.5f, 2.0f, 2.0f},
        {2.5f, 0.4f, 5.0f, 0.0f},
        {0.17364818f, 0.57357644f, 0.2f, 0.025f},
        {0.7f, 0.9f, 0.25f, 1.3f},
        {1.0f / 4.4704f, -0.1f, 360.0f * 0.02f * 0.02f, 0.2f},
        {0.95f, 0.05f, 0.02f, 0.06f},
        {0.15f, 0.0f, 0.125f, 15.0f},
    };
    for (uint32_t t = 0; t < 8; ++t)
    {
        // The tolerance scales with the expected value, so an expected 0 has to be matched
        // exactly.
        const float* row = &c.tuning[t].x;
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_NEAR(row[k], tuning[t][k], std::fabs(tuning[t][k]) * 1e-6f) << t << "," << k;
    }
}

// Set takes a long list of arguments, several with the same type in a row, so a swapped pair would
// still compile. Distinct values for neighbouring arguments make such a swap fail here.
TEST(TrafficJobParamsTest, SetStoresEveryArgumentInItsField)
{
    TrafficJobParams p;
    // Fills the block with a pattern no argument uses, so a field that Set forgets can't pass by
    // being zero.
    std::memset(static_cast<void*>(&p), 0xBE, sizeof p);
    TrafficJobOutput out{};
    // Set clears this pointer, so a dispatcher has to assign the output list after calling it.
    p.output = &out;
    ShakeRandom draws;
    draws.Reset(77);
    // Supplies eight different addresses to stand as arrays. They are compared and never read
    // through, so their real type doesn't matter.
    int marker[8] = {};
    const auto* zones = reinterpret_cast<const Ptr32<const TrafficZone>*>(&marker[0]);
    auto* drivers = reinterpret_cast<TrafficDriver*>(&marker[1]);
    auto* frames = reinterpret_cast<KoMathVPU::Matrix44*>(&marker[2]);
    auto* vehicles = reinterpret_cast<TrafficVehicle*>(&marker[3]);
    auto* matrices = reinterpret_cast<KoMathVPU::Matrix44*>(&marker[4]);
    auto* probes = reinterpret_cast<TrafficGroundProbe*>(&marker[5]);
    const auto* models = reinterpret_cast<const TrafficVehicleModel*>(&marker[6]);
    const auto* racers = reinterpret_cast<const TrafficRacerSnapshot*>(&marker[7]);
    p.Set(10, 20, zones, 33, drivers, frames, vehicles, matrices, probes, models, racers, 0.25f, 0.5f, draws, -3, 1, 2, 0,
          9, {1.0f, 2.0f, 3.0f, 4.0f}, 0.75f, 16.0f, 25.0f, 1.5f, {0.0f, 0.0f, 1.0f, 0.0f}, 7);
    EXPECT_EQ(p.kind, 0u);
    EXPECT_EQ(p.reserved, 7u);
    EXPECT_EQ(p.first, 10);
    EXPECT_EQ(p.end, 20);
    EXPECT_EQ(p.zones, zones);
    EXPECT_EQ(p.trafficDataWord, 33);
    EXPECT_EQ(p.drivers, drivers);
    EXPECT_EQ(p.routeFrames, frames);
    EXPECT_EQ(p.vehicles, vehicles);
    EXPECT_EQ(p.matrices, matrices);
    EXPECT_EQ(p.groundProbes, probes);
    EXPECT_EQ(p.models, models);
    EXPECT_EQ(p.racers, racers);
    EXPECT_EQ(p.dt, 0.25f);
    EXPECT_EQ(p.sinceFullUpdate, 0.5f);
    EXPECT_EQ(p.random.state, draws.state);
    EXPECT_EQ(p.targetRacer, -3);
    EXPECT_EQ(p.nearestRacerEnabled, 1);
    EXPECT_EQ(p.speedSetSelect, 2);
    EXPECT_EQ(p.oncomingRacerEnabled, 0);
    EXPECT_EQ(p.spare, 9);
    EXPECT_EQ(p.reference.z, 3.0f);
    EXPECT_EQ(p.racerBias, 0.75f);
    // Squared distances are passed in and stored as they are; Set does no squaring of its own.
    EXPECT_EQ(p.zoneAheadSq, 16.0f);
    EXPECT_EQ(p.zoneBehindSq, 25.0f);
    EXPECT_EQ(p.horizon, 1.5f);
    EXPECT_EQ(p.roadHeading.z, 1.0f);
    EXPECT_EQ(p.output, nullptr) << "cleared";
}
} // namespace traffic_job_test

namespace traffic_job_test
{
// Objects placed without a driver use the same vehicle records but are marked kind 1 in the low
// four bits of the kind flags. The call returns the paint variant it settled on, and it makes one
// draw where a driver's vehicle makes two.
TEST_F(TrafficCreationTest, AnActivatedObjectTakesItsVariantAndIsAliveAsKindOne)
{
    KoMathVPU::Matrix44 at = {};
    // A quarter turn about the up axis with a position of three different values, so swapped rows
    // or lanes would show in the copy.
    at.rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
    at.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    at.rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
    at.rows[3] = {5.0f, 6.0f, 7.0f, 1.0f};
    TrafficObjectRequest request = {3, 37, 0x01, DovResource::THandle()};
    const TrafficRandom before = S().randomB;
    // Entity 37 mod 3 paints: variant 1, the model's second paint.
    EXPECT_EQ(S().ActivateObject(37, at, request, &entries[0]->type, false, false, 0), 1);
    EXPECT_NE(S().randomB.state, before.state) << "one draw";
    const TrafficVehicle& v = S().vehicles[37];
    EXPECT_EQ(v.flags, TrafficVehicle::kInUse);
    EXPECT_EQ(v.kindFlags & 0x0F, 1);
    EXPECT_EQ(v.model, 0);
    EXPECT_EQ(v.physicsCreateByte, 0);
    EXPECT_EQ(v.lampFlags & 0x04, 0) << "breakable only when placed by script or near the player";
    EXPECT_TRUE(S().alive.Test(37));
    // The request is changed in place: 0x01 becomes 0x21, which tells the caller that it has been
    // carried out.
    EXPECT_EQ(request.flags, 0x21);
    // Only bit 0x20 is added: a request without the active bit keeps it clear.
    TrafficObjectRequest inactive = {3, 40, 0x04, DovResource::THandle()};
    S().ActivateObject(40, at, inactive, &entries[0]->type, false, false, 0);
    EXPECT_EQ(inactive.flags, 0x24);
    EXPECT_EQ(S().worldMatrices[37].rows[3].y, 6.0f);
    EXPECT_EQ(S().worldMatrices[37].rows[0].z, -1.0f);
    EXPECT_EQ(S().entities[37].GetColourId(), 12u);
    EXPECT_TRUE(S().entities[37].active != 0);

    // The request's own variant wins; placed by script: breakable and skip-marked.
    EXPECT_EQ(S().ActivateObject(38, at, request, &entries[0]->type, true, false, 2), 2);
    EXPECT_EQ(S().vehicles[38].physicsCreateByte, 1);
    EXPECT_EQ(S().vehicles[38].lampFlags & 0x04, 0x04);
    // Near the player but not placed by script: the lamp bit is set, and the variant falls back to
    // the entity number.
    EXPECT_EQ(S().ActivateObject(39, at, request, &entries[0]->type, false, true, 0), 0) << "39 mod 3";
    EXPECT_EQ(S().vehicles[39].lampFlags & 0x04, 0x04);

    // A model without paints gives variant 0.
    const uint32_t none = 0;
    std::memcpy(modelData + TrafficModelData::kPaintCountAt, &none, sizeof none);
    // Also activates an entity that is already alive. The paint count is read afresh on each call,
    // so the earlier variant 1 is not kept.
    EXPECT_EQ(S().ActivateObject(37, at, request, &entries[0]->type, false, false, 0), 0);
}
} // namespace traffic_job_test
