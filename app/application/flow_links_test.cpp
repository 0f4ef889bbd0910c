/*
 * Checks the table of entries that lets the flow reach game logic, by calling the entries and then
 * reading the module, or by setting the module and then asking the entries. The tests on
 * GameApplicationTest run over a whole application and see the table filled by its start and
 * emptied by its destructor. The tests on FlowLinksLogicTest fill the same global table themselves
 * over a test world's module and empty it before that module goes. Where the order or number of
 * challenge starts and stops matters, they read ManagerCallLog, which has to be cleared just
 * before the call under test.
 */
#include "app/application/flow_links.h"
#include "gamelogic/game_logic_module_ui.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application/game_application_test_support.h"
#include "core/text/crc.h"
#include "flow/behaviours/flow_ui_links.h"
#include "gamelogic/challenge_test_support.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/managers/managers_test_support.h"
#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/progression/progression_test_world.h"
#include "ui/managers/ui_road_map_data.h"
#include "ui/pages/page_runner_host.h"

namespace
{
// Gives a reference to the one global table, which is not part of the application. That is why the
// test below can still look at the entries after the application's destructor has run.
const FlowGameLinks& Links()
{
    return GetFlowGameLinks();
}
} // namespace

// One long pass over a started application. The steps share its state, so each group puts back or
// accounts for what it changed before the next one starts. The inner block ends the references
// into the module before the application is destroyed.
TEST_F(GameApplicationTest, FlowLinksAnswerOverTheGameLogicAndGoWithTheApplication)
{
    {
        Initialise();
        GameLogicModule& logic = app->gameLogic;
        ASSERT_NE(Links().getSetting, nullptr);
        // The profile has to exist before a setting can be written to it; the value 2 in row 11 is
        // then read back through the link, which narrows it to a byte.
        ASSERT_TRUE(logic.saveGame.StartFreshProfile());
        ASSERT_TRUE(logic.saveGame.profile.SetSetting(11, 2));
        EXPECT_EQ(Links().getSetting(11), 2);
        EXPECT_EQ(Links().getSetting(1000), 0) << "a setting without a row: its default";
        Links().setHandbrakeFloor(1.0f);
        EXPECT_EQ(logic.competitors.handbrakeFloor, 1.0f);
        Links().setLocalPlayerIndex(-1);
        EXPECT_EQ(logic.localPlayer.localPlayerIndex, -1);
        // The flag is read before the call as well, so that the 1 found afterwards is known to
        // come from setSpawnPosition, which writes the value and the flag together.
        EXPECT_EQ(logic.spawnPositionSet, 0);
        Links().setSpawnPosition(0x5A17);
        EXPECT_EQ(logic.spawnPosition, 0x5A17u);
        EXPECT_EQ(logic.spawnPositionSet, 1) << "the spawn value is marked as chosen";
        // The world's name: none until the first player's binding gives one, which the world
        // load then reads back as the same text.
        static const char kWorld[] = "FENWICK";
        EXPECT_EQ(Links().getWorldName(), nullptr);
        GetFlowUILinks().setWorldName(kWorld);
        // Both sides are character pointers, so this compares addresses and not text: the module
        // keeps the very pointer it was given. The caller's text must therefore live as long as
        // the name is in use, which is why the array is static.
        EXPECT_EQ(logic.worldName, kWorld);
        EXPECT_EQ(Links().getWorldName(), kWorld);

        // The page runner's contexts are the save-game block's runner's.
        ASSERT_NE(logic.pageRunner, nullptr);
        EXPECT_FALSE(Links().isContextOpen("Options"));
        Links().openContext("Options", "OptionsMain");
        EXPECT_TRUE(Links().isContextOpen("Options"));
        EXPECT_TRUE(logic.pageRunner->runner.IsContextActive("Options"));
        // The link tests the name for null itself and answers false before the runner is asked.
        EXPECT_FALSE(Links().isContextOpen(nullptr));
        Links().closeTopContext();
        EXPECT_FALSE(Links().isContextOpen("Options"));

        // Loading screens by reason.
        Links().showRandomLoadingScreen(7);
        EXPECT_TRUE(IsUILoadingReasonRaised(logic.uiManagers, 7));
        Links().withdrawLoadingScreen(7);
        EXPECT_FALSE(IsUILoadingReasonRaised(logic.uiManagers, 7));

        // The road-rules and online queues, their handles and pause flags. The manager has no
        // road-rules queue of its own: the flow's messages go to "Hud".
        {
            FeedbackTestMessages feedback(logic);
            feedback.Define({301, 1, 5, 349529});
            // The push gives back the queue's handle. The value 0x7FFFFFFF is what the link
            // returns when there is no queue at all, so both checks are needed to tell a real
            // handle from that answer.
            const int32_t handle = Links().pushRoadRulesMessage(301, "RoadRules");
            ASSERT_GE(handle, 0);
            EXPECT_NE(handle, 0x7FFFFFFF);
            EXPECT_TRUE(Links().isMessageQueued(handle));
            ASSERT_EQ(feedback.Ids("Hud"), (std::vector<uint32_t>{301}));
            EXPECT_EQ(feedback.Queue("Hud").At(0)->senderHash, StringCrc32("RoadRules"));
            feedback.Queue("Hud").Clear();
            EXPECT_FALSE(Links().isMessageQueued(handle));
            // No definition 77 was set up. The link still returns a handle, and the flow learns
            // that nothing was queued by asking isMessageQueued, not from the value of the handle.
            const int32_t unknown = Links().pushRoadRulesMessage(77, "RoadRules");
            EXPECT_FALSE(Links().isMessageQueued(unknown)) << "a definition no group holds: the flow moves on";
            // The queue is empty here, since message 301 was cleared and 77 was not taken. Seven
            // pushes of definition 1 then fill it: it is not full before each of them and full
            // after the seventh, and an eighth is refused.
            for (uint32_t i = 0; i < 7; ++i)
            {
                EXPECT_FALSE(Links().isRoadRulesQueueFull()) << i;
                EXPECT_TRUE(Links().isMessageQueued(Links().pushRoadRulesMessage(1, "RoadRules")));
            }
            EXPECT_TRUE(Links().isRoadRulesQueueFull());
            EXPECT_FALSE(Links().isMessageQueued(Links().pushRoadRulesMessage(1, "RoadRules")))
                << "a full queue takes nothing";
            Links().pushOnlineMessage(349529, "ONLINE");
            EXPECT_EQ(feedback.Ids("Online"), (std::vector<uint32_t>{349529}));
            Links().clearOnlineQueue();
            EXPECT_EQ(feedback.Queue("Online").Count(), 0u);
            // Puts a message back into the online queue, so that the clearing of the in-game
            // queues below has something it must leave alone.
            Links().pushOnlineMessage(349529, "ONLINE");
            int32_t bountyHandle = 0;
            feedback.Queue("Bounty").PushMessage(bountyHandle, 5, "x", nullptr, 0, nullptr);
            Links().clearInGameQueues();
            EXPECT_EQ(feedback.Queue("Hud").Count(), 0u);
            EXPECT_EQ(feedback.Queue("Bounty").Count(), 0u);
            EXPECT_EQ(feedback.Queue("Online").Count(), 1u) << "only the two in-game queues";
            EXPECT_TRUE(Links().setQueuePaused("Hud", true));
            EXPECT_EQ(feedback.Queue("Hud").paused, 1);
            // Unlike the road-rules entries, setQueuePaused looks for the exact name and does not
            // fall back to the "Hud" queue. An unknown name thus returns false and pauses nothing,
            // where a fallback would stop the player's messages.
            EXPECT_FALSE(Links().setQueuePaused("HUD", true)) << "names compare byte by byte";
            EXPECT_FALSE(Links().setQueuePaused("NoSuchQueue", true));
            EXPECT_TRUE(Links().setQueuePaused("Hud", false));
            EXPECT_EQ(feedback.Queue("Hud").paused, 0);
            int32_t transitionHandle = 0;
            feedback.Queue("Transition").PushMessage(transitionHandle, 5, "x", nullptr, 0, nullptr);
            EXPECT_TRUE(Links().isMessageQueued(transitionHandle));
            Links().clearQueue("Transition");
            EXPECT_EQ(feedback.Queue("Transition").Count(), 0u);
            // A name without a queue is passed over quietly; the call is here to show that it does
            // no harm.
            Links().clearQueue("Nowhere");
            Links().setMessagesPaused(true);
            EXPECT_EQ(feedback.Messages().messagesPaused, 1);
            Links().setMessagesPaused(false);
            EXPECT_EQ(feedback.Messages().messagesPaused, 0);
        }

        // Sound mutes count per reason; rumble keeps one flag per reason.
        UIManagers* block = logic.uiManagers;
        // The count for reason 1 goes 1, 2, 1 here, so the sound is still muted. The two releases
        // that follow take it to 0 and hold it there; if it went to -1, the next single mute would
        // only bring it back to 0 and the sound would stay on.
        Links().setSoundMuted(true, 1);
        Links().setSoundMuted(true, 1);
        Links().setSoundMuted(false, 1);
        EXPECT_TRUE(IsUISoundMuted(block)) << "the second mute of the reason still holds";
        Links().setSoundMuted(false, 1);
        Links().setSoundMuted(false, 1);
        EXPECT_FALSE(IsUISoundMuted(block)) << "never below 0";
        Links().setSoundMuted(true, 1);
        EXPECT_TRUE(IsUISoundMuted(block)) << "one mute after the extra release";
        Links().setSoundMuted(false, 1);
        // The mute reasons run from 0 to 2. Reason 1 was released just before, so a mute seen now
        // could only come from the value out of range.
        Links().setSoundMuted(true, 3);
        EXPECT_FALSE(IsUISoundMuted(block)) << "no fourth reason";
        // Rumble differs from the mutes: raising a reason twice sets the same flag twice, so one
        // release is enough. Its reasons run from 0 to 5, and suppression lasts while at least one
        // of the flags is set.
        Links().setRumbleSuppressed(true, 3);
        Links().setRumbleSuppressed(true, 3);
        EXPECT_TRUE(IsUIRumbleSuppressed(block));
        Links().setRumbleSuppressed(false, 3);
        EXPECT_FALSE(IsUIRumbleSuppressed(block)) << "the first release ends it";
        Links().setRumbleSuppressed(true, 5);
        Links().setRumbleSuppressed(true, 0);
        Links().setRumbleSuppressed(false, 5);
        EXPECT_TRUE(IsUIRumbleSuppressed(block)) << "reason 0 still holds it";
        Links().setRumbleSuppressed(false, 0);
        Links().setRumbleSuppressed(true, 6);
        EXPECT_FALSE(IsUIRumbleSuppressed(block)) << "no seventh reason";
        Links().setFullRate(true);
        EXPECT_EQ(logic.fullRateFlag, 1);
        EXPECT_TRUE(Links().getFullRate());

        Links().endSettingsScreen("SETTINGS");
        EXPECT_STREQ(logic.uiSystem.options.lastEndedScreen, "SETTINGS");
        // A save request counts only for a profile marked as modified. The setting written at the
        // top may have marked it, so the mark is taken off first to test the refusal.
        logic.saveGame.profile.modified = false;
        Links().requestProfileSave();
        EXPECT_FALSE(logic.saveGame.saveRequested) << "nothing changed, nothing to save";
        logic.saveGame.profile.modified = true;
        Links().requestProfileSave();
        EXPECT_TRUE(logic.saveGame.saveRequested);
        // Takes the request back, so that none is pending when the application is destroyed below.
        logic.saveGame.saveRequested = false;

        EXPECT_FALSE(Links().isChallengeActive());
        EXPECT_FALSE(Links().isAnyCompetitorActive());
    }
    // The destructor is called by hand so that the global table can be checked with no application
    // alive. The entries must be empty by then, because they would otherwise still lead to the
    // destroyed module.
    app->~GameApplication();
    EXPECT_EQ(Links().getSetting, nullptr) << "the links go with the application";
    EXPECT_EQ(Links().isChallengeActive, nullptr);
    // Builds a new application in the same storage, so that app points to a live object again when
    // the test body ends.
    new (app) GameApplication();
}

