/*
 * Backs the map screen and its list of timed roads: commands from scripts set what is wanted, and
 * bound properties report what is shown. HandleCommand and SetRoadColour mostly record requests;
 * Update, called once a frame, compares them with what is displayed, clears the old display and
 * puts the new highlights and icons on the road map. In event mode it also steps a RoadRoute until
 * its roads can be shown. The game's data comes in through MapScreenWorld's links, which may be
 * unset and are tested before use.
 */
#include "ui/viewmodels/map_view_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

// Lua is a C library and its headers declare plain functions, so without this the linker would
// look for C++ names.
extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

#include "core/text/crc.h"
#include "ui/managers/ui_road_map_data.h"

namespace MapScreenWorld
{
// Built on first use and returned by reference, so whoever sets up the game side writes its
// functions straight into this one table.
Links& GetLinks()
{
    static Links links;
    return links;
}

void ResetLinks()
{
    GetLinks() = Links{};
}
} // namespace MapScreenWorld

namespace DovViewModels
{
namespace mapvm
{
using KoMathVPU::Vector4;
using T = EBindingValueType;
using MapScreenWorld::GetLinks;

// Measures the offset on a live object, which also works for classes where offsetof is not
// guaranteed. The member must lie inside the object itself.
template <class O, class M> uint32_t OffsetIn(const O& object, const M& member)
{
    return uint32_t(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&object));
}

const Vector4 kZero{0.0f, 0.0f, 0.0f, 0.0f};

// Copies as many bytes as V has, so a getter's value type must agree with the type in its property
// row: a bool writes one byte, a uint32_t four. memcpy makes no demand on the alignment of out.
template <class V> bool Write(void* out, const V& value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}

const RoadNetworkData* RoadData()
{
    return GetLinks().roadData != nullptr ? GetLinks().roadData() : nullptr;
}

bool TriggerPosition(uint32_t id, Vector4& at)
{
    at = kZero;
    if (GetLinks().triggerPosition == nullptr || !GetLinks().triggerPosition(id, at))
    {
        // Cleared again because the link may have written part of a position before it failed.
        // Callers can therefore ignore the result and still have a zero vector.
        at = kZero;
        return false;
    }
    return true;
}

MapViewModel* Map(void* object)
{
    return static_cast<MapViewModel*>(object);
}

bool GetMapRoutingId(void*, void* out, uint32_t)
{
    return Write(out, MapViewModel::kRoutingId);
}
bool GetIsInEventMode(void* o, void* out, uint32_t)
{
    // Reports the requested mode, which can run ahead of currentMode until the next Update. The
    // event and road ids below report what is displayed instead.
    return Write(out, Map(o)->requestedMode == MapViewModel::kEventMode);
}
bool GetIsInRoadMode(void* o, void* out, uint32_t)
{
    return Write(out, Map(o)->requestedMode == MapViewModel::kRoadMode);
}
bool RowEventId(void* o, void* out, uint32_t)
{
    return Write(out, Map(o)->displayedEvent);
}
bool RowRoadId(void* o, void* out, uint32_t)
{
    return Write(out, Map(o)->displayedRoad);
}
bool RowEventName(void* o, void* out, uint32_t)
{
    return Write(out, Map(o)->GetEventName());
}
bool RowRoadName(void* o, void* out, uint32_t)
{
    return Write(out, Map(o)->GetRoadName());
}

RoadListViewModel* List(void* object)
{
    return static_cast<RoadListViewModel*>(object);
}
bool GetListRoutingId(void*, void* out, uint32_t)
{
    return Write(out, RoadListViewModel::kRoutingId);
}
bool RowNumItems(void* o, void* out, uint32_t)
{
    return Write(out, List(o)->roadCount);
}
bool RowSelected(void* o, void* out, uint32_t)
{
    return Write(out, List(o)->GetSelectedIndex());
}
bool GetListName(void* o, void* out, uint32_t i)
{
    const char16_t* name = List(o)->GetName(i);
    // A missing name makes the getter fail and leaves out untouched, while the id getters write 0
    // for a bad index and succeed.
    return name != nullptr && Write(out, name);
}
bool GetListId(void* o, void* out, uint32_t i)
{
    return Write(out, List(o)->GetId(i));
}
bool GetListEventId(void* o, void* out, uint32_t i)
{
    return Write(out, List(o)->GetEventId(i));
}
bool RowIsSelected(void* o, void* out, uint32_t i)
{
    return Write(out, List(o)->GetSelectedIndex() == int32_t(i));
}

// Missing names compare as empty and so sort first. Without a link the order is by character code:
// "B" (66) against "a" (97) gives -31, so capitals come before small letters.
int CompareNames(const char16_t* a, const char16_t* b)
{
    if (a == nullptr)
        a = u"";
    if (b == nullptr)
        b = u"";
    if (GetLinks().compareNames != nullptr)
        return GetLinks().compareNames(a, b);
    for (; *a != 0 && *a == *b; ++a, ++b)
    {
    }
    return int(*a) - int(*b);
}

const char16_t* NameOf(const RoadNetworkRoad* road)
{
    return road != nullptr && GetLinks().roadName != nullptr ? GetLinks().roadName(*road) : nullptr;
}
} // namespace mapvm

