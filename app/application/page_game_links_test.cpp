#include "app/application/page_game_links.h"
#include "gamelogic/game_logic_module_ui.h"

#include <gtest/gtest.h>

#include "app/application/game_application_test_support.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/pages/page_runner_host.h"

namespace
{
PageRunner& Runner(GameApplication& app)
{
    return app.gameLogic.pageRunner->runner;
}
} // namespace

TEST_F(GameApplicationTest, TheSaveGameBlockBuildsStartsUpdatesAndStopsTheModulesPageRunner)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    ASSERT_NE(logic.pageRunner, nullptr);
    EXPECT_EQ(logic.saveGame.pageRunner, logic.pageRunner);
    PageRunner& runner = Runner(*app);
    EXPECT_EQ(logic.bindingManager.FindObject(StringCrc32("PageRunner"))->object, &runner)
        << "built with the block, in the module's binding manager";
    EXPECT_NE(runner.session.GetRoot(), nullptr) << "its session variables in the module's heap";
    EXPECT_EQ(runner.session.GetAllocator(), logic.objectHeap);

    ASSERT_TRUE(logic.saveGame.Prepare());
    EXPECT_EQ(runner.active, 1u) << "started as game logic prepares";
    runner.online = 1;
    logic.saveGameOnline.Update(0.25f);
    EXPECT_EQ(runner.online, 0u) << "updated first in the block's frame: no connection";

    // The pending UI values become the pages' session texts.
    ASSERT_TRUE(logic.pendingUIValues.Set("Rank", "4"));
    logic.pendingUIValues.Apply("Rank", "0");
    EXPECT_STREQ(runner.session.ReadString("Rank", ""), "4");

    int steps = 0;
    while (!logic.saveGame.Shutdown())
        ASSERT_LT(++steps, 100000);
    EXPECT_EQ(runner.active, 0u) << "stopped as game logic shuts down";
}

TEST_F(GameApplicationTest, PageGameLinksAreInstalledWithTheApplicationAndGoWithIt)
{
    {
        Initialise();
        PageRunner& runner = Runner(*app);
        EXPECT_NE(runner.game, nullptr);
        EXPECT_NE(runner.screen, nullptr);
        EXPECT_NE(runner.trainingLinks, nullptr);
    }
    PageRunnerHost* pages = app->gameLogic.pageRunner;
    InstallPageGameLinks(nullptr);
    EXPECT_EQ(pages->runner.game, nullptr);
    EXPECT_EQ(pages->runner.screen, nullptr);
    EXPECT_EQ(pages->runner.trainingLinks, nullptr);
    InstallPageGameLinks(&app->gameLogic);
    EXPECT_NE(pages->runner.game, nullptr);
}

TEST_F(GameApplicationTest, PageGameLinksFillTheSelectedEventAndTheStartOrigin)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    PageGameLinks& game = *Runner(*app).game;

    game.SetSelectedEvent(7712, true, false);
    EXPECT_EQ(logic.selectedEvent.eventId, 7712u);
    EXPECT_EQ(logic.selectedEvent.asCop, 1u);
    EXPECT_EQ(logic.selectedEvent.fromParameters, 0u);
    game.SetSelectedEventTimeToBeat(61500000, u"Vex Marlow", 3);
    game.SetSecondText("Harbour \xC3\xA9tape");
    EXPECT_EQ(logic.selectedEvent.timeToBeat, 61500000);
    EXPECT_TRUE(logic.selectedEvent.rivalName.Equals(u"Vex Marlow"));
    EXPECT_EQ(logic.selectedEvent.extraValue, 3u);
    EXPECT_TRUE(logic.selectedEvent.detailText.Equals(u"Harbour \u00e9tape"));
    game.SetSelectedEvent(18, false, true);
    EXPECT_EQ(logic.selectedEvent.eventId, 18u);
    EXPECT_EQ(logic.selectedEvent.asCop, 0u);
    EXPECT_EQ(logic.selectedEvent.fromParameters, 1u);
    EXPECT_FALSE(logic.selectedEvent.HasTimeToBeat()) << "a new event forgets the old time";
    EXPECT_TRUE(logic.selectedEvent.rivalName.Equals(u"<INVALID NAME>"));

    // No challenge table is loaded: the event names no car.
    EXPECT_EQ(game.GetEventCopSide(18), 2u);
    game.SetStartOrigin("garage", "restart");
    EXPECT_STREQ(logic.challenges.startOriginWhere, "garage");
    EXPECT_STREQ(logic.challenges.startOriginHow, "restart");

    // No local competitor: never a cop, and nothing to change sides.
    EXPECT_FALSE(game.IsLocalCompetitorCop());
    game.SetLocalCompetitorCop(true);
    EXPECT_FALSE(game.IsLocalCompetitorCop());
}

