// Every resource handler the game registers, driven as the loader drives it: the sized resolve
// against its blocks, the imports, the fix-up (a refused one released at once, as the fix-up unit
// does), a defragmentation move of its MAIN block with the moved-and-done calls, the imports
// again, and the release when the entry is freed. The input picks the handler and gives the
// resource's blocks and import records; each block ends at a guard page, so no step may read or
// write past the bytes the bundle gave.
#include "core/memory/memory_region.h"
#include "fuzz/fuzz_harness.h"
#include "platform/virtual_memory.h"
#include "resource/loader/resource_manager.h"
#include "resource/loader/resource_table.h"
#include "resource/resource_type_registry.h"

#include <cstring>

namespace
{
constexpr uint32_t kRegionBytes = 1u << 20;
constexpr uint32_t kMaxMain = 8192;
constexpr uint32_t kMaxDisposable = 4096;
constexpr ResourceId kTargetId{1, 0};
constexpr ResourceId kResourceId{2, 0};

struct Rig
{
    Rig()
    {
        if (!registry.RegisterResourceTypes(&allocator))
            dovfuzz::Fail("the resource types", __FILE__, __LINE__);
        memory = static_cast<uint8_t*>(platform::AllocateLow(4 * kRegionBytes));
        if (memory == nullptr)
            dovfuzz::Fail("low memory for the table", __FILE__, __LINE__);
        void* bases[4] = {memory, memory + kRegionBytes, memory + 2 * kRegionBytes, memory + 3 * kRegionBytes};
        const uint32_t sizes[4] = {kRegionBytes, kRegionBytes, kRegionBytes, kRegionBytes};
        region.Init(bases, sizes);
        ResourceTableDescriptor d;
        d.name = "Fuzz";
        d.heaps[MAIN] = {16, 0x10000, 16};
        d.maxEntries = 8;
        if (!table.Init(d, region))
            dovfuzz::Fail("the table", __FILE__, __LINE__);
    }
    dovfuzz::MallocAllocator allocator;
    ResourceTypeRegistry registry;
    uint8_t* memory = nullptr;
    MultiRegion region{};
    ResourceTable table;
};

// The harness stands in for the loader with its one table: a handle names a held entry only
// when it is one of that table's entries in the state asked for.
const ResourceTable* g_table = nullptr;
bool HeldByThisTable(const ResourceEntry* entry, uint32_t stateMask)
{
    const uint32_t slot = g_table != nullptr ? g_table->SlotOf(entry) : ResourceTable::NotFound;
    return slot != ResourceTable::NotFound && (g_table->GetState(slot) & stateMask) != 0;
}

void Run(const uint8_t* data, size_t size)
{
    static Rig rig;
    g_table = &rig.table;
    const ScopedHeldResourceEntryCheck held(HeldByThisTable);
    static dovfuzz::GuardedBlock mainBlock, movedBlock, disposableBlock;
    dovfuzz::Input input(data, size);
    ResourceType* handler = rig.registry.Get(input.U8() % rig.registry.GetCount());
    const uint32_t mainSize = input.U16() % kMaxMain + 1;
    const uint32_t disposableSize = input.U16() % (kMaxDisposable + 1);
    const uint16_t importCount = input.U8() % 8;
    const uint32_t importOffset = input.U16();
    rig.table.Reset();

    // A resource the imports can find, of the first registered type (its blocks are never read).
    ResourceEntryRequest target{};
    target.id = kTargetId;
    target.size[MAIN] = 64;
    target.align[MAIN] = 16;
    target.handler = rig.registry.Get(0);
    const uint32_t targetSlot = rig.table.ReserveEntry();
    if (rig.table.AddEntry(target, nullptr, targetSlot, true) != AddEntryDone)
        dovfuzz::Fail("the import target", __FILE__, __LINE__);

    // The fuzzed resource, its bytes in guarded blocks as the read unit leaves them.
    ResourceEntryRequest request{};
    request.id = kResourceId;
    request.size[MAIN] = mainSize;
    request.size[DISPOSABLE] = disposableSize;
    request.align[MAIN] = request.align[DISPOSABLE] = 16;
    request.handler = handler;
    request.importCount = importCount;
    request.importOffset = importOffset;
    const uint32_t slot = rig.table.ReserveEntry();
    ResourceEntry* entry = nullptr;
    if (rig.table.AddEntry(request, &entry, slot, false) != AddEntryDone)
        dovfuzz::Fail("the fuzzed entry", __FILE__, __LINE__);
    uint8_t* main = mainBlock.Place(mainSize);
    uint8_t* disposable = disposableSize != 0 ? disposableBlock.Place(disposableSize) : nullptr;
    std::memset(main, 0, mainSize);
    for (uint32_t i = 0; i < mainSize && !input.Empty(); ++i)
        main[i] = input.U8();
    if (disposable != nullptr)
    {
        std::memset(disposable, 0, disposableSize);
        for (uint32_t i = 0; i < disposableSize && !input.Empty(); ++i)
            disposable[i] = input.U8();
    }
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(main));
    entry->data[DISPOSABLE] = uint32_t(reinterpret_cast<uintptr_t>(disposable));

