#pragma once
// Closest points and crossing parameters of two line segments, as the box–box contact routines
// use them for touching edges and crossing face outlines. A segment is two consecutive vectors,
// start P then end Q; a parameter s places P + (Q - P)·s. Dot products use x, y and z; scalars
// and parameters are splats. The tolerance is 2^-23 throughout, and the one reciprocal (of the
// determinant) is the estimate refined by two Newton steps; every other quotient is exact.
#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
struct SegmentSegment
{
    // The closest point of each segment to the other and their squared distance (a splat).
    // Zero-length segments are points; parallel segments take the middle of the first.
    static void ClosestPoints(Vector4& outDistanceSq, const Vector4* segment1, const Vector4* segment2,
                              Vector4& outPoint1, Vector4& outPoint2);
    // True when the closest points of the two carrier lines lie on both segments (bounds
    // inclusive); only then are s (first segment) and t (second) written. Parallel pairs
    // (|det| <= 2^-23) give false.
    static bool CrossingParameters(const Vector4* segment1, const Vector4* segment2, Vector4& outS,
                                   Vector4& outT);
    // The same decision as a mask of all ones or all zeros. s and t are written whenever the pair
    // is not parallel, whatever their values. Returns outMask.
    static Vector4& CrossingMask(Vector4& outMask, const Vector4* segment1, const Vector4* segment2,
                                 Vector4& outS, Vector4& outT);
};

struct SegmentSegment4
{
    // One segment against four: lane k of every output belongs to segment k. A lane counts as
    // parallel when det² <= 2^-23 (coarser than the single-pair routines) and then has s = 0;
    // s and t are written for every lane. Returns outMask.
    static Vector4& CrossingParameters(Vector4& outMask, const Vector4* segment, const Vector4* b0,
                                       const Vector4* b1, const Vector4* b2, const Vector4* b3,
                                       Vector4& outS4, Vector4& outT4);
};
} // namespace ko::collision
