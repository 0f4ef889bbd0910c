/*
 * Supplies the default behaviour of both handler families and the adapter that joins them. Forms
 * that carry block sizes fall back step by step to plainer ones, from all sizes to the main size
 * to none, so a handler overrides only the most detailed form it needs. A move is by default
 * another resolve, with a delta for the moved kind alone. The adapter passes calls on to its
 * wrapped handler with the record argument first, and runs AfterResolve behind each resolve it
 * forwards.
 */
#include "resource/resource_type.h"

// Indexed by memory category, so the order is fixed by the numbers handlers report; 7, the older
// family's default, is "Misc".
const char* const ResourceMemoryCategoryNames[ResourceMemoryCategoryCount] = {
    "PVS", "Materials", "Mesh", "Instance", "Texture", "Sound", "Overhead", "Misc", "Debug", "Total"};

// Does nothing, which suits a type whose data holds no addresses; the default moves end up here
// too.
void ResourceType::ResolvePointers(const ResourceDeltas& deltas, void* record)
{
    (void)deltas;
    (void)record;
}

void ResourceType::UnresolvePointers(const ResourceDeltas& deltas, void* record)
{
    (void)deltas;
    (void)record;
}

void ResourceType::ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    (void)size;
    ResolvePointers(deltas, record);
}

void ResourceType::UnresolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    (void)size;
    UnresolvePointers(deltas, record);
}

// Only the main-memory size is handed on, since record lies in that block; a handler that needs
// the other sizes must override this form.
void ResourceType::ResolvePointersInBlocks(const ResourceDeltas& bases, void* record,
                                           const uint32_t sizes[ko::core::MemoryKindCount])
{
    ResolvePointersWithin(bases, record, sizes[ko::core::MemoryKindMain]);
}

bool ResourceType::FixUpWithin(void* record, uint32_t size)
{
    (void)size;
    return FixUp(record);
}

bool ResourceType::FixUp(void* record)
{
    (void)record;
    return true;
}

// If kind 1 moves from 0x1000 to 0x3000, the deltas are {0, 0x2000, 0, 0}, so addresses into the
// other kinds gain nothing. An override of ResolvePointers must therefore cope with addresses that
// are already resolved, not just with freshly loaded ones.
void ResourceType::Relocate(const uint32_t oldBases[ko::core::MemoryKindCount],
                            const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, void* record,
                            uint32_t kind)
{
    (void)unused;
    ResourceDeltas deltas;
    BuildRelocationDeltas(deltas, oldBases, newBases, kind);
    ResolvePointers(deltas, record);
}

void ResourceType::RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                                  const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, void* record,
                                  uint32_t kind, const uint32_t sizes[ko::core::MemoryKindCount])
{
    (void)unused;
    ResourceDeltas deltas;
    BuildRelocationDeltas(deltas, oldBases, newBases, kind);
    // Goes through the sized form, so a handler's bounds checks run here, unlike in Relocate,
    // which calls the plain one.
    ResolvePointersWithin(deltas, record, sizes[ko::core::MemoryKindMain]);
}

// The adapter does not override this, so a wrapped handler is not told when the moves are done.
void ResourceType::Relocated(const uint32_t oldBases[ko::core::MemoryKindCount],
                             const uint32_t newBases[ko::core::MemoryKindCount], void* record, uint32_t kind)
{
    (void)oldBases;
    (void)newBases;
    (void)record;
    (void)kind;
}

void ResourceType::RelocatedWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                                   const uint32_t newBases[ko::core::MemoryKindCount], void* record, uint32_t kind,
                                   const uint32_t sizes[ko::core::MemoryKindCount])
{
    (void)sizes;
    Relocated(oldBases, newBases, record, kind);
}

bool ResourceType::Query(void* record)
{
    (void)record;
    return true;
}

void ResourceType::Release(void* record)
{
    (void)record;
}

