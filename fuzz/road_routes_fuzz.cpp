// The road routes over a road map as it arrives in a bundle: 40 bytes of probe (the route's start
// and end positions and four road ids), then the road map payload in offset form. A payload the
// loader's check accepts is searched between its first records and the probe's, scanned for the
// roads nearest the two positions and used to finish a route; the link lists and road numbers
// inside it are not checked by the loader, so every search must end and stay inside the data.
#include "fuzz/fuzz_harness.h"
#include "resource/road_data.h"
#include "resource/world_payload_types.h"
#include "ui/viewmodels/managers/road_route.h"

#include <cstring>

namespace
{
using KoMathVPU::Vector4;
using WorldPayload::Format;

const RoadMapData* g_roadMap = nullptr;

void CheckPath(const RoadMapData& data, const RoadPath& path, uint32_t from)
{
    if (path.count > RoadPath::kRoads)
        dovfuzz::Fail("path longer than 8 roads", __FILE__, __LINE__);
    if (path.count > 0 && path.roads[0] != from)
        dovfuzz::Fail("path does not start at its road", __FILE__, __LINE__);
    for (uint32_t i = 0; i < path.count; ++i)
        if (path.roads[i] >= uint32_t(data.segmentCount))
            dovfuzz::Fail("path road outside the data", __FILE__, __LINE__);
}

void Routes(const RoadMapData& data, const Vector4& start, const Vector4& end, const uint32_t ids[4])
{
    volatile uint32_t sink = 0;
    const uint32_t records = data.segmentCount > 0 ? uint32_t(data.segmentCount) : 0;
    const uint32_t probes[6] = {0, 1, 2, records > 0 ? records - 1 : 0, ids[0] % (records + 1), ids[1] % (records + 1)};
    for (uint32_t from : probes)
        for (uint32_t to : probes)
        {
            const RoadPath path = RoadRoute::FindPath(data, from, to);
            CheckPath(data, path, from);
            sink = sink + path.count;
        }
    uint32_t id = 0;
    sink = sink + uint32_t(RoadRoute::FindNearestRoad(data, start, id)) + id;

    g_roadMap = &data;
    RoadRouteWorld::GetLinks().roadData = [] { return g_roadMap; };
    RoadRoute route;
    route.Init(nullptr);
    for (uint32_t i = 0; i < 4; ++i)
        route.AppendRoad(ids[i]);
    for (uint32_t i = 0; i < records && i < 4; ++i)
        route.AppendRoad(data.segments.Get()[i].id);
    route.StartPosition = start;
    route.EndPosition = end;
    if (!route.Finish())
        dovfuzz::Fail("finish refused loaded road data", __FILE__, __LINE__);
    if (route.RoadCount > RoadRoute::kRoads)
        dovfuzz::Fail("road list overflow", __FILE__, __LINE__);
    sink = sink + route.RoadCount + route.StartLinked + route.EndLinked;
    RoadRouteWorld::ResetLinks();
    g_roadMap = nullptr;
    (void)sink;
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 20);
    constexpr size_t kProbeBytes = 40;
    if (size < kProbeBytes)
        return;
    dovfuzz::Input in(data, kProbeBytes);
    const Vector4 start = {in.Float(), in.Float(), in.Float(), 0.0f};
    const Vector4 end = {in.Float(), in.Float(), in.Float(), 0.0f};
    uint32_t ids[4];
    for (uint32_t& id : ids)
        id = in.U32();
    WorldPayloadResourceType type(Format::RoadMapData, 0, 1, "Fuzz", 7);
    uint8_t* payload = block.Place(data + kProbeBytes, size - kProbeBytes);
    if (payload == nullptr)
        return;
    const uint32_t payloadSize = uint32_t(block.Used());
    const ResourceDeltas bases = {int32_t(block.Address()), 0, 0, 0};
    type.ResolvePointersWithin(bases, payload, payloadSize);
    if (!type.FixUpWithin(payload, payloadSize))
        return;
    Routes(*reinterpret_cast<const RoadMapData*>(payload), start, end, ids);
}

void Put(std::string& s, uint32_t at, uint32_t v)
{
    if (s.size() < at + 4)
        s.resize(at + 4, '\0');
    std::memcpy(&s[at], &v, 4);
}

void PutFloat(std::string& s, uint32_t at, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put(s, at, v);
}

// Three roads 0 -> 1 -> 2 with a ramp hanging off road 0, their two link lists each and two
// points a road; the probe starts on road 0 and ends on road 2.
std::vector<std::string> Seeds()
{
    constexpr uint32_t P = 40;
    constexpr uint32_t kRoads = 4;
    constexpr uint32_t segments = 32;                     // after the 28-byte header, 16-aligned
    constexpr uint32_t lists = segments + kRoads * 48;    // 8 lists of 12 bytes
    constexpr uint32_t indexes = lists + 2 * kRoads * 12; // one u32 per list entry
    constexpr uint32_t points = indexes + 64;             // 2 points of 16 bytes a road
    std::string s(P + points + kRoads * 32, '\0');
    PutFloat(s, 0, 1.0f);
    PutFloat(s, 12, 299.0f);
    Put(s, 24, 11);
    Put(s, 28, 13);
    Put(s, 32, 12);
    Put(s, 36, 999);
    Put(s, P + 12, segments);
    Put(s, P + 16, kRoads);
    Put(s, P + 20, lists);
    Put(s, P + 24, 2 * kRoads);
    // The second list of road r holds road r + 1 (road 0's also the ramp 3); the first road r - 1.
    const uint32_t links[2 * kRoads][2] = {{0, 0}, {1, 3}, {0, 0}, {2, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}};
    const uint32_t counts[2 * kRoads] = {0, 2, 1, 1, 1, 0, 1, 0};
    uint32_t next = indexes;
    for (uint32_t l = 0; l < 2 * kRoads; ++l)
    {
        Put(s, P + lists + l * 12, l);
        Put(s, P + lists + l * 12 + 4, next);
        Put(s, P + lists + l * 12 + 8, counts[l]);
        for (uint32_t k = 0; k < counts[l]; ++k)
        {
            Put(s, P + next, links[l][k]);
            next += 4;
        }
    }
    for (uint32_t r = 0; r < kRoads; ++r)
    {
        const uint32_t at = P + segments + r * 48;
        Put(s, at + 16, 10 + r);
        Put(s, at + 24, points + r * 32);
        s[at + 28] = 2; // points
        const uint16_t first = uint16_t(2 * r), second = uint16_t(2 * r + 1);
        std::memcpy(&s[at + 32], &first, 2);
        std::memcpy(&s[at + 34], &second, 2);
        s[at + 36] = r == 3 ? 4 : 0;
        PutFloat(s, P + points + r * 32, float(r) * 100.0f);
        PutFloat(s, P + points + r * 32 + 16, float(r) * 100.0f + 100.0f);
    }
    std::string flagged = s;
    flagged[P + segments + 37] = 2; // road 0 left out of the scans
    return {s, flagged};
}
} // namespace

DOV_FUZZ_HARNESS(road_routes, Run, Seeds)
