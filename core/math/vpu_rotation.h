#pragma once
// The one four-lane sine and cosine of the game (range reduction by whole turns and an odd
// polynomial of degree 19, no table and no library call) and the rotation builders made from it.
// Matrices are row convention: v' = v.x*row0 + v.y*row1 + v.z*row2; only lanes 0..2 of the rows
// built here mean anything unless a routine says otherwise.
#include <cmath>

#include "core/math/vpu.h"

namespace ko::math::vpu
{
namespace Detail
{
inline __m128 SplatBits(uint32_t bits)
{
    return _mm_castsi128_ps(_mm_set1_epi32(int32_t(bits)));
}

// The reduction and polynomial shared by both: cos of every lane of x.
inline __m128 CosineLanes(__m128 x)
{
    const __m128 minusOneOverTwoPi = SplatBits(0xBE22F983u);
    const __m128 rounding = SplatBits(0x4B400000u); // 1.5 * 2^23
    const __m128 half = SplatBits(0x3F000000u);
    const __m128 quarter = SplatBits(0x3E800000u);
    const __m128 negX = _mm_sub_ps(_mm_setzero_ps(), x);
    // Minus the number of turns, never positive.
    const __m128 t = _mm_mul_ps(_mm_max_ps(negX, x), minusOneOverTwoPi);
    // Minus the fraction of the turn, shifted by half a turn: in [-1, 0].
    const __m128 nearest = _mm_add_ps(_mm_sub_ps(t, rounding), rounding);
    const __m128 u = _mm_sub_ps(_mm_sub_ps(nearest, t), half);
    // cos(x) = sin(2 pi w), w in [-0.25, 0.75].
    const __m128 w = _mm_sub_ps(_mm_max_ps(_mm_sub_ps(_mm_setzero_ps(), u), u), quarter);
    static constexpr uint32_t kCoefficients[10] = {0x40C90FDBu, 0xC2255DE7u, 0x42A335E3u, 0xC2996966u,
                                                   0x42283C1Au, 0xC17183A8u, 0x40747A1Au, 0xBF37D6DDu,
                                                   0x3DD57619u, 0xBC452021u};
    const __m128 w2 = _mm_mul_ps(w, w);
    __m128 power = w;
    __m128 sum = _mm_mul_ps(SplatBits(kCoefficients[0]), power);
    for (int k = 1; k < 10; ++k)
    {
        power = _mm_mul_ps(w2, power);
        sum = _mm_add_ps(sum, _mm_mul_ps(SplatBits(kCoefficients[k]), power));
    }
    return sum;
}

inline __m128 SineLanes(__m128 x)
{
    return CosineLanes(_mm_sub_ps(x, SplatBits(0x3FC90FDBu)));
}
} // namespace Detail

// Absolute error about 5e-6 (5.6e-6 at worst, at odd multiples of pi) for |x| <= 4 pi; cos 0 is exactly 1,
// cos(pi/2) and sin 0 exactly 0; cos(-x) and cos(x) agree bit for bit. Meaningless beyond about 2.6e7.
inline Vector4& Vector4Cos(Vector4& out, const Vector4& x)
{
    Store(out, Detail::CosineLanes(Load(x)));
    return out;
}
inline Vector4& Vector4Sin(Vector4& out, const Vector4& x)
{
    Store(out, Detail::SineLanes(Load(x)));
    return out;
}
inline void Vector4SinCos(const Vector4& x, Vector4& sine, Vector4& cosine)
{
    const __m128 v = Load(x);
    Store(sine, Detail::SineLanes(v));
    Store(cosine, Detail::CosineLanes(v));
}

// Lane-wise through the standard library in double precision.
inline Vector4& Vector4ATan2(Vector4& out, const Vector4& y, const Vector4& x)
{
    return out = Vector4{ATan2(y.x, x.x), ATan2(y.y, x.y), ATan2(y.z, x.z), ATan2(y.w, x.w)};
}
// pow(a.x, b.x) in all four lanes.
inline Vector4& Vector4PowX(Vector4& out, const Vector4& a, const Vector4& b)
{
    return Vector4SplatValue(out, Pow(a.x, b.x));
}
// Both normalised with one Newton step, the dot clamped to [-1, 1], acos in double precision;
// the angle in all four lanes. A zero input gives NaN.
inline Vector4& Vector3AngleBetween(Vector4& out, const Vector4& a, const Vector4& b)
{
    Vector4 ua, ub, d;
    Normalise3Fast(ua, a);
    Normalise3Fast(ub, b);
    ClampedDot3(d, ua, ub);
    return Vector4SplatValue(out, ACos(d.x));
}
constexpr float kDegreesToRadians = 0.017453292f;
inline Vector4& Vector4DegreesToRadians(Vector4& out, const Vector4& v)
{
    return out = v * kDegreesToRadians;
}
inline double DegreesToRadians(double x)
{
    return x * double(kDegreesToRadians);
}

// ---- rotation builders --------------------------------------------------------------------
// The angle is a vector: lane k of each row takes the sine and cosine of lane k, so callers
// pass the angle in every lane.

inline Matrix33& Matrix33RotationX(Matrix33& out, const Vector4& angle)
{
    Vector4 s, c;
    Vector4SinCos(angle, s, c);
    out.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    out.rows[1] = {0.0f, c.y, s.z, 0.0f};
    out.rows[2] = {0.0f, -s.y, c.z, 0.0f};
    return out;
}
inline Matrix33& Matrix33RotationY(Matrix33& out, const Vector4& angle)
{
    Vector4 s, c;
    Vector4SinCos(angle, s, c);
    out.rows[0] = {c.x, 0.0f, -s.z, 0.0f};
    out.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    out.rows[2] = {s.x, 0.0f, c.z, 0.0f};
    return out;
}
inline Matrix33& Matrix33RotationZ(Matrix33& out, const Vector4& angle)
{
    Vector4 s, c;
    Vector4SinCos(angle, s, c);
    out.rows[0] = {c.x, s.y, 0.0f, 0.0f};
    out.rows[1] = {-s.x, c.y, 0.0f, 0.0f};
    out.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    return out;
}
// The turn by angle about the unit axis (not normalised here), as row convention wants it.
inline Matrix33& Matrix33RotationAxisAngle(Matrix33& out, const Vector4& axis, const Vector4& angle)
{
    Vector4 sv, cv;
    Vector4SinCos(angle, sv, cv);
    const float s = sv.x, c = cv.x, C = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    out.rows[0] = {x * x * C + c, x * y * C + z * s, x * z * C - y * s, 0.0f};
    out.rows[1] = {x * y * C - z * s, y * y * C + c, y * z * C + x * s, 0.0f};
    out.rows[2] = {x * z * C + y * s, y * z * C - x * s, z * z * C + c, 0.0f};
    return out;
}

namespace Detail
{
inline Matrix44& Widen(Matrix44& out, const Matrix33& m)
{
    out.rows[0] = m.rows[0];
    out.rows[1] = m.rows[1];
    out.rows[2] = m.rows[2];
    out.rows[3] = kVectorZero;
    return out;
}
} // namespace Detail

inline Matrix44& Matrix44RotationX(Matrix44& out, const Vector4& angle)
{
    Matrix33 m;
    return Detail::Widen(out, Matrix33RotationX(m, angle));
}
inline Matrix44& Matrix44RotationY(Matrix44& out, const Vector4& angle)
{
    Matrix33 m;
    return Detail::Widen(out, Matrix33RotationY(m, angle));
}
inline Matrix44& Matrix44RotationZ(Matrix44& out, const Vector4& angle)
{
    Matrix33 m;
    return Detail::Widen(out, Matrix33RotationZ(m, angle));
}
inline Matrix44& Matrix44RotationAxisAngle(Matrix44& out, const Vector4& axis, const Vector4& angle)
{
    Matrix33 m;
    return Detail::Widen(out, Matrix33RotationAxisAngle(m, axis, angle));
}

// The rotation of the unit quaternion (x, y, z, w), w the scalar part; not normalised here.
inline Matrix44& Matrix44FromQuaternion(Matrix44& out, const Vector4& quaternion)
{
    // Scaled by sqrt 2 so that every product carries its factor 2.
    const Vector4 q = quaternion * 1.4142135f;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    out.rows[0] = {(0.5f - y * y) + (0.5f - z * z), x * y + w * z, x * z - w * y, 0.0f};
    out.rows[1] = {x * y - w * z, (0.5f - x * x) + (0.5f - z * z), y * z + w * x, 0.0f};
    out.rows[2] = {x * z + w * y, y * z - w * x, (0.5f - x * x) + (0.5f - y * y), 0.0f};
    out.rows[3] = kVectorZero;
    return out;
}

// RotationX(angle) * m: rows 1 and 2 turned.
inline Matrix33& Matrix33PreRotateX(Matrix33& out, const Matrix33& m, const Vector4& angle)
{
    Vector4 s, c;
    Vector4SinCos(angle, s, c);
    const Vector4 r1 = m.rows[1] * c + m.rows[2] * s;
    const Vector4 r2 = m.rows[2] * c - m.rows[1] * s;
    out.rows[0] = m.rows[0];
    out.rows[1] = r1;
    out.rows[2] = r2;
    return out;
}
inline Matrix44& Matrix44PreRotateX(Matrix44& out, const Matrix44& m, const Vector4& angle)
{
    Vector4 s, c;
    Vector4SinCos(angle, s, c);
    const Vector4 r1 = m.rows[1] * c + m.rows[2] * s;
    const Vector4 r2 = m.rows[2] * c - m.rows[1] * s;
    out.rows[0] = m.rows[0];
    out.rows[3] = m.rows[3];
    out.rows[1] = r1;
    out.rows[2] = r2;
    return out;
}
inline Matrix44& Matrix44PreRotateY(Matrix44& out, const Matrix44& m, const Vector4& angle)
{
    Vector4 s, c;
    Vector4SinCos(angle, s, c);
    const Vector4 r0 = m.rows[0] * c - m.rows[2] * s;
    const Vector4 r2 = m.rows[0] * s + m.rows[2] * c;
    out.rows[1] = m.rows[1];
    out.rows[3] = m.rows[3];
    out.rows[0] = r0;
    out.rows[2] = r2;
    return out;
}
inline Matrix44& Matrix44PreRotateZ(Matrix44& out, const Matrix44& m, const Vector4& angle)
{
    Vector4 s, c;
    Vector4SinCos(angle, s, c);
    const Vector4 r0 = m.rows[0] * c + m.rows[1] * s;
    const Vector4 r1 = m.rows[1] * c - m.rows[0] * s;
    out.rows[2] = m.rows[2];
    out.rows[3] = m.rows[3];
    out.rows[0] = r0;
    out.rows[1] = r1;
    return out;
}

// m := m * (RotationZ(z) * RotationX(x) * RotationY(y)), the translation row turned about the
// origin too. Lane w of every row comes out equal to its lane z.
inline Matrix44& Matrix44RotateByEuler(Matrix44& m, const Vector4& angles)
{
    Matrix33 ry, rx, rz, m1, n;
    Vector4 a;
    Matrix33RotationY(ry, SplatLane<1>(a, angles));
    Matrix33RotationX(rx, SplatLane<0>(a, angles));
    Matrix33Multiply(m1, rx, ry);
    Matrix33RotationZ(rz, SplatLane<2>(a, angles));
    Matrix33Multiply(n, rz, m1);
    for (Vector4& row : n.rows)
        row.w = row.z;
    for (Vector4& row : m.rows)
        row = n.rows[0] * row.x + n.rows[1] * row.y + n.rows[2] * row.z;
    return m;
}
} // namespace ko::math::vpu
