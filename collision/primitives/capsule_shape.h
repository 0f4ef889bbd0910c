#pragma once
// Capsules in centre form, and segments and lines sent against capsules, spheres and infinite
// cylinders. Segments are start + t*dir with t in [0, 1] (dir spans the whole segment); the
// lines of LineCapsuleEntry are origin + d*unit(dir), so their parameter is a distance.
#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
struct alignas(16) CapsuleShape
{
    Vector4 centre;     // midpoint of the axis segment
    Vector4 axis;       // unit direction from the first end point to the second, all four lanes
    Vector4 halfLength; // half the axis segment's length, splat
    Vector4 radius;     // as passed; callers pass a splat

    // Centre form of the capsule whose axis runs from a to b. a == b gives a non-finite axis.
    CapsuleShape& SetFromEndPoints(const Vector4& a, const Vector4& b, const Vector4& radius);

    // Read as a solid cylinder with flat caps: the best-axis update against the point q with the
    // cylinder's lowest value along d, c.d - (r * sqrt(max(0, 1 - k^2)) + h * k), k = |axis.d|,
    // lane by lane (axis_candidates.h has the conventions).
    void AxisUpdateCylinderVsPoint(const Vector4& d, const Vector4& q, Vector4& best) const;
};
static_assert(sizeof(CapsuleShape) == 64);

// The first contact of the segment with the capsule. On contact writes t (splat), the contact
// point and the axis point (the point of the axis segment the contact was measured from) and
// returns true; a segment that starts inside reports t = 0 and its start point. A miss may still
// have written the axis point.
bool SegmentCapsuleFirstHit(const Vector4& start, const Vector4& dir, const Vector4& centre,
                            const Vector4& axis, const Vector4& halfLength, const Vector4& radius, Vector4& t,
                            Vector4& point, Vector4& axisPoint);

// Where the unbounded line enters the capsule, as a distance along unit(dir). Through the side
// the distance is not clamped, so a line that starts inside the cylindrical part reports a
// negative one; through a cap it is at least 0, even for a cap sphere wholly behind the origin.
bool LineCapsuleEntry(const Vector4& origin, const Vector4& dir, const Vector4& centre, const Vector4& axis,
                      const Vector4& halfLength, const Vector4& radius, Vector4& distance);

// Four concentric spheres at once, one radius per lane, against the line p + d*unitDir. Writes
// t = (centre - p).unitDir and h_i = radii_i^2 - (squared distance of the centre from the line);
// lane i is true when h_i > 0.
Vector4& LineSpheresOverlapMask(Vector4& out, const Vector4& p, const Vector4& unitDir, const Vector4& centre,
                                const Vector4& radii, Vector4& t, Vector4& h);

// Four coaxial infinite cylinders, one radius per lane, against the line rel + s*dir (rel: a
// point of it minus a point on the axis). Writes s, h and nn as SegmentAxisCylinderOverlapMask
// does; lane i is true when the line passes within radius i of the axis (k <= R_i). There is no
// test on the extent of a segment.
Vector4& LineCylindersOverlapMask(Vector4& out, const Vector4& rel, const Vector4& dir, const Vector4& axis,
                                  const Vector4& radii, Vector4& s, Vector4& h, Vector4& nn);
} // namespace ko::collision
