/*
 * Checks the append, swap and edge helpers on small local arrays. The append tests set the counter
 * by hand to rewound and negative values, showing that it alone picks the slot, and read the
 * arrays back to tell a pair that was written from one that was counted.
 */
#include "collision/narrowphase/manifold_points.h"

#include <gtest/gtest.h>

#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

TEST(ManifoldPoints, AppendsStopAtTheCapacity)
{
    // One element more than the capacity passed to Init, so a write past the limit would show up
    // in a[2].
    Vector4 a[3] = {}, b[3] = {};
    ManifoldPoints m;
    m.Init(a, b, 2);
    EXPECT_EQ(m.count, 0);
    EXPECT_TRUE(m.AddPair({1, 0, 0, 0}, {-1, 0, 0, 0}));
    EXPECT_TRUE(m.AddPair({2, 0, 0, 0}, {-2, 0, 0, 0}));
    EXPECT_FALSE(m.AddPair({3, 0, 0, 0}, {-3, 0, 0, 0}));
    EXPECT_EQ(m.count, 2);
    EXPECT_TRUE(LanesEqual(a[1], 2, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(b[1], -2, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(a[2], 0, 0, 0, 0)); // never written
    // Rewinding to 1 makes slot 1 the next one written, so the pair with 5 replaces the pair with
    // 2.
    m.SetCount(1);
    EXPECT_EQ(m.count, 1);
    EXPECT_TRUE(m.AddPair({5, 0, 0, 0}, {-5, 0, 0, 0}));
    EXPECT_TRUE(LanesEqual(a[1], 5, 0, 0, 0));

    // A swap exchanges the two addresses and hands back the former first one.
    EXPECT_EQ(m.SwapSides(), a);
    EXPECT_EQ(m.arrays.points1, b);
    EXPECT_EQ(m.arrays.points2, a);
}

TEST(PointPairArrays, AddPairIfWritesButCountsOnlyANonZeroMask)
{
    Vector4 a[2] = {}, b[2] = {};
    PointPairArrays arrays{a, b, 2};
    int32_t counter = 0;
    // All-zero lanes (negative zero among them) write the pair at the index and do not count it,
    // so the next pair overwrites it.
    EXPECT_FALSE(arrays.AddPairIf(&counter, {1, 1, 1, 1}, {2, 2, 2, 2}, {0, -0.0f, 0, 0}));
    EXPECT_EQ(counter, 0);
    EXPECT_TRUE(LanesEqual(a[0], 1, 1, 1, 1));
    const Vector4 trueLane = KoMathVPU::Vector4Set(0u, 0u, 0xFFFFFFFFu, 0u);
    EXPECT_TRUE(arrays.AddPairIf(&counter, {3, 3, 3, 3}, {4, 4, 4, 4}, trueLane));
    EXPECT_EQ(counter, 1);
    EXPECT_TRUE(LanesEqual(a[0], 3, 3, 3, 3));
    // The mask is tested by value, not by sign bit: a plain 0.5 in one lane counts the pair.
    EXPECT_TRUE(arrays.AddPairIf(&counter, {5, 5, 5, 5}, {6, 6, 6, 6}, {0, 0, 0, 0.5f}));
    EXPECT_EQ(counter, 2);
    // Full: neither form writes past the arrays.
    EXPECT_FALSE(arrays.AddPairIf(&counter, {7, 7, 7, 7}, {8, 8, 8, 8}, trueLane));
    EXPECT_FALSE(arrays.AddPair(&counter, {7, 7, 7, 7}, {8, 8, 8, 8}));
    EXPECT_EQ(counter, 2);
    counter = -1;
    EXPECT_FALSE(arrays.AddPair(&counter, {7, 7, 7, 7}, {8, 8, 8, 8}));
    counter = 1;
    EXPECT_TRUE(arrays.AddPair(&counter, {9, 9, 9, 9}, {8, 8, 8, 8}));
    EXPECT_TRUE(LanesEqual(b[1], 8, 8, 8, 8));
}

TEST(Triangle, EdgesAndVectorArray)
{
    const Triangle t{{1, 2, 3, 4}, {2, 4, 8, 16}, {-1, 0, 1, 0}};
    Vector4 e;
    EXPECT_TRUE(LanesEqual(t.Edge0(e), 1, 2, 5, 12));
    EXPECT_TRUE(LanesEqual(t.Edge1(e), -3, -4, -7, -16));
    // v0 − v2 is (1 + 1, 2 − 0, 3 − 1, 4 − 0).
    EXPECT_TRUE(LanesEqual(t.Edge2(e), 2, 2, 2, 4));
    EXPECT_EQ(&t.Edge2(e), &e);
    Vector4 out;
    // Reads the triangle as an array from v0, so index 2 gives v2; this relies on the vertices
    // lying back to back.
    EXPECT_TRUE(LanesEqual(Vec4Array::At(&t.v0, out, 2), -1, 0, 1, 0));
}
} // namespace