TEST_F(GameApplicationTest, PageGameLinksReachTheBlocksQueuesSequenceSlotsAndThePhotoCamera)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    UIManagers& block = *logic.uiManagers;
    PageGameLinks& game = *Runner(*app).game;

    bool empty = false;
    ASSERT_TRUE(game.FindQueueEmpty("Vantix", &empty));
    EXPECT_TRUE(empty);
    empty = false;
    EXPECT_FALSE(game.FindQueueEmpty("NoSuchQueue", &empty));
    EXPECT_FALSE(empty) << "left alone";
    game.PushVantixMessage(618430);
    EXPECT_EQ(block.messages.FindQueue("Vantix")->Count(), 0u) << "no loaded group holds the definition";
    game.ClearVantixQueue();
    game.ExtendTransitionHeadTime(2000000);
    EXPECT_EQ(block.messages.FindQueue("Transition")->Count(), 0u);

    // Slots by name without regard to case; unknown names are slot 0.
    EXPECT_EQ(game.FindSequenceSlot("weapons"), 1);
    EXPECT_EQ(game.FindSequenceSlot("Background"), 4);
    EXPECT_EQ(game.FindSequenceSlot("Elsewhere"), 0);
    EXPECT_EQ(game.FindSequenceSlot(nullptr), -1);
    const uint32_t handle = game.StartSequence(1, 440012);
    EXPECT_FALSE(game.IsSequenceRunning(1, handle)) << "no loaded group holds the definition";
    EXPECT_FALSE(game.HasRequestedSequence(1));
    EXPECT_FALSE(game.IsSequenceRunning(5, handle)) << "no sixth slot";

    // The photo-mode camera's reason is bit 4 of control group 0.
    game.DisableLumivistasCamera();
    EXPECT_EQ(logic.controlGroups.reasonMask[0], 16u);
    EXPECT_FALSE(logic.controlGroups.IsEnabled(0));
    game.EnableLumivistasCamera();
    EXPECT_EQ(logic.controlGroups.reasonMask[0], 0u);
    EXPECT_TRUE(logic.controlGroups.IsEnabled(0));
}

TEST_F(GameApplicationTest, PageScreenLinksReachTheLayoutGroupLoadingScreensAndDefaultPages)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    UILayoutManager& layouts = logic.uiManagers->layouts;
    PageScreenLinks& screen = *Runner(*app).screen;

    screen.SetRequestedGroup(31);
    screen.SetRequestedScreen(2);
    EXPECT_EQ(layouts.RequestedGroup, 31u);
    EXPECT_EQ(layouts.RequestedScreen, 2u);
    layouts.LoadGroupBundle = layouts.ShowLoadingScreenForGroup = 1;
    screen.ClearGroupLoadFlags();
    EXPECT_EQ(layouts.LoadGroupBundle, 0u);
    EXPECT_EQ(layouts.ShowLoadingScreenForGroup, 0u);
    EXPECT_EQ(screen.GetGroupState(), layouts.GroupState);
    EXPECT_FALSE(screen.IsGroupRunning(31)) << "no group record loaded";

    screen.ShowRandomLoadingScreen(6);
    EXPECT_TRUE(IsUILoadingReasonRaised(logic.uiManagers, 6));
    screen.ClearLoadingReason(6);
    EXPECT_FALSE(IsUILoadingReasonRaised(logic.uiManagers, 6));
    EXPECT_EQ(screen.GetVideoMovieNumber(), 0u);

    EXPECT_TRUE(screen.SetDefaultPageOverride("results", "cop_results"));
    EXPECT_TRUE(screen.SetDefaultPageOverride("garage", "front"));
    EXPECT_TRUE(screen.SetDefaultPageOverride("shop", "sale"));
    EXPECT_TRUE(screen.SetDefaultPageOverride("lobby", "teams"));
    EXPECT_FALSE(screen.SetDefaultPageOverride("career", "map")) << "four overrides";
    EXPECT_TRUE(screen.SetDefaultPageOverride("results", "racer_results")) << "a known context is replaced";
    EXPECT_EQ(screen.GetTextSource(), logic.saveGame.texts);
}

TEST_F(GameApplicationTest, TrainingLinksReadTheProfileAndPlayOnTheNonInteractiveSlot)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    ASSERT_TRUE(logic.saveGame.StartFreshProfile());
    TrainingSequenceLinks& training = *Runner(*app).trainingLinks;

    EXPECT_FALSE(training.HasSeenTrainingSequence(5101));
    training.MarkTrainingSequenceSeen(5101, true);
    EXPECT_TRUE(training.HasSeenTrainingSequence(5101));
    EXPECT_TRUE(logic.saveGame.profile.HasSeenTrainingSequence(5101));
    EXPECT_FALSE(training.HasSeenTrainingSequence(5102));
    training.MarkTrainingSequenceSeen(5101, false);
    EXPECT_FALSE(training.HasSeenTrainingSequence(5101));

    EXPECT_FALSE(training.HasSequenceDefinition(5101)) << "no feedback group is loaded";
    EXPECT_EQ(training.StartNonInteractiveSequence(5101), -1);
    EXPECT_FALSE(training.IsNonInteractiveRunning(-1));
}
