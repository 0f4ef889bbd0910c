/*
 * Connects the race-distance tracker to competitors, AI drivers, the AI road graph and the
 * network. Outgoing queries run from the link table through one stored module pointer to a
 * competitor slot, and from there to the AI record or car that the slot names. Checkpoint changes
 * travel both ways: one callback packs them into a message, and the handler unpacks the same
 * fields and passes them to the tracker with the sender's identity.
 */
#include "gamelogic/roads/race_distance_links.h"

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/roads/road_world.h"
#include "network/network_module.h"
#include "resource/ai_data.h"
#include "ui/viewmodels/managers/race_distance_tracker.h"

namespace
{
GameLogicModuleData* g_trackerModule = nullptr;

// Shared gate for the per-competitor callbacks: null covers both a missing module and an inactive
// slot, so callers need a single test.
const Competitor* TrackedCompetitor(int32_t competitor)
{
    return g_trackerModule != nullptr ? g_trackerModule->competitors.GetActive(competitor) : nullptr;
}

bool TrackedDriverTarget(int32_t competitor, KoMathVPU::Vector4& target, float& distance)
{
    const Competitor* c = TrackedCompetitor(competitor);
    // The distance is checked before the target is fetched, so a driver without one fails before
    // the output target is touched. The distance itself is written only on success.
    if (c == nullptr || c->aiRecordId < 0 || !AIInterface::HasDistanceToCheckpoint(c->aiRecordId))
        return false;
    if (!AIInterface::GetDriverTarget(c->aiRecordId, target))
        return false;
    distance = AIInterface::GetDistanceToCheckpoint(c->aiRecordId);
    return true;
}

uint16_t TrackedNearestNode(int32_t competitor)
{
    const Competitor* c = TrackedCompetitor(competitor);
    const RoadWorld::Links& w = RoadWorld::GetLinks();
    const AIData* data = w.aiData != nullptr ? w.aiData() : nullptr;
    if (c == nullptr || c->car < 0 || data == nullptr)
        return AINoNode;
    const KoMathVPU::Vector4 p = RaceCarInterface::GetPosition(c->car);
    // Preset to the no-node value, so a search that writes nothing still returns a defined answer.
    uint16_t node = AINoNode;
    data->FindNearestNode(&node, p.x, p.y, p.z, nullptr, false, false, nullptr);
    return node;
}

bool TrackedPostCheckpoint(uint32_t waypointId, uint32_t playerIndex)
{
    UpdateTargetCheckpointMessage message;
    message.recipientMask = 0xFF;
    // The waypoint id crosses as a signed value and is cast back on receipt, which keeps all 32
    // bits. The entity field carries the player index.
    message.value = int32_t(waypointId);
    message.entity = playerIndex;
    return SendGameLogicMessage(message);
}
} // namespace

void InstallRaceDistanceLinks(GameLogicModuleData* module)
{
    g_trackerModule = module;
    RaceDistanceWorld::Links& l = RaceDistanceWorld::GetLinks();
    l.isActive = [](int32_t c) { return TrackedCompetitor(c) != nullptr; };
    l.hasCar = [](int32_t c)
    {
        const Competitor* r = TrackedCompetitor(c);
        return r != nullptr && r->car >= 0;
    };
    l.isRemote = [](int32_t c)
    {
        const Competitor* r = TrackedCompetitor(c);
        return r != nullptr && r->type == kCompetitorRemotePlayer;
    };
    l.playerIndex = [](int32_t c)
    {
        const Competitor* r = TrackedCompetitor(c);
        return r != nullptr ? r->player : -1;
    };
    // Inverse of the player lookup above; both use -1 for no match.
    l.competitorOfPlayer = [](int32_t player)
    { return g_trackerModule != nullptr ? g_trackerModule->competitors.FindCompetitorByPlayer(player) : -1; };
    l.localCompetitor = []() { return g_trackerModule != nullptr ? g_trackerModule->competitors.localIndex : -1; };
    l.driverTarget = TrackedDriverTarget;
    l.setDriverTarget = [](int32_t competitor, const KoMathVPU::Vector4& p)
    {
        const Competitor* c = TrackedCompetitor(competitor);
        // A competitor without an AI record has a negative id, which the cast below would turn
        // into a huge unsigned one.
        if (c != nullptr && c->aiRecordId >= 0)
            AICommands::SetRaceTarget(uint32_t(c->aiRecordId), p.x, p.y, p.z);
    };
    l.nearestNode = TrackedNearestNode;
    l.postCheckpoint = TrackedPostCheckpoint;
}

void HandleCheckpointMessage(GameLogicModuleData& module, NetworkMessage& message)
{
    // Set before the type test, so a message of another type also leaves here marked as handled.
    message.handled = 1;
    if (message.GetType() != GameLogicNetwork::kUpdateTargetCheckpoint)
        return;
    // The cast is valid only because the type was tested just above.
    const auto& m = static_cast<const UpdateTargetCheckpointMessage&>(message);
    const auto* network =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    const int32_t host = network != nullptr ? network->GetHostPlayerId() : -1;
    // Slots from 0x80000000 up do not fit a signed id and become -1, an unknown sender;
    // 0xFFFFFFFF, for example, gives -1.
    const int32_t sender = message.peerSlot < 0x80000000u ? int32_t(message.peerSlot) : -1;
    // Without a network module the host id is -1 as well. The test for a non-negative sender stops
    // an unknown sender from matching it and counting as the host.
    module.raceDistances.OnCheckpointMessage(uint32_t(m.value), m.entity, sender, sender >= 0 && sender == host);
}
