/*
 * Turns a paint map's pointers from offsets into addresses and back by adding or taking away the
 * main-memory delta. Both directions reach the cells through the table's address form, so fixing
 * moves the header's pointers before the cells and unfixing moves them after. When the table does
 * not fit the resource its cells keep their values, while the two header pointers still move.
 */
#include "resource/world_paint_map_type.h"

#include "resource/resource_relocation.h"
#include "resource/world_paint_map.h"

namespace
{
void MoveCells(WorldPaintMapCell* cells, uint32_t count, int32_t delta, bool back)
{
    if (cells == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (back)
            UnfixPointer(cells[i].tree, delta);
        else
            FixPointer(cells[i].tree, delta);
    }
}
} // namespace

uint32_t WorldPaintMapResourceType::CellCount(const WorldPaintMap& map)
{
    // The signs are tested before the casts: -2 x -3 would multiply to 6 and pass for a real
    // table.
    if (map.width <= 0 || map.height <= 0)
        return 0;
    const uint64_t count = uint64_t(map.width) * uint64_t(map.height);
    // Loaded data lies below 2 GiB: a table of more cells than that cannot be real.
    if (count * sizeof(WorldPaintMapCell) > platform::LowMemoryLimit)
        return 0;
    return uint32_t(count);
}

uint32_t WorldPaintMapResourceType::CellCountWithin(const WorldPaintMap& map, uint32_t size)
{
    const uint64_t begin = reinterpret_cast<uintptr_t>(&map);
    const uint64_t table = map.cells.Raw();
    const uint64_t count = CellCount(map);
    if (size < sizeof(WorldPaintMap) || table % alignof(WorldPaintMapCell) != 0 || table < begin ||
        table + count * sizeof(WorldPaintMapCell) > begin + size)
        return 0;
    return uint32_t(count);
}

void WorldPaintMapResourceType::ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    WorldPaintMap& map = *static_cast<WorldPaintMap*>(record);
    if (size < sizeof(WorldPaintMap))
        return;
    const int32_t delta = deltas[0];
    FixPointer(map.data, delta);
    FixPointer(map.cells, delta);
    MoveCells(map.cells.Get(), CellCountWithin(map, size), delta, false);
}

void WorldPaintMapResourceType::UnresolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size)
{
    WorldPaintMap& map = *static_cast<WorldPaintMap*>(record);
    if (size < sizeof(WorldPaintMap))
        return;
    const int32_t delta = deltas[0];
    // Has to run while cells is still an address: as an offset such as 64 it would lie below the
    // map and the count would be 0.
    MoveCells(map.cells.Get(), CellCountWithin(map, size), delta, true);
    UnfixPointer(map.data, delta);
    UnfixPointer(map.cells, delta);
}
