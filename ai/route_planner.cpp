/*
 * Runs one A* search at a time over road segments, shared by the driver records and a small queue
 * of one-off queries. Each Step first follows the existing routes, then starts or continues a
 * record's search, and lets a query start only when no search is running. StartSearch prepares the
 * store and temporary segments for the end nodes, SearchStep expands entries until the frame's
 * budget is passed, and the finished result is turned into a route. The planning flag and the
 * client number tell whose search is in progress, so both must be kept in step.
 */
#include "ai/route_planner.h"

#include <cmath>
#include <cstring>

#include "ai/ai_module.h"
#include "ai/route_follower.h"

// ---- The search store ----------------------------------------------------------------------------

void RouteSearchStore::Reset()
{
    for (int16_t& c : bucketCounts)
        c = 0;
    openCount = 0;
}

int32_t RouteSearchStore::Count() const
{
    int32_t total = 0;
    for (int16_t c : bucketCounts)
        total += c;
    return total;
}

// The low four bits of the id choose the bucket: segment 37 goes to bucket 5, whose entries start
// at 5 * 96 = 480.
int32_t RouteSearchStore::Find(uint16_t segment) const
{
    const int32_t bucket = segment & (kBuckets - 1);
    for (int32_t i = 0; i < bucketCounts[bucket]; ++i)
        if (entries[bucket * kBucketEntries + i].segment == segment)
            return bucket * kBucketEntries + i;
    return -1;
}

int32_t RouteSearchStore::Add(uint16_t segment, int16_t parent, float g, float h)
{
    const int32_t bucket = segment & (kBuckets - 1);
    // Both limits are tested before anything is written, so a refused segment leaves the store
    // unchanged.
    if (bucketCounts[bucket] >= kBucketEntries || openCount >= kOpen)
        return -1;
    // Entries stay at their index for the whole search, which lets parents and the open list refer
    // to them by number.
    const int32_t index = bucket * kBucketEntries + bucketCounts[bucket]++;
    entries[index] = {g, h, parent, segment, 1, 0};
    openList[openCount++] = uint16_t(index);
    return index;
}

// ---- Planner -------------------------------------------------------------------------------------

void RoutePlanner::Construct()
{
    aiData = DovResource::THandle();
    for (AIDriverRecord& r : records)
        r = AIDriverRecord();
    recordCursor = 0;
    queryCount = 0;
    ResetSearch();
}

void RoutePlanner::ResetSearch()
{
    overrideCount = 0;
    virtualCount = 0;
    store.Reset();
    startNode = -1;
    goalNode = -1;
    lastPopped = -1;
    planning = 0;
    client = -1;
}

void RoutePlanner::Bind(const DovResource::THandle& data)
{
    aiData = data;
    // The overrides and node numbers belong to the old graph. Waiting queries stay queued, so one
    // whose search is cut off here is started again from the front of the queue.
    ResetSearch();
}

const AIData* RoutePlanner::GetData() const
{
    return reinterpret_cast<const AIData*>(aiData.GetData());
}

bool RoutePlanner::QueueQuery(const AIQueryRouteCommand& query)
{
    if (queryCount >= kQueries)
        return false;
    queries[queryCount++] = query;
    return true;
}

void RoutePlanner::CompleteQuery(const AIQueryRouteCommand& query, const RoutePath& route)
{
    // The route is written before the request is answered, so it is in place once the answer
    // shows.
    if (query.resultArea != nullptr)
        std::memcpy(&reinterpret_cast<RouteResult*>(query.resultArea)->route, &route, sizeof route);
    AnswerModuleRequest(query.header.status, 0);
}

void RoutePlanner::PopQuery()
{
    for (uint32_t i = 1; i < queryCount; ++i)
        queries[i - 1] = queries[i];
    if (queryCount > 0)
        --queryCount;
}

void RoutePlanner::AbandonPlan(int32_t record)
{
    // The client test protects a search that runs for another record or for a query.
    if (planning != 0 && client == record)
    {
        planning = 0;
        client = -1;
    }
}

