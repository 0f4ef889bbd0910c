// The race cars' metal-car sound data as it arrives in a bundle: a data record whose fields are
// lists of sound entries, their pointers offsets until the loader's fix-up adds the block's
// address. Whatever the counts and offsets, every list the reader keeps lies in the resource.
#include "core/text/crc.h"
#include "fuzz/fuzz_harness.h"
#include "racecar/race_car_collision_sound.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"

#include <cstring>

namespace
{
constexpr uint32_t kFields = kCarSoundLists + 2;
// The instance record first, then the fields' data, each list at 8 x its index.
constexpr size_t kDataAt = 16;

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 16);
    static dovfuzz::LowBlock definitionBlock(4096);
    static dovfuzz::LowBlock entryBlock(4096);
    if (size < kDataAt)
        return;
    uint8_t* resource = block.Place(data, size);
    // The definition is the game's own: one 8-byte list field per name.
    uint8_t* d = definitionBlock.Zeros(sizeof(VastrelDefinition) + kFields * sizeof(VastrelFieldRecord));
    auto* definition = reinterpret_cast<VastrelDefinition*>(d);
    auto* records = reinterpret_cast<VastrelFieldRecord*>(d + sizeof(VastrelDefinition));
    for (uint32_t i = 0; i < kFields; ++i)
        records[i] = {StringCrc32(kMetalCarSoundFields[i]), 0, 1, i * 8, 8};
    definition->fields.SetRaw(definitionBlock.Address() + uint32_t(sizeof(VastrelDefinition)));
    definition->fieldCount = int32_t(kFields);
    auto* entries = reinterpret_cast<ResourceEntry*>(entryBlock.Zeros(2 * sizeof(ResourceEntry)));
    entries[0].data[MAIN] = block.Address();
    entries[0].size[MAIN] = uint32_t(block.Used());
    entries[1].data[MAIN] = definitionBlock.Address();
    entries[1].size[MAIN] = uint32_t(definitionBlock.Used());

    auto* instance = reinterpret_cast<VastrelInstance*>(resource);
    instance->definition.entry = &entries[1];
    instance->definition.offset = 0;
    instance->data.SetRaw(block.Address() + uint32_t(kDataAt));
    for (uint32_t i = 0; i < kFields; ++i)
        block.ResolveOffset(kDataAt + 8 * i);

    DovResource::THandle handle;
    handle.entry = &entries[0];
    handle.offset = 0;
    MetalCarSoundLists lists;
    if (!ReadMetalCarSoundLists(handle, lists))
        return;
    volatile uint64_t sink = 0;
    auto readAll = [&sink](const CarSoundList& list)
    {
        for (uint32_t i = 0; i < list.count; ++i)
            sink = sink + list.ids.Get()[i * 2] + list.ids.Get()[i * 2 + 1];
    };
    for (const CarSoundList& list : lists.lists)
        readAll(list);
    readAll(lists.impact.crumple);
    readAll(lists.impact.tear);
}

std::vector<std::string> Seeds()
{
    // Two entries for the first list at 256 and one for the crumple list at 272; the rest empty.
    std::string seed(512, '\0');
    auto put = [&](size_t at, uint32_t value) { std::memcpy(seed.data() + at, &value, 4); };
    put(kDataAt, 256);
    put(kDataAt + 4, 2);
    put(kDataAt + 8 * kCarSoundLists, 272);
    put(kDataAt + 8 * kCarSoundLists + 4, 1);
    put(256, 11);
    put(264, 12);
    put(272, 13);
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(metal_car_sounds, Run, Seeds)
