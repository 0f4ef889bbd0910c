#include "gamelogic/game_logic_managers.h"

#include "player/save/profile_database.h"

#include "network/network_message.h"

bool GameProgressionManager::RecordRoadTime(uint32_t roadId, bool cop, uint32_t vehicleId, int64_t timeUs)
{
    Record("RecordRoadTime", uint64_t(roadId) << 1 | (cop ? 1u : 0u));
    if (profile == nullptr || profile->database == nullptr)
        return false;
    profile->SetRoadRulesRecord(int32_t(roadId), cop, int32_t(vehicleId), timeUs);
    profile->WriteSyncState(int32_t(roadId), cop, false);
    return true;
}