void ResourceType::SetInfo(uint32_t typeId, uint8_t flags, const char* name, uint32_t memoryCategory)
{
    m_typeId = typeId;
    m_flags = flags;
    m_memoryCategory = memoryCategory;
    // Declared outside the loop because the terminator goes where copying stopped: at 0 for a null
    // name, at 127 at the latest. A name of 200 characters keeps its first 127.
    uint32_t i = 0;
    if (name != nullptr)
        for (; i < NameCapacity - 1 && name[i] != 0; ++i)
            m_name[i] = name[i];
    m_name[i] = 0;
}

// The subtraction is unsigned and then read as signed, so a move down works too: from 0x3000 to
// 0x1000 gives 0xFFFFE000, which is -0x2000.
void BuildRelocationDeltas(ResourceDeltas& deltas, const uint32_t oldBases[ko::core::MemoryKindCount],
                           const uint32_t newBases[ko::core::MemoryKindCount], uint32_t kind)
{
    // Callers pass an uninitialised array, so every entry must be written here, even for a kind
    // that is out of range.
    for (int32_t& delta : deltas)
        delta = 0;
    // A kind outside the four moves nothing rather than writing past the array.
    if (kind < ko::core::MemoryKindCount)
        deltas[kind] = int32_t(newBases[kind] - oldBases[kind]);
}

// --- The older handler family's defaults ------------------------------------------------------

bool WrappedResourceType::AfterResolve(void* record)
{
    (void)record;
    // The adapter drops this result, so returning false does not stop a load.
    return true;
}

void WrappedResourceType::Unresolve(void* record, const ResourceDeltas& deltas)
{
    (void)record;
    (void)deltas;
}

void WrappedResourceType::Resolve(void* record, const ResourceDeltas& deltas)
{
    (void)record;
    (void)deltas;
}

void WrappedResourceType::ResolveInBlocks(void* record, const ResourceDeltas& deltas,
                                          const uint32_t sizes[ko::core::MemoryKindCount])
{
    // Reaches Resolve by way of ResolveWithin, so overriding either of those is enough to be
    // called from here.
    ResolveWithin(record, deltas, sizes[ko::core::MemoryKindMain]);
}

bool WrappedResourceType::FixUp(void* record)
{
    (void)record;
    return true;
}

// Calls Resolve alone; a handler that needs its AfterResolve work repeated after a move has to
// override this or do that work in Resolve.
void WrappedResourceType::Relocate(void* record, const uint32_t oldBases[ko::core::MemoryKindCount],
                                   const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused,
                                   uint32_t kind)
{
    (void)unused;
    ResourceDeltas deltas;
    BuildRelocationDeltas(deltas, oldBases, newBases, kind);
    Resolve(record, deltas);
}

uint32_t WrappedResourceType::GetCount(const void* record) const
{
    (void)record;
    return 0;
}

void WrappedResourceType::Notify(void* record, uint32_t a, uint32_t b, uint32_t c)
{
    (void)record;
    (void)a;
    (void)b;
    (void)c;
}

bool WrappedResourceType::GetFlag() const
{
    // Becomes flags value 1 in the adapter's descriptor.
    return true;
}

bool WrappedResourceType::Query(void* record)
{
    (void)record;
    return true;
}

uint32_t WrappedResourceType::GetMemoryCategory() const
{
    return 7;
}

void WrappedResourceType::Release(void* record)
{
    (void)record;
}

void* WrappedResourceType::Copy(void* record, void* destination)
{
    (void)record;
    (void)destination;
    return nullptr;
}

void WrappedResourceType::UnresolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size)
{
    (void)size;
    Unresolve(record, deltas);
}

void WrappedResourceType::ResolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size)
{
    (void)size;
    Resolve(record, deltas);
}

bool WrappedResourceType::FixUpWithin(void* record, uint32_t size)
{
    (void)size;
    return FixUp(record);
}

