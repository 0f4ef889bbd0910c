/*
 * Collects the ids of the usable slots into a local list first, then pairs each with those after
 * it, so no pair appears twice or reversed.
 */
#include "physics/vehicle_pair_candidates.h"

namespace ko::physics
{
int32_t ListAllVehiclePairs(const int32_t* ids, PhysicsObject* const* objects, uint32_t slots,
                            uint32_t maxObjects, uint16_t* entries, int32_t capacity)
{
    if (ids == nullptr || objects == nullptr || entries == nullptr)
        return 0;
    // The slots taking part, in order.
    constexpr uint32_t kMostSlots = 256;
    uint16_t taken[kMostSlots];
    uint32_t n = 0;
    for (uint32_t slot = 0; slot < slots && n < maxObjects && n < kMostSlots; ++slot)
        if (objects[slot] != nullptr && ids[slot] >= 0 && ids[slot] <= 0xFFFF)
            taken[n++] = uint16_t(ids[slot]);
    int32_t count = 0;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j)
        {
            // Tested before the write, so a capacity of zero or less touches nothing. Three ids
            // with room for two lose the last pair, second with third.
            if (count >= capacity)
                return count;
            uint16_t* e = entries + 4 * count++;
            e[0] = taken[i];
            e[1] = taken[j];
            e[2] = e[3] = 0;
        }
    return count;
}
} // namespace ko::physics
