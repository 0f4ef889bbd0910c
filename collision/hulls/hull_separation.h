#pragma once
// Separation searches of a hull against a box, a triangle, a point, a segment or a second hull:
// the axis of greatest separation and the signed separation along it (positive apart, negative
// overlapping), found by hill-climbing over vertex pairs from a starting pair that a direction
// guess picks. Everything is in the hull's frame; a second hull is placed there by a transform.
//
// The walks score their starting pair, then repeatedly sweep the vertex pairs of the two features
// that lie flat against the best axis so far, moving to the pair that raised it, until none does
// or the separation passes limit.x. best.xyz is the orientation hint on entry (w is ignored) and
// the unit axis from the hull towards the other shape on exit. A starting pair with no admitted
// candidate leaves best.w at -3.4028235e38.
//
// The searches run one walk from the guess and, when that ends in an overlap deeper than
// kReverseSearchDepth and the other shape does not straddle the hull along the axis found, a
// second walk from the opposite side; the second wins only when strictly better. direction is on
// entry a guess of the direction from the other shape towards the hull, and on exit 0 - best
// (the negated separation in w); outSeparation gets the separation in all four lanes.
//
// The fans are the caller's, prepared with the hull, 24 entries, count 0 and key kNoIndex; both
// walks of one search share them. basis turns a hull-frame direction into the other record's
// axes (the callers pass the identity; for a second hull, A's frame into B's). hullBasis is passed
// on and not read. Nothing here checks the hull: ValidateHullRecord does at load, and a vertex
// the fan cannot hold leaves it empty, which skips that vertex's pairs.
#include <cstdint>

#include "collision/hulls/vertex_fan.h"
#include "collision/primitives/axis_tolerances.h"

namespace ko::collision
{
void WalkHullBoxSeparation(VertexFan& fan, const BoxFeatures& box, const Matrix44Affine& basis,
                           const Matrix44Affine& hullBasis, uint32_t halfEdge, uint32_t corner, Vector4& best,
                           const Vector4& limit);
void WalkHullTriangleSeparation(VertexFan& fan, const TriangleFeatures& triangle, const Matrix44Affine& basis,
                                const Matrix44Affine& hullBasis, uint32_t halfEdge, uint32_t vertex,
                                Vector4& best, const Vector4& limit);
void WalkHullSegmentSeparation(VertexFan& fan, const SegmentFeatures& segment, const Matrix44Affine& basis,
                               const Matrix44Affine& hullBasis, uint32_t halfEdge, uint32_t end,
                               Vector4& best, const Vector4& limit);
// The point offers only the hull's own candidates, so the axis is never turned round.
void WalkHullPointSeparation(VertexFan& fan, const Vector4& point, uint32_t halfEdge, Vector4& best,
                             const Vector4& limit);
// transform maps B's frame into A's; B's fan holds its directions rotated by it, so a caller that
// changes the transform empties fanB first.
void WalkHullHullSeparation(VertexFan& fanA, VertexFan& fanB, const Matrix44Affine& basis,
                            const Matrix44Affine& transform, uint32_t hA, uint32_t hB, Vector4& best,
                            const Vector4& limit);

void FindHullBoxSeparation(VertexFan& fan, const BoxFeatures& box, const Matrix44Affine& basis,
                           const Matrix44Affine& hullBasis, Vector4& direction, Vector4& outSeparation,
                           const Vector4& limit);
void FindHullTriangleSeparation(VertexFan& fan, const TriangleFeatures& triangle, const Matrix44Affine& basis,
                                const Matrix44Affine& hullBasis, Vector4& direction, Vector4& outSeparation,
                                const Vector4& limit);
void FindHullPointSeparation(VertexFan& fan, const Vector4& point, Vector4& direction, Vector4& outSeparation,
                             const Vector4& limit);
// A segment whose ends coincide (a capsule of half-length 0) or whose directions are not finite
// admits no candidate of its own, so it is searched as the point at end 0.
void FindHullSegmentSeparation(VertexFan& fan, const SegmentFeatures& segment, const Matrix44Affine& basis,
                               const Matrix44Affine& hullBasis, Vector4& direction, Vector4& outSeparation,
                               const Vector4& limit);
void FindHullHullSeparation(VertexFan& fanA, VertexFan& fanB, const Matrix44Affine& basis,
                            const Matrix44Affine& transform, Vector4& direction, Vector4& outSeparation,
                            const Vector4& limit);
} // namespace ko::collision
