#include "app/application/flow_online_links.h"

#include <gtest/gtest.h>

#include "app/application/game_application_test_support.h"
#include "gamelogic/game_logic_module.h"
#include "player/player_module.h"

TEST_F(GameApplicationTest, FlowOnlineLinksReachTheCarSelectManager)
{
    {
        Initialise();
        CarSelectManager& carSelect = app->gameLogic.carSelect;
        const FlowOnlineLinks& links = GetFlowOnlineLinks();
        ASSERT_NE(links.showCarSelect, nullptr);

        EXPECT_EQ(links.getCarSelectScreenState(), 0u);
        links.showCarSelect(false);
        EXPECT_EQ(carSelect.GetMode(), CarSelectManager::kModeShown);
        EXPECT_EQ(links.getCarSelectScreenState(), 2u);
        links.hideCarSelect(false);
        EXPECT_EQ(carSelect.GetMode(), CarSelectManager::kModeHidden);
        EXPECT_EQ(links.getCarSelectScreenState(), 1u);

        EXPECT_FALSE(links.isCarSelectPreloadSet());
        links.setCarSelectPreload(true);
        EXPECT_TRUE(links.isCarSelectPreloadSet());
        links.setCarSelectPreload(false);
        EXPECT_FALSE(links.isCarSelectPreloadSet());
        EXPECT_EQ(links.getCarSelectLoadingA(), carSelect.GetCameraState());
        EXPECT_EQ(links.getCarSelectLoadingB(), carSelect.GetLoadingState());

        links.beginCarUnlockSelect(nullptr, 0, 31337);
        EXPECT_EQ(carSelect.GetDataNumber(), 31337u);
        EXPECT_FALSE(links.hasCurrentCar()) << "an empty unlock list builds an empty car list";
    }
    app->~GameApplication();
    EXPECT_EQ(GetFlowOnlineLinks().showCarSelect, nullptr) << "the links go with the application";
    new (app) GameApplication();
}

TEST_F(GameApplicationTest, FlowOnlineLinksReachTheLocalPlayerAndTheSentInvite)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    ASSERT_NE(links.getLocalPlayerIndex, nullptr);
    app->gameLogic.localPlayer.localPlayerIndex = 3;
    EXPECT_EQ(links.getLocalPlayerIndex(), 3);
    app->gameLogic.localPlayer.localPlayerIndex = -1;
    EXPECT_EQ(links.getLocalPlayerIndex(), -1);
    ASSERT_NE(links.wasInviteSent, nullptr);
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
    auto* players = handle != nullptr ? handle->Module<VX::Player::PlayerModule>() : nullptr;
    if (players == nullptr)
    {
        EXPECT_FALSE(links.wasInviteSent()) << "no players module, no invite";
        return;
    }
    players->invites.inviteSent = 0;
    EXPECT_FALSE(links.wasInviteSent());
    players->invites.inviteSent = 1;
    EXPECT_TRUE(links.wasInviteSent());
    players->invites.inviteSent = 0;
}
