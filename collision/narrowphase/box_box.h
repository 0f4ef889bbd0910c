#pragma once
// The pieces of the box–box contact that other pair tests reuse: the fifteen-axis separating-axis
// search, the rule that picks the face, edge or corner a box shows in a direction, and the last
// steps every manifold test shares (refine a small manifold's normal, reject, write).
#include <cstdint>

#include "collision/narrowphase/contact_writer.h"

namespace ko::collision
{
// Every argument is a four-lane value; half-extents are splats. Returns the best separation in all
// four lanes through outSeparation and writes its axis, turned to point from B toward A, to outAxis
// (lane w: the face axis's own w, negated with it; 0 for an edge axis). Ties keep the earlier
// candidate: A's faces, B's faces, then the nine edge products A_i × B_j. The edge products are
// tried only when no axis of A is within 1 + √ε (summed absolute cosines) of an axis of B, and each
// is skipped when its squared length is at most ε. tolerance is read from lane x.
Vector4& BoxBoxSat(Vector4& outSeparation, Vector4& outAxis, const Vector4& centreA, const Vector4& axisAX,
                   const Vector4& axisAY, const Vector4& axisAZ, const Vector4& extentAX,
                   const Vector4& extentAY, const Vector4& extentAZ, const Vector4& centreB,
                   const Vector4& axisBX, const Vector4& axisBY, const Vector4& axisBZ,
                   const Vector4& extentBX, const Vector4& extentBY, const Vector4& extentBZ,
                   const Vector4& tolerance);

// Whether two boxes, each thickened by its radius, lie within margin of each other: BoxBoxSat's
// search (epsilon from lane x, every eligible axis evaluated) against radiusB + (radiusA + margin).
// A's half extents come from lane x of extentAX, lane y of extentAY and lane z of extentAZ, B's
// likewise; radii and margin from lane x. result: all ones within reach, else all zeros.
Vector4& BoxBoxOverlap(Vector4& result, const Vector4& centreA, const Vector4& axisAX, const Vector4& axisAY,
                       const Vector4& axisAZ, const Vector4& extentAX, const Vector4& extentAY,
                       const Vector4& extentAZ, const Vector4& radiusA, const Vector4& centreB,
                       const Vector4& axisBX, const Vector4& axisBY, const Vector4& axisBZ,
                       const Vector4& extentBX, const Vector4& extentBY, const Vector4& extentBZ,
                       const Vector4& radiusB, const Vector4& margin, const Vector4&, const Vector4& epsilon);

// The two shuffles a cross product is made of: a × b = a.yzx·b.zxy − a.zxy·b.yzx.
Vector4& PermuteZXY(Vector4& out, const Vector4& v); // (z, x, y, x)
Vector4& PermuteYZX(Vector4& out, const Vector4& v); // (y, z, x, x)

// The feature of a box farthest along direction: four face corners (counter-clockwise seen from
// outside), the two ends of an edge, or one corner; returns 4, 2 or 1, the builder's feature kind.
// An axis k counts as perpendicular to the direction when (direction·k)² is at most
// `perpendicular` (lane x; 1 − the parallel threshold). With every axis perpendicular (a direction
// of no length) the face of Z is taken.
int32_t BoxFeatureToward(Vector4* out, const Vector4& direction, const Vector4& centre, const Vector4& axisX,
                         const Vector4& axisY, const Vector4& axisZ, const Vector4& extentX,
                         const Vector4& extentY, const Vector4& extentZ, const Vector4& perpendicular);

// The closing steps of a manifold test, after the builder gave `count` pairs for the search's
// normal and separation. One or two pairs with a positive gap replace the normal by the direction
// between the nearer pair's points (when that is longer than lengthThreshold) and the separation
// by their distance; then the manifold is rejected when the separation exceeds bound, else written
// with each point moved to its shape's surface by its radius. With searchAxis given, a refined
// normal turned more than 90 degrees from it is rejected too. Returns the writer's count.
int32_t WriteRefinedManifold(ContactWriter& writer, const Vector4& normal, float separation, float bound,
                             const Vector4& lengthThreshold, const Vector4& radiusA, const Vector4& radiusB,
                             const Vector4* pointsA, const Vector4* pointsB, int32_t count, bool unchecked,
                             const Vector4* searchAxis = nullptr);
} // namespace ko::collision
