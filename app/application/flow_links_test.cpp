#include "app/application/flow_links.h"
#include "gamelogic/game_logic_module_ui.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/application/game_application_test_support.h"
#include "core/text/crc.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/game_logic_module.h"

namespace
{
const FlowGameLinks& Links()
{
    return GetFlowGameLinks();
}
} // namespace

TEST_F(GameApplicationTest, FlowLinksAnswerOverTheGameLogicAndGoWithTheApplication)
{
    {
        Initialise();
        GameLogicModule& logic = app->gameLogic;
        ASSERT_NE(Links().getSetting, nullptr);
        ASSERT_TRUE(logic.saveGame.StartFreshProfile());
        ASSERT_TRUE(logic.saveGame.profile.SetSetting(11, 2));
        EXPECT_EQ(Links().getSetting(11), 2);
        EXPECT_EQ(Links().getSetting(1000), 0) << "a setting without a row: its default";
        Links().setHandbrakeFloor(1.0f);
        EXPECT_EQ(logic.competitors.handbrakeFloor, 1.0f);
        Links().setLocalPlayerIndex(-1);
        EXPECT_EQ(logic.localPlayer.localPlayerIndex, -1);
        EXPECT_EQ(logic.spawnPositionSet, 0);
        Links().setSpawnPosition(0x5A17);
        EXPECT_EQ(logic.spawnPosition, 0x5A17u);
        EXPECT_EQ(logic.spawnPositionSet, 1) << "the spawn value is marked as chosen";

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
            const int32_t handle = Links().pushRoadRulesMessage(301, "RoadRules");
            ASSERT_GE(handle, 0);
            EXPECT_NE(handle, 0x7FFFFFFF);
            EXPECT_TRUE(Links().isMessageQueued(handle));
            ASSERT_EQ(feedback.Ids("Hud"), (std::vector<uint32_t>{301}));
            EXPECT_EQ(feedback.Queue("Hud").At(0)->senderHash, StringCrc32("RoadRules"));
            feedback.Queue("Hud").Clear();
            EXPECT_FALSE(Links().isMessageQueued(handle));
            const int32_t unknown = Links().pushRoadRulesMessage(77, "RoadRules");
            EXPECT_FALSE(Links().isMessageQueued(unknown)) << "a definition no group holds: the flow moves on";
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
            Links().pushOnlineMessage(349529, "ONLINE");
            int32_t bountyHandle = 0;
            feedback.Queue("Bounty").PushMessage(bountyHandle, 5, "x", nullptr, 0, nullptr);
            Links().clearInGameQueues();
            EXPECT_EQ(feedback.Queue("Hud").Count(), 0u);
            EXPECT_EQ(feedback.Queue("Bounty").Count(), 0u);
            EXPECT_EQ(feedback.Queue("Online").Count(), 1u) << "only the two in-game queues";
            EXPECT_TRUE(Links().setQueuePaused("Hud", true));
            EXPECT_EQ(feedback.Queue("Hud").paused, 1);
            EXPECT_FALSE(Links().setQueuePaused("HUD", true)) << "names compare byte by byte";
            EXPECT_FALSE(Links().setQueuePaused("NoSuchQueue", true));
            EXPECT_TRUE(Links().setQueuePaused("Hud", false));
            EXPECT_EQ(feedback.Queue("Hud").paused, 0);
            int32_t transitionHandle = 0;
            feedback.Queue("Transition").PushMessage(transitionHandle, 5, "x", nullptr, 0, nullptr);
            EXPECT_TRUE(Links().isMessageQueued(transitionHandle));
            Links().clearQueue("Transition");
            EXPECT_EQ(feedback.Queue("Transition").Count(), 0u);
            Links().clearQueue("Nowhere");
            Links().setMessagesPaused(true);
            EXPECT_EQ(feedback.Messages().messagesPaused, 1);
            Links().setMessagesPaused(false);
            EXPECT_EQ(feedback.Messages().messagesPaused, 0);
        }

        // Sound mutes count per reason; rumble keeps one flag per reason.
        UIManagers* block = logic.uiManagers;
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
        Links().setSoundMuted(true, 3);
        EXPECT_FALSE(IsUISoundMuted(block)) << "no fourth reason";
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
        logic.saveGame.profile.modified = false;
        Links().requestProfileSave();
        EXPECT_FALSE(logic.saveGame.saveRequested) << "nothing changed, nothing to save";
        logic.saveGame.profile.modified = true;
        Links().requestProfileSave();
        EXPECT_TRUE(logic.saveGame.saveRequested);
        logic.saveGame.saveRequested = false;

        EXPECT_FALSE(Links().isChallengeActive());
        EXPECT_FALSE(Links().isAnyCompetitorActive());
    }
    app->~GameApplication();
    EXPECT_EQ(Links().getSetting, nullptr) << "the links go with the application";
    EXPECT_EQ(Links().isChallengeActive, nullptr);
    new (app) GameApplication();
}
