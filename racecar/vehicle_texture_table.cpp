/*
 * Reads the vehicle-texture resource in place as an array of fixed-size records; Count settles how
 * many whole entries follow the handle's offset, and both the key search and the index lookup stay
 * inside that count.
 */
#include "racecar/vehicle_texture_table.h"

#include <cstring>

#include "resource/loader/resource_entry.h"

namespace VehicleTextureTable
{
uint32_t Count(const DovResource::THandle& table)
{
    // Entries are handed out as records: a table off their alignment has none.
    const uint8_t* data = table.GetData();
    if (data == nullptr || reinterpret_cast<uintptr_t>(data) % alignof(VehicleTextureEntry) != 0)
        return 0;
    const uint32_t size = table.entry->size[MAIN];
    // The division drops a partial last entry: 40 bytes past the offset give 2. The comparison
    // comes first because the unsigned subtraction would wrap for an offset beyond the end.
    return size > table.offset ? (size - table.offset) / uint32_t(sizeof(VehicleTextureEntry)) : 0u;
}

int32_t FindIndex(const DovResource::THandle& table, uint32_t key)
{
    const uint8_t* data = table.GetData();
    const uint32_t count = Count(table);
    // The second bound keeps the index within the signed result, whose -1 means not found.
    for (uint32_t i = 0; i < count && i < 0x7FFFFFFFu; ++i)
    {
        uint32_t k;
        std::memcpy(&k, data + i * sizeof(VehicleTextureEntry), sizeof k);
        if (k == key)
            return int32_t(i);
    }
    return -1;
}

const VehicleTextureEntry* EntryAt(const DovResource::THandle& table, int32_t index)
{
    if (index < 0 || uint32_t(index) >= Count(table))
        return nullptr;
    return reinterpret_cast<const VehicleTextureEntry*>(table.GetData() +
                                                        uint32_t(index) * sizeof(VehicleTextureEntry));
}
} // namespace VehicleTextureTable
