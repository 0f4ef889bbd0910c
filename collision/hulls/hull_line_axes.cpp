/*
 * Measures how far a convex hull lies from a plane or a line and keeps the strongest axis found so
 * far in the caller's best vector. The HullHandle members forward to free functions, which unpack
 * the hull and choose the frame, limits and stages; three internal routines do the arithmetic.
 * Each candidate ends in AxisLanes::Offer with a mask, so the line stages reject by mask rather
 * than by branch. The only state carried between calls is best, so it must hold a starting
 * separation before the first call, and later calls build on earlier ones.
 */
#include "collision/hulls/hull_line_axes.h"

#include "collision/primitives/axis_candidate_lanes.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

// The direction measured (d) and the axis stored (axis) are separate because the transformed form
// measures in the hull's frame but reports in the caller's.
Vector4& PlaneSeparation(const ConvexHull& hull, const Vector4& axis, __m128 d, __m128 o, Vector4& best)
{
    // The scan divides the vertices into groups of four; with none there is no lowest vertex.
    if (hull.vertexCount == 0)
        return best;
    const __m128 k = Dot3(d, o);
    Vector4 minusD, highest;
    Store(minusD, Negate(d));
    // The least d.v equals minus the greatest (0 - d).v, so a maximum scan serves. For a box
    // reaching x = -1, d = (1, 0, 0) and o = (3, 5, 5): highest is 1, k is 3, and t = -1 - 3 = -4.
    ConvexHull::GetMaxProjection(highest, &hull, minusD);
    const __m128 t = _mm_sub_ps(Negate(Load(highest)), k);
    AxisLanes::Offer(best, Load(axis), t, AxisLanes::AllTrue());
    return best;
}

// The limits a vertex-to-line axis n must keep: (0 - n).limit > -1e-5 for each.
struct LineLimits
{
    // Borrowed pointers to the caller's vectors, which must outlive this object. Entries from
    // count on may be null and are not read.
    const Vector4* limit[2];
    int count;

    // With count 0 the mask stays all true. A zero limit gives 0 > -1e-5 and so constrains
    // nothing, while n = (-0.7, -0.7, 0) passes limit (1, 1, 0) with 1.4 and fails (-1, -1, 0)
    // with -1.4.
    __m128 Hold(__m128 n) const
    {
        __m128 mask = AxisLanes::AllTrue();
        for (int i = 0; i < count; ++i)
            mask = _mm_and_ps(mask, AxisLanes::Above(Negate(n), Load(*limit[i])));
        return mask;
    }
};

// Tries one axis per vertex. Here m moves only the positions and may be null when hull and line
// share a frame, while r turns only the axis for the extremeness test. Neither is derived from the
// other, so the caller must pass a matching pair.
Vector4& VertexLineStage(const ConvexHull& hull, const Matrix44Affine& r, const Matrix44Affine* m,
                         const Vector4& lineDir, const Vector4& linePoint, const LineLimits& limits,
                         const Vector4& offset, Vector4& best)
{
    const __m128 dir = Load(lineDir);
    const __m128 origin = Load(linePoint);
    const uint32_t* vertexEdges = hull.vertexEdges.Get();
    for (uint32_t i = 0; i < hull.vertexEdgesCount; ++i)
    {
        Vector4 v = hull.Position(i);
        if (m)
            Vector3TransformPoint(v, hull.Position(i), *m);
        const __m128 w = _mm_sub_ps(Load(v), origin);
        const __m128 ww = Dot3(w, w);
        // Scaling w to unit length first makes tt the squared sine of the angle between w and the
        // line, so the degenerate threshold does not depend on distance. This needs lineDir to be
        // unit. For a line along z through (3, 3, 0) and vertex (1, 1, 1): w = (-2, -2, 1), ww =
        // 9, tt = 8/9 and n = (-0.707, -0.707, 0).
        const __m128 unitW = _mm_mul_ps(w, ReciprocalSqrt(ww));
        const __m128 t = _mm_sub_ps(unitW, _mm_mul_ps(Dot3(dir, unitW), dir));
        const __m128 tt = Dot3(t, t);
        const __m128 n = _mm_mul_ps(t, ReciprocalSqrt(tt));
        // A zero w or t has no direction to normalise. The values computed from it still flow
        // through the lines below, and this mask is what keeps them out of best.
        const __m128 wellFormed = _mm_and_ps(_mm_cmpneq_ps(ww, _mm_setzero_ps()),
                                             _mm_cmplt_ps(_mm_set1_ps(kAxisCandidateDegenerateLength), tt));
        Vector4 axis, cone;
        Store(axis, n);
        // The distance to vertex i is the hull's separation only if no other vertex lies lower
        // along n; without this test a far vertex would overstate the gap.
        ConvexHull::IsVertexExtreme(cone, &hull, ConvexHull::Twin(vertexEdges[i]), r, axis);
        const __m128 admitted = _mm_and_ps(_mm_and_ps(wellFormed, Load(cone)), limits.Hold(n));
        // Since n is perpendicular to the line, any point on the line gives the same projection.
        // In the example above n.w is 2.828, the length of w across the line, and offset is then
        // taken off.
        AxisLanes::Offer(best, n, _mm_sub_ps(Dot3(n, w), Load(offset)), admitted);
    }
    return best;
}

