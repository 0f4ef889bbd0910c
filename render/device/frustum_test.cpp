/*
 * Checks the plane rearrangement with inputs whose values tell which plane and component they came
 * from, so a misplaced lane shows up as a wrong number. The first test looks at lane order and
 * signs, the second at the full mapping.
 */
#include "render/device/frustum.h"

#include <cmath>

#include <gtest/gtest.h>

using KoMathVPU::Vector4;

TEST(FrustumPlanes, LaneOrderAndNegatedNormals)
{
    Vector4 planes[6];
    for (int p = 0; p < 6; ++p)
        planes[p] = Vector4{float(p), 1, 1, 1};
    Vector4 out[8];
    Frustum::BuildPlanesSoA(out, planes);
    const float v0[4] = {-2, -4, -3, -5};
    // Lanes 1 and 3 come from plane 0. An equality test accepts -0.0 as 0, so the sign bits are
    // checked separately below.
    const float v4[4] = {-1, 0, -1, 0};
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ((&out[0].x)[lane], v0[lane]) << lane;
        EXPECT_EQ((&out[4].x)[lane], v4[lane]) << lane;
        for (int v : {1, 2, 5, 6})
            EXPECT_EQ((&out[v].x)[lane], -1.0f) << v << " " << lane;
        EXPECT_EQ((&out[3].x)[lane], 1.0f) << "the constants keep their sign";
        EXPECT_EQ((&out[7].x)[lane], 1.0f);
    }
    // 0.0 - 0.0 is +0.0, not -0.0.
    EXPECT_FALSE(std::signbit(out[4].y));
    EXPECT_FALSE(std::signbit(out[4].w));
}

TEST(FrustumPlanes, EveryComponentGoesToItsVector)
{
    Vector4 planes[6];
    // Tens give the plane and units the component, so the 24 inputs all differ. Plane 4's b is 42
    // and must arrive as -42 in out[1], lane 1.
    for (int p = 0; p < 6; ++p)
        planes[p] = Vector4{10.0f * p + 1, 10.0f * p + 2, 10.0f * p + 3, 10.0f * p + 4};
    Vector4 out[8];
    Frustum::BuildPlanesSoA(out, planes);
    const int sides[4] = {2, 4, 3, 5}, ends[4] = {1, 0, 1, 0};
    for (int c = 0; c < 4; ++c)
        for (int lane = 0; lane < 4; ++lane)
        {
            // Component 3 is the constant, which is not negated: plane 2's 24 stays 24 in out[3],
            // lane 0.
            const float sign = c == 3 ? 1.0f : -1.0f;
            EXPECT_EQ((&out[c].x)[lane], sign * (10.0f * sides[lane] + c + 1));
            EXPECT_EQ((&out[4 + c].x)[lane], sign * (10.0f * ends[lane] + c + 1));
        }
}
