/*
 * Plays racer roles frame by frame in a test world with fake contacts, crashes and roadblocks, and
 * checks countdowns, busts, cooldown, bounty and immunity. A test places competitors with Racer,
 * Cop and Drive, runs frames with Step, and reads the role's fields, the player status, the call
 * log or the pending bust. One more Step lies between a request and its bust, since the busting
 * manager holds the request for its next update. Clearing the call log marks the point from which
 * bounties are counted.
 */
#include <gtest/gtest.h>

#include "gamelogic/pursuit/role_test_world.h"
#include "gamelogic/pursuit/feedback_sequences_test_support.h"

namespace racer_role_test
{
using mode_test::Session;
using Strings = std::vector<std::string>;
using Ids = std::vector<uint32_t>;

class RacerRoleTest : public role_test::RoleWorldTest
{
protected:
    // A 64th of a second is exact in binary, so frames add up to whole seconds without rounding:
    // 64 make 1 s and 128 make 2 s. Many step counts below stop one frame short of such a limit
    // and then cross it.
    static constexpr float kFrame = 1.0f / 64.0f;
    // The bust the busting manager holds for its next update, {victim, aggressor}; {-1, -1} none.
    BustPair Pending() const
    {
        return module->modes.bustingManager->pendingRequest.count != 0 ? busting().pendingRequest.pairs[0]
                                                                        : BustPair{};
    }
    // Pending is const and needs a const accessor. Declaring one here hides the base function of
    // the same name, so the using line brings that one back for tests that change the manager.
    const BustingManager& busting() const { return *module->modes.bustingManager; }
    using RoleWorldTest::busting;
};

TEST_F(RacerRoleTest, ATouchStartsACountdownOnceAndTheLastToRunOutBusts)
{
    Racer(2), Drive(2, 0.0f);
    Cop(4), Drive(4, 5.0f);
    Cop(6), Drive(6, 10.0f);
    Step();
    role_test::Roles().contact[2] = 4;
    Step();
    EXPECT_FLOAT_EQ(RacerOf(2)->bustCountdown[4], 1.0f - kFrame) << "started and run in the same frame";
    role_test::Roles().contact[2] = -1;
    // After the starting frame come 31 without contact and one with it, so 33 frames are gone from
    // the full second.
    Step(31);
    role_test::Roles().contact[2] = 4;
    Step();
    EXPECT_FLOAT_EQ(RacerOf(2)->bustCountdown[4], 1.0f - 33 * kFrame) << "a second touch does not restart it";
    // Both run out in the same frame: the higher index busts.
    role_test::Roles().contact[2] = -1;
    // The first Step leaves one frame and no request; the second reaches zero in both slots.
    // DetectBusts visits slot 4 before slot 6, and the later one overwrites the buster.
    RacerOf(2)->bustCountdown[4] = RacerOf(2)->bustCountdown[6] = 2 * kFrame;
    Step();
    EXPECT_EQ(Pending(), (BustPair{-1, -1}));
    Step();
    EXPECT_EQ(RacerOf(2)->bustCountdown[4], -1.0f);
    EXPECT_EQ(RacerOf(2)->bustCountdown[6], -1.0f);
    EXPECT_EQ(Pending(), (BustPair{2, 6}));
    Step();
    EXPECT_EQ(RacerOf(2)->busted, 1) << "the frame's pair names the racer";
    EXPECT_EQ(pursuit().roleHost.busted[2], 1);
    EXPECT_FALSE(status().CanBePursued(2));
    EXPECT_FALSE(status().IsEliminated(2)) << "an AI racer that respawns after busts";
}

TEST_F(RacerRoleTest, ACountdownRunsOnlyWhileBothAreSlowAndNear)
{
    Racer(2), Drive(2, 0.0f);
    Cop(4), Drive(4, 5.0f);
    Step();
    struct Row
    {
        const char* what;
        float racerMph, copMph, copX;
        bool immune, noBust;
        float expected;
    };
    // Half a second is far more than one frame, so a single Step tells the outcomes apart: a
    // countdown that ran shows 0.5 - 1/64, a dropped one shows 0.
    const float start = 0.5f;
    const Row rows[] = {
        {"both slow and near", 0.0f, -19.0f, 5.0f, false, false, start - kFrame},
        {"the cop reversing fast", 0.0f, -21.0f, 5.0f, false, false, 0.0f},
        {"the racer fast", 25.0f, 0.0f, 5.0f, false, false, 0.0f},
        {"the racer reversing fast", -25.0f, 0.0f, 5.0f, false, false, 0.0f},
        {"the cop beyond the bust radius", 0.0f, 0.0f, 15.0f, false, false, 0.0f},
        {"bust immunity", 0.0f, 0.0f, 5.0f, true, false, 0.0f},
        {"a no-bust car", 0.0f, 0.0f, 5.0f, false, true, 0.0f},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        Drive(2, 0.0f, 0.0f, r.racerMph);
        Drive(4, r.copX, 0.0f, r.copMph);
        role_test::Roles().noBust[2] = r.noBust;
        RacerOf(2)->bustCountdown[4] = start;
        pursuit().weaponHandlers[2]->bustImmunity = r.immune ? 10.0f : 0.0f;
        Step();
        EXPECT_FLOAT_EQ(RacerOf(2)->bustCountdown[4], r.expected);
    }
    // Without a car the countdowns are left as they are.
    role_test::Roles().noBust[2] = false;
    pursuit().weaponHandlers[2]->bustImmunity = 0.0f;
    RacerOf(2)->bustCountdown[4] = start;
    // Without a car DetectBusts skips the whole block that runs or clears countdowns, so the value
    // survives.
    module->competitors.records[2].car = -1;
    Step();
    EXPECT_EQ(RacerOf(2)->bustCountdown[4], start);
}

TEST_F(RacerRoleTest, ACrashWithoutABusterEliminatesOrRespawns)
{
    SetSession(Session::kOffline);
    // The local competitor is a racer, so no local cop can be credited and the crash leads to a
    // respawn or an elimination.
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 500.0f);
    Racer(2), Drive(2, 0.0f);
    Step();
    // An AI racer that respawns after busts is respawned at once, without a bust.
    role_test::Roles().crashed[2] = true;
    ManagerCallLog::Clear();
    Step();
    EXPECT_EQ(Log("WeaponEvents", "Respawn"), (Strings{"Respawn " + std::to_string((2ull << 32) | 1)}));
    EXPECT_EQ(role_test::Roles().damageResets, (std::vector<int32_t>{2}));
    EXPECT_FALSE(status().IsEliminated(2));
    EXPECT_EQ(Pending(), (BustPair{-1, -1}));
    // Without the respawn it is out.
    pursuit().options.racerRespawnAfterBustEnabled = 0;
    // The car is still marked as crashed, so switching the option off is enough to send this frame
    // down the elimination branch.
    Step();
    EXPECT_TRUE(status().IsEliminated(2));
    EXPECT_TRUE(status().IsHidden(2));
    EXPECT_EQ(pursuit().roleHost.busted[2], 1);
}