const AIRoadSegment* RoutePlanner::LookupSegment(uint16_t id) const
{
    // Searched from the end because a segment shared by start and goal may be overridden twice,
    // and the later copy holds both changes.
    for (uint32_t i = overrideCount; i > 0; --i)
        if (overrides[i - 1].id == id)
            return &overrides[i - 1].segment;
    const AIData* data = GetData();
    return data != nullptr && id < data->sectionCount ? &data->sections.Get()[id] : nullptr;
}

bool RoutePlanner::AddOverride(uint16_t id, const AIRoadSegment& segment)
{
    if (overrideCount >= kOverrides)
        return false;
    overrides[overrideCount++] = {id, segment};
    return true;
}

uint16_t RoutePlanner::MakeVirtualSegment(const AIData& data, uint16_t node)
{
    const AINodeSegments& on = data.nodeInfo.Get()[node];
    const int32_t members = on.segmentCount < 2 ? on.segmentCount : 2;
    // Ids just past the graph's table cannot clash with a real segment: with 500 sections the two
    // virtual ones are 500 and 501.
    const uint16_t id = uint16_t(data.sectionCount + virtualCount);
    AIRoadSegment made = {};
    made.node = node;
    made.neighbourCount = int8_t(members);
    for (int32_t k = 0; k < members; ++k)
    {
        made.neighbours[k] = uint16_t(on.segments[k]);
        made.costs[k] = on.costs[k];
        if (const AIRoadSegment* s = LookupSegment(uint16_t(on.segments[k])))
            made.flags = uint8_t(made.flags | (s->flags & 3));
    }
    // Room for the whole group is checked first, so the list is never left half changed. A start
    // and a goal on two segments each take 3 + 3 = 6 entries, which is exactly kOverrides.
    if (overrideCount + 1 + uint32_t(members) > kOverrides)
        return AINoNode;
    AddOverride(id, made);
    ++virtualCount;
    // Each member leads into the new segment wherever it led to one of the group.
    for (int32_t k = 0; k < members; ++k)
    {
        // Looked up through the overrides, so a segment already changed for the start node keeps
        // that change when the goal node is handled.
        const AIRoadSegment* s = LookupSegment(uint16_t(on.segments[k]));
        if (s == nullptr)
            continue;
        AIRoadSegment copy = *s;
        for (int32_t n = 0; n < copy.neighbourCount && n < 4; ++n)
            for (int32_t m = 0; m < members; ++m)
                if (copy.neighbours[n] == uint16_t(on.segments[m]))
                {
                    // If segments 10 and 11 meet at the node and the new id is 500, segment 10 now
                    // leads to 500 instead of 11, at the node's own cost for segment 10.
                    copy.neighbours[n] = id;
                    copy.costs[n] = on.costs[k];
                }
        AddOverride(uint16_t(on.segments[k]), copy);
    }
    return id;
}

