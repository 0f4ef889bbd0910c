/*
 * Drives the in-world flow states through the FlowBehaviourTest fixture and checks what they do to
 * a fake game. Each test sets the fake's inputs, starts one state by its type code, steps the
 * machine, and then reads the commands posted to the module inboxes, the recorded calls and the
 * exit taken. Leave() asks the running state to go, but the work of leaving happens in later
 * updates, so a machine step follows it. Tests that loop over cases call NewGame() first, because
 * posts, calls and settings would otherwise carry over from one case to the next.
 */
#include "flow/behaviours/world_behaviours.h"

#include <cstring>

#include "camera/camera_entity_module.h"
#include "flow/behaviours/flow_behaviour_fixture.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "world/trigger_module.h"
#include "world/world_commands.h"
#include "player/player_test_support.h"
#include "network/online_state_seam.h"

namespace
{
using hsm_test::ParameterSpec;
using WorldBehaviourTest = FlowBehaviourTest;

// The ids of one inbox's commands, and the camera views and trigger switches posted, in order.
std::vector<int32_t> CameraViews(const FakeFlowGame& game)
{
    // The loop takes its length from the inbox's id list and reads one command per id. It also
    // checks that each command has id 0 and is for player 0, so a wrong header fails in the test
    // that called this.
    std::vector<int32_t> views;
    for (uint32_t i = 0; i < game.PostedIds(InboxSlot::CameraEntity).size(); ++i)
    {
        const auto* c = game.Posted<CameraViewModeCommand>(InboxSlot::CameraEntity, i);
        EXPECT_EQ(c->header.id, 0u);
        EXPECT_EQ(c->player, 0u);
        views.push_back(c->viewMode);
    }
    return views;
}
// Gives the enable values in posting order, so a test can tell one switch from a repeated one: {1}
// means switched on once, while {1, 1} would be a setup that ran twice.
std::vector<int> TriggerSwitches(const FakeFlowGame& game)
{
    std::vector<int> on;
    for (uint32_t i = 0; i < game.PostedIds(InboxSlot::Trigger).size(); ++i)
    {
        const auto* c = game.Posted<TriggerEnableCommand>(InboxSlot::Trigger, i);
        EXPECT_EQ(c->id, 0u);
        on.push_back(c->enable);
    }
    return on;
}
} // namespace

