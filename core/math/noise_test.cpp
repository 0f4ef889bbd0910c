/*
 * Checks the noise functions and the shake rotation against literal values, bounds and a second
 * calculation in double. For the shake tests, ReferenceSample scales one curve sample and rebuilds
 * its scalar part, ReferenceSlerp blends two such samples, and ExpectQuaternion compares the blend
 * with what Shake returns. The tests share no changing state, so they can run in any order.
 */
#include "core/math/noise.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace KoMathVPU;

namespace
{
// Reference sample i (scaled, w rebuilt) in double.
void ReferenceSample(int i, const Vector4& amplitude, double q[4])
{
    const Vector4& s = ShakeCurveSamples()[i];
    q[0] = double(s.x) * amplitude.x;
    q[1] = double(s.y) * amplitude.y;
    q[2] = double(s.z) * amplitude.z;
    // The scaled vector part must stay no longer than 1, otherwise the root is of a negative
    // number and q[3] becomes NaN.
    q[3] = std::sqrt(1.0 - (q[0] * q[0] + q[1] * q[1] + q[2] * q[2]));
}

// Spherical interpolation in double, the shorter way round.
void ReferenceSlerp(const double a[4], const double b[4], double f, double out[4])
{
    double q0[4] = {a[0], a[1], a[2], a[3]};
    double d = q0[0] * b[0] + q0[1] * b[1] + q0[2] * b[2] + q0[3] * b[3];
    // q and -q are the same rotation, so a negative dot product means that negating one end gives
    // the shorter arc.
    if (d < 0)
    {
        for (double& c : q0)
            c = -c;
        d = -d;
    }
    // Rounding can push the dot product of two equal quaternions just above 1, where acos would
    // return NaN.
    const double theta = std::acos(std::min(d, 1.0));
    // Nearly equal ends would make the weights below 0 / 0, so the first end is returned as it is.
    if (theta < 1e-9)
    {
        for (int k = 0; k < 4; ++k)
            out[k] = q0[k];
        return;
    }
    // With theta = 60 degrees and f = 0.25 the weights are sin 45 / sin 60 = 0.816 and sin 15 /
    // sin 60 = 0.299; they sum to more than 1 because the chord lies inside the arc.
    const double wa = std::sin((1 - f) * theta) / std::sin(theta), wb = std::sin(f * theta) / std::sin(theta);
    for (int k = 0; k < 4; ++k)
        out[k] = wa * q0[k] + wb * b[k];
}

void ExpectQuaternion(const Vector4& q, const double e[4], double tolerance)
{
    // The comparison is by component, so the sign counts: -q would fail here although it is the
    // same rotation.
    EXPECT_NEAR(q.x, e[0], tolerance);
    EXPECT_NEAR(q.y, e[1], tolerance);
    EXPECT_NEAR(q.z, e[2], tolerance);
    EXPECT_NEAR(q.w, e[3], tolerance);
}

Transform Shake(float seconds, const Vector4& amplitude)
{
    Transform t;
    SampledShakeRotation(t, nullptr, Vector4Splat(seconds), amplitude);
    return t;
}
} // namespace

TEST(NoisePermutation, IsTheDoubledImprovedNoiseTable)
{
    const int32_t* p = NoisePermutation();
    const int32_t head[] = {151, 160, 137, 91, 90, 15};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p[i], head[i]);
    EXPECT_EQ(p[255], 180);
    // 256 values, each within 0..255 and none seen twice, must be a full permutation.
    bool seen[256] = {};
    for (int i = 0; i < 256; ++i)
    {
        // These two are ASSERTs because p[i] indexes seen just below; an entry out of range has to
        // end the test first.
        ASSERT_GE(p[i], 0);
        ASSERT_LT(p[i], 256);
        EXPECT_FALSE(seen[p[i]]) << "value " << p[i] << " twice";
        seen[p[i]] = true;
        EXPECT_EQ(p[i + 256], p[i]);
    }
}

