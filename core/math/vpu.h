#pragma once
// The four-lane routine families every subsystem builds its geometry from: constants, element
// access, lane-wise arithmetic, comparisons and selection, reductions, matrix products and the
// scalar wrappers. All inline; each writes its result through its first argument (and returns
// it) unless it answers a bool or a float. The arithmetic operators return values.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/math/vector.h"
#include "core/math/vector_constants.h"

// The operators live with the types so that argument lookup finds them everywhere.
namespace KoMathVPU
{
inline Vector4 operator+(const Vector4& a, const Vector4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline Vector4 operator-(const Vector4& a, const Vector4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline Vector4 operator*(const Vector4& a, const Vector4& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
inline Vector4 operator*(const Vector4& v, float s)
{
    return {v.x * s, v.y * s, v.z * s, v.w * s};
}
inline Vector4 operator*(float s, const Vector4& v)
{
    return {s * v.x, s * v.y, s * v.z, s * v.w};
}
inline Vector4 operator/(const Vector4& v, float s)
{
    return {v.x / s, v.y / s, v.z / s, v.w / s};
}
inline Vector4 operator+(const Vector4& v, float s)
{
    return {v.x + s, v.y + s, v.z + s, v.w + s};
}
inline Vector4 operator-(const Vector4& v, float s)
{
    return {v.x - s, v.y - s, v.z - s, v.w - s};
}
inline Vector4& operator+=(Vector4& a, const Vector4& b)
{
    return a = a + b;
}
inline Vector4& operator-=(Vector4& a, const Vector4& b)
{
    return a = a - b;
}
inline Vector4& operator*=(Vector4& a, const Vector4& b)
{
    return a = a * b;
}
inline Vector4& operator*=(Vector4& v, float s)
{
    return v = v * s;
}
inline Vector4& operator+=(Vector4& v, float s)
{
    return v = v + s;
}
} // namespace KoMathVPU

namespace ko::math::vpu
{
namespace Detail
{
inline float Lane(const Vector4& v, uint32_t i)
{
    return (&v.x)[i];
}
inline float& Lane(Vector4& v, uint32_t i)
{
    return (&v.x)[i];
}
inline uint32_t Bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}
inline float FromBits(uint32_t b)
{
    return std::bit_cast<float>(b);
}
inline float MaskLane(bool set)
{
    return FromBits(set ? 0xFFFFFFFFu : 0u);
}
inline Vector4 Mask(bool x, bool y, bool z, bool w)
{
    return {MaskLane(x), MaskLane(y), MaskLane(z), MaskLane(w)};
}
} // namespace Detail

// ---- construction and constants -----------------------------------------------------------

inline constexpr Vector4 kVectorZero{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector4 kVectorMinusOne{-1.0f, -1.0f, -1.0f, -1.0f};
inline constexpr Vector4 kVectorHalf{0.5f, 0.5f, 0.5f, 0.5f};
inline constexpr Vector4 kVectorOne{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Vector4 kVectorTwo{2.0f, 2.0f, 2.0f, 2.0f};
inline constexpr Vector4 kVectorUnitX{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector4 kVectorAllOnes = KoMathVPU::Detail::FromLaneBits(~0u, ~0u, ~0u, ~0u);
// The near-zero test's bound on |x|, |y| and |z|.
inline constexpr Vector4 kVectorNearZero{1e-05f, 1e-05f, 1e-05f, 1e-05f};

inline Vector4& Vector4Zero(Vector4& out)
{
    return out = kVectorZero;
}
inline Vector4& Vector4SplatValue(Vector4& out, float s)
{
    return out = Vector4{s, s, s, s};
}
inline Vector4& Vector4SplatElement(Vector4& out, const float* values, uint32_t index)
{
    return Vector4SplatValue(out, values[index]);
}
// (x, y, z, x): lane w takes a copy of x.
inline Vector4& Vector3Set(Vector4& out, float x, float y, float z)
{
    return out = Vector4{x, y, z, x};
}
inline Vector4& Vector4SetLane(Vector4& out, const Vector4& v, uint32_t lane, float s)
{
    out = v;
    Detail::Lane(out, lane) = s;
    return out;
}
// v with one lane (x, y or w) taken from other.
inline Vector4& Vector4CopyLane(Vector4& out, const Vector4& v, const Vector4& other, uint32_t lane)
{
    return Vector4SetLane(out, v, lane, Detail::Lane(other, lane));
}
// (a.x, a.y, a.z, b.w)
inline Vector4& Vector4Combine(Vector4& out, const Vector4& a, const Vector4& b)
{
    return out = Vector4{a.x, a.y, a.z, b.w};
}
inline Vector4& Vector4Copy(Vector4& out, const Vector4& v)
{
    std::memcpy(&out, &v, sizeof out);
    return out;
}

inline Matrix33& Matrix33Identity(Matrix33& out)
{
    out.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    out.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    out.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    return out;
}
// The identity matrix.
inline Matrix44& Matrix44Identity(Matrix44& out)
{
    out.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    out.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    out.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    out.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return out;
}
// The identity rotation with a zero translation row, its w included.
inline Matrix44& Matrix44IdentityRotation(Matrix44& out)
{
    out.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    out.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    out.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    out.rows[3] = kVectorZero;
    return out;
}
inline Matrix33& Matrix33FromRows(Matrix33& out, const Vector4& r0, const Vector4& r1, const Vector4& r2)
{
    out.rows[0] = r0;
    out.rows[1] = r1;
    out.rows[2] = r2;
    return out;
}
inline Matrix44& Matrix44FromRows(Matrix44& out, const Vector4& r0, const Vector4& r1, const Vector4& r2,
                                  const Vector4& r3)
{
    out.rows[0] = r0;
    out.rows[1] = r1;
    out.rows[2] = r2;
    out.rows[3] = r3;
    return out;
}
inline Matrix44& Matrix44Copy(Matrix44& out, const Matrix44& m)
{
    std::memcpy(&out, &m, sizeof out);
    return out;
}

// ---- element access -----------------------------------------------------------------------

inline float& Element(Matrix33& m, uint32_t row, uint32_t lane)
{
    return Detail::Lane(m.rows[row], lane);
}
inline float& Element(Matrix44& m, uint32_t row, uint32_t lane)
{
    return Detail::Lane(m.rows[row], lane);
}
// Flat index n of the 3 x 3: row n / 3, lane n mod 3.
inline float& Element(Matrix33& m, uint32_t n)
{
    return Element(m, n / 3, n % 3);
}
inline void SetElement(Matrix33& m, uint32_t row, uint32_t lane, float value)
{
    Element(m, row, lane) = value;
}
inline void SetElement(Matrix33& m, uint32_t n, float value)
{
    Element(m, n) = value;
}
inline void SetElement(Matrix33& m, uint32_t n, const float* values, uint32_t index)
{
    Element(m, n) = values[index];
}
inline void SetElement(Matrix44& m, uint32_t row, uint32_t lane, float value)
{
    Element(m, row, lane) = value;
}

// ---- comparisons and selection ------------------------------------------------------------

inline bool IsGreaterX(const Vector4& a, const Vector4& b)
{
    return a.x > b.x;
}
inline bool IsGreaterEqualX(const Vector4& a, const Vector4& b)
{
    return a.x >= b.x;
}
inline bool IsGreaterX(const Vector4& a, float s)
{
    return a.x > s;
}
inline bool IsGreaterX(float s, const Vector4& a)
{
    return s > a.x;
}
inline bool IsGreaterEqualX(const Vector4& a, float s)
{
    return a.x >= s;
}
inline bool IsGreaterEqualX(float s, const Vector4& a)
{
    return s >= a.x;
}
// Lane i of p above lane j of q; the pairs in use are (x, x), (y, x), (z, x), (x, y), (x, z), (y, z).
template <uint32_t I, uint32_t J> inline bool IsLaneGreater(const Vector4& p, const Vector4& q)
{
    return Detail::Lane(p, I) > Detail::Lane(q, J);
}
// All four lanes equal (so never with a NaN lane).
inline bool IsEqual(const Vector4& a, const Vector4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline bool IsEqual(const Vector4& v, float s)
{
    return v.x == s && v.y == s && v.z == s && v.w == s;
}

inline Vector4& Less(Vector4& out, const Vector4& a, const Vector4& b)
{
    return out = Detail::Mask(a.x < b.x, a.y < b.y, a.z < b.z, a.w < b.w);
}
inline Vector4& Greater(Vector4& out, const Vector4& a, const Vector4& b)
{
    return out = Detail::Mask(a.x > b.x, a.y > b.y, a.z > b.z, a.w > b.w);
}
// (a AND mask) OR (b AND NOT mask)
inline Vector4& Select(Vector4& out, const Vector4& mask, const Vector4& a, const Vector4& b)
{
    const __m128 m = Load(mask);
    Store(out, _mm_or_ps(_mm_and_ps(Load(a), m), _mm_andnot_ps(m, Load(b))));
    return out;
}
inline Vector4& Or(Vector4& out, const Vector4& a, const Vector4& b)
{
    Store(out, _mm_or_ps(Load(a), Load(b)));
    return out;
}
// All ones when |x|, |y| and |z| are each below 1e-5; lane w is not looked at.
inline Vector4& NearZero(Vector4& out, const Vector4& v)
{
    const bool near = std::fabs(v.x) < kVectorNearZero.x && std::fabs(v.y) < kVectorNearZero.y &&
                      std::fabs(v.z) < kVectorNearZero.z;
    return out = Detail::Mask(near, near, near, near);
}
inline bool HasNoNaN3(const Vector4& v)
{
    return v.x == v.x && v.y == v.y && v.z == v.z;
}
inline bool HasNaN(const Vector4& v)
{
    return v.x != v.x || v.y != v.y || v.z != v.z || v.w != v.w;
}
inline bool HasNoNaN(const Vector4& v)
{
    return !HasNaN(v);
}
// Lane x AND lane y AND lane z, bitwise, in all four lanes.
inline Vector4& AndXYZ(Vector4& out, const Vector4& v)
{
    const float f = Detail::FromBits(Detail::Bits(v.x) & Detail::Bits(v.y) & Detail::Bits(v.z));
    return out = Vector4{f, f, f, f};
}
inline bool IsNonZero(const Vector4& v)
{
    return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f || v.w != 0.0f;
}
// Every lane x, y, z of the row pair within the tolerance lane: max(d, -d) <= tolerance.
inline bool RowNear(const Vector4& a, const Vector4& b, const Vector4& tolerance)
{
    for (uint32_t i = 0; i < 3; ++i)
    {
        const float d = Detail::Lane(a, i) - Detail::Lane(b, i);
        if (!(std::fmax(d, -d) <= Detail::Lane(tolerance, i)))
            return false;
    }
    return true;
}
inline bool RowsNear(const Matrix44& a, const Matrix44& b, const Vector4& tolerance)
{
    return RowNear(a.rows[0], b.rows[0], tolerance) && RowNear(a.rows[1], b.rows[1], tolerance) &&
           RowNear(a.rows[2], b.rows[2], tolerance) && RowNear(a.rows[3], b.rows[3], tolerance);
}
inline bool RowsNear(const Vector4& a0, const Vector4& b0, const Vector4& a1, const Vector4& b1,
                     const Vector4& a2, const Vector4& b2, const Vector4& a3, const Vector4& b3,
                     const Vector4& tolerance)
{
    return RowNear(a0, b0, tolerance) && RowNear(a1, b1, tolerance) && RowNear(a2, b2, tolerance) &&
           RowNear(a3, b3, tolerance);
}

// ---- min, max and friends -----------------------------------------------------------------

// A NaN lane gives the second operand's lane.
inline Vector4& Min(Vector4& out, const Vector4& a, const Vector4& b)
{
    return out = Vector4{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z,
                         a.w < b.w ? a.w : b.w};
}
inline Vector4& Max(Vector4& out, const Vector4& a, const Vector4& b)
{
    return out = Vector4{a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z,
                         a.w > b.w ? a.w : b.w};
}
inline Vector4& Abs(Vector4& out, const Vector4& v)
{
    const Vector4 negated{-v.x, -v.y, -v.z, -v.w};
    return Max(out, negated, v);
}
// -1, 0 or +1 per lane.
inline Vector4& Sign(Vector4& out, const Vector4& v)
{
    auto s = [](float f) { return f > 0.0f ? 1.0f : f < 0.0f ? -1.0f : 0.0f; };
    return out = Vector4{s(v.x), s(v.y), s(v.z), s(v.w)};
}
inline Vector4& Clamp(Vector4& out, const Vector4& v, const Vector4& lo, const Vector4& hi)
{
    Vector4 raised;
    Max(raised, lo, v);
    return Min(out, hi, raised);
}
// (b - a) * t + a
inline Vector4& Lerp(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& t)
{
    return out = (b - a) * t + a;
}
inline Vector4& Sqrt(Vector4& out, const Vector4& v)
{
    Store(out, _mm_sqrt_ps(Load(v)));
    return out;
}

// ---- reductions and normalisation ---------------------------------------------------------

// One Newton step on the reciprocal square root r of s: r + (1 - r*r*s) * (0.5*r).
inline __m128 NewtonStep(__m128 r, __m128 s)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    return _mm_add_ps(r, _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(r, r), s)), _mm_mul_ps(half, r)));
}

inline Vector4& DotXY(Vector4& out, const Vector4& a, const Vector4& b)
{
    const float d = a.x * b.x + a.y * b.y;
    return out = Vector4{d, d, d, d};
}
inline Vector4& Dot3(Vector4& out, const Vector4& a, const Vector4& b)
{
    Store(out, KoMathVPU::Dot3(Load(a), Load(b)));
    return out;
}
inline Vector4& LengthSquared3(Vector4& out, const Vector4& v)
{
    return Dot3(out, v, v);
}
inline Vector4& Length3(Vector4& out, const Vector4& v)
{
    Store(out, _mm_sqrt_ps(KoMathVPU::Dot3(Load(v), Load(v))));
    return out;
}
// v * r, r the estimate refined once. A zero vector gives NaN lanes.
inline Vector4& Normalise3Fast(Vector4& out, const Vector4& v)
{
    const __m128 s = KoMathVPU::Dot3(Load(v), Load(v));
    Store(out, _mm_mul_ps(Load(v), NewtonStep(_mm_rsqrt_ps(s), s)));
    return out;
}
// The same refined twice.
inline Vector4& Normalise3(Vector4& out, const Vector4& v)
{
    const __m128 s = KoMathVPU::Dot3(Load(v), Load(v));
    Store(out, _mm_mul_ps(Load(v), NewtonStep(NewtonStep(_mm_rsqrt_ps(s), s), s)));
    return out;
}
// Two steps; the length r*s in all lanes, 0 where s is 0 (the unit vector is NaN there).
inline Vector4& Normalise3WithLength(Vector4& length, const Vector4& v, Vector4& unit)
{
    const __m128 s = KoMathVPU::Dot3(Load(v), Load(v));
    const __m128 r = NewtonStep(NewtonStep(_mm_rsqrt_ps(s), s), s);
    Store(unit, _mm_mul_ps(Load(v), r));
    Store(length, _mm_and_ps(_mm_mul_ps(r, s), _mm_cmpneq_ps(s, _mm_setzero_ps())));
    return unit;
}
// The same over x and y only.
inline Vector4& Normalise2WithLength(Vector4& length, const Vector4& v, Vector4& unit)
{
    const float d = v.x * v.x + v.y * v.y;
    const __m128 s = _mm_set1_ps(d);
    const __m128 r = NewtonStep(NewtonStep(_mm_rsqrt_ps(s), s), s);
    Store(unit, _mm_mul_ps(Load(v), r));
    Store(length, _mm_and_ps(_mm_mul_ps(r, s), _mm_cmpneq_ps(s, _mm_setzero_ps())));
    return unit;
}
// (a.y*b.z - a.z*b.y, a.z*b.x - a.x*b.z, a.x*b.y - a.y*b.x, 0), lane by lane as written, so
// scalar and register code agree bit for bit. The value form: it reads best inside expressions.
inline Vector4 Cross(const Vector4& a, const Vector4& b)
{
    return Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// Dot of x, y, z clamped to [-1, 1], in all lanes.
inline Vector4& ClampedDot3(Vector4& out, const Vector4& a, const Vector4& b)
{
    Dot3(out, a, b);
    return Clamp(out, out, kVectorMinusOne, kVectorOne);
}
// Four dot products at once, the vectors in structure-of-arrays form.
inline Vector4& Dot3x4(Vector4& out, const Vector4& ax, const Vector4& ay, const Vector4& az,
                       const Vector4& bx, const Vector4& by, const Vector4& bz)
{
    return out = ax * bx + ay * by + az * bz;
}
inline void Cross3x4(const Vector4& ax, const Vector4& ay, const Vector4& az, const Vector4& bx,
                     const Vector4& by, const Vector4& bz, Vector4& outX, Vector4& outY, Vector4& outZ)
{
    const Vector4 x = ay * bz - az * by;
    const Vector4 y = az * bx - ax * bz;
    const Vector4 z = ax * by - ay * bx;
    outX = x;
    outY = y;
    outZ = z;
}

// Three-double vectors.
inline void Double3Subtract(double out[3], const double a[3], const double b[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] - b[i];
}
inline void Double3Cross(const double a[3], const double b[3], double out[3])
{
    const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
inline double Double3Dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline double Double3ReciprocalLength(const double v[3])
{
    return 1.0 / std::sqrt(Double3Dot(v, v));
}
inline void Double3Scale(double out[3], const double v[3], double s)
{
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] * s;
}
inline void Double3Normalise(double out[3], const double v[3])
{
    const double length = std::sqrt(Double3Dot(v, v));
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] / length;
}

// ---- matrix routines ----------------------------------------------------------------------

// v.x*row0 + v.y*row1 + v.z*row2
inline Vector4& Vector3Rotate(Vector4& out, const Vector4& v, const Matrix33& m)
{
    return out = m.rows[0] * v.x + m.rows[1] * v.y + m.rows[2] * v.z;
}
inline Vector4& TransformDirection(Vector4& out, const Vector4& v, const Matrix44& m)
{
    return out = m.rows[0] * v.x + m.rows[1] * v.y + m.rows[2] * v.z;
}
inline Vector4& TransformPoint(Vector4& out, const Vector4& v, const Matrix44& m)
{
    return out = m.rows[0] * v.x + m.rows[1] * v.y + m.rows[2] * v.z + m.rows[3];
}
inline void TransformPoints(const Vector4* source, uint32_t count, const Matrix44& m, Vector4* destination)
{
    for (uint32_t i = 0; i < count; ++i)
        TransformPoint(destination[i], source[i], m);
}
// Row i of a*b = a[i].x*b.row0 + a[i].y*b.row1 + a[i].z*b.row2.
inline Matrix33& Matrix33Multiply(Matrix33& out, const Matrix33& a, const Matrix33& b)
{
    Matrix33 r;
    for (int i = 0; i < 3; ++i)
        Vector3Rotate(r.rows[i], a.rows[i], b);
    return out = r;
}
// Rows 0..2 as Matrix33Multiply; row 3 = a.row3 as a point through b.
inline Matrix44& Matrix44AffineMultiply(Matrix44& out, const Matrix44& a, const Matrix44& b)
{
    Matrix44 r;
    for (int i = 0; i < 3; ++i)
        TransformDirection(r.rows[i], a.rows[i], b);
    TransformPoint(r.rows[3], a.rows[3], b);
    return out = r;
}
inline Matrix44& Matrix44AffineMultiply(Matrix44& inOut, const Matrix44& b)
{
    return Matrix44AffineMultiply(inOut, inOut, b);
}
inline Matrix33& Matrix33Transpose(Matrix33& out, const Matrix33& m)
{
    Matrix33 r = m;
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j)
            Detail::Lane(r.rows[i], j) = Detail::Lane(m.rows[j], i);
    return out = r;
}
// The 3 x 3 transposed, row 3 zero.
inline Matrix44& Matrix44TransposeRotationClearTranslation(Matrix44& out, const Matrix44& m)
{
    Matrix44 r = m;
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j)
            Detail::Lane(r.rows[i], j) = Detail::Lane(m.rows[j], i);
    r.rows[3] = kVectorZero;
    return out = r;
}
// The 3 x 3 transposed; row 3 and the w lanes kept.
inline Matrix44& Matrix44TransposeRotationKeepTranslation(Matrix44& out, const Matrix44& m)
{
    Matrix44 r = m;
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j)
            Detail::Lane(r.rows[i], j) = Detail::Lane(m.rows[j], i);
    return out = r;
}
inline Matrix44& Matrix44Transpose(Matrix44& out, const Matrix44& m)
{
    Matrix44 r;
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            Detail::Lane(r.rows[i], j) = Detail::Lane(m.rows[j], i);
    return out = r;
}
inline Matrix33& Matrix33ScaleRows(Matrix33& out, const Matrix33& m, const Vector4& scale)
{
    for (int i = 0; i < 3; ++i)
        out.rows[i] = m.rows[i] * scale;
    return out;
}
inline Matrix33& Matrix33ScaleRows(Matrix33& inOut, const Vector4& scale)
{
    return Matrix33ScaleRows(inOut, inOut, scale);
}
inline Matrix44& Matrix44ScaleRows(Matrix44& out, const Matrix44& m, const Vector4& scale)
{
    for (int i = 0; i < 4; ++i)
        out.rows[i] = m.rows[i] * scale;
    return out;
}
inline Matrix44& Matrix44Select(Matrix44& out, const Vector4& mask, const Matrix44& a, const Matrix44& b)
{
    for (int i = 0; i < 4; ++i)
        Select(out.rows[i], mask, a.rows[i], b.rows[i]);
    return out;
}

