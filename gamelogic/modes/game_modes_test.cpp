/*
 * Drives both modes in a test world and judges them by the manager calls it logs, the messages
 * sent and the system commands raised. SetMode(1) stands for the challenge mode and SetMode(2) for
 * the lobby; among the message types, 4 is a request, 5 a start, 7 a stop and 8 a request to stop.
 * Many steps build on the state the step before left, so their order within a test matters. Logs
 * are cleared just before the call under test, and rows that may leave a challenge running are
 * followed by an empty ChallengeInstance.
 */
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/game_logic_module_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/text/crc.h"
#include "gamelogic/challenge_test_support.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/modes/mode_test_data.h"
#include "gamelogic/modes/mode_test_world.h"
#include "resource/binding/binding_manager.h"
#include "network/online_state_seam.h"

namespace game_modes_test
{
using mode_test::Session;
using mode_test::Strings;

// Gives each test the world plus two startable challenges, 12 and 14, with shortcuts to the
// challenge mode and to what is running.
class GameModesTest : public mode_test::GameLogicWorld
{
protected:
    void SetUp() override
    {
        // First, because the lines below already use the module.
        GameLogicWorld::SetUp();
        // The instance table of challenge 12 and 14 loaded.
        module->challenges.instanceIndex.Build(instances.Table({{12}, {14}}));
        module->challenges.state = 3;
    }
    ChallengeGameMode& mode() { return challengeMode(); }
    // Counts the resets since the log was last cleared. CallsOf also returns other scoring calls,
    // such as EnableBountyEarning, so the exact name is matched.
    static int64_t ScoringResets()
    {
        const Strings scoring = CallsOf("Scoring");
        return std::count(scoring.begin(), scoring.end(), "Scoring.Reset");
    }
    bool Running() const { return module->challenges.IsChallengeRunning(); }
    int32_t RunningNumber() const { return module->challenges.currentChallenge.number; }
    // The cast is unchecked, so the caller has to make sure of the message type first.
    static const StartChallengeMessage* AsStart(const NetworkMessage* m)
    {
        return static_cast<const StartChallengeMessage*>(m);
    }

