/*
 * Pins the shared vector constants to their exact values, by float comparison where a lane is an
 * ordinary number and by bit pattern where it is not, and checks their 16-byte alignment.
 */
#include "core/math/vector_constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using namespace KoMathVPU;

void LaneBitsOf(const Vector4& v, uint32_t out[4])
{
    std::memcpy(out, &v, 16);
}

TEST(VectorConstants, LanesHoldTheirValues)
{
    // Powers of two are exact in binary floating point, so plain equality is right here.
    for (float lane :
         {kVectorFloatEpsilon.x, kVectorFloatEpsilon.y, kVectorFloatEpsilon.z, kVectorFloatEpsilon.w})
        EXPECT_EQ(lane, std::ldexp(1.0f, -23));
    EXPECT_EQ(kVectorFloatEpsilon.x, kEpsilon);
    for (float lane :
         {kVectorSmallTolerance.x, kVectorSmallTolerance.y, kVectorSmallTolerance.z, kVectorSmallTolerance.w})
        EXPECT_EQ(lane, std::ldexp(1.0f, -12));

    uint32_t bits[4];
    // Lane x holds an integer whose bits read as a float are NaN, which equals nothing, so it must
    // be compared as bits.
    LaneBitsOf(kVectorConversionConstants, bits);
    EXPECT_EQ(int32_t(bits[0]), -16384);
    EXPECT_EQ(kVectorConversionConstants.y, std::ldexp(1.0f, -14));
    EXPECT_EQ(bits[2], 0x47FFFFFFu);
    EXPECT_FLOAT_EQ(kVectorConversionConstants.z, 131071.99f);
    EXPECT_EQ(bits[3], 0u);

    // The SIMD code loads them as aligned registers.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&kVectorConversionConstants) % 16, 0u);
}
} // namespace