TEST_F(RacerRoleTest, OfflineALocalCopNearACrashedRacerBustsIt)
{
    SetSession(Session::kOffline);
    // The cop stands 50 units away, inside the credit distance of 60, and no contact or countdown
    // is set, so the bust can only come from the crash.
    Cop(0, kCompetitorLocalPlayer, 0), Drive(0, 50.0f);
    Racer(2), Drive(2, 0.0f);
    pursuit().options.racerRespawnAfterBustEnabled = 0;
    Step();
    role_test::Roles().crashed[2] = true;
    Step();
    EXPECT_EQ(Pending(), (BustPair{2, 0})) << "within 60 of the local cop";
    EXPECT_FALSE(status().IsEliminated(2));
    // A racer that hit the racer is credited first.
    Cop(5), Drive(5, 4.0f);
    pursuit_test::Fake().lastOther[2] = 5;
    pursuit_test::Fake().lastTime[2] = int64_t(clock().timeUs);
    Step(40);
    EXPECT_EQ(RacerOf(2)->busted, 1);
}

TEST_F(RacerRoleTest, TheLocalRacersCooldownStartsWhenNoCopIsNearAndEndsWhenCancelled)
{
    SetSession(Session::kOffline);
    Racer(1, kCompetitorLocalPlayer, 0), Drive(1, 0.0f);
    Cop(4), Drive(4, 50.0f);
    Cop(5), Drive(5, 300.0f);
    // Both pursuits use a radius of 100. Cop 4 at 50 is inside and cop 5 at 300 is outside, so cop
    // 4 alone holds the cooldown back at first.
    ASSERT_TRUE(pursuit().StartPursuitPair(4, 1, 100.0f, false));
    ASSERT_TRUE(pursuit().StartPursuitPair(5, 1, 100.0f, false));
    Step(3);
    auto* role = RoleOf<LocalRacerRole>(1);
    EXPECT_EQ(role->cooldownRunning, 0) << "cop 4 is within the radius";
    Drive(4, 150.0f);
    role_test::Roles().crashed[5] = true;
    Step();
    EXPECT_EQ(role->cooldownRunning, 0) << "cop 5 is out of action";
    role_test::Roles().crashed[5] = false;
    // The queue, the log and the sounds are emptied so that the lists below hold just what the
    // start of the cooldown sends.
    feedback->Queue("Hud").Clear();
    ManagerCallLog::Clear();
    uiSounds->Forget();
    Step();
    ASSERT_EQ(role->cooldownRunning, 1);
    ASSERT_EQ(uiSounds->PlayCount(), 1u);
    EXPECT_EQ(uiSounds->Last().soundId, (0x01000000ull << 32) | 437345u) << "the cooldown sound";
    EXPECT_EQ(uiSounds->Last().nameHash, StringCrc32("Pursuit"));
    EXPECT_EQ(uiSounds->Last().handle, role->cooldownSound);
    EXPECT_EQ(Hud(), (Ids{224659, 224865}));
    EXPECT_EQ(Bounties(1), (Ids{411794}));
    EXPECT_NE(role->cooldownMessage, PursuitRole::kNoHandle);
    // The starting frame only zeroes the clock, so these 32 frames make 32 * 15625 = 500000
    // microseconds. Half a second of the 2 s escape time leaves the bar at 0.75.
    Step(32);
    EXPECT_EQ(role->escapeClock, 32 * 15625);
    EXPECT_EQ(status().isInCooldown, 1);
    EXPECT_NEAR(status().cooldownBar, 1.0f - 0.5f / 2.0f, 1e-5);
    // A cop cancels it.
    ManagerCallLog::Clear();
    // No Step follows: the cancel reaches the role within the call, so the display, sound and kept
    // message are checked at once.
    pursuit().CancelCooldown(4, 1);
    EXPECT_EQ(role->cooldownRunning, 0);
    EXPECT_EQ(Hud(), (Ids{224659, 224663})) << "the kept message removed, the cancel shown";
    EXPECT_EQ(status().isInCooldown, 0);
    EXPECT_EQ(uiSounds->Stopped(), (std::vector<int32_t>{uiSounds->Last().handle}));
    EXPECT_EQ(role->cooldownSound, PursuitRole::kNoHandle);
}