// --- the map ---

void MapViewModel::Init(GameLogicModuleData* module, UIRoadMapData* map)
{
    gameLogic = module;
    roadMap = map;
    route.Init(module);
}

// Forgets the icon handles without removing the icons from the road map, which is why Clear drops
// them before it calls this.
void MapViewModel::Reset()
{
    currentMode = kNoMode;
    requestedMode = kNoMode;
    displayedEvent = 0;
    requestedEvent = 0;
    route.Reset();
    RouteLength = 0.0f;
    routeShown = false;
    trackedCompetitor = -1;
    competitorIcon = 0;
    competitorIconKind = 0;
    // Road 0 marks a free slot, and -1 is the value that ClearDisplay writes for "no colour".
    for (RoadIcon& icon : roadIcons)
        icon = RoadIcon{0, -1};
    roadEnds[0] = mapvm::kZero;
    roadEnds[1] = mapvm::kZero;
    displayedRoad = 0;
    requestedRoad = 0;
    for (uint32_t i = 0; i < kEndIcons; ++i)
    {
        endIcons[i] = 0;
        endIconKinds[i] = 0;
    }
    roadHighlighted = false;
    roadIconsPending = true;
    RoadLocation = 0;
    IsZoomed = false;
    lastZoomed = false;
}

void MapViewModel::Clear()
{
    // Must come before Reset, which wipes the mode, the route's roads and the displayed road that
    // are needed to find what to switch off.
    ClearDisplay(currentMode);
    // The icons this screen put on the road map go with it, so none is left behind unowned.
    DropIcon(competitorIcon);
    for (uint32_t& icon : endIcons)
        DropIcon(icon);
    Reset();
}