// The byte is read as signed, and a value outside 0 to 2 gives view 0. So 3 and 0x7F (127) are too
// high, while 0xFF (-1) and 0x80 (-128) are below zero.
TEST(InGameFlowSettings, CameraViewIsASignedByteWithin0To2)
{
    const struct
    {
        uint8_t setting;
        int32_t view;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {0x7F, 0}, {0xFF, 0}, {0x80, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(InGameFlow::CameraViewFromSetting(c.setting), c.view) << int(c.setting);
}

TEST_F(WorldBehaviourTest, LoadWorldPostsTheWorldNameGameLogicHoldsAndExits)
{
    // The name's own text, not a copy: the world module keeps the pointer.
    static const char kName[] = "FENWICK";
    game->worldName = kName;
    Start("LOADWORLD");
    // The state finishes in its first update, with no wait for the world module to act on the
    // name.
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("EXIT"));
    ASSERT_EQ(game->PostedIds(InboxSlot::World), std::vector<uint32_t>{8});
    const auto* c = game->Posted<WorldSetNameCommand>(InboxSlot::World, 0);
    // On two char pointers EXPECT_EQ compares addresses, so equal text stored elsewhere would fail
    // here.
    EXPECT_EQ(c->name, kName);
}

// With no world name set, the command is still posted, once, and carries a null name. A reader of
// command 8 must therefore accept null.
TEST_F(WorldBehaviourTest, LoadWorldBeforeAnyBindingPostsNoName)
{
    Start("LOADWORLD");
    EXPECT_EQ(UpdatesToExit(1), 1u);
    ASSERT_EQ(game->PostedIds(InboxSlot::World), std::vector<uint32_t>{8});
    EXPECT_EQ(game->Posted<WorldSetNameCommand>(InboxSlot::World, 0)->name, nullptr);
}

TEST_F(WorldBehaviourTest, InGameIsReadyInItsThirdRunWhenTheScreenAlreadyShows)
{
    game->loadingScreenShowing = true;
    // Setting 11 is the one the camera view is taken from; 2 is the highest value that passes
    // unchanged.
    game->settings[11] = 2;
    Start("BINGAME", {}, {"EXIT"});
    machine.Update();
    EXPECT_EQ(State()->runState, uint32_t(kHSMEntering));
    EXPECT_TRUE(game->Called("showRandomLoadingScreen(7)"));
    EXPECT_TRUE(game->Called("submitInGameBundle()"));
    EXPECT_TRUE(game->PostedIds(InboxSlot::CameraEntity).empty()) << "the first run only waits";
    // The second run does the whole setup, yet the state stays in its entering phase until the run
    // after.
    machine.Update();
    EXPECT_EQ(State()->runState, uint32_t(kHSMEntering));
    EXPECT_EQ(CameraViews(*game), std::vector<int32_t>{2});
    EXPECT_EQ(game->cameraView, 2);
    EXPECT_TRUE(game->cameraActive);
    EXPECT_EQ(TriggerSwitches(*game), std::vector<int>{1});
    EXPECT_TRUE(game->Called("resetTimeOfDay()"));
    // The loading screen must still be up here, since the setup has only just been posted. It is
    // withdrawn in the next run.
    EXPECT_FALSE(game->Called("withdrawLoadingScreen(7)"));
    machine.Update();
    EXPECT_EQ(State()->runState, uint32_t(kHSMUpdating));
    EXPECT_TRUE(game->Called("withdrawLoadingScreen(7)")) << "entering withdraws the in-game screen";
    EXPECT_EQ(game->Count("resetTimeOfDay()"), 1u) << "the setup runs once";
}

TEST_F(WorldBehaviourTest, InGameWaitsForTheLoadingScreenAndReadsABadSettingAsView0)
{
    // 0xFE is -2 as a signed byte, which is out of range, so the view posted below must be 0 and
    // not 254.
    game->settings[11] = 0xFE;
    Start("BINGAME");
    // Five updates go by without the screen showing. However often it runs, the state may neither
    // finish entering nor post a camera command.
    for (int i = 0; i < 5; ++i)
        machine.Update();
    EXPECT_EQ(State()->runState, uint32_t(kHSMEntering));
    EXPECT_TRUE(game->PostedIds(InboxSlot::CameraEntity).empty());
    game->loadingScreenShowing = true;
    machine.Update();
    EXPECT_EQ(CameraViews(*game), std::vector<int32_t>{0});
}

// Every condition that holds the teardown is set up at once and then released one at a time. Each
// Finished() check therefore names the condition that is still holding.
TEST_F(WorldBehaviourTest, InGameTeardownRunsOnceThenWaitsForControllersPlayersCompetitorsAndCars)
{
    game->loadingScreenShowing = true;
    player_test::OccupySlots(*game->players, {1, 4});
    game->anyCompetitorActive = true;
    game->raceCars->GetCarRecord(3)->SetActive();
    // Player index 0 counts as a bound controller; the value for none is kUnassigned, not 0.
    game->peripherals->controllerState.playerIndex = 0;
    game->challengeActive = true;
    // The in-game state under a parent that leaves once the state has entered: its child tells
    // it to leave by finishing the root's update with an exit.
    Start("BINGAME");
    for (int i = 0; i < 3; ++i)
        machine.Update();
    ASSERT_EQ(State()->runState, uint32_t(kHSMUpdating));
    // Drops what entering posted and called, so that the checks below see the teardown alone.
    // Without this, TriggerSwitches would give {1, 0} and not {0}.
    game->ClearPosts();
    game->calls.clear();
    Leave();
    machine.Update();
    EXPECT_TRUE(game->Called("deactivateAllCompetitors()"));
    // One command 2 goes out per occupied slot, in rising slot order. The first word is the slot,
    // here 1 and then 4.
    EXPECT_EQ(game->PostedIds(InboxSlot::Player), (std::vector<uint32_t>{2, 2}));
    const auto* first = game->Posted<VX::Player::PlayerTwoWordCommand>(InboxSlot::Player, 0);
    const auto* second = game->Posted<VX::Player::PlayerTwoWordCommand>(InboxSlot::Player, 1);
    EXPECT_EQ(first->first, 1u);
    EXPECT_EQ(first->second, 0u);
    EXPECT_EQ(second->first, 4u);
    EXPECT_EQ(game->localPlayerIndex, -1);
    EXPECT_EQ(TriggerSwitches(*game), std::vector<int>{0});
    // View -1 is posted on leaving. It lies outside the 0 to 2 that a setting can give, so it
    // can't be mistaken for a player's choice.
    EXPECT_EQ(CameraViews(*game), std::vector<int32_t>{-1});
    EXPECT_FALSE(game->cameraActive);
    EXPECT_TRUE(game->Called("clearInGameQueues()"));
    EXPECT_TRUE(game->Called("abortCurrentChallenge(1)"));
    EXPECT_TRUE(game->Called("withdrawLoadingScreen(7)"));
    EXPECT_TRUE(game->requestUnbind) << "a bound controller is asked to unbind";
    EXPECT_FALSE(Finished());

    // Three more updates with nothing released: the state keeps waiting but must not repeat the
    // one-time work.
    for (int i = 0; i < 3; ++i)
        machine.Update();
    EXPECT_EQ(game->Count("deactivateAllCompetitors()"), 1u) << "the teardown runs once";
    game->peripherals->controllerState.playerIndex = ControllerState::kUnassigned;
    machine.Update();
    // The unbind request is taken back as soon as the controller reads unassigned, although the
    // state itself goes on waiting for the players, the competitor and the car.
    EXPECT_FALSE(game->requestUnbind);
    EXPECT_FALSE(Finished());
    game->players->RemovePlayer(1, 0);
    game->players->RemovePlayer(4, 0);
    machine.Update();
    EXPECT_FALSE(Finished()) << "a competitor is still active";
    game->anyCompetitorActive = false;
    machine.Update();
    EXPECT_FALSE(Finished()) << "a race car is still active";
    game->raceCars->GetCarRecord(3)->SetInactive();
    EXPECT_EQ(UpdatesToExit(1), 1u);
}

// With no controller, competitor or car left, one player in the last slot still holds the
// teardown; it ends in the step after that player goes.
TEST_F(WorldBehaviourTest, InGameTeardownWaitsForTheLastPlayerAlone)
{
    game->loadingScreenShowing = true;
    player_test::OccupySlots(*game->players, {7});
    // The controller starts unassigned, and no competitor or car is made active, so the player is
    // the one thing left to wait for.
    game->peripherals->controllerState.playerIndex = ControllerState::kUnassigned;
    Start("BINGAME");
    for (int i = 0; i < 3; ++i)
        machine.Update();
    ASSERT_EQ(State()->runState, uint32_t(kHSMUpdating));
    Leave();
    for (int i = 0; i < 3; ++i)
        machine.Update();
    EXPECT_FALSE(Finished()) << "the player in slot 7 is still there";
    game->players->RemovePlayer(7, 0);
    EXPECT_EQ(UpdatesToExit(1), 1u);
}

// Two conditions must both hold before the state exits: the loading screen shows and the
// simulation clock runs. The test satisfies the screen first, so the three updates without an exit
// are down to the clock.
TEST_F(WorldBehaviourTest, PlayItWaitsForTheScreenAndTheSimulationClock)
{
    game->system->simClock.running = 0;
    Start("BPLAYIT", {}, {"EXIT_CHAL"});
    machine.Update();
    EXPECT_TRUE(game->Called("showRandomLoadingScreen(3)"));
    EXPECT_TRUE(game->Called("copySelectionToMode()"));
    game->loadingScreenShowing = true;
    EXPECT_EQ(UpdatesToExit(3), 0u);
    game->system->simClock.running = 1;
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("EXIT_CHAL"));
    EXPECT_TRUE(game->Called("withdrawLoadingScreen(3)"));
}

