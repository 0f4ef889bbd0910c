#include "ai/route_planner.h"

#include <cstring>

#include "resource/ai_data.h"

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
    startNode = -1;
    goalNode = -1;
    planning = 0;
    client = -1;
    result = 0;
    frames = 0;
}

void RoutePlanner::Bind(const DovResource::THandle& data)
{
    aiData = data;
    ResetSearch();
}

const AIData* RoutePlanner::GetData() const
{
    return reinterpret_cast<const AIData*>(aiData.GetData());
}

bool RoutePlanner::QueueQuery(const RouteQuery& query)
{
    if (queryCount >= kQueries)
        return false;
    queries[queryCount++] = query;
    return true;
}

void RoutePlanner::CompleteQuery(const RouteQuery& query, const AIRoute& route)
{
    RequestStatus* reply = query.header.status;
    if (query.resultArea != nullptr)
        std::memcpy(&reinterpret_cast<AIRouteBlock*>(query.resultArea)->route, &route, sizeof route);
    AnswerModuleRequest(reply, 0);
}

void RoutePlanner::AbandonPlan(int32_t record)
{
    if (planning != 0 && client == record)
    {
        planning = 0;
        client = -1;
    }
}

void RoutePlanner::Step(AIModule& module)
{
    (void)module;
    // No road search yet: a query's search cannot start, so the head of the queue is answered
    // with the empty route, as a failed start is.
    if (planning == 0 && queryCount > 0)
    {
        AIRoute empty = {};
        empty.Clear();
        CompleteQuery(queries[0], empty);
        for (uint32_t i = 1; i < queryCount; ++i)
            queries[i - 1] = queries[i];
        --queryCount;
    }
}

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
    AbandonPlan(record);
}

void RoutePlanner::ClearTarget(int32_t record)
{
    if (AIDriverRecord* r = GetRecord(record))
        r->ClearTarget();
}