namespace flow_links_test
{
using managers_test::TableData;

// The links over a game-logic module of its own, with the test world's competitors, challenges,
// sessions and recording inboxes around it.
class FlowLinksLogicTest : public mode_test::GameLogicWorld
{
protected:
    // The base makes the module, so it has to run first: with a null module InstallFlowLinks would
    // only empty the table and the tests would call null entries.
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        InstallFlowLinks(GetFlowGameLinks(), module.get());
    }
    // The reverse order of SetUp. A null module empties the table and clears the pointer the
    // entries work through, and this happens while the module still exists, so nothing is left
    // pointing to it.
    void TearDown() override
    {
        InstallFlowLinks(GetFlowGameLinks(), nullptr);
        GameLogicWorld::TearDown();
    }
    static const FlowGameLinks& L() { return GetFlowGameLinks(); }
    std::u16string Text(const FixedWideString& s) const { return std::u16string(s.GetText()); }
    // The challenge manager's starts and stops with their arguments, in order.
    static std::vector<std::pair<std::string, uint64_t>> ChallengeCalls()
    {
        std::vector<std::pair<std::string, uint64_t>> out;
        for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
        {
            // The log also takes calls to other managers and other operations. They are filtered
            // out, so the expected lists hold just the starts and stops and do not change when
            // something else is logged.
            const ManagerCallLog::Entry& e = ManagerCallLog::GetEntry(i);
            // The names are made into strings so that the comparisons are by text and not by
            // address.
            const std::string operation = e.operation;
            if (std::string(e.manager) == "Challenges" && (operation == "StartChallenge" || operation == "StopChallenge"))
                out.push_back({operation, e.argument});
        }
        return out;
    }
};

