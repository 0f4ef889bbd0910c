#include "collision/primitives/vector_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "collision/primitives/collision_constants.h"
#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

TEST(CollisionConstants, LaneBitsAndValues)
{
    for (const Vector4* c : {&GeometryEpsilon, &kParallelEpsilon})
    {
        uint32_t bits[4];
        LaneBits(*c, bits);
        for (uint32_t b : bits)
            EXPECT_EQ(b, 0x34000000u);
        EXPECT_EQ(c->x, 1.1920929e-07f);
    }
    for (const Vector4* c : {&GeometryTiny, &kTinyLengthSq})
    {
        uint32_t bits[4];
        LaneBits(*c, bits);
        for (uint32_t b : bits)
            EXPECT_EQ(b, 0x0DA24260u);
        EXPECT_EQ(c->w, 1e-30f);
    }
    // The primitives' names are the same objects, never copies, and load as aligned registers.
    EXPECT_EQ(&kParallelEpsilon, &KoMathVPU::kVectorFloatEpsilon);
    EXPECT_EQ(&kTinyLengthSq, &GeometryTiny);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&GeometryTiny) % 16, 0u);
    static_assert(GeometryTiny.y == 1e-30f && kParallelEpsilon.z == 1.1920929e-07f);
}

TEST(VectorOperations, SplatsAndMaskTrue)
{
    Vector4 v;
    EXPECT_TRUE(LanesEqual(Vector4Zero(v), 0, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(Vector4SplatHalf(v), 0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(LanesEqual(Vector4SplatTwo(v), 2, 2, 2, 2));
    EXPECT_TRUE(
        LanesEqual(Vector4SplatMaxFloat(v), 3.4028235e+38f, 3.4028235e+38f, 3.4028235e+38f, 3.4028235e+38f));
    EXPECT_TRUE(MaskIs(MaskTrue(v), true, true, true, true));
}

TEST(VectorOperations, ThreeLaneSumsAddZAndYFirst)
{
    // Squares that round differently when x comes first: (z² + y²) + x² is the written order.
    Vector4 length;
    Vector3Length(length, {4099, 27, 27, 1e30f});
    EXPECT_TRUE(LanesEqual(length, 4099.17773f, 4099.17773f, 4099.17773f, 4099.17773f));
    Vector3Length(length, {3, 4, 0, 100});
    EXPECT_TRUE(LanesEqual(length, 5, 5, 5, 5));
}

TEST(VectorOperations, AbsSqrtMinMaxClamp)
{
    Vector4 v;
    // max(-1*v, v) hands back the second operand of equal zeros, so -0 stays -0.
    EXPECT_TRUE(LanesEqual(Vector4Abs(v, {-2, 3, -0.0f, -1e-40f}), 2, 3, -0.0f, 1e-40f));
    EXPECT_TRUE(LanesEqual(Vector4Sqrt(v, {4, 2, 0, 1e-30f}), 2, std::sqrt(2.0f), 0, 1e-15f));
    EXPECT_TRUE(LanesEqual(Vector4Min(v, {1, 5, -3, 0}, {2, 4, -4, 0}), 1, 4, -4, 0));
    EXPECT_TRUE(LanesEqual(Vector4Max(v, {1, 5, -3, 0}, {2, 4, -4, 0}), 2, 5, -3, 0));
    EXPECT_TRUE(LanesEqual(Vector4Clamp(v, {-5, 0.5f, 5, 1}, Splat(0), Splat(1)), 0, 0.5f, 1, 1));
    // min(hi, max(lo, v)): with lo above hi the upper bound wins.
    EXPECT_TRUE(LanesEqual(Vector4Clamp(v, {0, 0, 0, 0}, Splat(2), Splat(1)), 1, 1, 1, 1));
}

// Inputs spread over several octaves, so some lanes land where the estimate is far enough off
// for a second Newton step (or a reordered one) to change the last bits, whatever the processor.
std::vector<Vector4> EstimateInputs()
{
    std::vector<Vector4> inputs;
    for (int i = 0; i < 512; i += 4)
    {
        auto lane = [](int k) { return std::ldexp(1.0f + float(k % 97) / 97.0f, k % 11 - 5); };
        inputs.push_back({lane(i), lane(i + 1), lane(i + 2), lane(i + 3)});
    }
    return inputs;
}

TEST(VectorOperations, ReciprocalSqrtTakesOneNewtonStep)
{
    Vector4 r;
    Vector4ReciprocalSqrt(r, Splat(4));
    // Close to 0.5, with the error of a single step left in it.
    EXPECT_NEAR(r.x, 0.5f, 1e-6f);
    for (const Vector4& in : EstimateInputs())
    {
        Vector4ReciprocalSqrt(r, in);
        Vector4 estimate;
        KoMathVPU::Store(estimate, _mm_rsqrt_ps(KoMathVPU::Load(in)));
        const float got[4] = {r.x, r.y, r.z, r.w};
        const float est[4] = {estimate.x, estimate.y, estimate.z, estimate.w};
        const float lanes[4] = {in.x, in.y, in.z, in.w};
        for (int i = 0; i < 4; ++i)
        {
            const float y0 = est[i];
            ASSERT_EQ(Bits(got[i]), Bits((1 - y0 * y0 * lanes[i]) * (0.5f * y0) + y0)) << lanes[i];
            ASSERT_NEAR(got[i], 1 / std::sqrt(lanes[i]), 2e-6f / std::sqrt(lanes[i])) << lanes[i];
        }
    }
}

TEST(VectorOperations, ReciprocalTakesTwoNewtonSteps)
{
    Vector4 r;
    Vector4Reciprocal(r, {3, 7, 0.1f, -5});
    EXPECT_TRUE(LanesNear(r, 1 / 3.0f, 1 / 7.0f, 1 / 0.1f, -0.2f, 2));
    for (const Vector4& in : EstimateInputs())
    {
        Vector4Reciprocal(r, in);
        Vector4 estimate;
        KoMathVPU::Store(estimate, _mm_rcp_ps(KoMathVPU::Load(in)));
        const float got[4] = {r.x, r.y, r.z, r.w};
        const float est[4] = {estimate.x, estimate.y, estimate.z, estimate.w};
        const float lanes[4] = {in.x, in.y, in.z, in.w};
        for (int i = 0; i < 4; ++i)
        {
            const float y0 = est[i];
            const float y1 = (2 - lanes[i] * y0) * y0;
            ASSERT_EQ(Bits(got[i]), Bits((2 - lanes[i] * y1) * y1)) << lanes[i];
        }
    }
}

TEST(VectorOperations, ComparisonsGiveWholeLaneMasks)
{
    const Vector4 a = {1, 2, 3, kNaN};
    const Vector4 b = {2, 2, 1, kNaN};
    Vector4 m;
    EXPECT_TRUE(MaskIs(Vector4CompareGreater(m, a, b), false, false, true, false));
    EXPECT_TRUE(MaskIs(Vector4CompareGreaterEqual(m, a, b), false, true, true, false));
    EXPECT_TRUE(MaskIs(Vector4CompareLess(m, a, b), true, false, false, false));
    EXPECT_TRUE(MaskIs(Vector4CompareLessEqual(m, a, b), true, true, false, false));
    EXPECT_TRUE(MaskIs(Vector4CompareEqual(m, a, b), false, true, false, false));
    // The complement of equality: a NaN lane is not equal to itself.
    EXPECT_TRUE(MaskIs(Vector4CompareNotEqual(m, a, b), true, false, true, true));
    const Vector4 nan = Splat(kNaN);
    EXPECT_TRUE(MaskIs(Vector4CompareEqual(m, nan, nan), false, false, false, false));
    EXPECT_TRUE(MaskIs(Vector4CompareNotEqual(m, nan, nan), true, true, true, true));
}

TEST(VectorOperations, MaskLogicAndSelect)
{
    Vector4 t, f, m;
    MaskTrue(t);
    Vector4Zero(f);
    const Vector4 mixed = {t.x, f.x, t.x, f.x};
    const Vector4 other = {t.x, t.x, f.x, f.x};
    EXPECT_TRUE(MaskIs(MaskAnd(m, mixed, other), true, false, false, false));
    EXPECT_TRUE(MaskIs(MaskOr(m, mixed, other), true, true, true, false));
    EXPECT_TRUE(MaskIs(MaskNot(m, mixed), false, true, false, true));
    EXPECT_TRUE(LanesEqual(MaskSelect(m, mixed, {1, 2, 3, 4}, {5, 6, 7, 8}), 1, 6, 3, 8));

    // Bitwise: a partial mask takes bits from both sides.
    const Vector4 half = std::bit_cast<Vector4>(_mm_castsi128_ps(_mm_set1_epi32(0x0000FFFF)));
    const Vector4 a = std::bit_cast<Vector4>(_mm_castsi128_ps(_mm_set1_epi32(0x12345678)));
    const Vector4 b = std::bit_cast<Vector4>(_mm_castsi128_ps(_mm_set1_epi32(int32_t(0x9ABCDEF0))));
    uint32_t bits[4];
    LaneBits(MaskSelect(m, half, a, b), bits);
    EXPECT_EQ(bits[0], 0x9ABC5678u);
}

TEST(VectorOperations, IdentityLeavesEveryWLaneClear)
{
    KoMathVPU::Matrix44Affine m;
    std::memset(&m, 0xEA, sizeof m);
    Matrix44AffineIdentity(m);
    EXPECT_TRUE(LanesEqual(m.rows[0], 1, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(m.rows[1], 0, 1, 0, 0));
    EXPECT_TRUE(LanesEqual(m.rows[2], 0, 0, 1, 0));
    EXPECT_TRUE(LanesEqual(m.rows[3], 0, 0, 0, 0));
}

TEST(VectorOperations, RotateAndTransformSumInTheirWrittenOrder)
{
    KoMathVPU::Matrix44Affine m;
    Matrix44AffineIdentity(m);
    // Rotate: (y + x) + z. With x = 1, y = 1e8 and z = -1e8 the 1 is lost before z comes in.
    m.rows[0] = {1, 0, 0, 1};
    m.rows[1] = {1e8f, 0, 0, 2};
    m.rows[2] = {-1e8f, 0, 0, 3};
    Vector4 out;
    EXPECT_TRUE(LanesEqual(Vector3Rotate(out, {1, 1, 1, 99}, m), 0, 0, 0, 6));

    // Transform: ((x + translation) + y) + z. The translation cancels x before y is added.
    m.rows[0] = {1e8f, 0, 0, 0};
    m.rows[1] = {1, 0, 0, 0};
    m.rows[2] = {0, 0, 0, 0};
    m.rows[3] = {-1e8f, 5, 0, 7};
    EXPECT_TRUE(LanesEqual(Vector3TransformPoint(out, {1, 1, 1, 99}, m), 1, 5, 0, 7));

    // A point maps with the translation, a direction without; the input's w is never read.
    Matrix44AffineIdentity(m);
    m.rows[3] = {10, 20, 30, 0};
    EXPECT_TRUE(LanesEqual(Vector3TransformPoint(out, {1, 2, 3, 5}, m), 11, 22, 33, 0));
    EXPECT_TRUE(LanesEqual(Vector3Rotate(out, {1, 2, 3, 5}, m), 1, 2, 3, 0));
}

TEST(VectorOperations, OrthonormalInverse)
{
    KoMathVPU::Matrix44Affine m, inv;
    Matrix44AffineIdentity(m);
    m.rows[3] = {1, 2, 3, 0};
    Matrix44AffineOrthonormalInverse(inv, m);
    EXPECT_TRUE(LanesEqual(inv.rows[0], 1, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(inv.rows[1], 0, 1, 0, 0));
    EXPECT_TRUE(LanesEqual(inv.rows[2], 0, 0, 1, 0));
    // w is (-1)*0 + ((-2)*0 + (-3)*0): a zero, negative by the written sum.
    EXPECT_TRUE(LanesEqual(inv.rows[3], -1, -2, -3, -0.0f));

    // A rotation about z by 30 degrees with w lanes set: the basis is transposed, w cleared.
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    m.rows[0] = {c, s, 0, 9};
    m.rows[1] = {-s, c, 0, 9};
    m.rows[2] = {0, 0, 1, 9};
    m.rows[3] = {4, -2, 7, 9};
    Matrix44AffineOrthonormalInverse(inv, m);
    EXPECT_TRUE(LanesEqual(inv.rows[0], c, -s, 0, 0));
    EXPECT_TRUE(LanesEqual(inv.rows[1], s, c, 0, 0));
    EXPECT_EQ(inv.rows[3].w, 0.0f);
    const Vector4 p = {0.5f, -3, 2, 0};
    Vector4 there, back;
    Vector3TransformPoint(there, p, m);
    Vector3TransformPoint(back, there, inv);
    EXPECT_NEAR(back.x, p.x, 1e-5f);
    EXPECT_NEAR(back.y, p.y, 1e-5f);
    EXPECT_NEAR(back.z, p.z, 1e-5f);

    // The output may be the input.
    Matrix44AffineOrthonormalInverse(m, m);
    EXPECT_EQ(std::memcmp(&m, &inv, sizeof m), 0);
}

struct SphereCase
{
    const char* name;
    Vector4 start, dir, centre;
    float radius;
    bool hit;
};

TEST(SegmentSphereOverlapMask, Cases)
{
    const SphereCase cases[] = {
        {"closest point inside the segment and the sphere",
         {0, 0, 0, 0},
         {4, 0, 0, 0},
         {2, 0.5f, 0, 0},
         1,
         true},
        {"ends short of the sphere", {0, 0, 0, 0}, {1, 0, 0, 0}, {3, 0, 0, 0}, 1, false},
        {"nearer end inside the sphere", {0, 0, 0, 0}, {1, 0, 0, 0}, {2.5f, 0, 0, 0}, 2, true},
        {"touches exactly at its end", {0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, 1, false},
        // q < 0 and q|q| < h, but h < 0: the line misses.
        {"line misses beside the segment", {0, 0, 0, 0}, {1, 0, 0, 0}, {0.5f, 1.0625f, 0, 0}, 1, false},
        {"starts inside", {0.1f, 0, 0, 0}, {0, 9, 0, 0}, {0, 0, 0, 0}, 1, true},
    };
    for (const SphereCase& c : cases)
    {
        const float lenSq = c.dir.x * c.dir.x + c.dir.y * c.dir.y + c.dir.z * c.dir.z;
        Vector4 mask, t, h;
        SegmentSphereOverlapMask(mask, c.start, c.dir, Splat(1 / lenSq), c.centre, Splat(c.radius), t, h);
        EXPECT_TRUE(MaskIs(mask, c.hit, c.hit, c.hit, c.hit)) << c.name;
    }

    // The outputs: t of the nearest point, h the squared half-chord in parameter units.
    Vector4 mask, t, h;
    SegmentSphereOverlapMask(mask, {0, 0, 0, 0}, {4, 0, 0, 0}, Splat(1 / 16.0f), {2, 0.6f, 0, 0}, Splat(1), t,
                             h);
    EXPECT_TRUE(LanesEqual(t, 0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(LanesNear(h, 0.04f, 0.04f, 0.04f, 0.04f));

    // The dot product is (z + y) + x: x = 1 survives only when added last.
    SegmentSphereOverlapMask(mask, {0, 0, 0, 0}, {1, 1, 1, 0}, Splat(1), {1, 1e8f, -1e8f, 0}, Splat(1), t, h);
    EXPECT_EQ(t.x, 1.0f);
}

TEST(SegmentAxisCylinderOverlapMask, Cases)
{
    const Vector4 axis = {0, 0, 1, 0};
    Vector4 mask, s, h, nn;
    // Passing exactly at the radius counts (k = R, inclusive).
    SegmentAxisCylinderOverlapMask(mask, {1, -1, 0, 0}, {0, 2, 0, 0}, axis, Splat(1), s, h, nn);
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
    EXPECT_TRUE(LanesEqual(h, 0, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(nn, 4, 4, 4, 4));
    EXPECT_TRUE(LanesEqual(s, 2, 2, 2, 2)); // s/nn = 0.5: the middle passes nearest
    SegmentAxisCylinderOverlapMask(mask, {1, -1, 0, 0}, {0, 2, 0, 0}, axis, Splat(0.99f), s, h, nn);
    EXPECT_TRUE(MaskIs(mask, false, false, false, false));

    // Within the radius but ending before it reaches the cylinder.
    SegmentAxisCylinderOverlapMask(mask, {0.5f, -5, 0, 0}, {0, 2, 0, 0}, axis, Splat(1), s, h, nn);
    EXPECT_TRUE(MaskIs(mask, false, false, false, false));
    // Starting inside it, pointing away.
    SegmentAxisCylinderOverlapMask(mask, {0.5f, 0.2f, 0, 0}, {0, 2, 0, 0}, axis, Splat(1), s, h, nn);
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));

    // Parallel to the axis: everything is 0 and the mask is true at any distance.
    SegmentAxisCylinderOverlapMask(mask, {100, 0, 0, 0}, {0, 0, 3, 0}, axis, Splat(1), s, h, nn);
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
    EXPECT_TRUE(LanesEqual(nn, 0, 0, 0, 0));
}
} // namespace

namespace
{
TEST(VectorOperations, UnitIntervalMaskIsInclusiveAndClearsNaN)
{
    using namespace ko::collision;
    using namespace ko::collision::test;
    Vector4 mask;
    EXPECT_EQ(&Vector4InUnitInterval(mask, Vector4{0, 1, -0.0001f, 1.0001f}), &mask);
    EXPECT_EQ(Bits(mask.x), 0xFFFFFFFFu);
    EXPECT_EQ(Bits(mask.y), 0xFFFFFFFFu);
    EXPECT_EQ(Bits(mask.z), 0u);
    EXPECT_EQ(Bits(mask.w), 0u);
    Vector4InUnitInterval(mask, Vector4{kNaN, 0.5f, -0.0f, 2});
    EXPECT_TRUE(LanesEqual(mask, 0, mask.y, mask.y, 0));
    EXPECT_EQ(Bits(mask.y), 0xFFFFFFFFu);
}
} // namespace
