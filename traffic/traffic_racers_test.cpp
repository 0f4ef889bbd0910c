// The traffic's sensing of the race cars and its reactions: the snapshot, the road heading, the
// searches and rules, the swerve away from the nearest racer, the oncoming check, and the lamps,
// horn and indicators.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"
#include "app/modules/module_handle.h"
#include "physics/rigid_body.h"
#include "traffic/traffic_job_test_support.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"

namespace traffic_racers_test
{
using KoMathVPU::Vector4;

// Checks x, y and z only; w is left out, so a point with w = 1 and a direction with w = 0 go
// through the same helper. The tolerance is absolute, so callers widen it where the expected
// numbers come out of longer arithmetic.
void ExpectVector(const Vector4& v, float x, float y, float z, const char* what, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance) << what;
    EXPECT_NEAR(v.y, y, tolerance) << what;
    EXPECT_NEAR(v.z, z, tolerance) << what;
}

// ---- The lamps ---------------------------------------------------------------------------

TrafficVehicle FreshVehicle()
{
    // A known start for the lamp tests: lamp A at its full 255, no horn pattern chosen, and a horn
    // step of 255 so that a test can see StartHorn put it back to 0.
    TrafficVehicle v{};
    v.Reset();
    v.lampA = 255;
    v.hornPattern = TrafficVehicle::kNoHornPattern;
    v.hornStep = 255;
    return v;
}

