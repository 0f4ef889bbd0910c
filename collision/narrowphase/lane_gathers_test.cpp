/*
 * Checks the four-lane helpers against literal results, on inputs chosen so that a wrong lane
 * shows up as a wrong number. The tests call the functions directly and compare through LanesEqual
 * and MaskIs. Each mask maker runs just before the selector that consumes its mask, since the lane
 * layout of a mask is an agreement between those two. The last test probes a bit set at the edges
 * of its words and beyond them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "collision/narrowphase/lane_gathers.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// The sixteen values are distinct, so a result names both its vector and its lane: 10 can only be
// kLgC.y, and 7 only kLgB.z.
const Vector4 kLgA{1, 2, 3, 4}, kLgB{5, 6, 7, 8}, kLgC{9, 10, 11, 12}, kLgD{13, 14, 15, 16};

TEST(LaneGathers, PickTheNamedLanes)
{
    EXPECT_TRUE(LanesEqual(GatherZXY(kLgA, kLgB, kLgC), 3, 5, 10, 9));
    EXPECT_TRUE(LanesEqual(GatherYZX(kLgA, kLgB, kLgC), 2, 7, 9, 9));
    EXPECT_TRUE(LanesEqual(GatherW3(kLgA, kLgB, kLgC), 4, 8, 12, 9));
    EXPECT_TRUE(LanesEqual(GatherX4(kLgA, kLgB, kLgC, kLgD), 1, 5, 9, 13));
    EXPECT_TRUE(LanesEqual(GatherY4(kLgA, kLgB, kLgC, kLgD), 2, 6, 10, 14));
    // With one vector three times they are the cross product's shuffles.
    EXPECT_TRUE(LanesEqual(GatherZXY(kLgA, kLgA, kLgA), 3, 1, 2, 1));
    EXPECT_TRUE(LanesEqual(GatherYZX(kLgA, kLgA, kLgA), 2, 3, 1, 1));
}

TEST(LaneComparisons, IsAtLeastReadsOneLaneOfEach)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the rows without a NaN, the other lanes of a would give the opposite answer: reading a.x
    // instead of a.y in {9, 2, 9, 9} against 2 turns true into false.
    struct Case
    {
        bool (*op)(const Vector4&, const Vector4&);
        Vector4 a;
        float bx;
        bool want;
    } cases[] = {
        {IsAtLeastX, {2, 9, 9, 9}, 2, true},    {IsAtLeastX, {2, 0, 0, 0}, 1, false},
        {IsAtLeastY, {9, 2, 9, 9}, 2, true},    {IsAtLeastY, {0, 3, 0, 0}, 2, false},
        {IsAtLeastZ, {9, 9, 2, 9}, 3, true},    {IsAtLeastZ, {0, 0, 3, 0}, 2, false},
        {IsAtLeastW, {9, 9, 9, -1}, 0, true},   {IsAtLeastW, {0, 0, 0, 1}, 0, false},
        {IsAtLeastX, {nan, 0, 0, 0}, 1, false}, {IsAtLeastW, {0, 0, 0, 1}, nan, false},
    };
    // Lanes y, z and w of b hold 100, so an operation that read b.y in place of b.x would return
    // true for {0, 3, 0, 0} against 2.
    for (const Case& c : cases)
        EXPECT_EQ(c.op(c.a, Vector4{c.bx, 100, 100, 100}), c.want) << c.a.x << " " << c.bx;
}

TEST(LaneOperations, NegationsMinimumAndPerpendicular)
{
    Vector4 out;
    EXPECT_TRUE(LanesEqual(NegateXZ(out, kLgA), -1, 2, -3, 4));
    EXPECT_TRUE(LanesEqual(NegateXY(out, kLgA), -1, -2, 3, 4));
    // Each argument supplies at least one lane of the result (1 from a, 4 and −1 from b, 2 from
    // c), so dropping one of the three is noticed.
    EXPECT_TRUE(
        LanesEqual(Min3(out, Vector4{1, 5, 3, 0}, Vector4{2, 4, 9, -1}, Vector4{3, 6, 2, 7}), 1, 4, 2, -1));
    // v × (0, 1, 0) is (−z, 0, x) and v × (1, 0, 0) is (0, z, −y). In the third row |1| < |−3|
    // picks the first form, which gives (−2, 0, −3).
    struct Case
    {
        Vector4 v, want;
    } cases[] = {
        {{0, 0, 1, 0}, {0, 1, 0, 0}},      // 0 < 0 is false: h = (1, 0, 0)
        {{2, 1, 0, 0}, {0, 0, 2, 0}},      // |1| < |2|: h = (0, 1, 0)
        {{-3, 1, 2, 5}, {-2, 0, -3, 0}},   // lane w is 0
        {{1, -1, 0, 0}, {-0.0f, 0, 1, 0}}, // equal magnitudes: h = (1, 0, 0); x = −1·0 − 0·0
    };
    for (const Case& c : cases)
    {
        AnyPerpendicular(out, c.v);
        EXPECT_TRUE(LanesEqual(out, c.want.x, c.want.y, c.want.z, c.want.w)) << c.v.x << " " << c.v.y;
    }
}

TEST(LaneOperations, MinimumLaneMasksPickTheSmallestLaneLaterOnTies)
{
    // The selected value tells which lane won. For {2, 2, 5, 1} the three-lane pair finds x < y
    // false and y < z true, hence 20; the four-lane pair compares 2 < 1, turns to z and w, finds 5
    // < 1 false and gives 40.
    const Vector4 values{10, 20, 30, 40};
    struct Case
    {
        Vector4 v;
        float want3, want4;
    } cases[] = {
        {{3, 1, 1, 0}, 30, 40}, // z on the x-y-z tie; w smallest of four
        {{1, 2, 3, 4}, 10, 10}, {{2, 1, 3, 4}, 20, 20}, {{2, 2, 5, 1}, 20, 40}, // four: picks w
        {{5, 5, 5, 5}, 30, 40},                                                 // all equal: the last lane
        {{4, 3, 2, 2}, 30, 40}, {{1, 1, 9, 1}, 20, 40},
    };
    for (const Case& c : cases)
    {
        Vector4 mask, out;
        MinLaneMask3(mask, c.v);
        SelectByMinMask3(out, mask, values);
        EXPECT_TRUE(LanesEqual(out, c.want3, c.want3, c.want3, c.want3)) << c.v.x << c.v.y << c.v.z << c.v.w;
        MinLaneMask4(mask, c.v);
        SelectByMinMask4(out, mask, values);
        EXPECT_TRUE(LanesEqual(out, c.want4, c.want4, c.want4, c.want4)) << c.v.x << c.v.y << c.v.z << c.v.w;
    }
    Vector4 mask;
    MinLaneMask3(mask, Vector4{1, 2, 3, 0});
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
    MinLaneMask3(mask, Vector4{3, 2, 1, 0});
    EXPECT_TRUE(MaskIs(mask, false, false, false, false));
    // p = 1 and q = 3 make lane x true, 2 < 1 makes lane y false, and 3 < 4 fills both z and w.
    MinLaneMask4(mask, Vector4{2, 1, 3, 4});
    EXPECT_TRUE(MaskIs(mask, true, false, true, true));
}

TEST(LaneOperations, SplatProductsAndDifferences)
{
    Vector4 out;
    EXPECT_TRUE(LanesEqual(SplatLaneMulX(out, kLgA, kLgB), 5, 6, 7, 8));
    EXPECT_TRUE(LanesEqual(SplatLaneMulY(out, kLgA, kLgB), 10, 12, 14, 16));
    EXPECT_TRUE(LanesEqual(SplatLaneMulZ(out, kLgA, kLgB), 15, 18, 21, 24));
    EXPECT_TRUE(LanesEqual(SplatLaneMulW(out, kLgA, kLgB), 20, 24, 28, 32));
    EXPECT_TRUE(LanesEqual(SplatDiffXY(out, kLgA, kLgB), -5, -5, -5, -5));
    const Vector4* inner = &kLgC;
    EXPECT_TRUE(LanesEqual(SplatZOfPointee(out, &inner), 11, 11, 11, 11));
}

TEST(LaneOperations, ViewAccessorsReadTheDimensionRow)
{
    ShapeInstance view{};
    view.dimensions = Vector4{0.5f, 2.0f, 7.0f, 0.25f};
    Vector4 out;
    EXPECT_TRUE(LanesEqual(RoundingRadiusSplat(view, out), 0.25f, 0.25f, 0.25f, 0.25f));
    Vector4 bounds[2];
    EXPECT_EQ(CylinderLocalBounds(view, bounds), bounds);
    EXPECT_TRUE(LanesEqual(bounds[0], -0.5f, -0.5f, -2, -2));
    EXPECT_TRUE(LanesEqual(bounds[1], 0.5f, 0.5f, 2, 2));
    Vector4 rows[9] = {};
    rows[8] = Vector4{1, 2, 3, 6.5f};
    // A decoy in the row before: reading the eighth row instead of the ninth would give 9, not
    // 6.5.
    rows[7].w = 9;
    EXPECT_TRUE(LanesEqual(NinthRowWSplat(rows, out), 6.5f, 6.5f, 6.5f, 6.5f));
    NoOperation();
}

TEST(BitSet64Test, ReadsTheBitOfItsWordAndNothingOutside)
{
    // The set bits are 0 and 63 in the first word and, as 0x10 is bit 4 of the third, 2·64 + 4 =
    // 132. Index 191 is the last one inside, 192 the first outside.
    const std::uint64_t words[3] = {0x8000000000000001ull, 0, 0x10ull};
    struct Case
    {
        std::int64_t i;
        bool want;
    } cases[] = {
        {0, true},
        {1, false},
        {63, true},
        {64, false},
        {127, false},
        {132, true},
        {131, false},
        {191, false},
        // Outside the three words: false, never a read.
        {192, false},
        {-1, false},
        {-64, false},
        {std::numeric_limits<std::int64_t>::min(), false},
        {std::numeric_limits<std::int64_t>::max(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BitSet64Test(words, c.i), c.want) << c.i;
    EXPECT_FALSE(BitSet64Test({}, 0));
}
} // namespace