bool RoutePlanner::StartSearch(int32_t searchClient, const float start[3], const float goal[3])
{
    const AIData* data = GetData();
    // Planning stays 0 until everything is ready, so an early return leaves no search running. The
    // client is already set by then, and the callers put it back to -1 on failure.
    planning = 0;
    frames = 0;
    result = 0;
    client = searchClient;
    if (data == nullptr)
        return false;
    const uint16_t s = data->FindNearestNode(nullptr, start[0], start[1], start[2], nullptr, true, false, nullptr);
    const uint16_t g = data->FindNearestNode(nullptr, goal[0], goal[1], goal[2], nullptr, true, false, nullptr);
    startNode = s == AINoNode ? int16_t(-1) : int16_t(s);
    goalNode = g == AINoNode ? int16_t(-1) : int16_t(g);
    if (s == AINoNode || g == AINoNode)
        return false;
    const AINodeSegments& startOn = data->nodeInfo.Get()[s];
    const AINodeSegments& goalOn = data->nodeInfo.Get()[g];
    if (startOn.segmentCount < 1 || goalOn.segmentCount < 1)
        return false;
    const AIRoadNode& goalRoad = *data->Node(g);
    goalPosition[0] = goalRoad.x;
    goalPosition[1] = goalRoad.y;
    goalPosition[2] = goalRoad.z;
    store.Reset();
    overrideCount = 0;
    virtualCount = 0;
    lastPopped = -1;

    uint16_t first = uint16_t(startOn.segments[0]);
    // A node on two segments belongs to neither alone, so the search begins from a virtual segment
    // that leads into both.
    if (startOn.segmentCount >= 2)
        first = MakeVirtualSegment(*data, s);
    if (goalOn.segmentCount >= 2)
        MakeVirtualSegment(*data, g);
    const double dx = double(start[0]) - goalPosition[0], dy = double(start[1]) - goalPosition[1],
                 dz = double(start[2]) - goalPosition[2];
    // The estimate is the straight distance to the goal node divided by 50, so 200 units count as
    // 4.
    const int32_t root = store.Add(first, -1, 0.0f, float(std::sqrt(dx * dx + dy * dy + dz * dz) / kHeuristicScale));
    if (root < 0)
        return false;
    bool sameSet = startOn.segmentCount == goalOn.segmentCount;
    for (int32_t i = 0; sameSet && i < startOn.segmentCount; ++i)
    {
        bool found = false;
        for (int32_t j = 0; j < goalOn.segmentCount; ++j)
            found = found || startOn.segments[i] == goalOn.segments[j];
        sameSet = found;
    }
    // Start and goal share their segments, so there is nothing to cross. The root is the goal and
    // the route gets no segments in between.
    if (s == g || sameSet)
        store.entries[root].goal = 1;
    planning = 1;
    return true;
}

// The limit is on all entries stored so far, open and closed, not on those added in one frame. It
// runs 192, 384, 480, 576 and so on up to 1440 at frame 12; from frame 13 the search runs to its
// end.
int32_t RoutePlanner::Budget(uint32_t frame)
{
    if (frame == 0)
        return 192;
    if (frame == 1)
        return 384;
    if (frame <= 12)
        return 480 + 96 * int32_t(frame - 2);
    return 0;
}

void RoutePlanner::SearchStep()
{
    const AIData* data = GetData();
    if (planning == 0 || data == nullptr)
        return;
    auto withinBudget = [this]
    {
        const int32_t budget = Budget(frames);
        return budget == 0 || store.Count() <= budget;
    };
    while (withinBudget() && result == 0)
    {
        if (store.openCount == 0)
        {
            ++frames;
            planning = 0;
            result = RoutePath::kNoRoute;
            return;
        }
        int32_t best = 0;
        // A linear scan for the lowest g + h. On equal sums the entry earlier in the list wins.
        for (int32_t i = 1; i < store.openCount; ++i)
        {
            const RouteSearchEntry& a = store.entries[store.openList[i]];
            const RouteSearchEntry& b = store.entries[store.openList[best]];
            if (a.g + a.h < b.g + b.h)
                best = i;
        }
        const int32_t index = store.openList[best];
        // The last open entry fills the gap, so the list stays dense but not sorted.
        store.openList[best] = store.openList[--store.openCount];
        RouteSearchEntry& entry = store.entries[index];
        entry.open = 0;
        lastPopped = index;
        // The goal is accepted when it is taken from the list, not when it is first seen, so a
        // cheaper way to it can still replace its parent while it is open.
        if (entry.goal != 0)
        {
            planning = 0;
            result = RoutePath::kFound;
            break;
        }
        const AIRoadSegment* segment = LookupSegment(entry.segment);
        if (segment == nullptr)
            continue;
        for (int32_t i = 0; i < segment->neighbourCount && i < 4; ++i)
        {
            const uint16_t id = segment->neighbours[i];
            const AIRoadSegment* next = LookupSegment(id);
            // A restricted segment can be entered only from another restricted one. A search that
            // starts on one may therefore leave it, but not come back in from an open road.
            if (next == nullptr || (next->IsRestricted() && !segment->IsRestricted()))
                continue;
            const float g = entry.g + segment->costs[i];
            const int32_t known = store.Find(id);
            if (known < 0)
            {
                const AIRoadNode* road = data->Node(next->node);
                float h = 0.0f;
                if (road != nullptr)
                {
                    const float dx = road->x - goalPosition[0], dy = road->y - goalPosition[1],
                                dz = road->z - goalPosition[2];
                    h = std::sqrt(dx * dx + dy * dy + dz * dz) / kHeuristicScale;
                }
                const int32_t added = store.Add(id, int16_t(index), g, h);
                // A full bucket or open list ends the whole search, and lastPopped still names the
                // entry being expanded.
                if (added < 0)
                {
                    planning = 0;
                    result = RoutePath::kExhausted;
                    break;
                }
                if (int32_t(next->node) == goalNode)
                    store.entries[added].goal = 1;
            }
            else if (store.entries[known].open != 0 && store.entries[known].g > g)
            {
                store.entries[known].g = g;
                store.entries[known].parent = int16_t(index);
            }
        }
    }
    ++frames;
}

