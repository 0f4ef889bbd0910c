#include "app/application/network_links.h"

#include "app/modules/module_directory.h"
#include "core/time/game_clock.h"
#include "network/online_session.h"
#include "player/player_module.h"
#include "player/system_module.h"

namespace
{
uint32_t PlayerNetworkWord(uint32_t playerIndex)
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
    const auto* players = handle != nullptr ? handle->Module<VX::Player::PlayerModule>() : nullptr;
    const VX::Player::Player* player = players != nullptr ? players->GetPlayer(playerIndex) : nullptr;
    return player != nullptr ? player->kind : 0;
}

float SystemFrameSeconds()
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    const auto* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    const GameClock* clock = system != nullptr ? system->GetGameClock() : nullptr;
    return clock != nullptr ? clock->step * clock->scale : 0.0f;
}
} // namespace

void InstallNetworkLinks(OnlineSessionLinks& links)
{
    links = OnlineSessionLinks();
    links.networkPlayerWord = PlayerNetworkWord;
    links.frameSeconds = SystemFrameSeconds;
}
