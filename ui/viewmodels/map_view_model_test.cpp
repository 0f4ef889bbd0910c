#include "ui/viewmodels/map_view_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/text/crc.h"
#include "resource/binding/binding_test_fixture.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/managers/ui_road_map_data.h"

namespace
{
using DovViewModels::MapViewModel;
using DovViewModels::RoadListViewModel;
using KoMathVPU::Vector4;

// The game world the screens read: road records, triggers, events and competitors.
struct MapWorld
{
    static MapWorld* current;

    std::vector<RoadNetworkRoad> roads;
    const RoadNetworkData* data = nullptr;
    std::vector<std::pair<uint32_t, Vector4>> triggers;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> events; // event -> checkpoint triggers
    std::vector<std::string> origins;
    std::vector<std::u16string> names; // by road record index
    Vector4 competitor[8] = {};
    bool competitorPresent[8] = {};
    const RoadNetworkRoad* localRoad = nullptr;
    int posted = 0;

    MapWorld()
    {
        current = this;
        MapScreenWorld::ResetLinks();
        RoadRouteWorld::ResetLinks();
        auto& m = MapScreenWorld::GetLinks();
        m.roadData = [] { return current->data; };
        m.triggerPosition = [](uint32_t id, Vector4& at) { return current->Trigger(id, at); };
        m.eventName = [](uint32_t event) { return event == 100 ? 7001u : 0u; };
        m.setEventStartOrigin = [](uint32_t event, const char* a, const char* b) {
            current->origins.push_back(std::to_string(event) + ":" + a + ":" + b);
        };
        m.competitorPosition = [](int32_t c, Vector4& at) {
            if (c < 0 || c >= 8 || !current->competitorPresent[c])
                return false;
            at = current->competitor[c];
            return true;
        };
        m.colourNumber = [](const char* name) {
            const std::string n = name;
            return n == "Red" ? 3 : n == "Gold" ? 9 : -1;
        };
        m.localCompetitorRoad = [] { return current->localRoad; };
        m.timedRoadEvent = [](uint32_t road) { return road == 4002 ? 880u : 0u; };
        m.roadName = [](const RoadNetworkRoad& r) -> const char16_t* {
            const size_t i = size_t(&r - current->data->roads.Get());
            return i < current->names.size() ? current->names[i].c_str() : nullptr;
        };
        auto& r = RoadRouteWorld::GetLinks();
        r.triggerPosition = [](uint32_t id, Vector4& at) { return current->Trigger(id, at); };
        r.challengeCheckpoints = [](uint32_t challenge, uint32_t* ids, uint32_t capacity) {
            for (const auto& e : current->events)
                if (e.first == challenge)
                {
                    for (uint32_t i = 0; i < e.second.size() && i < capacity; ++i)
                        ids[i] = e.second[i];
                    return uint32_t(e.second.size());
                }
            return 0u;
        };
        r.postRouteRequest = [](RouteResult& result, const float*, const float*) {
            ++current->posted;
            result.status.state = RequestStatus::kPending;
        };
    }
    ~MapWorld()
    {
        MapScreenWorld::ResetLinks();
        RoadRouteWorld::ResetLinks();
        current = nullptr;
    }

    bool Trigger(uint32_t id, Vector4& at) const
    {
        for (const auto& t : triggers)
            if (t.first == id)
            {
                at = t.second;
                return true;
            }
        return false;
    }

