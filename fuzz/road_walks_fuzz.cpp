// The road queries over road data and AI road graphs as they arrive in a bundle: the first byte
// picks the payload (even: the road network, odd: the AI graph), 32 bytes of probe follow (a
// position, a heading, a distance, the flags and a junction choice), then the payload in offset
// form. A payload the loader's check accepts is handed to the road manager's lookups and the
// chevron shapes, or to the reset planner's walk and the placement queries, which must end and
// stay inside the data whatever it holds.
#include "fuzz/fuzz_harness.h"
#include "gamelogic/roads/chevron_manager.h"
#include "gamelogic/roads/road_manager.h"
#include "gamelogic/roads/road_placement.h"
#include "gamelogic/roads/road_world.h"
#include "gamelogic/roads/vehicle_reset_planner.h"
#include "resource/ai_data.h"
#include "resource/road_data.h"
#include "resource/world_payload_types.h"

#include <cstring>

namespace
{
using KoMathVPU::Vector4;
using WorldPayload::Format;

// Holds the graph for the aiData link, whose lambda captures nothing and so reads it from static
// storage. It is set only while Graph runs.
const AIData* g_graph = nullptr;

// Run fills this from exactly 32 bytes: 12 of position, 8 of heading, 4 of distance, 4 of flags, 2
// of junction and 1 for each link. A field added here must be matched in kProbeBytes and in both
// seeds.
struct Probe
{
    Vector4 position{};
    Vector4 heading{};
    float distance = 0.0f;
    // Read in several ways: as road and junction ids in RoadNetwork, and in Graph both whole, by
    // ProjectAlongRoad, and bit by bit, for the route request.
    uint32_t flags = 0;
    uint16_t junction = 0;
    // Signed, so negative links reach the overrides; 0xFF in the input becomes -1.
    int8_t linkA = 0, linkB = 0;
};

// The payload must already be resolved and accepted by FixUpWithin, because the lanes and points
// are followed as pointers here.
void RoadNetwork(const uint8_t* payload, uint32_t size, const Probe& probe)
{
    // Volatile, so the compiler cannot drop the queries as having unused results.
    volatile uint32_t sink = 0;
    RoadManager roads;
    roads.dataOverride = reinterpret_cast<const RoadNetworkData*>(payload);
    roads.dataOverrideBytes = size;
    int32_t segment = 0, point = 0;
    sink = sink + uint32_t(roads.FindRoad(probe.position, &segment, &point));
    // Every point of the first roads, and just beside it.
    for (int32_t r = 0; r < roads.GetRoadCount() && r < 4; ++r)
    {
        const RoadRecord& road = *roads.GetRoad(r);
        for (int32_t s = 0; s < road.laneCount && s < 4; ++s)
        {
            const RoadSegment& lane = road.lanes.Get()[s];
            const RoadPoint* points = lane.Points();
            // The three caps hold the work to 4 x 4 x 8 = 128 points, however large the counts in
            // the payload are.
            for (int32_t p = 0; points != nullptr && p < int32_t(lane.pointCount) && p < 8; ++p)
            {
                const Vector4 at = {points[p].x + 0.5f, points[p].y, points[p].z + 0.5f, 1.0f};
                sink = sink + uint32_t(roads.FindRoad(at, &segment, &point));
                // The index also reaches the lane's last point, which has no point after it: 2 in
                // a lane of three.
                sink = sink + uint32_t(RoadManager::IsWithinSpan(at, lane, p));
            }
        }
        sink = sink + roads.GetRoadSpeechHandle(road).offset;
    }
    sink = sink + roads.CountShortcuts(false);
    ChevronManager chevrons;
    chevrons.Init(nullptr);
    chevrons.roads = &roads;
    // Three ids give nine ordered pairs below, including a road paired with itself. The second id
    // wraps to 0 when flags is 0xFFFFFFFF.
    const uint32_t ids[3] = {probe.flags, probe.flags + 1, uint32_t(probe.junction)};
    for (uint32_t a : ids)
        for (uint32_t b : ids)
            chevrons.AddChevronsBetweenRoads(a, b, probe.distance);
    chevrons.AddBackstop(ids[0], true, true);
    chevrons.AddRestrictedRoadSection(ids[2], true, false);
    sink = sink + uint32_t(roads.FindJunctionById(int32_t(probe.flags)) != nullptr);
    (void)sink;
}

// Publishes the payload through the global link, runs the planner and placement queries against
// it, then takes the link down. An early return added here would have to do the same, or the link
// would outlast the run and name a block that the next input overwrites.
void Graph(const uint8_t* payload, const Probe& probe)
{
    volatile uint32_t sink = 0;
    g_graph = reinterpret_cast<const AIData*>(payload);
    RoadWorld::GetLinks().aiData = [] { return g_graph; };
    ChevronManager chevrons;
    chevrons.Init(nullptr);
    chevrons.overrides.Append(probe.junction, probe.linkA, probe.linkB);
    // A second override on the next junction number, with the links swapped; 65535 wraps to 0.
    chevrons.overrides.Append(uint16_t(probe.junction + 1), probe.linkB, probe.linkA);
    VehicleResetPlanner planner;
    planner.Init(nullptr);
    planner.chevrons = &chevrons;
    // Zeroed so that reading out.x below is defined even if the projection writes nothing.
    Vector4 out{}, direction{};
    planner.ProjectAlongRoad(0, probe.flags, probe.position, probe.heading, probe.distance, out, direction);
    sink = sink + uint32_t(out.x > 0.0f);
    uint16_t a = 0, b = 0;
    if (planner.FindNearestRoadSegment(probe.position, probe.heading, a, b, 3.0f))
        sink = sink + planner.NextRoadNode(a, b, probe.heading);
    const uint32_t nodes = g_graph->nodeCount < 16 ? g_graph->nodeCount : 16;
    for (uint32_t n = 0; n < nodes; ++n)
    {
        // Neighbours by number need not be linked, and the last pair can name a node past the end:
        // three nodes give (0,1), (1,2) and (2,3).
        sink = sink + planner.NextRoadNode(uint16_t(n), uint16_t(n + 1), probe.heading);
        sink = sink + planner.FindJunctionOverride(uint16_t(n), uint16_t(n + 1));
    }
    RoadPlacementQueries queries;
    queries.chevrons = &chevrons;
    RoadPlacementQueries::RouteRequest request;
    // The low five bits each switch one option. The seed's 0x46 sets bits 1 and 2 here, so it asks
    // for straight and wide only.
    request.preferEventRoute = (probe.flags & 1) != 0;
    request.requireStraight = (probe.flags & 2) != 0;
    request.requireWide = (probe.flags & 4) != 0;
    request.useLeftEdge = (probe.flags & 8) != 0;
    request.requireSpan = (probe.flags & 16) != 0;
    float edge = 0.0f, span = 0.0f;
    sink = sink + uint32_t(queries.GetPositionAlongRoute(probe.position, probe.heading, probe.distance, request, out,
                                                         &direction, &edge, &span));
    sink = sink + uint32_t(queries.WalkAlongRoad(probe.position, probe.heading, probe.distance, &out, &direction));
    // The route fencing over the graph's own segments, with no road data to find.
    RoadManager roads;
    chevrons.roads = &roads;
    // Built by hand rather than by a route search, so its segments may lie outside the graph: a
    // linkA of -1 becomes 65535.
    RoutePath route{};
    route.Clear();
    route.result = RoutePath::kFound;
    route.count = 3;
    route.segments[0] = probe.junction;
    route.segments[1] = uint16_t(probe.linkA);
    route.segments[2] = uint16_t(probe.linkB);
    chevrons.PlaceRouteChevrons(*g_graph, route);
    // Reset before the pointer is cleared, so the lambda is never installed while g_graph is null.
    RoadWorld::ResetLinks();
    g_graph = nullptr;
    (void)sink;
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 20);
    constexpr size_t kProbeBytes = 32;
    if (size < 1 + kProbeBytes)
        return;
    const bool graph = (data[0] & 1) != 0;
    Probe probe;
    dovfuzz::Input in(data + 1, kProbeBytes);
    // Braced initialisers evaluate left to right, which keeps the input reads in x, y, z order.
    probe.position = {in.Float(), in.Float(), in.Float(), 1.0f};
    probe.heading = {in.Float(), 0.0f, in.Float(), 0.0f};
    probe.distance = in.Float();
    probe.flags = in.U32();
    probe.junction = in.U16();
    probe.linkA = int8_t(in.U8());
    probe.linkB = int8_t(in.U8());
    const Format format = graph ? Format::AIData : Format::RoadNetworkData;
    WorldPayloadResourceType type(format, 0, 1, "Fuzz", 7);
    uint8_t* payload = block.Place(data + 1 + kProbeBytes, size - 1 - kProbeBytes);
    if (payload == nullptr)
        return;
    // The size comes from the block, so the checks below are bounded by the bytes actually placed.
    const uint32_t payloadSize = uint32_t(block.Used());
    const ResourceDeltas bases = {int32_t(block.Address()), 0, 0, 0};
    // Offsets become addresses first, then the fix-up decides whether the payload is usable. The
    // base fits 32 bits because the block is in low memory.
    type.ResolvePointersWithin(bases, payload, payloadSize);
    if (!type.FixUpWithin(payload, payloadSize))
        return;
    if (graph)
        Graph(payload, probe);
    else
        RoadNetwork(payload, payloadSize, probe);
}

