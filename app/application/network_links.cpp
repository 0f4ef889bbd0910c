/*
 * Gives the online session four functions that fetch player, timing and language values at the
 * moment they are called. Each walks from the module directory one pointer at a time and answers 0
 * when a link in its chain is missing, so the functions can be handed out before the modules
 * exist. The installer overwrites the caller's whole link set before filling in these entries.
 */
#include "app/application/network_links.h"

#include "app/modules/module_directory.h"
#include "core/time/game_clock.h"
#include "gamelogic/game_logic_module.h"
#include "network/online_session.h"
#include "player/player_module.h"
#include "player/players/language_manager.h"
#include "player/system_module.h"
#include "ui/managers/ui_managers.h"

namespace
{
uint32_t PlayerNetworkWord(uint32_t playerIndex)
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
    const auto* players = handle != nullptr ? handle->Module<VX::Player::PlayerModule>() : nullptr;
    const VX::Player::Player* player = players != nullptr ? players->GetPlayer(playerIndex) : nullptr;
    return player != nullptr ? player->kind : 0;
}

// The players module's record of game logic's local player holds its game player index.
int32_t LocalGamePlayerIndex()
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
    const auto* players = handle != nullptr ? handle->Module<VX::Player::PlayerModule>() : nullptr;
    const auto* logic =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    const VX::Player::LocalPlayer* local =
        players != nullptr && logic != nullptr ? players->GetLocalPlayer(logic->GetLocalPlayerIndex()) : nullptr;
    // The result 0 does not tell a missing record from a local player whose slot is 0.
    return local != nullptr ? local->slot : 0;
}

float SystemFrameSeconds()
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    const auto* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    const GameClock* clock = system != nullptr ? system->GetGameClock() : nullptr;
    // A step of 0.02 at scale 0.5 gives 0.01; a scale of 0 gives 0, just as a missing clock does.
    return clock != nullptr ? clock->step * clock->scale : 0.0f;
}
// The UI managers' language manager; 0 (the hub's own default) before it exists.
uint32_t LanguageLocaleWord()
{
    const auto* state =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    UIManagers* managers = state != nullptr && state->module != nullptr ? state->module->uiManagers : nullptr;
    LanguageManager* language =
        managers != nullptr && managers->language != nullptr ? managers->language->GetStrings() : nullptr;
    return language != nullptr ? language->GetLocaleWord() : 0;
}
} // namespace

void InstallNetworkLinks(OnlineSessionLinks& links)
{
    // Drops whatever the caller had set, so links not named below go back to their defaults.
    links = OnlineSessionLinks();
    links.networkPlayerWord = PlayerNetworkWord;
    links.frameSeconds = SystemFrameSeconds;
    links.localeWord = LanguageLocaleWord;
    links.localGamePlayerIndex = LocalGamePlayerIndex;
}
