#include "app/application/flow_links.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/application/game_application_test_support.h"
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
        logic.saveGame.profileSettings[11] = 2;
        EXPECT_EQ(Links().getSetting(11), 2);
        EXPECT_EQ(Links().getSetting(1000), 0) << "a setting outside the table";
        Links().setHandbrakeFloor(1.0f);
        EXPECT_EQ(logic.competitors.handbrakeFloor, 1.0f);
        Links().setLocalPlayerIndex(-1);
        EXPECT_EQ(logic.localPlayer.localPlayerIndex, -1);

        // Loading screens by reason.
        Links().showRandomLoadingScreen(7);
        EXPECT_TRUE(logic.uiSystem.loadingScreens.IsReasonMarked(7));
        Links().withdrawLoadingScreen(7);
        EXPECT_FALSE(logic.uiSystem.loadingScreens.IsReasonMarked(7));

        // The road-rules and online queues, their handles and pause flags.
        const int32_t handle = Links().pushRoadRulesMessage(301, "RoadRules");
        ASSERT_GT(handle, 0);
        EXPECT_NE(handle, 0x7FFFFFFF);
        EXPECT_TRUE(Links().isMessageQueued(handle));
        EXPECT_STREQ(logic.uiSystem.messages.roadRules.GetMessageAt(0)->sender, "RoadRules");
        EXPECT_EQ(logic.uiSystem.messages.roadRules.GetMessageAt(0)->definition, 301u);
        logic.uiSystem.messages.roadRules.Clear();
        EXPECT_FALSE(Links().isMessageQueued(handle));
        for (uint32_t i = 0; i < UIMessageQueue::kCapacity; ++i)
            EXPECT_GE(Links().pushRoadRulesMessage(1, "RoadRules"), 0);
        EXPECT_TRUE(Links().isRoadRulesQueueFull());
        EXPECT_LT(Links().pushRoadRulesMessage(1, "RoadRules"), 0) << "a full queue takes nothing";
        Links().pushOnlineMessage(349529, "ONLINE");
        EXPECT_EQ(logic.uiSystem.messages.online.GetMessageCount(), 1u);
        Links().clearOnlineQueue();
        EXPECT_EQ(logic.uiSystem.messages.online.GetMessageCount(), 0u);
        EXPECT_TRUE(Links().setQueuePaused("HUD", true));
        EXPECT_EQ(logic.uiSystem.messages.hud.paused, 1);
        EXPECT_FALSE(Links().setQueuePaused("hud", true));
        Links().setMessagesPaused(true);
        EXPECT_EQ(logic.uiSystem.messages.messagesPaused, 1);

        EXPECT_FALSE(Links().isChallengeActive());
        EXPECT_FALSE(Links().isAnyCompetitorActive());
    }
    app->~GameApplication();
    EXPECT_EQ(Links().getSetting, nullptr) << "the links go with the application";
    EXPECT_EQ(Links().isChallengeActive, nullptr);
    new (app) GameApplication();
}
