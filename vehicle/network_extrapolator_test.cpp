/*
 * Checks the extrapolation of remote cars and, in the last two tests, the private physics step it
 * relies on. The extrapolation tests share a fixture whose hooks look up cars, say which are
 * remote and stand in for the physics step with a plain move along x. They write states straight
 * into received and simulated, or send them through ReceiveState, then call Update and read back
 * the bodies, times and masks. The step tests call VehicleWorldStep with hooks that log their
 * calls, so the order of the stages and the data handed to each can be compared with a fixed list.
 */
#include "vehicle/network_extrapolator.h"

#include "core/memory/linear_arena.h"
#include "core/time/game_clock.h"
#include "physics/joints.h"
#include "physics/rigid_body.h"
#include "physics/second_pool_joints.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_step.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using KoMathVPU::Vector4;

// Eight race cars of one chassis body each, any of them a remote player's, and a physics step
// that moves the chosen cars by their velocity.
struct ExtrapolationFixture : ::testing::Test
{
    RigidBody bodies[8];
    std::unique_ptr<RaceCarPhysicsObject> cars[8];
    bool remote[8] = {};
    // Counts the calls of the stepCars hook, not the cars stepped; lastMask keeps the car mask of
    // the latest call.
    uint32_t steps = 0;
    uint8_t lastMask = 0;
    GameClock clock;
    NetworkExtrapolator x;
    ExtrapolationWorld world;

    static constexpr uint64_t kNow = 10000000;
    static constexpr uint64_t kStepUs = 16666; // 1/60 s

    // Some tests call this again in mid-test for a fresh world. It rebuilds the bodies, cars,
    // clock and extrapolator but leaves remote, steps and lastMask alone, so a test that counts
    // steps afterwards has to zero them itself.
    void SetUp() override
    {
        for (int32_t i = 0; i < 8; ++i)
        {
            bodies[i].Reset();
            bodies[i].SetMass(Vector4{0.0f, 0.0f, 0.0f, 1000.0f});
            // Slot i starts at x = 20 i, which the tests count on: slot 2 stands at 40 and slot 3
            // at 60.
            bodies[i].position = Vector4{float(i) * 20.0f, 0.0f, 0.0f, 0.0f};
            cars[i] = std::make_unique<RaceCarPhysicsObject>();
            cars[i]->bodies[0] = &bodies[i];
            cars[i]->bodyCount = 1;
            cars[i]->mainBodyIndex = 0;
            cars[i]->chassisBody = &bodies[i];
        }
        clock.Init(1.0f / 60.0f);
        // The time has to be set before a car registers, because registration stamps the copy with
        // it and a copy stamped zero is not extrapolated.
        clock.timeUs = kNow;
        x.Init();
        x.SetClock(&clock);
        world.context = this;
        // The hooks are plain function pointers, so the lambdas capture nothing and reach the
        // fixture through the context pointer.
        world.isRemoteCar = [](void* c, int32_t slot)
        { return static_cast<ExtrapolationFixture*>(c)->remote[slot]; };
        world.vehicle = [](void* c, int32_t slot)
        { return static_cast<ExtrapolationFixture*>(c)->cars[slot].get(); };
        world.stepCars = [](void* c, uint8_t mask, const Vector4& dt, const Vector4&)
        {
            auto* f = static_cast<ExtrapolationFixture*>(c);
            ++f->steps;
            f->lastMask = mask;
            for (int32_t i = 0; i < 8; ++i)
                if ((mask >> i) & 1u)
                {
                    RigidBody& b = f->bodies[i];
                    // Only x moves, by velocity times dt; a car outside the mask keeps its place.
                    b.position.x += b.linearVelocity.x * dt.x;
                }
        };
    }

    // A registered remote car whose copy is at the present.
    void MakeRemote(int32_t slot)
    {
        remote[slot] = true;
        // Both states get the time of the clock, so a test that feeds older states has to wind
        // received back first.
        x.RegisterCar(slot, *cars[slot]);
    }

    // A state at rest in rotation with an x position and speed. By default it is partial and so
    // goes through dead reckoning; with full set it goes through the physics step.
    RaceCarPhysicsState StateAt(uint64_t time, float positionX, float speedX = 0.0f, bool full = false)
    {
        RaceCarPhysicsState s;
        s.Reset();
        s.time = time;
        s.full = full ? 1 : 0;
        s.transform.rows[3] = Vector4{positionX, 0.0f, 0.0f, 1.0f};
        s.linearVelocity = Vector4{speedX, 0.0f, 0.0f, 0.0f};
        return s;
    }
};

