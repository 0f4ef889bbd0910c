/*
 * Drives the simple behaviours and the target choice through a fake world with one straight road.
 * A test places cars, sets their speed, heading or body, runs one or more frames and then reads
 * the controller: the current and previous behaviour, the controls, or the reposition request. The
 * fixtures build on each other, from a car on the road to one that has already lost its body.
 * Changes to the fake world reach the behaviours through the snapshots, so a frame has to run
 * between a change and its check.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"

namespace ai_simple_test
{
using ai_test::Fixture;
using Node = ai_test::Graph::RoadNode;
using Road = ai_test::Graph::Road;
using KoMathVPU::Vector4;

// A straight road of 60 nodes along +z, 10 m apart, and competitor 0 in car 0 at z = 5 facing +z
// with a controller in the given behaviour.
struct Driving : Fixture
{
    explicit Driving(uint32_t type = kAIIdle)
    {
        Node nodes[60];
        Road roads[59];
        for (int32_t i = 0; i < 60; ++i)
        {
            nodes[i] = {0.0f, 0.0f, 10.0f * float(i), 0};
            // Each road joins a node to the one before it, so 60 nodes give 59 roads.
            if (i > 0)
                roads[i - 1] = {int16_t(i - 1), int16_t(i)};
        }
        data = graph.Roads(nodes, 60, roads, 59);
        ai->boundData = data;
        ai_test::FakeCar& car = PlaceCar(0, 0, 0.0f, 5.0f);
        car.view.topSpeedMph = 100.0f;
        ai->planner.records[0].active = 1;
        ai->planner.records[0].competitor = 0;
        // The road data, the car and the route record are in place before the controller is
        // assigned. The result 0 is the controller's index, which c() relies on.
        EXPECT_EQ(ai->AssignController(0, type, DefaultAIDriveRequest()), 0);
    }
    AIController& c() { return ai->controllers[0]; }
    void Frame(float dt = 0.1f) { ai->UpdateControllers(dt); }
    ai_test::FakeCar& Car(int32_t car = 0) { return world->cars[car]; }
    // Changes only the fake car. The snapshot that a behaviour reads shows the new value after the
    // next Frame.
    void Velocity(float x, float z, int32_t car = 0) { Car(car).view.velocity = {x, 0.0f, z, 0.0f}; }
    void Heading(float x, float z, int32_t car = 0) { Car(car).view.forward = {x, 0.0f, z, 0.0f}; }

    ai_test::Graph graph;
    AIData* data = nullptr;
};

bool Zero(const AIControls& c)
{
    const AIControls zero = {};
    // A comparison of bytes covers every field at once, but it is strict: a negative zero in a
    // float counts as a difference.
    return std::memcmp(&c, &zero, sizeof zero) == 0;
}

TEST(AIStartingGrid, OnlyTheHandbrakeWhateverTheCar)
{
    for (bool withCar : {true, false})
    {
        Driving t(kAIStartingGrid);
        // An inactive competitor makes no difference, since this behaviour never asks for the car.
        t.world->competitors[0].active = withCar;
        t.Frame();
        AIControls expected = {};
        expected.handbrake = 1.0f;
        EXPECT_EQ(std::memcmp(&t.c().controls, &expected, sizeof expected), 0) << withCar;
        EXPECT_EQ(t.c().controlsWritten, 1u);
        EXPECT_EQ(t.c().current, &t.c().startingGrid);
    }
}

TEST(AIRaceStart, LaunchesUntilAboveAFifthOfTheTopSpeedEachSlotToItsSide)
{
    // The pattern repeats every three slots: slot 7 leaves the remainder 1 and steers straight,
    // like slots 1 and 4.
    const float expected[] = {-0.05f, 0.0f, 0.05f, -0.05f, 0.0f, 0.05f, -0.05f, 0.0f};
    for (uint8_t slot = 0; slot < 8; ++slot)
    {
        Driving t(kAIRaceStart);
        // Overwriting the slot index lets one controller and one car stand in for all eight slots.
        t.c().slotIndex = slot;
        t.Frame();
        EXPECT_EQ(t.c().controls.gas, 1.0f) << int(slot);
        // Exact equality works here because doubling a float is exact: 2 * 0.05 - 0.05 gives 0.05
        // back.
        EXPECT_EQ(t.c().controls.steering, expected[slot]) << int(slot);
        EXPECT_EQ(t.c().controls.brake, 0.0f);
        EXPECT_EQ(t.c().controls.handbrake, 0.0f);
        EXPECT_EQ(t.c().controls.nitrous, 0.0f);
    }
    Driving t(kAIRaceStart);
    t.Frame();
    const float top = t.ai->GetSnapshot(0)->topSpeed;
    // The view holds miles per hour and the snapshot metres per second, so 100 becomes 44.704 and
    // the launch ends above about 8.94.
    EXPECT_FLOAT_EQ(top, 100.0f * 0.44704f);
    t.Velocity(0.0f, 0.2f * top); // exactly a fifth: still launching
    t.Frame();
    EXPECT_EQ(t.c().current, &t.c().raceStart);
    EXPECT_EQ(t.c().controls.gas, 1.0f);
    // The next float above the limit is the smallest speed that passes the strict comparison.
    t.Velocity(0.0f, std::nextafter(0.2f * top, FLT_MAX));
    t.Frame();
    EXPECT_EQ(t.c().current, &t.c().race);
    EXPECT_EQ(t.c().previous, &t.c().raceStart);
    EXPECT_EQ(t.c().requested, 0u);
    EXPECT_EQ(t.c().controlsWritten, 0u) << "nothing written in the switching frame";
    // Without a valid car it keeps launching.
    Driving alone(kAIRaceStart);
    // Far above the limit, so only the missing car can be what keeps the launch going.
    alone.Velocity(0.0f, 100.0f);
    alone.world->competitors[0].car = -1;
    alone.Frame();
    EXPECT_EQ(alone.c().current, &alone.c().raceStart);
    EXPECT_EQ(alone.c().controls.gas, 1.0f);
}

TEST(AIFreeRoam, DrivesTheRoadRecoversWhenStuckAndIdlesWithoutAPath)
{
    Driving t(kAIFreeRoam);
    t.Frame();
    AIController& c = t.c();
    // A single frame fills the path, because entering the behaviour left it empty.
    EXPECT_GE(c.path.count, 32);
    EXPECT_EQ(c.controlsWritten, 1u);
    EXPECT_EQ(c.controls.gas, 1.0f);
    EXPECT_NEAR(c.controls.steering, 0.0f, 1e-3f);
    // Entering empties the path.
    c.SetBehaviour(&c.freeRoam);
    EXPECT_EQ(c.path.count, 0);

    Driving stuck(kAIFreeRoam);
    // Contact is enough for the stuck test in this setup. The frame ends in recover although the
    // road is there to drive on.
    stuck.Car().vehicle.inContactSet = 1;
    stuck.Frame();
    EXPECT_EQ(stuck.c().current, &stuck.c().recover);
    EXPECT_EQ(stuck.c().previous, &stuck.c().freeRoam);

    Driving lost(kAIFreeRoam);
    lost.Car().view.position = {5000.0f, 0.0f, 5000.0f, 1.0f};
    // Without data nothing refills the path that entering emptied, so its count stays below two
    // and the behaviour gives up.
    lost.ai->boundData = nullptr; // no road at all
    lost.Frame();
    EXPECT_EQ(lost.c().current, &lost.c().idle);

    Driving bodiless(kAIFreeRoam);
    // The body is checked before anything else, so neither the road nor the path matters here.
    bodiless.Car().hasVehicle = false;
    bodiless.Frame();
    EXPECT_EQ(bodiless.c().current, &bodiless.c().unsimulatedDrive);
}

TEST(AIPostRace, BuildsItsPathOncePerEntryAndCruisesAtHalfGas)
{
    Driving t(kAIPostRace);
    AIController& c = t.c();
    t.Frame();
    EXPECT_EQ(c.postRace.pathBuilt, 1u);
    EXPECT_GE(c.path.count, 2);
    // The road runs straight ahead, so the steering controller gives full gas, as in free roam,
    // and the behaviour halves it. The brake is passed on as computed.
    EXPECT_EQ(c.controls.gas, 0.5f);
    EXPECT_EQ(c.controls.brake, 0.0f);
    // No stuck test: pressed against something at rest it keeps cruising.
    t.Car().vehicle.inContactSet = 1;
    t.Frame();
    EXPECT_EQ(c.current, &c.postRace);
    EXPECT_EQ(c.controls.gas, 0.5f);
    // No second build in the same entry: without its path it idles.
    c.path.Clear();
    t.Frame();
    EXPECT_EQ(c.current, &c.idle);
    // A new request enters it again, and it builds again.
    c.ApplyDriveRequest(*t.ai, kAIPostRace, DefaultAIDriveRequest());
    // The request enters the behaviour again even though its controller has gone idle in between,
    // and entering resets the flag.
    EXPECT_EQ(c.postRace.pathBuilt, 0u);
    t.Frame();
    EXPECT_EQ(c.current, &c.postRace);
    EXPECT_GE(c.path.count, 2);
}

TEST(AITurnAround, HandbrakeTurnsUntilFacingTheHeadingOrAllButStopped)
{
    struct Case
    {
        const char* what;
        float headingDegrees; // the car's heading from the target heading (+z)
        float speedMph;
        bool turning;
    };
    // The rows close in on both limits: 19 and 21 degrees around the turned angle, 5 and 4.9 mph
    // around the least speed. Exactly 5 mph still turns. A heading of -90 degrees turns too, since
    // the angle between two headings has no sign.
    const Case cases[] = {
        {"facing it", 0.0f, 30.0f, false},       {"19 degrees off", 19.0f, 30.0f, false},
        {"21 degrees off", 21.0f, 30.0f, true},  {"turned away", 180.0f, 30.0f, true},
        {"at 5 mph", 120.0f, 5.0f, true},        {"below 5 mph", 120.0f, 4.9f, false},
        {"the other side", -90.0f, 10.0f, true},
    };
    for (const Case& k : cases)
    {
        Driving t(kAIFreeRoam);
        AIController& c = t.c();
        const double a = k.headingDegrees * 3.14159265358979 / 180.0;
        // The angle is measured from +z towards +x, so sine goes to x and cosine to z: 0 degrees
        // is (0, 1) and 180 degrees is (0, -1). The velocity below points the same way, which
        // makes its length the speed of the case.
        t.Heading(float(std::sin(a)), float(std::cos(a)));
        t.Velocity(float(std::sin(a)) * k.speedMph * 0.44704f, float(std::cos(a)) * k.speedMph * 0.44704f);
        c.SetBehaviour(&c.turnAround);
        // Set after the switch, because entering clears the turn. The target heading is (0, 2),
        // twice unit length, and the last argument is the steering that the controls must repeat
        // unchanged.
        c.turnAround.SetTurn(0.0f, 2.0f, -1.0f); // normalised before use
        t.Frame();
        if (k.turning)
        {
            EXPECT_EQ(c.current, &c.turnAround) << k.what;
            AIControls expected = {};
            expected.steering = -1.0f;
            expected.handbrake = 1.0f;
            EXPECT_EQ(std::memcmp(&c.controls, &expected, sizeof expected), 0) << k.what;
        }
        else
        {
            // Finishing returns to free roam, the behaviour before the turn, and writes no
            // controls in that frame.
            EXPECT_EQ(c.current, &c.freeRoam) << k.what;
            EXPECT_EQ(c.previous, &c.turnAround) << k.what;
            EXPECT_EQ(c.controlsWritten, 0u) << k.what;
        }
    }
    // Entering clears the turn and the path.
    Driving t(kAIFreeRoam);
    // These values are set before entering, the wrong order for a real turn, to show that entering
    // wipes them.
    t.c().turnAround.SetTurn(1.0f, 2.0f, 3.0f);
    t.c().path.count = 4;
    t.c().SetBehaviour(&t.c().turnAround);
    EXPECT_EQ(t.c().turnAround.headingX, 0.0f);
    EXPECT_EQ(t.c().turnAround.headingZ, 0.0f);
    EXPECT_EQ(t.c().turnAround.steering, 0.0f);
    EXPECT_EQ(t.c().path.count, 0);
}

TEST(AIBusting, SteersIntoATargetInFrontAndNeverGivesGas)
{
    struct Case
    {
        const char* what;
        float x, z; // the target relative to the car
        int32_t word1;
        bool written;
        float steering;
    };
    // The car faces +z, so a target towards +x gives negative steering: for (10, 10) it is 0 *
    // 0.707 - 1 * 0.707. Beside the car the dot product is exactly 0, which does not count as in
    // front. The last two rows write nothing at all: index -1 names nobody and competitor 2 has no
    // car.
    const Case cases[] = {
        {"ahead to the right", 10.0f, 10.0f, 1, true, -0.70710677f},
        {"ahead to the left", -10.0f, 10.0f, 1, true, 0.70710677f},
        {"straight ahead", 0.0f, 30.0f, 1, true, 0.0f},
        {"beside", 10.0f, 0.0f, 1, true, 0.0f},
        {"behind", 3.0f, -10.0f, 1, true, 0.0f},
        {"no target", 0.0f, 30.0f, -1, false, 0.0f},
        {"target without a car", 0.0f, 30.0f, 2, false, 0.0f},
    };
    for (const Case& k : cases)
    {
        Driving t(kAIIdle);
        // The case offsets are relative to the car, which stands at z = 5.
        t.PlaceCar(1, 1, k.x, 5.0f + k.z);
        AIDriveRequest r = DefaultAIDriveRequest();
        r.index = k.word1;
        t.c().ApplyDriveRequest(*t.ai, kAIBusting, r);
        t.Frame();
        EXPECT_EQ(t.c().controlsWritten, k.written ? 1u : 0u) << k.what;
        EXPECT_NEAR(t.c().controls.steering, k.steering, 1e-5f) << k.what;
        // With the steering taken out the rest must be all zero, which covers gas, brake and
        // handbrake in one check.
        AIControls rest = t.c().controls;
        rest.steering = 0.0f;
        EXPECT_TRUE(Zero(rest)) << k.what;
    }
    Driving bodiless(kAIIdle);
    bodiless.PlaceCar(1, 1, 10.0f, 15.0f);
    bodiless.Car().hasVehicle = false;
    AIDriveRequest r = DefaultAIDriveRequest();
    r.index = 1;
    bodiless.c().ApplyDriveRequest(*bodiless.ai, kAIBusting, r);
    bodiless.Frame();
    EXPECT_EQ(bodiless.c().controlsWritten, 0u);
    // A car without a body does not leave this behaviour; it just writes no controls.
    EXPECT_EQ(bodiless.c().current, &bodiless.c().busting);
}

TEST(AIChasingStandby, WaitsUntilTheTargetIsNearOrPast)
{
    struct Case
    {
        const char* what;
        float z;        // the target on the road, heading +z towards the waiting car at z = 5
        float headingZ; // of the target
        bool waits;
    };
    // The waiting car is at z = 5, so a target at -45 is exactly 50 m away and still waits, while
    // -44 gives 49 m and starts the chase. At z = 105 both rows are 100 m away and only the
    // heading differs: +z means the target has passed, -z means it is still coming.
    const Case cases[] = {
        {"100 m and coming", -95.0f, 1.0f, true},           {"exactly 50 m and coming", -45.0f, 1.0f, true},
        {"49 m and coming", -44.0f, 1.0f, false},           {"far and past", 105.0f, 1.0f, false},
        {"far, coming the other way", 105.0f, -1.0f, true},
    };
    for (const Case& k : cases)
    {
        Driving t(kAIIdle);
        t.PlaceCar(3, 3, 0.0f, k.z);
        t.Heading(0.0f, k.headingZ, 3);
        AIDriveRequest r = DefaultAIDriveRequest();
        r.index = 3;
        AIController& c = t.c();
        c.ApplyDriveRequest(*t.ai, kAIChasingStandby, r);
        t.Frame();
        if (k.waits)
        {
            EXPECT_EQ(c.current, &c.chasingStandby) << k.what;
            AIControls expected = {};
            expected.reportCode = 1;
            EXPECT_EQ(std::memcmp(&c.controls, &expected, sizeof expected), 0) << k.what;
            EXPECT_EQ(c.controlsWritten, 1u);
            EXPECT_EQ(c.chasingStandby.target, 3);
            // The controller reports the standby target as its chase target even before the chase
            // begins.
            EXPECT_EQ(c.GetChaseTarget(), 3);
        }
        else
        {
            EXPECT_EQ(c.current, &c.chasing) << k.what;
            EXPECT_EQ(c.previous, &c.chasingStandby) << k.what;
            EXPECT_EQ(c.chasing.target, 3) << k.what;
            // The value 6 is what AIChasingBehaviour::kHandedOver must equal; the standby
            // behaviour stores it on the handover.
            EXPECT_EQ(c.chasing.changeReason, 6) << k.what;
            EXPECT_EQ(c.chasing.withinRange, 0u) << k.what;
            EXPECT_EQ(c.controlsWritten, 0u);
        }
    }
    // Without word 1 the target is chosen once and then kept.
    Driving t(kAIIdle);
    // At 305 m and heading towards the car, this target keeps the behaviour waiting, so the second
    // frame still runs standby.
    t.PlaceCar(4, 4, 0.0f, -300.0f);
    AIController& c = t.c();
    c.ApplyDriveRequest(*t.ai, kAIChasingStandby, DefaultAIDriveRequest());
    t.Frame();
    EXPECT_EQ(c.chasingStandby.target, 4);
    // The newcomer is nearer and has a lower index, so a fresh choice would have favoured it by
    // either measure.
    t.PlaceCar(2, 2, 0.0f, -200.0f);
    t.Frame();
    EXPECT_EQ(c.chasingStandby.target, 4) << "kept";
    // Without a car it idles.
    t.world->competitors[0].car = -1;
    t.Frame();
    EXPECT_EQ(c.current, &c.idle);
}

// A car without a body on the road: the controller keeps moving it through the request.
struct Bodiless : Driving
{
    Bodiless() : Driving(kAIRace)
    {
        // The body has to be gone before the first frame, since that frame is the one in which
        // Race notices it and switches. Race is then the previous behaviour, to which a returning
        // body hands back.
        Car().hasVehicle = false;
        Velocity(0.0f, 20.0f);
        Frame(); // Race hands over
        EXPECT_EQ(c().current, &c().unsimulatedDrive);
    }
};

TEST(AIUnsimulatedDrive, MovesTheCarOnAlongItsPathAtTheCappedSpeed)
{
    struct Case
    {
        const char* what;
        float desired, aheadCap, behindCap;
        float speed;
    };
    const float top = 100.0f * 0.44704f;
    // FLT_MAX stands for no limit. In the first row only the top speed is left, 44.704 * 1.2 =
    // 53.64. In the third the cap of 12 beats the wanted 30. In the last the ahead cap of 5 is
    // ignored, because this car is behind the player.
    const Case cases[] = {
        {"the top speed and a fifth", FLT_MAX, FLT_MAX, FLT_MAX, top * 1.2f},
        {"the wanted speed", 30.0f, FLT_MAX, FLT_MAX, 30.0f},
        {"the cap behind the player", 30.0f, FLT_MAX, 12.0f, 12.0f},
        {"the ahead cap does not apply", 30.0f, 5.0f, FLT_MAX, 30.0f},
    };
    for (const Case& k : cases)
    {
        Bodiless t;
        AIController& c = t.c();
        t.PlaceCar(1, 1, 0.0f, 50.0f); // the local player, ahead
        // The local player is 45 m further along its own heading. No progress is set, so the
        // places of the cars decide who is ahead.
        t.world->local = 1;
        c.parameters.first = k.desired;
        c.unsimulatedDrive.aheadCap = k.aheadCap;
        c.unsimulatedDrive.behindCap = k.behindCap;
        t.Frame(0.5f);
        ASSERT_EQ(c.repositionRequested, 1u) << k.what;
        EXPECT_FLOAT_EQ(c.repositionSpeed, k.speed) << k.what;
        // From the first point's node along the first piece: the car's place plus speed x dt.
        const AIRoadNode& a = *t.data->Node(uint16_t(c.path.points[0].node));
        EXPECT_FLOAT_EQ(c.repositionPosition.x, 0.0f) << k.what;
        // For a speed of 30 this expects 5 + 30 * 0.5 = 20. The point may lie beyond the second
        // node, since it is found on the line through the first piece.
        EXPECT_NEAR(c.repositionPosition.z, 5.0f + k.speed * 0.5f, 1e-3f) << k.what;
        EXPECT_EQ(c.repositionDirection.z, 1.0f) << k.what;
        EXPECT_EQ(c.repositionDirection.x, 0.0f) << k.what;
        (void)a;
    }
    // Ahead of the player, the ahead cap holds.
    Bodiless ahead;
    // The player is now 55 m behind and faces this car, so the projection is positive and the
    // ahead cap of 7 applies.
    ahead.PlaceCar(1, 1, 0.0f, -50.0f);
    ahead.world->local = 1;
    ahead.c().unsimulatedDrive.aheadCap = 7.0f;
    ahead.c().unsimulatedDrive.behindCap = 3.0f;
    ahead.Frame();
    EXPECT_FLOAT_EQ(ahead.c().repositionSpeed, 7.0f);
    // By race progress when both have some: behind, though ahead along the road.
    ahead.world->competitors[0].progress = 0.2f;
    ahead.world->competitors[1].progress = 0.3f;
    ahead.Frame();
    EXPECT_FLOAT_EQ(ahead.c().repositionSpeed, 3.0f);
}

TEST(AIUnsimulatedDrive, AFasterAICarJustAheadHoldsItBack)
{
    struct Case
    {
        const char* what;
        float z, speed;
        bool moves;
    };
    // This car moves at 10 m/s for 0.5 s from z = 5: the new point is at z = 10.
    const Case cases[] = {
        {"faster, 5 m ahead of the point", 15.0f, 20.0f, false},
        {"slower, 5 m ahead", 15.0f, 5.0f, true},
        {"faster, 10 m ahead", 20.0f, 20.0f, true},
        {"faster, just behind the point", 9.0f, 20.0f, true},
    };
    for (const Case& k : cases)
    {
        Bodiless t;
        AIController& c = t.c();
        c.parameters.first = 10.0f;
        t.PlaceCar(2, 2, 0.0f, k.z);
        t.Velocity(0.0f, k.speed, 2);
        // The other car needs a controller to count as an AI car. It becomes controller 1, and its
        // behaviour only holds the handbrake.
        ASSERT_EQ(t.ai->AssignController(2, kAIStartingGrid, DefaultAIDriveRequest()), 1);
        t.Frame(0.5f);
        // A blocked car gets no request at all, not a shorter move. Controls stay unwritten either
        // way.
        EXPECT_EQ(c.repositionRequested, k.moves ? 1u : 0u) << k.what;
        EXPECT_EQ(c.controlsWritten, 0u) << k.what;
    }
    // A car that is no AI driver's does not hold it back.
    Bodiless t;
    t.c().parameters.first = 10.0f;
    t.PlaceCar(2, 2, 0.0f, 15.0f);
    t.Velocity(0.0f, 20.0f, 2);
    t.Frame(0.5f);
    // Same place and speed as the blocking row above, but competitor 2 has no controller, so the
    // loop over the controllers never meets it.
    EXPECT_EQ(t.c().repositionRequested, 1u);
}

TEST(AIUnsimulatedDrive, PassingTheSecondPointDropsTheFirstAndABodyHandsBack)
{
    Bodiless t;
    AIController& c = t.c();
    // At 1 m/s the car covers 0.5 m and stays on the first 10 m piece, so both points are still
    // there to be noted.
    c.parameters.first = 1.0f;
    t.Frame(0.5f); // the path is built; half a metre on
    ASSERT_GE(c.path.count, 2);
    EXPECT_EQ(c.repositionRequested, 1u);
    const int32_t before = c.path.count;
    const int16_t first = c.path.points[0].node;
    const int16_t second = c.path.points[1].node;
    c.parameters.first = 40.0f;
    t.Frame(0.5f); // 20 m on: past the second point
    EXPECT_EQ(c.repositionRequested, 1u);
    EXPECT_NE(first, second);
    // The 20 m step is as long as two pieces, yet only the first point has gone, because one call
    // drops one point at most.
    EXPECT_EQ(c.path.points[0].node, second);
    EXPECT_LE(c.path.count, before);
    // The body is back: the previous behaviour again.
    t.Car().hasVehicle = true;
    t.Frame();
    EXPECT_EQ(c.current, &c.race);
    EXPECT_EQ(c.previous, &c.unsimulatedDrive);
    EXPECT_EQ(c.repositionRequested, 0u);
    // Without a route record, or without a car: Idle.
    Bodiless norecord;
    // A route record of -1 gives the controller no record, and the behaviour needs one to maintain
    // its path.
    norecord.c().routeRecord = -1;
    norecord.Frame();
    EXPECT_EQ(norecord.c().current, &norecord.c().idle);
    Bodiless nocar;
    nocar.world->competitors[0].car = -1;
    nocar.Frame();
    EXPECT_EQ(nocar.c().current, &nocar.c().idle);
}

TEST(AIChaseTarget, NearestEligibleRacerPastTheCutOffAndTheFallbacks)
{
    // Race of 10 km: the lead racer (the first of kind 1) at 0.5 gives the cut-off 4.6 km.
    struct Setup
    {
        float x;
        float progress;
        int32_t kind;
        bool cop;
        uint64_t weapons;
        bool vehicleWord;
    };
    struct Case
    {
        const char* what;
        Setup others[3];  // competitors 1, 2, 3
        int32_t chasedBy; // a second controller chasing this competitor, -1 none
        int32_t skip;
        float length;
        int32_t expected;
    };
    // The common racer is the farthest in most rows, so it wins only when the nearer ones are
    // ruled out.
    const Setup racer = {100.0f, 0.5f, 1, false, 0, false};
    // With a length of 10000 and a lead of 0.5 the cut is (5000 - 400) / 10000 = 0.46. In the
    // second row 0.45 falls below it and 0.46 just passes, so 3 wins at 70 m. In the overdrive row
    // bits 5 and 8 each rule a competitor out, while bit 4 in the next row does not. A length of 0
    // skips the search by distance: then the first racer of kind 1 is taken, or the first that is
    // no cop.
    const Case cases[] = {
        {"nearest",
         {racer, {50.0f, 0.5f, 1, false, 0, false}, {70.0f, 0.5f, 1, false, 0, false}},
         -1,
         -1,
         10000.0f,
         2},
        {"behind the cut-off",
         {racer, {50.0f, 0.45f, 1, false, 0, false}, {70.0f, 0.46f, 1, false, 0, false}},
         -1,
         -1,
         10000.0f,
         3},
        {"skipped",
         {racer, {50.0f, 0.5f, 1, false, 0, false}, {70.0f, 0.5f, 1, false, 0, false}},
         -1,
         2,
         10000.0f,
         3},
        {"most chased",
         {racer, {50.0f, 0.5f, 1, false, 0, false}, {70.0f, 0.5f, 1, false, 0, false}},
         2,
         -1,
         10000.0f,
         3},
        {"overdrive",
         {racer, {50.0f, 0.5f, 1, false, 1u << 5, false}, {70.0f, 0.5f, 1, false, 1u << 8, false}},
         -1,
         -1,
         10000.0f,
         1},
        {"other weapons",
         {racer, {50.0f, 0.5f, 1, false, 1u << 4, false}, {70.0f, 0.5f, 1, false, 0, false}},
         -1,
         -1,
         10000.0f,
         2},
        {"cop and flag 6",
         {racer, {50.0f, 0.5f, 1, true, 0, false}, {70.0f, 0.5f, 1, false, 0, true}},
         -1,
         -1,
         10000.0f,
         1},
        // No candidate: the first racer of kind 1, else the first that is no cop.
        {"none eligible",
         {{100.0f, 0.1f, 0, false, 0, false}, {50.0f, 0.1f, 1, false, 0, false}, racer},
         -1,
         -1,
         10000.0f,
         2},
        {"no race length",
         {{100.0f, 0.5f, 0, false, 0, false}, {50.0f, 0.5f, 1, false, 0, false}, racer},
         -1,
         -1,
         0.0f,
         2},
        {"no kind 1",
         {{100.0f, 0.5f, 0, true, 0, false},
          {50.0f, 0.5f, 0, false, 0, false},
          {70.0f, 0.5f, 0, false, 0, false}},
         -1,
         -1,
         0.0f,
         2},
    };
    // A lambda without captures can still read static locals. They keep their values between
    // cases, so the loop sets them anew each time.
    static float length = 0.0f;
    static int32_t kinds[8] = {};
    for (const Case& k : cases)
    {
        Driving t(kAIIdle);
        // The chaser is a cop, so the lead and the fallbacks pass over it.
        t.world->competitors[0].cop = true; // the chaser itself
        t.world->competitors[0].progress = 0.0f;
        for (int32_t i = 0; i < 3; ++i)
        {
            const Setup& s = k.others[i];
            t.PlaceCar(i + 1, i + 1, s.x, 5.0f);
            ai_test::FakeCompetitor& f = t.world->competitors[i + 1];
            f.progress = s.progress;
            f.cop = s.cop;
            f.weaponActive = s.weapons;
            t.Car(i + 1).vehicle.word = s.vehicleWord ? 1 : 0;
            kinds[i + 1] = s.kind;
        }
        kinds[0] = 0;
        length = k.length;
        t.ai->links.getRaceLength = [] { return length; };
        t.ai->links.getCompetitorKind = [](int32_t c) { return c >= 0 && c < 8 ? kinds[c] : 0; };
        if (k.chasedBy >= 0)
        {
            t.PlaceCar(5, 5, 900.0f, 900.0f);
            ASSERT_EQ(t.ai->AssignController(5, kAIIdle, DefaultAIDriveRequest()), 1);
            AIController& other = t.ai->controllers[1];
            // The target is written after the switch, so the value of the case is the one that
            // stands. Being in the chasing behaviour is what makes this controller count towards
            // the most chased.
            other.SetBehaviour(&other.chasing);
            other.chasing.target = k.chasedBy;
            kinds[5] = 0;
            // The second chaser is ruled out as a target by its cop flag, besides standing far
            // away.
            t.world->competitors[5].cop = true;
        }
        // ChooseTarget reads snapshots, not the fake world, so the setup above counts only once a
        // frame has run.
        t.Frame(); // the snapshots
        EXPECT_EQ(AIChase::ChooseTarget(*t.ai, *t.ai->GetSnapshot(0), k.skip), k.expected) << k.what;
    }
}

// Only the cop flag and the vehicle-world word rule a competitor out: a racer in contact with
// another car is still the nearest target.
TEST(AIChaseTarget, AContactDoesNotRuleATargetOut)
{
    static float length = 10000.0f;
    // Competitors 1 to 3 are of the preferred kind and share the same progress, so distance alone
    // decides between them.
    static int32_t kinds[8] = {0, 1, 1, 1};
    Driving t(kAIIdle);
    t.world->competitors[0].cop = true;
    const float xs[3] = {100.0f, 50.0f, 70.0f};
    for (int32_t i = 0; i < 3; ++i)
    {
        t.PlaceCar(i + 1, i + 1, xs[i], 5.0f);
        t.world->competitors[i + 1].progress = 0.5f;
    }
    t.Car(2).vehicle.inContactSet = 1;
    t.ai->links.getRaceLength = [] { return length; };
    t.ai->links.getCompetitorKind = [](int32_t c) { return c >= 0 && c < 8 ? kinds[c] : 0; };
    t.Frame();
    // Makes sure the contact really reached the snapshot; otherwise the choice below would prove
    // nothing.
    ASSERT_NE(t.ai->GetSnapshot(2)->flags & AICarSnapshot::kInContact, 0u);
    EXPECT_EQ(AIChase::ChooseTarget(*t.ai, *t.ai->GetSnapshot(0), -1), 2);
}

TEST(AIChaseTarget, TheMostChasedIsTheHighestCountAndTheLowestIndexOnATie)
{
    Fixture f;
    // No controller is active yet, so nobody is counted and the answer is -1.
    EXPECT_EQ(AIChase::MostChased(*f.ai), -1);
    // Targets 4 and 2 are chased twice each and 6 once. One of the chasers of 2 is only standing
    // by, so the tie shows that standby counts as much as chasing.
    const struct
    {
        int32_t controller;
        bool standby;
        int32_t target;
    } chasers[] = {{0, false, 4}, {1, true, 2}, {2, false, 2}, {3, false, 4}, {4, true, 6}};
    for (const auto& ch : chasers)
    {
        AIController& c = f.ai->controllers[ch.controller];
        // The controllers are filled in by hand and no frame runs, so no Update can change a
        // target before the count.
        c.active = 1;
        if (ch.standby)
        {
            c.SetBehaviour(&c.chasingStandby);
            c.chasingStandby.target = ch.target;
        }
        else
        {
            c.SetBehaviour(&c.chasing);
            c.chasing.target = ch.target;
        }
    }
    EXPECT_EQ(AIChase::MostChased(*f.ai), 2) << "2 and 4 twice each";
    // Its target is still stored, but an inactive controller is skipped: 2 drops to one chaser and
    // 4 wins with two.
    f.ai->controllers[1].active = 0;
    EXPECT_EQ(AIChase::MostChased(*f.ai), 4);
    // Now 2, 4 and 6 have one chaser each, and the lowest index wins again.
    f.ai->controllers[0].SetBehaviour(&f.ai->controllers[0].race); // a target kept but not chasing
    EXPECT_EQ(AIChase::MostChased(*f.ai), 2);
}
} // namespace ai_simple_test
