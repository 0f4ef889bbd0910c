/*
 * Checks the matrix inverse and product, the multisample lookup, the light list and the
 * environment blend against values worked out by hand. Each test builds its own inputs, so none
 * depends on another or on a graphics device. Within a test the order matters, since later checks
 * reuse the list or blend as earlier steps left it.
 */
#include "graphics/graphics_maths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// The determinant is 6: along the first row, -2 x (0 x 0 - 3 x 1).
Matrix44 SampleMatrix()
{
    // A rotation about y, a scale and a translation.
    return Matrix44{{{0.0f, 0.0f, -2.0f, 0.0f},
                     {0.0f, 3.0f, 0.0f, 0.0f},
                     {1.0f, 0.0f, 0.0f, 0.0f},
                     {5.0f, -6.0f, 7.0f, 1.0f}}};
}

TEST(GraphicsMathsTest, TheInverseUndoesTheMatrixAndGivesItsDeterminant)
{
    const Matrix44 m = SampleMatrix();
    Matrix44 inverse, product;
    Vector4 det;
    MatrixInverse(inverse, det, m);
    EXPECT_FLOAT_EQ(det.x, 6.0f);
    EXPECT_FLOAT_EQ(det.w, 6.0f);
    MatrixProduct(product, m, inverse);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR((&product.rows[r].x)[c], r == c ? 1.0f : 0.0f, 1e-5f) << r << c;

    // Row-vector order: a point moved by a, then by b.
    const Matrix44 translate{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
    const Matrix44 scale{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}};
    MatrixProduct(product, translate, scale);
    // The translation (1, 2, 3) is doubled because the scale comes second; the opposite order
    // would leave it at 1 and 3.
    EXPECT_FLOAT_EQ(product.rows[3].x, 2.0f);
    EXPECT_FLOAT_EQ(product.rows[3].z, 6.0f);

    // The second row is twice the first, so the determinant is exactly zero.
    const Matrix44 singular{{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    MatrixInverse(inverse, det, singular);
    EXPECT_EQ(det.x, 0.0f);
    // Infinity and NaN both satisfy this.
    EXPECT_FALSE(std::isfinite(inverse.rows[0].x));
}

TEST(GraphicsMathsTest, TheMultisampleMappingFollowsTheQuality)
{
    const uint32_t expected[] = {0x80000000u, 1, 2, 4, 8};
    for (uint32_t q = 0; q < 5; ++q)
        EXPECT_EQ(MultisampleTypeForQuality(q), expected[q]) << q;
    EXPECT_EQ(MultisampleTypeForQuality(5), 0u);
}

TEST(GraphicsMathsTest, TheLightListTakesSeventyTwoAndSkipsLightsBeyondTheCutOff)
{
    LimitedLightList list;
    list.cutOff = 50.0f;
    list.worldOffset = Vector4{100, 0, 0, 0};
    EXPECT_TRUE(list.Add({1, 2, 3, 1}, {0, -1, 0, 0}, {0.5f, 1, 1, 1}, {2, 3, 4, 1}, 60.0f));
    EXPECT_EQ(list.count, 0u); // beyond the cut-off: ignored, not refused
    // The keys run from 0 to 35.5, all under the cut-off of 50, so each light is stored.
    for (uint32_t i = 0; i < 72; ++i)
        ASSERT_TRUE(list.Add({1, 2, 3, 1}, {0, -1, 0, 0}, {0.5f, 1, 1, 1}, {2, 3, 4, 1}, float(i) * 0.5f))
            << i;
    EXPECT_EQ(list.count, 72u);
    // Key 1 is within the cut-off, so only the capacity can cause this refusal.
    EXPECT_FALSE(list.Add({9, 9, 9, 1}, {}, {}, {}, 1.0f));
    EXPECT_EQ(list.count, 72u);
    EXPECT_FLOAT_EQ(list.lights[0].position.x, 101.0f);
    // 0.5 x 2 for x, and 1 x 4 for z below.
    EXPECT_FLOAT_EQ(list.lights[0].colour.x, 1.0f);
    EXPECT_FLOAT_EQ(list.lights[0].colour.z, 4.0f);
    EXPECT_FLOAT_EQ(list.lights[71].key, 35.5f);
}

TEST(GraphicsMathsTest, TheEnvironmentBlendWeighsTheOverlaysAgainstTheBase)
{
    EnvironmentBlend blend;
    blend.baseId = 7;
    blend.base = Vector4{10, 10, 10, 10};
    blend.overlays[0] = {1, 0.25f, 8, Vector4{2, 2, 2, 2}};
    // Inactive, yet its weight and id still take part because the first overlay is active.
    blend.overlays[1] = {0, 0.25f, 9, Vector4{4, 4, 4, 4}};
    Vector4 out{};
    ASSERT_TRUE(blend.Blend(out));
    // 10 x 0.5 + (2 x 0.5 + 4 x 0.5) x 0.5
    EXPECT_FLOAT_EQ(out.x, 6.5f);
    uint32_t ids[3];
    float weights[3];
    ASSERT_TRUE(blend.Weights(ids, weights));
    EXPECT_EQ(ids[2], 9u);
    EXPECT_FLOAT_EQ(weights[0], 0.5f);

    // Active with no weight: the base as it stands, not a division by zero.
    blend.overlays[0].weight = blend.overlays[1].weight = 0.0f;
    // Still true, since the result follows the active flags and not the weights.
    ASSERT_TRUE(blend.Blend(out));
    EXPECT_FLOAT_EQ(out.y, 10.0f);

    blend.overlays[0].active = 0;
    // A marker value that shows a refused blend writes nothing.
    out = Vector4{-1, -1, -1, -1};
    EXPECT_FALSE(blend.Blend(out));
    EXPECT_EQ(out.x, -1.0f);
    EXPECT_FALSE(blend.Weights(ids, weights));
}
} // namespace
