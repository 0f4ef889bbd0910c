#pragma once
// The face point of a convex polygon for a point X: X moved along N onto the polygon's plane (the
// normal of its last two edges), and when that lies outside the polygon, clamped onto the edge
// found by the walk that starts at the closing edge. The polygon has n ≥ 3 vertices wound
// counter-clockwise about −N; with fewer, out is left as it is.
#include <span>

#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
Vector4& PolygonFacePoint(Vector4& out, const Vector4& N, std::span<const Vector4> vertices,
                          const Vector4& x);
} // namespace ko::collision