    challenge_test::ChallengeData instances;
};

// Spells the layout sets and markers out as numbers, so a changed constant in the header shows up
// here.
TEST_F(GameModesTest, TheChallengeModeStartsFromItsDefaults)
{
    ChallengeGameMode& m = mode();
    EXPECT_EQ(m.layoutSet, 349094u);
    EXPECT_EQ(m.endResult, -1);
    EXPECT_FALSE(m.HasEndResult());
    EXPECT_EQ(m.lobbyReturn, 0);
    EXPECT_EQ(std::u16string(m.launchSettings.rivalName.GetText()), u"<INVALID NAME>");
    EXPECT_EQ(m.launchSettings.rivalName.GetCapacity(), 32u);
    EXPECT_EQ(m.launchSettings.message.GetCapacity(), 141u);
    EXPECT_EQ(m.launchSettings.message.GetLength(), 0u);
    // The bit pattern of INT64_MIN, the marker for no time to beat.
    EXPECT_EQ(uint64_t(m.launchSettings.timeToBeat), 0x8000000000000000ull);
    EXPECT_EQ(m.launchSettings.challengeId, 0u);
    EXPECT_EQ(m.launchSettings.isOnlineEvent, 0);
    uint32_t layout = 0;
    m.GetLayoutSet(layout);
    EXPECT_EQ(layout, 349094u);
    // The variable still holds 349094 from the challenge mode, so reading 0 proves the lobby
    // writes its answer.
    modes().lobbyMode->GetLayoutSet(layout);
    EXPECT_EQ(layout, 0u);
    m.layoutSet = 5;
    m.ResetLayoutSetToDefault();
    EXPECT_EQ(m.layoutSet, 349094u);
    EXPECT_TRUE(m.IsLoaded());
    EXPECT_TRUE(modes().lobbyMode->IsLoaded());
}

// The speech events' record of one event (744200) with a main list of one entry of one line.
std::vector<uint8_t> OneSpeechEvent()
{
    // 344 bytes in all. The last write below starts at 336 and ends at 340, so an entry placed
    // further on needs a larger buffer.
    std::vector<uint8_t> b(16 + 312 + 16, 0);
    // Writes the low byte first, whatever the machine's own order: 744200 is 0x000B5B08 and lands
    // as 08 5B 0B 00.
    const auto put = [&b](size_t at, uint32_t v)
    {
        for (uint32_t i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, 0x56455053);
    put(4, 1);
    put(8, 1);
    put(12, 1);
    put(16, 744200);
    put(16 + 12, 0x49742400); // latest: 1e6 minutes
    put(16 + 36 + 80, uint32_t(-1));
    put(16 + 128 + 68, 0x3F800000); // chance 1
    put(16 + 128 + 76, 1);
    put(16 + 128 + 80, uint32_t(-1));
    put(16 + 220 + 80, uint32_t(-1));
    put(16 + 312 + 4, 1);
    put(16 + 312 + 8, 0x1234);
    return b;
}

// Each mode's start hands the speech events to their manager again: a manager the scripts have
// stopped is idle with its events once more, on the lobby's start as on the challenge's; before
// any table has loaded, a start leaves it unloaded.
TEST_F(GameModesTest, EachModesStartHandsTheSpeechEventsOverAgain)
{
    ModeManager& manager = modes();
    SpeechEventManager& speech = module->speechEvents;
    // Puts the bundle and the manager back to having no table, so that the two starts below have
    // nothing to hand over.
    module->gameplayBundles.speech.Reset();
    speech.Construct(nullptr);
    manager.SetMode(ModeManager::kChallengeMode);
    EXPECT_EQ(speech.GetState(), SpeechEventManager::kNotLoaded);
    manager.SetMode(ModeManager::kLobbyMode);
    EXPECT_EQ(speech.GetState(), SpeechEventManager::kNotLoaded);

    const std::vector<uint8_t> record = OneSpeechEvent();
    ASSERT_TRUE(module->gameplayBundles.speech.LoadFrom(record.data(), record.size(), speech));
    EXPECT_EQ(speech.GetState(), SpeechEventManager::kIdle);
    // The lobby is current when the loop begins, so each SetMode is a real change of mode.
    for (const int32_t kind : {ModeManager::kChallengeMode, ModeManager::kLobbyMode})
    {
        SCOPED_TRACE(kind);
        speech.StopAll();
        ASSERT_EQ(speech.GetState(), SpeechEventManager::kStopped);
        // The same call is repeated after SetMode; that it is refused here shows the start is what
        // makes the manager ready again.
        EXPECT_EQ(speech.PlaySpeech(744200, -1, -1, 0), SpeechEventManager::kNotReady);
        manager.SetMode(kind);
        EXPECT_EQ(speech.GetState(), SpeechEventManager::kIdle);
        // Handing the events over again must not add them a second time.
        ASSERT_EQ(speech.GetEventCount(), 1u);
        EXPECT_EQ(speech.GetEvent(0).state, uint32_t(SpeechEvent::kReady));
        EXPECT_NE(speech.PlaySpeech(744200, -1, -1, 0), SpeechEventManager::kNotReady);
    }
}

TEST_F(GameModesTest, ActivationRunsTheBaseStepsThenTheModesOwn)
{
    ModeManager& manager = modes();
    // These lines plant values that activation has to clear or overwrite; without them the checks
    // below would pass even if activation did nothing.
    manager.playerStatusManager->SetHighlighted(2, true);
    manager.playerStatusManager->SetPendingRespawn(5, true);
    manager.playerStatusManager->pursuitSound = 44;
    module->gameModeSoundSwitches[0] = module->gameModeSoundSwitches[1] = 0;
    mode().reporter.competitorInfo[3].competitorIndex = 3;
    mode().reporter.competitorInfo[3].position = 2;
    ManagerCallLog::Clear();
    manager.SetMode(1);
    // The first three come from the base activation, with the rules' OnActivate as its last logged
    // step; the other three are the challenge mode's own.
    const Strings expected = {"Scoring.EnableBountyEarning", "PlayerStatus.Activate", "ChallengeResults.OnActivate",
                              "ChallengeResults.Reset",      "Scoring.Reset", "RoadTimes.SetEnabled"};
    Strings steps;
    // SetMode's own log entry is left out, since only the order of the activation steps is
    // compared.
    for (const std::string& c : Calls())
        if (c != "Modes.SetMode")
            steps.push_back(c);
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(module->scoring.IsBountyEarningEnabled(), true);
    EXPECT_FALSE(manager.playerStatusManager->IsHighlighted(2)) << "activation clears the HUD flags";
    EXPECT_FALSE(manager.playerStatusManager->IsPendingRespawn(5));
    EXPECT_EQ(manager.playerStatusManager->pursuitSound, 0x7FFFFFFFu);
    EXPECT_EQ(module->gameModeSoundSwitches[0], 1);
    // The reporter's set, not the mode's layoutSet field, is what becomes active.
    EXPECT_EQ(module->layoutSets.GetActiveLayoutSet(), 220071u);
    EXPECT_EQ(mode().reporter.competitorInfo[3].competitorIndex, -1) << "the info records are emptied";
    EXPECT_EQ(mode().reporter.competitorInfo[3].position, -1);
    EXPECT_EQ(module->roadTimes.enabled, 0);
    const DovBinding::BindingObjectRecord* reporter = module->bindingManager.FindObject(StringCrc32("Reporter"));
    ASSERT_NE(reporter, nullptr);
    EXPECT_EQ(reporter->object, &mode().reporter);

    // The lobby: the base steps, then bounty earning off; its reporter becomes "Reporter".
    module->nitrousBalancing = 1;
    // Set up while the challenge mode is current, so that it is the leaving of that mode which has
    // to undo it.
    ASSERT_TRUE(manager.pursuitManager->StartPursuitPair(1, 3, 50.0f, false));
    manager.pursuitManager->SetPursuitRulesEnabled(true);
    ManagerCallLog::Clear();
    manager.SetMode(2);
    EXPECT_EQ(module->scoring.IsBountyEarningEnabled(), false);
    const Strings scoring = CallsOf("Scoring");
    // The base step switches bounty earning on and the lobby switches it off; the last call logged
    // must be the one with 0.
    ASSERT_EQ(scoring.size(), 2u);
    EXPECT_EQ(ManagerCallLog::GetEntry(ManagerCallLog::GetCount() - 1).argument, 0u) << "off last";
    EXPECT_EQ(module->nitrousBalancing, 0) << "deactivation switches nitrous balancing off";
    EXPECT_FALSE(manager.pursuitManager->IsInPursuit(3)) << "and clears every pursuit";
    EXPECT_EQ(manager.pursuitManager->records[1].targetCount, 0u);
    EXPECT_FALSE(manager.pursuitManager->ArePursuitRulesEnabled()) << "leaving the challenge mode turns the rules off";
    EXPECT_EQ(module->gameModeSounds.count, 0u);
    // Looked up again, because the change of mode unregistered the old reporter and bound the
    // lobby's.
    reporter = module->bindingManager.FindObject(StringCrc32("Reporter"));
    ASSERT_NE(reporter, nullptr);
    EXPECT_EQ(reporter->object, &manager.lobbyMode->reporter);
    // The lobby's update runs its rules twice (they are empty) and changes nothing.
    manager.lobbyMode->Update();
    EXPECT_EQ(manager.modeKind, 2);
}

// Ending the challenge takes both authority and a zero lobbyReturn. The last row runs on the host,
// so that lobbyReturn alone can be what keeps the challenge going.
TEST_F(GameModesTest, DeactivationEndsTheChallengeOnlyWithAuthorityAndNoLobbyReturn)
{
    struct Case
    {
        const char* name;
        Session session;
        uint8_t lobbyReturn;
        bool ends;
    };
    const Case cases[] = {{"offline", Session::kOffline, 0, true},
                          {"host", Session::kHost, 0, true},
                          {"client", Session::kClient, 0, false},
                          {"returning to the lobby", Session::kHost, 1, false}};
    for (const Case& c : cases)
    {
        SetSession(c.session);
        modes().SetMode(1);
        RunChallenge(12, 1);
        // Cleared by hand, so a 1 afterwards can only come from the deactivation of this row.
        mode().endResult = -1;
        // Written in each row; otherwise a value could carry over from the row before.
        mode().lobbyReturn = c.lobbyReturn;
        mode().launchSettings.challengeId = 77;
        modes().SetMode(2);
        EXPECT_EQ(Running(), !c.ends) << c.name;
        EXPECT_EQ(mode().endResult, c.ends ? 1 : -1) << c.name;
        // The launch settings go in each row, also where the challenge runs on.
        EXPECT_EQ(mode().launchSettings.challengeId, 0u) << c.name;
        // Two of the rows leave the challenge running, and the next row must not inherit it.
        module->challenges.currentChallenge = ChallengeInstance();
    }
}

// What RequestStopChallenge does by result and authority: the result kept, what is sent and to
// whom.
TEST_F(GameModesTest, RequestStopChallengeByResultAndAuthority)
{
    struct Case
    {
        const char* name;
        Session session;
        int32_t result;
        bool ends;
        int32_t sentId; // -1 nothing
        uint8_t mask;
    };
    // To trace the third row: 0 is not kStopped and the client has no authority, so one message of
    // type 8 goes to the host's bit alone, and the challenge runs on with its result still -1.
    const Case cases[] = {
        {"1 offline", Session::kOffline, 1, true, -1, 0},
        {"1 on a client ends locally", Session::kClient, 1, true, -1, 0},
        {"0 on a client asks the host", Session::kClient, 0, false, 8, 1u << kHostPlayer},
        {"3 on a client asks the host", Session::kClient, 3, false, 8, 1u << kHostPlayer},
        {"0 on the host tells everyone", Session::kHost, 0, true, 7, 0xFF},
        {"2 offline", Session::kOffline, 2, true, 7, 0xFF},
    };
    for (const Case& c : cases)
    {
        SetSession(c.session);
        RunChallenge(14, 1);
        mode().endResult = -1;
        ClearSent();
        mode().RequestStopChallenge(c.result);
        EXPECT_EQ(Running(), !c.ends) << c.name;
        EXPECT_EQ(mode().endResult, c.ends ? c.result : -1) << c.name;
        const std::vector<NetworkMessage*> sent = Sent();
        if (c.sentId < 0)
        {
            EXPECT_TRUE(sent.empty()) << c.name;
        }
        else
        {
            // An assertion that stops the test, since the first message is read right after it.
            ASSERT_EQ(sent.size(), 1u) << c.name;
            EXPECT_EQ(int32_t(sent[0]->GetType()), c.sentId) << c.name;
            EXPECT_EQ(sent[0]->recipientMask, c.mask) << c.name;
            if (c.sentId == 7)
            {
                const auto* stop = static_cast<const StopChallengeMessage*>(sent[0]);
                EXPECT_EQ(stop->GetChallengeId(), 14u) << "the challenge's id, taken before it ends";
                EXPECT_EQ(stop->GetResult(), c.result);
            }
            else
                EXPECT_EQ(static_cast<const RequestStopChallengeMessage*>(sent[0])->GetResult(), c.result);
        }
        module->challenges.currentChallenge = ChallengeInstance();
    }
    // Without a challenge the host still tells everyone, with id 0, and nothing ends.
    SetSession(Session::kHost);
    // No challenge runs any more, so the only thing left to see is what is sent.
    ClearSent();
    mode().endResult = -1;
    mode().RequestStopChallenge(0);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(static_cast<const StopChallengeMessage*>(Sent()[0])->GetChallengeId(), 0u);
    // EndCurrent returns before it stores a result when nothing runs.
    EXPECT_EQ(mode().endResult, -1);
}

// Follows one request from the client that sends it to the host that acts on it, then hands the
// same request to a client.
TEST_F(GameModesTest, ARequestGoesToTheHostAndTheHostStartsAndTellsEveryone)
{
    SetSession(Session::kClient);
    AddCompetitor(1, kCompetitorLocalPlayer, false, kClientPlayer);
    mode().RequestChallengeFirstRound(12, 3);
    EXPECT_FALSE(Running()) << "a client only asks";
    ASSERT_EQ(Sent().size(), 1u);
    const auto* request = static_cast<const RequestChallengeMessage*>(Sent()[0]);
    EXPECT_EQ(request->GetType(), 4u);
    // The mask holds the host's bit only; the start further down goes to 0xFF, which is all eight
    // machines.
    EXPECT_EQ(request->recipientMask, 1u << kHostPlayer);
    EXPECT_EQ(request->GetChallengeId(), 12u);
    // Zero marks a first round, which is what RequestChallengeFirstRound fills in.
    EXPECT_EQ(request->GetNextRound(), 0u);
    EXPECT_EQ(request->GetRounds(), 3u);

    // The host receives it, starts the challenge and sends the start with the participants.
    SetSession(Session::kHost);
    // The client's own record is emptied, which leaves slots 0 and 3 as the competitors on the
    // host.
    module->competitors.records[1] = Competitor();
    AddCompetitor(0, kCompetitorLocalPlayer, false, kHostPlayer);
    AddCompetitor(3, kCompetitorRemotePlayer, true, 5);
    ClearSent();
    RequestChallengeMessage received = *request;
    received.peerSlot = kClientPlayer;
    modes().HandleMessage(received);
    EXPECT_EQ(received.handled, 1);
    EXPECT_TRUE(Running());
    EXPECT_EQ(RunningNumber(), 12);
    EXPECT_EQ(modes().roundResults->roundsInMatch, 3u);
    // StartChallenge passes a fixed 1 here; only the number of rounds comes from the request.
    EXPECT_EQ(modes().roundResults->bestOf, 1u);
    ASSERT_EQ(SentIds(), (std::vector<uint32_t>{5}));
    const StartChallengeMessage* start = AsStart(Sent()[0]);
    EXPECT_EQ(start->recipientMask, 0xFF);
    EXPECT_EQ(start->challenge, 12);
    EXPECT_EQ(start->values[0], 0);
    EXPECT_EQ(start->values[1], 3);
    ASSERT_EQ(start->count, 2u);
    EXPECT_EQ(start->entities[0], uint32_t(kHostPlayer)) << "the players taking part";
    // The competitor sits in slot 3 but is listed as player 5, because the message names players
    // and not slots.
    EXPECT_EQ(start->entities[1], 5u);

    // A request that reaches a client is dropped.
    SetSession(Session::kClient);
    // Emptied, so that a challenge started by the dropped request could not be mistaken for the
    // one from before.
    module->challenges.currentChallenge = ChallengeInstance();
    ClearSent();
    // Cleared, because the copy was marked handled on the host; the 1 below must come from this
    // second pass.
    received.handled = 0;
    modes().HandleMessage(received);
    EXPECT_EQ(received.handled, 1);
    EXPECT_FALSE(Running());
    EXPECT_TRUE(Sent().empty());
}

// Covers a next round, a start by id, a first round and an unknown number in turn, each on top of
// a challenge that is still running.
TEST_F(GameModesTest, StartingWhileOneRunsEndsItFirstAndANextRoundKeepsTheResults)
{
    RoundResults& rounds = *modes().roundResults;
    mode().StartChallenge(12, 0, 3, nullptr);
    ASSERT_TRUE(Running());
    EXPECT_EQ(rounds.roundIndex, 0u);
    // Recorded, so there is something for the next round to keep and for the later first round to
    // wipe.
    rounds.AddRound(0, 2);
    // Planted to show both writes at work: EndCurrent replaces it with 1, and StartChallenge then
    // sets it back to -1.
    mode().endResult = 7;
    ManagerCallLog::Clear();
    mode().StartChallenge(14, 1, 3, nullptr);
    EXPECT_EQ(Calls("StopChallenge").size(), 1u) << "the running one ends with result 1 first";
    // The first entry since the clear, so the stop came before any other logged call; its argument
    // is kStopped.
    EXPECT_EQ(ManagerCallLog::GetEntry(0).argument, 1u);
    EXPECT_EQ(RunningNumber(), 14);
    EXPECT_EQ(mode().endResult, -1);
    // NextRound has moved the index from 0 to 1, while the round added above is still counted.
    EXPECT_EQ(rounds.roundIndex, 1u) << "the next round";
    EXPECT_EQ(rounds.roundCount, 1u) << "keeps the recorded rounds";
    EXPECT_TRUE(CallsOf("ChallengeResults").empty()) << "a next round does not reset the results";
    EXPECT_EQ(modes().modeValues[0], 1) << "what a joiner is told";
    EXPECT_EQ(modes().modeValues[1], 3);

    EXPECT_EQ(ScoringResets(), 0) << "nor the scoring";
    // Cleared before each start that is counted, so each count stands for one start alone.
    ManagerCallLog::Clear();
    mode().StartChallengeById(12, 4);
    EXPECT_EQ(ScoringResets(), 1);
    ManagerCallLog::Clear();
    mode().StartChallenge(12, 0, 4, nullptr);
    EXPECT_EQ(ScoringResets(), 1) << "a first round resets the scoring";
    EXPECT_EQ(CallsOf("ChallengeResults"), Strings{"ChallengeResults.Reset"});
    EXPECT_EQ(RunningNumber(), 12);
    EXPECT_EQ(rounds.roundIndex, 0u);
    EXPECT_EQ(rounds.roundCount, 0u);
    EXPECT_EQ(rounds.roundsInMatch, 4u);

    // An unknown number starts nothing, after the running one has ended.
    mode().StartChallenge(99, 0, 1, nullptr);
    // 99 is not in the table, but EndCurrent has run by the time the manager is asked for it.
    EXPECT_FALSE(Running());
    EXPECT_EQ(mode().endResult, -1);
}

TEST_F(GameModesTest, AStartFromTheHostStartsTheParticipantsItNames)
{
    // A client takes its start from the host's message, and with it the list of who takes part.
    SetSession(Session::kClient);
    // The client waits in the lobby mode; the host's start puts it in the challenge mode, whose
    // rules keep the race's results.
    modes().SetMode(ModeManager::kLobbyMode);
    AddCompetitor(1, kCompetitorLocalPlayer, false, kClientPlayer);
    AddCompetitor(2, kCompetitorRemotePlayer, false, kHostPlayer);
    // Present in the world but absent from the start, to show that it is the message's list that
    // decides.
    AddCompetitor(5, kCompetitorRemotePlayer, false, 6);
    StartChallengeMessage start;
    start.challenge = 14;
    start.values[0] = 0;
    start.values[1] = 2;
    start.count = 2;
    start.entities[0] = kClientPlayer;
    start.entities[1] = kHostPlayer;
    // Player 6 is not the host, so this start must leave both the mode and the challenge alone.
    Deliver(start, 6);
    EXPECT_FALSE(Running()) << "a start from a client";
    EXPECT_EQ(modes().modeKind, ModeManager::kLobbyMode);
    // The same message as before; only the sender differs.
    Deliver(start, kHostPlayer);
    ASSERT_TRUE(Running());
    EXPECT_EQ(modes().modeKind, ModeManager::kChallengeMode);
    EXPECT_EQ(modes().currentMode, modes().challengeMode);
    EXPECT_EQ(RunningNumber(), 14);
    EXPECT_TRUE(module->challenges.IsCompetitorParticipating(1));
    EXPECT_TRUE(module->challenges.IsCompetitorParticipating(2));
    EXPECT_FALSE(module->challenges.IsCompetitorParticipating(5)) << "its player is not named";
    EXPECT_EQ(modes().roundResults->roundsInMatch, 2u);

    // A mid-game start also drops loading-screen reason 0.
    ShowUILoadingScreen(module->uiManagers, 0);
    // A second reason is raised as well, so the check can tell the dropping of reason 0 from a
    // clearing of all: 1 << 8 is what has to remain.
    ShowUILoadingScreen(module->uiManagers, 8);
    StartMidChallengeMessage mid;
    mid.challenge = 12;
    mid.count = 1;
    mid.entities[0] = kClientPlayer;
    Deliver(mid, kHostPlayer);
    // Challenge 14 was still running, so the mid-game start has replaced it with 12.
    EXPECT_EQ(RunningNumber(), 12);
    EXPECT_EQ(GetUILoadingReasons(module->uiManagers), 1u << 8);
}

// Walks Update through its branches in turn. The rounds recorded by hand settle which branch is
// taken, and the session settles who is told.
TEST_F(GameModesTest, TheUpdateEndsRoundsStopsMatchesAndGivesUpLostOnlineEvents)
{
    modes().SetMode(1);
    AddCompetitor(0, kCompetitorLocalPlayer, false, -1);
    mode().StartChallenge(12, 0, 1, nullptr);
    ASSERT_TRUE(Running());
    // Clears the entries of the activation and the start, leaving only those of one Update.
    ManagerCallLog::Clear();
    mode().Update();
    EXPECT_TRUE(Running()) << "nobody has finished";
    EXPECT_EQ(CallsOf("ChallengeResults"), (Strings{"ChallengeResults.Update", "ChallengeResults.Update"}))
        << "the results step before and after";

    // A round that does not decide the match ends with 1.
    RoundResults& rounds = *modes().roundResults;
    rounds.StartMatch(3, 1);
    // One round of three is recorded, so the match is still open and Update takes the kStopped
    // branch.
    rounds.AddRound(0, 0);
    FinishChallenge();
    mode().Update();
    EXPECT_FALSE(Running());
    EXPECT_EQ(mode().endResult, 1);
    EXPECT_TRUE(mode().HasEndResult());
    // Offline, a round that ends without deciding the match is not announced.
    EXPECT_TRUE(Sent().empty());

    // A decided match stops with 0, tells everyone and shows a loading screen for reason 10.
    mode().StartChallenge(12, 1, 3, nullptr);
    rounds.AddRound(0, 0);
    FinishChallenge();
    ClearSent();
    mode().Update();
    EXPECT_FALSE(Running());
    EXPECT_EQ(mode().endResult, 0);
    // Goes out even though the session is offline, because kMatchOver takes the sending path of
    // RequestStopChallenge.
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{7}));
    EXPECT_TRUE(IsUILoadingReasonRaised(module->uiManagers, 10));