bool MapViewModel::RegisterBindingType(DovBinding::BindingManager& manager)
{
    if (manager.FindType(StringCrc32("MapViewModel")) != nullptr)
        return true;
    using M = MapViewModel;
    // A row has either a getter or the offset of a member. Rows with an offset are read directly
    // from this object, so those members must stay plain values of the stated type.
    const ViewModelPropertyRow rows[] = {
        {"RoutingId", nullptr, 0, mapvm::GetMapRoutingId, 1, mapvm::T::TextPointer, 1, "ID used to send commands from LUA to VMs"},
        {"IsInEventMode", nullptr, 0, mapvm::GetIsInEventMode, 1, mapvm::T::Bool, 1, "Is the map currently displaying event details?"},
        {"IsInRoadMode", nullptr, 0, mapvm::GetIsInRoadMode, 1, mapvm::T::Bool, 1, "Is the map currently displaying road details?"},
        {"EventId", nullptr, 0, mapvm::RowEventId, 1, mapvm::T::StringId, 1, "Which event is the map currently displaying?"},
        {"RoadId", nullptr, 0, mapvm::RowRoadId, 1, mapvm::T::StringId, 1, "Which road is the map currently displaying?"},
        {"EventName", nullptr, 0, mapvm::RowEventName, 1, mapvm::T::StringId, 1,
         "The name of the event the map is currently displaying"},
        {"RoadName", nullptr, 0, mapvm::RowRoadName, 1, mapvm::T::StringId, 1,
         "The name of the road the map is currently displaying"},
        {"RouteLength", nullptr, mapvm::OffsetIn(*this, RouteLength), nullptr, 1, mapvm::T::Float, 0,
         "The length of the currently selected route in metres"},
        {"IsZoomed", nullptr, mapvm::OffsetIn(*this, IsZoomed), nullptr, 1, mapvm::T::Bool, 0,
         "Whether the map is currently showing a close-up of the selected area"},
        {"RoadLocation", nullptr, mapvm::OffsetIn(*this, RoadLocation), nullptr, 1, mapvm::T::Int32, 0,
         "Which location on the selected road the player has selected"},
    };
    const ViewModelTypeTable table = {"MapViewModel", uint32_t(sizeof(M)), "MapVM", nullptr, 0, rows,
                                      uint32_t(sizeof rows / sizeof rows[0]), "Map",
                                      "Info about the current state and contents of the games maps"};
    return RegisterViewModelType(manager, table, this);
}

// False means that the command is addressed to another view model. Once the routing id matches the
// answer is true, even for a missing or unknown command or an argument out of range, all of which
// change nothing.
bool MapViewModel::HandleCommand(const char* routingId, const char* command, const char* argument)
{
    if (routingId == nullptr || StringCrc32(routingId) != StringCrc32(kRoutingId))
        return false;
    if (command == nullptr)
        return true;
    const char* text = argument != nullptr ? argument : "";
    const uint32_t hash = StringCrc32(command);
    // Read as a signed number whatever the command. SETROAD and SETEVENT turn it back into an
    // unsigned id, so ids above 2147483647 can arrive as negative numbers.
    const int32_t number = RoutedCommandArgument(text);
    if (hash == StringCrc32("SETMODE"))
        SetMode(number);
    else if (hash == StringCrc32("SWITCHMODE"))
        SwitchMode();
    else if (hash == StringCrc32("SETROAD"))
        requestedRoad = uint32_t(number);
    else if (hash == StringCrc32("SETEVENT"))
        requestedEvent = uint32_t(number);
    else if (hash == StringCrc32("SETROADPOS"))
    {
        // Only the road's two ends can be selected.
        if (number == 0 || number == 1)
            RoadLocation = number;
    }
    else if (hash == StringCrc32("SETZOOMED"))
        SetZoomed(text);
    else if (hash == StringCrc32("SETCOMP"))
    {
        // No competitor, or one of the eight slots.
        if (number >= -1 && number <= 7)
            trackedCompetitor = number;
    }
    else if (hash == StringCrc32("SETCOMPICON"))
        competitorIconKind = StringCrc32(text);
    else if (hash == StringCrc32("SETRDICON"))
        endIconKinds[0] = StringCrc32(text);
    else if (hash == StringCrc32("SETRDSELICON"))
        endIconKinds[1] = StringCrc32(text);
    else if (hash == StringCrc32("SETRDSELPULSE"))
        endIconKinds[2] = StringCrc32(text);
    else if (hash == StringCrc32("CLEAR"))
        Clear();
    return true;
}

void MapViewModel::SetZoomed(const char* text)
{
    // Zero-filled, and the loop stops one character short, so the text stays terminated when a
    // long argument is cut. "true" and "True" switch zoom on; other words, and no argument, switch
    // it off.
    char upper[kZoomChars] = {};
    for (uint32_t i = 0; text != nullptr && i + 1 < kZoomChars && text[i] != 0; ++i)
        upper[i] = char(std::toupper(static_cast<unsigned char>(text[i])));
    IsZoomed = std::strcmp(upper, "TRUE") == 0;
}

