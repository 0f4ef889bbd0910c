/*
 * Pins the packed box codes to literal numbers: the edge table, the corner set's fields and axis
 * masks, the small bit helpers and the face cursor. A change of bit layout therefore fails here.
 * Visit lists the corners a cursor passes, so the last test can compare their order too.
 */
#include "collision/primitives/box_corner_codes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace ko::collision;

TEST(BoxCornerCodes, EdgeTableJoinsCornersThatDifferInOneBit)
{
    const uint32_t want[12] = {8, 26, 44, 62, 16, 25, 52, 61, 32, 41, 50, 59};
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(kBoxEdgeCorners[i], want[i]);
        // Entry 3 is 62, which splits into corners 6 and 7; their XOR is 1, the x bit.
        const uint32_t a = want[i] & 7, b = (want[i] >> 3) & 7;
        // x edges first, then y, then z.
        EXPECT_EQ(a ^ b, 1u << (i / 4)) << i;
        BoxEdgeCursor cursor = {uint32_t(i)};
        uint32_t code = 0;
        cursor.GetEdgeCode(code);
        EXPECT_EQ(code, want[i]);
    }
}

TEST(BoxCornerCodes, CornerSetFieldsAndAxes)
{
    BoxCornerSet set = {0x1C7};
    EXPECT_EQ(set.GetCorner0(), 7u);
    EXPECT_EQ(set.GetCorner1(), 0u);
    EXPECT_EQ(set.GetCorner2(), 7u);
    set.SetCorner1(5);
    EXPECT_EQ(set.word, 0x1EFu);
    // Bits above 8 are the user's; the value is not masked.
    set.word = 0xF000u | 1u;
    set.SetCorner2(3);
    EXPECT_EQ(set.word, 0xF000u | 1u | (3u << 6));
    // 9 needs four bits, so its top bit lands on bit 6. Corner 2 holds 3 and has that bit set
    // already, so it stays 3 while corner 1 reads back as 1.
    set.SetCorner1(9);
    EXPECT_EQ(set.word, 0xF000u | 1u | (3u << 6) | (9u << 3));

    const struct
    {
        uint32_t c0, c1, c2, common;
    } faces[] = {{0, 1, 3, 4}, {0, 3, 5, 0}, {4, 5, 7, 4}, {0, 2, 6, 1}, {1, 5, 3, 1}, {6, 6, 6, 7}};
    for (const auto& f : faces)
    {
        BoxCornerSet s = {f.c0 | f.c1 << 3 | f.c2 << 6};
        EXPECT_EQ(s.CommonAxes(), f.common) << f.c0 << f.c1 << f.c2;
    }
    EXPECT_EQ((BoxCornerSet{0 | 2 << 3}).DifferingAxes(), 2u);
    EXPECT_EQ((BoxCornerSet{5 | 1 << 3 | 0x100}).DifferingAxes(), 4u);
}

TEST(BoxCornerCodes, SmallCodeOperations)
{
    EXPECT_EQ(AxisIndexOfBit(1), 0u);
    EXPECT_EQ(AxisIndexOfBit(2), 1u);
    EXPECT_EQ(AxisIndexOfBit(4), 2u);
    EXPECT_EQ(AxisIndexOfBit(0), 2u);
    EXPECT_EQ(AxisIndexOfBit(3), 0u);
    const uint32_t cleared[8] = {0, 1, 2, 0, 4, 5, 6, 4};
    for (uint32_t v = 0; v < 8; ++v)
        EXPECT_EQ(ClearLowBitPair(v), cleared[v]) << v;
    EXPECT_TRUE(BoxCornersShareFirst(5, 5 | 3 << 3));
    EXPECT_TRUE(BoxCornersShareFirst(0x13, 0x23));
    EXPECT_FALSE(BoxCornersShareFirst(5, 4));
    uint32_t out = 99;
    BoxCornerOfCode(out, 62, 12345);
    EXPECT_EQ(out, 6u);
    WriteFeatureCountPoint(out);
    EXPECT_EQ(out, 1u);
    WriteFeatureCountTriangle(out);
    EXPECT_EQ(out, 3u);
    WriteFeatureCountBoxCorners(out);
    EXPECT_EQ(out, 8u);
    WriteFeatureCountBoxEdges(out);
    EXPECT_EQ(out, 12u);
}

std::vector<uint32_t> Visit(BoxFaceCornerCursor cursor)
{
    std::vector<uint32_t> corners;
    // The body must run before the test, because freeBits is 0 both at the first corner and once
    // the cursor has wrapped. The size limit ends the loop if a cursor never gets back to 0.
    do
    {
        corners.push_back(cursor.Corner());
        cursor.Step();
    } while (cursor.NotFinished() && corners.size() < 16);
    return corners;
}

TEST(BoxCornerCodes, FaceCornerCursorRunsThroughTheFreeAxes)
{
    EXPECT_EQ(Visit({0, 4, 4}), (std::vector<uint32_t>{4, 5, 6, 7}));
    EXPECT_EQ(Visit({0, 0, 1}), (std::vector<uint32_t>{0, 2, 4, 6}));
    // With y fixed, Step sets bit 1 before adding so the carry passes over it: freeBits goes 0, 1,
    // 4, 5, then 0 again.
    EXPECT_EQ(Visit({0, 2, 2}), (std::vector<uint32_t>{2, 3, 6, 7}));
    // Two axes fixed: an edge's two corners.
    EXPECT_EQ(Visit({0, 6, 6}), (std::vector<uint32_t>{6, 7}));
    EXPECT_EQ(Visit({0, 1, 5}), (std::vector<uint32_t>{1, 3}));
}
} // namespace
