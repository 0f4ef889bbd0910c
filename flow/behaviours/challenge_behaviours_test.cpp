/*
 * Runs the challenge states by type name in a real state machine against a fake game and a fake
 * network, then checks the exit taken and the commands the fakes recorded. A test sets fields on
 * the game, starts a state with its parameters and exit names, and steps it with machine.Update or
 * UpdatesToExit. NewGame gives each further case a fresh game, so calls and flags do not carry
 * over. The playlist pick is also tested directly, against a second implementation that uses a
 * list instead of flag bits.
 */
#include "flow/behaviours/challenge_behaviours.h"

#include <set>

#include "flow/behaviours/flow_behaviour_fixture.h"
#include "network/online_game_requests.h"
#include "player/system_module.h"
#include "network/online_state_seam.h"

namespace
{
using hsm_test::ParameterSpec;
using ChallengeBehaviourTest = FlowBehaviourTest;

// The exits offered to most states here, more than any one of them uses, so a wrong choice shows
// up as a different exit.
const std::vector<std::string> kQueryExits = {"EXIT", "ACTIVE", "NONE_ACTIVE", "NOT_ACTIVE", "CANCELLED", "EXIT_LOBBY"};

// The reference draw of the next-event pick, written out step by step from the rule: seed, ten
// advances, then per round the high word before each advance, mod the events left.
int32_t ReferencePick(uint32_t game, int32_t round, int32_t n)
{
    // Needs n above 0 and a round that is not negative, since nothing here guards the division or
    // the draw; the caller passes only such values.
    const int32_t r = round % n;
    const int32_t cycle = round / n;
    uint64_t s = uint32_t(game * uint32_t(cycle + 1));
    for (int i = 0; i < 10; ++i)
        s = s * 0x5851F42D4C957F2Dull + 1;
    std::vector<int32_t> left;
    for (int32_t i = 0; i < n; ++i)
        left.push_back(i);
    int32_t chosen = -1;
    for (int32_t k = 0; k <= r; ++k)
    {
        // The high word is taken before the state advances; swapping these two lines would shift
        // the whole sequence by one draw.
        const uint32_t draw = uint32_t(s >> 32);
        s = s * 0x5851F42D4C957F2Dull + 1;
        const uint32_t j = draw % uint32_t(left.size());
        chosen = left[j];
        // Erasing keeps the rest in ascending order, so left[j] is the j-th free event, the same
        // one PickIndex finds by skipping set flags.
        left.erase(left.begin() + j);
    }
    return chosen;
}
} // namespace

TEST_F(ChallengeBehaviourTest, QueriesTakeTheirExitsInTheFirstUpdate)
{
    struct Case
    {
        const char* type;
        bool challenge;
        bool blitzhunt;
        const char* exit;
    };
    // The mode and roll queries appear with both flags on and both off because their exit does not
    // depend on either. The pursuit rows show that a challenge alone does not count as a pursuit.
    const Case cases[] = {
        {"IS_CHALL_ACT", true, false, "ACTIVE"},   {"IS_CHALL_ACT", false, false, "NONE_ACTIVE"},
        {"IS_MODE_ACT", true, true, "NONE_ACTIVE"}, {"IS_MODE_ACT", false, false, "NONE_ACTIVE"},
        {"IS_PURS_ACT", false, true, "ACTIVE"},    {"IS_PURS_ACT", true, false, "NOT_ACTIVE"},
        {"IS_ROLL_ACT", true, true, "EXIT_LOBBY"}, {"IS_ROLL_ACT", false, false, "EXIT_LOBBY"},
        {"CANCEL_CHALL", false, false, "EXIT"},
    };
    for (const Case& c : cases)
    {
        NewGame();
        game->challengeActive = c.challenge;
        game->blitzhunt = c.blitzhunt;
        Start(c.type, {}, kQueryExits);
        // UpdatesToExit takes the most updates to run and gives the number of the one that exited,
        // or 0 if none did.
        EXPECT_EQ(UpdatesToExit(1), 1u) << c.type;
        EXPECT_EQ(RootExit(), Out(c.exit)) << c.type << " " << c.challenge << c.blitzhunt;
    }
}