void Put(std::string& s, uint32_t at, uint32_t v)
{
    if (s.size() < at + 4)
        s.resize(at + 4, '\0');
    // Copied bytewise because the payload starts at the odd offset 33, which leaves its words
    // unaligned in the string.
    std::memcpy(&s[at], &v, 4);
}

void PutFloat(std::string& s, uint32_t at, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put(s, at, v);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    constexpr uint32_t P = 1 + 32; // where the payload starts
    {
        // A road of one lane of three points along +z, probed on its middle, and one junction.
        std::string s(P + 20 + 48 + 32 + 96 + 24, '\0');
        s[0] = 0;
        PutFloat(s, 1, 0.0f);
        PutFloat(s, 5, 0.0f);
        PutFloat(s, 9, 30.0f);
        PutFloat(s, 13, 0.0f);
        PutFloat(s, 17, 1.0f);
        PutFloat(s, 21, 1.0f);
        Put(s, 25, 500);
        // Payload layout: header 0, road 20, lane 68, points 100, junction 196, end 220. Moving
        // one part means changing the offsets that name it.
        Put(s, P + 4, 20);
        Put(s, P + 8, 196);
        Put(s, P + 12, 1);
        Put(s, P + 16, 1);
        const uint32_t road = P + 20;
        PutFloat(s, road + 0, -50.0f);
        PutFloat(s, road + 4, -50.0f);
        PutFloat(s, road + 8, 50.0f);
        PutFloat(s, road + 12, 100.0f);
        Put(s, road + 40, 68);
        s[road + 44] = 1;
        s[road + 46] = 3;
        const uint32_t lane = road + 48;
        PutFloat(s, lane + 0, -50.0f);
        PutFloat(s, lane + 4, -50.0f);
        PutFloat(s, lane + 8, 50.0f);
        PutFloat(s, lane + 12, 100.0f);
        Put(s, lane + 16, 500);
        Put(s, lane + 20, 100);
        Put(s, lane + 24, 3);
        for (uint32_t p = 0; p < 3; ++p)
        {
            const uint32_t at = lane + 32 + p * 32;
            // Points at z 10, 50 and 90, so the probe at z 30 falls midway along the first span.
            PutFloat(s, at + 8, 10.0f + 40.0f * float(p));
            PutFloat(s, at + 12, 5.0f);
            PutFloat(s, at + 24, 40.0f);
        }
        const uint32_t junction = lane + 32 + 96;
        Put(s, junction, 7);
        Put(s, junction + 4, 500);
        s[junction + 20] = 1;
        seeds.push_back(s);
    }
    {
        // A chain of three nodes over a 2 x 1 grid, probed beside its middle node, 30 m on.
        std::string s(P + 56 + 120 + 8 + 36 + 48, '\0');
        s[0] = 1;
        PutFloat(s, 1, 9.0f);
        PutFloat(s, 5, 0.0f);
        PutFloat(s, 9, 1.0f);
        PutFloat(s, 13, 1.0f);
        PutFloat(s, 17, 0.0f);
        // From x 9 heading along +x, 30 units run well past the last node at x 14, so the walk
        // meets the end of the chain.
        PutFloat(s, 21, 30.0f);
        Put(s, 25, 0x46);
        // Payload layout: header 0, three 40-byte nodes 56, two grid cells 176, a 36-byte record
        // 184, three 16-byte records 220, end 268.
        Put(s, P + 4, 56);
        Put(s, P + 8, 176);
        Put(s, P + 12, 3);
        Put(s, P + 16, 2);
        Put(s, P + 20, 1);
        Put(s, P + 32, 0x41200000); // 10.0
        Put(s, P + 36, 0x41200000);
        Put(s, P + 40, 184);
        Put(s, P + 44, 220);
        Put(s, P + 48, 1);
        Put(s, P + 52, 3);
        const int16_t links[3][2] = {{1, 0}, {0, 2}, {1, 0}};
        const float xs[3] = {2, 8, 14};
        for (uint32_t n = 0; n < 3; ++n)
        {
            std::memcpy(&s[P + 56 + n * 40], links[n], 4);
            std::memcpy(&s[P + 56 + n * 40 + 8], &xs[n], 4);
            PutFloat(s, P + 56 + n * 40 + 24, 1.0f);
            PutFloat(s, P + 56 + n * 40 + 28, 6.0f);
            PutFloat(s, P + 56 + n * 40 + 32, 4.0f);
            // The middle node has two links and the end nodes one, so the second 0 in an end
            // node's pair is only filler.
            s[P + 56 + n * 40 + 36] = char(n == 1 ? 2 : 1);
        }
        // The low half is the count and the high half the first node. Nodes at x 2 and 8 share
        // cell 0, and the one at 14 falls in cell 1.
        Put(s, P + 176, 0x00000002); // cell 0: two nodes from 0
        Put(s, P + 180, 0x00020001); // cell 1: one node from 2
        Put(s, P + 184 + 24, 77);
        s[P + 220 + 16 + 12] = 1; // node 1 has section 0
        seeds.push_back(s);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(road_walks, Run, Seeds)
