#pragma once
#include <cstdint>

#include "collision/volumes/aggregate_volume.h"
#include "core/memory/memory_requirements.h"

// One hit of a segment query.
struct alignas(16) SegmentQueryResult
{
    SegmentHit hit; // its volume is the input consumed last when the hit was found
    const CollisionVolume* volume;
    const Matrix44* transform; // points at transformCopy, or null
    Matrix44 transformCopy;
    uint32_t tag;
};

// A segment (optionally swept by a radius) cast against a list of volumes, aggregates expanded
// into their members. Resumable: when the results fill, the caller takes them and calls again
// until IsFinished. The header and its arrays live in one block; nothing is allocated.
class alignas(16) SegmentQuery
{
public:
    // Room the aggregate contents may use while they expand.
    static constexpr uint32_t kWorkspaceBytes = 10368;

    // Kind 0 only: the header, aggregateCapacity stack entries and, per result, a candidate, a
    // transient volume and a result, then the workspace.
    static ko::core::MemoryRequirements GetMemoryRequirements(uint32_t aggregateCapacity, uint32_t resultCapacity);
    void Layout(uint32_t aggregateCapacity, uint32_t candidateCapacity, uint32_t resultCapacity);
    // Lays a query out in the block (sized by GetMemoryRequirements) with `capacity` candidates and
    // results; null and nothing written when there is no block.
    static SegmentQuery* Create(void* block, uint32_t aggregateCapacity, uint32_t capacity);

    // The caller's start: inputs, cursor 0, empty stacks, no current entry, no results, the
    // segment, nearest fraction 1, mode 0, tag and flag 0.
    void Begin(const CollisionVolume* const* inputList, const Matrix44* const* transforms, uint32_t count,
               const Vector4& segmentStart, const Vector4& segmentEnd, float sweep);

    // Mode 0, every result slot; the number of results of this run.
    uint32_t FindAll();
    // Mode 1, one result; the results when one was found, else null.
    SegmentQueryResult* FindNearest();
    // Mode 2, runs of up to five results until finished; the nearest hit of all runs ends up in
    // slot 0 (result count 1). Null when nothing was hit.
    SegmentQueryResult* FindNearestOverRuns();
    uint32_t Run();

    // An aggregate goes to the stack, anything else to the candidates; false when that is full.
    bool AddVolume(const CollisionVolume* volume, const Matrix44* transform, uint32_t tag, uint8_t flag);
    bool PushCandidate(const CollisionVolume* volume, const Matrix44* transform, uint32_t tag, uint8_t flag);
    // IntersectSegment of one enabled volume; false for a disabled one.
    static bool TestVolume(const CollisionVolume* volume, const Vector4& start, const Vector4& end,
                           const Matrix44* transform, SegmentHit* hit, float inflate);
    // Every input consumed, no current entry, no stacked aggregate and no candidate left.
    bool IsFinished() const;

    const CollisionVolume* const* inputs;
    const Matrix44* const* inputTransforms; // may be null
    uint32_t inputCount;
    uint32_t cursor;
    SegmentQueryResult* results;
    uint32_t resultCount;
    uint32_t resultLimit;
    uint32_t resultCapacity;
    Vector4 start;
    Vector4 end;
    float inflate;
    GatheredVolume* stack;
    GatheredVolume current; // volume null when there is none
    uint32_t stackCount;
    uint32_t stackCapacity;
    GatheredVolume* candidates;
    uint32_t candidateCount;
    uint32_t candidateCapacity;
    CollisionVolume* transientVolumes;
    uint32_t transientCount;
    uint32_t transientCapacity;
    uint32_t resume[2]; // the aggregate contents' own, cleared whenever an aggregate finishes
    float nearestFraction;
    uint32_t mode; // 0 all hits; otherwise every hit lowers nearestFraction
    uint32_t currentTag;
    uint8_t currentFlag;
    void* workspace;
};
