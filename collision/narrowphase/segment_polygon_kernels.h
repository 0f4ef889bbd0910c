#pragma once
// A segment against the boundary of a convex polygon: the nearest pair, and the clip of the
// segment against the polygon as seen along a direction. Where a routine branches, lane x decides;
// quotients use the reciprocal estimate refined once, (2 − x·r)·r, unless a routine says otherwise.
#include <span>

#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
// The nearest pair between segment SE and the polygon's edges: per edge (the closing edge from the
// last vertex to the first, then in order) the edge's nearest points to S and to E and the
// segment's nearest point to the edge's end vertex, parameters clamped to [0, 1]; a pair replaces
// the best (initially 1e37) when strictly nearer; the outputs keep their values when none is. With
// no vertices both outputs are E − S.
// Returns the address of onPolygon.
Vector4& SegmentPolygonNearest(Vector4& onPolygon, Vector4& onSegment, std::span<const Vector4> vertices,
                               const Vector4& start, const Vector4& end);

// Clips segment SE against a convex polygon (three or more vertices, wound counter-clockwise about
// −direction) seen along direction, writing for each end of the remaining part a point of the
// polygon's plane (a1, a2) and the matching point of the segment (b1, b2). A segment just outside
// an edge and within the angle arctan √(1 − threshold.x) of it yields the stretch of the edge it
// runs along. false when the segment lies wholly outside an edge or nothing remains, and at once
// (outputs untouched) for fewer than three vertices.
bool SegmentPolygonClip(Vector4& a1, Vector4& b1, Vector4& a2, Vector4& b2, const Vector4& direction,
                        std::span<const Vector4> vertices, const Vector4& start, const Vector4& end,
                        const Vector4& threshold);
} // namespace ko::collision
