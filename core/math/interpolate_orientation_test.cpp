/*
 * Checks InterpolateOrientation from core/math/vpu_rotation.h by building pairs of matrices a
 * known angle apart and comparing the result with a matrix turned directly to the intermediate
 * angle. The first test applies a relative turn after a shared starting orientation, once wide and
 * once about one degree, and also reads back the angle still to go. The second uses one axis
 * throughout, so angles simply add, and looks at the two ends and the blended position.
 */
#include "core/math/rotation_utilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/math/basis_test_support.h"
#include "core/math/vpu_rotation.h"

namespace interpolate_orientation_test
{
using namespace basis_test;
using KoMathVPU::Matrix33;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

TEST(InterpolateOrientation, RemainingAngleAndTheTwoBranches)
{
    const Matrix44 from = Turned(kAxis, 0.7f, {});
    const Vector4 second{0.8f, 0.0f, -0.6f, 0.0f};
    struct Case
    {
        float angle;
        float tolerance;
    };
    // A quarter turn and one degree. At t = 0.25 the quarter turn must leave 0.75 x 1.5708 = 1.178
    // radians.
    for (const Case c : {Case{1.5707964f, 2e-5f}, Case{0.017453292f, 2e-5f}})
    {
        const Matrix44 to = Multiply(from, Turned(second, c.angle, {}));
        Matrix44 out;
        Vector4 remaining;
        ko::math::vpu::InterpolateOrientation(out, from, to, S4(0.25f), remaining);
        EXPECT_NEAR(remaining.x, 0.75f * c.angle, 1e-5f) << c.angle;
        EXPECT_NEAR(remaining.w, 0.75f * c.angle, 1e-5f) << c.angle;
        ExpectRowsNear(out, Multiply(from, Turned(second, 0.25f * c.angle, {})), c.tolerance);
        for (int i = 0; i < 3; ++i)
        {
            const Vector4& r = out.rows[i];
            EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z, 1.0f, 1e-5f) << "unit rows";
        }
    }
    // One degree apart the rows are the normalised average at t = 0.5.
    const Matrix44 to = Multiply(from, Turned(second, 0.017453292f, {}));
    Matrix44 out;
    Vector4 remaining;
    ko::math::vpu::InterpolateOrientation(out, from, to, S4(0.5f), remaining);
    for (int i = 0; i < 3; ++i)
    {
        // The sum is not halved, because dividing by its length removes that factor anyway.
        Vector4 sum{from.rows[i].x + to.rows[i].x, from.rows[i].y + to.rows[i].y,
                    from.rows[i].z + to.rows[i].z, 0};
        const float n = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
        EXPECT_NEAR(out.rows[i].x, sum.x / n, 1e-6f);
        EXPECT_NEAR(out.rows[i].y, sum.y / n, 1e-6f);
    }
}

TEST(InterpolateOrientation, EndsAndTheMatrixFormsPosition)
{
    Matrix44 from = Turned(kAxis, 0.4f, {1.0f, 2.0f, 3.0f, 1.0f});
    Matrix44 to = Turned(kAxis, 1.4f, {-3.0f, 6.0f, 9.0f, 1.0f});
    Matrix44 out;
    Vector4 remaining;
    ko::math::vpu::InterpolateOrientation(out, from, to, S4(1.0f), remaining);
    // The end must be a byte-for-byte copy, so a result that is merely close, or a zero of the
    // other sign, fails.
    EXPECT_EQ(std::memcmp(&out, &to, sizeof out), 0);
    EXPECT_EQ(remaining.x, 0.0f);
    ko::math::vpu::InterpolateOrientation(out, from, to, S4(0.0f), remaining);
    EXPECT_EQ(std::memcmp(&out, &from, sizeof out), 0);
    EXPECT_NEAR(remaining.x, 1.0f, 1e-5f) << "the whole angle";
    ko::math::vpu::InterpolateOrientation(out, from, to, S4(0.5f), remaining);
    // Midpoints of the two positions: (1 - 3) / 2 = -1, (2 + 6) / 2 = 4, (3 + 9) / 2 = 6.
    EXPECT_FLOAT_EQ(out.rows[3].x, -1.0f);
    EXPECT_FLOAT_EQ(out.rows[3].y, 4.0f);
    EXPECT_FLOAT_EQ(out.rows[3].z, 6.0f);
    EXPECT_FLOAT_EQ(out.rows[3].w, 1.0f);
    ExpectRowsNear(out, Turned(kAxis, 0.9f, {}), 2e-6f);
}
} // namespace interpolate_orientation_test
