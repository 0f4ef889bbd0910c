/*
 * Builds a route's list of road ids and its length from waypoints. Once Start has set the first
 * leg, each Update runs one step of RunFrame: PostLeg sends a leg to the planner, OnLegDone
 * gathers the roads, end positions and length from its answer, and Finish joins the gathered roads
 * into one chain with FindPath. Roads holds road ids, whereas FindPath and the road map's link
 * lists work with record numbers, so Finish translates between the two. Start keeps the waypoints
 * and roads gathered earlier; Reset drops them.
 */
#include "ui/viewmodels/managers/road_route.h"

#include <cfloat>
#include <cstring>
#include <vector>

#include "ai/route_follower.h"
#include "resource/ai_data.h"
#include "resource/road_data.h"

using KoMathVPU::Vector4;

namespace RoadRouteWorld
{
// The table is created on the first call, so it can be filled at any time, even while other
// statics are being set up.
Links& GetLinks()
{
    static Links links;
    return links;
}

void ResetLinks()
{
    // Overwrites the table in place, so references from GetLinks stay valid and see every link
    // null.
    GetLinks() = Links{};
}
} // namespace RoadRouteWorld

namespace
{
const AIData* RouteAIData()
{
    const RoadRouteWorld::Links& l = RoadRouteWorld::GetLinks();
    return l.aiData != nullptr ? l.aiData() : nullptr;
}

// The square is enough for comparing distances and saves the root; w is left out.
float RouteDistance2(const Vector4& a, const Vector4* p)
{
    const float dx = p->x - a.x, dy = p->y - a.y, dz = p->z - a.z;
    return dx * dx + dy * dy + dz * dz;
}

// The road map's link list `list`: its road numbers and count; false for a list outside the data.
bool RouteLinkList(const RoadMapData& data, int32_t list, const uint32_t*& roads, int32_t& count)
{
    roads = nullptr;
    count = 0;
    if (list < 0 || list >= data.listCount || data.lists.Get() == nullptr)
        return false;
    const RoadMapList& l = data.lists.Get()[list];
    roads = l.segments.Get();
    // A list without entries still counts as found, with a count of 0, so callers can loop without
    // testing the pointer.
    count = roads != nullptr && l.segmentCount > 0 ? l.segmentCount : 0;
    return true;
}

// `road` is a record number, as the link lists hold, not a road id. A list outside the data leaves
// the count at 0 and so holds nothing.
bool RouteListHolds(const RoadMapData& data, int32_t list, uint32_t road)
{
    const uint32_t* roads = nullptr;
    int32_t count = 0;
    RouteLinkList(data, list, roads, count);
    for (int32_t i = 0; i < count; ++i)
        if (roads[i] == road)
            return true;
    return false;
}

// A ring of paths: a push onto a full ring overwrites the oldest; a pop copies the front.
struct RoadPathRing
{
    RoadPath entries[RoadRoute::kSearchQueue];
    uint32_t read = 0;
    uint32_t write = 0;
    uint32_t count = 0;

    void Push(const RoadPath& p)
    {
        entries[write] = p;
        write = (write + 1) % RoadRoute::kSearchQueue;
        // On a full ring read and write are equal, so the entry just overwritten was the oldest
        // and read has to move past it. FindPath stops before it pushes onto a full ring.
        if (count == RoadRoute::kSearchQueue)
            read = (read + 1) % RoadRoute::kSearchQueue;
        else
            ++count;
    }
    bool Pop(RoadPath& out)
    {
        if (count == 0)
            return false;
        out = entries[read];
        read = (read + 1) % RoadRoute::kSearchQueue;
        --count;
        return true;
    }
};
} // namespace

// ---- The base: waypoints and legs --------------------------------------------------------------

void RoadRouteBase::Init(GameLogicModuleData* module)
{
    owner = module;
    Reset();
}

void RoadRouteBase::Reset()
{
    State = kIdle;
    waypointCount = 0;
    LegIndex = -1;
    // Comes last but works in any order, since it looks only at the leg's own status.
    ReleaseLeg();
}

void RoadRouteBase::ReleaseLeg()
{
    // A pending answer will still be written into Leg, and after a Clear it could pass for the
    // next leg's. If the flag is still set after the answer has come, RunFrame clears the leg once
    // more and goes on.
    if (Leg.status.state == RequestStatus::kPending)
        legDraining = 1;
    else
        Leg.Clear();
}

