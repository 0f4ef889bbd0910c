/*
 * Tests the inline helpers of the vector header on small inputs with results that can be worked
 * out by hand. Byte-exact results are compared through memcmp or bit patterns, ordinary lanes as
 * floats, and the refined estimates within a tolerance.
 */
#include "core/math/vector.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace KoMathVPU;

namespace
{
// Float equality fails for NaN and treats -0 as 0, so raw lanes are compared through their bits.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
} // namespace

TEST(LanePermuteMask, BytesAreLaneTimesFourPlusOffsetMaskedWith31)
{
    // Lane 5 starts at byte 20 and lane 7 at 28. Lane 9 would start at 36, which masked with 31 is
    // 4, so it wraps round to lane 1 of the first vector.
    const Vector4 mask = MakeLanePermuteMask(0, 5, 7, 9);
    uint8_t bytes[16];
    std::memcpy(bytes, &mask, 16);
    const uint8_t expected[16] = {0, 1, 2, 3, 20, 21, 22, 23, 28, 29, 30, 31, 4, 5, 6, 7};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;

    const Vector4 direct = Vector4ByteMask(0, 1, 2, 3, 20, 21, 22, 23, 28, 29, 30, 31, 4, 5, 6, 7);
    EXPECT_EQ(std::memcmp(&direct, &mask, 16), 0);
}

TEST(LanePermuteMask, IdentityAndSecondVectorLanes)
{
    const Vector4 a{1.0f, 2.0f, 3.0f, 4.0f};
    const Vector4 b{5.0f, 6.0f, 7.0f, 8.0f};

    const Vector4 same = Vector4Permute(a, b, MakeLanePermuteMask(0, 1, 2, 3));
    EXPECT_EQ(std::memcmp(&same, &a, 16), 0);

    const Vector4 second = Vector4Permute(a, b, MakeLanePermuteMask(4, 5, 6, 7));
    EXPECT_EQ(std::memcmp(&second, &b, 16), 0);

    // Picks a.w, b.x, a.y and b.z, so both inputs are mixed in one result.
    const Vector4 mixed = Vector4Permute(a, b, MakeLanePermuteMask(3, 4, 1, 6));
    EXPECT_EQ(mixed.x, 4.0f);
    EXPECT_EQ(mixed.y, 5.0f);
    EXPECT_EQ(mixed.z, 2.0f);
    EXPECT_EQ(mixed.w, 7.0f);
}

TEST(VectorConstructors, RawLanesSplatsAndLaneKeeping)
{
    // The first pattern is 1.0f, the second a NaN and the last -0. A numeric conversion instead of
    // a bit copy would change them.
    const Vector4 raw = Vector4Set<uint32_t>(0x3F800000u, 0xFFFFFFFFu, 0u, 0x80000000u);
    EXPECT_EQ(raw.x, 1.0f);
    EXPECT_EQ(Bits(raw.y), 0xFFFFFFFFu);
    EXPECT_EQ(Bits(raw.z), 0u);
    EXPECT_EQ(Bits(raw.w), 0x80000000u);

    const Vector4 floats = Vector4Set(1.5f, -2.0f, 3.25f, 4.0f);
    EXPECT_EQ(floats.x, 1.5f);
    EXPECT_EQ(floats.w, 4.0f);

    const Vector4 splat = Vector4Splat(0.25f);
    EXPECT_TRUE(splat.x == 0.25f && splat.y == 0.25f && splat.z == 0.25f && splat.w == 0.25f);

    const Vector4 v{1.0f, 2.0f, 3.0f, 9.0f};
    const Vector4 set = Vector4SetXYZ(v, 4.0f, 5.0f, 6.0f);
    EXPECT_TRUE(set.x == 4.0f && set.y == 5.0f && set.z == 6.0f && set.w == 9.0f);
    const Vector4 cleared = Vector4ClearXYZ(v);
    EXPECT_TRUE(cleared.x == 0.0f && cleared.y == 0.0f && cleared.z == 0.0f && cleared.w == 9.0f);

    // Starts from non-zero lanes so that a lane the reset missed would show.
    Transform t{Vector4{1, 2, 3, 4}, Vector4{5, 6, 7, 8}};
    TransformIdentity(t);
    EXPECT_TRUE(t.rotation.x == 0 && t.rotation.y == 0 && t.rotation.z == 0 && t.rotation.w == 1);
    EXPECT_TRUE(t.translation.x == 0 && t.translation.y == 0 && t.translation.z == 0 && t.translation.w == 0);

    // The fourth vector is a sentinel for a write past the 48 bytes.
    Vector4 triple[4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}};
    Vector4ClearTriple(triple);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(triple[i].x == 0 && triple[i].y == 0 && triple[i].z == 0 && triple[i].w == 0);
    EXPECT_EQ(triple[3].x, 4.0f) << "only three vectors are cleared";
}

TEST(VectorArithmetic, LaneByLane)
{
    Vector4 out;
    Vector4& r = Vector4Multiply(out, Vector4{1, 2, 3, 4}, Vector4{5, 6, 7, 8});
    EXPECT_EQ(&r, &out);
    EXPECT_TRUE(out.x == 5 && out.y == 12 && out.z == 21 && out.w == 32);
    Vector4Divide(out, Vector4{1, 9, -8, 0}, Vector4{2, 3, 4, 1});
    EXPECT_TRUE(out.x == 0.5f && out.y == 3 && out.z == -2 && out.w == 0);
    EXPECT_EQ(CosF(0.0f), 1.0f);
    EXPECT_NEAR(CosF(3.14159265f), -1.0f, 1e-7f);
}

TEST(VectorHelpers, CrossDotAndRefinedEstimates)
{
    // The unequal w lanes, 7 and 3, must not leak into the result: x cross y is z with w zero.
    const Vector4 c = ToVector4(Cross3(Load(Vector4{1, 0, 0, 7}), Load(Vector4{0, 1, 0, 3})));
    EXPECT_TRUE(c.x == 0 && c.y == 0 && c.z == 1 && c.w == 0);
    // The lane products are 5, 12, 21 and 32: all four add to 70, and without w to 38.
    EXPECT_EQ(_mm_cvtss_f32(Dot4(Load(Vector4{1, 2, 3, 4}), Load(Vector4{5, 6, 7, 8}))), 70.0f);
    EXPECT_EQ(_mm_cvtss_f32(Dot3(Load(Vector4{1, 2, 3, 4}), Load(Vector4{5, 6, 7, 8}))), 38.0f);
    // Two Newton steps take the 12-bit estimates to full single precision.
    for (float m : {0.37f, 1.0f, 3.0f, 1500.0f, 7.3e-5f})
    {
        // The tolerance scales with the expected value, making it a relative bound. A fixed one
        // would be too strict for 1/7.3e-5, about 13700, and too loose for 1/1500.
        EXPECT_NEAR(_mm_cvtss_f32(ReciprocalRefined(_mm_set1_ps(m))), 1.0f / m, 2e-7f / m);
        EXPECT_NEAR(_mm_cvtss_f32(ReciprocalSqrtRefined(_mm_set1_ps(m))), 1.0f / std::sqrt(m),
                    2e-7f / std::sqrt(m));
    }
}
