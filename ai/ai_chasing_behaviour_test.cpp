/*
 * Runs the chasing behaviour of the AI module against a fake world: one fixture holds a cop behind
 * a racer on a straight road, the other a longer road where the cop may jump ahead and wait. A
 * test sets positions, flags or the mode by hand, calls a frame, and reads back the controller's
 * fields, its controls and the commands posted to the game-logic inbox. The fake cars keep the
 * place they were given, so distances stay exact however many frames run. The order matters: a
 * frame comes first so that a target is chosen, and only then is a mode or timer forced for the
 * frame under test.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_commands.h"

namespace ai_chasing_test
{
using ai_test::Fixture;
using Node = ai_test::Graph::RoadNode;
using Road = ai_test::Graph::Road;

constexpr float kMph = 0.44704f;

// A straight road along +z; cop 0 (car 0) at z = 5 chasing racer 1 (car 1) `gap` metres ahead, both
// heading +z. The game-logic inbox is one of the test's own.
struct Chasing : Fixture
{
    // Builds the world before AssignController, because the controller needs its road data, cars
    // and links in place. The cop stays at z = 5, so with the default gap the racer stands at z =
    // 25; tests that move a car give absolute z values, not gaps.
    explicit Chasing(float gap = 20.0f, float copSpeed = 30.0f, float targetSpeed = 30.0f)
    {
        Node nodes[120];
        Road roads[119];
        for (int32_t i = 0; i < 120; ++i)
        {
            // Nodes lie 10 m apart from z = -200 to z = 990, and road i - 1 joins node i - 1 to
            // node i, so there is road both behind and ahead of the cars.
            nodes[i] = {0.0f, 0.0f, 10.0f * float(i) - 200.0f, 0};
            if (i > 0)
                roads[i - 1] = {int16_t(i - 1), int16_t(i)};
        }
        data = graph.Roads(nodes, 120, roads, 119);
        ai->boundData = data;
        PlaceCar(0, 0, 0.0f, 5.0f).view.velocity = {0.0f, 0.0f, copSpeed, 0.0f};
        world->competitors[0].cop = true;
        PlaceCar(1, 1, 0.0f, 5.0f + gap).view.velocity = {0.0f, 0.0f, targetSpeed, 0.0f};
        // The slot is global, so the old inbox is kept for the destructor. When several fixtures
        // live in one test, the newest receives the events, and destruction in reverse order puts
        // the earlier inboxes back one by one.
        savedInbox = GetModuleDirectory().GetInboxSlot(InboxSlot::GameLogic);
        GetModuleDirectory().SetInboxSlot(InboxSlot::GameLogic, inbox.get());
        // Static so that the lambda below can read it without a capture. All fixtures therefore
        // share one clock, and building another sets it back to 0.
        static uint64_t clock = 0;
        clockUs = &clock;
        clock = 0;
        ai->links.getGameClockUs = [] { return clock; };
        // The returned value is the controller's slot, which c() relies on being 0.
        EXPECT_EQ(ai->AssignController(0, kAIChasing, DefaultAIDriveRequest()), 0);
    }
    ~Chasing() { GetModuleDirectory().SetInboxSlot(InboxSlot::GameLogic, savedInbox); }
    AIController& c() { return ai->controllers[0]; }
    AIChasingBehaviour& chase() { return c().chasing; }
    void Frame(float dt = 0.1f) { ai->UpdateControllers(dt); }
    ai_test::FakeCar& Car(int32_t car) { return world->cars[car]; }
    // The events posted so far, in order: {chaser, target, id}.
    std::vector<PlaySpeechCommand> Events() const
    {
        // Decodes copies and leaves the inbox as it was, so repeated calls return the whole
        // history and tests compare counts before and after a step.
        std::vector<PlaySpeechCommand> out;
        for (int32_t i = 0; i < inbox->GetCount(); ++i)
        {
            const RecordEntry& e = inbox->GetEntry(i);
            EXPECT_EQ(e.size, sizeof(PlaySpeechCommand));
            PlaySpeechCommand command;
            std::memcpy(&command, e.data, sizeof command);
            out.push_back(command);
        }
        return out;
    }

    ai_test::Graph graph;
    AIData* data = nullptr;
    std::unique_ptr<ModuleCommandBufferStorage<64, 8192>> inbox =
        std::make_unique<ModuleCommandBufferStorage<64, 8192>>();
    void* savedInbox = nullptr;
    uint64_t* clockUs = nullptr;
};

TEST(AIChasing, EnterStartsPursuingWithNoTargetAndAnEmptyPath)
{
    Chasing t;
    AIChasingBehaviour& ch = t.chase();
    // Fills the fields with values that differ from the expected ones, so the checks below prove
    // that entering resets them and not that they happened to start that way. Note that ramTimer
    // restarts at 6 and engaged at 1, not at 0.
    ch.mode = 4;
    ch.modeTimer = 3.0f;
    ch.target = 2;
    ch.engaged = 0;
    ch.ramTimer = 1.0f;
    ch.eventTarget = 5;
    ch.reportState = 3;
    t.c().path.count = 9;
    t.c().SetBehaviour(&ch);
    EXPECT_EQ(ch.mode, 1u);
    EXPECT_EQ(ch.modeTimer, 0.0f);
    EXPECT_EQ(ch.target, -1);
    EXPECT_EQ(ch.targetOnFlagged, 0u);
    EXPECT_EQ(ch.withinRange, 0u);
    EXPECT_EQ(ch.engaged, 1u);
    EXPECT_EQ(ch.eventTimer, 0.0f);
    EXPECT_EQ(ch.eventCooldown, 0.0f);
    EXPECT_EQ(ch.chaseTime, 0.0f);
    EXPECT_EQ(ch.reportState, 0u);
    EXPECT_EQ(ch.ramWindow, 0.0f);
    EXPECT_EQ(ch.ramTimer, 6.0f);
    EXPECT_EQ(ch.eventState, 0u);
    EXPECT_EQ(ch.eventTarget, -1);
    EXPECT_EQ(ch.changeReason, -1);
    EXPECT_EQ(ch.weapons.owner, &t.c());
    EXPECT_EQ(t.c().path.count, 0);
}

TEST(AIChasing, TheTargetIsChosenPinnedOrChangedForItsReasons)
{
    // First choice: the racer.
    Chasing t;
    t.Frame();
    EXPECT_EQ(t.chase().target, 1);
    EXPECT_EQ(t.chase().changeReason, 0);
    EXPECT_EQ(t.c().current, &t.c().chasing);
    EXPECT_EQ(t.c().controlsWritten, 1u);
    // withinRange is read after a second frame, once the target chosen in the first one is being
    // followed.
    t.Frame();
    EXPECT_EQ(t.chase().withinRange, 1u);

    // Word 1 pins it every frame.
    Chasing pinned;
    pinned.PlaceCar(2, 2, 0.0f, 15.0f);
    AIDriveRequest r = DefaultAIDriveRequest();
    // The index names a competitor. Reason 7 tells the pinned choice from a free one, and
    // withinRange stays 0 although the target is only 10 m ahead.
    r.index = 2;
    pinned.c().ApplyDriveRequest(*pinned.ai, kAIChasing, r);
    for (int32_t i = 0; i < 3; ++i)
    {
        pinned.Frame();
        EXPECT_EQ(pinned.chase().target, 2);
        EXPECT_EQ(pinned.chase().changeReason, 7);
        EXPECT_EQ(pinned.chase().withinRange, 0u);
    }

    // The target loses its car: another is chosen.
    Chasing lost;
    lost.PlaceCar(2, 2, 0.0f, 50.0f);
    lost.Frame();
    ASSERT_EQ(lost.chase().target, 1);
    // Only the link from competitor to car is cut; the competitor entry itself stays.
    lost.world->competitors[1].car = -1;
    lost.Frame();
    EXPECT_EQ(lost.chase().target, 2);
    EXPECT_EQ(lost.chase().changeReason, 1);

    // Flag bit 6 of the target's snapshot; with a race length the choice skips the old target.
    static float length = 10000.0f;
    // Gives the links a race length and marks competitor 0, the cop, as a different kind from the
    // others. The lambdas reach length without a capture because it is static.
    auto race = [](Chasing& c)
    {
        c.ai->links.getRaceLength = [] { return length; };
        c.ai->links.getCompetitorKind = [](int32_t k) { return k == 0 ? 0 : 1; };
    };
    Chasing flagged;
    race(flagged);
    flagged.PlaceCar(2, 2, 0.0f, 50.0f);
    flagged.Frame();
    flagged.Car(1).vehicle.word = 1;
    flagged.Frame();
    EXPECT_EQ(flagged.chase().target, 2);
    EXPECT_EQ(flagged.chase().changeReason, 2);

    // Escaped beyond 300 m after being within range.
    Chasing escaped;
    race(escaped);
    escaped.PlaceCar(2, 2, 0.0f, 150.0f);
    escaped.Frame();
    // The escape rule needs the target to have been within range first, hence two frames before
    // the move. At z = 400 the racer is 395 m from the cop, past the 300 m limit, while competitor
    // 2 at z = 150 is still 145 m away.
    escaped.Frame();
    ASSERT_EQ(escaped.chase().withinRange, 1u);
    escaped.Car(1).view.position.z = 400.0f;
    escaped.Frame();
    EXPECT_EQ(escaped.chase().target, 2);
    EXPECT_EQ(escaped.chase().changeReason, 5);
}

TEST(AIChasing, TheLocalPlayerTouchingTheCarTakesItsAttention)
{
    static int32_t touching = -1;
    Chasing t;
    // Car 3 stands about 2 m from the cop, much nearer than the racer, so the first frame shows
    // that nearness alone does not make the local player the target; contact does.
    t.PlaceCar(3, 3, 2.0f, 6.0f);
    t.world->local = 3;
    t.ai->links.findCarInContact = [](int32_t) { return touching; };
    touching = -1;
    t.Frame();
    EXPECT_NE(t.chase().target, 3);
    const int32_t first = t.chase().target;
    touching = 3;
    t.Frame();
    EXPECT_EQ(t.chase().target, 3);
    EXPECT_EQ(t.chase().changeReason, 4);
    EXPECT_NE(first, 3);
}

TEST(AIChasing, ATargetBehindTheCutOffForFiveSecondsIsDropped)
{
    static float length = 10000.0f;
    Chasing t;
    t.PlaceCar(2, 2, 0.0f, 60.0f);
    t.ai->links.getRaceLength = [] { return length; };
    t.ai->links.getCompetitorKind = [](int32_t c) { return c == 0 ? 0 : 1; };
    t.world->competitors[1].progress = 0.5f;
    t.world->competitors[2].progress = 0.2f;
    AIDriveRequest r = DefaultAIDriveRequest();
    r.index = 2;
    // Pins competitor 2 for one frame only, because a free choice could take the racer and the
    // rule would never be reached.
    t.c().ApplyDriveRequest(*t.ai, kAIChasing, r);
    t.Frame();
    t.c().parameters.index = -1; // no longer pinned: the target is kept while it may be
    // Lead at 0.5 of 10 km: the cut-off is 4.6 km, and target 2 is at 2 km.
    for (int32_t i = 0; i < 50; ++i)
    {
        t.Frame();
        ASSERT_EQ(t.chase().target, 2) << i;
    }
    // The time behind the cut-off builds up in slotPairs. After 50 frames of 0.1 s it stands at 5
    // s within rounding and the target is still held; the next frame passes the limit and drops
    // it.
    EXPECT_NEAR(t.ai->slotPairs[0].value, 5.0f, 1e-3f);
    t.Frame();
    EXPECT_EQ(t.chase().target, 1);
    EXPECT_EQ(t.chase().changeReason, 3);
}

TEST(AIChasing, AThirdChaserOnATargetIsNotEngagedAndHangsBack)
{
    Chasing t(30.0f);
    for (int32_t i = 2; i < 4; ++i)
    {
        t.PlaceCar(i, i, 0.0f, 5.0f - 3.0f * float(i)).view.velocity = {0.0f, 0.0f, 30.0f, 0.0f};
        t.world->competitors[i].cop = true;
        // Controllers fill slots in order of assignment, so car 2 gets slot 1 and car 3 slot 2.
        // Slot and car numbers differ from here on.
        ASSERT_EQ(t.ai->AssignController(i, kAIChasing, DefaultAIDriveRequest()), i - 1);
    }
    // Controllers are stepped in slot order: the first finds nobody else engaged on the racer, the
    // second finds one, the third finds two and stands back.
    t.Frame();
    const AIController* cs = t.ai->controllers;
    EXPECT_EQ(cs[0].chasing.target, 1);
    EXPECT_EQ(cs[1].chasing.target, 1);
    EXPECT_EQ(cs[2].chasing.target, 1);
    EXPECT_EQ(cs[0].chasing.engaged, 1u);
    EXPECT_EQ(cs[1].chasing.engaged, 1u);
    EXPECT_EQ(cs[2].chasing.engaged, 0u) << "two engaged already";
    // A second frame proves the split is stable. Each chaser must count only the others: if the
    // first counted itself as well, it would find two and give up its place.
    t.Frame();
    EXPECT_EQ(cs[0].chasing.engaged, 1u) << "one other engaged";
    EXPECT_EQ(cs[1].chasing.engaged, 1u);
    EXPECT_EQ(cs[2].chasing.engaged, 0u);
    // Not engaged, the follow gap is 50 m behind: 39 m behind the racer at its speed it brakes.
    const AICarSnapshot& own = *t.ai->GetSnapshot(3);
    const AICarSnapshot& target = *t.ai->GetSnapshot(1);
    // Car 3 is at z = -4 and the racer at z = 35, so the desired speed is 30 - 11 x 0.44704, about
    // 25.1 m/s. That is below the current 30, which gives a negative throttle.
    EXPECT_FLOAT_EQ(cs[2].chasing.FollowGap(own, target),
                    SpeedThrottle(30.0f + (-50.0f + 39.0f) * 100.0f * kMph * 0.01f, 30.0f));
    EXPECT_LT(cs[2].chasing.FollowGap(own, target), 0.0f);
    // Car 2 is 36 m behind and engaged, so it wants 30 + 41 x 0.44704, about 48.3 m/s, and
    // accelerates.
    EXPECT_GT(cs[1].chasing.FollowGap(*t.ai->GetSnapshot(2), target), 0.0f) << "an engaged one closes in";
}

TEST(AIChasing, TheFollowGapAimsFiveMetresOffTheTarget)
{
    struct Case
    {
        float gap; // the target ahead of the cop
        uint8_t engaged;
        float gain; // word 14
        float expectedDesired;
    };
    // The gain when word 14 is not given (FLT_MAX): 0.44704 m/s of extra speed for each metre of
    // gap. A given gain is already in metric units, so it is only scaled by 0.01.
    const float g = 100.0f * kMph * 0.01f;
    // The engaged car aims 5 m past the target from behind and 5 m behind it from in front. In the
    // first case that is 25 m to make up, so 30 + 11.2 = 41.2 m/s. In the last case the 80 mph
    // hold alone would leave 30 - 35.8, below zero, so the floor at 0 decides.
    const Case cases[] = {
        {20.0f, 1, FLT_MAX, 30.0f + (5.0f + 20.0f) * g},
        {-20.0f, 1, FLT_MAX, 30.0f + (-5.0f - 20.0f) * g},
        {20.0f, 0, FLT_MAX, 30.0f + (-50.0f + 20.0f) * g},
        {20.0f, 1, 2.0f, 30.0f + (5.0f + 20.0f) * 2.0f * 0.01f},
        {-20.0f, 1, 2.0f, 30.0f + (-5.0f - 20.0f) * g}, // the gain only while behind
        {400.0f, 1, FLT_MAX, 30.0f + 80.0f * kMph},     // held within 80 mph of the target
        {-400.0f, 1, FLT_MAX, 0.0f},                    // and never below 0
    };
    for (const Case& k : cases)
    {
        Chasing t(k.gap);
        t.Frame();
        // Set after the frame, since the frame works out engaged again. FollowGap is then called
        // directly, so nothing overwrites the values of the case.
        t.chase().engaged = k.engaged;
        // limits[n] holds word n + 5, so index 9 is word 14.
        t.c().parameters.limits[9] = k.gain;
        const AICarSnapshot& own = *t.ai->GetSnapshot(0);
        const AICarSnapshot& target = *t.ai->GetSnapshot(1);
        EXPECT_FLOAT_EQ(t.chase().FollowGap(own, target), SpeedThrottle(k.expectedDesired, 30.0f))
            << k.gap << " " << int(k.engaged) << " " << k.gain;
    }
}

TEST(AIChasing, ApproachWaitsBeyondThirtyMetresAndEngagesAfterTenSecondsOrASlowTarget)
{
    Chasing t(40.0f);
    t.Frame();
    t.chase().mode = AIChasingBehaviour::kApproach;
    t.chase().modeTimer = 0.0f;
    // 20 s at 40 m is twice the time that would engage within range, so a timer that ran at this
    // distance would show.
    for (int32_t i = 0; i < 200; ++i)
        t.Frame();
    EXPECT_EQ(t.chase().mode, 0u);
    EXPECT_EQ(t.chase().modeTimer, 0.0f) << "beyond 30 m the timer stands";
    EXPECT_EQ(t.ai->slotPairs[1].word, 0u);
    const size_t before = t.Events().size();
    // 25 m from the cop, so the timer starts to run from 0 with the next frame.
    t.Car(1).view.position.z = 30.0f;
    for (int32_t i = 0; i < 95; ++i)
        t.Frame();
    EXPECT_EQ(t.chase().mode, 0u);
    EXPECT_NEAR(t.chase().modeTimer, 9.5f, 1e-3f);
    // Adding 0.1 repeatedly does not land exactly on 10, so the loop allows some frames of slack
    // and stops at the change of mode, which also keeps later frames from posting more events.
    for (int32_t i = 0; i < 10 && t.chase().mode == 0; ++i)
        t.Frame();
    EXPECT_NE(t.chase().mode, 0u) << "after 10 s";
    EXPECT_EQ(t.ai->slotPairs[1].word, 1u) << "the target's pursuit engaged";
    // Closing in fast within 30 m: the event, once in the 5 s cooldown.
    const std::vector<PlaySpeechCommand> events = t.Events();
    ASSERT_EQ(events.size(), before + 2) << "closing in at 20 s and again after 5 s";
    EXPECT_EQ(events[before].head.id, 6u);
    EXPECT_EQ(events[before].speaker, 0u);
    EXPECT_EQ(events[before].secondCompetitor, 1u);
    EXPECT_EQ(events[before].speechEvent, 744104u);
    EXPECT_EQ(events[before + 1].speechEvent, 744104u);

    // A slow target engages at once, wherever it is.
    Chasing slow(200.0f, 30.0f, 39.0f * kMph);
    // 39 mph is about 17.4 m/s. At 200 m the ten-second timer could not have run, so the change
    // must come from the target's speed.
    slow.Frame();
    slow.chase().mode = AIChasingBehaviour::kApproach;
    slow.Frame();
    EXPECT_EQ(slow.chase().mode, 1u);
}

TEST(AIChasing, ApproachFlashesTheLightsByTheHalfSecond)
{
    Chasing t(40.0f);
    t.Frame();
    t.chase().mode = AIChasingBehaviour::kApproach;
    t.Car(1).view.position.z = 30.0f;
    // floor(2 x timer) mod 3: 0 asks for 2 (on), 1 and 2 for 1 (off).
    const int32_t expected[] = {2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
    // The timer is stepped before the lights are chosen. The fifth frame reads 0.5 s, floor 1,
    // which is off; the fifteenth reads 1.5 s, floor 3, which is 0 mod 3 and on again.
    for (int32_t i = 0; i < 15; ++i)
    {
        t.Frame(0.1f);
        EXPECT_EQ(t.c().controls.carStateRequest, expected[i]) << i;
    }
}

TEST(AIChasing, PursuitModesFollowTheirRules)
{
    struct Case
    {
        const char* what;
        void (*set)(Chasing&);
        uint32_t from, to;
    };
    // The modes as numbers: 0 approach, 1 pursue, 2 ram, 3 hold, 4 catch up, 5 stop for a
    // roadblock, 6 no body, 7 own EMP, 8 spike strip. The case with both weapons shows that the
    // EMP goes before the spike strip.
    const Case cases[] = {
        {"target not engaged", [](Chasing& t) { t.ai->slotPairs[1].word = 0; }, 1, 0},
        {"hold flag", [](Chasing& t) { t.Car(0).vehicle.entryFlagged = 1, t.Car(0).vehicle.entryState = 4; },
         1, 3},
        {"own EMP active", [](Chasing& t) { t.world->competitors[0].weaponActive = 1u << 2; }, 1, 7},
        {"spike strip ready", [](Chasing& t) { t.world->competitors[0].ready = 1u << 4; }, 1, 8},
        {"far behind a fast target", [](Chasing& t) { t.Car(1).view.position.z = 40.0f; }, 1, 4},
        {"ram", [](Chasing& t) { t.Car(1).view.position.z = 10.0f; }, 1, 2},
        {"catching up, timer short", [](Chasing&) {}, 4, 4},
        {"catching up, slow target", [](Chasing& t) { t.Car(1).view.velocity.z = 10.0f; }, 4, 1},
        {"catching up, EMP", [](Chasing& t) { t.world->competitors[0].weaponActive = 1u << 2; }, 4, 7},
        {"EMP over", [](Chasing&) {}, 7, 1},
        {"spike strip gone", [](Chasing&) {}, 8, 1},
        {"spike strip, EMP",
         [](Chasing& t)
         { t.world->competitors[0].ready = 1u << 4, t.world->competitors[0].weaponActive = 1u << 2; },
         8, 7},
        {"ram lost", [](Chasing& t) { t.Car(1).view.position.z = 40.0f; }, 2, 4},
        {"hold short", [](Chasing&) {}, 3, 3},
        {"body back", [](Chasing&) {}, 6, 1},
    };
    for (const Case& k : cases)
    {
        Chasing t(20.0f, 30.0f, 30.0f);
        t.Frame();
        // Marks the pursuit of racer 1 as engaged. Without it mode 1 falls back to 0 before its
        // other rules count, as the first case shows by clearing it again.
        t.ai->slotPairs[1].word = 1;
        t.chase().mode = k.from;
        // From mode 1 the timer starts at 2 s, past the 1 s ram delay that holds when no word is
        // given; the other modes start fresh so that their time limits have not run out.
        t.chase().modeTimer = k.from == 1 ? 2.0f : 0.0f;
        k.set(t);
        t.Frame();
        EXPECT_EQ(t.chase().mode, k.to) << k.what;
    }
}

TEST(AIChasing, TheRamWaitsForTheRamDelayOfWord8)
{
    for (float delay : {FLT_MAX, 3.0f})
        for (float timer : {2.0f, 3.5f})
        {
            // At 3 m the racer is close enough to ram, which leaves the timer as the deciding
            // condition. With a delay of 3 s, 2.0 must wait and 3.5 may ram; were the 7 of word 9
            // used, neither would.
            Chasing t(3.0f, 30.0f, 30.0f);
            t.Frame();
            t.ai->slotPairs[1].word = 1;
            t.c().parameters.limits[3] = delay; // word 8; not given is 1 s
            t.c().parameters.limits[4] = 7.0f;  // word 9 must not count as the delay
            t.chase().mode = 1;
            t.chase().modeTimer = timer;
            t.Frame();
            EXPECT_EQ(t.chase().mode == 2, delay == FLT_MAX || timer > delay) << delay << " " << timer;
        }
}

TEST(AIChasing, RamSteersIntoTheTargetAndHoldsThreeQuartersOfASecond)
{
    Chasing t(3.0f, 30.0f, 30.0f);
    t.Car(1).view.position.x = 2.0f; // a little to the right
    t.Frame();
    t.ai->slotPairs[1].word = 1;
    t.chase().mode = 1;
    t.chase().modeTimer = 2.0f;
    t.Frame();
    ASSERT_EQ(t.chase().mode, 2u);
    EXPECT_EQ(t.c().controls.gas, 1.0f);
    EXPECT_EQ(t.c().controls.brake, 0.0f);
    // The target is 2 m to the right, so its offset to the left is -2 and 0.2 x -2 = -0.4.
    // Negative steering therefore turns right.
    EXPECT_FLOAT_EQ(t.c().controls.steering, -0.4f) << "0.2 x the target's offset to the left";
    const std::vector<PlaySpeechCommand> events = t.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().speechEvent, 755804u);
    // Seven more frames bring the ram to 0.7 s, still within its time; the eighth reaches 0.8 s
    // and ends it.
    for (int32_t i = 0; i < 7; ++i)
    {
        t.Frame();
        ASSERT_EQ(t.chase().mode, 2u) << i;
    }
    t.Frame();
    EXPECT_EQ(t.chase().mode, 4u) << "past 0.75 s";
}

TEST(AIChasing, ARoadblockAheadStopsTheCar)
{
    // Static, because the link's lambda has no captures. The loop rewrites both values for each
    // case before the first frame reads them.
    static AIWeaponObjectView block = {};
    static uint8_t flag = 0;
    struct Case
    {
        float z;
        uint8_t flag;
        bool stops;
        float y = 0.0f;
    };
    // At 30 m/s the stopping reach is 0.05 x 900 + 30 + 40 = 115 m; the range is 200 m in 3-D.
    for (const Case& k :
         {Case{100.0f, 0, true}, Case{125.0f, 0, false}, Case{-10.0f, 0, false}, Case{100.0f, 1, true},
          Case{15.0f, 1, false}, Case{100.0f, 0, true, 150.0f}, Case{100.0f, 0, false, 190.0f}})
    {
        Chasing t(20.0f);
        block = {};
        block.type = 9;
        block.position = {0.0f, k.y, k.z, 1.0f};
        flag = k.flag;
        t.ai->links.findWeaponByType = [](uint32_t type, AIWeaponObjectView& out, uint8_t& f)
        {
            if (type != 9)
                return false;
            out = block;
            f = flag;
            return true;
        };
        t.Frame();
        t.ai->slotPairs[1].word = 1;
        t.chase().mode = 1;
        t.Frame();
        // Distances count from the cop at z = 5: 100 is 95 m away and stops it, 125 is 120 m away
        // and past the reach. With y = 150 the block is 178 m away in 3-D and still stops the car,
        // so height counts for the 200 m range but not for the 115 m reach; y = 190 gives 212 m. A
        // flagged block still stops the car at 95 m, but not at 10 m.
        EXPECT_EQ(t.chase().mode == 5, k.stops) << k.z << " " << int(k.flag) << " " << k.y;
        if (k.stops)
        {
            EXPECT_EQ(t.c().controls.gas, 0.0f);
            EXPECT_EQ(t.c().controls.brake, 1.0f);
            EXPECT_EQ(t.c().controls.handbrake, 1.0f);
        }
    }
}

TEST(AIChasing, TheAcquisitionEventThreeSecondsAfterANewTargetAtMostEveryThirty)
{
    Chasing t(20.0f, 10.0f, 10.0f); // slow: no closing-in event
    auto acquisitions = [&t]
    {
        int32_t n = 0;
        for (const PlaySpeechCommand& e : t.Events())
            n += e.speechEvent == 744191u ? 1 : 0;
        return n;
    };
    // 29 frames make 2.9 s. The three frames after the check step over 3 s with room for rounding
    // in the summed time.
    for (int32_t i = 0; i < 29; ++i)
        t.Frame();
    EXPECT_EQ(acquisitions(), 0) << "not before 3 s";
    t.Frame();
    t.Frame();
    t.Frame();
    EXPECT_EQ(acquisitions(), 1);
    EXPECT_EQ(t.chase().eventState, 2u);
    // 40 s is longer than the thirty seconds between acquisitions, so it is the unchanged target,
    // and not the spacing, that keeps a second event away.
    for (int32_t i = 0; i < 400; ++i)
        t.Frame();
    EXPECT_EQ(acquisitions(), 1) << "the same target: once";

    // The local competitor as the target: 695919 or 695979 by the clock's bit.
    for (uint64_t clock : {1ull, 3ull})
    {
        Chasing local(20.0f, 10.0f, 10.0f);
        local.world->local = 1;
        *local.clockUs = clock;
        // 3.3 s is enough for one acquisition event. Clock 1 gives a set bit and clock 3 a clear
        // one, as the table of the next test confirms, so both variants are covered.
        for (int32_t i = 0; i < 33; ++i)
            local.Frame();
        const std::vector<PlaySpeechCommand> events = local.Events();
        ASSERT_EQ(events.size(), 1u) << clock;
        EXPECT_EQ(events[0].speechEvent, clock == 1 ? 695919u : 695979u);
        EXPECT_EQ(events[0].secondCompetitor, 1u);
    }
}

TEST(AIChasing, TheAcquisitionBitIsBit32OfTheSteppedClock)
{
    const struct
    {
        uint64_t clock;
        bool bit;
    } cases[] = {{0, false},
                 {1, true},
                 {2, true},
                 {3, false},
                 {1000000, false},
                 {123456789, false},
                 {9223372036854775813ull, true}};
    // The result depends on the clock value alone, so fixed inputs have fixed answers. The last
    // input is 2^63 + 5, which does not fit a signed 64-bit integer.
    for (const auto& k : cases)
        EXPECT_EQ(AIChasingBehaviour::AcquisitionBit(k.clock), k.bit) << k.clock;
}

TEST(AIChasing, EventsKeepFiveSecondsApart)
{
    Chasing t;
    t.Frame();
    t.chase().PostEvent(*t.ai, 744104);
    // Falls inside the cooldown and is dropped, not queued: once the cooldown is cleared, one more
    // call brings the count to 2, not 3.
    t.chase().PostEvent(*t.ai, 755804);
    EXPECT_EQ(t.Events().size(), 1u);
    t.chase().eventCooldown = 0.0f;
    t.chase().PostEvent(*t.ai, 755804);
    ASSERT_EQ(t.Events().size(), 2u);
    EXPECT_EQ(t.Events()[1].speechEvent, 755804u);
    EXPECT_EQ(t.chase().eventCooldown, 5.0f);
    // Commands travel through the inbox as raw bytes, so the field offsets are part of the
    // contract with whoever reads them.
    EXPECT_EQ(offsetof(PlaySpeechCommand, speaker), 16u);
    EXPECT_EQ(offsetof(PlaySpeechCommand, speechEvent), 24u);
}

TEST(AIChasing, ReportsFiveEarlyThenByTheRamWindow)
{
    Chasing t(20.0f, 10.0f, 10.0f);
    t.world->local = 1;
    t.Frame();
    EXPECT_EQ(t.c().controls.reportCode, 5u) << "reported when it changes";
    t.Frame();
    EXPECT_EQ(t.c().controls.reportCode, 0u) << "not again";
    for (int32_t i = 0; i < 60; ++i)
        t.Frame();
    EXPECT_EQ(t.chase().reportState, 2u) << "after 6 s, behind the player";
    // A ram on the local player opens a 1.2 s window: state 4.
    t.chase().mode = 2;
    // Called directly so that just one step of 0.1 s passes: the window opens at 1.2 and drops to
    // 1.1, while the ram timer restarts from 0 and reaches 0.1.
    EXPECT_EQ(t.chase().StepReport(*t.ai, *t.ai->GetSnapshot(0), 0.1f), 4u);
    EXPECT_FLOAT_EQ(t.chase().ramWindow, 1.1f);
    EXPECT_FLOAT_EQ(t.chase().ramTimer, 0.1f);
    // The ram timer counts up to 12 s and no further.
    t.chase().mode = 1;
    // 20 s of steps would take the timer well beyond 12. Mode 1 is set first because each step in
    // mode 2 would restart it.
    for (int32_t i = 0; i < 200; ++i)
        t.chase().StepReport(*t.ai, *t.ai->GetSnapshot(0), 0.1f);
    EXPECT_EQ(t.chase().ramTimer, 12.0f);
}

TEST(AIChasing, WithoutABodyItMovesAlongThePath)
{
    Chasing t(20.0f, 30.0f, 30.0f);
    t.Frame();
    t.Car(0).hasVehicle = false;
    // A long frame makes the movement easy to see. Without a vehicle there is nothing to steer, so
    // the controller asks for a new position, advanced from z = 5 by speed x time, and writes no
    // controls.
    t.Frame(0.5f);
    EXPECT_EQ(t.chase().mode, 6u);
    EXPECT_EQ(t.c().repositionRequested, 1u);
    EXPECT_EQ(t.c().controlsWritten, 0u);
    EXPECT_NEAR(t.c().repositionPosition.z, 5.0f + t.c().repositionSpeed * 0.5f, 1e-3f);
    t.Car(0).hasVehicle = true;
    t.Frame();
    EXPECT_EQ(t.chase().mode, 1u);
}
} // namespace ai_chasing_test

namespace ai_chasing_ambush_test
{
using ai_test::Fixture;
using Node = ai_test::Graph::RoadNode;
using Road = ai_test::Graph::Road;

// A 2 km road along +z: the cop at z = 0, the target on its route at z = 700 heading +z, the
// player at z = 400. Nodes from z = 1000 on leave 3 m beside the driving width.
struct Ambushing : Fixture
{
    Ambushing()
    {
        static Node nodes[200];
        static Road roads[199];
        for (int32_t i = 0; i < 200; ++i)
        {
            nodes[i] = {0.0f, 0.0f, 10.0f * float(i), 0};
            if (i > 0)
                roads[i - 1] = {int16_t(i - 1), int16_t(i)};
        }
        data = graph.Roads(nodes, 200, roads, 199);
        // The driving width is 6, so a room of 9 leaves 3 m to spare. These nodes run from z =
        // 1000 to z = 1990.
        for (uint32_t i = 100; i < 200; ++i)
            data->nodes.Get()[i].room = 9.0f;
        ai->boundData = data;
        ai->planner.Bind(graph.handle);
        PlaceCar(0, 0, 0.0f, 0.0f).view.velocity = {0.0f, 0.0f, 30.0f, 0.0f};
        world->competitors[0].cop = true;
        PlaceCar(1, 1, 0.0f, 700.0f).view.velocity = {0.0f, 0.0f, 30.0f, 0.0f};
        PlaceCar(2, 2, 0.0f, 400.0f).view.velocity = {0.0f, 0.0f, 30.0f, 0.0f};
        world->local = 2;
        // Links competitor 1 to driver record 2, so the record's index and the competitor's number
        // differ on purpose of the lookup.
        ai->links.getCompetitorRecord = [](int32_t c) { return c == 1 ? 2 : -1; };
        AIDriverRecord& r = ai->planner.records[2];
        r.active = 1;
        r.competitor = 1;
        r.hasTarget = 1;
        r.route.result = RoutePath::kFound;
        // Node 70 is at z = 700, where the target stands, and the single segment leads on to node
        // 80 at z = 800. This gives the route its heading along +z.
        r.route.currentNode = 70;
        r.route.goalNode = 199;
        r.route.count = 1;
        r.route.segments[0] = 80; // road node 80
        AIDriveRequest request = DefaultAIDriveRequest();
        // Pins the target; otherwise the nearer player could be chosen.
        request.index = 1;
        EXPECT_EQ(ai->AssignController(0, kAIChasing, request), 0);
    }
    // The graph is a member of this class and is destroyed before the Fixture base, so the planner
    // must let go of its handle first.
    ~Ambushing() { ai->planner.aiData = DovResource::THandle(); }
    AIController& c() { return ai->controllers[0]; }

    ai_test::Graph graph;
    AIData* data = nullptr;
};

TEST(AIChasingAmbush, FarBehindItJumpsAheadOfTheTargetAndWaits)
{
    Ambushing t;
    KoMathVPU::Vector4 way{}, spot{}, dir{};
    // Checks the two conditions of the jump on their own before the frame, so a failure shows
    // which one is missing.
    EXPECT_TRUE(t.ai->GetDriverRoutePoint(2, way));
    EXPECT_TRUE(
        AIChasingBehaviour::FindAmbushSpot(*t.ai, {0.0f, 0.0f, 700.0f, 1.0f}, 0.0f, 1.0f, 250.0f, spot, dir));
    // One frame is enough: the change to standby and the request for the new position happen
    // together.
    t.ai->UpdateControllers(0.1f);
    AIController& c = t.c();
    EXPECT_EQ(c.current, &c.chasingStandby);
    EXPECT_EQ(c.chasingStandby.target, 1);
    ASSERT_EQ(c.repositionRequested, 1u);
    EXPECT_EQ(c.repositionSpeed, 0.0f);
    // 250 m past the target would be z = 950, but the first node with room to stand in and no car
    // within 500 m is at 1200 (the target at 700): beside it by the width value and half the spare
    // room (3 m), 6 + 1.5.
    EXPECT_FLOAT_EQ(c.repositionPosition.z, 1200.0f);
    // The spot may be on either side of the road, so only the distance from its middle is checked.
    EXPECT_FLOAT_EQ(std::fabs(c.repositionPosition.x), 7.5f);
    EXPECT_FLOAT_EQ(c.repositionDirection.z, 1.0f);
    EXPECT_EQ(c.path.count, 0);
    EXPECT_EQ(c.controlsWritten, 0u);
}

TEST(AIChasingAmbush, OnlyWithThePlayerAndTheTargetFarAndTheTargetOnARoute)
{
    struct Case
    {
        const char* what;
        void (*set)(Ambushing&);
    };
    // Each case breaks one condition of the working setup, and the cop must then go on chasing
    // with no jump requested.
    const Case cases[] = {
        {"player within 250 m", [](Ambushing& t) { t.world->cars[2].view.position.z = 200.0f; }},
        {"target within 500 m", [](Ambushing& t) { t.world->cars[1].view.position.z = 450.0f; }},
        {"target off its route",
         [](Ambushing& t) { t.ai->planner.records[2].route.result = RoutePath::kNoRoute; }},
        {"no spot to stand",
         [](Ambushing& t)
         {
             // A room of 4 is less than the driving width of 6, so no place is left beside the
             // road.
             for (uint32_t i = 100; i < 200; ++i)
                 t.data->nodes.Get()[i].room = 4.0f;
         }},
        {"a car near every spot", [](Ambushing& t) { t.PlaceCar(3, 3, 0.0f, 1600.0f); }},
        {"a roadblock at every spot",
         [](Ambushing& t)
         {
             static AIWeaponObjectView block = {};
             block.type = 9;
             // The car-distance rule already excludes nodes before z = 1200, and the room set
             // below ends at z = 1350. The block at 1270 is thus at most 80 m from each remaining
             // spot.
             block.position = {0.0f, 0.0f, 1270.0f, 1.0f};
             t.ai->links.findWeaponByType = [](uint32_t, AIWeaponObjectView& out, uint8_t& flag)
             {
                 out = block;
                 flag = 0;
                 return true;
             };
             for (uint32_t i = 136; i < 200; ++i)
                 t.data->nodes.Get()[i].room = 4.0f; // only 1200 to 1350 to stand in
         }},
    };
    for (const Case& k : cases)
    {
        Ambushing t;
        k.set(t);
        t.ai->UpdateControllers(0.1f);
        EXPECT_EQ(t.c().current, &t.c().chasing) << k.what;
        EXPECT_EQ(t.c().repositionRequested, 0u) << k.what;
    }
}
} // namespace ai_chasing_ambush_test