// The copy is a snapshot: the mode works from its own launch settings, and later changes to the
// selection do not reach it until copySelectionToMode is called again.
TEST_F(FlowLinksLogicTest, TheSelectionReachesTheChallengeModeFieldForField)
{
    SelectedEventState& selection = module->selectedEvent;
    selection.rivalName.AssignUtf8("Kestrel");
    selection.detailText.AssignUtf8("Beat the bridge run");
    selection.timeToBeat = 83250;
    selection.extraValue = 0x51;
    selection.eventId = 4242;
    selection.selectionId = 0x7102;
    selection.cartierValue = 3;
    selection.selectionFlag = 1;
    selection.asCop = 1;
    selection.fromParameters = 1;
    ChallengeLaunchSettings& settings = challengeMode().launchSettings;
    // Old values are put in first, so that the checks below show the copy replacing what was there
    // and not just filling empty settings.
    settings.rivalName.AssignUtf8("old");
    settings.challengeId = 99;
    ASSERT_NE(L().copySelectionToMode, nullptr);
    L().copySelectionToMode();
    EXPECT_EQ(Text(settings.rivalName), u"Kestrel");
    EXPECT_EQ(Text(settings.message), u"Beat the bridge run");
    EXPECT_EQ(settings.timeToBeat, 83250);
    EXPECT_EQ(settings.rivalValue, 0x51u);
    EXPECT_EQ(settings.challengeId, 4242u);
    EXPECT_EQ(settings.words[0], 0x7102u);
    EXPECT_EQ(settings.words[1], 3u);
    EXPECT_EQ(settings.flags[0], 1);
    EXPECT_EQ(settings.flags[1], 1);
    EXPECT_EQ(settings.isOnlineEvent, 1);
    EXPECT_EQ(L().getSelectedChallengeId(), 4242u) << "the challenge the mode holds";
    selection.eventId = 17;
    EXPECT_EQ(L().getSelectedChallengeId(), 4242u) << "a new selection counts once it is copied";
    // Without the challenge mode (before the mode manager makes it, or once it has let it go) no
    // challenge is selected.
    ChallengeGameMode* const made = module->modes.challengeMode;
    // The entries look the mode up at each call, so taking the pointer away is enough to test its
    // absence. It has to be put back before the next copy, which does nothing without a mode.
    module->modes.challengeMode = nullptr;
    EXPECT_EQ(L().getSelectedChallengeId(), 0u) << "no challenge mode";
    module->modes.challengeMode = made;

    // A reset selection leaves the fifth value and the parameters flag, and the copy takes them.
    selection.Reset();
    L().copySelectionToMode();
    EXPECT_EQ(Text(settings.rivalName), u"<INVALID NAME>");
    EXPECT_EQ(Text(settings.message), u"");
    // This is the bit pattern of the lowest signed 64-bit value, which a reset selection carries
    // as its time to beat. The cast keeps both sides of the comparison unsigned.
    EXPECT_EQ(uint64_t(settings.timeToBeat), 0x8000000000000000ull);
    EXPECT_EQ(settings.challengeId, 0u);
    EXPECT_EQ(settings.words[0], 0u);
    EXPECT_EQ(settings.words[1], 0u);
    EXPECT_EQ(settings.flags[1], 0);
    EXPECT_EQ(settings.rivalValue, 0x51u);
    EXPECT_EQ(settings.isOnlineEvent, 1);
}

