// The vehicle-texture table as it arrives: any number of bytes, the first four of the input
// choosing the handle's offset, the rest the resource.
#include "fuzz/fuzz_harness.h"
#include "racecar/vehicle_texture_table.h"
#include "resource/loader/resource_entry.h"

#include <cstring>
#include <new>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 20);
    static dovfuzz::LowBlock entryBlock(4096);
    if (size < 4)
        return;
    uint32_t offset;
    std::memcpy(&offset, data, 4);
    uint8_t* resource = block.Place(data + 4, size - 4);
    auto* entry = new (entryBlock.Zeros(sizeof(ResourceEntry))) ResourceEntry();
    entry->data[MAIN] = resource != nullptr ? uint32_t(reinterpret_cast<uintptr_t>(resource)) : 0u;
    entry->size[MAIN] = uint32_t(block.Used());
    DovResource::THandle table;
    table.entry.Set(entry);
    table.offset = offset % 64; // the handle's offset lies within its resource's block
    volatile uint32_t sink = VehicleTextureTable::Count(table);
    for (uint32_t key : {0u, 7u, 2101u, 0xFFFFFFFFu})
    {
        const int32_t index = VehicleTextureTable::FindIndex(table, key);
        if (const VehicleTextureEntry* e = VehicleTextureTable::EntryAt(table, index))
            sink = sink + e->key + e->data[11];
    }
    (void)VehicleTextureTable::EntryAt(table, -1);
    (void)VehicleTextureTable::EntryAt(table, int32_t(sink & 0x7FFFFFFF));
    (void)sink;
}

std::vector<std::string> Seeds()
{
    std::string seed(4 + 3 * 16 + 5, '\0');
    const uint32_t keys[3] = {7, 2101, 2101};
    for (uint32_t i = 0; i < 3; ++i)
        std::memcpy(seed.data() + 4 + 16 * i, &keys[i], 4);
    std::string offsetSeed = seed;
    offsetSeed[0] = 16;
    return {seed, offsetSeed, std::string(4, '\0')};
}
} // namespace

DOV_FUZZ_HARNESS(vehicle_texture_table, Run, Seeds)