    // The fix-up unit's first pass, then its finishing pass.
    const ResourceDeltas bases = {int32_t(entry->data[MAIN]), int32_t(entry->data[DISPOSABLE]), 0, 0};
    handler->ResolvePointersInBlocks(bases, main, entry->size);
    (void)rig.table.ResolveImports(slot);
    rig.table.SetState(slot, ResourceStateFixedUp);
    bool usable = handler->FixUpWithin(main, entry->size[MAIN]);
    usable = rig.table.ResolveImports(slot) && usable;
    if (!usable)
    {
        handler->Release(main);
        rig.table.SetState(slot, ResourceStateLoaded);
    }
    // The disposable block is given up once the resource is finished.
    entry->data[DISPOSABLE] = 0;
    entry->size[DISPOSABLE] = 0;

    if (usable)
    {
        // A defragmentation slides the MAIN block; the handler follows it, and the table's
        // imports are resolved again.
        uint8_t* moved = movedBlock.Place(mainSize);
        std::memmove(moved, main, mainSize);
        uint32_t oldBases[MemoryTypeCount] = {entry->data[MAIN], 0, 0, 0};
        uint32_t newBases[MemoryTypeCount] = {uint32_t(reinterpret_cast<uintptr_t>(moved)), 0, 0, 0};
        entry->data[MAIN] = newBases[MAIN];
        handler->RelocateWithin(oldBases, newBases, 0, moved, MAIN, entry->size);
        handler->RelocatedWithin(oldBases, newBases, moved, MAIN, entry->size);
        (void)rig.table.RelinkAll();
    }
    // Unloading: a fixed-up entry is released, a refused one was released above.
    rig.table.FreeEntry(slot);
    rig.table.FreeEntry(targetSlot);
}

std::vector<std::string> Seeds()
{
    // One resource of 256 zero bytes per handler, with one import record at 192 naming the
    // target into a handle site at 64.
    std::vector<std::string> seeds;
    for (uint32_t type = 0; type < ResourceTypeRegistry::TypeCapacity; ++type)
    {
        std::string seed;
        dovfuzz::PutU8(seed, uint8_t(type));
        dovfuzz::PutU16(seed, 255);
        dovfuzz::PutU16(seed, 0);
        dovfuzz::PutU8(seed, 1);
        dovfuzz::PutU16(seed, 192);
        std::string resource(256, '\0');
        ResourceImportRecord import{kTargetId, ResourceImportRecord::HandleSite | 64, 0};
        std::memcpy(resource.data() + 192, &import, sizeof import);
        seeds.push_back(seed + resource);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(resource_handlers, Run, Seeds)
