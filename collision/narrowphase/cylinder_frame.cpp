/*
 * Measures shapes along candidate separating axes and picks the part of a cylinder that faces a
 * contact normal. Each projection reduces a shape to an interval along L. CylinderAxisBest::Offer
 * takes the gap between two such intervals from Separation and keeps the largest gap with its
 * signed axis. That axis points toward the self shape, so SelectCylinderFeature takes it as it is
 * for self and negated for the other. AxisSegmentDirection builds an axis from a line and a
 * segment. The search's only running state is in CylinderAxisBest.
 */
#include "collision/narrowphase/cylinder_frame.h"

#include <cmath>

#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
ProjectionInterval& FrameInterval(ProjectionInterval& out, __m128 low, __m128 high)
{
    out.Construct(Lane::ToVector4(low), Lane::ToVector4(high));
    return out;
}

// h·|u·L| + r·sqrt(max(1 − (u·L)², 0)).
__m128 CylinderHalfWidth(__m128 L, __m128 u, __m128 h, __m128 r)
{
    const __m128 t = Lane::Abs(Lane::Dot3(u, L));
    // Rounding can push |u·L| just above 1. Without the clamp the square root would give NaN and
    // spoil the whole interval.
    const __m128 across =
        _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(Lane::Load(VecConst::One), _mm_mul_ps(t, t)), Lane::Zero()));
    return _mm_add_ps(_mm_mul_ps(h, t), _mm_mul_ps(r, across));
}

__m128 FrameNormalise(__m128 v)
{
    return Lane::Normalise3(v);
}
} // namespace

// The larger of the two one-sided gaps wins, so an overlap reports the shorter way out. For [0, 2]
// against [-1, 1] the gaps are -1 and -3, giving -1 with sign +1. An interval inside another
// reports the full distance to leave it: [-1, 1] in [-5, 5] gives -6.
Vector4& ProjectionInterval::Separation(Vector4& separation, const ProjectionInterval& other,
                                        Vector4& sign) const
{
    const __m128 g1 = _mm_sub_ps(Lane::Load(min), Lane::Load(other.max));
    const __m128 g2 = _mm_sub_ps(Lane::Load(other.min), Lane::Load(max));
    const __m128 first = Lane::Less(g2, g1);
    Lane::Store(separation, Lane::Select(first, g1, g2));
    Lane::Store(sign, Lane::Select(first, Lane::Load(VecConst::One), Lane::Load(VecConst::MinusOne)));
    return separation;
}

ProjectionInterval& ProjectSegmentOnAxis(ProjectionInterval& out, const Vector4& L, const Vector4& c,
                                         const Vector4& u, const Vector4& hl)
{
    const __m128 l = Lane::Load(L);
    const __m128 m = Lane::Dot3(Lane::Load(c), l);
    const __m128 e = _mm_mul_ps(Lane::Abs(Lane::Dot3(Lane::Load(u), l)), Lane::Load(hl));
    return FrameInterval(out, _mm_sub_ps(m, e), _mm_add_ps(m, e));
}

ProjectionInterval& ProjectTriangleOnAxis(ProjectionInterval& out, const Vector4& L, const Vector4& p0,
                                          const Vector4& p1, const Vector4& p2)
{
    const __m128 l = Lane::Load(L);
    const __m128 d0 = Lane::Dot3(Lane::Load(p0), l);
    const __m128 d1 = Lane::Dot3(Lane::Load(p1), l);
    const __m128 d2 = Lane::Dot3(Lane::Load(p2), l);
    return FrameInterval(out, _mm_min_ps(_mm_min_ps(d0, d1), d2), _mm_max_ps(_mm_max_ps(d0, d1), d2));
}

ProjectionInterval& ProjectBoxOnAxis(ProjectionInterval& out, const Vector4& L, const Vector4& c,
                                     const Vector4& a0, const Vector4& a1, const Vector4& a2,
                                     const Vector4& e0, const Vector4& e1, const Vector4& e2)
{
    const __m128 l = Lane::Load(L);
    const __m128 m = Lane::Dot3(Lane::Load(c), l);
    const __m128 e =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(Lane::Abs(Lane::Dot3(Lane::Load(a0), l)), Lane::Load(e0)),
                              _mm_mul_ps(Lane::Abs(Lane::Dot3(Lane::Load(a1), l)), Lane::Load(e1))),
                   _mm_mul_ps(Lane::Abs(Lane::Dot3(Lane::Load(a2), l)), Lane::Load(e2)));
    return FrameInterval(out, _mm_sub_ps(m, e), _mm_add_ps(m, e));
}

ProjectionInterval& ProjectCylinderOnAxis(ProjectionInterval& out, const Vector4& L, const Vector4& c,
                                          const Vector4& u, const Vector4& h, const Vector4& r)
{
    const __m128 l = Lane::Load(L);
    const __m128 m = Lane::Dot3(Lane::Load(c), l);
    const __m128 e = CylinderHalfWidth(l, Lane::Load(u), Lane::Load(h), Lane::Load(r));
    return FrameInterval(out, _mm_sub_ps(m, e), _mm_add_ps(m, e));
}

// Gives what ProjectCylinderOnAxis gives for a centre at the origin, without the centre's dot
// product.
ProjectionInterval& ProjectCentredCylinderOnAxis(ProjectionInterval& out, const Vector4& L, const Vector4& u,
                                                 const Vector4& h, const Vector4& r)
{
    const __m128 e = CylinderHalfWidth(Lane::Load(L), Lane::Load(u), Lane::Load(h), Lane::Load(r));
    return FrameInterval(out, _mm_sub_ps(Lane::Zero(), e), e);
}