    // With lobbyReturn set the challenge is never judged over; offline it is cleared.
    SetSession(Session::kHost);
    mode().StartChallenge(12, 0, 1, nullptr);
    rounds.AddRound(0, 0);
    FinishChallenge();
    // Set after the start and the finish, so the challenge is over and only this value holds back
    // the judging.
    mode().lobbyReturn = 1;
    mode().Update();
    EXPECT_TRUE(Running()) << "players are going back to the lobby";
    EXPECT_EQ(mode().lobbyReturn, 1) << "the online game is in progress";
    // Takes the online game out of progress, which is the condition Update waits for before it
    // clears lobbyReturn.
    OnlineStateSeam::Game(*network).currentGameState = 0;
    // One call does both: lobbyReturn is cleared near the top of Update and the finished challenge
    // is judged further down.
    mode().Update();
    EXPECT_EQ(mode().lobbyReturn, 0);
    EXPECT_FALSE(Running()) << "judged once the return is over";

    // Online, the host's end of a round reaches the other machines, which would otherwise race
    // on: "StopChallenge" with the challenge's id, taken before it ended, and result 1.
    mode().StartChallenge(12, 0, 3, nullptr);
    rounds.AddRound(0, 0);
    FinishChallenge();
    ClearSent();
    // Undecided again with one round of three, so Update sends the stop itself before it ends the
    // challenge with kStopped.
    mode().Update();
    EXPECT_FALSE(Running());
    EXPECT_EQ(mode().endResult, 1);
    ASSERT_EQ(SentIds(), (std::vector<uint32_t>{7}));
    const auto* stop = static_cast<const StopChallengeMessage*>(Sent()[0]);
    EXPECT_EQ(stop->GetChallengeId(), 12u);
    EXPECT_EQ(stop->GetResult(), 1);

