// The hull's reach along a direction, the normal cone of a hull vertex, and the edge-to-vertex
// axes tested against it.
#include "collision/hulls/hull_vertex_cone.h"

#include "collision/hulls/best_axis.h"

namespace ko::collision
{
namespace
{
// The edge's own cone: the axis reversed must not point back into its shape.
enum class EdgeSides
{
    // The edge's own cone goes untested and s1 and s2 stay unread.
    None,
    One,
    Two
};

// Projects the offset off the edge to get the axis, then gathers every condition into one lane
// mask. u must have unit length, or the projection leaves a part along the edge. best is read as
// well as written, so the caller seeds it. With u = (1, 0, 0), d = (0, -2, -2) and r = 0.5 the
// axis is (0, -0.707, -0.707) and the separation 2.828 - 0.5 = 2.328.
bool EdgeVertexCandidate(const HullHandle& handle, const Matrix44Affine& rotation, const Vector4& u,
                         const Vector4& s1, const Vector4& s2, uint32_t e0, const Vector4& d,
                         const Vector4& r, Vector4& best, EdgeSides sides)
{
    const __m128 offset = Lane::Load(d);
    const __m128 edge = Lane::Load(u);
    const __m128 offsetSq = Lane::Dot3(offset, offset);
    // Unit length first makes acrossSq the squared sine of the angle between offset and edge, so
    // its threshold does not depend on distance.
    const __m128 unitOffset = _mm_mul_ps(offset, Lane::ReciprocalSqrtSplit(offsetSq));
    const __m128 across = _mm_sub_ps(unitOffset, _mm_mul_ps(Lane::Dot3(unitOffset, edge), edge));
    const __m128 acrossSq = Lane::Dot3(across, across);
    const __m128 axis = _mm_mul_ps(across, Lane::ReciprocalSqrtSplit(acrossSq));
    Vector4 axisStored, cone;
    Lane::Store(axisStored, axis);
    handle.HullVertexConeMask(cone, rotation, e0, axisStored);
    // A zero offset turns the axis into non-numbers; this mask keeps them out of best.
    __m128 admitted = _mm_and_ps(Lane::Load(cone), _mm_cmpneq_ps(offsetSq, _mm_setzero_ps()));
    // An offset along the edge, such as (-3, 0, 0) against u = (1, 0, 0), leaves nothing across it
    // to normalise.
    admitted = _mm_and_ps(admitted, _mm_cmpgt_ps(acrossSq, Lane::Splat(VecConst::ShortestPerpendicular)));
    const __m128 below = Lane::Negate(Lane::Splat(VecConst::NormalConeTolerance));
    const __m128 back = Lane::Negate(axis);
    // Passes while axis · s1 stays under 1e-5, so an axis perpendicular to the side survives
    // rounding. For the axis above, s1 = (0, 1, 0) gives 0.707 and passes; s1 equal to the axis
    // gives -1 and fails.
    if (sides != EdgeSides::None)
        admitted = _mm_and_ps(admitted, _mm_cmpgt_ps(Lane::Dot3(Lane::Load(s1), back), below));
    if (sides == EdgeSides::Two)
        admitted = _mm_and_ps(admitted, _mm_cmpgt_ps(Lane::Dot3(Lane::Load(s2), back), below));
    // The full offset is projected here, not the unit one, so the separation is a true distance.
    const __m128 separation = _mm_sub_ps(Lane::Dot3(offset, axis), Lane::Load(r));
    Lane::Store(best, BestAxis::Offer(Lane::Load(best), axis, separation, admitted));
    return Lane::AnyLane(admitted);
}
} // namespace

void HullHandle::HullMaxProjection(const Vector4& n, Vector4& out) const
{
    ConvexHull::GetMaxProjection(out, hull, n);
}

void HullHandle::HullVertexConeMask(Vector4& outMask, const Matrix44Affine& rotation, uint32_t e0,
                                    const Vector4& n) const
{
    ConvexHull::IsVertexExtreme(outMask, hull, e0, rotation, n);
}

bool EdgeAxisVsHullVertex(const HullHandle& handle, const Matrix44Affine& rotation, const Vector4& u,
                          const Vector4& s1, const Vector4& s2, uint32_t e0, const Vector4& d,
                          const Vector4& r, Vector4& best)
{
    return EdgeVertexCandidate(handle, rotation, u, s1, s2, e0, d, r, best, EdgeSides::None);
}

bool EdgeAxisVsHullVertexOneSide(const HullHandle& handle, const Matrix44Affine& rotation, const Vector4& u,
                                 const Vector4& s1, const Vector4& s2, uint32_t e0, const Vector4& d,
                                 const Vector4& r, Vector4& best)
{
    return EdgeVertexCandidate(handle, rotation, u, s1, s2, e0, d, r, best, EdgeSides::One);
}

bool EdgeAxisVsHullVertexTwoSides(const HullHandle& handle, const Matrix44Affine& rotation, const Vector4& u,
                                  const Vector4& s1, const Vector4& s2, uint32_t e0, const Vector4& d,
                                  const Vector4& r, Vector4& best)
{
    return EdgeVertexCandidate(handle, rotation, u, s1, s2, e0, d, r, best, EdgeSides::Two);
}

// The candidate would be formed as in the other forms, but nothing can admit it, and forming it
// has no effect of its own.
bool EdgeAxisVsHullVertexNoEdge(const HullHandle&, const Matrix44Affine&, const Vector4&, const Vector4&,
                                const Vector4&, uint32_t, const Vector4&, const Vector4&, Vector4&)
{
    return false;
}
} // namespace ko::collision