// Follows the quit step by step: telemetry and the end of the challenge come in the first leaving
// update, then the state holds in step 2 until the challenge is no longer active, and then it
// cleans up and finishes.
TEST_F(WorldBehaviourTest, PlayingQuitsWithTelemetryAndEndsTheChallengeAsCancelled)
{
    OnlineStateSeam::Telemetry(Net().module).telemetryEnabled = 1;
    game->challengeActive = true;
    game->currentChallengeId = 4321;
    game->targetProximity = 0.25f;
    game->localCompetitor = 2;
    // One microsecond short of 62 seconds. The event must say 61, which shows that the time is cut
    // to whole seconds and not rounded.
    game->localRaceTimeUs = 61999999;
    game->endReason = 1;
    Start("HSM_PLAYING");
    machine.Update();
    Leave();
    machine.Update();
    EXPECT_TRUE(game->Called("endChallenge(1)"));
    // The argument is the local competitor set above, so the proximity is asked for that
    // competitor and not for competitor 0.
    EXPECT_TRUE(game->Called("getTargetProximity(2)"));
    ASSERT_EQ(Net().input.telemetry.count, 1u);
    const TelemetryEventRecord& quit = Net().input.telemetry.events[0];
    EXPECT_EQ(quit.moduleTag, TelemetryTag("GAME"));
    EXPECT_EQ(quit.groupTag, TelemetryTag("EVNT"));
    EXPECT_EQ(quit.stringTag, TelemetryTag("QUIT"));
    EXPECT_NE(std::strstr(quit.parameters, "evid=4321\n"), nullptr) << quit.parameters;
    EXPECT_NE(std::strstr(quit.parameters, "pgrs=0.25"), nullptr) << quit.parameters;
    EXPECT_NE(std::strstr(quit.parameters, "time=61\n"), nullptr) << quit.parameters;
    EXPECT_EQ(State<HSMBehaviourPlaying>()->quitStep, 2u) << "waits while the challenge is active";
    machine.Update();
    EXPECT_EQ(State<HSMBehaviourPlaying>()->quitStep, 2u);
    // The test has to clear this by hand: endChallenge was called on the fake, but the challenge
    // stayed active.
    game->challengeActive = false;
    // Offline: no leave request, the selection is reset and the state finishes.
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_TRUE(Net().Requests().empty());
    EXPECT_TRUE(game->Called("resetSelection()"));
    EXPECT_TRUE(game->Called("releaseCompetitorCars()"));
    EXPECT_TRUE(game->Called("withdrawLoadingScreen(10)"));
}

