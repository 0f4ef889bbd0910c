// A world paint map resource as it arrives in a bundle: its pointers are offsets from the
// resource until the loader's fix-up (the resource type's pointer resolution) adds its address.
#include "fuzz/fuzz_harness.h"
#include "resource/world_paint_map_type.h"
#include "resource/world_paint_map.h"

#include <cstring>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 20);
    static WorldPaintMapResourceType type;
    if (size < sizeof(WorldPaintMap))
        return;
    uint8_t* resource = block.Place(data, size);
    ResourceDeltas deltas = {int32_t(block.Address()), 0, 0, 0};
    // The loader knows the resource's size, so the fix-up is the sized one.
    const uint32_t resourceSize = uint32_t(block.Used());
    type.ResolvePointersWithin(deltas, resource, resourceSize);
    (void)type.FixUpWithin(resource, resourceSize);
    // The lookups over whatever tree data arrived.
    const auto* map = reinterpret_cast<const WorldPaintMap*>(resource);
    volatile uint32_t sink = 0;
    for (int32_t tz = -1; tz <= 4; ++tz)
        for (int32_t tx = -1; tx <= 4; ++tx)
        {
            const float scale = map->scale != 0.0f ? map->scale : 1.0f;
            const float x = (float(tx) - float(map->offsetX) + 0.3f) / scale;
            const float z = (float(tz) - float(map->offsetZ) + 0.7f) / scale;
            sink = sink + map->GetValueAt(x, z, resourceSize) + map->GetValueAt(-x, z * 0.5f, resourceSize);
        }
    (void)sink;
    type.UnresolvePointersWithin(deltas, resource, resourceSize);
    type.Release(resource);
}

std::vector<std::string> Seeds()
{
    std::string seed(64 + 6 * 8 + 64, '\0');
    auto* map = reinterpret_cast<WorldPaintMap*>(seed.data());
    map->data.SetRaw(44);
    map->width = 3;
    map->height = 2;
    map->cells.SetRaw(64);
    auto* cells = reinterpret_cast<WorldPaintMapCell*>(seed.data() + 64);
    cells[0].tree.SetRaw(112);
    cells[0].present = 1;
    cells[4].tree.SetRaw(120);
    cells[4].present = 1;
    // A two-level tree in cell 0: quarter 1 leads to the node after the root.
    const uint8_t tree[16] = {3, 128, 5, 6, 0, 8, 0, 0, 1, 2, 127, 4, 0, 0, 0, 0};
    std::memcpy(seed.data() + 112, tree, sizeof tree);
    map->scale = 0.5f;
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(paint_map, Run, Seeds)
