// The traffic road data and the AI road graph as written, before the loader's fix-up: every
// address word holds an offset in its payload.
#include "tools/world_data/traffic_data.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <string>
#include <vector>

namespace traffic_data_test
{
class Bytes
{
public:
    explicit Bytes(const std::vector<uint8_t>& b) : m_b(b) {}
    uint32_t U32(uint32_t at) const { return Read<uint32_t>(at); }
    uint16_t U16(uint32_t at) const { return Read<uint16_t>(at); }
    int16_t I16(uint32_t at) const { return Read<int16_t>(at); }
    float F32(uint32_t at) const { return Read<float>(at); }
    uint8_t U8(uint32_t at) const { return Read<uint8_t>(at); }

private:
    template <class T> T Read(uint32_t at) const
    {
        T v{};
        if (uint64_t(at) + sizeof v <= m_b.size())
            std::memcpy(&v, m_b.data() + at, sizeof v);
        else
            ADD_FAILURE() << "read past the payload at " << at;
        return v;
    }
    const std::vector<uint8_t>& m_b;
};

// The root's zone count (u16 at 2), model entries (u16 at 36), model count (u8 at 38) and the
// model numbers behind the word at 64; the zone shape table behind 8 ({count, shapes}, 40-byte
// shapes: outline at 0, neighbours at 4, their count at 24, the vertex count at 36).
TEST(TrafficRoadDataBytes, TheRootAndTheZoneShapes)
{
    const WorldData::Resource r = WorldData::TrafficRoadData();
    EXPECT_EQ(r.typeId, 0x701u);
    const Bytes b(r.main);
    EXPECT_EQ(b.U16(2), 3u);
    EXPECT_EQ(b.U16(36), 1u);
    EXPECT_EQ(b.U8(38), 1u);
    EXPECT_EQ(b.U32(b.U32(64)), 3101u);
    const uint32_t table = b.U32(8);
    EXPECT_EQ(b.U32(table), 3u);
    const uint32_t shapes = b.U32(table + 4);
    const float outlines[3][4] = {{-300, -150, 300, 55}, {-300, -400, 300, -150}, {-300, -500, 300, -400}};
    const std::vector<std::vector<uint16_t>> neighbours = {{1}, {0, 2}, {1}};
    for (uint32_t z = 0; z < 3; ++z)
    {
        SCOPED_TRACE("zone " + std::to_string(z));
        const uint32_t shape = shapes + 40 * z;
        EXPECT_EQ(b.I16(shape + 36), 4);
        const uint32_t outline = b.U32(shape);
        // Corners (x, z) in order round the rectangle, 16 bytes each.
        const float corners[4][2] = {{outlines[z][0], outlines[z][1]},
                                     {outlines[z][2], outlines[z][1]},
                                     {outlines[z][2], outlines[z][3]},
                                     {outlines[z][0], outlines[z][3]}};
        for (uint32_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ(b.F32(outline + 16 * k), corners[k][0]) << k;
            EXPECT_EQ(b.F32(outline + 16 * k + 4), corners[k][1]) << k;
        }
        ASSERT_EQ(b.U32(shape + 24), neighbours[z].size());
        for (uint32_t n = 0; n < neighbours[z].size(); ++n)
            EXPECT_EQ(b.U16(shape + 4 + 2 * n), neighbours[z][n]);
    }
    // The profile and mix tables are imports at their first words; every other table word of
    // the root the fix-up moves holds an offset inside the payload.
    ASSERT_EQ(r.imports.size(), 3u);
    EXPECT_EQ(r.imports[0].site, b.U32(16));
    EXPECT_EQ(r.imports[1].site, b.U32(16) + 8);
    EXPECT_EQ(r.imports[2].site, b.U32(24));
    for (uint32_t at : {8u, 12u, 16u, 24u, 44u, 48u, 52u, 56u, 60u, 64u, 68u})
        EXPECT_LT(b.U32(at), r.main.size()) << "root word " << at;
}

// Zone records (64 bytes: road count 0, junctions 2, markers 3, model slots 6 with the slot
// bytes after the record, light records 10..12, tables at 16 roads, 20 points, 24 lengths, 44
// junctions, 48 markers), roads (48 bytes: first point 0, point count 4, first marker 5, marker
// count 6, successors 8/20, predecessors 14/23, length 32, profile 36) and their points (two
// 16-byte edges, the centre their mean).
TEST(TrafficRoadDataBytes, TheZonesRoadsAndMarkers)
{
    const WorldData::Resource r = WorldData::TrafficRoadData();
    const Bytes b(r.main);
    const uint32_t zones = b.U32(12);
    const struct
    {
        uint32_t zone, road, points;
        float x0, z0, x1, z1, length;
        uint16_t marker;
        uint16_t nextZone;
        uint8_t nextRoad;
        uint16_t lastZone;
        uint8_t lastRoad;
        uint8_t profile;
    } roads[] = {{0, 0, 29, -280, -100, 280, -100, 560, 2944, 0xFFFF, 255, 0xFFFF, 255, 0},
                 {0, 1, 29, 280, -94, -280, -94, 560, 3968, 0xFFFF, 255, 0xFFFF, 255, 0},
                 {0, 2, 21, -40, 50, -40, -150, 200, 3456, 1, 0, 0xFFFF, 255, 1},
                 {1, 0, 11, -40, -150, -40, -400, 250, 0, 2, 0, 0, 2, 1},
                 {2, 0, 4, -40, -400, -40, -475, 75, 0, 0xFFFF, 255, 1, 0, 1}};
    const uint8_t roadCounts[3] = {3, 1, 1}, markerCounts[3] = {3, 0, 0}, junctions[3] = {1, 0, 0};
    for (uint32_t z = 0; z < 3; ++z)
    {
        const uint32_t zone = b.U32(zones + 4 * z);
        EXPECT_EQ(b.U8(zone + 0), roadCounts[z]) << z;
        EXPECT_EQ(b.U8(zone + 2), junctions[z]) << z;
        EXPECT_EQ(b.U8(zone + 3), markerCounts[z]) << z;
        EXPECT_EQ(b.U8(zone + 6), 1u) << "one model slot";
        EXPECT_EQ(b.U8(zone + 64), 0u) << "model 0";
        EXPECT_EQ(b.U16(zone + 10), 0u);
        EXPECT_EQ(b.U16(zone + 12), z == 0 ? 3u : 0u) << "zone 0 holds light records 0 to 2";
        EXPECT_EQ(b.F32(b.U32(zone + 32) + 4), 1.0f) << "road class 0 weighs 1";
    }
    for (const auto& e : roads)
    {
        SCOPED_TRACE("zone " + std::to_string(e.zone) + " road " + std::to_string(e.road));
        const uint32_t zone = b.U32(zones + 4 * e.zone);
        const uint32_t road = b.U32(zone + 16) + 48 * e.road;
        const uint32_t first = b.U32(road);
        EXPECT_EQ(b.U8(road + 4), e.points);
        EXPECT_FLOAT_EQ(b.F32(road + 32), e.length);
        EXPECT_EQ(b.U8(road + 36), e.profile);
        EXPECT_EQ(b.U16(road + 8), e.nextZone);
        EXPECT_EQ(b.U8(road + 20), e.nextRoad);
        EXPECT_EQ(b.U16(road + 14), e.lastZone);
        EXPECT_EQ(b.U8(road + 23), e.lastRoad);
        for (uint32_t k = 1; k < 3; ++k)
        {
            EXPECT_EQ(b.U8(road + 20 + k), 255u) << "one successor only";
            EXPECT_EQ(b.U16(road + 8 + 2 * k), 0xFFFFu);
        }
        const uint32_t points = b.U32(zone + 20), lengths = b.U32(zone + 24);
        auto centre = [&](uint32_t i, uint32_t lane)
        { return (b.F32(points + 32 * (first + i) + lane) + b.F32(points + 32 * (first + i) + 16 + lane)) * 0.5f; };
        EXPECT_FLOAT_EQ(centre(0, 0), e.x0);
        EXPECT_FLOAT_EQ(centre(0, 8), e.z0);
        EXPECT_FLOAT_EQ(centre(e.points - 1, 0), e.x1);
        EXPECT_FLOAT_EQ(centre(e.points - 1, 8), e.z1);
        EXPECT_EQ(b.F32(points + 32 * first + 4), 0.0f) << "on the ground";
        // Edges 4 m apart, across the lane.
        const float dx = b.F32(points + 32 * (first + 1) + 16) - b.F32(points + 32 * (first + 1));
        const float dz = b.F32(points + 32 * (first + 1) + 24) - b.F32(points + 32 * (first + 1) + 8);
        EXPECT_FLOAT_EQ(dx * dx + dz * dz, 16.0f);
        EXPECT_FLOAT_EQ(b.F32(lengths + 4 * first), 0.0f);
        EXPECT_FLOAT_EQ(b.F32(lengths + 4 * (first + e.points - 1)), e.length);
        EXPECT_EQ(b.U8(road + 6), e.marker != 0 ? 1u : 0u);
        if (e.marker != 0)
        {
            EXPECT_EQ(b.U16(b.U32(zone + 48) + 2 * b.U8(road + 5)), e.marker);
        }
    }
}

// Zone 0's junction (352 bytes): phase durations (tenths of a second) at 4, stop masks at 36,
// phase count 52, light-group count 53, the 32-byte groups at 72 (object ids 0, light records 8,
// lane markers 12, lane zones 18, lane count 30, light count 31).
TEST(TrafficRoadDataBytes, TheJunctionAndItsLights)
{
    const WorldData::Resource r = WorldData::TrafficRoadData();
    const Bytes b(r.main);
    const uint32_t zone = b.U32(b.U32(12));
    const uint32_t j = b.U32(zone + 44);
    EXPECT_EQ(b.U16(j + 4), 80u);
    EXPECT_EQ(b.U16(j + 6), 60u);
    EXPECT_EQ(b.U8(j + 36), 0x02u);
    EXPECT_EQ(b.U8(j + 37), 0x01u);
    EXPECT_EQ(b.U8(j + 52), 2u);
    EXPECT_EQ(b.U8(j + 53), 2u);
    const uint32_t g0 = j + 72, g1 = j + 104;
    EXPECT_EQ(b.U32(g0), 9001u);
    EXPECT_EQ(b.U32(g0 + 4), 9002u);
    EXPECT_EQ(b.U16(g0 + 8), 0u);
    EXPECT_EQ(b.U16(g0 + 10), 1u);
    EXPECT_EQ(b.U8(g0 + 12), 0u);
    EXPECT_EQ(b.U8(g0 + 13), 1u);
    EXPECT_EQ(b.U16(g0 + 18), 0u);
    EXPECT_EQ(b.U16(g0 + 20), 0u);
    EXPECT_EQ(b.U8(g0 + 30), 2u);
    EXPECT_EQ(b.U8(g0 + 31), 2u);
    EXPECT_EQ(b.U32(g1), 9003u);
    EXPECT_EQ(b.U16(g1 + 8), 2u);
    EXPECT_EQ(b.U8(g1 + 12), 2u);
    EXPECT_EQ(b.U16(g1 + 18), 0u);
    EXPECT_EQ(b.U8(g1 + 30), 1u);
    EXPECT_EQ(b.U8(g1 + 31), 1u);
}

// Profiles (flow a minute at 48, speed in mph at 52, successor weights at 56 and 60), the mix
// chain down to the description, the model's records and sound.
TEST(TrafficRoadDataBytes, TheProfilesMixAndModel)
{
    const std::vector<WorldData::Bundle> bundles = WorldData::BuildTrafficDataSet();
    auto find = [&](const std::string& name) -> const WorldData::Resource*
    {
        for (const WorldData::Bundle& bundle : bundles)
            for (const WorldData::Resource& r : bundle.resources)
                if (r.name == name)
                    return &r;
        return nullptr;
    };
    const WorldData::Resource* cross = find("TrafficProfileCross");
    const WorldData::Resource* south = find("TrafficProfileSouth");
    ASSERT_TRUE(cross != nullptr && south != nullptr);
    EXPECT_EQ(Bytes(cross->main).F32(48), 12.0f);
    EXPECT_EQ(Bytes(cross->main).F32(52), 30.0f);
    EXPECT_EQ(Bytes(south->main).F32(48), 6.0f);
    EXPECT_EQ(Bytes(south->main).F32(52), 25.0f);
    EXPECT_EQ(Bytes(south->main).F32(56), 1.0f);
    EXPECT_EQ(Bytes(south->main).F32(60), 1.0f);
    const WorldData::Resource* mix = find("TrafficMix");
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(Bytes(mix->main).U32(36), 1u) << "one entry";
    ASSERT_EQ(mix->imports.size(), 1u);
    EXPECT_EQ(mix->imports[0].site, 32u);
    const WorldData::Resource* entries = find(mix->imports[0].target);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->imports.size(), 1u);
    const WorldData::Resource* entry = find(entries->imports[0].target);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Bytes(entry->main).F32(44), 1.0f) << "weight";
    ASSERT_EQ(entry->imports.size(), 1u);
    EXPECT_EQ(entry->imports[0].site, 32u);
    EXPECT_TRUE(entry->imports[0].handle) << "the type is a handle of the description";
    const WorldData::Resource* description = find(entry->imports[0].target);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->typeId, 0x13u);
    EXPECT_EQ(Bytes(description->main).U32(16), 3101u);
    const WorldData::Resource* a = find("TrafficModelA");
    const WorldData::Resource* b = find("TrafficModelB");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(a->id, uint64_t(3101) | uint64_t(0x01000000) << 32);
    EXPECT_EQ(b->id, uint64_t(3101) | uint64_t(0x01000002) << 32);
    EXPECT_EQ(Bytes(a->main).U32(0), 3101u);
    EXPECT_EQ(Bytes(b->main).F32(104), 1.6f);
    EXPECT_EQ(Bytes(b->main).F32(136), -1.6f);
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(Bytes(b->main).F32(4 * k), k % 5 == 0 ? 1.0f : 0.0f) << k;
    EXPECT_NE(find("3101_VEHICLESOUND"), nullptr);
}