// Tries one axis per edge, perpendicular to both edge and line. The hull is mapped by m, while the
// line, the limits and best are used as given, so they must already be in the frame m maps to.
Vector4& EdgeLineStage(const ConvexHull& hull, const Matrix44Affine& m, const Vector4& lineDir,
                       const Vector4& linePoint, const Vector4& limit1, const Vector4& limit2,
                       const Vector4& offset, Vector4& best)
{
    const __m128 tolerance = AxisLanes::Tolerance();
    const __m128 minusTolerance = Negate(tolerance);
    // Directions are only rotated; the translation in m must reach positions alone.
    auto rotated = [&m](const Vector4& v)
    {
        Vector4 out;
        Vector3Rotate(out, v, m);
        return Load(out);
    };
    // Half-edges are stored in pairs, so stepping over the even ones handles each edge once. A
    // halfEdgesCount of 2 gives the single pass h = 0, and 0 gives none.
    for (uint32_t k = 0; k < hull.halfEdgesCount / 2; ++k)
    {
        const uint32_t h = 2 * k;
        const __m128 u = rotated(hull.Dir(h));
        // One further edge direction from each of the two faces meeting at this edge. Their signs
        // along n show to which side of the edge each face extends.
        const __m128 u1 = rotated(hull.Dir(hull.Next(h)));
        const __m128 u2 = rotated(hull.Dir(hull.Next(ConvexHull::Twin(h))));
        Vector4 p0;
        // Either end of the edge would do, because n is perpendicular to the edge and projects all
        // its points to the same value.
        Vector3TransformPoint(p0, hull.Position(hull.Head(h)), m);
        const __m128 c = Cross3(Load(lineDir), u);
        const __m128 cc = Dot3(c, c);
        __m128 n = _mm_mul_ps(c, ReciprocalSqrt(cc));
        const __m128 e1 = Dot3(u1, n), e2 = Dot3(u2, n);
        const __m128 l1 = Dot3(n, Load(limit1)), l2 = Dot3(n, Load(limit2));
        // n fits as it stands when both faces extend towards +n, making the edge the hull's lowest
        // feature, and neither limit points along n. For lineDir (0, 0, 1) and U (0, 1, 0) on a
        // cube's x = +1 face, n = (-1, 0, 0) fits because the neighbouring face runs towards -x.
        const __m128 sideA =
            _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(minusTolerance, e1), _mm_cmplt_ps(minusTolerance, e2)),
                       _mm_and_ps(_mm_cmplt_ps(l1, tolerance), _mm_cmplt_ps(l2, tolerance)));
        // The same test for the reversed axis. The tolerance makes both tests pass when all four
        // values are near zero, as on a flattened hull.
        const __m128 sideB =
            _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(e1, tolerance), _mm_cmplt_ps(e2, tolerance)),
                       _mm_and_ps(_mm_cmplt_ps(minusTolerance, l1), _mm_cmplt_ps(minusTolerance, l2)));
        const __m128 against = _mm_cmplt_ps(Dot3(n, Load(best)), _mm_setzero_ps());
        // Reverse n when only the reversed form fits, or when both fit and n opposes the current
        // best axis. A zero best axis gives a dot product of 0 and leaves n alone. If neither
        // fits, the choice is irrelevant because admitted is false.
        const __m128 flip =
            _mm_or_ps(_mm_andnot_ps(sideA, sideB), _mm_and_ps(_mm_and_ps(sideA, sideB), against));
        n = Select(flip, Negate(n), n);
        // Must follow the flip, since reversing n changes the sign of the distance. With the edge
        // at z = 0 and the line at z = 2, n = (0, 0, -1) gives 2 and n = (0, 0, 1) gives -2.
        const __m128 separation = _mm_sub_ps(Dot3(n, _mm_sub_ps(Load(p0), Load(linePoint))), Load(offset));
        const __m128 admitted = _mm_and_ps(_mm_cmplt_ps(_mm_set1_ps(kAxisCandidateEdgeDegenerateLength), cc),
                                           _mm_or_ps(sideA, sideB));
        AxisLanes::Offer(best, n, separation, admitted);
    }
    return best;
}
} // namespace

