// Import records of a loaded resource come from the bundle: resolving them must never write
// outside the resource's MAIN block, whatever the count, offset and sites say.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory/memory_region.h"
#include "platform/virtual_memory.h"
#include "resource/loader/resource_table.h"
#include "resource/resource_type.h"

namespace
{
class PlainType : public ResourceType
{
public:
    PlainType() { SetInfo(0x10, 1, "Fuzz", 7); }
};

constexpr uint32_t Per = 1u << 20;

struct Rig
{
    Rig()
    {
        memory = static_cast<uint8_t*>(platform::AllocateLow(4 * Per));
        void* bases[4] = {memory, memory + Per, memory + 2 * Per, memory + 3 * Per};
        const uint32_t sizes[4] = {Per, Per, Per, Per};
        region.Init(bases, sizes);
        ResourceTableDescriptor d;
        d.name = "Fuzz";
        d.heaps[0] = {16, 0x20000, 16};
        d.maxEntries = 8;
        table.Init(d, region);
    }
    uint8_t* memory = nullptr;
    MultiRegion region{};
    PlainType type;
    ResourceTable table;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Rig rig;
    if (rig.memory == nullptr || size < 8)
        return 0;
    rig.table.Reset();
    int32_t count;
    uint32_t offset;
    std::memcpy(&count, data, 4);
    std::memcpy(&offset, data + 4, 4);
    const uint32_t bodySize = uint32_t(size - 8 > 0x1000 ? 0x1000 : size - 8);

    // A known target to import, and the fuzzed resource right after it in the heap.
    ResourceEntryRequest target{};
    target.id = ResourceId{1, 0};
    target.size[0] = 64;
    target.align[0] = 16;
    target.handler = &rig.type;
    const uint32_t targetSlot = rig.table.ReserveEntry();
    rig.table.AddEntry(target, nullptr, targetSlot, true);

    ResourceEntryRequest request{};
    request.id = ResourceId{2, 0};
    request.size[0] = bodySize == 0 ? 16 : bodySize;
    request.align[0] = 16;
    request.handler = &rig.type;
    request.importCount = count;
    request.importOffset = offset;
    const uint32_t slot = rig.table.ReserveEntry();
    ResourceEntry* entry = nullptr;
    if (rig.table.AddEntry(request, &entry, slot, true) != AddEntryDone)
        return 0;
    std::memcpy(entry->Main(), data + 8, bodySize);
    // A guard block after the resource must stay as it is.
    uint8_t* guard = entry->Main() + ((request.size[0] + 15) / 16) * 16;
    std::memset(guard, 0x5A, 64);
    rig.table.ResolveImports(slot);
    for (int i = 0; i < 64; ++i)
        if (guard[i] != 0x5A)
            __builtin_trap();
    return 0;
}