TEST_F(RacerRoleTest, APursuitEndGrantsEscapeBountyOnlyForEscapes)
{
    Racer(1, kCompetitorLocalPlayer, 0), Drive(1, 0.0f);
    Cop(4), Drive(4, 150.0f);
    Cop(5), Drive(5, 200.0f);
    Step();
    struct Row
    {
        int32_t reason;
        bool twoCops;
        Ids bounty;
        bool displayEnded;
    };
    // Each row ends cop 4's pursuit. Alone it is the last cop, so an escape pays 224509 and the
    // display ends; with cop 5 still in pursuit it pays 224516 and the cooldown goes on. Both cops
    // stand beyond the radius of 100, so that the cooldown is running beforehand.
    const Row rows[] = {
        {kPursuitBusted, false, {}, true},          {kPursuitCancelled, false, {}, true},
        {kPursuitEscaped, false, {224509}, true},   {kPursuitLeft, false, {224509}, true},
        {kPursuitEscaped, true, {224516}, false},   {kPursuitCancelled, true, {}, false},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "reason " << r.reason << (r.twoCops ? ", two cops" : ""));
        ASSERT_TRUE(pursuit().StartPursuitPair(4, 1, 100.0f, false));
        if (r.twoCops)
        {
            ASSERT_TRUE(pursuit().StartPursuitPair(5, 1, 100.0f, false));
        }
        Step();
        ASSERT_EQ(RoleOf<LocalRacerRole>(1)->cooldownRunning, 1);
        ManagerCallLog::Clear();
        pursuit().EndPursuitPair(4, 1, r.reason, false);
        EXPECT_EQ(Bounties(1), r.bounty);
        EXPECT_EQ(RoleOf<LocalRacerRole>(1)->cooldownRunning, r.displayEnded ? 0 : 1);
        // The Step lets the role notice the end and start its four seconds of immunity, which
        // would spoil the next row. The flag and the timer are therefore reset by hand after that
        // Step, not before it.
        pursuit().EndAllPursuits(1);
        Step();
        status().SetCanBePursued(true, 1);
        RoleOf<LocalRacerRole>(1)->immunityTimer = 0;
    }
    pursuit().options.useSilentPursuitStarts = 1;
    ASSERT_TRUE(pursuit().StartPursuitPair(4, 1, 100.0f, false));
    ManagerCallLog::Clear();
    pursuit().EndPursuitPair(4, 1, kPursuitEscaped, false);
    EXPECT_TRUE(Bounties(1).empty()) << "silent pursuits grant nothing";
}

