#include "gamelogic/game_logic_managers.h"

#include "network/network_message.h"

void CarSelectManager::HandleMessage(NetworkMessage& message)
{
    Record("HandleMessage", message.GetMessageId());
}

void LobbyManager::HandleMessage(NetworkMessage& message)
{
    Record("HandleMessage", message.GetMessageId());
}

void TargetCheckpoint::HandleMessage(NetworkMessage& message)
{
    Record("HandleMessage", message.GetMessageId());
}

bool GameProgressionManager::RecordRoadTime(uint32_t roadId, bool cop, uint32_t vehicleId, int64_t timeUs)
{
    Record("RecordRoadTime", uint64_t(roadId) << 1 | (cop ? 1u : 0u));
    SaveGameInterface::RoadRulesRow* row = profile != nullptr ? profile->EnsureRoadRules(roadId) : nullptr;
    if (row == nullptr)
        return false;
    const uint32_t side = cop ? 1 : 0;
    row->carId[side] = vehicleId;
    row->time[side] = timeUs;
    profile->WriteSyncState(roadId, cop, false);
    return true;
}
