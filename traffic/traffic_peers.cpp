#include "traffic/traffic_peers.h"

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "network/network_module.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "vehicle/vehicle_world_module.h"

namespace
{
template <class T> T* ModuleBehind(HandleSlot slot)
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(slot);
    return handle != nullptr ? handle->Module<T>() : nullptr;
}
} // namespace

const NetworkModuleState* TrafficPeers::Network()
{
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}

NetworkModuleInput* TrafficPeers::NetworkInput()
{
    return static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput));
}

const SystemModule* TrafficPeers::System()
{
    return ModuleBehind<SystemModule>(HandleSlot::System);
}

const GameLogicModuleState* TrafficPeers::Logic()
{
    return static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
}

const RaceCarModule* TrafficPeers::RaceCars()
{
    return ModuleBehind<RaceCarModule>(HandleSlot::RaceCar);
}

VehicleWorldModule* TrafficPeers::VehicleWorld()
{
    return ModuleBehind<VehicleWorldModule>(HandleSlot::VehicleWorld);
}

int32_t TrafficPeers::LocalPlayerId()
{
    const NetworkModuleState* network = Network();
    return network != nullptr && network->module != nullptr ? network->GetModule()->GetPlayerSlots().GetLocalPlayerIndex() : 0;
}

bool TrafficPeers::IsPlayerPresent(int32_t id)
{
    const VX::Player::PlayerModule* players = ModuleBehind<VX::Player::PlayerModule>(HandleSlot::Player);
    return players != nullptr && id >= 0 && players->HasPlayer(uint32_t(id));
}

int32_t TrafficPeers::SlotNumber(int32_t id)
{
    const NetworkModuleState* network = Network();
    if (network == nullptr || network->module == nullptr)
        return -1;
    return network->GetModule()->GetPlayerSlots().GetPlayerSlotNumber(id);
}

int32_t TrafficPeers::PlayerRaceCar(int32_t id)
{
    const VX::Player::PlayerModule* players = ModuleBehind<VX::Player::PlayerModule>(HandleSlot::Player);
    const VX::Player::Player* player = players != nullptr && id >= 0 ? players->GetPlayer(uint32_t(id)) : nullptr;
    const GameLogicModuleState* logic = Logic();
    if (player == nullptr || logic == nullptr)
        return -1;
    const Competitor* competitor = logic->GetCompetitor(player->competitorIndex);
    return competitor != nullptr && competitor->active != 0 ? competitor->car : -1;
}

bool TrafficPeers::IsHost()
{
    const NetworkModuleState* network = Network();
    return network != nullptr && network->IsHost();
}

bool TrafficPeers::IsTimeSynced()
{
    const SystemModule* system = System();
    return system != nullptr && system->IsNetworkTimeSynced();
}

int64_t TrafficPeers::ClockTime()
{
    const SystemModule* system = System();
    return system != nullptr ? int64_t(system->GetSimClock()->timeUs) : 0;
}