RoadRouteBase::Waypoint* RoadRouteBase::AddWaypoint(uint32_t id, const Vector4& position)
{
    if (waypointCount < 0 || waypointCount >= kWaypoints)
        return nullptr;
    Waypoint& w = waypoints[waypointCount++];
    w = {position.x, position.y, position.z, id, FLT_MAX};
    return &w;
}

bool RoadRouteBase::AddWaypointsFromChallenge(uint32_t challenge)
{
    const RoadRouteWorld::Links& l = RoadRouteWorld::GetLinks();
    if (l.challengeCheckpoints == nullptr || l.triggerPosition == nullptr)
        return false;
    uint32_t ids[kWaypoints] = {};
    const uint32_t listed = l.challengeCheckpoints(challenge, ids, kWaypoints);
    if (listed < 2)
        return false;
    bool added = false;
    // The count may be larger than the array, as the link reports how many checkpoints the
    // challenge lists: with 12 listed, ids holds 8 and the loop stops there.
    for (uint32_t i = 0; i < listed && i < uint32_t(kWaypoints); ++i)
    {
        Vector4 position{};
        if (l.triggerPosition(ids[i], position) && AddWaypoint(ids[i], position) != nullptr)
            added = true;
    }
    return added;
}

void RoadRouteBase::Start()
{
    // The old result has to go before the state changes, or RunFrame would take a finished answer
    // for that of leg 1.
    ReleaseLeg();
    LegIndex = 1;
    State = kRunningLegs;
}

// Needs LegIndex between 1 and waypointCount - 1, which RunFrame checks before the call. Without a
// link the leg's status is unchanged, so RunFrame tries again on the next frame.
void RoadRouteBase::PostLeg()
{
    const Waypoint& a = waypoints[LegIndex - 1];
    const Waypoint& b = waypoints[LegIndex];
    const float from[3] = {a.x, a.y, a.z};
    const float to[3] = {b.x, b.y, b.z};
    const RoadRouteWorld::Links& l = RoadRouteWorld::GetLinks();
    if (l.postRouteRequest != nullptr)
        l.postRouteRequest(Leg, from, to);
}

// ---- The road route ----------------------------------------------------------------------------

void RoadRoute::ClearRoute()
{
    std::memset(Roads, 0, sizeof Roads);
    RoadCount = 0;
    Length = 0.0f;
    HasStart = 0;
    StartLinked = 0;
    EndLinked = 0;
    StartPosition = {0.0f, 0.0f, 0.0f, 0.0f};
    EndPosition = {0.0f, 0.0f, 0.0f, 0.0f};
}

void RoadRoute::Init(GameLogicModuleData* module)
{
    RoadRouteBase::Init(module);
    ClearRoute();
}

void RoadRoute::Reset()
{
    // This Reset hides the base's and does not override it: called through a RoadRouteBase, only
    // the waypoints and the leg would be reset and the roads would stay.
    RoadRouteBase::Reset();
    ClearRoute();
}

// Callers here ignore the result, so a route of more than 128 roads is cut off at its far end.
bool RoadRoute::AppendRoad(uint32_t id)
{
    if (RoadCount >= kRoads)
        return false;
    Roads[RoadCount++] = id;
    return true;
}

bool RoadRoute::HasRoad(uint32_t id) const
{
    for (uint32_t i = 0; i < RoadCount && i < kRoads; ++i)
        if (Roads[i] == id)
            return true;
    return false;
}

// RunFrame calls this only from kStartRequested; Start goes straight to running the legs. Setting
// the count to 0 is enough, as entries beyond it are not read.
void RoadRoute::BeginSearch()
{
    RoadCount = 0;
    HasStart = 0;
    StartPosition = {0.0f, 0.0f, 0.0f, 0.0f};
    EndPosition = {0.0f, 0.0f, 0.0f, 0.0f};
}

