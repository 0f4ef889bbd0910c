#pragma once
// The vehicle-texture table ("Vehicles/VEHICLETEX.BIN"): a run of 16-byte entries, each led by
// its u32 key, filling the resource. A vehicle's entry is the one keyed by its vehicle id.
#include <cstdint>

#include "resource/loader/resource_handle.h"

struct VehicleTextureEntry
{
    uint32_t key;
    uint8_t data[12];
};
static_assert(sizeof(VehicleTextureEntry) == 16);

namespace VehicleTextureTable
{
// Whole entries between the handle's offset and the end of its resource; 0 for none, and for a
// table not aligned for its entries.
uint32_t Count(const DovResource::THandle& table);
// The first entry with the key, or -1.
int32_t FindIndex(const DovResource::THandle& table, uint32_t key);
// Null outside the table.
const VehicleTextureEntry* EntryAt(const DovResource::THandle& table, int32_t index);
} // namespace VehicleTextureTable