TEST_F(ChallengeBehaviourTest, CancelEndsOnlyAnActiveChallenge)
{
    Start("CANCEL_CHALL", {}, kQueryExits);
    // The exit is still taken without a challenge; only the endChallenge command is left out.
    UpdatesToExit(1);
    EXPECT_FALSE(game->Called("endChallenge(1)"));
    NewGame();
    game->challengeActive = true;
    Start("CANCEL_CHALL", {}, kQueryExits);
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_TRUE(game->Called("endChallenge(1)"));
}

TEST_F(ChallengeBehaviourTest, WaitsHoldUntilTheirConditionAndChooseByEndReason)
{
    // Challenge start: active and the local competitor takes part.
    Start("CHALL_START", {}, kQueryExits);
    game->challengeActive = true;
    // An active challenge is not enough while the local competitor takes no part in it.
    EXPECT_EQ(UpdatesToExit(2), 0u);
    game->participating = true;
    EXPECT_EQ(UpdatesToExit(1), 1u);

    struct Case
    {
        const char* type;
        int32_t reason;
        const char* exit;
    };
    const Case ends[] = {{"CHALL_END", 1, "CANCELLED"},    {"CHALL_END", 0, "EXIT"},
                         {"CHALL_END", 2, "EXIT"},         {"WAITCHALLEND", 0, "EXIT"},
                         {"WAITCHALLEND", 1, "CANCELLED"}, {"WAITCHALLEND", 2, "EXIT"}};
    for (const Case& c : ends)
    {
        NewGame();
        game->challengeActive = true;
        // CHALL_END gets its final reason while the challenge still runs, which shows that the
        // reason alone does not end that wait. WAITCHALLEND goes by the reason, so it has to start
        // from -1 to be held.
        game->endReason = std::string(c.type) == "WAITCHALLEND" ? -1 : c.reason;
        Start(c.type, {}, kQueryExits);
        EXPECT_EQ(UpdatesToExit(2), 0u) << c.type;
        game->challengeActive = false;
        game->endReason = c.reason;
        EXPECT_EQ(UpdatesToExit(1), 1u) << c.type << " " << c.reason;
        // Reason 2 takes the plain exit in both states: only 1 maps to CANCELLED.
        EXPECT_EQ(RootExit(), Out(c.exit)) << c.type << " " << c.reason;
    }

    // Pursuit start and end, and the challenge game mode.
    NewGame();
    Start("PURS_START", {}, kQueryExits);
    EXPECT_EQ(UpdatesToExit(2), 0u);
    game->blitzhunt = true;
    EXPECT_EQ(UpdatesToExit(1), 1u);
    NewGame();
    game->blitzhunt = true;
    Start("PURS_END", {}, kQueryExits);
    EXPECT_EQ(UpdatesToExit(2), 0u);
    game->blitzhunt = false;
    EXPECT_EQ(UpdatesToExit(1), 1u);
    NewGame();
    // A state of 2 shows that the wait wants exactly 1, not just any value other than 0.
    game->gameModeState = 2;
    Start("WAITCHALLGM", {}, kQueryExits);
    EXPECT_EQ(UpdatesToExit(2), 0u);
    game->gameModeState = 1;
    EXPECT_EQ(UpdatesToExit(1), 1u);
    NewGame();
    Start("WAIT_BUST", {}, kQueryExits);
    EXPECT_EQ(UpdatesToExit(5), 0u) << "only its children end it";
}

