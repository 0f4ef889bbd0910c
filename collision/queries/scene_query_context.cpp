/*
 * Runs segment and volume queries against the records of a list of candidate objects. Each public
 * query hands a lambda to ForEachCandidateVolume, which goes from candidate to object, record
 * chain, store entry and volume; the lambda then calls RunSegmentQuery or RunOverlapQuery, or
 * walks a mesh directly. Those two reuse one segment state and one overlap state, so results must
 * be read before the next run and one context can't serve two queries at once. Prepare has to bind
 * the table and the store first; without them the walk visits nothing and a query reports no
 * result.
 */
#include "collision/queries/scene_query_context.h"

#include "collision/queries/clustered_mesh.h"
#include "collision/queries/scene_object_table.h"
#include "collision/queries/scene_shape_store.h"
#include "collision/volumes/aggregate_volume.h"
#include "collision/volumes/segment_query.h"
#include "collision/volumes/volume_query_workspace.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace
{
// Rounds up to the next multiple of 16: 17 becomes 32, while 32 stays 32.
size_t Round16(size_t n)
{
    return (n + 15) & ~size_t(15);
}
} // namespace

bool CandidateHitBuffer::Append(const CandidateHit& hit)
{
    // `count` is also the next free index, so this check keeps the write below inside `hits`.
    if (count >= kCapacity)
        return false;
    std::memcpy(&hits[count], &hit, sizeof(CandidateHit));
    ++count;
    return true;
}

uint32_t CandidateIdList::Append(uint16_t id)
{
    if (count >= kCapacity)
        return kCapacity;
    ids[count] = id;
    // Returns the index before the increment. kCapacity can't be a valid index, which is why it
    // can stand for a full list.
    return count++;
}

SceneQueryContext::SceneQueryContext()
{
    // Each size is rounded up so that the second state starts on a 16-byte boundary and the total
    // is a multiple of the alignment, as std::aligned_alloc expects.
    const size_t overlapBytes =
        Round16(VolumeQueryWorkspace::GetMemoryRequirements(kStateCapacity, kStateCapacity).kinds[0].size);
    const size_t segmentBytes =
        Round16(SegmentQuery::GetMemoryRequirements(kStateCapacity, kStateCapacity).kinds[0].size);
    m_stateBlock = std::aligned_alloc(16, overlapBytes + segmentBytes);
    // Both state pointers stay null here, and the two Run functions test for that, so queries then
    // find nothing through the library.
    if (m_stateBlock == nullptr)
        return;
    overlapState = VolumeQueryWorkspace::Create(m_stateBlock, kStateCapacity, kStateCapacity);
    segmentState = SegmentQuery::Create(static_cast<uint8_t*>(m_stateBlock) + overlapBytes, kStateCapacity,
                                        kStateCapacity);
}

SceneQueryContext::~SceneQueryContext()
{
    // Both states live inside this block, so neither may be used or freed on its own after this.
    std::free(m_stateBlock);
}

bool SceneQueryContext::Prepare(SceneObjectTable* table, SceneShapeStore* store)
{
    // A refused call changes nothing: the steps and both pointers keep their values.
    if (prepareStep > 2)
        return false;
    // Step 1 is accepted but keeps the pointers already held; it still ends at step 2.
    if (prepareStep == 0 || prepareStep == 2)
    {
        objectTable = table;
        shapeStore = store;
    }
    prepareStep = 2;
    releaseStep = 0;
    return true;
}

bool SceneQueryContext::Release()
{
    if (releaseStep > 2)
        return false;
    releaseStep = 2;
    // Back to step 0, so the next Prepare binds whatever tables it is given.
    prepareStep = 0;
    return true;
}

// ---- the candidate queries ----

