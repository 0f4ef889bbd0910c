/*
 * Checks the rules between a controller and its behaviours: Enter binds a behaviour to a
 * controller, Step clears the outputs before the current behaviour's Update, and ApplyDriveRequest
 * settles which behaviour is current afterwards. A behaviour reaches its controller through the
 * owner pointer that Enter stores, so a test has to enter one before letting it run. The tests
 * first plant values that the call under test must change or must leave alone, then compare the
 * fields. Every test builds its own Fixture, so nothing carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <climits>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"

namespace ai_behaviour_test
{
using ai_test::Fixture;

// A behaviour that writes what it is told and may switch, standing in for a real one.
struct Scripted : AIBehaviour
{
    // Copies the controller's flags before doing anything that could change them, so the test sees
    // them as Step left them on the way in. The switch comes last and goes through owner, which
    // Enter must have set.
    void Update(AIModule& module, float dt, AIFrameContext& context) override
    {
        (void)module;
        (void)context;
        ++updates;
        lastDt = dt;
        seenWritten = owner->controlsWritten;
        seenRecover = owner->recoverRequested;
        seenReposition = owner->repositionRequested;
        if (next != nullptr)
            owner->SetBehaviour(next);
    }
    AIBehaviour* next = nullptr;
    int updates = 0;
    float lastDt = 0.0f;
    // 9 is neither a cleared nor a set flag, so a check for 0 fails if Update never ran.
    uint8_t seenWritten = 9, seenRecover = 9, seenReposition = 9;
};

TEST(AIBehaviourBase, EnterStoresTheOwnerAndUpdateAndResetDoNothing)
{
    Fixture f;
    AIController& c = f.ai->controllers[2];
    struct Plain : AIBehaviour
    {
        int value = 7;
    } plain;
    // The calls go through a base reference, so they show that the slots Plain does not override
    // end in the base's versions.
    AIBehaviour& base = plain;
    base.Enter(c);
    EXPECT_EQ(plain.owner, &c);
    AIFrameContext context;
    base.Update(*f.ai, 0.5f, context);
    base.Reset();
    EXPECT_EQ(plain.value, 7);
    EXPECT_EQ(plain.owner, &c);
    EXPECT_EQ(c.controlsWritten, 0u);
}

// The fields start with values unlike their reset values, so both a missing reset and one that
// goes too far show up.
TEST(AIBehaviourBase, OnlyRaceGroupEscapeAndUnsimulatedDriveResetAnything)
{
    Fixture f;
    AIController& c = f.ai->controllers[0];
    c.race.routeEnd = 1;
    c.race.raceTime = 12.0f;
    c.groupEscape.routeEnd = 1;
    c.unsimulatedDrive.word = 5;
    c.unsimulatedDrive.aheadCap = 3.0f;
    c.postRace.pathBuilt = 1;
    c.turnAround.SetTurn(0.5f, 0.25f, -1.0f);
    AIBehaviour* all[] = {&c.idle,     &c.race,          &c.startingGrid, &c.raceStart,
                          &c.freeRoam, &c.escape,        &c.groupEscape,  &c.turnAround,
                          &c.busting,  &c.postRace,      &c.recover,      &c.unsimulatedDrive,
                          &c.chasing,  &c.chasingStandby};
    for (AIBehaviour* b : all)
        b->Reset(); // through the base's slot
    EXPECT_EQ(c.race.routeEnd, 0u);
    EXPECT_EQ(c.race.raceTime, 12.0f) << "Reset leaves the times";
    EXPECT_EQ(c.groupEscape.routeEnd, 0u);
    EXPECT_EQ(c.unsimulatedDrive.word, 0u);
    // The caps return to kNoCap in Enter; a KeepBehaviour request must not lift them halfway
    // through a drive.
    EXPECT_EQ(c.unsimulatedDrive.aheadCap, 3.0f);
    EXPECT_EQ(c.postRace.pathBuilt, 1u);
    EXPECT_EQ(c.turnAround.headingX, 0.5f);
    EXPECT_EQ(c.turnAround.steering, -1.0f);
}

TEST(AIBehaviourBase, EnteringAPathFollowerSetsUpItsSteeringAndAvoidanceAfresh)
{
    Fixture f;
    AIController& a = f.ai->controllers[0];
    AIController& b = f.ai->controllers[5];
    AIPathFollowingBehaviour* followers[] = {&a.race,     &a.startingGrid, &a.raceStart,  &a.freeRoam,
                                             &a.escape,   &a.groupEscape,  &a.turnAround, &a.busting,
                                             &a.postRace, &a.recover,      &a.chasing};
    // The behaviours belong to a but are entered with b, so an owner of &b can come only from the
    // argument and not from an earlier Enter.
    for (AIPathFollowingBehaviour* p : followers)
    {
        SteeringController& s = p->steering;
        s.lateral.previousError = 3.0f;
        s.lateral.integral = 1.0f;
        s.second.previousError = -2.0f;
        // A gain is spoiled along with the running terms: Enter has to restore the tuning too, not
        // just zero the history.
        s.second.derivativeGain = 9.0f;
        s.nitrousOn = 1;
        s.throttleLimitedTime = 4.0f;
        p->Enter(b);
        EXPECT_EQ(p->owner, &b);
        EXPECT_EQ(s.owner, &b);
        EXPECT_EQ(p->avoidance.owner, &b);
        EXPECT_EQ(s.lateral.previousError, 0.0f);
        EXPECT_EQ(s.lateral.integral, 0.0f);
        EXPECT_EQ(s.lateral.proportionalGain, 0.2f);
        EXPECT_EQ(s.lateral.integralGain, 0.0f);
        // The escape steers with more damping.
        EXPECT_EQ(s.lateral.derivativeGain, p == &a.escape ? 0.075f : 0.05f);
        EXPECT_EQ(s.lateral.errorLimit, 10.0f);
        EXPECT_EQ(s.lateral.integralLimit, 10.0f);
        EXPECT_EQ(s.second.previousError, 0.0f);
        EXPECT_EQ(s.second.proportionalGain, 0.2f);
        EXPECT_EQ(s.second.integralGain, 0.0f);
        EXPECT_EQ(s.second.derivativeGain, 0.1f);
        EXPECT_EQ(s.second.errorLimit, 10.0f);
        EXPECT_EQ(s.second.integralLimit, 10.0f);
        EXPECT_EQ(s.nitrousOn, 0u);
        EXPECT_EQ(s.throttleLimitedTime, 0.0f);
    }
}

TEST(AIControllerStartUp, EveryBehaviourButChasingStandbyIsEnteredAndIdleIsCurrent)
{
    Fixture f;
    AIController& c = f.ai->controllers[6];
    c.Construct(6);
    AIBehaviour* entered[] = {&c.idle,     &c.race,    &c.startingGrid,     &c.raceStart,
                              &c.freeRoam, &c.escape,  &c.groupEscape,      &c.turnAround,
                              &c.postRace, &c.recover, &c.unsimulatedDrive, &c.busting,
                              &c.chasing};
    for (AIBehaviour* b : entered)
        EXPECT_EQ(b->owner, &c);
    EXPECT_EQ(c.chasingStandby.owner, nullptr) << "first entered when asked for";
    EXPECT_EQ(c.race.steering.owner, &c);
    EXPECT_EQ(c.current, &c.idle);
    EXPECT_EQ(c.previous, nullptr);
    EXPECT_EQ(c.requested, 0u);
    EXPECT_EQ(c.slotIndex, 6u);
    // None is -1 here because 0 is a valid slot.
    EXPECT_EQ(c.competitor, -1);
    EXPECT_EQ(c.routeRecord, -1);
    EXPECT_EQ(c.active, 0u);
    EXPECT_EQ(c.path.count, 0);
    EXPECT_EQ(c.catchUpSpeed, FLT_MAX);
    EXPECT_EQ(c.parameters.index, -1);
    EXPECT_EQ(c.parameters.lastIndex, -1);
}

TEST(AIControllerStep, OutputsAreClearedBeforeTheBehaviourDecides)
{
    Fixture f;
    AIController& c = f.ai->controllers[1];
    Scripted scripted;
    // current is assigned directly below instead of through SetBehaviour, so Enter is called by
    // hand; without it owner would be null in Update.
    scripted.Enter(c);
    c.current = &scripted;
    // Leftovers of an earlier frame. Step has to wipe them, or a request made once would be
    // repeated in later frames.
    c.controls.gas = 1.0f;
    c.controls.weaponRequests[3] = 1;
    c.controls.reportCode = 4;
    c.controls.carStateRequest = 2;
    c.controlsWritten = 1;
    c.recoverRequested = 1;
    c.repositionRequested = 1;
    c.repositionSpeed = 30.0f;
    c.repositionPosition = {1, 2, 3, 1};
    AIFrameContext context;
    c.Step(*f.ai, 0.125f, context);
    EXPECT_EQ(scripted.updates, 1);
    EXPECT_EQ(scripted.lastDt, 0.125f);
    EXPECT_EQ(scripted.seenWritten, 0u);
    EXPECT_EQ(scripted.seenRecover, 0u);
    EXPECT_EQ(scripted.seenReposition, 0u);
    const AIControls zero = {};
    // Compares bytes, so the whole struct has to be zero, including fields this test does not name
    // and any padding.
    EXPECT_EQ(std::memcmp(&c.controls, &zero, sizeof zero), 0);
    EXPECT_EQ(c.repositionSpeed, 0.0f);
    EXPECT_EQ(c.repositionPosition.x, 0.0f);
    EXPECT_EQ(c.repositionPosition.z, 0.0f);
    // The frame's 0.125 s counts because the behaviour current after Update was not Idle.
    EXPECT_EQ(c.timeOutsideIdle, 0.125f);

    // A behaviour that switches to Idle in its frame gets no time outside Idle for it.
    scripted.next = &c.idle;
    c.Step(*f.ai, 0.5f, context);
    EXPECT_EQ(c.current, &c.idle);
    EXPECT_EQ(c.previous, &scripted);
    EXPECT_EQ(c.timeOutsideIdle, 0.125f);
    // Idle current: its Update is the base's, so nothing is written.
    c.Step(*f.ai, 0.5f, context);
    EXPECT_EQ(c.controlsWritten, 0u);
    EXPECT_EQ(c.timeOutsideIdle, 0.125f);
}

TEST(AIControllerDriveRequest, TheTargetCompetitorWordKeepsOnlySlotsOrNone)
{
    Fixture f;
    AIController& c = f.ai->controllers[0];
    const struct
    {
        int32_t given, kept;
    } cases[] = {{-1, -1}, {0, 0},     {3, 3},        {7, 7},       {8, -1},
                 {-2, -1}, {1000, -1}, {INT_MIN, -1}, {INT_MAX, -1}};
    // Three kinds of request run through the same table: keep, a real behaviour, and 13, which
    // lies past the behaviour table. The word must be limited alike for all three, whether or not
    // a switch happens. Slots run from 0 to 7, so 8 turns into -1 just as -2 does.
    for (const auto& k : cases)
        for (uint32_t type : {uint32_t(kAIKeepBehaviour), uint32_t(kAIChasing), 13u})
        {
            AIDriveRequest request = DefaultAIDriveRequest();
            request.index = k.given;
            request.limits[0] = 2.5f; // word 5 comes through as given
            c.ApplyDriveRequest(*f.ai, type, request);
            EXPECT_EQ(c.parameters.index, k.kept) << k.given << " type " << type;
            EXPECT_EQ(c.GetParameter(5), 2.5f);
        }
}

TEST(AIControllerDriveRequest, EdgeCasesOfTheRequestTable)
{
    // Each row: the behaviour current before (by type), the requested flag before, the request's
    // type; then what is current and previous after, and the flag.
    Fixture f;
    AIController& c = f.ai->controllers[0];
    struct Row
    {
        const char* what;
        uint32_t before;
        uint8_t flagBefore;
        uint32_t type;
        uint32_t currentAfter, previousAfter;
        uint8_t flagAfter;
    };
    // Keep leaves the flag as it was, while a type past the table sets it although the behaviour
    // stays. Asking for Escape from FreeRoam moves FreeRoam to previous; asking for FreeRoam again
    // leaves Race there.
    const Row rows[] = {
        {"same behaviour again", kAIFreeRoam, 0, kAIFreeRoam, kAIFreeRoam, kAIRace, 1},
        {"another behaviour", kAIFreeRoam, 0, kAIEscape, kAIEscape, kAIFreeRoam, 1},
        {"keep, flag clear", kAIFreeRoam, 0, kAIKeepBehaviour, kAIFreeRoam, kAIRace, 0},
        {"keep, flag set", kAIFreeRoam, 1, kAIKeepBehaviour, kAIFreeRoam, kAIRace, 1},
        {"past the table", kAIFreeRoam, 0, 13, kAIFreeRoam, kAIRace, 1},
        {"far past the table", kAIFreeRoam, 0, 0xFFFFFFFFu, kAIFreeRoam, kAIRace, 1},
    };
    for (const Row& r : rows)
    {
        c.Construct(0);
        // Two switches in a row make Race the previous behaviour in each row, so a change of
        // previous afterwards must come from the request itself.
        c.SetBehaviour(&c.race);
        c.SetBehaviour(c.BehaviourOfType(r.before));
        c.requested = r.flagBefore;
        // Every row expects this count back at 0: even a request that switches nothing empties the
        // path.
        c.path.count = 5;
        AIDriveRequest request = DefaultAIDriveRequest();
        // Comes back as the desired speed in every row, so the parameters are taken over even when
        // the type is unknown.
        request.first = 17.0f;
        c.ApplyDriveRequest(*f.ai, r.type, request);
        EXPECT_EQ(c.current, c.BehaviourOfType(r.currentAfter)) << r.what;
        EXPECT_EQ(c.previous, c.BehaviourOfType(r.previousAfter)) << r.what;
        EXPECT_EQ(c.requested, r.flagAfter) << r.what;
        EXPECT_EQ(c.path.count, 0) << r.what;
        EXPECT_EQ(c.GetDesiredSpeed(), 17.0f) << r.what;
    }
}
} // namespace ai_behaviour_test
