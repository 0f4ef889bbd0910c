#include <gtest/gtest.h>

#include "collision/primitives/box_corner_codes.h"

namespace
{
using namespace ko::collision;

TEST(BoxFeatureCode, NamesACornerEdgeOrFaceByItsFixedAxesAndSides)
{
    struct Case
    {
        uint32_t c0, c1, c2, extra;
        uint32_t mask, sign;
    } cases[] = {
        {0, 1, 0, 1, 6, 0}, // corners 0 and 1: an x edge on the -y -z sides
        {6, 7, 0, 1, 6, 6}, // corners 6 and 7: the x edge on the +y +z sides
        {0, 2, 0, 1, 5, 0}, // a y edge
        {0, 1, 3, 2, 4, 0}, // corners 0, 1, 3: the -z face
        {4, 5, 7, 2, 4, 4}, // corners 4, 5, 7: the +z face
        {1, 3, 7, 2, 1, 1}, // the +x face
        {5, 1, 2, 0, 7, 5}, // any other count: corner c0 alone
        {5, 1, 2, 3, 7, 5}, {3, 0, 0, 9, 7, 3},
    };
    for (const Case& c : cases)
    {
        const uint32_t corners = c.c0 | c.c1 << 3 | c.c2 << 6;
        BoxFeatureCode code = {99, 99, 99};
        MakeBoxFeatureCode(code, corners, c.extra);
        EXPECT_EQ(code.reserved, 0u);
        EXPECT_EQ(code.fixedMask, c.mask) << c.c0 << c.c1 << c.c2 << " m " << c.extra;
        EXPECT_EQ(code.signBits, c.sign) << c.c0 << c.c1 << c.c2 << " m " << c.extra;
        BoxFeatureCode same;
        same.Init(corners, c.extra);
        EXPECT_EQ(same.fixedMask, code.fixedMask);
        EXPECT_EQ(same.signBits, code.signBits);
    }
    // Bits above the three corners belong to the caller and change nothing.
    BoxFeatureCode code;
    MakeBoxFeatureCode(code, 6 | 7 << 3 | 0xFFFFFE00u, 1);
    EXPECT_EQ(code.fixedMask, 6u);
    EXPECT_EQ(code.signBits, 6u);

    uint32_t count = 5;
    WriteIndexZero(count);
    EXPECT_EQ(count, 0u);
}
} // namespace
