#pragma once
// A loaded world paint map as its readers take it: the map record with the size of its resource,
// and its import table (the resource number each paint value names, from the import records the
// bundle stored with it).
#include <cstdint>

#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_handle.h"

struct WorldPaintMap;

struct LoadedPaintMap
{
    // Paint values are bytes: no value names an import past these.
    static constexpr uint32_t kMostImports = 256;

    const WorldPaintMap* map = nullptr;
    uint32_t mapBytes = 0;
    // The import records as loaded: 16 bytes each, the resource number first; not necessarily
    // aligned, as the offset comes from the file.
    const uint8_t* records = nullptr;
    uint32_t recordCount = 0;
    // The records' resource numbers as an import table of tableCount values.
    uint32_t numbers[kMostImports] = {};
    ResourceImportTable table{{0, 0}, nullptr};
    uint32_t tableCount = 0;
};

// False, with `out` emptied, unless the handle's resource is loaded and holds a whole, aligned
// map record. Import records that would reach past the resource leave the map without imports.
bool ReadLoadedPaintMap(const DovResource::THandle& handle, LoadedPaintMap& out);