TEST_F(ChallengeBehaviourTest, RestartShowsTheLayoutAndRestartsOnce)
{
    game->challengeActive = true;
    game->currentChallengeId = 812;
    game->loadingLayout = 5555;
    Start("CHAL_RESTART", {}, kQueryExits);
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("EXIT"));
    // The first four calls come from OnFirstEnter and the rest from ChooseExit, all within one
    // update. Comparing the whole list fixes the order and rules out extra commands.
    const std::vector<std::string> expected = {
        "getChallengeLoadingLayout(812)", "showLoadingScreen(0,5555)", "popLayoutSetOverride()",
        "setActiveLayoutSet(0)",          "endChallenge(1)",           "endMode()",
        "setStartOrigin(pause_menu,restart)", "copySelectionToMode()", "startChallenge(812,1)",
        "beginMode()"};
    EXPECT_EQ(game->calls, expected);

    // Without a layout a random screen shows; without a challenge nothing happens.
    NewGame();
    game->challengeActive = true;
    game->currentChallengeId = 9;
    Start("CHAL_RESTART", {}, kQueryExits);
    UpdatesToExit(1);
    EXPECT_TRUE(game->Called("showRandomLoadingScreen(0)"));
    NewGame();
    Start("CHAL_RESTART", {}, kQueryExits);
    EXPECT_EQ(UpdatesToExit(1), 1u);
    // An empty list means that not even a loading screen was requested.
    EXPECT_TRUE(game->calls.empty());
}

TEST_F(ChallengeBehaviourTest, StartRequestsOnceOnTheHostAndWaitsForTheChallenge)
{
    game->selectedChallengeId = 41;
    Start("START_CHAL", {}, kQueryExits);
    machine.Update();
    EXPECT_TRUE(game->Called("getChallengeLoadingLayout(41)"));
    EXPECT_TRUE(game->Called("showRandomLoadingScreen(0)"));
    EXPECT_FALSE(game->Called("startChallenge(41,1)")) << "waits for the loading screen";
    game->loadingScreenShowing = true;
    // The fake game does not make the challenge active by itself, so all four updates reach the
    // start branch and only startRequested keeps the count at 1.
    for (int i = 0; i < 4; ++i)
        machine.Update();
    EXPECT_EQ(game->Count("startChallenge(41,1)"), 1u);
    game->challengeActive = true;
    EXPECT_EQ(UpdatesToExit(1), 1u);

    // A client waits for the host's start without asking.
    NewGame();
    // The second flag is what separates a client from the host: it is false here and true in the
    // host case below.
    Net().SetOnline(true, false);
    game->selectedChallengeId = 41;
    game->loadingScreenShowing = true;
    Start("START_CHAL", {}, kQueryExits);
    // The loading screen is already up, so it is the missing challenge that holds the client.
    EXPECT_EQ(UpdatesToExit(3), 0u);
    EXPECT_FALSE(game->Called("startChallenge(41,1)"));
    game->challengeActive = true;
    EXPECT_EQ(UpdatesToExit(1), 1u);

    // The online host starts it.
    NewGame();
    Net().SetOnline(true, true);
    game->selectedChallengeId = 41;
    game->loadingScreenShowing = true;
    Start("START_CHAL", {}, kQueryExits);
    machine.Update();
    EXPECT_EQ(game->Count("startChallenge(41,1)"), 1u);
}

TEST_F(ChallengeBehaviourTest, StartRestartsInsteadWhileTheRestartFlagIsSet)
{
    game->selectedChallengeId = 8;
    game->loadingScreenShowing = true;
    game->restartPending = true;
    Start("START_CHAL", {}, kQueryExits);
    for (int i = 0; i < 3; ++i)
        machine.Update();
    EXPECT_EQ(game->Count("restartChallenge(8,1)"), 3u) << "every update until a challenge runs";
    EXPECT_FALSE(game->Called("startChallenge(8,1)"));
    // The restart is sent before the active check, so the update that exits sends one more and the
    // count goes from 3 to 4.
    game->challengeActive = true;
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(game->Count("restartChallenge(8,1)"), 4u);
}

