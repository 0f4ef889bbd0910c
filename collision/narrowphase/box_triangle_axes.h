#pragma once
// A cheap distance of a triangle from an oriented box: the thirteen classic axes (the triangle's
// normal, the box axes, box axis × triangle edge), the best kept, the normal preferred when the
// best lies close to it. The hull–mesh test measures triangles against the hull's box with it.
#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
// Three points, transformed and measured in place.
struct alignas(16) TrianglePoints
{
    Vector4 p[3];

    // Each point p becomes p.x·M0 + p.y·M1 + p.z·M2 + M3, in all four lanes.
    void TransformTriangle(const Matrix44Affine& m);
    // unit((p1 − p0) × (p2 − p1)), lane w 0; no guard for a triangle without area.
    void TriangleUnitNormal(Vector4& out) const;
};

// Axes X, Y, Z, the centre, half extents (x, y, z).
struct alignas(16) OrientedBoxRecord
{
    Vector4 axes[3];
    Vector4 centre;
    Vector4 halfExtents;
};

// The best separation (all four lanes; positive a gap) and its unit axis in the record's frame,
// not oriented. Candidates replace the best only when strictly greater; a candidate of no length
// is not a number and never wins. When |best · normal| > snap (lane x) the normal's own result is
// given instead. A triangle without area gives not-a-number.
void OrientedBoxTriangleSat(const OrientedBoxRecord& box, const TrianglePoints& triangle, const Vector4& snap,
                            Vector4& separation, Vector4& axis);
} // namespace ko::collision
