/*
 * Drives cops through a faked world one frame at a time, 64 frames to the second, and checks how
 * they spot, chase, lose, bust and crash. Each test places cops and racers with Drive, whose
 * numbers are x, z and speed, then calls Step and reads the pursuit records, the role objects, the
 * HUD queue and the call log. Conditions such as contact, crashes and finishing positions are set
 * in role_test::Roles() before the step that should see them. The call log gathers entries until
 * it is cleared, so a test clears it just before the frames it wants to measure.
 */
#include <gtest/gtest.h>

#include "flow/script/script_host_test_support.h"

#include <lua.hpp>

#include "gamelogic/pursuit/role_test_world.h"
#include "gamelogic/pursuit/feedback_sequences_test_support.h"

namespace cop_role_test
{
using mode_test::Session;
using Strings = std::vector<std::string>;
using Ids = std::vector<uint32_t>;

// Both helpers lean on the base fixture: LocalCop puts slot 0 at the origin, so a racer's x or z
// reads directly as its distance from the cop, and NumberParameter looks up a shown HUD message by
// its definition id.
class CopRoleTest : public role_test::RoleWorldTest
{
protected:
    // The local cop 0 at the origin with racers wherever the test drives them.
    void LocalCop() { Cop(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f); }
    // The message's one number, read back from its text: the test language writes a whole
    // number as "I13:<n>" and any other as "F12:<n with two decimals>"; -1 without one.
    double NumberParameter(uint32_t definition) const
    {
        // A message that is not shown gives an empty text, which holds neither marker and so ends
        // in the -1 answer.
        const UIMessage* m = HudMessage(definition);
        const std::u16string text = m != nullptr ? FeedbackTestMessages::TextOf(*m) : std::u16string();
        size_t at = text.find(u"I13:");
        if (at == std::u16string::npos)
            at = text.find(u"F12:");
        if (at == std::u16string::npos)
            return -1.0;
        std::string number;
        // Both markers are four characters long, so reading starts at at + 4 and stops at the
        // first character that cannot belong to a number: "F12:60.00" yields "60.00". The accepted
        // characters are all ASCII, so the narrowing cast loses nothing.
        for (size_t i = at + 4; i < text.size() && (text[i] == u'.' || text[i] == u'-' || (text[i] >= u'0' && text[i] <= u'9')); ++i)
            number.push_back(char(text[i]));
        return std::stod(number);
    }
};

// Both racers come into range on the same frame and so complete their second together. One frame
// starts one pursuit at most, which leaves the lower index to wait for the following frame.
TEST_F(CopRoleTest, TheHigherOfTwoRacersReachingTheSpottingTimeIsSpottedFirst)
{
    LocalCop();
    Racer(2), Drive(2, 10.0f);
    Racer(5), Drive(5, 0.0f, 20.0f, 60.0f);
    // A frame adds 15625 microseconds, so 63 frames give 984375, one frame short of the 1000000
    // that starts a pursuit.
    Step(63);
    EXPECT_FALSE(pursuit().IsInPursuit(0)) << "63 of the 64 frames of a second";
    EXPECT_EQ(CopOf(0)->spotTime[2], 63 * 15625);
    Step();
    ASSERT_TRUE(pursuit().IsInPursuit(0));
    EXPECT_TRUE(pursuit().records[0].HasTarget(5));
    EXPECT_FALSE(pursuit().records[0].HasTarget(2)) << "the later index replaced the earlier";
    EXPECT_EQ(CopOf(0)->spotTime[5], 0) << "a start clears the time";
    EXPECT_EQ(CopOf(0)->spotTime[2], 64 * 15625) << "the other keeps its time";
    EXPECT_EQ(Hud(), (Ids{224643}));
    EXPECT_NEAR(NumberParameter(224643), 60.0, 1e-3) << "the target's speed";
    EXPECT_TRUE(status().IsHighlighted(0));
    Step();
    EXPECT_TRUE(pursuit().records[0].HasTarget(2)) << "spotted the next frame";
    EXPECT_EQ(Hud(), (Ids{224643, 224694})) << "a target not faster than 55";
    // Nothing cleared the log since the test began, so both starts are counted, one grant for each
    // racer.
    EXPECT_EQ(Bounties(0), (Ids{224519, 224519}));
    // An AI cop's start grants nothing and touches none of its state.
    Cop(6), Drive(6, 500.0f);
    Racer(7), Drive(7, 900.0f);
    Step();
    // An arbitrary mark: the local cop's start set this time to 0, so finding 12345 afterwards
    // proves that the AI cop's start did not write it.
    CopOf(6)->spotTime[7] = 12345;
    ManagerCallLog::Clear();
    ASSERT_TRUE(pursuit().StartPursuitPair(6, 7, 100.0f, false));
    EXPECT_TRUE(Bounties(6).empty());
    EXPECT_EQ(CopOf(6)->spotTime[7], 12345);
}

// An AI cop that lost its racer and ends the chase keeps the racer marked out of range; a new
// chase of that racer starts in range, so it is not judged by the lost chase's countdown.
TEST_F(CopRoleTest, AnAICopsNewPursuitStartsWithTheRacerInRange)
{
    SetSession(Session::kOffline);
    LocalCop();
    Cop(6), Drive(6, 0.0f);
    Racer(3), Drive(3, 10.0f);
    ASSERT_TRUE(pursuit().StartPursuit(6, 3));
    Step();
    // 150 from the cop counts as out of range, and the step that follows raises the flag.
    Drive(3, 150.0f);
    Step();
    ASSERT_EQ(CopOf(6)->outOfRange[3], 1);
    pursuit().EndPursuit(6, 3, kPursuitLeft);
    ASSERT_FALSE(pursuit().IsInPursuit(6));
    EXPECT_EQ(CopOf(6)->outOfRange[3], 1) << "an AI cop's end leaves the flag";
    Drive(3, 10.0f);
    ASSERT_TRUE(pursuit().StartPursuit(6, 3));
    EXPECT_EQ(CopOf(6)->outOfRange[3], 0);
    // 140 frames are about 2.19 s, more than the 2 s escape time, so a flag left over from the
    // first chase would have had time to end this one.
    Step(140);
    EXPECT_TRUE(pursuit().records[6].HasTarget(3)) << "a racer in range for 2 s does not escape";
    EXPECT_EQ(CopOf(6)->outOfRange[3], 0);
}

// Spotting time is a running balance: it grows by the frame time in range and shrinks by the same
// amount out of range, while contact skips the wait altogether.
TEST_F(CopRoleTest, SpottingDecaysOutOfRangeAndContactSpotsAtOnce)
{
    LocalCop();
    Racer(3), Drive(3, 40.0f);
    Racer(4), Drive(4, 300.0f);
    // At distance 40 racer 3 gathers 32 * 15625 = 500000 microseconds; at 60 the next 16 frames
    // take half of it away again.
    Step(32);
    Drive(3, 60.0f);
    Step(16);
    EXPECT_EQ(CopOf(0)->spotTime[3], 16 * 15625) << "decays by the frame time";
    // 16 frames would use up the remaining 250000; the other 24 show that the time stops at 0.
    Step(40);
    EXPECT_EQ(CopOf(0)->spotTime[3], 0) << "not below 0";
    // A racer that cannot be pursued is not spotted, even in contact.
    status().SetCanBePursued(false, 4);
    // Racer 4 stands 300 away, too far to gather spotting time, so contact alone can make it a
    // candidate.
    role_test::Roles().contact[0] = 4;
    Step();
    EXPECT_FALSE(pursuit().IsInPursuit(0));
    status().SetCanBePursued(true, 4);
    Step();
    EXPECT_TRUE(pursuit().records[0].HasTarget(4)) << "a touch is a candidate at once";
    EXPECT_EQ(CopOf(0)->spotTime[4], 0);
}

// Follows one escape to its end: the frame that leaves range raises the messages and the cooldown
// bar, the bar runs down over 128 frames, and the pursuit ends on the first frame beyond that.
TEST_F(CopRoleTest, AnOnlyTargetLeavesRangeCoolsDownAndEscapes)
{
    SetSession(Session::kOffline);
    LocalCop();
    Racer(3), Drive(3, 10.0f);
    ASSERT_TRUE(pursuit().StartPursuit(0, 3));
    Step();
    ManagerCallLog::Clear();
    Drive(3, 150.0f);
    Step();
    ASSERT_EQ(CopOf(0)->outOfRange[3], 1);
    EXPECT_EQ(Speeches(), (std::vector<std::vector<int64_t>>{{695926, 0, 3}}));
    EXPECT_EQ(Hud(), (Ids{224658, 224863}));
    EXPECT_EQ(NumberParameter(224658), 3.0) << "the racer";
    EXPECT_EQ(CopOf(0)->reacquireTimer[3], 500000);
    EXPECT_EQ(status().isInCooldown, 1) << "the cooldown bar of an only target";
    // The frame that raised the flag counts no time, so these 127 frames leave 1/128 of the bar.
    Step(127);
    EXPECT_NEAR(status().cooldownBar, 1.0f - 127.0f / 128.0f, 1e-5);
    // Frame 128 makes exactly 2.0 s. The comparison is strict, so the pursuit lasts one frame
    // more.
    Step();
    EXPECT_TRUE(pursuit().IsInPursuit(0)) << "2.0 s out of range is not yet more than the escape time";
    ManagerCallLog::Clear();
    Step();
    EXPECT_FALSE(pursuit().IsInPursuit(0));
    EXPECT_EQ(Ends(), (Strings{"0>3:1", "3>0:1"})) << "reason 1: the cop was the racer's only pursuer";
    // Clearing the call log does not empty the HUD queue, so 224658 from the start of the cooldown
    // is still listed here, while 224863 has been taken down.
    EXPECT_EQ(Hud(), (Ids{224658, 204491})) << "the kept message went with the pursuit";
    EXPECT_EQ(status().isInCooldown, 0);
    EXPECT_EQ(CopOf(0)->outOfRange[3], 0);
}

TEST_F(CopRoleTest, ACooldownIsCancelledByReacquiringOrAtOnceByContact)
{
    SetSession(Session::kHost);
    LocalCop();
    Racer(3, kCompetitorRemotePlayer, 3), Drive(3, 10.0f);
    // A second cop that keeps the racer in range throughout.
    Cop(6), Drive(6, 80.0f);
    ASSERT_TRUE(pursuit().StartPursuit(0, 3));
    ASSERT_TRUE(pursuit().StartPursuit(6, 3));
    Drive(3, 150.0f);
    Step();
    ASSERT_EQ(CopOf(0)->outOfRange[3], 1);
    // Back within the reacquire range (80) for the reacquire time.
    Drive(3, 70.0f);
    // 31 frames use 484375 of the 500000 microseconds on the reacquire timer; the 32nd, stepped
    // after the logs are cleared, cancels the cooldown.
    Step(31);
    EXPECT_EQ(CopOf(0)->outOfRange[3], 1);
    ClearSent();
    ManagerCallLog::Clear();
    Step();
    EXPECT_EQ(CopOf(0)->outOfRange[3], 0) << "0.5 s within reacquire range";
    EXPECT_EQ(Bounties(0), (Ids{204493}));
    EXPECT_NE(HudMessage(224662), nullptr);
    EXPECT_EQ(SentOf<CancelCooldownMessage>(GameLogicNetwork::kCancelCooldown).size(), 1u) << "to the remote racer";
    EXPECT_EQ(Log("Roles", "OnCooldownCancelled"), (Strings{"OnCooldownCancelled 3"})) << "0 heard it; 3 is remote";
    // Out again, and a touch cancels at once.
    Drive(3, 150.0f);
    Step();
    ASSERT_EQ(CopOf(0)->outOfRange[3], 1);
    role_test::Roles().contact[0] = 3;
    Step();
    EXPECT_EQ(CopOf(0)->outOfRange[3], 0) << "contact does not wait for the reacquire time";
    // The racer's record still names the second cop, so this escape is a reason-2 end.
    role_test::Roles().contact[0] = -1;
    // The racer is still at 150, so without contact it leaves range again on this frame and a full
    // escape time starts anew.
    Step();
    ManagerCallLog::Clear();
    // An escape takes 129 frames after the one that raises the flag, so 130 are enough.
    Step(130);
    ASSERT_FALSE(Ends().empty());
    // The first end logged belongs to cop 0. With another pursuer left its reason is 2, where an
    // only pursuer's escape gives 1.
    EXPECT_EQ(Ends()[0], "0>3:2");
    EXPECT_TRUE(pursuit().records[3].HasPursuer(6)) << "the other cop still chases";
}

TEST_F(CopRoleTest, TwoTargetsShowNoCooldownAndADisabledCooldownNeverEscapes)
{
    LocalCop();
    Racer(2), Drive(2, 10.0f);
    Racer(3), Drive(3, 20.0f);
    ASSERT_TRUE(pursuit().StartPursuit(0, 2));
    ASSERT_TRUE(pursuit().StartPursuit(0, 3));
    Step();
    // The HUD queue and the call log are separate stores, and the messages of the two starts would
    // otherwise still be listed below.
    feedback->Queue("Hud").Clear();
    ManagerCallLog::Clear();
    Drive(3, 400.0f);
    Step();
    EXPECT_EQ(CopOf(0)->outOfRange[3], 1);
    EXPECT_EQ(Speeches().size(), 1u);
    EXPECT_EQ(Hud(), (Ids{})) << "no 224658/224863 with two targets";
    EXPECT_EQ(status().isInCooldown, 0);
    // The cooldown switched off: a target can no longer leave range.
    pursuit().options.cooldownEnabled = 0;
    Drive(2, 1000.0f);
    // 400 frames are 6.25 s, over three times the escape time, and racer 2 is 1000 away
    // throughout.
    Step(400);
    EXPECT_EQ(CopOf(0)->outOfRange[2], 0);
    EXPECT_TRUE(pursuit().records[0].HasTarget(2));
}

// One bust touches three pursuits: the busting cop's chase of the busted racer, that cop's other
// chase, and the second cop's chase of the same racer.
TEST_F(CopRoleTest, ABustEndsTheBustedPursuitWithReason0AndTheOthersWith2)
{
    LocalCop();
    Cop(1), Drive(1, 5.0f);
    Racer(2), Drive(2, 10.0f);
    Racer(3), Drive(3, 30.0f);
    // The bounty 618144 depends on this option; the respawn test leaves it unset and expects no
    // bounty from its bust.
    pursuit().options.copScorePerBust = 500;
    ASSERT_TRUE(pursuit().StartPursuit(0, 2));
    ASSERT_TRUE(pursuit().StartPursuit(0, 3));
    ASSERT_TRUE(pursuit().StartPursuit(1, 2));
    Step();
    ManagerCallLog::Clear();
    busting().RequestBust(0, 2);
    Step();
    // Each pursuit logs its end from both sides, cop then racer. Cop 0's other target gets reason
    // 2 because it was not busted, while cop 1 gets reason 0 since its target was.
    EXPECT_EQ(Ends(), (Strings{"0>2:0", "2>0:0", "0>3:2", "3>0:2", "1>2:0", "2>1:0"}));
    EXPECT_EQ(Bounties(0), (Ids{618144}));
    EXPECT_EQ(Bounties(1), (Ids{224522})) << "the assist";
    EXPECT_EQ(CopOf(0)->bustPending, 1);
    EXPECT_EQ(RoleOf<LocalCopRole>(0)->bustedRacers[2], 1);
    EXPECT_EQ(RoleOf<LocalCopRole>(0)->bustedRacers[3], 0);
    EXPECT_EQ(status().GetScore(0), 1);
    // The long bust hands the car to an AI aimed at the racer.
    const RoleHost& host = pursuit().roleHost;
    EXPECT_EQ(host.localControllerKind, 1);
    EXPECT_EQ(host.localControllerRequestKind, 10u);
    EXPECT_EQ(host.localControllerRequest.index, 2);
    // The pair is the competitor and whether the AI drives it; {0, 0} in the respawn test is the
    // handing back.
    EXPECT_EQ(role_test::Roles().drivenByAI, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
    // No score per bust: no 618144.
    EXPECT_EQ(CopOf(1)->bustPending, 0);
}

TEST_F(CopRoleTest, TheLocalCopRespawnsWhenTheBustSequenceIsOver)
{
    LocalCop();
    Racer(2), Drive(2, 10.0f);
    ASSERT_TRUE(pursuit().StartPursuit(0, 2));
    Step();
    busting().RequestBust(0, 2);
    // The sequences do not advance with Step, so the bust sequence stays in progress for as many
    // frames as the test likes.
    Step(3);
    ASSERT_TRUE(busting().IsBustSequenceInProgress(0));
    EXPECT_EQ(CopOf(0)->bustPending, 1) << "waits while the sequence plays";
    EXPECT_TRUE(Bounties(0).empty()) << "no score per bust set";
    ManagerCallLog::Clear();
    role_test::Roles().drivenByAI.clear();
    // A sequence defined without tracks runs out at its first update, so this one call ends the
    // bust sequence with no time passing.
    sequence_slots_test::UpdateSequences(*module);
    Step(2);
    EXPECT_EQ(CopOf(0)->bustPending, 0);
    EXPECT_EQ(pursuit().roleHost.controlReturnCountdown[0], 1.0f);
    EXPECT_EQ(role_test::Roles().drivenByAI, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
    // The cop's settings (teleport after bust), then the AI racer's own respawn.
    EXPECT_EQ(Log("WeaponEvents", "Respawn"), (Strings{"Respawn 1", "Respawn " + std::to_string((2ull << 32) | 1)}));
}

// Takes an AI cop through its whole relocation: wanted at the bust, held back while it is near the
// local car, placed on a road ahead of the leader, and idle once the planner has finished its
// reset.
TEST_F(CopRoleTest, AnAICopThatBustsTheLocalPlayerCallsTheScriptAndIsPlacedAheadOfTheLeader)
{
    lua_State* L = script_host_test::LoadWithoutBundle(module->scriptHost, module->ScriptHeap());
    ASSERT_NE(L, nullptr);
    // The callback stores its argument in a Lua global, which the test reads back after the bust
    // sequence to see which cop the script was called for.
    ASSERT_EQ(luaL_dostring(L, "Primitive = { PursuitRace_OnPostBustCop = function(i) postBustCop = i end }"), 0);
    pursuit().options.aiCopPostBustCallback = 1;
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Cop(1), Drive(1, 8.0f);
    module->competitors.records[1].aiDriver = 1;
    Racer(4), Drive(4, 0.0f, 900.0f);
    role_test::FakeRoles& w = role_test::Roles();
    // A lower finishing position is further ahead, so racer 4 in position 2 leads the local player
    // in position 3.
    w.finish[4] = 2;
    w.finish[0] = 3;
    w.hasRoute[4] = true;
    w.route[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    // The road is asked for 100 short of the finish, so 300 left to drive gives a distance of 200.
    w.toFinish[4] = 300.0f;
    w.roadFound = true;
    w.road.position = {500.0f, 0.0f, 10.0f, 1.0f};
    // The length is 2 on purpose: a placement that skipped normalising the sideways direction
    // would land at 494 instead of 497.
    w.road.direction = {0.0f, 0.0f, 2.0f, 0.0f};
    w.road.edgeOffset = 1.5f;
    w.road.span = 5.0f;
    ASSERT_TRUE(pursuit().StartPursuit(1, 0));
    Step();
    ManagerCallLog::Clear();
    busting().RequestBust(1, 0);
    Step();
    AICopRole* cop = RoleOf<AICopRole>(1);
    ASSERT_NE(cop, nullptr);
    // The upper half is cop 1 and the lower half is the request kind, 10 here; kinds 11 and 12
    // follow later in the relocation.
    EXPECT_EQ(Log("Roles", "DriveRequest"), (Strings{"DriveRequest " + std::to_string((1ull << 32) | 10)}));
    EXPECT_EQ(w.drivenByAI, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    EXPECT_TRUE(status().IsPendingRespawn(1)) << "relocation begins at once";
    EXPECT_TRUE(status().IsHidden(1));
    EXPECT_EQ(pursuit().roleHost.inBustSequence[1], 1);
    EXPECT_EQ(cop->takenDown, 1);
    EXPECT_EQ(cop->relocationState, AICopRole::kRelocationWanted);
    // The sequence ends: the post-bust script and drive request 11.
    sequence_slots_test::UpdateSequences(*module);
    ManagerCallLog::Clear();
    Step(2);
    lua_getglobal(L, "postBustCop");
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    // Empties the Lua stack that lua_getglobal pushed onto.
    lua_settop(L, 0);
    EXPECT_EQ(cop->bustPending, 0);
    // Too near the local car: no placement.
    EXPECT_TRUE(w.teleports.empty());
    // Moving the cop 300 away from the local car lifts the one condition that held the placement
    // back.
    Drive(1, 300.0f);
    Step();
    ASSERT_EQ(w.teleports.size(), 1u);
    ASSERT_EQ(w.roadAsks.size(), 1u);
    EXPECT_EQ(w.roadAsks[0].distance, 200.0f) << "300 to the finish less 100";
    EXPECT_EQ(w.roadAsks[0].from.z, 900.0f) << "from the leader, racer 4 (position 2)";
    EXPECT_EQ(w.roadAsks[0].options, uint32_t(RoleWorld::kPreferEventRoute | RoleWorld::kRequireStraight |
                                              RoleWorld::kRequireWide | RoleWorld::kUseLeftEdge |
                                              RoleWorld::kRequireSpan));
    const role_test::Teleport& t = w.teleports[0];
    EXPECT_EQ(t.competitor, 1);
    // The direction (0, 0, 2) turned sideways is (-2, 0, 0), or (-1, 0, 0) at length one. The
    // offset is 1.5 + 1.5 = 3, and 500 - 3 = 497.
    EXPECT_FLOAT_EQ(t.position.x, 497.0f) << "1.5 + 3.0 / 2 along (-dz, 0, dx) normalised";
    EXPECT_FLOAT_EQ(t.position.z, 10.0f);
    EXPECT_EQ(t.speed, 0.0f);
    EXPECT_EQ(t.flags, 0u);
    EXPECT_EQ(cop->relocationState, AICopRole::kRelocationPlaced);
    // The planner still works on it; then drive request 12.
    w.resetPending[1] = true;
    Step(3);
    EXPECT_TRUE(status().IsPendingRespawn(1));
    w.resetPending[1] = false;
    ManagerCallLog::Clear();
    Step();
    EXPECT_FALSE(status().IsPendingRespawn(1));
    EXPECT_EQ(cop->relocationState, AICopRole::kRelocationIdle);
    EXPECT_EQ(Log("Roles", "DriveRequest"), (Strings{"DriveRequest " + std::to_string((1ull << 32) | 12)}));
    // The takedown flag falls one frame after the relocation returns to idle, so it needs a step
    // of its own.
    Step();
    EXPECT_EQ(cop->takenDown, 0) << "the takedown is over for an AI cop";
    EXPECT_EQ(w.damageResets, (std::vector<int32_t>{1}));
}

TEST_F(CopRoleTest, ACrashedCopCreditsTheRacerThatHitItOrIsEliminated)
{
    SetSession(Session::kHost);
    LocalCop();
    Cop(1), Drive(1, 20.0f);
    Racer(2), Drive(2, 30.0f);
    Racer(3, kCompetitorRemotePlayer, 3), Drive(3, 40.0f);
    Step();
    role_test::Roles().crashed[1] = true;
    pursuit_test::Fake().lastOther[1] = 2;
    // A contact one second old still earns the racer the takedown; the three seconds used further
    // down do not.
    pursuit_test::Fake().lastTime[1] = int64_t(clock().timeUs) - 1000000;
    Step();
    Step();
    EXPECT_EQ(CopOf(1)->takenDown, 1) << "racer 2 took the cop down";
    EXPECT_EQ(RacerOf(2)->waitingForSequence, 1);
    // A remote racer is asked by message, 0.5 s apart.
    role_test::Roles().crashed[0] = true;
    pursuit_test::Fake().lastOther[0] = 3;
    pursuit_test::Fake().lastTime[0] = int64_t(clock().timeUs);
    ClearSent();
    // The first request goes out on the first of these frames, and the timer then holds the second
    // back until frame 33.
    Step(32);
    auto asks = SentOf<VictimRequestingBustMessage>(GameLogicNetwork::kVictimRequestingBust);
    ASSERT_EQ(asks.size(), 1u) << "the timer holds the next for 0.5 s";
    EXPECT_EQ(asks[0]->entity, 3u);
    EXPECT_EQ(asks[0]->recipientMask, 1u << 3);
    Step();
    EXPECT_EQ(SentOf<VictimRequestingBustMessage>(GameLogicNetwork::kVictimRequestingBust).size(), 2u);
    // Hit too long ago: the local cop is out.
    pursuit_test::Fake().lastTime[0] = int64_t(clock().timeUs) - 3000000;
    Step(40);
    EXPECT_TRUE(status().IsEliminated(0));
    EXPECT_TRUE(status().IsHidden(0));
    EXPECT_EQ(pursuit().roleHost.inBustSequence[0], 1);
}

// Covers bounties granted by event kind and the two that need a condition held for two seconds,
// whose timers run independently of each other.
TEST_F(CopRoleTest, EventAndSpeedBounty)
{
    LocalCop();
    Racer(2), Drive(2, 60.0f);
    ASSERT_TRUE(pursuit().StartPursuit(0, 2));
    const int32_t kinds[] = {1, 2, 3, 4, 5, 0, 6};
    // Matches kinds entry by entry. Kinds 1 to 5 each have a bounty of their own; 0 and 6 lie just
    // outside that range and grant nothing.
    const Ids granted[] = {{675196}, {675197}, {675198}, {675199}, {675200}, {}, {}};
    for (int i = 0; i < 7; ++i)
    {
        role_test::Roles().eventKind[0] = kinds[i];
        ManagerCallLog::Clear();
        Step();
        EXPECT_EQ(Bounties(0), granted[i]) << "kind " << kinds[i];
    }
    role_test::Roles().eventKind[0] = 0;
    // 151 mph with the target 60 away: both two-second bounties.
    Drive(0, 0.0f, 0.0f, 151.0f);
    // Both waits start at 2 s, which is 128 frames, so the frame counts below do not depend on
    // what ran before.
    RoleOf<LocalCopRole>(0)->speedTimer = RoleOf<LocalCopRole>(0)->proximityTimer = 2000000;
    ManagerCallLog::Clear();
    Step(100);
    // The speed must be above 150, so one frame at exactly 150 restarts the speed wait. The
    // proximity wait counts on and has 27 of its 128 frames left.
    Drive(0, 0.0f, 0.0f, 150.0f);
    Step();
    EXPECT_EQ(RoleOf<LocalCopRole>(0)->speedTimer, 2000000) << "150 resets the wait";
    Drive(0, 0.0f, 0.0f, 151.0f);
    Step(27);
    EXPECT_EQ(Bounties(0), (Ids{224650})) << "the proximity timer ran out at 2 s";
    Step(100);
    EXPECT_EQ(Bounties(0), (Ids{224650})) << "127 frames since the reset";
    // Frame 128 since the reset completes the speed wait.
    Step();
    EXPECT_EQ(Bounties(0), (Ids{224650, 204567}));
    // Slow: the proximity timer keeps its value.
    const int64_t kept = RoleOf<LocalCopRole>(0)->proximityTimer;
    Drive(0, 0.0f, 0.0f, 30.0f);
    Step(5);
    EXPECT_EQ(RoleOf<LocalCopRole>(0)->proximityTimer, kept);
}

TEST_F(CopRoleTest, AnAICopFarFromThePlayerIsHiddenOnItsTurn)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Cop(3), Drive(3, 0.0f, 600.0f);
    // The distance is checked on one update in eight, so eight steps are sure to include the cop's
    // turn, whatever the counter held.
    Step(8);
    EXPECT_TRUE(status().IsHidden(3));
    Drive(3, 0.0f, 100.0f);
    Step(8);
    EXPECT_FALSE(status().IsHidden(3));
    // The turn counter is shared: two AI cops each get one check in eight updates.
    Cop(5), Drive(5, 0.0f, 700.0f);
    Step(1);
    const int32_t before = pursuit().roleHost.aiCopTurn;
    Step(1);
    // Each AI cop's update moves the shared counter on by one, so two cops add 2 per frame and it
    // wraps at 8: from 7 it goes to 1.
    EXPECT_EQ(pursuit().roleHost.aiCopTurn, (before + 2) % 8);
    Step(8);
    EXPECT_TRUE(status().IsHidden(5));
}

TEST_F(CopRoleTest, ThePursuitStartBarGoesToARemoteRacerOnChangesAboveATenth)
{
    SetSession(Session::kHost);
    LocalCop();
    Racer(2), Drive(2, 10.0f);
    Racer(3, kCompetitorRemotePlayer, 3), Drive(3, 30.0f);
    // Racer 3 is within spotting range from the start. Barring its pursuit keeps its time at 0
    // until the test is ready to count frames.
    status().SetCanBePursued(false, 3);
    ASSERT_TRUE(pursuit().StartPursuit(0, 2));
    Step();
    status().SetCanBePursued(true, 3);
    ClearSent();
    // Six frames give 6/64 = 0.09375, and the seventh gives 0.109375, the first value more than
    // 0.1 from the 0 it started at.
    Step(6);
    EXPECT_TRUE(SentOf<FelonyBarUpdateMessage>(GameLogicNetwork::kFelonyBarUpdate).empty()) << "6/64 is below 0.1";
    Step();
    auto sent = SentOf<FelonyBarUpdateMessage>(GameLogicNetwork::kFelonyBarUpdate);
    ASSERT_EQ(sent.size(), 1u);
    float value = 0.0f;
    // The message carries the float as raw bytes, and copying them out avoids reading the payload
    // through a pointer of another type.
    std::memcpy(&value, sent[0]->payload, sizeof value);
    EXPECT_FLOAT_EQ(value, 7.0f / 64.0f);
    EXPECT_EQ(sent[0]->recipientMask, 1u << 3);
    EXPECT_FLOAT_EQ(RoleOf<LocalCopRole>(0)->lastSentProgress[3], 7.0f / 64.0f);
    EXPECT_NEAR(status().pursuitStartProgress, 0.1f, 1e-6) << "the local bar shows it too, without a ping";
    // The change is measured from the last value sent: 13/64 is 0.09375 above 7/64 and stays
    // unsent, while 14/64 is 0.109375 above it and goes out.
    Step(6);
    EXPECT_EQ(SentOf<FelonyBarUpdateMessage>(GameLogicNetwork::kFelonyBarUpdate).size(), 1u);
    Step();
    EXPECT_EQ(SentOf<FelonyBarUpdateMessage>(GameLogicNetwork::kFelonyBarUpdate).size(), 2u);
}
} // namespace cop_role_test
