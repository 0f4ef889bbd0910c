/*
 * Measures a triangle against an oriented box by moving the triangle into the box's frame, where
 * the box is centred at the origin and its axes are the coordinate axes. Every candidate direction
 * is then scored by the same interval comparison, and the highest score is kept. The triangle's
 * normal is scored first and can take the result back at the end through the snap test. Only the
 * winning axis is turned back to the outer frame, since a rigid move leaves the separation
 * unchanged.
 */
#include "collision/narrowphase/box_triangle_axes.h"

#include <algorithm>
#include <cmath>

#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
// max(tmin − r, −r − tmax) along a, the box at the origin with half extents h.
float BtaScore(__m128 a, const Vector4& h, const TrianglePoints& t)
{
    // The absolute values give the box's reach on either side of the origin: a = (0.6, 0, −0.8)
    // with h = (1, 2, 3) gives 0.6 + 2.4 = 3.
    const Vector4 v = Lane::ToVector4(Lane::Abs(a));
    const float r = v.x * h.x + v.y * h.y + v.z * h.z;
    const float t0 = _mm_cvtss_f32(Lane::Dot3(a, Lane::Load(t.p[0])));
    const float t1 = _mm_cvtss_f32(Lane::Dot3(a, Lane::Load(t.p[1])));
    const float t2 = _mm_cvtss_f32(Lane::Dot3(a, Lane::Load(t.p[2])));
    const float tmin = std::min(std::min(t0, t1), t2);
    const float tmax = std::max(std::max(t0, t1), t2);
    // With r = 3 and all corners at 5 this is max(2, −8) = 2. When the intervals overlap both
    // terms are negative, and the larger is the shallower way out.
    return std::max(tmin - r, -r - tmax);
}
} // namespace

void TrianglePoints::TransformTriangle(const Matrix44Affine& m)
{
    for (Vector4& v : p)
    {
        __m128 q = _mm_mul_ps(_mm_set1_ps(v.x), Lane::Load(m.rows[0]));
        q = _mm_add_ps(q, _mm_mul_ps(_mm_set1_ps(v.y), Lane::Load(m.rows[1])));
        q = _mm_add_ps(q, _mm_mul_ps(_mm_set1_ps(v.z), Lane::Load(m.rows[2])));
        v = Lane::ToVector4(_mm_add_ps(q, Lane::Load(m.rows[3])));
    }
}

void TrianglePoints::TriangleUnitNormal(Vector4& out) const
{
    const __m128 p0 = Lane::Load(p[0]), p1 = Lane::Load(p[1]), p2 = Lane::Load(p[2]);
    // The order of the corners sets the normal's sign.
    const __m128 n = Lane::Cross3(_mm_sub_ps(p1, p0), _mm_sub_ps(p2, p1));
    out = Lane::ToVector4(Lane::WithW(_mm_mul_ps(n, Lane::ReciprocalSqrtSplit(Lane::Dot3(n, n))), Lane::Zero()));
}

void OrientedBoxTriangleSat(const OrientedBoxRecord& box, const TrianglePoints& triangle, const Vector4& snap,
                            Vector4& separation, Vector4& axis)
{
    const Vector4& X = box.axes[0];
    const Vector4& Y = box.axes[1];
    const Vector4& Z = box.axes[2];
    const Vector4& P = box.centre;
    Matrix44Affine inverse;
    // The transpose undoes the rotation only while X, Y and Z are unit length and mutually
    // perpendicular.
    inverse.rows[0] = Vector4{X.x, Y.x, Z.x, 0.0f};
    inverse.rows[1] = Vector4{X.y, Y.y, Z.y, 0.0f};
    inverse.rows[2] = Vector4{X.z, Y.z, Z.z, 0.0f};
    const __m128 centre = Lane::Load(P);
    // Carries the centre to the origin. For centre (10, 20, 30), X = (0, 1, 0), Y = (−1, 0, 0),
    // the row is (−20, 10, −30), and point (10, 20, 35) lands on (0, 0, 5).
    inverse.rows[3] = Vector4{-_mm_cvtss_f32(Lane::Dot3(centre, Lane::Load(X))),
                              -_mm_cvtss_f32(Lane::Dot3(centre, Lane::Load(Y))),
                              -_mm_cvtss_f32(Lane::Dot3(centre, Lane::Load(Z))), 0.0f};
    TrianglePoints t = triangle;
    t.TransformTriangle(inverse);

    Vector4 normal;
    t.TriangleUnitNormal(normal);
    const __m128 N = Lane::Load(normal);
    const Vector4& h = box.halfExtents;
    const float sN = BtaScore(N, h, t);
    float best = sN;
    __m128 bestAxis = N;
    auto offer = [&](__m128 a)
    {
        const float s = BtaScore(a, h, t);
        // The comparison is false for not-a-number, which drops the zero cross product of parallel
        // edges. For the same reason a not-a-number score from the normal is never replaced.
        if (best < s)
        {
            best = s;
            bestAxis = a;
        }
    };
    const __m128 unitAxes[3] = {_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(0, 0, 1, 0)};
    for (const __m128 a : unitAxes)
        offer(a);
    const __m128 p0 = Lane::Load(t.p[0]), p1 = Lane::Load(t.p[1]), p2 = Lane::Load(t.p[2]);
    const __m128 edges[3] = {_mm_sub_ps(p1, p0), _mm_sub_ps(p2, p1), _mm_sub_ps(p0, p2)};
    for (const __m128 a : unitAxes)
        for (const __m128 e : edges)
        {
            const __m128 c = Lane::Cross3(a, e);
            // Scores are distances only along unit axes, so each cross product is normalised
            // before it competes.
            offer(_mm_mul_ps(c, Lane::ReciprocalSqrtSplit(Lane::Dot3(c, c))));
        }
    // The absolute value is needed because axes carry no orientation. Snapping can lower the
    // separation, even below zero where another axis found a gap.
    if (std::fabs(_mm_cvtss_f32(Lane::Dot3(bestAxis, N))) > snap.x)
    {
        best = sN;
        bestAxis = N;
    }
    const Vector4 a = Lane::ToVector4(bestAxis);
    // A direction is only rotated back; the centre is not added.
    __m128 world = _mm_mul_ps(_mm_set1_ps(a.x), Lane::Load(X));
    world = _mm_add_ps(world, _mm_mul_ps(_mm_set1_ps(a.y), Lane::Load(Y)));
    world = _mm_add_ps(world, _mm_mul_ps(_mm_set1_ps(a.z), Lane::Load(Z)));
    axis = Lane::ToVector4(world);
    separation = Vector4{best, best, best, best};
}
} // namespace ko::collision