TEST_F(ExtrapolationFixture, InitSetsTheTuningAndResetsEverySlot)
{
    EXPECT_EQ(x.blendFactor, 0.15f);
    EXPECT_EQ(x.maxUncorrectedTime, 0.5f);
    EXPECT_EQ(x.enabled, 1);
    EXPECT_EQ(x.resetMask, 0xFF);
    EXPECT_EQ(x.registeredMask, 0);
    // The up axis of a slot after Reset is a unit vector, so an untouched slot still holds a
    // usable rotation.
    EXPECT_EQ(x.simulated[3].transform.rows[1].y, 1.0f);
    EXPECT_EQ(x.simulated[3].time, 0u);
    EXPECT_TRUE(x.Prepare());
    EXPECT_EQ(x.resetMask, 0);
    MakeRemote(2);
    EXPECT_TRUE(x.IsRegistered(2));
    EXPECT_EQ(x.received[2].time, kNow);
    EXPECT_EQ(x.received[2].full, 1);
    EXPECT_EQ(x.simulated[2].transform.rows[3].x, 40.0f);
    x.UnregisterCar(2);
    // The hooks still report the car as remote and present, so the cleared registration bit alone
    // takes it out.
    EXPECT_FALSE(x.IsCarExtrapolated(world, 2));
}

TEST_F(ExtrapolationFixture, APastStateIsAlignedToTheStepGridAndAppliedAtOnce)
{
    MakeRemote(1);
    // As if the car registered long ago.
    x.received[1].time = x.simulated[1].time = 1;
    // Init leaves the bits of all the slots set; clearing them lets the last check of the mask
    // show the bit that the received state sets.
    x.resetMask = 0;
    // 20 ms old: 3,334 us short of two whole steps, so it is carried forward by that much.
    x.ReceiveState(1, StateAt(kNow - 20000, 100.0f, 30.0f));
    EXPECT_EQ(x.lastLatencyMs, 20);
    EXPECT_EQ(x.received[1].time, kNow - kStepUs);
    // At 30 m/s the 3,334 us of alignment add about 0.1 m.
    EXPECT_NEAR(x.received[1].transform.rows[3].x, 100.0f + 30.0f * 0.003334f, 1e-4f);
    EXPECT_EQ(x.simulated[1].time, kNow - kStepUs) << "newer than the copy, so the copy restarts from it";
    EXPECT_EQ(x.pendingCount, 0u);
    EXPECT_TRUE((x.resetMask >> 1) & 1u);

    // Older or as old: ignored.
    x.ReceiveState(1, StateAt(kNow - kStepUs, 500.0f));
    // This state is exactly one step old, so alignment leaves it alone and its time equals the one
    // already received. An equal time is refused, and the position stays near 100.1 instead of
    // jumping to 500.
    EXPECT_NEAR(x.received[1].transform.rows[3].x, 100.1f, 1e-3f);
    // Two in one frame: the newer one stays.
    x.ApplyState(1, StateAt(kNow - 100, 7.0f));
    // ApplyState is called directly to pass by the alignment. The state at 100 us before now beats
    // the received one, and the state at 200 us before now then loses to it.
    x.ApplyState(1, StateAt(kNow - 200, 8.0f));
    EXPECT_EQ(x.received[1].transform.rows[3].x, 7.0f);
}

