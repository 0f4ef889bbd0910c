#pragma once
#include <cstdint>

#include "resource/resource_type.h"

struct WorldPaintMap;

constexpr uint32_t WorldPaintMapTypeId = 0x91;

// Moves the paint map's data and cell-table pointers and every cell's tree pointer by the
// main-memory delta; the other kinds' deltas mean nothing to it.
class WorldPaintMapResourceType : public ResourceType
{
public:
    WorldPaintMapResourceType() { SetInfo(WorldPaintMapTypeId, 0, "WorldPaintMap", 7); }

    // For a resource of `size` bytes: cells are walked only when the whole table lies in the
    // resource, aligned for its cells. (The slots without a size are not answered: a table whose
    // extent is not known is never walked.)
    void ResolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;
    void UnresolvePointersWithin(const ResourceDeltas& deltas, void* record, uint32_t size) override;

    // Cells the fix-up walks: width x height, or 0 when the figures are negative or the table
    // could not lie in low memory.
    static uint32_t CellCount(const WorldPaintMap& map);
    // As CellCount, and 0 unless the table at its present address lies whole and aligned in the
    // resource of `size` bytes that starts at the map.
    static uint32_t CellCountWithin(const WorldPaintMap& map, uint32_t size);
};
