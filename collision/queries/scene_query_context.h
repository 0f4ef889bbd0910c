#pragma once
#include <cstddef>
#include <cstdint>

#include "collision/volumes/collision_volume.h"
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
    CandidateHit* At(uint32_t i) { return &hits[i]; }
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

// A segment against the candidates the partition found: records whose collision mask shares a
// bit with `mask` are tested.
struct alignas(16) CandidateSegmentQuery
{
    KoMathVPU::Vector4 start;
    KoMathVPU::Vector4 end;
    uint32_t queryId;
    const uint16_t* candidates;
    uint16_t candidateCount;
    uint8_t mask;
};

// A volume (placed by its transform) against the candidates.
struct alignas(16) CandidateVolumeQuery
{
    Matrix44 transform;
    CollisionVolume volume;
    uint8_t unread[32];
    uint32_t queryId;
    const uint16_t* candidates;
    uint16_t candidateCount;
    uint8_t mask;
};

// What one call appended: its hits are consecutive from `first` (null when none).
struct CandidateHitRange
{
    uint32_t queryId;
    uint32_t count;
    CandidateHit* first;
};

// The same for the candidate index list.
struct CandidateIdRange
{
    uint32_t queryId;
    uint32_t count;
    uint16_t* first;
};

struct alignas(16) ClosestCandidateHit
{
    uint32_t queryId;
    uint32_t record;
    uint8_t unused[8];
    KoMathVPU::Vector4 point;
    KoMathVPU::Vector4 normal;
    float fraction;
    uint16_t candidate;
    uint32_t zero;
    uint8_t found;
};

struct DeepestPenetration
{
    uint32_t queryId;
    float depth; // positive
    uint8_t found;
};
static_assert(sizeof(DeepestPenetration) == 12);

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

    // The fine tests behind the partition's candidate lists. Every record of every candidate is
    // visited up to its chain's end or a record not in use; a record is tested when the query's
    // mask shares a bit with its collision mask and it has a stored volume. Hit fractions are
    // along the query segment for library and mesh hits alike.

    // Every hit appended to the buffer (a type 6 volume with a mesh is walked directly, with
    // fattening 0); appending stops when the buffer is full and the range counts what is stored.
    void SegmentAllHits(const CandidateSegmentQuery& query, CandidateHitRange* range,
                        CandidateHitBuffer* buffer);
    // The hit with the smallest fraction; an equal fraction keeps the earlier hit.
    void SegmentClosestHit(const CandidateSegmentQuery& query, ClosestCandidateHit* out);
    // The largest depth (minus the signed distance) of any contact with points.
    void VolumeDeepestPenetration(const CandidateVolumeQuery& query, DeepestPenetration* out);
    // A candidate is listed once per record it overlaps; listing stops when the list is full.
    void VolumeOverlapList(const CandidateVolumeQuery& query, CandidateIdRange* out, CandidateIdList* list);

    uint32_t prepareStep = 0;
    uint32_t releaseStep = 2;
    SceneShapeStore* shapeStore = nullptr;
    SceneObjectTable* objectTable = nullptr;
    // Null when the states' storage could not be had.
    VolumeQueryWorkspace* overlapState = nullptr;
    SegmentQuery* segmentState = nullptr;

private:
    // f(candidate, record index, record, volume) for every record the query may test.
    template <class F>
    void ForEachCandidateVolume(const uint16_t* candidates, uint32_t count, uint8_t mask, F&& f);
    // The library's segment query over one record's volume, run to its end; f(result) per hit.
    template <class F>
    void RunSegmentQuery(const CollisionVolume* volume, const Matrix44* transform,
                         const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& end, F&& f);
    // The library's overlap query of the query volume against one record's volume; the number
    // of results.
    uint32_t RunOverlapQuery(const CollisionVolume* volume, const Matrix44* transform,
                             const CandidateVolumeQuery& query);

    void* m_stateBlock = nullptr;
};
