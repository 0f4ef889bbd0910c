#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

class SceneObjectTable;
class SceneShapeStore;
class SegmentQuery;
class VolumeQueryWorkspace;

// One place a candidate's volume was hit.
struct alignas(16) CandidateHit
{
    KoMathVPU::Vector4 point;
    KoMathVPU::Vector4 second;
    uint16_t record; // volume record index
    uint16_t candidate;
    float distance;
    uint32_t zero;
    uint32_t unused;
};
static_assert(sizeof(CandidateHit) == 48);

struct alignas(16) CandidateHitBuffer
{
    static constexpr uint32_t kCapacity = 256;

    CandidateHit hits[kCapacity];
    uint32_t count;

    void Reset() { count = 0; }
    uint32_t Count() const { return count; }
    // False and nothing written when the buffer is full.
    bool Append(const CandidateHit& hit);
};
static_assert(offsetof(CandidateHitBuffer, count) == 12288);

struct CandidateIdList
{
    static constexpr uint32_t kCapacity = 16384;

    uint16_t ids[kCapacity];
    uint32_t count;

    void Reset() { count = 0; }
    uint32_t Count() const { return count; }
    // The index written; kCapacity and nothing written when the list is full.
    uint32_t Append(uint16_t id);
    uint16_t* At(uint32_t i) { return &ids[i]; }
};
static_assert(offsetof(CandidateIdList, count) == 32768);

// The scratch block one contact generation collects candidate hits and indexes in.
struct FineTestBlock
{
    uint32_t valid;
    CandidateHitBuffer hits;
    CandidateIdList ids;

    FineTestBlock() : valid(1)
    {
        hits.count = 0;
        ids.count = 0;
    }
    ~FineTestBlock() { valid &= ~0xFFu; }
    FineTestBlock(const FineTestBlock&) = delete;
    FineTestBlock& operator=(const FineTestBlock&) = delete;
};
static_assert(sizeof(FineTestBlock) == 45104);

// The scene's fine queries against candidate objects: bound to the scene's object table and
// shape store while prepared, with the volume library's overlap-query and segment-query states
// built for (100, 100) at construction.
class SceneQueryContext
{
public:
    static constexpr uint32_t kStateCapacity = 100;

    SceneQueryContext();
    ~SceneQueryContext();
    SceneQueryContext(const SceneQueryContext&) = delete;
    SceneQueryContext& operator=(const SceneQueryContext&) = delete;

    // Binds the tables (steps 0 and 2) and ends prepared; false at any other step.
    bool Prepare(SceneObjectTable* table, SceneShapeStore* store);
    // Ends released; the table pointers stay. False at any other step.
    bool Release();
    bool Shutdown() { return true; }

    uint32_t prepareStep = 0;
    uint32_t releaseStep = 2;
    SceneShapeStore* shapeStore = nullptr;
    SceneObjectTable* objectTable = nullptr;
    // Null when the states' storage could not be had.
    VolumeQueryWorkspace* overlapState = nullptr;
    SegmentQuery* segmentState = nullptr;

private:
    void* m_stateBlock = nullptr;
};
