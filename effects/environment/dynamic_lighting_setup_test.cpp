/*
 * Checks the lighting record stage by stage: projection of distant lights, the closed form of the
 * matrices, the packing, and the lobe, point and spot lights. Expected values are the basis
 * constants written out again or worked by hand for simple directions, mostly straight up, where
 * few coefficients differ from zero. Each record starts from Fresh, takes its lights, and has its
 * matrices built before anything reads irradiance or packed constants from it.
 */
#include "effects/environment/dynamic_lighting_setup.h"

#include <gtest/gtest.h>

#include <cmath>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace sh_lighting_tests
{
// Wide enough for constants written to six decimals; comparisons that lean on the rounded lobe
// weights use 1e-4 instead.
constexpr float kTol = 1e-5f;

// The record has no member initialisers and lights add to what is there, so a record must be reset
// before its first light.
DynamicLightingSetup Fresh()
{
    DynamicLightingSetup s;
    s.Reset();
    return s;
}

TEST(ShLighting, NothingAddedPacksToZero)
{
    DynamicLightingSetup s = Fresh();
    s.BuildIrradianceMatrices();
    Vector4 out[7];
    // Filled with a non-zero value so that each zero found below must have been written by the
    // packing, the unused fourth lane of out[0] included.
    for (Vector4& v : out)
        v = {9.0f, 9.0f, 9.0f, 9.0f};
    PackIrradianceConstants(s, out);
    for (const Vector4& v : out)
    {
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.w, 0.0f);
    }
}

