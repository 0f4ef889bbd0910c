// The global effects resource as a bundle delivers it: word 0 an offset of its import table,
// resolved by the loader to an address; the render interface reads the table's count and
// numbers only when they lie inside the resource.
#include "fuzz/fuzz_harness.h"
#include "fuzz/resource_entry_support.h"

#include "graphics/render_interface_module.h"

#include <cstring>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 16);
    static dovfuzz::LowBlock entryBlock(4096);
    if (size > (1 << 16))
        return;
    const dovfuzz::PlacedResource placed = dovfuzz::PlaceResource(block, entryBlock, data, size);
    if (placed.bytes == nullptr)
        return;
    block.ResolveOffset(0);
    const uint32_t* numbers = nullptr;
    const uint32_t count = ReadGlobalEffectsImports(placed.handle, &numbers);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
        sum += numbers[i];
    (void)sum;
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // Offset 16: {0, count 2, 500, 501}.
    uint8_t bytes[32] = {};
    bytes[0] = 16;
    bytes[20] = 2;
    bytes[24] = 0xF4;
    bytes[25] = 0x01;
    bytes[28] = 0xF5;
    bytes[29] = 0x01;
    seeds.emplace_back(reinterpret_cast<const char*>(bytes), sizeof bytes);
    seeds.emplace_back(reinterpret_cast<const char*>(bytes), 8);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(global_effects_imports, Run, Seeds)