TEST_F(RacerRoleTest, CloseCallsUseTheSquaredDistance)
{
    Racer(1, kCompetitorLocalPlayer, 0), Drive(1, 0.0f, 0.0f, 60.0f);
    Cop(4), Drive(4, 12.0f);
    ASSERT_TRUE(pursuit().StartPursuitPair(4, 1, 100.0f, false));
    ManagerCallLog::Clear();
    // The repeat timer starts at zero, so the first near frame pays at once and the next payment
    // takes 64 frames.
    Step();
    EXPECT_EQ(Bounties(1), (Ids{224653})) << "12 units: 144 is below 150";
    Step(63);
    EXPECT_EQ(Bounties(1), (Ids{224653}));
    Step();
    EXPECT_EQ(Bounties(1), (Ids{224653, 224653})) << "every second";
    ManagerCallLog::Clear();
    Drive(4, 13.0f);
    Step(63);
    EXPECT_TRUE(Bounties(1).empty()) << "13 units: 169 is not below 150";
    Step();
    EXPECT_EQ(Bounties(1), (Ids{411792})) << "a second clear ends the close call";
    Step(100);
    EXPECT_EQ(Bounties(1), (Ids{411792}));
    // Each near frame gives the clear a full second again.
    Drive(4, 12.0f);
    Step();
    // These 32 frames use up half of the clear second before the near frame renews it. Without the
    // renewal the bounty would already fall within the 63 frames checked below.
    Drive(4, 13.0f);
    Step(32);
    Drive(4, 12.0f);
    Step();
    ManagerCallLog::Clear();
    Drive(4, 13.0f);
    Step(63);
    EXPECT_TRUE(Bounties(1).empty());
    Step();
    EXPECT_EQ(Bounties(1), (Ids{411792}));
    // High speed: 204565 every second.
    ManagerCallLog::Clear();
    // The cop stays at 13 units and the last close call is already over, so speed alone can pay
    // here.
    Drive(1, 0.0f, 0.0f, 151.0f);
    Step(63);
    EXPECT_TRUE(Bounties(1).empty()) << "the slower frames held the timer at 1 s";
    Step();
    EXPECT_EQ(Bounties(1), (Ids{204565}));
    Step(64);
    EXPECT_EQ(Bounties(1), (Ids{204565, 204565}));
}