TEST(ShLighting, AWhiteLightStraightUpProjectsOntoFourCoefficients)
{
    DynamicLightingSetup s = Fresh();
    s.AddDirectionalLight({1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f});
    // With y = 1 and x = z = 0, L20 is 0.315392 x (0 - 1) and L22 is 0.546274 x (0 - 1); all the
    // products of two different axes vanish.
    const float expected[9] = {0.282095f, 0.488603f, 0.0f, 0.0f, 0.0f, 0.0f, -0.315392f, 0.0f, -0.546274f};
    for (uint32_t k = 0; k < 9; ++k)
    {
        EXPECT_NEAR(s.coefficients[k].x, expected[k], kTol) << k;
        EXPECT_NEAR(s.coefficients[k].w, expected[k], kTol) << "the fourth lane is carried too, " << k;
    }
    // Each channel keeps its own colour.
    DynamicLightingSetup red = Fresh();
    // Three different strengths, one of them zero, would show a colour lane leaking into another.
    red.AddDirectionalLight({2.0f, 0.0f, 0.5f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(red.coefficients[0].x, 2.0f * 0.282095f, kTol);
    EXPECT_EQ(red.coefficients[0].y, 0.0f);
    EXPECT_NEAR(red.coefficients[0].z, 0.5f * 0.282095f, kTol);

    // Off every axis each of the nine coefficients lands in its own slot.
    DynamicLightingSetup slant = Fresh();
    // A unit vector, 0.2304 + 0.36 + 0.4096 = 1, with three different components, so xy = 0.288,
    // yz = 0.384 and xz = 0.3072 cannot be swapped unnoticed. L20 is 0.315392 x (3 x 0.4096 - 1) =
    // 0.072162.
    slant.AddDirectionalLight({1.0f, 1.0f, 1.0f, 1.0f}, {0.48f, 0.6f, 0.64f, 0.0f});
    const float slanted[9] = {0.282095f, 0.293162f, 0.312706f, 0.234529f, 0.314654f,
                              0.419538f, 0.072162f, 0.335631f, -0.070797f};
    for (uint32_t k = 0; k < 9; ++k)
        EXPECT_NEAR(slant.coefficients[k].y, slanted[k], kTol) << k;
}

TEST(ShLighting, TheMatricesFollowTheClosedFormAndTheConstantTerm)
{
    DynamicLightingSetup s = Fresh();
    s.AddDirectionalLight({1.0f, 2.0f, 3.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f});
    s.BuildIrradianceMatrices();
    // Green: twice the white coefficients.
    const Matrix44& g = s.irradianceGreen;
    // The diagonal elements of rows 0 and 1 carry L22 with opposite signs, so this one is negative
    // and the next positive.
    EXPECT_NEAR(g.rows[0].x, 0.429043f * -0.546274f * 2.0f, kTol);
    EXPECT_NEAR(g.rows[1].y, -0.429043f * -0.546274f * 2.0f, kTol);
    // The linear term has to stand in the last column and in the last row alike, as the matrix is
    // symmetric.
    EXPECT_NEAR(g.rows[1].w, 0.511664f * 0.488603f * 2.0f, kTol);
    EXPECT_NEAR(g.rows[3].y, 0.511664f * 0.488603f * 2.0f, kTol);
    EXPECT_NEAR(g.rows[2].z, 0.743125f * -0.315392f * 2.0f, kTol);
    EXPECT_NEAR(g.rows[3].w, (0.886227f * 0.282095f - 0.247708f * -0.315392f) * 2.0f, kTol);
    EXPECT_EQ(g.rows[0].w, 0.0f);
    // A tolerance of zero asks for equality: constantTerm is a copy of the corner elements, not a
    // second calculation.
    EXPECT_NEAR(s.constantTerm.x, s.irradianceRed.rows[3].w, 0.0f);
    EXPECT_NEAR(s.constantTerm.y, s.irradianceGreen.rows[3].w, 0.0f);
    EXPECT_NEAR(s.constantTerm.z, s.irradianceBlue.rows[3].w, 0.0f);
    EXPECT_NEAR(s.constantTerm.w, s.irradianceBlue.rows[3].w, 0.0f);

    // Lit from above: more light on an upward normal than on a downward one, and what the
    // packed constants give for a normal matches the matrices' own evaluation.
    const Vector4 up = s.EvaluateIrradiance({0.0f, 1.0f, 0.0f, 0.0f});
    // In red the corner is 0.328125, the y² element 0.234375 and the linear element 0.25, counted
    // twice. Upwards that makes 1.0625 and downwards 0.0625.
    const Vector4 down = s.EvaluateIrradiance({0.0f, -1.0f, 0.0f, 0.0f});
    EXPECT_GT(up.x, down.x);
    EXPECT_EQ(up.w, up.z);
    Vector4 k[7];
    PackIrradianceConstants(s, k);
    // Of unit length, which the packed form needs because it replaces z² by 1 - x² - y².
    const float n[3] = {0.6f, 0.0f, 0.8f};
    const Vector4 e = s.EvaluateIrradiance({n[0], n[1], n[2], 0.0f});
    const float lanes[3] = {k[0].x, k[0].y, k[0].z};
    const float want[3] = {e.x, e.y, e.z};
    for (int c = 0; c < 3; ++c)
    {
        const Vector4& lin = k[1 + c];
        const Vector4& quad = k[4 + c];
        // The whole polynomial for one channel: constant, then x, y, z and x² from the linear
        // vector, then xy, yz, zx and y² from the quadratic one. Changing a lane in the packing
        // means changing this sum too.
        const float shaded = lanes[c] + lin.x * n[0] + lin.y * n[1] + lin.z * n[2] + lin.w * n[0] * n[0] +
                             quad.x * n[0] * n[1] + quad.y * n[1] * n[2] + quad.z * n[2] * n[0] +
                             quad.w * n[1] * n[1];
        EXPECT_NEAR(shaded, want[c], 1e-4f) << c;
    }
}

TEST(ShLighting, PackingTakesTheStatedElements)
{
    // Each element spells its own place: hundreds for the channel, tens for the row, units for the
    // column plus one, so 104 is green, row 0, column 3. The matrices are deliberately not
    // symmetric, which tells m20 (221 in blue) from m02 (203).
    Matrix44 m[3];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            m[c].rows[r] = {float(100 * c + 10 * r + 1), float(100 * c + 10 * r + 2),
                            float(100 * c + 10 * r + 3), float(100 * c + 10 * r + 4)};
    Vector4 out[7];
    PackIrradianceConstants(m[0], m[1], m[2], out);
    // constant = m33 + m22.
    EXPECT_EQ(out[0].x, 34.0f + 23.0f);
    EXPECT_EQ(out[0].y, 134.0f + 123.0f);
    EXPECT_EQ(out[0].z, 234.0f + 223.0f);
    EXPECT_EQ(out[0].w, 0.0f);
    // linear green = (2 m03, 2 m13, 2 m23, m00 - m22).
    EXPECT_EQ(out[2].x, 2.0f * 104.0f);
    EXPECT_EQ(out[2].y, 2.0f * 114.0f);
    EXPECT_EQ(out[2].z, 2.0f * 124.0f);
    EXPECT_EQ(out[2].w, 101.0f - 123.0f);
    // quadratic blue = (2 m01, 2 m12, 2 m20, m11 - m22).
    EXPECT_EQ(out[6].x, 2.0f * 202.0f);
    EXPECT_EQ(out[6].y, 2.0f * 213.0f);
    EXPECT_EQ(out[6].z, 2.0f * 221.0f);
    EXPECT_EQ(out[6].w, 212.0f - 223.0f);
}

TEST(ShLighting, LobesOnTheAxesHaveNoCrossTermAndADiagonalOneHas)
{
    const Vector4 white{1.0f, 1.0f, 1.0f, 1.0f};
    // On an axis x or y is exactly zero, so the xy coefficient can be compared for equality.
    for (const Vector4& axis : {Vector4{1.0f, 0.0f, 0.0f, 0.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f}})
    {
        DynamicLightingSetup s = Fresh();
        s.AddLobeLight(white, axis);
        EXPECT_EQ(s.coefficients[DynamicLightingSetup::kL2m2].x, 0.0f);
    }
    DynamicLightingSetup s = Fresh();
    // Here xy is about 0.5, which gives 1.16538 x 0.5 x 0.5, or about 0.291.
    s.AddLobeLight(white, {0.7071f, 0.7071f, 0.0f, 0.0f});
    EXPECT_GT(s.coefficients[DynamicLightingSetup::kL2m2].x, 0.0f);
    // A lobe is 4/3, 1 and 8/15 of the exact basis values of the three bands.
    DynamicLightingSetup lobe = Fresh(), exact = Fresh();
    // Straight up, the coefficients 0, 1 and 8 are non-zero and stand for one band each. The last
    // comes to -0.546274 x 8 / 15, about -0.2913.
    lobe.AddLobeLight(white, {0.0f, 1.0f, 0.0f, 0.0f});
    exact.AddDirectionalLight(white, {0.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(lobe.coefficients[0].x, 0.376127f, kTol);
    EXPECT_NEAR(lobe.coefficients[0].x, exact.coefficients[0].x * 4.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(lobe.coefficients[1].x, exact.coefficients[1].x, 1e-4f);
    EXPECT_NEAR(lobe.coefficients[8].x, exact.coefficients[8].x * 8.0f / 15.0f, 1e-4f);
    // Building fills the matrices; a reset clears them as well as the coefficients.
    lobe.BuildIrradianceMatrices();
    EXPECT_NE(lobe.irradianceRed.rows[3].w, 0.0f);
    // Lights were added and matrices built, so all three kinds of member checked below have to
    // return to zero.
    lobe.Reset();
    EXPECT_EQ(lobe.coefficients[0].x, 0.0f);
    EXPECT_EQ(lobe.irradianceRed.rows[3].w, 0.0f);
    EXPECT_EQ(lobe.constantTerm.x, 0.0f);
}

TEST(ShLighting, PointLightsFallOffWithTheSquareOfTheDistance)
{
    DynamicLightingSetup s = Fresh();
    // 2 units above the object, colour 1, scale 1.5: a lobe of 1.5 / 4 straight up.
    s.AddPointLight({{0.0f, 2.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {}}, {1.5f, 1.5f, 1.5f, 1.5f},
                    {0.0f, 0.0f, 0.0f, 1.0f});
    // 0.376127 x 0.375 is about 0.14105; the next line has a further factor of 0.5, the lobe's
    // linear weight.
    EXPECT_NEAR(s.coefficients[0].x, 0.376127f * 1.5f / 4.0f, kTol);
    EXPECT_NEAR(s.coefficients[1].x, 0.977204f * 0.5f * 1.5f / 4.0f, kTol);
    // A light at the object itself adds nothing and leaves everything finite.
    DynamicLightingSetup same = Fresh();
    // Light and object share one position, so the squared distance is 0 and the light is left out
    // before any division by it. The spot light below takes the same way out, ahead of its cone
    // calculation.
    same.AddPointLight({{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {}}, {1.0f, 1.0f, 1.0f, 1.0f},
                       {1.0f, 1.0f, 1.0f, 1.0f});
    same.AddSpotLight({{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, -1.0f, 0.0f, 0.5f}},
                      {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f});
    same.BuildIrradianceMatrices();
    for (const Vector4& c : same.coefficients)
        EXPECT_EQ(c.x, 0.0f);
}

TEST(ShLighting, ASpotLightsTheAxisFullyAndNothingBehindIt)
{
    // 3 units above, pointing down with a 0.5 radian cone.
    const DynamicLightingSource spot{
        {0.0f, 3.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, -1.0f, 0.0f, 0.5f}};
    DynamicLightingSetup s = Fresh();
    s.AddSpotLight(spot, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
    // On the axis the cone factor is 1, which leaves the inverse square of 3 units.
    EXPECT_NEAR(s.coefficients[0].x, 0.376127f / 9.0f, 1e-5f);
    DynamicLightingSource away = spot;
    // Turned upwards, the axis makes a cosine of -1 with the object. The cone factor would be
    // about -15 and is clamped to 0, so the light returns early and the coefficients stay exactly
    // zero.
    away.direction = {0.0f, 1.0f, 0.0f, 0.5f};
    DynamicLightingSetup t = Fresh();
    t.AddSpotLight(away, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
    for (const Vector4& c : t.coefficients)
        EXPECT_EQ(c.x, 0.0f);
    // Halfway out of the cone: t = (cos(0.25) - cos(0.5)) / (1 - cos(0.5)).
    const float side = 3.0f * std::tan(0.25f);
    DynamicLightingSetup h = Fresh();
    // The object moves sideways instead of the light turning: 3 tan(0.25) at 3 units below is 0.25
    // radians off the axis. The squared distance grows to 9 + side², about 9.587, and the cone
    // factor is about 0.746.
    h.AddSpotLight(spot, {1.0f, 1.0f, 1.0f, 1.0f}, {side, 0.0f, 0.0f, 1.0f});
    const float expectedT = (std::cos(0.25f) - std::cos(0.5f)) / (1.0f - std::cos(0.5f));
    EXPECT_NEAR(h.coefficients[0].x, 0.376127f * expectedT / (9.0f + side * side), 1e-5f);
}
} // namespace sh_lighting_tests
