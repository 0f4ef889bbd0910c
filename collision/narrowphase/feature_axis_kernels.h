#pragma once
// Stand-alone pieces of the pair tests as functions of their arguments: support features of a
// capsule, a cylinder and a point; the refinement of a contact direction from a closest point
// pair; the sphere–sphere and capsule–triangle contacts; best-axis bookkeeping of the
// separating-axis searches and the box–segment search; the clamp of a point to a ball; and the
// nearest pair among segment ends. Where a routine branches, lane x decides; unit vectors use the
// estimate refined once as (1 − r²·x)·(0.5·r) + r and reciprocals as (2 − x·r)·r, unless a routine
// says otherwise.
#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
// The capsule core c ± h·u seen along d: both ends (c + h·u, then c − h·u) and 2 when
// (u·d)² ≤ 1 − t.x, otherwise the end toward d and 1.
int CapsuleSupportFeature(Vector4 (&out)[2], const Vector4& d, const Vector4& c, const Vector4& u,
                          const Vector4& h, const Vector4& t);

// The cylinder c ± h·u of radius r seen along d (pointing from the cylinder toward the other
// shape): the cap disc on d's side (centre, axis, (r, 0, 0, 0)) and 0 when (u·d)² ≥ t.x; otherwise
// the rim point toward d, and with it the side line's other end (2) when (u·d)² ≤ 1 − t.x as well,
// else 1.
int SelectCylinderFeature(Vector4 (&out)[3], const Vector4& d, const Vector4& c, const Vector4& u,
                          const Vector4& h, const Vector4& r, const Vector4& t);

// The box's face (four corners), edge (two ends) or corner farthest along d, by BoxFeatureToward
// with 1 − parallel.x as its perpendicularity bound; returns the number of points.
int BoxSupportFeature(Vector4 (&out)[4], const Vector4& d, const Vector4& centre, const Vector4& axisX,
                      const Vector4& axisY, const Vector4& axisZ, const Vector4& extentX,
                      const Vector4& extentY, const Vector4& extentZ, const Vector4& parallel);

// out[0] = point; 1. The second argument is not read.
int PointFeature(Vector4 (&out)[1], const void*, const Vector4& point);

// L² = v·v. Above threshold.x, where d < L = √L² the normal becomes v/L and the distance L;
// elsewhere, and when L² is not above the threshold, the distance is d and the normal stays.
Vector4& RefineNormalByPair(Vector4& outDistance, Vector4& normal, const Vector4& d, const Vector4& v,
                            const Vector4& threshold);

// With fewer than three pairs: the first pair's v = P1 − P2 and d = v·N, replaced by the second
// pair's when count is 2 and its d is smaller; a positive d is refined by RefineNormalByPair.
// Otherwise (d ≤ 0 or three or more pairs) the distance is fallback and the normal stays.
Vector4& PairDistanceAndNormal(Vector4& outDistance, Vector4& normal, const Vector4& fallback,
                               const Vector4 (&first)[2], const Vector4 (&second)[2], int count,
                               const Vector4& threshold);

// δ = A − B: apart = threshold ≤ δ·δ, reach = δ·δ ≤ (rA + rB + margin)², n = unit(δ), point on A
// = A − n·rA, point on B = B + n·rB. Coincident centres give a non-number normal. Returns apart.
Vector4& SphereSphereContact(Vector4& apart, Vector4& normal, Vector4& reach, Vector4& pointA,
                             Vector4& pointB, const Vector4& centreA, const Vector4& radiusA,
                             const Vector4& centreB, const Vector4& radiusB, const Vector4& margin,
                             const Vector4& threshold);

// The capsule step of the capsule–triangle batch test for one triangle ABC: pair 1 the nearest of
// the core's ends against the triangle and the core against the edges, pair 2 the nearest pair
// beside it (within the angle of parallel.x, steps longer than length.x). mask 1 and mask 2 are their
// strict reach tests against (radius + margin)²; the normal points from the capsule toward the
// triangle; triangle point i = Ti − n·triangleRadius, capsule point i = Si + n·radius. apart is
// false when the core lies on the triangle or passes through it, where the nearest candidate is not
// the true distance. Without a second pair, mask 2 is clear and pair 2 repeats pair 1. Returns apart.
Vector4& TriangleCapsuleContact(Vector4& apart, Vector4& normal, Vector4& mask1, Vector4& trianglePoint1,
                                Vector4& capsulePoint1, Vector4& mask2, Vector4& trianglePoint2,
                                Vector4& capsulePoint2, const Vector4& a, const Vector4& b, const Vector4& c,
                                const Vector4& triangleRadius, const Vector4& centre, const Vector4& axis,
                                const Vector4& halfLength, const Vector4& radius, const Vector4& margin,
                                const Vector4& parallel, const Vector4& length);

// Where best < s: best = s and bestAxis = n, negated where g < 0.
void KeepBestAxis(const Vector4& s, const Vector4& g, const Vector4& n, Vector4& best, Vector4& bestAxis);

// The edge axis a × b of two boxes whose rows are scaled by their half extents, d the centre
// offset: when its squared length is above threshold.x, its separation |d·n| − Σ|A_i·n| − Σ|B_i·n|
// is kept by KeepBestAxis with d·n as the sign.
void BoxBoxEdgeAxis(const Vector4& a, const Vector4& b, const Vector4& d, const Vector4 (&rowsA)[3],
                    const Vector4 (&rowsB)[3], Vector4& best, Vector4& bestAxis, const Vector4& threshold);

// The box–segment axis search with d = box centre − segment centre: the face axes X, Y, Z with
// separation |d·axis| − extent − |h·(u·axis)|, then, when all three |axis × u|² exceed threshold.x,
// the edge axes unit(axis × u) (square-root estimate refined as (1.5 − 0.5·x·r²)·r) with separation |d·n| −
// Σ|extent·(axis·n)|. The first is the best and a later axis replaces it only when strictly greater; normal
// points from the segment toward the box. Extents and h are read from lane x. Returns separation (splat).
Vector4& BoxSegmentSeparation(Vector4& separation, Vector4& normal, const Vector4& boxCentre,
                              const Vector4& axisX, const Vector4& axisY, const Vector4& axisZ,
                              const Vector4& extentX, const Vector4& extentY, const Vector4& extentZ,
                              const Vector4& segmentCentre, const Vector4& u, const Vector4& h,
                              const Vector4& threshold);

// a, or where a lies farther than r from b, the point at distance r from b toward a.
Vector4& ClampPointToRadius(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& r);

// Three candidate pairs, parameters clamped to [0, 1]: B's start and B's end against segment A,
// then A's end against segment B (A's start is not a candidate). A candidate replaces the pair and
// best when its squared distance is strictly smaller. Returns best.
Vector4& SegmentEndsNearest(Vector4& outA, Vector4& outB, Vector4& best, const Vector4& aStart,
                            const Vector4& aEnd, const Vector4& aDirection,
                            const Vector4& reciprocalBLengthSq, const Vector4& bStart, const Vector4& bEnd,
                            const Vector4& bDirection);
} // namespace ko::collision