TEST_F(RacerRoleTest, TheLocalRacerIsBustedByAStoppedCopOrARoadblockOffline)
{
    SetSession(Session::kOffline);
    Racer(1, kCompetitorLocalPlayer, 0), Drive(1, 0.0f);
    // Both cars stand still, 30 units apart and so inside the limit of 40. The 128 frames add up
    // to exactly 2.0 s and the comparison is strict, so the 129th frame makes the request.
    Cop(4), Drive(4, 30.0f);
    Step(128);
    EXPECT_EQ(Pending(), (BustPair{-1, -1})) << "2.0 s is not more than 2.0";
    EXPECT_FLOAT_EQ(RoleOf<LocalRacerRole>(1)->stoppedBustTime, 2.0f);
    Step();
    EXPECT_EQ(Pending(), (BustPair{1, 4}));
    Step();
    ASSERT_EQ(RacerOf(1)->busted, 1);
    EXPECT_TRUE(status().IsEliminated(1));
    EXPECT_FLOAT_EQ(pursuit().weaponHandlers[1]->bustImmunity, 5.0f - kFrame) << "set, then run down by its handler";
    EXPECT_EQ(pursuit().roleHost.localControlFactor, 1.0f);
    EXPECT_FALSE(module->controlGroups.IsEnabled(ControlGroups::kCarGroup));
    EXPECT_EQ(RoleOf<LocalRacerRole>(1)->notBustedBy[4], 0);
    EXPECT_EQ(RoleOf<LocalRacerRole>(1)->notBustedBy[3], 1);
    // The sequence ends: control comes back, with 2 s in which it cannot be pursued.
    sequence_slots_test::UpdateSequences(*module);
    // The old posts are dropped so that the ones checked below come from the end of the bust
    // sequence.
    role_test::Roles().drivenByAI.clear();
    Step(2);
    EXPECT_EQ(pursuit().roleHost.localControlFactor, 0.0f);
    EXPECT_TRUE(module->controlGroups.IsEnabled(ControlGroups::kCarGroup));
    EXPECT_FALSE(status().CanBePursued(1));
    EXPECT_EQ(pursuit().roleHost.localControllerKind, 0);
    EXPECT_EQ(pursuit().roleHost.localControllerRequestKind, 3u);
    EXPECT_EQ(pursuit().roleHost.localControllerHasRequest, 0);
    // The racer's own posts (the cop posts for its car too).
    const auto racerPosts = []
    {
        std::vector<std::pair<int32_t, int32_t>> posts;
        for (const auto& p : role_test::Roles().drivenByAI)
            if (p.first == 1)
                posts.push_back(p);
        return posts;
    };
    using Posts = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(racerPosts(), (Posts{{1, 0}}));
    // Busted it stays, but the end of its sequence is handled once: nothing is posted again and
    // control stays with the player.
    pursuit().roleHost.localControlFactor = 0.5f;
    // The factor of 0.5 is a value that neither OnBusted nor OnBustSequenceOver writes; they set 1
    // and 0. Handling the end again during these frames would change it.
    Step(30);
    EXPECT_EQ(racerPosts(), (Posts{{1, 0}}));
    EXPECT_EQ(pursuit().roleHost.localControlFactor, 0.5f);
    EXPECT_EQ(RacerOf(1)->busted, 1);
    EXPECT_TRUE(status().IsEliminated(1));
}

TEST_F(RacerRoleTest, ARoadblockBustsAfterFiveSecondsAndNeverOnline)
{
    SetSession(Session::kOffline);
    // A speed of 9 is below the stopped speed of 10 and 15 units are inside the roadblock's 20,
    // while the cop at 300 is too far for a stopped bust. The 320 frames below make exactly 5.0 s,
    // which is not yet enough.
    Racer(1, kCompetitorLocalPlayer, 0), Drive(1, 0.0f, 0.0f, 9.0f);
    Cop(4), Drive(4, 300.0f);
    role_test::FakeRoles& w = role_test::Roles();
    w.roadblock = true;
    w.roadblockAt = {15.0f, 0.0f, 0.0f, 1.0f};
    w.roadblockOwner = 4;
    Step(320);
    EXPECT_EQ(Pending(), (BustPair{-1, -1}));
    Step();
    EXPECT_EQ(Pending(), (BustPair{1, 4}));
    // Online, busts come from elsewhere.
    SetSession(Session::kHost);
    // One more counted frame would pass the limit, 4.99 + 0.0156 being more than 5, so the zero
    // shows that online play clears the time instead of pausing it.
    RoleOf<LocalRacerRole>(1)->roadblockBustTime = 4.99f;
    Step(10);
    EXPECT_EQ(RoleOf<LocalRacerRole>(1)->roadblockBustTime, 0.0f);
}