TEST(NoiseFloor, RoundsTowardMinusInfinity)
{
    const std::pair<float, int32_t> cases[] = {{-0.3f, -1}, {2.0f, 2},  {-2.0f, -2},       {0.999f, 0},
                                               {2.5f, 2},   {-2.5f, -3}, {8388607.0f, 8388607}, {-0.0f, 0}};
    for (const auto& [x, expected] : cases)
        EXPECT_EQ(NoiseFloor(x), expected) << x;
    // NaN and values too large for the result have fixed answers here, so a change to the
    // conversion must keep them.
    EXPECT_EQ(NoiseFloor(std::nanf("")), INT32_MIN);
    EXPECT_EQ(NoiseFloor(1e20f), INT32_MAX);
    // Just inside the trick's range, and either side of where the integer stops fitting.
    EXPECT_EQ(NoiseFloor(8388607.5f), 8388607);
    EXPECT_EQ(NoiseFloor(-8388607.5f), -8388608);
    // Floats of this size are 128 apart, so 2147483392 (2^31 - 256) and 2147483520 (2^31 - 128)
    // are neighbours: the first converts exactly and the second, though it would fit in an
    // int32_t, already saturates. The negative pair mirrors this.
    EXPECT_EQ(NoiseFloor(2147483392.0f), 2147483392);
    EXPECT_EQ(NoiseFloor(2147483520.0f), INT32_MAX);
    EXPECT_EQ(NoiseFloor(-2147483392.0f), -2147483392);
    EXPECT_EQ(NoiseFloor(-2147483520.0f), INT32_MIN);
}

TEST(IntegerNoise, WrapAroundHashInMinusOneToOne)
{
    // n = 0: h = -771171059 mod 2^32, masked to 31 bits = 1376312589.
    EXPECT_FLOAT_EQ(IntegerNoise(0), 1.0f - 1376312589.0f / 1073741824.0f);
    // The extremes of int32_t are included because the hash has to wrap there just as it does for
    // small n.
    for (int32_t n : {1, -1, 57, 1000003, INT32_MAX, INT32_MIN})
    {
        const float v = IntegerNoise(n);
        EXPECT_GT(v, -1.0f) << n;
        EXPECT_LE(v, 1.0f) << n;
    }
    EXPECT_NE(IntegerNoise(1), IntegerNoise(2));
}

TEST(CosineNoise1D, HitsIntegerNoiseAtIntegersAndAveragesHalfway)
{
    for (int32_t n : {-3, -1, 0, 1, 2, 17, 4000})
    {
        // Equality is exact: at a whole x the blend must return the left value untouched, for
        // negative x too.
        EXPECT_EQ(CosineNoise1D(static_cast<float>(n)), IntegerNoise(n)) << n;
        const float mid = CosineNoise1D(static_cast<float>(n) + 0.5f);
        // Halfway the cosine is 0, so both neighbours weigh one half.
        EXPECT_NEAR(mid, 0.5f * (IntegerNoise(n) + IntegerNoise(n + 1)), 1e-6f) << n;
    }
    EXPECT_FLOAT_EQ(CosineInterpolate(2.0f, 4.0f, 0.5f), 3.0f);
    EXPECT_FLOAT_EQ(CosineInterpolate(2.0f, 4.0f, 1.0f), 4.0f);
}