// Shares the delta rule with Relocate but resolves with the main size, so checks made in
// ResolveWithin also cover moves.
void WrappedResourceType::RelocateWithin(void* record, const uint32_t oldBases[ko::core::MemoryKindCount],
                                         const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused,
                                         uint32_t kind, const uint32_t sizes[ko::core::MemoryKindCount])
{
    (void)unused;
    ResourceDeltas deltas;
    BuildRelocationDeltas(deltas, oldBases, newBases, kind);
    ResolveWithin(record, deltas, sizes[ko::core::MemoryKindMain]);
}

// --- Adapter ------------------------------------------------------------------------------------

void ResourceTypeAdapter::Wrap(WrappedResourceType* wrapped, const char* name)
{
    // The handler is neither owned nor deleted here, so it must outlive the adapter or be replaced
    // by another Wrap.
    m_wrapped = wrapped;
    if (wrapped == nullptr)
    {
        // Without a handler the descriptor keeps just its name, with id, flags and category 0, and
        // the forwarding methods below do nothing or answer true.
        SetInfo(0, 0, name, 0);
        return;
    }
    // These answers are read once; if the handler's id, flag or category changes later, the
    // descriptor shows it only after another Wrap.
    SetInfo(wrapped->GetTypeId(), wrapped->GetFlag() ? 1 : 0, name, wrapped->GetMemoryCategory());
}

void ResourceTypeAdapter::ResolvePointers(const ResourceDeltas& deltas, void* record)
{
    if (m_wrapped == nullptr)
        return;
    m_wrapped->Resolve(record, deltas);
    // Must follow Resolve, because the handler may read through the addresses that were just
    // fixed.
    m_wrapped->AfterResolve(record);
}

void ResourceTypeAdapter::ResolvePointersInBlocks(const ResourceDeltas& bases, void* record,
                                                  const uint32_t sizes[ko::core::MemoryKindCount])
{
    if (m_wrapped == nullptr)
        return;
    // Passes all sizes on instead of using the base class fallback, which would reduce them to the
    // main size before the handler saw them.
    m_wrapped->ResolveInBlocks(record, bases, sizes);
    m_wrapped->AfterResolve(record);
}

void ResourceTypeAdapter::UnresolvePointers(const ResourceDeltas& deltas, void* record)
{
    if (m_wrapped != nullptr)
        m_wrapped->Unresolve(record, deltas);
}

bool ResourceTypeAdapter::FixUp(void* record)
{
    // With no handler there is nothing to build, and that counts as success.
    return m_wrapped == nullptr || m_wrapped->FixUp(record);
}

void ResourceTypeAdapter::ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    if (m_wrapped == nullptr)
        return;
    m_wrapped->ResolveWithin(record, deltas, size);
    m_wrapped->AfterResolve(record);
}

void ResourceTypeAdapter::UnresolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    if (m_wrapped != nullptr)
        m_wrapped->UnresolveWithin(record, deltas, size);
}

bool ResourceTypeAdapter::FixUpWithin(void* record, uint32_t size)
{
    return m_wrapped == nullptr || m_wrapped->FixUpWithin(record, size);
}

void ResourceTypeAdapter::Relocate(const uint32_t oldBases[ko::core::MemoryKindCount],
                                   const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused,
                                   void* record, uint32_t kind)
{
    // Calls the handler's own move. The base class default would come back through this adapter's
    // ResolvePointers, bypassing an overridden Relocate and running AfterResolve as well.
    if (m_wrapped != nullptr)
        m_wrapped->Relocate(record, oldBases, newBases, unused, kind);
}

void ResourceTypeAdapter::RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                                         const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused,
                                         void* record, uint32_t kind,
                                         const uint32_t sizes[ko::core::MemoryKindCount])
{
    // All sizes are handed on, so the handler can check its blocks while moving.
    if (m_wrapped != nullptr)
        m_wrapped->RelocateWithin(record, oldBases, newBases, unused, kind, sizes);
}

bool ResourceTypeAdapter::Query(void* record)
{
    return m_wrapped == nullptr || m_wrapped->Query(record);
}

void ResourceTypeAdapter::Release(void* record)
{
    if (m_wrapped != nullptr)
        m_wrapped->Release(record);
}
