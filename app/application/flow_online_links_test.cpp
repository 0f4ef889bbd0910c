/*
 * Checks the entries of the same link table that serve car select, the local player and its
 * invite, the profile and the picture sync, and also the results-screen links obtained from
 * GetFlowGameLinks. The tests set a field or call a link and then look at the other side, so they
 * show which object an entry reaches. The entries use the module that InstallFlowOnlineLinks last
 * stored, which is why they are valid only between Initialise and the application's destructor.
 * Profile steps need StartFreshProfile first, as the links write into the profile it provides.
 */
#include "app/application/flow_online_links.h"

#include <ctime>

#include <gtest/gtest.h>

#include "app/application/flow_links.h"
#include "app/application/game_application_test_support.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/save_game_texts.h"
#include "player/player_module.h"

TEST_F(GameApplicationTest, FlowOnlineLinksReachTheCarSelectManager)
{
    {
        Initialise();
        CarSelectManager& carSelect = app->gameLogic.carSelect;
        const FlowOnlineLinks& links = GetFlowOnlineLinks();
        ASSERT_NE(links.showCarSelect, nullptr);

        // The link translates the manager's mode: 2 for shown, 1 for hidden and 0 for anything
        // else, which is the state before either call has been made.
        EXPECT_EQ(links.getCarSelectScreenState(), 0u);
        links.showCarSelect(false);
        EXPECT_EQ(carSelect.GetMode(), CarSelectManager::kModeShown);
        EXPECT_EQ(links.getCarSelectScreenState(), 2u);
        links.hideCarSelect(false);
        EXPECT_EQ(carSelect.GetMode(), CarSelectManager::kModeHidden);
        EXPECT_EQ(links.getCarSelectScreenState(), 1u);

        EXPECT_FALSE(links.isCarSelectPreloadSet());
        links.setCarSelectPreload(true);
        EXPECT_TRUE(carSelect.IsPreloadSet()) << "the manager's own request";
        EXPECT_TRUE(links.isCarSelectPreloadSet());
        links.setCarSelectPreload(false);
        EXPECT_FALSE(carSelect.IsPreloadSet());
        EXPECT_FALSE(links.isCarSelectPreloadSet());
        EXPECT_EQ(links.getCarSelectLoadingA(), carSelect.GetCameraState());
        EXPECT_EQ(links.getCarSelectLoadingB(), carSelect.GetLoadingState());

        // A null list with a count of 0 is accepted. The data number is still stored, but
        // hasCurrentCar asks for more than zero entries and so answers no.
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
    // The same lookup the link makes on each call. Without a players module only the "no" answer
    // can be checked, so the test ends early.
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

TEST_F(GameApplicationTest, FlowOnlineLinksLoadTheProfileAndWriteItsSettings)
{
    Initialise();
    SaveGameBlock& save = app->gameLogic.saveGame;
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    ASSERT_NE(links.requestProfileLoad, nullptr);
    save.ready = 0;
    EXPECT_FALSE(links.isSaveGameReady());
    save.ready = 1;
    EXPECT_TRUE(links.isSaveGameReady());

    EXPECT_FALSE(save.loadPending);
    // The link ignores both arguments. The size checked below is the save block's own figure,
    // which equals the number passed here.
    links.requestProfileLoad(554016, 5);
    EXPECT_TRUE(save.loadPending) << "the block's own load is asked for";
    EXPECT_STREQ(save.loadRequest.fileName, "ZIR.7");
    EXPECT_EQ(save.loadRequest.size, 554016u);
    save.loadPending = false;

    EXPECT_FALSE(links.isProfilePresent()) << "nothing loaded yet";
    ASSERT_TRUE(save.StartFreshProfile());
    save.profileLoaded = false;
    EXPECT_TRUE(links.isProfilePresent()) << "the rank report's flag is not the profile";
    save.profileNew = true;
    EXPECT_TRUE(links.isProfileNew());
    save.profileNew = false;
    EXPECT_FALSE(links.isProfileNew());

    // The link casts the byte to int8_t on the way, so values up to 127 arrive unchanged while 200
    // would arrive as -56.
    links.setSetting(8, 1);
    links.setSetting(14, 0);
    EXPECT_EQ(save.profile.GetSetting(8), 1);
    EXPECT_EQ(save.profile.GetSetting(14), 0);
    // Both strings must match, "stat_i" and "DATE", or the link returns before it touches the
    // profile.
    links.setProfileDateStatistic("stat_i", "DDDD");
    EXPECT_EQ(save.profile.GetStat(0x45544144), 0) << "only the date is a date";
    links.setProfileDateStatistic("stat_i", "DATE");
    const int64_t now = int64_t(std::time(nullptr));
    // The key is the letters of "DATE" with the first in the lowest byte: 0x44, 0x41, 0x54, 0x45.
    // The five seconds allow for the clock being read once by the link and once here.
    EXPECT_NEAR(double(uint32_t(save.profile.GetStat(0x45544144))), double(now), 5.0);

    ASSERT_NE(app->gameLogic.uiManagers, nullptr);
    EXPECT_NE(save.texts, nullptr);
    EXPECT_EQ(save.texts, GetUILanguageTexts(app->gameLogic.uiManagers))
        << "the damaged-profile box reads the UI's language";
    EXPECT_EQ(GetUILanguageTexts(nullptr), nullptr);

    // The picture block travels with the profile, and the synced profile fetches the picture.
    ASSERT_NE(save.pictures, nullptr);
    EXPECT_EQ(save.pictures, static_cast<ProfilePictureStore*>(app->gameLogic.pictureStore));
    app->gameLogic.images.profileChanged = true;
    EXPECT_TRUE(save.pictures->NeedsSave()) << "the image manager's flag";
    app->gameLogic.images.profileChanged = false;
    EXPECT_EQ(app->gameLogic.images.saveGame, &save);
    ASSERT_NE(links.startPictureSync, nullptr);
    // A marker that is not the starting state, so the 0 below proves that the sync was restarted.
    app->gameLogic.images.syncState = 9;
    links.startPictureSync();
    EXPECT_EQ(app->gameLogic.images.syncState, 0u);
    // Other modules' telemetry lines reach the save game through the game-logic inbox.
    EXPECT_EQ(app->gameLogic.saveGameOnline.telemetryList, &app->gameLogicInbox.telemetry);
}

TEST_F(GameApplicationTest, TheResultsScreensEndCommitsTheEventAndClearsItsRecord)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    const FlowGameLinks& links = GetFlowGameLinks();
    ASSERT_NE(links.commitEventProgress, nullptr);
    ASSERT_NE(links.clearStatTracker, nullptr);
    ASSERT_TRUE(logic.saveGame.StartFreshProfile());
    VantixStats& stats = logic.saveGameOnline.report.stats;
    stats.Clear();
    stats.eventId = 4401;
    stats.success = 1;
    stats.bounty = 120;
    stats.position = 2;
    // Cleared after the setup so that the request seen below can only come from the commit.
    logic.saveGame.saveRequested = false;
    // Committing must come before clearStatTracker, which empties the record this call reads. The
    // fresh profile has no earlier bounty, so the total is exactly the event's 120.
    links.commitEventProgress();
    EXPECT_TRUE(logic.saveGame.profile.HasEventRecord(4401));
    EXPECT_EQ(logic.saveGame.profile.GetStat(0x52434254), 120) << "TBCR";
    EXPECT_TRUE(logic.saveGame.saveRequested);
    links.clearStatTracker();
    EXPECT_EQ(stats.eventId, 0u);
    EXPECT_EQ(stats.bounty, 0);
    // A cleared time is not 0 but the top bit alone, the smallest value when read as a signed
    // 64-bit number.
    EXPECT_EQ(uint64_t(stats.resultTime), 0x8000000000000000ull);
}
