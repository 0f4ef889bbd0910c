#pragma once
#include <cstddef>
#include <cstdint>

#include "resource/font_resource_type.h"
#include "resource/plisk_file_type.h"
#include "resource/resource_stub_types.h"
#include "resource/resource_type.h"
#include "resource/zone_list_type.h"

class IAllocator;

// The table of resource-type descriptors the resource manager is started with. The index of a
// type in it is how the manager names that type. Built once per pass, on the main thread.
class ResourceTypeRegistry
{
public:
    static constexpr uint32_t TypeCapacity = 56;
    static constexpr uint32_t OwnedCapacity = 8;
    static constexpr uint32_t PlainTypeCount = 48;
    static constexpr uint32_t NamedTypeCount = 8;
    static_assert(PlainTypeCount + NamedTypeCount == TypeCapacity);

    // Bytes every handler object of the registrations takes from its allocator.
    // The zone list's, the fonts' and the UI movies' named handlers are their own.
    static constexpr size_t HandlerBytes = PlainTypeCount * sizeof(ResourceType) +
                                           (NamedTypeCount - 3) * sizeof(StubWrappedResourceType) +
                                           sizeof(ZoneListResourceType) + sizeof(FontResourceType) +
                                           sizeof(PliskFileResourceType);

    // Both counts back to 0.
    void Reset();
    // Fills the next owned descriptor from the handler's own id, flag and category under the
    // given name and appends it. False when the owned descriptors or the table are full.
    bool RegisterType(WrappedResourceType* handler, const char* name);
    // Appends an existing descriptor; its index, or -1 when the table is full or it is null.
    int32_t AddType(ResourceType* descriptor);
    // The 56 registrations in their fixed order, every handler from allocator. False at the
    // first handler the allocator cannot hold; what was registered before it stays.
    bool RegisterResourceTypes(IAllocator* allocator);

    uint32_t GetCount() const { return m_typeCount; }
    ResourceType* Get(uint32_t index) const
    {
        return index < m_typeCount && index < TypeCapacity ? m_types[index] : nullptr;
    }
    ResourceType* const* GetTable() const { return m_types; }
    uint32_t GetOwnedCount() const { return m_ownedCount; }
    // By id, since two types share the name "RoadData".
    ResourceType* FindByTypeId(uint32_t typeId) const;
    int32_t IndexOfTypeId(uint32_t typeId) const;

private:
    uint32_t m_typeCount = 0;
    ResourceType* m_types[TypeCapacity] = {};
    uint32_t m_ownedCount = 0;
    ResourceTypeAdapter m_owned[OwnedCapacity];
};
