/*
 * Checks the pursuit manager by placing cops and racers in slots, calling it directly or
 * delivering messages to it, and then reading its records, the messages sent and the manager call
 * log. Role hooks are observed only through that log: RoleCalls unpacks each entry's argument into
 * text, so a test can compare which hooks ran and in what order. Because setup steps log and send
 * too, tests clear the log or the sent messages just before the step they measure.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gamelogic/pursuit/pursuit_test_world.h"

namespace pursuit_manager_test
{
using mode_test::Session;
using mode_test::Strings;

class PursuitManagerTest : public pursuit_test::PursuitWorldTest
{
protected:
    // The role calls as "Hook c>other" (and ":reason" for an end).
    static Strings RoleCalls()
    {
        Strings out;
        for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
        {
            const ManagerCallLog::Entry& e = ManagerCallLog::GetEntry(i);
            // RefreshRoles comes from every Update for each competitor that is not remote, so it
            // is left out to keep the start, end and cancel hooks readable.
            if (std::string(e.manager) != "Roles" || std::string(e.operation) == "RefreshRoles")
                continue;
            std::string s = e.operation;
            // An end packs three values and the other pair hooks two, matching how the manager
            // records them: 0x10600000001 reads as "1>6:1", and 0x100000006 as "1>6". A
            // single-slot entry such as DestroyRoles comes out with 0 in front.
            if (s == "OnPursuitEnded")
                s += " " + std::to_string(e.argument >> 40) + ">" + std::to_string((e.argument >> 32) & 0xFF) + ":" +
                     std::to_string(uint32_t(e.argument));
            else
                s += " " + std::to_string(e.argument >> 32) + ">" + std::to_string(uint32_t(e.argument));
            out.push_back(s);
        }
        return out;
    }
    // Copies only the counted entries, because ended pairs leave old values behind the count.
    static std::vector<uint32_t> List(const uint32_t* values, uint32_t count)
    {
        return std::vector<uint32_t>(values, values + count);
    }
};

TEST_F(PursuitManagerTest, InitSetsTheOptionsAndResetPursuitLogicPutsThemBack)
{
    PursuitManager& p = pursuit();
    // A reference to the live options, so the lambda reads the current values again when it is
    // called after the reset.
    const PursuitOptions& o = p.options;
    auto expectDefaults = [&]()
    {
        EXPECT_EQ(o.racerRespawn.distance, 0.0f);
        EXPECT_EQ(o.racerRespawn.teleportAfterBust, 1);
        EXPECT_EQ(o.racerRespawn.teleportAlongRaceLine, 0);
        EXPECT_EQ(o.copRespawn.distance, -30.0f);
        EXPECT_EQ(o.copRespawn.teleportAfterBust, 1);
        EXPECT_EQ(o.copRespawn.teleportAlongRaceLine, 0);
        EXPECT_EQ(o.copRespawnDelayAfterWrecking, 0.0f);
        EXPECT_EQ(o.copScorePerBust, 0u);
        EXPECT_EQ(o.useRacePositionForRoadblocks, 0);
        EXPECT_EQ(o.useSilentPursuitStarts, 0);
        EXPECT_EQ(o.cooldownEnabled, 1);
        EXPECT_EQ(o.spikeStripWreckingEnabled, 0);
        EXPECT_EQ(o.copLongBustsEnabled, 1);
        EXPECT_EQ(o.racerRespawnAfterBustEnabled, 1);
        EXPECT_EQ(o.aiCopPostBustCallback, 0);
    };
    expectDefaults();
    EXPECT_EQ(p.lastOutcome, -1);
    EXPECT_EQ(p.GetLastPursuitOutcome(), nullptr) << "no text before a pursuit has ended";
    EXPECT_FALSE(p.ArePursuitRulesEnabled());
    EXPECT_EQ(p.localRecord, nullptr);
    // These values differ from the defaults, so a reset that did nothing would fail the second
    // check.
    p.options.copRespawn.distance = 12.0f;
    p.options.cooldownEnabled = 0;
    p.options.copScorePerBust = 9;
    p.options.racerRespawn.teleportAlongRaceLine = 1;
    p.SetPursuitRulesEnabled(true);
    p.ResetPursuitLogic();
    expectDefaults();
    EXPECT_TRUE(p.ArePursuitRulesEnabled()) << "the rules flag is not an option";
}

TEST_F(PursuitManagerTest, OutcomeTextsAndUnknownReasons)
{
    const struct
    {
        int32_t reason;
        // Null stands for "no text expected". The values -1 and 4 lie just outside the valid range
        // of 0 to 3.
        const char* text;
    } cases[] = {{0, "Busted"}, {1, "Escaped"}, {2, "Left"}, {3, "Cancelled"}, {-1, nullptr}, {4, nullptr},
                 {INT32_MIN, nullptr}};
    for (const auto& c : cases)
    {
        pursuit().lastOutcome = c.reason;
        if (c.text == nullptr)
            EXPECT_EQ(pursuit().GetLastPursuitOutcome(), nullptr) << c.reason;
        else
            EXPECT_STREQ(pursuit().GetLastPursuitOutcome(), c.text) << c.reason;
    }
}

TEST_F(PursuitManagerTest, LoadWaitsForTheGameplayBundlesThenAnswersWithoutWaiting)
{
    PursuitManager& p = pursuit();
    p.loadState = 0;
    // Only state 2 lets Load go on; with 1 it stays at loadState 1 and can be called again.
    module->gameplayBundles.state = 1;
    EXPECT_FALSE(p.Load());
    EXPECT_EQ(p.loadState, 1u);
    module->gameplayBundles.state = 2;
    EXPECT_TRUE(p.Load()) << "the acquisitions are not waited for";
    EXPECT_EQ(p.loadState, 3u);
    EXPECT_TRUE(p.Load());
    // Load itself never sets 2, so this value reaches the default case and is refused although
    // everything was requested earlier.
    p.loadState = 2;
    EXPECT_FALSE(p.Load()) << "any other state";
}

TEST_F(PursuitManagerTest, TwoCopsOnOneRacerAndEndingOneLeavesTheOther)
{
    // The slot numbers differ from the list positions, so mixing up the two would show in the
    // lists below.
    Cop(1);
    Cop(4);
    Racer(6);
    PursuitManager& p = pursuit();
    ManagerCallLog::Clear();
    ASSERT_TRUE(p.StartPursuitPair(1, 6, 120.0f, false));
    ASSERT_TRUE(p.StartPursuitPair(4, 6, 80.0f, false));
    // Each start calls the pursuer's hook before the target's. All four run because none of the
    // three competitors is remote.
    EXPECT_EQ(RoleCalls(), (Strings{"OnPursuitStarted 1>6", "OnPursuitStarted 6>1", "OnPursuitStarted 4>6",
                                    "OnPursuitStarted 6>4"}));
    // Also a live reference: the checks after the end below read the changed lists through it.
    const PursuitRecord& racer = p.records[6];
    EXPECT_EQ(List(racer.targets, racer.targetCount), (std::vector<uint32_t>{6}));
    EXPECT_EQ(List(racer.pursuers, racer.pursuerCount), (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(racer.radius, 120.0f) << "the first start sets the radius";
    EXPECT_EQ(List(p.records[4].pursuers, p.records[4].pursuerCount), (std::vector<uint32_t>{4}));
    EXPECT_EQ(List(p.records[4].targets, p.records[4].targetCount), (std::vector<uint32_t>{6}));
    // The second start finds racer 6 already active, so its 80 reaches only the cop's newly
    // cleared record.
    EXPECT_EQ(p.records[4].radius, 80.0f);
    EXPECT_TRUE(p.IsInPursuitWith(6, 4));
    EXPECT_FALSE(p.IsInPursuitWith(1, 4)) << "a cop's record holds only itself and its racers";

    ManagerCallLog::Clear();
    // Removing cop 1 turns the racer's pursuers from {1, 4} into {4}. Cop 1 has no target left, so
    // its record drops its own entry as well.
    p.EndPursuitPair(1, 6, kPursuitEscaped, false);
    EXPECT_EQ(RoleCalls(), (Strings{"OnPursuitEnded 1>6:1", "OnPursuitEnded 6>1:1"}));
    EXPECT_TRUE(p.IsInPursuit(6)) << "the other cop still chases";
    EXPECT_EQ(List(racer.pursuers, racer.pursuerCount), (std::vector<uint32_t>{4}));
    EXPECT_FALSE(p.IsInPursuit(1));
    EXPECT_EQ(p.records[1].pursuerCount, 0u) << "a record with no opponent is inactive";
    EXPECT_EQ(module->saveGameOnline.report.stats.escapes, 0) << "no local competitor took part";
    // Without a local record there is no local pursuit to close, so the outcome keeps its initial
    // value.
    EXPECT_EQ(p.lastOutcome, -1);
}

TEST_F(PursuitManagerTest, TheLocalPursuitsEndMovesItsTimeAndCountsTheEscapeOnce)
{
    Racer(2, kCompetitorLocalPlayer, 0);
    Cop(3);
    Cop(5);
    // The racer stands at the origin, so the cops' distances are sqrt(9 + 16) = 5 and 20, which
    // makes cop 3 the closest.
    PlaceCar(2, 0.0f, 0.0f, 0.0f);
    PlaceCar(3, 3.0f, 4.0f, 0.0f);
    PlaceCar(5, 0.0f, 0.0f, -20.0f);
    PursuitManager& p = pursuit();
    ASSERT_TRUE(p.StartPursuitPair(3, 2, 50.0f, false));
    ASSERT_EQ(p.localRecord, &p.records[2]);
    ASSERT_TRUE(p.StartPursuitPair(5, 2, 50.0f, false));
    // Set after both starts, because the first one clears the record. Update then copies it to
    // currentBounty.
    p.records[2].bounty = 750;
    p.Update();
    p.Update();
    // Two frames of 16666 microseconds make 33332, the value that has to turn up in
    // lastPursuitTime at the end.
    EXPECT_EQ(p.records[2].time, 2u * 16666u) << "one truncated step per running frame";
    EXPECT_FLOAT_EQ(p.records[2].distance[3][2], 5.0f);
    EXPECT_FLOAT_EQ(p.records[2].distance[5][2], 20.0f);
    EXPECT_EQ(p.currentBounty, 750);
    EXPECT_EQ(p.GetClosestOpponent(), 3);
    // With the clock stopped, Update skips the whole measuring block, so the distances stand still
    // too.
    clock().running = 0;
    p.Update();
    EXPECT_EQ(p.records[2].time, 2u * 16666u) << "the time stands while the clock does";

    // An escape is counted for each pair, while the outcome waits for the last pair; this end
    // therefore raises the statistic but leaves lastOutcome at -1.
    p.EndPursuitPair(3, 2, kPursuitEscaped, false);
    EXPECT_EQ(p.localRecord, &p.records[2]) << "still chased by the other cop";
    EXPECT_EQ(module->saveGameOnline.report.stats.escapes, 1) << "the local competitor took part";
    EXPECT_EQ(p.lastOutcome, -1);
    // Cop 5 was the last pursuer, so this end closes the local pursuit: its reason and time are
    // stored and localRecord becomes null.
    p.EndPursuitPair(5, 2, kPursuitLeft, false);
    EXPECT_EQ(p.localRecord, nullptr);
    EXPECT_EQ(p.lastOutcome, kPursuitLeft);
    EXPECT_EQ(p.lastPursuitTime, 2u * 16666u);
    EXPECT_STREQ(p.GetLastPursuitOutcome(), "Left");
    EXPECT_EQ(module->saveGameOnline.report.stats.escapes, 1) << "reason 2 is no escape";
    EXPECT_EQ(p.GetClosestOpponent(), -1);
}

TEST_F(PursuitManagerTest, AClosestOpponentOnlyForAChasedLocalCompetitor)
{
    Cop(0, kCompetitorLocalPlayer, 0);
    Racer(4);
    Racer(6);
    ASSERT_TRUE(pursuit().StartPursuitPair(0, 4, 10.0f, false));
    EXPECT_EQ(pursuit().GetClosestOpponent(), -1) << "a local cop";
    // Clears the first pursuit before the local index moves from 0 to 4; the next start that
    // involves slot 4 sets localRecord again.
    pursuit().Deactivate();
    module->competitors.localIndex = 4;
    module->competitors.records[4].type = kCompetitorLocalPlayer;
    Cop(2);
    // Cop 2 joins before cop 0, so the tie below tells "first in the list" apart from "lowest slot
    // number".
    ASSERT_TRUE(pursuit().StartPursuitPair(2, 4, 10.0f, false));
    ASSERT_TRUE(pursuit().StartPursuitPair(0, 4, 10.0f, false));
    PursuitRecord& r = pursuit().records[4];
    // Written straight into the record instead of calling Update, which would measure the cars and
    // overwrite these values.
    r.distance[2][4] = 30.0f;
    r.distance[0][4] = 30.0f;
    EXPECT_EQ(pursuit().GetClosestOpponent(), 2) << "the first on a tie";
    r.distance[0][4] = 29.0f;
    EXPECT_EQ(pursuit().GetClosestOpponent(), 0);
    // The search starts from FLT_MAX and needs a strictly smaller distance, so neither cop is
    // taken.
    r.distance[0][4] = r.distance[2][4] = FLT_MAX;
    EXPECT_EQ(pursuit().GetClosestOpponent(), -1) << "none below the largest real";
}

TEST_F(PursuitManagerTest, EndPursuitIsTheSameWhicheverIsTheCop)
{
    // Both argument orders must end the same pair. For (5, 1) the manager finds that 5 is not a
    // pursuer in its own record and swaps the two.
    for (const bool copFirst : {true, false})
    {
        pursuit().Deactivate();
        Cop(1);
        Racer(5);
        // Cop 7 is the control: its pursuit of the same racer has to survive the end of cop 1's.
        Cop(7);
        ASSERT_TRUE(pursuit().StartPursuitPair(1, 5, 10.0f, false));
        ASSERT_TRUE(pursuit().StartPursuitPair(7, 5, 10.0f, false));
        if (copFirst)
            pursuit().EndPursuit(1, 5, kPursuitBusted);
        else
            pursuit().EndPursuit(5, 1, kPursuitBusted);
        EXPECT_FALSE(pursuit().IsInPursuit(1)) << copFirst;
        EXPECT_EQ(List(pursuit().records[5].pursuers, pursuit().records[5].pursuerCount), (std::vector<uint32_t>{7}))
            << copFirst;
        EXPECT_TRUE(pursuit().IsInPursuit(7)) << copFirst;
    }
}

TEST_F(PursuitManagerTest, AnExistingPairOrAFullListIsRefused)
{
    Cop(1);
    Racer(2);
    ASSERT_TRUE(pursuit().StartPursuitPair(1, 2, 10.0f, false));
    ManagerCallLog::Clear();
    // The different radius would show if the refused start still wrote to a record.
    EXPECT_FALSE(pursuit().StartPursuitPair(1, 2, 99.0f, false));
    EXPECT_EQ(pursuit().records[2].pursuerCount, 1u) << "no duplicate";
    EXPECT_EQ(pursuit().records[1].targetCount, 1u);
    EXPECT_TRUE(RoleCalls().empty());
    EXPECT_FALSE(pursuit().StartPursuitPair(1, 1, 10.0f, false)) << "nobody chases itself";
    EXPECT_FALSE(pursuit().StartPursuitPair(-1, 2, 10.0f, false));
    // Slot 8 is the first one past the valid range of 0 to 7.
    EXPECT_FALSE(pursuit().StartPursuitPair(1, 8, 10.0f, false));
    // A record whose list is full takes no more.
    PursuitRecord& r = pursuit().records[2];
    // The full list is written by hand with seven copies of cop 1. Cop 3 is not among them, so the
    // duplicate test lets it through and only the capacity test refuses it.
    r.pursuerCount = PursuitRecord::kListCapacity;
    for (uint32_t i = 0; i < PursuitRecord::kListCapacity; ++i)
        r.pursuers[i] = 1;
    Cop(3);
    EXPECT_FALSE(pursuit().StartPursuitPair(3, 2, 10.0f, false));
    EXPECT_FALSE(pursuit().IsInPursuit(3)) << "nothing of the refused pair is written";
}

TEST_F(PursuitManagerTest, StartAndEndTellTheOtherMachinesWhenAsked)
{
    SetSession(Session::kHost);
    Cop(1, kCompetitorLocalPlayer, 0);
    // Slot 2 belongs to player 3, so the expected entity of 3 below proves that messages carry
    // player numbers and not slots.
    Racer(2, kCompetitorRemotePlayer, 3);
    Racer(5);
    ClearSent();
    ManagerCallLog::Clear();
    ASSERT_TRUE(pursuit().StartPursuit(1, 2));
    EXPECT_EQ(RoleCalls(), (Strings{"OnPursuitStarted 1>2"})) << "no role call for a remote competitor";
    auto starts = SentOf<StartPursuitMessage>(GameLogicNetwork::kStartPursuit);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]->recipientMask, 0xFF);
    EXPECT_EQ(starts[0]->entities[0], 0u);
    EXPECT_EQ(starts[0]->entities[1], 3u);
    EXPECT_EQ(starts[0]->value, 0.0f) << "without the parameter record the radius is 0";
    ClearSent();
    // An AI pursuer starts silently; the end with an AI has no players to name.
    Cop(4);
    // Neither message appears here, for different reasons: the start is silent because the pursuer
    // is an AI, while the end asks to notify but finds no player for either side.
    ASSERT_TRUE(pursuit().StartPursuit(4, 5));
    EXPECT_TRUE(SentOf<StartPursuitMessage>(GameLogicNetwork::kStartPursuit).empty());
    pursuit().EndPursuit(4, 5, kPursuitBusted);
    EXPECT_TRUE(SentOf<EndPursuitMessage>(GameLogicNetwork::kEndPursuit).empty());
    // The racer is given first, yet the message must still name the cop's player first, since the
    // receiver reads entity 0 as the pursuer.
    pursuit().EndPursuit(2, 1, kPursuitCancelled);
    auto ends = SentOf<EndPursuitMessage>(GameLogicNetwork::kEndPursuit);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]->entities[0], 0u) << "the cop first";
    EXPECT_EQ(ends[0]->entities[1], 3u);
    // Starts at a value that is not expected, so a copy that failed to fill it would be noticed.
    int32_t reason = -1;
    std::memcpy(&reason, ends[0]->tail, sizeof reason);
    EXPECT_EQ(reason, 3);
    EXPECT_EQ(ends[0]->tail[0], 3) << "little-endian";
}

TEST_F(PursuitManagerTest, EndAllPursuitsCancelsEachSilently)
{
    SetSession(Session::kHost);
    Cop(0, kCompetitorLocalPlayer, 0);
    Racer(2, kCompetitorRemotePlayer, 2);
    Racer(3, kCompetitorRemotePlayer, 3);
    Cop(5, kCompetitorRemotePlayer, 5);
    ASSERT_TRUE(pursuit().StartPursuitPair(0, 2, 1.0f, false));
    ASSERT_TRUE(pursuit().StartPursuitPair(0, 3, 1.0f, false));
    // Racer 3 now has two cops, so the cancel for cop 0 must leave the pair 5 and 3 running.
    ASSERT_TRUE(pursuit().StartPursuitPair(5, 3, 1.0f, false));
    ClearSent();
    ManagerCallLog::Clear();
    pursuit().EndAllPursuits(0);
    // Cop 0's targets {2, 3} are ended from the front, each with reason 3. The racers are remote,
    // so only cop 0's hooks are logged.
    EXPECT_EQ(RoleCalls(), (Strings{"OnPursuitEnded 0>2:3", "OnPursuitEnded 0>3:3"}));
    EXPECT_FALSE(pursuit().IsInPursuit(0));
    EXPECT_FALSE(pursuit().IsInPursuit(2));
    EXPECT_TRUE(pursuit().IsInPursuit(3)) << "the other cop still chases 3";
    EXPECT_TRUE(Sent().empty()) << "silently";
    // Slot 0 is the local competitor, so the end of its last pair stores the reason.
    EXPECT_EQ(pursuit().lastOutcome, kPursuitCancelled);
    // A chased competitor loses every pursuer.
    ManagerCallLog::Clear();
    // This takes the other branch of EndAllPursuits, which empties the pursuer list of a chased
    // competitor. Cop 5 loses its only target and becomes inactive as well.
    pursuit().RemoveCompetitor(3);
    EXPECT_FALSE(pursuit().IsInPursuit(3));
    EXPECT_FALSE(pursuit().IsInPursuit(5));
    EXPECT_EQ(Calls("DestroyRoles"), (Strings{"Roles.DestroyRoles"}));
}

TEST_F(PursuitManagerTest, ReceivedMessagesFromTheMachineThatOwnsThePursuer)
{
    SetSession(Session::kClient);
    Racer(1, kCompetitorLocalPlayer, kClientPlayer);
    // The cop is a remote player and not an AI, so the rule that lets the host speak for AI
    // competitors does not apply: only player 4 may report for it.
    Cop(4, kCompetitorRemotePlayer, 4);
    Racer(6, kCompetitorRemotePlayer, 6);
    StartPursuitMessage start;
    start.entities[0] = 4;
    start.entities[1] = 1;
    start.value = 250.0f;
    ManagerCallLog::Clear();
    // The message is marked handled even though it is refused.
    EXPECT_EQ(Deliver(start, 6).handled, 1);
    EXPECT_FALSE(pursuit().IsInPursuit(1)) << "the sender does not own the pursuer";
    Deliver(start, 4);
    ASSERT_TRUE(pursuit().IsInPursuit(1));
    EXPECT_EQ(pursuit().records[1].radius, 250.0f);
    EXPECT_EQ(RoleCalls(), (Strings{"OnPursuitStarted 1>4"})) << "only the local competitor's role";
    // Received starts are applied with notify off; otherwise machines would keep sending the same
    // start to each other.
    EXPECT_TRUE(SentOf<StartPursuitMessage>(GameLogicNetwork::kStartPursuit).empty()) << "not told again";
    ManagerCallLog::Clear();
    start.value = 10.0f;
    Deliver(start, 4);
    EXPECT_EQ(pursuit().records[1].pursuerCount, 1u) << "a replayed pair changes nothing";
    EXPECT_EQ(pursuit().records[1].radius, 250.0f);
    EXPECT_TRUE(RoleCalls().empty());
    // The pursuer must be a cop and the target not.
    StartPursuitMessage wrong;
    wrong.entities[0] = 6;
    wrong.entities[1] = kClientPlayer;
    // Player 6 does own competitor 6, so the sender is acceptable and the refusal comes from the
    // role test: 6 is a racer.
    Deliver(wrong, 6);
    EXPECT_FALSE(pursuit().IsInPursuit(6));

    EndPursuitMessage end;
    end.entities[0] = 4;
    end.entities[1] = 1;
    // 7 is outside the known reasons 0 to 3. The sender and the pair are right, so only the reason
    // can cause the drop.
    const int32_t badReason = 7;
    std::memcpy(end.tail, &badReason, sizeof end.tail);
    EXPECT_EQ(Deliver(end, 4).handled, 1);
    EXPECT_TRUE(pursuit().IsInPursuit(1)) << "an unknown reason is dropped";
    const int32_t busted = 0;
    std::memcpy(end.tail, &busted, sizeof end.tail);
    Deliver(end, 6);
    EXPECT_TRUE(pursuit().IsInPursuit(1)) << "nor from a machine that does not own the pursuer";
    // Competitors 4 and 6 both exist and the sender owns 4, but 4's record does not list 6. The
    // end is ignored and the real pair keeps running.
    end.entities[1] = 6;
    Deliver(end, 4);
    EXPECT_TRUE(pursuit().IsInPursuit(1)) << "a pair that is not listed";
    end.entities[1] = 1;
    Deliver(end, 4);
    EXPECT_FALSE(pursuit().IsInPursuit(1));
    EXPECT_EQ(pursuit().lastOutcome, kPursuitBusted);

    CancelCooldownMessage cancel;
    cancel.entity = kClientPlayer;
    ManagerCallLog::Clear();
    EXPECT_EQ(Deliver(cancel, 4).handled, 1);
    // The sender, player 4, becomes the first party and the named player the second. Competitor 4
    // is remote, so its hook is skipped and only competitor 1's runs.
    EXPECT_EQ(RoleCalls(), (Strings{"OnCooldownCancelled 1>4"})) << "the remote sender's role is its machine's";
    cancel.entity = 7;
    ManagerCallLog::Clear();
    Deliver(cancel, 4);
    EXPECT_TRUE(RoleCalls().empty()) << "a player without a competitor";
}

TEST_F(PursuitManagerTest, UpdateRefreshesTheRolesOfTheCompetitorsSimulatedHere)
{
    SetSession(Session::kHost);
    // Added in the order 5, 1, 3, while the expected {3, 5} follows the slot order of Update's
    // loop. No pursuit is running, which shows that the refresh does not need one.
    Racer(5);
    Cop(1, kCompetitorRemotePlayer, 1);
    Cop(3, kCompetitorLocalPlayer, 0);
    ManagerCallLog::Clear();
    pursuit().Update();
    std::vector<uint64_t> refreshed;
    for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
        if (std::string(ManagerCallLog::GetEntry(i).operation) == "RefreshRoles")
            refreshed.push_back(ManagerCallLog::GetEntry(i).argument);
    EXPECT_EQ(refreshed, (std::vector<uint64_t>{3, 5})) << "in competitor order, remote ones skipped";
}

TEST_F(PursuitManagerTest, SendCancelCooldownTellsARemoteOtherParty)
{
    SetSession(Session::kHost);
    Cop(0, kCompetitorLocalPlayer, 0);
    Racer(2, kCompetitorRemotePlayer, 2);
    Racer(3);
    ManagerCallLog::Clear();
    // The other party is remote: its machine gets a message and its hook is not run here.
    pursuit().SendCancelCooldown(0, 2);
    auto sent = SentOf<CancelCooldownMessage>(GameLogicNetwork::kCancelCooldown);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->entity, 2u);
    EXPECT_EQ(RoleCalls(), (Strings{"OnCooldownCancelled 0>2"}));
    ClearSent();
    ManagerCallLog::Clear();
    // Both parties are simulated here, so both hooks run, the caller's first, and no message is
    // needed.
    pursuit().SendCancelCooldown(0, 3);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(RoleCalls(), (Strings{"OnCooldownCancelled 0>3", "OnCooldownCancelled 3>0"}));
}
} // namespace pursuit_manager_test