TEST_F(ChallengeBehaviourTest, RoadRulesPushesEachMessageAfterTheLastHasLeft)
{
    // Result 1 on the racer side selects FailedRacer; the other three lists hold other numbers, so
    // reading the wrong one would show in the pushed calls.
    game->roadRulesResult = 1;
    game->localCop = false;
    game->roadRulesCapacity = 1;
    // One entry in a queue of capacity 1 makes it full, so the first update can push nothing.
    game->roadRulesQueue = {7};
    // The three texts cover number parsing: leading blanks are skipped, trailing letters are
    // dropped, and text without digits becomes 0.
    Start("ROADR_FLOW",
          {{"SuccessRacer", {"1"}}, {"FailedRacer", {"  301", "302x", "abc"}}, {"SuccessCop", {"3"}}, {"FailedCop", {"4"}}},
          kQueryExits);
    machine.Update();
    EXPECT_TRUE(game->CallsStartingWith("pushRoadRules").empty()) << "never into a full queue";
    game->roadRulesQueue.clear();
    machine.Update();
    EXPECT_EQ(game->CallsStartingWith("pushRoadRules"),
              std::vector<std::string>{"pushRoadRulesMessage(301,RoadRules)"});
    game->roadRulesQueue.clear(); // the road-rules queue has room again...
    // Room in the road-rules queue does not matter yet: the state first asks whether its own
    // handle is still queued, which the fake keeps in queuedHandles.
    machine.Update();
    machine.Update();
    EXPECT_EQ(game->CallsStartingWith("pushRoadRules").size(), 1u) << "...but the message is still queued";
    game->queuedHandles.clear();
    machine.Update(); // notices it has gone
    machine.Update();
    EXPECT_EQ(game->CallsStartingWith("pushRoadRules").back(), "pushRoadRulesMessage(302,RoadRules)");
    game->queuedHandles.clear();
    game->roadRulesQueue.clear();
    // One update clears the handle and the next one pushes, hence two updates per message.
    machine.Update();
    machine.Update();
    EXPECT_EQ(game->CallsStartingWith("pushRoadRules").back(), "pushRoadRulesMessage(0,RoadRules)");
    // The result must survive until the exit, because each update uses it to choose the list
    // again.
    EXPECT_EQ(game->roadRulesResult, 1);
    // The exit comes in the next update while the third message is still out.
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(game->roadRulesResult, -1);
    EXPECT_EQ(game->CallsStartingWith("pushRoadRules").size(), 3u);

    struct Case
    {
        bool cop;
        int32_t result;
        const char* message;
    };
    // The last case has result -1, which counts as a success and so takes message 1 from
    // SuccessRacer.
    for (const Case c : {Case{true, 1, "4"}, Case{true, 0, "3"}, Case{false, -1, "1"}})
    {
        NewGame();
        game->localCop = c.cop;
        game->roadRulesResult = c.result;
        Start("ROADR_FLOW", {{"SuccessRacer", {"1"}}, {"FailedRacer", {"2"}}, {"SuccessCop", {"3"}}, {"FailedCop", {"4"}}},
              kQueryExits);
        // With a single message the first update pushes it and the second exits, without waiting
        // for it to leave the queue.
        EXPECT_EQ(UpdatesToExit(2), 2u);
        EXPECT_EQ(game->CallsStartingWith("pushRoadRules"),
                  std::vector<std::string>{std::string("pushRoadRulesMessage(") + c.message + ",RoadRules)"});
    }

    // No values: the exit and the reset in the first update.
    NewGame();
    game->roadRulesResult = 1;
    // An empty value list gives a count of 0, so the failed result is reset without any push.
    Start("ROADR_FLOW", {{"FailedRacer", {}}}, kQueryExits);
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(game->roadRulesResult, -1);
}

