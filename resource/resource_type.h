#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"

// Per-kind address deltas (or, at load, the block addresses) handed to a handler's pointer
// fix-up. Loaded data lies below 2 GiB, so every such value fits an i32.
using ResourceDeltas = int32_t[ko::core::MemoryKindCount];

// Memory categories a type's allocations are counted under; 9 is only the total line of a report.
constexpr uint32_t ResourceMemoryCategoryCount = 10;
extern const char* const ResourceMemoryCategoryNames[ResourceMemoryCategoryCount];

// The handler of one resource type. The loader finds it by type id and calls it to fix up,
// move and release resources of that type; `record` is always the resource's main-memory data.
// Plain handlers derive from it and fill their descriptor with SetInfo in their constructor.
class ResourceType
{
public:
    static constexpr uint32_t NameCapacity = 128;

    virtual ~ResourceType() = default;

    // Slot 0: adds deltas[m] to every address inside the resource that points into kind m.
    virtual void ResolvePointers(const ResourceDeltas& deltas, void* record);
    // Slot 1: the inverse, before the data is moved away or given up.
    virtual void UnresolvePointers(const ResourceDeltas& deltas, void* record);
    // Slots 0 and 1 for a resource whose main-memory data is `size` bytes from record: handlers
    // that walk tables read from the data keep every walk inside it. By default the plain slots.
    virtual void ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size);
    virtual void UnresolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size);
    // Slot 0 for a loader that knows the bytes of every kind's block (sizes[kind]): handlers that
    // check a record against its blocks before resolving it. By default the main-size form.
    virtual void ResolvePointersInBlocks(const ResourceDeltas& bases, void* record,
                                         const uint32_t sizes[ko::core::MemoryKindCount]);
    // Slot 2: builds what the resource needs beyond its bytes.
    virtual bool FixUp(void* record);
    // Slot 2 for a resource whose main-memory data is `size` bytes: handlers that follow
    // offsets read from the data keep inside it. By default the plain slot.
    virtual bool FixUpWithin(void* record, uint32_t size);
    // Slot 3: the block of one kind moved; by default only that kind's delta is filled and the
    // resource is resolved again with it.
    virtual void Relocate(const uint32_t oldBases[ko::core::MemoryKindCount],
                          const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, void* record,
                          uint32_t kind);
    // Slot 3 as the mover calls it, knowing the bytes of every kind's block: by default the moved
    // kind's delta and the main-size resolve, so a handler's checks run on every move. A handler
    // that moves its data its own way overrides this form, not the plain one.
    virtual void RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                                const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, void* record,
                                uint32_t kind, const uint32_t sizes[ko::core::MemoryKindCount]);
    // Slot 4: every move of one kind is done.
    virtual void Relocated(const uint32_t oldBases[ko::core::MemoryKindCount],
                           const uint32_t newBases[ko::core::MemoryKindCount], void* record, uint32_t kind);
    // Slot 4 as the mover calls it, with the bytes of every kind's block. By default the plain slot.
    virtual void RelocatedWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                                 const uint32_t newBases[ko::core::MemoryKindCount], void* record, uint32_t kind,
                                 const uint32_t sizes[ko::core::MemoryKindCount]);
    // Slot 5: a query the manager asks of a resource; handlers here all answer true.
    virtual bool Query(void* record);
    // Slot 6: undoes what FixUp built.
    virtual void Release(void* record);

    // The name is copied and cut to NameCapacity - 1 characters, always terminated.
    void SetInfo(uint32_t typeId, uint8_t flags, const char* name, uint32_t memoryCategory);

    const char* GetName() const { return m_name; }
    uint32_t GetMemoryCategory() const { return m_memoryCategory; }
    uint8_t GetFlags() const { return m_flags; }
    uint32_t GetTypeId() const { return m_typeId; }

protected:
    ResourceType() = default;

private:
    char m_name[NameCapacity] = {};
    uint32_t m_memoryCategory = 0;
    uint8_t m_flags = 0;
    uint32_t m_typeId = 0;
};

// Fills only the moved kind's entry: new base - old base; the other three stay 0.
void BuildRelocationDeltas(ResourceDeltas& deltas, const uint32_t oldBases[ko::core::MemoryKindCount],
                           const uint32_t newBases[ko::core::MemoryKindCount], uint32_t kind);

