/*
 * Finds the points where planes meet, singly or as the eight corners of a frustum, and checks
 * transform records for usable numbers. GetPlane rebuilds a plane from the negated, lane-wise
 * store, and FrustumCorners feeds such planes three at a time through Determinant and CommonPoint.
 * IntersectThreePlanes uses the same pair but refuses a small determinant before dividing.
 */
#include "collision/queries/vector_plane_operations.h"

#include <cmath>

#include "collision/primitives/query_constants.h"

namespace ko::collision::VectorOps
{
namespace
{
float Lane(const Vector4& v, uint32_t k)
{
    return (&v.x)[k];
}

__m128 Cross(__m128 a, __m128 b)
{
    return KoMathVPU::Cross3(a, b);
}

// (A.w (B x C) + B.w (C x A) + C.w (A x B)) / det, w = 0.
Vector4 CommonPoint(const Vector4& a, const Vector4& b, const Vector4& c, float determinant)
{
    const __m128 ra = Load(a), rb = Load(b), rc = Load(c);
    __m128 sum = _mm_mul_ps(_mm_set1_ps(a.w), Cross(rb, rc));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(b.w), Cross(rc, ra)));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(c.w), Cross(ra, rb)));
    Vector4 out = ToVector4(_mm_div_ps(sum, _mm_set1_ps(determinant)));
    out.w = 0.0f;
    return out;
}

float Determinant(const Vector4& a, const Vector4& b, const Vector4& c)
{
    return _mm_cvtss_f32(KoMathVPU::Dot3(Load(a), Cross(Load(b), Load(c))));
}
} // namespace

Vector4 GetPlane(const PlaneSet& set, uint32_t k)
{
    // Plane 5 gives lane 1 of the second group, so its x, y, z and w come from lane 1 of vectors
    // 4, 5, 6 and 7.
    const uint32_t j = k % 4;
    const uint32_t g = k < 4 ? 0 : 1;
    const Vector4* v = &set.vectors[4 * g];
    return Negate(Vector4{Lane(v[0], j), Lane(v[1], j), Lane(v[2], j), Lane(v[3], j)});
}

bool IntersectThreePlanes(const Vector4& a, const Vector4& b, const Vector4& c, Vector4& out)
{
    const float determinant = Determinant(a, b, c);
    if (SoupParameterStep.x > std::fabs(determinant))
        return false;
    out = CommonPoint(a, b, c, determinant);
    return true;
}

void FrustumCorners(const PlaneSet& set, Vector4 out[8])
{
    // Corner 1 joins plane 5 with sides 2 and 3: for z = 10, x = 2 and y = -2 it is (2, -2, 10),
    // with w = -2.
    static constexpr uint32_t kSides[4][2] = {{0, 3}, {2, 3}, {0, 1}, {1, 2}};
    for (uint32_t k = 0; k < 8; ++k)
    {
        const Vector4 end = GetPlane(set, k < 4 ? 5 : 4);
        const Vector4 first = GetPlane(set, kSides[k % 4][0]);
        const Vector4 second = GetPlane(set, kSides[k % 4][1]);
        out[k] = CommonPoint(end, first, second, Determinant(end, first, second));
        out[k].w = out[k].y;
    }
}

bool IsValidTransformRecord(const TransformRecord& record)
{
    for (const Vector4& row : record.rows)
        if (!IsNumber(row.x) || !IsNumber(row.y) || !IsNumber(row.z))
            return false;
    const float length =
        _mm_cvtss_f32(_mm_sqrt_ss(KoMathVPU::Dot3(Load(record.rows[3]), Load(record.rows[3]))));
    // An infinite lane in row 3 passes IsNumber, but the length is then infinite too and fails
    // here.
    if (!(std::fabs(length - 1.0f) <= SoupParameterStep.x))
        return false;
    const float* f = record.values;
    if (!IsNumber(f[0]) || !IsNumber(f[1]) || !IsNumber(f[2]))
        return false;
    return -1.1f < f[0] && f[0] < 1.1f && -1.1f < f[1] && f[1] < 2.1f && -1.1f < f[2] && f[2] < 1.1f;
}
} // namespace ko::collision::VectorOps