void MapViewModel::Update()
{
    if (currentMode != requestedMode)
    {
        // The old mode's highlights are taken off while currentMode still names it. Several mode
        // changes between two updates count as one.
        ClearDisplay(currentMode);
        currentMode = requestedMode;
    }
    if (currentMode == kEventMode)
        UpdateEvent();
    else if (currentMode == kRoadMode)
        UpdateRoad();
}

void MapViewModel::ClearDisplay(int32_t mode)
{
    if (mode == kEventMode)
    {
        if (roadMap != nullptr)
        {
            // Relies on the route still holding the roads that were lit, so the route may be reset
            // only after this.
            for (uint32_t i = 0; i < route.RoadCount && i < RoadRoute::kRoads; ++i)
                roadMap->SetSegmentHighlight(route.Roads[i], false);
            roadMap->view = RoadMapViewWords{};
        }
        // The finished route itself is kept, so coming back to event mode with the same event
        // lights it again without a new search.
        routeShown = false;
    }
    else if (mode == kRoadMode)
    {
        if (roadMap != nullptr)
        {
            // Uses the road shown until now, so displayedRoad may change only after this call.
            if (displayedRoad != 0)
                roadMap->SetGroupHighlight(displayedRoad, false);
            for (const RoadIcon& icon : roadIcons)
                if (icon.road != 0)
                    roadMap->SetGroupValue(icon.road, -1);
        }
        // The values just went back to -1. SetRoadColour raises the flag again when there are
        // colours to send.
        roadIconsPending = false;
        roadHighlighted = false;
    }
}

void MapViewModel::UpdateEvent()
{
    // Runs once per change of event. An event of 0, or one that gives too few waypoints, leaves
    // the route idle: IsDone stays false, nothing is lit and the length stays 0.
    if (displayedEvent != requestedEvent)
    {
        ClearDisplay(kEventMode);
        route.Reset();
        RouteLength = 0.0f;
        if (requestedEvent != 0 && route.AddWaypointsFromChallenge(requestedEvent))
            route.Start();
        displayedEvent = requestedEvent;
        if (displayedEvent != 0 && MapScreenWorld::GetLinks().setEventStartOrigin != nullptr)
            MapScreenWorld::GetLinks().setEventStartOrigin(displayedEvent, "map", "map");
    }

    // A search takes many frames, as each leg is requested and answered in turn, so it moves on
    // only while event mode is updated.
    route.Update();
    // routeShown lets the result through once; without it the highlights and view words would be
    // written again on each update.
    if (route.IsDone() && !routeShown)
    {
        const uint32_t count = std::min<uint32_t>(route.RoadCount, RoadRoute::kRoads);
        if (roadMap != nullptr)
        {
            for (uint32_t i = 0; i < count; ++i)
                roadMap->SetSegmentHighlight(route.Roads[i], true);
            RoadMapViewWords& v = roadMap->view;
            v.bytes[0] = 1;
            v.bytes[1] = route.StartLinked;
            v.bytes[2] = route.EndLinked;
            v.vectors[0] = route.StartPosition;
            v.vectors[1] = route.EndPosition;
            // First and last road of the route, or 0 for a route without roads: roads {11, 12}
            // give 11 and 12.
            v.words[0] = count > 0 ? route.Roads[0] : 0;
            v.words[1] = count > 0 ? route.Roads[count - 1] : 0;
        }
        RouteLength = route.Length;
        routeShown = true;
    }
    UpdateCompetitorIcon();
}

