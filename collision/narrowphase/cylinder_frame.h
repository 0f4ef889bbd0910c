#pragma once
// What the cylinder pair tests share: intervals of shapes projected on an axis, the separating-axis
// bookkeeping and the feature a cylinder shows along a normal. A cylinder's radius is part of its
// solid body: it has no skin. Axes handed to the projections must be unit length; none normalises.
#include <cstdint>

#include "collision/narrowphase/contact_writer.h"
#include "collision/narrowphase/manifold_builder.h"
#include "physics/physics_shape.h"

namespace ko::collision
{
// An extent along one axis, every lane holding the same interval.
struct alignas(16) ProjectionInterval
{
    Vector4 min, max;

    void Construct(const Vector4& low, const Vector4& high)
    {
        min = low;
        max = high;
    }
    // The gap between the two (negative: the overlap depth), lane by lane. sign +1 when this lies
    // on the positive side of other, so sign·axis points from other toward this; a tie gives −1.
    Vector4& Separation(Vector4& separation, const ProjectionInterval& other, Vector4& sign) const;
};

// A segment of centre c, unit direction u and half-length hl (splat).
ProjectionInterval& ProjectSegmentOnAxis(ProjectionInterval& out, const Vector4& L, const Vector4& c,
                                         const Vector4& u, const Vector4& hl);
ProjectionInterval& ProjectTriangleOnAxis(ProjectionInterval& out, const Vector4& L, const Vector4& p0,
                                          const Vector4& p1, const Vector4& p2);
// A box of centre c, unit axes a0–a2 and half extents e0–e2 (splats).
ProjectionInterval& ProjectBoxOnAxis(ProjectionInterval& out, const Vector4& L, const Vector4& c,
                                     const Vector4& a0, const Vector4& a1, const Vector4& a2,
                                     const Vector4& e0, const Vector4& e1, const Vector4& e2);
// A cylinder of centre c, unit axis u, half-height h and radius r (splats).
ProjectionInterval& ProjectCylinderOnAxis(ProjectionInterval& out, const Vector4& L, const Vector4& c,
                                          const Vector4& u, const Vector4& h, const Vector4& r);
ProjectionInterval& ProjectCentredCylinderOnAxis(ProjectionInterval& out, const Vector4& L, const Vector4& u,
                                                 const Vector4& h, const Vector4& r);

// The pair kernels' names for the same projections and gap (the cylinder, capsule and box
// kernels call them so): one routine each, under both names.
inline ProjectionInterval& ProjectSegmentInterval(ProjectionInterval& out, const Vector4& L, const Vector4& c,
                                                  const Vector4& u, const Vector4& h)
{
    return ProjectSegmentOnAxis(out, L, c, u, h);
}
inline ProjectionInterval& ProjectTriangleInterval(ProjectionInterval& out, const Vector4& L, const Vector4& p0,
                                                   const Vector4& p1, const Vector4& p2)
{
    return ProjectTriangleOnAxis(out, L, p0, p1, p2);
}
inline ProjectionInterval& ProjectBoxInterval(ProjectionInterval& out, const Vector4& L, const Vector4& c,
                                              const Vector4& a0, const Vector4& a1, const Vector4& a2,
                                              const Vector4& e0, const Vector4& e1, const Vector4& e2)
{
    return ProjectBoxOnAxis(out, L, c, a0, a1, a2, e0, e1, e2);
}
inline ProjectionInterval& ProjectCylinderInterval(ProjectionInterval& out, const Vector4& L, const Vector4& c,
                                                   const Vector4& a, const Vector4& h, const Vector4& r)
{
    return ProjectCylinderOnAxis(out, L, c, a, h, r);
}
// A cylinder at the origin: the symmetric interval (−w, +w).
inline ProjectionInterval& CylinderExtentInterval(ProjectionInterval& out, const Vector4& L, const Vector4& a,
                                                  const Vector4& h, const Vector4& r)
{
    return ProjectCentredCylinderOnAxis(out, L, a, h, r);
}
// x.Separation(separation, y, side) with the kernels' argument order.
inline void IntervalSeparation(const ProjectionInterval& x, Vector4& separation, const ProjectionInterval& y,
                               Vector4& side)
{
    x.Separation(separation, y, side);
}

// Direction of nearest approach from the line through the origin along unit Z to the segment
// start–end, pointing toward the segment. False when the segment's nearer end lies on the line
// itself, so there is no direction to offer.
bool AxisSegmentDirection(Vector4& out, const Vector4& Z, const Vector4& start, const Vector4& end);
// The same with threshold in place of FLT_EPSILON for the parallel and degenerate-length tests.
bool AxisSegmentDirection(Vector4& out, const Vector4& Z, const Vector4& start, const Vector4& end,
                          float threshold);

// Four cylinder rows as the tests read them.
struct CylinderRows
{
    Vector4 axis, centre, radius, halfHeight; // the last two splats

    explicit CylinderRows(const ShapeInstance& view);
    CylinderRows(const Vector4& axis_, const Vector4& centre_, const Vector4& radius_,
                 const Vector4& halfHeight_)
        : axis(axis_), centre(centre_), radius(radius_), halfHeight(halfHeight_)
    {
    }
};

// The feature of the cylinder facing along −n (n points toward the cylinder): the cap disc
// [centre, outward axis, (r, 0, 0, 0)] when (n·Z)² ≥ parallel, the side line [Q, Q − 2h·a] when
// (n·Z)² ≤ perpendicular, else the rim point Q. Returns its feature kind.
uint32_t SelectCylinderFeature(Vector4 (&feature)[3], const Vector4& n, const CylinderRows& cylinder,
                               const Vector4& parallel, const Vector4& perpendicular);

// The running best of a separating-axis search: the first candidate sets it, a later one replaces
// it only with a strictly greater separation. The normal kept is sign·L.
struct CylinderAxisBest
{
    float separation = 0.0f;
    Vector4 normal{0, 0, 1, 0};
    bool found = false;

    void Offer(const Vector4& L, const ProjectionInterval& self, const ProjectionInterval& other);
};
} // namespace ko::collision