void RoadRoute::OnLegDone(const RouteResult& leg, int32_t)
{
    // Without a road graph the leg adds nothing, but RunFrame still moves on to the next one.
    const AIData* data = RouteAIData();
    if (data == nullptr)
        return;
    const RoutePath& path = leg.route;
    auto nodePosition = [&](int16_t node, Vector4& out)
    {
        const AIRoadNode* n = node >= 0 ? data->Node(uint16_t(node)) : nullptr;
        if (n == nullptr)
            return false;
        out = {n->x, n->y, n->z, 0.0f};
        return true;
    };
    // The start is taken once, from the first leg with a usable node. The end is overwritten by
    // every leg that has one, so the last such leg decides it.
    if (HasStart == 0 && nodePosition(path.currentNode, StartPosition))
        HasStart = 1;
    nodePosition(path.goalNode, EndPosition);
    const AIRoadSegment* sections = data->sections.Get();
    const uint32_t count = path.count < RoutePath::kSegments ? path.count : RoutePath::kSegments;
    for (uint32_t i = 0; i < count && sections != nullptr; ++i)
    {
        if (path.segments[i] >= data->sectionCount)
            continue;
        const uint32_t road = sections[path.segments[i]].sectionId;
        // Drops repeats only when they follow each other, also across two legs: sections on roads
        // 5, 5, 7, 5 give 5, 7, 5, so a road driven twice stays in the list twice.
        if (RoadCount > 0 && Roads[RoadCount - 1] == road)
            continue;
        AppendRoad(road);
    }
    float length = 0.0f;
    const AIRoadNode* next = nullptr;
    if (AIRouteFollower::RouteLength(*data, path, length, next))
        Length += length;
}

bool RoadRoute::FindNearestRoad(const RoadMapData& data, const Vector4& position, uint32_t& roadId)
{
    const RoadMapSegment* records = data.segments.Get();
    if (records == nullptr)
        return false;
    bool found = false;
    float best = 0.0f;
    for (int32_t i = 0; i < data.segmentCount; ++i)
    {
        const RoadMapSegment& r = records[i];
        const Vector4* points = r.Points();
        // The test for no points also protects the index pointCount - 1 below.
        if ((r.flags & kNotScanned) != 0 || r.pointCount == 0 || points == nullptr)
            continue;
        // Only the two ends are measured, so a long road passing close by with its middle can lose
        // to a short one that ends nearer.
        const float first = RouteDistance2(position, &points[0]);
        const float last = RouteDistance2(position, &points[r.pointCount - 1]);
        const float d = last < first ? last : first;
        if (!found || d < best)
        {
            found = true;
            best = d;
            roadId = r.id;
        }
    }
    return found;
}

bool RoadRoute::FindEndRoad(const RoadMapData& data, const Vector4& position, uint32_t& roadId) const
{
    const RoadRouteWorld::Links& l = RoadRouteWorld::GetLinks();
    if (l.findRoadAt != nullptr && l.findRoadAt(position, roadId))
        return true;
    return FindNearestRoad(data, position, roadId);
}

// `from` and `to` are record numbers. Equal ones give an empty path, since `from` is marked as
// visited before its links are read.
RoadPath RoadRoute::FindPath(const RoadMapData& data, uint32_t from, uint32_t to)
{
    RoadPath none{};
    const RoadMapSegment* records = data.segments.Get();
    if (records == nullptr || data.segmentCount <= 0 || from >= uint32_t(data.segmentCount))
        return none;
    // Every road the search has left, one flag per record (the search may pass more than 16).
    std::vector<uint8_t> visited(size_t(data.segmentCount), 0);
    RoadPathRing ring;
    RoadPathRing* queue = &ring;
    RoadPath start{};
    start.roads[0] = from;
    start.count = 1;
    queue->Push(start);
    RoadPath result = none;
    bool done = false;
    for (int32_t step = 0; step < kSearchSteps && !done; ++step)
    {
        RoadPath path;
        if (!queue->Pop(path))
            break;
        const uint32_t last = path.roads[path.count - 1];
        // Marked when taken from the queue, not when put in, so a road reached from two neighbours
        // can wait there twice.
        visited[last] = 1;
        const RoadMapSegment& record = records[last];
        for (int32_t side = 0; side < 2 && !done; ++side)
        {
            const uint32_t* links = nullptr;
            int32_t count = 0;
            RouteLinkList(data, record.neighbours[side], links, count);
            for (int32_t k = 0; k < count; ++k)
            {
                const uint32_t next = links[k];
                // The ramp test comes before the comparison with `to`, so a ramp as the goal is
                // never found and the path stays empty.
                if (next >= uint32_t(data.segmentCount) || visited[next] != 0 || records[next].kind == kRampKind)
                    continue;
                // Tested before the length limit, so a path of 8 roads can still arrive. `to`
                // itself is left out: for A, X, B the result is A, X, and Finish adds B with the
                // next pair.
                if (next == to)
                {
                    result = path;
                    done = true;
                    break;
                }
                // A path is never longer than 8 roads: this branch is not followed further.
                if (path.count >= RoadPath::kRoads)
                    continue;
                // A full queue gives up the whole search with an empty path instead of losing the
                // oldest branch.
                if (queue->count == kSearchQueue)
                {
                    done = true;
                    break;
                }
                RoadPath longer = path;
                longer.roads[longer.count++] = next;
                queue->Push(longer);
            }
        }
    }
    return result;
}