// ---- mixed-lane arithmetic ----------------------------------------------------------------

// Lane i of a added to every lane of b.
template <uint32_t I> inline Vector4& AddLaneToAll(Vector4& out, const Vector4& a, const Vector4& b)
{
    return out = b + Detail::Lane(a, I);
}
// a[i] + b[j] in all four lanes; the pairs in use are (y, x), (x, z), (y, z), (x, y), (z, y).
template <uint32_t I, uint32_t J> inline Vector4& AddLanes(Vector4& out, const Vector4& a, const Vector4& b)
{
    const float s = Detail::Lane(a, I) + Detail::Lane(b, J);
    return out = Vector4{s, s, s, s};
}
inline Vector4& AddScalarLaneX(Vector4& out, float s, const Vector4& b)
{
    return Vector4SplatValue(out, s + b.x);
}
// a[i] - b[j] in all four lanes; the pairs in use are (z, y), (x, z), (y, x), (z, z), (x, x).
template <uint32_t I, uint32_t J> inline Vector4& SubLanes(Vector4& out, const Vector4& a, const Vector4& b)
{
    const float s = Detail::Lane(a, I) - Detail::Lane(b, J);
    return out = Vector4{s, s, s, s};
}
// a.x divided by each lane of b.
inline Vector4& DivideLaneX(Vector4& out, const Vector4& a, const Vector4& b)
{
    return out = Vector4{a.x / b.x, a.x / b.y, a.x / b.z, a.x / b.w};
}

