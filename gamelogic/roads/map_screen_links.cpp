#include "gamelogic/roads/map_screen_links.h"

#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/roads/road_world.h"
#include "ui/viewmodels/map_view_model.h"

namespace
{
GameLogicModuleData* g_mapModule = nullptr;

const RoadNetworkRoad* LocalCompetitorRoad()
{
    if (g_mapModule == nullptr)
        return nullptr;
    const CompetitorRoadState* state = g_mapModule->roads.GetRoadState(g_mapModule->competitors.localIndex);
    return state != nullptr && state->currentRoad >= 0 ? g_mapModule->roads.GetRoad(state->currentRoad) : nullptr;
}
} // namespace

void InstallMapScreenLinks(GameLogicModuleData* module)
{
    g_mapModule = module;
    MapScreenWorld::Links& l = MapScreenWorld::GetLinks();
    l.roadData = []() -> const RoadNetworkData*
    { return g_mapModule != nullptr ? g_mapModule->roads.GetRoadData() : nullptr; };
    l.triggerPosition = [](uint32_t id, KoMathVPU::Vector4& position)
    {
        const RoadWorld::Links& w = RoadWorld::GetLinks();
        return w.findTriggerPosition != nullptr && w.findTriggerPosition(id, position);
    };
    l.setEventStartOrigin = [](uint32_t, const char* where, const char* how)
    {
        if (g_mapModule != nullptr)
            g_mapModule->challenges.SetStartOrigin(where, how);
    };
    l.competitorPosition = [](int32_t competitor, KoMathVPU::Vector4& position)
    {
        if (!RaceCarInterface::IsVehicleActive(competitor))
            return false;
        position = RaceCarInterface::GetPosition(competitor);
        return true;
    };
    l.localCompetitorRoad = LocalCompetitorRoad;
}