Vector4& AccumulateHullPlaneSeparation(const HullHandle& hull, const Vector4& axis, const Vector4& point,
                                       Vector4& best)
{
    return PlaneSeparation(*hull.hull, axis, Load(axis), Load(point), best);
}

// The axis is a direction and is only rotated, while the point also takes the translation; mixing
// these up would shift the plane.
Vector4& AccumulateHullPlaneSeparationTransformed(const HullHandle& hull, const Matrix44Affine& m,
                                                  const Vector4& axis, const Vector4& point, Vector4& best)
{
    Vector4 d, o;
    Vector3Rotate(d, axis, m);
    Vector3TransformPoint(o, point, m);
    return PlaneSeparation(*hull.hull, axis, Load(d), Load(o), best);
}

Vector4& AccumulateHullVertexLineAxes(const HullHandle& hull, const Matrix44Affine& r, const Vector4& lineDir,
                                      const Vector4& linePoint, const Vector4& offset, Vector4& best)
{
    return VertexLineStage(*hull.hull, r, nullptr, lineDir, linePoint, {{}, 0}, offset, best);
}

Vector4& AccumulateHullVertexLineAxesCleared(const HullHandle&, const Matrix44Affine&, const Vector4&,
                                             const Vector4&, const Vector4&, Vector4& best)
{
    return best;
}

Vector4& AccumulateHullVertexLineAxesOneLimit(const HullHandle& hull, const Matrix44Affine& r,
                                              const Vector4& lineDir, const Vector4& linePoint,
                                              const Vector4& limit1, const Vector4& offset, Vector4& best)
{
    // The unset second pointer is null, and the count of 1 keeps Hold from reading it.
    return VertexLineStage(*hull.hull, r, nullptr, lineDir, linePoint, {{&limit1}, 1}, offset, best);
}

Vector4& AccumulateHullVertexLineAxesTwoLimits(const HullHandle& hull, const Matrix44Affine& r,
                                               const Vector4& lineDir, const Vector4& linePoint,
                                               const Vector4& limit1, const Vector4& limit2,
                                               const Vector4& offset, Vector4& best)
{
    return VertexLineStage(*hull.hull, r, nullptr, lineDir, linePoint, {{&limit1, &limit2}, 2}, offset, best);
}

Vector4& AccumulateHullVertexLineAxesTransformed(const HullHandle& hull, const Matrix44Affine& r,
                                                 const Matrix44Affine& m, const Vector4& lineDir,
                                                 const Vector4& linePoint, const Vector4& limit1,
                                                 const Vector4& limit2, const Vector4& offset, Vector4& best)
{
    // Only the vertices go through m, so lineDir, linePoint and both limits must be given in the
    // mapped frame.
    return VertexLineStage(*hull.hull, r, &m, lineDir, linePoint, {{&limit1, &limit2}, 2}, offset, best);
}