template <class F>
void SceneQueryContext::ForEachCandidateVolume(const uint16_t* candidates, uint32_t count, uint8_t mask,
                                               F&& f)
{
    // Visits records in candidate order, then in chain order. Callers rely on that order: it
    // decides how hits are laid out and which of two equal hits wins.
    if (objectTable == nullptr || shapeStore == nullptr || candidates == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint16_t candidate = candidates[i];
        const SceneObjectEntry* object = objectTable->GetObject(candidate);
        if (object == nullptr)
            continue;
        // A chain never holds more records than the table, so a longer walk is a loop.
        uint32_t steps = 0;
        for (uint32_t r = object->firstRecord;
             r != SceneObjectTable::kNone && steps < SceneObjectTable::kRecords;
             r = objectTable->NextRecord(r), ++steps)
        {
            const SceneVolumeRecord* record = objectTable->GetRecord(r);
            if (record == nullptr)
                break;
            // The record's userWord is the link to its store entry, which holds both the mask byte
            // and the shape number.
            const ShapeStoreEntry* entry = shapeStore->GetEntry(record->userWord);
            // A record that fails here is skipped and the chain goes on, unlike a null record
            // above, which ends it. IsTaken comes before GetShape so that only a shape in use is
            // handed to `f`.
            if (entry == nullptr || (entry->userByte & mask) == 0 || !shapeStore->IsTaken(entry->shape))
                continue;
            const CollisionVolume* volume = shapeStore->GetShape(entry->shape);
            f(candidate, r, *record, volume);
        }
    }
}

template <class F>
void SceneQueryContext::RunSegmentQuery(const CollisionVolume* volume, const Matrix44* transform,
                                        const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& end, F&& f)
{
    if (segmentState == nullptr)
        return;
    // The state is given pointers to these local arrays, so they have to outlive the loop below.
    const CollisionVolume* inputs[1] = {volume};
    const Matrix44* transforms[1] = {transform};
    segmentState->Begin(inputs, transforms, 1, start, end, 0.0f);
    do
    {
        const uint32_t n = segmentState->FindAll();
        // Hits are passed on after each FindAll, before the next pass can reuse `results`.
        for (uint32_t k = 0; k < n; ++k)
            f(segmentState->results[k]);
        // A run that found nothing and did not finish would never finish.
        if (n == 0 && !segmentState->IsFinished())
            break;
    } while (!segmentState->IsFinished());
    // The arrays go out of scope on return; clearing the pointers keeps the long-lived state from
    // referring to them.
    segmentState->inputs = nullptr;
    segmentState->inputTransforms = nullptr;
    segmentState->inputCount = 0;
}

uint32_t SceneQueryContext::RunOverlapQuery(const CollisionVolume* volume, const Matrix44* transform,
                                            const CandidateVolumeQuery& query)
{
    if (overlapState == nullptr)
        return 0;
    // The contacts stay in overlapState->contacts, and the return value says how many to read
    // there. The record's volume goes first, the query's second.
    return overlapState->FindContactsWith(volume, transform, &query.volume, &query.transform, 0.0f);
}

void SceneQueryContext::SegmentAllHits(const CandidateSegmentQuery& query, CandidateHitRange* range,
                                       CandidateHitBuffer* buffer)
{
    range->queryId = query.queryId;
    range->count = 0;
    range->first = nullptr;
    // The buffer may already hold hits of earlier queries; this call's range starts at this index.
    const uint32_t before = buffer->count;
    const __m128 s = KoMathVPU::Load(query.start);
    const __m128 d = _mm_sub_ps(KoMathVPU::Load(query.end), s);
    // The mesh hits' second vector: the segment's reverse direction.
    const KoMathVPU::Vector4 backward = KoMathVPU::ToVector4(
        _mm_mul_ps(_mm_sub_ps(_mm_setzero_ps(), d), KoMathVPU::ReciprocalSqrtRefined(KoMathVPU::Dot3(d, d))));
    ForEachCandidateVolume(
        query.candidates, query.candidateCount, query.mask,
        [&](uint16_t candidate, uint32_t r, const SceneVolumeRecord& record, const CollisionVolume* volume)
        {
            // An aggregate without a mesh falls through to the library query below.
            if (volume->GetTypeId() == kVolumeTypeAggregate)
            {
                if (const ClusteredMesh* mesh = AggregateVolume::GetMesh(volume))
                {
                    WalkMeshSegment(*mesh, query.start, query.end, 0.0f,
                                    [&](const MeshSegmentHit& hit)
                                    {
                                        CandidateHit h{hit.point, backward, uint16_t(r), candidate, hit.t,
                                                       0,         0};
                                        // Passes Append's false back to the walk once the buffer
                                        // is full.
                                        return buffer->Append(h);
                                    });
                    // Ends this record only; the next one is still visited.
                    return;
                }
            }
            RunSegmentQuery(volume, &record.transform, query.start, query.end,
                            [&](const SegmentQueryResult& result)
                            {
                                CandidateHit h{result.hit.point,
                                               result.hit.normal,
                                               uint16_t(r),
                                               candidate,
                                               result.hit.fraction,
                                               0,
                                               0};
                                buffer->Append(h);
                            });
        });
    // Counting from the buffer leaves out refused hits: starting at 255 with two hits found, the
    // range holds 1.
    range->count = buffer->count - before;
    range->first = range->count != 0 ? buffer->At(before) : nullptr;
}

