/*
 * Pins down the vector, matrix and scalar helpers, edge cases included. The first half holds the
 * Vector4 operators and the cross product to the same work done with SSE intrinsics; the second
 * goes through construction, element access, masks, normalising, matrix products and scalar
 * rounding. Results that must be exact are compared by bits, and those that pass through an
 * estimate or inexact decimals get a tolerance.
 */
#include "core/math/vpu.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace vpu_test
{
using KoMathVPU::Vector4;

// Compares all four lanes as bytes: +0 and -0 differ and a NaN matches the same NaN pattern, the
// opposite of float ==.
bool SameBits(const Vector4& a, const Vector4& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(VpuArithmetic, SumsDifferencesAndScalingsTakeEveryLane)
{
    const Vector4 a{1.5f, -2.0f, 3.25f, 4.0f};
    const Vector4 b{0.5f, 8.0f, -1.25f, 2.0f};
    EXPECT_TRUE(SameBits(a + b, Vector4{2.0f, 6.0f, 2.0f, 6.0f}));
    EXPECT_TRUE(SameBits(a - b, Vector4{1.0f, -10.0f, 4.5f, 2.0f}));
    EXPECT_TRUE(SameBits(a * -2.0f, Vector4{-3.0f, 4.0f, -6.5f, -8.0f}));
}

TEST(VpuArithmetic, CrossIsRightHandedWithWCleared)
{
    const Vector4 z = ko::math::vpu::Cross(Vector4{1, 0, 0, 7}, Vector4{0, 1, 0, 3});
    EXPECT_TRUE(SameBits(z, Vector4{0, 0, 1, 0}));
    // Worked out: 3*7 - 4*6 = -3, 4*5 - 2*7 = 6, 2*6 - 3*5 = -3; the 1s in lane w play no part.
    EXPECT_TRUE(
        SameBits(ko::math::vpu::Cross(Vector4{2, 3, 4, 1}, Vector4{5, 6, 7, 1}), Vector4{-3, 6, -3, 0}));
}

// The callers moved here from the register forms; the lanes must come out bit for bit the same,
// rounding included.
TEST(VpuArithmetic, MatchTheRegisterFormsBitForBit)
{
    // The second pair overflows in the cross product, as 3e30 * 9e20 is beyond a float, and the
    // third has subnormal w lanes. A fused multiply-add on one side only would round once instead
    // of twice and could change the bits.
    const Vector4 cases[][2] = {
        {{0.1f, 0.2f, 0.3f, 0.4f}, {0.7f, -0.9f, 1.3f, 5.0f}},
        {{1e-30f, 3e30f, -7.77f, 0.0f}, {-2.5e-9f, 1.1f, 9e20f, -1.0f}},
        {{1.0f / 3.0f, 2.0f / 3.0f, -1.0f / 7.0f, 1e-40f}, {3.3f, -4.4f, 5.5f, 1e-38f}},
    };
    for (const auto& c : cases)
    {
        const __m128 a = KoMathVPU::Load(c[0]);
        const __m128 b = KoMathVPU::Load(c[1]);
        EXPECT_TRUE(SameBits(c[0] + c[1], KoMathVPU::ToVector4(_mm_add_ps(a, b))));
        EXPECT_TRUE(SameBits(c[0] - c[1], KoMathVPU::ToVector4(_mm_sub_ps(a, b))));
        EXPECT_TRUE(SameBits(c[0] * c[1].y, KoMathVPU::ToVector4(_mm_mul_ps(a, _mm_set1_ps(c[1].y)))));
        EXPECT_TRUE(
            SameBits(ko::math::vpu::Cross(c[0], c[1]), KoMathVPU::ToVector4(KoMathVPU::Cross3(a, b))));
    }
}
} // namespace vpu_test

namespace vpu_test
{
using namespace ko::math::vpu;

// All ones is a NaN pattern, so a float comparison would be false even for a set mask; the bits
// have to be compared.
bool LaneIsAllOnes(float f)
{
    return std::bit_cast<uint32_t>(f) == 0xFFFFFFFFu;
}
bool LaneIsZero(float f)
{
    return std::bit_cast<uint32_t>(f) == 0u;
}

TEST(VpuConstruction, SetXYZCopiesXIntoWAndTheIdentitiesHaveTheirRows)
{
    Vector4 v;
    Vector3Set(v, 1.5f, -2.0f, 3.0f);
    EXPECT_TRUE(SameBits(v, Vector4{1.5f, -2.0f, 3.0f, 1.5f}));
    Vector4Combine(v, Vector4{1, 2, 3, 4}, Vector4{5, 6, 7, 8});
    EXPECT_TRUE(SameBits(v, Vector4{1, 2, 3, 8}));
    Vector4CopyLane(v, Vector4{1, 2, 3, 4}, Vector4{5, 6, 7, 8}, 1);
    EXPECT_TRUE(SameBits(v, Vector4{1, 6, 3, 4}));

    Matrix44 m;
    m.rows[3] = Vector4{9, 9, 9, 9};
    Matrix44IdentityRotation(m);
    const Matrix44 expected{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};
    EXPECT_EQ(std::memcmp(&m, &expected, sizeof m), 0) << "the translation row and its w are zero";
    EXPECT_TRUE(LaneIsAllOnes(kVectorAllOnes.x) && LaneIsAllOnes(kVectorAllOnes.w));
}

TEST(VpuAccess, FlatIndexFiveOfAMatrix33IsRowOneLaneTwo)
{
    Matrix33 m{};
    // Index n means row n / 3, lane n % 3: 5 is row 1, lane 2. Counting floats straight through
    // memory would land on row 1, lane 1, because each row also holds a w.
    for (uint32_t n = 0; n < 9; ++n)
        SetElement(m, n, float(10 + n));
    EXPECT_EQ(m.rows[1].z, 15.0f);
    EXPECT_EQ(&Element(m, 5), &m.rows[1].z);
    EXPECT_EQ(m.rows[2].x, 16.0f);
    EXPECT_EQ(m.rows[0].w, 0.0f) << "lane w is not an element";
}

TEST(VpuComparisons, MinAndMaxGiveTheSecondOperandForANaNLane)
{
    const float nan = std::nanf("");
    const Vector4 a{nan, 1.0f, 5.0f, nan};
    const Vector4 b{2.0f, 3.0f, -1.0f, 4.0f};
    Vector4 lo, hi;
    Min(lo, a, b);
    Max(hi, a, b);
    EXPECT_TRUE(SameBits(lo, Vector4{2.0f, 1.0f, -1.0f, 4.0f}));
    EXPECT_TRUE(SameBits(hi, Vector4{2.0f, 3.0f, 5.0f, 4.0f}));
    // With the operands swapped the NaN is now the second one and comes through, so the order of
    // arguments decides whether a NaN survives.
    Min(lo, b, a);
    EXPECT_TRUE(std::isnan(lo.x) && std::isnan(lo.w));
}

TEST(VpuComparisons, NearZeroIgnoresLaneW)
{
    struct Case
    {
        Vector4 v;
        bool near;
    };
    // The bound is strict: 9.9e-06 counts as near but -1e-05 does not. One lane of x, y or z out
    // of range clears the whole mask, so the result is the same in all four lanes.
    const Case cases[] = {{{1e-06f, 0, 0, 5}, true},
                          {{2e-05f, 0, 0, 0}, false},
                          {{0, -9.9e-06f, 9.9e-06f, 1e9f}, true},
                          {{0, 0, -1e-05f, 0}, false},
                          {{0, 3e-05f, 0, 0}, false}};
    for (const Case& c : cases)
    {
        Vector4 m;
        NearZero(m, c.v);
        for (float lane : {m.x, m.y, m.z, m.w})
            EXPECT_TRUE(c.near ? LaneIsAllOnes(lane) : LaneIsZero(lane))
                << c.v.x << " " << c.v.y << " " << c.v.z;
    }
}

TEST(VpuComparisons, SelectMasksAndRowsNear)
{
    Vector4 mask, out;
    Less(mask, Vector4{1, 5, 3, -1}, Vector4{2, 4, 3, 0});
    // The mask is set in lanes 0 and 3 (1 < 2, -1 < 0) and clear in lanes 1 and 2 (5 < 4 fails, 3
    // < 3 is equal); set lanes take the first source.
    Select(out, mask, Vector4{10, 20, 30, 40}, Vector4{-10, -20, -30, -40});
    EXPECT_TRUE(SameBits(out, Vector4{10, -20, -30, 40}));
    // Lane 1 of the first vector, 2, against lane 0 of the second, 1. The extra parentheses keep
    // the comma between the template arguments from splitting the macro's argument.
    EXPECT_TRUE((IsLaneGreater<1, 0>(Vector4{0, 2, 0, 0}, Vector4{1, 9, 9, 9})));
    EXPECT_FALSE((IsLaneGreater<0, 2>(Vector4{2, 0, 0, 0}, Vector4{9, 9, 2, 9})));

    const Matrix44 a{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    Matrix44 b = a;
    b.rows[2].w = 99.0f;
    EXPECT_TRUE(RowsNear(a, b, kVectorZero)) << "lane w is not compared";
    b.rows[3].y = 14.5f;
    EXPECT_FALSE(RowsNear(a, b, kVectorZero));
    EXPECT_TRUE(RowsNear(a, b, kVectorHalf));
}

TEST(VpuNormalise, OneOrTwoNewtonStepsAndTheZeroVector)
{
    Vector4 u, length;
    Normalise3(u, Vector4{3, 4, 0, 0});
    EXPECT_NEAR(u.x, 0.6f, 2e-7f);
    EXPECT_NEAR(u.y, 0.8f, 2e-7f);
    EXPECT_EQ(u.z, 0.0f);
    Normalise3Fast(u, Vector4{-2, 7, 1.5f, 0});
    const float n = std::sqrt(4.0f + 49.0f + 2.25f);
    EXPECT_NEAR(u.y, 7.0f / n, 1e-5f);
    // The 9 in lane w stays out of the length: 0.04 + 0.01 + 0.16 = 0.21.
    Normalise3WithLength(length, Vector4{0.2f, -0.1f, 0.4f, 9.0f}, u);
    EXPECT_NEAR(length.w, std::sqrt(0.21f), 1e-6f);
    EXPECT_NEAR(u.z, 0.4f / std::sqrt(0.21f), 1e-6f);

    Normalise3(u, kVectorZero);
    EXPECT_TRUE(std::isnan(u.x) && std::isnan(u.y) && std::isnan(u.z));
    Normalise3WithLength(length, kVectorZero, u);
    EXPECT_TRUE(SameBits(length, kVectorZero)) << "the length is masked to 0";
    EXPECT_TRUE(std::isnan(u.x));
}

TEST(VpuNormalise, TheNewtonStepIsTheWrittenFormula)
{
    const float s = 7.3f;
    const float r = 0.37f;
    const __m128 refined = NewtonStep(_mm_set1_ps(r), _mm_set1_ps(s));
    // One step for 1/sqrt(s): r*r*s = 0.99937, so 0.00063 * 0.185 is added to 0.37, giving
    // 0.3701166. Exact equality needs the same order of operations on both sides.
    const float expected = r + (1.0f - r * r * s) * (0.5f * r);
    EXPECT_EQ(_mm_cvtss_f32(refined), expected);
}

TEST(VpuMatrices, ProductsAndTransposesOnAGeneralFrame)
{
    const Matrix44 a{{{0.8f, 0.6f, 0, 0.1f}, {-0.6f, 0.8f, 0, 0.2f}, {0, 0, 1, 0.3f}, {4, -2, 7, 1}}};
    const Matrix44 b{{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {10, 20, 30, 1}}};
    Matrix44 ab;
    Matrix44AffineMultiply(ab, a, b);
    // Lane w of a's row 0 is ignored; a full 4 x 4 product would add 0.1 * (10, 20, 30) here.
    EXPECT_TRUE(SameBits(ab.rows[0], Vector4{0.8f, 0.0f, 0.6f, 0.0f}));
    EXPECT_TRUE(SameBits(ab.rows[3], Vector4{14, 13, 28, 1})) << "the point 4, -2, 7 through b";
    Vector4 p;
    // The point's w is 0, yet the translation row is added whole: x is 0.8 - 1.2 + 4 = 3.6, and
    // lane w sums to 0.1 + 0.4 + 0.9 + 1 = 2.4.
    TransformPoint(p, Vector4{1, 2, 3, 0}, a);
    const float expected[4] = {3.6f, 0.2f, 10.0f, 2.4f};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_NEAR((&p.x)[i], expected[i], 1e-6f) << i;

    Matrix44 t;
    Matrix44TransposeRotationClearTranslation(t, a);
    // The two rotation transposes swap only the 3 x 3 part, so 0.1 stays in lane w of row 0; the
    // full transpose below moves the w column into row 3.
    EXPECT_TRUE(SameBits(t.rows[0], Vector4{0.8f, -0.6f, 0, 0.1f}));
    EXPECT_TRUE(SameBits(t.rows[3], kVectorZero));
    Matrix44TransposeRotationKeepTranslation(t, a);
    EXPECT_TRUE(SameBits(t.rows[1], Vector4{0.6f, 0.8f, 0, 0.2f}));
    EXPECT_TRUE(SameBits(t.rows[3], a.rows[3]));
    Matrix44Transpose(t, a);
    EXPECT_TRUE(SameBits(t.rows[3], Vector4{0.1f, 0.2f, 0.3f, 1}));
}

TEST(VpuScalars, SignFloorAndRound)
{
    EXPECT_EQ(SignScalar(std::nanf("")), -1.0f);
    EXPECT_EQ(SignScalar(-0.0f), 0.0f);
    EXPECT_EQ(SignScalar(-3.0f), -1.0f);
    EXPECT_EQ(SignScalar(1e-30f), 1.0f);
    struct Case
    {
        float x;
        int32_t floor, round;
    };
    // Halves round up, not away from zero: 2.5 gives 3 but -2.5 gives -2. 8388607 is 2^23 - 1,
    // close to where floats stop holding a half.
    const Case cases[] = {{-0.3f, -1, 0},
                          {2.0f, 2, 2},
                          {2.5f, 2, 3},
                          {-2.5f, -3, -2},
                          {-2.0f, -2, -2},
                          {0.49f, 0, 0},
                          {-7.6f, -8, -8},
                          {8388607.0f, 8388607, 8388607},
                          {0.0f, 0, 0},
                          {-0.5f, -1, 0},
                          {123456.7f, 123456, 123457}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(FloorToInt(c.x), c.floor) << c.x;
        EXPECT_EQ(RoundToInt(c.x), c.round) << c.x;
    }
    EXPECT_EQ(ClampScalar(5.0f, -1.0f, 2.0f), 2.0f);
    EXPECT_EQ(ClampScalarLoFirst(-1.0f, -5.0f, 2.0f), -1.0f);
    EXPECT_EQ(SignedSquareScalar(-3.0f), -9.0f);
    // Min and max choose through the sign of a - b: equal values (+0 against -0 included) give
    // max the first and min the second.
    EXPECT_EQ(std::bit_cast<uint32_t>(MaxScalar(0.0f, -0.0f)), 0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(MinScalar(0.0f, -0.0f)), 0x80000000u);
    EXPECT_EQ(MaxScalar(-1.5f, 2.0f), 2.0f);
    EXPECT_EQ(MinScalar(-1.5f, 2.0f), -1.5f);
}
} // namespace vpu_test