void RoutePlanner::ExtractRoute(RoutePath& route) const
{
    route.currentNode = startNode;
    route.goalNode = goalNode;
    route.count = 0;
    if (lastPopped < 0)
        return;
    // The segments from the last popped entry back to the root's child, its own left out.
    uint16_t chain[RouteSearchStore::kBuckets * RouteSearchStore::kBucketEntries];
    uint32_t length = 0;
    // Starting at the parent leaves out the goal's entry, and stopping before the root leaves out
    // the start's. Those are the two that may be virtual, with ids RouteLength could not look up.
    int32_t e = store.entries[lastPopped].parent;
    while (e >= 0 && store.entries[e].parent >= 0 && length < sizeof chain / sizeof chain[0])
    {
        chain[length++] = store.entries[e].segment;
        e = store.entries[e].parent;
    }
    // The chain runs backwards, so it is copied from its end. When it is too long, the segments
    // nearest the start are kept.
    for (uint32_t i = length; i > 0 && route.count < RoutePath::kSegments; --i)
        route.segments[route.count++] = chain[i - 1];
}

void RoutePlanner::StoreResult(AIDriverRecord& record) const
{
    RoutePath& route = record.route;
    route.Clear();
    // Must be set before RouteLength, which refuses a route not marked found.
    route.result = result;
    if (result != RoutePath::kNoRoute)
        ExtractRoute(route);
    if (result != RoutePath::kFound)
        return;
    const AIData* data = GetData();
    float length = 0.0f;
    const AIRoadNode* next = nullptr;
    if (data != nullptr && AIRouteFollower::RouteLength(*data, route, length, next))
    {
        record.distanceFromCurrentNode = length;
        record.nextNode = next;
        return;
    }
    // A route that cannot be measured is dropped together with its target, so PlanRecords does not
    // plan it again.
    route.Clear();
    record.hasTarget = 0;
}

void RoutePlanner::FollowRoutes(const AIModule& module)
{
    const AIData* data = GetData();
    const AIModuleLinks& l = module.links;
    if (data == nullptr || l.isCompetitorActive == nullptr || l.getCompetitorRaceCar == nullptr ||
        l.getRaceCar == nullptr)
        return;
    for (AIDriverRecord& r : records)
    {
        if (r.active == 0 || !l.isCompetitorActive(r.competitor))
            continue;
        AIRaceCarView car{};
        if (!l.getRaceCar(l.getCompetitorRaceCar(r.competitor), car))
            continue;
        // These two links are optional; without them the car counts as usable and not in a hard
        // stop.
        if ((l.isCarUsable != nullptr && !l.isCarUsable(r.competitor)) ||
            (l.isInHardStop != nullptr && l.isInHardStop(r.competitor)))
            continue;
        AIRouteFollower::Follow(*data, r, car.position.x, car.position.z);
    }
}

