#pragma once
#include <cstdint>

#include "resource/resource_type.h"

// The handlers of the render types bundles carry: each checks a record against its blocks before
// resolving it, builds its device objects at fix-up, moves only its pointers when relocated and
// gives everything back at release. The record work itself is the renderer's.
class RenderResourceType : public ResourceType
{
public:
    RenderResourceType(uint32_t typeId, const char* name, uint32_t memoryCategory)
    {
        SetInfo(typeId, 1, name, memoryCategory);
    }

    // Without the block sizes nothing can be checked: the record is refused.
    void ResolvePointers(const ResourceDeltas& deltas, void* record) override;
    void ResolvePointersInBlocks(const ResourceDeltas& bases, void* record,
                                 const uint32_t sizes[ko::core::MemoryKindCount]) override;
    void UnresolvePointers(const ResourceDeltas& deltas, void* record) override;
    bool FixUp(void* record) override;
    // A move adds the distance to what the load accepted; a refused record stays as it is.
    void RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                        const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, void* record,
                        uint32_t kind, const uint32_t sizes[ko::core::MemoryKindCount]) override;
    void Release(void* record) override;
};
static_assert(sizeof(RenderResourceType) == sizeof(ResourceType));

// The two render types of the older handler family.
class WrappedRenderResourceType : public WrappedResourceType
{
public:
    WrappedRenderResourceType(uint32_t typeId, uint32_t memoryCategory)
        : m_typeId(typeId), m_memoryCategory(memoryCategory)
    {
    }

    uint32_t GetTypeId() const override { return m_typeId; }
    void GetMemoryRequirements(ko::core::MemoryRequirements* out, const void* record) const override;
    void Resolve(void* record, const ResourceDeltas& deltas) override;
    void ResolveInBlocks(void* record, const ResourceDeltas& deltas,
                         const uint32_t sizes[ko::core::MemoryKindCount]) override;
    void Unresolve(void* record, const ResourceDeltas& deltas) override;
    bool FixUp(void* record) override;
    void RelocateWithin(void* record, const uint32_t oldBases[ko::core::MemoryKindCount],
                        const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, uint32_t kind,
                        const uint32_t sizes[ko::core::MemoryKindCount]) override;
    uint32_t GetCount(const void* record) const override;
    uint32_t GetMemoryCategory() const override { return m_memoryCategory; }
    void Release(void* record) override;

private:
    uint32_t m_typeId;
    uint32_t m_memoryCategory;
};
