/*
 * Forwards the loader's callbacks for render records to the renderer's record functions, adding
 * the handler's type id so that one class can serve many record types. A record is checked and
 * resolved, then fixed up, perhaps relocated, and at last released. Both handler families take
 * this same path with their arguments in a different order, and the wrapped one also answers size
 * and count queries. The handlers hold no state for a record; whether one was refused is asked
 * through IsRenderRecordRejected.
 */
#include "resource/render_resource_types.h"

#include "render/resources/render_resources.h"

namespace
{
// Stands in for the block sizes when a caller has none, so the entry points without sizes still go
// through the checked path.
const uint32_t kNoSizes[ko::core::MemoryKindCount] = {0, 0, 0, 0};

void Deltas(ResourceDeltas& deltas, const uint32_t oldBases[ko::core::MemoryKindCount],
            const uint32_t newBases[ko::core::MemoryKindCount], uint32_t kind)
{
    BuildRelocationDeltas(deltas, oldBases, newBases, kind);
}
} // namespace

void RenderResourceType::ResolvePointers(const ResourceDeltas& deltas, void* record)
{
    ResolvePointersInBlocks(deltas, record, kNoSizes);
}

void RenderResourceType::ResolvePointersInBlocks(const ResourceDeltas& bases, void* record,
                                                 const uint32_t sizes[ko::core::MemoryKindCount])
{
    CheckAndResolveRenderRecord(GetTypeId(), record, bases, sizes);
}

void RenderResourceType::UnresolvePointers(const ResourceDeltas& deltas, void* record)
{
    // A refused record never had its offsets turned into addresses, so taking the deltas off again
    // would corrupt it.
    if (!IsRenderRecordRejected(record))
        UnresolveRenderRecord(GetTypeId(), record, deltas);
}

bool RenderResourceType::FixUp(void* record)
{
    return FixUpRenderRecord(GetTypeId(), record);
}

void RenderResourceType::RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                                        const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused,
                                        void* record, uint32_t kind,
                                        const uint32_t sizes[ko::core::MemoryKindCount])
{
    (void)unused;
    (void)sizes;
    ResourceDeltas deltas;
    // The pointers are already addresses here, so they need the distance between the old and new
    // bases, not the bases themselves.
    Deltas(deltas, oldBases, newBases, kind);
    RelocateRenderRecord(GetTypeId(), record, deltas);
}

void RenderResourceType::Release(void* record)
{
    ReleaseRenderRecord(GetTypeId(), record);
}

void WrappedRenderResourceType::GetMemoryRequirements(ko::core::MemoryRequirements* out,
                                                      const void* record) const
{
    // A null record leaves with these values in every kind.
    for (ko::core::MemoryRequirements::Pair& kind : out->kinds)
        kind = {0, 1};
    if (record == nullptr)
        return;
    if (m_typeId == kTypeColourCube)
    {
        *out = ColourCubeRequirements(static_cast<const ColourCube*>(record));
        return;
    }
    // Any type id other than the colour cube's is read as a Renderable, so a third wrapped type
    // needs its own branch above.
    const auto* renderable = static_cast<const Renderable*>(record);
    // The stream counts are only reachable once the primitive pointers are addresses.
    if (!(renderable->flags & kRenderableResolved) || IsRenderRecordRejected(record))
    {
        *out = RenderableRequirements(0, nullptr);
        // Counts only the 32-byte header and one 4-byte pointer for each primitive: 3 primitives
        // give 32 + 12 = 44 bytes.
        out->kinds[0].size = 32 + 4u * renderable->primitiveCount;
        return;
    }
    // Takes about 64 KiB of stack. Only the first primitiveCount entries are filled, and the count
    // must not exceed 65535.
    uint8_t streams[65535];
    for (uint32_t i = 0; i < renderable->primitiveCount; ++i)
        streams[i] = renderable->Primitive(i)->streamCount;
    *out = RenderableRequirements(renderable->primitiveCount, streams);
}

void WrappedRenderResourceType::Resolve(void* record, const ResourceDeltas& deltas)
{
    ResolveInBlocks(record, deltas, kNoSizes);
}

void WrappedRenderResourceType::ResolveInBlocks(void* record, const ResourceDeltas& deltas,
                                                const uint32_t sizes[ko::core::MemoryKindCount])
{
    CheckAndResolveRenderRecord(m_typeId, record, deltas, sizes);
}

void WrappedRenderResourceType::Unresolve(void* record, const ResourceDeltas& deltas)
{
    // As in the other family, a refused record still holds offsets and must not be shifted.
    if (!IsRenderRecordRejected(record))
        UnresolveRenderRecord(m_typeId, record, deltas);
}

bool WrappedRenderResourceType::FixUp(void* record)
{
    return FixUpRenderRecord(m_typeId, record);
}

void WrappedRenderResourceType::RelocateWithin(void* record, const uint32_t oldBases[ko::core::MemoryKindCount],
                                               const uint32_t newBases[ko::core::MemoryKindCount],
                                               uint32_t unused, uint32_t kind,
                                               const uint32_t sizes[ko::core::MemoryKindCount])
{
    (void)unused;
    (void)sizes;
    ResourceDeltas deltas;
    Deltas(deltas, oldBases, newBases, kind);
    RelocateRenderRecord(m_typeId, record, deltas);
}

uint32_t WrappedRenderResourceType::GetCount(const void* record) const
{
    // Only a renderable has a count to give; a colour cube or a null record gives 0.
    return m_typeId == kTypeRenderable && record != nullptr
               ? static_cast<const Renderable*>(record)->primitiveCount
               : 0;
}

void WrappedRenderResourceType::Release(void* record)
{
    ReleaseRenderRecord(m_typeId, record);
}
