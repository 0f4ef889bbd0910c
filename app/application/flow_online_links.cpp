#include "app/application/flow_online_links.h"

#include <cstring>

#include "app/application/flow_choice_links.h"
#include "app/application/flow_last_links.h"
#include "app/application/flow_lobby_links.h"
#include "app/application/flow_setting_links.h"
#include "app/application/flow_sync_links.h"
#include "app/application/sign_in_links.h"
#include "app/modules/module_directory.h"
#include "core/time/date_time.h"
#include "gamelogic/game_logic_module.h"
#include "player/player_module.h"

namespace
{
GameLogicModule* g_onlineModule = nullptr;

CarSelectManager& CarSelect()
{
    return g_onlineModule->carSelect;
}

const VX::Player::PlayerModule* InvitePlayers()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
    return handle != nullptr ? handle->Module<VX::Player::PlayerModule>() : nullptr;
}
} // namespace

void InstallFlowOnlineLinks(FlowOnlineLinks& links, GameLogicModule* module)
{
    g_onlineModule = module;
    links = FlowOnlineLinks{};
    InstallFlowSettingLinks(links, module);
    InstallFlowSyncLinks(links, module);
    InstallFlowChoiceLinks(links, module);
    InstallFlowLobbyLinks(links, module);
    InstallFlowLastLinks(links, module);
    if (module == nullptr)
    {
        InstallSignInLinks(links, nullptr);
        return;
    }

    links.setCarSelectPreload = [](bool on) { CarSelect().SetPreload(on); };
    links.isCarSelectPreloadSet = [] { return CarSelect().IsPreloadSet(); };
    links.getCarSelectLoadingA = [] { return CarSelect().GetCameraState(); };
    links.getCarSelectLoadingB = [] { return CarSelect().GetLoadingState(); };
    links.getCarSelectScreenState = [] {
        const int32_t mode = CarSelect().GetMode();
        return mode == CarSelectManager::kModeShown ? 2u : mode == CarSelectManager::kModeHidden ? 1u : 0u;
    };
    // A list once built holds a current car.
    links.hasCurrentCar = [] { return CarSelect().GetEntryCount() > 0; };
    links.beginCarSelect = [](uint32_t challenge, uint32_t data) { CarSelect().BuildFromEvent(challenge, data); };
    links.selectDefaultVehicle = [](uint32_t tier, uint32_t data) { CarSelect().BuildFromTier(tier, data); };
    links.beginCarUnlockSelect = [](const uint32_t* ids, uint32_t count, uint32_t data) {
        CarSelect().BuildFromList(ids, count, data);
    };
    links.showCarSelect = [](bool showLoading) { CarSelect().Show(showLoading); };
    links.hideCarSelect = [](bool showLoading) { CarSelect().Hide(showLoading); };

    // The local player and the invite the players module sent.
    links.getLocalPlayerIndex = [] { return g_onlineModule->localPlayer.localPlayerIndex; };
    links.wasInviteSent = [] { return InvitePlayers() != nullptr && InvitePlayers()->invites.WasInviteSent(); };

    // The profile: the save block's load at start (its buffer and request kind are its own),
    // its ready byte, whether a profile is there and whether it is a fresh one, its settings and
    // the new profile's start date.
    links.isSaveGameReady = [] { return g_onlineModule->saveGame.IsReady(); };
    links.requestProfileLoad = [](uint32_t, uint32_t) { g_onlineModule->saveGame.RequestLoad(); };
    // A profile is there once the load attached one (the loaded flag is the rank report's and
    // goes once that report is sent).
    links.isProfilePresent = [] { return g_onlineModule->saveGame.HasProfile(); };
    links.isProfileNew = [] { return g_onlineModule->saveGame.profileNew; };
    links.setSetting = [](uint32_t setting, uint8_t value) {
        g_onlineModule->saveGame.profile.SetSetting(setting, int8_t(value));
    };
    links.setProfileDateStatistic = [](const char* section, const char* id) {
        if (std::strcmp(section, "stat_i") != 0 || std::strcmp(id, "DATE") != 0)
            return;
        DateTime now;
        now.SetToNow();
        g_onlineModule->saveGame.profile.SetDate(now);
    };
    links.startPictureSync = [] { g_onlineModule->images.StartSync(); };

    InstallSignInLinks(links, module);
}

GameLogicModule* FlowLinksModule()
{
    return g_onlineModule;
}
