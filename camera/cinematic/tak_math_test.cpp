#include "camera/cinematic/tak_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "camera/cinematic/tak_test_support.h"

namespace tak_math_test
{
using namespace TAK;
using tak_test::ExpectVec;

TEST(TakAngles, SineAtTheQuarterTurnsAndOffAxis)
{
    // The ninth-order polynomial gives 1.0000035 at a quarter turn.
    EXPECT_NEAR(Sin16(16384), 1.0f, 4e-6f);
    EXPECT_NEAR(Sin16(32768), 0.0f, 1e-6f);
    EXPECT_NEAR(Sin16(49152), -1.0f, 4e-6f);
    EXPECT_GT(Sin16(16384), 1.0f);
    EXPECT_FLOAT_EQ(Sin16(0), 0.0f);
    // Each branch of the reduction, against the true sine (the polynomial is good to ~1e-6).
    for (uint32_t a : {1000u, 12000u, 20000u, 30000u, 40000u, 50000u, 60000u, 65535u})
        EXPECT_NEAR(Sin16(uint16_t(a)), std::sin(a * 2.0 * M_PI / 65536.0), 4e-6) << a;
    EXPECT_NEAR(Cos16(5461), std::cos(5461 * 2.0 * M_PI / 65536.0), 4e-6);
    EXPECT_NEAR(Tan16(8192), 1.0f, 1e-5f);
}

TEST(TakAngles, SineAndCosineTogetherShareTheReduction)
{
    for (uint32_t a : {0u, 5461u, 16383u, 16384u, 30000u, 32768u, 45000u, 49152u, 60000u})
    {
        float s, c;
        SinCos16(uint16_t(a), s, c);
        EXPECT_NEAR(s, std::sin(a * 2.0 * M_PI / 65536.0), 4e-6) << a;
        EXPECT_NEAR(c, std::cos(a * 2.0 * M_PI / 65536.0), 4e-6) << a;
        EXPECT_FLOAT_EQ(s, Sin16(uint16_t(a)));
    }
}

TEST(TakAngles, ArctangentQuadrantsAndTableEntries)
{
    EXPECT_EQ(Atan2_16(1, 0), 0);
    EXPECT_EQ(Atan2_16(0, 1), 16384);
    EXPECT_EQ(Atan2_16(-1, 0), 32768);
    EXPECT_EQ(Atan2_16(1, 1), 8192);
    EXPECT_EQ(Atan2_16(0, 0), 0);
    EXPECT_EQ(Atan2_16(0, -1), 49152);
    EXPECT_EQ(Atan2_16(-1, -1), 32768 + 8192);
    EXPECT_EQ(Atan2_16(1, -1), 65536 - 8192);
    EXPECT_EQ(Atan2_16(-1, 1), 32768 - 8192);
    // Ratios that land on table entries i / 256 read the entry itself: 41, 81, 122, 163, 8172.
    EXPECT_EQ(Atan2_16(256, 1), 41);
    EXPECT_EQ(Atan2_16(256, 2), 81);
    EXPECT_EQ(Atan2_16(256, 3), 122);
    EXPECT_EQ(Atan2_16(256, 4), 163);
    EXPECT_EQ(Atan2_16(256, 255), 8172);
    // The steep side: 16384 minus the entry.
    EXPECT_EQ(Atan2_16(1, 256), 16384 - 41);
    // Half way between entries 1 and 2 (r = 384): 41 + (40 * 128) / 256 = 61.
    EXPECT_EQ(Atan2_16(512, 3), 61);
    // In the third quadrant the angle is the entry plus a half turn.
    EXPECT_EQ(Atan2_16(-256, -1), 32768 + 41);
}

TEST(TakAngles, ArcsineLevelsAndEnds)
{
    EXPECT_EQ(Asin16(0.5f), 5461);
    EXPECT_EQ(Asin16(1.0f), 16384);
    EXPECT_EQ(Asin16(-1.0f), 49152);
    EXPECT_EQ(Asin16(2.0f), 16384);
    EXPECT_EQ(Asin16(0.0f), 0);
    // Start of each level's first step: trunc(asin(x) in 16-bit units).
    EXPECT_EQ(Asin16(0.75f), 8845);   // level 2
    EXPECT_EQ(Asin16(0.875f), 11112); // level 3
    EXPECT_EQ(Asin16(-0.5f), 65536 - 5461);
    // Within steps the secant keeps within a unit or two of the arcsine.
    for (float x : {0.01f, 0.3f, 0.6f, 0.9f, 0.99f, 0.999f, 0.9997f})
        EXPECT_NEAR(Asin16(x), std::asin(x) * 65536.0 / (2 * M_PI), 2.0) << x;
}

TEST(TakAngles, ArcsineFollowsEveryStepOfItsTable)
{
    // Three points inside every step of every level: a wrong start or slope shows. The start and
    // the step's product are both truncated, so the result may sit up to two units low.
    for (int level = 0; level < 12; ++level)
    {
        const double lo = 1.0 - std::ldexp(1.0, -level), hi = 1.0 - std::ldexp(1.0, -(level + 1));
        const double step = (hi - lo) / 16.0;
        for (int index = 0; index < 16; ++index)
            for (double f : {0.2, 0.5, 0.9})
            {
                const float x = float(lo + (index + f) * step);
                const double expected = std::asin(double(x)) * 65536.0 / (2 * M_PI);
                EXPECT_NEAR(Asin16(x), expected - 1.0, 1.5) << level << " " << index << " " << f;
                EXPECT_NEAR(65536 - Asin16(-x), expected - 1.0, 1.5) << level << " " << index << " " << f;
            }
    }
}

TEST(TakAngles, ArcsineAboveTheLastLevelStaysInItsTable)
{
    // |x| from 1 - 2^-12 is past level 11; the lookup keeps to the last step and its slope.
    for (float x : {0.99976f, 0.9999f, 0.99999f})
    {
        const uint16_t a = Asin16(x);
        EXPECT_GE(a, 16146) << x;
        EXPECT_LE(a, 16384) << x;
    }
}

TEST(TakScalars, RoundingConversionsAndHash)
{
    EXPECT_EQ(RoundHalfUp(2.5f), 3);
    EXPECT_EQ(RoundHalfUp(-2.5f), -2);
    EXPECT_EQ(RoundHalfUp(2.4999f), 2);
    EXPECT_EQ(RoundHalfUp(-2.6f), -3);
    EXPECT_FLOAT_EQ(RoundHalfUpReal(-2.5f), -2.0f);
    EXPECT_EQ(Floor(-0.5f), -1);
    EXPECT_EQ(RoundHalfUp(std::nanf("")), 0);
    EXPECT_EQ(RoundHalfUp(3e9f), INT32_MAX);
    EXPECT_EQ(Floor(-3e9f), INT32_MIN);
    EXPECT_EQ(TruncateToInt(-2.7f), -2);
    EXPECT_EQ(TruncateToInt(std::numeric_limits<float>::infinity()), INT32_MAX);
    EXPECT_EQ(FloatToFixed(-1.5f), -98304);
    EXPECT_EQ(FloatToFixed(1.99999f), 131071);
    EXPECT_FLOAT_EQ(Truncate(-2.7f), -2.0f);
    EXPECT_EQ(StringHash("abc"), 0x00011D45u);
    EXPECT_EQ(StringHash(""), 0xFFFFFFFFu);
    EXPECT_EQ(StringHash("a"), 0xFFFFFFFFu * 33u + 'a');
    EXPECT_FLOAT_EQ(AngleToRadians(16384), 1.5707964f);
    EXPECT_FLOAT_EQ(FractionToFloat(32768), 0.5f);
}

TEST(TakScalars, ClampWrapMinMaxAndPositiveMod)
{
    EXPECT_FLOAT_EQ(Clamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Clamp(-5, 0, 3), 0);
    EXPECT_FLOAT_EQ(Wrap(1.5f, 0.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(Wrap(-0.5f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Wrap(4, 0, 3), 0);
    EXPECT_EQ(Wrap(2, 0, 3), 2);
    EXPECT_EQ(Min(-3, 2), -3);
    EXPECT_EQ(Max(-3, 2), 2);
    EXPECT_EQ(PositiveMod(-7, 3), 2);
    EXPECT_EQ(PositiveMod(7, 3), 1);
    EXPECT_EQ(PositiveMod(5, 0), 0);
    EXPECT_FLOAT_EQ(PositiveMod(-0.5f, -2.0f), 1.5f);
    uint32_t w = 0x11223344u;
    ByteSwap32(w);
    EXPECT_EQ(w, 0x44332211u);
    uint16_t h = 0x1122;
    ByteSwap16(h);
    EXPECT_EQ(h, 0x2211);
    const Vector4 c = ClampVector(Vec(-2, 0.5f, 9, 0), Vec(-1, -1, -1, 0), Vec(1, 1, 1, 0));
    ExpectVec(c, -1, 0.5f, 1, 0);
}

TEST(TakVectors, NormalizeCrossAndMatrixOrder)
{
    ExpectVec(Normalize(Vec(0, 0, 0)), 1, 0, 0, 0);
    ExpectVec(Normalize(Vec(3, 0, 4)), 0.6f, 0, 0.8f, 1e-6f);
    ExpectVec(Cross(Vec(1, 0, 0), Vec(0, 1, 0)), 0, 0, 1, 0);
    EXPECT_FLOAT_EQ(Distance(Vec(1, 2, 3), Vec(4, 6, 3)), 5.0f);
    // MatMul(A, B) = B x A: B (a translation) applies before A (a quarter turn about z).
    Matrix44 turn = RotateZ(Identity(), float(M_PI / 2));
    Matrix44 move = Identity();
    move.rows[3] = Vec(1, 0, 0, 1);
    const Vector4 p = TransformPoint(Vec(0, 0, 0), MatMul(turn, move));
    ExpectVec(p, 0, 1, 0, 1e-6f);
    // Rigid inverse undoes a rotation with translation.
    Matrix44 m = RotateX(RotateZ(Identity(), 0.3f), 0.7f);
    m.rows[3] = Vec(2, -3, 5, 1);
    const Vector4 q = TransformPoint(TransformPoint(Vec(0.5f, 1.5f, -2), m), InverseRigid(m));
    ExpectVec(q, 0.5f, 1.5f, -2, 1e-5f);
    // RotateY rows (c, 0, -s), (0, 1, 0), (s, 0, c).
    const Matrix44 y = RotateY(Identity(), float(M_PI / 2));
    ExpectVec(y.rows[0], 0, 0, -1, 1e-6f);
    ExpectVec(y.rows[2], 1, 0, 0, 1e-6f);
    const Matrix44 t = Transpose(y);
    ExpectVec(t.rows[0], 0, 0, 1, 1e-6f);
}

TEST(TakVectors, QuaternionRowsAndPolarForms)
{
    // A quarter turn about z: (0, 0, sin 45, cos 45).
    const float s = std::sqrt(0.5f);
    const Matrix44 m = QuaternionToMatrix(0, 0, s, s);
    ExpectVec(m.rows[0], 0, 1, 0, 1e-6f);
    ExpectVec(m.rows[1], -1, 0, 0, 1e-6f);
    ExpectVec(m.rows[2], 0, 0, 1, 1e-6f);
    ExpectVec(PolarToCartesian(0.25f, 2.0f, 7.0f), 2.0f, 0.0f, 7.0f, 1e-5f);
    const Vector4 polar = CartesianToPolar(0.0f, 3.0f, 1.0f);
    EXPECT_FLOAT_EQ(polar.x, 0.0f);
    EXPECT_FLOAT_EQ(polar.y, 1.0f);
    EXPECT_FLOAT_EQ(CartesianToPolar(0.5f, 0.0f, 0.0f).x, 0.25f);
}

TEST(TakCamera, LensFieldOfViewAndFNumbers)
{
    // 24 mm: 2 x atan(15.96 / 24) ~ 67.3 degrees.
    const uint16_t fov = FieldOfViewFromLens(24.0f);
    EXPECT_NEAR(fov * 360.0 / 65536.0, 67.3, 0.1);
    EXPECT_EQ(fov, uint16_t(2 * Atan2_16(24.0f, 15.96f)));
    EXPECT_NEAR(LensFromFieldOfView(fov), 24.0f, 0.05f);
    EXPECT_FLOAT_EQ(LensFromFieldOfView(0), 15.96f / 0.0001f);
    EXPECT_FLOAT_EQ(FNumber(0), 1.0f);
    EXPECT_FLOAT_EQ(FNumber(1), 1.122462f);
    EXPECT_FLOAT_EQ(FNumber(2), 1.2599211f);
    EXPECT_FLOAT_EQ(FNumber(3), 1.4142135f);
    EXPECT_FLOAT_EQ(FNumber(33), 45.254833f);
    EXPECT_FLOAT_EQ(FNumber(34), 50.796833f);
    EXPECT_FLOAT_EQ(FNumber(35), 57.017517f);
    EXPECT_FLOAT_EQ(FNumber(36), 64.0f);
    EXPECT_FLOAT_EQ(FNumber(37), 64.0f);
    // The whole table: entry k is 2^(k / 6).
    for (int k = 0; k <= 36; ++k)
        EXPECT_FLOAT_EQ(FNumber(float(k)), float(std::pow(2.0, k / 6.0))) << k;
    EXPECT_FLOAT_EQ(FNumber(-3), 1.0f);
    EXPECT_FLOAT_EQ(FNumber(2.6f), 1.4142135f);
    EXPECT_FLOAT_EQ(ScaleForFieldOfView(10922, 3.0f), 3.0f);
    EXPECT_NE(FieldOfViewRate(24.0f, 100.0f), 0.0f);
    EXPECT_LT(FieldOfViewRate(24.0f, 100.0f), 0.0f);
}

TEST(TakCamera, ColourConversionsRoundTrip)
{
    float h, s, v;
    RgbToHsv(0.2f, 0.8f, 0.4f, h, s, v);
    EXPECT_FLOAT_EQ(v, 0.8f);
    EXPECT_FLOAT_EQ(s, 0.75f);
    EXPECT_NEAR(h, (((0.4f - 0.2f) / 0.6f) + 2.0f) / 6.0f, 1e-6f);
    RgbToHsv(1.0f, 0.0f, 0.5f, h, s, v);
    EXPECT_NEAR(h, 1.0f - 0.5f / 6.0f, 1e-6f);
    float r, g, b;
    HsvToRgb(h, s, v, r, g, b);
    EXPECT_NEAR(r, 1.0f, 1e-5f);
    EXPECT_NEAR(g, 0.0f, 1e-5f);
    EXPECT_NEAR(b, 0.5f, 1e-5f);
    r = g = b = -7.0f;
    HsvToRgb(-0.5f, 1.0f, 1.0f, r, g, b);
    EXPECT_EQ(r, -7.0f);
}

TEST(TakNoise, HashValueAndFractalSums)
{
    EXPECT_FLOAT_EQ(HashNoise(0), 1.0f - 1376312589.0f / 1073741824.0f);
    EXPECT_FLOAT_EQ(ValueNoise(3.0f), HashNoise(3));
    EXPECT_FLOAT_EQ(ValueNoise(3.25f), 0.75f * HashNoise(3) + 0.25f * HashNoise(4));
    float sum = 0.0f;
    for (int k = 0; k < 6; ++k)
        sum += ValueNoise(1.3f * float(1 << k)) / float(1 << k);
    EXPECT_FLOAT_EQ(FractalNoise(1.3f), sum);
}

TEST(TakFollowers, RestartRunsTheCubicAndFinishesOnTarget)
{
    Cubic1D f;
    f.Construct(0, 1.0f);
    EXPECT_EQ(f.state, 0);
    f.SetTarget(10.0f);
    EXPECT_EQ(f.state, 2);
    f.Update(0.5f);
    EXPECT_EQ(f.state, 1);
    // From rest to rest: a = -20, b = 30; at u = 0.5 the value is 5 and the rate 15.
    EXPECT_FLOAT_EQ(f.value, 5.0f);
    EXPECT_FLOAT_EQ(f.rate, 15.0f);
    f.Update(0.25f);
    EXPECT_FLOAT_EQ(f.value, f.Evaluate(0.75f));
    EXPECT_FLOAT_EQ(f.u, 0.75f);
    f.Update(0.5f);
    EXPECT_EQ(f.state, 0);
    EXPECT_FLOAT_EQ(f.u, 1.0f);
    EXPECT_FLOAT_EQ(f.value, 10.0f);
    EXPECT_FLOAT_EQ(f.rate, 0.0f);
    // Setting what is already there does not restart.
    f.SetTarget(10.0f);
    EXPECT_EQ(f.state, 0);
    f.SetValue(10.0f);
    EXPECT_EQ(f.state, 0);
    f.SetRate(1.0f);
    EXPECT_EQ(f.state, 2);
}

TEST(TakFollowers, NoDurationJumpsAndOtherModesRestartEachUpdate)
{
    Cubic1D f;
    f.Construct(0, 0.0f);
    f.SetTarget(4.0f);
    f.SetTargetRate(2.0f);
    f.Update(0.016f);
    EXPECT_FLOAT_EQ(f.value, 4.0f);
    EXPECT_FLOAT_EQ(f.rate, 2.0f);
    EXPECT_EQ(f.state, 0);

    Cubic1D g;
    g.Construct(1, 1.0f);
    g.SetTarget(10.0f);
    g.Update(0.5f);
    EXPECT_EQ(g.state, 2);
    EXPECT_FLOAT_EQ(g.value, 5.0f);
    // Restarted from 5 at rate 15: a = 15 - 10 = 5, b = 15 - 30 = -15, u = 0.5.
    g.Update(0.5f);
    EXPECT_FLOAT_EQ(g.value, ((5.0f * 0.5f - 15.0f) * 0.5f + 15.0f) * 0.5f + 5.0f);

    Cubic3D h;
    h.Construct(0, 1.0f);
    h.SetTarget(Vec(1, 0, -2));
    EXPECT_EQ(h.axes[0].state, 2);
    EXPECT_EQ(h.axes[1].state, 0);
    EXPECT_EQ(h.axes[2].state, 2);
    h.Update(2.0f);
    ExpectVec(h.Value(), 1, 0, -2, 0);
    h.SetValue(Vec(3, 3, 3));
    h.Finish();
    ExpectVec(h.Value(), 1, 0, -2, 0);
}
} // namespace tak_math_test