    // An online event whose online game is gone: game error 590506 and the challenge ends.
    SetSession(Session::kOffline);
    mode().StartChallenge(14, 0, 1, nullptr);
    // The id and the flag are both needed: with either one at zero, going offline would not end
    // the challenge.
    mode().launchSettings.challengeId = 14;
    mode().launchSettings.isOnlineEvent = 1;
    // Empties the commands gathered so far, so the single one expected below is this Update's.
    systemInbox->list.Reset();
    mode().Update();
    EXPECT_FALSE(Running());
    EXPECT_EQ(mode().endResult, 1);
    const auto commands = SystemCommands();
    ASSERT_EQ(commands.size(), 1u);
    // Each entry pairs a command with its argument: SetGameError arrives as command 8 with the
    // text's number.
    EXPECT_EQ(commands[0].first, 8u);
    EXPECT_EQ(commands[0].second, 590506u);
}

// Shows first that an abort without a challenge leaves no trace, then that a frame report can lead
// to the same abort.
TEST_F(GameModesTest, AbortWithGameErrorAndTheFrameReport)
{
    mode().AbortWithGameError();
    EXPECT_TRUE(SystemCommands().empty()) << "nothing without a challenge";
    EXPECT_EQ(mode().endResult, -1);
    RunChallenge(12, 1);
    // Nothing calls AbortWithGameError directly here; result 1 and error 623736 show that the mode
    // manager got there from the report.
    modes().HandleFrameReport(nullptr, 16);
    EXPECT_FALSE(Running());
    EXPECT_EQ(mode().endResult, 1);
    const auto commands = SystemCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].first, 8u);
    EXPECT_EQ(commands[0].second, 623736u);
}

