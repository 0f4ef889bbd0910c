#pragma once
#include <cstdint>

#include "resource/resource_type.h"

// Stand-ins for the handlers of types whose subsystems have not written their own yet: each
// carries its type's name, id, flag and category and does nothing to the data. An owning
// subsystem replaces its stand-in with its real handler.

// A plain handler, the size of the real ones.
class StubResourceType : public ResourceType
{
public:
    StubResourceType(uint32_t typeId, uint8_t flags, const char* name, uint32_t memoryCategory)
    {
        SetInfo(typeId, flags, name, memoryCategory);
    }
};
static_assert(sizeof(StubResourceType) == sizeof(ResourceType));

// A handler of the older family: it answers its id and category; its flag is the default, true.
class StubWrappedResourceType : public WrappedResourceType
{
public:
    StubWrappedResourceType(uint32_t typeId, uint32_t memoryCategory)
        : m_typeId(typeId), m_memoryCategory(memoryCategory)
    {
    }

    uint32_t GetTypeId() const override { return m_typeId; }
    void GetMemoryRequirements(ko::core::MemoryRequirements* out, const void* record) const override;
    uint32_t GetMemoryCategory() const override { return m_memoryCategory; }

private:
    uint32_t m_typeId;
    uint32_t m_memoryCategory;
};
