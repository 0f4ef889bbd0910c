#pragma once
// Bases for the rotation tests: turned about an axis, composed, and compared row by row.
#include <gtest/gtest.h>

#include "core/math/vpu_rotation.h"

namespace basis_test
{
using KoMathVPU::Matrix33;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

inline Vector4 S4(float s)
{
    return Vector4{s, s, s, s};
}

// A basis turned by angle about a unit axis, as rows, with the given position row.
inline Matrix44 Turned(const Vector4& axis, float angle, const Vector4& position)
{
    Matrix33 r;
    ko::math::vpu::Matrix33RotationAxisAngle(r, axis, S4(angle));
    return Matrix44{{r.rows[0], r.rows[1], r.rows[2], position}};
}

// Rows 0..2 of a times b; the position row of a.
inline Matrix44 Multiply(const Matrix44& a, const Matrix44& b)
{
    Matrix44 out = {};
    for (int i = 0; i < 3; ++i)
    {
        const Vector4& r = a.rows[i];
        out.rows[i] = Vector4{r.x * b.rows[0].x + r.y * b.rows[1].x + r.z * b.rows[2].x,
                              r.x * b.rows[0].y + r.y * b.rows[1].y + r.z * b.rows[2].y,
                              r.x * b.rows[0].z + r.y * b.rows[1].z + r.z * b.rows[2].z, 0.0f};
    }
    out.rows[3] = a.rows[3];
    return out;
}

inline void ExpectRowsNear(const Matrix44& a, const Matrix44& b, float tolerance, int rows = 3)
{
    for (int i = 0; i < rows; ++i)
    {
        EXPECT_NEAR(a.rows[i].x, b.rows[i].x, tolerance) << "row " << i;
        EXPECT_NEAR(a.rows[i].y, b.rows[i].y, tolerance) << "row " << i;
        EXPECT_NEAR(a.rows[i].z, b.rows[i].z, tolerance) << "row " << i;
    }
}

// Unit, and along no frame axis.
constexpr Vector4 kAxis{0.48f, 0.6f, 0.64f, 0.0f};
} // namespace basis_test
