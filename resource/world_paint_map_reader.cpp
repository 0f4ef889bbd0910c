/*
 * Fills a LoadedPaintMap from a handle: it empties the answer, finds the import records, checks
 * the map record and then copies out the resource numbers. Because the emptying comes first, each
 * early return leaves no trace of an earlier map.
 */
#include "resource/world_paint_map_reader.h"

#include <cstring>

#include "resource/loader/resource_imports.h"
#include "resource/world_paint_map.h"

bool ReadLoadedPaintMap(const DovResource::THandle& handle, LoadedPaintMap& out)
{
    out.map = nullptr;
    out.mapBytes = out.recordCount = out.tableCount = 0;
    out.records = nullptr;
    out.table.values = nullptr;
    ResourceImports imports;
    if (!FindResourceImports(handle, imports))
        return false;
    const uint8_t* data = handle.GetData();
    const uint32_t bytes = handle.GetBytes();
    if (data == nullptr || bytes < sizeof(WorldPaintMap) ||
        reinterpret_cast<uintptr_t>(data) % alignof(WorldPaintMap) != 0)
        return false;
    out.map = reinterpret_cast<const WorldPaintMap*>(data);
    out.mapBytes = bytes;
    out.records = imports.records;
    out.recordCount = imports.count;
    out.tableCount = imports.count < LoadedPaintMap::kMostImports ? imports.count : LoadedPaintMap::kMostImports;
    for (uint32_t i = 0; i < out.tableCount; ++i)
    {
        ResourceImportRecord record;
        imports.Get(i, record);
        out.numbers[i] = record.id.low;
    }
    // With no imports the values stay null, which also hides numbers left in the array by an
    // earlier read.
    out.table.values = out.tableCount > 0 ? out.numbers : nullptr;
    return true;
}
