/*
 * Checks the group escape's state changes, speed limits, nitrous and handover with two cars on a
 * long straight road. Group builds the scene, with the racer as competitor 0 and the player as
 * competitor 1. The rule tests set state, timers and parameters by hand and call NextState or
 * SpeedFactor directly, while the nitrous and handover tests run a whole update. Both functions
 * read snapshots, so a change to the fake world has no effect on them until UpdateControllers has
 * run again.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"
#include "core/math/scalar.h"

namespace ai_group_escape_test
{
using ai_test::Fixture;
using Node = ai_test::Graph::RoadNode;
using Road = ai_test::Graph::Road;

constexpr float kMph = 0.44704f;

// The count lives in a function-local static because the callback that reads it captures nothing.
// It outlasts a single test, which is why Group sets it back to 0.
int32_t& StatusCount()
{
    static int32_t count = 0;
    return count;
}

// The player at z = 0 heading +z; the group racer `ahead` metres in front of it, `side` across.
struct Group : Fixture
{
    Group(float ahead = 20.0f, float ownSpeed = 40.0f, float playerSpeed = 40.0f, float side = 0.0f)
    {
        Node nodes[80];
        Road roads[79];
        // Eighty nodes 10 m apart run from z = -100 to z = 690, so there is road under every
        // distance the tests use, both behind the player and ahead.
        for (int32_t i = 0; i < 80; ++i)
        {
            nodes[i] = {0.0f, 0.0f, 10.0f * float(i) - 100.0f, 0};
            if (i > 0)
                roads[i - 1] = {int16_t(i - 1), int16_t(i)};
        }
        data = graph.Roads(nodes, 80, roads, 79);
        ai->boundData = data;
        PlaceCar(0, 0, side, ahead).view.velocity = {0.0f, 0.0f, ownSpeed, 0.0f};
        PlaceCar(1, 1, 0.0f, 0.0f).view.velocity = {0.0f, 0.0f, playerSpeed, 0.0f};
        // Makes competitor 1 the local one, the car that Update takes as the player.
        world->local = 1;
        StatusCount() = 0;
        ai->links.getStatusCount = [] { return StatusCount(); };
        EXPECT_EQ(ai->AssignController(0, kAIIdle, DefaultAIDriveRequest()), 0);
        c().SetBehaviour(&g());
        // A step of 0 fills the snapshots without moving any of the behaviour's timers.
        ai->UpdateControllers(0.0f); // the snapshots
    }
    AIController& c() { return ai->controllers[0]; }
    AIGroupEscapeBehaviour& g() { return c().groupEscape; }
    const AICarSnapshot& own() { return *ai->GetSnapshot(0); }
    const AICarSnapshot& player() { return *ai->GetSnapshot(1); }
    uint32_t Next() { return g().NextState(*ai, own(), player()); }

    ai_test::Graph graph;
    AIData* data = nullptr;
};

TEST(AIGroupEscape, EnterAndResetClearTheirState)
{
    Group t;
    AIGroupEscapeBehaviour& g = t.g();
    g.state = 3;
    g.hitFree = 2.0f;
    g.runTime = 9.0f;
    g.stateTimer = 1.0f;
    g.routeEnd = 1;
    // Reset forgets the route end but leaves the state at 3; Enter is what starts the behaviour
    // over.
    g.Reset();
    EXPECT_EQ(g.routeEnd, 0u);
    EXPECT_EQ(g.state, 3u);
    g.Enter(t.c());
    EXPECT_EQ(g.state, 0u);
    EXPECT_EQ(g.hitFree, 0.0f);
    EXPECT_EQ(g.runTime, 0.0f);
    EXPECT_EQ(g.stateTimer, 0.0f);
    EXPECT_EQ(g.weapons.owner, &t.c());
}

TEST(AIGroupEscape, WaitsForTheGroupAndForGoodWithMinusOne)
{
    // Reaching the wanted count is enough, as 3 of 3 shows, and a wanted count of 0 starts at
    // once. With -1 even eight cars do not start the run.
    const struct
    {
        int32_t word22, count;
        uint32_t next;
    } cases[] = {{-1, 0, 0}, {-1, 8, 0}, {3, 2, 0}, {3, 3, 1}, {3, 7, 1}, {0, 0, 1}};
    for (const auto& k : cases)
    {
        Group t;
        t.c().parameters.lastIndex = k.word22;
        StatusCount() = k.count;
        EXPECT_EQ(t.Next(), k.next) << k.word22 << " " << k.count;
    }
}

TEST(AIGroupEscape, TheRunStateDropsBackRamsOrWaitsForAnEmpChance)
{
    struct Case
    {
        const char* what;
        float ahead, side, ownMph, playerMph;
        uint32_t word3;
        float stateTimer, outsideIdle;
        uint64_t active, ready;
        uint32_t flags;
        uint32_t next;
    };
    // The ram rows have the racer 1 m ahead and 3 m across at equal speed, about 3.2 m apart and
    // inside the ram window. The last row meets the EMP conditions too, but being 6 m behind wins
    // because it is tested later.
    const Case cases[] = {
        {"running", 20.0f, 0.0f, 80.0f, 80.0f, 2, 0.5f, 10.0f, 0, 0, 0, 1},
        {"overdrive on", 20.0f, 0.0f, 80.0f, 80.0f, 2, 0.5f, 10.0f, 1u << 5, 0, 0, 2},
        {"behind the player", -6.0f, 0.0f, 80.0f, 80.0f, 2, 0.5f, 10.0f, 0, 0, 0, 2},
        {"hit by an EMP", 20.0f, 0.0f, 80.0f, 80.0f, 2, 0.5f, 10.0f, 0, 0, AICarSnapshot::kHitByEmp, 2},
        {"early in the run", 20.0f, 0.0f, 80.0f, 80.0f, 2, 0.5f, 4.0f, 0, 0, 0, 2},
        {"player alongside: ram", 1.0f, 3.0f, 80.0f, 80.0f, 2, 1.5f, 10.0f, 0, 0, 0, 3},
        {"alongside, too soon", 1.0f, 3.0f, 80.0f, 80.0f, 2, 0.5f, 10.0f, 0, 0, 0, 1},
        {"alongside, mode 0", 1.0f, 3.0f, 80.0f, 80.0f, 0, 1.5f, 10.0f, 0, 0, 0, 1},
        {"alongside, mode 1", 1.0f, 3.0f, 80.0f, 80.0f, 1, 1.5f, 10.0f, 0, 0, 0, 1},
        {"EMP chance", 5.0f, 5.0f, 110.0f, 110.0f, 0, 0.5f, 10.0f, 0, 1u << 6, 0, 4},
        {"EMP chance, but behind", -6.0f, 5.0f, 110.0f, 110.0f, 0, 0.5f, 10.0f, 0, 1u << 6, 0, 2},
    };
    for (const Case& k : cases)
    {
        Group t(k.ahead, k.ownMph * kMph, k.playerMph * kMph, k.side);
        t.world->competitors[0].weaponActive = k.active;
        t.world->competitors[0].ready = k.ready;
        // Of the snapshot flags a row can ask for just the EMP one, which has to be set at its
        // source in the fake competitor.
        t.world->competitors[0].emp = (k.flags & AICarSnapshot::kHitByEmp) != 0;
        t.ai->UpdateControllers(0.0f);
        // Set after the update above, because that update runs the behaviour itself and may change
        // its state and timers.
        t.g().state = 1;
        t.g().stateTimer = k.stateTimer;
        t.c().timeOutsideIdle = k.outsideIdle;
        t.c().parameters.words[1] = k.word3;
        EXPECT_EQ(t.Next(), k.next) << k.what;
    }
}

TEST(AIGroupEscape, BackFromDroppingOnlyWithWord13AndFromRammingSoon)
{
    struct Case
    {
        const char* what;
        uint32_t state;
        float ahead, word13, hitFree, stateTimer, outsideIdle;
        uint32_t next;
    };
    // FLT_MAX stands for a parameter not given. It keeps a dropped-back car from running again and
    // ends a ram at the next check, as the required time then exceeds any hit-free time.
    const Case cases[] = {
        {"word 13 not given", 2, 20.0f, FLT_MAX, 100.0f, 0.0f, 10.0f, 2},
        {"hit-free long enough", 2, 20.0f, 2.0f, 2.5f, 0.0f, 10.0f, 1},
        {"not yet hit-free", 2, 20.0f, 2.0f, 1.5f, 0.0f, 10.0f, 2},
        {"still behind", 2, -6.0f, 2.0f, 2.5f, 0.0f, 10.0f, 2},
        {"ram, word 13 not given", 3, 1.0f, FLT_MAX, 0.1f, 0.1f, 10.0f, 2},
        {"ram holding", 3, 1.0f, 0.0f, 0.1f, 0.1f, 10.0f, 3},
        {"ram over", 3, 1.0f, 0.0f, 0.1f, 0.6f, 10.0f, 2},
    };
    for (const Case& k : cases)
    {
        Group t(k.ahead, 80.0f * kMph, 80.0f * kMph, 3.0f);
        t.g().state = k.state;
        t.g().hitFree = k.hitFree;
        t.g().stateTimer = k.stateTimer;
        t.c().timeOutsideIdle = k.outsideIdle;
        // GetParameter(13) reads this entry; parameters 14 and 16 sit in entries 9 and 11 in the
        // same way.
        t.c().parameters.limits[8] = k.word13;
        EXPECT_EQ(t.Next(), k.next) << k.what;
    }
    // The EMP chance ends 5 s after the weapon is used up, or below 50 mph.
    Group emp(5.0f, 110.0f * kMph, 110.0f * kMph, 5.0f);
    // No weapon is ready in this scene, so 5.5 s in the state is past the limit of 5 and the car
    // goes back to running.
    emp.g().state = 4;
    emp.g().stateTimer = 5.5f;
    EXPECT_EQ(emp.Next(), 1u);
    emp.world->competitors[0].ready = 1u << 6;
    emp.ai->UpdateControllers(0.0f);
    // The weapon is ready now, so the same 5.5 s no longer ends the state.
    EXPECT_EQ(emp.Next(), 4u);
    Group slow(5.0f, 49.0f * kMph, 110.0f * kMph, 5.0f);
    slow.g().state = 4;
    // The timer has not run here, so 49 mph, just under the limit of 50, is what ends the state.
    EXPECT_EQ(slow.Next(), 1u);
}

TEST(AIGroupEscape, TheWaitAndRunSpeedRules)
{
    using ko::math::InverseLerpClamped;
    struct Case
    {
        const char* what;
        uint32_t state;
        float ahead, ownSpeed, playerSpeed;
        int32_t word22, count;
        uint32_t word3;
        float word14, word16;
        float expected;
    };
    const float band = 5.0f * kMph;
    // In the run rows the gap is the distance less 10. At 60 m it is 50 and halves the margin; at
    // 210 m it is 200 and the margin stays whole. There the desired speed is 50 - 22.352 = 27.648,
    // and at 30 the racer is already above the band, so its limit is 0.
    const Case cases[] = {
        {"wait, behind", 0, -10.0f, 30.0f, 30.0f, -1, 0, 0, 10.0f, 20.0f, 1.0f},
        {"wait, slow", 0, 120.0f, 10.0f, 30.0f, -1, 0, 0, 10.0f, 20.0f, 1.0f},
        {"wait, near", 0, 90.0f, 30.0f, 30.0f, -1, 0, 0, 10.0f, 20.0f, 1.0f},
        {"wait, halfway", 0, 125.0f, 30.0f, 30.0f, -1, 0, 0, 10.0f, 20.0f, 0.5f},
        {"wait, far", 0, 160.0f, 30.0f, 30.0f, -1, 0, 0, 10.0f, 20.0f, 0.0f},
        {"wait, two missing", 0, 205.0f, 30.0f, 30.0f, 4, 2, 0, 10.0f, 20.0f, 0.5f},
        // Run ahead of the player: 50 mph of margin, scaled by the gap within 100 m.
        {"run, far ahead", 1, 210.0f, 30.0f, 50.0f, -1, 0, 0, 10.0f, 5.0f,
         1.0f - InverseLerpClamped(30.0f, 50.0f - 50.0f * kMph - band, 50.0f - 50.0f * kMph + band)},
        {"run, 60 m ahead", 1, 60.0f, 30.0f, 50.0f, -1, 0, 0, 10.0f, 5.0f,
         1.0f - InverseLerpClamped(30.0f, 50.0f - 50.0f * kMph * 0.5f - band,
                                   50.0f - 50.0f * kMph * 0.5f + band)},
        {"run, behind: word 14", 1, -60.0f, 30.0f, 50.0f, -1, 0, 0, 10.0f, 5.0f,
         1.0f - InverseLerpClamped(30.0f, 50.0f - 10.0f * 0.5f - band, 50.0f - 10.0f * 0.5f + band)},
        {"run, the least speed", 1, 210.0f, 30.0f, 20.0f, -1, 0, 0, 10.0f, 40.0f,
         1.0f - InverseLerpClamped(30.0f, 40.0f - band, 40.0f + band)},
        {"run, mode 1", 1, 60.0f, 30.0f, 50.0f, -1, 0, 1, 10.0f, 5.0f,
         SpeedThrottle(50.0f - 10.0f * 0.5f, 30.0f)},
        {"drop back", 2, -60.0f, 30.0f, 50.0f, -1, 0, 0, 10.0f, 5.0f, 1.0f},
        {"EMP chance: hang back", 4, -7.5f, 30.0f, 50.0f, -1, 0, 0, 10.0f, 5.0f, 0.0f},
    };
    for (const Case& k : cases)
    {
        // The cars are in line, so the distance between them equals the size of the ahead value.
        Group t(k.ahead, k.ownSpeed, k.playerSpeed);
        t.g().state = k.state;
        t.c().parameters.lastIndex = k.word22;
        StatusCount() = k.count;
        t.c().parameters.words[1] = k.word3;
        t.c().parameters.limits[9] = k.word14;
        t.c().parameters.limits[11] = k.word16;
        EXPECT_NEAR(t.g().SpeedFactor(*t.ai, t.own(), t.player()), k.expected, 1e-4f) << k.what;
    }
}

TEST(AIGroupEscape, NitrousWhileRunningNeedsAMuchFasterPlayerFarBehind)
{
    struct Case
    {
        const char* what;
        float ahead, playerMph;
        bool nitrous;
    };
    // The racer at 40 mph on a straight; running (state 1) with full gas.
    const Case cases[] = {
        {"player 30 mph faster, 40 m back", 40.0f, 70.0f, true},
        {"player 20 mph faster", 40.0f, 60.0f, false},
        {"player 30 mph faster, 20 m back", 20.0f, 70.0f, false},
    };
    for (const Case& k : cases)
    {
        Group t(k.ahead, 40.0f * kMph, k.playerMph * kMph);
        // Below 5 s outside idle the run state would drop back, where full gas alone is enough for
        // nitrous.
        t.c().timeOutsideIdle = 10.0f;
        t.c().parameters.limits[9] = -50.0f; // a margin that keeps the gas full
        t.c().parameters.limits[11] = 0.0f;
        t.g().state = 1;
        t.ai->UpdateControllers(0.1f);
        // State and gas are checked first, so a failure on nitrous cannot come from a changed
        // state or from gas held back.
        ASSERT_EQ(t.g().state, 1u) << k.what;
        ASSERT_EQ(t.c().controls.gas, 1.0f) << k.what;
        EXPECT_EQ(t.c().controls.nitrous, k.nitrous ? 1.0f : 0.0f) << k.what;
    }
    // Waiting with full gas: nitrous.
    Group wait(-10.0f, 40.0f * kMph, 40.0f * kMph);
    // Behind the player the waiting factor is 1, and in this state full gas is enough: the speeds
    // are equal and the player is just 10 m away.
    wait.ai->UpdateControllers(0.1f);
    EXPECT_EQ(wait.g().state, 0u);
    EXPECT_EQ(wait.c().controls.gas, 1.0f);
    EXPECT_EQ(wait.c().controls.nitrous, 1.0f);
}

TEST(AIGroupEscape, WithoutABodyItHandsOverWithTheLeastSpeedAsTheCap)
{
    Group t;
    t.c().parameters.limits[11] = 17.0f;
    // Without a vehicle the car does not count as simulated, so Update hands over before it looks
    // at the route or the player.
    t.world->cars[0].hasVehicle = false;
    t.ai->UpdateControllers(0.1f);
    EXPECT_EQ(t.c().current, &t.c().unsimulatedDrive);
    EXPECT_EQ(t.c().unsimulatedDrive.aheadCap, 17.0f);
    // The handover sets the ahead cap alone; the behind cap keeps the value that means no limit.
    EXPECT_EQ(t.c().unsimulatedDrive.behindCap, FLT_MAX);
}
} // namespace ai_group_escape_test