TEST_F(WorldBehaviourTest, PlayingSendsTheLeaveOnlyForACancelledOnlineChallenge)
{
    struct Case
    {
        int32_t endReason;
        bool online;
        bool sends;
    };
    // The first case meets both conditions for the leave request; the second lacks the end reason
    // 1 and the third is offline. Either lack alone is enough to send nothing.
    for (const Case c : {Case{1, true, true}, Case{0, true, false}, Case{1, false, false}})
    {
        NewGame();
        game->endReason = c.endReason;
        Net().SetOnline(c.online);
        Start("HSM_PLAYING");
        machine.Update();
        Leave();
        machine.Update();
        EXPECT_FALSE(game->Called("getTargetProximity(0)")) << "no challenge ran: no telemetry";
        // The argument is 1 in all three cases, also where the game's end reason is 0, so it isn't
        // copied from endReason.
        EXPECT_TRUE(game->Called("endChallenge(1)"));
        // Without a request there is nothing to wait for, and the state finishes in the same
        // update that began the leaving.
        if (!c.sends)
        {
            EXPECT_TRUE(Finished());
            EXPECT_TRUE(Net().Requests().empty());
            continue;
        }
        ASSERT_EQ(Net().Requests().size(), 1u);
        EXPECT_EQ(Net().Requests()[0].kind, 25u);
        // The selection must not be reset while the request is open; the reset follows its
        // completion.
        EXPECT_FALSE(game->Called("resetSelection()"));
        EXPECT_EQ(UpdatesToExit(3), 0u) << "held in step 4 until the request is done";
        Net().Complete(Net().Requests()[0].id, 9);
        EXPECT_EQ(UpdatesToExit(1), 1u);
        EXPECT_TRUE(game->Called("resetSelection()"));
    }
}

// A pending restart skips the whole quit, even with a challenge active: the state goes straight to
// step 5 and finishes in the following update, leaving the challenge and the selection as they
// were.
TEST_F(WorldBehaviourTest, PlayingWithARestartPendingQuitsNothing)
{
    game->restartPending = true;
    game->challengeActive = true;
    Start("HSM_PLAYING");
    machine.Update();
    Leave();
    machine.Update();
    EXPECT_FALSE(Finished());
    EXPECT_EQ(State<HSMBehaviourPlaying>()->quitStep, 5u);
    EXPECT_EQ(UpdatesToExit(1), 1u) << "the second call reports 1";
    EXPECT_FALSE(game->Called("endChallenge(1)"));
    EXPECT_FALSE(game->Called("resetSelection()"));
}