TEST_F(ExtrapolationFixture, AFutureStateWaitsUntilItsTimeEvenWhenTheClockRunsSlow)
{
    MakeRemote(4);
    // The age is -10,000 us, so alignment adds 6,666 us and the state falls due one whole step
    // after now.
    x.ReceiveState(4, StateAt(kNow + 10000, 55.0f));
    ASSERT_EQ(x.pendingCount, 1u);
    EXPECT_EQ(x.pending[0].state.time, kNow + kStepUs);
    // The latency is taken before the alignment, hence 10 ms ahead and not a whole step.
    EXPECT_EQ(x.lastLatencyMs, -10);
    x.Update(world);
    EXPECT_EQ(x.pendingCount, 1u) << "not yet due";
    // At 0.9 scale the clock never lands on the state's grid time, and the state must still apply.
    clock.scale = 0.9f;
    // The first advance leaves the clock 1,666 us short of the state's time; the second takes it
    // 13,334 us beyond, where a test for equality would have missed it.
    clock.timeUs += 15000;
    x.Update(world);
    EXPECT_EQ(x.pendingCount, 1u);
    clock.timeUs += 15000;
    x.Update(world);
    EXPECT_EQ(x.pendingCount, 0u);
    EXPECT_EQ(x.received[4].transform.rows[3].x, 55.0f);

    // A waiting state of a car that stopped being remote goes unapplied.
    x.ReceiveState(4, StateAt(clock.timeUs + 100000, 1.0f));
    // The waiting state is still in the future when the car stops being remote, so Update removes
    // it without waiting for its time.
    remote[4] = false;
    x.Update(world);
    EXPECT_EQ(x.pendingCount, 0u);
    EXPECT_EQ(x.received[4].transform.rows[3].x, 55.0f);
}

TEST_F(ExtrapolationFixture, ATwentySecondWaitingStateIsLost)
{
    MakeRemote(0);
    // All 22 states lie ahead of the clock and each carries its number as its position. The queue
    // holds 21, so number 20 is the last one kept and number 21 is turned away.
    for (uint32_t i = 0; i < 22; ++i)
        x.ReceiveState(0, StateAt(kNow + 100000 + i * kStepUs, float(i)));
    EXPECT_EQ(x.pendingCount, 21u);
    EXPECT_EQ(x.pending[20].state.transform.rows[3].x, 20.0f);
}

TEST_F(ExtrapolationFixture, ACarNearItsCopyBlendsAFarOneOrOneTurnedOverSnaps)
{
    const struct
    {
        float offset;
        bool upsideDown;
        float expected;
    } cases[] = {
        {1.0f, false, 0.85f}, // 15 % of the way
        {4.0f, false, 0.0f},  // beyond 3 m
        {1.0f, true, 0.0f},   // up axes opposed
    };
    for (const auto& c : cases)
    {
        // Each case needs a fresh body, copy and timer, as the update before it moved the car.
        SetUp();
        MakeRemote(3);
        // The copy is full and already at the present, so no extrapolation runs and the update
        // goes straight to the correction.
        x.simulated[3] = StateAt(kNow, 60.0f, 0.0f, true);
        bodies[3].position.x = 60.0f + c.offset;
        if (c.upsideDown)
        {
            // Up and forward are both turned round, which is a half turn about the x axis and
            // keeps the axes a proper rotation. The offset of 1 m is within the snap distance, so
            // only the axes can cause the snap.
            bodies[3].axisY = Vector4{0.0f, -1.0f, 0.0f, 0.0f};
            bodies[3].axisZ = Vector4{0.0f, 0.0f, -1.0f, 0.0f};
        }
        // A timer that is neither zero nor past the limit tells the outcomes apart: a blend clears
        // it, a snap leaves 0.3.
        x.correctionTimer[3] = 0.3f;
        x.Update(world);
        EXPECT_NEAR(bodies[3].position.x - 60.0f, c.expected, 1e-4f) << c.offset << " " << c.upsideDown;
        EXPECT_EQ(x.correctionTimer[3], c.expected == 0.0f ? 0.3f : 0.0f) << "a snap keeps the timer";
        EXPECT_EQ(bodies[3].IsInactive(), false);
    }
}

TEST_F(ExtrapolationFixture, ALaggingCopyLeavesTheCarAloneForHalfASecond)
{
    MakeRemote(5);
    // A partial copy more than a second old is not dead-reckoned, so it stays behind.
    x.simulated[5] = StateAt(kNow - 1200000, 100.0f);
    // The reset bit from Init is still set, so the first correction copies received over the copy;
    // keeping both equal leaves the copy where the test put it.
    x.received[5] = x.simulated[5];
    // Exactly 3 m from the copy: the squared distance of 9 is not above the limit, so the later
    // correction is a blend and not a snap.
    bodies[5].position.x = 103.0f;
    int32_t updates = 0;
    // The count of 100 ends the loop even if the timer should stop growing.
    while (x.correctionTimer[5] <= 0.5f && updates < 100)
    {
        x.Update(world);
        ++updates;
        ASSERT_EQ(bodies[5].position.x, 103.0f) << "left alone while lagging";
    }
    // Thirty steps of 1/60 s add up to about 0.5, and the limit itself still counts as waiting, so
    // float rounding decides whether one more update is needed.
    EXPECT_NEAR(updates, 31, 1) << "0.5 s of 1/60 s updates";
    x.Update(world);
    // One blend covers 15 % of the 3 m, which is 0.45 m.
    EXPECT_NEAR(bodies[5].position.x, 103.0f - 0.45f, 1e-4f) << "then corrected towards the copy";
}