bool RoadRoute::Finish()
{
    if (RoadCount < 2)
        return true;
    const RoadRouteWorld::Links& l = RoadRouteWorld::GetLinks();
    const RoadMapData* data = l.roadData != nullptr ? l.roadData() : nullptr;
    // False keeps the state at kFinishing, so this is tried again each frame until the road map is
    // there; nothing has been changed by then.
    if (data == nullptr)
        return false;

    uint32_t startRoad = 0, endRoad = 0;
    const bool haveStart = FindEndRoad(*data, StartPosition, startRoad);
    const bool haveEnd = FindEndRoad(*data, EndPosition, endRoad);

    // The chain: the legs' roads with the start road in front and the end road behind.
    uint32_t chain[kRoads + 2];
    uint32_t links = 0;
    if (haveStart && !HasRoad(startRoad))
        chain[links++] = startRoad;
    for (uint32_t i = 0; i < RoadCount; ++i)
        chain[links++] = Roads[i];
    // Looks through the whole chain, including a start road just put in front, so a route that
    // starts and ends on the same road does not list it twice.
    bool endListed = false;
    for (uint32_t i = 0; i < links; ++i)
        endListed = endListed || chain[i] == endRoad;
    if (haveEnd && !endListed)
        chain[links++] = endRoad;

    // Roads can be rewritten from here on because chain holds a copy of it.
    RoadCount = 0;
    for (uint32_t i = 0; i + 1 < links; ++i)
    {
        const int32_t a = data->FindSegmentIndex(chain[i]);
        const int32_t b = data->FindSegmentIndex(chain[i + 1]);
        RoadPath path{};
        if (a != RoadNotFound && b != RoadNotFound)
            path = FindPath(*data, uint32_t(a), uint32_t(b));
        if (path.count == 0)
        {
            // No bridge: the two roads stay side by side.
            AppendRoad(chain[i]);
            continue;
        }
        // Each pair adds its left road and the bridge, but not its right road. For the chain 10,
        // 20, 30 with road 15 between the first two, the pairs add 10, 15 and then 20, and the
        // last road, 30, follows after the loop.
        for (uint32_t k = 0; k < path.count; ++k)
            AppendRoad(data->segments.Get()[path.roads[k]].id);
    }
    if (links > 0)
        AppendRoad(chain[links - 1]);

    StartLinked = 0;
    EndLinked = 0;
    if (RoadCount >= 2)
    {
        const int32_t first = data->FindSegmentIndex(Roads[0]);
        const int32_t second = data->FindSegmentIndex(Roads[1]);
        const int32_t last = data->FindSegmentIndex(Roads[RoadCount - 1]);
        const int32_t before = data->FindSegmentIndex(Roads[RoadCount - 2]);
        const RoadMapSegment* records = data->segments.Get();
        // A route's start counts as linked when the second road is on side 0 of the first, and its
        // end when the road before is on side 1 of the last.
        if (first != RoadNotFound && second != RoadNotFound)
            StartLinked = RouteListHolds(*data, records[first].neighbours[0], uint32_t(second)) ? 1 : 0;
        if (last != RoadNotFound && before != RoadNotFound)
            EndLinked = RouteListHolds(*data, records[last].neighbours[1], uint32_t(before)) ? 1 : 0;
    }
    return true;
}
