#pragma once
#include <cstdint>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "core/math/vector.h"

// Small vector operations of the scene collision library, the eight-plane set that frustum
// tests read four planes at a time, a three-plane intersection and the transform record check.
namespace ko::collision::VectorOps
{
using KoMathVPU::Load;
using KoMathVPU::Matrix44;
using KoMathVPU::ToVector4;
using KoMathVPU::Vector4;

inline Vector4 Add(const Vector4& a, const Vector4& b)
{
    return ToVector4(_mm_add_ps(Load(a), Load(b)));
}
inline Vector4 Subtract(const Vector4& a, const Vector4& b)
{
    return ToVector4(_mm_sub_ps(Load(a), Load(b)));
}
inline Vector4 Multiply(const Vector4& a, const Vector4& b)
{
    return ToVector4(_mm_mul_ps(Load(a), Load(b)));
}
inline Vector4 Divide(const Vector4& a, const Vector4& b)
{
    return ToVector4(_mm_div_ps(Load(a), Load(b)));
}
// 0 - v, so a zero lane stays +0.
inline Vector4 Negate(const Vector4& v)
{
    return ToVector4(_mm_sub_ps(_mm_setzero_ps(), Load(v)));
}
inline Vector4 Minimum(const Vector4& a, const Vector4& b)
{
    return ToVector4(_mm_min_ps(Load(a), Load(b)));
}
inline Vector4 Maximum(const Vector4& a, const Vector4& b)
{
    return ToVector4(_mm_max_ps(Load(a), Load(b)));
}
// min(high, max(low, v)).
inline Vector4 Clamp(const Vector4& v, const Vector4& low, const Vector4& high)
{
    return ToVector4(_mm_min_ps(Load(high), _mm_max_ps(Load(low), Load(v))));
}
// Rounds by adding and taking away 2^23 (with the lane's sign), then steps down where that
// rounded up: -0.5 gives -1, 2.5 gives 2.
inline __m128 Floor(__m128 v)
{
    const __m128 sign = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(int32_t(0x80000000u))));
    const __m128 magic = _mm_or_ps(_mm_set1_ps(8388608.0f), sign);
    const __m128 rounded = _mm_sub_ps(_mm_add_ps(v, magic), magic);
    const __m128 over = _mm_and_ps(_mm_cmpgt_ps(rounded, v), _mm_set1_ps(1.0f));
    return _mm_sub_ps(rounded, over);
}
inline Vector4 Floor(const Vector4& v)
{
    return ToVector4(Floor(Load(v)));
}
inline Vector4 Zero()
{
    return Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}
inline Vector4 Copy(const Vector4& v)
{
    return v;
}
inline Vector4 WithW(const Vector4& v, float w)
{
    return Vector4{v.x, v.y, v.z, w};
}
inline Vector4 GatherX(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d)
{
    return Vector4{a.x, b.x, c.x, d.x};
}
inline Vector4 GatherY(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d)
{
    return Vector4{a.y, b.y, c.y, d.y};
}
inline Vector4 GatherZ(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d)
{
    return Vector4{a.z, b.z, c.z, d.z};
}
inline Vector4 GatherW(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d)
{
    return Vector4{a.w, b.w, c.w, d.w};
}
inline Vector4 DivideByX(const Vector4& v, const Vector4& u)
{
    return ToVector4(_mm_div_ps(Load(v), _mm_set1_ps(u.x)));
}
inline Vector4 DivideByZ(const Vector4& v, const Vector4& u)
{
    return ToVector4(_mm_div_ps(Load(v), _mm_set1_ps(u.z)));
}
inline void AddToX(Vector4& v, const Vector4& u)
{
    v.x += u.x;
}
inline void AddToZ(Vector4& v, const Vector4& u)
{
    v.z += u.z;
}
// Vector i of an array (16 bytes each).
inline const Vector4* ElementAddress(const Vector4* array, int32_t i)
{
    return array + i;
}
inline Vector4* ElementAddress(Vector4* array, int32_t i)
{
    return array + i;
}
// Four rows of four, in argument order.
inline Matrix44 MatrixFromFloats(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                                 float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                                 float m32, float m33)
{
    return Matrix44{{Vector4{m00, m01, m02, m03}, Vector4{m10, m11, m12, m13}, Vector4{m20, m21, m22, m23},
                     Vector4{m30, m31, m32, m33}}};
}
inline int32_t IsNaN(float f)
{
    return f != f ? 1 : 0;
}
inline int32_t IsNumber(float f)
{
    return f == f ? 1 : 0;
}

// Eight planes in structure-of-arrays form: vector 4g holds the x of planes 4g to 4g + 3 (one
// per lane), 4g + 1 their y, 4g + 2 their z, 4g + 3 their w, every value stored negated. A
// plane (x, y, z, w) holds the points p with (x, y, z) . p = w.
struct alignas(16) PlaneSet
{
    Vector4 vectors[8];
};
static_assert(sizeof(PlaneSet) == 128);

// Plane k (0 to 7) with its stored sign undone.
Vector4 GetPlane(const PlaneSet& set, uint32_t k);
inline void GetPlane(const PlaneSet& set, uint32_t k, Vector4& out)
{
    out = GetPlane(set, k);
}

// The point common to three planes, w = 0. False, with out not written, when the determinant
// A . (B x C) is below 0.001 in magnitude.
bool IntersectThreePlanes(const Vector4& a, const Vector4& b, const Vector4& c, Vector4& out);

// The eight corners of a frustum's plane set: corners 0 to 3 lie on plane 5, 4 to 7 on plane 4,
// each with the side pairs (0, 3), (2, 3), (0, 1), (1, 2); planes 6 and 7 are not read. No
// determinant test; each corner's w repeats its y.
void FrustumCorners(const PlaneSet& set, Vector4 out[8]);

// A transform record as the check reads it: four rows, then three floats.
struct alignas(16) TransformRecord
{
    Vector4 rows[4];
    float values[3];
};

// True when lanes x, y, z of the four rows are numbers, row 3 is of length 1 within 0.001, the
// three floats are numbers and lie strictly within (-1.1, 1.1), (-1.1, 2.1) and (-1.1, 1.1).
bool IsValidTransformRecord(const TransformRecord& record);
} // namespace ko::collision::VectorOps