// The pending state is only the mode's lobby-return flag; the restart itself then goes through
// StartChallengeById, which ends a running challenge before it starts the next.
TEST_F(FlowLinksLogicTest, ALobbyReturnRestartsTheChallengeByIdAsANewMatch)
{
    challenge_test::ChallengeData data;
    module->challenges.instanceIndex.Build(data.Table({{9}, {5}}));
    module->challenges.state = 3;
    AddCompetitor(0, kCompetitorLocalPlayer, false, 0);
    ASSERT_NE(L().isRestartPending, nullptr);
    EXPECT_FALSE(L().isRestartPending());
    challengeMode().SetLobbyReturn(1);
    EXPECT_TRUE(L().isRestartPending());
    RunChallenge(5, 1);
    // An end result of 0 and a match under way, begun with a 3, are leftovers set on purpose.
    // After the restart they must read -1 and 1, which shows that the old run's result and match
    // do not carry over.
    challengeMode().endResult = 0;
    module->modes.roundResults->StartMatch(3, 0);
    // Drops what the setup may have logged, so that the list below holds the restart's own calls
    // in their order.
    ManagerCallLog::Clear();
    L().restartChallenge(9, 1);
    EXPECT_EQ(ChallengeCalls(), (std::vector<std::pair<std::string, uint64_t>>{{"StopChallenge", 1}, {"StartChallenge", 9}}))
        << "the running one ends first, cancelled";
    EXPECT_TRUE(L().isChallengeActive());
    EXPECT_EQ(L().getCurrentChallengeId(), 9u);
    EXPECT_EQ(L().getEndReason(), -1) << "the new run has no end yet";
    EXPECT_EQ(module->modes.roundResults->roundsInMatch, 1u);
    EXPECT_EQ(module->modes.roundResults->bestOf, 1u);
    challengeMode().SetLobbyReturn(0);
    EXPECT_FALSE(L().isRestartPending());
}

// The teardown's abort: the local team's run ends (cancelled or finished), the challenge is no
// longer current, and the origin and the AI competitors go with it.
TEST_F(FlowLinksLogicTest, AnAbortEndsTheCurrentChallengeForTheLocalTeam)
{
    struct Case
    {
        bool cancelled;
        uint64_t reason;
    };
    // The link turns the flag into the stop reason: 1 for cancelled and 0 for finished. Both
    // rounds must leave the same state behind.
    for (const Case k : {Case{true, 1}, Case{false, 0}})
    {
        AddCompetitor(0, kCompetitorLocalPlayer, false, 0);
        AddCompetitor(3, kCompetitorAI, true, -1);
        // The mask 0b1001 has bits 0 and 3 set, the slots of the two competitors added above.
        RunChallenge(12, 0b1001);
        module->challenges.SetStartOrigin("pause_menu", "restart");
        ManagerCallLog::Clear();
        ASSERT_NE(L().abortCurrentChallenge, nullptr);
        L().abortCurrentChallenge(k.cancelled);
        EXPECT_EQ(ChallengeCalls(), (std::vector<std::pair<std::string, uint64_t>>{{"StopChallenge", k.reason}}))
            << k.cancelled;
        EXPECT_FALSE(L().isChallengeActive()) << k.cancelled;
        EXPECT_STREQ(module->challenges.startOriginWhere, "") << k.cancelled;
        EXPECT_EQ(module->competitors.GetActive(3), nullptr) << "the AI competitor goes";
        EXPECT_NE(module->competitors.GetActive(0), nullptr) << "the player stays";
        // With the challenge already gone, a second abort must not log another stop, so the
        // teardown can ask for it twice without ending a run twice.
        ManagerCallLog::Clear();
        L().abortCurrentChallenge(true);
        EXPECT_TRUE(ChallengeCalls().empty()) << "nothing more to end";
    }
}

