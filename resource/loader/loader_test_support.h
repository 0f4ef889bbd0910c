#pragma once
// Helpers shared by the loader's tests: low memory (entries and data must lie below 2 GiB),
// a handler that counts its calls, and a manager started over low memory with small tables.
#include <cstdint>
#include <cstring>

#include "core/memory/memory_region.h"
#include "platform/virtual_memory.h"
#include "resource/loader/resource_manager.h"
#include "resource/resource_type.h"

namespace loader_test
{
class LowBlock
{
public:
    explicit LowBlock(size_t size) : m_size(size), m_base(static_cast<uint8_t*>(platform::AllocateLow(size))) {}
    ~LowBlock()
    {
        if (m_base != nullptr)
            platform::Release(m_base, m_size);
    }
    LowBlock(const LowBlock&) = delete;
    LowBlock& operator=(const LowBlock&) = delete;

    uint8_t* Base() const { return m_base; }
    size_t Size() const { return m_size; }
    uint32_t Address(size_t offset = 0) const { return uint32_t(reinterpret_cast<uintptr_t>(m_base + offset)); }

private:
    size_t m_size;
    uint8_t* m_base;
};

// Counts what the loader asks of it; Release can note the order of the records it saw.
class CountingType : public ResourceType
{
public:
    CountingType(uint32_t typeId, uint8_t flags) { SetInfo(typeId, flags, "Counting", 7); }
    bool FixUp(void* record) override
    {
        (void)record;
        ++fixUps;
        return true;
    }
    void Release(void* record) override
    {
        if (releases < 16)
            released[releases] = record;
        ++releases;
    }
    void ResolvePointers(const ResourceDeltas& deltas, void* record) override
    {
        (void)deltas;
        (void)record;
        ++resolves;
    }

    uint32_t fixUps = 0;
    uint32_t releases = 0;
    uint32_t resolves = 0;
    void* released[16] = {};
};

// One MultiRegion over a low block: `per` bytes for each of the four kinds.
inline MultiRegion RegionOver(uint8_t* base, uint32_t per)
{
    void* bases[4] = {base, base + per, base + 2 * per, base + 3 * per};
    const uint32_t sizes[4] = {per, per, per, per};
    MultiRegion region;
    region.Init(bases, sizes);
    return region;
}

inline ResourceTableDescriptor SmallTable(uint32_t key, uint32_t entries, uint32_t mainBytes,
                                          uint32_t disposableBytes = 0, uint32_t alignment = 16)
{
    ResourceTableDescriptor d;
    d.key = key;
    d.name = "Test";
    d.heaps[MAIN] = {entries * 2 + 2, mainBytes, alignment};
    d.heaps[DISPOSABLE] = {disposableBytes != 0 ? entries * 2 + 2 : 0, disposableBytes, alignment};
    d.maxEntries = entries;
    return d;
}

// A manager over low memory with handlers for types 0x10 (placed forward), 0x11 (backward) and
// the memory resources (120).
class ManagerRig
{
public:
    static constexpr uint32_t ForwardType = 0x10;
    static constexpr uint32_t BackwardType = 0x11;

    // The tables' memory is split evenly over the four kinds.
    explicit ManagerRig(size_t tableBytes = 16u << 20)
        : managerMemory(128u << 20), tableMemory(tableBytes), forward(ForwardType, 1), backward(BackwardType, 0),
          memoryType(ResourceManager::MemoryResourceTypeId, 0)
    {
        handlers[0] = &forward;
        handlers[1] = &backward;
        handlers[2] = &memoryType;
        managerRegion = RegionOver(managerMemory.Base(), uint32_t(managerMemory.Size() / 4));
        tableRegion = RegionOver(tableMemory.Base(), uint32_t(tableMemory.Size() / 4));
    }

    bool Start()
    {
        ResourceManagerConfig config;
        config.handlers = handlers;
        config.handlerCount = 3;
        config.region = &managerRegion;
        return manager.Init(config);
    }
    ResourceTable* AddTable(const ResourceTableDescriptor& d) { return manager.CreateTable(d, tableRegion); }

    // A fixed-up resource of `bytes` MAIN bytes in the table, referenced once.
    uint32_t AddFixedUp(ResourceTable& table, ResourceId id, uint32_t bytes, ResourceType* type = nullptr)
    {
        ResourceEntryRequest request{};
        request.id = id;
        request.size[MAIN] = bytes;
        request.align[MAIN] = 16;
        request.handler = type != nullptr ? type : &forward;
        const uint32_t slot = table.ReserveEntry();
        if (slot == ResourceTable::NotFound || table.AddEntry(request, nullptr, slot, true) != AddEntryDone)
            return ResourceTable::NotFound;
        table.SetState(slot, ResourceStateFixedUp);
        return slot;
    }

    LowBlock managerMemory;
    LowBlock tableMemory;
    MultiRegion managerRegion;
    MultiRegion tableRegion;
    CountingType forward;
    CountingType backward;
    CountingType memoryType;
    ResourceType* handlers[3];
    ResourceManager manager;
};
} // namespace loader_test