Vector4& AccumulateHullVertexEdgeLineAxesTransformed(const HullHandle& hull, const Matrix44Affine& r,
                                                     const Matrix44Affine& m, const Vector4& lineDir,
                                                     const Vector4& linePoint, const Vector4& limit1,
                                                     const Vector4& limit2, const Vector4& offset,
                                                     Vector4& best)
{
    // The vertex stage goes first, so the edge stage sees its result: ambiguous edges orient
    // themselves by that axis, and an edge that merely equals its separation does not replace it.
    AccumulateHullVertexLineAxesTransformed(hull, r, m, lineDir, linePoint, limit1, limit2, offset, best);
    return EdgeLineStage(*hull.hull, m, lineDir, linePoint, limit1, limit2, offset, best);
}

// ---- members ----------------------------------------------------------------------------------

Vector4& HullHandle::AccumulateHullPlaneSeparation(const Vector4& axis, const Vector4& point,
                                                   Vector4& best) const
{
    // The qualification is required: inside the member, the plain name would find the member
    // itself and hide the free function.
    return ko::collision::AccumulateHullPlaneSeparation(*this, axis, point, best);
}

Vector4& HullHandle::AccumulateHullPlaneSeparationTransformed(const Matrix44Affine& m, const Vector4& axis,
                                                              const Vector4& point, Vector4& best) const
{
    return ko::collision::AccumulateHullPlaneSeparationTransformed(*this, m, axis, point, best);
}

Vector4& HullHandle::AccumulateHullVertexLineAxes(const Matrix44Affine& r, const Vector4& lineDir,
                                                  const Vector4& linePoint, const Vector4& offset,
                                                  Vector4& best) const
{
    return ko::collision::AccumulateHullVertexLineAxes(*this, r, lineDir, linePoint, offset, best);
}

Vector4& HullHandle::AccumulateHullVertexLineAxesCleared(const Matrix44Affine& r, const Vector4& lineDir,
                                                         const Vector4& linePoint, const Vector4& offset,
                                                         Vector4& best) const
{
    return ko::collision::AccumulateHullVertexLineAxesCleared(*this, r, lineDir, linePoint, offset, best);
}

Vector4& HullHandle::AccumulateHullVertexLineAxesOneLimit(const Matrix44Affine& r, const Vector4& lineDir,
                                                          const Vector4& linePoint, const Vector4& limit1,
                                                          const Vector4& offset, Vector4& best) const
{
    return ko::collision::AccumulateHullVertexLineAxesOneLimit(*this, r, lineDir, linePoint, limit1, offset,
                                                               best);
}

Vector4& HullHandle::AccumulateHullVertexLineAxesTwoLimits(const Matrix44Affine& r, const Vector4& lineDir,
                                                           const Vector4& linePoint, const Vector4& limit1,
                                                           const Vector4& limit2, const Vector4& offset,
                                                           Vector4& best) const
{
    return ko::collision::AccumulateHullVertexLineAxesTwoLimits(*this, r, lineDir, linePoint, limit1, limit2,
                                                                offset, best);
}

Vector4& HullHandle::AccumulateHullVertexLineAxesTransformed(const Matrix44Affine& r, const Matrix44Affine& m,
                                                             const Vector4& lineDir, const Vector4& linePoint,
                                                             const Vector4& limit1, const Vector4& limit2,
                                                             const Vector4& offset, Vector4& best) const
{
    return ko::collision::AccumulateHullVertexLineAxesTransformed(*this, r, m, lineDir, linePoint, limit1,
                                                                  limit2, offset, best);
}

Vector4& HullHandle::AccumulateHullVertexEdgeLineAxesTransformed(
    const Matrix44Affine& r, const Matrix44Affine& m, const Vector4& lineDir, const Vector4& linePoint,
    const Vector4& limit1, const Vector4& limit2, const Vector4& offset, Vector4& best) const
{
    // Runs both stages through the free function; a hull whose vertexEdgesCount is 0 still gets
    // its edges tried.
    return ko::collision::AccumulateHullVertexEdgeLineAxesTransformed(*this, r, m, lineDir, linePoint, limit1,
                                                                      limit2, offset, best);
}
} // namespace ko::collision
