// Import records of a loaded resource come from the bundle: resolving them must never write
// outside the resource's MAIN block, whatever the count, offset and sites say. The input is the
// import count and offset, then the resource's bytes.
#include "core/memory/memory_region.h"
#include "fuzz/fuzz_harness.h"
#include "platform/virtual_memory.h"
#include "resource/loader/resource_table.h"
#include "resource/resource_type.h"

#include <cstring>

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
        if (memory == nullptr)
            dovfuzz::Fail("low memory for the table", __FILE__, __LINE__);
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

constexpr uint32_t kTargetNumber = 1;

void Run(const uint8_t* data, size_t size)
{
    static Rig rig;
    dovfuzz::Input input(data, size);
    const int32_t count = int32_t(input.U32());
    const uint32_t offset = input.U32();
    size_t bodySize = 0;
    const uint8_t* body = input.Take(0x1000, &bodySize);
    rig.table.Reset();

    // A known target to import, and the fuzzed resource right after it in the heap.
    ResourceEntryRequest target{};
    target.id = ResourceId{kTargetNumber, 0};
    target.size[0] = 64;
    target.align[0] = 16;
    target.handler = &rig.type;
    const uint32_t targetSlot = rig.table.ReserveEntry();
    rig.table.AddEntry(target, nullptr, targetSlot, true);

    ResourceEntryRequest request{};
    request.id = ResourceId{2, 0};
    request.size[0] = bodySize == 0 ? 16 : uint32_t(bodySize);
    request.align[0] = 16;
    request.handler = &rig.type;
    request.importCount = count;
    request.importOffset = offset;
    const uint32_t slot = rig.table.ReserveEntry();
    ResourceEntry* entry = nullptr;
    if (rig.table.AddEntry(request, &entry, slot, true) != AddEntryDone)
        return;
    std::memset(entry->Main(), 0, request.size[0]);
    if (bodySize != 0)
        std::memcpy(entry->Main(), body, bodySize);
    // A guard block after the resource must stay as it is.
    uint8_t* guard = entry->Main() + ((request.size[0] + 15) / 16) * 16;
    std::memset(guard, 0x5A, 64);
    rig.table.ResolveImports(slot);
    for (int i = 0; i < 64; ++i)
        DOV_FUZZ_CHECK(guard[i] == 0x5A);
}

std::vector<std::string> Seeds()
{
    // Two records after a 16-byte head: an address site at 0 and a handle site at 8 (the handle
    // form only when the record's bit says so), both naming the target.
    std::string resource(16, '\0');
    ResourceImportRecord records[2] = {
        {ResourceId{kTargetNumber, 0}, 0, 0},
        {ResourceId{kTargetNumber, 0}, ResourceImportRecord::HandleSite | 8, 0}};
    dovfuzz::PutRaw(resource, records);
    std::string seed;
    dovfuzz::PutU32(seed, 2);
    dovfuzz::PutU32(seed, 16);
    seed += resource;
    // A record naming nothing known, and a count past the resource.
    std::string missing;
    dovfuzz::PutU32(missing, 1);
    dovfuzz::PutU32(missing, 0);
    ResourceImportRecord unknown = {ResourceId{99, 0}, 4, 0};
    dovfuzz::PutRaw(missing, unknown);
    std::string tooMany;
    dovfuzz::PutU32(tooMany, 1000);
    dovfuzz::PutU32(tooMany, 0);
    tooMany += resource;
    return {seed, missing, tooMany};
}
} // namespace

DOV_FUZZ_HARNESS(resource_imports, Run, Seeds)
