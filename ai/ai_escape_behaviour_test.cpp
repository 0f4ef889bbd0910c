/*
 * Places one escaping AI car and one player car on a straight road and checks how the escape
 * behaviour picks its state, speed, swerves and controls. Most tests build an Escaping scene,
 * overwrite the behaviour's state, timers and parameter words, then either ask for a single
 * decision directly or run whole frames through the module. The order matters: the scene's
 * constructor enters the behaviour and so resets its fields, which means overrides have to come
 * after it. The last group calls the geometry helpers on hand-made snapshots with a slanted
 * heading, where an axis mix-up that +z hides would show.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"
#include "core/math/scalar.h"

namespace ai_escape_test
{
using ai_test::Fixture;
using Node = ai_test::Graph::RoadNode;
using Road = ai_test::Graph::Road;

// Metres per second in one mph. Car speeds are stored in m/s while the rules are stated in mph, so
// 60 mph becomes about 26.8.
constexpr float kMph = 0.44704f;

// The player at (0, 0) heading +z; the escaper `ahead` metres in front of it and `side` across,
// both on a straight road along +z.
struct Escaping : Fixture
{
    // Both speeds are in m/s and point along +z. A negative `ahead` puts the escaper behind the
    // player; a positive `side` is to the right.
    Escaping(float ahead = 20.0f, float ownSpeed = 40.0f, float playerSpeed = 40.0f, float side = 0.0f)
    {
        Node nodes[80];
        Road roads[79];
        for (int32_t i = 0; i < 80; ++i)
        {
            // Nodes lie 10 m apart from z = -100 to z = 690, so there is road behind both cars as
            // well as far in front of them.
            nodes[i] = {0.0f, 0.0f, 10.0f * float(i) - 100.0f, 0};
            // Each road joins a node to the one before it, so node 0 starts none and 80 nodes give
            // 79 roads.
            if (i > 0)
                roads[i - 1] = {int16_t(i - 1), int16_t(i)};
        }
        data = graph.Roads(nodes, 80, roads, 79);
        ai->boundData = data;
        // Slot 0 is the escaper and slot 1 the player; own(), player() and the world->local
        // setting below rely on this numbering.
        PlaceCar(0, 0, side, ahead).view.velocity = {0.0f, 0.0f, ownSpeed, 0.0f};
        PlaceCar(1, 1, 0.0f, 0.0f).view.velocity = {0.0f, 0.0f, playerSpeed, 0.0f};
        world->local = 1;
        EXPECT_EQ(ai->AssignController(0, kAIIdle, DefaultAIDriveRequest()), 0);
        // The controller is assigned as idle and then switched by hand, so that the escape is
        // current when the first update runs.
        c().SetBehaviour(&e());
        ai->UpdateControllers(0.0f); // the snapshots
        // The update may already have stepped the state and timers. Entering again puts them back
        // to their starting values, while the snapshots stay filled.
        c().SetBehaviour(&e());
    }
    AIController& c() { return ai->controllers[0]; }
    AIEscapeBehaviour& e() { return c().escape; }
    // The snapshots date from the last update. A change to the world is not seen through them
    // until another Frame has run.
    const AICarSnapshot& own() { return *ai->GetSnapshot(0); }
    const AICarSnapshot& player() { return *ai->GetSnapshot(1); }
    // Returns the chosen state without storing it, so a rule can be tested without advancing
    // timers or driving the car.
    uint32_t Next() { return e().NextState(*ai, own(), player()); }
    void Frame(float dt = 0.1f) { ai->UpdateControllers(dt); }

    ai_test::Graph graph;
    AIData* data = nullptr;
};

// Fills the fields with leftovers first, so the checks prove that entering clears them even when
// the same behaviour is already current.
TEST(AIEscape, EnterRunsWithFreshTimersAndADampedSteering)
{
    Escaping t;
    AIEscapeBehaviour& e = t.e();
    e.state = 5;
    e.swerveLeft = 2.0f;
    e.swerveDirection = 1.0f;
    e.hitTimer = 3.0f;
    e.runTime = 7.0f;
    t.c().path.count = 5;
    t.c().SetBehaviour(&e);
    EXPECT_EQ(e.state, 1u);
    EXPECT_EQ(e.pullAwayTimer, 0.0f);
    EXPECT_EQ(e.swerveInterval, 0.0f);
    EXPECT_EQ(e.swerveLeft, 0.0f);
    EXPECT_EQ(e.swerveDirection, 0.0f);
    EXPECT_EQ(e.hitTimer, 0.0f);
    EXPECT_EQ(e.stateTimer, 0.0f);
    EXPECT_EQ(e.runTime, 0.0f);
    EXPECT_EQ(e.hangBackTimer, 0.0f);
    EXPECT_EQ(e.weapons.owner, &t.c());
    EXPECT_EQ(e.steering.lateral.derivativeGain, 0.075f);
    EXPECT_EQ(e.steering.lateral.proportionalGain, 0.2f);
    EXPECT_EQ(e.steering.second.derivativeGain, 0.1f);
    EXPECT_EQ(t.c().path.count, 0);
}

TEST(AIEscape, TheEscapeStatesFollowTheirRules)
{
    struct Case
    {
        const char* what;
        uint32_t state;
        float ahead, side, ownMph, playerMph;
        // Words map onto the parameter arrays with fixed offsets: words[i] is word i + 2 and
        // limits[i] is word i + 5. Word 12 is therefore limits[7] and word 18 is limits[13].
        uint32_t mode; // word 3
        float stateTimer, hitTimer, pullAway, hangBack, outsideIdle;
        float word12, word13, word18;
        // One bit per weapon. The EMP cases use bit 6, and clearing it stands for the EMP having
        // been used.
        uint64_t ready;
        uint32_t next;
    };
    // Rows mostly come in pairs that differ in one input, so a failure points at one rule. In
    // state 1, for instance, 90 m ahead with word 18 at 80 breaks away to state 6, while FLT_MAX
    // switches that off even at 900 m. In state 2 a player 41 mph faster ends the pull-away, but
    // one 30 mph faster does not. In state 3 the slow player leads to the hold after 6 s of
    // hanging back, not after 4 s.
    const Case cases[] = {
        {"hold until it may run", 0, 20.0f, 0.0f, 60.0f, 60.0f, 0, 0.0f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f,
         FLT_MAX, 0, 1},
        {"hold, too soon", 0, 20.0f, 0.0f, 60.0f, 60.0f, 0, 0.0f, 3.0f, 0.0f, 0.0f, 3.0f, 4.0f, 2.0f, FLT_MAX,
         0, 0},
        {"hold, behind", 0, -20.0f, 0.0f, 60.0f, 60.0f, 0, 0.0f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f, FLT_MAX,
         0, 0},
        {"run", 1, 20.0f, 0.0f, 60.0f, 60.0f, 0, 0.0f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f, FLT_MAX, 0, 1},
        {"run, behind", 1, -20.0f, 0.0f, 60.0f, 60.0f, 0, 0.0f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f, FLT_MAX,
         0, 0},
        {"run, broken away", 1, 90.0f, 0.0f, 60.0f, 60.0f, 0, 0.0f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f, 80.0f,
         0, 6},
        {"run, word 18 not given", 1, 900.0f, 0.0f, 60.0f, 60.0f, 0, 0.0f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f,
         FLT_MAX, 0, 1},
        {"run, close ram", 1, 1.0f, 3.0f, 60.0f, 60.0f, 0, 1.5f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f, FLT_MAX,
         0, 5},
        {"run, close ram, mode 1", 1, 1.0f, 3.0f, 60.0f, 60.0f, 1, 1.5f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f,
         FLT_MAX, 0, 1},
        {"run, squeeze", 1, -3.0f, 3.0f, 60.0f, 60.0f, 0, 1.5f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f, FLT_MAX,
         0, 5},
        {"run, EMP chance", 1, 5.0f, 5.0f, 110.0f, 110.0f, 0, 0.0f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f,
         FLT_MAX, 1u << 6, 7},
        {"run, overtake, mode 3", 1, 5.0f, 5.0f, 125.0f, 125.0f, 3, 0.0f, 3.0f, 2.0f, 0.0f, 5.0f, 4.0f, 2.0f,
         FLT_MAX, 0, 2},
        {"run, overtake, mode 0", 1, 5.0f, 5.0f, 125.0f, 125.0f, 0, 0.0f, 3.0f, 2.0f, 0.0f, 5.0f, 4.0f, 2.0f,
         FLT_MAX, 0, 1},
        {"pull away, passed", 2, -1.0f, 0.0f, 60.0f, 60.0f, 0, 0.0f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f,
         FLT_MAX, 0, 3},
        {"pull away, player much faster", 2, 20.0f, 0.0f, 60.0f, 101.0f, 0, 0.0f, 3.0f, 0.0f, 0.0f, 5.0f,
         4.0f, 2.0f, FLT_MAX, 0, 3},
        {"pull away", 2, 20.0f, 0.0f, 60.0f, 90.0f, 0, 0.0f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f, FLT_MAX, 0,
         2},
        {"pulled away, slow player", 3, 20.0f, 0.0f, 60.0f, 45.0f, 0, 0.0f, 3.0f, 0.0f, 6.0f, 5.0f, 4.0f,
         2.0f, FLT_MAX, 0, 0},
        {"pulled away, slow player, soon", 3, 20.0f, 0.0f, 60.0f, 45.0f, 0, 0.0f, 3.0f, 0.0f, 4.0f, 5.0f,
         4.0f, 2.0f, FLT_MAX, 0, 3},
        {"pulled away, ram", 3, 1.0f, 3.0f, 60.0f, 60.0f, 0, 1.5f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f,
         FLT_MAX, 0, 4},
        {"ram after pulling, over", 4, 1.0f, 3.0f, 60.0f, 60.0f, 0, 0.6f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f,
         FLT_MAX, 0, 3},
        {"ram after pulling", 4, 1.0f, 3.0f, 60.0f, 60.0f, 0, 0.3f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f,
         FLT_MAX, 0, 4},
        {"ram from the run, hit lately", 5, 1.0f, 3.0f, 60.0f, 60.0f, 0, 0.3f, 1.0f, 0.0f, 0.0f, 5.0f, 4.0f,
         2.0f, FLT_MAX, 0, 0},
        {"ram from the run", 5, 1.0f, 3.0f, 60.0f, 60.0f, 0, 0.3f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f,
         FLT_MAX, 0, 5},
        {"broken away, caught up", 6, 70.0f, 0.0f, 60.0f, 60.0f, 0, 0.0f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f,
         80.0f, 0, 1},
        {"EMP chance, slow", 7, 5.0f, 5.0f, 45.0f, 110.0f, 0, 0.0f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f,
         FLT_MAX, 1u << 6, 1},
        {"EMP chance, used, 5 s on", 7, 5.0f, 5.0f, 110.0f, 110.0f, 0, 5.5f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f,
         2.0f, FLT_MAX, 0, 1},
        {"EMP chance, kept", 7, 5.0f, 5.0f, 110.0f, 110.0f, 0, 5.5f, 3.0f, 0.0f, 0.0f, 5.0f, 4.0f, 2.0f,
         FLT_MAX, 1u << 6, 7},
    };
    for (const Case& k : cases)
    {
        Escaping t(k.ahead, k.ownMph * kMph, k.playerMph * kMph, k.side);
        t.world->competitors[0].ready = k.ready;
        // A zero-length frame refreshes the module after the ready bits change without adding
        // time. It has to come before the overrides below, because a frame steps the state machine
        // itself.
        t.Frame(0.0f);
        AIEscapeBehaviour& e = t.e();
        e.state = k.state;
        e.stateTimer = k.stateTimer;
        e.hitTimer = k.hitTimer;
        e.pullAwayTimer = k.pullAway;
        e.hangBackTimer = k.hangBack;
        t.c().timeOutsideIdle = k.outsideIdle;
        t.c().parameters.words[1] = k.mode;
        t.c().parameters.limits[7] = k.word12;
        t.c().parameters.limits[8] = k.word13;
        t.c().parameters.limits[13] = k.word18;
        t.c().parameters.limits[2] = 1.0f; // word 7
        EXPECT_EQ(t.Next(), k.next) << k.what;
    }
}

TEST(AIEscape, LeavingThePulledAwayStateForTheHoldRestartsThePullAwayTimer)
{
    struct Case
    {
        uint32_t from;
        float playerMph;
        bool restarts;
    };
    // From state 3 with a slow player after 5 s of hanging back: to the hold, timer restarted.
    // From state 1 with the car behind: to the hold too, but the timer runs on.
    for (const Case& k : {Case{3, 45.0f, true}, Case{1, 45.0f, false}})
    {
        // State 3 needs the car in front with a slow player, state 1 needs it behind; each start
        // reaches the hold by its own rule.
        Escaping t(k.from == 3 ? 20.0f : -20.0f, 60.0f * kMph, k.playerMph * kMph);
        t.c().parameters.limits[7] = 0.0f; // word 12
        t.e().state = k.from;
        t.e().hangBackTimer = 6.0f;
        t.e().pullAwayTimer = 4.0f;
        t.c().timeOutsideIdle = 10.0f;
        // One frame makes one transition: the car is still in the hold afterwards, although its
        // wait under word 12 is already over.
        t.Frame();
        EXPECT_EQ(t.e().state, 0u) << k.from;
        if (k.restarts)
            EXPECT_EQ(t.e().pullAwayTimer, 0.0f);
        else
            EXPECT_FLOAT_EQ(t.e().pullAwayTimer, 4.1f);
    }
}

TEST(AIEscape, TheEscapeSpeedKeepsTheChaseClose)
{
    using ko::math::InverseLerpClamped;
    // Half the width of the throttle ramp. The factor falls from 1 at 5 mph below the target speed
    // to 0 at 5 mph above it, and is one half exactly on target.
    const float band = 5.0f * kMph;
    struct Case
    {
        const char* what;
        uint32_t state;
        float ahead, ownSpeed, playerSpeed;
        // The run aims below the player's speed by a margin that grows with speed and distance. At
        // 30 m/s, halfway between words 16 and 17, half of the 10 m/s margin applies: the target
        // is 25 and a car doing 25 gets 0.5. With the player at 10 m/s the target stays at the
        // least speed of 20, so the same car gets 0. In state 3 the target drops 0.1 m/s per metre
        // ahead and rises 0.3 per metre behind: 39 at 10 m ahead, 43 at 10 m behind, and not below
        // 50 mph.
        float expected;
    };
    // Words: 14 margin 10, 15 margin distance 50, 16 least speed 20, 17 full margin at 40, 19 30.
    const Case cases[] = {
        {"full margin, far", 1, 100.0f, 25.0f, 40.0f,
         1.0f - InverseLerpClamped(25.0f, 30.0f - band, 30.0f + band)},
        {"half margin by speed", 1, 100.0f, 25.0f, 30.0f,
         1.0f - InverseLerpClamped(25.0f, 25.0f - band, 25.0f + band)},
        {"margin by distance", 1, 30.0f, 25.0f, 40.0f,
         1.0f - InverseLerpClamped(25.0f, 40.0f - 10.0f / 50.0f * 25.0f - band,
                                   40.0f - 10.0f / 50.0f * 25.0f + band)},
        {"the least speed", 1, 100.0f, 25.0f, 10.0f,
         1.0f - InverseLerpClamped(25.0f, 20.0f - band, 20.0f + band)},
        {"broken away", 6, 100.0f, 25.0f, 40.0f,
         1.0f - InverseLerpClamped(25.0f, 30.0f - band, 30.0f + band)},
        {"hold", 0, 100.0f, 25.0f, 40.0f, 1.0f},
        {"pull away: hang back", 2, -12.0f, 25.0f, 40.0f, 1.0f},
        {"EMP chance: hang back close", 7, -4.0f, 25.0f, 40.0f, -1.0f},
        {"pulled away, ahead", 3, 10.0f, 30.0f, 40.0f, SpeedThrottle(40.0f - 10.0f * 10.0f * 0.01f, 30.0f)},
        {"pulled away, behind", 3, -10.0f, 30.0f, 40.0f, SpeedThrottle(40.0f + 30.0f * 10.0f * 0.01f, 30.0f)},
        {"pulled away, slow player", 3, 10.0f, 30.0f, 10.0f, SpeedThrottle(50.0f * kMph, 30.0f)},
    };
    for (const Case& k : cases)
    {
        Escaping t(k.ahead, k.ownSpeed, k.playerSpeed);
        t.e().state = k.state;
        float* w = t.c().parameters.limits;
        w[9] = 10.0f;  // 14
        w[10] = 50.0f; // 15
        w[11] = 20.0f; // 16
        w[12] = 40.0f; // 17
        w[14] = 30.0f; // 19
        EXPECT_NEAR(t.e().SpeedFactor(t.own(), t.player()), k.expected, 1e-4f) << k.what;
    }
}

// The mode compares the sides of the road the two cars are on. In these cases modes 2 and 4 swerve
// when the cars are on opposite sides, mode 3 when they share one, and modes 1 and 5 do not
// swerve.
TEST(AIEscape, SwervesByItsModeWhileTheRoadAheadIsClear)
{
    struct Case
    {
        uint32_t mode;
        float ownSide, playerSide; // across the road (x): + is the right of +z
        bool swerves;
    };
    const Case cases[] = {
        {1, 1.0f, 1.0f, false}, {2, 1.0f, -1.0f, true}, {3, 1.0f, 1.0f, true},  {3, 1.0f, -1.0f, false},
        {4, 1.0f, -1.0f, true}, {4, 1.0f, 1.0f, false}, {5, 1.0f, 1.0f, false},
    };
    for (const Case& k : cases)
    {
        Escaping t(20.0f, 30.0f, 30.0f, k.ownSide);
        // Moves the player after the scene was built; the next Frame brings the new position into
        // its snapshot.
        t.world->cars[1].view.position.x = k.playerSide;
        t.c().parameters.words[0] = k.mode;
        // Shorter than one 0.1 s frame, so the wait between swerves cannot hide whether the mode
        // allows one.
        t.c().parameters.limits[0] = 0.05f; // word 5: the interval
        t.c().parameters.limits[1] = 2.0f;  // word 6: the duration
        t.c().parameters.limits[7] = 1e9f;  // word 12: hold the state
        t.Frame();
        t.Frame();
        EXPECT_EQ(t.e().swerveLeft > 0.0f, k.swerves) << k.mode << " " << k.ownSide << " " << k.playerSide;
        if (k.swerves)
        {
            // To the right of +z is a negative offset: the swerve goes the other way.
            EXPECT_EQ(t.e().swerveDirection, 1.0f);
            // The time left is compared with its earlier value, not with 2 s, so the check does
            // not depend on which of the two frames began the swerve.
            const float before = t.e().swerveLeft;
            t.Frame();
            EXPECT_NEAR(t.e().swerveLeft, before - 0.1f, 1e-5f);
            // The interval does not build up during a swerve, so the wait for the next one cannot
            // pass while this one runs.
            EXPECT_EQ(t.e().swerveInterval, 0.0f);
        }
    }
}

// The frame that decides to turn still writes the escape's controls; the turn-around behaviour
// drives from the following frame on.
TEST(AIEscape, ATurnAroundAndTheFramesControlsComeTogether)
{
    // 10 m in front, 2 m to the left and at 130 mph: close enough and fast enough for the turn.
    Escaping t(10.0f, 130.0f * kMph, 100.0f * kMph, -2.0f);
    t.c().parameters.flag = 1;          // word 23
    t.c().parameters.limits[16] = 0.0f; // word 21
    t.e().runTime = 1.0f;
    t.Frame();
    AIController& c = t.c();
    EXPECT_EQ(c.current, &c.turnAround);
    EXPECT_EQ(c.previous, &c.escape);
    EXPECT_EQ(c.controlsWritten, 1u) << "the escape's controls of this frame";
    // The turn aims at the reverse of the +z heading, (0, -1). Negative zero compares equal to
    // zero, so its sign does not matter here.
    EXPECT_EQ(c.turnAround.headingX, -0.0f);
    EXPECT_EQ(c.turnAround.headingZ, -1.0f);
    EXPECT_EQ(std::fabs(c.turnAround.steering), 1.0f);
    t.Frame();
    EXPECT_EQ(c.controls.handbrake, 1.0f) << "the next frame is the turn's";

    for (float word23 : {0.0f, 1.0f})
    {
        Escaping slow(10.0f, 110.0f * kMph, 100.0f * kMph);
        slow.c().parameters.flag = uint8_t(word23);
        slow.c().parameters.limits[16] = 0.0f;
        slow.e().runTime = 1.0f;
        slow.Frame();
        EXPECT_EQ(slow.c().current, &slow.c().escape) << "below 120 mph, or not allowed";
    }
}

// The two passes differ only in the side of the player the car is on, so the nitrous value depends
// on that alone.
TEST(AIEscape, FullNitrousOnlyWhileNotAhead)
{
    for (float ahead : {-20.0f, 20.0f})
    {
        Escaping t(ahead, 20.0f, 30.0f);
        t.world->competitors[0].canBoost = false;
        // A wait of 1e9 s cannot be over, so the car that entered in state 1 falls back to the
        // hold within the frame, on either side of the player.
        t.c().parameters.limits[7] = 1e9f; // hold
        t.Frame();
        ASSERT_EQ(t.e().state, 0u);
        EXPECT_EQ(t.c().controls.gas, 1.0f);
        EXPECT_EQ(t.c().controls.nitrous, ahead <= 0.0f ? 1.0f : 0.0f) << ahead;
    }
}

TEST(AIEscape, AWornWheelDrivesWithoutTheCorneringLimit)
{
    // Static because the lambda below captures nothing and can only reach storage that outlives
    // the scope.
    static float wheels[4] = {3.0f, 3.0f, 3.0f, 3.0f};
    for (float worn : {3.0f, 1.5f})
    {
        Escaping t(20.0f, 90.0f * kMph, 90.0f * kMph, 5.0f);
        // Only one wheel is lowered, which shows that a single worn wheel is enough to lift the
        // limit.
        wheels[2] = worn;
        t.ai->links.getWheelValues = [](int32_t, float out[4])
        {
            for (int i = 0; i < 4; ++i)
                out[i] = wheels[i];
            return true;
        };
        t.c().parameters.limits[7] = 1e9f;
        // A pure gain of 0.2 makes the steering easy to follow: 5 m off the path times 0.2 is 1.0,
        // full lock.
        t.e().steering.lateral.Initialise(0.2f, 0.0f, 0.0f, 10.0f, 10.0f);
        t.Frame(0.25f);
        // 5 m off the path above 80 mph: full lock, which limits the throttle unless a wheel is
        // worn (mode word 2).
        const bool limited = t.e().steering.throttleLimitedTime > 0.0f;
        EXPECT_EQ(limited, worn >= 2.0f) << worn;
        EXPECT_EQ(t.c().current, &t.c().escape);
    }
}

// A car without a simulated vehicle cannot be steered by controls, so the escape passes it to the
// unsimulated drive in the same frame, along with its speed cap.
TEST(AIEscape, WithoutABodyItHandsOverWithWord19AsTheCap)
{
    Escaping t;
    t.c().parameters.limits[14] = 23.0f;
    t.world->cars[0].hasVehicle = false;
    t.Frame();
    EXPECT_EQ(t.c().current, &t.c().unsimulatedDrive);
    EXPECT_EQ(t.c().unsimulatedDrive.aheadCap, 23.0f);
}
} // namespace ai_escape_test

namespace ai_escape_geometry_test
{
constexpr float kMph = 0.44704f;

// Builds a snapshot without a module or a road. The heading may have any length except zero, since
// it is divided by its length: (3, 4) becomes (0.6, 0.8).
AICarSnapshot At(float x, float z, float hx, float hz, float speed)
{
    AICarSnapshot s = {};
    const float l = std::sqrt(hx * hx + hz * hz);
    hx /= l;
    hz /= l;
    s.position = {x, 1.0f, z, 1.0f};
    s.forward = {hx, 0.0f, hz, 0.0f};
    s.flatHeading[0] = hx;
    s.flatHeading[1] = hz;
    s.velocity = {hx * speed, 0.0f, hz * speed, 0.0f};
    return s;
}

TEST(AIEscapeGeometry, AheadAndTheTestsHoldOnAnyHeading)
{
    // The player at (100, -40) heading along (3, 4)/5; the car 10 m ahead of it and 4 m to its
    // right (x grows to the right of the heading's left-hand normal (-4, 3)/5).
    const AICarSnapshot player = At(100.0f, -40.0f, 3.0f, 4.0f, 30.0f);
    // The right of heading (0.6, 0.8) is (0.8, -0.6). Ten metres forward and four right of (100,
    // -40) gives (109.2, -34.4).
    const float ax = 100.0f + 10.0f * 0.6f + 4.0f * 0.8f, az = -40.0f + 10.0f * 0.8f - 4.0f * 0.6f;
    const AICarSnapshot own = At(ax, az, 3.0f, 4.0f, 30.0f);
    // The offset (9.2, 5.6) projected on the heading is 5.52 + 4.48 = 10, so the sideways 4 m adds
    // nothing to the distance ahead.
    EXPECT_NEAR(AIEscape::Ahead(own, player), 10.0f, 1e-4f);
    EXPECT_NEAR(AIEscape::GroundDistance(own, player), std::sqrt(116.0f), 1e-4f);
    EXPECT_NEAR(AIEscape::HangBackGap(At(100.0f - 6.0f * 0.6f, -40.0f - 6.0f * 0.8f, 3, 4, 30), player),
                -0.6f, 1e-4f);
    // Ram steering: the player 4 m to the car's left-behind gives 0.2 x 4 to the left.
    EXPECT_NEAR(AIEscape::RamSteering(own, player), 0.8f, 1e-4f);
    // The close ram test: alongside within 3.5 m ahead.
    const AICarSnapshot beside =
        At(100.0f + 3.0f * 0.6f + 4.0f * 0.8f, -40.0f + 3.0f * 0.8f - 4.0f * 0.6f, 3, 4, 30);
    EXPECT_TRUE(AIEscape::CloseRam(beside, player));
    // The same 4 m to the side but 10 m ahead, so it is the distance along the heading that rules
    // the ram out.
    EXPECT_FALSE(AIEscape::CloseRam(own, player));
    // The turn-around: in front along the player's forward, fast and within 30 m, not at 40 m.
    for (float ahead : {20.0f, 40.0f})
    {
        ai_test::Fixture f;
        AIController& c = f.ai->controllers[0];
        // The controller is set up directly, without being assigned through the module; the test
        // passes its own snapshots, so no update is needed.
        c.Construct(0);
        c.parameters.flag = 1;
        c.parameters.limits[16] = 0.0f;
        c.SetBehaviour(&c.escape);
        // Entering the escape clears runTime, so it has to be set after SetBehaviour.
        c.escape.runTime = 1.0f;
        const AICarSnapshot fast =
            At(100.0f + ahead * 0.6f + 2.0f * 0.8f, -40.0f + ahead * 0.8f - 2.0f * 0.6f, 3, 4, 130.0f * kMph);
        float steer = 0.0f;
        EXPECT_EQ(c.escape.TurnAroundTest(fast, player, steer), ahead < 30.0f) << ahead;
        if (ahead < 30.0f)
        {
            // Checked only for an accepted turn. The car is 2 m to the right of the player's line,
            // which gives the negative steering sign.
            EXPECT_EQ(steer, -1.0f) << "to the right of the player's line";
        }
    }
}
} // namespace ai_escape_geometry_test
