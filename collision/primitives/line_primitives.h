#pragma once
// Small formulas that recur wherever lines, cylinders and discs are handled, with their exact
// arithmetic. Scalars are splats; dot and cross products use x, y, z only. unit(v) is v times the
// reciprocal square root of |v|^2 refined by one Newton step.
#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
// Parameters of the closest points p1 + s*d1 and p2 + t*d2, and their denominator
// |d2|^2*|d1|^2 - (d2.d1)^2. No parallel guard: parallel lines give denom 0 and non-finite
// parameters, which callers test for through outDenom.
void ClosestParametersLineLine(Vector4& outS, Vector4& outT, Vector4& outDenom, const Vector4& p1,
                               const Vector4& d1, const Vector4& p2, const Vector4& d2);

// Lane mask (a - b) < (|c| + |d|)*5e-6, each lane on its own. One-sided: a - b far below zero
// passes.
Vector4& DifferenceBelowRelativeTolerance(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c,
                                          const Vector4& d);

// unit(d).(axis x (axis x (p - q))), splatted: for a unit axis, the component along unit(d) of
// the offset from p to q perpendicular to the axis.
Vector4& PerpendicularOffsetAlong(Vector4& out, const Vector4& axis, const Vector4& p, const Vector4& q,
                                  const Vector4& d);

// v.w < limit.x.
bool WLaneBelow(const Vector4& v, const Vector4& limit);

// The interval along d of up to four cylinders about one centre and unit axis, one per lane:
// centre.d -/+ (radii*s + halfHeights*k), with k = |axis.d| and s = sqrt(max(1 - k*k, 0)).
void CylinderProjectionInterval(Vector4& outLow, Vector4& outHigh, const Vector4& d, const Vector4& centre,
                                const Vector4& axis, const Vector4& halfHeights, const Vector4& radii);
// The same for discs about a unit normal: centre.d -/+ radii*s.
void DiscProjectionInterval(Vector4& outLow, Vector4& outHigh, const Vector4& d, const Vector4& centre,
                            const Vector4& normal, const Vector4& radii);

// d or -d, whichever points from the origin towards the line through a and b. A line through
// the origin (a zero product) gives -d.
Vector4& OrientAxisTowardLine(Vector4& out, const Vector4& d, const Vector4& a, const Vector4& b);

// base + scale*unit(p) with p = v - (v.axis)*axis: the rim point towards v of the circle of
// radius scale about base. Below 1e-30 for |p|^2, p itself stands in for unit(p), so a v along
// the axis gives essentially the base.
Vector4& RimPointToward(Vector4& out, const Vector4& v, const Vector4& base, const Vector4& axis,
                        const Vector4& scale);

// unit(q - p); when p and q coincide, unit(((p - r) x fallback) x dir); when that vanishes too,
// fallback itself. Vanishing means a squared length of at most 1e-30.
Vector4& SegmentDirectionWithFallback(Vector4& out, const Vector4& p, const Vector4& q, const Vector4& r,
                                      const Vector4& fallback, const Vector4& dir);

// The payload lane whose values lane is greatest, in all four lanes; ties keep the earlier lane.
Vector4& SelectLaneOfMax(Vector4& out, const Vector4& payload, const Vector4& values);

// Of a, b, c, d the one whose values lane (x, y, z, w in that order) is greatest, and that value
// splatted; ties keep the earlier vector.
void SelectVectorOfMax(Vector4& outVec, Vector4& outMax, const Vector4& a, const Vector4& b, const Vector4& c,
                       const Vector4& d, const Vector4& values);
} // namespace ko::collision
