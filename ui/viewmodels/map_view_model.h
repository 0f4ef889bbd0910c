#pragma once
// The world map screens and the timed-road menu. The map shows either one event (its route drawn
// on the road map, its length, a competitor's icon) or one road (highlighted, icons at its two
// ends, a close-up of the selected end); scripts steer it with commands routed to "MAP". The road
// list is every timed road sorted by its localised name, steered under "ROADS". Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/road_data.h"
#include "ui/viewmodels/managers/road_route.h"
#include "ui/viewmodels/view_model_binding.h"

struct lua_State;
class UIRoadMapData;
struct GameLogicModuleData;

// What the two screens read of game logic, filled by the game-logic module; tests put their own
// world in its place. An empty link answers "none".
namespace MapScreenWorld
{
struct Links
{
    // The road manager's checked road data; null while none is loaded.
    const RoadNetworkData* (*roadData)() = nullptr;
    // The first trigger with the id, of any kind: its position; false when none.
    bool (*triggerPosition)(uint32_t id, KoMathVPU::Vector4& position) = nullptr;
    // The "Name" text id of the event's definition; 0 when it has none.
    uint32_t (*eventName)(uint32_t event) = nullptr;
    // Records where the event was started from with the challenge manager.
    void (*setEventStartOrigin)(uint32_t event, const char* screen, const char* source) = nullptr;
    // A competitor's world position; false when the slot has none.
    bool (*competitorPosition)(int32_t competitor, KoMathVPU::Vector4& position) = nullptr;
    // The UI configuration's colour number for the name; -1 when unknown.
    int32_t (*colourNumber)(const char* name) = nullptr;
    // The road manager's current road record of the local competitor; null when none.
    const RoadNetworkRoad* (*localCompetitorRoad)() = nullptr;
    // The first event of type 1 whose first road is the road id; 0 when none.
    uint32_t (*timedRoadEvent)(uint32_t roadId) = nullptr;
    // The road's localised name; null when none.
    const char16_t* (*roadName)(const RoadNetworkRoad& road) = nullptr;
    // The language's text order: negative, zero or positive. Code-unit order when empty.
    int (*compareNames)(const char16_t* a, const char16_t* b) = nullptr;
};

Links& GetLinks();
void ResetLinks();
} // namespace MapScreenWorld

namespace DovViewModels
{
class MapViewModel final : public RoutedCommandTarget
{
public:
    static constexpr const char* kRoutingId = "MAP";
    static constexpr uint32_t kRoadIcons = 28;
    static constexpr uint32_t kEndIcons = 3;
    static constexpr int32_t kEventMode = 0;
    static constexpr int32_t kRoadMode = 1;
    static constexpr int32_t kNoMode = 2;
    static constexpr uint32_t kZoomChars = 16;
    // The icon group the map's own icons are filed under on the road map.
    static constexpr const char* kIconType = "Map";

    struct RoadIcon
    {
        uint32_t road;
        int32_t state;
    };

    MapViewModel() { Reset(); }
    MapViewModel(const MapViewModel&) = delete;
    MapViewModel& operator=(const MapViewModel&) = delete;

    void Init(GameLogicModuleData* module, UIRoadMapData* map);
    // "Map" and its type, the root published with the object.
    bool RegisterBindingType(DovBinding::BindingManager& manager);
    bool HandleCommand(const char* routingId, const char* command, const char* argument) override;
    // Every frame: a mode change clears the old display, then the current mode's update.
    void Update();
    // The UI action "SetRoadColour": the road's icon entry (else the first free one) takes the
    // colour; the road icons are resent either way.
    void SetRoadColour(uint32_t road, const char* colourName);
    // The trigger id of the selected end of the displayed road; 0 when none.
    uint32_t GetSelectedEndTrigger() const;

    uint32_t GetEventName() const;
    uint32_t GetRoadName() const;

    // Commands.
    void SetMode(int32_t mode) { requestedMode = mode; }
    void SwitchMode() { requestedMode = (currentMode + 1) % 2; }
    void SetZoomed(const char* text);
    // The current mode's display cleared, then every field back to its starting value.
    void Clear();

    // --- members in their order ---
    int32_t currentMode;
    int32_t requestedMode;
    uint32_t displayedEvent;
    uint32_t requestedEvent;
    RoadRoute route;
    float RouteLength;
    bool routeShown;
    int32_t trackedCompetitor;
    uint32_t competitorIcon;
    uint32_t competitorIconKind;
    RoadIcon roadIcons[kRoadIcons];
    KoMathVPU::Vector4 roadEnds[2];
    uint32_t displayedRoad;
    uint32_t requestedRoad;
    uint32_t endIcons[kEndIcons];
    // Road icon, selected icon, selected pulse.
    uint32_t endIconKinds[kEndIcons];
    bool roadHighlighted;
    bool roadIconsPending;
    int32_t RoadLocation;
    bool IsZoomed;
    bool lastZoomed;
    GameLogicModuleData* gameLogic = nullptr;
    UIRoadMapData* roadMap = nullptr;

private:
    void Reset();
    void ClearDisplay(int32_t mode);
    void UpdateEvent();
    void UpdateRoad();
    void UpdateCompetitorIcon();
    void KeepIcon(uint32_t& handle, uint32_t kind, const KoMathVPU::Vector4& at);
    void DropIcon(uint32_t& handle);
    const RoadNetworkRoad* FindRoad(uint32_t id) const;
};

class RoadListViewModel final : public MenuListBase, public RoutedCommandTarget
{
public:
    static constexpr const char* kRoutingId = "ROADS";
    static constexpr int32_t kMostRoads = 48;

    RoadListViewModel() = default;
    RoadListViewModel(const RoadListViewModel&) = delete;
    RoadListViewModel& operator=(const RoadListViewModel&) = delete;

    bool RegisterBindingType(DovBinding::BindingManager& manager);
    // The list emptied, then the timed roads in data order up to 48, sorted by their names.
    // False while no road data exists.
    bool Load();
    bool HandleCommand(const char* routingId, const char* command, const char* argument) override;
    // The local competitor's road: index 0 with none, -1 for a road not listed.
    void SelectCurrent();

    uint32_t GetItemCount() override { return uint32_t(roadCount); }
    const void* GetItemName(uint32_t index) override { return GetName(index); }
    bool GetItemFlag(uint32_t) override { return false; }

    const char16_t* GetName(uint32_t index) const;
    uint32_t GetId(uint32_t index) const;
    uint32_t GetEventId(uint32_t index) const;

    // --- members in their order ---
    const RoadNetworkRoad* roads[kMostRoads] = {};
    int32_t roadCount = 0;
};

// Publishes the map's UI action "SetRoadColour" (road id, colour name) as a global of the state.
// A road id that is missing, negative, not whole or beyond 32 bits, or a colour that is not
// text, is refused and changes nothing; the action returns nothing.
void RegisterMapUiActions(lua_State* state, MapViewModel* map);
} // namespace DovViewModels
