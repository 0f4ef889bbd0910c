// The district's traffic road data and AI road graph as the world data tool writes them: the
// bytes where the game's readers look for them, the resources the loader's checks accept once
// fixed up, and the traffic and AI code's own checks and queries on them.
#include "tools/world_data/traffic_data.h"

#include "core/text/crc.h"
#include "resource/ai_data.h"
#include "resource/loader/loader_test_support.h"
#include "resource/world_payload_types.h"
#include "traffic/traffic_data.h"
#include "traffic/traffic_data_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace traffic_data_test
{
uint32_t U32(const std::vector<uint8_t>& b, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
uint16_t U16(const std::vector<uint8_t>& b, uint32_t at)
{
    uint16_t v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
float F32(const std::vector<uint8_t>& b, uint32_t at)
{
    float v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

const WorldData::Resource* Find(const std::vector<WorldData::Bundle>& bundles, const std::string& name,
                                std::string* bundle = nullptr)
{
    for (const WorldData::Bundle& b : bundles)
        for (const WorldData::Resource& r : b.resources)
            if (r.name == name)
            {
                if (bundle != nullptr)
                    *bundle = b.path;
                return &r;
            }
    return nullptr;
}

// The resources laid out in low memory, each payload fixed up by its type's fix-up and each
// import given its target's address, as the loader leaves them.
class Loaded
{
public:
    explicit Loaded(const std::vector<WorldData::Bundle>& bundles)
    {
        uint32_t used = 0;
        for (const WorldData::Bundle& b : bundles)
            for (const WorldData::Resource& r : b.resources)
            {
                at[r.name] = used;
                std::memcpy(m_block.Base() + used, r.main.data(), r.main.size());
                sizes[r.name] = uint32_t(r.main.size());
                used = (used + uint32_t(r.main.size()) + 15u) & ~15u;
            }
        for (const WorldData::Bundle& b : bundles)
            for (const WorldData::Resource& r : b.resources)
            {
                uint8_t* payload = m_block.Base() + at[r.name];
                const uint32_t size = uint32_t(r.main.size());
                const bool traffic = r.typeId == 0x701, ai = r.typeId == 0x200;
                if (traffic || ai)
                {
                    const auto format = traffic ? WorldPayload::Format::TrafficLaneData : WorldPayload::Format::AIData;
                    checked[r.name] = WorldPayload::Check(format, payload, size, 0);
                    if (checked[r.name])
                        WorldPayload::Fix(format, payload, size, 0, int32_t(m_block.Address(at[r.name])));
                }
                for (const WorldData::Import& im : r.imports)
                {
                    if (at.count(im.target) == 0)
                        continue;
                    const uint32_t address = m_block.Address(at[im.target]);
                    if (im.handle)
                        handles.insert(r.name + "@" + std::to_string(im.site) + "=" + im.target);
                    else
                        std::memcpy(payload + im.site, &address, sizeof address);
                }
            }
    }
    template <class T> const T* Get(const std::string& name) const
    {
        return reinterpret_cast<const T*>(m_block.Base() + at.at(name));
    }

    std::map<std::string, uint32_t> at, sizes;
    std::map<std::string, bool> checked;
    std::set<std::string> handles;

private:
    loader_test::LowBlock m_block{1 << 20};
};

TEST(TrafficDistrictData, EveryBundleIsWhereTheGameAsksForItAndEveryImportIsThere)
{
    const std::vector<WorldData::Bundle> bundles = WorldData::BuildTrafficDataSet();
    std::string bundle;
    const struct
    {
        const char* name;
        const char* bundle;
        uint32_t type;
    } expected[] = {{"TrafficData", "DUNMOOR/TRAFFIC.BNDL", 0x701},
                    {"AIData", "AI/AIDATA.BNDL", 0x200},
                    {"3101_VEHICLESOUND", "VEHICLES/TRAFFICATTRIBS.BNDL", 0x207}};
    for (const auto& e : expected)
    {
        const WorldData::Resource* r = Find(bundles, e.name, &bundle);
        ASSERT_NE(r, nullptr) << e.name;
        EXPECT_EQ(bundle, e.bundle) << e.name;
        EXPECT_EQ(r->typeId, e.type) << e.name;
    }
    // The model's two records by number (3101, variants 0 and 2) beside its sound, and the traffic
    // sounds' record 248166.
    std::set<uint64_t> ids;
    for (const WorldData::Bundle& b : bundles)
        for (const WorldData::Resource& r : b.resources)
        {
            ids.insert(WorldData::ResourceIdOf(r));
            for (const WorldData::Import& im : r.imports)
                EXPECT_NE(Find(bundles, im.target), nullptr) << r.name << " imports " << im.target;
        }
    EXPECT_EQ(ids.count(uint64_t(3101) | uint64_t(0x01000000) << 32), 1u);
    EXPECT_EQ(ids.count(uint64_t(3101) | uint64_t(0x01000002) << 32), 1u);
    EXPECT_EQ(ids.count(uint64_t(248166) | uint64_t(0x01000000) << 32), 1u);
}

// The road data's own bytes: the root's zone count at 2, model entries at 36, model count at 38,
// the model numbers behind 64; the zones and roads where the traffic code reads them.
TEST(TrafficDistrictData, TheRoadDataHoldsTheZonesLanesAndJunction)
{
    const std::vector<WorldData::Bundle> bundles = WorldData::BuildTrafficDataSet();
    Loaded loaded(bundles);
    ASSERT_TRUE(loaded.checked["TrafficData"]) << "the loader's check refuses the road data";
    const auto* data = loaded.Get<TrafficData>("TrafficData");
    EXPECT_EQ(TrafficDataCheck::Check(data, loaded.sizes["TrafficData"]), nullptr)
        << TrafficDataCheck::Check(data, loaded.sizes["TrafficData"]);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    uint16_t zoneCount;
    std::memcpy(&zoneCount, bytes + 2, 2);
    EXPECT_EQ(zoneCount, 3u);
    EXPECT_EQ(bytes[38], 1u);
    EXPECT_EQ(bytes[36], 1u);
    ASSERT_TRUE(data->modelNumbers);
    EXPECT_EQ(data->modelNumbers.Get()[0], 3101u);

    // The zone outlines: zone 0 (the grid's), 1 and 2 stacked southwards, each next to the one before.
    const float outlines[3][4] = {{-300, -150, 300, 55}, {-300, -400, 300, -150}, {-300, -500, 300, -400}};
    const std::vector<std::vector<uint16_t>> neighbours = {{1}, {0, 2}, {1}};
    for (uint16_t z = 0; z < 3; ++z)
    {
        SCOPED_TRACE("zone " + std::to_string(z));
        const TrafficZoneShape* shape = data->GetZoneShape(z);
        ASSERT_NE(shape, nullptr);
        const auto* raw = reinterpret_cast<const uint8_t*>(shape);
        int16_t vertices;
        std::memcpy(&vertices, raw + 36, 2);
        EXPECT_EQ(vertices, 4);
        const ZonePoint* p = shape->vertices.Get();
        EXPECT_EQ(p[0].x, outlines[z][0]);
        EXPECT_EQ(p[0].z, outlines[z][1]);
        EXPECT_EQ(p[2].x, outlines[z][2]);
        EXPECT_EQ(p[2].z, outlines[z][3]);
        uint32_t count;
        std::memcpy(&count, raw + 24, 4);
        ASSERT_EQ(count, neighbours[z].size());
        for (uint32_t n = 0; n < count; ++n)
        {
            uint16_t id;
            std::memcpy(&id, raw + 4 + 2 * n, 2);
            EXPECT_EQ(id, neighbours[z][n]);
        }
    }

    // Zone 0: three roads, one junction, three stop markers, light records 0 to 2.
    const TrafficZone* zone = data->GetZone(0);
    ASSERT_NE(zone, nullptr);
    const auto* z0 = reinterpret_cast<const uint8_t*>(zone);
    EXPECT_EQ(z0[0], 3u);
    EXPECT_EQ(z0[2], 1u);
    EXPECT_EQ(z0[3], 3u);
    uint16_t lights[2];
    std::memcpy(lights, z0 + 10, 4);
    EXPECT_EQ(lights[0], 0u);
    EXPECT_EQ(lights[1], 3u);
    // Each road: its points (the centre is the mean of the two edges), its length at 32, its
    // marker (8.8 fixed point), its successor at 8 and 20.
    const struct
    {
        uint32_t points;
        float x0, z0, x1, z1, length;
        uint16_t marker;
        uint16_t nextZone;
        uint8_t nextRoad;
        float mph;
    } roads[3] = {{29, -280, -100, 280, -100, 560, 2944, 0xFFFF, 255, 30},
                  {29, 280, -94, -280, -94, 560, 3968, 0xFFFF, 255, 30},
                  {21, -40, 50, -40, -150, 200, 3456, 1, 0, 25}};
    for (uint32_t r = 0; r < 3; ++r)
    {
        SCOPED_TRACE("road " + std::to_string(r));
        const TrafficRoad& road = zone->roads.Get()[r];
        const auto* raw = reinterpret_cast<const uint8_t*>(&road);
        EXPECT_EQ(raw[4], roads[r].points);
        float length;
        std::memcpy(&length, raw + 32, 4);
        EXPECT_FLOAT_EQ(length, roads[r].length);
        const TrafficRoadPoint* points = zone->points.Get() + road.firstPoint;
        const TrafficRoadPoint& last = points[roads[r].points - 1];
        EXPECT_FLOAT_EQ((points[0].edges[0].x + points[0].edges[1].x) * 0.5f, roads[r].x0);
        EXPECT_FLOAT_EQ((points[0].edges[0].z + points[0].edges[1].z) * 0.5f, roads[r].z0);
        EXPECT_FLOAT_EQ((last.edges[0].x + last.edges[1].x) * 0.5f, roads[r].x1);
        EXPECT_FLOAT_EQ((last.edges[0].z + last.edges[1].z) * 0.5f, roads[r].z1);
        EXPECT_EQ(points[0].edges[0].y, 0.0f) << "on the ground";
        // The lane is 4 m wide.
        const float dx = points[3].edges[1].x - points[3].edges[0].x, dz = points[3].edges[1].z - points[3].edges[0].z;
        EXPECT_FLOAT_EQ(dx * dx + dz * dz, 16.0f);
        EXPECT_FLOAT_EQ(zone->lengths.Get()[road.firstPoint + roads[r].points - 1], roads[r].length);
        ASSERT_EQ(raw[6], 1u);
        EXPECT_EQ(zone->markers.Get()[raw[5]], roads[r].marker);
        EXPECT_EQ(raw[5], r);
        uint16_t nextZone;
        std::memcpy(&nextZone, raw + 8, 2);
        EXPECT_EQ(nextZone, roads[r].nextZone);
        EXPECT_EQ(raw[20], roads[r].nextRoad);
        const TrafficRoadProfile* profile = data->GetRoadProfile(raw[36]);
        ASSERT_NE(profile, nullptr);
        const auto* p = reinterpret_cast<const uint8_t*>(profile);
        float speed, flow;
        std::memcpy(&speed, p + 52, 4);
        std::memcpy(&flow, p + 48, 4);
        EXPECT_EQ(speed, roads[r].mph);
        EXPECT_EQ(flow, r < 2 ? 12.0f : 6.0f);
    }
    // The southbound lane goes on in zone 1 (from zone 0's road 2) and ends in zone 2.
    const TrafficZone* z1 = data->GetZone(1);
    ASSERT_NE(z1, nullptr);
    const auto* r1 = reinterpret_cast<const uint8_t*>(&z1->roads.Get()[0]);
    uint16_t from, to;
    std::memcpy(&from, r1 + 14, 2);
    std::memcpy(&to, r1 + 8, 2);
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(r1[23], 2u);
    EXPECT_EQ(to, 2u);
    EXPECT_EQ(r1[20], 0u);

    // The junction record (352 bytes): phases of 8 s and 6 s, phase 0 stops light group 1 (the
    // southbound lane), phase 1 group 0 (the cross lanes).
    const auto* j = reinterpret_cast<const uint8_t*>(zone->junctions.Get());
    uint16_t durations[2];
    std::memcpy(durations, j + 4, 4);
    EXPECT_EQ(durations[0], 80u);
    EXPECT_EQ(durations[1], 60u);
    EXPECT_EQ(j[36], 0x02u);
    EXPECT_EQ(j[37], 0x01u);
    EXPECT_EQ(j[52], 2u);
    EXPECT_EQ(j[53], 2u);
    const uint8_t* g0 = j + 72;
    const uint8_t* g1 = j + 72 + 32;
    uint32_t objects[2];
    std::memcpy(objects, g0, 8);
    EXPECT_EQ(objects[0], 9001u);
    EXPECT_EQ(objects[1], 9002u);
    uint16_t records[2];
    std::memcpy(records, g0 + 8, 4);
    EXPECT_EQ(records[0], 0u);
    EXPECT_EQ(records[1], 1u);
    EXPECT_EQ(g0[12], 0u);
    EXPECT_EQ(g0[13], 1u);
    uint16_t laneZones[2];
    std::memcpy(laneZones, g0 + 18, 4);
    EXPECT_EQ(laneZones[0], 0u);
    EXPECT_EQ(laneZones[1], 0u);
    EXPECT_EQ(g0[30], 2u);
    EXPECT_EQ(g0[31], 2u);
    std::memcpy(objects, g1, 4);
    EXPECT_EQ(objects[0], 9003u);
    std::memcpy(records, g1 + 8, 2);
    EXPECT_EQ(records[0], 2u);
    EXPECT_EQ(g1[12], 2u);
    EXPECT_EQ(g1[30], 1u);
    EXPECT_EQ(g1[31], 1u);

    // The mix: one entry of weight 1 whose type is a handle of the vehicle description.
    const TrafficVehicleMix* mix = data->GetVehicleMix(data->requestMix);
    ASSERT_NE(mix, nullptr);
    ASSERT_EQ(mix->entryCount, 1);
    const TrafficVehicleMixEntry* entry = mix->entries.Get()[0].Get();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->weight, 1.0f);
    EXPECT_EQ(loaded.handles.count("TrafficMixEntry0@32=TrafficVehicle_3101"), 1u);
}

TEST(TrafficDistrictData, TheModelRecordsNameTheModelAndItsProbes)
{
    const std::vector<WorldData::Bundle> bundles = WorldData::BuildTrafficDataSet();
    const WorldData::Resource* a = Find(bundles, "TrafficModelA");
    const WorldData::Resource* b = Find(bundles, "TrafficModelB");
    const WorldData::Resource* d = Find(bundles, "TrafficVehicle_3101");
    ASSERT_TRUE(a != nullptr && b != nullptr && d != nullptr);
    EXPECT_EQ(U32(a->main, 0), 3101u) << "model data A's id";
    EXPECT_EQ(F32(b->main, 104), 1.6f) << "front probe";
    EXPECT_EQ(F32(b->main, 136), -1.6f) << "rear probe";
    // The local matrix at 0 is the identity.
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(F32(b->main, 4 * k), k % 5 == 0 ? 1.0f : 0.0f) << k;
    // The description's one field, "VehicleComponent", is the model number.
    EXPECT_EQ(U32(d->main, 16), 3101u);
    const WorldData::Resource* def = Find(bundles, "TrafficVehicleDef");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(U32(def->main, 12), 1u);
    EXPECT_EQ(U32(def->main, 16), StringCrc32("VehicleComponent"));
}

// The AI road graph: its header as the AI reads it (12, node count at 12 and 52, one cell over
// the district, the segments), 221 nodes round the race loop no more than 10 m apart, then 8 down
// the grid's road to the loop's start, which they join there, each its own segment, and the
// nearest-node query finding them.
TEST(TrafficDistrictData, TheAIRoadGraphRunsRoundTheRaceLoop)
{
    const std::vector<WorldData::Bundle> bundles = WorldData::BuildTrafficDataSet();
    const WorldData::Resource* r = Find(bundles, "AIData");
    ASSERT_NE(r, nullptr);
    const std::vector<uint8_t>& b = r->main;
    EXPECT_EQ(U32(b, 0), 12u);
    EXPECT_EQ(U32(b, 12), 229u);
    EXPECT_EQ(U32(b, 52), 229u);
    EXPECT_EQ(U32(b, 48), 229u);
    EXPECT_EQ(int32_t(U32(b, 16)), 1);
    EXPECT_EQ(int32_t(U32(b, 20)), 1);
    EXPECT_EQ(F32(b, 24), -500.0f);
    EXPECT_EQ(F32(b, 28), -500.0f);
    EXPECT_EQ(F32(b, 32), 1000.0f);
    EXPECT_EQ(F32(b, 36), 1000.0f);
    const uint32_t nodes = U32(b, 4), segments = U32(b, 40), infos = U32(b, 44), cells = U32(b, 8);
    EXPECT_EQ(U16(b, cells), 229u);
    EXPECT_EQ(U16(b, cells + 2), 0u);
    // Down the first straight from the start (12, -50), 10 m apart, and down the grid's road from
    // z = 30 to -40: each node's place, road, links (the way round, or down to the loop, first)
    // and segment. The start links the grid road's last node third; the grid road's top has
    // only the one below it.
    const struct
    {
        uint32_t node;
        float z;
        uint32_t links;
        uint16_t next, back;
        float cost;
    } want[] = {{0, -50, 3, 1, 220, 10},    {1, -60, 2, 2, 0, 10},     {27, -320, 2, 28, 26, 10},
                {221, 30, 1, 222, 0, 10},   {222, 20, 2, 223, 221, 10}, {228, -40, 2, 0, 227, 10}};
    for (const auto& w : want)
    {
        SCOPED_TRACE("node " + std::to_string(w.node));
        const uint32_t n = nodes + 40 * w.node;
        EXPECT_EQ(F32(b, n + 8), 12.0f);
        EXPECT_EQ(F32(b, n + 12), 0.0f);
        EXPECT_NEAR(F32(b, n + 16), w.z, 1e-3f);
        EXPECT_EQ(F32(b, n + 20), 1.0f) << "the lateral runs across the road (x)";
        EXPECT_EQ(F32(b, n + 24), 0.0f);
        EXPECT_EQ(F32(b, n + 28), 9.0f);
        EXPECT_EQ(F32(b, n + 32), 6.0f);
        EXPECT_EQ(b[n + 36], w.links);
        EXPECT_EQ(U16(b, n), w.next) << "the way round first";
        if (w.links > 1)
        {
            EXPECT_EQ(U16(b, n + 2), w.back);
        }
        const uint32_t s = segments + 36 * w.node;
        EXPECT_EQ(b[s + 34], w.links);
        EXPECT_EQ(U16(b, s + 16), w.next);
        EXPECT_EQ(U16(b, s + 32), w.node);
        EXPECT_NEAR(F32(b, s), w.cost, 1e-4f);
        EXPECT_EQ(b[infos + 16 * w.node + 12], 1u);
        EXPECT_EQ(U16(b, infos + 16 * w.node + 8), w.node);
    }
    EXPECT_EQ(U16(b, nodes + 4), 228u) << "the start's third link: the grid road";
    EXPECT_EQ(U16(b, segments + 20), 228u);
    Loaded loaded(bundles);
    ASSERT_TRUE(loaded.checked["AIData"]) << "the loader's check refuses the graph";
    const auto* graph = loaded.Get<AIData>("AIData");
    const char* fault = nullptr;
    EXPECT_TRUE(graph->CheckSegments(&fault)) << fault;
    uint16_t found = AINoNode;
    // Beside the road at z = -131 the nearest node is the one at z = -130 (node 8); beside the
    // east straight at z = -101 the one at z = -100 (node 108); on the grid at z = 21 the grid
    // road's node at z = 20 (node 222); far outside the district the border cell still answers,
    // with the node up x = 470 at z = 0 (node 118).
    graph->FindNearestNode(&found, 15.0f, 0.0f, -131.0f, nullptr, true, false, nullptr);
    EXPECT_EQ(found, 8u);
    graph->FindNearestNode(&found, 480.0f, 0.0f, -101.0f, nullptr, true, false, nullptr);
    EXPECT_EQ(found, 108u);
    graph->FindNearestNode(&found, 10.0f, 0.0f, 21.0f, nullptr, true, false, nullptr);
    EXPECT_EQ(found, 222u);
    graph->FindNearestNode(&found, 900.0f, 0.0f, 0.0f, nullptr, true, false, nullptr);
    EXPECT_EQ(found, 118u);
}
} // namespace traffic_data_test
