#pragma once
// A small world paint map written into a resource's MAIN block, as the readers of paint values
// meet it once loaded.
#include <cstdint>
#include <cstring>
#include <new>

#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_table.h"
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

// The same map as a loaded resource of the table: an entry of the paint map's type with a
// 1024-byte MAIN block and its six imports, added through the handler and marked fixed up, as
// the game modes find their map once the loader is done with it. The entry's slot goes to
// `slotOut`; null when the table refused the entry.
inline ResourceEntry* AddThreeCellMap(ResourceTable& table, ResourceType* handler, uint32_t three, uint32_t five,
                                      uint32_t* slotOut = nullptr)
{
    ResourceEntryRequest request{};
    request.id.Set(224676, 0, 0);
    request.size[MAIN] = 1024;
    request.align[MAIN] = 16;
    request.handler = handler;
    request.importOffset = kImportOffset;
    request.importCount = kImports;
    const uint32_t slot = table.ReserveEntry();
    if (table.AddEntry(request, nullptr, slot, true) != AddEntryDone)
        return nullptr;
    table.SetState(slot, ResourceStateFixedUp);
    ResourceEntry& entry = table.GetEntry(slot);
    WriteThreeCells(entry.Main(), three, five);
    if (slotOut != nullptr)
        *slotOut = slot;
    return &entry;
}
} // namespace paint_map_test
