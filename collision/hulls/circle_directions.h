#pragma once
// The rim directions of the cylinder pair tests: the nearest approach of a segment, or of a second
// circle, to a circle (a cap's rim), found by iteration. Re-entrant, no state. These live in their
// own namespace because the primitives keep a segment–circle routine of the same name whose end
// cases differ, and each has callers relying on its own form.
#include "core/math/vector.h"

namespace ko::collision::Hulls
{
using KoMathVPU::Vector4;

// Unit direction from the circle (centre C, unit normal N, radius splat R) toward the segment
// P0–P1 at their nearest points; N when the geometry leaves no direction. Returns out.
Vector4& SegmentCircleDirection(Vector4& out, const Vector4& C, const Vector4& N, const Vector4& R,
                                const Vector4& P0, const Vector4& P1);

// Unit direction from circle a toward circle b at their nearest rim points. W is the unit
// direction of the line where the two planes meet; the planes must not be parallel. False (out
// meaningless) for a vanishing radius or when one circle's extreme point along the meeting line's
// perpendicular projects inside the other circle.
bool CircleCircleDirection(const Vector4& Ca, const Vector4& Na, const Vector4& Ra, const Vector4& Cb,
                           const Vector4& Nb, const Vector4& Rb, const Vector4& W, Vector4& out);
// The pair kernels' names for the two searches. The disc pair is taken relative to disc A's
// centre (offset = disc B's centre minus A's), starting from the given axis (the direction of the
// line where the two planes meet).
inline Vector4& SegmentDiscAxis(Vector4& out, const Vector4& centre, const Vector4& normal, const Vector4& radius,
                                const Vector4& end1, const Vector4& end2)
{
    return SegmentCircleDirection(out, centre, normal, radius, end1, end2);
}
inline bool DiscDiscAxis(const Vector4& normalA, const Vector4& radiusA, const Vector4& offsetB,
                         const Vector4& normalB, const Vector4& radiusB, const Vector4& start, Vector4& out)
{
    return CircleCircleDirection(Vector4{0.0f, 0.0f, 0.0f, 0.0f}, normalA, radiusA, offsetB, normalB, radiusB,
                                 start, out);
}
} // namespace ko::collision::Hulls