TEST_F(FlowLinksLogicTest, WithoutTheUIBlockNoInGameBundleGoesOut)
{
    UIManagers* block = module->uiManagers;
    module->uiManagers = nullptr;
    UIRoadMapData& map = GetUIRoadMapData();
    // The road map's request is shared by the whole program, so it is set to idle before the
    // checks and again at the end; otherwise a request from another test could pass for this
    // one's.
    map.request.Reset();
    L().submitInGameBundle();
    EXPECT_EQ(map.request.state, Contract::StateIdle);
    // The block is put back for the second half, which shows that its absence alone held the
    // bundle back, and for the module's own teardown.
    module->uiManagers = block;
    L().submitInGameBundle();
    EXPECT_NE(map.request.state, Contract::StateIdle) << "with the block it goes";
    map.request.Reset();
}

// The restart's sequence: the mode's end forgets the launch settings, the origin is recorded,
// the selection is copied in again and the mode begins anew.
TEST_F(FlowLinksLogicTest, TheModeEndsAndBeginsAroundTheOriginAndTheSelection)
{
    module->selectedEvent.Set(31, 0, 0);
    L().copySelectionToMode();
    // Set to 1 beforehand so that the 0 read after endMode is the work of the mode's end.
    module->nitrousBalancing = 1;
    L().endMode();
    EXPECT_EQ(L().getSelectedChallengeId(), 0u) << "the ended mode forgets its launch settings";
    EXPECT_EQ(module->nitrousBalancing, 0);
    struct Case
    {
        const char* where;
        const char* how;
        const char* keptWhere;
        const char* keptHow;
    };
    // The last row shows the limit on the origin's length: "cop_results_screen" has 18 characters
    // and is kept as its first 15, "cop_results_scr". Text that is longer is cut, so origins that
    // differ only after the fifteenth character would look the same.
    const Case cases[] = {{"pause_menu", "restart", "pause_menu", "restart"},
                          {"online", "auto", "online", "auto"},
                          {"cop_results_screen", "restart", "cop_results_scr", "restart"}};
    for (const Case& k : cases)
    {
        L().setStartOrigin(k.where, k.how);
        EXPECT_STREQ(module->challenges.startOriginWhere, k.keptWhere) << k.where;
        EXPECT_STREQ(module->challenges.startOriginHow, k.keptHow) << k.where;
    }
    // The copy has to come after endMode, which clears the launch settings, and before beginMode,
    // which starts the mode with what it finds there.
    L().copySelectionToMode();
    EXPECT_EQ(L().getSelectedChallengeId(), 31u);
    // Both switches are put to 0 so that the values of 1 below can only come from beginMode.
    module->gameModeSoundSwitches[0] = module->gameModeSoundSwitches[1] = 0;
    module->scoring.EnableBountyEarning(false);
    L().beginMode();
    EXPECT_EQ(module->gameModeSoundSwitches[0], 1);
    EXPECT_EQ(module->gameModeSoundSwitches[1], 1);
    EXPECT_EQ(L().getSelectedChallengeId(), 31u) << "beginning keeps the copied selection";
}

// The competitor queries and the teardown's removal over the competitors manager, the target
// proximity of the race tracker, and an offline start through the challenge mode.
TEST_F(FlowLinksLogicTest, CompetitorsProximityAndAnOfflineStart)
{
    EXPECT_EQ(L().getLocalCompetitor(), -1);
    EXPECT_FALSE(L().isAnyCompetitorActive());
    AddCompetitor(0, kCompetitorAI, false, -1);
    AddCompetitor(5, kCompetitorLocalPlayer, true, 0);
    AddCompetitor(7, kCompetitorAI, true, -1);
    EXPECT_EQ(L().getLocalCompetitor(), 5);
    EXPECT_TRUE(L().isLocalCompetitorCop());
    EXPECT_TRUE(L().isAnyCompetitorActive());
    // This removal takes the local player in slot 5 along with the AI competitors, whereas
    // abortCurrentChallenge leaves the player in place.
    L().deactivateAllCompetitors();
    for (int32_t slot : {0, 5, 7})
        EXPECT_EQ(module->competitors.GetActive(slot), nullptr) << slot;
    EXPECT_FALSE(L().isAnyCompetitorActive());
    AddCompetitor(7, kCompetitorAI, true, -1);
    EXPECT_TRUE(L().isAnyCompetitorActive()) << "the last slot counts";

    GameMode& race = module->raceTracker;
    // The race tracker keeps a pointer to the target, so the record is static and stays valid
    // after the test body, until the module is gone.
    static const GameMode::TargetRecord target{500.0f};
    race.currentTarget = &target;
    race.measuresDistance = 1;
    race.distanceToTarget[2] = 250.0f;
    race.distanceToTarget[3] = 600.0f;
    EXPECT_EQ(L().getTargetProximity(2), 0.0f) << "no race runs";
    race.runState = GameMode::kRunning;
    // Competitor 2 is 250 from a target whose value is 500 and gets 0.5. Competitor 3 is 600 away,
    // beyond that range, and gets 0 and not a negative number.
    EXPECT_FLOAT_EQ(L().getTargetProximity(2), 0.5f);
    EXPECT_EQ(L().getTargetProximity(3), 0.0f);

    challenge_test::ChallengeData data;
    module->challenges.instanceIndex.Build(data.Table({{9}}));
    module->challenges.state = 3;
    ManagerCallLog::Clear();
    // No challenge is running at this point, so the start is the one call logged; there is no stop
    // before it as there is in a restart.
    L().startChallenge(9, 1);
    EXPECT_EQ(ChallengeCalls(), (std::vector<std::pair<std::string, uint64_t>>{{"StartChallenge", 9}}));
    EXPECT_EQ(L().getCurrentChallengeId(), 9u);
}

