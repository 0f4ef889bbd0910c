/*
 * Pins the query constants to literal expectations, so an edited value or lane order fails here.
 * The splatted constants are compared by bit pattern in all four lanes, the quadrant table by
 * float equality lane by lane. The cases point at the constants themselves, so the alignment check
 * sees the real objects and not copies.
 */
#include "collision/primitives/query_constants.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace ko::collision;

// memcpy reads the representation without the aliasing violation a pointer cast would be.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST(QueryConstants, LaneBitsAsTabled)
{
    struct Case
    {
        const char* name;
        const Vector4* value;
        uint32_t bits;
    };
    const Case cases[] = {
        {"QueryTolerance", &QueryTolerance, 0x3727C5ACu},
        {"QueryMinDeterminant", &QueryMinDeterminant, 0x322BCC77u},
        {"RefitMargin", &RefitMargin, 0x40A00000u},
        {"RefitEmptyLow", &RefitEmptyLow, 0x49742400u},
        {"RefitEmptyHigh", &RefitEmptyHigh, 0xC9742400u},
        {"SegmentCentreTolerance", &SegmentCentreTolerance, 0x38D1B717u},
        {"SoupPi", &SoupPi, 0x40490FDBu},
        {"SoupParameterStep", &SoupParameterStep, 0x3A83126Fu},
        {"SoupScale", &SoupScale, 0x43FA0000u},
        {"SoupQuantum", &SoupQuantum, 0x3C7A0000u},
    };
    for (const Case& c : cases)
    {
        for (float lane : {c.value->x, c.value->y, c.value->z, c.value->w})
            EXPECT_EQ(Bits(lane), c.bits) << c.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c.value) % 16, 0u) << c.name;
    }
    // 125/8192 is exact in binary, so comparing with a double literal needs no tolerance.
    EXPECT_EQ(SoupQuantum.x, 0.0152587890625f);
    EXPECT_EQ(SoupScale.x, 500.0f);
    EXPECT_EQ(RefitEmptyLow.y, 1e6f);
    EXPECT_EQ(QueryTolerance.x, 9.99999975e-06f);
}

// Bit 0 of the child index gives the sign of x, bit 1 that of z; w repeats x.
TEST(QueryConstants, QuadrantOffsetsRunChildrenZeroToThree)
{
    const float expected[4][4] = {{-0.25f, 0.0f, -0.25f, -0.25f},
                                  {0.25f, 0.0f, -0.25f, 0.25f},
                                  {-0.25f, 0.0f, 0.25f, -0.25f},
                                  {0.25f, 0.0f, 0.25f, 0.25f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(QuadrantOffsets[i].x, expected[i][0]) << i;
        EXPECT_EQ(QuadrantOffsets[i].y, expected[i][1]) << i;
        EXPECT_EQ(QuadrantOffsets[i].z, expected[i][2]) << i;
        EXPECT_EQ(QuadrantOffsets[i].w, expected[i][3]) << i;
    }
}
} // namespace