void MapViewModel::UpdateCompetitorIcon()
{
    if (competitorIconKind == 0)
        return;
    if (trackedCompetitor == -1)
    {
        DropIcon(competitorIcon);
        return;
    }
    KoMathVPU::Vector4 at = mapvm::kZero;
    // A competitor whose position is not known keeps the icon where it last was, while tracking
    // nobody (-1) removes it.
    if (MapScreenWorld::GetLinks().competitorPosition == nullptr || !MapScreenWorld::GetLinks().competitorPosition(trackedCompetitor, at))
        return;
    KeepIcon(competitorIcon, competitorIconKind, at);
}

// A handle of 0 means that no icon is placed yet. The kind counts only when the icon is made;
// later calls just move it.
void MapViewModel::KeepIcon(uint32_t& handle, uint32_t kind, const KoMathVPU::Vector4& at)
{
    if (roadMap == nullptr)
        return;
    if (handle == 0)
    {
        uint32_t id = 0;
        roadMap->AddIconHashed(id, kIconType, kind, kind, at, 0.0f, true);
        // A refused icon is asked for again on the next update.
        handle = id == UIRoadMapData::kNoIcon ? 0 : id;
    }
    else
        roadMap->UpdateIcon(handle, at, 0.0f);
}

void MapViewModel::DropIcon(uint32_t& handle)
{
    if (handle != 0 && roadMap != nullptr)
        roadMap->RemoveIcon(handle);
    // Cleared even without a road map, so a second call does nothing and the next KeepIcon makes a
    // new icon.
    handle = 0;
}

const RoadNetworkRoad* MapViewModel::FindRoad(uint32_t id) const
{
    // Looked up again on each call, so no record pointer is held in case the road data changes or
    // goes away.
    const RoadNetworkData* data = mapvm::RoadData();
    return data != nullptr && id != 0 ? data->FindRoad(id) : nullptr;
}

void MapViewModel::UpdateRoad()
{
    if (displayedRoad != requestedRoad)
    {
        ClearDisplay(kRoadMode);
        displayedRoad = requestedRoad;
        // Cleared first so that an unknown road does not keep the ends of the one before it.
        roadEnds[0] = mapvm::kZero;
        roadEnds[1] = mapvm::kZero;
        if (const RoadNetworkRoad* road = FindRoad(displayedRoad))
        {
            mapvm::TriggerPosition(road->endTriggers[0], roadEnds[0]);
            mapvm::TriggerPosition(road->endTriggers[1], roadEnds[1]);
        }
    }

    if (!roadHighlighted && displayedRoad != 0)
    {
        if (roadMap != nullptr)
            roadMap->SetGroupHighlight(displayedRoad, true);
        // Set even when there is no road map, so the highlight is tried once per road and not on
        // each update.
        roadHighlighted = true;
    }

    // The flag is not lowered here, so the values are sent on each update until ClearDisplay
    // lowers it.
    if (roadIconsPending && roadMap != nullptr)
        for (const RoadIcon& icon : roadIcons)
            if (icon.road != 0)
                roadMap->SetGroupValue(icon.road, icon.state);

    if (IsZoomed != lastZoomed)
        lastZoomed = IsZoomed;
    if (IsZoomed)
    {
        const int32_t selected = RoadLocation == 1 ? 1 : 0;
        // The first icon marks the end that is not selected and the other two share the selected
        // one. With RoadLocation 1 they are at ends 0, 1 and 1; with 0 at ends 1, 0 and 0. A
        // change of selection moves the existing icons.
        const KoMathVPU::Vector4* at[kEndIcons] = {&roadEnds[(selected + 1) % 2], &roadEnds[selected], &roadEnds[selected]};
        for (uint32_t i = 0; i < kEndIcons; ++i)
        {
            if (endIconKinds[i] != 0)
                KeepIcon(endIcons[i], endIconKinds[i], *at[i]);
            else
                DropIcon(endIcons[i]);
        }
    }
    else
        for (uint32_t& icon : endIcons)
            DropIcon(icon);
}