// The challenge mode's end reason as the waits read it, the pursuit rules, and a loading screen
// raised with a layout for a reason.
TEST_F(FlowLinksLogicTest, EndReasonPursuitAndALoadingLayoutByReason)
{
    // The value -1 means that the run has no end yet, so a wait must not take it for a reason. It
    // comes last, which leaves the mode in that state.
    for (const int32_t reason : {0, 1, 2, -1})
    {
        challengeMode().endResult = reason;
        EXPECT_EQ(L().getEndReason(), reason);
    }
    ASSERT_NE(module->modes.pursuitManager, nullptr);
    module->modes.pursuitManager->SetPursuitRulesEnabled(true);
    EXPECT_TRUE(L().isBlitzhuntActive());
    module->modes.pursuitManager->SetPursuitRulesEnabled(false);
    EXPECT_FALSE(L().isBlitzhuntActive());

    ASSERT_NE(module->uiManagers, nullptr);
    // The reason is lowered first, so that finding it raised below is the work of
    // showLoadingScreen. Reason 0 is bit 0 of the reasons word, hence the mask of 1.
    ClearUILoadingReason(module->uiManagers, 0);
    L().showLoadingScreen(0, 5150);
    EXPECT_TRUE(IsUILoadingReasonRaised(module->uiManagers, 0));
    EXPECT_EQ(GetUILoadingReasons(module->uiManagers) & 1u, 1u);
    L().withdrawLoadingScreen(0);
    EXPECT_FALSE(IsUILoadingReasonRaised(module->uiManagers, 0));
}

// The game-logic words the flow reads and writes: the start-point selection, the local grid
// slot, the road-rules result, the results-showing flag, the online selection and the pending
// browser join.
TEST_F(FlowLinksLogicTest, TheFlowsGameLogicWordsAreTheModulesFields)
{
    EXPECT_EQ(L().getSelectedStartPoint(), 0u);
    module->startPointSelection = {0x51A7, 1};
    EXPECT_EQ(L().getSelectedStartPoint(), 0x51A7u);
    EXPECT_EQ(L().getSelectedStartSide(), 1u);

    // There is no local competitor yet and the local index is -1, so this call must change
    // nothing. The slot 5 set further down is the first that takes effect.
    L().setLocalGridSlot(3);
    AddCompetitor(2, kCompetitorAI, false, -1).grid = 6;
    Competitor& local = AddCompetitor(4, kCompetitorLocalPlayer, false, 0);
    local.grid = 1;
    L().setLocalGridSlot(5);
    EXPECT_EQ(local.grid, 5);
    EXPECT_EQ(module->competitors.records[2].grid, 6) << "only the local competitor's";

    EXPECT_EQ(L().getRoadRulesResult(), -1) << "no run yet";
    module->roadRulesResult = 1;
    EXPECT_EQ(L().getRoadRulesResult(), 1);
    L().setRoadRulesResult(-1);
    EXPECT_EQ(module->roadRulesResult, -1);

    EXPECT_EQ(module->resultsShowing, 0);
    L().setResultsShowing();
    EXPECT_EQ(module->resultsShowing, 1);

    module->onlineSelection = {591001, 3};
    // The user id uses all 64 bits, so a link that cut it to 32 would return 0x90ABCDEF and fail
    // below.
    module->pendingJoin = {GameLogicModuleData::PendingBrowserJoin::kByUserId, 0, 0x1234567890ABCDEFull};
    EXPECT_EQ(L().getSelectedPlaylist(), 591001u);
    EXPECT_EQ(L().getSelectedCarTier(), 3u);
    EXPECT_EQ(L().getPendingJoinUserId(), 0x1234567890ABCDEFull);
    L().clearOnlineSelection();
    EXPECT_EQ(module->onlineSelection.playlist, 0u);
    EXPECT_EQ(module->onlineSelection.carTier, 0u);
    EXPECT_EQ(L().getPendingJoinUserId(), 0x1234567890ABCDEFull) << "the join is not the selection";
}

// The loading-screen layout a challenge's definition names for the player's side; without an
// event car the side is the local competitor's.
TEST_F(FlowLinksLogicTest, TheChallengeLoadingLayoutIsTheDefinitionsForThePlayersSide)
{
    // Challenge 21 names a layout for each side and 22 names none, so the test can tell a wrong
    // side from a missing layout; both a missing layout and an unknown challenge answer 0.
    challenge_test::ChallengeData data;
    challenge_test::InstanceValues laid{21};
    laid.copLoadingLayout = 0xC0B1;
    laid.racerLoadingLayout = 0x7ACE;
    challenge_test::InstanceValues bare{22};
    module->challenges.instanceIndex.Build(data.Table({laid, bare}));
    module->challenges.state = 3;
    EXPECT_EQ(L().getChallengeLoadingLayout(21), 0x7ACEu) << "no local competitor: the racer side";
    Competitor& local = AddCompetitor(1, kCompetitorLocalPlayer, true, 0);
    EXPECT_EQ(L().getChallengeLoadingLayout(21), 0xC0B1u);
    // Changing the side on the live record is enough to change the answer: it is worked out at
    // each call and not kept from the last one.
    local.isCop = 0;
    EXPECT_EQ(L().getChallengeLoadingLayout(21), 0x7ACEu);
    EXPECT_EQ(L().getChallengeLoadingLayout(22), 0u) << "a definition without layouts";
    EXPECT_EQ(L().getChallengeLoadingLayout(99), 0u) << "no such challenge";
}