TEST_F(RacerRoleTest, TakedownsTrafficAndPursuitImmunity)
{
    Racer(1, kCompetitorLocalPlayer, 0), Drive(1, 0.0f);
    Cop(4), Drive(4, 50.0f);
    Step();
    // Traffic touched for the first time only.
    facts().touchedTraffic[1] = 1;
    // The facts name vehicle 1005 through three frames, yet one bounty and one post are expected,
    // as the first post marks it as touched.
    facts().trafficTouched[1] = 1005;
    ManagerCallLog::Clear();
    Step(3);
    EXPECT_EQ(Bounties(1), (Ids{204497}));
    EXPECT_EQ(role_test::Roles().trafficPosts, (std::vector<std::pair<uint32_t, int32_t>>{{1005, 1}}));
    facts().touchedTraffic[1] = 0;
    // A pursuit ends: 4 s without being pursued.
    ASSERT_TRUE(pursuit().StartPursuitPair(4, 1, 100.0f, false));
    Step();
    pursuit().EndPursuitPair(4, 1, kPursuitEscaped, false);
    // Four seconds are 256 frames: this one, which starts the immunity and already counts, the 254
    // below and one last Step.
    Step();
    EXPECT_FALSE(status().CanBePursued(1));
    Step(254);
    EXPECT_FALSE(status().CanBePursued(1));
    Step();
    EXPECT_TRUE(status().CanBePursued(1)) << "4.0 s after the end, its own frame counted";
    // The racer takes the cop down.
    ManagerCallLog::Clear();
    // RequestBust takes the aggressor first, whereas BustPair lists the victim first: here racer 1
    // busts cop 4.
    busting().RequestBust(1, 4);
    Step();
    EXPECT_EQ(Bounties(1), (Ids{389204}));
    EXPECT_EQ(RacerOf(1)->waitingForSequence, 1);
    sequence_slots_test::UpdateSequences(*module);
    Step(2);
    EXPECT_EQ(RacerOf(1)->waitingForSequence, 0);
}

TEST_F(RacerRoleTest, AShutdownGivesTheRacerBackToThePursuit)
{
    Racer(2), Drive(2, 0.0f);
    Step();
    // The flags are set by hand to what a bust can leave behind. No Step follows, so the removal
    // itself has to reset them.
    status().SetCanBePursued(false, 2);
    status().SetEliminated(2, true);
    status().SetHidden(2, true);
    pursuit().RemoveCompetitor(2);
    EXPECT_TRUE(status().CanBePursued(2));
    EXPECT_FALSE(status().IsEliminated(2));
    EXPECT_FALSE(status().IsHidden(2));
}

// Only the pursuers the record counts keep the cooldown from starting: a cop left in the list
// past the count, near the racer, is no pursuer.
TEST_F(RacerRoleTest, OnlyTheCountedPursuersHoldTheCooldownBack)
{
    SetSession(Session::kOffline);
    Racer(1, kCompetitorLocalPlayer, 0), Drive(1, 0.0f);
    Cop(4), Drive(4, 150.0f);
    Cop(5), Drive(5, 20.0f);
    ASSERT_TRUE(pursuit().StartPursuitPair(4, 1, 100.0f, false));
    const PursuitRecord* record = pursuit().GetPursuitState(1);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->pursuerCount, 1u);
    ASSERT_GT(PursuitRecord::kListCapacity, 1u);
    // GetPursuitState returns a const record, so the pointer difference gives its index for
    // reaching the writable one. The capacity check above guards the write to the second entry.
    PursuitRecord& own = pursuit().records[record - pursuit().records];
    own.pursuers[1] = 5;
    Step(2);
    EXPECT_EQ(RoleOf<LocalRacerRole>(1)->cooldownRunning, 1) << "cop 5 is not counted";
}

// A busted AI racer that respawns after busts is given back to the pursuit once its bust is
// over: it is no longer busted, not out, and can be pursued again.
TEST_F(RacerRoleTest, ARespawnedAIRacerCanBePursuedAgain)
{
    Racer(2), Drive(2, 0.0f);
    Cop(4), Drive(4, 5.0f);
    Step();
    RacerOf(2)->bustCountdown[4] = 2 * kFrame;
    // The first frame leaves one frame on the countdown, the second runs it out and requests the
    // bust, and the third delivers it.
    Step(3);
    ASSERT_EQ(RacerOf(2)->busted, 1);
    ASSERT_FALSE(status().CanBePursued(2));
    ASSERT_EQ(pursuit().roleHost.busted[2], 1);
    // The unwatched bust holds both for five seconds; the cop drives off meanwhile (its run-out
    // countdown would bust the racer again where it stands).
    Drive(4, 50.0f);
    // While busted, the role does not reach DetectBusts, so the spent countdown of -1 stays in its
    // slot. With the cop 50 units away, the first normal frame clears it instead of naming cop 4
    // again.
    Step(5 * 64 + 2);
    EXPECT_EQ(RacerOf(2)->busted, 0);
    EXPECT_TRUE(status().CanBePursued(2));
    EXPECT_EQ(pursuit().roleHost.busted[2], 0);
    EXPECT_FALSE(status().IsEliminated(2));
}
} // namespace racer_role_test
