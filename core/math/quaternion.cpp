/*
 * Converts between rotation rows and quaternions, with the translation row carried along. Both
 * directions use the same sign convention, m12 - m21 = 4xw, so a change of sign in one must be
 * made in the other.
 */
#include "core/math/quaternion.h"

#include <cmath>

namespace KoMathVPU
{
void QuatFromRotationRows(Vector4& out, const Matrix44& rows, const Vector4& threshold)
{
    const float m00 = rows.rows[0].x, m01 = rows.rows[0].y, m02 = rows.rows[0].z;
    const float m10 = rows.rows[1].x, m11 = rows.rows[1].y, m12 = rows.rows[1].z;
    const float m20 = rows.rows[2].x, m21 = rows.rows[2].y, m22 = rows.rows[2].z;
    const float trace = m00 + m11 + m22;
    if (trace > threshold.x)
    {
        // For a unit quaternion the trace is 4w^2 - 1, so s is 2|w| and k is 1 / (4|w|). The
        // identity has trace 3, which gives s = 2 and w = 1.
        const float s = std::sqrt(1.0f + trace);
        const float k = 0.5f / s;
        out = Vector4{(m12 - m21) * k, (m20 - m02) * k, (m01 - m10) * k, 0.5f * s};
    }
    else if (m00 > m11 && m00 > m22)
    {
        const float s = std::sqrt(1.0f + m00 - m11 - m22);
        const float k = 0.5f / s;
        out = Vector4{0.5f * s, (m01 + m10) * k, (m20 + m02) * k, (m12 - m21) * k};
    }
    else if (!(m11 > m22))
    {
        // Ties between diagonal entries that reach this test come here, as the comparisons above
        // are strict.
        const float s = std::sqrt(1.0f + m22 - m00 - m11);
        const float k = 0.5f / s;
        out = Vector4{(m20 + m02) * k, (m21 + m12) * k, 0.5f * s, (m01 - m10) * k};
    }
    else
    {
        const float s = std::sqrt(1.0f + m11 - m00 - m22);
        const float k = 0.5f / s;
        out = Vector4{(m01 + m10) * k, 0.5f * s, (m21 + m12) * k, (m20 - m02) * k};
    }
}

void QuaternionFromMatrix(Transform& out, const Matrix44& mat)
{
    // A threshold of 0 means the first branch runs only when |w| is above one half, so its divisor
    // s stays above 1.
    QuatFromRotationRows(out.rotation, mat, Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    out.translation = mat.rows[3];
}

void MatrixFromQuaternion(Matrix44& out, const Transform& t)
{
    // Scaling by sqrt(2) first makes every doubled product (2xy, 2zw ...) a single multiply.
    const __m128 q = _mm_mul_ps(Load(t.rotation), _mm_set1_ps(1.41421356f));
    Vector4 s = ToVector4(q);
    // Each product already holds its factor of 2, so the diagonal 1 - 2(y^2 + z^2) is 1 - (yy +
    // zz).
    const float xx = s.x * s.x, yy = s.y * s.y, zz = s.z * s.z;
    const float xy = s.x * s.y, xz = s.x * s.z, yz = s.y * s.z;
    const float xw = s.x * s.w, yw = s.y * s.w, zw = s.z * s.w;

    out.rows[0] = Vector4{1.0f - (yy + zz), xy + zw, xz - yw, 0.0f};
    out.rows[1] = Vector4{xy - zw, 1.0f - (xx + zz), yz + xw, 0.0f};
    out.rows[2] = Vector4{xz + yw, yz - xw, 1.0f - (xx + yy), 0.0f};
    out.rows[3] = t.translation;
}
} // namespace KoMathVPU
