#include "collision/queries/scene_query_context.h"

#include "collision/volumes/segment_query.h"
#include "collision/volumes/volume_query_workspace.h"

#include <cstdlib>
#include <cstring>

namespace
{
size_t Round16(size_t n)
{
    return (n + 15) & ~size_t(15);
}
} // namespace

bool CandidateHitBuffer::Append(const CandidateHit& hit)
{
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
    return count++;
}

SceneQueryContext::SceneQueryContext()
{
    const size_t overlapBytes =
        Round16(VolumeQueryWorkspace::GetMemoryRequirements(kStateCapacity, kStateCapacity).kinds[0].size);
    const size_t segmentBytes =
        Round16(SegmentQuery::GetMemoryRequirements(kStateCapacity, kStateCapacity).kinds[0].size);
    m_stateBlock = std::aligned_alloc(16, overlapBytes + segmentBytes);
    if (m_stateBlock == nullptr)
        return;
    overlapState = VolumeQueryWorkspace::Create(m_stateBlock, kStateCapacity, kStateCapacity);
    segmentState = SegmentQuery::Create(static_cast<uint8_t*>(m_stateBlock) + overlapBytes, kStateCapacity,
                                        kStateCapacity);
}

SceneQueryContext::~SceneQueryContext()
{
    std::free(m_stateBlock);
}

bool SceneQueryContext::Prepare(SceneObjectTable* table, SceneShapeStore* store)
{
    if (prepareStep > 2)
        return false;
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
    prepareStep = 0;
    return true;
}