    void Build(UIRecordBuilder& memory)
    {
        auto* records = reinterpret_cast<RoadNetworkRoad*>(memory.Record(uint32_t(roads.size() * sizeof(RoadNetworkRoad))));
        for (size_t i = 0; i < roads.size(); ++i)
            records[i] = roads[i];
        auto* d = reinterpret_cast<RoadNetworkData*>(memory.Record(sizeof(RoadNetworkData)));
        d->roads.Set(records);
        d->roadCount = int32_t(roads.size());
        data = d;
    }
};
MapWorld* MapWorld::current = nullptr;

RoadNetworkRoad TimedRoadRecord(uint32_t id, uint32_t name, uint32_t start, uint32_t end, uint8_t flags = RoadNetworkRoad::kTimed)
{
    RoadNetworkRoad r = {};
    r.id = id;
    r.property = name;
    r.endTriggers[0] = start;
    r.endTriggers[1] = end;
    r.flags = flags;
    return r;
}

void ExpectMapVector(const Vector4& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

struct MapFixture : ::testing::Test
{
    MapFixture() : roadMap(new UIRoadMapData()), map(new MapViewModel())
    {
        roadMap->Initialise(nullptr);
        LoadRoadMap();
        world.roads = {TimedRoadRecord(31, 5101, 71, 72), TimedRoadRecord(32, 5102, 73, 74)};
        world.triggers = {{71, Vector4{10.5f, -3.25f, 7.0f, 0.0f}},
                          {72, Vector4{-40.0f, 2.5f, 91.75f, 0.0f}},
                          {1, Vector4{0.0f, 0.0f, 0.0f, 0.0f}},
                          {2, Vector4{300.0f, 0.0f, 40.0f, 0.0f}},
                          {3, Vector4{600.0f, 0.0f, 80.0f, 0.0f}}};
        world.events = {{100, {1, 2}}, {200, {2, 3, 1}}, {300, {3}}};
        world.Build(memory);
        map->Init(nullptr, roadMap.get());
    }

    // Segments 500..505; road 31 is the group of segments 0 and 1, road 32 of segment 2.
    void LoadRoadMap()
    {
        auto* segs = reinterpret_cast<RoadMapSegment*>(memory.Record(6 * sizeof(RoadMapSegment)));
        for (uint32_t i = 0; i < 6; ++i)
            segs[i].id = 500 + i;
        auto* a = reinterpret_cast<uint32_t*>(memory.Record(8));
        a[0] = 0;
        a[1] = 1;
        auto* b = reinterpret_cast<uint32_t*>(memory.Record(4));
        b[0] = 2;
        auto* lists = reinterpret_cast<RoadMapList*>(memory.Record(2 * sizeof(RoadMapList)));
        lists[0] = {31, Ptr32<uint32_t>(a), 2};
        lists[1] = {32, Ptr32<uint32_t>(b), 1};
        auto* road = reinterpret_cast<RoadMapData*>(memory.Record(sizeof(RoadMapData)));
        road->segments.Set(segs);
        road->segmentCount = 6;
        road->lists.Set(lists);
        road->listCount = 2;
        roadMap->SetRoadData(memory.HandleOf(reinterpret_cast<uint8_t*>(road)));
    }

    void Command(const char* command, const char* argument = "")
    {
        EXPECT_TRUE(map->HandleCommand("MAP", command, argument)) << command;
    }

    const MapIcon* IconWithKind(const char* kind) const
    {
        for (uint32_t i = 0; i < roadMap->GetIconCount(); ++i)
            if (roadMap->GetIcon(i).nameHash == StringCrc32(kind))
                return &roadMap->GetIcon(i);
        return nullptr;
    }

    void ExpectInitial(const MapViewModel& m)
    {
        EXPECT_EQ(m.currentMode, 2);
        EXPECT_EQ(m.requestedMode, 2);
        EXPECT_EQ(m.displayedEvent, 0u);
        EXPECT_EQ(m.requestedEvent, 0u);
        EXPECT_EQ(m.route.State, 0);
        EXPECT_EQ(m.route.waypointCount, 0);
        EXPECT_EQ(m.route.RoadCount, 0u);
        EXPECT_EQ(m.RouteLength, 0.0f);
        EXPECT_FALSE(m.routeShown);
        EXPECT_EQ(m.trackedCompetitor, -1);
        EXPECT_EQ(m.competitorIcon, 0u);
        EXPECT_EQ(m.competitorIconKind, 0u);
        for (const auto& icon : m.roadIcons)
        {
            EXPECT_EQ(icon.road, 0u);
            EXPECT_EQ(icon.state, -1);
        }
        for (const auto& end : m.roadEnds)
            ExpectMapVector(end, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(m.displayedRoad, 0u);
        EXPECT_EQ(m.requestedRoad, 0u);
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(m.endIcons[i], 0u);
            EXPECT_EQ(m.endIconKinds[i], 0u);
        }
        EXPECT_FALSE(m.roadHighlighted);
        EXPECT_TRUE(m.roadIconsPending);
        EXPECT_EQ(m.RoadLocation, 0);
        EXPECT_FALSE(m.IsZoomed);
        EXPECT_FALSE(m.lastZoomed);
    }

    UIRecordBuilder memory;
    MapWorld world;
    std::unique_ptr<UIRoadMapData> roadMap;
    std::unique_ptr<MapViewModel> map;
};

TEST_F(MapFixture, StartsClearedAndSwitchModeAlternatesFromTheCurrentMode)
{
    ExpectInitial(*map);
    Command("SWITCHMODE");
    EXPECT_EQ(map->requestedMode, 1);
    map->Update();
    EXPECT_EQ(map->currentMode, 1);
    Command("SWITCHMODE");
    EXPECT_EQ(map->requestedMode, 0);
    Command("SWITCHMODE");
    EXPECT_EQ(map->requestedMode, 0); // still from the current mode, 1
    Command("SETMODE", "2");
    EXPECT_EQ(map->requestedMode, 2);
}

TEST_F(MapFixture, CommandsSetTheirFieldsAndOthersAreConsumed)
{
    Command("SETROAD", "31");
    Command("SETEVENT", "  200");
    Command("SETROADPOS", "1");
    Command("SETCOMP", "7");
    Command("SETCOMPICON", "CompIcon");
    Command("SETRDICON", "RoadIcon");
    Command("SETRDSELICON", "SelIcon");
    Command("SETRDSELPULSE", "Pulse");
    EXPECT_EQ(map->requestedRoad, 31u);
    EXPECT_EQ(map->requestedEvent, 200u);
    EXPECT_EQ(map->RoadLocation, 1);
    EXPECT_EQ(map->trackedCompetitor, 7);
    EXPECT_EQ(map->competitorIconKind, StringCrc32("CompIcon"));
    EXPECT_EQ(map->endIconKinds[0], StringCrc32("RoadIcon"));
    EXPECT_EQ(map->endIconKinds[1], StringCrc32("SelIcon"));
    EXPECT_EQ(map->endIconKinds[2], StringCrc32("Pulse"));

    // Locations other than the two ends and competitors outside -1..7 are refused.
    for (const char* bad : {"2", "-1", "x"})
    {
        Command("SETROADPOS", bad);
        EXPECT_EQ(map->RoadLocation, bad[0] == 'x' ? 0 : 1) << bad;
        if (bad[0] == 'x')
            Command("SETROADPOS", "1");
    }
    for (const char* bad : {"8", "-2", "100000"})
    {
        Command("SETCOMP", bad);
        EXPECT_EQ(map->trackedCompetitor, 7) << bad;
    }
    Command("SETCOMP", "-1");
    EXPECT_EQ(map->trackedCompetitor, -1);

    EXPECT_TRUE(map->HandleCommand("MAP", "NOSUCH", "1"));
    EXPECT_TRUE(map->HandleCommand("MAP", nullptr, nullptr));
    EXPECT_FALSE(map->HandleCommand("ROADS", "SETROAD", "5"));
    EXPECT_FALSE(map->HandleCommand(nullptr, "SETROAD", "5"));
    EXPECT_EQ(map->requestedRoad, 31u);
}

TEST_F(MapFixture, SetZoomedComparesTheUpperCasedText)
{
    const struct
    {
        const char* text;
        bool zoomed;
    } cases[] = {
        {"true", true}, {"True", true}, {"TRUE", true}, {"tRuE", true}, {"false", false}, {"", false},
        {"TRUE ", false}, {"TRU", false}, {"1", false},
        // Only 15 characters are kept, so a long text that starts "TRUE" is not "TRUE".
        {"TRUEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE", false},
    };
    for (const auto& c : cases)
    {
        map->IsZoomed = !c.zoomed;
        Command("SETZOOMED", c.text);
        EXPECT_EQ(map->IsZoomed, c.zoomed) << c.text;
    }
}

TEST_F(MapFixture, ClearPutsEveryFieldBackAndTakesItsIconsOff)
{
    world.competitorPresent[2] = true;
    world.competitor[2] = Vector4{5.0f, 6.0f, 7.0f, 0.0f};
    Command("SETCOMPICON", "CompIcon");
    Command("SETCOMP", "2");
    Command("SETEVENT", "100");
    Command("SETMODE", "0");
    map->Update();
    ASSERT_NE(map->competitorIcon, 0u);
    ASSERT_EQ(roadMap->GetIconCount(), 1u);
    map->SetRoadColour(31, "Red");
    Command("SETROAD", "31");
    Command("SETROADPOS", "1");
    Command("SETZOOMED", "true");
    Command("SETRDICON", "RoadIcon");
    map->RouteLength = 12.0f;
    map->roadIconsPending = false;

    Command("CLEAR");
    ExpectInitial(*map);
    EXPECT_EQ(roadMap->GetIconCount(), 0u);
    EXPECT_EQ(map->roadMap, roadMap.get());
}

TEST_F(MapFixture, ANewEventMidMeasurementRestartsIt)
{
    Command("SETEVENT", "100");
    Command("SETMODE", "0");
    map->Update();
    EXPECT_EQ(map->currentMode, 0);
    EXPECT_EQ(map->displayedEvent, 100u);
    ASSERT_EQ(map->route.waypointCount, 2);
    EXPECT_EQ(map->route.waypoints[1].id, 2u);
    EXPECT_EQ(world.posted, 1);
    EXPECT_EQ(map->route.State, RoadRouteBase::kRunningLegs);
    ASSERT_EQ(world.origins.size(), 1u);
    EXPECT_EQ(world.origins[0], "100:map:map");
    EXPECT_EQ(map->GetEventName(), 7001u);

    Command("SETEVENT", "200");
    map->Update();
    EXPECT_EQ(map->displayedEvent, 200u);
    ASSERT_EQ(map->route.waypointCount, 3);
    EXPECT_EQ(map->route.waypoints[0].id, 2u);
    EXPECT_EQ(map->route.waypoints[2].id, 1u);
    EXPECT_EQ(map->route.LegIndex, 1);
    EXPECT_EQ(world.posted, 1) << "event 100's leg is still out: its answer is awaited first";
    EXPECT_EQ(map->route.legDraining, 1);
    map->route.Leg.status.state = RequestStatus::kDone;
    map->Update();
    EXPECT_EQ(map->route.legDraining, 0);
    EXPECT_EQ(map->route.RoadCount, 0u) << "the old answer is thrown away";
    EXPECT_EQ(world.posted, 2);
    EXPECT_EQ(map->RouteLength, 0.0f);
    EXPECT_EQ(world.origins.back(), "200:map:map");
    EXPECT_EQ(map->GetEventName(), 0u);

    // An event of one checkpoint is not measured; event 0 records no start.
    Command("SETEVENT", "300");
    map->Update();
    EXPECT_EQ(map->route.State, RoadRouteBase::kIdle);
    EXPECT_EQ(world.posted, 2);
    Command("SETEVENT", "0");
    map->Update();
    EXPECT_EQ(world.origins.size(), 3u);
    EXPECT_EQ(map->displayedEvent, 0u);
}

TEST_F(MapFixture, TheFinishedRouteReachesTheRoadMapOnce)
{
    Command("SETEVENT", "100");
    Command("SETMODE", "0");
    map->Update();
    // The measurement is finished: roads 501 and 503, with its ends.
    RoadRoute& r = map->route;
    r.State = RoadRouteBase::kDone;
    r.Roads[0] = 501;
    r.Roads[1] = 503;
    r.RoadCount = 2;
    r.Length = 812.5f;
    r.StartLinked = 1;
    r.EndLinked = 0;
    r.StartPosition = Vector4{1.5f, 2.5f, 3.5f, 0.0f};
    r.EndPosition = Vector4{-9.0f, 8.0f, -7.0f, 0.0f};
    map->Update();
    EXPECT_TRUE(map->routeShown);
    EXPECT_FLOAT_EQ(map->RouteLength, 812.5f);
    EXPECT_EQ(roadMap->segments[1].flags, RoadSegmentEntry::kHighlighted);
    EXPECT_EQ(roadMap->segments[3].flags, RoadSegmentEntry::kHighlighted);
    EXPECT_EQ(roadMap->segments[2].flags, 0);
    const RoadMapViewWords& v = roadMap->view;
    EXPECT_EQ(v.bytes[0], 1);
    EXPECT_EQ(v.bytes[1], 1);
    EXPECT_EQ(v.bytes[2], 0);
    ExpectMapVector(v.vectors[0], 1.5f, 2.5f, 3.5f);
    ExpectMapVector(v.vectors[1], -9.0f, 8.0f, -7.0f);
    EXPECT_EQ(v.words[0], 501u);
    EXPECT_EQ(v.words[1], 503u);

    // Only once: a later update leaves the road map as it is.
    roadMap->view.words[0] = 77;
    r.Length = 1.0f;
    map->Update();
    EXPECT_EQ(roadMap->view.words[0], 77u);
    EXPECT_FLOAT_EQ(map->RouteLength, 812.5f);

    // Leaving event mode clears the route off the map.
    Command("SETMODE", "2");
    map->Update();
    EXPECT_FALSE(map->routeShown);
    EXPECT_EQ(roadMap->segments[1].flags, 0);
    EXPECT_EQ(roadMap->segments[3].flags, 0);
    EXPECT_EQ(roadMap->view.bytes[0], 0);
    EXPECT_EQ(roadMap->view.words[0], 0u);
}

TEST_F(MapFixture, TheCompetitorIconFollowsItsCompetitor)
{
    world.competitorPresent[3] = true;
    world.competitor[3] = Vector4{11.0f, 12.0f, 13.0f, 0.0f};
    Command("SETMODE", "0");
    Command("SETCOMP", "3");
    map->Update();
    EXPECT_EQ(roadMap->GetIconCount(), 0u); // no icon kind yet
    Command("SETCOMPICON", "CompIcon");
    map->Update();
    const MapIcon* icon = IconWithKind("CompIcon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->id, map->competitorIcon);
    EXPECT_EQ(icon->visible, 1);
    ExpectMapVector(icon->position, 11.0f, 12.0f, 13.0f);

    world.competitor[3] = Vector4{-1.0f, 22.0f, 33.0f, 0.0f};
    map->Update();
    EXPECT_EQ(roadMap->GetIconCount(), 1u);
    ExpectMapVector(IconWithKind("CompIcon")->position, -1.0f, 22.0f, 33.0f);

    Command("SETCOMP", "-1");
    map->Update();
    EXPECT_EQ(roadMap->GetIconCount(), 0u);
    EXPECT_EQ(map->competitorIcon, 0u);
}

TEST_F(MapFixture, RoadModeHighlightsTheRoadAndPlacesTheCloseUpIcons)
{
    Command("SETROAD", "31");
    Command("SETMODE", "1");
    Command("SETRDICON", "RoadIcon");
    Command("SETRDSELICON", "SelIcon");
    Command("SETRDSELPULSE", "Pulse");
    Command("SETROADPOS", "1");
    map->Update();
    EXPECT_EQ(map->displayedRoad, 31u);
    ExpectMapVector(map->roadEnds[0], 10.5f, -3.25f, 7.0f);
    ExpectMapVector(map->roadEnds[1], -40.0f, 2.5f, 91.75f);
    EXPECT_TRUE(map->roadHighlighted);
    EXPECT_EQ(roadMap->segments[0].flags, RoadSegmentEntry::kHighlighted);
    EXPECT_EQ(roadMap->segments[1].flags, RoadSegmentEntry::kHighlighted);
    EXPECT_EQ(roadMap->segments[2].flags, 0);
    EXPECT_EQ(roadMap->GetIconCount(), 0u); // not zoomed
    EXPECT_EQ(map->GetRoadName(), 5101u);
    EXPECT_EQ(map->GetSelectedEndTrigger(), 72u);

    Command("SETZOOMED", "true");
    map->Update();
    EXPECT_TRUE(map->lastZoomed);
    ASSERT_EQ(roadMap->GetIconCount(), 3u);
    // Location 1: the road icon on the start, the selected and pulse icons on the end.
    ExpectMapVector(IconWithKind("RoadIcon")->position, 10.5f, -3.25f, 7.0f);
    ExpectMapVector(IconWithKind("SelIcon")->position, -40.0f, 2.5f, 91.75f);
    ExpectMapVector(IconWithKind("Pulse")->position, -40.0f, 2.5f, 91.75f);

    Command("SETROADPOS", "0");
    map->Update();
    EXPECT_EQ(roadMap->GetIconCount(), 3u); // moved, not added again
    ExpectMapVector(IconWithKind("RoadIcon")->position, -40.0f, 2.5f, 91.75f);
    ExpectMapVector(IconWithKind("SelIcon")->position, 10.5f, -3.25f, 7.0f);
    ExpectMapVector(IconWithKind("Pulse")->position, 10.5f, -3.25f, 7.0f);
    EXPECT_EQ(map->GetSelectedEndTrigger(), 71u);

    Command("SETZOOMED", "false");
    map->Update();
    EXPECT_EQ(roadMap->GetIconCount(), 0u);
    for (uint32_t icon : map->endIcons)
        EXPECT_EQ(icon, 0u);

    // Another road: the old one loses its highlight; an unknown road has zero ends.
    Command("SETROAD", "999");
    map->Update();
    EXPECT_EQ(roadMap->segments[0].flags, 0);
    ExpectMapVector(map->roadEnds[0], 0.0f, 0.0f, 0.0f);
    ExpectMapVector(map->roadEnds[1], 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(map->GetRoadName(), 0u);
    EXPECT_EQ(map->GetSelectedEndTrigger(), 0u);
    Command("SETROAD", "0");
    map->Update();
    EXPECT_FALSE(map->roadHighlighted);
}

TEST_F(MapFixture, RoadColoursTakeTheirEntryOrTheFirstFreeOne)
{
    map->SetRoadColour(31, "Red");
    map->SetRoadColour(32, "Gold");
    map->SetRoadColour(31, "Gold");
    EXPECT_EQ(map->roadIcons[0].road, 31u);
    EXPECT_EQ(map->roadIcons[0].state, 9);
    EXPECT_EQ(map->roadIcons[1].road, 32u);
    EXPECT_EQ(map->roadIcons[1].state, 9);
    EXPECT_EQ(map->roadIcons[2].road, 0u);
    EXPECT_EQ(map->roadIcons[2].state, -1);

    Command("SETMODE", "1");
    map->Update();
    EXPECT_EQ(roadMap->segments[0].value, 9);
    EXPECT_EQ(roadMap->segments[2].value, 9);
    map->SetRoadColour(32, "Red");
    map->Update();
    EXPECT_EQ(roadMap->segments[2].value, 3);

    // Leaving road mode sends every coloured road back to no colour.
    Command("SETMODE", "0");
    map->Update();
    EXPECT_EQ(roadMap->segments[0].value, 0xFFFF);
    EXPECT_EQ(roadMap->segments[2].value, 0xFFFF);
    EXPECT_FALSE(map->roadIconsPending);

    // With every entry taken nothing is stored, but the icons are pending again.
    for (uint32_t i = 0; i < MapViewModel::kRoadIcons; ++i)
        map->roadIcons[i] = {1000 + i, 1};
    map->SetRoadColour(31, "Red");
    EXPECT_TRUE(map->roadIconsPending);
    for (uint32_t i = 0; i < MapViewModel::kRoadIcons; ++i)
        EXPECT_EQ(map->roadIcons[i].road, 1000 + i);
}

TEST_F(MapFixture, SetRoadColourFromLua)
{
    lua_State* L = luaL_newstate();
    DovViewModels::RegisterMapUiActions(L, map.get());
    ASSERT_EQ(luaL_dostring(L, "SetRoadColour(32, 'Red') SetRoadColour(-1, 'Gold') SetRoadColour(1.5, 'Gold') "
                               "SetRoadColour(33) SetRoadColour('x', 'Gold') SetRoadColour(4294967296, 'Gold')"),
              0)
        << lua_tostring(L, -1);
    lua_close(L);
    EXPECT_EQ(map->roadIcons[0].road, 32u);
    EXPECT_EQ(map->roadIcons[0].state, 3);
    EXPECT_EQ(map->roadIcons[1].road, 0u);
}

// --- the road list ---

struct RoadListFixture : ::testing::Test
{
    void Load()
    {
        world.Build(memory);
        EXPECT_TRUE(list.Load());
    }
    std::vector<uint32_t> Ids()
    {
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < list.roadCount; ++i)
            ids.push_back(list.GetId(uint32_t(i)));
        return ids;
    }

    UIRecordBuilder memory;
    MapWorld world;
    RoadListViewModel list;
};

TEST_F(RoadListFixture, ListsTimedRoadsByName)
{
    EXPECT_FALSE(list.Load()); // no road data yet
    EXPECT_EQ(list.selectedIndex, -1);
    world.roads = {TimedRoadRecord(4001, 1, 0, 0), TimedRoadRecord(4002, 2, 0, 0), TimedRoadRecord(4003, 3, 0, 0, 0),
                   TimedRoadRecord(4004, 4, 0, 0, RoadNetworkRoad::kTimed | RoadNetworkRoad::kShortcut),
                   TimedRoadRecord(4005, 5, 0, 0, RoadNetworkRoad::kShortcut)};
    world.names = {u"Delta", u"Alpha", u"Aardvark", u"Charlie", u"Bravo"};
    Load();
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{4002, 4004, 4001}));
    EXPECT_EQ(list.GetItemCount(), 3u);
    EXPECT_EQ(std::u16string(list.GetName(0)), u"Alpha");
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(list.GetItemName(2))), u"Delta");
    EXPECT_EQ(list.GetEventId(0), 880u);
    EXPECT_EQ(list.GetEventId(1), 0u);
    for (uint32_t outside : {3u, 48u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(list.GetId(outside), 0u);
        EXPECT_EQ(list.GetEventId(outside), 0u);
        EXPECT_EQ(list.GetName(outside), nullptr);
    }
    EXPECT_FALSE(list.GetItemFlag(0));

    // A second load starts again instead of adding to the list.
    EXPECT_TRUE(list.Load());
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{4002, 4004, 4001}));
}

