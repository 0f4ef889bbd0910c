#pragma once
// Four capsule-core pairs at once, component-wise: a point or direction is three four-lane vectors
// (all x, all y, all z), lane k of each belonging to pair k. The normal points from core B toward
// core A; A's point is its nearest point moved by −radiusA·n, B's by +radiusB·n; the reach is
// radiusA + radiusB + margin. Unit vectors use the estimate refined once as (1.5 − 0.5·x·r²)·r,
// reciprocals the estimate refined once as 2r − x·r².
#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
struct LaneTriple
{
    Vector4 x, y, z;
};

// Cores centre ± halfLength·axis (axis of unit length), thickened by radius.
struct LaneCapsuleCores
{
    LaneTriple centre, axis;
    Vector4 halfLength, radius;
};

struct LineLineLanes
{
    LaneTriple normal, pointA, pointB;
    Vector4 contact, rejected, parallel;
    Vector4 lengthSq;       // L = |uA × uB|²
    Vector4 sL, tL;         // d·uA − c·(d·uB) and d·uB − c·(d·uA), d = A − B
    Vector4 cosine;         // c = uA·uB
    Vector4 alongA, alongB; // d·uA, d·uB
    Vector4 reachSq;
};

struct SegmentSegmentLanes
{
    Vector4 separated;
    LaneTriple normal, pointA, pointB;
    Vector4 contact;
};

struct ParallelPairLanes
{
    LaneTriple firstA, firstB, secondA, secondB;
};

// The nearest points of the two cores' lines. parallel = L < parallelThreshold; rejected =
// parallel, or a nearest line point beyond a half-length (|sL| > hA·L, |tL| > hB·L); contact =
// (N·d)² < reach²·L and not rejected. Returns the address of reachSq.
Vector4& LineLineContact4(LineLineLanes& out, const LaneCapsuleCores& a, const LaneCapsuleCores& b,
                          const Vector4& margin, const Vector4& parallelThreshold);

// The follow-up for the lanes whose nearest line points lie outside a segment (exact only there):
// the corner at either end of B, an end of A, or an end of B, then the pair's offset D; separated
// = threshold < D·D; contact = g·|g| < D·D·reach², g = D·d − |D·uA|·hA − |D·uB|·hB. Returns the
// address of separated.
Vector4& SegmentSegmentContact4(SegmentSegmentLanes& out, const LaneCapsuleCores& a,
                                const LaneCapsuleCores& b, const Vector4& threshold,
                                const LineLineLanes& line);

// For nearly parallel cores with contact normal n and c = uA·uB: the two point pairs that bound the
// stretch over which the cores lie side by side, from offsets offsetA and offsetB. Returns the
// address of secondB.x.
Vector4& ParallelSegmentContacts4(ParallelPairLanes& out, const LaneCapsuleCores& a,
                                  const LaneCapsuleCores& b, const LaneTriple& normal, const Vector4& cosine,
                                  const Vector4& offsetA, const Vector4& offsetB);
} // namespace ko::collision