TEST_F(ExtrapolationFixture, DeadReckoningRunsOnlyOnFreshPartialStates)
{
    MakeRemote(6);
    MakeRemote(7);
    remote[7] = true;
    x.simulated[6] = StateAt(kNow - 400000, 0.0f, 10.0f);
    x.simulated[7] = StateAt(kNow - 1200000, 0.0f, 10.0f);
    x.Update(world);
    // Twenty-four steps of 16,666 us cover 399,984 of the 400,000 us, so a twenty-fifth is taken
    // and the copy ends 16,650 us past now. It then counts as lagging, and Correct does not put it
    // back on the received state.
    EXPECT_GE(x.simulated[6].time, kNow);
    EXPECT_LT(x.simulated[6].time, kNow + kStepUs);
    // The expected distance is worked out from the time the copy really reached, so the overshoot
    // is part of it.
    EXPECT_NEAR(x.simulated[6].transform.rows[3].x,
                10.0f * float(x.simulated[6].time - (kNow - 400000)) / 1e6f, 1e-3f);
    EXPECT_EQ(x.simulated[7].time, kNow - 1200000) << "a state a second old or more is left alone";
    EXPECT_EQ(steps, 0u) << "partial states never step the physics";
}

TEST_F(ExtrapolationFixture, PhysicsExtrapolationStopsAfterThreeSteps)
{
    MakeRemote(2);
    // The full copy starts ten steps behind, more than the three rounds can make up.
    x.simulated[2] = StateAt(kNow - 10 * kStepUs, 40.0f, 6.0f, true);
    x.Update(world);
    EXPECT_EQ(steps, 3u);
    EXPECT_EQ(x.lastPhysicsIterations, 3);
    EXPECT_EQ(lastMask, 1u << 2);
    // Each iteration captures after its step and, still behind, integrates one more step.
    EXPECT_EQ(x.simulated[2].time, kNow - 4 * kStepUs);

    // Once at the present nothing more is stepped.
    steps = 0;
    SetUp();
    MakeRemote(2);
    // Two steps behind needs a single round: the physics step covers the first and AdvanceBy the
    // second.
    x.simulated[2] = StateAt(kNow - 2 * kStepUs, 40.0f, 6.0f, true);
    x.Update(world);
    EXPECT_EQ(steps, 1u);
    EXPECT_EQ(x.simulated[2].time, kNow);
}

TEST_F(ExtrapolationFixture, LocalAndAiCarsAreNeverTouched)
{
    x.RegisterCar(1, *cars[1]);
    // The copy lies far from the car at 20.5, so any correction would snap it and show at once.
    // The car is registered, and only the remote hook keeps it out.
    x.simulated[1] = StateAt(kNow, 500.0f, 0.0f, true);
    bodies[1].position.x = 20.5f;
    x.Update(world);
    EXPECT_EQ(bodies[1].position.x, 20.5f);
    EXPECT_EQ(steps, 0u);
}

// --- The private physics step -------------------------------------------------------------------

struct StepLog
{
    // One letter per stage hook, in the order of the calls. The node and edge hooks run many times
    // in a step and so have lists of their own.
    std::string stages;
    std::vector<StepVolume> volumes;
    std::vector<uint32_t> nodes;
    std::vector<uint8_t> kinds;
    uint32_t islandVehicles = 0;
};