TEST_F(ChallengeBehaviourTest, ResultsOpensTheSidesPageAndCommitsWhenTheContextCloses)
{
    for (const bool cop : {true, false})
    {
        NewGame();
        game->localCop = cop;
        const std::string page = cop ? "cop_results" : "racer_results";
        Start("RESULTS", {}, kQueryExits);
        machine.Update();
        const std::vector<std::string> first = {"setResultsShowing()", "openContext(results," + page + ")",
                                                "setStartOrigin(" + page + ",restart)", "withdrawLoadingScreen(10)"};
        EXPECT_EQ(game->calls, first);
        // Cleared so that the second comparison covers only the calls made while leaving.
        game->calls.clear();
        game->localCop = !cop; // the side at entry counts
        Leave();
        machine.Update();
        EXPECT_TRUE(Finished()) << "leaving closes the top context, which was the results";
        // The context closes first, and the progress calls follow only once IsFinished reports
        // that the results are gone. The unlock still gets the side from entry, although localCop
        // was flipped.
        const std::vector<std::string> finish = {"closeTopContext()", "applyProgressUnlocks(" + std::to_string(int(cop)) + ")",
                                                 "commitEventProgress()", "clearStatTracker()",
                                                 "withdrawLoadingScreen(10)"};
        EXPECT_EQ(game->calls, finish);
    }
    // Another context on top keeps the results open until it is closed too.
    NewGame();
    Start("RESULTS", {}, kQueryExits);
    machine.Update();
    // Leaving closes only the top context, the popup, while the results entry stays in the list
    // and holds the state open.
    game->openContexts.push_back("popup");
    game->openContexts.insert(game->openContexts.begin(), "results");
    Leave();
    machine.Update();
    EXPECT_FALSE(Finished());
    game->openContexts.clear();
    EXPECT_EQ(UpdatesToExit(1), 1u);
}

TEST_F(ChallengeBehaviourTest, SetupResultsOfflineExitsInItsSecondCall)
{
    Start("SETUPRESULTS", {}, {"Exit", "FAIL"});
    // The first update only stores the exit and moves to the last step, so exitId is already set
    // while the state is not finished.
    machine.Update();
    EXPECT_FALSE(Finished());
    EXPECT_EQ(State()->exitId, hsm_test::Id("Exit"));
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("Exit"));

    NewGame();
    Net().SetOnline(true, true, true);
    // The pending restart takes the short way out even though the game is online, which is why no
    // request is expected below.
    game->restartPending = true;
    Start("SETUPRESULTS", {}, {"Exit", "FAIL"});
    EXPECT_EQ(UpdatesToExit(2), 2u);
    EXPECT_EQ(RootExit(), Out("Exit"));
    EXPECT_TRUE(Net().Requests().empty());
}

TEST_F(ChallengeBehaviourTest, SetupResultsAdminSendsAndFailsOnAnError)
{
    Net().SetOnline(true, true, true);
    // Keeps the game in progress, so the state stays in its waiting step and cannot take the
    // normal exit before the request fails.
    OnlineStateSeam::Game(Net().module).currentGameState = NetworkModule::kInGameState;
    Start("SETUPRESULTS", {}, {"Exit", "FAIL"});
    machine.Update();
    // The checks, the send and the first poll all happen in one update, since the steps fall
    // through.
    ASSERT_EQ(Net().Requests().size(), 1u);
    EXPECT_EQ(Net().Requests()[0].kind, 27u);
    EXPECT_EQ(Net().Requests()[0].bytes.size(), 12u);
    // Any error other than 0 leads to FAIL; 3 is just one such value.
    Net().Complete(Net().Requests()[0].id, 3);
    // One update notices the error and stores FAIL, the next one leaves.
    EXPECT_EQ(UpdatesToExit(2), 2u);
    EXPECT_EQ(RootExit(), Out("FAIL"));

    // A client sends nothing and exits once the game has left the in-progress state.
    NewGame();
    Net().SetOnline(true);
    OnlineStateSeam::Game(Net().module).currentGameState = NetworkModule::kInGameState;
    Start("SETUPRESULTS", {}, {"Exit", "FAIL"});
    EXPECT_EQ(UpdatesToExit(3), 0u);
    EXPECT_TRUE(Net().Requests().empty());
    OnlineStateSeam::Game(Net().module).currentGameState = 0;
    // Unlike the failure paths, the normal end of the wait exits in the same update that sees the
    // state change.
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("Exit"));
}