TEST(PerlinNoise3D, ZeroAtIntegerPointsAndSmoothBetween)
{
    // z runs from 297 to 303, so the lattice coordinates also go past the 256 entries of the
    // table.
    for (int x = -3; x <= 3; ++x)
        for (int y = -2; y <= 2; y += 2)
            EXPECT_EQ(PerlinNoise3D(float(x), float(y), float(300 - x)), 0.0f);

    // Bounded, not constant, and continuous across a cell face.
    float lo = 0, hi = 0;
    for (int i = 0; i < 500; ++i)
    {
        const float v = PerlinNoise3D(i * 0.173f - 40.0f, i * 0.071f, i * -0.053f + 3.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    // Without these two lower limits a function returning 0 everywhere would pass the bounds
    // above.
    EXPECT_LT(lo, -0.1f);
    EXPECT_GT(hi, 0.1f);
    // The two points lie in cells 2 and 3, only 0.0002 apart, so a mismatch of gradients at the
    // shared face would show as a jump.
    EXPECT_NEAR(PerlinNoise3D(2.9999f, 0.4f, 0.7f), PerlinNoise3D(3.0001f, 0.4f, 0.7f), 1e-3f);

    EXPECT_FLOAT_EQ(NoiseFade(0.5f), 0.5f);
    EXPECT_EQ(NoiseFade(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(NoiseLerp(0.25f, 4.0f, 8.0f), 5.0f);
    EXPECT_EQ(NoiseGrad(0, 1, 2, 3), 3.0f);   // x + y
    EXPECT_EQ(NoiseGrad(13, 1, 2, 3), 1.0f);  // -y + z
    EXPECT_EQ(NoiseGrad(12, 1, 2, 3), 3.0f);  // y + x
    EXPECT_EQ(NoiseGrad(14, 1, 2, 3), 1.0f);  // y - x
    EXPECT_EQ(NoiseGrad(15, 1, 2, 3), -5.0f); // -y - z
}

TEST(ShakeCurve, PeriodAndSamples)
{
    Vector4 period;
    ShakeCurvePeriod(period);
    // 2 * 199 samples at 30 a second: 398 / 30 = 13.266667.
    EXPECT_FLOAT_EQ(period.x, 13.266667f);
    EXPECT_EQ(period.w, period.x);
    const Vector4* s = ShakeCurveSamples();
    EXPECT_EQ(s, ShakeCurveSamples());
    // A squared length below 0.01 leaves the scalar part above 0.99 at amplitude 1, and keeps its
    // root real for equal amplitudes up to 10.
    for (int i = 0; i < kShakeCurveSampleCount; ++i)
        ASSERT_LT(s[i].x * s[i].x + s[i].y * s[i].y + s[i].z * s[i].z, 0.01f);
}

TEST(SampledShakeRotation, ZeroAmplitudeIsTheIdentity)
{
    // At 30 steps a second these are steps 0, 51, 240 and 600: the start, the forward run, the
    // backward run and past the end.
    for (float t : {0.0f, 1.7f, 8.0f, 20.0f})
    {
        const Transform r = Shake(t, Vector4Splat(0.0f));
        EXPECT_FLOAT_EQ(r.rotation.x, 0.0f);
        EXPECT_FLOAT_EQ(r.rotation.y, 0.0f);
        EXPECT_FLOAT_EQ(r.rotation.z, 0.0f);
        EXPECT_FLOAT_EQ(r.rotation.w, 1.0f);
        EXPECT_EQ(r.translation.x, 0.0f);
        EXPECT_EQ(r.translation.w, 0.0f);
    }
}

TEST(SampledShakeRotation, PlaysForwardsThenBackwardsThenHoldsSampleZero)
{
    const Vector4 amplitude{2.0f, 3.0f, 1.5f, 1.0f};
    double q[4], e[4];

    ReferenceSample(0, amplitude, q);
    ExpectQuaternion(Shake(0.0f, amplitude).rotation, q, 1e-6);

    // Between samples 10 and 11.
    double a[4], b[4];
    ReferenceSample(10, amplitude, a);
    ReferenceSample(11, amplitude, b);
    ReferenceSlerp(a, b, 0.25, e);
    // 10.25 / 30 is not exact in float, so the fraction between samples is slightly off and the
    // tolerance is wider than at a held sample.
    ExpectQuaternion(Shake(10.25f / 30.0f, amplitude).rotation, e, 2e-5);

    // Running backwards: step 200 sits on sample 198 moving towards 197.
    ReferenceSample(198, amplitude, a);
    ReferenceSample(197, amplitude, b);
    ReferenceSlerp(a, b, 0.5, e);
    // On the way back a step maps to sample 398 - step: 200.5 gives 197.5, halfway from 198 to
    // 197.
    ExpectQuaternion(Shake(200.5f / 30.0f, amplitude).rotation, e, 2e-5);

    // Step 300 is sample 98 moving towards 97.
    ReferenceSample(98, amplitude, a);
    ReferenceSample(97, amplitude, b);
    ReferenceSlerp(a, b, 0.5, e);
    ExpectQuaternion(Shake(300.5f / 30.0f, amplitude).rotation, e, 2e-5);

    // The end of the period and anything after it stays on sample 0.
    ReferenceSample(0, amplitude, q);
    // The last time, 1e12 seconds, is 3e13 steps, more than a 32-bit index can hold, and must
    // still end on sample 0.
    for (float t : {398.0f / 30.0f + 1e-4f, 14.0f, 100.0f, 1e12f})
        ExpectQuaternion(Shake(t, amplitude).rotation, q, 1e-6);
}

TEST(SampledShakeRotation, WideStepsUseTheSineForm)
{
    // A large amplitude where the curve moves fastest puts neighbouring samples more than five
    // degrees apart.
    const Vector4 amplitude{30.0f, 20.0f, 20.0f, 1.0f};
    double a[4], b[4], e[4];
    ReferenceSample(24, amplitude, a);
    ReferenceSample(25, amplitude, b);
    const double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // 0.9961947 is the cosine of 5 degrees. A NaN from an amplitude too large for these samples
    // fails this check as well.
    ASSERT_LT(std::fabs(d), 0.9961947) << "the stand-in curve no longer reaches the sine branch";
    for (double f : {0.1, 0.5, 0.9})
    {
        ReferenceSlerp(a, b, f, e);
        ExpectQuaternion(Shake(float((24 + f) / 30.0), amplitude).rotation, e, 1e-4);
    }
}