// ---- scalar wrappers ----------------------------------------------------------------------

inline float ATan2(float y, float x)
{
    return float(std::atan2(double(y), double(x)));
}
inline float Cos(float x)
{
    return float(std::cos(static_cast<long double>(x)));
}
inline float Tan(float x)
{
    return float(std::tan(static_cast<long double>(x)));
}
inline float ACos(float x)
{
    return float(std::acos(double(x)));
}
inline float Pow(float a, float b)
{
    return float(std::pow(double(a), double(b)));
}
inline float AbsScalar(float x)
{
    return std::fabs(x);
}
// Chosen through the sign of a - b.
inline float MinScalar(float a, float b)
{
    return a - b < 0.0f ? a : b;
}
inline float MaxScalar(float a, float b)
{
    return a - b < 0.0f ? b : a;
}
// min(hi, max(x, lo)), in either argument order.
inline float ClampScalar(float x, float lo, float hi)
{
    return MinScalar(hi, MaxScalar(x, lo));
}
inline float ClampScalarLoFirst(float lo, float x, float hi)
{
    return ClampScalar(x, lo, hi);
}
// a + (b - a) * t in double precision.
inline float LerpScalar(float a, float b, float t)
{
    return float(double(a) + (double(b) - double(a)) * double(t));
}
// 0 for +-0, -1 for a negative value and for NaN, +1 otherwise.
inline float SignScalar(float x)
{
    if (x == 0.0f)
        return 0.0f;
    return x > 0.0f ? 1.0f : -1.0f;
}
inline bool InRange(float x, float r)
{
    return -r <= x && x <= r;
}
inline bool IsClose(float a, float b, float epsilon)
{
    return std::fabs(a - b) < epsilon;
}
// sign(x) * |x|^2
inline float SignedSquareScalar(float x)
{
    return SignScalar(x) * float(std::pow(double(std::fabs(x)), 2.0));
}
// Rounded by adding and taking away 2^23 (carrying x's sign), one less when that went up: exact
// for |x| below 2^23.
inline int32_t FloorToInt(float x)
{
    const float c = std::copysign(8388608.0f, x);
    volatile float sum = x + c; // the rounding must happen in single precision
    float r = sum - c;
    if (r > x)
        r -= 1.0f;
    return int32_t(r);
}
// Halves go up: 2.5 gives 3, -2.5 gives -2.
inline int32_t RoundToInt(float x)
{
    return FloorToInt(x + 0.5f);
}

// ---- other small routines -----------------------------------------------------------------

// sign(x) * x^2 per lane.
inline Vector4& SignedSquare(Vector4& out, const Vector4& v)
{
    Vector4 sign;
    Sign(sign, v);
    return out = sign * (v * v);
}
inline float Reciprocal(float x)
{
    return 1.0f / x;
}
// a.z + b.x in all lanes.
inline Vector4& AddZX(Vector4& out, const Vector4& a, const Vector4& b)
{
    return AddLanes<2, 0>(out, a, b);
}

inline void ReadXYZ(const Vector4& v, float& x, float& y, float& z)
{
    x = v.x;
    y = v.y;
    z = v.z;
}
template <uint32_t I> inline Vector4& SplatLane(Vector4& out, const Vector4& v)
{
    const float s = Detail::Lane(v, I);
    return out = Vector4{s, s, s, s};
}
// (corners[0] + corners[1]) * 0.5
inline Vector4& BoxMidpoint(Vector4& out, const Vector4 corners[2])
{
    return out = (corners[0] + corners[1]) * 0.5f;
}
} // namespace ko::math::vpu