TEST(VehicleWorldStepTest, TheStagesRunInOrderOverPaddedVolumesAndTheCarsJoints)
{
    RigidBody bodies[2][2];
    PointPairJoint joint{};
    joint.header.type = Joint::kTypePointPair;
    joint.header.id = 7;
    joint.header.bodyA = 11;
    joint.header.bodyB = 12;
    // The extra joints of a built car are its springs, records of the second pool.
    PointJoint spring{};
    spring.Init();
    std::unique_ptr<RaceCarPhysicsObject> cars[2] = {std::make_unique<RaceCarPhysicsObject>(),
                                                     std::make_unique<RaceCarPhysicsObject>()};
    for (int32_t c = 0; c < 2; ++c)
    {
        for (int32_t b = 0; b < 2; ++b)
        {
            bodies[c][b].Reset();
            // Gives 11 and 12 to the first car and 21 and 22 to the second, so a node in the log
            // names its car and body, and the joint's ends match the first car.
            bodies[c][b].index = uint32_t(10 * c + b + 11);
            cars[c]->bodies[b] = &bodies[c][b];
        }
        cars[c]->bodyCount = 2;
        cars[c]->mainBodyIndex = 0;
        cars[c]->chassisBody = &bodies[c][0];
        // The entry indices 30 and 31 differ from the slots 1 and 6, so a mix-up of the two would
        // show in the volumes.
        cars[c]->entryIndex = 30 + c;
    }
    // Car in slot 1: three shapes and a chassis shape; car in slot 6 asleep with one shape.
    PhysicsShape* fake = reinterpret_cast<PhysicsShape*>(&joint);
    cars[0]->shapes[0] = cars[0]->shapes[1] = cars[0]->shapes[4] = fake;
    // The count spans the gap at indices 2 and 3. Volumes carry the shape's index and not a
    // running number, which is why the third one is expected to name shape 4.
    cars[0]->shapeCount = 5;
    cars[0]->chassisShape = fake;
    cars[0]->joints[0] = &joint.header;
    cars[0]->jointCount = 1;
    cars[0]->extraJoints[0] = &spring.header;
    cars[0]->extraJointCount = 1;
    cars[1]->shapes[0] = fake;
    cars[1]->shapeCount = 1;
    bodies[1][0].SetInactive(true);
    // The asleep car's wheel spin must stay where it is: no handling step.
    AxisPairJoint axle{};
    axle.spin = KoMathVPU::Vector4Splat(-5.0f);
    cars[1]->axleJoints[0] = &axle;
    // The body turns at 3 while the axle's spin holds -5, so a spin taken anew from the body would
    // not still read -5.
    cars[1]->bodies[1]->angularVelocity = Vector4{3.0f, 0.0f, 0.0f, 0.0f};

    struct Context
    {
        RaceCarPhysicsObject* slots[8];
        StepLog log;
    } context{};
    // The context is zero-initialised, so the slots not filled here, among them slot 3, hold no
    // vehicle.
    context.slots[1] = cars[0].get();
    context.slots[6] = cars[1].get();
    VehicleStepCars stepCars;
    stepCars.context = &context;
    stepCars.vehicle = [](void* c, int32_t slot) { return static_cast<Context*>(c)->slots[slot]; };
    VehicleStepPhysics p;
    p.context = &context;
    p.resetVolumes = [](void* c) { static_cast<Context*>(c)->log.stages += "V"; };
    p.launchCollision =
        [](void* c, const StepVolume* v, uint32_t n, PhysicsObject* const*, uint32_t, const Vector4&)
    {
        static_cast<Context*>(c)->log.stages += "C";
        // The volumes are copied during the call because the test reads them after the step has
        // returned.
        static_cast<Context*>(c)->log.volumes.assign(v, v + n);
    };
    p.resetGraph = [](void* c) { static_cast<Context*>(c)->log.stages += "G"; };
    p.useNode = [](void* c, uint32_t body) { static_cast<Context*>(c)->log.nodes.push_back(body); };
    p.addEdge = [](void* c, uint8_t kind, uint16_t, uint16_t, uint16_t)
    { static_cast<Context*>(c)->log.kinds.push_back(kind); };
    p.finishCollision = [](void* c) { static_cast<Context*>(c)->log.stages += "E"; };
    p.sortContacts = [](void* c, const Vector4&) { static_cast<Context*>(c)->log.stages += "S"; };
    p.buildConstraints = [](void* c, const Vector4&, const Vector4&)
    { static_cast<Context*>(c)->log.stages += "B"; };
    p.buildIslands = [](void* c, PhysicsObject* const*, uint32_t n)
    {
        static_cast<Context*>(c)->log.stages += "I";
        static_cast<Context*>(c)->log.islandVehicles = n;
    };
    p.solve = [](void* c, const Vector4&, const Vector4&) { static_cast<Context*>(c)->log.stages += "O"; };

    alignas(128) uint8_t buffer[3072];
    LinearArena scratch;
    const Vector4 dt = KoMathVPU::Vector4Splat(1.0f / 60.0f);
    // The mask names slots 1, 3 and 6, one of them without a vehicle, to check that such a slot is
    // passed over.
    VehicleWorldStep(uint8_t((1u << 1) | (1u << 6) | (1u << 3)), stepCars, p, scratch, buffer, sizeof buffer,
                     dt, KoMathVPU::Vector4Splat(60.0f));
    // The graph is reset after the collision is launched and before it is finished; constraints
    // come after the sorted contacts, and the solver runs last, on the islands just built.
    EXPECT_EQ(context.log.stages, "VCGESBIO");
    // Four of the first car, one of the second, padded to eight.
    ASSERT_EQ(context.log.volumes.size(), 8u);
    EXPECT_EQ(context.log.volumes[0].entry, 30);
    EXPECT_EQ(context.log.volumes[2].shape, 4);
    EXPECT_EQ(context.log.volumes[3].shape, uint16_t(PhysicsObject::kMaxShapes)) << "the extra volume last";
    EXPECT_EQ(context.log.volumes[4].car, 6);
    for (size_t i = 5; i < 8; ++i)
        EXPECT_TRUE(context.log.volumes[i].IsEmpty()) << i;
    EXPECT_EQ(context.log.nodes, (std::vector<uint32_t>{11, 12, 21, 22})) << "the asleep car keeps its nodes";
    // The point-pair joint of the first pool, then the spring of the second.
    EXPECT_EQ(context.log.kinds, (std::vector<uint8_t>{2, 17}));
    EXPECT_EQ(context.log.islandVehicles, 2u) << "slot 3 maps to no vehicle";
    EXPECT_EQ(axle.spin.x, -5.0f) << "no handling for the asleep car";
    EXPECT_FALSE(scratch.IsValid()) << "the scratch arena is released";
}
// Edges name the island kinds of the records a car holds: the anti-roll joints in its joint list
// are axis records of the second pool (18), not first-pool joints, and its springs stay 17.
TEST(VehicleWorldStepTest, SecondPoolRecordsAreEdgesOfTheirOwnKinds)
{
    RigidBody body;
    body.Reset();
    body.index = 40;
    // With its main body asleep the car gets no handling step, which leaves the edges as the
    // matter of the test.
    body.SetInactive(true);
    RaceCarPhysicsObject car;
    car.bodies[0] = &body;
    car.bodyCount = 1;
    car.mainBodyIndex = 0;
    car.chassisBody = &body;
    AxisJoint antiRoll{};
    antiRoll.Init();
    PointJoint spring{};
    spring.Init();
    ThreeBodyJoint three{};
    three.Init();
    PointPairJoint strut{};
    strut.header.type = Joint::kTypePointPair;
    // The same record is also in the joint list below, yet a single edge of kind 18 is expected
    // for it.
    car.antiRollJoints[1] = &antiRoll;
    car.joints[0] = &strut.header;
    car.joints[1] = &antiRoll.header;
    car.jointCount = 2;
    car.extraJoints[0] = &spring.header;
    car.extraJoints[1] = &three.header;
    car.extraJointCount = 2;

    struct Context
    {
        RaceCarPhysicsObject* car;
        std::vector<uint8_t> kinds;
    } context{&car, {}};
    VehicleStepCars stepCars;
    stepCars.context = &context;
    stepCars.vehicle = [](void* c, int32_t slot)
    { return slot == 0 ? static_cast<Context*>(c)->car : nullptr; };
    // Only the edge hook is supplied; the others stay at their defaults, and the step has to run
    // with them so.
    VehicleStepPhysics p;
    p.context = &context;
    p.addEdge = [](void* c, uint8_t kind, uint16_t, uint16_t, uint16_t)
    { static_cast<Context*>(c)->kinds.push_back(kind); };
    alignas(128) uint8_t buffer[3072];
    LinearArena scratch;
    VehicleWorldStep(1u, stepCars, p, scratch, buffer, sizeof buffer, KoMathVPU::Vector4Splat(1.0f / 60.0f),
                     KoMathVPU::Vector4Splat(60.0f));
    // The joint list comes first, in order, with the point pair as 2 and the axis record as 18;
    // the extra joints follow, the point record as 17 and the three-body record as 19.
    EXPECT_EQ(context.kinds, (std::vector<uint8_t>{2, 18, 17, 19}));
}
} // namespace