void SceneQueryContext::SegmentClosestHit(const CandidateSegmentQuery& query, ClosestCandidateHit* out)
{
    out->queryId = query.queryId;
    out->found = 0;
    // The largest finite float, so an ordinary fraction replaces it on the first hit.
    float best = std::bit_cast<float>(0x7F7FFFFFu);
    ForEachCandidateVolume(
        query.candidates, query.candidateCount, query.mask,
        [&](uint16_t candidate, uint32_t r, const SceneVolumeRecord& record, const CollisionVolume* volume)
        {
            RunSegmentQuery(volume, &record.transform, query.start, query.end,
                            [&](const SegmentQueryResult& result)
                            {
                                // Written as a negated less-than, so a NaN fraction is rejected
                                // along with equal and larger ones.
                                if (!(result.hit.fraction < best))
                                    return;
                                best = result.hit.fraction;
                                out->found = 1;
                                out->candidate = candidate;
                                out->record = r;
                                out->point = result.hit.point;
                                out->normal = result.hit.normal;
                                out->fraction = best;
                                out->zero = 0;
                            });
        });
}

void SceneQueryContext::VolumeDeepestPenetration(const CandidateVolumeQuery& query, DeepestPenetration* out)
{
    out->queryId = query.queryId;
    out->found = 0;
    // Starting at zero means contacts that merely touch or are apart don't count. Separations of
    // -0.2, then -0.5, give a best of 0.2, then 0.5; `depth` is left unwritten when none
    // qualifies.
    float best = 0.0f;
    ForEachCandidateVolume(
        query.candidates, query.candidateCount, query.mask,
        [&](uint16_t, uint32_t, const SceneVolumeRecord& record, const CollisionVolume* volume)
        {
            const uint32_t n = RunOverlapQuery(volume, &record.transform, query);
            for (uint32_t k = 0; k < n; ++k)
            {
                const PrimitiveContact& contact = overlapState->contacts[k];
                if (contact.pointCount == 0 || !(-contact.separation > best))
                    continue;
                best = -contact.separation;
                out->found = 1;
                out->depth = best;
            }
        });
}

void SceneQueryContext::VolumeOverlapList(const CandidateVolumeQuery& query, CandidateIdRange* out,
                                          CandidateIdList* list)
{
    out->queryId = query.queryId;
    out->count = 0;
    out->first = nullptr;
    const uint32_t before = list->count;
    ForEachCandidateVolume(
        query.candidates, query.candidateCount, query.mask,
        [&](uint16_t candidate, uint32_t, const SceneVolumeRecord& record, const CollisionVolume* volume)
        {
            // Any reported contact is enough here, whereas the depth query also asks for contact
            // points.
            if (RunOverlapQuery(volume, &record.transform, query) != 0)
                list->Append(candidate);
        });
    out->count = list->count - before;
    out->first = out->count != 0 ? list->At(before) : nullptr;
}