// Each case runs twelve frames and compares the whole flag word every time, so a flip that comes a
// frame early or late fails, and so does a change to a bit outside the expected mask.
TEST(TrafficLampTest, TheBlinksFlipTheirBitsOnTheirHalfPeriods)
{
    ShakeRandom random;
    random.Reset();
    struct Case
    {
        const char* name;
        uint16_t flags;
        uint8_t state;
        float dt;
        float timer;
        // The mask XORed in at each flip. For the hazard, 0x42 ^ 0x3A = 0x78 and back again: bit
        // 0x02 goes off while 0x38 comes on, so the two groups alternate, and the hazard bit 0x40
        // itself stays put.
        uint16_t flipped;
        // The frames at which the bits flip, within the first twelve.
        int flips[3];
    } cases[] = {
        // 0.35 - 4 x 0.1 drops below 0 on the fourth frame, then 0.4 later every fourth.
        {"hazard", 0x40 | 0x02, 0, 0.1f, 0.35f, 0x3A, {4, 8, 12}},
        {"boxed in", 0x00, 3, 0.1f, 0.35f, 0x18, {4, 8, 12}},
        // Switched on below; the first half-period is 0.2 s, then 0.3 s.
        {"indicator", 0x00, 0, 0.06f, 0.0f, 0x08, {4, 9, 0}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        TrafficVehicle v = FreshVehicle();
        v.lampFlags = k.flags;
        v.behaviourState = k.state;
        v.blinkTime = k.timer;
        // Only the indicator case has the mask 0x08. Its flags and timer come from SetIndicator
        // and not from the table: 0.2 - 4 x 0.06 is below 0 on frame 4, and the following 0.3 s
        // takes five more frames, to frame 9. The next flip would fall after frame 12, hence the 0
        // in its third place, which no frame number matches.
        if (k.flipped == 0x08)
        {
            v.SetIndicator(true);
            EXPECT_EQ(v.lampFlags, 0x88) << "it starts lit";
            EXPECT_FLOAT_EQ(v.blinkTime, 0.2f);
        }
        uint16_t before = v.lampFlags;
        int next = 0;
        for (int frame = 1; frame <= 12; ++frame)
        {
            // A light step of 0 keeps the intensities still, so this test is about the flag bits
            // and the timer alone.
            v.UpdateLamps(k.dt, 0, random);
            // The bound on next comes first, as the hazard and boxed-in cases use up all three
            // flips and would otherwise read past the array if the loop were made longer.
            const bool expected = next < 3 && k.flips[next] == frame;
            EXPECT_EQ(v.lampFlags, expected ? uint16_t(before ^ k.flipped) : before) << "frame " << frame;
            if (expected)
                ++next;
            before = v.lampFlags;
        }
    }
}

// Lamp B moves towards lit only while both the indicator bit 0x80 and its phase bit 0x08 are set.
// The light step is passed in directly, so 60 takes it from 0 to 60 in one call and back to 0 in
// another.
TEST(TrafficLampTest, LampBFollowsTheLitPhaseAndTheIndicatorSwitchActsOnChangesOnly)
{
    ShakeRandom random;
    random.Reset();
    TrafficVehicle v = FreshVehicle();
    v.SetIndicator(true);
    v.UpdateLamps(0.05f, 60, random);
    EXPECT_EQ(v.lampB, 60) << "lit while indicating";
    EXPECT_FLOAT_EQ(v.blinkTime, 0.15f);
    // Asked again: the timer runs on.
    v.SetIndicator(true);
    // A caller may ask for the indicator on every step. If a repeated request restarted the 0.2 s,
    // the timer would not run out and the light would stay on without blinking.
    EXPECT_FLOAT_EQ(v.blinkTime, 0.15f);
    EXPECT_EQ(v.lampFlags, 0x88);
    // Off clears both bits and leaves the others.
    v.lampFlags |= 0x24;
    // The flags are 0x88 | 0x24 = 0xAC at this point; taking out 0x88 must leave exactly 0x24.
    v.SetIndicator(false);
    EXPECT_EQ(v.lampFlags, 0x24);
    v.UpdateLamps(0.05f, 60, random);
    EXPECT_EQ(v.lampB, 0);
    EXPECT_FLOAT_EQ(v.blinkTime, 0.15f) << "no blink, no timer";
    // Phase bit alone, without the indicator bit: unlit.
    v.lampFlags = 0x08;
    // Starting from 100 makes the direction visible: with the phase bit alone the lamp falls by 30
    // to 70, where a lit lamp would have risen to 130.
    v.lampB = 100;
    v.UpdateLamps(0.05f, 30, random);
    EXPECT_EQ(v.lampB, 70);
}

// With bit 0x20 set lamp A fades, otherwise it rises. The steps of 100 are chosen not to divide
// 255, so the last one overshoots: 55 - 100 must give 0 and 200 + 100 must give 255. The repeated
// final value shows that the lamp then stays on its bound.
TEST(TrafficLampTest, IntensitiesStepAndLandExactlyOnTheirBounds)
{
    ShakeRandom random;
    random.Reset();
    TrafficVehicle v = FreshVehicle();
    v.lampFlags = 0x20;
    v.lampB = 0;
    for (const int expected : {155, 55, 0, 0})
    {
        v.UpdateLamps(0.01f, 100, random);
        EXPECT_EQ(v.lampA, expected);
        EXPECT_EQ(v.lampB, 0);
    }
    v.lampFlags = 0;
    for (const int expected : {100, 200, 255, 255})
    {
        v.UpdateLamps(0.01f, 100, random);
        EXPECT_EQ(v.lampA, expected);
    }
    // Lamp B under the hazard: lit with the phase bit.
    v.lampFlags = 0x40 | 0x08;
    // A full second on the timer keeps this 0.01 s frame from flipping the phase bit, which would
    // turn lamp B from rising to falling.
    v.blinkTime = 1.0f;
    v.lampB = 250;
    v.UpdateLamps(0.01f, 100, random);
    EXPECT_EQ(v.lampB, 255);
    EXPECT_EQ(v.lampA, 255);
}

// The starters take a want flag. With false they must leave the vehicle and the random state
// untouched; with true StartHorn spends one draw on a pattern and resets the horn's progress.
TEST(TrafficLampTest, TheHornDrawsItsPatternAndTheStartersWithoutWantChangeNothing)
{
    ShakeRandom random;
    random.Reset();
    // Puts 5 in the high 32 bits and 0 in the low ones, so the pattern is known beforehand: 5 % 3
    // = 2. Taking the draw from the low word, or from the state after the step, would not follow
    // from this value.
    random.state = 0x0000000500000000ull;
    TrafficVehicle v = FreshVehicle();
    v.lampFlags = 0x20 | 0x02;
    v.hornTime = 0.5f;
    v.hornStep = 4;
    v.blinkTime = 0.7f;
    // The copy is taken after the horn, lamp and blink fields have been given unusual values, so a
    // starter that reset one of them without being wanted would show up in the comparison.
    const TrafficVehicle before = v;
    const ShakeRandom drawsBefore = random;
    v.StartHorn(false, random);
    v.StartSecondBlink(false);
    EXPECT_EQ(std::memcmp(&v, &before, sizeof v), 0);
    EXPECT_EQ(random.state, drawsBefore.state);

    v.StartHorn(true, random);
    EXPECT_EQ(v.hornPattern, 5 % 3) << "the high word before the step";
    // The state advances by one multiply and add in 64 bits, where unsigned overflow simply wraps.
    // Checking the exact value also proves that just one step was taken, which matters because
    // later draws depend on how many came before.
    EXPECT_EQ(random.state, 0x0000000500000000ull * 0x5851F42D4C957F2Dull + 1);
    EXPECT_EQ(v.hornStep, 0);
    EXPECT_EQ(v.hornTime, 0.0f);
    EXPECT_EQ(v.lampFlags, 0x200 | 0x02) << "lamp A back on, the horn bit set";
    EXPECT_EQ(std::memcmp(random.delayLine, drawsBefore.delayLine, sizeof random.delayLine), 0) << "no ring draw";

    // This runs on the flags StartHorn left behind. It must add 0x10 and keep the horn bit, and it
    // overwrites the 0.7 s on the blink timer with a first period of 0.2 s.
    v.StartSecondBlink(true);
    EXPECT_EQ(v.lampFlags, 0x200 | 0x10 | 0x02);
    EXPECT_FLOAT_EQ(v.blinkTime, 0.2f);
}

// Plays each of the three patterns in frames of 0.01 s until the horn bit clears by itself, then
// compares the total time with the length expected for that pattern.
TEST(TrafficLampTest, AHornPatternPlaysOutFlashingLampAAndEnds)
{
    ShakeRandom random;
    random.Reset();
    struct Case
    {
        uint8_t pattern;
        float seconds;
    } cases[] = {{0, 1.40f}, {1, 1.46f}, {2, 1.99f}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(int(k.pattern));
        TrafficVehicle v = FreshVehicle();
        v.lampFlags = TrafficVehicle::kHorn;
        v.hornPattern = k.pattern;
        v.hornStep = 0;
        v.hornTime = 0.0f;
        int frames = 0;
        bool sawOff = false;
        // The limit of 1000 frames, 10 s against a longest pattern of about 2 s, turns a horn that
        // does not end into a failed time check instead of an endless loop.
        while ((v.lampFlags & TrafficVehicle::kHorn) != 0 && frames < 1000)
        {
            v.UpdateLamps(0.01f, 0, random);
            ++frames;
            // The bit is read again after the update because the pattern may have ended in that
            // very frame, and then the link between step parity and lamp A no longer has to hold.
            if ((v.lampFlags & TrafficVehicle::kHorn) != 0)
            {
                // Lamp A goes off on the silent (odd) steps.
                EXPECT_EQ((v.lampFlags & 0x20) != 0, (v.hornStep & 1) != 0) << "frame " << frames;
                sawOff = sawOff || (v.lampFlags & 0x20) != 0;
            }
        }
        // Without this, a horn that ended at once or kept to even steps would pass the parity
        // check without lamp A having gone off. The time check below allows three frames, since
        // steps can end only on frame boundaries.
        EXPECT_TRUE(sawOff);
        // Every step ends, the ninth of the long pattern too.
        EXPECT_NEAR(frames * 0.01f, k.seconds, 0.03f);
        EXPECT_FALSE(v.StepHorn(0.01f));
    }
    // A vehicle whose pattern is still kNoHornPattern has nothing to play, so stepping it must
    // report false just as a finished pattern does.
    TrafficVehicle none = FreshVehicle();
    EXPECT_FALSE(none.StepHorn(0.1f)) << "no pattern";
}

// ---- Fuzzy sets and signs ----------------------------------------------------------------

TEST(TrafficFuzzyTest, SignOfAndMembershipsAtTheCorners)
{
    struct SignCase
    {
        Vector4 x;
        float sign;
    } signs[] = {{{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
                 {{0.0f, 1.0f, 0.0f, 0.0f}, 1.0f},
                 {{-0.5f, -0.5f, -0.5f, -0.5f}, -1.0f},
                 {{-0.5f, 3.0f, 3.0f, 3.0f}, -1.0f},
                 {{2.0f, -3.0f, 0.0f, 0.0f}, 1.0f},
                 {{0.0f, 0.0f, 0.0f, -1.0f}, 1.0f}};
    // In these cases the sign comes from x alone and is copied to all four lanes: a negative x
    // gives -1 whatever the rest holds, and an x of 0 or more gives 1. The result is 0 only for
    // the vector that is zero throughout, so {0, 0, 0, -1} gives 1.
    for (const SignCase& k : signs)
    {
        const Vector4 s = TrafficMath::SignOf(k.x);
        EXPECT_EQ(s.x, k.sign);
        EXPECT_EQ(s.y, k.sign);
        EXPECT_EQ(s.z, k.sign);
        EXPECT_EQ(s.w, k.sign);
    }
    TrafficFuzzyVariable v;
    v.Clear();
    // The four numbers are the corners of a trapezoid: 0 up to the first, rising to 1 at the
    // second, flat to the third, back to 0 at the fourth. In lane 0, -20 gives 5 / 10 = 0.5 and 95
    // gives 15 / 30 = 0.5; in lane 2, 7 gives 1 / 4 = 0.25.
    v.SetLane(0, -25.0f, -15.0f, 80.0f, 110.0f);
    v.SetLane(2, 1.0f, 3.0f, 4.0f, 8.0f);
    struct Case
    {
        float x;
        float lane0;
        float lane2;
    } cases[] = {{-25.0f, 0.0f, 0.0f}, {-20.0f, 0.5f, 0.0f}, {50.0f, 1.0f, 0.0f},  {95.0f, 0.5f, 0.0f},
                 {110.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 0.5f},   {3.5f, 1.0f, 1.0f},   {7.0f, 1.0f, 0.25f},
                 {8.0f, 1.0f, 0.0f},   {1.0f, 1.0f, 0.0f},   {-30.0f, 0.0f, 0.0f}, {FLT_MAX, 0.0f, 0.0f}};
    for (const Case& k : cases)
    {
        Vector4 m;
        // Each lane tests its own component against its own set, so the same x is put in all four.
        // FLT_MAX is included because it is the distance a search reports when it finds no racer;
        // it must give 0 and not an overflowed value.
        v.Evaluate(m, {k.x, k.x, k.x, k.x});
        EXPECT_NEAR(m.x, k.lane0, 1e-5f) << k.x;
        EXPECT_EQ(m.y, 0.0f) << "a lane never set";
        EXPECT_NEAR(m.z, k.lane2, 1e-5f) << k.x;
        EXPECT_EQ(m.w, 0.0f);
    }
}

// ---- Searches, zone and rules over a snapshot -----------------------------------------------

class TrafficRacerJobTest : public traffic_test::TrafficJobTest
{
protected:
    void SetUp() override
    {
        TrafficJobTest::SetUp();
        // The snapshot starts empty for every test, so the packed entries are exactly the cars a
        // test adds, in the order it adds them.
        S().racers.Clear();
    }
    // The road's lateral axis here is -z (its first edge lies at +z); the route frame's cross
    // row follows it, as the vehicle tick sets it.
    void Vehicle(uint16_t i, float param, float speed)
    {
        TrafficJobTest::Vehicle(i, param, speed);
        // This row decides the sign of every sideways value below. A racer at z = +1 beside a
        // vehicle at z = 0 has a lateral offset of 1 x -1 = -1, and a positive sideways speed
        // moves the vehicle towards -z. It is set after the base call, which places the vehicle
        // first.
        S().motionStates[i].rows[2] = {0.0f, 0.0f, -1.0f, 0.0f};
    }
    // A car in a slot, moving with velocity, facing forward.
    void Racer(uint32_t slot, int32_t state, const Vector4& position, const Vector4& velocity = {},
               const Vector4& forward = {1.0f, 0.0f, 0.0f, 0.0f})
    {
        // The slot is the car's number, while its place in the packed lists follows from the order
        // of the calls. Tests leave gaps between slots on purpose, so code that mixes up the two
        // indices reads the wrong car.
        S().racers.Append(slot, state, position, velocity, forward);
    }
};

// Both searches return whether they found a racer and fill a result the caller supplies. On
// failure that result must keep its start values, among them a squared distance of FLT_MAX in all
// lanes, so a caller that goes on to compare distances sees a racer infinitely far off.
TEST_F(TrafficRacerJobTest, TheNearestIsStrictlyNearestAndTheLocalRacerIsFoundByItsState)
{
    Vehicle(5, 2.0f, 10.0f); // at (20, 0, 0)
    At(5);
    TrafficRacerSearch none;
    EXPECT_FALSE(TrafficJob::FindNearestRacer(c, none));
    EXPECT_EQ(none.distanceSquared.x, FLT_MAX);
    EXPECT_EQ(none.distanceSquared.w, FLT_MAX);
    ExpectVector(none.direction, 0.0f, 0.0f, 1.0f, "the caller's start values stay");
    TrafficRacerSearch noLocal;
    EXPECT_FALSE(TrafficJob::FindLocalPlayerRacer(c, noLocal));
    EXPECT_EQ(noLocal.distanceSquared.y, FLT_MAX);

    // Slot 0 and slot 3 both 5 m away, slot 5 (the local car) 6 m away; slot 1 empty.
    Racer(0, TrafficRacerSnapshot::kOtherCar, {23.0f, 4.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f});
    // Slot 0 is at an offset of (3, 4, 0), so 9 + 16 = 25, and this one at (0, 0, -5), also 25.
    // Height counts in the distance, and the tie goes to the entry met first because only a
    // strictly smaller distance replaces it.
    Racer(3, TrafficRacerSnapshot::kOtherCar, {20.0f, 0.0f, -5.0f, 1.0f}, {0.0f, 0.0f, 2.0f, 0.0f});
    Racer(5, TrafficRacerSnapshot::kLocalCar, {20.0f, 6.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -3.0f, 0.0f});
    S().racers.slotState[1] = TrafficRacerSnapshot::kLocalCar; // a stale by-slot value must not count
    TrafficRacerSearch nearest;
    ASSERT_TRUE(TrafficJob::FindNearestRacer(c, nearest));
    ExpectVector(nearest.position, 23.0f, 4.0f, 0.0f, "the earlier of two as near");
    ExpectVector(nearest.velocity, 1.0f, 0.0f, 0.0f, "its velocity");
    // Scalars such as speed and squared distance are held in every lane of a vector, so the checks
    // here read different lanes on purpose.
    EXPECT_EQ(nearest.speed.z, 1.0f);
    EXPECT_EQ(nearest.distanceSquared.z, 25.0f);
    TrafficRacerSearch local;
    ASSERT_TRUE(TrafficJob::FindLocalPlayerRacer(c, local));
    ExpectVector(local.position, 20.0f, 6.0f, 0.0f, "packed entry 2 is slot 5");
    ExpectVector(local.direction, 0.0f, 0.0f, -1.0f, "its direction");
    EXPECT_EQ(local.speed.x, 3.0f);
    EXPECT_EQ(local.distanceSquared.w, 36.0f);
}

TEST_F(TrafficRacerJobTest, TheTargetZoneReachesAheadAndBehindOnlyInFrontOfTheRacer)
{
    // The limits are squares, 30 m ahead and 20 m behind, to be compared with squared distances.
    // The heading has length 1, so its dot product with an offset is a distance in metres.
    block.zoneAheadSq = 900.0f;
    block.zoneBehindSq = 400.0f;
    block.roadHeading = {0.6f, 0.0f, 0.8f, 0.0f};
    block.targetRacer = 2;
    // Slot 0 holds a car far off; the target's slot 2 is packed entry 1.
    Racer(0, TrafficRacerSnapshot::kOtherCar, {-500.0f, 0.0f, 900.0f, 1.0f});
    Racer(2, TrafficRacerSnapshot::kLocalCar, {100.0f, 0.0f, 100.0f, 1.0f});
    // The vehicle must be in front of the racer along the road; its own forward then picks the
    // limit. At an offset of (15, 0, 20), 25 m, it is inside 30 m when it faces along the road but
    // outside 20 m when it faces against it. Beside the racer, (8, 0, -6) gives 4.8 - 4.8 = 0,
    // which does not count as in front, and neither does an offset of zero.
    struct Case
    {
        const char* name;
        Vector4 position;
        Vector4 forward;
        bool inZone;
    } cases[] = {
        {"25 m ahead, along the road", {115.0f, 0.0f, 120.0f, 1.0f}, {0.6f, 0.0f, 0.8f, 0.0f}, true},
        {"25 m ahead, against the road", {115.0f, 0.0f, 120.0f, 1.0f}, {-0.6f, 0.0f, -0.8f, 0.0f}, false},
        {"25 m behind, along", {85.0f, 0.0f, 80.0f, 1.0f}, {0.6f, 0.0f, 0.8f, 0.0f}, false},
        {"25 m behind, against", {85.0f, 0.0f, 80.0f, 1.0f}, {-0.6f, 0.0f, -0.8f, 0.0f}, false},
        {"15 m ahead, against", {109.0f, 0.0f, 112.0f, 1.0f}, {-0.6f, 0.0f, -0.8f, 0.0f}, true},
        {"beside it", {108.0f, 0.0f, 94.0f, 1.0f}, {0.6f, 0.0f, 0.8f, 0.0f}, false},
        {"35 m ahead", {121.0f, 0.0f, 128.0f, 1.0f}, {0.6f, 0.0f, 0.8f, 0.0f}, false},
        {"on the racer", {100.0f, 0.0f, 100.0f, 1.0f}, {0.6f, 0.0f, 0.8f, 0.0f}, false},
    };
    Vehicle(5, 2.0f, 10.0f);
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        S().worldMatrices[5].rows[3] = k.position;
        // A forward of another length than 1 is normalised.
        S().worldMatrices[5].rows[2] = {k.forward.x * 3.0f, 0.0f, k.forward.z * 3.0f, 0.0f};
        // The context is set up again after the matrix has been changed, so that the check works
        // from this case's place and forward.
        At(5);
        EXPECT_EQ(TrafficJob::IsInTargetRacerZone(c), k.inZone);
    }
    S().worldMatrices[5].rows[3] = cases[0].position;
    S().worldMatrices[5].rows[2] = cases[0].forward;
    At(5);
    // The vehicle is back in the first case, which is inside the zone, so each refusal below has
    // one cause: the slot, a limit or the empty snapshot.
    block.targetRacer = 1;
    EXPECT_FALSE(TrafficJob::IsInTargetRacerZone(c)) << "an empty slot is no target";
    block.targetRacer = 2;
    // No squared distance can be below -1, so a negative limit switches its side off. With only
    // the limit ahead negative the answer must still be no, because a vehicle facing along the
    // road is measured against that one and not against the 400.
    block.zoneAheadSq = block.zoneBehindSq = -1.0f;
    EXPECT_FALSE(TrafficJob::IsInTargetRacerZone(c)) << "both limits off";
    block.zoneBehindSq = 400.0f;
    EXPECT_FALSE(TrafficJob::IsInTargetRacerZone(c)) << "the limit ahead off";
    block.zoneAheadSq = 900.0f;
    S().racers.Clear();
    EXPECT_FALSE(TrafficJob::IsInTargetRacerZone(c)) << "no racers";
}

// rules[0] is the oncoming rule and rules[1] the nearby one. Each row moves one input away from
// the full case, so the weakest membership alone sets the result. Heading, closing speed and the
// bonus touch only the oncoming rule; distance and lateral offset touch both, with wider sets for
// the nearby one: 2.75 m aside halves the first and leaves the second at 1.
TEST_F(TrafficRacerJobTest, TheRulesTakeTheMinimumOfTheirMemberships)
{
    Vehicle(5, 2.0f, 10.0f);
    At(5);
    struct Case
    {
        const char* name;
        float distance, closing, lateral;
        bool bonus, speedSet;
        float heading;
        float oncoming, nearby;
    } cases[] = {
        {"head-on in the lane", 20.0f, 40.0f, 1.0f, false, false, -1.0f, 1.0f, 1.0f},
        {"the bonus", 20.0f, 40.0f, 1.0f, true, false, -1.0f, 1.1f, 1.0f},
        {"closing slowly, first speed set", 20.0f, 15.0f, 1.0f, false, false, -1.0f, 0.5f, 1.0f},
        {"closing slowly, second speed set", 20.0f, 15.0f, 1.0f, false, true, -1.0f, 1.0f, 1.0f},
        {"2.75 m aside", 20.0f, 40.0f, 2.75f, false, false, -1.0f, 0.5f, 1.0f},
        {"7.75 m aside", 20.0f, 40.0f, 7.75f, false, false, -1.0f, 0.0f, 0.5f},
        {"57.5 m ahead", 57.5f, 40.0f, 1.0f, false, false, -1.0f, 0.5f, 1.0f},
        {"95 m ahead", 95.0f, 40.0f, 1.0f, false, false, -1.0f, 0.0f, 0.5f},
        {"20 m behind", -20.0f, 40.0f, 1.0f, false, false, -1.0f, 0.0f, 0.5f},
        {"heading across", 20.0f, 40.0f, 1.0f, false, false, -0.9355f, 0.5f, 1.0f},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // Values no rule can yield, so an output that was not written would be noticed.
        float rules[2] = {-7.0f, -7.0f};
        TrafficJob::EvaluateNearestRacerRules(c, rules, k.distance, k.closing, k.lateral, k.bonus, k.speedSet, k.heading);
        EXPECT_NEAR(rules[0], k.oncoming, 1e-4f);
        EXPECT_NEAR(rules[1], k.nearby, 1e-4f);
    }
    // The bias lowers both rules alike: with each at 1, a bias of 0.25 leaves 0.75.
    block.racerBias = 0.25f;
    float rules[2];
    TrafficJob::EvaluateNearestRacerRules(c, rules, 20.0f, 40.0f, 1.0f, false, false, -1.0f);
    EXPECT_NEAR(rules[0], 0.75f, 1e-5f);
    EXPECT_NEAR(rules[1], 0.75f, 1e-5f);

    struct Oncoming
    {
        float distance, speed, lateral, rule;
    } oncoming[] = {{40.0f, 60.0f, 1.0f, 1.0f},   {0.5f, 60.0f, 1.0f, 0.5f},  {140.0f, 60.0f, 1.0f, 0.5f},
                    {40.0f, 10.0f, 1.0f, 0.5f},   {40.0f, 650.0f, 1.0f, 0.5f}, {40.0f, 60.0f, 2.75f, 0.5f},
                    {40.0f, 60.0f, 3.5f, 0.0f},   {200.0f, 60.0f, 0.0f, 0.0f}, {40.0f, 0.0f, 0.0f, 0.0f},
                    {40.0f, 60.0f, -2.75f, 0.5f}};
    // The first row is full and the others each fall off on one input: too near, too far, too
    // slow, too fast, or aside. The last repeats 2.75 m with a minus sign, since the side must not
    // matter to this rule.
    for (const Oncoming& k : oncoming)
        EXPECT_NEAR(TrafficJob::EvaluateOncomingRacerRule(c, k.distance, k.speed, k.lateral), k.rule, 1e-4f)
            << k.distance << " " << k.speed << " " << k.lateral;
    // Both ranges are open: the bounds themselves are outside. They match the points where the
    // memberships reach 0, -25 and 110 m for the nearby rule and 0 and 200 m for the oncoming one,
    // so a racer outside could not have activated its rule anyway.
    EXPECT_TRUE(TrafficJob::IsRacerInAvoidRange(c, -24.9f));
    EXPECT_FALSE(TrafficJob::IsRacerInAvoidRange(c, -25.0f));
    EXPECT_TRUE(TrafficJob::IsRacerInAvoidRange(c, 109.9f));
    EXPECT_FALSE(TrafficJob::IsRacerInAvoidRange(c, 110.0f));
    EXPECT_FALSE(TrafficJob::IsRacerInAlarmRange(c, 0.0f));
    EXPECT_TRUE(TrafficJob::IsRacerInAlarmRange(c, 0.1f));
    EXPECT_TRUE(TrafficJob::IsRacerInAlarmRange(c, 199.9f));
    EXPECT_FALSE(TrafficJob::IsRacerInAlarmRange(c, 200.0f));
}

// ---- The swerve away from the nearest racer -------------------------------------------------

TEST_F(TrafficRacerJobTest, TheSwerveGoesAwayFromTheRacersSide)
{
    // The vehicle at (20, 0, 0) heading +x at 10 m/s; a racer at +z lies on the negative side.
    Vehicle(5, 2.0f, 10.0f);
    // The demand is a sideways speed: the winning rule's activation times its weight, signed away
    // from the racer. A full oncoming rule gives 1.25 and a full nearby rule 4. On the centre line
    // the sign is 0, so the demand is 0 although the vehicle still counts as reacting. At 30 m
    // behind or 120 m ahead the racer is out of the avoid range.
    struct Case
    {
        const char* name;
        Vector4 position;
        Vector4 velocity;
        Vector4 direction;
        uint8_t control;
        uint8_t flags;
        float demand;
        bool reacting;
        bool mode2;
    } cases[] = {
        // Oncoming and nearby both full: the oncoming rule wins the tie.
        {"head-on, 1 m to the negative side", {40.0f, 0.0f, 1.0f, 1.0f}, {-30.0f, 0.0f, 0.0f, 0.0f},
         {-1.0f, 0.0f, 0.0f, 0.0f}, 6, 0, 1.25f, true, false},
        {"head-on, 1 m to the positive side", {40.0f, 0.0f, -1.0f, 1.0f}, {-30.0f, 0.0f, 0.0f, 0.0f},
         {-1.0f, 0.0f, 0.0f, 0.0f}, 6, 0, -1.25f, true, false},
        {"on the centre line", {40.0f, 0.0f, 0.0f, 1.0f}, {-30.0f, 0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, 6, 0,
         0.0f, true, false},
        // Same way: no oncoming activation, the nearby rule at full weight.
        {"alongside, same way", {40.0f, 0.0f, 1.0f, 1.0f}, {12.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 6, 0,
         4.0f, false, false},
        {"30 m behind", {-10.0f, 0.0f, 1.0f, 1.0f}, {30.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 6, 0, 0.0f,
         false, false},
        {"120 m ahead", {140.0f, 0.0f, 1.0f, 1.0f}, {-30.0f, 0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, 6, 0, 0.0f,
         false, false},
        {"side-stepping driver", {40.0f, 0.0f, -1.0f, 1.0f}, {-30.0f, 0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, 2,
         0, -1.0f, false, true},
        {"orphaned", {40.0f, 0.0f, 1.0f, 1.0f}, {-30.0f, 0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, 6, 0x40, 0.625f,
         false, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        TrafficVehicle& v = S().vehicles[5];
        v.flags = uint8_t(TrafficVehicle::kInUse | TrafficVehicle::kDriven | k.flags);
        // The 0.625 m/s already in the vehicle is what the orphaned case must hand back: such a
        // vehicle keeps its sideways speed and ignores the racer.
        v.speedVector = {10.0f, 0.0f, 0.625f, 0.0f};
        S().drivers[5].controlMode = k.control;
        At(5);
        // The orphaned case enters with reacting already true, so the expected false shows that
        // the call writes the flag itself and does not rely on the caller's start value.
        bool reacting = k.flags != 0, mode2 = false;
        const float demand =
            TrafficJob::AvoidNearestRacer(c, k.position, k.velocity, k.direction, {}, reacting, mode2);
        EXPECT_NEAR(demand, k.demand, 1e-4f);
        EXPECT_EQ(reacting, k.reacting);
        EXPECT_EQ(mode2, k.mode2);
    }
    // A racer right on the vehicle: finite, whatever the rules make of it.
    S().vehicles[5].flags = TrafficVehicle::kInUse | TrafficVehicle::kDriven;
    S().drivers[5].controlMode = 6;
    At(5);
    bool reacting = false, mode2 = false;
    const float demand =
        TrafficJob::AvoidNearestRacer(c, {20.0f, 0.0f, 0.0f, 1.0f}, {5.0f, 0.0f, 0.0f, 0.0f}, {}, {}, reacting, mode2);
    EXPECT_TRUE(std::isfinite(demand));
}

// The nearby rule wins only by a clear margin. At 0.30 against 0.305 the oncoming rule still
// decides: 0.30 x 1.25 = 0.375. At 0.30 against 0.32 the nearby one takes over with 0.32 x 4 =
// 1.28, and reacting stays false.
TEST_F(TrafficRacerJobTest, TheOncomingRuleWinsOnlyWithinItsTieBreak)
{
    // Lateral sets whose memberships at 1 m are the activations wanted; the racer is 20 m ahead
    // and heading at the vehicle, so distance, heading and speed are full.
    Vehicle(5, 2.0f, 10.0f);
    struct Case
    {
        float a0, a1;
        float demand;
        bool reacting;
    } cases[] = {{0.30f, 0.305f, -0.375f, true}, {0.0f, 0.5f, -2.0f, false}, {0.30f, 0.32f, -1.28f, false},
                 {0.0f, 0.0f, 0.0f, false}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.a0);
        // Sets up the context first, because the two lateral sets are then overwritten inside it.
        // Lane 1 belongs to the nearby rule and lane 2 to the oncoming rule, which is why a1 is
        // written before a0.
        At(5);
        // Rising from 1 - a to 2 - a, so 1 m gives a.
        c.fuzzy[1].SetLane(1, 1.0f - k.a1, 2.0f - k.a1, 20.0f, 21.0f);
        c.fuzzy[1].SetLane(2, 1.0f - k.a0, 2.0f - k.a0, 20.0f, 21.0f);
        bool reacting = false, mode2 = false;
        // On the positive side, so the demand is negative.
        const float demand = TrafficJob::AvoidNearestRacer(c, {40.0f, 0.0f, -1.0f, 1.0f}, {-30.0f, 0.0f, 0.0f, 0.0f},
                                                           {-1.0f, 0.0f, 0.0f, 0.0f}, {}, reacting, mode2);
        EXPECT_NEAR(demand, k.demand, 1e-4f);
        EXPECT_EQ(reacting, k.reacting);
        EXPECT_FALSE(mode2);
    }
}

// ---- The oncoming check ------------------------------------------------------------------

TEST_F(TrafficRacerJobTest, TheOncomingCheckNeedsAHeadOnRacerWithinTheHorizon)
{
    // The vehicle at the road's start doing 15 m/s along +x; the horizon 1.5 s.
    Vehicle(5, 0.0f, 15.0f);
    block.horizon = 1.5f;
    // The racer must be reached within the horizon at the closing speed: 15 + 45 = 60 m/s over 1.5
    // s covers 90 m, so 85 m hits and 95 m does not. A standing car closes at 15 m/s, 22.5 m, so
    // 20 m hits. At 250 m the 315 m/s would cover the gap, but the racer lies outside the 200 m
    // alarm range.
    struct Case
    {
        const char* name;
        Vector4 position;
        Vector4 velocity;
        bool hit;
    } cases[] = {
        // r = 60, so 90 m is reached.
        {"head-on at 80 m", {80.0f, 0.0f, 0.0f, 1.0f}, {-45.0f, 0.0f, 0.0f, 0.0f}, true},
        {"head-on at about 100 m", {100.0f, 0.0f, 0.0f, 1.0f}, {-45.0f, 0.0f, 0.0f, 0.0f}, false},
        {"head-on at 95 m", {95.0f, 0.0f, 0.0f, 1.0f}, {-45.0f, 0.0f, 0.0f, 0.0f}, false},
        {"head-on at 85 m", {85.0f, 0.0f, 0.0f, 1.0f}, {-45.0f, 0.0f, 0.0f, 0.0f}, true},
        {"250 m ahead", {250.0f, 0.0f, 0.0f, 1.0f}, {-300.0f, 0.0f, 0.0f, 0.0f}, false},
        {"behind", {-20.0f, 0.0f, 0.0f, 1.0f}, {45.0f, 0.0f, 0.0f, 0.0f}, false},
        {"ahead, the same way", {40.0f, 0.0f, 0.0f, 1.0f}, {60.0f, 0.0f, 0.0f, 0.0f}, false},
        {"ahead, the same way but slower", {40.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, false},
        {"standing in the lane", {20.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, true},
        {"3 m aside", {60.0f, 0.0f, 3.0f, 1.0f}, {-45.0f, 0.0f, 0.0f, 0.0f}, true},
        {"3.5 m aside", {60.0f, 0.0f, 3.5f, 1.0f}, {-45.0f, 0.0f, 0.0f, 0.0f}, false},
        {"closing too slowly", {60.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 4.0f, 0.0f}, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        At(5);
        EXPECT_EQ(TrafficJob::CheckOncomingRacer(c, k.position, k.velocity, {}, {}), k.hit);
    }
    // The modes decide before the racer is looked at.
    const Vector4 far{-500.0f, 0.0f, 0.0f, 1.0f};
    // Physical mode 7 and, further down, control mode 2 answer yes on their own. The racer is put
    // 500 m behind to prove it, as its place alone would give no.
    S().vehicles[5].physicalDrivingMode = 7;
    At(5);
    EXPECT_TRUE(TrafficJob::CheckOncomingRacer(c, far, {}, {}, {}));
    S().vehicles[5].physicalDrivingMode = TrafficVehicle::kNotPhysical;
    S().drivers[5].controlMode = 2;
    At(5);
    EXPECT_TRUE(TrafficJob::CheckOncomingRacer(c, far, {}, {}, {}));
    // Control mode 2 is still set and the racer is the head-on one from the first case, so two
    // reasons for yes are present. The orphaned flag must outrank them both.
    S().vehicles[5].flags |= TrafficVehicle::kOrphaned;
    At(5);
    EXPECT_FALSE(TrafficJob::CheckOncomingRacer(c, cases[0].position, cases[0].velocity, {}, {}));
}

// ---- Signals -----------------------------------------------------------------------------

TEST(TrafficDriverSignalTest, TheLastTurnThenThePlannedEntriesAskForASignal)
{
    using E = TrafficRouteEntry;
    // The first source with an answer decides: the last turn, then the first planned entry, then
    // the second. A choice of 0 in the first entry means going straight on and passes the question
    // to the second, which counts only if it is a next road and not a lane change. A first entry
    // of kind kNone ends the search, so the choices stored beside it and after it are ignored.
    struct Case
    {
        const char* name;
        uint8_t lastTurn;
        uint8_t kind0, choice0, kind1, choice1;
        bool one, two;
    } cases[] = {
        {"turned 1", 1, E::kNone, 0, E::kNone, 0, true, false},
        {"turned 2 over a lane change to 1", 2, E::kLaneChange, 1, E::kNone, 0, false, true},
        {"a lane change to 1", 0, E::kLaneChange, 1, E::kNone, 0, true, false},
        {"a next road to 2", 0, E::kNextRoad, 2, E::kNone, 0, false, true},
        {"straight on, then 2", 0, E::kNextRoad, 0, E::kNextRoad, 2, false, true},
        {"a lane change 0, then a lane change 2", 0, E::kLaneChange, 0, E::kLaneChange, 2, false, false},
        {"nothing planned", 0, E::kNone, 1, E::kNextRoad, 1, false, false},
        {"straight on, then 1", 0, E::kLaneChange, 0, E::kNextRoad, 1, true, false},
        {"a first choice of 1 wins over the second", 0, E::kNextRoad, 1, E::kNextRoad, 2, true, false},
    };
    for (const Case& k : cases)
    {
        TrafficDriver d{};
        d.lastTurn = k.lastTurn;
        d.route[0].kind = k.kind0;
        d.route[0].choice = k.choice0;
        d.route[1].kind = k.kind1;
        d.route[1].choice = k.choice1;
        EXPECT_EQ(d.WantsSignal1(), k.one) << k.name;
        EXPECT_EQ(d.WantsSignal2(), k.two) << k.name;
    }
}

TEST_F(TrafficRacerJobTest, TheSignalsFollowTheSwerveTheModesAndThePersonality)
{
    // The threshold is the float result of 1 - 0.8, slightly under 0.2, so it is computed here
    // instead of being written as 0.2. The next float towards 0 is the largest personality that
    // must no longer ask for the lamp, while 0.19999999 rounds to the threshold itself and still
    // does.
    const float justBelow = std::nextafter(1.0f - 0.8f, 0.0f);
    struct Case
    {
        const char* name;
        float z, speed;
        uint8_t control;
        float p;
        uint8_t physicalMode, binding;
        // How many times the horn is started in one update, not whether it sounds. In stop mode
        // while swerving both reasons apply, and each takes its own random draw. The rows come in
        // pairs around a limit: a sideways speed of 0.7 sounds the horn, 0.5 is too small and 0.95
        // too hard, although the last still sets the lamp request.
        int horns;
        bool request;
    } cases[] = {
        {"swerving", 0.7f, 10.0f, 6, 0.5f, 0xFF, 0xFF, 1, true},
        {"swerving the other way", -0.7f, 10.0f, 6, 0.5f, 0xFF, 0xFF, 1, true},
        {"a calm driver", 0.7f, 10.0f, 6, 0.65f, 0xFF, 0xFF, 0, true},
        {"a hard swerve", 0.95f, 10.0f, 6, 0.5f, 0xFF, 0xFF, 0, true},
        {"a hard swerve, shy driver", 0.95f, 10.0f, 6, 0.1f, 0xFF, 0xFF, 0, false},
        {"a small swerve", 0.5f, 10.0f, 6, 0.5f, 0xFF, 0xFF, 0, false},
        {"too slow", 0.7f, 3.9f, 6, 0.5f, 0xFF, 0xFF, 0, false},
        {"stopping control", 0.7f, 10.0f, 3, 0.5f, 0xFF, 0xFF, 0, false},
        {"cautious control, bold", 0.7f, 10.0f, 1, 0.25f, 0xFF, 0xFF, 1, true},
        {"cautious control, calm", 0.7f, 10.0f, 1, 0.35f, 0xFF, 0xFF, 0, false},
        {"at the lamp threshold", 0.7f, 10.0f, 6, 0.19999999f, 0xFF, 0xFF, 1, true},
        {"just below it", 0.7f, 10.0f, 6, justBelow, 0xFF, 0xFF, 1, false},
        {"stop mode, shy driver", 0.0f, 0.0f, 6, 0.1f, 7, 0xFF, 1, false},
        {"stop mode while swerving", 0.7f, 10.0f, 6, 0.5f, 7, 0xFF, 2, true},
        {"stop mode, calm driver", 0.0f, 0.0f, 6, 0.65f, 7, 0xFF, 0, true},
        {"chased", 0.7f, 10.0f, 6, 0.5f, 3, 0xFF, 0, true},
        {"chased, calm", 0.7f, 10.0f, 6, 0.75f, 3, 0xFF, 0, false},
        {"a woken proxy", 0.7f, 10.0f, 6, 0.5f, 0xFF, 2, 0, false},
    };
    Vehicle(5, 2.0f, 10.0f);
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        TrafficVehicle& v = S().vehicles[5];
        // Flags and horn pattern are cleared for each case because the bits set by one update stay
        // on the vehicle and would make the next case pass or fail for the wrong reason.
        v.lampFlags = 0;
        v.hornPattern = TrafficVehicle::kNoHornPattern;
        v.speedVector = {k.speed, 0.0f, k.z, 0.0f};
        v.physicalDrivingMode = k.physicalMode;
        v.bindingMode = k.binding;
        TrafficDriver& d = S().drivers[5];
        d.controlMode = k.control;
        d.personality = k.p;
        // Asks for the indicator: only the hazard keeps it off.
        d.lastTurn = 1;
        At(5);
        // A copy of the generator is stepped once per expected horn start and compared afterwards,
        // so a draw made where no horn starts is caught as well.
        ShakeRandom expected = c.random;
        for (int h = 0; h < k.horns; ++h)
            expected.Step();
        TrafficJob::UpdateSignals(c, d);
        EXPECT_EQ(c.random.state, expected.state) << "one step per horn start";
        EXPECT_EQ((v.lampFlags & TrafficVehicle::kHorn) != 0, k.horns > 0);
        EXPECT_EQ((v.lampFlags & TrafficVehicle::kLampRequest) != 0, k.request);
        // Being chased (physical mode 3) or having binding mode 2 means the hazard, which shares
        // lamps with the indicator, so the turn the driver asks for is not shown. The second phase
        // bit must stay clear in every case because a last turn of 1 asks only for the first
        // signal.
        const bool hazard = k.physicalMode == 3 || k.binding == 2;
        EXPECT_EQ((v.lampFlags & TrafficVehicle::kIndicator) != 0, !hazard);
        EXPECT_EQ(v.lampFlags & TrafficVehicle::kSecondPhase, 0);
    }
}

TEST_F(TrafficRacerJobTest, TheSignalsShowTheRouteAndRunTheLamps)
{
    Vehicle(5, 2.0f, 10.0f);
    // Set before At, which derives the light step from it: 0.05 s gives 250, nearly the whole
    // range in one step.
    block.dt = 0.05f;
    TrafficVehicle& v = S().vehicles[5];
    TrafficDriver& d = S().drivers[5];
    v.lampFlags = 0;
    v.lampA = 100;
    v.lampB = 0;
    v.speedVector = {10.0f, 0.0f, 0.0f, 0.0f};
    d.personality = 0.5f;
    d.lastTurn = 0;
    // The first road goes straight on and the second has choice 2, so it is the second entry that
    // asks for signal 2.
    d.route[0] = {TrafficRouteEntry::kNextRoad, 0, 3, 0, 0};
    d.route[1] = {TrafficRouteEntry::kNextRoad, 2, 4, 0, 0};
    At(5);
    EXPECT_EQ(c.lightStep, 250);
    TrafficJob::UpdateSignals(c, d);
    EXPECT_EQ(v.lampFlags, TrafficVehicle::kSecondPhase) << "second blink on, no indicator";
    // The timer still shows its full start value after the lamps have run, so the second phase bit
    // alone does not make it count down.
    EXPECT_FLOAT_EQ(v.blinkTime, 0.2f);
    EXPECT_EQ(v.lampA, 255) << "the lamps moved by the light step";
    EXPECT_EQ(v.lampB, 0);
    // Now the indicator: it starts lit and lamp B rises.
    d.route[0].choice = 1;
    TrafficJob::UpdateSignals(c, d);
    EXPECT_EQ(v.lampFlags, TrafficVehicle::kSecondPhase | TrafficVehicle::kIndicator | TrafficVehicle::kIndicatorPhase);
    // The indicator is switched before the lamps are run in the same update: 0.2 - 0.05 = 0.15.
    // With the order reversed it would still read 0.2 and lamp B would lag a step behind.
    EXPECT_FLOAT_EQ(v.blinkTime, 0.15f);
    EXPECT_EQ(v.lampB, 250);
    // Nothing wanted: the indicator goes off, the second phase bit stays as it was.
    d.route[0].kind = TrafficRouteEntry::kNone;
    TrafficJob::UpdateSignals(c, d);
    EXPECT_EQ(v.lampFlags, TrafficVehicle::kSecondPhase);
    EXPECT_EQ(v.lampB, 0);
}

// ---- The job step with a snapshot whose cars skip a slot -------------------------------------

TEST_F(TrafficRacerJobTest, TheZoneReactionTakesTheTargetsPackedEntry)
{
    Vehicle(5, 2.0f, 10.0f); // at (20, 0, 0) heading +x
    // The vehicle at x = 20 is 25 m ahead of the target at x = -5 and faces along the road, so the
    // 30 m limit applies: 625 is below 900.
    block.zoneAheadSq = 900.0f;
    block.zoneBehindSq = 400.0f;
    block.roadHeading = {1.0f, 0.0f, 0.0f, 0.0f};
    block.targetRacer = 2;
    Racer(0, TrafficRacerSnapshot::kOtherCar, {900.0f, 0.0f, 900.0f, 1.0f});
    Racer(2, TrafficRacerSnapshot::kLocalCar, {-5.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f});
    At(5);
    TrafficJob::StepVehicle(c);
    ASSERT_EQ(output.count, 1u);
    EXPECT_EQ(output.requests[0].vehicle, 5);
    EXPECT_EQ(output.requests[0].mode, TrafficJob::kRequestZone);
    // The request names the slot, 2, though the car is packed entry 1. Whoever reads the request
    // has to treat the parameter as a slot number.
    EXPECT_EQ(output.requests[0].parameter, 2);
    EXPECT_EQ(S().vehicles[5].speedVector.z, -3.0f);
    EXPECT_EQ(S().vehicles[5].behaviourState, 1);
    EXPECT_FLOAT_EQ(S().vehicles[5].swerveTimer, -0.2f);
}

TEST_F(TrafficRacerJobTest, TheStepAsksForTheStopModeWhenTheLocalRacerComesHeadOn)
{
    Vehicle(5, 0.0f, 15.0f);
    // At 15 + 45 = 60 m/s the horizon covers 90 m, so the local racer 70 m ahead is within reach.
    // It sits in slot 4 but is packed entry 1, and the request must carry the 4.
    block.horizon = 1.5f;
    Racer(1, TrafficRacerSnapshot::kOtherCar, {900.0f, 0.0f, 900.0f, 1.0f});
    Racer(4, TrafficRacerSnapshot::kLocalCar, {70.0f, 0.0f, 0.0f, 1.0f}, {-45.0f, 0.0f, 0.0f, 0.0f},
          {-1.0f, 0.0f, 0.0f, 0.0f});
    block.targetRacer = 4;
    At(5);
    TrafficJob::StepVehicle(c);
    ASSERT_EQ(output.count, 1u);
    EXPECT_EQ(output.requests[0].mode, TrafficJob::kRequestOncoming);
    EXPECT_EQ(output.requests[0].parameter, 4);
    // Switched off, the check asks for nothing.
    output.count = 0;
    // The count was emptied by hand and the vehicle is placed anew below, since the step before
    // has moved and changed it. What comes out next can then only stem from the new settings.
    block.oncomingRacerEnabled = 0;
    Vehicle(5, 0.0f, 15.0f);
    At(5);
    TrafficJob::StepVehicle(c);
    EXPECT_EQ(output.count, 0u);
    // With the avoidance on, the nearest racer (the local car here) makes the vehicle swerve and
    // react: a mode 4 request.
    block.nearestRacerEnabled = 1;
    // The oncoming check remains off, so the one request expected here comes from the avoidance.
    S().racers.Clear();
    Racer(4, TrafficRacerSnapshot::kLocalCar, {30.0f, 0.0f, 1.0f, 1.0f}, {-30.0f, 0.0f, 0.0f, 0.0f},
          {-1.0f, 0.0f, 0.0f, 0.0f});
    Vehicle(5, 0.0f, 15.0f);
    At(5);
    TrafficJob::StepVehicle(c);
    ASSERT_EQ(output.count, 1u);
    EXPECT_EQ(output.requests[0].mode, TrafficJob::kRequestReacting);
    // The two signs differ because the frames do: the speed is positive along the route frame's
    // cross row, which points to -z, while the lane target is a world position and therefore moves
    // to a smaller z.
    EXPECT_GT(S().vehicles[5].speedVector.z, 0.0f) << "away from the racer's side";
    EXPECT_LT(S().vehicles[5].laneTarget.z, 0.0f) << "the lane target point moves away from it";
    EXPECT_EQ(S().vehicles[5].behaviourState, 1);
}

// ---- The snapshot and the road heading from the other modules --------------------------------

class TrafficRacerSnapshotTest : public traffic_test::TrafficDispatchTest
{
protected:
    void SetUp() override
    {
        TrafficDispatchTest::SetUp();
        // A slot of -1 means no vehicle. Without this every car would seem to own entry 0, and a
        // test could not tell a missing vehicle from a present one.
        for (int32_t& slot : world->simWorld.raceCarSlots)
            slot = -1;
        world->simWorld.entries = entries;
        GetModuleDirectory().SetHandleSlot(HandleSlot::VehicleWorld, &worldHandle);
        // The directory outlives the fixture while the module and its handle do not, so the
        // earlier pointer is kept here and put back in TearDown.
        aiBefore = GetModuleDirectory().GetInboxSlot(InboxSlot::AIHandle);
        GetModuleDirectory().SetInboxSlot(InboxSlot::AIHandle, &aiHandle);
    }
    void TearDown() override
    {
        GetModuleDirectory().SetInboxSlot(InboxSlot::AIHandle, aiBefore);
        TrafficDispatchTest::TearDown();
    }
    // Car `car` active at a place and facing forward, with a vehicle in entry `car` moving at
    // velocity (frozen or not).
    void Car(int32_t car, const Vector4& position, const Vector4& forward, const Vector4& velocity, bool frozen = false)
    {
        raceCars->cars[car].active = 1;
        raceCars->cars[car].worldMatrix.rows[2] = forward;
        raceCars->cars[car].worldMatrix.rows[3] = position;
        // The reset comes before the velocity and the frozen state, as it would otherwise wipe
        // them out. The physics object is given a pointer to a body held by the fixture, so the
        // bodies have to stay in place for the whole test.
        bodies[car].Reset();
        bodies[car].linearVelocity = velocity;
        bodies[car].SetInactive(frozen);
        objects[car] = std::make_unique<RaceCarPhysicsObject>();
        objects[car]->AddBody(&bodies[car]);
        objects[car]->mainBodyIndex = 0;
        entries[car] = {1, VehicleSimWorld::kKindRaceCar, objects[car].get()};
        // Links the car to its vehicle entry. A car is present only when this link exists and its
        // record is active; the tests break either one to make it absent.
        world->simWorld.raceCarSlots[car] = car;
    }

    // Each module is declared ahead of the handle that points to it. Members are initialised in
    // order of declaration, so swapping the two would build the handle from a pointer not yet set.
    std::unique_ptr<VehicleWorldModule> world = std::make_unique<VehicleWorldModule>();
    ModuleHandle worldHandle{world.get()};
    VehicleEntry entries[VehicleSimWorld::kEntryCount] = {};
    RigidBody bodies[8];
    std::unique_ptr<RaceCarPhysicsObject> objects[8];
    std::unique_ptr<AIModule> ai = std::make_unique<AIModule>();
    ModuleHandle aiHandle{ai.get()};
    void* aiBefore = nullptr;
};

TEST_F(TrafficRacerSnapshotTest, PresentCarsArePackedInSlotOrderAndAStandingCarFacesItsWay)
{
    S().localRaceCar = 2;
    // Slot 0 moving, slot 2 (local) frozen, slot 3 going straight up, slot 5 active without a
    // vehicle, slot 6 with a vehicle but not active.
    Car(0, {1.0f, 2.0f, 3.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {3.0f, 7.0f, 4.0f, 0.0f});
    Car(2, {10.0f, 0.0f, 20.0f, 1.0f}, {0.0f, 0.8f, 0.6f, 0.0f}, {5.0f, 0.0f, 5.0f, 0.0f}, true);
    Car(3, {-4.0f, 1.0f, 8.0f, 1.0f}, {0.6f, 0.0f, -0.8f, 0.0f}, {0.0f, -9.0f, 0.0f, 0.0f});
    raceCars->cars[5].active = 1;
    Car(6, {66.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f});
    raceCars->cars[6].active = 0;
    // A marker for a slot that the capture must skip: its last position by slot has to survive.
    S().racers.slotPosition[5] = {55.0f, 5.0f, 5.0f, 1.0f};
    // Cars 0 and 2 have their entities registered, as the race-car module does; the others are
    // read from their records.
    raceCars->baseEntityId = 50;
    for (const int32_t carWithEntity : {0, 2})
    {
        raceCars->cars[carWithEntity].ConstructHead(RaceCarRecord::kEntityType, 50 + uint32_t(carWithEntity));
        GetEntityTable().entities[50 + carWithEntity] = static_cast<EntityHead*>(&raceCars->cars[carWithEntity]);
    }
    // Makes sure the lookup through the entity table works before the capture. If it failed, all
    // cars might be read from their records and the test would pass without covering the other
    // way.
    ASSERT_NE(raceCars->GetCarEntity(2), nullptr);
    S().CaptureRacerSnapshot();
    const TrafficRacerSnapshot& r = S().racers;
    EXPECT_EQ(r.positionCount, 3u);
    EXPECT_EQ(r.velocityCount, 3u);
    EXPECT_EQ(r.speedCount, 3u);
    EXPECT_EQ(r.directionCount, 3u);
    // The state is 0 for the local car, 1 for another car and 2 for an absent one. Slot 5 has no
    // vehicle and slot 6 is not active, so both read 2, and three cars are packed.
    const int32_t states[8] = {1, 2, 0, 1, 2, 2, 2, 2};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(r.slotState[i], states[i]) << "slot " << i;
    EXPECT_EQ(r.EntryOfSlot(0), 0);
    EXPECT_EQ(r.EntryOfSlot(1), -1);
    EXPECT_EQ(r.EntryOfSlot(2), 1);
    EXPECT_EQ(r.EntryOfSlot(3), 2);
    EXPECT_EQ(r.EntryOfSlot(8), -1);
    EXPECT_EQ(r.entryState[1], 0);
    ExpectVector(r.positions[1], 10.0f, 0.0f, 20.0f, "entry 1 is slot 2");
    ExpectVector(r.slotPosition[2], 10.0f, 0.0f, 20.0f, "by slot");
    ExpectVector(r.slotPosition[5], 55.0f, 5.0f, 5.0f, "an absent slot keeps its last position");
    // Moving: the whole velocity, the flat direction and speed.
    ExpectVector(r.velocities[0], 3.0f, 7.0f, 4.0f, "velocity kept whole");
    ExpectVector(r.directions[0], 0.6f, 0.0f, 0.8f, "flat direction");
    // Speed is measured on the ground plane: the square root of 9 + 16 is 5, with the vertical 7
    // left out although the velocity list keeps it.
    EXPECT_NEAR(r.speeds[0].x, 5.0f, 1e-5f);
    EXPECT_NEAR(r.speeds[0].w, 5.0f, 1e-5f);
    // Frozen: no velocity, facing its flat forward.
    ExpectVector(r.velocities[1], 0.0f, 0.0f, 0.0f, "frozen");
    // The forward row (0, 0.8, 0.6) loses its height and is brought back to length 1. Direction
    // then stays usable for a car without a flat speed.
    ExpectVector(r.directions[1], 0.0f, 0.0f, 1.0f, "flat forward");
    EXPECT_EQ(r.speeds[1].y, 0.0f);
    // Straight up: standing, though the velocity list keeps its vertical speed.
    ExpectVector(r.velocities[2], 0.0f, -9.0f, 0.0f, "vertical");
    ExpectVector(r.directions[2], 0.6f, 0.0f, -0.8f, "forward");
    EXPECT_EQ(r.speeds[2].z, 0.0f);

    // A second capture starts over: the slot that went empty adds nothing.
    raceCars->cars[0].active = 0;
    // With slot 0 gone, slot 2 moves from packed entry 1 to entry 0. An entry index is thus valid
    // for one snapshot only; to follow a car from one to the next, keep its slot.
    S().CaptureRacerSnapshot();
    EXPECT_EQ(r.positionCount, 2u);
    EXPECT_EQ(r.slotState[0], 2);
    EXPECT_EQ(r.EntryOfSlot(2), 0);
    ExpectVector(r.slotPosition[0], 1.0f, 2.0f, 3.0f, "kept");
}

// Flattening (0, 1, 0) leaves a length of 0 and nothing to normalise. The row is handed on as it
// is, so this is the one direction in these tests that is not flat.
TEST_F(TrafficRacerSnapshotTest, AStandingCarFacingStraightUpKeepsItsForwardRow)
{
    S().localRaceCar = -1;
    Car(4, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});
    S().CaptureRacerSnapshot();
    ASSERT_EQ(S().racers.positionCount, 1u);
    EXPECT_EQ(S().racers.slotState[4], 1) << "no local car";
    ExpectVector(S().racers.directions[0], 0.0f, 1.0f, 0.0f, "the forward row unchanged");
}

TEST_F(TrafficRacerSnapshotTest, TheRoadHeadingRunsFromTheNodeAheadToItsBestNeighbour)
{
    // A road of nodes 50 m apart along (0.6, 0, 0.8), and a branch off node 2.
    ai_test::Graph graph;
    ai_test::Graph::RoadNode nodes[7];
    for (int i = 0; i < 6; ++i)
        nodes[i] = {30.0f * float(i), 0.0f, 40.0f * float(i), 0};
    // Node 2 is at (60, 80) and this one at (20, 110), an offset of (-40, 30): 50 m at a right
    // angle to the main road.
    nodes[6] = {60.0f - 40.0f, 0.0f, 80.0f + 30.0f, 0};
    const ai_test::Graph::Road roads[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {2, 6}};
    ai->boundData = graph.Roads(nodes, 7, roads, 6);
    S().localRaceCar = kLocalCar;
    // A is the nearest node if it lies ahead, otherwise the next node forward from it, and B is
    // A's neighbour best aligned with the car's forward. At (70, 90) node 2 is nearest with an
    // offset of (-10, -10): facing along the road the dot product is -14, so A moves on to 3, and
    // facing back it is +14, so A stays 2.
    struct Case
    {
        const char* name;
        Vector4 position;
        Vector4 forward;
        Vector4 heading;
    } cases[] = {
        // Between nodes 2 and 3, nearer 2, which lies behind: A = 3, B = 4.
        {"along the road", {70.0f, 0.0f, 90.0f, 1.0f}, {0.6f, 0.0f, 0.8f, 0.0f}, {0.6f, 0.0f, 0.8f, 0.0f}},
        // Nearer 2, which lies ahead going back: A = 2, B = 1.
        {"back along it", {70.0f, 0.0f, 90.0f, 1.0f}, {-0.6f, 0.0f, -0.8f, 0.0f}, {-0.6f, 0.0f, -0.8f, 0.0f}},
        // Just before node 2, turning towards the branch: A = 2, B = 6.
        {"into the branch", {61.0f, 0.0f, 79.0f, 1.0f}, {-0.8f, 0.0f, 0.6f, 0.0f}, {-0.8f, 0.0f, 0.6f, 0.0f}},
        // Just past node 2 that way: A = 6, the branch's end, with no node onwards.
        {"at the branch's end", {59.0f, 0.0f, 79.0f, 1.0f}, {-0.8f, 0.0f, 0.6f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}},
    };
    Car(kLocalCar, {}, {}, {});
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        raceCars->cars[kLocalCar].worldMatrix.rows[3] = k.position;
        // The forward is doubled to show that a length other than 1 does not change the heading.
        raceCars->cars[kLocalCar].worldMatrix.rows[2] = {k.forward.x * 2.0f, 0.0f, k.forward.z * 2.0f, 0.0f};
        Vector4 heading;
        S().GetPlayerRoadHeading(heading);
        ExpectVector(heading, k.heading.x, k.heading.y, k.heading.z, k.name, 1e-4f);
    }
    // The dispatch hands it to every batch while the racer zone is set.
    raceCars->cars[kLocalCar].worldMatrix.rows[3] = cases[0].position;
    raceCars->cars[kLocalCar].worldMatrix.rows[2] = cases[0].forward;
    Start(1);
    // The zone distances are given in metres, and the block carries their squares: 20 m behind
    // becomes 400.
    S().racerZoneDistances[0] = 30.0f;
    S().racerZoneDistances[1] = 20.0f;
    S().DispatchTrafficJob(false);
    for (const TrafficJobBatchSlot& slot : S().batchSlots)
    {
        ExpectVector(slot.params.roadHeading, 0.6f, 0.0f, 0.8f, "in the block", 1e-4f);
        EXPECT_EQ(slot.params.zoneBehindSq, 400.0f);
        // Every batch points at the one shared snapshot and gets no copy, so it has to be captured
        // before the batches are handed out and left alone while they run.
        EXPECT_EQ(slot.params.racers, &S().racers);
    }
    EXPECT_EQ(S().racers.positionCount, 1u) << "the dispatch takes the snapshot";

    // No vehicle for the local car, or no local car: the default.
    const struct
    {
        const char* name;
        int32_t local;
        int32_t slot;
    } off[] = {{"no vehicle", kLocalCar, -1}, {"no local car", -1, kLocalCar}};
    for (const auto& k : off)
    {
        S().localRaceCar = k.local;
        world->simWorld.raceCarSlots[kLocalCar] = k.slot;
        Vector4 heading;
        S().GetPlayerRoadHeading(heading);
        EXPECT_EQ(heading.x, 1.0f) << k.name;
        EXPECT_EQ(heading.z, 0.0f) << k.name;
    }
    // Without a graph the default too.
    S().localRaceCar = kLocalCar;
    // The vehicle link is restored first, so the missing graph is the only reason left for the
    // default heading.
    world->simWorld.raceCarSlots[kLocalCar] = kLocalCar;
    ai->boundData = nullptr;
    Vector4 heading;
    S().GetPlayerRoadHeading(heading);
    EXPECT_EQ(heading.x, 1.0f);
}

TEST(TrafficRoadNodeTest, TheBestNeighbourIsTheFirstOfTheBestAligned)
{
    AIRoadNode nodes[6] = {};
    const float positions[6][3] = {{0, 0, 0}, {10, 0, 10}, {10, 0, -10}, {-10, 0, 0}, {20, 0, 20}, {0, 0, 0}};
    for (int i = 0; i < 6; ++i)
    {
        nodes[i].x = positions[i][0];
        nodes[i].y = positions[i][1];
        nodes[i].z = positions[i][2];
    }
    // The order of the links matters more than the node numbers. Nodes 1 and 2 are equally aligned
    // with +x, and 1 stands first in the list. Node 4 lies the same way as node 1 but twice as
    // far; directions are normalised, so the distance earns it nothing.
    nodes[0].linkCount = 4;
    nodes[0].links[0] = 3;
    nodes[0].links[1] = 1;
    nodes[0].links[2] = 2;
    nodes[0].links[3] = 4;
    uint16_t index = 77;
    // +x: nodes 1 and 2 equally aligned: the earlier in the list.
    EXPECT_EQ(AIRoadNode::FindBestNeighbour(nodes, 6, nodes[0], {1.0f, 0.0f, 0.0f, 0.0f}, &index), &nodes[1]);
    EXPECT_EQ(index, 1);
    // (1, 0, 1) / sqrt 2: node 1 and node 4 lie the same way; node 1 comes first.
    EXPECT_EQ(AIRoadNode::FindBestNeighbour(nodes, 6, nodes[0], {0.70710678f, 0.0f, 0.70710678f, 0.0f}, &index),
              &nodes[1]);
    EXPECT_EQ(AIRoadNode::FindBestNeighbour(nodes, 6, nodes[0], {0.0f, 0.0f, -1.0f, 0.0f}, &index), &nodes[2]);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(AIRoadNode::FindBestNeighbour(nodes, 6, nodes[0], {-1.0f, 0.0f, 0.0f, 0.0f}, nullptr), &nodes[3]);
    // No neighbour, one out of range, one at the node's own place: none, and the index stays.
    index = 77;
    EXPECT_EQ(AIRoadNode::FindBestNeighbour(nodes, 6, nodes[3], {1.0f, 0.0f, 0.0f, 0.0f}, &index), nullptr);
    nodes[3].linkCount = 2;
    // There are 6 nodes, so 6 is the first index past the end, and -1 lies before the start. Both
    // must be skipped without being read.
    nodes[3].links[0] = 6;
    nodes[3].links[1] = -1;
    EXPECT_EQ(AIRoadNode::FindBestNeighbour(nodes, 6, nodes[3], {1.0f, 0.0f, 0.0f, 0.0f}, &index), nullptr);
    // Nodes 5 and 0 share the same place, so the offset has no direction to compare. All three
    // failures leave the index at 77, which means a caller must test the returned pointer and not
    // the index.
    nodes[5].linkCount = 1;
    nodes[5].links[0] = 0;
    EXPECT_EQ(AIRoadNode::FindBestNeighbour(nodes, 6, nodes[5], {1.0f, 0.0f, 0.0f, 0.0f}, &index), nullptr);
    EXPECT_EQ(index, 77);
}

TEST_F(TrafficRacerJobTest, FarIsMeasuredInThreeDimensionsFrom150Metres)
{
    struct Case
    {
        Vector4 reference;
        bool far;
    } cases[] = {{{20.0f, -50.0f, 0.0f, 1.0f}, true},   // 150 m below the vehicle at y = 100
                 {{20.0f, -49.0f, 0.0f, 1.0f}, false},  // 149 m
                 {{110.0f, 100.0f, 120.0f, 1.0f}, true}, // 90, 0, 120: 150 m
                 {{20.0f, 100.0f, -149.0f, 1.0f}, false}};
    for (const Case& k : cases)
    {
        // Placed again for each case because the step moves the vehicle. The height is raised
        // afterwards, and the third case then checks the diagonal: 90 and 120 make exactly 150 m,
        // which already counts as far.
        Vehicle(5, 2.0f, 10.0f);
        S().worldMatrices[5].rows[3].y = 100.0f;
        block.reference = k.reference;
        At(5);
        TrafficJob::StepVehicle(c);
        EXPECT_EQ((S().vehicles[5].kindFlags & TrafficVehicle::kFar) != 0, k.far) << k.reference.y;
    }
}

// ---- Parked cars' lamps on the main thread --------------------------------------------------

TEST_F(TrafficRacerJobTest, HitParkedCarsRunTheirLampsOnTheMainThread)
{
    S().dt = 0.02f;
    // The numbers sit on both sides of the parked range: 210 and 349 must be updated, 199 and 350
    // must not. All five are alive and start out physical, so the range alone keeps the outer two
    // from changing.
    for (const uint32_t i : {199u, 210u, 211u, 349u, 350u})
    {
        TrafficVehicle& v = S().vehicles[i];
        v.Reset();
        v.flags = TrafficVehicle::kInUse;
        v.lampFlags = TrafficVehicle::kLampAOff;
        v.lampA = 255;
        S().alive.Set(i);
        S().physical.Set(i);
    }
    // Vehicle 211 stays alive and within the range, which leaves the physical bit as the only
    // reason for its lamp to keep 255. For the others a time step of 0.02 s gives a light step of
    // 100.
    S().physical.Reset(211);
    S().UpdateParkedPhysics();
    EXPECT_EQ(S().vehicles[210].lampA, 155) << "step 100";
    EXPECT_EQ(S().vehicles[349].lampA, 155);
    EXPECT_EQ(S().vehicles[211].lampA, 255) << "not physical";
    EXPECT_EQ(S().vehicles[199].lampA, 255) << "a driven vehicle";
    EXPECT_EQ(S().vehicles[350].lampA, 255) << "a placed object";
}
TEST_F(TrafficRacerSnapshotTest, OnlyRacersNearTheLocalCarAlongItsHeadingAreOfInterest)
{
    // The local car 2 far from the origin, heading (0.6, 0, 0.8); its right is (0.8, 0, -0.6).
    S().localRaceCar = 2;
    const Vector4 forward = {0.6f, 0.0f, 0.8f, 0.0f};
    const Vector4 still = {0.0f, 0.0f, 0.0f, 0.0f};
    Car(2, {1000.0f, 0.0f, 2000.0f, 1.0f}, forward, still);
    // Offsets are measured along the local car's heading: (90, 120) gives 0.6 x 90 + 0.8 x 120 =
    // 150. Cars at 150 m ahead and 90 m behind are kept, those at 210 m ahead and 110 m behind are
    // dropped. Car 4 is only 60 m ahead but is dropped for being too far away altogether.
    Car(0, {1090.0f, 0.0f, 2120.0f, 1.0f}, forward, still); // 150 m ahead
    Car(1, {1126.0f, 0.0f, 2168.0f, 1.0f}, forward, still); // 210 m ahead
    Car(3, {934.0f, 0.0f, 1912.0f, 1.0f}, forward, still);  // 110 m behind
    Car(4, {1192.0f, 0.0f, 1931.0f, 1.0f}, forward, still); // 60 m ahead, 195 m aside: 204 m away
    Car(5, {946.0f, 0.0f, 1928.0f, 1.0f}, forward, still);  // 90 m behind
    S().UpdatePromotion();
    ASSERT_EQ(S().interestCount, 3u);
    // The points follow the slot order 0, 2, 5 and not the distance, and the local car counts as
    // one of them. The mean is taken over these three alone: 3036 / 3 = 1012 and 6048 / 3 = 2016.
    const float xs[3] = {1090.0f, 1000.0f, 946.0f};
    const float zs[3] = {2120.0f, 2000.0f, 1928.0f};
    for (uint32_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(S().interestPoints[k].x, xs[k]) << k;
        EXPECT_EQ(S().interestPoints[k].z, zs[k]) << k;
    }
    EXPECT_FLOAT_EQ(S().interestMean.x, 3036.0f / 3.0f);
    EXPECT_FLOAT_EQ(S().interestMean.z, 6048.0f / 3.0f);
}
} // namespace traffic_racers_test