// The message carries no competitor; the one that crashed is found from the player it came from.
TEST_F(GameModesTest, AHasCrashedMessageNamesTheSendersCompetitor)
{
    SetSession(Session::kClient);
    // Slot 6 and player 4 differ on purpose: looking up 4 as a slot would not find this
    // competitor.
    AddCompetitor(6, kCompetitorRemotePlayer, false, 4);
    // Copies eight bytes: three two-byte characters and the terminator.
    std::memcpy(module->competitors.records[6].name, u"Kit", sizeof(u"Kit"));
    FeedbackTestMessages feedback(*module);
    // The text has two places for names but a crash supplies one, so the second must come out
    // unfilled.
    feedback.Define(618549, u"crashed: {player_1}{player_2}");
    HasCrashedMessage crashed;
    UIMessageQueue& online = feedback.Queue("Online");
    EXPECT_EQ(Deliver(crashed, 4).handled, 1);
    ASSERT_EQ(online.Count(), 1u);
    const UIMessage* m = online.At(0);
    EXPECT_EQ(m->definitionId, 618549u);
    EXPECT_EQ(m->senderHash, StringCrc32("OnlineMessages"));
    EXPECT_EQ(FeedbackTestMessages::TextOf(*m), u"crashed: \uF03DKit\uF012{player_2}")
        << "the sender's competitor by name with the racer's marks, and no second player";
    EXPECT_EQ(Deliver(crashed, 2).handled, 1) << "a player without a competitor";
    // Still the one message from before: the second delivery was handled but reported nothing.
    EXPECT_EQ(online.Count(), 1u);
}

