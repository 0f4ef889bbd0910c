/*
 * Checks the sign convention, the projection and the half-turn boundary of the signed angle, with
 * y as the axis throughout.
 */
#include "core/math/signed_angle.h"

#include <gtest/gtest.h>

namespace signed_angle_test
{
using KoMathVPU::Vector4;

TEST(SignedAngleTest, RightHandRuleAboutTheAxis)
{
    const Vector4 y{0, 1, 0, 0};
    // With y as axis, x to -z is positive because x cross -z is +y. In the last row, dropping y
    // leaves (2, 0, 0) and (0, 0, -4), again a quarter turn.
    const struct
    {
        Vector4 a, b;
        float angle;
    } cases[] = {
        {{1, 0, 0, 0}, {1, 0, 0, 0}, 0.0f},         {{1, 0, 0, 0}, {-1, 0, 0, 0}, 3.1415927f},
        {{1, 0, 0, 0}, {0, 0, -1, 0}, 1.5707964f},  {{1, 0, 0, 0}, {0, 0, 1, 0}, -1.5707964f},
        {{2, 5, 0, 0}, {0, -3, -4, 0}, 1.5707964f}, // parts along the axis do not count
    };
    for (const auto& c : cases)
    {
        Vector4 out;
        Vector4SignedAngleAroundAxis(&out, c.a, c.b, y);
        EXPECT_NEAR(out.x, c.angle, 1e-3f);
        EXPECT_EQ(out.x, out.w);
    }
    Vector4 out;
    Vector4SignedAngleAroundAxis(&out, Vector4{0, 0, 1, 0}, Vector4{0, 0, -1, 0}, y);
    EXPECT_GT(out.x, 0.0f) << "a half turn is pi, never -pi";
}
} // namespace signed_angle_test
