#pragma once
// A small world paint map written into a resource's MAIN block, as the readers of paint values
// meet it once loaded.
#include <cstdint>
#include <cstring>
#include <new>

#include "resource/loader/resource_entry.h"
#include "resource/world_paint_map.h"

namespace paint_map_test
{
constexpr uint32_t kImportOffset = 512;
constexpr int32_t kImports = 6;

// At the start of a 1024-byte block: three 100 m cells along x painted 3, 5 and 7, and at
// kImportOffset six import records, 3 naming `three` and 5 naming `five` (the others nothing).
// Past the count, a record that would name `three` for the value 7.
inline void WriteThreeCells(uint8_t* main, uint32_t three, uint32_t five)
{
    std::memset(main, 0, 1024);
    auto* map = new (main) WorldPaintMap{};
    map->width = 3;
    map->height = 1;
    map->scale = 0.01f;
    auto* cells = new (main + 64) WorldPaintMapCell[3]{};
    for (uint32_t c = 0; c < 3; ++c)
    {
        cells[c] = {main + 128 + 32 * c, 1};
        std::memset(main + 128 + 32 * c, int(3 + 2 * c), 4);
    }
    map->cells = cells;
    ResourceImportRecord records[kImports] = {};
    records[3].id.Set(three, 0, 0);
    records[5].id.Set(five, 0, 0);
    std::memcpy(main + kImportOffset, records, sizeof records);
    std::memcpy(main + kImportOffset + 7 * sizeof(ResourceImportRecord), &records[3], sizeof records[3]);
}
} // namespace paint_map_test