// Remembers one colour per road: an entry for the road is reused, else the first free slot is
// taken, and with no slot left the colour is dropped. An unset link or missing name gives -1. Road
// 0 matches a free slot, which stays free, so nothing is shown for it.
void MapViewModel::SetRoadColour(uint32_t road, const char* colourName)
{
    const int32_t colour = MapScreenWorld::GetLinks().colourNumber != nullptr && colourName != nullptr
                               ? MapScreenWorld::GetLinks().colourNumber(colourName)
                               : -1;
    RoadIcon* entry = nullptr;
    for (RoadIcon& icon : roadIcons)
        if (icon.road == road)
        {
            entry = &icon;
            break;
        }
    if (entry == nullptr)
        for (RoadIcon& icon : roadIcons)
            if (icon.road == 0)
            {
                entry = &icon;
                entry->road = road;
                break;
            }
    if (entry != nullptr)
        entry->state = colour;
    roadIconsPending = true;
}

uint32_t MapViewModel::GetSelectedEndTrigger() const
{
    const RoadNetworkRoad* road = FindRoad(displayedRoad);
    // RoadLocation is an index into a two-element array below, so other values are turned away
    // first.
    if (road == nullptr || (RoadLocation != 0 && RoadLocation != 1))
        return 0;
    return road->endTriggers[RoadLocation];
}

uint32_t MapViewModel::GetEventName() const
{
    return displayedEvent != 0 && MapScreenWorld::GetLinks().eventName != nullptr ? MapScreenWorld::GetLinks().eventName(displayedEvent) : 0;
}

uint32_t MapViewModel::GetRoadName() const
{
    const RoadNetworkRoad* road = FindRoad(displayedRoad);
    return road != nullptr ? road->property : 0;
}

// --- the road list ---

bool RoadListViewModel::RegisterBindingType(DovBinding::BindingManager& manager)
{
    if (manager.FindType(StringCrc32("RoadListViewModel")) != nullptr)
        return true;
    // The indexed rows announce the list's capacity, not its current length, so their getters must
    // cope with indexes past roadCount.
    const int32_t n = kMostRoads;
    const ViewModelPropertyRow rows[] = {
        {"RoutingId", nullptr, 0, mapvm::GetListRoutingId, 1, mapvm::T::TextPointer, 1, "ID used to send commands from LUA to VMs"},
        {"NumItems", nullptr, 0, mapvm::RowNumItems, 1, mapvm::T::Int32, 1, "How many items are in the list"},
        {"SelectedIndex", nullptr, 0, mapvm::RowSelected, 1, mapvm::T::Int32, 1, "Which index in the list is selected"},
        {"GetName", nullptr, 0, mapvm::GetListName, n, mapvm::T::WideTextPointer, 2, "The name of the road at the given index"},
        {"GetId", nullptr, 0, mapvm::GetListId, n, mapvm::T::StringId, 2, "The DovId of the road at the given index"},
        {"GetEventId", nullptr, 0, mapvm::GetListEventId, n, mapvm::T::StringId, 2,
         "The DovId of RR event on the road at the given index"},
        {"GetIsSelected", nullptr, 0, mapvm::RowIsSelected, n, mapvm::T::Bool, 2, "Whether the road at the given index is selected"},
    };
    const ViewModelTypeTable table = {"RoadListViewModel", uint32_t(sizeof(RoadListViewModel)), "RoadsVM", nullptr, 0,
                                      rows, uint32_t(sizeof rows / sizeof rows[0]), "RoadsList",
                                      "a menu of all the timed roads in the game"};
    return RegisterViewModelType(manager, table, static_cast<void*>(this));
}