// The AI road graph's header and records as the AI reads them: 221 nodes round the race loop,
// each linked to the next and then the one before, ring-wise, at their distances along the loop,
// then 8 down the grid's road from z = 30, the last of which the loop's start links third; a node
// on each kind of piece, its lateral across the road.
TEST(TrafficRoadDataBytes, TheAIRoadGraph)
{
    const WorldData::Resource r = WorldData::AIRoadGraph();
    EXPECT_EQ(r.typeId, 0x200u);
    const Bytes b(r.main);
    EXPECT_EQ(b.U32(0), 12u);
    EXPECT_EQ(b.U32(12), 229u);
    EXPECT_EQ(b.U32(48), 229u);
    EXPECT_EQ(b.U32(52), 229u);
    EXPECT_EQ(b.U32(16), 1u);
    EXPECT_EQ(b.U32(20), 1u);
    EXPECT_EQ(b.F32(24), -500.0f);
    EXPECT_EQ(b.F32(28), -500.0f);
    EXPECT_EQ(b.F32(32), 1000.0f);
    EXPECT_EQ(b.F32(36), 1000.0f);
    const uint32_t nodes = b.U32(4), cells = b.U32(8), segments = b.U32(40), infos = b.U32(44);
    EXPECT_EQ(b.U16(cells), 229u);
    EXPECT_EQ(b.U16(cells + 2), 0u);
    const struct
    {
        uint32_t node;
        float x, z, lateralX, lateralZ, toNext, toPrevious;
    } want[] = {
        {0, 12, -50, 1, 0, 10, 9.817477f},                // the start, after the last bend's last step
        {6, 12, -110, 1, 0, 10, 10},                      // down the first straight
        {28, 12, -330, 1, 0, 9.920819f, 10},              // the first bend's start
        {38, 50.72621f, -418.28687f, 0.6772816f, 0.7357239f, 9.920819f, 9.920819f}, // ten of its 19 steps round
        {47, 132, -450, 0, 1, 9.857143f, 9.920819f},      // along z = -450
        {120, 470, 20, -1, 0, 10, 10},                    // up x = 470
        {200, 160.20345f, 60.10720f, 0.4016954f, -0.9157733f, 9.920819f, 9.920819f}, // the right-hand bend
        {220, 12.48153f, -40.19829f, 0.9951847f, -0.0980171f, 9.817477f, 9.817477f}, // the last bend
    };
    for (const auto& w : want)
    {
        SCOPED_TRACE("node " + std::to_string(w.node));
        const uint32_t n = nodes + 40 * w.node;
        EXPECT_NEAR(b.F32(n + 8), w.x, 1e-3f);
        EXPECT_EQ(b.F32(n + 12), 0.0f);
        EXPECT_NEAR(b.F32(n + 16), w.z, 1e-3f);
        EXPECT_NEAR(b.F32(n + 20), w.lateralX, 1e-5f);
        EXPECT_NEAR(b.F32(n + 24), w.lateralZ, 1e-5f);
        EXPECT_EQ(b.F32(n + 28), 9.0f);
        EXPECT_EQ(b.F32(n + 32), 6.0f);
        const uint8_t links = w.node == 0 ? 3 : 2;
        EXPECT_EQ(b.U8(n + 36), links);
        const uint16_t expected[3] = {uint16_t((w.node + 1) % 221), uint16_t((w.node + 220) % 221), 228};
        const float costs[3] = {w.toNext, w.toPrevious, 10.0f};
        const uint32_t s = segments + 36 * w.node;
        for (uint32_t k = 0; k < links; ++k)
        {
            EXPECT_EQ(b.U16(n + 2 * k), expected[k]);
            EXPECT_EQ(b.U16(s + 16 + 2 * k), expected[k]);
            EXPECT_NEAR(b.F32(s + 4 * k), costs[k], 1e-3f);
        }
        EXPECT_EQ(b.U8(s + 34), links);
        EXPECT_EQ(b.U16(s + 32), w.node);
        EXPECT_EQ(b.U32(s + 24), 7001u);
        EXPECT_EQ(b.U8(s + 35), 0u) << "not restricted";
        EXPECT_EQ(b.U8(infos + 16 * w.node + 12), 1u);
        EXPECT_EQ(b.U16(infos + 16 * w.node + 8), w.node);
        EXPECT_EQ(b.F32(infos + 16 * w.node), 0.0f);
    }
    // No two neighbours more than 10 m apart, and each one's link back is the other's: round the
    // ring, and down the grid's road, whose top is a dead end and whose last joins the start.
    for (uint32_t i = 0; i < 229; ++i)
    {
        const uint32_t n = nodes + 40 * i, next = nodes + 40 * b.U16(n);
        EXPECT_LE(std::hypot(b.F32(next + 8) - b.F32(n + 8), b.F32(next + 16) - b.F32(n + 16)), 10.0001f) << i;
        EXPECT_EQ(b.U16(next + 2 * (i == 228 ? 2 : 1)), i) << i;
    }
    EXPECT_EQ(b.U8(nodes + 40 * 221 + 36), 1u) << "the grid road's top";
    EXPECT_EQ(b.F32(nodes + 40 * 221 + 16), 30.0f);
    EXPECT_EQ(b.F32(nodes + 40 * 228 + 16), -40.0f);
}
} // namespace traffic_data_test