// ---- Pause options -------------------------------------------------------------------------

class PauseOptionsTest : public GameModesTest
{
protected:
    // A challenge running whose game mode is open play or not.
    void RunWithOpenPlay(bool openPlay)
    {
        // Open play is reached through three links: mode 7 carries the flag, the first game mode
        // list holds that mode, and the challenge record names mode 7.
        const VastrelInstance* definition = data.AddMode({7, uint8_t(openPlay ? 1 : 0)});
        modes().gameModeLists[0] = data.AddList({definition});
        RunChallengeWithRecord(12, 1, data.AddChallenge(7));
    }
    mode_test::GameModeData data;
};

// Runs each option through the four combinations of open play and online, then looks at the case
// without a challenge and at the lobby mode.
TEST_F(PauseOptionsTest, AvailabilityFollowsOpenPlayAndOnline)
{
    // Per option: available for (F, O) = (0,0), (0,1), (1,0), (1,1).
    struct Row
    {
        uint32_t option;
        bool available[4];
    };
    const Row rows[] = {
        {0, {true, false, false, false}},  // Restart
        {1, {false, false, false, false}}, // CarSelect
        {2, {false, false, false, false}}, // Invite
        {3, {true, false, true, true}},    // PhotoMode
        {4, {true, true, true, true}},     // Map
        {5, {false, false, false, true}},  // Lobby
        {6, {false, false, true, false}},  // EndGame
        {7, {true, true, false, false}},   // Quit
        {8, {true, true, true, true}},     // Audio
        {9, {true, false, true, false}},   // Graphics
        {10, {true, true, true, true}},    // Gameplay
        {11, {false, false, false, false}}, // QuitShowFloor
        {12, {false, false, false, false}}, // past the options
    };
    // k is the column of the table: the upper bit is F and the lower bit is O, so k = 2 is open
    // play offline and reads available[2].
    for (uint32_t k = 0; k < 4; ++k)
    {
        const bool f = k >= 2;
        const bool o = (k & 1) != 0;
        module->challenges.currentChallenge = ChallengeInstance();
        RunWithOpenPlay(f);
        // A client will do for online, since the options ask only whether there is an online game
        // and not who hosts it.
        SetSession(o ? Session::kClient : Session::kOffline);
        for (const Row& r : rows)
        {
            EXPECT_EQ(mode().IsPauseOptionAvailable(r.option), r.available[k]) << r.option << " F " << f << " O " << o;
            // Lobby is left out because being enabled also depends on the pursuit and the car,
            // which have a test of their own.
            if (r.option != 5)
            {
                EXPECT_EQ(mode().IsPauseOptionEnabled(r.option), r.available[k]) << r.option;
            }
        }
    }
    // Without a challenge F is false.
    module->challenges.currentChallenge = ChallengeInstance();
    SetSession(Session::kClient);
    // F false and O true: Lobby needs both, Restart needs neither, and Quit needs only that F is
    // false.
    EXPECT_FALSE(mode().IsPauseOptionAvailable(5));
    EXPECT_FALSE(mode().IsPauseOptionAvailable(0));
    EXPECT_TRUE(mode().IsPauseOptionAvailable(7));
    SetSession(Session::kOffline);
    EXPECT_TRUE(mode().IsPauseOptionAvailable(0));
    EXPECT_FALSE(mode().IsPauseOptionAvailable(6));
    // The lobby mode offers nothing and enables everything.
    EXPECT_FALSE(modes().lobbyMode->IsPauseOptionAvailable(4));
    EXPECT_TRUE(modes().lobbyMode->IsPauseOptionEnabled(0));
}

