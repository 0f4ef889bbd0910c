#pragma once
#include <cstdint>

#include "ai/ai_commands.h"
#include "ai/ai_driver_record.h"
#include "resource/ai_data.h"
#include "resource/loader/resource_handle.h"

class AIModule;

// One entry of a search: its costs, where it came from, its segment and its state.
struct RouteSearchEntry
{
    float g;
    float h;
    int16_t parent; // entry index, -1 for the root
    uint16_t segment;
    uint8_t open;
    uint8_t goal;
};

// The open and closed sets of one search: sixteen buckets of 96 entries by segment id, and the
// open entries' indexes.
struct RouteSearchStore
{
    static constexpr int32_t kBuckets = 16;
    static constexpr int32_t kBucketEntries = 96;
    static constexpr int32_t kOpen = 128;

    RouteSearchEntry entries[kBuckets * kBucketEntries];
    uint16_t openList[kOpen];
    int16_t bucketCounts[kBuckets];
    int16_t openCount;

    void Reset();
    int32_t Count() const;
    // The entry of the segment, -1 for none.
    int32_t Find(uint16_t segment) const;
    // -1 when the segment's bucket or the open list is full.
    int32_t Add(uint16_t segment, int16_t parent, float g, float h);
};

// A segment of the current search that stands beside or over the graph's.
struct RouteOverrideSegment
{
    uint16_t id;
    AIRoadSegment segment;
};

// Plans road routes for the eight route records and answers the one-off route queries, one A*
// search at a time, spread over frames with a growing budget of entries per frame.
class RoutePlanner
{
public:
    static constexpr int32_t kRecords = 8;
    static constexpr uint32_t kQueries = 4;
    static constexpr int32_t kQueryClient = 8;
    static constexpr uint32_t kOverrides = 6;
    static constexpr float kHeuristicScale = 50.0f;
    static constexpr uint32_t kRunning = 0;

    void Construct();
    // The graph to search; the search state is reset.
    void Bind(const DovResource::THandle& data);
    void ResetSearch();
    const AIData* GetData() const;

    // Appended to the queue; false when four are waiting.
    bool QueueQuery(const AIQueryRouteCommand& query);
    // Answers a query: the route copied behind its reply, then result 0 and state 3.
    static void CompleteQuery(const AIQueryRouteCommand& query, const RoutePath& route);
    // A plan in progress for that record is dropped without a result.
    void AbandonPlan(int32_t record);
    // Once per AI update, also while the clock is stopped: follows the records' routes, plans
    // for the records and answers the queries.
    void Step(AIModule& module);

    // Starts a search for the client from start to goal; false when either end has no node
    // near it or its node lies on no segment.
    bool StartSearch(int32_t searchClient, const float start[3], const float goal[3]);
    // One frame of the search.
    void SearchStep();
    // The entries allowed in the store in the search's current frame; 0 for no limit.
    static int32_t Budget(uint32_t frame);
    // The route of the search's result: nodes and the segments between the start and the entry
    // taken last.
    void ExtractRoute(RoutePath& route) const;
    // The search's result stored into a record, with the route's length and next node.
    void StoreResult(AIDriverRecord& record) const;
    // The override with the id (the last added wins), else the graph's segment; null for none.
    const AIRoadSegment* LookupSegment(uint16_t id) const;

    // Record operations of the inbox; -1 when all eight are taken.
    int32_t AssignRecord(int32_t competitor);
    void ReleaseRecord(int32_t competitor);
    void SetTarget(int32_t record, const float position[3]);
    void ClearTarget(int32_t record);
    AIDriverRecord* GetRecord(int32_t record) { return record >= 0 && record < kRecords ? &records[record] : nullptr; }
    const AIDriverRecord* GetRecord(int32_t record) const
    {
        return record >= 0 && record < kRecords ? &records[record] : nullptr;
    }

    DovResource::THandle aiData;
    RouteOverrideSegment overrides[kOverrides] = {};
    uint32_t overrideCount = 0;
    uint32_t virtualCount = 0;
    RouteSearchStore store = {};
    float goalPosition[3] = {};
    int32_t lastPopped = -1;
    uint32_t result = 0;
    uint32_t frames = 0;
    int16_t startNode = -1;
    int16_t goalNode = -1;
    int32_t client = -1;
    uint8_t planning = 0;
    AIDriverRecord records[kRecords];
    uint32_t recordCursor = 0;
    AIQueryRouteCommand queries[kQueries] = {};
    uint32_t queryCount = 0;

private:
    // A segment for a node on two or more segments, linked to all of them; its id, or 0xFFFF
    // when the override list is full.
    uint16_t MakeVirtualSegment(const AIData& data, uint16_t node);
    bool AddOverride(uint16_t id, const AIRoadSegment& segment);
    void PopQuery();
    void FollowRoutes(const AIModule& module);
    void PlanRecords(const AIModule& module);
    void AnswerQueries();
};
