/*
 * Fills the link table through which the map screens read roads, triggers, events, cars and texts.
 * The installer stores one module pointer, and the callbacks that depend on that module read the
 * pointer when they are called, not when they are installed. Until a module is set, or after null
 * is installed, those callbacks answer with null, zero, -1 or nothing done, so a screen can call
 * them at any time.
 */
#include "gamelogic/roads/map_screen_links.h"

#include "app/modules/module_directory.h"
#include "core/text/language.h"
#include "gamelogic/challenge_manager.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/roads/road_world.h"
#include "player/system_module.h"
#include "ui/viewmodels/map_view_model.h"

namespace
{
GameLogicModuleData* g_mapModule = nullptr;

const RoadNetworkRoad* LocalCompetitorRoad()
{
    if (g_mapModule == nullptr)
        return nullptr;
    // The state may be missing for this index, and its road is negative while the car is off every
    // road; both cases give null instead of an index into the road table.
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
        // The road links are fetched on each call, so the trigger lookup may be installed after
        // this callback is.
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
    l.eventName = [](uint32_t event) -> uint32_t
    {
        return g_mapModule != nullptr
                   ? ChallengeInstanceFields::GetName(g_mapModule->challenges.GetChallengeInstance(int32_t(event)))
                   : 0u;
    };
    // The event list in data order: among the indexed events, the one the table holds first.
    l.timedRoadEvent = [](uint32_t roadId) -> uint32_t
    {
        if (g_mapModule == nullptr || roadId == 0 || !g_mapModule->challenges.IsLoaded())
            return 0;
        const ChallengeInstanceIndex& index = g_mapModule->challenges.instanceIndex;
        // Zero is the answer for no event, and the largest slot value lets the first matching
        // entry win. With matching entries in slots 7, 3 and 5, slot 7 is taken, then 3 replaces
        // it, and 5 is skipped.
        uint32_t found = 0, foundSlot = UINT32_MAX;
        for (uint32_t i = 0; i < index.GetCount(); ++i)
        {
            const ChallengeInstanceIndex::Entry& entry = index.GetEntry(i);
            // Comparing slots first spares the lookup for entries that could no longer win; the
            // index need not be in slot order.
            if (entry.slot >= foundSlot)
                continue;
            const ChallengeInstance event = index.Find(entry.number);
            if (ChallengeInstanceFields::GetType(event) == 1 && event.GetFirstCheckpointRoad() == roadId)
            {
                found = uint32_t(event.number);
                foundSlot = entry.slot;
            }
        }
        return found;
    };
    l.colourNumber = [](const char* name)
    { return g_mapModule != nullptr ? FindUIColourNumber(g_mapModule->uiManagers, name) : -1; };
    // The road's property is the text key, the same value the road manager publishes as its name.
    l.roadName = [](const RoadNetworkRoad& road) -> const char16_t*
    { return g_mapModule != nullptr ? FindUIText(g_mapModule->uiManagers, road.property) : nullptr; };
    l.compareNames = [](const char16_t* a, const char16_t* b)
    {
        // The order of names depends on the player's language, so the locale is looked up per
        // comparison; without a system module, language 1 is used.
        const SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
        return CompareWideByLocale(
            a, b, GetLanguageLocaleCache().Get(system != nullptr ? system->GetLanguage() : 1u));
    };
}
