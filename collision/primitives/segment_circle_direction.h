#pragma once
// The unit direction from the nearest point of a circle (a cylinder cap's rim) to the nearest
// point of a segment, found numerically: a bounded fixed-point iteration where the closest
// points are not bracketed, a bounded blended regula falsi where they are.
#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
// The circle about centre with unit normal and radius (a splat); the segment from a to b.
// Writes the direction to out and returns out. Degenerate cases fall back to the direction
// across the rim's tangent and the segment, then to the normal.
Vector4& SegmentCircleDirection(Vector4& out, const Vector4& centre, const Vector4& normal,
                                const Vector4& radius, const Vector4& a, const Vector4& b);
} // namespace ko::collision
