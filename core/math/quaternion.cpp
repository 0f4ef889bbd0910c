#include "core/math/quaternion.h"

#include <cmath>

namespace KoMathVPU
{
void QuaternionFromMatrix(Transform& out, const Matrix44& mat)
{
    const Vector4& r0 = mat.rows[0];
    const Vector4& r1 = mat.rows[1];
    const Vector4& r2 = mat.rows[2];
    const float m00 = r0.x, m01 = r0.y, m02 = r0.z;
    const float m10 = r1.x, m11 = r1.y, m12 = r1.z;
    const float m20 = r2.x, m21 = r2.y, m22 = r2.z;
    const float trace = m00 + m11 + m22;

    Vector4 q;
    if (trace > 0.0f)
    {
        const float s = std::sqrt(1.0f + trace);
        const float k = 0.5f / s;
        q = Vector4{(m12 - m21) * k, (m20 - m02) * k, (m01 - m10) * k, 0.5f * s};
    }
    else if (m00 > m11 && m00 > m22)
    {
        const float s = std::sqrt(1.0f + m00 - m22 - m11);
        const float k = 0.5f / s;
        q = Vector4{0.5f * s, (m01 + m10) * k, (m20 + m02) * k, (m12 - m21) * k};
    }
    else if (m11 > m22)
    {
        const float s = std::sqrt(1.0f + m11 - m22 - m00);
        const float k = 0.5f / s;
        q = Vector4{(m01 + m10) * k, 0.5f * s, (m12 + m21) * k, (m20 - m02) * k};
    }
    else
    {
        const float s = std::sqrt(1.0f + m22 - m00 - m11);
        const float k = 0.5f / s;
        q = Vector4{(m20 + m02) * k, (m12 + m21) * k, 0.5f * s, (m01 - m10) * k};
    }
    out.rotation = q;
    out.translation = mat.rows[3];
}

void MatrixFromQuaternion(Matrix44& out, const Transform& t)
{
    // Scaling by sqrt(2) first makes every doubled product (2xy, 2zw ...) a single multiply.
    const __m128 q = _mm_mul_ps(Load(t.rotation), _mm_set1_ps(1.41421356f));
    Vector4 s = ToVector4(q);
    const float xx = s.x * s.x, yy = s.y * s.y, zz = s.z * s.z;
    const float xy = s.x * s.y, xz = s.x * s.z, yz = s.y * s.z;
    const float xw = s.x * s.w, yw = s.y * s.w, zw = s.z * s.w;

    out.rows[0] = Vector4{1.0f - (yy + zz), xy + zw, xz - yw, 0.0f};
    out.rows[1] = Vector4{xy - zw, 1.0f - (xx + zz), yz + xw, 0.0f};
    out.rows[2] = Vector4{xz + yw, yz - xw, 1.0f - (xx + yy), 0.0f};
    out.rows[3] = t.translation;
}
} // namespace KoMathVPU