// Open play online is the one combination that offers Lobby, so it is held fixed while the car and
// the pursuit change.
TEST_F(PauseOptionsTest, LobbyIsDisabledInAPursuitOrWhileTheCarMoves)
{
    RunWithOpenPlay(true);
    SetSession(Session::kClient);
    // The local competitor sits in slot 2 and drives car 3, which is the car whose speed is set
    // below.
    AddCompetitor(2, kCompetitorLocalPlayer, false, kClientPlayer, 3);
    // Creeping is allowed: the limit is 1.0, compared without the sign, and 1.0 itself already
    // blocks.
    SetCar(3, 0.5f);
    EXPECT_TRUE(mode().IsPauseOptionEnabled(5));
    SetCar(3, 1.0f);
    EXPECT_FALSE(mode().IsPauseOptionEnabled(5)) << "1.0 or more";
    SetCar(3, -4.0f);
    EXPECT_FALSE(mode().IsPauseOptionEnabled(5)) << "backwards as well";
    // At rest again, so that the pursuit alone can be what disables the option.
    SetCar(3, 0.0f);
    PursuitManager& pursuit = *modes().pursuitManager;
    // The local competitor is the second of the pair, the one being chased, and that counts as
    // being in a pursuit too.
    ASSERT_TRUE(pursuit.StartPursuitPair(5, 2, 50.0f, false));
    EXPECT_FALSE(mode().IsPauseOptionEnabled(5)) << "in a pursuit";
    pursuit.EndPursuitPair(5, 2, kPursuitCancelled, false);
    // Enabled again as soon as the pair has ended; the option keeps no memory of the pursuit.
    EXPECT_TRUE(mode().IsPauseOptionEnabled(5));
    EXPECT_TRUE(mode().IsPauseOptionEnabled(4)) << "only Lobby looks at the car";
}
} // namespace game_modes_test