// The link casts the signed mode kind to an unsigned word, so "no mode" reaches the flow as
// 0xFFFFFFFF and not as 0. Code that tests for a mode must not treat 0 as "none".
TEST_F(FlowLinksLogicTest, TheGameModeStateIsTheCurrentModeKind)
{
    ASSERT_NE(L().getGameModeState, nullptr);
    module->modes.SetMode(ModeManager::kNoMode);
    EXPECT_EQ(L().getGameModeState(), 0xFFFFFFFFu) << "no mode";
    struct Case
    {
        int32_t kind;
        uint32_t state;
    };
    for (const Case k : {Case{2, 2u}, Case{1, 1u}, Case{2, 2u}})
    {
        module->modes.SetMode(k.kind);
        EXPECT_EQ(L().getGameModeState(), k.state) << k.kind;
    }
}

TEST_F(FlowLinksLogicTest, TheRestartSetsTheBaseLayoutSetUnderTheOverrides)
{
    LayoutSetState& sets = module->layoutSets;
    sets.SetLayoutSet(220071);
    ASSERT_TRUE(sets.PushLayoutSetOverride(349094));
    ASSERT_TRUE(sets.PushLayoutSetOverride(5150));
    // The pop takes off 5150, the last override pushed, and leaves 349094 on top. Setting the base
    // to 0 is then hidden until that override is popped too, and only then does the base become
    // the active set.
    L().popLayoutSetOverride();
    ASSERT_NE(L().setActiveLayoutSet, nullptr);
    L().setActiveLayoutSet(0);
    EXPECT_EQ(sets.baseLayoutSet, 0u);
    EXPECT_EQ(sets.GetActiveLayoutSet(), 349094u) << "an override still on the stack wins";
    L().popLayoutSetOverride();
    EXPECT_EQ(sets.GetActiveLayoutSet(), 0u);
    L().setActiveLayoutSet(220071);
    EXPECT_EQ(sets.GetActiveLayoutSet(), 220071u);
}

// The flow posts the view it restores; game logic keeps it so that the player's view toggle goes
// on from there. Values that are no view change nothing.
TEST_F(FlowLinksLogicTest, TheRestoredCameraViewIsKeptForTheViewToggle)
{
    CameraCommands& camera = module->cameraCommands;
    ASSERT_NE(L().setCameraRequest, nullptr);
    struct Case
    {
        int32_t view;
        bool active;
        int32_t kept;
    };
    // The rows build on each other: after view 1 is kept, 3 and -2 fall outside the accepted range
    // of -1 to 2 and leave it at 1, while -1 is accepted and stored. The active flag varies but
    // has no effect on the result.
    const Case cases[] = {{2, true, 2}, {0, true, 0}, {1, true, 1}, {3, true, 1}, {-2, false, 1}, {-1, false, -1}};
    for (const Case& k : cases)
    {
        L().setCameraRequest(k.view, k.active);
        EXPECT_EQ(camera.viewMode, k.kept) << k.view;
    }
    // The rows above end with -1, so a real view is restored before the toggle is tried; from 1 it
    // must step to 2.
    L().setCameraRequest(1, true);
    camera.viewToggleEnabled = 1;
    camera.viewToggleRequested = 1;
    camera.UpdateViewToggle();
    EXPECT_EQ(camera.viewMode, 2) << "the toggle steps on from the restored view";
}

TEST_F(FlowLinksLogicTest, TheQuitReportTakesTheLocalCompetitorsRaceTime)
{
    ASSERT_NE(L().getLocalRaceTimeUs, nullptr);
    EXPECT_EQ(L().getLocalRaceTimeUs(), 0) << "no local competitor";
    Competitor& local = AddCompetitor(2, kCompetitorLocalPlayer, false, 0);
    Competitor& other = AddCompetitor(4, kCompetitorAI, false, -1);
    EXPECT_EQ(L().getLocalRaceTimeUs(), 0) << "no run";
    // Gives both competitors a run by hand, without starting a challenge. The other one's time is
    // there to show that the link reads the local competitor and not the first with a time.
    for (Competitor* c : {&local, &other})
    {
        c->participant.challenge = &module->challenges.challenge;
        c->participant.partTimesOffset = 64;
    }
    other.participant.PartTimes()[0] = 12000000;
    // The marker for a missing time must not leak into the report, so the link turns it into 0,
    // the same answer as for no run at all.
    local.participant.PartTimes()[0] = ChallengeParticipant::kNoTime;
    EXPECT_EQ(L().getLocalRaceTimeUs(), 0) << "no time yet";
    local.participant.PartTimes()[0] = 83250017;
    // The second part time is set to a small value that would show up if the link read or added
    // more than the first.
    local.participant.PartTimes()[1] = 5;
    EXPECT_EQ(L().getLocalRaceTimeUs(), 83250017);
}