TEST_F(ChallengeBehaviourTest, SetupResultsTimesOutAfter45SecondsOfRunningGameClock)
{
    // Joins without the admin role, so no request is sent and only the clock can end the wait.
    Net().SetOnline(true);
    OnlineStateSeam::Game(Net().module).currentGameState = NetworkModule::kInGameState;
    // A step of 0.5 times a scale of 2 makes each update worth 1 second, so 45 becomes 44 after
    // the first.
    game->system->gameClock.step = 0.5f;
    game->system->gameClock.scale = 2.0f;
    Start("SETUPRESULTS", {}, {"Exit", "FAIL"});
    machine.Update();
    EXPECT_FLOAT_EQ(State<HSMBehaviourSetupResults>()->timeLeft, 44.0f);
    game->system->gameClock.running = 0;
    for (int i = 0; i < 10; ++i)
        machine.Update();
    EXPECT_FLOAT_EQ(State<HSMBehaviourSetupResults>()->timeLeft, 44.0f) << "a stopped clock does not count";
    game->system->gameClock.running = 1;
    // 44 more updates reach exactly 0, which is not below 0; the next one fails.
    for (int i = 0; i < 44; ++i)
        machine.Update();
    EXPECT_FALSE(Finished());
    EXPECT_FLOAT_EQ(State<HSMBehaviourSetupResults>()->timeLeft, 0.0f);
    // The time goes from 0 to -1, which is below the limit. FAIL is stored here and taken one
    // update later.
    machine.Update();
    EXPECT_EQ(State()->exitId, hsm_test::Id("FAIL"));
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("FAIL"));
}

TEST(PickNextEvent, DrawsFollowTheSeededOrder)
{
    // Hand-worked for game 1, round 0 of three events: the seed 1 advanced ten times gives a
    // state whose high word is taken mod 3.
    uint64_t s = 1;
    for (int i = 0; i < 10; ++i)
        s = s * 0x5851F42D4C957F2Dull + 1;
    // Round 0 of game 1 is pass 0, so the seed is 1 * (0 + 1) = 1, and the first draw is made
    // among all 3 events.
    EXPECT_EQ(HSMBehaviourPickNextEvent::PickIndex(1, 0, 3), int32_t(uint32_t(s >> 32) % 3));

    // Sizes 64, 65 and 128 cover the edge between the two flag words. Game 0 has seed 0 in every
    // pass, and 0xDEADBEEF makes the seed wrap at 32 bits in later passes.
    for (uint32_t game : {1u, 0xDEADBEEFu, 123456789u, 0u})
        for (int32_t n : {1, 2, 3, 7, 64, 65, 128})
            for (int32_t round : {0, 1, 2, 5, 63, 64, 130, 1000})
                EXPECT_EQ(HSMBehaviourPickNextEvent::PickIndex(game, round, n), ReferencePick(game, round, n))
                    << game << " " << n << " " << round;
}

TEST(PickNextEvent, EachPassIsAnOrderWithoutRepeats)
{
    for (uint32_t game : {7u, 0xCAFEF00Du})
    {
        std::set<int32_t> first;
        std::set<int32_t> second;
        // Rounds 0 to 2 are one full pass of three events and rounds 3 to 5 the next, which is
        // seeded with twice the game id. The sets only show that nothing repeats within a pass,
        // not that the two orders differ.
        for (int32_t round = 0; round < 3; ++round)
            first.insert(HSMBehaviourPickNextEvent::PickIndex(game, round, 3));
        for (int32_t round = 3; round < 6; ++round)
            second.insert(HSMBehaviourPickNextEvent::PickIndex(game, round, 3));
        EXPECT_EQ(first, (std::set<int32_t>{0, 1, 2})) << game;
        EXPECT_EQ(second, (std::set<int32_t>{0, 1, 2})) << game;
        std::set<int32_t> all;
        for (int32_t round = 0; round < 128; ++round)
            all.insert(HSMBehaviourPickNextEvent::PickIndex(game, round, 128));
        EXPECT_EQ(all.size(), 128u) << "128 events: every one once per pass";
    }
    EXPECT_EQ(HSMBehaviourPickNextEvent::PickIndex(5, -1, 3), -1);
    // No events has to be refused before the round is divided by the count.
    EXPECT_EQ(HSMBehaviourPickNextEvent::PickIndex(5, 0, 0), -1);
    // One more than the 128 events the flags can hold.
    EXPECT_EQ(HSMBehaviourPickNextEvent::PickIndex(5, 0, 129), -1);
    // With one event the pass number equals the round, here the largest int32_t; adding 1 to it is
    // done unsigned, and the only possible index is 0.
    EXPECT_EQ(HSMBehaviourPickNextEvent::PickIndex(5, 0x7FFFFFFF, 1), 0);
}