TEST_F(RoadListFixture, TakesTheFirstFortyEightTimedRoadsAndSortsThem)
{
    // 60 timed roads named in reverse order of the data; the last 12 must be left out.
    for (uint32_t i = 0; i < 60; ++i)
    {
        world.roads.push_back(TimedRoadRecord(100 + i, i, 0, 0));
        char16_t name[4] = {char16_t(u'z' - i / 10), char16_t(u'9' - i % 10), 0, 0};
        world.names.emplace_back(name);
    }
    Load();
    ASSERT_EQ(list.roadCount, 48);
    for (int32_t i = 0; i < 48; ++i)
        EXPECT_EQ(list.GetId(uint32_t(i)), 147u - uint32_t(i)) << i;
}

TEST_F(RoadListFixture, CommandsSelectByIndexOrByTheLocalRoad)
{
    world.roads = {TimedRoadRecord(4001, 1, 0, 0), TimedRoadRecord(4002, 2, 0, 0), TimedRoadRecord(4003, 3, 0, 0, 0)};
    world.names = {u"B", u"A", u"C"};
    Load();
    EXPECT_TRUE(list.HandleCommand("ROADS", "SETINDEX", "1"));
    EXPECT_EQ(list.GetSelectedIndex(), 1);
    EXPECT_TRUE(list.HandleCommand("ROADS", "SETCURRENT", ""));
    EXPECT_EQ(list.GetSelectedIndex(), 0); // no road
    world.localRoad = &world.data->roads.Get()[0];
    EXPECT_TRUE(list.HandleCommand("ROADS", "SETCURRENT", nullptr));
    EXPECT_EQ(list.GetSelectedIndex(), 1); // 4001 sorts after 4002
    world.localRoad = &world.data->roads.Get()[2];
    list.SelectCurrent();
    EXPECT_EQ(list.GetSelectedIndex(), -1); // not a timed road
    EXPECT_TRUE(list.HandleCommand("ROADS", "OTHER", "5"));
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    EXPECT_FALSE(list.HandleCommand("MAP", "SETINDEX", "2"));
    EXPECT_EQ(list.GetSelectedIndex(), -1);
}