// Offline, entering posts command 0 and leaving posts command 1, both with reason 2, so the
// release matches the hold. Online, neither is posted.
TEST_F(WorldBehaviourTest, PausedHoldsTheClockOnlyOffline)
{
    Start("BPAUSED");
    machine.Update();
    ASSERT_EQ(game->PostedIds(InboxSlot::System), std::vector<uint32_t>{0});
    EXPECT_EQ(game->Posted<SystemPauseCommand>(InboxSlot::System, 0)->reason, 2u);
    Leave();
    machine.Update();
    ASSERT_EQ(game->PostedIds(InboxSlot::System), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(game->Posted<SystemPauseCommand>(InboxSlot::System, 1)->reason, 2u);

    NewGame();
    Net().SetOnline(true);
    Start("BPAUSED");
    machine.Update();
    Leave();
    machine.Update();
    EXPECT_TRUE(game->PostedIds(InboxSlot::System).empty());
}

TEST_F(WorldBehaviourTest, PauseMessagesPausesNamedQueuesByExactName)
{
    const std::string longName(300, 'q');
    // The third queue name is 256 characters long, while the parameter below has 300. They match
    // because the parameter is cut to 256 before the lookup.
    game->queueNames = {"HUD", "Bounty", longName.substr(0, 256)};
    Start("PAUSEMSGS", {{"Queues", {"HUD", "hud", longName.c_str(), "Missing"}}});
    machine.Update();
    EXPECT_EQ(game->pausedQueues, (std::vector<std::string>{"HUD", longName.substr(0, 256)}));
    EXPECT_TRUE(game->messagesPaused);
    // One call is made for each listed name, matched or not. "hud" differs in case and "Missing"
    // names no queue, so four calls pause two queues.
    EXPECT_EQ(game->CallsStartingWith("setQueuePaused").size(), 4u);
    Leave();
    machine.Update();
    EXPECT_TRUE(game->pausedQueues.empty());
    EXPECT_FALSE(game->messagesPaused);

    NewGame();
    // An empty queue list still pauses the messages as a whole, but touches no single queue.
    Start("PAUSEMSGS", {{"Queues", {}}});
    machine.Update();
    EXPECT_TRUE(game->messagesPaused);
    EXPECT_TRUE(game->CallsStartingWith("setQueuePaused").empty());
}

TEST_F(WorldBehaviourTest, FreezeCarHoldsTheHandbrakeWhileItLives)
{
    // The floor goes to full on entry and must be back at 0 after leaving, or the car would stay
    // held once the state has gone.
    Start("FREEZE_CAR");
    machine.Update();
    EXPECT_EQ(game->handbrakeFloor, 1.0f);
    Leave();
    machine.Update();
    EXPECT_EQ(game->handbrakeFloor, 0.0f);
}

TEST_F(WorldBehaviourTest, PassThroughAndQueryStatesExitAtOnce)
{
    struct Case
    {
        const char* type;
        bool online;
        const char* exit;
    };
    const Case cases[] = {{"LOAD_FM", false, "EXIT"},   {"UNLOAD_FM", false, "EXIT"}, {"IN_ON_GAME", false, "NO"},
                          {"IN_ON_GAME", true, "YES"}, {"CLEARUIPOSTF", false, "EXIT"}};
    for (const Case& c : cases)
    {
        NewGame();
        Net().SetOnline(c.online);
        // All three exits are offered in each case, so the exit found is the state's own choice.
        // For IN_ON_GAME it depends on being online.
        Start(c.type, {}, {"EXIT", "YES", "NO"});
        EXPECT_EQ(UpdatesToExit(1), 1u) << c.type;
        EXPECT_EQ(RootExit(), Out(c.exit)) << c.type;
        EXPECT_EQ(game->Called("clearPostFxRequest()"), std::string(c.type) == "CLEARUIPOSTF") << c.type;
    }
}

TEST_F(WorldBehaviourTest, SpawnPositionTakesTheSidesValueAndTheListIndex)
{
    struct Case
    {
        uint32_t startPoint;
        uint32_t side;
        bool set;
        uint32_t value;
        int32_t slot;
    };
    // Start points 70, 71, 72 in list order.
    const Case cases[] = {{71, 0, true, 711, 1}, {72, 1, true, 722, 2}, {70, 2, true, 0, 0},
                          {0, 0, false, 0, -7},  {99, 0, false, 0, -7}};
    for (const Case& c : cases)
    {
        NewGame();
        game->startPoints = {{70, 701, 702}, {71, 711, 712}, {72, 721, 722}};
        game->selectedStartPoint = c.startPoint;
        game->selectedStartSide = c.side;
        Start("SETSPAWNPOS");
        EXPECT_EQ(UpdatesToExit(1), 1u);
        EXPECT_EQ(game->spawnSet, c.set) << c.startPoint;
        EXPECT_EQ(game->spawnPosition, c.value) << c.startPoint;
        EXPECT_EQ(game->gridSlot, c.slot) << c.startPoint << ": a point the list lacks keeps the slot";
    }
}
