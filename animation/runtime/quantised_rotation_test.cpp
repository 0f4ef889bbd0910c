/*
 * Checks the packed rotation decoder, the rotation blend and the four-lane sine and cosine beneath
 * it against closed-form values or the standard library. Tolerances are used where rounding
 * enters, exact comparison where the arithmetic must give one result. The blend tests sit on both
 * sides of the dot threshold, with weights that differ by lane to tell the linear branch from the
 * spherical one.
 */
#include "animation/runtime/quantised_rotation.h"

#include "animation/runtime/vector_trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quantised_rotation_test
{
using AnimationRuntime::DecodeQuantisedRotation;
using AnimationRuntime::InterpolateRotation;
using KoMathVPU::Vector4;

// Packs the fields unmasked, so index must be below 4 and each code below 1024; a larger code
// would spill into its neighbour.
uint32_t Word(uint32_t index, uint32_t a, uint32_t b, uint32_t c)
{
    return index << 30 | a << 20 | b << 10 | c;
}

TEST(QuantisedRotation, WordsDecodeToTheirLanes)
{
    const float s = 0.0013824180f;
    // The identity, then one word for each omitted lane. In the second, code 1022 is 511 steps, so
    // w is 0.70642 and the omitted x is sqrt(1 - 0.49902) = 0.70780.
    const struct
    {
        uint32_t word;
        Vector4 expected;
    } cases[] = {
        {0xDFF7FDFFu, {0.0f, 0.0f, 0.0f, 1.0f}},
        {Word(0, 511, 511, 1022), {0.70780f, 0.0f, 0.0f, 0.70642f}},
        {Word(1, 611, 511, 511), {100 * s, std::sqrt(1.0f - (100 * s) * (100 * s)), 0.0f, 0.0f}},
        {Word(2, 511, 411, 511), {0.0f, -100 * s, std::sqrt(1.0f - (100 * s) * (100 * s)), 0.0f}},
        {Word(3, 0, 511, 511), {-511 * s, 0.0f, 0.0f, std::sqrt(1.0f - (511 * s) * (511 * s))}},
    };
    for (const auto& c : cases)
    {
        Vector4 q;
        DecodeQuantisedRotation(q, &c.word);
        EXPECT_NEAR(q.x, c.expected.x, 2e-5f) << std::hex << c.word;
        EXPECT_NEAR(q.y, c.expected.y, 2e-5f) << std::hex << c.word;
        EXPECT_NEAR(q.z, c.expected.z, 2e-5f) << std::hex << c.word;
        EXPECT_NEAR(q.w, c.expected.w, 2e-5f) << std::hex << c.word;
    }
    // Code 511 is exactly 0, the code step is sqrt(2) / 1023 to single precision.
    Vector4 q;
    const uint32_t identity = AnimationRuntime::kIdentityWord;
    DecodeQuantisedRotation(q, &identity);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
    // The code range is lopsided: 1023 lies 512 steps above zero, while code 0 lies 511 below.
    const uint32_t top = Word(3, 1023, 511, 511);
    DecodeQuantisedRotation(q, &top);
    EXPECT_EQ(q.x, 512.0f * std::bit_cast<float>(0x3AB53240u));
    // Codes that square past 1 are not clamped.
    const uint32_t zero = 0;
    // Three codes of -511 steps have squares summing to about 1.497, so the omitted x is the root
    // of a negative number, while the stored lanes still decode.
    DecodeQuantisedRotation(q, &zero);
    EXPECT_TRUE(std::isnan(q.x));
    EXPECT_EQ(q.y, -511.0f * std::bit_cast<float>(0x3AB53240u));
}

float Dot(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

TEST(QuantisedRotation, CloseRotationsBlendLinearlyAndMadeUnit)
{
    const Vector4 p{0.0f, 0.0f, 0.0f, 1.0f};
    // The dot with p is 0.99875, above the threshold of about 0.9962, so this pair takes the
    // linear branch.
    const Vector4 q{0.05f, 0.0f, 0.0f, 0.99875f};
    const Vector4 none{0.0f, 0.0f, 0.0f, 0.0f};
    const Vector4 all{1.0f, 1.0f, 1.0f, 1.0f};
    Vector4 r = InterpolateRotation(p, q, none);
    EXPECT_FLOAT_EQ(r.w, 1.0f);
    EXPECT_EQ(r.x, 0.0f);
    r = InterpolateRotation(p, q, all);
    const float length = std::sqrt(Dot(q, q));
    EXPECT_NEAR(r.x, q.x / length, 1e-6f);
    EXPECT_NEAR(r.w, q.w / length, 1e-6f);
    EXPECT_NEAR(Dot(r, r), 1.0f, 1e-6f);

    // The shorter arc: the same rotation with every sign turned comes back the first way up.
    const Vector4 negated{-0.05f, 0.0f, 0.0f, -0.99875f};
    // The dot is about -1, so the start is negated before blending; at weight 0 the result is that
    // negated start, which equals q up to length.
    r = InterpolateRotation(negated, q, none);
    EXPECT_NEAR(r.x, q.x / length, 1e-6f);
    EXPECT_NEAR(r.w, q.w / length, 1e-6f);

    // The lerp takes each lane's own weight.
    const Vector4 x{0.0f, 0.0f, 0.0f, 1.0f};
    const Vector4 y{0.0f, 0.06f, 0.0f, 0.9982f};
    r = InterpolateRotation(x, y, Vector4{1.0f, 0.0f, 1.0f, 0.0f});
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_FLOAT_EQ(r.w, 1.0f);
}

TEST(QuantisedRotation, FarRotationsBlendAlongTheSphereByTheFirstLane)
{
    const float half = std::sqrt(0.5f);
    const Vector4 p{0.0f, 0.0f, 0.0f, 1.0f};
    const Vector4 q{half, 0.0f, 0.0f, half}; // a quarter turn about x
    // The dot is 0.7071, so theta is 45 degrees and half of it gives the sine and cosine of 22.5;
    // the nines would distort the result if they were read.
    Vector4 r = InterpolateRotation(p, q, Vector4{0.5f, 9.0f, 9.0f, 9.0f});
    EXPECT_NEAR(r.x, std::sin(float(M_PI) / 8.0f), 2e-6f);
    EXPECT_NEAR(r.w, std::cos(float(M_PI) / 8.0f), 2e-6f);
    r = InterpolateRotation(p, q, Vector4{1.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(r.x, half, 2e-6f);
    EXPECT_NEAR(r.w, half, 2e-6f);

    // A dot of exactly cos 5 degrees is spherical: with the weight 1 only in its first lane the
    // result is q, where the lerp would give (q.x, 0, 0, 1) made unit.
    const float d = std::bit_cast<float>(AnimationRuntime::kLinearBlendDotBits);
    const Vector4 edge{std::sqrt(1.0f - d * d), 0.0f, 0.0f, d};
    ASSERT_EQ(Dot(p, edge), d);
    const Vector4 first{1.0f, 0.0f, 0.0f, 0.0f};
    r = InterpolateRotation(p, edge, first);
    EXPECT_NEAR(r.x, edge.x, 1e-5f);
    EXPECT_NEAR(r.w, edge.w, 1e-5f);
    // The next float up passes the strict comparison and is lerped lane by lane: x takes weight 1
    // and w weight 0, giving (inside.x, 0, 0, 1) before normalising.
    const float above = std::nextafter(d, 1.0f);
    const Vector4 inside{std::sqrt(1.0f - above * above), 0.0f, 0.0f, above};
    r = InterpolateRotation(p, inside, first);
    const float n = std::sqrt(inside.x * inside.x + 1.0f);
    EXPECT_NEAR(r.x, inside.x / n, 1e-6f);
    EXPECT_NEAR(r.w, 1.0f / n, 1e-6f);
}

TEST(VectorTrig, CosineAndSineFollowThePolynomialOverTurns)
{
    // Both signs, quarter, half and whole turns, and angles up to about 16 turns out exercise the
    // folding.
    const float angles[] = {0.0f, 0.5f, -1.0f, 1.5707964f, 3.1415927f, -2.5f, 6.2831855f, 10.0f, -31.4f, 100.0f};
    for (float a : angles)
    {
        alignas(16) float c[4], s[4];
        _mm_store_ps(c, AnimationRuntime::VectorCosine(_mm_set1_ps(a)));
        _mm_store_ps(s, AnimationRuntime::VectorSine(_mm_set1_ps(a)));
        EXPECT_NEAR(c[0], std::cos(double(a)), 2e-5) << a;
        EXPECT_NEAR(s[0], std::sin(double(a)), 2e-5) << a;
        EXPECT_EQ(c[0], c[3]) << "every lane alike";
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, AnimationRuntime::VectorCosine(_mm_setr_ps(0.0f, 3.1415927f, 1.0f, -1.0f)));
    EXPECT_FLOAT_EQ(lanes[0], 1.0f);
    EXPECT_FLOAT_EQ(lanes[1], -1.0f);
    // Exact, because the sign bit is cleared before any arithmetic.
    EXPECT_EQ(lanes[2], lanes[3]) << "cosine is even";
}
} // namespace quantised_rotation_test
