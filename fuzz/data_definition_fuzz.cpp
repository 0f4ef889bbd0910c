// A data definition as loaded: the input is the resource (its field table pointer an offset from
// the resource, resolved as the loader does) followed by the names looked up in it.
#include "core/text/crc.h"
#include "fuzz/fuzz_harness.h"
#include "resource/vastrel_definition.h"

#include <cstddef>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 20);
    dovfuzz::Input input(data, size);
    const uint16_t resourceSize = input.U16();
    size_t taken = 0;
    const uint8_t* bytes = input.Take(resourceSize, &taken);
    if (taken < sizeof(VastrelDefinition))
        return;
    block.Place(bytes, taken);
    block.ResolveOffset(offsetof(VastrelDefinition, fields));
    const auto* definition = reinterpret_cast<const VastrelDefinition*>(block.Base());
    // Outside data is only ever searched with its size.
    const uint32_t size32 = uint32_t(taken);
    const auto inside = [&](const VastrelFieldRecord* r, uint32_t hash)
    {
        const auto at = reinterpret_cast<const uint8_t*>(r);
        return r == nullptr ||
               (at >= block.Base() && at + sizeof *r <= block.Base() + taken &&
                reinterpret_cast<uintptr_t>(at) % alignof(VastrelFieldRecord) == 0 && r->nameHash == hash);
    };
    while (!input.Empty())
    {
        const std::string name = input.Text(64);
        const uint32_t nameHash = StringCrc32(name.c_str());
        const VastrelFieldRecord* byName = definition->FindField(name.c_str(), size32);
        const VastrelFieldRecord* byHash = definition->FindField(nameHash, size32);
        DOV_FUZZ_CHECK(byName == byHash);
        DOV_FUZZ_CHECK(inside(byName, nameHash));
        const uint32_t hash = input.U32();
        DOV_FUZZ_CHECK(inside(definition->FindField(hash, size32), hash));
    }
}

std::vector<std::string> Seeds()
{
    std::string resource;
    dovfuzz::PutU32(resource, 0);
    dovfuzz::PutU32(resource, 0);
    dovfuzz::PutU32(resource, 16); // the records follow the head
    dovfuzz::PutU32(resource, 2);
    VastrelFieldRecord records[2] = {{StringCrc32("Items"), kVastrelListFlag | 8, 1, 0, 48},
                                     {StringCrc32("Value"), kVastrelTypeString, 1, 8, 8}};
    dovfuzz::PutRaw(resource, records);
    std::string seed;
    dovfuzz::PutU16(seed, uint16_t(resource.size()));
    seed += resource;
    dovfuzz::PutText(seed, "Items");
    dovfuzz::PutU32(seed, StringCrc32("Value"));
    dovfuzz::PutText(seed, "Missing");
    dovfuzz::PutU32(seed, 0);
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(data_definition, Run, Seeds)