bool AxisSegmentDirection(Vector4& out, const Vector4& Z, const Vector4& start, const Vector4& end)
{
    return AxisSegmentDirection(out, Z, start, end, VecConst::FloatEpsilon.x);
}

bool AxisSegmentDirection(Vector4& out, const Vector4& Z, const Vector4& start, const Vector4& end,
                          float epsilon)
{
    const __m128 z = Lane::Load(Z);
    const __m128 s = Lane::Load(start);
    const __m128 e = Lane::Load(end);
    const __m128 d = _mm_sub_ps(e, s);
    const __m128 v = Lane::Cross3(z, d);
    // v is Z × D, so its squared length is that of the segment's part across Z. Passing this test
    // also keeps the division below away from zero.
    if (_mm_cvtss_f32(Lane::Dot3(v, v)) >= epsilon)
    {
        // For unit Z, t is minus the part of D across Z, so param is where the segment's line
        // comes nearest the axis: 0 at start, 1 at end.
        const __m128 t = Lane::Cross3(z, v);
        const float param = -_mm_cvtss_f32(Lane::Dot3(s, t)) / _mm_cvtss_f32(Lane::Dot3(d, t));
        if (param >= 0.0f && param <= 1.0f)
        {
            Lane::Store(out, FrameNormalise(v));
            return true;
        }
        // The double cross product removes the end's component along Z. With Z up, start (1, 1, 3)
        // and end (1, 3, 5), param is -0.5, so start is used and across is (1, 1, 0).
        const __m128 nearer = param > 1.0f ? e : s;
        const __m128 across = Lane::Cross3(z, Lane::Cross3(nearer, z));
        if (_mm_cvtss_f32(Lane::Dot3(across, across)) <= 0.0f)
            return false;
        Lane::Store(out, FrameNormalise(across));
        return true;
    }
    // With D parallel to Z, y is the offset from the axis scaled by the signed length of D. It
    // vanishes when the segment lies on the axis or has no length.
    const __m128 y = Lane::Cross3(z, Lane::Cross3(s, d));
    if (_mm_cvtss_f32(Lane::Dot3(y, y)) >= epsilon)
    {
        Lane::Store(out, FrameNormalise(y));
        return true;
    }
    // Any perpendicular serves here. Switching the reference at 0.5 keeps it at least 30 degrees
    // from Z, so the cross product cannot vanish.
    const __m128 ref = std::fabs(Z.x) < 0.5f ? _mm_setr_ps(1, 0, 0, 0) : _mm_setr_ps(0, 1, 0, 0);
    Lane::Store(out, FrameNormalise(Lane::Cross3(ref, z)));
    return true;
}

// Row 2 of the transform is taken as the axis without normalising, so it must already be unit
// length.
CylinderRows::CylinderRows(const ShapeInstance& view)
    : axis(view.transform.rows[2]), centre(view.transform.rows[3])
{
    view.GetRadiusSplat(radius);
    view.GetHalfHeightSplat(halfHeight);
}

uint32_t SelectCylinderFeature(Vector4 (&feature)[3], const Vector4& n, const CylinderRows& cylinder,
                               const Vector4& parallel, const Vector4& perpendicular)
{
    const __m128 normal = Lane::Load(n);
    const __m128 z = Lane::Load(cylinder.axis);
    const __m128 h = Lane::Load(cylinder.halfHeight);
    const __m128 c = Lane::Dot3(normal, z);
    const float cx = _mm_cvtss_f32(c);
    // n points into the cylinder, so the facing cap is the one whose outward axis runs against n.
    // At exactly zero the +Z cap is chosen.
    const __m128 a = cx > 0.0f ? Lane::Negate(z) : z;
    const __m128 k = _mm_add_ps(Lane::Load(cylinder.centre), _mm_mul_ps(h, a));
    // The disc case must come first: near parallel, the part of n across the axis shrinks toward
    // zero and gives no reliable rim direction.
    const float cSq = cx * cx;
    if (cSq >= parallel.x)
    {
        Lane::Store(feature[0], k);
        Lane::Store(feature[1], a);
        feature[2] = Vector4{cylinder.radius.x, 0.0f, 0.0f, 0.0f};
        return kFeatureDisc;
    }
    // Removing the axial part of n and negating leaves the radial direction toward the other
    // shape. For a cylinder at (0, 0, 3) with r 0.5, h 1 and n (-0.707, 0, -0.707), k is (0, 0, 4)
    // and q is (0.5, 0, 4).
    const __m128 outward = Lane::Negate(_mm_sub_ps(normal, _mm_mul_ps(z, c)));
    const __m128 q = _mm_add_ps(k, _mm_mul_ps(Lane::Load(cylinder.radius), FrameNormalise(outward)));
    Lane::Store(feature[0], q);
    if (cSq <= perpendicular.x)
    {
        Lane::Store(feature[1], _mm_sub_ps(q, _mm_mul_ps(_mm_add_ps(h, h), a)));
        return kFeatureSegment;
    }
    return kFeaturePoint;
}

void CylinderAxisBest::Offer(const Vector4& L, const ProjectionInterval& self,
                             const ProjectionInterval& other)
{
    Vector4 s, sign;
    self.Separation(s, other, sign);
    // The found flag lets a first candidate with a negative separation replace the initial 0. The
    // negated comparison also turns away a later NaN.
    if (found && !(s.x > separation))
        return;
    found = true;
    separation = s.x;
    Lane::Store(normal, _mm_mul_ps(Lane::Load(sign), Lane::Load(L)));
}
} // namespace ko::collision
