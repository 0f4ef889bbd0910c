#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"

namespace ai_recover_test
{
using ai_test::Fixture;

struct Recovering : Fixture
{
    Recovering()
    {
        const float xs[] = {40.0f, 40.0f};
        graph.Chain(xs, 2);
        ai->boundData = graph.data;
        // Competitor 2 in car 4 at the origin, facing +z, stopped; the road lies to its +x side.
        PlaceCar(2, 4, 0.0f, 0.0f);
        ai->AssignController(2, kAIFreeRoam, DefaultAIDriveRequest());
        controller().SetBehaviour(&controller().recover);
    }
    AIController& controller() { return ai->controllers[0]; }
    ai_test::FakeCar& car() { return world->cars[4]; }
    // One running frame of the module's controllers.
    void Frame(float dt = 0.25f) { ai->UpdateControllers(dt); }

    ai_test::Graph graph;
};

TEST(AIRecoverBehaviour, EnterStartsForwardWithTheTimerAtZero)
{
    Fixture f;
    AIRecoverBehaviour& r = f.ai->controllers[0].recover;
    r.timer = 2.0f;
    r.gasSign = -1.0f;
    r.bounced = 1;
    r.Enter(f.ai->controllers[3]);
    EXPECT_EQ(r.owner, &f.ai->controllers[3]);
    EXPECT_EQ(r.timer, 0.0f);
    EXPECT_EQ(r.gasSign, 1.0f);
    EXPECT_EQ(r.bounced, 0u);
}

TEST(AIRecoverBehaviour, TurnsTowardsTheRoadAndFlipsTheGasEveryThreeSeconds)
{
    Recovering t;
    AIController& c = t.controller();
    t.Frame();
    EXPECT_EQ(c.current, &c.recover);
    EXPECT_EQ(c.controlsWritten, 1u);
    EXPECT_EQ(c.controls.gas, 1.0f);
    EXPECT_EQ(c.controls.brake, 0.0f);
    // Heading +z, road towards +x: 0 x 1 - 1 x 1 < 0, so side -1; standing still counts as forward.
    EXPECT_EQ(c.controls.steering, -1.0f);
    EXPECT_EQ(c.controls.handbrake, 0.0f);
    EXPECT_EQ(c.controls.nitrous, 0.0f);
    // Past 3 s the sign flips: reverse on the brake pedal.
    for (int32_t i = 0; i < 12; ++i)
        t.Frame();
    EXPECT_FLOAT_EQ(c.recover.timer, 0.0f) << "13 x 0.25 s passed 3 s and restarted";
    EXPECT_EQ(c.controls.gas, 0.0f);
    EXPECT_EQ(c.controls.brake, 1.0f);
    // Rolling backwards flips the steering.
    t.car().view.velocity = {0.0f, 0.0f, -1.0f, 0.0f};
    t.Frame();
    EXPECT_EQ(c.controls.steering, 1.0f);
    // A road to the other side turns the other way.
    t.graph.data->nodes.Get()[0].x = -40.0f;
    t.graph.data->nodes.Get()[1].x = -40.0f;
    t.car().view.velocity = {};
    t.Frame();
    EXPECT_EQ(c.controls.steering, 1.0f);
}

TEST(AIRecoverBehaviour, AContactReversesAtOnceButNotAgainWithinASecond)
{
    Recovering t;
    AIController& c = t.controller();
    t.car().vehicle.inContactSet = 1;
    t.Frame(0.25f);
    EXPECT_EQ(c.recover.gasSign, -1.0f) << "pressed against a wall: reverse at once";
    EXPECT_EQ(c.recover.bounced, 1u);
    EXPECT_EQ(c.recover.timer, 0.0f);
    EXPECT_EQ(c.controls.brake, 1.0f);
    for (int32_t i = 0; i < 4; ++i)
    {
        t.Frame(0.25f);
        EXPECT_EQ(c.recover.gasSign, -1.0f) << i;
    }
    EXPECT_FLOAT_EQ(c.recover.timer, 1.0f);
    t.Frame(0.25f);
    EXPECT_EQ(c.recover.gasSign, 1.0f) << "past one second the flag clears and the contact counts again";
    EXPECT_EQ(c.recover.timer, 0.0f);
    t.car().vehicle.inContactSet = 0;
    for (int32_t i = 0; i < 5; ++i)
        t.Frame(0.25f);
    EXPECT_EQ(c.recover.bounced, 0u) << "cleared after a second";
    EXPECT_EQ(c.recover.gasSign, 1.0f);
}

TEST(AIRecoverBehaviour, GoesBackOnceAlignedAndMovingOrWithoutACar)
{
    Recovering t;
    AIController& c = t.controller();
    // Facing the road at 12 mph: aligned within 30 degrees and faster than 10 mph.
    t.car().view.forward = {1.0f, 0.0f, 0.2f, 0.0f};
    t.car().view.velocity = {12.0f * 0.44704f, 0.0f, 0.0f, 0.0f};
    t.Frame();
    EXPECT_EQ(c.current, &c.freeRoam);
    EXPECT_EQ(c.previous, &c.recover);
    EXPECT_EQ(c.controlsWritten, 0u);

    // Aligned but at 9 mph: still recovering.
    c.SetBehaviour(&c.recover);
    t.car().view.velocity = {9.0f * 0.44704f, 0.0f, 0.0f, 0.0f};
    t.Frame();
    EXPECT_EQ(c.current, &c.recover);
    // Fast but 40 degrees off: still recovering.
    t.car().view.forward = {std::cos(0.698f), 0.0f, std::sin(0.698f), 0.0f};
    t.car().view.velocity = {20.0f, 0.0f, 0.0f, 0.0f};
    t.Frame();
    EXPECT_EQ(c.current, &c.recover);

    // With two path points it aims at the second one instead of the nearest node.
    c.path.count = 2;
    c.path.points[1].x = 0.0f;
    c.path.points[1].z = 50.0f;
    t.car().view.forward = {0.0f, 0.0f, 1.0f, 0.0f};
    t.Frame();
    EXPECT_EQ(c.current, &c.freeRoam);

    // No vehicle this frame: straight back to the previous behaviour.
    c.SetBehaviour(&c.recover);
    t.car().hasVehicle = false;
    t.Frame();
    EXPECT_EQ(c.current, &c.freeRoam);
    EXPECT_EQ(c.previous, &c.recover);
    EXPECT_EQ(c.requested, 0u);
}

TEST(AIRecoverBehaviour, TheRecoverRequestComesAfterMoreThanFiveSecondsAndCoolsOffSlowly)
{
    Recovering t;
    AIController& c = t.controller();
    for (int32_t i = 0; i < 20; ++i)
    {
        t.Frame(0.25f);
        EXPECT_EQ(c.recoverRequested, 0u) << i;
    }
    EXPECT_FLOAT_EQ(c.recoverTimer, 5.0f) << "exactly 5 s is not yet more";
    t.Frame(0.25f);
    EXPECT_EQ(c.recoverRequested, 1u);
    EXPECT_EQ(c.recoverTimer, 0.0f);
    t.Frame(0.25f);
    EXPECT_EQ(c.recoverRequested, 0u) << "for one frame";
    // Outside recovery each second takes 0.25 s off, never below 0.
    c.SetBehaviour(&c.freeRoam);
    c.recoverTimer = 1.0f;
    t.Frame(1.0f);
    EXPECT_FLOAT_EQ(c.recoverTimer, 0.75f);
    t.Frame(4.0f);
    EXPECT_EQ(c.recoverTimer, 0.0f);
}

TEST(AIController, TimeOutsideIdleCountsOnlyWhileAnotherBehaviourIsCurrent)
{
    Fixture f;
    f.PlaceCar(1, 1, 0.0f, 0.0f);
    ASSERT_EQ(f.ai->AssignController(1, kAIIdle, DefaultAIDriveRequest()), 0);
    AIController& c = f.ai->controllers[0];
    f.ai->UpdateControllers(0.5f);
    EXPECT_EQ(c.timeOutsideIdle, 0.0f);
    c.SetBehaviour(&c.race);
    f.ai->UpdateControllers(0.5f);
    EXPECT_EQ(c.timeOutsideIdle, 0.5f);
    // Outputs are cleared at the start of every step.
    c.controls.gas = 1.0f;
    c.controls.weaponRequests[3] = 1;
    c.repositionRequested = 1;
    c.repositionSpeed = 3.0f;
    c.controlsWritten = 1;
    c.SetBehaviour(&c.idle);
    f.ai->UpdateControllers(0.5f);
    EXPECT_EQ(c.timeOutsideIdle, 0.5f);
    EXPECT_EQ(c.controls.gas, 0.0f);
    EXPECT_EQ(c.controls.weaponRequests[3], 0u);
    EXPECT_EQ(c.repositionRequested, 0u);
    EXPECT_EQ(c.repositionSpeed, 0.0f);
    EXPECT_EQ(c.controlsWritten, 0u);
    // Inactive controllers are not stepped.
    f.ai->controllers[1].controls.gas = 1.0f;
    f.ai->UpdateControllers(0.5f);
    EXPECT_EQ(f.ai->controllers[1].controls.gas, 1.0f);
}
} // namespace ai_recover_test