// The older handler family: a thirteen-slot object that answers its own type id, flag and
// memory category. The registry wraps each in a descriptor of its own (ResourceTypeAdapter).
class WrappedResourceType
{
public:
    virtual ~WrappedResourceType() = default;

    // Slot 0.
    virtual uint32_t GetTypeId() const = 0;
    // Slot 1.
    virtual void GetMemoryRequirements(ko::core::MemoryRequirements* out, const void* record) const = 0;
    // Slot 2: runs after the pointers are resolved.
    virtual bool AfterResolve(void* record);
    // Slot 3.
    virtual void Unresolve(void* record, const ResourceDeltas& deltas);
    // Slot 4.
    virtual void Resolve(void* record, const ResourceDeltas& deltas);
    // Slot 4 when the loader knows the bytes of every block; by default the main-size form.
    virtual void ResolveInBlocks(void* record, const ResourceDeltas& deltas,
                                 const uint32_t sizes[ko::core::MemoryKindCount]);
    // Slot 5.
    virtual bool FixUp(void* record);
    // Slot 6: by default the moved kind's delta and Resolve with it.
    virtual void Relocate(void* record, const uint32_t oldBases[ko::core::MemoryKindCount],
                          const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, uint32_t kind);
    // Slot 7.
    virtual uint32_t GetCount(const void* record) const;
    // Slot 8.
    virtual void Notify(void* record, uint32_t a, uint32_t b, uint32_t c);
    // Slot 9.
    virtual bool GetFlag() const;
    // Slot 10.
    virtual bool Query(void* record);
    // Slot 11.
    virtual uint32_t GetMemoryCategory() const;
    // Slot 12.
    virtual void Release(void* record);
    // Slot 13: copies the resource to destination, fixed up for its new place, and returns the
    // copy; null when the type cannot copy (the default).
    virtual void* Copy(void* record, void* destination);
    // Slots 3, 4 and 5 for a resource of `size` main-memory bytes: handlers that follow offsets
    // read from the data keep inside it. By default the plain slots.
    virtual void UnresolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size);
    virtual void ResolveWithin(void* record, const ResourceDeltas& deltas, uint32_t size);
    virtual bool FixUpWithin(void* record, uint32_t size);
    // Slot 6 as the mover calls it, with the bytes of every kind's block: by default the moved
    // kind's delta and the main-size resolve. A handler that moves its data its own way
    // overrides this form.
    virtual void RelocateWithin(void* record, const uint32_t oldBases[ko::core::MemoryKindCount],
                                const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, uint32_t kind,
                                const uint32_t sizes[ko::core::MemoryKindCount]);
};

// A descriptor over a wrapped handler: the type id, flag and category are taken from it once,
// and the loader's calls are forwarded to its slots.
class ResourceTypeAdapter : public ResourceType
{
public:
    ResourceTypeAdapter() = default;
    ResourceTypeAdapter(WrappedResourceType* wrapped, const char* name) { Wrap(wrapped, name); }
    void Wrap(WrappedResourceType* wrapped, const char* name);

    void ResolvePointers(const ResourceDeltas& deltas, void* record) override;
    void UnresolvePointers(const ResourceDeltas& deltas, void* record) override;
    void ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    void UnresolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    void ResolvePointersInBlocks(const ResourceDeltas& bases, void* record,
                                 const uint32_t sizes[ko::core::MemoryKindCount]) override;
    bool FixUp(void* record) override;
    bool FixUpWithin(void* record, uint32_t size) override;
    void Relocate(const uint32_t oldBases[ko::core::MemoryKindCount],
                  const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, void* record,
                  uint32_t kind) override;
    void RelocateWithin(const uint32_t oldBases[ko::core::MemoryKindCount],
                        const uint32_t newBases[ko::core::MemoryKindCount], uint32_t unused, void* record,
                        uint32_t kind, const uint32_t sizes[ko::core::MemoryKindCount]) override;
    bool Query(void* record) override;
    void Release(void* record) override;

    WrappedResourceType* GetWrapped() const { return m_wrapped; }

private:
    WrappedResourceType* m_wrapped = nullptr;
};