bool RoadListViewModel::Load()
{
    // The set's load may run this on several frames: start from an empty list every time.
    roadCount = 0;
    const RoadNetworkData* data = mapvm::RoadData();
    if (data == nullptr)
        return false;
    const RoadNetworkRoad* records = data->roads.Get();
    // Stops at kMostRoads in record order, before sorting, so roads beyond the limit are left out
    // whatever their names. The list keeps pointers into the road data, which must therefore
    // outlive it.
    for (int32_t i = 0; records != nullptr && i < data->roadCount && roadCount < kMostRoads; ++i)
        if ((records[i].flags & RoadNetworkRoad::kTimed) != 0)
            roads[roadCount++] = &records[i];
    // Stable, so roads whose names compare equal keep the order of their records.
    std::stable_sort(roads, roads + roadCount, [](const RoadNetworkRoad* a, const RoadNetworkRoad* b) {
        return mapvm::CompareNames(mapvm::NameOf(a), mapvm::NameOf(b)) < 0;
    });
    return true;
}

bool RoadListViewModel::HandleCommand(const char* routingId, const char* command, const char* argument)
{
    if (routingId == nullptr || StringCrc32(routingId) != StringCrc32(kRoutingId))
        return false;
    if (command == nullptr)
        return true;
    const uint32_t hash = StringCrc32(command);
    if (hash == StringCrc32("SETINDEX"))
        SetSelectedIndex(RoutedCommandArgument(argument != nullptr ? argument : ""));
    else if (hash == StringCrc32("SETCURRENT"))
        SelectCurrent();
    return true;
}

// Without a current road the first row is selected; a current road that is not in the list selects
// nothing (-1). The id is compared too, so the same road found through a different record still
// matches.
void RoadListViewModel::SelectCurrent()
{
    const RoadNetworkRoad* current =
        MapScreenWorld::GetLinks().localCompetitorRoad != nullptr ? MapScreenWorld::GetLinks().localCompetitorRoad() : nullptr;
    if (current == nullptr)
    {
        SetSelectedIndex(0);
        return;
    }
    for (int32_t i = 0; i < roadCount; ++i)
        if (roads[i] == current || roads[i]->id == current->id)
        {
            SetSelectedIndex(i);
            return;
        }
    SetSelectedIndex(-1);
}

const char16_t* RoadListViewModel::GetName(uint32_t index) const
{
    // roadCount is not negative, so one unsigned comparison is the whole range check; an empty
    // list turns away index 0 as well.
    return index < uint32_t(roadCount) ? mapvm::NameOf(roads[index]) : nullptr;
}

uint32_t RoadListViewModel::GetId(uint32_t index) const
{
    return index < uint32_t(roadCount) ? roads[index]->id : 0;
}

uint32_t RoadListViewModel::GetEventId(uint32_t index) const
{
    if (index >= uint32_t(roadCount) || MapScreenWorld::GetLinks().timedRoadEvent == nullptr)
        return 0;
    return MapScreenWorld::GetLinks().timedRoadEvent(roads[index]->id);
}
namespace mapvm
{
int SetRoadColourAction(lua_State* L)
{
    auto* map = static_cast<MapViewModel*>(lua_touserdata(L, lua_upvalueindex(1)));
    // lua_type is strict, so a number given as text is refused rather than converted, and
    // lua_tostring below has no value to convert in place.
    if (map == nullptr || lua_type(L, 1) != LUA_TNUMBER || lua_type(L, 2) != LUA_TSTRING)
        return 0;
    const lua_Number road = lua_tonumber(L, 1);
    // Written as a negated range so that NaN, which fails both comparisons, is refused. The limit
    // is the largest uint32_t, since converting a larger double would be undefined, and the floor
    // test turns away fractions such as 2.5.
    if (!(road >= 0.0 && road <= 4294967295.0) || std::floor(road) != road)
        return 0;
    map->SetRoadColour(uint32_t(road), lua_tostring(L, 2));
    return 0;
}
} // namespace mapvm

void RegisterMapUiActions(lua_State* L, MapViewModel* map)
{
    // The closure carries the bare pointer, so the map must live as long as scripts can call
    // SetRoadColour. The push, the closure and the global cancel out and leave the Lua stack as it
    // was.
    lua_pushlightuserdata(L, map);
    lua_pushcclosure(L, mapvm::SetRoadColourAction, 1);
    lua_setglobal(L, "SetRoadColour");
}
} // namespace DovViewModels
