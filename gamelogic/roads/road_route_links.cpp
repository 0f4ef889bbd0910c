/*
 * Connects the road route code to the game by filling its link table with captureless functions.
 * Road look-ups and checkpoints go through the installed module, while the road graph and the
 * triggers are forwarded to the road world's links, read afresh at each call.
 */
#include "gamelogic/roads/road_route_links.h"

#include "gamelogic/challenge_instances.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/roads/road_world.h"
#include "ui/managers/ui_road_map_data.h"
#include "ui/viewmodels/managers/road_route.h"

namespace
{
// Not owned. It must outlive the links' use or be replaced by installing null, which makes both
// functions below find nothing.
GameLogicModuleData* g_routeModule = nullptr;

// Yields the id of the lane, not of the road, and leaves roadId untouched on failure.
bool RouteRoadAt(const KoMathVPU::Vector4& position, uint32_t& roadId)
{
    if (g_routeModule == nullptr)
        return false;
    const RoadManager& roads = g_routeModule->roads;
    int32_t lane = -1;
    const int32_t road = roads.FindRoad(position, &lane);
    const RoadRecord* record = road >= 0 ? roads.GetRoad(road) : nullptr;
    if (record == nullptr || lane < 0 || lane >= record->laneCount || record->lanes.Get() == nullptr)
        return false;
    roadId = record->lanes.Get()[lane].id;
    return true;
}

// Returns the full count even when it exceeds capacity, so a caller must not read more than
// capacity ids.
uint32_t RouteCheckpoints(uint32_t challenge, uint32_t* ids, uint32_t capacity)
{
    if (g_routeModule == nullptr)
        return 0;
    const ChallengeInstance instance = g_routeModule->challenges.GetChallengeInstance(int32_t(challenge));
    if (instance.IsEmpty())
        return 0;
    const uint32_t count = instance.GetCheckpointCount();
    for (uint32_t i = 0; i < count && i < capacity; ++i)
        ids[i] = instance.GetCheckpointId(i);
    return count;
}
} // namespace

void InstallRoadRouteLinks(GameLogicModuleData* module)
{
    g_routeModule = module;
    RoadRouteWorld::Links& l = RoadRouteWorld::GetLinks();
    l.postRouteRequest = [](RouteResult& result, const float from[3], const float to[3])
    { AICommands::RequestRoute(result, from, to); };
    l.aiData = []() -> const AIData*
    {
        const RoadWorld::Links& w = RoadWorld::GetLinks();
        return w.aiData != nullptr ? w.aiData() : nullptr;
    };
    l.roadData = []() { return GetUIRoadMapData().GetRoadData(); };
    l.findRoadAt = RouteRoadAt;
    l.triggerPosition = [](uint32_t id, KoMathVPU::Vector4& position)
    {
        const RoadWorld::Links& w = RoadWorld::GetLinks();
        return w.findTriggerPosition != nullptr && w.findTriggerPosition(id, position);
    };
    l.challengeCheckpoints = RouteCheckpoints;
}
