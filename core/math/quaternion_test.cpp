#include "core/math/quaternion.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace KoMathVPU;

namespace
{
Vector4 Normalised(Vector4 q)
{
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Vector4{q.x / l, q.y / l, q.z / l, q.w / l};
}

// The quaternion's rotation applied to a row vector, by q v q*, in double.
void Rotate(const Vector4& q, const double v[3], double out[3])
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    // t = 2 (q.xyz x v); v' = v + w t + q.xyz x t
    const double tx = 2 * (y * v[2] - z * v[1]), ty = 2 * (z * v[0] - x * v[2]), tz = 2 * (x * v[1] - y * v[0]);
    out[0] = v[0] + w * tx + (y * tz - z * ty);
    out[1] = v[1] + w * ty + (z * tx - x * tz);
    out[2] = v[2] + w * tz + (x * ty - y * tx);
}
} // namespace

TEST(QuaternionFromMatrix, IdentityKeepsTranslation)
{
    const Matrix44 m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {4, -5, 6, 1}}};
    Transform t;
    QuaternionFromMatrix(t, m);
    EXPECT_EQ(t.rotation.x, 0.0f);
    EXPECT_EQ(t.rotation.y, 0.0f);
    EXPECT_EQ(t.rotation.z, 0.0f);
    EXPECT_EQ(t.rotation.w, 1.0f);
    EXPECT_TRUE(t.translation.x == 4 && t.translation.y == -5 && t.translation.z == 6 && t.translation.w == 1);
}

TEST(MatrixFromQuaternion, RowsRotatePointsAsRowVectors)
{
    // A quarter turn about z takes x to y in the row convention: row 0 (the image of x) is +y.
    const float h = std::sqrt(0.5f);
    Matrix44 m;
    MatrixFromQuaternion(m, Transform{Vector4{0, 0, h, h}, Vector4{1, 2, 3, 0}});
    EXPECT_NEAR(m.rows[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(m.rows[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(m.rows[1].x, -1.0f, 1e-6f);
    EXPECT_NEAR(m.rows[2].z, 1.0f, 1e-6f);
    EXPECT_EQ(m.rows[0].w, 0.0f);
    EXPECT_TRUE(m.rows[3].x == 1 && m.rows[3].y == 2 && m.rows[3].z == 3);
}

// Each quaternion lands in a different branch of the conversion: trace > 0, m00 largest, m11
// largest, m22 largest.
TEST(QuaternionFromMatrix, RoundTripThroughEveryBranch)
{
    const Vector4 cases[] = {
        Normalised({0.1f, -0.2f, 0.3f, 0.9f}), // small rotation: trace > 0
        Normalised({0.9f, 0.2f, -0.1f, 0.1f}), // near half turn about x
        Normalised({0.1f, -0.9f, 0.3f, 0.1f}), // about y
        Normalised({-0.2f, 0.1f, 0.9f, -0.1f}), // about z, negative w
        {1, 0, 0, 0},
        {0, 1, 0, 0},
        {0, 0, 1, 0},
    };
    for (const Vector4& q : cases)
    {
        Matrix44 m;
        MatrixFromQuaternion(m, Transform{q, Vector4{0, 0, 0, 0}});
        Transform back;
        QuaternionFromMatrix(back, m);
        // q and -q are the same rotation.
        const float dot = back.rotation.x * q.x + back.rotation.y * q.y + back.rotation.z * q.z +
                          back.rotation.w * q.w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 2e-6f) << q.x << " " << q.y << " " << q.z << " " << q.w;

        // And the rows agree with rotating the unit axes by the quaternion.
        for (int r = 0; r < 3; ++r)
        {
            double axis[3] = {0, 0, 0}, image[3];
            axis[r] = 1;
            Rotate(q, axis, image);
            EXPECT_NEAR(m.rows[r].x, image[0], 2e-6);
            EXPECT_NEAR(m.rows[r].y, image[1], 2e-6);
            EXPECT_NEAR(m.rows[r].z, image[2], 2e-6);
        }
    }
}