void RoutePlanner::PlanRecords(const AIModule& module)
{
    const AIModuleLinks& l = module.links;
    if (planning == 0)
    {
        for (int32_t k = 0; k < kRecords; ++k)
        {
            // With the cursor at 6 the order is 6, 7, 0 and on to 5, so no record is favoured for
            // long.
            const int32_t index = int32_t((recordCursor + uint32_t(k)) % kRecords);
            AIDriverRecord& r = records[index];
            if (r.active == 0 || r.route.result != RoutePath::kNotPlanned || r.hasTarget == 0)
                continue;
            AIRaceCarView car{};
            if (l.isCompetitorActive == nullptr || !l.isCompetitorActive(r.competitor) ||
                l.getCompetitorRaceCar == nullptr || l.getRaceCar == nullptr ||
                !l.getRaceCar(l.getCompetitorRaceCar(r.competitor), car))
                continue;
            const float from[3] = {car.position.x, car.position.y, car.position.z};
            if (!StartSearch(index, from, r.target))
            {
                r.hasTarget = 0;
                planning = 0;
                client = -1;
            }
            // One start is tried per call, even when it fails. A search that did start gets its
            // first step just below.
            break;
        }
        recordCursor = (recordCursor + 1) % kRecords;
    }
    if (planning != 0 && client >= 0 && client < kRecords)
    {
        SearchStep();
        // Releasing a record does not stop its search, so the result is dropped if the record is
        // inactive by then.
        if (planning == 0 && records[client].active != 0)
            StoreResult(records[client]);
        if (planning == 0)
            client = -1;
    }
}

void RoutePlanner::AnswerQueries()
{
    if (planning != 0 && client == kQueryClient)
    {
        SearchStep();
        if (planning == 0)
        {
            RoutePath route = {};
            route.Clear();
            route.result = result;
            if (result != RoutePath::kNoRoute)
                ExtractRoute(route);
            if (queryCount > 0)
            {
                // The query stays at the front of the queue during its search, so it is answered
                // from there before it is removed.
                CompleteQuery(queries[0], route);
                PopQuery();
            }
            client = -1;
        }
        return;
    }
    // Reached after PlanRecords, so records go first whenever the planner is idle. The new search
    // takes its first step in the next update.
    if (planning == 0 && queryCount > 0 && !StartSearch(kQueryClient, queries[0].start, queries[0].goal))
    {
        // A query whose ends cannot be used is still answered, with a cleared route, so it does
        // not block those behind it.
        RoutePath empty = {};
        empty.Clear();
        CompleteQuery(queries[0], empty);
        PopQuery();
        client = -1;
    }
}

void RoutePlanner::Step(AIModule& module)
{
    FollowRoutes(module);
    PlanRecords(module);
    AnswerQueries();
}

// Takes the first free slot and returns its index, the number that SetTarget and ClearTarget
// expect.
int32_t RoutePlanner::AssignRecord(int32_t competitor)
{
    for (int32_t i = 0; i < kRecords; ++i)
    {
        AIDriverRecord& r = records[i];
        if (r.active != 0)
            continue;
        r.ClearTarget();
        r.active = 1;
        r.competitor = competitor;
        return i;
    }
    return -1;
}

void RoutePlanner::ReleaseRecord(int32_t competitor)
{
    for (AIDriverRecord& r : records)
        if (r.competitor == competitor)
        {
            r.ClearTarget();
            r.competitor = -1;
            r.active = 0;
            return;
        }
}

void RoutePlanner::SetTarget(int32_t record, const float position[3])
{
    AIDriverRecord* r = GetRecord(record);
    if (r == nullptr)
        return;
    r->ClearTarget();
    r->hasTarget = 1;
    r->target[0] = position[0];
    r->target[1] = position[1];
    r->target[2] = position[2];
    // A search still heading for the old target would otherwise store its route under the new one.
    AbandonPlan(record);
}

void RoutePlanner::ClearTarget(int32_t record)
{
    if (AIDriverRecord* r = GetRecord(record))
        r->ClearTarget();
}