TEST_F(ChallengeBehaviourTest, PickNextEventWritesTheSameChallengeOnTwoPeers)
{
    std::vector<uint32_t> chosen;
    for (int peer = 0; peer < 2; ++peer)
        for (const char* round : {"0", "1", "2"})
        {
            NewGame();
            game->playlists.push_back({12, 8, {9001, 9002, 9003}});
            // Peer 0 is the host and peer 1 a client; both get the same game id, which is what
            // makes their draws match.
            Net().SetOnline(true, peer == 0, false, 0x90ABCDEFu);
            Net().SetGameAttribute("playlist", "12");
            Net().SetGameAttribute("round", round);
            Start("PICKNEXTEVEN", {}, {"EXIT"});
            EXPECT_EQ(UpdatesToExit(1), 1u);
            EXPECT_TRUE(game->Called("setStartOrigin(online,auto)"));
            const int32_t index = HSMBehaviourPickNextEvent::PickIndex(0x90ABCDEFu, std::atoi(round), 3);
            // The ids are consecutive, so the chosen index can simply be added to the first one:
            // index 2 is 9003.
            EXPECT_EQ(game->nextChallengeId, 9001u + uint32_t(index));
            chosen.push_back(game->nextChallengeId);
        }
    // The first three entries are rounds 0 to 2 on the host, the last three the same rounds on the
    // client.
    EXPECT_EQ(std::vector<uint32_t>(chosen.begin(), chosen.begin() + 3), std::vector<uint32_t>(chosen.begin() + 3, chosen.end()));
    // Three rounds of a three-event playlist make one pass, so each id turns up once per peer.
    EXPECT_EQ(std::set<uint32_t>(chosen.begin(), chosen.end()).size(), 3u);
}

TEST_F(ChallengeBehaviourTest, PickNextEventChoosesNothingFromABadPlaylist)
{
    struct Case
    {
        const char* playlist;
        size_t events;
    };
    // The cases are an id that matches no playlist, an empty playlist, one event above the limit
    // of 128, and an attribute that is not a number.
    for (const Case c : {Case{"99", 3}, Case{"12", 0}, Case{"12", 129}, Case{"x", 3}})
    {
        NewGame();
        std::vector<uint32_t> events(c.events, 77);
        game->playlists.push_back({12, 8, events});
        // A value that is not among the playlist's ids, so finding it unchanged later shows that
        // nothing was written.
        game->nextChallengeId = 5;
        Net().SetOnline(true);
        Net().SetGameAttribute("playlist", c.playlist);
        Net().SetGameAttribute("round", "1");
        Start("PICKNEXTEVEN", {}, {"EXIT"});
        EXPECT_EQ(UpdatesToExit(1), 1u);
        EXPECT_EQ(game->nextChallengeId, 5u) << c.playlist << " " << c.events;
        // The start origin is set even when no event could be picked.
        EXPECT_TRUE(game->Called("setStartOrigin(online,auto)"));
    }
}

TEST_F(ChallengeBehaviourTest, RoadRulesWaitsOnAMessageWhoseHandleIs0)
{
    // Only 0x7FFFFFFF and negative handles mean "no message out".
    game->nextHandle = 0;
    // The result is left at its default, which is not 1, so the racer's success list is used.
    Start("ROADR_FLOW", {{"SuccessRacer", {"5", "6"}}}, kQueryExits);
    machine.Update();
    machine.Update();
    machine.Update();
    // After three updates only the first message is out: handle 0 is treated as a queued message,
    // not as an empty slot.
    EXPECT_EQ(game->CallsStartingWith("pushRoadRules"), std::vector<std::string>{"pushRoadRulesMessage(5,RoadRules)"});
    game->queuedHandles.clear();
    // Once the handle has left the queue, this update clears it and the following one pushes the
    // second message.
    machine.Update();
    machine.Update();
    EXPECT_EQ(game->CallsStartingWith("pushRoadRules").size(), 2u);
}