// --- what the screens publish ---

int32_t ReadInt(DovBinding::BindingManager& manager, const char* text, bool* failed)
{
    DovBinding::BindingPath path;
    path.Parse(text, &manager);
    DovBinding::IntBindingReader reader(&path, &manager);
    int32_t out = -100;
    reader.Read(&out);
    *failed = reader.HasFailed();
    return out;
}

TEST_F(MapFixture, PublishesTheMapUnderItsRootName)
{
    BindingTest::Registry r;
    ASSERT_TRUE(map->RegisterBindingType(r.manager));
    const auto* type = r.manager.FindType(StringCrc32("MapViewModel"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "MapVM");
    ASSERT_EQ(type->propertyCount, 10u);
    const struct
    {
        const char* name;
        const char* description;
    } rows[] = {
        {"RoutingId", "ID used to send commands from LUA to VMs"},
        {"IsInEventMode", "Is the map currently displaying event details?"},
        {"IsInRoadMode", "Is the map currently displaying road details?"},
        {"EventId", "Which event is the map currently displaying?"},
        {"RoadId", "Which road is the map currently displaying?"},
        {"EventName", "The name of the event the map is currently displaying"},
        {"RoadName", "The name of the road the map is currently displaying"},
        {"RouteLength", "The length of the currently selected route in metres"},
        {"IsZoomed", "Whether the map is currently showing a close-up of the selected area"},
        {"RoadLocation", "Which location on the selected road the player has selected"},
    };
    for (const auto& row : rows)
    {
        const auto* p = DovBinding::BindingManager::FindProperty(type, StringCrc32(row.name));
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_STREQ(p->description, row.description) << row.name;
    }
    bool failed = true;
    map->RoadLocation = 1;
    EXPECT_EQ(ReadInt(r.manager, "Map.RoadLocation", &failed), 1);
    EXPECT_FALSE(failed);
    map->requestedMode = 1;
    EXPECT_EQ(ReadInt(r.manager, "Map.IsInRoadMode", &failed), 1);
    EXPECT_EQ(ReadInt(r.manager, "Map.IsInEventMode", &failed), 0);
}

TEST_F(RoadListFixture, PublishesTheListUnderItsRootName)
{
    world.roads = {TimedRoadRecord(4001, 1, 0, 0), TimedRoadRecord(4002, 2, 0, 0)};
    world.names = {u"B", u"A"};
    Load();
    BindingTest::Registry r;
    ASSERT_TRUE(list.RegisterBindingType(r.manager));
    const auto* type = r.manager.FindType(StringCrc32("RoadListViewModel"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "RoadsVM");
    ASSERT_EQ(type->propertyCount, 7u);
    const auto* getId = DovBinding::BindingManager::FindProperty(type, StringCrc32("GetId"));
    ASSERT_NE(getId, nullptr);
    EXPECT_EQ(getId->count, 48u);
    EXPECT_EQ(getId->arity, 2u);
    EXPECT_STREQ(getId->description, "The DovId of the road at the given index");
    EXPECT_STREQ(DovBinding::BindingManager::FindProperty(type, StringCrc32("GetEventId"))->description,
                 "The DovId of RR event on the road at the given index");
    bool failed = true;
    EXPECT_EQ(ReadInt(r.manager, "RoadsList.NumItems", &failed), 2);
    EXPECT_FALSE(failed);
    list.SetSelectedIndex(1);
    EXPECT_EQ(ReadInt(r.manager, "RoadsList.SelectedIndex", &failed), 1);
    // Paths count from 1.
    EXPECT_EQ(ReadInt(r.manager, "RoadsList.GetIsSelected[2]", &failed), 1);
    EXPECT_EQ(ReadInt(r.manager, "RoadsList.GetIsSelected[1]", &failed), 0);
    EXPECT_EQ(ReadInt(r.manager, "RoadsList.GetId[1]", &failed), 4002);
}
} // namespace
