#pragma once
#include <cstdint>

class PhysicsObject;

namespace ko::physics
{
// The candidate vehicle pairs of a step when no coarser search has narrowed them: every two
// objects of the table that are present and carry an id, in slot order, each as four 16-bit
// words {id of the first, id of the second, 0, 0}. The broad phase's sphere test then decides
// which of them meet. At most maxObjects objects (the first ones) take part; ids outside
// 0..0xFFFF cannot be named and leave their object out. Returns the number of entries written,
// never more than capacity.
int32_t ListAllVehiclePairs(const int32_t* ids, PhysicsObject* const* objects, uint32_t slots,
                            uint32_t maxObjects, uint16_t* entries, int32_t capacity);

// Entries needed for every pair of n objects.
constexpr int32_t AllPairsOf(uint32_t n)
{
    return int32_t(n * (n > 0 ? n - 1 : 0) / 2);
}
} // namespace ko::physics