namespace game_modes_test
{
// Gives each setting a value other than its default first, so a field that Reset forgot would
// show.
TEST_F(GameModesTest, LaunchSettingsResetWholeAndShutdownsClearTheModes)
{
    ChallengeLaunchSettings& s = mode().launchSettings;
    s.rivalName.Assign(u"Rival");
    s.message.Assign(u"Beat me");
    s.timeToBeat = 5;
    s.rivalValue = 6;
    s.challengeId = 7;
    s.words[0] = s.words[1] = 8;
    s.flags[0] = s.flags[1] = 9;
    s.isOnlineEvent = 1;
    ChallengeLaunchSettings copy;
    copy = s;
    // s refers to the mode's own settings, so this copies them out and back in; 7 must survive
    // both ways.
    mode().SetLaunchSettings(copy);
    EXPECT_EQ(mode().GetLaunchSettings()->challengeId, 7u);
    s.Reset();
    EXPECT_EQ(std::u16string(s.rivalName.GetText()), u"<INVALID NAME>");
    EXPECT_EQ(s.message.GetLength(), 0u);
    EXPECT_EQ(s.timeToBeat, INT64_MIN);
    EXPECT_EQ(s.rivalValue, 0u);
    EXPECT_EQ(s.challengeId, 0u);
    EXPECT_EQ(s.words[0] + s.words[1], 0u);
    EXPECT_EQ(s.flags[0], 0);
    EXPECT_EQ(s.flags[1], 0);
    EXPECT_EQ(s.isOnlineEvent, 0);

    LobbyGameMode& lobby = *modes().lobbyMode;
    EXPECT_EQ(lobby.rules.module, module.get());
    EXPECT_EQ(lobby.link.module, module.get()) << "the rules hand the link the module";
    // The lobby's module and its rules' module are cleared separately, and both are checked.
    lobby.Shutdown();
    EXPECT_EQ(lobby.module, nullptr);
    EXPECT_EQ(lobby.rules.module, nullptr);
    mode().Shutdown();
    EXPECT_EQ(mode().module, nullptr);
    EXPECT_EQ(mode().results.module, nullptr);
    // Init bound the reporter under this name, and Shutdown has to take it out while it can still
    // reach the binding manager.
    EXPECT_EQ(module->bindingManager.FindObject(StringCrc32("ChallengeReporter")), nullptr);
}

// A HUD script may move the challenge's reporter to another layout set; leaving the challenge
// mode puts the challenge set back.
TEST_F(GameModesTest, LeavingTheChallengeModePutsBackTheChallengeLayoutSet)
{
    modes().SetMode(1);
    ASSERT_EQ(module->layoutSets.GetActiveLayoutSet(), 220071u);
    // Plays the part of the script; checking the active set right after makes sure there is a
    // change to put back.
    mode().reporter.SetLayoutSet(349094);
    ASSERT_EQ(module->layoutSets.GetActiveLayoutSet(), 349094u);
    modes().SetMode(2);
    // The lobby's activation sets no layout set of its own, so the set put back on leaving is
    // still the active one.
    EXPECT_EQ(module->layoutSets.GetActiveLayoutSet(), 220071u);
}
} // namespace game_modes_test
