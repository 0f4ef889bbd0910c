/*
 * Runs the pair listing on small hand-made tables through a helper that checks the raw words and
 * returns just the ids, so the test can compare pairs, their order and the limits.
 */
#include "physics/vehicle_pair_candidates.h"

#include <gtest/gtest.h>

#include <vector>

#include "physics/physics_object.h"

namespace vehicle_pair_candidates_test
{
using ko::physics::ListAllVehiclePairs;

// Only the addresses are read.
class Present : public PhysicsObject
{
};

struct Pair
{
    uint16_t a;
    uint16_t b;
};

// The buffer holds 16 entries, so capacity must not exceed 16.
std::vector<Pair> List(const int32_t* ids, PhysicsObject* const* objects, uint32_t slots, uint32_t most,
                       int32_t capacity)
{
    uint16_t entries[4 * 16];
    // A non-zero fill shows whether the two zero words were really written and where writing
    // stopped.
    for (uint16_t& w : entries)
        w = 0xBEEF;
    const int32_t n = ListAllVehiclePairs(ids, objects, slots, most, entries, capacity);
    std::vector<Pair> out;
    for (int32_t e = 0; e < n; ++e)
    {
        EXPECT_EQ(entries[4 * e + 2], 0) << e;
        EXPECT_EQ(entries[4 * e + 3], 0) << e;
        out.push_back({entries[4 * e], entries[4 * e + 1]});
    }
    // With 16 entries the buffer is full and there is no next word to look at.
    if (n < 16)
    {
        EXPECT_EQ(entries[4 * n], 0xBEEF) << "nothing past the last entry";
    }
    return out;
}

TEST(VehiclePairCandidatesTest, EveryTwoPresentObjectsWithAnIdInSlotOrder)
{
    Present a, b, c, d;
    PhysicsObject* objects[6] = {&a, nullptr, &b, &c, &d, nullptr};
    // 0xFFFF is the largest id accepted; 0x10003 cut to 16 bits would turn up as 3.
    const int32_t ids[6] = {7, 8, 0xFFFF, -1, 0x10000 + 3, 9};
    // Slot 3 has no id and slot 4's cannot be written in 16 bits: only slots 0 and 2 pair.
    auto pairs = List(ids, objects, 6, 6, 16);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].a, 7);
    EXPECT_EQ(pairs[0].b, 0xFFFF);

    // Slots 1 and 5 are empty, so 11 and 15 never appear; the other four give 4 x 3 / 2 = 6 pairs.
    const int32_t named[6] = {10, 11, 12, 13, 14, 15};
    pairs = List(named, objects, 6, 6, 16);
    const Pair expected[] = {{10, 12}, {10, 13}, {10, 14}, {12, 13}, {12, 14}, {13, 14}};
    ASSERT_EQ(pairs.size(), 6u);
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        EXPECT_EQ(pairs[i].a, expected[i].a) << i;
        EXPECT_EQ(pairs[i].b, expected[i].b) << i;
    }
    // Only the first two objects, then a list of room for two.
    pairs = List(named, objects, 6, 2, 16);
    // The empty slot 1 does not use up the limit of two, so 10 pairs with 12 from slot 2.
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].b, 12);
    EXPECT_EQ(List(named, objects, 6, 6, 2).size(), 2u);
    EXPECT_EQ(List(named, objects, 6, 6, 0).size(), 0u);
    EXPECT_EQ(List(nullptr, objects, 6, 6, 16).size(), 0u);
    EXPECT_EQ(List(named, nullptr, 6, 6, 16).size(), 0u);
    EXPECT_EQ(ko::physics::AllPairsOf(46), 1035);
    EXPECT_EQ(ko::physics::AllPairsOf(8), 28);
    EXPECT_EQ(ko::physics::AllPairsOf(0), 0);
}
} // namespace vehicle_pair_candidates_test
