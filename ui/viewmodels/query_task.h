#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Tasks that gather up to eight query points and step through five states (4 finished): the
// photo and screenshot memory classes and the road-reverb sound manager. Their stepping is the
// view models' own; the appends are the application's (app/members).
struct QueryPoint
{
    float x, y, z;
    uint32_t tag;
    float nearestDistance;
};
static_assert(sizeof(QueryPoint) == 20);

struct QueryPointList
{
    static constexpr uint32_t kCapacity = 8;

    // Writes the next point at the largest finite distance, counts it and returns it; null,
    // changing nothing, when all eight are in use.
    QueryPoint* Append(uint32_t tag, const KoMathVPU::Vector3& position);

    QueryPoint points[kCapacity] = {};
    uint32_t count = 0;
};

class QueryTask
{
public:
    static constexpr uint32_t kFinished = 4;

    virtual void Start(uint32_t argument)
    {
        startArgument = argument;
        Reset();
    }
    virtual void Step()
    {
        if (state < kFinished)
            ++state;
    }
    virtual bool IsFinished() { return state == kFinished; }
    virtual bool IsResultReady() { return state == kFinished; }
    virtual void Reset()
    {
        list.count = 0;
        state = 0;
    }
    virtual QueryPoint* AddPoint(uint32_t tag, const KoMathVPU::Vector3& position);

    QueryPointList list;
    uint32_t startArgument = 0;
    uint32_t state = 0;
};

// One result per reverb query point; the append initialises its last four fields.
struct ReverbQueryResult
{
    float reverb[4]; // the sound manager's own fields
    uint32_t material;
    uint16_t nearSurface;
    uint16_t farSurface;
    uint32_t hits;
};

// The road-reverb sound manager's task: each point also takes a result record, and the append
// answers the record.
class ReverbQueryTask
{
public:
    static constexpr uint32_t kFinished = 4;

    virtual void Start(uint32_t argument)
    {
        startArgument = argument;
        Reset();
    }
    virtual void Step()
    {
        if (state < kFinished)
            ++state;
    }
    virtual bool IsFinished() { return state == kFinished; }
    virtual bool IsResultReady() { return state == kFinished; }
    virtual void Reset()
    {
        list.count = 0;
        resultCount = 0;
        state = 0;
    }
    // Null, changing nothing, when either array is full.
    virtual ReverbQueryResult* AddPoint(uint32_t tag, const KoMathVPU::Vector3& position);

    QueryPointList list;
    uint32_t startArgument = 0;
    uint32_t state = 0;
    ReverbQueryResult results[QueryPointList::kCapacity] = {};
    uint32_t resultCount = 0;
};