TEST_F(FlowLinksLogicTest, TheLobbyTakesTheFlowsVisibilityLockLaunchesPhaseAndNextEvent)
{
    LobbyManager& lobby = module->lobby;
    // These three entries share one signature, so one list can hold them; the two below take no
    // argument and are checked apart. They are plain function pointers, so their lambdas can
    // capture nothing and reach the module through a file-level pointer.
    for (auto* entry : {L().setLobbyVisibility, L().setNextChallengeId, L().setLobbyPhaseString})
        ASSERT_NE(entry, nullptr);
    ASSERT_NE(L().setLobbyLocked, nullptr);
    ASSERT_NE(L().incrementLaunchCounter, nullptr);
    for (const uint32_t code : {3u, 4u, 2u})
    {
        L().setLobbyVisibility(code);
        EXPECT_EQ(lobby.GetSettings().visibility, code);
    }
    EXPECT_FALSE(lobby.IsLaunched());
    L().setLobbyLocked();
    EXPECT_TRUE(lobby.IsLaunched());
    EXPECT_TRUE(lobby.IsClosedOrOffline()) << "launched: closed to joiners";
    EXPECT_EQ(lobby.launchCounter, 0u);
    L().incrementLaunchCounter();
    L().incrementLaunchCounter();
    EXPECT_EQ(lobby.launchCounter, 2u);
    L().setNextChallengeId(5150);
    EXPECT_EQ(lobby.nextChallengeId, 5150u);
    // The 2 is the last visibility code sent by the loop above. The lock, the launch count and the
    // next event are kept beside the settings, so they must not show up in this comparison.
    EXPECT_EQ(lobby.GetSettings(), (LobbySettings{0, 0, 0, 0, 2, 0})) << "the host's settings keep their own values";
    ASSERT_NE(module->viewModelSet, nullptr);
    // The 0 in the middle checks that an empty phase replaces the previous one and is not skipped.
    for (const uint32_t phase : {251294u, 0u, 349544u})
    {
        L().setLobbyPhaseString(phase);
        EXPECT_EQ(module->viewModelSet->lobby.PhaseStringId, phase);
    }
}

// The results screen's end marks the unlocks the side's bounty reached as seen, for that side.
TEST_F(FlowLinksLogicTest, TheResultsEndMarksTheSidesNewUnlocksSeen)
{
    struct Case
    {
        bool cop;
        std::vector<uint32_t> seen;
    };
    // With a racer bounty of 600, unlocks 31 (500) and 33 (550) are reached and 34 (900) is not.
    // The cop bounty of 450 reaches 32 (400). Each round must mark its own side's unlocks and
    // leave the other side's unseen.
    const Case cases[] = {{false, {31, 33}}, {true, {32}}};
    for (const Case& k : cases)
    {
        // A new profile for each round, or the marks made in the racer round would still be there
        // in the cop round.
        module->saveGame.StartFreshProfile();
        AddCompetitor(0, kCompetitorLocalPlayer, false, 0);
        progression_test::CareerFixture career;
        career.Attach(module.get());
        TableData data;
        module->unlocks.table = data.UnlockTable(
            {{.unlockId = 31, .asset = 300, .threshold = 500, .careerKind = UnlockManager::kRacerOnly},
             {.unlockId = 32, .asset = 301, .threshold = 400, .careerKind = UnlockManager::kCopOnly},
             {.unlockId = 33, .asset = 302, .threshold = 550, .careerKind = UnlockManager::kRacerOnly},
             {.unlockId = 34, .asset = 303, .threshold = 900, .careerKind = UnlockManager::kRacerOnly}});
        ASSERT_TRUE(module->unlocks.BuildIndexes());
        career.SetBounty(true, 450);
        career.SetBounty(false, 600);
        module->unlocks.Invalidate();
        ASSERT_NE(L().applyProgressUnlocks, nullptr);
        L().applyProgressUnlocks(k.cop);
        std::vector<uint32_t> seen;
        for (const uint32_t id : {31u, 32u, 33u, 34u})
            if (module->saveGame.profile.HasSeenUnlock(id))
                seen.push_back(id);
        EXPECT_EQ(seen, k.seen) << (k.cop ? "cop" : "racer");
        // The table was built by data, which ends with this round, so the unlock manager lets go
        // of it first.
        module->unlocks.Release();
    }
}
} // namespace flow_links_test

// The peripherals module lets go of the controller while the teardown asks it to; the in-game
// bundle the flow submits is the UI's road map.
TEST_F(GameApplicationTest, FlowLinksReachThePeripheralsAndTheRoadMap)
{
    Initialise();
    const FlowGameLinks& links = GetFlowGameLinks();
    ASSERT_NE(links.setRequestUnbind, nullptr);
    // The request is a switch and not a single event: it stays on until the flow sends false, so a
    // teardown that turns it on has to turn it off again before a controller can be kept.
    links.setRequestUnbind(true);
    EXPECT_TRUE(app->peripherals.gameLogic.clearAssignment);
    EXPECT_FALSE(app->peripherals.gameLogic.assignDevice) << "the bind request is the other switch";
    links.setRequestUnbind(false);
    EXPECT_FALSE(app->peripherals.gameLogic.clearAssignment);

    ASSERT_NE(links.submitInGameBundle, nullptr);
    UIRoadMapData& map = GetUIRoadMapData();
    map.request.Reset();
    ASSERT_EQ(map.request.state, Contract::StateIdle);
    links.submitInGameBundle();
    EXPECT_NE(map.request.state, Contract::StateIdle) << "the road map's request went out";
    EXPECT_GE(map.request.phase, 2) << "submitted";
    // Returns the shared request to idle, so that the next user of the road map does not find this
    // one under way.
    map.request.Reset();
}
