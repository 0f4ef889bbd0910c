#pragma once
#include <cstdint>

#include "ai/ai_commands.h"
#include "ai/ai_driver_record.h"
#include "resource/loader/resource_handle.h"

class AIModule;
struct AIData;

// A route query as it was posted.
using RouteQuery = AIQueryRouteCommand;

// Plans road routes for the eight route records and answers the one-off route queries, one at a
// time. The road search is still to come: for now no search ever starts, so records keep result 0
// and each query is answered, one per step in posting order, with an empty route.
class RoutePlanner
{
public:
    static constexpr int32_t kRecords = 8;
    static constexpr uint32_t kQueries = 4;
    static constexpr int32_t kQueryClient = 8;

    void Construct();
    // The graph to search; the search state is reset.
    void Bind(const DovResource::THandle& data);
    void ResetSearch();
    const AIData* GetData() const;

    // Appended to the queue; false when four are waiting.
    bool QueueQuery(const RouteQuery& query);
    // Answers a query: the route copied behind its reply, then result 0 and state 3.
    static void CompleteQuery(const RouteQuery& query, const AIRoute& route);
    // A plan in progress for that record is dropped without a result.
    void AbandonPlan(int32_t record);
    // Once per AI update, also while the clock is stopped: follows the records' routes, plans,
    // and answers queries.
    void Step(AIModule& module);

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
    uint32_t result = 0;
    uint32_t frames = 0;
    int16_t startNode = -1;
    int16_t goalNode = -1;
    int32_t client = -1;
    uint8_t planning = 0;
    AIDriverRecord records[kRecords];
    uint32_t recordCursor = 0;
    RouteQuery queries[kQueries] = {};
    uint32_t queryCount = 0;
};
